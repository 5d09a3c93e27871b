// Drawing the board as made: each screen pixel the colour of the layers stacked under it.
#include "ui/BoardAsMade.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/BoardFacts.h"
#include "formats/LayerNames.h"
#include "shapes/ArtworkView.h"
#include "shapes/Size.h"
#include "shapes/Drills.h"
#include "shapes/TraceOutlines.h"

namespace tessoval {
namespace {

// The most points a screen pixel's colour is the mean of, along each side.
constexpr int kMostPoints = 4;

// Thrown to end a drawing or a count that is no longer wanted.
struct Stopped {};

void StopIfAsked(const std::atomic<bool>* stop)
{
    if (stop && stop->load(std::memory_order_relaxed))
        throw Stopped{};
}

// The planes a side of the board is drawn from; null where the artwork has none.
struct SidePlanes {
    const LayeredInk::Plane* copper = nullptr;
    const LayeredInk::Plane* mask = nullptr;
    const LayeredInk::Plane* silkscreen = nullptr;
    const LayeredInk::Plane* board = nullptr;
    const LayeredInk::Plane* holes = nullptr;
};

bool InkAt(const LayeredInk& ink, const LayeredInk::Plane* plane, std::int32_t column, std::int32_t row)
{
    if (plane == nullptr)
        return false;
    const std::uint64_t word = ink.row(*plane, row)[column >> 6];
    return ((word >> (63 - (column & 63))) & 1) != 0;
}

QRgb ColourAt(const LayeredInk& ink, const SidePlanes& planes, std::int32_t column, std::int32_t row)
{
    Stack stack;
    stack.board = planes.board == nullptr || InkAt(ink, planes.board, column, row);
    stack.hole = InkAt(ink, planes.holes, column, row);
    stack.silkscreen = InkAt(ink, planes.silkscreen, column, row);
    stack.copper = InkAt(ink, planes.copper, column, row);
    stack.opening = InkAt(ink, planes.mask, column, row);
    return StackColour(stack);
}

// For each point along a side of the drawing (`points` a screen pixel), the picture's column or row under it,
// or -1 outside the pixels converted. `toBoard` takes a point in screen pixels to the board pixel it falls in.
template <class ToBoard>
std::vector<std::int32_t> PixelsUnder(int screenPixels, int points, std::int32_t boardPixels, ToBoard&& toBoard)
{
    std::vector<std::int32_t> under(static_cast<std::size_t>(screenPixels) * static_cast<std::size_t>(points));
    for (int s = 0; s < screenPixels; ++s) {
        for (int k = 0; k < points; ++k) {
            const double at = std::floor(toBoard(s + (k + 0.5) / points));
            under[static_cast<std::size_t>(s) * static_cast<std::size_t>(points) + static_cast<std::size_t>(k)] =
                at >= 0 && at < boardPixels ? static_cast<std::int32_t>(at) : -1;
        }
    }
    return under;
}

}  // namespace

QRgb StackColour(const Stack& stack)
{
    if (!stack.board || stack.hole)
        return kHoleColour;
    if (stack.silkscreen)
        return kSilkscreenColour;
    if (stack.copper)
        return stack.opening ? kGoldColour : kCopperUnderMaskColour;
    return stack.opening ? kBareBoardColour : kMaskColour;
}

LayerCode CopperOf(BoardSide side)
{
    return side == BoardSide::Front ? 1 : 6;
}

LayerCode MaskLayerOf(BoardSide side)
{
    return side == BoardSide::Front ? kTopMask : kBottomMask;
}

LayerCode SilkscreenOf(BoardSide side)
{
    return side == BoardSide::Front ? 7 : 8;
}

bool DrawnAsMade(const LayeredInk& ink)
{
    return ink.planes().size() > 1 || ink.find(kDrills) != nullptr;
}

namespace {

// The picture's columns under the drawing's points: from the back the board's columns run right to left; with
// the mirror the picture's do.
std::vector<std::int32_t> ColumnsUnder(const LayeredInk& ink, bool mirror, const OutlinePlacement& placement,
                                       BoardSide side, const BoardView& view, int screenWidth, int points)
{
    std::vector<std::int32_t> columns = PixelsUnder(screenWidth, points, placement.width, [&](double x) {
        return (view.left + x / view.scale) / placement.pitchMil;
    });
    for (std::int32_t& column : columns) {
        if (column < 0)
            continue;
        if (side == BoardSide::Back)
            column = placement.width - 1 - column;
        column += placement.left;
        if (mirror)
            column = ink.width() - 1 - column;
    }
    return columns;
}

// The picture's rows under the drawing's points.
std::vector<std::int32_t> RowsUnder(const OutlinePlacement& placement, const BoardView& view, int screenHeight,
                                    int points)
{
    std::vector<std::int32_t> rows = PixelsUnder(screenHeight, points, placement.height, [&](double y) {
        return placement.height - (view.top - y / view.scale) / placement.pitchMil;
    });
    for (std::int32_t& row : rows)
        if (row >= 0)
            row += placement.top;
    return rows;
}

// The mean colour of the stacks at a screen pixel's points (`rows` and `columns` `points` long each); black
// outside the pixels converted.
QRgb MeanColour(const LayeredInk& ink, const SidePlanes& planes, const std::int32_t* rows,
                const std::int32_t* columns, int points)
{
    int red = 0, green = 0, blue = 0;
    for (int j = 0; j < points; ++j) {
        for (int i = 0; i < points; ++i) {
            if (rows[j] < 0 || columns[i] < 0)
                continue;
            const QRgb colour = ColourAt(ink, planes, columns[i], rows[j]);
            red += qRed(colour);
            green += qGreen(colour);
            blue += qBlue(colour);
        }
    }
    const int shares = points * points;
    return qRgb((red + shares / 2) / shares, (green + shares / 2) / shares, (blue + shares / 2) / shares);
}

}  // namespace

QImage DrawAsMade(const LayeredInk& ink, bool mirror, const OutlinePlacement& placement, BoardSide side,
                  const BoardView& view, QSize size, const std::atomic<bool>* stop)
try {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    if (size.isEmpty() || placement.width <= 0 || placement.height <= 0)
        return image;
    const SidePlanes planes{ink.find(CopperOf(side)), ink.find(MaskLayerOf(side)), ink.find(SilkscreenOf(side)),
                            ink.find(kBoardOutline), ink.find(kDrills)};
    const double pixels = placement.pitchMil * view.scale;  // screen pixels a picture pixel
    const int points = pixels >= 1 ? 1 : std::min(kMostPoints, static_cast<int>(std::ceil(1 / pixels)));
    const std::vector<std::int32_t> columns = ColumnsUnder(ink, mirror, placement, side, view, size.width(), points);
    const std::vector<std::int32_t> rows = RowsUnder(placement, view, size.height(), points);
    for (int y = 0; y < size.height(); ++y) {
        StopIfAsked(stop);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::int32_t* rowsOfPixel = rows.data() + static_cast<std::ptrdiff_t>(y) * points;
        for (int x = 0; x < size.width(); ++x)
            line[x] = MeanColour(ink, planes, rowsOfPixel, columns.data() + static_cast<std::ptrdiff_t>(x) * points,
                                 points);
    }
    return image;
} catch (const Stopped&) {
    return QImage();
}

std::uint64_t MakeAsTheBoardMakerDoes(LayeredInk& ink, bool mask, std::int32_t clearance)
{
    if (mask)
        for (const BoardSide side : {BoardSide::Front, BoardSide::Back})
            if (ink.find(CopperOf(side)) != nullptr)
                ink.unite(MaskLayerOf(side), CopperOf(side));
    return ink.cut(SilkscreenOf(BoardSide::Front), kTopMask, clearance) +
           ink.cut(SilkscreenOf(BoardSide::Back), kBottomMask, clearance);
}

InkBox UnionOfInk(const LayeredInk& ink, bool mirror)
{
    std::int32_t left = ink.width();
    std::int32_t top = ink.height();
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    for (const LayeredInk::Plane& plane : ink.planes()) {
        const PlaneWords words(ink, plane);
        const InkBox box = mirror ? FindInkBox(ArtworkWords(words, false, true)) : FindInkBox(words);
        if (box.width == 0)
            continue;
        left = std::min(left, box.left);
        top = std::min(top, box.top);
        right = std::max(right, box.left + box.width);
        bottom = std::max(bottom, box.top + box.height);
    }
    if (right <= left)
        return {};
    return {left, top, right - left, bottom - top};
}

std::optional<QStringList> LayerFacts(const LayeredInk& ink, std::int64_t pitch, const std::atomic<bool>* stop)
try {
    QStringList lines;
    for (const LayeredInk::Plane& plane : ink.planes()) {
        const QString name = QString::fromUtf8(ArtLayerName(plane.layer).data(),
                                               static_cast<int>(ArtLayerName(plane.layer).size()));
        if (plane.layer == kDrills) {
            try {
                const std::vector<Drill> drills =
                    FindDrills(plane.words, ink.wordsPerRow(), ink.width(), ink.height(), pitch);
                QString line = QStringLiteral("%1: %2 %3").arg(name).arg(drills.size())
                                   .arg(drills.size() == 1 ? QStringLiteral("hole") : QStringLiteral("holes"));
                if (!drills.empty()) {
                    const auto [least, most] = std::minmax_element(
                        drills.begin(), drills.end(),
                        [](const Drill& a, const Drill& b) { return a.diameter < b.diameter; });
                    const QString smallest = QString::fromStdString(MillimetreText(least->diameter));
                    line += least->diameter == most->diameter
                                ? QStringLiteral(", %1 mm").arg(smallest)
                                : QStringLiteral(", %1 to %2 mm")
                                      .arg(smallest, QString::fromStdString(MillimetreText(most->diameter)));
                }
                lines << line;
            } catch (const DrillError& error) {
                lines << name + QStringLiteral(": ") + QString::fromUtf8(error.what());
            }
            continue;
        }
        const OutlineSummary traced =
            TraceOutlines(PlaneWords(ink, plane), [stop](const Region&) { StopIfAsked(stop); });
        lines << name + QStringLiteral(": ") +
                     QString::fromStdString(
                         OutlineCountText(traced.counts.regions, traced.counts.holes, traced.counts.corners));
    }
    return lines;
} catch (const Stopped&) {
    return std::nullopt;
}

}  // namespace tessoval
