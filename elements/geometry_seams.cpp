/*
 * Keeps one program-wide pointer to borrowed seams and falls back to a do-nothing base.
 */
#include "elements/geometry_seams.h"

namespace {

GeometrySeams g_BaseSeams;
GeometrySeams* g_InstalledSeams = nullptr;

}  // namespace

GeometrySeams& GetGeometrySeams() { return g_InstalledSeams ? *g_InstalledSeams : g_BaseSeams; }

void SetGeometrySeams(GeometrySeams* seams) { g_InstalledSeams = seams; }
