// tessoval-convert with a board maker's rules: the report on standard error with the file, or with --strict
// instead of it; the options' bad values; and round three's warning where no --fab is given.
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

// A logo of a block with a hairline rule under it, under 1 % of the ink: 40 x 35 pixels.
std::vector<std::string> LogoWithARule()
{
    std::vector<std::string> rows(35, std::string(40, '.'));
    for (int r = 0; r < 30; ++r)
        rows[static_cast<std::size_t>(r)] = std::string(40, '#');
    rows[33] = "..........##########....................";
    return rows;
}

class RulesCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testing::TestFolder("tessoval-rules");
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "logo.pbm") << Pbm(LogoWithARule());
        std::vector<std::string> thick(12, std::string(30, '.'));
        for (int r = 2; r < 10; ++r)
            thick[static_cast<std::size_t>(r)] = "..##########......##########..";
        std::ofstream(folder / "thick.pbm") << Pbm(thick);
    }
    void TearDown() override { fs::remove_all(folder); }
    testing::ConverterRun run(const std::string& arguments) { return testing::RunConverter(folder, arguments); }
    fs::path folder;
};

const char* const kReport =
    "tessoval-convert: logo.kicad_mod: warning: 1 place is thinner than the 0.15 mm that JLCPCB makes on silkscreen "
    "(F.SilkS):\n"
    "  0.5, 1.65 \u2013 1, 1.7 mm (10, 33 \u2013 19, 33 px)\n"
    "tessoval-convert: logo.kicad_mod: warning: Strokes reach 0.15 mm at --size 6mm or more\n";

TEST_F(RulesCommand, WithoutStrictTheReportAndTheFile)
{
    const auto result = run("--fab jlcpcb --layer F.SilkS --pitch 0.05mm -o logo.kicad_mod logo.pbm");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, kReport);
    EXPECT_TRUE(fs::exists(folder / "logo.kicad_mod"));
    // The one-percent measure of old says nothing of the rule: the block sets it.
    const auto old = run("--layer F.SilkS --pitch 0.05mm -o old.kicad_mod logo.pbm");
    EXPECT_EQ(old.err, "");
}

TEST_F(RulesCommand, StrictWritesNothingAndFails)
{
    const auto result = run("--fab jlcpcb --strict --layer F.SilkS --pitch 0.05mm -o logo.kicad_mod logo.pbm");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, std::string(kReport) +
                              "tessoval-convert: logo.kicad_mod: not written: the art breaks the rules of jlcpcb "
                              "(--strict)\n");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(folder / "logo.kicad_mod"));
    // Even quiet, the refusal is said; art that meets the rule is written as ever.
    EXPECT_NE(run("--quiet --fab jlcpcb --strict --layer 7 --pitch 0.05mm -o logo.svg logo.pbm").err, "");
    const auto thick = run("--fab jlcpcb --strict --layer 7 --pitch 0.05mm -o thick.svg thick.pbm");
    EXPECT_EQ(thick.exitCode, 0);
    EXPECT_EQ(thick.err, "");
    EXPECT_TRUE(fs::exists(folder / "thick.svg"));
}

TEST_F(RulesCommand, TheRulesOfEachLayerAndFormat)
{
    // Copper at 0.05 mm: the rule's strokes of 0.1 mm are two pixels, which the line has not.
    const auto copper = run("--fab pcbway --layer 1 --pitch 0.05mm -o copper.gbr logo.pbm");
    EXPECT_EQ(copper.exitCode, 0);
    EXPECT_NE(copper.err.find("that PCBWay makes on copper (F.Cu):\n  0.5, 1.65"), std::string::npos) << copper.err;
    // A Protel board names the layer as the old board does; tracks are sized by their width.
    const auto tracks = run("--fab generic --layer 1 --width 2 -o logo.Pcb logo.pbm");
    EXPECT_NE(tracks.err.find("that board makers commonly make on copper (Top Layer):"), std::string::npos)
        << tracks.err;
    EXPECT_NE(tracks.err.find("Strokes reach 0.1016 mm at --width 4 or more"), std::string::npos) << tracks.err;
    // The board's outline: its inside corners.
    const auto edge = run("--fab oshpark --layer Edge.Cuts --pitch 0.5mm -o edge.kicad_mod thick.pbm");
    EXPECT_EQ(edge.err, "");
    std::ofstream(folder / "notch.pbm") << Pbm({"##..##", "######", "######"});
    const auto notch = run("--fab oshpark --layer Edge.Cuts --pitch 0.5mm -o notch.kicad_mod notch.pbm");
    EXPECT_EQ(notch.err, "tessoval-convert: notch.kicad_mod: warning: 2 inside corners are sharp: a mill rounds them; "
                         "write the outline with --outline curves\n");
}

TEST_F(RulesCommand, TheMaskMarginLostBelowHalfAPixel)
{
    for (const char* sub : {"lost", "plain", "zero", "grown"})
        fs::create_directories(folder / sub);
    const auto lost = run("--layer 1 --mask --mask-margin 0.02mm --pitch 0.05mm -o lost/thick.kicad_mod thick.pbm");
    EXPECT_EQ(lost.exitCode, 0);
    EXPECT_EQ(lost.err, "tessoval-convert: lost/thick.kicad_mod: warning: The mask margin of 0.02 mm is below half "
                        "a pixel (0.05 mm): the openings are the copper's\n");
    // Lost, the file is --mask's own; so is a margin of 0 beside a maker's expansion.
    run("--layer 1 --mask --pitch 0.05mm -o plain/thick.kicad_mod thick.pbm");
    const std::string plain = testing::FileText(folder / "plain/thick.kicad_mod");
    EXPECT_EQ(testing::FileText(folder / "lost/thick.kicad_mod"), plain);
    const auto zero =
        run("--layer 1 --mask --mask-margin 0 --fab jlcpcb --pitch 0.05mm -o zero/thick.kicad_mod thick.pbm");
    EXPECT_EQ(zero.err, "");
    EXPECT_EQ(testing::FileText(folder / "zero/thick.kicad_mod"), plain);
    // The maker's expansion without a margin given: one pixel of 0.05 mm all round, on the mask alone.
    run("--layer 1 --mask --fab jlcpcb --pitch 0.05mm -o grown/thick.kicad_mod thick.pbm");
    const std::string grown = testing::FileText(folder / "grown/thick.kicad_mod");
    EXPECT_NE(grown, plain);
    EXPECT_NE(grown.find("(xy -0.7 -0.25) (xy -0.1 -0.25) (xy -0.1 0.25) (xy -0.7 0.25)\n    ) (layer \"F.Mask\")"),
              std::string::npos)
        << grown;
}

// An artwork: a copper block (its opening grown by JLCPCB's 0.05 mm, one pixel) and a silkscreen hairline from
// two pixels off that opening to the right, 30 x 12 pixels at 0.05 mm.
void WriteArtwork(const fs::path& folder)
{
    std::vector<std::string> copper(12, std::string(30, '.'));
    for (int r = 2; r < 10; ++r)
        copper[static_cast<std::size_t>(r)] = ".." + std::string(10, '#') + std::string(18, '.');
    std::vector<std::string> silk(12, std::string(30, '.'));
    silk[1] = std::string(14, '.') + std::string(14, '#') + "..";
    std::ofstream(folder / "cu.pbm") << Pbm(copper);
    std::ofstream(folder / "silk.pbm") << Pbm(silk);
}

TEST_F(RulesCommand, AnArtworkIsCheckedAsTheMakerMakesIt)
{
    WriteArtwork(folder);
    const std::string art = "--art F.Cu=cu.pbm --art F.SilkS=silk.pbm --mask --fab jlcpcb --pitch 0.05mm ";
    struct Row {
        std::string options;
        std::string cut;     // the summary's line of the silkscreen cut
        std::string report;  // on standard error
    };
    // Silkscreen centres within 0.15 mm of the opening go: 2.5 pixels off it, not 3.5; with a margin of 0.1 mm
    // the opening is a pixel wider, and the crop to the union of the layers' ink sizes the fix.
    const std::vector<Row> rows{
        {"-o art.kicad_mod", "art.kicad_mod: 2 silkscreen pixels cut within 0.15 mm of the mask's openings\n",
         "tessoval-convert: art.kicad_mod: warning: 1 place is thinner than the 0.15 mm that JLCPCB makes on "
         "silkscreen (F.SilkS):\n  0.8, 0.05 \u2013 1.4, 0.1 mm (16, 1 \u2013 27, 1 px)\n"
         "tessoval-convert: art.kicad_mod: warning: Strokes reach 0.15 mm at --size 4.5mm or more\n"},
        {"--mask-margin 0.1mm --crop -o art.svg",
         "art.svg: 3 silkscreen pixels cut within 0.15 mm of the mask's openings\n",
         "tessoval-convert: art.svg: warning: 1 place is thinner than the 0.15 mm that JLCPCB makes on silkscreen "
         "(F.SilkS):\n  0.85, 0.05 \u2013 1.4, 0.1 mm (17, 1 \u2013 27, 1 px)\n"
         "tessoval-convert: art.svg: warning: Strokes reach 0.15 mm at --size 4.2mm or more\n"},
    };
    for (const Row& row : rows) {
        const auto result = run(art + row.options);
        EXPECT_EQ(result.exitCode, 0) << row.options;
        EXPECT_NE(result.out.find(row.cut), std::string::npos) << row.options << "\n" << result.out;
        EXPECT_EQ(result.err, row.report) << row.options;
    }
    // --strict writes nothing; without --fab the cut is where the mask is open, and nothing is checked.
    const auto strict = run(art + "--strict -o strict.kicad_mod");
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_NE(strict.err.find("not written: the art breaks the rules of jlcpcb (--strict)"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "strict.kicad_mod"));
    const auto plain = run("--art F.Cu=cu.pbm --art F.SilkS=silk.pbm --mask --pitch 0.05mm -o plain.kicad_mod");
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.out.find("cut"), std::string::npos) << plain.out;
    // A margin lost below half a pixel is said for an artwork too.
    const auto lost = run("--art F.Cu=cu.pbm --art F.SilkS=silk.pbm --mask --mask-margin 0.01mm --pitch 0.05mm "
                          "-o lost.kicad_mod");
    EXPECT_EQ(lost.err, "tessoval-convert: lost.kicad_mod: warning: The mask margin of 0.01 mm is below half a "
                        "pixel (0.05 mm): the openings are the copper's\n");
}

struct BadRow {
    const char* arguments;
    const char* message;
};

class RulesBadInput : public RulesCommand, public ::testing::WithParamInterface<BadRow> {};

TEST_P(RulesBadInput, IsAUsageErrorBeforeAnyPictureIsRead)
{
    const auto result = run(std::string(GetParam().arguments) + " missing.pbm");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "tessoval-convert: " + std::string(GetParam().message) +
                              "\nTry 'tessoval-convert --help'.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RulesBadInput,
    ::testing::Values(
        BadRow{"--fab seeed", "unknown board maker 'seeed' (generic, jlcpcb, pcbway or oshpark)"},
        BadRow{"--fab=", "unknown board maker '' (generic, jlcpcb, pcbway or oshpark)"},
        BadRow{"--mask --mask-margin -0.05mm", "--mask-margin cannot be negative, not '-0.05mm'"},
        BadRow{"--mask --mask-margin 1.000001mm", "--mask-margin must be at most 1 mm, not '1.000001mm'"},
        BadRow{"--mask --mask-margin 40mil", "--mask-margin must be at most 1 mm, not '40mil'"},
        BadRow{"--mask --mask-margin wide", "--mask-margin takes a length, a number with mm, mil or in, not 'wide'"},
        BadRow{"--mask-margin 0.05mm", "--mask-margin goes with --mask"},
        BadRow{"--format gerber --mask --mask-margin 0.05mm -o set.gbr",
               "--mask-margin grows the opening in KiCad, SVG and DXF files: a Gerber set's mask is the copper, "
               "grown by the board maker"},
        BadRow{"--strict", "--strict goes with --fab"},
        BadRow{"--mask --mask-margin 0.1mm --shapes tracks --format kicad",
               "--mask-margin grows outlines: use --shapes outlines"}));

}  // namespace
}  // namespace tessoval
