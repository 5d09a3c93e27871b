// Tessoval: sets the title, creates the main window (which reads or creates the settings file), then the
// About and parameters dialogs hidden, and runs until the main window closes.
#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "platform/gui/Application.h"
#include "ui/About.h"
#include "ui/Pcb1.h"
#include "ui/Pcb2.h"

int main(int argc, char** argv)
{
    using namespace tessoval;
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tessoval"));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ProgramIcon())));
    TApplication& application = TApplication::instance();
    application.setTitle(QStringLiteral("Tessoval v2.0"));

    Pcb1 = new TPcb1();
    FormAbout = new TFormAbout();
    Pcb2 = new TPcb2();
    QObject::connect(Pcb1, &TForm::closed, &qt, &QApplication::quit, Qt::QueuedConnection);
    Pcb1->show();
    const int status = application.run();
    delete Pcb2;
    delete FormAbout;
    delete Pcb1;
    return status;
}
