// The curve fit: the optimal polygon of a pixel loop, its vertices adjusted, smoothed into curves with corners
// kept, runs of curves joined, every piece checked against the exact loop; then the chords, the crossings between
// fitted loops and the holes cut into polygons.
#include "shapes/Curves.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tessoval {
namespace {

struct Vec {
    double x = 0;
    double y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double Cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double Length(Vec a) { return std::sqrt(a.x * a.x + a.y * a.y); }
Vec Middle(Vec a, Vec b) { return 0.5 * (a + b); }

// A cubic Bézier curve's point at t.
Vec BezierAt(const std::array<Vec, 4>& c, double t)
{
    const double u = 1 - t;
    return (u * u * u) * c[0] + (3 * u * u * t) * c[1] + (3 * u * t * t) * c[2] + (t * t * t) * c[3];
}

// The integral of (x dy - y dx) / 2 along a cubic: the area it sweeps about the origin. Its integrand is a
// polynomial of degree five, which three Gauss-Legendre points integrate exactly.
double SweptArea(const std::array<Vec, 4>& c)
{
    static constexpr std::array<double, 3> kNodes = {0.1127016653792583, 0.5, 0.8872983346207417};
    static constexpr std::array<double, 3> kWeights = {5.0 / 18, 8.0 / 18, 5.0 / 18};
    double area = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const double t = kNodes[i];
        const double u = 1 - t;
        const Vec d = (3 * u * u) * (c[1] - c[0]) + (6 * u * t) * (c[2] - c[1]) + (3 * t * t) * (c[3] - c[2]);
        area += kWeights[i] * Cross(BezierAt(c, t), d) / 2;
    }
    return area;
}

// The exact loop as a path of unit steps: every grid point it passes, in order.
struct Path {
    std::vector<Vec> points;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

Path UnitSteps(const Loop& loop)
{
    Path path;
    path.left = path.right = loop.front().x;
    path.top = path.bottom = loop.front().y;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const GridPoint a = loop[i];
        const GridPoint b = loop[(i + 1) % loop.size()];
        path.left = std::min(path.left, a.x);
        path.right = std::max(path.right, a.x);
        path.top = std::min(path.top, a.y);
        path.bottom = std::max(path.bottom, a.y);
        const int steps = std::abs(b.x - a.x) + std::abs(b.y - a.y);
        const int dx = b.x > a.x ? 1 : b.x < a.x ? -1 : 0;
        const int dy = b.y > a.y ? 1 : b.y < a.y ? -1 : 0;
        for (int k = 0; k < steps; ++k)
            path.points.push_back({double(a.x + k * dx), double(a.y + k * dy)});
    }
    return path;
}

// The exact loop's unit edges, to tell how far a point lies from the nearest of them.
class EdgeGrid {
public:
    explicit EdgeGrid(const Path& path)
        : left_(path.left), top_(path.top), width_(path.right - path.left), height_(path.bottom - path.top)
    {
        across_.assign((static_cast<std::size_t>(width_) * (height_ + 1) + 63) / 64, 0);
        down_.assign((static_cast<std::size_t>(width_ + 1) * height_ + 63) / 64, 0);
        const std::size_t n = path.points.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Vec a = path.points[i];
            const Vec b = path.points[(i + 1) % n];
            const int x = int(std::min(a.x, b.x)) - left_;
            const int y = int(std::min(a.y, b.y)) - top_;
            if (a.y == b.y)
                Set(across_, static_cast<std::size_t>(y) * width_ + x);
            else
                Set(down_, static_cast<std::size_t>(y) * (width_ + 1) + x);
        }
    }

    // The distance from p to the nearest edge, where one lies within `limit` of it; else -1.
    double distance(Vec p, double limit) const
    {
        const int x0 = std::max(int(std::floor(p.x - limit)) - left_, 0);
        const int x1 = std::min(int(std::ceil(p.x + limit)) - left_, width_);
        const int y0 = std::max(int(std::floor(p.y - limit)) - top_, 0);
        const int y1 = std::min(int(std::ceil(p.y + limit)) - top_, height_);
        const double px = p.x - left_;
        const double py = p.y - top_;
        double best2 = limit * limit;
        bool found = false;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (x < width_ && Get(across_, static_cast<std::size_t>(y) * width_ + x)) {
                    const double dx = std::clamp(px, double(x), double(x + 1)) - px;
                    const double dy = y - py;
                    if (const double d2 = dx * dx + dy * dy; d2 <= best2) {
                        best2 = d2;
                        found = true;
                    }
                }
                if (y < height_ && Get(down_, static_cast<std::size_t>(y) * (width_ + 1) + x)) {
                    const double dx = x - px;
                    const double dy = std::clamp(py, double(y), double(y + 1)) - py;
                    if (const double d2 = dx * dx + dy * dy; d2 <= best2) {
                        best2 = d2;
                        found = true;
                    }
                }
            }
        }
        return found ? std::sqrt(best2) : -1;
    }

    // Whether an edge lies within `limit` of p.
    bool near(Vec p, double limit) const
    {
        const double limit2 = limit * limit;
        const int x0 = std::max(int(std::floor(p.x - limit)) - left_, 0);
        const int x1 = std::min(int(std::ceil(p.x + limit)) - left_, width_);
        const int y0 = std::max(int(std::floor(p.y - limit)) - top_, 0);
        const int y1 = std::min(int(std::ceil(p.y + limit)) - top_, height_);
        const double px = p.x - left_;
        const double py = p.y - top_;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (x < width_ && Get(across_, static_cast<std::size_t>(y) * width_ + x)) {
                    const double dx = std::clamp(px, double(x), double(x + 1)) - px;
                    const double dy = y - py;
                    if (dx * dx + dy * dy <= limit2)
                        return true;
                }
                if (y < height_ && Get(down_, static_cast<std::size_t>(y) * (width_ + 1) + x)) {
                    const double dx = x - px;
                    const double dy = std::clamp(py, double(y), double(y + 1)) - py;
                    if (dx * dx + dy * dy <= limit2)
                        return true;
                }
            }
        }
        return false;
    }

private:
    static void Set(std::vector<std::uint64_t>& bits, std::size_t i) { bits[i / 64] |= std::uint64_t{1} << (i % 64); }
    static bool Get(const std::vector<std::uint64_t>& bits, std::size_t i) { return (bits[i / 64] >> (i % 64)) & 1; }

    std::int32_t left_;
    std::int32_t top_;
    std::int32_t width_;
    std::int32_t height_;
    std::vector<std::uint64_t> across_;  // edge (x, y)-(x + 1, y) at y * width + x
    std::vector<std::uint64_t> down_;    // edge (x, y)-(x, y + 1) at y * (width + 1) + x
};

// One vertex of the smoothed polygon: a corner, or the curve from the middle of the edge before it to the middle
// of the edge after it.
struct Smoothed {
    Vec b;
    bool corner = false;
    double alpha = 0;
};

// A piece of the fit in pixels before it is put on the nanometre grid.
struct Piece {
    bool curve = false;
    std::array<Vec, 4> c;  // a line from c[0] to c[3]
};

class LoopFit {
public:
    // `square`: the half-side of the square around each path point that a straight edge must pass through;
    // `moved`: how far a vertex may move from its path point, across and down.
    LoopFit(const Path& path, const EdgeGrid& grid, const CurveOptions& options, double square, double moved)
        : path_(path), grid_(grid), options_(options), n_(static_cast<std::int64_t>(path.points.size())),
          r_(square), moved_(moved)
    {
        sample_ = 0.1 * options.tolerance;
        fitLimit_ = 0.9 * options.tolerance - sample_ / 2;
        origin_ = path.points.front();
        sums_.resize(static_cast<std::size_t>(3 * n_ + 1));
        for (std::int64_t k = 0; k < 3 * n_; ++k) {
            const Vec p = at(k) - origin_;
            Sums s = sums_[k];
            s.swept += Cross(p, at(k + 1) - origin_) / 2;
            s.x += p.x;
            s.y += p.y;
            s.xx += p.x * p.x;
            s.xy += p.x * p.y;
            s.yy += p.y * p.y;
            sums_[k + 1] = s;
        }
    }

    // The fitted pieces, or false where a piece strays further than the fit may from the exact loop.
    bool run(std::vector<Piece>& pieces)
    {
        if (n_ < 4)
            return false;
        straightReach();
        std::vector<std::int64_t> polygon = optimalPolygon();
        // Where a piece strays from the pixels, the polygon's edges beside its vertex are split at their middle
        // path point and the polygon fitted again, until every piece keeps to them or no edge can be split.
        for (;;) {
            std::vector<Smoothed> vertices = adjust(polygon);
            smooth(vertices);
            keepArea(vertices, polygon);
            failed_.clear();
            joinAndCheck(vertices, pieces);
            if (failed_.empty())
                return !pieces.empty();
            const std::size_t m = polygon.size();
            std::vector<char> split(m, 0);
            for (const std::size_t k : failed_) {
                split[(k + m - 1) % m] = 1;
                split[k] = 1;
            }
            std::vector<std::int64_t> finer;
            bool any = false;
            for (std::size_t k = 0; k < m; ++k) {
                finer.push_back(polygon[k]);
                const std::int64_t next = k + 1 < m ? polygon[k + 1] : polygon[0] + n_;
                if (split[k] && next - polygon[k] >= 2) {
                    finer.push_back((polygon[k] + next) / 2);
                    any = true;
                }
            }
            if (!any)
                return false;
            polygon = std::move(finer);
        }
    }

private:
    struct Sums {
        double x = 0, y = 0, xx = 0, xy = 0, yy = 0;
        double swept = 0;  // the area the path sweeps about the origin, from point 0 to point k
    };

    Vec at(std::int64_t k) const { return path_.points[static_cast<std::size_t>(((k % n_) + n_) % n_)]; }

    // reach_[i]: the furthest j (unrolled, i < j <= i + n - 3) such that the polygon edge from point i to point j
    // passes within the square of half-side r of every point between them, and the steps from i to j do not go
    // all four ways. Made monotone, so that every shorter edge from i is possible too, and any later start
    // reaches at least as far.
    void straightReach()
    {
        reach_.assign(static_cast<std::size_t>(n_), 0);
        // A line within r of every point has a parallel through point i within 2r of every point: the squares
        // that the edge from point i must pass through have the half-side 2r.
        const double r = 2 * r_;
        for (std::int64_t i = 0; i < n_; ++i) {
            const Vec vi = at(i);
            int ways = 0;
            bool bounded = false;
            Vec lo, hi;
            std::int64_t k = i + 1;
            const std::int64_t last = i + std::max<std::int64_t>(n_ - 3, 1);
            for (; k <= last; ++k) {
                const Vec step = at(k) - at(k - 1);
                ways |= step.x > 0 ? 1 : step.x < 0 ? 2 : step.y > 0 ? 4 : 8;
                if (ways == 15)
                    break;
                const Vec d = at(k) - vi;
                if (bounded && (Cross(lo, d) < 0 || Cross(d, hi) < 0))
                    break;
                if (std::fabs(d.x) <= r && std::fabs(d.y) <= r)
                    continue;
                const std::array<Vec, 4> corners = {d + Vec{-r, -r}, d + Vec{r, -r}, d + Vec{r, r}, d + Vec{-r, r}};
                Vec l = corners[0];
                Vec h = corners[0];
                for (const Vec& c : corners) {
                    if (Cross(l, c) < 0)
                        l = c;
                    if (Cross(c, h) < 0)
                        h = c;
                }
                if (!bounded) {
                    lo = l;
                    hi = h;
                    bounded = true;
                } else {
                    if (Cross(lo, l) > 0)
                        lo = l;
                    if (Cross(h, hi) > 0)
                        hi = h;
                }
            }
            reach_[static_cast<std::size_t>(i)] = k - 1;
        }
        for (int pass = 0; pass < 2; ++pass)
            for (std::int64_t i = n_ - 1; i >= 0; --i) {
                const std::int64_t next = i + 1 < n_ ? reach_[static_cast<std::size_t>(i + 1)] : reach_[0] + n_;
                auto& own = reach_[static_cast<std::size_t>(i)];
                own = std::min(own, next);
            }
    }

    std::int64_t reach(std::int64_t i) const
    {
        const std::int64_t base = i / n_ * n_;
        return reach_[static_cast<std::size_t>(i - base)] + base;
    }

    // How far the points i .. j lie from the edge between them: its length times their root mean square distance
    // from its line.
    double penalty(std::int64_t i, std::int64_t j) const
    {
        const Vec a = at(i) - origin_;
        const Vec e = at(j) - at(i);
        const double length = Length(e);
        if (length == 0)
            return 0;
        const double nx = -e.y / length;
        const double ny = e.x / length;
        const Sums& s1 = sums_[static_cast<std::size_t>(j + 1)];
        const Sums& s0 = sums_[static_cast<std::size_t>(i)];
        const double m = double(j - i + 1);
        const double sx = s1.x - s0.x, sy = s1.y - s0.y;
        const double xx = s1.xx - s0.xx - 2 * a.x * sx + m * a.x * a.x;
        const double yy = s1.yy - s0.yy - 2 * a.y * sy + m * a.y * a.y;
        const double xy = s1.xy - s0.xy - a.x * sy - a.y * sx + m * a.x * a.y;
        const double sum = nx * nx * xx + 2 * nx * ny * xy + ny * ny * yy;
        return length * std::sqrt(std::max(sum, 0.0) / m);
    }

    // The polygon of fewest edges, and among those of least penalty, with a vertex at the start that needs fewest.
    std::vector<std::int64_t> optimalPolygon() const
    {
        const auto edgesFrom = [this](std::int64_t s) {
            std::int64_t count = 0;
            for (std::int64_t at = s; at < s + n_; at = reach(at))
                ++count;
            return count;
        };
        std::int64_t start = 0;
        std::int64_t fewest = edgesFrom(0);
        const std::int64_t span = reach(0);
        const std::int64_t stride = std::max<std::int64_t>(1, span / 16);
        for (std::int64_t s = stride; s < span && s < n_; s += stride) {
            const std::int64_t count = edgesFrom(s);
            if (count < fewest) {
                fewest = count;
                start = s;
            }
        }
        const std::size_t size = static_cast<std::size_t>(n_ + 1);
        std::vector<std::int64_t> edges(size, std::numeric_limits<std::int64_t>::max());
        std::vector<double> cost(size, 0);
        std::vector<std::int64_t> from(size, 0);
        edges[0] = 0;
        std::int64_t low = start;  // the first point whose edges reach j
        for (std::int64_t j = start + 1; j <= start + n_; ++j) {
            while (reach(low) < j)
                ++low;
            const std::size_t jj = static_cast<std::size_t>(j - start);
            for (std::int64_t i = j - 1; i >= low; --i) {
                const std::size_t ii = static_cast<std::size_t>(i - start);
                if (edges[ii] == std::numeric_limits<std::int64_t>::max())
                    continue;
                const std::int64_t e = edges[ii] + 1;
                if (e > edges[jj])
                    continue;
                const double c = cost[ii] + penalty(i, j);
                if (e < edges[jj] || c < cost[jj]) {
                    edges[jj] = e;
                    cost[jj] = c;
                    from[jj] = i;
                }
            }
        }
        std::vector<std::int64_t> polygon;
        for (std::int64_t j = start + n_; j != start; j = from[static_cast<std::size_t>(j - start)])
            polygon.push_back(j == start + n_ ? start : j);
        std::reverse(polygon.begin(), polygon.end());
        // The start first, the others in order after it.
        std::rotate(polygon.begin(), std::prev(polygon.end()), polygon.end());
        return polygon;
    }

    // The line that fits points i .. j best: a point on it and its unit normal.
    std::pair<Vec, Vec> fittedLine(std::int64_t i, std::int64_t j) const
    {
        const Sums& s1 = sums_[static_cast<std::size_t>(j + 1)];
        const Sums& s0 = sums_[static_cast<std::size_t>(i)];
        const double m = double(j - i + 1);
        const Vec c{(s1.x - s0.x) / m, (s1.y - s0.y) / m};
        const double xx = (s1.xx - s0.xx) / m - c.x * c.x;
        const double xy = (s1.xy - s0.xy) / m - c.x * c.y;
        const double yy = (s1.yy - s0.yy) / m - c.y * c.y;
        // The direction of the largest spread.
        const double angle = 0.5 * std::atan2(2 * xy, xx - yy);
        Vec direction{std::cos(angle), std::sin(angle)};
        if (xx + yy < 1e-12) {
            const Vec e = at(j) - at(i);
            direction = (1 / std::max(Length(e), 1e-12)) * e;
        }
        return {c + origin_, Vec{-direction.y, direction.x}};
    }

    // Each vertex moved to where the lines fitted to its two edges meet best, within the square of half-side r
    // around the path point it was.
    std::vector<Smoothed> adjust(const std::vector<std::int64_t>& polygon) const
    {
        const std::size_t m = polygon.size();
        std::vector<std::pair<Vec, Vec>> lines(m);
        for (std::size_t k = 0; k < m; ++k) {
            std::int64_t i = polygon[k];
            std::int64_t j = k + 1 < m ? polygon[k + 1] : polygon[0] + n_;
            if (j <= i)
                j += n_;
            lines[k] = fittedLine(i, j);
        }
        std::vector<Smoothed> vertices(m);
        for (std::size_t k = 0; k < m; ++k) {
            const Vec& c1 = lines[(k + m - 1) % m].first;
            const Vec& n1 = lines[(k + m - 1) % m].second;
            const Vec& c2 = lines[k].first;
            const Vec& n2 = lines[k].second;
            const Vec v = at(polygon[k]);
            const double d1 = Dot(n1, c1);
            const double d2 = Dot(n2, c2);
            const auto q = [&](Vec z) {
                const double e1 = Dot(n1, z) - d1;
                const double e2 = Dot(n2, z) - d2;
                return e1 * e1 + e2 * e2;
            };
            const double det = Cross(n1, n2);
            Vec best = v;
            double bestQ = q(v);
            if (std::fabs(det) > 1e-9) {
                const Vec z{(d1 * n2.y - d2 * n1.y) / det, (n1.x * d2 - n2.x * d1) / det};
                if (std::fabs(z.x - v.x) <= moved_ && std::fabs(z.y - v.y) <= moved_) {
                    vertices[k].b = z;
                    continue;
                }
            }
            // The least on the square's sides.
            for (int side = 0; side < 4; ++side) {
                const bool upright = side < 2;
                const double fixed = (upright ? v.x : v.y) + (side % 2 == 0 ? -moved_ : moved_);
                double num = 0;
                double den = 0;
                for (const auto& [n, d] : {std::pair{n1, d1}, std::pair{n2, d2}}) {
                    const double a = upright ? n.y : n.x;
                    const double b = upright ? n.x : n.y;
                    num += a * (d - b * fixed);
                    den += a * a;
                }
                double free = den > 1e-12 ? num / den : (upright ? v.y : v.x);
                free = std::clamp(free, (upright ? v.y : v.x) - moved_, (upright ? v.y : v.x) + moved_);
                const Vec z = upright ? Vec{fixed, free} : Vec{free, fixed};
                if (const double value = q(z); value < bestQ) {
                    bestQ = value;
                    best = z;
                }
            }
            vertices[k].b = best;
        }
        return vertices;
    }

    // Corners where the curve through a vertex would have to bend further than alphaMax allows.
    void smooth(std::vector<Smoothed>& vertices) const
    {
        const std::size_t m = vertices.size();
        for (std::size_t k = 0; k < m; ++k) {
            const Vec b = vertices[k].b;
            const Vec c0 = Middle(vertices[(k + m - 1) % m].b, b);
            const Vec c3 = Middle(b, vertices[(k + 1) % m].b);
            const Vec chord = c3 - c0;
            const double length = Length(chord);
            double alpha = 4.0 / 3;
            if (length > 1e-12) {
                const Vec normal{-chord.y / length, chord.x / length};
                const double h = std::fabs(Dot(normal, b - c0));
                // The curve reaches as far in as the square around the vertex allows, the square of half-side 2r
                // (the vertex's own half-side r, and the pixels' r around the path): its side nearest the chord.
                const double reachable = 2 * r_ * (std::fabs(normal.x) + std::fabs(normal.y));
                alpha = h > 1e-12 ? 4.0 / 3 * (1 - reachable / h) : 0;
            }
            vertices[k].corner = alpha > options_.alphaMax;
            vertices[k].alpha = std::clamp(alpha, 0.55, 1.0);
        }
    }

    // Each curve's alpha chosen so that it cuts off as much as the pixels' own path does between the same two
    // points (the middles of its polygon edges, at the middle path points of those edges): the fit keeps the ink's
    // area, the alpha kept from 0.55 to 1.15 (a little past the vertex, not so far that the curve kinks).
    static constexpr double kLeastAlpha = 0.55;
    static constexpr double kMostAlpha = 1.15;
    void keepArea(std::vector<Smoothed>& vertices, const std::vector<std::int64_t>& polygon) const
    {
        const std::size_t m = vertices.size();
        for (std::size_t k = 0; k < m; ++k) {
            if (vertices[k].corner)
                continue;
            const std::int64_t before = k > 0 ? polygon[k - 1] : polygon[m - 1] - n_;
            const std::int64_t after = k + 1 < m ? polygon[k + 1] : polygon[0] + n_;
            std::int64_t i0 = (before + polygon[k]) / 2;
            std::int64_t i1 = (polygon[k] + after) / 2;
            if (i0 < 0) {
                i0 += n_;
                i1 += n_;
            }
            const Vec b = vertices[k].b - origin_;
            const Vec c0 = Middle(vertices[(k + m - 1) % m].b, vertices[k].b) - origin_;
            const Vec c3 = Middle(vertices[k].b, vertices[(k + 1) % m].b) - origin_;
            const Vec v0 = at(i0) - origin_;
            const Vec v1 = at(i1) - origin_;
            const double target = Cross(c0, v0) / 2 + (sums_[static_cast<std::size_t>(i1)].swept -
                                                       sums_[static_cast<std::size_t>(i0)].swept) +
                                  Cross(v1, c3) / 2;
            const auto areaAt = [&](double alpha) {
                return SweptArea({c0, c0 + alpha * (b - c0), c3 + alpha * (b - c3), c3});
            };
            const double f0 = areaAt(0), f1 = areaAt(1), f2 = areaAt(2);
            const double qa = (f2 - 2 * f1 + f0) / 2;
            const double qb = f1 - f0 - qa;
            const double qc = f0 - target;
            double alpha = -1;
            if (std::fabs(qa) < 1e-15) {
                if (std::fabs(qb) > 1e-15)
                    alpha = -qc / qb;
            } else if (const double disc = qb * qb - 4 * qa * qc; disc >= 0) {
                const double root = std::sqrt(disc);
                for (const double candidate : {(-qb - root) / (2 * qa), (-qb + root) / (2 * qa)})
                    if (candidate >= kLeastAlpha && candidate <= kMostAlpha && (alpha < 0 || candidate < alpha))
                        alpha = candidate;
            }
            // Where no alpha from 0.55 to 1.15 gives the area, the one of them that comes nearest.
            if (!(alpha >= kLeastAlpha && alpha <= kMostAlpha)) {
                alpha = vertices[k].alpha;
                double nearest = std::fabs(areaAt(alpha) - target);
                for (const double candidate : {kLeastAlpha, kMostAlpha})
                    if (const double miss = std::fabs(areaAt(candidate) - target); miss < nearest) {
                        nearest = miss;
                        alpha = candidate;
                    }
            }
            vertices[k].alpha = alpha;
        }
    }

    Piece curveAt(const std::vector<Smoothed>& v, std::size_t k) const
    {
        const std::size_t m = v.size();
        const Vec b = v[k].b;
        const Vec c0 = Middle(v[(k + m - 1) % m].b, b);
        const Vec c3 = Middle(b, v[(k + 1) % m].b);
        return {true, {c0, c0 + v[k].alpha * (b - c0), c3 + v[k].alpha * (b - c3), c3}};
    }

    // Points along a piece no further apart than the sampling step, ends included.
    void samples(const Piece& piece, std::vector<Vec>& out) const
    {
        out.clear();
        const auto& c = piece.c;
        double legs = Length(c[3] - c[0]);
        if (piece.curve)
            legs = 3 * std::max({Length(c[1] - c[0]), Length(c[2] - c[1]), Length(c[3] - c[2])});
        const int count = std::clamp(int(std::ceil(std::min(legs / sample_, 1e7))), 1, 10'000'000);
        for (int i = 0; i <= count; ++i) {
            const double t = double(i) / count;
            out.push_back(piece.curve ? BezierAt(c, t) : c[0] + t * (c[3] - c[0]));
        }
    }

    bool nearLoop(const Piece& piece)
    {
        samples(piece, scratch_);
        // A sample no further from the last one measured than that one's room within the limit is within it too.
        double room = -1;
        Vec measured;
        for (const Vec& p : scratch_) {
            if (room >= 0 && Length(p - measured) <= room)
                continue;
            const double d = grid_.distance(p, fitLimit_);
            if (d < 0)
                return false;
            room = std::max(fitLimit_ - d, 0.0);
            measured = p;
        }
        return true;
    }

    // The boxes of the samples' chords in blocks, for nearSamples.
    static constexpr std::size_t kBlock = 16;
    void boxSamples()
    {
        boxes_.clear();
        for (std::size_t i = 0; i + 1 < scratch_.size(); i += kBlock) {
            Vec low = scratch_[i];
            Vec high = low;
            for (std::size_t j = i; j <= std::min(i + kBlock, scratch_.size() - 1); ++j) {
                low = {std::min(low.x, scratch_[j].x), std::min(low.y, scratch_[j].y)};
                high = {std::max(high.x, scratch_[j].x), std::max(high.y, scratch_[j].y)};
            }
            boxes_.emplace_back(low, high);
        }
    }

    // Whether p lies within the fit's limit of the sampled curve (boxSamples() run on the samples).
    bool nearSamples(Vec p) const
    {
        const double limit = 0.9 * options_.tolerance - sample_ / 8;
        const double limit2 = limit * limit;
        // Samples lie no further apart than the sampling step: one further than the limit and a step from p
        // cannot be within it, nor can the chord to the next.
        const double far2 = (limit + sample_) * (limit + sample_);
        for (std::size_t i = 0; i + 1 < scratch_.size(); ++i) {
            // Whole blocks of samples whose box lies beyond the limit are passed over.
            if (i % kBlock == 0) {
                const auto& [low, high] = boxes_[i / kBlock];
                const double dx = std::max({low.x - p.x, p.x - high.x, 0.0});
                const double dy = std::max({low.y - p.y, p.y - high.y, 0.0});
                if (dx * dx + dy * dy > limit2) {
                    i += kBlock - 1;
                    continue;
                }
            }
            const Vec a = scratch_[i];
            const Vec d = a - p;
            if (Dot(d, d) > far2 && Dot(scratch_[i + 1] - p, scratch_[i + 1] - p) > far2)
                continue;
            const Vec e = scratch_[i + 1] - a;
            const double e2 = Dot(e, e);
            const double t = e2 > 0 ? std::clamp(Dot(p - a, e) / e2, 0.0, 1.0) : 0;
            const Vec q = a + t * e - p;
            if (Dot(q, q) <= limit2)
                return true;
        }
        return false;
    }

    // The one curve for the vertices first .. last (all curves, turning one way, less than 179 degrees in all),
    // with the same area as theirs, or nothing.
    bool joined(const std::vector<Smoothed>& v, std::size_t first, std::size_t count, Piece& out)
    {
        const std::size_t m = v.size();
        const auto vertex = [&](std::size_t k) { return v[(first + k) % m].b; };
        const Vec before = v[(first + m - 1) % m].b;
        const Vec after = v[(first + count) % m].b;
        const Vec p0 = Middle(before, vertex(0));
        const Vec p3 = Middle(vertex(count - 1), after);
        const Vec t0 = vertex(0) - p0;
        const Vec t1 = p3 - vertex(count - 1);
        double turn = 0;
        double sign = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const Vec a = vertex(k) - (k == 0 ? before : vertex(k - 1));
            const Vec b = (k + 1 == count ? after : vertex(k + 1)) - vertex(k);
            const double angle = std::atan2(Cross(a, b), Dot(a, b));
            if (angle * sign < 0)
                return false;
            if (angle != 0)
                sign = angle;
            turn += std::fabs(angle);
        }
        if (turn >= 179.0 / 180 * 3.141592653589793)
            return false;
        const double det = Cross(t0, t1);
        if (std::fabs(det) < 1e-12)
            return false;
        // Where the tangents at the two ends meet: p0 + lambda t0 = p3 - mu t1.
        const Vec d = p3 - p0;
        const double lambda = Cross(d, t1) / det;
        const double mu = Cross(t0, d) / det;
        if (lambda <= 0 || mu <= 0)
            return false;
        const Vec o = p0 + lambda * t0;
        double area = 0;
        for (std::size_t k = 0; k < count; ++k) {
            auto c = curveAt(v, (first + k) % m).c;
            for (Vec& point : c)
                point = point - p0;
            area += SweptArea(c);
        }
        const auto areaAt = [&](double alpha) {
            const std::array<Vec, 4> c{Vec{}, alpha * (o - p0), (p3 - p0) + alpha * (o - p3), p3 - p0};
            return SweptArea(c);
        };
        const double f0 = areaAt(0);
        const double f1 = areaAt(1);
        const double f2 = areaAt(2);
        const double qa = (f2 - 2 * f1 + f0) / 2;
        const double qb = f1 - f0 - qa;
        const double qc = f0 - area;
        double alpha = -1;
        if (std::fabs(qa) < 1e-15) {
            if (std::fabs(qb) > 1e-15)
                alpha = -qc / qb;
        } else if (const double disc = qb * qb - 4 * qa * qc; disc >= 0) {
            const double root = std::sqrt(disc);
            for (const double candidate : {(-qb - root) / (2 * qa), (-qb + root) / (2 * qa)})
                if (candidate > 0 && candidate <= 4.0 / 3 && (alpha < 0 || candidate < alpha))
                    alpha = candidate;
        }
        if (!(alpha > 0 && alpha <= 4.0 / 3))
            return false;
        out = {true, {p0, p0 + alpha * (o - p0), p3 + alpha * (o - p3), p3}};
        // Tangents that meet far away make control points no curve of these pixels needs.
        const double reach = 2 * Length(d) + 4;
        if (Length(out.c[1] - p0) > reach || Length(out.c[2] - p3) > reach)
            return false;
        if (!nearLoop(out))
            return false;
        boxSamples();
        // The joined curve passes near the curves it stands for: their ends and their middles.
        for (std::size_t k = 0; k < count; ++k) {
            const Piece own = curveAt(v, (first + k) % m);
            if ((k > 0 && !nearSamples(own.c[0])) || !nearSamples(BezierAt(own.c, 0.5)))
                return false;
        }
        return true;
    }

    // The rule for alpha makes the curve touch the square around its vertex; where that strays too far from the
    // pixels, the nearest alpha that keeps to them, tried in steps of 0.05 on either side, up to alphaMax.
    bool bendToFit(std::vector<Smoothed>& v, std::size_t k, Piece& piece)
    {
        const double own = v[k].alpha;
        for (int step = 1; step <= 9; ++step) {
            for (const double alpha : {own + 0.05 * step, own - 0.05 * step}) {
                if (alpha < 0.3 || alpha > options_.alphaMax)
                    continue;
                v[k].alpha = alpha;
                piece = curveAt(v, k);
                if (nearLoop(piece))
                    return true;
            }
        }
        v[k].alpha = own;
        piece = curveAt(v, k);
        return false;
    }

    // The pieces: a corner's two lines (straight on to the next vertex where it is a corner too), and each run of
    // curves between corners joined greedily, from the first corner on (from vertex 0 where there is none).
    bool joinAndCheck(std::vector<Smoothed>& v, std::vector<Piece>& pieces)
    {
        const std::size_t m = v.size();
        std::size_t first = 0;
        while (first < m && !v[first].corner)
            ++first;
        const bool anyCorner = first < m;
        if (!anyCorner)
            first = 0;
        pieces.clear();
        const auto vertex = [&](std::size_t i) -> const Smoothed& { return v[(first + i) % m]; };
        const auto middle = [&](std::size_t i) { return Middle(vertex(i).b, vertex(i + 1).b); };
        Vec at = middle(m - 1);
        // A line to `to`; where it strays, the vertex `owner` is noted.
        const auto line = [&](Vec to, std::size_t owner) {
            const Piece piece{false, {at, at, to, to}};
            pieces.push_back(piece);
            at = to;
            if (!nearLoop(piece))
                failed_.push_back(owner % m);
            return true;
        };
        std::size_t i = 0;
        if (anyCorner) {
            at = vertex(0).b;
            if (!vertex(1).corner)
                line(middle(0), first);
            i = 1;
        }
        while (i < m) {
            if (vertex(i).corner) {
                line(vertex(i).b, first + i);
                if (!vertex(i + 1).corner)
                    line(middle(i), first + i);
                ++i;
                continue;
            }
            std::size_t run = 1;
            while (i + run < m && !vertex(i + run).corner)
                ++run;
            for (std::size_t taken = 0; taken < run;) {
                const std::size_t from = (first + i + taken) % m;
                Piece piece = curveAt(v, from);
                if (!nearLoop(piece) && !bendToFit(v, from, piece)) {
                    failed_.push_back(from);
                    pieces.push_back(piece);
                    at = piece.c[3];
                    ++taken;
                    continue;
                }
                std::size_t length = 1;
                Piece longer;
                while (taken + length < run && joined(v, from, length + 1, longer)) {
                    piece = longer;
                    ++length;
                }
                pieces.push_back(piece);
                at = piece.c[3];
                taken += length;
            }
            i += run;
        }
        if (anyCorner)
            line(vertex(0).b, first);
        return !pieces.empty();
    }

    const Path& path_;
    const EdgeGrid& grid_;
    const CurveOptions& options_;
    std::int64_t n_;
    double r_;
    double moved_;
    double sample_ = 0;
    double fitLimit_ = 0;
    Vec origin_;
    std::vector<Sums> sums_;
    std::vector<std::int64_t> reach_;
    std::vector<Vec> scratch_;
    std::vector<std::pair<Vec, Vec>> boxes_;
    std::vector<std::size_t> failed_;  // vertices whose pieces stray from the pixels
};

CurvePoint OnGrid(Vec p, std::int64_t pitch)
{
    return {std::llround(p.x * double(pitch)), std::llround(p.y * double(pitch))};
}

CurvePoint CornerOnGrid(GridPoint p, std::int64_t pitch) { return {p.x * pitch, p.y * pitch}; }

void AddChord(std::vector<CurvePoint>& chords, CurvePoint p)
{
    if (chords.empty() || !(chords.back() == p))
        chords.push_back(p);
}

// The exact loop's corners as lines.
CurveLoop ExactCurveLoop(const Loop& loop, std::int64_t pitch)
{
    CurveLoop out;
    out.fitted = false;
    out.start = CornerOnGrid(loop.front(), pitch);
    for (std::size_t i = 1; i <= loop.size(); ++i) {
        const CurvePoint p = CornerOnGrid(loop[i % loop.size()], pitch);
        out.pieces.push_back({false, p, p, p});
    }
    for (const GridPoint& corner : loop)
        out.chords.push_back(CornerOnGrid(corner, pitch));
    return out;
}

// The chords of a curve from c[0] to c[3], its end included: halved until each part's control points lie within
// `limit` of its chord, so the part itself does (it lies in their hull).
void FlattenCurve(std::array<Vec, 4> c, double limit, std::vector<CurvePoint>& chords, int depth = 0)
{
    const Vec chord = c[3] - c[0];
    const double length = Length(chord);
    const auto off = [&](Vec p) {
        return length > 1e-9 ? std::fabs(Cross(chord, p - c[0])) / length : Length(p - c[0]);
    };
    if (depth >= 16 || (off(c[1]) <= limit && off(c[2]) <= limit)) {
        AddChord(chords, {std::llround(c[3].x), std::llround(c[3].y)});
        return;
    }
    // de Casteljau at one half.
    const Vec ab = Middle(c[0], c[1]), bc = Middle(c[1], c[2]), cd = Middle(c[2], c[3]);
    const Vec abc = Middle(ab, bc), bcd = Middle(bc, cd);
    const Vec mid = Middle(abc, bcd);
    FlattenCurve({c[0], ab, abc, mid}, limit, chords, depth + 1);
    FlattenCurve({mid, bcd, cd, c[3]}, limit, chords, depth + 1);
}

// Each curve flattened into chords no further than `limit` nanometres from it.
void Flatten(CurveLoop& loop, double limit)
{
    loop.chords.clear();
    loop.chords.push_back(loop.start);
    CurvePoint from = loop.start;
    const auto v = [](CurvePoint p) { return Vec{double(p.x), double(p.y)}; };
    for (const CurvePiece& piece : loop.pieces) {
        if (piece.curve)
            FlattenCurve({v(from), v(piece.control1), v(piece.control2), v(piece.end)}, limit, loop.chords);
        AddChord(loop.chords, piece.end);
        from = piece.end;
    }
    if (loop.chords.size() > 1 && loop.chords.back() == loop.chords.front())
        loop.chords.pop_back();
}

// How far in nanometres a chord may lie from the curve it flattens: a tenth of the tolerance, less the rounding of
// its ends to whole nanometres.
double ChordLimit(const CurveOptions& options)
{
    return std::max(0.1 * options.tolerance * double(options.pitch) - 1.0, 0.5);
}

}  // namespace

CurveLoop FitLoop(const Loop& loop, const CurveOptions& options)
{
    const std::int64_t pitch = options.pitch;
    const Path path = UnitSteps(loop);
    const EdgeGrid grid(path);
    double area = 0;  // the exact loop's, in pixels, signed by its way round
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const GridPoint a = loop[i];
        const GridPoint b = loop[(i + 1) % loop.size()];
        area += (double(a.x) * b.y - double(b.x) * a.y) / 2;
    }
    std::vector<Piece> pieces;
    // The paper's square of half a pixel first; where the fit strays past the tolerance, smaller squares keep it
    // nearer the pixels, and the exact loop is the last resort.
    const double first = std::min(0.5, options.tolerance);
    static constexpr std::array<std::pair<double, double>, 3> kTries = {
        std::pair{1.0, 1.0}, std::pair{0.6, 0.5}, std::pair{0.3, 0.3}};
    for (const auto& [square, moved] : kTries) {
        LoopFit fit(path, grid, options, square * first, moved * first);
        if (!fit.run(pieces))
            continue;
        CurveLoop out;
        out.start = OnGrid(pieces.front().c[0], pitch);
        for (const Piece& piece : pieces)
            out.pieces.push_back({piece.curve, OnGrid(piece.c[1], pitch), OnGrid(piece.c[2], pitch),
                                  OnGrid(piece.c[3], pitch)});
        out.pieces.back().end = out.start;
        Flatten(out, ChordLimit(options));
        // A loop narrower than the tolerance could be fitted flat, to a line: a fit must keep most of its area.
        double fitted = 0;
        for (std::size_t i = 0; i < out.chords.size(); ++i) {
            const CurvePoint a = out.chords[i];
            const CurvePoint b = out.chords[(i + 1) % out.chords.size()];
            fitted += (double(a.x) * double(b.y) - double(b.x) * double(a.y)) / 2;
        }
        fitted /= double(pitch) * double(pitch);
        if (fitted * area <= 0 || std::fabs(fitted - area) > 0.5 * std::fabs(area))
            continue;
        out.pieces.shrink_to_fit();
        out.chords.shrink_to_fit();
        return out;
    }
    return ExactCurveLoop(loop, pitch);
}

CurveRegion FitRegion(const Region& region, const CurveOptions& options)
{
    CurveRegion fitted;
    fitted.loops.reserve(1 + region.holes.size());
    fitted.loops.push_back(FitLoop(region.outer, options));
    for (const Loop& hole : region.holes)
        fitted.loops.push_back(FitLoop(hole, options));
    // A region none of whose loops could be fitted is its exact outline.
    fitted.exact = std::none_of(fitted.loops.begin(), fitted.loops.end(), [](const CurveLoop& l) { return l.fitted; });
    if (fitted.exact)
        fitted.loops.clear();
    return fitted;
}

CurveCounts CountPieces(const CurveRegion& fitted, const Region& exact)
{
    CurveCounts counts;
    if (fitted.exact) {
        counts.lines = exact.outer.size();
        for (const Loop& hole : exact.holes)
            counts.lines += hole.size();
        return counts;
    }
    for (const CurveLoop& loop : fitted.loops)
        for (const CurvePiece& piece : loop.pieces)
            ++(piece.curve ? counts.curves : counts.lines);
    return counts;
}

namespace {

using Wide = __int128;

int Orientation(CurvePoint a, CurvePoint b, CurvePoint c)
{
    const Wide value = Wide(b.x - a.x) * (c.y - a.y) - Wide(b.y - a.y) * (c.x - a.x);
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}

bool Within(CurvePoint a, CurvePoint b, CurvePoint p)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Whether the closed segments ab and cd have a point in common.
bool Meet(CurvePoint a, CurvePoint b, CurvePoint c, CurvePoint d)
{
    const int o1 = Orientation(a, b, c);
    const int o2 = Orientation(a, b, d);
    const int o3 = Orientation(c, d, a);
    const int o4 = Orientation(c, d, b);
    if (o1 != o2 && o3 != o4 && o1 * o2 <= 0 && o3 * o4 <= 0)
        return true;
    return (o1 == 0 && Within(a, b, c)) || (o2 == 0 && Within(a, b, d)) || (o3 == 0 && Within(c, d, a)) ||
           (o4 == 0 && Within(c, d, b));
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct ChordRef {
    std::int32_t region;
    std::int32_t loop;
    std::int32_t index;
    CurvePoint a;  // the chord, from point index to the next
    CurvePoint b;
};

}  // namespace

void KeepCrossingRegionsExact(std::vector<CurveRegion>& fitted, const std::vector<Region>& exact,
                              std::int64_t pitch, int threads)
{
    const std::size_t count = fitted.size();
    std::vector<std::vector<std::vector<CurvePoint>>> exactLoops(count);
    const std::int64_t cell = pitch;
    const std::size_t parts = static_cast<std::size_t>(std::clamp(threads, 1, 64));
    std::vector<char> fresh(count, 0);
    for (int round = 0;; ++round) {
        // Every chord of the regions this round looks at: in the first round all of them; later, the regions made
        // exact in the last one (pairs already tested keep their answer) and the fitted ones they may meet.
        std::vector<ChordRef> chords;
        std::vector<char> freshChord;
        for (std::size_t r = 0; r < count; ++r) {
            if (round > 0 && fitted[r].exact && !fresh[r])
                continue;
            if (fitted[r].exact && exactLoops[r].empty()) {
                std::vector<CurvePoint> outer;
                for (const GridPoint& p : exact[r].outer)
                    outer.push_back(CornerOnGrid(p, pitch));
                exactLoops[r].push_back(std::move(outer));
                for (const Loop& hole : exact[r].holes) {
                    std::vector<CurvePoint> points;
                    for (const GridPoint& p : hole)
                        points.push_back(CornerOnGrid(p, pitch));
                    exactLoops[r].push_back(std::move(points));
                }
            }
            const std::size_t loops = fitted[r].exact ? exactLoops[r].size() : fitted[r].loops.size();
            for (std::size_t l = 0; l < loops; ++l) {
                const std::vector<CurvePoint>& points = fitted[r].exact ? exactLoops[r][l] : fitted[r].loops[l].chords;
                for (std::size_t i = 0; i < points.size(); ++i) {
                    chords.push_back({std::int32_t(r), std::int32_t(l), std::int32_t(i), points[i],
                                      points[(i + 1) % points.size()]});
                    freshChord.push_back(round > 0 && fresh[r]);
                }
            }
        }
        const auto loopSize = [&](const ChordRef& ref) {
            const std::size_t r = static_cast<std::size_t>(ref.region);
            const std::size_t l = static_cast<std::size_t>(ref.loop);
            return fitted[r].exact ? exactLoops[r][l].size() : fitted[r].loops[l].chords.size();
        };
        // The plane's cell columns are shared among the threads, column x to thread x mod parts: each finds the
        // chords in its own cells, sorts them by cell and tests the pairs in each, marking its own list.
        std::vector<std::vector<char>> marks(parts, std::vector<char>(count, 0));
        const auto work = [&](std::size_t part) {
            std::vector<std::pair<std::uint64_t, std::uint32_t>> cells;
            const auto addChord = [&](std::uint32_t id, const std::vector<std::uint64_t>* hot) {
                const CurvePoint a = chords[id].a;
                const CurvePoint b = chords[id].b;
                const std::int64_t steps = std::max(std::llabs(b.x - a.x), std::llabs(b.y - a.y)) / (cell / 2) + 1;
                std::uint64_t lastKey = ~std::uint64_t{0};
                for (std::int64_t s = 0; s < steps; ++s) {
                    const CurvePoint p{a.x + (b.x - a.x) * s / steps, a.y + (b.y - a.y) * s / steps};
                    const CurvePoint q{a.x + (b.x - a.x) * (s + 1) / steps, a.y + (b.y - a.y) * (s + 1) / steps};
                    for (std::int64_t cx = FloorDiv(std::min(p.x, q.x), cell); cx <= FloorDiv(std::max(p.x, q.x), cell);
                         ++cx) {
                        if (static_cast<std::size_t>(((cx % std::int64_t(parts)) + std::int64_t(parts)) %
                                                     std::int64_t(parts)) != part)
                            continue;
                        for (std::int64_t cy = FloorDiv(std::min(p.y, q.y), cell);
                             cy <= FloorDiv(std::max(p.y, q.y), cell); ++cy) {
                            const std::uint64_t key = (std::uint64_t(std::uint32_t(cx)) << 32) | std::uint32_t(cy);
                            if (key != lastKey && (!hot || std::binary_search(hot->begin(), hot->end(), key)))
                                cells.push_back({key, id});
                            lastKey = key;
                        }
                    }
                }
            };
            if (round == 0) {
                for (std::uint32_t id = 0; id < chords.size(); ++id)
                    addChord(id, nullptr);
            } else {
                for (std::uint32_t id = 0; id < chords.size(); ++id)
                    if (freshChord[id])
                        addChord(id, nullptr);
                std::vector<std::uint64_t> hot;
                for (const auto& entry : cells)
                    hot.push_back(entry.first);
                std::sort(hot.begin(), hot.end());
                hot.erase(std::unique(hot.begin(), hot.end()), hot.end());
                for (std::uint32_t id = 0; id < chords.size(); ++id)
                    if (!freshChord[id])
                        addChord(id, &hot);
            }
            std::sort(cells.begin(), cells.end());
            cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
            std::vector<char>& crossing = marks[part];
            for (std::size_t begin = 0; begin < cells.size();) {
                std::size_t end = begin;
                while (end < cells.size() && cells[end].first == cells[begin].first)
                    ++end;
                for (std::size_t i = begin; i < end; ++i) {
                    const ChordRef& u = chords[cells[i].second];
                    const std::size_t ur = static_cast<std::size_t>(u.region);
                    for (std::size_t j = i + 1; j < end; ++j) {
                        const ChordRef& w = chords[cells[j].second];
                        const std::size_t wr = static_cast<std::size_t>(w.region);
                        if (fitted[ur].exact && fitted[wr].exact)
                            continue;
                        if ((crossing[ur] || fitted[ur].exact) && (crossing[wr] || fitted[wr].exact))
                            continue;
                        const CurvePoint a = u.a, b = u.b, c = w.a, d = w.b;
                        if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
                            std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y))
                            continue;
                        bool meet = false;
                        if (u.region == w.region && u.loop == w.loop) {
                            const std::size_t un = loopSize(u);
                            const std::size_t ui = static_cast<std::size_t>(u.index);
                            const std::size_t wi = static_cast<std::size_t>(w.index);
                            if (ui == wi)
                                continue;
                            if ((ui + 1) % un == wi || (wi + 1) % un == ui) {
                                // Neighbours share an end: they meet elsewhere only by folding back on each other.
                                const bool forward = (ui + 1) % un == wi;
                                const CurvePoint shared = forward ? b : a;
                                const CurvePoint p = forward ? a : b;
                                const CurvePoint q = forward ? d : c;
                                meet = un < 3 || (Orientation(p, shared, q) == 0 &&
                                                  (Wide(p.x - shared.x) * (q.x - shared.x) +
                                                   Wide(p.y - shared.y) * (q.y - shared.y)) > 0);
                            } else {
                                meet = Meet(a, b, c, d);
                            }
                        } else {
                            meet = Meet(a, b, c, d);
                        }
                        if (meet) {
                            if (!fitted[ur].exact)
                                crossing[ur] = 1;
                            if (!fitted[wr].exact)
                                crossing[wr] = 1;
                        }
                    }
                }
                begin = end;
            }
        };
        std::vector<std::thread> workers;
        for (std::size_t t = 1; t < parts; ++t)
            workers.emplace_back(work, t);
        work(0);
        for (std::thread& worker : workers)
            worker.join();
        bool changed = false;
        for (std::size_t r = 0; r < count; ++r) {
            char crossing = 0;
            for (const std::vector<char>& own : marks)
                crossing |= own[r];
            fresh[r] = crossing;
            if (crossing) {
                fitted[r].exact = true;
                changed = true;
            }
        }
        if (!changed)
            return;
    }
}

namespace {

// A chord of a set of loops listed in one cell of the plane it passes (cells a pixel on a side).
struct CellChord {
    std::uint64_t key;
    std::uint32_t loop;
    std::uint32_t index;
    bool operator<(const CellChord& o) const { return std::tie(key, loop, index) < std::tie(o.key, o.loop, o.index); }
    bool operator==(const CellChord& o) const = default;
};

using LoopPoints = std::vector<const std::vector<CurvePoint>*>;

// A few chords in a row of one loop, and their box.
struct ChordRun {
    CurvePoint low;
    CurvePoint high;
    std::uint32_t loop;
    std::uint32_t first;
    std::uint32_t count;
};

// A set of loops: its chords in runs ordered by their left sides (or listed by cell, to find where the set crosses
// itself), and its box in nanometres.
struct CellChords {
    LoopPoints loops;
    std::vector<const Loop*> corners;  // or exact loops, their corners at `pitch`
    std::int64_t pitch = 1;
    std::vector<CellChord> cells;
    std::vector<ChordRun> runs;
    std::int64_t widest = 0;  // the widest run's width

    std::size_t loopCount() const { return loops.empty() ? corners.size() : loops.size(); }
    std::size_t size(std::size_t l) const { return loops.empty() ? corners[l]->size() : loops[l]->size(); }
    CurvePoint at(std::size_t l, std::size_t i) const
    {
        if (loops.empty()) {
            const GridPoint g = (*corners[l])[i];
            return {g.x * pitch, g.y * pitch};
        }
        return (*loops[l])[i];
    }
    CurvePoint low{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()};
    CurvePoint high{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()};

    std::pair<CurvePoint, CurvePoint> chord(const CellChord& c) const
    {
        const std::vector<CurvePoint>& p = *loops[c.loop];
        return {p[c.index], p[(c.index + 1) % p.size()]};
    }
};

// Lists every chord in the cells it passes: the chord cut into steps no longer than half a cell, each step in the
// cells of its box, so that a point two chords share lies in a cell both are listed in.
void ListCells(CellChords& set, std::int64_t cell)
{
    set.cells.clear();
    for (std::size_t l = 0; l < set.loops.size(); ++l) {
        const std::vector<CurvePoint>& points = *set.loops[l];
        for (std::size_t i = 0; i < points.size(); ++i) {
            const CurvePoint a = points[i];
            const CurvePoint b = points[(i + 1) % points.size()];
            set.low = {std::min(set.low.x, a.x), std::min(set.low.y, a.y)};
            set.high = {std::max(set.high.x, a.x), std::max(set.high.y, a.y)};
            const std::int64_t steps = std::max(std::llabs(b.x - a.x), std::llabs(b.y - a.y)) / (cell / 2) + 1;
            std::uint64_t lastKey = ~std::uint64_t{0};
            for (std::int64_t s = 0; s < steps; ++s) {
                const CurvePoint p{a.x + (b.x - a.x) * s / steps, a.y + (b.y - a.y) * s / steps};
                const CurvePoint q{a.x + (b.x - a.x) * (s + 1) / steps, a.y + (b.y - a.y) * (s + 1) / steps};
                for (std::int64_t cx = FloorDiv(std::min(p.x, q.x), cell); cx <= FloorDiv(std::max(p.x, q.x), cell); ++cx)
                    for (std::int64_t cy = FloorDiv(std::min(p.y, q.y), cell); cy <= FloorDiv(std::max(p.y, q.y), cell);
                         ++cy) {
                        const std::uint64_t key = (std::uint64_t(std::uint32_t(cx)) << 32) | std::uint32_t(cy);
                        if (key != lastKey)
                            set.cells.push_back({key, std::uint32_t(l), std::uint32_t(i)});
                        lastKey = key;
                    }
            }
        }
    }
    std::sort(set.cells.begin(), set.cells.end());
    set.cells.erase(std::unique(set.cells.begin(), set.cells.end()), set.cells.end());
}

bool ChordsMeet(std::pair<CurvePoint, CurvePoint> u, std::pair<CurvePoint, CurvePoint> w)
{
    const auto [a, b] = u;
    const auto [c, d] = w;
    if (std::max(a.x, b.x) < std::min(c.x, d.x) || std::max(c.x, d.x) < std::min(a.x, b.x) ||
        std::max(a.y, b.y) < std::min(c.y, d.y) || std::max(c.y, d.y) < std::min(a.y, b.y))
        return false;
    return Meet(a, b, c, d);
}

// The set's chords in runs of eight along each loop, ordered by their left sides.
void ListRuns(CellChords& set)
{
    static constexpr std::uint32_t kRun = 8;
    set.runs.clear();
    for (std::size_t l = 0; l < set.loopCount(); ++l) {
        const std::uint32_t n = static_cast<std::uint32_t>(set.size(l));
        for (std::uint32_t first = 0; first < n; first += kRun) {
            const CurvePoint start = set.at(l, first);
            ChordRun run{start, start, std::uint32_t(l), first, std::min(kRun, n - first)};
            for (std::uint32_t i = first; i <= first + run.count; ++i) {
                const CurvePoint p = set.at(l, i % n);
                run.low = {std::min(run.low.x, p.x), std::min(run.low.y, p.y)};
                run.high = {std::max(run.high.x, p.x), std::max(run.high.y, p.y)};
            }
            set.low = {std::min(set.low.x, run.low.x), std::min(set.low.y, run.low.y)};
            set.high = {std::max(set.high.x, run.high.x), std::max(set.high.y, run.high.y)};
            set.widest = std::max(set.widest, run.high.x - run.low.x);
            set.runs.push_back(run);
        }
    }
    std::sort(set.runs.begin(), set.runs.end(), [](const ChordRun& a, const ChordRun& b) {
        return std::tie(a.low.x, a.loop, a.first) < std::tie(b.low.x, b.loop, b.first);
    });
    set.runs.shrink_to_fit();
}

// Whether a chord of one set meets a chord of the other: each run of the smaller set against the runs of the
// larger whose boxes meet its box.
bool SetsMeet(const CellChords& one, const CellChords& other)
{
    if (one.runs.empty() || other.runs.empty() || one.high.x < other.low.x || other.high.x < one.low.x ||
        one.high.y < other.low.y || other.high.y < one.low.y)
        return false;
    const CellChords& small = one.runs.size() <= other.runs.size() ? one : other;
    const CellChords& large = &small == &one ? other : one;
    for (const ChordRun& r : small.runs) {
        auto j = std::lower_bound(large.runs.begin(), large.runs.end(), r.low.x - large.widest,
                                  [](const ChordRun& c, std::int64_t x) { return c.low.x < x; });
        for (; j != large.runs.end() && j->low.x <= r.high.x; ++j) {
            if (j->high.x < r.low.x || j->high.y < r.low.y || r.high.y < j->low.y)
                continue;
            const std::size_t pn = small.size(r.loop);
            const std::size_t qn = large.size(j->loop);
            for (std::uint32_t a = r.first; a < r.first + r.count; ++a) {
                const std::pair u{small.at(r.loop, a), small.at(r.loop, (a + 1) % pn)};
                for (std::uint32_t b = j->first; b < j->first + j->count; ++b)
                    if (ChordsMeet(u, {large.at(j->loop, b), large.at(j->loop, (b + 1) % qn)}))
                        return true;
            }
        }
    }
    return false;
}

// Whether the loops of one set cross or touch themselves or each other, neighbours along a loop apart from the end
// they share.
bool CrossesItself(const CellChords& set)
{
    const std::vector<CellChord>& cells = set.cells;
    for (std::size_t begin = 0; begin < cells.size();) {
        std::size_t end = begin;
        while (end < cells.size() && cells[end].key == cells[begin].key)
            ++end;
        for (std::size_t i = begin; i < end; ++i)
            for (std::size_t j = i + 1; j < end; ++j) {
                const CellChord& u = cells[i];
                const CellChord& w = cells[j];
                const auto [a, b] = set.chord(u);
                const auto [c, d] = set.chord(w);
                if (u.loop == w.loop) {
                    const std::size_t un = set.loops[u.loop]->size();
                    const std::size_t ui = u.index;
                    const std::size_t wi = w.index;
                    if (ui == wi)
                        continue;
                    if ((ui + 1) % un == wi || (wi + 1) % un == ui) {
                        const bool forward = (ui + 1) % un == wi;
                        const CurvePoint shared = forward ? b : a;
                        const CurvePoint p = forward ? a : b;
                        const CurvePoint q = forward ? d : c;
                        if (un < 3 || (Orientation(p, shared, q) == 0 &&
                                       (Wide(p.x - shared.x) * (q.x - shared.x) +
                                        Wide(p.y - shared.y) * (q.y - shared.y)) > 0))
                            return true;
                        continue;
                    }
                }
                if (ChordsMeet({a, b}, {c, d}))
                    return true;
            }
        begin = end;
    }
    return false;
}

}  // namespace

// Threads kept for the window's batches. start(n, work) hands work(i) for every i below n to them and returns at
// once; wait(job) takes what is left of it on the caller's thread too and returns when all is done. run(n, work)
// does both, before any work started and not yet taken: the threads take from the newest such call first.
class CrossingWindow::Workers {
public:
    struct Job {
        std::function<void(std::size_t)> work;
        std::size_t n = 0;
        std::size_t take = 1;
        std::atomic<std::size_t> next{0};
        std::size_t done = 0;  // items run or given up, under the lock
        bool urgent = false;
        std::exception_ptr failure;
    };

    explicit Workers(int threads)
    {
        for (int t = 1; t < threads; ++t)
            threads_.emplace_back([this] { serve(); });
    }
    ~Workers()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    std::shared_ptr<Job> start(std::size_t n, std::function<void(std::size_t)> work, bool urgent = false)
    {
        auto job = std::make_shared<Job>();
        job->work = std::move(work);
        job->n = n;
        job->urgent = urgent;
        // Few items are taken one at a time, so that a few large regions still spread over the threads.
        job->take = std::clamp<std::size_t>(n / (4 * (threads_.size() + 1)), 1, kTake);
        if (n == 0)
            return job;
        {
            const std::lock_guard lock(mutex_);
            if (urgent)
                jobs_.insert(jobs_.begin(), job);
            else
                jobs_.push_back(job);
        }
        if (!threads_.empty())
            wake_.notify_all();
        return job;
    }

    void wait(Job& job)
    {
        take(job);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&job] { return job.done >= job.n; });
        if (job.failure)
            std::rethrow_exception(job.failure);
    }

    // What is left of the job is given up, and what the threads took of it finished.
    void cancel(Job& job)
    {
        const std::size_t was = job.next.exchange(job.n);
        std::unique_lock lock(mutex_);
        if (was < job.n)
            finished(job, job.n - was);
        done_.wait(lock, [&job] { return job.done >= job.n; });
    }

    template <class Work>
    void run(std::size_t n, Work&& work)
    {
        if (threads_.empty() || n < 2) {
            for (std::size_t i = 0; i < n; ++i)
                work(i);
            return;
        }
        const std::shared_ptr<Job> job = start(n, std::forward<Work>(work), true);
        wait(*job);
    }

private:
    static constexpr std::size_t kTake = 32;

    // Under the lock: `count` more items of the job done.
    void finished(Job& job, std::size_t count)
    {
        job.done += count;
        if (job.done >= job.n) {
            std::erase_if(jobs_, [&job](const std::shared_ptr<Job>& j) { return j.get() == &job; });
            done_.notify_all();
        }
    }

    void take(Job& job)
    {
        while (takeSome(job)) {
        }
    }

    // One share of the job run; false where none was left.
    bool takeSome(Job& job)
    {
        const std::size_t first = job.next.fetch_add(job.take);
        if (first >= job.n)
            return false;
        const std::size_t end = std::min(job.n, first + job.take);
        std::size_t count = end - first;
        try {
            for (std::size_t i = first; i < end; ++i)
                job.work(i);
        } catch (...) {
            const std::size_t was = job.next.exchange(job.n);
            const std::lock_guard lock(mutex_);
            if (!job.failure)
                job.failure = std::current_exception();
            if (was < job.n)
                count += job.n - was;
            finished(job, count);
            return false;
        }
        const std::lock_guard lock(mutex_);
        finished(job, count);
        return true;
    }

    void serve()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] {
                    if (stop_)
                        return true;
                    for (const std::shared_ptr<Job>& j : jobs_)
                        if (j->next.load() < j->n) {
                            job = j;
                            return true;
                        }
                    return false;
                });
                if (stop_)
                    return;
            }
            // A share at a time, so that urgent work started meanwhile is taken next.
            takeSome(*job);
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::shared_ptr<Job>> jobs_;  // the urgent ones first, newest first, then the others in turn
    bool stop_ = false;
};

// What a region needs while regions near it may still come in: its loops in runs, and its ink until claimed.
struct NearLoops {
    CellChords fit;
    CellChords exact;
    std::vector<std::array<std::int32_t, 3>> claims;  // its ink in blocks of rows: row, block, pixels
};

struct CrossingWindow::Entry {
    std::uint64_t index = 0;
    Region exact;
    CurveRegion fit;
    std::unique_ptr<NearLoops> near;
    std::vector<std::uint64_t> in;   // regions whose exact loops meet its fit
    std::vector<std::uint64_t> out;  // regions whose fits its exact loops meet
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // its pixels' box
    std::int32_t checked = 0;  // rows from here down are still to be found whole
    bool hasFit = false;
    bool exactNow = false;  // exact, for good
    bool whole = false;     // every region near it has come in
    bool settled = false;   // fitted, for good
    bool handed = false;
    bool gone = false;
    bool visiting = false;
};

// Regions added together, in their order, and their fitting on the threads.
struct CrossingWindow::Batch {
    std::vector<Entry*> entries;
    std::shared_ptr<Workers::Job> job;
};

// A region that came in and one that came in before it, near enough to meet, and what their loops do.
struct CrossingWindow::Pair {
    Entry* older;
    Entry* newer;
    bool fitsMeet = false;
    bool olderMeetsFit = false;  // the older one's exact loops meet the newer one's fit
    bool newerMeetsFit = false;
};

CrossingWindow::CrossingWindow(std::int32_t width, std::int32_t height, const CurveOptions& options, int threads,
                               OnDecided onDecided)
    : width_(width), height_(height), options_(options), pitch_(options.pitch),
      reach_(static_cast<std::int32_t>(std::ceil(options.tolerance)) + 1), margin_(2 * reach_),
      onDecided_(std::move(onDecided)), workers_(std::make_unique<Workers>(std::clamp(threads, 1, 64))),
      read_(static_cast<std::size_t>(std::max(height, 0)), 0)
{
    // Blocks as narrow as a few MiB of counts allow.
    while (std::int64_t(std::max(width, 1) / block_ + 1) * std::max(height, 1) > (std::int64_t{1} << 21))
        block_ *= 2;
    blocks_ = std::max(width, 1) / block_ + 1;
    unclaimed_.assign(static_cast<std::size_t>(std::max(height, 0)) * static_cast<std::size_t>(blocks_), 0);
    while (std::int64_t(width_ / bucket_ + 1) * (height_ / bucket_ + 1) > (std::int64_t{1} << 18))
        bucket_ *= 2;
    bucketColumns_ = width_ / bucket_ + 1;
    buckets_.resize(static_cast<std::size_t>(bucketColumns_) * static_cast<std::size_t>(height_ / bucket_ + 1));
}


void CrossingWindow::rowRead(std::int32_t row, const std::uint64_t* words)
{
    const std::int32_t count = (width_ + 63) / 64;
    std::int16_t* ink = &unclaimed_[static_cast<std::size_t>(row) * static_cast<std::size_t>(blocks_)];
    for (std::int32_t k = 0; k < count; ++k) {
        std::uint64_t word = words[k];
        if (k + 1 == count && width_ % 64 != 0)
            word &= ~(~std::uint64_t{0} >> (width_ % 64));
        ink[k * 64 / block_] = static_cast<std::int16_t>(ink[k * 64 / block_] + std::popcount(word));
    }
    read_[static_cast<std::size_t>(row)] = 1;
}

CrossingWindow::Entry* CrossingWindow::live(std::uint64_t index)
{
    // Regions still being fitted are not looked at yet.
    if (index < first_ || index >= ready_)
        return nullptr;
    Entry& entry = entries_[static_cast<std::size_t>(index - first_)];
    return entry.gone ? nullptr : &entry;
}

void CrossingWindow::add(std::vector<Region>& regions)
{
    const std::size_t count = regions.size();
    Batch& batch = batches_.emplace_back();
    batch.entries.reserve(count);
    const std::uint64_t start = first_ + entries_.size();
    for (std::size_t k = 0; k < count; ++k) {
        Entry& entry = entries_.emplace_back();
        entry.index = start + k;
        entry.exact = std::move(regions[k]);
        batch.entries.push_back(&entry);
    }
    regions.clear();
    held_ += count;
    mostHeld_ = std::max(mostHeld_, held_);
    // Each region fitted, its loops listed by cell, its own crossings found and its ink counted in blocks of rows,
    // on the threads while the caller goes on: the batch before is decided meanwhile, and the next one traced.
    Entry* const* list = batch.entries.data();
    batch.job = workers_->start(count, [this, list](std::size_t k) { prepare(*list[k]); });
    while (batches_.size() > 1)
        decideBatch();
}

CrossingWindow::~CrossingWindow()
{
    for (Batch& batch : batches_)
        workers_->cancel(*batch.job);
}

void CrossingWindow::prepare(Entry& e)
{
    const Region& r = e.exact;
    e.fit = FitRegion(r, options_);
    e.left = e.right = r.outer.front().x;
    e.top = e.bottom = r.outer.front().y;
    for (const GridPoint& p : r.outer) {
        e.left = std::min(e.left, p.x);
        e.right = std::max(e.right, p.x);
        e.top = std::min(e.top, p.y);
        e.bottom = std::max(e.bottom, p.y);
    }
    e.right -= 1;
    e.bottom -= 1;
    e.checked = std::max(e.top - margin_, 0);
    e.near = std::make_unique<NearLoops>();
    NearLoops& near = *e.near;
    std::vector<std::pair<std::int32_t, std::int32_t>> crossings;  // row, column of each upright edge
    const auto addLoop = [&](const Loop& loop) {
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const GridPoint a = loop[i];
            const GridPoint b = loop[(i + 1) % loop.size()];
            if (a.x == b.x)
                for (std::int32_t y = std::min(a.y, b.y); y < std::max(a.y, b.y); ++y)
                    crossings.emplace_back(y, a.x);
        }
        near.exact.corners.push_back(&loop);
    };
    addLoop(r.outer);
    for (const Loop& hole : r.holes)
        addLoop(hole);
    // In each row the upright edges, left to right, begin and end its runs of ink.
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
        const std::int32_t y = crossings[i].first;
        for (std::int32_t x = crossings[i].second; x < crossings[i + 1].second;) {
            const std::int32_t block = x / block_;
            const std::int32_t end = std::min(crossings[i + 1].second, (block + 1) * block_);
            if (!near.claims.empty() && near.claims.back()[0] == y && near.claims.back()[1] == block)
                near.claims.back()[2] += end - x;
            else
                near.claims.push_back({y, block, end - x});
            x = end;
        }
    }
    near.exact.pitch = pitch_;
    ListRuns(near.exact);
    e.hasFit = !e.fit.exact;
    e.exactNow = e.fit.exact;
    if (e.hasFit) {
        for (const CurveLoop& loop : e.fit.loops)
            near.fit.loops.push_back(&loop.chords);
        ListCells(near.fit, pitch_);
        e.exactNow = CrossesItself(near.fit);
        std::vector<CellChord>().swap(near.fit.cells);
        ListRuns(near.fit);
    }
}

void CrossingWindow::decideBatch()
{
    Batch& batch = batches_.front();
    workers_->wait(*batch.job);
    const std::size_t count = batch.entries.size();
    ready_ += count;
    // The regions each may meet: those listed in the cells its box reaches, come in before it.
    std::vector<Pair> pairs;
    std::vector<std::uint64_t> near;
    for (std::size_t k = 0; k < count; ++k) {
        Entry& e = *batch.entries[k];
        near.clear();
        forBuckets(e, [&](std::vector<std::uint64_t>& list) {
            near.insert(near.end(), list.begin(), list.end());
            list.push_back(e.index);
        });
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        for (const std::uint64_t other : near) {
            Entry* m = live(other);
            // A region whose every neighbour had come in is too far from this one to meet it.
            if (m == nullptr || m->whole || m->left > e.right + 2 * reach_ || e.left > m->right + 2 * reach_ ||
                m->top > e.bottom + 2 * reach_ || e.top > m->bottom + 2 * reach_)
                continue;
            if (m->exactNow && e.exactNow)
                continue;
            pairs.push_back({m, &e});
        }
    }
    workers_->run(pairs.size(), [&](std::size_t i) {
        Pair& pair = pairs[i];
        Entry& a = *pair.older;
        Entry& b = *pair.newer;
        if (a.hasFit && b.hasFit && SetsMeet(a.near->fit, b.near->fit)) {
            pair.fitsMeet = true;
            return;
        }
        if (b.hasFit && !b.exactNow)
            pair.olderMeetsFit = SetsMeet(a.near->exact, b.near->fit);
        if (a.hasFit && !a.exactNow)
            pair.newerMeetsFit = SetsMeet(b.near->exact, a.near->fit);
    });
    for (const Pair& pair : pairs) {
        Entry& a = *pair.older;
        Entry& b = *pair.newer;
        if (pair.fitsMeet) {
            markExact(a.index);
            markExact(b.index);
        }
        if (pair.olderMeetsFit) {
            if (a.exactNow) {
                markExact(b.index);
            } else {
                a.out.push_back(b.index);
                b.in.push_back(a.index);
            }
        }
        if (pair.newerMeetsFit) {
            if (b.exactNow) {
                markExact(a.index);
            } else {
                b.out.push_back(a.index);
                a.in.push_back(b.index);
            }
        }
    }
    // The new regions' ink is theirs now; the regions they made exact make theirs so too.
    for (std::size_t k = 0; k < count; ++k) {
        Entry& e = *batch.entries[k];
        for (const auto& [y, block, pixels] : e.near->claims) {
            std::int16_t& left = unclaimed_[static_cast<std::size_t>(y) * static_cast<std::size_t>(blocks_) +
                                            static_cast<std::size_t>(block)];
            left = static_cast<std::int16_t>(left - pixels);
        }
        std::vector<std::array<std::int32_t, 3>>().swap(e.near->claims);
    }
    batches_.pop_front();
    handOn();
#ifdef __GLIBC__
    // The worker threads' heaps keep the room of regions long handed on: it is given back now and then.
    if (++adds_ % 8 == 0)
        malloc_trim(0);
#endif
}

void CrossingWindow::markExact(std::uint64_t index)
{
    std::vector<std::uint64_t> todo{index};
    while (!todo.empty()) {
        Entry* e = live(todo.back());
        todo.pop_back();
        if (e == nullptr || (e->exactNow && e->out.empty()))
            continue;
        if (e->settled)
            throw std::logic_error("a region decided as fitted was made exact");
        e->exactNow = true;
        todo.insert(todo.end(), e->out.begin(), e->out.end());
        e->out.clear();
        e->in.clear();
    }
}

bool CrossingWindow::known(Entry& entry)
{
    if (entry.whole)
        return true;
    const std::int32_t last = std::min(entry.bottom + margin_, height_ - 1);
    const std::int32_t b0 = std::max(entry.left - margin_, 0) / block_;
    const std::int32_t b1 = std::min(entry.right + margin_, width_ - 1) / block_;
    while (entry.checked <= last && !allIn_) {
        const std::size_t row = static_cast<std::size_t>(entry.checked);
        if (!read_[row])
            return false;
        for (std::int32_t b = b0; b <= b1; ++b)
            if (unclaimed_[row * static_cast<std::size_t>(blocks_) + static_cast<std::size_t>(b)] != 0)
                return false;
        ++entry.checked;
    }
    // No region to come can meet it: its loops are no longer looked at, and the chords of its fitted loops are
    // flattened again when it is handed on.
    entry.whole = true;
    entry.near.reset();
    if (entry.exactNow)
        std::vector<CurveLoop>().swap(entry.fit.loops);
    for (CurveLoop& loop : entry.fit.loops)
        if (loop.fitted)
            std::vector<CurvePoint>().swap(loop.chords);
    return true;
}

template <class Use>
void CrossingWindow::forBuckets(const Entry& entry, Use&& use)
{
    const std::int32_t rows = height_ / bucket_ + 1;
    const std::int32_t c0 = std::clamp((entry.left - reach_) / bucket_, 0, bucketColumns_ - 1);
    const std::int32_t c1 = std::clamp((entry.right + reach_) / bucket_, 0, bucketColumns_ - 1);
    const std::int32_t r0 = std::clamp((entry.top - reach_) / bucket_, 0, rows - 1);
    const std::int32_t r1 = std::clamp((entry.bottom + reach_) / bucket_, 0, rows - 1);
    for (std::int32_t br = r0; br <= r1; ++br)
        for (std::int32_t bc = c0; bc <= c1; ++bc)
            use(buckets_[static_cast<std::size_t>(br) * static_cast<std::size_t>(bucketColumns_) +
                         static_cast<std::size_t>(bc)]);
}

void CrossingWindow::forget(Entry& entry)
{
    forBuckets(entry, [&entry](std::vector<std::uint64_t>& list) {
        const auto at = std::find(list.begin(), list.end(), entry.index);
        if (at != list.end()) {
            *at = list.back();
            list.pop_back();
        }
        if (list.empty())
            std::vector<std::uint64_t>().swap(list);
    });
    entry = Entry{};
    entry.gone = true;
    --held_;
}

void CrossingWindow::handOn()
{
    // The regions decided, from the next one to hand on.
    std::vector<Entry*> reached;
    std::vector<Entry*> decided;
    for (std::uint64_t index = next_;; ++index) {
        Entry* e = live(index);
        if (e == nullptr)
            break;
        if (!e->exactNow && !e->settled) {
            // Fitted for good once every region that reaches it through exact loops meeting fits is whole and
            // fitted too: nothing to come can make one of them exact.
            if (!known(*e))
                break;
            reached.assign(1, e);
            e->visiting = true;
            bool settled = true;
            for (std::size_t i = 0; i < reached.size() && settled; ++i)
                for (const std::uint64_t source : reached[i]->in) {
                    Entry* s = live(source);
                    if (s == nullptr || s->settled || s->visiting)
                        continue;
                    if (s->exactNow || !known(*s)) {
                        settled = false;
                        break;
                    }
                    s->visiting = true;
                    reached.push_back(s);
                }
            for (Entry* r : reached) {
                r->visiting = false;
                r->settled = settled;
            }
            if (!settled)
                break;
        }
        decided.push_back(e);
    }
    // The chords of the fitted loops put aside are flattened again on the threads, and the regions handed on.
    workers_->run(decided.size(), [&](std::size_t i) {
        Entry& e = *decided[i];
        e.fit.exact = e.exactNow;
        if (e.whole)
            for (CurveLoop& loop : e.fit.loops)
                if (loop.fitted)
                    Flatten(loop, ChordLimit(options_));
    });
    for (Entry* e : decided) {
        onDecided_(e->exact, e->fit);
        e->handed = true;
        ++next_;
        if (known(*e))
            forget(*e);
        else
            waiting_.push_back(e->index);
    }
    std::erase_if(waiting_, [this](std::uint64_t index) {
        Entry* e = live(index);
        if (e == nullptr)
            return true;
        if (!known(*e))
            return false;
        forget(*e);
        return true;
    });
    while (!entries_.empty() && entries_.front().gone) {
        entries_.pop_front();
        ++first_;
    }
}

void CrossingWindow::finish()
{
    while (!batches_.empty())
        decideBatch();
    allIn_ = true;
    handOn();
    if (!entries_.empty())
        throw std::logic_error("regions left undecided");
}

const std::vector<CurvePoint>& CurveFracture::operator()(const CurveRegion& region)
{
    joined_.clear();
    const std::size_t loops = region.loops.size();
    if (loops == 1) {
        joined_ = region.loops.front().chords;
        return joined_;
    }
    const auto& points = [&](std::size_t l) -> const std::vector<CurvePoint>& { return region.loops[l].chords; };
    // Each hole's highest point (then its leftmost), the holes in that order.
    std::vector<std::size_t> top(loops, 0);
    std::vector<std::size_t> order;
    for (std::size_t l = 1; l < loops; ++l) {
        const auto& p = points(l);
        for (std::size_t i = 1; i < p.size(); ++i)
            if (p[i].y < p[top[l]].y || (p[i].y == p[top[l]].y && p[i].x < p[top[l]].x))
                top[l] = i;
        order.push_back(l);
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const CurvePoint pa = points(a)[top[a]];
        const CurvePoint pb = points(b)[top[b]];
        return std::pair(pa.y, pa.x) < std::pair(pb.y, pb.x) || (pa == pb && a < b);
    });
    // Each hole's cut: a slit one nanometre wide from its top T up to the chord above, down at T's x and back up
    // one nanometre to the right, so that no two edges of the polygon meet. The chord above runs left to right (the
    // top of the outer loop, or the bottom of a hole), and the hole, counter-clockwise as seen, leaves T to the left
    // and comes back to it from the right: the walk goes down the slit's left side (`down`, on the chord, to T),
    // round the hole to `back` (on its last chord, one nanometre right of T) and up to `up` on the chord again.
    struct Cut {
        std::size_t loop;
        std::size_t index;
        double along;
        std::size_t hole;
        CurvePoint down;
        CurvePoint back;
        CurvePoint up;
    };
    std::vector<Cut> cuts;
    for (const std::size_t hole : order) {
        const auto& h = points(hole);
        const CurvePoint t = h[top[hole]];
        bool found = false;
        Cut best{};
        double bestY = 0;
        // Holes after this one lie no higher than its top: only the outer loop and holes already joined can have
        // a chord above it.
        for (std::size_t l = 0; l < loops; ++l) {
            const auto& p = points(l);
            for (std::size_t i = 0; i < p.size(); ++i) {
                const CurvePoint a = p[i];
                const CurvePoint b = p[(i + 1) % p.size()];
                // A chord with ink below it runs left to right; both sides of the slit meet the same one.
                if (t.x < a.x || t.x + 1 > b.x)
                    continue;
                const double f = double(t.x - a.x) / double(b.x - a.x);
                const double y = double(a.y) + f * double(b.y - a.y);
                if (y >= double(t.y) || (found && y <= bestY))
                    continue;
                found = true;
                bestY = y;
                const double g = double(t.x + 1 - a.x) / double(b.x - a.x);
                best = {l, i, f, hole, {t.x, std::llround(y)}, {}, {t.x + 1, std::llround(double(a.y) + g * double(b.y - a.y))}};
            }
        }
        if (!found)
            continue;
        const CurvePoint last = h[(top[hole] + h.size() - 1) % h.size()];
        // Where the hole comes back to T straight up (or from the left), one nanometre right of T lies outside it.
        best.back = last.x > t.x ? last : CurvePoint{t.x + 1, t.y};
        if (last.x > t.x + 1)
            best.back = {t.x + 1, t.y + std::llround(double(last.y - t.y) / double(last.x - t.x))};
        cuts.push_back(best);
    }
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) {
        return std::tie(a.loop, a.index, a.along, a.hole) < std::tie(b.loop, b.index, b.along, b.hole);
    });
    // Walks each loop from its start (a hole from its top), stepping into the holes cut into each chord on the way.
    struct Frame {
        std::size_t loop;
        std::size_t start;
        std::size_t step;
        std::size_t taken;  // cuts of the current chord walked into
        const Cut* cut;     // the cut that led here, for a hole
    };
    const auto cutsOn = [&](std::size_t loop, std::size_t index) {
        return std::equal_range(cuts.begin(), cuts.end(), std::pair(loop, index), [](const auto& x, const auto& y) {
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, Cut>)
                return std::pair(x.loop, x.index) < y;
            else
                return x < std::pair(y.loop, y.index);
        });
    };
    std::vector<Frame> frames{{0, 0, 0, 0, nullptr}};
    joined_.push_back(points(0)[0]);
    while (!frames.empty()) {
        Frame& f = frames.back();
        const auto& p = points(f.loop);
        const std::size_t index = (f.start + f.step) % p.size();
        const auto [from, to] = cutsOn(f.loop, index);
        if (f.taken < static_cast<std::size_t>(to - from)) {
            const Cut& c = *(from + static_cast<std::ptrdiff_t>(f.taken++));
            AddChord(joined_, c.down);
            AddChord(joined_, points(c.hole)[top[c.hole]]);
            frames.push_back({c.hole, top[c.hole], 0, 0, &c});
            continue;
        }
        ++f.step;
        f.taken = 0;
        if (f.step < p.size()) {
            AddChord(joined_, p[(f.start + f.step) % p.size()]);
            continue;
        }
        // Round the loop: a hole goes up its slit's right side.
        if (f.cut) {
            AddChord(joined_, f.cut->back);
            AddChord(joined_, f.cut->up);
        }
        frames.pop_back();
    }
    if (joined_.size() > 1 && joined_.back() == joined_.front())
        joined_.pop_back();
    return joined_;
}

}  // namespace tessoval
