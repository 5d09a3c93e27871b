// The artwork options as views of a picture: the extraction reads the view, the picture stays as it is. Private
// to the engine.
#pragma once

#include <cstdint>

#include "shapes/Extraction.h"
#include "shapes/Ink.h"
#include "settings/Values.h"

namespace tessoval {

// Reverses the order of the 64 bits of a word.
constexpr std::uint64_t ReverseBits(std::uint64_t word)
{
    word = ((word >> 1) & 0x5555555555555555u) | ((word & 0x5555555555555555u) << 1);
    word = ((word >> 2) & 0x3333333333333333u) | ((word & 0x3333333333333333u) << 2);
    word = ((word >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((word & 0x0F0F0F0F0F0F0F0Fu) << 4);
    word = ((word >> 8) & 0x00FF00FF00FF00FFu) | ((word & 0x00FF00FF00FF00FFu) << 8);
    word = ((word >> 16) & 0x0000FFFF0000FFFFu) | ((word & 0x0000FFFF0000FFFFu) << 16);
    return (word >> 32) | (word << 32);
}

// The ink words of `Source` with ink and background swapped inside the picture (when `negative`) and then left
// and right swapped (when `mirror`). Columns at or past the width stay 0.
template <InkWordSource Source>
class ArtworkWords {
public:
    ArtworkWords(const Source& source, bool negative, bool mirror)
        : source_(source), width_(source.width()), words_(static_cast<int>((width_ + 63) / 64)),
          negative_(negative), mirror_(mirror)
    {
    }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return source_.height(); }
    std::uint64_t inkWord(int row, int word) const
    {
        if (!mirror_)
            return negated(row, word);
        // Column 64k + i of the mirror is column W - 1 - 64k - i of the picture: the 64 columns ending at
        // `last`, read as one word with the leftmost in the top bit, then reversed.
        const std::int32_t last = width_ - 1 - 64 * word;
        const std::int32_t first = last - 63;
        std::uint64_t window;
        if (first < 0) {
            window = negated(row, 0) >> -first;
        } else {
            const int k = static_cast<int>(first / 64);
            const int shift = static_cast<int>(first % 64);
            window = negated(row, k) << shift;
            if (shift != 0 && k + 1 < words_)
                window |= negated(row, k + 1) >> (64 - shift);
        }
        return ReverseBits(window);
    }

private:
    std::uint64_t negated(int row, int word) const
    {
        const std::uint64_t ink = source_.inkWord(row, word);
        if (!negative_)
            return ink;
        const std::int32_t columns = width_ - 64 * word;  // columns of the picture in this word
        const std::uint64_t inside = columns >= 64 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> columns);
        return ~ink & inside;
    }

    const Source& source_;
    std::int32_t width_;
    int words_;
    bool negative_;
    bool mirror_;
};

// The same options, and the ink test of the threshold, for a picture read one pixel at a time: inside the
// picture a pixel that the options make ink reads as InkColour and any other as white; outside it reads as the
// picture answers there (never ink).
class ArtworkPixels final : public PixelSource {
public:
    ArtworkPixels(const PixelSource& source, const ArtworkOptions& options) : source_(source), options_(options) {}
    std::int16_t width() const override { return source_.width(); }
    std::int16_t height() const override { return source_.height(); }
    Colour colour(int x, int y) const override
    {
        const int w = source_.width();
        if (x < 0 || y < 0 || x >= w || y >= source_.height())
            return source_.colour(x, y);
        const bool ink = IsInk(source_.colour(options_.mirror ? w - 1 - x : x, y), options_.threshold);
        return ink != options_.negative ? InkColour : Colour{0xFFFFFF};
    }

private:
    const PixelSource& source_;
    ArtworkOptions options_;
};

}  // namespace tessoval
