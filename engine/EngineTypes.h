// The engine's public types: what a conversion is asked (the request), what it reads (shapes/Ink.h), what it
// finds (shapes/Shapes.h), in which format (formats/FormatTypes.h), and what it tells of the board made.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "shapes/Halftone.h"
#include "shapes/Ink.h"
#include "shapes/Size.h"
#include "shapes/Shapes.h"
#include "formats/FormatTypes.h"
#include "settings/Values.h"

namespace tessoval {

// Where the worker threads of a conversion with jobs > 1 start. The caller's thread makes the first lookPixels
// pixels' parts alone, then starts the workers where the whole board looks larger than worthBytes (below that,
// starting a dozen threads costs more than they save), one for each workerPixels pixels of the picture at most.
// Tests start them at once on small pictures with kWorkersAtOnce, which cuts small parts too.
struct WorkerRule {
    std::int64_t partPixels = std::int64_t{1} << 15;  // pixels a part covers at most, where a line is not longer
    std::int64_t lookPixels = std::int64_t{1} << 16;
    std::int64_t worthBytes = std::int64_t{16} << 20;  // below 0: always worth it
    std::int64_t workerPixels = std::int64_t{1} << 17;
    bool operator==(const WorkerRule&) const = default;
};

// Every part on the workers, each worker worth a pixel, parts of a row or a strip of 16 columns.
inline constexpr WorkerRule kWorkersAtOnce{1, 0, -1, 1};

// What a picture's ink becomes: one track a run (the old board's way), or the exact outlines of its regions.
enum class ShapeKind { Tracks, Outlines };

// Curves fitted to the outlines: on the art (--shapes curves) or on the board outline alone (--outline curves,
// where the layer is Edge.Cuts), within a tolerance given as a length or in pixels.
struct CurveChoice {
    bool art = false;
    bool outline = false;
    Nanometres toleranceNm = 0;    // the tolerance as a length, or 0 for tolerancePixels
    double tolerancePixels = 1.0;  // a pixel unless told
    // Whether the outlines of a layer are fitted: every layer's with art, the board outline's with outline.
    bool fitsLayer(LayerCode layer) const { return art || (outline && layer == kBoardOutline); }
    bool operator==(const CurveChoice&) const = default;
};

// What to make of a picture.
struct BoardRequest {
    BoardRequest() = default;
    explicit BoardRequest(ConversionSettings settings) : settings(settings) {}
    BoardRequest(ConversionSettings settings, OutputFormat format, std::string name = {}, ArtworkOptions artwork = {})
        : settings(settings), format(format), artwork(artwork), name(std::move(name))
    {
    }

    ConversionSettings settings;
    OutputFormat format = OutputFormat::Protel;
    ArtworkOptions artwork;  // applied to the picture before its tracks are found
    // The file the board is written to (for standard output, the picture's): where a format names the board
    // inside the file (a KiCad footprint), its writer makes the name from this.
    std::string name;
    // Threads that may find the tracks' runs and format their text, trace the outlines in strips, or fit the
    // curves region by region; 1 does all on the caller's thread.
    int jobs = 1;
    WorkerRule workers;      // where those threads start
    ShapeKind shapes = ShapeKind::Tracks;
    SizeChoice size;         // the outlines' pitch; tracks are always one width apart
    bool crop = false;       // the picture cut to its ink's box, after the artwork options
    bool mask = false;       // copper written again on its solder mask layer
    std::int64_t maskMargin = 0;  // nm the mask opening reaches beyond the copper (outlines)
    // The KiCad release whose form a footprint or board is written in; nothing for the oldest that holds it.
    std::optional<std::int32_t> kicad;
    DxfForm dxf = DxfForm::R12;  // the DXF a drawing is written as
    // KiCad footprints and boards: each copper region written as a custom pad of this number, which a net can
    // reach, instead of a polygon; nothing for polygons.
    std::optional<std::string> pads;
    std::optional<std::string> net;  // boards with pads: the net the pads carry, which the board declares
    // An artwork of several layers: nm kept between silkscreen and a mask opening when the silkscreen is cut
    // where the mask is open (no silkscreen pixel's centre within it of an opening).
    std::int64_t silkClearance = 0;
    CurveChoice curves;      // outlines fitted with curves
    std::optional<ScreenRules> halftone;  // the grey picture as a half-tone of this screen (HalftoneBoard.h)
    // An artwork of several layers: the layer that is a half-tone, and its picture's darkness (the caller's).
    LayerCode halftoneLayer = 0;
    const DarknessRows* halftoneRows = nullptr;
};

// What outlines were written.
struct OutlineFacts {
    std::uint64_t regions = 0;
    std::uint64_t holes = 0;
    std::uint64_t corners = 0;
    std::int32_t strokeWidth = 0;  // in pixels: see OutlineTracer::strokeWidth
    std::uint64_t curves = 0;      // written with curves: their Bézier curves; corners are then the straight pieces
    bool operator==(const OutlineFacts&) const = default;
};

struct BoardSummary {
    std::uint64_t tracks = 0;
    std::uint64_t bytes = 0;  // handed to the sink by this conversion
    TrackExtent extent;       // of the tracks written, in pixels
    OutlineFacts outlines;    // of the outlines written
    std::int32_t width = 0;   // the picture's pixels as converted (after a crop)
    std::int32_t height = 0;
    std::int64_t pitch = 0;   // nm a pixel
    // An artwork of several layers: the layers written, and the silkscreen pixels cut where the mask is open.
    std::uint64_t layers = 1;
    std::uint64_t silkscreenCut = 0;
    std::uint64_t drills = 0;        // holes written from the Drills layer
    bool outlineIsALine = false;     // the Edge.Cuts layer's ink encloses more background than it holds
    HalftoneCounts halftone;         // a half-tone's dots, holes and pieces of solid ink
};

// A part of a picture in pixels: columns left .. left + width - 1, rows top .. top + height - 1.
struct PictureArea {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Hears each new percentage 0..100 once, before the tracks found at it.
using PercentListener = std::function<void(int percent)>;

using TrackListener = std::function<void(const Track&)>;

}  // namespace tessoval
