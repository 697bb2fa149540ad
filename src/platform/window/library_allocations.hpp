#pragma once
// SDL and the display libraries it loads keep some memory of their own set-up until the process
// ends (the GL driver sets itself up on the first present), and unload their code on SDL_Quit,
// so a leak checker can neither free nor name it. In builds with the leak checker, allocations
// made inside those calls aren't counted; everything else, such as our textures, still is.

#if defined(__SANITIZE_ADDRESS__)
#define TRIPLANE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRIPLANE_LEAK_CHECKED 1
#endif
#endif

#if defined(TRIPLANE_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace triplane::platform::sdl {

class LibrarySetUpAllocations {
public:
#if defined(TRIPLANE_LEAK_CHECKED)
    LibrarySetUpAllocations() { __lsan_disable(); }
    ~LibrarySetUpAllocations() { __lsan_enable(); }
#else
    LibrarySetUpAllocations() {}  // NOLINT(modernize-use-equals-default): used for its scope
#endif
    LibrarySetUpAllocations(const LibrarySetUpAllocations&) = delete;
    LibrarySetUpAllocations& operator=(const LibrarySetUpAllocations&) = delete;
};

}  // namespace triplane::platform::sdl
