#pragma once
#include <cstdint>
#include <string_view>

#include "engine/maths/vector.h"

class CPresetableElement;

// The world's extent on both axes, world units.
constexpr float kWorldLimit = 5120.0f;

// Each given coordinate is clamped to -5120..5120; either may be null.
void ClampToWorld(float* x, float* y);

// The editor's line width in pixels for a camera at cameraZ (negative above
// the level plane): 0.00625 per unit of height, clamped to 3..9.
float GetEditorLineWidth(float cameraZ);
// The same for the renderer's camera; 3 when there is no renderer.
float GetEditorLineWidth();

// a + (b - a) * t.
float Lerp(float a, float b, float t);

// Hull styles 0..8 and the materials 0..14 each allows; other styles allow none.
int32_t IsHullVariantAllowed(int32_t material, int32_t style);
// The material when the style allows it, else the style's default; 1 for an
// unknown style.
int32_t FixHullVariant(int32_t style, int32_t material);

// The team-mode bit whose team count is teamCount (1: 8, 4: 2, 8: 3, 16: 4); 0 when none.
int32_t TeamModeForTeamCount(int32_t teamCount);
// The team (from 1) of player slot `slot` (from 0) when the players are dealt
// to the teams of a custom layout in turn, full teams skipped. 0 for a layout
// that is invalid, has fewer than two or more than eight teams, or has no
// place left for the slot.
int32_t TeamForPlayerSlot(int32_t slot, std::string_view layout);

// 0 for the script names the game keeps for itself ("player1".."player8",
// "team1".."team8", "botPlayerGuide"; letter case counts), 1 for a free name.
int32_t IsReservedScriptName(std::string_view name);

// Index 0..4 of the level in the campaign tables ("Lesson 1".."Lesson 5",
// "Mission 1".."Mission 5"); 5 when absent or when name is null.
int32_t FindCampaignLevelA(const char* name);
int32_t FindCampaignLevelB(const char* name);

// 1 when the first campaign's song (7) plays for the built-in sequence "Basics"
// outside modding mode; else 0.
int32_t IsFirstCampaignSongPlaying(std::string_view sequenceFileName);

// The element that a preset of the type holds its values in: the element
// factory's element for types 8, 14, 19..24 and 31..39, a hull for 15; its
// editable-property part, or null for any other type or when nothing was built.
CPresetableElement* CreatePresetElement(uint32_t type, uint32_t value, const Vec3& position,
                                        std::string_view name);
