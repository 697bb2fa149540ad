#pragma once
// Whether the X server that DISPLAY names takes this client, asked before SDL opens it.

#include <xcb/xcb.h>

#include "platform/unique_handle.hpp"

namespace triplane::platform {

// A connection of our own to DISPLAY's server, made with the cookies XAUTHORITY (or the default
// authority file) holds. Prints nothing: a refusing server sends a reason that the X client
// libraries write to standard error, so standard error goes nowhere while it connects.
//
// Keep it until SDL has made its own connections: an X server whose last client leaves resets
// itself, and a connection made meanwhile waits for the reset to end.
class XServerProbe {
public:
    XServerProbe();

    bool accepted() const { return accepted_; }

private:
    UniqueHandle<xcb_connection_t, xcb_disconnect> connection_;
    bool accepted_ = false;
};

}  // namespace triplane::platform
