// Where tessoval-convert's board goes: devices, FIFOs, folders, links, modes, the picture itself, long names,
// standard output, and what is left after a signal ends the run half-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/BmpEncoder.h"
#include "tests/support/FatMount.h"
#include "tests/support/GridPicture.h"
#include "tests/support/Lettering.h"
#include "tests/support/ReferenceBoard.h"
#include "tests/support/ConverterRun.h"
#include "tests/support/TestFolder.h"

namespace tessoval {
namespace {

namespace fs = std::filesystem;

// The unprivileged user the runs that must not rely on privilege switch to when the tests run as root.
constexpr const char* kUnprivileged = "setpriv --reuid=65534 --regid=65534 --clear-groups --";

using testing::FileText;

// Runs the converter against many kinds of output target and checks its exit status, its exact
// messages and what the folder holds afterwards. The fixture makes a folder with the picture
// logo.bmp and keeps in board_ the bytes a good run must write. The converter runs in work_, which
// a helper may move onto a mount inside the folder; that move has to come before a test makes
// files through at(), or they stay behind in the old place. Table-driven suites build on the
// fixture, and the signal suite forks the converter itself so that it can stop it in mid-write.
// Tests whose devices or mounts cannot be had are skipped.
bool IsRoot()
{
    return ::geteuid() == 0;
}

using Result = testing::ConverterRun;

// work_ starts with logo.bmp as its one picture, on a mount as well, so tests can compare files()
// with an exact list and catch anything left over.
class OutputTarget : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testing::TestFolder("tessoval-out");
        // Clears what a run that never reached TearDown may have left at this path.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // Open to the unprivileged user too.
        fs::permissions(folder_, fs::perms::all);
        // Has to be set before the first at(), which builds its paths from it.
        work_ = folder_;
        std::ofstream(at("logo.bmp"), std::ios::binary)
            << testing::EncodeBmp(testing::LetteringRows(), testing::BmpEncoding::OneBit);
        // Made from the same rows as the picture; change the two together.
        board_ = testing::ReferenceBoard(testing::GridPicture(testing::LetteringRows()), {1, 1});
    }
    void TearDown() override
    {
        // The mount goes before the folder: remove_all would otherwise delete through it and then
        // fail on the busy mount point. fat_ is asked first because work_ differs from folder_ on
        // FAT too, and the umount command is meant for bindfs alone.
        if (fat_)
            fat_.reset();
        else if (work_ != folder_)
            std::system(("umount '" + work_.string() + "'").c_str());
        fs::remove_all(folder_);
    }

    fs::path at(const std::string& name) const { return work_ / name; }

    // Moves the work to a file system that offers no unnamed files and no RENAME_NOREPLACE (bindfs, a FUSE file
    // system over a folder of the test's own); false where it cannot be mounted.
    bool workWithoutUnnamedFiles()
    {
        // Checked from cheap to costly, and before anything is made, so a false here leaves the
        // fixture as SetUp left it.
        if (!IsRoot() || ::access("/dev/fuse", R_OK | W_OK) != 0 ||
            std::system("command -v bindfs >/dev/null 2>&1") != 0)
            return false;
        fs::create_directories(folder_ / "under");
        fs::create_directories(folder_ / "mounted");
        const std::string mount = "bindfs '" + (folder_ / "under").string() + "' '" + (folder_ / "mounted").string() + "'";
        if (std::system(mount.c_str()) != 0)
            return false;
        // Switched only once the mount is there: TearDown takes a work_ other than folder_ as the
        // sign that there is something to unmount.
        work_ = folder_ / "mounted";
        // Copied after the mount, since a file put into the mount point earlier would be hidden
        // beneath it.
        fs::copy_file(folder_ / "logo.bmp", at("logo.bmp"));
        return true;
    }

    // Moves the work to a FAT file system of the test's own (no hard links, no RENAME_NOREPLACE, no unnamed
    // files); an empty text where it is mounted, else why not.
    std::string workOnFat(int megabytes = 16)
    {
        fat_ = std::make_unique<testing::FatMount>(folder_, megabytes);
        if (!fat_->mounted()) {
            // The reason is copied out before reset() destroys the object that gave it. With fat_
            // empty and work_ unchanged, TearDown then has nothing to unmount.
            const std::string why = fat_->whyNot();
            fat_.reset();
            return why;
        }
        work_ = fat_->path();
        // Written, not copied: FAT takes no modes.
        std::ofstream(at("logo.bmp"), std::ios::binary) << FileText(folder_ / "logo.bmp");
        return "";
    }

    // Runs the converter in the folder; `prefix` goes before it (setpriv), `output` takes standard output.
    Result run(const std::string& arguments, const std::string& prefix = "", const std::string& output = "")
    {
        // The captured output lies outside work_, so it never shows up in files(). A caller's own
        // `output`, such as a device, is neither read back nor deleted.
        const std::string out = output.empty() ? "/tmp/tessoval-out-" + std::to_string(::getpid()) + ".txt" : output;
        const std::string err = "/tmp/tessoval-err-" + std::to_string(::getpid()) + ".txt";
        // `timeout` only catches a run that waits forever (on a FIFO no one reads).
        const std::string command = "cd '" + work_.string() + "' && timeout 60 " + prefix + " '" TESSOVAL_CONVERT
                                    "' " + arguments + " >'" + out + "' 2>'" + err + "' </dev/null";
        // A run that timeout has to end gives status 124, which no test here expects, so a hang
        // shows up as a wrong exit code.
        const int status = std::system(command.c_str());
        // Members in braces are initialised from left to right, and both texts are read before the
        // files are unlinked below.
        Result result{testing::ExitCode(status), output.empty() ? FileText(out) : "", FileText(err)};
        if (output.empty())
            ::unlink(out.c_str());
        ::unlink(err.c_str());
        return result;
    }

    // Lists the names directly in work_, hidden ones included, so a forgotten temporary file
    // counts; what lies in subfolders does not.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work_))
            names.push_back(entry.path().filename().string());
        // A directory is read in no set order. The sort is by byte, so "logo.Pcb" comes before
        // "logo.bmp".
        std::sort(names.begin(), names.end());
        return names;
    }

    // Follows links: for a link this is the mode of the file it leads to.
    fs::perms modeOf(const std::string& name) const { return fs::status(at(name)).permissions(); }

    // A copy of a character device (1, 3 is null, 1, 7 is full) in the test's folder.
    void makeDevice(const std::string& name, unsigned minor) const
    {
        // Making a device node takes privilege, so callers ask IsRoot() first. A failed ASSERT
        // leaves only this helper, not the test that called it.
        ASSERT_EQ(::mknod(at(name).c_str(), S_IFCHR | 0666, makedev(1, minor)), 0) << std::strerror(errno);
    }

    fs::path folder_;
    fs::path work_;  // where the converter runs: the folder, or a mount inside it
    std::string board_;
    // Set only while work_ is on a FAT mount; TearDown goes by that.
    std::unique_ptr<testing::FatMount> fat_;
};

// One kind of OUT, made before the run with --force, and what must hold afterwards.
struct TargetCase {
    const char* name;
    bool needsRoot;
    // Runs after SetUp and before the converter, and leaves the target at out.Pcb.
    std::function<void(OutputTarget&)> make;
    int exitCode;
    // Compared with the whole of standard error, so an empty text demands silence.
    const char* message;  // standard error after "tessoval-convert: OUT: ", empty for none
    std::function<void(OutputTarget&)> check;
};

// The fixture's members are protected, out of reach for lambdas written outside the class, and the
// using lines make them public here. TargetCase comes before this class and can name only
// OutputTarget, hence the cast in each lambda. The cast holds because make and check are called
// only from this suite's test body, with its own object.
class OutputTargetKinds : public OutputTarget, public ::testing::WithParamInterface<TargetCase> {
public:
    // The test fixture's helpers for the table's lambdas.
    using OutputTarget::at;
    using OutputTarget::board_;
    using OutputTarget::makeDevice;
    using OutputTarget::modeOf;
};

TEST_P(OutputTargetKinds, ForcedOntoIt)
{
    const TargetCase& target = GetParam();
    if (target.needsRoot && !IsRoot())
        GTEST_SKIP() << "making device nodes needs root";
    // A failed ASSERT in here ends only the lambda, and the converter still runs.
    target.make(*this);
    Result result = run("--force --quiet -o out.Pcb logo.bmp");
    EXPECT_EQ(result.exitCode, target.exitCode) << result.err;
    // The first character is the terminating zero when the message is empty, and then nothing at
    // all may be printed.
    EXPECT_EQ(result.err, *target.message ? std::string("tessoval-convert: out.Pcb: ") + target.message + "\n" : "");
    target.check(*this);
    // Temporary files have names that begin with a dot. This looks in work_ only; a case that
    // writes into another folder has to count the files there itself.
    for (const std::string& name : files())
        EXPECT_FALSE(name.starts_with(".")) << "left behind: " << name;
}

// lstat looks at the name itself. A board renamed over the device would show here as a regular
// file, even though the run had reported success.
const auto kKeepsDevice = [](OutputTarget& test) {
    struct stat info {};
    ASSERT_EQ(::lstat(static_cast<OutputTargetKinds&>(test).at("out.Pcb").c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
};

// The lambdas run inside the tests, not while the table is built. Each case's name becomes part of
// a test name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OutputTargetKinds,
    ::testing::Values(
        TargetCase{"null_device_is_written_into", true,
                   [](OutputTarget& t) { static_cast<OutputTargetKinds&>(t).makeDevice("out.Pcb", 3); }, 0, "",
                   kKeepsDevice},
        TargetCase{"full_device_reports_a_full_disk", true,
                   [](OutputTarget& t) { static_cast<OutputTargetKinds&>(t).makeDevice("out.Pcb", 7); }, 1,
                   "Disk full", kKeepsDevice},
        TargetCase{"fifo_without_a_reader_is_refused_at_once", false,
                   [](OutputTarget& t) {
                       // Nobody opens this FIFO for reading. A plain open for writing would wait
                       // for a reader until run()'s timeout, while a non-blocking one fails at
                       // once.
                       ASSERT_EQ(::mkfifo(static_cast<OutputTargetKinds&>(t).at("out.Pcb").c_str(), 0644), 0);
                   },
                   1, "File access denied",
                   [](OutputTarget& t) {
                       EXPECT_TRUE(fs::is_fifo(fs::symlink_status(static_cast<OutputTargetKinds&>(t).at("out.Pcb"))));
                   }},
        TargetCase{"folder_is_refused", false,
                   [](OutputTarget& t) { fs::create_directory(static_cast<OutputTargetKinds&>(t).at("out.Pcb")); }, 1,
                   "File access denied",
                   [](OutputTarget& t) {
                       // An empty folder shows that no board and no temporary file was put inside
                       // it.
                       EXPECT_TRUE(fs::is_empty(static_cast<OutputTargetKinds&>(t).at("out.Pcb")));
                   }},
        TargetCase{"private_file_stays_private", false,
                   [](OutputTarget& t) {
                       auto& test = static_cast<OutputTargetKinds&>(t);
                       std::ofstream(test.at("out.Pcb")) << "old";
                       // Mode 0600. A file newly made under a common umask would be readable by
                       // others, so finding 0600 afterwards means the old mode was carried over.
                       fs::permissions(test.at("out.Pcb"), fs::perms::owner_read | fs::perms::owner_write);
                   },
                   0, "",
                   [](OutputTarget& t) {
                       auto& test = static_cast<OutputTargetKinds&>(t);
                       EXPECT_EQ(FileText(test.at("out.Pcb")), test.board_);
                       EXPECT_EQ(test.modeOf("out.Pcb"), fs::perms::owner_read | fs::perms::owner_write);
                   }},
        TargetCase{"read_only_file_keeps_its_mode_and_gains_owner_write", false,
                   [](OutputTarget& t) {
                       auto& test = static_cast<OutputTargetKinds&>(t);
                       std::ofstream(test.at("out.Pcb")) << "old";
                       // Mode 0441, an unlikely mix, so that a fixed default cannot pass for the
                       // old mode.
                       fs::permissions(test.at("out.Pcb"), fs::perms::owner_read | fs::perms::group_read |
                                                               fs::perms::others_exec);
                   },
                   0, "",
                   [](OutputTarget& t) {
                       auto& test = static_cast<OutputTargetKinds&>(t);
                       EXPECT_EQ(FileText(test.at("out.Pcb")), test.board_);
                       // 0441 with the owner's write bit, 0200, added is 0641.
                       EXPECT_EQ(test.modeOf("out.Pcb"), fs::perms::owner_read | fs::perms::owner_write |
                                                             fs::perms::group_read | fs::perms::others_exec);
                   }},
        TargetCase{"link_is_kept_and_its_target_replaced", false,
                   [](OutputTarget& t) {
                       auto& test = static_cast<OutputTargetKinds&>(t);
                       fs::create_directory(test.at("real"));
                       std::ofstream(test.at("real/board.Pcb")) << "old";
                       fs::permissions(test.at("real/board.Pcb"), fs::perms::owner_read | fs::perms::owner_write);
                       // A chain: a relative link to a link in another folder.
                       fs::create_symlink("real/hop", test.at("out.Pcb"));
                       // A relative link counts from the folder it lies in, so this one means
                       // real/board.Pcb. Taken from the converter's own folder it would lead to a
                       // new board.Pcb beside the picture.
                       fs::create_symlink("board.Pcb", test.at("real/hop"));
                   },
                   0, "",
                   [](OutputTarget& t) {
                       auto& test = static_cast<OutputTargetKinds&>(t);
                       EXPECT_EQ(fs::read_symlink(test.at("out.Pcb")), "real/hop");
                       EXPECT_EQ(fs::read_symlink(test.at("real/hop")), "board.Pcb");
                       EXPECT_EQ(FileText(test.at("real/board.Pcb")), test.board_);
                       EXPECT_EQ(test.modeOf("real/board.Pcb"), fs::perms::owner_read | fs::perms::owner_write);
                       // Just the link and the board: the temporary file, if there was one in this
                       // folder, is gone.
                       EXPECT_EQ(std::distance(fs::directory_iterator(test.at("real")), fs::directory_iterator()), 2);
                   }},
        TargetCase{"dangling_link_gets_its_target_made", false,
                   [](OutputTarget& t) {
                       // The target does not exist yet, so following the link has to end in making
                       // made.Pcb, not in an error or in replacing the link.
                       fs::create_symlink("made.Pcb", static_cast<OutputTargetKinds&>(t).at("out.Pcb"));
                   },
                   0, "",
                   [](OutputTarget& t) {
                       auto& test = static_cast<OutputTargetKinds&>(t);
                       EXPECT_TRUE(fs::is_symlink(test.at("out.Pcb")));
                       EXPECT_EQ(FileText(test.at("made.Pcb")), test.board_);
                   }},
        TargetCase{"hard_link_to_the_picture_is_refused", false,
                   [](OutputTarget& t) {
                       auto& test = static_cast<OutputTargetKinds&>(t);
                       // Two names for one file, with no link to follow: only the file's identity,
                       // not its path, tells that this is the picture.
                       fs::create_hard_link(test.at("logo.bmp"), test.at("out.Pcb"));
                   },
                   1, "Same file as the picture",
                   [](OutputTarget& t) {
                       auto& test = static_cast<OutputTargetKinds&>(t);
                       // Encoded afresh from the rows, so any change to the picture's bytes would
                       // show.
                       EXPECT_EQ(FileText(test.at("logo.bmp")),
                                 testing::EncodeBmp(testing::LetteringRows(), testing::BmpEncoding::OneBit));
                   }},
        TargetCase{"link_to_the_picture_is_refused", false,
                   [](OutputTarget& t) {
                       fs::create_symlink("logo.bmp", static_cast<OutputTargetKinds&>(t).at("out.Pcb"));
                   },
                   1, "Same file as the picture",
                   [](OutputTarget& t) {
                       auto& test = static_cast<OutputTargetKinds&>(t);
                       EXPECT_EQ(FileText(test.at("logo.bmp")),
                                 testing::EncodeBmp(testing::LetteringRows(), testing::BmpEncoding::OneBit));
                   }}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

TEST_F(OutputTarget, FifoWithAReaderGetsTheBoard)
{
    ASSERT_EQ(::mkfifo(at("out.Pcb").c_str(), 0644), 0);
    // Held open for reading (and writing, so that it never reads as ended); the board fits the pipe's buffer.
    const int fifo = ::open(at("out.Pcb").c_str(), O_RDWR | O_NONBLOCK);
    // Linux opens a FIFO for reading and writing without waiting for another side, so the reader
    // is in place before the converter starts.
    ASSERT_GE(fifo, 0);
    // Linux pipes hold 65 536 bytes by default. Nothing is read until the run has ended, so a
    // larger board would block the converter until the timeout.
    ASSERT_LT(board_.size(), 65536u);
    Result result = run("--force --quiet -o out.Pcb logo.bmp");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // One byte more than the board, so that surplus output makes the text longer and the
    // comparison fails.
    std::string received(board_.size() + 1, '\0');
    const ssize_t got = ::read(fifo, received.data(), received.size());
    ::close(fifo);
    // The descriptor is non-blocking: an empty pipe gives -1 instead of waiting, and that becomes
    // an empty text here.
    received.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    EXPECT_EQ(received, board_);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(at("out.Pcb"))));
}

TEST_F(OutputTarget, WithoutForceNothingThatExistsIsTouched)
{
    std::vector<std::string> names{"folder.Pcb", "fifo.Pcb", "dangling.Pcb"};
    fs::create_directory(at("folder.Pcb"));
    ASSERT_EQ(::mkfifo(at("fifo.Pcb").c_str(), 0644), 0);
    // A link to nothing still takes up its name. Writing through it would make nowhere.Pcb, which
    // the comparison of files() at the end would catch.
    fs::create_symlink("nowhere.Pcb", at("dangling.Pcb"));
    if (IsRoot()) {
        makeDevice("null.Pcb", 3);
        names.push_back("null.Pcb");
    }
    const std::vector<std::string> before = files();
    for (const std::string& name : names) {
        Result result = run("-o " + name + " logo.bmp");
        EXPECT_EQ(result.exitCode, 1) << name;
        EXPECT_EQ(result.err, "tessoval-convert: " + name + ": File exists (use --force to overwrite)\n");
    }
    EXPECT_EQ(files(), before);
}

TEST_F(OutputTarget, ThePictureItselfIsRefusedEvenWithForce)
{
    // Read before the run, so that a picture emptied or overwritten on the way to the error would
    // be noticed.
    const std::string picture = FileText(at("logo.bmp"));
    Result result = run("--force -o logo.bmp logo.bmp");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "tessoval-convert: logo.bmp: Same file as the picture\n");
    EXPECT_EQ(FileText(at("logo.bmp")), picture);
}

TEST_F(OutputTarget, NamesOfTheFileSystemsFullLengthWork)
{
    const long longest = ::pathconf(work_.c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 10);
    // With a limit of 255 this is 251 letters and the 4 characters of ".Pcb". A temporary name
    // made by adding to the board's name would be too long.
    const std::string name = std::string(static_cast<std::size_t>(longest) - 4, 'n') + ".Pcb";
    Result created = run("--quiet -o " + name + " logo.bmp");
    EXPECT_EQ(created.exitCode, 0) << created.err;
    // Creating and replacing may take different ways to the final name, so both are tried at full
    // length.
    Result replaced = run("--force --quiet -o " + name + " logo.bmp");
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(FileText(at(name)), board_);
    EXPECT_EQ(files(), (std::vector<std::string>{"logo.bmp", name}));
}

TEST_F(OutputTarget, UnprivilegedUserCreatesAndReplaces)
{
    if (!IsRoot())
        GTEST_SKIP() << "already unprivileged: every other test runs this way";
    // The folder was opened to everyone in SetUp, so this user can make files in it.
    Result created = run("--quiet -o new.Pcb logo.bmp", kUnprivileged);
    EXPECT_EQ(created.exitCode, 0) << created.err;
    Result replaced = run("--force --quiet -o new.Pcb logo.bmp", kUnprivileged);
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(FileText(at("new.Pcb")), board_);
    // Only the owner's write bit is checked, since the rest of a new file's mode depends on the
    // umask.
    EXPECT_EQ(fs::status(at("new.Pcb")).permissions() & fs::perms::owner_write, fs::perms::owner_write);
    EXPECT_EQ(files(), (std::vector<std::string>{"logo.bmp", "new.Pcb"}));
}

TEST_F(OutputTarget, FailedWriteOfTheSummaryLineFails)
{
    if (!IsRoot())
        GTEST_SKIP() << "making device nodes needs root";
    // Every write to this device fails for lack of space.
    makeDevice("full", 7);
    // 10 mil: no warning about narrow tracks comes before the message.
    Result result = run("--width 10 logo.bmp", "", at("full").string());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "tessoval-convert: standard output: Disk full\n");
    // With "-o -" the board itself goes to standard output, so here its own bytes meet the full
    // device, not just the summary line. The logo.Pcb that the first run may have left is not in
    // the way.
    Result board = run("--width 10 -o - logo.bmp", "", at("full").string());
    EXPECT_EQ(board.exitCode, 1);
    EXPECT_EQ(board.err, "tessoval-convert: standard output: Disk full\n");
    Result version = run("--version", "", at("full").string());
    EXPECT_EQ(version.exitCode, 1);
}

TEST_F(OutputTarget, WithoutUnnamedFilesOrRenameNoReplaceTheSameRulesHold)
{
    // Comes first because it moves work_, and every at() below has to mean the mount.
    if (!workWithoutUnnamedFiles())
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    Result created = run("--quiet -o new.Pcb logo.bmp");
    EXPECT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(FileText(at("new.Pcb")), board_);
    Result refused = run("-o new.Pcb logo.bmp");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "tessoval-convert: new.Pcb: File exists (use --force to overwrite)\n");

    std::ofstream(at("private.Pcb")) << "old";
    fs::permissions(at("private.Pcb"), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("private.Pcb", at("link.Pcb"));
    // Replaces through the link: the link stays a link, and private.Pcb takes the board and keeps
    // its 0600.
    Result replaced = run("--force --quiet -o link.Pcb logo.bmp");
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_TRUE(fs::is_symlink(at("link.Pcb")));
    EXPECT_EQ(FileText(at("private.Pcb")), board_);
    EXPECT_EQ(modeOf("private.Pcb"), fs::perms::owner_read | fs::perms::owner_write);

    // The complete list, so a temporary file left behind by any of the three runs would fail it.
    EXPECT_EQ(files(), (std::vector<std::string>{"link.Pcb", "logo.bmp", "new.Pcb", "private.Pcb"}));
}

TEST_F(OutputTarget, OnFatWithoutLinksOrNoReplaceRenamesTheSameRulesHold)
{
    if (const std::string whyNot = workOnFat(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    // Without -o the board takes the picture's name, logo.Pcb.
    Result created = run("--quiet logo.bmp");
    EXPECT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(FileText(at("logo.Pcb")), board_);
    Result refused = run("--quiet logo.bmp");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "tessoval-convert: logo.Pcb: File exists (use --force to overwrite)\n");
    // The first run has already left the right board here. Other contents make sure that the
    // forced run really writes.
    std::ofstream(at("logo.Pcb")) << "old";
    Result replaced = run("--force --quiet logo.bmp");
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(FileText(at("logo.Pcb")), board_);
    EXPECT_EQ(files(), (std::vector<std::string>{"logo.Pcb", "logo.bmp"}));
}

TEST_F(OutputTarget, OnFatAFailedRunRemovesTheNameItReserved)
{
    // A picture whose board is far larger than the file system: every other pixel is ink.
    std::vector<std::string> rows(600, std::string(600, '.'));
    // Row y has ink from column y % 2 on, a chessboard: 180 000 ink pixels, none with another
    // beside, above or below it. A volume of 1 MiB has less than 6 bytes for each.
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = y % 2; x < rows[y].size(); x += 2)
            rows[y][x] = '#';
    // Written to folder_ before the mount, so the picture takes none of the small volume's space;
    // the run names it by its full path.
    std::ofstream(folder_ / "big.bmp", std::ios::binary) << testing::EncodeBmp(rows, testing::BmpEncoding::OneBit);
    if (const std::string whyNot = workOnFat(1); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const std::vector<std::string> before = files();
    Result result = run("--quiet -o big.Pcb '" + (folder_ / "big.bmp").string() + "'");
    EXPECT_EQ(result.exitCode, 1);
    // fusefat reports its full disk as EPERM; the volume, asked afterwards, is full.
    EXPECT_EQ(result.err, "tessoval-convert: big.Pcb: Disk full\n");
    // Neither the reserved big.Pcb nor a temporary file may be left on the volume.
    EXPECT_EQ(files(), before);
}

// Pictures whose boards would be one file, found by the file's identity whatever the names' text.
struct SameBoardCase {
    const char* name;
    const char* arguments;
    // Standard error must be just this text, framed by the converter's name and the hint to use
    // --help.
    const char* message;
};

class OutputTargetSameBoard : public OutputTarget, public ::testing::WithParamInterface<SameBoardCase> {};

TEST_P(OutputTargetSameBoard, IsAUsageErrorBeforeAnyFileIsWritten)
{
    // here/logo.png is thus logo.png in the folder itself, and its board would be the same
    // logo.Pcb as that of logo.bmp.
    fs::create_symlink(".", at("here"));
    fs::create_directory(at("real"));
    fs::create_symlink("real", at("there"));
    // logo.Pcb does not exist, so the clash has to be found through a link that leads to nothing
    // yet.
    fs::create_symlink("logo.Pcb", at("other.Pcb"));
    for (const char* copy : {"logo.png", "other.bmp", "real/logo.bmp", "real/logo.gif"})
        fs::copy_file(at("logo.bmp"), at(copy));
    const std::vector<std::string> before = files();
    Result result = run(GetParam().arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err,
              std::string("tessoval-convert: ") + GetParam().message + "\nTry 'tessoval-convert --help'.\n");
    EXPECT_EQ(files(), before);
    // The two pictures copied there and nothing else; files() does not look into this folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(at("real")), fs::directory_iterator()), 2);
}

// The message names the shared board by the path it has from the second picture, as in
// here/logo.Pcb.
INSTANTIATE_TEST_SUITE_P(
    Identity, OutputTargetSameBoard,
    ::testing::Values(
        SameBoardCase{"link_to_the_folder_forced", "--force logo.bmp here/logo.png",
                      "logo.bmp and here/logo.png would both write here/logo.Pcb"},
        SameBoardCase{"link_to_the_folder", "logo.bmp here/logo.png",
                      "logo.bmp and here/logo.png would both write here/logo.Pcb"},
        SameBoardCase{"link_to_the_board", "--force logo.bmp other.bmp",
                      "logo.bmp and other.bmp would both write other.Pcb"},
        SameBoardCase{"two_ways_into_one_folder", "--format svg real/logo.bmp there/logo.gif",
                      "real/logo.bmp and there/logo.gif would both write there/logo.svg"}),
    [](const ::testing::TestParamInfo<SameBoardCase>& info) { return std::string(info.param.name); });

TEST_F(OutputTarget, AnErrorNumberComesWithTheSystemsWords)
{
    // A link to itself can never be resolved: opening it fails with ELOOP, number 40 on Linux.
    fs::create_symlink("loop.bmp", at("loop.bmp"));
    Result loop = run("loop.bmp");
    EXPECT_EQ(loop.exitCode, 1);
    EXPECT_EQ(loop.err, "tessoval-convert: loop.bmp: I/O error 40 (Too many levels of symbolic links)\n");

    const long longest = ::pathconf(work_.c_str(), _PC_NAME_MAX);
    // Five characters over the limit, 260 where it is 255: ENAMETOOLONG, number 36 on Linux.
    const std::string name = std::string(static_cast<std::size_t>(longest) + 1, 'n') + ".Pcb";
    Result tooLong = run("-o " + name + " logo.bmp");
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_EQ(tooLong.err, "tessoval-convert: " + name + ": I/O error 36 (File name too long)\n");
    EXPECT_EQ(files(), (std::vector<std::string>{"logo.bmp", "loop.bmp"}));
}

// A signal while the board is being written: nothing is left beside the target, an old target stays whole.
struct SignalCase {
    const char* name;
    int signal;
    // An old big.Pcb is there before the run and must come through unchanged.
    bool replacing;
    bool withoutUnnamedFiles = false;  // so a named temporary file is written instead
    bool onFat = false;  // and, without --force, the board's name reserved as an empty file during the work
};

class OutputTargetSignals : public OutputTarget, public ::testing::WithParamInterface<SignalCase> {
protected:
    // Whether one of the process's descriptors is a file being written in the folder.
    bool writesInFolder(pid_t pid) const
    {
        // /proc has one link for each open descriptor. An unnamed file shows there too, under the
        // folder it was opened in, although no listing of that folder has it.
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fds, error)) {
            // A descriptor may be closed between the listing and this call; the error then gives
            // an empty path, which matches nothing.
            const std::string target = fs::read_symlink(entry.path(), error).string();
            // The picture is left out because the converter may have it open for reading. /proc
            // gives resolved paths, so the prefix fits only while work_ has no links in it.
            if (target.starts_with(work_.string() + "/") && target != at("big.bmp").string())
                return true;
        }
        return false;
    }
};

TEST_P(OutputTargetSignals, LeaveNoTemporaryFile)
{
    const SignalCase& signalCase = GetParam();
    if (signalCase.withoutUnnamedFiles && !workWithoutUnnamedFiles())
        GTEST_SKIP() << "needs root, /dev/fuse and bindfs";
    if (signalCase.onFat)
        if (const std::string whyNot = workOnFat(64); !whyNot.empty())
            GTEST_SKIP() << whyNot;
    // A picture whose board takes a while to write: every other pixel is ink.
    std::vector<std::string> rows(3000, std::string(3000, '.'));
    // 3000 x 3000 pixels with 4 500 000 of them ink, to give the loop below time to catch the run
    // while it writes.
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = y % 2; x < rows[y].size(); x += 2)
            rows[y][x] = '#';
    std::ofstream(at("big.bmp"), std::ios::binary) << testing::EncodeBmp(rows, testing::BmpEncoding::OneBit);
    if (signalCase.replacing)
        std::ofstream(at("big.Pcb")) << "old";
    // Taken after the picture and any old board are in place: the folder must look just like this
    // both during and after the run.
    const std::vector<std::string> before = files();

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child only calls exec or _exit, so it never goes on with the tests or flushes the
    // parent's buffers a second time.
    if (pid == 0) {
        if (::chdir(work_.c_str()) != 0)
            ::_exit(127);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        // setpriv turns into the converter by exec, so pid is the converter's own in every branch
        // and the signals reach it directly. On FAT --force is left out, since only then is the
        // name reserved.
        const char* convert = TESSOVAL_CONVERT;
        // As root, as an unprivileged user: naming an unnamed file must not need privilege.
        if (IsRoot() && !signalCase.withoutUnnamedFiles && !signalCase.onFat)
            ::execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", convert,
                     "--force", "big.bmp", static_cast<char*>(nullptr));
        else if (signalCase.onFat)
            ::execl(convert, convert, "big.bmp", static_cast<char*>(nullptr));
        else
            ::execl(convert, convert, "--force", "big.bmp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bool caught = false;
    // Bounds the wait for a run that neither writes nor ends. The loop does not sleep, so as not
    // to miss the time of writing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!caught && std::chrono::steady_clock::now() < deadline) {
        // On FAT the reserved name has to be there as well. SIGSTOP cannot be caught or ignored,
        // so the run is held in mid-write while the folder is looked at.
        if (writesInFolder(pid) && (!signalCase.onFat || fs::exists(at("big.Pcb")))) {
            ::kill(pid, SIGSTOP);
            caught = true;
            break;
        }
        int status = 0;
        // The child has ended already, finished or never started, so caught stays false and the
        // assertion below reports it.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            break;
    }
    ASSERT_TRUE(caught) << "the run ended before it could be interrupted";
    std::vector<std::string> whileWriting = files();
    if (signalCase.onFat) {
        const auto reserved = std::find(whileWriting.begin(), whileWriting.end(), "big.Pcb");
        ASSERT_NE(reserved, whileWriting.end());
        // The reservation only holds the name; the board's bytes are going to the temporary file.
        EXPECT_EQ(fs::file_size(at("big.Pcb")), 0u);
        whileWriting.erase(reserved);
    }
    if (signalCase.withoutUnnamedFiles || signalCase.onFat) {
        // The one named temporary file, hidden and short.
        const auto temporary = std::find_if(whileWriting.begin(), whileWriting.end(),
                                            [](const std::string& name) { return name.starts_with(".tessoval-"); });
        ASSERT_NE(temporary, whileWriting.end());
        // ".tessoval-" is 10 characters and 8 more follow. The length does not depend on the
        // board's name, so even the longest name leaves room.
        EXPECT_EQ(temporary->size(), 18u) << *temporary;
        whileWriting.erase(temporary);
    }
    // With an unnamed file nothing was taken off the list, so the folder has to look untouched
    // even now.
    EXPECT_EQ(whileWriting, before) << "a name appeared while the board was being written";
    ::kill(pid, signalCase.signal);
    ::kill(pid, SIGCONT);
    // The signal was sent before SIGCONT, so it was already pending when the process woke, and the
    // run had no chance to finish its board first. SIGKILL works on a stopped process without
    // that.
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The process must die of the signal itself, so that its parent can tell. Cleaning up and then
    // leaving with an ordinary exit status would fail here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalCase.signal) << status;
    EXPECT_EQ(files(), before);
    if (signalCase.replacing) {
        EXPECT_EQ(FileText(at("big.Pcb")), "old");
    }
}

// SIGKILL is tried only with unnamed files, which vanish with the process. It leaves no chance to
// clean up, so a named temporary file or a reserved name would stay behind.
INSTANTIATE_TEST_SUITE_P(Signals, OutputTargetSignals,
                         ::testing::Values(SignalCase{"interrupt", SIGINT, false},
                                           SignalCase{"terminate", SIGTERM, false},
                                           SignalCase{"hang_up", SIGHUP, false},
                                           SignalCase{"kill", SIGKILL, false},
                                           SignalCase{"interrupt_replacing", SIGINT, true},
                                           SignalCase{"terminate_replacing", SIGTERM, true},
                                           SignalCase{"hang_up_replacing", SIGHUP, true},
                                           SignalCase{"kill_replacing", SIGKILL, true},
                                           SignalCase{"interrupt_named", SIGINT, false, true},
                                           SignalCase{"terminate_named", SIGTERM, false, true},
                                           SignalCase{"hang_up_named", SIGHUP, false, true},
                                           SignalCase{"interrupt_replacing_named", SIGINT, true, true},
                                           SignalCase{"interrupt_reserved_on_fat", SIGINT, false, false, true},
                                           SignalCase{"hang_up_reserved_on_fat", SIGHUP, false, false, true}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessoval
