#pragma once
#include <cstdint>

class CTexture;

// A colour as the game passes it around: red, green, blue and alpha, each 0..1.
struct Rgba {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    bool operator==(const Rgba&) const = default;
};

// Entries of the game's player colour table.
constexpr int32_t kPlayerColorCount = 4;

// Entry 0..8 of the fixed palette; white for any other index.
Rgba GetPaletteColor(int32_t index);
// The colour of an element colour value 0..97: 0..47 walk the hues at full
// saturation, 48..96 the same hues at 0.6 saturation, 97 is white.
Rgba GetTeamColor(int32_t value);
// The colour with delta added to its HSV value (or saturation), unclamped
// before the conversion back; alpha is a.
Rgba ShiftColorValue(float r, float g, float b, float a, float delta);
Rgba ShiftColorSaturation(float r, float g, float b, float a, float delta);
// The editor's mark on a selected (green) or hovered (orange) object.
Rgba GetEditorHighlightColor(bool selected);
// The editor's sensor link lines; sensorType is not used.
Rgba GetLinkColor(uint32_t sensorType, bool active);
// Index 0..3 of the entry of the game's player colour table that equals the
// colour exactly; 4 when none does (or the game has no table).
int32_t FindPlayerColorIndex(const Rgba& colour);
// The resource manager's texture of team 0..3; null for other teams.
CTexture* GetTeamTexture(int32_t team);
