#pragma once
// triplane-convert to-png for one input: checks it, then writes the whole picture or the
// viewer's screen through the output file writer.

#include <atomic>
#include <cstdint>
#include <string>

#include "convert/job_result.hpp"
#include "convert/whole_picture.hpp"
#include "platform/emulated_adapter.hpp"

namespace triplane::convert {

struct ToPngOptions {
    WholePictureOptions picture;
    bool screen = false;  // the viewer's screen in place of the whole picture
    platform::AdapterKind adapter = platform::AdapterKind::vga;
    bool force = false;  // replace an existing regular file at the output
};

JobResult convert_to_png(const std::string& input, const std::string& output,
                         const ToPngOptions& options, std::atomic<std::uint64_t>& rows_done);

}  // namespace triplane::convert
