#pragma once
// sRGB bytes and linear light: averages, mixes and errors of light are only right in linear
// light, while files hold sRGB bytes.

#include <array>
#include <cstdint>

namespace triplane::platform {

// Linear light (0 to 1) of an sRGB value (0 to 1).
double srgb_to_linear(double value);

// Linear light of each sRGB byte value, computed once.
const std::array<float, 256>& linear_light_of_bytes();

}  // namespace triplane::platform
