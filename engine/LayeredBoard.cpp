// Several layers of one artwork written into one file.
#include "engine/LayeredBoard.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "engine/CurveBoard.h"
#include "engine/HalftoneBoard.h"
#include "formats/Formats.h"
#include "formats/LayerNames.h"
#include "formats/Writers.h"
#include "shapes/ArtworkView.h"
#include "shapes/Crop.h"
#include "shapes/Drills.h"
#include "shapes/Extraction.h"
#include "shapes/Outlines.h"
#include "shapes/Rules.h"

namespace tessoval {
namespace {

// A writer that can be told the next layer of the same board.
template <class W>
concept LayeredWriter = ShapeWriter<W> && requires(W writer, LayerCode code) { writer.nextLayer(code); };

// Calls use(i, source) for each plane, in order, as the artwork options and the crop make it.
// With `only`, that plane alone.
template <class Use>
void ForEachPlane(const LayeredInk& ink, const BoardRequest& request, const InkBox& box, Use&& use,
                  std::optional<std::size_t> only = std::nullopt)
{
    const auto& planes = ink.planes();
    for (std::size_t i = 0; i < planes.size(); ++i) {
        if (only && i != *only)
            continue;
        const PlaneWords words(ink, planes[i]);
        const auto cropped = [&](const auto& source) {
            if (request.crop)
                use(i, CroppedWords(source, box));
            else
                use(i, source);
        };
        if (request.artwork.mirror)
            cropped(ArtworkWords(words, false, true));
        else
            cropped(words);
    }
}

// The union of every plane's ink box, after the mirror.
InkBox UnionOfInkBoxes(const LayeredInk& ink, const BoardRequest& request)
{
    std::int32_t left = ink.width();
    std::int32_t top = ink.height();
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    BoardRequest uncropped = request;
    uncropped.crop = false;
    ForEachPlane(ink, uncropped, {}, [&](std::size_t, const auto& source) {
        const InkBox box = FindInkBox(source);
        if (box.width == 0)
            return;
        left = std::min(left, box.left);
        top = std::min(top, box.top);
        right = std::max(right, box.left + box.width);
        bottom = std::max(bottom, box.top + box.height);
    });
    if (right <= left)
        return {};
    return {left, top, right - left, bottom - top};
}

// A plane as the rules' bit plane (the leftmost column in the lowest bit).
BitPlane BitsOf(const LayeredInk& ink, const LayeredInk::Plane& plane)
{
    return PlaneOf(PlaneWords(ink, plane));
}

// The ink of `from`, grown by `margin` nm at `pitch`, added to the layer `into`: a mask opening beyond its copper.
void UniteGrown(LayeredInk& ink, LayerCode into, LayerCode from, std::int64_t margin, std::int64_t pitch)
{
    const BitPlane grown = Grown(BitsOf(ink, ink.plane(from)), margin, pitch);
    LayeredInk::Plane& target = ink.plane(into);
    for (std::int32_t r = 0; r < ink.height(); ++r) {
        std::uint64_t* out = ink.row(target, r);
        for (int k = 0; k < ink.wordsPerRow(); ++k)
            out[k] |= ReverseBits(grown.row(r)[k]);
    }
}

// The silkscreen pixels of `silk` whose centres lie within `clearance` nm of an opening of `mask` (its pixels'
// squares, edges included) at `pitch`, taken away; returns how many.
std::uint64_t CutWithin(LayeredInk& ink, LayerCode silk, LayerCode mask, std::int64_t clearance, std::int64_t pitch)
{
    LayeredInk::Plane* target = ink.find(silk);
    const LayeredInk::Plane* opening = ink.find(mask);
    if (target == nullptr || opening == nullptr)
        return 0;
    const BitPlane reach = Grown(BitsOf(ink, *opening), clearance, pitch);
    std::uint64_t taken = 0;
    for (std::int32_t r = 0; r < ink.height(); ++r) {
        std::uint64_t* out = ink.row(*target, r);
        for (int k = 0; k < ink.wordsPerRow(); ++k) {
            const std::uint64_t gone = out[k] & ReverseBits(reach.row(r)[k]);
            taken += static_cast<std::uint64_t>(std::popcount(gone));
            out[k] &= ~gone;
        }
    }
    return taken;
}

}  // namespace

std::int64_t PitchAsDrawn(const LayeredInk& ink, const BoardRequest& request)
{
    BoardRequest plain = request;
    plain.mask = false;
    plain.artwork.negative = false;
    if (!ink.planes().empty())
        plain.settings.layer = ink.planes().front().layer;
    InkBox box{0, 0, ink.width(), ink.height()};
    if (request.crop) {
        const InkBox inked = UnionOfInkBoxes(ink, plain);
        if (inked.width > 0)
            box = inked;
    }
    return LayoutOf(box.width, box.height, plain).pitch;
}

std::uint64_t MakeAsTheBoardMakerDoes(LayeredInk& ink, const BoardRequest& request)
{
    // The margin and the clearance are lengths, measured at the pitch of the art as drawn (before the cut).
    const bool grows = request.mask && request.maskMargin > 0 && request.shapes == ShapeKind::Outlines;
    const std::int64_t pitch = grows || request.silkClearance > 0 ? PitchAsDrawn(ink, request) : 0;
    if (request.mask) {
        bool copper = false;
        for (const LayerCode code : {LayerCode{1}, LayerCode{6}}) {
            if (ink.find(code) != nullptr) {
                if (grows)
                    UniteGrown(ink, *MaskOf(code), code, request.maskMargin, pitch);
                else
                    ink.unite(*MaskOf(code), code);
                copper = true;
            }
        }
        if (!copper)
            throw BoardError("A mask opening goes with top or bottom copper");
    }
    if (request.silkClearance > 0)
        return CutWithin(ink, 7, kTopMask, request.silkClearance, pitch) +
               CutWithin(ink, 8, kBottomMask, request.silkClearance, pitch);
    return ink.cut(7, kTopMask) + ink.cut(8, kBottomMask);
}

namespace {

// A writer that can write round holes.
template <class W>
concept HoleWriter = ShapeWriter<W> && requires(W writer, const Drill& drill) { writer.hole(drill); };

// The board maker's copper and silkscreen layers, which a hole takes away.
bool DrilledThrough(LayerCode code)
{
    return (code >= 1 && code <= 10);
}

// The holes of the drill layer, checked before anything is written; copper and silkscreen taken away under them,
// and, in the drawing formats, the masks opened over them (a KiCad hole opens the mask itself).
std::vector<Drill> DrillTheBoard(LayeredInk& ink, const BoardRequest& request, std::int64_t pitch)
{
    const LayeredInk::Plane* plane = ink.find(kDrills);
    if (plane == nullptr)
        return {};
    std::vector<Drill> drills;
    try {
        drills = FindDrills(plane->words, ink.wordsPerRow(), ink.width(), ink.height(), pitch);
    } catch (const DrillError& error) {
        throw BoardError(error.what());
    }
    const bool kicad = InfoOf(request.format).kicad;
    std::vector<LayerCode> codes;
    for (const LayeredInk::Plane& each : ink.planes())
        codes.push_back(each.layer);
    for (const LayerCode code : codes) {
        if (DrilledThrough(code))
            ink.cut(code, kDrills);
        else if (!kicad && (code == kTopMask || code == kBottomMask))
            ink.unite(code, kDrills);
    }
    return drills;
}

// A hole's place as written: mirrored with the art, then from the crop box's corner.
Drill AsWritten(Drill drill, const BoardRequest& request, const InkBox& box, std::int32_t width, std::int64_t pitch)
{
    if (request.artwork.mirror)
        drill.x = std::int64_t{width} * pitch - drill.x;
    drill.x -= std::int64_t{box.left} * pitch;
    drill.y -= std::int64_t{box.top} * pitch;
    return drill;
}

// Every plane into one file, or with `only` that plane alone (a file of a set); the drill layer's holes where the
// writer writes holes.
template <ShapeWriter Writer>
BoardSummary WriteLayers(const LayeredInk& ink, const BoardRequest& request, const InkBox& box,
                         const BoardLayout& layout, OutputSink& sink, const PercentListener& listener,
                         std::span<const Drill> drills, std::optional<std::size_t> only = std::nullopt)
{
    if constexpr (!LayeredWriter<Writer>) {
        if (!only)
            throw BoardError(std::string(InfoOf(Writer::kFormat).aFile) +
                             " holds one layer: write each layer with --layer");
    }
    {
        const std::uint64_t before = sink.bytesTaken();
        Writer writer(sink);
        writer.begin(layout);
        BoardSummary summary;
        const std::size_t count = only ? 1 : ink.planes().size();
        std::size_t done = 0;
        OnProgressChange percentages([&listener](int percent) {
            if (listener)
                listener(percent);
        });
        ForEachPlane(ink, request, box, [&](std::size_t i, const auto& source) {
            if constexpr (LayeredWriter<Writer>) {
                if (done > 0)
                    writer.nextLayer(ink.planes()[i].layer);
            }
            const std::size_t at = done++;
            // A layer printed as a half-tone: its grey picture's screen, not the (blank) plane.
            if (request.halftoneRows && request.halftone && ink.planes()[i].layer == request.halftoneLayer) {
                if constexpr (HalftoneWriter<Writer>)
                    summary.halftone =
                        WriteHalftoneShapes(writer, *request.halftoneRows, layout, *request.halftone, request.artwork.mirror);
                return;
            }
            if (ink.planes()[i].layer == kDrills) {
                if constexpr (HoleWriter<Writer>) {
                    for (const Drill& drill : drills)
                        writer.hole(AsWritten(drill, request, box, ink.width(), layout.pitch));
                }
                return;
            }
            const auto overall = [&](int percent) {
                percentages(static_cast<int>((at * 100 + static_cast<std::size_t>(percent)) / count));
            };
            if (!layout.outlines) {
                ExtractTracksFromInkWords(
                    source,
                    [&](const Track& track) {
                        summary.extent.add(track);
                        writer.track(track);
                    },
                    overall);
                return;
            }
            if constexpr (CurveWriter<Writer>) {
                // The board outline fitted with curves, every other layer exact; a set of one picture's
                // layers (its copper and mask) has each file's layer fitted alike.
                if ((only && request.curves.art) || (request.curves.outline && ink.planes()[i].layer == kBoardOutline)) {
                    const FittedBoard board = FitBoard(source, layout.pitch, request, overall);
                    for (std::size_t k = 0; k < board.regions.size(); ++k) {
                        if (board.fitted[k].exact)
                            writer.region(board.regions[k]);
                        else
                            writer.curves(board.fitted[k]);
                        const CurveCounts counts = CountPieces(board.fitted[k], board.regions[k]);
                        summary.outlines.corners += counts.lines;
                        summary.outlines.curves += counts.curves;
                    }
                    summary.outlines.regions += board.counts.regions;
                    summary.outlines.holes += board.counts.holes;
                    if (board.strokeWidth > 0 &&
                        (summary.outlines.strokeWidth == 0 || board.strokeWidth < summary.outlines.strokeWidth))
                        summary.outlines.strokeWidth = board.strokeWidth;
                    return;
                }
            }
            if constexpr (OutlineWriter<Writer>) {
                overall(0);
                const OutlineSummary traced =
                    TraceOutlines(source, [&writer](const Region& region) { writer.region(region); });
                summary.outlines.regions += traced.counts.regions;
                summary.outlines.holes += traced.counts.holes;
                summary.outlines.corners += traced.counts.corners;
                if (traced.strokeWidth > 0 &&
                    (summary.outlines.strokeWidth == 0 || traced.strokeWidth < summary.outlines.strokeWidth))
                    summary.outlines.strokeWidth = traced.strokeWidth;
            }
        }, only);
        percentages(100);
        writer.end();
        sink.flush();
        summary.tracks = writer.tracks();
        summary.bytes = sink.bytesTaken() - before;
        return summary;
    }
}

}  // namespace

void CheckLayeredRequest(std::span<const LayerCode> layers, const BoardRequest& request)
{
    const bool drills = std::find(layers.begin(), layers.end(), kDrills) != layers.end();
    const FormatInfo& format = InfoOf(request.format);
    if (drills && format.drills == HeldIn::Nowhere)
        throw BoardError(std::string(format.aFile) + " holds no drills");
    if (drills && request.shapes != ShapeKind::Outlines)
        throw BoardError("Drills are written with outlines: use --shapes outlines");
    for (const LayerCode code : layers) {
        if (code == kDrills)
            continue;
        if (format.oldBoardLayers && code > kOldBoardLayers)
            throw BoardError(std::string(format.aFile) + " has no " + std::string(KiCadLayerName(code)) + " layer");
        if (KiCadLayerName(code).empty())
            throw BoardError("Layer " + std::to_string(code) + " has no KiCad layer");
    }
}

std::int64_t ArtworkPitch(const LayeredInk& ink, const BoardRequest& request)
{
    const InkBox box = request.crop ? UnionOfInkBoxes(ink, request) : InkBox{0, 0, ink.width(), ink.height()};
    return LayoutOf(box.width, box.height, request).pitch;
}

BoardSummary WriteLayeredBoard(LayeredInk& ink, const BoardRequest& request, OutputSink& sink,
                               const PercentListener& onPercentChange)
{
    if (ink.planes().empty())
        throw BoardError("The artwork has no layer");
    BoardRequest plain = request;
    plain.artwork.negative = false;  // the planes are the ink as drawn
    bool outlineIsALine = false;
    if (const LayeredInk::Plane* board = ink.find(kBoardOutline)) {
        outlineIsALine =
            EnclosedBackground(board->words, ink.wordsPerRow(), ink.width(), ink.height()) > ink.inkPixels(*board);
    }
    if (ink.planes().size() == 1 && ink.planes().front().layer != kDrills) {
        const LayeredInk::Plane& plane = ink.planes().front();
        CheckLayeredRequest({&plane.layer, 1}, request);
        plain.settings.layer = plane.layer;
        if (request.halftoneRows && plane.layer == request.halftoneLayer)
            return WriteHalftoneBoard(*request.halftoneRows, plain, sink, onPercentChange);
        BoardSummary one =
            WriteBoard(PlanePicture(ink, plane, request.artwork.threshold), plain, sink, onPercentChange);
        one.outlineIsALine = outlineIsALine;
        return one;
    }
    if (InfoOf(request.format).layers == HeldIn::Set)
        throw BoardError(std::string(InfoOf(request.format).aFile) +
                         " holds one layer: write each layer with --layer");
    const std::uint64_t silkscreenCut = MakeAsTheBoardMakerDoes(ink, request);
    plain.mask = false;
    ink.sortBottomUp();
    std::vector<LayerCode> codes;
    for (const LayeredInk::Plane& plane : ink.planes())
        codes.push_back(plane.layer);
    CheckLayeredRequest(codes, request);
    plain.settings.layer = codes.front();
    CheckShapesAndMask(plain);
    const InkBox box = request.crop ? UnionOfInkBoxes(ink, request) : InkBox{0, 0, ink.width(), ink.height()};
    BoardLayout layout = LayoutOf(box.width, box.height, plain);
    if (plain.curves.outline && plain.shapes == ShapeKind::Outlines &&
        std::find(codes.begin(), codes.end(), kBoardOutline) != codes.end() &&
        TolerancePixels(plain.curves, layout.pitch) > 10)
        throw BoardError("The tolerance must be at most 10 pixels (" + MillimetreText(10 * layout.pitch) +
                         " mm at this pitch)");
    layout.layers = codes;
    const std::vector<Drill> drills = DrillTheBoard(ink, request, layout.pitch);
    for (const LayerCode code : codes) {
        if (code == kDrills)
            continue;
        BoardLayout one = layout;
        one.layer = code;
        CheckLayoutFor(request.format, one);
    }
    BoardSummary summary = WithWriterOf(request.format, FormatWriters{}, [&]<class Writer>() {
        return WriteLayers<Writer>(ink, plain, box, layout, sink, onPercentChange, drills);
    });
    summary.width = layout.width;
    summary.height = layout.height;
    summary.pitch = layout.pitch;
    summary.layers = codes.size();
    summary.silkscreenCut = silkscreenCut;
    summary.drills = drills.size();
    summary.outlineIsALine = outlineIsALine;
    return summary;
}

LayeredSet PrepareLayeredSet(LayeredInk& ink, const BoardRequest& request)
{
    if (ink.planes().empty())
        throw BoardError("The artwork has no layer");
    LayeredSet set;
    set.silkscreenCut = MakeAsTheBoardMakerDoes(ink, request);
    ink.sortBottomUp();
    std::vector<LayerCode> codes;
    for (const LayeredInk::Plane& plane : ink.planes()) {
        codes.push_back(plane.layer);
        if (plane.layer == kDrills)
            set.drilled = true;
        else
            set.layers.push_back(plane.layer);
    }
    CheckLayeredRequest(codes, request);
    BoardRequest plain = request;
    plain.mask = false;
    plain.settings.layer = set.layers.empty() ? 1 : set.layers.front();
    CheckShapesAndMask(plain);
    const InkBox box = request.crop ? UnionOfInkBoxes(ink, request) : InkBox{0, 0, ink.width(), ink.height()};
    BoardLayout layout = LayoutOf(box.width, box.height, plain);
    layout.layers = set.layers;
    for (const LayerCode code : set.layers) {
        layout.layer = code;
        CheckLayoutFor(request.format, layout);
    }
    for (const Drill& drill : DrillTheBoard(ink, request, layout.pitch))
        set.drills.push_back(AsWritten(drill, request, box, ink.width(), layout.pitch));
    set.widthNm = std::int64_t{box.width} * layout.pitch;
    set.heightNm = std::int64_t{box.height} * layout.pitch;
    return set;
}

std::vector<BoardSummary> WriteLayeredSet(const LayeredInk& ink, const BoardRequest& request,
                                          const std::function<OutputSink&(std::size_t)>& sinkOf,
                                          const PercentListener& onPercentChange)
{
    BoardRequest plain = request;
    plain.artwork.negative = false;  // the planes are the ink as drawn
    plain.mask = false;              // the mask is a plane of its own by now
    // The files' planes: every one but the Drills layer, whose holes go in the drill file.
    std::vector<LayerCode> codes;
    std::vector<std::size_t> planeOf;
    for (std::size_t i = 0; i < ink.planes().size(); ++i) {
        if (ink.planes()[i].layer == kDrills)
            continue;
        codes.push_back(ink.planes()[i].layer);
        planeOf.push_back(i);
    }
    std::vector<BoardSummary> summaries;
    if (codes.empty())
        return summaries;
    plain.settings.layer = codes.front();
    const InkBox box = request.crop ? UnionOfInkBoxes(ink, request) : InkBox{0, 0, ink.width(), ink.height()};
    BoardLayout layout = LayoutOf(box.width, box.height, plain);
    layout.layers = codes;
    const std::size_t count = codes.size();
    for (std::size_t i = 0; i < count; ++i) {
        layout.layer = codes[i];
        plain.settings.layer = codes[i];
        const PercentListener part = [&](int percent) {
            if (onPercentChange)
                onPercentChange(static_cast<int>((i * 100 + static_cast<std::size_t>(percent)) / count));
        };
        BoardSummary summary = WithWriterOf(request.format, FormatWriters{}, [&]<class Writer>() {
            return WriteLayers<Writer>(ink, plain, box, layout, sinkOf(i), part, {}, planeOf[i]);
        });
        summary.width = layout.width;
        summary.height = layout.height;
        summary.pitch = layout.pitch;
        summary.layers = 1;
        summaries.push_back(summary);
    }
    return summaries;
}

}  // namespace tessoval
