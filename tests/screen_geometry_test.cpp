#include "platform/screen_geometry.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace triplane::platform {
namespace {

TEST(FitMonitorShape, LargestFourByThreeInsideTheArea) {
    struct Case {
        PixelSize area;
        PixelSize expected;
    };
    const std::vector<Case> cases{
        {{640, 480}, {640, 480}},    // exact
        {{1000, 480}, {640, 480}},   // height limits
        {{640, 1000}, {640, 480}},   // width limits
        {{721, 1000}, {721, 541}},   // rounded to nearest: 540.75
        {{722, 541}, {721, 541}},    // height limits: 721.33 rounds down
        {{2000, 101}, {135, 101}},   // height limits: 134.67 rounds up, still inside
        {{1, 1}, {1, 1}},
        {{3, 1}, {1, 1}},
        {{0, 100}, {0, 0}},
        {{100, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit_monitor_shape(c.area), c.expected) << c.area.width << "x" << c.area.height;
    }
}

}  // namespace
}  // namespace triplane::platform
