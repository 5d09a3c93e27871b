// The settings file: the bytes written, the token-by-token reading, the start-up, and failed writes; the
// layer table and the layer status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

#include "io/InOutError.h"
#include "settings/LayerStatus.h"
#include "settings/LayerTable.h"
#include "settings/SettingsFile.h"
#include "tests/support/FakeWindow.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HungOpen.h"

namespace tessoval {
namespace {

namespace fs = std::filesystem;

using testing::FakeWindow;

struct FakeLabel final : StatusLabel {
    std::string text;
    std::optional<Colour> colour;
    std::string caption() const override { return text; }
    void setCaption(const std::string& caption) override { text = caption; }
    void setLayerColour(Colour value) override { colour = value; }
};

const char* const kFreshFile =
    "[Tessoval v2.0]\r\nPosition = 200   99\r\n\r\n[Value]\r\nLayer = 1\r\nThick = 1\r\n\r\n"
    "[sum]\r\nfiles = 0\r\nsizes = 0\r\nnum = 0\r\n";

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("tessoval-settings-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        path_ = (folder_ / "tessoval" / "Tessoval.ini").string();
    }
    void TearDown() override
    {
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder_);
    }
    std::string contents() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void store(const std::string& text) const
    {
        fs::create_directories(fs::path(path_).parent_path());
        std::ofstream(path_, std::ios::binary) << text;
    }

    fs::path folder_;
    std::string path_;
    FakeWindow window;
    FakeLabel label;
    ConversionSettings settings;
    UsageStatistics statistics;
    ColourSteps steps;
};

TEST_F(SettingsFileTest, FirstStartUpCreatesTheFreshFileAndCountsTheStartUpInMemory)
{
    StartUpSettings(path_, window, settings, statistics, steps, label);
    EXPECT_EQ(contents(), kFreshFile);
    EXPECT_EQ(settings, (ConversionSettings{1, 1}));
    EXPECT_EQ(statistics, (UsageStatistics{1, 0, 0}));
    EXPECT_EQ(steps, (ColourSteps{6, 4, 2}));
    EXPECT_EQ(label.text, "Top Layer,1");
    EXPECT_EQ(label.colour, 0x0000FFu);

    WriteSettings(path_, window, settings, statistics);
    EXPECT_NE(contents().find("num = 1\r\n"), std::string::npos);
}

TEST_F(SettingsFileTest, EveryValueComesBackAsWritten)
{
    window.x = -5;
    window.y = 20;
    WriteSettings(path_, window, ConversionSettings{13, 99}, UsageStatistics{2147483647, -3, 123456});
    EXPECT_EQ(contents(),
              "[Tessoval v2.0]\r\nPosition = -5   20\r\n\r\n[Value]\r\nLayer = 13\r\nThick = 99\r\n\r\n"
              "[sum]\r\nfiles = -3\r\nsizes = 123456\r\nnum = 2147483647\r\n");
    FakeWindow moved;
    StartUpSettings(path_, moved, settings, statistics, steps, label);
    EXPECT_EQ(moved.x, -5);
    EXPECT_EQ(moved.y, 20);
    EXPECT_EQ(settings, (ConversionSettings{13, 99}));
    // The start-up count stops at the largest value the file can hold.
    EXPECT_EQ(statistics, (UsageStatistics{2147483647, -3, 123456}));
    EXPECT_EQ(steps, (ColourSteps{6, 4, 2}));
    EXPECT_EQ(label.text, ",99");  // layer 13 has no name: only the width is appended
}

struct Malformed {
    const char* name;
    std::string text;
    int left, top;
    ConversionSettings settings;
    UsageStatistics statistics;
    const char* error;  // nullptr: read without failure
};

std::string Lines(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

// Start values before each read: window at (7, 8), every record 0.
std::vector<Malformed> MalformedFiles()
{
    const char* eof = "Read beyond end of file";
    const char* numeric = "Invalid numeric input";
    return {
        {"ExtraEmptyLinesBetweenGroups",
         Lines({"[Tessoval v2.0]", "Position = 1   2", "", "", "[Value]", "Layer = 3", "Thick = 4", "", "", "",
                "[sum]", "files = 5", "sizes = 6", "num = 7"}),
         1, 2, {3, 4}, {7, 5, 6}, nullptr},
        {"KeysAreNeverCompared",
         Lines({"anything", "X = 1   2", "", "[Y]", "A = 3", "B = 4", "", "[Z]", "C = 5", "D = 6", "E = 7"}),
         1, 2, {3, 4}, {7, 5, 6}, nullptr},
        {"BlankInsideASectionLine",
         Lines({"[Tessoval v2.0]", "Position = 1   2", "", "[My Value]", "Layer = 3", "Thick = 4", "", "[sum]",
                "files = 5", "sizes = 6", "num = 7"}),
         1, 2, {0, 0}, {0, 0, 0}, numeric},
        {"NoBlankBeforeTheEqualsShiftsTheLaterValues",
         Lines({"[Tessoval v2.0]", "Position = 1   2", "", "[Value]", "Layer=3", "Thick = 10", "", "[sum]",
                "files = 2", "sizes = 300", "num = 4"}),
         1, 2, {10, 2}, {0, 4, 0}, eof},
        {"NoBlankBeforeTheEqualsOfThePosition",
         Lines({"[Tessoval v2.0]", "Position= 200   99", "", "[Value]", "Layer = 3", "Thick = 4", "", "[sum]",
                "files = 5", "sizes = 6", "num = 7"}),
         0, 99, {3, 4}, {7, 5, 6}, nullptr},
        {"LowSixteenBitsOfLayerAndWidth",
         Lines({"[Tessoval v2.0]", "Position = 65537   -1", "", "[Value]", "Layer = 65543", "Thick = -1", "",
                "[sum]", "files = -5", "sizes = 6", "num = 7"}),
         1, -1, {7, 65535}, {7, -5, 6}, nullptr},
        {"NotANumber",
         Lines({"[Tessoval v2.0]", "Position = 1   2", "", "[Value]", "Layer = top", "Thick = 4"}),
         1, 2, {0, 0}, {0, 0, 0}, numeric},
        {"NumberBeyondThirtyTwoBits",
         Lines({"[Tessoval v2.0]", "Position = 1   2", "", "[Value]", "Layer = 3", "Thick = 4", "", "[sum]",
                "files = 2147483648", "sizes = 6", "num = 7"}),
         1, 2, {3, 4}, {0, 0, 0}, numeric},
        {"Empty", "", 7, 8, {1, 1}, {0, 0, 0}, eof},
        {"EndsAfterTheLayer", Lines({"[Tessoval v2.0]", "Position = 1   2", "", "[Value]", "Layer = 3"}),
         1, 2, {3, 1}, {0, 0, 0}, eof},
        {"EndsWithoutTheLastLineEnd",
         "[Tessoval v2.0]\r\nPosition = 1   2\r\n\r\n[Value]\r\nLayer = 3\r\nThick = 4\r\n\r\n[sum]\r\n"
         "files = 5\r\nsizes = 6\r\nnum = 7",
         1, 2, {3, 4}, {7, 5, 6}, nullptr},
        {"OneEndlessToken", "[Tessoval v2.0]\r\nPosition = " + std::string(1 << 20, '9'), 7, 8, {0, 0}, {0, 0, 0},
         numeric},
        {"NoBlankAtAll", std::string(1 << 20, 'x'), 7, 8, {1, 1}, {0, 0, 0}, eof},
    };
}

class MalformedSettings : public SettingsFileTest, public ::testing::WithParamInterface<Malformed> {};

TEST_P(MalformedSettings, ReadsExactlyWhatTheTokensSay)
{
    const Malformed& c = GetParam();
    store(c.text);
    window.x = 7;
    window.y = 8;
    std::string error;
    try {
        ReadSettings(path_, window, settings, statistics);
    } catch (const InOutError& e) {
        error = e.what();
    }
    EXPECT_EQ(error, c.error ? c.error : "");
    EXPECT_EQ(window.x, c.left);
    EXPECT_EQ(window.y, c.top);
    EXPECT_EQ(settings, c.settings);
    EXPECT_EQ(statistics, c.statistics);
}

INSTANTIATE_TEST_SUITE_P(Files, MalformedSettings, ::testing::ValuesIn(MalformedFiles()),
                         [](const ::testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, FailedReadAtStartUpKeepsWhatWasReadAndSkipsTheRest)
{
    store(Lines({"[Tessoval v2.0]", "Position = 1   2", "", "[Value]", "Layer = 5", "Thick = wide"}));
    label.text = "before";
    EXPECT_THROW(StartUpSettings(path_, window, settings, statistics, steps, label), InOutError);
    EXPECT_EQ(settings, (ConversionSettings{5, 0}));
    EXPECT_EQ(statistics.uses, 0);  // the start-up is not counted
    EXPECT_EQ(label.text, "before");
    EXPECT_FALSE(label.colour.has_value());
    EXPECT_EQ(steps, (ColourSteps{6, 4, 2}));
}

TEST_F(SettingsFileTest, FailedWritesThrowAndLeaveTheOldFileWhole)
{
    store(kFreshFile);
    std::string message;
    try {
        testing::FileSizeLimit limit(40);
        WriteSettings(path_, window, ConversionSettings{7, 10}, UsageStatistics{9, 9, 9});
    } catch (const InOutError& error) {
        message = error.what();
    }
    EXPECT_EQ(message, "Disk full");
    EXPECT_EQ(contents(), kFreshFile);
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path_).parent_path()), fs::directory_iterator()), 1);
}

TEST_F(SettingsFileTest, FolderThatCannotBeMadeOrAFolderInPlaceOfTheFile)
{
    auto messageOf = [&](auto&& action) -> std::string {
        try {
            action();
        } catch (const InOutError& error) {
            return error.what();
        }
        return "done";
    };
    std::ofstream(folder_ / "tessoval") << "a file where the folder should be";
    EXPECT_EQ(messageOf([&] { WriteSettings(path_, window, settings, statistics); }), "Path not found");

    fs::remove(folder_ / "tessoval");
    fs::create_directories(path_);  // a folder named like the file
    EXPECT_EQ(messageOf([&] { WriteSettings(path_, window, settings, statistics); }), "File access denied");
    EXPECT_EQ(messageOf([&] { ReadSettings(path_, window, settings, statistics); }), "File access denied");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "tessoval"), fs::directory_iterator()), 1);
}

TEST_F(SettingsFileTest, AFifoOrDeviceInPlaceOfTheFileIsNotWaitedOn)
{
    fs::create_directories(folder_ / "tessoval");
    {
        testing::HungOpenWatch fifo(path_);
        ASSERT_TRUE(fifo.made());
        try {
            ReadSettings(path_, window, settings, statistics);
            ADD_FAILURE() << "read a FIFO";
        } catch (const InOutError& error) {
            EXPECT_STREQ(error.what(), "File access denied");
        }
        EXPECT_FALSE(fifo.hung());
    }
    fs::remove(path_);
    fs::create_symlink("/dev/zero", path_);
    try {
        ReadSettings(path_, window, settings, statistics);
        ADD_FAILURE() << "read a device";
    } catch (const InOutError& error) {
        EXPECT_STREQ(error.what(), "File access denied");
    }
}

TEST(SettingsPath, FollowsTheConfigurationFolder)
{
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const char* savedHome = std::getenv("HOME");
    std::string config = savedConfig ? savedConfig : "";
    std::string home = savedHome ? savedHome : "";
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(SettingsFilePath(), "/cfg/tessoval/Tessoval.ini");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    ::setenv("HOME", "/home/user", 1);
    EXPECT_EQ(SettingsFilePath(), "/home/user/.config/tessoval/Tessoval.ini");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsFilePath(), "/home/user/.config/tessoval/Tessoval.ini");
    savedConfig ? ::setenv("XDG_CONFIG_HOME", config.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    savedHome ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}

struct StatusCase {
    LayerCode layer;
    LineWidth width;
    const char* text;
    Colour colour;
};

TEST(LayerStatus, NameInItsColourThenCommaAndWidth)
{
    const StatusCase cases[] = {
        {1, 1, "Top Layer,1", 0x0000FF},     {5, 10, "Mid 4 Layer,10", 0x800000},
        {7, 10, "Top OverLayer,10", 0x00FFFF}, {11, 3, "Board Layer,3", 0x000045},
        {12, 25, "Keep Out,25", 0x800080},   {6, 0, "Bottom Layer,0", 0xFF0000},
    };
    for (const StatusCase& c : cases) {
        FakeLabel label;
        ShowLayerStatus(label, {c.layer, c.width});
        EXPECT_EQ(label.text, c.text);
        EXPECT_EQ(label.colour, c.colour) << c.text;
    }
}

TEST(LayerStatus, UnknownLayerOnlyAppendsTheWidthEveryTime)
{
    FakeLabel label;
    ShowLayerStatus(label, {3, 4});
    ShowLayerStatus(label, {0, 5});
    EXPECT_EQ(label.text, "Mid 2 Layer,4,5");
    EXPECT_EQ(label.colour, 0x008000u);
    ShowLayerStatus(label, {13, 6});
    EXPECT_EQ(label.text, "Mid 2 Layer,4,5,6");
}

TEST(LayerTable, LookUpsByCodeNameAndButton)
{
    EXPECT_EQ(LayerTable::find(0), nullptr);
    EXPECT_EQ(LayerTable::find(13), nullptr);
    EXPECT_EQ(LayerTable::find(5)->dialogCaption, " MId 4");
    EXPECT_EQ(LayerTable::findByStatusName("top overlayer")->code, 7);
    EXPECT_EQ(LayerTable::findByStatusName("Top Overlay"), nullptr);
    EXPECT_EQ(LayerTable::findByDialogButton("RadioButton11")->code, 12);
    EXPECT_EQ(LayerTable::findByDialogButton("RadioButton12")->code, 11);
    for (LayerCode code = 1; code <= 12; ++code)
        EXPECT_EQ(LayerTable::find(code)->code, code);
}

}  // namespace
}  // namespace tessoval
