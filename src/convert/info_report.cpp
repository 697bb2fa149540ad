/*
 * Reports on one picture as text or JSON. report_info opens the input and has scan_picture read
 * it; info_text and info_json then only format the finished PictureScan, asking it for the
 * viewer's outcome at the colour and at the monochrome mode height. A damaged picture still gets
 * its full report, along with a failing exit code. An input that raises InputError gives a message
 * in place of the report.
 */
#include "convert/info_report.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "convert/picture_input.hpp"
#include "display/graphics_service.hpp"

namespace triplane::convert {

namespace {

using json = nlohmann::ordered_json;

json findings_json(const std::vector<Finding>& findings) {
    // Made an array at once, so a picture without findings gives [] and not null.
    json list = json::array();
    for (const Finding& finding : findings) {
        // A finding that belongs to no row keeps its "row" key, with null as the value.
        list.push_back({{"row", finding.row ? json(*finding.row) : json(nullptr)},
                        {"offset", finding.offset},
                        {"kind", kind_name(finding.kind)},
                        {"message", finding.message}});
    }
    return list;
}

json outcome_json(const ViewerOutcome& outcome) {
    // Each inner pair starts with a string, which makes the library build an object here and not
    // an array of arrays.
    return {{"exit_code", outcome.exit_code},
            {"rows_drawn", outcome.rows_drawn},
            {"reason", outcome.reason}};
}

// An unset value becomes null, so the report has the same keys whether or not there were records
// to measure.
json optional_json(const std::optional<std::size_t>& value) {
    return value ? json(*value) : json(nullptr);
}

// The part in percent, with its leading space and brackets: 367 of 1000 gives " (36.7%)". A whole
// of 0 has no percentage and gives an empty string, which the caller can append as it is.
std::string percent_of(std::uint64_t part, std::uint64_t whole) {
    if (whole == 0) {
        return "";
    }
    // Enough for the extreme case: the largest 64-bit part of a whole of 1 takes 28 characters and
    // the terminator.
    char text[32];
    std::snprintf(text, sizeof text, " (%.1f%%)", 100.0 * static_cast<double>(part) /
                                                      static_cast<double>(whole));
    return text;
}

// "; the smallest coding takes 35000 bytes (this file is 4.8% larger)".
std::string against_optimum(std::uint64_t packed, std::uint64_t optimal) {
    const std::string smallest = "; the smallest coding takes " + std::to_string(optimal) + " bytes";
    // Returning here for equal sizes also covers both being 0, before the division; and the
    // unsigned difference below can't wrap, as `packed` is then the larger. For 36680 against
    // 35000 it is 1680, or 4.8%.
    if (packed <= optimal) {
        return smallest + ", as this file does";
    }
    char larger[48];
    std::snprintf(larger, sizeof larger, " (this file is %.1f%% larger)",
                  100.0 * static_cast<double>(packed - optimal) / static_cast<double>(optimal));
    return smallest + larger;
}

}  // namespace

std::string info_text(const std::string& name, const PictureScan& scan) {
    // One scan serves both displays: only the height passed differs, so the rows drawn and the
    // reason may differ too.
    const ViewerOutcome colour = scan.viewer_outcome(colour_mode_height);
    const ViewerOutcome monochrome = scan.viewer_outcome(monochrome_mode_height);
    std::string text = name + (scan.sound() ? ": sound\n" : ": damaged\n");
    text += "  width " + std::to_string(scan.width) + ", height " + std::to_string(scan.height) +
            ", " + std::to_string(scan.plane_stride) + " bytes per plane row\n";
    text += "  rows: " + std::to_string(scan.rows_announced) + " announced, " +
            std::to_string(scan.rows_present) + " present; the viewer draws " +
            std::to_string(colour.rows_drawn) + " on the colour display, " +
            std::to_string(monochrome.rows_drawn) + " on the monochrome one\n";
    // Only the minimum is tested before both are read, so the scan has to set the two together or
    // not at all.
    if (scan.min_record_length) {
        text += "  record lengths: " + std::to_string(*scan.min_record_length) + " to " +
                std::to_string(*scan.max_record_length) + " bytes\n";
    } else {
        text += "  record lengths: no records\n";
    }
    // The percentage is the packed size's share of the raw size, and drops out when the raw size
    // is 0.
    text += "  packed " + std::to_string(scan.packed_bytes) + " bytes, raw " +
            std::to_string(scan.raw_bytes) + " bytes" +
            percent_of(scan.packed_bytes, scan.raw_bytes) +
            against_optimum(scan.packed_bytes, scan.optimal_packed_bytes) + "\n";
    for (const Finding& fault : scan.faults) {
        text += "  fault: " + located_message(fault) + "\n";
    }
    for (const Finding& warning : scan.warnings) {
        text += "  warning: " + located_message(warning) + "\n";
    }
    text += "  viewer, colour display, vga adapter: " + colour.reason + "\n";
    // Two outcomes cover all four pairs of display and adapter, since three of them share the
    // monochrome one.
    text += "  viewer, monochrome display, or either display on a cga adapter: " +
            monochrome.reason + "\n";
    return text;
}

std::string info_json(const std::string& name, const PictureScan& scan) {
    const ViewerOutcome colour = scan.viewer_outcome(colour_mode_height);
    const ViewerOutcome monochrome = scan.viewer_outcome(monochrome_mode_height);
    // An ordered_json, so the keys come out in the order written here, not sorted by name.
    const json report = {
        {"file", name},
        {"width", scan.width},
        {"height", scan.height},
        {"plane_stride", scan.plane_stride},
        {"rows_announced", scan.rows_announced},
        {"rows_present", scan.rows_present},
        {"rows_drawn", {{"colour", colour.rows_drawn}, {"monochrome", monochrome.rows_drawn}}},
        {"record_length",
         {{"min", optional_json(scan.min_record_length)},
          {"max", optional_json(scan.max_record_length)}}},
        {"packed_bytes", scan.packed_bytes},
        {"raw_bytes", scan.raw_bytes},
        {"optimal_packed_bytes", scan.optimal_packed_bytes},
        {"faults", findings_json(scan.faults)},
        {"warnings", findings_json(scan.warnings)},
        {"viewer", {{"colour", outcome_json(colour)}, {"monochrome", outcome_json(monochrome)}}},
    };
    // File names need not be UTF-8; their bytes are kept as replacement characters.
    return report.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

JobResult report_info(const std::string& input_path, InfoFormat format,
                      std::atomic<std::uint64_t>& rows_done) {
    JobResult result;
    try {
        const PictureInput input{input_path};
        // Declared after `input`, so the stream is closed before the input it came from is
        // destroyed.
        const Stream stream = input.open();
        const PictureScan scan = scan_picture(stream.get(), &rows_done);
        // The report is stored before soundness is looked at, so a damaged picture's findings
        // still reach the caller.
        result.out = format == InfoFormat::json ? info_json(input_path, scan)
                                                : info_text(input_path, scan);
        if (!scan.sound()) {
            // Set directly and not through fail, as the report itself already names the damage.
            result.exit_code = exit_failed;
        }
    } catch (const InputError& error) {
        // Reached before `out` is assigned when opening or scanning throws, so no partial report
        // is left beside the message.
        result.fail(exit_failed, sentence(input_path, error.message));
    }
    return result;
}

}  // namespace triplane::convert
