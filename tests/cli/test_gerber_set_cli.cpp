// Gerber sets from the command line: one file a layer named as KiCad names them, a drill file of the holes, a job
// file listing the Gerber files, copper numbered among the set's own, and all or none: every name checked before any
// file is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/ConverterRun.h"
#include "tests/support/TestFolder.h"

namespace tessoval {
namespace {

namespace fs = std::filesystem;
using testing::FileText;
using testing::RunConverter;

constexpr const char* kCopper = "P1\n6 4\n1 1 0 0 0 0\n1 1 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 1\n";
constexpr const char* kSilk = "P1\n6 4\n0 1 1 1 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n0 0 0 0 0 0\n";
constexpr const char* kBoard = "P1\n6 4\n1 1 1 1 1 1\n1 1 1 1 1 1\n1 1 1 1 1 1\n1 1 1 1 1 1\n";
// Holes of 1.15 mm at the corners' pixels on the left and one of 2.25 mm of four pixels.
constexpr const char* kDrills = "P1\n6 4\n1 0 0 0 0 0\n0 0 0 1 1 0\n0 0 0 1 1 0\n1 0 0 0 0 0\n";
constexpr const char* kArtwork = "--art F.Cu=cu.pbm --art F.SilkS=silk.pbm --art Edge.Cuts=board.pbm --mask "
                                 "--pitch 1mm -o logo.gbr";
// The set of that artwork, in the order written (bottom up), the job file last.
const std::vector<std::string> kSet = {"logo-F_Cu.gbr", "logo-F_Mask.gbr", "logo-F_Silkscreen.gbr",
                                       "logo-Edge_Cuts.gbr", "logo-job.gbrjob"};

class GerberSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testing::TestFolder("tessoval-gerber-set");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::ofstream(folder_ / "cu.pbm") << kCopper;
        std::ofstream(folder_ / "silk.pbm") << kSilk;
        std::ofstream(folder_ / "board.pbm") << kBoard;
        std::ofstream(folder_ / "drills.pbm") << kDrills;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Every file of the folder but the pictures, with its bytes ("/" for a folder).
    std::map<std::string, std::string> written() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".pbm"))
                continue;
            files[name] = entry.is_directory() ? "/" : FileText(entry.path());
        }
        return files;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> list;
        for (const auto& [name, bytes] : written())
            list.push_back(name);
        return list;
    }

    fs::path folder_;
};

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

std::string Attribute(const std::string& text, const std::string& name)
{
    std::smatch match;
    const std::regex pattern("%TF\\." + name + ",([^*]*)\\*%");
    return std::regex_search(text, match, pattern) ? match[1].str() : "";
}

TEST_F(GerberSet, HoldsALayerAFileAndAJobFileThatListsThem)
{
    const testing::ConverterRun run = RunConverter(folder_, kArtwork, "SOURCE_DATE_EPOCH=1700000000");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(names(), Sorted(kSet));
    const auto files = written();
    const std::string& job = files.at("logo-job.gbrjob");
    EXPECT_NE(job.find("\"CreationDate\": \"2023-11-14T22:13:20+00:00\""), std::string::npos) << job;
    // The job file names each file with the function and polarity the file declares, in the order written.
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < kSet.size(); ++i) {
        const std::string& gerber = files.at(kSet[i]);
        const std::string entry = "\"Path\": \"" + kSet[i] + "\",\n      \"FileFunction\": \"" +
                                  Attribute(gerber, "FileFunction") + "\",\n      \"FilePolarity\": \"" +
                                  Attribute(gerber, "FilePolarity") + "\"";
        const std::size_t found = job.find(entry, at);
        EXPECT_NE(found, std::string::npos) << entry << "\nnot after " << at << " in\n" << job;
        at = found;
    }
    EXPECT_EQ(Attribute(files.at("logo-F_Cu.gbr"), "FileFunction"), "Copper,L1,Top");
    EXPECT_EQ(Attribute(files.at("logo-F_Mask.gbr"), "FilePolarity"), "Negative");
    // A line a layer, then the job file's.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 6) << run.out;
    EXPECT_NE(run.out.find("logo-F_Silkscreen.gbr: F.SilkS, "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("logo-job.gbrjob: job file of 4 files\n"), std::string::npos) << run.out;
}

TEST_F(GerberSet, IsTheSameBytesEveryRunWithTheSourceDate)
{
    ASSERT_EQ(RunConverter(folder_, kArtwork, "SOURCE_DATE_EPOCH=1700000000").exitCode, 0);
    const auto first = written();
    ASSERT_EQ(RunConverter(folder_, std::string(kArtwork) + " --force", "SOURCE_DATE_EPOCH=1700000000").exitCode, 0);
    EXPECT_EQ(written(), first);
}

TEST_F(GerberSet, NumbersCopperAmongItsOwnLayers)
{
    const testing::ConverterRun run = RunConverter(
        folder_, "--art B.Cu=cu.pbm --art In2.Cu=silk.pbm --art F.Cu=board.pbm --pitch 1mm -o two.gbr");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto files = written();
    EXPECT_EQ(Attribute(files.at("two-F_Cu.gbr"), "FileFunction"), "Copper,L1,Top");
    EXPECT_EQ(Attribute(files.at("two-In2_Cu.gbr"), "FileFunction"), "Copper,L2,Inr");
    EXPECT_EQ(Attribute(files.at("two-B_Cu.gbr"), "FileFunction"), "Copper,L3,Bot");
    EXPECT_NE(files.at("two-job.gbrjob").find("\"LayerNumber\": 3\n"), std::string::npos);
}

TEST_F(GerberSet, OfOnePictureWithItsMaskIsCopperAndMask)
{
    const testing::ConverterRun run = RunConverter(folder_, "--layer B.Cu --mask --pitch 1mm -o sub/one.ger cu.pbm",
                                                   "mkdir sub &&");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(folder_ / "sub" / "one-B_Cu.gbr"));
    EXPECT_TRUE(fs::exists(folder_ / "sub" / "one-B_Mask.gbr"));
    const std::string job = FileText(folder_ / "sub" / "one-job.gbrjob");
    EXPECT_NE(job.find("\"Path\": \"one-B_Mask.gbr\""), std::string::npos) << job;
    EXPECT_EQ(Attribute(FileText(folder_ / "sub" / "one-B_Cu.gbr"), "FileFunction"), "Copper,L1,Bot");
    // Without more than one layer or the mask, Gerber stays one file.
    ASSERT_EQ(RunConverter(folder_, "--art F.SilkS=silk.pbm -o single.gbr").exitCode, 0);
    EXPECT_TRUE(fs::exists(folder_ / "single.gbr"));
}

// The drill file of a board 4 mm high: tools by diameter, smallest first, each with its holes in the order found
// (rows top to bottom), from the bottom-left corner, Y up, as the Gerber files of the set.
constexpr const char* kDrillFile = "M48\n"
                                   "; DRILL file {Tessoval 2.0}\n"
                                   "; FORMAT={-:-/ absolute / metric / decimal}\n"
                                   "; #@! TF.GenerationSoftware,Tessoval,Tessoval,2.0\n"
                                   "; #@! TF.FileFunction,NonPlated,1,2,NPTH\n"
                                   "FMAT,2\n"
                                   "METRIC\n"
                                   "; #@! TA.AperFunction,NonPlated,NPTH,ComponentDrill\n"
                                   "T1C1.150\n"
                                   "; #@! TA.AperFunction,NonPlated,NPTH,ComponentDrill\n"
                                   "T2C2.250\n"
                                   "%\n"
                                   "G90\n"
                                   "G05\n"
                                   "T1\n"
                                   "X0.5Y3.5\n"
                                   "X0.5Y0.5\n"
                                   "T2\n"
                                   "X4.0Y2.0\n"
                                   "M30\n";

TEST_F(GerberSet, PutsTheHolesInADrillFileThatTheJobFileLeavesOut)
{
    const std::string drilled = std::string(kArtwork) + " --art Drills=drills.pbm";
    const testing::ConverterRun run = RunConverter(folder_, drilled, "SOURCE_DATE_EPOCH=1700000000");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> set = kSet;
    set.push_back("logo-NPTH.drl");
    EXPECT_EQ(names(), Sorted(set));
    const auto files = written();
    EXPECT_EQ(files.at("logo-NPTH.drl"), kDrillFile);
    EXPECT_EQ(files.at("logo-job.gbrjob").find("NPTH"), std::string::npos) << files.at("logo-job.gbrjob");
    EXPECT_NE(run.out.find("logo-NPTH.drl: 3 holes from the Drills layer\nlogo-job.gbrjob: job file of 4 files\n"),
              std::string::npos)
        << run.out;
    // The holes are taken out of the copper and opened in the mask: the top-left pixel is copper no more.
    const testing::ConverterRun copper =
        RunConverter(folder_, "--art F.Cu=cu.pbm --art Edge.Cuts=board.pbm --pitch 1mm -o plain.gbr");
    ASSERT_EQ(copper.exitCode, 0) << copper.err;
    EXPECT_NE(files.at("logo-F_Cu.gbr"), FileText(folder_ / "plain-F_Cu.gbr"));
    ASSERT_EQ(RunConverter(folder_, drilled + " --force", "SOURCE_DATE_EPOCH=1700000000").exitCode, 0);
    const auto again = written();
    for (const std::string& name : set)
        EXPECT_EQ(again.at(name), files.at(name)) << name;
}

TEST_F(GerberSet, OfHolesAloneIsTheDrillFileAndTheJobFile)
{
    const testing::ConverterRun run = RunConverter(folder_, "--layer Drills --pitch 1mm -o holes.gbr drills.pbm");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(names(), (std::vector<std::string>{"holes-NPTH.drl", "holes-job.gbrjob"}));
    EXPECT_EQ(FileText(folder_ / "holes-NPTH.drl"), kDrillFile);
    const std::string job = FileText(folder_ / "holes-job.gbrjob");
    EXPECT_NE(job.find("\"X\": 6,\n      \"Y\": 4\n"), std::string::npos) << job;
    EXPECT_NE(job.find("\"FilesAttributes\": [\n  ]"), std::string::npos) << job;
    EXPECT_EQ(run.err, "");
}

// All or none with the drill file in the way: nothing of the set is written, older files stay.
TEST_F(GerberSet, WritesNothingWhenTheDrillFileIsTaken)
{
    struct Case {
        const char* prepare;
        const char* options;
        const char* message;
    };
    for (const Case& c : {Case{"mkdir logo-NPTH.drl", "", "logo-NPTH.drl: File exists (use --force to overwrite)"},
                          Case{"mkdir logo-NPTH.drl && echo -n older copper >logo-F_Cu.gbr", "--force",
                               "logo-NPTH.drl: File access denied"}}) {
        SCOPED_TRACE(c.prepare);
        fs::remove_all(folder_ / "logo-NPTH.drl");
        fs::remove(folder_ / "logo-F_Cu.gbr");
        const testing::ConverterRun run = RunConverter(
            folder_, std::string(kArtwork) + " --art Drills=drills.pbm " + c.options, std::string(c.prepare) + " &&");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, std::string("tessoval-convert: ") + c.message + "\n");
        const auto files = written();
        EXPECT_EQ(files.at("logo-NPTH.drl"), "/");
        EXPECT_EQ(files.size(), *c.options != '\0' ? 2u : 1u);
        if (*c.options != '\0') {
            EXPECT_EQ(files.at("logo-F_Cu.gbr"), "older copper");
        }
    }
}

// All or none: a name that is taken stops the set before any file of it is written, and older files stay.
struct TakenCase {
    const char* name;
    const char* prepare;  // shell commands run first
    const char* options;  // added to the artwork's
    const char* message;
};

void PrintTo(const TakenCase& c, std::ostream* out) { *out << c.name; }

class TakenName : public GerberSet, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(TakenName, WritesNothingOfTheSet)
{
    const testing::ConverterRun run = RunConverter(
        folder_, std::string(kArtwork) + " " + GetParam().options, std::string(GetParam().prepare) + " &&");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, std::string("tessoval-convert: ") + GetParam().message + "\n");
    const auto files = written();
    for (const std::string& name : kSet) {
        if (name == "logo-F_Cu.gbr" && files.contains(name))
            EXPECT_EQ(files.at(name), "older copper") << name;
        else if (name == "logo-F_Silkscreen.gbr")
            EXPECT_EQ(files.at(name), "/");
        else
            EXPECT_FALSE(files.contains(name)) << name;
    }
    EXPECT_EQ(files.size(), std::string(GetParam().prepare).find("older") != std::string::npos ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    AllOrNone, TakenName,
    ::testing::Values(
        TakenCase{"folder_as_the_third", "mkdir logo-F_Silkscreen.gbr", "",
                  "logo-F_Silkscreen.gbr: File exists (use --force to overwrite)"},
        TakenCase{"folder_as_the_third_forced", "mkdir logo-F_Silkscreen.gbr && echo -n older copper >logo-F_Cu.gbr",
                  "--force", "logo-F_Silkscreen.gbr: File access denied"},
        TakenCase{"older_first_file_and_a_folder", "echo -n older copper >logo-F_Cu.gbr && mkdir logo-F_Silkscreen.gbr",
                  "", "logo-F_Cu.gbr: File exists (use --force to overwrite)"}),
    [](const ::testing::TestParamInfo<TakenCase>& info) { return std::string(info.param.name); });

TEST_F(GerberSet, WithForceAndEveryNameFreeIsWhole)
{
    std::ofstream(folder_ / "logo-F_Cu.gbr") << "older copper";
    ASSERT_EQ(RunConverter(folder_, kArtwork).exitCode, 1);
    EXPECT_EQ(FileText(folder_ / "logo-F_Cu.gbr"), "older copper");
    const testing::ConverterRun run = RunConverter(folder_, std::string(kArtwork) + " --force");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(names(), Sorted(kSet));
    EXPECT_NE(FileText(folder_ / "logo-F_Cu.gbr"), "older copper");
}

}  // namespace
}  // namespace tessoval
