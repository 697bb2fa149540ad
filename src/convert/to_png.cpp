/*
 * Turns one input picture into a PNG and reports what happened through a JobResult. convert_to_png
 * first settles whether the output may be written, then scans the input, and only then picks a
 * path: the viewer's screen or the whole picture. The scan decides what each path accepts: the
 * screen path goes by how the viewer would end, the whole path by whether the picture is sound.
 * Both open the input again and write through write_png_output.
 */
#include "convert/to_png.hpp"

#include <memory>

#include "convert/output_target.hpp"
#include "convert/picture_input.hpp"
#include "convert/picture_scan.hpp"
#include "convert/screen_picture.hpp"
#include "platform/output_file.hpp"
#include "platform/snapshot.hpp"

namespace triplane::convert {

namespace {

// The display the viewer ends up on: the colour attempt falls back where the adapter lacks it.
display_kind shown_display(display_kind requested, platform::AdapterKind adapter) {
    // Serves to pick the row count for the check; the drawing itself gets the requested display
    // and falls back through its own mode calls. The two must agree: colour on an adapter other
    // than vga is checked for 200 rows, not 350.
    return requested == display_kind::colour && adapter == platform::AdapterKind::vga
               ? display_kind::colour
               : display_kind::monochrome;
}

int screen_rows(display_kind display) {
    return display == display_kind::colour ? colour_mode_height : monochrome_mode_height;
}

bool write_png_output(JobResult& result, const PictureInput& input, const std::string& output,
                      const platform::OutputFill& fill) {
    if (const auto failure = convert::write_output(input.identity(), output, fill)) {
        result.fail(exit_failed, *failure);
        return false;
    }
    return true;
}

void convert_screen(JobResult& result, const PictureInput& input, const PictureScan& scan,
                    const std::string& output, const ToPngOptions& options) {
    // Faults are only warnings here, since the viewer may still show a damaged file; its predicted
    // outcome decides below.
    for (const Finding& finding : scan.faults) {
        result.warn(sentence(input.path(), "warning: " + located_message(finding)));
    }
    const display_kind display = shown_display(options.picture.display, options.adapter);
    const ViewerOutcome outcome = scan.viewer_outcome(screen_rows(display));
    if (outcome.exit_code != 0) {
        result.fail(exit_failed, sentence(input.path(), "the viewer " + outcome.reason));
        return;
    }
    const Stream stream = input.open();
    const std::unique_ptr<platform::EmulatedAdapter> screen =
        draw_viewer_screen(stream.get(), options.adapter, options.picture.display);
    // The scan predicted success, so a null screen means that scan and viewer disagree, which gets
    // an exit code of its own.
    if (!screen) {
        result.fail(exit_internal, sentence(input.path(), "internal error: the viewer ended "
                                                          "where the check said it shows the file"));
        return;
    }
    write_png_output(result, input, output, [&](std::FILE* file) {
        // A size wins over aspect, since the sized picture already has the monitor's shape.
        if (options.picture.size != 0) {
            return write_sized_screen_png(file, *screen, options.picture.size);
        }
        return options.picture.aspect ? write_stretched_screen_png(file, *screen)
                                      : platform::write_screen_png(file, *screen);
    });
}

void convert_whole(JobResult& result, const PictureInput& input, const PictureScan& scan,
                   const std::string& output, const ToPngOptions& options,
                   std::atomic<std::uint64_t>& rows_done) {
    if (!scan.sound()) {
        if (!options.picture.salvage) {
            result.fail(exit_failed, sentence(input.path(), located_message(scan.faults.front())));
            return;
        }
        // Each fault marks the job as failed, yet the code goes on, so salvaging can leave both a
        // PNG and a failure result.
        for (const Finding& finding : scan.faults) {
            result.fail(exit_failed, sentence(input.path(), located_message(finding)));
        }
    }
    // Must come before the conversion, which casts the height to unsigned: -1 would become
    // 4294967295 rows.
    if (scan.height <= 0) {
        result.fail(exit_failed, sentence(input.path(), "has no rows (its height is " +
                                                            std::to_string(scan.height) + ")"));
        return;
    }
    if (scan.width == 0) {
        result.fail(exit_failed, sentence(input.path(), "has no columns (its width is 0)"));
        return;
    }
    if (!scan.warnings.empty()) {
        const std::size_t more = scan.warnings.size() - 1;
        result.warn(sentence(input.path(),
                             "warning: " + located_message(scan.warnings.front()) +
                                 (more > 0 ? " (and " + std::to_string(more) +
                                                 " more; triplane-convert info lists them)"
                                           : "")));
    }
    const Stream stream = input.open();
    write_png_output(result, input, output, [&](std::FILE* file) {
        // The writer reads the header from the current position, so each call of the fill has to
        // begin at the start.
        std::rewind(stream.get());
        return write_whole_picture(stream.get(), file, options.picture, &rows_done);
    });
}

}  // namespace

std::string sentence(const std::string& name, const std::string& phrase) {
    return "triplane-convert: " + name + ": " + phrase + ".";
}

JobResult convert_to_png(const std::string& input_path, const std::string& output,
                         const ToPngOptions& options, std::atomic<std::uint64_t>& rows_done) {
    JobResult result;
    // The result lives outside the try, so warnings recorded before an InputError are kept. Other
    // exceptions go on to the caller.
    try {
        if (std::optional<std::string> refusal = refusal_to_replace(output, options.force)) {
            result.fail(exit_failed, std::move(*refusal));
            return result;
        }
        const PictureInput input{input_path};
        const PictureScan scan = [&] {
            const Stream stream = input.open();
            return scan_picture(stream.get(), &rows_done, ScanDepth::checks_only);
        }();
        if (options.screen) {
            convert_screen(result, input, scan, output, options);
        } else {
            convert_whole(result, input, scan, output, options, rows_done);
        }
    } catch (const InputError& error) {
        result.fail(exit_failed, sentence(input_path, error.message));
    }
    return result;
}

}  // namespace triplane::convert
