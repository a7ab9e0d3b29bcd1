// The sequence browser of the real game in a real window, with both built-in
// sequences open: the title, the two tiles in the grid's first row, the
// arrows and the bottom row, read back and saved as "sequence_browser.png".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/render/renderer.h"
#include "game/game.h"
#include "menus/main_menu.h"
#include "tests/support/temp_dir.h"
#include "tests/window_gl/game_window.h"
#include "tools/databuild/png_file.h"

namespace {

constexpr uint32_t kWidth = 640;   // a wide screen: four tiles a row
constexpr uint32_t kHeight = 360;
constexpr int32_t kPasses = 120;   // the fade-in is over
constexpr int32_t kFadePasses = 40;

// Pixels whose colour differs clearly between the two frames, in the band of
// the grid's first row.
int32_t ChangedInTopRow(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    return CountChangedPixels(a, b, kWidth, kWidth / 8, kHeight / 4, kWidth * 7 / 8, kHeight / 2);
}

}  // namespace

TEST(SequenceBrowserWindow, BothBuiltInTilesAreDrawn) {
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Open());
    CGame* game = window.StartGame();
    std::vector<uint32_t> pageOne, browser;
    std::vector<std::string> tiles;
    std::string focus, pageLine;
    if (g_MainMenu) {
        window.Run(kPasses);
        pageOne = window.Read();
        game->progressSettings.openSequences[1] = 1;  // "Basics" was won
        // What "Singleplayer" does: its page, then its action.
        g_MainMenu->rootMenu->ShowPage(kPageSequenceBrowser);
        MenuEvent singleplayer;
        singleplayer.actionCode = 3;
        g_MainMenu->HandleMenuEvent(singleplayer);
        window.Run(kFadePasses);
        browser = window.Read();
        for (int32_t i = 0; i < g_MainMenu->sequenceGrid->items->GetCount(); ++i)
            tiles.push_back(g_MainMenu->sequenceGrid->items->Get<CMenuItem>(i)->desc.text);
        if (const CMenuItem* item = g_MainMenu->rootMenu->ItemUnderCursor())
            focus = item->desc.name;
        pageLine = g_MainMenu->PageLineText();
    }
    window.Close();

    const size_t pixels = size_t(kWidth) * kHeight;
    ASSERT_EQ(browser.size(), pixels) << "the main menu runs";
    EXPECT_TRUE(window.Save("sequence_browser.png", browser));
    ASSERT_GE(tiles.size(), 2u);
    EXPECT_EQ(tiles[0], "Basics");
    EXPECT_EQ(tiles[1], "Outer Reach");
    EXPECT_EQ(tiles.size(), 12u) << "the page padded with empty lines";
    EXPECT_EQ(focus, "Sequence Selection");
    EXPECT_EQ(pageLine, "Page 1/1");
    EXPECT_GT(ChangedInTopRow(pageOne, browser), int32_t(pixels / 40)) << "the tiles are drawn";
}
