// Level furniture: the checkpoint, the level end, the script trigger and the
// position marker, driven frame by frame by a sensor the test sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "elements/checkpoint_element.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/furniture.h"
#include "elements/level_end_element.h"
#include "elements/position_marker.h"
#include "elements/script_trigger.h"
#include "engine/core/byte_writer.h"
#include "files/game_colours.h"
#include "game/level_snapshot.h"
#include "script/game/script_text.h"
#include "script/script_thread.h"
#include "tests/elements/furniture_fixture.h"

// Builds the four furniture types twice, first in play and then with the editor pretended, and
// compares the whole flag word, so one unexpected extra flag fails a row just as a lacking one
// does.
TEST_F(FurnitureTest, EachTypeIsBuiltAsFurnitureThatOnlyTheEditorShows) {
    struct Row {
        uint32_t type;
        uint32_t flags;  // besides the base's
        float size;
        float radius;
        // The two triggers begin armed, while the position marker begins as done because it has
        // nothing to fire. The checkpoint begins at 1.
        uint32_t state;  // the spawned word
    };
    const uint32_t common = kEnemyFlagConstructed | kEnemyFlagVisibilityOnGraphic | kEnemyFlagIgnoresHits;
    const Row rows[] = {
        {kElementCheckpoint, common, 43.0f, 43.0f * 0.35f, 1},
        {kElementLevelEnd, common | kEnemyFlagPlacedAnywhere, 32.0f, 32.0f * 0.475f, kTriggerArmed},
        {kElementScriptLauncher, common | kEnemyFlagPlacedAnywhere, 38.5f, 38.5f * 0.45f, kTriggerArmed},
        {kElementScriptPosition, common | kEnemyFlagPlacedAnywhere, 37.5f, 37.5f * 0.4f, kTriggerDone},
    };
    // False has to come first: nothing in the loop takes PretendEditor() back, so a pass after the
    // editor pass would still count as in the editor.
    for (const bool editor : {false, true}) {
        if (editor)
            PretendEditor();
        for (const Row& row : rows) {
            CEnemy& element = Make<CEnemy>(row.type, Vec3{5.0f, 6.0f, 0.0f});
            const uint32_t visible = editor ? kEnemyFlagVisible : 0;
            EXPECT_EQ(element.elementType, row.type);
            EXPECT_EQ(element.flags, row.flags | visible) << row.type << " in the editor: " << editor;
            EXPECT_EQ(element.flags & kEnemyFlagRespawnsAtCheckpoint, 0u) << "a restart keeps it";
            EXPECT_EQ(element.IsVisible(0), editor ? 1u : 0u) << row.type;
            EXPECT_EQ(element.graphic->visible, editor ? 1u : 0u) << row.type;
            EXPECT_TRUE(Same(element.graphic->scale, Vec3{row.size, row.size, 0.0f})) << row.type;
            // The radius is a fraction of the size, for the checkpoint 43 * 0.35 = 15.05. That
            // product may be rounded, hence the tolerant comparison here and the exact one for the
            // scale.
            EXPECT_FLOAT_EQ(element.graphic->radius, row.radius) << row.type;
            EXPECT_TRUE(Same(element.graphic->position, Vec3{5.0f, 6.0f, 0.0f}));
            EXPECT_EQ(element.spawned, row.state) << row.type;
        }
    }
}

// Covers two ways of having no signal: no input id at all, and an id that no sensor of the level
// answers to. The switch is high throughout, so an element that picked it up by mistake would
// fire.
TEST_F(FurnitureTest, WithoutAnInputNeitherCheckpointNorLevelEndFires) {
    TestPlaystate& play = Play();
    input->high = 1;  // high, but linked to nothing
    auto& checkpoint = Make<CEnCheckpoint>(kElementCheckpoint);
    auto& end = Make<CEnLevelEnd>(kElementLevelEnd);
    auto& linkedLow = Make<CEnCheckpoint>(kElementCheckpoint);
    // The snapshot holds just the switch with id 3, so id 4 finds nothing and has to read as low.
    linkedLow.SetInputId(kSwitchId + 1);  // a sensor the level lacks
    for (int32_t frame = 0; frame < 5; ++frame) {
        Frame(checkpoint);
        Frame(end);
        Frame(linkedLow);
    }
    EXPECT_EQ(play.checkpointRequested, 0u);
    EXPECT_EQ(checkpoint.dead, 0u);
    EXPECT_EQ(linkedLow.dead, 0u);
    EXPECT_EQ(play.phase, kPhaseRunning);
    EXPECT_EQ(end.spawned, kTriggerArmed);
}

// Walks one checkpoint through a low frame, a high frame and a frame after its death. The request
// goes to the play state as a flag and a position, which is where the test reads them.
TEST_F(FurnitureTest, CheckpointAsksForACheckpointAtItsPlaceOnceItsInputIsHigh) {
    TestPlaystate& play = Play();
    auto& checkpoint = Linked<CEnCheckpoint>(kElementCheckpoint, Vec3{120.0f, -40.0f, 0.0f});
    Frame(checkpoint);
    EXPECT_EQ(play.checkpointRequested, 0u) << "low";
    EXPECT_EQ(checkpoint.dead, 0u);

    input->high = 1;
    Frame(checkpoint);
    EXPECT_EQ(play.checkpointRequested, 1u);
    EXPECT_TRUE(Same(play.checkpointPosition, Vec3{120.0f, -40.0f, 0.0f}));
    EXPECT_EQ(checkpoint.dead, 1u) << "it fires once and leaves the level";

    // The request is cleared by hand so that a second one would show. The switch is still high, so
    // the checkpoint's dead state is what has to hold it back.
    play.checkpointRequested = 0;
    Frame(checkpoint);
    EXPECT_EQ(play.checkpointRequested, 0u) << "a dead checkpoint does nothing more";
}

// This checkpoint has no input, so it never fires, and what changes in its words comes from the
// plain per-frame update.
TEST_F(FurnitureTest, CheckpointRaisesOnlyItsBlocksHitsWordEveryFrameOfPlay) {
    TestPlaystate& play = Play();
    auto& checkpoint = Make<CEnCheckpoint>(kElementCheckpoint);
    for (int32_t frame = 0; frame < 3; ++frame) {
        // Cleared before each frame, so a 1 afterwards was written by that frame and is not left
        // over from the one before.
        checkpoint.blocksHits = 0;
        Frame(checkpoint);
        EXPECT_EQ(checkpoint.blocksHits, 1u) << frame;
    }
    // The word is its own: the checkpoint does not count as an active enemy
    // and keeps its state.
    EXPECT_EQ(checkpoint.activity[0], 0u);
    EXPECT_EQ(checkpoint.activity[1], 0u);
    EXPECT_EQ(play.activeHostiles, 0);
    EXPECT_EQ(checkpoint.spawned, 1u);
    EXPECT_EQ(checkpoint.classState, kLeaveDefault);
    EXPECT_EQ(checkpoint.invincibleNow, 0u);

    // Outside play and in the editor it does nothing at all.
    Outside();
    // Outside() leaves the new switch high, so staying alive here shows that the kind of level
    // state decides, not a low input.
    auto& outside = Linked<CEnCheckpoint>(kElementCheckpoint);
    Frame(outside);
    EXPECT_EQ(outside.blocksHits, 0u);
    EXPECT_EQ(outside.dead, 0u);

    // InTheEditor() goes through Play(), which destroys the previous level state and its switch
    // and points input at a new one. References to the earlier state must not be used from here
    // on; the elements live on in made.
    TestPlaystate& edited = InTheEditor();
    auto& inEditor = Linked<CEnCheckpoint>(kElementCheckpoint);
    Frame(inEditor);
    EXPECT_EQ(inEditor.blocksHits, 0u);
    EXPECT_EQ(inEditor.dead, 0u);
    EXPECT_EQ(edited.checkpointRequested, 0u);
}

// The level end acts on the play state's phase, and its own spawned word goes from armed to done.
// The test sets the phase back to tell "fired once" from "fired again with the same result".
TEST_F(FurnitureTest, LevelEndWithAConstantHighInputEndsTheLevelOnce) {
    TestPlaystate& play = Play();
    auto& end = Linked<CEnLevelEnd>(kElementLevelEnd);
    Frame(end);
    EXPECT_EQ(play.phase, kPhaseRunning) << "low";
    input->high = 1;
    Frame(end);
    EXPECT_EQ(play.phase, kPhaseLevelOver);
    EXPECT_EQ(end.spawned, kTriggerDone);
    // Were the level end to fire again, the level would end again.
    play.phase = kPhaseRunning;
    // The switch stays high for these frames, so kTriggerDone is all that keeps the phase from
    // changing again.
    for (int32_t frame = 0; frame < 3; ++frame)
        Frame(end);
    EXPECT_EQ(play.phase, kPhaseRunning) << "it fires once";
}

// Calls GetEndKind() directly, so no input or frame is needed. With fewer than two players the
// outcome passes through unchanged; from two on the answer is kEndWinCondition whatever the
// outcome says, so 2 players with kEndLose still give kEndWinCondition.
TEST_F(FurnitureTest, LevelEndEndsByItsOutcomeAloneAndByTheWinConditionWithSeveralPlayers) {
    struct Case {
        int32_t players;
        uint32_t outcome;
        uint32_t kind;
    };
    const Case cases[] = {
        {1, kEndWin, kEndWin},
        {1, kEndLose, kEndLose},
        {0, kEndWinCondition, kEndWinCondition},
        {2, kEndLose, kEndWinCondition},
        {2, kEndWin, kEndWinCondition},
        {8, kEndLose, kEndWinCondition},
    };
    TestPlaystate& play = Play();
    auto& end = Make<CEnLevelEnd>(kElementLevelEnd);
    for (const Case& c : cases) {
        play.levelHeader.maxPlayers = c.players;
        end.outcome = c.outcome;
        EXPECT_EQ(end.GetEndKind(), c.kind) << c.players << " players, outcome " << c.outcome;
    }
    // Destroys the level, so play is dangling from here on and only the element may be used. Its
    // outcome then counts as it does for a single player.
    state.reset();
    end.outcome = kEndLose;
    EXPECT_EQ(end.GetEndKind(), kEndLose) << "without a level: one player";
}

// Both halves run with the switch high, so an armed trigger afterwards means the frame was
// refused, not that the signal was missing.
TEST_F(FurnitureTest, LevelEndStaysArmedWithoutAPlayStateAndInTheEditor) {
    Outside();
    auto& end = Linked<CEnLevelEnd>(kElementLevelEnd);
    Frame(end);
    EXPECT_EQ(end.spawned, kTriggerArmed);

    TestPlaystate& play = InTheEditor();
    auto& edited = Linked<CEnLevelEnd>(kElementLevelEnd);
    Frame(edited);
    EXPECT_EQ(edited.spawned, kTriggerArmed);
    EXPECT_EQ(play.phase, kPhaseRunning);
}

TEST_F(FurnitureTest, LevelEndOutcomeProperty) {
    TestLevelstate& level = MakeState();
    auto& end = Make<CEnLevelEnd>(kElementLevelEnd);
    // Property values arrive as floats and lose their fraction: 1.9 becomes 1, which is kEndLose,
    // the same value the descriptor reports below as 1.0.
    const float lose = 1.9f;
    EXPECT_EQ(end.SetProperty(0, &lose, kPropertyTextSize), 1u);
    EXPECT_EQ(end.outcome, kEndLose) << "truncated";

    for (const int32_t players : {1, 2}) {
        level.levelHeader.maxPlayers = players;
        // Cleared on each pass so the fields checked below come from this call. With two players
        // the answer is "not applicable", yet the descriptor is still filled in.
        g_PropertyDescriptor.Clear();
        EXPECT_EQ(end.DescribeProperty(0, 1, kPropertyTextSize), players < 2 ? kPropertyApplies : kPropertyNotApplicable);
        EXPECT_EQ(g_PropertyDescriptor.kind, uint32_t(kPropertyOutcome));
        EXPECT_EQ(g_PropertyDescriptor.flag, 0u);
        EXPECT_EQ(g_PropertyDescriptor.value, 1.0f);
        EXPECT_STREQ(g_PropertyDescriptor.label, "Outcome");
    }
    EXPECT_EQ(end.DescribeProperty(1, 1, kPropertyTextSize), kPropertyAbsent);
    // The id differs from the index: the property at index 0 is stored under id 1. An index
    // outside the list answers -1, on either side.
    EXPECT_EQ(end.GetPropertyId(0), 1);
    EXPECT_EQ(end.GetPropertyId(1), -1);
    EXPECT_EQ(end.GetPropertyId(-1), -1);

    // Values that name no outcome (a stranger's file) leave it as it was.
    for (const float bad : {3.0f, -1.0f, 1e30f, NAN}) {
        // 1e30 and NaN fit no integer, and converting them to one is undefined in C++, so they
        // have to be turned away before the truncation that 1.9 goes through.
        EXPECT_EQ(end.SetProperty(0, &bad, kPropertyTextSize), 0u) << bad;
        EXPECT_EQ(end.outcome, kEndLose) << bad;
    }
    EXPECT_EQ(end.SetProperty(0, nullptr, kPropertyTextSize), 0u);

    // Stored with the element's own values, and read back by id.
    level.levelHeader.maxPlayers = 1;
    // The loop above left the level at two players, where the property does not apply, so it was
    // set back to one before writing.
    ByteWriter writer;
    end.WritePropertyEntries(writer, kPropertyListElement);
    std::vector<StoredProperty> entries;
    ASSERT_EQ(ParsePropertyBlock(writer.GetBytes(), entries), PropertyBlockResult::kOk);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, 1u);
    EXPECT_EQ(entries[0].kind, uint32_t(kPropertyOutcome));
    auto& copy = Make<CEnLevelEnd>(kElementLevelEnd);
    std::vector<PropertyIdEntry> table(2);
    EnterPropertyEntries(entries, table);
    copy.SetPropertiesFromTexts(std::span<const PropertyIdEntry>(table));
    EXPECT_EQ(copy.outcome, kEndLose);
}

// Adds a play state that knows the script Guide.txt, and helpers to make a linked trigger and
// count the threads it started. Each firing adds a thread of the script's name, so the count by
// name is the number of firings.
class ScriptTriggerTest : public FurnitureTest {
protected:
    // The script belongs to the state that Play() makes here. A test that calls Play() again gets
    // a state without Guide.txt, and its triggers would then find no script.
    void SetUp() override {
        FurnitureTest::SetUp();
        Play();
        auto* guide = new CScriptText("Guide.txt");
        guide->text = "wait(5);";
        state->AddScriptText(guide);
    }
    // Sets the trigger up through its properties, as a file would: property 0 takes text and its
    // length, property 1 a pointer to a float.
    CEnScript& Trigger(const char* scriptName, uint32_t runOnlyOnce) {
        auto& trigger = Linked<CEnScript>(kElementScriptLauncher);
        trigger.SetProperty(0, scriptName, int32_t(std::strlen(scriptName)));
        const float once = float(runOnlyOnce);
        trigger.SetProperty(1, &once, kPropertyTextSize);
        return trigger;
    }
    // Frame() does not advance the scripts, so threads started in earlier frames are still in the
    // list and add to the count.
    int32_t ThreadsNamed(const std::string& name) const {
        int32_t count = 0;
        for (int32_t i = 0; i < scripts.GetThreadCount(); ++i)
            count += scripts.GetThreadAt(i)->name == name ? 1 : 0;
        return count;
    }
};

TEST_F(ScriptTriggerTest, RepeatingTriggerStartsAThreadInEveryHighFrame) {
    CEnScript& trigger = Trigger("Guide.txt", 0);
    Frame(trigger);
    EXPECT_EQ(ThreadsNamed("Guide.txt"), 0) << "low";
    input->high = 1;
    for (int32_t frame = 0; frame < 3; ++frame)
        Frame(trigger);
    EXPECT_EQ(ThreadsNamed("Guide.txt"), 3);
    EXPECT_EQ(trigger.spawned, kTriggerArmed);
    input->high = 0;
    Frame(trigger);
    EXPECT_EQ(ThreadsNamed("Guide.txt"), 3);
}

// A trigger held high starts its script every frame: the threads hold the
// same statements, parsed once, and each still runs them as its own.
TEST_F(ScriptTriggerTest, RepeatingTriggerThreadsShareTheStatementsTheyRun) {
    auto* loop = new CScriptText("Loop.txt");
    loop->text = "while (exists(\"nothing\")) wait(1); end wait(3); wait(2);";
    state->AddScriptText(loop);
    CEnScript& trigger = Trigger("Loop.txt", 0);
    input->high = 1;
    for (int32_t frame = 0; frame < 3; ++frame)
        Frame(trigger);
    input->high = 0;
    std::vector<NX_CScriptThread*> threads;
    for (int32_t i = 0; i < scripts.GetThreadCount(); ++i)
        if (scripts.GetThreadAt(i)->name == "Loop.txt")
            threads.push_back(scripts.GetThreadAt(i));
    ASSERT_EQ(threads.size(), 3u);
    const int32_t count = threads[0]->GetStatementCount();
    ASSERT_GT(count, 3);
    for (NX_CScriptThread* thread : threads) {
        // The statements are compared by pointer, so this passes only when the threads hold the
        // very same objects, not merely equal ones.
        ASSERT_EQ(thread->GetStatementCount(), count);
        for (int32_t k = 0; k < count; ++k)
            EXPECT_EQ(thread->GetStatementAt(k), threads[0]->GetStatementAt(k)) << k;
    }
    // They run as a thread of statements of its own (the same script, spaced
    // apart) does: the loop falls through, each waits and ends with it.
    ASSERT_TRUE(scripts.StartScriptThread("Own", "while ( exists(\"nothing\")) wait( 1); end wait( 3); wait( 2);"));
    // The other spacing makes a different text, which is parsed separately. Without this check the
    // comparison thread might share the statements too and prove nothing.
    ASSERT_NE(scripts.GetThreadAt(scripts.GetThreadCount() - 1)->GetStatementAt(0), threads[0]->GetStatementAt(0));
    int32_t frames = 0;
    // The limit of 30 keeps a thread that never ends from hanging the test. In each frame the
    // counts must be 3 and 1 or 0 and 0, so the sharing threads end in the same frame as the
    // separate one.
    for (; frames < 30 && ThreadsNamed("Own") > 0; ++frames) {
        scripts.UpdateScripts();
        EXPECT_EQ(ThreadsNamed("Loop.txt"), 3 * ThreadsNamed("Own")) << frames;
    }
    EXPECT_GT(frames, 2);
    EXPECT_EQ(ThreadsNamed("Loop.txt"), 0);
}

// A missing script, an empty name and a name in the wrong case start no thread, yet each uses up
// the trigger. The guide.txt row shows that names match by case.
TEST_F(ScriptTriggerTest, RunOnceTriggerIsDoneAfterItsInputWasHighEvenWithoutItsScript) {
    const struct {
        const char* name;
        int32_t threads;
    } cases[] = {{"Guide.txt", 1}, {"Missing.txt", 0}, {"", 0}, {"guide.txt", 0}};
    for (const auto& c : cases) {
        // Threads of earlier cases are still running, so the difference is counted rather than the
        // total.
        const int32_t before = scripts.GetThreadCount();
        CEnScript& trigger = Trigger(c.name, 1);
        input->high = 1;
        for (int32_t frame = 0; frame < 3; ++frame)
            Frame(trigger);
        EXPECT_EQ(scripts.GetThreadCount() - before, c.threads) << c.name;
        EXPECT_EQ(trigger.spawned, kTriggerDone) << c.name;
        input->high = 0;
    }
}

TEST_F(ScriptTriggerTest, RunOnceTriggerFiresAgainAfterPlayReturnsToTheCheckpoint) {
    CEnScript& trigger = Trigger("Guide.txt", 1);
    // Saved while still armed, so the restore below brings back the armed state. The switch stays
    // high, and the very next frame fires a second time.
    trigger.SaveCheckpoint();
    input->high = 1;
    Frame(trigger);
    EXPECT_EQ(trigger.spawned, kTriggerDone);
    trigger.RestoreCheckpoint();
    EXPECT_EQ(trigger.spawned, kTriggerArmed);
    Frame(trigger);
    EXPECT_EQ(ThreadsNamed("Guide.txt"), 2);

    // A checkpoint taken after it fired keeps it done.
    trigger.SaveCheckpoint();
    trigger.RestoreCheckpoint();
    Frame(trigger);
    EXPECT_EQ(ThreadsNamed("Guide.txt"), 2);
}

TEST_F(ScriptTriggerTest, NothingStartsInTheEditor) {
    PretendEditor();
    CEnScript& trigger = Trigger("Guide.txt", 0);
    input->high = 1;
    Frame(trigger);
    EXPECT_EQ(scripts.GetThreadCount(), 0);
    EXPECT_EQ(trigger.spawned, kTriggerArmed);
}

TEST_F(ScriptTriggerTest, ScriptNameAndRunOnlyOnceProperties) {
    CEnScript& trigger = Make<CEnScript>(kElementScriptLauncher);
    EXPECT_EQ(trigger.runOnlyOnce, 1u);
    EXPECT_STREQ(trigger.scriptName, "");
    struct Row {
        int32_t index;
        uint32_t kind;
        const char* label;
        int32_t id;
    };
    const Row rows[] = {{0, kPropertyHiddenText, "Script Name", 0}, {1, kPropertyCheckBox, "Run Only Once", 1}};
    for (const Row& row : rows) {
        g_PropertyDescriptor.Clear();
        EXPECT_EQ(trigger.DescribeProperty(row.index, 1, kPropertyTextSize), kPropertyApplies);
        EXPECT_EQ(g_PropertyDescriptor.kind, row.kind);
        EXPECT_EQ(g_PropertyDescriptor.flag, 0u);
        EXPECT_STREQ(g_PropertyDescriptor.label, row.label);
        EXPECT_EQ(trigger.GetPropertyId(row.index), row.id);
    }
    EXPECT_EQ(trigger.DescribeProperty(2, 1, kPropertyTextSize), kPropertyAbsent);
    EXPECT_EQ(trigger.GetPropertyId(2), -1);

    // A 64-character text keeps 63 characters and a terminator.
    char full[kPropertyTextSize];
    std::memset(full, 'a', sizeof full);
    EXPECT_EQ(trigger.SetProperty(0, full, kPropertyTextSize), 1u);
    EXPECT_EQ(std::string(trigger.scriptName), std::string(63, 'a'));
    trigger.SetProperty(0, "Go.txt", kPropertyTextSize);
    EXPECT_STREQ(trigger.scriptName, "Go.txt") << "a shorter name leaves nothing of the longer one";
    // Truncated, then on or off, whatever a file holds.
    const struct {
        float stored;
        uint32_t once;
    } checks[] = {{0.0f, 0}, {0.9f, 0}, {1.0f, 1}, {-3.0f, 1}, {7.5f, 1}, {NAN, 0}, {0.0f, 0}};
    // The value is truncated first and then tested for zero: 0.9 becomes 0 and is off, -3 stays
    // nonzero and is on. The last row leaves the property off, unlike its default of 1, so the
    // copy made below can show that it was really read back.
    for (const auto& check : checks) {
        trigger.SetProperty(1, &check.stored, kPropertyTextSize);
        EXPECT_EQ(trigger.runOnlyOnce, check.once) << check.stored;
    }
    EXPECT_EQ(trigger.SetProperty(1, nullptr, kPropertyTextSize), 0u);

    // Both travel with the element's own values.
    ByteWriter writer;
    trigger.WritePropertyEntries(writer, kPropertyListElement);
    std::vector<StoredProperty> entries;
    ASSERT_EQ(ParsePropertyBlock(writer.GetBytes(), entries), PropertyBlockResult::kOk);
    std::vector<PropertyIdEntry> table(2);
    EXPECT_EQ(EnterPropertyEntries(entries, table), 2);
    auto& copy = Make<CEnScript>(kElementScriptLauncher);
    copy.SetPropertiesFromTexts(std::span<const PropertyIdEntry>(table));
    EXPECT_STREQ(copy.scriptName, "Go.txt");
    EXPECT_EQ(copy.runOnlyOnce, 0u);
}

// The marker is hidden in play but is still found by name and answers script calls. It starts as
// done, and a frame leaves it so.
TEST_F(FurnitureTest, PositionMarkerIsInvisibleInPlayYetAnswersItsPosition) {
    Play();
    auto& marker = Make<CEnPositionMarker>(kElementScriptPosition, Vec3{250.0f, -75.5f, 0.0f}, "exit");
    EXPECT_EQ(marker.IsVisible(0), 0u);
    EXPECT_EQ(marker.graphic->visible, 0u);
    EXPECT_EQ(scripts.FindObject("exit", 0), &marker);
    EXPECT_EQ(Run(marker, "getPos"), "250.00, -75.50");
    // The arguments are offsets added to the answer: 250 + 10 = 260 and -75.5 + 0.5 = -75, printed
    // with two decimals.
    EXPECT_EQ(Run(marker, "getPos", {"10", "0.5"}), "260.00, -75.00");
    // Scripts may move it anywhere, walls or none.
    EXPECT_EQ(Run(marker, "setPos", {"-4000", "12"}), "ok");
    EXPECT_EQ(Run(marker, "getPos"), "-4000.00, 12.00");
    EXPECT_EQ(Run(marker, "setVisibility", {"true"}), "error") << "not an enemy";

    EXPECT_EQ(marker.colourIndex, kPositionMarkerColour);
    EXPECT_EQ(marker.colour, GetTeamColor(kPositionMarkerColour));
    EXPECT_EQ(marker.DescribeProperty(0, 1, kPropertyTextSize), kPropertyAbsent);
    Frame(marker);
    EXPECT_EQ(marker.spawned, kTriggerDone);
    EXPECT_EQ(marker.dead, 0u);

    auto& unnamed = Make<CEnPositionMarker>(kElementScriptPosition, Vec3{}, "");
    // An empty name makes the factory build one from "pos" and the element's id. The id is read
    // back from the element, so the check does not depend on how Make() numbers them.
    EXPECT_EQ(unnamed.scriptName, "pos" + std::to_string(unnamed.elementId)) << "named by the factory";
}
