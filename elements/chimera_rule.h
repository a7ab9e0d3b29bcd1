#pragma once
#include <cstdint>
#include <memory>

#include "engine/maths/vector.h"

class CEnChimera;
class StateHasher;

// Condition types of a rule.
constexpr int32_t kConditionNone = 0;
constexpr int32_t kConditionAlways = 1;
constexpr int32_t kConditionPlayerInArea = 2;
constexpr int32_t kConditionNoPlayerInArea = 3;
constexpr int32_t kConditionPresetElementsInArea = 4;
constexpr int32_t kConditionTicks = 5;  // shown without a label
constexpr int32_t kConditionDefeated = 6;
constexpr int32_t kConditionMoving = 7;
constexpr int32_t kConditionNotMoving = 8;
constexpr int32_t kConditionDistanceMoved = 9;
constexpr int32_t kConditionWallCollision = 10;
constexpr int32_t kConditionTicksPassed = 11;
constexpr int32_t kConditionScriptVariable = 12;
constexpr int32_t kConditionTypeCount = 13;

// Action types of a rule.
constexpr int32_t kActionNone = 0;
constexpr int32_t kActionTarget = 1;
constexpr int32_t kActionShoot = 2;
constexpr int32_t kActionExplode = 3;
constexpr int32_t kActionMorph = 4;
constexpr int32_t kActionShield = 5;
constexpr int32_t kActionAura = 6;
constexpr int32_t kActionTrail = 7;
constexpr int32_t kActionEvent = 8;
constexpr int32_t kActionTypeCount = 9;

// Target kinds of a "Target" action, and its centres of "Area".
constexpr int32_t kTargetNone = 0;
constexpr int32_t kTargetPlayer = 1;
constexpr int32_t kTargetPreset = 2;
constexpr int32_t kTargetArea = 3;
constexpr int32_t kTargetTurnLeft = 4;
constexpr int32_t kTargetTurnRight = 5;
constexpr int32_t kTargetForward = 6;
constexpr int32_t kAroundPlayer = 0;
constexpr int32_t kAroundPresetElement = 1;
constexpr int32_t kAroundSelf = 2;
constexpr int32_t kAroundSpawnLocation = 3;

constexpr int32_t kOperatorEqual = 0;
constexpr int32_t kOperatorMoreThan = 1;
constexpr int32_t kOperatorLessThan = 2;

constexpr int32_t kShootStyleCount = 16;
constexpr int32_t kRuleCount = 16;
constexpr int32_t kShootSlotCount = 16;
constexpr int32_t kNoShootStyle = -1;

constexpr int32_t kRuleNameSize = 32;   // preset names in rule data
constexpr int32_t kRuleTextSize = 64;   // variable names and event identifiers

// Parameters of each condition type; plain records, copied byte for byte.
struct ChimeraAreaCondition {
    float radius;
};
struct ChimeraPresetCountCondition {
    int32_t op;      // kOperator*
    int32_t amount;
    char preset[kRuleNameSize];  // need not be terminated
    float radius;
};
struct ChimeraTickCondition {
    int32_t ticks;
    int32_t loop;
    int32_t pause;
};
struct ChimeraTicksPassedCondition {
    int32_t ticks;
    int32_t duration;
    int32_t loop;
    int32_t pause;
};
struct ChimeraDistanceCondition {
    float distance;
};
struct ChimeraVariableCondition {
    uint8_t scope;                // 0 local, 1 global
    char name[kRuleTextSize];     // need not be terminated
    uint8_t resetAfterUse;
};
static_assert(sizeof(ChimeraPresetCountCondition) == 44);
static_assert(sizeof(ChimeraVariableCondition) == 66);

union ChimeraConditionData {
    ChimeraAreaCondition area;
    ChimeraPresetCountCondition presetCount;
    ChimeraTickCondition ticks;
    ChimeraTicksPassedCondition ticksPassed;
    ChimeraDistanceCondition distance;
    ChimeraVariableCondition variable;
    uint8_t bytes[68];
};

// Parameters of each action type.
struct ChimeraTargetAction {
    int32_t kind;                 // kTarget*
    char preset[kRuleNameSize];
    int32_t around;               // kAround*
    float minimumRadius;
    float maximumRadius;
    int32_t maximumTicks;
    int32_t priority;             // 0..16, higher tried first
    uint32_t blockAcceleration;
};
struct ChimeraShootAction {
    int32_t styles[kShootSlotCount];   // -1 none; slots in use packed at the front
    int32_t delays[kShootSlotCount];
    int32_t repeats[kShootSlotCount];
    int32_t ammunition;                // 0 unlimited
    int32_t reloadDuration;
};
struct ChimeraExplodeAction {
    int32_t styles[kShootSlotCount];
};
struct ChimeraMorphAction {
    char preset[kRuleNameSize];
};
struct ChimeraShieldAction {
    int32_t duration;
    uint32_t killDrones;
};
struct ChimeraAuraAction {
    int32_t duration;
    float radius;
};
struct ChimeraTrailAction {
    int32_t graphic;
    float size;
    int32_t lifetime;
    uint32_t killsDrones;
};
struct ChimeraEventAction {
    char identifier[kRuleTextSize];
};
static_assert(sizeof(ChimeraTargetAction) == 60);
static_assert(sizeof(ChimeraShootAction) == 200);

union ChimeraActionData {
    ChimeraTargetAction target;
    ChimeraShootAction shoot;
    ChimeraExplodeAction explode;
    ChimeraMorphAction morph;
    ChimeraShieldAction shield;
    ChimeraAuraAction aura;
    ChimeraTrailAction trail;
    ChimeraEventAction event;
    uint8_t bytes[200];
};

// The running state of a "Shoot" action, made at its first run.
struct ChimeraShootState {
    int32_t countdowns[kShootSlotCount];  // ticks until the slot fires next
    int32_t shots[kShootSlotCount];       // times the slot fired in this round
    int32_t ammunitionLeft;               // rounds left; -1 unlimited
    int32_t reloadCountdown;              // ticks until the rounds start again
};

// The data size of a condition or action type; 0 for types without data
// and for types outside the tables.
uint32_t ConditionDataSize(int32_t type);
uint32_t ActionDataSize(int32_t type);

// One rule of a configurable enemy's program: a condition paired with an
// action. The element owns its rules.
class CChimeraRule {
public:
    explicit CChimeraRule(CEnChimera* ruleOwner) : owner(ruleOwner) {}

    // Clear the counter; a new type gets fresh data (the editor's defaults
    // inside the editor, zeros elsewhere). A type outside the table is "None".
    void SetCondition(int32_t type);
    void SetAction(int32_t type);
    // Condition, action and their data byte for byte; the running state
    // (counter, distance, event position) starts afresh.
    void CopyFrom(const CChimeraRule& other);

    // Sets the event position to the owner's position first.
    uint32_t Evaluate();
    // Evaluates and runs the action; 0 for types outside 1..8. first: the
    // element's initial orientation is being chosen.
    uint32_t Execute(uint32_t first);
    // The priority of a "Target" action; 0 for other actions.
    int32_t GetTargetPriority() const;

    // Preset references: condition 4, a "Target" around "Preset Element",
    // a "Morph". The n-th referred name (n from 0) or null.
    const char* GetPresetReference(int32_t n) const;
    uint32_t RefersToPreset(const char* name) const;
    void RenamePresetReference(const char* oldName, const char* newName);
    // Shoot style `removed` is gone: a slot naming it leaves the list and
    // every later reference drops by one.
    void RemoveShootStyle(int32_t removed);

    // Editor rows of this rule (row 434..492 as the class numbers them);
    // k is the rule's slot.
    uint32_t DescribeRow(int32_t row, uint32_t labelWanted);
    uint32_t SetRow(int32_t row, const void* value, int32_t maxLength);

    void Hash(StateHasher& hasher) const;

    int32_t action = kActionNone;
    int32_t condition = kConditionAlways;
    CEnChimera* owner;
    int32_t counter = 0;                // ticks of the timed conditions
    float distance = 0.0f;              // "Distance Moved" accumulator
    Vec3 eventPosition;
    uint32_t conditionSize = 0;
    ChimeraConditionData conditionData{};
    uint32_t actionSize = 0;
    ChimeraActionData actionData{};
    std::unique_ptr<ChimeraShootState> shootState;  // a "Shoot" action's, from its first run

private:
    uint32_t EvaluateCondition();
    // One run of the shoot sequence; holds: the condition's answer.
    uint32_t RunShootSequence(uint32_t holds);
    uint32_t Explode();
    uint32_t PostEvent();
    // A shoot or explode slot set from the editor or a file.
    void SetShootSlot(int32_t* styles, int32_t* delays, int32_t* repeats, int32_t slot, int32_t style);
};

// The name of the level's first preset; "" without a level or a preset.
const char* LevelFirstPresetName();
