/*
 * Draws the icon as overlapping squares on a canvas and turns that canvas into a palette PNG. Each
 * square sets its own bit in the pixels it covers, so overlaps combine into values up to 7 without
 * any blending. The outline is not on the canvas: it is worked out at writing time from the clear
 * pixels near a square. Positions are kept in grid units and scaled to pixels through one rounding
 * helper, so edges and outline follow the same rule at each size.
 */
#include "icon.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/output_file.hpp"
#include "platform/png_writer.hpp"
#include "platform/video_modes.hpp"

namespace triplane::samples {

namespace {

// The drawing on a 256-unit grid, as in data/triplane.svg: squares of 160 units, each 32 units
// further right and down than the last; plane 0 (blue) top left, plane 2 (red) bottom right.
constexpr int grid = 256;
constexpr int square_side = 160;
// The last square ends at 16 + 2 * 32 + 160 = 240, leaving 16 units on both sides, which is room
// for the 8-unit outline.
constexpr int first_square = 16;
constexpr int square_step = 32;
constexpr int outline_units = 8;
constexpr int plane_count = 3;

// A grid position at `size` pixels, rounded to the nearest pixel edge.
int to_pixels(int units, int size) { return (units * size + grid / 2) / grid; }

// Palette index of the outline; 1 to 7 are the plane values themselves.
constexpr std::uint8_t outline_index = 8;
// Where the upper eight colours start in the standard palette: value v shows as entry 8 + v, and
// entry 8 itself colours the outline.
constexpr int colour_display_first_colour = 8;

}  // namespace

SampleCanvas make_icon(int size) {
    if (size < min_icon_size || size > max_icon_size) {
        throw std::invalid_argument("an icon is " + std::to_string(min_icon_size) + " to " +
                                    std::to_string(max_icon_size) + " pixels, not " +
                                    std::to_string(size));
    }
    SampleCanvas canvas{size, size};
    for (int plane = 0; plane < plane_count; ++plane) {
        // Both edges are rounded from grid positions, rather than adding a rounded side to the
        // start. At size 16 plane 0 covers pixels 1 to 10 and plane 2 covers 5 to 14.
        const int start = to_pixels(first_square + plane * square_step, size);
        const int end = to_pixels(first_square + plane * square_step + square_side, size);
        for (int y = start; y < end; ++y) {
            for (int x = start; x < end; ++x) {
                // Adds this plane's bit and keeps the earlier ones: where planes 0 and 1 overlap
                // the value is 1 | 2 = 3, and where all three do it is 7.
                canvas.set(x, y, canvas.at(x, y) | (1 << plane));
            }
        }
    }
    return canvas;
}

// At size 16 the 8 units are half a pixel, which rounds up to 1; anything smaller would round to 0
// without the lower bound.
int icon_outline_width(int size) { return std::max(1, to_pixels(outline_units, size)); }

void write_icon_png(const SampleCanvas& icon, const std::filesystem::path& path) {
    const int size = icon.width();
    const int outline = icon_outline_width(size);
    // One palette index a pixel; a clear pixel near a plane becomes the outline.
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(size) * static_cast<std::size_t>(icon.height()));
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < size; ++x) {
            std::uint8_t index = static_cast<std::uint8_t>(icon.at(x, y));
            // Searches a square of `outline` pixels each way, so corners stay square. The test
            // reads the canvas, not `indices`, so outline pixels never spawn more outline. Setting
            // index ends this loop too, since the break leaves only the inner one.
            for (int dy = -outline; index == 0 && dy <= outline; ++dy) {
                for (int dx = -outline; dx <= outline; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < size && ny < icon.height() && icon.at(nx, ny) != 0) {
                        index = outline_index;
                        break;
                    }
                }
            }
            indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)] = index;
        }
    }

    std::array<platform::Rgb8, outline_index + 1> palette{};
    // Index 0 keeps its zero colour, which does not show because its alpha is 0.
    for (int value = 1; value <= max_pixel_value; ++value) {
        palette[static_cast<std::size_t>(value)] =
            platform::standard_palette[static_cast<std::size_t>(colour_display_first_colour + value)];
    }
    palette[outline_index] = platform::standard_palette[colour_display_first_colour];
    const std::array<std::uint8_t, 1> alpha{0};  // index 0 clear, every other one opaque

    platform::PngLayout layout;
    layout.width = static_cast<std::uint32_t>(size);
    layout.height = static_cast<std::uint32_t>(icon.height());
    layout.colour = platform::PngColour::palette;
    layout.bit_depth = 8;
    layout.palette = palette;
    layout.palette_alpha = alpha;
    layout.compression_level = 9;
    const platform::OutputResult result =
        platform::write_output_file(path.string(), {}, [&](std::FILE* file) {
            platform::PngRowWriter png;
            if (!png.start(file, layout)) {
                return false;
            }
            for (int y = 0; y < icon.height(); ++y) {
                if (!png.write_row(indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(size))) {
                    return false;
                }
            }
            return png.finish();
        });
    if (!result.ok()) {
        throw std::runtime_error("Could not write " + path.string() + ": " +
                                 platform::describe(result) + ".");
    }
}

}  // namespace triplane::samples
