// The controls screens every options menu shares (bindings of both devices,
// mouse sensitivity, the pad's dead zone, the warnings before an incomplete
// or discarded change) and the settings events that the menu update itself
// carries out for them and for the resolution page.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/ptr_array.h"
#include "engine/core/settings.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_build.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/binding_row.h"
#include "engine/input/input.h"

namespace {

constexpr float kPickerWidth = 525.0f;
constexpr float kPickerRowHeight = 60.0f;
constexpr int32_t kPickerVisibleRows = 10;
constexpr float kBindingsWidth = 800.0f;
constexpr float kBindingsY = 30.0f;
constexpr int32_t kBindingsVisibleRows = 12;
constexpr float kWarningWidth = 620.0f;
constexpr float kWarningHeight = 120.0f;
constexpr float kWarningMostHeight = 600.0f;
constexpr int32_t kSensitivitySteps = 20;  // 0.1 .. 2.0
// Percents, each carried unchanged as the parameter of its pick.
constexpr uint32_t kDeadZoneSteps[] = {0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 18, 20, 25, 30, 35, 40, 50};
constexpr int32_t kDeadZoneStepCount = int32_t(sizeof kDeadZoneSteps / sizeof kDeadZoneSteps[0]);

// Names of one device's bindings page and its two warning pages.
struct DeviceNames {
    uint32_t page;
    const char* first;
    const char* last;
    const char* cancel;
    const char* apply;
    // Names of the "No" items on the two warning pages, which are also those pages' first focus
    // and back item.
    const char* undefinedBack;
    const char* discardBack;
};
// Indexed by device, so the keyboard's entry has to stay before the pad's.
constexpr DeviceNames kDevices[2] = {
    {kPageKeyboardBindings, "SE KB First", "SE KB Last", "SE KB Cancel", "SE KB Apply", "UW KB Back", "AW KB Back"},
    {kPagePadBindings, "SE GP First", "SE GP Last", "SE GP Cancel", "SE GP Apply", "UW GP Back", "AW GP Back"},
};

// A list of picks on a page of its own with "Back" below it.
CMenuPanel* AddPickerPanels(CMenuPage* page, int32_t count, uint32_t backTarget, const char* backName,
                            CMenuPanel** backPanel) {
    // A longer list scrolls: the 20 sensitivity steps show 10 rows in a panel 600 high.
    const int32_t rows = count < kPickerVisibleRows ? count : kPickerVisibleRows;
    const float height = float(rows) * kPickerRowHeight;
    // Positions are centres. With 10 rows the list spans y 330 to -270 and "Back" continues from
    // -270 to -330, so the two together stay centred on 0. Up and down both leave the list for
    // "Back".
    CMenuPanel* list = AddMenuPanel(page, {0.0f, kPickerRowHeight / 2.0f, 0.0f}, {kPickerWidth, height, 0.0f}, 1,
                                    uint32_t(rows), backName, "", backName, "");
    CMenuPanel* back = AddMenuPanel(page, {0.0f, kPickerRowHeight / 2.0f - (height + kPickerRowHeight) / 2.0f, 0.0f},
                                    {kPickerWidth, kPickerRowHeight, 0.0f}, 1, 1, "", "", "", "");
    AddMenuItem(back, "Back", kItemPageLink, backTarget, 0, 0, backName);
    if (backPanel)
        *backPanel = back;
    return list;
}

// Step 0 gives 0.1 and step 19 gives 2.0.
float SensitivityOfStep(int32_t step) { return float(step + 1) / 10.0f; }

// Event words are integers, so a float travels as its bits and WordFloat gets back exactly the
// same value.
uint32_t FloatWord(float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}
float WordFloat(uint32_t word) {
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// The pad or keyboard bindings page: a row per action of the device.
void BuildBindingsPage(CMenu& menu, uint32_t device, uint32_t controlsPage, float textSize) {
    const DeviceNames& names = kDevices[device];
    CMenuPage* page = AddMenuPage(menu, names.page, names.first, names.cancel, textSize);
    const CInput* input = GetInput();
    int32_t elements = 0;
    if (input)
        for (int32_t i = 0; i < input->GetActionCount(); ++i)
            if (input->GetAction(i)->deviceKind == device)
                elements += 2;
    // The pad's extra pair is the dead-zone row.
    if (device == kInputKindPad)
        elements += 2;
    int32_t rows = elements / 2;
    if (rows > kBindingsVisibleRows)
        rows = kBindingsVisibleRows;
    // Without an input object or any action of the device the panel still gets the height of one
    // row.
    if (rows < 1)
        rows = 1;
    const float height = float(rows) * kPickerRowHeight;
    CMenuPanel* bindings = AddMenuPanel(page, {0.0f, kBindingsY, 0.0f}, {kBindingsWidth, height, 0.0f}, 2,
                                        uint32_t(rows), names.apply, "", names.apply, "");
    CMenuItem* last = nullptr;
    bool first = true;
    if (input)
        for (int32_t i = 0; i < input->GetActionCount(); ++i) {
            const CInputAction& action = *input->GetAction(i);
            if (action.deviceKind != device)
                continue;
            AddMenuItem(bindings, action.name, kItemTextLine, 0, 0, 0, "");
            // The parameter is the index among the actions of both devices, not the row number,
            // because HandleSettingsEvents passes it straight to GetAction.
            last = AddMenuItem(bindings, "", kItemKeyCapture, 0, kEventRebound, uint32_t(i), first ? names.first : "");
            last->desc.event.words[0] = device;
            first = false;
        }
    if (device == kInputKindPad) {
        AddMenuItem(bindings, "Deadzone", kItemTextLine, 0, 0, 0, "");
        // The text stays empty until RefreshControlsTexts writes the percent; it knows this row by
        // its kind, as the one page link in the panel.
        last = AddMenuItem(bindings, "", kItemPageLink, kPageDeadZone, kEventDeadZoneRow, 0, names.last, 1);
    } else if (last) {
        // The keyboard has no row after its actions, so its last capture field takes the name that
        // the buttons' upward exit looks for.
        std::snprintf(last->desc.name, sizeof last->desc.name, "%s", names.last);
    }
    // The panel touches the bindings' lower edge: 12 rows are 720 high and end at y -330, and the
    // buttons are centred at 30 - 390 = -360.
    CMenuPanel* buttons = AddMenuPanel(page, {0.0f, kBindingsY - (height + kPickerRowHeight) / 2.0f, 0.0f},
                                       {kBindingsWidth, kPickerRowHeight, 0.0f}, 2, 1, names.last, names.apply,
                                       names.first, names.cancel);
    // Both buttons start out leading straight to the controls page; ShowBindingRow later changes
    // their page and action to suit the state of the bindings.
    CMenuItem* cancel =
        AddMenuItem(buttons, "Cancel", kItemPageLink, controlsPage, kEventBindingsCancel, device, names.cancel);
    CMenuItem* apply =
        AddMenuItem(buttons, "Apply", kItemPageLink, controlsPage, kEventBindingsApply, device, names.apply);
    // 0 marks the plain "Apply"; the "Yes" of a warning page carries 1 here, and the apply event
    // treats the two differently.
    apply->desc.event.words[0] = 0;
    // Kept so that a refresh reaches these parts without searching; the pointers are null until
    // the page is built.
    menu.controls.bindingPanels[device] = bindings;
    menu.controls.bindingButtonPanels[device] = buttons;
    menu.controls.applyItems[device] = apply;
    menu.controls.cancelItems[device] = cancel;
}

// A warning with "No" back to the bindings page and "Yes" carrying out the action.
void BuildWarningPage(CMenu& menu, uint32_t id, const char* text, const char* backName, uint32_t device,
                      uint32_t controlsPage, int32_t action) {
    CMenuPage* page = AddMenuPage(menu, id, backName, backName, 0.0f);
    CMenuPanel* textPanel =
        AddMenuPanel(page, {0.0f, kPickerRowHeight, 0.0f}, {kWarningWidth, kWarningHeight, 0.0f}, 1, 1, "", "", "", "");
    // The warning wraps at its line break and the panel's width, at the page's text size; the
    // panel grows downwards for it and the buttons stay under it.
    CMenuItem* line = AddMenuItem(textPanel, text, kItemTextLine, 0, 0, 0, "");
    // The wrap mode has to be set before the fitting, which counts one line for any text mode
    // below 2.
    line->desc.style.ownStyle = 1;
    line->desc.style.textMode = 2;
    const float growth = FitPanelToText(textPanel, kWarningMostHeight);
    // FitPanelToText grows the panel about its centre, so moving it down by half the growth keeps
    // the top edge at y 120. With a growth of 80 the panel is 200 high, centred at 20 and ends at
    // -80; the buttons below are centred at -110 and start at that same -80.
    textPanel->desc.position.y -= growth / 2.0f;
    CMenuPanel* buttons =
        AddMenuPanel(page, {0.0f, kPickerRowHeight - (kWarningHeight + kPickerRowHeight) / 2.0f - growth, 0.0f},
                     {kWarningWidth, kPickerRowHeight, 0.0f}, 2, 1, "", "", "", "");
    AddMenuItem(buttons, "No", kItemPageLink, kDevices[device].page, 0, 0, backName);
    // The parameter names the device whose changes are applied or cancelled.
    CMenuItem* yes = AddMenuItem(buttons, "Yes", kItemPageLink, controlsPage, action, device, "");
    yes->desc.event.words[0] = 1;
}

// Names the first and last item of a picker list and, when one matches, the
// current one with its default name and mark.
template <typename Matches>
void MarkPicker(CMenuPanel* list, const char* firstName, const char* lastName, const char* defaultName,
                Matches&& matches) {
    // The list is null while its page has not been built.
    if (!list)
        return;
    const int32_t count = list->items->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        CMenuItem* item = list->items->Get<CMenuItem>(i);
        const bool current = matches(*item);
        // The default name goes before the first and last names, so a current pick at either end
        // loses its end name. All names are written again on each call, which takes the default
        // name from the pick that had it before. When nothing matches, no item has it.
        std::snprintf(item->desc.name, sizeof item->desc.name, "%s",
                      current          ? defaultName
                      : i == 0         ? firstName
                      : i == count - 1 ? lastName
                                       : "");
        item->desc.selected = current ? 1 : 0;
        // Comes after the name and the mark are set, so that the item is rebuilt with both.
        item->Rebuild();
    }
}

// For a picker page this is the list, because AddPickerPanels adds it before the panel with
// "Back". Null when the page is missing or has no panels.
CMenuPanel* FirstPanel(const CMenu& menu, uint32_t pageId) {
    const CMenuPage* page = menu.FindPage(pageId);
    return page && page->panels->GetCount() > 0 ? page->panels->Get<CMenuPanel>(0) : nullptr;
}

void SetItemText(CMenuItem* item, const char* text) {
    // Accepting null lets callers pass the result of FindItemByName directly.
    if (!item)
        return;
    std::snprintf(item->desc.text, sizeof item->desc.text, "%s", text);
    item->Rebuild();
}

}  // namespace

void CMenu::BuildControlsPages(uint32_t controlsPageId, CMenuPanel* controlsPanel, float textSize) {
    // ShowBindingRow does nothing while this id is 0, so a controls page must have a nonzero id.
    controls.controlsPageId = controlsPageId;
    // A null panel leaves out just the three links; the pages are built all the same.
    if (controlsPanel) {
        AddMenuItem(controlsPanel, "Gamepad", kItemPageLink, kPagePadBindings, kEventControlsRefresh, 0, "SE Gamepad",
                    1);
        AddMenuItem(controlsPanel, "Keyboard", kItemPageLink, kPageKeyboardBindings, kEventControlsRefresh, 0,
                    "SE Keyboard", 1);
        AddMenuItem(controlsPanel, "Mouse Sensitivity", kItemPageLink, kPageMouseSensitivity, kEventSensitivityPage, 0,
                    "SE Mouse Sensitivity", 1);
    }

    CMenuPage* sensitivity = AddMenuPage(*this, kPageMouseSensitivity, "SE MS Default", "SE MS Back", textSize);
    CMenuPanel* steps = AddPickerPanels(sensitivity, kSensitivitySteps, controlsPageId, "SE MS Back", nullptr);
    for (int32_t step = 0; step < kSensitivitySteps; ++step) {
        char text[16];
        // RefreshControlsTexts finds the current step by comparing texts, so it must format the
        // setting exactly as here.
        std::snprintf(text, sizeof text, "%.1f", double(SensitivityOfStep(step)));
        // Only the first step is named now; the last and the current one get their names from
        // MarkPicker at the first refresh.
        CMenuItem* item = AddMenuItem(steps, text, kItemPageLink, controlsPageId, kEventSensitivity, 0,
                                      step == 0 ? "SE MS First" : "");
        // The handler of the sensitivity event reads the value from this word, not from the text
        // or the parameter.
        item->desc.event.words[3] = FloatWord(SensitivityOfStep(step));
    }

    BuildBindingsPage(*this, kInputKindPad, controlsPageId, textSize);

    CMenuPage* deadZone = AddMenuPage(*this, kPageDeadZone, "SE DZ Default", "SE DZ Back", textSize);
    CMenuPanel* zones = AddPickerPanels(deadZone, kDeadZoneStepCount, kPagePadBindings, "SE DZ Back", nullptr);
    for (int32_t i = 0; i < kDeadZoneStepCount; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "%u%%", unsigned(kDeadZoneSteps[i]));
        // The parameter is the percent itself: the refresh compares it with the setting and the
        // event handler stores it as the pending choice. Picking leads back to the pad's bindings,
        // where "Apply" still has to confirm it.
        AddMenuItem(zones, text, kItemPageLink, kPagePadBindings, kEventDeadZone, kDeadZoneSteps[i],
                    i == 0 ? "SE DZ First" : "");
    }

    BuildBindingsPage(*this, kInputKindKeyboard, controlsPageId, textSize);

    for (uint32_t device = 0; device < 2; ++device) {
        // With a controls page id of 10, pages 11 and 12 warn of undefined actions for keyboard
        // and pad, and 13 and 14 of discarded changes. The screen must keep these four ids free.
        BuildWarningPage(*this, controlsPageId + 1 + device,
                         "Warning, at least one action is undefined.\nApply anyway?", kDevices[device].undefinedBack,
                         device, controlsPageId, kEventBindingsApply);
        BuildWarningPage(*this, controlsPageId + 3 + device,
                         "Warning, changes that are not applied will be discarded.\nCancel anyway?",
                         kDevices[device].discardBack, device, controlsPageId, kEventBindingsCancel);
    }
}

void CMenu::RefreshControlsTexts() {
    // Everything below reads g_Settings, so a changed setting must be saved before this method is
    // called or the old value is shown.
    LoadSettings(g_Settings);
    char text[64];
    std::snprintf(text, sizeof text, "Mouse Sensitivity: %.1f", double(g_Settings.mouseSensitivity));
    SetItemText(FindItemByName("SE Mouse Sensitivity"), text);

    // Texts are compared instead of floats, so a setting between two steps still finds its pick:
    // 0.72 becomes "0.7" and marks the 0.7 item.
    char current[16];
    std::snprintf(current, sizeof current, "%.1f", double(g_Settings.mouseSensitivity));
    MarkPicker(FirstPanel(*this, kPageMouseSensitivity), "SE MS First", "SE MS Last", "SE MS Default",
               [&current](const CMenuItem& item) { return std::strcmp(item.desc.text, current) == 0; });

    if (CMenuPanel* pad = controls.bindingPanels[kInputKindPad])
        for (int32_t i = 0; i < pad->items->GetCount(); ++i) {
            CMenuItem* item = pad->items->Get<CMenuItem>(i);
            if (item->desc.kind == kItemKeyCapture)
                item->ShowBinding();
            else if (item->desc.kind == kItemPageLink) {
                // A chosen but unapplied percent goes before the saved one: with 10 saved and 25
                // pending the row shows "25%".
                const int32_t shown =
                    controls.pendingDeadZone >= 0 ? controls.pendingDeadZone : int32_t(g_Settings.padDeadZone);
                std::snprintf(text, sizeof text, "%d%%", int(shown));
                SetItemText(item, text);
            }
        }
    // The mark compares with the saved percent, so it moves to a new pick after "Apply".
    MarkPicker(FirstPanel(*this, kPageDeadZone), "SE DZ First", "SE DZ Last", "SE DZ Default",
               [](const CMenuItem& item) { return item.desc.event.parameter == g_Settings.padDeadZone; });

    if (CMenuPanel* keyboard = controls.bindingPanels[kInputKindKeyboard])
        for (int32_t i = 0; i < keyboard->items->GetCount(); ++i) {
            CMenuItem* item = keyboard->items->Get<CMenuItem>(i);
            if (item->desc.kind == kItemKeyCapture)
                item->ShowBinding();
        }
    // Both rows are set again, whichever device the change came from.
    ShowBindingRow(kInputKindKeyboard);
    ShowBindingRow(kInputKindPad);
}

void CMenu::ShowBindingRow(uint32_t device) {
    const CInput* input = GetInput();
    // The device indexes arrays of two entries, which this check guards.
    if (device > 1 || !input || controls.controlsPageId == 0)
        return;
    // The record is only a carrier: it takes the controls page id in and brings back the links of
    // both buttons. The call needs its leading colons because this method has the same name and
    // would hide the free function.
    ControlsScreenRecord record{};
    record.basePageId = int32_t(controls.controlsPageId);
    ::ShowBindingRow(record, device, *input);
    auto apply = [](CMenuItem* item, const BindingRowLink& link) {
        if (!item)
            return;
        // Just the page, action and remember flag change; the event's parameter and words stay as
        // BuildBindingsPage set them.
        item->desc.targetPage = uint32_t(link.targetPage);
        item->desc.event.actionCode = link.actionCode;
        item->desc.remember = link.remember;
    };
    apply(controls.applyItems[device], record.apply[device]);
    apply(controls.cancelItems[device], record.cancel[device]);
}

// Walks the queue by index without removing what it does not own: cases that break keep their
// event for the screen and move on. After a removal with continue the walk starts again at the
// oldest event, so kept events before it are handled once more. It still ends, since each restart
// leaves the queue one event shorter.
void HandleSettingsEvents(CMenu& menu) {
    CInput* input = GetInput();
    for (int32_t i = 0; i < menu.events->GetCount();) {
        // A copy, because remove deletes the queued event while its fields may still be needed.
        const MenuEvent event = *menu.events->Get<MenuEvent>(i);
        // The queue holds owned pointers, so the event is deleted before its slot is closed. The
        // index is captured by value, which allows one call per pass.
        auto remove = [&menu, i] {
            delete menu.events->Get<MenuEvent>(i);
            menu.events->RemoveAt(i);
        };
        switch (event.actionCode) {
        // Page and event codes are separate sets: -97 is the sensitivity page's event here but the
        // pad bindings' id among pages.
        case kEventResolutionPage:
        case kEventSensitivityPage:
            if (CMenuPage* page =
                    menu.FindPage(event.actionCode == kEventResolutionPage ? kPageResolution : kPageMouseSensitivity))
                page->FocusFirstItem();
            break;
        case kEventResolution:
            // Loading first means that the save changes these three fields and writes back the
            // others as they were stored.
            LoadSettings(g_Settings);
            g_Settings.displayWidth = event.words[0];
            g_Settings.displayHeight = event.words[1];
            g_Settings.displayMode = event.words[2];
            SaveSettings(g_Settings);
            // Even the mode in use: the display is made anew, as asked.
            if (g_Engine)
                g_Engine->restart = 1;
            remove();
            i = 0;
            continue;
        case kEventSensitivity:
            LoadSettings(g_Settings);
            g_Settings.mouseSensitivity = WordFloat(event.words[3]);
            SaveSettings(g_Settings);
            // The refresh loads the settings again, so it has to follow the save to show the new
            // value.
            remove();
            menu.RefreshControlsTexts();
            i = 0;
            continue;
        case kEventControlsRefresh: menu.RefreshControlsTexts(); break;
        case kEventBindingsCancel:
            // Goes through the actions of both devices, whatever device the event's parameter
            // names; "Apply" does the same.
            if (input)
                for (int32_t a = 0; a < input->GetActionCount(); ++a)
                    input->GetAction(a)->SaveOrRestoreBinding(false);
            // Drops the unapplied percent, so the next refresh shows the saved one again.
            menu.controls.pendingDeadZone = -1;
            break;
        case kEventBindingsApply:
            if (input) {
                for (int32_t a = 0; a < input->GetActionCount(); ++a)
                    input->GetAction(a)->SaveOrRestoreBinding(true);
                // Saved now, not only at exit: a crash after "Apply" keeps them.
                input->SaveControls();
            }
            // 0 percent is a valid choice, which is why -1 stands for none.
            if (menu.controls.pendingDeadZone >= 0) {
                // Actions hold ten times the percent, so 25 is stored in them as 250, while the
                // settings keep 25.
                const uint32_t percent = uint32_t(menu.controls.pendingDeadZone);
                if (input)
                    for (int32_t a = 0; a < input->GetActionCount(); ++a)
                        input->GetAction(a)->deadZone = percent * 10;
                LoadSettings(g_Settings);
                g_Settings.padDeadZone = percent;
                SaveSettings(g_Settings);
                menu.controls.pendingDeadZone = -1;
            }
            // Set by the "Yes" of the warning page: the device's bindings page then forgets its
            // remembered item, which a plain "Apply" leaves alone.
            if (event.words[0] != 0)
                if (CMenuPage* page = menu.FindPage(event.parameter == 0 ? kPageKeyboardBindings : kPagePadBindings))
                    page->rememberedName[0] = 0;
            break;
        case kEventRebound:
            // The callback is optional, and the parameter is checked because it is used as an
            // index into the actions.
            if (input && input->rebindCallback && event.parameter < uint32_t(input->GetActionCount()))
                input->rebindCallback(input->GetAction(int32_t(event.parameter)));
            // A new binding can change where "Apply" and "Cancel" lead, so the links are renewed
            // along with the texts.
            menu.RefreshControlsTexts();
            break;
        case kEventDeadZone:
            // Held in the menu only; the settings and the actions get it when "Apply" is handled.
            menu.controls.pendingDeadZone = int32_t(event.parameter);
            remove();
            menu.RefreshControlsTexts();
            return;
        default: break;
        }
        // Reached only by events that stay in the queue.
        ++i;
    }
}
