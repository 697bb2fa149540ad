/*
 * Expands the command line's inputs into a list of files, then pairs each file with an output path
 * and throws UsageError when the pairs clash. The list from expand_inputs feeds plan_outputs,
 * which works out every target before it checks one against another. Nothing is created or written
 * here; the checks see the file system as it stands at that moment. Places are compared by
 * resolved path and also by file identity, because one file can have several paths.
 */
#include "convert/input_plan.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "platform/file_identity.hpp"

namespace triplane::convert {

namespace fs = std::filesystem;

namespace {

// Only the file's own extension is lowered, so `wanted` has to be in lower case with its dot:
// "A.TPI" matches ".tpi".
bool has_extension(const fs::path& path, const std::string& wanted) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == wanted;
}

template <typename Iterator>
void add_files_in(const fs::path& folder, const std::string& extension,
                  std::vector<InputFile>& files) {
    std::vector<InputFile> found;
    std::error_code error;
    // The error_code overloads end the loop when the folder can't be read; the check after it then
    // throws, so a partial list is never used.
    for (Iterator it{folder, error}, end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && has_extension(it->path(), extension)) {
            found.push_back({it->path().string(), it->path().lexically_relative(folder).string()});
        }
    }
    if (error) {
        throw UsageError{"triplane-convert: " + folder.string() + ": cannot read the folder: " +
                         error.message() + "."};
    }
    // Directory iteration has no set order. Sorting each folder by itself keeps the inputs in the
    // order of the command line.
    std::sort(found.begin(), found.end(),
              [](const InputFile& a, const InputFile& b) { return a.path < b.path; });
    if (found.empty()) {
        throw UsageError{"triplane-convert: " + folder.string() + ": the folder holds no " + extension +
                         " files."};
    }
    files.insert(files.end(), found.begin(), found.end());
}

// The same name for the same place however it is spelled, whether it exists or not.
std::string place_of(const std::string& path) {
    std::error_code error;
    // Links in the part of the path that exists are resolved and the rest is only normalised, so
    // an output not made yet can still be compared.
    const fs::path canonical = fs::weakly_canonical(fs::absolute(path), error);
    return error ? fs::absolute(path).lexically_normal().string() : canonical.string();
}

// FIFOs and devices are written straight in and may be named as often as wanted.
bool is_stream_node(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode));
}

}  // namespace

std::vector<InputFile> expand_inputs(const std::vector<std::string>& inputs, bool recursive,
                                     const std::string& extension) {
    std::vector<InputFile> files;
    for (const std::string& input : inputs) {
        std::error_code error;
        // A path that doesn't exist is no folder either, so it goes on as a file and isn't
        // rejected at this point.
        if (fs::is_directory(input, error)) {
            if (recursive) {
                add_files_in<fs::recursive_directory_iterator>(input, extension, files);
            } else {
                add_files_in<fs::directory_iterator>(input, extension, files);
            }
        } else {
            files.push_back({input, fs::path{input}.filename().string()});
        }
    }
    return files;
}

std::vector<PlannedFile> plan_outputs(const std::vector<InputFile>& inputs,
                                      const std::optional<std::string>& output, bool recursive,
                                      const std::string& extension) {
    std::error_code error;
    const bool into_folder = output && fs::is_directory(*output, error);
    if (output && !into_folder && inputs.size() > 1) {
        throw UsageError{"triplane-convert: " + *output +
                         ": -o names no existing folder, so it takes a single input."};
    }
    std::vector<PlannedFile> planned;
    for (const InputFile& input : inputs) {
        fs::path target;
        if (!output) {
            target = fs::path{input.path}.replace_extension(extension);
        } else if (into_folder) {
            // With `recursive`, in/sub/a.tpi found under in goes to out/sub/a.png; without it only
            // the file name is kept.
            target = fs::path{*output} /
                     fs::path{recursive ? input.relative : fs::path{input.path}.filename().string()}
                         .replace_extension(extension);
        } else {
            target = *output;
        }
        planned.push_back({input.path, target.string()});
    }

    // Both maps point into `planned`, which must not grow or shrink from here on.
    std::map<std::string, const PlannedFile*> outputs;
    std::map<std::string, const PlannedFile*> input_places;
    std::vector<platform::FileIdentity> input_identities;
    // All inputs are gathered before the first output is checked, so an output is also caught when
    // it hits an input later in the list.
    for (const PlannedFile& file : planned) {
        input_places.emplace(place_of(file.input), &file);
        if (const auto identity = platform::identify_path(file.input.c_str())) {
            input_identities.push_back(*identity);
        }
    }
    for (const PlannedFile& file : planned) {
        if (is_stream_node(file.output)) {
            continue;
        }
        const std::string place = place_of(file.output);
        // a/x.tpi and b/x.tpi with one -o folder both become x.png in it, and the second one ends
        // up here.
        if (const auto same = outputs.find(place); same != outputs.end()) {
            throw UsageError{"triplane-convert: " + same->second->input + " and " + file.input +
                             " would both be written to " + file.output + "."};
        }
        outputs.emplace(place, &file);
        // The identity finds an input reached through another hard link, whose path differs. An
        // output may have no identity, and then only its path counts.
        const auto identity = platform::identify_path(file.output.c_str());
        const bool is_input =
            input_places.contains(place) ||
            (identity && std::find(input_identities.begin(), input_identities.end(), *identity) !=
                             input_identities.end());
        if (is_input) {
            throw UsageError{"triplane-convert: " + file.output +
                             ": the output would overwrite one of the inputs."};
        }
    }
    return planned;
}

}  // namespace triplane::convert
