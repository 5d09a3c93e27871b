// The text of every grid line's coordinate, made once a board: the corners of outlines lie on the picture's
// W + 1 columns and H + 1 rows, so a writer copies a coordinate's text instead of formatting each of the
// millions of corners (24 bytes a line: 0.8 MB for a side of 32767 pixels).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace tessoval {

class GridText {
public:
    static constexpr std::size_t kLongest = 23;  // characters a line's text may take

    // The text of lines 0 .. count - 1; put(out, line) writes line's text at out (at most kLongest characters)
    // and returns its end.
    template <class Put>
    void make(std::int32_t count, Put&& put)
    {
        text_.assign(static_cast<std::size_t>(count) * kSlot, 0);
        for (std::int32_t line = 0; line < count; ++line) {
            char* const slot = text_.data() + static_cast<std::size_t>(line) * kSlot;
            slot[0] = static_cast<char>(put(slot + 1, line) - (slot + 1));
        }
    }

    // Copies line's text to out and returns its end. It copies kLongest bytes whatever the text's length (one
    // copy of a fixed size, no branch on the length), so out must have room for kLongest.
    char* put(char* out, std::int32_t line) const
    {
        const char* const slot = text_.data() + static_cast<std::size_t>(line) * kSlot;
        std::memcpy(out, slot + 1, kLongest);
        return out + static_cast<unsigned char>(slot[0]);
    }

private:
    static constexpr std::size_t kSlot = kLongest + 1;  // the length, then the text
    std::vector<char> text_;
};

}  // namespace tessoval
