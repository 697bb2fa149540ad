#include "convert/dithering.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/linear_light.hpp"
#include "platform/video_modes.hpp"

namespace triplane::convert {

namespace {

constexpr std::size_t first_display_colour = 8;
constexpr std::uint8_t lit = 7;  // all three plane bits: white on the monochrome display

struct Lab {
    float lightness;
    float a;
    float b;
};

// The cube root, to float precision in less time than std::cbrt: the inverse cube root guessed
// from the exponent's bits, then three of Newton's steps, which need no division.
float cube_root(float x) {
    if (x == 0.0F) {
        return 0.0F;
    }
    const float size = std::fabs(x);
    float inverse = std::bit_cast<float>(0x54A2FA8CU - std::bit_cast<std::uint32_t>(size) / 3);
    for (int step = 0; step < 3; ++step) {
        inverse *= (4.0F - size * inverse * inverse * inverse) * (1.0F / 3.0F);
    }
    return x * inverse * inverse;
}

// OKLab of linear sRGB light (Björn Ottosson's matrices).
Lab oklab(const LinearRgb& c) {
    const float l = cube_root(0.4122214708F * c[0] + 0.5363325363F * c[1] + 0.0514459929F * c[2]);
    const float m = cube_root(0.2119034982F * c[0] + 0.6806995451F * c[1] + 0.1073969566F * c[2]);
    const float s = cube_root(0.0883024619F * c[0] + 0.2817188376F * c[1] + 0.6299787005F * c[2]);
    return {0.2104542553F * l + 0.7936177850F * m - 0.0040720468F * s,
            1.9779984951F * l - 2.4285922050F * m + 0.4505937099F * s,
            0.0259040371F * l + 0.7827717662F * m - 0.8086757660F * s};
}

struct DisplayColours {
    std::array<LinearRgb, 8> linear;
    std::array<Lab, 8> lab;
    // Per channel the lowest and highest light of the eight: every mix of them is one of the
    // eight colours, so within these bounds there is always a colour on either side.
    LinearRgb low;
    LinearRgb high;
};

const DisplayColours& colours() {
    static const DisplayColours table = [] {
        DisplayColours t{};
        const std::array<float, 256>& light = platform::linear_light_of_bytes();
        for (std::size_t i = 0; i < t.linear.size(); ++i) {
            const platform::Rgb8 c = platform::standard_palette[first_display_colour + i];
            t.linear[i] = {light[c.red], light[c.green], light[c.blue]};
            t.lab[i] = oklab(t.linear[i]);
        }
        for (std::size_t k = 0; k < 3; ++k) {
            t.low[k] = t.high[k] = t.linear[0][k];
            for (const LinearRgb& c : t.linear) {
                t.low[k] = std::min(t.low[k], c[k]);
                t.high[k] = std::max(t.high[k], c[k]);
            }
        }
        return t;
    }();
    return table;
}

float luminance(const float* rgb) {
    return 0.2126F * rgb[0] + 0.7152F * rgb[1] + 0.0722F * rgb[2];
}

// The 8x8 Bayer matrix's threshold at (x, y), strictly between 0 and 1: the low bits of the
// position give the high bits of the rank, so neighbouring thresholds are far apart.
float bayer_threshold(std::uint32_t x, std::uint32_t y) {
    unsigned rank = 0;
    for (unsigned bit = 0; bit < 3; ++bit) {
        rank = (rank << 2) | ((((x ^ y) >> bit) & 1U) << 1) | ((y >> bit) & 1U);
    }
    return (static_cast<float>(rank) + 0.5F) / 64.0F;
}

}  // namespace

const std::array<LinearRgb, 8>& display_colours() { return colours().linear; }

std::uint8_t nearest_display_colour(const LinearRgb& colour) {
    const DisplayColours& table = colours();
    const Lab lab = oklab(colour);
    std::uint8_t best = 0;
    float best_distance = 0.0F;
    for (std::size_t i = 0; i < table.lab.size(); ++i) {
        const float dl = lab.lightness - table.lab[i].lightness;
        const float da = lab.a - table.lab[i].a;
        const float db = lab.b - table.lab[i].b;
        const float distance = dl * dl + da * da + db * db;
        if (i == 0 || distance < best_distance) {
            best = static_cast<std::uint8_t>(i);
            best_distance = distance;
        }
    }
    return best;
}

NearestColourCache::NearestColourCache()
    : table_(entries, Entry{0, 0, 0, nearest_display_colour({0.0F, 0.0F, 0.0F})}) {}

void linear_of_rgba(const std::uint8_t* rgba, std::uint32_t width, float* linear) {
    const std::array<float, 256>& light = platform::linear_light_of_bytes();
    for (std::uint32_t x = 0; x < width; ++x, rgba += 4, linear += 3) {
        const float coverage = static_cast<float>(rgba[3]) / 255.0F;
        linear[0] = light[rgba[0]] * coverage;
        linear[1] = light[rgba[1]] * coverage;
        linear[2] = light[rgba[2]] * coverage;
    }
}

RowDithering::RowDithering(display_kind display, DitherKind dither, std::uint32_t width)
    : display_(display), dither_(dither), width_(width) {
    if (dither_ == DitherKind::diffusion) {
        const std::size_t channels = display_ == display_kind::colour ? 3 : 1;
        this_row_.assign((std::size_t{width_} + 2) * channels, 0.0F);
        next_row_.assign(this_row_.size(), 0.0F);
    }
    if (dither_ == DitherKind::diffusion && display_ == display_kind::colour) {
        const std::uint8_t clear[4] = {};
        pixel_answers_.assign(pixel_answers, answer_of(clear, 0));
    } else {
        linear_.resize(3 * std::size_t{width_});
    }
}

void RowDithering::next_row(const std::uint8_t* rgba, std::uint8_t* values) {
    if (dither_ == DitherKind::diffusion && display_ == display_kind::colour) {
        diffuse_colour(rgba, values);
    } else {
        linear_of_rgba(rgba, width_, linear_.data());
        if (dither_ != DitherKind::diffusion) {
            threshold(linear_.data(), values);
        } else {
            diffuse_monochrome(linear_.data(), values);
        }
    }
    ++row_;
}

// Without diffusion each pixel stands alone: the nearest colour, or with the ordered matrix each
// channel (monochrome: the luminance) at its high light where it reaches the pixel's threshold
// between its low and its high, so an area keeps its light on average.
void RowDithering::threshold(const float* linear, std::uint8_t* values) {
    const DisplayColours& table = colours();
    for (std::uint32_t x = 0; x < width_; ++x) {
        const float* pixel = linear + 3 * std::size_t{x};
        if (display_ == display_kind::monochrome) {
            const float limit = dither_ == DitherKind::ordered ? bayer_threshold(x, row_) : 0.5F;
            values[x] = luminance(pixel) >= limit ? lit : 0;
            continue;
        }
        LinearRgb colour{pixel[0], pixel[1], pixel[2]};
        if (dither_ == DitherKind::ordered) {
            const float limit = bayer_threshold(x, row_);
            for (std::size_t k = 0; k < 3; ++k) {
                const float share = (colour[k] - table.low[k]) / (table.high[k] - table.low[k]);
                colour[k] = share >= limit ? table.high[k] : table.low[k];
            }
        }
        values[x] = nearest_.nearest(colour[0], colour[1], colour[2]);
    }
}

RowDithering::PixelAnswer RowDithering::answer_of(const std::uint8_t* pixel, std::uint32_t key) {
    const DisplayColours& table = colours();
    float light[3];
    linear_of_rgba(pixel, 1, light);
    for (std::size_t k = 0; k < 3; ++k) {
        light[k] = std::clamp(light[k], table.low[k], table.high[k]);
    }
    const std::uint8_t value = nearest_.nearest(light[0], light[1], light[2]);
    const LinearRgb& shown = table.linear[value];
    return {key, value, light[0] == shown[0] && light[1] == shown[1] && light[2] == shown[2]};
}

RowDithering::PixelAnswer& RowDithering::remembered_answer(const std::uint8_t* pixel) {
    std::uint32_t key;
    std::memcpy(&key, pixel, sizeof key);
    PixelAnswer& answer = pixel_answers_[(key * 0x9E3779B1U) >> 22];
    if (answer.rgba != key) {
        answer = answer_of(pixel, key);
    }
    return answer;
}

// A row with nothing carried to it whose every pixel one of the colours shows exactly has
// nothing to carry either, whichever way it is walked. False at the first pixel that is not
// shown exactly: the row is then dithered from its start.
bool RowDithering::shown_exactly(const std::uint8_t* rgba, std::uint8_t* values) {
    const std::uint32_t width = width_;
    std::uint32_t last_key = 0;
    std::uint8_t last_value = 0;
    for (std::uint32_t x = 0; x < width; ++x) {
        std::uint32_t key;
        std::memcpy(&key, rgba + 4 * std::size_t{x}, sizeof key);
        if (x == 0 || key != last_key) {
            const PixelAnswer& answer = remembered_answer(rgba + 4 * std::size_t{x});
            if (!answer.shown_exactly) {
                return false;
            }
            last_key = key;
            last_value = answer.value;
        }
        values[x] = last_value;
    }
    return true;
}

// Floyd-Steinberg, every other row right to left so no drift builds up along one direction.
// Each pixel's own light is first held within what the colours can show, so the error of an
// area they can't reach (black, below the darkest grey) does not grow without bound; the light
// with its carried error is not, as cutting that would lose error and brighten mid tones.
void RowDithering::diffuse_colour(const std::uint8_t* rgba, std::uint8_t* values) {
    if (nothing_carried_ && shown_exactly(rgba, values)) {
        return;
    }
    const DisplayColours& table = colours();
    const std::array<float, 256>& byte_light = platform::linear_light_of_bytes();
    const bool leftward = row_ % 2 == 1;
    const std::ptrdiff_t ahead = leftward ? -3 : 3;
    // Held in locals: the byte stores into `values` could otherwise alias every member.
    const std::uint32_t width = width_;
    float* const this_row = this_row_.data();
    float* const next_row = next_row_.data();
    bool carries_on = false;
    for (std::uint32_t i = 0; i < width; ++i) {
        const std::uint32_t x = leftward ? width - 1 - i : i;
        float* carried = this_row + 3 * (std::size_t{x} + 1);
        float* below = next_row + 3 * (std::size_t{x} + 1);
        const std::uint8_t* pixel = rgba + 4 * std::size_t{x};
        // With nothing carried to it (never -0, so all bits clear) a pixel's bytes decide it.
        if ((std::bit_cast<std::uint32_t>(carried[0]) | std::bit_cast<std::uint32_t>(carried[1]) |
             std::bit_cast<std::uint32_t>(carried[2])) == 0) {
            const PixelAnswer& answer = remembered_answer(pixel);
            if (answer.shown_exactly) {
                values[x] = answer.value;
                continue;
            }
        }
        const float coverage = static_cast<float>(pixel[3]) / 255.0F;
        const float red =
            std::clamp(byte_light[pixel[0]] * coverage, table.low[0], table.high[0]) + carried[0];
        const float green =
            std::clamp(byte_light[pixel[1]] * coverage, table.low[1], table.high[1]) + carried[1];
        const float blue =
            std::clamp(byte_light[pixel[2]] * coverage, table.low[2], table.high[2]) + carried[2];
        const std::uint8_t value = nearest_.nearest(red, green, blue);
        values[x] = value;
        const LinearRgb& shown = table.linear[value];
        // A colour shown exactly carries nothing on; leaving its zeros unadded changes no sum
        // (the carried values are never -0) and keeps the next pixel from waiting on this one.
        if (red == shown[0] && green == shown[1] && blue == shown[2]) {
            continue;
        }
        carries_on = true;
        const float error[3] = {red - shown[0], green - shown[1], blue - shown[2]};
        for (std::size_t k = 0; k < 3; ++k) {
            carried[ahead + static_cast<std::ptrdiff_t>(k)] += error[k] * (7.0F / 16.0F);
            below[-ahead + static_cast<std::ptrdiff_t>(k)] += error[k] * (3.0F / 16.0F);
            below[k] += error[k] * (5.0F / 16.0F);
            below[ahead + static_cast<std::ptrdiff_t>(k)] += error[k] * (1.0F / 16.0F);
        }
    }
    this_row_.swap(next_row_);
    std::fill(next_row_.begin(), next_row_.end(), 0.0F);
    nothing_carried_ = !carries_on;
}

void RowDithering::diffuse_monochrome(const float* linear, std::uint8_t* values) {
    const bool leftward = row_ % 2 == 1;
    const std::ptrdiff_t ahead = leftward ? -1 : 1;
    for (std::uint32_t i = 0; i < width_; ++i) {
        const std::uint32_t x = leftward ? width_ - 1 - i : i;
        float* carried = this_row_.data() + std::size_t{x} + 1;
        float* below = next_row_.data() + std::size_t{x} + 1;
        const float light = std::clamp(luminance(linear + 3 * std::size_t{x}), 0.0F, 1.0F) + *carried;
        const bool on = light >= 0.5F;
        values[x] = on ? lit : 0;
        const float error = light - (on ? 1.0F : 0.0F);
        carried[ahead] += error * (7.0F / 16.0F);
        below[-ahead] += error * (3.0F / 16.0F);
        below[0] += error * (5.0F / 16.0F);
        below[ahead] += error * (1.0F / 16.0F);
    }
    this_row_.swap(next_row_);
    std::fill(next_row_.begin(), next_row_.end(), 0.0F);
}

}  // namespace triplane::convert
