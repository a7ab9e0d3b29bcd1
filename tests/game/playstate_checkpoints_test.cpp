// The play state's checkpoint, the restart to it, the level end with its
// score upload, progress and achievements, and the leaderboard polling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "elements/bot.h"
#include "elements/checkpoint_element.h"
#include "elements/element_factory.h"
#include "elements/element_types.h"
#include "elements/popup_text.h"
#include "elements/preset.h"
#include "elements/text_element.h"
#include "engine/core/folders.h"
#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "files/level_collection.h"
#include "files/level_records.h"
#include "platform/os/files.h"
#include "platform/os/user_file.h"
#include "game/level_snapshot.h"
#include "game/projectile.h"
#include "game/respawn_menu.h"
#include "game/state_hash.h"
#include "game/trail_pool.h"
#include "game/drone_group.h"
#include "menus/gui_manager.h"
#include "online/leaderboard_records.h"
#include "online/net_task.h"
#include "platform/store/offline/offline_store.h"
#include "tests/game/play_fixture.h"
#include "tests/game/progress_fixture.h"
#include "tests/support/engine_devices.h"

namespace {

// A record names a preset, and MakeLevel ties each preset to a type: preset 2 to type 38 and
// preset 3 to type 21. The type then picks the maker that RecordSeams installs, so a record's
// preset number decides whether its test element keeps the restart mark.
constexpr uint32_t kHostileType = 38;
constexpr uint32_t kFriendlyType = 21;
constexpr int32_t kHostilePreset = 2;
constexpr int32_t kFriendlyPreset = 3;

// The element factory as far as the level's records need it: test elements,
// and only hostile types stay marked for deletion at a restart, except that
// a "text" keeps the mark as the text element does.
template <uint32_t Type>
CEnemy* MakeRecordElement(const ElementConstruction& made) {
    auto* element = new TestElement(made.elementId, Type);
    element->graphic->position = made.position;
    // Two conditions must hold before the mark is cleared: the type is not the hostile one and the
    // name is not "text". So a friendly record with the text "text" goes at a restart, while a
    // friendly record with no text stays in the list and is restored in place.
    if (Type != kHostileType && made.name != "text")
        element->flags &= ~kEnemyFlagRespawnsAtCheckpoint;
    return element;
}

// A sensor whose signal the test sets.
class SwitchSensor : public TestSensor {
public:
    explicit SwitchSensor(int32_t id) : TestSensor(id) {}
    // The argument is ignored and the test's value is passed on. A change to the field is seen
    // when the sensor is next evaluated, not at the moment it is set.
    uint32_t Evaluate(uint32_t) override { return high; }
    // Starts low, so a sensor that a test leaves alone gives no signal.
    uint32_t high = 0;
};

// The factory's test elements.
class RecordSeams {
public:
    RecordSeams() {
        ReplaceElementMaker(kHostileType, MakeRecordElement<kHostileType>);
        ReplaceElementMaker(kFriendlyType, MakeRecordElement<kFriendlyType>);
    }
    // A null maker puts the game's own element back for the type. The replacement reaches beyond
    // this object, so it must end with it, or tests that run later would still get test elements.
    ~RecordSeams() {
        ReplaceElementMaker(kHostileType, nullptr);
        ReplaceElementMaker(kFriendlyType, nullptr);
    }
    // A copy would take the makers off in its destructor while the first object still counts on
    // them.
    RecordSeams(const RecordSeams&) = delete;
    RecordSeams& operator=(const RecordSeams&) = delete;
};

// Fixture for a play state with an element factory, a memory pool, an offline store and a network
// object of its own. A test builds a level with MakeLevel, adds units, records or sensors, then
// drives SaveCheckpoint, RestartLevel or EndLevel directly and reads the state's fields. The
// network object and the player record outlive a level, so tests that build several levels in a
// row must allow for what the earlier ones left there.
class CheckpointTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        pool = std::make_unique<CMemoryManager>(64, size_t(1) << 20);
        // The network object gets its game before it starts up, and the global pointer is set once
        // it is running.
        onlineNet.SetGame(&online);
        onlineNet.StartupNetwork(false);
        g_NetInterface = &onlineNet;
        gui = std::make_unique<CGuiManager>();
    }
    void TearDown() override {
        // The play state goes first, while the gui, the network object and the pool it may use
        // still exist. The rest follows roughly in reverse order of SetUp, with the pool last.
        DropState();
        gui.reset();
        g_NetInterface = nullptr;
        onlineNet.SetGame(nullptr);
        // Just one test creates these lists, so a null entry is normal and is skipped. The array
        // holds bare pointers: its entries are released first, then the array, and the entry is
        // set to null so that no stale pointer stays in the game object.
        for (auto& group : game->recordLists)
            for (NX_CPtrArray*& list : group) {
                if (!list)
                    continue;
                for (int32_t i = 0; i < list->GetCount(); ++i)
                    std::free(list->GetAt(i));  // plain blocks, as the game frees them
                delete list;
                list = nullptr;
            }
        PlayTest::TearDown();
        particles.Clear();  // its records go back to the pool before the pool goes
        pool.reset();
    }

    // The play state goes with what a restart and checkpoints made for it.
    void DropState() {
        // Returning early on an empty state lets this be called freely: MakeLevel calls it before
        // the first level exists, and TearDown calls it after a test may have dropped the state
        // itself.
        if (!state)
            return;
        // The menu, popup texts and saved bot states are reached through the play state, so they
        // are deleted before it. Each pointer or list is cleared right after, which leaves nothing
        // stale for the state's own destructor.
        RecordingPlaystate& play = Play();
        delete play.hudMenu;
        play.hudMenu = nullptr;
        for (int32_t i = 0; i < play.popupTexts.GetCount(); ++i)
            delete play.popupTexts.Get<CPopupText>(i);
        play.popupTexts.RemoveAll();
        for (int32_t i = 0; i < play.savedBotStates.GetCount(); ++i)
            delete play.savedBotStates.Get<CBotState>(i);
        play.savedBotStates.RemoveAll();
        state.reset();
    }

    // A single-player level of the two presets, in its running phase.
    RecordingPlaystate& MakeLevel(int32_t levelPlayers = 1) {
        // The previous level is destroyed here, so a test may call this in a loop, but a reference
        // to an earlier play state, or to a unit in it, must not be used afterwards.
        DropState();
        RecordingPlaystate& play = MakePlay(levelPlayers);
        EXPECT_EQ(LoadEmptyLevel(play), kResultSuccess);
        // The player count goes to the play state and to the header alike. With the default of 1
        // checkpoints and restarts work; a test passes 2 to see them refused.
        play.levelHeader.maxPlayers = levelPlayers;
        play.levelHeader.spawnProximity = 500.0f;
        play.AddPreset(new CPreset(kHostilePreset, kHostileType, "Ball", 0), 0);
        play.AddPreset(new CPreset(kFriendlyPreset, kFriendlyType, "Text", 0), 0);
        play.phase = kPhaseRunning;
        return play;
    }

    // The local player's unit at (100, 50), the level start's checkpoint taken.
    CKeltoUnit& AddUnitAtLevelStart() {
        // After this call checkpointCount is 1, and the next checkpoint is the first one that
        // shows a burst and texts. The player is added before the unit that belongs to it.
        AddPlayer(0);
        CKeltoUnit& unit = AddUnit(0, Vec3{100.0f, 50.0f, 0.0f});
        EXPECT_EQ(Play().SaveCheckpoint(unit.body->position), 0) << "the level start";
        return unit;
    }
    // A checkpoint element at (300, -20) whose input is the switch sensor 7.
    void AddCheckpointElement(SwitchSensor*& input, CEnemy*& element) {
        // Results come back through reference parameters because the ASSERT macros need a function
        // returning void; callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop on a failure in
        // here. The sensor is handed to the snapshot and the element to the play state, so the
        // test deletes neither. Once the element has fired and left the level, its pointer must
        // not be used.
        input = new SwitchSensor(7);
        Play().levelSnapshot->AddSensor(input);
        element = CreateElement(kElementCheckpoint, 9, Vec3{300.0f, -20.0f, 0.0f}, nullptr, "", 0, 0);
        ASSERT_NE(element, nullptr);
        // The link is by number: 7 is the id given to the sensor above, while 9 is the element's
        // own id.
        element->SetInputId(7);
        ASSERT_EQ(Play().AddElement(element, 1), 1u);
    }

    // Adds a description to the snapshot, which keeps the pointer; no element exists until
    // SpawnRecordedElement or SpawnPendingElements makes one. The record is returned so that a
    // test can set further fields, such as the input id. A text too long for the field is cut to
    // fit.
    ElementRecord* AddRecord(uint32_t elementId, int32_t presetId, const char* text = "") {
        auto* record = new ElementRecord();
        record->elementId = elementId;
        record->presetId = uint32_t(presetId);
        std::snprintf(record->text, sizeof record->text, "%s", text);
        Play().levelSnapshot->records.Add(record);
        return record;
    }

    // Ids come in list order, so comparing with a vector checks the order as well as the contents.
    // An element that stayed through a restart stands ahead of those made anew after it.
    std::vector<uint32_t> ElementIds() const {
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < state->elements.GetCount(); ++i)
            ids.push_back(state->elements.Get<CEnemy>(i)->elementId);
        return ids;
    }

    // The tasks the online object started after the one of that id, oldest first.
    std::vector<const CNetTask*> Tasks(uint32_t after = 0) {
        // A task moves from the pending to the finished list as the network is updated, so both
        // are read. Sorting by id then gives the order in which the tasks were started, whichever
        // list they are in.
        std::vector<const CNetTask*> tasks;
        NX_CPtrArray& pending = NetInterfaceProbe::Pending(onlineNet);
        for (int32_t i = 0; i < pending.GetCount(); ++i)
            tasks.push_back(pending.Get<CNetTask>(i));
        NX_CPtrArray& finished = NetInterfaceProbe::Finished(onlineNet);
        for (int32_t i = 0; i < finished.GetCount(); ++i)
            tasks.push_back(finished.Get<CNetTask>(i));
        std::sort(tasks.begin(), tasks.end(), [](const CNetTask* a, const CNetTask* b) { return a->id < b->id; });
        // The given id itself is dropped too. With 0 nothing is dropped, since 0 stands for no
        // task.
        std::erase_if(tasks, [after](const CNetTask* task) { return task->id <= after; });
        return tasks;
    }
    // Gives 0 when there is no task yet, which as the argument of Tasks means no lower limit. A
    // test takes this before an action to see just the tasks the action started.
    uint32_t LastTaskId() {
        const std::vector<const CNetTask*> tasks = Tasks();
        return tasks.empty() ? 0 : tasks.back()->id;
    }

    RecordSeams recordSeams;
    std::unique_ptr<CMemoryManager> pool;
    // The order of these members matters: the store is built on the world and the network object
    // holds a pointer to the store. Members are destroyed in reverse order, so each goes before
    // the one it was built on.
    OfflineStoreWorld world;
    OfflineStore store{world, 1, "one"};
    CNetInterface onlineNet{&store, &clock, false};
    std::unique_ptr<CGuiManager> gui;
};

TEST_F(CheckpointTest, RestartingAtTheLevelStartResetsTheTimerAndIsNoRestart) {
    RecordingPlaystate& play = MakeLevel();
    ASSERT_EQ(play.SaveCheckpoint(Vec3{}), 0);
    EXPECT_EQ(play.checkpointCount, 1);
    // Both counters are set well away from 0, so a restart that forgot to reset one of them would
    // show.
    play.levelTimer = 500;
    play.framesSinceCheckpoint = 500;
    play.RestartLevel(0);
    EXPECT_EQ(play.levelTimer, 0) << "back at the start the clock starts again";
    EXPECT_EQ(play.restartCount, 0) << "a restart of the level start does not count";
    EXPECT_EQ(play.framesSinceCheckpoint, 0);
    EXPECT_EQ(play.inputBlocked, 0u);
    EXPECT_EQ(play.phase, kPhaseRunning);

    // The second checkpoint is taken at 700 and the clock then runs on to 900. The restart must
    // bring back 700, neither 0 nor 900, which tells a saved time from a plain reset.
    play.levelTimer = 700;
    ASSERT_EQ(play.SaveCheckpoint(Vec3{}), 0);
    play.levelTimer = 900;
    play.RestartLevel(1);
    EXPECT_EQ(play.levelTimer, 700) << "a later checkpoint keeps its time";
    EXPECT_EQ(play.restartCount, 1);
    EXPECT_EQ(play.inputBlocked, 1u) << "the pause menu's restart blocks input for the rest of the frame";
    // The count does not depend on the argument: 1 and 0 both add one restart, and the argument
    // decides only the input block checked above.
    play.RestartLevel(0);
    EXPECT_EQ(play.restartCount, 2);
}

// Back at the level start the scripts take their first step in the restart
// itself, as they do when the level starts; at a later checkpoint they wait
// for the next frame.
TEST_F(CheckpointTest, RestartingAtTheLevelStartStepsTheScriptsAtOnce) {
    for (const int32_t checkpoints : {1, 2}) {
        RecordingPlaystate& play = MakeLevel();
        // Both passes share one script system. The global that the script creates in the first
        // pass must be gone before the second, where the test expects not to find it.
        scripts.ResetScripts(1);
        ASSERT_TRUE(scripts.StartScriptThread("Start.txt", "create(\"Var\", \"started\", 1, \"global\");"));
        // The thread has been started but has not run when the checkpoints are taken, so the
        // object "started" can appear only if the restart itself steps the scripts. One checkpoint
        // means the level start, two mean a later one.
        for (int32_t i = 0; i < checkpoints; ++i)
            ASSERT_EQ(play.SaveCheckpoint(Vec3{}), 0);
        play.RestartLevel(0);
        EXPECT_EQ(scripts.FindObject("started", 0) != nullptr, checkpoints == 1) << checkpoints << " checkpoints";
    }
    scripts.ResetScripts(1);
}

TEST_F(CheckpointTest, ACheckpointIsRefusedWithSeveralPlayersOrWhileTheUnitIsLost) {
    const struct {
        const char* what;
        int32_t levelPlayers;
        int32_t phase;
        // The value SaveCheckpoint returns: 0 when the checkpoint is taken, 1 when it is refused.
        int32_t answer;
    } cases[] = {
        {"one player, running", 1, kPhaseRunning, 0},
        {"one player, level over", 1, kPhaseLevelOver, 0},
        {"one player, dead phase", 1, kPhaseDead, 1},
        {"two players", 2, kPhaseRunning, 1},
    };
    for (const auto& c : cases) {
        RecordingPlaystate& play = MakeLevel(c.levelPlayers);
        play.phase = c.phase;
        // Any time other than 0 will do: a taken checkpoint stores 40, while a refused one leaves
        // the stored time at 0.
        play.levelTimer = 40;
        EXPECT_EQ(play.SaveCheckpoint(Vec3{}), c.answer) << c.what;
        EXPECT_EQ(play.checkpointCount, c.answer ? 0 : 1) << c.what;
        EXPECT_EQ(play.checkpointTimer, c.answer ? 0 : 40) << c.what;
    }

    RecordingPlaystate& play = MakeLevel(2);
    play.levelTimer = 40;
    // The argument 1 would block input in a single-player level, so the unblocked input below
    // shows that the call did nothing at all.
    play.RestartLevel(1);
    EXPECT_EQ(play.levelTimer, 40) << "no restart with several players";
    EXPECT_EQ(play.inputBlocked, 0u);
}

TEST_F(CheckpointTest, TheRestartReturnsTheHudCameraAndScriptSwitchesOfTheCheckpoint) {
    RecordingPlaystate& play = MakeLevel();
    CCamera& camera = StartRenderer();
    play.hud.barsOn = 1;
    play.hud.barHeight = kBarHeightShown;
    play.hud.noPause = 1;
    play.hud.timerStopped = 1;
    // The hold mode matters for the last camera checks, since it is for a held camera that the
    // restart puts the eye back to x 12 and y -8.
    play.cameraMode = kCameraHoldTarget;
    play.cameraTargetHeight = -650.0f;
    play.cameraTarget = Vec3{30.0f, 40.0f, 0.0f};
    play.cameraTargetName = "guide";
    camera.eye = Vec3{12.0f, -8.0f, -700.0f};
    ASSERT_EQ(play.SaveCheckpoint(Vec3{5.0f, 6.0f, 0.0f}), 0);

    // Each saved value is now overwritten with a different one, so a field the restart forgets
    // keeps the wrong value and fails its check. The eye's z is the same in both places and is not
    // checked.
    play.hud = HudBlock{};
    play.cameraMode = kCameraFollowLocal;
    play.cameraTargetHeight = -900.0f;
    play.cameraTarget = Vec3{};
    play.cameraTargetName = "other";
    camera.eye = Vec3{300.0f, 300.0f, -700.0f};
    // From here on come things a checkpoint does not keep: the pulse, a popup, a projectile and a
    // log message. The restart must clear them, not bring them back. The popup and the projectile
    // are handed over to the play state's lists.
    play.multiplierPulse = 20;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    play.popupTexts.Add(new CPopupText(kPopupScore, "100", white, Vec3{}));
    play.projectiles.Add(new CProjectile(nullptr, white, 5.0f, Vec3{}, Vec3{}, 0.0f, 0, "shot", 0));
    gui->AddLogMessage("guide", "hello");

    play.RestartLevel(0);
    EXPECT_EQ(play.hud.barsOn, 1u);
    EXPECT_EQ(play.hud.barHeight, kBarHeightShown);
    EXPECT_EQ(play.hud.noPause, 1u);
    EXPECT_EQ(play.hud.timerStopped, 1u);
    EXPECT_EQ(play.cameraMode, kCameraHoldTarget);
    EXPECT_EQ(play.cameraTargetHeight, -650.0f);
    // This is not a saved value: the restart sets the height itself, while the target height of
    // -650 comes from the checkpoint.
    EXPECT_EQ(play.cameraHeight, -200.0f) << "the camera comes down from near the level";
    EXPECT_EQ(play.cameraTargetName, "guide");
    EXPECT_EQ(camera.eye.x, 12.0f) << "a held camera goes back to where it stood";
    EXPECT_EQ(camera.eye.y, -8.0f);
    EXPECT_EQ(play.multiplierPulse, 0);
    EXPECT_EQ(play.popupTexts.GetCount(), 0);
    EXPECT_EQ(play.projectiles.GetCount(), 0);
    EXPECT_EQ(gui->GetMessageLogCount(), 0);
}

TEST_F(CheckpointTest, ElementsAliveAtTheCheckpointOrMadeAfterItComeBackFromTheirRecords) {
    RecordingPlaystate& play = MakeLevel();
    CLevelSnapshot& snapshot = *play.levelSnapshot;
    AddRecord(1, kFriendlyPreset, "text");  // a text: made at the start, yet deleted by a restart
    AddRecord(2, kFriendlyPreset);          // unmarked: it stays and returns to its checkpoint state
    AddRecord(3, kHostilePreset);           // killed before the checkpoints
    AddRecord(4, kHostilePreset);           // alive at the second checkpoint
    AddRecord(5, kHostilePreset);           // made after the second checkpoint
    for (uint32_t id : {1u, 2u, 3u, 4u})
        ASSERT_EQ(snapshot.SpawnRecordedElement(id, 0), 1u);
    // Ids 1 to 4 stand at indices 0 to 3, so index 2 is element 3. The list does not delete what
    // it holds, so the element is deleted and its entry removed by hand, as if it had been killed.
    delete play.elements.Get<CEnemy>(2);
    play.elements.RemoveAt(2);
    ASSERT_EQ(play.SaveCheckpoint(Vec3{}), 0);
    // The second save makes this a checkpoint after the level start, so the restart goes back to a
    // state in which element 3 was already dead.
    ASSERT_EQ(play.SaveCheckpoint(Vec3{}), 0);
    ASSERT_EQ(snapshot.SpawnRecordedElement(5, 0), 1u);
    ASSERT_EQ(ElementIds(), (std::vector<uint32_t>{1, 2, 4, 5}));
    // Index 1 holds element 2, the one that survives the restart and then stands at index 0. The
    // cast holds because the replaced makers produce TestElement objects. The count is compared
    // with its earlier value, so restores made before this point do not matter.
    const int32_t restoresBefore = static_cast<TestElement*>(play.elements.Get<CEnemy>(1))->restores;

    play.RestartLevel(0);
    EXPECT_EQ(ElementIds(), (std::vector<uint32_t>{2})) << "every marked element goes";
    EXPECT_EQ(static_cast<TestElement*>(play.elements.Get<CEnemy>(0))->restores, restoresBefore + 1);

    AddUnit(0, Vec3{});
    // The restart removes elements and marks their records as pending; this call makes them. That
    // is why the list held just element 2 a moment ago and now has 1, 4 and 5 added behind it.
    snapshot.SpawnPendingElements();
    EXPECT_EQ(ElementIds(), (std::vector<uint32_t>{2, 1, 4, 5}))
        << "the text, the enemy alive at the checkpoint and the one made after it are there again; the one "
           "killed before the checkpoint is not";
}

TEST_F(CheckpointTest, ElementsOfTheCheckpointGoneSinceAreMadeAnewAndTheRecordsEnterTheHash) {
    RecordingPlaystate& play = MakeLevel();
    CLevelSnapshot& snapshot = *play.levelSnapshot;
    AddRecord(1, kHostilePreset);           // alive at the checkpoint, killed after it
    AddRecord(2, kFriendlyPreset, "text");  // a text shown at the checkpoint and gone since
    AddRecord(3, kHostilePreset);           // alive at the checkpoint and at the restart
    for (uint32_t id : {1u, 2u, 3u})
        ASSERT_EQ(snapshot.SpawnRecordedElement(id, 0), 1u);
    ASSERT_EQ(play.SaveCheckpoint(Vec3{}), 0);
    CStateHash atCheckpoint;
    atCheckpoint.Collect(play);
    // Counting down keeps the indices right: index 1, element 2, is removed first, then index 0,
    // element 1, which leaves element 3. Counting up would shift the list under the loop.
    for (int32_t i = 1; i >= 0; --i) {
        delete play.elements.Get<CEnemy>(i);
        play.elements.RemoveAt(i);
    }
    ASSERT_EQ(ElementIds(), (std::vector<uint32_t>{3}));

    play.RestartLevel(0);
    EXPECT_TRUE(ElementIds().empty());
    CStateHash restarted;
    restarted.Collect(play);
    // Picks the part of the hash that covers the element records, so differences elsewhere in the
    // state do not matter. It gives 0 when there is no such entry, and the check for a nonzero
    // value below keeps two absent entries from passing as equal.
    const auto records = [](const CStateHash& hash) {
        for (const StateHashEntry& entry : hash.GetEntries())
            if (entry.kind == kHashElementRecords)
                return entry.hash;
        return uint64_t(0);
    };
    ASSERT_NE(records(atCheckpoint), 0u);
    // At the checkpoint the three records had living elements, and now they have none. Were the
    // records left out of the hash, the two values would be the same.
    EXPECT_NE(records(restarted), records(atCheckpoint)) << "all three are pending again";
    AddUnit(0, Vec3{});
    snapshot.SpawnPendingElements();
    EXPECT_EQ(ElementIds(), (std::vector<uint32_t>{1, 2, 3})) << "each made anew from its record";
    CStateHash again;
    again.Collect(play);
    EXPECT_EQ(records(again), records(atCheckpoint)) << "the records as they were at the checkpoint";
}

TEST_F(CheckpointTest, TextsOfTheCheckpointsTimeAreBackWaitingAfterARestart) {
    ReplaceElementMaker(kFriendlyType, nullptr);  // the game's own text
    RecordingPlaystate& play = MakeLevel();
    CLevelSnapshot& snapshot = *play.levelSnapshot;
    auto* high = new SwitchSensor(9);
    // A text starts once its input is high. Texts 2 to 5 use sensor 9 and run at once, while text
    // 1 uses sensor 10 and keeps waiting.
    high->high = 1;
    snapshot.AddSensor(high);
    snapshot.AddSensor(new SwitchSensor(10));  // stays low
    const auto text = [&](uint32_t id, int32_t input) {
        AddRecord(id, kFriendlyPreset)->inputId = uint32_t(input);
    };
    text(1, 10);  // waiting at the checkpoint and at the restart
    text(2, 9);   // showing at the checkpoint
    text(3, 9);   // shown at the checkpoint and gone since
    text(4, 9);   // finished before the checkpoint
    text(5, 9);   // made after the checkpoint
    for (uint32_t id : {1u, 2u, 3u, 4u})
        ASSERT_EQ(snapshot.SpawnRecordedElement(id, 0), 1u);
    // Looks the text up anew on each call, because elements are deleted and remade during the
    // test. Null means either that the id is gone or that the element is not of the game's text
    // class.
    const auto find = [&](uint32_t id) -> CEnText* {
        for (int32_t i = 0; i < play.elements.GetCount(); ++i)
            if (play.elements.Get<CEnemy>(i)->elementId == id)
                return dynamic_cast<CEnText*>(play.elements.Get<CEnemy>(i));
        return nullptr;
    };
    const auto frame = [&] {
        // Sensor signals are reset first, so the elements read a fresh value in this frame. Dead
        // elements are removed only after the update loop, since removing them inside it would
        // shift the list.
        for (int32_t i = 0; i < snapshot.sensors.GetCount(); ++i)
            snapshot.sensors.Get<CSensor>(i)->ResetSignal();
        for (int32_t i = 0; i < play.elements.GetCount(); ++i)
            play.elements.Get<CEnemy>(i)->Update();
        RemoveDeadElements(play);
    };
    ASSERT_NE(find(4), nullptr) << "the game's text class";
    // The durations are cut short so that the texts end at chosen times. Text 4 takes 1 tick per
    // stage and is gone within the first seven frames. Text 3 idles for 5 ticks, so it is still
    // there after seven frames and gone after five more. Text 2 keeps its long settings and is
    // still showing.
    find(4)->startDuration = find(4)->idleTicks = find(4)->endDuration = 1;
    find(3)->startDuration = 1;
    find(3)->idleTicks = 5;
    find(3)->endDuration = 1;
    for (int32_t i = 0; i < 7; ++i)
        frame();
    ASSERT_EQ(find(4), nullptr) << "finished";
    ASSERT_NE(find(3), nullptr);
    ASSERT_EQ(find(2)->spawned, kTextShowing);
    ASSERT_EQ(play.SaveCheckpoint(Vec3{}), 0);
    for (int32_t i = 0; i < 5; ++i)
        frame();
    ASSERT_EQ(find(3), nullptr) << "gone after the checkpoint";
    ASSERT_EQ(snapshot.SpawnRecordedElement(5, 0), 1u);

    play.RestartLevel(0);
    snapshot.SpawnPendingElements();
    // Text 4 does not return because it had finished before the checkpoint. Text 5 was made after
    // the checkpoint, yet its record is pending again too.
    EXPECT_EQ(ElementIds(), (std::vector<uint32_t>{1, 2, 3, 5}));
    for (uint32_t id : {1u, 2u, 3u, 5u}) {
        ASSERT_NE(find(id), nullptr) << id;
        EXPECT_EQ(find(id)->spawned, kTextWaiting) << id;
        // Texts 3 and 5 must agree here although the test cut text 3 to 1: the remade element
        // takes its settings from the record, not from the element that was deleted.
        EXPECT_EQ(find(id)->startDuration, 60) << id << ": its settings whole again";
    }
}

// Every field of a bot's checkpoint record, as text, so a difference names the field.
std::vector<std::string> BotStateFields(const CBotState& s) {
    // std::to_string writes six decimals, so smaller differences between two floats do not show. A
    // field added to CBotState must be added to the list below as well, or a restore that loses it
    // will pass unnoticed.
    auto v = [](const Vec3& p) { return std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z); };
    auto c = [](const BotColour& p) { return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b); };
    return {"name " + s.name, "primary " + c(s.primaryTarget), "secondary " + c(s.secondaryTarget),
            "emotion " + std::to_string(s.emotion), "mode " + std::to_string(s.modeWord), "chase " + v(s.chasePoint),
            "target " + v(s.target), "screen " + v(s.screenPosition), "placed " + v(s.lastPlacedTarget),
            "world " + std::to_string(s.worldMode), "anchored " + std::to_string(s.anchored),
            "autolook " + std::to_string(s.autoLookOff), "custom " + std::to_string(s.customLookSpeed),
            "lookspeed " + std::to_string(s.lookSpeed), "lookat " + std::to_string(s.lookAtFlag),
            "lookpoint " + v(s.lookAtPoint), "gaze " + v(s.gazePoint), "box " + std::to_string(s.boxWidth),
            "sparkles " + std::to_string(s.sparkles), "screenface " + v(s.screenFace)};
}

TEST_F(CheckpointTest, BotsReturnToTheirCheckpointAndLateOnesGo) {
    RecordingPlaystate& play = MakeLevel();
    auto* guide = new CBot(&scripts, "guide", 0.5f, 0.5f, 0.5f, 0.1f, 0.2f, 0.3f);
    guide->PlaceAt(Vec3{10.0f, 20.0f, 0.0f});
    auto* helper = new CBot(&scripts, "helper");
    helper->PlaceAt(Vec3{-5.0f, 0.0f, 0.0f});
    ASSERT_EQ(play.AddBot(guide, 1), 1u);
    ASSERT_EQ(play.AddBot(helper, 1), 1u);
    // Every field away from its default, so a field the restore forgets shows.
    guide->SetColor(0.9f, 0.8f, 0.7f);
    guide->SetSecondaryColor(0.6f, 0.5f, 0.4f);
    guide->SetEmotion("happy");
    guide->modeWord = 7;
    guide->LookAtWorld(Vec3{1.0f, 2.0f, 3.0f});
    guide->gazePoint = Vec3{4.0f, 5.0f, 6.0f};
    guide->autoLookOff = 1;
    guide->customLookSpeed = 1;
    guide->lookSpeed = 0.25f;
    guide->SetBoxWidth(900.0f);
    guide->sparkles = 0;
    // The expected values are read back from the bot instead of being written out, so the
    // comparison does not depend on how the setters convert their arguments. SaveState is used the
    // same way after the restart.
    CBotState before;
    guide->SaveState(before);
    CBotState helperBefore;
    helper->SaveState(helperBefore);
    ASSERT_EQ(play.SaveCheckpoint(Vec3{}), 0);

    guide->MoveToWorld(Vec3{99.0f, 99.0f, 0.0f});
    guide->SetEmotion("angry");
    guide->modeWord = 0;
    guide->Say("Half a line");
    // Taking the bot off the list does not delete it, so that is done separately. The saved state
    // is then what remains of it.
    play.bots.RemoveAt(1);  // a script deletes "helper"
    delete helper;
    ASSERT_EQ(play.AddBot(new CBot(&scripts, "late"), 1), 1u);

    play.RestartLevel(0);
    ASSERT_EQ(play.bots.GetCount(), 2);
    // Comparing the pointer, not the name, tells a bot restored in place from one deleted and made
    // again. Scripts or other objects that refer to the bot rely on the difference.
    EXPECT_EQ(play.bots.Get<CBot>(0), guide) << "a bot that still exists is restored in place";
    CBotState after;
    guide->SaveState(after);
    EXPECT_EQ(BotStateFields(after), BotStateFields(before));
    // The bot had been sent to (99, 99), and the face is put straight at x 10 instead of
    // travelling back there.
    EXPECT_EQ(guide->facePosition.x, 10.0f) << "the face stands at the saved chase point";
    EXPECT_EQ(guide->speaking, 0u) << "the line is gone";
    EXPECT_EQ(guide->rawText[0], '\0');
    EXPECT_EQ(guide->delay, -1);
    const CBot* back = play.bots.Get<CBot>(1);
    EXPECT_EQ(back->scriptName, "helper") << "a bot deleted after the checkpoint comes back";
    CBotState helperAfter;
    back->SaveState(helperAfter);
    EXPECT_EQ(BotStateFields(helperAfter), BotStateFields(helperBefore));
}

TEST_F(CheckpointTest, ACheckpointAfterTheStartShowsTheBurstAndItsTexts) {
    const struct {
        const char* what;
        int32_t gameMode;
        int32_t score;
        int32_t timer;
        // The popups expected, in the order they are added. Mode 0 shows the score with dots
        // between thousands, and nothing when it is 0. Mode 1 shows the level time: 3600 ticks at
        // 60 per second give 01:00.000. Mode 2 shows no value.
        std::vector<std::string> texts;
    } cases[] = {
        {"score mode with points", 0, 1234567, 10, {"Checkpoint", "1.234.567"}},
        {"score mode without points", 0, 0, 10, {"Checkpoint"}},
        {"time mode", 1, 50, 3600, {"Checkpoint", "01:00.000"}},
        {"cinematic mode", 2, 50, 3600, {"Checkpoint"}},
    };
    for (const auto& c : cases) {
        RecordingPlaystate& play = MakeLevel();
        // The particles are not part of the level, so those of the previous case would otherwise
        // be counted here.
        particles.Clear();
        players->localRecord->counters[kScoreCounter] = c.score;
        play.levelHeader.gameMode = c.gameMode;
        play.levelTimer = c.timer;
        CKeltoUnit& unit = AddUnit(0, Vec3{100.0f, 50.0f, 0.0f});
        ASSERT_EQ(play.SaveCheckpoint(Vec3{}), 0);
        EXPECT_EQ(play.popupTexts.GetCount(), 0) << c.what << ": the level start shows nothing";
        EXPECT_EQ(particles.particles.GetCount(), 0) << c.what;

        // Set to 30 so that the return to 0 after the second checkpoint can be seen.
        play.framesSinceCheckpoint = 30;
        ASSERT_EQ(play.SaveCheckpoint(Vec3{}), 0);
        EXPECT_EQ(play.framesSinceCheckpoint, 0) << c.what;
        EXPECT_EQ(particles.particles.GetCount(), 55) << c.what;
        ASSERT_EQ(play.popupTexts.GetCount(), int32_t(c.texts.size())) << c.what;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            const CPopupText* text = play.popupTexts.Get<CPopupText>(int32_t(i));
            EXPECT_EQ(std::string(text->text), c.texts[i]) << c.what;
            EXPECT_EQ(text->kind, kPopupCheckpoint) << c.what;
            // A single text stands at the unit's own height. Two are moved apart by the same
            // distance, the title 8.75 up and the value 8.75 down, so that they do not cover each
            // other.
            const float lift = c.texts.size() == 1 ? 0.0f : (i == 0 ? 8.75f : -8.75f);
            EXPECT_EQ(text->position.y, unit.body->position.y + lift) << c.what;
            EXPECT_EQ(text->colour[0], unit.colour[0]) << c.what;
        }
        players->localRecord->counters[kScoreCounter] = 0;
    }
}

// The whole road of a checkpoint in play: the element's input rises, the
// element asks, and the play state's next frame saves the checkpoint at the
// element's place, with the burst and the text at the local unit.
TEST_F(CheckpointTest, ACheckpointElementWhoseInputRisesSavesAtItsPlaceWithTheBurstAndTextAtTheUnit) {
    RecordingPlaystate& play = MakeLevel();
    CKeltoUnit& unit = AddUnitAtLevelStart();
    SwitchSensor* input = nullptr;
    CEnemy* element = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddCheckpointElement(input, element));
    particles.Clear();
    // The game fills the table at start-up; keep the other tests' table as it was.
    const std::vector<int32_t> table(g_RandomTable, g_RandomTable + kRandomTableSize);
    const uint32_t index = g_RandomTableIndex;
    FillRandomTable();
    const uint32_t tableBefore = g_RandomTableIndex;
    int32_t grey = 0;

    // One frame in the game's order: the sensors are evaluated, the element reads its input, then
    // the play state steps. The first round runs with a low input to show that the rise, and not
    // the mere presence of the element, asks for the checkpoint.
    play.levelSnapshot->UpdateLogic();
    element->Update();
    // The qualified name calls CPlaystate's own step directly, past whatever RecordingPlaystate
    // may put in its place.
    play.CPlaystate::UpdateState();
    EXPECT_EQ(play.checkpointCount, 1) << "a low input asks for nothing";

    input->high = 1;
    play.levelSnapshot->UpdateLogic();
    element->Update();
    EXPECT_EQ(element->dead, 1u) << "it fires once";
    EXPECT_EQ(play.checkpointCount, 1) << "taken at the top of the next frame";
    play.CPlaystate::UpdateState();
    ASSERT_EQ(play.checkpointCount, 2);
    EXPECT_EQ(play.savedCheckpointPosition.x, 300.0f) << "the element's place, not the unit's";
    EXPECT_EQ(play.savedCheckpointPosition.y, -20.0f);
    const std::vector<std::string> log = ReadLogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "Checkpoint 2 at 300, -20"), log.end()) << ::testing::PrintToString(log);

    ASSERT_EQ(particles.particles.GetCount(), 55);
    // The loop tells the two kinds of particle apart by the fourth colour value alone, which works
    // only while the unit's own differs from 0.65.
    ASSERT_NE(unit.colour[3], 0.65f);
    for (int32_t i = 0; i < particles.particles.GetCount(); ++i) {
        const ParticleRecord& p = *particles.particles.Get<ParticleRecord>(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(p.position.x, 100.0f) << "every particle starts at the unit";
        EXPECT_EQ(p.position.y, 50.0f);
        // The bursts fly out at 1.25 to 1.5 units per frame. The velocity is stored as two
        // components, so the rebuilt length gets a margin of 0.001 for rounding.
        const float speed = std::sqrt(p.velocity[0] * p.velocity[0] + p.velocity[1] * p.velocity[1]);
        EXPECT_GE(speed, 1.249f);
        EXPECT_LE(speed, 1.501f);
        EXPECT_GE(p.lifeTotal, 72);
        // The upper limit is 72 + 14 + 9 = 95 ticks.
        EXPECT_LE(p.lifeTotal, 72 + 14 + 9) << "the burst's own spread, then the particle's";
        EXPECT_GE(p.size, 1.75f * 4.0f);
        EXPECT_LE(p.size, 3.75f * 4.0f);
        EXPECT_EQ(p.damping, 0.98f);
        for (int32_t c = 0; c < 3; ++c) {
            EXPECT_GE(p.colour[c], 0.0f);
            EXPECT_LE(p.colour[c], 1.1f);
        }
        // Most take the unit's colour, the rest a pale grey.
        EXPECT_TRUE(p.colour[3] == unit.colour[3] || p.colour[3] == 0.65f) << p.colour[3];
        grey += p.colour[3] == 0.65f ? 1 : 0;
    }
    // The colours are drawn at random, so the limits are loose: at least 1 grey particle and at
    // most 26, as 55 / 2 is 27 in whole numbers.
    EXPECT_GT(grey, 0);
    EXPECT_LT(grey, 55 / 2);
    EXPECT_NE(g_RandomTableIndex, tableBefore) << "the burst draws from the pre-drawn table";
    std::copy(table.begin(), table.end(), g_RandomTable);
    g_RandomTableIndex = index;

    ASSERT_EQ(play.popupTexts.GetCount(), 1) << "no score, so no value text";
    const CPopupText& text = *play.popupTexts.Get<CPopupText>(0);
    EXPECT_STREQ(text.text, "Checkpoint");
    EXPECT_EQ(text.kind, kPopupCheckpoint);
    EXPECT_EQ(text.position.x, 100.0f);
    EXPECT_EQ(text.position.y, 50.0f);
    for (int32_t c = 0; c < 3; ++c)
        EXPECT_EQ(text.colour[c], unit.colour[c]) << "in the unit's colour";
    EXPECT_EQ(play.elements.GetCount(), 0) << "a fired checkpoint leaves the level";
}

TEST_F(CheckpointTest, ACheckpointElementFiringAsTheUnitDiesKeepsTheCheckpoint) {
    RecordingPlaystate& play = MakeLevel();
    CKeltoUnit& unit = AddUnitAtLevelStart();
    SwitchSensor* input = nullptr;
    CEnemy* element = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddCheckpointElement(input, element));

    // With this rule the death leads to the dead phase, in which SaveCheckpoint refuses. A request
    // left waiting for the next frame would therefore be lost.
    play.FindPlayer(0)->rules.deathHandling = kDeathRespawn;  // a lost unit ends in the dead phase
    // One frame: the element's input rises and the unit is lost.
    input->high = 1;
    unit.dead = 1;
    // This one step evaluates the sensor, updates the element and handles the death, so both
    // events fall in the same frame. By its end the phase is already the dead one and the
    // checkpoint must have been taken.
    play.CPlaystate::UpdateState();
    EXPECT_EQ(play.phase, kPhaseDead);
    ASSERT_EQ(play.checkpointCount, 2) << "the checkpoint reached on the frame of the death";
    EXPECT_EQ(play.savedCheckpointPosition.x, 300.0f);
    play.CPlaystate::UpdateState();
    EXPECT_EQ(play.checkpointCount, 2) << "taken once";

    play.RestartLevel(0);
    // The unit is read from the list again because the restart has replaced the one the test made.
    // Its place is compared with a margin of 1, not exactly.
    ASSERT_EQ(play.units.GetCount(), 1);
    EXPECT_NEAR(play.units.Get<CKeltoUnit>(0)->body->position.x, 300.0f, 1.0f) << "back at the new checkpoint";
}

// The restart empties the trail pool after it has spawned the unit again.
TEST_F(CheckpointTest, TheRestartedUnitHasLiveTrailsOfItsOwn) {
    CTrailPool trails;
    game->trailPool = &trails;
    RecordingPlaystate& play = MakeLevel();
    AddPlayer(0);
    AddUnit(0, Vec3{100.0f, 50.0f, 0.0f});
    ASSERT_EQ(play.SaveCheckpoint(Vec3{100.0f, 50.0f, 0.0f}), 0);
    play.RestartLevel(0);
    ASSERT_EQ(play.units.GetCount(), 1);
    const CKeltoUnit& unit = *play.units.Get<CKeltoUnit>(0);
    // The handle is signed and a negative one means no trail, so it is checked before it is used
    // as a slot number.
    ASSERT_GE(unit.trailHandle, 0);
    EXPECT_EQ(trails.GetSlot(uint32_t(unit.trailHandle)).state, kTrailInUse);
    std::vector<uint32_t> slots{uint32_t(unit.trailHandle)};
    for (int32_t i = 0; i < unit.droneGroup->drones.GetCount(); ++i) {
        const uint32_t slot = unit.droneGroup->drones.Get<CDrone>(i)->trailSlot;
        ASSERT_NE(slot, kNoTrailSlot) << i;
        EXPECT_EQ(trails.GetSlot(slot).state, kTrailInUse) << i;
        slots.push_back(slot);
    }
    // Once sorted, a slot held twice would stand next to itself, which is what adjacent_find looks
    // for. With no doubles, the pool's count must equal one slot for the unit plus one for each
    // drone; a higher count would mean slots left over from the unit before the restart.
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end()) << "no slot shared";
    EXPECT_EQ(trails.CountUsed(), int32_t(slots.size())) << "nothing else holds a slot";
    // The trail pool is a local object, so the level whose units hold its slots must go before it
    // does. The game's pointer is cleared for the same reason.
    DropState();
    game->trailPool = nullptr;
}

TEST_F(CheckpointTest, TheLevelEndDecidesTheOutcomeByKindAndWinCondition) {
    const struct {
        const char* what;
        uint32_t kind;
        int32_t winCondition;
        bool unit;
        int32_t score;
        bool won;
        // How far the score falls short of the minimum of 1500: 1200 points leave 300 missing. The
        // field stays 0 when the level was lost for another reason.
        int32_t missing;
    } cases[] = {
        {"win", kEndWin, 3, false, 0, true, 0},
        {"lose", kEndLose, 0, true, 0, false, 0},
        {"condition always", kEndWinCondition, 0, false, 0, true, 0},
        {"condition alive with a unit", kEndWinCondition, 1, true, 0, true, 0},
        {"condition alive without", kEndWinCondition, 1, false, 0, false, 0},
        {"score reached", kEndWinCondition, 2, false, 1500, true, 0},
        {"score short", kEndWinCondition, 2, false, 1200, false, 300},
        {"never", kEndWinCondition, 3, true, 99999, false, 0},
    };
    for (const auto& c : cases) {
        RecordingPlaystate& play = MakeLevel();
        *players->localRecord = CPlayerRecord();
        // The record was just replaced with a fresh one, since the result of the previous case
        // would still be in it.
        players->localRecord->counters[kScoreCounter] = c.score;
        play.levelHeader.winCondition = c.winCondition;
        play.levelHeader.minimumScore = 1500;
        if (c.unit)
            AddUnit(0, Vec3{});
        // The explicit kinds win over the header: kEndWin succeeds even under condition 3, which
        // is never met, and kEndLose fails even under condition 0, which is always met. The 7 is
        // stored in the player's record, where the second call with 3 must not replace it.
        play.EndLevel(c.kind, 7, nullptr);
        EXPECT_EQ(players->localRecord->won, c.won ? 1 : 0) << c.what;
        EXPECT_EQ(players->localRecord->missingPoints, c.missing) << c.what;
        EXPECT_EQ(players->localRecord->playWords[kPlayWordStartingAtSix], 7u) << c.what;
        EXPECT_EQ(play.phase, kPhaseLevelOver) << c.what;
        EXPECT_EQ(play.phaseFrames, 0) << c.what;
        EXPECT_EQ(play.cameraMode, kCameraHoldTarget) << c.what;

        play.EndLevel(kEndWin, 3, nullptr);
        EXPECT_EQ(players->localRecord->playWords[kPlayWordStartingAtSix], 7u) << c.what << ": a level ends once";
    }
}

TEST_F(CheckpointTest, WithSeveralPlayersTheBestTeamWins) {
    RecordingPlaystate& play = MakeLevel(2);
    CPlayer& local = AddPlayer(0);
    CPlayer& other = AddPlayer(1);
    CTeam& mine = AddTeam(1);
    CTeam& theirs = AddTeam(2);
    local.SetTeam(&mine);
    other.SetTeam(&theirs);
    // The teams differ by a single point, 4 against 5, so the local player loses on the comparison
    // alone.
    mine.scoreBonus = 4;
    theirs.scoreBonus = 5;
    const Vec3 at{70.0f, 80.0f, 0.0f};
    play.EndLevel(kEndWinCondition, 1, &at);
    EXPECT_EQ(players->localRecord->won, 0);
    EXPECT_EQ(play.cameraTarget.x, 70.0f) << "the camera holds on the given point";
    EXPECT_TRUE(Tasks().empty()) << "no score upload with several players";

    // The first level is destroyed here, so its references are replaced by new ones. With one team
    // there is nobody to beat, and its 5 points win.
    RecordingPlaystate& again = MakeLevel(2);
    CPlayer& local2 = AddPlayer(0);
    CTeam& mine2 = AddTeam(1);
    local2.SetTeam(&mine2);
    mine2.scoreBonus = 5;
    again.EndLevel(kEndWinCondition, 1, nullptr);
    EXPECT_EQ(players->localRecord->won, 1);
}

TEST_F(CheckpointTest, TheUploadRuleDecidesBetweenUploadAndDownloadsOnly) {
    const struct {
        const char* what;
        int32_t rule;
        uint32_t kind;
        bool ranked;
        bool upload;
        // When a ranked score is not uploaded, the four downloads start at once. When it is, none
        // starts yet, because they wait for the upload to end. An unranked level starts neither.
        int32_t downloads;
        uint32_t scoreCounts;
    } cases[] = {
        {"always, lost", 0, kEndLose, true, true, 0, 1},
        {"always, won", 0, kEndWin, true, true, 0, 1},
        {"win only, won", 1, kEndWin, true, true, 0, 1},
        {"win only, lost", 1, kEndLose, true, false, 4, 0},
        {"never, won", 2, kEndWin, true, false, 4, 0},
        {"never, unranked", 2, kEndWin, false, false, 0, 0},
        {"always, unranked", 0, kEndWin, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        RecordingPlaystate& play = MakeLevel();
        // The network object keeps the tasks of the earlier cases, so the id of the last one marks
        // where this case begins.
        const uint32_t before = LastTaskId();
        players->localRecord->counters[kScoreCounter] = 4321;
        play.levelHeader.uploadScore = c.rule;
        play.ranked = c.ranked ? 1 : 0;
        std::strcpy(play.leaderboardName, "Basics - Lesson 1");
        play.EndLevel(c.kind, 0, nullptr);

        const std::vector<const CNetTask*> tasks = Tasks(before);
        int32_t uploads = 0, downloads = 0;
        for (const CNetTask* task : tasks) {
            if (task->kind == kNetTaskUploadScore) {
                ++uploads;
                const NetBoardUpload* block = task->ParameterAs<NetBoardUpload>();
                ASSERT_NE(block, nullptr) << c.what;
                EXPECT_STREQ(block->name, "Basics - Lesson 1") << c.what;
                EXPECT_EQ(block->score, 4321) << c.what;
                EXPECT_EQ(play.uploadTask, task->id) << c.what;
            } else if (task->kind == kNetTaskDownloadEntries) {
                ++downloads;
            }
        }
        EXPECT_EQ(uploads, c.upload ? 1 : 0) << c.what;
        EXPECT_EQ(downloads, c.downloads) << c.what;
        EXPECT_EQ(players->localRecord->scoreCounts, c.scoreCounts) << c.what;
    }
}

TEST_F(CheckpointTest, ATimeLevelUploadsItsTimeInMilliseconds) {
    RecordingPlaystate& play = MakeLevel();
    play.levelHeader.gameMode = 1;
    play.levelHeader.uploadScore = 0;
    play.ranked = 1;
    std::strcpy(play.leaderboardName, "Outer Reach - Run");
    // 3661 ticks at 60 per second are 61016.67 milliseconds, and the fraction is dropped to give
    // 61016.
    play.levelTimer = 3661;
    play.EndLevel(kEndWin, 0, nullptr);
    const std::vector<const CNetTask*> tasks = Tasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->ParameterAs<NetBoardUpload>()->score, 61016);
}

TEST_F(CheckpointTest, AnUploadThatEndsStartsTheFourDownloadsWhoseEntriesGoToTheirSlots) {
    RecordingPlaystate& play = MakeLevel();
    // The downloads need lists to put their entries into, and the fixture starts without any.
    // TearDown frees both the lists and their entries.
    for (auto& group : game->recordLists)
        for (NX_CPtrArray*& list : group)
            list = new NX_CPtrArray(10);
    NetBoardFind find{};
    std::strcpy(find.name, "Seq - Level");
    // This task is run first so that the board exists by the time the score is uploaded to it.
    onlineNet.StartNetTask(kNetTaskFindBoard, &find, sizeof find);
    onlineNet.UpdateNetwork(false);
    players->localRecord->counters[kScoreCounter] = 900;
    play.levelHeader.uploadScore = 0;
    play.ranked = 1;
    std::strcpy(play.leaderboardName, "Seq - Level");
    play.EndLevel(kEndWin, 0, nullptr);
    ASSERT_NE(play.uploadTask, 0u);

    // Polling before the network has been updated must leave the upload waiting and start nothing.
    play.PollLeaderboardTasks();
    EXPECT_NE(play.uploadTask, 0u) << "still pending";
    // The limit of 4 rounds makes an upload that never ends fail at the check below instead of
    // hanging the test.
    for (int32_t i = 0; i < 4 && play.uploadTask != 0; ++i) {
        onlineNet.UpdateNetwork(false);
        play.PollLeaderboardTasks();
    }
    ASSERT_EQ(play.uploadTask, 0u);
    // Each row is a slot, the mode asked for and the range. Slots 4 to 7 take modes 0 to 3, and
    // mode 1 asks for a far larger range than the others.
    const int32_t requested[][3] = {{4, 0, 50}, {5, 1, 10000}, {6, 2, 50}, {7, 3, 50}};
    for (const auto& r : requested) {
        ASSERT_NE(play.downloadTasks[r[0]], 0u) << "slot " << r[0];
        for (const CNetTask* task : Tasks())
            if (task->id == play.downloadTasks[r[0]]) {
                EXPECT_EQ(task->ParameterAs<NetBoardDownload>()->mode, r[1]);
                EXPECT_EQ(task->ParameterAs<NetBoardDownload>()->range, r[2]);
            }
    }
    EXPECT_EQ(play.downloadTasks[0], 0u);

    // Six rounds give the four downloads time to finish; a slot goes back to 0 once its task has
    // been dealt with.
    for (int32_t i = 0; i < 6; ++i) {
        onlineNet.UpdateNetwork(false);
        play.PollLeaderboardTasks();
    }
    for (int32_t slot = 0; slot < kLeaderboardSlots; ++slot)
        EXPECT_EQ(play.downloadTasks[slot], 0u) << slot;
    const NX_CPtrArray* top = game->recordLists[1][3];
    ASSERT_EQ(top->GetCount(), 1) << "the global top holds the uploaded score";
    EXPECT_EQ(top->Get<LeaderboardEntry>(0)->score, 900);
    EXPECT_EQ(game->recordLists[0][0]->GetCount(), 0) << "slots without a task stay empty";
}

TEST_F(CheckpointTest, AWonLevelOfASequenceIsRecordedOnceAndNotInModdingMode) {
    CachedSequence basics(*game, "Basics", {{"Lesson 1", 1}, {"Lesson 2", 1}, {"Lesson 3", 1}});
    // The index counts from 0, so this is "Lesson 2".
    game->levelIndex = 1;

    game->userSequence = 1;
    MakeLevel().EndLevel(kEndWin, 0, nullptr);
    EXPECT_TRUE(basics.Completed().empty()) << "modding mode records no progress";

    game->userSequence = 0;
    MakeLevel().EndLevel(kEndLose, 0, nullptr);
    // Still locked after both the win in modding mode and the loss. The win that follows unlocks
    // index 1 and must leave index 2 alone.
    EXPECT_EQ(basics.collection.IsLevelUnlocked(1), 0u) << "a lost level is not completed";
    MakeLevel().EndLevel(kEndWin, 0, nullptr);
    EXPECT_EQ(basics.collection.IsLevelUnlocked(1), 1u);
    EXPECT_EQ(basics.collection.IsLevelUnlocked(2), 0u);
    EXPECT_NE(game->stateRequest.resultCode, 48) << "the progress was kept";
    EXPECT_TRUE(OsFileExists(UserFilePath("progress.bin")));

    // A save that fails is shown to the player.
    game->levelIndex = 2;
    // The hook fails the write step alone, with a full disk; returning 0 lets the other steps
    // through. It is removed before the result is checked, so later saves work again. The same
    // code 48 that was absent after the good save must now be requested.
    OsSetSaveFault([](OsSaveStep step, void*) { return step == OsSaveStep::Write ? ENOSPC : 0; });
    MakeLevel().EndLevel(kEndWin, 0, nullptr);
    OsSetSaveFault(nullptr);
    EXPECT_EQ(game->stateRequest.resultCode, 48);
}

TEST_F(CheckpointTest, CampaignLevelsUnlockTheirAchievements) {
    const struct {
        const char* what;
        int32_t collection;
        // The first campaign goes by levelA and the second by levelB; the other number is filler
        // in these rows. In the second campaign levels 0 and 4 give achievements 1 and 5, whatever
        // the number of restarts.
        int32_t levelA, levelB;
        const char* levelName;
        int32_t restarts;
        int32_t timer;
        int32_t deaths;
        uint32_t kind;
        // The expected numbers in the order they are unlocked. Level 2 of the first campaign must
        // end in under 1800 ticks, 30 seconds: 1799 earns number 8 and 1800 does not. Its finale
        // gives 0 for winning and adds 10 when there was no death.
        std::vector<int32_t> achievements;
    } cases[] = {
        {"second campaign, level 0", kCampaignSecond, 5, 0, "x", 0, 0, 0, kEndWin, {1}},
        {"second campaign, level 4", kCampaignSecond, 5, 4, "x", 3, 0, 0, kEndWin, {5}},
        {"bonus level without restarts", kCampaignSecond, 5, 5, "Bonus Level", 0, 0, 0, kEndWin, {16}},
        {"bonus level after a restart", kCampaignSecond, 5, 5, "Bonus Level", 1, 0, 0, kEndWin, {}},
        {"first campaign level 2, quick", kCampaignFirst, 2, 5, "x", 0, 1799, 0, kEndWin, {8}},
        {"first campaign level 2, slow", kCampaignFirst, 2, 5, "x", 0, 1800, 0, kEndWin, {}},
        {"first campaign finale, no death", kCampaignFirst, 4, 5, "x", 0, 0, 0, kEndWin, {0, 10}},
        {"first campaign finale, a death", kCampaignFirst, 4, 5, "x", 0, 0, 2, kEndWin, {0}},
        {"first campaign finale, lost", kCampaignFirst, 4, 5, "x", 0, 0, 0, kEndLose, {}},
        {"no campaign", kCampaignNone, 4, 4, "Bonus Level", 0, 0, 0, kEndWin, {}},
    };
    for (const auto& c : cases) {
        RecordingPlaystate& play = MakeLevel();
        // Reading the list also empties it, so this drops whatever was unlocked earlier and the
        // check at the end sees this case alone.
        TakeAchievements();
        *players->localRecord = CPlayerRecord();
        players->localRecord->counters[kDeathCounter] = c.deaths;
        play.builtInCollection = c.collection;
        play.campaignLevelA = c.levelA;
        play.campaignLevelB = c.levelB;
        std::strcpy(play.levelName, c.levelName);
        play.restartCount = c.restarts;
        play.levelTimer = c.timer;
        play.EndLevel(c.kind, 0, nullptr);
        EXPECT_EQ(TakeAchievements(), c.achievements) << c.what;
    }
}

}  // namespace
