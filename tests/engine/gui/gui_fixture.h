/*
 * Builds a fresh engine, input object and menu around each test and gives the test short calls to
 * fill and drive them. Pages, panels and items come from AddPage, AddPanel and AddItem, then the
 * tests call menu->UpdatePages and Show. Frame carries the scripted keys and the cursor through
 * one update, after which the labels, the recorded sounds and the events drained by PopAll tell
 * what happened. The menu holds pointers to the fixture's cursor, font, sound and click volume, so
 * it is built last and torn down first.
 */
#pragma once
// Menus over stand-ins: a font whose every character is half the text size
// wide and whose labels record what they were given, a sound that counts its
// plays, and an input object over the scripted devices. Frames run as the
// game runs them: the input poll, the menu update, then the game clears the
// last character.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/ptr_array.h"
#include "engine/core/settings.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_media.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "engine/render/graphic_object.h"
#include "platform/input/scripted/scripted_input_device.h"
#include "tests/support/temp_dir.h"

class FakeLabel final : public IMenuLabel {
public:
    void SetText(const char* newText, float newSize, const float newColour[4], uint32_t newAlignment,
                 int32_t newCaret) override {
        text = newText;
        size = newSize;
        // The size has to come from the member array, 16 bytes for four floats; newColour is a
        // plain pointer here, and its sizeof would be the pointer's.
        std::memcpy(colour, newColour, sizeof colour);
        alignment = newAlignment;
        caret = newCaret;
        ++sets;
    }
    CGraphicObject* GetObject() override { return &object; }

    std::string text;
    float size = 0.0f;
    float colour[4] = {};
    // 99 here and -2 for the caret are values no test expects, so a label that SetText never
    // reached cannot pass for one that was filled. A caret of -1 is a real answer: the field is
    // not being edited.
    uint32_t alignment = 99;
    int32_t caret = -2;
    int32_t sets = 0;
    CGraphicObject object;
};

// Every character is half the size wide.
class FakeFont final : public IMenuFont {
public:
    // The width grows in step with the size, so expected sizes and line breaks can be worked out
    // by hand: four characters at size 20 are 40 wide.
    float MeasureText(const char* text, float size) override { return float(std::strlen(text)) * size * 0.5f; }
    // The font keeps no record of the label, so freeing it is left to the item that asked for it.
    IMenuLabel* CreateLabel() override { return new FakeLabel; }
};

class FakeSound final : public IMenuSound {
public:
    void Play(float volume) override { volumes.push_back(volume); }
    std::vector<float> volumes;
};

// Key codes the tests press.
constexpr uint8_t kEsc = 1;
constexpr uint8_t kEnter = 28;
constexpr uint8_t kLeftCtrl = 29;
constexpr uint8_t kLeftShift = 42;
constexpr uint8_t kKeyN = 49;
constexpr uint8_t kHome = 199;
constexpr uint8_t kLeft = 203;
constexpr uint8_t kRight = 205;
constexpr uint8_t kEnd = 207;
constexpr uint8_t kDelete = 211;

class GuiTest : public ::testing::Test {
protected:
    // The settings are a global shared by the whole test program and start from their defaults
    // here, so that one test's changes do not reach the next.
    void SetUp() override {
        SetEngineFolders(dir.path(), dir / "data");
        g_Settings = {};
        engine = std::make_unique<CEngine>();
        g_Engine = engine.get();
        input = std::make_unique<CInput>(device);
        engine->input = input.get();
        MenuDesc desc;
        desc.cursor = &cursor;
        desc.style = Style();
        desc.baseDrawOrder = 100;
        desc.clickVolume = &clickVolume;
        menu = std::make_unique<CMenu>(desc);
    }
    // Undoes SetUp backwards. The menu goes while the engine and input still exist, and
    // engine->input and g_Engine are cleared before the objects they point to are freed.
    void TearDown() override {
        menu.reset();
        engine->input = nullptr;
        input.reset();
        g_Engine = nullptr;
        engine.reset();
        SetEngineFolders("", "");
    }

    MenuStyleBlock Style() {
        MenuStyleBlock style;
        style.ownStyle = 1;
        // With a fade of one frame, the three frames that Show runs are enough to open a page
        // fully.
        style.fadeFrames = 1;
        style.textSize = 20.0f;
        style.font = &font;
        style.clickSound = &sound;
        style.colour[0] = style.colour[1] = style.colour[2] = style.colour[3] = 1.0f;
        style.textColour[0] = style.textColour[1] = style.textColour[2] = style.textColour[3] = 1.0f;
        return style;
    }

    // The page is handed to the menu and never deleted here. The returned pointer is dead as soon
    // as a test replaces or resets the menu.
    CMenuPage* AddPage(uint32_t id, const char* firstFocus = "", const char* back = "") {
        MenuPageDesc desc;
        desc.id = id;
        std::snprintf(desc.firstFocusName, sizeof desc.firstFocusName, "%s", firstFocus);
        std::snprintf(desc.backName, sizeof desc.backName, "%s", back);
        CMenuPage* page = new CMenuPage(desc, menu.get());
        menu->AddPage(page);
        return page;
    }
    // A panel centred at (x, y) of w x h in a grid of columns x rows.
    CMenuPanel* AddPanel(CMenuPage* page, float x, float y, float w, float h, uint32_t columns, uint32_t rows) {
        MenuPanelDesc desc;
        desc.position = {x, y, 0.0f};
        desc.size = {w, h, 0.0f};
        desc.columns = columns;
        desc.visibleRows = rows;
        CMenuPanel* panel = new CMenuPanel(desc, page);
        page->AddPanel(panel);
        return panel;
    }
    CMenuItem* AddItem(CMenuPanel* panel, const char* name, uint32_t kind = kItemButton, int32_t action = 0,
                       uint32_t target = 0) {
        MenuItemDesc desc;
        std::snprintf(desc.text, sizeof desc.text, "%s", name);
        std::snprintf(desc.name, sizeof desc.name, "%s", name);
        desc.kind = kind;
        desc.event.actionCode = action;
        desc.targetPage = target;
        CMenuItem* item = new CMenuItem(desc, panel);
        panel->AddItem(item);
        return item;
    }
    CMenuItem* AddItem(CMenuPanel* panel, const MenuItemDesc& desc) {
        CMenuItem* item = new CMenuItem(desc, panel);
        panel->AddItem(item);
        return item;
    }

    // One game frame.
    uint32_t Frame(uint32_t confirm = 0) {
        input->Update();
        // The confirm is separate from the scripted keys: a test that only holds ENTER down still
        // passes 0 here and presses nothing under the cursor.
        const uint32_t hover = UpdateMenu(*menu, confirm);
        input->ClearTypedCharacters();
        return hover;
    }
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            Frame();
    }
    // Shows the page and runs frames until it is open.
    void Show(uint32_t id) {
        menu->ShowPage(id);
        Frames(3);
    }
    // The second frame lets the input see the key up, so that another Tap of the same key counts
    // as a new press.
    void Tap(uint8_t key) {
        device.SetKey(key, true);
        Frame();
        device.SetKey(key, false);
        Frame();
    }
    // Empties the queue, so each check sees just what was posted since the one before.
    std::vector<int32_t> PopAll() {
        std::vector<int32_t> codes;
        MenuEvent event;
        while (menu->PopEvent(event))
            codes.push_back(event.actionCode);
        return codes;
    }
    // The cast is unchecked: the label must exist and come from FakeFont. Tests that use another
    // font have to cast to that font's own label.
    static const FakeLabel& LabelOf(const CMenuItem& item, int32_t index = 0) {
        return *static_cast<const FakeLabel*>(item.Label(index));
    }
    // Moves the cursor only; the item reacts in the next Frame.
    void PointAt(const CMenuItem& item) {
        cursor.x = item.position.x;
        cursor.y = item.position.y;
    }

    TempDir dir;
    std::unique_ptr<CEngine> engine;
    ScriptedInputDevice device;
    std::unique_ptr<CInput> input;
    FakeFont font;
    FakeSound sound;
    float clickVolume = 0.5f;
    MenuCursor cursor;
    std::unique_ptr<CMenu> menu;
};
