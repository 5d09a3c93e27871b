// Pictures and Qt's images: a QImage view of a picture's pixels without a copy, and a picture made of a QImage,
// for the desktop program, which shows pictures through Qt, and for what Qt draws (lettering, SVG, icons).
#pragma once

#include <QImage>
#include <QRect>

#include "pictures/Picture.h"
#include "pictures/Pixels.h"

namespace tessoval {

// The pixels as a read-only QImage that shares their rows (a null image for null pixels); writing to it copies.
QImage ImageOf(const PixelBuffer& pixels);
// What the picture shows, as image() holds it, as a QImage sharing its rows.
inline QImage ShownImage(const Picture& picture) { return ImageOf(picture.image()); }
// A QImage's rows as pixels, shared with it: one of the formats a picture is kept in as it is (Mono, Indexed8,
// Grayscale8, RGB32, RGB888, ARGB32), MonoLSB as Mono, any other as ARGB32 where it has alpha, else RGB32.
PixelBuffer PixelsOf(QImage image);
// A picture drawn in code or read by Qt.
inline Picture PictureFromImage(QImage image, Picture::Kind kind = Picture::Kind::Bitmap)
{
    return Picture::fromPixels(PixelsOf(std::move(image)), kind);
}
// That part of what the picture shows, clipped to it, as opaque RGB32: costs the part, not the picture.
QImage ShownPart(const Picture& picture, const QRect& area);

}  // namespace tessoval
