// The viewer's exit, kept alone so a program running the viewer in process can replace it.

#include <cstdlib>

#include "viewer/viewer.hpp"

void exit_viewer(int code) { std::exit(code); }
