/*
 * Reduces a file to its device and inode numbers through stat or fstat, so symbolic links are
 * followed and hard links match.
 */
#include "platform/file_identity.hpp"

#include <sys/stat.h>

namespace triplane::platform {

namespace {

FileIdentity identity_of(const struct stat& status) { return {status.st_dev, status.st_ino}; }

}  // namespace

std::optional<FileIdentity> identify_path(const char* path) {
    struct stat status {};
    if (::stat(path, &status) != 0) {
        return std::nullopt;
    }
    return identity_of(status);
}

std::optional<FileIdentity> identify_descriptor(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return std::nullopt;
    }
    return identity_of(status);
}

bool names_file(const char* path, const std::optional<FileIdentity>& other) {
    // Two failed lookups are both nullopt and would compare equal, hence the has_value check.
    return other.has_value() && identify_path(path) == other;
}

}  // namespace triplane::platform
