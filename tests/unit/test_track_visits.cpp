// The engine's tracks handed on one by one: the same as those written, and near a part of the picture only the
// tracks that matter there.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "tests/support/BoardTrackReader.h"
#include "tests/support/GridPicture.h"
#include "tests/support/Lettering.h"

namespace tessoval {
namespace {

using testing::GridInk;

std::vector<std::string> NoiseRows(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::string> rows(height, std::string(width, '.'));
    for (std::string& row : rows)
        for (char& pixel : row)
            pixel = random() % 3 ? '#' : '.';  // two thirds ink: long runs both ways
    return rows;
}

using testing::BoardRecord;

// The track records of the Protel board.
std::vector<BoardRecord> Written(const InkPicture& picture, const BoardRequest& request)
{
    std::vector<BoardRecord> tracks;
    testing::BoardTrackReader reader([&tracks](const BoardRecord& track) { tracks.push_back(track); });
    WriteBoard(picture, request, reader);
    reader.flush();
    return tracks;
}

// The tracks visited, as the Protel board would record them.
std::vector<BoardRecord> Visited(const InkPicture& picture, const BoardRequest& request,
                                 const std::optional<PictureArea>& area = std::nullopt)
{
    std::vector<BoardRecord> tracks;
    const auto record = [&](const Track& track) {
        tracks.push_back(testing::OnProtelBoard(track, picture.height(), request.settings));
    };
    VisitTracks(picture, request, record, area);
    return tracks;
}

struct RequestCase {
    const char* name;
    BoardRequest request;
};

BoardRequest WithArtwork(ConversionSettings settings, bool negative, bool mirror)
{
    BoardRequest request(settings);
    request.artwork.negative = negative;
    request.artwork.mirror = mirror;
    return request;
}

class VisitedTracks : public ::testing::TestWithParam<RequestCase> {};

TEST_P(VisitedTracks, AreTheWrittenOnesInTheirOrder)
{
    const GridInk lettering(testing::LetteringRows());
    const GridInk noise(NoiseRows(150, 40, 7));
    EXPECT_EQ(Visited(lettering, GetParam().request), Written(lettering, GetParam().request));
    EXPECT_EQ(Visited(noise, GetParam().request), Written(noise, GetParam().request));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, VisitedTracks,
    ::testing::Values(RequestCase{"TopLayerOneMil", BoardRequest{{1, 1}}},
                      RequestCase{"OverlayTenMil", BoardRequest{{7, 10}}},
                      RequestCase{"WidthZero", BoardRequest{{12, 0}}},
                      RequestCase{"Negative", WithArtwork({6, 4}, true, false)},
                      RequestCase{"Mirror", WithArtwork({8, 6}, false, true)},
                      RequestCase{"NegativeMirror", WithArtwork({1, 3}, true, true)}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

// A track as pixels: row and first/last column of a horizontal one, or column and first/last row of a vertical.
struct Span {
    bool vertical;
    int line;
    int first;
    int last;
};

Span SpanOf(const BoardRecord& track, int height, int t)
{
    if (track.x1 == track.x2 && track.y1 != track.y2)
        return {true, (track.x1 - 1000) / t, height - (track.y1 - 100) / t, height - (track.y2 - 100) / t};
    return {false, height - (track.y1 - 100) / t, (track.x1 - 1000) / t, (track.x2 - 1000) / t};
}

struct AreaCase {
    const char* name;
    PictureArea area;
};

class TracksNearAnArea : public ::testing::TestWithParam<AreaCase> {};

// Inside the area and three pixels around it, the tracks handed on cover exactly what the whole board's do,
// and none reaches where the board has no track.
TEST_P(TracksNearAnArea, CoverTheAreaAsTheWholeBoardDoes)
{
    constexpr int kWidth = 150;
    constexpr int kHeight = 40;
    constexpr int t = 5;
    const GridInk noise(NoiseRows(kWidth, kHeight, 11));
    const BoardRequest request{{1, t}};
    const PictureArea area = GetParam().area;
    const int left = area.left - 3;
    const int right = area.left + area.width - 1 + 3;
    const int top = area.top - 3;
    const int bottom = area.top + area.height - 1 + 3;

    const std::vector<BoardRecord> whole = Written(noise, request);
    const std::vector<BoardRecord> near = Visited(noise, request, area);
    EXPECT_LE(near.size(), whole.size());
    for (const BoardRecord& track : near) {
        const Span piece = SpanOf(track, kHeight, t);
        bool within = false;
        for (const BoardRecord& full : whole) {
            const Span span = SpanOf(full, kHeight, t);
            within = within || (span.vertical == piece.vertical && span.line == piece.line &&
                                span.first <= piece.first && piece.last <= span.last);
        }
        EXPECT_TRUE(within) << (piece.vertical ? "column " : "row ") << piece.line << ": " << piece.first << ".."
                            << piece.last;
    }
    for (const BoardRecord& full : whole) {
        const Span span = SpanOf(full, kHeight, t);
        const bool lineInside = span.vertical ? left <= span.line && span.line <= right
                                              : top <= span.line && span.line <= bottom;
        const int first = std::max(span.first, span.vertical ? top : left);
        const int last = std::min(span.last, span.vertical ? bottom : right);
        const bool reachesArea = span.vertical
                                     ? area.left <= span.line && span.line < area.left + area.width &&
                                           span.first < area.top + area.height && span.last >= area.top
                                     : area.top <= span.line && span.line < area.top + area.height &&
                                           span.first < area.left + area.width && span.last >= area.left;
        if (!lineInside || first > last)
            continue;
        bool covered = false;
        for (const BoardRecord& track : near) {
            const Span piece = SpanOf(track, kHeight, t);
            covered = covered || (piece.vertical == span.vertical && piece.line == span.line &&
                                  piece.first <= first && last <= piece.last);
        }
        if (reachesArea) {
            EXPECT_TRUE(covered) << (span.vertical ? "column " : "row ") << span.line << ": " << span.first
                                 << ".." << span.last;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Areas, TracksNearAnArea,
    ::testing::Values(AreaCase{"Whole", {0, 0, 150, 40}}, AreaCase{"Middle", {40, 10, 30, 12}},
                      AreaCase{"AcrossAWordBoundary", {60, 5, 10, 10}}, AreaCase{"OnePixel", {100, 20, 1, 1}},
                      AreaCase{"LeftEdge", {0, 0, 5, 40}}, AreaCase{"RightEdge", {140, 30, 20, 20}},
                      AreaCase{"OneRow", {0, 39, 150, 1}}, AreaCase{"PartlyOutside", {-10, -10, 30, 30}}),
    [](const ::testing::TestParamInfo<AreaCase>& info) { return std::string(info.param.name); });

TEST(TracksNearAnArea, NoneForAnAreaOutsideThePicture)
{
    const GridInk noise(NoiseRows(150, 40, 3));
    const BoardRequest request{{1, 1}};
    EXPECT_TRUE(Visited(noise, request, PictureArea{200, 0, 10, 10}).empty());
    EXPECT_TRUE(Visited(noise, request, PictureArea{0, 50, 10, 10}).empty());
    EXPECT_TRUE(Visited(noise, request, PictureArea{-20, -20, 10, 10}).empty());
}

}  // namespace
}  // namespace tessoval
