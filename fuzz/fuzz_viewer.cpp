// The whole viewer in process, on the host's headless output over the emulated adapter: the
// first byte picks the mode argument ("ega" or "cga"), the rest is the picture file. The
// viewer's exit is replaced here by one that returns to this target, the viewer's buffers are
// zeroed before each run as at a program's start, and the host's trace of the run is read back
// from a FIFO and checked line by line against the orders the viewer can make.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "display/exit_codes.hpp"
#include "display/graphics_service.hpp"
#include "fuzz_check.hpp"
#include "image/image_format.hpp"
#include "platform/host.hpp"
#include "viewer/buffers.hpp"
#include "viewer/viewer.hpp"

namespace {

struct ViewerExited {
    int code;
};

int picture_fd = -1;
int trace_fd = -1;
std::string picture_path;

std::string read_trace() {
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(trace_fd, chunk, sizeof chunk);
        if (got <= 0) {
            return text;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
}

std::vector<std::string> lines_of(const std::string& text) {
    FUZZ_CHECK(text.empty() || text.back() == '\n');
    std::vector<std::string> lines;
    std::istringstream in{text};
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The height as the viewer reads it: a header cut short by the file's end keeps the zeroes
// the buffer was cleared to.
std::int16_t file_height(const std::uint8_t* file, std::size_t size) {
    std::uint8_t header[image_header_size] = {};
    std::memcpy(header, file, std::min(size, image_header_size));
    return header_height(header);
}

// The viewer's orders: the mode set (colour first when asked for, then monochrome), then either
// the restore after no mode could be set, or clear_screen, rows 0, 1, 2, ... at the left edge,
// and at the end either wait_key and the restore (exit 0, every row the screen shows drawn) or
// the restore alone (exit 8, the file ended inside a row's length).
void check_trace(const std::vector<std::string>& lines, bool colour_asked, std::int16_t height,
                 int exit_code) {
    std::size_t at = 0;
    auto next = [&] { return at < lines.size() ? lines[at++] : std::string{"<end>"}; };
    std::string line = next();
    int mode_height = 0;
    if (colour_asked) {
        if (line == "set_video_mode 16 1") {
            mode_height = colour_mode_height;
        } else {
            FUZZ_CHECK(line == "set_video_mode 16 0");
            line = next();
        }
    }
    if (mode_height == 0) {
        if (line == "set_video_mode 6 1") {
            mode_height = monochrome_mode_height;
        } else {
            FUZZ_CHECK(line == "set_video_mode 6 0");
            FUZZ_CHECK(next() == "set_video_mode -1 1");
            FUZZ_CHECK(at == lines.size() && exit_code == exit_failure);
            return;
        }
    }
    FUZZ_CHECK(next() == "clear_screen");
    int rows = 0;
    for (line = next(); line == "put_image 0 " + std::to_string(rows) + " 3"; line = next()) {
        ++rows;
    }
    const int rows_shown = std::clamp<int>(height, 0, mode_height);
    if (line == "wait_key") {
        FUZZ_CHECK(exit_code == exit_success && rows == rows_shown);
        line = next();
    } else {
        FUZZ_CHECK(exit_code == exit_failure && rows < rows_shown);
    }
    FUZZ_CHECK(line == "set_video_mode -1 1");
    FUZZ_CHECK(at == lines.size());
}

}  // namespace

// Replaces the program's exit for viewer_main: back to the target with the code.
[[noreturn]] void exit_viewer(int code) { throw ViewerExited{code}; }

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // The trace goes to a FIFO of this process's own temporary folder, read after every run.
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = std::string{temporary != nullptr ? temporary : "/tmp"} +
                         "/fuzz_viewer.XXXXXX";
    FUZZ_CHECK(::mkdtemp(folder.data()) != nullptr);
    const std::string trace_path = folder + "/trace";
    FUZZ_CHECK(::mkfifo(trace_path.c_str(), 0600) == 0);
    trace_fd = ::open(trace_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    FUZZ_CHECK(trace_fd >= 0);
    ::fcntl(trace_fd, F_SETPIPE_SZ, 1 << 20);

    picture_fd = ::memfd_create("picture", MFD_CLOEXEC);
    FUZZ_CHECK(picture_fd >= 0);
    picture_path = "/proc/self/fd/" + std::to_string(picture_fd);

    ::setenv("TRIPLANE_OUTPUT", "headless", 1);
    ::setenv("TRIPLANE_SNAPSHOT", "", 1);
    ::setenv("TRIPLANE_TRACE", trace_path.c_str(), 1);
    triplane::platform::start_host(nullptr);
    // The host holds the FIFO open for writing now; its name is no longer needed.
    ::unlink(trace_path.c_str());
    ::rmdir(folder.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool colour_asked = (data[0] & 1) == 0;
    const std::uint8_t* file = data + 1;
    const std::size_t file_size = size - 1;
    FUZZ_CHECK(::ftruncate(picture_fd, 0) == 0);
    FUZZ_CHECK(::pwrite(picture_fd, file, file_size, 0) == static_cast<ssize_t>(file_size));

    std::string mode = colour_asked ? "ega" : "cga";
    std::string program = "triplane";
    char* argv[] = {program.data(), mode.data(), picture_path.data(), nullptr};
    clear_viewer_buffers();
    int exit_code = -1;
    try {
        viewer_main(3, argv);
    } catch (const ViewerExited& exited) {
        exit_code = exited.code;
    }
    const std::vector<std::string> lines = lines_of(read_trace());
    check_trace(lines, colour_asked, file_height(file, file_size), exit_code);
    return 0;
}
