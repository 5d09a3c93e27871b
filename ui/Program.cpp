// Program start.
#include "ui/Program.h"

#include <QEvent>
#include <QFileInfo>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <utility>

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
    QObject::connect(Pcb2, &TPcb2::parametersChanged, Pcb1, Guarded([] { Pcb1->followParameters(); }));
}

void OpenNamedPicture(const QString& name)
{
    Guarded([path = QFileInfo(name).absoluteFilePath()] { OpenPicture(*Pcb1, path); })();
}

namespace {

// Runs an action once, as soon as the loop is free after the window's first exposure.
class OnFirstExposure final : public QObject {
public:
    OnFirstExposure(QWindow* window, std::function<void()> action) : QObject(window), action_(std::move(action))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && action_) {
            QTimer::singleShot(0, watched, std::exchange(action_, nullptr));
            watched->removeEventFilter(this);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

}  // namespace

void OpenNamedPictureOnceShown(const QString& name)
{
    QWindow* window = Pcb1->windowHandle();
    auto open = [name] { OpenNamedPicture(name); };
    if (window == nullptr || window->isExposed())
        QTimer::singleShot(0, Pcb1, open);
    else
        new OnFirstExposure(window, open);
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
