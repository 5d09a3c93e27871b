// The mill on the board outline: the inside bends of fitted outlines tighter than a mill's radius, found along
// each loop whichever way it runs, the board within the outer loop and around its holes; and the report a
// conversion gets where a maker gives its mill's radius.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/BoardRules.h"
#include "engine/MillAndHoles.h"

namespace tessoval {
namespace {

constexpr std::int64_t kMm = 1'000'000;
constexpr double kArc = 0.5522847498;  // a quarter circle's control points, as a part of its radius

CurvePoint At(double xMm, double yMm)
{
    return {static_cast<std::int64_t>(std::llround(xMm * kMm)), static_cast<std::int64_t>(std::llround(yMm * kMm))};
}

CurvePiece Line(double x, double y) { return {false, {}, {}, At(x, y)}; }

CurvePiece Curve(double x1, double y1, double x2, double y2, double x, double y)
{
    return {true, At(x1, y1), At(x2, y2), At(x, y)};
}

// A loop from its pieces, its chords their ends and the curves' control points (enough for its sense of turning).
CurveLoop LoopOf(CurvePoint start, std::vector<CurvePiece> pieces)
{
    CurveLoop loop;
    loop.start = start;
    loop.chords.push_back(start);
    for (const CurvePiece& piece : pieces) {
        if (piece.curve) {
            loop.chords.push_back(piece.control1);
            loop.chords.push_back(piece.control2);
        }
        loop.chords.push_back(piece.end);
    }
    loop.chords.pop_back();
    loop.pieces = std::move(pieces);
    return loop;
}

// The same loop run the other way.
CurveLoop Reversed(const CurveLoop& loop)
{
    std::vector<CurvePoint> starts{loop.start};
    for (const CurvePiece& piece : loop.pieces)
        starts.push_back(piece.end);
    std::vector<CurvePiece> pieces;
    for (std::size_t i = loop.pieces.size(); i-- > 0;)
        pieces.push_back({loop.pieces[i].curve, loop.pieces[i].control2, loop.pieces[i].control1, starts[i]});
    return LoopOf(loop.start, pieces);
}

// A 10 mm board, its top-right corner cut away by a quarter circle of `radius` mm about that corner (an inside
// bend); its bottom-left corner rounded by a quarter circle of 0.5 mm (an outside bend).
CurveLoop NotchedBoard(double radius)
{
    const double k = kArc * radius;
    return LoopOf(At(0.5, 0), {Line(10 - radius, 0), Curve(10 - radius, k, 10 - k, radius, 10, radius), Line(10, 10),
                               Line(0.5, 10), Curve(0.5 - kArc * 0.5, 10, 0, 10 - kArc * 0.5, 0, 9.5), Line(0, 0.5),
                               Line(0, 0), Line(0.5, 0)});
}

// A round hole of `radius` mm about (5, 5).
CurveLoop RoundHole(double radius)
{
    const double k = kArc * radius;
    return LoopOf(At(5 + radius, 5), {Curve(5 + radius, 5 + k, 5 + k, 5 + radius, 5, 5 + radius),
                                      Curve(5 - k, 5 + radius, 5 - radius, 5 + k, 5 - radius, 5),
                                      Curve(5 - radius, 5 - k, 5 - k, 5 - radius, 5, 5 - radius),
                                      Curve(5 + k, 5 - radius, 5 + radius, 5 - k, 5 + radius, 5)});
}

std::vector<PlaceBox> Bends(std::vector<CurveLoop> loops, double millMm, bool exact = false)
{
    CurveRegion region;
    region.loops = std::move(loops);
    region.exact = exact;
    return TightInsideBends({region}, static_cast<std::int64_t>(millMm * kMm), 100'000);
}

TEST(MillBends, InsideBendsTighterThanTheMillAreFoundWhicheverWayTheLoopRuns)
{
    struct Row {
        const char* name;
        std::vector<CurveLoop> loops;
        double mill;
        std::vector<PlaceBox> places;  // in pixels of 0.1 mm
    };
    const CurveLoop notch = NotchedBoard(2);
    // The notch's arc from (8, 0) to (10, 2) mm; the hole's whole loop, 3 to 7 mm.
    const std::vector<PlaceBox> arc = {{80, 0, 100, 20}};
    const std::vector<PlaceBox> hole = {{30, 30, 70, 70}};
    const std::vector<Row> rows = {
        {"a notch wider than the mill", {notch}, 1.5, {}},
        {"a notch narrower than the mill", {notch}, 2.5, arc},
        {"the same run the other way", {Reversed(notch)}, 2.5, arc},
        {"a rounded outside corner is no inside bend", {NotchedBoard(4)}, 3, {}},
        {"a hole wider than the mill", {NotchedBoard(4), RoundHole(2)}, 1.5, {}},
        {"a hole narrower than the mill", {NotchedBoard(4), RoundHole(2)}, 2.5, hole},
        {"a hole the other way", {NotchedBoard(4), Reversed(RoundHole(2))}, 2.5, hole},
        // An L of straight lines: its inside corner is of no radius, whatever the mill.
        {"an inside corner",
         {LoopOf(At(0, 0), {Line(5, 0), Line(5, 5), Line(10, 5), Line(10, 10), Line(0, 10), Line(0, 0)})},
         0.1,
         {{50, 50, 50, 50}}},
        {"its outside corners alone", {Reversed(LoopOf(At(0, 0), {Line(10, 0), Line(10, 10), Line(0, 10)}))}, 5, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Bends(row.loops, row.mill), row.places);
    }
    // A region written exact is the sharp corners' business.
    EXPECT_EQ(Bends({notch}, 2.5, true), std::vector<PlaceBox>{});
}

TEST(MillBends, AMakersMillRadiusNamesTheBendsOfTheFittedBoardInThePictureAsGiven)
{
    // A board at 0.1 mm a pixel, 60 x 40 pixels, with a round notch of 0.5 mm radius at the top, mirrored as
    // converted; the mill of a maker that gives 1 mm.
    class Board final : public InkPicture {
    public:
        std::int32_t width() const override { return 60; }
        std::int32_t height() const override { return 40; }
        std::uint64_t inkWord(int row, int) const override
        {
            std::uint64_t bits = 0;
            for (int c = 0; c < 60; ++c) {
                const double dx = c + 0.5 - 40, dy = row + 0.5;
                if (dx * dx + dy * dy > 25)
                    bits |= std::uint64_t{1} << (63 - c);
            }
            return bits;
        }
    };
    BoardRequest request(ConversionSettings{11, 1}, OutputFormat::Svg, "board.svg");
    request.shapes = ShapeKind::Outlines;
    request.curves.outline = true;
    request.size = {SizeChoice::Kind::Pitch, 100'000, 0};
    FabPreset maker = *FabPresetNamed("jlcpcb");
    maker.millRadius = kMm;
    RuleCheck check;
    check.preset = &maker;
    const RuleReport report = CheckBoardRules(Board(), request, check);
    ASSERT_EQ(report.messages.size(), 1u);
    EXPECT_EQ(report.messages[0].substr(0, report.messages[0].find('\n')),
              "1 inside bend is tighter than the 1 mm radius of JLCPCB's mill (Edge.Cuts):");
    // The notch lies within columns 35 .. 45 and rows 0 .. 5 of the picture as given, mirrored or not.
    for (const bool mirror : {false, true}) {
        SCOPED_TRACE(mirror);
        request.artwork.mirror = mirror;
        const RuleReport again = CheckBoardRules(Board(), request, check);
        ASSERT_EQ(again.messages.size(), 1u);
        const std::string place = again.messages[0].substr(again.messages[0].rfind('('));
        int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        ASSERT_EQ(std::sscanf(place.c_str(), "(%d, %d \u2013 %d, %d px)", &c1, &r1, &c2, &r2), 4) << place;
        EXPECT_GE(c1, 34);
        EXPECT_LE(c2, 45);
        EXPECT_GE(r1, 0);
        EXPECT_LE(r2, 6);
    }
    // Without a radius of the maker's, or on exact outlines, none.
    check.preset = FabPresetNamed("jlcpcb");
    EXPECT_TRUE(CheckBoardRules(Board(), request, check).messages.empty());
    check.preset = &maker;
    request.curves.outline = false;
    EXPECT_TRUE(CheckBoardRules(Board(), request, check).messages.empty());
}

}  // namespace
}  // namespace tessoval
