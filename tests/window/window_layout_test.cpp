#include "platform/window/window_layout.hpp"

#include <gtest/gtest.h>

namespace triplane::platform {
namespace {

struct InitialSizeCase {
    PixelSize desktop;
    PixelSize window;
};

TEST(WindowLayout, NewWindowIsFourByThreeAndFitsTheDesktop) {
    const InitialSizeCase cases[] = {
        {{1920, 1080}, {960, 720}},  // room to spare: the comfortable size
        {{1280, 1024}, {960, 720}},
        {{1024, 768}, {920, 690}},   // a tenth kept free for panels and decorations
        {{800, 600}, {720, 540}},
        {{600, 1024}, {540, 405}},   // a portrait desktop: the width decides
        {{0, 0}, {960, 720}},        // desktop size unknown
    };
    for (const InitialSizeCase& c : cases) {
        EXPECT_EQ(initial_window_size(c.desktop), c.window)
            << "desktop " << c.desktop.width << "x" << c.desktop.height;
    }
}

struct AreaCase {
    PixelSize drawable;
    PixelArea picture;
};

TEST(WindowLayout, PictureIsTheLargestCentredFourByThreeArea) {
    const AreaCase cases[] = {
        {{960, 720}, {0, 0, 960, 720}},
        {{1000, 400}, {233, 0, 533, 400}},  // wider: bars left and right
        {{400, 1000}, {0, 350, 400, 300}},  // taller: bars above and below
        {{1001, 751}, {0, 0, 1001, 751}},   // within rounding of 4:3: no bars
        {{1, 1}, {0, 0, 1, 1}},
    };
    for (const AreaCase& c : cases) {
        EXPECT_EQ(picture_area(c.drawable), c.picture)
            << "drawable " << c.drawable.width << "x" << c.drawable.height;
    }
}

}  // namespace
}  // namespace triplane::platform
