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
#include "tests/window_gl/png_file.h"

namespace {

constexpr uint32_t kWidth = 480;
constexpr uint32_t kHeight = 360;
constexpr int32_t kPasses = 120;     // the fade-in is over and the flock spread
constexpr int32_t kFadePasses = 20;  // a page's fade is over

bool Differs(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        if (ca - cb > 24 || cb - ca > 24)
            return true;
    }
    return false;
}

int32_t ChangedInMiddle(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int32_t changed = 0;
    for (uint32_t y = kHeight / 4; y < kHeight * 3 / 4; ++y)
        for (uint32_t x = kWidth / 4; x < kWidth * 3 / 4; ++x)
            if (Differs(a[size_t(y) * kWidth + x], b[size_t(y) * kWidth + x]))
                changed++;
    return changed;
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

void RunPasses(CGame& game, int32_t passes) {
    for (int32_t pass = 0; pass < passes; ++pass) {
        game.Update();
        EngineFrame();
    }
}

}  // namespace

TEST(MainMenuWindow, PageOneOverTheFlockAndTheStartScreen) {
    TempDir home;
    ASSERT_TRUE(PrepareGameWindowHome(home, kWidth, kHeight));
    std::unique_ptr<CEngine> engine = StartGameWindowEngine();
    ASSERT_NE(engine, nullptr);
    CRenderer* renderer = GetRenderer();
    ASSERT_NE(renderer, nullptr);

    const uint32_t firstStart = g_FirstStart;
    g_FirstStart = 0;  // no maker logo: the menu opens page 1 at once
    auto* game = new CGame;
    std::vector<uint32_t> menu, start;
    std::string focus;
    int32_t drones = 0;
    int32_t scripts = 0;
    if (g_MainMenu) {
        RunPasses(*game, kPasses);
        menu = ReadGameWindowFrame(*renderer, kWidth, kHeight);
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
        RunPasses(*game, 3 * kFadePasses);
        start = ReadGameWindowFrame(*renderer, kWidth, kHeight);
    }
    delete game;
    g_FirstStart = firstStart;
    EngineShutdown();
    g_Engine = nullptr;
    engine.reset();

    const size_t pixels = size_t(kWidth) * kHeight;
    ASSERT_EQ(menu.size(), pixels) << "the main menu runs";
    ASSERT_EQ(start.size(), pixels);
    EXPECT_TRUE(WritePng(std::string(KELTO_PICTURE_DIR) + "/main_menu.png", kWidth, kHeight, menu));
    EXPECT_TRUE(WritePng(std::string(KELTO_PICTURE_DIR) + "/start_screen.png", kWidth, kHeight, start));
    EXPECT_EQ(focus, "MM Singleplayer");
    EXPECT_GT(drones, 0);
    EXPECT_EQ(scripts, 8) << "the background level holds every menu script";
    const int32_t middle = int32_t(pixels / 4);
    EXPECT_GT(ChangedInMiddle(menu, start), middle / 10) << "the panel of page 1 is drawn";
    EXPECT_GT(BrightPixels(start), 200) << "the flock lights the backdrop";
}
