// The one seam through which the program asks the user anything: file dialogs, the warning question, the
// standard error box, modal windows and opening a web address. The program uses Qt's real dialogs; tests
// install a seam that answers and records.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <string>

class QWidget;

namespace tessoval {

class TForm;

// An open or save dialog's settings and its chosen name.
struct TFileDialog {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    // "Description|*.EXT|Other description|*.a;*.b": pairs of a description and its patterns (separated by ';'
    // or blanks), matched in either letter case.
    QString filter;
    int filterIndex = 1;       // the filter shown first and, after acceptance, the one chosen (1 = the first)
    QString defaultExtension;  // without the dot
    QString initialDir;
    QString fileName;
};

enum class ModalResult { None, Ok, Cancel, Yes, No };

class DialogSeam {
public:
    virtual ~DialogSeam() = default;
    // Runs the dialog; on acceptance sets dialog.fileName and returns true.
    virtual bool execute(TFileDialog& dialog, QWidget* owner) = 0;
    // A warning titled "Warning" with Yes and No.
    virtual ModalResult warningYesNo(const QString& text, QWidget* owner) = 0;
    // The standard error box: a stop icon, the application's title, the text.
    virtual void showError(const QString& title, const QString& text) = 0;
    // Shows the window modally and returns when it has closed.
    virtual void showModal(TForm& form) = 0;
    virtual void openUrl(const QUrl& url, QWidget* owner) = 0;

    static DialogSeam& current();
    // Installs a seam (nullptr puts the real dialogs back); the caller keeps ownership.
    static void install(DialogSeam* seam);
};

// Qt's dialogs.
class QtDialogSeam final : public DialogSeam {
public:
    bool execute(TFileDialog& dialog, QWidget* owner) override;
    ModalResult warningYesNo(const QString& text, QWidget* owner) override;
    void showError(const QString& title, const QString& text) override;
    void showModal(TForm& form) override;
    void openUrl(const QUrl& url, QWidget* owner) override;
};

// "BMP 图形|*.BMP|..." as Qt name filters, one per pair, that match "*.bmp" and "*.BMP" alike.
QStringList QtNameFilters(const QString& filter);
// The extension a Save dialog gives the name when the filter at `filterIndex` (1 = the first) is chosen: its first
// pattern's, in small letters ("*.PCB" gives "pcb"); empty for a pattern that names no one extension ("*").
QString FilterExtension(const QString& filter, int filterIndex);

// The user's documents folder, or the home folder when there is none.
QString DocumentsFolder();

// A file name as the dialogs show it and as the file system takes it (the local 8-bit encoding).
std::string ToPath(const QString& fileName);
QString FromPath(const std::string& path);

}  // namespace tessoval
