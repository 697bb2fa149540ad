#include "platform/terminal/symbol_painter.hpp"

#include <chafa.h>
#include <pthread.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/signals.hpp"
#include "platform/terminal/scaling.hpp"
#include "platform/unique_handle.hpp"

extern char** environ;

namespace triplane::platform::terminal {

namespace {

void free_string(GString* text) { g_string_free(text, TRUE); }

using TermInfo = UniqueHandle<ChafaTermInfo, chafa_term_info_unref>;

TermInfo detect_term_info() {
    return TermInfo{chafa_term_db_detect(chafa_term_db_get_default(), environ)};
}

// The detected sequences, with plain ANSI ones for any it lacks: the colour depth is chosen
// apart from this, and a sequence missing from the database must not drop the colours.
TermInfo printing_term_info() {
    TermInfo info = detect_term_info();
    const TermInfo fallback{chafa_term_db_get_fallback_info(chafa_term_db_get_default())};
    if (info && fallback) {
        chafa_term_info_supplement(info.get(), fallback.get());
    }
    return info;
}

ChafaCanvasMode canvas_mode(SymbolColours colours) {
    switch (colours) {
        case SymbolColours::truecolor:
            return CHAFA_CANVAS_MODE_TRUECOLOR;
        case SymbolColours::indexed_256:
            return CHAFA_CANVAS_MODE_INDEXED_240;  // leaves the user-defined 16 alone
        case SymbolColours::indexed_16:
            return CHAFA_CANVAS_MODE_INDEXED_16;
        case SymbolColours::indexed_8:
            return CHAFA_CANVAS_MODE_INDEXED_8;
    }
    return CHAFA_CANVAS_MODE_INDEXED_16;
}

// Where memory is short, a new thread may not get its stack.
bool can_start_thread() {
    pthread_t thread{};
    if (::pthread_create(&thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0) {
        return false;
    }
    ::pthread_join(thread, nullptr);
    return true;
}

// chafa draws with a pool of worker threads, started on first use and kept for later calls;
// they inherit the mask of the thread that starts them. With every signal blocked here, they
// never take a signal meant for the viewer's thread (its handlers and restarted reads live
// there). A signal that comes meanwhile waits until this one screen is printed, a few
// milliseconds, and is then taken by this thread.
UniqueHandle<GString, free_string> draw_and_print(ChafaCanvas* canvas,
                                                  std::vector<std::uint8_t>& pixels,
                                                  PixelSize size, ChafaTermInfo* info) {
    const signals::BlockedSignals blocked;
    if (!can_start_thread()) {
        chafa_set_n_threads(1);  // its pool would wait for ever on workers that never start
    }
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, pixels.data(), size.width, size.height,
                                 size.width * 3);
    return UniqueHandle<GString, free_string>{chafa_canvas_print(canvas, info)};
}

class SymbolPainter final : public Painter {
public:
    explicit SymbolPainter(SymbolColours colours) : colours_(colours), term_info_(printing_term_info()) {}

    std::string paint(const EmulatedAdapter& screen, const CellGrid& grid) override {
        const Placement placement = place_cells(grid);
        if (placement.size.width <= 0 || !term_info_) {
            return {};
        }
        // chafa gets the screen at exactly its working size, so it resamples nothing and blends
        // nothing: each cell's two colours come from screen pixels under the cell.
        const VideoMode& mode = screen.mode();
        const PixelSize working{placement.size.width * CHAFA_SYMBOL_WIDTH_PIXELS,
                                placement.size.height * CHAFA_SYMBOL_HEIGHT_PIXELS};
        const std::vector<std::uint8_t> indices =
            scale_by_majority(screen_indices(screen), {mode.width, mode.height}, working);
        std::vector<std::uint8_t> pixels(indices.size() * 3);
        palette_to_rgb(indices, mode.palette, pixels.data());

        // Eighth blocks and box-drawing lines as well as halves and quarters: with a cell's two
        // colours kept true, a one-pixel line is a thin stroke in its cell, where a half or a
        // quarter block would be no closer to it than an empty cell is.
        const UniqueHandle<ChafaSymbolMap, chafa_symbol_map_unref> symbols{chafa_symbol_map_new()};
        chafa_symbol_map_add_by_tags(symbols.get(),
                                     static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE |
                                                                  CHAFA_SYMBOL_TAG_SOLID |
                                                                  CHAFA_SYMBOL_TAG_BLOCK |
                                                                  CHAFA_SYMBOL_TAG_BORDER));
        const UniqueHandle<ChafaCanvasConfig, chafa_canvas_config_unref> config{chafa_canvas_config_new()};
        chafa_canvas_config_set_geometry(config.get(), placement.size.width, placement.size.height);
        chafa_canvas_config_set_canvas_mode(config.get(), canvas_mode(colours_));
        chafa_canvas_config_set_symbol_map(config.get(), symbols.get());
        // An average blends a cell's colours into new ones where the median keeps to theirs;
        // preprocessing would change them before they are matched to the terminal's.
        chafa_canvas_config_set_color_extractor(config.get(), CHAFA_COLOR_EXTRACTOR_MEDIAN);
        chafa_canvas_config_set_dither_mode(config.get(), CHAFA_DITHER_MODE_NONE);
        chafa_canvas_config_set_preprocessing_enabled(config.get(), FALSE);
        chafa_canvas_config_set_work_factor(config.get(), 1.0F);
        const UniqueHandle<ChafaCanvas, chafa_canvas_unref> canvas{chafa_canvas_new(config.get())};
        if (!canvas) {
            return {};
        }
        const UniqueHandle<GString, free_string> printed =
            draw_and_print(canvas.get(), pixels, working, term_info_.get());
        if (!printed) {
            return {};
        }
        // chafa ends each row with a newline; each row is placed by cursor movement instead,
        // so nothing depends on line wrapping or scrolling.
        std::string out;
        const std::string_view text{printed->str, printed->len};
        std::size_t start = 0;
        for (int row = 0; row < placement.size.height && start < text.size(); ++row) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) {
                end = text.size();
            }
            out += move_cursor(placement.column, placement.row + row);
            out.append(text.substr(start, end - start));
            start = end + 1;
        }
        out += "\x1b[0m";
        return out;
    }

private:
    SymbolColours colours_;
    TermInfo term_info_;
};

}  // namespace

SymbolColours detect_symbol_colours(const ColourHints& hints) {
    if (hints.in_multiplexer_tmux) {
        return SymbolColours::truecolor;
    }
    const TermInfo info = detect_term_info();
    const auto has = [&](ChafaTermSeq seq) {
        return info && chafa_term_info_have_seq(info.get(), seq) != FALSE;
    };
    if (!hints.in_multiplexer_screen) {
        const char* colorterm = std::getenv("COLORTERM");
        const std::string_view depth = colorterm != nullptr ? colorterm : "";
        if (depth == "truecolor" || depth == "24bit" || has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) {
            return SymbolColours::truecolor;
        }
    }
    if (has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) {
        return SymbolColours::indexed_256;
    }
    if (has(CHAFA_TERM_SEQ_SET_COLOR_FGBG_16)) {
        return SymbolColours::indexed_16;
    }
    return SymbolColours::indexed_8;
}

std::unique_ptr<Painter> make_symbol_painter(SymbolColours colours) {
    return std::make_unique<SymbolPainter>(colours);
}

}  // namespace triplane::platform::terminal
