/*
 * Builds byte vectors for tests from text, repeats and joins: hex("C0 80") + repeated(3, 0xFF)
 * gives five bytes.
 */
#pragma once
// Byte strings written the way they read in a hex dump: "C0 80 41".

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace triplane::testing {

inline std::vector<std::uint8_t> hex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::istringstream in{text};
    std::string byte;
    while (in >> byte) {
        // Text that is not a hex number makes stoul throw; a value above FF keeps its low eight
        // bits.
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
    }
    return bytes;
}

inline std::vector<std::uint8_t> repeated(std::size_t n, std::uint8_t value) {
    return std::vector<std::uint8_t>(n, value);
}

inline std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a,
                                           const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace triplane::testing
