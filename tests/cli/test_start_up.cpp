// The converter's start-up pays only for what a run uses: a bitmap, PNG, GIF, JPEG or netpbm picture converts
// without any Qt library loaded; lettering and SVG bring Qt Gui (and Qt SVG) in from the drawing module.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ConverterRun.h"
#include "tests/support/PictureFiles.h"
#include "tests/support/TestFolder.h"

namespace tessoval {
namespace {

namespace fs = std::filesystem;

// A four-pixel square cross in each kind, made by hand (PNG and JPEG as a picture program wrote them).
const std::vector<std::string> kCross = {"1001", "0110", "0110", "1001"};

// The bytes contain zeros, so this array can't be read as a C string: its length comes from sizeof
// less one, which drops the terminator the literal adds.
const char kPng[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00\x04"
    "\x01\x00\x00\x00\x00\x81\x8a\xa3\xd3\x00\x00\x00\x0e\x49\x44\x41\x54\x08\xd7\x63\x48\x60\x98\x00"
    "\x84\x09\x00\x07\x88\x01\xe1\x1c\xbe\xa5\xca\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
const char kJpeg[] =
    "\xff\xd8\xff\xe0\x00\x10\x4a\x46\x49\x46\x00\x01\x01\x01\x00\x48\x00\x48\x00\x00\xff\xdb\x00\x43"
    "\x00\x03\x02\x02\x03\x02\x02\x03\x03\x03\x03\x04\x03\x03\x04\x05\x08\x05\x05\x04\x04\x05\x0a\x07"
    "\x07\x06\x08\x0c\x0a\x0c\x0c\x0b\x0a\x0b\x0b\x0d\x0e\x12\x10\x0d\x0e\x11\x0e\x0b\x0b\x10\x16\x10"
    "\x11\x13\x14\x15\x15\x15\x0c\x0f\x17\x18\x16\x14\x18\x12\x14\x15\x14\xff\xc0\x00\x0b\x08\x00\x04"
    "\x00\x04\x01\x01\x11\x00\xff\xc4\x00\x14\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x07\xff\xc4\x00\x26\x10\x00\x00\x02\x08\x06\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x05\x07\x02\x06\x12\x13\x14\x15\x17\x22\x00\x01\x03\x04\x16\x23\x25\x26\x27\xff\xda\x00\x08"
    "\x01\x01\x00\x00\x3f\x00\x29\x3f\x4f\xda\x09\x4e\x3e\x70\x5f\x98\xbc\xd1\x4c\x0d\x5c\xbd\xfc\x0e"
    "\x69\x22\x8c\x79\xe2\x83\x3b\x10\x86\x0d\xd0\x77\xd3\xb6\xb9\xdb\x69\xdd\x9b\x58\xff\xd9";

// Builds the bitmap from kCross, so the cross is written down once for this case and the GIF one.
// Rows go in from 3 down to 0 because a bitmap stores its bottom row first.
std::string BitmapBytes()
{
    testing::BitmapFile file;
    file.width = 4;
    file.height = 4;
    // Index 0 is white and index 1 black, so a '1' in kCross, which sets a bit, becomes a black
    // pixel.
    file.palette = {0xFFFFFF, 0x000000};
    for (int row = 3; row >= 0; --row) {
        // The leftmost pixel takes the highest bit: "1001" gives 0x80 | 0x10 = 0x90, and "0110"
        // gives 0x40 | 0x20 = 0x60.
        unsigned char bits = 0;
        for (int x = 0; x < 4; ++x)
            bits = static_cast<unsigned char>(bits | (kCross[static_cast<std::size_t>(row)][static_cast<std::size_t>(x)] == '1' ? 0x80 >> x : 0));
        // Bitmap rows are padded to a multiple of four bytes, so one byte of pixels is followed by
        // three zeros. The brace list keeps those zeros, where a string literal would end at the
        // first.
        file.pixels += std::string{static_cast<char>(bits), '\0', '\0', '\0'};
    }
    return file.bytes();
}

// The libraries a run loaded, as the dynamic linker names them, one a line.
std::string LoadedLibraries(const fs::path& folder, const std::string& arguments)
{
    // The dynamic linker adds a dot and the process id to this name, so each process logs to its
    // own file, such as ld.1234.
    const fs::path log = folder / "ld";
    const testing::ConverterRun run =
        testing::RunConverter(folder, arguments, "LD_DEBUG=files LD_DEBUG_OUTPUT='" + log.string() + "'");
    // A failed run is reported but does not stop the function, so its logs are still gathered and
    // removed.
    EXPECT_EQ(run.exitCode, 0) << arguments << "\n" << run.err;
    std::string loaded;
    // Joins the logs in whatever order the folder lists them, which is enough for callers that
    // only search the text. Each log is deleted once read, so a later call on the same folder
    // can't count it again.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("ld.")) {
            loaded += testing::FileText(entry.path());
            fs::remove(entry.path());
        }
    return loaded;
}

struct StartUpCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    std::string file;   // the picture's name, empty for lettering
    std::string bytes;
    std::string arguments;
    // Each entry is looked for as a substring of the log, so a name without its version or suffix
    // is enough.
    std::vector<std::string> loaded;     // libraries that must be loaded
    std::vector<std::string> notLoaded;  // nor any of these
};

class ConverterStartUp : public ::testing::TestWithParam<StartUpCase> {};

TEST_P(ConverterStartUp, LoadsQtOnlyForLetteringAndSvg)
{
    const StartUpCase& test = GetParam();
    const fs::path folder = testing::TestFolder("tessoval-start-up");
    // Clears what an interrupted run may have left, since an old log or out.Pcb would be taken for
    // this run's.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The stream is a temporary, closed at the end of the statement, so the picture is fully
    // written before the converter starts.
    if (!test.file.empty())
        std::ofstream(folder / test.file, std::ios::binary) << test.bytes;
    const std::string libraries = LoadedLibraries(folder, "--quiet -f -o out.Pcb " + test.arguments);
    // Guards the absence checks below: with an empty log, every one of them would pass without
    // proving anything.
    EXPECT_NE(libraries.find("file="), std::string::npos) << "the dynamic linker wrote no log";
    for (const std::string& name : test.loaded)
        EXPECT_NE(libraries.find(name), std::string::npos) << name << " not loaded";
    for (const std::string& name : test.notLoaded)
        EXPECT_EQ(libraries.find(name), std::string::npos) << name << " loaded";
    // Shows that the run really converted something, since loading few libraries means little
    // without a board. A missing or short text gives a shorter prefix and fails the comparison.
    EXPECT_EQ(testing::FileText(folder / "out.Pcb").substr(0, 10), "PCB FILE 4");
    fs::remove_all(folder);
}

// "libQt6" matches every Qt 6 library by its common prefix, so one that a case does not expect by
// name is caught too.
const std::vector<std::string> kNoQt = {"libQt6", "tessoval-drawing"};

INSTANTIATE_TEST_SUITE_P(
    Kinds, ConverterStartUp,
    ::testing::Values(
        StartUpCase{"bitmap", "cross.bmp", BitmapBytes(), "cross.bmp", {}, kNoQt},
        StartUpCase{"png", "cross.png", std::string(kPng, sizeof kPng - 1), "cross.png", {"libpng"}, kNoQt},
        StartUpCase{"gif", "cross.gif", testing::EncodeGif(kCross, 0xFFFFFF, 0x000000, -1), "cross.gif", {"libgif"},
                    kNoQt},
        StartUpCase{"jpeg", "cross.jpg", std::string(kJpeg, sizeof kJpeg - 1), "cross.jpg", {"libjpeg"}, kNoQt},
        StartUpCase{"netpbm", "cross.pbm", "P1\n4 4\n1001\n0110\n0110\n1001\n", "cross.pbm", {}, kNoQt},
        StartUpCase{"svg", "cross.svg",
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect x=\"2\" y=\"2\" "
                    "width=\"4\" height=\"4\"/></svg>",
                    "cross.svg", {"tessoval-drawing", "libQt6Gui", "libQt6Svg"}, {}},
        StartUpCase{"lettering", "", "", "--text Ab", {"tessoval-drawing", "libQt6Gui"}, {}}),
    [](const ::testing::TestParamInfo<StartUpCase>& info) { return std::string(info.param.name); });

// Failures inside the drawing module reach the converter's messages as they did when it held Qt itself.
TEST(DrawingModuleFailures, AreReportedWithTheConvertersMessages)
{
    const fs::path folder = testing::TestFolder("tessoval-module-failures");
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "cut.svg") << "<svg";
    std::ofstream(folder / "page.svg") << "<html/>";
    std::ofstream(folder / "broken.ico") << "x";
    std::ofstream(folder / "mark.cur") << "";
    // err is the whole of the error output, compared exactly, so an additional warning or a
    // changed line end fails the case. absent.svg is deliberately not among the files written
    // above.
    const struct {
        const char* arguments;
        const char* err;
    } cases[] = {
        {"cut.svg", "tessoval-convert: cut.svg: SVG image is not valid\n"},
        {"page.svg", "tessoval-convert: page.svg: SVG image is not valid\n"},
        {"broken.ico", "tessoval-convert: broken.ico: Bitmap image is not valid\n"},
        {"mark.cur", "tessoval-convert: mark.cur: Bitmap image is not valid\n"},
        {"absent.svg", "tessoval-convert: absent.svg: File not found\n"},
        {"--text a --font 'No Such Font'", "tessoval-convert: --text: Font 'No Such Font' is not installed\n"},
    };
    for (const auto& test : cases) {
        const testing::ConverterRun run = testing::RunConverter(folder, std::string("-f -o out.Pcb ") + test.arguments);
        EXPECT_EQ(run.exitCode, 1) << test.arguments;
        EXPECT_EQ(run.err, test.err) << test.arguments;
    }
    // All the cases name the same output, so one check after the loop covers them: a board left by
    // any failed conversion would still be here.
    EXPECT_FALSE(fs::exists(folder / "out.Pcb"));
    fs::remove_all(folder);
}

// The module is found beside the converter's own executable only: a converter without it still converts bitmaps,
// and refuses an SVG picture and lettering with the module's place, whatever the working folder holds.
TEST(ConverterWithoutDrawingModule, ConvertsBitmapsAndNamesTheMissingModule)
{
    const fs::path folder = testing::TestFolder("tessoval-no-module");
    fs::remove_all(folder);
    fs::create_directories(folder / "bin");
    fs::create_directories(folder / "work/lib/tessoval");
    // Running a copy gives the executable a folder of its own, with no lib/tessoval beside bin,
    // while the built converter stays untouched.
    fs::copy_file(TESSOVAL_CONVERT, folder / "bin/tessoval-convert");
    // A module where the working folder would lead: never loaded.
    std::ofstream(folder / "work/lib/tessoval/tessoval-drawing.so") << "not a module";
    std::ofstream(folder / "work/cross.bmp", std::ios::binary) << BitmapBytes();
    std::ofstream(folder / "work/cross.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>";
    // Runs the copy from inside work, so relative names and the decoy module are resolved there.
    // Each run overwrites err.txt, so its text is returned at once with the exit code.
    auto run = [&](const std::string& arguments) {
        const std::string command = "cd '" + (folder / "work").string() + "' && ../bin/tessoval-convert --quiet -f " +
                                    arguments + " >/dev/null 2>err.txt </dev/null";
        // std::system returns a wait status, not the exit code itself, hence the conversion.
        const int exitCode = testing::ExitCode(std::system(command.c_str()));
        return std::make_pair(exitCode, testing::FileText(folder / "work/err.txt"));
    };
    EXPECT_EQ(run("-o bmp.Pcb cross.bmp").first, 0);
    EXPECT_EQ(testing::FileText(folder / "work/bmp.Pcb").substr(0, 10), "PCB FILE 4");
    // The place expected is next to bin, not under work, which tells the two candidate modules
    // apart in the message. The path is normalised as text alone, so it need not exist.
    const std::string module = (folder / "lib/tessoval/tessoval-drawing.so").lexically_normal().string();
    for (const std::string arguments : {"-o svg.Pcb cross.svg", "-o text.Pcb --text Ab"}) {
        const auto [exitCode, err] = run(arguments);
        EXPECT_EQ(exitCode, 1) << arguments;
        // Only this part of the message is required, so text around it may differ between SVG and
        // lettering.
        EXPECT_NE(err.find("Lettering and SVG pictures need " + module + ", which cannot be loaded"), std::string::npos)
            << arguments << ": " << err;
    }
    EXPECT_FALSE(fs::exists(folder / "work/svg.Pcb"));
    // Reached even after a failed check, because the EXPECT macros let the test go on.
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tessoval
