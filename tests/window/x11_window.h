#pragma once
// The X11 side of window tests: the X window behind an SDL window, giving it
// the focus, and key presses as a keyboard makes them. X11's headers define
// macros (None, Bool, Status) that clash with others: include this last.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>

// The display and X window of an SDL window; false when it is not on X11.
inline bool X11WindowOf(SDL_Window* window, Display*& display, Window& xWindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    xWindow = info.info.x11.window;
    return true;
}

// No window manager runs under the virtual server: the test gives the window
// the focus itself, pumping events until SDL sees it.
inline bool TakeWindowFocus(Display* display, Window xWindow, SDL_Window* window, void (*pump)()) {
    for (int i = 0; i < 200; ++i) {
        pump();
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, xWindow, &attributes) && attributes.map_state == IsViewable &&
            SDL_GetKeyboardFocus() != window) {
            XSetInputFocus(display, xWindow, RevertToParent, CurrentTime);
            XSync(display, False);
        }
        if (SDL_GetKeyboardFocus() == window)
            return true;
        SDL_Delay(5);
    }
    return false;
}

// Presses keys as a keyboard would: through the X test extension when its
// library is there, otherwise as key events sent to the window.
class KeyInjector {
public:
    KeyInjector(Display* d, Window w) : display(d), window(w) {
        // Never unloaded: the extension leaves a hook in the display that runs when it closes.
        static void* const library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library)
            fakeKey = reinterpret_cast<FakeKeyFunction>(dlsym(library, "XTestFakeKeyEvent"));
    }
    bool Real() const { return fakeKey != nullptr; }

    void Key(KeySym sym, bool down) {
        const KeyCode code = XKeysymToKeycode(display, sym);
        ASSERT_NE(code, 0) << "no key for keysym " << sym;
        if (fakeKey) {
            fakeKey(display, code, down ? True : False, CurrentTime);
        } else {
            XKeyEvent event{};
            event.type = down ? KeyPress : KeyRelease;
            event.display = display;
            event.window = window;
            event.root = DefaultRootWindow(display);
            event.time = CurrentTime;
            event.same_screen = True;
            event.keycode = code;
            event.state = modifiers;
            XSendEvent(display, window, True, down ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
        }
        const unsigned mask = sym == XK_Shift_L || sym == XK_Shift_R       ? ShiftMask
                              : sym == XK_Control_L || sym == XK_Control_R ? ControlMask
                                                                           : 0;
        modifiers = down ? (modifiers | mask) : (modifiers & ~mask);
        XSync(display, False);
    }

private:
    typedef int (*FakeKeyFunction)(Display*, unsigned int, int, unsigned long);
    Display* display;
    Window window;
    FakeKeyFunction fakeKey = nullptr;
    unsigned modifiers = 0;  // held modifiers, for sent events
};
