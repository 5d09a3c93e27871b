// Cutting a picture to its ink's box: the box found in one pass over the ink words, and the ink words of the box
// read as a picture of their own.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "shapes/Extraction.h"

namespace tessoval {

// Columns left .. left + width - 1 and rows top .. top + height - 1; empty (all 0) for a picture without ink.
struct InkBox {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const InkBox&) const = default;
};

// The smallest box that holds every ink pixel of `source`.
template <InkWordSource Source>
InkBox FindInkBox(const Source& source)
{
    const std::int32_t w = source.width();
    const std::int32_t h = source.height();
    const int words = static_cast<int>((w + 63) / 64);
    std::int32_t left = w;
    std::int32_t right = -1;
    std::int32_t top = -1;
    std::int32_t bottom = -1;
    for (std::int32_t r = 0; r < h; ++r) {
        bool any = false;
        for (int k = 0; k < words; ++k) {
            const std::uint64_t ink = source.inkWord(r, k);
            if (ink == 0)
                continue;
            any = true;
            left = std::min(left, k * 64 + std::countl_zero(ink));
            right = std::max(right, k * 64 + 63 - std::countr_zero(ink));
        }
        if (any) {
            if (top < 0)
                top = r;
            bottom = r;
        }
    }
    if (top < 0)
        return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

// The ink words of a box of `Source`, column box.left at column 0.
template <InkWordSource Source>
class CroppedWords {
public:
    CroppedWords(const Source& source, const InkBox& box)
        : source_(source), box_(box), sourceWords_(static_cast<int>((source.width() + 63) / 64))
    {
    }
    std::int32_t width() const { return box_.width; }
    std::int32_t height() const { return box_.height; }
    std::uint64_t inkWord(int row, int word) const
    {
        const std::int32_t first = box_.left + 64 * word;  // the source column of this word's top bit
        const int k = static_cast<int>(first / 64);
        const int shift = static_cast<int>(first % 64);
        std::uint64_t bits = source_.inkWord(box_.top + row, k) << shift;
        if (shift != 0 && k + 1 < sourceWords_)
            bits |= source_.inkWord(box_.top + row, k + 1) >> (64 - shift);
        const std::int32_t columns = box_.width - 64 * word;
        return columns >= 64 ? bits : bits & ~(~std::uint64_t{0} >> columns);
    }

private:
    const Source& source_;
    InkBox box_;
    int sourceWords_;
};

}  // namespace tessoval
