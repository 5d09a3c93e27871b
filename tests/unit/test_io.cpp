// Checked files: the standard texts, extension replacement, existence and size, files replaced whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/io/FileSystem.h"
#include "platform/io/InOutError.h"
#include "platform/io/TextFile.h"
#include "tests/support/FileSizeLimit.h"

namespace tessoval {
namespace {

namespace fs = std::filesystem;

TEST(InOutError, StandardTexts)
{
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "File not found"},     {ENOTDIR, "Path not found"},   {EMFILE, "Too many open files"},
        {EACCES, "File access denied"}, {EPERM, "File access denied"}, {EROFS, "File access denied"},
        {EISDIR, "File access denied"}, {ENOSPC, "Disk full"},         {EDQUOT, "Disk full"},
        {EFBIG, "Disk full"},           {EIO, "I/O error 5"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(StandardIoText(code), text) << code;
}

TEST(ChangeFileExt, ReplacesTheLastDotAfterTheLastSlash)
{
    const char* cases[][3] = {
        {"/pics/logo.bmp", ".pcb", "/pics/logo.pcb"},
        {"/pics/board.txt", ".Pcb", "/pics/board.Pcb"},
        {"/pics/board", ".Pcb", "/pics/board.Pcb"},
        {"/my.pics/board", ".Pcb", "/my.pics/board.Pcb"},
        {"/pics/logo.old.bmp", ".Pcb", "/pics/logo.old.Pcb"},
        {"logo.", ".Pcb", "logo.Pcb"},
        {"C:\\pics\\logo.bmp", ".pcb", "C:\\pics\\logo.pcb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChangeFileExt(c[0], c[1]), c[2]) << c[0];
}

class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("tessoval-io-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string path(const std::string& name) const { return (folder_ / name).string(); }
    fs::path folder_;
};

TEST_F(Files, ExistenceAndSize)
{
    std::ofstream(path("a.txt")) << "12345";
    fs::create_directory(path("sub"));
    EXPECT_TRUE(FileExists(path("a.txt")));
    EXPECT_TRUE(FileExists(path("sub")));
    EXPECT_FALSE(FileExists(path("missing")));
    EXPECT_EQ(FileSizeOf(path("a.txt")), 5);
    EXPECT_THROW(FileSizeOf(path("missing")), InOutError);
}

TEST_F(Files, ReplacingFileLeavesTheTargetAloneUntilCommitted)
{
    std::ofstream(path("target")) << "old";
    {
        ReplacingFile replacing(path("target"));
        replacing.file().write("new");
    }
    EXPECT_EQ(fs::file_size(path("target")), 3u);
    std::ifstream in(path("target"));
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);

    ReplacingFile refused(path("target"));
    refused.file().write("new");
    try {
        refused.commit(false);
        FAIL();
    } catch (const InOutError& error) {
        EXPECT_STREQ(error.what(), "File exists");
    }
}

TEST_F(Files, FifoWithoutAReaderIsRefusedAndMeasuredWithoutWaiting)
{
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    try {
        TextFile::createOrTruncate(path("fifo"));
        FAIL() << "a FIFO without a reader was opened";
    } catch (const InOutError& error) {
        EXPECT_STREQ(error.what(), "File access denied");
    }
    EXPECT_EQ(FileSizeOf(path("fifo")), 0);
}

TEST_F(Files, SameFileFollowsLinks)
{
    std::ofstream(path("picture")) << "x";
    fs::create_symlink("picture", path("soft"));
    fs::create_hard_link(path("picture"), path("hard"));
    std::ofstream(path("other")) << "x";
    EXPECT_TRUE(SameFile(path("picture"), path("soft")));
    EXPECT_TRUE(SameFile(path("soft"), path("hard")));
    EXPECT_FALSE(SameFile(path("picture"), path("other")));
    EXPECT_FALSE(SameFile(path("picture"), path("missing")));
    EXPECT_EQ(FollowLinks(path("soft")), path("picture"));
    fs::create_symlink("loop", path("loop"));
    EXPECT_THROW(FollowLinks(path("loop")), InOutError);
}

TEST_F(Files, WriteBeyondTheFileSizeLimitIsADiskFull)
{
    std::string message;
    try {
        testing::FileSizeLimit limit(10);
        TextFile file = TextFile::createOrTruncate(path("big"));
        file.write(std::string(100, 'x'));
        file.close();
    } catch (const InOutError& error) {
        message = error.what();
    }
    EXPECT_EQ(message, "Disk full");
}

}  // namespace
}  // namespace tessoval
