/*
 * Builds the real CGame on recording devices and checks what its constructor, its frame update and
 * its destructor leave behind in globals, files, the log and the sequence of engine frames. The
 * usual path is StartEngine, then StartGame, which runs the whole construction, then StopGame.
 * Whatever the constructor is to meet, such as a progress file, a save fault, a held key or a
 * frame hook, has to be in place before StartGame. The last two tests run on the LevelTest fixture
 * instead and cover the header cache and the routing of physics contacts.
 */
#include "game/game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/le_page_ids.h"
#include "editor/level_editor.h"
#include "elements/segment_batch.h"
#include "engine/core/crc32.h"
#include "engine/core/loading_thread.h"
#include "engine/core/memory_manager.h"
#include "engine/core/random.h"
#include "engine/input/input.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/level_header.h"
#include "engine/render/render_mesh.h"
#include "game/flash.h"
#include "game/game_services.h"
#include "game/input_actions.h"
#include "game/particle_manager.h"
#include "game/player_list.h"
#include "game/resource_manager.h"
#include "game/shape_batch.h"
#include "game/sound_manager.h"
#include "menus/gui_manager.h"
#include "menus/main_menu.h"
#include "online/action_sync.h"
#include "platform/os/files.h"
#include "platform/os/system.h"
#include "platform/os/user_file.h"
#include "tests/game/game_fixture.h"
#include "tests/game/level_fixture.h"
#include "tests/support/file_bytes.h"

namespace {

// What each engine frame run inside the game object's construction belongs
// to: 'L' the maker logo (before the loading screen), 'F' the loading
// screen's fade-in (before the managers), 'O' its fade-out (the main menu
// built and the loading thread stopped); '?' anything else.
class ConstructionTimeline {
public:
    // The hook keeps a pointer to this timeline, so the object has to live through the frames it
    // records. Each frame that reaches the hook adds one letter, taken from the globals as they
    // stand at that moment.
    void Attach() {
        frames.clear();
        TestDevices().onFrame = [this] { frames += Phase(); };
    }
    // The phase is read from the nesting depth of the loading screen, the managers that exist and
    // the loading record. Fade-in and fade-out share depth 1 and have no record; only the managers
    // tell them apart. The check of g_Game comes first because the others read through it.
    static char Phase() {
        if (!g_Game)
            return '?';
        if (g_Game->loadingNesting == 0 && !g_ResourceManager)
            return 'L';
        if (g_Game->loadingNesting == 1 && !g_ResourceManager && !g_Engine->loadingRecord)
            return 'F';
        if (g_ResourceManager && g_MainMenu && g_Game->loadingNesting == 1 && !g_Engine->loadingRecord)
            return 'O';
        return '?';
    }
    std::string frames;
};

// Comparing whole strings checks counts and order together, and a single '?' makes the test fail.
// Frames(2, 1, 31) gives LLF followed by 31 times O.
std::string Frames(size_t logo, size_t fadeIn, size_t fadeOut) {
    return std::string(logo, 'L') + std::string(fadeIn, 'F') + std::string(fadeOut, 'O');
}

}  // namespace

TEST_F(GameTest, AFirstStartShowsTheLogoThenTheLoadingScreenThenTheMainMenu) {
    StartEngine();
    ConstructionTimeline timeline;
    timeline.Attach();
    StartGame(true);
    const int64_t built = clock.PerformanceCounter();
    // 60 frames rising, 61 at the top, 59 falling, one after the logo goes;
    // 60 of fade-in; 30 of fade-out and one at alpha 0.
    EXPECT_EQ(timeline.frames, Frames(181, 60, 31));
    // The loading thread's frames have a counter of their own. Had they gone through the onFrame
    // hook, they would have added letters to the timeline and the comparison above would fail.
    EXPECT_GT(TestDevices().loadingFrames.load(), 0) << "the loading thread drew while the managers were built";
    EXPECT_EQ(g_Engine->loadingRecord, nullptr);
    EXPECT_EQ(game->loadingNesting, 0u);
    EXPECT_EQ(game->loadingAnimation, nullptr);
    EXPECT_EQ(g_FirstStart, 0u) << "the first main menu ends the first start";
    (void)built;
}

TEST_F(GameTest, AfterARestartNeitherLogoNorFadeInShow) {
    StartEngine();
    ConstructionTimeline timeline;
    timeline.Attach();
    StartGame(false);
    EXPECT_EQ(timeline.frames, Frames(0, 0, 31));
    EXPECT_GT(TestDevices().loadingFrames.load(), 0);
}

// Each case holds one control down from before construction until the game object is gone. The pad
// and mouse arrays count from 0, so pad button 9 is buttons[8] and mouse button 4 is index 3. The
// letter A, pad button 10 and mouse button 4 show that not just any press ends the logo.
TEST_F(GameTest, AKeyPadOrMouseButtonEndsTheLogoAtOnce) {
    struct Case {
        const char* what;
        void (*press)(ScriptedInputDevice& input, int32_t pad);
        bool skips;
    } cases[] = {
        {"Escape", [](ScriptedInputDevice& in, int32_t) { in.SetKey(1, true); }, true},
        {"Return", [](ScriptedInputDevice& in, int32_t) { in.SetKey(28, true); }, true},
        {"Space", [](ScriptedInputDevice& in, int32_t) { in.SetKey(57, true); }, true},
        {"left mouse button", [](ScriptedInputDevice& in, int32_t) { in.SetMouseButton(0, true); }, true},
        {"middle mouse button", [](ScriptedInputDevice& in, int32_t) { in.SetMouseButton(2, true); }, true},
        {"pad button 9 (START)",
         [](ScriptedInputDevice& in, int32_t pad) { in.PadState(pad)->buttons[8] = kInputDown; }, true},
        {"the letter A", [](ScriptedInputDevice& in, int32_t) { in.SetKey(30, true); }, false},
        {"pad button 10", [](ScriptedInputDevice& in, int32_t pad) { in.PadState(pad)->buttons[9] = kInputDown; },
         false},
        {"mouse button 4", [](ScriptedInputDevice& in, int32_t) { in.SetMouseButton(3, true); }, false},
    };
    const int32_t pad = input.AttachPad("Test Pad", "Test Pad");
    StartEngine(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one device, so what the last case pressed is let go first. Otherwise the
        // letter A would run with START still held, and the logo would end although that case
        // expects 181 frames.
        input.ReleaseAllKeys();
        for (int32_t b = 0; b < 4; b++)
            input.SetMouseButton(b, false);
        *input.PadState(pad) = InputPadState{};
        c.press(input, pad);
        ConstructionTimeline timeline;
        timeline.Attach();
        // StartGame(true) sets g_FirstStart to 1 again for each case. The main menu of the case
        // before has cleared it, and without this only the first case could show a logo.
        StartGame(true);
        // A held key also ends the fade-in at its first frame, at full alpha.
        EXPECT_EQ(timeline.frames, c.skips ? Frames(2, 1, 31) : Frames(181, 60, 31));
        EXPECT_NE(dynamic_cast<CMainMenu*>(game->currentState), nullptr) << "the main menu starts normally";
        // StartGame overwrites the fixture's game pointer, so the old object must go before the
        // next case makes another.
        StopGame();
    }
}

TEST_F(GameTest, ConstructionLeavesEveryManagerTheMainMenuAndTheRunFiles) {
    StartEngine(true);
    CGame& g = StartGame(false);
    EXPECT_EQ(g_Game, &g);
    for (const void* owned : {static_cast<const void*>(g.hullResources), static_cast<const void*>(g.scriptRenderer),
                              static_cast<const void*>(g.resourceManager), static_cast<const void*>(g.guiManager),
                              static_cast<const void*>(g.shapeBatch), static_cast<const void*>(g.segmentBatch),
                              static_cast<const void*>(g.trailPool), static_cast<const void*>(g.particlePool),
                              static_cast<const void*>(g.memoryManager), static_cast<const void*>(g.gameplayPool),
                              static_cast<const void*>(g.playerList),
                              static_cast<const void*>(g.actionSync), static_cast<const void*>(g.particleManager),
                              static_cast<const void*>(g.scriptEngine), static_cast<const void*>(g.soundManager),
                              static_cast<const void*>(g.gameModule),
                              static_cast<const void*>(g.cameraModule), static_cast<const void*>(g.container),
                              static_cast<const void*>(g.testmodeOutputs), static_cast<const void*>(g.backgroundQuad),
                              static_cast<const void*>(g.levelHeaderCache), static_cast<const void*>(g.scratchBuffer)})
        EXPECT_NE(owned, nullptr);
    EXPECT_EQ(g.netInterface, net.get());
    EXPECT_EQ(g_ResourceManager, g.resourceManager);
    EXPECT_EQ(g_ShapeBatch, g.shapeBatch);
    EXPECT_EQ(g_PlayerList, g.playerList);
    EXPECT_EQ(g_MemoryManager, g.memoryManager);
    EXPECT_EQ(g_GameplayPool, g.gameplayPool);
    EXPECT_EQ(g_ActionSync, g.actionSync);
    EXPECT_EQ(g_SoundManager, g.soundManager);
    EXPECT_EQ(g.scratchBufferSize, kScratchBufferSize);
    EXPECT_EQ(g.lobbyOption, 2);
    EXPECT_EQ(g.backgroundQuad->visible, 0u);
    for (auto& group : g.recordLists)
        for (NX_CPtrArray* list : group)
            EXPECT_NE(list, nullptr);

    auto* menu = dynamic_cast<CMainMenu*>(g.currentState);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->page, kPageMain);
    EXPECT_EQ(menu->pendingResult, kResultSequenceUnreadable) << "no resource container: no built-in sequence";
    EXPECT_EQ(g.stateRequest.nextState, kStateNone);
    EXPECT_EQ(g.stateRequest.resultCode, kResultSuccess);
    EXPECT_EQ(g.stateRequest.musicFlag, 1u);

    // Progress written anew with the defaults; the run's folders and files.
    EXPECT_EQ(g.newProgress, 1u);
    EXPECT_EQ(g.progressSettings.version, kProgressVersion);
    EXPECT_EQ(g.progressSettings.openSequences[0], 1u);
    // With no records yet the file is 59 bytes: 4 for the version, 51 for the settings and 4 for
    // the checksum that closes it.
    EXPECT_EQ(OsFileSize(UserFilePath("progress.bin")), 4 + 51 + 4);
    EXPECT_TRUE(OsDirectoryExists(UserFilePath("Modding")));
    EXPECT_TRUE(OsDirectoryExists(GameRuntimeFolder(0)));
    for (const char* hair : {"hs0.bin", "hs1.bin", "hs2.bin"})
        EXPECT_TRUE(OsFileExists(ProcessRuntimeFilePath(hair))) << hair;

    // The 28 actions in their order, with the game's two callbacks.
    CInput* in = GetInput();
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->GetActionCount(), kGameInputActionCount);
    for (int32_t i = 0; i < kGameInputActionCount; i++)
        EXPECT_EQ(in->GetAction(i)->id, kGameInputActions[i].id) << i;
    EXPECT_EQ(in->bindingFreeCallback, &AreAllActionsBound);
    EXPECT_EQ(in->rebindCallback, &OnActionRebound);

    const std::vector<std::string> log = ReadLogLines();
    const auto rm = std::find(log.begin(), log.end(), "RM initialized");
    const auto ics = std::find(log.begin(), log.end(), "ICs initialized");
    // Both lines have to be found before they are compared. A missing "ICs initialized" would give
    // log.end(), which lies after rm, and the order check would pass for the wrong reason.
    ASSERT_NE(rm, log.end());
    ASSERT_NE(ics, log.end());
    EXPECT_LT(rm, ics) << "the resource manager comes before the input actions";
}

// The sparks and flashes of the running game take the resource manager's art
// (the drones' mesh and the fog texture need a renderer: the window tests show them).
TEST_F(GameTest, TheEffectsTakeTheResourceManagersArt) {
    CGame& g = StartGame(false);
    ASSERT_NE(g_ResourceManager, nullptr);
    ASSERT_NE(g.particleManager, nullptr);
    CAnimation* spark = g_ResourceManager->animations[kAnimationSpark];
    // Without this check two null pointers would compare equal, and the test would pass with no
    // art at all.
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(g.particleManager->drawing.object->animation, spark);
    const CFlash flash(kFlashMenu, {});
    EXPECT_NE(flash.renderObject->animation, nullptr);
    EXPECT_EQ(flash.renderObject->animation, g_ResourceManager->animations[kAnimationFlash]);
    StopGame();
    const CFlash late(kFlashMenu, {});
    EXPECT_EQ(late.renderObject->animation, nullptr) << "nothing once the resource manager is gone";
}

TEST_F(GameTest, AScratchBufferThatCannotBeAllocatedEndsTheProcessWithCode1) {
    StartEngine();
    // The engine's own scratch areas are made; the game object's is refused.
    engine->allocateScratch = [](size_t) -> void* { return nullptr; };
    // The constructor is called directly here, so the flag that StartGame would set is set by
    // hand; at 0 there is no logo to sit through.
    g_FirstStart = 0;
    // The death test runs the constructor in a child process, since the failure ends the process.
    // The fixture's game pointer stays null in the parent, and the log line can be read afterwards
    // only because the child wrote it where it outlives that process.
    EXPECT_EXIT(new CGame, ::testing::ExitedWithCode(1), "Error: Please restart Kelto Pardovel manually.");
    const std::vector<std::string> log = ReadLogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "Fatal Error: Memory buffer allocation failed"), log.end());
}

TEST_F(GameTest, DestructionTakesBackWhatTheRunMadeAndKeepsTheUsersFiles) {
    CGame& g = StartGame(false);
    g.ClearTestmodeOutputs();
    auto* output = static_cast<TestmodeOutput*>(std::malloc(sizeof(TestmodeOutput)));
    g.testmodeOutputs->Add(output);
    g.recordLists[1][3]->Add(std::malloc(12));
    ASSERT_TRUE(OsWriteFile(DataFilePath("ppc.bin"), "x", 1));
    ASSERT_TRUE(OsWriteFile(GameRuntimeFolder(0) + "data0.tmp", "x", 1));
    StopGame();
    EXPECT_EQ(g_Game, nullptr);
    EXPECT_EQ(g_ResourceManager, nullptr);
    EXPECT_EQ(g_PlayerList, nullptr);
    EXPECT_EQ(g_MemoryManager, nullptr);
    EXPECT_EQ(g_MainMenu, nullptr);
    EXPECT_FALSE(OsDirectoryExists(DataFilePath("GameRuntime")));
    EXPECT_FALSE(OsFileExists(DataFilePath("ppc.bin")));
    for (const char* hair : {"hs0.bin", "hs1.bin", "hs2.bin"})
        EXPECT_FALSE(OsFileExists(DataFilePath(hair))) << hair;
    EXPECT_TRUE(OsFileExists(UserFilePath("progress.bin")));
    EXPECT_TRUE(OsDirectoryExists(UserFilePath("Modding")));
}

TEST_F(GameTest, AProgressFileThatCannotBeWrittenLeavesCode47ForTheFirstMenu) {
    StartEngine();
    // No file, and a disk on which nothing can be saved.
    OsSetSaveFault([](OsSaveStep step, void*) { return step == OsSaveStep::Create ? ENOSPC : 0; });
    CGame& g = StartGame(false);
    // The hook applies to the whole file layer, so it is taken out once the constructor has run,
    // or later saves would fail too. While installed it gave ENOSPC for the Create step and 0,
    // meaning no fault, for the others.
    OsSetSaveFault(nullptr);
    auto* menu = dynamic_cast<CMainMenu*>(g.currentState);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->pendingResult, kResultProgressUnreadable);
    EXPECT_EQ(g.stateRequest.resultCode, kResultSuccess) << "the switch resets the request";
}

// The damaged file is kept aside and the defaults written, yet the player
// has lost his progress: he is told so at the first menu.
TEST_F(GameTest, ADamagedProgressFileLeavesCode47ForTheFirstMenu) {
    StartEngine();
    const char damaged[] = "not a progress file";
    ASSERT_TRUE(OsWriteFile(UserFilePath("progress.bin"), damaged, sizeof damaged));
    CGame& g = StartGame(false);
    auto* menu = dynamic_cast<CMainMenu*>(g.currentState);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->pendingResult, kResultProgressUnreadable);
    EXPECT_EQ(g.newProgress, 1u);
    EXPECT_EQ(g.progressSettings.openSequences[0], 1u);
    EXPECT_EQ(OsFileSize(UserFilePath("progress.bin")), 4 + 51 + 4) << "the defaults were written";
    EXPECT_EQ(OsFileSize(UserFilePath("progress2.bin")), int64_t(sizeof damaged));
}

TEST_F(GameTest, AnOlderProgressFileIsRewrittenInTheCurrentLayoutAtOnce) {
    StartEngine();
    // Version 3: two open flags and one script flag, then one record.
    std::vector<uint8_t> file = {3, 0, 0, 0, 1, 1, 1, 'r', 'e', 'c'};
    // The checksum covers the 10 bytes before it, which are version, flags and record, and follows
    // them low byte first. The old file is therefore 14 bytes long.
    const uint32_t crc = CCrc32::Compute(file.data(), file.size());
    for (int shift = 0; shift < 32; shift += 8)
        file.push_back(uint8_t(crc >> shift));
    ASSERT_TRUE(OsWriteFile(UserFilePath("progress.bin"), file.data(), file.size()));
    CGame& g = StartGame(false);
    EXPECT_EQ(g.newProgress, 0u);
    EXPECT_EQ(g.progressSettings.version, kProgressVersion);
    EXPECT_EQ(g.progressSettings.openSequences[1], 1u);
    EXPECT_EQ(g.progressSettings.scriptFlags[0], 1u);
    const Bytes after = ReadAll(UserFilePath("progress.bin"));
    // The new layout has 51 bytes of settings where this version 3 file had 3. The file grows from
    // 14 to 62 bytes, and the records now begin at offset 4 + 51 = 55.
    ASSERT_EQ(after.size(), 4u + 51u + 3u + 4u);
    EXPECT_EQ(after[0], 6u);
    EXPECT_EQ(std::string(after.begin() + 55, after.begin() + 58), "rec") << "the records are kept";
}

TEST_F(GameTest, TheScriptDocumentationIsCopiedOnlyWhenTheProgramHasOne) {
    const std::string beside = OsJoinPath(OsExecutableFolder(), "Script Documentation.pdf");
    // A document beside the executable would rightly be copied, so the check at the end means
    // something only if there is none.
    ASSERT_FALSE(OsFileExists(beside)) << "the project ships none";
    StartGame(false);
    EXPECT_FALSE(OsFileExists(UserFilePath("Modding/Script Documentation.pdf")));
}

TEST_F(GameTest, RebindingFollowsTheActionGroupsThroughTheInstalledCallback) {
    StartEngine(true);
    StartGame(false);
    CInput* in = GetInput();
    ASSERT_NE(in, nullptr);
    // The callback receives only the action, so the new code has to be in editedCode before the
    // call; with the old code still there, no clash would be found.
    auto rebind = [in](uint32_t id, uint32_t code) {
        CInputAction* action = in->FindAction(id);
        action->editedCode = code;
        in->rebindCallback(action);
    };
    rebind(10, 56);  // keyboard Dash onto Shoot's L ALT
    // Dash and Shoot may not share a key: the later binding wins and the earlier action drops to
    // 0, which means unbound. The pad's bindings are judged apart and still count as complete.
    EXPECT_EQ(in->FindAction(8)->editedCode, 0u);
    EXPECT_EQ(in->bindingFreeCallback(kInputKindKeyboard), 0u) << "Shoot is unbound now";
    EXPECT_EQ(in->bindingFreeCallback(kInputKindPad), 1u);
    rebind(29, 15);  // Toggle Chat onto Show Score's TAB
    // These two actions do not exclude each other, so Show Score keeps code 15 although Toggle
    // Chat now has it too.
    EXPECT_EQ(in->FindAction(24)->editedCode, 15u);
}

TEST_F(GameTest, TheGameServicesAnswerForTheOnlineObjectAndTheSeams) {
    CGame& g = StartGame(false);
    ASSERT_NE(g.services, nullptr);
    uint32_t frame = 99;
    EXPECT_FALSE(g.services->GetPlaystateFrame(&frame)) << "the main menu runs no play frame";
    EXPECT_FALSE(g.services->GetLevelstateFrame(&frame));
    EXPECT_FALSE(g.services->IsMultiplayer());
    g.multiplayer = 1;
    EXPECT_TRUE(g.services->IsMultiplayer());
    EXPECT_TRUE(IsLockstepFrameReady()) << "no peer to wait for";

    // Glows, rings, multipliers and shots draw into the game's own batches.
    EXPECT_EQ(g_ShapeBatch, g.shapeBatch);
    EXPECT_EQ(g_SegmentBatch, g.segmentBatch) << "segments and shots queue into the game's own batch";
    StopGame();
}

// The game frame of a constructed game object: one frame runs the state and
// a request made during it takes effect at its end.
TEST_F(GameTest, AnUpdateRunsTheStateAndCarriesOutARequestAtItsEnd) {
    CGame& g = StartGame(false);
    IGamestate* before = g.currentState;
    g.Update();
    EXPECT_EQ(g.currentState, before) << "no request, no switch";
    g.stateRequest.nextState = kStateMenuLeaveModding;
    // The state was a main menu before the request too, so the type check below cannot tell
    // whether a switch took place. Setting userSequence to 1 gives the switch something to clear.
    g.userSequence = 1;
    g.Update();
    EXPECT_NE(dynamic_cast<CMainMenu*>(g.currentState), nullptr);
    EXPECT_EQ(g.userSequence, 0u) << "state 9 leaves the user's sequences";
    EXPECT_EQ(g.stateRequest.nextState, kStateNone);
}

// The level-header cache, on a game object that only holds it.
TEST_F(LevelTest, TheLevelHeaderCacheKeepsBuiltInHeadersApartFromUserOnes) {
    NX_CPtrArray cache(16);
    game->levelHeaderCache = &cache;
    LevelHeader header;
    header.maxPlayers = 4;
    // Both entries have the same name and differ in the last argument: 1 marks a built-in header,
    // 0 a user's. The one header variable is changed between the calls, so finding 4 and 2 players
    // later shows that the cache holds copies.
    game->AddLevelHeader(&header, "Alpha", 0, 1);
    header.maxPlayers = 2;
    game->AddLevelHeader(&header, "Alpha", 0, 0);
    // The next three calls must add nothing: a third argument other than 0, a null header and a
    // null name are each refused, which leaves the count at 2.
    game->AddLevelHeader(&header, "Ignored", 1, 0);
    game->AddLevelHeader(nullptr, "Ignored", 0, 0);
    game->AddLevelHeader(&header, nullptr, 0, 0);
    ASSERT_EQ(cache.GetCount(), 2);

    CLevelCollection builtIn("Basics");
    builtIn.builtIn = 1;
    CLevelCollection user("Mine");
    struct Case {
        const char* what;
        const CLevelCollection* sequence;
        const char* name;
        uint32_t mustBeZero;
        uint32_t found;
        int32_t maxPlayers;
    } cases[] = {
        {"built-in copy", &builtIn, "Alpha", 0, 1, 4},
        {"user copy", &user, "Alpha", 0, 1, 2},
        {"names compare exactly", &user, "alpha", 0, 0, 0},
        {"third argument not 0", &user, "Alpha", 1, 0, 0},
        {"no sequence", nullptr, "Alpha", 0, 0, 0},
    };
    for (const Case& c : cases) {
        LevelHeader out;
        EXPECT_EQ(game->FindLevelHeader(c.sequence, c.name, c.mustBeZero, &out), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(out.maxPlayers, c.maxPlayers) << c.what;
            EXPECT_STREQ(out.levelName, "Alpha") << c.what;
        }
    }
    // With 0 the user's headers go and the built-in ones stay, which takes the count from 2 to 1.
    // The call with 1 further down removes the built-in one that is left.
    game->ClearLevelHeaders(0);
    LevelHeader out;
    EXPECT_EQ(cache.GetCount(), 1);
    EXPECT_EQ(game->FindLevelHeader(&builtIn, "Alpha", 0, &out), 1u) << "built-in headers stay";
    EXPECT_EQ(game->FindLevelHeader(&user, "Alpha", 0, &out), 0u) << "only cached for the other kind";
    game->ClearLevelHeaders(1);
    EXPECT_EQ(cache.GetCount(), 0);
    // The cache is a local of this test and is about to end, so the game object must not keep a
    // pointer to it.
    game->levelHeaderCache = nullptr;
}

namespace {

// One recorded call of OnContact, field for field in argument order, so the braces in push_back
// fit both recorders. The user words keep their pointer-sized type, as a narrower field would cut
// off uintptr_t(-1) before the test could compare it.
struct Contact {
    int32_t typeA;
    uintptr_t userA;
    int32_t typeB;
    uintptr_t userB;
    float speed;
};

class ContactPlaystate : public TestPlaystate {
public:
    void OnContact(int32_t a, uintptr_t ua, int32_t b, uintptr_t ub, float speed) override {
        contacts.push_back({a, ua, b, ub, speed});
    }
    std::vector<Contact> contacts;
};

class ContactMenu : public CMainMenu {
public:
    ContactMenu() : CMainMenu("", kPageMain) {}
    void OnContact(int32_t a, uintptr_t ua, int32_t b, uintptr_t ub, float speed) override {
        contacts.push_back({a, ua, b, ub, speed});
    }
    std::vector<Contact> contacts;
};

}  // namespace

TEST_F(LevelTest, ContactsGoToThePlayStateElseToTheMainMenuElseNowhere) {
    OnPhysicsContact(101, 1, 502, 2, 3.5f);  // no state: dropped

    // OnPhysicsContact is given no receiver and finds the state on its own. Constructing the menu
    // is enough to make it the receiver; the test never sets it as a current state.
    auto menu = std::make_unique<ContactMenu>();
    OnPhysicsContact(3, 7, 501, 8, 1.25f);
    ASSERT_EQ(menu->contacts.size(), 1u);
    EXPECT_EQ(menu->contacts[0].typeA, 3);
    EXPECT_EQ(menu->contacts[0].userA, 7u);
    EXPECT_EQ(menu->contacts[0].typeB, 501);
    EXPECT_EQ(menu->contacts[0].userB, 8u);
    EXPECT_EQ(menu->contacts[0].speed, 1.25f);

    // Both exist while a switch builds the play state: the play state wins.
    auto play = std::make_unique<ContactPlaystate>();
    OnPhysicsContact(100, uintptr_t(-1), 99, 0, 0.5f);
    ASSERT_EQ(play->contacts.size(), 1u);
    EXPECT_EQ(play->contacts[0].userA, uintptr_t(-1)) << "user words travel at full width";
    // Still the one contact from before: a contact goes to a single receiver, not to both.
    EXPECT_EQ(menu->contacts.size(), 1u);

    play.reset();
    menu.reset();
    // A main menu ends the first start, and the flag is a global that would carry over into later
    // tests, so it is put back to 1.
    g_FirstStart = 1;
}
