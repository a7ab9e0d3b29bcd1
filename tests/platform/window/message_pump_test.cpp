/*
 * Checks how SDL events turn into OsMessage records, how key presses give control characters, and
 * how window classes are registered. Translate hands one event to TranslateSdlEvent and returns
 * what it appended to a fresh vector, so those tests need neither the queue nor a window. The
 * character-order test does use the message queue, and empties it first because leftovers would
 * come out ahead of its own messages.
 */
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "platform/window/sdl_events.h"
#include "platform/window/window.h"

namespace {

OsWindow* const kWindow = OsGetDesktopWindow();  // any handle will do for translation

std::vector<OsMessage> Translate(const SDL_Event& event) {
    std::vector<OsMessage> out;
    TranslateSdlEvent(event, kWindow, out);
    return out;
}

SDL_Event WindowEvent(uint8_t id, int32_t data1 = 0, int32_t data2 = 0) {
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = id;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
}

TEST(MessagePump, DesktopEventsBecomeTheEnginesMessages) {
    struct Case {
        const char* name;
        SDL_Event event;
        uint32_t message;
        uint64_t wParam;
        int64_t lParam;
    };
    // Quit is checked apart from the table because its message carries no window, while the table
    // expects kWindow in each row.
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    // Focus gain and loss share one message and differ in wParam, 1 or 0. A size travels in one
    // lParam, width in the low 16 bits and height above: 1024 | (768 << 16) is 50332672.
    const Case cases[] = {
        {"close", WindowEvent(SDL_WINDOWEVENT_CLOSE), kOsMsgDestroy, 0, 0},
        {"focus gained", WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), kOsMsgActivateApp, 1, 0},
        {"focus lost", WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), kOsMsgActivateApp, 0, 0},
        {"size", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 768), kOsMsgSize, 0, 1024 | (768 << 16)},
        {"enter", WindowEvent(SDL_WINDOWEVENT_ENTER), kOsMsgSetCursor, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<OsMessage> out = Translate(c.event);
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(out[0].message, c.message) << c.name;
        EXPECT_EQ(out[0].wParam, c.wParam) << c.name;
        EXPECT_EQ(out[0].lParam, c.lParam) << c.name;
        EXPECT_EQ(out[0].window, kWindow) << c.name;
    }
    const std::vector<OsMessage> out = Translate(quit);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].message, kOsMsgQuit);
    EXPECT_EQ(out[0].window, nullptr) << "quit is a thread message";
}

TEST(MessagePump, PointerMotionAlsoAsksForTheCursor) {
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 10;
    motion.motion.y = 20;
    const std::vector<OsMessage> out = Translate(motion);
    // The move must come before the cursor request. Its lParam is packed like a size, x low and y
    // high, so 10 and 20 give 1310730.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].message, kOsMsgMouseMove);
    EXPECT_EQ(out[0].lParam, 10 | (20 << 16));
    EXPECT_EQ(out[1].message, kOsMsgSetCursor);
}

// C3 A9 decodes to 3 * 64 + 41 = 233 and is kept, while the euro sign, 8364, is above 255 and is
// dropped. C0 88 would decode to 8, a backspace, if overlong forms were accepted. A malformed
// sequence does not take the next letter with it. Some literals are split because a letter such as
// b right after an escape would be read as another hex digit.
TEST(MessagePump, TextBecomesLatin1Characters) {
    struct Case {
        const char* name;
        const char* utf8;
        std::vector<uint64_t> characters;
    } cases[] = {
        {"letters and e acute", "a\xC3\xA9", {'a', 233}},
        {"the euro sign is not Latin-1", "\xE2\x82\xAC" "b", {'b'}},
        {"a broken sequence", "\xC3" "c", {'c'}},
        {"an overlong backspace is no backspace", "\xC0\x88" "d", {'d'}},
        {"control codes are no text", "\t\x7F" "e\xC2\x85", {'e'}},
    };
    for (const Case& c : cases) {
        SDL_Event text = {};
        text.type = SDL_TEXTINPUT;
        std::snprintf(text.text.text, sizeof text.text.text, "%s", c.utf8);
        std::vector<uint64_t> characters;
        for (const OsMessage& m : Translate(text)) {
            EXPECT_EQ(m.message, kOsMsgChar) << c.name;
            characters.push_back(m.wParam);
        }
        EXPECT_EQ(characters, c.characters) << c.name;
    }
}

// A result of 0 means that the key press makes no character. The letter A gives 0, as letters come
// in through SDL_TEXTINPUT, and Ctrl turns backspace from 8 into 127.
TEST(MessagePump, KeyPressesMakeTheControlCharacters) {
    struct Case {
        uint32_t scancode;
        uint32_t modifiers;
        uint8_t character;
    } cases[] = {
        {SDL_SCANCODE_BACKSPACE, 0, 8},   {SDL_SCANCODE_BACKSPACE, KMOD_LCTRL, 127},
        {SDL_SCANCODE_TAB, 0, 9},         {SDL_SCANCODE_RETURN, 0, 13},
        {SDL_SCANCODE_KP_ENTER, 0, 13},   {SDL_SCANCODE_ESCAPE, 0, 27},
        {SDL_SCANCODE_A, 0, 0},           {SDL_SCANCODE_DELETE, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyPressCharacter(c.scancode, c.modifiers), c.character) << "scancode " << c.scancode;
}

TEST(MessagePump, TranslatedCharacterComesOutRightAfterItsKey) {
    OsClearMessageQueue();
    OsMessage key;
    key.window = kWindow;
    key.message = kOsMsgKeyDown;
    key.wParam = SDL_SCANCODE_BACKSPACE;
    // The modifiers ride in lParam from bit 16 up. The right Ctrl key must count here as the left
    // one does in the table above.
    key.lParam = int64_t(KMOD_RCTRL) << 16;
    OsMessage later;
    later.message = kOsMsgMouseMove;
    OsPostMessage(key);
    OsPostMessage(later);

    OsMessage taken;
    ASSERT_TRUE(OsPeekMessage(taken));
    EXPECT_EQ(taken.message, kOsMsgKeyDown);
    // The key has already left the queue and the move is still waiting, so the character has to go
    // in front of the move, not at the end.
    OsTranslateMessage(taken);
    ASSERT_TRUE(OsPeekMessage(taken));
    EXPECT_EQ(taken.message, kOsMsgChar);
    EXPECT_EQ(taken.wParam, 127u);
    ASSERT_TRUE(OsPeekMessage(taken));
    EXPECT_EQ(taken.message, kOsMsgMouseMove);
    EXPECT_FALSE(OsPeekMessage(taken));
}

TEST(MessagePump, WindowClassesAreRegisteredOnceByName) {
    OsWindowClass windowClass;
    std::snprintf(windowClass.className, sizeof windowClass.className, "TESTCLASS");
    int instance = 0;
    // Only the address matters, as the identity the class is registered under.
    windowClass.instance = &instance;
    EXPECT_TRUE(OsRegisterWindowClass(windowClass));
    EXPECT_FALSE(OsRegisterWindowClass(windowClass));
    EXPECT_FALSE(OsUnregisterWindowClass("TESTCLASS", nullptr)) << "another instance's class stays";
    EXPECT_TRUE(OsUnregisterWindowClass("TESTCLASS", &instance));
    EXPECT_FALSE(OsUnregisterWindowClass("TESTCLASS", &instance));

    // Headless: no window is ever made, and the desktop handle survives destruction.
    OsWindowDesc desc;
    desc.className = "TESTCLASS";
    // Registered again so that the creation below cannot fail merely for want of the class.
    OsRegisterWindowClass(windowClass);
    EXPECT_EQ(OsCreateWindow(desc), nullptr);
    OsDestroyWindow(OsGetDesktopWindow());
    EXPECT_NE(OsGetDesktopWindow(), nullptr);
}

}  // namespace
