#pragma once
// One line per call of the display and keyboard services, each written before the call
// returns, so the order of calls can be checked from outside even after a crash or exit().

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_identity.hpp"
#include "platform/unique_fd.hpp"

namespace triplane::platform {

class TraceLog {
public:
    // Opens `path` truncated. Refuses a path it can't open and one that names the picture.
    static std::optional<TraceLog> open(const std::string& path,
                                        const std::optional<FileIdentity>& picture);

    // Writes one whole line; false when it could not be written.
    bool write_line(std::string_view line);

private:
    explicit TraceLog(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace triplane::platform
