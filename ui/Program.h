// Program start: the application's title and the three windows, created in their order.
#pragma once

#include <QString>

namespace tessoval {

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
