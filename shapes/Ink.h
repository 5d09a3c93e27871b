// What the engine reads: a picture one pixel at a time or as packed ink words, and the one test of which colours
// are ink at a threshold.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "settings/Values.h"

namespace tessoval {

// Whether a colour (0x00BBGGRR) is ink at a threshold: its brightness 299 R + 587 G + 114 B is at most
// 1000 threshold, so threshold 0 takes black alone and 255 every colour. A colour with its top byte set (what a
// picture answers outside itself) is never ink.
constexpr bool IsInk(Colour colour, std::uint8_t threshold)
{
    const std::uint32_t red = colour & 0xFF;
    const std::uint32_t green = (colour >> 8) & 0xFF;
    const std::uint32_t blue = (colour >> 16) & 0xFF;
    return (colour & 0xFF000000u) == 0 && 299 * red + 587 * green + 114 * blue <= 1000u * threshold;
}

// Read-only view of a picture, one pixel at a time.
class PixelSource {
public:
    virtual ~PixelSource() = default;
    virtual std::int16_t width() const = 0;
    virtual std::int16_t height() const = 0;
    // Colour at column x (0 at the left), row y (0 at the top). Positions outside the picture never give
    // InkColour. May throw; the extraction then ends at once.
    virtual Colour colour(int x, int y) const = 0;
};

// Ink held one bit a pixel in memory: row r begins at rows + r * bytesPerLine, column 0 in the top bit of its
// first byte, and a row holds at least (width + 7) / 8 bytes. A set bit is ink where inkIfSet is all ones, a clear
// bit where inkIfClear is (one of them all ones, the other 0, or both alike).
struct PackedInk {
    const unsigned char* rows = nullptr;
    std::ptrdiff_t bytesPerLine = 0;
    std::uint64_t inkIfSet = 0;
    std::uint64_t inkIfClear = 0;
};

// Columns 64k .. 64k+63 of the row (0 <= row < height) of packed ink `width` columns wide, column 64k in the most
// significant bit; columns at or past the width are 0.
inline std::uint64_t PackedInkWord(const PackedInk& ink, std::int32_t width, int row, int word)
{
    const unsigned char* line = ink.rows + static_cast<std::ptrdiff_t>(row) * ink.bytesPerLine;
    const int count = static_cast<int>(std::min<std::int32_t>(64, width - std::int32_t{word} * 64));
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(word) * 8;
    std::uint64_t bits = 0;
    if (offset + 8 <= ink.bytesPerLine) {
        std::memcpy(&bits, line + offset, 8);
        if constexpr (std::endian::native == std::endian::little)
            bits = __builtin_bswap64(bits);
    } else {
        for (int i = 0; i < (count + 7) / 8; ++i)
            bits |= std::uint64_t{line[offset + i]} << (56 - 8 * i);
    }
    const std::uint64_t keep = ~std::uint64_t{0} << (64 - count);
    return ((bits & ink.inkIfSet) | (~bits & ink.inkIfClear)) & keep;
}

// What the engine reads: a picture's ink, 64 columns to a word, as IsInk finds it at one threshold.
class InkPicture {
public:
    virtual ~InkPicture() = default;
    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
    // The threshold the ink was found at: a conversion asks for its own, and a picture of another is refused.
    virtual std::uint8_t threshold() const { return 0; }
    // Columns 64k .. 64k+63 of the row (0 <= row < height) as ink bits, column 64k in the most significant bit;
    // columns at or past the width are 0. May throw (a picture with no pixels to read): the conversion ends there.
    virtual std::uint64_t inkWord(int row, int word) const = 0;
    // The same ink as packed rows, where the picture holds it so and reading it cannot fail: the engine then
    // reads the words in place instead of asking for each.
    virtual std::optional<PackedInk> packedInk() const { return std::nullopt; }
};

}  // namespace tessoval
