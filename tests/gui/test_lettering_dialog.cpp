// The 文字 button and dialog: the button's place and shortcut, the dialog's controls, what 确认 and 取消 do, the
// errors, the values kept in options.conf, and the board written from lettering.
#include <QFile>
#include <QFontDatabase>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "tests/gui/ProgramFixture.h"
#include "ui/TextDialog.h"

using namespace tessoval;
using tessoval::testing::Program;

namespace {

using testing::ReadAll;

// Opens the dialog with the button and runs `act` on it while it is shown.
void WithDialog(Program& program, const std::function<void(TTextDialog&)>& act)
{
    bool shown = false;
    program.dialogs.whileModal = [&](TForm& form) {
        auto* dialog = qobject_cast<TTextDialog*>(&form);
        QVERIFY(dialog != nullptr);
        shown = true;
        act(*dialog);
    };
    QTest::mouseClick(Pcb1->SpeedButton7, Qt::LeftButton);
    QVERIFY(shown);
    program.dialogs.whileModal = nullptr;
}

// Types the values into the dialog and presses 确认.
void Confirm(TTextDialog& dialog, const QString& text, const QString& font, double heightMm)
{
    dialog.Memo1->setPlainText(text);
    dialog.ComboBox1->setCurrentIndex(dialog.ComboBox1->findText(font));
    dialog.SpinEdit1->setValue(heightMm);
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
}

QImage Drawn(const QString& text, const QString& font, double heightMm, LineWidth width = 1)
{
    return DrawLettering(LetteringRequestOf({text.toStdString(), font.toStdString(), heightMm}, width));
}

}  // namespace

class TestLetteringDialog : public QObject {
    Q_OBJECT

private slots:
    void buttonSitsBeforeExitAndIsAlwaysEnabled()
    {
        Program program;
        program.start();
        TSpeedButton* button = Pcb1->SpeedButton7;
        QCOMPARE(button->geometry(), QRect(283, 1, 37, 25));
        QCOMPARE(button->text(), QString("文字"));
        QCOMPARE(button->toolTip(), QString("输入文字"));
        QCOMPARE(button->fontColour(), clMaroon);
        QCOMPARE(button->font(), Pcb1->SpeedButton6->font());
        QVERIFY(button->isEnabled());  // before any picture, unlike Convert and the preview
        QVERIFY(!Pcb1->SpeedButton2->isEnabled());
    }

    void controlCtrlTOpensTheDialog()
    {
        Program program;
        program.start();
        Pcb1->show();
        QVERIFY(QTest::qWaitForWindowActive(Pcb1));
        QStringList shown;
        program.dialogs.whileModal = [&](TForm& form) { shown << form.windowTitle(); };
        QTest::keySequence(Pcb1, QKeySequence(Qt::CTRL | Qt::Key_T));
        QTRY_COMPARE(shown, QStringList{"文字"});
    }

    void dialogOffersTheInstalledFontsTheDefaultFirst()
    {
        Program program;
        program.start();
        WithDialog(program, [](TTextDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QString("文字"));
            QCOMPARE(dialog.ComboBox1->itemText(0), QString("WenQuanYi Micro Hei"));
            QCOMPARE(dialog.ComboBox1->currentIndex(), 0);
            QCOMPARE(dialog.ComboBox1->findText("WenQuanYi Micro Hei", Qt::MatchExactly), 0);
            QVERIFY(dialog.ComboBox1->findText("DejaVu Sans") > 0);
            QCOMPARE(dialog.ComboBox1->count(), static_cast<int>(QFontDatabase::families().size()));
            QCOMPARE(dialog.Label1->caption(), QString("字体"));
            QCOMPARE(dialog.Label2->caption(), QString("字高"));
            QCOMPARE(dialog.SpinEdit1->minimum(), 0.5);
            QCOMPARE(dialog.SpinEdit1->maximum(), 500.0);
            QCOMPARE(dialog.SpinEdit1->singleStep(), 0.1);
            QCOMPARE(dialog.SpinEdit1->value(), 5.0);
            dialog.SpinEdit1->setValue(0.1);
            QCOMPARE(dialog.SpinEdit1->value(), 0.5);
            dialog.SpinEdit1->setValue(3.14);
            QCOMPARE(dialog.SpinEdit1->value(), 3.1);
            QCOMPARE(dialog.Button1->text(), QString("确认"));
            QCOMPARE(dialog.Button2->text(), QString("取消"));
            // Enter in the text box starts a new line rather than pressing 确认.
            dialog.Memo1->setFocus();
            QTest::keyClicks(dialog.Memo1, "AB");
            QTest::keyClick(dialog.Memo1, Qt::Key_Return);
            QTest::keyClicks(dialog.Memo1, "CD");
            QCOMPARE(dialog.Memo1->toPlainText(), QString("AB\nCD"));
            QVERIFY(dialog.isVisible());
        });
        QVERIFY(!Pcb1->Image1->picture());
    }

    void confirmMakesTheLetteringThePictureAsIfOpened()
    {
        Program program;
        program.start();
        Pcb1->show();
        WithDialog(program, [](TTextDialog& dialog) { Confirm(dialog, "深圳\n电子", "WenQuanYi Micro Hei", 10); });
        const QImage expected = Drawn("深圳\n电子", "WenQuanYi Micro Hei", 10);
        QVERIFY(Pcb1->Image1->picture());
        QCOMPARE(ShownImage(*Pcb1->Image1->picture()), expected);
        QCOMPARE(Pcb1->Label1->caption(), QString("%1 x %2").arg(expected.width()).arg(expected.height()));
        QVERIFY(Pcb1->SpeedButton2->isEnabled());
        // The window keeps its size (the lettering scrolls), so a preview beside it stays in view.
        QCOMPARE(Pcb1->clientWidth(), 400);
        QCOMPARE(Pcb1->clientHeight(), 250);
        QVERIFY(Pcb1->ScrollBox1->horizontalScrollBar()->maximum() > 0);
        QVERIFY(program.dialogs.errors.isEmpty());

        // Convert proposes 文字.Pcb in the documents folder and writes what the converter writes.
        const QString board = program.path("label.Pcb");
        program.dialogs.fileAnswers = {testing::FileAnswer(program.path("label"), 1)};
        Pcb1->SpeedButton2Click();
        QCOMPARE(program.dialogs.fileDialogs.back().fileName, DocumentsFolder() + "/文字.Pcb");
        QProcess converter;
        converter.start(TESSOVAL_CONVERT, {"--text", "深圳\n电子", "--height", "10", "--quiet", "-o", program.path("cli.Pcb")});
        QVERIFY(converter.waitForFinished(30000));
        QCOMPARE(converter.exitCode(), 0);
        QVERIFY(!ReadAll(board).isEmpty());
        QCOMPARE(ReadAll(board), ReadAll(program.path("cli.Pcb")));

        // A picture file of that size is opened as ever: the window fits around it.
        OpenPicture(*Pcb1, program.picture("same.bmp", expected.width(), expected.height()));
        QVERIFY(Pcb1->clientWidth() >= expected.width() + 8);
    }

    void cancelChangesNothing()
    {
        Program program;
        program.start();
        WithDialog(program, [](TTextDialog& dialog) {
            dialog.Memo1->setPlainText("深圳");
            QTest::mouseClick(dialog.Button2, Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
        });
        QVERIFY(!Pcb1->Image1->picture());
        QVERIFY(!Pcb1->SpeedButton2->isEnabled());
        QCOMPARE(TypedLettering.text, std::string());
        // Esc is 取消 too.
        WithDialog(program, [](TTextDialog& dialog) {
            dialog.Memo1->setPlainText("深圳");
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QVERIFY(!dialog.isVisible());
        });
        QVERIFY(!Pcb1->Image1->picture());
    }

    void textNoFontDrawsIsAnErrorAndTheDialogStays()
    {
        Program program;
        program.start();
        WithDialog(program, [&](TTextDialog& dialog) {
            Confirm(dialog, "A\U00013000", "WenQuanYi Micro Hei", 5);
            QVERIFY(dialog.isVisible());
            QCOMPARE(program.dialogs.errors, QStringList{"Tessoval v2.0: No font can draw U+13000"});
            Confirm(dialog, "  ", "WenQuanYi Micro Hei", 5);
            QCOMPARE(program.dialogs.errors.last(), QString("Tessoval v2.0: The text draws no ink"));
            QVERIFY(dialog.isVisible());
        });
        QVERIFY(!Pcb1->Image1->picture());
        QVERIFY(!Pcb1->SpeedButton2->isEnabled());
    }

    void valuesAreKeptInOptionsConfForTheNextStart()
    {
        Program program;
        program.start();
        Pcb1->show();
        WithDialog(program, [](TTextDialog& dialog) { Confirm(dialog, "电源\nGND", "DejaVu Sans", 3.5); });
        Pcb1->close();
        const QByteArray options = ReadAll(program.config.path() + "/tessoval/options.conf");
        QVERIFY2(options.contains("height_mm=3.5"), options.constData());
        QVERIFY2(options.contains("font=DejaVu Sans"), options.constData());
        // The artwork options, left as they were, are not written.
        QVERIFY2(!options.contains("mirror"), options.constData());

        DestroyProgramWindows();
        program.start();
        QVERIFY(!Pcb1->Image1->picture());  // the values come back, not the picture
        WithDialog(program, [](TTextDialog& dialog) {
            QCOMPARE(dialog.Memo1->toPlainText(), QString("电源\nGND"));
            QCOMPARE(dialog.ComboBox1->currentText(), QString("DejaVu Sans"));
            QCOMPARE(dialog.SpinEdit1->value(), 3.5);
        });
    }

    // A text pasted in of any length would make options.conf too large to be read back, and so lose it: the
    // dialog keeps no text longer than the bound, and the file keeps what it held.
    void textLongerThanTheBoundIsRefusedAndTheFileKeepsItsValues()
    {
        Program program;
        const QByteArray before = "[General]\ntext=abc\nzeta=1\n";
        program.storeOptions(before);
        program.start();
        Pcb1->show();
        for (const qsizetype length : {qsizetype(kLongestLetteringText) + 1, qsizetype(1) << 20}) {
            WithDialog(program, [&](TTextDialog& dialog) {
                QString text;
                while (text.size() < length)
                    text += QString(99, QLatin1Char('A')) + QLatin1Char('\n');
                Confirm(dialog, text.left(length), "DejaVu Sans", 5);
                QCOMPARE(program.dialogs.errors.last(),
                         QString("Tessoval v2.0: The text is longer than 10000 characters: make it shorter"));
                QVERIFY(dialog.isVisible());
            });
        }
        QVERIFY(!Pcb1->Image1->picture());
        QCOMPARE(TypedLettering.text, std::string("abc"));
        Pcb1->close();
        QCOMPARE(ReadAll(program.optionsFile()), before);
    }

    // At the bound, with the characters that cost the file most (four bytes, or an escape), the text is written
    // and read back whole; one more is neither kept nor written.
    void textAtTheBoundIsWrittenAndReadBack()
    {
        Program program;
        const std::string path = program.optionsFile().toStdString();
        std::string text;
        for (std::size_t i = 0; i < kLongestLetteringText; ++i)
            text += i % 3 == 0 ? "\\" : i % 3 == 1 ? "\n" : "\U0001F600";
        QCOMPARE(LetteringCharacters(text), kLongestLetteringText);
        QVERIFY(WriteLetteringChoice(path, {text, "DejaVu Sans", 2.5}));
        QCOMPARE(ReadLetteringChoice(path).text, text);
        QVERIFY(ReadAll(program.optionsFile()).size() < 64 * 1024);
        const QByteArray written = ReadAll(program.optionsFile());
        QVERIFY(!WriteLetteringChoice(path, {text + "A", "DejaVu Sans", 2.5}));
        QCOMPARE(ReadAll(program.optionsFile()), written);
        // Put there by other means, it is not taken as the dialog's.
        program.storeOptions("[General]\ntext=" + QByteArray(qsizetype(kLongestLetteringText) + 1, 'A') + "\n");
        QCOMPARE(ReadLetteringChoice(path).text, std::string());
    }

    void fontNoLongerInstalledFallsBackToTheDefault()
    {
        Program program;
        QDir().mkpath(program.config.path() + "/tessoval");
        QFile file(program.config.path() + "/tessoval/options.conf");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nfont=No Such Font\nheight_mm=9000\ntext=abc\n");
        file.close();
        program.start();
        WithDialog(program, [](TTextDialog& dialog) {
            QCOMPARE(dialog.Memo1->toPlainText(), QString("abc"));
            QCOMPARE(dialog.ComboBox1->currentText(), QString("WenQuanYi Micro Hei"));
            QCOMPARE(dialog.SpinEdit1->value(), 5.0);
        });
    }

    void newWidthDrawsTheLetteringAgainAtItsHeight()
    {
        Program program;
        program.start();
        WithDialog(program, [](TTextDialog& dialog) { Confirm(dialog, "深圳", "WenQuanYi Micro Hei", 5); });
        program.dialogs.whileModal = [](TForm&) { Pcb2->SpinEdit1->setValue(2); };
        Pcb1->SpeedButton3Click();
        QCOMPARE(ShownImage(*Pcb1->Image1->picture()), Drawn("深圳", "WenQuanYi Micro Hei", 5, 2));
        QCOMPARE(Pcb1->OpenDialog1.fileName, DocumentsFolder() + "/文字");

        // A picture opened afterwards stays what it is at any width.
        const QString picture = program.picture("logo.bmp", 30, 20, true);
        OpenPicture(*Pcb1, picture);
        program.dialogs.whileModal = [](TForm&) { Pcb2->SpinEdit1->setValue(3); };
        Pcb1->SpeedButton3Click();
        QCOMPARE(Pcb1->Image1->picture()->width(), 30);
        QCOMPARE(Pcb1->OpenDialog1.fileName, picture);
    }
};

QTEST_MAIN(TestLetteringDialog)
#include "test_lettering_dialog.moc"
