/*
 * Drives a private tmux server through one short-lived tmux process per operation. The constructor
 * starts the server and its shell and returns once the prompt is visible, so a caller can type at
 * once. Later calls send keys or read the pane through the same helper, which adds the socket name
 * and a deadline. Sending keys doesn't wait for their effect; a caller that needs it polls with
 * wait_until.
 */
#include "tmux_session.hpp"

#include <unistd.h>

#include <atomic>
#include <sstream>
#include <stdexcept>

#include "support/process.hpp"

namespace triplane::testing {

namespace {

// The process id keeps test programs running side by side apart, the counter the sessions within
// one program.
std::string unique_socket_name() {
    static std::atomic<int> counter{0};
    return "triplane-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

TmuxSession::TmuxSession(int columns, int rows, const std::string& term) : socket_(unique_socket_name()) {
    tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(columns), "-y",
          std::to_string(rows), "env", "TERM=" + term, "PS1=$ ", "HISTFILE=/dev/null", "bash",
          "--norc", "--noprofile", "-i"});
    tmux({"set-option", "-g", "status", "off"});
    tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
    // The prompt is "$ ", but lines() trims trailing blanks, so a last line of "$" means the shell
    // is ready.
    if (!wait_until([&] { return !lines().empty() && lines().back() == "$"; })) {
        throw std::runtime_error("the shell in tmux did not start");
    }
}

// Bypasses tmux(), which throws on a timeout: an exception leaving a destructor would end the
// program.
TmuxSession::~TmuxSession() {
    ProcessOptions options;
    options.args = {"tmux", "-L", socket_, "kill-server"};
    options.timeout = std::chrono::seconds(10);
    run_process(options);
}

std::string TmuxSession::tmux(std::vector<std::string> args) {
    ProcessOptions options;
    options.args = {"tmux", "-L", socket_};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.env = {{"TERM", "xterm-256color"}};
    options.timeout = std::chrono::seconds(10);
    const ProcessResult result = run_process(options);
    if (result.timed_out) {
        throw std::runtime_error("tmux did not answer: " + args.front());
    }
    return result.out;
}

void TmuxSession::type(const std::string& text) { tmux({"send-keys", "-l", text}); }

void TmuxSession::press(const std::string& key) { tmux({"send-keys", key}); }

void TmuxSession::run(const std::string& command_line) {
    type(command_line);
    press("Enter");
}

std::vector<std::string> TmuxSession::lines() {
    std::istringstream text{tmux({"capture-pane", "-p"})};
    std::vector<std::string> result;
    for (std::string line; std::getline(text, line);) {
        // For a line of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        result.push_back(line);
    }
    while (!result.empty() && result.back().empty()) {
        result.pop_back();
    }
    return result;
}

std::string TmuxSession::screen_with_escapes() { return tmux({"capture-pane", "-p", "-e"}); }

std::string TmuxSession::pane_format(const std::string& format) {
    std::string value = tmux({"display-message", "-p", format});
    while (!value.empty() && value.back() == '\n') {
        value.pop_back();
    }
    return value;
}

bool TmuxSession::wait_until(const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout) {
    return poll_until(condition, timeout);
}

void TmuxSession::resize(int columns, int rows) {
    tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

}  // namespace triplane::testing
