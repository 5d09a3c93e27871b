// Writes a conversion as an SVG drawing: a white background, then one round-capped line per track at the track
// width in the layer's colour. User units are mil (the viewBox is W t x H t, Y downwards as in the picture); the
// drawing's size is given in mm. A one-pixel track is a zero-length line, which its round caps draw as a dot.
#pragma once

#include <cstdint>

#include "conversion/Shapes.h"
#include "formats/FormatTypes.h"
#include "platform/io/OutputSink.h"
#include "settings/Values.h"

namespace tessoval {

class SvgWriter {
public:
    static constexpr OutputFormat kFormat = OutputFormat::Svg;
    // Throws BoardError for a width outside 1..99 mil; any layer code is drawn (black outside the table).
    static void check(const BoardLayout& layout) { RefuseWidthOutside(layout, 1, 99); }

    // The sink stays owned by the caller, who opens it before begin() and closes it after end().
    explicit SvgWriter(OutputSink& sink) : sink_(sink) {}

    // The drawing's head.
    void begin(const BoardLayout& layout);
    // One line.
    void track(const Track& track);
    // Closes the group and the drawing.
    void end();

    // Tracks written since begin().
    std::uint64_t tracks() const { return tracks_; }

private:
    OutputSink& sink_;
    std::uint64_t tracks_ = 0;
    std::int32_t t_ = 1;
};

}  // namespace tessoval
