#pragma once

class NX_CPtrArray;

// Splits triangles until every edge, measured in x and y, is shorter than
// maxLength, so that the builders of level geometry get pieces small enough
// for the render groups' cells and the per-vertex lighting. The list holds
// triangles as consecutive triples of float[3] positions; each split halves
// the longest edge at its 3-D midpoint. New positions come from the game's
// block pool (g_MemoryManager) and belong to the caller like the others.
// A maxLength of 0 or less changes nothing. When the pool runs out, the
// triangles not yet split stay as they are, so nothing is lost; so do
// triangles with a coordinate that is not finite and a last incomplete triple.
void SubdivideTriangles(NX_CPtrArray* vertices, float maxLength);
