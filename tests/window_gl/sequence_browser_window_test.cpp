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
#include "tests/window_gl/png_file.h"

namespace {

constexpr uint32_t kWidth = 640;   // a wide screen: four tiles a row
constexpr uint32_t kHeight = 360;
constexpr int32_t kPasses = 120;   // the fade-in is over
constexpr int32_t kFadePasses = 40;

void RunPasses(CGame& game, int32_t passes) {
    for (int32_t pass = 0; pass < passes; ++pass) {
        game.Update();
        EngineFrame();
    }
}

// Pixels whose colour differs clearly between the two frames, in the band of
// the grid's first row.
int32_t ChangedInTopRow(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int32_t changed = 0;
    for (uint32_t y = kHeight / 4; y < kHeight / 2; ++y)
        for (uint32_t x = kWidth / 8; x < kWidth * 7 / 8; ++x) {
            const uint32_t p = a[size_t(y) * kWidth + x], q = b[size_t(y) * kWidth + x];
            for (int shift = 0; shift < 24; shift += 8) {
                const int d = int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF);
                if (d > 24 || d < -24) {
                    changed++;
                    break;
                }
            }
        }
    return changed;
}

}  // namespace

TEST(SequenceBrowserWindow, BothBuiltInTilesAreDrawn) {
    TempDir home;
    ASSERT_TRUE(PrepareGameWindowHome(home, kWidth, kHeight));
    std::unique_ptr<CEngine> engine = StartGameWindowEngine();
    ASSERT_NE(engine, nullptr);
    CRenderer* renderer = GetRenderer();
    ASSERT_NE(renderer, nullptr);

    const uint32_t firstStart = g_FirstStart;
    g_FirstStart = 0;
    auto* game = new CGame;
    std::vector<uint32_t> pageOne, browser;
    std::vector<std::string> tiles;
    std::string focus, pageLine;
    if (g_MainMenu) {
        RunPasses(*game, kPasses);
        pageOne = ReadGameWindowFrame(*renderer, kWidth, kHeight);
        game->progressSettings.openSequences[1] = 1;  // "Basics" was won
        // What "Singleplayer" does: its page, then its action.
        g_MainMenu->rootMenu->ShowPage(kPageSequenceBrowser);
        MenuEvent singleplayer;
        singleplayer.actionCode = 3;
        g_MainMenu->HandleMenuEvent(singleplayer);
        RunPasses(*game, kFadePasses);
        browser = ReadGameWindowFrame(*renderer, kWidth, kHeight);
        for (int32_t i = 0; i < g_MainMenu->sequenceGrid->items->GetCount(); ++i)
            tiles.push_back(g_MainMenu->sequenceGrid->items->Get<CMenuItem>(i)->desc.text);
        if (const CMenuItem* item = g_MainMenu->rootMenu->ItemUnderCursor())
            focus = item->desc.name;
        pageLine = g_MainMenu->PageLineText();
    }
    delete game;
    g_FirstStart = firstStart;
    EngineShutdown();
    g_Engine = nullptr;
    engine.reset();

    const size_t pixels = size_t(kWidth) * kHeight;
    ASSERT_EQ(browser.size(), pixels) << "the main menu runs";
    EXPECT_TRUE(WritePng(std::string(KELTO_PICTURE_DIR) + "/sequence_browser.png", kWidth, kHeight, browser));
    ASSERT_GE(tiles.size(), 2u);
    EXPECT_EQ(tiles[0], "Basics");
    EXPECT_EQ(tiles[1], "Outer Reach");
    EXPECT_EQ(tiles.size(), 12u) << "the page padded with empty lines";
    EXPECT_EQ(focus, "Sequence Selection");
    EXPECT_EQ(pageLine, "Page 1/1");
    EXPECT_GT(ChangedInTopRow(pageOne, browser), int32_t(pixels / 40)) << "the tiles are drawn";
}
