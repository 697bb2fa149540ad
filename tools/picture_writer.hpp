#pragma once
// Turns a canvas into a picture file: the header, then each row's three bit planes coded by the
// row encoder, each behind its record length.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "sample_canvas.hpp"

namespace triplane::samples {

// Row y as the file's rows hold it before coding: planes 0, 1 and 2 of the plane stride each,
// bit 7 of a byte its leftmost pixel; plane k holds bit k of each pixel's value, and the
// padding past the width is zero.
std::vector<std::uint8_t> decoded_row(const SampleCanvas& canvas, int y);

// The whole file, in memory.
std::vector<std::uint8_t> picture_bytes(const SampleCanvas& canvas);

// Writes the file through the output file writer: a regular file is replaced through a
// temporary one beside it, so a failure never leaves a partial picture under `path`. Throws
// std::runtime_error with a sentence naming the file.
void write_picture(const SampleCanvas& canvas, const std::filesystem::path& path);

}  // namespace triplane::samples
