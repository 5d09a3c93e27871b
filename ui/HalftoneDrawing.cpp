#include "ui/HalftoneDrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace tessoval {
namespace {

constexpr double kNanometresPerMilHere = 25400;

}  // namespace

HalftoneShapes ShapesOfHalftone(const DarknessRows& rows, std::int32_t width, std::int32_t height,
                                std::int64_t pitch, const ScreenRules& rules, bool mirror)
{
    HalftoneScreen screen(width, height, pitch, rules);
    screen.read(rows, mirror);
    HalftoneShapes shapes;
    shapes.heightNm = std::int64_t{height} * pitch;
    screen.visitSolids([&](const CurveRegion& region) { shapes.solids.push_back(region); });
    screen.visitDots([&](const HalftoneDot& dot) { shapes.dots.push_back(dot); });
    return shapes;
}

QImage DrawHalftone(const HalftoneShapes& shapes, QColor colour, const BoardView& view, QSize size,
                    const std::atomic<bool>* stop)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    if (size.isEmpty())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // A point (x, y) nm from the picture's top-left corner lies at X = x, Y = height - y on the board.
    const double scale = view.scale / kNanometresPerMilHere;
    painter.setTransform(QTransform(scale, 0, 0, scale, -view.left * view.scale,
                                    (view.top - double(shapes.heightNm) / kNanometresPerMilHere) * view.scale));
    // What lies outside the image is not drawn.
    const QRectF shown = painter.transform().inverted().mapRect(QRectF(QPointF(0, 0), QSizeF(size)));
    const auto point = [](const CurvePoint& p) { return QPointF(double(p.x), double(p.y)); };
    for (const CurveRegion& region : shapes.solids) {
        if (stop && stop->load(std::memory_order_relaxed))
            return QImage();
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        for (const CurveLoop& loop : region.loops) {
            path.moveTo(point(loop.start));
            for (const CurvePiece& piece : loop.pieces) {
                if (piece.curve)
                    path.cubicTo(point(piece.control1), point(piece.control2), point(piece.end));
                else
                    path.lineTo(point(piece.end));
            }
            path.closeSubpath();
        }
        if (path.boundingRect().intersects(shown))
            painter.drawPath(path);
    }
    for (std::size_t i = 0; i < shapes.dots.size(); ++i) {
        if (i % 4096 == 0 && stop && stop->load(std::memory_order_relaxed))
            return QImage();
        const HalftoneDot& dot = shapes.dots[i];
        const double radius = double(dot.diameter) / 2;
        const QRectF box(double(dot.x) - radius, double(dot.y) - radius, 2 * radius, 2 * radius);
        if (box.intersects(shown))
            painter.drawEllipse(box);
    }
    return image;
}

}  // namespace tessoval
