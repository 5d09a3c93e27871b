// Outlines traced in strips on worker threads: every format's bytes, the summary and the percentages (with the
// bytes written before each) are those of the caller's thread alone, for every number of threads and strips thin
// enough that regions cross many seams.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "tests/support/GridPicture.h"
#include "tests/support/OutlineOracle.h"

namespace tessoval {
namespace {

struct Art {
    const char* name;
    std::vector<std::string> rows;
};

std::vector<std::string> Noise(int width, int height, unsigned density, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::string> rows(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), '.'));
    for (std::string& row : rows)
        for (char& pixel : row)
            if (random() % 100 < density)
                pixel = '#';
    return rows;
}

std::vector<Art> Arts()
{
    return {
        {"empty", {"......", "......", "......"}},
        {"full", {"#####", "#####", "#####", "#####"}},
        {"specks", {"#.#.#.", "......", ".#..#.", "......", "#....#"}},
        {"ring", {"######", "#....#", "#....#", "#....#", "######"}},
        {"nested_holes", {"#########", "#.......#", "#.#####.#", "#.#...#.#", "#.#.#.#.#", "#.#...#.#", "#.#####.#",
                          "#.......#", "#########"}},
        {"islands_in_holes", {"########", "#......#", "#.##.#.#", "#.##..##", "#....#.#", "#.#....#", "########"}},
        {"diagonal_contacts", {"#.#.#", ".#.#.", "#.#.#", ".#.#.", "#.#.#", ".#.#."}},
        {"pinch_joined_far_below", {"#.....#", ".#...#.", "..#.#..", "...#...", "..#.#..", ".#...#.", "#######"}},
        {"comb_joined_below", {"#.#.#.#.#", "#.#.#.#.#", "#.#.#.#.#", "#.#.#.#.#", "#########"}},
        {"comb_joined_above", {"#########", "#.#.#.#.#", "#.#.#.#.#", "#.#.#.#.#", "#.#.#.#.#"}},
        {"spiral", {"#########", "........#", ".######.#", ".#....#.#", ".#.##.#.#", ".#..#...#", ".####.###",
                    ".........", "#########"}},
        {"serpentine", {"#########", "........#", "#########", "#........", "#########", "........#", "#########"}},
        {"one_row", {"##.#..###.#"}},
        {"noise", Noise(150, 61, 50, 38)},
        {"dense_noise", Noise(97, 40, 70, 3)},
        {"sparse_noise", Noise(130, 45, 25, 5)},
    };
}

// What a conversion gives: its bytes, its summary, and each percentage with the bytes written before it.
struct Written {
    std::string bytes;
    BoardSummary summary;
    std::vector<std::pair<int, std::uint64_t>> percents;
};

Written Write(const testing::GridInk& ink, const BoardRequest& request)
{
    Written written;
    StringSink sink;
    written.summary = WriteBoard(ink, request, sink, [&](int p) { written.percents.emplace_back(p, sink.bytesTaken()); });
    written.bytes = sink.str();
    return written;
}

class OutlineStrips : public ::testing::TestWithParam<Art> {};

TEST_P(OutlineStrips, EveryFormatAndEveryNumberOfThreadsWritesTheBytesOfOne)
{
    const testing::GridInk ink(GetParam().rows);
    const std::int32_t width = ink.width();
    // Strips of 1 row, of about 4 and of about 16 rows.
    const std::vector<WorkerRule> rules = {kWorkersAtOnce, WorkerRule{std::max(1, width / 2), 0, -1, 1},
                                           WorkerRule{2 * width, 0, -1, 1}};
    struct Kind {
        OutputFormat format;
        LayerCode layer;
        bool mask;
        DxfForm dxf = DxfForm::R12;  // AutoCAD 2000's entities are numbered in order
    };
    for (const Kind kind : {Kind{OutputFormat::KiCad, 1, false}, Kind{OutputFormat::KiCad, 6, true},
                            Kind{OutputFormat::KiCad, 11, false}, Kind{OutputFormat::Svg, 1, false},
                            Kind{OutputFormat::Svg, 11, false}, Kind{OutputFormat::Svg, 6, true},
                            Kind{OutputFormat::Dxf, 1, true}, Kind{OutputFormat::Dxf, 1, false, DxfForm::R2000},
                            Kind{OutputFormat::Dxf, 6, true, DxfForm::R2000Hatch},
                            Kind{OutputFormat::Gerber, 1, false}, Kind{OutputFormat::Gerber, 11, false}}) {
        BoardRequest request({kind.layer, 1}, kind.format, "art");
        request.shapes = ShapeKind::Outlines;
        request.size = {SizeChoice::Kind::Pitch, 100'000, 0};
        request.mask = kind.mask;
        request.dxf = kind.dxf;
        const Written alone = Write(ink, request);
        for (const WorkerRule& rule : rules)
            for (int jobs : {2, 3, 15}) {
                SCOPED_TRACE("format " + std::to_string(static_cast<int>(kind.format)) + ", layer " +
                             std::to_string(kind.layer) + ", " + std::to_string(jobs) + " jobs, parts of " +
                             std::to_string(rule.partPixels) + " pixels");
                request.jobs = jobs;
                request.workers = rule;
                const Written threaded = Write(ink, request);
                EXPECT_TRUE(threaded.bytes == alone.bytes);
                EXPECT_EQ(threaded.summary.outlines, alone.summary.outlines);
                EXPECT_EQ(threaded.summary.bytes, alone.summary.bytes);
                EXPECT_EQ(threaded.percents, alone.percents);
            }
        request.jobs = 1;
        request.workers = {};
    }
}

// A drawing with a mask layer: the mask's group holds the layer's paths again, byte for byte, each group written in
// a pass of its own over the picture; the percentages of the two passes make one run from 0 to 100.
TEST_P(OutlineStrips, DrawingsMaskGroupHoldsTheLayersPathsAgain)
{
    const testing::GridInk ink(GetParam().rows);
    for (const ShapeKind shapes : {ShapeKind::Outlines, ShapeKind::Tracks})
        for (int jobs : {1, 3}) {
            SCOPED_TRACE(std::string(shapes == ShapeKind::Outlines ? "outlines" : "tracks") + " on " +
                         std::to_string(jobs) + " threads");
            BoardRequest request({1, 10}, OutputFormat::Svg, "art");
            request.shapes = shapes;
            if (shapes == ShapeKind::Outlines)
                request.size = {SizeChoice::Kind::Pitch, 100'000, 0};
            request.jobs = jobs;
            request.workers = kWorkersAtOnce;
            const Written plain = Write(ink, request);
            request.mask = true;
            const Written masked = Write(ink, request);
            const std::string layerHead = "inkscape:groupmode=\"layer\"";
            const std::size_t layer = masked.bytes.find(layerHead);
            const std::size_t mask = masked.bytes.find("<g id=\"F.Mask\"");
            ASSERT_NE(layer, std::string::npos);
            ASSERT_NE(mask, std::string::npos);
            const std::size_t layerShapes = masked.bytes.find('\n', layer) + 1;
            const std::size_t maskShapes = masked.bytes.find('\n', mask) + 1;
            const std::string shapesOfLayer = masked.bytes.substr(layerShapes, mask - layerShapes);
            EXPECT_EQ(masked.bytes.substr(maskShapes), shapesOfLayer + "</svg>\n");
            EXPECT_EQ(masked.bytes.substr(0, mask), plain.bytes.substr(0, plain.bytes.size() - 7));
            EXPECT_EQ(masked.summary.outlines, plain.summary.outlines);
            EXPECT_EQ(masked.summary.tracks, plain.summary.tracks);
            ASSERT_FALSE(masked.percents.empty());
            EXPECT_EQ(masked.percents.back().first, 100);
            for (std::size_t i = 1; i < masked.percents.size(); ++i)
                EXPECT_LT(masked.percents[i - 1].first, masked.percents[i].first);
        }
}

// A sink that fails once it has taken `room` bytes: what it took before is kept.
class FailingSink final : public OutputSink {
public:
    explicit FailingSink(std::size_t room) : OutputSink(512), room_(room) {}
    std::string taken;

protected:
    void drain(const char* data, std::size_t size) override
    {
        if (taken.size() + size > room_)
            throw std::runtime_error("disk full");
        taken.append(data, size);
    }

private:
    std::size_t room_;
};

// A file that fails half-way ends the conversion on every number of threads: the error reaches the caller, every
// worker stops, and what was written before is the start of the one-thread file.
TEST(OutlineStrips, AFailingFileEndsTheConversionWithWhatCameBefore)
{
    const testing::GridInk ink(Noise(150, 61, 50, 38));
    BoardRequest request({1, 1}, OutputFormat::KiCad, "art");
    request.shapes = ShapeKind::Outlines;
    request.size = {SizeChoice::Kind::Pitch, 100'000, 0};
    const std::string whole = Write(ink, request).bytes;
    for (int jobs : {1, 3, 15})
        for (const std::size_t room : {std::size_t{0}, whole.size() / 3, whole.size() - 1}) {
            SCOPED_TRACE(std::to_string(jobs) + " jobs, room for " + std::to_string(room) + " bytes");
            request.jobs = jobs;
            request.workers = kWorkersAtOnce;
            FailingSink sink(room);
            EXPECT_THROW(WriteBoard(ink, request, sink), std::runtime_error);
            EXPECT_EQ(sink.taken, whole.substr(0, sink.taken.size()));
        }
}

// Strips of a few rows leave most corners in the seams, so the joiner holds far more nodes than the tests' small
// pictures give: it drops those traced out and moves the open ones down several times on the way.
TEST(OutlineStrips, AJoinLongerThanTheJoinersRoomGivesTheOneThreadRegions)
{
    testing::InkGrid grid;
    grid.width = 700;
    grid.height = 300;
    std::mt19937 random(17);
    for (int p = 0; p < grid.width * grid.height; ++p)
        grid.ink.push_back(random() % 100 < 55);
    const testing::Traced whole = testing::Trace(grid);
    for (const int rows : {1, 2, 5}) {
        const testing::Traced strips = testing::TraceInStrips(grid, rows);
        ASSERT_EQ(strips.regions.size(), whole.regions.size()) << rows << " rows";
        for (std::size_t i = 0; i < whole.regions.size(); ++i) {
            ASSERT_EQ(strips.regions[i].outer, whole.regions[i].outer) << rows << " rows, region " << i;
            ASSERT_EQ(strips.regions[i].holes, whole.regions[i].holes) << rows << " rows, region " << i;
        }
        EXPECT_EQ(strips.counts, whole.counts) << rows << " rows";
        EXPECT_EQ(strips.strokeWidth, whole.strokeWidth) << rows << " rows";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OutlineStrips, ::testing::ValuesIn(Arts()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessoval
