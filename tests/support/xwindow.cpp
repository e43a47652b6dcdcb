/*
 * Drives windows through Xlib: finds them by title, moves, resizes, maps and closes them, sends
 * them keys and grabs their pictures. A display comes first, then findWindow for the window the
 * other calls take. Moving, resizing and mapping send the request and then poll the window's
 * attributes until they show the change. These waits end at their time limit without an error, so
 * the caller has to check the outcome where it matters. sendKey shares file-level state with its
 * error handler, so calls to it must not overlap.
 */
#include "xwindow.h"
#include "clock.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cctype>
#include <functional>
#include <stdexcept>

XConnection::XConnection() : display(XOpenDisplay(nullptr)) {
    if (display == nullptr) {
        throw std::runtime_error("cannot open the X display named by $DISPLAY");
    }
}

XConnection::~XConnection() {
    XCloseDisplay(display);
}

namespace {

// Searches depth first and returns the first window whose title is exactly the given one, or 0.
Window searchTree(Display *display, Window window, const std::string &title) {
    char *name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        // Compared before the free, while the name is still there to read.
        const bool match = title == name;
        XFree(name);
        if (match) {
            return window;
        }
    }
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; i++) {
        found = searchTree(display, children[i], title);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

} // namespace

Window findWindow(Display *display, const std::string &title, int timeoutMs) {
    Window found = 0;
    waitUntil(
        [&] {
            // The whole tree is searched, as a window manager may have put the window inside a
            // frame of its own. Each look starts again at the root, so windows made in the
            // meantime are seen.
            found = searchTree(display, DefaultRootWindow(display), title);
            return found != 0;
        },
        timeoutMs, 50);
    return found;
}

Size windowSize(Display *display, Window window) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    return {attributes.width, attributes.height};
}

namespace {

XWindowAttributes attributesOf(Display *display, Window window) {
    // Zeroed first, so that fields a failed request leaves alone read as 0.
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    return attributes;
}

} // namespace

// A window found by its title may not be mapped yet: the move is done once the window is in
// its place and viewable. The program repaints on the expose that uncovering its first row and
// column sends, in its own time: a test that looks at the picture waits for it with grabWhen.
void moveWindow(Display *display, Window window, int x, int y) {
    XMoveWindow(display, window, x, y);
    XSync(display, False);
    waitUntil(
        [&] {
            const XWindowAttributes now = attributesOf(display, window);
            // Both the move and these coordinates are relative to the parent window, so they can
            // be compared directly.
            return now.x == x && now.y == y && now.map_state == IsViewable;
        },
        5000);
}

void resizeWindow(Display *display, Window window, int width, int height) {
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display, False);
    waitUntil(
        [&] {
            const XWindowAttributes now = attributesOf(display, window);
            return now.width == width && now.height == height;
        },
        5000);
}

Image grabWindow(Display *display, Window window) {
    const Size size = windowSize(display, window);
    // X gives the picture of a window only if it is viewable and the rectangle lies on the screen;
    // otherwise the request ends in a BadMatch error.
    XImage *ximage = XGetImage(display, window, 0, 0, static_cast<unsigned>(size.width),
                               static_cast<unsigned>(size.height), AllPlanes, ZPixmap);
    Image image;
    if (ximage == nullptr) {
        // Width and height are still 0 here, which tells the caller that there is no picture.
        return image;
    }
    image.width = size.width;
    image.height = size.height;
    image.rgb.resize(static_cast<size_t>(size.width) * size.height * 3);
    for (int y = 0; y < size.height; y++) {
        for (int x = 0; x < size.width; x++) {
            const unsigned long pixel = XGetPixel(ximage, x, y);
            // X counts rows from the top; the image counts them from the bottom.
            unsigned char *out =
                &image.rgb[(static_cast<size_t>(size.height - 1 - y) * size.width + x) * 3];
            // The shifts need red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: pixel
            // 0x336699 gives 51, 102, 153.
            out[0] = static_cast<unsigned char>((pixel & ximage->red_mask) >> 16);
            out[1] = static_cast<unsigned char>((pixel & ximage->green_mask) >> 8);
            out[2] = static_cast<unsigned char>(pixel & ximage->blue_mask);
        }
    }
    XDestroyImage(ximage);
    return image;
}

Image grabWhen(Display *display, Window window, const std::function<bool(const Image &)> &ready,
               int timeoutMs) {
    Image image;
    // The last grab is returned whether or not ready accepted it, so a test can still probe or
    // save the picture that failed. ready must cope with an empty image.
    waitUntil(
        [&] {
            image = grabWindow(display, window);
            return ready(image);
        },
        timeoutMs, 50);
    return image;
}

namespace {

// The serial of the last key release sent, and the handler that was there before.
unsigned long releaseSerial = 0;
XErrorHandler earlierHandler = nullptr;

// A key that ends the program (ESC) may close its window before its release arrives: the
// release's BadWindow is no fault. Every other error goes to the handler before.
int onKeyError(Display *display, XErrorEvent *error) {
    // The serial ties the error to that one request; a BadWindow from the key press, for instance,
    // is passed on.
    if (error->error_code == BadWindow && error->serial == releaseSerial) {
        return 0;
    }
    return earlierHandler != nullptr ? earlierHandler(display, error) : 0;
}

} // namespace

void sendKey(Display *display, Window window, const std::string &keysymName) {
    // Kept between calls so that event times keep rising: the first press has 1010, its release
    // 1020, the next press 1030.
    static Time time = 1000;
    const KeySym keysym = XStringToKeysym(keysymName.c_str());
    XKeyEvent event{};
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow(display);
    event.subwindow = None;
    event.same_screen = True;
    event.keycode = XKeysymToKeycode(display, keysym);
    // A keycode names a key, not a letter, so "A" needs Shift to differ from "a". "Escape" also
    // starts with a capital but is longer than one character, and gets none.
    const bool upper =
        keysymName.size() == 1 && std::isupper(static_cast<unsigned char>(keysymName[0]));
    event.state = upper ? ShiftMask : 0;
    event.type = KeyPress;
    event.time = time += 10;
    XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent *>(&event));
    event.type = KeyRelease;
    event.time = time += 10;
    earlierHandler = XSetErrorHandler(onKeyError);
    // NextRequest gives the serial the next request will have, so no other request may come
    // between this line and the send.
    releaseSerial = NextRequest(display);
    XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent *>(&event));
    // Errors arrive later than the request that caused them; the sync brings them in while
    // onKeyError is still in place.
    XSync(display, False);
    XSetErrorHandler(earlierHandler);
}

void setMapped(Display *display, Window window, bool mapped) {
    if (mapped) {
        XMapWindow(display, window);
    } else {
        XUnmapWindow(display, window);
    }
    XSync(display, False);
    // Anything but IsViewable counts as unmapped, including a mapped window whose ancestor is not
    // mapped.
    waitUntil([&] { return (attributesOf(display, window).map_state == IsViewable) == mapped; },
              5000);
}

// Asks the program to close, as a window manager does for its close button; the program decides
// what follows. The message is flushed but not waited for, so the window may still be there on
// return.
void closeWindow(Display *display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, X delivers the event to the client that created the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}
