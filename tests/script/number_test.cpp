// Number texts are what peers compare: the quick conversions must give the
// very texts and values of the C library's "%g" and strtod, which the
// reference interpreter still uses.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "script/token.h"
#include "tests/script/reference/token.h"

namespace {

uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

// Every step-th bit pattern (step odd and large): all exponents, signs, NaNs
// and denormals, with mantissas of every kind.
std::vector<float> FloatSweep(uint64_t step) {
    std::vector<float> values;
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += step)
        values.push_back(std::bit_cast<float>(uint32_t(bits)));
    const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, 999999.0f, 999999.5f, 1e6f, -1e6f, 123456.5f, 0.0001f,
                             0.00001f, 1e-5f, 3.4028235e38f, 1.17549435e-38f, 1e-45f, INFINITY, -INFINITY, NAN,
                             -NAN, 0.3f, 0.1f + 0.2f, 2.5f, 1234567.0f, 16777216.0f, 16777217.0f,
                             // Halves at the sixth digit: to even, and carries.
                             1234565.0f, 1234575.0f, 1234555.0f, 9999995.0f, 9999985.0f, 99999950.0f,
                             1000005.0f, 1000015.0f, 1234565.0f * 1024.0f, 1e18f, 9.9999e18f, 1e19f, 3e19f};
    values.insert(values.end(), std::begin(special), std::end(special));
    return values;
}

}  // namespace

TEST(ScriptNumbers, FormattingMatchesTheCLibrary) {
    int checked = 0;
    for (const float value : FloatSweep(16411)) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%g", double(value));
        const std::string text = FormatScriptNumber(value);
        if (text != expected) {
            ADD_FAILURE() << "bits " << std::hex << Bits(value) << ": " << text << " != " << expected;
            if (++checked > 10)
                return;
        }
    }
}

TEST(ScriptNumbers, ReadingMatchesTheReference) {
    std::vector<std::string> texts = {
        "0", "-0", "+0", "7", "-7", "+7", "12abc", "1.", "1.e5", "1e", "1e+", "1e-", "1.5.5", "1,5", "00012",
        "0.1", "0.30000001", "1e6", "1E6", "1e+06", "-1.5e-3", "3.4028235e38", "3.4028236e38", "3.5e38", "-3.5e38",
        "1e39", "1e400", "-1e400", "1e-400", "1e-46", "1e-45", "1.4e-45", "7e-46", "123456789012345",
        "1234567890123456", "12345678901234567890", "9007199254740993", "0.000000000000000000001",
        "0x10", "0X1p3", "-0x1p3", "0x", "0xg", "1x2", "5 ", "5)", "2.5e", "99999999999999999999e-20",
        "-", "+", "-x", "x", "", "\"5\"", "true",
        // Short decimals with powers of ten at the edges of exact reading.
        "2.25e+10", "1.23457e+22", "1.23457e+23", "9.99999e-23", "9.99999e-24", "1e22", "1e23", "1e-22",
        "5e-23", "123456789012345e7", "123456789012345e8", "1234567890123456e-5", "12345678901234.5",
        "0.000000000000000000000001", "1.5E+3", "-4.5e+21", "7.00000e+00", "1.5e+x", "1.5e-", "2e+0022",
        "1e+999", "1e-999", "3.40282e+38", "3.40283e+38", "1.17549e-38", "0.333333", "-0.0", "0.e1",
    };
    char buffer[512];
    for (const float value : FloatSweep(131101)) {
        for (const char* format : {"%g", "%.9g", "%.17g", "%f", "%a", "%.3e"}) {
            std::snprintf(buffer, sizeof buffer, format, double(value));
            texts.push_back(buffer);
        }
    }
    int failures = 0;
    for (const std::string& text : texts) {
        const float expected = reference::ToNumber(text);
        const float actual = ToNumber(text);
        // Bit for bit, so that -0 and NaNs count too.
        if (Bits(expected) != Bits(actual) && !(std::isnan(expected) && std::isnan(actual))) {
            ADD_FAILURE() << "\"" << text << "\": " << actual << " != " << expected;
            if (++failures > 10)
                return;
        }
    }
}

// A number handed on beside its text is read by the next command in place of
// the text, so what is called known must be exactly what the text reads as.
TEST(ScriptNumbers, AWrittenNumberIsKnownOnlyWhenItsTextReadsBackAsIt) {
    int failures = 0;
    int known = 0;
    for (const float value : FloatSweep(16411)) {
        std::string text = "stale text";
        const ScriptNumber written = WriteScriptNumber(value, text);
        EXPECT_EQ(text, FormatScriptNumber(value));
        if (!written.known)
            continue;
        known++;
        const ScriptNumber read = ReadScriptNumber(text);
        // A printed number is taken as a whole literal without cutting it.
        const bool standsWhole = !written.printed || (IsWholeArgument(text) && text.find(' ') == std::string::npos &&
                                                      ClassifyToken(text) == kTokenLiteral);
        if (!written.isNumber || !read.isNumber || Bits(written.number) != Bits(read.number) || !standsWhole) {
            ADD_FAILURE() << "bits " << std::hex << Bits(value) << ": \"" << text << "\" read as " << read.number;
            if (++failures > 10)
                return;
        }
    }
    EXPECT_GT(known, 0) << "no whole number of the sweep was known";
    // Whole numbers below a million are known, -0 with its sign; larger whole
    // ones print rounded in exponent form and are known as the rounded number
    // their text reads as; fractions, NaN and infinities are left to be read.
    const struct {
        float value;
        bool known;
        float number;
        bool printed;
    } kCases[] = {{0.0f, true, 0.0f, true},
                  {-0.0f, true, -0.0f, true},
                  {7.0f, true, 7.0f, true},
                  {-999999.0f, true, -999999.0f, true},
                  {1e6f, true, 1e6f, true},
                  {1234567.0f, true, 1234570.0f, true},
                  {-1234565.0f, true, -1234560.0f, true},
                  {16777217.0f, true, 16777200.0f, true},
                  {9999999.0f, true, 1e7f, true},
                  {0.5f, false, 0.0f, false},
                  {1000000.5f, false, 0.0f, false},
                  {1e19f, true, 1e19f, true},
                  {1e20f, false, 0.0f, false},
                  {NAN, false, 0.0f, false},
                  {INFINITY, false, 0.0f, false}};
    for (const auto& c : kCases) {
        std::string text;
        const ScriptNumber written = WriteScriptNumber(c.value, text);
        EXPECT_EQ(written.known, c.known) << text;
        if (written.known) {
            EXPECT_EQ(Bits(written.number), Bits(c.number)) << text;
            EXPECT_EQ(written.printed, c.printed) << text;
        }
    }
}

// An answer may leave a printed number's text unwritten: what it tells of the
// number and of the text's length must be what writing it tells, and the text
// written later the very one, or work counts and state hashes would move.
TEST(ScriptNumbers, AnUnwrittenNumberIsTheWrittenOneWithoutItsText) {
    std::vector<float> values = FloatSweep(16411);
    // Every whole number around the digit counts and the exponent form's start.
    for (int32_t whole = -1050000; whole <= 1050000; ++whole)
        values.push_back(float(whole));
    // The carries of the sixth digit and their neighbours, up to 1e19.
    for (double power = 1e6; power < 1e19; power *= 10)
        for (const double step : {-1.0, -0.5, -0.05, 0.0, 0.05, 0.5, 1.0})
            for (const float base : {float(power * 9.99999), float(power * 9.999995), float(power)})
                values.push_back(std::nextafter(float(double(base) + step * power * 1e-5), INFINITY));
    int failures = 0;
    int unwritten = 0;
    for (const float value : values) {
        std::string written;
        const ScriptNumber expected = WriteScriptNumber(value, written);
        std::string text = "stale";
        ScriptNumber answer = AnswerScriptNumber(value, text);
        const bool same = answer.known == expected.known && answer.isNumber == expected.isNumber &&
                          Bits(answer.number) == Bits(expected.number) && answer.printed == expected.printed &&
                          TextLength(text, answer) == written.size() &&
                          // Left unwritten exactly when printed; then text is untouched.
                          answer.unwritten == expected.printed && (!answer.unwritten || text == "stale");
        WriteText(text, answer);
        if (!same || text != written || answer.unwritten) {
            ADD_FAILURE() << "bits " << std::hex << Bits(value) << ": \"" << text << "\" for \"" << written << "\"";
            if (++failures > 10)
                return;
        }
        unwritten += expected.printed ? 1 : 0;
    }
    EXPECT_GT(unwritten, 2100000) << "the whole numbers were left unwritten";
}
