/*
 * Runs a program in a forked child on a new pseudo-terminal and drives it from the parent through
 * the master end. Output is collected only while wait_for_output or wait is running: both call
 * read_some, which appends to output_, and nothing there is ever dropped. wait also collects the
 * exit status and sets reaped_, which tells the destructor that no child is left to kill.
 */
#include "pty_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace triplane::testing {

namespace {

using Clock = std::chrono::steady_clock;

// In the child only: the environment the program gets.
void set_child_environment(const std::vector<std::pair<std::string, std::string>>& env) {
    // Names are gathered first and removed afterwards, because unsetenv rearranges environ and
    // could make this walk skip entries. From "TRIPLANE_TRACE=/tmp/t" only "TRIPLANE_TRACE" is
    // kept.
    std::vector<std::string> removed;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable{*entry};
        if (variable.rfind("TRIPLANE_", 0) == 0) {
            removed.push_back(variable.substr(0, variable.find('=')));
        }
    }
    for (const std::string& name : removed) {
        ::unsetenv(name.c_str());
    }
    // Set after the removal, so TRIPLANE_ variables passed by the caller survive it.
    for (const auto& [name, value] : env) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
}

}  // namespace

PtyRun::PtyRun(const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env) {
    // O_CLOEXEC keeps the master out of the started program; O_NOCTTY keeps the terminal from
    // becoming the test's own.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    const std::string slave_name = ::ptsname(master_);
    // Size and starting modes are settled before the fork, so the program can't see another size
    // or change the modes before they are recorded.
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    ::ioctl(master_, TIOCSWINSZ, &size);
    ::tcgetattr(master_, &modes_at_start_);

    std::vector<std::string> arguments = args;
    // The pointers lead into `arguments`, which must stay unchanged until execv has used them.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ::setsid();
        const int slave = ::open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
        if (slave < 0) {
            ::_exit(127);
        }
        ::dup2(slave, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        if (slave > STDERR_FILENO) {
            ::close(slave);
        }
        set_child_environment(env);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

PtyRun::~PtyRun() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) {
        ::close(master_);
    }
}

bool PtyRun::read_some(std::chrono::milliseconds timeout) {
    // A quiet terminal also returns true: false means only that the read found the end, so callers
    // must keep their own deadline.
    pollfd poll_fd{master_, POLLIN, 0};
    if (::poll(&poll_fd, 1, static_cast<int>(timeout.count())) <= 0) {
        return true;
    }
    char buffer[4096];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) {
        return false;  // the program and its terminal are gone
    }
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

bool PtyRun::wait_for_output(std::string_view text, std::chrono::milliseconds timeout) {
    // The search covers all output since the start, so text that came before this call is found at
    // once. Waiting in slices of at most 50 ms lets the text be looked for again after each read.
    const auto deadline = Clock::now() + timeout;
    while (output_.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !read_some(std::min(left, std::chrono::milliseconds{50}))) {
            return output_.find(text) != std::string::npos;
        }
    }
    return true;
}

termios PtyRun::modes_now() const {
    termios modes{};
    ::tcgetattr(master_, &modes);
    return modes;
}

void PtyRun::type(std::string_view keys) const {
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        throw std::runtime_error("could not type on the pseudo-terminal");
    }
}

void PtyRun::send_signal(int signal) const { ::kill(pid_, signal); }

void PtyRun::resize(unsigned short columns, unsigned short rows) const {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    ::ioctl(master_, TIOCSWINSZ, &size);
}

ProcessResult PtyRun::wait(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    ProcessResult result;
    int status = 0;
    // Output is read between the checks for the exit, since a program blocked on a full terminal
    // buffer would never end.
    while (true) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            break;
        }
        if (Clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            result.timed_out = true;
            break;
        }
        if (!read_some(std::chrono::milliseconds{20})) {
            ::poll(nullptr, 0, 20);  // the terminal is closed: only the exit is left to see
        }
    }
    // From here the pid may belong to another process, so the destructor must not signal it.
    reaped_ = true;
    for (;;) {  // what is still buffered
        pollfd poll_fd{master_, POLLIN, 0};
        if (::poll(&poll_fd, 1, 0) <= 0 || !read_some(std::chrono::milliseconds{0})) {
            break;
        }
    }
    // After a timeout neither field is set, so the kill made here isn't reported as the program's
    // own end.
    if (!result.timed_out && WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (!result.timed_out && WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.out = output_;
    return result;
}

// Compares the input, output and local flags, and of the control characters only VMIN and VTIME,
// which govern reads in non-canonical mode.
bool same_line_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

}  // namespace triplane::testing
