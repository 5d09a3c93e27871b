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
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    if (numerator < 0) {
        *out++ = '-';
        numerator = -numerator;
    }
    out = std::to_chars(out, out + 20, numerator / scale).ptr;
    std::int64_t fraction = numerator % scale;
    if (fraction != 0) {
        *out++ = '.';
        while (fraction != 0) {
            scale /= 10;
            *out++ = static_cast<char>('0' + fraction / scale);
            fraction %= scale;
        }
    }
    return out;
}

}  // namespace tessoval
