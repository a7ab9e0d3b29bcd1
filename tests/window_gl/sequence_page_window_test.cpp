// The sequence page of the real game in a real window: "Basics" with its
// title, "Lesson 1" between a blank and the locked "???", the arrows and the
// bottom row, read back and saved as "sequence_page.png".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "game/game.h"
#include "menus/main_menu.h"
#include "tests/window_gl/game_window.h"
#include "tools/databuild/png_file.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr int32_t kPasses = 120;  // the fade-in is over
constexpr int32_t kFadePasses = 40;

std::string FirstText(const CMenuPanel* panel) {
    return panel && panel->items->GetCount() > 0 ? panel->items->Get<CMenuItem>(0)->desc.text : "";
}

}  // namespace

TEST(SequencePageWindow, BasicsWithItsFirstLessonBetweenABlankAndTheLockedNext) {
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Open());
    window.StartGame();
    std::vector<uint32_t> browser, levels;
    std::string title, left, chosen, right, focus;
    std::vector<std::string> buttons;
    if (g_MainMenu) {
        window.Run(kPasses);
        // What "Singleplayer" and the "Basics" tile do: their pages, then their actions.
        g_MainMenu->rootMenu->ShowPage(kPageSequenceBrowser);
        MenuEvent singleplayer;
        singleplayer.actionCode = 3;
        g_MainMenu->HandleMenuEvent(singleplayer);
        window.Run(kFadePasses);
        browser = window.Read();
        g_MainMenu->rootMenu->ShowPage(kPageLevelList);
        MenuEvent tile;
        tile.actionCode = 5;
        tile.parameter = 0;
        g_MainMenu->HandleMenuEvent(tile);
        window.Run(kFadePasses);
        levels = window.Read();
        title = FirstText(g_MainMenu->levelTitle);
        left = FirstText(g_MainMenu->levelGridLeft);
        chosen = FirstText(g_MainMenu->levelGrid);
        right = FirstText(g_MainMenu->levelGridRight);
        for (int32_t i = 0; i < g_MainMenu->levelButtons->items->GetCount(); ++i)
            buttons.push_back(g_MainMenu->levelButtons->items->Get<CMenuItem>(i)->desc.text);
        if (const CMenuItem* item = g_MainMenu->rootMenu->ItemUnderCursor())
            focus = item->desc.name;
    }
    window.Close();

    const size_t pixels = size_t(kWidth) * kHeight;
    ASSERT_EQ(levels.size(), pixels) << "the main menu runs";
    EXPECT_TRUE(window.Save("sequence_page.png", levels));
    EXPECT_EQ(title, "Basics");
    EXPECT_EQ(left, " ");
    EXPECT_EQ(chosen, "Lesson 1");
    EXPECT_EQ(right, "???");
    EXPECT_EQ(buttons, (std::vector<std::string>{"Back", "Unsubscribe", "About", "Leaderboard"}));
    EXPECT_EQ(focus, "Level List");
    // The carousel's row, between the title and the buttons, is drawn anew.
    EXPECT_GT(CountChangedPixels(browser, levels, kWidth, kWidth / 8, kHeight / 4, kWidth * 7 / 8, kHeight / 2),
              int32_t(pixels / 60));
    // The buttons stand low on the page, under the leaderboard's room.
    EXPECT_GT(CountChangedPixels(browser, levels, kWidth, 0, kHeight * 7 / 8, kWidth, kHeight), int32_t(pixels / 100));
}
