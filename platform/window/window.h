#pragma once
#include <cstdint>
#include <string>

// The window and its message queue. A window belongs to a registered window
// class whose procedure receives the window's messages; the pump turns the
// desktop's events (SDL) into these messages. Without a display (headless) no
// window is made and the queue holds only posted messages.

struct OsWindow;

// The messages the engine's window procedure handles. Values are our own.
enum OsMessageId : uint32_t {
    kOsMsgNone = 0,
    kOsMsgDestroy,      // the window was closed by the user
    kOsMsgQuit,         // the process is asked to end; posted, no window
    kOsMsgActivateApp,  // wParam 1 when the application gains focus, 0 when it loses it
    kOsMsgSize,         // client size changed: lParam = width | height << 16
    kOsMsgSetCursor,    // the pointer moved over the window: choose the cursor
    kOsMsgKeyDown,      // wParam = SDL scancode, lParam bit 0 = repeat, bits 16.. = key modifiers
    kOsMsgKeyUp,        // the same fields
    kOsMsgChar,         // wParam = character code (8-bit text; 8 backspace, 127 word delete)
    kOsMsgMouseMove,    // lParam = x | y << 16 in client pixels
    kOsMsgButtonDown,   // wParam = button (1 left, 2 middle, 3 right, 4.. extra)
    kOsMsgButtonUp,
    kOsMsgMouseWheel,   // wParam = signed wheel steps x 120
    kOsMsgInput,        // raw device input arrived (read by the input poll)
};

struct OsMessage {
    OsWindow* window = nullptr;  // target window; null for thread messages (quit)
    uint32_t message = kOsMsgNone;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};

using OsWindowProc = int64_t (*)(OsWindow* window, uint32_t message, uint64_t wParam, int64_t lParam);

constexpr uint32_t kOsClassDeviceContext = 0x0020;  // one drawing context shared by the class

// A window class: what every window of that name does with its messages.
struct OsWindowClass {
    uint32_t size = sizeof(OsWindowClass);  // bytes of this record
    uint32_t style = 0;                     // kOsClass* flags
    OsWindowProc procedure = nullptr;       // receives every dispatched message
    void* instance = nullptr;               // the program instance that owns the class; may be null
    char className[32] = {};                // name windows are created with
};

// Registers the class under its name; false when the name is taken or empty.
bool OsRegisterWindowClass(const OsWindowClass& windowClass);
// Forgets the class; windows already made keep their procedure.
bool OsUnregisterWindowClass(const char* className, void* instance);

enum class OsWindowStyle {
    Framed,      // caption with frame and minimise/maximise boxes, resizable
    Caption,     // caption only
    Borderless,  // a pop-up without frame
};

struct OsWindowDesc {
    std::string className;  // a registered class
    std::string title;
    int32_t x = 0, y = 0;   // desktop pixels
    int32_t width = 800, height = 600;
    OsWindowStyle style = OsWindowStyle::Caption;
};

// Starts the video system on a display server, never on a fallback without
// one, trying a few times; false with the reason in SDL's error. Each true is
// ended by SDL_QuitSubSystem(SDL_INIT_VIDEO).
bool OsStartVideo();

// The desktop itself: a handle that is never null and that no call destroys.
OsWindow* OsGetDesktopWindow();
// Opens a window; null when the class is unknown or no display is available.
OsWindow* OsCreateWindow(const OsWindowDesc& desc);
// Shows the window; a no-op for the desktop handle.
void OsShowWindow(OsWindow* window);
// Closes a window made by OsCreateWindow; null and the desktop are ignored.
void OsDestroyWindow(OsWindow* window);
// Client size in pixels; false for the desktop or null.
bool OsGetClientSize(OsWindow* window, int32_t& width, int32_t& height);
// The pointer's position relative to the client area's top-left corner (it
// may lie outside); false when unknown.
bool OsGetCursorClientPosition(OsWindow* window, int32_t& x, int32_t& y);
// Hides or shows the pointer (shown = the standard arrow).
void OsSetCursorVisible(bool visible);
// The native SDL window of a window (null for the desktop), for the renderer.
void* OsNativeWindow(OsWindow* window);

// Takes the next message: posted messages first, then the desktop's events.
bool OsPeekMessage(OsMessage& message);
// Adds the character messages that key presses make (8, 9, 13, 27, and 127 for
// CTRL+BACKSPACE); they come out of the queue next.
void OsTranslateMessage(const OsMessage& message);
// Hands a window message to its window's class procedure; answers its result.
int64_t OsDispatchMessage(const OsMessage& message);
// What a procedure answers for a message it leaves alone.
int64_t OsDefWindowProc(OsWindow* window, uint32_t message, uint64_t wParam, int64_t lParam);
// Queues a quit message for the pump.
void OsPostQuitMessage(int32_t exitCode);
// Queues any message (the pump and tests use it).
void OsPostMessage(const OsMessage& message);
// Drops every queued message (used between engine runs in one process).
void OsClearMessageQueue();
