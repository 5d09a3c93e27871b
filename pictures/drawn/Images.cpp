// Pictures and Qt's images, their rows shared.
#include "pictures/drawn/Images.h"

#include <memory>
#include <vector>

namespace tessoval {
namespace {

// Carries pixels between PixelBuffer and QImage, sharing rows rather than copying where both sides
// have the format. Each direction keeps the source alive through a holder: ImageOf a heap
// PixelBuffer that the QImage's cleanup deletes, PixelsOf a shared QImage owned by the view.
// Colour tables travel separately from the rows. ShownPart instead fills a new image from the
// picture's shown colours.
QImage::Format QtFormatOf(PixelBuffer::Format format)
{
    switch (format) {
    case PixelBuffer::Format::Mono: return QImage::Format_Mono;
    case PixelBuffer::Format::Indexed8: return QImage::Format_Indexed8;
    case PixelBuffer::Format::Grey8: return QImage::Format_Grayscale8;
    case PixelBuffer::Format::Rgb32: return QImage::Format_RGB32;
    case PixelBuffer::Format::Argb32: return QImage::Format_ARGB32;
    case PixelBuffer::Format::Rgb888: return QImage::Format_RGB888;
    }
    return QImage::Format_Invalid;
}

}  // namespace

QImage ImageOf(const PixelBuffer& pixels)
{
    if (pixels.isNull())
        return QImage();
    // The image holds a copy of the buffer, and with it the rows, until Qt lets go of them.
    auto* held = new PixelBuffer(pixels);
    // Built on const bits, the QImage is read-only: a write detaches it to its own copy and leaves
    // the buffer's rows alone. The line length is passed because rows may be padded.
    QImage image(
        held->constBits(), held->width(), held->height(), static_cast<qsizetype>(held->bytesPerLine()),
        QtFormatOf(held->format()), [](void* buffer) { delete static_cast<PixelBuffer*>(buffer); }, held);
    if (!held->colourTable().empty())
        image.setColorTable(QList<QRgb>(held->colourTable().begin(), held->colourTable().end()));
    return image;
}

PixelBuffer PixelsOf(QImage image)
{
    PixelBuffer::Format format = PixelBuffer::Format::Rgb32;
    switch (image.format()) {
    case QImage::Format_Mono: format = PixelBuffer::Format::Mono; break;
    case QImage::Format_Indexed8: format = PixelBuffer::Format::Indexed8; break;
    case QImage::Format_Grayscale8: format = PixelBuffer::Format::Grey8; break;
    case QImage::Format_RGB32: format = PixelBuffer::Format::Rgb32; break;
    case QImage::Format_RGB888: format = PixelBuffer::Format::Rgb888; break;
    case QImage::Format_ARGB32: format = PixelBuffer::Format::Argb32; break;
    // MonoLSB keeps the leftmost pixel in the lowest bit, so its bytes must be reordered before
    // they can pass as Mono.
    case QImage::Format_MonoLSB:
        image.convertTo(QImage::Format_Mono);
        format = PixelBuffer::Format::Mono;
        break;
    default:
        format = image.hasAlphaChannel() ? PixelBuffer::Format::Argb32 : PixelBuffer::Format::Rgb32;
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        break;
    }
    // Tested after the conversions, so it catches a null argument and a conversion that ran out of
    // memory alike.
    if (image.isNull())
        return PixelBuffer();
    auto held = std::make_shared<const QImage>(std::move(image));
    PixelBuffer pixels = PixelBuffer::view(held, held->constBits(), held->width(), held->height(),
                                           static_cast<std::ptrdiff_t>(held->bytesPerLine()), format);
    const QList<QRgb> table = held->colorTable();
    if (format == PixelBuffer::Format::Mono || format == PixelBuffer::Format::Indexed8)
        pixels.setColourTable(std::vector<Argb>(table.begin(), table.end()));
    return pixels;
}

QImage ShownPart(const Picture& picture, const QRect& area)
{
    const Picture& shown = picture.shown();
    // An area 20 wide starting at x = -5 becomes 15 wide from x = 0; one wholly outside leaves an
    // empty part, a null image and no loop passes.
    const QRect part = area.intersected(QRect(0, 0, shown.width(), shown.height()));
    QImage image(part.size(), QImage::Format_RGB32);
    std::vector<Colour> colours(static_cast<std::size_t>(std::max(part.width(), 0)));
    for (int y = 0; y < part.height(); ++y) {
        shown.shownColours(part.top() + y, part.left(), part.width(), colours.data());
        auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Colour has red in its low byte, QRgb has blue there: 0xFF8040 is red 0x40, green 0x80,
        // blue 0xFF, and is stored as 0xFF4080FF.
        for (int x = 0; x < part.width(); ++x)
            pixels[x] = qRgb(static_cast<int>(colours[x] & 0xFF), static_cast<int>((colours[x] >> 8) & 0xFF),
                             static_cast<int>((colours[x] >> 16) & 0xFF));
    }
    return image;
}

}  // namespace tessoval
