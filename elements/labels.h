#pragma once
#include <cstdint>
#include <string>

#include "engine/maths/vector.h"

struct LevelHeader;

// The words the editor, the menus, the lobby and the HUD show for numeric
// settings. Each function answers the label of a value, or "" for a value
// without one. The team-layout texts are in files/team_layout.h, the element
// type labels and categories in elements/element_types.h.

std::string GetCategoryName(int32_t category);
// 0..4 "Level %d"; 5 and above "Level 5, Full Pool"; negative values "".
std::string GetPlayerLevelLabel(int32_t level);
// Graphics 0..11 ("None" is 11).
std::string GetGraphicName(int32_t graphic);
std::string GetShotKindName(int32_t kind);
// -1 "None"; 0..15 "Shoot Style A".."Shoot Style P".
std::string GetShootStyleName(int32_t style);
std::string GetBaseDirectionName(int32_t direction);
std::string GetShootLocationName(int32_t location);
std::string GetProjectileGraphicName(int32_t graphic);
std::string GetConditionName(int32_t condition);
std::string GetOperatorName(int32_t op);
std::string GetScopeName(int32_t scope);
std::string GetActionName(int32_t action);
std::string GetTargetName(int32_t target);
std::string GetAreaAroundName(int32_t area);
std::string GetTrailGraphicName(int32_t graphic);
std::string GetPlantSizeName(int32_t size);
std::string GetAlignmentName(int32_t alignment);
std::string GetTextAnimationName(int32_t animation);
std::string GetSpawnerTypeName(int32_t type);
std::string GetProximityModeName(int32_t mode);
std::string GetSpawnOrderName(int32_t order);
std::string GetBarrelName(int32_t barrel);
std::string GetBonusName(int32_t bonus);
std::string GetInputSlotName(int32_t slot);
std::string GetSensorTypeName(int32_t type);
std::string GetAreaTypeName(int32_t type);
std::string GetSpawnTrackerModeName(int32_t mode);
std::string GetFlankName(int32_t flank);
std::string GetOutputSettingName(int32_t setting);
std::string GetBackgroundName(int32_t background);
std::string GetMaterialName(int32_t material);
std::string GetColorName(int32_t colour);
std::string GetLedShapeName(int32_t shape);
std::string GetOffStyleName(int32_t style);
std::string GetDashRuleName(int32_t rule);
std::string GetOutcomeName(int32_t outcome);
// 0 "Any" ("Any Team" with the word); 1..8 the number ("Team %d" with the word).
std::string GetTeamLabel(int32_t team, uint32_t withWord);
// By team-mode bit: 1, 4, 8, 16, 32.
std::string GetTeamModeName(int32_t mode);
std::string GetDashStyleName(int32_t style);
std::string GetGameModeName(int32_t mode);
std::string GetTimeStyleName(int32_t style);
std::string GetWinConditionName(int32_t condition);
std::string GetUploadScoreName(int32_t setting);
std::string GetDeathHandlingName(int32_t handling);
std::string GetGridSizeName(int32_t size);
std::string GetQualityName(int32_t quality);
// The short label of an editor undo step 0..65 ("" for 63).
std::string GetUndoActionName(int32_t action);

// Item data of the menus built from these lists: 0 for every value.
int32_t GetSpawnOrderItemData(int32_t value);
int32_t GetAreaTypeItemData(int32_t value);
int32_t GetSpawnTrackerItemData(int32_t value);
int32_t GetFlankItemData(int32_t value);
int32_t GetOutputSettingItemData(int32_t value);

// Script names of player start n ("playerSpawn1" for 0), player n ("player1"
// for 0) and team n ("team0" for 0).
std::string FormatPlayerSpawnName(int32_t n);
std::string FormatPlayerScriptName(int32_t n);
std::string FormatTeamScriptName(int32_t n);

// Graphics 0..3 make bodies, 4..10 parts.
uint32_t IsBodyGraphic(int32_t graphic);
uint32_t IsPartGraphic(int32_t graphic);

// Body segment kinds: graphic g is segment kind g + 3; 18 is no segment.
constexpr uint32_t kNoSegmentKind = 18;
// Kinds 3..13 give graphics 0..10; anything else 11 ("None").
int32_t SegmentKindToGraphic(int32_t kind);
// Graphics 0..10 give 3..13, 11 gives 0, anything else 18.
int32_t GraphicToSegmentKind(int32_t graphic);
float GetDefaultSegmentSpacing();

// The condition value at a position of the editor's "Condition" menu; -1 for none.
int32_t GetConditionListValue(int32_t position);

// Team modes are bits: 1 free for all, 4 two teams, 8 three, 16 four, 32 custom.
// Teams of the mode: 1 gives 8, 4 gives 2, 8 gives 3, 16 gives 4, others 1.
int32_t GetTeamCount(int32_t mode);
// The same, except that mode 1 gives n.
int32_t GetTeamCountOr(int32_t mode, int32_t n);
// Mode 1 gives 1; modes 4, 8, 16 the players divided among their teams; others the players.
int32_t GetPlayersPerTeam(int32_t mode, int32_t players);
// Mode 1 gives 1; else 0 when the mode has more teams than players, 1 when
// the players divide evenly among the teams.
uint32_t IsPlayerCountEven(int32_t players, int32_t mode);
// The team (from 1) of slot n: teams 0 gives 1, 8 gives n + 1, else n modulo teams plus 1.
int32_t GetTeamOfSlot(int32_t slot, int32_t teams);
// How many of the bits 1, 4, 8 and 16 are set.
int32_t CountTeamModes(int32_t bits);

// Dash styles 0 and 1 are fixed; 2 "Selection" and 3 "Random" are not.
uint32_t IsFixedDashStyle(int32_t style);
// The dash style a dash rule gives: rule 0 draws 0 or 1 from the gameplay
// generator, rule 1 gives 0, rule 2 gives 1, other rules 0.
int32_t PickDashStyle(int32_t rule);
// The style a dash rule settles: style 3 is drawn by the rule, and where the
// rule allows one style only, style 2 (the player chooses) becomes that one.
int32_t ApplyDashRule(int32_t style, int32_t rule);
// 0 only for "Score Reached" (2) when the level's game mode is not "Score".
uint32_t IsWinConditionAvailable(int32_t condition, const LevelHeader& settings);

// Orders two corners so that a has the smaller x and larger y, b the larger x and smaller y.
void OrderRectCorners(Vec3& a, Vec3& b);

// What the editor's picking knows of an icon.
struct IconBounds {
    Vec3 position;             // centre
    float width = 0.0f;        // full extents of its box
    float height = 0.0f;
    float halfExtent = 0.0f;   // half side of its square
};
// Strictly inside: mode 0 the icon's box, mode 1 the square of its half
// extent; points on an edge are outside.
uint32_t PointInShape(const IconBounds& icon, const Vec3& point, int32_t mode);
// 1 when the icon's box (mode 0) or its position (mode 1) lies strictly
// inside the rectangle between the two corners.
uint32_t IsIconInRect(const IconBounds& icon, const Vec3& topLeft, const Vec3& bottomRight, int32_t mode);
