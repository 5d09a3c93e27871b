// The picture kinds Qt reads: SVG, drawn by Qt SVG a strip of rows at a time, and icons, read by Qt's image
// reader (shown, never converted). A program linking this target reads them through Picture::load and decode.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

#include "pictures/Picture.h"
#include "pictures/PictureCanvas.h"

namespace tessoval {

// SVG by Qt SVG, drawn in strips of rows: its width and height (mm, cm, in, pt, pc, px at 96 an inch) at one
// picture pixel a `pitchNm`, else one pixel a user unit; with `widthNm`, scaled to that width at `pitchNm` (its
// height in proportion). With `coverage`, each pixel is black at the drawing's coverage (its alpha), whatever
// its colour.
void ReadSvg(const ByteSource& file, PictureCanvas& canvas, std::int64_t pitchNm, const std::string& folder,
             std::optional<std::int64_t> widthNm = std::nullopt, bool coverage = false);

// The reader of SVG and icons, the one Picture reads them through once this target is linked.
const DrawnKindReader& QtDrawnKinds();

}  // namespace tessoval
