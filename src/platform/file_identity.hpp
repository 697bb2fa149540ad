#pragma once
// Tells whether two names reach the same file, however each is spelled.

#include <sys/types.h>

#include <optional>

namespace triplane::platform {

struct FileIdentity {
    dev_t device;
    ino_t inode;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

std::optional<FileIdentity> identify_path(const char* path);
std::optional<FileIdentity> identify_descriptor(int fd);

// True when `path` names the file `other` identifies; false when either is unknown.
bool names_file(const char* path, const std::optional<FileIdentity>& other);

}  // namespace triplane::platform
