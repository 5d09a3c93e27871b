// The DXF drawing and the Gerber layer, byte for byte on a ring and a speck, and read back: the coordinates
// parsed from the file, put back on the pixel grid and filled even-odd at every pixel centre, are exactly the
// ink (Gerber tracks: the pixel centres their lines pass are the ink), on one thread and on three.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Engine.h"
#include "tests/support/GridPicture.h"
#include "tests/support/Lettering.h"
#include "tests/support/OutlineOracle.h"

namespace tessoval {
namespace {

// 6 x 3 pixels of 0.1 mm; the origin at the picture's bottom left corner, Y up.
const std::vector<std::string> kRingAndSpeck = {"####..", "#..#.#", "####.."};

// The file on the caller's thread, checked against the same file made on three worker threads.
std::string Written(const std::vector<std::string>& rows, BoardRequest request)
{
    // The request is this function's own copy, so the thread settings changed below do not reach
    // the caller. The texts are compared inside EXPECT_TRUE so that a difference does not print
    // two whole files.
    StringSink sink;
    WriteBoard(testing::GridInk(rows), request, sink);
    request.jobs = 3;
    request.workers = kWorkersAtOnce;
    StringSink threaded;
    WriteBoard(testing::GridInk(rows), request, threaded);
    EXPECT_TRUE(threaded.str() == sink.str()) << "the file made on three threads differs";
    return sink.str();
}

BoardRequest OutlineRequest(OutputFormat format, LayerCode layer, std::int64_t pitch, bool mask = false)
{
    BoardRequest request({layer, 1}, format, "art");
    request.shapes = ShapeKind::Outlines;
    // The pitch is in nm for one pixel and fixes the drawing's scale: 100'000 makes a pixel 0.1
    // mm.
    request.size = {SizeChoice::Kind::Pitch, pitch, 0};
    request.mask = mask;
    return request;
}

// Lines written with '|' for their ends.
std::string Lines(std::string text)
{
    // None of the expected texts holds a '|' of its own, so each one can stand for a line end.
    std::replace(text.begin(), text.end(), '|', '\n');
    return text;
}

// Lines come in pairs, a group code and then its value. The layer table announces one layer, F_CU;
// the mask test edits this text, so it depends on the exact wording of the count and of the
// table's end.
const char* const kDxfHead =
    "0|SECTION|2|HEADER|9|$ACADVER|1|AC1009|0|ENDSEC|0|SECTION|2|TABLES|0|TABLE|2|LTYPE|70|1|0|LTYPE|2|CONTINUOUS|"
    "70|0|3|Solid line|72|65|73|0|40|0.0|0|ENDTAB|0|TABLE|2|LAYER|70|1|0|LAYER|2|F_CU|70|0|62|7|6|CONTINUOUS|0|"
    "ENDTAB|0|ENDSEC|0|SECTION|2|ENTITIES|";

std::string DxfPolyline(const char* layer, std::vector<std::pair<const char*, const char*>> points)
{
    // The 66 says that vertices follow, and the 1 after 70 marks the polyline as closed, so the
    // points are given without repeating the first at the end.
    std::string text = "0|POLYLINE|8|" + std::string(layer) + "|66|1|10|0.0|20|0.0|30|0.0|70|1|";
    for (const auto& [x, y] : points)
        text += "0|VERTEX|8|" + std::string(layer) + "|10|" + x + "|20|" + y + "|30|0.0|";
    return text + "0|SEQEND|8|" + layer + "|";
}

TEST(DxfWriter, ClosedPolylinesInMillimetresTheOuterLoopThenItsHoles)
{
    // Y runs up from the bottom edge: the speck in row 1 of 3 has its top at 0.2 mm and its bottom
    // at 0.1. Its region is expected ahead of the ring's. The ring's outer loop runs clockwise and
    // its hole the other way round.
    EXPECT_EQ(Written(kRingAndSpeck, OutlineRequest(OutputFormat::Dxf, 1, 100'000)),
              Lines(std::string(kDxfHead) +
                    DxfPolyline("F_CU", {{"0.5", "0.2"}, {"0.6", "0.2"}, {"0.6", "0.1"}, {"0.5", "0.1"}}) +
                    DxfPolyline("F_CU", {{"0", "0.3"}, {"0.4", "0.3"}, {"0.4", "0"}, {"0", "0"}}) +
                    DxfPolyline("F_CU", {{"0.1", "0.2"}, {"0.1", "0.1"}, {"0.3", "0.1"}, {"0.3", "0.2"}}) +
                    "0|ENDSEC|0|EOF|"));
}

TEST(DxfWriter, TheMaskOpeningIsEachRegionAgainOnTheMaskLayer)
{
    // A pitch of 1'001 nm needs all six decimals of a millimetre, 0.001001, so a writer that
    // rounds more coarsely is caught.
    const std::string drawing = Written({"#"}, OutlineRequest(OutputFormat::Dxf, 6, 1'001, true));
    std::string head = kDxfHead;
    // A second layer changes two places in the head: the table's count goes from 1 to 2, and the
    // bottom copper's name replaces the top's.
    head.replace(head.find("70|1|0|LAYER|2|F_CU|"), std::string("70|1|0|LAYER|2|F_CU|").size(),
                 "70|2|0|LAYER|2|B_CU|");
    // Replacing zero characters inserts the mask's entry just before the layer table's end. The
    // longer search text is needed because the line type table has an ENDTAB too, but one followed
    // by another table.
    head.replace(head.find("0|ENDTAB|0|ENDSEC|0|SECTION|2|ENTITIES|"), 0, "0|LAYER|2|B_MASK|70|0|62|7|6|CONTINUOUS|");
    const std::vector<std::pair<const char*, const char*>> square = {
        {"0", "0.001001"}, {"0.001001", "0.001001"}, {"0.001001", "0"}, {"0", "0"}};
    EXPECT_EQ(drawing, Lines(head + DxfPolyline("B_CU", square) + DxfPolyline("B_MASK", square) + "0|ENDSEC|0|EOF|"));
}

// The format gives coordinates six decimals and the unit is mm, so the integers are nanometres:
// X500000 is 0.5 mm.
const char* const kGerberCopperHead =
    "%TF.GenerationSoftware,Tessoval,Tessoval,2.0*%|%TF.FileFunction,Copper,L1,Top*%|%TF.FilePolarity,Positive*%|"
    "%FSLAX46Y46*%|%MOMM*%|%ADD10C,0.0254*%|G01*|D10*|";

TEST(GerberWriter, EachRegionOneContourWithItsHoleCutStraightUp)
{
    // The ring becomes one contour. From (0, 0.3) it goes along the top to x = 0.1, down to the
    // hole's bottom at 0.1, round the hole to (0.1, 0.2), and back up to the top edge at 0.3
    // before going on. The cut is passed once each way, so it encloses nothing.
    EXPECT_EQ(Written(kRingAndSpeck, OutlineRequest(OutputFormat::Gerber, 1, 100'000)),
              Lines(std::string(kGerberCopperHead) +
                    "G36*|X500000Y200000D02*|X600000Y200000D01*|X600000Y100000D01*|X500000Y100000D01*|"
                    "X500000Y200000D01*|G37*|"
                    "G36*|X0Y300000D02*|X100000Y300000D01*|X100000Y100000D01*|X300000Y100000D01*|"
                    "X300000Y200000D01*|X100000Y200000D01*|X100000Y300000D01*|X400000Y300000D01*|X400000Y0D01*|"
                    "X0Y0D01*|X0Y300000D01*|G37*|M02*|"));
}

TEST(GerberWriter, OnTheBoardOutlineEveryLoopIsDrawnWithATenthOfAMillimetre)
{
    // No regions here: each loop is a move and lines that return to the starting point, and the
    // ring's hole is a loop of its own instead of being cut into the outer one.
    EXPECT_EQ(Written(kRingAndSpeck, OutlineRequest(OutputFormat::Gerber, 11, 100'000)),
              Lines("%TF.GenerationSoftware,Tessoval,Tessoval,2.0*%|%TF.FileFunction,Profile,NP*%|%FSLAX46Y46*%|"
                    "%MOMM*%|%TA.AperFunction,Profile*%|%ADD10C,0.1*%|%TD*%|G01*|D10*|"
                    "X500000Y200000D02*|X600000Y200000D01*|X600000Y100000D01*|X500000Y100000D01*|"
                    "X500000Y200000D01*|"
                    "X0Y300000D02*|X400000Y300000D01*|X400000Y0D01*|X0Y0D01*|X0Y300000D01*|"
                    "X100000Y200000D02*|X100000Y100000D01*|X300000Y100000D01*|X300000Y200000D01*|"
                    "X100000Y200000D01*|M02*|"));
}

TEST(GerberWriter, TracksFlashedOrDrawnBetweenPixelCentres)
{
    // Ten mil is a pitch of 254'000 nm, so the centres lie at 127'000, 381'000 and 635'000. The
    // rows come first, from the top, a run of one pixel being a flash; then the middle column is
    // drawn. The single pixels of the outer columns are not flashed again, as the middle row has
    // already covered them.
    EXPECT_EQ(Written({".#.", "###", ".#."}, BoardRequest({7, 10}, OutputFormat::Gerber, "plus")),
              Lines("%TF.GenerationSoftware,Tessoval,Tessoval,2.0*%|%TF.FileFunction,Legend,Top*%|"
                    "%TF.FilePolarity,Positive*%|%FSLAX46Y46*%|%MOMM*%|%ADD10C,0.254*%|G01*|D10*|"
                    "X381000Y635000D03*|X127000Y381000D02*|X635000Y381000D01*|X381000Y127000D03*|"
                    "X381000Y635000D02*|X381000Y127000D01*|M02*|"));
}

// ---- Read back ----

// A decimal text of mm (DXF) as nm; nothing for a text that is no number or finer than a nanometre.
std::optional<std::int64_t> Nanometres(const std::string& text)
{
    // The text is read digit by digit into integers, so no floating-point rounding can hide a
    // coordinate that is slightly off.
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    at += negative ? 1 : 0;
    std::int64_t whole = 0;
    std::int64_t fraction = 0;
    int decimals = 0;
    bool point = false;
    bool digits = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (!point) {
                whole = whole * 10 + (c - '0');
            } else if (++decimals <= 6) {
                // Up to six decimals count as nanometres. Further ones must be zeros: 0.1000000 is
                // accepted, 0.1000001 is not.
                fraction = fraction * 10 + (c - '0');
            } else if (c != '0') {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }
    // Texts such as "", "-" and "." have no digit and are refused. The limit keeps the product
    // with 1'000'000 below well within 64 bits.
    if (!digits || whole > 1'000'000'000)
        return std::nullopt;
    // Short fractions are filled up to six places: 0.5 has fraction 5 after one decimal, and five
    // more tens make it 500'000 nm.
    for (; decimals < 6; ++decimals)
        fraction *= 10;
    // The sign is applied to the sum, because a whole part of 0 could not carry it: -0.5 gives
    // -500'000.
    return (negative ? -1 : 1) * (whole * 1'000'000 + fraction);
}

// Where a coordinate in nm lies on the picture's grid of corners (Y up from the bottom edge).
struct GridOf {
    std::int64_t pitch;
    std::int32_t width;
    std::int32_t height;

    std::optional<GridPoint> corner(std::int64_t x, std::int64_t y) const
    {
        // The upper bounds are inclusive, since a row of width pixels has width + 1 corners.
        // Negative values need their own test: -100'000 is also a multiple of 100'000.
        if (x % pitch != 0 || y % pitch != 0 || x < 0 || y < 0 || x / pitch > width || y / pitch > height)
            return std::nullopt;
        // Rows count down from the top while y counts up: with height 3 and a pitch of 100'000, y
        // = 200'000 is corner row 1.
        return GridPoint{static_cast<std::int32_t>(x / pitch), static_cast<std::int32_t>(height - y / pitch)};
    }
};

// The fault of loops that are meant to fill exactly the ink, even-odd, at every pixel centre; empty if none.
std::string FillFault(const testing::InkGrid& grid, const std::vector<Loop>& loops)
{
    std::vector<const Loop*> all;
    for (const Loop& loop : loops) {
        // Loops have only horizontal and vertical edges when they follow pixel borders, so fewer
        // than four corners cannot enclose a pixel.
        if (loop.size() < 4)
            return "a loop of " + std::to_string(loop.size()) + " points";
        all.push_back(&loop);
    }
    // All loops are filled together, so a hole is left empty by parity, whichever way it runs. A
    // cut passed once each way crosses twice and changes nothing, which lets one check serve both
    // DXF loops and Gerber contours.
    const std::vector<std::uint8_t> filled = testing::oracle::FillEvenOdd(all, 0, 0, grid.width, grid.height);
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x)
            if (filled[static_cast<std::size_t>(y * grid.width + x)] != grid.at(x, y))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") filled " +
                       (grid.at(x, y) ? "not, though ink" : "though not ink");
    return {};
}

// The DXF's closed polylines, layer by layer in the order the layers come; a fault's text if the drawing is not
// R12 entities of closed polylines of vertices on the grid.
struct DxfLoops {
    std::vector<std::string> layers;
    // Kept in step with the names: entry i holds the loops of layers[i].
    std::vector<std::vector<Loop>> loops;  // of each layer
    std::string fault;
};

DxfLoops ReadDxf(const std::string& drawing, const GridOf& grid)
{
    DxfLoops read;
    std::vector<std::pair<int, std::string>> pairs;
    std::istringstream lines(drawing);
    // Code and value are read together; a last line without its partner is dropped, and the check
    // for EOF below then looks at the last full pair.
    for (std::string code, value; std::getline(lines, code) && std::getline(lines, value);)
        pairs.emplace_back(std::stoi(code), value);
    // Returns a copy of what has been read so far with the fault set, so callers must look at the
    // fault before they use the loops.
    const auto fail = [&read](const std::string& fault) {
        read.fault = fault;
        return read;
    };
    if (pairs.size() < 2 || pairs.back() != std::pair<int, std::string>{0, "EOF"})
        return fail("no EOF at the end");
    std::size_t at = 0;
    while (at < pairs.size() && pairs[at] != std::pair<int, std::string>{2, "ENTITIES"})
        ++at;
    if (at == pairs.size())
        return fail("no ENTITIES section");
    ++at;
    std::vector<std::string> declared;
    // A table entry is a pair 0, LAYER followed by its name under code 2. The table's own heading
    // has LAYER under code 2, so it is not taken for an entry.
    for (std::size_t i = 0; i + 1 < at; ++i)
        if (pairs[i] == std::pair<int, std::string>{0, "LAYER"} && pairs[i + 1].first == 2)
            declared.push_back(pairs[i + 1].second);
    while (at < pairs.size() && pairs[at] == std::pair<int, std::string>{0, "POLYLINE"}) {
        std::string layer;
        bool closed = false;
        // Code 0 starts the next entity, so everything before it belongs to this polyline, in
        // whatever order it comes.
        for (++at; at < pairs.size() && pairs[at].first != 0; ++at) {
            if (pairs[at].first == 8)
                layer = pairs[at].second;
            // Only the lowest bit of the flags means closed; a polyline without the flags counts
            // as open.
            if (pairs[at].first == 70)
                closed = (std::stoi(pairs[at].second) & 1) != 0;
        }
        if (!closed)
            return fail("a polyline on " + layer + " that is not closed");
        if (std::find(declared.begin(), declared.end(), layer) == declared.end())
            return fail("a polyline on " + layer + ", a layer the table does not hold");
        Loop loop;
        while (at < pairs.size() && pairs[at] == std::pair<int, std::string>{0, "VERTEX"}) {
            // Left empty until their codes turn up, so a missing coordinate and an unreadable one
            // end in the same fault.
            std::optional<std::int64_t> x, y;
            std::string vertexLayer;
            for (++at; at < pairs.size() && pairs[at].first != 0; ++at) {
                if (pairs[at].first == 8)
                    vertexLayer = pairs[at].second;
                if (pairs[at].first == 10)
                    x = Nanometres(pairs[at].second);
                if (pairs[at].first == 20)
                    y = Nanometres(pairs[at].second);
            }
            if (vertexLayer != layer)
                return fail("a vertex on " + vertexLayer + " in a polyline on " + layer);
            if (!x || !y)
                return fail("a vertex without both coordinates in nm");
            const std::optional<GridPoint> corner = grid.corner(*x, *y);
            if (!corner)
                return fail("a vertex off the pixels' corners: " + std::to_string(*x) + ", " + std::to_string(*y));
            loop.push_back(*corner);
        }
        if (at >= pairs.size() || pairs[at] != std::pair<int, std::string>{0, "SEQEND"})
            return fail("a polyline without its SEQEND");
        // Skips what belongs to the SEQEND, such as its layer, so that the loop above finds the
        // next entity's start.
        for (++at; at < pairs.size() && pairs[at].first != 0; ++at) {
        }
        // A layer gets its slot when it is first seen and later loops join that slot, so the
        // result is the same whether the layers come one after the other or mixed.
        const auto found = std::find(read.layers.begin(), read.layers.end(), layer);
        if (found == read.layers.end()) {
            read.layers.push_back(layer);
            read.loops.emplace_back();
        }
        // Searched for again because adding a layer may have moved the vector's storage and left
        // the iterator above invalid.
        read.loops[static_cast<std::size_t>(std::find(read.layers.begin(), read.layers.end(), layer) -
                                            read.layers.begin())]
            .push_back(std::move(loop));
    }
    // Exactly ENDSEC and the EOF checked at the start must remain. This also catches an entity of
    // another kind, at which the loop above stops.
    if (pairs.size() - at != 2 || pairs[at] != std::pair<int, std::string>{0, "ENDSEC"})
        return fail("something other than polylines among the entities");
    return read;
}

// What a Gerber layer draws: the contours of its regions, the loops drawn outside regions, and the pixel centres
// its flashes and lines pass (for tracks); a fault's text where the file is not one aperture's plain operations
// in nm.
struct GerberShapes {
    std::vector<Loop> contours;
    std::vector<Loop> drawnLoops;
    std::vector<std::uint8_t> centres;  // row by row, 1 where a flash or a line passes the pixel's centre
    std::string aperture;               // the diameter's text
    std::string fault;
};

GerberShapes ReadGerber(const std::string& layer, const GridOf& grid)
{
    GerberShapes read;
    // One entry for each pixel, all unpassed, laid out like the ink so that the two can be
    // compared directly.
    read.centres.assign(static_cast<std::size_t>(grid.width) * static_cast<std::size_t>(grid.height), 0);
    const auto fail = [&read](const std::string& fault) {
        read.fault = fault;
        return read;
    };
    std::istringstream lines(layer);
    bool format = false, millimetres = false, inRegion = false, ended = false;
    std::optional<Loop> open;  // the loop being drawn: a region's contour or a drawn loop
    std::optional<GridPoint> openedAt;
    // The start (0, 0) is a corner and not a centre, so a line drawn before the first move cannot
    // pass as a track.
    std::int64_t lastX = 0, lastY = 0;
    const auto close = [&](std::vector<Loop>& into) -> std::string {
        if (!open)
            return {};
        // A move with no line after it leaves one point, which would equal its own start; the size
        // test refuses it.
        if (open->size() < 2 || !(open->back() == *openedAt))
            return "a loop that does not end where it starts";
        // The file repeats the starting point to close a loop. Dropping it gives the form the DXF
        // reader produces: the speck's five points become four.
        open->pop_back();
        into.push_back(std::move(*open));
        // Moving the loop out leaves the optional engaged, so it must be emptied, or the next line
        // would be added to a finished loop.
        open.reset();
        return {};
    };
    // Whether (x, y) is a pixel's centre; `mark` marks it as passed (a move passes nothing).
    const auto centre = [&](std::int64_t x, std::int64_t y, bool mark = true) -> bool {
        const std::int64_t half = grid.pitch / 2;
        // With an odd pitch the centres fall on half nanometres, so no whole coordinate can be
        // one.
        if (grid.pitch % 2 != 0 || (x - half) % grid.pitch != 0 || (y + half) % grid.pitch != 0)
            return false;
        const std::int64_t column = (x - half) / grid.pitch;
        // For three rows at a pitch of 254'000, y = 635'000 gives (635'000 + 127'000) / 254'000 =
        // 3 and so row 0; y = 127'000 gives row 2.
        const std::int64_t row = grid.height - (y + half) / grid.pitch;
        if (column < 0 || row < 0 || column >= grid.width || row >= grid.height)
            return false;
        if (mark)
            read.centres[static_cast<std::size_t>(row * grid.width + column)] = 1;
        return true;
    };
    for (std::string line; std::getline(lines, line);) {
        if (ended)
            return fail("text after M02");
        if (line == "%FSLAX46Y46*%") {
            format = true;
        } else if (line == "%MOMM*%") {
            millimetres = true;
        } else if (line.starts_with("%ADD10C,")) {
            // Drops the 8 characters before the diameter and the 2 after it: %ADD10C,0.0254*%
            // leaves 0.0254.
            read.aperture = line.substr(8, line.size() - 10);
        } else if (line.starts_with("%T") || line == "G01*" || line == "D10*") {
        } else if (line == "G36*") {
            if (inRegion || open)
                return fail("a region inside a region or a drawn loop");
            inRegion = true;
        } else if (line == "G37*") {
            if (!inRegion)
                return fail("a region's end without its start");
            // The contour is closed while the region is still open, because no further move comes
            // to finish it.
            if (std::string fault = close(read.contours); !fault.empty())
                return fail(fault);
            inRegion = false;
        } else if (line == "M02*") {
            if (inRegion)
                return fail("the file ends in a region");
            // The last drawn loop has no move after it either, so the end of the file closes it.
            if (std::string fault = close(read.drawnLoops); !fault.empty())
                return fail(fault);
            ended = true;
        } else if (line.size() > 5 && line[0] == 'X' && line.ends_with("*")) {
            // Without both statements the integers could not be taken as nanometres, so their
            // order in the file matters.
            if (!format || !millimetres)
                return fail("coordinates before the format and the unit");
            const std::size_t yAt = line.find('Y');
            const std::size_t dAt = line.find('D');
            if (yAt == std::string::npos || dAt == std::string::npos || dAt < yAt)
                return fail("an operation without X, Y and D: " + line);
            const std::int64_t x = std::stoll(line.substr(1, yAt - 1));
            const std::int64_t y = std::stoll(line.substr(yAt + 1, dAt - yAt - 1));
            const std::string operation = line.substr(dAt);
            if (read.aperture.empty())
                return fail("an operation before the aperture");
            if (operation == "D03*") {
                if (inRegion || !centre(x, y))
                    return fail("a flash off the pixels' centres: " + line);
            } else if (operation == "D02*") {
                // A move ends the loop before it. Inside a region that loop is a contour, outside
                // it is a drawn loop; if none is open, nothing happens.
                if (std::string fault = close(inRegion ? read.contours : read.drawnLoops); !fault.empty())
                    return fail(fault);
                // Corners lie on multiples of the pitch and centres half a pitch away, so a point
                // cannot be both. Where the move lands therefore decides whether the lines after
                // it belong to a loop or to a track.
                if (const std::optional<GridPoint> corner = grid.corner(x, y)) {
                    open = Loop{*corner};
                    openedAt = *corner;
                } else if (inRegion || !centre(x, y, false)) {
                    return fail("a move to neither a corner nor a centre: " + line);
                }
            } else if (operation == "D01*") {
                if (open) {
                    const std::optional<GridPoint> corner = grid.corner(x, y);
                    if (!corner)
                        return fail("a loop's line to a point off the corners: " + line);
                    open->push_back(*corner);
                } else {
                    // A track: every pixel centre from the last point to this one, along a row or a column.
                    if (x != lastX && y != lastY)
                        return fail("a track neither along a row nor along a column: " + line);
                    // From 127'000 to 635'000 at a pitch of 254'000 there are 2 steps, and the
                    // loop marks both ends too: three pixels.
                    const std::int64_t steps = std::max(std::abs(x - lastX), std::abs(y - lastY)) / grid.pitch;
                    for (std::int64_t i = 0; i <= steps; ++i) {
                        const std::int64_t px = lastX + (x > lastX ? 1 : x < lastX ? -1 : 0) * i * grid.pitch;
                        const std::int64_t py = lastY + (y > lastY ? 1 : y < lastY ? -1 : 0) * i * grid.pitch;
                        if (!centre(px, py))
                            return fail("a track off the pixels' centres: " + line);
                    }
                }
            } else {
                return fail("an unknown operation: " + line);
            }
            // Each operation moves the current point, flashes included, since the next line starts
            // from there.
            lastX = x;
            lastY = y;
        } else {
            return fail("an unknown line: " + line);
        }
    }
    if (!ended)
        return fail("no M02 at the end");
    return read;
}

// Pictures of every density, around the 64-column words, with holes and specks, and the lettering.
std::vector<std::vector<std::string>> Pictures()
{
    std::vector<std::vector<std::string>> pictures = {kRingAndSpeck, {"#"}, {".."}, testing::LetteringRows()};
    // The fixed seed gives the same pictures on each run. They share one stream of numbers, so
    // adding a size in the middle changes the pictures after it.
    std::mt19937 random(36);
    for (const auto& [width, height, density] : {std::tuple{1, 9, 0.5}, std::tuple{9, 1, 0.5}, std::tuple{64, 7, 0.3},
                                                 std::tuple{65, 6, 0.5}, std::tuple{130, 5, 0.7}, std::tuple{31, 29, 0.45},
                                                 std::tuple{40, 40, 0.9}}) {
        std::bernoulli_distribution ink(density);
        std::vector<std::string> rows;
        for (int y = 0; y < height; ++y) {
            std::string row;
            for (int x = 0; x < width; ++x)
                row += ink(random) ? '#' : '.';
            rows.push_back(row);
        }
        pictures.push_back(rows);
    }
    return pictures;
}

struct ReadBackCase {
    const char* name;
    LayerCode layer;
    std::int64_t pitch;
    bool mask;
};

// Makes gtest name a failing case instead of dumping the bytes of the struct.
void PrintTo(const ReadBackCase& c, std::ostream* out) { *out << c.name; }

// Odd pitches are fine because outlines use corners only. At the largest pitch the 130 columns
// reach 3'302'000'000 nm, which no longer fits a signed 32-bit integer.
const auto kReadBackCases = ::testing::Values(
    ReadBackCase{"copper_tenth_mm", 1, 100'000, false}, ReadBackCase{"silk_odd_pitch", 7, 41'667, false},
    ReadBackCase{"bottom_copper_with_its_mask", 6, 25'400, true}, ReadBackCase{"board_outline", 11, 1'001, false},
    ReadBackCase{"largest_pitch", 12, 25'400'000, false});

class DxfWriterReadBack : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(DxfWriterReadBack, LoopsFilledAtEveryPixelCentreAreTheInkOnEachLayer)
{
    const ReadBackCase& c = GetParam();
    for (const std::vector<std::string>& rows : Pictures()) {
        const testing::InkGrid grid = testing::Grid(rows);
        const std::string drawing = Written(rows, OutlineRequest(OutputFormat::Dxf, c.layer, c.pitch, c.mask));
        const DxfLoops read = ReadDxf(drawing, {c.pitch, grid.width, grid.height});
        ASSERT_EQ(read.fault, "") << grid.width << " x " << grid.height;
        const bool ink = std::find(grid.ink.begin(), grid.ink.end(), 1) != grid.ink.end();
        // Layers are collected from polylines, so a picture without ink has none. The assertion
        // also guards the lookups of loops 0 and 1 below.
        ASSERT_EQ(read.layers.size(), ink ? (c.mask ? 2u : 1u) : 0u) << grid.width << " x " << grid.height;
        for (std::size_t i = 0; i < read.layers.size(); ++i)
            EXPECT_EQ(FillFault(grid, read.loops[i]), "") << read.layers[i] << ", " << grid.width << " x " << grid.height;
        if (c.mask && ink) {
            EXPECT_TRUE(read.loops[0] == read.loops[1]) << "the mask's loops are not the copper's";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layers, DxfWriterReadBack, kReadBackCases,
                         [](const ::testing::TestParamInfo<ReadBackCase>& info) { return std::string(info.param.name); });

class GerberWriterReadBack : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(GerberWriterReadBack, RegionsOrDrawnLoopsFilledAtEveryPixelCentreAreTheInk)
{
    const ReadBackCase& c = GetParam();  // a Gerber file holds one layer: no mask
    for (const std::vector<std::string>& rows : Pictures()) {
        const testing::InkGrid grid = testing::Grid(rows);
        const std::string layer = Written(rows, OutlineRequest(OutputFormat::Gerber, c.layer, c.pitch));
        const GerberShapes read = ReadGerber(layer, {c.pitch, grid.width, grid.height});
        ASSERT_EQ(read.fault, "") << grid.width << " x " << grid.height;
        // The board outline is drawn; everything else is regions, one contour a region.
        const bool profile = c.layer == 11;
        EXPECT_EQ(read.aperture, profile ? "0.1" : "0.0254");
        // The loops must be of the expected kind alone; a region in the board outline or a drawn
        // loop elsewhere fails here even if the filling is right.
        EXPECT_TRUE((profile ? read.contours : read.drawnLoops).empty()) << grid.width << " x " << grid.height;
        EXPECT_EQ(FillFault(grid, profile ? read.drawnLoops : read.contours), "") << grid.width << " x " << grid.height;
        // Neither flashes nor tracks may appear among outlines.
        EXPECT_EQ(std::count(read.centres.begin(), read.centres.end(), 1), 0);
        if (!profile) {
            const testing::Traced traced = testing::Trace(grid);
            // The filling would also be right with holes as contours of their own. Counting one
            // contour for each traced region shows that they were cut in.
            EXPECT_EQ(read.contours.size(), traced.regions.size()) << grid.width << " x " << grid.height;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layers, GerberWriterReadBack, kReadBackCases,
                         [](const ::testing::TestParamInfo<ReadBackCase>& info) { return std::string(info.param.name); });

TEST(GerberWriterReadBack, TracksPassExactlyTheInksPixelCentres)
{
    for (const LineWidth width : {LineWidth{1}, LineWidth{6}, LineWidth{99}})
        for (const std::vector<std::string>& rows : Pictures()) {
            const testing::InkGrid grid = testing::Grid(rows);
            const std::string layer = Written(rows, BoardRequest({1, width}, OutputFormat::Gerber, "art"));
            // A mil is 25'400 nm, so the pitch is even for any whole width and the centres fall on
            // whole nanometres.
            const GerberShapes read = ReadGerber(layer, {std::int64_t{width} * 25'400, grid.width, grid.height});
            ASSERT_EQ(read.fault, "") << grid.width << " x " << grid.height << " at " << width << " mil";
            char diameter[24];
            // Six significant digits drop the tail of the floating-point product: 99 mil is
            // expected as 2.5146.
            std::snprintf(diameter, sizeof diameter, "%g", width * 0.0254);
            EXPECT_EQ(read.aperture, diameter);
            EXPECT_TRUE(read.contours.empty() && read.drawnLoops.empty());
            // Equality works both ways: each ink pixel is passed and no blank one is. A pixel
            // passed twice, by a row and a column, looks the same as one passed once.
            EXPECT_TRUE(read.centres == grid.ink) << grid.width << " x " << grid.height << " at " << width << " mil";
        }
}

}  // namespace
}  // namespace tessoval
