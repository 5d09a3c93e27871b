// An oracle for traced outlines, independent of the tracer: regions found by a flood fill through pixel edges,
// the boundary of each region as unit edges with the ink on their right, the loops filled even-odd at every pixel
// centre. Each check returns the first fault it finds as text, or nothing when the outlines are right.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "shapes/Outlines.h"

namespace tessoval::testing {

struct InkGrid {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> ink;  // row by row from the top, 1 for ink

    bool at(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && ink[static_cast<std::size_t>(y * width + x)];
    }
    // The rows packed as the tracer reads them; `junk` sets the bits past the width, which must be ignored.
    std::vector<std::uint64_t> words(int row, bool junk = false) const
    {
        std::vector<std::uint64_t> packed(static_cast<std::size_t>((width + 63) / 64), 0);
        for (int x = 0; x < static_cast<int>(packed.size()) * 64; ++x)
            if (x < width ? at(x, row) : junk)
                packed[static_cast<std::size_t>(x / 64)] |= std::uint64_t{1} << (63 - x % 64);
        return packed;
    }
};

// '#' is ink, anything else background.
inline InkGrid Grid(const std::vector<std::string>& rows)
{
    InkGrid grid;
    grid.height = static_cast<int>(rows.size());
    grid.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    for (const std::string& row : rows)
        for (int x = 0; x < grid.width; ++x)
            grid.ink.push_back(x < static_cast<int>(row.size()) && row[static_cast<std::size_t>(x)] == '#');
    return grid;
}

struct Traced {
    std::vector<Region> regions;
    OutlineCounts counts;
    std::int32_t strokeWidth = 0;
};

inline Traced Trace(const InkGrid& grid, bool junk = false)
{
    Traced traced;
    OutlineTracer tracer(grid.width, grid.height, [&](const Region& region) { traced.regions.push_back(region); });
    for (int y = 0; y < grid.height; ++y)
        tracer.addRow(grid.words(y, junk).data());
    tracer.finish();
    traced.counts = tracer.counts();
    traced.strokeWidth = tracer.strokeWidth();
    return traced;
}

// The regions of ink joined through pixel edges, numbered in the order of their first pixel.
struct Components {
    std::vector<int> of;  // a pixel's region, -1 for background
    std::vector<std::vector<GridPoint>> pixels;
    std::vector<int> lastRow;

    int at(int x, int y, int width, int height) const
    {
        return x >= 0 && y >= 0 && x < width && y < height ? of[static_cast<std::size_t>(y * width + x)] : -1;
    }
};

inline Components FloodFill(const InkGrid& grid)
{
    Components c;
    c.of.assign(grid.ink.size(), -1);
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x) {
            if (!grid.at(x, y) || c.of[static_cast<std::size_t>(y * grid.width + x)] >= 0)
                continue;
            const int id = static_cast<int>(c.pixels.size());
            c.pixels.emplace_back();
            c.lastRow.push_back(y);
            std::vector<GridPoint> todo{{x, y}};
            c.of[static_cast<std::size_t>(y * grid.width + x)] = id;
            while (!todo.empty()) {
                const GridPoint p = todo.back();
                todo.pop_back();
                c.pixels[static_cast<std::size_t>(id)].push_back(p);
                c.lastRow.back() = std::max(c.lastRow.back(), p.y);
                for (const GridPoint d : {GridPoint{1, 0}, GridPoint{-1, 0}, GridPoint{0, 1}, GridPoint{0, -1}}) {
                    const GridPoint q{p.x + d.x, p.y + d.y};
                    if (grid.at(q.x, q.y) && c.of[static_cast<std::size_t>(q.y * grid.width + q.x)] < 0) {
                        c.of[static_cast<std::size_t>(q.y * grid.width + q.x)] = id;
                        todo.push_back(q);
                    }
                }
            }
        }
    return c;
}

namespace oracle {

inline bool Before(GridPoint a, GridPoint b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

inline std::string Text(GridPoint p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

// Twice the signed area; positive for a loop that runs clockwise as seen, y down.
inline std::int64_t DoubleArea(const Loop& loop)
{
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const GridPoint p = loop[i];
        const GridPoint q = loop[(i + 1) % loop.size()];
        sum += std::int64_t{p.x} * q.y - std::int64_t{q.x} * p.y;
    }
    return sum;
}

// A directed edge of unit length: from (x, y) east, west (to x - 1), south or north (to y - 1).
enum Direction { East, West, South, North };
inline std::int64_t UnitEdge(int x, int y, Direction d) { return ((std::int64_t{y} + 2) * 65536 + x + 2) * 4 + d; }

// The unit edges of a closed point list; nothing when one of its edges is not along a grid line.
inline std::optional<std::vector<std::int64_t>> UnitEdges(const Loop& loop)
{
    std::vector<std::int64_t> edges;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const GridPoint p = loop[i];
        const GridPoint q = loop[(i + 1) % loop.size()];
        if ((p.x != q.x) == (p.y != q.y))
            return std::nullopt;
        for (int x = p.x; x < q.x; ++x)
            edges.push_back(UnitEdge(x, p.y, East));
        for (int x = p.x; x > q.x; --x)
            edges.push_back(UnitEdge(x, p.y, West));
        for (int y = p.y; y < q.y; ++y)
            edges.push_back(UnitEdge(p.x, y, South));
        for (int y = p.y; y > q.y; --y)
            edges.push_back(UnitEdge(p.x, y, North));
    }
    return edges;
}

// The boundary of a region, with the region on the right of every edge.
inline std::vector<std::int64_t> BoundaryEdges(const Components& c, int id, int width, int height)
{
    std::vector<std::int64_t> edges;
    const auto in = [&](int x, int y) { return c.at(x, y, width, height) == id; };
    for (const GridPoint p : c.pixels[static_cast<std::size_t>(id)]) {
        if (!in(p.x, p.y - 1))
            edges.push_back(UnitEdge(p.x, p.y, East));
        if (!in(p.x + 1, p.y))
            edges.push_back(UnitEdge(p.x + 1, p.y, South));
        if (!in(p.x, p.y + 1))
            edges.push_back(UnitEdge(p.x + 1, p.y + 1, West));
        if (!in(p.x - 1, p.y))
            edges.push_back(UnitEdge(p.x, p.y + 1, North));
    }
    return edges;
}

// The pixels whose centres lie inside an odd number of the loops, within [x0, x1) x [y0, y1).
inline std::vector<std::uint8_t> FillEvenOdd(const std::vector<const Loop*>& loops, int x0, int y0, int x1, int y1)
{
    const int w = x1 - x0;
    std::vector<std::uint8_t> filled(static_cast<std::size_t>(std::max(0, w) * std::max(0, y1 - y0)), 0);
    std::vector<int> crossings;
    for (int y = y0; y < y1; ++y) {
        crossings.clear();
        for (const Loop* loop : loops)
            for (std::size_t i = 0; i < loop->size(); ++i) {
                const GridPoint p = (*loop)[i];
                const GridPoint q = (*loop)[(i + 1) % loop->size()];
                if (p.x == q.x && std::min(p.y, q.y) <= y && y < std::max(p.y, q.y))
                    crossings.push_back(p.x);
            }
        std::sort(crossings.begin(), crossings.end());
        std::size_t next = 0;
        bool inside = false;
        for (int x = x0; x < x1; ++x) {
            while (next < crossings.size() && crossings[next] <= x) {
                inside = !inside;
                ++next;
            }
            filled[static_cast<std::size_t>((y - y0) * w + (x - x0))] = inside;
        }
    }
    return filled;
}

// Faults of one loop on its own: corners only, along grid lines, each point once, within the picture.
inline std::string LoopFault(const Loop& loop, int width, int height)
{
    if (loop.size() < 4 || loop.size() % 2 != 0)
        return "a loop of " + std::to_string(loop.size()) + " points";
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const GridPoint p = loop[i];
        const GridPoint q = loop[(i + 1) % loop.size()];
        const GridPoint r = loop[(i + 2) % loop.size()];
        if (p.x < 0 || p.y < 0 || p.x > width || p.y > height)
            return "point " + Text(p) + " outside the picture";
        const bool horizontal = p.y == q.y && p.x != q.x;
        const bool vertical = p.x == q.x && p.y != q.y;
        const bool turns = horizontal ? (q.x == r.x && q.y != r.y) : (q.y == r.y && q.x != r.x);
        if ((!horizontal && !vertical) || !turns)
            return "no corner at " + Text(q);
    }
    std::vector<GridPoint> sorted = loop;
    std::sort(sorted.begin(), sorted.end(), Before);
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return "a loop passes " + Text(*std::adjacent_find(sorted.begin(), sorted.end())) + " twice";
    return {};
}

// A point where two edges along grid lines meet other than at a point that ends both, if there is one.
inline std::optional<GridPoint> Crossing(const std::vector<const Loop*>& loops)
{
    struct Span {
        int along;  // y of a horizontal edge, x of a vertical one
        int from;
        int to;
    };
    std::vector<Span> across, down;
    for (const Loop* loop : loops)
        for (std::size_t i = 0; i < loop->size(); ++i) {
            const GridPoint p = (*loop)[i];
            const GridPoint q = (*loop)[(i + 1) % loop->size()];
            if (p.y == q.y)
                across.push_back({p.y, std::min(p.x, q.x), std::max(p.x, q.x)});
            else
                down.push_back({p.x, std::min(p.y, q.y), std::max(p.y, q.y)});
        }
    const auto before = [](const Span& a, const Span& b) { return a.along != b.along ? a.along < b.along : a.from < b.from; };
    std::sort(across.begin(), across.end(), before);
    std::sort(down.begin(), down.end(), before);
    // Edges on one line share a stretch where one starts before those before it on that line have ended.
    const auto overlap = [](const std::vector<Span>& spans) -> const Span* {
        int reach = 0;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            if (i > 0 && spans[i].along == spans[i - 1].along) {
                if (spans[i].from < reach)
                    return &spans[i];
                reach = std::max(reach, spans[i].to);
            } else {
                reach = spans[i].to;
            }
        }
        return nullptr;
    };
    if (const Span* h = overlap(across))
        return GridPoint{h->from, h->along};
    if (const Span* v = overlap(down))
        return GridPoint{v->along, v->from};
    for (const Span& h : across) {
        auto v = std::lower_bound(down.begin(), down.end(), Span{h.from, std::numeric_limits<int>::min(), 0}, before);
        for (; v != down.end() && v->along <= h.to; ++v)
            if (v->from <= h.along && h.along <= v->to) {
                const bool endsBoth = (v->along == h.from || v->along == h.to) && (h.along == v->from || h.along == v->to);
                if (!endsBoth)
                    return GridPoint{v->along, h.along};
            }
    }
    return std::nullopt;
}

}  // namespace oracle

// Checks everything the tracer promises about the regions it gave for the grid.
inline std::string OutlineFault(const InkGrid& grid, const Traced& traced)
{
    using namespace oracle;
    const Components c = FloodFill(grid);
    if (traced.regions.size() != c.pixels.size())
        return std::to_string(traced.regions.size()) + " regions where the flood fill finds " +
               std::to_string(c.pixels.size());
    OutlineCounts counts;
    std::vector<bool> matched(c.pixels.size(), false);
    std::vector<const Loop*> all;
    std::vector<std::pair<int, int>> ends;  // (last row, region) in the order given
    for (const Region& region : traced.regions) {
        ++counts.regions;
        counts.holes += region.holes.size();
        std::vector<const Loop*> loops{&region.outer};
        for (const Loop& hole : region.holes)
            loops.push_back(&hole);
        for (const Loop* loop : loops) {
            counts.corners += loop->size();
            if (std::string fault = LoopFault(*loop, grid.width, grid.height); !fault.empty())
                return fault;
            all.push_back(loop);
        }
        const GridPoint start = region.outer[0];
        const int id = c.at(start.x, start.y, grid.width, grid.height);
        if (id < 0 || matched[static_cast<std::size_t>(id)] || !(c.pixels[static_cast<std::size_t>(id)][0] == start))
            return "an outer loop starts at " + Text(start) + ", not at a region's first pixel";
        matched[static_cast<std::size_t>(id)] = true;
        ends.emplace_back(c.lastRow[static_cast<std::size_t>(id)], id);
        if (DoubleArea(region.outer) <= 0)
            return "the outer loop from " + Text(start) + " runs counter-clockwise";
        GridPoint previous = start;
        for (const Loop& hole : region.holes) {
            const GridPoint h = hole[0];
            if (DoubleArea(hole) >= 0)
                return "the hole from " + Text(h) + " runs clockwise";
            if (!Before(previous, h))
                return "the hole from " + Text(h) + " is out of order";
            previous = h;
            if (std::any_of(hole.begin(), hole.end(), [&](GridPoint p) { return Before(p, h); }))
                return "the hole from " + Text(h) + " does not start at its first corner";
            if (c.at(h.x, h.y, grid.width, grid.height) == id || c.at(h.x - 1, h.y, grid.width, grid.height) != id ||
                c.at(h.x, h.y - 1, grid.width, grid.height) != id)
                return "the hole from " + Text(h) + " does not start at a pixel of background inside the region";
        }
        // The loops together run along exactly the region's boundary, each edge once, the region on the right.
        std::vector<std::int64_t> traced;
        for (const Loop* loop : loops) {
            const std::optional<std::vector<std::int64_t>> edges = UnitEdges(*loop);
            traced.insert(traced.end(), edges->begin(), edges->end());
        }
        std::vector<std::int64_t> boundary = BoundaryEdges(c, id, grid.width, grid.height);
        std::sort(traced.begin(), traced.end());
        std::sort(boundary.begin(), boundary.end());
        if (traced != boundary)
            return "the loops of the region from " + Text(start) + " do not follow its boundary";
        // Filled alone, the region's loops give exactly its pixels.
        int x0 = grid.width, y0 = grid.height, x1 = 0, y1 = 0;
        for (GridPoint p : region.outer)
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        const std::vector<std::uint8_t> filled = FillEvenOdd(loops, x0, y0, x1, y1);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (filled[static_cast<std::size_t>((y - y0) * (x1 - x0) + (x - x0))] !=
                    (c.at(x, y, grid.width, grid.height) == id))
                    return "the region from " + Text(start) + " filled differs at pixel " + Text({x, y});
    }
    if (!(counts == traced.counts))
        return "the counts differ from the regions handed on";
    for (std::size_t i = 1; i < ends.size(); ++i)
        if (ends[i - 1] >= ends[i])
            return "region " + std::to_string(i) + " is out of order";
    // All loops filled together: the ink, and nothing outside it.
    const std::vector<std::uint8_t> filled = FillEvenOdd(all, 0, 0, grid.width, grid.height);
    if (filled != grid.ink)
        return "the loops filled differ from the ink";
    // No edge of one loop crosses or runs along an edge of another, or a far edge of its own.
    if (const std::optional<GridPoint> crossing = Crossing(all))
        return "loops cross at " + Text(*crossing);
    return {};
}

// Checks a region's joined loop: it starts where the outer loop does, has corners only, and runs along the
// region's boundary once and along each hole's cut twice, down and up, where the cut runs from the hole's first
// corner straight up to the first point of the boundary above it.
inline std::string FractureFault(const InkGrid& grid, const Components& c, const Region& region, const Loop& joined)
{
    using namespace oracle;
    const int id = c.at(region.outer[0].x, region.outer[0].y, grid.width, grid.height);
    if (id < 0)
        return "not a region of the grid";
    if (joined.empty() || !(joined[0] == region.outer[0]))
        return "the joined loop does not start at the outer loop's first point";
    for (std::size_t i = 0; i < joined.size(); ++i) {
        const GridPoint p = joined[i];
        const GridPoint q = joined[(i + 1) % joined.size()];
        const GridPoint r = joined[(i + 2) % joined.size()];
        if (p == q)
            return "the joined loop repeats " + Text(p);
        const bool straightOn = (p.y == q.y && q.y == r.y && (q.x - p.x > 0) == (r.x - q.x > 0)) ||
                                (p.x == q.x && q.x == r.x && (q.y - p.y > 0) == (r.y - q.y > 0));
        if (straightOn)
            return "the joined loop goes straight on at " + Text(q);
    }
    const std::optional<std::vector<std::int64_t>> edges = UnitEdges(joined);
    if (!edges)
        return "the joined loop leaves the grid lines";
    std::vector<std::int64_t> traced = *edges;
    std::vector<std::int64_t> expected = BoundaryEdges(c, id, grid.width, grid.height);
    const auto in = [&](int x, int y) { return c.at(x, y, grid.width, grid.height) == id; };
    for (const Loop& hole : region.holes) {
        const GridPoint h = hole[0];
        int top = h.y;
        while (in(h.x - 1, top - 1) && in(h.x, top - 1))
            --top;
        for (int y = top; y < h.y; ++y) {
            expected.push_back(UnitEdge(h.x, y, South));
            expected.push_back(UnitEdge(h.x, y + 1, North));
        }
    }
    std::sort(traced.begin(), traced.end());
    std::sort(expected.begin(), expected.end());
    if (traced != expected)
        return "the joined loop of the region from " + Text(region.outer[0]) +
               " is not its boundary and its cuts straight up";
    int x0 = grid.width, y0 = grid.height, x1 = 0, y1 = 0;
    for (GridPoint p : region.outer)
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    const std::vector<std::uint8_t> filled = FillEvenOdd({&joined}, x0, y0, x1, y1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (filled[static_cast<std::size_t>((y - y0) * (x1 - x0) + (x - x0))] != in(x, y))
                return "the joined loop filled differs from the region at pixel " + Text({x, y});
    const std::int64_t pixels = static_cast<std::int64_t>(c.pixels[static_cast<std::size_t>(id)].size());
    if (DoubleArea(joined) != 2 * pixels)
        return "the joined loop's area is not the region's";
    return {};
}

// Every region's joined loop checked, as FractureFault does.
inline std::string FractureFaults(const InkGrid& grid, const Traced& traced)
{
    const Components c = FloodFill(grid);
    RegionFracture fracture;
    for (const Region& region : traced.regions)
        if (std::string fault = FractureFault(grid, c, region, fracture(region)); !fault.empty())
            return fault;
    return {};
}

// The same grid traced in strips of `stripRows` rows and joined, as the engine's worker threads trace it.
inline Traced TraceInStrips(const InkGrid& grid, int stripRows)
{
    struct Words {
        const InkGrid& grid;
        std::int32_t width() const { return grid.width; }
        std::int32_t height() const { return grid.height; }
        std::uint64_t inkWord(int row, int word) const
        {
            return grid.words(row)[static_cast<std::size_t>(word)];
        }
    };
    Traced traced;
    const OutlineSummary summary = TraceOutlinesInStrips(
        Words{grid}, stripRows, [&](const Region& region) { traced.regions.push_back(region); });
    traced.counts = summary.counts;
    traced.strokeWidth = summary.strokeWidth;
    return traced;
}

// Where tracing in strips of 1, 2, 3 … rows (up to the grid's height) first gives other regions, counts or stroke
// width than the one-thread tracer; nothing when every cut gives the same.
inline std::string StripFault(const InkGrid& grid)
{
    const Traced whole = Trace(grid);
    for (int rows = 1; rows <= std::max(1, grid.height); ++rows) {
        const Traced strips = TraceInStrips(grid, rows);
        const std::string at = "strips of " + std::to_string(rows) + " rows: ";
        if (strips.regions.size() != whole.regions.size())
            return at + std::to_string(strips.regions.size()) + " regions, not " +
                   std::to_string(whole.regions.size());
        for (std::size_t i = 0; i < whole.regions.size(); ++i)
            if (strips.regions[i].outer != whole.regions[i].outer || strips.regions[i].holes != whole.regions[i].holes)
                return at + "region " + std::to_string(i) + " differs";
        if (!(strips.counts == whole.counts))
            return at + "other counts";
        if (strips.strokeWidth != whole.strokeWidth)
            return at + "stroke width " + std::to_string(strips.strokeWidth) + ", not " +
                   std::to_string(whole.strokeWidth);
    }
    return {};
}

}  // namespace tessoval::testing
