#pragma once
// triplane-convert from-png for one input: reads the PNG a row at a time, dithers each row to
// what the chosen display shows, and writes the picture through the output file writer.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "convert/dithering.hpp"
#include "convert/job_result.hpp"
#include "convert/png_source.hpp"

namespace triplane::convert {

struct FromPngOptions {
    display_kind display = display_kind::colour;
    DitherKind dither = DitherKind::diffusion;
    bool force = false;  // replace an existing regular file at the output
};

JobResult convert_from_png(const std::string& input, const std::string& output,
                           const FromPngOptions& options, std::atomic<std::uint64_t>& rows_done);

// Writes the picture of the PNG `source` reads to `file`: the header, then one record a row.
// False when the PNG could not be read (`source.error()` says why) or the picture could not be
// written (the stream says why).
bool write_picture_of_png(PngSource& source, std::FILE* file, const FromPngOptions& options,
                          std::atomic<std::uint64_t>& rows_done);

// The plane bytes of a row of pixel values 0-7 (bit k in plane k), `width` pixels: three planes
// of plane_stride(width) bytes, bit 7 of a byte its leftmost pixel, every bit past the width set
// in all three planes (so both displays show white there, as right of any narrower picture).
void pack_planes(const std::uint8_t* values, std::uint16_t width, std::uint8_t* planes);

}  // namespace triplane::convert
