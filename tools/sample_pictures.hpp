#pragma once
// The sample pictures in examples/, drawn the same way every time.

#include <span>

#include "sample_canvas.hpp"

namespace triplane::samples {

// 640×350, the whole colour screen: the eight colours in labelled bars, a grey gradient, line
// fans, a circle that looks round only when the pixel shape is right, and the font. Everything
// in white stays visible on the monochrome display, which shows only white.
SampleCanvas make_test_card();

// 800×480, larger than any screen: a frame round its edges and a labelled coordinate grid, so
// what the screen cuts off is plain to see.
SampleCanvas make_oversize_picture();

// 640×350, a drawn landscape with a caption: flat areas, dithered sky and fields, lines and
// text, so its rows hold the mix of fills, repeats and literals a real picture has.
SampleCanvas make_scene();

struct SamplePicture {
    const char* file_name;
    SampleCanvas (*make)();
};

std::span<const SamplePicture> sample_pictures();

}  // namespace triplane::samples
