#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "online/leaderboard_records.h"

class NX_CPtrArray;

// What the single-player results of a level are made of.
struct LevelEndFacts {
    uint32_t won = 0;
    uint32_t hasScore = 0;         // the score went to a board (or counts in modding mode)
    int32_t score = 0;
    int32_t scoreType = 0;         // 0 points, 1 time, 2 none
    uint32_t finished = 0;         // a timed level that was finished: a lower time is better
    std::string timeText;          // the time played
    uint32_t multiplayer = 0;
    uint32_t modding = 0;
    int32_t missingPoints = 0;     // still needed to unlock the next level
    uint32_t completed = 0;        // the level counts as completed
    uint32_t hasSequence = 0;
    uint32_t hasNextLevel = 0;
    int32_t builtInIndex = 2;      // 0 the first built-in sequence; 2 none that leads on
    std::string nextLevelName;
    std::string nextSequenceName;  // the built-in sequence after the first
    uint64_t userId = 0;
    // The game's lists of the score upload; null counts as empty.
    const NX_CPtrArray* before[2] = {};  // the user's entries before it
    const NX_CPtrArray* friendsTop = nullptr;
    const NX_CPtrArray* globalRelative = nullptr;
    const NX_CPtrArray* globalTop = nullptr;
};

struct LevelEndLine {
    std::string text;
    uint32_t highlighted = 0;  // the won level's first line
};

// The sentences of the results panel in their order; continueAvailable is
// set when the results offer "Continue".
std::vector<LevelEndLine> BuildLevelEndLines(const LevelEndFacts& facts, uint32_t* continueAvailable);

// The multiplayer "LE Play Again" text for the countdown (frames, 900 at the
// start) while waiting for the others or not.
std::string PlayAgainText(int32_t countdown, uint32_t waiting);
