/*
 * Talks to an X server through Xlib to find top-level windows by title, ask one to close, and
 * cover part of the screen. The two free functions each open a connection for the length of one
 * call, while a CoveringWindow keeps its own until destroyed. Every path installs the error
 * handler before opening its display, and that handler is shared by the whole process. Requests
 * are followed by XSync where the caller relies on the server having acted by the time the call
 * returns.
 */
#include "window/x_client.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <stdexcept>

namespace triplane::testing {

namespace {

// Windows come and go while the tests look at them; a vanished window is no failure.
int ignore_x_errors(Display* /*connection*/, XErrorEvent* /*error*/) { return 0; }

struct DisplayCloser {
    void operator()(Display* connection) const { XCloseDisplay(connection); }
};
using Connection = std::unique_ptr<Display, DisplayCloser>;

Connection connect(const std::string& display) {
    // Xlib's default handler ends the process on an error; with this one the failing call just
    // reports failure to its caller.
    XSetErrorHandler(ignore_x_errors);
    Connection connection{XOpenDisplay(display.c_str())};
    if (!connection) {
        throw std::runtime_error("cannot open display " + display);
    }
    return connection;
}

// The title as UTF-8: _NET_WM_NAME where the window has one, else WM_NAME.
std::string window_title(Display* connection, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long length = 0;
    unsigned long after = 0;
    unsigned char* utf8 = nullptr;
    // The length of 1024 counts 32-bit units, so at most 4096 bytes of title are read. A window
    // without the property leaves utf8 null and falls through to WM_NAME.
    if (XGetWindowProperty(connection, window, XInternAtom(connection, "_NET_WM_NAME", False), 0,
                           1024, False, XInternAtom(connection, "UTF8_STRING", False), &type,
                           &format, &length, &after, &utf8) == Success &&
        utf8 != nullptr) {
        std::string title{reinterpret_cast<const char*>(utf8), length};
        XFree(utf8);
        // The length counts items of the property's format, so it is a byte count only when the
        // format is 8.
        if (format == 8) {
            return title;
        }
    }
    char* name = nullptr;
    if (XFetchName(connection, window, &name) == 0 || name == nullptr) {
        return {};
    }
    std::string title{name};
    XFree(name);
    return title;
}

}  // namespace

std::vector<TopLevelWindow> windows_titled(const std::string& display, const std::string& title) {
    const Connection connection = connect(display);
    Display* x = connection.get();
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<TopLevelWindow> found;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) {
        return found;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // A window can vanish after the tree was read, so a failed query skips it. The title is
        // asked for last, only for viewable windows.
        if (XGetWindowAttributes(x, children[i], &attributes) == 0 ||
            attributes.map_state != IsViewable || window_title(x, children[i]) != title) {
            continue;
        }
        // The parent is the root, so these coordinates are already root coordinates.
        found.push_back({children[i], attributes.x, attributes.y, attributes.width,
                         attributes.height});
    }
    XFree(children);
    return found;
}

void request_close(const std::string& display, unsigned long window) {
    const Connection connection = connect(display);
    Display* x = connection.get();
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    message.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(x, window, False, NoEventMask, &message);
    // Pushes the message out before the connection closes on return; it does not wait for the
    // window to close.
    XSync(x, False);
}

CoveringWindow::CoveringWindow(const std::string& display, int x, int y, int width, int height) {
    XSetErrorHandler(ignore_x_errors);
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) {
        throw std::runtime_error("cannot open display " + display);
    }
    connection_ = connection;
    XSetWindowAttributes attributes{};
    // Keeps any window manager from moving, framing or redirecting the window.
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(connection, DefaultScreen(connection));
    window_ = XCreateWindow(connection, DefaultRootWindow(connection), x, y,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                            CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(connection, window_);
    XSync(connection, False);
}

CoveringWindow::~CoveringWindow() {
    auto* connection = static_cast<Display*>(connection_);
    XDestroyWindow(connection, window_);
    // Waits until the server has processed the destruction, which uncovers the area, before the
    // connection goes.
    XSync(connection, False);
    XCloseDisplay(connection);
}

}  // namespace triplane::testing
