// Preloaded into the viewer by the window tests of the sanitizer build. The GL driver and the
// libraries it brings are unloaded when the window closes, so the leak checker, which names the
// library of each allocation only at exit, could not tell their start-up memory from ours.
// With every library kept mapped to the end, tests/lsan.supp can name them.

extern "C" int dlclose(void* /*handle*/) { return 0; }
