// triplane-convert: turns pictures into PNGs (to-png) and PNGs into pictures (from-png), and
// tells what is in pictures and what is wrong with them (info), for one file or whole folders,
// on the viewer's own code.

#include <sys/stat.h>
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

#include "convert/from_png.hpp"
#include "convert/info_report.hpp"
#include "convert/input_plan.hpp"
#include "convert/job_pool.hpp"
#include "convert/png_source.hpp"
#include "convert/to_png.hpp"
#include "image/image_format.hpp"
#include "platform/signals.hpp"

namespace {

using namespace triplane::convert;

// The options that all three subcommands take. Parsing writes straight into the fields, so the
// object has to outlive the parse.
struct CommonOptions {
    std::vector<std::string> inputs;
    bool recursive = false;
    unsigned jobs = 0;  // 0: one a core
    bool quiet = false;
};

void add_common_options(CLI::App& command, CommonOptions& common, const std::string& extension) {
    command.add_option("inputs", common.inputs, "Files, or folders of " + extension + " files")
        ->required()
        ->type_name("FILE|FOLDER");
    command.add_flag("-r,--recursive", common.recursive,
                     "Take the " + extension + " files of subfolders too");
    // The lowest value accepted is 1, which leaves 0 to mean that -j wasn't given.
    command.add_option("-j,--jobs", common.jobs, "Files worked on at once (default: one a core)")
        ->check(CLI::Range(1u, static_cast<unsigned>(triplane::platform::signals::max_removals)));
    command.add_flag("-q,--quiet", common.quiet, "No progress line");
}

// Every output may be being written at once, each with its temporary file registered for
// removal by an ending signal.
unsigned thread_count(unsigned asked) {
    // hardware_concurrency may give 0 when the number of cores can't be told.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto limit = static_cast<unsigned>(triplane::platform::signals::max_removals);
    // The limit holds for the default too, since a machine may have more cores than there are
    // removal slots.
    return std::min(asked != 0 ? asked : cores, limit);
}

// The first bytes of a regular input, for the progress line's estimate; none for streams,
// which can be read only once.
std::vector<std::uint8_t> first_bytes(const std::string& path, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (file == nullptr) {
        return {};
    }
    struct stat status {};
    const bool regular = ::fstat(::fileno(file), &status) == 0 && S_ISREG(status.st_mode);
    // A file shorter than `count` gives fewer bytes, so callers have to take the size into account
    // before they read a field.
    bytes.resize(regular ? std::fread(bytes.data(), 1, count, file) : 0);
    std::fclose(file);
    return bytes;
}

// The rows a picture or a PNG announces; 0 when it is neither or can't be read ahead.
std::uint64_t announced_picture_rows(const std::string& path) {
    const std::vector<std::uint8_t> header = first_bytes(path, header_height_offset + 2);
    // With fewer bytes than asked for, the height isn't all there. A negative height counts as 0,
    // because cast to unsigned it would become a huge number and ruin the total.
    return header.size() == header_height_offset + 2
               ? static_cast<std::uint64_t>(std::max<int>(header_height(header.data()), 0))
               : 0;
}

std::uint64_t announced_png_rows(const std::string& path) {
    const std::vector<std::uint8_t> start = first_bytes(path, png_start_size);
    return announced_png_height(start.data(), start.size());
}

// `announced_rows` reads one input's row count from its first bytes, and `passes` is how many
// times each of those rows is expected to be counted in rows_done.
PoolOptions pool_options(const CommonOptions& common, const std::vector<std::string>& inputs,
                         unsigned passes, std::uint64_t (*announced_rows)(const std::string&)) {
    PoolOptions options;
    options.threads = thread_count(common.jobs);
    // The progress line is drawn with carriage returns and an erase sequence, which would only
    // clutter a log, so standard error has to be a terminal.
    options.progress = !common.quiet && ::isatty(STDERR_FILENO) == 1;
    // The inputs are opened ahead of the jobs only when a progress line will use the total.
    if (options.progress) {
        for (const std::string& input : inputs) {
            // A picture that announces 200 rows adds 400 with two passes; an input that announces
            // none adds nothing, and the estimate comes out short.
            options.total_rows += passes * announced_rows(input);
        }
    }
    return options;
}

// pool_options takes bare paths because info has inputs but no planned outputs.
std::vector<std::string> input_paths(const std::vector<PlannedFile>& planned) {
    std::vector<std::string> paths;
    for (const PlannedFile& file : planned) {
        paths.push_back(file.input);
    }
    return paths;
}

// Plans everything first, so a UsageError leaves before any job starts. The job uses `planned` and
// `options` by reference from other threads, which holds because run_jobs joins its threads before
// it returns.
int run_to_png(const CommonOptions& common, const std::optional<std::string>& output,
               const ToPngOptions& options) {
    const std::vector<PlannedFile> planned =
        plan_outputs(expand_inputs(common.inputs, common.recursive, ".tpi"), output,
                     common.recursive, ".png");
    // This has to agree with how often the conversion counts a row, or the time left is wrong;
    // nothing but the progress line depends on it.
    const unsigned passes = options.screen ? 1 : 2;
    return run_jobs(
        planned.size(),
        [&](std::size_t i, std::atomic<std::uint64_t>& rows_done) {
            return convert_to_png(planned[i].input, planned[i].output, options, rows_done);
        },
        pool_options(common, input_paths(planned), passes, announced_picture_rows));
}

// Goes the way of run_to_png with the two extensions swapped. Each announced PNG row is counted
// once.
int run_from_png(const CommonOptions& common, const std::optional<std::string>& output,
                 const FromPngOptions& options) {
    const std::vector<PlannedFile> planned =
        plan_outputs(expand_inputs(common.inputs, common.recursive, ".png"), output,
                     common.recursive, ".tpi");
    return run_jobs(
        planned.size(),
        [&](std::size_t i, std::atomic<std::uint64_t>& rows_done) {
            return convert_from_png(planned[i].input, planned[i].output, options, rows_done);
        },
        pool_options(common, input_paths(planned), 1, announced_png_rows));
}

// No outputs are planned, so the clash checks don't run and a file named twice is reported twice.
int run_info(const CommonOptions& common, InfoFormat format) {
    const std::vector<InputFile> inputs = expand_inputs(common.inputs, common.recursive, ".tpi");
    std::vector<std::string> paths;
    for (const InputFile& input : inputs) {
        paths.push_back(input.path);
    }
    return run_jobs(
        paths.size(),
        [&](std::size_t i, std::atomic<std::uint64_t>& rows_done) {
            return report_info(paths[i], format, rows_done);
        },
        pool_options(common, paths, 1, announced_picture_rows));
}

// Declares the command line, parses it and hands over to the chosen subcommand, whose exit code it
// returns. The options are bound to local variables that parsing fills in, so each variable has to
// be declared before its option and stay alive through the parse. Initial values of those
// variables are what a subcommand gets when an option is left out.
int run(int argc, char** argv) {
    CLI::App app{"Turns triplane pictures into PNGs and back, and tells what is in them."};
    app.name("triplane-convert");
    app.set_version_flag("--version", TRIPLANE_VERSION);
    // Exactly one subcommand is accepted, which is why all three can share `common` and the two
    // converters can share `output`.
    app.require_subcommand(1);

    CommonOptions common;
    CLI::App* to_png = app.add_subcommand("to-png", "Write each picture as a PNG");
    add_common_options(*to_png, common, ".tpi");
    std::optional<std::string> output;
    ToPngOptions png;
    to_png->add_option("-o,--output", output,
                       "The PNG for a single input, or an existing folder for the PNGs")
        ->type_name("FILE|FOLDER");
    to_png->add_flag("--force", png.force, "Replace existing files");
    // Both spellings lead to the same value; the transformer replaces the word before it is stored
    // in the option's variable.
    const std::map<std::string, display_kind> displays{{"colour", display_kind::colour},
                                                       {"color", display_kind::colour},
                                                       {"mono", display_kind::monochrome}};
    to_png->add_option("--display", png.picture.display, "colour (default) or mono")
        ->transform(CLI::CheckedTransformer(displays, CLI::ignore_case));
    CLI::Option* screen = to_png->add_flag(
        "--screen", png.screen, "Exactly what the viewer's screen shows, as its snapshot does");
    const std::map<std::string, triplane::platform::AdapterKind> adapters{
        {"vga", triplane::platform::AdapterKind::vga}, {"cga", triplane::platform::AdapterKind::cga}};
    // With `needs`, giving --adapter without --screen is a parse error rather than an option
    // without effect.
    to_png->add_option("--adapter", png.adapter, "With --screen: vga (default) or cga")
        ->transform(CLI::CheckedTransformer(adapters, CLI::ignore_case))
        ->needs(screen);
    to_png->add_flag("--aspect", png.picture.aspect,
                     "Stretch to the monitor's shape by repeating rows");
    // get_option throws for a name it doesn't know, so --aspect has to be added before this
    // option. The two exclude each other because --size already gives the monitor's shape.
    to_png->add_option("--size", png.picture.size,
                       "In the monitor's shape, the longer side N pixels (area reduction)")
        ->type_name("N")
        ->check(CLI::Range(1, 65535))
        ->excludes(to_png->get_option("--aspect"));
    to_png->add_flag("--fast", png.picture.fast, "Compress less: larger files, sooner");
    // Giving --salvage together with --screen fails the parse, so run_to_png never gets both.
    to_png->add_flag("--salvage", png.picture.salvage,
                     "Write what can be read of a damaged file (missing pixels black)")
        ->excludes(screen);

    CLI::App* from_png = app.add_subcommand("from-png", "Make a picture of each PNG");
    add_common_options(*from_png, common, ".png");
    FromPngOptions tpi;
    from_png->add_option("-o,--output", output,
                         "The picture for a single input, or an existing folder for the pictures")
        ->type_name("FILE|FOLDER");
    from_png->add_flag("--force", tpi.force, "Replace existing files");
    from_png->add_option("--display", tpi.display,
                         "colour (default: the eight colours 8-15) or mono (lit or not)")
        ->transform(CLI::CheckedTransformer(displays, CLI::ignore_case));
    const std::map<std::string, DitherKind> ditherings{{"diffusion", DitherKind::diffusion},
                                                       {"ordered", DitherKind::ordered},
                                                       {"none", DitherKind::none}};
    from_png->add_option("--dither", tpi.dither,
                         "diffusion (default: Floyd-Steinberg), ordered (Bayer) or none")
        ->transform(CLI::CheckedTransformer(ditherings, CLI::ignore_case));

    CLI::App* info = app.add_subcommand("info", "Tell what each picture holds and what is wrong with it");
    add_common_options(*info, common, ".tpi");
    bool json = false;
    info->add_flag("--json", json, "One JSON object a line per file");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version also arrive as a ParseError, with code 0; app.exit prints their
        // text and returns that 0.
        if (error.get_exit_code() == 0) {
            return app.exit(error);
        }
        // CLI11 has its own exit codes for the different mistakes. They are all reported as
        // exit_usage, the code a UsageError gives too, so a script sees one value for a wrong
        // command line.
        std::fprintf(stderr, "triplane-convert: %s (see triplane-convert --help).\n", error.what());
        return exit_usage;
    }
    // Comes after parsing, which needs no cleaning up, and before the first worker starts, so the
    // handlers are in place by the time outputs are written.
    triplane::platform::signals::install_ending_handlers();
    try {
        if (to_png->parsed()) {
            return run_to_png(common, output, png);
        }
        if (from_png->parsed()) {
            return run_from_png(common, output, tpi);
        }
        // One subcommand is required and neither converter was chosen, so it must be info.
        return run_info(common, json ? InfoFormat::json : InfoFormat::text);
    } catch (const UsageError& error) {
        // UsageError doesn't derive from std::exception, so the handlers in main would not catch
        // it. Its message already starts with the program's name.
        std::fprintf(stderr, "%s\n", error.message.c_str());
        return exit_usage;
    }
}

}  // namespace

// Turns exceptions from outside the jobs into one line and an exit code; those that jobs throw are
// made into results by run_jobs and don't get here. The bad_alloc handler has to stand before the
// one for its base class.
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
