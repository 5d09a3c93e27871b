// What the fuzzers feed: arbitrary bytes as a settings file, and as a picture through the whole conversion.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessoval::fuzz {

// Reads the bytes as Tessoval.ini (only the checked I/O error may come out, and the reader must end), then
// writes what was read and reads it again, and writes a change as the main window's close does: each must read
// back as the values written, else it aborts.
void ReadSettingsBytes(const std::uint8_t* data, std::size_t size);

// How much of the work a picture input is put through.
struct PictureChecks {
    // Pictures of more pixels are decoded but not converted.
    long long maxPixels;
    // One small bitmap in this many (picked by its bytes, so a run repeats) is compared with gm, which is a
    // process of its own.
    unsigned oracleEvery;
};
// Replaying what the fuzzer found: everything.
inline constexpr PictureChecks kReplayChecks{1 << 22, 1};
// Fuzzing: pictures of a few hundred pixels a side, and gm for one bitmap in 16, so that a worker runs hundreds of
// inputs a second.
inline constexpr PictureChecks kFuzzChecks{1 << 16, 16};

// The first byte picks the picture kind, the rest is the file: decode, extract, write the board. For small
// pictures the packed and the pixel-by-pixel extraction must write the same board, and so must the picture as
// the desktop shows it and the converter's ink alone; a difference aborts.
void ConvertPictureBytes(const std::uint8_t* data, std::size_t size, const PictureChecks& checks = kReplayChecks);

}  // namespace tessoval::fuzz
