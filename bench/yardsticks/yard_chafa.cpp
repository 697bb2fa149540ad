// yard-chafa FILE COLUMNS ROWS: the colour display's screen of the picture drawn once by libchafa
// in symbols on a grid of COLUMNS x ROWS cells, in true colour, with the symbols and settings
// triplane's terminal uses, written to standard output. The minimal program the viewer's first
// symbol frame is measured against.

#include <chafa.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "screen.hpp"

extern char** environ;

int main(int argc, char** argv) {
    const auto request = yardstick::parse_sized_request(argc, argv, "yard-chafa FILE COLUMNS ROWS (at least 1 x 1)");
    if (!request) {
        return 2;
    }
    const int columns = request->a;
    const int rows = request->b;
    static yardstick::Screen screen;
    if (!yardstick::load_screen(request->file, screen)) {
        return 1;
    }
    std::vector<std::uint8_t> rgb(yardstick::screen_width * yardstick::screen_height * 3);
    yardstick::screen_to_rgb(screen, rgb.data());

    ChafaTermDb* db = chafa_term_db_get_default();
    ChafaTermInfo* info = chafa_term_db_detect(db, environ);
    ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(db);
    chafa_term_info_supplement(info, fallback);

    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(symbols,
                                 static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE |
                                                              CHAFA_SYMBOL_TAG_SOLID |
                                                              CHAFA_SYMBOL_TAG_BLOCK |
                                                              CHAFA_SYMBOL_TAG_BORDER));
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, columns, rows);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_symbol_map(config, symbols);
    chafa_canvas_config_set_color_extractor(config, CHAFA_COLOR_EXTRACTOR_MEDIAN);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_work_factor(config, 1.0F);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb.data(), yardstick::screen_width,
                                 yardstick::screen_height, yardstick::screen_width * 3);
    GString* printed = chafa_canvas_print(canvas, info);
    std::fwrite(printed->str, 1, printed->len, stdout);
    std::fwrite("\x1b[0m", 1, 4, stdout);
    std::fflush(stdout);

    g_string_free(printed, TRUE);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
    chafa_symbol_map_unref(symbols);
    chafa_term_info_unref(fallback);
    chafa_term_info_unref(info);
    return 0;
}
