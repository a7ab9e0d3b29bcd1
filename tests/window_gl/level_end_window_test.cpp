// The level-end page of the real game in a real window: "Lesson 1" won (the
// play state's own level end), the game back in the main menu on its
// results with the way on to "Lesson 2" and the fireworks of a won level,
// read back and saved as "level_end.png".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "game/game.h"
#include "game/player_list.h"
#include "game/playstate.h"
#include "game/result_code.h"
#include "game/state_request.h"
#include "menus/main_menu.h"
#include "tests/window_gl/game_window.h"
#include "tools/databuild/png_file.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr int32_t kStartPasses = 60;
constexpr int32_t kMostPasses = 1200;  // the level's end phase and the switch to the menu
constexpr int32_t kFadePasses = 90;

}  // namespace

TEST(LevelEndWindow, AWonLessonShowsItsResultsAndTheWayOn) {
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Open());
    window.StartGame("Basics/Lesson 1");
    window.Run(kStartPasses);
    ASSERT_TRUE(g_Playstate) << "the lesson runs";
    g_Playstate->EndLevel(kEndWin, 0, nullptr);
    for (int32_t pass = 0; pass < kMostPasses && !g_MainMenu; ++pass)
        window.Run(1);
    std::vector<uint32_t> shown;
    std::vector<std::string> results, buttons;
    uint32_t top = 0;
    std::string focus;
    if (g_MainMenu) {
        window.Run(kFadePasses);
        shown = window.Read();
        results = PanelTexts(g_MainMenu->levelEndRows);
        buttons = PanelTexts(g_MainMenu->levelEndButtons);
        if (const CMenuPage* page = g_MainMenu->rootMenu->GetTopPage())
            top = page->desc.id;
        if (const CMenuItem* item = g_MainMenu->rootMenu->ItemUnderCursor())
            focus = item->desc.name;
    }
    window.Close();

    const size_t pixels = size_t(kWidth) * kHeight;
    ASSERT_EQ(shown.size(), pixels) << "the game is back in the main menu";
    EXPECT_TRUE(window.Save("level_end.png", shown));
    EXPECT_EQ(top, kPageLevelEnd);
    EXPECT_EQ(results, (std::vector<std::string>{"Victory!", "Press Continue to play \"Lesson 2\"!"}));
    EXPECT_EQ(buttons, (std::vector<std::string>{"Main Menu", "Play again", "Continue"}));
    EXPECT_EQ(focus, "LE Continue");
    // The results stand in the middle of the page: text is drawn there.
    int32_t lit = 0;
    for (uint32_t y = kHeight * 2 / 5; y < kHeight * 3 / 5; ++y)
        for (uint32_t x = kWidth / 4; x < kWidth * 3 / 4; ++x) {
            const uint32_t p = shown[size_t(y) * kWidth + x];
            lit += ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) > 450 ? 1 : 0;
        }
    EXPECT_GT(lit, 200) << "the result lines";
}

// A free-for-all of four on "Skirmish" as it leaves the game: the menu
// opens on its level-end page with the score table and each player's colour
// beside his row, read back and saved as "level_end_multiplayer.png".
TEST(LevelEndWindow, AMultiplayerGameShowsTheScoreTableWithThePlayersColours) {
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Open());
    CGame* game = window.StartGame();
    window.Run(kStartPasses);
    ASSERT_TRUE(g_MainMenu && g_PlayerList);
    struct Player {
        const char* name;
        uint32_t colour;
        int32_t score;
    };
    const Player players[] = {{"Ann", 0, 10}, {"Bea", 1, 7}, {"Cy", 2, 4}, {"Dag", 3, 2}};
    for (uint32_t i = 0; i < 4; ++i) {
        CPlayerRecord* record = i == 0 ? g_PlayerList->localRecord : new CPlayerRecord();
        record->playerId = i;
        record->SetName(players[i].name);
        std::snprintf(record->name, sizeof record->name, "%s", players[i].name);
        record->colorIndex = players[i].colour;
        record->teamNumber = i + 1;
        record->counters[kScoreCounter] = players[i].score;
        record->playWords[kPlayWordOutcome] = kOutcomePointsLimit;
        record->won = i == 0 ? 1 : 0;
        if (i != 0)
            g_PlayerList->others.Add(record);
    }
    game->multiplayer = 1;
    game->lastLevelResults[0] = 4;
    game->lastLevelResults[1] = 0;
    std::snprintf(game->lastLevelName, sizeof game->lastLevelName, "Crossing");
    std::snprintf(game->stateRequest.collectionName, sizeof game->stateRequest.collectionName, "Skirmish");
    std::snprintf(game->stateRequest.levelName, sizeof game->stateRequest.levelName, "Crossing");
    game->stateRequest.resultCode = kResultSuccess;
    game->stateRequest.nextState = kStateMenuLevelEnd;
    window.Run(2);
    window.Run(kFadePasses);
    std::vector<uint32_t> shown;
    std::vector<std::string> title, results;
    int32_t overlays = 0;
    uint32_t top = 0;
    if (g_MainMenu) {
        shown = window.Read();
        title = PanelTexts(g_MainMenu->levelEndTitle);
        results = PanelTexts(g_MainMenu->levelEndRows);
        overlays = g_MainMenu->resultGraphics.GetCount();
        if (const CMenuPage* page = g_MainMenu->rootMenu->GetTopPage())
            top = page->desc.id;
    }
    window.Close();

    const size_t pixels = size_t(kWidth) * kHeight;
    ASSERT_EQ(shown.size(), pixels);
    EXPECT_TRUE(window.Save("level_end_multiplayer.png", shown));
    EXPECT_EQ(top, kPageLevelEnd);
    EXPECT_EQ(title, std::vector<std::string>{"Skirmish"});
    EXPECT_EQ(overlays, 4) << "a colour beside each player's row";
    ASSERT_GE(results.size(), 5u * 6u) << "a header and four rows";
    EXPECT_NE(std::find(results.begin(), results.end(), "Ann"), results.end());
    EXPECT_NE(std::find(results.begin(), results.end(), "Dag"), results.end());
}
