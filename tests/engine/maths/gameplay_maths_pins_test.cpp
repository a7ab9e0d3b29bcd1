// The float maths that gameplay runs every frame, at the arguments where a
// build is most likely to part from another: at and beside 0, pi/2 and pi,
// signed zeros, denormals, large and non-finite arguments. Every build CI
// makes runs this table (the g++ and clang Debug builds, the optimised game
// build and the ThreadSanitizer build), so a compiler or flag that computes
// other bits fails here by name before any level parts.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "engine/maths/angle.h"
#include "engine/maths/transcendental.h"
#include "engine/maths/transform.h"
#include "engine/maths/trig.h"
#include "engine/maths/vector.h"
#include "tests/engine/maths/cos_table.h"

namespace gameplay_maths_pins {

// Arguments beside pi/2 and pi as gameplay's floats hold them.
const float kHalfPiF = 1.57079637f;  // the float nearest pi/2 (above it)
const float kPiF = 3.14159274f;      // the float nearest pi (above it)
const float kDenormal = std::numeric_limits<float>::denorm_min();
const float kLargest = std::numeric_limits<float>::max();
const float kInfinity = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

float Below(float x) { return std::nextafter(x, -kInfinity); }
float Above(float x) { return std::nextafter(x, kInfinity); }

enum Operation {
    kSineF,        // Sine(float)
    kCosineF,      // Cosine(float)
    kArcTan2F,     // ArcTangent2(a, b)
    kPowerF,       // float(Power(double(a), double(b))), as gameplay rounds it
    kSquareRoot,   // std::sqrt(float)
    kLength,       // Vec3Length({a, b, 1})
    kNormaliseX,   // Vec3Normalize({a, b, 0}).x
    kNormaliseY,   // Vec3Normalize({a, b, 0}).y
    kRotateX,      // Vec2Rotate({a, 1, 0}, b).x
    kRotateY,      // Vec2Rotate({a, 1, 0}, b).y
    kAngle2D,      // Angle2D(a, b)
    kDifference,   // AngleDifference(a, b)
    kTableCos,     // FastCos(a)
    kLength2D,     // FastLength2D(a, b)
    kTurnZX,       // CTransform::SetRotationZ(a): axisX.x
    kTurnZY,       // CTransform::SetRotationZ(a): axisX.y
    kTurnXYZ,      // CTransform::Rotate(a, b, a + b) from the identity: axisY.x
};

const char* const kOperationNames[] = {"Sine", "Cosine", "ArcTangent2", "Power", "sqrt", "Vec3Length",
                                       "Vec3Normalize.x", "Vec3Normalize.y", "Vec2Rotate.x", "Vec2Rotate.y",
                                       "Angle2D", "AngleDifference", "FastCos", "FastLength2D",
                                       "SetRotationZ.axisX.x", "SetRotationZ.axisX.y", "Rotate.axisY.x"};

// The identity axes a body starts with.
CTransform IdentityBody() {
    CTransform body;
    body.axisX = {1.0f, 0.0f, 0.0f};
    body.axisY = {0.0f, 1.0f, 0.0f};
    body.axisZ = {0.0f, 0.0f, 1.0f};
    return body;
}

float Compute(Operation operation, float a, float b) {
    switch (operation) {
    case kSineF: return Sine(a);
    case kCosineF: return Cosine(a);
    case kArcTan2F: return ArcTangent2(a, b);
    case kPowerF: return float(Power(double(a), double(b)));
    case kSquareRoot: return std::sqrt(a);
    case kLength: return Vec3Length({a, b, 1.0f});
    case kNormaliseX: {
        Vec3 v{a, b, 0.0f};
        return Vec3Normalize(v).x;
    }
    case kNormaliseY: {
        Vec3 v{a, b, 0.0f};
        return Vec3Normalize(v).y;
    }
    case kRotateX: {
        Vec3 v{a, 1.0f, 0.0f};
        return Vec2Rotate(v, b).x;
    }
    case kRotateY: {
        Vec3 v{a, 1.0f, 0.0f};
        return Vec2Rotate(v, b).y;
    }
    case kAngle2D: return Angle2D(a, b);
    case kDifference: return AngleDifference(a, b);
    case kTableCos: return FastCos(a);
    case kLength2D: return FastLength2D(a, b);
    case kTurnZX: {
        CTransform body = IdentityBody();
        body.SetRotationZ(a);
        return body.axisX.x;
    }
    case kTurnZY: {
        CTransform body = IdentityBody();
        body.SetRotationZ(a);
        return body.axisX.y;
    }
    case kTurnXYZ: {
        CTransform body = IdentityBody();
        body.Rotate(a, b, a + b);
        return body.axisY.x;
    }
    }
    return 0.0f;
}

struct PinnedResult {
    Operation operation;
    float a, b;
    uint32_t bits;  // of the result; any NaN is kNaNResult
};

// A NaN's payload is not gameplay's to rely on: a NaN result pins only that
// it is one.
constexpr uint32_t kNaNResult = 0x7fc00000u;

// Recorded from g++ and clang at -O0, -O2 and -O3 alike.
const PinnedResult kPins[] = {
    {kSineF, 0.0f, 0, 0x00000000u},
    {kSineF, -0.0f, 0, 0x80000000u},
    {kSineF, kDenormal, 0, 0x00000001u},
    {kSineF, -kDenormal, 0, 0x80000001u},
    {kSineF, Below(kHalfPiF), 0, 0x3f800000u},
    {kSineF, kHalfPiF, 0, 0x3f800000u},
    {kSineF, -kHalfPiF, 0, 0xbf800000u},
    {kSineF, Below(kPiF), 0, 0x34222169u},
    {kSineF, kPiF, 0, 0xb3bbbd2eu},
    {kSineF, Above(kPiF), 0, 0xb4aeef4cu},
    {kSineF, -kPiF, 0, 0x33bbbd2eu},
    {kSineF, 0.5f, 0, 0x3ef57744u},
    {kSineF, 1000.0f, 0, 0x3f53ae61u},
    {kSineF, 1.0e6f, 0, 0xbeb33259u},
    {kSineF, 1.0e20f, 0, 0xbe2ef4f0u},
    {kSineF, kLargest, 0, 0x3f7fff82u},
    {kSineF, kInfinity, 0, kNaNResult},
    {kSineF, kNaN, 0, kNaNResult},
    {kCosineF, 0.0f, 0, 0x3f800000u},
    {kCosineF, -0.0f, 0, 0x3f800000u},
    {kCosineF, kDenormal, 0, 0x3f800000u},
    {kCosineF, Below(kHalfPiF), 0, 0x33a22169u},
    {kCosineF, kHalfPiF, 0, 0xb33bbd2eu},
    {kCosineF, Above(kHalfPiF), 0, 0xb42eef4cu},
    {kCosineF, kPiF, 0, 0xbf800000u},
    {kCosineF, -kPiF, 0, 0xbf800000u},
    {kCosineF, 1.0e6f, 0, 0x3f6fcefdu},
    {kCosineF, kLargest, 0, 0xbb7da041u},
    {kCosineF, -kInfinity, 0, kNaNResult},
    {kArcTan2F, 0.0f, 0.0f, 0x00000000u},
    {kArcTan2F, -0.0f, 0.0f, 0x80000000u},
    {kArcTan2F, 0.0f, -0.0f, 0x40490fdbu},
    {kArcTan2F, -0.0f, -0.0f, 0xc0490fdbu},
    {kArcTan2F, 0.0f, -1.0f, 0x40490fdbu},
    {kArcTan2F, -0.0f, -1.0f, 0xc0490fdbu},
    {kArcTan2F, 1.0f, 0.0f, 0x3fc90fdbu},
    {kArcTan2F, -1.0f, 0.0f, 0xbfc90fdbu},
    {kArcTan2F, kDenormal, 1.0f, 0x00000001u},
    {kArcTan2F, kDenormal, -1.0f, 0x40490fdbu},
    {kArcTan2F, 1.0f, kDenormal, 0x3fc90fdbu},
    {kArcTan2F, 3.0f, -4.0f, 0x401fe0bbu},
    {kArcTan2F, -1.0e-3f, 1.0e6f, 0xb0897060u},
    {kArcTan2F, kInfinity, kInfinity, 0x3f490fdbu},
    {kArcTan2F, -kInfinity, -kInfinity, 0xc016cbe4u},
    {kArcTan2F, kNaN, 1.0f, kNaNResult},
    {kPowerF, 2.0f, 0.5f, 0x3fb504f3u},
    {kPowerF, 0.0f, 2.0f, 0x00000000u},
    {kPowerF, -0.0f, 3.0f, 0x80000000u},
    {kPowerF, 0.0f, -1.0f, 0x7f800000u},
    {kPowerF, -2.0f, 3.0f, 0xc1000000u},
    {kPowerF, -2.0f, 0.5f, kNaNResult},
    {kPowerF, 0.3f, 2.2f, 0x3d90e048u},
    {kPowerF, 10.0f, 38.0f, 0x7e967699u},
    {kPowerF, 10.0f, 39.0f, 0x7f800000u},
    {kPowerF, kDenormal, 0.5f, 0x1a3504f3u},
    {kPowerF, 1.0f, kNaN, 0x3f800000u},
    {kSquareRoot, 0.0f, 0, 0x00000000u},
    {kSquareRoot, -0.0f, 0, 0x80000000u},
    {kSquareRoot, kDenormal, 0, 0x1a3504f3u},
    {kSquareRoot, 2.0f, 0, 0x3fb504f3u},
    {kSquareRoot, kLargest, 0, 0x5f7fffffu},
    {kSquareRoot, -1.0f, 0, kNaNResult},
    {kLength, 0.0f, 0.0f, 0x3f800000u},
    {kLength, 3.0f, 4.0f, 0x40a32b2bu},
    {kLength, 1.0e20f, 1.0e20f, 0x60f553b3u},
    {kLength, kLargest, kLargest, 0x7f800000u},
    {kNormaliseX, 0.0f, 0.0f, 0x00000000u},
    {kNormaliseX, -0.0f, 0.0f, 0x80000000u},
    {kNormaliseX, 3.0f, 4.0f, 0x3f19999au},
    {kNormaliseY, 3.0f, 4.0f, 0x3f4ccccdu},
    {kNormaliseX, kDenormal, 0.0f, 0x3f800000u},
    {kNormaliseX, kDenormal, kDenormal, 0x3f3504f3u},
    {kNormaliseY, 1.0e-30f, -1.0e30f, 0xbf800000u},
    {kNormaliseX, kLargest, kLargest, 0x3f3504f3u},
    {kRotateX, 1.0f, 0.0f, 0x3f800000u},
    {kRotateX, 1.0f, kHalfPiF, 0xbf800000u},
    {kRotateY, 1.0f, kHalfPiF, 0x3f7fffffu},
    {kRotateX, 1.0f, kPiF, 0xbf7fffffu},
    {kRotateY, 1.0f, kPiF, 0xbf800001u},
    {kRotateX, 2.5f, -0.7f, 0x40239acdu},
    {kRotateY, 2.5f, -0.7f, 0xbf587fecu},
    {kRotateX, -0.0f, -0.0f, 0x00000000u},
    {kAngle2D, 1.0f, 0.0f, 0x00000000u},
    {kAngle2D, 0.0f, 1.0f, 0x3fc90fdbu},
    {kAngle2D, -1.0f, 0.0f, 0x40490fdbu},
    {kAngle2D, -1.0f, -0.0f, 0x40490fdbu},
    {kAngle2D, 0.0f, -1.0f, 0x4096cbe4u},
    {kAngle2D, 1.0f, -kDenormal, 0x40c90fdbu},
    {kAngle2D, 0.0f, 0.0f, 0x00000000u},
    {kDifference, 0.1f, 6.2f, 0xbe3b9500u},
    {kDifference, kPiF, -kPiF, 0x00000000u},
    {kDifference, 0.0f, Below(kPiF), 0x40490fdau},
    {kDifference, 1.0e6f, -1.0e6f, 0x3f455210u},
    {kDifference, kLargest, 1.0f, 0xbf3b61f0u},
    {kTableCos, 0.0f, 0, 0x3f800000u},
    {kTableCos, -0.0f, 0, 0x3f800000u},
    {kTableCos, kHalfPiF, 0, 0x248d3132u},
    {kTableCos, -kPiF, 0, 0xbf800000u},
    {kTableCos, 1.0e6f, 0, 0x3f7039c5u},
    {kTableCos, 1.0e20f, 0, 0x3f04cc5eu},
    {kTableCos, kInfinity, 0, 0x3f800000u},
    {kTableCos, kNaN, 0, 0x3f800000u},
    {kLength2D, 3.0f, 4.0f, 0x40a00c7du},
    {kLength2D, 0.0f, -0.0f, 0x1f400000u},
    {kLength2D, kDenormal, kDenormal, 0x1f400000u},
    {kLength2D, 1.0e20f, 1.0e20f, 0x7f800000u},
    {kTurnZX, kHalfPiF, 0, 0x331302aeu},
    {kTurnZY, kHalfPiF, 0, 0x3f7fffffu},
    {kTurnZX, kPiF, 0, 0xbf800000u},
    {kTurnZY, -kPiF, 0, 0x25d3c9cau},
    {kTurnZX, 0.3f, 0, 0x3f7490efu},
    {kTurnZY, -2.9f, 0, 0xbe752546u},
    {kTurnZX, kDenormal, 0, 0x3f800000u},
    {kTurnXYZ, 0.25f, -1.5f, 0x3f6b65c9u},
    {kTurnXYZ, kHalfPiF, kPiF, 0x331302adu},
};

std::string Hex(uint32_t bits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08xu", bits);
    return text;
}

TEST(GameplayMathsDeterminism, GivesThePinnedBitsAtTheEdgesOfItsArguments) {
    ScopedCosTable table;
    for (const PinnedResult& pin : kPins) {
        const float result = Compute(pin.operation, pin.a, pin.b);
        const uint32_t bits = std::isnan(result) ? kNaNResult : std::bit_cast<uint32_t>(result);
        EXPECT_EQ(Hex(bits), Hex(pin.bits))
            << kOperationNames[pin.operation] << "(" << pin.a << ", " << pin.b << ") gives " << result;
    }
}

// The table's arguments hold what they say: a build that rounded the
// neighbours of pi/2 and pi together would test nothing there.
TEST(GameplayMathsDeterminism, TheEdgeArgumentsAreDistinctFloats) {
    EXPECT_LT(Below(kHalfPiF), kHalfPiF);
    EXPECT_LT(kHalfPiF, Above(kHalfPiF));
    EXPECT_LT(Below(kPiF), kPiF);
    EXPECT_EQ(std::bit_cast<uint32_t>(kPiF), 0x40490fdbu);
    EXPECT_EQ(std::bit_cast<uint32_t>(kHalfPiF), 0x3fc90fdbu);
    EXPECT_EQ(std::fpclassify(kDenormal), FP_SUBNORMAL);
}

}  // namespace gameplay_maths_pins
