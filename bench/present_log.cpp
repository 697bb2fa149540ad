// libbench_present_log.so, preloaded into a window program: after each SDL_RenderPresent it
// appends the time (CLOCK_MONOTONIC, milliseconds) to the file BENCH_PRESENT_LOG names, so
// bench_frames can tell when a frame was presented, the same way for every program.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

struct SDL_Renderer;

namespace {

using Present = void (*)(SDL_Renderer*);

// SDL may have been opened with dlopen after this library, so it is looked up where it is loaded.
Present real_present() {
    static Present present = [] {
        void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
        return reinterpret_cast<Present>(sdl != nullptr ? dlsym(sdl, "SDL_RenderPresent")
                                                        : dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    }();
    return present;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void SDL_RenderPresent(SDL_Renderer* renderer) {
    if (Present present = real_present()) {
        present(renderer);
    }
    const char* path = std::getenv("BENCH_PRESENT_LOG");
    if (path == nullptr) {
        return;
    }
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%.3f\n",
                                     static_cast<double>(time.tv_sec) * 1e3 +
                                         static_cast<double>(time.tv_nsec) / 1e6);
    const int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
        (void)!write(fd, line, static_cast<std::size_t>(length));
        close(fd);
    }
}
