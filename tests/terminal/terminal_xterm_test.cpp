// Sixel in a real terminal emulator: xterm as a VT340 under a private X server. The picture on
// the X screen must be the snapshot's pixels exactly, each shown as a block, in the 4:3 shape.
// With a display reachable as well, the viewer typed in such a terminal draws there and opens no
// window; typed in an xterm without sixel, it opens the window and takes keys from both.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "support/picture_file.hpp"
#include "support/png_reader.hpp"
#include "support/process.hpp"
#include "support/x_server.hpp"
#include "window/x_client.hpp"

namespace triplane::testing {
namespace {

using namespace std::chrono_literals;

// Neighbours across and down always differ, so every pixel shows as its own block.
int checker_value(int x, int y) { return (x + 2 * y) % 8; }

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

bool near(const std::array<std::uint8_t, 3>& a, const std::array<std::uint8_t, 3>& b) {
    // Sixel colours are percentages: a channel can be off by one percent step.
    for (int i = 0; i < 3; ++i) {
        if (std::abs(int{a[i]} - int{b[i]}) > 3) {
            return false;
        }
    }
    return true;
}

// The colours the colour mode shows for the picture's values (8 to 15).
bool picture_colour(const std::array<std::uint8_t, 3>& pixel) {
    for (const auto& colour : {std::array<std::uint8_t, 3>{85, 85, 85}, {85, 85, 255}, {85, 255, 85},
                               {85, 255, 255}, {255, 85, 85}, {255, 85, 255}, {255, 255, 85},
                               {255, 255, 255}}) {
        if (near(pixel, colour)) {
            return true;
        }
    }
    return false;
}

// The bounding box of the picture's colours; the terminal's background, window border and the
// bare root show none of them.
std::optional<Box> picture_box(const Screenshot& shot, const Box& window) {
    Box box{window.right, window.bottom, window.left - 1, window.top - 1};
    for (int y = window.top; y <= window.bottom; ++y) {
        for (int x = window.left; x <= window.right; ++x) {
            if (picture_colour(shot.at(x, y))) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box.right >= box.left ? std::optional<Box>{box} : std::nullopt;
}

// Lengths of runs of equal columns (or rows) inside the box.
std::vector<int> runs(const Screenshot& shot, const Box& box, bool columns) {
    const int count = columns ? box.width() : box.height();
    std::vector<int> lengths;
    for (int i = 0; i < count; ++i) {
        bool same = i > 0;
        for (int j = 0; same && j < (columns ? box.height() : box.width()); ++j) {
            same = columns ? shot.at(box.left + i, box.top + j) == shot.at(box.left + i - 1, box.top + j)
                           : shot.at(box.left + j, box.top + i) == shot.at(box.left + j, box.top + i - 1);
        }
        if (same) {
            ++lengths.back();
        } else {
            lengths.push_back(1);
        }
    }
    return lengths;
}

TEST(SixelInXterm, ThePictureIsTheSnapshotsPixelsInFourByThree) {
    const int screen_width = 1024;
    const int screen_height = 768;
    XvfbServer x{screen_width, screen_height};
    TempDir dir;
    const auto picture = dir.path() / "checker.tpi";
    const auto snapshot = dir.path() / "snapshot.png";
    const auto done = dir.path() / "done";
    write_file(picture, encoded_picture(640, 350, checker_value));

    // 120x45 cells of the 6x13 "fixed" font: 720x572 pixels above the free last row.
    ProcessOptions options;
    options.args = {"xterm", "-ti", "vt340", "-xrm", "XTerm*decTerminalID: vt340", "-xrm",
                    "XTerm*numColorRegisters: 256", "-xrm", "XTerm*maxGraphicSize: 2000x2000",
                    "-fn", "fixed", "-geometry", "120x45+0+0", "-b", "0", "-bg", "#123456", "-fg",
                    "#123456", "-cr", "#123456", "-e", "sh", "-c",
                    "TRIPLANE_OUTPUT=terminal TRIPLANE_SNAPSHOT='" + snapshot.string() + "' '" +
                        triplane_binary() + "' ega '" + picture.string() + "'; echo $? > '" +
                        done.string() + "'"};
    options.env = {{"DISPLAY", x.display()}, {"TERM", "xterm"}};
    options.timeout = 40s;
    ChildProcess xterm{options};

    // Wait until the whole picture is on the screen: the box stops changing and is 4:3.
    const Box window{0, 0, screen_width - 1, screen_height - 1};
    std::optional<Box> box;
    Screenshot shot;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        if (!std::filesystem::exists(snapshot)) {
            continue;
        }
        shot = take_screenshot(x.display());
        box = picture_box(shot, window);
        if (box && box->height() > 350 && runs(shot, *box, false).size() == 350) {
            break;
        }
    }
    ASSERT_TRUE(box) << "no picture on the screen";
    const std::optional<PngPixels> expected = read_png(snapshot);
    ASSERT_TRUE(expected);

    // As large as fits, in the monitor's shape, centred across.
    EXPECT_EQ(box->width(), 720);
    EXPECT_NEAR(box->height() * 4.0, box->width() * 3.0, 4.0);
    EXPECT_NEAR(box->left - 1, 720 - box->right, 2);  // the window's own border is 1 pixel

    // Collapsing equal neighbouring columns and rows must give back the snapshot exactly.
    const std::vector<int> column_runs = runs(shot, *box, true);
    const std::vector<int> row_runs = runs(shot, *box, false);
    ASSERT_EQ(column_runs.size(), expected->width);
    ASSERT_EQ(row_runs.size(), expected->height);
    for (const int run : column_runs) {
        EXPECT_TRUE(run == 1 || run == 2) << run;  // 720 / 640
    }
    for (const int run : row_runs) {
        EXPECT_TRUE(run == 1 || run == 2) << run;  // 540 / 350
    }
    int mismatches = 0;
    for (std::uint32_t sy = 0, y = box->top; sy < expected->height; y += row_runs[sy++]) {
        for (std::uint32_t sx = 0, x_pos = box->left; sx < expected->width; x_pos += column_runs[sx++]) {
            if (!near(shot.at(static_cast<int>(x_pos), static_cast<int>(y)), expected->at(sx, sy))) {
                ++mismatches;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);

    // A key ends it, exit code 0, and the picture is gone with the alternate screen.
    ProcessOptions key;
    key.args = {"xdotool", "mousemove", "100", "100", "key", "q"};
    key.env = {{"DISPLAY", x.display()}};
    key.timeout = 10s;
    EXPECT_EQ(run_process(key).exit_code, 0);
    const auto exit_deadline = std::chrono::steady_clock::now() + 10s;
    while (!std::filesystem::exists(done) && std::chrono::steady_clock::now() < exit_deadline) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(std::filesystem::exists(done));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(read_text(done), "0\n");
}

// An xterm at the top left of a private X server, running `command` in sh, with the viewer's
// settings left to their defaults and DISPLAY reaching that server. Text is white on a dark
// background, the cursor the background's colour, so the terminal shows nothing but what the
// viewer draws or the terminal echoes.
class XtermRun {
public:
    // Large enough that the viewer's window, centred, leaves the terminal uncovered.
    static constexpr int screen_width = 2400;
    static constexpr int screen_height = 1600;
    static constexpr char xterm_title[] = "typed-here";

    XtermRun(std::vector<std::string> terminal_options, const std::string& command) {
        ProcessOptions options;
        options.args = {"xterm"};
        options.args.insert(options.args.end(), terminal_options.begin(), terminal_options.end());
        for (const char* option : {"-title", xterm_title, "-fn", "fixed", "-geometry", "80x24+0+0",
                                   "-b", "0", "-bg", "#123456", "-fg", "#ffffff", "-cr",
                                   "#123456", "-e", "sh", "-c"}) {
            options.args.emplace_back(option);
        }
        options.args.push_back(command);
        options.env = {{"DISPLAY", x_.display()}, {"TERM", "xterm"}, {"WAYLAND_DISPLAY", ""},
                       {"SDL_VIDEODRIVER", ""}};
        options.timeout = 40s;
        xterm_.emplace(options);
    }

    const std::string& display() const { return x_.display(); }

    // The xterm's own window, once it is mapped.
    std::optional<TopLevelWindow> terminal_window() const {
        std::optional<TopLevelWindow> found;
        poll_until([&] {
            const std::vector<TopLevelWindow> windows = windows_titled(display(), xterm_title);
            if (windows.size() == 1) {
                found = windows.front();
            }
            return found.has_value();
        });
        return found;
    }

    // Types `key` into the xterm, as a person would with the pointer over it and it focused.
    void type_into_terminal(const std::string& key) const {
        const std::optional<TopLevelWindow> terminal = terminal_window();
        ASSERT_TRUE(terminal);
        ProcessOptions press;
        press.args = {"xdotool",  "mousemove", std::to_string(terminal->x + 20),
                      std::to_string(terminal->y + 20), "windowfocus", "--sync",
                      std::to_string(terminal->id), "key", key};
        press.env = {{"DISPLAY", display()}};
        press.timeout = 10s;
        ASSERT_EQ(run_process(press).exit_code, 0);
    }

private:
    XvfbServer x_{screen_width, screen_height};
    std::optional<ChildProcess> xterm_;
};

std::string shell_quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The viewer as the shell in the xterm starts it: only the viewer, not the xterm, gets the
// sanitizer build's preload for the window's libraries.
std::string viewer_command() {
#ifdef TRIPLANE_VIEWER_PRELOAD
    return "LD_PRELOAD=" + shell_quoted(TRIPLANE_VIEWER_PRELOAD) + " " + shell_quoted(triplane_binary());
#else
    return shell_quoted(triplane_binary());
#endif
}

// What the shell wrote to `path`, once it wrote a whole line; empty when it never did.
std::string line_written(const std::filesystem::path& path) {
    poll_until([&] { return read_text(path).find('\n') != std::string::npos; }, 15s);
    return read_text(path);
}

// `auto` with a desktop reachable: a terminal that shows sixel shows the picture itself.
TEST(TypedInXterm, ATerminalWithSixelShowsThePictureAndNoWindowOpens) {
    TempDir pictures;
    const auto picture = pictures.path() / "bands.tpi";
    write_file(picture, encoded_picture(640, 350, [](int x, int /*y*/) { return x / 80; }));
    const auto done = pictures.path() / "done";
    XtermRun run{{"-ti", "vt340", "-xrm", "XTerm*decTerminalID: vt340", "-xrm",
                  "XTerm*numColorRegisters: 256", "-xrm", "XTerm*maxGraphicSize: 2000x2000"},
                 viewer_command() + " ega " + shell_quoted(picture) + "; echo $? > " + shell_quoted(done)};

    const std::optional<TopLevelWindow> terminal = run.terminal_window();
    ASSERT_TRUE(terminal);
    const Box area{terminal->x, terminal->y, terminal->x + terminal->width - 1,
                   terminal->y + terminal->height - 1};
    std::optional<Box> box;
    EXPECT_TRUE(poll_until([&] {
        box = picture_box(take_screenshot(run.display()), area);
        return box && box->width() > 300 && std::abs(box->height() * 4 - box->width() * 3) < 8;
    }, 20s)) << "no picture in the terminal"
             << (box ? ": " + std::to_string(box->width()) + "x" + std::to_string(box->height()) : "");
    EXPECT_TRUE(windows_titled(run.display(), "bands.tpi \u2014 triplane").empty());

    run.type_into_terminal("q");
    EXPECT_EQ(line_written(done), "0\n");
}

// `auto` in a terminal without pixels: the window, titled after the file, and a key typed in the
// terminal ends it; that key is not echoed and the terminal's modes are the shell's again.
TEST(TypedInXterm, ATerminalWithoutSixelGetsTheWindowAndItsKeysEndIt) {
#if !TRIPLANE_WINDOW_BUILT
    GTEST_SKIP() << "built without the window output";
#endif
    TempDir pictures;
    const auto picture = pictures.path() / "bands.tpi";
    write_file(picture, encoded_picture(640, 350, [](int x, int /*y*/) { return x / 80; }));
    const auto& folder = pictures.path();
    XtermRun run{{},
                 "stty -g > " + shell_quoted(folder / "before") + "; " + viewer_command() + " ega " +
                     shell_quoted(picture) + "; echo $? > " + shell_quoted(folder / "done") + "; stty -g > " +
                     shell_quoted(folder / "after") + "; exec sleep 60"};

    std::vector<TopLevelWindow> windows;
    EXPECT_TRUE(poll_until([&] {
        windows = windows_titled(run.display(), "bands.tpi \u2014 triplane");
        return windows.size() == 1;
    })) << "no window titled after the picture";

    run.type_into_terminal("q");
    const std::string modes_after = line_written(folder / "after");
    EXPECT_EQ(read_text(folder / "done"), "0\n");
    EXPECT_EQ(modes_after, read_text(folder / "before"));
    EXPECT_TRUE(windows_titled(run.display(), "bands.tpi \u2014 triplane").empty());

    // Nothing but the cursor in the terminal's first cell: an echoed key would stand there and
    // move the cursor on.
    const std::optional<TopLevelWindow> terminal = run.terminal_window();
    ASSERT_TRUE(terminal);
    constexpr int border = 1;      // the X window's own, outside its width and height
    constexpr int cell_width = 6;  // the "fixed" font
    int lit = 0;
    EXPECT_TRUE(poll_until([&] {
        const Screenshot shot = take_screenshot(run.display());
        lit = 0;
        for (int y = terminal->y + border; y < terminal->y + border + terminal->height; ++y) {
            for (int x = terminal->x + border + cell_width; x < terminal->x + border + terminal->width;
                 ++x) {
                lit += shot.at(x, y) != std::array<std::uint8_t, 3>{0x12, 0x34, 0x56};
            }
        }
        return lit == 0;
    }, 5s)) << lit << " pixels of text in the terminal";
}

}  // namespace
}  // namespace triplane::testing
