#pragma once

// The signed shortest turn from angle a to angle b, in [-pi, pi] (radians).
// Both are first brought into [0, 2 pi); of b - a, b - a + 2 pi and b - a - 2 pi
// the first with the smallest magnitude wins.
float AngleDifference(float a, float b);

// The heading of the vector (x, y): atan2(y, x) moved into [0, 2 pi) by adding
// 2 pi when negative.
float Angle2D(float x, float y);
