/*
 * Decides whether an existing file may be replaced, and writes an output after making its folder.
 * Both functions return a finished sentence on trouble and nothing when all is well. write_output
 * doesn't look for an existing file itself, so a caller that wants one kept has to ask
 * refusal_to_replace first.
 */
#include "convert/output_target.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "convert/job_result.hpp"

namespace triplane::convert {

std::optional<std::string> refusal_to_replace(const std::string& output, bool force) {
    struct stat status {};
    // stat follows links, so a link to a regular file is refused as well.
    if (force || ::stat(output.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return sentence(output, "exists; use --force to replace it");
}

std::optional<std::string> write_output(const std::optional<platform::FileIdentity>& input,
                                        const std::string& output,
                                        const platform::OutputFill& fill) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path{output}.parent_path();
    // A bare name such as a.png has an empty parent path, which create_directories can't make.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
        if (error) {
            return sentence(folder.string(), "cannot create the folder: " + error.message());
        }
    }
    std::vector<platform::FileIdentity> kept;
    if (input) {
        kept.push_back(*input);
    }
    const platform::OutputResult written = platform::write_output_file(output, kept, fill);
    if (!written.ok()) {
        return sentence(output, "could not be written: " + describe(written));
    }
    return std::nullopt;
}

}  // namespace triplane::convert
