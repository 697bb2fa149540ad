#pragma once
// Turns the command line's inputs and -o into the list of files to read and where each output
// goes, and finds the clashes that make the command line wrong before anything is written.

#include <optional>
#include <string>
#include <vector>

namespace triplane::convert {

struct PlannedFile {
    std::string input;
    std::string output;  // empty when the subcommand writes no file
};

// A command line that can't be carried out; what() is one sentence.
struct UsageError {
    std::string message;
};

// The files the inputs name: a file as given, a folder as the files in it with `extension`
// (".tpi", in any case), sorted, and with `recursive` those in its subfolders too.
struct InputFile {
    std::string path;
    std::string relative;  // under the folder given, or the file name for a file given
};
std::vector<InputFile> expand_inputs(const std::vector<std::string>& inputs, bool recursive,
                                     const std::string& extension);

// Where each input's output goes, with `extension` (".png"): beside it, into the folder -o
// names (keeping its path under the folder given when `recursive`), or the file -o names for a
// single input. Throws UsageError for two inputs with one output, an output that is one of the
// inputs, or an -o that is no folder for several inputs.
std::vector<PlannedFile> plan_outputs(const std::vector<InputFile>& inputs,
                                      const std::optional<std::string>& output, bool recursive,
                                      const std::string& extension);

}  // namespace triplane::convert
