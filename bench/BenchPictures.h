// The benchmark pictures, made in code: one-bit bitmaps, 4096 x 4096 unless asked otherwise. "blocks": black and
// white blocks of 128 x 64 pixels, like very large lettering; "noise": every pixel black with probability one half.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace tessoval::bench {

inline constexpr int kSide = 4096;

inline void PutLE(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A one-bit bitmap, colour 0 white and colour 1 black; `ink(x, y)` with y from the top.
template <class Ink>
std::string OneBitBitmap(int width, int height, Ink&& ink)
{
    const int rowBytes = ((width + 31) / 32) * 4;
    std::string file = "BM";
    const std::uint32_t offset = 14 + 40 + 8;
    PutLE(file, offset + static_cast<std::uint32_t>(rowBytes) * static_cast<std::uint32_t>(height), 4);
    PutLE(file, 0, 4);
    PutLE(file, offset, 4);
    PutLE(file, 40, 4);
    PutLE(file, static_cast<std::uint32_t>(width), 4);
    PutLE(file, static_cast<std::uint32_t>(height), 4);
    PutLE(file, 1, 2);
    PutLE(file, 1, 2);
    PutLE(file, 0, 4);
    PutLE(file, static_cast<std::uint32_t>(rowBytes * height), 4);
    PutLE(file, 2835, 4);
    PutLE(file, 2835, 4);
    PutLE(file, 2, 4);
    PutLE(file, 0, 4);
    PutLE(file, 0x00FFFFFF, 4);
    PutLE(file, 0x00000000, 4);
    std::string row(static_cast<std::size_t>(rowBytes), '\0');
    for (int fileRow = 0; fileRow < height; ++fileRow) {
        const int y = height - 1 - fileRow;
        std::fill(row.begin(), row.end(), '\0');
        for (int x = 0; x < width; ++x)
            if (ink(x, y))
                row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        file += row;
    }
    return file;
}

inline std::string BlocksPicture(int side = kSide)
{
    return OneBitBitmap(side, side, [](int x, int y) { return ((x / 128) + (y / 64)) % 2 == 0; });
}

inline std::string NoisePicture(int side = kSide)
{
    std::mt19937_64 random(42);
    std::uint64_t bits = 0;
    int left = 0;
    return OneBitBitmap(side, side, [&](int, int) {
        if (left == 0) {
            bits = random();
            left = 64;
        }
        --left;
        bool ink = bits & 1;
        bits >>= 1;
        return ink;
    });
}

}  // namespace tessoval::bench
