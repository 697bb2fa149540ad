/*
 * Starts the converter as a separate process and reads back what it left on disk, so tests judge
 * it by its exit code, output and files.
 */
#include "convert_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace triplane::testing {

ProcessResult convert(const std::vector<std::string>& args) {
    std::vector<std::string> argv{triplane_convert_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult result = run_process({argv, {}, std::chrono::seconds(60)});
    // A timeout marks the test as failed but does not end it; the caller still gets the result.
    EXPECT_FALSE(result.timed_out);
    return result;
}

std::optional<PngHeader> png_header(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> file = read_file(path);
    // A PNG has an 8-byte signature, then the header chunk's length and type, so the width is at
    // byte 16, the height at 20, the depth at 24 and the colour type at 25. The last of them needs
    // 26 bytes; the signature is not compared.
    if (file.size() < 26) {
        return std::nullopt;
    }
    auto big_endian = [&](std::size_t at) {
        return std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 |
               std::uint32_t{file[at + 2]} << 8 | file[at + 3];
    };
    return PngHeader{big_endian(16), big_endian(20), file[24], file[25]};
}

std::vector<std::string> names_under(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace triplane::testing
