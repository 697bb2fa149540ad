#pragma once
// A small X client of the tests' own: finds the viewer's window, asks it to close as a window
// manager's close button would, and covers it for a moment to make the server expose it.

#include <string>
#include <vector>

namespace triplane::testing {

struct TopLevelWindow {
    unsigned long id = 0;
    int x = 0;  // on the root window
    int y = 0;
    int width = 0;
    int height = 0;
};

// The mapped windows directly on the root (there is no window manager) titled `title` (UTF-8).
std::vector<TopLevelWindow> windows_titled(const std::string& display, const std::string& title);

// Sends WM_DELETE_WINDOW, the message a window manager sends for the close button.
void request_close(const std::string& display, unsigned long window);

// Keeps an opaque white window over the given root area until destroyed, then the server
// exposes what it covered.
class CoveringWindow {
public:
    CoveringWindow(const std::string& display, int x, int y, int width, int height);
    CoveringWindow(const CoveringWindow&) = delete;
    CoveringWindow& operator=(const CoveringWindow&) = delete;
    ~CoveringWindow();

private:
    void* connection_ = nullptr;  // Display*, kept out of this header
    unsigned long window_ = 0;
};

}  // namespace triplane::testing
