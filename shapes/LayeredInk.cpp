// The planes of a layered artwork, and what a board maker does to them before the shapes are found.
#include "shapes/LayeredInk.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <utility>

namespace tessoval {
namespace {

constexpr std::array<LayerCode, 14> kBottomUp = {8, 14, 6, 10, 9, 5, 4, 3, 2, 1, 13, 7, 12, 11};

// Every ink bit of `row` widened by `reach` columns to each side; the bits past the width are cleared by `last`.
void WidenRow(const std::uint64_t* row, std::uint64_t* out, int words, std::int32_t reach, std::uint64_t last)
{
    for (int k = 0; k < words; ++k)
        out[k] = row[k];
    for (std::int32_t step = 0; step < reach; ++step) {
        std::uint64_t carryRight = 0;  // the top bit of the word to the left
        for (int k = 0; k < words; ++k) {
            const std::uint64_t word = out[k];
            const std::uint64_t next = k + 1 < words ? out[k + 1] : 0;
            out[k] = word | (word << 1) | (next >> 63) | (word >> 1) | carryRight;
            carryRight = word << 63;
        }
    }
    if (words > 0)
        out[words - 1] &= last;
}

}  // namespace

std::span<const LayerCode> LayersBottomUp() { return kBottomUp; }

std::size_t BottomUpRank(LayerCode code)
{
    const auto* at = std::find(kBottomUp.begin(), kBottomUp.end(), code);
    return static_cast<std::size_t>(at - kBottomUp.begin());
}

LayeredInk::LayeredInk(std::int32_t width, std::int32_t height)
    : width_(std::max<std::int32_t>(width, 0)), height_(std::max<std::int32_t>(height, 0)),
      words_(static_cast<int>((width_ + 63) / 64))
{
}

LayeredInk::Plane& LayeredInk::plane(LayerCode layer)
{
    if (Plane* found = find(layer))
        return *found;
    Plane& added = planes_.emplace_back();
    added.layer = layer;
    added.words.assign(static_cast<std::size_t>(words_) * static_cast<std::size_t>(height_), 0);
    return added;
}

const LayeredInk::Plane* LayeredInk::find(LayerCode layer) const
{
    for (const Plane& plane : planes_)
        if (plane.layer == layer)
            return &plane;
    return nullptr;
}

LayeredInk::Plane* LayeredInk::find(LayerCode layer)
{
    return const_cast<Plane*>(std::as_const(*this).find(layer));
}

void LayeredInk::unite(LayerCode into, LayerCode from)
{
    if (find(from) == nullptr)
        return;
    Plane& target = plane(into);  // may move the planes: `from` is looked up again
    const Plane& source = *find(from);
    for (std::size_t i = 0; i < target.words.size(); ++i)
        target.words[i] |= source.words[i];
}

std::uint64_t LayeredInk::cut(LayerCode from, LayerCode by, std::int32_t clearance)
{
    Plane* target = find(from);
    const Plane* opening = find(by);
    if (target == nullptr || opening == nullptr)
        return 0;
    clearance = std::max<std::int32_t>(clearance, 0);
    const int restColumns = width_ % 64;
    const std::uint64_t last = restColumns == 0 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> restColumns);
    std::vector<std::uint64_t> widened(static_cast<std::size_t>(words_));
    std::vector<std::uint64_t> reach(static_cast<std::size_t>(words_));
    std::uint64_t taken = 0;
    for (std::int32_t r = 0; r < height_; ++r) {
        std::uint64_t* out = row(*target, r);
        std::fill(reach.begin(), reach.end(), 0);
        // Rows r - c .. r + c of the opening, each widened by the disc's half width at its distance.
        for (std::int32_t dy = -clearance; dy <= clearance; ++dy) {
            const std::int32_t source = r + dy;
            if (source < 0 || source >= height_)
                continue;
            const auto half = static_cast<std::int32_t>(
                std::floor(std::sqrt(static_cast<double>(clearance) * clearance - static_cast<double>(dy) * dy)));
            WidenRow(row(*opening, source), widened.data(), words_, half, last);
            for (int k = 0; k < words_; ++k)
                reach[static_cast<std::size_t>(k)] |= widened[static_cast<std::size_t>(k)];
        }
        for (int k = 0; k < words_; ++k) {
            const std::uint64_t gone = out[k] & reach[static_cast<std::size_t>(k)];
            taken += static_cast<std::uint64_t>(std::popcount(gone));
            out[k] &= ~gone;
        }
    }
    return taken;
}

void LayeredInk::sortBottomUp()
{
    std::stable_sort(planes_.begin(), planes_.end(), [](const Plane& a, const Plane& b) {
        const std::size_t ra = BottomUpRank(a.layer);
        const std::size_t rb = BottomUpRank(b.layer);
        return ra != rb ? ra < rb : a.layer < b.layer;
    });
}

std::uint64_t LayeredInk::inkPixels(const Plane& plane) const
{
    std::uint64_t count = 0;
    for (const std::uint64_t word : plane.words)
        count += static_cast<std::uint64_t>(std::popcount(word));
    return count;
}

}  // namespace tessoval
