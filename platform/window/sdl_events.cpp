/*
 * Translates one SDL event into zero or more OsMessage records appended to the caller's vector, in
 * the order they should be handled. Numbers travel packed in wParam and lParam, so whoever reads a
 * message must unpack them the same way. Typed text and key presses arrive as separate SDL events:
 * text becomes character messages here, while KeyPressCharacter gives the control codes that
 * belong to keys.
 */
#include "platform/window/sdl_events.h"

#include "platform/input/latin1_text.h"

namespace {

OsMessage Make(OsWindow* window, uint32_t id, uint64_t wParam = 0, int64_t lParam = 0) {
    OsMessage message;
    message.window = window;
    message.message = id;
    message.wParam = wParam;
    message.lParam = lParam;
    return message;
}

// x fills the low 16 bits and y the next 16. The uint16_t step stops a negative x from spreading
// its sign over y: (-1, 2) gives 0x2FFFF, and the reader casts each half back to int16_t.
int64_t PackPoint(int32_t x, int32_t y) {
    return int64_t(uint16_t(int16_t(x))) | (int64_t(uint16_t(int16_t(y))) << 16);
}

}  // namespace

// Returns 0 for a key that yields no control character. Either Ctrl key turns Backspace from 8
// into 127.
uint8_t KeyPressCharacter(uint32_t scancode, uint32_t modifiers) {
    switch (scancode) {
    case SDL_SCANCODE_BACKSPACE:
        return (modifiers & KMOD_CTRL) ? 127 : 8;
    case SDL_SCANCODE_TAB:
        return 9;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return 13;
    case SDL_SCANCODE_ESCAPE:
        return 27;
    default:
        return 0;
    }
}

void AppendTextCharacters(const char* utf8, OsWindow* target, std::vector<OsMessage>& out) {
    uint8_t text[SDL_TEXTINPUTEVENT_TEXT_SIZE];
    // A Latin-1 character takes one or two bytes in UTF-8, so a buffer as large as the event's
    // text is enough.
    const int32_t count = Utf8ToLatin1(utf8, text, SDL_TEXTINPUTEVENT_TEXT_SIZE);
    for (int32_t i = 0; i < count; ++i) {
        // Control codes come only from key presses (OsTranslateMessage), never as typed text.
        if (text[i] < 32 || (text[i] >= 127 && text[i] < 160))
            continue;
        out.push_back(Make(target, kOsMsgChar, text[i]));
    }
}

void TranslateSdlEvent(const SDL_Event& event, OsWindow* target, std::vector<OsMessage>& out) {
    switch (event.type) {
    case SDL_QUIT:
        // Quit belongs to no window, so it is passed on even when target is null.
        out.push_back(Make(nullptr, kOsMsgQuit));
        break;
    case SDL_WINDOWEVENT:
        if (!target)
            break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            out.push_back(Make(target, kOsMsgDestroy));
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            out.push_back(Make(target, kOsMsgActivateApp, 1));
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            out.push_back(Make(target, kOsMsgActivateApp, 0));
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            out.push_back(Make(target, kOsMsgSize, 0, PackPoint(event.window.data1, event.window.data2)));
            break;
        case SDL_WINDOWEVENT_ENTER:
            out.push_back(Make(target, kOsMsgSetCursor));
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (!target)
            break;
        // The scancode names the physical key, whatever the layout. lParam holds the repeat flag
        // in bit 0 and the modifiers from bit 16: a repeat with left Ctrl (0x40) held gives
        // 0x400001.
        out.push_back(Make(target, event.type == SDL_KEYDOWN ? kOsMsgKeyDown : kOsMsgKeyUp,
                           uint64_t(event.key.keysym.scancode),
                           int64_t(event.key.repeat ? 1 : 0) | (int64_t(event.key.keysym.mod) << 16)));
        break;
    case SDL_TEXTINPUT:
        if (target)
            AppendTextCharacters(event.text.text, target, out);
        break;
    case SDL_MOUSEMOTION:
        if (!target)
            break;
        out.push_back(Make(target, kOsMsgMouseMove, 0, PackPoint(event.motion.x, event.motion.y)));
        // The cursor is chosen anew whenever the pointer moves over the window.
        out.push_back(Make(target, kOsMsgSetCursor));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (!target)
            break;
        out.push_back(Make(target, event.type == SDL_MOUSEBUTTONDOWN ? kOsMsgButtonDown : kOsMsgButtonUp,
                           event.button.button, PackPoint(event.button.x, event.button.y)));
        break;
    case SDL_MOUSEWHEEL:
        if (!target)
            break;
        // SDL reverses y when the direction is flipped, so negating it restores the usual sign. A
        // y of -1 becomes -120 stored as unsigned, which the reader must cast back to a signed
        // type.
        out.push_back(Make(target, kOsMsgMouseWheel,
                           uint64_t(int64_t(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y
                                                                                               : event.wheel.y) *
                                    120)));
        break;
    default:
        break;
    }
}
