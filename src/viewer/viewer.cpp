/*
 * Runs one picture from command line to exit: opens the file, sets a display mode, decodes and
 * draws row by row, waits for a key and restores the start-up mode. The open stream sits in a
 * file-level variable because both endings, the normal one and the abort, close it from there.
 * Failures before the file is open exit directly, as there is no stream to close and no mode to
 * restore.
 */
#include "viewer/viewer.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "display/exit_codes.hpp"
#include "display/graphics_service.hpp"
#include "image/image_format.hpp"
#include "image/row_decoder.hpp"
#include "viewer/buffers.hpp"

namespace {

std::FILE* image_stream = nullptr;

// Opens the picture for reading only, closed on exec like every other descriptor; a directory is
// no picture.
std::FILE* open_image_file(const char* name) {
    std::FILE* stream = std::fopen(name, "rbe");
    if (stream == nullptr) {
        return nullptr;
    }
    struct stat status {};
    // On Linux a directory opens for reading without error, so it has to be asked about here.
    // Asking through the open descriptor tests the very file that will be read.
    if (fstat(fileno(stream), &status) != 0 || S_ISDIR(status.st_mode)) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

// Sets the mode for the requested display; the colour attempt falls back to monochrome.
// False when neither mode can be shown.
bool set_display_mode(display_kind requested, display_kind& shown_on) {
    // A result of 0 means the mode was refused. A monochrome request skips this attempt, so it
    // never ends up on the colour display.
    if (requested == display_kind::colour && set_video_mode(colour_video_mode) != 0) {
        shown_on = display_kind::colour;
        return true;
    }
    if (set_video_mode(monochrome_video_mode) != 0) {
        shown_on = display_kind::monochrome;
        return true;
    }
    return false;
}

std::int16_t rows_to_draw(display_kind kind, std::int16_t height) {
    const std::int16_t limit =
        kind == display_kind::colour ? colour_mode_height : monochrome_mode_height;
    // A height of zero or below passes through unchanged; the row loop then runs no times and the
    // picture counts as drawn.
    return height > limit ? limit : height;
}

// Reads one row record into the packed buffer. A record cut short by the end of the file
// leaves older bytes behind the ones that arrived; only a missing length byte is a failure.
bool read_row_record(std::FILE* stream) {
    const int length_high = std::fgetc(stream);
    if (length_high == EOF) {
        return false;
    }
    const int length_low = std::fgetc(stream);
    if (length_low == EOF) {
        return false;
    }
    const std::uint16_t length = packed_length(static_cast<std::uint8_t>(length_high),
                                               static_cast<std::uint8_t>(length_low));
    // The short-read result is deliberately unused, and a length of 0 reads nothing and leaves the
    // whole buffer as it was.
    std::fread(packed_buffer, length, 1, stream);
    return true;
}

[[noreturn]] void teardown() {
    std::fclose(image_stream);
    // The mode is restored only after the key, since switching it earlier would take the picture
    // off the screen.
    wait_key();
    set_video_mode(start_video_mode);
    exit_viewer(exit_success);
}

}  // namespace

display_kind requested_display_kind(char* mode_argument) {
    for (char* c = mode_argument; *c != '\0'; ++c) {
        if (*c >= 'A' && *c <= 'Z') {
            *c = static_cast<char>(*c - 'A' + 'a');
        }
    }
    // The match may sit anywhere in the argument: "MyCGA2" becomes "mycga2" and picks monochrome,
    // while an empty argument picks colour.
    return std::strstr(mode_argument, "cga") != nullptr ? display_kind::monochrome
                                                        : display_kind::colour;
}

void view_abort() {
    std::fclose(image_stream);
    set_video_mode(start_video_mode);
    exit_viewer(exit_failure);
}

char* picture_file_name(int argc, char** argv) { return argc >= 3 ? argv[2] : nullptr; }

int draw_picture(std::FILE* stream, display_kind requested) {
    init_row_image();

    std::fread(header_buffer, image_header_size, 1, stream);
    const std::uint16_t width = header_width(header_buffer);
    const std::int16_t height = header_height(header_buffer);

    display_kind shown_on = display_kind::colour;
    if (!set_display_mode(requested, shown_on)) {
        return exit_failure;
    }
    clear_screen();

    const std::int16_t row_count = rows_to_draw(shown_on, height);
    // Each row decodes to this same count, taken from the width; decode_row is not told how long
    // the packed record was.
    const std::uint16_t count = decode_count(plane_stride(width));
    setup_row_display(shown_on, width);
    for (std::int16_t y = 0; y < row_count; ++y) {
        if (!read_row_record(stream)) {
            return exit_failure;
        }
        decode_row(packed_buffer, decode_buffer, count);
        draw_row(y);
    }
    return exit_success;
}

void viewer_main(int argc, char** argv) {
    const char* file_name = picture_file_name(argc, argv);
    if (file_name == nullptr) {
        exit_viewer(exit_failure);
    }
    image_stream = open_image_file(file_name);
    if (image_stream == nullptr) {
        exit_viewer(exit_failure);
    }
    // argv[1] exists here, because a non-null file name means argc is at least 3.
    const display_kind requested = requested_display_kind(argv[1]);
    if (draw_picture(image_stream, requested) != exit_success) {
        view_abort();
    }
    teardown();
}
