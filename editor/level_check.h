#pragma once
#include <cstdint>

#include "editor/le_element_ids.h"

// One problem the level check found: its line in the report and what the
// editor needs to jump to the object. Heap records of the C allocator, owned
// by the editor's result list until ClearCheckResults.
struct LevelCheckResult {
    char text[128];      // at most 127 characters and the terminator
    uint32_t target;     // panel element id a picked line sends (kCheckTarget*); 0 none
    uint32_t object;     // id of the object to jump to; a preset index; kCheckNoObject; 0 none
    uint32_t critical;   // 1: a level with it is not played
    uint32_t helpTopic;  // kCheckHelp*; kCheckHelpNone for none
    uint32_t extra;      // element type of an element outside the walls, else 0
};
static_assert(sizeof(LevelCheckResult) == 148, "a result is a 128-byte text and five words");

// Element ids a report line sends, by what the line names.
constexpr uint32_t kCheckTargetPreset = kElemShowPreset;
constexpr uint32_t kCheckTargetElement = kElemGoToElement;
constexpr uint32_t kCheckTargetEnemy = kElemGoToEnemy;  // an element of category 0
constexpr uint32_t kCheckTargetWallNode = kElemGoToNode;
constexpr uint32_t kCheckTargetSensor = kElemGoToSensor;
constexpr uint32_t kCheckTargetPlayerStart = kElemGoToPlayerSpawn;
constexpr uint32_t kCheckTargetSettings = kElemPlacePlayerSpawn;  // player starts and teams of the level settings
constexpr uint32_t kCheckTargetLevelEndPreset = kElemPlacePreset;
constexpr uint32_t kCheckTargetDoor = kElemGoToDoor;
constexpr uint32_t kCheckTargetWalls = kElemShowWalls;

// "No level end" without a Level End preset to show.
constexpr uint32_t kCheckNoObject = 0xFFFFFFFFu;

// Help topics tied to report lines.
constexpr uint32_t kCheckHelpStarts = 28;
constexpr uint32_t kCheckHelpIdenticalNodes = 29;
constexpr uint32_t kCheckHelpOutside = 30;
constexpr uint32_t kCheckHelpFieldWall = 31;
constexpr uint32_t kCheckHelpNone = 35;

// The colour of a critical line of the report.
constexpr float kCheckCriticalColour[4] = {0.95f, 0.2f, 0.2f, 1.0f};
// Rows of the report shown at once.
constexpr uint32_t kCheckReportRows = 10;
