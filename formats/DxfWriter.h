// Writes outlines as an AutoCAD R12 ASCII drawing (AC1009): a HEADER with the version alone, the tables of the
// line type and the layers, and one closed POLYLINE a loop (outer loops and holes alike), in mm, the picture's
// bottom-left corner at the origin and Y up, as CAD tools expect. Importers read the loops as outlines, not fills.
// As AutoCAD 2000 (AC1015, for CAD programs that read the units): every section the version requires, the units
// in the header ($INSUNITS 4, mm), one closed LWPOLYLINE a loop; or, filled, one solid HATCH a region bounded by
// its loops (even-odd: the holes are left open), where a board outline (Edge.Cuts) keeps its loops. Lines end in
// LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shapes/Curves.h"
#include "shapes/Drills.h"
#include "shapes/Halftone.h"
#include "shapes/Shapes.h"
#include "formats/FormatTypes.h"
#include "shapes/GridText.h"
#include "io/OutputSink.h"

namespace tessoval {

class DxfWriter {
public:
    static constexpr OutputFormat kFormat = OutputFormat::Dxf;
    // Throws BoardError for tracks ("A DXF drawing holds outlines only") and for a layer code without a KiCad
    // name, which names the drawing's layer.
    static void check(const BoardLayout& layout);
    // An AutoCAD 2000 drawing numbers its entities in the order they come (their handles), so one writer writes
    // all its regions, on the caller's thread; R12's entities carry no number and may be formatted anywhere.
    static bool numbersEntities(const BoardLayout& layout) { return layout.dxf != DxfForm::R12; }

    // The sink stays owned by the caller, who opens it before begin() and closes it after end().
    explicit DxfWriter(OutputSink& sink) : sink_(sink) {}

    // The drawing's head: its layers are the layout's and, for a mask opening, the mask's.
    void begin(const BoardLayout& layout);
    // Never called: the check refuses tracks.
    void track(const Track& track);
    // Every loop of the region, outer loop first, on each layer.
    void region(const Region& region);
    // The same for a region fitted with curves: each loop's chords.
    void curves(const CurveRegion& region);
    // The same on the mask layer alone, for a mask grown beyond the copper (BoardLayout::maskApart).
    void maskRegion(const Region& region);
    // The end of the entities and of the file.
    void end();
    // One hole: a CIRCLE on the current layer.
    void hole(const Drill& drill);
    // One dot of a half-tone: a CIRCLE where the regions go.
    void dot(const HalftoneDot& dot);
    // The regions from now on go on this layer, one of the layout's (an artwork of several layers).
    void nextLayer(LayerCode code);

    std::uint64_t tracks() const { return 0; }

private:
    std::int64_t heightNm_ = 0;  // the picture's height: Y grows upwards from its bottom edge
    // A CIRCLE about (x, y) nm on the layer of layerGroups_[group], the current layer's without one.
    void circle(std::int64_t x, std::int64_t y, std::int64_t diameter, std::optional<std::size_t> group = {});
    void loop(const Loop& loop, const std::string& layerGroup, std::string_view vertexHead);
    void loop(const std::vector<CurvePoint>& points, const std::string& layerGroup, std::string_view vertexHead);
    void lightLoop(const Loop& loop, const std::string& layerGroup);
    void hatch(const Region& region, const std::string& layerGroup);
    void lightLoop(const std::vector<CurvePoint>& points, const std::string& layerGroup);
    void hatch(const CurveRegion& region, const std::string& layerGroup);
    void beginR2000(const std::vector<std::string>& names);
    // "5\n1A3\n330\n1F\n100\nAcDbEntity\n": a new entity's handle, its owner (the model space) and class.
    void entityHead(std::string_view type);

    OutputSink& sink_;
    std::int64_t top_ = 0;  // the picture's height in nm: Y up from its bottom
    GridText columns_;  // x in mm of each column of pixel corners
    GridText rows_;     // y in mm of each row of pixel corners, Y up
    std::vector<std::string> layerGroups_;  // "8\nF_CU\n" for each layer
    bool maskApart_ = false;
    std::int32_t reach_ = 0;  // grid lines before the picture's first, for a grown mask
    void writeRegion(const Region& region, std::size_t first, std::size_t last);
    std::vector<std::string> vertexHeads_;  // "0\nVERTEX\n8\nF_CU\n10\n" for each layer
    std::vector<LayerCode> codes_;         // the layers of the table, in its order
    std::optional<std::size_t> current_;   // an artwork of several layers: the layer regions go on
    DxfForm form_ = DxfForm::R12;
    bool fills_ = false;           // regions are written as hatches
    std::uint64_t handle_ = 0;     // the last entity's handle
};

}  // namespace tessoval
