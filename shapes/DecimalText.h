// Exact, locale-free decimal numbers for the drawing formats: a whole number of ten-thousandths (or tenths) of a
// unit written with as few digits as it needs ("-0.0254", "12.7", "3").
#pragma once

#include <charconv>
#include <cstdint>

namespace tessoval {

// Writes numerator / 10^decimals (decimals 0..9) at `out` and returns the end; at most 21 characters. No
// exponent, no trailing zeros after the point, no point for a whole number, never "-0".
inline char* PutDecimal(char* out, std::int64_t numerator, int decimals)
{
    std::uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // The magnitude in unsigned arithmetic, so that the most negative number has one too.
    const std::uint64_t magnitude =
        numerator < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(numerator) : static_cast<std::uint64_t>(numerator);
    if (numerator < 0)
        *out++ = '-';
    out = std::to_chars(out, out + 20, magnitude / scale).ptr;
    std::uint64_t fraction = magnitude % scale;
    if (fraction != 0) {
        // The digits after the point without the trailing zeros, written from the last one back, zeros in front.
        int digits = decimals;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        *out++ = '.';
        for (int i = digits - 1; i >= 0; --i) {
            out[i] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        out += digits;
    }
    return out;
}

}  // namespace tessoval
