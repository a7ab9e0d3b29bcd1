/*
 * Drives the configurable enemy the way the editor and level files do, by writing floats or text
 * to numbered property rows, then checks what the element, its presets and its rules became. The
 * early tests cover row numbering, stored ids, labels and the moving of references when a style is
 * removed or a preset renamed. The later ones call rule evaluation, target selection, turning and
 * the per-tick update directly, so one call stands for one tick. Row numbers are a base plus a
 * stride times the slot: 16 for shoot styles, 8 for part styles, 11 for leg sets and 59 for rules.
 * A rule's condition and action are set before their data rows, because they decide what those
 * rows mean.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "elements/chimera.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/preset.h"
#include "engine/maths/angle.h"
#include "game/glow_animator.h"
#include "engine/core/byte_reader.h"
#include "engine/core/byte_writer.h"
#include "engine/core/random.h"
#include "files/level_header.h"
#include "game/kelto_unit.h"
#include "tests/elements/chimera_fixture.h"
#include "tests/elements/hull_fixture.h"

namespace {

TEST_F(ChimeraTest, ConstructionSetsTheDocumentedStart) {
    CEnChimera& enemy = Place({10.0f, 20.0f, 0.0f});
    EXPECT_EQ(enemy.elementType, uint32_t(kElementEnemy));
    EXPECT_EQ(enemy.graphic->scale.x, 9.0f);
    EXPECT_EQ(enemy.pointValue, 10u);
    EXPECT_EQ(enemy.multiplierCount, 1u);
    EXPECT_EQ(enemy.arrivalRadius, 20.0f);
    // Masking with 0x30a8 requires bits 3, 5, 7, 12 and 13 to be set and leaves the other flag
    // bits unchecked.
    EXPECT_EQ(enemy.flags & 0x30a8u, 0x30a8u);
    EXPECT_FLOAT_EQ(enemy.heading, 1.5707964f);
    EXPECT_NE(enemy.bodyDescription, nullptr);
    EXPECT_EQ(enemy.spawnPosition.x, 10.0f);
    EXPECT_EQ(enemy.target.y, 20.0f);
    ASSERT_NE(enemy.shieldGlow, nullptr);
    EXPECT_FLOAT_EQ(enemy.shieldGlow->radius, 9.0f * 1.475f);
    EXPECT_EQ(enemy.spawnAnimation, nullptr);  // placed quietly

    EXPECT_EQ(enemy.graphic->collisionMode, 1u) << "drones, units and walls meet it";
    EXPECT_EQ(HolderOf(AddPreset("Held")).graphic->collisionMode, 0u);

    // Place passes 1 as the last constructor argument and gets no spawn animation; leaving that
    // argument to its default makes one.
    CEnChimera loud(nullptr, 0, {}, "");
    EXPECT_NE(loud.spawnAnimation, nullptr);

    // The factory returns a base pointer that the caller must delete. The cast shows that the
    // enemy type number yields this very class.
    std::unique_ptr<CEnemy> made(CreateElement(kElementEnemy, 7, {}, nullptr, "", 0, 0));
    ASSERT_NE(dynamic_cast<CEnChimera*>(made.get()), nullptr);
}

// Stored ids differ from row indices where a row's place in the list is not its place in the id
// order. Row 77 is stored as 85 and the rows 78 to 85 move down one, to 77 to 84. Rows 188 + 16k
// are stored as 1395 + k, after the id of row 1378: k = 2 gives 1397 and k = 15 gives 1410.
TEST_F(ChimeraTest, StoredIdsFollowTheTable) {
    CEnChimera& enemy = Place();
    const struct {
        int32_t index;
        int32_t id;
    } table[] = {
        {0, 0},          {74, 74},          {75, 75},         {76, 76},     {77, 85},
        {78, 77},        {85, 84},          {77 + 11 * 3, 85 + 33}, {163, 163},  {164, 164},
        {174, 174},      {175, 175},        {176, 176},       {177, 180},   {184, 177},
        {188, 1395},     {188 + 32, 1397},  {190 + 16 * 15, 446}, {188 + 16 * 15, 1410},
        {431, 447},      {434, 450},        {1378, 1394},     {1379, -1},
    };
    for (const auto& row : table)
        EXPECT_EQ(enemy.GetPropertyId(row.index), row.id) << "index " << row.index;

    // Every index has its own id, within the type's bound.
    std::set<int32_t> ids;
    // Two rows with one id would overwrite each other in a file, so the set must accept every id
    // as new. An id of -1 stops the loop at once, since it means the row does not exist.
    for (int32_t index = 0; index <= kChimeraLastProperty; ++index) {
        const int32_t id = enemy.GetPropertyId(index);
        ASSERT_GE(id, 0) << index;
        EXPECT_LE(id, MaxPropertyId(kElementEnemy));
        EXPECT_TRUE(ids.insert(id).second) << "index " << index << " repeats id " << id;
    }
}

// A reader of the rows stops at kPropertyAbsent, so a row that has nothing to show must still
// answer with something else. Otherwise the walk would end early and lose the rows behind it.
TEST_F(ChimeraTest, TheWalkEndsOnlyAfterTheLastRowForHolderAndPlacedElement) {
    CPreset& preset = AddPreset("Walker");
    CEnChimera& placed = Place();
    for (CEnChimera* enemy : {&HolderOf(preset), &placed}) {
        for (int32_t index = 0; index <= kChimeraLastProperty; ++index)
            ASSERT_NE(enemy->DescribeProperty(index, 1, kPropertyTextSize), kPropertyAbsent) << index;
        EXPECT_EQ(enemy->DescribeProperty(kChimeraLastProperty + 1, 1, kPropertyTextSize), kPropertyAbsent);
    }
}

TEST_F(ChimeraTest, LabelsCarryTheirIndentsGroupsAndUnits) {
    CPreset& preset = AddPreset("Labels");
    CEnChimera& holder = HolderOf(preset);
    // The third style gets a kind first, so that row 208 (176 + 32) is labelled as Style C. The
    // part style is left off to see the label of an unused one.
    Set(holder, kShootKind + 16 * 2, 1.0f);
    const struct {
        int32_t index;
        const char* label;
        uint32_t group;
    } table[] = {
        {1, "     Score", 1},
        {172, "          Angle Tolerance", 3},
        {kShootKind + 32, "          - Style C", 4},
        {kRuleCondition + 59, "     - Condition 2", 5},
        {kPartStyleUsed, "          - Part Style A: Unused", 2},
    };
    for (const auto& row : table) {
        // The descriptor is one global shared by all calls. Clearing it keeps a label or group
        // from the row before from passing for this one.
        g_PropertyDescriptor.Clear();
        holder.DescribeProperty(row.index, 1, kPropertyTextSize);
        EXPECT_STREQ(g_PropertyDescriptor.label, row.label);
        EXPECT_EQ(g_PropertyDescriptor.group, row.group) << row.label;
    }
    g_PropertyDescriptor.Clear();
    holder.DescribeProperty(173, 1, kPropertyTextSize);
    EXPECT_EQ(g_PropertyDescriptor.unitMark, '%');
}

// Styles are referred to by index, so removing one has to close the gap and correct the indices
// held in the rules. With sizes 2, 3, 4, 5 and 6 for A to E, removing B leaves 2, 4, 5 and 6, and
// the old D goes from index 3 to index 2.
TEST_F(ChimeraTest, RemovingAShootStyleRenumbersEveryRuleReference) {
    PretendEditor();
    CPreset& preset = AddPreset("Shooter");
    CEnChimera& holder = HolderOf(preset);
    for (int32_t k = 0; k < 5; ++k) {
        Set(holder, kShootKind + 16 * k, 1.0f);
        Set(holder, 178 + 16 * k, float(2 + k));  // projectile size tells the styles apart
    }
    CChimeraRule& shoot = Rule(holder, 0, kConditionAlways, kActionShoot);
    // A shoot action takes three rows for each of its slots, so 441 is the style of slot 1, 444
    // that of slot 2, and 445 the delay belonging to slot 2.
    Set(holder, 441, 1.0f);  // slot 1: style B
    Set(holder, 444, 3.0f);  // slot 2: style D
    Set(holder, 445, 7.0f);  // its delay
    // An explode action lists its styles in adjacent rows instead, so 441 and 442 are two styles
    // here and not a style and its delay.
    CChimeraRule& explode = Rule(holder, 1, kConditionAlways, kActionExplode);
    Set(holder, 441 + 59, 3.0f);  // style D
    Set(holder, 442 + 59, 0.0f);  // style A stays A

    // Writing kind 0 is what removes a style; there is no separate call for it.
    Set(holder, kShootKind + 16, 0.0f);  // style B off

    EXPECT_EQ(holder.CountShootStyles(), 4);
    const float sizes[] = {2.0f, 4.0f, 5.0f, 6.0f};
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(holder.shootStyles[k]->size, sizes[k]) << k;
    // Slot 1 named the removed B, so the slot behind it moves up. Its delay of 7 must travel with
    // the style, and the place it left is marked as having no style.
    EXPECT_EQ(shoot.actionData.shoot.styles[0], 2);  // the old D
    EXPECT_EQ(shoot.actionData.shoot.delays[0], 7);
    EXPECT_EQ(shoot.actionData.shoot.styles[1], kNoShootStyle);
    EXPECT_EQ(explode.actionData.explode.styles[0], 2);
    EXPECT_EQ(explode.actionData.explode.styles[1], 0);
}

TEST_F(ChimeraTest, EditorBodyRowsFilterAndRemove) {
    PretendEditor();
    CPreset& preset = AddPreset("Body");
    CEnChimera& holder = HolderOf(preset);
    for (int32_t k = 0; k < 3; ++k)
        Set(holder, kPartStyleUsed + 8 * k, 1.0f);
    Set(holder, kLegSetUsed, 1.0f);
    // Letters are turned to capitals and z is dropped, as it names none of the three styles. The
    // order of what remains is kept.
    SetText(holder, kPartSequence, "bza");
    EXPECT_STREQ(holder.bodyDescription->legSets[0].partSequence, "BA");
    // When no letter survives the filter the sequence falls back to A, so it does not end up
    // empty.
    SetText(holder, kPartSequence, "zz");
    EXPECT_STREQ(holder.bodyDescription->legSets[0].partSequence, "A");

    SetText(holder, kPartSequence, "ABCC");
    // The sequence keeps its length of four when a style goes: references to the removed style
    // pass to the one before it rather than vanish.
    Set(holder, kPartStyleUsed + 8, 0.0f);  // style B off: C becomes B, B becomes A
    EXPECT_STREQ(holder.bodyDescription->legSets[0].partSequence, "AABB");
    EXPECT_EQ(holder.bodyDescription->partStyles[2].used, 0);

    Set(holder, kLegSetUsed + 11, 1.0f);
    Set(holder, 78 + 11, 7.0f);  // set 2 count
    // Removing the first leg set moves the second into its place. The count of 7 identifies the
    // set that moved, and the last place becomes unused.
    Set(holder, kLegSetUsed, 0.0f);
    EXPECT_EQ(holder.bodyDescription->legSets[0].count, 7);
    EXPECT_EQ(holder.bodyDescription->legSets[1].used, 0);
}

TEST_F(ChimeraTest, GetColourDrawsFromTheChosenRange) {
    CEnChimera& enemy = Place();
    enemy.extraRecords.resize(1);
    for (const float choice : {0.0f, 1.0f}) {
        // Item 1 stores the choice and item 2 draws with it, so the choice has to be made first.
        // Choice 0 draws from 32 to 34 and choice 1 from 0 to 2.
        enemy.OnEditorMenuItem(1, choice);
        for (int32_t draw = 0; draw < 30; ++draw) {
            ASSERT_EQ(enemy.OnEditorMenuItem(2, 0.0f), 1u);
            const int32_t low = choice == 0.0f ? 32 : 0;
            EXPECT_GE(enemy.colourIndex, low);
            EXPECT_LE(enemy.colourIndex, low + 2);
        }
    }
    // An item or group number that the class does not know is answered with 0.
    EXPECT_EQ(enemy.OnEditorMenuItem(3, 0.0f), 0u);
    char group[32];
    EXPECT_EQ(enemy.GetGroupName(4, group, sizeof group), 1u);
    EXPECT_STREQ(group, "Shoot Slots");
    EXPECT_EQ(enemy.GetGroupName(6, group, sizeof group), 0u);
}

// The number given to BeginChange is the same group number that the rows report when described: 5
// for rules and 4 for shoot styles. Each group clears its own slots, so clearing the rules leaves
// the style in place.
TEST_F(ChimeraTest, BeginChangeClearsWhatTheGroupRebuilds) {
    PretendEditor();
    CPreset& preset = AddPreset("Batch");
    CEnChimera& holder = HolderOf(preset);
    ASSERT_NE(holder.rules[0], nullptr);  // the editor's "Always" -> "Target"
    EXPECT_EQ(holder.rules[0]->action, kActionTarget);
    Rule(holder, 1, kConditionMoving, kActionTarget);
    Set(holder, kShootKind, 1.0f);
    holder.BeginChange(5);
    EXPECT_EQ(holder.CountRules(), 0);
    EXPECT_EQ(holder.CountShootStyles(), 1);
    holder.EndChange();
    holder.BeginChange(4);
    EXPECT_EQ(holder.CountShootStyles(), 0);
    holder.EndChange();
}

// Styles and body are compared by pointer because a placed enemy uses the holder's own objects.
// Rules must be separate objects, since each rule carries running state such as its counter and
// the distance moved, which two enemies cannot share.
TEST_F(ChimeraTest, APlacedElementSharesStylesAndBodyAndCopiesRules) {
    PretendEditor();
    CPreset& preset = AddPreset("Shared");
    CEnChimera& holder = HolderOf(preset);
    Set(holder, kShootKind, 1.0f);
    Rule(holder, 1, kConditionTicksPassed, kActionTarget);
    // Row 494 is the first data row of the condition in slot 2. A value set by hand lets the byte
    // comparison below prove more than equal defaults.
    Set(holder, 435 + 59, 33.0f);

    CEnChimera& placed = Place();
    Rule(placed, 2, kConditionMoving, kActionNone);  // the holder's slot 3 is empty
    placed.ApplyPreset(&preset);
    EXPECT_EQ(placed.bodyDescription, holder.bodyDescription);
    for (int32_t k = 0; k < kShootStyleCount; ++k)
        EXPECT_EQ(placed.shootStyles[k], holder.shootStyles[k]);
    // The two rules are the editor's default in slot 1 and the one set in slot 2. The rule the
    // placed enemy had in its third slot is gone, because applying a preset replaces the whole set
    // instead of merging.
    ASSERT_EQ(placed.CountRules(), 2);
    EXPECT_NE(placed.rules[1], holder.rules[1]);
    EXPECT_EQ(std::memcmp(&placed.rules[1]->conditionData, &holder.rules[1]->conditionData,
                          sizeof(ChimeraConditionData)), 0);
    EXPECT_EQ(placed.rules[2], nullptr);

    // A holder ignores presets applied to it this way.
    CPreset& other = AddPreset("Other");
    HolderOf(other).OnPresetApplied(&preset);
    // The source's first style is not null, so equal pointers here could only mean that the other
    // holder had taken it over.
    EXPECT_NE(HolderOf(other).shootStyles[0], holder.shootStyles[0]);
}

// A preset is referred to by name from four places here: a shoot style, a rule's condition, a
// target action and a morph action. A new kind of reference must be added to the renaming, the
// usage check and the list of missing names alike.
TEST_F(ChimeraTest, RenamingAPresetReachesStylesConditionTargetAndMorph) {
    PretendEditor();
    CPreset& old = AddPreset("Old");
    CPreset& preset = AddPreset("User");
    CEnChimera& holder = HolderOf(preset);
    Set(holder, kShootKind, 2.0f);
    SetText(holder, 183, "Old");
    CChimeraRule& count = Rule(holder, 0, kConditionPresetElementsInArea, kActionTarget);
    SetText(holder, 437, "Old");
    Set(holder, 441, float(kTargetArea));
    // This row has to be written before 443, because it decides what 443 holds: a preset name for
    // an area around a preset element, or the maximum radius for one around the spawn location.
    Set(holder, 442, float(kAroundPresetElement));
    SetText(holder, 443, "Old");
    CChimeraRule& morph = Rule(holder, 1, kConditionAlways, kActionMorph);
    SetText(holder, 441 + 59, "Old");
    EXPECT_EQ(holder.UsesPreset(&old), 1u);
    EXPECT_EQ(holder.GetMissingPresetName(0), nullptr);

    // Only the references change; no preset is called New, so each of them now counts as missing.
    // The list has one entry for each reference, repeated names included: indices 0 to 3 answer
    // and 4 ends it.
    holder.RenamePresetReference("Old", "New");
    EXPECT_STREQ(holder.shootStyles[0]->preset, "New");
    EXPECT_STREQ(count.conditionData.presetCount.preset, "New");
    EXPECT_STREQ(count.actionData.target.preset, "New");
    EXPECT_STREQ(morph.actionData.morph.preset, "New");
    EXPECT_EQ(holder.UsesPreset(&old), 0u);
    ASSERT_NE(holder.GetMissingPresetName(0), nullptr);
    EXPECT_STREQ(holder.GetMissingPresetName(0), "New");
    EXPECT_NE(holder.GetMissingPresetName(3), nullptr);
    EXPECT_EQ(holder.GetMissingPresetName(4), nullptr);
}

TEST_F(ChimeraTest, FileValuesOutsideTheTablesNameNothing) {
    CEnChimera& enemy = Place();
    // Numbers outside the tables become the none values instead of being stored, so later code
    // that selects by condition or action never meets 99 or 42. Executing such a rule does nothing
    // and returns 0.
    CChimeraRule& rule = Rule(enemy, 0, 99, 42);
    EXPECT_EQ(rule.condition, kConditionNone);
    EXPECT_EQ(rule.action, kActionNone);
    EXPECT_EQ(rule.Execute(0), 0u);
    Set(enemy, kRuleAction, float(kActionShoot));
    // A style index too high and one below zero are both turned into the no-style mark, so neither
    // can be used as an index into the styles.
    Set(enemy, 441, 77.0f);
    Set(enemy, 444, -5.0f);
    EXPECT_EQ(rule.actionData.shoot.styles[0], kNoShootStyle);
    EXPECT_EQ(rule.actionData.shoot.styles[1], kNoShootStyle);
    // Slots the file never reached name no style either.
    EXPECT_EQ(rule.actionData.shoot.styles[15], kNoShootStyle);
}

// A number row's value is a float, read as a number alone: a float with no
// zero byte was once read on as text past its four bytes.
TEST_F(ChimeraTest, ANumberRowOfARuleReadsOnlyItsFloat) {
    CEnChimera& enemy = Place();
    CChimeraRule& rule = Rule(enemy, 0, kConditionPlayerInArea, kActionNone);
    Set(enemy, kRuleCondition + 1, 3.3f);  // 0x40533333: no zero byte
    // In little-endian order the four bytes spell 33S@, which as text would start with the number
    // 33. Getting 3.3 back shows that the row took the float itself.
    EXPECT_FLOAT_EQ(rule.conditionData.area.radius, 3.3f);
}

// Rules over ticks.

TEST_F(ChimeraTest, TimedConditionsHoldOnTheirTicks) {
    CEnChimera& enemy = Place();
    CChimeraRule& passed = Rule(enemy, 0, kConditionTicksPassed, kActionNone);
    // The condition first holds at tick 10 and for 5 ticks, 10 to 14. After 20 ticks of waiting it
    // starts over at 35, which holds for that one tick, and 10 ticks later comes the next full
    // run, 45 to 49.
    passed.conditionData.ticksPassed = {10, 5, 1, 20};
    std::string holds;
    for (int32_t tick = 1; tick <= 50; ++tick)
        if (passed.Evaluate())
            holds += std::to_string(tick) + " ";
    EXPECT_EQ(holds, "10 11 12 13 14 35 45 46 47 48 49 ");

    CChimeraRule& once = Rule(enemy, 1, kConditionTicks, kActionNone);
    // Without repetition the condition stays true from tick 60 on and does not fall back.
    once.conditionData.ticks = {60, 0, 0};
    holds.clear();
    for (int32_t tick = 1; tick <= 63; ++tick)
        if (once.Evaluate())
            holds += std::to_string(tick) + " ";
    EXPECT_EQ(holds, "60 61 62 63 ");

    CChimeraRule& looped = Rule(enemy, 2, kConditionTicks, kActionNone);
    // With repetition it holds for a single tick, then waits 2 and counts 3 again: 3, then 3 + 2 +
    // 3 = 8, and next 13, which lies past the loop.
    looped.conditionData.ticks = {3, 1, 2};
    holds.clear();
    for (int32_t tick = 1; tick <= 12; ++tick)
        if (looped.Evaluate())
            holds += std::to_string(tick) + " ";
    EXPECT_EQ(holds, "3 8 ");
}

// Distance adds up over steps of 4: 4, 8, then 12, which passes 10 on the third step. The event is
// placed where the path crossed 10, not where the enemy stands, and the 2 left over count towards
// the next event.
TEST_F(ChimeraTest, DistanceMovedFiresWithTheExactEventPosition) {
    CEnChimera& enemy = Place();
    CChimeraRule& moved = Rule(enemy, 0, kConditionDistanceMoved, kActionNone);
    moved.conditionData.distance.distance = 10.0f;
    std::string fired;
    for (int32_t step = 1; step <= 3; ++step) {
        // The step is measured from lastPosition to the current position, so the old position has
        // to be saved before the move.
        enemy.lastPosition = enemy.graphic->position;
        enemy.graphic->position.x += 4.0f;
        if (moved.Evaluate()) {
            fired += std::to_string(step);
            EXPECT_FLOAT_EQ(moved.eventPosition.x, 10.0f);
        }
    }
    EXPECT_EQ(fired, "3");
    EXPECT_FLOAT_EQ(moved.distance, 2.0f);
}

TEST_F(ChimeraTest, ALocalVariableWithResetAfterUseIsGoneAtTheNextUpdate) {
    CEnChimera& enemy = Place();
    CChimeraRule& variable = Rule(enemy, 0, kConditionScriptVariable, kActionNone);
    std::strcpy(variable.conditionData.variable.name, "Alarm");
    enemy.scriptVariables = "Other;Alarm;";
    EXPECT_EQ(variable.Evaluate(), 1u);
    EXPECT_EQ(variable.Evaluate(), 1u);
    EXPECT_EQ(enemy.scriptVariables, "Other;Alarm;");  // kept without the reset

    variable.conditionData.variable.resetAfterUse = 1;
    // A used variable is only noted during the tick and stays readable, so several rules can react
    // to the same one. It is noted once, however often it was read.
    EXPECT_EQ(variable.Evaluate(), 1u);
    EXPECT_EQ(variable.Evaluate(), 1u);
    EXPECT_EQ(enemy.usedVariables, "Alarm;");
    // The update is what takes the noted names out of the list. It removes the whole entry with
    // its semicolon and leaves the others alone.
    enemy.UpdateClass();
    EXPECT_EQ(enemy.scriptVariables, "Other;");
    EXPECT_EQ(variable.Evaluate(), 0u);

    // A name that fills its field whole is still read within it.
    std::memset(variable.conditionData.variable.name, 'x', sizeof variable.conditionData.variable.name);
    enemy.scriptVariables = std::string(64, 'x') + ";";
    EXPECT_EQ(variable.Evaluate(), 1u);
}

// Two elements count, at 10 and 20. The one at 500 lies outside the radius of 100, the one at 5
// has not started, and the watching enemy does not carry the preset's id. The table tests each
// operator on both sides of that count, and more than and less than are both strict.
TEST_F(ChimeraTest, PresetElementsInAreaCountsStartedElementsByOperator) {
    CPreset& preset = AddPreset("Counted");
    CEnChimera& enemy = Place();
    for (const float x : {10.0f, 20.0f, 500.0f}) {
        CEnChimera& other = Place({x, 0.0f, 0.0f});
        other.presetId = uint32_t(preset.id);
        other.spawned = 2;
    }
    Place({5.0f, 0.0f, 0.0f}).presetId = uint32_t(preset.id);  // not started
    CChimeraRule& rule = Rule(enemy, 0, kConditionPresetElementsInArea, kActionNone);
    std::strcpy(rule.conditionData.presetCount.preset, "Counted");
    rule.conditionData.presetCount.radius = 100.0f;
    const struct {
        int32_t op;
        int32_t amount;
        uint32_t holds;
    } table[] = {
        {kOperatorEqual, 2, 1}, {kOperatorEqual, 3, 0},    {kOperatorMoreThan, 1, 1},
        {kOperatorMoreThan, 2, 0}, {kOperatorLessThan, 3, 1}, {kOperatorLessThan, 2, 0},
    };
    for (const auto& row : table) {
        rule.conditionData.presetCount.op = row.op;
        rule.conditionData.presetCount.amount = row.amount;
        EXPECT_EQ(rule.Evaluate(), row.holds) << row.op << " " << row.amount;
    }
    std::strcpy(rule.conditionData.presetCount.preset, "Missing");
    rule.conditionData.presetCount.op = kOperatorLessThan;
    // A count of zero would satisfy less than 2, but a name that matches no preset makes the
    // condition fail before anything is compared.
    EXPECT_EQ(rule.Evaluate(), 0u);
}

// Targets and movement.

TEST_F(ChimeraTest, TargetPrioritiesPickTheLowerSlotAndFallThrough) {
    CEnChimera& enemy = Place();
    enemy.spawned = 2;
    CChimeraRule& left = Rule(enemy, 0, kConditionAlways, kActionTarget);
    left.actionData.target.kind = kTargetTurnLeft;
    left.actionData.target.priority = 3;
    CChimeraRule& right = Rule(enemy, 1, kConditionAlways, kActionTarget);
    right.actionData.target.kind = kTargetTurnRight;
    right.actionData.target.priority = 3;
    CChimeraRule& high = Rule(enemy, 2, kConditionTicksPassed, kActionTarget);
    // This rule cannot hold before tick 100, so its higher priority gets it tried first but not
    // chosen. Selection then falls through to the two rules of priority 3, where the lower slot
    // wins.
    high.conditionData.ticksPassed = {100, 1, 0, 0};
    high.actionData.target.kind = kTargetForward;
    high.actionData.target.priority = 5;

    // An enemy starts with a heading of a quarter turn; at 0, left is the positive y direction and
    // the target lies one unit that way.
    enemy.heading = 0.0f;
    ASSERT_EQ(enemy.SelectTarget(0), 1u);
    EXPECT_NEAR(enemy.target.y, 1.0f, 1e-6f);  // left of heading 0
    EXPECT_EQ(high.counter, 1);                 // tried first, in the same tick
    EXPECT_EQ(right.counter, 0);
}

TEST_F(ChimeraTest, PlayerTargetFollowsTheNearestLivingUnit) {
    CEnChimera& enemy = Place();
    Rule(enemy, 0, kConditionAlways, kActionTarget).actionData.target.kind = kTargetPlayer;
    // With no living unit the rule finds no target and selection reports 0, which callers must be
    // ready for.
    EXPECT_EQ(enemy.SelectTarget(0), 0u);
    AddUnit({100.0f, 50.0f, 0.0f});
    ASSERT_EQ(enemy.SelectTarget(0), 1u);
    EXPECT_EQ(enemy.target.x, 100.0f);
    EXPECT_EQ(enemy.target.y, 50.0f);
    EXPECT_FLOAT_EQ(enemy.InitialHeading(), Angle2D(100.0f, 50.0f));
}

TEST_F(ChimeraTest, AnAreaWanderKeepsItsPointWithinTheCountdown) {
    CEnChimera& enemy = Place({40.0f, 0.0f, 0.0f});
    CChimeraRule& wander = Rule(enemy, 0, kConditionAlways, kActionTarget);
    // The area reaches up to 200 units around the enemy itself, and a drawn point is kept for 60
    // ticks.
    wander.actionData.target = {kTargetArea, {}, kAroundSelf, 0.0f, 200.0f, 60, 0, 0};
    // The fixed seed makes the drawn point repeatable. The second half needs one the enemy has not
    // already reached, since arriving would also bring a new point.
    SeedRand(5);
    ASSERT_EQ(enemy.SelectTarget(0), 1u);
    const Vec3 open = enemy.target;
    EXPECT_LE(std::hypot(open.x - 40.0f, open.y), 200.0f);
    EXPECT_EQ(enemy.wanderCountdown, 60);
    // Within the countdown and far from the point it stays.
    enemy.SelectTarget(0);
    EXPECT_EQ(enemy.target.x, open.x);
    EXPECT_EQ(enemy.wanderCountdown, 59);

}

// Walls need the hull fixture, which lacks the helpers for placing enemies and rules, so the test
// below builds both by hand.
class ChimeraWallsTest : public HullTest {};

TEST_F(ChimeraWallsTest, AWanderInALevelWithNoOpenPointTakesTheOwnPosition) {
    // One obstacle and no open area: no point lies in the level.
    CHull* pillar = MakeHull(1, {{400, 400}, {600, 400}, {600, 600}, {400, 600}});
    Set(*pillar, kHullPropertyCollision, 1.0f);
    pillar->BuildGeometry();
    pillar->Rebuild();
    // The bounds are computed from the built hull, so this comes after the two building steps and
    // before any question about points in the level.
    level->levelGeometry->ComputeBounds();
    ASSERT_EQ(level->levelGeometry->IsPointInLevel({40.0f, 0.0f, 0.0f}), 0u);

    auto* enemy = new CEnChimera(nullptr, 1, {40.0f, 0.0f, 0.0f}, "", nullptr, 1);
    level->AddElement(enemy, 0);
    auto* wander = new CChimeraRule(enemy);
    enemy->rules[0] = wander;
    wander->SetCondition(kConditionAlways);
    wander->SetAction(kActionTarget);
    wander->actionData.target = {kTargetArea, {}, kAroundSpawnLocation, 0.0f, 200.0f, 60, 0, 0};
    SeedRand(5);
    ASSERT_EQ(enemy->SelectTarget(0), 1u);
    EXPECT_EQ(enemy->target.x, 40.0f);
    EXPECT_EQ(enemy->target.y, 0.0f);
    // The countdown of -1 marks that no point is being held, so the next selection tries again
    // instead of staying for 60 ticks.
    EXPECT_EQ(enemy->wanderCountdown, -1);
    // Ten candidates, two draws each.
    SeedRand(5);
    // Skipping 20 numbers and noting the next one gives the state that a selection must leave
    // behind. If it tried more or fewer than ten candidates, the number drawn after it would
    // differ.
    for (int32_t draw = 0; draw < 20; ++draw)
        Rand();
    const int32_t next = Rand();
    SeedRand(5);
    enemy->SelectTarget(0);
    EXPECT_EQ(Rand(), next);
}

TEST_F(ChimeraTest, TurningLandsOnTheTargetDirection) {
    CEnChimera& enemy = Place();
    enemy.heading = 0.0f;
    enemy.turnSpeed = 100.0f;
    enemy.target = {0.0f, 10.0f, 0.0f};  // a quarter turn left
    int32_t ticks = 0;
    // The comparison is exact, so the turn has to set the heading to the target angle at the end;
    // coming close or swinging around it would run into the limit of 200 ticks.
    while (enemy.heading != Angle2D(0.0f, 10.0f) && ticks < 200) {
        enemy.TurnTowardTarget();
        ++ticks;
    }
    EXPECT_LT(ticks, 200);
    EXPECT_LE(std::fabs(enemy.turnVelocity), 1.0f);

    // Exactly behind: the turn follows the sign of the difference on each side.
    for (const float start : {0.0f, 3.14159265f}) {
        enemy.heading = start;
        enemy.turnVelocity = 0.0f;
        enemy.target = {std::cos(start + 3.14159265f) * 10.0f, std::sin(start + 3.14159265f) * 10.0f, 0.0f};
        // At half a turn, rounding decides whether the difference comes out positive or negative.
        // The expected side is therefore computed with the same functions instead of being written
        // down.
        const float d = AngleDifference(enemy.heading, Angle2D(enemy.target.x, enemy.target.y));
        enemy.TurnTowardTarget();
        EXPECT_FLOAT_EQ(enemy.turnVelocity, d > 0.0f ? 0.05f : -0.05f) << start;
    }

    // Turn speed 0 never turns, yet judges facing by the tolerance.
    enemy.turnSpeed = 0.0f;
    enemy.heading = 0.0f;
    // The tolerance is the full width of the cone, half on each side: with 1.0, an error of 0.38
    // is within 0.5 and counts as facing, while 0.67 does not.
    enemy.angleTolerance = 1.0f;
    enemy.target = {10.0f, 4.0f, 0.0f};  // 0.38 off
    EXPECT_EQ(enemy.TurnTowardTarget(), 1u);
    enemy.target = {10.0f, 8.0f, 0.0f};  // 0.67 off
    EXPECT_EQ(enemy.TurnTowardTarget(), 0u);
    EXPECT_EQ(enemy.heading, 0.0f);
}

// A turn speed past any range (set where nothing held it) turns by an
// angle of billions of turns: the heading still comes back into one turn.
TEST_F(ChimeraTest, AFarTurnEndsInOneTurn) {
    CEnChimera& enemy = Place();
    enemy.target = {0.0f, 10.0f, 0.0f};
    for (const float speed : {-1e30f, 1e30f}) {
        enemy.heading = 0.0f;
        enemy.turnVelocity = 0.0f;
        enemy.turnSpeed = speed;
        // At such sizes neighbouring floats lie much further apart than one turn, so taking off
        // one turn at a time would change nothing. The heading has to be reduced in a way that
        // ends for any size and either sign.
        enemy.TurnTowardTarget();
        EXPECT_GE(enemy.heading, 0.0f) << speed;
        EXPECT_LT(enemy.heading, 6.2831855f) << speed;
    }
}

TEST_F(ChimeraTest, AccelerationPhasesAndDurationZero) {
    CEnChimera& enemy = Place();
    // The unit stands straight ahead at heading 0, so the enemy faces it from the start and
    // turning plays no part in the counts below.
    AddUnit({1000.0f, 0.0f, 0.0f});
    Rule(enemy, 0, kConditionAlways, kActionTarget).actionData.target.kind = kTargetPlayer;
    enemy.heading = 0.0f;
    enemy.duration = 0;
    enemy.pause = 60;
    enemy.UpdateClass();  // spawns in; duration 0 starts accelerating
    ASSERT_EQ(enemy.spawned, 2u);
    std::string moving;
    for (int32_t tick = 0; tick < 5; ++tick) {
        enemy.UpdateClass();
        moving += enemy.movementFlags & kChimeraMoving ? '1' : '0';
    }
    EXPECT_EQ(moving, "11111");
    // Each tick adds 30 * 0.004 = 0.12, so five ticks give 0.6. The exact sum also shows that the
    // spawning tick added no thrust, and a duration of 0 means the pause of 60 is not used.
    EXPECT_FLOAT_EQ(enemy.graphic->velocity.x, 5 * 30.0f * 0.004f);

    enemy.duration = 2;
    enemy.pause = 3;
    // Clearing both the phase and its countdown makes the new values start at the beginning of a
    // cycle: 2 ticks of thrust, then 3 without, repeating every 5.
    enemy.accelerating = 0;
    enemy.phaseCountdown = 0;
    moving.clear();
    for (int32_t tick = 0; tick < 10; ++tick) {
        enemy.UpdateClass();
        moving += enemy.movementFlags & kChimeraMoving ? '1' : '0';
    }
    EXPECT_EQ(moving, "1100011000");

    // A blocking target rule stops the thrust.
    enemy.rules[0]->actionData.target.blockAcceleration = 1;
    // Ten ticks completed two whole cycles, so this tick would be one with thrust. The missing
    // flag therefore comes from the rule and not from the pause.
    enemy.UpdateClass();
    EXPECT_EQ(enemy.movementFlags & kChimeraMoving, 0u);
}

// The approximation is z / (1 + 0.28 z²) for z = y / x up to and including 1, and a quarter turn
// minus z / (z² + 0.28) above. At z = 1 this gives 0.78125, where the true angle is 0.7854. For
// negative x half a turn is added, or subtracted if y is negative, and 0, 0 gives minus a quarter
// turn.
TEST_F(ChimeraTest, FastArcTangentFollowsItsPieces) {
    const struct {
        float y, x, expected;
    } table[] = {
        {0.0f, 1.0f, 0.0f},
        {1.0f, 1.0f, 1.0f / 1.28f},
        {2.0f, 1.0f, 1.5707964f - 2.0f / 4.28f},
        {1.0f, -1.0f, -1.0f / 1.28f + 3.14159265f},
        {-1.0f, -1.0f, 1.0f / 1.28f - 3.14159265f},
        {1.0f, 0.0f, 1.5707964f},
        {0.0f, 0.0f, -1.5707964f},
    };
    for (const auto& row : table)
        EXPECT_FLOAT_EQ(FastAtan2(row.y, row.x), row.expected) << row.y << " " << row.x;
}

TEST_F(ChimeraTest, WallContactMarksTheTickAndDrawsANewWanderPoint) {
    CEnChimera& enemy = Place();
    enemy.wanderCountdown = 30;
    // Contact drops the current wander point, so the enemy does not keep pushing towards a point
    // behind the wall. It also leaves a mark that rules can read until the next update clears it.
    enemy.OnWallContact();
    EXPECT_EQ(enemy.wanderCountdown, -1);
    CChimeraRule& wall = Rule(enemy, 0, kConditionWallCollision, kActionNone);
    EXPECT_EQ(wall.Evaluate(), 1u);
    enemy.UpdateClass();
    EXPECT_EQ(wall.Evaluate(), 0u);
}

TEST_F(ChimeraTest, APresetOfEveryGroupRoundTripsByteForByte) {
    PretendEditor();
    CPreset& preset = AddPreset("Everything");
    CEnChimera& holder = HolderOf(preset);
    Set(holder, 1, 42.0f);
    Set(holder, 4, 12.0f);
    Set(holder, 7, 14.0f);
    Set(holder, kPartStyleUsed, 1.0f);
    Set(holder, kPartStyleUsed + 8, 1.0f);
    Set(holder, 14 + 8, 33.0f);
    Set(holder, kLegSetUsed, 1.0f);
    // The letters A and B pass the sequence's filter because both part styles were switched on
    // first.
    SetText(holder, kPartSequence, "ABBA");
    Set(holder, 167, 45.0f);
    Set(holder, 171, 1.0f);
    Set(holder, 172, 40.0f);
    Set(holder, kShootKind, 1.0f);
    Set(holder, kShootKind + 16, 2.0f);
    SetText(holder, 183 + 16, "Everything");
    Rule(holder, 1, kConditionScriptVariable, kActionEvent);
    SetText(holder, 436 + 59, "Alarm");
    SetText(holder, 441 + 59, "spotted");
    Rule(holder, 2, kConditionTicksPassed, kActionShoot);
    Set(holder, 441 + 118, 1.0f);
    Rule(holder, 3, kConditionPresetElementsInArea, kActionTarget);
    Set(holder, 441 + 177, float(kTargetArea));
    Set(holder, 442 + 177, float(kAroundSpawnLocation));
    Set(holder, 443 + 177, 300.0f);
    // The preset is written and read back with edit mode off, so the comparison does not depend on
    // the editor.
    g_EditMode = nullptr;

    ByteWriter writer;
    preset.Write(writer);
    ByteReader reader(writer.GetBytes());
    std::unique_ptr<CPreset> back(CPreset::Read(reader, kLevelFileVersion));
    ASSERT_NE(back, nullptr);
    ByteWriter again;
    back->Write(again);
    // Equal bytes prove that reading and writing agree, but a value dropped by both would go
    // unnoticed if it were lost before the first write. The checks below look at the values
    // themselves.
    EXPECT_EQ(again.GetBytes(), writer.GetBytes());
    CEnChimera& read = HolderOf(*back);
    // Three rules were set above; the fourth is the default that the editor put in the first slot.
    EXPECT_EQ(read.CountRules(), 4);
    EXPECT_EQ(read.CountShootStyles(), 2);
    EXPECT_STREQ(read.bodyDescription->legSets[0].partSequence, "ABBA");
    // The row takes degrees and the field holds radians, so 40 becomes about 0.698.
    EXPECT_FLOAT_EQ(read.angleTolerance, 40.0f / 360.0f * 6.2831855f);
    EXPECT_EQ(read.rules[3]->actionData.target.maximumRadius, 300.0f);
}

TEST_F(ChimeraTest, DeathPlaysItsEffectAndSoundUnlessItLeavesQuietly) {
    CEnChimera& enemy = Place();
    // How the enemy leaves is read from classState in LateUpdate. The quiet case runs first, so
    // the particle count is still the starting one when the killed case has to raise it.
    enemy.classState = kLeaveQuietly;
    const int32_t before = particles.CountBusySlots();
    enemy.LateUpdate();
    EXPECT_EQ(particles.CountBusySlots(), before);
    enemy.classState = kLeaveKilled;
    enemy.LateUpdate();
    EXPECT_GT(particles.CountBusySlots(), before);
}

}  // namespace
