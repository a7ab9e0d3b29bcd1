// Keys pressed on the real window, as the X server delivers them, reach the
// input object as engine key codes (read by the input back-end) and as
// characters and focus changes (through the engine's message pump and window
// procedure, their one reader).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/folders.h"
#include "engine/core/settings.h"
#include "engine/input/input.h"
#include "platform/gfx/gl/gl_system.h"
#include "platform/input/sdl/sdl_input_device.h"
#include "platform/window/window.h"
#include "tests/support/temp_dir.h"

// X11's headers define macros (None, Bool, Status) that clash with the ones above: last.
#include "tests/window/x11_window.h"

namespace {

class InputWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine = new CEngine;
        g_Engine = engine;
        OsWindowClass windowClass;
        windowClass.procedure = EngineWndProc;
        std::snprintf(windowClass.className, sizeof windowClass.className, "%s", "NXWINDOW");
        OsRegisterWindowClass(windowClass);
        OsWindowDesc desc;
        desc.className = "NXWINDOW";
        desc.title = "input test";
        desc.width = 320;
        desc.height = 240;
        window = OsCreateWindow(desc);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        OsShowWindow(window);
        sdlWindow = static_cast<SDL_Window*>(OsNativeWindow(window));
        const char* driver = SDL_GetCurrentVideoDriver();
        ASSERT_TRUE(X11WindowOf(sdlWindow, display, xWindow))
            << "the window's video driver: " << (driver ? driver : "none") << "; " << SDL_GetError();
    }
    static void TearDownTestSuite() {
        OsDestroyWindow(window);
        window = nullptr;
        sdlWindow = nullptr;
        OsUnregisterWindowClass("NXWINDOW", nullptr);
        OsClearMessageQueue();
        delete engine;
        engine = nullptr;
        g_Engine = nullptr;
    }
    void SetUp() override {
        if (!sdlWindow)
            GTEST_SKIP();
        SetEngineFolders(dir.path(), dir / "data");
        g_Settings = {};
        input = std::make_unique<CInput>(device);
        ASSERT_EQ(input->errorCode, 0u);
        g_Settings.displayMode = 1;  // a window mode: the focus decides the window-active flag
        g_AppActive = 1;
        engine->input = input.get();
        engine->ready = 1;
        injector = std::make_unique<KeyInjector>(display, xWindow);
        ASSERT_TRUE(TakeFocus()) << "the window never got the focus";
        Frame();
        RecordProperty("keys", injector->Real() ? "X test extension" : "key events sent to the window");
    }
    void TearDown() override {
        if (engine) {
            engine->ready = 0;
            engine->input = nullptr;
        }
        input.reset();
        SetEngineFolders("", "");
    }

    // The engine frame's message pump: every event goes through the window procedure.
    static void Pump() { PumpMessages(); }
    static bool TakeFocus() { return TakeWindowFocus(display, xWindow, sdlWindow, Pump); }
    static bool PumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 200; ++i) {
            Pump();
            if (done())
                return true;
            SDL_Delay(5);
        }
        return false;
    }
    void Frame() {
        Pump();
        input->Update(g_AppActive);
    }
    // Presses (or releases) a key and runs frames until the key state shows it.
    bool KeyUntil(KeySym sym, bool down, uint8_t code) {
        injector->Key(sym, down);
        return PumpUntil([&] {
            input->Update();
            return input->keys[code] == (down ? 1 : 0);
        });
    }
    // Types one key, with a modifier held when given, and answers the last character of the frames.
    uint8_t Type(KeySym sym, KeySym modifier = NoSymbol) {
        input->ClearTypedCharacters();
        if (modifier != NoSymbol)
            injector->Key(modifier, true);
        injector->Key(sym, true);
        injector->Key(sym, false);
        if (modifier != NoSymbol)
            injector->Key(modifier, false);
        PumpUntil([&] {
            input->Update();
            return input->typedCount != 0;
        });
        return input->typedCount != 0 ? input->typed[input->typedCount - 1] : uint8_t(0);
    }

    static CEngine* engine;
    static OsWindow* window;
    static SDL_Window* sdlWindow;
    static Display* display;
    static Window xWindow;
    TempDir dir;
    SdlInputDevice device;
    std::unique_ptr<CInput> input;
    std::unique_ptr<KeyInjector> injector;
};

CEngine* InputWindowTest::engine = nullptr;
OsWindow* InputWindowTest::window = nullptr;
SDL_Window* InputWindowTest::sdlWindow = nullptr;
Display* InputWindowTest::display = nullptr;
Window InputWindowTest::xWindow = 0;

}  // namespace

TEST_F(InputWindowTest, KeysArriveAsEngineKeyCodes) {
    struct Case {
        KeySym sym;
        uint8_t code;
    };
    const Case cases[] = {
        {XK_Return, 28},    {XK_KP_Enter, 156}, {XK_Left, 203},      {XK_Right, 205},     {XK_Up, 200},
        {XK_Down, 208},     {XK_Delete, 211},   {XK_Home, 199},      {XK_End, 207},       {XK_Shift_L, 42},
        {XK_Shift_R, 54},   {XK_Control_L, 29}, {XK_Control_R, 157}, {XK_Alt_L, 56},      {XK_Escape, 1},
        {XK_a, 30},         {XK_space, 57},     {XK_BackSpace, 14},  {XK_Tab, 15},        {XK_F1, 59},
        {XK_1, 2},          {XK_KP_Divide, 181}, {XK_Prior, 201},    {XK_Insert, 210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(XKeysymToString(c.sym));
        ASSERT_TRUE(KeyUntil(c.sym, true, c.code));
        int held = 0;
        for (int code = 0; code < kInputKeyCount; ++code)
            held += input->keys[code];
        EXPECT_EQ(held, 1) << "one key, one code";
        ASSERT_TRUE(KeyUntil(c.sym, false, c.code));
        EXPECT_EQ(input->previousKeys[c.code], 1);
        Pump();  // whatever a character key typed
        input->ClearTypedCharacters();
    }
}

TEST_F(InputWindowTest, TypedKeysArriveAsCharacters) {
    EXPECT_EQ(Type(XK_a), 'a');
    EXPECT_EQ(Type(XK_a, XK_Shift_L), 'A');
    EXPECT_EQ(Type(XK_1), '1');
    EXPECT_EQ(Type(XK_space), ' ');
    EXPECT_EQ(Type(XK_BackSpace), 8);
    EXPECT_EQ(Type(XK_BackSpace, XK_Control_L), 127);
    // The window's character message of ENTER, which no text field takes.
    EXPECT_EQ(Type(XK_Return), 13);
}

TEST_F(InputWindowTest, OnlyLatin1CharactersArrive) {
    // Two spare keys of the server's keyboard get an e acute and a euro sign.
    int first = 0;
    int last = 0;
    XDisplayKeycodes(display, &first, &last);
    KeySym spare[2] = {XK_eacute, XK_EuroSign};
    int found = 0;
    KeyCode codes[2] = {};
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &perCode);
    for (int code = last; code >= first && found < 2; --code) {
        bool empty = true;
        for (int j = 0; j < perCode; ++j)
            empty = empty && map[(code - first) * perCode + j] == NoSymbol;
        if (empty)
            codes[found++] = static_cast<KeyCode>(code);
    }
    XFree(map);
    ASSERT_EQ(found, 2) << "no spare keys on the server's keyboard";
    for (int i = 0; i < 2; ++i)
        XChangeKeyboardMapping(display, codes[i], 1, &spare[i], 1);
    XSync(display, False);
    Pump();

    for (KeySym sym : {XK_eacute, XK_EuroSign, XK_x}) {
        injector->Key(sym, true);
        injector->Key(sym, false);
    }
    // Read every character as the window procedure hands it on, to see them in order.
    std::string typed;
    for (int i = 0; i < 200 && (typed.empty() || typed.back() != 'x'); ++i) {
        input->ClearTypedCharacters();
        OsMessage message;
        while (OsPeekMessage(message)) {
            OsTranslateMessage(message);
            OsDispatchMessage(message);
            for (int32_t t = 0; t < input->typedCount; ++t)
                typed.push_back(char(input->typed[t]));
            input->ClearTypedCharacters();
        }
        SDL_Delay(5);
    }
    EXPECT_EQ(typed, "\xE9x") << "e acute as Latin-1 233, the euro sign dropped";
    for (KeyCode code : codes) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(display, code, 1, &none, 1);
    }
    XSync(display, False);
}

TEST_F(InputWindowTest, FocusDecidesWindowActive) {
    // A window mode: the window procedure gives the focus to the window-active flag.
    EXPECT_EQ(input->windowActive, 1u);
    XSetInputFocus(display, None, RevertToNone, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(PumpUntil([&] {
        input->Update();
        return input->windowActive == 0;
    }));
    ASSERT_TRUE(TakeFocus());
    input->Update();
    EXPECT_EQ(input->windowActive, 1u);
}

// A key pressed and released between two polls, as a quick tap on a real
// keyboard: the first poll reads it down, the next one up.
TEST_F(InputWindowTest, AKeyTappedBetweenTwoPollsIsReadOnce) {
    struct Releases {
        static int Count(void* count, SDL_Event* event) {
            if (event->type == SDL_KEYUP && event->key.keysym.scancode == SDL_SCANCODE_RETURN)
                ++*static_cast<int*>(count);
            return 0;
        }
    };
    int releases = 0;
    SDL_AddEventWatch(&Releases::Count, &releases);
    injector->Key(XK_Return, true);
    injector->Key(XK_Return, false);
    XSync(display, False);
    const bool released = PumpUntil([&] { return releases > 0; });
    SDL_DelEventWatch(&Releases::Count, &releases);
    ASSERT_TRUE(released) << "the release never came";
    input->Update();
    EXPECT_EQ(input->keys[28], 1) << "the tap reads as down in the poll after it";
    input->Update();
    EXPECT_EQ(input->keys[28], 0);
    EXPECT_EQ(input->previousKeys[28], 1);
}

// A window no one can see is no window: where SDL would fall back to a
// driver without a display server, neither a window nor the drawing system
// that draws into windows is made, the reason is said, and the video system
// is not left running.
TEST(WindowOnADisplay, NothingIsMadeWithoutADisplayServer) {
    ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    OsWindowClass windowClass;
    std::snprintf(windowClass.className, sizeof windowClass.className, "%s", "UNSEEN");
    ASSERT_TRUE(OsRegisterWindowClass(windowClass));
    const struct {
        const char* what;
        std::function<bool()> make;  // true when something was made (and is gone again)
    } starts[] = {
        {"a window",
         [] {
             OsWindowDesc desc;
             desc.className = "UNSEEN";
             desc.width = 64;
             desc.height = 48;
             OsWindow* window = OsCreateWindow(desc);
             OsDestroyWindow(window);
             return window != nullptr;
         }},
        {"the drawing system",
         [] {
             std::unique_ptr<GfxSystem> system(GfxCreateGlSystem());
             return system != nullptr;
         }},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.what);
        SDL_ClearError();
        EXPECT_FALSE(start.make());
        EXPECT_NE(std::string(SDL_GetError()).find("offscreen"), std::string::npos) << SDL_GetError();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    }
    EXPECT_TRUE(OsUnregisterWindowClass("UNSEEN", nullptr));
}
