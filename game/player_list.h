#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/ptr_array.h"

class CInputSampler;

constexpr int32_t kPlayerSlots = 8;          // player ids 0..7
constexpr int32_t kMaxScore = 999999999;
constexpr size_t kPlayerRecordNameSize = 256;      // bytes of a name, terminator included
constexpr float kDisplayNameWidth = 70.0f;   // widest display name at scale 8

// Words of the counter block.
constexpr int32_t kPlayWordCount = 13;       // further words of play, kept through checkpoints
constexpr int32_t kPlayWordStartingAtSix = 0;  // the word a reset sets to 6
constexpr int32_t kCounterCount = 13;        // the counters a checkpoint saves and a restart restores
constexpr int32_t kScoreCounter = 0;         // score, 0..999,999,999
constexpr int32_t kDeathCounter = 1;
constexpr int32_t kStrayDroneCounter = 2;   // drones of the player cut off from its unit
constexpr int32_t kDashCounter = 3;          // dashes started
constexpr int32_t kKillCounter = 4;          // elements the player's unit destroyed
constexpr int32_t kHitCounter = 5;           // hits the player's unit took
constexpr int32_t kFragCounter = 6;          // units of other players destroyed
// Words of play the unit raises.
constexpr int32_t kBonusTakenWord = 1;       // bonuses taken, one word per bonus kind (4)
constexpr int32_t kBestMultiplierWord = 5;   // the highest whole score multiplier
constexpr int32_t kBestDronesWord = 6;       // the highest drone count

// One player of the current game: who it is and what it has done.
class CPlayerRecord {
public:
    // Id 0, active, no online id, no name, counters reset.
    CPlayerRecord();

    // Sets the name, and the display name: the name when it fits the HUD's
    // width at scale 8, else its longest prefix that fits followed by "...".
    // Longer names than the field holds are cut.
    void SetName(const char* text);
    // Clears the counter block and sets its one word that starts at 6.
    void ResetCounters();
    void SaveCheckpoint();
    void RestoreCheckpoint();
    // Only while a play state exists and its level is not over: the value
    // clamped to 0..999,999,999.
    void SetScore(int32_t value);
    // The same rule for a change of the score; points won by the local player
    // may unlock the campaigns' score achievements.
    void AddScore(int32_t delta);
    int32_t GetScore() const { return counters[kScoreCounter]; }

    uint32_t playerId = 0;                  // the player's slot 0..7
    uint32_t active = 1;                    // 0 once the player has left the lobby
    uint64_t onlineUserId = 0;              // 0 for single-player records
    char name[kPlayerRecordNameSize] = {};
    char displayName[kPlayerRecordNameSize] = {}; // the name as the HUD shows it
    uint32_t dashStyle = 0;                 // the player's current dash style, 0 "Charge" or 1 "Blink"; kept between levels
    // The counter block (forty words cleared together).
    uint32_t colorIndex = 0;                // palette index of the player's unit
    uint32_t teamNumber = 0;                // the player's team; 0 = none (any team)
    int32_t scoreBonus = 0;                 // copy of the team's score bonus; 0 without a team
    uint32_t playWords[kPlayWordCount] = {};
    int32_t counters[kCounterCount] = {};
    int32_t savedCounters[kCounterCount] = {};  // counters at the last checkpoint
    // The level's result besides its outcome (a word of play), set when it
    // ends; the results page reads it.
    uint8_t won = 0;             // 1: the level was won
    uint32_t scoreCounts = 0;    // 1: the score went to a leaderboard (or counts in modding mode)
    int32_t missingPoints = 0;   // points short of the target score when that decided a loss
    uint32_t resultWord = 0;     // cleared with the result
};

// The players of the current game: the local player's record and the others
// (in multiplayer from the lobby's player slots, in single player one for
// every further player slot of the level). The game object owns the one list.
class CPlayerList {
public:
    // Publishes g_PlayerList.
    CPlayerList();
    ~CPlayerList();
    CPlayerList(const CPlayerList&) = delete;
    CPlayerList& operator=(const CPlayerList&) = delete;

    // The local record when it has the id; else the first other record with
    // it (its list index written to index when given); else null.
    CPlayerRecord* FindPlayer(int32_t id, int32_t* index = nullptr) const;
    // The local record, then every other record in order.
    void SaveCheckpoint();
    void RestoreCheckpoint();
    void ResetCounters();
    // The record of that id becomes the local one, and the local one takes
    // its place in the list. Nothing when the local record has the id or no
    // record has it.
    void MakeLocal(int32_t id);
    void RemoveOthers();
    // Rebuilds the records for the level being set up.
    void Rebuild();
    // Once per frame: samples input; in a multiplayer game marks the records
    // of players who left the lobby inactive.
    void Update();

    CPlayerRecord* localRecord;   // owned; always present
    NX_CPtrArray others{8};       // owned CPlayerRecord
    CInputSampler* inputSampler;  // owned

private:
    void RebuildFromLobby();
    void AddRecord(uint32_t id, uint64_t userId, const char* name);
};

// The game's player list; null while none exists.
extern CPlayerList* g_PlayerList;
