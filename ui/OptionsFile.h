// The artwork options kept between runs in options.conf beside the settings file, so that the settings file itself
// stays as it always was. Its form is the one Qt's settings class wrote, so that old files read back the same: a
// [General] section of key=value lines (mirror, negative, threshold) in the order of their keys, any other
// sections after it.
#pragma once

#include <string>

#include "settings/Values.h"

namespace tessoval {

// options.conf in the folder of the settings file at `settingsPath`.
std::string OptionsFilePath(const std::string& settingsPath);

// The options the file holds; a missing file, key or value that is not one the file writes ("true", "false", a
// whole number 0..255) gives that option's default. Only a regular file is read (links followed): a FIFO, a device
// or a folder of that name gives the defaults at once, never waited on.
ArtworkOptions ReadArtworkOptions(const std::string& path);

// Writes every option, keeping the file's other keys and sections, through a temporary file that replaces the old
// one only when whole; a symbolic link's target is replaced and the link kept, and the folder is made when missing.
// A name that leads to anything but a regular file is neither read nor written. Returns false when the file was
// not written.
bool WriteArtworkOptions(const std::string& path, const ArtworkOptions& options);

}  // namespace tessoval
