// What a board will be before it is made: its size on the board and the warnings about narrow tracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/BoardFacts.h"
#include "engine/Engine.h"
#include "tests/support/BoardTrackReader.h"
#include "tests/support/GridPicture.h"
#include "tests/support/Lettering.h"

namespace tessoval {
namespace {

using testing::GridInk;

// One row of the size table: a board size in mil, width before height, and the exact text expected
// for it in both units.
struct SizeCase {
    const char* name;
    BoardSize size;
    const char* text;
};

// The table's names become the test names through the generator at the end of the instantiation,
// so each must be unique and hold letters, digits or underscores only.
class BoardSizeTexts : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BoardSizeTexts, GiveMilAndMillimetresToHundredths)
{
    EXPECT_EQ(BoardSizeText(GetParam().size), GetParam().text);
}

// One mil is 0.0254 mm, and the millimetres are rounded to hundredths with ties going up: 1 mil
// gives 0.0254 and so 0.03, while 125 mil is exactly 3.175 and must read 3.18. The largest case is
// the 16-bit picture limit at width 99: 32767 x 99 = 3243933 mil, or 82395.8982 mm, shown as
// 82395.90.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BoardSizeTexts,
    ::testing::Values(SizeCase{"Logo", {1170, 520}, "1170 x 520 mil (29.72 x 13.21 mm)"},
                      SizeCase{"Nothing", {0, 0}, "0 x 0 mil (0.00 x 0.00 mm)"},
                      SizeCase{"OneMilRoundsUp", {1, 2}, "1 x 2 mil (0.03 x 0.05 mm)"},
                      SizeCase{"HalfAHundredthRoundsUp", {5, 125}, "5 x 125 mil (0.13 x 3.18 mm)"},
                      SizeCase{"WholeMillimetres", {500, 1000}, "500 x 1000 mil (12.70 x 25.40 mm)"},
                      SizeCase{"LargestBoard", {32767LL * 99, 32767LL * 99},
                               "3243933 x 3243933 mil (82395.90 x 82395.90 mm)"}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// The size is what the round ends cover: from the outermost ink pixel's edge to the other side's.
TEST(BoardSize, IsTheInkBoxTimesTheWidthWhateverTheOuterTracksAre)
{
    // Rows of '#' ink, the track width in mil, and the size the ink must come to at that width.
    struct Case {
        std::vector<std::string> rows;
        LineWidth width;
        BoardSize size;
    };
    // The margins of blank pixels must not count. In the two-corner case the ink spans columns 0
    // to 5 and rows 0 to 2, so at width 7 the size is 6 x 7 = 42 by 3 x 7 = 21, although nothing
    // joins the two dots.
    const std::vector<Case> cases = {
        {{"....", ".#..", "...."}, 10, {10, 10}},          // one dot
        {{"......", ".###..", "......"}, 5, {15, 5}},      // one run
        {{".#.", ".#.", ".#.", ".#."}, 3, {3, 12}},        // one column
        {{"#.....", "......", ".....#"}, 7, {42, 21}},     // two corners
        {testing::LetteringRows(), 1, {70, 23}},           // ink at every edge
        {testing::LetteringRows(), 99, {6930, 2277}},
    };
    // On the caller's thread alone, and on worker threads that make every part: each part's tracks count.
    for (const int jobs : {1, 3})
        for (const Case& test : cases) {
            // The written bytes do not matter here, only the summary that WriteBoard returns.
            DiscardingSink sink;
            BoardRequest request{{1, test.width}};
            request.jobs = jobs;
            // Boards this small would not start threads under the default rule, so the run with
            // three jobs asks for them from the first part; otherwise both runs would take the
            // same path.
            request.workers = kWorkersAtOnce;
            const BoardSummary summary = WriteBoard(GridInk(test.rows), request, sink);
            // The extent holds the columns and rows of track centres, so the size is their
            // distance plus one track width for the two round ends: columns 0 to 5 at width 7 give
            // 35 + 7 = 42.
            EXPECT_EQ(SizeOfBoard(summary.extent, test.width), test.size)
                << test.rows.size() << " rows at " << test.width << ", " << jobs << " jobs";
        }
}

// Without tracks the extent must be empty and not a single point, because a single point stands
// for one dot and would measure 10 x 10 at this width.
TEST(BoardSize, OfNoTracksIsNothing)
{
    DiscardingSink sink;
    const BoardSummary summary = WriteBoard(GridInk({"...", "..."}), BoardRequest{{1, 10}}, sink);
    EXPECT_EQ(summary.tracks, 0u);
    EXPECT_TRUE(summary.extent.empty());
    EXPECT_EQ(SizeOfBoard(summary.extent, 10), (BoardSize{0, 0}));
}

// The extent the engine reports is that of the tracks it wrote, read back from the file.
TEST(BoardSize, ExtentIsThatOfTheTracksInTheFile)
{
    // Board X and Y of the records, smallest and largest.
    std::int32_t left = INT32_MAX, right = INT32_MIN, bottom = INT32_MAX, top = INT32_MIN;
    // Both ends of each record go into the bounds, so the result does not depend on which end a
    // track starts from.
    testing::BoardTrackReader reader([&](const testing::BoardRecord& track) {
        left = std::min({left, track.x1, track.x2});
        right = std::max({right, track.x1, track.x2});
        bottom = std::min({bottom, track.y1, track.y2});
        top = std::max({top, track.y1, track.y2});
    });
    const GridInk lettering(testing::LetteringRows());
    const BoardSummary summary = WriteBoard(lettering, BoardRequest{{7, 13}}, reader);
    // Flush before the bounds are compared, so that records still held in the buffer reach the
    // callback too.
    reader.flush();
    EXPECT_EQ(reader.tracks(), summary.tracks);
    // An empty extent has no edges to compare, so the test stops here if there is one.
    ASSERT_FALSE(summary.extent.empty());
    const std::int32_t h = lettering.height();
    EXPECT_EQ(ProtelX(summary.extent.left, 13), left);
    EXPECT_EQ(ProtelX(summary.extent.right, 13), right);
    // Board Y grows upwards while rows count downwards, so the bottom row has the smallest Y. With
    // 23 rows at width 13, row 22 lies at (23 - 22) x 13 + 100 = 113 and row 0 at 399.
    EXPECT_EQ(ProtelY(h, summary.extent.bottom, 13), bottom);
    EXPECT_EQ(ProtelY(h, summary.extent.top, 13), top);
}

// The settings give the layer first and the track width in mil second.
struct WarningCase {
    const char* name;
    ConversionSettings settings;
    bool warns;
};

class WidthWarnings : public ::testing::TestWithParam<WarningCase> {};

// Only the presence of a warning is checked here; its wording has a test of its own below.
TEST_P(WidthWarnings, SpeakBelowTheCommonMinimumOnly)
{
    EXPECT_EQ(WidthWarning(GetParam().settings).has_value(), GetParam().warns);
}

// The limit is 4 mil on the copper layers and 6 mil on overlays 7 and 8, and a width equal to the
// limit does not warn. Layers 11 and 12 and the unknown codes 0 and 13 have no limit, so even 1
// mil passes there.
INSTANTIATE_TEST_SUITE_P(
    Layers, WidthWarnings,
    ::testing::Values(WarningCase{"TopLayerAtOne", {1, 1}, true}, WarningCase{"TopLayerAtThree", {1, 3}, true},
                      WarningCase{"TopLayerAtFour", {1, 4}, false}, WarningCase{"Mid4AtThree", {5, 3}, true},
                      WarningCase{"BottomLayerAtThree", {6, 3}, true}, WarningCase{"BottomLayerAtFour", {6, 4}, false},
                      WarningCase{"TopOverlayAtFive", {7, 5}, true}, WarningCase{"TopOverlayAtSix", {7, 6}, false},
                      WarningCase{"BottomOverlayAtFive", {8, 5}, true},
                      WarningCase{"BottomOverlayAtNinetyNine", {8, 99}, false},
                      WarningCase{"GroundPlaneAtThree", {9, 3}, true}, WarningCase{"PowerPlaneAtFour", {10, 4}, false},
                      WarningCase{"PowerPlaneAtThree", {10, 3}, true}, WarningCase{"BoardLayerAtOne", {11, 1}, false},
                      WarningCase{"KeepOutAtOne", {12, 1}, false}, WarningCase{"UnknownLayerAtOne", {13, 1}, false},
                      WarningCase{"NoLayerAtOne", {0, 1}, false}),
    [](const ::testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

// A missing warning becomes an empty string, which fails the comparison with a readable message.
TEST(WidthWarning, SaysBothWidthsAndTheLayerInPlainWords)
{
    EXPECT_EQ(WidthWarning({7, 3}).value_or(""),
              "Tracks of 3 mil are narrower than the 6 mil that board makers commonly make on an overlay "
              "(Top OverLayer)");
    EXPECT_EQ(WidthWarning({1, 1}).value_or(""),
              "Tracks of 1 mil are narrower than the 4 mil that board makers commonly make on copper (Top Layer)");
}

TEST(EdgeCutsWarning, OnlyForLayerEleven)
{
    // The loop also takes codes 0 and 13, one beyond each end of the layer table.
    for (LayerCode layer = 0; layer <= 13; ++layer)
        EXPECT_EQ(EdgeCutsWarning(layer).has_value(), layer == 11) << layer;
}

TEST(NoInkWarning, SaysWhatToTryForTheOptionsThatFoundNoInk)
{
    // The wording follows the threshold and the negative flag: a negative looks for light pixels,
    // and threshold 0 without it takes black ones only, which is when a higher threshold is
    // suggested. Any track at all silences the warning, whatever the options.
    const struct {
        std::uint64_t tracks;
        ArtworkOptions artwork;
        const char* warning;  // empty: none
    } cases[] = {
        {0, {}, "No ink: no pixel is black; try --threshold 128"},
        {0, {0, false, true}, "No ink: no pixel is black; try --threshold 128"},
        {0, {128, false, false}, "No ink: no pixel is dark enough at threshold 128"},
        {0, {255, false, true}, "No ink: no pixel is dark enough at threshold 255"},
        {0, {0, true, false}, "No ink: no pixel is light enough at threshold 0"},
        {0, {200, true, true}, "No ink: no pixel is light enough at threshold 200"},
        {1, {}, ""},
        {412, {128, true, true}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoInkWarning(c.tracks, c.artwork).value_or(""), c.warning)
            << c.tracks << " tracks, threshold " << int(c.artwork.threshold) << (c.artwork.negative ? ", negative" : "");
}

// Strokes of `pixels` at `pitch` nm against 4 mil (101 600 nm) on copper and 6 mil (152 400 nm) on the overlays.
TEST(StrokeWarning, SpeaksBelowTheCommonMinimumOnly)
{
    // The product of pixels and pitch decides, in whole nanometres, not the rounded mil in the
    // text: 101 599 nm still warns on copper though it reads as 4 mil, and 101 600 does not. On an
    // overlay 11 x 13 854 = 152 394 warns, while 11 x 13 855 = 152 405 passes.
    const struct {
        std::int32_t pixels;
        std::int64_t pitch;
        LayerCode layer;
        const char* warning;  // empty: none
    } cases[] = {
        {2, 25'400, 1,
         "Strokes are 0.0508 mm (2 mil), narrower than the 0.1016 mm (4 mil) that board makers commonly make on "
         "copper (Top Layer)"},
        {1, 101'599, 6,
         "Strokes are 0.101599 mm (4 mil), narrower than the 0.1016 mm (4 mil) that board makers commonly make on "
         "copper (Bottom Layer)"},
        {1, 101'600, 6, ""},
        {4, 25'400, 10, ""},
        {3, 25'400, 9,
         "Strokes are 0.0762 mm (3 mil), narrower than the 0.1016 mm (4 mil) that board makers commonly make on "
         "copper (Ground Plane)"},
        {11, 13'854, 7,
         "Strokes are 0.152394 mm (6 mil), narrower than the 0.1524 mm (6 mil) that board makers commonly make on an "
         "overlay (Top OverLayer)"},
        {11, 13'855, 7, ""},
        {1, 41'667, 8,
         "Strokes are 0.041667 mm (1.64 mil), narrower than the 0.1524 mm (6 mil) that board makers commonly make on "
         "an overlay (Bottom OverLayer)"},
        {6, 25'400, 8, ""},
        {1, 1'000, 11, ""},
        {1, 1'000, 12, ""},
        {0, 25'400, 1, ""},  // no ink
        {1, 1'000, 13, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrokeWarning(c.pixels, c.pitch, c.layer).value_or(""), c.warning)
            << c.pixels << " pixels of " << c.pitch << " nm on layer " << c.layer;
}

TEST(OutlineTexts, CountsAndTheSizeInExactDecimalsOfTheGrid)
{
    // The arguments are regions, holes and corners, in that order.
    EXPECT_EQ(OutlineCountText(13, 4, 1752), "13 regions, 4 holes, 1752 corners");
    EXPECT_EQ(OutlineCountText(0, 0, 0), "0 regions, 0 holes, 0 corners");
    // 600 pixels of 41 667 nm are 25.0002 mm: each length is W p, never a rounded mm times W.
    EXPECT_EQ(OutlineSizeText(600, 244, 41'667), "25.0002 x 10.166748 mm at a pitch of 0.041667 mm");
    // This length is 832 281 800 000 nm, far beyond 32 bits, so the product needs 64-bit
    // arithmetic. Trailing zeros are dropped from the decimals.
    EXPECT_EQ(OutlineSizeText(32767, 1, 25'400'000), "832281.8 x 25.4 mm at a pitch of 25.4 mm");
    // An empty outline still states its pitch, and its zero lengths carry no decimals.
    EXPECT_EQ(OutlineSizeText(0, 0, 152'400), "0 x 0 mm at a pitch of 0.1524 mm");
}

}  // namespace
}  // namespace tessoval
