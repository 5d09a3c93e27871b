// tessoval-convert's curves from the command line: what --shapes curves, --outline curves and --tolerance refuse
// before any picture is read, the summary's curves, and the same bytes on every run and every --jobs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/ConverterRun.h"
#include "tests/support/TestFolder.h"

namespace tessoval {
namespace {

namespace fs = std::filesystem;

// Whether a drawing's paths hold a Bézier segment.
bool HasCurves(const std::string& drawing)
{
    return std::regex_search(drawing, std::regex("[0-9]C-?[0-9]"));
}

class CurvesCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testing::TestFolder("curves-cli");
        fs::create_directories(folder_);
        // Discs, a ring and a ring touching a disc at a corner, in a plain PBM.
        const int w = 120, h = 60;
        std::string pbm = "P1\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                const auto in = [&](double cx, double cy, double outer, double inner) {
                    const double d = (c + 0.5 - cx) * (c + 0.5 - cx) + (r + 0.5 - cy) * (r + 0.5 - cy);
                    return d <= outer * outer && d >= inner * inner;
                };
                const bool ink = in(20, 30, 18, 0) || in(62, 30, 20, 10) || in(100, 30, 15, 0) || in(62, 30, 4, 0);
                pbm += ink ? "1 " : "0 ";
            }
            pbm += '\n';
        }
        std::ofstream(folder_ / "round.pbm", std::ios::binary) << pbm;
    }
    void TearDown() override { fs::remove_all(folder_); }

    testing::ConverterRun run(const std::string& arguments) { return testing::RunConverter(folder_, arguments); }
    std::string file(const std::string& name) const { return testing::FileText(folder_ / name); }

    fs::path folder_;
};

TEST_F(CurvesCli, RefusesWhatCurvesCannotBe)
{
    struct Case {
        const char* arguments;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"--shapes curves --tolerance 0px", "--tolerance takes a length above 0 or pixels up to 10"},
        {"--shapes curves --tolerance -0.5px", "--tolerance takes a length above 0 or pixels up to 10"},
        {"--shapes curves --tolerance -1mm", "--tolerance takes a length above 0 or pixels up to 10"},
        {"--shapes curves --tolerance 0mm", "--tolerance takes a length above 0 or pixels up to 10"},
        {"--shapes curves --tolerance 10.5px", "--tolerance takes a length above 0 or pixels up to 10"},
        {"--shapes curves --tolerance two", "--tolerance takes a length above 0 or pixels up to 10"},
        // Ten pixels of 0.1 mm are 1 mm: a longer tolerance is known to be too long before any picture is read.
        {"--shapes curves --pitch 0.1mm --tolerance 1.5mm", "--tolerance must be at most 10 pixels (1 mm"},
        {"--format kicad --shapes tracks --tolerance 0.5px", "--tolerance goes with curves"},
        {"--format kicad --tolerance 0.5px", "--tolerance goes with curves: exact outlines have none"},
        {"--format kicad --shapes outlines --tolerance 1px", "--tolerance goes with curves: exact outlines have none"},
        {"--format protel --shapes curves", "A Protel board holds tracks only"},
        {"--format protel --outline curves --layer 11", "A Protel board holds tracks only"},
        {"--format kicad --shapes tracks --outline curves", "Curves are fitted to outlines"},
        {"--format kicad --outline round", "unknown outline 'round' (curves or exact)"},
        {"--format kicad --shapes smooth", "unknown shapes 'smooth'"},
        {"--format kicad --pads 1 --shapes curves", "Pads are exact outlines: give no --shapes curves"},
        {"--format kicad-board --pads 1 --net GND --shapes curves", "Pads are exact outlines: give no --shapes curves"},
        {"--format kicad --shapes curves --mask --mask-margin 0.2mm",
         "--mask-margin grows exact outlines: not with --shapes curves"},
        {"--format svg --shapes curves --mask --fab jlcpcb --mask-margin 0.05mm",
         "--mask-margin grows exact outlines: not with --shapes curves"},
    };
    for (const Case& c : cases) {
        const testing::ConverterRun result = run(std::string(c.arguments) + " -o out.kicad_mod round.pbm");
        EXPECT_EQ(result.exitCode, 2) << c.arguments;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.arguments << ": " << result.err;
        EXPECT_FALSE(fs::exists(folder_ / "out.kicad_mod")) << c.arguments;
    }
    // With --size the pitch comes from the picture: the tolerance is judged when it is read.
    const testing::ConverterRun sized = run("--shapes curves --size 12mm --tolerance 2mm -o out.svg round.pbm");
    EXPECT_NE(sized.exitCode, 0);
    EXPECT_NE(sized.err.find("The tolerance must be at most 10 pixels (1 mm at this pitch)"), std::string::npos)
        << sized.err;
}

TEST_F(CurvesCli, SummaryCountsCurvesAndBytesAreTheSameForEveryJobs)
{
    const testing::ConverterRun one = run("--shapes curves --jobs 1 -o one.svg round.pbm");
    ASSERT_EQ(one.exitCode, 0) << one.err;
    EXPECT_NE(one.out.find("4 regions, 1 holes, "), std::string::npos) << one.out;
    EXPECT_NE(one.out.find(" curves, "), std::string::npos) << one.out;
    const std::string drawing = file("one.svg");
    EXPECT_TRUE(HasCurves(drawing));
    fs::create_directories(folder_ / "one");
    fs::create_directories(folder_ / "more");
    for (const char* format : {"svg", "kicad_mod", "gbr", "dxf"}) {
        const std::string name = std::string("art.") + format;
        ASSERT_EQ(run("--quiet --shapes curves --jobs 1 -o one/" + name + " round.pbm").exitCode, 0) << format;
        for (const char* jobs : {"2", "7"}) {
            ASSERT_EQ(run("--quiet --force --shapes curves --jobs " + std::string(jobs) + " -o more/" + name +
                          " round.pbm")
                          .exitCode,
                      0);
            EXPECT_EQ(file("one/" + name), file("more/" + name)) << format << " with --jobs " << jobs;
        }
    }
    // Exact outlines stay as they were: no curve, the summary without curves.
    const testing::ConverterRun exact = run("--shapes outlines -o exact.svg round.pbm");
    EXPECT_EQ(exact.out.find("curves"), std::string::npos) << exact.out;
    EXPECT_FALSE(HasCurves(file("exact.svg")));
}

TEST_F(CurvesCli, OutlineCurvesFitTheBoardOutlineAlone)
{
    // On Edge.Cuts the loops are fitted; on any other layer --outline curves leaves the art exact.
    ASSERT_EQ(run("--quiet --outline curves --layer 11 -o edge.svg round.pbm").exitCode, 0);
    ASSERT_EQ(run("--quiet --layer 11 -o exact-edge.svg round.pbm").exitCode, 0);
    ASSERT_EQ(run("--quiet --outline curves --layer 7 -o silk.svg round.pbm").exitCode, 0);
    ASSERT_EQ(run("--quiet --layer 7 -o exact-silk.svg round.pbm").exitCode, 0);
    EXPECT_TRUE(HasCurves(file("edge.svg")));
    EXPECT_NE(file("edge.svg").find("fill=\"none\""), std::string::npos);
    EXPECT_NE(file("edge.svg"), file("exact-edge.svg"));
    EXPECT_EQ(file("silk.svg"), file("exact-silk.svg"));
    // KiCad draws each fitted loop on Edge.Cuts as its own unfilled polygon.
    ASSERT_EQ(run("--quiet --outline curves --layer 11 -o edge.kicad_mod round.pbm").exitCode, 0);
    const std::string footprint = file("edge.kicad_mod");
    std::size_t loops = 0;
    for (std::size_t at = footprint.find("(fill none)"); at != std::string::npos;
         at = footprint.find("(fill none)", at + 1))
        ++loops;
    EXPECT_EQ(loops, 5u);  // four outer loops and the ring's hole
}

// The shapes of a drawing's layer group labelled `label`.
std::string Group(const std::string& drawing, const std::string& label)
{
    const std::size_t at = drawing.find("inkscape:label=\"" + label + "\"");
    if (at == std::string::npos)
        return {};
    const std::size_t body = drawing.find('>', at) + 1;
    return drawing.substr(body, drawing.find("</g>", body) - body);
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(CurvesCli, CurvesGoWhereverTheExactOutlinesGo)
{
    // The mask layer of a drawing holds the same curves as the copper.
    ASSERT_EQ(run("--quiet --shapes curves --mask -o mask.svg round.pbm").exitCode, 0);
    const std::string drawing = file("mask.svg");
    const std::string copper = Group(drawing, "F.Cu");
    EXPECT_TRUE(HasCurves(copper));
    EXPECT_EQ(Group(drawing, "F.Mask"), copper);
    // Every DXF form: the chords on the copper and on its mask, as the form writes its loops.
    struct DxfCase {
        const char* form;
        const char* entity;  // what a loop or region is written as
        const char* absent;  // what the form never holds
    };
    for (const DxfCase& c : std::vector<DxfCase>{{"r12", "\nPOLYLINE\n", "LWPOLYLINE"},
                                                 {"r2000", "\nLWPOLYLINE\n", "\nVERTEX\n"},
                                                 {"r2000-hatch", "\nHATCH\n", "\nVERTEX\n"}}) {
        const std::string name = std::string("art-") + c.form + ".dxf";
        const testing::ConverterRun result =
            run(std::string("--quiet --shapes curves --mask --dxf ") + c.form + " -o " + name + " round.pbm");
        ASSERT_EQ(result.exitCode, 0) << c.form << ": " << result.err;
        const std::string text = file(name);
        EXPECT_GT(Count(text, c.entity), 0u) << c.form;
        EXPECT_EQ(Count(text, c.absent), 0u) << c.form;
        EXPECT_EQ(Count(text, "\n8\nF_CU\n"), Count(text, "\n8\nF_MASK\n")) << c.form;
        ASSERT_EQ(run(std::string("--quiet --shapes outlines --mask --dxf ") + c.form + " -o exact-" + name +
                      " round.pbm")
                      .exitCode,
                  0);
        EXPECT_NE(text, file("exact-" + name)) << c.form;
    }
    // A KiCad board holds the footprint's polygons, indented as the board's.
    ASSERT_EQ(run("--quiet --shapes curves -o art.kicad_mod round.pbm").exitCode, 0);
    const testing::ConverterRun board = run("--shapes curves --format kicad-board -o art.kicad_pcb round.pbm");
    ASSERT_EQ(board.exitCode, 0) << board.err;
    EXPECT_NE(board.out.find(" curves, "), std::string::npos) << board.out;
    const std::string footprint = file("art.kicad_mod");
    const std::string pcb = file("art.kicad_pcb");
    EXPECT_EQ(Count(pcb, "\n    (fp_poly (pts\n        (xy "), Count(footprint, "\n  (fp_poly (pts\n      (xy "));
    EXPECT_GT(Count(footprint, "(fp_poly"), 0u);
}

TEST_F(CurvesCli, CurvesMeetTheMakersRulesAndGerberSets)
{
    // The maker's checks run on the pixels; the mask stays the copper's curves, not grown by the maker's expansion.
    const testing::ConverterRun fab = run("--shapes curves --mask --fab jlcpcb -o fab.svg round.pbm");
    ASSERT_EQ(fab.exitCode, 0) << fab.err;
    EXPECT_NE(fab.out.find(" curves, "), std::string::npos) << fab.out;
    const std::string drawing = file("fab.svg");
    EXPECT_TRUE(HasCurves(Group(drawing, "F.Cu")));
    EXPECT_EQ(Group(drawing, "F.Mask"), Group(drawing, "F.Cu"));
    const testing::ConverterRun plain = run("--shapes curves --mask -o plain.svg round.pbm");
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(Group(file("plain.svg"), "F.Cu"), Group(drawing, "F.Cu"));
    // A Gerber set: each file its layer's curves as chords, the same as a single file of that layer.
    const testing::ConverterRun set = run("--shapes curves --mask -o set.gbr round.pbm");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_NE(set.out.find("set-F_Cu.gbr: F.Cu, "), std::string::npos) << set.out;
    EXPECT_NE(set.out.find(" curves, "), std::string::npos) << set.out;
    ASSERT_EQ(run("--quiet --shapes curves -o one.gbr round.pbm").exitCode, 0);
    ASSERT_EQ(run("--quiet --shapes outlines --mask -o exact.gbr round.pbm").exitCode, 0);
    const auto body = [](const std::string& gerber) {  // the drawing, from the first region on
        return gerber.substr(gerber.find("G36*"));
    };
    const std::string copper = file("set-F_Cu.gbr");
    ASSERT_NE(copper.find("G36*"), std::string::npos);
    EXPECT_EQ(body(copper), body(file("one.gbr")));
    EXPECT_EQ(body(file("set-F_Mask.gbr")), body(copper));
    EXPECT_NE(body(copper), body(file("exact-F_Cu.gbr")));
}

TEST_F(CurvesCli, AnArtworksBoardOutlineAloneIsFitted)
{
    // A board outline with a rounded corner, beside the round copper.
    std::string pbm = "P1\n120 60\n";
    for (int r = 0; r < 60; ++r) {
        for (int c = 0; c < 120; ++c) {
            const double dx = c + 0.5 - 22, dy = r + 0.5 - 22;
            const bool inside = c >= 2 && c < 118 && r >= 2 && r < 58 && !(c < 22 && r < 22 && dx * dx + dy * dy > 400);
            pbm += inside ? "1 " : "0 ";
        }
        pbm += '\n';
    }
    std::ofstream(folder_ / "edge.pbm", std::ios::binary) << pbm;
    const std::string art = " --art F.Cu=round.pbm --art Edge.Cuts=edge.pbm";
    const testing::ConverterRun fitted = run("--outline curves" + art + " -o fitted.svg");
    ASSERT_EQ(fitted.exitCode, 0) << fitted.err;
    EXPECT_NE(fitted.out.find("2 layers, "), std::string::npos) << fitted.out;
    EXPECT_NE(fitted.out.find(" curves, "), std::string::npos) << fitted.out;
    ASSERT_EQ(run("--quiet" + art + " -o exact.svg").exitCode, 0);
    const std::string drawing = file("fitted.svg");
    EXPECT_TRUE(HasCurves(Group(drawing, "Edge.Cuts")));
    EXPECT_EQ(Group(drawing, "F.Cu"), Group(file("exact.svg"), "F.Cu"));
    EXPECT_EQ(file("exact.svg").find(" curves"), std::string::npos);
    // KiCad: the board outline's loop is chords, the copper the exact polygons.
    ASSERT_EQ(run("--quiet --outline curves" + art + " -o fitted.kicad_mod").exitCode, 0);
    ASSERT_EQ(run("--quiet" + art + " -o exact.kicad_mod").exitCode, 0);
    EXPECT_NE(file("fitted.kicad_mod"), file("exact.kicad_mod"));
    EXPECT_EQ(Count(file("fitted.kicad_mod"), "(fill none)"), Count(file("exact.kicad_mod"), "(fill none)"));
    // Layers must register: --shapes curves fits the board outline alone, as --outline curves does.
    ASSERT_EQ(run("--quiet --shapes curves" + art + " -o all.svg").exitCode, 0);
    ASSERT_EQ(run("--quiet --outline curves" + art + " -o all-outline.svg").exitCode, 0);
    EXPECT_EQ(Group(file("all.svg"), "F.Cu"), Group(file("exact.svg"), "F.Cu"));
    EXPECT_EQ(Group(file("all.svg"), "Edge.Cuts"), Group(file("all-outline.svg"), "Edge.Cuts"));
    // The tolerance is held to ten pixels on the board outline too.
    const testing::ConverterRun coarse = run("--outline curves --size 12mm --tolerance 2mm" + art + " -o coarse.svg");
    EXPECT_NE(coarse.exitCode, 0);
    EXPECT_NE(coarse.err.find("The tolerance must be at most 10 pixels"), std::string::npos) << coarse.err;
}

}  // namespace
}  // namespace tessoval
