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
// the desktop shows it and the converter's ink alone, and a small bitmap must read as gm reads it; a difference
// aborts. Pictures of up to 2^22 pixels are converted.
void ConvertPictureBytes(const std::uint8_t* data, std::size_t size);
// The same, as the fuzzer runs it: pictures of up to 2^16 pixels and 512 a side, gm for one small bitmap
// in 16 (gm is a process of its own) and four threads for one picture in 4, picked by the input's bytes so that a
// run repeats, so that a worker runs hundreds of inputs a second. What it finds is replayed by
// ConvertPictureBytes in full.
void FuzzPictureBytes(const std::uint8_t* data, std::size_t size);

}  // namespace tessoval::fuzz
