// The X side of an end-to-end test: find a program's window by its title, look at it, type
// into it.
#ifndef TESTS_XWINDOW_H
#define TESTS_XWINDOW_H

#include "image.h"

#include <X11/Xlib.h>
#include <functional>
#include <string>

// The display named by $DISPLAY; closed when the object goes.
struct XConnection {
    XConnection();
    ~XConnection();
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;
    Display *display;
};

// The top-level window with exactly this title, waiting up to timeoutMs for it; 0 if none.
Window findWindow(Display *display, const std::string &title, int timeoutMs);

struct Size {
    int width, height;
};
Size windowSize(Display *display, Window window);

// Without a window manager a new window sits at (-1, -1), one row and column off screen.
// Moves it fully onto the screen and waits until the server has done it and the window is
// viewable; the program's repaint comes later, in its own time.
void moveWindow(Display *display, Window window, int x, int y);
// Resizes it and waits until the server has done it.
void resizeWindow(Display *display, Window window, int width, int height);

// The window's picture as the X server holds it.
Image grabWindow(Display *display, Window window);
// The window's picture once `ready` accepts it, or the last one grabbed after timeoutMs: the
// program repaints in its own time, later under load.
Image grabWhen(Display *display, Window window, const std::function<bool(const Image &)> &ready,
               int timeoutMs = 5000);

// Sends one key press and release to the window, as a keyboard would: keysym names as in
// X ("p", "E", "Escape", "space"). Upper-case letters are sent with Shift held.
void sendKey(Display *display, Window window, const std::string &keysymName);

// Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
void closeWindow(Display *display, Window window);

// Unmaps or maps the window, as minimising or restoring it would, and waits until the server
// has done it.
void setMapped(Display *display, Window window, bool mapped);

#endif
