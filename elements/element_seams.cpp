/*
 * Holds the pointer to the installed seams and lends out a static base object while it is null.
 */
#include "elements/element_seams.h"

#include "elements/body_segment.h"

namespace {

ElementSeams g_BaseSeams;
ElementSeams* g_InstalledSeams = nullptr;

}  // namespace

ElementSeams& GetElementSeams() { return g_InstalledSeams ? *g_InstalledSeams : g_BaseSeams; }

void SetElementSeams(ElementSeams* seams) { g_InstalledSeams = seams; }
