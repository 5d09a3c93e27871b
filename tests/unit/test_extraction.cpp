// Track extraction: the tracks, their order, the coordinates, progress, and a failing picture.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "shapes/Extraction.h"
#include "tests/support/BoardTrackReader.h"
#include "tests/support/GridPicture.h"

namespace tessoval {
namespace {

using testing::BoardRecord;
using testing::GridPicture;

// The tracks as a Protel board records them, in mil.
struct Case {
    const char* name;
    std::vector<std::string> rows;
    ConversionSettings settings;
    std::vector<BoardRecord> tracks;  // width and layer are filled in from settings
};

std::vector<BoardRecord> Expected(const Case& c)
{
    std::vector<BoardRecord> tracks = c.tracks;
    for (BoardRecord& track : tracks) {
        track.width = c.settings.width;
        track.layer = c.settings.layer;
    }
    return tracks;
}

std::vector<Track> PixelByPixel(const PixelSource& source)
{
    std::vector<Track> tracks;
    ExtractTracks(source, [&](const Track& t) { tracks.push_back(t); }, NoProgress{});
    return tracks;
}

std::vector<Track> ByWords(const GridPicture& source)
{
    std::vector<Track> tracks;
    ExtractTracksFromInkWords(source, [&](const Track& t) { tracks.push_back(t); }, NoProgress{});
    return tracks;
}

std::vector<BoardRecord> OnBoard(const std::vector<Track>& tracks, std::int32_t height, ConversionSettings settings)
{
    std::vector<BoardRecord> records;
    for (const Track& track : tracks)
        records.push_back(testing::OnProtelBoard(track, height, settings));
    return records;
}

class ExtractionCase : public ::testing::TestWithParam<Case> {};

TEST_P(ExtractionCase, GivesExactlyTheseTracksInThisOrder)
{
    const Case& c = GetParam();
    GridPicture picture(c.rows);
    EXPECT_EQ(OnBoard(PixelByPixel(picture), picture.height(), c.settings), Expected(c));
    EXPECT_EQ(OnBoard(ByWords(picture), picture.height(), c.settings), Expected(c));
}

std::string AllInk(int width) { return std::string(static_cast<std::size_t>(width), '#'); }

INSTANTIATE_TEST_SUITE_P(
    Pictures, ExtractionCase,
    ::testing::Values(
        Case{"OnePixel", {"#"}, {1, 1}, {{1000, 101, 1000, 101}}},
        Case{"PlusSign",
             {".#.", "###", ".#."},
             {1, 10},
             {{1010, 130, 1010, 130}, {1000, 120, 1020, 120}, {1010, 110, 1010, 110}, {1010, 130, 1010, 110}}},
        Case{"VerticalRunOfTwoGivesNoVerticalTrack", {"#", "#"}, {3, 1}, {{1000, 102, 1000, 102}, {1000, 101, 1000, 101}}},
        Case{"VerticalRunOfThreeTouchingTheBottom",
             {"#", "#", "#"},
             {3, 1},
             {{1000, 103, 1000, 103}, {1000, 102, 1000, 102}, {1000, 101, 1000, 101}, {1000, 103, 1000, 101}}},
        Case{"RunTouchingTheRightEdge", {"..##"}, {2, 2}, {{1004, 102, 1006, 102}}},
        Case{"RunsAreClosedByBackgroundAndGreyIsBackground", {"#g##.#"}, {1, 1},
             {{1000, 101, 1000, 101}, {1002, 101, 1003, 101}, {1005, 101, 1005, 101}}},
        Case{"AllInk",
             {"###", "###", "###"},
             {12, 5},
             {{1000, 115, 1010, 115}, {1000, 110, 1010, 110}, {1000, 105, 1010, 105},
              {1000, 115, 1000, 105}, {1005, 115, 1005, 105}, {1010, 115, 1010, 105}}},
        Case{"NoInk", {"...", ".g."}, {1, 1}, {}},
        Case{"WideWithLargeWidthPassesSixteenBits", {AllInk(700)}, {1, 99}, {{1000, 199, 70201, 199}}},
        Case{"VerticalRunSplitByAGap",
             {"#", "#", "#", ".", "#", "#", "#", "#"},
             {1, 1},
             {{1000, 108, 1000, 108}, {1000, 107, 1000, 107}, {1000, 106, 1000, 106}, {1000, 104, 1000, 104},
              {1000, 103, 1000, 103}, {1000, 102, 1000, 102}, {1000, 101, 1000, 101},
              {1000, 108, 1000, 106}, {1000, 104, 1000, 101}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Extraction, ReportsProgressBeforeEveryReadWithTheLinesShare)
{
    GridPicture picture({"#..", "..#"});  // W = 3, H = 2
    std::vector<std::string> events;
    picture.onRead = [&](int x, int y) { events.push_back("read " + std::to_string(x) + "," + std::to_string(y)); };
    ExtractTracks(
        picture, [](const Track&) {},
        [&](int percent) { events.push_back("progress " + std::to_string(percent)); });

    ASSERT_EQ(events.size(), 2u * 2 * (3 + 1) * (2 + 1));
    for (std::size_t i = 0; i < events.size(); i += 2) {
        EXPECT_TRUE(events[i].starts_with("progress ")) << i;
        EXPECT_TRUE(events[i + 1].starts_with("read ")) << i;
    }
    // Rows 0, 1, 2 give 0, 20, 40; columns 0 to 3 give 40, 60, 80, 100.
    std::vector<std::string> lineValues;
    for (std::size_t i = 0; i < events.size(); i += 2)
        if (lineValues.empty() || lineValues.back() != events[i])
            lineValues.push_back(events[i]);
    EXPECT_EQ(lineValues, (std::vector<std::string>{"progress 0", "progress 20", "progress 40", "progress 60",
                                                    "progress 80", "progress 100"}));
    EXPECT_EQ(events[1], "read 0,0");
    EXPECT_EQ(events[2 * 4 * 3 - 1], "read 3,2");      // last read of pass 1 lies outside
    EXPECT_EQ(events[2 * 4 * 3 + 1], "read 0,0");      // pass 2 starts at the top left again
    EXPECT_EQ(events.back(), "read 3,2");
}

TEST(Extraction, EmptyPictureReportsOneHundredAndNoTracks)
{
    GridPicture picture({});
    std::vector<int> progress;
    std::vector<Track> tracks = PixelByPixel(picture);
    ExtractTracks(picture, [](const Track&) {}, [&](int p) { progress.push_back(p); });
    EXPECT_TRUE(tracks.empty());
    EXPECT_EQ(progress, (std::vector<int>{100, 100}));
}

TEST(Extraction, FailingReadEndsAtOnceAndKeepsTheTracksHandedOn)
{
    GridPicture picture({"#.#", "###"});
    int reads = 0;
    picture.onRead = [&](int, int) {
        if (++reads == 4)
            throw std::runtime_error("Can only modify an image if it contains a bitmap");
    };
    std::vector<Track> tracks;
    EXPECT_THROW(ExtractTracks(picture, [&](const Track& t) { tracks.push_back(t); }, NoProgress{}),
                 std::runtime_error);
    EXPECT_EQ(reads, 4);
    ASSERT_EQ(tracks.size(), 1u);  // the run closed by the second read
    EXPECT_EQ(tracks[0], (Track{0, 0, 0, 0}));
}

// The packed path must hand on the same tracks, with each new percentage before the tracks found at it.
TEST(Extraction, PackedWordsMatchPixelByPixelOnRandomPictures)
{
    std::mt19937 random(20261222);
    const int sizes[][2] = {{1, 1}, {63, 5}, {64, 7}, {65, 3}, {130, 9}, {5, 70}, {200, 40}, {129, 129}};
    for (const auto& size : sizes) {
        for (double density : {0.1, 0.5, 0.9}) {
            std::bernoulli_distribution ink(density);
            std::vector<std::string> rows(static_cast<std::size_t>(size[1]), std::string(size[0], '.'));
            for (auto& row : rows)
                for (char& pixel : row)
                    pixel = ink(random) ? '#' : '.';
            GridPicture picture(rows);
            auto log = [](std::vector<std::string>& events) {
                return std::make_pair(
                    [&events](const Track& t) {
                        events.push_back(std::to_string(t.column1) + " " + std::to_string(t.row1) + " " +
                                         std::to_string(t.column2) + " " + std::to_string(t.row2));
                    },
                    OnProgressChange([&events](int p) { events.push_back("P" + std::to_string(p)); }));
            };
            std::vector<std::string> reference;
            std::vector<std::string> packed;
            auto [referenceTrack, referenceProgress] = log(reference);
            auto [packedTrack, packedProgress] = log(packed);
            ExtractTracks(picture, referenceTrack, referenceProgress);
            ExtractTracksFromInkWords(picture, packedTrack, packedProgress);
            ASSERT_EQ(packed, reference) << size[0] << "x" << size[1] << " density " << density;
        }
    }
}

}  // namespace
}  // namespace tessoval
