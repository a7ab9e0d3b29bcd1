/*
 * Runs and edits one rule of a chimera: a condition, such as a tick count or a player nearby,
 * paired with an action, such as shooting or exploding. Execute evaluates the condition once and
 * then lets the action work on the owning chimera. The type numbers choose which part of the
 * settings is read, so changing a type clears its data. The running state (counter, distance,
 * event position and shoot state) is kept apart from the settings and goes into Hash with the two
 * types. Editor access goes through numbered rows, and DescribeRow and SetRow must agree on what a
 * row means for the current types.
 */
#include "elements/chimera_rule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "elements/chimera.h"
#include "elements/chimera_fields.h"
#include "elements/preset.h"
#include "elements/property_kinds.h"
#include "elements/property_rows.h"
#include "engine/core/state_hasher.h"
#include "files/nearest_unit.h"
#include "game/edit_mode.h"
#include "game/game.h"
#include "game/kelto_unit.h"
#include "game/levelstate.h"
#include "script/game/game_script_module.h"
#include "script/script_engine.h"
#include "script/script_var.h"

namespace {

// Bytes of settings for each condition type, indexed by the type number, so a new type needs its
// entry at the matching position.
constexpr uint32_t kConditionSizes[kConditionTypeCount] = {0, 0, 4, 4, 44, 12, 0, 0, 0, 4, 0, 16, 66};
// Shoot's 200 bytes, for example, are 16 slots of style, delay and repeats at four bytes each,
// which makes 192, plus four each for ammunition and reload duration.
constexpr uint32_t kActionSizes[kActionTypeCount] = {0, 60, 200, 64, 32, 8, 8, 16, 64};

// Editor rows of a rule, numbered as the class numbers them.
constexpr int32_t kRowCondition = 434;
// Exclusive end of the condition's fields: rows 435 to 438 become fields 1 to 4, counted from
// kRowCondition, while the action's fields count from 0.
constexpr int32_t kRowConditionReserved = 439;
constexpr int32_t kRowAction = 440;
constexpr int32_t kRowFirstActionField = 441;
// Rows 441 to 488 before this one are 48 shoot rows, three for each of 16 slots, so the style
// arrays need at least 16 entries.
constexpr int32_t kRowLimitAmmunition = 489;
constexpr int32_t kRowAmmunition = 490;
constexpr int32_t kRowReload = 491;
constexpr int32_t kRowReserved = 492;
// Ammunition given when the limit box is ticked. It cannot be 0, because 0 stands for no limit.
constexpr int32_t kLimitedAmmunition = 5;

// Leaves a name that is already set alone, so a preset chosen earlier survives a change of the
// target settings.
void FillFirstPreset(char* field) {
    if (field[0] == 0)
        StoreFieldText(field, kRuleNameSize, LevelFirstPresetName());
}

uint32_t TextRow(uint32_t kind, const char* field, size_t size, uint32_t labelWanted, int32_t indents,
                 const char* text) {
    return DescribeIndentedText(kind, FieldText(field, size), labelWanted, indents, text);
}

uint32_t NotApplicable() { return kPropertyNotApplicable; }

// A style index as a file may hold it; outside -1..15 it names none.
int32_t ValidStyle(int32_t style) { return style >= 0 && style < kShootStyleCount ? style : kNoShootStyle; }

// Removes slot s of a list packed at the front, with its companions.
void RemoveSlot(int32_t* styles, int32_t* delays, int32_t* repeats, int32_t s) {
    // Moves the later slots down by one so that the list has no gaps, because its readers stop at
    // the first none. A null delays marks a list without companions; otherwise repeats must be
    // given too.
    for (int32_t i = s; i + 1 < kShootSlotCount; ++i) {
        styles[i] = styles[i + 1];
        if (delays) {
            delays[i] = delays[i + 1];
            repeats[i] = repeats[i + 1];
        }
    }
    // The last slot's delay and repeats keep their old values, which have no effect while its
    // style is none.
    styles[kShootSlotCount - 1] = kNoShootStyle;
}

// Keeps a list in step with the owner's styles when one of them goes: slots that name it are
// dropped and higher indices move down by one. Removing 2 from 0, 2, 3 drops the middle slot and
// then lowers 3 to 2, which leaves 0, 2.
void RemoveStyleFromList(int32_t* styles, int32_t* delays, int32_t* repeats, int32_t removed) {
    for (int32_t s = 0; s < kShootSlotCount && styles[s] != kNoShootStyle;) {
        if (styles[s] == removed) {
            RemoveSlot(styles, delays, repeats, s);
            // s stays where it is, because the next slot has just moved into this place and must
            // be checked as well. Each removal puts a none at the end, so the loop still finishes.
            continue;
        }
        if (styles[s] > removed)
            --styles[s];
        ++s;
    }
}

// Tells whether slot s can be filled: it is the first, or the one before it names a style. With
// two styles set, slots 0, 1 and 2 qualify and slot 3 does not, which offers one free slot at the
// end.
bool ListHolds(const int32_t* styles, int32_t s) { return s == 0 || ValidStyle(styles[s - 1]) != kNoShootStyle; }

// A local script variable's entry: the name followed by a semicolon, at
// the start of the list or after another entry's semicolon.
size_t FindVariableEntry(const std::string& list, std::string_view name) {
    // An empty name would otherwise be found at once, and a lone semicolon would pass as its
    // entry.
    if (name.empty())
        return std::string::npos;
    // A match inside a longer name is passed over and the search goes on one character later. In
    // "ab;b;" the name b is first found at 1, behind an a, and then accepted at 3.
    for (size_t at = list.find(name); at != std::string::npos; at = list.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at == 0 || list[at - 1] == ';') && end < list.size() && list[end] == ';')
            return at;
    }
    return std::string::npos;
}

// "Preset Elements in Area" for an asker at `centre`. The answer is settled
// once the count passes the amount, whatever the operator, so the count stops
// there.
bool PresetCountHolds(const CEnemy* asker, const CPreset& preset, const Vec3& centre,
                      const ChimeraPresetCountCondition& condition) {
    const int32_t amount = condition.amount;
    int32_t count = 0;
    // Answers whether to go on counting. The asker itself and elements that are not spawned are
    // left out, and an element exactly at the radius counts. With an amount of 3 the count stops
    // at the fourth match, where "more than" is true and the other two operators are false.
    auto counts = [&](const CEnemy* element) {
        if (element != asker && element->presetId == uint32_t(preset.id) && element->spawned != 0 &&
            DistanceInPlane(element->graphic->position, centre) <= condition.radius)
            ++count;
        return count <= amount;
    };
    CLevelstate& level = *g_CurrentLevelstate;
    // If VisitNear answers false, the whole element list is walked instead. The walk goes on from
    // the same count, so its total is right when VisitNear counted nothing before that answer.
    if (!level.areaIndex.VisitNear(level.elements, centre, condition.radius, counts))
        for (int32_t i = 0; i < level.elements.GetCount(); ++i)
            if (!counts(level.elements.Get<CEnemy>(i)))
                break;
    if (condition.op == kOperatorEqual)
        return count == amount;
    if (condition.op == kOperatorMoreThan)
        return count > amount;
    if (condition.op == kOperatorLessThan)
        return count < amount;
    // An operator number outside the three makes the condition fail.
    return false;
}

}  // namespace

// A type outside the table has no settings, so it gets 0 and the array is not read past its ends.
uint32_t ConditionDataSize(int32_t type) {
    return type >= 0 && type < kConditionTypeCount ? kConditionSizes[type] : 0;
}

uint32_t ActionDataSize(int32_t type) { return type >= 0 && type < kActionTypeCount ? kActionSizes[type] : 0; }

// Changes the condition type and gives it cleared settings. Starting values are filled in for the
// editor; elsewhere the settings stay cleared. An unknown type becomes none.
void CChimeraRule::SetCondition(int32_t type) {
    // Reset ahead of the early return, so choosing the same type again still restarts a tick
    // condition.
    counter = 0;
    if (type < 0 || type >= kConditionTypeCount)
        type = kConditionNone;
    // Choosing the same type again keeps its settings, unless the size stored with them differs
    // from the table; then they are cleared like those of another type.
    if (type == condition && conditionSize == ConditionDataSize(type))
        return;
    condition = type;
    conditionSize = ConditionDataSize(type);
    conditionData = ChimeraConditionData{};
    if (!g_EditMode)
        return;
    ChimeraConditionData& d = conditionData;
    switch (type) {
        case kConditionPlayerInArea:
        case kConditionNoPlayerInArea:
            d.area.radius = 250.0f;
            break;
        case kConditionPresetElementsInArea:
            d.presetCount.op = kOperatorMoreThan;
            StoreFieldText(d.presetCount.preset, kRuleNameSize, LevelFirstPresetName());
            d.presetCount.radius = 250.0f;
            break;
        case kConditionTicks:
            d.ticks.ticks = 60;
            break;
        case kConditionDistanceMoved:
            d.distance.distance = 10.0f;
            break;
        case kConditionTicksPassed:
            // Ticks, duration, loop and pause, in that order. The condition then holds from count
            // 60 to 119, and the pause has no effect until loop is set.
            d.ticksPassed = {60, 60, 0, 60};
            break;
        case kConditionScriptVariable:
            StoreFieldText(d.variable.name, kRuleTextSize, "StateA");
            break;
        default:
            break;
    }
}

// Does for the action what SetCondition does for the condition. The condition's counter restarts
// here as well, so a tick condition begins its wait anew under the changed action.
void CChimeraRule::SetAction(int32_t type) {
    counter = 0;
    if (type < 0 || type >= kActionTypeCount)
        type = kActionNone;
    if (type == action && actionSize == ActionDataSize(type))
        return;
    action = type;
    actionSize = ActionDataSize(type);
    actionData = ChimeraActionData{};
    ChimeraActionData& d = actionData;
    // Style lists hold "none" however they were made: a zero would name style A.
    if (type == kActionShoot)
        std::fill(std::begin(d.shoot.styles), std::end(d.shoot.styles), kNoShootStyle);
    if (type == kActionExplode)
        std::fill(std::begin(d.explode.styles), std::end(d.explode.styles), kNoShootStyle);
    // The values below are starting points for editing, whereas the emptied style lists above are
    // needed in the game too.
    if (!g_EditMode)
        return;
    switch (type) {
        case kActionTarget:
            d.target.kind = kTargetPlayer;
            break;
        case kActionShoot:
            // With these values a newly chosen style waits 30 ticks and fires once in each
            // sequence.
            std::fill(std::begin(d.shoot.delays), std::end(d.shoot.delays), 30);
            std::fill(std::begin(d.shoot.repeats), std::end(d.shoot.repeats), 1);
            d.shoot.reloadDuration = 60;
            break;
        case kActionMorph:
            StoreFieldText(d.morph.preset, kRuleNameSize, LevelFirstPresetName());
            break;
        case kActionAura:
            d.aura.radius = 250.0f;
            break;
        case kActionTrail:
            d.trail = {0, 4.0f, 60, 0};
            break;
        case kActionEvent:
            StoreFieldText(d.event.identifier, kRuleTextSize, "eventA");
            break;
        default:
            break;
    }
}

// Takes over the settings and starts the condition afresh, with no count or distance carried
// along. The owner and the shoot state stay as they are. The event position comes from this rule's
// own owner, which must be set and have its graphic by now.
void CChimeraRule::CopyFrom(const CChimeraRule& other) {
    action = other.action;
    condition = other.condition;
    conditionSize = other.conditionSize;
    conditionData = other.conditionData;
    actionSize = other.actionSize;
    actionData = other.actionData;
    counter = 0;
    distance = 0.0f;
    eventPosition = owner->graphic->position;
}

// Sets the event position to the owner's current one before the condition is evaluated. The order
// matters, because the distance condition may replace it with an earlier point on the path.
uint32_t CChimeraRule::Evaluate() {
    eventPosition = owner->graphic->position;
    return EvaluateCondition();
}

// Answers 1 or 0 and has side effects: tick conditions count, the distance condition adds up
// movement and a script variable may be noted as used. A second call within one tick would count
// that tick twice.
uint32_t CChimeraRule::EvaluateCondition() {
    CEnChimera& self = *owner;
    const Vec3& position = self.graphic->position;
    const ChimeraConditionData& d = conditionData;
    switch (condition) {
        case kConditionAlways:
            return 1;
        case kConditionPlayerInArea:
        case kConditionNoPlayerInArea: {
            float near = 0.0f;
            // If no unit is found, inside is false, so the condition for a player in the area
            // fails and its opposite holds. The distance is compared after a successful search
            // only.
            const bool inside = FindNearestUnit(&position, &near, true) && near <= d.area.radius;
            return (condition == kConditionPlayerInArea) == inside ? 1 : 0;
        }
        case kConditionPresetElementsInArea: {
            const CPreset* preset = FindFieldPreset(d.presetCount.preset, kRuleNameSize);
            if (!preset)
                return 0;
            return PresetCountHolds(owner, *preset, position, d.presetCount) ? 1 : 0;
        }
        case kConditionTicks: {
            const ChimeraTickCondition& t = d.ticks;
            // Counts up to ticks, then either stays there or starts again. With 60 ticks and no
            // loop the answer is 0 for 59 evaluations and 1 from the 60th on; with loop the 60th
            // answers 1 and the count begins anew.
            if (counter < t.ticks) {
                ++counter;
                if (counter != t.ticks)
                    return 0;
                // A negative count serves as the pause. With 60 ticks and a pause of 30 the
                // counter goes to -30, so the next 1 comes 90 evaluations later.
                if (t.loop)
                    counter = -t.pause;
                return 1;
            }
            // Reached when the count is already full. With 0 ticks that is so from the start: the
            // condition then holds at once without loop, and not at all with it.
            return counter == t.ticks && !t.loop ? 1 : 0;
        }
        case kConditionDefeated:
            // Being dead is not enough; the flag for a kill by a hit must be set too. Explode sets
            // dead without this flag, so it does not make this condition true by itself.
            return self.dead && (self.flags & kEnemyFlagKilledByHit) ? 1 : 0;
        case kConditionMoving:
            return self.movementFlags & kChimeraMoving ? 1 : 0;
        case kConditionNotMoving:
            return self.movementFlags & kChimeraMoving ? 0 : 1;
        case kConditionDistanceMoved: {
            // The total before this step tells which part of the step was needed to reach the
            // goal. With a goal of 10, 7 moved before and a step of 6, along is 3 / 6, so the
            // event lies halfway between the last position and the current one.
            const float before = distance;
            const float step = DistanceInPlane(position, self.lastPosition);
            distance += step;
            const float goal = d.distance.distance;
            if (distance < goal)
                return 0;
            // Guards the division: distance left over from earlier can meet the goal without
            // movement in this step. The event position then remains the owner's current one.
            if (step > 0.0f) {
                const float along = (goal - before) / step;
                eventPosition = {self.lastPosition.x + (position.x - self.lastPosition.x) * along,
                                 self.lastPosition.y + (position.y - self.lastPosition.y) * along,
                                 self.lastPosition.z + (position.z - self.lastPosition.z) * along};
            }
            // Carries the surplus over, 3 in the case of 13 moved for a goal of 10, so that
            // rounding to whole steps does not stretch the spacing of events. One evaluation uses
            // up one goal at most.
            distance -= goal;
            return 1;
        }
        case kConditionWallCollision:
            return self.movementFlags & kChimeraWallContact ? 1 : 0;
        case kConditionTicksPassed: {
            const ChimeraTicksPassedCondition& t = d.ticksPassed;
            // Stops at the largest value instead of overflowing when a rule runs for very long
            // without loop.
            if (counter < INT32_MAX)
                ++counter;
            // Added up in 64 bits, since large settings could overflow 32. The time in which the
            // condition holds includes its first tick and leaves out its end: 60 ticks and a
            // duration of 60 give 60 to 119, and a pause of 60 makes the cycle 180.
            const int64_t cycle = int64_t(t.ticks) + t.duration + t.pause;
            if (t.loop && counter == cycle) {
                counter = 0;
                return 1;
            }
            return t.ticks <= counter && int64_t(counter) < int64_t(t.ticks) + t.duration ? 1 : 0;
        }
        case kConditionScriptVariable: {
            const ChimeraVariableCondition& v = d.variable;
            const std::string_view name = FieldText(v.name, kRuleTextSize);
            // Scope 1 looks the variable up in the script engine and needs its text to be "true".
            // Otherwise it is enough that the name stands in the chimera's own list.
            if (v.scope == 1) {
                NX_CScriptEngine* engine = self.scriptEngine;
                const NX_CScriptObject* object = engine ? engine->FindObject(std::string(name), 0) : nullptr;
                // The tag must be checked before the cast below, because static_cast tests nothing
                // and the name may belong to another kind of script object.
                if (!object || object->scriptTag != "Var")
                    return 0;
                return static_cast<const NX_CScriptVar*>(object)->ValueText() == "true" ? 1 : 0;
            }
            if (FindVariableEntry(self.scriptVariables, name) == std::string::npos)
                return 0;
            // The name is noted for the reset and not taken out of scriptVariables here, so this
            // evaluation leaves the variable set for other rules that ask for it. The lookup keeps
            // the name from being noted twice.
            if (v.resetAfterUse && FindVariableEntry(self.usedVariables, name) == std::string::npos) {
                self.usedVariables.append(name);
                self.usedVariables.push_back(';');
            }
            return 1;
        }
        default:
            return 0;
    }
}

// What the answer means depends on the action. Target passes on the result of RunTargetAction,
// explode and trail give 0 while the condition fails, and morph, shield, aura and event give 1
// either way. Shooting gives 0 while it reloads.
uint32_t CChimeraRule::Execute(uint32_t first) {
    if (action < kActionTarget || action >= kActionTypeCount)
        return 0;
    // Evaluated once, before the action is chosen, so that counting conditions advance on each
    // call whatever the action does with the answer.
    const uint32_t holds = Evaluate();
    CEnChimera& self = *owner;
    const ChimeraActionData& a = actionData;
    switch (action) {
        case kActionTarget:
            return holds ? self.RunTargetAction(a.target, first) : 0;
        case kActionShoot:
            // Called even when the condition fails, because the reload countdown has to go on
            // meanwhile.
            return RunShootSequence(holds);
        case kActionExplode:
            return holds ? Explode() : 0;
        case kActionMorph:
            // Records the wanted preset and leaves the change itself to be done elsewhere. If the
            // name matches no preset, pendingMorph stays as it was.
            if (holds)
                if (CPreset* preset = FindFieldPreset(a.morph.preset, kRuleNameSize))
                    self.pendingMorph = preset;
            return 1;
        case kActionShield:
            if (holds) {
                // Each time the condition holds, the duration is set anew. A duration of 0 is
                // handed on as -1, as it is for the aura below. The flag is written both ways,
                // because an earlier shield may have left it set.
                self.shieldTicks = a.shield.duration == 0 ? -1 : a.shield.duration;
                if (a.shield.killDrones)
                    self.flags |= kEnemyFlagKillsDronesShielded;
                else
                    self.flags &= ~kEnemyFlagKillsDronesShielded;
            }
            return 1;
        case kActionAura:
            if (holds && a.aura.radius != 0.0f)
                self.SetAura(a.aura.radius, a.aura.duration == 0 ? -1 : a.aura.duration);
            return 1;
        case kActionTrail:
            // This method makes no trail itself; it passes the condition's answer back, with
            // eventPosition brought up to date by Evaluate.
            return holds;
        case kActionEvent:
            return holds ? PostEvent() : 1;
        default:
            return 0;
    }
}

// Advances the shooting by one call: first the reload wait, then a refill, then the condition and
// the slots. The slots run side by side, each waiting its delay before each shot, and the sequence
// starts over when all have fired their repeats. A slot with a delay of 30 and 2 repeats fires on
// calls 31 and 62 of its sequence.
uint32_t CChimeraRule::RunShootSequence(uint32_t holds) {
    const ChimeraShootAction& a = actionData.shoot;
    ChimeraShootState* state = shootState.get();
    if (!state) {
        // Made on the first call, so a rule that has not tried to shoot carries none. The reload
        // countdown starts full, so a whole reload comes before the first sequence: with 60, the
        // first 60 calls answer 0.
        shootState = std::make_unique<ChimeraShootState>();
        state = shootState.get();
        std::copy(std::begin(a.delays), std::end(a.delays), state->countdowns);
        std::fill(std::begin(state->shots), std::end(state->shots), 0);
        state->ammunitionLeft = a.ammunition != 0 ? a.ammunition : -1;
        state->reloadCountdown = a.reloadDuration;
    }
    const auto restartSlots = [&] {
        std::copy(std::begin(a.delays), std::end(a.delays), state->countdowns);
        std::fill(std::begin(state->shots), std::end(state->shots), 0);
    };
    // Placed before the test of the condition, so the reload runs down whether or not it holds.
    // The slots' countdowns stand still during this time.
    if (state->reloadCountdown > 0) {
        --state->reloadCountdown;
        return 0;
    }
    // The refill comes on the first call after the wait. With a reload duration of 0 there is no
    // refill: once the ammunition is used up the rule fires no more, though it still answers 1.
    if (state->ammunitionLeft == 0 && a.reloadDuration != 0) {
        state->ammunitionLeft = a.ammunition != 0 ? a.ammunition : -1;
        restartSlots();
    }
    // A failing condition freezes the slots without resetting them, so the sequence goes on from
    // the same countdowns when it holds again.
    if (!holds || state->ammunitionLeft == 0)
        return 1;
    // Still false after the loop when no slot has a wait or a shot left, which marks the end of
    // the sequence.
    bool busy = false;
    for (int32_t s = 0; s < kShootSlotCount; ++s) {
        const int32_t style = ValidStyle(a.styles[s]);
        if (style == kNoShootStyle)
            break;
        // The call that brings a countdown to 0 does not fire; the shot follows on the next one.
        // With a delay of 0 a slot fires on each call until its repeats are used up.
        if (state->countdowns[s] > 0) {
            --state->countdowns[s];
            busy = true;
            continue;
        }
        // A finished slot waits here for the slower ones. A repeats value of 0 or less keeps the
        // slot silent.
        if (state->shots[s] >= a.repeats[s])
            continue;
        owner->FireShootStyle(style, 1);
        ++state->shots[s];
        if (state->shots[s] < a.repeats[s]) {
            state->countdowns[s] = a.delays[s];
            busy = true;
        }
    }
    if (busy)
        return 1;
    // Ammunition counts whole sequences, not single shots: with 5, five sequences run before the
    // reload. The -1 for no limit is not above 0, so it is left alone.
    if (state->ammunitionLeft > 0 && --state->ammunitionLeft == 0)
        state->reloadCountdown = a.reloadDuration;
    restartSlots();
    return 1;
}

// Fires the whole list at once, without delays. If the chimera has a parent with parts, this
// rule's list is fired from each part that is itself a chimera, and the cast skips the others. The
// owner alone is then marked as killed.
uint32_t CChimeraRule::Explode() {
    CEnChimera& self = *owner;
    const int32_t* styles = actionData.explode.styles;
    const auto fireAll = [styles](CEnChimera& from) {
        for (int32_t s = 0; s < kShootSlotCount; ++s) {
            const int32_t style = ValidStyle(styles[s]);
            if (style == kNoShootStyle)
                break;
            from.FireShootStyle(style, 0);
        }
    };
    if (self.parent && self.parent->parts) {
        const NX_CPtrArray& parts = *self.parent->parts;
        for (int32_t i = 0; i < parts.GetCount(); ++i)
            if (auto* part = dynamic_cast<CEnChimera*>(parts.Get<CEnemy>(i)))
                fireAll(*part);
    } else {
        fireAll(self);
    }
    self.dead = 1;
    self.classState = kLeaveKilled;
    return 1;
}

uint32_t CChimeraRule::PostEvent() {
    const CEnChimera& self = *owner;
    // With no game module to receive the event, the answer is still 1, the same as after a
    // delivery.
    if (!g_Game || !g_Game->gameModule)
        return 1;
    // The field may be filled to its full size with no terminator, so the text goes into a buffer
    // one byte longer, whose zeros end it.
    char identifier[kRuleTextSize + 1] = {};
    std::memcpy(identifier, actionData.event.identifier, strnlen(actionData.event.identifier, kRuleTextSize));
    // An id of 0 means no preset. In that case, or if the id is not found, a null preset name is
    // passed on.
    const CPreset* preset =
        g_CurrentLevelstate && self.presetId ? g_CurrentLevelstate->FindPresetById(int32_t(self.presetId)) : nullptr;
    g_Game->gameModule->PostEnemyActionEvent(identifier, self.scriptName.c_str(), preset ? preset->name : nullptr,
                                             self.graphic->position);
    return 1;
}

int32_t CChimeraRule::GetTargetPriority() const { return action == kActionTarget ? actionData.target.priority : 0; }

// Numbers the preset names from 0 without gaps, the condition's before the action's, so a caller
// can count up until it gets null. With a preset count condition and a morph action, 0 is the
// condition's name, 1 the morph's and 2 null. The pointer leads into the rule's own settings and
// must not outlive them.
const char* CChimeraRule::GetPresetReference(int32_t n) const {
    const char* names[3];
    int32_t count = 0;
    if (condition == kConditionPresetElementsInArea)
        names[count++] = conditionData.presetCount.preset;
    if (action == kActionTarget && actionData.target.around == kAroundPresetElement)
        names[count++] = actionData.target.preset;
    if (action == kActionMorph)
        names[count++] = actionData.morph.preset;
    return n >= 0 && n < count ? names[n] : nullptr;
}

uint32_t CChimeraRule::RefersToPreset(const char* name) const {
    for (int32_t n = 0; const char* reference = GetPresetReference(n); ++n)
        if (FieldTextEquals(reference, kRuleNameSize, name))
            return 1;
    return 0;
}

// Replaces the fields that name the old preset and leaves other names alone. The type is tested
// first, so that the settings of one type are not read as a name belonging to another.
void CChimeraRule::RenamePresetReference(const char* oldName, const char* newName) {
    if (!oldName || !newName)
        return;
    const std::string_view replacement = FieldText(newName, kRuleNameSize);
    if (condition == kConditionPresetElementsInArea &&
        FieldTextEquals(conditionData.presetCount.preset, kRuleNameSize, oldName))
        StoreFieldText(conditionData.presetCount.preset, kRuleNameSize, replacement);
    if (action == kActionTarget && FieldTextEquals(actionData.target.preset, kRuleNameSize, oldName))
        StoreFieldText(actionData.target.preset, kRuleNameSize, replacement);
    if (action == kActionMorph && FieldTextEquals(actionData.morph.preset, kRuleNameSize, oldName))
        StoreFieldText(actionData.morph.preset, kRuleNameSize, replacement);
}

// Needed when the owner loses a style, because slots store style indices. An explode list has no
// delays or repeats, hence the null pointers.
void CChimeraRule::RemoveShootStyle(int32_t removed) {
    if (action == kActionShoot)
        RemoveStyleFromList(actionData.shoot.styles, actionData.shoot.delays, actionData.shoot.repeats, removed);
    if (action == kActionExplode)
        RemoveStyleFromList(actionData.explode.styles, nullptr, nullptr, removed);
}

// Describes one row and tells whether it applies. Where a row depends on another setting,
// ChimeraRow is still called and its answer dropped, so the row is described even though it is
// reported as not applicable.
uint32_t CChimeraRule::DescribeRow(int32_t row, uint32_t labelWanted) {
    const ChimeraConditionData& c = conditionData;
    const ChimeraActionData& a = actionData;
    if (row > kRowCondition && row < kRowConditionReserved) {
        const int32_t field = row - kRowCondition;
        switch (condition) {
            case kConditionPlayerInArea:
            case kConditionNoPlayerInArea:
                return field == 1 ? ChimeraRow(kPropertyNumber, c.area.radius, labelWanted, 2, "Area", 5, 10000)
                                  : NotApplicable();
            case kConditionPresetElementsInArea:
                if (field == 1)
                    return ChimeraRow(kPropertyOperator, float(c.presetCount.op), labelWanted, 2, "Operator", 0, 2);
                if (field == 2)
                    return ChimeraRow(kPropertyNumber, float(c.presetCount.amount), labelWanted, 2, "Amount", 0, 1000);
                if (field == 3)
                    return TextRow(kPropertyObjectName, c.presetCount.preset, kRuleNameSize, labelWanted, 2,
                                   "Preset");
                // This is field 4, the one left over, since the fields here run from 1 to 4.
                return ChimeraRow(kPropertyNumber, c.presetCount.radius, labelWanted, 2, "Area", 5, 10000);
            case kConditionTicks:
                if (field == 1)
                    return ChimeraRow(kPropertyNumber, float(c.ticks.ticks), labelWanted, 2, "Ticks", 1, 6000);
                if (field == 2)
                    return ChimeraRow(kPropertyCheckBox, c.ticks.loop ? 1.0f : 0.0f, labelWanted, 2, "Loop");
                if (field == 3) {
                    ChimeraRow(kPropertyNumber, float(c.ticks.pause), labelWanted, 3, "Pause", 0, 6000);
                    return c.ticks.loop ? kPropertyApplies : kPropertyNotApplicable;
                }
                return NotApplicable();
            case kConditionTicksPassed:
                if (field == 1)
                    return ChimeraRow(kPropertyNumber, float(c.ticksPassed.ticks), labelWanted, 2, "Ticks", 1, 6000);
                if (field == 2)
                    return ChimeraRow(kPropertyNumber, float(c.ticksPassed.duration), labelWanted, 2, "Duration", 1,
                                      6000);
                if (field == 3)
                    return ChimeraRow(kPropertyCheckBox, c.ticksPassed.loop ? 1.0f : 0.0f, labelWanted, 2, "Loop");
                ChimeraRow(kPropertyNumber, float(c.ticksPassed.pause), labelWanted, 3, "Pause", 0, 6000);
                return c.ticksPassed.loop ? kPropertyApplies : kPropertyNotApplicable;
            case kConditionDistanceMoved:
                return field == 1
                           ? ChimeraRow(kPropertyNumber, c.distance.distance, labelWanted, 2, "Distance", 1, 10000)
                           : NotApplicable();
            case kConditionScriptVariable:
                if (field == 1)
                    return ChimeraRow(kPropertyScope, float(c.variable.scope), labelWanted, 2, "Scope", 0, 1);
                if (field == 2)
                    return TextRow(kPropertyTextSecondMode, c.variable.name, kRuleTextSize, labelWanted, 2, "Name");
                if (field == 3) {
                    ChimeraRow(kPropertyCheckBox, c.variable.resetAfterUse ? 1.0f : 0.0f, labelWanted, 3,
                               "Reset After Use");
                    return c.variable.scope == 0 ? kPropertyApplies : kPropertyNotApplicable;
                }
                return NotApplicable();
            default:
                return NotApplicable();
        }
    }
    if (row == kRowAction)
        return ChimeraRow(kPropertyAction, float(action), labelWanted, 2, "Action", 0, 8);
    if (row < kRowFirstActionField || row >= kRowReserved)
        return NotApplicable();
    const int32_t field = row - kRowFirstActionField;  // 0 for row 441
    char text[kPropertyTextSize];
    switch (action) {
        // Kind, priority and block acceleration have fixed rows, while the rows between them
        // change with the kind and with what an area is around. Field 2, for example, is the
        // minimum radius around a player, the preset's name around a preset element, and the
        // maximum radius otherwise.
        case kActionTarget: {
            const ChimeraTargetAction& t = a.target;
            if (field == 0)
                return ChimeraRow(kPropertyTarget, float(t.kind), labelWanted, 3, "Target", 0, 6);
            if (field == 6)
                return ChimeraRow(kPropertyNumber, float(t.priority), labelWanted, 3, "Target Priority", 0, 16);
            if (field == 7)
                return ChimeraRow(kPropertyCheckBox, t.blockAcceleration ? 1.0f : 0.0f, labelWanted, 3,
                           "Block Acceleration");
            if (t.kind == kTargetPreset)
                return field == 1 ? TextRow(kPropertyObjectName, t.preset, kRuleNameSize, labelWanted, 4, "Preset")
                                  : NotApplicable();
            if (t.kind != kTargetArea)
                return NotApplicable();
            if (field == 1)
                return ChimeraRow(kPropertyAreaAround, float(t.around), labelWanted, 4, "Around", 0, 3);
            if (field == 5)
                return ChimeraRow(kPropertyNumber, float(t.maximumTicks), labelWanted, 4, "Maximum Ticks", 0, 6000);
            if (t.around == kAroundPlayer) {
                if (field == 2)
                    return ChimeraRow(kPropertyNumber, t.minimumRadius, labelWanted, 4, "Minimum Radius", 0, 10000);
                if (field == 3)
                    return ChimeraRow(kPropertyNumber, t.maximumRadius, labelWanted, 4, "Maximum Radius", 0, 10000);
                return NotApplicable();
            }
            if (t.around == kAroundPresetElement) {
                if (field == 2)
                    return TextRow(kPropertyObjectName, t.preset, kRuleNameSize, labelWanted, 5, "Preset");
                if (field == 3)
                    return ChimeraRow(kPropertyNumber, t.minimumRadius, labelWanted, 4, "Minimum Radius", 0, 10000);
                if (field == 4)
                    return ChimeraRow(kPropertyNumber, t.maximumRadius, labelWanted, 4, "Maximum Radius", 0, 10000);
                return NotApplicable();
            }
            return field == 2 ? ChimeraRow(kPropertyNumber, t.maximumRadius, labelWanted, 4, "Maximum Radius", 0, 10000)
                              : NotApplicable();
        }
        case kActionShoot: {
            const ChimeraShootAction& s = a.shoot;
            // Highest index a style row offers: an owner with 3 styles gives the range -1 to 2,
            // where -1 is none.
            const float lastStyle = float(owner->CountShootStyles() - 1);
            if (row < kRowLimitAmmunition) {
                // Three rows make up a slot. Row 445 is field 4, which gives slot 1 and part 1,
                // the delay of the second slot.
                const int32_t slot = field / 3;
                const int32_t part = field % 3;
                if (part == 0) {
                    std::snprintf(text, sizeof text, "%d. Shoot Style Used", int(slot + 1));
                    ChimeraRow(kPropertyShootStyle, float(ValidStyle(s.styles[slot])), labelWanted, 3, text, -1,
                               lastStyle);
                    return ListHolds(s.styles, slot) ? kPropertyApplies : kPropertyNotApplicable;
                }
                const bool holds = ValidStyle(s.styles[slot]) != kNoShootStyle;
                if (part == 1)
                    ChimeraRow(kPropertyNumber, float(s.delays[slot]), labelWanted, 4, "Delay", 0, 6000);
                else
                    ChimeraRow(kPropertyNumber, float(s.repeats[slot]), labelWanted, 4, "Repeats", 1, 1000);
                return holds ? kPropertyApplies : kPropertyNotApplicable;
            }
            // The box has no setting of its own: ammunition other than 0 shows it as ticked, and
            // the two rows after it apply on the same test.
            if (row == kRowLimitAmmunition)
                return ChimeraRow(kPropertyCheckBox, s.ammunition != 0 ? 1.0f : 0.0f, labelWanted, 3,
                                  "Limit Ammunition");
            if (row == kRowAmmunition)
                ChimeraRow(kPropertyNumber, float(s.ammunition), labelWanted, 4, "Ammunition", 1, 1000);
            else
                ChimeraRow(kPropertyNumber, float(s.reloadDuration), labelWanted, 4, "Reload Duration", 0, 6000);
            return s.ammunition != 0 ? kPropertyApplies : kPropertyNotApplicable;
        }
        case kActionExplode: {
            // Explode uses one row per slot, so the remaining rows mean nothing for it.
            if (field >= kShootSlotCount)
                return NotApplicable();
            std::snprintf(text, sizeof text, "%d. Shoot Style Used", int(field + 1));
            ChimeraRow(kPropertyShootStyle, float(ValidStyle(a.explode.styles[field])), labelWanted, 3, text, -1,
                float(owner->CountShootStyles() - 1));
            return ListHolds(a.explode.styles, field) ? kPropertyApplies : kPropertyNotApplicable;
        }
        case kActionMorph:
            return field == 0 ? TextRow(kPropertyObjectName, a.morph.preset, kRuleNameSize, labelWanted, 3, "Preset")
                              : NotApplicable();
        case kActionShield:
            if (field == 0)
                return ChimeraRow(kPropertyNumber, float(a.shield.duration), labelWanted, 3, "Duration", 0, 6000);
            if (field == 1)
                return ChimeraRow(kPropertyCheckBox, a.shield.killDrones ? 1.0f : 0.0f, labelWanted, 3,
                           "Kill Drones While Shielded");
            return NotApplicable();
        case kActionAura:
            if (field == 0)
                return ChimeraRow(kPropertyNumber, float(a.aura.duration), labelWanted, 3, "Duration", 0, 6000);
            if (field == 1)
                return ChimeraRow(kPropertyNumber, a.aura.radius, labelWanted, 3, "Radius", 5, 10000);
            return NotApplicable();
        case kActionTrail:
            if (field == 0)
                return ChimeraRow(kPropertyTrailGraphic, float(a.trail.graphic), labelWanted, 3, "Trail Graphic", 0, 0);
            if (field == 1)
                return ChimeraRow(kPropertyNumber, a.trail.size, labelWanted, 3, "Trail Size", 2, 20);
            if (field == 2)
                return ChimeraRow(kPropertyNumber, float(a.trail.lifetime), labelWanted, 3, "Trail Lifetime", 10, 6000);
            if (field == 3)
                return ChimeraRow(kPropertyCheckBox, a.trail.killsDrones ? 1.0f : 0.0f, labelWanted, 3,
                           "Trail Kills Drones");
            return NotApplicable();
        case kActionEvent:
            return field == 0 ? TextRow(kPropertyTextSecondMode, a.event.identifier, kRuleTextSize, labelWanted, 3,
                                        "Identifier")
                              : NotApplicable();
        default:
            return NotApplicable();
    }
}

// Writes one row under the current types and answers 1 in every case, also for a row that means
// nothing under them. The action row must be written before the action's fields, because a change
// of type clears them.
uint32_t CChimeraRule::SetRow(int32_t row, const void* value, int32_t maxLength) {
    ChimeraConditionData& c = conditionData;
    ChimeraActionData& a = actionData;
    // Read as text only by the text rows: a number row's value is a float,
    // with no terminator to stop a text read.
    const auto text = [&] { return PropertyTextValue(value, maxLength); };
    if (row > kRowCondition && row < kRowConditionReserved) {
        const int32_t field = row - kRowCondition;
        switch (condition) {
            case kConditionPlayerInArea:
            case kConditionNoPlayerInArea:
                if (field == 1)
                    c.area.radius = PropertyNumber(value);
                return 1;
            case kConditionPresetElementsInArea:
                if (field == 1)
                    c.presetCount.op = WholeProperty(value);
                else if (field == 2)
                    c.presetCount.amount = WholeProperty(value);
                else if (field == 3)
                    StoreFieldText(c.presetCount.preset, kRuleNameSize, text());
                else
                    c.presetCount.radius = PropertyNumber(value);
                return 1;
            case kConditionTicks:
                if (field == 1)
                    c.ticks.ticks = WholeProperty(value);
                else if (field == 2)
                    c.ticks.loop = WholeProperty(value);
                else if (field == 3)
                    c.ticks.pause = WholeProperty(value);
                return 1;
            // Fields 1 to 4 index the struct from its first member, so ticks, duration, loop and
            // pause must stay neighbours of one type in this order. Row 437, for example, is field
            // 3 and reaches loop.
            case kConditionTicksPassed:
                (&c.ticksPassed.ticks)[field - 1] = WholeProperty(value);
                return 1;
            case kConditionDistanceMoved:
                if (field == 1)
                    c.distance.distance = PropertyNumber(value);
                return 1;
            case kConditionScriptVariable:
                if (field == 1)
                    c.variable.scope = WholeProperty(value) ? 1 : 0;
                else if (field == 2)
                    StoreFieldText(c.variable.name, kRuleTextSize, text());
                else if (field == 3)
                    c.variable.resetAfterUse = WholeProperty(value) ? 1 : 0;
                return 1;
            default:
                return 1;
        }
    }
    if (row == kRowAction) {
        SetAction(WholeProperty(value));
        return 1;
    }
    if (row < kRowFirstActionField || row >= kRowReserved)
        return 1;
    const int32_t field = row - kRowFirstActionField;
    switch (action) {
        case kActionTarget: {
            // Fields 1 to 4 are sorted by the kind and around that are set at this moment, so
            // those two must be written first. Field 1 is text for a preset target but a number
            // for an area, and a stale kind would read the value as the wrong sort.
            ChimeraTargetAction& t = a.target;
            if (field == 0)
                t.kind = WholeProperty(value);
            else if (field == 1 && t.kind == kTargetPreset)
                StoreFieldText(t.preset, kRuleNameSize, text());
            else if (field == 1)
                t.around = WholeProperty(value);
            else if (field == 2 && t.kind == kTargetArea && t.around == kAroundPresetElement)
                StoreFieldText(t.preset, kRuleNameSize, text());
            else if (field == 2 && t.kind == kTargetArea && t.around == kAroundPlayer)
                t.minimumRadius = PropertyNumber(value);
            else if (field == 2)
                t.maximumRadius = PropertyNumber(value);
            else if (field == 3 && t.around == kAroundPresetElement)
                t.minimumRadius = PropertyNumber(value);
            else if (field == 3 || field == 4)
                t.maximumRadius = PropertyNumber(value);
            else if (field == 5)
                t.maximumTicks = WholeProperty(value);
            else if (field == 6)
                t.priority = WholeProperty(value);
            else if (field == 7)
                t.blockAcceleration = WholeProperty(value) ? 1 : 0;
            // A choice that needs a preset gets the level's first one if the name is empty. This
            // runs after the write, so it already sees the new kind or around.
            if (g_EditMode && (field == 0 || field == 1) &&
                (t.kind == kTargetPreset || (t.kind == kTargetArea && t.around == kAroundPresetElement)))
                FillFirstPreset(t.preset);
            return 1;
        }
        case kActionShoot: {
            ChimeraShootAction& s = a.shoot;
            // Ticking the box gives 5 and unticking gives 0. Writing 0 to the ammunition row
            // therefore unticks it as well.
            if (row == kRowLimitAmmunition) {
                s.ammunition = WholeProperty(value) ? kLimitedAmmunition : 0;
                return 1;
            }
            if (row == kRowAmmunition) {
                s.ammunition = WholeProperty(value);
                return 1;
            }
            if (row == kRowReload) {
                s.reloadDuration = WholeProperty(value);
                return 1;
            }
            const int32_t slot = field / 3;
            if (field % 3 == 1)
                s.delays[slot] = WholeProperty(value);
            else if (field % 3 == 2)
                s.repeats[slot] = WholeProperty(value);
            else
                SetShootSlot(s.styles, s.delays, s.repeats, slot, WholeProperty(value));
            return 1;
        }
        case kActionExplode:
            if (field < kShootSlotCount)
                SetShootSlot(a.explode.styles, nullptr, nullptr, field, WholeProperty(value));
            return 1;
        case kActionMorph:
            if (field == 0)
                StoreFieldText(a.morph.preset, kRuleNameSize, text());
            return 1;
        case kActionShield:
            if (field == 0)
                a.shield.duration = WholeProperty(value);
            else if (field == 1)
                a.shield.killDrones = WholeProperty(value) ? 1 : 0;
            return 1;
        case kActionAura:
            if (field == 0)
                a.aura.duration = WholeProperty(value);
            else if (field == 1)
                a.aura.radius = PropertyNumber(value);
            return 1;
        case kActionTrail:
            if (field == 0)
                a.trail.graphic = WholeProperty(value);
            else if (field == 1)
                a.trail.size = PropertyNumber(value);
            else if (field == 2)
                a.trail.lifetime = WholeProperty(value);
            else if (field == 3)
                a.trail.killsDrones = WholeProperty(value) ? 1 : 0;
            return 1;
        case kActionEvent:
            // An empty text is ignored, so the rule keeps its former identifier.
            if (field == 0 && !text().empty())
                StoreFieldText(a.event.identifier, kRuleTextSize, text());
            return 1;
        default:
            return 1;
    }
}

void CChimeraRule::SetShootSlot(int32_t* styles, int32_t* delays, int32_t* repeats, int32_t slot, int32_t style) {
    // Outside the editor a value goes into its own slot with no shifting, so slots written row by
    // row stay beside their own delays and repeats. An index out of range becomes none.
    if (!g_EditMode) {
        styles[slot] = ValidStyle(style);
        return;
    }
    // Choosing none in the editor closes the gap. With styles 4 and 1 in the first two slots,
    // clearing slot 0 moves 1 into it, along with its delay and repeats.
    if (style == kNoShootStyle) {
        RemoveSlot(styles, delays, repeats, slot);
        return;
    }
    // An index for which the owner has no style leaves the slot unchanged.
    if (style >= 0 && style < owner->CountShootStyles())
        styles[slot] = style;
}

// The running state; the condition's and action's settings are the
// preset's, so they stay out.
void CChimeraRule::Hash(StateHasher& hasher) const {
    hasher.I32(action);
    hasher.I32(condition);
    hasher.I32(counter);
    hasher.F32(distance);
    hasher.V3(eventPosition);
    // Hashed ahead of the state itself, so that a rule without a shoot state gives different input
    // from one that has it.
    hasher.U32(shootState ? 1u : 0u);
    if (shootState) {
        hasher.Bytes(shootState->countdowns, sizeof shootState->countdowns);
        hasher.Bytes(shootState->shots, sizeof shootState->shots);
        hasher.I32(shootState->ammunitionLeft);
        hasher.I32(shootState->reloadCountdown);
    }
}
