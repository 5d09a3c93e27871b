#include "engine/HalftoneBoard.h"

#include <algorithm>
#include <stdexcept>

#include "engine/BoardGeometry.h"
#include "engine/Engine.h"
#include "formats/Formats.h"
#include "formats/LayerNames.h"
#include "formats/Writers.h"
#include "shapes/Size.h"

namespace tessoval {

std::optional<std::string> HalftoneFault(const BoardRequest& request)
{
    if (!request.halftone)
        return std::nullopt;
    // A half-tone is circles and outlines: a format of tracks alone cannot hold it.
    if (!InfoOf(request.format).shapes.outlines)
        return std::string(InfoOf(request.format).aFile) + " cannot hold a half-tone";
    const LayerCode layer = request.halftoneLayer != 0 ? request.halftoneLayer : request.settings.layer;
    if (layer == kBoardOutline || layer == kDrills)
        return "A half-tone goes on copper, silkscreen, mask or a drawing layer, not on " +
               std::string(ArtLayerName(layer));
    if (request.pads)
        return "A half-tone cannot be pads";
    if (request.mask)
        return "A half-tone is written on one layer: give the mask its own with --layer";
    if (request.crop)
        return "A half-tone is not cropped";
    if (request.curves.art)
        return "A half-tone is made of circles: not with curves";
    const ScreenRules& rules = *request.halftone;
    const std::int64_t smallest = SmallestCell(rules.stroke, rules.gap);
    if (rules.cell < smallest)
        return "The half-tone's cell must be at least " + MillimetreText(smallest) + " mm (a dot of " +
               MillimetreText(std::max(kHalftoneStepNm, (rules.stroke + kHalftoneStepNm - 1) / kHalftoneStepNm *
                                                            kHalftoneStepNm)) +
               " mm and a gap of " + MillimetreText(rules.gap) + " mm)";
    return std::nullopt;
}

ScreenRules HalftoneRules(LayerCode layer, const FabPreset* preset, std::optional<std::int64_t> cell)
{
    const FabPreset& generic = FabPresets().front();
    const FabPreset& rules = preset != nullptr ? *preset : generic;
    ScreenRules screen;
    switch (RulesOfLayer(layer)) {
    case LayerRules::Copper:
        screen.stroke = rules.copperWidth.value_or(*generic.copperWidth);
        screen.gap = rules.copperGap.value_or(*generic.copperGap);
        break;
    case LayerRules::Mask:
        // Ink on a mask layer is an opening: its dots are openings at least a mask line across, and the mask
        // between them at least a bridge.
        screen.stroke = rules.maskLine.value_or(*generic.silkWidth);
        screen.gap = rules.maskBridge.value_or(*generic.silkGap);
        break;
    default:
        screen.stroke = rules.silkWidth.value_or(*generic.silkWidth);
        screen.gap = rules.silkGap.value_or(*generic.silkGap);
        break;
    }
    screen.cell = cell.value_or(DefaultCell(screen.stroke, screen.gap));
    return screen;
}

std::string HalftoneText(const HalftoneCounts& counts, const BoardRequest& request)
{
    const auto many = [](std::uint64_t n, const char* one, const char* more) {
        return std::to_string(n) + " " + (n == 1 ? one : more);
    };
    std::string text = "half-tone of " + many(counts.dots, "dot", "dots") + " and " +
                       many(counts.holes, "hole", "holes");
    if (counts.largest > 0)
        text += counts.smallest == counts.largest
                    ? " of " + MillimetreText(counts.smallest) + " mm"
                    : " of " + MillimetreText(counts.smallest) + " to " + MillimetreText(counts.largest) + " mm";
    text += ", " + many(counts.solids, "piece", "pieces") + " of solid ink";
    if (request.halftone)
        text += ", cell " + MillimetreText(request.halftone->cell) + " mm";
    return text;
}

BoardLayout HalftoneLayout(std::int32_t width, std::int32_t height, const BoardRequest& request)
{
    if (!request.halftone)
        throw std::invalid_argument("a half-tone board needs the screen's rules");
    if (request.shapes != ShapeKind::Outlines)
        throw std::invalid_argument("a half-tone is written as outlines");
    if (const std::optional<std::string> fault = HalftoneFault(request))
        throw BoardError(*fault);
    const BoardLayout layout = GeometryOf(PictureArea{0, 0, width, height}, request).layout;
    const ScreenRules& rules = *request.halftone;
    if (2 * layout.pitch > rules.cell)
        throw BoardError("A half-tone cell of " + MillimetreText(rules.cell) + " mm needs a pitch of " +
                         MillimetreText(rules.cell / 2) + " mm or finer");
    return layout;
}

BoardSummary WriteHalftoneBoard(const DarknessRows& rows, const BoardRequest& request, OutputSink& sink,
                                const PercentListener& onPercentChange)
{
    if (!request.halftone)
        throw std::invalid_argument("a half-tone board needs the screen's rules");
    BoardRequest outlines = request;
    outlines.shapes = ShapeKind::Outlines;
    const BoardLayout layout = HalftoneLayout(rows.width(), rows.height(), outlines);
    HalftoneScreen screen(layout.width, layout.height, layout.pitch, *request.halftone);
    screen.read(rows, request.artwork.mirror);
    return WriteHalftoneBoard(screen, request, sink, onPercentChange);
}

BoardSummary WriteHalftoneBoard(const HalftoneScreen& screen, const BoardRequest& request, OutputSink& sink,
                                const PercentListener& onPercentChange)
{
    if (!request.halftone)
        throw std::invalid_argument("a half-tone board needs the screen's rules");
    // The layout refers to the request's texts (its name): the request written lives as long as the writing.
    BoardRequest outlines = request;
    outlines.shapes = ShapeKind::Outlines;
    const BoardLayout layout = HalftoneLayout(screen.width(), screen.height(), outlines);
    const auto percent = [&](int value) {
        if (onPercentChange)
            onPercentChange(value);
    };
    percent(0);
    BoardSummary summary;
    summary.width = layout.width;
    summary.height = layout.height;
    summary.pitch = layout.pitch;
    WithWriterOf(request.format, FormatWriters{}, [&]<class Writer>() {
        if constexpr (HalftoneWriter<Writer>) {
            const std::uint64_t before = sink.bytesTaken();
            Writer writer(sink);
            writer.begin(layout);
            summary.halftone = WriteScreenShapes(writer, screen);
            writer.end();
            sink.flush();
            summary.bytes = sink.bytesTaken() - before;
        } else {
            throw BoardError(std::string(InfoOf(request.format).aFile) + " cannot hold a half-tone");
        }
    });
    percent(100);
    return summary;
}

}  // namespace tessoval
