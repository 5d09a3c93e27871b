// A loaded picture's darkness, as a half-tone reads it.
#pragma once

#include <cstdint>

#include "pictures/Picture.h"
#include "shapes/Halftone.h"

namespace tessoval {

// The darkness of each pixel, 0 white .. 255 black: 255 less its luminance (299 R + 587 G + 114 B) / 1000, once its
// transparency is laid over white; with `negative`, laid over black and the luminance itself (light is ink). A
// picture shown reduced (more than 2^28 pixels that are not one bit each) or that is not a bitmap throws
// PictureError.
class PictureDarkness final : public DarknessRows {
public:
    PictureDarkness(const Picture& picture, bool negative);
    std::int32_t width() const override { return picture_.width(); }
    std::int32_t height() const override { return picture_.height(); }
    void row(std::int32_t y, std::uint8_t* out) const override;

private:
    const Picture& picture_;
    bool negative_;
};

}  // namespace tessoval
