// Outlines: every region's loops, filled, give exactly its ink; their order, starts, orientation and splits at
// pinch points; the joined loop with its cuts; the stroke width.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "shapes/Outlines.h"
#include "tests/support/OutlineOracle.h"

namespace tessoval {
namespace {

using testing::Grid;
using testing::InkGrid;
using testing::Trace;
using testing::Traced;

struct Picture {
    const char* name;
    std::vector<std::string> rows;
};

const std::vector<Picture>& Pictures()
{
    static const std::vector<Picture> pictures = {
        {"empty", {"....", "...."}},
        {"no_rows", {}},
        {"speck", {"#"}},
        {"specks", {"#.#.", "....", ".#..", "...#", "#..."}},
        {"full_odd", {"###", "###", "###"}},
        {"full_even", {"####", "####"}},
        {"ring", {"#####", "#...#", "#...#", "#####"}},
        {"nested_rings", {"#######", "#.....#", "#.###.#", "#.#.#.#", "#.###.#", "#.....#", "#######"}},
        {"island_in_hole_in_island", {"#########", "#.......#", "#.#####.#", "#.#...#.#", "#.#.#.#.#", "#.#...#.#",
                                      "#.#####.#", "#.......#", "#########"}},
        {"pocket_through_corner", {"###", "#.#", "##."}},
        {"pinched_hole", {"######", "#..###", "#..###", "###..#", "###..#", "######"}},
        {"pinch_found_below_left", {"##..", "#.#.", "#.#.", "###."}},
        {"pinch_found_below_right", {"..##", ".#.#", ".#.#", ".###"}},
        {"pinch_known_above", {"###.", "#.#.", "#.#.", "##.."}},
        {"diagonal_between_two", {"#.", ".#"}},
        {"diagonal_other_way", {".#", "#."}},
        {"islands_touching_in_hole", {"######", "#....#", "#.#..#", "#..#.#", "#....#", "######"}},
        {"island_touching_ring", {"#####", "#...#", "#..##", "#.#.#", "#####"}},
        {"cross_of_specks", {".....", ".#.#.", "..#..", ".#.#.", "....."}},
        {"checkerboard_odd", {"#.#.#", ".#.#.", "#.#.#", ".#.#.", "#.#.#"}},
        {"checkerboard_even", {"#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#"}},
        {"spiral", {"#######", "......#", ".####.#", ".#..#.#", ".#....#", ".######"}},
        {"comb_joined_below", {"#.#.#.#", "#.#.#.#", "#######"}},
        {"comb_joined_above", {"#######", "#.#.#.#", "#.#.#.#"}},
        {"stairs", {"#...", "##..", ".##.", "..##"}},
        {"wide", {"#.##.###.####.#####.######.#######.########.#########.##########.###########.############"}},
        {"tall_column", {"#", "#", ".", "#", "#", "#"}},
        {"frame_of_pinches", {"#.#.#", ".#.#.", "#...#", ".#.#.", "#.#.#"}},
        // Loops that leave a strip and come back into it again and again, and holes that cross several seams.
        {"serpentine", {"#######", "......#", "#######", "#......", "#######", "......#", "#######"}},
        {"holes_pinched_across_rows", {"######", "#..#.#", "#..#.#", "##.###", "#.#..#", "######"}},
        {"pinched_holes_below", {"#####", "#.#.#", "##.##", "#.#.#", "#####"}},
    };
    return pictures;
}

InkGrid Transformed(const InkGrid& grid, int symmetry, bool negative)
{
    const bool swap = symmetry & 4;
    InkGrid out;
    out.width = swap ? grid.height : grid.width;
    out.height = swap ? grid.width : grid.height;
    out.ink.assign(grid.ink.size(), 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            int sx = swap ? y : x;
            int sy = swap ? x : y;
            if (symmetry & 1)
                sx = grid.width - 1 - sx;
            if (symmetry & 2)
                sy = grid.height - 1 - sy;
            out.ink[static_cast<std::size_t>(y * out.width + x)] = grid.at(sx, sy) != negative;
        }
    return out;
}

std::string Faults(const InkGrid& grid)
{
    const Traced traced = Trace(grid);
    const std::string fault = testing::OutlineFault(grid, traced);
    return fault.empty() ? testing::FractureFaults(grid, traced) : fault;
}

class OutlinePictures : public ::testing::TestWithParam<Picture> {};

// Each picture in its eight symmetries, and its negative: the oracle fills the loops and compares with the ink.
TEST_P(OutlinePictures, LoopsFilledGiveTheInkInEverySymmetry)
{
    const InkGrid grid = Grid(GetParam().rows);
    for (int symmetry = 0; symmetry < 8; ++symmetry)
        for (bool negative : {false, true}) {
            SCOPED_TRACE("symmetry " + std::to_string(symmetry) + (negative ? ", negative" : ""));
            EXPECT_EQ(Faults(Transformed(grid, symmetry, negative)), "");
        }
}

// Traced in strips of every height and joined, each picture gives the one-thread tracer's regions, in its order.
TEST_P(OutlinePictures, StripsJoinedGiveTheOneThreadRegions)
{
    const InkGrid grid = Grid(GetParam().rows);
    for (int symmetry = 0; symmetry < 8; ++symmetry)
        for (bool negative : {false, true}) {
            SCOPED_TRACE("symmetry " + std::to_string(symmetry) + (negative ? ", negative" : ""));
            EXPECT_EQ(testing::StripFault(Transformed(grid, symmetry, negative)), "");
        }
}

INSTANTIATE_TEST_SUITE_P(Table, OutlinePictures, ::testing::ValuesIn(Pictures()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Outlines, RandomPicturesOfEveryDensity)
{
    std::mt19937 random(26);
    for (int i = 0; i < 1500; ++i) {
        InkGrid grid;
        grid.width = 1 + static_cast<int>(random() % (i % 3 == 0 ? 70 : 17));
        grid.height = 1 + static_cast<int>(random() % 17);
        const unsigned density = 10 + random() % 81;
        for (int p = 0; p < grid.width * grid.height; ++p)
            grid.ink.push_back(random() % 100 < density);
        const std::string fault = Faults(grid);
        ASSERT_EQ(fault, "") << "picture " << i << ", " << grid.width << " x " << grid.height;
    }
}

TEST(Outlines, RandomPicturesInStripsGiveTheOneThreadRegions)
{
    std::mt19937 random(38);
    for (int i = 0; i < 400; ++i) {
        InkGrid grid;
        grid.width = 1 + static_cast<int>(random() % (i % 3 == 0 ? 70 : 17));
        grid.height = 1 + static_cast<int>(random() % 24);
        const unsigned density = 10 + random() % 81;
        for (int p = 0; p < grid.width * grid.height; ++p)
            grid.ink.push_back(random() % 100 < density);
        ASSERT_EQ(testing::StripFault(grid), "") << "picture " << i << ", " << grid.width << " x " << grid.height;
    }
}

std::vector<Region> Regions(const std::vector<std::string>& rows) { return Trace(Grid(rows)).regions; }

TEST(Outlines, OnePixelIsItsSquaresFourCornersClockwise)
{
    const std::vector<Region> regions = Regions({"..", ".#"});
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].outer, (Loop{{1, 1}, {2, 1}, {2, 2}, {1, 2}}));
    EXPECT_TRUE(regions[0].holes.empty());
}

TEST(Outlines, PocketReachedThroughACornerBecomesAHoleTouchingTheOuterLoop)
{
    const std::vector<Region> regions = Regions({"###", "#.#", "##."});
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].outer, (Loop{{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 3}, {0, 3}}));
    ASSERT_EQ(regions[0].holes.size(), 1u);
    EXPECT_EQ(regions[0].holes[0], (Loop{{1, 1}, {1, 2}, {2, 2}, {2, 1}}));
}

TEST(Outlines, HolePinchedAtACornerIsTwoHolesSharingIt)
{
    const std::vector<Region> regions = Regions({"######", "#..###", "#..###", "###..#", "###..#", "######"});
    ASSERT_EQ(regions.size(), 1u);
    ASSERT_EQ(regions[0].holes.size(), 2u);
    EXPECT_EQ(regions[0].holes[0], (Loop{{1, 1}, {1, 3}, {3, 3}, {3, 1}}));
    EXPECT_EQ(regions[0].holes[1], (Loop{{3, 3}, {3, 5}, {5, 5}, {5, 3}}));
}

TEST(Outlines, PixelsOfTwoRegionsMeetingAtACornerKeepTheirOwnSquares)
{
    const std::vector<Region> regions = Regions({"#.", ".#"});
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].outer, (Loop{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(regions[1].outer, (Loop{{1, 1}, {2, 1}, {2, 2}, {1, 2}}));
}

TEST(Outlines, RegionsComeInTheOrderTheyEndThenByFirstPixel)
{
    const auto starts = [](const std::vector<std::string>& rows) {
        std::vector<GridPoint> points;
        for (const Region& region : Regions(rows))
            points.push_back(region.outer[0]);
        return points;
    };
    // The column from (3, 0) and the one from (1, 2) both end in row 3: the one that starts first comes first.
    EXPECT_EQ(starts({"#..#.", "...#.", ".#.#.", ".#.#.", "....#"}),
              (std::vector<GridPoint>{{0, 0}, {3, 0}, {1, 2}, {4, 4}}));
    // The one from (1, 2) ends in row 2, before the one from (3, 0).
    EXPECT_EQ(starts({"#..#.", "...#.", ".#.#.", "...#.", "....#"}),
              (std::vector<GridPoint>{{0, 0}, {1, 2}, {3, 0}, {4, 4}}));
}

TEST(Outlines, RegionIsHandedOnAsSoonAsTheRowAfterItsLastIsAdded)
{
    const InkGrid grid = Grid({"#..", "#.#", "..#", "..."});
    std::vector<int> handedOnAt;
    int added = 0;
    OutlineTracer tracer(grid.width, grid.height, [&](const Region&) { handedOnAt.push_back(added); });
    for (int y = 0; y < grid.height; ++y) {
        tracer.addRow(grid.words(y).data());
        ++added;
    }
    tracer.finish();
    EXPECT_EQ(handedOnAt, (std::vector<int>{2, 3}));
}

// The junk past the width is ignored, and the word source gives what the rows give.
TEST(Outlines, WordSourceAndRowsWithJunkPastTheWidthTraceAlike)
{
    struct Source {
        const InkGrid& grid;
        std::int32_t width() const { return grid.width; }
        std::int32_t height() const { return grid.height; }
        std::uint64_t inkWord(int row, int word) const { return grid.words(row)[static_cast<std::size_t>(word)]; }
    };
    std::mt19937 random(7);
    InkGrid grid;
    grid.width = 131;
    grid.height = 40;
    for (int p = 0; p < grid.width * grid.height; ++p)
        grid.ink.push_back(random() % 100 < 60);
    const Traced clean = Trace(grid);
    const Traced junk = Trace(grid, true);
    std::vector<Region> fromSource;
    const OutlineSummary summary =
        TraceOutlines(Source{grid}, [&](const Region& region) { fromSource.push_back(region); });
    ASSERT_EQ(clean.regions.size(), junk.regions.size());
    ASSERT_EQ(clean.regions.size(), fromSource.size());
    for (std::size_t i = 0; i < clean.regions.size(); ++i) {
        EXPECT_EQ(clean.regions[i].outer, junk.regions[i].outer);
        EXPECT_EQ(clean.regions[i].holes, junk.regions[i].holes);
        EXPECT_EQ(clean.regions[i].outer, fromSource[i].outer);
        EXPECT_EQ(clean.regions[i].holes, fromSource[i].holes);
    }
    EXPECT_EQ(summary.counts, clean.counts);
    EXPECT_EQ(summary.strokeWidth, clean.strokeWidth);
    EXPECT_EQ(testing::OutlineFault(grid, clean), "");
}

TEST(Outlines, RowsOutOfStepAreRefused)
{
    const std::uint64_t row = 0;
    OutlineTracer early(1, 2, [](const Region&) {});
    early.addRow(&row);
    EXPECT_THROW(early.finish(), std::logic_error);
    OutlineTracer late(1, 1, [](const Region&) {});
    late.addRow(&row);
    EXPECT_THROW(late.addRow(&row), std::logic_error);
    EXPECT_THROW(OutlineTracer(-1, 1, [](const Region&) {}), std::invalid_argument);
}

TEST(Outlines, CountsAddUpRegionsHolesAndCorners)
{
    const Traced traced = Trace(Grid({"#####.#", "#.#.#..", "#####.#"}));
    EXPECT_EQ(traced.counts, (OutlineCounts{3, 2, 4 + 4 + 4 + 4 + 4}));
}

struct Stroke {
    const char* name;
    std::vector<std::string> rows;
    std::int32_t width;
};

class StrokeWidths : public ::testing::TestWithParam<Stroke> {};

TEST_P(StrokeWidths, OnePercentOfTheInkInShorterRunsSetsIt)
{
    EXPECT_EQ(Trace(Grid(GetParam().rows)).strokeWidth, GetParam().width);
}

std::vector<std::string> Bar(int length, int thickness, int tipAt = -1)
{
    std::vector<std::string> rows(static_cast<std::size_t>(thickness) + (tipAt >= 0 ? 1 : 0),
                                  std::string(static_cast<std::size_t>(length), '.'));
    for (int y = 0; y < thickness; ++y)
        rows[static_cast<std::size_t>(y)] = std::string(static_cast<std::size_t>(length), '#');
    if (tipAt >= 0)
        rows.back()[static_cast<std::size_t>(tipAt)] = '#';
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StrokeWidths,
    ::testing::Values(Stroke{"none", {"...", "..."}, 0}, Stroke{"speck", {"#"}, 1},
                      // A bar 200 long and 3 thick: its vertical runs are 3.
                      Stroke{"bar", Bar(200, 3), 3},
                      // A one-pixel tip under it is 1 pixel of 601: under 1 %, it does not set the width.
                      Stroke{"bar_with_tip", Bar(200, 3, 100), 3},
                      // Six pixels of runs 1 long among 306 are 2 %: they set it.
                      Stroke{"bar_with_tips", {std::string(100, '#'), std::string(100, '#'), std::string(100, '#'),
                                               "#....#....#....#....#....#" + std::string(74, '.')},
                             1},
                      // A square's runs are as long as its side both ways.
                      Stroke{"square", {"#####", "#####", "#####", "#####", "#####"}, 5},
                      // A tall column: the horizontal runs are 1 wide.
                      Stroke{"column", {"#", "#", "#", "#"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The guard itself: outlines that are wrong in one way each are refused.
TEST(OutlineOracle, RefusesOutlinesThatAreWrong)
{
    const InkGrid pocket = Grid({"###", "#.#", "##."});
    Traced unsplit;
    unsplit.regions = {Region{{{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 3}, {0, 3}}, {}}};
    unsplit.counts = {1, 0, 10};
    EXPECT_NE(testing::OutlineFault(pocket, unsplit).find("twice"), std::string::npos);

    const InkGrid pinched = Grid({"######", "#..###", "#..###", "###..#", "###..#", "######"});
    Traced swapped = Trace(pinched);
    std::swap(swapped.regions[0].holes[0], swapped.regions[0].holes[1]);
    EXPECT_NE(testing::OutlineFault(pinched, swapped).find("out of order"), std::string::npos);

    Traced reversed = Trace(pocket);
    std::reverse(reversed.regions[0].holes[0].begin() + 1, reversed.regions[0].holes[0].end());
    EXPECT_NE(testing::OutlineFault(pocket, reversed).find("clockwise"), std::string::npos);

    const Loop square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    const Loop crossing{{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    const Loop touching{{2, 2}, {3, 2}, {3, 3}, {2, 3}};
    EXPECT_EQ(testing::oracle::Crossing({&square, &crossing}), (GridPoint{2, 1}));
    EXPECT_EQ(testing::oracle::Crossing({&square, &touching}), std::nullopt);
}

TEST(Fracture, RegionWithoutHolesIsItsOuterLoop)
{
    const std::vector<Region> regions = Regions({"##", "#."});
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(Fracture(regions[0]), regions[0].outer);
}

TEST(Fracture, CutRunsStraightUpToTheFirstEdgeAbove)
{
    // The hole's first corner is (2, 2); straight above it the first edge is the outer loop's top, at y = 0.
    const InkGrid grid = Grid({"#####", "#####", "##..#", "#####"});
    const std::vector<Region> regions = Trace(grid).regions;
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(Fracture(regions[0]), (Loop{{0, 0}, {2, 0}, {2, 3}, {4, 3}, {4, 2}, {2, 2}, {2, 0}, {5, 0}, {5, 4},
                                          {0, 4}}));
}

TEST(Fracture, LaterHoleMeetsAnEarlierHoleWhenItIsTheFirstEdgeAbove)
{
    const InkGrid grid = Grid({"#######", "#..####", "#######", "##.####", "#######"});
    const std::vector<Region> regions = Trace(grid).regions;
    ASSERT_EQ(regions.size(), 1u);
    ASSERT_EQ(regions[0].holes.size(), 2u);
    const Loop joined = Fracture(regions[0]);
    // The second hole's cut, from (2, 3), meets the first hole's bottom edge at (2, 2).
    EXPECT_EQ(joined, (Loop{{0, 0}, {1, 0}, {1, 2}, {2, 2}, {2, 4}, {3, 4}, {3, 3}, {2, 3}, {2, 2}, {3, 2}, {3, 1},
                            {1, 1}, {1, 0}, {7, 0}, {7, 5}, {0, 5}}));
    EXPECT_EQ(testing::FractureFault(grid, testing::FloodFill(grid), regions[0], joined), "");
}

TEST(Fracture, ManyHolesUnderOneEdgeAndNestedIslands)
{
    std::vector<std::string> rows(9, std::string(41, '#'));
    for (int x = 1; x < 40; x += 2)
        rows[2][static_cast<std::size_t>(x)] = '.';
    for (int x = 2; x < 39; ++x)
        rows[5][static_cast<std::size_t>(x)] = rows[6][static_cast<std::size_t>(x)] = '.';
    rows[6][20] = '#';
    EXPECT_EQ(Faults(Grid(rows)), "");
}

TEST(Fracture, RegionNotFromTheTracerIsRefused)
{
    Region region;
    region.outer = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    region.holes = {{{1, 1}, {1, 2}, {2, 2}, {2, 1}}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}};  // out of order
    EXPECT_THROW(Fracture(region), std::invalid_argument);
    region.holes = {{{5, 5}, {5, 6}, {6, 6}, {6, 5}}};  // outside the outer loop
    EXPECT_THROW(Fracture(region), std::invalid_argument);
}

}  // namespace
}  // namespace tessoval
