#pragma once
// Reads a picture file back through the row decoder and compares it with a canvas.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sample_canvas.hpp"

namespace triplane::samples::testing {

// The header names the canvas's size, each record decodes to its row pixel for pixel with
// zero padding past the width, and the file ends with the last record.
::testing::AssertionResult decodes_to(const std::vector<std::uint8_t>& file,
                                      const SampleCanvas& canvas);

}  // namespace triplane::samples::testing
