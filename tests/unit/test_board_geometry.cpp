// The board's geometry worked out once: the part of the picture a board is made of, the layout its writer is
// told, and the checks, the same as writing the board finds them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "formats/Formats.h"
#include "tests/support/GridPicture.h"

namespace tessoval {
namespace {

using testing::GridInk;

const std::vector<std::string> kArt = {
    "..........",
    "...##.....",
    "...#..#...",
    "......##..",
    "..........",
};

// Every format in each shape it holds, cropped or not, turned by the artwork options or not: the geometry's part
// is the ink's box of the picture as turned, and the board written of the geometry is byte for byte the one
// WriteBoard writes by itself.
TEST(BoardGeometry, IsThePartAndLayoutTheBoardIsWrittenOf)
{
    const GridInk picture(kArt);
    struct Turn {
        bool crop, negative, mirror;
        PictureArea part;
    };
    const Turn turns[] = {
        {false, false, false, {0, 0, 10, 5}},
        {true, false, false, {3, 1, 5, 3}},
        {true, false, true, {2, 1, 5, 3}},   // mirrored: columns 9 - c
        {true, true, false, {0, 0, 10, 5}},  // the negative's ink reaches every side
    };
    for (const FormatInfo& row : kFormats)
        for (const ShapeKind shapes : {ShapeKind::Tracks, ShapeKind::Outlines}) {
            if (!(shapes == ShapeKind::Tracks ? row.shapes.tracks : row.shapes.outlines))
                continue;
            for (const Turn& turn : turns) {
                SCOPED_TRACE(std::string(row.name) + (shapes == ShapeKind::Tracks ? " tracks" : " outlines") +
                             (turn.crop ? " crop" : "") + (turn.negative ? " negative" : "") +
                             (turn.mirror ? " mirror" : ""));
                BoardRequest request({1, 8}, row.format, "art");
                request.shapes = shapes;
                request.crop = turn.crop;
                request.artwork.negative = turn.negative;
                request.artwork.mirror = turn.mirror;
                const BoardGeometry geometry = GeometryOf(picture, request);
                EXPECT_EQ(geometry.part.left, turn.part.left);
                EXPECT_EQ(geometry.part.top, turn.part.top);
                EXPECT_EQ(geometry.part.width, turn.part.width);
                EXPECT_EQ(geometry.part.height, turn.part.height);
                EXPECT_EQ(geometry.layout.width, turn.part.width);
                EXPECT_EQ(geometry.layout.height, turn.part.height);
                StringSink alone;
                const BoardSummary written = WriteBoard(picture, request, alone);
                StringSink ofGeometry;
                const BoardSummary given = WriteBoard(picture, request, geometry, ofGeometry);
                EXPECT_EQ(ofGeometry.str(), alone.str());
                EXPECT_EQ(given.bytes, written.bytes);
                EXPECT_EQ(given.pitch, geometry.layout.pitch);
            }
        }
}

// What the geometry refuses is what writing refuses, before any byte: the request, the pitch, the format's
// limits and a picture read at another threshold; a part reaching outside its picture is no geometry of it.
TEST(BoardGeometry, RefusesWhatWritingRefuses)
{
    const GridInk picture(kArt);
    BoardRequest protelOutlines({1, 8}, OutputFormat::Protel, "art");
    protelOutlines.shapes = ShapeKind::Outlines;
    BoardRequest pitchTooLarge({1, 8}, OutputFormat::KiCad, "art");
    pitchTooLarge.shapes = ShapeKind::Outlines;
    pitchTooLarge.size = {SizeChoice::Kind::Pitch, 2'000'000'000, 0};
    BoardRequest wideKiCad({1, 8}, OutputFormat::KiCad, "art");
    wideKiCad.size = {SizeChoice::Kind::Size, 5'000'000'000, 0};
    wideKiCad.shapes = ShapeKind::Outlines;
    wideKiCad.crop = true;
    for (const BoardRequest& request : {protelOutlines, pitchTooLarge, wideKiCad}) {
        std::string refused;
        try {
            GeometryOf(picture, request);
        } catch (const BoardError& error) {
            refused = error.what();
        }
        StringSink sink;
        try {
            WriteBoard(picture, request, sink);
            ADD_FAILURE() << "written";
        } catch (const BoardError& error) {
            EXPECT_EQ(refused, error.what());
        }
        EXPECT_FALSE(refused.empty());
        EXPECT_EQ(sink.str(), "");
    }
    BoardRequest anotherThreshold({1, 8}, OutputFormat::Svg, "art");
    anotherThreshold.artwork.threshold = 128;
    EXPECT_THROW(GeometryOf(picture, anotherThreshold), std::invalid_argument);

    BoardRequest crop({1, 8}, OutputFormat::Svg, "art");
    crop.crop = true;
    BoardGeometry outside = GeometryOf(picture, crop);
    outside.part.left = 8;
    StringSink sink;
    EXPECT_THROW(WriteBoard(picture, crop, outside, sink), std::invalid_argument);
    EXPECT_EQ(sink.str(), "");
}

}  // namespace
}  // namespace tessoval
