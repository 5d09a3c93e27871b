// The board drawn as it will be made: the engine's tracks at their true width with round ends, in the layer's
// colour on black, as a PCB editor shows them.
#pragma once

#include <QImage>
#include <QSize>
#include <atomic>

#include "engine/BoardFacts.h"
#include "engine/Engine.h"

namespace tessoval {

// A rectangle on the board in mil (Y upwards).
struct BoardBox {
    double left = 0;
    double bottom = 0;
    double right = 0;
    double top = 0;
    bool operator==(const BoardBox&) const = default;
};

// Where the board lies in a drawing: a board point (X, Y) in mil is drawn at ((X - left) * scale,
// (top - Y) * scale) pixels.
struct BoardView {
    double scale = 1;  // pixels per mil
    double left = 0;
    double top = 0;
    bool operator==(const BoardView&) const = default;
};

// What the tracks of a picture cover, round ends included; for a picture without tracks, its whole area.
BoardBox BoxOfBoard(const TrackExtent& extent, std::int32_t pictureWidth, std::int32_t pictureHeight,
                    LineWidth width);

// The view that shows the whole box in a drawing of `size`, centred, with a little room around it.
BoardView FitView(const BoardBox& box, QSize size);

// The tracks of `picture` for `request` that are in view, drawn into an image of `size`. Up to about two pixels
// wide a track is the pixels whose centres it covers, or the one its middle falls in; narrower than a pixel the
// tracks are merged, each pixel as bright as the share of it they cover but never darker than a glimmer where any
// track touches it: no track is lost. Only the rows and columns in view are read. Throws what the picture throws.
// Once `*stop` turns true the drawing ends early with a null image.
QImage DrawBoard(const InkPicture& picture, const BoardRequest& request, const BoardView& view, QSize size,
                 const std::atomic<bool>* stop = nullptr);

// The colour tracks of a layer are drawn in: its status colour; white for a code outside 1..12.
QColor LayerDrawingColour(LayerCode layer);

// Bare copper, as it shows through a mask opening.
inline constexpr QRgb kGoldColour = 0xFFD4AF37;  // RGB 212, 175, 55

// The colour a request's shapes are drawn in: gold for copper under a mask opening, else the layer's colour.
QColor DrawingColour(const BoardRequest& request);

// Where a picture's outlines lie on the board: the pixels converted (the whole picture, or its ink's box when
// cropped) at `pitchMil` mil a pixel, the bottom-left corner of pixel (0, height - 1) at the board's origin.
struct OutlinePlacement {
    std::int32_t left = 0;  // of the pixels converted, in the picture as the artwork options make it
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double pitchMil = 1;
    bool operator==(const OutlinePlacement&) const = default;
};

// What the outlines cover: the pixels converted.
BoardBox BoxOfOutlines(const OutlinePlacement& placement);

// The outlines of the pixels of `picture` in view, traced as the formats write them and filled even-odd (holes
// open), drawn into an image of `size`. Where a pixel is a screen pixel or larger the screen pixels whose
// centres the filled squares cover are drawn, or the one a square's middle falls in; smaller, each screen pixel is
// as bright as the share of it the ink covers but never darker than a glimmer where any ink touches it: no ink is
// lost. Only the rows and columns in view are read and traced. Throws what the picture throws. Once `*stop`
// turns true the drawing ends early with a null image.
QImage DrawOutlines(const InkPicture& picture, const BoardRequest& request, const OutlinePlacement& placement,
                    const BoardView& view, QSize size, const std::atomic<bool>* stop = nullptr);

// The same outlines fitted with curves as the request writes them (its regions kept exact where it keeps them),
// filled even-odd and smoothed at their edges. The whole picture is fitted.
QImage DrawCurves(const InkPicture& picture, const BoardRequest& request, const OutlinePlacement& placement,
                  const BoardView& view, QSize size, const std::atomic<bool>* stop = nullptr);

}  // namespace tessoval
