// A loaded picture as the engine reads it.
#pragma once

#include "engine/Engine.h"
#include "pictures/Picture.h"

namespace tessoval {

// The ink of a loaded picture by an ink rule (a threshold, 0 black alone, and whether the negative follows, which
// lays transparency over black); a picture that is not a bitmap fails at its first read, as its pixel query does.
class PictureInk final : public InkPicture {
public:
    explicit PictureInk(const Picture& picture, InkRule rule = {}) : picture_(picture), test_(picture.inkTest(rule)) {}
    std::int32_t width() const override { return picture_.width(); }
    std::int32_t height() const override { return picture_.height(); }
    std::uint8_t threshold() const override { return test_.threshold(); }
    std::uint64_t inkWord(int row, int word) const override
    {
        if (picture_.kind() != Picture::Kind::Bitmap)
            throw PictureError(Picture::kNotABitmap);
        return test_.plain() ? picture_.inkWord(row, word) : picture_.inkWord(row, word, test_);
    }
    std::optional<PackedInk> packedInk() const override
    {
        if (const std::optional<PackedInk> own = test_.ownInk())
            return own;
        return test_.plain() ? picture_.packedInk() : std::nullopt;
    }

private:
    const Picture& picture_;
    Picture::InkTest test_;
};

// The board of a loaded picture, written by the engine: the threshold (and the negative's blending of
// transparency) is the picture's ink test, the swap and the mirror the engine's.
inline BoardSummary WriteBoard(const Picture& picture, const BoardRequest& request, OutputSink& sink,
                               const PercentListener& onPercentChange = {})
{
    return WriteBoard(PictureInk(picture, InkRule(request.artwork)), request, sink, onPercentChange);
}

// The geometry of a loaded picture's board (GeometryOf), its ink read as WriteBoard reads it.
inline BoardGeometry GeometryOf(const Picture& picture, const BoardRequest& request)
{
    return GeometryOf(PictureInk(picture, InkRule(request.artwork)), request);
}

// The board of a loaded picture of the geometry GeometryOf gave for it.
inline BoardSummary WriteBoard(const Picture& picture, const BoardRequest& request, const BoardGeometry& geometry,
                               OutputSink& sink, const PercentListener& onPercentChange = {})
{
    return WriteBoard(PictureInk(picture, InkRule(request.artwork)), request, geometry, sink, onPercentChange);
}

}  // namespace tessoval
