// What the fuzzers feed: arbitrary bytes as a settings file, and as a picture through the whole conversion.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessoval::fuzz {

// Reads the bytes as Tessoval.ini (only the checked I/O error may come out, and the reader must end), then
// writes what was read and reads it again, and writes a change as the main window's close does: each must read
// back as the values written, else it aborts.
void ReadSettingsBytes(const std::uint8_t* data, std::size_t size);

// The first byte picks the picture kind, the rest is the file: decode, extract, write the board. For small
// pictures the packed and the pixel-by-pixel extraction must write the same board, and so must the picture as
// the desktop shows it and the converter's ink alone; a difference aborts.
void ConvertPictureBytes(const std::uint8_t* data, std::size_t size);

}  // namespace tessoval::fuzz
