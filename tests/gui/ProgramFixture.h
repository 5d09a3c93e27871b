// For the window tests: a fresh settings folder, the three windows created as the program creates them, and
// dialogs answered and recorded instead of shown.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "widgets/Dialogs.h"
#include "ui/About.h"
#include "ui/Pcb1.h"
#include "ui/Pcb2.h"
#include "ui/Program.h"

namespace tessoval::testing {

// What the user does in a file dialog: types or picks a name and, where the dialog offers several filters, picks
// one (1 = the first; 0 leaves the one shown).
struct FileAnswer {
    FileAnswer(QString fileName, int filterIndex = 0) : fileName(std::move(fileName)), filterIndex(filterIndex) {}
    QString fileName;
    int filterIndex;
};

class ScriptedDialogs final : public DialogSeam {
public:
    // Answers for the file dialogs in turn; nullopt cancels. With none left the dialog is cancelled.
    std::deque<std::optional<FileAnswer>> fileAnswers;
    std::deque<ModalResult> questionAnswers;
    // What runs while a window is shown modally; the window is closed afterwards if it is still open.
    std::function<void(TForm&)> whileModal;

    std::vector<TFileDialog> fileDialogs;  // as they were when run
    QStringList questions;
    QStringList errors;  // "title: text"
    QList<QUrl> openedUrls;

    bool execute(TFileDialog& dialog, QWidget*) override
    {
        fileDialogs.push_back(dialog);
        if (fileAnswers.empty())
            return false;
        std::optional<FileAnswer> answer = fileAnswers.front();
        fileAnswers.pop_front();
        if (!answer)
            return false;
        dialog.fileName = answer->fileName;
        // As the real dialogs do, the filter chosen is reported back; one the dialog does not offer is refused.
        const int offered = static_cast<int>(QtNameFilters(dialog.filter).size());
        if (answer->filterIndex != 0) {
            if (answer->filterIndex < 1 || answer->filterIndex > offered)
                throw std::logic_error("the dialog offers no filter " + std::to_string(answer->filterIndex));
            dialog.filterIndex = answer->filterIndex;
        }
        return true;
    }
    ModalResult warningYesNo(const QString& text, QWidget*) override
    {
        questions << text;
        if (questionAnswers.empty())
            return ModalResult::No;
        ModalResult answer = questionAnswers.front();
        questionAnswers.pop_front();
        return answer;
    }
    void showError(const QString& title, const QString& text) override { errors << title + ": " + text; }
    void showModal(TForm& form) override
    {
        form.show();
        form.activateWindow();
        (void)QTest::qWaitForWindowActive(&form, 1000);
        if (whileModal)
            whileModal(form);
        if (form.isVisible())
            form.close();
    }
    void openUrl(const QUrl& url, QWidget*) override { openedUrls << url; }
};

// Starts the program's windows in a settings folder of their own.
class Program {
public:
    Program()
    {
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        DialogSeam::install(&dialogs);
    }
    ~Program()
    {
        DestroyProgramWindows();
        DialogSeam::install(nullptr);
    }
    void start()
    {
        Conversion = {};
        Artwork = {};
        Statistics = {};
        Steps = {};
        CreateProgramWindows();
    }
    QString settingsFile() const { return config.path() + "/tessoval/Tessoval.ini"; }
    QString settingsText() const
    {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }
    void storeSettings(const QByteArray& text) const
    {
        QDir().mkpath(config.path() + "/tessoval");
        QFile file(settingsFile());
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }
    QString optionsFile() const { return config.path() + "/tessoval/options.conf"; }
    void storeOptions(const QByteArray& text) const
    {
        QDir().mkpath(config.path() + "/tessoval");
        QFile file(optionsFile());
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }
    // A picture file in the work folder: `ink` pixels black, the rest white.
    QString picture(const QString& name, int width, int height, bool ink = false) const
    {
        QImage image(width, height, QImage::Format_Mono);
        image.setColor(0, qRgb(255, 255, 255));
        image.setColor(1, qRgb(0, 0, 0));
        image.fill(ink ? 1 : 0);
        const QString path = work.path() + "/" + name;
        image.save(path, "BMP");
        return path;
    }
    QString path(const QString& name) const { return work.path() + "/" + name; }

    QTemporaryDir config;
    QTemporaryDir work;
    ScriptedDialogs dialogs;
};

// A file's bytes; empty where it cannot be read.
inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace tessoval::testing
