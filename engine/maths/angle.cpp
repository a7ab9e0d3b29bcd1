#include "engine/maths/angle.h"

#include <cmath>

#include "engine/maths/transcendental.h"

float FoldFarAngle(float angle) {
    // Far-off angles are folded at once: stepping would take ages, or never end
    // for infinity. Near ones step by 2 pi and keep the bits they always had.
    return std::fabs(angle) < 64.0f * kTwoPi ? angle : std::fmod(angle, kTwoPi);
}

float IntoOneTurn(float angle) {
    angle = FoldFarAngle(angle);
    while (angle < 0.0f)
        angle += kTwoPi;
    while (angle >= kTwoPi)
        angle -= kTwoPi;
    return angle;
}

float AngleDifference(float a, float b) {
    a = IntoOneTurn(a);
    b = IntoOneTurn(b);
    const float direct = b - a;
    const float plus = direct + kTwoPi;
    const float minus = direct - kTwoPi;
    float best = direct;
    if (std::fabs(plus) < std::fabs(best))
        best = plus;
    if (std::fabs(minus) < std::fabs(best))
        best = minus;
    return best;
}

float Angle2D(float x, float y) {
    const float angle = ArcTangent2(y, x);
    return angle < 0.0f ? angle + kTwoPi : angle;
}
