#pragma once
// triplane-convert info for one input: what the file holds, what is wrong with it and what the
// viewer does with it, as a block of text or as one JSON object on one line.

#include <atomic>
#include <cstdint>
#include <string>

#include "convert/job_result.hpp"
#include "convert/picture_scan.hpp"

namespace triplane::convert {

enum class InfoFormat { text, json };

JobResult report_info(const std::string& input, InfoFormat format,
                      std::atomic<std::uint64_t>& rows_done);

// The report of an already scanned picture, ending with a newline.
std::string info_text(const std::string& name, const PictureScan& scan);
std::string info_json(const std::string& name, const PictureScan& scan);

}  // namespace triplane::convert
