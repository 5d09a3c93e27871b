// Program start: the application's title and the three windows, created in their order.
#pragma once

#include <QString>
#include <QStringList>

namespace tessoval {

// What the command line asks of the desktop program: `tessoval [PICTURE]`, `tessoval --help | --version`.
struct ProgramArguments {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    QString picture;  // with Run: the picture to open, or empty
    QString problem;  // with Usage: what is wrong, or empty where the usage says it (two pictures)
};

// Reads the arguments after the program's name. --help (or -h) and --version are answered whatever else is
// given, so that they can be read before Qt has taken its own options; after "--" every argument is a picture.
ProgramArguments ParseProgramArguments(const QStringList& arguments);
// "usage: tessoval [PICTURE]\n"
QString ProgramUsage();
// The text --help prints.
QString ProgramHelp();
// "tessoval 2.0\n"
QString ProgramVersion();

// Sets the title, creates the main window (its FormCreate reads or creates the settings file), then the About
// dialog and the parameters dialog, both hidden and owned by the main window.
void CreateProgramWindows();
// `tessoval PICTURE`: opens the picture (a name relative to the working folder) as the Open command would; a
// failure is shown in the error box.
void OpenNamedPicture(const QString& name);
// The same once the shown main window is first on the screen: by then a window manager has framed it, so a large
// picture's window fits the screen frame and all.
void OpenNamedPictureOnceShown(const QString& name);
// Closes nothing: deletes the three windows (after the message loop has ended).
void DestroyProgramWindows();

}  // namespace tessoval
