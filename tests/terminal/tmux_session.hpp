#pragma once
// A detached tmux server on a private socket with one pane running an interactive bash, for
// watching the viewer as a user at a shell would. Every command has a deadline; the server is
// killed on destruction.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace triplane::testing {

class TmuxSession {
public:
    TmuxSession(int columns, int rows, const std::string& term);
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;
    ~TmuxSession();

    // Types text literally, or presses keys by tmux's names ("Up", "C-c", "Enter").
    void type(const std::string& text);
    void press(const std::string& key);
    // Resizes the window, as a user dragging the terminal's edge would.
    void resize(int columns, int rows);
    // Types a command line and Enter.
    void run(const std::string& command_line);

    // The pane's visible lines, trailing blanks trimmed; with escapes, as SGR sequences too.
    std::vector<std::string> lines();
    std::string screen_with_escapes();
    // A tmux format of the pane, e.g. "#{alternate_on}".
    std::string pane_format(const std::string& format);

    // Polls `condition` every 50 ms until it holds or `timeout` passes.
    static bool wait_until(const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    std::string tmux(std::vector<std::string> args);
    std::string socket_;
};

}  // namespace triplane::testing
