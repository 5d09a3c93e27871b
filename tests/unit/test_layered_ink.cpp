// The layered ink and the engine's way of writing it: planes joined and cut as a board maker does, put bottom
// up, and every plane handed to the writer in one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/LayeredBoard.h"
#include "formats/LayerNames.h"
#include "io/OutputSink.h"
#include "shapes/LayeredInk.h"

namespace tessoval {
namespace {

// A plane of '#' rows.
void Draw(LayeredInk& ink, LayerCode layer, const std::vector<std::string>& rows)
{
    LayeredInk::Plane& plane = ink.plane(layer);
    // Each row is packed in 64-bit words, the leftmost column in the highest bit: column 64 is
    // word 1, shifted by 63. Pixels are only added, never cleared. The rows must cover the whole
    // height and width, as nothing checks their length.
    for (std::int32_t r = 0; r < ink.height(); ++r)
        for (std::int32_t c = 0; c < ink.width(); ++c)
            if (rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#')
                ink.row(plane, r)[c / 64] |= std::uint64_t{1} << (63 - c % 64);
}

std::vector<std::string> Rows(const LayeredInk& ink, LayerCode layer)
{
    std::vector<std::string> rows;
    // Looks the plane up without creating it. A missing plane reads as all dots, just like an
    // empty one, so a test that must tell them apart has to call find itself.
    const LayeredInk::Plane* plane = ink.find(layer);
    for (std::int32_t r = 0; r < ink.height(); ++r) {
        std::string row;
        for (std::int32_t c = 0; c < ink.width(); ++c)
            row += plane != nullptr && (ink.row(*plane, r)[c / 64] >> (63 - c % 64) & 1) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(LayeredInk, CutTakesSilkscreenFromTheOpeningAndItsClearance)
{
    // 70 columns: the opening's reach crosses the word boundary at column 64.
    const std::string blank(70, '.');
    std::vector<std::string> silk(5, std::string(70, '#'));
    std::vector<std::string> mask(5, blank);
    // One open pixel in the first column of the second word. A clearance of 1 already reaches
    // column 63, in the word before.
    mask[2][64] = '#';
    struct Case {
        std::int32_t clearance;
        std::uint64_t taken;
        std::vector<std::string> middle;  // rows 1..3, columns 60..68
    };
    // The reach is not a square. Clearance 2 takes five pixels in the opening's row, three in each
    // row next to it and one in each row beyond, 5 + 6 + 2 = 13. Rows 0 and 4 are not compared, so
    // only the count covers them.
    for (const Case& c : {Case{0, 1, {"#########", "####.####", "#########"}},
                          Case{1, 5, {"####.####", "###...###", "####.####"}},
                          Case{2, 13, {"###...###", "##.....##", "###...###"}}}) {
        // Cutting changes the ink, so each clearance starts from a fresh one.
        LayeredInk ink(70, 5);
        Draw(ink, 7, silk);
        Draw(ink, kTopMask, mask);
        EXPECT_EQ(ink.cut(7, kTopMask, c.clearance), c.taken) << c.clearance;
        const std::vector<std::string> rows = Rows(ink, 7);
        // Column 60 is the first character of the piece, which puts the opening at its fifth.
        for (int r = 1; r <= 3; ++r)
            EXPECT_EQ(rows[static_cast<std::size_t>(r)].substr(60, 9), c.middle[static_cast<std::size_t>(r - 1)])
                << "clearance " << c.clearance << ", row " << r;
        EXPECT_EQ(Rows(ink, kTopMask), mask) << "the opening stays";
    }
    LayeredInk alone(3, 1);
    Draw(alone, 7, {"###"});
    EXPECT_EQ(alone.cut(7, kTopMask), 0u) << "no mask, nothing cut";
}

TEST(LayeredInk, UniteMakesTheLayerWhereItHasNone)
{
    LayeredInk ink(4, 2);
    Draw(ink, 1, {"##..", "...."});
    // The mask has no plane yet, so it is made and ends up equal to layer 1.
    ink.unite(kTopMask, 1);
    EXPECT_EQ(Rows(ink, kTopMask), Rows(ink, 1));
    Draw(ink, 6, {"....", "...#"});
    // The second join adds to what is there: the pixels from layer 1 stay beside the new one.
    ink.unite(kTopMask, 6);
    EXPECT_EQ(Rows(ink, kTopMask), (std::vector<std::string>{"##..", "...#"}));
    ink.unite(kBottomMask, 9);  // no plane to add
    // A source without a plane must not leave an empty target behind, which would count as one
    // more layer.
    EXPECT_EQ(ink.find(kBottomMask), nullptr);
}

TEST(LayeredInk, PlanesGoBottomUp)
{
    LayeredInk ink(1, 1);
    // Asking for a plane creates it, so the planes start in this mixed order.
    for (const LayerCode code : {11, 1, 7, 13, 2, 6, 8, 10, 14, 12})
        ink.plane(code);
    ink.sortBottomUp();
    std::vector<std::string> names;
    for (const LayeredInk::Plane& plane : ink.planes())
        names.emplace_back(KiCadLayerName(plane.layer));
    // The order is not that of the codes: F.Cu is code 1, the lowest here, yet it comes sixth,
    // above the back and inner layers.
    EXPECT_EQ(names, (std::vector<std::string>{"B.SilkS", "B.Mask", "B.Cu", "In6.Cu", "In1.Cu", "F.Cu", "F.Mask",
                                               "F.SilkS", "Dwgs.User", "Edge.Cuts"}));
}

BoardRequest Request(OutputFormat format, ShapeKind shapes = ShapeKind::Outlines)
{
    BoardRequest request(ConversionSettings{1, 1}, format, "art.kicad_mod");
    request.shapes = shapes;
    return request;
}

TEST(LayeredBoard, WritesEveryPlaneWithItsPercentagesInOrder)
{
    LayeredInk ink(3, 2);
    // The silkscreen is drawn before the copper, so the planes are created in the opposite order
    // to the one expected in the output.
    Draw(ink, 7, {"#..", "..."});
    Draw(ink, 1, {"...", "..#"});
    StringSink sink;
    std::vector<int> percentages;
    const BoardSummary summary = WriteLayeredBoard(ink, Request(OutputFormat::Svg), sink,
                                                   [&percentages](int percent) { percentages.push_back(percent); });
    EXPECT_EQ(summary.layers, 2u);
    // Each plane holds a single pixel, which makes one region per plane.
    EXPECT_EQ(summary.outlines.regions, 2u);
    EXPECT_EQ(summary.bytes, sink.str().size());
    EXPECT_LT(sink.str().find("label=\"F.Cu\""), sink.str().find("label=\"F.SilkS\""));
    // Ends the test when nothing was reported, because back() on an empty vector is undefined.
    ASSERT_FALSE(percentages.empty());
    // Equal neighbours pass: a percentage may be repeated but must not go back.
    EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()));
    EXPECT_EQ(percentages.back(), 100);
}

TEST(LayeredBoard, RefusesWhatTheFormatCannotHoldBeforeAnyByte)
{
    struct Case {
        OutputFormat format;
        ShapeKind shapes;
        std::vector<LayerCode> layers;
        bool mask;
        const char* message;
    };
    // Each case is refused for a different reason: two layers in one file, a layer the format
    // lacks, tracks where only outlines fit, and a mask opening asked for with no outer copper
    // among the layers.
    for (const Case& c : {
             Case{OutputFormat::Gerber, ShapeKind::Outlines, {1, 7}, false,
                  "A Gerber file holds one layer: write each layer with --layer"},
             Case{OutputFormat::Protel, ShapeKind::Tracks, {1, kBottomMask}, false,
                  "A Protel board has no B.Mask layer"},
             Case{OutputFormat::Dxf, ShapeKind::Tracks, {1, 7}, false, "A DXF drawing holds outlines only"},
             Case{OutputFormat::KiCad, ShapeKind::Outlines, {7, 11}, true,
                  "A mask opening goes with top or bottom copper"},
         }) {
        LayeredInk ink(2, 2);
        // Every layer gets some ink, so the refusal cannot come from an empty plane.
        for (const LayerCode code : c.layers)
            Draw(ink, code, {"#.", ".#"});
        BoardRequest request = Request(c.format, c.shapes);
        request.mask = c.mask;
        StringSink sink;
        try {
            WriteLayeredBoard(ink, request, sink);
            // Carries on after a missing refusal, so the sink is still checked and the remaining
            // cases still run.
            ADD_FAILURE() << c.message << ": nothing refused";
        } catch (const BoardError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        // The checks have to come before the first write: a refusal halfway through would leave
        // part of a board in the sink.
        EXPECT_EQ(sink.str(), "") << c.message;
    }
}

}  // namespace
}  // namespace tessoval
