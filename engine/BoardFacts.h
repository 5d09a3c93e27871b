// What a board will be before it is made: how large its tracks are on the board, and whether board makers
// commonly make tracks that narrow on its layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/FormatTypes.h"
#include "shapes/Shapes.h"
#include "settings/Values.h"

namespace tessoval {

// A board's outer size in mil.
struct BoardSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const BoardSize&) const = default;
};

// What the tracks cover: from the outermost ink pixels' edges to the other side's (the round ends reach half a
// width past the centres). No tracks cover 0 x 0.
BoardSize SizeOfBoard(const TrackExtent& extent, LineWidth width);

// "1170 x 520 mil (29.72 x 13.21 mm)": the size in mil and in millimetres rounded to hundredths, the same in
// every locale.
std::string BoardSizeText(BoardSize size);

// The narrowest track board makers commonly make on a layer, in mil: 4 on copper (layers 1-6, 9, 10), 6 on
// the overlays (7, 8); nothing on the board layer, the keep-out layer or a code outside 1..12.
std::optional<int> CommonMinimumWidth(LayerCode layer);

// Said when the width is below that minimum, naming both widths and the layer as `format` calls it (the old
// board's name for Protel, KiCad's for the others: "Top OverLayer", "F.SilkS"); nothing at or above it.
std::optional<std::string> WidthWarning(const ConversionSettings& settings,
                                        OutputFormat format = OutputFormat::Protel);

// "13 regions, 4 holes, 1752 corners".
std::string OutlineCountText(std::uint64_t regions, std::uint64_t holes, std::uint64_t corners);

// "25 x 6.25 mm at a pitch of 0.041667 mm": a picture `width` x `height` pixels at `pitch` nm, in exact decimals
// of the nanometre grid.
std::string OutlineSizeText(std::int32_t width, std::int32_t height, std::int64_t pitch);

// Said when outlines' strokes (`strokePixels` at `pitch` nm: see the tracer's stroke width) are narrower than what
// board makers commonly make on the layer, named as `format` calls it; nothing at or above it, for no ink, or on
// a layer without a minimum.
std::optional<std::string> StrokeWarning(std::int32_t strokePixels, std::int64_t pitch, LayerCode layer,
                                         OutputFormat format = OutputFormat::Protel);

// Said for KiCad output on layer 11, which KiCad calls Edge.Cuts; nothing on any other layer.
std::optional<std::string> EdgeCutsWarning(LayerCode layer);

// Said for a board of no tracks, whose picture has no pixel the options make ink, with what to try: most logos
// have no pure black. Nothing for a board with tracks.
std::optional<std::string> NoInkWarning(std::uint64_t tracks, const ArtworkOptions& artwork);

// Said for a footprint or board of `pads` pads, one a copper region, where there is more than one: KiCad does not
// count pads of one number as joined, so each island stays unconnected until copper joins them.
std::optional<std::string> IslandsNote(std::uint64_t pads);

}  // namespace tessoval
