// Writes a conversion as a KiCad footprint (.kicad_mod, file format 20211014, read by KiCad 6 and later): one
// fp_line per track, in mm, the picture's centre at the footprint's origin, Y growing downwards as in the
// picture. Lines end in LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shapes/Curves.h"
#include "shapes/Outlines.h"
#include "shapes/Shapes.h"
#include "formats/FormatTypes.h"
#include "shapes/GridText.h"
#include "formats/LayerNames.h"
#include "io/OutputSink.h"
#include "settings/Values.h"

namespace tessoval {

// The footprint name KiCad expects for a file, as KiCad lists it: its base name without the last extension, every
// character kept but control characters and '"', '\\', '/', ':', which become '_' ("标志 1.kicad_mod" is "标志 1"); a
// byte that is not part of a UTF-8 character becomes '_' too.
std::string KiCadFootprintName(std::string_view fileName);

class KiCadWriter {
public:
    static constexpr OutputFormat kFormat = OutputFormat::KiCad;
    // Throws BoardError for what a footprint cannot hold: a width outside 1..99 mil (for tracks), a layer code
    // without a KiCad layer (outside 1..14), lines or outlines reaching more than 1500 mm from the origin.
    static void check(const BoardLayout& layout);

    // The sink stays owned by the caller, who opens it before begin() and closes it after end().
    explicit KiCadWriter(OutputSink& sink) : sink_(sink) {}

    // The footprint's head, named after the layout's file name (KiCadFootprintName).
    void begin(const BoardLayout& layout);
    // One fp_line.
    void track(const Track& track);
    // One filled fp_poly, its holes cut in (and again on the mask layer); on Edge.Cuts, each loop an unfilled one.
    void region(const Region& region);
    // The same for a region fitted with curves: each curve flattened into its chords.
    void curves(const CurveRegion& region);
    // The closing parenthesis.
    void end();

    // Tracks written since begin().
    std::uint64_t tracks() const { return tracks_; }

private:
    OutputSink& sink_;
    std::uint64_t tracks_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t t_ = 1;
    std::string lineEnd_;  // ") (layer \"F.SilkS\") (width 0.254))\n"
    std::string maskLineEnd_;  // the same on the mask layer, or empty
    void polygon(const Loop& loop, const std::string& end);

    std::int64_t pitch_ = 0;
    std::int64_t originX_ = 0;  // the picture's centre in nm from its top-left corner, on the grid
    std::int64_t originY_ = 0;
    bool boardOutline_ = false;
    GridText columns_;  // the text of each column edge's X, and of each row edge's Y, for the corners
    GridText rows_;
    std::string polygonEnd_;  // ") (layer \"F.SilkS\") (width 0) (fill solid))\n"
    std::string maskEnd_;     // the same on the mask layer, or empty
    RegionFracture fracture_;
    CurveFracture curveFracture_;
    void chordPolygon(const std::vector<CurvePoint>& points, const std::string& end);
};

}  // namespace tessoval
