// Block symbols in the picture's own colours: every colour a cell shows is a screen colour under
// it, or the terminal's nearest colour to one. First the painter's output for each colour depth,
// then the viewer in tmux at two terminal sizes.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "display/row_image.hpp"
#include "picture_writer.hpp"
#include "platform/emulated_adapter.hpp"
#include "platform/terminal/symbol_painter.hpp"
#include "platform/video_modes.hpp"
#include "sample_pictures.hpp"
#include "support/process.hpp"
#include "tmux_session.hpp"

namespace triplane::testing {
namespace {

using platform::EmulatedAdapter;
using platform::Rgb8;
using platform::terminal::SymbolColours;

// The colours the SGR sequences in `text` set, foreground and background alike: "r;g;b" for a
// direct colour, "#N" for an indexed one (0-15 from the 8- and 16-colour codes).
std::set<std::string> sgr_colours(const std::string& text) {
    std::set<std::string> colours;
    for (std::size_t start = text.find("\x1b["); start != std::string::npos;
         start = text.find("\x1b[", start + 2)) {
        const std::size_t end = text.find_first_not_of("0123456789;", start + 2);
        if (end == std::string::npos || text[end] != 'm') {
            continue;
        }
        std::vector<int> params;
        std::size_t at = start + 2;
        while (at < end) {
            const std::size_t next = std::min(text.find(';', at), end);
            params.push_back(next > at ? std::stoi(text.substr(at, next - at)) : 0);
            at = next + 1;
        }
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int p = params[i];
            if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
                colours.insert("#" + std::to_string(params[i + 2]));
                i += 2;
            } else if ((p == 38 || p == 48) && i + 4 < params.size() && params[i + 1] == 2) {
                colours.insert(std::to_string(params[i + 2]) + ";" + std::to_string(params[i + 3]) +
                               ";" + std::to_string(params[i + 4]));
                i += 4;
            } else if ((p >= 30 && p <= 37) || (p >= 40 && p <= 47)) {
                colours.insert("#" + std::to_string(p % 10));
            } else if ((p >= 90 && p <= 97) || (p >= 100 && p <= 107)) {
                colours.insert("#" + std::to_string(8 + p % 10));
            }
        }
    }
    return colours;
}

std::string rgb_text(Rgb8 colour) {
    return std::to_string(colour.red) + ";" + std::to_string(colour.green) + ";" +
           std::to_string(colour.blue);
}

// Fills the colour screen with the palette index `index(x, y)` gives, row by row.
void draw_screen(EmulatedAdapter& screen, const std::function<int(int x, int y)>& index) {
    screen.set_graphics_mode(platform::colour_mode);
    std::array<std::uint8_t, row_image_size> row{};
    row[0] = row_image_width & 0xFF;
    row[1] = row_image_width >> 8;
    row[2] = 1;
    for (int y = 0; y < platform::colour_mode.height; ++y) {
        std::fill(row.begin() + row_image_head_size, row.end(), 0);
        for (int x = 0; x < platform::colour_mode.width; ++x) {
            const int value = index(x, y);
            for (std::size_t plane = 0; plane < row_image_planes; ++plane) {
                if ((value >> plane) & 1) {
                    row[plane_row_offset(plane) + static_cast<std::size_t>(x) / 8] |=
                        static_cast<std::uint8_t>(0x80 >> (x % 8));
                }
            }
        }
        ASSERT_TRUE(screen.put_image(0, static_cast<std::int16_t>(y), row.data(), 3));
    }
}

// The test card's pixel values show as colours 8 to 15.
int test_card_index(const samples::SampleCanvas& card, int x, int y) { return 8 + card.at(x, y); }

const std::set<std::string>& card_colours() {
    static const std::set<std::string> colours = [] {
        std::set<std::string> all;
        for (int index = 8; index < 16; ++index) {
            all.insert(rgb_text(platform::standard_palette[static_cast<std::size_t>(index)]));
        }
        return all;
    }();
    return colours;
}

// For each colour depth: a screen of one card colour shows in the terminal's nearest colour to
// it, and the painted test card in exactly those colours, so no cell shows a blend of two.
TEST(SymbolPainter, CellsShowOnlyTheNearestColoursOfScreenColours) {
    ::setenv("TERM", "xterm-256color", 1);
    const samples::SampleCanvas card = samples::make_test_card();
    struct Depth {
        const char* name;
        SymbolColours colours;
        std::set<std::string> nearest;  // to colours 8 to 15
    };
    const std::vector<Depth> depths{
        {"24-bit", SymbolColours::truecolor, card_colours()},
        // The 6x6x6 cube's steps are 0, 95, 135, 175, 215, 255; grey 240 is 88;88;88.
        {"256 colours", SymbolColours::indexed_256,
         {"#240", "#63", "#83", "#87", "#203", "#207", "#227", "#231"}},
        // The bright half of the 16: 8 grey, 9 red, 10 green, 11 yellow, 12 blue, ...
        {"16 colours", SymbolColours::indexed_16,
         {"#8", "#12", "#10", "#14", "#9", "#13", "#11", "#15"}},
    };
    for (const Depth& depth : depths) {
        SCOPED_TRACE(depth.name);
        const auto painter = platform::terminal::make_symbol_painter(depth.colours);
        EmulatedAdapter screen{platform::AdapterKind::vga};
        const platform::terminal::CellGrid grid{80, 24, {}};
        std::set<std::string> nearest;
        for (int index = 8; index < 16; ++index) {
            draw_screen(screen, [&](int, int) { return index; });
            const std::set<std::string> solid = sgr_colours(painter->paint(screen, grid));
            ASSERT_EQ(solid.size(), 1U) << "colour " << index << ::testing::PrintToString(solid);
            nearest.insert(*solid.begin());
        }
        EXPECT_EQ(nearest, depth.nearest);
        draw_screen(screen, [&](int x, int y) { return test_card_index(card, x, y); });
        for (const platform::terminal::CellGrid& cells :
             {grid, platform::terminal::CellGrid{160, 50, {}}}) {
            SCOPED_TRACE(std::to_string(cells.columns) + "x" + std::to_string(cells.rows));
            const std::set<std::string> shown = sgr_colours(painter->paint(screen, cells));
            EXPECT_EQ(shown, nearest);
        }
    }
}

// The viewer on the test card in tmux (24-bit colour), at a size where each cell stands for
// fewer screen pixels than chafa works with and at one where it stands for more: the cells show
// the card's eight colours and no others.
TEST(SymbolsInTmux, TheTestCardShowsInItsEightColoursOnly) {
    TempDir dir;
    const std::filesystem::path card = dir.path() / "testcard.tpi";
    write_file(card, samples::picture_bytes(samples::make_test_card()));
    struct Size {
        int columns;
        int rows;
    };
    for (const Size size : {Size{160, 50}, Size{80, 24}}) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
        const std::filesystem::path trace =
            dir.path() / ("trace-" + std::to_string(size.columns));
        TmuxSession tmux(size.columns, size.rows, "tmux-256color");
        tmux.run("TRIPLANE_OUTPUT=terminal TRIPLANE_TRACE='" + trace.string() + "' '" +
                 triplane_binary() + "' ega '" + card.string() + "'");
        // The whole card is drawn once the viewer waits for its key; the pane then settles.
        ASSERT_TRUE(TmuxSession::wait_until([&] {
            return std::filesystem::exists(trace) &&
                   read_text(trace).find("wait_key") != std::string::npos;
        }));
        std::string screen;
        ASSERT_TRUE(TmuxSession::wait_until([&] {
            const std::string previous = screen;
            screen = tmux.screen_with_escapes();
            return tmux.pane_format("#{alternate_on}") == "1" && screen == previous &&
                   sgr_colours(screen).size() >= card_colours().size();
        }));
        EXPECT_EQ(sgr_colours(screen), card_colours());
        tmux.type("q");
        ASSERT_TRUE(TmuxSession::wait_until(
            [&] { return tmux.pane_format("#{alternate_on}") == "0"; }));
    }
}

}  // namespace
}  // namespace triplane::testing
