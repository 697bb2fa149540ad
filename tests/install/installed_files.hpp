#pragma once
// The files installed into the tests' prefix, and the programs run from there as a desktop
// runs them: found on a PATH that holds only the prefix's bin folder and the system's.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/process.hpp"

namespace triplane::testing {

// Where the build was installed for these tests.
std::filesystem::path installed(const std::filesystem::path& relative);

// A key's value in a group of a desktop-entry-style file ([Desktop Entry], [Thumbnailer
// Entry]); nothing when the group or the key is missing.
std::optional<std::string> entry_value(const std::filesystem::path& file, const std::string& group,
                                       const std::string& key);

// Splits an Exec line into its words and replaces each field code (%s, %i, %o, %f) by the
// value given for it, as one word whatever it holds.
std::vector<std::string> expand_exec(const std::string& exec,
                                     const std::vector<std::pair<std::string, std::string>>& fields);

// Runs `args` with args[0] looked up in the prefix's bin folder, the environment's PATH the
// prefix's bin folder and the system's, and `env` added.
ProcessResult run_installed(std::vector<std::string> args,
                            std::vector<std::pair<std::string, std::string>> env = {});

}  // namespace triplane::testing
