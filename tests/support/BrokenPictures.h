// Broken and hostile picture files, each with the message it must give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/BmpEncoder.h"
#include "tests/support/Lettering.h"

namespace tessoval::testing {

struct Broken {
    const char* name;
    std::string bytes;
    const char* extension;
    const char* message;                    // as the desktop program says it
    const char* converterMessage = nullptr;  // as the converter says it, where that differs
};

inline std::string Header(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression = 0,
                   std::uint32_t colours = 0, std::uint32_t offset = 0, std::uint32_t fileSize = 0)
{
    std::string out = "BM";
    PutU32(out, fileSize);
    PutU32(out, 0);
    PutU32(out, offset != 0 ? offset : 14 + 40 + (bits <= 8 ? 4u << bits : 0u));
    PutU32(out, 40);
    PutU32(out, static_cast<std::uint32_t>(width));
    PutU32(out, static_cast<std::uint32_t>(height));
    PutU16(out, 1);
    PutU16(out, static_cast<std::uint32_t>(bits));
    PutU32(out, compression);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, colours);
    PutU32(out, 0);
    return out;
}

inline std::string Masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    std::string out;
    for (std::uint32_t mask : {red, green, blue})
        PutU32(out, mask);
    return out;
}

// The signature and header of a PNG of 8 bits a channel in the colour type given, and nothing after them.
inline std::string PngHeader(std::uint32_t width, std::uint32_t height, int colourType)
{
    std::string ihdr = "IHDR";
    for (std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.push_back(static_cast<char>((value >> shift) & 0xFF));
    ihdr += std::string{'\x08', static_cast<char>(colourType), '\0', '\0', '\0'};
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : ihdr) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    crc ^= 0xFFFFFFFFu;
    std::string out("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12);
    out += ihdr;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((crc >> shift) & 0xFF));
    return out;
}

inline std::vector<Broken> BrokenFiles()
{
    const std::string good = EncodeBmp(LetteringRows(), BmpEncoding::EightBit);
    const std::string rle = EncodeBmp({"####", "...."}, BmpEncoding::RunLength8);
    std::string random;
    for (int i = 0; i < 3000; ++i)
        random.push_back(static_cast<char>((i * 7919 + 13) % 251));
    random[0] = 'B';
    random[1] = 'M';
    const char* invalid = "Bitmap image is not valid";
    const char* tooLarge = "Picture is larger than 32767 x 32767 pixels";
    return {
        {"Empty", "", "bmp", invalid},
        {"HeaderCutShort", good.substr(0, 30), "bmp", invalid},
        {"PixelDataCutShort", good.substr(0, good.size() - 10), "bmp", invalid},
        {"ColourTableCutShort", good.substr(0, 14 + 40 + 100), "bmp", invalid},
        {"WidthZero", Header(0, 5, 24) + std::string(100, '\0'), "bmp", invalid},
        {"HeightZero", Header(5, 0, 24) + std::string(100, '\0'), "bmp", invalid},
        {"NegativeWidth", Header(-5, 5, 24) + std::string(100, '\0'), "bmp", invalid},
        {"HugeClaimedSize", Header(100000, 100000, 1) + std::string(64, '\0'), "bmp", tooLarge},
        {"WiderThanABoardCanHold", Header(32768, 1, 1) + std::string(4104, '\0'), "bmp", tooLarge},
        {"InvalidBitDepth", Header(4, 4, 7) + std::string(600, '\0'), "bmp", invalid},
        {"PaletteCountBeyondTheFile", Header(4, 4, 8, 0, 100000) + std::string(64, '\0'), "bmp", invalid},
        {"PngOfTheLargestSizeCutShortAfterItsHeader", PngHeader(32767, 32767, 6), "png", invalid, "PNG image is not valid"},
        {"PngWiderThanABoardCanHold", PngHeader(32768, 1, 0), "png", tooLarge},
        {"ColourOfTheLargestSizeCutShort", Header(32767, 32767, 24) + std::string(64, '\0'), "bmp", invalid},
        {"PixelOffsetIntoTheHeader", Header(4, 4, 24, 0, 0, 50) + std::string(64, '\0'), "bmp", invalid},
        {"BitFieldsMaskInTwoPieces", Header(2, 1, 16, 3, 0, 66) + Masks(0xF800, 0x07E0, 0x0015) + std::string(4, '\0'),
         "bmp", invalid},
        {"BitFieldsMasksOverlapping", Header(2, 1, 32, 3, 0, 66) + Masks(0xFF0000, 0xFFFF00, 0xFF) + std::string(8, '\0'),
         "bmp", invalid},
        {"PixelOffsetPastTheEnd", Header(4, 4, 24, 0, 0, 5000) + std::string(64, '\0'), "bmp", invalid},
        {"RandomBytes", random, "bmp", invalid},
        {"RunLengthCutShort", rle.substr(0, rle.size() - 4), "bmp", invalid},
        {"PngNamedBmp", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(50, 'x'), "bmp", invalid},
        {"BrokenPng", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(50, 'x'), "png", invalid, "PNG image is not valid"},
        {"BrokenGif", "GIF89a" + std::string(50, 'x'), "gif", invalid, "GIF image is not valid"},
        {"BrokenJpeg", std::string("\xFF\xD8\xFF", 3) + std::string(50, 'x'), "jpg", invalid, "JPEG image is not valid"},
        {"BrokenSvg", "<svg xmlns='http://www.w3.org/2000/svg'><rect", "svg", invalid, "SVG image is not valid"},
        {"NotAnSvg", "<html/>", "svg", invalid, "SVG image is not valid"},
        {"PlainPbmCutShort", "P1 3 2 010 01", "pbm", invalid, "PBM image is not valid"},
        {"RawPgmCutShort", "P5 3 2 255\n" + std::string(5, '\0'), "pgm", invalid, "PGM image is not valid"},
        {"PgmSamplePastItsMaximum", "P2 1 1 7 8 ", "pgm", invalid, "PGM image is not valid"},
        {"PlainPgmLastNumberCutShort", "P2 2 1 255\n0 20", "pgm", invalid, "PGM image is not valid"},
        {"PlainPpmLastNumberCutShort", "P3 1 1 255\n1 2 3", "ppm", invalid, "PPM image is not valid"},
        {"PpmWiderThanABoardCanHold", "P6 32768 1 255\n", "ppm", tooLarge},
        {"Metafile", "whatever", "wmf", "Metafile is not valid"},
        {"EnhancedMetafile", "whatever", "emf", "Metafile is not valid"},
        {"UnknownExtension", good, "xyz", "Unknown picture file extension (.xyz)",
         "Unknown picture file extension (.xyz)\nPictures read: bmp, dib, png, gif, jpg, jpeg, pbm, pgm, ppm, svg"},
    };
}

}  // namespace tessoval::testing
