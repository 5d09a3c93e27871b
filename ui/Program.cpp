// Program start.
#include "ui/Program.h"

#include <QFileInfo>

#include "platform/gui/Application.h"
#include "ui/About.h"
#include "ui/Pcb1.h"
#include "ui/Pcb2.h"

namespace tessoval {

void CreateProgramWindows()
{
    TApplication::instance().setTitle(QStringLiteral("Tessoval v2.0"));
    Pcb1 = new TPcb1();
    FormAbout = new TFormAbout(Pcb1);
    Pcb2 = new TPcb2(Pcb1);
}

void OpenNamedPicture(const QString& name)
{
    Guarded([path = QFileInfo(name).absoluteFilePath()] { OpenPicture(*Pcb1, path); })();
}

void DestroyProgramWindows()
{
    delete Pcb2;
    delete FormAbout;
    delete Pcb1;
    Pcb2 = nullptr;
    FormAbout = nullptr;
    Pcb1 = nullptr;
}

}  // namespace tessoval
