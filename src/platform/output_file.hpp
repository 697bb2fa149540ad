#pragma once
// Writes one output file, whatever its path turns out to be. What the path reaches decides how:
// - nothing, or a regular file: written to a temporary file beside it and renamed into place,
//   so a failure leaves what was there untouched and nothing partial behind;
// - a symbolic link, or a chain of them: followed, and what it ends at decides; a dangling link
//   gets its final target created through it. The links themselves stay;
// - a FIFO: written straight in, but only when a program is reading it;
// - a character or block device: written straight in; the node stays;
// - a folder, a socket, a loop of links, or one of the files the caller must never write:
//   refused, nothing changed.

#include <cstdio>
#include <functional>
#include <span>
#include <string>

#include "platform/file_identity.hpp"

namespace triplane::platform {

enum class OutputFault {
    none,
    folder,          // the path reaches a folder
    socket,          // the path reaches a socket
    link_loop,       // its symbolic links loop, or nest too deeply to follow
    kept_file,       // it is one of the files that must never be written
    no_reader,       // a FIFO that no program is reading
    changed,         // it turned into another file while being opened
    content_failed,  // the callback could not make the content
    system_error,    // a step failed with an errno
};

// The step that failed with a system error.
enum class OutputStep { look_up, open, create_temporary, create, write, sync, rename };

struct OutputResult {
    OutputFault fault = OutputFault::none;
    OutputStep step = OutputStep::look_up;  // meaningful for system_error only
    int error = 0;                          // the errno, for system_error only

    bool ok() const { return fault == OutputFault::none; }
};

// Fills the open stream with the whole output; false when it could not.
using OutputFill = std::function<bool(std::FILE* file)>;

// Either way a regular file appears whole or not at all. `synced` also waits until its bytes are
// on the disk before it takes the name, so a power failure right after can't leave it empty;
// `unsynced` suits files that are made again at will, where that wait would be most of the run.
enum class Durability { synced, unsynced };

// Writes `path` as described above. `kept_files` are the files it must never write, however
// `path` reaches them (such as the input being read). A stream error during `fill` is reported
// as a failed write with its errno. New files get the permissions the umask leaves of 0666.
OutputResult write_output_file(const std::string& path, std::span<const FileIdentity> kept_files,
                               const OutputFill& fill, Durability durability = Durability::synced);

// A short phrase saying what went wrong, to follow "Could not write FILE: ".
std::string describe(const OutputResult& result);

}  // namespace triplane::platform
