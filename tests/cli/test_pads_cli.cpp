// The converter's --pads and --net: what cannot take them refused before anything is written, the pads and the
// net written where they can go, and the note that says how many copper islands KiCad will list as unconnected.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ConverterRun.h"
#include "tests/support/TestFolder.h"

namespace tessoval {
namespace {

namespace fs = std::filesystem;
using testing::FileText;
using testing::RunConverter;

class PadOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testing::TestFolder("tessoval-pads");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // Three regions: a ring, a bar and a speck.
        std::ofstream(folder_ / "logo.pbm") << "P1\n5 3\n1 1 1 0 1\n1 0 1 0 0\n1 1 1 0 1\n";
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::vector<std::string> files() const { return testing::FileNamesIn(folder_); }

    fs::path folder_;
};

struct RefusedCase {
    const char* name;
    const char* arguments;
    const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.arguments; }

class RefusedPads : public PadOptions, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedPads, IsAUsageErrorAndWritesNothing)
{
    const testing::ConverterRun run = RunConverter(folder_, GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, std::string("tessoval-convert: ") + GetParam().message + "\nTry 'tessoval-convert --help'.\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(files(), std::vector<std::string>{"logo.pbm"});
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedPads,
    ::testing::Values(
        RefusedCase{"silkscreen", "--format kicad --layer F.SilkS --pads 1 logo.pbm",
                    "Pads go on top or bottom copper"},
        RefusedCase{"inner_copper", "--format kicad-board --layer In1.Cu --pads 1 logo.pbm",
                    "Pads go on top or bottom copper"},
        RefusedCase{"protel", "--pads 1 logo.pbm",
                    "Pads are KiCad's: --pads goes with kicad and kicad-board, not protel"},
        RefusedCase{"svg", "--format svg --pads 1 logo.pbm", "Pads are KiCad's: --pads goes with kicad and "
                                                             "kicad-board, not svg"},
        RefusedCase{"dxf", "--pads 1 -o logo.dxf logo.pbm", "Pads are KiCad's: --pads goes with kicad and "
                                                            "kicad-board, not dxf"},
        RefusedCase{"gerber", "--format gerber --pads 1 logo.pbm", "Pads are KiCad's: --pads goes with kicad and "
                                                                   "kicad-board, not gerber"},
        RefusedCase{"tracks", "--format kicad --shapes tracks --pads 1 logo.pbm",
                    "Pads are made of outlines: --pads does not go with --shapes tracks"},
        RefusedCase{"number_with_a_blank", "--format kicad --pads 'A 1' logo.pbm",
                    "A pad number is 1 to 16 ASCII letters, digits, '_', '-' or '.', not 'A 1'"},
        RefusedCase{"number_of_17", "--format kicad --pads=0123456789abcdefg logo.pbm",
                    "A pad number is 1 to 16 ASCII letters, digits, '_', '-' or '.', not '0123456789abcdefg'"},
        RefusedCase{"number_empty", "--format kicad --pads '' logo.pbm",
                    "A pad number is 1 to 16 ASCII letters, digits, '_', '-' or '.', not ''"},
        RefusedCase{"number_missing", "logo.pbm --format kicad --pads", "option --pads needs a value"},
        RefusedCase{"net_without_pads", "--format kicad-board --net GND logo.pbm",
                    "--net names the net of the pads: give --pads too"},
        RefusedCase{"net_on_a_footprint", "--format kicad --pads 1 --net GND logo.pbm",
                    "A footprint holds no net: --net goes with kicad-board"},
        RefusedCase{"net_with_a_quote", "--format kicad-board --pads 1 --net 'G\"ND' logo.pbm",
                    "A net's name is 1 to 64 printable characters of UTF-8, without '\"' or a control character"},
        RefusedCase{"net_with_a_tab", "--format kicad-board --pads 1 --net \"$(printf 'G\\tND')\" logo.pbm",
                    "A net's name is 1 to 64 printable characters of UTF-8, without '\"' or a control character"},
        RefusedCase{"kicad_6", "--format kicad --kicad 6 --pads 1 logo.pbm",
                    "This footprint needs KiCad 7's form or a later one"},
        RefusedCase{"kicad_6_board", "--kicad 6 --pads 1 --net GND -o logo.kicad_pcb logo.pbm",
                    "This footprint needs KiCad 7's form or a later one"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(PadOptions, PadsAreWrittenWithTheNoteOfTheIslands)
{
    const testing::ConverterRun footprint = RunConverter(folder_, "--pads 1 --mask -o logo.kicad_mod logo.pbm");
    ASSERT_EQ(footprint.exitCode, 0) << footprint.err;
    EXPECT_NE(footprint.err.find("tessoval-convert: logo.kicad_mod: note: 3 copper islands: KiCad lists them as "
                                 "unconnected until copper joins them\n"),
              std::string::npos)
        << footprint.err;
    const std::string text = FileText(folder_ / "logo.kicad_mod");
    EXPECT_TRUE(text.starts_with("(footprint \"logo\" (version 20221018) (generator tessoval)\n")) << text;
    EXPECT_EQ(text.find("(fp_poly"), std::string::npos);
    EXPECT_NE(text.find("(pad \"1\" smd custom"), std::string::npos);

    const testing::ConverterRun board =
        RunConverter(folder_, "--format kicad-board --kicad 9 --pads GND.1 --net '地线 GND' logo.pbm");
    ASSERT_EQ(board.exitCode, 0) << board.err;
    const std::string boardText = FileText(folder_ / "logo.kicad_pcb");
    EXPECT_NE(boardText.find("  (net 1 \"地线 GND\")\n"), std::string::npos);
    EXPECT_NE(boardText.find("(pad \"GND.1\" smd custom"), std::string::npos);

    // One region gives no note; --quiet says nothing.
    std::ofstream(folder_ / "one.pbm") << "P1\n2 2\n1 1\n1 0\n";
    const testing::ConverterRun one = RunConverter(folder_, "--pads 1 -o one.kicad_mod one.pbm");
    ASSERT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(one.err.find("note:"), std::string::npos) << one.err;
    const testing::ConverterRun quiet = RunConverter(folder_, "--quiet --force --pads 1 -o logo.kicad_mod logo.pbm");
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace tessoval
