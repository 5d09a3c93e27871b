// Writes a conversion as an SVG drawing: a white background, then one round-capped line per track at the track
// width in the layer's colour. User units are mil (the viewBox is W t x H t, Y downwards as in the picture); the
// drawing's size is given in mm. A one-pixel track is a zero-length line, which its round caps draw as a dot.
#pragma once

#include <cstdint>

#include "conversion/Extraction.h"
#include "platform/io/OutputSink.h"
#include "settings/Values.h"

namespace tessoval {

class SvgWriter {
public:
    // The sink stays owned by the caller, who opens it before begin() and closes it after end().
    explicit SvgWriter(OutputSink& sink) : sink_(sink) {}

    // The drawing's head for a picture `width` x `height` pixels; the width has been checked (1..99 mil).
    void begin(std::int32_t width, std::int32_t height, const ConversionSettings& settings);
    // One line; the track is in board mil as the extraction gives it.
    void track(const Track& track);
    // Closes the group and the drawing.
    void end();

    // Tracks written since begin().
    std::uint64_t tracks() const { return tracks_; }

private:
    OutputSink& sink_;
    std::uint64_t tracks_ = 0;
    std::int32_t height_ = 0;
    std::int32_t t_ = 1;
};

}  // namespace tessoval
