// Writes a layer as an RS-274X (Gerber X2) file in mm with six decimals, the picture's bottom-left corner at the
// origin and Y up: tracks as draws of a round aperture of the track width (a one-pixel track as a flash of it),
// outlines as regions (one a region, its holes joined to it by cuts of zero width). On the board outline
// (Edge.Cuts) every loop is drawn instead, with a 0.1 mm aperture. One layer a file. Lines end in LF.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "shapes/Curves.h"
#include "shapes/Halftone.h"
#include "shapes/Outlines.h"
#include "shapes/Shapes.h"
#include "formats/FormatTypes.h"
#include "shapes/GridText.h"
#include "io/OutputSink.h"

namespace tessoval {

class GerberWriter {
public:
    static constexpr OutputFormat kFormat = OutputFormat::Gerber;
    // Throws BoardError for a mask opening (one layer a file), a layer code without a KiCad name, a track width
    // outside 1..99 mil, and a picture beyond the format's 9999 mm.
    static void check(const BoardLayout& layout);

    // The sink stays owned by the caller, who opens it before begin() and closes it after end().
    explicit GerberWriter(OutputSink& sink) : sink_(sink) {}

    // The file's attributes, format and aperture.
    void begin(const BoardLayout& layout);
    // One draw between the centres of the track's end pixels; a flash for a one-pixel track.
    void track(const Track& track);
    // One region, its holes cut in; on the board outline, each of its loops drawn.
    void region(const Region& region);
    // The same for a region fitted with curves: each curve flattened into its chords.
    void curves(const CurveRegion& region);
    // One dot of a half-tone: a flash of the round aperture of its diameter, each size defined once, when first
    // flashed.
    void dot(const HalftoneDot& dot);
    // "M02*".
    void end();

    std::uint64_t tracks() const { return tracks_; }

private:
    // "X…Y…" of a point in nm, then `operation` ("D01*\n").
    void put(std::int64_t x, std::int64_t y, std::string_view operation);
    // The same for a pixel corner of an outline.
    void put(const GridPoint& point, std::string_view operation);
    void drawn(const Loop& loop);
    void drawn(const std::vector<CurvePoint>& points);

    OutputSink& sink_;
    RegionFracture fracture_;
    CurveFracture curveFracture_;
    std::uint64_t tracks_ = 0;
    std::int64_t height_ = 0;
    std::int64_t pitch_ = 0;
    GridText columns_;  // x of each column of pixel corners, for outlines
    GridText rows_;     // y of each row of pixel corners, Y up
    bool profile_ = false;
    std::vector<std::pair<std::int64_t, int>> apertures_;  // the dots' apertures: diameter and D code
    std::int64_t apertureNow_ = 0;                          // the diameter of the aperture in use, 0 for D10
};

}  // namespace tessoval
