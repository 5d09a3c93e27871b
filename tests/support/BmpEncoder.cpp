// Bitmap encodings for tests.
#include "tests/support/BmpEncoder.h"

namespace tessoval::testing {

void PutU16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void PutU32(std::string& out, std::uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

namespace {

// The colour-table index of a pixel: 1 for black unless the table is inverted.
int Index(char pixel, bool inverted)
{
    bool black = pixel == '#';
    return black != inverted ? 1 : 0;
}

std::string RunLengths(const std::vector<std::string>& rows, bool fourBit)
{
    std::string data;
    for (std::size_t r = rows.size(); r-- > 0;) {
        const std::string& row = rows[r];
        std::size_t c = 0;
        while (c < row.size()) {
            // Three or more pixels that each differ from the next: a literal run, of any length, odd ones too,
            // padded to a whole 16-bit word.
            std::size_t literal = c + 1;
            while (literal < row.size() && row[literal] != row[literal - 1] && literal - c < 255)
                ++literal;
            if (literal - c >= 3) {
                const std::size_t count = literal - c;
                data.push_back(0);
                data.push_back(static_cast<char>(count));
                std::string bytes;
                for (std::size_t i = c; i < literal; ++i) {
                    const int index = Index(row[i], false);
                    if (!fourBit)
                        bytes.push_back(static_cast<char>(index));
                    else if ((i - c) % 2 == 0)
                        bytes.push_back(static_cast<char>(index << 4));
                    else
                        bytes.back() = static_cast<char>(bytes.back() | index);
                }
                if (bytes.size() % 2 != 0)
                    bytes.push_back(0);
                data += bytes;
                c = literal;
                continue;
            }
            std::size_t end = c;
            while (end < row.size() && row[end] == row[c] && end - c < 255)
                ++end;
            int index = Index(row[c], false);
            data.push_back(static_cast<char>(end - c));
            data.push_back(static_cast<char>(fourBit ? (index << 4) | index : index));
            c = end;
        }
        data.push_back(0);
        data.push_back(0);
    }
    data.back() = 1;  // the last end of line becomes the end of the bitmap
    return data;
}

}  // namespace

std::string EncodeBmp(const std::vector<std::string>& rows, BmpEncoding encoding)
{
    const int height = static_cast<int>(rows.size());
    const int width = height == 0 ? 0 : static_cast<int>(rows[0].size());
    int bits = 24;
    std::uint32_t compression = 0;
    switch (encoding) {
    case BmpEncoding::OneBit:
    case BmpEncoding::OneBitInverted: bits = 1; break;
    case BmpEncoding::FourBit: bits = 4; break;
    case BmpEncoding::RunLength4: bits = 4; compression = 2; break;
    case BmpEncoding::EightBit:
    case BmpEncoding::CoreHeader: bits = 8; break;
    case BmpEncoding::RunLength8: bits = 8; compression = 1; break;
    case BmpEncoding::SixteenBitFields: bits = 16; compression = 3; break;
    case BmpEncoding::ThirtyTwoBit: bits = 32; break;
    default: break;
    }
    const bool inverted = encoding == BmpEncoding::OneBitInverted;
    const bool core = encoding == BmpEncoding::CoreHeader;
    const bool topDown = encoding == BmpEncoding::TwentyFourBitTopDown;

    std::string palette;
    if (bits <= 8) {
        for (int i = 0; i < (1 << bits); ++i) {
            // Entries past the first two are grey, never black.
            unsigned char level = i == 0 ? (inverted ? 0 : 255) : i == 1 ? (inverted ? 255 : 0) : 128;
            palette.append(3, static_cast<char>(level));
            if (!core)
                palette.push_back(0);
        }
    }
    if (compression == 3) {
        PutU32(palette, 0xF800);
        PutU32(palette, 0x07E0);
        PutU32(palette, 0x001F);
    }

    std::string pixels;
    if (compression == 1 || compression == 2) {
        pixels = RunLengths(rows, compression == 2);
    } else {
        const int rowBytes = ((width * bits + 31) / 32) * 4;
        for (int i = 0; i < height; ++i) {
            const std::string& row = rows[static_cast<std::size_t>(topDown ? i : height - 1 - i)];
            std::string line(static_cast<std::size_t>(rowBytes), '\0');
            for (int c = 0; c < width; ++c) {
                const bool black = row[static_cast<std::size_t>(c)] == '#';
                const int index = Index(row[static_cast<std::size_t>(c)], inverted);
                auto* out = reinterpret_cast<unsigned char*>(line.data());
                switch (bits) {
                case 1: out[c / 8] |= static_cast<unsigned char>(index << (7 - c % 8)); break;
                case 4: out[c / 2] |= static_cast<unsigned char>(index << (c % 2 ? 0 : 4)); break;
                case 8: out[c] = static_cast<unsigned char>(index); break;
                case 16: out[2 * c] = out[2 * c + 1] = black ? 0 : 0xFF; break;
                case 24: out[3 * c] = out[3 * c + 1] = out[3 * c + 2] = black ? 0 : 0xFF; break;
                case 32:
                    out[4 * c] = out[4 * c + 1] = out[4 * c + 2] = black ? 0 : 0xFF;
                    out[4 * c + 3] = 0;
                    break;
                }
            }
            pixels += line;
        }
    }

    const std::uint32_t infoSize = core ? 12 : 40;
    const std::uint32_t offset = 14 + infoSize + static_cast<std::uint32_t>(palette.size());
    std::string file = "BM";
    PutU32(file, offset + static_cast<std::uint32_t>(pixels.size()));
    PutU32(file, 0);
    PutU32(file, offset);
    PutU32(file, infoSize);
    if (core) {
        PutU16(file, static_cast<std::uint32_t>(width));
        PutU16(file, static_cast<std::uint32_t>(height));
        PutU16(file, 1);
        PutU16(file, static_cast<std::uint32_t>(bits));
    } else {
        PutU32(file, static_cast<std::uint32_t>(width));
        PutU32(file, static_cast<std::uint32_t>(topDown ? -height : height));
        PutU16(file, 1);
        PutU16(file, static_cast<std::uint32_t>(bits));
        PutU32(file, compression);
        PutU32(file, static_cast<std::uint32_t>(pixels.size()));
        PutU32(file, 2835);
        PutU32(file, 2835);
        PutU32(file, 0);
        PutU32(file, 0);
    }
    return file + palette + pixels;
}

std::string EncodeIcon(int width, int height)
{
    const int maskRow = ((width + 31) / 32) * 4;
    std::string image;
    PutU32(image, 40);
    PutU32(image, static_cast<std::uint32_t>(width));
    PutU32(image, static_cast<std::uint32_t>(2 * height));  // colour and mask
    PutU16(image, 1);
    PutU16(image, 32);
    for (int i = 0; i < 6; ++i)
        PutU32(image, 0);
    for (int i = 0; i < width * height; ++i)
        PutU32(image, 0xFF000000);
    image.append(static_cast<std::size_t>(maskRow * height), '\0');
    std::string file;
    PutU16(file, 0);
    PutU16(file, 1);
    PutU16(file, 1);
    file.push_back(static_cast<char>(width));
    file.push_back(static_cast<char>(height));
    file.push_back(0);
    file.push_back(0);
    PutU16(file, 1);
    PutU16(file, 32);
    PutU32(file, static_cast<std::uint32_t>(image.size()));
    PutU32(file, 22);
    return file + image;
}

}  // namespace tessoval::testing
