// The artwork options kept between runs in options.conf beside the settings file, so that the settings file itself
// stays as it always was, and the 文字 dialog's text, font and height_mm. Its form is the one Qt's settings class
// wrote, so that old files read back the same: a [General] section of key=value lines in the order of their keys,
// any other sections after it.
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

// The 文字 dialog's values.
struct LetteringChoice {
    std::string text;       // UTF-8; lines apart at '\n'
    std::string font;       // the family; empty: the default font
    double heightMm = 5.0;  // the em square, 0.5 .. 500 in steps of 0.1
    bool operator==(const LetteringChoice&) const = default;
};

// The values the file holds; a missing key gives that value's default, a height outside 0.5 .. 500 (or not a
// number) 5 mm.
LetteringChoice ReadLetteringChoice(const std::string& path);
// Writes the three values; returns false when the file could not be written.
bool WriteLetteringChoice(const std::string& path, const LetteringChoice& choice);

}  // namespace tessoval
