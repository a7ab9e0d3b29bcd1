/*
 * Turns the numbers behind settings into words, and holds small rules on segment kinds, teams,
 * dash styles and icon picking. Most label functions look a value up by its position in a constant
 * table through FromList, while scattered values go through FromPairs; both give an empty string
 * where there is no label. Table order therefore carries meaning: a word inserted in the middle
 * shifts every label after it. The rules work from their arguments, except that drawing a dash
 * style also advances the random generator.
 */
#include "elements/labels.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "engine/core/random.h"
#include "files/level_header.h"

namespace {

// Labels of the values 0..N-1 in order; "" marks a value without one.
template <size_t N>
std::string FromList(const char* const (&labels)[N], int32_t value) {
    // N is taken from the array, so the bound follows the table when words are added. With three
    // words, 2 gives the last one and 3 gives an empty string.
    if (value < 0 || size_t(value) >= N)
        return {};
    return labels[value];
}

// Labels of scattered values.
std::string FromPairs(std::initializer_list<std::pair<int32_t, const char*>> labels, int32_t value) {
    // Compares whole values, so a number that combines several bits matches no single-bit key.
    for (const auto& [key, label] : labels)
        if (key == value)
            return label;
    return {};
}

constexpr const char* kCategories[] = {"Enemies", "Walls", "Doors", "Gameplay", "Extras", "Logic", "Scripting"};
// "None" has to stay at position 11, the value kNoneGraphic stands for in the segment conversions
// below.
constexpr const char* kGraphics[] = {"Circle", "Bridge", "Clover", "Ring",  "Ellipse", "Ball",
                                     "Drop",   "Shard",  "Diamond", "Claw", "Cross",   "None"};
constexpr const char* kShotKinds[] = {"None", "Shoot Projectile", "Spawn Enemy"};
constexpr const char* kBaseDirections[] = {"Toward Player", "Relative"};
constexpr const char* kShootLocations[] = {"Adjacent", "On Player"};
constexpr const char* kProjectileGraphics[] = {"Shot 1", "Clamp", "None"};
// The blank at 5 holds its place so that the labels after it keep their values. Both 0 and 13 read
// "None".
constexpr const char* kConditions[] = {"None",
                                       "Always",
                                       "Player in Area",
                                       "No Player in Area",
                                       "Preset Elements in Area",
                                       "",
                                       "Defeated",
                                       "Moving",
                                       "Not Moving",
                                       "Distance Moved",
                                       "Collision With Wall",
                                       "Ticks Passed",
                                       "Script Variable",
                                       "None"};
constexpr const char* kOperators[] = {"Equal", "More Than", "Less Than"};
constexpr const char* kScopes[] = {"Local", "Global"};
constexpr const char* kTargets[] = {"None", "Player", "Preset", "Area", "Turn Left", "Turn Right", "Forward"};
constexpr const char* kAreasAround[] = {"Player", "Preset Element", "Self", "Spawn Location"};
constexpr const char* kTrailGraphics[] = {"Trail 1"};
constexpr const char* kPlantSizes[] = {"Small", "Normal", "Big"};
constexpr const char* kAlignments[] = {"Left", "Center", "Right"};
constexpr const char* kTextAnimations[] = {"Fade", "Scale", "Scroll"};
constexpr const char* kSpawnerTypes[] = {"Time Based", "Wave Based", "Count Based", "Proximity Based"};
constexpr const char* kProximityModes[] = {"Level Setting", "Custom"};
constexpr const char* kSpawnOrders[] = {"Left to Right", "Right to Left", "Top to Bottom",
                                        "Bottom to Top", "Random",        "Invert"};
constexpr const char* kBarrels[] = {"Box", "Sphere"};
constexpr const char* kBonuses[] = {"Level Up", "Speed Boost", "Drones", "Dash Boost"};
constexpr const char* kInputSlots[] = {"Activation"};
constexpr const char* kSensorTypes[] = {"Player Detector", "Timer",  "Spawn Tracker",  "And",
                                        "Or",              "Not",    "Switch",         "Change Detector",
                                        "Script Output",   "Delay",  "Extender"};
constexpr const char* kAreaTypes[] = {"Rectangle", "Circle"};
constexpr const char* kSpawnTrackerModes[] = {"All Spawns Killed", "Spawning Finished", "Spawns Alive"};
constexpr const char* kFlanks[] = {"Up", "Down", "Both"};
constexpr const char* kOutputSettings[] = {"Normal", "Disabled", "On"};
constexpr const char* kBackgrounds[] = {"Blue Mist", "Black"};
// Same order as the kHullMaterial constants, so 3 is "Light" here and in the texture sets.
constexpr const char* kMaterials[] = {"Normal", "Shiny", "Bright", "Light", "Glass",
                                      "Grid",   "Glowtech", "Stone", "Invisible"};
// Same order as the kHullColour constants. The last two, 13 and 14, are not hues; 14 is the one
// that makes a Grid hull transparent.
constexpr const char* kColours[] = {"Light Blue", "Blue", "Purple", "Pink",  "Red",   "Orange", "Gold",       "Lime",
                                    "Green",      "Cyan", "Black",  "Grey",  "White", "Opaque", "Transparent"};
constexpr const char* kLedShapes[] = {"Circle", "Square"};
constexpr const char* kOffStyles[] = {"Invisible", "Greyed Out", "Alternative Color"};
// PickDashStyle and ApplyDashRule test these positions as plain numbers: 0 allows both styles, 1
// charge, 2 blink.
constexpr const char* kDashRules[] = {"Both", "Charge Only", "Blink Only"};
constexpr const char* kOutcomes[] = {"Win", "Lose", "Win Condition"};
// The first two are styles in themselves. "Selection" (2) and "Random" (3) are settled by
// ApplyDashRule.
constexpr const char* kDashStyles[] = {"Charge", "Blink", "Selection", "Random"};
constexpr const char* kGameModes[] = {"Score", "Time", "Cinematic"};
constexpr const char* kTimeStyles[] = {"Longest", "Shortest"};
// "Score Reached" has to stay at position 2 to agree with kWinConditionScore.
constexpr const char* kWinConditions[] = {"Always", "Alive", "Score Reached", "Never"};
constexpr const char* kUploadScores[] = {"Always", "Win Only", "Never"};
constexpr const char* kGridSizes[] = {"Tiny", "Small", "Medium", "Big", "Huge"};
constexpr const char* kQualities[] = {"Low Quality", "High Quality"};
// The position is the undo action's number, and the blank at 63 keeps 64 and 65 in place. Labels
// are not unique: 7 and 51 read the same, so an action can't be found from its label.
constexpr const char* kUndoActions[] = {
    "Delete",        "Remove Input",  "Set Input",     "Set Spawner",   "Remove Spawner", "Duplicate",
    "Set Param.",    "Set Scr. Na.",  "Set Mode",      "Set B. Ti. T.", "Set Win Con.",   "Set Up. Sc. Co.",
    "Set Sw. Lev.",  "Set Pl. D. H.", "Set A. Sw. F.", "Set Sp. Sw.",   "Set End Scr.",   "Set Playth.",
    "Set Min. Sc.",  "Set Level Bg.", "Set Auto. M.",  "Set Su. Scr.",  "Set Spl. Prx.",  "Set Lvl. T.",
    "Set Players",   "Set Teams",     "Set Sw. Team",  "Transform",     "Move",           "Scale",
    "Rotate",        "Snap to Grid",  "Create",        "Change Pre.",   "Insert Node",    "Merge Wall",
    "Add Hole",      "Set Hole",      "Remove Hole",   "Set Sen. Type", "Set Area Type",  "Set Area Team",
    "Set Spawn Se.", "Set Ticks",     "Set Loop",      "Set Alw. On",   "Set Use Input",  "Set Initial S.",
    "Set Flank Se.", "Set Delay",     "Set Extend",    "Set Scr. Na.",  "Link",           "Set Pr. Name",
    "New Preset",    "Add Preset",    "Copy Preset",   "Remove Pr.",    "Mut. Revert",    "Mut. Overwr.",
    "Set Sp. Type",  "Set Order A.",  "Move Order",    "",              "Pattern Imp.",   "Pr. Par. Copy.",
};
// Stops the build when an entry is lost or added by accident. It does not notice two entries that
// changed places.
static_assert(std::size(kUndoActions) == 66);

constexpr int32_t kFullPoolLevel = 5;
constexpr int32_t kShootStyleCount = 16;
constexpr int32_t kFirstSegmentKind = 3;
constexpr int32_t kNoneGraphic = 11;
constexpr float kDefaultSegmentSpacing = 3.5f;
constexpr int32_t kWinConditionScore = 2;

// The format must take exactly one int. Text beyond 63 characters would be cut; the formats used
// here stay far below that.
std::string Formatted(const char* format, int32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string GetCategoryName(int32_t category) { return FromList(kCategories, category); }

std::string GetPlayerLevelLabel(int32_t level) {
    if (level < 0)
        return {};
    // Prints the limit instead of the level given, so 9 reads the same as 5.
    if (level >= kFullPoolLevel)
        return Formatted("Level %d, Full Pool", kFullPoolLevel);
    return Formatted("Level %d", level);
}

std::string GetGraphicName(int32_t graphic) { return FromList(kGraphics, graphic); }
std::string GetShotKindName(int32_t kind) { return FromList(kShotKinds, kind); }

std::string GetShootStyleName(int32_t style) {
    // Has to come before the range check, which would turn -1 into an empty string.
    if (style == -1)
        return "None";
    if (style < 0 || style >= kShootStyleCount)
        return {};
    char text[32];
    // The check above keeps the letter between A (0) and P (15).
    std::snprintf(text, sizeof text, "Shoot Style %c", char('A' + style));
    return text;
}

std::string GetBaseDirectionName(int32_t direction) { return FromList(kBaseDirections, direction); }
std::string GetShootLocationName(int32_t location) { return FromList(kShootLocations, location); }
std::string GetProjectileGraphicName(int32_t graphic) { return FromList(kProjectileGraphics, graphic); }
std::string GetConditionName(int32_t condition) { return FromList(kConditions, condition); }
std::string GetOperatorName(int32_t op) { return FromList(kOperators, op); }
std::string GetScopeName(int32_t scope) { return FromList(kScopes, scope); }

std::string GetActionName(int32_t action) {
    // Values 6 and 7 have no label and give an empty string.
    return FromPairs({{0, "None"}, {1, "Target"}, {2, "Shoot"}, {3, "Explode"}, {4, "Morph"},
                      {5, "Activate Shield"}, {8, "Event"}},
                     action);
}

std::string GetTargetName(int32_t target) { return FromList(kTargets, target); }
std::string GetAreaAroundName(int32_t area) { return FromList(kAreasAround, area); }
std::string GetTrailGraphicName(int32_t graphic) { return FromList(kTrailGraphics, graphic); }
std::string GetPlantSizeName(int32_t size) { return FromList(kPlantSizes, size); }
std::string GetAlignmentName(int32_t alignment) { return FromList(kAlignments, alignment); }
std::string GetTextAnimationName(int32_t animation) { return FromList(kTextAnimations, animation); }
std::string GetSpawnerTypeName(int32_t type) { return FromList(kSpawnerTypes, type); }
std::string GetProximityModeName(int32_t mode) { return FromList(kProximityModes, mode); }
std::string GetSpawnOrderName(int32_t order) { return FromList(kSpawnOrders, order); }
std::string GetBarrelName(int32_t barrel) { return FromList(kBarrels, barrel); }
std::string GetBonusName(int32_t bonus) { return FromList(kBonuses, bonus); }
std::string GetInputSlotName(int32_t slot) { return FromList(kInputSlots, slot); }
std::string GetSensorTypeName(int32_t type) { return FromList(kSensorTypes, type); }
std::string GetAreaTypeName(int32_t type) { return FromList(kAreaTypes, type); }
std::string GetSpawnTrackerModeName(int32_t mode) { return FromList(kSpawnTrackerModes, mode); }
std::string GetFlankName(int32_t flank) { return FromList(kFlanks, flank); }
std::string GetOutputSettingName(int32_t setting) { return FromList(kOutputSettings, setting); }
std::string GetBackgroundName(int32_t background) { return FromList(kBackgrounds, background); }
std::string GetMaterialName(int32_t material) { return FromList(kMaterials, material); }
std::string GetColorName(int32_t colour) { return FromList(kColours, colour); }
std::string GetLedShapeName(int32_t shape) { return FromList(kLedShapes, shape); }
std::string GetOffStyleName(int32_t style) { return FromList(kOffStyles, style); }
std::string GetDashRuleName(int32_t rule) { return FromList(kDashRules, rule); }
std::string GetOutcomeName(int32_t outcome) { return FromList(kOutcomes, outcome); }

std::string GetTeamLabel(int32_t team, uint32_t withWord) {
    if (team == 0)
        return withWord ? "Any Team" : "Any";
    // Zero has been answered above, so what remains is a numbered team from 1 to 8.
    if (team < 1 || team > 8)
        return {};
    return Formatted(withWord ? "Team %d" : "%d", team);
}

std::string GetTeamModeName(int32_t mode) {
    // The keys are single mode bits. A combination such as 5 (1 and 4) gives an empty string.
    return FromPairs({{1, "Free for All"}, {4, "2 Teams"}, {8, "3 Teams"}, {16, "4 Teams"}, {32, "Custom"}}, mode);
}

std::string GetDashStyleName(int32_t style) { return FromList(kDashStyles, style); }
std::string GetGameModeName(int32_t mode) { return FromList(kGameModes, mode); }
std::string GetTimeStyleName(int32_t style) { return FromList(kTimeStyles, style); }
std::string GetWinConditionName(int32_t condition) { return FromList(kWinConditions, condition); }
std::string GetUploadScoreName(int32_t setting) { return FromList(kUploadScores, setting); }

std::string GetDeathHandlingName(int32_t handling) {
    // Values 2 and 3 have no label.
    return FromPairs({{0, "Load Checkpoint"}, {1, "Respawn"}, {4, "None"}, {5, "End Level"}}, handling);
}

std::string GetGridSizeName(int32_t size) { return FromList(kGridSizes, size); }
std::string GetQualityName(int32_t quality) { return FromList(kQualities, quality); }
std::string GetUndoActionName(int32_t action) { return FromList(kUndoActions, action); }

int32_t GetSpawnOrderItemData(int32_t) { return 0; }
int32_t GetAreaTypeItemData(int32_t) { return 0; }
int32_t GetSpawnTrackerItemData(int32_t) { return 0; }
int32_t GetFlankItemData(int32_t) { return 0; }
int32_t GetOutputSettingItemData(int32_t) { return 0; }

// Widened to 64 bits before the 1 is added, so the largest int32_t does not overflow. Team names
// count from 0 and need no addition.
std::string FormatPlayerSpawnName(int32_t n) { return "playerSpawn" + std::to_string(int64_t(n) + 1); }
std::string FormatPlayerScriptName(int32_t n) { return "player" + std::to_string(int64_t(n) + 1); }
std::string FormatTeamScriptName(int32_t n) { return "team" + std::to_string(n); }

// Together with IsPartGraphic this covers 0 to 10. "None" (11) and values outside the list are
// neither a body nor a part.
uint32_t IsBodyGraphic(int32_t graphic) { return graphic >= 0 && graphic <= 3 ? 1 : 0; }
uint32_t IsPartGraphic(int32_t graphic) { return graphic >= 4 && graphic <= 10 ? 1 : 0; }

int32_t SegmentKindToGraphic(int32_t kind) {
    // Kinds 3 to 13 survive a round trip: 7 gives graphic 4, which gives 7 again. Other kinds do
    // not, since they all become 11, and 11 turns back into 0.
    if (kind >= kFirstSegmentKind && kind <= kFirstSegmentKind + 10)
        return kind - kFirstSegmentKind;
    return kNoneGraphic;
}

int32_t GraphicToSegmentKind(int32_t graphic) {
    if (graphic >= 0 && graphic <= 10)
        return graphic + kFirstSegmentKind;
    if (graphic == kNoneGraphic)
        return 0;
    // 18 lies outside the kinds that have a graphic, so SegmentKindToGraphic turns it into "None".
    return int32_t(kNoSegmentKind);
}

float GetDefaultSegmentSpacing() { return kDefaultSegmentSpacing; }

int32_t GetConditionListValue(int32_t position) {
    // The menu skips the unlabelled value 5 and the second "None" at 13. Positions 0 to 11 give 0,
    // 1, 2, 3, 4, 11, 6, 7, 8, 9, 10, 12, which puts "Ticks Passed" in the gap at 5 and "Script
    // Variable" last.
    if ((position >= 0 && position <= 4) || (position >= 6 && position <= 10))
        return position;
    if (position == 5)
        return 11;
    if (position == 11)
        return 12;
    return -1;
}

int32_t GetTeamCount(int32_t mode) {
    // Matches the whole value, so custom (32) and combined bits count as one team. The answer is
    // never 0, which the divisions below depend on.
    switch (mode) {
        case 1: return 8;
        case 4: return 2;
        case 8: return 3;
        case 16: return 4;
        default: return 1;
    }
}

// Lets the caller set the number of teams in free for all, where GetTeamCount would answer 8.
int32_t GetTeamCountOr(int32_t mode, int32_t n) { return mode == 1 ? n : GetTeamCount(mode); }

int32_t GetPlayersPerTeam(int32_t mode, int32_t players) {
    if (mode == 1)
        return 1;
    // Whole division drops the remainder: 7 players in mode 8 give 7 / 3 = 2 each.
    // IsPlayerCountEven is the function that tells whether anyone is left over.
    if (mode == 4 || mode == 8 || mode == 16)
        return players / GetTeamCount(mode);
    return players;
}

uint32_t IsPlayerCountEven(int32_t players, int32_t mode) {
    if (mode == 1)
        return 1;
    const int32_t teams = GetTeamCount(mode);
    // Also turns away zero players, whose remainder of 0 would otherwise count as an even split.
    // In mode 16, 3 players fail here, 6 fail on the remainder and 8 pass.
    if (teams > players)
        return 0;
    return players % teams == 0 ? 1 : 0;
}

int32_t GetTeamOfSlot(int32_t slot, int32_t teams) {
    // Answered first because the remainder below cannot be taken by zero.
    if (teams == 0)
        return 1;
    // Eight teams means one per slot, without wrapping: slot 9 gives 10 here, but with four teams
    // 9 % 4 = 1 gives team 2.
    if (teams == 8)
        return slot + 1;
    // A negative slot or team count from a stranger's lobby still names a team.
    const int32_t count = teams < 0 ? -teams : teams;
    const int32_t rest = slot % count;
    // In C++ the remainder takes the sign of the slot. Slot -1 with four teams leaves -1, which
    // becomes 3 and so team 4.
    return (rest < 0 ? rest + count : rest) + 1;
}

int32_t CountTeamModes(int32_t bits) {
    int32_t count = 0;
    // The custom bit 32 is not counted: 13 (8 + 4 + 1) gives 3, and 33 gives 1.
    for (int32_t bit : {1, 4, 8, 16})
        count += (bits & bit) ? 1 : 0;
    return count;
}

uint32_t IsFixedDashStyle(int32_t style) { return style == 0 || style == 1 ? 1 : 0; }

int32_t PickDashStyle(int32_t rule) {
    if (rule == 0) {
        // Draws are thrown away until one is below 2, so the number of draws varies from call to
        // call. A single draw from a smaller range would leave the generator in a different state
        // for whatever draws next.
        int32_t style;
        do
            style = RandomInt(5);
        while (style >= 2);
        return style;
    }
    return rule == 2 ? 1 : 0;
}

int32_t ApplyDashRule(int32_t style, int32_t rule) {
    // Random is settled first. Its result is 0 or 1, so neither of the tests for style 2 applies
    // to it afterwards.
    if (style == 3)
        style = PickDashStyle(rule);
    if (style == 2 && rule == 1)
        return 0;
    if (style == 2 && rule == 2)
        return 1;
    // Reached by styles 0 and 1 under any rule, and by 2 when the rule leaves the choice open.
    // Style 2 with rule 0 stays 2, while with rule 2 it has already become 1.
    return style;
}

uint32_t IsWinConditionAvailable(int32_t condition, const LevelHeader& settings) {
    // The condition as a whole picks between 0 and 1, as ?: binds more loosely than &&. Game mode
    // 0 is "Score".
    return condition == kWinConditionScore && settings.gameMode != 0 ? 0 : 1;
}

void OrderRectCorners(Vec3& a, Vec3& b) {
    // Each axis is swapped by itself, so the results may be corners that neither argument held: a
    // (5, 1) and b (2, 4) become a (2, 4) and b (5, 1). z is left alone.
    if (a.x > b.x)
        std::swap(a.x, b.x);
    if (a.y < b.y)
        std::swap(a.y, b.y);
}

uint32_t PointInShape(const IconBounds& icon, const Vec3& point, int32_t mode) {
    // Any mode other than 0 uses the square. With a size of 0 no point is inside, because both
    // comparisons on an axis are strict.
    const float halfWidth = mode == 0 ? icon.width * 0.5f : icon.halfExtent;
    const float halfHeight = mode == 0 ? icon.height * 0.5f : icon.halfExtent;
    const bool inside = point.x > icon.position.x - halfWidth && point.x < icon.position.x + halfWidth &&
                        point.y > icon.position.y - halfHeight && point.y < icon.position.y + halfHeight;
    return inside ? 1 : 0;
}

uint32_t IsIconInRect(const IconBounds& icon, const Vec3& topLeft, const Vec3& bottomRight, int32_t mode) {
    // Sorts the corners itself, so callers may pass them in any order, whatever the parameter
    // names suggest. y grows upward, so top is the larger value.
    const float left = std::min(topLeft.x, bottomRight.x);
    const float right = std::max(topLeft.x, bottomRight.x);
    const float bottom = std::min(topLeft.y, bottomRight.y);
    const float top = std::max(topLeft.y, bottomRight.y);
    // Outside mode 0 the half sizes are 0, which reduces the test below to the icon's centre.
    const float halfWidth = mode == 0 ? icon.width * 0.5f : 0.0f;
    const float halfHeight = mode == 0 ? icon.height * 0.5f : 0.0f;
    // The whole box has to fit; overlapping is not enough. An icon of width 4 at x = 3 spans 1 to
    // 5, so it passes for a rectangle from 0 to 6 but fails for 0 to 5, where the edges touch.
    const bool inside = icon.position.x - halfWidth > left && icon.position.x + halfWidth < right &&
                        icon.position.y - halfHeight > bottom && icon.position.y + halfHeight < top;
    return inside ? 1 : 0;
}
