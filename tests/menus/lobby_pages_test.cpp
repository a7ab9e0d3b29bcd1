// The lobby browser, the host page's rules, hosting, the lobby page and the
// poller's lobby steps, over an online object of the offline store whose
// lobby list and joined lobby the tests fill as other players would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/core/resource_container.h"
#include "engine/render/graphic_object.h"
#include "files/folder_tree.h"
#include "files/level_collection.h"
#include "files/collection_files.h"
#include "files/value_texts.h"
#include "files/workshop_copy.h"
#include "game/player_list.h"
#include "online/net_task.h"
#include "tests/files/workshop_fixture.h"
#include "platform/store/offline/offline_store.h"
#include "tests/menus/multiplayer_fixture.h"

namespace {

// The user the host's store signs in as. Item states in the world are kept per user, so a test
// that installs or withdraws a Workshop item for the host must pass this same id to SetItemState.
constexpr uint64_t kHostUser = 0x0110000000000001ull;

// Puts one player's menus on top of a real online object and an offline store. Tests press menu
// entries by posting action codes, run frames so that store answers arrive, and then read the
// built panels. State that other players would cause is written straight into the world, the lobby
// list or, through NetInterfaceProbe, the joined lobby.
class LobbyPagesTest : public MultiplayerMenuTest {
protected:
    // The order matters: the network is started and published in g_NetInterface before Make runs,
    // so whatever Make builds already finds a working online object.
    void SetUp() override {
        MultiplayerMenuTest::SetUp();
        world.SetUserName(kHostUser, "Ann");
        hostNet.StartupNetwork(false);
        g_NetInterface = &hostNet;
        Make();
    }
    // The menu side is taken down first, while the online object it talks to is still running. The
    // resource container name is set through a free function and would outlast the fixture, so it
    // is emptied here for the next test.
    void TearDown() override {
        MultiplayerMenuTest::TearDown();
        hostNet.ShutdownNetwork();
        SetResourceContainerName("");
    }
    // The game's resource container holding the built-in sequence's
    // container, whose last word is word.
    void PackBuiltIn(const std::string& name, uint32_t word) {
        // The container is four header bytes followed by word, lowest byte first: 0x1a2b3c4d is
        // stored as 4d 3c 2b 1a. These last four bytes are what later ends up in the level id.
        std::vector<uint8_t> bytes = {'s', 'e', 'q', 0};
        for (int32_t shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(word >> shift));
        // An ASSERT inside a helper returns from the helper only. The calling test goes on after a
        // failed write and will then usually fail at its own level id checks.
        CResourceContainerWriter writer;
        ASSERT_TRUE(writer.AddEntry("LevelCollections\\" + name + ".rcf", bytes));
        ASSERT_TRUE(writer.Write(temp.path() + "/kelto.rcf"));
        SetResourceContainerName(temp.path() + "/kelto.rcf");
    }
    // Shows the page and lets it finish fading in.
    void Open(uint32_t id) {
        // Settling is part of opening, since a page still in transition would leave the tests
        // looking at a half-finished change of pages.
        menu->rootMenu->ShowPage(id);
        Settle();
        ASSERT_EQ(menu->rootMenu->GetTopPage(), menu->rootMenu->FindPage(id));
    }
    // Lets every page finish fading in or out.
    void Settle() {
        // Each page gets at most 100 ticks, so a transition that does not end shows up as a failed
        // expectation in the caller instead of hanging the run.
        for (int32_t i = 0; i < menu->rootMenu->pages->GetCount(); ++i) {
            CMenuPage* page = menu->rootMenu->pages->Get<CMenuPage>(i);
            for (int32_t n = 0; n < 100 && page->transition; ++n)
                page->Tick();
        }
    }
    // The block of the last create request the online object was given.
    const LobbyInfo* LastCreateBlock(uint32_t* size = nullptr) {
        // Searches from the newest pending task backwards, so a test that hosts repeatedly sees
        // its latest request. Without a create request it returns null and leaves size untouched.
        // The block belongs to the pending task, so the tests read it before they run further
        // frames.
        NX_CPtrArray& pending = NetInterfaceProbe::Pending(hostNet);
        for (int32_t i = pending.GetCount() - 1; i >= 0; --i) {
            const CNetTask* task = pending.Get<CNetTask>(i);
            if (task->kind != kNetTaskCreateLobby)
                continue;
            if (size)
                *size = task->parameterSize;
            return task->ParameterAs<LobbyInfo>();
        }
        return nullptr;
    }
    // Counts only requests that are still pending, so the number can fall once frames run. The
    // tests therefore take it directly before and after posting the host action and compare the
    // two.
    int32_t CreateRequests() {
        int32_t n = 0;
        NX_CPtrArray& pending = NetInterfaceProbe::Pending(hostNet);
        for (int32_t i = 0; i < pending.GetCount(); ++i)
            n += pending.Get<CNetTask>(i)->kind == kNetTaskCreateLobby ? 1 : 0;
        return n;
    }
    // Runs the game's per-frame steps in a fixed order. The world and the clock move on last, so
    // what they bring about is first noticed by the network step of the next frame. That is why
    // tests wait a few frames, in bounded loops, for an answer.
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            hostNet.UpdateNetwork(false);
            input->Update();
            gui->Update();
            menu->UpdateState();
            world.Advance();
            clock.Advance(17 * 1000000);
        }
    }
    // A lobby of another player as the list holds it.
    void ListLobby(const char* name, int32_t members, int32_t players, int32_t teams, int32_t custom = 0) {
        // The list stores the bare pointer. A test that empties the list to refill it has to
        // delete the entries itself, as the browser test does.
        auto* lobby = new LobbyInfo{};
        std::snprintf(lobby->lobbyName, sizeof lobby->lobbyName, "%s", name);
        std::snprintf(lobby->levelName, sizeof lobby->levelName, "Crossing");
        std::snprintf(lobby->tag, sizeof lobby->tag, "Deathmatch");
        lobby->memberCount = members;
        lobby->memberLimit = players;
        lobby->teamCount = teams;
        lobby->teamCustom = custom;
        hostNet.GetLobbyList()->Add(lobby);
    }
    // The joined lobby: members by name (user ids from 1), slots by member number (0 open).
    void JoinedLobby(std::vector<const char*> members, std::vector<int32_t> slots, int32_t teams, bool owner = true) {
        // Writes a joined lobby directly into the online object, without the store. The whole
        // record is reset first, so fields without a parameter here, such as teamCustom or
        // pointLimit, go back to zero and must be set after this call.
        LobbyInfo& lobby = NetInterfaceProbe::Lobby(hostNet);
        lobby = LobbyInfo{};
        lobby.lobbyId = 77;
        std::snprintf(lobby.lobbyName, sizeof lobby.lobbyName, "Ann's Lobby");
        lobby.memberCount = int32_t(members.size());
        for (size_t i = 0; i < members.size(); ++i) {
            // Ids start at 1 because 0 in a slot means that the slot is open. The first member has
            // id 1, so slots {1, 0, 2, 0} seat the first member in slot 0 and the second in slot
            // 2.
            lobby.members[i].userId = i + 1;
            std::snprintf(lobby.members[i].name, sizeof lobby.members[i].name, "%s", members[i]);
        }
        lobby.ownerIndex = 0;
        // The first member owns the lobby. With owner false the local player is the second member,
        // so such a call needs at least two names.
        lobby.localIndex = owner ? 0 : 1;
        // The number of slots doubles as the member limit, so a lobby is made full or open by the
        // length and contents of the slots argument.
        lobby.memberLimit = int32_t(slots.size());
        lobby.teamCount = teams;
        for (size_t i = 0; i < slots.size(); ++i)
            lobby.slots[i] = uint64_t(slots[i]);
        NetInterfaceProbe::LobbyState(hostNet) = kLobbyJoined;
    }
    // Panels keep their cells row by row, so a column is every columns-th item. With five columns,
    // column 4 reads items 4, 9, 14 and so on; element 0 is the heading and element 1 the first
    // lobby.
    std::vector<std::string> Column(const CMenuPanel* panel, int32_t column, int32_t columns) {
        std::vector<std::string> texts;
        for (int32_t i = column; i < panel->items->GetCount(); i += columns)
            texts.push_back(panel->items->Get<CMenuItem>(i)->desc.text);
        return texts;
    }

    // The lobby browser opened with the store's installed items read, as a
    // player coming to it finds them.
    void OpenBrowserWithInstalledItems() {
        // The store's items are read before the menu is told of a change, otherwise it would build
        // its list from the old set. Calling the menu directly saves running a frame.
        hostNet.RefreshSubscribedItems();
        Post(27);
        menu->OnInstalledItemsChanged(nullptr);
    }
    // Where the Workshop item's sequence stands in the shown list; -1 when it is not listed.
    int32_t ListedItemIndex(uint64_t item) const {
        // The position found here is also the parameter that action 46 expects when a sequence is
        // chosen.
        for (int32_t i = 0; i < menu->activeList->GetCount(); ++i)
            if (menu->activeList->Get<CLevelCollection>(i)->GetWorkshopItemId() == item)
                return i;
        return -1;
    }
    // Looks the item up anew on each call and gives null when it is not listed, so callers assert
    // the result before they use it.
    CLevelCollection* ListedItem(uint64_t item) const {
        const int32_t index = ListedItemIndex(item);
        return index >= 0 ? menu->activeList->Get<CLevelCollection>(index) : nullptr;
    }

    // The declaration order is needed: the store is built on the world and the online object on
    // the store. Destruction runs the other way round, so neither ever outlives what it refers to.
    OfflineStoreWorld world;
    OfflineStore hostStore{world, kHostUser, "Ann"};
    CNetInterface hostNet{&hostStore, &clock, false};
};

// The list has five columns and a heading row. With up to ten lobbies it is padded to eleven rows,
// 55 items; twelve lobbies need thirteen rows, 65 items, so the padding is a minimum and not a
// limit.
TEST_F(LobbyPagesTest, TheBrowserListsLobbiesInOrderAndPadsToTenRows) {
    struct Case {
        int32_t lobbies;
        int32_t items;
        const char* firstName;
        const char* lastName;
    };
    for (const Case& c : {Case{0, 55, "", ""}, Case{1, 55, "MO First", "MO First"}, Case{12, 65, "MO First", "MO Last"}}) {
        SCOPED_TRACE(c.lobbies);
        // The entries were allocated by ListLobby and the list holds plain pointers, so they are
        // deleted here before the list is emptied for the next case.
        for (int32_t i = 0; i < hostNet.GetLobbyList()->GetCount(); ++i)
            delete hostNet.GetLobbyList()->Get<LobbyInfo>(i);
        hostNet.GetLobbyList()->RemoveAll();
        // The team values are picked to reach three texts: room 0 has 8 teams and reads as free
        // for all, room 1 has 2 teams, and room 2 has 8 teams again but a custom index, which
        // takes precedence over the team count.
        for (int32_t i = 0; i < c.lobbies; ++i)
            ListLobby(("Room " + std::to_string(i)).c_str(), 1, 4, i % 2 ? 2 : 8, i == 2 ? 1 : 0);
        // A countdown of -1 means that no request is waiting, so the browser shows the list as it
        // stands instead of announcing a search.
        menu->lobbyRefreshCountdown = -1;
        menu->RefreshLobbyBrowser();
        const CMenuPanel* list = menu->lobbyList;
        ASSERT_EQ(list->items->GetCount(), c.items);
        EXPECT_EQ(Texts(list)[0], "Lobby Name");
        EXPECT_EQ(Texts(list)[4], "Players");
        if (c.lobbies == 0) {
            EXPECT_EQ(Texts(list)[5], "No games found.") << "an empty list says so";
            EXPECT_EQ(Texts(list)[6], "");
            continue;
        }
        const CMenuItem* first = list->items->Get<CMenuItem>(5);
        EXPECT_STREQ(first->desc.name, c.firstName);
        EXPECT_EQ(first->desc.kind, kItemButton);
        EXPECT_EQ(first->desc.event.actionCode, 29);
        // Item 5 * lobbies is the first cell of the last lobby's row, item 60 for twelve lobbies.
        // With a single lobby that is item 5, the first row itself, and the name of the first row
        // wins over that of the last.
        EXPECT_STREQ(list->items->Get<CMenuItem>(5 * c.lobbies)->desc.name, c.lastName);
        EXPECT_EQ(Column(list, 4, 5)[1], "1/4");
        EXPECT_EQ(Column(list, 3, 5)[1], "Free for All");
        if (c.lobbies > 2) {
            EXPECT_EQ(Column(list, 3, 5)[2], "2 Teams");
            EXPECT_EQ(Column(list, 3, 5)[3], "Custom");
            // Item 15 begins the third lobby's row. Its button carries 2, since the parameter
            // counts lobbies from 0 and leaves out the heading row.
            EXPECT_EQ(list->items->Get<CMenuItem>(5 * 3)->desc.event.parameter, 2u) << "the lobby's index in the list";
        }
    }
    // With a countdown running, the twelve rows still in the list are hidden behind a single line,
    // and the button is disabled so that it cannot be pressed again meanwhile.
    menu->lobbyRefreshCountdown = 10;
    menu->RefreshLobbyBrowser();
    EXPECT_EQ(Texts(menu->lobbyList), std::vector<std::string>{"Looking for available games..."});
    EXPECT_STREQ(Item("MO Refresh")->desc.text, "Refreshing...");
    EXPECT_EQ(Item("MO Refresh")->desc.disabled, 1u);
}

// Follows one empty answer through its waiting time. Entering the browser waits 45 frames before
// asking; after an empty answer the wait is 300 frames, and during it the page keeps its normal
// look instead of flickering to the refreshing text.
TEST_F(LobbyPagesTest, AnEmptyListIsAskedAgainEveryThreeHundredFrames) {
    Post(27);
    EXPECT_EQ(menu->lobbyRefreshCountdown, 45);
    // Two frames more than the countdown of 45, enough for it to run out and for the request to
    // reach the store.
    Frames(47);
    EXPECT_NE(hostStore.CountCalls("RequestLobbyList"), 0u);
    const size_t asked = hostStore.CountCalls("RequestLobbyList");
    Frames(10);
    // A task of 0 means the request has been answered. The countdown has already restarted and
    // lost a few frames by now, hence the loose lower bound of 250.
    EXPECT_EQ(menu->lobbyListTask, 0u);
    EXPECT_GT(menu->lobbyRefreshCountdown, 250) << "an empty answer waits 300 frames";
    // Meanwhile, and while the repeated request runs, the browser says the list is empty.
    const auto empty = [this] {
        // These checks run at three moments: while waiting, just before the repeat and after it
        // was sent. An ASSERT in here leaves the lambda only, not the test.
        EXPECT_STREQ(Item("MO Refresh")->desc.text, "Refresh");
        EXPECT_EQ(Item("MO Refresh")->desc.disabled, 0u);
        ASSERT_GT(Texts(menu->lobbyList).size(), 5u);
        EXPECT_EQ(Texts(menu->lobbyList)[5], "No games found.");
    };
    empty();
    Frames(260);
    empty();
    // Together with the 260 frames above this makes 300, so the rest of the wait is surely over.
    // Exactly one more request may have gone out, as the next wait starts afresh.
    Frames(40);
    EXPECT_EQ(hostStore.CountCalls("RequestLobbyList"), asked + 1);
    empty();
    // "Refresh" asks at once, shown as refreshing, instead of waiting out the repeat.
    Frames(10);
    // The repeated request has to be finished first, so that what follows is caused by the button
    // alone.
    ASSERT_EQ(menu->lobbyListTask, 0u);
    Post(Item("MO Refresh")->desc.event.actionCode);
    Frames(1);
    EXPECT_STREQ(Item("MO Refresh")->desc.text, "Refreshing...");
    // Between 41 and 45 frames remain after one frame, so the button starts the short countdown
    // and not the long one used after an empty answer.
    EXPECT_GT(menu->lobbyRefreshCountdown, 40);
    EXPECT_LT(menu->lobbyRefreshCountdown, 46);
}

TEST_F(LobbyPagesTest, WithoutAnOnlineObjectTheBrowserSaysNoGamesFoundAndRefreshStaysPressable) {
    // Only the global pointer is withdrawn. The fixture's own online object keeps running in
    // Frames, but the menus can no longer reach it through the global.
    g_NetInterface = nullptr;
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press == 0 ? "entering" : "pressing Refresh");
        if (press == 0)
            Post(27);
        else
            Post(Item("MO Refresh")->desc.event.actionCode);
        // 60 frames outlast the 45 of the countdown, so a browser that waited for an answer nobody
        // can give would still show its refreshing text here.
        Frames(60);
        EXPECT_STREQ(Item("MO Refresh")->desc.text, "Refresh");
        EXPECT_EQ(Item("MO Refresh")->desc.disabled, 0u);
        ASSERT_GT(Texts(menu->lobbyList).size(), 5u);
        EXPECT_EQ(Texts(menu->lobbyList)[5], "No games found.");
    }
}

// Walks the host page through its states in one go, each step building on the settings left by the
// one before. The order of the blocks therefore matters.
TEST_F(LobbyPagesTest, TheHostPageFollowsItsEnableRules) {
    // Four players, with a mode mask of 1 | 4 and one custom layout. The mask yields the rows for
    // free for all and two teams, and the layout adds a third row after them.
    CLevelCollection* arena = Sequence("Arena", 4, 1 | 4, {"2v1"});
    CLevelCollection* lessons = Sequence("Lessons", 1, 1, {}, 1);
    // The refusal leaves no sequence selected, and without one the settings below have nothing to
    // apply to, so they are disabled along with the host button.
    menu->SelectSequence(lessons, 1);
    EXPECT_EQ(menu->selectedSequence, nullptr) << "a single-player sequence is refused";
    for (const char* name : {"MH Team Setting", "MH Player Setting", "MH Score", "MH Time", "MH Host"})
        EXPECT_EQ(Item(name)->desc.disabled, 1u) << name;

    menu->SelectSequence(arena, 1);
    // A sequence alone is not enough to host: the name is emptied to show that the button also
    // depends on it. Posting 37 with an empty name then fills in a default made from the user's
    // name.
    menu->lobbyName[0] = 0;
    menu->UpdateHostPage(1);
    EXPECT_STREQ(menu->hostTitle->desc.text, "Arena");
    EXPECT_EQ(Item("MH Host")->desc.disabled, 1u) << "an empty lobby name";
    Post(37);
    EXPECT_STREQ(menu->lobbyName, "Ann's Lobby");
    EXPECT_EQ(Item("MH Host")->desc.disabled, 0u);
    EXPECT_EQ(Item("MH Player Setting")->desc.disabled, 0u);

    // Action 44 chooses a custom layout by its index. A 2v1 layout has places for exactly 2 + 1 =
    // 3 players, so the number of players is shown but can no longer be chosen.
    Post(44, 0);
    EXPECT_STREQ(Item("MH Team Setting")->desc.text, "Team Setting: 2v1");
    EXPECT_EQ(Item("MH Player Setting")->desc.disabled, 1u) << "a custom layout fixes the players";
    EXPECT_STREQ(Item("MH Player Setting")->desc.text, "Players: 3");
    // Action 43 goes back to an ordinary team setting, where 4 selects two teams. The custom
    // layout must lose its effect on the texts and rows that follow.
    Post(43, 4);
    EXPECT_STREQ(Item("MH Team Setting")->desc.text, "Team Setting: 2 Teams");
    Post(38);
    EXPECT_EQ(Texts(menu->teamRows), (std::vector<std::string>{"Free for All", "2 Teams", "2v1"}));
    EXPECT_STREQ(menu->rootMenu->FindPage(5)->desc.firstFocusName, "MTS Default");
    Post(39);
    // Two teams of equal size within a limit of four players leave only 2 and 4; an odd number
    // such as 3 is not offered.
    EXPECT_EQ(Texts(menu->playerRows), (std::vector<std::string>{"2", "4"}));

    Post(42);
    EXPECT_STREQ(Item("MH Lobby Visibility")->desc.text, "Public: Yes");
    Post(42);
    EXPECT_STREQ(Item("MH Lobby Visibility")->desc.text, "Public: No") << "twice restores the visibility";
    Post(48, 1, 7);
    Post(48, 1, 8);
    EXPECT_STREQ(Item("MH Score")->desc.text, "Score Limit: 21");
    Post(50);
    EXPECT_STREQ(Item("MH Score")->desc.text, "Score Limit: Off");
    Post(49, 1, 1);
    Post(49, 1, 1);
    Post(49, 1, 1);
    Post(49, 1, 1);
    Post(49, 1, 1);
    EXPECT_STREQ(Item("MH Time")->desc.text, "Time Limit: 05:00");
    // The limit is kept in seconds, so this is 4500. It is written directly into the block, past
    // the menu's own actions, and the page has to be updated by hand to show it.
    menu->host.block.timeLimit = 75 * 60;
    menu->UpdateHostPage(0);
    EXPECT_STREQ(Item("MH Time")->desc.text, "Time Limit: 75:00") << "minutes pass 59";
}

// A panel names the elements its exits lead to as plain strings, so neither a renamed nor a
// disabled target would be noticed when building. The three cases matter because each leaves a
// different set of elements enabled.
TEST_F(LobbyPagesTest, TheHostPagesExitsLeadToElementsThatTakeTheFocus) {
    CLevelCollection* arena = Sequence("Arena", 4, 1 | 4);
    const struct {
        const char* what;
        CLevelCollection* sequence;
        const char* lobbyName;
    } cases[] = {{"no sequence", nullptr, "Room"}, {"no lobby name", arena, ""}, {"ready to host", arena, "Room"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        menu->SelectSequence(c.sequence, 1);
        std::snprintf(menu->lobbyName, sizeof menu->lobbyName, "%s", c.lobbyName);
        menu->UpdateHostPage(1);
        for (const CMenuPanel* panel : {menu->hostRows, menu->hostActions})
            for (const auto& exit : panel->desc.focusTargets) {
                // "None" marks a side without an exit and names no element, so it must not be
                // looked up.
                if (std::string(exit) == "None")
                    continue;
                const CMenuItem* target = Item(exit);
                ASSERT_TRUE(target) << exit;
                EXPECT_EQ(target->desc.disabled, 0u) << exit;
            }
    }
}

// Covers the two ways a create can fail, before a request is made and after. Both end in result 2
// with the word "create", from which GetResultMessage forms the text shown to the player.
TEST_F(LobbyPagesTest, HostingAnUnidentifiedSequenceIsRefusedAndAFailedCreateIsReported) {
    CLevelCollection* local = Sequence("Local", 4, 1);
    // Without an identity no level id can be built that others could find the sequence by. The
    // action therefore stops before any task is started and also drops the selection.
    local->identity.clear();
    menu->SelectSequence(local, 1);
    std::snprintf(menu->lobbyName, sizeof menu->lobbyName, "Room");
    Post(28);
    EXPECT_EQ(menu->lobbyTask, 0u);
    EXPECT_EQ(menu->selectedSequence, nullptr);
    EXPECT_EQ(menu->pendingResult, 2);
    EXPECT_STREQ(menu->messageText, "create");

    menu->pendingResult = kResultSuccess;
    // A create request is made up by setting the menu's task fields by hand. Together with an
    // online state below logged on, the poll gives it up as failed and clears the kind.
    menu->lobbyTaskKind = 1;
    menu->lobbyTask = 12345;  // never answered: offline it counts as failed
    NetInterfaceProbe::OnlineState(hostNet) = kOnlineStarted;
    menu->PollNetTasks();
    EXPECT_EQ(menu->lobbyTaskKind, 0u);
    EXPECT_EQ(menu->pendingResult, 2);
    EXPECT_EQ(GetResultMessage(menu->pendingResult, menu->messageText).text, "Unable to create game.");
    // The online object is used again when the fixture shuts down, so its state is put back.
    NetInterfaceProbe::OnlineState(hostNet) = kOnlineLoggedOn;
}

// Runs the whole life of a hosted lobby twice, from the request over the store's answer to
// leaving, and ends with going back from the browser. Leaving and going back differ: leaving keeps
// the chosen sequence so that the second round can host it again, going back gives it up.
TEST_F(LobbyPagesTest, HostingSendsTheLobbyBlockKeepsTheTopPageBusyAndLeavingClearsTheLobbyScreens) {
    // The word packed into the container and the one in the expected level id must be the same, so
    // both are taken from here.
    constexpr uint32_t kWord = 0x1a2b3c4d;
    PackBuiltIn("Arena", kWord);
    CLevelCollection* arena = Sequence("Arena", 4, 1 | 4);
    menu->SelectSequence(arena, 1);
    menu->UpdateHostPage(1);
    Post(43, 4);  // two teams
    // The name contains a format mark on purpose. It must come through the request, the store and
    // the lobby page unchanged, which it would not if any of them used it as a format string.
    std::snprintf(menu->lobbyName, sizeof menu->lobbyName, "%s", "Ann's %s Room");
    // Hosting is tried from two different top pages, since the busy state has to reach whichever
    // page is on top. The visibilities 0 and 2 cover both values of isPrivate, 1 and 0.
    const struct {
        uint32_t top, visibility;
        uint8_t isPrivate;
        const char* pressable;  // an element of the top page
    } cases[] = {{kPageHostSettings, 0, 1, "MH Host"}, {kPageMultiplayer, 2, 0, "MO Host"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        Open(c.top);
        menu->lobbyVisibility = c.visibility;
        menu->UpdateHostPage(0);
        // Checked before hosting, so that the disabled state seen afterwards can only come from
        // the running task.
        ASSERT_EQ(Item(c.pressable)->desc.disabled, 0u);
        Post(28);
        uint32_t size = 0;
        const LobbyInfo* block = LastCreateBlock(&size);
        ASSERT_TRUE(block);
        EXPECT_EQ(size, 5552u);
        EXPECT_NE(menu->lobbyTask, 0u);
        EXPECT_STREQ(block->lobbyName, "Ann's %s Room");
        EXPECT_STREQ(block->levelName, "Arena");
        EXPECT_EQ(block->isPrivate, c.isPrivate);
        // The identity of a built-in sequence is "2" followed by its name; that of a Workshop
        // sequence is "1" followed by its item number. The container's word is part of the id, so
        // two versions of a sequence get different ids.
        EXPECT_STREQ(block->levelId, BuildLevelIdString("2Arena", "Arena", kWord).c_str());
        EXPECT_EQ(block->teamCount, 2) << "the host settings travel in the block";
        EXPECT_EQ(block->memberLimit, 4);
        EXPECT_EQ(menu->lobbyTaskKind, 1u);
        EXPECT_EQ(Item(c.pressable)->desc.disabled, 1u) << "busy";
        EXPECT_EQ(Item("WINR Back")->desc.disabled, 1u) << "creation cannot be cancelled";

        // The answer: busy no more, the lobby page of the lobby the store holds.
        for (int32_t i = 0; i < 20 && menu->lobbyTask != 0; ++i)
            Frames(1);
        // The kind is cleared together with the task. Were it left set, the page would stay
        // disabled although the answer has come.
        EXPECT_EQ(menu->lobbyTaskKind, 0u);
        EXPECT_EQ(Item(c.pressable)->desc.disabled, 0u);
        EXPECT_EQ(Item("WINR Back")->desc.disabled, 0u);
        ASSERT_EQ(hostNet.GetLobbyState(), kLobbyJoined);
        const uint64_t lobby = hostNet.GetLobbyInfo()->lobbyId;
        EXPECT_EQ(world.GetLobbyDataForTest(lobby, "levelID"), BuildLevelIdString("2Arena", "Arena", kWord));
        // The lobby's record and the host's slot follow once the store tells of them.
        for (int32_t i = 0; i < 60 && Texts(menu->playerList)[1] != "[1] Ann"; ++i)
            Frames(1);
        // The lobby's record arrives later than the answer to the create request, hence the second
        // wait of up to 60 frames above. It ends as soon as the host's own slot is shown.
        EXPECT_EQ(Texts(menu->playerList)[0], "Ann's %s Room") << "a name is drawn as text";
        EXPECT_EQ(Texts(menu->playerList)[1], "[1] Ann");

        // "Leave": out of the lobby, its slot choice, chat and Workshop copy gone, the list asked again.
        menu->host.swapSlot = 2;
        // A chosen slot, a chat line and a folder are planted here, since a lobby this short would
        // otherwise have none of them and the checks after leaving would pass without proving
        // anything.
        hostNet.AddChatLine("gl hf", kChatGameNotice);
        std::filesystem::create_directories(WslFolder(1));
        Post(30);
        EXPECT_EQ(hostNet.GetLobbyState(), kLobbyNone);
        EXPECT_EQ(menu->host.swapSlot, -1);
        EXPECT_EQ(hostNet.GetChatLines()->GetCount(), 0);
        EXPECT_FALSE(std::filesystem::exists(WslFolder(0)));
        EXPECT_STREQ(menu->rootMenu->FindPage(kPageMultiplayer)->desc.firstFocusName, "MO Host");
        EXPECT_EQ(Texts(menu->lobbyList), std::vector<std::string>{"Looking for available games..."});
        // The second round relies on this: it hosts without choosing the sequence again.
        EXPECT_EQ(menu->selectedSequence, arena) << "still the host's choice";
    }

    // "Back" from the browser leaves the lobby screens altogether.
    menu->resultGraphics.Add(new CGraphicObject());
    // As with leaving, the values to be cleared are set first: a result graphic, a custom layout
    // and a player number other than 0.
    std::snprintf(menu->lobbyLayout, sizeof menu->lobbyLayout, "%s", "2v1");
    ASSERT_TRUE(g_PlayerList);
    g_PlayerList->localRecord->playerId = 3;
    // Action 47 also ends the waiting for the next list request. A countdown of -1 and a cleared
    // refresh flag mean that no further request is due once the player has gone.
    Post(47);
    EXPECT_EQ(menu->refreshRequested, 0u);
    EXPECT_EQ(menu->lobbyRefreshCountdown, -1);
    EXPECT_EQ(menu->resultGraphics.GetCount(), 0);
    EXPECT_EQ(game->multiplayer, 0u);
    EXPECT_EQ(g_PlayerList->localRecord->playerId, 0u);
    EXPECT_STREQ(menu->lobbyLayout, "");
    // This is the difference from leaving the lobby, after which the same sequence was still
    // selected.
    EXPECT_EQ(menu->selectedSequence, nullptr);
}

TEST_F(LobbyPagesTest, ALevelIdThatDoesNotFitOrAnUnreadableContainerIsNeverHosted) {
    // The id is the identity's length in four digits, the identity, the name and eight hex digits.
    const struct {
        // In each case identity is the full length including the leading "2", and packed is the
        // name under which the container is stored in the resource container.
        const char* what;
        size_t identity;
        const char* packed;
        bool hosted;
    } cases[] = {
        {"an id of 256 characters", 239, "Arena", false},
        {"a container the game cannot read", 10, "Other", false},
        {"an id of 255 characters, whole", 238, "Arena", true},
    };
    // The name "Arena" counts for five characters of the id. An identity of 239 gives 4 + 239 + 5
    // + 8 = 256 characters, one of 238 gives 255, so the two cases lie on either side of the
    // limit.
    CLevelCollection* arena = Sequence("Arena", 4, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Packed again for each case. With "Other" the resource container holds no entry for the
        // chosen sequence, so the word needed for the id cannot be read.
        PackBuiltIn(c.packed, 7);
        arena->identity = "2" + std::string(c.identity - 1, 'x');
        menu->SelectSequence(arena, 1);
        std::snprintf(menu->lobbyName, sizeof menu->lobbyName, "%s", "Room");
        // The result and its text are reset, otherwise a refusal in one case could be mistaken for
        // one in the next.
        menu->pendingResult = kResultSuccess;
        menu->messageText[0] = 0;
        const int32_t before = CreateRequests();
        Post(28);
        if (c.hosted) {
            ASSERT_EQ(CreateRequests(), before + 1);
            EXPECT_EQ(std::string(LastCreateBlock()->levelId), BuildLevelIdString(arena->identity, "Arena", 7));
            // The longest id has to arrive at full length. Cut short it would still look like an
            // id but would no longer name this sequence.
            EXPECT_EQ(std::strlen(LastCreateBlock()->levelId), 255u);
            EXPECT_EQ(menu->lobbyTaskKind, 1u);
            continue;
        }
        EXPECT_EQ(CreateRequests(), before);
        EXPECT_EQ(menu->lobbyTaskKind, 0u);
        EXPECT_EQ(menu->selectedSequence, nullptr);
        EXPECT_EQ(menu->pendingResult, 2);
        EXPECT_STREQ(menu->messageText, "create");
    }
}

// A selected Workshop sequence can change in the store at any moment. The selection is dropped in
// each case, but only the host page is left for the browser; a message appears only there, and
// only when a new version is the cause.
TEST_F(LobbyPagesTest, TheHostsWorkshopSequenceVanishingLeadsBackToTheBrowser) {
    // The game holds just a pointer to this local reader. Withdraw is declared after it and so is
    // destroyed first, which clears the pointer before the reader goes, even when an ASSERT ends
    // the test early.
    CContainer reader(GameRuntimeFolder(1));
    game->container = &reader;
    struct Withdraw {
        CGame* game;
        ~Withdraw() { game->container = nullptr; }
    } withdraw{game};
    constexpr uint64_t kItem = 10;
    const std::string folder = temp.path() + "/workshop/10";
    const struct {
        const char* what;
        uint32_t top;
        uint32_t state;  // the item's store state once it changed
        int32_t result;
        uint32_t shown;  // the top page after
    } cases[] = {
        {"a new version downloads", kPageHostSettings, kStoreItemSubscribed | kStoreItemInstalled | kStoreItemNeedsUpdate,
         6, kPageMultiplayer},
        {"unsubscribed", kPageHostSettings, 0, kResultSuccess, kPageMultiplayer},
        {"on the lobby browser", kPageMultiplayer, kStoreItemSubscribed | kStoreItemInstalled | kStoreItemNeedsUpdate,
         kResultSuccess, kPageMultiplayer},
        {"on the lobby page", 4, 0, kResultSuccess, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Installing anew undoes what the case before did to the item, so each case starts with a
        // listed and complete sequence.
        InstallWorkshopItem(world, kHostUser, temp.path(), kItem, "Ring", {{"Sequence.seq", "110"}}, 0);
        OpenBrowserWithInstalledItems();
        CLevelCollection* ring = ListedItem(kItem);
        ASSERT_TRUE(ring);
        menu->SelectSequence(ring, 1);
        ASSERT_EQ(menu->selectedSequence, ring);
        Open(c.top);
        // The result, the automatic refresh and the countdown get known idle values, so that cases
        // where nothing should happen can be told from those where the browser is opened.
        menu->pendingResult = kResultSuccess;
        menu->lobbyAutoRefresh = 0;
        menu->lobbyRefreshCountdown = -1;

        world.SetItemState(kHostUser, kItem, c.state, folder);
        hostNet.RefreshSubscribedItems();
        // Here the top page is passed along, as the outcome depends on which page is showing when
        // the item changes.
        menu->OnInstalledItemsChanged(menu->rootMenu->GetTopPage());
        EXPECT_EQ(menu->selectedSequence, nullptr);
        EXPECT_EQ(menu->pendingResult, c.result);
        // Of the cases only those on the host page are led away. Arriving in the browser then
        // starts its automatic refresh with the usual 45 frames; on the browser or the lobby page
        // both values stay as they were set.
        const bool away = c.top != kPageMultiplayer && c.top != 4;
        EXPECT_EQ(menu->lobbyAutoRefresh, away ? 1u : 0u);
        EXPECT_EQ(menu->lobbyRefreshCountdown, away ? 45 : -1);
        Settle();
        EXPECT_EQ(menu->rootMenu->GetTopPage(), menu->rootMenu->FindPage(c.shown));
    }
}

// The data builder's Workshop package of the built-in multiplayer sequence,
// published by its author through the store and installed for the host:
// hosted from the menus like any Workshop sequence.
TEST_F(LobbyPagesTest, TheWorkshopSkirmishIsHostedFromItsInstalledPackage) {
    // The item number and the folder come from the build, so that the test plays through the same
    // package that the data builder wrote.
    constexpr uint64_t kItem = KELTO_WORKSHOP_ITEM, kAuthor = 0x0110000000000009ull;
    const std::string package = std::string(KELTO_WORKSHOP_FOLDER) + "/Skirmish.rcf";
    ASSERT_TRUE(std::filesystem::exists(package)) << package;
    CContainer reader(GameRuntimeFolder(1));
    game->container = &reader;
    struct Withdraw {
        CGame* game;
        // Besides the reader's pointer, the copy made for playing has to go, since it lies outside
        // what the fixture's locals own.
        ~Withdraw() {
            game->container = nullptr;
            DeleteWslFolder();
        }
    } withdraw{game};
    {
        // The author is a second user of the same world and is needed only for publishing. The
        // item stays in the world after this store has gone at the end of the block.
        OfflineStore author{world, kAuthor, "Cy"};
        const uint64_t update = author.StartItemUpdate(kStoreAppId, kItem);
        const char* tags[] = {"Multiplayer", "Deathmatch", "Teamplay"};
        // The item's visibility counts later: for a public item the host page fixes the lobby to
        // public and disables the choice.
        ASSERT_TRUE(author.SetItemVisibility(update, kStoreVisibilityPublic));
        ASSERT_TRUE(author.SetItemTags(update, tags, 3));
        ASSERT_TRUE(author.SetItemContent(update, KELTO_WORKSHOP_FOLDER));
        author.SubmitItemUpdate(update, "");
    }
    // The host's installation is stated directly, with the package's own folder as the install
    // folder, so no download has to be run.
    world.SetItemState(kHostUser, kItem, kStoreItemSubscribed | kStoreItemInstalled, KELTO_WORKSHOP_FOLDER);
    OpenBrowserWithInstalledItems();
    // Kept as a function because the position is needed again after the list has changed, and -1
    // then tells that the item is gone.
    const auto workshopIndex = [&] { return ListedItemIndex(kItem); };
    const int32_t index = workshopIndex();
    ASSERT_GE(index, 0) << "the installed package is a multiplayer sequence of the list";
    CLevelCollection* skirmish = menu->activeList->Get<CLevelCollection>(index);
    EXPECT_EQ(skirmish->fileName, "Skirmish");
    EXPECT_EQ(skirmish->builtIn, 0u);

    // Its tile on the sequence browser chooses it and asks the store for the item's details.
    menu->SelectSequence(skirmish, 1);
    // The tile's parameter is the sequence's index in the shown list, the same number that is
    // posted with action 46 below.
    menu->BuildSequenceBrowser(0, 0);
    const CMenuItem* tile = Item("Sequence Selection");
    ASSERT_TRUE(tile);
    EXPECT_STREQ(tile->desc.text, "Skirmish");
    EXPECT_EQ(tile->desc.event.actionCode, 46);
    ASSERT_EQ(tile->desc.event.parameter, uint32_t(index));
    // Both the name and the selection are cleared, so that what the host page shows afterwards is
    // the work of action 46 and not left over from the call above.
    menu->lobbyName[0] = 0;
    menu->SelectSequence(nullptr, 1);
    Post(46, uint32_t(index));
    EXPECT_EQ(menu->selectedSequence, skirmish);
    // Choosing a Workshop sequence is not finished at once: its visibility and tags come with the
    // store's answer, and only then do the checks of the host page below hold.
    ASSERT_NE(menu->hostItemTask, 0u);
    for (int32_t i = 0; i < 20 && menu->hostItemTask != 0; ++i)
        Frames(1);
    ASSERT_EQ(menu->hostItemTask, 0u);
    Settle();
    EXPECT_EQ(menu->rootMenu->GetTopPage(), menu->rootMenu->FindPage(kPageHostSettings));
    EXPECT_STREQ(menu->hostTitle->desc.text, "Skirmish");
    EXPECT_STREQ(Item("MH Lobby Visibility")->desc.text, "Public: Yes") << "a public item's lobby is public";
    EXPECT_EQ(Item("MH Lobby Visibility")->desc.disabled, 1u) << "and stays so";
    EXPECT_STREQ(menu->host.block.tag, "Deathmatch") << "the first tag that is not the store's own";
    EXPECT_EQ(Item("Sequence Delete")->desc.disabled, 0u) << "a Workshop sequence can be unsubscribed";
    // The level's header comes from the installed package: its custom layout too.
    Post(38);
    EXPECT_EQ(Texts(menu->teamRows), (std::vector<std::string>{"Free for All", "2 Teams", "2v1"}));

    // "Host": the lobby names the item and its container's word.
    uint32_t word = 0;
    // The word is read from the package itself rather than written down here, so the test still
    // holds after the package has been rebuilt. The result of 4 is the full size of the word.
    ASSERT_EQ(ReadFileLastWord(package, word), 4u);
    const std::string levelId = BuildLevelIdString("1" + std::to_string(kItem), "Skirmish", word);
    Post(28);
    ASSERT_TRUE(LastCreateBlock());
    EXPECT_STREQ(LastCreateBlock()->levelId, levelId.c_str());
    EXPECT_STREQ(LastCreateBlock()->levelName, "Skirmish");
    EXPECT_EQ(LastCreateBlock()->isPrivate, 0);
    for (int32_t i = 0; i < 20 && menu->lobbyTask != 0; ++i)
        Frames(1);
    ASSERT_EQ(hostNet.GetLobbyState(), kLobbyJoined);
    const uint64_t lobby = hostNet.GetLobbyInfo()->lobbyId;
    EXPECT_EQ(world.GetLobbyDataForTest(lobby, "levelID"), levelId);
    EXPECT_EQ(world.GetLobbyDataForTest(lobby, "tag"), "Deathmatch");
    // The settings are read back from the lobby's own record, which follows some frames after the
    // lobby has been joined.
    for (int32_t i = 0; i < 60 && Texts(menu->lobbySettings)[0] != "Game Mode: Deathmatch"; ++i)
        Frames(1);
    EXPECT_EQ(Texts(menu->lobbySettings)[0], "Game Mode: Deathmatch") << "the lobby page shows the item's game mode";

    // "Leave" deletes the copy of the package that a game would have played from.
    ASSERT_EQ(CopyCollectionToWsl(skirmish), 1u);
    ASSERT_TRUE(std::filesystem::exists(WslFolder(0) + "Skirmish.rcf"));
    Post(30);
    EXPECT_EQ(hostNet.GetLobbyState(), kLobbyNone);
    EXPECT_FALSE(std::filesystem::exists(WslFolder(0)));

    // A new version of the item downloads while its host page is open: back to the browser, told why.
    Open(kPageHostSettings);
    menu->pendingResult = kResultSuccess;
    world.SetItemState(kHostUser, kItem, kStoreItemSubscribed | kStoreItemInstalled | kStoreItemNeedsUpdate,
                       KELTO_WORKSHOP_FOLDER);
    hostNet.RefreshSubscribedItems();
    // Unlike in the test above, the menu is not called directly: a single frame must be enough for
    // it to notice the changed item by itself.
    Frames(1);
    EXPECT_EQ(menu->selectedSequence, nullptr);
    EXPECT_EQ(menu->pendingResult, 6);
    EXPECT_EQ(GetResultMessage(6, menu->messageText).text,
              "New Workshop item version found.\nPlease wait for the download to finish.");
    Settle();
    EXPECT_EQ(menu->rootMenu->GetTopPage(), menu->rootMenu->FindPage(kPageMultiplayer));

    // Installed again, "Unsubscribe" on the host page drops it from the store and from the list.
    world.SetItemState(kHostUser, kItem, kStoreItemSubscribed | kStoreItemInstalled, KELTO_WORKSHOP_FOLDER);
    hostNet.RefreshSubscribedItems();
    Frames(1);
    // The list has been read again since, so the sequence is looked up anew instead of using the
    // pointer from before the update.
    ASSERT_GE(workshopIndex(), 0);
    menu->SelectSequence(menu->activeList->Get<CLevelCollection>(workshopIndex()), 1);
    Open(kPageHostSettings);
    menu->UpdateHostPage(1);
    ASSERT_EQ(Item("Sequence Delete")->desc.disabled, 0u);
    Post(Item("Sequence Delete")->desc.event.actionCode);
    // The call is counted together with its item number, so that unsubscribing from some other
    // item would not pass.
    EXPECT_EQ(hostStore.CountCalls("UnsubscribeItem " + std::to_string(kItem)), 1u);
    // The request, the store's change of state and the menu's new list follow one another over
    // several frames.
    Frames(3);
    EXPECT_EQ(hostStore.GetItemState(kItem), 0u);
    EXPECT_EQ(workshopIndex(), -1);
    EXPECT_EQ(menu->selectedSequence, nullptr);
}

// The sequence check before hosting a Workshop sequence: the container the
// list was read from must still be there, unchanged.
TEST_F(LobbyPagesTest, AWorkshopSequenceWhoseContainerChangedOrWentIsNotHosted) {
    // When the list is read, the container's state is known from that moment. Hosting checks the
    // file again, since a lobby naming another version could not be joined with the container that
    // is really there.
    constexpr uint64_t kItem = KELTO_WORKSHOP_ITEM;
    CContainer reader(GameRuntimeFolder(1));
    game->container = &reader;
    struct Withdraw {
        CGame* game;
        ~Withdraw() {
            game->container = nullptr;
            DeleteWslFolder();
        }
    } withdraw{game};
    // The cases alter and delete the container, so they work on a copy; the package in the build
    // folder is used by other tests too.
    const std::string folder = temp.path() + "/installed";
    const std::string container = folder + "/Skirmish.rcf";
    const struct {
        const char* what;
        // Run after the sequence has been listed and chosen, which is the moment between choosing
        // and hosting that the check is meant for.
        std::function<void()> change;
        bool hosted;
    } cases[] = {
        {"unchanged", [] {}, true},
        {"a new version's container",
         [&] {
             // Opening for both reading and writing keeps the file's contents, so only the last
             // byte is replaced. That byte belongs to the container's last word. The stream is
             // closed at the end of the function, before hosting reads the file.
             std::fstream file(container, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(-1, std::ios::end);
             file.put('\x5a');
         },
         false},
        {"the container gone", [&] { std::filesystem::remove(container); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(folder);
        // Overwriting brings back the unchanged container after a case that altered it, and the
        // list is then read again from this fresh copy.
        std::filesystem::copy_file(std::string(KELTO_WORKSHOP_FOLDER) + "/Skirmish.rcf", container,
                                   std::filesystem::copy_options::overwrite_existing);
        world.SetItemState(kHostUser, kItem, kStoreItemSubscribed | kStoreItemInstalled, folder);
        OpenBrowserWithInstalledItems();
        CLevelCollection* skirmish = ListedItem(kItem);
        ASSERT_TRUE(skirmish);
        menu->SelectSequence(skirmish, 1);
        std::snprintf(menu->lobbyName, sizeof menu->lobbyName, "%s", "Room");
        menu->pendingResult = kResultSuccess;
        menu->messageText[0] = 0;
        c.change();
        const int32_t before = CreateRequests();
        Post(28);
        EXPECT_EQ(CreateRequests(), before + (c.hosted ? 1 : 0));
        if (c.hosted) {
            // No frame runs in this test, so the create request is not answered. Its kind is
            // cleared by hand, so that the next case does not start with a creation under way.
            menu->lobbyTaskKind = 0;
            continue;
        }
        EXPECT_EQ(menu->selectedSequence, nullptr);
        EXPECT_EQ(menu->pendingResult, 2);
        EXPECT_STREQ(menu->messageText, "create");
    }
}

// The host page and the lobby share one about page, so its "Back" has to be pointed at whichever
// of the two was built last.
TEST_F(LobbyPagesTest, TheAboutPageLeadsBackToTheHostPageOrTheLobby) {
    CLevelCollection* arena = Sequence("Arena", 4, 1 | 4);
    std::snprintf(arena->description, sizeof arena->description, "%s", "An open arena.");
    menu->SelectSequence(arena, 1);
    menu->UpdateHostPage(1);
    ASSERT_TRUE(Item("About Back"));
    EXPECT_EQ(Item("About Back")->desc.targetPage, kPageHostSettings);
    EXPECT_STREQ(menu->aboutText->desc.text, "An open arena.");
    EXPECT_EQ(Item("MH About")->desc.disabled, 0u);

    // The selected sequence stays the one chosen above, which is why the lobby page can show its
    // description.
    JoinedLobby({"Ann"}, {1, 0}, 2);
    menu->BuildLobbyPage(1);
    EXPECT_EQ(Item("ML About")->desc.targetPage, 43u);
    EXPECT_STREQ(Item("ML About")->desc.text, "An open arena.");
    EXPECT_EQ(Item("About Back")->desc.targetPage, 4u);
    // A rebuild while the about page may be on top leaves its "Back" in place.
    const CMenuItem* back = Item("About Back");
    // The same item must still be there, not merely one with the same name: the cursor may be
    // resting on it while the lobby page is rebuilt underneath.
    menu->BuildLobbyPage(0);
    EXPECT_EQ(Item("About Back"), back);
}

// One lobby and the rows expected for it. The slots hold user ids by slot number, while rows are
// in the order shown, which groups slots by team.
struct SlotCase {
    const char* what;
    std::vector<const char*> members;
    std::vector<int32_t> slots;
    int32_t teams, custom;
    const char* layout;
    std::vector<std::string> rows;  // after the lobby name
};

// Slots are dealt to the teams in turn. With two teams, slots 0 and 2 belong to team 1 and slots 1
// and 3 to team 2; in the 2v1 layout slots 0 and 2 form the pair and slot 1 stands alone. The last
// cases hold values that only another player's data could bring.
TEST_F(LobbyPagesTest, TheLobbyPageListsSlotsTeamByTeam) {
    const SlotCase cases[] = {
        {"eight teams: no numbers", {"Ann", "Bob"}, {1, 0, 2, 0}, 8, 0, "", {"Ann", "Open Slot", "Bob", "Open Slot"}},
        {"two teams: slots 0 and 2 under team 1",
         {"Ann", "Bob"},
         {1, 2, 0, 0},
         2,
         0,
         "",
         {"[1] Ann", "[1] Open Slot", "[2] Bob", "[2] Open Slot"}},
        {"a 2v1 layout", {"Ann", "Bob", "Cy"}, {1, 2, 3}, 2, 1, "2v1", {"[1] Ann", "[1] Cy", "[2] Bob"}},
        {"a peer's team count of 0 is free for all", {"Ann"}, {1, 0}, 0, 0, "", {"Ann", "Open Slot"}},
        {"a slot of no member is open", {"Ann"}, {1, 99}, 8, 0, "", {"Ann", "Open Slot"}},
        {"a custom index outside 1..4 is none", {"Ann"}, {1, 0}, 2, 9, "", {"[1] Ann", "[2] Open Slot"}},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.what);
        // This resets the lobby, so the custom index can only be set afterwards. The layout lives
        // in the menu instead and is written in each case, also when empty, to remove the one
        // before.
        JoinedLobby(c.members, c.slots, c.teams);
        NetInterfaceProbe::Lobby(hostNet).teamCustom = c.custom;
        std::snprintf(menu->lobbyLayout, sizeof menu->lobbyLayout, "%s", c.layout);
        menu->BuildLobbyPage(1);
        std::vector<std::string> shown = Texts(menu->playerList);
        ASSERT_EQ(shown.size(), 9u) << "padded to the panel's rows";
        EXPECT_EQ(shown[0], "Ann's Lobby");
        // Only the rows named in the case are compared; what fills the panel up to nine rows is
        // not looked at.
        EXPECT_EQ(std::vector<std::string>(shown.begin() + 1, shown.begin() + 1 + long(c.rows.size())), c.rows);
        EXPECT_STREQ(menu->playerList->items->Get<CMenuItem>(1)->desc.name, "ML First Player");
        EXPECT_EQ(menu->playerList->items->Get<CMenuItem>(1)->desc.event.actionCode, 33) << "the owner swaps slots";
    }
    // These settings belong to the last case of the loop: two teams, two slots, no limits and no
    // tag, hence the empty game mode.
    EXPECT_EQ(Texts(menu->lobbySettings),
              (std::vector<std::string>{"Game Mode: ", "Team Setting: 2 Teams", "Players: 2", "Score Limit: Off",
                                        "Time Limit: Off"}));
    EXPECT_EQ(Texts(menu->lobbyActions), (std::vector<std::string>{"Leave", "Invite", "Start"}));
    EXPECT_EQ(Item("ML Invite")->desc.disabled, 0u);
    // Whether the game can start is taken from the online object instead of being fixed here, so
    // the button is checked to agree with it.
    EXPECT_EQ(Item("ML Start")->desc.disabled, hostNet.StartLobbyGame(true) ? 0u : 1u);
    EXPECT_STREQ(menu->rootMenu->FindPage(4)->desc.firstFocusName, "ML Start");

    // The same page for a member who does not own the lobby. His rows are plain text, since he
    // cannot swap slots, and the first focus goes to the chat because "Start" is disabled for him.
    JoinedLobby({"Ann", "Bob"}, {1, 2}, 8, false);
    menu->BuildLobbyPage(0);
    EXPECT_EQ(Texts(menu->lobbyActions), (std::vector<std::string>{"Leave", "Start"})) << "no invite for members";
    EXPECT_EQ(Item("ML Start")->desc.disabled, 1u) << "only the owner starts";
    EXPECT_EQ(menu->playerList->items->Get<CMenuItem>(1)->desc.kind, kItemTextLine);
    EXPECT_STREQ(menu->rootMenu->FindPage(4)->desc.firstFocusName, "ML Chat");
}

// The host's own lobby page may first show before the service has told him
// that he owns it: once it has, a cursor left where the page put it moves to
// "Start", one the player moved stays.
TEST_F(LobbyPagesTest, TheHostsCursorMovesToStartOnceTheLobbyIsKnownToBeHis) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved by the player" : "where the page put it");
        JoinedLobby({"Ann", "Bob"}, {1, 2}, 8, false);
        menu->BuildLobbyPage(1);
        Open(kPageLobby);
        menu->rootMenu->FindPage(kPageLobby)->FocusFirstItem();
        ASSERT_EQ(menu->rootMenu->ItemUnderCursor(), menu->chatItem);
        if (moved)
            menu->rootMenu->MoveCursorToItem(Item("ML Back"));
        // Only the local player's place changes, from the second member to the first, who is the
        // owner. Members and slots stay the same, so the cursor's move can only come from the
        // ownership.
        JoinedLobby({"Ann", "Bob"}, {1, 2}, 8, true);
        menu->BuildLobbyPage(0);
        EXPECT_EQ(menu->rootMenu->ItemUnderCursor(), moved ? Item("ML Back") : Item("ML Start"));
    }
}

TEST_F(LobbyPagesTest, AChatLineIsSentOnlyWhenTypedAndConfirmed) {
    JoinedLobby({"Ann"}, {1, 0}, 8);
    menu->BuildLobbyPage(1);
    // The parameter tells how the input was left: 1 for confirmed, 0 for abandoned. The field is
    // emptied in all three cases, so abandoned text does not come back later.
    const struct {
        const char* what;
        const char* input;
        uint32_t parameter;
        size_t sent;
    } cases[] = {{"nothing typed", "", 1, 0}, {"left without sending", "gl hf", 0, 0}, {"sent", "gl hf", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = hostStore.CountCalls("SendLobbyChatMessage");
        std::snprintf(menu->chatInput, sizeof menu->chatInput, "%s", c.input);
        Post(35, c.parameter);
        EXPECT_EQ(hostStore.CountCalls("SendLobbyChatMessage"), before + c.sent);
        // The size of 8 is one byte each for kind and team, five for "gl hf" and one for its end.
        // The count covers the whole test, which works because the one case that sends comes last.
        EXPECT_EQ(hostStore.CountCalls("SendLobbyChatMessage 77 8"), c.sent) << "kind, team, the text and its end";
        EXPECT_STREQ(menu->chatInput, "");
    }
}

// The chat key ("T") opens the chat input without typing its letter. On a
// slow frame Enter and the typing after it come in one poll: Enter opens the
// input then, and every letter of the line, its T too, is typed into it.
TEST_F(LobbyPagesTest, AChatLineTypedOnASlowFrameKeepsItsLettersAndIsSentOnTheNextEnter) {
    constexpr uint8_t kEnter = 28, kChatKey = 20;  // "Chat All" is bound to T
    const struct {
        const char* what;
        std::vector<uint8_t> keys;  // going down in the first poll
        const char* typed;          // in that poll too
        const char* field;          // the input's text after it
    } cases[] = {
        {"the chat key alone: its letter is not typed", {kChatKey}, "t", ""},
        {"Enter, then the line, in one poll", {kEnter, kChatKey}, "Cave Path at", "Cave Path at"},
    };
    game->multiplayer = 1;
    input->ResetAllBindings();  // the defaults a player starts with
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JoinedLobby({"Ann", "Bob"}, {1, 2}, 8, false);
        menu->BuildLobbyPage(1);
        Open(kPageLobby);
        menu->rootMenu->FindPage(kPageLobby)->FocusFirstItem();
        ASSERT_EQ(menu->rootMenu->ItemUnderCursor(), menu->chatItem);
        // One poll as the game runs it: its characters are gone at its end.
        const auto poll = [&] {
            // Without the clearing, characters of one frame would be seen again by the next and be
            // typed twice.
            Frames(1);
            input->ClearTypedCharacters();
        };
        // Keys and characters are both set before the poll, so that the menu meets them in the
        // same frame, as it would on a slow one.
        for (uint8_t key : c.keys)
            device.SetKey(key, true);
        device.TypeText(c.typed);
        poll();
        EXPECT_TRUE(menu->chatItem->Editing());
        EXPECT_STREQ(menu->chatInput, c.field);
        device.ReleaseAllKeys();
        // The second poll has characters but no key going down, so it shows that the input opened
        // before is still taking text.
        device.TypeText(" 30 cps!");
        poll();
        const std::string line = c.field + std::string(" 30 cps!");
        EXPECT_EQ(std::string(menu->chatInput), line) << "what follows is typed on";
        const size_t before = hostStore.CountCalls("SendLobbyChatMessage");
        device.SetKey(kEnter, true);
        poll();
        // Enter is released and one more frame run, so that the next case sees it go down anew.
        device.ReleaseAllKeys();
        poll();
        EXPECT_FALSE(menu->chatItem->Editing());
        EXPECT_EQ(hostStore.CountCalls("SendLobbyChatMessage"), before + 1);
        // Three bytes are added to the text, as in the test above: the line of 20 characters is
        // sent as 23 bytes, the one of 8 as 11.
        EXPECT_EQ(hostStore.CountCalls("SendLobbyChatMessage 77 " + std::to_string(line.size() + 3)), 1u)
            << "the line whole: " << line;
        EXPECT_STREQ(menu->chatInput, "");
    }
}

TEST_F(LobbyPagesTest, ChatShowsTheNewestLinesThatFitWithTheNewestAtTheBottom) {
    JoinedLobby({"Ann"}, {1, 0}, 8);
    for (int32_t i = 0; i < 3; ++i)
        hostNet.AddChatLine(("line " + std::to_string(i)).c_str(), kChatGameNotice);
    menu->UpdateLobbyChat();
    std::string text = menu->lobbySecondLine->desc.text;
    // Three lines of six characters and two breaks make exactly 20 characters, so nothing may
    // follow the newest line.
    EXPECT_EQ(text.substr(text.size() - 20), "line 0\nline 1\nline 2");
    // Taken while only three lines exist. That the number is the same with forty lines shows that
    // a short chat is filled up from above, which keeps the newest line at the bottom from the
    // start.
    const size_t breaks = size_t(std::count(text.begin(), text.end(), '\n'));
    for (int32_t i = 3; i < 40; ++i)
        hostNet.AddChatLine(("line " + std::to_string(i)).c_str(), kChatGameNotice);
    menu->UpdateLobbyChat();
    text = menu->lobbySecondLine->desc.text;
    EXPECT_EQ(text.substr(text.size() - 7), "line 39");
    EXPECT_EQ(size_t(std::count(text.begin(), text.end(), '\n')), breaks) << "as many lines as fit, no more";
    EXPECT_EQ(text.find("line 0\n"), std::string::npos) << "the oldest lines give way";
}


TEST_F(LobbyPagesTest, EnteringMultiplayerFromTheMenuChoosesAMultiplayerSequenceAndAsksForTheList) {
    CLevelCollection* basics = Sequence("Basics", 1, 1, {}, 1);
    CLevelCollection* skirmish = Sequence("Skirmish", 4, 1 | 4);
    // Set directly, since SelectSequence refuses a single-player sequence for a multiplayer game.
    // The point limit of 77 is planted as well, to see it replaced by the default of 10.
    menu->selectedSequence = basics;  // chosen while playing alone
    menu->host.block.pointLimit = 77;
    menu->levelEndShown = 1;
    game->progressSettings.openSequences[0] = 1;
    game->multiplayer = 0;
    menu->EnterMultiplayer(1);
    EXPECT_EQ(game->multiplayer, 1u);
    EXPECT_EQ(menu->levelEndShown, 0u);
    EXPECT_EQ(menu->lobbyAutoRefresh, 1u);
    EXPECT_EQ(menu->lobbyRefreshCountdown, 45);
    EXPECT_EQ(menu->selectedSequence, skirmish) << "the single-player choice gives way to the first multiplayer one";
    EXPECT_EQ(menu->host.block.pointLimit, 10) << "the host settings start again";
    EXPECT_STREQ(menu->hostTitle->desc.text, "Skirmish");
    EXPECT_STREQ(menu->rootMenu->FindPage(kPageMain)->rememberedName, "MM Multiplayer");
    EXPECT_STREQ(Item("MO Refresh")->desc.text, "Refreshing...");

    // A multiplayer choice stays, and a list already being asked for is not asked again.
    menu->SelectSequence(skirmish, 1);
    menu->host.block.pointLimit = 25;
    // No countdown but a task number other than 0 is how a request under way looks. Entering again
    // must then leave the countdown at -1 instead of asking a second time.
    menu->lobbyRefreshCountdown = -1;
    menu->lobbyListTask = 9;
    menu->EnterMultiplayer(1);
    EXPECT_EQ(menu->selectedSequence, skirmish);
    EXPECT_EQ(menu->host.block.pointLimit, 25);
    EXPECT_EQ(menu->lobbyRefreshCountdown, -1);
    // The task number was made up, so it is taken back before anything polls for its answer.
    menu->lobbyListTask = 0;
}

// A new user's host settings start public, so that a friend finds his first
// lobby; afterwards they start with his last choice. A sequence of the
// game's own names its level's mode as the game mode.
TEST_F(LobbyPagesTest, TheHostSettingsStartWithTheLastVisibilityAndABuiltInLevelsMode) {
    CLevelCollection* skirmish = Sequence("Skirmish", 4, 1 | 4);
    game->lobbyOption = 2;  // as a new game object holds it
    int32_t index = -1;
    // Action 46 takes the position in the shown list, so the sequence's place has to be found
    // first.
    for (int32_t i = 0; i < menu->activeList->GetCount(); ++i)
        if (menu->activeList->Get<CLevelCollection>(i) == skirmish)
            index = i;
    ASSERT_GE(index, 0);
    struct Step {
        bool toggle;
        const char* shown;
    };
    // Each step chooses the sequence again, which starts the host settings afresh. The steps
    // without a toggle therefore show what was remembered: public at first, "No" after the first
    // toggle and "Yes" again after the second.
    for (const Step& step : {Step{false, "Public: Yes"}, Step{true, "Public: No"}, Step{false, "Public: No"},
                             Step{true, "Public: Yes"}, Step{false, "Public: Yes"}}) {
        Post(46, uint32_t(index));
        if (step.toggle)
            Post(42);
        EXPECT_STREQ(Item("MH Lobby Visibility")->desc.text, step.shown) << step.toggle;
        EXPECT_STREQ(menu->host.block.tag, "Score");
    }
}

TEST_F(LobbyPagesTest, CreateGameLeadsToTheSequencesOnlyWhenAMultiplayerOneExists) {
    // With no countdown running, the browser is built in its normal state, where the target page
    // of "MO Host" can be compared.
    menu->lobbyRefreshCountdown = -1;
    Sequence("Lessons", 1, 1, {}, 1);
    menu->RefreshLobbyBrowser();
    EXPECT_EQ(Item("MO Host")->desc.targetPage, 9u) << "only single-player sequences";
    Sequence("Arena", 4, 1 | 4);
    menu->RefreshLobbyBrowser();
    EXPECT_EQ(Item("MO Host")->desc.targetPage, 41u);
}

TEST_F(LobbyPagesTest, TheLobbyPageInvitesOnlyWhileASlotIsOpenAndOnlyCountsDuringTheCountdown) {
    JoinedLobby({"Ann", "Bob"}, {1, 2, 0}, 8);
    // Set after JoinedLobby, which resets the limit to 0 along with the rest of the record.
    NetInterfaceProbe::Lobby(hostNet).pointLimit = 1000;
    menu->BuildLobbyPage(1);
    EXPECT_EQ(Item("ML Invite")->desc.disabled, 0u);
    EXPECT_EQ(Texts(menu->lobbySettings)[3], "Score Limit: 1.000") << "grouped";

    JoinedLobby({"Ann", "Bob"}, {1, 2}, 8);
    menu->BuildLobbyPage(0);
    EXPECT_EQ(Item("ML Invite")->desc.disabled, 1u) << "the lobby is full";
    EXPECT_EQ(menu->playerList->items->Get<CMenuItem>(1)->desc.disabled, 0u);

    // During the countdown the actions give way to a single line, and a count of 150 is shown as
    // 3. Its element keeps the name "ML Start", so a cursor resting on that name still finds an
    // element.
    NetInterfaceProbe::LobbyPhase(hostNet) = kLobbyPhaseStarting;
    NetInterfaceProbe::StartCountdown(hostNet) = 150;
    menu->BuildLobbyPage(0);
    EXPECT_EQ(Texts(menu->lobbyActions), std::vector<std::string>{"Starting in 3..."});
    EXPECT_STREQ(menu->lobbyActions->items->Get<CMenuItem>(0)->desc.name, "ML Start");
    // Row 0 is the lobby's name, so rows 1 and 2 are the two members.
    for (int32_t slot : {1, 2})
        EXPECT_EQ(menu->playerList->items->Get<CMenuItem>(slot)->desc.disabled, 1u) << "no swap while counting";
    // The phase and the count are put back, so that the online object is not left counting down to
    // a start.
    NetInterfaceProbe::LobbyPhase(hostNet) = 0;
    NetInterfaceProbe::StartCountdown(hostNet) = -1;
}

// A peer's lobby data that does not parse as a team count is shown as free for all.
TEST_F(LobbyPagesTest, AnUnparsableTeamCountFromAPeerIsFreeForAll) {
    constexpr uint64_t kOther = 0x0110000000000002ull;
    world.SetUserName(kOther, "Bob");
    // The second player gets a store and an online object of his own, joined to the host only
    // through the shared world. The lobby thus reaches the browser by the real path of create,
    // publish and list.
    OfflineStore otherStore{world, kOther, "Bob"};
    otherStore.Start();
    CNetInterface other{&otherStore, &clock, false};
    other.StartupNetwork(false);
    LobbyInfo settings{};
    std::snprintf(settings.lobbyName, sizeof settings.lobbyName, "Bob's Lobby");
    settings.memberLimit = 4;
    settings.teamCount = 2;
    other.StartNetTask(kNetTaskCreateLobby, &settings, sizeof settings);
    other.UpdateNetwork(false);
    const uint64_t lobby = other.GetLobbyInfo()->lobbyId;
    ASSERT_NE(lobby, 0u);
    // Its owner's online object opens it to the public once it has checked it.
    for (int32_t i = 0; i < 60; ++i) {
        // Frames drives the host's online object, the world and the clock, but not this one, which
        // has to be updated by hand alongside.
        other.UpdateNetwork(false);
        Frames(1);
    }
    // Written straight to the store, past the other player's online object, which would only ever
    // write a number. The lobby was created with two teams, so the 0 found below can only come
    // from the text that does not parse.
    ASSERT_TRUE(otherStore.SetLobbyData(lobby, "teamCount", "two"));
    Post(32);
    // Waits until no request is running and none is due. The 45 frames before the request and the
    // answer fit well into the limit of 120.
    for (int32_t i = 0; i < 120 && (menu->lobbyListTask != 0 || menu->lobbyRefreshCountdown >= 0); ++i)
        Frames(1);
    menu->lobbyRefreshCountdown = -1;
    menu->RefreshLobbyBrowser();
    ASSERT_EQ(hostNet.GetLobbyList()->GetCount(), 1);
    EXPECT_EQ(hostNet.GetLobbyList()->Get<LobbyInfo>(0)->teamCount, 0);
    EXPECT_EQ(Column(menu->lobbyList, 0, 5)[1], "Bob's Lobby");
    EXPECT_EQ(Column(menu->lobbyList, 3, 5)[1], "Free for All");
    // Shut down here, while its store and the world are still there; the locals are destroyed only
    // afterwards.
    other.ShutdownNetwork();
}

TEST_F(LobbyPagesTest, TheLimitCodesShowAndClearTheirDigitsAndTheSlotCodeSwapsTwoSlots) {
    Sequence("Arena", 4, 1 | 4);
    menu->SelectSequence(menu->sequenceList.Get<CLevelCollection>(0), 1);
    // The digits are numbered from the right, so a limit of 120 shows 0, 2 and 1.
    menu->host.block.pointLimit = 120;
    // 307 seconds are 05:07. Read from the right, that gives 7 and 0 for the seconds and 5 and 0
    // for the minutes.
    menu->host.block.timeLimit = 5 * 60 + 7;
    Post(40);
    EXPECT_STREQ(menu->scoreDigits[0]->items->Get<CMenuItem>(0)->desc.text, "0") << "units";
    EXPECT_STREQ(menu->scoreDigits[1]->items->Get<CMenuItem>(0)->desc.text, "2");
    EXPECT_STREQ(menu->scoreDigits[2]->items->Get<CMenuItem>(0)->desc.text, "1");
    Post(41);
    const char* shown[4] = {"7", "0", "5", "0"};  // seconds' units, tens, minutes' units, tens
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_STREQ(menu->timeDigits[k]->items->Get<CMenuItem>(0)->desc.text, shown[k]) << k;
    // Clears the time limit alone. The digits and the host page's text both have to follow, while
    // the score limit of 120 stays.
    Post(51);
    EXPECT_EQ(menu->host.block.timeLimit, 0);
    EXPECT_STREQ(menu->timeDigits[2]->items->Get<CMenuItem>(0)->desc.text, "0");
    EXPECT_STREQ(Item("MH Time")->desc.text, "Time Limit: Off");
    EXPECT_STREQ(Item("MH Score")->desc.text, "Score Limit: 120");

    JoinedLobby({"Ann", "Bob"}, {1, 2, 0}, 8);
    menu->BuildLobbyPage(1);
    // The first press only marks slot 0 as the one to move, shown on row 1 because row 0 is the
    // lobby's name. A swapSlot of -1 means that no slot is marked.
    Post(33, 0);
    EXPECT_EQ(menu->host.swapSlot, 0);
    EXPECT_EQ(menu->playerList->items->Get<CMenuItem>(1)->desc.selected, 1u);
    Post(33, 0);
    EXPECT_EQ(menu->host.swapSlot, -1) << "the same slot twice cancels";
}

}  // namespace
