/*
 * Answers the numeric commands scripts call and prints floats with two decimals. A command's name
 * becomes an id through a static table, and Answer checks the arguments, then switches on that id.
 * Float results pass through AnswerScriptNumber, which may leave the text unwritten until
 * WriteText fills it in, while "rnd" and errors set the text directly. The two formatting
 * functions at the end stand apart from the commands and share no state with them.
 */
#include "script/script_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/core/random.h"
#include "engine/maths/transcendental.h"
#include "engine/maths/vector.h"
#include "script/token.h"

namespace {

// 2 pi as an f32, widened.
constexpr double kTwoPiDouble = 6.2831854820251465;
constexpr float kPiAsF32 = 3.1415927410125732f;

// Ids start at 0, so none collides with kUnknownMethod (-1), which falls to the default case and
// answers "error".
enum MathMethod : int32_t {
    kRnd,
    kSin,
    kCos,
    kTan,
    kAtan,
    kAtan2,
    kToDeg,
    kToRad,
    kPow,
    kSqrt,
    kLength,
    kMod,
    kFloor,
    kCeil,
    kTrunc,
    kAbs,
    kPi,
};

const ScriptMethodTable kMathMethods = {
    {"rnd", kRnd},     {"sin", kSin},   {"cos", kCos},     {"tan", kTan},     {"atan", kAtan},   {"atan2", kAtan2},
    {"toDeg", kToDeg}, {"toRad", kToRad}, {"pow", kPow},   {"sqrt", kSqrt},   {"length", kLength}, {"mod", kMod},
    {"floor", kFloor}, {"ceil", kCeil}, {"trunc", kTrunc}, {"abs", kAbs},     {"pi", kPi},
};

}  // namespace

NX_CScriptMath::NX_CScriptMath(NX_CScriptEngine* engine) : NX_CScriptObject(engine, "SMMATH", "math") {}

const ScriptMethodTable* NX_CScriptMath::Methods() const { return &kMathMethods; }

// Passes no known numbers, so each argument is parsed from its text. WriteText must follow,
// because Answer may have left the result unwritten.
std::string NX_CScriptMath::ExecuteMethod(int32_t methodId, const std::string& method, const NX_CPtrArray& arguments) {
    std::string text;
    ScriptNumber number;
    Answer(methodId, method, ScriptArguments(arguments), text, number);
    WriteText(text, number);
    return text;
}

void NX_CScriptMath::Answer(int32_t methodId, const std::string&, const ScriptArguments& arguments, std::string& text,
                            ScriptNumber& number) {
    // Reset first: errors and "rnd" set only the text, and a number left from an earlier command
    // must not go with it.
    number = ScriptNumber();
    const int32_t n = arguments.Count();
    const auto answer = [&](float value) { number = AnswerScriptNumber(value, text); };
    const auto error = [&] { text = "error"; };
    // Answered ahead of the argument test, so "pi" ignores whatever it is given.
    if (methodId == kPi)
        return answer(kPiAsF32);

    float x[3] = {0.0f, 0.0f, 0.0f};
    // One non-number anywhere fails the command, even past the third argument. Only three are
    // stored, which keeps writes inside x; the cases below judge the count by n.
    for (int32_t i = 0; i < n; ++i) {
        if (!arguments.IsNumberAt(i))
            return error();
        if (i < 3)
            x[i] = arguments.NumberAt(i);
    }
    const auto one = [&](auto function) { return n == 1 ? answer(float(function(double(x[0])))) : error(); };

    switch (methodId) {
    case kRnd: {
        // Peers share the generator, so a draw here keeps lockstep.
        long long drawn;
        // The span is truncated after the subtraction: 1.5 and 4.2 give base 1 and span 2, not 3.
        // Adding as long long keeps the sum from overflowing an int.
        if (n == 1)
            drawn = RandomInt(TruncateToInt(x[0]));
        else if (n == 2)
            drawn = (long long)TruncateToInt(x[0]) + RandomInt(TruncateToInt(x[1] - x[0]));
        else
            return error();
        char drawnText[32];
        std::snprintf(drawnText, sizeof drawnText, "%lld", drawn);
        text = drawnText;
        return;
    }
    case kSin:
        return one([](double v) { return Sine(v); });
    case kCos:
        return one([](double v) { return Cosine(v); });
    case kTan:
        return one([](double v) { return Tangent(v); });
    case kAtan:
        return one([](double v) { return ArcTangent(v); });
    case kAtan2:
        return n == 2 ? answer(float(ArcTangent2(double(x[0]), double(x[1])))) : error();
    // Dividing by the widened f32 value makes the script's own pi come out as exactly half a turn,
    // 180.
    case kToDeg:
        return n == 1 ? answer(float(double(x[0]) / kTwoPiDouble * 360.0)) : error();
    case kToRad:
        return n == 1 ? answer(float(double(x[0]) / 360.0 * kTwoPiDouble)) : error();
    case kPow:
        return n == 2 ? answer(float(Power(double(x[0]), double(x[1])))) : error();
    case kSqrt:
        return one([](double v) { return std::sqrt(v); });
    // With two arguments z is still the 0 from the initializer, so 3 and 4 give 5.
    case kLength: {
        if (n != 2 && n != 3)
            return error();
        Vec3 v;
        v.x = x[0];
        v.y = x[1];
        v.z = x[2];
        return answer(Vec3Length(v));
    }
    // The result takes the sign of the first argument: -7 and 3 give -1.
    case kMod:
        return n == 2 ? answer(float(std::fmod(double(x[0]), double(x[1])))) : error();
    case kFloor:
        return one([](double v) { return std::floor(v); });
    case kCeil:
        return one([](double v) { return std::ceil(v); });
    case kTrunc:
        return one([](double v) { return std::trunc(v); });
    case kAbs:
        return one([](double v) { return std::fabs(v); });
    default:
        return error();
    }
}

size_t FormatHundredths(float value, char* out, size_t size) {
    // A float's 24 bits times 100's 5 fit a double's 53: the product is exact.
    const double hundredths = double(value) * 100.0;
    // Written as a negation so that NaN lands here too. Below 1e18 there are at most 18 digits,
    // which with sign, point and terminator fit the 24 characters asked for.
    if (!(std::fabs(hundredths) < 1e18) || size < 24) {
        const int written = std::snprintf(out, size, "%.2f", double(value));
        // snprintf reports the length it wanted, so a cut text is counted by what fitted.
        return written < 0 ? 0 : std::min(size_t(written), size - 1);
    }
    // The rounding mode's nearest, as printf takes it: ties to even.
    uint64_t whole = uint64_t(std::fabs(std::nearbyint(hundredths)));
    char digits[24];
    int32_t count = 0;
    // Digits come out lowest first. At least three are made so that a zero stands before the
    // point: 0.05 gives 5, 0, 0 and prints as "0.05".
    do {
        digits[count++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0 || count < 3);
    size_t at = 0;
    // The sign is taken from value because whole holds only the magnitude.
    if (std::signbit(value))
        out[at++] = '-';
    for (int32_t i = count - 1; i >= 2; --i)
        out[at++] = digits[i];
    out[at++] = '.';
    out[at++] = digits[1];
    out[at++] = digits[0];
    out[at] = '\0';
    return at;
}

std::string FormatHundredthsPair(float x, float y) {
    char text[96];
    // The longest f32 takes 43 characters here, so neither half is cut. The comma overwrites the
    // first half's terminator.
    size_t at = FormatHundredths(x, text, 48);
    text[at++] = ',';
    text[at++] = ' ';
    at += FormatHundredths(y, text + at, sizeof text - at);
    return std::string(text, at);
}
