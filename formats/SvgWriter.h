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
#include "shapes/Drills.h"
#include "shapes/Halftone.h"
#include "shapes/GridText.h"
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
    // The groups the shapes are handed to, one pass each: the layer's, then the mask layer's where there is one.
    static int groups(const BoardLayout& layout) { return layout.mask ? 2 : 1; }
    // After the layer's shapes, closes its group and opens the mask layer's, to be handed the same shapes again
    // (or, for a mask grown beyond the copper, BoardLayout::maskApart, the grown ones); false where there is no
    // group left.
    bool nextGroup();
    // A grown mask's region, in the mask layer's group that nextGroup() opened: the same path as region().
    void maskRegion(const Region& region) { this->region(region); }
    // Closes the group and the drawing.
    void end();
    // One hole: a circle, in the group of the current layer.
    void hole(const Drill& drill);
    // One dot of a half-tone: a circle filled as the layer's outlines are.
    void dot(const HalftoneDot& dot);
    // Closes the group and opens the next layer's (an artwork of several layers).
    void nextLayer(LayerCode code);

    // Tracks written since begin(), in the layer's group.
    std::uint64_t tracks() const { return tracks_; }

private:
    OutputSink& sink_;
    std::uint64_t tracks_ = 0;
    std::int32_t t_ = 1;
    std::int64_t pitch_ = 0;
    bool outlines_ = false;
    std::string trackPaint_;  // the paint of a group of tracks
    std::string maskGroup_;  // the mask layer's group head, until it is opened
    bool inMask_ = false;
    std::int32_t reach_ = 0;  // grid lines before the picture's first, for a grown mask
    GridText columns_;  // the text of each column edge's X, and of each row edge's Y, for the corners
    GridText rows_;
};

}  // namespace tessoval
