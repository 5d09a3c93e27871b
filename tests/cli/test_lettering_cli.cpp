// tessoval-convert --text, run as a process: no display needed, the default output name, the height's units, the
// usage errors and the lettering errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/ConverterRun.h"

namespace tessoval {
namespace {

namespace fs = std::filesystem;

using RunResult = testing::ConverterRun;
using testing::FileText;

// Runs the converter's --text mode as a separate process and checks its exit status, its messages
// and the files it writes. The fixture gives each test a folder of its own; run() starts the
// converter there, and file() and exists() look at what it left. Runs within one test share that
// folder, so a later run needs --force or another output name to get past an earlier board. The
// tests tell status 2, for arguments that make no sense, from status 1, for work that was tried
// and failed.
class LetteringCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test programs running side by side apart, and the test's name
        // keeps apart the tests of one program.
        folder_ = fs::temp_directory_path() / ("tessoval-text-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The converter with no display and no Qt platform named, as over SSH or in CI.
    RunResult run(const std::string& arguments)
    {
        // env -u takes each name out of the environment instead of setting it empty. The arguments
        // may hold quotes and $(...), so they count on a shell reading them.
        return testing::RunConverter(folder_, arguments,
                                     "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR");
    }
    std::string file(const std::string& name) const { return FileText(folder_ / name); }
    bool exists(const std::string& name) const { return fs::exists(folder_ / name); }

    fs::path folder_;
};

TEST_F(LetteringCommand, DrawsWithoutADisplayToTextWithTheFormatsExtension)
{
    const RunResult first = run("--text 深圳电子 --format kicad --shapes tracks --layer 7 --width 6");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // rfind from position 0 can match only at the start, so this asks for a prefix.
    EXPECT_EQ(first.out.rfind("text.kicad_mod: ", 0), 0u) << first.out;
    // Nothing but the converter's own warning: Qt's complaints stay quiet.
    EXPECT_EQ(first.err.find("QStandardPaths"), std::string::npos) << first.err;
    // Qt's own logging categories begin with "qt.", such as qt.qpa.
    EXPECT_EQ(first.err.find("qt."), std::string::npos) << first.err;
    const std::string board = file("text.kicad_mod");
    EXPECT_NE(board.find("(footprint \"text\""), std::string::npos);
    // 6 mil x 0.0254 = 0.1524 mm, and layer 7 is F.SilkS in KiCad.
    EXPECT_NE(board.find("(layer \"F.SilkS\") (width 0.1524)"), std::string::npos);

    // Every run gives the same board.
    ASSERT_EQ(run("--text 深圳电子 --format kicad --shapes tracks --layer 7 --width 6 --force").exitCode, 0);
    EXPECT_EQ(file("text.kicad_mod"), board);

    // Without --format the board is text.Pcb, so the text.kicad_mod already there is not in the
    // way and --force is not needed.
    ASSERT_EQ(run("--text 深圳电子 --quiet").exitCode, 0);
    EXPECT_TRUE(exists("text.Pcb"));
    // An existing board is not overwritten unasked.
    const RunResult again = run("--text 深圳电子");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("text.Pcb: File exists"), std::string::npos) << again.err;
}

TEST_F(LetteringCommand, HeightTakesMillimetresMilAndInches)
{
    // Without --height, to learn what the default gives; the loop below shows that it is 5 mm.
    ASSERT_EQ(run("--text 电子 --quiet -o default.svg").exitCode, 0);
    const std::string fiveMillimetres = file("default.svg");
    // Not all are exactly 5 mm: 0.19685 x 25.4 = 4.99999 mm, 10 nm short, yet the drawing must be
    // the same. The last two show that a unit's case does not matter.
    const char* const sameHeights[] = {"5", "5mm", "196.850394mil", "0.19685in", "5.0000004", "5MM", "0.19685In"};
    for (const char* height : sameHeights) {
        const RunResult result = run(std::string("--text 电子 --quiet --force -o same.svg --height=") + height);
        ASSERT_EQ(result.exitCode, 0) << height << ": " << result.err;
        // The two files have different names, so equal bytes also mean that the drawing does not
        // depend on its name.
        EXPECT_EQ(file("same.svg"), fiveMillimetres) << height;
    }
    ASSERT_EQ(run("--text 电子 --quiet -o three.svg --height 3mm").exitCode, 0);
    EXPECT_NE(file("three.svg"), fiveMillimetres);
    EXPECT_LT(file("three.svg").size(), fiveMillimetres.size());
}

TEST_F(LetteringCommand, UsageErrorsWriteNothing)
{
    // Enough for the name to exist but no whole picture: these cases must end at the arguments,
    // before any decoding.
    std::ofstream(folder_ / "logo.bmp") << "BM";
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"--text a logo.bmp", "--text draws lettering instead of a picture: give no PICTURE with it"},
        {"--text a --text b", "--text is given twice"},
        {"--text a --font 'DejaVu Sans' --font-file x.ttf", "--font and --font-file both name the font: give one"},
        {"--font 'DejaVu Sans' logo.bmp", "--font goes with --text"},
        {"--height 3mm logo.bmp", "--height goes with --text"},
        {"--text", "option --text needs a value"},
        {"--text a --height 0", "height must be a length up to 1000mm, a number with mm, mil or in, not '0'"},
        {"--text a --height 3cm", "not '3cm'"},
        {"--text a --height -1mm", "not '-1mm'"},
        {"--text a --height 1.2.3", "not '1.2.3'"},
        {"--text a --height 1001mm", "not '1001mm'"},
        {"--text a --height mm", "not 'mm'"},
        {"--text a --font ''", "--font needs a family name"},
    };
    for (const auto& c : cases) {
        const RunResult result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 2) << c.arguments;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.arguments << ": " << result.err;
        // text.Pcb is the default name for lettering. No case may make it, so the folder can serve
        // them all.
        EXPECT_FALSE(exists("text.Pcb")) << c.arguments;
    }
}

// Bytes that are no UTF-8 would be drawn as the replacement character: a usage error naming where they start.
TEST_F(LetteringCommand, TextThatIsNotUtf8IsAUsageErrorNamingTheByte)
{
    const struct {
        // The child's printf makes the bytes, so this source stays valid UTF-8. \344 is 3 x 64 + 4
        // x 8 + 4 = 228, or 0xE4.
        const char* octal;  // the text as printf's octal escapes
        const char* message;
    } cases[] = {
        {"A\\377B", "--text is not UTF-8 at byte 2 (0xFF)"},
        {"\\344A", "--text is not UTF-8 at byte 1 (0xE4)"},           // a character cut short
        {"AB\\344\\270", "--text is not UTF-8 at byte 3 (0xE4)"},      // ... at the end
        {"\\300\\257", "--text is not UTF-8 at byte 1 (0xC0)"},         // an overlong '/'
        {"\\355\\240\\200", "--text is not UTF-8 at byte 1 (0xED)"},    // a surrogate
        {"\\364\\220\\200\\200", "--text is not UTF-8 at byte 1 (0xF4)"},  // past U+10FFFF
        {"\\200", "--text is not UTF-8 at byte 1 (0x80)"},
    };
    for (const auto& c : cases) {
        // The outer double quotes keep the bytes one argument; the inner single quotes keep the
        // backslashes for printf.
        const RunResult result = run(std::string("--text \"$(printf '") + c.octal + "')\"");
        EXPECT_EQ(result.exitCode, 2) << c.octal;
        EXPECT_EQ(result.err.rfind(std::string("tessoval-convert: ") + c.message + "\n", 0), 0u)
            << c.octal << ": " << result.err;
        EXPECT_FALSE(exists("text.Pcb")) << c.octal;
    }
    // The largest character and a four-byte one are text like any other.
    const RunResult drawn = run("--text \"$(printf 'A\\360\\237\\230\\200\\364\\217\\277\\277')\" --quiet");
    // Naming the character shows that its four bytes, F4 8F BF BF, were decoded and not turned
    // down as bad UTF-8.
    EXPECT_NE(drawn.err.find("U+10FFFF"), std::string::npos) << drawn.err;
}

// Lettering near the largest picture is drawn a strip at a time and cut to its ink without a second canvas:
// the run's peak stays within its one-bit picture + 64 MiB.
TEST_F(LetteringCommand, LargeLetteringStaysWithinItsPicturePlus64MiB)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory is no measure of the program's";
#endif
    const RunResult result = run("--text 深 --height 800mm --format svg -o large.svg");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    double widthMm = 0;
    double heightMm = 0;
    // The 8 skips " bytes, " itself, so that the scan starts at the width.
    ASSERT_EQ(std::sscanf(result.out.c_str() + result.out.find(" bytes, ") + 8, "%lf x %lf mm", &widthMm, &heightMm), 2)
        << result.out;
    const auto pixels = [](double mm) { return static_cast<std::int64_t>(std::lround(mm / 0.0254)); };
    // 25 000 pixels are 635 mm. A square one-bit picture of that side is about 75 MiB, so a second
    // canvas would not fit in the 64 MiB allowed.
    ASSERT_GT(pixels(widthMm), 25000) << result.out;
    // Rows are padded to whole 32-bit words: 25 001 pixels take 782 words, 3128 bytes.
    const std::int64_t packed = (pixels(widthMm) + 31) / 32 * 4 * pixels(heightMm);
    rusage usage {};
    // The peak is that of the largest child waited for so far, not of the last one alone; Linux
    // gives it in KiB.
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LE(std::int64_t{usage.ru_maxrss} * 1024, packed + (std::int64_t{64} << 20))
        << "peak " << usage.ru_maxrss / 1024 << " MiB, picture " << (packed >> 20) << " MiB";
}

TEST_F(LetteringCommand, TextThatCannotBeDrawnFailsWithItsReason)
{
    // At 0.0254 mm a pixel, the last case's 0.01 mm is about 0.39 of a pixel. Its message has no
    // line end, so more may follow it.
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"--text a --font 'No Such Font'", "tessoval-convert: --text: Font 'No Such Font' is not installed\n"},
        {"--text 'A𓀀'", "tessoval-convert: --text: No font can draw U+13000\n"},
        {"--text ' '", "tessoval-convert: --text: The text draws no ink\n"},
        {"--text a --font-file missing.ttf", "tessoval-convert: --text: Font file 'missing.ttf' not found\n"},
        {"--text a --height 0.01mm", "tessoval-convert: --text: Lettering of this height is less than a pixel high"},
    };
    for (const auto& c : cases) {
        const RunResult result = run(c.arguments);
        // The arguments themselves are well formed, so this is a failure of the work and not a
        // usage error.
        EXPECT_EQ(result.exitCode, 1) << c.arguments;
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << c.arguments << ": " << result.err;
        EXPECT_FALSE(exists("text.Pcb")) << c.arguments;
    }
}

}  // namespace
}  // namespace tessoval
