#pragma once
// Writing one conversion's output: the folder it goes in is made, and the output writer writes
// it (beside the target and renamed, FIFOs and devices straight in), never onto the input.

#include <optional>
#include <string>

#include "platform/file_identity.hpp"
#include "platform/output_file.hpp"

namespace triplane::convert {

// The sentence refusing to replace a regular file already at `output`; empty when there is none
// or `force` allows it.
std::optional<std::string> refusal_to_replace(const std::string& output, bool force);

// Writes `output` with `fill`. Empty when it was written; else the sentence that says why not.
std::optional<std::string> write_output(const std::optional<platform::FileIdentity>& input,
                                        const std::string& output,
                                        const platform::OutputFill& fill);

}  // namespace triplane::convert
