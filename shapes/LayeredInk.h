// One artwork on several board layers: one one-bit plane a layer, every plane of one size on one pixel grid, so
// every layer's edges meet where the artist drew them. Plain memory, 64 columns a word, column 64k in the top bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "settings/Values.h"
#include "shapes/Ink.h"

namespace tessoval {

// The layers' codes bottom up, the order every writer of several layers writes them in: B.SilkS, B.Mask, B.Cu,
// In6.Cu .. In1.Cu, F.Cu, F.Mask, F.SilkS, Dwgs.User, Edge.Cuts.
std::span<const LayerCode> LayersBottomUp();

// A layer's place in LayersBottomUp, or the count of its codes for a code not in it.
std::size_t BottomUpRank(LayerCode code);

class LayeredInk {
public:
    struct Plane {
        LayerCode layer = 0;
        std::vector<std::uint64_t> words;  // wordsPerRow() a row, rows top to bottom
    };

    LayeredInk() = default;
    // Planes `width` x `height` pixels (each side 0 or more).
    LayeredInk(std::int32_t width, std::int32_t height);

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    int wordsPerRow() const { return words_; }

    // A new plane without ink for the layer, or the layer's plane where it has one.
    Plane& plane(LayerCode layer);
    // The layer's plane, or null.
    const Plane* find(LayerCode layer) const;
    Plane* find(LayerCode layer);
    const std::vector<Plane>& planes() const { return planes_; }
    std::vector<Plane>& planes() { return planes_; }

    // Row r of a plane: wordsPerRow() words, columns at or past the width 0.
    std::uint64_t* row(Plane& plane, std::int32_t r) const
    {
        return plane.words.data() + static_cast<std::ptrdiff_t>(r) * words_;
    }
    const std::uint64_t* row(const Plane& plane, std::int32_t r) const
    {
        return plane.words.data() + static_cast<std::ptrdiff_t>(r) * words_;
    }

    // The ink of `from` added to the layer `into` (made where it has none): their union.
    void unite(LayerCode into, LayerCode from);
    // The ink of `from` taken away wherever `by` has ink within `clearance` pixels (a disc; 0: the same pixel).
    // Returns the pixels taken away; nothing happens where either layer has no plane.
    std::uint64_t cut(LayerCode from, LayerCode by, std::int32_t clearance = 0);
    // The planes put bottom up (LayersBottomUp), layers not in it last in code order.
    void sortBottomUp();
    // Ink pixels of a plane.
    std::uint64_t inkPixels(const Plane& plane) const;

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    int words_ = 0;
    std::vector<Plane> planes_;
};

// A plane read as ink words (shapes/Extraction.h's InkWordSource).
class PlaneWords {
public:
    PlaneWords(const LayeredInk& ink, const LayeredInk::Plane& plane) : ink_(ink), plane_(plane) {}
    std::int32_t width() const { return ink_.width(); }
    std::int32_t height() const { return ink_.height(); }
    std::uint64_t inkWord(int row, int word) const { return ink_.row(plane_, row)[word]; }

private:
    const LayeredInk& ink_;
    const LayeredInk::Plane& plane_;
};

// One plane as a picture of ink, found at `threshold` (what a conversion of the artwork asks for).
class PlanePicture final : public InkPicture {
public:
    PlanePicture(const LayeredInk& ink, const LayeredInk::Plane& plane, std::uint8_t threshold = 0)
        : words_(ink, plane), threshold_(threshold)
    {
    }
    std::int32_t width() const override { return words_.width(); }
    std::int32_t height() const override { return words_.height(); }
    std::uint8_t threshold() const override { return threshold_; }
    std::uint64_t inkWord(int row, int word) const override { return words_.inkWord(row, word); }

private:
    PlaneWords words_;
    std::uint8_t threshold_;
};

}  // namespace tessoval
