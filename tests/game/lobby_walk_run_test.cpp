// Multiplayer from the menus between real processes over a lobby service of
// the test's own: another user already hosts a lobby (without menus); a
// player walks from the start screen into "Multiplayer", sees the browser
// look for games and list that lobby, chooses "Skirmish", sets two teams,
// four players, score limit 25 and time limit 05:00, hosts, and waits on the
// lobby page with his slot, the open ones, the settings and his chat line. A
// second player's browser then lists the hosted lobby; he hosts one of his
// own with the mouse and leaves it. The same walk on a pad leaves the lobby
// back to the browser.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/menu_walks.h"
#include "tests/support/walk_keys.h"

namespace lobby_walk_run {

// Polls: the game of the menus runs unpaced; a walker that must outlive another's steps is ended by the test.
constexpr int32_t kHostPoll = 1240;
constexpr int32_t kChatPoll = 1400;
constexpr int32_t kLeavePoll = 2100;
// Passes a walk may spend held, waiting for the service (2 ms each): a
// walker bounded by its passes ends that much later.
constexpr int32_t kHeldPasses = 1500;

// What a host's walk waits for before its next keys: the browser's list,
// the lobby page with the cursor on "Start" (the host learns that the
// lobby is his a few answers after it shows), the chat line's echo.
std::vector<std::pair<int32_t, std::string>> HostHolds(const std::string& name) {
    return {{450, "| Crossing | Free for All | 1/4"},
            {kChatPoll - 60, "main 4 ML Start"},
            {kLeavePoll, "list 4 Chat | " + name + ": gl hf"}};
}

// From the start screen to a hosted public "Skirmish" with two teams, four
// players, score limit 25 and time limit 05:00.
WalkScript HostWalk() {
    WalkScript walk = WalkToPublicSkirmishSettings();
    walk.Keys(602, {kKeyDown, kKeyEnter})                                // "Team Setting"
        .Keys(660, {kKeyDown, kKeyEnter})                                // "2 Teams"
        .Keys(710, {kKeyDown, kKeyEnter})                                // "Players"
        .Keys(760, {kKeyUp, kKeyUp, kKeyEnter})                          // 8, 6, 4
        .Keys(820, {kKeyDown, kKeyEnter})                                // "Score Limit"
        // From "OK" to the tens' "+", once; the units' "+" five times.
        .Keys(870, {kKeyUp, kKeyRight, kKeyRight, kKeyRight, kKeyUp, kKeyEnter, kKeyRight, kKeyEnter, kKeyEnter,
                    kKeyEnter, kKeyEnter, kKeyEnter, kKeyEscape})
        .Keys(1054, {kKeyDown, kKeyEnter})                               // "Time Limit"
        // The minutes' "+" five times.
        .Keys(1104, {kKeyUp, kKeyUp, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEscape})
        .Keys(kHostPoll - 12, {kKeyDown, kKeyEnter});                    // "Host"
    return walk;
}

// The chat line typed and sent on the lobby page, by keys.
WalkScript& Chat(WalkScript& walk, const std::string& line) {
    return walk.Keys(kChatPoll - 60, {kKeyUp, kKeyEnter}).Type(kChatPoll - 30, line).Keys(kChatPoll, {kKeyEnter});
}

// With the mouse, from the start screen: a click leaves it, a first motion
// shows the pointer on "Singleplayer" (0, 240), then moves of 1.5 GUI units a
// count (down positive) to each element clicked. The browser's list waits
// for the service; "Leave" for the lobby the service made.
constexpr int32_t kMouseLeave = 900;
const std::string kMouseWalk = R"(kelto-input 1
300 button 0 down
301 button 0 up
320 mouse 1 0
330 mouse 0 80       # Multiplayer (0, 120)
340 button 0 down
341 button 0 up
440 mouse 199 270    # Create Game (300, -285)
450 button 0 down
451 button 0 up
480 mouse -485 -310  # the Skirmish tile (-427.5, 180)
490 button 0 down
491 button 0 up
520 mouse 285 107    # Team Setting (0, 20)
530 button 0 down
531 button 0 up
560 mouse 0 36       # 2 Teams (0, -35), between Free for All and 2v1
570 button 0 down
571 button 0 up
600 mouse 325 167    # Host (487.5, -285)
610 button 0 down
611 button 0 up
890 mouse -242 10    # Leave (125, -300)
900 button 0 down
901 button 0 up
)";

// The browser while it asks the service.
const std::string kLooking = "list 2 Lobbies | Back | Refreshing... | Create Game | Looking for available games...";
// The browser's line once the other user's lobby is listed.
const std::string kListed =
    "list 2 Lobbies | Back | Refresh | Create Game | Lobby Name | Game Mode | Level | Teams | Players | Skirmish | "
    "Crossing | Free for All | 1/4";

// A walker's events with each browser line that lists that lobby read as
// kListed: lobbies the other walkers host may come before or after it, since
// the list follows the lobbies' ids, which are random, and their pace falls out.
std::vector<std::string> ListedCut(std::vector<std::string> events) {
    const std::string header = kListed.substr(0, kListed.find("| Skirmish | Crossing"));
    const std::string row = kListed.substr(header.size() - 1);
    for (std::string& event : events)
        if (event.rfind(header, 0) == 0 && (event + " |").find(row + " |") != std::string::npos)
            event = kListed;
    return events;
}

std::vector<std::string> HostEvents(const std::string& name) {
    const std::string settings = "Settings | Lobby Name: " + name +
                                 "'s Lobby | Public: Yes | Team Setting: 2 Teams | Players: 4 | Score Limit: 25 | "
                                 "Time Limit: 05:00 | Back | Unsubscribe | About | Host";
    return {"main 1 MM Multiplayer",
            kLooking,
            kListed,
            "list 41 Multiplayer | Page 1/1 | Skirmish",
            "list 3 Skirmish | Settings | Lobby Name: " + name +
                "'s Lobby | Public: Yes | Team Setting: Free for All | Players: 8 | Score Limit: 10 | "
                "Time Limit: Off | Back | Unsubscribe | About | Host",
            "main 5 [2 Teams]",
            "main 6 [4]",
            "main 7 LSL P1",
            "main 8 LTL P2",
            "list 3 Skirmish | " + settings,
            "main 3 MH Host",
            "list 4 Skirmish | " + name + "'s Lobby | [1] " + name +
                " | [1] Open Slot | [2] Open Slot | [2] Open Slot | Game Mode: Score | Team Setting: 2 Teams | "
                "Players: 4 | Score Limit: 25 | Time Limit: 05:00 | Leave | Invite | Start",
            "main 4 ML Chat",
            "list 4 Chat | " + name + ": gl hf"};
}

// The cursor on the lobby page: "Start" once the host knows the lobby is
// his, which may come before or after the page lists him in his slot, then
// the chat line.
std::vector<std::string> HostCursorEvents(const std::string& name) {
    return {"main 3 MH Host", "main 4 ML Start", "main 4 ML Chat", "list 4 Chat | " + name + ": gl hf"};
}

// bo's mouse walk: two teams set by a click, hosted with the rest left, and left again.
std::vector<std::string> MouseEvents() {
    const std::string settings = "Settings | Lobby Name: bo's Lobby | Public: Yes | Team Setting: ";
    const std::string limits = " | Players: 8 | Score Limit: 10 | Time Limit: Off";
    return {"main 1 MM Multiplayer",
            kLooking,
            "main 2 MO Host",
            "list 41 Multiplayer | Page 1/1 | Skirmish",
            "main 41 Sequence Selection",
            "list 3 Skirmish | " + settings + "Free for All" + limits + " | Back | Unsubscribe | About | Host",
            "main 3 MH Team Setting",
            "main 5 [2 Teams]",
            "list 3 Skirmish | " + settings + "2 Teams" + limits + " | Back | Unsubscribe | About | Host",
            "main 3 MH Host",
            "list 4 Skirmish | bo's Lobby | [1] bo | [1] Open Slot | [1] Open Slot | [1] Open Slot | [2] Open Slot | "
            "[2] Open Slot | [2] Open Slot | [2] Open Slot | Game Mode: Score | Team Setting: 2 Teams" +
                limits + " | Leave | Invite | Start",
            "main 4 ML Back",
            kLooking};
}

TEST(LobbyWalkRun, APlayerHostsSkirmishFromTheMenusAndASecondPlayersBrowserListsIt) {
    MenuWalks run;
    const std::vector<std::string> names = {"ove", "hana", "pia", "bo"};
    std::string error;
    ASSERT_TRUE(run.Ready(names, error)) << error;
    run.Game("ove", {{"KELTO_HOST", "Skirmish/Crossing"},
                     {"KELTO_HOST_PLAYERS", "4"},
                     {"KELTO_LOBBY_ID_FILE", run.home / "lobby.txt"}});
    ASSERT_FALSE(run.LobbyId(run.home / "lobby.txt").empty()) << run.All(names);

    // hana stays in her lobby until the test ends; pia, on a pad, leaves hers.
    WalkScript hana = HostWalk();
    run.HeldWalk("hana", Chat(hana, "gl hf"), HostHolds("hana"), 20000);
    ASSERT_TRUE(run.WaitForStart("hana")) << run.All(names);
    WalkScript pia;
    pia.Lines(PadWalk(HostWalk().Keys(kLeavePoll, {kKeyEscape}).Text()));
    PipedProcess& piaGame = run.HeldWalk("pia", Chat(pia, "gl hf"), HostHolds("pia"), kLeavePoll + 200 + kHeldPasses);
    ASSERT_TRUE(run.WaitForTrace("hana", "list 4 Chat | hana: gl hf")) << run.All(names);
    WalkScript bo;
    PipedProcess& boGame = run.HeldWalk("bo", bo.Lines(kMouseWalk), {{kMouseLeave - 10, "list 4 Skirmish | bo's Lobby"}},
                                        kMouseLeave + 200 + kHeldPasses);
    EXPECT_TRUE(run.WaitForTrace("bo", "| hana's Lobby | Score | Skirmish | 2 Teams | 1/4")) << run.All(names);
    EXPECT_EQ(piaGame.Wait(60), 0) << run.All(names);
    EXPECT_EQ(boGame.Wait(60), 0) << run.All(names);

    std::string missing;
    for (const std::string& name : {std::string("hana"), std::string("pia")}) {
        std::vector<std::string> walked = HostEvents(name);
        if (name == "pia")
            walked.insert(walked.end(), {kLooking, "main 2 MO Host"});
        EXPECT_TRUE(InOrder(ListedCut(run.Events(name)), walked, &missing)) << missing << "\n" << run.Trace(name);
        EXPECT_TRUE(InOrder(run.Events(name), HostCursorEvents(name), &missing)) << missing << "\n" << run.Trace(name);
    }
    EXPECT_TRUE(InOrder(run.Events("bo"), MouseEvents(), &missing)) << missing << "\n" << run.Trace("bo");
}

}  // namespace lobby_walk_run
