// A half-tone drawn as it is made: its solid ink with the round holes cut in, and its dots, exact circles.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <atomic>
#include <cstdint>
#include <vector>

#include "shapes/Curves.h"
#include "shapes/Halftone.h"
#include "ui/PreviewDrawing.h"

namespace tessoval {

// The shapes of one half-tone, in nm from the picture's top-left corner (x right, y down), as the file gets them.
struct HalftoneShapes {
    std::vector<CurveRegion> solids;  // each a loop with its holes joined in
    std::vector<HalftoneDot> dots;
    std::int64_t heightNm = 0;        // the board's height: the picture's rows at the pitch
};

// The screen of `rows` at `layout`'s pitch and `rules`, mirrored where asked, as WriteHalftoneBoard writes it.
HalftoneShapes ShapesOfHalftone(const DarknessRows& rows, std::int32_t width, std::int32_t height,
                                std::int64_t pitch, const ScreenRules& rules, bool mirror);

// The shapes filled in `colour` on black, smoothed at their edges, into an image of `size`; the board's
// bottom-left corner is its origin, as outlines are placed. Once `*stop` turns true the drawing ends early with a
// null image.
QImage DrawHalftone(const HalftoneShapes& shapes, QColor colour, const BoardView& view, QSize size,
                    const std::atomic<bool>* stop = nullptr);

}  // namespace tessoval
