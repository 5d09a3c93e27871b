// The engine: a picture's tracks written out as a board, the one way every caller converts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/BoardFacts.h"
#include "engine/BoardGeometry.h"
#include "engine/EngineTypes.h"
#include "io/OutputSink.h"
#include "shapes/Curves.h"

namespace tessoval {

// Writes the board of `picture` into `sink` and flushes it: the header, every track (rows top to bottom, left to
// right, then columns left to right, top to bottom) and the end, in the request's format, of the picture as the
// artwork options make it. The threshold is the one the picture's ink was found at: a picture of another than
// the request's is refused with std::invalid_argument; negative and mirror are applied here. The sink stays the
// caller's to close. A request its format cannot hold throws BoardError before anything is written. An exception
// from the picture or the sink ends the conversion; whatever was handed to the sink before it stays there.
BoardSummary WriteBoard(const InkPicture& picture, const BoardRequest& request, OutputSink& sink,
                        const PercentListener& onPercentChange = {});

// The same board of the geometry GeometryOf gave for this picture and request, which is not worked out or
// checked again: a caller that checks the board before it writes reads the ink's box once.
BoardSummary WriteBoard(const InkPicture& picture, const BoardRequest& request, const BoardGeometry& geometry,
                        OutputSink& sink, const PercentListener& onPercentChange = {});

// The tracks WriteBoard writes for the same picture and request, handed on in the same order instead of written.
// With an area, only the rows and 64-column words around it are read: every track that reaches into the area is
// handed on, whole or cut short no nearer to it than three pixels, and some that do not may come too. An
// exception from the picture or the listener ends the reading.
void VisitTracks(const InkPicture& picture, const BoardRequest& request, const TrackListener& onTrack,
                 const std::optional<PictureArea>& area = std::nullopt);

// The regions WriteBoard writes with curves (--shapes curves, or --outline curves on Edge.Cuts) for the same
// picture and request, in its order: each as fitted, and as traced, which is written where `fitted.exact` is set.
// Coordinates are those of the picture as converted (after a crop), in nanometres at the request's pitch.
using CurveListener = std::function<void(const CurveRegion& fitted, const Region& exact)>;
void VisitCurves(const InkPicture& picture, const BoardRequest& request, const CurveListener& onRegion);

// The same board, the picture read one pixel at a time through the plain algorithm, every artwork option (the
// threshold included, by IsInk) applied to its pixels: the slow path that the fast one is measured against, and
// the way to read a picture that only answers per pixel.
BoardSummary WriteBoardPixelByPixel(const PixelSource& picture, const BoardRequest& request, OutputSink& sink,
                                    const PercentListener& onPercentChange = {});

}  // namespace tessoval
