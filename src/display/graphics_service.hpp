#pragma once
// The display and keyboard services the viewer draws through. The viewer only declares them;
// the host layer defines them (an emulated display adapter), and tests link a recording stand-in.

#include <cstdint>

// The graphics modes: 640x200 in 2 colours from one bit plane, 640x350 in 16 from four.
inline constexpr std::int16_t monochrome_video_mode = 6;
inline constexpr std::int16_t monochrome_mode_width = 640;
inline constexpr std::int16_t monochrome_mode_height = 200;
inline constexpr std::int16_t monochrome_mode_bit_planes = 1;
inline constexpr std::int16_t colour_video_mode = 16;
inline constexpr std::int16_t colour_mode_width = 640;
inline constexpr std::int16_t colour_mode_height = 350;
inline constexpr std::int16_t colour_mode_bit_planes = 4;

inline constexpr std::int16_t start_video_mode = -1;  // the mode that was active at start
inline constexpr std::int16_t put_image_replace = 3;  // covered pixels take the picture's

// Nonzero when the mode was set; zero, with nothing changed, when the display can't show it.
std::int16_t set_video_mode(std::int16_t mode);

// Sets every pixel of the screen to colour 0.
void clear_screen();

// Draws a planar picture (width word, height word, then one plane row per bit plane of the
// mode) with its top-left pixel at (x, y). A picture not wholly on the screen is not drawn.
void put_image(std::int16_t x, std::int16_t y, const std::uint8_t* picture, std::int16_t action);

// Blocks until one key is pressed and reads it without echo.
int wait_key();
