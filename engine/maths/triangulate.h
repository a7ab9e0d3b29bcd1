#pragma once
#include <cstdint>

class NX_CPtrArray;

// Cuts a simple counter-clockwise polygon into triangles by ear clipping.
// corners holds the polygon's corners as Vec3* made with new; the
// triangulation takes them over, deletes every one and leaves the list empty
// (unless it has fewer than 3 corners or they all lie on one ray from the
// first, when nothing changes). Each triangle appends three Vec3* (previous,
// clipped, next corner) taken from the game's block pool (g_MemoryManager),
// which the caller frees. Answers the number of corners left when it stopped:
// 2 after a complete triangulation. A polygon without ears (clockwise,
// self-intersecting) is cut as far as it goes and logged "Aborted
// triangulation @ %d"; so is a pool that runs out, after which no partial
// triangle is stored.
int32_t TriangulatePolygon(NX_CPtrArray& corners, NX_CPtrArray& triangles);
