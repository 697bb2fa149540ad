#include "platform/output_modules.hpp"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

namespace triplane::platform {

namespace {

// The folder holding the running executable itself, links resolved; empty when it can't be
// told. Modules are looked up only from there: never from the environment or the working
// directory, so nothing outside the installation decides what code the viewer runs.
std::string program_folder() {
    std::array<char, PATH_MAX> path{};
    if (::realpath("/proc/self/exe", path.data()) == nullptr) {
        return {};
    }
    std::string folder{path.data()};
    const std::size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string{} : folder.substr(0, slash + 1);
}

// The entry point `symbol` of the module file `file_name`: where the modules are installed
// relative to the executable, or else where the build tree puts them beside it. Null when
// neither holds a module that loads with every symbol it needs resolved.
//
// A module stays loaded until the process ends: the handlers and the exit clean-up it sets up
// point into its code.
void* module_entry(const char* file_name, const char* symbol) {
    const std::string folder = program_folder();
    if (folder.empty()) {
        return nullptr;
    }
    for (const char* modules : {TRIPLANE_MODULES_INSTALLED, TRIPLANE_MODULES_IN_BUILD}) {
        const std::string path = folder + modules + "/" + file_name;
        if (::access(path.c_str(), F_OK) != 0) {
            continue;
        }
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        return module == nullptr ? nullptr : ::dlsym(module, symbol);
    }
    return nullptr;
}

template <typename Entry>
Entry find_entry(const char* file_name, const char* symbol) {
    return reinterpret_cast<Entry>(module_entry(file_name, symbol));
}

}  // namespace

std::unique_ptr<Output> load_window_output(const EmulatedAdapter& screen,
                                           std::string_view picture_name) {
    const auto make = find_entry<decltype(&triplane_make_window_output)>(
        "window.so", "triplane_make_window_output");
    if (make == nullptr) {
        return nullptr;
    }
    const std::string name{picture_name};
    return std::unique_ptr<Output>{make(module_build_identity, &screen, name.c_str())};
}

std::unique_ptr<TerminalOutput> load_terminal_output(const EmulatedAdapter& screen) {
    const auto make = find_entry<decltype(&triplane_make_terminal_output)>(
        "terminal.so", "triplane_make_terminal_output");
    if (make == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<TerminalOutput>{make(module_build_identity, &screen)};
}

}  // namespace triplane::platform
