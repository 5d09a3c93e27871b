// The board drawn as it will be made: the engine's tracks at their true width with round ends, in the layer's
// colour on black, as a PCB editor shows them.
#pragma once

#include <QImage>
#include <QSize>
#include <atomic>

#include "conversion/BoardFacts.h"
#include "conversion/Engine.h"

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

}  // namespace tessoval
