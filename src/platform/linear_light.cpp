/*
 * Converts sRGB to linear light, by formula or from a table of all 256 bytes.
 */
#include "platform/linear_light.hpp"

#include <cmath>
#include <cstddef>

namespace triplane::platform {

double srgb_to_linear(double value) {
    // Byte 10 (0.0392) takes the straight part, byte 11 (0.0431) the power.
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

const std::array<float, 256>& linear_light_of_bytes() {
    // Built on the first call; concurrent callers wait for it.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            t[i] = static_cast<float>(srgb_to_linear(static_cast<double>(i) / 255.0));
        }
        return t;
    }();
    return table;
}

}  // namespace triplane::platform
