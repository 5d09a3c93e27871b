// The settings file written when the main window closes: counts of programs closing in turn are kept, a program
// alone writes exactly its own values, what cannot be read is kept aside, links and modes survive, a file that is
// not a regular file is left alone; and where a restored window position counts as off the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "io/InOutError.h"
#include "settings/SettingsFile.h"
#include "tests/support/FakeWindow.h"
#include "tests/support/TestFolder.h"

namespace tessoval {
namespace {

namespace fs = std::filesystem;

using testing::FakeWindow;

struct NoLabel final : StatusLabel {
    std::string caption() const override { return {}; }
    void setCaption(const std::string&) override {}
    void setLayerColour(Colour) override {}
};

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string SettingsText(int left, int top, ConversionSettings settings, UsageStatistics statistics)
{
    std::ostringstream text;
    text << "[Tessoval v2.0]\r\nPosition = " << left << "   " << top << "\r\n\r\n[Value]\r\nLayer = " << settings.layer
         << "\r\nThick = " << settings.width << "\r\n\r\n[sum]\r\nfiles = " << statistics.files
         << "\r\nsizes = " << statistics.bytes << "\r\nnum = " << statistics.uses << "\r\n";
    return text.str();
}

// One run of the program: start-up, some conversions, close.
struct ProgramRun {
    FakeWindow window;
    ConversionSettings settings;
    UsageStatistics statistics;
    UsageStatistics atStartUp;
    ColourSteps steps;
    NoLabel label;

    void start(const std::string& path)
    {
        StartUpSettings(path, window, settings, statistics, steps, label, atStartUp);
    }
    void convert(int bytes)
    {
        statistics.files = SaturatingAdd(statistics.files, 1);
        statistics.bytes = SaturatingAdd(statistics.bytes, bytes);
    }
    void close(const std::string& path) const
    {
        WriteSettingsAtClose(path, window, settings, statistics, atStartUp);
    }
};

class SettingsAtClose : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testing::TestFolder("tessoval-close");
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "tessoval");
        path_ = (folder_ / "tessoval" / "Tessoval.ini").string();
    }
    void TearDown() override { fs::remove_all(folder_); }
    void store(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_ / "tessoval"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
    std::string path_;
};

struct AloneCase {
    const char* name;
    ConversionSettings settings;
    UsageStatistics statistics;
};

class ProgramAlone : public SettingsAtClose, public ::testing::WithParamInterface<AloneCase> {};

TEST_P(ProgramAlone, WritesExactlyItsOwnValues)
{
    const AloneCase& stored = GetParam();
    store(SettingsText(-5, 20, stored.settings, stored.statistics));
    ProgramRun run;
    run.start(path_);
    run.convert(12360);
    run.settings.width = 25;
    run.window.x = 300;
    run.close(path_);
    EXPECT_EQ(Slurp(path_), SettingsText(300, 20, {stored.settings.layer, 25}, run.statistics));
    EXPECT_EQ(files(), (std::vector<std::string>{"Tessoval.ini", "Tessoval.ini.lock"}));
}

INSTANTIATE_TEST_SUITE_P(
    Stored, ProgramAlone,
    ::testing::Values(AloneCase{"fresh", {1, 1}, {0, 0, 0}},
                      AloneCase{"hand_edited_layer_and_negative_counts", {13, 99}, {-7, -3, -2147483647 - 1}},
                      AloneCase{"counts_at_their_largest", {7, 10}, {2147483647, 2147483647, 2147483647}}),
    [](const ::testing::TestParamInfo<AloneCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsAtClose, ProgramsClosingInTurnKeepEachOthersCounts)
{
    store(SettingsText(200, 99, {1, 1}, {10, 4, 1000}));
    ProgramRun first;
    ProgramRun second;
    first.start(path_);
    second.start(path_);
    first.convert(100);
    first.convert(200);
    second.convert(7);
    second.settings = {7, 25};
    second.window.y = 50;
    first.close(path_);
    second.close(path_);
    // Position, layer and width are the last one's; the counts are everybody's.
    EXPECT_EQ(Slurp(path_), SettingsText(200, 50, {7, 25}, {12, 7, 1307}));

    // A third start-up sees them all.
    ProgramRun third;
    third.start(path_);
    EXPECT_EQ(third.statistics, (UsageStatistics{13, 7, 1307}));
}

TEST_F(SettingsAtClose, FirstStartUpsOfTwoProgramsKeepBothCounts)
{
    ProgramRun first;
    ProgramRun second;
    first.start(path_);
    second.start(path_);
    first.close(path_);
    second.close(path_);
    EXPECT_EQ(Slurp(path_), SettingsText(200, 99, {1, 1}, {2, 0, 0}));
}

TEST_F(SettingsAtClose, UnreadableFileIsKeptAsBadBeforeItIsWrittenOver)
{
    const std::string garbage = "[Tessoval v2.0]\r\nPosition = 10   20\r\n\r\n[Value]\r\nLayer = top\r\n";
    std::ofstream(path_ + ".bad") << "an older one";
    store(garbage);
    ProgramRun run;
    EXPECT_THROW(run.start(path_), InOutError);
    // Nothing is written at start-up.
    EXPECT_EQ(Slurp(path_), garbage);
    EXPECT_EQ(Slurp(path_ + ".bad"), "an older one");
    run.convert(5);
    run.close(path_);
    EXPECT_EQ(Slurp(path_ + ".bad"), garbage);
    EXPECT_EQ(Slurp(path_), SettingsText(10, 20, {0, 0}, {0, 1, 5}));
    // Now readable, the next close keeps it.
    ProgramRun next;
    next.start(path_);
    next.close(path_);
    EXPECT_EQ(Slurp(path_ + ".bad"), garbage);
    EXPECT_EQ(Slurp(path_), SettingsText(10, 20, {0, 0}, {1, 1, 5}));
}

TEST_F(SettingsAtClose, FileTheUserMayNotReadIsKeptAsBad)
{
    store(SettingsText(200, 99, {1, 1}, {50, 5, 500}));
    ::chmod(path_.c_str(), 0);
    fs::permissions(folder_, fs::perms::all);
    fs::permissions(folder_ / "tessoval", fs::perms::all);
    // Root reads it anyway: the run switches to an unprivileged user.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        ProgramRun run;
        try {
            run.start(path_);
            ::_exit(3);  // read what it may not read
        } catch (const InOutError& error) {
            if (std::string(error.what()) != "File access denied")
                ::_exit(4);
        }
        try {
            run.close(path_);
        } catch (const InOutError&) {
            ::_exit(5);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ::chmod((path_ + ".bad").c_str(), 0600);
    EXPECT_EQ(Slurp(path_ + ".bad"), SettingsText(200, 99, {1, 1}, {50, 5, 500}));
    EXPECT_EQ(Slurp(path_), SettingsText(200, 99, {0, 0}, {0, 0, 0}));
}

TEST_F(SettingsAtClose, LinkedFileKeepsTheLinkTheModeAndTheCounts)
{
    fs::create_directories(folder_ / "dotfiles");
    const fs::path target = folder_ / "dotfiles" / "tessoval.ini";
    std::ofstream(target, std::ios::binary) << SettingsText(200, 99, {1, 1}, {3, 2, 1});
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("../dotfiles/tessoval.ini", path_);
    ProgramRun run;
    run.start(path_);
    run.convert(10);
    run.close(path_);
    EXPECT_EQ(fs::read_symlink(path_), "../dotfiles/tessoval.ini");
    EXPECT_EQ(Slurp(target), SettingsText(200, 99, {1, 1}, {4, 3, 11}));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // Unreadable behind the link: kept aside beside the link's target, the link stays.
    std::ofstream(target, std::ios::binary) << "garbage";
    ProgramRun broken;
    EXPECT_THROW(broken.start(path_), InOutError);
    broken.close(path_);
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(Slurp(folder_ / "dotfiles" / "tessoval.ini.bad"), "garbage");
}

TEST_F(SettingsAtClose, NotARegularFileIsNeitherReadNorWritten)
{
    std::vector<std::string> kinds{"fifo"};
    if (::geteuid() == 0)
        kinds.push_back("device");
    for (const std::string& kind : kinds) {
        SCOPED_TRACE(kind);
        fs::remove(path_);
        if (kind == "fifo")
            ASSERT_EQ(::mkfifo(path_.c_str(), 0644), 0);
        else
            ASSERT_EQ(::mknod(path_.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        ProgramRun run;
        try {
            run.start(path_);
            ADD_FAILURE() << "read";
        } catch (const InOutError& error) {
            EXPECT_STREQ(error.what(), "File access denied");
        }
        try {
            run.close(path_);
            ADD_FAILURE() << "written";
        } catch (const InOutError& error) {
            EXPECT_STREQ(error.what(), "File access denied");
        }
        struct stat info {};
        ASSERT_EQ(::lstat(path_.c_str(), &info), 0);
        EXPECT_EQ(kind == "fifo" ? S_ISFIFO(info.st_mode) : S_ISCHR(info.st_mode), true);
        EXPECT_FALSE(fs::exists(path_ + ".bad"));
    }
}

TEST_F(SettingsAtClose, WaitsForTheLockAndAddsToWhatItsHolderWrote)
{
    store(SettingsText(200, 99, {1, 1}, {10, 0, 0}));
    ProgramRun run;
    run.start(path_);
    run.convert(1);
    // Another program holds the lock while it closes, and writes its count under it.
    const int lock = ::open((path_ + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // The other program writes only once this one has come to the lock: it opens the lock file to wait on it.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (path_ + ".lock").c_str(), IN_OPEN), 0);
    bool cameToTheLock = false;
    std::thread other([&] {
        pollfd ready{watch, POLLIN, 0};
        cameToTheLock = ::poll(&ready, 1, 30000) == 1;
        store(SettingsText(200, 99, {1, 1}, {20, 10, 100}));
        ::close(lock);
    });
    run.close(path_);
    other.join();
    ::close(watch);
    EXPECT_TRUE(cameToTheLock);
    EXPECT_EQ(Slurp(path_), SettingsText(200, 99, {1, 1}, {21, 11, 101}));
}

TEST_F(SettingsAtClose, LockHeldForeverIsWaitedOnForAtMostTwoSeconds)
{
    store(SettingsText(200, 99, {1, 1}, {10, 0, 0}));
    ProgramRun run;
    run.start(path_);
    const int lock = ::open((path_ + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const auto started = std::chrono::steady_clock::now();
    run.close(path_);
    const auto waited = std::chrono::steady_clock::now() - started;
    ::close(lock);
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    // Generous: this only catches waiting on and on.
    EXPECT_LT(waited, std::chrono::seconds(30));
    EXPECT_EQ(Slurp(path_), SettingsText(200, 99, {1, 1}, {11, 0, 0}));
}

struct PositionCase {
    const char* name;
    ScreenRect window;
    std::vector<ScreenRect> screens;
    int left;
    int top;
};

class RestoredPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(RestoredPosition, MovesOnlyWhatIsOffEveryScreen)
{
    const PositionCase& position = GetParam();
    const ScreenRect placed = PositionOnScreens(position.window, position.screens);
    EXPECT_EQ(placed.left, position.left);
    EXPECT_EQ(placed.top, position.top);
    EXPECT_EQ(placed.width, position.window.width);
    EXPECT_EQ(placed.height, position.window.height);
}

const std::vector<ScreenRect> kOneScreen{{0, 0, 1920, 1080}};
const std::vector<ScreenRect> kTwoScreens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoredPosition,
    ::testing::Values(
        PositionCase{"a_little_off_the_left_edge_stays", {-5, 20, 408, 300}, kOneScreen, -5, 20},
        PositionCase{"forty_pixels_of_strip_on_the_screen_stay", {-368, 20, 408, 300}, kOneScreen, -368, 20},
        PositionCase{"thirty_nine_are_too_few", {-369, 20, 408, 300}, kOneScreen, 0, 20},
        PositionCase{"strip_half_above_the_screen_is_moved_down", {100, -10, 408, 300}, kOneScreen, 100, 0},
        PositionCase{"strip_below_the_bottom_is_moved_up", {100, 1070, 408, 300}, kOneScreen, 100, 780},
        PositionCase{"far_away_comes_to_the_nearest_corner", {30000, 30000, 408, 300}, kOneScreen, 1512, 780},
        PositionCase{"on_the_second_screen_stays", {3000, 100, 408, 300}, kTwoScreens, 3000, 100},
        PositionCase{"right_of_the_second_screen_comes_onto_it", {3500, 100, 408, 300}, kTwoScreens, 2792, 100},
        PositionCase{"under_the_shorter_second_screen_comes_onto_it", {2500, 1050, 408, 300}, kTwoScreens, 2500,
                     724},
        PositionCase{"strip_across_two_screens_with_enough_on_one_stays", {1900, 500, 408, 300}, kTwoScreens, 1900,
                     500},
        PositionCase{"taller_than_the_screen_goes_to_its_top", {50, 2000, 408, 2000}, kOneScreen, 50, 0},
        PositionCase{"no_screens_leaves_it", {30000, 30000, 408, 300}, {}, 30000, 30000}),
    [](const ::testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessoval
