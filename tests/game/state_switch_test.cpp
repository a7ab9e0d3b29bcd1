// Label: threads (the loading thread under state switches); ThreadSanitizer runs these tests.
// The state switch of the game object, driven through its frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "engine/core/container.h"
#include "engine/core/loading_thread.h"
#include "engine/core/resource_container.h"
#include "files/folder_tree.h"
#include "files/level_header.h"
#include "files/level_collection.h"
#include "game/game.h"
#include "game/playstate.h"
#include "game/sound_manager.h"
#include "menus/gui_manager.h"
#include "menus/main_menu.h"
#include "platform/os/files.h"
#include "tests/game/game_fixture.h"
#include "tests/game/level_fixture.h"
#include "tests/support/online_fakes.h"

namespace {

// "Sequence.seq" of version 39 naming the levels.
std::vector<uint8_t> SequenceFile(const std::vector<std::string>& levels) {
    // The file is a row of 32-bit words, then each name as its length and its characters without a
    // terminator. One level "A" gives 17 bytes: four words and one character.
    std::vector<uint8_t> bytes;
    auto word = [&bytes](uint32_t v) {
        // Writes the lowest byte first, whatever the byte order of the machine: 39 becomes 39, 0,
        // 0, 0.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(v >> shift));
    };
    word(39);
    word(1);
    word(uint32_t(levels.size()));
    for (const std::string& level : levels) {
        word(uint32_t(level.size()));
        bytes.insert(bytes.end(), level.begin(), level.end());
    }
    return bytes;
}

// Each test starts a game, fills in the game's state request and runs one frame, then looks at the
// state that came out of it. The engine is started once for each test, while a game may be started
// and stopped several times within one.
class StateSwitchTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        StartEngine();
    }
    void TearDown() override {
        // The game goes before the base teardown, as it runs on the engine and devices that the
        // fixture holds.
        StopGame();
        GameTest::TearDown();
    }

    // The game object of a restart.
    CGame& Start() { return StartGame(false); }

    void WriteUserSequence(const std::string& name, const std::vector<std::string>& levelNames) {
        // Writes the list of levels alone, without any level file. That is enough for the menu
        // pages, but playing such a level fails with 54.
        const std::vector<uint8_t> bytes = SequenceFile(levelNames);
        // A failed assertion ends this helper and not the test that called it, so the test would
        // go on without the file.
        ASSERT_TRUE(OsCreateDirectories(UserFilePath("Modding/" + name)));
        ASSERT_TRUE(OsWriteFile(UserFilePath("Modding/" + name + "/Sequence.seq"), bytes.data(), bytes.size()));
    }

    // A resource container holding the built-in sequence as a container of
    // its own, with the levels' files (of this header) and, unless left out,
    // their lists of scripts.
    void WriteBuiltInSequence(const std::string& name, const std::vector<std::string>& levelNames,
                              const LevelHeader& header = PlayableLevelHeader(), bool scriptLists = true) {
        ContainerEntries entries{{"Sequence.seq", SequenceFile(levelNames)}};
        for (const std::string& level : levelNames) {
            // Names inside a container use backslashes and repeat the level as folder and file, as
            // in "Level\Level.lvl".
            entries.push_back({level + "\\" + level + ".lvl", LevelFileBytes(header)});
            // The list is empty, but its entry has to be there: without it a built-in level does
            // not load and the switch ends with 55.
            if (scriptLists)
                entries.push_back({level + "\\scripts.inf", {}});
        }
        PackBuiltInSequence(home / "work", name, entries, home / "data.rcf");
    }

    // The file of level "Level" of the sequence "Loaded" that Request loads.
    void WriteLoadedLevel(const LevelHeader& header = PlayableLevelHeader()) {
        // Replaces a file already there, which the restart test uses to change the level between
        // two loads.
        WriteTestFile(ModLevelFilePath("Loaded", "Level"), LevelFileBytes(header));
    }

    void Request(int32_t next, const char* collection = "", int32_t code = kResultSuccess) {
        // Fills in the game's own request and leaves the fields it does not name alone. Flags such
        // as musicFlag, testPlay or workshopItemId are therefore set by a test before this call.
        CStateRequest& r = game->stateRequest;
        r.nextState = next;
        std::snprintf(r.collectionName, sizeof r.collectionName, "%s", collection);
        std::snprintf(r.levelName, sizeof r.levelName, "%s", "Level");
        r.resultCode = code;
        // A level is played from a loaded sequence: without one the load fails with 46.
        // (the user's own, so that no Workshop item is asked for).
        if ((next == kStatePlay || next == kStatePlayMultiplayer || next == kStateEditor) && !*collection &&
            !game->currentCollection) {
            // Happens when no collection is named and none is loaded. A test that needs the level
            // file to be missing sets the collection itself and so skips this whole branch.
            game->currentCollection = new CLevelCollection("Loaded");
            // A built-in flag set by the test is respected; otherwise the sequence is marked as
            // the user's, so that its files are looked for in the user's folder.
            if (!game->builtInSequence)
                game->userSequence = 1;
            // A level file the test wrote beforehand is kept, with its own header.
            if (!OsFileExists(ModLevelFilePath("Loaded", "Level")))
                WriteLoadedLevel();
        }
        // The whole switch, loading included, is done when this frame returns, so tests read the
        // result straight away.
        game->Update();
    }

    // Null when the current state is another one, so tests check it before they read the page.
    CMainMenu* Menu() { return dynamic_cast<CMainMenu*>(game->currentState); }
};

}  // namespace

TEST_F(StateSwitchTest, TheNextLevelPageMovesOnButStaysOnTheLastLevel) {
    WriteUserSequence("Seq", {"A", "B", "C"});
    // Of three levels the last index is 2: from 0 the page moves on to 1, and from 2 it stays at
    // 2.
    for (int32_t from : {0, 2}) {
        CGame& g = Start();
        g.userSequence = 1;
        g.levelIndex = from;
        Request(kStateMenuNextLevel, "Seq");
        ASSERT_NE(Menu(), nullptr);
        EXPECT_EQ(Menu()->page, kPageLevelList) << from;
        EXPECT_EQ(g.levelIndex, from == 2 ? 2 : 1);
        // Stops the game before the next turn starts another one on the same engine.
        StopGame();
    }
}

TEST_F(StateSwitchTest, ThePageFollowsTheResultCode) {
    struct Case {
        int32_t state;
        int32_t code;
        uint32_t page;
    } cases[] = {
        {kStateMenuLevelEnd, 52, kPageLevelEnd},  // 50 to 57 count like a success for the page
        {kStateMenuLevelEnd, 46, kPageMain},
        {kStateMenuLevelEnd, kResultSuccess, kPageLevelEnd},
        {kStateMenuLevelOptions, 57, kPageLevelOptions},
        {kStateMenuLevelList, 58, kPageMain},
        {kStateMainMenu, kResultSuccess, kPageMain},
    };
    WriteUserSequence("Seq", {"A"});
    CGame& g = Start();
    // Without a prepared sequence no page is asked for.
    Request(kStateMenuLevelEnd);
    EXPECT_EQ(Menu()->page, kPageMain);
    g.userSequence = 1;
    // All cases run on one game, so a code left over from one switch would show up in the next.
    for (const Case& c : cases) {
        Request(c.state, "Seq", c.code);
        ASSERT_NE(Menu(), nullptr);
        EXPECT_EQ(Menu()->page, c.page) << c.state << " " << c.code;
        // Without a code of the switch the menu keeps its own: this game's
        // resource container holds no built-in sequence.
        const int32_t shown = c.code == kResultSuccess ? kResultSequenceUnreadable : c.code;
        // 46 does double duty here: it is the code of the second case, and also what the menu
        // reports by itself when the switch carried a success.
        EXPECT_EQ(Menu()->pendingResult, shown) << "the menu shows the code's message";
        EXPECT_EQ(g.stateRequest.resultCode, kResultSuccess) << "the request is reset";
        EXPECT_EQ(g.lastResult, c.code) << "the game keeps the code the switch carried";
        // The code is handed on when the level-end page is really shown. In the second case that
        // page was asked for with 46, the main page came instead, and the result stays a success.
        EXPECT_EQ(Menu()->levelEndResult, c.page == kPageLevelEnd ? c.code : kResultSuccess)
            << "the level-end page keeps it";
        EXPECT_EQ(g_GuiManager->pageToOpen, kPageMain) << "the menu asks for the main page again";
    }
}

TEST_F(StateSwitchTest, ASequenceThatCannotBeReadReturnsToTheMenuWith46AndLeavesTheLobby) {
    struct Case {
        const char* what;
        uint32_t user;
        uint32_t builtIn;
        uint64_t workshopItem;
    } cases[] = {
        {"user sequence without Sequence.seq", 1, 0, 0},
        {"built-in sequence missing from the container", 0, 1, 0},
        {"Workshop item without its copied container", 0, 0, 77},
    };
    // The container is readable but holds just "Other", so the built-in case fails on the missing
    // sequence and not on a missing container.
    WriteBuiltInSequence("Other", {"A"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGame& g = Start();
        g.userSequence = c.user;
        g.builtInSequence = c.builtIn;
        // An index other than 0 and a joined lobby are set up so that their reset by the failed
        // switch can be seen.
        g.levelIndex = 3;
        NetInterfaceProbe::LobbyState(*net) = kLobbyJoined;
        g.stateRequest.workshopItemId = c.workshopItem;
        // The Workshop case passes no name, so Request first puts in the loaded sequence "Loaded".
        // The item id still decides what is read, and that earlier sequence must be gone
        // afterwards.
        Request(kStatePlay, c.workshopItem ? "" : "Missing");
        ASSERT_NE(Menu(), nullptr);
        EXPECT_EQ(Menu()->pendingResult, kResultSequenceUnreadable);
        EXPECT_EQ(Menu()->page, kPageMain);
        EXPECT_EQ(net->GetLobbyState(), kLobbyNone);
        EXPECT_EQ(g.currentCollection, nullptr);
        EXPECT_EQ(g.levelIndex, 0);
        EXPECT_EQ(g_Playstate, nullptr) << "no play state was built";
        StopGame();
    }
}

TEST_F(StateSwitchTest, ABuiltInSequenceIsReadFromItsContainerAndItsLevelPlayed) {
    LevelHeader header = PlayableLevelHeader();
    // Differs from the 500 of the plain test header, so the value read back shows which file was
    // loaded.
    header.spawnProximity = 321.0f;
    // The second level is there to prove the count and the zero-based lookup: "Second" is found at
    // index 1.
    WriteBuiltInSequence("Basics", {"Level", "Second"}, header);
    CGame& g = Start();
    g.builtInSequence = 1;
    Request(kStatePlay, "Basics");
    ASSERT_NE(g_Playstate, nullptr);
    EXPECT_EQ(g.currentState, g_Playstate);
    ASSERT_NE(g.currentCollection, nullptr);
    EXPECT_EQ(g.currentCollection->GetLevelCount(), 2);
    EXPECT_EQ(g.currentCollection->FindLevel("Second"), 1);
    EXPECT_EQ(g_Playstate->levelHeader.spawnProximity, 321.0f) << "the level's file read from the container";
    // Containers are unpacked and extracted into this process's runtime folder.
    const std::string runtime = GameRuntimeFolder(0);
    // With an empty folder name the searches below would look in the working directory and could
    // pass without having checked anything.
    ASSERT_FALSE(runtime.empty());
    EXPECT_EQ(OsFindFiles(runtime + "data*.tmp").size(), 0u) << "part files are deleted";
    EXPECT_EQ(OsFindFiles(runtime + "extract*.tmp").size(), 0u) << "the extracted container is deleted";
}

TEST_F(StateSwitchTest, ALevelThatFailsToLoadEndsOnTheLevelOptionsOrTheLevelList) {
    // The user's sequence lacks the level's file; the built-in level its list of scripts.
    WriteUserSequence("Mine", {"Level"});
    WriteBuiltInSequence("Basics", {"Level"}, PlayableLevelHeader(), false);
    // The two turns differ in the source and in what is missing: the user's level has no file,
    // which gives 54, and the built-in one has no script list, which gives 55.
    for (uint32_t user : {1u, 0u}) {
        CGame& g = Start();
        g.userSequence = user;
        // One of the two source flags is set in each turn, since the flag decides where the name
        // is looked up and which page a failure ends on.
        g.builtInSequence = 1 - user;
        NetInterfaceProbe::LobbyState(*net) = kLobbyJoined;
        Request(kStatePlay, user ? "Mine" : "Basics");
        ASSERT_NE(Menu(), nullptr) << user;
        EXPECT_EQ(Menu()->page, user ? kPageLevelOptions : kPageLevelList) << "state 6 for a user sequence, else 7";
        EXPECT_EQ(Menu()->pendingResult, user ? 54 : 55) << "a code of 50 to 57 keeps the page";
        EXPECT_EQ(g_Playstate, nullptr);
        EXPECT_EQ(net->GetLobbyState(), kLobbyNone);
        StopGame();
    }
}

TEST_F(StateSwitchTest, ARestartInPlaceKeepsTheStateAndLoadsTheLevelAgain) {
    CGame& g = Start();
    Request(kStatePlay);
    // Kept to compare addresses later: a restart in place has to reuse this object and not build a
    // second play state.
    CPlaystate* play = g_Playstate;
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->levelHeader.spawnProximity, 500.0f);
    LevelHeader changed = PlayableLevelHeader();
    changed.spawnProximity = 123.0f;
    // The file changes on disk after the first load, so 123 can appear only if the restart reads
    // it again; a cached header would still say 500.
    WriteLoadedLevel(changed);
    // The counter is read atomically because the loading thread raises it.
    const int frames = TestDevices().loadingFrames.load();
    Request(kStateRestart);
    EXPECT_EQ(g_Playstate, play);
    EXPECT_EQ(g.currentState, play);
    EXPECT_EQ(play->levelHeader.spawnProximity, 123.0f) << "the level's file is read again";
    EXPECT_GT(TestDevices().loadingFrames.load(), frames) << "behind the loading screen";
}

TEST_F(StateSwitchTest, OnlyPlayAndEditorStatesLoadBehindTheLoadingScreen) {
    Start();
    const int before = TestDevices().loadingFrames.load();
    // The clock is a manual one that moves when something waits on it, so an unchanged counter
    // means that the switch did not wait at all.
    const int64_t start = clock.PerformanceCounter();
    Request(kStateMainMenu);
    EXPECT_EQ(TestDevices().loadingFrames.load(), before) << "no loading thread for the main menu";
    EXPECT_EQ(clock.PerformanceCounter(), start) << "and no wait for the music";
    Request(kStateEditor);
    EXPECT_NE(g_LevelEditor, nullptr);
    EXPECT_EQ(game->currentState, g_LevelEditor);
    EXPECT_GT(TestDevices().loadingFrames.load(), before);
    // 30 times 17 ms is 510 ms, written in nanoseconds: 510000000.
    EXPECT_GE(clock.PerformanceCounter() - start, int64_t(30 * 17) * 1000000) << "30 music ticks of more than 16 ms";
    Request(kStateMainMenu);
    EXPECT_EQ(g_LevelEditor, nullptr);
    // Each loading screen begun by the switches has also been ended.
    EXPECT_EQ(game->loadingNesting, 0u);
}

TEST_F(StateSwitchTest, TheEditorsTestPlayKeepsTheForcedOutputsAndAnyOtherSwitchEmptiesThem) {
    CGame& g = Start();
    g.testmodeOutputs->Add(std::calloc(1, sizeof(TestmodeOutput)));
    // These two go into the request before the switch and must arrive in the game. The 5 is just a
    // value that can be told from the default.
    g.stateRequest.testPlay = 1;
    g.stateRequest.testPlayOption = 5;
    Request(kStatePlay);
    EXPECT_EQ(g.testmodeOutputs->GetCount(), 1);
    EXPECT_EQ(g.testPlay, 1u);
    EXPECT_EQ(g.testPlayOption, 5u);
    Request(kStateMainMenu);
    EXPECT_EQ(g.testmodeOutputs->GetCount(), 0);
}

TEST_F(StateSwitchTest, NestedLoadingScreensShareOneScreenAndOneThread) {
    CGame& g = Start();
    // The count is unsigned, so an end without a begin must not take one off 0, or the next begin
    // would look like a nested one.
    g.EndLoadingScreen(0);  // none shown: nothing happens
    EXPECT_EQ(g.loadingNesting, 0u);

    g.BeginLoadingScreen(0);
    CGraphicObject* animation = g.loadingAnimation;
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(g.loadingAnimation->layer, 10010.0f);
    EXPECT_EQ(g.loadingBlackQuad->layer, 10000.0f);
    EXPECT_EQ(g.loadingAnimation->overlay, 1u);
    EXPECT_EQ(g.loadingOwnsResources, 0u) << "the resource manager's animation and black mesh";
    ASSERT_NE(g_Engine->loadingRecord, nullptr);
    // The record points at the game's own list and not at a copy. The list and its objects
    // therefore have to live as long as the thread draws them.
    EXPECT_EQ(g_Engine->loadingRecord->objects, g.loadingDrawList);
    ASSERT_EQ(g.loadingDrawList->GetCount(), 2);
    EXPECT_EQ(g.loadingDrawList->GetAt(0), g.loadingAnimation);
    EXPECT_EQ(g.loadingDrawList->GetAt(1), g.loadingBlackQuad);

    g.BeginLoadingScreen(1);
    EXPECT_EQ(g.loadingAnimation, animation) << "the inner one builds nothing";
    // The count runs 1, 2, 1, 0: the first begin builds the screen, and the end that reaches 0
    // takes it down.
    EXPECT_EQ(g.loadingNesting, 2u);
    g.EndLoadingScreen(0);
    EXPECT_NE(g_Engine->loadingRecord, nullptr) << "the outer one still shows it";
    EXPECT_EQ(g.loadingAnimation, animation);
    g.EndLoadingScreen(0);
    EXPECT_EQ(g_Engine->loadingRecord, nullptr);
    EXPECT_EQ(g.loadingAnimation, nullptr);
    EXPECT_EQ(g.loadingDrawList, nullptr);
}

TEST_F(StateSwitchTest, KeepingTheThreadNeverLeavesItDrawingDeletedObjects) {
    CGame& g = Start();
    g.BeginLoadingScreen(0);
    // The argument asks to keep the thread, but this thread draws the objects that the end is
    // about to delete. It has to stop all the same.
    g.EndLoadingScreen(1);
    EXPECT_EQ(g_Engine->loadingRecord, nullptr) << "the thread drew this screen's objects";
    EXPECT_EQ(g.loadingAnimation, nullptr);

    // A thread drawing something else is kept.
    NX_CPtrArray other(2);
    g.BeginLoadingScreen(0);
    // The screen's own thread has to make way first. The new one draws a list the game does not
    // own, and that difference lets the end keep it.
    StopLoadingThread();
    StartLoadingThread(&other, nullptr, 1);
    g.EndLoadingScreen(1);
    ASSERT_NE(g_Engine->loadingRecord, nullptr);
    EXPECT_EQ(g_Engine->loadingRecord->objects, &other);
    StopLoadingThread();
}

TEST_F(StateSwitchTest, TheCurrentSongFadesOutUnlessTheRequestKeepsIt) {
    CGame& g = Start();
    ASSERT_NE(g.soundManager, nullptr);
    // The flag works the other way round from what its name may suggest: 0 leaves song 3 playing,
    // and 1 fades it out.
    for (uint32_t musicFlag : {0u, 1u}) {
        // Started again in each turn, because the song has to be current before the switch; the
        // hard start makes it so at once.
        g.soundManager->PlayMusic(3, kMusicHard, 0, 0);
        ASSERT_EQ(g.soundManager->GetCurrentSong(), 3);
        g.stateRequest.musicFlag = musicFlag;
        Request(kStatePlay);
        ASSERT_NE(g_Playstate, nullptr);
        EXPECT_EQ(g.soundManager->GetCurrentSong(), musicFlag ? 0 : 3) << "music flag " << musicFlag;
        if (musicFlag) {
            // The current song is already 0 while the old one is still fading, so the transition
            // is what shows that it was not cut off.
            EXPECT_EQ(g.soundManager->music.transition, kMusicFadeOutHardIn);
        }
    }
}

TEST_F(StateSwitchTest, AnEditorRequestOpensTheEditorStateOnTheLevel) {
    CGame& g = Start();
    Request(kStateEditor);
    ASSERT_NE(g_LevelEditor, nullptr);
    EXPECT_EQ(g.currentState, g_LevelEditor);
    char name[32];
    g.currentState->GetStateName(name, sizeof name);
    EXPECT_STREQ(name, "Editor");
    EXPECT_STREQ(g_LevelEditor->levelName, "Level");
    EXPECT_EQ(g_LevelEditor->loadResult, kResultSuccess);
    EXPECT_EQ(g.stateRequest.nextState, kStateNone);
    // A frame without a request. The one before has reset nextState, so this must not start
    // another switch.
    g.Update();
    EXPECT_EQ(g.currentState, g_LevelEditor) << "a frame of the editor keeps it";
}

TEST_F(StateSwitchTest, AFailedEditorStartShowsItsCodeInTheMainMenu) {
    CGame& g = Start();
    // Set by hand so that Request finds a collection loaded and does not write the level file,
    // whose absence is the point of this test.
    game->currentCollection = new CLevelCollection("Loaded");
    game->userSequence = 1;
    ASSERT_FALSE(OsFileExists(ModLevelFilePath("Loaded", "Level")));
    Request(kStateEditor);
    ASSERT_NE(Menu(), nullptr);
    EXPECT_EQ(Menu()->pendingResult, 54) << "the level file is missing";
    EXPECT_EQ(g_LevelEditor, nullptr);
    EXPECT_EQ(g.stateRequest.nextState, kStateNone);
}

TEST_F(StateSwitchTest, ARequestForNoSuchStateIsIgnoredAndTheStateKept) {
    CGame& g = Start();
    IGamestate* menu = g.currentState;
    // One id below the range, and two above the known states. None of them may reach the code that
    // takes down the current state.
    for (int32_t id : {-1, 11, 12345}) {
        Request(id);
        EXPECT_EQ(g.currentState, menu) << id;
        EXPECT_EQ(g.stateRequest.nextState, kStateNone) << id;
    }
    const std::vector<std::string> log = ReadLogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "State request 11 ignored: no such state"), log.end());
}
