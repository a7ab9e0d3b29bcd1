/*
 * Answers small rule questions for the game and its editor: limits, hull variants, team numbers,
 * reserved names, campaign levels and the element that holds a preset. Most of it is table look-up
 * or arithmetic without state. The line width, the song test and preset creation reach into the
 * running engine or game, and the first two test those global pointers before use.
 */
#include "files/game_values.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/enemy.h"
#include "elements/hull.h"
#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "files/team_layout.h"
#include "game/game.h"
#include "game/sound_manager.h"

namespace {

constexpr int32_t kVariantStyleCount = 9;
constexpr int32_t kVariantMaterialCount = 15;

// Allowed materials of each hull style as a bit set, and the style's default.
struct HullStyleMaterials {
    uint32_t allowed;  // bit m set: material m allowed
    int32_t fallback;  // FixHullVariant's answer for a material not allowed
};

// Sets the bits first to last: (2, 4) gives 31 & ~3 = 28, bits 2, 3 and 4. last must stay below
// 31, because shifting a 32-bit value by 32 is undefined.
constexpr uint32_t MaterialRange(int32_t first, int32_t last) {
    return ((1u << (last + 1)) - 1) & ~((1u << first) - 1);
}

// The row number is the hull style. Each fallback is also in its own row's allowed set, so what
// FixHullVariant answers for a known style passes IsHullVariantAllowed; keep that so when changing
// a row.
constexpr HullStyleMaterials kHullStyles[kVariantStyleCount] = {
    {MaterialRange(0, 12), 0},
    {MaterialRange(0, 12), 0},
    {MaterialRange(0, 12), 0},
    {MaterialRange(0, 9) | 1u << 12, 12},
    {MaterialRange(0, 9) | 1u << 12, 12},
    {1u << 13 | 1u << 14, 13},
    {1u << 0 | 1u << 11, 0},
    {1u << 10, 10},
    {MaterialRange(0, kVariantMaterialCount - 1), 10},
};

constexpr int32_t kUnknownStyleMaterial = 1;
constexpr int32_t kMaxLayoutTeams = 8;

constexpr const char* kCampaignA[] = {"Lesson 1", "Lesson 2", "Lesson 3", "Lesson 4", "Lesson 5"};
constexpr const char* kCampaignB[] = {"Mission 1", "Mission 2", "Mission 3", "Mission 4", "Mission 5"};
constexpr int32_t kCampaignLevels = 5;

// Taking the table by reference to an array of five makes the compiler refuse a table of another
// length.
int32_t FindCampaignLevel(const char* const (&table)[kCampaignLevels], const char* name) {
    if (!name)
        return kCampaignLevels;
    for (int32_t i = 0; i < kCampaignLevels; ++i)
        if (std::strcmp(table[i], name) == 0)
            return i;
    return kCampaignLevels;
}

// "player1".."player8" or "team1".."team8" for the given prefix.
bool IsNumberedName(std::string_view name, std::string_view prefix) {
    // The size is compared first, which leaves exactly one character after the prefix: "team8"
    // matches, while "team", "team0" and "team10" do not.
    return name.size() == prefix.size() + 1 && name.substr(0, prefix.size()) == prefix &&
           name.back() >= '1' && name.back() <= '8';
}

constexpr int32_t kFirstCampaignSong = 7;

}  // namespace

void ClampToWorld(float* x, float* y) {
    if (x)
        *x = std::clamp(*x, -kWorldLimit, kWorldLimit);
    if (y)
        *y = std::clamp(*y, -kWorldLimit, kWorldLimit);
}

// A camera at -800 gives 5. The lower limit holds up to a height of 480 and the upper one from
// 1440 on.
float GetEditorLineWidth(float cameraZ) { return std::clamp(-cameraZ * 0.00625f, 3.0f, 9.0f); }

float GetEditorLineWidth() {
    const CRenderer* renderer = g_Engine ? dynamic_cast<const CRenderer*>(g_Engine->renderer) : nullptr;
    const CCamera* camera = renderer ? renderer->GetCamera() : nullptr;
    return GetEditorLineWidth(camera ? camera->eye.z : 0.0f);
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

int32_t IsHullVariantAllowed(int32_t material, int32_t style) {
    if (style < 0 || style >= kVariantStyleCount || material < 0 || material >= kVariantMaterialCount)
        return 0;
    return (kHullStyles[style].allowed >> material) & 1;
}

int32_t FixHullVariant(int32_t style, int32_t material) {
    if (style < 0 || style >= kVariantStyleCount)
        return kUnknownStyleMaterial;
    // The two functions take style and material in opposite order, and both are plain integers, so
    // the compiler will not notice a swap.
    return IsHullVariantAllowed(material, style) ? material : kHullStyles[style].fallback;
}

int32_t TeamModeForTeamCount(int32_t teamCount) {
    static constexpr int32_t kModes[][2] = {{1, 8}, {4, 2}, {8, 3}, {16, 4}};
    for (const auto& mode : kModes)
        if (mode[1] == teamCount)
            return mode[0];
    return 0;
}

int32_t TeamForPlayerSlot(int32_t slot, std::string_view layout) {
    const int32_t teams = GetLayoutTeamCount(layout);
    if (teams < 2 || teams > kMaxLayoutTeams || slot < 0)
        return 0;
    int32_t freePlaces[kMaxLayoutTeams + 1] = {};  // by team number from 1
    for (int32_t team = 1; team <= teams; ++team)
        freePlaces[team] = GetLayoutPlayerCount(layout, team);
    int32_t current = 1;
    // Each turn takes a place from the current team and looks for the next team with one left,
    // coming round to the current team last. With team 1 holding one place and team 2 three, slots
    // 0 to 3 get teams 1, 2, 2, 2, and slot 4 gets 0.
    for (int32_t dealt = 0; dealt < slot; ++dealt) {
        --freePlaces[current];
        int32_t next = 0;
        for (int32_t step = 1; step <= teams && next == 0; ++step) {
            const int32_t candidate = (current - 1 + step) % teams + 1;
            if (freePlaces[candidate] > 0)
                next = candidate;
        }
        // Every team is full: the slot lies beyond the layout's places.
        if (next == 0)
            return 0;
        current = next;
    }
    return current;
}

int32_t IsReservedScriptName(std::string_view name) {
    const bool reserved =
        IsNumberedName(name, "player") || IsNumberedName(name, "team") || name == "botPlayerGuide";
    return reserved ? 0 : 1;
}

int32_t FindCampaignLevelA(const char* name) { return FindCampaignLevel(kCampaignA, name); }

int32_t FindCampaignLevelB(const char* name) { return FindCampaignLevel(kCampaignB, name); }

int32_t IsFirstCampaignSongPlaying(std::string_view sequenceFileName) {
    return g_Game && g_Game->builtInSequence && !IsModdingMode() && sequenceFileName == "Basics" &&
                   g_SoundManager && g_SoundManager->GetCurrentSong() == kFirstCampaignSong
               ? 1
               : 0;
}

CPresetableElement* CreatePresetElement(uint32_t type, uint32_t value, const Vec3& position,
                                        std::string_view name) {
    if (IsEntityType(type))
        return CreateElement(type, value, position, nullptr, std::string(name), 0, 0);
    // A wall preset is held by a hull without an id; value, position and name are not used for it.
    if (IsWallType(type))
        return new CHull(kHullIdNone);
    return nullptr;
}
