#pragma once
// The yardsticks' own reading of a picture: a plain decoder of the file and the colour display's
// 640x350 screen as it shows the picture, one palette index a pixel. Written apart from
// triplane's code, so the yardsticks measure what a minimal program needs, and a test compares
// their screen with triplane's.

#include <array>
#include <cstdint>
#include <optional>

namespace yardstick {

inline constexpr int screen_width = 640;
inline constexpr int screen_height = 350;

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// The 16 colours the colour mode loads, 0-63 on the adapter scaled to 0-255.
inline constexpr std::array<Rgb, 16> palette{{
    {0, 0, 0},      {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},    {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},   {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},  {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
}};

// One palette index a pixel, rows top down.
using Screen = std::array<std::array<std::uint8_t, screen_width>, screen_height>;

// Expands one row's runs into `out`: fills of 0xFF or 0x00, literal bytes, one byte repeated.
// A run is written whole, so `out` has room for count + 63 bytes. False when the runs need
// more bytes than `packed` holds.
bool decode_row(const std::uint8_t* packed, unsigned packed_size, std::uint8_t* out,
                unsigned count);

// Fills `screen` with the colour display's view of the picture at `path`. False (with a message
// on standard error) when the file can't be opened, ends at a row's length, or is beyond what
// this plain reader takes (a record longer than 2048 bytes, a width above 5280).
bool load_screen(const char* path, Screen& screen);

// The screen as 8-bit RGB, three bytes a pixel.
void screen_to_rgb(const Screen& screen, std::uint8_t* rgb);

// The command line FILE A B of the sized yardsticks, A and B at least `least_a` and `least_b`.
struct SizedRequest {
    const char* file;
    int a;
    int b;
};
// Nothing (with `usage` on standard error) when the command line is not that.
std::optional<SizedRequest> parse_sized_request(int argc, char** argv, const char* usage,
                                                int least_a = 1, int least_b = 1);

}  // namespace yardstick
