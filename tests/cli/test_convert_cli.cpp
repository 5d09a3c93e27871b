// tessoval-convert end to end: the file it writes, what it refuses, its messages and exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/Engine.h"
#include "tests/support/BmpEncoder.h"
#include "tests/support/BrokenPictures.h"
#include "tests/support/ConverterRun.h"
#include "tests/support/GridPicture.h"
#include "tests/support/LargestPicture.h"
#include "tests/support/Lettering.h"
#include "tests/support/ReferenceBoard.h"
#include "tests/support/TestFolder.h"

namespace tessoval {
namespace {

namespace fs = std::filesystem;

using Result = testing::ConverterRun;
using testing::FileText;

class ConvertCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testing::TestFolder("tessoval-cli");
        fs::create_directories(folder_);
        std::ofstream(folder_ / "logo.bmp", std::ios::binary)
            << testing::EncodeBmp(testing::LetteringRows(), testing::BmpEncoding::OneBit);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // `prefix` runs in the same shell first (a ulimit); `output` takes standard output instead of a file.
    Result run(const std::string& arguments, const std::string& prefix = "", const std::string& output = "")
    {
        return testing::RunConverter(folder_, arguments, prefix, output);
    }

    std::string expectedBoard(ConversionSettings settings)
    {
        return testing::ReferenceBoard(testing::GridPicture(testing::LetteringRows()), settings);
    }

    std::vector<std::string> files() const { return testing::FileNamesIn(folder_); }

    fs::path folder_;
};

TEST_F(ConvertCommand, WritesTheBoardBesideThePictureWithTheDefaults)
{
    Result result = run("logo.bmp");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string board = FileText(folder_ / "logo.Pcb");
    EXPECT_EQ(board, expectedBoard({1, 1}));
    EXPECT_TRUE(result.out.starts_with("logo.Pcb: ")) << result.out;
    EXPECT_TRUE(result.out.ends_with(" bytes, 70 x 23 mil (1.78 x 0.58 mm)\n")) << result.out;
    EXPECT_NE(result.out.find(std::to_string(board.size()) + " bytes"), std::string::npos) << result.out;
    // The default width of 1 mil is narrower than any board maker makes.
    EXPECT_EQ(result.err, "tessoval-convert: logo.Pcb: warning: Tracks of 1 mil are narrower than the 4 mil that "
                          "board makers commonly make on copper (Top Layer)\n");
    EXPECT_EQ(files(), (std::vector<std::string>{"logo.Pcb", "logo.bmp"}));
}

TEST_F(ConvertCommand, SummaryGivesTheBoardSizeAtTheWidth)
{
    Result result = run("--width 10 logo.bmp");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string board = FileText(folder_ / "logo.Pcb");
    std::size_t tracks = 0;
    for (std::size_t at = board.find("CT\r\n"); at != std::string::npos; at = board.find("CT\r\n", at + 1))
        ++tracks;
    EXPECT_EQ(result.out, "logo.Pcb: " + std::to_string(tracks) + " tracks, " + std::to_string(board.size()) +
                              " bytes, 700 x 230 mil (17.78 x 5.84 mm)\n");
    EXPECT_EQ(result.err, "");
}

struct WarningCase {
    const char* name;
    const char* arguments;
    const char* warning;  // after "tessoval-convert: logo.Pcb: warning: "; empty for none
};

class ConvertWarnings : public ConvertCommand, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(ConvertWarnings, GoToStandardErrorAndTheBoardIsWrittenAllTheSame)
{
    Result result = run(std::string("--force ") + GetParam().arguments + " logo.bmp");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string warning = GetParam().warning;
    EXPECT_EQ(result.err, warning.empty() ? "" : "tessoval-convert: logo.Pcb: warning: " + warning + "\n");
    EXPECT_TRUE(fs::exists(folder_ / "logo.Pcb"));
}

INSTANTIATE_TEST_SUITE_P(
    Widths, ConvertWarnings,
    ::testing::Values(
        WarningCase{"CopperBelowFour", "--width 3",
                    "Tracks of 3 mil are narrower than the 4 mil that board makers commonly make on copper "
                    "(Top Layer)"},
        WarningCase{"CopperAtFour", "--width 4", ""},
        WarningCase{"OverlayBelowSix", "--layer 8 --width 5",
                    "Tracks of 5 mil are narrower than the 6 mil that board makers commonly make on an overlay "
                    "(Bottom OverLayer)"},
        WarningCase{"OverlayAtSix", "--layer 'top overlayer' --width 6", ""},
        WarningCase{"BoardLayerHasNoMinimum", "--layer 11", ""},
        WarningCase{"QuietSaysNothing", "--quiet", ""}),
    [](const ::testing::TestParamInfo<WarningCase>& info) { return std::string(info.param.name); });

TEST_F(ConvertCommand, WarningToStandardErrorWhenTheBoardGoesToStandardOutput)
{
    Result result = run("--width 2 -o - logo.bmp");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, expectedBoard({1, 2}));
    EXPECT_TRUE(result.err.starts_with("standard output: ")) << result.err;
    EXPECT_NE(result.err.find(" bytes, 140 x 46 mil (3.56 x 1.17 mm)\ntessoval-convert: standard output: warning: "
                              "Tracks of 2 mil are narrower than the 4 mil"),
              std::string::npos)
        << result.err;
}

TEST_F(ConvertCommand, LayerByNumberOrNameAndWidthReachTheFile)
{
    EXPECT_EQ(run("--layer 'top overlayer' --width 25 -o named.Pcb logo.bmp").exitCode, 0);
    EXPECT_EQ(run("--layer=7 --width=25 -o numbered.Pcb logo.bmp").exitCode, 0);
    EXPECT_EQ(FileText(folder_ / "named.Pcb"), expectedBoard({7, 25}));
    EXPECT_EQ(FileText(folder_ / "numbered.Pcb"), expectedBoard({7, 25}));
}

TEST_F(ConvertCommand, DashWritesToStandardOutput)
{
    Result result = run("--quiet -o - logo.bmp");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, expectedBoard({1, 1}));
    EXPECT_EQ(result.err, "");
}

TEST_F(ConvertCommand, NeverOverwritesWithoutForce)
{
    std::ofstream(folder_ / "logo.Pcb") << "keep me";
    Result refused = run("logo.bmp");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "tessoval-convert: logo.Pcb: File exists (use --force to overwrite)\n");
    EXPECT_EQ(FileText(folder_ / "logo.Pcb"), "keep me");

    EXPECT_EQ(run("--force --quiet logo.bmp").exitCode, 0);
    EXPECT_EQ(FileText(folder_ / "logo.Pcb"), expectedBoard({1, 1}));
}

TEST_F(ConvertCommand, BrokenPictureFailsWithOneLineAndNoFile)
{
    std::ofstream(folder_ / "broken.bmp") << "BM this is not a bitmap";
    Result result = run("broken.bmp");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "tessoval-convert: broken.bmp: Bitmap image is not valid\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(files(), (std::vector<std::string>{"broken.bmp", "logo.bmp"}));
}

TEST_F(ConvertCommand, FullDiskLeavesNoFileAndTheOldOneWhole)
{
    Result toFullDevice = run("--quiet -o - logo.bmp", "", "/dev/full");
    EXPECT_EQ(toFullDevice.exitCode, 1);
    EXPECT_EQ(toFullDevice.err, "tessoval-convert: standard output: Disk full\n");

    // A file size limit of 4 KiB stops the write half-way, as a full disk would.
    std::ofstream(folder_ / "logo.Pcb") << "keep me";
    Result halfWay = run("--force --width 50 logo.bmp", "ulimit -f 4 &&");
    EXPECT_EQ(halfWay.exitCode, 1);
    EXPECT_EQ(halfWay.err, "tessoval-convert: logo.Pcb: Disk full\n");
    EXPECT_EQ(FileText(folder_ / "logo.Pcb"), "keep me");
    EXPECT_EQ(files(), (std::vector<std::string>{"logo.Pcb", "logo.bmp"}));

    fs::remove(folder_ / "logo.Pcb");
    EXPECT_EQ(run("logo.bmp", "ulimit -f 4 &&").exitCode, 1);
    EXPECT_EQ(files(), std::vector<std::string>{"logo.bmp"});
}

struct UsageCase {
    const char* name;
    const char* arguments;
    const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.arguments; }

class ConvertUsage : public ConvertCommand, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ConvertUsage, IsAUsageErrorWithExitTwo)
{
    Result result = run(GetParam().arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, std::string("tessoval-convert: ") + GetParam().message +
                              "\nTry 'tessoval-convert --help'.\n");
    EXPECT_EQ(files(), std::vector<std::string>{"logo.bmp"});
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ConvertUsage,
    ::testing::Values(
        UsageCase{"unknown_option", "--colour red logo.bmp", "unknown option '--colour'"},
        UsageCase{"no_picture", "", "no picture given"},
        UsageCase{"width_zero", "--width 0 logo.bmp", "width must be a whole number of mil from 1 to 99, not '0'"},
        UsageCase{"width_too_large", "--width 100 logo.bmp",
                  "width must be a whole number of mil from 1 to 99, not '100'"},
        UsageCase{"unknown_layer", "--layer 15 logo.bmp",
                  "unknown layer '15' (1..14, or one of Top Layer, Mid 1 Layer, Mid 2 Layer, Mid 3 Layer, Mid 4 Layer, "
                  "Bottom Layer, Top OverLayer, Bottom OverLayer, Ground Plane, Power Plane, Board Layer, Keep Out, or "
                  "a KiCad name: F.Cu B.Cu F.SilkS B.SilkS F.Mask B.Mask Edge.Cuts Dwgs.User In1.Cu In2.Cu In3.Cu "
                  "In4.Cu In5.Cu In6.Cu F.Silkscreen B.Silkscreen User.Drawings)"},
        UsageCase{"mask_layer_for_protel", "--layer F.Mask logo.bmp", "Layer 13 has no Protel layer"},
        UsageCase{"outlines_for_protel", "--shapes outlines logo.bmp", "A Protel board holds tracks only"},
        UsageCase{"tracks_for_dxf", "--shapes tracks -o art.dxf logo.bmp", "A DXF drawing holds outlines only"},
        UsageCase{"size_with_tracks", "--format kicad --shapes tracks --size 25mm logo.bmp",
                  "Tracks are one width apart: choose the size with --width, or use --shapes outlines"},
        UsageCase{"two_sizes", "--format kicad --pitch 1mm --dpi 300 logo.bmp",
                  "--pitch, --size and --dpi each give the size: give one"},
        UsageCase{"size_of_lettering", "--format kicad --size 25mm --text AB",
                  "--size does not size lettering: give it --height, and --pitch or --dpi"},
        // An SVG picture takes --size beside a pitch; a bitmap beside it does not.
        UsageCase{"size_and_pitch_of_a_bitmap_beside_an_svg", "--format svg --size 25mm --pitch 0.1mm drawn.SVG logo.bmp",
                  "--pitch, --size and --dpi each give the size: give one"},
        UsageCase{"size_twice", "--format svg --size 25mm --size 20mm drawn.svg",
                  "--pitch, --size and --dpi each give the size: give one"},
        UsageCase{"size_of_svg_tracks", "--format kicad --shapes tracks --size 25mm drawn.svg",
                  "Tracks are one width apart: choose the size with --width, or use --shapes outlines"},
        // Protel holds no outlines: the formats that do are named.
        UsageCase{"size_in_protel", "--size 25mm logo.bmp", "--size needs outlines: choose --format kicad, kicad-board, svg, dxf or gerber"},
        UsageCase{"pitch_in_protel", "--pitch 0.1mm -o board.Pcb logo.bmp",
                  "--pitch needs outlines: choose --format kicad, kicad-board, svg, dxf or gerber"},
        UsageCase{"dpi_of_an_svg_in_protel", "--format protel --dpi 600 drawn.svg",
                  "--dpi needs outlines: choose --format kicad, kicad-board, svg, dxf or gerber"},
        UsageCase{"bad_length", "--format kicad --size 25cm logo.bmp",
                  "--size takes a length, a number with mm, mil or in, not '25cm'"},
        UsageCase{"mask_on_silkscreen", "--format kicad --layer F.SilkS --mask logo.bmp",
                  "A mask opening goes with top or bottom copper"},
        UsageCase{"mask_on_the_mask_layer", "--format svg --layer F.Mask --mask logo.bmp",
                  "A mask opening goes with top or bottom copper"},
        UsageCase{"bottom_mask_layer_for_protel", "--layer b.mask logo.bmp", "Layer 14 has no Protel layer"},
        UsageCase{"mask_in_protel", "--mask logo.bmp", "A Protel board has no mask layer"},
        // A Gerber mask is a set of files, which standard output cannot hold.
        UsageCase{"bottom_mask_in_gerber", "--layer B.Cu --mask --format gerber -o - logo.bmp",
                  "A Gerber set is one file a layer: give -o a name, not -"},
        UsageCase{"mask_on_silkscreen_in_gerber", "--layer F.SilkS --mask -o art.gbr logo.bmp",
                  "A mask opening goes with top or bottom copper"},
        UsageCase{"mask_in_gerber", "--mask --format gerber -o - logo.bmp",
                  "A Gerber set is one file a layer: give -o a name, not -"},
        UsageCase{"unknown_shapes", "--shapes dots logo.bmp", "unknown shapes 'dots' (tracks or outlines)"},
        UsageCase{"missing_value", "logo.bmp --width", "option --width needs a value"},
        UsageCase{"unknown_format", "--format pdf logo.bmp", "unknown format 'pdf' (protel, kicad, kicad-board, svg, dxf or gerber)"},
        UsageCase{"threshold_too_large", "--threshold 256 logo.bmp",
                  "threshold must be a whole number from 0 to 255, not '256'"},
        UsageCase{"threshold_negative", "--threshold=-1 logo.bmp",
                  "threshold must be a whole number from 0 to 255, not '-1'"},
        UsageCase{"threshold_not_a_number", "--threshold half logo.bmp",
                  "threshold must be a whole number from 0 to 255, not 'half'"},
        UsageCase{"threshold_missing", "logo.bmp --threshold", "option --threshold needs a value"},
        UsageCase{"mirror_with_a_value", "--mirror=yes logo.bmp", "unknown option '--mirror=yes'"},
        UsageCase{"jobs_zero", "--jobs 0 logo.bmp", "jobs must be a whole number from 1 to 1024, not '0'"},
        UsageCase{"jobs_too_many", "--jobs=1025 logo.bmp", "jobs must be a whole number from 1 to 1024, not '1025'"},
        UsageCase{"output_for_two_pictures", "-o art.Pcb logo.bmp other.bmp", "-o takes one picture, not 2"},
        UsageCase{"two_pictures_one_board", "logo.bmp other.bmp logo.png",
                  "logo.bmp and logo.png would both write logo.Pcb"},
        UsageCase{"one_picture_twice", "--format svg logo.bmp ./logo.bmp",
                  "logo.bmp and ./logo.bmp would both write ./logo.svg"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// The file each format writes, as the engine writes it for the same picture.
std::string ExpectedFile(OutputFormat format, ConversionSettings settings, const std::string& name,
                         ArtworkOptions artwork = {})
{
    const BoardRequest request(settings, format, name, artwork);
    StringSink sink;
    WriteBoardPixelByPixel(testing::GridPicture(testing::LetteringRows()), request, sink);
    return sink.str();
}

// The summary lines up to the byte count, which is all they must say.
std::string Summaries(const std::string& out)
{
    std::istringstream lines(out);
    std::string summaries;
    for (std::string line; std::getline(lines, line);)
        summaries += line.substr(0, line.find(" bytes") + 6) + "\n";
    return summaries;
}

struct FormatCase {
    const char* name;
    const char* arguments;
    const char* written;  // the file written, or "-" for standard output
    OutputFormat format;
    const char* footprint;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.arguments; }

class ConvertFormat : public ConvertCommand, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ConvertFormat, FollowsTheOptionThenTheExtensionThenProtel)
{
    const FormatCase& c = GetParam();
    Result result = run(c.arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string expected = ExpectedFile(c.format, {1, 1}, c.footprint);
    if (std::string(c.written) == "-") {
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(files(), std::vector<std::string>{"logo.bmp"});
        return;
    }
    EXPECT_EQ(FileText(folder_ / c.written), expected);
    EXPECT_EQ(Summaries(result.out), std::string(c.written) + ": 130 tracks, " + std::to_string(expected.size()) +
                                         " bytes\n");
    std::vector<std::string> names = {"logo.bmp", c.written};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(files(), names);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ConvertFormat,
    ::testing::Values(
        FormatCase{"protel_by_default", "logo.bmp", "logo.Pcb", OutputFormat::Protel, "logo"},
        FormatCase{"protel_named", "--format protel logo.bmp", "logo.Pcb", OutputFormat::Protel, "logo"},
        FormatCase{"kicad_named", "--format kicad --shapes tracks logo.bmp", "logo.kicad_mod", OutputFormat::KiCad, "logo"},
        FormatCase{"svg_named_in_capitals", "--format=SVG --shapes tracks logo.bmp", "logo.svg", OutputFormat::Svg, "logo"},
        FormatCase{"kicad_by_extension", "--shapes tracks -o 'Logo v2.KiCad_Mod' logo.bmp", "Logo v2.KiCad_Mod", OutputFormat::KiCad,
                   "Logo v2"},
        FormatCase{"kicad_chinese_name_kept", "--shapes tracks -o '标志 1.kicad_mod' logo.bmp", "标志 1.kicad_mod", OutputFormat::KiCad,
                   "标志 1"},
        FormatCase{"svg_by_extension", "--shapes tracks -o art.SVG logo.bmp", "art.SVG", OutputFormat::Svg, ""},
        FormatCase{"gerber_by_extension", "--shapes tracks -o art.ger logo.bmp", "art.ger", OutputFormat::Gerber, ""},
        FormatCase{"gerber_by_extension_in_capitals", "--shapes tracks -o ART.GBR logo.bmp", "ART.GBR",
                   OutputFormat::Gerber, ""},
        FormatCase{"protel_for_another_extension", "-o art.txt logo.bmp", "art.txt", OutputFormat::Protel, ""},
        FormatCase{"option_over_extension", "--format svg --shapes tracks -o art.Pcb logo.bmp", "art.Pcb", OutputFormat::Svg, ""},
        FormatCase{"kicad_to_standard_output", "--quiet --format kicad --shapes tracks -o - logo.bmp", "-", OutputFormat::KiCad,
                   "logo"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(ConvertCommand, APictureTooLargeForAFootprintLeavesNoFile)
{
    // 32767 pixels of 4 mil reach 1664 mm from the centre; of 3 mil, 1248 mm.
    std::ofstream(folder_ / "wide.bmp", std::ios::binary)
        << testing::EncodeBmp({std::string(32767, '#')}, testing::BmpEncoding::OneBit);
    Result refused = run("--format kicad --shapes tracks --width 4 wide.bmp");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "tessoval-convert: wide.kicad_mod: Picture is too large for a KiCad footprint at this "
                           "width\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(files(), (std::vector<std::string>{"logo.bmp", "wide.bmp"}));

    Result accepted = run("--format kicad --shapes tracks --width 3 wide.bmp");
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
    EXPECT_EQ(accepted.out.substr(0, accepted.out.find(',')), "wide.kicad_mod: 1 tracks");
}

TEST_F(ConvertCommand, APictureBeyondGerbersCoordinatesLeavesNoFile)
{
    // Four digits of mm before the point: 9999 pixels of 1 mm fit, 10000 do not.
    std::ofstream(folder_ / "wide.bmp", std::ios::binary)
        << testing::EncodeBmp({std::string(10000, '#')}, testing::BmpEncoding::OneBit);
    std::ofstream(folder_ / "fits.bmp", std::ios::binary)
        << testing::EncodeBmp({std::string(9999, '#')}, testing::BmpEncoding::OneBit);
    Result refused = run("--pitch 1mm -o wide.gbr wide.bmp");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "tessoval-convert: wide.gbr: Picture is too large for a Gerber file at this pitch\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(files(), (std::vector<std::string>{"fits.bmp", "logo.bmp", "wide.bmp"}));

    Result accepted = run("--pitch 1mm -o fits.gbr fits.bmp");
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
    EXPECT_NE(FileText(folder_ / "fits.gbr").find("X9999000000Y0D01*\n"), std::string::npos);
}

TEST_F(ConvertCommand, NegativeAndMirrorReachEveryFormat)
{
    const ArtworkOptions both{0, true, true};
    EXPECT_EQ(run("--negative --mirror --width 3 --layer 8 -o art.Pcb logo.bmp").exitCode, 0);
    EXPECT_EQ(run("--mirror --negative --width 3 --layer 8 --shapes tracks -o art.kicad_mod logo.bmp").exitCode, 0);
    EXPECT_EQ(run("--mirror --width 3 --layer 8 --shapes tracks -o mirrored.svg logo.bmp").exitCode, 0);
    EXPECT_EQ(FileText(folder_ / "art.Pcb"), ExpectedFile(OutputFormat::Protel, {8, 3}, "", both));
    EXPECT_EQ(FileText(folder_ / "art.kicad_mod"), ExpectedFile(OutputFormat::KiCad, {8, 3}, "art", both));
    EXPECT_EQ(FileText(folder_ / "mirrored.svg"), ExpectedFile(OutputFormat::Svg, {8, 3}, "", {0, false, true}));
    EXPECT_NE(FileText(folder_ / "art.Pcb"), expectedBoard({8, 3}));
}

TEST_F(ConvertCommand, TheThresholdTakesGreysUpToItsBrightness)
{
    std::ofstream(folder_ / "grey.pgm") << "P2\n5 3\n255\n0 100 128 255 129\n129 127 0 200 1\n128 128 128 128 128\n";
    auto board = [](std::vector<std::string> rows, OutputFormat format) {
        const BoardRequest request({1, 4}, format, "grey");
        StringSink sink;
        WriteBoardPixelByPixel(testing::GridPicture(std::move(rows)), request, sink);
        return sink.str();
    };
    EXPECT_EQ(run("--quiet --width 4 -o - grey.pgm").out, board({"#....", "..#..", "....."}, OutputFormat::Protel));
    EXPECT_EQ(run("--quiet --width 4 --threshold 128 -o - grey.pgm").out,
              board({"###..", ".##.#", "#####"}, OutputFormat::Protel));
    EXPECT_EQ(run("--quiet --width 4 --threshold=255 --format kicad --shapes tracks -o - grey.pgm").out,
              board({"#####", "#####", "#####"}, OutputFormat::KiCad));
    EXPECT_EQ(run("--quiet --width 4 --threshold 127 --negative --mirror --format svg --shapes tracks -o - grey.pgm").out,
              board({"###..", ".#..#", "#####"}, OutputFormat::Svg));
}

TEST_F(ConvertCommand, EveryNumberOfThreadsWritesTheSameBytes)
{
    for (const char* jobs : {"1", "3", "1024"}) {
        EXPECT_EQ(run(std::string("--quiet --jobs ") + jobs + " -o - logo.bmp").out, expectedBoard({1, 1})) << jobs;
        EXPECT_EQ(run(std::string("--quiet --format svg --shapes tracks --jobs=") + jobs + " -o - logo.bmp").out,
                  ExpectedFile(OutputFormat::Svg, {1, 1}, "logo"))
            << jobs;
    }
}

// A one-bit picture of random pixels, written as a bitmap file: a board large enough for the workers.
std::string NoiseBitmap(std::int32_t side)
{
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(side) / 8;
    const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(side);
    std::string file = "BM";
    auto put = [&file](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(62 + pixelBytes, 4), put(0, 4), put(62, 4);
    put(40, 4), put(static_cast<std::uint32_t>(side), 4), put(static_cast<std::uint32_t>(side), 4), put(1, 2);
    put(1, 2), put(0, 4), put(pixelBytes, 4), put(0, 4), put(0, 4), put(2, 4), put(0, 4);
    put(0x00FFFFFF, 4), put(0, 4);
    std::mt19937 random(7);
    for (std::uint32_t i = 0; i < pixelBytes; ++i)
        file += static_cast<char>(random() & 0xFF);
    return file;
}

TEST_F(ConvertCommand, UnderAnAddressSpaceLimitFewerThreadsWriteTheSameBoard)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory cannot be had under ulimit -v";
#endif
    std::ofstream(folder_ / "noise.bmp", std::ios::binary) << NoiseBitmap(2048);
    ASSERT_EQ(run("--quiet --jobs 1 -o alone.Pcb noise.bmp").exitCode, 0);
    const std::string alone = FileText(folder_ / "alone.Pcb");
    ASSERT_GT(alone.size(), 32u << 20) << "too small a board for the workers to start";
    // From room for every worker's stack and heap down to room for hardly one: the same bytes, nothing said.
    for (const char* limit : {"1000000", "300000", "150000"}) {
        Result result = run("--quiet --jobs 16 -o limited.Pcb noise.bmp", std::string("ulimit -v ") + limit + " &&");
        EXPECT_EQ(result.exitCode, 0) << limit;
        EXPECT_EQ(result.err, "") << limit;
        EXPECT_TRUE(FileText(folder_ / "limited.Pcb") == alone) << limit;
        fs::remove(folder_ / "limited.Pcb");
    }
}

TEST_F(ConvertCommand, SeveralPicturesEachGoToTheirOwnBoardAndOneFailureStopsNone)
{
    std::ofstream(folder_ / "second.bmp", std::ios::binary)
        << testing::EncodeBmp(testing::LetteringRows(), testing::BmpEncoding::TwentyFourBit);
    std::ofstream(folder_ / "broken.bmp") << "BM this is not a bitmap";
    Result result = run("--format kicad --shapes tracks --width 4 logo.bmp broken.bmp missing.png second.bmp");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "tessoval-convert: broken.bmp: Bitmap image is not valid\n"
                          "tessoval-convert: missing.png: File not found\n");
    const std::string logo = ExpectedFile(OutputFormat::KiCad, {1, 4}, "logo");
    const std::string second = ExpectedFile(OutputFormat::KiCad, {1, 4}, "second");
    EXPECT_EQ(FileText(folder_ / "logo.kicad_mod"), logo);
    EXPECT_EQ(FileText(folder_ / "second.kicad_mod"), second);
    EXPECT_EQ(Summaries(result.out), "logo.kicad_mod: 130 tracks, " + std::to_string(logo.size()) + " bytes\n" +
                                         "second.kicad_mod: 130 tracks, " + std::to_string(second.size()) +
                                         " bytes\n");
    EXPECT_EQ(files(), (std::vector<std::string>{"broken.bmp", "logo.bmp", "logo.kicad_mod", "second.bmp",
                                                 "second.kicad_mod"}));

    // All of them written: success, and nothing said with --quiet; an existing board fails that picture alone.
    fs::remove(folder_ / "broken.bmp");
    fs::remove(folder_ / "second.kicad_mod");
    Result again = run("--quiet --format kicad --shapes tracks --width 4 second.bmp logo.bmp");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "tessoval-convert: logo.kicad_mod: File exists (use --force to overwrite)\n");
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(FileText(folder_ / "second.kicad_mod"), second);
    Result forced = run("--quiet --force --format kicad --shapes tracks --width 4 second.bmp logo.bmp");
    EXPECT_EQ(forced.exitCode, 0);
    EXPECT_EQ(forced.out + forced.err, "");
}

TEST_F(ConvertCommand, TracksOnEdgeCutsWarnForKiCadOnly)
{
    Result footprint = run("--format kicad --shapes tracks --layer 11 --width 4 logo.bmp");
    EXPECT_EQ(footprint.exitCode, 0);
    EXPECT_EQ(footprint.err, "tessoval-convert: logo.kicad_mod: warning: Tracks on Edge.Cuts form no closed outline: "
                             "KiCad cannot take them as the board's edge\n");
    Result board = run("--layer 11 --width 4 logo.bmp");
    EXPECT_EQ(board.exitCode, 0);
    EXPECT_EQ(board.err, "");
    Result quiet = run("--quiet --force --format kicad --shapes tracks --layer 11 --width 4 logo.bmp");
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.out + quiet.err, "");
}

// A logo without pure black gives an empty board: said with what to try, and still a success.
TEST_F(ConvertCommand, APictureWithoutInkSaysWhatToTryAndStillSucceeds)
{
    std::ofstream(folder_ / "grey.pgm") << "P2\n3 2\n255\n100 200 255\n128 90 255\n";
    std::ofstream(folder_ / "dark.pgm") << "P2\n2 1\n255\n0 0\n";
    const struct {
        const char* arguments;
        const char* warning;  // after "tessoval-convert: PICTURE: warning: "; empty for none
    } cases[] = {
        {"grey.pgm", "No ink: no pixel is black; try --threshold 128"},
        {"--threshold 50 --mirror grey.pgm", "No ink: no pixel is dark enough at threshold 50"},
        {"--format kicad --shapes tracks grey.pgm", "No ink: no pixel is black; try --threshold 128"},
        {"--negative dark.pgm", "No ink: no pixel is light enough at threshold 0"},
        {"--threshold 128 grey.pgm", ""},
        {"--negative grey.pgm", ""},
        {"--quiet grey.pgm", ""},
    };
    for (const auto& c : cases) {
        const std::string arguments = c.arguments;
        const std::string picture = arguments.substr(arguments.rfind(' ') + 1);
        Result result = run("--force --width 4 " + arguments);
        EXPECT_EQ(result.exitCode, 0) << arguments;
        const std::string warning = c.warning;
        EXPECT_EQ(result.err, warning.empty() ? "" : "tessoval-convert: " + picture + ": warning: " + warning + "\n")
            << arguments;
        if (!warning.empty()) {
            EXPECT_NE(result.out.find(": 0 tracks, "), std::string::npos) << result.out;
        }
    }
    // Written all the same, to standard output too: the warning follows the summary there.
    Result piped = run("--width 4 -o - grey.pgm");
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_TRUE(piped.out.starts_with("PCB FILE 4\r\n"));
    EXPECT_TRUE(piped.err.starts_with("standard output: 0 tracks, ")) << piped.err;
    EXPECT_TRUE(piped.err.ends_with(
        "\ntessoval-convert: grey.pgm: warning: No ink: no pixel is black; try --threshold 128\n"))
        << piped.err;
}

TEST_F(ConvertCommand, HelpAndVersionAnswerOnStandardOutput)
{
    Result help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tessoval-convert")) << help.out;
    Result version = run("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tessoval-convert 2.0\n");
}

TEST_F(ConvertCommand, EveryBadPictureFailsWithItsMessageAndLeavesNoFile)
{
    std::vector<std::pair<std::string, std::string>> cases;  // file name, message
    for (const testing::Broken& broken : testing::BrokenFiles()) {
        const std::string name = std::string(broken.name) + "." + broken.extension;
        std::ofstream(folder_ / name, std::ios::binary) << broken.bytes;
        cases.emplace_back(name, broken.converterMessage != nullptr ? broken.converterMessage : broken.message);
    }
    fs::create_directory(folder_ / "folder.bmp");
    cases.emplace_back("folder.bmp", "File access denied");
    cases.emplace_back("missing.bmp", "File not found");
    for (const auto& [name, message] : cases) {
        Result result = run("'" + name + "'");
        EXPECT_EQ(result.exitCode, 1) << name;
        EXPECT_EQ(result.err, "tessoval-convert: " + name + ": " + message + "\n");
        EXPECT_FALSE(fs::exists(folder_ / (name.substr(0, name.rfind('.')) + ".Pcb"))) << name;
    }
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

TEST_F(ConvertCommand, AFifoOrDeviceNamedLikeAPictureIsRefusedAtOnce)
{
    ASSERT_EQ(::mkfifo((folder_ / "pipe.bmp").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder_ / "zero.png");
    for (const char* name : {"pipe.bmp", "zero.png"}) {
        // The time limit only catches a converter that waits for a writer.
        Result result = run(name, "timeout -s KILL 60");
        EXPECT_EQ(result.exitCode, 1) << name;
        EXPECT_EQ(result.err, "tessoval-convert: " + std::string(name) + ": File access denied\n");
    }
    EXPECT_FALSE(fs::exists(folder_ / "pipe.Pcb"));
    EXPECT_FALSE(fs::exists(folder_ / "zero.Pcb"));
}

// 32767 x 32767 one-bit pictures, as a bitmap and as a PNG, made here and never kept.
TEST_F(ConvertCommand, PicturesOfTheLargestSizeConvert)
{
    StringSink expected;
    const BoardSummary summary = WriteBoard(testing::LargestPicture(), BoardRequest{{1, 10}}, expected);
    testing::WriteLargestBitmap((folder_ / "largest.bmp").string());
    testing::WriteLargestPng((folder_ / "largest.png").string());
    for (const char* name : {"largest.bmp", "largest.png"}) {
        Result result = run(std::string("--width 10 --force -o largest.Pcb ") + name);
        EXPECT_EQ(result.exitCode, 0) << name << ": " << result.err;
        EXPECT_EQ(result.out, "largest.Pcb: " + std::to_string(summary.tracks) + " tracks, " +
                                  std::to_string(expected.str().size()) +
                                  " bytes, 327670 x 327670 mil (8322.82 x 8322.82 mm)\n")
            << name;
        EXPECT_TRUE(FileText(folder_ / "largest.Pcb") == expected.str()) << name;
        fs::remove(folder_ / name);
    }
}

TEST_F(ConvertCommand, AnIconIsRefusedWithoutABoardFile)
{
    const std::string icon = testing::EncodeIcon(16, 16);
    std::ofstream(folder_ / "mark.ico", std::ios::binary) << icon;
    Result result = run("mark.ico");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "tessoval-convert: mark.ico: Can only modify an image if it contains a bitmap\n");
    EXPECT_FALSE(fs::exists(folder_ / "mark.Pcb"));
}

}  // namespace
}  // namespace tessoval
