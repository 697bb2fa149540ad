// The window and terminal outputs are modules: opened only when chosen, found only beside the
// viewer's own executable, and refused when they come from another build. What a run loads is
// read from the dynamic loader's own log (LD_DEBUG=libs).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/picture_file.hpp"
#include "support/process.hpp"
#include "support/x_server.hpp"

namespace triplane::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Env = std::vector<std::pair<std::string, std::string>>;

// Every library file the loader opened in the runs logged to `folder`.
std::string loaded_libraries(const fs::path& folder) {
    std::string opened;
    for (const auto& entry : fs::directory_iterator{folder}) {
        if (entry.path().filename().string().starts_with("ld.")) {
            opened += read_text(entry.path());
        }
    }
    return opened;
}

const std::vector<std::string> output_libraries = {"libSDL2", "libchafa", "libsixel",
                                                   "window.so", "terminal.so"};

class OutputModules : public ::testing::Test {
protected:
    TempDir dir;
    fs::path picture = dir.path() / "picture.tpi";
    fs::path loader_log = dir.path() / "loader";

    void SetUp() override {
        write_file(picture, encoded_picture(64, 8, [](int x, int y) { return (x + y) % 8; }));
        fs::create_directory(loader_log);
    }

    // Runs `viewer` on the picture with the loader's log on, no desktop and no terminal named
    // unless `env` names them.
    ProcessResult view(const std::string& viewer, Env env, const std::string& picture_path) {
        Env settings = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"TERM", ""},
                        {"LD_DEBUG", "libs"}, {"LD_DEBUG_OUTPUT", (loader_log / "ld").string()}};
        for (auto& setting : env) {
            std::erase_if(settings, [&](const auto& s) { return s.first == setting.first; });
            settings.push_back(setting);
        }
        return run_process({{viewer, "ega", picture_path}, settings});
    }
};

TEST_F(OutputModules, RunsThatShowNoWindowOrTerminalLoadNoneOfTheirLibraries) {
    const fs::path snapshot = dir.path() / "shot.png";
    struct Case {
        const char* what;
        Env env;
        std::string picture;
        int exit_code;
    };
    const std::vector<Case> cases = {
        {"headless", {{"TRIPLANE_OUTPUT", "headless"}}, picture, 0},
        {"headless snapshot",
         {{"TRIPLANE_OUTPUT", "headless"}, {"TRIPLANE_SNAPSHOT", snapshot.string()}}, picture, 0},
        {"window without a desktop", {{"TRIPLANE_OUTPUT", "window"}}, picture, 8},
        {"terminal without a terminal type", {{"TRIPLANE_OUTPUT", "terminal"}}, picture, 8},
        {"automatic with neither", {}, picture, 8},
        {"missing picture", {{"TRIPLANE_OUTPUT", "window"}, {"DISPLAY", ":1"}},
         (dir.path() / "missing.tpi").string(), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(loader_log);
        fs::create_directory(loader_log);
        const ProcessResult run = view(triplane_binary(), c.env, c.picture);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.out, "");
        const std::string opened = loaded_libraries(loader_log);
        EXPECT_NE(opened.find("libpng"), std::string::npos) << "no loader log was written";
        for (const std::string& library : output_libraries) {
            EXPECT_EQ(opened.find(library), std::string::npos) << library << " was loaded";
        }
    }
}

TEST_F(OutputModules, TheWindowModuleComesFromBesideTheRealExecutableOnly) {
    // A link to the viewer, run from a folder holding a module of its own, with the library
    // path pointing there too: the module loaded is the build's, beside the real executable.
    const fs::path decoy_modules = dir.path() / "lib" / "triplane";
    fs::create_directories(decoy_modules);
    write_file(decoy_modules / "window.so", {'n', 'o', 't', ' ', 'E', 'L', 'F'});
    fs::create_symlink(triplane_binary(), dir.path() / "triplane");

    const ProcessResult run =
        run_process({{"sh", "-c", "cd \"$0\" && exec ./triplane ega \"$1\"", dir.path().string(),
                      picture.string()},
                     {{"TRIPLANE_OUTPUT", "window"}, {"DISPLAY", ":65000"}, {"WAYLAND_DISPLAY", ""},
                      {"LD_LIBRARY_PATH", decoy_modules.string()}, {"LD_DEBUG", "libs"},
                      {"LD_DEBUG_OUTPUT", (loader_log / "ld").string()}}});
    // No X server answers at :65000, so the window can't be had.
    EXPECT_EQ(run.exit_code, 8);
    EXPECT_EQ(run.out + run.err, "");
    const std::string opened = loaded_libraries(loader_log);
    const fs::path real_modules =
        fs::canonical(triplane_binary()).parent_path() / "lib" / "triplane" / "window.so";
    EXPECT_NE(opened.find(real_modules.string()), std::string::npos) << opened;
    EXPECT_EQ(opened.find((decoy_modules / "window.so").string()), std::string::npos);
}

TEST_F(OutputModules, AModuleMissingBrokenOrOfAnotherBuildIsAnOutputThatCantBeHad) {
    const XvfbServer server{800, 600};
    // A copy of the viewer in a folder of its own, with the window module laid out as installed
    // beside it, or not at all.
    const fs::path bin = dir.path() / "bin";
    const fs::path modules = (bin / TRIPLANE_MODULES_INSTALLED).lexically_normal();
    fs::create_directories(bin);
    fs::create_directories(modules);
    fs::copy_file(triplane_binary(), bin / "triplane");
    fs::copy_file(TRIPLANE_WINDOW_MODULE, bin / "real-window.so");
    const Env window = {{"TRIPLANE_OUTPUT", "window"},
                        {"DISPLAY", server.display()},
#ifdef TRIPLANE_VIEWER_PRELOAD
                        {"LD_PRELOAD", TRIPLANE_VIEWER_PRELOAD},
#endif
                        {"SDL_VIDEODRIVER", ""}};

    struct Case {
        const char* what;
        std::function<void()> lay_out;
    };
    const std::vector<Case> cases = {
        {"missing", [] {}},
        {"not a library", [&] { write_file(modules / "window.so", {0x7f, 'E', 'L', 'F', 0}); }},
        {"another build", [&] { fs::copy_file(TRIPLANE_STALE_WINDOW_MODULE, modules / "window.so"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(modules / "window.so");
        c.lay_out();
        const ProcessResult run = view((bin / "triplane").string(), window, picture.string());
        EXPECT_EQ(run.exit_code, 8);
        EXPECT_EQ(run.out + run.err, "");
    }

    // The same layout with this build's module shows the picture: the snapshot is written as
    // the window waits for its key.
    fs::remove(modules / "window.so");
    fs::copy_file(bin / "real-window.so", modules / "window.so");
    const fs::path snapshot = dir.path() / "shot.png";
    Env shown = window;
    shown.emplace_back("TRIPLANE_SNAPSHOT", snapshot.string());
    shown.emplace_back("LD_DEBUG", "");
    ChildProcess viewer{{{(bin / "triplane").string(), "ega", picture.string()}, shown, 30s}};
    EXPECT_TRUE(poll_until([&] { return fs::exists(snapshot); }));
    EXPECT_TRUE(viewer.running());
}

}  // namespace
}  // namespace triplane::testing
