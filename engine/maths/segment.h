#pragma once
#include "engine/maths/vector.h"

// Two-dimensional segment geometry on the x and y of vectors.

// Turn of p0 -> p1 -> p2: 1 counter-clockwise, -1 clockwise. For collinear
// points: -1 when p2 lies behind p0, 1 when p2 lies beyond p1, else 0.
int Orientation(const Vec3& p0, const Vec3& p1, const Vec3& p2);
// True when segments a-b and c-d cross; touching counts as crossing.
bool SegmentsCross(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);
// True when the segments meet (end points included); then writes the meeting
// point's x and y to out when out is given. Parallel segments never meet.
bool SegmentIntersection(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
                         Vec3* out = nullptr);
// Meeting point of the lines through a-b and c-d, written to out's x and y.
// Parallel lines have none: answers false and leaves out untouched.
bool LineIntersection(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, Vec3* out);
