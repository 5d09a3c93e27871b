// A grey picture written as a half-tone: its screen's solid ink as outlines with the round holes cut in, and its
// dots as circles, in the request's format.
#pragma once

#include <optional>
#include <string>

#include "engine/EngineTypes.h"
#include "formats/FabRules.h"
#include "formats/FormatTypes.h"
#include "io/OutputSink.h"
#include "shapes/Halftone.h"

namespace tessoval {

// What is wrong with a half-tone of this request that no picture can mend: a Protel board ("A Protel board cannot
// hold a half-tone"), a layer that is not copper, silkscreen, mask or a drawing layer, pads, a copper mask, a
// crop, a cell below the smallest the rules allow. Nothing where it can be made.
std::optional<std::string> HalftoneFault(const BoardRequest& request);

// The screen's rules of a layer: the stroke and gap a board maker sets for it (copper, silkscreen, mask), where
// `preset` has them, else generic's, and the cell, `cell` or by default 5 x the larger of the two.
ScreenRules HalftoneRules(LayerCode layer, const FabPreset* preset, std::optional<std::int64_t> cell);

// Writes a screen read with `writer`: the solid ink, then the dots; its counts.
template <class Writer>
HalftoneCounts WriteScreenShapes(Writer& writer, const HalftoneScreen& screen)
{
    screen.visitSolids([&](const CurveRegion& region) { writer.curves(region); });
    screen.visitDots([&](const HalftoneDot& dot) { writer.dot(dot); });
    return screen.counts();
}

// Writes the screen of `rows` with `writer`, begun on `layout`: the solid ink, then the dots; its counts.
template <class Writer>
HalftoneCounts WriteHalftoneShapes(Writer& writer, const DarknessRows& rows, const BoardLayout& layout,
                                   const ScreenRules& rules, bool mirror)
{
    HalftoneScreen screen(layout.width, layout.height, layout.pitch, rules);
    screen.read(rows, mirror);
    return WriteScreenShapes(writer, screen);
}

// Whether a writer writes half-tones.
template <class W>
concept HalftoneWriter = requires(W writer, const CurveRegion& region, const HalftoneDot& dot) {
    writer.curves(region);
    writer.dot(dot);
};

// What a half-tone holds, for a summary: "half-tone of 1204 dots and 310 holes of 0.15 to 0.60 mm, 42 pieces of
// solid ink, cell 0.75 mm".
std::string HalftoneText(const HalftoneCounts& counts, const BoardRequest& request);

// The layout a half-tone of a picture `width` x `height` pixels is written on, checked: what HalftoneFault refuses,
// what the format cannot hold, and a pitch coarser than half the cell throw BoardError. The request is one of
// outlines (else std::invalid_argument); the layout refers to its texts and lives no longer than it.
BoardLayout HalftoneLayout(std::int32_t width, std::int32_t height, const BoardRequest& request);

// Writes the half-tone of `rows` (the picture's darkness, as converted: mirrored here where the artwork options
// say) into `sink` as `request` says, with the screen of request.halftone. Throws BoardError for a request its
// format cannot hold or that HalftoneFault refuses, and for a pitch coarser than half the cell.
BoardSummary WriteHalftoneBoard(const DarknessRows& rows, const BoardRequest& request, OutputSink& sink,
                                const PercentListener& onPercentChange = {});
// The same of a screen already read (of the request's rules, mirrored where asked).
BoardSummary WriteHalftoneBoard(const HalftoneScreen& screen, const BoardRequest& request, OutputSink& sink,
                                const PercentListener& onPercentChange = {});

}  // namespace tessoval
