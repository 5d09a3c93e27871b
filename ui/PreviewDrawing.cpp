// Drawing the board: fine tracks straight into the pixels, wide ones with the painter.
#include "ui/PreviewDrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Engine.h"
#include "shapes/ArtworkView.h"
#include "shapes/Crop.h"
#include "shapes/TraceOutlines.h"
#include "formats/ProtelWriter.h"
#include "widgets/Colours.h"
#include "settings/LayerTable.h"

namespace tessoval {
namespace {

// Narrower than a pixel, tracks are merged: each pixel is as bright as the share of it they cover, and never
// darker than a glimmer where any track touches it.
constexpr double kMergedWidth = 1;
constexpr float kGlimmer = 0.35f;
// Up to this width in pixels a track is drawn as the pixels whose centres it covers; its round ends are then
// too small to see.
constexpr double kFineWidth = 2.5;

// The pixels whose centres lie in [from, to); where there are none, the one pixel the middle falls in.
void PixelsCovered(double from, double to, int& first, int& last)
{
    first = static_cast<int>(std::ceil(from - 0.5));
    last = static_cast<int>(std::ceil(to - 0.5)) - 1;
    if (last < first)
        first = last = static_cast<int>(std::floor((from + to) / 2));
}

// Paints each pixel of the image that any shape touches in the colour, as bright as the share of it covered
// (cover holds a share a pixel, row by row) and never darker than a glimmer.
void PaintCover(QImage& image, const std::vector<float>& cover, const QColor& colour)
{
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const float* row = cover.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = 0; x < w; ++x) {
            if (row[x] <= 0)
                continue;
            const float k = kGlimmer + (1 - kGlimmer) * std::min(row[x], 1.0f);
            line[x] = qRgb(static_cast<int>(colour.red() * k + 0.5f), static_cast<int>(colour.green() * k + 0.5f),
                           static_cast<int>(colour.blue() * k + 0.5f));
        }
    }
}

// Adds to `cover` (a share a pixel of a drawing `w` x `h`, row by row) the share of each pixel that the box
// x0 .. x1, y0 .. y1 (screen pixels, at least partly in the drawing) covers, and a trace where it covers none.
void AddCover(std::vector<float>& cover, int w, int h, double x0, double y0, double x1, double y1)
{
    x0 = std::max(x0, 0.0);
    y0 = std::max(y0, 0.0);
    x1 = std::min(x1, double(w));
    y1 = std::min(y1, double(h));
    const int left = std::min(static_cast<int>(x0), w - 1);
    const int top = std::min(static_cast<int>(y0), h - 1);
    const int right = std::clamp(static_cast<int>(std::ceil(x1)) - 1, left, w - 1);
    const int bottom = std::clamp(static_cast<int>(std::ceil(y1)) - 1, top, h - 1);
    for (int y = top; y <= bottom; ++y) {
        const double dy = std::min(y1, y + 1.0) - std::max(y0, double(y));
        float* row = cover.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (int x = left; x <= right; ++x) {
            const double dx = std::min(x1, x + 1.0) - std::max(x0, double(x));
            row[x] += static_cast<float>(std::max(dx * dy, 1e-6));  // a shape of no width still shows
        }
    }
}

// Fills in `ink` the pixels of the image whose centres the box x0 .. x1, y0 .. y1 covers, or the one its middle
// falls in.
void FillCovered(QImage& image, double x0, double y0, double x1, double y1, QRgb ink)
{
    int left, right, top, bottom;
    PixelsCovered(x0, x1, left, right);
    PixelsCovered(y0, y1, top, bottom);
    left = std::max(left, 0);
    right = std::min(right, image.width() - 1);
    top = std::max(top, 0);
    bottom = std::min(bottom, image.height() - 1);
    if (left > right || top > bottom)
        return;
    auto* const bits = reinterpret_cast<QRgb*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    for (int y = top; y <= bottom; ++y)
        std::fill(bits + y * stride + left, bits + y * stride + right + 1, ink);
}

// Thrown from the track listener to end a drawing that is no longer wanted.
struct DrawingStopped {};

// Keeps a coordinate in a range an int holds with room to spare, far outside any drawing.
double Bounded(double value)
{
    return std::clamp(value, -1e9, 1e9);
}

// The pixels of the picture in view, with a pixel more on every side for the tracks' round ends.
std::optional<PictureArea> AreaInView(const InkPicture& picture, LineWidth width, const BoardView& view, QSize size)
{
    if (width == 0)
        return std::nullopt;  // every track's centre line meets at one point: read the whole picture
    const double t = width;
    const double h = picture.height();
    const double leftX = view.left;
    const double rightX = view.left + size.width() / view.scale;
    const double topY = view.top;
    const double bottomY = view.top - size.height() / view.scale;
    const double firstColumn = std::floor((leftX - 1000) / t) - 1;
    const double lastColumn = std::ceil((rightX - 1000) / t) + 1;
    const double firstRow = std::floor(h - (topY - 100) / t) - 1;
    const double lastRow = std::ceil(h - (bottomY - 100) / t) + 1;
    const double w = picture.width();
    const auto column = [w](double c) { return static_cast<std::int32_t>(std::clamp(c, -1.0, w + 1)); };
    const auto row = [h](double r) { return static_cast<std::int32_t>(std::clamp(r, -1.0, h + 1)); };
    PictureArea area;
    area.left = column(firstColumn);
    area.top = row(firstRow);
    area.width = std::max(0, column(lastColumn) - area.left + 1);
    area.height = std::max(0, row(lastRow) - area.top + 1);
    return area;
}

}  // namespace

BoardBox BoxOfBoard(const TrackExtent& extent, std::int32_t pictureWidth, std::int32_t pictureHeight,
                    LineWidth width)
{
    const double t = width;
    const double half = t / 2;
    if (extent.empty()) {
        // Column c's centre lies at X = c t + 1000, row r's at Y = (H - r) t + 100.
        return {1000 - half, 100 + t - half, 1000 + (pictureWidth - 1) * t + half, 100 + pictureHeight * t + half};
    }
    return {ProtelX(extent.left, width) - half, ProtelY(pictureHeight, extent.bottom, width) - half,
            ProtelX(extent.right, width) + half, ProtelY(pictureHeight, extent.top, width) + half};
}

BoardView FitView(const BoardBox& box, QSize size)
{
    constexpr double kRoom = 0.95;  // of the drawing the box takes, at most
    const double boxWidth = std::max(box.right - box.left, 1.0);
    const double boxHeight = std::max(box.top - box.bottom, 1.0);
    const double scale = std::max(
        std::min(size.width() * kRoom / boxWidth, size.height() * kRoom / boxHeight), 1e-9);
    const double middleX = (box.left + box.right) / 2;
    const double middleY = (box.bottom + box.top) / 2;
    return {scale, middleX - size.width() / (2 * scale), middleY + size.height() / (2 * scale)};
}

QColor LayerDrawingColour(LayerCode layer)
{
    const LayerRow* row = LayerTable::find(layer);
    return row ? TColor{row->statusColour}.toQColor() : QColor(Qt::white);
}

QColor DrawingColour(const BoardRequest& request)
{
    return request.mask ? QColor::fromRgb(kGoldColour) : LayerDrawingColour(request.settings.layer);
}

namespace {

// Ends a drawing once `*stop` turns true.
void StopIfAsked(const std::atomic<bool>* stop)
{
    if (stop && stop->load(std::memory_order_relaxed))
        throw DrawingStopped{};
}

// Where a track's box, round ends included, lies in a drawing: its first end is the left or upper one, at the
// board's smaller X and larger Y.
struct TrackBoxes {
    BoardView view;
    LineWidth width = 0;
    std::int32_t pictureHeight = 0;

    void operator()(const Track& track, double& x0, double& y0, double& x1, double& y1) const
    {
        const double half = width / 2.0;
        x0 = (ProtelX(track.column1, width) - half - view.left) * view.scale;
        x1 = (ProtelX(track.column2, width) + half - view.left) * view.scale;
        y0 = (view.top - (ProtelY(pictureHeight, track.row1, width) + half)) * view.scale;
        y1 = (view.top - (ProtelY(pictureHeight, track.row2, width) - half)) * view.scale;
    }
};

// What every way of drawing tracks is given.
struct TrackDrawing {
    const InkPicture& picture;
    const BoardRequest& request;
    TrackBoxes box;
    std::optional<PictureArea> area;
    QColor colour;
    const std::atomic<bool>* stop;
};

// Tracks narrower than a screen pixel: merged, each pixel as bright as the share of it they cover.
void DrawMergedTracks(QImage& image, const TrackDrawing& drawing)
{
    const int w = image.width();
    const int h = image.height();
    std::vector<float> cover(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0.0f);
    VisitTracks(drawing.picture, drawing.request, [&](const Track& track) {
        StopIfAsked(drawing.stop);
        double x0, y0, x1, y1;
        drawing.box(track, x0, y0, x1, y1);
        if (x1 < 0 || y1 < 0 || x0 > w || y0 > h)
            return;
        AddCover(cover, w, h, x0, y0, x1, y1);
    }, drawing.area);
    PaintCover(image, cover, drawing.colour);
}

// Tracks up to a few screen pixels wide: the pixels whose centres they cover, straight into the image.
void DrawFineTracks(QImage& image, const TrackDrawing& drawing)
{
    const int w = image.width();
    const int h = image.height();
    const QRgb ink = drawing.colour.rgb();
    VisitTracks(drawing.picture, drawing.request, [&](const Track& track) {
        StopIfAsked(drawing.stop);
        double x0, y0, x1, y1;
        drawing.box(track, x0, y0, x1, y1);
        if (x1 < -1 || y1 < -1 || x0 > w + 1 || y0 > h + 1)
            return;
        FillCovered(image, Bounded(x0), Bounded(y0), Bounded(x1), Bounded(y1), ink);
    }, drawing.area);
}

// Wider tracks: painted with their round ends.
void PaintWideTracks(QImage& image, const TrackDrawing& drawing, double pixels)
{
    const int w = image.width();
    const int h = image.height();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(drawing.colour);
    const double radius = pixels / 2;
    // A track reaching far out of the drawing is cut well outside it, where its ends cannot show and what is left
    // stays longer than it is wide.
    const double outside = 2 * radius + 2;
    VisitTracks(drawing.picture, drawing.request, [&](const Track& track) {
        StopIfAsked(drawing.stop);
        double x0, y0, x1, y1;
        drawing.box(track, x0, y0, x1, y1);
        if (x1 < 0 || y1 < 0 || x0 > w || y0 > h)
            return;
        x0 = std::max(x0, -outside);
        y0 = std::max(y0, -outside);
        x1 = std::min(x1, w + outside);
        y1 = std::min(y1, h + outside);
        painter.drawRoundedRect(QRectF(x0, y0, x1 - x0, y1 - y0), radius, radius);
    }, drawing.area);
}

}  // namespace

QImage DrawBoard(const InkPicture& picture, const BoardRequest& request, const BoardView& view, QSize size,
                 const std::atomic<bool>* stop)
try {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    if (size.isEmpty())
        return image;
    const TrackDrawing drawing{picture,
                               request,
                               {view, request.settings.width, picture.height()},
                               AreaInView(picture, request.settings.width, view, size),
                               DrawingColour(request),
                               stop};
    const double pixels = request.settings.width * view.scale;
    if (pixels < kMergedWidth)
        DrawMergedTracks(image, drawing);
    else if (pixels <= kFineWidth)
        DrawFineTracks(image, drawing);
    else
        PaintWideTracks(image, drawing, pixels);
    return image;
} catch (const DrawingStopped&) {
    return QImage();
}

BoardBox BoxOfOutlines(const OutlinePlacement& placement)
{
    return {0, 0, placement.width * placement.pitchMil, placement.height * placement.pitchMil};
}

namespace {

// The picture pixels of a placement in view, with one more on every side: columns first .. end - 1 and rows
// first .. end - 1 of the pixels converted.
struct PixelsInView {
    std::int32_t firstColumn = 0;
    std::int32_t endColumn = 0;
    std::int32_t firstRow = 0;
    std::int32_t endRow = 0;
    bool empty() const { return firstColumn >= endColumn || firstRow >= endRow; }
};

PixelsInView InView(const OutlinePlacement& placement, const BoardView& view, QSize size)
{
    const double p = placement.pitchMil;
    const double leftX = view.left;
    const double rightX = view.left + size.width() / view.scale;
    const double topY = view.top;
    const double bottomY = view.top - size.height() / view.scale;
    const auto clampTo = [](double value, std::int32_t most) {
        return static_cast<std::int32_t>(std::clamp(value, 0.0, double(most)));
    };
    return {clampTo(std::floor(leftX / p) - 1, placement.width), clampTo(std::ceil(rightX / p) + 1, placement.width),
            clampTo(std::floor(placement.height - topY / p) - 1, placement.height),
            clampTo(std::ceil(placement.height - bottomY / p) + 1, placement.height)};
}

// Calls span(row, from, to) for each run of ink of a region filled even-odd: on each of its rows, its loops'
// vertical edges pair up. `crossings` is room the caller keeps between regions.
template <class Span>
void ForEachSpan(const Region& region, std::vector<GridPoint>& crossings, Span&& span)
{
    crossings.clear();
    const auto addEdges = [&crossings](const Loop& loop) {
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const GridPoint a = loop[i];
            const GridPoint b = loop[(i + 1) % loop.size()];
            if (a.x != b.x)
                continue;
            for (std::int32_t y = std::min(a.y, b.y); y < std::max(a.y, b.y); ++y)
                crossings.push_back({a.x, y});  // (x, row) where a vertical edge crosses the row
        }
    };
    addEdges(region.outer);
    for (const Loop& hole : region.holes)
        addEdges(hole);
    std::sort(crossings.begin(), crossings.end(), [](const GridPoint& a, const GridPoint& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
        span(crossings[i].y, crossings[i].x, crossings[i + 1].x);
}

}  // namespace

QImage DrawOutlines(const InkPicture& picture, const BoardRequest& request, const OutlinePlacement& placement,
                    const BoardView& view, QSize size, const std::atomic<bool>* stop)
try {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    if (size.isEmpty() || placement.width <= 0 || placement.height <= 0)
        return image;
    const int w = size.width();
    const int h = size.height();
    const double p = placement.pitchMil;
    const PixelsInView shown = InView(placement, view, size);
    if (shown.empty())
        return image;

    const ArtworkWords<InkPicture> artwork(picture, request.artwork.negative, request.artwork.mirror);
    const InkBox window{placement.left + shown.firstColumn, placement.top + shown.firstRow,
                        shown.endColumn - shown.firstColumn, shown.endRow - shown.firstRow};
    const CroppedWords<ArtworkWords<InkPicture>> inView(artwork, window);

    const QColor colour = DrawingColour(request);
    const QRgb ink = colour.rgb();
    const bool merged = p * view.scale < kMergedWidth;  // a picture pixel smaller than a screen pixel
    std::vector<float> cover;
    if (merged)
        cover.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0.0f);

    // A span of the window's row `row`, columns `from` .. `to` - 1, onto the screen.
    const auto drawSpan = [&](std::int32_t row, std::int32_t from, std::int32_t to) {
        const double x0 = Bounded(((shown.firstColumn + from) * p - view.left) * view.scale);
        const double x1 = Bounded(((shown.firstColumn + to) * p - view.left) * view.scale);
        const double y0 = Bounded((view.top - (placement.height - shown.firstRow - row) * p) * view.scale);
        const double y1 = Bounded((view.top - (placement.height - shown.firstRow - row - 1) * p) * view.scale);
        if (x1 < 0 || y1 < 0 || x0 > w || y0 > h)
            return;
        if (merged)
            AddCover(cover, w, h, x0, y0, x1, y1);
        else
            FillCovered(image, x0, y0, x1, y1, ink);
    };
    std::vector<GridPoint> crossings;
    TraceOutlines(inView, [&](const Region& region) {
        StopIfAsked(stop);
        ForEachSpan(region, crossings, drawSpan);
    });

    if (merged)
        PaintCover(image, cover, colour);
    return image;
} catch (const DrawingStopped&) {
    return QImage();
}

QImage DrawCurves(const InkPicture& picture, const BoardRequest& request, const OutlinePlacement& placement,
                  const BoardView& view, QSize size, const std::atomic<bool>* stop)
try {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    if (size.isEmpty() || placement.width <= 0 || placement.height <= 0)
        return image;
    const double pitchNm = double(LayoutOf(placement.width, placement.height, request).pitch);
    const double p = placement.pitchMil;
    // A point of the fit, in nm from the converted picture's top-left corner, on the screen.
    const auto screen = [&](double xNm, double yNm) {
        return QPointF((xNm / pitchNm * p - view.left) * view.scale,
                       (view.top - (placement.height - yNm / pitchNm) * p) * view.scale);
    };
    const auto at = [&](CurvePoint point) { return screen(double(point.x), double(point.y)); };
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    VisitCurves(picture, request, [&](const CurveRegion& fitted, const Region& exact) {
        StopIfAsked(stop);
        if (fitted.exact) {
            const auto loop = [&](const Loop& corners) {
                path.moveTo(screen(corners.front().x * pitchNm, corners.front().y * pitchNm));
                for (std::size_t i = 1; i < corners.size(); ++i)
                    path.lineTo(screen(corners[i].x * pitchNm, corners[i].y * pitchNm));
                path.closeSubpath();
            };
            loop(exact.outer);
            for (const Loop& hole : exact.holes)
                loop(hole);
            return;
        }
        for (const CurveLoop& loop : fitted.loops) {
            path.moveTo(at(loop.start));
            for (const CurvePiece& piece : loop.pieces) {
                if (piece.curve)
                    path.cubicTo(at(piece.control1), at(piece.control2), at(piece.end));
                else
                    path.lineTo(at(piece.end));
            }
            path.closeSubpath();
        }
    });
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, DrawingColour(request));
    return image;
} catch (const DrawingStopped&) {
    return QImage();
}

}  // namespace tessoval
