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
#include "tools/databuild/png_file.h"

namespace {

constexpr uint32_t kWidth = 480;
constexpr uint32_t kHeight = 360;
constexpr int32_t kPasses = 90;      // the unit is in play
constexpr int32_t kFadePasses = 15;  // a page's fade is over

// Pixels of the middle half of the screen that differ between the frames.
int32_t ChangedInMiddle(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    return CountChangedPixels(a, b, kWidth, kWidth / 4, kHeight / 4, kWidth * 3 / 4, kHeight * 3 / 4);
}

}  // namespace

TEST(PauseMenuWindow, ThePauseMenuAndTheOptionsPageAreDrawnOverTheFirstLesson) {
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Open());
    window.StartGame("Basics/Lesson 1");
    std::vector<uint32_t> plain, pause, options;
    std::string pauseFocus;
    if (g_Playstate && g_GuiManager) {
        window.Run(kPasses);
        plain = window.Read();
        g_GuiManager->BuildPauseMenu();
        g_GuiManager->menu->ShowPage(kGuiPagePause);
        g_Playstate->Pause();
        window.Run(kFadePasses);
        pause = window.Read();
        if (const CMenuItem* focus = g_GuiManager->menu->ItemUnderCursor())
            pauseFocus = focus->desc.name;
        g_GuiManager->menu->ShowPage(kGuiPageOptions);
        window.Run(kFadePasses);
        options = window.Read();
    }
    window.Close();

    const size_t pixels = size_t(kWidth) * kHeight;
    ASSERT_EQ(plain.size(), pixels) << "the lesson is played";
    ASSERT_EQ(pause.size(), pixels);
    ASSERT_EQ(options.size(), pixels);
    EXPECT_TRUE(window.Save("pause_menu.png", pause));
    EXPECT_TRUE(window.Save("options_menu.png", options));
    EXPECT_EQ(pauseFocus, "ESC Back to game");
    const int32_t middle = int32_t(pixels / 4);
    EXPECT_GT(ChangedInMiddle(plain, pause), middle / 5) << "the pause menu's rows are drawn";
    EXPECT_GT(ChangedInMiddle(pause, options), middle / 20) << "the options page replaces them";
}
