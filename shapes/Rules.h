// The board maker's rules in pixel space: strokes too thin and gaps too narrow, found exactly at the pitch; the
// places they make; a board's sharp inside corners; and a mask opening grown beyond its copper.
#pragma once

#include <algorithm>
#include <bit>
#include <memory>
#include <utility>
#include <cstdint>
#include <functional>
#include <vector>

#include "shapes/Extraction.h"

namespace tessoval {

// Calls work(i) for i in 0 .. count - 1 on up to `jobs` threads (the sweeps' own, kept between calls), each i
// once; returns when every one is done.
void ForEachOnThreads(int count, int jobs, const std::function<void(int)>& work);

// A picture's pixels one bit each, for the rules' sweeps: word k of a row holds columns 64k .. 64k + 63, column
// 64k in the least significant bit; bits past the width are 0.
class BitPlane {
public:
    // A plane whose words are left for the caller to write every one of (their first touch on the threads that
    // write them, not one thread zeroing them all).
    struct Unwritten {};

    BitPlane() = default;
    BitPlane(std::int32_t width, std::int32_t height) : BitPlane(width, height, Unwritten{})
    {
        std::fill(bits_.begin(), bits_.end(), std::uint64_t{0});
    }
    BitPlane(std::int32_t width, std::int32_t height, Unwritten)
        : width_(width), height_(height), words_((width + 63) / 64),
          bits_(static_cast<std::size_t>(words_) * static_cast<std::size_t>(height))
    {
    }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t words() const { return words_; }
    std::uint64_t* row(std::int32_t r) { return bits_.data() + static_cast<std::size_t>(r) * words_; }
    const std::uint64_t* row(std::int32_t r) const { return bits_.data() + static_cast<std::size_t>(r) * words_; }
    bool at(std::int32_t c, std::int32_t r) const
    {
        return c >= 0 && r >= 0 && c < width_ && r < height_ && ((row(r)[c / 64] >> (c % 64)) & 1) != 0;
    }
    void set(std::int32_t c, std::int32_t r) { row(r)[c / 64] |= std::uint64_t{1} << (c % 64); }
    bool any() const;
    std::uint64_t count() const;
    // The same plane with set and clear swapped inside the picture, its rows on up to `jobs` threads.
    BitPlane inverted(int jobs = 1) const;

private:
    // Words made without a value: a plane is written whole by whoever makes it.
    template <class T>
    struct WordAllocator : std::allocator<T> {
        using value_type = T;
        WordAllocator() = default;
        template <class U>
        WordAllocator(const WordAllocator<U>&) noexcept
        {
        }
        template <class U>
        struct rebind {
            using other = WordAllocator<U>;
        };
        template <class U>
        void construct(U* at) noexcept
        {
            ::new (static_cast<void*>(at)) U;
        }
        template <class U, class... Args>
        void construct(U* at, Args&&... args)
        {
            ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
        }
    };

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t words_ = 0;
    std::vector<std::uint64_t, WordAllocator<std::uint64_t>> bits_;
};

// The ink of a source of packed words (the top bit the leftmost column) as a plane, its rows read on up to `jobs`
// threads (a source's words may be read from several threads at once).
template <InkWordSource Source>
BitPlane PlaneOf(const Source& source, int jobs = 1)
{
    BitPlane plane(source.width(), source.height(), BitPlane::Unwritten{});
    constexpr std::int32_t kRows = 256;
    const std::int32_t parts = (plane.height() + kRows - 1) / kRows;
    ForEachOnThreads(parts, jobs, [&](int part) {
    for (std::int32_t r = part * kRows; r < std::min(plane.height(), (part + 1) * kRows); ++r) {
        std::uint64_t* out = plane.row(r);
        for (std::int32_t k = 0; k < plane.words(); ++k) {
            std::uint64_t word = source.inkWord(r, k);
            // Reversed: the leftmost column into the lowest bit.
            word = ((word >> 1) & 0x5555555555555555u) | ((word & 0x5555555555555555u) << 1);
            word = ((word >> 2) & 0x3333333333333333u) | ((word & 0x3333333333333333u) << 2);
            word = ((word >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((word & 0x0F0F0F0F0F0F0F0Fu) << 4);
            out[k] = __builtin_bswap64(word);
        }
    }
    });
    return plane;
}

// A disc rule at one pitch: a disc of diameter `width` on pixels of side `pitch`, given squared, in one unit (nm²,
// or any scale of the two). Only their ratio matters: the rule at twice the pitch is the rule of half the width,
// and ratios that are no square of a whole ratio (the rule at t² = 2.5 pixels²) can be asked for.
struct DiscRule {
    std::int64_t width2 = 0;
    std::int64_t pitch2 = 1;
    static DiscRule Of(std::int64_t width, std::int64_t pitch) { return {width * width, pitch * pitch}; }
};

// The pixels of `material` that no disc of the rule's diameter covers, where each disc is centred on a point of
// the half-pixel grid (pixel centres, corners and edge middles) and lies wholly within the material's pixels
// (touching its edge is within): the pixels of strokes too thin when the material is ink, of gaps too narrow when
// it is the background. Outside the picture is material where `outsideIsMaterial` (the background around art),
// else not (ink ends at the picture's edge). A straight stroke k pixels wide passes exactly when k * pitch >=
// width. Of the pixels no disc covers, only those on a line of such pixels (across or down) that meets
// the other side at both its ends are kept: a stroke or gap too narrow has such a line across it, while the pixel
// of a sharp outer corner, which a round disc cannot reach however wide the stroke, meets covered material on one
// end of each line. The rows are swept in strips on up to `jobs` threads; the result is the same for every `jobs`.
BitPlane TooThin(const BitPlane& material, bool outsideIsMaterial, DiscRule rule, int jobs = 1);


// A place the rules are broken: a group of failing pixels joined through edges and corners, as its box, columns
// left .. right and rows top .. bottom of the plane.
struct PlaceBox {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const PlaceBox&) const = default;
};

// The places of a plane: how many there are, and the boxes of the first `kept` in the order of their first pixel
// (rows top to bottom, left to right). One sweep over the rows, holding only the places still open.
struct Places {
    std::uint64_t count = 0;
    std::vector<PlaceBox> first;
};
Places FindPlaces(const BitPlane& failing, std::size_t kept);
// The same, the rows labelled in strips on up to `jobs` threads and the places that cross a seam joined.
Places FindPlaces(const BitPlane& failing, std::size_t kept, int jobs);

// The background pixels of the grid's corners where two ink pixels touch at the corner alone, the other two
// background: ink joined, or parted, by nothing; no size of the art makes that a gap.
BitPlane Pinches(const BitPlane& ink, int jobs = 1);

// The corners of the pixel grid where three of the four pixels around are ink: the inside corners of the ink's
// outlines, which a round mill cannot cut sharp.
std::uint64_t InsideCorners(const BitPlane& ink);

// The pixels whose centres lie within `margin` of an ink pixel (its square, edges included), on pixels of side
// `pitch`, both in nm: the ink grown by the margin, exactly in pixels. A margin below half a pixel grows nothing.
BitPlane Grown(const BitPlane& ink, std::int64_t margin, std::int64_t pitch);

}  // namespace tessoval
