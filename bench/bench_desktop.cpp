// Drives the desktop program for the benchmarks, its main window shown and exposed, the event loop running.
//   bench_desktop startup                  starts as the program does and quits once the main window has painted
//   bench_desktop convert PICTURE FOLDER N  opens PICTURE, then runs the Convert command N times from the event
//                                          loop; prints the median seconds of one Convert and the median number
//                                          of times the gauge painted during one
//   bench_desktop open PICTURE FOLDER       opens PICTURE, shows the window where it fits on the screen, converts
//                                          once and quits: for measuring the program's peak memory
//   bench_desktop pan PICTURE              opens PICTURE and the preview (1000 x 800), then drags the drawing
//                                          about, fitted and at one screen pixel per picture pixel; prints the
//                                          longest time in milliseconds one move of the mouse held the window up
//                                          (the move handled and the window painted) at each, and how many new
//                                          drawings arrived during the drags
#include <QApplication>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "widgets/Application.h"
#include "widgets/Dialogs.h"
#include "ui/About.h"
#include "ui/Pcb1.h"
#include "ui/Preview.h"
#include "ui/Program.h"

namespace {

using namespace tessoval;

// Answers the open and save dialogs with fixed names and every question with Yes.
class Answers final : public DialogSeam {
public:
    QString picture;
    QString board;
    bool execute(TFileDialog& dialog, QWidget*) override
    {
        dialog.fileName = dialog.mode == TFileDialog::Mode::Open ? picture : board;
        return true;
    }
    ModalResult warningYesNo(const QString&, QWidget*) override { return ModalResult::Yes; }
    void showError(const QString& title, const QString& text) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        std::exit(1);
    }
    void showModal(TForm&) override {}
    void openUrl(const QUrl&, QWidget*) override {}
};

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the event loop until the main window is exposed and has painted at least once.
bool WaitUntilPainted(QApplication& qt)
{
    PaintCounter painted;
    Pcb1->installEventFilter(&painted);
    QElapsedTimer timer;
    timer.start();
    while ((painted.paints == 0 || !Pcb1->windowHandle() || !Pcb1->windowHandle()->isExposed()) &&
           timer.elapsed() < 10000)
        qt.processEvents(QEventLoop::AllEvents, 10);
    Pcb1->removeEventFilter(&painted);
    return painted.paints > 0;
}

int Convert(QApplication& qt, const QString& picture, const QString& folder, int repeats)
{
    Answers answers;
    answers.picture = picture;
    answers.board = folder + "/desktop.Pcb";
    DialogSeam::install(&answers);
    CreateProgramWindows();
    Pcb1->show();
    LoadPicture(*Pcb1);
    if (!WaitUntilPainted(qt)) {
        std::fprintf(stderr, "bench_desktop: the main window was never exposed\n");
        return 1;
    }
    PaintCounter gauge;
    Pcb1->Gauge1->installEventFilter(&gauge);
    std::vector<double> seconds;
    std::vector<double> paints;
    // One Convert per turn of the event loop, so that whatever the window queues between them is handled.
    std::function<void()> next = [&] {
        gauge.paints = 0;
        QElapsedTimer timer;
        timer.start();
        Pcb1->SpeedButton2->click();
        seconds.push_back(timer.nsecsElapsed() / 1e9);
        paints.push_back(gauge.paints);
        if (static_cast<int>(seconds.size()) < repeats)
            QTimer::singleShot(0, &qt, next);
        else
            QTimer::singleShot(0, &qt, &QApplication::quit);
    };
    QTimer::singleShot(0, &qt, next);
    QApplication::exec();
    std::printf("%.6f %.0f\n", Median(seconds), Median(paints));
    Pcb1->Gauge1->removeEventFilter(&gauge);
    DestroyProgramWindows();
    DialogSeam::install(nullptr);
    return 0;
}

int Open(QApplication& qt, const QString& picture, const QString& folder)
{
    Answers answers;
    answers.picture = picture;
    answers.board = folder + "/open.Pcb";
    DialogSeam::install(&answers);
    CreateProgramWindows();
    LoadPicture(*Pcb1);
    // A window larger than the screen is left hidden: its backing store alone would hold the picture in 32 bits.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const bool shown = Pcb1->frameGeometry().width() <= screen.width() && Pcb1->frameGeometry().height() <= screen.height();
    if (shown) {
        Pcb1->show();
        WaitUntilPainted(qt);
    }
    Pcb1->SpeedButton2->click();
    std::printf("%s\n", shown ? "shown" : "hidden");
    DestroyProgramWindows();
    DialogSeam::install(nullptr);
    return 0;
}

int Pan(QApplication& qt, const QString& picture)
{
    Answers answers;
    answers.picture = picture;
    DialogSeam::install(&answers);
    CreateProgramWindows();
    Pcb1->show();
    LoadPicture(*Pcb1);
    Pcb1->SpeedButton6Click();
    TPreview* preview = Pcb1->preview();
    preview->resize(1000, 800 + preview->height() - preview->Canvas->height());
    PreviewCanvas* canvas = preview->Canvas;
    const auto settle = [&] {
        QElapsedTimer timer;
        timer.start();
        while (!(preview->isUpToDate() && canvas->drawingIsCurrent()) && timer.elapsed() < 60000)
            qt.processEvents(QEventLoop::AllEvents, 10);
    };
    settle();
    int drawings = 0;
    QObject::connect(canvas, &PreviewCanvas::drawn, [&drawings] { ++drawings; });
    const auto longestMove = [&] {
        double longest = 0;
        QPointF at(500, 400);
        const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, canvas->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(canvas, &event);
        };
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        for (int step = 0; step < 180; ++step) {
            at += QPointF(step % 60 < 30 ? 7 : -7, step % 90 < 45 ? 3 : -3);
            QElapsedTimer timer;
            timer.start();
            send(QEvent::MouseMove, Qt::LeftButton);
            canvas->repaint();
            longest = std::max(longest, timer.nsecsElapsed() / 1e6);
            // A frame's time for everything else the window has to do, a finished drawing among it.
            timer.restart();
            while (timer.elapsed() < 16) {
                QElapsedTimer handling;
                handling.start();
                qt.processEvents(QEventLoop::AllEvents, 2);
                longest = std::max(longest, handling.nsecsElapsed() / 1e6);
            }
        }
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        return longest;
    };
    const double fitted = longestMove();
    const BoardView view = canvas->view();
    canvas->setView({1.0 / Conversion.width, view.left, view.top});
    settle();
    const double oneToOne = longestMove();
    std::printf("%.3f %.3f %d\n", fitted, oneToOne, drawings);
    DestroyProgramWindows();
    DialogSeam::install(nullptr);
    return 0;
}

// As the program starts: the same application object, icon and windows; done when the main window has painted.
int Startup(QApplication& qt)
{
    QApplication::setApplicationName(QStringLiteral("tessoval"));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ProgramIcon())));
    CreateProgramWindows();
    Pcb1->show();
    const int status = WaitUntilPainted(qt) ? 0 : 1;
    DestroyProgramWindows();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    PrepareDisplayConnection();
    QApplication qt(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() == 2 && arguments[1] == "startup")
        return Startup(qt);
    if (arguments.size() == 4 && arguments[1] == "open")
        return Open(qt, arguments[2], arguments[3]);
    if (arguments.size() == 5 && arguments[1] == "convert")
        return Convert(qt, arguments[2], arguments[3], arguments[4].toInt());
    if (arguments.size() == 3 && arguments[1] == "pan")
        return Pan(qt, arguments[2]);
    std::fprintf(stderr, "usage: bench_desktop startup | convert PICTURE FOLDER REPEATS | open PICTURE FOLDER | pan PICTURE\n");
    return 2;
}
