/*
 * Defines display and keyboard functions that append each call to one shared list and return at
 * once. The list lasts as long as the process, so calls pile up across tests until someone clears
 * it.
 */
#include "support/recording_services.hpp"

#include "display/graphics_service.hpp"

namespace triplane::testing {

std::vector<RecordedCall>& recorded_calls() {
    static std::vector<RecordedCall> calls;
    return calls;
}

}  // namespace triplane::testing

using triplane::testing::recorded_calls;

std::int16_t set_video_mode(std::int16_t mode) {
    recorded_calls().push_back({"set_video_mode", mode, 0, 0, {}});
    return 1;
}

void clear_screen() { recorded_calls().push_back({"clear_screen", 0, 0, 0, {}}); }

void put_image(std::int16_t x, std::int16_t y, const std::uint8_t* picture, std::int16_t action) {
    // Always copies row_image_size bytes, so `picture` must point to at least that many.
    recorded_calls().push_back(
        {"put_image", x, y, action, {picture, picture + row_image_size}});
}

int wait_key() {
    recorded_calls().push_back({"wait_key", 0, 0, 0, {}});
    return 0;
}
