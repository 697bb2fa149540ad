// Turning a canvas into a picture file, and writing it safely.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "picture_check.hpp"
#include "picture_writer.hpp"
#include "support/process.hpp"

namespace {

using triplane::samples::SampleCanvas;
namespace fs = std::filesystem;

// An odd width, so the rows carry padding, and every value somewhere.
SampleCanvas small_canvas() {
    SampleCanvas canvas(13, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 13; ++x) {
            // Since 3 and 8 share no factor, any eight neighbours in a row take all eight values:
            // row 0 starts 0, 3, 6, 1, 4, 7, 2, 5. The y term shifts the pattern so that the rows
            // differ.
            canvas.set(x, y, (x * 3 + y * 5) % 8);
        }
    }
    return canvas;
}

TEST(PictureWriter, DecodedRowHoldsThreePlanesLeftmostPixelInBit7) {
    SampleCanvas canvas(13, 1);
    // Pixels 0, 7 and 8 test both ends of a byte and the step into the next, each in a plane of
    // its own. Pixel 12 sets all three planes, giving the 0x08 in each plane's second byte; in the
    // last plane it joins pixel 8's 0x80 to make 0x88.
    canvas.set(0, 0, 1);
    canvas.set(7, 0, 2);
    canvas.set(8, 0, 4);
    canvas.set(12, 0, 7);
    // Two bytes a plane: 13 pixels round up to one 16-pixel word.
    const std::vector<std::uint8_t> expected{0x80, 0x08, 0x01, 0x08, 0x00, 0x88};
    EXPECT_EQ(triplane::samples::decoded_row(canvas, 0), expected);
}

TEST(PictureWriter, PictureDecodesBackToTheCanvas) {
    const SampleCanvas canvas = small_canvas();
    EXPECT_TRUE(triplane::samples::testing::decodes_to(triplane::samples::picture_bytes(canvas),
                                                       canvas));
}

TEST(PictureWriter, WritesTheWholeFileAndReplacesAnOlderOne) {
    triplane::testing::TempDir directory;
    const fs::path path = directory.path() / "picture.tpi";
    // The older file is longer than the new one, so a write that did not replace it whole would
    // leave a tail behind.
    triplane::testing::write_file(path, std::vector<std::uint8_t>(5000, 0x33));
    // The mask belongs to the whole process. It is fixed here so the expected permissions do not
    // depend on who runs the test, and put back right after the write.
    const mode_t old_mask = ::umask(022);
    const SampleCanvas canvas = small_canvas();
    triplane::samples::write_picture(canvas, path);
    ::umask(old_mask);

    EXPECT_EQ(triplane::testing::read_file(path), triplane::samples::picture_bytes(canvas));
    // 0644 is 0666 less the mask. A file left with the 0600 that mkstemp gives would fail here.
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0644));
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator{}),
              1);
}

// A failure names the file, leaves what was there alone and no temporary file behind.
TEST(PictureWriter, FailureNamesTheFileAndLeavesNothingBehind) {
    triplane::testing::TempDir directory;
    const fs::path occupied = directory.path() / "occupied.tpi";
    // A directory at the target path cannot be replaced by a file, and the second target has no
    // parent directory, so the two writes fail for different reasons.
    fs::create_directory(occupied);
    triplane::testing::write_file(occupied / "inside", {1, 2, 3});
    const fs::path targets[] = {occupied, directory.path() / "missing" / "picture.tpi"};
    for (const fs::path& target : targets) {
        try {
            triplane::samples::write_picture(small_canvas(), target);
            // Reached when nothing was thrown; the loop still goes on to the next target.
            ADD_FAILURE() << "no error for " << target;
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("Could not write " + target.string() + ": "),
                      std::string::npos)
                << message;
            EXPECT_EQ(message.back(), '.') << message;
        }
    }
    EXPECT_EQ(triplane::testing::read_file(occupied / "inside"),
              (std::vector<std::uint8_t>{1, 2, 3}));
    // The one entry is the occupied directory: no temporary file is left, and the missing parent
    // was not created.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory.path()), fs::directory_iterator{}),
              1);
}

}  // namespace
