// A loaded picture as the engine reads it.
#pragma once

#include "conversion/Engine.h"
#include "platform/picture/Picture.h"

namespace tessoval {

// The ink of a loaded picture at a threshold (0: black alone); a picture that is not a bitmap fails at its
// first read, as its pixel query does.
class PictureInk final : public InkPicture {
public:
    explicit PictureInk(const Picture& picture, std::uint8_t threshold = 0)
        : picture_(picture), test_(picture.inkTest(threshold))
    {
    }
    std::int32_t width() const override { return picture_.width(); }
    std::int32_t height() const override { return picture_.height(); }
    std::uint8_t threshold() const override { return test_.threshold(); }
    std::uint64_t inkWord(int row, int word) const override
    {
        if (picture_.kind() != Picture::Kind::Bitmap)
            throw PictureError(Picture::kNotABitmap);
        return test_.threshold() == 0 ? picture_.inkWord(row, word) : picture_.inkWord(row, word, test_);
    }
    std::optional<PackedInk> packedInk() const override
    {
        return test_.threshold() == 0 ? picture_.packedInk() : std::nullopt;
    }

private:
    const Picture& picture_;
    Picture::InkTest test_;
};

// The board of a loaded picture, written by the engine: the threshold is the picture's ink test, the other
// artwork options the engine's.
inline BoardSummary WriteBoard(const Picture& picture, const BoardRequest& request, OutputSink& sink,
                               const PercentListener& onPercentChange = {})
{
    return WriteBoard(PictureInk(picture, request.artwork.threshold), request, sink, onPercentChange);
}

}  // namespace tessoval
