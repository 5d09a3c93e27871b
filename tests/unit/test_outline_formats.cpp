// Outlines as the KiCad footprint and the SVG drawing write them, byte for byte: a ring (its hole cut in, or on
// Edge.Cuts its loops apart) and a one-pixel speck that ends a row before it, so is written first. The progress
// of an outline conversion in every format.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "formats/Formats.h"
#include "tests/support/GridPicture.h"
#include "tests/support/Lettering.h"

namespace tessoval {
namespace {

// 6 x 3 pixels of 0.1 mm: in the footprint the origin is 0.3 mm from the left, 0.15 mm from the top.
const std::vector<std::string> kRingAndSpeck = {"####..", "#..#.#", "####.."};

std::string Outlines(OutputFormat format, LayerCode layer)
{
    BoardRequest request({layer, 1}, format, "ring");
    request.shapes = ShapeKind::Outlines;
    request.size = {SizeChoice::Kind::Pitch, 100'000, 0};
    testing::GridPicture picture(kRingAndSpeck);
    StringSink sink;
    WriteBoard(testing::GridInk(picture), request, sink);
    return sink.str();
}

std::string AfterHead(const std::string& footprint)
{
    const std::string lastHeadLine = "(layer \"F.Fab\") hide\n    (effects (font (size 1 1) (thickness 0.15)))\n  )\n";
    return footprint.substr(footprint.find(lastHeadLine) + lastHeadLine.size());
}

TEST(KiCadOutlines, FilledPolygonsWithTheHoleCutStraightUpFromItsFirstCorner)
{
    // The cut runs from the hole's corner (1, 1) up column 1 to the outer loop; (1, 1) on the way down goes
    // straight on, so only the way back names it.
    EXPECT_EQ(AfterHead(Outlines(OutputFormat::KiCad, 1)),
              "  (fp_poly (pts\n"
              "      (xy 0.2 -0.05) (xy 0.3 -0.05) (xy 0.3 0.05) (xy 0.2 0.05)\n"
              "    ) (layer \"F.Cu\") (width 0) (fill solid))\n"
              "  (fp_poly (pts\n"
              "      (xy -0.3 -0.15) (xy -0.2 -0.15) (xy -0.2 0.05) (xy 0 0.05) (xy 0 -0.05) (xy -0.2 -0.05)\n"
              "      (xy -0.2 -0.15) (xy 0.1 -0.15) (xy 0.1 0.15) (xy -0.3 0.15)\n"
              "    ) (layer \"F.Cu\") (width 0) (fill solid))\n"
              ")\n");
}

TEST(KiCadOutlines, OnEdgeCutsEveryLoopIsItsOwnUnfilledPolygon)
{
    EXPECT_EQ(AfterHead(Outlines(OutputFormat::KiCad, 11)),
              "  (fp_poly (pts\n"
              "      (xy 0.2 -0.05) (xy 0.3 -0.05) (xy 0.3 0.05) (xy 0.2 0.05)\n"
              "    ) (layer \"Edge.Cuts\") (width 0.1) (fill none))\n"
              "  (fp_poly (pts\n"
              "      (xy -0.3 -0.15) (xy 0.1 -0.15) (xy 0.1 0.15) (xy -0.3 0.15)\n"
              "    ) (layer \"Edge.Cuts\") (width 0.1) (fill none))\n"
              "  (fp_poly (pts\n"
              "      (xy -0.2 -0.05) (xy -0.2 0.05) (xy 0 0.05) (xy 0 -0.05)\n"
              "    ) (layer \"Edge.Cuts\") (width 0.1) (fill none))\n"
              ")\n");
}

const char* const kSvgHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
    "version=\"1.1\" width=\"0.6mm\" height=\"0.3mm\" viewBox=\"0 0 0.6 0.3\">\n";

TEST(SvgOutlines, OneEvenOddPathARegionWithHAndV)
{
    EXPECT_EQ(Outlines(OutputFormat::Svg, 7),
              std::string(kSvgHead) +
                  "<g id=\"F.SilkS\" inkscape:label=\"F.SilkS\" inkscape:groupmode=\"layer\" fill=\"#000000\" "
                  "stroke=\"none\">\n"
                  "<path d=\"M0.5 0.1H0.6V0.2H0.5Z\" fill-rule=\"evenodd\"/>\n"
                  "<path d=\"M0 0H0.4V0.3H0ZM0.1 0.1V0.2H0.3V0.1Z\" fill-rule=\"evenodd\"/>\n"
                  "</g>\n"
                  "</svg>\n");
}

TEST(SvgOutlines, OnEdgeCutsTheLoopsAreStrokedUnfilled)
{
    EXPECT_EQ(Outlines(OutputFormat::Svg, 11),
              std::string(kSvgHead) +
                  "<g id=\"Edge.Cuts\" inkscape:label=\"Edge.Cuts\" inkscape:groupmode=\"layer\" fill=\"none\" "
                  "stroke=\"#000000\" stroke-width=\"0.1\">\n"
                  "<path d=\"M0.5 0.1H0.6V0.2H0.5Z\" fill-rule=\"evenodd\"/>\n"
                  "<path d=\"M0 0H0.4V0.3H0ZM0.1 0.1V0.2H0.3V0.1Z\" fill-rule=\"evenodd\"/>\n"
                  "</g>\n"
                  "</svg>\n");
}

// The percentages rise to 100 as the rows are traced, in every format that holds outlines, on one thread and on
// three: a conversion's gauge ends full.
TEST(OutlineProgress, RisesToAHundredInEveryFormat)
{
    for (const FormatInfo& info : kFormats) {
        if (!info.shapes.outlines)
            continue;
        for (const int jobs : {1, 3}) {
            BoardRequest request({1, 1}, info.format, "art");
            request.shapes = ShapeKind::Outlines;
            request.size = {SizeChoice::Kind::Pitch, 100'000, 0};
            request.jobs = jobs;
            request.workers = kWorkersAtOnce;
            for (const std::vector<std::string>& rows : {kRingAndSpeck, testing::LetteringRows()}) {
                std::vector<int> percents;
                StringSink sink;
                WriteBoard(testing::GridInk(rows), request, sink, [&](int percent) { percents.push_back(percent); });
                const std::string on = std::string(info.name) + " on " + std::to_string(jobs) + " threads, " +
                                       std::to_string(rows.size()) + " rows";
                ASSERT_FALSE(percents.empty()) << on;
                EXPECT_EQ(percents.back(), 100) << on;
                EXPECT_GE(percents.front(), 0) << on;
                EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << on;
                EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end()) << on << ": repeated";
            }
        }
    }
}

}  // namespace
}  // namespace tessoval
