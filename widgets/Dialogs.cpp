// The real dialogs.
#include "widgets/Dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>

#include "widgets/Controls.h"

namespace tessoval {

namespace {
// Code that wants to ask the user something goes through DialogSeam::current, which hands out the
// installed seam or, while this pointer is null, one shared QtDialogSeam. A filter string travels
// both ways through the helpers: it is cut into pairs of description and patterns, turned into Qt
// name filters for the dialog, and the filter Qt reports back is matched to its index, counted
// from 1. That index then picks the extension a Save name takes. The dialogs run their own event
// loops, so their calls return only once the user has answered.
DialogSeam* installed = nullptr;
}

DialogSeam& DialogSeam::current()
{
    static QtDialogSeam real;
    return installed != nullptr ? *installed : real;
}

void DialogSeam::install(DialogSeam* seam)
{
    // Only the pointer is kept, so the seam must outlive its installation.
    installed = seam;
}

namespace {

// The patterns of the filter at `filterIndex` (1 = the first), separated by ';' or blanks.
QStringList FilterPatterns(const QString& filter, int filterIndex)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    // The patterns of filter n are part 2n - 1: in "A|*.a|B|*.b" filter 2 gives part 3, "*.b",
    // while filter 3 gives 5, past the four parts, and so an empty list.
    const qsizetype at = 2 * qsizetype{filterIndex} - 1;
    if (filterIndex < 1 || at >= parts.size())
        return {};
    return parts[at].split(QRegularExpression(QStringLiteral("[; ]")), Qt::SkipEmptyParts);
}

// The name with its extension, if it has one, replaced; a name without one is left as typed.
QString WithExtension(const QString& name, const QString& extension)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: in "/a.b/plan" the dot is at 2 and the
    // slash at 4, so the name stays as it is.
    if (dot < 0 || dot < name.lastIndexOf(QLatin1Char('/')))
        return name;
    return name.left(dot + 1) + extension;
}

}  // namespace

QStringList QtNameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // A last description without patterns makes no pair and is dropped.
    for (qsizetype pair = 0; pair + 1 < parts.size(); pair += 2) {
        QStringList patterns;
        for (const QString& pattern : FilterPatterns(filter, static_cast<int>(pair / 2) + 1)) {
            QString anyCase;
            for (QChar c : pattern) {
                // Letters without two cases, and signs such as '*' and '.', are kept as they are;
                // "*.svg" becomes "*.[Ss][Vv][Gg]".
                if (c.isLetter() && c.toLower() != c.toUpper())
                    anyCase += QLatin1Char('[') + c.toUpper() + c.toLower() + QLatin1Char(']');
                else
                    anyCase += c;
            }
            patterns << anyCase;
        }
        filters << parts[pair] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    // A filter without any '|' yields no pair and is handed to Qt unchanged.
    if (filters.isEmpty() && !filter.isEmpty())
        filters << filter;
    return filters;
}

QString FilterExtension(const QString& filter, int filterIndex)
{
    const QStringList patterns = FilterPatterns(filter, filterIndex);
    if (patterns.isEmpty() || !patterns.first().startsWith(QStringLiteral("*.")))
        return {};
    const QString extension = patterns.first().mid(2);
    // What follows "*." may itself be a wildcard: "*.*" leaves "*", which can't serve as an
    // extension.
    if (extension.isEmpty() || extension.contains(QRegularExpression(QStringLiteral("[*?\\[\\]]"))))
        return {};
    return extension.toLower();
}

QString DocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt can name a documents folder that does not exist on disk, so the path is checked as well.
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}

std::string ToPath(const QString& fileName)
{
    return QFile::encodeName(fileName).toStdString();
}

QString FromPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

namespace {

// The index (1 = the first) of the filter a dialog names `chosen`, or 0. With the patterns hidden the dialog
// names it by its description alone.
int FilterIndexOf(const QString& filter, const QStringList& filters, const QString& chosen)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    int found = 0;
    // Filter number `index`, counted from 0 here, has its description at part 2 * index, because
    // QtNameFilters adds one entry per pair in order.
    for (qsizetype index = 0; index < filters.size(); ++index)
        if (filters[index] == chosen || (2 * index < parts.size() && parts[2 * index].trimmed() == chosen.trimmed()))
            found = static_cast<int>(index) + 1;
    return found;
}

}  // namespace

bool QtDialogSeam::execute(TFileDialog& dialog, QWidget* owner)
{
    QFileDialog box(owner);
    // The handler below looks for the name field among the dialog's child widgets, which a native
    // dialog would not have.
    box.setOption(QFileDialog::DontUseNativeDialog);
    box.setOption(QFileDialog::HideNameFilterDetails);
    // An existing file is accepted without a question, so asking before overwriting is left to the
    // caller.
    box.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = QtNameFilters(dialog.filter);
    box.setNameFilters(filters);
    if (dialog.filterIndex >= 1 && dialog.filterIndex <= filters.size())
        box.selectNameFilter(filters[dialog.filterIndex - 1]);
    box.setDefaultSuffix(dialog.defaultExtension);
    if (dialog.mode == TFileDialog::Mode::Save) {
        box.setAcceptMode(QFileDialog::AcceptSave);
        box.setFileMode(QFileDialog::AnyFile);
    } else {
        box.setAcceptMode(QFileDialog::AcceptOpen);
        box.setFileMode(QFileDialog::ExistingFile);
    }
    if (!dialog.initialDir.isEmpty())
        box.setDirectory(dialog.initialDir);
    // An absolute name moves the dialog to its own folder, so it comes after initialDir and wins
    // over it.
    if (!dialog.fileName.isEmpty())
        box.selectFile(dialog.fileName);
    if (dialog.mode == TFileDialog::Mode::Save) {
        // Qt gives the name the suffix of the chosen filter's pattern, which matches either letter case
        // ("*.[Ss][Vv][Gg]"); once it has, the name takes the filter's own extension instead.
        QObject::connect(&box, &QFileDialog::filterSelected, &box, [&box, &dialog, filters](const QString& chosen) {
            // The captured references to `box` and `dialog` stay valid because the handler can
            // only run while this function is inside exec.
            QLineEdit* name = box.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            const int index = FilterIndexOf(dialog.filter, filters, chosen);
            const QString extension = FilterExtension(dialog.filter, index);
            // A filter such as "*" has no extension of its own, and the typed name then keeps the
            // one it has.
            if (name != nullptr && index > 0 && !extension.isEmpty())
                name->setText(WithExtension(name->text(), extension));
        });
    }
    // On cancel `dialog` is left untouched, file name and filter index included.
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return false;
    dialog.fileName = box.selectedFiles().first();
    // FilterIndexOf gives 0 for no match; the lower bound keeps the stored index at 1 or more.
    dialog.filterIndex = std::max(1, FilterIndexOf(dialog.filter, filters, box.selectedNameFilter()));
    return true;
}

ModalResult QtDialogSeam::warningYesNo(const QString& text, QWidget* owner)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Yes | QMessageBox::No,
                    owner);
    // The program's own words, whatever language Qt's own dialogs speak.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Yes"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&No"));
    // Anything but Yes counts as No, closing the box included, so callers never get None or Cancel
    // from here.
    return box.exec() == QMessageBox::Yes ? ModalResult::Yes : ModalResult::No;
}

void QtDialogSeam::showError(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

void QtDialogSeam::showModal(TForm& form)
{
    QEventLoop loop;
    // The form's closed signal ends the local loop, and that is what lets this function return.
    QObject::connect(&form, &TForm::closed, &loop, &QEventLoop::quit);
    // Qt applies a change of modality only when a window is next shown, so this must come before
    // show.
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
    form.raise();
    form.activateWindow();
    loop.exec();
    // The form outlives this call; reset, it won't block the other windows if it is later shown in
    // the ordinary way.
    form.setWindowModality(Qt::NonModal);
}

void QtDialogSeam::openUrl(const QUrl& url, QWidget*)
{
    QDesktopServices::openUrl(url);
}

}  // namespace tessoval
