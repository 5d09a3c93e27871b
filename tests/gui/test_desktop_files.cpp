// The desktop program's files wherever their names point: the board file of the Convert command onto devices,
// FIFOs, links and the picture itself; the settings file in place of which is a FIFO; options.conf as a FIFO, a
// link to a device or to a file elsewhere; both files on FAT; the window's restored position; and the program
// under a file size limit.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/gui/ProgramFixture.h"
#include "tests/support/FatMount.h"

using namespace tessoval;
using tessoval::testing::Program;

namespace {

namespace fs = std::filesystem;

// Whether the process is blocked waiting for input (an event loop with nothing to do), as the kernel reports the
// system call it is in.
bool WaitsForInput(pid_t pid)
{
    // The first field of this /proc entry is the number of the system call the process is blocked
    // in. A process that is running gives the word "running" instead, which toLong rejects below,
    // so it counts as not waiting.
    QFile file(QString("/proc/%1/syscall").arg(pid));
    // A process that has gone, or whose entry may not be read, counts as not waiting too; the
    // caller polls again until its own time limit.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool number = false;
    const long call = QString::fromLatin1(file.readAll()).section(' ', 0, 0).toLong(&number);
    if (!number)
        return false;
    // An idle event loop sits in one of the poll or epoll calls. Some architectures have no plain
    // poll or epoll_wait, hence the #ifdefs, while ppoll and epoll_pwait stand in the list
    // unconditionally.
    for (long waiting : {
#ifdef SYS_poll
             long{SYS_poll},
#endif
#ifdef SYS_epoll_wait
             long{SYS_epoll_wait},
#endif
             long{SYS_ppoll}, long{SYS_epoll_pwait}})
        if (call == waiting)
            return true;
    return false;
}

using testing::ReadAll;

// Loads a picture and converts it to `board`, answering Yes to an overwrite question.
void ConvertTo(Program& program, const QString& picture, const QString& board)
{
    // The answers are taken in turn: the open dialog takes the picture, the save dialog the board.
    // Assigning replaces anything left over from an earlier step.
    program.dialogs.fileAnswers = {picture, board};
    // The Yes stays in the queue when no question comes up, so a test learns whether one was asked
    // from dialogs.questions, not from here.
    program.dialogs.questionAnswers = {ModalResult::Yes};
    Pcb1->show();
    Pcb1->SpeedButton1Click();
    // Clicked, so that a failure reaches the error box as in the program.
    QTest::mouseClick(Pcb1->SpeedButton2, Qt::LeftButton);
}

}  // namespace

// Each test works through its own Program, whose two temporary folders keep the settings apart
// from the pictures and boards. Results are judged by what is left on disk, by the errors and
// questions the scripted dialogs recorded, and by the global option and statistics values. Windows
// have to be created with start() before Pcb1 is used, so files that start-up should find are put
// in place before that call.
class TestDesktopFiles : public QObject {
    Q_OBJECT

private slots:
    void boardOntoAFifoWithoutAReaderIsRefusedAtOnce()
    {
        Program program;
        program.start();
        // Opening a FIFO for writing blocks until a reader opens the other end, and none does
        // here. A plain open would hang the test instead of failing it.
        QVERIFY(::mkfifo(program.path("ink.Pcb").toLocal8Bit().constData(), 0644) == 0);
        ConvertTo(program, program.picture("ink.bmp", 8, 8, true), program.path("ink.Pcb"));
        QCOMPARE(program.dialogs.errors, QStringList{"Tessoval v2.0: File access denied"});
        QVERIFY(fs::is_fifo(fs::symlink_status(program.path("ink.Pcb").toStdString())));
        // The start itself counts as one use; the refused board adds neither to the files nor to
        // the bytes.
        QCOMPARE(Statistics, (UsageStatistics{1, 0, 0}));
    }

    void boardOntoACopyOfTheNullDeviceIsWrittenIntoAndCounted()
    {
        if (::geteuid() != 0)
            QSKIP("making device nodes needs root");
        Program program;
        program.start();
        const QString board = program.path("null.Pcb");
        // Major 1, minor 3 is the null device on Linux. With a node of its own in the work folder,
        // a program that replaced the device instead of writing into it would harm this copy, not
        // the system's /dev/null.
        QVERIFY(::mknod(board.toLocal8Bit().constData(), S_IFCHR | 0666, makedev(1, 3)) == 0);
        ConvertTo(program, program.picture("ink.bmp", 8, 8, true), board);
        QVERIFY(program.dialogs.errors.isEmpty());
        QCOMPARE(program.dialogs.questions.size(), 1);
        struct stat info {};
        // lstat looks at the name itself: a board written beside it and renamed over the node
        // would show up here as a regular file.
        QVERIFY(::lstat(board.toLocal8Bit().constData(), &info) == 0 && S_ISCHR(info.st_mode));
        // A device has no size to add.
        QCOMPARE(Statistics, (UsageStatistics{1, 1, 0}));
    }

    void boardThroughALinkReplacesItsTargetAndKeepsTheLinkAndTheMode()
    {
        Program program;
        program.start();
        const std::string target = program.path("private.Pcb").toStdString();
        { QFile file(QString::fromStdString(target)); QVERIFY(file.open(QIODevice::WriteOnly)); file.write("old"); }
        // Owner-only rights differ from what a newly created file usually gets, so a replacement
        // that did not carry the old mode over would be noticed at the end.
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
        // The link's text is relative and is resolved from the link's own folder, not from the
        // test's working directory.
        fs::create_symlink("private.Pcb", program.path("link.Pcb").toStdString());
        ConvertTo(program, program.picture("ink.bmp", 8, 8, true), program.path("link.Pcb"));
        QVERIFY(program.dialogs.errors.isEmpty());
        // A rename onto the link's name would have put a regular file here and left the old text
        // in the target; this check and the next tell the two apart.
        QVERIFY(fs::is_symlink(program.path("link.Pcb").toStdString()));
        QVERIFY(ReadAll(QString::fromStdString(target)).startsWith("PCB FILE 4\r\n"));
        QCOMPARE(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }

    void boardThatIsThePictureIsRefusedBeforeTheQuestion()
    {
        Program program;
        program.start();
        const QString picture = program.picture("ink.bmp", 8, 8, true);
        const QByteArray bytes = ReadAll(picture);
        // The two names differ, ink.Pcb and ink.bmp, but lead to one file. Comparing the names as
        // text would not find that out, and writing the board would destroy the picture.
        fs::create_symlink("ink.bmp", program.path("ink.Pcb").toStdString());
        ConvertTo(program, picture, program.path("ink.Pcb"));
        QCOMPARE(program.dialogs.errors, QStringList{"Tessoval v2.0: Same file as the picture"});
        // The Yes queued by ConvertTo was not used: asking to overwrite would be pointless for a
        // board that is refused whatever the answer.
        QVERIFY(program.dialogs.questions.isEmpty());
        QCOMPARE(ReadAll(picture), bytes);
        QCOMPARE(Statistics, (UsageStatistics{1, 0, 0}));
    }

    void restoredPositionOffEveryScreenIsMovedOntoTheNearest()
    {
        const QByteArray rest = "\r\n\r\n[Value]\r\nLayer = 1\r\nThick = 1\r\n\r\n[sum]\r\nfiles = 0\r\nsizes = 0\r\nnum = 0\r\n";
        {
            // The inner block ends the first Program, windows and folders included, before the
            // second one starts. Its position of -5 is slightly off the left edge and has to be
            // kept as it is, so the correction must not touch a window that is still within reach.
            Program program;
            program.storeSettings("[Tessoval v2.0]\r\nPosition = -5   20" + rest);
            program.start();
            QCOMPARE(Pcb1->left(), -5);
            QCOMPARE(Pcb1->top(), 20);
        }
        Program program;
        program.storeSettings("[Tessoval v2.0]\r\nPosition = 30000   30000" + rest);
        program.start();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // It is not enough for the corner to be on the screen: an area of 40 by 20 pixels from it
        // has to fit, so that a corner on the last pixel would fail.
        QVERIFY2(screen.contains(QRect(Pcb1->left(), Pcb1->top(), 40, 20)),
                 qPrintable(QString("at %1, %2").arg(Pcb1->left()).arg(Pcb1->top())));
        Pcb1->show();
        Pcb1->close();
        // What is saved at close is the corrected position, not the 30000 read at start-up.
        QVERIFY(program.settingsText().startsWith(
            QString("[Tessoval v2.0]\r\nPosition = %1   %2\r\n").arg(Pcb1->left()).arg(Pcb1->top())));
    }

    void settingsFifoAtCloseIsNotWrittenAndTheWindowCloses()
    {
        Program program;
        program.start();
        Pcb1->show();
        // Start-up has already made a regular settings file, which must go first because mkfifo
        // fails on a name that exists.
        QFile::remove(program.settingsFile());
        QVERIFY(::mkfifo(program.settingsFile().toLocal8Bit().constData(), 0644) == 0);
        QTest::mouseClick(Pcb1->SpeedButton5, Qt::LeftButton);
        QCOMPARE(program.dialogs.errors, QStringList{"Tessoval v2.0: File access denied"});
        // The failed save is reported but does not keep the window open; otherwise the user could
        // not leave the program.
        QVERIFY(!Pcb1->isVisible());
        QVERIFY(fs::is_fifo(fs::symlink_status(program.settingsFile().toStdString())));
        QVERIFY(!QFile::exists(program.settingsFile() + ".bad"));
    }

    void optionsFileThatIsAFifoNeitherHoldsUpStartUpNorIsWritten()
    {
        Program program;
        // start() has not run yet, so the folder has to be made here before the FIFO can be put
        // into it.
        QDir().mkpath(program.config.path() + "/tessoval");
        const QString options = program.config.path() + "/tessoval/options.conf";
        QVERIFY(::mkfifo(options.toLocal8Bit().constData(), 0644) == 0);
        // Read as a FIFO, this start-up would wait for a writer that never comes.
        program.start();
        QCOMPARE(Artwork, ArtworkOptions{});
        // A changed value gives the close something to write. With unchanged options the file
        // would be left alone anyway, and the check on the FIFO would prove nothing.
        Artwork.mirror = true;
        Pcb1->show();
        Pcb1->close();
        QVERIFY(program.dialogs.errors.isEmpty());
        QVERIFY(fs::is_fifo(fs::symlink_status(options.toStdString())));
        QVERIFY(program.settingsText().startsWith("[Tessoval v2.0]\r\n"));
    }

    // A file that cannot be read whole is never written over: one warning at start-up, the defaults, and at
    // close the file as it was, whatever this run changed.
    void optionsFileThatCannotBeReadWholeIsWarnedOfOnceAndLeftAsItIs_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("unreadable");  // mode 000
        QTest::addColumn<QString>("why");
        // The 1048576 x's and 45 bytes around them make 1048621, just over the 1048576 of 1 MiB.
        // The valid mirror and threshold lines come first, so reading just the beginning would set
        // them and be caught by the comparison with the defaults.
        const QByteArray large = "[General]\nmirror=true\nthreshold=9\n\n[Mine]\nk=" + QByteArray(1 << 20, 'x') + "\n";
        QTest::newRow("larger than 1 MiB") << large << false << "larger than 1 MiB";
        QTest::newRow("mode 000") << QByteArray("[General]\nmirror=true\nmine=1\n") << true << "File access denied";
    }
    void optionsFileThatCannotBeReadWholeIsWarnedOfOnceAndLeftAsItIs()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, unreadable);
        QFETCH(QString, why);
        // Root is not held back by permission bits, so the file would be read and no warning would
        // come.
        if (unreadable && ::geteuid() == 0)
            QSKIP("root reads a file of mode 000");
        Program program;
        program.storeOptions(text);
        const QString options = program.optionsFile();
        if (unreadable)
            QVERIFY(::chmod(options.toLocal8Bit().constData(), 0) == 0);
        // The second run shows that the first left nothing behind that changes the outcome: the
        // same single warning, the same defaults, the same file.
        for (int run = 0; run < 2; ++run) {
            program.dialogs.errors.clear();
            program.start();
            QCOMPARE(program.dialogs.errors,
                     QStringList{"Tessoval v2.0: The options file " + options + " cannot be read (" + why +
                                 "): the options start from their defaults, and the file is left as it is"});
            QCOMPARE(Artwork, ArtworkOptions{});
            // Three different sets of options are changed, so a close that wrote any of them would
            // alter the file.
            Artwork = ArtworkOptions{42, true, true};
            TypedLettering.text = "GND";
            Choices.mask = true;
            Pcb1->show();
            Pcb1->close();
            // Still the one warning from start-up; closing adds no second error about the file it
            // leaves alone.
            QCOMPARE(program.dialogs.errors.size(), 1);
            DestroyProgramWindows();
            // The test needs read access for the comparison, and the mode goes back to 000
            // afterwards so that the next run meets the same unreadable file.
            if (unreadable)
                QVERIFY(::chmod(options.toLocal8Bit().constData(), 0600) == 0);
            QCOMPARE(ReadAll(options), text);
            if (unreadable)
                QVERIFY(::chmod(options.toLocal8Bit().constData(), 0) == 0);
        }
        QStringList names = QDir(program.config.path() + "/tessoval").entryList(QDir::Files | QDir::Hidden);
        names.sort();
        // The full list also rules out temporary or set-aside copies. It is sorted by character
        // code, which puts the capital T before the small o.
        QCOMPARE(names, (QStringList{"Tessoval.ini", "Tessoval.ini.lock", "options.conf"}));
    }

    // A run that changes nothing leaves the file as it is, comments and all; one that changes a group writes
    // that group and keeps every key and section it does not own.
    void optionsFileIsWrittenOnlyWhenAValueChangedAndKeepsWhatItDoesNotOwn()
    {
        Program program;
        // The comment line and the unsorted keys make a rewrite visible even if the values stayed
        // the same: written again, the file loses the comment and has its keys in alphabetical
        // order, as the last comparison shows.
        const QByteArray before = "; kept by hand\n[General]\nmirror=true\nnegative=false\nthreshold=9\nzeta=1\n"
                                  "text=abc\n\n[Mine]\nk=v\n";
        program.storeOptions(before);
        program.start();
        Pcb1->show();
        Pcb1->close();
        QCOMPARE(ReadAll(program.optionsFile()), before);

        DestroyProgramWindows();
        program.start();
        QCOMPARE(Artwork, (ArtworkOptions{9, false, true}));
        // One changed choice brings in its whole group, from crop to size_mm, with the current
        // values; zeta and the section Mine come through as they were.
        Choices.crop = true;
        Pcb1->show();
        Pcb1->close();
        QCOMPARE(ReadAll(program.optionsFile()),
                 QByteArray("[General]\ncrop=true\nformat=protel\nmask=false\nmirror=true\nnegative=false\nnet=\npads=\n"
                            "shapes=outlines\nsize_mm=0.00\ntext=abc\nthreshold=9\nzeta=1\n\n[Mine]\nk=v\n"));
        QVERIFY(program.dialogs.errors.isEmpty());
    }

    void optionsFileLinkedToADeviceKeepsTheDevice()
    {
        if (::geteuid() != 0)
            QSKIP("making device nodes needs root");
        Program program;
        QDir().mkpath(program.config.path() + "/tessoval");
        const QString device = program.work.path() + "/null";
        const QString options = program.config.path() + "/tessoval/options.conf";
        QVERIFY(::mknod(device.toLocal8Bit().constData(), S_IFCHR | 0666, makedev(1, 3)) == 0);
        // Replacing the link's target by a rename would remove the device node, so the program has
        // to notice what the link leads to.
        fs::create_symlink(device.toStdString(), options.toStdString());
        program.start();
        Artwork.negative = true;
        Pcb1->show();
        Pcb1->close();
        QVERIFY(program.dialogs.errors.isEmpty());
        QVERIFY(fs::is_symlink(options.toStdString()));
        struct stat info {};
        QVERIFY(::lstat(device.toLocal8Bit().constData(), &info) == 0 && S_ISCHR(info.st_mode));
    }

    void optionsFileThroughALinkReplacesItsTargetAndKeepsTheLinkAndTheMode()
    {
        Program program;
        QDir().mkpath(program.config.path() + "/tessoval");
        // The target gets a folder to itself, so that the count of 1 at the end shows no temporary
        // file was left beside it.
        const std::string target = program.work.path().toStdString() + "/kept/options.ini";
        fs::create_directory(program.work.path().toStdString() + "/kept");
        {
            QFile file(QString::fromStdString(target));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\nthreshold=77\nmine=1\n");
        }
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
        const std::string options = program.config.path().toStdString() + "/tessoval/options.conf";
        fs::create_symlink(target, options);
        program.start();
        // Keys that the file does not give take their defaults: 77 is read, negative and mirror
        // stay false.
        QCOMPARE(Artwork, (ArtworkOptions{77, false, false}));
        Artwork.mirror = true;
        Pcb1->show();
        Pcb1->close();
        QVERIFY(fs::is_symlink(options));
        // The changed mirror writes its group of three keys, and the foreign key mine is kept. The
        // board choices were not changed, so none of their keys appear.
        QCOMPARE(ReadAll(QString::fromStdString(target)),
                 QByteArray("[General]\nmine=1\nmirror=true\nnegative=false\nthreshold=77\n"));
        QCOMPARE(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        QCOMPARE(std::distance(fs::directory_iterator(fs::path(target).parent_path()), fs::directory_iterator()), 1);
    }

    void settingsAndOptionsOnFatAreMadeAtTheFirstStartAndReadBack()
    {
        Program program;
        // Declared after program and therefore destroyed before it, so the mount object is
        // finished with before the temporary folder it lies in is removed.
        testing::FatMount fat(program.work.path().toStdString());
        if (!fat.mounted())
            QSKIP(fat.whyNot().c_str());
        // This overrides the folder set by Program's constructor and has to come before start().
        // Program's own settingsFile() and optionsFile() still point to the old folder, hence the
        // separate path below.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(fat.path().string()));
        const QString folder = QString::fromStdString(fat.path().string()) + "/tessoval";
        program.start();
        QVERIFY(program.dialogs.errors.isEmpty());
        QVERIFY(ReadAll(folder + "/Tessoval.ini").startsWith("[Tessoval v2.0]\r\n"));
        Artwork = ArtworkOptions{9, false, true};
        Pcb1->show();
        Pcb1->close();
        QVERIFY(program.dialogs.errors.isEmpty());
        QCOMPARE(ReadAll(folder + "/options.conf"), QByteArray("[General]\nmirror=true\nnegative=false\nthreshold=9\n"));
        DestroyProgramWindows();
        program.start();
        QVERIFY(program.dialogs.errors.isEmpty());
        QCOMPARE(Artwork, (ArtworkOptions{9, false, true}));
        // start() clears the statistics, so the 2 can come about only if the first run's count was
        // saved on the FAT volume and read back.
        QCOMPARE(Statistics.uses, 2);
        DestroyProgramWindows();
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        QCOMPARE(names, (QStringList{"Tessoval.ini", "Tessoval.ini.lock", "options.conf"}));
    }

    void errorNumbersStayBareInTheDesktopProgram()
    {
        Program program;
        program.start();
        // A link that leads to itself makes opening fail with ELOOP, which is error 40 on Linux;
        // the box shows the number without any explaining text.
        fs::create_symlink("loop.bmp", program.path("loop.bmp").toStdString());
        program.dialogs.fileAnswers = {program.path("loop.bmp")};
        Pcb1->show();
        QTest::mouseClick(Pcb1->SpeedButton1, Qt::LeftButton);
        QCOMPARE(program.dialogs.errors, QStringList{"Tessoval v2.0: I/O error 40"});
    }

    // The real program: writing its settings file at start-up under a limit of 0 bytes must fail with "Disk full"
    // (shown in its error box), not end the program with SIGXFSZ.
    void fileSizeLimitDoesNotEndTheProgram()
    {
        // start() is not called: the object is here for its constructor, which sets
        // XDG_CONFIG_HOME in the environment that the child process inherits.
        Program program;
        const QString folder = program.config.path() + "/tessoval";
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            // The soft limit is 0, so a write that would make a file grow raises SIGXFSZ. Limits
            // and ignored signals survive exec, so the signal is put back to its default, fatal
            // action: the program has to deal with it by itself.
            const rlimit none{0, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &none);
            ::signal(SIGXFSZ, SIG_DFL);
            ::execl(TESSOVAL_PROGRAM, TESSOVAL_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        bool ended = false;
        bool folderSeen = false;
        // The folder is made just before the write. Once the program waits for input after that, the write is
        // behind it (its error box waits in an event loop): a signal would have ended it by then.
        const bool settled = QTest::qWaitFor(
            [&] {
                // WNOHANG returns at once while the child is alive. When it has ended, this call
                // also reaps it, and the flag keeps the clean-up below from signalling a process
                // number no longer its own.
                if (::waitpid(pid, &status, WNOHANG) == pid) {
                    ended = true;
                    return true;
                }
                // Idleness counts only from a later poll than the one that first sees the folder,
                // so waiting for input before the write is not taken for the end of it.
                if (!folderSeen) {
                    folderSeen = QFileInfo(folder).isDir();
                    return false;
                }
                return WaitsForInput(pid);
            },
            30000);
        // A child still alive is killed and reaped here. Its status then tells of SIGKILL, which
        // the SIGXFSZ check does not mistake for a failure.
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        QVERIFY2(!(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ), "ended by SIGXFSZ");
        QVERIFY2(folderSeen, "the program never came to write its settings");
        // The number is the raw wait status, not the exit code: an exit with code 1 reads as 256.
        QVERIFY2(!ended, qPrintable(QString("ended with status %1").arg(status)));
        QVERIFY2(settled, "the program never came to wait for input");
        // The failed write must not leave an empty or partial settings file under the real name.
        QVERIFY(!QFile::exists(folder + "/Tessoval.ini"));
    }
};

// The test class is declared in a .cpp file, so moc's output for it has to be included at the end,
// after the class is complete.
QTEST_MAIN(TestDesktopFiles)
#include "test_desktop_files.moc"
