#pragma once
// What another process's window shows on the X display the tests run on,
// read from the server itself: the real game's windows are no GL context of
// the test's own. Xlib stays in its source file, whose names clash with the
// engine's.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct XWindowPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows from the top; empty when nothing was read
};

// The mapped top-level window whose _NET_WM_PID is pid; 0 when there is none
// (or no display).
unsigned long FindProcessWindow(pid_t pid);
// The window's pixels as they are now; empty with problem set on failure.
XWindowPicture ReadXWindow(unsigned long window, std::string& problem);
