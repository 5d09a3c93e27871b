// SVG by Qt SVG, drawn a strip of rows at a time into a picture of the size the file gives.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "pictures/Readers.h"
#include "pictures/drawn/DrawnKinds.h"

namespace tessoval {
namespace {

// Bytes of one strip drawn at a time.
constexpr std::int64_t kStripBytes = 16 << 20;

// A length of the root element in nm, where it has a unit that gives one (none means px, 96 an inch).
std::optional<double> LengthNm(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([+]?[0-9]*\\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\\s*(mm|cm|in|pt|pc|px)?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const double value = match.captured(1).toDouble();
    const QString unit = match.captured(2);
    double nm = 25.4e6 / 96;
    if (unit == QLatin1String("mm"))
        nm = 1e6;
    else if (unit == QLatin1String("cm"))
        nm = 1e7;
    else if (unit == QLatin1String("in"))
        nm = 25.4e6;
    else if (unit == QLatin1String("pt"))
        nm = 25.4e6 / 72;
    else if (unit == QLatin1String("pc"))
        nm = 25.4e6 / 6;
    if (!(value > 0) || !std::isfinite(value))
        return std::nullopt;
    return value * nm;
}

// Qt draws text only with a GUI application; a program without one (the converter) gets one on the offscreen
// platform, unless QT_QPA_PLATFORM names another.
void NeedGuiApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "tessoval";
    static char* argv[] = {name, nullptr};
    // Ended with the program, as an application the program made itself would be.
    static const std::unique_ptr<QGuiApplication> application = std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

void ReadSvg(const QByteArray& bytes, PictureCanvas& canvas, std::int64_t pitchNm,
             std::optional<std::int64_t> drawnWidthNm, bool coverage)
{
    // The root element's own size, read before Qt draws anything.
    QXmlStreamReader xml(bytes);
    std::optional<double> widthNm;
    std::optional<double> heightNm;
    bool root = false;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            root = xml.name() == QLatin1String("svg");
            if (root) {
                widthNm = LengthNm(xml.attributes().value(QLatin1String("width")).toString());
                heightNm = LengthNm(xml.attributes().value(QLatin1String("height")).toString());
            }
            break;
        }
    }
    if (!root || xml.hasError())
        throw NotValid("SVG");
    NeedGuiApplication();
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid())
        throw NotValid("SVG");
    const QRectF box = renderer.viewBoxF();
    double width = 0;
    double height = 0;
    if (widthNm && heightNm) {
        width = *widthNm / static_cast<double>(pitchNm);
        height = *heightNm / static_cast<double>(pitchNm);
    } else if (box.width() > 0 && box.height() > 0) {
        width = box.width();
        height = box.height();
        // One side given: the other follows the view box.
        if (widthNm) {
            width = *widthNm / static_cast<double>(pitchNm);
            height = width * box.height() / box.width();
        } else if (heightNm) {
            height = *heightNm / static_cast<double>(pitchNm);
            width = height * box.width() / box.height();
        }
    } else {
        width = renderer.defaultSize().width();
        height = renderer.defaultSize().height();
    }
    // Scaled to a width of its own: the height keeps the drawing's proportions.
    if (drawnWidthNm && width > 0 && height > 0) {
        const double scaled = static_cast<double>(*drawnWidthNm) / static_cast<double>(pitchNm);
        height = height * scaled / width;
        width = scaled;
    }
    if (!(width < Picture::kMaxSide + 0.5) || !(height < Picture::kMaxSide + 0.5))
        throw PictureError("Picture is larger than 32767 x 32767 pixels");
    const int w = std::max(1, static_cast<int>(std::lround(width)));
    const int h = std::max(1, static_cast<int>(std::lround(height)));
    canvas.begin(w, h, PictureCanvas::Format::Argb);
    const int stripRows = static_cast<int>(std::max<std::int64_t>(1, kStripBytes / (4 * static_cast<std::int64_t>(w))));
    QImage strip(w, std::min(stripRows, h), QImage::Format_ARGB32_Premultiplied);
    if (strip.isNull())
        throw PictureError("Picture is too large to load");
    std::vector<QRgb> row(static_cast<std::size_t>(w));
    for (int top = 0; top < h; top += stripRows) {
        strip.fill(Qt::transparent);
        {
            QPainter painter(&strip);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(0, -top);
            renderer.render(&painter, QRectF(0, 0, w, h));
        }
        const int rows = std::min(stripRows, h - top);
        for (int r = 0; r < rows; ++r) {
            const auto* pixels = reinterpret_cast<const QRgb*>(strip.constScanLine(r));
            for (int x = 0; x < w; ++x)
                row[static_cast<std::size_t>(x)] = coverage ? pixels[x] & 0xFF000000u : qUnpremultiply(pixels[x]);
            canvas.putRow(top + r, row.data());
        }
    }
}

}  // namespace tessoval
