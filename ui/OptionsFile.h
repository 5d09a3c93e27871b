// The artwork options kept between runs in options.conf beside the settings file (an INI file with the keys
// mirror, negative and threshold, and the 文字 dialog's text, font and height_mm), so that the settings file
// itself stays as it always was.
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

// The 文字 dialog's values.
struct LetteringChoice {
    std::string text;       // UTF-8; lines apart at '\n'
    std::string font;       // the family; empty: the default font
    double heightMm = 5.0;  // the em square, 0.5 .. 500 in steps of 0.1
};

// The values the file holds; a missing key gives that value's default, a height outside 0.5 .. 500 (or not a
// number) 5 mm.
LetteringChoice ReadLetteringChoice(const std::string& path);
// Writes the three values; returns false when the file could not be written.
bool WriteLetteringChoice(const std::string& path, const LetteringChoice& choice);

}  // namespace tessoval
