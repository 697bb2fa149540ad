#pragma once
// A stand-in for the display and keyboard services that records every call, for testing the
// viewer's drawing code without a host.

#include <cstdint>
#include <string>
#include <vector>

#include "display/row_image.hpp"

namespace triplane::testing {

struct RecordedCall {
    std::string name;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t action = 0;
    std::vector<std::uint8_t> picture;  // the row image as put_image saw it
};

std::vector<RecordedCall>& recorded_calls();

}  // namespace triplane::testing
