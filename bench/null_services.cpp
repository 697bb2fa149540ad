// Display services that do nothing, so the benchmarks time the viewer's own work per row.

#include "display/graphics_service.hpp"

std::int16_t set_video_mode(std::int16_t /*mode*/) { return 1; }
void clear_screen() {}
void put_image(std::int16_t /*x*/, std::int16_t /*y*/, const std::uint8_t* /*picture*/,
               std::int16_t /*action*/) {}
int wait_key() { return 0; }
