/*
 * Starts a program in a process group of its own, with its output going to two temporary files,
 * and polls until it ends or its deadline passes. Files are used where a pipe could fill up and
 * block the program while nobody reads. `running` collects the exit status without blocking and
 * notes it in `reaped_`, so that the child is waited for only once. Helpers for temporary folders,
 * whole files and polling complete the set.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace triplane::testing {

namespace {

std::vector<std::string> child_environment(const ProcessOptions& options) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable{*entry};
        const std::string name = variable.substr(0, variable.find('='));
        // rfind from position 0 can match only at the start, so this is a test for the prefix.
        // Names set in options.env are dropped as well, so that the inherited value doesn't stay
        // beside the new one.
        bool removed = name.rfind("TRIPLANE_", 0) == 0;
        for (const auto& [key, value] : options.env) {
            removed = removed || name == key;
        }
        if (!removed) {
            result.push_back(variable);
        }
    }
    for (const auto& [key, value] : options.env) {
        result.push_back(key + "=" + value);
    }
    return result;
}

// The pointers lead into `strings`, which must stay alive and unchanged until exec has used them;
// the null at the end marks where the list stops.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

std::filesystem::path new_capture_file() {
    std::string name = (std::filesystem::temp_directory_path() / "triplane-capture-XXXXXX").string();
    // mkstemp fills in the X's in `name` and creates the file, so the child can open it later
    // without O_CREAT.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        throw std::runtime_error("cannot create a capture file");
    }
    ::close(fd);
    return name;
}

}  // namespace

ChildProcess::ChildProcess(const ProcessOptions& options)
    : deadline_(std::chrono::steady_clock::now() + options.timeout),
      out_path_(new_capture_file()),
      err_path_(new_capture_file()) {
    // The argument and environment lists are built before the fork, so the child needn't allocate
    // them: a lock held by another thread at the fork would stay locked in the child.
    std::vector<std::string> args = options.args;
    std::vector<std::string> environment = child_environment(options);
    std::vector<char*> argv = c_strings(args);
    std::vector<char*> envp = c_strings(environment);
    const std::string out = out_path_.string();
    const std::string err = err_path_.string();
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    // Parent and child both set the process group, so it exists whichever of them runs first. If
    // exec fails, the child leaves with 127 through _exit, which skips the exit handlers and stdio
    // buffers copied from the parent.
    if (pid_ == 0) {
        ::setpgid(0, 0);
        const int in_fd = ::open("/dev/null", O_RDONLY);
        const int out_fd = ::open(out.c_str(), O_WRONLY | O_TRUNC);
        const int err_fd = ::open(err.c_str(), O_WRONLY | O_TRUNC);
        ::dup2(in_fd, 0);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::setpgid(pid_, pid_);
}

bool ChildProcess::running() {
    // waitpid with WNOHANG gives 0 while the child runs and its pid once it has ended. `reaped_`
    // is tested first because the system may reuse a pid after it has been reaped.
    if (!reaped_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) {
        reaped_ = true;
    }
    return !reaped_;
}

void ChildProcess::send_signal(int signal) {
    // A child that has ended is reaped here and gets no signal. The signal goes to the program
    // alone, not to its group.
    if (running()) {
        ::kill(pid_, signal);
    }
}

ProcessResult ChildProcess::wait() {
    ProcessResult result;
    while (running()) {
        // Tested only while the child still runs, so a program that ended before `wait` was called
        // isn't reported as timed out, however late the call comes.
        if (std::chrono::steady_clock::now() > deadline_) {
            result.timed_out = true;
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
            reaped_ = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(-pid_, SIGKILL);  // anything the program left behind in its group
    // After a timeout the status would normally just show the SIGKILL sent above, so exit_code and
    // signal keep their defaults.
    if (!result.timed_out) {
        if (WIFEXITED(status_)) {
            result.exit_code = WEXITSTATUS(status_);
        } else if (WIFSIGNALED(status_)) {
            result.signal = WTERMSIG(status_);
        }
    }
    result.out = read_text(out_path_);
    result.err = read_text(err_path_);
    return result;
}

ChildProcess::~ChildProcess() {
    if (!reaped_) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
    // The overloads taking an error code don't throw on a failed removal, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove(out_path_, ignored);
    std::filesystem::remove(err_path_, ignored);
}

ProcessResult run_process(const ProcessOptions& options) {
    ChildProcess child{options};
    return child.wait();
}

std::string triplane_binary() { return TRIPLANE_BINARY; }

std::string triplane_convert_binary() { return TRIPLANE_CONVERT_BINARY; }

TempDir::TempDir() {
    std::string name = (std::filesystem::temp_directory_path() / "triplane-test-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = name;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken rights away from its folder, and remove_all needs them to list and
    // delete the contents. Only the folder itself gets them back, not folders inside it.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file{path, std::ios::binary | std::ios::trunc};
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this check catches it too.
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// A file that can't be opened gives an empty vector, just like an empty file.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream file{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream file{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
}

bool poll_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last try, since the condition may have come true during the final sleep; it also means
    // that a timeout of 0 still tests it once.
    return condition();
}

}  // namespace triplane::testing
