#pragma once
#include <cstdint>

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

// Element ids a report line sends.
constexpr uint32_t kCheckTargetPreset = 110;
constexpr uint32_t kCheckTargetElement = 111;
constexpr uint32_t kCheckTargetEnemy = 112;        // an element of category 0
constexpr uint32_t kCheckTargetWallNode = 113;
constexpr uint32_t kCheckTargetSensor = 114;
constexpr uint32_t kCheckTargetPlayerStart = 115;
constexpr uint32_t kCheckTargetSettings = 117;     // player starts and teams of the level settings
constexpr uint32_t kCheckTargetLevelEndPreset = 118;
constexpr uint32_t kCheckTargetDoor = 119;
constexpr uint32_t kCheckTargetWalls = 120;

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
