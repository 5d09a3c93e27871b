// The converter's choices of form: --kicad for footprints and boards, --dxf for drawings, the board picked by its
// name or --format, and every choice a format or a value cannot take refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "tests/support/ConverterRun.h"
#include "tests/support/TestFolder.h"

namespace tessoval {
namespace {

namespace fs = std::filesystem;
using testing::FileText;
using testing::RunConverter;

class FormOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testing::TestFolder("tessoval-forms");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::ofstream(folder_ / "logo.pbm") << "P1\n4 3\n1 1 0 1\n1 0 1 1\n1 1 1 0\n";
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

class RefusedForm : public FormOptions, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedForm, IsAUsageErrorAndWritesNothing)
{
    const testing::ConverterRun run = RunConverter(folder_, GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, std::string("tessoval-convert: ") + GetParam().message + "\nTry 'tessoval-convert --help'.\n");
    EXPECT_EQ(files(), std::vector<std::string>{"logo.pbm"});
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, RefusedForm,
    ::testing::Values(
        RefusedCase{"kicad_5", "--format kicad --kicad 5 logo.pbm", "unknown KiCad release '5' (6, 7, 8 or 9)"},
        RefusedCase{"kicad_10", "--format kicad --kicad 10 logo.pbm", "unknown KiCad release '10' (6, 7, 8 or 9)"},
        RefusedCase{"kicad_not_a_number", "--kicad=nine -o art.kicad_pcb logo.pbm",
                    "unknown KiCad release 'nine' (6, 7, 8 or 9)"},
        RefusedCase{"kicad_without_a_value", "logo.pbm --format kicad --kicad", "option --kicad needs a value"},
        RefusedCase{"dxf_r14", "--format dxf --dxf r14 logo.pbm",
                    "unknown DXF version 'r14' (r12, r2000 or r2000-hatch)"},
        RefusedCase{"kicad_with_svg", "--format svg --kicad 7 logo.pbm",
                    "--kicad chooses the form of a KiCad footprint or board: it goes with kicad and kicad-board, "
                    "not svg"},
        RefusedCase{"kicad_with_a_dxf_name", "--kicad 9 -o art.dxf logo.pbm",
                    "--kicad chooses the form of a KiCad footprint or board: it goes with kicad and kicad-board, "
                    "not dxf"},
        RefusedCase{"kicad_with_protel_by_default", "--kicad 6 logo.pbm",
                    "--kicad chooses the form of a KiCad footprint or board: it goes with kicad and kicad-board, "
                    "not protel"},
        RefusedCase{"dxf_with_kicad", "--format kicad --dxf r2000 logo.pbm",
                    "--dxf chooses the version of a DXF drawing: it goes with dxf, not kicad"},
        RefusedCase{"dxf_with_a_board_name", "--dxf r12 -o art.kicad_pcb logo.pbm",
                    "--dxf chooses the version of a DXF drawing: it goes with dxf, not kicad-board"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

struct WrittenCase {
    const char* name;
    const char* arguments;
    const char* file;   // what is written
    const char* start;  // how it starts
};

void PrintTo(const WrittenCase& c, std::ostream* out) { *out << c.arguments; }

class ChosenForm : public FormOptions, public ::testing::WithParamInterface<WrittenCase> {};

TEST_P(ChosenForm, IsWritten)
{
    const testing::ConverterRun run = RunConverter(folder_, std::string("--quiet ") + GetParam().arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string text = FileText(folder_ / GetParam().file);
    EXPECT_TRUE(text.starts_with(GetParam().start)) << text.substr(0, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ChosenForm,
    ::testing::Values(
        WrittenCase{"board_named", "--format kicad-board logo.pbm", "logo.kicad_pcb",
                    "(kicad_pcb (version 20211014) (generator tessoval)\n"},
        WrittenCase{"board_by_its_name_in_capitals", "-o ART.KICAD_PCB logo.pbm", "ART.KICAD_PCB",
                    "(kicad_pcb (version 20211014) (generator tessoval)\n"},
        WrittenCase{"board_of_kicad_9", "--kicad=9 --format KiCad-Board logo.pbm", "logo.kicad_pcb",
                    "(kicad_pcb (version 20241229) (generator \"tessoval\") (generator_version \"2.0\")\n"},
        WrittenCase{"footprint_of_kicad_7", "--kicad 7 -o logo.kicad_mod logo.pbm", "logo.kicad_mod",
                    "(footprint \"logo\" (version 20221018) (generator tessoval)\n"},
        WrittenCase{"footprint_of_kicad_8", "--format kicad --kicad 8 logo.pbm", "logo.kicad_mod",
                    "(footprint \"logo\" (version 20240108) (generator \"tessoval\") (generator_version \"2.0\")\n"},
        WrittenCase{"dxf_r12_named", "--dxf r12 -o logo.dxf logo.pbm", "logo.dxf",
                    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n"},
        WrittenCase{"dxf_2000", "--format dxf --dxf r2000 logo.pbm", "logo.dxf",
                    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n"},
        WrittenCase{"dxf_2000_hatched", "--dxf=r2000-hatch -o logo.dxf logo.pbm", "logo.dxf",
                    "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n"}),
    [](const ::testing::TestParamInfo<WrittenCase>& info) { return std::string(info.param.name); });

TEST_F(FormOptions, TheDefaultFormsAreTheFilesOfBefore)
{
    for (const auto& [format, chosen] : {std::pair{"kicad", "--kicad 6"}, std::pair{"kicad-board", "--kicad 6"},
                                         std::pair{"dxf", "--dxf r12"}}) {
        const std::string common = std::string("--quiet -o - --format ") + format + " ";
        const testing::ConverterRun plain = RunConverter(folder_, common + "logo.pbm");
        const testing::ConverterRun named = RunConverter(folder_, common + chosen + " logo.pbm");
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        EXPECT_GT(plain.out.size(), 100u);
        EXPECT_EQ(named.out, plain.out) << format;
    }
}

TEST_F(FormOptions, HelpNamesTheFormsAndTheBoard)
{
    const testing::ConverterRun run = RunConverter(folder_, "--help");
    EXPECT_NE(run.out.find("[--kicad 6|7|8|9] [--dxf r12|r2000|r2000-hatch]"), std::string::npos);
    EXPECT_NE(run.out.find("kicad-board (board, .kicad_pcb)"), std::string::npos);
}

}  // namespace
}  // namespace tessoval
