/*
 * Finds a process's viewable window by walking the X window tree, and copies a window's pixels out
 * as opaque 0xAARRGGBB values. Both entry points open and close a connection of their own, so the
 * window id is all that passes from the search to the read, which asks again whether the window is
 * viewable.
 */
#include "tests/window_gl/x_window_picture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace x_window_picture {

// A display of the test's own for one question, closed with the object.
struct Connection {
    Display* display = XOpenDisplay(nullptr);
    ~Connection() {
        if (display)
            XCloseDisplay(display);
    }
};

// The window's _NET_WM_PID; 0 without one.
unsigned long WindowPid(Display* display, Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long pid = 0;
    // The length of 1 counts 32-bit units. Xlib hands format 32 data back as an array of longs,
    // even where a long has 64 bits, hence the cast below.
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && type == XA_CARDINAL && format == 32 && count == 1)
        pid = *reinterpret_cast<unsigned long*>(data);
    // Xlib may allocate data even when the type or format is not the wanted one, so it is freed
    // whatever the check above said.
    if (data)
        XFree(data);
    return pid;
}

// Depth first below parent, at most depth levels: no window manager here, but
// one may wrap the game's window in a frame elsewhere.
Window Search(Display* display, Window parent, Atom property, pid_t pid, int depth) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        // A window with the right pid that is not viewable falls through to the search of its own
        // children. Started with depth 2, the walk reaches three levels below the root.
        if (WindowPid(display, children[i], property) == static_cast<unsigned long>(pid) &&
            XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            found = children[i];
        else if (depth > 0)
            found = Search(display, children[i], property, pid, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

// The bits of a channel's mask as an 8-bit value.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0)
        return 0;
    // The mask is not zero here, so the loop ends. Mask 0xF800 gives shift 11 and top 31; a field
    // of 16 becomes 16 * 255 / 31 = 131, and a full 31 becomes 255.
    int shift = 0;
    while (!((mask >> shift) & 1))
        shift++;
    const unsigned long top = mask >> shift;
    return uint32_t(((pixel & mask) >> shift) * 255 / top);
}

}  // namespace x_window_picture

unsigned long FindProcessWindow(pid_t pid) {
    x_window_picture::Connection x;
    if (!x.display)
        return 0;
    // True asks for the atom only if it already exists; when it does not, no window can carry the
    // property.
    const Atom property = XInternAtom(x.display, "_NET_WM_PID", True);
    if (property == 0)
        return 0;
    return x_window_picture::Search(x.display, DefaultRootWindow(x.display), property, pid, 2);
}

XWindowPicture ReadXWindow(unsigned long window, std::string& problem) {
    XWindowPicture picture;
    x_window_picture::Connection x;
    if (!x.display) {
        problem = "no X display";
        return picture;
    }
    XWindowAttributes attributes;
    // XGetImage fails with a BadMatch error on a window that is not viewable, so this is settled
    // first.
    if (window == 0 || !XGetWindowAttributes(x.display, window, &attributes) || attributes.map_state != IsViewable) {
        problem = "the window is not shown";
        return picture;
    }
    XImage* image = XGetImage(x.display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (!image) {
        problem = "the server gave no image";
        return picture;
    }
    picture.width = uint32_t(attributes.width);
    picture.height = uint32_t(attributes.height);
    picture.pixels.resize(size_t(picture.width) * picture.height);
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x0 = 0; x0 < picture.width; ++x0) {
            const unsigned long pixel = XGetPixel(image, int(x0), int(y));
            picture.pixels[size_t(y) * picture.width + x0] =
                0xFF000000u | x_window_picture::Channel(pixel, image->red_mask) << 16 |
                x_window_picture::Channel(pixel, image->green_mask) << 8 |
                x_window_picture::Channel(pixel, image->blue_mask);
        }
    XDestroyImage(image);
    return picture;
}
