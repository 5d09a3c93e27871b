// tessoval-convert's outlines at a size: the extents --pitch, --size and --dpi promise, to the nanometre, in the
// files written; the pitch's limits; the summary line and the stroke warning; the same bytes for every --jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/support/ConverterRun.h"
#include "tests/support/TestFolder.h"

namespace tessoval {
namespace {

namespace fs = std::filesystem;

using Outcome = testing::ConverterRun;

// A plain PBM: '#' ink.
std::string Pbm(const std::vector<std::string>& rows)
{
    std::string text = "P1\n" + std::to_string(rows[0].size()) + " " + std::to_string(rows.size()) + "\n";
    for (const std::string& row : rows) {
        for (char pixel : row)
            text += pixel == '#' ? "1 " : "0 ";
        text += '\n';
    }
    return text;
}

// A decimal number of mm, as the writers give it, in nm exactly.
std::int64_t Nanometres(const std::string& text)
{
    const bool negative = text.starts_with('-');
    const std::string digits = negative ? text.substr(1) : text;
    const std::size_t point = digits.find('.');
    std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
    EXPECT_LE(fraction.size(), 6u) << text;
    fraction.resize(6, '0');
    const std::int64_t value = std::stoll(digits.substr(0, point)) * 1'000'000 + std::stoll(fraction);
    return negative ? -value : value;
}

// Every x and every y the footprint's polygons name.
std::pair<std::set<std::int64_t>, std::set<std::int64_t>> FootprintCorners(const std::string& footprint)
{
    std::set<std::int64_t> xs, ys;
    const std::regex point(R"(\(xy (-?[0-9.]+) (-?[0-9.]+)\))");
    for (auto it = std::sregex_iterator(footprint.begin(), footprint.end(), point); it != std::sregex_iterator(); ++it) {
        xs.insert(Nanometres((*it)[1]));
        ys.insert(Nanometres((*it)[2]));
    }
    return {xs, ys};
}

class OutlineCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testing::TestFolder("tessoval-outlines");
        fs::create_directories(folder_);
        // 600 x 2: a notch of columns 100 .. 199 in the top row. 601 x 3 with a hole: W p and H p are odd at most
        // pitches, so the origin's floor shows. framed.pbm is wide.pbm with 5 blank columns on each side and a
        // blank row above and below, which --crop takes off.
        std::vector<std::string> wide = {std::string(100, '#') + std::string(100, '.') + std::string(400, '#'),
                                         std::string(600, '#')};
        write("wide.pbm", wide);
        write("odd.pbm", {std::string(601, '#'), "#" + std::string(299, '.') + std::string(301, '#'),
                          std::string(601, '#')});
        std::vector<std::string> framed = {std::string(610, '.')};
        for (const std::string& row : wide)
            framed.push_back(std::string(5, '.') + row + std::string(5, '.'));
        framed.push_back(std::string(610, '.'));
        write("framed.pbm", framed);
    }
    void TearDown() override { fs::remove_all(folder_); }

    void write(const std::string& name, const std::vector<std::string>& rows)
    {
        std::ofstream(folder_ / name, std::ios::binary) << Pbm(rows);
    }

    Outcome run(const std::string& arguments)
    {
        return testing::RunConverter(folder_, arguments);
    }

    std::string file(const std::string& name) const { return testing::FileText(folder_ / name); }

    std::vector<std::string> files() const { return testing::FileNamesIn(folder_); }

    fs::path folder_;
};

struct ExtentCase {
    const char* name;
    const char* options;
    const char* picture;
    std::int64_t width;   // pixels, after --crop
    std::int64_t height;
    std::vector<std::int64_t> columns;  // the corners' columns and rows
    std::vector<std::int64_t> rows;
    std::int64_t pitch;   // nm
};

void PrintTo(const ExtentCase& c, std::ostream* out) { *out << c.options; }

class OutlineExtents : public OutlineCommand, public ::testing::WithParamInterface<ExtentCase> {};

// Corner (c, r) at (c p - floor(W p / 2), r p - floor(H p / 2)) nm in the footprint; (c p, r p) in the drawing,
// whose viewBox and size are W p x H p.
TEST_P(OutlineExtents, AreThePitchTimesThePixelsToTheNanometre)
{
    const ExtentCase& c = GetParam();
    const Outcome footprint = run(std::string("--quiet --format kicad -o art.kicad_mod ") + c.options + " " + c.picture);
    ASSERT_EQ(footprint.exitCode, 0) << footprint.err;
    const Outcome drawing = run(std::string("--quiet --format svg -o art.svg ") + c.options + " " + c.picture);
    ASSERT_EQ(drawing.exitCode, 0) << drawing.err;

    const std::int64_t p = c.pitch;
    std::set<std::int64_t> xs, ys, svgXs, svgYs;
    for (std::int64_t column : c.columns) {
        xs.insert(column * p - c.width * p / 2);
        svgXs.insert(column * p);
    }
    for (std::int64_t row : c.rows) {
        ys.insert(row * p - c.height * p / 2);
        svgYs.insert(row * p);
    }
    EXPECT_EQ(FootprintCorners(file("art.kicad_mod")), std::make_pair(xs, ys));

    const std::string svg = file("art.svg");
    std::smatch size;
    ASSERT_TRUE(std::regex_search(
        svg, size, std::regex(R"re(width="([0-9.]+)mm" height="([0-9.]+)mm" viewBox="0 0 ([0-9.]+) ([0-9.]+)")re")));
    EXPECT_EQ(Nanometres(size[1]), c.width * p);
    EXPECT_EQ(Nanometres(size[2]), c.height * p);
    EXPECT_EQ(Nanometres(size[3]), c.width * p);
    EXPECT_EQ(Nanometres(size[4]), c.height * p);
    // The path's numbers: M x y, then H x or V y.
    std::set<std::int64_t> foundXs, foundYs;
    const std::regex step(R"(([MHV])([0-9.]+)(?: ([0-9.]+))?)");
    const std::string paths = svg.substr(svg.find("<path"));
    for (auto it = std::sregex_iterator(paths.begin(), paths.end(), step); it != std::sregex_iterator(); ++it) {
        const std::string kind = (*it)[1];
        if (kind != "V")
            foundXs.insert(Nanometres((*it)[2]));
        if (kind == "V")
            foundYs.insert(Nanometres((*it)[2]));
        if (kind == "M")
            foundYs.insert(Nanometres((*it)[3]));
    }
    EXPECT_EQ(foundXs, svgXs);
    EXPECT_EQ(foundYs, svgYs);
}

// 25 mm over 600 pixels: round(41 666.67) nm; 600 dpi: round(42 333.33) nm; over 601 pixels: 41 597 nm, and
// 601 x 41 597 = 24 999 797 nm is odd.
INSTANTIATE_TEST_SUITE_P(
    Options, OutlineExtents,
    ::testing::Values(
        ExtentCase{"size_mm", "--size 25mm", "wide.pbm", 600, 2, {0, 100, 200, 600}, {0, 1, 2}, 41'667},
        ExtentCase{"size_inch", "--size 1in", "wide.pbm", 600, 2, {0, 100, 200, 600}, {0, 1, 2}, 42'333},
        ExtentCase{"dpi", "--dpi 600", "wide.pbm", 600, 2, {0, 100, 200, 600}, {0, 1, 2}, 42'333},
        ExtentCase{"pitch_mil", "--pitch 2mil", "wide.pbm", 600, 2, {0, 100, 200, 600}, {0, 1, 2}, 50'800},
        ExtentCase{"pitch_bare_mm", "--pitch 0.001001", "wide.pbm", 600, 2, {0, 100, 200, 600}, {0, 1, 2}, 1'001},
        ExtentCase{"width_by_default", "--width 6", "wide.pbm", 600, 2, {0, 100, 200, 600}, {0, 1, 2}, 152'400},
        ExtentCase{"near_kicads_reach", "--pitch 4.999999mm", "wide.pbm", 600, 2, {0, 100, 200, 600}, {0, 1, 2},
                   4'999'999},
        ExtentCase{"odd_sides", "--size 25mm", "odd.pbm", 601, 3, {0, 1, 300, 601}, {0, 1, 2, 3}, 41'597},
        ExtentCase{"odd_pitch", "--pitch 0.001001mm", "odd.pbm", 601, 3, {0, 1, 300, 601}, {0, 1, 2, 3}, 1'001},
        ExtentCase{"crop_then_size", "--crop --size 25mm", "framed.pbm", 600, 2, {0, 100, 200, 600}, {0, 1, 2},
                   41'667},
        ExtentCase{"uncropped_frame", "--pitch 0.1mm", "framed.pbm", 610, 4, {5, 105, 205, 605}, {1, 2, 3},
                   100'000}),
    [](const ::testing::TestParamInfo<ExtentCase>& info) { return std::string(info.param.name); });

TEST_F(OutlineCommand, APitchOutsideItsRangeFailsTheFileAndLeavesNothing)
{
    // 0.5 mm over 600 pixels is 833 nm; 30 000 dpi is 847 nm.
    for (const char* options : {"--pitch 0.0009mm", "--pitch 25.400001mm", "--pitch 2in", "--dpi 30000",
                                "--size 0.5mm", "--size 16000mm"}) {
        const Outcome refused = run(std::string("--format kicad -o art.kicad_mod ") + options + " wide.pbm");
        EXPECT_EQ(refused.exitCode, 1) << options;
        EXPECT_EQ(refused.err, "tessoval-convert: art.kicad_mod: Pitch must be between 0.001 mm and 25.4 mm\n")
            << options;
        EXPECT_EQ(refused.out, "") << options;
        const Outcome toStandardOutput = run(std::string("--format svg -o - ") + options + " wide.pbm");
        EXPECT_EQ(toStandardOutput.exitCode, 1) << options;
        EXPECT_EQ(toStandardOutput.out, "") << options;
        EXPECT_EQ(toStandardOutput.err,
                  "tessoval-convert: standard output: Pitch must be between 0.001 mm and 25.4 mm\n")
            << options;
        EXPECT_EQ(files(), (std::vector<std::string>{"framed.pbm", "odd.pbm", "wide.pbm"})) << options;
    }
}

TEST_F(OutlineCommand, APictureWithoutInkCroppedToASizeIsAnEmptyBoardWithTheNoInkWarning)
{
    write("blank.pbm", {"....", "...."});
    const Outcome sized = run("--format kicad --crop --size 25mm blank.pbm");
    EXPECT_EQ(sized.exitCode, 0) << sized.err;
    EXPECT_EQ(sized.err, "tessoval-convert: blank.pbm: warning: No ink: no pixel is black; try --threshold 128\n");
    const std::string board = file("blank.kicad_mod");
    EXPECT_EQ(board.find("fp_poly"), std::string::npos) << board;
    ASSERT_EQ(run("--format kicad --crop --force blank.pbm").exitCode, 0);
    EXPECT_EQ(file("blank.kicad_mod"), board);
}

TEST_F(OutlineCommand, SummaryGivesShapesAndTheSizeFromThePitchThenTheStrokeWarning)
{
    const Outcome result = run("--format kicad --size 25mm wide.pbm");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "wide.kicad_mod: 1 regions, 0 holes, 8 corners, " +
                              std::to_string(file("wide.kicad_mod").size()) +
                              " bytes, 25.0002 x 0.083334 mm at a pitch of 0.041667 mm\n");
    // The notch leaves a row of 100 one-pixel columns: the strokes are one pixel. The layer is named as KiCad
    // calls it.
    EXPECT_EQ(result.err, "tessoval-convert: wide.kicad_mod: warning: Strokes are 0.041667 mm (1.64 mil), narrower "
                          "than the 0.1016 mm (4 mil) that board makers commonly make on copper (F.Cu)\n");

    const Outcome ring = run("--format svg --layer F.SilkS --pitch 0.2mm odd.pbm");
    ASSERT_EQ(ring.exitCode, 0) << ring.err;
    EXPECT_EQ(ring.out, "odd.svg: 1 regions, 1 holes, 8 corners, " + std::to_string(file("odd.svg").size()) +
                            " bytes, 120.2 x 0.6 mm at a pitch of 0.2 mm\n");
    EXPECT_EQ(ring.err, "");  // strokes of one pixel, 0.2 mm: wider than the 6 mil of an overlay

    const Outcome outline = run("--format kicad --layer Edge.Cuts --pitch 0.001mm -o edge.kicad_mod odd.pbm");
    ASSERT_EQ(outline.exitCode, 0) << outline.err;
    EXPECT_EQ(outline.err, "");  // no minimum on Edge.Cuts, and its outlines are closed loops
}

// The lettering is drawn round(height / pitch) pixels high: a pitch and a DPI that give the same nanometres give
// the same bytes, and twice the height at twice the pitch the same pixels.
TEST_F(OutlineCommand, PitchAndDpiSetTheLetteringsPixels)
{
    const Outcome byPitch = run("--text 电子 --format kicad --pitch 0.05mm -o pitch.kicad_mod");
    ASSERT_EQ(byPitch.exitCode, 0) << byPitch.err;
    const Outcome byDpi = run("--text 电子 --format kicad --dpi 508 -o dpi.kicad_mod");
    ASSERT_EQ(byDpi.exitCode, 0) << byDpi.err;
    EXPECT_TRUE(file("pitch.kicad_mod").substr(file("pitch.kicad_mod").find("(fp_poly")) ==
                file("dpi.kicad_mod").substr(file("dpi.kicad_mod").find("(fp_poly")));

    // What the summary says of the shapes and the pixels, without the pitch.
    auto shapes = [](const std::string& out) {
        const std::size_t from = out.find(": ") + 2;
        return out.substr(from, out.find(" corners") - from);
    };
    auto pixels = [](const std::string& out) {
        std::smatch size;
        EXPECT_TRUE(std::regex_search(out, size, std::regex(R"(([0-9.]+) x ([0-9.]+) mm at a pitch of ([0-9.]+) mm)")));
        const std::int64_t pitch = Nanometres(size[3]);
        EXPECT_EQ(Nanometres(size[1]) % pitch, 0);
        EXPECT_EQ(Nanometres(size[2]) % pitch, 0);
        return std::make_pair(Nanometres(size[1]) / pitch, Nanometres(size[2]) / pitch);
    };
    const Outcome twice = run("--text 电子 --format kicad --pitch 0.1mm --height 10mm -o twice.kicad_mod");
    ASSERT_EQ(twice.exitCode, 0) << twice.err;
    EXPECT_EQ(shapes(twice.out), shapes(byPitch.out));
    EXPECT_EQ(pixels(twice.out), pixels(byPitch.out));
    const Outcome coarser = run("--text 电子 --format kicad --pitch 0.1mm -o coarser.kicad_mod");
    ASSERT_EQ(coarser.exitCode, 0) << coarser.err;
    // 5 mm at 0.1 mm is 50 pixels, at 0.05 mm 100.
    EXPECT_LT(pixels(coarser.out).second, pixels(byPitch.out).second);
    EXPECT_NEAR(static_cast<double>(pixels(byPitch.out).second), 2.0 * pixels(coarser.out).second, 2.0);
}

TEST_F(OutlineCommand, EveryNumberOfThreadsWritesTheSameOutlines)
{
    std::mt19937 random(11);
    std::vector<std::string> noise(300, std::string(300, '.'));
    for (std::string& row : noise)
        for (char& pixel : row)
            pixel = random() % 2 != 0 ? '#' : '.';
    write("noise.pbm", noise);
    for (const char* format : {"kicad", "svg"}) {
        const std::string alone = run(std::string("--quiet --jobs 1 --format ") + format + " -o - noise.pbm").out;
        ASSERT_GT(alone.size(), 100'000u) << format;
        for (const char* jobs : {"3", "1024"})
            EXPECT_TRUE(run(std::string("--quiet --jobs ") + jobs + " --format " + format + " -o - noise.pbm").out ==
                        alone)
                << format << " on " << jobs << " threads";
    }
}

// An SVG picture is drawn to the width of --size, its height in proportion, at the pitch of --pitch or --dpi, else
// of the width; without --size at its own size.
TEST_F(OutlineCommand, SizeDrawsAnSvgPictureToItsWidthAtThePitch)
{
    std::ofstream(folder_ / "drawn.svg")
        << "<svg xmlns='http://www.w3.org/2000/svg' width='10mm' height='5mm' viewBox='0 0 10 5'>"
           "<rect width='10' height='5'/></svg>";
    const struct {
        const char* options;
        const char* size;
    } cases[] = {
        {"--size 25mm", "24.9936 x 12.4968 mm at a pitch of 0.0254 mm"},  // 984 x 492 pixels of 1 mil
        {"--width 10 --size 25mm", "24.892 x 12.446 mm at a pitch of 0.254 mm"},
        {"--size 25mm --pitch 0.1mm", "25 x 12.5 mm at a pitch of 0.1 mm"},
        {"--dpi 100 --size 1in", "25.4 x 12.7 mm at a pitch of 0.254 mm"},
        {"--pitch 0.1mm", "10 x 5 mm at a pitch of 0.1 mm"},
    };
    for (const auto& c : cases) {
        const Outcome result = run(std::string("--force --format kicad -o art.kicad_mod ") + c.options + " drawn.svg");
        ASSERT_EQ(result.exitCode, 0) << c.options << ": " << result.err;
        EXPECT_TRUE(result.out.ends_with(std::string(c.size) + "\n")) << c.options << ": " << result.out;
    }
}


// A warning names the layer as the file's format calls it: the old board's names in a Protel board, KiCad's in
// the others, for tracks and outlines alike.
TEST_F(OutlineCommand, WarningsNameTheLayerAsTheFormatCallsIt)
{
    const struct {
        const char* options;
        const char* layer;
    } cases[] = {
        {"--layer 7 --width 3 -o art.Pcb", "(Top OverLayer)"},
        {"--layer 7 --width 3 --format kicad --shapes tracks -o art.kicad_mod", "(F.SilkS)"},
        {"--layer 8 --width 3 --format gerber -o art.gbr", "(B.SilkS)"},
        {"--layer 1 --width 2 --format dxf -o art.dxf", "(F.Cu)"},
        {"--layer 6 --width 2 --format svg --shapes tracks -o art.svg", "(B.Cu)"},
    };
    for (const auto& c : cases) {
        const Outcome result = run(std::string("--force ") + c.options + " wide.pbm");
        ASSERT_EQ(result.exitCode, 0) << c.options << ": " << result.err;
        EXPECT_TRUE(result.err.find(" warning: ") != std::string::npos &&
                    result.err.ends_with(std::string(c.layer) + "\n"))
            << c.options << ": " << result.err;
    }
}


}  // namespace
}  // namespace tessoval
