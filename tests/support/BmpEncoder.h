// Writes a picture of black and white pixels as a Windows bitmap in one of many encodings, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessoval::testing {

enum class BmpEncoding {
    OneBit,          // colour table white, black
    OneBitInverted,  // colour table black, white
    FourBit,
    EightBit,
    RunLength4,
    RunLength8,
    SixteenBitFields,  // 5-6-5 bit fields
    TwentyFourBit,
    ThirtyTwoBit,
    TwentyFourBitTopDown,
    CoreHeader,  // 12-byte header, 8 bits, three-byte colour table
};

inline const char* Name(BmpEncoding encoding)
{
    switch (encoding) {
    case BmpEncoding::OneBit: return "OneBit";
    case BmpEncoding::OneBitInverted: return "OneBitInverted";
    case BmpEncoding::FourBit: return "FourBit";
    case BmpEncoding::EightBit: return "EightBit";
    case BmpEncoding::RunLength4: return "RunLength4";
    case BmpEncoding::RunLength8: return "RunLength8";
    case BmpEncoding::SixteenBitFields: return "SixteenBitFields";
    case BmpEncoding::TwentyFourBit: return "TwentyFourBit";
    case BmpEncoding::ThirtyTwoBit: return "ThirtyTwoBit";
    case BmpEncoding::TwentyFourBitTopDown: return "TwentyFourBitTopDown";
    case BmpEncoding::CoreHeader: return "CoreHeader";
    }
    return "?";
}

// `rows` as in GridPicture: '#' black, anything else white.
std::string EncodeBmp(const std::vector<std::string>& rows, BmpEncoding encoding);

// A black icon (.ico) of one 32-bit image.
std::string EncodeIcon(int width, int height);

// Little-endian helpers for hand-made headers.
void PutU16(std::string& out, std::uint32_t value);
void PutU32(std::string& out, std::uint32_t value);

}  // namespace tessoval::testing
