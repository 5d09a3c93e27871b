// Round holes found in a drill layer's ink, what they take away from the other layers, and boards drawn as lines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "engine/LayeredBoard.h"
#include "formats/LayerNames.h"
#include "io/OutputSink.h"
#include "shapes/Drills.h"
#include "shapes/LayeredInk.h"

namespace tessoval {
namespace {

using InkTest = std::function<bool(double x, double y)>;  // of a pixel's centre

// A plane of `layer` whose ink is where the test holds at each pixel's centre.
void Paint(LayeredInk& ink, LayerCode layer, const InkTest& test)
{
    LayeredInk::Plane& plane = ink.plane(layer);
    // Bit 63 of a word is its leftmost pixel: x = 0 sets bit 63 of word 0, x = 63 sets bit 0, and
    // x = 64 sets bit 63 of word 1. Bits are only set, so painting a layer twice joins the two
    // shapes.
    for (std::int32_t y = 0; y < ink.height(); ++y)
        for (std::int32_t x = 0; x < ink.width(); ++x)
            if (test(x + 0.5, y + 0.5))
                ink.row(plane, y)[x / 64] |= std::uint64_t{1} << (63 - x % 64);
}

// The edge counts as inside. Centre and radius are captured by value, so the test can outlive this
// call.
InkTest Disc(double cx, double cy, double r)
{
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

std::vector<Drill> DrillsOf(const InkTest& test, std::int32_t width = 150, std::int32_t height = 90,
                            std::int64_t pitch = 100'000)
{
    // At the default pitch a pixel is 0.1 mm, so a mark centred at pixel 20 should come back at
    // 2'000'000 nm.
    LayeredInk ink(width, height);
    Paint(ink, kDrills, test);
    return FindDrills(ink.find(kDrills)->words, ink.wordsPerRow(), width, height, pitch);
}

TEST(Drills, EachRoundMarkIsAHoleAtItsCentreWithTheDiameterOfItsArea)
{
    struct Case {
        double cx, cy, r;
    };
    // Centres on pixel corners and centres, across word boundaries; radii from two pixels up.
    for (const Case c : {Case{20, 20, 6}, Case{64, 40, 9.5}, Case{100.5, 50.5, 30}, Case{10.5, 80.5, 2.5},
                         Case{130, 45, 15.2}}) {
        const std::vector<Drill> drills = DrillsOf(Disc(c.cx, c.cy, c.r));
        ASSERT_EQ(drills.size(), 1u) << c.cx << ", " << c.cy;
        const Drill& drill = drills.front();
        // The centre may be off by half a pixel, 50'000 nm, taken as a straight distance and not
        // on each axis.
        EXPECT_LE(std::hypot(drill.x - c.cx * 100'000, drill.y - c.cy * 100'000), 50'000) << c.r;
        EXPECT_EQ(drill.diameter % kDrillStepNm, 0);
        // Half a pixel is allowed for counting whole pixels and 25'000 nm more for rounding to the
        // step: for r = 9.5 the diameter must lie within 75'000 nm of 1'900'000.
        EXPECT_LE(std::abs(static_cast<double>(drill.diameter) - 2 * c.r * 100'000), 50'000 + 25'000) << c.r;
    }
}

TEST(Drills, SeveralMarksInTheOrderOfTheirFirstPixels)
{
    // Rows count before columns: the marks start in rows 15, 25 and 62, so the one at x = 100
    // comes ahead of the one at x = 20.
    const std::vector<Drill> drills = DrillsOf([](double x, double y) {
        return Disc(100, 20, 5)(x, y) || Disc(20, 30, 5)(x, y) || Disc(60, 70, 8)(x, y);
    });
    ASSERT_EQ(drills.size(), 3u);
    EXPECT_EQ(drills[0].x, 10'000'000);
    EXPECT_EQ(drills[1].x, 2'000'000);
    EXPECT_EQ(drills[2].y, 7'000'000);
    EXPECT_TRUE(DrillsOf([](double, double) { return false; }).empty());
}

TEST(Drills, MarksThatAreNotRoundAreRefusedWithTheirPlace)
{
    // Each shape is centred on pixel (60, 40), which is 6.00, 4.00 mm at 0.1 mm a pixel, so one
    // message fits them all. The two discs meet at x = 60 and form a single mark.
    const struct {
        const char* name;
        InkTest test;
    } cases[] = {
        {"ellipse", [](double x, double y) { return std::pow((x - 60) / 14, 2) + std::pow((y - 40) / 7, 2) <= 1; }},
        {"square", [](double x, double y) { return x > 50 && x < 70 && y > 30 && y < 50; }},
        {"ring", [](double x, double y) { return !Disc(60, 40, 7)(x, y) && Disc(60, 40, 12)(x, y); }},
        {"two touching discs", [](double x, double y) { return Disc(54, 40, 6)(x, y) || Disc(66, 40, 6)(x, y); }},
    };
    for (const auto& c : cases) {
        try {
            DrillsOf(c.test);
            ADD_FAILURE() << c.name << " was taken as a hole";
        } catch (const DrillError& error) {
            EXPECT_STREQ(error.what(), "The drill at 6.00, 4.00 mm is not round") << c.name;
        }
    }
}

TEST(Drills, TheBoardDrawnAsALineEnclosesMoreThanItsInk)
{
    const auto enclosed = [](const InkTest& test) {
        LayeredInk ink(100, 70);
        Paint(ink, 11, test);
        const LayeredInk::Plane& plane = *ink.find(11);
        return std::pair{EnclosedBackground(plane.words, ink.wordsPerRow(), 100, 70), ink.inkPixels(plane)};
    };
    const auto inside = [](double x, double y, double margin) {
        return x > margin && x < 100 - margin && y > margin && y < 70 - margin;
    };
    const auto [filled, filledInk] = enclosed([&](double x, double y) { return inside(x, y, 2); });
    EXPECT_EQ(filled, 0u);
    const auto [line, lineInk] =
        enclosed([&](double x, double y) { return inside(x, y, 2) && !inside(x, y, 4); });
    // The line runs from 2 to 4 pixels inside the border, which leaves 100 - 8 by 70 - 8 pixels
    // within it: 5'704 enclosed, against 96 * 66 - 5'704 = 632 of ink.
    EXPECT_EQ(line, 92u * 62u);
    EXPECT_GT(line, lineInk);
    // A board with a cut-out encloses it, but less than its ink.
    const auto [cut, cutInk] =
        enclosed([&](double x, double y) { return inside(x, y, 2) && !Disc(30, 30, 5)(x, y); });
    // The disc takes 80 of the 6'336 pixels, so 80 are enclosed against 6'256 of ink.
    EXPECT_GT(cut, 0u);
    EXPECT_LT(cut, cutInk);
    // A line open at a gap encloses nothing.
    const auto [open, openInk] = enclosed(
        [&](double x, double y) { return inside(x, y, 2) && !inside(x, y, 4) && !(y < 10 && x > 40 && x < 44); });
    EXPECT_EQ(open, 0u);
}

TEST(Drills, AHoleTakesAwayCopperAndSilkscreenAndOpensTheDrawnMask)
{
    LayeredInk ink(40, 30);
    Paint(ink, 1, [](double, double) { return true; });
    Paint(ink, 7, [](double x, double) { return x < 20; });
    Paint(ink, 11, [](double x, double y) { return x > 1 && x < 39 && y > 1 && y < 29; });
    Paint(ink, kDrills, Disc(20, 15, 5));
    BoardRequest request(ConversionSettings{1, 1}, OutputFormat::Svg, "holes.svg");
    request.shapes = ShapeKind::Outlines;
    request.mask = true;
    // One pixel is 1 mm, so the millimetres expected in the SVG below equal pixel coordinates.
    request.size = SizeChoice{SizeChoice::Kind::Pitch, 1'000'000, 0};
    StringSink sink;
    const BoardSummary summary = WriteLayeredBoard(ink, request, sink);
    EXPECT_EQ(summary.drills, 1u);
    EXPECT_FALSE(summary.outlineIsALine);
    // The planes are looked up after the call, which is expected to change the ink itself: holes
    // cleared from layers 1 and 7, and a top mask that this test never painted.
    const LayeredInk::Plane& drills = *ink.find(kDrills);
    for (const LayerCode code : {LayerCode{1}, LayerCode{7}})
        for (std::size_t i = 0; i < drills.words.size(); ++i)
            EXPECT_EQ(ink.find(code)->words[i] & drills.words[i], 0u) << code;
    for (std::size_t i = 0; i < drills.words.size(); ++i)
        EXPECT_EQ(ink.find(kTopMask)->words[i] & drills.words[i], drills.words[i]);
    const std::string svg = sink.str();
    EXPECT_NE(svg.find("<g id=\"Drills\" inkscape:label=\"Drills\""), std::string::npos);
    // 80 pixels: 10.09 mm, rounded to 10.10.
    EXPECT_NE(svg.find("<circle cx=\"20\" cy=\"15\" r=\"5.05\"/>"), std::string::npos) << svg;
}

TEST(Drills, HolesAreMirroredAndCroppedWithTheArt)
{
    struct Case {
        bool mirror, crop;
        // Mirrored, the hole is at 40 - 12 = 28. Cropped to the copper, which starts at (5, 4), it
        // is at (7, 4). With both, the copper starts at 15 and the hole is at 28 - 15 = 13. The
        // text stops before the radius, which is not checked here.
        const char* circle;
    };
    for (const Case c : {Case{false, false, "<circle cx=\"12\" cy=\"8\""},
                         Case{true, false, "<circle cx=\"28\" cy=\"8\""},
                         Case{false, true, "<circle cx=\"7\" cy=\"4\""},
                         Case{true, true, "<circle cx=\"13\" cy=\"4\""}}) {
        LayeredInk ink(40, 30);
        Paint(ink, 1, [](double x, double y) { return x > 5 && x < 25 && y > 4 && y < 20; });
        Paint(ink, kDrills, Disc(12, 8, 2));
        BoardRequest request(ConversionSettings{1, 1}, OutputFormat::Svg, "holes.svg");
        request.shapes = ShapeKind::Outlines;
        request.size = SizeChoice{SizeChoice::Kind::Pitch, 1'000'000, 0};
        request.artwork.mirror = c.mirror;
        request.crop = c.crop;
        StringSink sink;
        WriteLayeredBoard(ink, request, sink);
        EXPECT_NE(sink.str().find(c.circle), std::string::npos) << c.mirror << c.crop << sink.str();
    }
}

}  // namespace
}  // namespace tessoval
