// The viewer in a window on a private X server, judged by what the screen shows.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "support/picture_file.hpp"
#include "support/png_reader.hpp"
#include "support/process.hpp"
#include "support/thin_lines.hpp"
#include "support/x_server.hpp"
#include "window/x_client.hpp"

namespace triplane::testing {
namespace {

using namespace std::chrono_literals;

// Stripes of every value across the left half, where a picture out of place or out of shape
// can't match; a one-pixel checkerboard on the right, where any blur makes colours of its own.
int test_pattern(int x, int y) {
    if (x < 320) {
        return (x / 7 + y / 5) % 8;
    }
    return (x + y) % 2 == 0 ? 7 : 1;
}

struct Area {
    int x, y, width, height;
};

// Pixels of the window that don't show what the snapshot holds: inside `picture` (relative to
// the window) each screen pixel must have the colour of the screen pixel it scales from, give
// or take one for rounding at pixel edges; outside it, black. Rows from `drawn_rows` on are
// expected still black.
int mismatched_pixels(const Screenshot& shot, const TopLevelWindow& window, Area picture,
                      const PngPixels& snapshot, int drawn_rows = 1 << 30) {
    constexpr std::array<std::uint8_t, 3> black{0, 0, 0};
    const auto source_w = static_cast<int>(snapshot.width);
    const auto source_h = static_cast<int>(snapshot.height);
    int mismatches = 0;
    for (int wy = 0; wy < window.height; ++wy) {
        for (int wx = 0; wx < window.width; ++wx) {
            const std::array<std::uint8_t, 3> seen = shot.at(window.x + wx, window.y + wy);
            const int px = wx - picture.x;
            const int py = wy - picture.y;
            if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) {
                mismatches += seen != black;
                continue;
            }
            const int sx = px * source_w / picture.width;
            const int sy = py * source_h / picture.height;
            bool matched = false;
            for (int dy = -1; dy <= 1 && !matched; ++dy) {
                for (int dx = -1; dx <= 1 && !matched; ++dx) {
                    const int x = sx + dx;
                    const int y = sy + dy;
                    matched = x >= 0 && y >= 0 && x < source_w && y < source_h &&
                              (y < drawn_rows ? snapshot.at(static_cast<std::uint32_t>(x),
                                                            static_cast<std::uint32_t>(y))
                                              : black) == seen;
                }
            }
            mismatches += !matched;
        }
    }
    return mismatches;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

// One viewer run on a private X server, with the picture, snapshot and trace in a temp folder.
class WindowRun {
public:
    // Shows `picture`, or the test pattern when none is given.
    WindowRun(const XvfbServer& server, std::vector<std::pair<std::string, std::string>> settings,
              const std::string& mode_word, std::filesystem::path picture = {})
        : display_(server.display()), picture_(std::move(picture)) {
        if (picture_.empty()) {
            picture_ = folder_.path() / "pattern.tpi";
            write_file(picture_, encoded_picture(640, 350, test_pattern));
        }
        settings.emplace_back("TRIPLANE_OUTPUT", "window");
        settings.emplace_back("TRIPLANE_SNAPSHOT", snapshot_path().string());
        settings.emplace_back("TRIPLANE_TRACE", trace_path().string());
        settings.emplace_back("DISPLAY", display_);
        settings.emplace_back("WAYLAND_DISPLAY", "");  // never the developer's own desktop
        settings.emplace_back("SDL_VIDEODRIVER", "");
#ifdef TRIPLANE_VIEWER_PRELOAD
        settings.emplace_back("LD_PRELOAD", TRIPLANE_VIEWER_PRELOAD);
#endif
        viewer_.emplace(ProcessOptions{
            {triplane_binary(), mode_word, picture_.string()}, settings, 30s});
    }

    const std::filesystem::path& picture() const { return picture_; }
    std::string title() const { return picture_.filename().string() + " \u2014 triplane"; }
    std::filesystem::path snapshot_path() const { return folder_.path() / "screen.png"; }
    std::filesystem::path trace_path() const { return folder_.path() / "trace.txt"; }
    ChildProcess& viewer() { return *viewer_; }

    // The one viewer window, once the whole picture is on screen in `picture` (window
    // coordinates); fails the test when that doesn't happen.
    TopLevelWindow wait_for_picture(std::function<Area(const TopLevelWindow&)> picture_area) {
        TopLevelWindow shown{};
        int mismatches = -1;
        const bool ok = eventually([&] {
            const std::vector<TopLevelWindow> windows = windows_titled(display_, title());
            const std::optional<PngPixels> snapshot = read_png(snapshot_path());
            if (windows.size() != 1 || !snapshot) {
                return false;
            }
            shown = windows.front();
            mismatches = mismatched_pixels(take_screenshot(display_), shown,
                                           picture_area(shown), *snapshot);
            return mismatches == 0;
        });
        EXPECT_TRUE(ok) << "window " << shown.width << "x" << shown.height << "+" << shown.x
                        << "+" << shown.y << ", " << mismatches << " pixels wrong";
        return shown;
    }

    bool window_gone() {
        return eventually([&] { return windows_titled(display_, title()).empty(); }, 5s);
    }

    // Presses keys as a person at the X server's keyboard would, with the window focused.
    void press(unsigned long window, const std::string& key) {
        const std::vector<std::pair<std::string, std::string>> env{{"DISPLAY", display_}};
        ASSERT_EQ(run_process({{"xdotool", "windowfocus", "--sync", std::to_string(window)}, env})
                      .exit_code,
                  0);
        ASSERT_EQ(run_process({{"xdotool", "key", key}, env}).exit_code, 0);
    }

private:
    std::string display_;
    TempDir folder_;
    std::filesystem::path picture_;
    std::optional<ChildProcess> viewer_;
};

Area whole_window(const TopLevelWindow& window) { return {0, 0, window.width, window.height}; }

int distinct_colours(const PngPixels& picture) {
    std::set<std::array<std::uint8_t, 3>> colours;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            colours.insert(picture.at(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

TEST(WindowView, ColourPictureFillsAFourByThreeWindowAndOneKeyEndsIt) {
    const XvfbServer server{1280, 1024};
    WindowRun run{server, {}, "vga"};
    const TopLevelWindow window = run.wait_for_picture(whole_window);
    EXPECT_EQ(window.width, 960);
    EXPECT_EQ(window.height, 720);
    const std::optional<PngPixels> snapshot = read_png(run.snapshot_path());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->height, 350u);
    EXPECT_GE(distinct_colours(*snapshot), 8);

    run.press(window.id, "shift");
    run.press(window.id, "ctrl");
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(run.viewer().running()) << "a bare modifier ended the wait";

    run.press(window.id, "Escape");
    const ProcessResult result = run.viewer().wait();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(run.window_gone());

    // The trace is the one any output gives.
    TempDir folder;
    const ProcessResult headless = run_process(
        {{triplane_binary(), "vga", run.picture().string()},
         {{"TRIPLANE_OUTPUT", "headless"}, {"TRIPLANE_TRACE", (folder.path() / "t").string()}}});
    ASSERT_EQ(headless.exit_code, 0);
    EXPECT_EQ(read_text(run.trace_path()), read_text(folder.path() / "t"));
}

TEST(WindowView, MonochromeFallbackShowsOneWindowSizedToASmallDesktop) {
    const XvfbServer server{800, 600};
    WindowRun run{server, {{"TRIPLANE_ADAPTER", "cga"}}, "vga"};  // colour asked, mode 6 given
    const TopLevelWindow window = run.wait_for_picture(whole_window);
    EXPECT_EQ(window.width, 720);
    EXPECT_EQ(window.height, 540);
    const std::optional<PngPixels> snapshot = read_png(run.snapshot_path());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->height, 200u);
    EXPECT_EQ(distinct_colours(*snapshot), 2);

    run.press(window.id, "a");
    const ProcessResult result = run.viewer().wait();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(run.window_gone());
    EXPECT_NE(read_text(run.trace_path()).find("set_video_mode 16 0\nset_video_mode 6 1\n"),
              std::string::npos);
}

TEST(WindowView, RedrawsLetterboxedAfterResizeAndExposeAndTheCloseButtonEndsIt) {
    const XvfbServer server{1280, 1024};
    WindowRun run{server, {}, "vga"};
    TopLevelWindow window = run.wait_for_picture(whole_window);

    // Wide and short, still at 1x or more both ways, so every pixel stays exact.
    ASSERT_EQ(run_process({{"xdotool", "windowsize", std::to_string(window.id), "1100", "600"},
                           {{"DISPLAY", server.display()}}})
                  .exit_code,
              0);
    window = run.wait_for_picture([](const TopLevelWindow& w) {
        return w.width == 1100 && w.height == 600 ? Area{150, 0, 800, 600}
                                                  : Area{0, 0, 0, 0};
    });

    {
        const CoveringWindow cover{server.display(), window.x + 300, window.y + 100, 300, 200};
        const std::optional<PngPixels> snapshot = read_png(run.snapshot_path());
        ASSERT_TRUE(snapshot);
        EXPECT_GT(mismatched_pixels(take_screenshot(server.display()), window,
                                    {150, 0, 800, 600}, *snapshot),
                  0);
    }
    run.wait_for_picture([](const TopLevelWindow&) { return Area{150, 0, 800, 600}; });

    request_close(server.display(), window.id);
    const ProcessResult result = run.viewer().wait();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(run.window_gone());
}

// The window's own pixels, 3 bytes each, rows top down.
std::vector<std::uint8_t> window_pixels(const Screenshot& shot, const TopLevelWindow& window) {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            const std::array<std::uint8_t, 3> pixel = shot.at(window.x + x, window.y + y);
            rgb.insert(rgb.end(), pixel.begin(), pixel.end());
        }
    }
    return rgb;
}

// In a window smaller than the screen (0.78x across and 1.07x down, then 0.5x and 0.69x), every
// one-pixel line of the picture is still there, clearly brighter than the dark grey around it.
TEST(WindowView, EveryOnePixelLineStaysVisibleInAWindowSmallerThanTheScreen) {
    const XvfbServer server{1280, 1024};
    TempDir folder;
    write_file(folder.path() / "lines.tpi", encoded_picture(640, 350, thin_lines));
    WindowRun run{server, {}, "vga", folder.path() / "lines.tpi"};
    const TopLevelWindow window = run.wait_for_picture(whole_window);

    for (const auto& [width, height] : {std::pair{500, 375}, std::pair{320, 240}}) {
        ASSERT_EQ(run_process({{"xdotool", "windowsize", std::to_string(window.id),
                                std::to_string(width), std::to_string(height)},
                               {{"DISPLAY", server.display()}}})
                      .exit_code,
                  0);
        LineCounts seen{};
        const bool all_shown = eventually([&] {
            const std::vector<TopLevelWindow> windows = windows_titled(server.display(), run.title());
            if (windows.size() != 1 || windows.front().width != width ||
                windows.front().height != height) {
                return false;
            }
            // Lines on 85 grey: halfway to white and more is a line.
            seen = bright_lines(window_pixels(take_screenshot(server.display()), windows.front()),
                                width, height, 130);
            return seen.columns == thin_line_count(640) && seen.rows == thin_line_count(350);
        });
        EXPECT_TRUE(all_shown) << width << "x" << height << ": " << seen.columns << " of "
                               << thin_line_count(640) << " columns, " << seen.rows << " of "
                               << thin_line_count(350) << " rows";
    }
    run.press(window.id, "a");
    const ProcessResult result = run.viewer().wait();
    EXPECT_EQ(result.exit_code, 0) << result.err;
}

TEST(WindowView, TerminatingSignalsEndTheRunByThatSignalAndTakeTheWindow) {
    const XvfbServer server{1280, 1024};
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        WindowRun run{server, {}, "vga"};
        run.wait_for_picture(whole_window);
        run.viewer().send_signal(signal);
        const ProcessResult result = run.viewer().wait();
        EXPECT_EQ(result.signal, signal) << strsignal(signal);
        EXPECT_TRUE(run.window_gone()) << strsignal(signal);
    }
}

// A picture from a slow source: the rows drawn before the source pauses are on the screen during
// the pause, the window redraws when uncovered while the viewer is blocked reading, and a key
// pressed then ends the view only once the rest has come.
TEST(WindowView, RowsDrawnBeforeAPauseShowAndTheWindowStaysResponsive) {
    TempDir folder;
    const Bytes whole = encoded_picture(640, 350, test_pattern);
    // Rows are coded one by one, so this is the header and the first 100 rows of `whole`.
    const std::size_t first_rows = encoded_picture(640, 100, test_pattern).size();
    write_file(folder.path() / "whole.tpi", whole);
    ASSERT_EQ(run_process({{triplane_binary(), "vga", (folder.path() / "whole.tpi").string()},
                           {{"TRIPLANE_OUTPUT", "headless"},
                            {"TRIPLANE_SNAPSHOT", (folder.path() / "whole.png").string()}}})
                  .exit_code,
              0);
    const std::optional<PngPixels> reference = read_png(folder.path() / "whole.png");
    ASSERT_TRUE(reference);

    const std::filesystem::path pipe = folder.path() / "slow.tpi";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const XvfbServer server{1280, 1024};
    WindowRun run{server, {}, "vga", pipe};
    int writer = -1;
    ASSERT_TRUE(eventually([&] {
        writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer >= 0;
    }));
    auto send = [&](std::size_t from, std::size_t to) {
        ::fcntl(writer, F_SETFL, 0);
        ASSERT_EQ(::write(writer, whole.data() + from, to - from),
                  static_cast<ssize_t>(to - from));
    };
    TopLevelWindow window{};
    int mismatches = -1;
    auto first_rows_shown = [&] {
        const std::vector<TopLevelWindow> windows = windows_titled(server.display(), run.title());
        if (windows.size() != 1) {
            return false;
        }
        window = windows.front();
        mismatches = mismatched_pixels(take_screenshot(server.display()), window,
                                       whole_window(window), *reference, 100);
        return mismatches == 0;
    };

    send(0, first_rows);
    EXPECT_TRUE(eventually(first_rows_shown)) << mismatches << " pixels differ from 100 rows";
    EXPECT_TRUE(run.viewer().running());

    { const CoveringWindow cover{server.display(), window.x + 100, window.y + 50, 400, 300}; }
    EXPECT_TRUE(eventually(first_rows_shown)) << mismatches << " pixels wrong after the cover";

    run.press(window.id, "Return");
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(run.viewer().running()) << "a key ended the view before the picture was complete";

    send(first_rows, whole.size());
    ::close(writer);
    const ProcessResult result = run.viewer().wait();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out + result.err, "");
    const std::optional<PngPixels> shown = read_png(run.snapshot_path());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->rgb, reference->rgb);
    EXPECT_TRUE(run.window_gone());
}

TEST(WindowView, ALostDisplayEndsTheRunAsAFailureSilently) {
    std::optional<XvfbServer> server{std::in_place, 1280, 1024};
    WindowRun run{*server, {}, "vga"};
    run.wait_for_picture(whole_window);
    server.reset();
    const ProcessResult result = run.viewer().wait();
    EXPECT_EQ(result.exit_code, 8);
    EXPECT_EQ(result.out + result.err, "");
}

TEST(WindowView, WithoutAReachableDisplayNoModeIsSetAndTheRunFails) {
    // Well above the numbers the tests' servers take, and skipping any server running there
    // (a developer's own Xvfb, say), which keeps its socket or lock file in /tmp.
    const XvfbServer unused{320, 240};
    int number = std::stoi(unused.display().substr(1)) + 50;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
           std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
        ++number;
    }
    const std::string unreachable = ":" + std::to_string(number);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
    };
    const Case cases[] = {
        {"no display variable", {{"DISPLAY", ""}}},
        {"display not answering", {{"DISPLAY", unreachable}}},
    };
    for (const Case& c : cases) {
        TempDir folder;
        write_file(folder.path() / "p.tpi", encoded_picture(640, 10, test_pattern));
        std::vector<std::pair<std::string, std::string>> env = c.env;
        env.emplace_back("TRIPLANE_OUTPUT", "window");
        env.emplace_back("TRIPLANE_TRACE", (folder.path() / "t").string());
        env.emplace_back("WAYLAND_DISPLAY", "");
        env.emplace_back("SDL_VIDEODRIVER", "");
        const ProcessResult result = run_process(
            {{triplane_binary(), "vga", (folder.path() / "p.tpi").string()}, env});
        EXPECT_EQ(result.exit_code, 8) << c.name;
        EXPECT_EQ(result.out + result.err, "") << c.name;
        EXPECT_EQ(read_text(folder.path() / "t"),
                  "set_video_mode 16 0\nset_video_mode 6 0\nset_video_mode -1 1\n")
            << c.name;
    }
}

// A server that takes only clients with its cookie: without the cookie the window can't be had
// and nothing is printed (Xlib would tell the user on stderr); with it the window is shown.
TEST(WindowView, ADisplayThatRefusesTheClientIsNotUsedAndNothingIsPrinted) {
    TempDir folder;
    const std::string cookie = "00112233445566778899aabbccddeeff";
    const std::filesystem::path server_authority = folder.path() / "server-authority";
    ASSERT_EQ(run_process({{"xauth", "-f", server_authority.string(), "add", ":0",
                            "MIT-MAGIC-COOKIE-1", cookie},
                           {}})
                  .exit_code,
              0);
    const XvfbServer server{1280, 1024, server_authority};
    const std::filesystem::path no_cookies = folder.path() / "no-cookies";
    write_file(no_cookies, {});
    write_file(folder.path() / "p.tpi", encoded_picture(640, 10, test_pattern));

    for (const char* output : {"window", "auto"}) {
        const ProcessResult result = run_process(
            {{triplane_binary(), "vga", (folder.path() / "p.tpi").string()},
             {{"TRIPLANE_OUTPUT", output},
              {"DISPLAY", server.display()},
              {"XAUTHORITY", no_cookies.string()},
              {"WAYLAND_DISPLAY", ""},
              {"SDL_VIDEODRIVER", ""}}});
        EXPECT_EQ(result.exit_code, 8) << output;
        EXPECT_EQ(result.out + result.err, "") << output;
    }

    // This test's own X clients, and the viewer, hold the cookie from here on.
    const std::filesystem::path cookies = folder.path() / "cookies";
    ASSERT_EQ(run_process({{"xauth", "-f", cookies.string(), "add", server.display(),
                            "MIT-MAGIC-COOKIE-1", cookie},
                           {}})
                  .exit_code,
              0);
    ASSERT_EQ(::setenv("XAUTHORITY", cookies.c_str(), 1), 0);
    WindowRun run{server, {}, "vga"};
    const TopLevelWindow window = run.wait_for_picture(whole_window);
    run.press(window.id, "a");
    const ProcessResult result = run.viewer().wait();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out + result.err, "");
}

}  // namespace
}  // namespace triplane::testing
