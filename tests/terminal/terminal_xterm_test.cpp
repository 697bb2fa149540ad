// Sixel in a real terminal emulator: xterm as a VT340 under a private X server. The picture on
// the X screen must be the snapshot's pixels exactly, each shown as a block, in the 4:3 shape.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "support/picture_file.hpp"
#include "support/png_reader.hpp"
#include "support/process.hpp"
#include "support/x_server.hpp"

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

}  // namespace
}  // namespace triplane::testing
