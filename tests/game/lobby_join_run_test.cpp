// Joining from the menus between real processes over a lobby service of the
// test's own: one user hosts "Skirmish" for two (without menus, a short game);
// a second player walks into "Multiplayer", finds that lobby in the browser
// and joins it. The menu checks the host's level, shows both members on the
// lobby page, follows the countdown into the level with the host, and both
// agree frame by frame; after the game the player is back on the level-end
// page, its rows the score table of both players, with its way back into the
// lobby.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/menu_walks.h"

namespace {

constexpr int32_t kBlank = 57, kEnter = 28, kUp = 200, kDown = 208;

TEST(LobbyJoinRun, APlayerJoinsAListedLobbyFromTheBrowserAndPlaysItsGameWithTheHost) {
    MenuWalks run;
    const std::vector<std::string> names = {"ann", "bea"};
    std::string error;
    ASSERT_TRUE(run.Ready(names, error)) << error;
    run.Game("ann", {{"KELTO_HOST", "Skirmish/Crossing"},
                     {"KELTO_HOST_PLAYERS", "2"},
                     {"KELTO_HOST_SECONDS", "4"},
                     {"KELTO_LOBBY_ID_FILE", run.home / "lobby.txt"}});
    ASSERT_FALSE(run.LobbyId(run.home / "lobby.txt").empty()) << run.All(names);
    // "Multiplayer", then up from the browser's buttons to the listed lobby.
    PipedProcess& bea =
        run.Walk("bea", WalkScript().Keys(300, {kBlank, kDown, kEnter}).Keys(600, {kUp, kEnter}).Text(), 2600);
    EXPECT_EQ(bea.Wait(120), 0) << run.All(names);
    EXPECT_EQ(run.processes[0]->Wait(60), 0) << "the host ends by itself after the level\n" << run.All(names);
    std::string missing;
    EXPECT_TRUE(InOrder(run.Events("bea"),
                        {"main 1 MM Multiplayer", "main 2 MO Host", "main 2 MO First", "state Game",
                         "state Main Menu", "main 33 LE Play Again"},
                        &missing))
        << missing << "\n"
        << run.All(names);
    const std::string trace = run.Trace("bea");
    EXPECT_NE(trace.find("| Skirmish | Crossing | Free for All | 1/2"), std::string::npos) << trace;
    EXPECT_NE(trace.find("| Skirmish | ann | bea |"), std::string::npos) << "both members on the lobby page\n" << trace;
    EXPECT_NE(trace.find("| Starting in 1..."), std::string::npos) << trace;
    // The level-end page's rows are the score table: its header, then a row of each player.
    const size_t results = trace.find("list 33 Skirmish | Rank | Name | Score | Frags | Deaths | Ratio | ");
    ASSERT_NE(results, std::string::npos) << trace;
    const std::string table = trace.substr(results, trace.find('\n', results) - results);
    EXPECT_NE(table.find(" | ann | "), std::string::npos) << table;
    EXPECT_NE(table.find(" | bea | "), std::string::npos) << table;
    const std::vector<std::string> frames = RanFrameLines(ReadText(run.home / "ann.hash"), 200);
    ASSERT_EQ(frames.size(), 200u) << run.All(names);
    EXPECT_EQ(RanFrameLines(ReadText(run.home / "bea.hash"), 200), frames) << "the same game frame by frame";
}

}  // namespace
