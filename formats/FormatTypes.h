// What every writer is told of a board before its first shape, and what it throws for a board its format cannot
// hold.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "settings/Values.h"

namespace tessoval {

// The board file kinds, in the order of the table of formats (formats/Formats.h).
enum class OutputFormat { Protel, KiCad, KiCadBoard, Svg, Dxf, Gerber };

// The DXF a drawing is written as: AutoCAD R12 (loops as POLYLINE), AutoCAD 2000 (loops as LWPOLYLINE, the units
// in mm), or AutoCAD 2000 with each region a solid HATCH bounded by its loops.
enum class DxfForm { R12, R2000, R2000Hatch };

// A board that its format cannot hold: "Width 0 cannot be drawn", "Layer 13 has no KiCad layer", "Picture is too
// large for a KiCad footprint at this width".
class BoardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The board as a writer sees it: shapes come in pixels of a picture this large, and the writer maps them to its
// own units.
struct BoardLayout {
    std::int32_t width = 0;   // the picture's width in pixels
    std::int32_t height = 0;  // and its height
    LayerCode layer = 0;
    LineWidth trackWidth = 0;  // in mil; a track's pixels lie one width apart
    std::int64_t pitch = 0;    // a pixel's side in nanometres for outlines; the track width (t * 25400) for tracks
    bool outlines = false;     // the board is drawn as outlines (regions), not tracks
    // The solder mask layer the shapes are written on again, so that the copper shows through its opening.
    std::optional<LayerCode> mask;
    // The mask's shapes are not the copper's but grown beyond it: they come apart, through maskRegion().
    bool maskApart = false;
    // Pixels the grown mask reaches beyond the picture on every side: its corners run from -maskReach to
    // width + maskReach (and heights alike).
    std::int32_t maskReach = 0;
    // nm the mask opening reaches beyond the copper; KiCad pads carry it as their own margin.
    std::int64_t maskMargin = 0;
    // The file the board is written to (for standard output, the picture): where a format names the board inside
    // the file, its writer makes the name from this.
    std::string_view name;
    std::int32_t kicad = 6;     // the KiCad release whose form a footprint or board is written in
    // KiCad: the number of the custom pads each copper region is written as; empty for polygons.
    std::string_view pads;
    std::string_view net;  // a board's: the net its pads carry; empty for none
    DxfForm dxf = DxfForm::R12;  // the DXF a drawing is written as
    // An artwork of several layers: each of them, in the order written (the first is `layer`), the writer told
    // of the next with nextLayer(). Empty for a board of one layer.
    std::span<const LayerCode> layers;
};

// Throws "Width t cannot be drawn" for a track width outside lowest .. highest mil.
inline void RefuseWidthOutside(const BoardLayout& layout, LineWidth lowest, LineWidth highest)
{
    if (layout.trackWidth < lowest || layout.trackWidth > highest)
        throw BoardError("Width " + std::to_string(layout.trackWidth) + " cannot be drawn");
}

}  // namespace tessoval
