// Writes a conversion as an SVG drawing, in black on no background (a background shape is artwork to every
// importer), everything in one group named by the layer's KiCad name that Inkscape takes as a layer. Tracks: one
// round-capped line per track at the track width; user units are mil (the viewBox is W t x H t, Y downwards as in
// the picture); a one-pixel track is a zero-length line, which its round caps draw as a dot. Outlines: one
// even-odd path a region (and the same paths again in the mask layer's group); user units are mm (the viewBox is
// W p x H p). The drawing's size is given in mm.
#pragma once

#include <cstdint>
#include <string>

#include "shapes/Curves.h"
#include "shapes/Shapes.h"
#include "formats/FormatTypes.h"
#include "io/OutputSink.h"
#include "settings/Values.h"

namespace tessoval {

class SvgWriter {
public:
    static constexpr OutputFormat kFormat = OutputFormat::Svg;
    // Throws BoardError for a width outside 1..99 mil; any layer code is drawn (black outside the table).
    static void check(const BoardLayout& layout)
    {
        if (!layout.outlines)
            RefuseWidthOutside(layout, 1, 99);
    }

    // The sink stays owned by the caller, who opens it before begin() and closes it after end().
    explicit SvgWriter(OutputSink& sink) : sink_(sink) {}

    // The drawing's head.
    void begin(const BoardLayout& layout);
    // One line.
    void track(const Track& track);
    // One path of the region's loops, filled even-odd; on Edge.Cuts, stroked 0.1 mm and unfilled.
    void region(const Region& region);
    // The same for a region fitted with curves: L and C segments, in mm.
    void curves(const CurveRegion& region);
    // Closes the group and the drawing.
    void end();

    // Tracks written since begin().
    std::uint64_t tracks() const { return tracks_; }

private:
    OutputSink& sink_;
    std::uint64_t tracks_ = 0;
    std::int32_t t_ = 1;
    std::int64_t pitch_ = 0;
    bool outlines_ = false;
    std::string maskGroup_;  // the mask layer's group head, then its paths, written at the end
};

}  // namespace tessoval
