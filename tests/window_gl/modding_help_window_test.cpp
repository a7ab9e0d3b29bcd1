// The modding sequence page of the real game in a real window with a help
// topic over it: a new sequence's page, then the "New Sequence" topic with
// its dim overlay, its text and its two buttons, read back and saved as
// "modding_help.png".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gui/menu.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "game/game.h"
#include "menus/gui_manager.h"
#include "menus/main_menu.h"
#include "tests/window_gl/game_window.h"
#include "tools/databuild/png_file.h"

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr int32_t kPasses = 120;     // the fade-in is over
constexpr int32_t kFadePasses = 40;  // a page's and the dialog's fades are over

void Post(int32_t code, uint32_t parameter) {
    MenuEvent event;
    event.actionCode = code;
    event.parameter = parameter;
    g_MainMenu->HandleMenuEvent(event);
}

}  // namespace

TEST(ModdingHelpWindow, TheNewSequenceTopicShowsOverTheSequencePage) {
    GameWindow window(kWidth, kHeight);
    ASSERT_TRUE(window.Open());
    window.StartGame();
    std::vector<uint32_t> page, help;
    uint32_t topic = kNoHelpTopic;
    uint32_t top = 0;
    std::string title;
    if (g_MainMenu && g_GuiManager) {
        window.Run(kPasses);
        g_GuiManager->helpTextsOff = 1;  // the page alone first
        // What "Modding" and then "New" do: their pages, then their actions.
        g_MainMenu->rootMenu->ShowPage(kPageSequenceBrowser);
        Post(3, 1);
        g_MainMenu->rootMenu->ShowPage(kPageLevelList);
        Post(57, 0);
        window.Run(kFadePasses);
        page = window.Read();
        g_GuiManager->helpTextsOff = 0;
        window.Run(kFadePasses);
        help = window.Read();
        topic = g_GuiManager->shownTopic;
        title = g_GuiManager->helpPanel->desc.header;
        if (const CMenuPage* shown = g_GuiManager->menu->GetTopPage())
            top = shown->desc.id;
    }
    window.Close();

    const size_t pixels = size_t(kWidth) * kHeight;
    ASSERT_EQ(help.size(), pixels) << "the main menu runs";
    EXPECT_TRUE(window.Save("modding_help.png", help));
    EXPECT_EQ(topic, kHelpNewSequence);
    EXPECT_EQ(title, "New Sequence");
    EXPECT_EQ(top, kGuiPageHelp);
    EXPECT_GT(CountChangedPixels(page, help, kWidth, kWidth / 4, kHeight / 4, kWidth * 3 / 4, kHeight * 3 / 4),
              int32_t(pixels / 20))
        << "the dialog and its overlay are drawn over the page";
}
