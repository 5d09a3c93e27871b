// What a board will be before it is made: how large its tracks are on the board, and whether board makers
// commonly make tracks that narrow on its layer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "conversion/Extraction.h"
#include "settings/Values.h"

namespace tessoval {

// The smallest box holding every track's centre line, in mil (board Y upwards); empty until a track is added.
struct TrackExtent {
    std::int32_t left = std::numeric_limits<std::int32_t>::max();
    std::int32_t bottom = std::numeric_limits<std::int32_t>::max();
    std::int32_t right = std::numeric_limits<std::int32_t>::min();
    std::int32_t top = std::numeric_limits<std::int32_t>::min();

    bool empty() const { return left > right; }
    void add(const Track& track)
    {
        left = std::min({left, track.x1, track.x2});
        right = std::max({right, track.x1, track.x2});
        bottom = std::min({bottom, track.y1, track.y2});
        top = std::max({top, track.y1, track.y2});
    }
    bool operator==(const TrackExtent&) const = default;
};

// A board's outer size in mil.
struct BoardSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const BoardSize&) const = default;
};

// What the tracks cover: their extent and the round ends, which reach half a width past it on every side.
// No tracks cover 0 x 0.
BoardSize SizeOfBoard(const TrackExtent& extent, LineWidth width);

// "1170 x 520 mil (29.72 x 13.21 mm)": the size in mil and in millimetres rounded to hundredths, the same in
// every locale.
std::string BoardSizeText(BoardSize size);

// The narrowest track board makers commonly make on a layer, in mil: 4 on copper (layers 1-6, 9, 10), 6 on
// the overlays (7, 8); nothing on the board layer, the keep-out layer or a code outside 1..12.
std::optional<int> CommonMinimumWidth(LayerCode layer);

// Said when the width is below that minimum, naming both widths and the layer; nothing at or above it.
std::optional<std::string> WidthWarning(const ConversionSettings& settings);

// Said for KiCad output on layer 11, which KiCad calls Edge.Cuts; nothing on any other layer.
std::optional<std::string> EdgeCutsWarning(LayerCode layer);

// Said for a board of no tracks, whose picture has no pixel the options make ink, with what to try: most logos
// have no pure black. Nothing for a board with tracks.
std::optional<std::string> NoInkWarning(std::uint64_t tracks, const ArtworkOptions& artwork);

}  // namespace tessoval
