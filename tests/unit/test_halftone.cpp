// Half-tone screens: the tone of each grey, the sizes a screen's rules allow, and the geometry of whole screens
// measured on their circles and loops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "shapes/Halftone.h"

namespace tessoval {
namespace {

using Kind = Tone::Kind;

// A picture's darkness made by a function of its pixel's column and row.
class Rows : public DarknessRows {
public:
    Rows(std::int32_t width, std::int32_t height, std::function<std::uint8_t(std::int32_t, std::int32_t)> at)
        : width_(width), height_(height), at_(std::move(at))
    {
    }
    std::int32_t width() const override { return width_; }
    std::int32_t height() const override { return height_; }
    void row(std::int32_t y, std::uint8_t* out) const override
    {
        for (std::int32_t x = 0; x < width_; ++x)
            out[x] = at_(x, y);
    }

private:
    std::int32_t width_;
    std::int32_t height_;
    std::function<std::uint8_t(std::int32_t, std::int32_t)> at_;
};

TEST(HalftoneTones, EachGreyHasItsTone)
{
    // Silkscreen of 0.15 mm strokes and gaps in a cell of 0.75 mm (5 x 0.15).
    const ScreenSizes sizes = SizesOf({750'000, 150'000, 150'000});
    EXPECT_EQ(sizes.cell, 750'001);
    EXPECT_EQ(sizes.dotMin, 150'000);
    EXPECT_EQ(sizes.dotMax, 600'000);
    EXPECT_EQ(sizes.dotBeside, 450'000);
    EXPECT_EQ(sizes.holeMin, 150'000);
    EXPECT_EQ(sizes.holeMax, 590'000);  // its polygon's corners reach beyond 0.60 mm
    EXPECT_EQ(sizes.holeBeside, 440'000);
    const struct {
        double darkness;
        Tone tone;
    } cases[] = {
        {0.0, {Kind::White, 0}},
        {0.03, {Kind::White, 0}},        // lighter than the smallest dot (3.1 %)
        {0.032, {Kind::Dot, 150'000}},   // rounded to the smallest dot
        {0.1, {Kind::Dot, 270'000}},
        {0.3, {Kind::Dot, 460'000}},
        {0.5, {Kind::Dot, 600'000}},     // the largest dot covers 50.3 %
        {0.505, {Kind::Dot, 600'000}},   // nearer the largest dot than the largest hole (51.4 %)
        {0.51, {Kind::Hole, 590'000}},   // nearer the largest hole
        {0.7, {Kind::Hole, 460'000}},
        {0.96, {Kind::Hole, 170'000}},
        {0.968, {Kind::Hole, 150'000}},
        {0.97, {Kind::Solid, 0}},        // darker than the smallest hole (96.9 %)
        {1.0, {Kind::Solid, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToneOf(c.darkness, sizes), c.tone) << c.darkness;
}

// Rules of the presets' layers, each at its default cell and at its smallest, and one of unequal stroke and gap.
std::vector<ScreenRules> RulesTable()
{
    std::vector<ScreenRules> table;
    const std::int64_t pairs[][2] = {{101'600, 101'600}, {152'400, 152'400}, {100'000, 100'000},
                                     {150'000, 150'000}, {200'000, 100'000}, {100'000, 250'000}};
    for (const auto& pair : pairs) {
        table.push_back({DefaultCell(pair[0], pair[1]), pair[0], pair[1]});
        table.push_back({SmallestCell(pair[0], pair[1]), pair[0], pair[1]});
        table.push_back({SmallestCell(pair[0], pair[1]) + 77'777, pair[0], pair[1]});
    }
    return table;
}

TEST(HalftoneTones, EveryToneMeetsTheRulesAndDarkerGreysCoverMore)
{
    for (const ScreenRules& rules : RulesTable()) {
        const ScreenSizes sizes = SizesOf(rules);
        SCOPED_TRACE(testing::Message() << "cell " << rules.cell << " stroke " << rules.stroke << " gap " << rules.gap);
        EXPECT_GE(sizes.cell, rules.cell);
        EXPECT_GE(2 * sizes.lattice * sizes.lattice, rules.cell * rules.cell);
        double last = 0;
        for (int i = 0; i <= 1000; ++i) {
            const Tone tone = ToneOf(i / 1000.0, sizes);
            EXPECT_EQ(tone.diameter % kHalftoneStepNm, 0);
            if (tone.kind == Kind::Dot) {
                EXPECT_GE(tone.diameter, rules.stroke);
                EXPECT_GE(sizes.cell - tone.diameter, rules.gap);
            } else if (tone.kind == Kind::Hole) {
                EXPECT_GE(tone.diameter, rules.gap);
                EXPECT_GE(sizes.cell - 2 * HoleOuterRadius(tone.diameter), rules.stroke);
            }
            const double coverage = CoverageOf(tone, sizes);
            EXPECT_GE(coverage, last) << i;
            last = coverage;
        }
        EXPECT_EQ(last, 1.0);
        // Beside the other half: half a cell to the edge of solid ink.
        if (sizes.dotBeside >= sizes.dotMin) {
            EXPECT_GE((sizes.cell - sizes.dotBeside) / 2, rules.gap);
        }
        if (sizes.holeBeside >= sizes.holeMin) {
            EXPECT_GE(sizes.cell / 2 - HoleOuterRadius(sizes.holeBeside), rules.stroke);
        }
    }
}

TEST(HalftoneTones, TheSmallestCellHoldsOneDotAndTheDefaultReachesThreeToNinetySevenPercent)
{
    for (const auto& [stroke, gap] : {std::pair<std::int64_t, std::int64_t>{150'000, 150'000}, {152'400, 152'400},
                                      {101'600, 101'600}, {200'000, 100'000}}) {
        const ScreenSizes smallest = SizesOf({SmallestCell(stroke, gap), stroke, gap});
        EXPECT_EQ(smallest.dotMin, smallest.dotMax) << stroke;
    }
    EXPECT_EQ(SmallestCell(150'000, 150'000), 300'000);
    EXPECT_EQ(SmallestCell(152'400, 152'400), 312'400);  // the smallest dot is 0.16 mm
    EXPECT_EQ(DefaultCell(100'000, 150'000), 750'000);
    const ScreenSizes sizes = SizesOf({DefaultCell(150'000, 150'000), 150'000, 150'000});
    EXPECT_LT(CoverageOf({Kind::Dot, sizes.dotMin}, sizes), 0.035);
    EXPECT_GT(CoverageOf({Kind::Hole, sizes.holeMin}, sizes), 0.965);
}

// The distance from a point to a segment.
double ToSegment(CurvePoint p, CurvePoint a, CurvePoint b)
{
    const double dx = double(b.x - a.x), dy = double(b.y - a.y);
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(double(a.x) + t * dx - double(p.x), double(a.y) + t * dy - double(p.y));
}

// Checks a whole screen on its circles: every dot, gap, hole and web, each dot's and hole's distance to the edge
// of the solid ink, and no solid ink joined at a corner alone.
void CheckScreen(const HalftoneScreen& screen, const ScreenRules& rules)
{
    const ScreenSizes& sizes = screen.sizes();
    const std::int32_t side = screen.side();
    const auto isSolid = [&](std::int32_t u, std::int32_t v) {
        if (u < 0 || v < 0 || u >= side || v >= side)
            return false;
        const Kind kind = screen.tone(u, v).kind;
        return kind == Kind::Hole || kind == Kind::Solid;
    };
    const double cell = std::numbers::sqrt2 * double(sizes.lattice);
    int failures = 0;
    for (std::int32_t v = 0; v < side && failures < 5; ++v) {
        for (std::int32_t u = 0; u < side && failures < 5; ++u) {
            const Tone tone = screen.tone(u, v);
            if (u + 1 < side && v + 1 < side) {
                const bool a = isSolid(u, v), b = isSolid(u + 1, v), c = isSolid(u, v + 1), d = isSolid(u + 1, v + 1);
                if ((a && d && !b && !c) || (b && c && !a && !d)) {
                    ADD_FAILURE() << "solid ink joined at a corner alone at " << u << ", " << v;
                    ++failures;
                }
            }
            if (tone.kind != Kind::Dot && tone.kind != Kind::Hole)
                continue;
            const CurvePoint centre = screen.centre(u, v);
            const double radius = tone.kind == Kind::Dot ? double(tone.diameter) / 2 : double(HoleOuterRadius(tone.diameter));
            if (tone.kind == Kind::Dot ? tone.diameter < rules.stroke : tone.diameter < rules.gap) {
                ADD_FAILURE() << "too small at " << u << ", " << v;
                ++failures;
            }
            for (std::int32_t dv = -1; dv <= 1; ++dv)
                for (std::int32_t du = -1; du <= 1; ++du) {
                    if ((du == 0 && dv == 0) || u + du < 0 || v + dv < 0 || u + du >= side || v + dv >= side)
                        continue;
                    const Tone other = screen.tone(u + du, v + dv);
                    const CurvePoint there = screen.centre(u + du, v + dv);
                    const double apart = std::hypot(double(there.x - centre.x), double(there.y - centre.y));
                    EXPECT_GE(apart, cell - 1e-6);
                    if (other.kind == tone.kind) {
                        const double otherRadius = tone.kind == Kind::Dot ? double(other.diameter) / 2
                                                                          : double(HoleOuterRadius(other.diameter));
                        const double between = apart - radius - otherRadius;
                        if (between < double(tone.kind == Kind::Dot ? rules.gap : rules.stroke)) {
                            ADD_FAILURE() << "gap or web of " << between << " nm at " << u << ", " << v;
                            ++failures;
                        }
                    }
                    // The edge between this cell and the other half: the neighbour's diamond.
                    if ((tone.kind == Kind::Dot) == isSolid(u + du, v + dv)) {
                        const CurvePoint n = there;
                        const std::int64_t a = sizes.lattice;
                        const CurvePoint corners[4] = {{n.x - a, n.y}, {n.x, n.y - a}, {n.x + a, n.y}, {n.x, n.y + a}};
                        double nearest = 1e300;
                        for (int k = 0; k < 4; ++k)
                            nearest = std::min(nearest, ToSegment(centre, corners[k], corners[(k + 1) % 4]));
                        const double room = nearest - radius;
                        if (room < double(tone.kind == Kind::Dot ? rules.gap : rules.stroke)) {
                            ADD_FAILURE() << "only " << room << " nm to the other half at " << u << ", " << v;
                            ++failures;
                        }
                    }
                }
        }
    }
}

// The area a loop encloses, by the shoelace formula.
double LoopArea(const std::vector<CurvePoint>& points)
{
    double twice = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const CurvePoint a = points[i], b = points[(i + 1) % points.size()];
        twice += double(a.x) * double(b.y) - double(b.x) * double(a.y);
    }
    return twice / 2;
}

TEST(HalftoneScreens, RampsAndNoiseMeetTheRulesOnTheirCircles)
{
    const std::int64_t pitch = 25'400;
    const std::int32_t w = 300, h = 120;
    const Rows ramp(w, h, [](std::int32_t x, std::int32_t) { return static_cast<std::uint8_t>(x * 255 / 299); });
    std::uint32_t seed = 12345;
    std::vector<std::uint8_t> noise(static_cast<std::size_t>(w * h));
    for (std::uint8_t& value : noise) {
        seed = seed * 1103515245u + 12345u;
        value = static_cast<std::uint8_t>(seed >> 24);
    }
    const Rows noisy(w, h, [&](std::int32_t x, std::int32_t y) { return noise[static_cast<std::size_t>(y * w + x)]; });
    for (const ScreenRules& rules : {ScreenRules{500'000, 101'600, 101'600}, ScreenRules{203'200, 101'600, 101'600},
                                     ScreenRules{600'000, 200'000, 100'000}}) {
        for (const DarknessRows* rows : {static_cast<const DarknessRows*>(&ramp), static_cast<const DarknessRows*>(&noisy)}) {
            HalftoneScreen screen(w, h, pitch, rules);
            screen.read(*rows);
            SCOPED_TRACE(testing::Message() << "cell " << rules.cell << (rows == &ramp ? " ramp" : " noise"));
            CheckScreen(screen, rules);
            // Each run of solid ink is one loop, clockwise as seen, of its cells' area less its holes'.
            const double cellArea = 2.0 * double(screen.sizes().lattice) * double(screen.sizes().lattice);
            double solidArea = 0;
            screen.visitSolids([&](const CurveRegion& region) {
                ASSERT_EQ(region.loops.size(), 1u);
                EXPECT_GT(LoopArea(region.loops[0].chords), 0);
                EXPECT_EQ(region.loops[0].pieces.back().end, region.loops[0].start);
                solidArea += LoopArea(region.loops[0].chords);
            });
            double expected = 0;
            for (std::int32_t v = 0; v < screen.side(); ++v)
                for (std::int32_t u = 0; u < screen.side(); ++u) {
                    const Tone tone = screen.tone(u, v);
                    if (tone.kind == Kind::Solid || tone.kind == Kind::Hole)
                        expected += cellArea * CoverageOf(tone, screen.sizes());
                }
            // The runs overlap into solid cells below them by a sixth of the stroke along each axis: a band of
            // a third of the stroke over each cell's edge.
            double overlaps = 0;
            for (std::int32_t v = 0; v + 1 < screen.side(); ++v)
                for (std::int32_t u = 0; u < screen.side(); ++u) {
                    const auto solid = [&](std::int32_t cu, std::int32_t cv) {
                        const Kind kind = screen.tone(cu, cv).kind;
                        return kind == Kind::Solid || kind == Kind::Hole;
                    };
                    if (solid(u, v) && solid(u, v + 1))
                        overlaps += double(screen.sizes().lattice) * double(2 * (rules.stroke / 6));
                }
            EXPECT_NEAR(solidArea, expected + overlaps, expected * 0.01 + 1);
        }
    }
}

TEST(HalftoneScreens, TheRampsCoverageFollowsItsDarkness)
{
    // Darkness rising left to right; each tenth's cells (by their centres) cover about its mean darkness.
    const std::int64_t pitch = 25'400;
    const std::int32_t w = 2000, h = 400;
    const Rows ramp(w, h, [](std::int32_t x, std::int32_t) { return static_cast<std::uint8_t>((x * 255 + 999) / 1999); });
    const ScreenRules rules{500'000, 101'600, 101'600};
    HalftoneScreen screen(w, h, pitch, rules);
    screen.read(ramp);
    const double cellArea = 2.0 * double(screen.sizes().lattice) * double(screen.sizes().lattice);
    std::vector<double> covered(10, 0), cells(10, 0);
    for (std::int32_t v = 0; v < screen.side(); ++v)
        for (std::int32_t u = 0; u < screen.side(); ++u) {
            // Inside the zigzag of white cells round the edges, up to a diagonal of a cell deep.
            const CurvePoint c = screen.centre(u, v);
            const std::int64_t edge = 2 * screen.sizes().lattice;
            if (c.x < edge || c.y < edge || c.x >= w * pitch - edge || c.y >= h * pitch - edge)
                continue;
            const int tenth = static_cast<int>(c.x * 10 / (w * pitch));
            covered[static_cast<std::size_t>(tenth)] += CoverageOf(screen.tone(u, v), screen.sizes()) * cellArea;
            cells[static_cast<std::size_t>(tenth)] += cellArea;
        }
    for (int t = 0; t < 10; ++t) {
        const double mean = (t + 0.5) / 10;
        EXPECT_NEAR(covered[static_cast<std::size_t>(t)] / cells[static_cast<std::size_t>(t)], mean, 0.05) << t;
    }
}

TEST(HalftoneScreens, FlatGreysWhiteAndBlack)
{
    const std::int64_t pitch = 25'400;
    const ScreenRules rules{500'000, 101'600, 101'600};
    const struct {
        std::uint8_t darkness;
        bool dots, holes, solids;
    } cases[] = {{0, false, false, false}, {64, true, false, false}, {255, false, false, true}, {200, false, true, true}};
    for (const auto& c : cases) {
        HalftoneScreen screen(200, 150, pitch, rules);
        screen.read(Rows(200, 150, [&](std::int32_t, std::int32_t) { return c.darkness; }));
        const HalftoneCounts counts = screen.counts();
        SCOPED_TRACE(int(c.darkness));
        EXPECT_EQ(counts.dots > 0, c.dots);
        EXPECT_EQ(counts.holes > 0, c.holes);
        EXPECT_EQ(counts.solids > 0, c.solids);
        if (c.dots) {
            // One dot size everywhere, the edges too.
            EXPECT_EQ(counts.smallest, counts.largest);
            EXPECT_EQ(counts.smallest, ToneOf(64 / 255.0, screen.sizes()).diameter);
        }
    }
}

TEST(HalftoneScreens, MirroredRowsMirrorTheScreen)
{
    const std::int64_t pitch = 25'400;
    const ScreenRules rules{500'000, 101'600, 101'600};
    const Rows ramp(240, 100, [](std::int32_t x, std::int32_t) { return static_cast<std::uint8_t>(x); });
    const Rows back(240, 100, [](std::int32_t x, std::int32_t) { return static_cast<std::uint8_t>(239 - x); });
    HalftoneScreen mirrored(240, 100, pitch, rules);
    mirrored.read(ramp, true);
    HalftoneScreen plain(240, 100, pitch, rules);
    plain.read(back);
    EXPECT_EQ(mirrored.counts(), plain.counts());
}

TEST(HalftoneScreens, RowsAddedOneAtATimeGiveEachCellTheMeanOfItsPixels)
{
    // Light greys only (dots, no solid ink to settle): each printed cell's tone is that of the mean darkness of
    // the pixels whose centres lie in it, counted here over the whole picture at once, for cells of a few rows
    // to many, so that every band of cells is judged from all of its rows and from no others.
    const std::int64_t pitch = 25'400;
    const std::int32_t w = 373;
    const std::int32_t h = 261;
    const auto grey = [](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint8_t>((x * 37 + y * 91 + (x * y) % 13) % 110);
    };
    for (const std::int64_t cell : {std::int64_t{121'000}, std::int64_t{300'000}, std::int64_t{1'270'000}}) {
        SCOPED_TRACE(cell);
        const ScreenRules rules{cell, 50'000, 50'000};
        HalftoneScreen screen(w, h, pitch, rules);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(w));
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x)
                row[static_cast<std::size_t>(x)] = grey(x, y);
            screen.addRow(row.data());
        }
        EXPECT_THROW(screen.addRow(row.data()), std::logic_error);
        screen.finish();
        EXPECT_THROW(screen.finish(), std::logic_error);
        const std::int32_t side = screen.side();
        std::vector<double> sums(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
        std::vector<int> counts(sums.size(), 0);
        const std::int64_t a = screen.sizes().lattice;
        const CurvePoint origin = screen.centre(0, 0);  // corner (0, 0) is a lattice step to its left
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) {
                // u = (X - Y) / 2a, v = (X + Y) / 2a from corner (0, 0), X and Y the pixel's centre.
                const double px = (x + 0.5) * double(pitch) - double(origin.x - a);
                const double py = (y + 0.5) * double(pitch) - double(origin.y);
                const auto u = static_cast<std::size_t>(std::floor((px - py) / double(2 * a)));
                const auto v = static_cast<std::size_t>(std::floor((px + py) / double(2 * a)));
                sums[v * static_cast<std::size_t>(side) + u] += grey(x, y);
                ++counts[v * static_cast<std::size_t>(side) + u];
            }
        int printed = 0;
        for (std::int32_t v = 0; v < side; ++v)
            for (std::int32_t u = 0; u < side; ++u) {
                const std::size_t i = static_cast<std::size_t>(v) * static_cast<std::size_t>(side) +
                                      static_cast<std::size_t>(u);
                const CurvePoint c = screen.centre(u, v);
                const bool inside = counts[i] > 0 && c.x - a >= 0 && c.y - a >= 0 && c.x + a <= w * pitch &&
                                    c.y + a <= h * pitch;
                ASSERT_EQ(screen.live(u, v), inside) << u << ", " << v;
                if (!inside)
                    continue;
                ++printed;
                const double darkness = static_cast<float>(sums[i] / (255.0 * counts[i]));
                EXPECT_EQ(screen.tone(u, v), ToneOf(darkness, screen.sizes())) << u << ", " << v;
            }
        EXPECT_GT(printed, 3);
    }
    HalftoneScreen early(10, 10, pitch, ScreenRules{121'000, 50'000, 50'000});
    EXPECT_THROW(early.finish(), std::logic_error);
}

}  // namespace
}  // namespace tessoval
