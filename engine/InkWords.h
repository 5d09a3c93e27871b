// How the engine reads a picture's ink: in place where the picture holds it packed, turned by the artwork
// options, cut to a box. Private to the engine.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/EngineTypes.h"
#include "shapes/ArtworkView.h"
#include "shapes/Crop.h"

namespace tessoval::ink {

// The engine's own view of an InkPicture, so the extraction's inner loops call it directly.
struct InkWords {
    const InkPicture& picture;
    std::int32_t width() const { return picture.width(); }
    std::int32_t height() const { return picture.height(); }
    std::uint64_t inkWord(int row, int word) const { return picture.inkWord(row, word); }
};

// A picture's ink read in place from its packed rows.
struct PackedWords {
    PackedInk ink;
    std::int32_t w;
    std::int32_t h;
    std::int32_t width() const { return w; }
    std::int32_t height() const { return h; }
    std::uint64_t inkWord(int row, int word) const { return PackedInkWord(ink, w, row, word); }
};

// The threshold is the request's: a picture whose ink was found at another cannot give its board.
inline void RefuseAnotherThreshold(const InkPicture& picture, const BoardRequest& request)
{
    if (picture.threshold() != request.artwork.threshold)
        throw std::invalid_argument("ink found at threshold " + std::to_string(picture.threshold()) +
                                    " read for a request at threshold " +
                                    std::to_string(request.artwork.threshold));
}

// Calls use(source) with the picture's ink words, read in place where the picture holds them packed.
template <class Use>
decltype(auto) WithInkWords(const InkPicture& picture, const BoardRequest& request, Use&& use)
{
    RefuseAnotherThreshold(picture, request);
    if (const std::optional<PackedInk> packed = picture.packedInk())
        return use(PackedWords{*packed, picture.width(), picture.height()});
    return use(InkWords{picture});
}

// Calls use(source) with the picture's ink words as the artwork options turn them.
template <class Words, class Use>
decltype(auto) WithArtwork(const Words& words, const ArtworkOptions& artwork, Use&& use)
{
    if (artwork.negative || artwork.mirror)
        return use(ArtworkWords(words, artwork.negative, artwork.mirror));
    return use(words);
}

// Calls use(source) with the source, or with the part of it the board is made of where the request crops.
template <InkWordSource Source, class Use>
decltype(auto) WithCrop(const Source& source, const BoardRequest& request, const PictureArea& part, Use&& use)
{
    if (request.crop)
        return use(CroppedWords<Source>(source, InkBox{part.left, part.top, part.width, part.height}));
    return use(source);
}

}  // namespace tessoval::ink
