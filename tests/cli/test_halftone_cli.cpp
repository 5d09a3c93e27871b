// tessoval-convert --halftone: what it writes and says in each format, the rules' note, and the options it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ConverterRun.h"
#include "tests/support/TestFolder.h"

namespace tessoval {
namespace {

namespace fs = std::filesystem;

class HalftoneCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testing::TestFolder("tessoval-halftone");
        fs::remove_all(folder);
        fs::create_directories(folder);
        // A ramp from white at the left to black at the right, 300 x 60 pixels.
        std::ofstream ramp(folder / "ramp.pgm", std::ios::binary);
        ramp << "P5 300 60 255\n";
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 300; ++x)
                ramp.put(static_cast<char>(255 - x * 255 / 299));
        std::ofstream(folder / "logo.pbm") << "P1\n4 2\n1 0 1 0\n0 1 0 1\n";
    }
    void TearDown() override { fs::remove_all(folder); }

    std::size_t Count(const std::string& text, const std::string& what) const
    {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    fs::path folder;
};

TEST_F(HalftoneCommand, EachFormatWritesTheDotsAsCirclesAndSaysWhatItHolds)
{
    const struct {
        const char* output;
        const char* circle;
    } cases[] = {{"ramp.kicad_mod", "(fp_circle (center "}, {"ramp.kicad_pcb", "(fp_circle (center "},
                 {"ramp.svg", "<circle "}, {"ramp.dxf", "CIRCLE\n"}, {"ramp.gbr", "D03*\n"}};
    std::size_t dots = 0;
    for (const auto& c : cases) {
        const testing::ConverterRun run =
            testing::RunConverter(folder, std::string("--halftone --pitch 0.1mm ramp.pgm -o ") + c.output);
        ASSERT_EQ(run.exitCode, 0) << c.output << run.err;
        EXPECT_EQ(run.err, "");
        // "ramp.svg: half-tone of 160 dots and 150 holes of 0.11 to 0.38 mm, 12 pieces of solid ink, cell 0.508 mm, …"
        EXPECT_NE(run.out.find(std::string(c.output) + ": half-tone of "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(", cell 0.508 mm, "), std::string::npos) << run.out;  // 5 x generic's 4 mil
        const std::size_t said = std::stoul(run.out.substr(run.out.find("half-tone of ") + 13));
        const std::size_t written = Count(testing::FileText(folder / c.output), c.circle);
        EXPECT_EQ(written, said) << c.output;
        if (dots == 0)
            dots = said;
        EXPECT_EQ(said, dots) << c.output;  // one screen in every format
    }
    EXPECT_GT(dots, 50u);
    // Gerber: one aperture a size, each defined once before it is flashed.
    const std::string gerber = testing::FileText(folder / "ramp.gbr");
    EXPECT_EQ(Count(gerber, "%ADD11C,"), 1u);
    EXPECT_GT(Count(gerber, "%ADD"), 5u);
    EXPECT_EQ(Count(gerber, "G36*"), Count(gerber, "G37*"));
    // The footprint is named by its file, as every footprint is.
    EXPECT_TRUE(testing::FileText(folder / "ramp.kicad_mod").starts_with("(footprint \"ramp\" "));
}

TEST_F(HalftoneCommand, ACellAndAMakersRulesSetTheScreenAndTheCheckerSaysWhyItSkipsIt)
{
    const testing::ConverterRun run =
        testing::RunConverter(folder, "--halftone --fab jlcpcb --layer F.SilkS --cell 1mm --pitch 0.1mm ramp.pgm -o ramp.svg");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find(", cell 1 mm, "), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("note: F.SilkS is a half-tone, not checked: its dots, gaps, holes and webs meet JLCPCB's "
                           "rules by construction"),
              std::string::npos)
        << run.err;
    // The same with a mirror: the dots come the other way round, as many.
    const testing::ConverterRun mirrored = testing::RunConverter(
        folder, "--halftone --fab jlcpcb --layer F.SilkS --cell 1mm --pitch 0.1mm --mirror ramp.pgm -o mirrored.svg");
    ASSERT_EQ(mirrored.exitCode, 0) << mirrored.err;
    EXPECT_NE(testing::FileText(folder / "mirrored.svg"), testing::FileText(folder / "ramp.svg"));
}

TEST_F(HalftoneCommand, WhiteHasNoInkAndSaysSo)
{
    std::ofstream white(folder / "white.pgm");
    white << "P2\n40 40\n255\n";
    for (int i = 0; i < 1600; ++i)
        white << "255 ";
    white.close();
    const testing::ConverterRun run = testing::RunConverter(folder, "--halftone --pitch 0.1mm white.pgm -o white.svg");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("half-tone of 0 dots and 0 holes, 0 pieces of solid ink"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("white.pgm: warning: No grey in the picture darker than the smallest dot"),
              std::string::npos)
        << run.err;
}

TEST_F(HalftoneCommand, BadInputIsAUsageErrorAndWritesNothing)
{
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"--halftone --pads 1 ramp.pgm -o ramp.kicad_mod", "--halftone is made of circles and outlines: not --pads"},
        {"--halftone --shapes tracks ramp.pgm -o ramp.kicad_mod",
         "--halftone is made of circles and outlines: not --shapes tracks"},
        {"--halftone ramp.pgm -o ramp.pcb", "A Protel board cannot hold a half-tone: choose --format kicad, "
                                            "kicad-board, svg, dxf or gerber"},
        {"--halftone --format protel ramp.pgm", "A Protel board cannot hold a half-tone"},
        // Generic copper: the smallest dot of 4 mil rounded up to 0.11 mm, and a gap of 4 mil.
        {"--halftone --cell 0.2mm ramp.pgm -o ramp.svg",
         "The half-tone's cell must be at least 0.2116 mm (a dot of 0.11 mm and a gap of 0.1016 mm)"},
        {"--halftone --fab jlcpcb --layer F.SilkS --cell 0.29 ramp.pgm -o ramp.svg",
         "The half-tone's cell must be at least 0.3 mm (a dot of 0.15 mm and a gap of 0.15 mm)"},
        {"--cell 1mm ramp.pgm -o ramp.svg", "--cell goes with --halftone"},
        {"--halftone --cell 0 ramp.pgm -o ramp.svg", "--cell takes a length up to 100mm, a number with mm, mil or in, not '0'"},
        {"--halftone --cell 2cm ramp.pgm -o ramp.svg", "--cell takes a length up to 100mm"},
        {"--halftone --colours '#000000=F.Cu' ramp.pgm -o ramp.kicad_mod",
         "--halftone prints a grey picture: --colours has none behind a layer"},
        {"--halftone F.SilkS --svg-layers ramp.svg -o out.kicad_mod",
         "--halftone prints a grey picture: --svg-layers has none behind a layer"},
        {"--halftone=F.Cu ramp.pgm -o ramp.svg", "--halftone F.Cu names a layer of --art"},
        {"--halftone=Nowhere ramp.pgm -o ramp.svg", "--halftone takes a layer of --art, not 'Nowhere'"},
        {"--halftone --threshold 9 ramp.pgm -o ramp.svg", "--threshold does not go with --halftone"},
        {"--halftone --crop ramp.pgm -o ramp.svg", "--crop cuts to the ink: not with --halftone"},
        {"--halftone --mask ramp.pgm -o ramp.svg", "not --mask"},
        {"--halftone --shapes curves ramp.pgm -o ramp.svg", "not --shapes curves"},
        {"--halftone --text Hi -o text.svg", "--halftone prints a grey picture, not --text"},
        {"--halftone --layer Edge.Cuts ramp.pgm -o ramp.svg",
         "A half-tone goes on copper, silkscreen, mask or a drawing layer, not on Edge.Cuts"},
    };
    for (const auto& c : cases) {
        const testing::ConverterRun run = testing::RunConverter(folder, c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << "\n" << run.err;
        EXPECT_EQ(testing::FileNamesIn(folder), (std::vector<std::string>{"logo.pbm", "ramp.pgm"})) << c.arguments;
    }
}

TEST_F(HalftoneCommand, OneLayerOfAnArtworkIsAHalfToneInOneFileAndInAGerberSet)
{
    // Copper of the same size: a bar.
    std::ofstream copper(folder / "copper.pbm");
    copper << "P1\n300 60\n";
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x)
            copper << (x >= 10 && x < 40 && y >= 10 && y < 50 ? "1 " : "0 ");
    copper.close();
    const std::string art = "--art F.Cu=copper.pbm --art F.SilkS=ramp.pgm --halftone F.SilkS --pitch 0.1mm ";
    const testing::ConverterRun board = testing::RunConverter(folder, art + "-o art.kicad_mod");
    ASSERT_EQ(board.exitCode, 0) << board.err;
    EXPECT_NE(board.out.find("art.kicad_mod: 2 layers, 1 regions, 0 holes, 4 corners, "), std::string::npos) << board.out;
    EXPECT_NE(board.out.find("art.kicad_mod: F.SilkS: half-tone of "), std::string::npos) << board.out;
    const std::string footprint = testing::FileText(folder / "art.kicad_mod");
    const std::size_t circles = Count(footprint, "(fp_circle ");
    EXPECT_GT(circles, 50u);
    EXPECT_EQ(Count(footprint, "(layer \"F.SilkS\") (width 0) (fill solid))\n"), circles + Count(footprint, "(fp_poly") - 1);
    const testing::ConverterRun set = testing::RunConverter(folder, art + "-o art.gbr");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_NE(set.out.find("art-F_Silkscreen.gbr: F.SilkS, half-tone of "), std::string::npos) << set.out;
    EXPECT_EQ(Count(testing::FileText(folder / "art-F_Silkscreen.gbr"), "D03*"), circles);
    EXPECT_EQ(Count(testing::FileText(folder / "art-F_Cu.gbr"), "D03*"), 0u);
    const struct {
        const char* arguments;
        const char* message;
    } refused[] = {
        {"--art F.Cu=copper.pbm --art F.SilkS=ramp.pgm --halftone B.Cu -o x.svg", "--halftone B.Cu names no layer of --art"},
        {"--art F.Cu=copper.pbm --art F.SilkS=ramp.pgm --halftone -o x.svg",
         "--halftone with --art names the layer printed as a half-tone: --halftone F.SilkS"},
    };
    for (const auto& c : refused) {
        const testing::ConverterRun run = testing::RunConverter(folder, c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

TEST_F(HalftoneCommand, TooCoarseAPitchForTheCellIsRefusedForTheFile)
{
    const testing::ConverterRun run = testing::RunConverter(folder, "--halftone --pitch 0.3mm ramp.pgm -o ramp.svg");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("ramp.svg: A half-tone cell of 0.508 mm needs a pitch of 0.254 mm or finer"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(folder / "ramp.svg"));
}

}  // namespace
}  // namespace tessoval
