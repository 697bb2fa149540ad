// triplane-convert: turns pictures into PNGs (to-png) and tells what is in them and what is
// wrong with them (info), for one file or whole folders, on the viewer's own code.

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/info_report.hpp"
#include "convert/input_plan.hpp"
#include "convert/job_pool.hpp"
#include "convert/to_png.hpp"
#include "image/image_format.hpp"
#include "platform/signals.hpp"

namespace {

using namespace triplane::convert;

struct CommonOptions {
    std::vector<std::string> inputs;
    bool recursive = false;
    unsigned jobs = 0;  // 0: one a core
    bool quiet = false;
};

void add_common_options(CLI::App& command, CommonOptions& common) {
    command.add_option("inputs", common.inputs, "Pictures, or folders of .tpi files")
        ->required()
        ->type_name("FILE|FOLDER");
    command.add_flag("-r,--recursive", common.recursive, "Take the .tpi files of subfolders too");
    command.add_option("-j,--jobs", common.jobs, "Files worked on at once (default: one a core)")
        ->check(CLI::Range(1u, static_cast<unsigned>(triplane::platform::signals::max_removals)));
    command.add_flag("-q,--quiet", common.quiet, "No progress line");
}

// Every output may be being written at once, each with its temporary file registered for
// removal by an ending signal.
unsigned thread_count(unsigned asked) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto limit = static_cast<unsigned>(triplane::platform::signals::max_removals);
    return std::min(asked != 0 ? asked : cores, limit);
}

// The rows each regular input announces, for the progress line's estimate; streams count 0.
std::uint64_t announced_rows(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) {
        return 0;
    }
    std::uint8_t header[header_height_offset + 2] = {};
    const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    return read ? static_cast<std::uint64_t>(std::max<int>(header_height(header), 0)) : 0;
}

PoolOptions pool_options(const CommonOptions& common, const std::vector<std::string>& inputs,
                         unsigned passes) {
    PoolOptions options;
    options.threads = thread_count(common.jobs);
    options.progress = !common.quiet && ::isatty(STDERR_FILENO) == 1;
    if (options.progress) {
        for (const std::string& input : inputs) {
            options.total_rows += passes * announced_rows(input);
        }
    }
    return options;
}

std::vector<std::string> input_paths(const std::vector<PlannedFile>& planned) {
    std::vector<std::string> paths;
    for (const PlannedFile& file : planned) {
        paths.push_back(file.input);
    }
    return paths;
}

int run_to_png(const CommonOptions& common, const std::optional<std::string>& output,
               const ToPngOptions& options) {
    const std::vector<PlannedFile> planned =
        plan_outputs(expand_inputs(common.inputs, common.recursive), output, common.recursive, ".png");
    const unsigned passes = options.screen ? 1 : 2;
    return run_jobs(
        planned.size(),
        [&](std::size_t i, std::atomic<std::uint64_t>& rows_done) {
            return convert_to_png(planned[i].input, planned[i].output, options, rows_done);
        },
        pool_options(common, input_paths(planned), passes));
}

int run_info(const CommonOptions& common, InfoFormat format) {
    const std::vector<InputFile> inputs = expand_inputs(common.inputs, common.recursive);
    std::vector<std::string> paths;
    for (const InputFile& input : inputs) {
        paths.push_back(input.path);
    }
    return run_jobs(
        paths.size(),
        [&](std::size_t i, std::atomic<std::uint64_t>& rows_done) {
            return report_info(paths[i], format, rows_done);
        },
        pool_options(common, paths, 1));
}

int run(int argc, char** argv) {
    CLI::App app{"Turns triplane pictures into PNGs and tells what is in them."};
    app.name("triplane-convert");
    app.set_version_flag("--version", TRIPLANE_VERSION);
    app.require_subcommand(1);

    CommonOptions common;
    CLI::App* to_png = app.add_subcommand("to-png", "Write each picture as a PNG");
    add_common_options(*to_png, common);
    std::optional<std::string> output;
    ToPngOptions png;
    to_png->add_option("-o,--output", output,
                       "The PNG for a single input, or an existing folder for the PNGs")
        ->type_name("FILE|FOLDER");
    to_png->add_flag("--force", png.force, "Replace existing files");
    const std::map<std::string, display_kind> displays{{"colour", display_kind::colour},
                                                       {"color", display_kind::colour},
                                                       {"mono", display_kind::monochrome}};
    to_png->add_option("--display", png.picture.display, "colour (default) or mono")
        ->transform(CLI::CheckedTransformer(displays, CLI::ignore_case));
    CLI::Option* screen = to_png->add_flag(
        "--screen", png.screen, "Exactly what the viewer's screen shows, as its snapshot does");
    const std::map<std::string, triplane::platform::AdapterKind> adapters{
        {"vga", triplane::platform::AdapterKind::vga}, {"cga", triplane::platform::AdapterKind::cga}};
    to_png->add_option("--adapter", png.adapter, "With --screen: vga (default) or cga")
        ->transform(CLI::CheckedTransformer(adapters, CLI::ignore_case))
        ->needs(screen);
    to_png->add_flag("--aspect", png.picture.aspect,
                     "Stretch to the monitor's shape by repeating rows");
    to_png->add_option("--size", png.picture.size,
                       "In the monitor's shape, the longer side N pixels (area reduction)")
        ->type_name("N")
        ->check(CLI::Range(1, 65535))
        ->excludes(to_png->get_option("--aspect"));
    to_png->add_flag("--fast", png.picture.fast, "Compress less: larger files, sooner");
    to_png->add_flag("--salvage", png.picture.salvage,
                     "Write what can be read of a damaged file (missing pixels black)")
        ->excludes(screen);

    CLI::App* info = app.add_subcommand("info", "Tell what each picture holds and what is wrong with it");
    add_common_options(*info, common);
    bool json = false;
    info->add_flag("--json", json, "One JSON object a line per file");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            return app.exit(error);
        }
        std::fprintf(stderr, "triplane-convert: %s (see triplane-convert --help).\n", error.what());
        return exit_usage;
    }
    triplane::platform::signals::install_ending_handlers();
    try {
        if (to_png->parsed()) {
            return run_to_png(common, output, png);
        }
        return run_info(common, json ? InfoFormat::json : InfoFormat::text);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "%s\n", error.message.c_str());
        return exit_usage;
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("triplane-convert: not enough memory to run.\n", stderr);
        return exit_failed;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "triplane-convert: internal error: %s; this is a bug in triplane-convert.\n",
                     error.what());
        return exit_internal;
    }
}
