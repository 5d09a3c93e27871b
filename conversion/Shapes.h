// Shapes in pixel space: what the engine finds in a picture's ink, and what every writer maps to its own units.
// Only the Protel writer knows the old board coordinates; the others scale pixels by the pitch.
#pragma once

#include <cstdint>
#include <vector>

namespace tessoval {

// A corner of the pixel grid: x is a column edge (0 at the picture's left side, W at its right side), y a row edge
// (0 at its top, H at its bottom). Pixel (c, r) is the square from corner (c, r) to corner (c + 1, r + 1).
struct GridPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const GridPoint&) const = default;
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
