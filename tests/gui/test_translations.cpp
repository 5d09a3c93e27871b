// The real dialogs behind the seam: the Open dialog's filters, the Save dialog's name as the filter changes, Qt's own
// dialogs in the user's language, and the program's own words in its message boxes whatever language Qt speaks. (A
// binary of its own: the translation it loads stays for the rest of the process.)
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "widgets/Application.h"
#include "tests/gui/ProgramFixture.h"

using namespace tessoval;
using tessoval::testing::Program;

namespace {

// Runs `inspect` on the next modal dialog once it shows, then closes it as Esc would.
void OnNextModal(std::function<void(QWidget*)> inspect)
{
    // A modal dialog blocks its caller in an event loop of its own, so the inspection has to be
    // armed before the dialog opens and run from a timer in that loop. The timer is on the heap
    // because it outlives this function.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        // No dialog is up yet, so the timer keeps running and looks again 20 ms later.
        if (modal == nullptr || !modal->isVisible())
            return;
        // Stopped before inspect() so that events handled during the inspection cannot start a
        // second one. Deletion is deferred because this lambda belongs to a connection of the
        // timer and is still running.
        timer->stop();
        timer->deleteLater();
        inspect(modal);
        // inspect() may have accepted the dialog already; it is then no longer visible, and its
        // result must not be replaced by a rejection.
        if (auto* dialog = qobject_cast<QDialog*>(modal); dialog != nullptr && dialog->isVisible())
            dialog->reject();
    });
    timer->start();
}

// Takes the dialog by value, so the caller can pass the same one again unchanged. An empty result
// means that Qt's file dialog had no label of that name.
QString LookInCaption(QtDialogSeam& seam, TFileDialog dialog)
{
    QString caption;
    OnNextModal([&](QWidget* modal) {
        if (auto* label = modal->findChild<QLabel*>("lookInLabel"))
            caption = label->text();
    });
    seam.execute(dialog, nullptr);
    return caption;
}

}  // namespace

class TestTranslations : public QObject {
    Q_OBJECT

    // Qt's file dialog keeps its history in a settings file of Qt's own; without a folder for the whole run it goes
    // to the first test's settings folder, made again after that test has removed it.
    QTemporaryDir qtSettings_;

private slots:
    void initTestCase()
    {
        QVERIFY(qtSettings_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qtSettings_.path());
    }

    void openDialogListsBothFiltersAndStartsOnEveryKind()
    {
        Program program;
        program.start();
        TFileDialog open = Pcb1->OpenDialog1;
        open.initialDir = program.work.path();
        QStringList filters;
        QString selected;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QFileDialog*>(modal);
            QVERIFY(box != nullptr);
            filters = box->nameFilters();
            selected = box->selectedNameFilter();
        });
        QtDialogSeam seam;
        QVERIFY(!seam.execute(open, Pcb1));
        QCOMPARE(filters, (QStringList{"BMP 图形 (*.[Bb][Mm][Pp])",
                                       "全部图形 (*.[Bb][Mm][Pp] *.[Dd][Ii][Bb] *.[Pp][Nn][Gg] *.[Gg][Ii][Ff] "
                                       "*.[Pp][Bb][Mm] *.[Pp][Gg][Mm] *.[Pp][Pp][Mm] *.[Ii][Cc][Oo] *.[Cc][Uu][Rr] *.[Jj][Pp][Gg] *.[Jj][Pp][Ee][Gg] *.[Ss][Vv][Gg])"}));
        // Every kind of picture shows at first, PNG, JPEG and SVG logos too; the patterns are not shown.
        QCOMPARE(selected, QString("全部图形"));
        QCOMPARE(QtNameFilters("Protel for Dos|*.PCB"), QStringList{"Protel for Dos (*.[Pp][Cc][Bb])"});
        QCOMPARE(QtNameFilters("Pictures|*.png;*.GIF"), QStringList{"Pictures (*.[Pp][Nn][Gg] *.[Gg][Ii][Ff])"});
    }

    void chosenFilterIsReported_data()
    {
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("chosen");
        QTest::newRow("first kept") << 1 << 1;
        QTest::newRow("second chosen") << 1 << 2;
        QTest::newRow("third shown and kept") << 3 << 3;
    }
    void chosenFilterIsReported()
    {
        QFETCH(int, shown);
        QFETCH(int, chosen);
        Program program;
        TFileDialog save;
        save.mode = TFileDialog::Mode::Save;
        save.filter = QString::fromUtf8("Protel for Dos|*.PCB|KiCad 封装|*.kicad_mod|SVG 图形|*.svg|DXF 图形|*.dxf|Gerber 光绘|*.gbr");
        save.filterIndex = shown;
        save.initialDir = program.work.path();
        int shownFirst = 0;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QFileDialog*>(modal);
            const QStringList filters = box->nameFilters();
            for (qsizetype index = 0; index < filters.size(); ++index)
                if (filters[index].startsWith(box->selectedNameFilter() + " ("))
                    shownFirst = static_cast<int>(index) + 1;
            box->selectNameFilter(filters.at(chosen - 1));
            box->findChild<QLineEdit*>("fileNameEdit")->setText("board");
            static_cast<QDialog*>(box)->accept();
        });
        QtDialogSeam seam;
        QVERIFY(seam.execute(save, nullptr));
        QCOMPARE(shownFirst, shown);
        QCOMPARE(save.filterIndex, chosen);
        QCOMPARE(QFileInfo(save.fileName).fileName().left(5), QString("board"));
    }

    // Choosing another filter in the Save dialog, from the keyboard as a user would, gives the name that filter's
    // extension, never its pattern; back and forth, and from whichever filter the dialog starts on.
    void saveDialogNameTakesTheChosenFiltersExtension_data()
    {
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QStringList>("keys");   // "down" or "up" on the filter box, in turn
        QTest::addColumn<QStringList>("names");  // the name after each key
        QTest::addColumn<int>("chosen");
        QTest::newRow("protel to the board and back") << 1 << "kicad-600.pcb" << QStringList{"down", "down", "up", "up"}
                                                      << QStringList{"kicad-600.kicad_mod", "kicad-600.kicad_pcb",
                                                                     "kicad-600.kicad_mod", "kicad-600.pcb"}
                                                      << 1;
        QTest::newRow("from svg up to protel and down")
            << 4 << "art.svg" << QStringList{"up", "up", "up", "down"}
            << QStringList{"art.kicad_pcb", "art.kicad_mod", "art.pcb", "art.kicad_mod"} << 2;
        QTest::newRow("inner dots kept") << 2 << "my.logo.kicad_mod" << QStringList{"down", "up"}
                                         << QStringList{"my.logo.kicad_pcb", "my.logo.kicad_mod"} << 2;
        QTest::newRow("a name without extension is left as typed") << 1 << "board" << QStringList{"down", "down"}
                                                                   << QStringList{"board", "board"} << 3;
    }
    void saveDialogNameTakesTheChosenFiltersExtension()
    {
        QFETCH(int, shown);
        QFETCH(QString, proposed);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, names);
        QFETCH(int, chosen);
        Program program;
        program.start();
        TFileDialog save = Pcb1->SaveDialog1;
        save.filterIndex = shown;
        save.fileName = program.path(proposed);
        QStringList seen;
        QString first;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QFileDialog*>(modal);
            QVERIFY(box != nullptr);
            auto* name = box->findChild<QLineEdit*>("fileNameEdit");
            auto* filters = box->findChild<QComboBox*>("fileTypeCombo");
            QVERIFY(name != nullptr && filters != nullptr);
            first = name->text();
            for (const QString& key : keys) {
                QTest::keyClick(filters, key == "down" ? Qt::Key_Down : Qt::Key_Up);
                seen << name->text();
            }
            static_cast<QDialog*>(box)->accept();
        });
        QtDialogSeam seam;
        QVERIFY(seam.execute(save, Pcb1));
        QCOMPARE(first, proposed);
        QCOMPARE(seen, names);
        QCOMPARE(save.filterIndex, chosen);
        QCOMPARE(QFileInfo(save.fileName).fileName().section('.', 0, 0), proposed.section('.', 0, 0));
    }

    void filterExtensionIsTheFirstPatternsInSmallLetters()
    {
        const QString filters = QString::fromUtf8("Protel for Dos|*.PCB|KiCad 封装|*.kicad_mod|Both|*.Svg;*.x|All|*|"
                                                  "Odd|*.[ab]");
        QCOMPARE(FilterExtension(filters, 1), QString("pcb"));
        QCOMPARE(FilterExtension(filters, 2), QString("kicad_mod"));
        QCOMPARE(FilterExtension(filters, 3), QString("svg"));
        QCOMPARE(FilterExtension(filters, 4), QString());
        QCOMPARE(FilterExtension(filters, 5), QString());
        QCOMPARE(FilterExtension(filters, 0), QString());
        QCOMPARE(FilterExtension(filters, 6), QString());
    }

    void qtDialogsSpeakTheLocalesLanguage()
    {
        QtDialogSeam seam;
        TFileDialog open;
        open.filter = QString::fromUtf8("BMP 图形|*.BMP");
        QCOMPARE(LookInCaption(seam, open), QString("Look in:"));
        // The C locale has no translation to load, which is reported as false.
        QVERIFY(!TApplication::instance().loadQtTranslations(QLocale::c()));
        QVERIFY(TApplication::instance().loadQtTranslations(QLocale(QLocale::Chinese, QLocale::China)));
        const QString chinese = LookInCaption(seam, open);
        // An empty caption is ruled out too, since LookInCaption() returns one when it finds no
        // label.
        QVERIFY2(chinese != "Look in:" && !chinese.isEmpty(), qPrintable(chinese));
        // Loaded on top of the Chinese one, so this also shows that the latest language wins.
        QVERIFY(TApplication::instance().loadQtTranslations(QLocale(QLocale::German, QLocale::Germany)));
        QCOMPARE(LookInCaption(seam, open), QString::fromUtf8("Suchen in:"));
    }

    // Qt's translation would turn Yes, No and OK into the user's language; the program's boxes keep theirs.
    void messageBoxesKeepTheProgramsWords()
    {
        QVERIFY(TApplication::instance().loadQtTranslations(QLocale(QLocale::Chinese, QLocale::China)));
        // Confirms that Qt now has another word for Yes; without that, finding "&Yes" in the box
        // would prove nothing.
        QVERIFY(QCoreApplication::translate("QPlatformTheme", "&Yes") != "&Yes");
        QtDialogSeam seam;
        QStringList shown;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            shown << box->windowTitle() << box->text() << box->button(QMessageBox::Yes)->text()
                  << box->button(QMessageBox::No)->text();
        });
        // The box is closed without a button being pressed, and this has to count as No, so that
        // dismissing the question never means overwriting.
        QCOMPARE(seam.warningYesNo(QString::fromUtf8("文件 \"a.Pcb\" 已经存在，覆盖吗?"), nullptr), ModalResult::No);
        QCOMPARE(shown, (QStringList{"Warning", QString::fromUtf8("文件 \"a.Pcb\" 已经存在，覆盖吗?"), "&Yes", "&No"}));

        shown.clear();
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            shown << box->windowTitle() << box->text() << box->button(QMessageBox::Ok)->text();
        });
        seam.showError("Tessoval v2.0", "Disk full");
        QCOMPARE(shown, (QStringList{"Tessoval v2.0", "Disk full", "OK"}));
    }

    // Arabic, Hebrew and Persian turn Qt's own dialogs right to left; the program's forms, laid out in pixels for
    // left-to-right captions, stay as they are, every control in them. (Last: the translation stays loaded.)
    void formsStayLeftToRightWhereQtTurnsRightToLeft()
    {
        QVERIFY(TApplication::instance().loadQtTranslations(QLocale(QLocale::Arabic, QLocale::Egypt)));
        // Lets events still pending from the change of language be handled before the direction is
        // read.
        QCoreApplication::processEvents();
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        // Started only after the switch, so the forms are created while the application runs right
        // to left.
        Program program;
        program.start();
        for (QWidget* form : {static_cast<QWidget*>(Pcb1), static_cast<QWidget*>(Pcb2),
                              static_cast<QWidget*>(FormAbout)}) {
            QCOMPARE(form->layoutDirection(), Qt::LeftToRight);
            // A widget can have a direction of its own, so the form's direction alone does not
            // settle that of its controls.
            for (QWidget* control : form->findChildren<QWidget*>())
                QVERIFY2(control->layoutDirection() == Qt::LeftToRight, qPrintable(control->objectName()));
        }
    }
};

QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
