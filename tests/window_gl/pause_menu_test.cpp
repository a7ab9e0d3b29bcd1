// The GUI manager's pause menu over the first lesson, drawn by the real game
// in a real window: the menu is opened as Escape opens it, the frame is read
// back and saved as "pause_menu.png" in the build folder, then the options
// page as "options_menu.png". Each must differ from the frame without the
// menu over a good part of the screen's middle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "engine/gui/menu_item.h"
#include "game/game.h"
#include "game/playstate.h"
#include "menus/gui_manager.h"
#include "tests/support/temp_dir.h"
#include "tests/window_gl/game_window.h"
#include "tests/window_gl/png_file.h"

namespace {

constexpr uint32_t kWidth = 480;
constexpr uint32_t kHeight = 360;
constexpr int32_t kPasses = 90;      // the unit is in play
constexpr int32_t kFadePasses = 15;  // a page's fade is over

bool Differs(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        if (ca - cb > 24 || cb - ca > 24)
            return true;
    }
    return false;
}

// Pixels of the middle half of the screen that differ between the frames.
int32_t ChangedInMiddle(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int32_t changed = 0;
    for (uint32_t y = kHeight / 4; y < kHeight * 3 / 4; ++y)
        for (uint32_t x = kWidth / 4; x < kWidth * 3 / 4; ++x)
            if (Differs(a[size_t(y) * kWidth + x], b[size_t(y) * kWidth + x]))
                changed++;
    return changed;
}

void RunPasses(CGame& game, int32_t passes) {
    for (int32_t pass = 0; pass < passes; ++pass) {
        game.Update();
        EngineFrame();
    }
}

}  // namespace

TEST(PauseMenuWindow, ThePauseMenuAndTheOptionsPageAreDrawnOverTheFirstLesson) {
    TempDir home;
    ASSERT_TRUE(PrepareGameWindowHome(home, kWidth, kHeight));
    setenv("KELTO_PLAY_LEVEL", "Basics/Lesson 1", 1);
    std::unique_ptr<CEngine> engine = StartGameWindowEngine();
    ASSERT_NE(engine, nullptr);
    CRenderer* renderer = GetRenderer();
    ASSERT_NE(renderer, nullptr);

    const uint32_t firstStart = g_FirstStart;
    g_FirstStart = 0;
    auto* game = new CGame;
    unsetenv("KELTO_PLAY_LEVEL");
    std::vector<uint32_t> plain, pause, options;
    std::string pauseFocus;
    if (g_Playstate && g_GuiManager) {
        RunPasses(*game, kPasses);
        plain = ReadGameWindowFrame(*renderer, kWidth, kHeight);
        g_GuiManager->BuildPauseMenu();
        g_GuiManager->menu->ShowPage(kGuiPagePause);
        g_Playstate->Pause();
        RunPasses(*game, kFadePasses);
        pause = ReadGameWindowFrame(*renderer, kWidth, kHeight);
        if (const CMenuItem* focus = g_GuiManager->menu->ItemUnderCursor())
            pauseFocus = focus->desc.name;
        g_GuiManager->menu->ShowPage(kGuiPageOptions);
        RunPasses(*game, kFadePasses);
        options = ReadGameWindowFrame(*renderer, kWidth, kHeight);
    }
    delete game;
    g_FirstStart = firstStart;
    EngineShutdown();
    g_Engine = nullptr;
    engine.reset();

    const size_t pixels = size_t(kWidth) * kHeight;
    ASSERT_EQ(plain.size(), pixels) << "the lesson is played";
    ASSERT_EQ(pause.size(), pixels);
    ASSERT_EQ(options.size(), pixels);
    EXPECT_TRUE(WritePng(std::string(KELTO_PICTURE_DIR) + "/pause_menu.png", kWidth, kHeight, pause));
    EXPECT_TRUE(WritePng(std::string(KELTO_PICTURE_DIR) + "/options_menu.png", kWidth, kHeight, options));
    EXPECT_EQ(pauseFocus, "ESC Back to game");
    const int32_t middle = int32_t(pixels / 4);
    EXPECT_GT(ChangedInMiddle(plain, pause), middle / 5) << "the pause menu's rows are drawn";
    EXPECT_GT(ChangedInMiddle(pause, options), middle / 20) << "the options page replaces them";
}
