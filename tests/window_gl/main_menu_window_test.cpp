// The main menu of the real game in a real window: page 1 open over the
// background level and its drone flock, saved as "main_menu.png", then the
// start screen with its "Press any key to start" line, saved as
// "start_screen.png". The panel must change the screen's middle, and the
// flock must light up pixels around it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/render/renderer.h"
#include "game/drone_group.h"
#include "game/game.h"
#include "menus/main_menu.h"
#include "tests/support/temp_dir.h"
#include "tests/window_gl/game_window.h"
#include "tools/databuild/png_file.h"

namespace {

constexpr uint32_t kWidth = 480;
constexpr uint32_t kHeight = 360;
constexpr int32_t kPasses = 120;     // the fade-in is over and the flock spread
constexpr int32_t kFadePasses = 20;  // a page's fade is over

int32_t ChangedInMiddle(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    return CountChangedPixels(a, b, kWidth, kWidth / 4, kHeight / 4, kWidth * 3 / 4, kHeight * 3 / 4);
}

// Pixels brighter than the dark backdrop: drones, their trails and the light.
int32_t BrightPixels(const std::vector<uint32_t>& frame) {
    int32_t bright = 0;
    for (uint32_t pixel : frame) {
        int sum = 0;
        for (int shift = 0; shift < 24; shift += 8)
            sum += int((pixel >> shift) & 0xFF);
        bright += sum > 240 ? 1 : 0;
    }
    return bright;
}

}  // namespace

TEST(MainMenuWindow, PageOneOverTheFlockAndTheStartScreen) {
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Open());
    window.StartGame();  // no maker logo: the menu opens page 1 at once
    std::vector<uint32_t> menu, start;
    std::string focus;
    int32_t drones = 0;
    int32_t scripts = 0;
    if (g_MainMenu) {
        window.Run(kPasses);
        menu = window.Read();
        if (const CMenuItem* item = g_MainMenu->rootMenu->ItemUnderCursor())
            focus = item->desc.name;
        for (int32_t index = 1; index <= 8; ++index) {
            std::string text;
            scripts += g_MainMenu->FindScriptText(kMenuScriptNames[index], text) ? 1 : 0;
        }
        drones = g_MainMenu->backgroundDrones ? g_MainMenu->backgroundDrones->drones.GetCount() : 0;
        // Back to the start screen, with its line pulsing.
        g_MainMenu->rootMenu->CloseAll(false);
        g_MainMenu->frameCount = 300;
        window.Run(3 * kFadePasses);
        start = window.Read();
    }
    window.Close();

    const size_t pixels = size_t(kWidth) * kHeight;
    ASSERT_EQ(menu.size(), pixels) << "the main menu runs";
    ASSERT_EQ(start.size(), pixels);
    EXPECT_TRUE(window.Save("main_menu.png", menu));
    EXPECT_TRUE(window.Save("start_screen.png", start));
    EXPECT_EQ(focus, "MM Singleplayer");
    EXPECT_GT(drones, 0);
    EXPECT_EQ(scripts, 8) << "the background level holds every menu script";
    const int32_t middle = int32_t(pixels / 4);
    EXPECT_GT(ChangedInMiddle(menu, start), middle / 10) << "the panel of page 1 is drawn";
    EXPECT_GT(BrightPixels(start), 200) << "the flock lights the backdrop";
}
