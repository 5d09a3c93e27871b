// Tessoval, the desktop program: `tessoval [PICTURE]`, runs until the main window closes; `tessoval --help` and
// `--version` answer without a window.
#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QPixmap>
#include <csignal>
#include <cstdio>

#include "widgets/Application.h"
#include "io/FileSystem.h"
#include "ui/About.h"
#include "ui/Pcb1.h"
#include "ui/Program.h"

int main(int argc, char** argv)
{
    using namespace tessoval;
    // Past a file size limit a write fails with EFBIG, shown as "Disk full", instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    RemoveTemporaryFilesOnSignals();
    // --help and --version are answered before Qt starts: they need no display.
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    const ProgramArguments asked = ParseProgramArguments(given);
    if (asked.action == ProgramArguments::Action::Help || asked.action == ProgramArguments::Action::Version) {
        const QByteArray text = (asked.action == ProgramArguments::Action::Help ? ProgramHelp() : ProgramVersion())
                                    .toLocal8Bit();
        const bool written = std::fwrite(text.data(), 1, static_cast<std::size_t>(text.size()), stdout) ==
                                 static_cast<std::size_t>(text.size()) &&
                             std::fflush(stdout) == 0;
        return written ? 0 : 1;
    }
    PrepareDisplayConnection();
    QApplication qt(argc, argv);
    // Qt has taken its own options (-platform and the like); what is left is the program's.
    const ProgramArguments arguments = ParseProgramArguments(QApplication::arguments().mid(1));
    if (arguments.action == ProgramArguments::Action::Usage) {
        const QString problem = arguments.problem.isEmpty() ? QString() : arguments.problem + QLatin1Char('\n');
        std::fputs(qPrintable(problem + ProgramUsage()), stderr);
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
    if (!arguments.picture.isEmpty())
        OpenNamedPictureOnceShown(arguments.picture);
    const int status = TApplication::instance().run();
    DestroyProgramWindows();
    return status;
}
