// What a board will be before a byte of it is written: the request checked, the part of the picture the board is
// made of and the layout its writer is told (pitch, mask reach, limits), worked out once for every caller.
#pragma once

#include <cstdint>

#include "engine/EngineTypes.h"

namespace tessoval {

// Throws BoardError for what the request asks that no picture can give: outlines of a Protel board ("A Protel
// board holds tracks only"), tracks of a DXF drawing, a size with tracks ("Tracks are one width apart: …"), a mask
// opening on a layer other than top or bottom copper, or in a Protel board; pads other than KiCad outlines on top
// or bottom copper, or of a bad number (PadNumberFault); a net without pads, in a footprint, or of a bad name
// (NetNameFault); a KiCad form older than what the request writes needs.
void CheckShapesAndMask(const BoardRequest& request);

// The oldest KiCad release whose footprint form holds what the request writes: 6 for lines and polygons, 7 for
// pads (their footprint's allow_soldermask_bridges).
std::int32_t OldestKiCadFormFor(const BoardRequest& request);

// What the writer of a request is told for a picture `width` x `height` pixels: the request checked
// (CheckShapesAndMask), and the pitch its size gives and the curves' tolerance checked against their ranges
// (BoardError). Not yet checked against what the format holds.
BoardLayout LayoutOf(std::int32_t width, std::int32_t height, const BoardRequest& request);

// The geometry of one board: the part of the picture it is made of and the layout its writer is told. The layout
// refers to the request's texts (its name, pads and net): it lives no longer than the request.
struct BoardGeometry {
    // The part of the picture (as negative and mirror turn it) the board is made of: its ink's box where the
    // request crops, else the whole picture.
    PictureArea part;
    BoardLayout layout;  // its width and height are the part's
};

// The geometry of a board of `part` of a picture, checked once: the request, the pitch and tolerance (LayoutOf),
// and the layout against what the format holds, as its writer judges (the table of formats): KiCad and SVG draw
// widths 1..99 only; KiCad has no layer for codes outside 1..14, and a footprint reaches at most 1500 mm from its
// origin. Throws BoardError.
BoardGeometry GeometryOf(const PictureArea& part, const BoardRequest& request);

// The same for a picture: the request checked first, then (where it crops) the picture's ink read once for its
// box. A picture whose ink was found at another threshold than the request's is refused with
// std::invalid_argument.
BoardGeometry GeometryOf(const InkPicture& picture, const BoardRequest& request);

// Throws BoardError when the request's format cannot hold the board of a picture `width` x `height` pixels
// (GeometryOf); where the request crops, the board's size is known only once its ink is read, and only the request
// is checked here (CheckShapesAndMask). The Protel board holds every request.
void CheckBoardRequest(std::int32_t width, std::int32_t height, const BoardRequest& request);

}  // namespace tessoval
