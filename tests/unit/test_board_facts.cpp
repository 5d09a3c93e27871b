// What a board will be before it is made: its size on the board and the warnings about narrow tracks.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "conversion/BoardFacts.h"
#include "conversion/Engine.h"
#include "tests/support/BoardTrackReader.h"
#include "tests/support/GridPicture.h"
#include "tests/support/Lettering.h"

namespace tessoval {
namespace {

using testing::GridInk;

struct SizeCase {
    const char* name;
    BoardSize size;
    const char* text;
};

class BoardSizeTexts : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BoardSizeTexts, GiveMilAndMillimetresToHundredths)
{
    EXPECT_EQ(BoardSizeText(GetParam().size), GetParam().text);
}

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
    struct Case {
        std::vector<std::string> rows;
        LineWidth width;
        BoardSize size;
    };
    const std::vector<Case> cases = {
        {{"....", ".#..", "...."}, 10, {10, 10}},          // one dot
        {{"......", ".###..", "......"}, 5, {15, 5}},      // one run
        {{".#.", ".#.", ".#.", ".#."}, 3, {3, 12}},        // one column
        {{"#.....", "......", ".....#"}, 7, {42, 21}},     // two corners
        {testing::LetteringRows(), 1, {70, 23}},           // ink at every edge
        {testing::LetteringRows(), 99, {6930, 2277}},
    };
    for (const Case& test : cases) {
        DiscardingSink sink;
        const BoardSummary summary = WriteBoard(GridInk(test.rows), BoardRequest{{1, test.width}}, sink);
        EXPECT_EQ(SizeOfBoard(summary.extent, test.width), test.size) << test.rows.size() << " rows at " << test.width;
    }
}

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
    testing::BoardTrackReader reader([&](const testing::BoardRecord& track) {
        left = std::min({left, track.x1, track.x2});
        right = std::max({right, track.x1, track.x2});
        bottom = std::min({bottom, track.y1, track.y2});
        top = std::max({top, track.y1, track.y2});
    });
    const GridInk lettering(testing::LetteringRows());
    const BoardSummary summary = WriteBoard(lettering, BoardRequest{{7, 13}}, reader);
    reader.flush();
    EXPECT_EQ(reader.tracks(), summary.tracks);
    ASSERT_FALSE(summary.extent.empty());
    const std::int32_t h = lettering.height();
    EXPECT_EQ(ProtelX(summary.extent.left, 13), left);
    EXPECT_EQ(ProtelX(summary.extent.right, 13), right);
    EXPECT_EQ(ProtelY(h, summary.extent.bottom, 13), bottom);
    EXPECT_EQ(ProtelY(h, summary.extent.top, 13), top);
}

struct WarningCase {
    const char* name;
    ConversionSettings settings;
    bool warns;
};

class WidthWarnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(WidthWarnings, SpeakBelowTheCommonMinimumOnly)
{
    EXPECT_EQ(WidthWarning(GetParam().settings).has_value(), GetParam().warns);
}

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
    for (LayerCode layer = 0; layer <= 13; ++layer)
        EXPECT_EQ(EdgeCutsWarning(layer).has_value(), layer == 11) << layer;
}

TEST(NoInkWarning, SaysWhatToTryForTheOptionsThatFoundNoInk)
{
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

}  // namespace
}  // namespace tessoval
