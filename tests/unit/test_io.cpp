// Checked files: the standard texts, extension replacement, existence and size, files replaced whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "io/FileSystem.h"
#include "io/InOutError.h"
#include "io/TextFile.h"
#include "tests/support/FatMount.h"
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

TEST(InOutError, SystemWordsFollowOnlyABareNumber)
{
    const std::pair<InOutError, const char*> cases[] = {
        {InOutError::fromErrno(ELOOP), "I/O error 40 (Too many levels of symbolic links)"},
        {InOutError::fromErrno(ENAMETOOLONG), "I/O error 36 (File name too long)"},
        {InOutError::fromErrno(EIO), "I/O error 5 (Input/output error)"},
        {InOutError::fromErrno(ENOSPC), "Disk full"},
        {InOutError::fromErrno(ENOENT), "File not found"},
        {InOutError::readBeyondEndOfFile(), "Read beyond end of file"},
        {InOutError::invalidNumericInput(), "Invalid numeric input"},
        {InOutError("File exists", EEXIST), "File exists"},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(error.withSystemWords(), text) << error.what();
    // The plain text, which the desktop program shows, stays a bare number.
    EXPECT_STREQ(InOutError::fromErrno(ELOOP).what(), "I/O error 40");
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

TEST_F(Files, OutputsAreOneFileByTheirFolderAndNameNotTheirText)
{
    fs::create_directory(path("real"));
    fs::create_symlink(".", path("here"));
    fs::create_symlink("real", path("there"));
    fs::create_symlink("real/b.Pcb", path("link.Pcb"));
    fs::create_symlink("hop.Pcb", path("real/a.Pcb"));
    fs::create_symlink("b.Pcb", path("real/hop.Pcb"));
    const std::pair<std::string, std::string> same[] = {
        {path("a.Pcb"), path("here/a.Pcb")},
        {path("a.Pcb"), path("here/here/./a.Pcb")},
        {path("real/x.Pcb"), path("there/x.Pcb")},
        {path("real/x.Pcb"), path("here/there/../real/x.Pcb")},
        // Links followed to the name they end at, dangling or not.
        {path("link.Pcb"), path("real/b.Pcb")},
        {path("real/a.Pcb"), path("there/b.Pcb")},
        // A folder that does not exist: by the text made absolute and normal.
        {path("missing/x.Pcb"), path("missing/../missing/x.Pcb")},
    };
    for (const auto& [first, second] : same)
        EXPECT_EQ(IdentityOfOutput(first), IdentityOfOutput(second)) << first << " and " << second;
    const std::pair<std::string, std::string> different[] = {
        {path("a.Pcb"), path("real/a.Pcb")},
        {path("a.Pcb"), path("A.Pcb")},
        {path("a.Pcb"), path("a.pcb")},
        {path("missing/x.Pcb"), path("real/x.Pcb")},
    };
    for (const auto& [first, second] : different)
        EXPECT_NE(IdentityOfOutput(first), IdentityOfOutput(second)) << first << " and " << second;
}

TEST_F(Files, WithoutLinksOrNoReplaceRenamesTheNameIsReservedForTheWork)
{
    testing::FatMount fat(folder_);
    if (!fat.mounted())
        GTEST_SKIP() << fat.whyNot();
    const std::string target = (fat.path() / "board.Pcb").string();
    auto names = [&fat] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(fat.path()))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    auto slurp = [](const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    // While the work goes on the name is an empty file of ours; the finished file takes its place.
    {
        ReplacingFile replacing(target, false);
        EXPECT_EQ(fs::file_size(target), 0u);
        replacing.file().write("board");
        replacing.commit(false);
    }
    EXPECT_EQ(slurp(target), "board");
    EXPECT_EQ(names(), std::vector<std::string>{"board.Pcb"});
    EXPECT_THROW(ReplacingFile(target, false), InOutError);
    EXPECT_EQ(slurp(target), "board");

    // A run that fails or is given up removes the reservation, and its temporary file.
    const std::string other = (fat.path() / "other.Pcb").string();
    {
        ReplacingFile abandoned(other, false);
        abandoned.file().write("half");
    }
    EXPECT_EQ(names(), std::vector<std::string>{"board.Pcb"});

    // What someone else wrote into the reserved name meanwhile is kept, never renamed over.
    {
        ReplacingFile replacing(other, false);
        replacing.file().write("mine");
        std::ofstream(other) << "theirs";
        try {
            replacing.commit(false);
            ADD_FAILURE() << "the other writer's file was replaced";
        } catch (const InOutError& error) {
            EXPECT_STREQ(error.what(), "File exists");
        }
    }
    EXPECT_EQ(slurp(other), "theirs");

    // Replacing needs no reservation.
    {
        ReplacingFile replacing(target);
        replacing.file().write("again");
        replacing.commit();
    }
    EXPECT_EQ(slurp(target), "again");
    EXPECT_EQ(names(), (std::vector<std::string>{"board.Pcb", "other.Pcb"}));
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
