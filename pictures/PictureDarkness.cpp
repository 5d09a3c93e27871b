#include "pictures/PictureDarkness.h"

#include <algorithm>

#include "engine/HalftoneBoard.h"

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

ScreenFromRows::ScreenFromRows(const BoardRequest& request) : request_(request) {}

void ScreenFromRows::begin(int width, int height)
{
    screen_.reset();
    failure_ = nullptr;
    rows_ = 0;
    ended_ = false;
    finished_ = false;
    try {
        BoardRequest outlines = request_;
        outlines.shapes = ShapeKind::Outlines;
        const BoardLayout layout = HalftoneLayout(width, height, outlines);
        screen_.emplace(layout.width, layout.height, layout.pitch, *request_.halftone);
        row_.assign(static_cast<std::size_t>(width), 0);
    } catch (...) {
        failure_ = std::current_exception();
    }
}

void ScreenFromRows::row(const std::uint8_t* grey)
{
    if (!screen_)
        return;
    // The darkness, as PictureDarkness reads it from the grey kept: the luminance's complement, or with `negative`
    // the luminance itself.
    const bool negative = request_.artwork.negative;
    std::transform(grey, grey + row_.size(), row_.begin(),
                   [negative](std::uint8_t g) { return static_cast<std::uint8_t>(negative ? g : 255 - g); });
    if (request_.artwork.mirror)
        std::reverse(row_.begin(), row_.end());
    screen_->addRow(row_.data());
    ++rows_;
}

void ScreenFromRows::end() { ended_ = true; }

const HalftoneScreen* ScreenFromRows::screen()
{
    if (failure_)
        std::rethrow_exception(failure_);
    if (!screen_ || !ended_ || rows_ != screen_->height())
        return nullptr;
    if (!finished_) {
        screen_->finish();
        finished_ = true;
        row_ = {};
    }
    return &*screen_;
}

}  // namespace tessoval
