// The main window with real widgets: start-up, picture loading, the Convert command, resizing, the timer.
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <optional>

#include "tests/gui/ProgramFixture.h"
#include "ui/Preview.h"
#include "tests/support/BmpEncoder.h"
#include "tests/support/BrokenPictures.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HungOpen.h"
#include "tests/support/LargestPicture.h"
#include "tests/support/Lettering.h"

using namespace tessoval;
using tessoval::testing::Program;

namespace {

using testing::ReadAll;

// The board expected for a blank 100 x 50 picture at the default settings: 99 bytes in nine lines,
// with CR LF counted. The second number of its three coordinate lines follows the picture's height
// as height + 200, + 150 and + 100, so 50 gives 250, 200 and 150; the empty picture area, 189
// tall, gives 389, 339 and 289 in a later test.
const char* const kNineLineBoard50 =
    "PCB FILE 4\r\nCOMP\r\nBMP1\r\nBMP1\r\n\r\n 1000 250 50 0 10 7\r\n 1000 200 50 0 10 7\r\n"
    "1000 150 2 2 0\r\nENDCOMP\r\n";

// Starts the program with a picture open, presses the keys in the main window or, opened in front of it, the preview (through its
// window, as the window system hands on a key), and compares the dialog or window that ran with `ran`.
void PressAndCompareWhatRan(Program& program, QObject* context, const QKeySequence& keys, const QString& ran,
                            bool inPreview)
{
    // A QVERIFY or QCOMPARE that fails in this helper returns from the helper alone, not from the
    // test that called it. A test with further checks after the call has to ask
    // QTest::currentTestFailed() first.
    program.start();
    program.dialogs.fileAnswers = {program.picture("logo.bmp", 10, 10)};
    Pcb1->SpeedButton1Click();
    // The Open dialog used to load the picture was recorded too. The list is emptied here so that
    // what it holds later was opened by the keys under test.
    program.dialogs.fileDialogs.clear();
    Pcb1->show();
    QVERIFY(QTest::qWaitForWindowActive(Pcb1));
    QWidget* preview = nullptr;
    if (inPreview) {
        Pcb1->SpeedButton6Click();
        preview = Pcb1->preview();
        QVERIFY(preview != nullptr);
        QVERIFY(QTest::qWaitForWindowActive(preview));
        // The keys must meet the preview as the application's active window. Without this wait
        // they could be sent while the main window still counts as active, and the test would pass
        // without trying the preview.
        QTRY_COMPARE(QApplication::activeWindow(), preview);
    }
    // Three kinds of result end in this one list: the title of a modal form, the word "closed"
    // from the main window's signal, and below it the kind of file dialog. The recorders are set
    // before the keys are sent, or a command that runs at once would be missed.
    QStringList shown;
    program.dialogs.whileModal = [&](TForm& form) { shown << form.windowTitle(); };
    QObject::connect(Pcb1, &TForm::closed, context, [&] { shown << "closed"; });
    if (preview)
        QTest::keySequence(preview->windowHandle(), keys);
    else
        QTest::keySequence(Pcb1, keys);
    // A shortcut may run its command from the event loop, after keySequence has returned, so the
    // wait goes on until either recorder holds something.
    QTRY_VERIFY(!program.dialogs.fileDialogs.empty() || !shown.isEmpty());
    for (const TFileDialog& dialog : program.dialogs.fileDialogs)
        shown << (dialog.mode == TFileDialog::Mode::Open ? "open dialog" : "save dialog");
    // The whole list is compared, not just searched for `ran`, so keys that set off two commands
    // fail as surely as keys that set off none.
    QCOMPARE(shown, QStringList{ran});
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table for the slot of
// the same name, which then runs once for each row and fetches the columns by name and type, so
// both must agree with addColumn. The tests act on global windows and on the globals Statistics
// and Conversion; expectations such as {1, 0, 0} and {1, 1} count on these starting afresh with a
// new Program, whatever an earlier test left in them.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // The use being counted is held in memory until the window closes: after start() the file
    // still says num = 0 while Statistics.uses is 1, and closing writes num = 1. The two checks of
    // the file therefore have to stand on either side of close().
    void firstStartUpCreatesTheFileAndCountsInMemory()
    {
        Program program;
        program.start();
        QVERIFY(program.settingsText().contains("num = 0\r\n"));
        QVERIFY(program.settingsText().startsWith("[Tessoval v2.0]\r\nPosition = 200   99\r\n"));
        QCOMPARE(Statistics.uses, 1);
        QCOMPARE(Pcb1->Label2->caption(), QString("Top Layer,1"));
        // The name in the bar's text colour, the layer's colour in the swatch beside it.
        QCOMPARE(Pcb1->Label2->fontColour(), FontColour(Pcb1->Panel5));
        QCOMPARE(Pcb1->layerColour(), clRed);
        QVERIFY(!Pcb1->SpeedButton2->isEnabled());
        QCOMPARE(Pcb1->windowTitle(), QString("Tessoval v2.0"));
        QCOMPARE(Pcb1->clientWidth(), 400);
        QCOMPARE(Pcb1->clientHeight(), 250);
        Pcb1->show();
        Pcb1->close();
        QVERIFY(program.settingsText().contains("num = 1\r\n"));
        QVERIFY(program.dialogs.errors.isEmpty());
    }

    // "top" is not a number, so reading fails at Layer, after Position has been read. What came
    // before the failure is used (the window stands at 10, 20), what depends on the rest is left
    // undone (no use counted, no layer caption), and the other forms are created all the same.
    void failedSettingsReadIsShownAndStartUpGoesOn()
    {
        Program program;
        program.storeSettings("[Tessoval v2.0]\r\nPosition = 10   20\r\n\r\n[Value]\r\nLayer = top\r\n");
        program.start();
        QCOMPARE(program.dialogs.errors, QStringList{"Tessoval v2.0: Invalid numeric input"});
        QCOMPARE(Statistics.uses, 0);
        QCOMPARE(Pcb1->Label2->caption(), QString());
        QCOMPARE(Pcb1->left(), 10);
        QCOMPARE(Pcb1->top(), 20);
        QVERIFY(FormAbout != nullptr && Pcb2 != nullptr);
    }

    void loadingFitsTheWindowAroundThePicture_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("clientWidth");
        QTest::addColumn<int>("clientHeight");
        // The rule behind the rows: a width above 392 gives a client width of width + 8, otherwise
        // 400; a height above 192 gives height + 58, otherwise 250. So 500 x 300 gives 508 x 358.
        // The last four rows stand on both sides of each limit: 392 stays at 400 and 393 gives
        // 401, 192 stays at 250 and 193 gives 251.
        QTest::newRow("small") << 100 << 50 << 400 << 250;
        QTest::newRow("large") << 500 << 300 << 508 << 358;
        QTest::newRow("392 wide") << 392 << 10 << 400 << 250;
        QTest::newRow("393 wide") << 393 << 10 << 401 << 250;
        QTest::newRow("192 tall") << 10 << 192 << 400 << 250;
        QTest::newRow("193 tall") << 10 << 193 << 400 << 251;
    }
    void loadingFitsTheWindowAroundThePicture()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, clientWidth);
        QFETCH(int, clientHeight);
        Program program;
        program.start();
        // The queued answer stands in for the user's choice in the file dialog. It has to be there
        // before the click, since the command asks for the file while the click is being handled.
        program.dialogs.fileAnswers.push_back(program.picture("p.bmp", width, height));
        QTest::mouseClick(Pcb1->SpeedButton1, Qt::LeftButton);
        QCOMPARE(Pcb1->clientWidth(), clientWidth);
        QCOMPARE(Pcb1->clientHeight(), clientHeight);
        QCOMPARE(Pcb1->Label1->caption(), QString("%1 x %2").arg(width).arg(height));
        QCOMPARE(Pcb1->Image1->size(), QSize(width, height));
        QVERIFY(Pcb1->SpeedButton2->isEnabled());
        // The dialog is recorded as the command had set it up, so its filter and default extension
        // can be checked after it has been answered.
        const TFileDialog& asked = program.dialogs.fileDialogs.at(0);
        QCOMPARE(asked.filter, QString("BMP 图形|*.BMP|全部图形|*.bmp *.dib *.png *.gif *.pbm *.pgm *.ppm *.ico *.cur *.jpg *.jpeg *.svg"));
        QCOMPARE(asked.defaultExtension, QString("bmp"));
        QVERIFY(program.dialogs.errors.isEmpty());
    }

    // Beyond the screen's available area the window stops there and the picture area scrolls; while the window
    // fits, the picture sits at (4, 4) in the picture area with no scroll bar.
    void bigPictureStopsTheWindowAtTheScreenAndScrolls_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("fits") << 500 << 300;
        QTest::newRow("wide") << 2400 << 300;
        // The width runs into the screen while the height stays at its minimum of 250, so a scroll
        // bar is wanted across but not down. The row fails if the bar across brings the other one
        // with it.
        QTest::newRow("wide and low") << 2400 << 40;
        QTest::newRow("tall") << 300 << 1800;
        QTest::newRow("both") << 2400 << 1800;
    }
    void bigPictureStopsTheWindowAtTheScreenAndScrolls()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        Program program;
        program.start();
        Pcb1->show();
        // The window must be on the screen before its frame is measured: until then Qt does not
        // know the title bar and borders, and frameGeometry() would equal the client size.
        QVERIFY(QTest::qWaitForWindowExposed(Pcb1));
        const QRect available = Pcb1->screen()->availableGeometry();
        const QSize frame = Pcb1->frameGeometry().size() - Pcb1->size();
        // The size the window would take on a screen without limits, by the same rule as in the
        // table of loadingFitsTheWindowAroundThePicture: 2400 x 40 gives 2408 x 250.
        const QSize oldRule(width > 392 ? width + 8 : 400, height > 192 ? height + 58 : 250);
        program.dialogs.fileAnswers = {program.picture("big.bmp", width, height)};
        Pcb1->SpeedButton1Click();
        // The largest client size whose frame still fits the available area.
        const QSize room = available.size() - frame;
        // expandedTo takes the larger value in each direction, so the result equals `room` just
        // when the wanted size exceeds it in neither. Then the window must have exactly the wanted
        // size.
        if (room.expandedTo(oldRule) == room)
            QCOMPARE(Pcb1->size(), oldRule);
        // The counterpart of the check above, for all rows: boundedTo takes the smaller value in
        // each direction, so the size is unchanged by it just when it is within `room` both ways.
        QCOMPARE(Pcb1->size().boundedTo(room), Pcb1->size());
        // A window that was cut down must lie wholly on the screen. One that got its full size is
        // let off, as it may stand where it stood before and reach over the edge.
        QVERIFY(available.contains(Pcb1->frameGeometry()) || oldRule == Pcb1->size());
        QCOMPARE(Pcb1->Image1->size(), QSize(width, height));
        QCOMPARE(Pcb1->Label1->caption(), QString("%1 x %2").arg(width).arg(height));
        // QRect::right() is the last column inside the rectangle, x + width - 1, so 1 is added to
        // get the edge. The exit button must keep its 3 pixels from the window's right side even
        // when the window was cut down; bottom() in the next check works the same way.
        QCOMPARE(Pcb1->SpeedButton5->geometry().right() + 1, Pcb1->clientWidth() - 3);
        QCOMPARE(Pcb1->Panel3->geometry().bottom() + 1, Pcb1->clientHeight());

        QScrollBar* across = Pcb1->ScrollBox1->horizontalScrollBar();
        QScrollBar* down = Pcb1->ScrollBox1->verticalScrollBar();
        // The scroll bars come and go once the events queued by the new sizes have run.
        // Only the way the picture does not fit the screen scrolls.
        QTRY_COMPARE(across->isVisible(), oldRule.width() > room.width());
        QTRY_COMPARE(down->isVisible(), oldRule.height() > room.height());
        // Checked before the scroll bars are moved, because scrolling shifts the picture and with
        // it this position.
        QCOMPARE(Pcb1->Image1->mapTo(Pcb1->Panel2, QPoint(0, 0)), QPoint(4, 4));
        across->setValue(across->maximum());
        down->setValue(down->maximum());
        // Scrolled to the end, the picture's last pixel is in view inside the area's border.
        const QPoint last = Pcb1->Image1->mapTo(Pcb1->Panel2, QPoint(width - 1, height - 1));
        // The panel's bevel is drawn inside its own rectangle, so the visible part is the
        // rectangle less the bevel's width on each side. A pixel under the bevel would count as
        // inside the panel and still not be seen.
        const int edge = Pcb1->Panel2->edgeWidth();
        QVERIFY(Pcb1->Panel2->rect().adjusted(edge, edge, -edge, -edge).contains(last));
        QVERIFY(Pcb1->ScrollBox1->viewport()->rect().contains(
            Pcb1->Image1->mapTo(Pcb1->ScrollBox1->viewport(), QPoint(width - 1, height - 1))));
    }

    void doubleClickOnTheEmptyPictureAreaOpensAsOnThePicture()
    {
        Program program;
        program.start();
        Pcb1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Pcb1));
        // The point is the last one inside the bevel at the lower right: in a panel 400 wide with
        // an edge of 1, column 399 is bevel and 398 is the point's. No picture is open and the
        // area's picture does not reach that far, which the check on `under` confirms.
        const int edge = Pcb1->Panel2->edgeWidth();
        const QPoint empty = Pcb1->Panel2->rect().bottomRight() - QPoint(edge, edge);
        QWidget* under = Pcb1->Panel2->childAt(empty);
        QVERIFY(under != nullptr && under != Pcb1->Image1);
        // The event goes to whichever child lies at that point, as a real mouse would have it, so
        // the position must be turned from the panel's coordinates into that child's.
        QTest::mouseDClick(under, Qt::LeftButton, {}, under->mapFrom(Pcb1->Panel2, empty));
        QCOMPARE(program.dialogs.fileDialogs.size(), std::size_t{1});
        QTest::mouseDClick(Pcb1->Image1, Qt::LeftButton);
        QCOMPARE(program.dialogs.fileDialogs.size(), std::size_t{2});
    }

    void dialogsBelongToTheMainWindowAndKeepTheirPlaces()
    {
        Program program;
        program.start();
        QCOMPARE(Pcb1->minimumSize(), QSize(400, 250));
        Pcb1->show();
        // Only a dialog is made transient for its owner (WM_TRANSIENT_FOR).
        for (TForm* dialog : {static_cast<TForm*>(Pcb2), static_cast<TForm*>(FormAbout)}) {
            QCOMPARE(dialog->windowType(), Qt::Dialog);
            QCOMPARE(dialog->parentWidget(), Pcb1);
            QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        }
        QCOMPARE(Pcb1->windowType(), Qt::Window);
        QWindow* owner = nullptr;
        QPoint place;
        // The owner is read while the dialog is shown, when its native window exists and has been
        // tied to the main window; so is the place it was shown at.
        program.dialogs.whileModal = [&](TForm& form) {
            owner = form.windowHandle()->transientParent();
            place = form.pos();
        };
        Pcb1->SpeedButton3Click();
        QCOMPARE(owner, Pcb1->windowHandle());
        QCOMPARE(place, QPoint(64, 52));
        // Cleared so that the second comparison cannot pass on the pointer left by the first
        // dialog.
        owner = nullptr;
        Pcb1->SpeedButton4Click();
        QCOMPARE(owner, Pcb1->windowHandle());
        const QRect available = Pcb1->screen()->availableGeometry();
        // QRect::center() rounds to a whole pixel, so a form and a screen of odd and even sizes
        // can differ by one in each direction. The sum of both, 2, is let through.
        QVERIFY((FormAbout->frameGeometry().center() - available.center()).manhattanLength() <= 2);
    }

    void pictureNamedAtStartUpOpensAsTheOpenCommandWould()
    {
        Program program;
        program.start();
        program.picture("logo.bmp", 100, 50);
        const QString before = QDir::currentPath();
        // The relative name resolves against the current folder, which belongs to the whole
        // process. It is put back right after the call and before any check, since a failed check
        // returns at once and would leave later tests in a folder that is removed.
        QDir::setCurrent(program.work.path());
        OpenNamedPicture("logo.bmp");
        QDir::setCurrent(before);
        QVERIFY(program.dialogs.fileDialogs.empty());
        QCOMPARE(Pcb1->Label1->caption(), QString("100 x 50"));
        QVERIFY(Pcb1->SpeedButton2->isEnabled());
        // The dialog remembers the full path, not "logo.bmp" as given. The name proposed for the
        // board is made from it, and so still points to the picture's folder after the current
        // folder has changed.
        QCOMPARE(Pcb1->OpenDialog1.fileName, program.path("logo.bmp"));
        program.dialogs.fileAnswers = {program.path("logo.Pcb")};
        Pcb1->SpeedButton2Click();
        QCOMPARE(program.dialogs.fileDialogs.at(0).fileName, program.path("logo.Pcb"));
        QCOMPARE(ReadAll(program.path("logo.Pcb")), QByteArray(kNineLineBoard50));

        // With a picture already open, a name that cannot be found gives one error and leaves the
        // open picture as it was.
        OpenNamedPicture(program.path("missing.bmp"));
        QCOMPARE(program.dialogs.errors, QStringList{"Tessoval v2.0: File not found"});
        QCOMPARE(Pcb1->Label1->caption(), QString("100 x 50"));
    }

    void startUpPictureWaitsForTheWindowOnTheScreen()
    {
        Program program;
        program.start();
        Pcb1->winId();  // the window exists, not yet shown
        OpenNamedPictureOnceShown(program.picture("logo.bmp", 100, 50));
        // Whatever was queued before this has run once it has.
        bool queuedAfter = false;
        QTimer::singleShot(0, Pcb1, [&] { queuedAfter = true; });
        QTRY_VERIFY(queuedAfter);
        // The queue has been worked through and the caption is still the one from start-up, so the
        // opening waits for the window to be shown and not merely for the next turn of the event
        // loop.
        QCOMPARE(Pcb1->Label1->caption(), QString("打开图形"));
        Pcb1->show();
        QTRY_COMPARE(Pcb1->Label1->caption(), QString("100 x 50"));
        QCOMPARE(Pcb1->OpenDialog1.fileName, program.path("logo.bmp"));
    }

    void twoPicturesOnTheCommandLineAreAUsageError()
    {
        QProcess desktop;
        desktop.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        desktop.start(TESSOVAL_PROGRAM, {"a.bmp", "b.bmp"});
        // waitForFinished is also false when the time runs out or the program could not be
        // started, so a hang fails here instead of blocking the run.
        QVERIFY(desktop.waitForFinished(10000));
        QCOMPARE(desktop.exitCode(), 2);
        QCOMPARE(desktop.readAllStandardError(), QByteArray("usage: tessoval [PICTURE]\n"));
    }

    // --help and --version answer on standard output without a window, even with no display to open one on;
    // an unknown option is a usage error.
    void helpAndVersionAnswerWithoutAWindowAndUnknownOptionsAreUsageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");  // what standard output starts with
        QTest::addColumn<QString>("err");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "usage: tessoval [PICTURE]\n" << "";
        QTest::newRow("short help") << QStringList{"-h"} << 0 << "usage: tessoval [PICTURE]\n" << "";
        // --help is found although a picture comes first and an option of Qt's with its value
        // stands between, so the answer does not depend on the place of --help in the line.
        QTest::newRow("help after a picture and a Qt option") << QStringList{"a.bmp", "-platform", "xcb", "--help"}
                                                              << 0 << "usage: tessoval [PICTURE]\n" << "";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "tessoval 2.0\n" << "";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                        << "tessoval: unknown option '--bogus'\nusage: tessoval [PICTURE]\n";
        QTest::newRow("unknown option beside a picture") << QStringList{"a.bmp", "-x"} << 2 << ""
                                                         << "tessoval: unknown option '-x'\nusage: tessoval [PICTURE]\n";
    }
    void helpAndVersionAnswerWithoutAWindowAndUnknownOptionsAreUsageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess desktop;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The rows that expect exit code 0 are the ones that must manage without a display; the
        // usage errors run in the environment as it is.
        if (exitCode == 0) {
            // A window would need a display: there is none.
            environment.insert("QT_QPA_PLATFORM", "xcb");
            environment.remove("DISPLAY");
            environment.remove("WAYLAND_DISPLAY");
        }
        desktop.setProcessEnvironment(environment);
        desktop.start(TESSOVAL_PROGRAM, arguments);
        QVERIFY(desktop.waitForFinished(10000));
        // Checked before the exit code, which means nothing after a crash. Qt aborts an
        // application whose platform plugin finds no display, so a program that set up its window
        // system before answering --help would be caught here.
        QCOMPARE(desktop.exitStatus(), QProcess::NormalExit);
        QCOMPARE(desktop.exitCode(), exitCode);
        const QString written = QString::fromUtf8(desktop.readAllStandardOutput());
        // `out` is the beginning of the text, while `err` is compared whole. An empty `out` has a
        // case of its own because any text starts with the empty string: without it, a usage error
        // that also wrote to standard output would pass.
        QVERIFY2(out.isEmpty() ? written.isEmpty() : written.startsWith(out), qPrintable(written));
        QCOMPARE(QString::fromUtf8(desktop.readAllStandardError()), err);
        if (arguments.contains("--help")) {
            QVERIFY(written.contains("--version"));
            QVERIFY(written.endsWith('\n'));
        }
    }

    void argumentsAreReadAsTheProgramTakesThem()
    {
        using Action = ProgramArguments::Action;
        const auto parsed = [](QStringList arguments) { return ParseProgramArguments(arguments); };
        QCOMPARE(parsed({}).action, Action::Run);
        QCOMPARE(parsed({}).picture, QString());
        QCOMPARE(parsed({"logo.png"}).picture, QString("logo.png"));
        // "--" ends the options, so the "--help" after it is the name of a picture. A single "-"
        // below is a picture's name too, not an unknown option.
        QCOMPARE(parsed({"--", "--help"}).action, Action::Run);
        QCOMPARE(parsed({"--", "--help"}).picture, QString("--help"));
        QCOMPARE(parsed({"-"}).picture, QString("-"));
        QCOMPARE(parsed({"a.bmp", "b.bmp"}).action, Action::Usage);
        // Two pictures are a usage error with no line of explanation, unlike an unknown option,
        // which is named in `problem`.
        QCOMPARE(parsed({"a.bmp", "b.bmp"}).problem, QString());
        // The answers outrank the errors and each other whatever their order: --version wins over
        // the unknown option before it, and --help in the next check wins over the --version
        // before it.
        QCOMPARE(parsed({"--bogus", "--version"}).action, Action::Version);
        QCOMPARE(parsed({"--version", "--help"}).action, Action::Help);
        // Options are matched by letter case, so "--Help" is unknown and is reported just as it
        // was typed.
        QCOMPARE(parsed({"--Help"}).problem, QString("tessoval: unknown option '--Help'"));
    }

    // One local file dropped opens as the Open command would; anything else is not taken.
    void droppedFileOpensThePicture_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<bool>("taken");
        QTest::newRow("one picture") << QStringList{"logo.bmp"} << true;
        QTest::newRow("two pictures") << QStringList{"logo.bmp", "other.bmp"} << false;
        QTest::newRow("web address") << QStringList{"https://tessoval.example.org/logo.bmp"} << false;
    }
    void droppedFileOpensThePicture()
    {
        QFETCH(QStringList, urls);
        QFETCH(bool, taken);
        Program program;
        program.start();
        Pcb1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Pcb1));
        QMimeData data;
        QList<QUrl> list;
        // A colon marks an address, which is kept as it is. Any other entry is a file name: a 100
        // x 50 picture is written under it in the test's folder and its local address is dropped.
        for (const QString& url : urls)
            list << (url.contains(':') ? QUrl(url) : QUrl::fromLocalFile(program.picture(url, 100, 50)));
        data.setUrls(list);
        const QPoint where = Pcb1->Panel2->geometry().center();
        // Qt offers a drop to a window that has accepted the drag entering it, so acceptance is
        // tested with the enter event, and a refused drag ends the row before any drop is sent.
        QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Pcb1, &enter);
        QCOMPARE(enter.isAccepted(), taken);
        if (!taken)
            return;
        QDropEvent drop(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Pcb1, &drop);
        QVERIFY(drop.isAccepted());
        // The opening may follow after the drop event has been answered, so the caption is waited
        // for. The checks after it are in place once the picture is open.
        QTRY_COMPARE(Pcb1->Label1->caption(), QString("100 x 50"));
        QCOMPARE(Pcb1->OpenDialog1.fileName, program.path("logo.bmp"));
        QVERIFY(Pcb1->SpeedButton2->isEnabled());
        QVERIFY(program.dialogs.fileDialogs.empty());
    }

    void cancelledLoadLeavesConvertDisabled()
    {
        Program program;
        program.start();
        // An empty answer is the user pressing Cancel in the file dialog, as opposed to a path
        // that then fails to open.
        program.dialogs.fileAnswers.push_back(std::nullopt);
        Pcb1->Image1DblClick();
        QVERIFY(!Pcb1->SpeedButton2->isEnabled());
        QCOMPARE(Pcb1->Label1->caption(), QString("打开图形"));
    }

    void brokenPictureIsReportedAndChangesNothingElse()
    {
        Program program;
        program.start();
        // A good picture is opened first, so that "nothing changed" means the size 508 x 358, the
        // caption and the picture of that load. From a fresh start the same checks could not tell
        // a kept picture from a reset window.
        program.dialogs.fileAnswers.push_back(program.picture("good.bmp", 500, 300));
        Pcb1->SpeedButton1Click();
        QFile broken(program.path("broken.bmp"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The two letters are the signature of a BMP file, so it is taken for a bitmap and fails
        // as one when the headers that must follow are not there.
        broken.write("BM but nothing else");
        broken.close();
        program.dialogs.fileAnswers.push_back(program.path("broken.bmp"));
        QTest::mouseClick(Pcb1->SpeedButton1, Qt::LeftButton);
        QCOMPARE(program.dialogs.errors, QStringList{"Tessoval v2.0: Bitmap image is not valid"});
        QCOMPARE(Pcb1->clientWidth(), 508);
        QCOMPARE(Pcb1->clientHeight(), 358);
        QCOMPARE(Pcb1->Label1->caption(), QString("500 x 300"));
        QCOMPARE(Pcb1->Image1->size(), QSize(500, 300));
        QVERIFY(Pcb1->SpeedButton2->isEnabled());
    }

    void badPicturesAreRefusedAndChangeNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // The rows come from the shared list of broken files, with the message each must give. The
        // three added below have no bytes: there the name decides what is made on the disk.
        for (const testing::Broken& broken : testing::BrokenFiles())
            QTest::newRow(broken.name) << QString("%1.%2").arg(broken.name, broken.extension)
                                       << QByteArray::fromStdString(broken.bytes) << QString(broken.message);
        QTest::newRow("missing") << "missing.bmp" << QByteArray() << "File not found";
        QTest::newRow("folder") << "folder.bmp" << QByteArray() << "File access denied";
        QTest::newRow("fifo") << "pipe.bmp" << QByteArray() << "File access denied";
    }
    void badPicturesAreRefusedAndChangeNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Program program;
        program.start();
        // Filled in for the fifo row alone. It is declared out here because it has to live until
        // after the click, when it is asked whether the open hung.
        std::optional<testing::HungOpenWatch> fifo;
        if (name == "folder.bmp") {
            QVERIFY(QDir().mkpath(program.path(name)));
        } else if (name == "pipe.bmp") {
            // Opening a fifo for reading blocks until something opens it for writing, which would
            // freeze the program at the click. The watch tells such a hang from the refusal that
            // is expected.
            fifo.emplace(program.path(name).toStdString());
            QVERIFY(fifo->made());
        } else if (name != "missing.bmp") {
            // The file is closed when this block ends, which also writes out what QFile still
            // buffers. Left open, the program could find it empty or cut short and report
            // something else.
            QFile file(program.path(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        program.dialogs.fileAnswers = {program.path(name)};
        QTest::mouseClick(Pcb1->SpeedButton1, Qt::LeftButton);
        QCOMPARE(program.dialogs.errors, QStringList{"Tessoval v2.0: " + message});
        QVERIFY(!fifo || !fifo->hung());
        // The state just after start-up: no picture, the picture area at its first size of 389 x
        // 189, the first caption, and one use with no files or bytes counted.
        QVERIFY(!Pcb1->Image1->picture().has_value());
        QCOMPARE(Pcb1->Image1->size(), QSize(389, 189));
        QCOMPARE(Pcb1->Label1->caption(), QString("打开图形"));
        QCOMPARE(Pcb1->clientHeight(), 250);
        QCOMPARE(Statistics, (UsageStatistics{1, 0, 0}));
    }

    void conversionProposesTheNameAndForcesTheExtension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("other extension") << "board.txt" << "board.Pcb";
        QTest::newRow("no extension") << "board" << "board.Pcb";
        QTest::newRow("as proposed") << "logo.Pcb" << "logo.Pcb";
        // The extension is replaced even when it differs in letter case alone, so "logo.pcb"
        // becomes "logo.Pcb". On a file system that tells the two apart, the file as typed must
        // not be the one written.
        QTest::newRow("in another letter case") << "logo.pcb" << "logo.Pcb";
    }
    void conversionProposesTheNameAndForcesTheExtension()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        Program program;
        program.start();
        // Answers are used in the order the dialogs appear: the first for Open, the second for the
        // Save dialog of Convert.
        program.dialogs.fileAnswers = {program.picture("logo.bmp", 100, 50), program.path(typed)};
        Pcb1->SpeedButton1Click();
        QTest::mouseClick(Pcb1->SpeedButton2, Qt::LeftButton);
        // One spelling of the extension: the one the board is written with.
        QCOMPARE(program.dialogs.fileDialogs.at(1).fileName, program.path("logo.Pcb"));
        QCOMPARE(program.dialogs.fileDialogs.at(1).filter,
                 QString("Protel for Dos|*.Pcb|KiCad 封装|*.kicad_mod|KiCad 电路板|*.kicad_pcb|SVG 图形|*.svg|DXF 图形|*.dxf|Gerber 光绘|*.gbr"));
        QCOMPARE(program.dialogs.fileDialogs.at(1).defaultExtension, QString("Pcb"));
        QCOMPARE(ReadAll(program.path(written)), QByteArray(kNineLineBoard50));
        QCOMPARE(Pcb1->SaveDialog1.fileName, program.path(written));
        QCOMPARE(Statistics.files, 1);
        // The bytes counted are those of the file as written, the CR of each line end included: 99
        // for this board.
        QCOMPARE(Statistics.bytes, static_cast<int>(strlen(kNineLineBoard50)));
        QVERIFY(program.dialogs.questions.isEmpty());
    }

    void overwriteQuestionProtectsTheOldFile()
    {
        Program program;
        program.start();
        const QString board = program.path("logo.Pcb");
        {
            QFile old(board);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old board");
        }
        program.dialogs.fileAnswers = {program.picture("logo.bmp", 100, 50), board, board, board};
        // One answer for each of the three conversions, in step with the three times `board` is
        // given above. The refused one must leave both the file and the counts alone.
        program.dialogs.questionAnswers = {ModalResult::No, ModalResult::Yes, ModalResult::Yes};
        Pcb1->SpeedButton1Click();

        Pcb1->SpeedButton2Click();
        QCOMPARE(program.dialogs.questions,
                 QStringList{QString("文件 \"%1\" 已经存在，覆盖吗?").arg(board)});
        QCOMPARE(ReadAll(board), QByteArray("old board"));
        QCOMPARE(Statistics, (UsageStatistics{1, 0, 0}));

        Pcb1->SpeedButton2Click();
        Pcb1->SpeedButton2Click();
        // Writing over a file counts as much as writing a new one: two accepted conversions to the
        // same name give 2 files and 198 bytes, though one board of 99 bytes is left on the disk.
        QCOMPARE(Statistics.files, 2);
        QCOMPARE(Statistics.bytes, 2 * static_cast<int>(strlen(kNineLineBoard50)));
    }

    void gaugeClimbsToOneHundredAndHides()
    {
        Program program;
        program.start();
        Pcb1->show();
        program.dialogs.fileAnswers = {program.picture("ink.bmp", 30, 20, true), program.path("ink.Pcb")};
        Pcb1->SpeedButton1Click();
        // Both recorders are connected after loading and before converting, so they hold the
        // changes of the conversion alone.
        QSignalSpy values(Pcb1->Gauge1, &QProgressBar::valueChanged);
        QList<bool> visibleWhileRunning;
        connect(Pcb1->Gauge1, &QProgressBar::valueChanged, this,
                [&] { visibleWhileRunning << Pcb1->Gauge1->isVisible(); });
        // The conversion is finished when this returns; the values can be examined without
        // waiting.
        Pcb1->SpeedButton2Click();
        QVERIFY(values.count() > 10);
        // Below the range, so that a first report of 0 passes the test for rising values. The
        // comparison is strict: a value that is repeated or falls back fails.
        int last = -1;
        for (const QList<QVariant>& value : values) {
            QVERIFY(value.at(0).toInt() > last);
            last = value.at(0).toInt();
        }
        QCOMPARE(last, 100);
        QVERIFY(!visibleWhileRunning.contains(false));
        QVERIFY(Pcb1->Gauge1->isHidden());
    }

    // As a user has it: the window exposed and painted. Each change paints the gauge once, and what the screen
    // then shows of it is what painting it whole shows.
    void exposedGaugePaintsOncePerChangeAndShowsItsValue()
    {
        Program program;
        program.start();
        program.dialogs.fileAnswers = {program.picture("wide.bmp", 900, 40, true), program.path("wide.Pcb")};
        Pcb1->SpeedButton1Click();
        Pcb1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Pcb1));
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                // The comparison adds 1 for a paint event and 0 for another. Returning false lets
                // the event go on to the gauge, which would otherwise stay unpainted.
                paints += event->type() == QEvent::Paint;
                return false;
            }
        } counter;
        TGauge* gauge = Pcb1->Gauge1;
        gauge->installEventFilter(&counter);
        // The gauge is shown directly and stepped by hand from here on; no conversion runs in this
        // test.
        gauge->show();
        // The picture is taken from the screen, not by asking the gauge to draw itself, because
        // grabbing a widget paints it afresh and would hide a part that a change had left undrawn.
        // The common format leaves differences in the pixels as the one reason for two images to
        // differ.
        const auto onScreen = [gauge] {
            const QImage window = Pcb1->screen()->grabWindow(Pcb1->winId()).toImage();
            return window.copy(QRect(gauge->mapTo(Pcb1, QPoint(0, 0)), gauge->size() * window.devicePixelRatio()))
                .convertToFormat(QImage::Format_RGB32);
        };
        // Rising one by one as a conversion reports, then in jumps both ways; what each change shows is kept, and
        // compared afterwards with the bar painted whole at that value. Right to left (as Qt's translations for
        // Arabic or Hebrew set it) the bar fills from the other end.
        QList<int> changes;
        for (int percent = 1; percent <= 100; ++percent)
            changes << percent;
        // No value equals the one before it, also where the list starts again for the other
        // direction (64, then 1), so each step is a real change and must paint exactly once. The
        // jumps take the bar back as well as forward and pass closely around the middle and both
        // ends.
        changes << 0 << 1 << 2 << 3 << 37 << 49 << 50 << 51 << 99 << 100 << 0 << 64;
        for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            gauge->setLayoutDirection(direction);
            QList<QImage> shown;
            for (int percent : changes) {
                counter.paints = 0;
                // The count and the screen are examined straight after the call with no event loop
                // between, so the gauge has to paint before setProgress returns.
                gauge->setProgress(percent);
                QCOMPARE(counter.paints, 1);
                QCOMPARE(gauge->progress(), percent);
                shown << onScreen();
            }
            for (int i = 0; i < changes.size(); ++i) {
                // A second pass over the values, kept apart from the first: a full repaint between
                // two steps of the first pass would clear away whatever an earlier step had drawn
                // wrongly, before it could be seen.
                gauge->setProgress(changes[i]);
                gauge->repaint();
                const QString where = QString("%1%, direction %2").arg(changes[i]).arg(direction);
                QVERIFY2(shown[i] == onScreen(), qPrintable(where));
            }
        }
        counter.paints = 0;
        // The second pass ended on 64, so this sets the value already shown, and 101 lies above
        // the range. Neither is a change, and neither may paint.
        gauge->setProgress(64);
        gauge->setProgress(101);
        QCOMPARE(counter.paints, 0);
        gauge->removeEventFilter(&counter);
    }

    void writtenFileEqualsTheCommandLineConverters()
    {
        Program program;
        program.start();
        const QString picture = program.path("lettering.bmp");
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before it is opened below.
        std::ofstream(picture.toStdString(), std::ios::binary)
            << testing::EncodeBmp(testing::LetteringRows(), testing::BmpEncoding::RunLength8);
        // Set after start(), which would replace it with the stored or default values. The
        // converter is given the same pair below as --layer 7 and --width 25.
        Conversion = {7, 25};
        program.dialogs.fileAnswers = {picture, program.path("desktop.Pcb")};
        Pcb1->SpeedButton1Click();
        Pcb1->SpeedButton2Click();
        QProcess convert;
        convert.start(TESSOVAL_CONVERT, {"--quiet", "--layer", "7", "--width", "25", "-o", "-", picture});
        QVERIFY(convert.waitForFinished(10000));
        QCOMPARE(convert.exitCode(), 0);
        const QByteArray board = ReadAll(program.path("desktop.Pcb"));
        // Guards the comparison that follows: two boards without any such line, like the one for a
        // blank picture, would be equal however the lettering had been treated.
        QVERIFY(board.contains("CT\r\n"));
        QCOMPARE(board, convert.readAllStandardOutput());
    }

    void unreadablePictureLeavesTheGaugeAndTheHeader()
    {
        Program program;
        program.start();
        Pcb1->show();
        // An icon can be shown but not converted. Opening it succeeds, with its size in the
        // caption, and the refusal comes when Convert asks for a bitmap.
        QImage icon(16, 8, QImage::Format_ARGB32);
        icon.fill(Qt::black);
        QVERIFY(icon.save(program.path("mark.ico"), "ico"));
        program.dialogs.fileAnswers = {program.path("mark.ico"), program.path("mark.Pcb")};
        Pcb1->SpeedButton1Click();
        QCOMPARE(Pcb1->Label1->caption(), QString("16 x 8"));
        QTest::mouseClick(Pcb1->SpeedButton2, Qt::LeftButton);
        QCOMPARE(program.dialogs.errors,
                 QStringList{"Tessoval v2.0: Can only modify an image if it contains a bitmap"});
        // By the time the picture is refused the gauge is already up and the board's first line
        // written. Neither is taken back, while the counts, raised after a conversion that
        // succeeds, stay as they were.
        QVERIFY(Pcb1->Gauge1->isVisible());
        QVERIFY(ReadAll(program.path("mark.Pcb")).startsWith("PCB FILE 4\r\n"));
        QCOMPARE(Statistics, (UsageStatistics{1, 0, 0}));
    }

    void fullDiskIsReportedAndTheStatisticsStay()
    {
        Program program;
        program.start();
        Pcb1->show();
        program.dialogs.fileAnswers = {program.picture("ink.bmp", 300, 300, true), program.path("ink.Pcb")};
        Pcb1->SpeedButton1Click();
        {
            // The limit stops the board at 4096 bytes, which a 300 x 300 picture with ink exceeds.
            // It holds for the process, so the block ends it before the checks and before the
            // program writes its other files.
            testing::FileSizeLimit limit(4096);
            QTest::mouseClick(Pcb1->SpeedButton2, Qt::LeftButton);
        }
        QCOMPARE(program.dialogs.errors, QStringList{"Tessoval v2.0: Disk full"});
        // The part written before the failure stays on the disk, beginning with the board's
        // header; it is not removed.
        QVERIFY(ReadAll(program.path("ink.Pcb")).startsWith("PCB FILE 4\r\n"));
        QCOMPARE(Statistics, (UsageStatistics{1, 0, 0}));
    }

    void convertingAfterAFailedFirstLoadWritesTheEmptyPictureArea()
    {
        Program program;
        program.start();
        program.dialogs.fileAnswers = {program.path("missing.bmp"), program.path("empty.Pcb")};
        QTest::mouseClick(Pcb1->SpeedButton1, Qt::LeftButton);
        QCOMPARE(program.dialogs.errors, QStringList{"Tessoval v2.0: File not found"});
        // A load that fails enables Convert, unlike one that is cancelled. That is what makes the
        // conversion below possible with no picture open.
        QVERIFY(Pcb1->SpeedButton2->isEnabled());
        Pcb1->SpeedButton2Click();
        // With no picture the area itself is converted, at its first size of 389 x 189: the height
        // of 189 gives 189 + 200 = 389, then 339 and 289.
        QCOMPARE(ReadAll(program.path("empty.Pcb")),
                 QByteArray("PCB FILE 4\r\nCOMP\r\nBMP1\r\nBMP1\r\n\r\n 1000 389 50 0 10 7\r\n"
                            " 1000 339 50 0 10 7\r\n1000 289 2 2 0\r\nENDCOMP\r\n"));
    }

    void windowKeepsItsMinimumAndTheExitButtonAtTheRightEdge()
    {
        Program program;
        program.start();
        Pcb1->show();
        // Smaller than the minimum both ways, so the window must stop at 400 x 250.
        Pcb1->resize(300, 200);
        QCOMPARE(Pcb1->clientWidth(), 400);
        QCOMPARE(Pcb1->clientHeight(), 250);
        Pcb1->resize(600, 300);
        QCOMPARE(Pcb1->clientWidth(), 600);
        QCOMPARE(Pcb1->SpeedButton5->geometry().right() + 1, 600 - 3);
        QCOMPARE(Pcb1->Panel1->width(), 600);
        QCOMPARE(Pcb1->Panel3->geometry(), QRect(0, 280, 600, 20));
        // The picture area starts below the 28 pixels of the toolbar and is 249 high, so it ends
        // at 277, 3 pixels above the status bar, which starts at 280.
        QCOMPARE(Pcb1->Panel2->geometry(), QRect(0, 28, 600, 300 - 28 - 23));
    }

    void shortcutsRunTheToolbarCommands_data()
    {
        // `ran` is what PressAndCompareWhatRan puts in its list: its own words for a file dialog
        // or the closed window, or else the exact title of the form that opened, spaces included.
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("ran");
        QTest::newRow("Ctrl+O opens") << QKeySequence(Qt::CTRL | Qt::Key_O) << "open dialog";
        QTest::newRow("Ctrl+S converts") << QKeySequence(Qt::CTRL | Qt::Key_S) << "save dialog";
        QTest::newRow("Ctrl+P parameters") << QKeySequence(Qt::CTRL | Qt::Key_P) << "参数设置";
        QTest::newRow("F1 About") << QKeySequence(Qt::Key_F1) << "关于本软件                 Tessoval V2.0";
        QTest::newRow("Ctrl+Q exits") << QKeySequence(Qt::CTRL | Qt::Key_Q) << "closed";
    }
    void shortcutsRunTheToolbarCommands()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, ran);
        Program program;
        PressAndCompareWhatRan(program, this, keys, ran, false);
        // A check that failed in the helper ended the helper but not this test. Without this the
        // test would go on with a program in an unknown state.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(Pcb1->SpeedButton1->toolTip(), QString("打开BMP图形文件"));
    }

    // The same keys pressed in the preview, which is in front while a picture is tuned.
    void shortcutsRunTheToolbarCommandsFromThePreview_data()
    {
        // The rows of the main window are used again, so a shortcut added there is also tried in
        // the preview. Ctrl+T is added for the preview here.
        shortcutsRunTheToolbarCommands_data();
        QTest::newRow("Ctrl+T lettering") << QKeySequence(Qt::CTRL | Qt::Key_T) << "文字";
    }
    void shortcutsRunTheToolbarCommandsFromThePreview()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, ran);
        Program program;
        PressAndCompareWhatRan(program, this, keys, ran, true);
    }

    void convertShortcutWaitsForAPicture()
    {
        Program program;
        program.start();
        Pcb1->show();
        QVERIFY(QTest::qWaitForWindowActive(Pcb1));
        QTest::keySequence(Pcb1, QKeySequence(Qt::CTRL | Qt::Key_S));
        // Open comes after it: once its dialog has run, Convert had its turn.
        QTest::keySequence(Pcb1, QKeySequence(Qt::CTRL | Qt::Key_O));
        QTRY_VERIFY(!program.dialogs.fileDialogs.empty());
        // Exactly one dialog, and the next check says it was Open: had Ctrl+S run without a
        // picture, its Save dialog would have come first in the list.
        QCOMPARE(program.dialogs.fileDialogs.size(), std::size_t{1});
        QCOMPARE(program.dialogs.fileDialogs.front().mode, TFileDialog::Mode::Open);
    }

    void toolbarButtonsTakeTheFocusFromTheKeyboard()
    {
        Program program;
        program.start();
        Pcb1->show();
        QVERIFY(QTest::qWaitForWindowActive(Pcb1));
        // The first button has the focus from the start, so the toolbar can be used without a
        // mouse. The key clicks below go to whichever widget has the focus at that moment, as a
        // keyboard's would.
        QCOMPARE(QApplication::focusWidget(), Pcb1->SpeedButton1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Pcb1->SpeedButton3);  // Convert is disabled until a picture opens
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Pcb1->SpeedButton4);
        QStringList shown;
        program.dialogs.whileModal = [&](TForm& form) { shown << form.windowTitle(); };
        // Space presses the focused button, which is the About button after two steps of Tab.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_COMPARE(shown, QStringList{FormAbout->windowTitle()});
        QTest::mouseClick(Pcb1->SpeedButton5, Qt::LeftButton);
        QVERIFY(!Pcb1->isVisible());
    }

    void timerTickShowsTheClockAndStepsTheAboutButton()
    {
        Program program;
        program.start();
        QCOMPARE(Pcb1->Panel7->caption(), QString("   开始"));
        // The handler is called directly, so the test does not wait out the timer's second. No
        // events are processed between the two calls, so a tick of the running timer cannot slip
        // in and move the colour one step further.
        Pcb1->Timer1Timer();
        // The pattern is tied to the start but not to the end: the hour may have one or two
        // digits, and text may follow the seconds.
        QVERIFY(QRegularExpression("^\\d{1,2}:\\d\\d:\\d\\d").match(Pcb1->Panel7->caption()).hasMatch());
        QCOMPARE(Pcb1->SpeedButton4->fontColour(), TColor::fromRgb(6, 132, 2));
        Pcb1->Timer1Timer();
        // One tick adds 6 to the red, 4 to the green and 2 to the blue: (6, 132, 2) becomes (12,
        // 136, 4).
        QCOMPARE(Pcb1->SpeedButton4->fontColour(), TColor::fromRgb(12, 136, 4));
        QCOMPARE(Pcb1->Timer1->interval(), 1000);
        QVERIFY(Pcb1->Timer1->isActive());
    }

    void clockPaneTogglesItsBevel()
    {
        Program program;
        program.start();
        Pcb1->show();
        QCOMPARE(Pcb1->Panel7->bevelOuter(), TPanel::Bevel::Raised);
        QTest::mouseClick(Pcb1->Panel7, Qt::LeftButton);
        QCOMPARE(Pcb1->Panel7->bevelOuter(), TPanel::Bevel::Lowered);
        QTest::mouseClick(Pcb1->Panel7, Qt::LeftButton);
        QCOMPARE(Pcb1->Panel7->bevelOuter(), TPanel::Bevel::Raised);
    }

    // 32767 x 32767 pixels of one bit, held as one bit a pixel; the window draws only what it shows.
    void pictureOfTheLargestSizeIsLoadedAndShown()
    {
        Program program;
        program.start();
        const QString path = program.path("largest.bmp");
        testing::WriteLargestBitmap(path.toStdString());
        program.dialogs.fileAnswers = {path};
        QTest::mouseClick(Pcb1->SpeedButton1, Qt::LeftButton);
        // Removed as soon as it is loaded, to free the disk; the checks below work on the picture
        // held in memory.
        QFile::remove(path);
        QCOMPARE(program.dialogs.errors, QStringList{});
        QCOMPARE(Pcb1->Label1->caption(), QString("32767 x 32767"));
        QVERIFY(Pcb1->Image1->picture().has_value());
        const QImage held = ShownImage(*Pcb1->Image1->picture());
        // The format is what keeps this size possible. At one bit a pixel a row takes 4096 bytes
        // and the picture about 134 million; at four bytes a pixel it would be about 4.3 thousand
        // million.
        QCOMPARE(held.format(), QImage::Format_Mono);
        QCOMPARE(held.size(), QSize(32767, 32767));
        const QImage corner = Pcb1->Image1->grab(QRect(0, 0, 8, 8)).toImage();
        // The mask drops the alpha byte and leaves the colour. The neighbour checked next is
        // white, so a corner that was simply filled with one colour fails.
        QCOMPARE(corner.pixel(0, 0) & 0xFFFFFFu, 0x000000u);
        QCOMPARE(corner.pixel(1, 0) & 0xFFFFFFu, 0xFFFFFFu);
        // The 7 pixels from 32760 end at 32766, the last column and row, so (6, 6) in the grabbed
        // piece is the picture's last pixel and (5, 6) the one to its left.
        const QImage far = Pcb1->Image1->grab(QRect(32760, 32760, 7, 7)).toImage();
        QCOMPARE(far.pixel(6, 6) & 0xFFFFFFu, 0x000000u);
        QCOMPARE(far.pixel(5, 6) & 0xFFFFFFu, 0xFFFFFFu);
    }

    void settingsFileThatIsAFifoIsRefusedAtStartUpNotWaitedOn()
    {
        Program program;
        // The folder has to be there before the fifo can be made in it, and both before start(),
        // which reads the settings.
        QVERIFY(QDir().mkpath(program.config.path() + "/tessoval"));
        testing::HungOpenWatch fifo(program.settingsFile().toStdString());
        QVERIFY(fifo.made());
        program.start();
        QVERIFY(!fifo.hung());
        QCOMPARE(program.dialogs.errors, QStringList{"Tessoval v2.0: File access denied"});
    }

    void settingsFolderThatCannotBeMadeIsReportedAtStartAndClose()
    {
        Program program;
        // A plain file with the folder's name stands in its way, so the folder cannot be created
        // and no settings can be stored.
        QFile blocker(program.config.path() + "/tessoval");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        program.start();
        QCOMPARE(program.dialogs.errors, QStringList{"Tessoval v2.0: Path not found"});
        // Without settings to read, the program goes on with its defaults.
        QCOMPARE(Conversion, (ConversionSettings{1, 1}));
        Pcb1->show();
        Pcb1->close();
        // The write at closing fails as the read did and adds a second error, but the window still
        // closes: a user must not be held in the program by settings that cannot be saved.
        QCOMPARE(program.dialogs.errors.size(), 2);
        QVERIFY(!Pcb1->isVisible());
    }

    void failedSettingsWriteAtCloseIsReportedAndTheWindowCloses()
    {
        Program program;
        program.start();
        Pcb1->show();
        // start() has created the file, so it is removed and a folder put under the same name. The
        // folder cannot be opened for writing, which makes the write at closing fail whatever
        // rights the user running the tests has.
        QFile::remove(program.settingsFile());
        QVERIFY(QDir().mkpath(program.settingsFile()));
        QTest::mouseClick(Pcb1->SpeedButton5, Qt::LeftButton);
        QCOMPARE(program.dialogs.errors, QStringList{"Tessoval v2.0: File access denied"});
        QVERIFY(!Pcb1->isVisible());
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the slots of the class.
// The .moc file included after it holds the meta-object code, which must be compiled here because
// the class is declared in a source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
