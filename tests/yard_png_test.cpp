// The benchmarks' yardstick for the snapshot, yard-png, shows the same screen as the viewer: its
// PNG and the viewer's headless snapshot of each sample have the same size, pixels and pixel
// shape, so timing one against the other compares the same work.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/png_reader.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
using triplane::testing::ProcessOptions;
using triplane::testing::read_png;
using triplane::testing::run_process;

TEST(YardPng, WritesTheViewersScreenPixelForPixel) {
    triplane::testing::TempDir directory;
    // The scene and the test card fill the screen; the oversize picture is cut at its edges.
    for (const char* name : {"scene.tpi", "testcard.tpi", "oversize.tpi"}) {
        const fs::path picture = fs::path{TRIPLANE_EXAMPLES_DIR} / name;
        const fs::path snapshot = directory.path() / "snapshot.png";
        const fs::path yardstick = directory.path() / "yardstick.png";

        ProcessOptions viewer;
        viewer.args = {triplane::testing::triplane_binary(), "ega", picture.string()};
        viewer.env = {{"TRIPLANE_OUTPUT", "headless"}, {"TRIPLANE_SNAPSHOT", snapshot.string()}};
        ASSERT_EQ(run_process(viewer).exit_code, 0) << name;
        ProcessOptions yard;
        yard.args = {YARD_PNG_BINARY, picture.string(), yardstick.string()};
        const auto result = run_process(yard);
        ASSERT_EQ(result.exit_code, 0) << name << ": " << result.err;

        const auto expected = read_png(snapshot);
        const auto written = read_png(yardstick);
        ASSERT_TRUE(expected.has_value() && written.has_value()) << name;
        EXPECT_EQ(written->width, expected->width) << name;
        EXPECT_EQ(written->height, expected->height) << name;
        EXPECT_EQ(written->pixels_per_unit_x, expected->pixels_per_unit_x) << name;
        EXPECT_EQ(written->pixels_per_unit_y, expected->pixels_per_unit_y) << name;
        EXPECT_TRUE(written->rgb == expected->rgb) << name << ": the pixels differ";
    }
}

}  // namespace
