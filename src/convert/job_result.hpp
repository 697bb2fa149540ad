#pragma once
// What one input's conversion or report gave: an exit code and the lines to print, kept until
// every earlier input's are printed so results come in input order.

#include <string>
#include <vector>

namespace triplane::convert {

inline constexpr int exit_ok = 0;
inline constexpr int exit_failed = 1;    // an input damaged or refused, an output not written
inline constexpr int exit_usage = 2;     // the command line is wrong
inline constexpr int exit_internal = 3;  // a broken promise inside the program

struct JobResult {
    int exit_code = exit_ok;
    std::string out;                  // for standard output
    std::vector<std::string> errors;  // one sentence each, for standard error

    void fail(int code, std::string sentence) {
        exit_code = std::max(exit_code, code);
        errors.push_back(std::move(sentence));
    }
    void warn(std::string sentence) { errors.push_back(std::move(sentence)); }
};

// "triplane-convert: NAME: PHRASE." with the full stop added.
std::string sentence(const std::string& name, const std::string& phrase);

}  // namespace triplane::convert
