// Writes a conversion as a KiCad footprint (.kicad_mod) in the form of the layout's KiCad release (formats/
// KiCadForms.h; 6, file format 20211014, by default, read by KiCad 6 and later): one fp_line per track, one fp_poly
// a region, in mm, the picture's centre at the footprint's origin, Y growing downwards as in the picture. Lines
// end in LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shapes/Curves.h"
#include "shapes/Drills.h"
#include "shapes/Halftone.h"
#include "shapes/Outlines.h"
#include "shapes/Shapes.h"
#include "formats/FormatTypes.h"
#include "formats/KiCadForms.h"
#include "formats/KiCadNames.h"
#include "shapes/GridText.h"
#include "formats/LayerNames.h"
#include "io/OutputSink.h"
#include "settings/Values.h"

namespace tessoval {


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
    // With pads, one custom pad instead, on the copper and its mask layer.
    void region(const Region& region);
    // The same for a region fitted with curves: each curve flattened into its chords.
    void curves(const CurveRegion& region);
    // The same on the mask layer alone, for a mask grown beyond the copper (BoardLayout::maskApart).
    void maskRegion(const Region& region);
    // One non-plated hole: a pad without copper, opening the mask on both sides.
    void hole(const Drill& drill);
    // One dot of a half-tone: a filled circle (and again on the mask layer).
    void dot(const HalftoneDot& dot);
    // The closing parenthesis.
    void end();
    // The shapes from now on go on this layer (an artwork of several layers).
    void nextLayer(LayerCode code);

    // Tracks written since begin().
    std::uint64_t tracks() const { return tracks_; }

protected:
    // The form's texts of the shapes for the layout; a footprint inside a board is indented one step more.
    void prepare(const BoardLayout& layout, bool insideBoard);
    // The reference and value texts, in the form, at the indent of the footprint's items.
    std::string texts(std::string_view reference, std::string_view referenceLayer, std::string_view value) const;

    OutputSink& sink_;
    KiCadForm form_ = kKiCadForms[0];
    std::string_view indent_ = "  ";  // of the footprint's items
    bool boardOutline_ = false;       // the layer is Edge.Cuts
    bool pads_ = false;               // regions are written as custom pads
    // The footprint's attributes, in the form: "  (attr board_only exclude_from_pos_files exclude_from_bom)\n".
    std::string attributes() const;

    // The texts that name the layer (and the mask layer) at the end of each shape.
    void layerTexts(LayerCode code, std::optional<LayerCode> mask);
    // The texts of the copper's pads, where the layout asks for pads.
    void padTexts(const BoardLayout& layout);
    // "(width N)" or "(stroke (width N) ...)" as the form writes a width.
    std::string width(std::string_view number) const;

private:
    std::uint64_t tracks_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t t_ = 1;
    std::string trackWidth_;  // the form's width of a track
    std::string lineHead_;  // "  (fp_line (start "
    std::string lineEnd_;  // ") (layer \"F.SilkS\") (width 0.254))\n"
    std::string maskLineEnd_;  // the same on the mask layer, or empty
    void polygon(const Loop& loop, const std::string& end);

    std::int64_t pitch_ = 0;
    std::int64_t originX_ = 0;  // the picture's centre in nm from its top-left corner, on the grid
    std::int64_t originY_ = 0;
    GridText columns_;  // the text of each column edge's X, and of each row edge's Y, for the corners
    GridText rows_;
    std::string polygonHead_;  // "  (fp_poly (pts"
    std::string pointsLine_;   // "\n      (xy ", the first point of a line
    std::string polygonEnd_;  // ") (layer \"F.SilkS\") (width 0) (fill solid))\n"
    std::string maskEnd_;     // the same on the mask layer, or empty
    std::string circleEnd_;      // a filled circle's end: ") (layer \"F.SilkS\") (width 0) (fill solid))\n"
    std::string maskCircleEnd_;  // the same on the mask layer, or empty
    bool maskApart_ = false;  // the mask's regions come apart from the copper's
    std::int32_t reach_ = 0;  // grid lines before the picture's first, for a grown mask
    RegionFracture fracture_;

    // Pads: each anchored on the square of its region's first pixel, a side of anchor_ nm (the pitch, less a
    // nanometre where it is odd, so that the anchor's centre lies on a whole nanometre), its primitive's corners
    // given from that centre.
    void pad(const Loop& loop, GridPoint first);
    // Every pad's settings after its layers: " (net 1 \"GND\")" on a board's net.
    std::string padSettings(const BoardLayout& layout) const;
    std::int64_t anchor_ = 0;
    GridText padColumns_;  // the text of k p - anchor / 2 for k = -W .. W, at index k + W; rows alike
    GridText padRows_;
    std::string padHead_;    // "  (pad \"1\" smd custom (at "
    std::string padMiddle_;  // ") (size S S) (layers …) …(primitives\n      (gr_poly (pts"
    std::string padPoints_;  // "\n          (xy "
    std::string padEnd_;     // the closing of the points, the primitives and the pad
    CurveFracture curveFracture_;
    void chordPolygon(const std::vector<CurvePoint>& points, const std::string& end);
};

}  // namespace tessoval
