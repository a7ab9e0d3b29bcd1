// A small example menu in the real window: pages, panels (one with a header,
// one that scrolls), every item kind and a text input, drawn by the renderer
// through the OpenGL back-end and read back. Keys pressed on the window move
// the focus and type into the field, through the engine's message pump and
// window procedure as in the game. The frames are saved as
// "gui_example.png" and "gui_example_typed.png" in the build folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/log.h"
#include "engine/core/ptr_array.h"
#include "engine/core/resource_container.h"
#include "engine/core/settings.h"
#include "engine/gui/menu.h"
#include "engine/gui/menu_item.h"
#include "engine/gui/menu_page.h"
#include "engine/gui/menu_panel.h"
#include "engine/input/input.h"
#include "engine/render/render_mesh.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "platform/gfx/gl/gl_read_back.h"
#include "platform/input/sdl/sdl_input_device.h"
#include "platform/window/window.h"
#include "tests/support/temp_dir.h"
#include "tests/window/box_font.h"
#include "tools/databuild/png_file.h"
// Last: X11's macros.
#include "tests/window/x11_window.h"

namespace {

// The size goes into the settings before the renderer is created, ReadFrame expects a frame of
// exactly this size, and At uses it to turn GUI units into pixels, so all three must keep sharing
// these constants.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

// Key codes the example screen reads.
constexpr uint8_t kKeyEnter = 28;
// These index the arrays input->keys and input->previousKeys. They are a different numbering from
// the X11 key symbols, which is why Press takes one of each.
constexpr uint8_t kKeyUp = 200;
constexpr uint8_t kKeyLeft = 203;
constexpr uint8_t kKeyRight = 205;
constexpr uint8_t kKeyDown = 208;

// Action codes of the example's items.
constexpr int32_t kActionPlay = 1;
// The test compares the collected events with this code and kActionPlay, so no other item whose
// event could arrive in the same stretch may use either.
constexpr int32_t kActionName = 7;

// Builds a whole engine with a real window for the test and drives it one Frame at a time. Keys go
// in through the injector, pass through the message pump into CInput, and Frame turns them into
// menu calls. The results come back as the focused item's name, the collected action codes, the
// text buffer and the pixels of the frame.
class GuiExampleTest : public ::testing::Test {
protected:
    // A failed ASSERT here leaves SetUp at once and the test body is skipped, but gtest still
    // calls TearDown. Each object is therefore stored in its member, and in the engine, before its
    // error code is checked, so that TearDown can release a half-built setup.
    void SetUp() override {
        // The folders come first, so that the log and settings calls below run with the test's own
        // temporary directory in place.
        SetEngineFolders(temp.path(), temp.path());
        ClearLogFile();
        LoadSettings(g_Settings);
        g_Settings.displayMode = 1;
        g_Settings.displayWidth = kWidth;
        g_Settings.displayHeight = kHeight;
        // Saved as well as set in memory, so that a later load of the settings finds the test's
        // window size too.
        SaveSettings(g_Settings);
        g_SettingsWereReset = 0;
        SetResourceContainerName(KELTO_DATA_SET);

        engine = new CEngine;
        g_Engine = engine;
        engine->objectList = new NX_CPtrArray(5000);
        OsWindowClass windowClass;
        windowClass.procedure = EngineWndProc;
        // TearDown unregisters the class by this same name, so the two strings must agree.
        std::snprintf(windowClass.className, sizeof windowClass.className, "%s", "NXWINDOW");
        OsRegisterWindowClass(windowClass);
        renderer = new CRenderer(*engine);
        engine->renderer = renderer;
        ASSERT_EQ(renderer->GetErrorCode(), 0u);
        input = new CInput(device);
        engine->input = input;
        ASSERT_EQ(input->GetErrorCode(), 0u);
        engine->ready = 1;
        g_AppActive = 1;

        sdlWindow = static_cast<SDL_Window*>(OsNativeWindow(engine->window));
        ASSERT_TRUE(X11WindowOf(sdlWindow, display, xWindow));
        // Injected keys are meant for this window, so it has to hold the focus before the injector
        // is used. The engine's messages are pumped through the callback meanwhile.
        ASSERT_TRUE(TakeWindowFocus(display, xWindow, sdlWindow, [] { PumpMessages(); }));
        injector = std::make_unique<KeyInjector>(display, xWindow);
        // Comes last because it takes textures from the renderer and registers an action with the
        // input.
        BuildExampleMenu();
    }

    // Releases in reverse order of use. The menu goes first because its style holds plain pointers
    // to the font and the arrow mesh, and all three go before the renderer, since a BoxFont label
    // releases its mesh through GetRenderer().
    void TearDown() override {
        menu.reset();
        font.reset();
        delete arrowMesh;
        if (!engine)
            return;
        engine->ready = 0;
        engine->input = nullptr;
        delete input;
        // Read while the engine and renderer still exist; the window itself is destroyed only
        // after the renderer that draws into it.
        OsWindow* window = engine->window;
        engine->renderer = nullptr;
        delete renderer;
        if (window && window != OsGetDesktopWindow())
            OsDestroyWindow(window);
        OsUnregisterWindowClass("NXWINDOW", nullptr);
        OsClearMessageQueue();
        delete engine->objectList;
        engine->objectList = nullptr;
        delete engine;
        g_Engine = nullptr;
        // The container name and the folders are global, so they are reset for whatever test runs
        // next in the same process.
        SetResourceContainerName("");
        SetEngineFolders("", "");
    }

    // The page is handed to the menu and the fixture never deletes it; Panel and Item pass their
    // objects to their parents in the same way. Names longer than the descriptor's field are cut
    // by snprintf, and lookups by name would then miss.
    CMenuPage* Page(uint32_t id, const char* firstFocus, const char* back = "") {
        MenuPageDesc desc;
        desc.id = id;
        std::snprintf(desc.firstFocusName, sizeof desc.firstFocusName, "%s", firstFocus);
        std::snprintf(desc.backName, sizeof desc.backName, "%s", back);
        CMenuPage* page = new CMenuPage(desc, menu.get());
        menu->AddPage(page);
        return page;
    }
    CMenuPanel* Panel(CMenuPage* page, const char* header, float x, float y, float w, float h, uint32_t columns,
                      uint32_t rows) {
        MenuPanelDesc desc;
        std::snprintf(desc.header, sizeof desc.header, "%s", header);
        desc.position = {x, y, 0.0f};
        desc.size = {w, h, 0.0f};
        desc.columns = columns;
        desc.visibleRows = rows;
        CMenuPanel* panel = new CMenuPanel(desc, page);
        page->AddPanel(panel);
        return panel;
    }
    // Returns the item so that the caller can still adjust its descriptor after it has been added,
    // as is done for the key capture and the disabled item.
    CMenuItem* Item(CMenuPanel* panel, const char* text, const char* name, uint32_t kind, int32_t action = 0,
                    uint32_t target = 0) {
        MenuItemDesc desc;
        std::snprintf(desc.text, sizeof desc.text, "%s", text);
        std::snprintf(desc.name, sizeof desc.name, "%s", name);
        desc.kind = kind;
        desc.event.actionCode = action;
        desc.targetPage = target;
        if (kind == kItemTextInput) {
            // Every text input made here would share the one buffer name_, so the example can hold
            // only one such item.
            desc.inputBuffer = name_;
            desc.inputSize = sizeof name_;
            desc.inputClass = 0;
        }
        CMenuItem* item = new CMenuItem(desc, panel);
        panel->AddItem(item);
        return item;
    }

    void BuildExampleMenu() {
        CTexture* box = renderer->GetTexture("textures\\GUI\\menubox.tga");
        // A failure returns only from BuildExampleMenu and leaves the menu null. As this is the
        // last call in SetUp, the fatal failure still keeps the test body from running.
        ASSERT_NE(box, nullptr) << "the data set has no menu textures";
        font = std::make_unique<BoxFont>(box);
        arrowMesh = new CRenderMesh("sprites\\menuarrow.txt");
        input->AddAction(1, "Jump", kInputKindKeyboard, 57, 0, 80);
        input->LoadControls();

        MenuDesc desc;
        desc.cursor = &cursor;
        desc.baseDrawOrder = 0;
        MenuStyleBlock& style = desc.style;
        style.ownStyle = 1;
        style.fadeFrames = 8;
        style.fold = 1;
        style.textSize = 24.0f;
        style.textMode = 0;
        style.font = font.get();
        style.backgroundTexture = box;
        style.arrowMesh = arrowMesh;
        style.knobTexture = renderer->GetTexture("textures\\GUI\\menuscrollbar.tga");
        style.colour[0] = 0.3f;
        style.colour[1] = 0.55f;
        style.colour[2] = 1.0f;
        style.colour[3] = 0.8f;
        style.textColour[0] = style.textColour[1] = style.textColour[2] = style.textColour[3] = 1.0f;
        style.shadow = 1;
        menu = std::make_unique<CMenu>(desc);

        // Items refer to their target pages by id, so page 1 can link to pages 2, 3 and 4 before
        // they are created.
        CMenuPage* main = Page(1, "EX Play");
        // Nine visible rows hold exactly the nine items added below.
        CMenuPanel* left = Panel(main, "Example menu", -300.0f, 40.0f, 460.0f, 600.0f, 1, 9);
        Item(left, "Play", "EX Play", kItemPageLink, kActionPlay, 3);
        Item(left, "Options", "EX Options", kItemSubPage, 2, 2);
        Item(left, "Size", "EX Size", kItemChoice, 0, 4);
        Item(left, "Button", "EX Button", kItemButton, 4);
        Item(left, "A line of text", "EX Line", kItemTextLine);
        Item(left, "Name", "EX Name", kItemTextInput, kActionName);
        Item(left, "", "EX Key", kItemKeyCapture, -92)->desc.event.parameter = 0;
        Item(left, "Close", "EX Close", kItemCloseButton, 5);
        CMenuItem* disabled = Item(left, "Disabled", "EX Disabled", kItemButton, 6);
        disabled->desc.disabled = 1;
        // Ten entries in two columns make five rows, of which three are visible, so this panel has
        // to scroll. The test relies on that for its knob check.
        CMenuPanel* list = Panel(main, "A list", 290.0f, 100.0f, 420.0f, 320.0f, 2, 3);
        for (int i = 1; i <= 10; ++i) {
            char text[16];
            std::snprintf(text, sizeof text, "Entry %d", i);
            // The text serves as the name too, and the action codes run from 101 to 110.
            Item(list, text, text, kItemButton, 100 + i);
        }
        CMenuPage* options = Page(2, "EX Back", "EX Back");
        Item(Panel(options, "", 290.0f, -200.0f, 420.0f, 70.0f, 1, 1), "Back", "EX Back", kItemCloseButton);
        CMenuPage* other = Page(3, "EX Return");
        Item(Panel(other, "", 0.0f, 0.0f, 420.0f, 70.0f, 1, 1), "Return", "EX Return", kItemPageLink, 0, 1);
        CMenuPage* sizes = Page(4, "EX Small");
        CMenuPanel* sizePanel = Panel(sizes, "", 290.0f, -330.0f, 420.0f, 70.0f, 2, 1);
        Item(sizePanel, "Small", "EX Small", kItemOption);
        Item(sizePanel, "Large", "EX Large", kItemOption);
        // Runs once all pages, panels and items are in place. The key item was added without a
        // text, and ShowBinding is called on it afterwards.
        menu->UpdatePages();
        menu->FindItemByName("EX Key")->ShowBinding();
    }

    // One game frame of the example screen: the engine's messages and input,
    // directions and confirm (not while an item edits), the menu update, the
    // events of the frame, then drawing.
    void Frame() {
        PumpMessages();
        input->Update(g_AppActive);
        // Sampled once, before the menu update. The ENTER that ends an edit thus still counts as
        // editing and is not passed on as a confirm, which could open the field again in the same
        // frame.
        const bool editing = menu->FindEditingItem() != nullptr;
        // True only in the frame where a key goes down, so a held key moves the focus one step and
        // confirms once.
        auto newly = [&](uint8_t key) { return input->keys[key] && !input->previousKeys[key]; };
        if (!editing) {
            // The order matters, because the index is the direction given to HandleButton: 0 up, 1
            // right, 2 down, 3 left.
            const uint8_t keys[4] = {kKeyUp, kKeyRight, kKeyDown, kKeyLeft};
            for (uint32_t direction = 0; direction < 4; ++direction)
                if (newly(keys[direction]))
                    menu->HandleButton(direction);
        }
        UpdateMenu(*menu, !editing && newly(kKeyEnter) ? 1 : 0);
        MenuEvent event;
        // Codes pile up over the frames until the test clears the list, so it is cleared just
        // before a step whose events are to be compared exactly.
        while (menu->PopEvent(event))
            events.push_back(event.actionCode);
        // Cleared only after the menu update, so that an editing field can take this frame's
        // characters first and they are not left over for the next one.
        input->ClearTypedCharacters();
        renderer->RenderFrame();
        renderer->WaitPresentIdle();
    }
    // Runs at least one frame before asking the condition, and gives up with false after 300
    // frames, so a lost key or a stuck fade fails the test instead of hanging it.
    bool FramesUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 300; ++i) {
            Frame();
            if (done())
                return true;
            SDL_Delay(2);
        }
        return false;
    }
    // A key pressed on the window and released, each seen by the input.
    bool Press(KeySym sym, uint8_t code) {
        // The release is sent only after a frame has seen the key down. If both arrived in one
        // pump, the press could pass without newly ever noticing it. That frame has also run the
        // menu update, so the effect of the press is in place when Press returns.
        injector->Key(sym, true);
        if (!FramesUntil([&] { return input->keys[code] == 1; }))
            return false;
        injector->Key(sym, false);
        return FramesUntil([&] { return input->keys[code] == 0; });
    }
    std::string Focused() const {
        const CMenuItem* item = menu->ItemUnderCursor();
        return item ? item->desc.name : "(none)";
    }
    // Uses EXPECT, so a wrong size or an unwritten picture is reported while the test goes on with
    // the pixels it got.
    std::vector<uint32_t> ReadFrame(const char* pngName) {
        uint32_t w = 0, h = 0;
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(GfxGlReadSurface(renderer->device, nullptr, w, h, pixels)) << "not the OpenGL device";
        EXPECT_EQ(w, uint32_t(kWidth));
        EXPECT_EQ(h, uint32_t(kHeight));
        EXPECT_TRUE(WritePng(std::string(KELTO_PICTURE_DIR) + "/" + pngName, w, h, pixels));
        return pixels;
    }
    // The pixel of a point in GUI units (the overlay spans 1000 units high, y up).
    static uint32_t At(const std::vector<uint32_t>& frame, float x, float y) {
        // With 640 by 480 the visible x range is about -667 to 667 and y runs from -500 to 500.
        // The point x = 290, y = 40 gives column 459 and row 220, counted from the top. Points
        // must lie inside the frame: y = -500 would already give row 480, one past the last.
        const float aspect = float(kWidth) / float(kHeight);
        const int px = int((x / (500.0f * aspect) + 1.0f) * 0.5f * float(kWidth));
        const int py = int((1.0f - y / 500.0f) * 0.5f * float(kHeight));
        return frame[size_t(py) * kWidth + size_t(px)];
    }
    // The sum of the three colour bytes, from 0 to 765; the top byte is ignored.
    static int Brightness(uint32_t p) { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); }
    // Lit pixels in a rectangle of GUI units.
    static int LitPixels(const std::vector<uint32_t>& frame, float x0, float y0, float x1, float y1) {
        // Steps one GUI unit at a time while a pixel spans about 2.08 units, so a lit pixel is
        // counted about four times. Limits compared with the result are in samples, and 600 asks
        // for an average of more than 200 per colour byte.
        int lit = 0;
        for (float y = y0; y < y1; y += 1.0f)
            for (float x = x0; x < x1; x += 1.0f)
                lit += Brightness(At(frame, x, y)) > 600 ? 1 : 0;
        return lit;
    }
    // A point of the item's background, away from its text.
    static uint32_t BackgroundOf(const std::vector<uint32_t>& frame, const CMenuItem& item) {
        // Takes the item's position as its centre and goes 14 units in from the left edge.
        return At(frame, item.position.x - item.size.x / 2.0f + 14.0f, item.position.y);
    }

    // Declared first and so destroyed last, after everything that may use the directory.
    TempDir temp;
    CEngine* engine = nullptr;
    CRenderer* renderer = nullptr;
    SdlInputDevice device;
    CInput* input = nullptr;
    SDL_Window* sdlWindow = nullptr;
    Display* display = nullptr;
    Window xWindow = 0;
    std::unique_ptr<KeyInjector> injector;
    std::unique_ptr<BoxFont> font;
    CRenderMesh* arrowMesh = nullptr;
    // The menu keeps working with this object through the pointer in its descriptor, so it must
    // outlive the menu.
    MenuCursor cursor;
    std::unique_ptr<CMenu> menu;
    // The text field edits this array directly, which lets the test read the typed text even while
    // the field is still being edited.
    char name_[16] = {};
    std::vector<int32_t> events;
};

}  // namespace

TEST_F(GuiExampleTest, TheExampleMenuIsDrawnAndKeysMoveTheFocusAndType) {
    menu->ShowPage(1);
    ASSERT_TRUE(FramesUntil([&] { return menu->FindPage(1)->fade == 1.0f && menu->GetTopPage(); }));
    EXPECT_EQ(Focused(), "EX Play");
    // Let the focused item's highlight rise and the others' settle.
    for (int i = 0; i < 20; ++i)
        Frame();

    const std::vector<uint32_t> first = ReadFrame("gui_example.png");
    // These are references to the live items, so later calls such as field.Editing() show the
    // current state, whereas the pixel vectors stay as they were when read.
    const CMenuItem& play = *menu->FindItemByName("EX Play");
    const CMenuItem& button = *menu->FindItemByName("EX Button");
    const CMenuItem& field = *menu->FindItemByName("EX Name");
    EXPECT_GT(Brightness(BackgroundOf(first, play)), Brightness(BackgroundOf(first, button)) + 30)
        << "the focused item is lit up";
    EXPECT_GT(Brightness(BackgroundOf(first, button)), 60) << "items have their frames";
    EXPECT_GT(LitPixels(first, play.position.x - 60.0f, play.position.y - 15.0f, play.position.x + 60.0f,
                        play.position.y + 15.0f),
              100)
        << "the caption is drawn";
    // Index 1 is the list, the second panel added to page 1. The scrolling check is an ASSERT
    // because the knob is dereferenced right after it.
    const CMenuPanel& list = *menu->FindPage(1)->panels->Get<CMenuPanel>(1);
    ASSERT_TRUE(list.Scrolls());
    EXPECT_GT(Brightness(At(first, list.knob->position.x, list.knob->position.y)), 60) << "the scroll knob";

    // Down the column: the text line is stepped over.
    const char* const path[] = {"EX Options", "EX Size", "EX Button", "EX Name"};
    for (const char* want : path) {
        ASSERT_TRUE(Press(XK_Down, kKeyDown));
        EXPECT_EQ(Focused(), want);
    }
    ASSERT_TRUE(Press(XK_Right, kKeyRight));
    // rfind with position 0 is a prefix test: it gives 0 if the name starts with "Entry". Which
    // entry takes the focus is left open.
    EXPECT_EQ(std::string(Focused()).rfind("Entry", 0), 0u) << Focused() << ": right leads into the list";
    // Back left: the column's items all lie as far to the left, so the first is taken.
    ASSERT_TRUE(Press(XK_Left, kKeyLeft));
    EXPECT_EQ(Focused(), "EX Play");
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Press(XK_Down, kKeyDown));
    ASSERT_EQ(Focused(), "EX Name");

    // ENTER edits the field; typed keys go into it; ENTER leaves it with its event.
    const int litBefore = LitPixels(first, field.position.x - 200.0f, field.position.y - 15.0f,
                                    field.position.x + 200.0f, field.position.y + 15.0f);
    ASSERT_TRUE(Press(XK_Return, kKeyEnter));
    ASSERT_TRUE(field.Editing());
    // Shift is held only around the first letter, to make it a capital. It is sent straight
    // through the injector because no frame has to see it on its own.
    injector->Key(XK_Shift_L, true);
    ASSERT_TRUE(Press(XK_k, 37));
    injector->Key(XK_Shift_L, false);
    // Each pair is the X11 symbol to send and the key code Press waits for. The extra x gives the
    // backspace below something to remove: "Keltox" becomes "Kelto".
    for (auto [sym, code] : {std::pair{XK_e, 18}, {XK_l, 38}, {XK_t, 20}, {XK_o, 24}, {XK_x, 45}})
        ASSERT_TRUE(Press(sym, uint8_t(code)));
    ASSERT_TRUE(Press(XK_BackSpace, 14));
    EXPECT_STREQ(name_, "Kelto");
    ASSERT_TRUE(Press(XK_Down, kKeyDown));
    EXPECT_TRUE(field.Editing()) << "directions do not leave the field";
    events.clear();
    ASSERT_TRUE(Press(XK_Return, kKeyEnter));
    EXPECT_FALSE(field.Editing());
    // Exactly one event shows that ENTER ended the edit and did not activate the field a second
    // time.
    EXPECT_EQ(events, (std::vector<int32_t>{kActionName}));
    EXPECT_STREQ(name_, "Kelto");

    const std::vector<uint32_t> typed = ReadFrame("gui_example_typed.png");
    const int litAfter = LitPixels(typed, field.position.x - 200.0f, field.position.y - 15.0f,
                                   field.position.x + 200.0f, field.position.y + 15.0f);
    // "Name" draws four boxes and "Kelto" five. At text size 24 a box is 9.6 by 14.4 units, so the
    // fifth adds clearly to the count.
    EXPECT_GT(litAfter, litBefore) << "the field shows the longer typed text in place of its label";

    // Up to the top and into "Play": its page replaces the example.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Press(XK_Up, kKeyUp));
    EXPECT_EQ(Focused(), "EX Play");
    events.clear();
    ASSERT_TRUE(Press(XK_Return, kKeyEnter));
    EXPECT_EQ(events, (std::vector<int32_t>{kActionPlay}));
    // Waits for the page instead of checking at once, as the change may take several frames. The
    // focus expected next is the first-focus name given to page 3.
    ASSERT_TRUE(FramesUntil([&] { return menu->GetTopPage() == menu->FindPage(3); }));
    EXPECT_EQ(Focused(), "EX Return");
}
