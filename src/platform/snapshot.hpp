#pragma once
// Writes the screen as it stands to a palette PNG, built straight from the bit planes: unscaled,
// in the mode's exact palette colours, with the pixel shape in pHYs. Written by
// write_output_file, so what the path reaches decides how.

#include <cstdio>
#include <optional>
#include <string>

#include "platform/emulated_adapter.hpp"
#include "platform/file_identity.hpp"

namespace triplane::platform {

// The screen as a PNG into an open stream; the adapter must be in a graphics mode. False when
// libpng or the stream failed.
bool write_screen_png(std::FILE* file, const EmulatedAdapter& screen);

// False when it could not be written, or when `path` reaches the picture.
bool write_snapshot(const EmulatedAdapter& screen, const std::string& path,
                    const std::optional<FileIdentity>& picture);

}  // namespace triplane::platform
