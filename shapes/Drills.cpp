// Round holes found in a drill layer's ink: runs of ink joined into regions row by row, then each region's
// boundary measured against the disc of its area.
#include "shapes/Drills.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <numeric>

namespace tessoval {
namespace {

struct Run {
    std::int32_t begin = 0;  // the first column of ink
    std::int32_t end = 0;    // past the last
    std::uint32_t region = 0;
};

struct RegionSums {
    std::uint64_t area = 0;
    double sumX = 0;  // of the pixels' centres
    double sumY = 0;
    bool round = true;
};

std::uint32_t Root(std::vector<std::uint32_t>& parent, std::uint32_t i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

bool Ink(const std::uint64_t* row, std::int32_t column, std::int32_t width)
{
    if (row == nullptr || column < 0 || column >= width)
        return false;
    return ((row[column / 64] >> (63 - column % 64)) & 1u) != 0;
}

// The ink's rows, a row out of the picture reading as no row.
struct InkRows {
    std::span<const std::uint64_t> words;
    int wordsPerRow;
    std::int32_t height;

    const std::uint64_t* at(std::int32_t r) const
    {
        if (r < 0 || r >= height)
            return nullptr;
        return words.data() + static_cast<std::ptrdiff_t>(r) * wordsPerRow;
    }
};

// The runs of every row, in order, `rowStart[r]` the first of row r (and `rowStart[height]` past the last), and
// the sets of runs joined into regions.
struct JoinedRuns {
    std::vector<Run> runs;
    std::vector<std::size_t> rowStart;
    std::vector<std::uint32_t> parent;
};

// The runs of each row, and the regions they join into (8-connected: a run touches the runs above that overlap it
// or meet it at a corner).
JoinedRuns JoinRuns(const InkRows& rows, std::int32_t width)
{
    const std::int32_t height = rows.height;
    JoinedRuns joined;
    std::vector<Run>& runs = joined.runs;
    std::vector<std::size_t>& rowStart = joined.rowStart;
    std::vector<std::uint32_t>& parent = joined.parent;
    rowStart.assign(static_cast<std::size_t>(height) + 1, 0);
    for (std::int32_t r = 0; r < height; ++r) {
        rowStart[static_cast<std::size_t>(r)] = runs.size();
        const std::uint64_t* row = rows.at(r);
        std::int32_t c = 0;
        while (c < width) {
            // Skip background a word at a time.
            const int k = c / 64;
            const std::uint64_t rest = row[k] << (c % 64);
            if (rest == 0) {
                c = (k + 1) * 64;
                continue;
            }
            c += std::countl_zero(rest);
            if (c >= width)
                break;
            std::int32_t e = c;
            while (e < width) {
                const int offset = e % 64;
                // The ink from e on as leading zeros; the bits shifted in count as background.
                const int ones = std::countl_zero(~(row[e / 64] << offset));
                e += ones;
                if (ones < 64 - offset)
                    break;
            }
            e = std::min(e, width);
            const auto id = static_cast<std::uint32_t>(parent.size());
            parent.push_back(id);
            runs.push_back({c, e, id});
            c = e;
        }
        if (r > 0) {
            std::size_t above = rowStart[static_cast<std::size_t>(r) - 1];
            const std::size_t aboveEnd = rowStart[static_cast<std::size_t>(r)];
            for (std::size_t i = aboveEnd; i < runs.size(); ++i) {
                while (above < aboveEnd && runs[above].end < runs[i].begin)
                    ++above;
                for (std::size_t j = above; j < aboveEnd && runs[j].begin <= runs[i].end; ++j) {
                    const std::uint32_t a = Root(parent, runs[i].region);
                    const std::uint32_t b = Root(parent, runs[j].region);
                    if (a != b)
                        parent[std::max(a, b)] = std::min(a, b);
                }
            }
        }
    }
    rowStart[static_cast<std::size_t>(height)] = runs.size();
    return joined;
}

// The regions numbered by their first run, each run given its region's number, and each region's area and the sum
// of its pixels' centres.
std::vector<RegionSums> SumRegions(JoinedRuns& joined, std::int32_t height)
{
    std::vector<Run>& runs = joined.runs;
    const std::vector<std::size_t>& rowStart = joined.rowStart;
    std::vector<std::uint32_t> number(joined.parent.size(), UINT32_MAX);
    std::vector<RegionSums> regions;
    for (Run& run : runs) {
        const std::uint32_t root = Root(joined.parent, run.region);
        if (number[root] == UINT32_MAX) {
            number[root] = static_cast<std::uint32_t>(regions.size());
            regions.emplace_back();
        }
        run.region = number[root];
    }
    for (std::int32_t r = 0; r < height; ++r) {
        for (std::size_t i = rowStart[static_cast<std::size_t>(r)]; i < rowStart[static_cast<std::size_t>(r) + 1];
             ++i) {
            const Run& run = runs[i];
            RegionSums& sums = regions[run.region];
            const auto n = static_cast<std::uint64_t>(run.end - run.begin);
            sums.area += n;
            // The centres of columns begin .. end - 1 are begin + 0.5 .. end - 0.5.
            sums.sumX += 0.5 * static_cast<double>(run.begin + run.end) * static_cast<double>(n);
            sums.sumY += (r + 0.5) * static_cast<double>(n);
        }
    }
    return regions;
}

// Marks the regions that are not round: every boundary pixel's centre lies half a pixel inside the disc's circle,
// give or take one pixel.
void MarkUnround(const InkRows& rows, std::int32_t width, const JoinedRuns& joined, std::vector<RegionSums>& regions)
{
    const std::vector<Run>& runs = joined.runs;
    const std::vector<std::size_t>& rowStart = joined.rowStart;
    std::vector<double> radius(regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i)
        radius[i] = std::sqrt(static_cast<double>(regions[i].area) / std::numbers::pi);
    for (std::int32_t r = 0; r < rows.height; ++r) {
        const std::uint64_t* up = rows.at(r - 1);
        const std::uint64_t* down = rows.at(r + 1);
        for (std::size_t i = rowStart[static_cast<std::size_t>(r)]; i < rowStart[static_cast<std::size_t>(r) + 1];
             ++i) {
            const Run& run = runs[i];
            RegionSums& sums = regions[run.region];
            if (!sums.round)
                continue;
            const double cx = sums.sumX / static_cast<double>(sums.area);
            const double cy = sums.sumY / static_cast<double>(sums.area);
            const double expected = radius[run.region] - 0.5;
            for (std::int32_t c = run.begin; c < run.end; ++c) {
                const bool inside = c > run.begin && c + 1 < run.end && Ink(up, c, width) && Ink(down, c, width);
                if (inside)
                    continue;
                const double dx = c + 0.5 - cx;
                const double dy = r + 0.5 - cy;
                if (std::abs(std::hypot(dx, dy) - expected) > 1.0) {
                    sums.round = false;
                    break;
                }
            }
        }
    }
}

// A drill for each region, at its centre, of the disc of its area rounded to the drill step; a region that is not
// round is an error.
std::vector<Drill> DrillsOf(const std::vector<RegionSums>& regions, std::int64_t pitchNm)
{
    std::vector<Drill> drills;
    drills.reserve(regions.size());
    const double pitch = static_cast<double>(pitchNm);
    for (const RegionSums& sums : regions) {
        const double cx = sums.sumX / static_cast<double>(sums.area) * pitch;
        const double cy = sums.sumY / static_cast<double>(sums.area) * pitch;
        if (!sums.round) {
            char text[96];
            std::snprintf(text, sizeof text, "The drill at %.2f, %.2f mm is not round", cx / 1e6, cy / 1e6);
            throw DrillError(text);
        }
        const double d = 2.0 * std::sqrt(static_cast<double>(sums.area) / std::numbers::pi) * pitch;
        const auto steps = std::max<std::int64_t>(1, std::llround(d / static_cast<double>(kDrillStepNm)));
        drills.push_back({std::llround(cx), std::llround(cy), steps * kDrillStepNm});
    }
    return drills;
}

}  // namespace

std::vector<Drill> FindDrills(std::span<const std::uint64_t> words, int wordsPerRow, std::int32_t width,
                              std::int32_t height, std::int64_t pitchNm)
{
    const InkRows rows{words, wordsPerRow, height};
    JoinedRuns joined = JoinRuns(rows, width);
    std::vector<RegionSums> regions = SumRegions(joined, height);
    MarkUnround(rows, width, joined, regions);
    return DrillsOf(regions, pitchNm);
}

std::uint64_t EnclosedBackground(std::span<const std::uint64_t> words, int wordsPerRow, std::int32_t width,
                                 std::int32_t height)
{
    std::vector<std::uint64_t> reached(words.size(), 0);
    const auto bit = [](std::int32_t x) { return std::uint64_t{1} << (63 - x % 64); };
    const auto index = [wordsPerRow](std::int32_t x, std::int32_t y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(wordsPerRow) + static_cast<std::size_t>(x / 64);
    };
    const auto open = [&](std::int32_t x, std::int32_t y) {
        const std::size_t i = index(x, y);
        return ((words[i] | reached[i]) & bit(x)) == 0;
    };
    std::vector<std::pair<std::int32_t, std::int32_t>> seeds;
    for (std::int32_t x = 0; x < width; ++x)
        seeds.insert(seeds.end(), {{x, 0}, {x, height - 1}});
    for (std::int32_t y = 0; y < height; ++y)
        seeds.insert(seeds.end(), {{0, y}, {width - 1, y}});
    std::uint64_t outside = 0;
    // Scan-line filling: each seed's run of open pixels taken at once, the rows above and below seeded from it.
    while (!seeds.empty()) {
        const auto [x, y] = seeds.back();
        seeds.pop_back();
        if (height == 0 || width == 0 || !open(x, y))
            continue;
        std::int32_t left = x;
        while (left > 0 && open(left - 1, y))
            --left;
        std::int32_t right = x;
        while (right + 1 < width && open(right + 1, y))
            ++right;
        for (std::int32_t c = left; c <= right; ++c)
            reached[index(c, y)] |= bit(c);
        outside += static_cast<std::uint64_t>(right - left + 1);
        for (const std::int32_t row : {y - 1, y + 1}) {
            if (row < 0 || row >= height)
                continue;
            bool inRun = false;
            for (std::int32_t c = left; c <= right; ++c) {
                const bool free = open(c, row);
                if (free && !inRun)
                    seeds.emplace_back(c, row);
                inRun = free;
            }
        }
    }
    std::uint64_t ink = 0;
    for (const std::uint64_t word : words)
        ink += static_cast<std::uint64_t>(std::popcount(word));
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) - ink - outside;
}

}  // namespace tessoval
