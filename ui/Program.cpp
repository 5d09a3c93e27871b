// Program start.
#include "ui/Program.h"

#include <QEvent>
#include <QFileInfo>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <utility>

#include "widgets/Application.h"
#include "ui/About.h"
#include "ui/Pcb1.h"
#include "ui/Pcb2.h"

namespace tessoval {

ProgramArguments ParseProgramArguments(const QStringList& arguments)
{
    ProgramArguments parsed;
    QStringList pictures;
    bool picturesOnly = false;
    for (const QString& argument : arguments) {
        if (picturesOnly || argument == QLatin1String("-") || !argument.startsWith(QLatin1Char('-')))
            pictures << argument;
        else if (argument == QLatin1String("--"))
            picturesOnly = true;
        else if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return {ProgramArguments::Action::Help, {}, {}};
        else if (argument == QLatin1String("--version"))
            parsed.action = ProgramArguments::Action::Version;
        else if (parsed.problem.isEmpty())
            parsed.problem = QStringLiteral("tessoval: unknown option '%1'").arg(argument);
    }
    if (parsed.action == ProgramArguments::Action::Version)
        return parsed;
    if (!parsed.problem.isEmpty() || pictures.size() > 1)
        parsed.action = ProgramArguments::Action::Usage;
    else if (!pictures.isEmpty())
        parsed.picture = pictures.first();
    return parsed;
}

QString ProgramUsage()
{
    return QStringLiteral("usage: tessoval [PICTURE]\n");
}

QString ProgramHelp()
{
    return ProgramUsage() + QStringLiteral(
        "       tessoval --help | --version\n"
        "\n"
        "Opens the Tessoval window, which turns black-and-white pictures into board files (Protel PCB FILE 4,\n"
        "KiCad footprints, SVG drawings); with PICTURE, that picture is opened first. For scripts and many\n"
        "pictures at once there is tessoval-convert.\n"
        "\n"
        "  --help     show this text\n"
        "  --version  show the version\n"
        "\n"
        "The standard options of Qt programs (such as -platform NAME) are accepted as well.\n");
}

QString ProgramVersion()
{
    return QStringLiteral("tessoval 2.0\n");
}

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
