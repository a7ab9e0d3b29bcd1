#include "elements/element_seams.h"

#include "elements/body_segment.h"
#include "script/game/script_renderer.h"

namespace {

ElementSeams g_BaseSeams;
ElementSeams* g_InstalledSeams = nullptr;

}  // namespace

void ElementSeams::PrintText(const char* text, uint32_t alignment, const Vec3& position, uint32_t anchor, float size,
                             const Rgba& colour) {
    const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    PrintOnGameList(text, alignment, position, anchor, size, rgba);
}


ElementSeams& GetElementSeams() { return g_InstalledSeams ? *g_InstalledSeams : g_BaseSeams; }

void SetElementSeams(ElementSeams* seams) { g_InstalledSeams = seams; }
