#pragma once
// An input picture, opened so it can be read more than once: a regular file is read from the
// disk each time; anything else (a pipe, a FIFO, a device) is read once into memory, up to the
// size of the largest picture a file can hold, and read from there.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_identity.hpp"
#include "platform/unique_handle.hpp"

namespace triplane::convert {

using Stream = platform::UniqueHandle<std::FILE, std::fclose>;

class PictureInput {
public:
    // Throws InputError with a sentence when it can't be opened or read.
    explicit PictureInput(std::string path);

    const std::string& path() const { return path_; }
    const std::optional<platform::FileIdentity>& identity() const { return identity_; }
    // A new stream at the start of the picture; throws InputError when it can't be had.
    Stream open() const;

private:
    std::string path_;
    std::optional<platform::FileIdentity> identity_;
    bool in_memory_ = false;
    std::vector<std::uint8_t> bytes_;  // only for an input read into memory
};

// An input that can't be had; what() is the phrase to follow "FILE: ".
struct InputError {
    std::string message;
};

}  // namespace triplane::convert
