#pragma once
// The viewer: `triplane MODE FILE` shows the picture in FILE, waits for a key and puts the
// screen back. MODE holding "cga" (any case) asks for the monochrome display; anything else
// tries the colour display first and falls back to the monochrome one. It prints nothing;
// the exit code is 0 after a complete run and 8 on any failure.

#include <cstdio>

#include "display/row_display.hpp"

[[noreturn]] void viewer_main(int argc, char** argv);

// The picture's file name on the viewer's command line; null when the command line is too short.
char* picture_file_name(int argc, char** argv);

// Every exit of viewer_main goes through here: the program's ends the process with `code`. It is
// alone in its own file, so a program that runs the viewer in process (a fuzzer) can link one of
// its own in its place and survive the viewer's end.
[[noreturn]] void exit_viewer(int code);

// The failure exit once the file is open: close it, restore the start-up mode, exit 8.
[[noreturn]] void view_abort();

// The row loop over an open picture: reads the header, sets the display's mode, clears the
// screen and draws every row the display shows. Returns exit_success once the last of them is
// drawn (the key wait and the mode restore are the caller's), exit_failure when no mode can be
// shown or the file ends inside a row's length. Uses the viewer's buffers as they stand.
int draw_picture(std::FILE* stream, display_kind requested);

// Lower-cases the mode argument in place (A-Z only) and picks the display it asks for.
display_kind requested_display_kind(char* mode_argument);
