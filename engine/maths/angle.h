#pragma once

// Pi and its multiples as the game's float angles use them.
inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kTwoPi = 6.28318530717958647692f;
inline constexpr float kHalfPi = 1.57079632679489661923f;

// The signed shortest turn from angle a to angle b, in [-pi, pi] (radians).
// Both are first brought into [0, 2 pi); of b - a, b - a + 2 pi and b - a - 2 pi
// the first with the smallest magnitude wins.
float AngleDifference(float a, float b);

// The heading of the vector (x, y): atan2(y, x) moved into [0, 2 pi) by adding
// 2 pi when negative.
float Angle2D(float x, float y);

// An angle of 64 turns or more folded into one turn by an exact fmod with
// 2 pi (its sign kept); a nearer one as it is. A loop that brings an angle
// into one turn a turn at a time ends within 64 steps after it, whatever the
// value; infinity and not a number give not a number.
float FoldFarAngle(float angle);

// The angle brought into [0, 2 pi): far ones folded, then 2 pi added while
// below 0 and taken away while 2 pi or more.
float IntoOneTurn(float angle);
