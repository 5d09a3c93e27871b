#include "pictures/PictureDarkness.h"

namespace tessoval {

PictureDarkness::PictureDarkness(const Picture& picture, bool negative) : picture_(picture), negative_(negative)
{
    if (picture.kind() != Picture::Kind::Bitmap)
        throw PictureError(Picture::kNotABitmap);
    if (picture.reduction() != 1)
        throw PictureError("Picture is too large for a half-tone: more than 268435456 pixels of grey or colour");
}

void PictureDarkness::row(std::int32_t y, std::uint8_t* out) const
{
    const PixelBuffer& image = picture_.image();
    const int width = picture_.width();
    for (int x = 0; x < width; ++x) {
        const Argb pixel = image.pixel(x, y);
        const int alpha = AlphaOf(pixel);
        // Over white: (v a + 255 (255 - a) + 127) / 255; over black: (v a + 127) / 255.
        const int ground = negative_ ? 0 : 255 * (255 - alpha);
        const auto laid = [&](int value) { return (value * alpha + ground + 127) / 255; };
        const int luminance = (299 * laid(RedOf(pixel)) + 587 * laid(GreenOf(pixel)) + 114 * laid(BlueOf(pixel)) + 500) / 1000;
        out[x] = static_cast<std::uint8_t>(negative_ ? luminance : 255 - luminance);
    }
}

}  // namespace tessoval
