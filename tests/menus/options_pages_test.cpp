// The options pages both owners build, the resolution list, the volume
// texts, and the settings events the menu update carries out itself.
#include "menus/options_pages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/folders.h"
#include "engine/core/little_endian.h"
#include "engine/core/ptr_array.h"
#include "engine/core/settings.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "platform/os/files.h"
#include "tests/menus/gui_fixture.h"

namespace {

// The main menu's ids, with its credits page.
OptionsPageIds MainMenuIds() {
    // Fields not set here start as zero or null. BuildOptionsPages() fills in the item pointers,
    // such as qualityItem and volumeItems, so the result has to go into a variable that can be
    // written to.
    OptionsPageIds ids{};
    ids.backPage = 1;
    ids.optionsPage = 49;
    ids.backAction = 93;
    ids.videoPage = 50;
    ids.videoShown = 1;
    ids.qualityAction = 95;
    ids.soundPage = 13;
    ids.firstVolumeAction = 96;
    ids.helpPage = 57;
    ids.markUnreadAction = 107;
    ids.helpToggleAction = 108;
    ids.controlsPage = 52;
    ids.controlsAction = 94;
    ids.creditsAction = 110;
    ids.creditsPage = 62;
    return ids;
}

std::vector<std::string> Texts(const CMenuPanel* panel) {
    std::vector<std::string> out;
    // A null panel gives an empty list, so a page that was not built shows up as a failed
    // comparison and not as a crash. Panel() returns null for that purpose.
    for (int32_t i = 0; panel && i < panel->items->GetCount(); ++i)
        out.push_back(panel->items->Get<CMenuItem>(i)->desc.text);
    return out;
}

const CMenuPanel* Panel(const CMenu& menu, uint32_t page, int32_t index = 0) {
    // Null both when the page does not exist and when it has too few panels for the index.
    const CMenuPage* found = menu.FindPage(page);
    return found && found->panels->GetCount() > index ? found->panels->Get<CMenuPanel>(index) : nullptr;
}

// Runs against the menu the base fixture's gui built, except where a test makes its own CMenu to
// have other ids, choices or a cursor. Post() feeds settings events to it, and the tests then
// compare the items, the live objects and the settings loaded back from the store.
class OptionsPagesTest : public GuiTest {
protected:
    // The event as an item posts it, handled by the menu update's own step.
    void Post(int32_t code, uint32_t parameter, std::initializer_list<uint32_t> words = {}) {
        // Without this, an event left by an earlier Post() would be handled again, and the tests
        // that count the remaining events would be wrong.
        gui->menu->ClearEvents();  // as every menu update does first
        MenuEvent event;
        event.actionCode = code;
        event.parameter = parameter;
        // The words fill the event from index 0 on, so a value meant for a later word needs zeros
        // before it.
        uint32_t i = 0;
        for (uint32_t word : words)
            event.words[i++] = word;
        gui->menu->QueueEvent(event);
        HandleSettingsEvents(*gui->menu);
    }
    uint32_t SavedDeadZone() {
        // Loading replaces g_Settings with what was stored, so a value changed only in memory is
        // not counted. Changes to g_Settings that were not saved are lost by calling this.
        LoadSettings(g_Settings);
        return g_Settings.padDeadZone;
    }

};

TEST_F(OptionsPagesTest, BothOwnersIdSetsBuildAndOnlyTheMainMenusHasVideoResolutionQualityAndCredits) {
    const CMenu& own = *gui->menu;
    EXPECT_EQ(Texts(Panel(own, kGuiPageOptions)),
              (std::vector<std::string>{"Video", "Audio", "Controls", "Help Texts", "Back"}));
    // The item exists in both menus and is merely disabled here, while the pages and items checked
    // next are not built at all.
    EXPECT_EQ(own.FindItemByName("SE Graphics")->desc.disabled, 1u);
    EXPECT_EQ(own.FindPage(kPageResolution), nullptr);
    EXPECT_EQ(own.FindItemByName("GQ Q0"), nullptr);
    EXPECT_EQ(own.FindItemByName("SE Credits"), nullptr);
    for (uint32_t page : {kGuiPageControls + 1, kGuiPageControls + 4, kPageDeadZone, kPageMouseSensitivity,
                          kPageKeyboardBindings, kPagePadBindings, kGuiPageSound + 3, kGuiPageHelpOptions})
        EXPECT_NE(own.FindPage(page), nullptr) << int32_t(page);

    MenuDesc desc;
    // A second, empty menu receives the main menu's ids, so both sets are compared within one test
    // without starting a main menu.
    CMenu menu(desc);
    OptionsPageIds ids = MainMenuIds();
    BuildOptionsPages(menu, ids);
    EXPECT_EQ(Texts(Panel(menu, 49)),
              (std::vector<std::string>{"Video", "Audio", "Controls", "Help Texts", "Credits", "Back"}));
    EXPECT_EQ(menu.FindItemByName("SE Graphics")->desc.disabled, 0u);
    EXPECT_NE(menu.FindPage(kPageResolution), nullptr);
    EXPECT_EQ(menu.FindItemByName("GQ Q1")->desc.event.actionCode, 95);
    // The builder hands the items it made back through the ids, and these pointers must be the
    // very items in the menu, since the owner changes their texts through them later.
    EXPECT_EQ(ids.qualityItem, menu.FindItemByName("GR Graphics Quality"));
    EXPECT_EQ(ids.volumeItems[2], menu.FindItemByName("SE SD Sound"));
    EXPECT_EQ(menu.FindItemByName("SE Controls")->desc.event.actionCode, 94);
    EXPECT_EQ(menu.controls.controlsPageId, 52u);
}

TEST_F(OptionsPagesTest, TheResolutionPageOffersTheWindowsSmallerThanTheDesktopAndMarksTheSetting) {
    struct Case {
        const char* name;
        DisplayChoices choices;
        CSettings display;  // width, height, mode used
        std::vector<std::string> offered;
        std::string label;
    };
    // Display mode 0 is full screen, 1 a window of the given size and 2 the maximized window.
    CSettings window800{};
    window800.displayWidth = 800;
    window800.displayHeight = 600;
    window800.displayMode = 1;
    CSettings unlisted{};
    unlisted.displayWidth = 1920;
    unlisted.displayHeight = 1080;
    unlisted.displayMode = 0;
    // The same setting as the unlisted one. Only the offered modes differ: it is marked when 1920
    // x 1080 is among them and otherwise leaves the plain label "Resolution".
    CSettings fullHd = unlisted;
    // Full-screen modes come first, then the windows that fit, then the maximized one. A window
    // must be smaller than the desktop both ways: on 1280 x 720, 800 x 600 fits, 1024 x 768 is too
    // tall and 1280 x 720 is no smaller.
    const Case cases[] = {
        {"a 1280 x 720 desktop", {{}, {1280, 720}}, window800, {"Window 800 x 600", "Maximized Window"},
         "Resolution: Window\n 800 x 600"},
        {"a setting no element has", {{{1024, 768}}, {1280, 720}}, unlisted,
         {"1024 x 768", "Window 800 x 600", "Maximized Window"}, "Resolution"},
        {"a full-screen mode", {{{1920, 1080}}, {1920, 1080}}, fullHd,
         {"1920 x 1080", "Window 800 x 600", "Window 1024 x 768", "Window 1280 x 720", "Window 1280 x 768",
          "Window 1600 x 900", "Maximized Window"},
         "Resolution: 1920 x 1080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the three display fields are taken over, since the cases leave the rest of their
        // CSettings zero and copying it whole would wipe the other settings.
        g_Settings.displayWidth = c.display.displayWidth;
        g_Settings.displayHeight = c.display.displayHeight;
        g_Settings.displayMode = c.display.displayMode;
        SaveSettings(g_Settings);
        MenuDesc desc;
        CMenu menu(desc);
        MenuPageDesc pageDesc;
        pageDesc.id = 50;
        CMenuPage* video = new CMenuPage(pageDesc, &menu);
        menu.AddPage(video);
        CMenuPanel* panel = new CMenuPanel(MenuPanelDesc{}, video);
        video->AddPanel(panel);
        BuildResolutionPage(panel, 1, c.choices);
        EXPECT_EQ(Texts(Panel(menu, kPageResolution)), c.offered);
        EXPECT_EQ(menu.FindItemByName("SE Resolution")->desc.text, c.label);
        const CMenuItem* marked = menu.FindItemByName("SE RES Default");
        // The marked item exists exactly when one of the offered choices equals the setting, and
        // the label then names that choice.
        EXPECT_EQ(marked != nullptr, c.label != "Resolution");
        if (marked) {
            EXPECT_EQ(marked->desc.selected, 1u);
        }
        // Back leads to the page that holds the panel the picker was built for, here the page
        // given id 50 above.
        EXPECT_EQ(menu.FindItemByName("SE RES Back")->desc.targetPage, 50u);
    }
}

TEST_F(OptionsPagesTest, ChoosingTheResolutionInUseStillRestartsTheEngine) {
    g_Settings.displayWidth = 800;
    g_Settings.displayHeight = 600;
    g_Settings.displayMode = 1;
    SaveSettings(g_Settings);
    // Cleared first, so that a restart seen afterwards can only come from this event. The event's
    // words are width, height and mode, all equal to what is already stored.
    engine->restart = 0;
    Post(kEventResolution, 0, {800, 600, 1});
    EXPECT_EQ(engine->restart, 1u);
    EXPECT_EQ(gui->menu->events->GetCount(), 0) << "the event is done with";
    LoadSettings(g_Settings);
    EXPECT_EQ(g_Settings.displayMode, 1u);
    // Takes the request back, so that it does not outlive this test.
    engine->restart = 0;
}

TEST_F(OptionsPagesTest, APendingDeadZoneIsDroppedByCancelAndStoredByApply) {
    const uint32_t before = SavedDeadZone();
    Post(kEventDeadZone, 10);
    // The second pick replaces the first: only the latest value is pending, and -1 means that
    // there is none.
    Post(kEventDeadZone, 25);
    EXPECT_EQ(gui->menu->controls.pendingDeadZone, 25);
    EXPECT_STREQ(gui->menu->FindItemByName("SE GP Last")->desc.text, "25%") << "the row shows the pick";
    Post(kEventBindingsCancel, 1);
    EXPECT_EQ(gui->menu->controls.pendingDeadZone, -1);
    EXPECT_EQ(SavedDeadZone(), before);

    Post(kEventDeadZone, 25);
    Post(kEventBindingsApply, 1);
    EXPECT_EQ(SavedDeadZone(), 25u);
    // Apply also reaches the running input, not just the stored setting. The actions hold the
    // percentage times ten, so 25 becomes 250.
    for (int32_t i = 0; i < input->GetActionCount(); ++i)
        EXPECT_EQ(input->GetAction(i)->deadZone, 250u) << input->GetAction(i)->name;
    EXPECT_EQ(gui->menu->controls.pendingDeadZone, -1);
}

TEST_F(OptionsPagesTest, AnUnboundPadActionSendsApplyToTheWarningWhoseYesAppliesEveryBinding) {
    CMenu& menu = *gui->menu;
    for (int32_t i = 0; i < input->GetActionCount(); ++i) {
        CInputAction* action = input->GetAction(i);
        // Gives each action a code other than 0, which means unbound, and makes the edited and the
        // bound code equal. The test thus starts with nothing undefined and nothing changed.
        action->editedCode = action->boundCode = uint32_t(i + 2);
    }
    menu.RefreshControlsTexts();
    CMenuItem* apply = menu.FindItemByName("SE GP Apply");
    EXPECT_EQ(apply->desc.targetPage, kGuiPageControls);
    EXPECT_EQ(apply->desc.event.actionCode, kEventBindingsApply);

    CInputAction* padShoot = input->FindAction(9);
    CInputAction* right = input->FindAction(4);
    padShoot->editedCode = 0;
    right->editedCode = 30;
    // Where Apply and Cancel lead is worked out in this call, so it has to follow each change to
    // the edited codes.
    menu.RefreshControlsTexts();
    EXPECT_EQ(apply->desc.targetPage, kGuiPageControls + 2) << "the pad's undefined-action warning";
    // On the way to the warning Apply carries no action, so nothing is bound until the player
    // answers there.
    EXPECT_EQ(apply->desc.event.actionCode, 0);
    EXPECT_EQ(menu.FindItemByName("SE KB Cancel")->desc.targetPage, kGuiPageControls + 3)
        << "a changed key asks before it is discarded";

    // The warning's "yes" sends the same action with word 0 set to 1, which applies the bindings
    // although one is unbound.
    Post(kEventBindingsApply, 1, {1});
    EXPECT_EQ(padShoot->boundCode, 0u);
    EXPECT_EQ(right->boundCode, 30u) << "Apply takes both devices' changes";
}

// A crash after "Apply" keeps the bindings: they are saved then, not at exit alone.
TEST_F(OptionsPagesTest, AppliedBindingsAreSavedAtOnce) {
    // Removes a file left from earlier, so that the one read below must have been written by
    // Apply.
    OsDeleteFile(UserFilePath("controls.bin"));
    CInputAction* right = input->FindAction(4);
    right->editedCode = 30;
    Post(kEventBindingsApply, 0);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(OsReadFile(UserFilePath("controls.bin"), saved));
    // The file is a 4-byte head followed by 8 bytes for each action: its number and its code, both
    // little-endian. With 10 actions that would be 84 bytes.
    ASSERT_EQ(saved.size(), 4u + 8u * size_t(input->GetActionCount()));
    bool found = false;
    for (size_t at = 4; at + 8 <= saved.size(); at += 8)
        if (ReadLittleU32(saved.data() + at) == 4) {
            EXPECT_EQ(ReadLittleU32(saved.data() + at + 4), 30u);
            found = true;
        }
    // Without this the loop would pass unnoticed if action 4 were not in the file.
    EXPECT_TRUE(found);
}

// The rows that open the resolution and the mouse-sensitivity pickers move
// the focus into them only for keys: while the mouse cursor shows, it stays
// where the mouse put it.
TEST_F(OptionsPagesTest, ThePickerRowsMoveTheFocusOnlyWhileTheCursorIsHidden) {
    struct Case {
        int32_t code;
        const char* focus;  // the page's first focus: the marked setting
    };
    // The maximised window, which every list offers, is the setting in use.
    g_Settings.displayWidth = GetDisplayChoices().desktop.width;
    g_Settings.displayHeight = GetDisplayChoices().desktop.height;
    g_Settings.displayMode = 2;
    SaveSettings(g_Settings);
    for (const Case& c : {Case{kEventResolutionPage, "SE RES Default"}, Case{kEventSensitivityPage, "SE MS Default"}}) {
        for (uint32_t shown : {1u, 0u}) {
            SCOPED_TRACE(::testing::Message() << c.code << (shown ? " cursor shown" : " cursor hidden"));
            MenuCursor cursor;
            MenuDesc desc;
            // The menu keeps a pointer to this cursor, which is why the cursor is declared before
            // the menu and so outlives it.
            desc.cursor = &cursor;
            CMenu menu(desc);
            OptionsPageIds ids = MainMenuIds();
            BuildOptionsPages(menu, ids);
            const CMenuItem* focus = menu.FindItemByName(c.focus);
            ASSERT_NE(focus, nullptr);
            // Starts well away from the marked item in both directions, so that a cursor at the
            // item's position afterwards must have been moved there.
            cursor = MenuCursor{focus->position.x + 333.0f, focus->position.y - 77.0f, shown};
            MenuEvent event;
            event.actionCode = c.code;
            // Queued by hand because Post() works on the gui's menu, not on this one.
            menu.QueueEvent(event);
            HandleSettingsEvents(menu);
            EXPECT_EQ(cursor.x == focus->position.x && cursor.y == focus->position.y, shown == 0);
            // Unlike a chosen resolution, which is used up at once, this event stays in the queue,
            // as the page still has to be opened by whoever reads it next.
            EXPECT_EQ(menu.events->GetCount(), 1) << "left for the screen";
            menu.ClearEvents();
        }
    }
}

TEST_F(OptionsPagesTest, AMouseSensitivityPickIsSavedAndMarked) {
    // The fourth word carries the float as raw bits: the exponent field of 0x3FC00000 is 127, a
    // factor of 1, and the top fraction bit adds one half, giving 1.5.
    Post(kEventSensitivity, 0, {0, 0, 0, 0x3FC00000u});  // 1.5f
    LoadSettings(g_Settings);
    EXPECT_FLOAT_EQ(g_Settings.mouseSensitivity, 1.5f);
    EXPECT_STREQ(gui->menu->FindItemByName("SE Mouse Sensitivity")->desc.text, "Mouse Sensitivity: 1.5");
    const CMenuItem* marked = gui->menu->FindItemByName("SE MS Default");
    ASSERT_NE(marked, nullptr);
    EXPECT_STREQ(marked->desc.text, "1.5");
    // The value picked lies between the ends of the list, so the first and last rows must keep
    // their own names.
    EXPECT_NE(gui->menu->FindItemByName("SE MS First"), nullptr);
    EXPECT_NE(gui->menu->FindItemByName("SE MS Last"), nullptr);
}

TEST_F(OptionsPagesTest, TheVolumeStepOfTheCurrentVolumeIsNamedAndMarked) {
    struct Case {
        // A step is a tenth of the full volume: 0.7 is step 7 and 0.0 is step 0. 0.35 falls
        // between steps 3 and 4, so the text shows 35% but no row is marked, which -1 stands for.
        float music;
        int32_t step;
        const char* name;
        const char* text;
    };
    for (const Case& c : {Case{0.7f, 7, "Volume Default1", "Music Volume: 70%"},
                          Case{0.0f, 0, "Volume Mute1", "Music Volume: 0%"},
                          Case{0.35f, -1, "", "Music Volume: 35%"}}) {
        sound->manager->SetMusicVolume(c.music);
        // Brings the volume texts and the marked step in line with the sound manager, which the
        // line above changed directly.
        gui->RefreshAudioTexts();
        EXPECT_STREQ(gui->volumeItems[1]->desc.text, c.text);
        const CMenuPanel* steps = Panel(*gui->menu, kGuiPageSound + 2);
        for (int32_t i = 0; i < kVolumeSteps; ++i) {
            const CMenuItem* step = steps->items->Get<CMenuItem>(i);
            EXPECT_EQ(step->desc.selected, i == c.step ? 1u : 0u) << c.music << " step " << i;
            if (i == c.step) {
                EXPECT_STREQ(step->desc.name, c.name);
            } else if (i != 0) {
                // Row 0 is left out because the test makes no claim about its name while it is not
                // the current step. The order of the cases matters here: step 7 is named by the
                // first and must have lost that name in the second.
                EXPECT_STREQ(step->desc.name, "") << "a stale default name goes";
            }
        }
    }
}

}  // namespace
