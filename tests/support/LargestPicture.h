// The largest picture a board holds, 32767 x 32767 pixels of one bit, white but for a few marks; written as a
// bitmap or a PNG (stored without compression, so that no library is needed), and its ink for the engine.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "tests/support/BmpEncoder.h"

namespace tessoval::testing {

inline constexpr int kLargestSide = 32767;

// Ink at the two far corners, a run of five in row 100 and a column of five in column 200.
inline bool LargestPictureInk(int x, int y)
{
    return (x == 0 && y == 0) || (x == kLargestSide - 1 && y == kLargestSide - 1) ||
           (y == 100 && x >= 5 && x <= 9) || (x == 200 && y >= 10 && y <= 14);
}

class LargestPicture final : public InkPicture {
public:
    std::int32_t width() const override { return kLargestSide; }
    std::int32_t height() const override { return kLargestSide; }
    std::uint64_t inkWord(int row, int word) const override
    {
        if (row != 0 && row != 100 && (row < 10 || row > 14) && row != kLargestSide - 1)
            return 0;
        std::uint64_t bits = 0;
        for (int i = 0; i < 64 && word * 64 + i < kLargestSide; ++i)
            if (LargestPictureInk(word * 64 + i, row))
                bits |= std::uint64_t{1} << (63 - i);
        return bits;
    }
};

// Row y, packed most significant bit first, `ink` the value of an ink bit.
inline std::vector<char> LargestPictureRow(int y, std::size_t bytes, bool ink)
{
    std::vector<char> row(bytes, ink ? '\x00' : '\xFF');
    for (int x : {0, 5, 6, 7, 8, 9, 200, kLargestSide - 1})
        if (LargestPictureInk(x, y)) {
            const char bit = static_cast<char>(0x80 >> (x % 8));
            row[static_cast<std::size_t>(x / 8)] = static_cast<char>(ink ? row[x / 8] | bit : row[x / 8] & ~bit);
        }
    return row;
}

inline void WriteLargestBitmap(const std::string& path)
{
    const std::uint32_t rowBytes = (kLargestSide + 31) / 32 * 4;
    std::string header = "BM";
    PutU32(header, 14 + 40 + 8 + rowBytes * kLargestSide);
    PutU32(header, 0);
    PutU32(header, 14 + 40 + 8);
    for (std::uint32_t field : {40u, std::uint32_t{kLargestSide}, std::uint32_t{kLargestSide}})
        PutU32(header, field);
    PutU16(header, 1);
    PutU16(header, 1);
    for (std::uint32_t field : {0u, rowBytes * kLargestSide, 2835u, 2835u, 2u, 0u, 0xFFFFFFu, 0u})
        PutU32(header, field);
    std::ofstream out(path, std::ios::binary);
    out << header;
    for (int y = kLargestSide - 1; y >= 0; --y) {
        const std::vector<char> row = LargestPictureRow(y, rowBytes, true);  // colour 1 is black
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
}

inline void WriteLargestPng(const std::string& path)
{
    std::array<std::uint32_t, 256> crcTable{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crcTable[n] = c;
    }
    std::ofstream out(path, std::ios::binary);
    auto big = [](std::string& to, std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            to.push_back(static_cast<char>((value >> shift) & 0xFF));
    };
    auto chunk = [&](const char* type, const std::string& data) {
        std::string bytes;
        big(bytes, static_cast<std::uint32_t>(data.size()));
        const std::string body = std::string(type, 4) + data;
        std::uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char byte : body)
            crc = crcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
        bytes += body;
        big(bytes, crc ^ 0xFFFFFFFFu);
        out << bytes;
    };
    out << std::string("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    big(ihdr, kLargestSide);
    big(ihdr, kLargestSide);
    ihdr += std::string("\x01\x00\x00\x00\x00", 5);  // one-bit grey: 0 black, 1 white
    chunk("IHDR", ihdr);
    // The zlib stream: stored deflate blocks of one row (a filter byte and the row) each.
    const std::size_t rowBytes = (kLargestSide + 7) / 8;
    std::uint64_t a = 1;
    std::uint64_t b = 0;
    std::string idat("\x78\x01", 2);
    for (int y = 0; y < kLargestSide; ++y) {
        std::vector<char> row = LargestPictureRow(y, rowBytes, false);
        row.insert(row.begin(), '\0');
        const auto length = static_cast<std::uint32_t>(row.size());
        idat.push_back(y == kLargestSide - 1 ? '\x01' : '\x00');
        PutU16(idat, length);
        PutU16(idat, ~length & 0xFFFF);
        idat.append(row.data(), row.size());
        // A row is shorter than the 5552 bytes after which the sums must be reduced.
        for (char byte : row) {
            a += static_cast<unsigned char>(byte);
            b += a;
        }
        a %= 65521;
        b %= 65521;
        if (idat.size() > (1 << 20) && y != kLargestSide - 1) {
            chunk("IDAT", idat);
            idat.clear();
        }
    }
    big(idat, static_cast<std::uint32_t>((b << 16) | a));
    chunk("IDAT", idat);
    chunk("IEND", "");
}

}  // namespace tessoval::testing
