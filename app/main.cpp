// Tessoval, the desktop program: `tessoval [PICTURE]`, runs until the main window closes.
#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QPixmap>
#include <csignal>
#include <cstdio>

#include "platform/gui/Application.h"
#include "platform/io/FileSystem.h"
#include "ui/About.h"
#include "ui/Pcb1.h"
#include "ui/Program.h"

int main(int argc, char** argv)
{
    using namespace tessoval;
    // Past a file size limit a write fails with EFBIG, shown as "Disk full", instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    RemoveTemporaryFilesOnSignals();
    PrepareDisplayConnection();
    QApplication qt(argc, argv);
    const QStringList pictures = QApplication::arguments().mid(1);
    if (pictures.size() > 1) {
        std::fputs("usage: tessoval [PICTURE]\n", stderr);
        return 2;
    }
    QApplication::setApplicationName(QStringLiteral("tessoval"));
    // The installed desktop entry's name, so a Wayland desktop shows the window with its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Tessoval"));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ProgramIcon())));
    // Qt's own dialogs in the user's language; the program's own texts stay as they are.
    TApplication::instance().loadQtTranslations(QLocale::system());
    CreateProgramWindows();
    QObject::connect(Pcb1, &TForm::closed, &qt, &QApplication::quit, Qt::QueuedConnection);
    Pcb1->show();
    if (!pictures.isEmpty())
        OpenNamedPictureOnceShown(pictures.first());
    const int status = TApplication::instance().run();
    DestroyProgramWindows();
    return status;
}
