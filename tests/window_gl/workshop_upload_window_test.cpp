// The Workshop item's settings page of the real game in a real window: its
// title, visibility, image, tags and extractable rows over "Cancel" and
// "Upload", read back and saved as "workshop_upload.png".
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

}  // namespace

TEST(WorkshopUploadWindow, TheSettingsRowsStandOverCancelAndUpload) {
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Open());
    window.StartGame();
    std::vector<uint32_t> browser, upload;
    std::vector<std::string> rows;
    if (g_MainMenu) {
        window.Run(kPasses);
        g_MainMenu->rootMenu->ShowPage(kPageSequenceBrowser);
        MenuEvent singleplayer;
        singleplayer.actionCode = 3;
        g_MainMenu->HandleMenuEvent(singleplayer);
        window.Run(kFadePasses);
        browser = window.Read();
        MenuEvent tile;
        tile.actionCode = 5;
        g_MainMenu->HandleMenuEvent(tile);
        g_MainMenu->uploadEdit.extractable = 1;
        g_MainMenu->uploadEdit.visibility = 1;
        g_MainMenu->ShowUploadSettings();
        g_MainMenu->rootMenu->ShowPage(20);
        window.Run(kFadePasses);
        upload = window.Read();
        for (int32_t i = 0; i < g_MainMenu->uploadRows->items->GetCount(); ++i)
            rows.push_back(g_MainMenu->uploadRows->items->Get<CMenuItem>(i)->desc.text);
    }
    window.Close();

    const size_t pixels = size_t(kWidth) * kHeight;
    ASSERT_EQ(upload.size(), pixels) << "the main menu runs";
    EXPECT_TRUE(window.Save("workshop_upload.png", upload));
    EXPECT_EQ(rows, (std::vector<std::string>{"Workshop Item Settings", "Visibility: Friends Only", "Image", "Tags",
                                              "Extractable: Yes"}));
    // The rows fill the middle of the page where the browser's tiles stood.
    EXPECT_GT(CountChangedPixels(browser, upload, kWidth, kWidth / 4, kHeight / 4, kWidth * 3 / 4, kHeight * 3 / 4),
              int32_t(pixels / 60));
}
