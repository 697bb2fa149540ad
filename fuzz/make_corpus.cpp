// Writes the fuzz targets' seed inputs into fuzz/corpus/<what>/: rows and pictures coded by the
// project's own encoder and sample canvas, PNGs of several kinds from the tests' PNG maker, and
// terminal replies as terminals send them.
// Rebuild them with: cmake --build <dir> --target fuzz-corpus

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/image_format.hpp"
#include "image/row_encoder.hpp"
#include "picture_writer.hpp"
#include "sample_canvas.hpp"
#include "support/png_file.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// An older seed of the same name is replaced. The folder must already exist, since an ofstream
// creates the file but not its folders.
void write_seed(const fs::path& path, const Bytes& bytes) {
    std::ofstream out{path, std::ios::binary | std::ios::trunc};
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state through the write, so this one test covers
    // both; main turns the exception into a message and exit code 1.
    if (!out) {
        throw std::runtime_error{"Could not write " + path.string() + "."};
    }
}

// The decoder's input: the count, little-endian, then the row the encoder makes of `decoded`.
Bytes decoder_seed(const Bytes& decoded) {
    // The count has to fit 16 bits and stay within max_decode_count, because the target reduces it
    // modulo max_decode_count + 1 and a larger one would no longer match the packed row.
    const auto count = static_cast<std::uint16_t>(decoded.size());
    // encode_row needs room for the worst case up front; the length it returns then cuts the
    // buffer down, so no unused bytes end up in the seed.
    Bytes packed(encoded_size_limit(count));
    packed.resize(encode_row(decoded.data(), count, packed.data()));
    Bytes seed{static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>(count >> 8)};
    seed.insert(seed.end(), packed.begin(), packed.end());
    return seed;
}

void write_decoder_seeds(const fs::path& folder) {
    // Four stretches in one row: 60 bytes of 0xFF, 40 of 0x00, 70 of 0x3C and 70 that keep
    // changing. The last two are longer than the 64 bytes one run can hold, so each needs at least
    // two runs.
    Bytes mixed(240);
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        // 37 is odd, so i * 37 modulo 256 does not repeat within 256 steps: the last 70 bytes all
        // differ and offer no repeats to code.
        mixed[i] = i < 60 ? 0xFF : i < 100 ? 0x00 : i < 170 ? 0x3C : static_cast<std::uint8_t>(i * 37);
    }
    write_seed(folder / "empty-row", decoder_seed({}));
    write_seed(folder / "one-byte", decoder_seed({0x81}));
    write_seed(folder / "mixed-240", decoder_seed(mixed));
    // Starts at byte 160, so ten bytes of 0x3C come before the 70 differing ones.
    write_seed(folder / "literal-80", decoder_seed(Bytes(mixed.begin() + 160, mixed.end())));
    // 1920 is 0x0780, stored as 0x80 0x07; the row divides evenly into 30 fills of 64 bytes.
    write_seed(folder / "white-1920", decoder_seed(Bytes(1920, 0xFF)));
    // Bands of 100 bytes cycle through 0x00, 0xFF and 0x55: byte 250 is in band 2 and gets 0x55. A
    // full band exceeds 64 bytes, so its coding has to continue in a second run.
    write_seed(folder / "stripes-largest", decoder_seed([] {
        Bytes row(max_decode_count);
        for (std::size_t i = 0; i < row.size(); ++i) {
            row[i] = (i / 100) % 3 == 0 ? 0x00 : (i / 100) % 3 == 1 ? 0xFF : 0x55;
        }
        return row;
    }()));
    // A last run reaching 63 bytes past the count.
    write_seed(folder / "overrun", Bytes{0x01, 0x00, 0xFF});
}

// The encoder's input: the count, little-endian, then bytes repeated to the count's length.
Bytes encoder_seed(std::uint16_t count, const Bytes& pattern) {
    Bytes seed{static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>(count >> 8)};
    seed.insert(seed.end(), pattern.begin(), pattern.end());
    return seed;
}

void write_encoder_seeds(const fs::path& folder) {
    // With no pattern bytes the target's row_of leaves the row as zeroes, and here the count is 0
    // as well.
    write_seed(folder / "empty-row", encoder_seed(0, {}));
    // Twelve bytes is the longest row the target still compares with its exhaustive search.
    write_seed(folder / "short-mixed", encoder_seed(12, {0x00, 0x00, 0x42, 0xFF, 0x42, 0x42, 0x42, 0x17,
                                                         0x00, 0xFF, 0xFF, 0x99}));
    // The stretches are 70, 65 and 65 equal bytes, then 100 differing ones; 65 is one more than a
    // single run can hold.
    Bytes runs;
    for (std::size_t i = 0; i < 300; ++i) {
        runs.push_back(i < 70 ? 0x00 : i < 135 ? 0xFF : i < 200 ? 0x3C : static_cast<std::uint8_t>(i * 37));
    }
    write_seed(folder / "runs-and-noise", encoder_seed(300, runs));
    write_seed(folder / "largest-striped", encoder_seed(max_decode_count, runs));
    // Bytes(2) starts as zeroes, so the row reads 0x00, 0x42, 0x00, 0x42 and no two neighbours are
    // equal.
    Bytes alternating(2);
    alternating[1] = 0x42;
    write_seed(folder / "largest-alternating", encoder_seed(max_decode_count, alternating));
}

// Bars three pixels wide whose value goes up by one per bar and per row, wrapping at 8: pixel (7,
// 1) gets 7 / 3 + 1 = 3.
triplane::samples::SampleCanvas patterned(int width, int height) {
    triplane::samples::SampleCanvas canvas{width, height};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            canvas.set(x, y, (x / 3 + y) % 8);
        }
    }
    return canvas;
}

// The viewer's input: one byte choosing the mode argument (even: ega, odd: cga), then the file.
Bytes viewer_seed(std::uint8_t mode, const Bytes& file) {
    Bytes seed{mode};
    seed.insert(seed.end(), file.begin(), file.end());
    return seed;
}

void write_viewer_seeds(const fs::path& folder) {
    const Bytes small = triplane::samples::picture_bytes(patterned(16, 2));
    const Bytes odd = triplane::samples::picture_bytes(patterned(33, 5));
    const Bytes wide = triplane::samples::picture_bytes(patterned(700, 2));
    // The leading byte's low bit alone decides the mode, so the same file is run in both.
    write_seed(folder / "small-ega", viewer_seed(0, small));
    write_seed(folder / "small-cga", viewer_seed(1, small));
    write_seed(folder / "odd-width-ega", viewer_seed(0, odd));
    write_seed(folder / "odd-width-cga", viewer_seed(1, odd));
    // 700 pixels exceed the 640 that video modes 16 and 6 show across.
    write_seed(folder / "wider-than-screen", viewer_seed(0, wide));
    // Cut short: inside the header, inside a row's length, inside a row's bytes.
    write_seed(folder / "cut-in-header", viewer_seed(0, Bytes(odd.begin(), odd.begin() + 100)));
    write_seed(folder / "cut-in-length",
               viewer_seed(0, Bytes(odd.begin(), odd.begin() + image_header_size + 1)));
    write_seed(folder / "cut-in-row", viewer_seed(1, Bytes(odd.begin(), odd.end() - 3)));
    // Taller than the file: the header promises more rows than follow.
    Bytes taller = small;
    // Only the low byte changes; the high one is already 0 for a height of 2, so the header now
    // says 100.
    taller[header_height_offset] = 100;
    write_seed(folder / "height-beyond-rows", viewer_seed(0, taller));
    Bytes negative = small;
    // Setting the high byte turns the height 2 into 0xFF02, which is -254 as a signed 16-bit
    // number. The target clamps that to 0 rows, so it accepts only a run that draws none, waits
    // for a key and exits with success.
    negative[header_height_offset + 1] = 0xFF;
    write_seed(folder / "negative-height", viewer_seed(0, negative));
}

// The converter's input: one byte of choices (bit 0: a PNG), then the picture or the PNG.
void write_convert_seeds(const fs::path& folder) {
    using triplane::testing::png_file;
    using triplane::testing::PngKind;
    const Bytes odd = triplane::samples::picture_bytes(patterned(33, 5));
    write_seed(folder / "picture-colour", viewer_seed(0x00, odd));
    write_seed(folder / "picture-monochrome", viewer_seed(0x02, odd));
    // 0x90 sets bits 4 and 7, aspect and size 40; with either one the target stops after to-png
    // and skips the round trip.
    write_seed(folder / "picture-aspect-sized", viewer_seed(0x90, triplane::samples::picture_bytes(patterned(40, 12))));
    // The missing three bytes cut into the last row; without the salvage bit, to_png in the target
    // turns down a picture that is not sound.
    write_seed(folder / "picture-cut-salvaged", viewer_seed(0x20, Bytes(odd.begin(), odd.end() - 3)));
    const auto rgb = [](int x, int y) {
        return std::array<std::uint16_t, 4>{static_cast<std::uint16_t>(x * 40), static_cast<std::uint16_t>(y * 60),
                                            static_cast<std::uint16_t>((x + y) * 20), 255};
    };
    write_seed(folder / "png-rgb", viewer_seed(0x01, png_file(6, 4, PngKind{}, rgb)));
    // 0x05 is bit 0 for a PNG plus 1 in bits 2-3, ordered dithering. Colour type 6 is RGBA, here
    // with 8 bits a sample.
    write_seed(folder / "png-rgba-interlaced-ordered",
               viewer_seed(0x05, png_file(9, 7, PngKind{6, 8, true, {}, {}}, rgb)));
    // A grey PNG has one sample per pixel, so the other three stay 0. The largest is 4 * 9000 + 2
    // * 500 = 37000, which needs the 16-bit depth.
    write_seed(folder / "png-grey-16-monochrome",
               viewer_seed(0x03, png_file(5, 3, PngKind{0, 16, false, {}, {}}, [](int x, int y) {
                   return std::array<std::uint16_t, 4>{static_cast<std::uint16_t>(x * 9000 + y * 500), 0, 0, 0};
               })));
    // 0x09 puts 2 in bits 2-3, no dithering. The samples are palette indices, and modulo 4 keeps
    // them within the four entries that 2 bits can address.
    write_seed(folder / "png-palette-2-undithered",
               viewer_seed(0x09, png_file(7, 2, PngKind{3, 2, false, {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {255, 255, 255}}, {128}},
                                          [](int x, int y) {
                                              return std::array<std::uint16_t, 4>{static_cast<std::uint16_t>((x + y) % 4), 0, 0, 0};
                                          })));
}

void write_terminal_seeds(const fs::path& folder) {
    // Window size bytes: 80 columns, 24 rows, 640x384 pixels; then split bytes before chunks.
    const std::string window = "\x50\x18\x28\x18";
    // In "split-reply" the split bytes 2, 3 and 0x83 deliver one reply as ESC [, then ?62, then
    // ;4c, with the line going quiet only after the last. In "keys", 0x0f brings 15 bytes and 0x8f
    // asks for 15 more, but the target limits that to the single ESC left. The literal is broken
    // before abc because \x would otherwise take those letters as further hex digits.
    const std::pair<const char*, std::string> seeds[] = {
        {"keys", "\x0f" "abc\x1b[A\x1bOP\xc3\xa9q\x1bx\r\x8f" "\x1b"},
        {"device-attributes", "\x8f\x1b[?62;4;22c"},
        {"kitty-reply", "\x8f\x1b_Gi=31;OK\x1b\\"},
        {"cell-size", "\x0f\x1b[6;16;8t\x8f\x1b[4;384;640t"},
        {"sixel-registers", "\x8f\x1b[?1;0;256S\x8f\x1b[?2;0;1000;800S"},
        {"split-reply", "\x02\x1b[\x03?62\x83;4c"},
        {"paste-and-osc", "\x0f\x1b[200~hi\x1b[201~\x8f\x1b]11;rgb:0/0/0\a"},
    };
    for (const auto& [name, chunks] : seeds) {
        const std::string text = window + chunks;
        write_seed(folder / name, Bytes(text.begin(), text.end()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    try {
        const fs::path corpus{argv[1]};
        // These folders have to exist before the writers below run; create_directories accepts
        // ones already there, so the corpus can be rebuilt in place.
        for (const char* what : {"decoder", "encoder", "viewer", "convert", "terminal_input"}) {
            fs::create_directories(corpus / what);
        }
        write_decoder_seeds(corpus / "decoder");
        write_encoder_seeds(corpus / "encoder");
        write_viewer_seeds(corpus / "viewer");
        write_convert_seeds(corpus / "convert");
        write_terminal_seeds(corpus / "terminal_input");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
