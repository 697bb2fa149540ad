#pragma once
// Whether the X server that DISPLAY names takes this client, asked before SDL opens it.

namespace triplane::platform {

// True when a connection to DISPLAY's server succeeds with the cookies XAUTHORITY (or the
// default authority file) holds. Prints nothing: a refusing server sends a reason that the X
// client libraries write to standard error, so the attempt is made in a short-lived child
// process whose standard error goes nowhere.
bool x_display_accepts_client();

}  // namespace triplane::platform
