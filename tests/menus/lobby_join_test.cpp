// Joining a lobby: the level check against the host's identity and checksum
// over installed Workshop items of the offline store, the Workshop wait, and
// the per-frame watch of the online screens (lost connection, countdown,
// the level-end page's way back, invitations, the chat's length).
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>

#include "engine/core/byte_writer.h"
#include "files/collection_files.h"
#include "files/session_info.h"
#include "files/value_texts.h"
#include "menus/gui_manager.h"
#include "online/net_task.h"
#include "tests/files/workshop_fixture.h"
#include "tests/menus/multiplayer_fixture.h"
#include "tests/support/walk_keys.h"

namespace {

// Both users live in the one offline store world: kUser is the local player whose menu is under
// test, and kHostUser exists to make the lobbies he joins.
constexpr uint64_t kUser = 0x0110000000000002ull;
constexpr uint64_t kHostUser = 0x0110000000000001ull;

// Two network objects share one store world and one clock. The menu is tested from the side of
// own, while host makes real lobbies in the world. A test either lets the store answer, through
// Pump and Frames, or writes a state straight into own's mirror through NetInterfaceProbe and
// calls one menu function on it.
class LobbyJoinTest : public MultiplayerMenuTest {
protected:
    // The base set-up comes first because game must exist before its container is set.
    // g_NetInterface is pointed at own, so the global stands for the local player and not for the
    // host.
    void SetUp() override {
        MultiplayerMenuTest::SetUp();
        reader = std::make_unique<CContainer>(GameRuntimeFolder(1));
        game->container = reader.get();
        world.SetUserName(kUser, "Bea");
        world.SetUserName(kHostUser, "Ann");
        g_NetInterface = &own;
    }
    // game->container is a plain pointer into reader, so reader is released last, after the base
    // tear-down and both network shutdowns.
    void TearDown() override {
        MultiplayerMenuTest::TearDown();
        own.ShutdownNetwork();
        host.ShutdownNetwork();
        reader.reset();
    }
    // An installed multiplayer Workshop sequence with these levels (no level
    // files); its container's checksum word.
    uint32_t Install(uint64_t item, const std::string& name, std::vector<std::string> levels) {
        // The item ends up as <item>/<name>.rcf in the workshop folder, holding a Sequence.seq
        // with the identity "1" plus the item number, such as "110" for item 10. The source folder
        // is just where that file is written before it is packed.
        const std::string folder = temp.path() + "/workshop/" + std::to_string(item);
        const std::string source = temp.path() + "/source/" + std::to_string(item);
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(source);
        std::string bytes = PackedSequence("1" + std::to_string(item), 0);
        // The level block is a tag, the count and then one counted text per level. An empty list
        // leaves out the whole block rather than writing a count of 0.
        if (!levels.empty()) {
            ByteWriter writer;
            writer.WriteU32(kSequenceTagLevels);
            writer.WriteU32(uint32_t(levels.size()));
            for (const std::string& level : levels)
                writer.WriteCountedText(level);
            bytes.append(writer.GetBytes().begin(), writer.GetBytes().end());
        }
        std::ofstream(source + "/Sequence.seq", std::ios::binary) << bytes;
        CContainer writer(temp.path());
        EXPECT_EQ(writer.AddFile(source + "/", "Sequence.seq"), 1);
        const std::string container = folder + "/" + name + ".rcf";
        EXPECT_EQ(writer.WriteContainer(container), 1);
        // The item is installed for kUser alone. Call Install before GoOnline, since own takes in
        // its installed items when its network starts.
        world.SetItemState(kUser, item, kStoreItemSubscribed | kStoreItemInstalled, folder);
        // The checksum is the last word of the finished container, so it can be read after
        // WriteContainer and not before. Tests put this word into a level id for an equal version
        // and word + 1 for a differing one.
        uint32_t word = 0;
        ReadFileLastWord(container, word);
        return word;
    }
    // Both online (the local user learns its installed items now), the menu on the browser.
    void GoOnline() {
        own.StartupNetwork(false);
        host.StartupNetwork(false);
        Make(kPageMultiplayer);
    }
    // A lobby the host made for this level id, as the browser lists it.
    LobbyInfo HostLobby(const std::string& levelId, int32_t custom = 0) {
        LobbyInfo settings{};
        std::snprintf(settings.lobbyName, sizeof settings.lobbyName, "Ann's Lobby");
        std::snprintf(settings.levelId, sizeof settings.levelId, "%s", levelId.c_str());
        settings.memberLimit = 4;
        settings.teamCount = 2;
        settings.teamCustom = custom;
        const uint32_t task = host.StartNetTask(kNetTaskCreateLobby, &settings, sizeof settings);
        // The task needs several network frames to finish; the limit of 10 keeps a create that
        // gets no answer from hanging the test.
        for (int32_t i = 0; i < 10 && host.GetNetTaskState(task) == kNetTaskPending; ++i)
            Pump();
        // The id comes from the host's own mirror once the lobby exists. The localIndex of -2
        // matches no member and differs from ownerIndex 0, so the copy reads as a lobby the local
        // player is not in.
        LobbyInfo listed = settings;
        listed.lobbyId = host.GetLobbyInfo()->lobbyId;
        listed.ownerIndex = 0;
        listed.localIndex = -2;
        return listed;
    }
    // Steps the network and leaves the menu alone. Both sides update before the shared world
    // advances, so code waiting for an answer loops over Pump instead of counting on a single
    // call.
    void Pump() {
        host.UpdateNetwork(false);
        own.UpdateNetwork(false);
        world.Advance();
        clock.Advance(17 * 1000000);
    }
    // The network goes first in each frame, so the menu sees what arrived in that same frame.
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            Pump();
            menu->UpdateState();
        }
    }
    // The page on top, counting one still fading in.
    uint32_t TopPage() const {
        // The highest layer above 0 wins, and of two equal layers the first in the list is kept.
        // The result is 0 when no page has a layer above 0.
        const CMenuPage* top = nullptr;
        for (int32_t i = 0; i < menu->rootMenu->pages->GetCount(); ++i) {
            const CMenuPage* page = menu->rootMenu->pages->Get<CMenuPage>(i);
            if (page->Layer() > 0 && (!top || page->Layer() > top->Layer()))
                top = page;
        }
        return top ? top->desc.id : 0;
    }
    // Shows the page and lets it finish fading in.
    CMenuPage* Open(uint32_t id) {
        // The fade is ticked by hand because no frames run here. The loop gives up after 100
        // ticks, and the expectation below then tells whether the page really became the top one.
        menu->rootMenu->ShowPage(id);
        CMenuPage* page = menu->rootMenu->FindPage(id);
        for (int32_t i = 0; i < 100 && page->transition; ++i)
            page->Tick();
        EXPECT_EQ(menu->rootMenu->GetTopPage(), page);
        return page;
    }
    // Runs just the watch of the online screens, with no network step, so a state set through
    // NetInterfaceProbe stays as the test left it. A hidden root menu is passed on as null.
    void Watch() { menu->UpdateOnlineScreens(menu->rootMenu->shown ? menu->rootMenu->GetTopPage() : nullptr); }
    // Online, with the local user in a lobby Ann made, as the online object mirrors it.
    LobbyInfo InAnnsLobby() {
        // No join runs: the host's lobby is real, but the local player's place in it is written
        // into own's mirror. The store itself does not count him as a member.
        GoOnline();
        const LobbyInfo listed = HostLobby(BuildLevelIdString("2Skirmish", "Skirmish", 1));
        NetInterfaceProbe::Lobby(own) = listed;
        NetInterfaceProbe::LobbyState(own) = kLobbyJoined;
        return listed;
    }
    // The level-end page after a game of Ann's lobby: both members still
    // marked ready from the game, the play-again countdown at its start.
    LobbyInfo& BackFromTheGame() {
        // Returns a reference into own's mirror, so a test plays a member coming back by clearing
        // that member's ready flag in place. Ann is member 0 and the local player member 1.
        InAnnsLobby();
        LobbyInfo& lobby = NetInterfaceProbe::Lobby(own);
        lobby.memberCount = 2;
        lobby.members[0] = {kHostUser, "Ann", 1, {}, 0};
        lobby.members[1] = {kUser, "Bea", 1, {}, 0};
        lobby.localIndex = 1;
        menu->levelEndShown = 1;
        menu->playAgainCountdown = 900;
        return lobby;
    }
    // The leading "1" marks a Workshop item, so Id(10, word) carries the identity "110", the same
    // one Install packs. The name is fixed to "Ring", which suits items installed under that name.
    static std::string Id(uint64_t item, uint32_t word) {
        return BuildLevelIdString("1" + std::to_string(item), "Ring", word);
    }

    // The order of these members matters: each network object points at its store and each store
    // refers to the world. Members are destroyed in reverse order, so users go before what they
    // use.
    OfflineStoreWorld world;
    OfflineStore store{world, kUser, "Bea"};
    CNetInterface own{&store, &clock, false};
    OfflineStore hostStore{world, kHostUser, "Ann"};
    CNetInterface host{&hostStore, &clock, false};
    std::unique_ptr<CContainer> reader;
};

// One row of the level check. The code is compared with pendingResult, which is set to
// kResultSuccess before each row, so 61 means that the join reported no failure.
struct JoinCase {
    const char* what;
    std::string levelId;    // "@equal", "@other" and "@empty-equal" take the installed item's word
    int32_t wait;           // the Workshop wait countdown before the join
    int32_t code;           // the pending result; 61 none
    uint32_t page;          // the page on top afterwards; 0 unchanged
    bool joining;           // the join task runs
    uint64_t keptItem;      // the item fetched for the join
};

TEST_F(LobbyJoinTest, TheLevelCheckDecidesBetweenJoiningWaitingAndFailing) {
    // Four items cover the store's side: 10 is installed with a level, 11 is installed without
    // levels, 12 is subscribed but not installed, and 13, set further down, is installed in a
    // folder that does not exist.
    const uint32_t word = Install(10, "Ring", {"Ring"});
    const uint32_t emptyWord = Install(11, "Hollow", {});
    world.SetItemState(kUser, 12, kStoreItemSubscribed);  // downloading
    // The first character of the identity picks the branch: "1" is followed by a Workshop item
    // number, "2" by the name of one of the game's own sequences. The number must be a nonzero
    // 64-bit value: "10" gives item 0, and the twenty nines after the "1" are about 10^20, above
    // the limit of about 1.8 * 10^19, so both rows fail with 3.
    const JoinCase cases[] = {
        {"the same level", Id(10, word), -1, 61, 0, true, 0},
        {"another version: the item is fetched", Id(10, word + 1), -1, 61, 10, false, 0},
        {"another version once the wait is over", Id(10, word + 1), 0, 5, 2, false, 0},
        {"no levels counts as another version", BuildLevelIdString("111", "Hollow", emptyWord), -1, 61, 10, false, 0},
        {"a sequence of the game's own missing", BuildLevelIdString("2Elsewhere", "X", 1), -1, 3, 2, false, 0},
        {"an item not subscribed: the question", Id(99, 1), -1, 61, 11, false, 99},
        {"an item downloading", Id(12, 1), -1, 61, 10, false, 12},
        {"an installed item without that sequence", BuildLevelIdString("113", "Gone", 1), -1, 3, 2, false, 0},
        {"an item id of letters", BuildLevelIdString("1abc", "X", 1), -1, 3, 2, false, 0},
        {"an item id of 0", BuildLevelIdString("10", "X", 1), -1, 3, 2, false, 0},
        {"an item id beyond 64 bits", BuildLevelIdString("199999999999999999999", "X", 1), -1, 3, 2, false, 0},
        {"an empty identity", BuildLevelIdString("", "X", word), -1, 3, 2, false, 0},
        {"a malformed level id", "12Ring", -1, 2, 2, false, 0},
    };
    // Set before GoOnline so that own knows the item as installed. With no folder there is no
    // sequence to find, which gives 3 and not another download.
    world.SetItemState(kUser, 13, kStoreItemSubscribed | kStoreItemInstalled, temp.path() + "/workshop/none");
    GoOnline();
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows leave state behind: the first one ends with lobbyTaskKind 3, and one that starts
        // the wait ends with workshopWait 120. Each row therefore starts again from the browser
        // with no task, no item and its own wait.
        menu->rootMenu->ShowPage(kPageMultiplayer);
        menu->workshopWait = c.wait;
        menu->pendingResult = kResultSuccess;
        menu->lobbyTask = 0;
        menu->lobbyTaskKind = 0;
        menu->joinItem = 0;
        // The store counts calls over the whole test, so each row compares with the count before
        // its own join.
        const size_t joins = store.CountCalls("JoinLobby");
        LobbyInfo lobby{};
        lobby.lobbyId = 4242;
        std::snprintf(lobby.levelId, sizeof lobby.levelId, "%s", c.levelId.c_str());
        menu->JoinLobby(lobby);
        EXPECT_EQ(menu->pendingResult, c.code);
        // Code 2 goes with a verb in messageText, here "join" because the local player does not
        // own the lobby.
        if (c.code == 2) {
            EXPECT_STREQ(menu->messageText, "join");
        }
        if (c.page != 0) {
            EXPECT_EQ(TopPage(), c.page);
        }
        EXPECT_EQ(menu->lobbyTaskKind, c.joining ? 3u : 0u);
        EXPECT_EQ(store.CountCalls("JoinLobby"), joins + (c.joining ? 1 : 0));
        EXPECT_EQ(menu->joinItem, c.keptItem);
        // Page 10 serves two situations. With keptItem 0, an installed item of another version is
        // being fetched, so the 120 frame wait starts and the lobby is kept for the second look.
        // For the downloading item 12, joinItem is kept instead and the wait stays at -1.
        if (c.page == 10 && c.keptItem == 0) {
            EXPECT_EQ(menu->workshopWait, 120) << "the wait starts";
            EXPECT_EQ(menu->joinedLobby.lobbyId, 4242u) << "the lobby is kept";
        } else if (c.wait == -1) {
            EXPECT_EQ(menu->workshopWait, -1);
        }
        // The identity is "1" plus item 10. A successful check also selects the sequence, which
        // the start of the game relies on later.
        if (c.joining) {
            EXPECT_EQ(menu->selectedSequence->identity, "110") << "the host's sequence is current";
        }
    }
    // Two rows differ from item 10's word, but the one whose wait is already 0 fails with 5 and
    // asks for nothing, so one call remains.
    EXPECT_EQ(store.CountCalls("SubscribeItem 10"), 1u) << "an installed item of another version is fetched anew";
    EXPECT_EQ(store.CountCalls("SubscribeItem 12"), 0u) << "one downloading is not asked for again";
}

TEST_F(LobbyJoinTest, NoLevelIdFailsWithTheVerbOfTheOwnerAndTouchesNothingElse) {
    GoOnline();
    for (const bool owner : {true, false}) {
        // The level id stays empty. The message verb follows from the indexes: localIndex equal to
        // ownerIndex means the local player was creating the lobby, and any other value here means
        // he was joining it.
        LobbyInfo lobby{};
        lobby.lobbyId = 5;
        lobby.ownerIndex = 0;
        lobby.localIndex = owner ? 0 : 1;
        menu->pendingResult = kResultSuccess;
        menu->JoinLobby(lobby);
        EXPECT_EQ(menu->pendingResult, 2);
        EXPECT_STREQ(menu->messageText, owner ? "create" : "join");
        EXPECT_EQ(TopPage(), kPageMultiplayer);
    }
    // Already in a lobby: nothing at all.
    NetInterfaceProbe::LobbyState(own) = kLobbyJoined;
    menu->pendingResult = kResultSuccess;
    menu->JoinLobby(LobbyInfo{});
    EXPECT_EQ(menu->pendingResult, kResultSuccess);
    // This joined state was set by hand and has no lobby behind it, so it is taken back before
    // TearDown shuts the network down.
    NetInterfaceProbe::LobbyState(own) = kLobbyNone;
}

TEST_F(LobbyJoinTest, ACustomLayoutNeedsTheFirstLevelsHeaderElseTheJoinFailsWith60) {
    // The level id matches the installed item, so the version check passes just as in the first
    // row of the table above. Install writes no level files, so with teamCustom set the join stops
    // at the missing header, before any task starts.
    const uint32_t word = Install(10, "Ring", {"Ring"});
    GoOnline();
    LobbyInfo lobby{};
    lobby.lobbyId = 7;
    lobby.teamCustom = 2;
    std::snprintf(lobby.levelId, sizeof lobby.levelId, "%s", Id(10, word).c_str());
    menu->JoinLobby(lobby);
    EXPECT_EQ(menu->pendingResult, 60) << "no level file to read";
    EXPECT_EQ(menu->lobbyTaskKind, 0u);
    EXPECT_EQ(TopPage(), kPageMultiplayer);
}

TEST_F(LobbyJoinTest, AnUnreadableContainerOfTheGamesOwnSequenceGives46) {
    GoOnline();
    // The sequence has to be in builtInList, or the lookup would already fail with 3 as it does
    // for "2Elsewhere". Here it is found, and it is the reading of its container that fails.
    auto* skirmish = new CLevelCollection("Skirmish");
    skirmish->identity = "2Skirmish";
    skirmish->builtIn = 1;
    skirmish->singleplayer = 0;
    skirmish->AddLevel("Crossing", -1, 0);
    menu->builtInList.Add(skirmish);
    LobbyInfo lobby{};
    lobby.lobbyId = 8;
    std::snprintf(lobby.levelId, sizeof lobby.levelId, "%s", BuildLevelIdString("2Skirmish", "Skirmish", 1).c_str());
    menu->JoinLobby(lobby);
    EXPECT_EQ(menu->pendingResult, kResultSequenceUnreadable) << "this test's game has no resource container";
    EXPECT_EQ(TopPage(), kPageMultiplayer);
}

TEST_F(LobbyJoinTest, TheSubscribeQuestionLeadsToAJoinOnceTheItemIsInstalled) {
    const uint32_t word = Install(10, "Ring", {"Ring"});
    // Install has marked the item as installed, so that is taken back before own starts. The
    // container stays on disk and its word remains valid for the lobby's level id.
    world.SetItemState(kUser, 10, 0);  // not subscribed at the start
    GoOnline();
    const LobbyInfo lobby = HostLobby(Id(10, word));
    menu->JoinLobby(lobby);
    ASSERT_EQ(TopPage(), 11u);
    // "Show Item" opens its page in the overlay; "Yes" subscribes.
    Post(90, 3);
    EXPECT_EQ(store.CountCalls("OverlayPage https://store.kelto-pardovel.invalid/sharedfiles/filedetails/?id=10"), 1u);
    Post(54);
    ASSERT_NE(menu->subscribeTask, 0u);
    menu->rootMenu->ShowPage(10);
    // The finished download is written straight into the world. The test then has own refresh its
    // item list, after which the menu finds the item of the kept join and goes on without another
    // key press.
    world.SetItemState(kUser, 10, kStoreItemSubscribed | kStoreItemInstalled, temp.path() + "/workshop/10");
    Frames(3);
    own.RefreshSubscribedItems();
    Frames(3);
    EXPECT_EQ(menu->joinItem, 0u);
    EXPECT_EQ(store.CountCalls("JoinLobby"), 1u) << "joined by itself";
    // JoinLobby has only been asked for at this point. The further frames let the store answer and
    // the menu move on to the lobby page.
    Frames(10);
    EXPECT_EQ(own.GetLobbyState(), kLobbyJoined);
    EXPECT_EQ(TopPage(), 4u);
}

TEST_F(LobbyJoinTest, AFailedSubscribeShowsPage12AndItsBackAbandonsTheJoin) {
    GoOnline();
    LobbyInfo lobby{};
    lobby.lobbyId = 9;
    std::snprintf(lobby.levelId, sizeof lobby.levelId, "%s", Id(77, 1).c_str());
    menu->JoinLobby(lobby);
    ASSERT_EQ(TopPage(), 11u);
    Post(54);
    menu->subscribeTask = 999999;  // never answered: offline it counts as failed
    // Going offline makes the open subscribe task count as failed at the next poll. The poll
    // returns 0 because no game starts, and the logged-on state is put back before the "Back"
    // action is posted.
    NetInterfaceProbe::OnlineState(own) = kOnlineStarted;
    EXPECT_EQ(menu->PollLobbyGame(), 0u);
    NetInterfaceProbe::OnlineState(own) = kOnlineLoggedOn;
    EXPECT_EQ(TopPage(), 12u);
    EXPECT_EQ(menu->subscribeTask, 0u);
    // "Back" clears both the item and the kept lobby, so a later install cannot bring the join
    // back to life. The player remains in multiplayer.
    Post(56);
    EXPECT_EQ(menu->joinItem, 0u);
    EXPECT_EQ(menu->joinedLobby.lobbyId, 0u);
    EXPECT_EQ(game->multiplayer, 1u);
}

TEST_F(LobbyJoinTest, TheWorkshopWaitLooksAgainAfter120FramesAndFailsWith5WhenTheItemStillDiffers) {
    const uint32_t word = Install(10, "Ring", {"Ring"});
    GoOnline();
    LobbyInfo lobby{};
    lobby.lobbyId = 11;
    std::snprintf(lobby.levelId, sizeof lobby.levelId, "%s", Id(10, word + 1).c_str());
    menu->JoinLobby(lobby);
    ASSERT_EQ(menu->workshopWait, 120);
    // The 120 calls take the wait from 120 down to 0 without a result. Call 121 finds it at 0 and
    // checks the kept lobby again; the word still differs, so the result is 5 and the wait returns
    // to -1.
    for (int32_t i = 0; i < 120; ++i)
        Watch();
    EXPECT_EQ(menu->pendingResult, kResultSuccess) << "not before the wait is over";
    Watch();
    EXPECT_EQ(menu->pendingResult, 5);
    EXPECT_EQ(menu->workshopWait, -1);
    EXPECT_EQ(TopPage(), kPageMultiplayer);
}

TEST_F(LobbyJoinTest, ALostConnectionOnTheLobbyPageReturnsToTheMainPage) {
    GoOnline();
    menu->rootMenu->ShowPage(4);
    // A join is made to look as if it were running, to show that losing the connection drops the
    // task along with the page.
    menu->lobbyTaskKind = 3;
    menu->lobbyTask = 5;
    NetInterfaceProbe::OnlineState(own) = kOnlineStarted;
    Watch();
    EXPECT_EQ(TopPage(), kPageMain);
    EXPECT_STREQ(menu->rootMenu->FindPage(kPageMain)->rememberedName, "MM Singleplayer");
    EXPECT_EQ(game->multiplayer, 0u);
    EXPECT_EQ(menu->lobbyTaskKind, 0u);
    EXPECT_EQ(menu->lobbyTask, 0u);
    EXPECT_EQ(menu->multiplayerItem->desc.disabled, 1u) << "not logged on";
    NetInterfaceProbe::OnlineState(own) = kOnlineLoggedOn;
    // The multiplayer button follows the online state at each watch, so it is enabled again
    // without the main page being reopened.
    Watch();
    EXPECT_EQ(menu->multiplayerItem->desc.disabled, 0u);
}

TEST_F(LobbyJoinTest, TheLobbyClosingUnderItsPageShowsTheBrowser) {
    GoOnline();
    Open(4);
    // The player is still logged on and only the lobby is gone. That leads back to the browser,
    // unlike a lost connection, which leads to the main page and ends multiplayer.
    NetInterfaceProbe::LobbyState(own) = kLobbyNone;
    Watch();
    EXPECT_EQ(TopPage(), kPageMultiplayer);
    EXPECT_EQ(game->multiplayer, 1u) << "still in multiplayer, on the browser";
}

TEST_F(LobbyJoinTest, TheCountdownPlaysItsSoundEachSecondAndHoldsTheCursorOnTheChat) {
    const LobbyInfo listed = InAnnsLobby();
    Open(4);
    NetInterfaceProbe::LobbyPhase(own) = kLobbyPhaseStarting;
    for (const bool mouse : {true, false}) {
        SCOPED_TRACE(mouse ? "the mouse drives the menu" : "keys drive the menu");
        gui->mouseDrivesMainMenu = mouse ? 1 : 0;
        // Each pass starts with nothing heard: -1 is none of the numbers 3 to 0 that are to sound.
        menu->countdownHeard = -1;
        menu->countdownStarted = 0;
        // The mouse rests off every element.
        menu->rootMenu->Cursor().x = menu->rootMenu->Cursor().y = 5000.0f;
        int32_t sounds = 0;
        for (int32_t frames = 179; frames >= 0; --frames) {
            NetInterfaceProbe::StartCountdown(own) = frames;
            // Cleared in each frame so that Started tells about this one Watch. Otherwise a sound
            // from an earlier frame would be counted again and the sum would exceed 4.
            sound->Clear();
            Watch();
            sounds += sound->Started(37) ? 1 : 0;
            // The cursor is pushed away once more after the countdown has begun. With keys it must
            // be back on the chat at the end, which shows that it is held there and not just
            // placed once; with the mouse it stays where it was put.
            if (frames == 170)
                menu->rootMenu->Cursor().x = menu->rootMenu->Cursor().y = 5000.0f;
        }
        EXPECT_EQ(sounds, 4) << "3, 2, 1 and 0";
        EXPECT_EQ(menu->rootMenu->ItemUnderCursor() == menu->chatItem, !mouse);
    }
    // The session info holds the lobby as raw bytes, so they are read back as a LobbyInfo.
    EXPECT_EQ(reinterpret_cast<const LobbyInfo*>(GetSessionInfo()->bytes)->lobbyId, listed.lobbyId)
        << "the lobby is kept for the play state";
}

TEST_F(LobbyJoinTest, TheLevelEndCountdownWaitsForSomeoneThenLeavesTheLobbyAtZero) {
    LobbyInfo& lobby = BackFromTheGame();
    // A ready flag of 1 here means the member has not come back from the game. While both flags
    // are set, the countdown stands still at 900.
    for (int32_t i = 0; i < 100; ++i)
        menu->FollowLevelEnd(true);
    EXPECT_EQ(menu->playAgainCountdown, 900) << "nobody is back yet";
    lobby.members[0].ready = 0;  // Ann pressed "Play Again"
    // Once one member is back, each call takes off one: 899 calls lead from 900 to 1 with the
    // lobby still joined, and the next call reaches 0 and leaves it.
    for (int32_t i = 0; i < 899; ++i)
        menu->FollowLevelEnd(true);
    EXPECT_EQ(menu->playAgainCountdown, 1);
    EXPECT_EQ(own.GetLobbyState(), kLobbyJoined);
    menu->FollowLevelEnd(true);
    EXPECT_EQ(own.GetLobbyState(), kLobbyNone) << "left at 0";
    EXPECT_EQ(menu->playAgainCountdown, 0);
}

TEST_F(LobbyJoinTest, WaitingPlayersReturnToTheReopenedLobbyOnceEveryoneIsBack) {
    LobbyInfo& lobby = BackFromTheGame();
    Post(31);
    EXPECT_EQ(menu->waitingForOthers, 1u);
    EXPECT_EQ(store.CountCalls("SetLobbyMemberData " + std::to_string(lobby.lobbyId) + " ready 0"), 1u);
    // Posting the action sends the ready flag to the store, but no network step runs here to bring
    // it back, so the mirror is changed by hand.
    lobby.members[1].ready = 0;
    for (int32_t i = 0; i < 30; ++i)
        menu->FollowLevelEnd(true);
    EXPECT_EQ(menu->waitingForOthers, 1u) << "Ann is not back";
    // The local player's own return is enough to start the countdown: 30 calls take it from 900 to
    // 870. It is set to 0 when Ann returns too, and the lobby page opens instead of the lobby
    // being left.
    EXPECT_EQ(menu->playAgainCountdown, 870);
    lobby.members[0].ready = 0;
    menu->FollowLevelEnd(true);
    EXPECT_EQ(menu->waitingForOthers, 0u);
    EXPECT_EQ(menu->playAgainCountdown, 0);
    EXPECT_EQ(menu->levelEndShown, 0u);
    EXPECT_EQ(TopPage(), 4u);
}

TEST_F(LobbyJoinTest, APendingLobbyIsJoinedOnlyWhileNoLobbyOperationRuns) {
    const uint32_t word = Install(10, "Ring", {"Ring"});
    GoOnline();
    const LobbyInfo listed = HostLobby(Id(10, word));
    // A join requested by the player himself is taken up without a question, unlike
    // OnLobbyJoinRequest in the invitation tests below. The pending lobby appears after some
    // network steps, hence the bounded loop.
    own.RequestJoinLobby(listed.lobbyId);
    for (int32_t i = 0; i < 5 && !own.GetPendingLobby(); ++i)
        Pump();
    ASSERT_NE(own.GetPendingLobby(), nullptr);
    // Any kind other than 0 marks a running lobby operation; 1 stands in for one that is not a
    // join, which shows as 3. The request must survive this watch and be taken up by the next one.
    menu->lobbyTaskKind = 1;
    Watch();
    EXPECT_NE(own.GetPendingLobby(), nullptr) << "kept while another operation runs";
    EXPECT_EQ(store.CountCalls("JoinLobby"), 0u);
    menu->lobbyTaskKind = 0;
    Watch();
    EXPECT_EQ(own.GetPendingLobby(), nullptr);
    EXPECT_EQ(store.CountCalls("JoinLobby"), 1u);
    EXPECT_EQ(menu->lobbyTaskKind, 3u);
}

// One answer to the invitation and what follows from it. The left and joins values are differences
// from the counts before the row, since the store counts over both rows.
struct InvitationCase {
    const char* what;
    int32_t answer;
    uint32_t page;      // on top afterwards
    uint32_t left;      // LeaveLobby calls for the player's own lobby
    uint32_t joins;
    int32_t lobbyTask;  // the menu's busy flag afterwards
};

// Anyone may name a lobby to the service: the player's own lobby and page
// hold until he answers, and only a yes leaves them.
TEST_F(LobbyJoinTest, AnInvitationIsAskedAboutAndOnlyAYesLeavesThePlayersLobby) {
    const InvitationCase cases[] = {
        {"no", kActionInvitationNo, kPageLobby, 0, 0, 0},
        {"yes", kActionInvitationYes, kPageMultiplayer, 1, 1, 3},
    };
    // The invited lobby uses an installed item with the matching word, so after a yes the level
    // check passes and the join really reaches the store.
    const uint32_t word = Install(10, "Ring", {"Ring"});
    GoOnline();
    const LobbyInfo anns = HostLobby(Id(10, word));
    for (const InvitationCase& c : cases) {
        SCOPED_TRACE(c.what);
        LobbyInfo mine{};
        // 0x77 is 119 in decimal, which is how the id appears in the store's "LeaveLobby 119"
        // call. This lobby exists in own's mirror alone.
        mine.lobbyId = 0x77;
        NetInterfaceProbe::Lobby(own) = mine;
        NetInterfaceProbe::LobbyState(own) = kLobbyJoined;
        menu->lobbyTaskKind = 0;
        Open(kPageLobby);
        const size_t leftBefore = store.CountCalls("LeaveLobby 119");
        const size_t joinsBefore = store.CountCalls("JoinLobby");
        own.OnLobbyJoinRequest(StoreLobbyJoinRequest{anns.lobbyId, kHostUser});
        for (int32_t i = 0; i < 5 && !own.GetPendingLobby(); ++i)
            Pump();
        ASSERT_NE(own.GetPendingLobby(), nullptr);
        // The first watch puts up the question, and the second shows that an unanswered one
        // neither leaves the player's lobby nor starts a join.
        Watch();
        Watch();
        EXPECT_EQ(TopPage(), kPageInvitation);
        EXPECT_NE(std::strstr(menu->invitationText->desc.text, "Ann's Lobby"), nullptr) << "who invites to what";
        EXPECT_EQ(own.GetLobbyInfo()->lobbyId, 0x77u);
        EXPECT_EQ(store.CountCalls("LeaveLobby 119"), leftBefore);
        EXPECT_EQ(store.CountCalls("JoinLobby"), joinsBefore);

        Post(c.answer);
        // The answer is followed by one watch before the checks. After a yes the old lobby has
        // been left and the join is running, so the browser is on top and the lobby page has yet
        // to come.
        Watch();
        EXPECT_EQ(own.GetPendingLobby(), nullptr);
        EXPECT_EQ(TopPage(), c.page);
        EXPECT_EQ(store.CountCalls("LeaveLobby 119") - leftBefore, c.left);
        EXPECT_EQ(store.CountCalls("JoinLobby") - joinsBefore, c.joins);
        EXPECT_EQ(int32_t(menu->lobbyTaskKind), c.lobbyTask);
        if (c.left == 0) {
            EXPECT_EQ(own.GetLobbyState(), kLobbyJoined);
            EXPECT_EQ(own.GetLobbyInfo()->lobbyId, 0x77u);
        }
    }
    NetInterfaceProbe::LobbyState(own) = kLobbyNone;
}

// The question is answered with the keys too, as a player without a mouse
// does: Right takes the focus from "No" to "Yes", and Enter joins.
TEST_F(LobbyJoinTest, AnInvitationIsAnsweredWithTheArrowKeysAndEnter) {
    const uint32_t word = Install(10, "Ring", {"Ring"});
    GoOnline();
    const LobbyInfo anns = HostLobby(Id(10, word));
    own.OnLobbyJoinRequest(StoreLobbyJoinRequest{anns.lobbyId, kHostUser});
    for (int32_t i = 0; i < 5 && !own.GetPendingLobby(); ++i)
        Pump();
    ASSERT_NE(own.GetPendingLobby(), nullptr);
    // The order lets a key act in the frame it is set: input is read first, the interface passes
    // it on, and then the network and the menu take their step.
    const auto frame = [&] {
        input->Update();
        gui->Update();
        Pump();
        menu->UpdateState();
    };
    // Press and release each get a frame, so that the next tap is seen as a new press.
    const auto tap = [&](int32_t key) {
        device.SetKey(uint8_t(key), true);
        frame();
        device.SetKey(uint8_t(key), false);
        frame();
    };
    const auto focus = [&] {
        const CMenuItem* item = menu->rootMenu->ItemUnderCursor();
        return std::string(item ? item->desc.name : "-");
    };
    for (int32_t i = 0; i < 12; ++i)  // the page's fade is over
        frame();
    ASSERT_EQ(TopPage(), kPageInvitation);
    // The focus starts on "No", so pressing Enter by reflex does not accept an invitation.
    EXPECT_EQ(focus(), "INV No");
    const size_t joins = store.CountCalls("JoinLobby");
    tap(kKeyRight);
    EXPECT_EQ(focus(), "INV Yes");
    tap(kKeyEnter);
    EXPECT_EQ(store.CountCalls("JoinLobby"), joins + 1);
    EXPECT_EQ(own.GetPendingLobby(), nullptr);
}

TEST_F(LobbyJoinTest, TheChatStopsAtTheEdgeOfItsLine) {
    InAnnsLobby();
    Open(4);
    menu->chatItem->Press();
    ASSERT_TRUE(menu->chatItem->Editing());
    // Each character is ten units wide, so with no margin a width of 400 holds exactly 40
    // characters. That turns the edge of the line into a plain count.
    TenUnitFont font;
    menu->chatItem->desc.style.font = &font;
    menu->chatItem->desc.style.horizontalMargin = 0.0f;
    menu->chatItem->size.x = 400.0f;  // forty characters
    std::snprintf(menu->chatInput, sizeof menu->chatInput, "hello");
    Watch();
    EXPECT_EQ(menu->chatItem->desc.inputSize, sizeof menu->chatInput);
    const std::string full(28, 'a');  // "Lobby: " and five more make 40
    std::snprintf(menu->chatInput, sizeof menu->chatInput, "%s", full.c_str());
    Watch();
    EXPECT_EQ(menu->chatItem->desc.inputSize, sizeof menu->chatInput) << "still one line";
    // "Lobby: " takes 7 characters, so 28 typed ones plus five more fill the 40 and the 29th goes
    // over. inputSize then becomes 30, the 29 characters and the closing zero, so nothing more can
    // be typed.
    std::snprintf(menu->chatInput, sizeof menu->chatInput, "%s", (full + "b").c_str());
    Watch();
    EXPECT_EQ(menu->chatItem->desc.inputSize, full.size() + 2) << "the limit is the current length";
    // Ending the text after three characters brings it back under the edge, and the full buffer
    // size is offered again.
    menu->chatInput[3] = 0;
    Watch();
    EXPECT_EQ(menu->chatItem->desc.inputSize, sizeof menu->chatInput) << "room again once shorter";
    // The font is a local of this test, so the chat item must let go of it before it goes out of
    // scope.
    menu->chatItem->desc.style.font = nullptr;
    NetInterfaceProbe::LobbyState(own) = kLobbyNone;
}

TEST_F(LobbyJoinTest, TheGameStartsWithTheFirstLevelOrLeavesTheLobbyWithoutASequence) {
    const uint32_t word = Install(10, "Ring", {"Ring", "Second"});
    GoOnline();
    NetInterfaceProbe::LobbyState(own) = kLobbyGameRunning;
    // Without a selected sequence there is no level to start. The poll still returns 1, but it
    // reports 3 and leaves the lobby instead of requesting the play state.
    menu->selectedSequence = nullptr;
    EXPECT_EQ(menu->PollLobbyGame(), 1u);
    EXPECT_EQ(menu->pendingResult, 3);
    EXPECT_EQ(own.GetLobbyState(), kLobbyNone);
    EXPECT_NE(game->stateRequest.nextState, kStatePlayMultiplayer);

    LobbyInfo lobby{};
    lobby.lobbyId = 12;
    std::snprintf(lobby.levelId, sizeof lobby.levelId, "%s", Id(10, word).c_str());
    // The join is run for its side effect of selecting the sequence; the running game is then set
    // by hand, without waiting for the store's answer.
    menu->JoinLobby(lobby);
    ASSERT_NE(menu->selectedSequence, nullptr);
    NetInterfaceProbe::LobbyState(own) = kLobbyGameRunning;
    EXPECT_EQ(menu->PollLobbyGame(), 1u);
    EXPECT_EQ(game->stateRequest.nextState, kStatePlayMultiplayer);
    // The sequence holds "Ring" and "Second", and play begins with the first. The item id 10 goes
    // into the request along with the level name.
    EXPECT_STREQ(game->stateRequest.levelName, "Ring");
    EXPECT_EQ(game->stateRequest.workshopItemId, 10u);
    NetInterfaceProbe::LobbyState(own) = kLobbyNone;
}

TEST_F(LobbyJoinTest, TheInviteButtonOpensTheStoresDialogForTheLobby) {
    const LobbyInfo listed = InAnnsLobby();
    Post(34);
    // The call must name the lobby the player is in, by the id the host's create gave it.
    EXPECT_EQ(store.CountCalls("OverlayInvite " + std::to_string(listed.lobbyId)), 1u);
    NetInterfaceProbe::LobbyState(own) = kLobbyNone;
}

}  // namespace
