// The board file of a picture, read pixel by pixel into a string: what every other path must equal.
#pragma once

#include <string>

#include "engine/Engine.h"

namespace tessoval::testing {

inline std::string ReferenceBoard(const PixelSource& picture, ConversionSettings settings)
{
    StringSink sink;
    WriteBoardPixelByPixel(picture, BoardRequest{settings}, sink);
    return sink.str();
}

}  // namespace tessoval::testing
