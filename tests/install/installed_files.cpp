/*
 * Gives the install tests paths under the prefix compiled in as TRIPLANE_TEST_PREFIX, reads keys
 * and command lines out of installed entry files, and starts programs through run_process with a
 * PATH of their own.
 */
#include "installed_files.hpp"

#include <fstream>
#include <sstream>

namespace triplane::testing {

namespace fs = std::filesystem;

fs::path installed(const fs::path& relative) { return fs::path{TRIPLANE_TEST_PREFIX} / relative; }

std::optional<std::string> entry_value(const fs::path& file, const std::string& group,
                                       const std::string& key) {
    std::ifstream in{file};
    std::string line;
    bool in_group = false;
    while (std::getline(in, line)) {
        // A header has to match whole, and each new header ends the group before it. A file that
        // can't be opened yields no lines, so it answers like a missing key.
        if (!line.empty() && line.front() == '[') {
            in_group = line == "[" + group + "]";
        } else if (in_group && line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return std::nullopt;
}

std::vector<std::string> expand_exec(const std::string& exec,
                                     const std::vector<std::pair<std::string, std::string>>& fields) {
    std::vector<std::string> words;
    std::istringstream in{exec};
    std::string word;
    while (in >> word) {
        for (const auto& [code, value] : fields) {
            if (word == code) {
                word = value;
            }
        }
        words.push_back(word);
    }
    return words;
}

ProcessResult run_installed(std::vector<std::string> args,
                            std::vector<std::pair<std::string, std::string>> env) {
    const fs::path bin = installed("bin");
    // A bare name present in bin becomes a full path; one absent there, such as man, stays as
    // given.
    if (!args.empty() && args[0].find('/') == std::string::npos && fs::exists(bin / args[0])) {
        args[0] = (bin / args[0]).string();
    }
    env.emplace_back("PATH", bin.string() + ":/usr/bin:/bin");
    ProcessOptions options;
    options.args = std::move(args);
    options.env = std::move(env);
    return run_process(options);
}

}  // namespace triplane::testing
