// The artwork options kept between runs in options.conf beside the settings file (an INI file with the keys
// mirror, negative and threshold), so that the settings file itself stays as it always was.
#pragma once

#include <string>

#include "settings/Values.h"

namespace tessoval {

// options.conf in the folder of the settings file at `settingsPath`.
std::string OptionsFilePath(const std::string& settingsPath);

// The options the file holds; a missing file, key or value that is not one the file writes ("true", "false", a
// whole number 0..255) gives that option's default.
ArtworkOptions ReadArtworkOptions(const std::string& path);

// Writes every option; returns false when the file could not be written.
bool WriteArtworkOptions(const std::string& path, const ArtworkOptions& options);

}  // namespace tessoval
