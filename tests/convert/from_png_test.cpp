// from-png: PNGs of the eight colours come back exactly whatever the dithering, every record
// decodes to the planes coded with the pad bits set, refused sizes leave nothing, every kind of
// PNG is read, and dithering keeps an area's light.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "convert_run.hpp"
#include "image/image_format.hpp"
#include "image/row_decoder.hpp"
#include "image/run_walk.hpp"
#include "platform/video_modes.hpp"
#include "support/picture_file.hpp"
#include "support/png_file.hpp"
#include "support/png_reader.hpp"

namespace triplane::testing {
namespace {

namespace fs = std::filesystem;
using Rgb = std::array<std::uint8_t, 3>;
using Samples = std::array<std::uint16_t, 4>;

// The eight colours are palette entries 8 to 15: value 0 is entry 8, the darkest, and value 7 is
// entry 15, white. value must be 0 to 7.
Rgb colour_of(int value) {
    const platform::Rgb8 c = platform::standard_palette[static_cast<std::size_t>(8 + value)];
    return {c.red, c.green, c.blue};
}

// Neighbours in a row differ by 5 or 6 modulo 8, so no two are equal. Without x / 7 the row would
// repeat every eight pixels and each plane would be one byte over and over. For example, x = 7, y
// = 1 gives 35 + 3 + 1 = 39, which is 7.
int pattern(int x, int y) { return (x * 5 + y * 3 + x / 7) % 8; }

// Turns an sRGB byte, 0 to 255, into linear light, 0 to 1. Averages of light only hold on this
// scale: byte 128 is about 0.216, not a half.
double linear(double byte) {
    const double v = byte / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// A picture file read back: its header and each row's planes as decode_row gives them.
struct ReadPicture {
    Bytes header;
    std::vector<Bytes> rows;
    // In bytes, with the two of the length itself counted.
    std::size_t longest_record = 0;
};

// Walks the records one after another from the end of the header, so the tests can look at a file
// without going through to-png. It returns a value, which gtest's ASSERT macros do not allow, so
// problems are recorded with EXPECT and ADD_FAILURE and the caller goes on; a file shorter than a
// header gives a picture with no rows.
ReadPicture read_picture(const fs::path& path) {
    const Bytes file = read_file(path);
    ReadPicture picture;
    if (file.size() < image_header_size) {
        ADD_FAILURE() << path << " is shorter than a header";
        return picture;
    }
    picture.header.assign(file.begin(), file.begin() + image_header_size);
    // The size of a decoded row, three planes of plane_stride bytes, worked out from the width in
    // the file itself and not from the one a test asked for.
    const std::uint16_t count = decode_count(plane_stride(header_width(file.data())));
    std::size_t at = image_header_size;
    while (at + record_length_size <= file.size()) {
        // The length is big-endian and counts its own two bytes, so 00 05 means that three packed
        // bytes follow and the next record starts five bytes on.
        const std::size_t record = std::size_t{file[at]} << 8 | file[at + 1];
        EXPECT_GE(record, record_length_size);
        EXPECT_LE(at + record, file.size());
        picture.longest_record = std::max(picture.longest_record, record);
        Bytes packed(file.begin() + static_cast<std::ptrdiff_t>(at + record_length_size),
                     file.begin() + static_cast<std::ptrdiff_t>(std::min(at + record, file.size())));
        // decode_row is not told how long its input is, so the record is padded with zeros to the
        // most a row can take: at worst a run byte and a literal byte for each decoded byte, with
        // room for one run more.
        packed.resize(2 * std::size_t{count} + max_run_length);
        // Leaves room for a last run that goes past count; the resize after decoding drops that
        // part.
        Bytes planes(std::size_t{count} + max_run_length);
        decode_row(packed.data(), planes.data(), count);
        planes.resize(count);
        picture.rows.push_back(planes);
        at += std::max(record, record_length_size);
    }
    return picture;
}

// The planes a row of values 0-7 should be coded as: bit k in plane k, every pad bit set.
Bytes expected_planes(int width, const std::function<int(int)>& value) {
    const std::size_t stride = plane_stride(static_cast<std::uint16_t>(width));
    // Starting from all ones leaves the pad bits set. At width 13 a plane has 2 bytes, and its
    // bits 13 to 15 are never cleared below.
    Bytes planes(3 * stride, 0xFF);
    for (int x = 0; x < width; ++x) {
        for (std::size_t plane = 0; plane < 3; ++plane) {
            if (((value(x) >> plane) & 1) == 0) {
                // The leftmost pixel is the highest bit: x = 10 lies in byte 1 of the plane under
                // the mask 0x80 >> 2 = 0x20. The planes follow one another, stride bytes apart.
                planes[plane * stride + static_cast<std::size_t>(x / 8)] &=
                    static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
            }
        }
    }
    return planes;
}

// The pixel value (0-7) of x in a row's planes.
int value_at(const Bytes& planes, int width, int x) {
    const std::size_t stride = plane_stride(static_cast<std::uint16_t>(width));
    int value = 0;
    for (std::size_t plane = 0; plane < 3; ++plane) {
        // Undoes the layout of expected_planes: for x = 10, byte 1 is shifted right by 5, and the
        // bit found in plane k becomes bit k of the value.
        value |= ((planes[plane * stride + static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1) << plane;
    }
    return value;
}

PngSamples eight_colours(const std::function<int(int, int)>& value) {
    // Captures a copy of value, because the returned function is called after the argument may be
    // gone. The fourth sample stays 0, which suits kinds without alpha.
    return [value](int x, int y) {
        const Rgb c = colour_of(value(x, y));
        return Samples{c[0], c[1], c[2], 0};
    };
}

struct Size {
    int width;
    int height;
};

class RoundTrip : public ::testing::TestWithParam<Size> {};

// Through from-png and back through to-png: the same pixels, with every dithering, and the file
// as it should be: a zero header but for the size, records within their limit, each decoding to
// the planes of the pixels with every pad bit set.
TEST_P(RoundTrip, EightColoursComeBackExactly) {
    const Size size = GetParam();
    TempDir dir;
    const fs::path png = dir.path() / "in.png";
    write_file(png, png_file(static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height),
                             PngKind{}, eight_colours(pattern)));
    const auto original = read_png(png);
    ASSERT_TRUE(original);
    // Pixels that already have one of the eight colours leave no error to spread, so each
    // dithering must give the same rows.
    for (const char* dither : {"diffusion", "none", "ordered"}) {
        SCOPED_TRACE(dither);
        const fs::path tpi = dir.path() / (std::string{dither} + ".tpi");
        const fs::path back = dir.path() / (std::string{dither} + ".png");
        const ProcessResult run = convert({"from-png", "--dither", dither, png.string(), "-o", tpi.string()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        // A conversion that succeeds prints nothing, on either stream.
        EXPECT_EQ(run.out + run.err, "");
        ASSERT_EQ(convert({"to-png", tpi.string(), "-o", back.string()}).exit_code, 0);
        const auto pixels = read_png(back);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->width, original->width);
        EXPECT_EQ(pixels->height, original->height);
        EXPECT_TRUE(pixels->rgb == original->rgb);

        const ReadPicture picture = read_picture(tpi);
        // Only the size is stored into a block of zeros, so any other byte set in the file's
        // header shows up as a difference.
        Bytes header(image_header_size, 0);
        store_image_header(header.data(), static_cast<std::uint16_t>(size.width),
                           static_cast<std::int16_t>(size.height));
        EXPECT_EQ(picture.header, header);
        EXPECT_LE(picture.longest_record, max_sound_record_length);
        ASSERT_EQ(picture.rows.size(), static_cast<std::size_t>(size.height));
        for (int y = 0; y < size.height; ++y) {
            // Compares whole planes, pad bits included, which the pixels read back through to-png
            // cannot show.
            ASSERT_EQ(picture.rows[static_cast<std::size_t>(y)],
                      expected_planes(size.width, [y](int x) { return pattern(x, y); }))
                << "row " << y;
        }
    }
}

// Width 1 leaves 15 of a plane's 16 bits as padding, 13 leaves three, 24 leaves a whole byte
// because planes are padded to even sizes, and 640 leaves none. 5280 is the widest picture, with
// 660 bytes a plane.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip,
                         ::testing::Values(Size{1, 3}, Size{13, 5}, Size{24, 2}, Size{640, 4},
                                           Size{5280, 3}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

// Every kind of PNG libpng reads gives the pixels its colours say, alpha composed over black.
struct KindCase {
    const char* name;
    PngKind kind;
    // What the samples mean depends on the kind: a palette index or a grey level comes first, with
    // alpha second for grey with alpha; otherwise they are red, green, blue and alpha.
    PngSamples samples;
    // The value, 0 to 7, that the picture file must hold at x, y.
    std::function<int(int x, int y)> expected;
};

// gtest finds this by its name and prints the case's name in place of the struct's raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class PngKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(PngKinds, AreRead) {
    const KindCase& c = GetParam();
    // 21 is no multiple of 8, so rows end inside a byte both in the picture and in PNGs of low bit
    // depth. The 9 rows go one past the 8-row block in which PNG interlacing repeats.
    constexpr int width = 21;
    constexpr int height = 9;
    TempDir dir;
    const fs::path png = dir.path() / "in.png";
    write_file(png, png_file(width, height, c.kind, c.samples));
    // Without dithering a pixel does not depend on its neighbours, so expected can be told from x
    // and y alone. With no -o the output lands beside the PNG as in.tpi.
    const ProcessResult run = convert({"from-png", "--dither", "none", png.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const ReadPicture picture = read_picture(dir.path() / "in.tpi");
    ASSERT_EQ(picture.rows.size(), static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            ASSERT_EQ(value_at(picture.rows[static_cast<std::size_t>(y)], width, x), c.expected(x, y))
                << x << "," << y;
        }
    }
}

// Entry v is the colour of value v, so with this palette a pixel's index is also the value
// expected for it.
std::vector<std::array<std::uint8_t, 3>> eight_colour_palette() {
    std::vector<std::array<std::uint8_t, 3>> palette;
    for (int v = 0; v < 8; ++v) {
        palette.push_back(colour_of(v));
    }
    return palette;
}

// Multiplying by 257 repeats the byte in both halves of the 16-bit sample: 255 becomes 65535 and
// 85 becomes 21845, or 0x5555. The colours therefore stay exact at either depth.
Samples rgb16(int value) {
    const Rgb c = colour_of(value);
    return {static_cast<std::uint16_t>(c[0] * 257), static_cast<std::uint16_t>(c[1] * 257),
            static_cast<std::uint16_t>(c[2] * 257), 0};
}

// Grey 85 is the darkest colour's grey, 255 white; black has no colour of its own and is shown
// as the darkest.
int grey_value(int x, int y) { return (x + y) % 3 == 0 ? 7 : 0; }
std::uint16_t grey_sample(int x, int y) { return grey_value(x, y) == 7 ? 255 : 85; }

// Each kind lists the PNG colour type, the bit depth, whether it is interlaced, the palette and
// the palette's transparencies. In PaletteWithTransparency entries 0 and 7 are transparent; over
// black both turn into the darkest colour, so 7 is expected as 0 while 0 stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PngKinds,
    ::testing::Values(
        KindCase{"Palette4Bit", {3, 4, false, eight_colour_palette(), {}},
                 [](int x, int y) { return Samples{static_cast<std::uint16_t>(pattern(x, y)), 0, 0, 0}; },
                 pattern},
        KindCase{"PaletteWithTransparency", {3, 8, false, eight_colour_palette(), {0, 255, 255, 255, 255, 255, 255, 0}},
                 [](int x, int y) { return Samples{static_cast<std::uint16_t>(pattern(x, y)), 0, 0, 0}; },
                 [](int x, int y) { return pattern(x, y) == 7 ? 0 : pattern(x, y); }},
        // Fewer transparencies than entries: the rest are opaque.
        KindCase{"Palette2BitShortTransparency",
                 {3, 2, false, {colour_of(1), colour_of(6), colour_of(7), colour_of(2)}, {255, 0}},
                 [](int x, int y) { return Samples{static_cast<std::uint16_t>((x + 2 * y) % 4), 0, 0, 0}; },
                 [](int x, int y) {
                     // Indexed by palette entry. Entry 1 has transparency 0 and shows as value 0;
                     // entries 2 and 3 lie beyond the two transparencies given and keep their
                     // colours, 7 and 2.
                     constexpr int shown[4] = {1, 0, 7, 2};  // transparent over black: the darkest
                     return shown[(x + 2 * y) % 4];
                 }},
        KindCase{"Palette1Bit", {3, 1, false, {colour_of(3), colour_of(5)}, {}},
                 [](int x, int y) { return Samples{static_cast<std::uint16_t>((x * y) % 2), 0, 0, 0}; },
                 [](int x, int y) { return (x * y) % 2 == 0 ? 3 : 5; }},
        KindCase{"Rgb16Bit", {2, 16, false, {}, {}}, [](int x, int y) { return rgb16(pattern(x, y)); },
                 pattern},
        KindCase{"Interlaced", {2, 8, true, {}, {}}, eight_colours(pattern), pattern},
        KindCase{"Interlaced16BitAlpha", {6, 16, true, {}, {}},
                 [](int x, int y) {
                     Samples s = rgb16(pattern(x, y));
                     // Every fourth column is fully transparent but keeps its colour samples, so a
                     // reader that ignored alpha would show pattern's values there.
                     s[3] = x % 4 == 0 ? 0 : 65535;
                     return s;
                 },
                 [](int x, int y) { return x % 4 == 0 ? 0 : pattern(x, y); }},
        KindCase{"RgbAlpha", {6, 8, false, {}, {}},
                 [](int x, int y) {
                     const Rgb c = colour_of(pattern(x, y));
                     // Here alpha changes by row: even rows are opaque, odd rows fully transparent
                     // and so expected as the darkest colour.
                     return Samples{c[0], c[1], c[2], static_cast<std::uint16_t>(y % 2 == 0 ? 255 : 0)};
                 },
                 [](int x, int y) { return y % 2 == 0 ? pattern(x, y) : 0; }},
        KindCase{"Grey8Bit", {0, 8, false, {}, {}},
                 [](int x, int y) { return Samples{grey_sample(x, y), 0, 0, 0}; }, grey_value},
        KindCase{"Grey1Bit", {0, 1, false, {}, {}},
                 [](int x, int y) { return Samples{static_cast<std::uint16_t>(grey_value(x, y) == 7), 0, 0, 0}; },
                 grey_value},
        KindCase{"GreyAlpha", {4, 8, false, {}, {}},
                 [](int x, int y) { return Samples{grey_sample(x, y), 255, 0, 0}; }, grey_value}),
    [](const auto& info) { return std::string{info.param.name}; });

// Sizes no picture can have are refused at the PNG's header, before anything is read or
// written; a PNG that announces 100000 x 100000 pixels and holds none is refused the same way.
TEST(FromPngRefuses, SizesNoPictureCanHave) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
    };
    // 5281 and 32768 are each one above the largest size; 32767 is also the most a signed 16-bit
    // height can hold. The zero sizes are not valid in a PNG either.
    for (const Case c : {Case{0, 1}, Case{1, 0}, Case{5281, 1}, Case{1, 32768}, Case{100000, 100000}}) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        TempDir dir;
        const fs::path png = dir.path() / "big.png";
        write_file(png, png_header_only(c.width, c.height));
        const ProcessResult run = convert({"from-png", png.string()});
        EXPECT_EQ(run.exit_code, 1);
        // The whole text is compared, so a zero size must get this message too and not one of
        // libpng's own.
        EXPECT_EQ(run.err, "triplane-convert: " + png.string() + ": is " + size +
                               " pixels; a picture is 1 to 5280 pixels wide and 1 to 32767 high.\n");
        EXPECT_EQ(names_under(dir.path()), std::vector<std::string>{"big.png"});
    }
}

// The largest sizes are taken.
TEST(FromPng, TakesTheLargestSizes) {
    TempDir dir;
    for (const Size size : {Size{5280, 1}, Size{1, 32767}}) {
        const fs::path png = dir.path() / "in.png";
        write_file(png, png_file(static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height),
                                 PngKind{}, eight_colours(pattern)));
        // Both sizes use the same in.png, so the second run finds the first one's in.tpi and needs
        // --force to replace it.
        const ProcessResult run = convert({"from-png", "--force", png.string()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const ReadPicture picture = read_picture(dir.path() / "in.tpi");
        EXPECT_EQ(header_width(picture.header.data()), size.width);
        EXPECT_EQ(header_height(picture.header.data()), size.height);
        EXPECT_EQ(picture.rows.size(), static_cast<std::size_t>(size.height));
    }
}

// Files that are not PNGs, or PNGs that end inside their pixels, fail with why, leaving nothing.
TEST(FromPngRefuses, WhatIsNoWholePng) {
    TempDir dir;
    const Bytes whole = png_file(40, 30, PngKind{}, eight_colours(pattern));
    struct Case {
        const char* name;
        Bytes bytes;
        const char* phrase;
    };
    // The 5 bytes of text fail at the signature. The 20 bytes keep the 8-byte signature but end
    // inside the header chunk. The last file loses 60 bytes, more than the 12 of the closing
    // chunk, so pixel data is gone as well.
    for (const Case& c : {Case{"text.png", {'h', 'e', 'l', 'l', 'o'}, "is not a PNG (it does not start with a PNG's signature)"},
                          Case{"cut.png", Bytes(whole.begin(), whole.begin() + 20), "is not a PNG that can be read"},
                          Case{"short.png", Bytes(whole.begin(), whole.end() - 60),
                               "cannot be read as a PNG: the file ends before its last row"}}) {
        SCOPED_TRACE(c.name);
        const fs::path png = dir.path() / c.name;
        write_file(png, c.bytes);
        const ProcessResult run = convert({"from-png", png.string()});
        EXPECT_EQ(run.exit_code, 1);
        // rfind with position 0 tests only whether the output starts with this text, so more
        // detail may follow the phrase.
        EXPECT_EQ(run.err.rfind("triplane-convert: " + png.string() + ": " + c.phrase, 0), 0u) << run.err;
        EXPECT_FALSE(fs::exists(fs::path{png}.replace_extension(".tpi")));
    }
    // The three cases share one folder, and after all of them it must hold the inputs alone.
    EXPECT_EQ(names_under(dir.path()), (std::vector<std::string>{"cut.png", "short.png", "text.png"}));
}

// A folder means its .png files, in any case; outputs go beside them as .tpi, or into -o.
TEST(FromPng, FoldersAndOutputs) {
    TempDir dir;
    const fs::path in = dir.path() / "in";
    fs::create_directories(in / "sub");
    fs::create_directories(dir.path() / "out");
    const Bytes png = png_file(9, 4, PngKind{}, eight_colours(pattern));
    write_file(in / "a.png", png);
    write_file(in / "B.PNG", png);
    write_file(in / "notes.txt", {'h', 'i'});
    write_file(in / "sub" / "c.Png", png);
    EXPECT_EQ(convert({"from-png", in.string()}).exit_code, 0);
    // No --force is needed although a.tpi and B.tpi exist by now, because -o sends these outputs
    // to another folder.
    EXPECT_EQ(convert({"from-png", "-r", in.string(), "-o", (dir.path() / "out").string()}).exit_code, 0);
    // The first run, without -r, leaves sub alone, so in/sub has no c.tpi; the second makes
    // out/sub to match the input's folders. Capitals sort before small letters, which puts B ahead
    // of a.
    EXPECT_EQ(names_under(dir.path()),
              (std::vector<std::string>{"in", "in/B.PNG", "in/B.tpi", "in/a.png", "in/a.tpi",
                                        "in/notes.txt", "in/sub", "in/sub/c.Png", "out", "out/B.tpi",
                                        "out/a.tpi", "out/sub", "out/sub/c.tpi"}));
    // a.tpi is there from the first folder run, so this must be refused.
    const ProcessResult again = convert({"from-png", (in / "a.png").string()});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(again.err, "triplane-convert: " + (in / "a.tpi").string() + ": exists; use --force to replace it.\n");
    // The path climbs from in/sub back to the top and into out, which by now holds only .tpi files
    // and a subfolder. Having nothing to convert gives exit code 2, unlike the 1 of a file that
    // fails.
    const ProcessResult empty = convert({"from-png", (in / "sub" / "..").string() + "/../out"});
    EXPECT_EQ(empty.exit_code, 2);
    EXPECT_NE(empty.err.find("the folder holds no .png files"), std::string::npos) << empty.err;
}

// Mean linear light of each channel over a picture's pixels, in the colour display's colours.
std::array<double, 3> mean_light(const ReadPicture& picture, int width) {
    std::array<double, 3> sum{};
    std::size_t pixels = 0;
    for (const Bytes& row : picture.rows) {
        // Only the picture's own pixels are counted; the pad bits at the end of a row are not.
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour_of(value_at(row, width, x));
            for (std::size_t k = 0; k < 3; ++k) {
                sum[k] += linear(c[k]);
            }
            ++pixels;
        }
    }
    for (double& s : sum) {
        s /= static_cast<double>(pixels);
    }
    return sum;
}

// Dithering keeps an area's light as the eye sees it from afar: its mean in linear light, for
// flat colours within the colours' reach, a half-covered white composed over black included.
TEST(FromPngDithering, KeepsAnAreasLight) {
    constexpr int side = 64;
    struct Case {
        std::array<std::uint16_t, 4> rgba;
    };
    for (const char* dither : {"diffusion", "ordered"}) {
        // The last case is white at alpha 128 and checks that alpha scales linear light: 128 / 255
        // is about 0.50, whereas blending the bytes to 128 first would give about 0.22.
        for (const Case c : {Case{{128, 128, 128, 255}}, Case{{200, 150, 100, 255}}, Case{{255, 255, 255, 128}}}) {
            SCOPED_TRACE(std::string{dither} + " " + std::to_string(c.rgba[0]) + "," +
                         std::to_string(c.rgba[1]) + "," + std::to_string(c.rgba[2]) + " alpha " +
                         std::to_string(c.rgba[3]));
            TempDir dir;
            const fs::path png = dir.path() / "flat.png";
            write_file(png, png_file(side, side, PngKind{6, 8, false, {}, {}}, [&](int, int) { return c.rgba; }));
            ASSERT_EQ(convert({"from-png", "--dither", dither, png.string()}).exit_code, 0);
            const std::array<double, 3> mean = mean_light(read_picture(dir.path() / "flat.tpi"), side);
            for (std::size_t k = 0; k < 3; ++k) {
                const double wanted = linear(c.rgba[k]) * c.rgba[3] / 255.0;
                // The darkest colour is grey 85, about 0.09 in linear light, so no mix of the
                // colours can average below that. The floor allows for it, though the flat colours
                // listed here all lie above.
                EXPECT_NEAR(mean[k], std::max(wanted, linear(85)), 0.02) << "channel " << k;
            }
        }
    }
}

// --display mono on a grey ramp: lit pixels carry all three bits and the rest none; about the
// ramp's linear luminance is lit when dithered, the pixels at or above half of it without.
TEST(FromPngDithering, MonochromeLightsTheRampsShare) {
    // One column for each grey level from 0 to 255, so x is also the sample.
    constexpr int width = 256;
    constexpr int height = 32;
    TempDir dir;
    const fs::path png = dir.path() / "ramp.png";
    write_file(png, png_file(width, height, PngKind{0, 8, false, {}, {}},
                             [](int x, int) { return Samples{static_cast<std::uint16_t>(x), 0, 0, 0}; }));
    double light = 0;
    int half_or_more = 0;
    for (int x = 0; x < width; ++x) {
        light += linear(x) / width;
        // Counts the columns whose linear light is at least a half. These are levels 188 to 255,
        // 68 columns, since 187 gives about 0.497 and 188 about 0.503.
        half_or_more += linear(x) >= 0.5 ? 1 : 0;
    }
    struct Case {
        const char* dither;
        double share;
        double tolerance;
    };
    // The undithered share can be exact, with a tolerance of 0: 68 / 256 = 0.265625 has no
    // rounding in a double. For the dithered ones 0.01 allows about 82 of the 8192 pixels.
    for (const Case c : {Case{"diffusion", light, 0.01}, Case{"ordered", light, 0.01},
                         Case{"none", static_cast<double>(half_or_more) / width, 0.0}}) {
        SCOPED_TRACE(c.dither);
        const fs::path tpi = dir.path() / (std::string{c.dither} + ".tpi");
        // The three ditherings read the same PNG, so each needs an output name of its own through
        // -o.
        ASSERT_EQ(convert({"from-png", "--display", "mono", "--dither", c.dither, png.string(), "-o",
                           tpi.string()})
                      .exit_code,
                  0);
        const ReadPicture picture = read_picture(tpi);
        ASSERT_EQ(picture.rows.size(), static_cast<std::size_t>(height));
        int lit = 0;
        for (const Bytes& row : picture.rows) {
            for (int x = 0; x < width; ++x) {
                const int value = value_at(row, width, x);
                // Ends the test at any value between, which would mean that the three planes
                // disagree about a pixel.
                ASSERT_TRUE(value == 0 || value == 7) << value;
                lit += value == 7 ? 1 : 0;
            }
        }
        EXPECT_NEAR(static_cast<double>(lit) / (width * height), c.share, c.tolerance);
    }
}

}  // namespace
}  // namespace triplane::testing
