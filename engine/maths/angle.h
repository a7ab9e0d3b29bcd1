#pragma once

// The signed shortest turn from angle a to angle b, in [-pi, pi] (radians).
// Both are first brought into [0, 2 pi); of b - a, b - a + 2 pi and b - a - 2 pi
// the first with the smallest magnitude wins.
float AngleDifference(float a, float b);
