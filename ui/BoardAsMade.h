// The board as made: the layers of an artwork stacked in the board maker's colours, seen from the front or from
// the back, clipped to the board's outline.
#pragma once

#include <QImage>
#include <QSize>
#include <QStringList>
#include <atomic>
#include <optional>

#include "shapes/Crop.h"
#include "shapes/Ink.h"
#include "shapes/LayeredInk.h"
#include "ui/PreviewDrawing.h"

namespace tessoval {

enum class BoardSide { Front, Back };

// The board maker's colours, bottom up.
inline constexpr QRgb kBareBoardColour = 0xFFC8B478;        // RGB 200, 180, 120: where nothing is
inline constexpr QRgb kMaskColour = 0xFF006428;             // RGB 0, 100, 40: the mask over the bare board
inline constexpr QRgb kCopperUnderMaskColour = 0xFF288C3C;  // RGB 40, 140, 60
// Copper in a mask opening is gold (kGoldColour).
inline constexpr QRgb kSilkscreenColour = 0xFFFFFFFF;       // on top
inline constexpr QRgb kHoleColour = 0xFF000000;             // through every layer
// Outside the board: nothing is drawn, the drawing's black shows.

// What lies at one point of a side of the board.
struct Stack {
    bool board = true;  // inside the outline
    bool hole = false;
    bool silkscreen = false;
    bool copper = false;
    bool opening = false;  // in the mask
};

// The colour a stack is seen in: a hole or the outside black, silkscreen white, copper gold in an opening and
// green under the mask, the bare board in an opening, the mask elsewhere.
QRgb StackColour(const Stack& stack);

// The layers of a side: top copper, mask and silkscreen for the front, bottom for the back.
LayerCode CopperOf(BoardSide side);
LayerCode MaskLayerOf(BoardSide side);
LayerCode SilkscreenOf(BoardSide side);

// Whether a board of these planes is drawn as made: more than one layer, or holes.
bool DrawnAsMade(const LayeredInk& ink);

// The planes of `ink` drawn as made into an image of `size`: the pixels converted as `placement` places them,
// mirrored with the artwork when `mirror`; from the back the board is seen mirrored, left and right changing
// places about its middle. Without an Edge.Cuts plane the board is the whole placement; with one, its ink, and
// nothing is drawn outside it. Where a screen pixel holds a picture pixel or less, it has the colour of the stack
// at its centre; smaller, the mean of up to 4 x 4 points evenly spread over it. Once `*stop` turns true the
// drawing ends early with a null image.
QImage DrawAsMade(const LayeredInk& ink, bool mirror, const OutlinePlacement& placement, BoardSide side,
                  const BoardView& view, QSize size, const std::atomic<bool>* stop = nullptr);

// What the board maker does before the board is seen: with `mask`, top and bottom copper added to their mask
// openings; silkscreen cut wherever its side's mask is open, within `clearance` pixels. Returns the silkscreen
// pixels cut.
std::uint64_t MakeAsTheBoardMakerDoes(LayeredInk& ink, bool mask, std::int32_t clearance);

// The box of the planes' ink together, after the mirror: where a cropped board lies.
InkBox UnionOfInk(const LayeredInk& ink, bool mirror);

// The facts of each plane, a line a layer, bottom up as the planes lie: "F.Cu: 3 regions, 1 hole, 48 corners",
// "Drills: 2 holes, 1.00 to 3.00 mm" (or why a mark is no hole). `pitch`: nm a pixel, for the holes. Once
// `*stop` turns true it ends early with nothing.
std::optional<QStringList> LayerFacts(const LayeredInk& ink, std::int64_t pitch, const std::atomic<bool>* stop);

}  // namespace tessoval
