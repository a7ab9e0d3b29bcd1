// Two players meet from the menus between real processes over a lobby service
// of the test's own. One hosts a public "Skirmish" of five seconds; the
// other's browser lists it and he joins (the menu checks the host's level).
// His chat line reaches the host, who starts: both count down, play the
// level and agree frame by frame, see the score table on the level-end page,
// take the way back ("Play Again") and stand on the lobby page together
// again. A third player, started with the lobby on the command line, joins
// from the start screen. Each walk waits for what the other does, never for
// a time: the run must hold on a loaded machine.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/menu_walks.h"
#include "tests/support/walk_keys.h"

namespace lobby_join_run {

// Walkers run unpaced and wait in holds: their bound is a count of passes, the test's bounds are in seconds.
constexpr int32_t kWalkPasses = 1000000;

// The text after the first line of trace that holds mark; "" without one.
std::string After(const std::string& trace, const std::string& mark) {
    const size_t at = trace.find(mark);
    return at == std::string::npos ? std::string() : trace.substr(trace.find('\n', at) + 1);
}

TEST(LobbyJoinRun, TwoPlayersMeetFromTheMenusPlayTogetherAndComeBackToTheirLobby) {
    MenuWalks run;
    const std::vector<std::string> names = {"ann", "bea", "cid"};
    std::string error;
    ASSERT_TRUE(run.Ready(names, error)) << error;
    // ann starts once the chat reached her, and goes back once the level has ended.
    // (The start waits out the cooldown of the slot bea's join took.)
    run.HeldWalk("ann", WalkToHostedShortSkirmish().Keys(1300, {kKeyEnter}).Keys(1410, {kKeyEnter}),
                 {{1000, "bea: gl hf"}, {1400, "main 33 LE Play Again"}}, kWalkPasses);
    ASSERT_TRUE(run.WaitForStart("ann", 120)) << run.All(names);
    // bea joins once the browser lists ann's lobby, chats on the lobby page and
    // goes back once ann's way back counts down on her level-end page.
    WalkScript bea;
    bea.Keys(300, {kKeySpace, kKeyDown, kKeyEnter})
        .Keys(400, {kKeyUp, kKeyEnter})
        .Keys(460, {kKeyEnter})
        .Type(480, "gl hf");
    bea.Keys(500, {kKeyEnter}).Keys(610, {kKeyEnter});
    run.HeldWalk("bea", bea, {{400, "ann's Lobby |"}, {450, "main 4 ML Chat"}, {600, "| Play Again ("}},
                 kWalkPasses);
    const std::string together = "list 4 Skirmish | ann's Lobby | ann | bea |";
    const auto back = [&](const std::string& profile) {
        return After(run.Trace(profile), "main 33 LE Play Again").find(together) != std::string::npos;
    };
    ASSERT_TRUE(WaitFor([&] { return back("ann") && back("bea"); }, 240)) << "both back in the lobby\n" << run.All(names);

    for (const std::string name : {"ann", "bea"}) {
        SCOPED_TRACE(name);
        const std::string trace = run.Trace(name);
        std::string missing;
        EXPECT_TRUE(InOrder(run.Events(name),
                            {"main 1 MM Multiplayer", "state Game", "state Main Menu", "main 33 LE Play Again"},
                            &missing))
            << missing << "\n"
            << trace;
        const std::string lobby = trace.substr(0, trace.find("state Game"));
        EXPECT_NE(lobby.find(together), std::string::npos) << "both members on the lobby page\n" << trace;
        EXPECT_NE(lobby.find("list 4 Chat | bea: gl hf"), std::string::npos) << trace;
        for (const char* second : {"| Starting in 3...", "| Starting in 1..."})
            EXPECT_NE(lobby.find(second), std::string::npos) << second << "\n" << trace;
        // The level-end page's rows are the score table: its header, then a row of each player.
        const size_t results = trace.find("list 33 Skirmish | Rank | Name | Score | Frags | Deaths | Ratio | ");
        ASSERT_NE(results, std::string::npos) << trace;
        const std::string table = trace.substr(results, trace.find('\n', results) - results);
        EXPECT_NE(table.find(" | ann | "), std::string::npos) << table;
        EXPECT_NE(table.find(" | bea | "), std::string::npos) << table;
    }
    EXPECT_TRUE(std::regex_search(run.Trace("bea"), std::regex(R"(list 33 .* \| bea \| .* \| Play Again \(\d\d\))")))
        << "the way back counts down once a player took it\n"
        << run.Trace("bea");
    EXPECT_NE(run.Trace("ann").find("| Waiting for other players..."), std::string::npos) << run.Trace("ann");
    const std::vector<std::string> frames = RanFrameLines(ReadText(run.home / "ann.hash"), 300);
    ASSERT_EQ(frames.size(), 300u) << run.All(names);
    EXPECT_EQ(RanFrameLines(ReadText(run.home / "bea.hash"), 300), frames) << "the same game frame by frame";

    // The store's invitation on the command line: the menus join from the start screen.
    std::smatch made;
    const std::string service = ReadText(run.home / "kelto-store/lobby.log");
    ASSERT_TRUE(std::regex_search(service, made, std::regex(R"(lobby (\d+) made by user)"))) << service;
    run.Walk("cid", WalkScript().Text(), kWalkPasses, {}, {"+connect_lobby", made[1].str()});
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::string trace = run.Trace("cid");
            return trace.find("| ann | bea | cid |") != std::string::npos && trace.find("main 4 ") != std::string::npos;
        },
        120))
        << run.All(names);
    std::string missing;
    EXPECT_TRUE(InOrder(run.Events("cid"), {"state Main Menu", "main 0 -", "main 4 ML Chat"}, &missing))
        << missing << "\n"
        << run.Trace("cid");
}

}  // namespace lobby_join_run
