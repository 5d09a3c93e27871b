// Drives the desktop program offscreen for the benchmarks.
//   bench_desktop startup                 starts as the program does and quits once the main window is shown
//   bench_desktop convert PICTURE FOLDER N  times N conversions through the main window's Convert command and N
//                                         through the engine as the command line runs it; prints both medians
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/picture/PictureBoard.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/io/FileSystem.h"
#include "ui/Pcb1.h"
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

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Convert(const QString& picture, const QString& folder, int repeats)
{
    Answers answers;
    answers.picture = picture;
    answers.board = folder + "/desktop.Pcb";
    DialogSeam::install(&answers);
    CreateProgramWindows();
    Pcb1->show();
    const std::string enginePath = (folder + "/engine.Pcb").toStdString();
    std::vector<double> desktop;
    std::vector<double> engine;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        LoadPicture(*Pcb1);
        Pcb1->SpeedButton2Click();
        desktop.push_back(timer.nsecsElapsed() / 1e9);

        timer.restart();
        const Picture loaded = Picture::load(picture.toStdString());
        ReplacingFile out(enginePath);
        WriteBoard(loaded, BoardRequest{Conversion}, out.file());
        out.commit();
        engine.push_back(timer.nsecsElapsed() / 1e9);
    }
    std::printf("%.6f %.6f\n", Median(desktop), Median(engine));
    DestroyProgramWindows();
    DialogSeam::install(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() == 2 && arguments[1] == "startup") {
        CreateProgramWindows();
        QObject::connect(Pcb1, &TForm::shown, &qt, [] { QTimer::singleShot(0, qApp, &QApplication::quit); });
        Pcb1->show();
        const int status = QApplication::exec();
        DestroyProgramWindows();
        return status;
    }
    if (arguments.size() == 5 && arguments[1] == "convert")
        return Convert(arguments[2], arguments[3], arguments[4].toInt());
    std::fprintf(stderr, "usage: bench_desktop startup | convert PICTURE FOLDER REPEATS\n");
    return 2;
}
