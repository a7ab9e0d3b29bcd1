/*
 * Answers the numeric commands of the script object "math". Execute turns the argument texts into
 * floats once, up front, and then picks the command by name. Most functions compute in double and
 * narrow the result to float before printing it. A wrong argument count, a text that is no number
 * or an unknown name gives "error".
 */
#include "tests/script/reference/script_math.h"

#include <cmath>
#include <cstdio>

#include "engine/core/random.h"
#include "engine/maths/angle.h"
#include "engine/maths/vector.h"
#include "tests/script/reference/token.h"

namespace reference {

namespace {

// 2 pi as an f32, widened.
constexpr double kTwoPiDouble = 6.2831854820251465;

}  // namespace

NX_CScriptMath::NX_CScriptMath(NX_CScriptEngine* engine) : NX_CScriptObject(engine, "SMMATH", "math") {}

std::string NX_CScriptMath::Execute(const std::string& method, const NX_CPtrArray& arguments) {
    const int32_t n = arguments.GetCount();
    // Answered before the arguments are looked at, so any that are given are ignored.
    if (method == "pi")
        return FormatScriptNumber(kPi);

    // Every argument must be a number, even those beyond the third, which are not stored. Missing
    // ones stay 0.
    float x[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < n; ++i) {
        const std::string& text = ScriptArgument(arguments, i);
        if (!IsNumber(text))
            return "error";
        if (i < 3)
            x[i] = ToNumber(text);
    }
    // Shared by the functions of one argument, so the count check and the narrowing to float are
    // in one place.
    const auto one = [&](auto function) {
        return n == 1 ? FormatScriptNumber(float(function(double(x[0])))) : std::string("error");
    };

    if (method == "rnd") {
        // Peers share the generator, so a draw here keeps lockstep.
        long long drawn;
        // With two arguments the span is truncated after subtracting: 1.5 and 4.2 give 1 +
        // RandomInt(2). The sum is made in long long so that it cannot overflow an int.
        if (n == 1)
            drawn = RandomInt(TruncateToInt(x[0]));
        else if (n == 2)
            drawn = (long long)TruncateToInt(x[0]) + RandomInt(TruncateToInt(x[1] - x[0]));
        else
            return "error";
        // Printed as an integer because six significant digits would lose the end of a number such
        // as 1234567.
        char text[32];
        std::snprintf(text, sizeof text, "%lld", drawn);
        return text;
    }
    if (method == "sin")
        return one([](double v) { return std::sin(v); });
    if (method == "cos")
        return one([](double v) { return std::cos(v); });
    if (method == "tan")
        return one([](double v) { return std::tan(v); });
    if (method == "atan")
        return one([](double v) { return std::atan(v); });
    // The first argument is y and the second x, so atan2(1, 0) gives about 1.5708.
    if (method == "atan2")
        return n == 2 ? FormatScriptNumber(float(std::atan2(double(x[0]), double(x[1])))) : "error";
    if (method == "toDeg")
        return n == 1 ? FormatScriptNumber(float(double(x[0]) / kTwoPiDouble * 360.0)) : "error";
    if (method == "toRad")
        return n == 1 ? FormatScriptNumber(float(double(x[0]) / 360.0 * kTwoPiDouble)) : "error";
    if (method == "pow")
        return n == 2 ? FormatScriptNumber(float(std::pow(double(x[0]), double(x[1])))) : "error";
    if (method == "sqrt")
        return one([](double v) { return std::sqrt(v); });
    if (method == "length") {
        // With two arguments z stays 0, so length(3, 4) gives 5.
        if (n != 2 && n != 3)
            return "error";
        Vec3 v;
        v.x = x[0];
        v.y = x[1];
        v.z = x[2];
        return FormatScriptNumber(Vec3Length(v));
    }
    // The result takes the sign of the first argument: mod(-7, 3) gives -1.
    if (method == "mod")
        return n == 2 ? FormatScriptNumber(float(std::fmod(double(x[0]), double(x[1])))) : "error";
    if (method == "floor")
        return one([](double v) { return std::floor(v); });
    if (method == "ceil")
        return one([](double v) { return std::ceil(v); });
    // Cuts toward zero, so -1.5 gives -1 where floor gives -2.
    if (method == "trunc")
        return one([](double v) { return std::trunc(v); });
    if (method == "abs")
        return one([](double v) { return std::fabs(v); });
    return "error";
}

}  // namespace reference
