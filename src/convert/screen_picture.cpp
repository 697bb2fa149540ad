/*
 * Runs the viewer inside this process and turns the screen it leaves into a PNG.
 * draw_viewer_screen points the one adapter pointer at a new adapter and calls draw_picture, whose
 * drawing comes back through the global display functions further down. Those functions use the
 * pointer unchecked, so they may be called only during such a run. The two PNG writers work
 * afterwards, on the finished adapter that the caller then owns.
 */
#include "convert/screen_picture.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "convert/whole_picture.hpp"
#include "platform/png_writer.hpp"

#include "display/exit_codes.hpp"
#include "display/graphics_service.hpp"
#include "viewer/buffers.hpp"
#include "viewer/viewer.hpp"

namespace triplane::convert {

namespace {

// The adapter the display services below draw on, while a run holds viewer_turn.
platform::EmulatedAdapter* screen = nullptr;
// Guards both the pointer above and the viewer's buffers. The display functions read the pointer
// without locking, because they run inside draw_picture while the lock is already held, and one
// thread may not lock a std::mutex twice.
std::mutex viewer_turn;

}  // namespace

std::unique_ptr<platform::EmulatedAdapter> draw_viewer_screen(
    std::FILE* stream, platform::AdapterKind kind, display_kind requested) {
    auto adapter = std::make_unique<platform::EmulatedAdapter>(kind);
    const std::lock_guard<std::mutex> turn{viewer_turn};
    // Clearing comes after taking the turn, or it could wipe the buffers of a run that is still
    // drawing.
    clear_viewer_buffers();
    screen = adapter.get();
    const int code = draw_picture(stream, requested);
    screen = nullptr;
    if (code != exit_success) {
        return nullptr;
    }
    return adapter;
}

// The parameter hides the file's pointer of the same name, so no turn is needed here.
bool write_stretched_screen_png(std::FILE* file, const platform::EmulatedAdapter& screen) {
    const platform::VideoMode& mode = screen.mode();
    const auto width = static_cast<std::uint32_t>(mode.width);
    const auto height = static_cast<std::uint32_t>(mode.height);
    std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
    screen.copy_rgb(rgb);
    // The shape follows the mode the adapter ended in, not the display requested, which the viewer
    // may have given up for monochrome.
    const display_kind display =
        mode.number == platform::colour_mode.number ? display_kind::colour : display_kind::monochrome;
    WholePictureOptions stretch;
    stretch.display = display;
    stretch.aspect = true;
    const platform::PngLayout layout{width, output_height(height, stretch), platform::PngColour::rgb,
                                     8, {}, 1, 1};
    platform::PngRowWriter png;
    if (!png.start(file, layout)) {
        return false;
    }
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        const std::uint32_t row = source_row(y, height, layout.height);
        if (!png.write_row(rgb.data() + std::size_t{row} * width * 3)) {
            return false;
        }
    }
    return png.finish();
}

bool write_sized_screen_png(std::FILE* file, const platform::EmulatedAdapter& screen, int longer) {
    const platform::VideoMode& mode = screen.mode();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(mode.width) * mode.height * 3);
    screen.copy_rgb(rgb);
    WholePictureOptions sized;
    sized.size = longer;
    sized.display =
        mode.number == platform::colour_mode.number ? display_kind::colour : display_kind::monochrome;
    return write_sized_rgb(file, rgb, {mode.width, mode.height}, sized.display, sized);
}

}  // namespace triplane::convert

// The display and keyboard services the viewer's row loop calls, on the adapter of the run.

using triplane::convert::screen;

std::int16_t set_video_mode(std::int16_t number) {
    if (number == start_video_mode) {
        screen->set_text_mode();
        return 1;
    }
    const std::optional<triplane::platform::VideoMode> mode =
        triplane::platform::find_video_mode(number);
    if (!mode || !screen->can_show(*mode)) {
        return 0;
    }
    screen->set_graphics_mode(*mode);
    return 1;
}

void clear_screen() {
    if (screen->in_graphics_mode()) {
        screen->clear();
    }
}

void put_image(std::int16_t x, std::int16_t y, const std::uint8_t* picture, std::int16_t action) {
    screen->put_image(x, y, picture, action);
}

// The screen is taken once the rows are drawn; no key is waited for.
int wait_key() { return 0; }
