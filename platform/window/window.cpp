#include "platform/window/window.h"

#include <SDL.h>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/system.h"
#include "platform/window/sdl_events.h"

struct OsWindow {
    SDL_Window* native = nullptr;  // null for the desktop
    OsWindowProc procedure = nullptr;
};

namespace {

// Windows and their queue belong to the main thread, as the desktop's events do.
std::map<std::string, OsWindowClass>& Classes() {
    static std::map<std::string, OsWindowClass> table;
    return table;
}
std::map<uint32_t, OsWindow*>& WindowsById() {
    static std::map<uint32_t, OsWindow*> table;
    return table;
}
std::deque<OsMessage>& Queue() {
    static std::deque<OsMessage> queue;
    return queue;
}

OsWindow g_desktop;

constexpr int kVideoTries = 4;
constexpr uint32_t kVideoRetryMs = 100;

OsWindow* FindWindow(uint32_t sdlWindowId) {
    auto found = WindowsById().find(sdlWindowId);
    return found == WindowsById().end() ? nullptr : found->second;
}

uint32_t EventWindowId(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    default:
        return 0;
    }
}

}  // namespace

bool OsRegisterWindowClass(const OsWindowClass& windowClass) {
    if (windowClass.className[0] == 0)
        return false;
    const std::string name(windowClass.className, strnlen(windowClass.className, sizeof windowClass.className));
    return Classes().emplace(name, windowClass).second;
}

bool OsUnregisterWindowClass(const char* className, void* instance) {
    auto found = Classes().find(className ? className : "");
    if (found == Classes().end() || found->second.instance != instance)
        return false;
    Classes().erase(found);
    return true;
}

// Under load a display server still ending the last window's connection may
// refuse the next one for a moment, and SDL then falls back to a driver
// without a display (offscreen), whose window no one would see: a few
// tries, and never that fallback.
bool OsStartVideo() {
    std::string taken = "none";
    for (int attempt = 0; attempt < kVideoTries; ++attempt) {
        if (attempt > 0)
            OsSleep(kVideoRetryMs);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            continue;
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0))
            return true;
        taken = driver ? driver : "none";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // As when the last window goes: with no subsystem left, SDL's own helpers go too.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
    SDL_SetError("no display server took the video system (video driver %s)", taken.c_str());
    return false;
}

OsWindow* OsGetDesktopWindow() { return &g_desktop; }

OsWindow* OsCreateWindow(const OsWindowDesc& desc) {
    auto found = Classes().find(desc.className);
    if (found == Classes().end() || OsIsHeadless() || !OsHasDisplay())
        return nullptr;
    // The video system lives while any window does.
    if (!OsStartVideo())
        return nullptr;
    // The GL back-end draws into this window directly.
    uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
    if (desc.style == OsWindowStyle::Framed)
        flags |= SDL_WINDOW_RESIZABLE;
    else if (desc.style == OsWindowStyle::Borderless)
        flags |= SDL_WINDOW_BORDERLESS;
    SDL_Window* native = SDL_CreateWindow(desc.title.c_str(), desc.x, desc.y, desc.width, desc.height, flags);
    if (!native) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // Typed text reaches the window's pump as text events.
    SDL_StartTextInput();
    OsWindow* window = new OsWindow;
    window->native = native;
    window->procedure = found->second.procedure;
    WindowsById()[SDL_GetWindowID(native)] = window;
    return window;
}

void OsShowWindow(OsWindow* window) {
    if (window && window->native) {
        SDL_ShowWindow(window->native);
        SDL_RaiseWindow(window->native);
    }
}

void OsDestroyWindow(OsWindow* window) {
    if (!window || window == &g_desktop)
        return;
    WindowsById().erase(SDL_GetWindowID(window->native));
    // Messages still queued for it must not reach a freed window.
    std::erase_if(Queue(), [window](const OsMessage& m) { return m.window == window; });
    SDL_DestroyWindow(window->native);
    delete window;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last subsystem gone: SDL's own helpers (the desktop bus) go too.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
}

bool OsGetClientSize(OsWindow* window, int32_t& width, int32_t& height) {
    if (!window || !window->native)
        return false;
    SDL_GetWindowSize(window->native, &width, &height);
    return true;
}

bool OsGetCursorClientPosition(OsWindow* window, int32_t& x, int32_t& y) {
    if (!window || !window->native)
        return false;
    int globalX = 0, globalY = 0, windowX = 0, windowY = 0;
    SDL_GetGlobalMouseState(&globalX, &globalY);
    SDL_GetWindowPosition(window->native, &windowX, &windowY);
    x = globalX - windowX;
    y = globalY - windowY;
    return true;
}

void OsSetCursorVisible(bool visible) {
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void* OsNativeWindow(OsWindow* window) { return window ? window->native : nullptr; }

bool OsPeekMessage(OsMessage& message) {
    std::deque<OsMessage>& queue = Queue();
    if (queue.empty() && SDL_WasInit(SDL_INIT_VIDEO)) {
        std::vector<OsMessage> made;
        SDL_Event event;
        // One event can make no message (one we do not use), so read until one does.
        while (made.empty() && SDL_PollEvent(&event))
            TranslateSdlEvent(event, FindWindow(EventWindowId(event)), made);
        queue.insert(queue.end(), made.begin(), made.end());
    }
    if (queue.empty())
        return false;
    message = queue.front();
    queue.pop_front();
    return true;
}

void OsTranslateMessage(const OsMessage& message) {
    if (message.message != kOsMsgKeyDown)
        return;
    const uint8_t character = KeyPressCharacter(uint32_t(message.wParam), uint32_t(message.lParam >> 16));
    if (character == 0)
        return;
    OsMessage made;
    made.window = message.window;
    made.message = kOsMsgChar;
    made.wParam = character;
    Queue().push_front(made);
}

int64_t OsDispatchMessage(const OsMessage& message) {
    if (!message.window || !message.window->procedure)
        return 0;
    return message.window->procedure(message.window, message.message, message.wParam, message.lParam);
}

int64_t OsDefWindowProc(OsWindow*, uint32_t, uint64_t, int64_t) { return 0; }

void OsPostQuitMessage(int32_t exitCode) {
    OsMessage message;
    message.message = kOsMsgQuit;
    message.wParam = uint64_t(int64_t(exitCode));
    Queue().push_back(message);
}

void OsPostMessage(const OsMessage& message) { Queue().push_back(message); }

void OsClearMessageQueue() { Queue().clear(); }
