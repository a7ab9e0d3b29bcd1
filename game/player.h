#pragma once
#include <cstdint>
#include <string>

#include "game/ability.h"
#include "script/script_object.h"

class CKeltoUnit;
class CTeam;

// Death handling of a player.
constexpr uint32_t kDeathLoadCheckpoint = 0;
constexpr uint32_t kDeathRespawn = 1;
constexpr uint32_t kDeathOff = 4;
constexpr uint32_t kDeathEndLevel = 5;

constexpr int32_t kMaxDroneLimit = 200;

// Slots of a player's input flags, in their order; kInputSlotNone for input
// records that name no slot.
enum InputSlot : int32_t {
    kInputSlotShoot = 0,
    kInputSlotDash = 1,
    kInputSlotUp = 2,
    kInputSlotRight = 3,
    kInputSlotDown = 4,
    kInputSlotLeft = 5,
    kInputSlotCount = 6,
    kInputSlotNone = 6,
};

// The slot of a lockstep input record: buttons 4 shoot and 5 dash, axes 0 up,
// 1 left, 2 down and 3 right; kInputSlotNone for anything else.
int32_t GetInputSlot(uint32_t kind, uint32_t subKind);

// The rules a script sets for a player during a level; a checkpoint keeps a
// copy of all of them.
struct PlayerRules {
    uint32_t scripted = 0;                // 1 while a script steers the unit; the player's input is ignored
    int32_t droneLimit = -1;              // 0..200; -1 = no limit
    int32_t invincibility = 0;            // 0 off, -1 permanent, else frames set by a script
    uint32_t blocked[kAbilityKinds] = {}; // by ability kind: 1 after "setShoot"/"setDash" "false"
    uint32_t requested[kAbilityKinds] = {};  // by ability kind: "shoot"/"dash" waiting for the next ability update
    uint32_t smoothStop = 0;
    uint32_t droneInactivityAllowed = 1;
    uint32_t deathHandling = kDeathOff;   // kDeath*
};

// A player of a level, human or bot, as the script object "Player": its rules
// for the level, its team, and its input of the current frame, read from the
// lockstep records so that every peer sees the same input. The unit it steers
// is found by the player id. The play state makes, lists and deletes players.
class CPlayer : public NX_CScriptObject {
public:
    // Registers with the game object's script engine (none: unregistered);
    // start values, then the player has control.
    CPlayer(uint32_t id, std::string name);

    const ScriptMethodTable* Methods() const override;
    std::string ExecuteMethod(int32_t methodId, const std::string& method, const NX_CPtrArray& arguments) override;

    // Once per frame from the play state: the six flags from this frame's
    // input records of the player.
    void UpdateInput();
    // Leaves the old team and joins the new one; the player-list record takes
    // the team number, the unit its colour and, for the local player, the
    // online layer its team. Null is ignored.
    void SetTeam(CTeam* newTeam);
    void TakeControl();
    // Also drops the unit's scripted move target.
    void ReleaseControl();
    // The rules, the team number and the unit's level (3 and 0 without a unit).
    void SaveCheckpoint();
    // The rules and the team of the saved number (none when no team has it).
    void RestoreCheckpoint();
    // The score of the player-list record; 0 without one.
    int32_t GetScore() const;
    // The player's unit in the current level, or null.
    CKeltoUnit* GetUnit() const;
    // The player of the local player-list record.
    bool IsLocal() const;

    uint32_t playerId;          // slot 0..7; finds the unit and the player-list record
    PlayerRules rules;
    CTeam* team = nullptr;      // not owned; null = none
    int32_t multiplier = 1;     // whole score multiplier
    float factor = 1.0f;        // the multiplier's exact value, kept by the unit
    // Checkpoint copies.
    uint32_t savedLevel = 0;       // the unit's power level
    uint32_t savedLevelWord = 0;   // the unit's level progress
    PlayerRules savedRules;
    uint32_t savedTeamNumber = 0;  // 0 = none
    uint32_t botFlag = 0;       // 1: the scripted guide's player
    uint8_t input[kInputSlotCount] = {};  // this frame's input by InputSlot; 1 = held

private:
    std::string AnswerInput(const NX_CPtrArray& arguments, int32_t count) const;
    std::string SpawnUnit(const NX_CPtrArray& arguments, int32_t count);
};
