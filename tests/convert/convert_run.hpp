#pragma once
// Runs the built triplane-convert and reads what it wrote, for the converter's tests.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace triplane::testing {

ProcessResult convert(const std::vector<std::string>& args);

// The fields of a PNG's header chunk.
struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bit_depth = 0;
    int colour_type = 0;  // 0 grey, 2 RGB, 3 palette
};
std::optional<PngHeader> png_header(const std::filesystem::path& path);

// The names of every file and folder under `folder`, relative to it, sorted.
std::vector<std::string> names_under(const std::filesystem::path& folder);

}  // namespace triplane::testing
