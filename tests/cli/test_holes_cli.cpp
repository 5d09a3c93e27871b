// tessoval-convert with a board maker's rules on what is drilled and milled: holes below the smallest non-plated
// hole a maker drills, named by their place (a warning, or with --strict nothing written), in every format that
// holds holes; and the board outline's sharp inside corners, summed up where the outline is written exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ConverterRun.h"
#include "tests/support/TestFolder.h"

namespace tessoval {
namespace {

namespace fs = std::filesystem;
using testing::RunConverter;

constexpr int kWidth = 40;
constexpr int kHeight = 30;

std::string Pbm(const std::function<bool(double x, double y)>& ink)
{
    std::string text = "P1\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n";
    for (int r = 0; r < kHeight; ++r) {
        for (int c = 0; c < kWidth; ++c)
            text += ink(c + 0.5, r + 0.5) ? "1 " : "0 ";
        text += '\n';
    }
    return text;
}

bool Within(double x, double y, double cx, double cy, double radius)
{
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// At 0.1 mm a pixel: a hole of 0.4 mm (12 pixels about a pixel corner) and one of 0.5 mm (21 pixels about a
// pixel centre), JLCPCB's smallest; the board with a notch of two inside corners.
const std::string kSmall = "tessoval-convert: %s: warning: 1 hole is smaller than the 0.5 mm that JLCPCB drills "
                           "unplated (Drills):\n  0.4 mm at 0.8, 0.8 \u2013 1.2, 1.2 mm (8, 8 \u2013 11, 11 px)\n";
const std::string kCorners = "tessoval-convert: %s: warning: 2 inside corners are sharp: a mill rounds them; write "
                             "the outline with --outline curves\n";

std::string Named(std::string text, const std::string& name)
{
    for (std::size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s"))
        text.replace(at, 2, name);
    return text;
}

class HolesAndMill : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testing::TestFolder("tessoval-holes");
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "holes.pbm")
            << Pbm([](double x, double y) { return Within(x, y, 10, 10, 2) || Within(x, y, 20.5, 10.5, 2.5); });
        std::ofstream(folder / "large.pbm") << Pbm([](double x, double y) { return Within(x, y, 20.5, 10.5, 2.5); });
        std::ofstream(folder / "board.pbm") << Pbm([](double x, double y) { return !(x > 15 && x < 25 && y < 8); });
        std::ofstream(folder / "plain.pbm") << Pbm([](double, double) { return true; });
    }
    void TearDown() override { fs::remove_all(folder); }
    testing::ConverterRun run(const std::string& arguments) { return RunConverter(folder, arguments); }
    std::vector<std::string> files() const { return testing::FileNamesIn(folder); }
    fs::path folder;
};

TEST_F(HolesAndMill, AHoleBelowTheMakersSmallestIsNamedInEveryFormat)
{
    const std::vector<std::string> pictures = {"board.pbm", "holes.pbm", "large.pbm", "plain.pbm"};
    for (const char* output : {"art.kicad_pcb", "art.kicad_mod", "art.svg", "art.dxf", "art.gbr"}) {
        SCOPED_TRACE(output);
        const std::string art = "--art Drills=holes.pbm --art Edge.Cuts=plain.pbm --pitch 0.1mm --fab jlcpcb -o ";
        const testing::ConverterRun warned = run(art + output + " --quiet");
        EXPECT_EQ(warned.exitCode, 0) << warned.err;
        EXPECT_EQ(warned.err, Named(kSmall, output));
        // With --strict, the same report and nothing written.
        for (const std::string& name : files())
            if (std::find(pictures.begin(), pictures.end(), name) == pictures.end())
                fs::remove(folder / name);
        const testing::ConverterRun strict = run(art + output + " --strict");
        EXPECT_EQ(strict.exitCode, 1);
        EXPECT_EQ(strict.err, Named(kSmall, output) + "tessoval-convert: " + output +
                                  ": not written: the art breaks the rules of jlcpcb (--strict)\n");
        EXPECT_EQ(files(), pictures);
    }
}

TEST_F(HolesAndMill, OnlyAMakerThatPublishesItsSmallestHoleChecksIt)
{
    struct Row {
        const char* arguments;
        bool warned;
    };
    for (const Row& row : {Row{"--art Drills=large.pbm --fab jlcpcb --strict", false},  // 0.5 mm: JLCPCB's least
                           Row{"--layer Drills holes.pbm --fab jlcpcb", true},         // holes alone
                           Row{"--art Drills=holes.pbm --fab pcbway --strict", false},
                           Row{"--art Drills=holes.pbm --fab oshpark --strict", false},
                           Row{"--art Drills=holes.pbm --fab generic --strict", false},
                           Row{"--art Drills=holes.pbm", false}}) {
        SCOPED_TRACE(row.arguments);
        const testing::ConverterRun result =
            run(std::string(row.arguments) + " --pitch 0.1mm --quiet --force -o holes.svg");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, row.warned ? Named(kSmall, "holes.svg") : "");
    }
}

TEST_F(HolesAndMill, TheBoardsSharpInsideCornersAreSummedUpWhereItIsExact)
{
    struct Row {
        const char* arguments;
        bool warned;
    };
    for (const Row& row : {Row{"--fab jlcpcb", true}, Row{"--fab oshpark --format gerber", true},
                           Row{"--fab jlcpcb --outline curves", false}, Row{"--fab generic", false}, Row{"", false}}) {
        SCOPED_TRACE(row.arguments);
        const testing::ConverterRun result = run("--art Edge.Cuts=board.pbm --art F.Cu=large.pbm --pitch 0.1mm " +
                                                 std::string(row.arguments) + " --quiet --force -o board.kicad_pcb");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, row.warned ? Named(kCorners, "board.kicad_pcb") : "");
    }
    // Sharp corners are a note, not a broken rule: --strict writes the board.
    const testing::ConverterRun strict =
        run("--art Edge.Cuts=board.pbm --pitch 0.1mm --fab jlcpcb --strict --quiet -o strict.svg");
    EXPECT_EQ(strict.exitCode, 0) << strict.err;
    EXPECT_TRUE(fs::exists(folder / "strict.svg"));
}

// In an artwork, --shapes curves fits the board outline alone, as --outline curves does: the same bytes in every
// format with curves, the copper exact as without curves, the outline of fewer pieces.
TEST_F(HolesAndMill, CurvesOfAnArtworkAreTheBoardOutlinesAlone)
{
    std::ofstream(folder / "round.pbm")
        << Pbm([](double x, double y) { return (x - 20) * (x - 20) / 324 + (y - 15) * (y - 15) / 169 <= 1; });
    // Each way into a folder of its own, the files of one name.
    const auto written = [&](const char* way, const char* options, const std::string& file) {
        fs::create_directories(folder / way);
        const testing::ConverterRun result = RunConverter(
            folder, "--art Edge.Cuts=round.pbm --art F.Cu=large.pbm --art Drills=holes.pbm --pitch 0.1mm --quiet "
                    "--force " + std::string(options) + " -o " + way + "/" +
                    (file.starts_with("art-") ? "art.gbr" : file),
            "SOURCE_DATE_EPOCH=1");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return testing::FileText(folder / way / file);
    };
    for (const char* file : {"art.kicad_pcb", "art.kicad_mod", "art.svg", "art.dxf"}) {
        SCOPED_TRACE(file);
        const std::string curves = written("shapes", "--shapes curves", file);
        EXPECT_EQ(curves, written("outline", "--outline curves", file));
        EXPECT_NE(curves, written("exact", "", file));
    }
    for (const char* file : {"art-F_Cu.gbr", "art-Edge_Cuts.gbr", "art-NPTH.drl", "art-job.gbrjob"}) {
        SCOPED_TRACE(file);
        const std::string curves = written("shapes", "--shapes curves", file);
        EXPECT_EQ(curves, written("outline", "--outline curves", file));
        // The copper, the holes and the job file are the exact artwork's; the outline is fitted.
        EXPECT_EQ(curves == written("exact", "", file), std::string(file) != "art-Edge_Cuts.gbr");
    }
}

}  // namespace
}  // namespace tessoval
