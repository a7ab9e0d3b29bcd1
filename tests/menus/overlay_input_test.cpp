// Pages that open over another take every key and click of the frames they
// are open: a help topic of the GUI manager and the main menu's message
// dialog over the main page. The page under them keeps its focus and its page, and
// a click on one of its buttons beside the dialog presses nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "menus/gui_manager.h"
#include "menus/help_texts.h"
#include "menus/main_menu.h"
#include "tests/menus/multiplayer_fixture.h"
#include "tests/support/walk_keys.h"

namespace {

constexpr int32_t kSettleFrames = 12;  // a page's fade and start delay are over

class OverlayInputTest : public MultiplayerMenuTest {
protected:
    void Frame() {
        input->Update();
        gui->Update();
        menu->UpdateState();
    }
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            Frame();
    }
    void Tap(int32_t key) {
        device.SetKey(uint8_t(key), true);
        Frame();
        device.SetKey(uint8_t(key), false);
        Frame();
    }
    // The pointer onto the item's middle, then a press and a release of the left button.
    void Click(const CMenuItem* item) {
        device.PlacePointer(int32_t(item->position.x), int32_t(-item->position.y));
        Frame();
        device.SetMouseButton(0, true);
        Frame();
        device.SetMouseButton(0, false);
        Frame();
    }
    uint32_t MainTop() const {
        const CMenuPage* top = menu->rootMenu->shown ? menu->rootMenu->GetTopPage() : nullptr;
        return top ? top->desc.id : 0;
    }
    std::string MainFocus() const {
        const CMenuItem* item = menu->rootMenu->ItemUnderCursor();
        return item ? item->desc.name : "-";
    }
};

}  // namespace

TEST_F(OverlayInputTest, KeysAndClicksReachOnlyThePageOnTop) {
    struct Case {
        const char* what;
        std::function<void(CMainMenu&, CGuiManager&)> open;
        std::function<bool(const CMainMenu&, const CGuiManager&)> isOpen;
    };
    const Case cases[] = {
        {"a help topic",
         [](CMainMenu&, CGuiManager& g) { g.ShowHelpText(kHelpNewSequence, 1, 0, ""); },
         [](const CMainMenu&, const CGuiManager& g) { return g.shownTopic == kHelpNewSequence; }},
        {"an error message",
         [](CMainMenu& m, CGuiManager&) {
             m.SetPendingResult(1);  // "Unable to create modding folder.", over the page it came from
             m.ShowErrorMessage();
         },
         [](const CMainMenu& m, const CGuiManager&) {
             const CMenuPage* top = m.rootMenu->GetTopPage();
             return top && top->desc.id == kPageMessage;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make(kPageMain);
        gui->helpTextsOff = 0;
        menu->rootMenu->ShowPage(kPageMain);
        Frames(kSettleFrames);
        ASSERT_EQ(MainTop(), kPageMain);
        ASSERT_EQ(MainFocus(), "MM Singleplayer");
        c.open(*menu, *gui);
        Frames(kSettleFrames + int32_t(kHelpButtonDelay));
        ASSERT_TRUE(c.isOpen(*menu, *gui));
        const auto under = [&](const char* after) {
            SCOPED_TRACE(after);
            // The main page stays under the dialog as it was, and nothing of it was pressed.
            const CMenuPage* main = menu->rootMenu->FindPage(kPageMain);
            ASSERT_NE(main, nullptr);
            EXPECT_GT(main->openDepth, 0);
            EXPECT_STREQ(main->rememberedName, "");
            EXPECT_EQ(menu->quitAfterFrame, 0u);
            EXPECT_NE(MainFocus(), "MM Exit");
            EXPECT_NE(MainFocus(), "MM Multiplayer");
        };
        for (int32_t key : {kKeyDown, kKeyUp, kKeyLeft, kKeyRight})
            Tap(key);
        under("arrows");
        EXPECT_TRUE(c.isOpen(*menu, *gui)) << "the arrows only move the dialog's focus";
        // "Exit" lies below the dialogs, beside them.
        Click(menu->rootMenu->FindItemByName("MM Exit"));
        under("a click on \"Exit\"");
        Tap(kKeyEscape);
        Frames(kSettleFrames);
        under("Escape");
        EXPECT_FALSE(c.isOpen(*menu, *gui)) << "Escape went to the dialog";
        EXPECT_EQ(MainTop(), kPageMain);
        gui->CloseMenu(0, 1);
        gui->shownTopic = kNoHelpTopic;
        game->currentState = nullptr;
        menu.reset();
    }
}
