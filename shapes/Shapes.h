// Shapes in pixel space: what the engine finds in a picture's ink, and what every writer maps to its own units.
// Only the Protel writer's mapping (ProtelX, ProtelY) knows the old board coordinates.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace tessoval {

// A corner of the pixel grid: x is a column edge (0 at the picture's left side, W at its right side), y a row edge
// (0 at its top, H at its bottom). Pixel (c, r) is the square from corner (c, r) to corner (c + 1, r + 1).
struct GridPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const GridPoint&) const = default;
};

// One straight track between the centres of two ink pixels: a run along a row (row1 == row2, column1 <= column2)
// or down a column (column1 == column2, row1 < row2). A one-pixel track has both ends at the same pixel. Its
// width and layer are the board's.
struct Track {
    std::int32_t column1 = 0;
    std::int32_t row1 = 0;
    std::int32_t column2 = 0;
    std::int32_t row2 = 0;
    bool operator==(const Track&) const = default;
};

// The smallest box of pixels holding every track's ends: columns left .. right, rows top .. bottom; empty until a
// track is added.
struct TrackExtent {
    std::int32_t left = std::numeric_limits<std::int32_t>::max();
    std::int32_t top = std::numeric_limits<std::int32_t>::max();
    std::int32_t right = std::numeric_limits<std::int32_t>::min();
    std::int32_t bottom = std::numeric_limits<std::int32_t>::min();

    bool empty() const { return left > right; }
    void add(const Track& track)
    {
        // The first end is the left or upper one.
        left = std::min(left, track.column1);
        right = std::max(right, track.column2);
        top = std::min(top, track.row1);
        bottom = std::max(bottom, track.row2);
    }
    void add(const TrackExtent& other)
    {
        left = std::min(left, other.left);
        right = std::max(right, other.right);
        top = std::min(top, other.top);
        bottom = std::max(bottom, other.bottom);
    }
    bool operator==(const TrackExtent&) const = default;
};

// A closed loop of grid corners, the last joined back to the first. Every point is a corner: the loop turns there.
using Loop = std::vector<GridPoint>;

// One region of ink, its pixels joined through their edges. As the picture is seen (x right, y down) the outer
// loop runs clockwise from its first pixel's top-left corner; the holes run counter-clockwise, in the order of
// their first pixel, each from that pixel's top-left corner. No loop crosses itself or another.
struct Region {
    Loop outer;
    std::vector<Loop> holes;
};

}  // namespace tessoval
