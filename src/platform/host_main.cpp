// The program's entry: the host layer sets itself up, then the viewer runs and exits itself.

#include "platform/host.hpp"
#include "viewer/viewer.hpp"

int main(int argc, char** argv) {
    triplane::platform::start_host(picture_file_name(argc, argv));
    viewer_main(argc, argv);
}
