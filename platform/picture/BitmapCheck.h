// Checks a Windows bitmap file before it is decoded: the decoder fills what a file leaves out, and pixels that
// are not in the file must never become ink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessoval {

struct BitmapCheck {
    enum class Verdict { Valid, Invalid, TooLarge };
    // A run of pixels that a run-length encoded bitmap leaves out (rows from the top).
    struct Span {
        std::int32_t row;
        std::int32_t column;
        std::int32_t count;
    };

    Verdict verdict = Verdict::Invalid;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<Span> skipped;
};

// Reads the headers, the colour table's place and the pixel data's extent (for run-length encoded files the
// whole stream) without decoding: a header the decoder would not take, a colour table or pixel data that ends
// before the header says, or a run that overruns its row, make the file invalid.
BitmapCheck CheckBitmap(const unsigned char* data, std::size_t size);

}  // namespace tessoval
