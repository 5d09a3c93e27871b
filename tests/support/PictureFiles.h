// Picture files made byte by byte for tests: bitmaps with any header, colour table and pixel data, and GIFs with
// a transparent colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/BmpEncoder.h"

namespace tessoval::testing {

// A Windows or OS/2 bitmap as its fields say, whatever they say.
struct BitmapFile {
    std::uint32_t headerSize = 40;  // 12 (OS/2 1.x), 16..64 (OS/2 2.x), 40, 52, 56, 108, 124
    std::int32_t width = 1;
    std::int32_t height = 1;  // negative: rows top to bottom
    std::uint32_t bits = 1;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB, written as the header needs (three bytes for OS/2 1.x)
    std::uint32_t coloursUsed = 0;       // written where the header has room for it
    std::vector<std::uint32_t> masks;    // red, green, blue[, alpha]: in a 52-byte or longer header, else after it
    std::string pixels;
    std::int64_t pixelOffset = -1;  // -1: straight after the colour table

    std::string bytes() const
    {
        std::string info;
        if (headerSize == 12) {
            PutU32(info, 12);
            PutU16(info, static_cast<std::uint32_t>(width));
            PutU16(info, static_cast<std::uint32_t>(height));
            PutU16(info, 1);
            PutU16(info, bits);
        } else {
            PutU32(info, headerSize);
            PutU32(info, static_cast<std::uint32_t>(width));
            PutU32(info, static_cast<std::uint32_t>(height));
            PutU16(info, 1);
            PutU16(info, bits);
            PutU32(info, compression);
            PutU32(info, static_cast<std::uint32_t>(pixels.size()));
            PutU32(info, 2835);
            PutU32(info, 2835);
            PutU32(info, coloursUsed);
            PutU32(info, 0);
            if (headerSize >= 52)
                for (std::size_t i = 0; i < 4; ++i)
                    PutU32(info, i < masks.size() ? masks[i] : 0);
            if (headerSize >= 108)
                PutU32(info, 0x73524742);  // sRGB
            info.resize(headerSize, '\0');
        }
        if (headerSize < 52)
            for (std::uint32_t mask : masks)
                PutU32(info, mask);
        for (std::uint32_t colour : palette) {
            info.push_back(static_cast<char>(colour & 0xFF));
            info.push_back(static_cast<char>((colour >> 8) & 0xFF));
            info.push_back(static_cast<char>((colour >> 16) & 0xFF));
            if (headerSize != 12)
                info.push_back('\0');
        }
        const std::uint32_t offset =
            pixelOffset >= 0 ? static_cast<std::uint32_t>(pixelOffset) : static_cast<std::uint32_t>(14 + info.size());
        std::string file = "BM";
        PutU32(file, static_cast<std::uint32_t>(14 + info.size() + pixels.size()));
        PutU32(file, 0);
        PutU32(file, offset);
        file += info;
        if (file.size() < offset)
            file.resize(offset, '\0');
        return file + pixels;
    }
};

// A GIF of one image with a two-colour table (0x00RRGGBB); rows of '0' and '1' name the entries. `transparent`
// is the entry that is transparent, or -1.
inline std::string EncodeGif(const std::vector<std::string>& rows, std::uint32_t colour0, std::uint32_t colour1,
                             int transparent)
{
    const auto height = static_cast<std::uint32_t>(rows.size());
    const auto width = static_cast<std::uint32_t>(rows.empty() ? 0 : rows[0].size());
    std::string out = "GIF89a";
    PutU16(out, width);
    PutU16(out, height);
    out += std::string("\x80\x00\x00", 3);  // a global table of two entries
    for (std::uint32_t colour : {colour0, colour1}) {
        out.push_back(static_cast<char>((colour >> 16) & 0xFF));
        out.push_back(static_cast<char>((colour >> 8) & 0xFF));
        out.push_back(static_cast<char>(colour & 0xFF));
    }
    if (transparent >= 0) {
        out += std::string("\x21\xF9\x04\x01\x00\x00", 6);
        out.push_back(static_cast<char>(transparent));
        out.push_back('\0');
    }
    out.push_back(',');
    PutU32(out, 0);
    PutU16(out, width);
    PutU16(out, height);
    out.push_back('\0');
    // Three-bit codes, a clear code before every second pixel so that the code size never grows.
    out.push_back(2);
    std::string data;
    std::uint32_t buffer = 0;
    int filled = 0;
    auto put = [&](std::uint32_t code) {
        buffer |= code << filled;
        filled += 3;
        while (filled >= 8) {
            data.push_back(static_cast<char>(buffer & 0xFF));
            buffer >>= 8;
            filled -= 8;
        }
    };
    std::size_t count = 0;
    for (const std::string& row : rows)
        for (char pixel : row) {
            if (count++ % 2 == 0)
                put(4);
            put(pixel == '1' ? 1 : 0);
        }
    put(5);
    if (filled > 0)
        data.push_back(static_cast<char>(buffer & 0xFF));
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::string block = data.substr(at, 255);
        out.push_back(static_cast<char>(block.size()));
        out += block;
    }
    out.push_back('\0');
    out.push_back(';');
    return out;
}

}  // namespace tessoval::testing
