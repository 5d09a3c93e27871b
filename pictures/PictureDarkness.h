// A loaded picture's darkness, as a half-tone reads it.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "engine/EngineTypes.h"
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

// A half-tone's screen read from a picture's grey as its decoder hands the rows over (PictureLoad::greyRows, with
// greyOnly the request's `negative`), so that the picture itself is never kept: memory the screen's and a row's.
// Where the rows did not all come (a picture kept whole instead), there is no screen; where a picture of its size
// cannot be a half-tone of the request, screen() throws what the writing would.
class ScreenFromRows final : public GreyRowReceiver {
public:
    explicit ScreenFromRows(const BoardRequest& request);
    void begin(int width, int height) override;
    void row(const std::uint8_t* grey) override;
    void end() override;
    // The screen read, if every row came; a fault of its layout is thrown here.
    const HalftoneScreen* screen();

private:
    const BoardRequest& request_;
    std::optional<HalftoneScreen> screen_;
    std::exception_ptr failure_;
    std::vector<std::uint8_t> row_;
    std::int32_t rows_ = 0;
    bool ended_ = false;
    bool finished_ = false;
};

}  // namespace tessoval
