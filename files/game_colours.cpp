/*
 * Supplies the colours of game elements and editor marks, from fixed tables or by going through
 * HSV and back. Most answers depend on the arguments alone; the player colour search reads the
 * running game's table and the team texture comes from the resource manager, and both have an
 * answer for when these are absent.
 */
#include "files/game_colours.h"

#include "engine/maths/colour.h"
#include "engine/render/render_mesh.h"
#include "game/game.h"
#include "game/resource_manager.h"

namespace {

constexpr Rgba kWhite = {1.0f, 1.0f, 1.0f, 1.0f};

constexpr Rgba kPalette[] = {
    {0.5f, 0.5f, 1.0f, 1.0f}, {1.0f, 0.9f, 0.1f, 1.0f}, {1.0f, 0.0f, 1.0f, 1.0f},
    {0.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.5f, 0.0f, 1.0f}, {0.5f, 1.0f, 0.0f, 1.0f},
    {0.5f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.5f, 1.0f, 1.0f}, {1.0f, 0.5f, 0.5f, 1.0f},
};
constexpr int32_t kPaletteSize = int32_t(sizeof kPalette / sizeof kPalette[0]);

constexpr int32_t kTeamColorWhite = 97;
constexpr int32_t kTeamHueSteps = 48;  // values per saturation band

Rgba FromHsv(float h, float s, float v, float a) {
    Rgba colour;
    HsvToRgb(h, s, v, colour.r, colour.g, colour.b);
    colour.a = a;
    return colour;
}

}  // namespace

Rgba GetPaletteColor(int32_t index) { return index >= 0 && index < kPaletteSize ? kPalette[index] : kWhite; }

Rgba GetTeamColor(int32_t value) {
    // White has to be picked out first: 97 would otherwise fall into the second band as hue step
    // 49 of 48.
    if (value == kTeamColorWhite)
        return kWhite;
    float saturation = 1.0f;
    // Value 60 becomes step 12 of the pale band, hue 12 / 48 = 0.25 at saturation 0.6.
    if (value >= kTeamHueSteps) {
        saturation = 0.6f;
        value -= kTeamHueSteps;
    }
    return FromHsv(float(value) / float(kTeamHueSteps), saturation, 1.0f, 1.0f);
}

Rgba ShiftColorValue(float r, float g, float b, float a, float delta) {
    float h, s, v;
    RgbToHsv(r, g, b, h, s, v);
    return FromHsv(h, s, v + delta, a);
}

Rgba ShiftColorSaturation(float r, float g, float b, float a, float delta) {
    float h, s, v;
    RgbToHsv(r, g, b, h, s, v);
    return FromHsv(h, s + delta, v, a);
}

Rgba GetEditorHighlightColor(bool selected) {
    return selected ? Rgba{0.2f, 1.0f, 0.2f, 0.5f} : Rgba{0.8f, 0.2f, 0.0f, 0.5f};
}

Rgba GetLinkColor(uint32_t sensorType, bool active) {
    (void)sensorType;
    return active ? Rgba{0.984f, 0.968f, 0.266f, 0.75f} : Rgba{0.96f, 0.756f, 0.286f, 0.75f};
}

int32_t FindPlayerColorIndex(const Rgba& colour) {
    if (!g_Game)
        return kPlayerColorCount;
    const Rgba* table = g_Game->playerColors;
    // The match is exact on all four floats, alpha included, so a colour that was recomputed
    // rather than copied from the table may not be found.
    for (int32_t i = 0; i < kPlayerColorCount; ++i)
        if (table[i] == colour)
            return i;
    return kPlayerColorCount;
}

CTexture* GetTeamTexture(int32_t team) {
    // The range is tested before the sum, which for another team would name some other mesh.
    const CRenderMesh* mesh = team >= 0 && team <= 3 ? GetResourceMesh(ResourceMesh(kMeshTeam0 + team)) : nullptr;
    return mesh ? mesh->texture : nullptr;
}
