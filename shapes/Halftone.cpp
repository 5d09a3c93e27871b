#include "shapes/Halftone.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tessoval {
namespace {

constexpr std::int64_t kStep = kHalftoneStepNm;

std::int64_t StepsUp(std::int64_t nm) { return (nm + kStep - 1) / kStep * kStep; }
std::int64_t StepsDown(std::int64_t nm) { return nm <= 0 ? 0 : nm / kStep * kStep; }

// The largest whole step h whose hole polygon is at most `room` across.
std::int64_t LargestHole(std::int64_t room)
{
    std::int64_t h = StepsDown(room);
    while (h > 0 && 2 * HoleOuterRadius(h) > room)
        h -= kStep;
    return h;
}

}  // namespace

std::int64_t SmallestCell(std::int64_t stroke, std::int64_t gap)
{
    return std::max(kStep, StepsUp(stroke)) + gap;
}

std::int64_t DefaultCell(std::int64_t stroke, std::int64_t gap) { return 5 * std::max(stroke, gap); }

std::int64_t HoleOuterRadius(std::int64_t diameter)
{
    // The corners lie a nanometre beyond the circumscribed polygon (so its rounded corners still hold the circle)
    // and are rounded to within 0.71 nm.
    const double corner = double(diameter) / 2 / std::cos(std::numbers::pi / kHoleSides) + 1;
    return static_cast<std::int64_t>(std::ceil(corner)) + 1;
}

ScreenSizes SizesOf(const ScreenRules& rules)
{
    ScreenSizes sizes;
    // a: the least whole nanometre with 2 a^2 >= cell^2.
    std::int64_t a = static_cast<std::int64_t>(std::ceil(double(rules.cell) / std::numbers::sqrt2));
    while (a > 1 && 2 * (a - 1) * (a - 1) >= rules.cell * rules.cell)
        --a;
    while (2 * a * a < rules.cell * rules.cell)
        ++a;
    sizes.lattice = a;
    // The cell: the largest whole c with c^2 <= 2 a^2.
    std::int64_t c = static_cast<std::int64_t>(std::floor(double(a) * std::numbers::sqrt2));
    while (c * c > 2 * a * a)
        --c;
    while ((c + 1) * (c + 1) <= 2 * a * a)
        ++c;
    sizes.cell = c;
    sizes.dotMin = std::max(kStep, StepsUp(rules.stroke));
    sizes.dotMax = StepsDown(c - rules.gap);
    sizes.dotBeside = StepsDown(c - 2 * rules.gap);
    sizes.holeMin = std::max(kStep, StepsUp(rules.gap));
    sizes.holeMax = LargestHole(c - rules.stroke);
    sizes.holeBeside = LargestHole(c - 2 * rules.stroke);
    return sizes;
}

double CoverageOf(const Tone& tone, const ScreenSizes& sizes)
{
    const double area = 2.0 * double(sizes.lattice) * double(sizes.lattice);
    const double disc = std::numbers::pi / 4 * double(tone.diameter) * double(tone.diameter) / area;
    switch (tone.kind) {
    case Tone::Kind::White:
        return 0;
    case Tone::Kind::Dot:
        return disc;
    case Tone::Kind::Hole:
        return 1 - disc;
    case Tone::Kind::Solid:
        return 1;
    }
    return 0;
}

Tone ToneOf(double darkness, const ScreenSizes& sizes)
{
    using Kind = Tone::Kind;
    const double area = 2.0 * double(sizes.lattice) * double(sizes.lattice);
    const bool dots = sizes.dotMax >= sizes.dotMin;
    const bool holes = sizes.holeMax >= sizes.holeMin;
    // The diameter whose disc is `share` of the cell, to the nearest step within min .. max.
    const auto diameter = [&](double share, std::int64_t min, std::int64_t max) {
        const double d = 2 * std::sqrt(std::max(share, 0.0) * area / std::numbers::pi);
        return std::clamp<std::int64_t>(std::llround(d / double(kStep)) * kStep, min, std::max(min, max));
    };
    // Where the halves overlap, a dot covers no more than the split and a hole no less, so that a darker grey
    // never covers less.
    std::int64_t dotCap = sizes.dotMax;
    std::int64_t holeCap = sizes.holeMax;
    const auto dot = [&](double share) { return Tone{Kind::Dot, diameter(share, sizes.dotMin, dotCap)}; };
    const auto hole = [&](double share) { return Tone{Kind::Hole, diameter(1 - share, sizes.holeMin, holeCap)}; };
    const auto largestWithin = [&](double share) {
        return StepsDown(static_cast<std::int64_t>(2 * std::sqrt(share * area / std::numbers::pi)));
    };
    if (dots && darkness < CoverageOf({Kind::Dot, sizes.dotMin}, sizes))
        return {Kind::White, 0};
    if (!dots && darkness <= 0)
        return {Kind::White, 0};
    if (holes && darkness > CoverageOf({Kind::Hole, sizes.holeMin}, sizes))
        return {Kind::Solid, 0};
    if (!holes && darkness >= 1)
        return {Kind::Solid, 0};
    // The lighter end of the two halves' meeting (the largest dot, or white) and the darker (the largest hole,
    // or solid ink).
    const Tone lighter = dots ? Tone{Kind::Dot, sizes.dotMax} : Tone{Kind::White, 0};
    const Tone darker = holes ? Tone{Kind::Hole, sizes.holeMax} : Tone{Kind::Solid, 0};
    const double low = CoverageOf(lighter, sizes);
    const double high = CoverageOf(darker, sizes);
    if (low >= high) {
        // The halves overlap: they meet at half, within the reach of both.
        const double split = std::clamp(0.5, high, low);
        dotCap = std::min(dotCap, largestWithin(split));
        holeCap = std::min(holeCap, largestWithin(1 - split));
        return darkness <= split ? dot(darkness) : hole(darkness);
    }
    if (darkness <= low)
        return dots ? dot(darkness) : lighter;
    if (darkness >= high)
        return holes ? hole(darkness) : darker;
    return darkness - low <= high - darkness ? lighter : darker;
}

HalftoneScreen::HalftoneScreen(std::int32_t width, std::int32_t height, std::int64_t pitch,
                               const ScreenRules& rules)
    : width_(width), height_(height), pitch_(pitch), sizes_(SizesOf(rules)), overlap_(std::max<std::int64_t>(rules.stroke / 6, 0))
{
    if (width <= 0 || height <= 0 || pitch <= 0 || rules.cell <= 0)
        throw std::invalid_argument("a half-tone needs a picture, a pitch and a cell");
    const std::int64_t a = sizes_.lattice;
    const std::int64_t w = std::int64_t{width} * pitch;
    const std::int64_t h = std::int64_t{height} * pitch;
    const std::int64_t side = (w + h) / (2 * a) + 3;
    if (side > 65535)
        throw std::invalid_argument("a half-tone of more than 65535 cells a side");
    side_ = static_cast<std::int32_t>(side);
    // Every point of the picture lies in a cell of the grid: u and v from 0 to below side.
    y0_ = (h + 1) / 2;
    x0_ = -y0_ - a;
    // Diameters are kept in whole steps, below 2^30 of them.
    if (sizes_.cell / kHalftoneStepNm >= (std::int64_t{1} << 30))
        throw std::invalid_argument("a half-tone cell of more than 2^30 steps");
    const std::size_t cells = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    tones_.assign(cells, Packed(Tone{}));
    live_.assign(cells, 0);
    darkness_.assign(cells, 0.0F);
    bandSums_.assign(static_cast<std::size_t>(kBandSlots) * static_cast<std::size_t>(side), 0);
    bandCounts_.assign(static_cast<std::size_t>(kBandSlots) * static_cast<std::size_t>(side), 0);
}

CurvePoint HalftoneScreen::corner(std::int32_t u, std::int32_t v) const
{
    const std::int64_t a = sizes_.lattice;
    return {(std::int64_t{u} + v) * a + x0_, (std::int64_t{v} - u) * a + y0_};
}

CurvePoint HalftoneScreen::centre(std::int32_t u, std::int32_t v) const
{
    const CurvePoint c = corner(u, v);
    return {c.x + sizes_.lattice, c.y};
}

bool HalftoneScreen::solid(std::int32_t u, std::int32_t v) const
{
    if (u < 0 || v < 0 || u >= side_ || v >= side_)
        return false;
    const Tone::Kind kind = KindOf(tones_[index(u, v)]);
    return kind == Tone::Kind::Hole || kind == Tone::Kind::Solid;
}

void HalftoneScreen::read(const DarknessRows& rows, bool mirror)
{
    if (rows.width() != width_ || rows.height() != height_)
        throw std::invalid_argument("a half-tone's rows are of another size than its picture");
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width_));
    for (std::int32_t y = 0; y < height_; ++y) {
        rows.row(y, row.data());
        if (mirror)
            std::reverse(row.begin(), row.end());
        addRow(row.data());
    }
    finish();
}

void HalftoneScreen::addRow(const std::uint8_t* row)
{
    if (finished_ || nextRow_ >= height_)
        throw std::logic_error("a half-tone's rows are added once each, top to bottom, before it is finished");
    const std::int32_t y = nextRow_++;
    // Twice the pixel centre's place, from the lattice's origin: u = (X - Y) / 2a, v = (X + Y) / 2a.
    const std::int64_t a4 = 4 * sizes_.lattice;
    const std::int64_t y2 = (2 * std::int64_t{y} + 1) * pitch_ - 2 * y0_;
    const std::size_t side = static_cast<std::size_t>(side_);
    for (std::int32_t x = 0; x < width_; ++x) {
        const std::int64_t x2 = (2 * std::int64_t{x} + 1) * pitch_ - 2 * x0_;
        const auto u = static_cast<std::int32_t>((x2 - y2) / a4);
        const auto v = static_cast<std::int32_t>((x2 + y2) / a4);
        const std::int32_t band = v - u + side_ - 1;
        if (band > reached_) {
            // A row reaching band d lies below every cell of band d - 2 and above: those are complete.
            for (; judged_ < band - 1; ++judged_)
                judgeBand(judged_);
            reached_ = band;
        }
        if (band < judged_)
            throw std::logic_error("a half-tone's pixel falls in a band already judged");
        const std::size_t at = static_cast<std::size_t>(band % kBandSlots) * side + static_cast<std::size_t>(u);
        bandSums_[at] += row[static_cast<std::size_t>(x)];
        ++bandCounts_[at];
    }
}

void HalftoneScreen::finish()
{
    if (finished_ || nextRow_ != height_)
        throw std::logic_error("a half-tone is finished once, after all its rows");
    for (; judged_ < 2 * side_ - 1; ++judged_)
        judgeBand(judged_);
    finished_ = true;
    bandSums_ = {};
    bandCounts_ = {};
    settle();
}

void HalftoneScreen::judgeBand(std::int32_t band)
{
    // A cell is printed where its diamond lies within the picture, so that the art keeps to the picture's edges.
    const std::int64_t a = sizes_.lattice;
    const std::int64_t w = std::int64_t{width_} * pitch_;
    const std::int64_t h = std::int64_t{height_} * pitch_;
    const std::size_t slot = static_cast<std::size_t>(band % kBandSlots) * static_cast<std::size_t>(side_);
    const std::int32_t offset = band - (side_ - 1);  // v - u
    for (std::int32_t u = std::max(0, -offset); u < side_ && u + offset < side_; ++u) {
        const std::int32_t v = u + offset;
        std::uint64_t& sum = bandSums_[slot + static_cast<std::size_t>(u)];
        std::uint32_t& count = bandCounts_[slot + static_cast<std::size_t>(u)];
        const CurvePoint c = centre(u, v);
        if (count != 0 && c.x - a >= 0 && c.y - a >= 0 && c.x + a <= w && c.y + a <= h) {
            const std::size_t i = index(u, v);
            live_[i] = 1;
            darkness_[i] = static_cast<float>(double(sum) / (255.0 * count));
            tones_[i] = Packed(ToneOf(darkness_[i], sizes_));
        }
        sum = 0;
        count = 0;
    }
}

void HalftoneScreen::settle()
{
    using Kind = Tone::Kind;
    const Tone forced = sizes_.holeMax >= sizes_.holeMin ? Tone{Kind::Hole, sizes_.holeMax} : Tone{Kind::Solid, 0};
    // live_: 1 a cell with pixels, 2 one barred from solid ink (taken away to part two solid cells).
    bool changed = true;
    while (changed) {
        changed = false;
        for (std::int32_t v = 0; v + 1 < side_; ++v) {
            for (std::int32_t u = 0; u + 1 < side_; ++u) {
                const bool a = solid(u, v);
                const bool b = solid(u + 1, v);
                const bool c = solid(u, v + 1);
                const bool d = solid(u + 1, v + 1);
                if (!((a && d && !b && !c) || (b && c && !a && !d)))
                    continue;
                // The two cells of the other diagonal: the darker of those that may be made solid.
                const std::size_t first = a ? index(u + 1, v) : index(u, v);
                const std::size_t second = a ? index(u, v + 1) : index(u + 1, v + 1);
                const auto open = [&](std::size_t i) { return live_[i] == 1; };
                const std::size_t none = tones_.size();
                std::size_t pick = none;
                if (open(first) && (!open(second) || darkness_[first] >= darkness_[second]))
                    pick = first;
                else if (open(second))
                    pick = second;
                if (pick != none) {
                    tones_[pick] = Packed(forced);
                } else {
                    // Neither can be made solid: the lighter of the solid two is made white.
                    const std::size_t one = a ? index(u, v) : index(u + 1, v);
                    const std::size_t other = a ? index(u + 1, v + 1) : index(u, v + 1);
                    const std::size_t lighter = darkness_[one] <= darkness_[other] ? one : other;
                    tones_[lighter] = Packed(Tone{});
                    live_[lighter] = 2;
                }
                changed = true;
            }
        }
    }
    // Where the halves meet: half a cell each side of the solid ink's edge.
    for (std::int32_t v = 0; v < side_; ++v) {
        for (std::int32_t u = 0; u < side_; ++u) {
            Tone tone = Unpacked(tones_[index(u, v)]);
            if (tone.kind != Kind::Dot && tone.kind != Kind::Hole)
                continue;
            bool solidBeside = false;
            bool openBeside = false;
            for (std::int32_t dv = -1; dv <= 1; ++dv)
                for (std::int32_t du = -1; du <= 1; ++du) {
                    if (du == 0 && dv == 0)
                        continue;
                    (solid(u + du, v + dv) ? solidBeside : openBeside) = true;
                }
            if (tone.kind == Kind::Dot && solidBeside && tone.diameter > sizes_.dotBeside)
                tone = sizes_.dotBeside >= sizes_.dotMin ? Tone{Kind::Dot, sizes_.dotBeside} : Tone{};
            if (tone.kind == Kind::Hole && openBeside && tone.diameter > sizes_.holeBeside)
                tone = sizes_.holeBeside >= sizes_.holeMin ? Tone{Kind::Hole, sizes_.holeBeside} : Tone{Kind::Solid, 0};
            tones_[index(u, v)] = Packed(tone);
        }
    }
}

void HalftoneScreen::visitDots(const std::function<void(const HalftoneDot&)>& onDot) const
{
    for (std::int32_t v = 0; v < side_; ++v)
        for (std::int32_t u = 0; u < side_; ++u) {
            const Tone tone = Unpacked(tones_[index(u, v)]);
            if (tone.kind != Tone::Kind::Dot)
                continue;
            const CurvePoint c = centre(u, v);
            onDot(HalftoneDot{c.x, c.y, tone.diameter});
        }
}

void HalftoneScreen::appendHole(std::vector<CurvePoint>& points, CurvePoint top, std::int64_t diameter,
                                bool last) const
{
    // From the cell's top corner straight down to the hole's top, round the hole counter-clockwise as seen (to
    // the left first), back to a nanometre right of its top and up again to the cell's edge: on the run's top
    // edge (down-left to up-right), or at the run's end on its right edge.
    const double radius = double(diameter) / 2 / std::cos(std::numbers::pi / kHoleSides) + 1;
    const CurvePoint centre{top.x, top.y + sizes_.lattice};
    const std::int64_t holeTop = centre.y - std::llround(radius);
    points.push_back(top);
    points.push_back({centre.x, holeTop});
    for (int k = 1; k < kHoleSides; ++k) {
        const double angle = 2 * std::numbers::pi * k / kHoleSides;
        points.push_back({centre.x - std::llround(radius * std::sin(angle)),
                          centre.y - std::llround(radius * std::cos(angle))});
    }
    points.push_back({centre.x + 1, holeTop});
    points.push_back({top.x + 1, last ? top.y + 1 : top.y - 1});
}

void HalftoneScreen::visitSolids(const std::function<void(const CurveRegion&)>& onSolid) const
{
    CurveRegion region;
    region.exact = false;
    region.loops.resize(1);
    CurveLoop& loop = region.loops.front();
    for (std::int32_t v = 0; v < side_; ++v) {
        std::int32_t u = 0;
        while (u < side_) {
            if (!solid(u, v)) {
                ++u;
                continue;
            }
            const std::int32_t first = u;
            while (u < side_ && solid(u, v))
                ++u;
            const std::int32_t last = u - 1;
            std::vector<CurvePoint>& points = loop.chords;
            points.clear();
            points.push_back(corner(first, v));
            for (std::int32_t k = first; k <= last; ++k) {
                const Tone tone = Unpacked(tones_[index(k, v)]);
                if (tone.kind == Tone::Kind::Hole)
                    appendHole(points, corner(k + 1, v), tone.diameter, k == last);
                else if (k == last)
                    points.push_back(corner(k + 1, v));
            }
            // The bottom edge, right to left: where the cell below is solid too, moved a little into it, so that
            // the runs overlap and a drawing that smooths each edge leaves no seam between them. The overlap stays
            // within the cell below, short of its hole (a web's half away at least), so it adds no ink.
            for (std::int32_t k = last; k >= first; --k) {
                const std::int64_t into = solid(k, v + 1) ? overlap_ : 0;
                const CurvePoint right = corner(k + 1, v + 1);
                const CurvePoint left = corner(k, v + 1);
                // The right corner where this cell's edge starts apart from the one before it.
                if (k == last || (into > 0 && !solid(k + 1, v + 1)))
                    points.push_back({right.x + into, right.y + into});
                points.push_back({left.x + into, left.y + into});
                if (into > 0 && (k == first || !solid(k - 1, v + 1)))
                    points.push_back(left);
            }
            loop.start = points.front();
            loop.pieces.clear();
            for (std::size_t i = 1; i < points.size(); ++i)
                loop.pieces.push_back(CurvePiece{false, {}, {}, points[i]});
            loop.pieces.push_back(CurvePiece{false, {}, {}, points.front()});
            onSolid(region);
        }
    }
}

HalftoneCounts HalftoneScreen::counts() const
{
    HalftoneCounts counts;
    for (std::int32_t v = 0; v < side_; ++v) {
        bool inRun = false;
        for (std::int32_t u = 0; u < side_; ++u) {
            const Tone tone = Unpacked(tones_[index(u, v)]);
            const bool isSolid = solid(u, v);
            if (isSolid && !inRun)
                ++counts.solids;
            inRun = isSolid;
            if (tone.kind == Tone::Kind::Dot)
                ++counts.dots;
            else if (tone.kind == Tone::Kind::Hole)
                ++counts.holes;
            else
                continue;
            counts.smallest = counts.smallest == 0 ? tone.diameter : std::min(counts.smallest, tone.diameter);
            counts.largest = std::max(counts.largest, tone.diameter);
        }
    }
    return counts;
}

}  // namespace tessoval
