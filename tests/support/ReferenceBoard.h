// The board file of a picture, written pixel by pixel into a string: what every other path must equal.
#pragma once

#include <string>

#include "conversion/BoardFileWriter.h"
#include "conversion/Extraction.h"

namespace tessoval::testing {

inline std::string ReferenceBoard(const PixelSource& picture, ConversionSettings settings)
{
    StringSink sink;
    BoardFileWriter writer(sink);
    writer.begin(picture.height(), settings);
    ExtractTracks(picture, settings, [&writer](const Track& track) { writer.track(track); }, NoProgress{});
    writer.end();
    return sink.str();
}

}  // namespace tessoval::testing
