// The curve fit's promises on every loop: closed, turning the way the exact loop turns, every written point within
// the tolerance of the exact loop and every chord within a tenth of it from the fit, corners kept where the loop
// has them; fitted loops that would cross kept exact; holes joined into polygons whose edges never meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "shapes/Curves.h"
#include "shapes/Outlines.h"

namespace tessoval {
namespace {

constexpr std::int64_t kPitch = 10'000;  // nm a pixel

// The regions of a picture drawn by `ink(column, row)`.
template <class Ink>
std::vector<Region> RegionsOf(int width, int height, Ink&& ink)
{
    std::vector<Region> regions;
    OutlineTracer tracer(width, height, [&regions](const Region& region) { regions.push_back(region); });
    std::vector<std::uint64_t> row(static_cast<std::size_t>((width + 63) / 64));
    for (int r = 0; r < height; ++r) {
        std::fill(row.begin(), row.end(), 0);
        for (int c = 0; c < width; ++c)
            if (ink(c, r))
                row[static_cast<std::size_t>(c / 64)] |= std::uint64_t{1} << (63 - c % 64);
        tracer.addRow(row.data());
    }
    tracer.finish();
    return regions;
}

std::vector<Region> RegionsOf(const std::vector<std::string>& rows)
{
    return RegionsOf(int(rows[0].size()), int(rows.size()),
                     [&](int c, int r) { return rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#'; });
}

struct P {
    double x, y;
};

double SegmentDistance(P p, P a, P b)
{
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double e2 = ex * ex + ey * ey;
    const double t = e2 > 0 ? std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / e2, 0.0, 1.0) : 0;
    return std::hypot(a.x + t * ex - p.x, a.y + t * ey - p.y);
}

// The distance in pixels from p (in nm) to a closed polyline.
template <class Point, class Scale>
double PolylineDistance(P p, const std::vector<Point>& points, Scale&& scale)
{
    double best = 1e300;
    for (std::size_t i = 0; i < points.size(); ++i)
        best = std::min(best, SegmentDistance(p, scale(points[i]), scale(points[(i + 1) % points.size()])));
    return best;
}

P Pixels(CurvePoint q) { return {double(q.x) / kPitch, double(q.y) / kPitch}; }
P Corner(GridPoint g) { return {double(g.x), double(g.y)}; }

// Points along every piece of a fitted loop, in pixels.
std::vector<P> Samples(const CurveLoop& loop)
{
    std::vector<P> out;
    P from = Pixels(loop.start);
    for (const CurvePiece& piece : loop.pieces) {
        const P c1 = Pixels(piece.control1), c2 = Pixels(piece.control2), to = Pixels(piece.end);
        for (int i = 0; i <= 64; ++i) {
            const double t = i / 64.0, u = 1 - t;
            out.push_back(piece.curve ? P{u * u * u * from.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * to.x,
                                          u * u * u * from.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * to.y}
                                      : P{from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)});
        }
        from = to;
    }
    return out;
}

template <class Point, class Scale>
double SignedArea(const std::vector<Point>& points, Scale&& scale)
{
    double area = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const P a = scale(points[i]), b = scale(points[(i + 1) % points.size()]);
        area += a.x * b.y - b.x * a.y;
    }
    return area / 2;
}

bool Disc(int c, int r, double cx, double cy, double outer, double inner = 0)
{
    const double d = (c + 0.5 - cx) * (c + 0.5 - cx) + (r + 0.5 - cy) * (r + 0.5 - cy);
    return d <= outer * outer && d >= inner * inner;
}

TEST(Curves, EveryLoopKeepsWithinTheTolerance)
{
    struct Picture {
        const char* name;
        std::vector<Region> regions;
    };
    const std::vector<Picture> pictures = {
        {"disc", RegionsOf(60, 60, [](int c, int r) { return Disc(c, r, 30, 30, 26); })},
        {"ring", RegionsOf(60, 60, [](int c, int r) { return Disc(c, r, 30, 30, 26, 12); })},
        {"small disc", RegionsOf(12, 12, [](int c, int r) { return Disc(c, r, 6, 6, 4); })},
        {"ellipse", RegionsOf(90, 40, [](int c, int r) {
             return (c + 0.5 - 45) * (c + 0.5 - 45) / 1600.0 + (r + 0.5 - 20) * (r + 0.5 - 20) / 256.0 <= 1;
         })},
        {"slope", RegionsOf(50, 30, [](int c, int r) { return r * 5 >= c * 3; })},
        {"speck", RegionsOf({"#"})},
        {"bar", RegionsOf({"##########################"})},
        {"letters", RegionsOf({"#####..#...#..####.", "#......#...#..#...#", "####...#...#..####.", "#......#...#..#..#.",
                               "#####...###...#...#"})},
    };
    for (const double tolerance : {0.3, 0.75, 2.0}) {
        CurveOptions options;
        options.tolerance = tolerance;
        options.pitch = kPitch;
        for (const Picture& picture : pictures) {
            for (const Region& region : picture.regions) {
                const CurveRegion fitted = FitRegion(region, options);
                if (fitted.exact)
                    continue;
                ASSERT_EQ(fitted.loops.size(), 1 + region.holes.size()) << picture.name;
                for (std::size_t l = 0; l < fitted.loops.size(); ++l) {
                    const Loop& exact = l == 0 ? region.outer : region.holes[l - 1];
                    const CurveLoop& loop = fitted.loops[l];
                    const std::string label = std::string(picture.name) + " loop " + std::to_string(l) +
                                              " at " + std::to_string(tolerance);
                    ASSERT_FALSE(loop.pieces.empty()) << label;
                    EXPECT_EQ(loop.pieces.back().end, loop.start) << label;
                    // Outer loops clockwise as seen, holes counter-clockwise, as the exact ones.
                    EXPECT_GT(SignedArea(loop.chords, Pixels) * SignedArea(exact, Corner), 0)
                        << label << " " << SignedArea(loop.chords, Pixels) << " " << SignedArea(exact, Corner);
                    double fitFar = 0, chordFar = 0;
                    const std::vector<P> samples = Samples(loop);
                    for (const P& p : samples)
                        fitFar = std::max(fitFar, PolylineDistance(p, exact, Corner));
                    for (const P& p : samples)
                        chordFar = std::max(chordFar, PolylineDistance(p, loop.chords, Pixels));
                    double written = 0;
                    for (const CurvePoint& q : loop.chords)
                        written = std::max(written, PolylineDistance(Pixels(q), exact, Corner));
                    EXPECT_LE(fitFar, 0.9 * tolerance + 1e-3) << label;
                    EXPECT_LE(chordFar, 0.1 * tolerance + 1e-3) << label;
                    EXPECT_LE(written, tolerance) << label;
                }
            }
        }
    }
}

TEST(Curves, RoundArtGetsFewCurvesAndCornersStay)
{
    CurveOptions options;
    options.pitch = kPitch;
    const std::vector<Region> disc = RegionsOf(100, 100, [](int c, int r) { return Disc(c, r, 50, 50, 45); });
    ASSERT_EQ(disc.size(), 1u);
    const CurveRegion round = FitRegion(disc[0], options);
    CurveCounts counts = CountPieces(round, disc[0]);
    EXPECT_EQ(counts.lines, 0u);
    EXPECT_GE(counts.curves, 2u);
    EXPECT_LE(counts.curves, 12u);
    EXPECT_LT(round.loops[0].chords.size() * 2, disc[0].outer.size());
    // A square keeps its four corners and nothing else.
    const std::vector<Region> square = RegionsOf(32, 32, [](int c, int r) { return c >= 1 && c < 31 && r >= 1 && r < 31; });
    const CurveRegion kept = FitRegion(square[0], options);
    counts = CountPieces(kept, square[0]);
    EXPECT_EQ(counts.curves, 0u);
    EXPECT_EQ(counts.lines, 4u);
    EXPECT_EQ(kept.loops[0].chords.size(), 4u);
}

// Whether two closed segments of a polygon meet, in whole nanometres.
bool Meet(CurvePoint a, CurvePoint b, CurvePoint c, CurvePoint d)
{
    const auto orient = [](CurvePoint p, CurvePoint q, CurvePoint r) {
        const __int128 v = __int128(q.x - p.x) * (r.y - p.y) - __int128(q.y - p.y) * (r.x - p.x);
        return v > 0 ? 1 : v < 0 ? -1 : 0;
    };
    const auto within = [](CurvePoint p, CurvePoint q, CurvePoint r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return true;
    return (o1 == 0 && within(a, b, c)) || (o2 == 0 && within(a, b, d)) || (o3 == 0 && within(c, d, a)) ||
           (o4 == 0 && within(c, d, b));
}

bool Simple(const std::vector<CurvePoint>& polygon)
{
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;
            if (Meet(polygon[i], polygon[(i + 1) % n], polygon[j], polygon[(j + 1) % n]))
                return false;
        }
    return true;
}

TEST(Curves, HolesAreJoinedByPolygonsWhoseEdgesNeverMeet)
{
    CurveOptions options;
    options.pitch = kPitch;
    // One hole, two holes side by side, a hole above another, a hole in a hole's island.
    const std::vector<std::vector<Region>> pictures = {
        RegionsOf(60, 60, [](int c, int r) { return Disc(c, r, 30, 30, 26, 10); }),
        RegionsOf(80, 40, [](int c, int r) { return Disc(c, r, 40, 20, 38) && !Disc(c, r, 22, 20, 8) && !Disc(c, r, 58, 20, 8); }),
        RegionsOf(40, 80, [](int c, int r) { return Disc(c, r, 20, 40, 19.5) && !Disc(c, r, 20, 24, 7) && !Disc(c, r, 20, 56, 7); }),
    };
    CurveFracture fracture;
    for (const std::vector<Region>& regions : pictures) {
        for (const Region& region : regions) {
            const CurveRegion fitted = FitRegion(region, options);
            ASSERT_FALSE(fitted.exact);
            const std::vector<CurvePoint>& joined = fracture(fitted);
            std::size_t points = 0;
            for (const CurveLoop& loop : fitted.loops)
                points += loop.chords.size();
            // Every chord's point, and two or three points more a hole for its slit.
            EXPECT_GE(joined.size(), points + 2 * region.holes.size());
            EXPECT_LE(joined.size(), points + 3 * region.holes.size());
            EXPECT_TRUE(Simple(joined));
            // The holes are cut out: the joined polygon's area is the outer loop's less the holes'.
            double area = SignedArea(fitted.loops[0].chords, Pixels);
            for (std::size_t l = 1; l < fitted.loops.size(); ++l)
                area += SignedArea(fitted.loops[l].chords, Pixels);
            EXPECT_NEAR(SignedArea(joined, Pixels), area, 0.01);
        }
    }
}

TEST(Curves, LoopsThatWouldCrossAreKeptExact)
{
    CurveOptions options;
    options.pitch = kPitch;
    options.tolerance = 2;
    // Two quarter discs touching at a corner, a disc in a ring a pixel away, and a disc apart; at two pixels'
    // tolerance the fits of neighbours could reach each other.
    const std::vector<std::string> rows = [] {
        std::vector<std::string> out(40, std::string(90, '.'));
        for (int r = 0; r < 40; ++r)
            for (int c = 0; c < 90; ++c)
                if ((Disc(c, r, 10, 10, 9) && c < 10 && r < 10) || (Disc(c, r, 10, 10, 9) && c >= 10 && r >= 10) ||
                    Disc(c, r, 75, 20, 12) || Disc(c, r, 40, 20, 14, 11) || Disc(c, r, 40, 20, 10))
                    out[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = '#';
        return out;
    }();
    const std::vector<Region> regions = RegionsOf(rows);
    ASSERT_EQ(regions.size(), 5u);
    std::vector<CurveRegion> fitted;
    for (const Region& region : regions)
        fitted.push_back(FitRegion(region, options));
    std::vector<CurveRegion> again = fitted;
    KeepCrossingRegionsExact(fitted, regions, kPitch, 1);
    KeepCrossingRegionsExact(again, regions, kPitch, 4);
    // Every loop written, fitted or exact, meets no other and not itself.
    std::vector<std::vector<CurvePoint>> loops;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        EXPECT_EQ(fitted[i].exact, again[i].exact);
        if (fitted[i].exact) {
            std::vector<CurvePoint> points;
            for (const GridPoint& g : regions[i].outer)
                points.push_back({g.x * kPitch, g.y * kPitch});
            loops.push_back(points);
        } else {
            for (const CurveLoop& loop : fitted[i].loops)
                loops.push_back(loop.chords);
        }
    }
    EXPECT_FALSE(fitted.back().exact);  // the disc apart stays fitted
    for (std::size_t a = 0; a < loops.size(); ++a) {
        EXPECT_TRUE(Simple(loops[a]));
        for (std::size_t b = a + 1; b < loops.size(); ++b) {
            bool meet = false;
            for (std::size_t i = 0; i < loops[a].size(); ++i)
                for (std::size_t j = 0; j < loops[b].size(); ++j)
                    meet = meet || Meet(loops[a][i], loops[a][(i + 1) % loops[a].size()], loops[b][j],
                                        loops[b][(j + 1) % loops[b].size()]);
            // Exact loops may touch at a grid corner, as the outlines do; a fitted one meets nothing.
            const bool bothExact = loops[a].size() && loops[b].size() &&
                                   std::all_of(loops[a].begin(), loops[a].end(), [](CurvePoint q) { return q.x % kPitch == 0 && q.y % kPitch == 0; }) &&
                                   std::all_of(loops[b].begin(), loops[b].end(), [](CurvePoint q) { return q.x % kPitch == 0 && q.y % kPitch == 0; });
            EXPECT_TRUE(!meet || bothExact) << a << " meets " << b;
        }
    }
}

TEST(Curves, TheSameRegionGivesTheSameFit)
{
    CurveOptions options;
    options.pitch = kPitch;
    const std::vector<Region> regions = RegionsOf(64, 64, [](int c, int r) { return ((c * 7 + r * 13) % 11) < 6; });
    for (const Region& region : regions) {
        const CurveRegion a = FitRegion(region, options);
        const CurveRegion b = FitRegion(region, options);
        ASSERT_EQ(a.loops.size(), b.loops.size());
        for (std::size_t l = 0; l < a.loops.size(); ++l) {
            EXPECT_EQ(a.loops[l].pieces, b.loops[l].pieces);
            EXPECT_EQ(a.loops[l].chords, b.loops[l].chords);
        }
    }
}

// A picture traced row by row into the window, its regions added in batches of `batch`: every region as the window
// hands it on.
template <class Ink>
std::vector<CurveRegion> DecidedInWindow(int width, int height, Ink&& ink, const CurveOptions& options,
                                         std::size_t batch, int threads, std::size_t* mostHeld = nullptr)
{
    std::vector<CurveRegion> decided;
    CrossingWindow window(width, height, options, threads,
                          [&decided](const Region&, const CurveRegion& fitted) { decided.push_back(fitted); });
    std::vector<Region> waiting;
    OutlineTracer tracer(width, height, [&waiting](const Region& region) { waiting.push_back(region); });
    std::vector<std::uint64_t> row(static_cast<std::size_t>((width + 63) / 64));
    for (int r = 0; r < height; ++r) {
        std::fill(row.begin(), row.end(), 0);
        for (int c = 0; c < width; ++c)
            if (ink(c, r))
                row[static_cast<std::size_t>(c / 64)] |= std::uint64_t{1} << (63 - c % 64);
        window.rowRead(r, row.data());
        tracer.addRow(row.data());
        if (waiting.size() >= batch)
            window.add(waiting);
    }
    tracer.finish();
    window.add(waiting);
    window.finish();
    if (mostHeld)
        *mostHeld = window.mostHeld();
    return decided;
}

TEST(Curves, TheWindowDecidesAsAllTheRegionsAtOnce)
{
    // Noise, in which neighbours' fits reach each other everywhere; tall regions open while many rows go by (a
    // frame round noise, and combs); regions touching at a corner; at tight and loose tolerances.
    const auto noise = [](std::uint32_t seed, int percent) {
        return [seed, percent](int c, int r) {
            std::uint32_t h = seed ^ (std::uint32_t(c) * 0x9E3779B1u) ^ (std::uint32_t(r) * 0x85EBCA77u);
            h ^= h >> 15;
            h *= 0x2C1B3C6Du;
            h ^= h >> 12;
            return int(h % 100) < percent;
        };
    };
    struct Case {
        const char* name;
        int width, height;
        std::function<bool(int, int)> ink;
        double tolerance;
    };
    const std::vector<Case> cases = {
        {"noise", 130, 160, noise(1, 50), 1.0},
        {"sparse noise, loose", 100, 120, noise(2, 30), 3.0},
        {"frame round noise", 90, 200,
         [&](int c, int r) { return c < 2 || c >= 88 || r < 2 || r >= 198 || (c > 4 && c < 85 && r > 4 && r < 195 && noise(3, 45)(c, r)); },
         1.0},
        {"combs", 120, 150, [&](int c, int r) { return (c % 9 == 0 && r < 140) || (r % 30 == 29 && c % 40 < 30) || noise(4, 20)(c, r); }, 2.0},
        {"quarter discs at a corner, a disc in a ring", 60, 40,
         [](int c, int r) {
             return (Disc(c, r, 10, 10, 9) && c < 10 && r < 10) || (Disc(c, r, 10, 10, 9) && c >= 10 && r >= 10) ||
                    Disc(c, r, 40, 20, 14, 11) || Disc(c, r, 40, 20, 10);
         },
         2.0},
    };
    std::size_t exactOnes = 0;
    std::size_t fittedOnes = 0;
    for (const Case& test : cases) {
        CurveOptions options;
        options.pitch = kPitch;
        options.tolerance = test.tolerance;
        const std::vector<Region> regions = RegionsOf(test.width, test.height, test.ink);
        std::vector<CurveRegion> reference;
        for (const Region& region : regions)
            reference.push_back(FitRegion(region, options));
        KeepCrossingRegionsExact(reference, regions, kPitch, 1);
        std::size_t exact = 0;
        for (const CurveRegion& region : reference)
            exact += region.exact;
        for (const auto& [batch, threads] : {std::pair<std::size_t, int>{1, 1}, {7, 3}, {100000, 4}}) {
            const std::string label = std::string(test.name) + ", batches of " + std::to_string(batch) + " on " +
                                      std::to_string(threads) + " threads";
            const std::vector<CurveRegion> decided =
                DecidedInWindow(test.width, test.height, test.ink, options, batch, threads);
            ASSERT_EQ(decided.size(), reference.size()) << label;
            for (std::size_t i = 0; i < decided.size(); ++i) {
                ASSERT_EQ(decided[i].exact, reference[i].exact) << label << ", region " << i;
                if (decided[i].exact)
                    continue;
                ASSERT_EQ(decided[i].loops.size(), reference[i].loops.size()) << label;
                for (std::size_t l = 0; l < decided[i].loops.size(); ++l) {
                    EXPECT_EQ(decided[i].loops[l].pieces, reference[i].loops[l].pieces) << label;
                    EXPECT_EQ(decided[i].loops[l].chords, reference[i].loops[l].chords) << label;
                }
            }
        }
        exactOnes += exact;
        fittedOnes += regions.size() - exact;
    }
    // Both answers occur, or the cases tell nothing.
    EXPECT_GT(exactOnes, 0u);
    EXPECT_GT(fittedOnes, 0u);
}

TEST(Curves, TheWindowHoldsTheRegionsNearTheRowsBeingTraced)
{
    // A long strip of noise: the regions held at one time are those of some rows, not of the whole picture.
    CurveOptions options;
    options.pitch = kPitch;
    const auto ink = [](int c, int r) { return ((std::uint32_t(c) * 2654435761u) ^ (std::uint32_t(r) * 40503u * 97u)) % 7 < 3; };
    const std::vector<Region> regions = RegionsOf(96, 3000, ink);
    std::size_t mostHeld = 0;
    const std::vector<CurveRegion> decided = DecidedInWindow(96, 3000, ink, options, 64, 2, &mostHeld);
    EXPECT_EQ(decided.size(), regions.size());
    EXPECT_LT(mostHeld, regions.size() / 10) << mostHeld << " of " << regions.size();
}

}  // namespace
}  // namespace tessoval
