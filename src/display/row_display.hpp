#pragma once
// Turns each decoded row into the row image for the display in use and draws it on its
// screen row. Colour display: decoded planes 0-2 become bit planes 0-2 and bit plane 3 is set,
// so every pixel shows one of the colours 8-15. Monochrome display: a pixel is lit only where
// all three decoded planes are set. Right of the picture, both show white.

#include <cstdint>

enum class display_kind { colour, monochrome };

// Writes the row image's head and clears its plane rows.
void init_row_image();

// Fixes, for the whole run, the display and where the decoded planes start.
void setup_row_display(display_kind kind, std::uint16_t width);

// Builds the row image from the decoded row and draws it at the left edge of screen row y.
void draw_row(std::int16_t y);

// The bytes taken from each decoded plane on the colour display: the width up to 640 in whole
// bytes, never more than a plane holds (widths whose plane stride wraps to 0 take none).
std::uint16_t colour_copy_length(std::uint16_t width);

// The row builders, over buffers the caller owns. `decoded` holds the three planes back to back.
void build_colour_row(const std::uint8_t* decoded, std::uint16_t plane_stride,
                      std::uint16_t copy_length, std::uint8_t* row_image);
void build_monochrome_row(const std::uint8_t* decoded, std::uint16_t plane_stride,
                          std::uint8_t* row_image);
