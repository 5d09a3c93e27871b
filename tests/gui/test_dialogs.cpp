// The parameters and About dialogs with real widgets, opened from the main window.
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "settings/LayerTable.h"
#include "tests/gui/ProgramFixture.h"

using namespace tessoval;
using tessoval::testing::Program;

namespace {

void TypeIntoSpinEdit(const QString& text)
{
    QLineEdit* editor = Pcb2->SpinEdit1->editor();
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, text);
}

QByteArray SettingsWithWidth(int width, int layer = 1)
{
    return QStringLiteral("[Tessoval v2.0]\r\nPosition = 200   99\r\n\r\n[Value]\r\nLayer = %1\r\nThick = %2\r\n\r\n"
                          "[sum]\r\nfiles = 0\r\nsizes = 0\r\nnum = 0\r\n")
        .arg(layer)
        .arg(width)
        .toLatin1();
}

}  // namespace

class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void choosingKeepOutShowsItInPurple()
    {
        Program program;
        program.start();
        program.dialogs.whileModal = [](TForm&) { QTest::mouseClick(Pcb2->radioButton("RadioButton11"), Qt::LeftButton); };
        QTest::mouseClick(Pcb1->SpeedButton3, Qt::LeftButton);
        QCOMPARE(Conversion.layer, LayerCode{12});
        QCOMPARE(Pcb1->Label2->caption(), QString("Keep Out,1"));
        QCOMPARE(Pcb1->layerColour(), clPurple);
        QVERIFY(!Pcb2->isVisible());
    }

    void eachButtonStoresItsLayer_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("caption");
        const std::pair<const char*, int> rows[] = {
            {"RadioButton1", 1},  {"RadioButton7", 2},  {"RadioButton8", 3},   {"RadioButton9", 4},
            {"RadioButton10", 5}, {"RadioButton2", 6},  {"RadioButton3", 7},   {"RadioButton4", 8},
            {"RadioButton6", 9},  {"RadioButton5", 10}, {"RadioButton12", 11}, {"RadioButton11", 12},
        };
        const char* captions[] = {" Top Layer", " Mid 1", " Mid 2", " Mid 3", " MId 4", " Bottom Layer",
                                  " Top Overlayer", " Bottom Overlayer", " Ground Plane", " Power Plane",
                                  " Board Layer", " Keep Out"};
        for (const auto& [button, code] : rows)
            QTest::newRow(button) << QString(button) << code << QString(captions[code - 1]);
    }
    void eachButtonStoresItsLayer()
    {
        QFETCH(QString, button);
        QFETCH(int, code);
        QFETCH(QString, caption);
        Program program;
        program.storeSettings(SettingsWithWidth(5, code == 6 ? 7 : 6));
        program.start();
        TRadioButton* radio = Pcb2->radioButton(button.toStdString());
        QCOMPARE(radio->text(), caption);
        QCOMPARE(radio->palette().color(QPalette::WindowText), TColor{LayerTable::find(code)->statusColour}.toQColor());
        program.dialogs.whileModal = [radio](TForm&) { QTest::mouseClick(radio, Qt::LeftButton); };
        Pcb1->SpeedButton3Click();
        QCOMPARE(int(Conversion.layer), code);
        QCOMPARE(Pcb1->Label2->caption(), QString::fromUtf8(LayerTable::find(code)->statusName.data()) + ",5");
    }

    void buttonsStandWhereTheDesignPutsThem()
    {
        Program program;
        program.start();
        QCOMPARE(Pcb2->clientWidth(), 307);
        QCOMPARE(Pcb2->clientHeight(), 256);
        QCOMPARE(Pcb2->radioButton("RadioButton1")->geometry(), QRect(18, 20, 120, 17));
        QCOMPARE(Pcb2->radioButton("RadioButton4")->geometry(), QRect(18, 92, 138, 17));
        QCOMPARE(Pcb2->radioButton("RadioButton6")->geometry(), QRect(18, 140, 120, 17));
        QCOMPARE(Pcb2->radioButton("RadioButton7")->geometry(), QRect(170, 20, 120, 17));
        QCOMPARE(Pcb2->radioButton("RadioButton12")->geometry(), QRect(170, 140, 120, 17));
        for (TRadioButton* button : Pcb2->RadioButtons)
            QVERIFY(!button->isChecked());
    }

    // The black is the panel's alone: each circle shows on it, and so does the checked one's dot, whatever the
    // layer's colour.
    void radioButtonsShowTheirCircleAndDotOnTheBlackPanel_data()
    {
        QTest::addColumn<int>("number");
        for (int number = 1; number <= 12; ++number)
            QTest::newRow(qPrintable(QString("RadioButton%1").arg(number))) << number;
    }
    void radioButtonsShowTheirCircleAndDotOnTheBlackPanel()
    {
        QFETCH(int, number);
        Program program;
        program.start();
        Pcb2->show();
        TRadioButton* button = Pcb2->RadioButtons[static_cast<std::size_t>(number - 1)];
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect circle = button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
        auto indicator = [&] {
            return Pcb2->Panel1->grab(button->geometry()).toImage().copy(circle).convertToFormat(QImage::Format_RGB32);
        };
        const QImage unchecked = indicator();
        button->setChecked(true);
        const QImage checked = indicator();
        int lightOnBlack = 0;
        int dotPixels = 0;
        for (int y = 0; y < unchecked.height(); ++y)
            for (int x = 0; x < unchecked.width(); ++x) {
                const int before = qGray(unchecked.pixel(x, y));
                lightOnBlack += before > 128 ? 1 : 0;
                dotPixels += std::abs(qGray(checked.pixel(x, y)) - before) > 100 ? 1 : 0;
            }
        QVERIFY2(lightOnBlack >= circle.width() * circle.height() / 4, qPrintable(QString::number(lightOnBlack)));
        QVERIFY2(dotPixels >= 4, qPrintable(QString::number(dotPixels)));
        QCOMPARE(Pcb2->Panel1->palette().color(QPalette::Window), QColor(Qt::black));
    }

    void widthZeroFromTheFileStaysUntilTheBoxChanges()
    {
        Program program;
        program.storeSettings(SettingsWithWidth(0));
        program.start();
        QCOMPARE(Conversion.width, LineWidth{0});
        Pcb1->SpeedButton3Click();
        QCOMPARE(Pcb2->SpinEdit1->text(), QString("1"));
        QCOMPARE(Conversion.width, LineWidth{0});
        QCOMPARE(Pcb1->Label2->caption(), QString("Top Layer,0"));

        program.dialogs.whileModal = [](TForm&) { QTest::keyClick(Pcb2->SpinEdit1->editor(), Qt::Key_Up); };
        Pcb1->SpeedButton3Click();
        QCOMPARE(Conversion.width, LineWidth{2});
    }

    void typedZeroIsStoredUntilTheFocusMovesOn()
    {
        Program program;
        program.start();
        LineWidth whileTyped = 99;
        program.dialogs.whileModal = [&](TForm&) {
            TypeIntoSpinEdit("0");
            whileTyped = Conversion.width;
            QTest::mouseClick(Pcb2->Button1, Qt::LeftButton);
        };
        Pcb1->SpeedButton3Click();
        QCOMPARE(whileTyped, LineWidth{0});
        QCOMPARE(Conversion.width, LineWidth{1});
        QCOMPARE(Pcb2->SpinEdit1->text(), QString("1"));
    }

    // Enter and Esc act as a click on 确认: a typed width out of range is brought into range first.
    void enterAndEscapeActAsTheButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Enter after 0") << int(Qt::Key_Return) << "0" << 1 << "1";
        QTest::newRow("keypad Enter after 0") << int(Qt::Key_Enter) << "0" << 1 << "1";
        QTest::newRow("Esc after 0") << int(Qt::Key_Escape) << "0" << 1 << "1";
        QTest::newRow("Enter after 42") << int(Qt::Key_Return) << "42" << 42 << "42";
        QTest::newRow("Esc after text") << int(Qt::Key_Escape) << "x" << 1 << "x";
    }
    void enterAndEscapeActAsTheButton()
    {
        QFETCH(int, key);
        QFETCH(QString, typed);
        QFETCH(int, width);
        QFETCH(QString, shown);
        Program program;
        program.start();
        bool closedByTheKey = false;
        program.dialogs.whileModal = [&](TForm& form) {
            TypeIntoSpinEdit(typed);
            QTest::keyClick(Pcb2->SpinEdit1->editor(), Qt::Key(key));
            closedByTheKey = !form.isVisible();
        };
        Pcb1->SpeedButton3Click();
        QVERIFY(closedByTheKey);
        QCOMPARE(int(Conversion.width), width);
        QCOMPARE(Pcb2->SpinEdit1->text(), shown);
        QCOMPARE(Pcb1->Label2->caption(), QString("Top Layer,%1").arg(width));
    }

    void enterOnARadioButtonClosesWithItsLayer()
    {
        Program program;
        program.start();
        program.dialogs.whileModal = [](TForm&) {
            TRadioButton* button = Pcb2->radioButton("RadioButton4");
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::keyClick(button, Qt::Key_Enter);
        };
        Pcb1->SpeedButton3Click();
        QVERIFY(!Pcb2->isVisible());
        QCOMPARE(Conversion.layer, LayerCode{8});
    }

    void tabMovesThroughTheDialogsControls()
    {
        Program program;
        program.storeSettings(SettingsWithWidth(5, 7));
        program.start();
        QList<QWidget*> visited;
        program.dialogs.whileModal = [&](TForm&) {
            for (int step = 0; step < 7; ++step) {
                visited << QApplication::focusWidget();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
        };
        Pcb1->SpeedButton3Click();
        QWidget* checked = Pcb2->radioButton("RadioButton3");
        // The old controls first, then the row of artwork options.
        QCOMPARE(visited, (QList<QWidget*>{checked, Pcb2->SpinEdit1->editor(), Pcb2->Button1, Pcb2->CheckBox1,
                                           Pcb2->CheckBox2, Pcb2->SpinEdit2->editor(), checked}));

        visited.clear();
        program.dialogs.whileModal = [&](TForm&) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        };
        Pcb1->SpeedButton4Click();
        QCOMPARE(visited, (QList<QWidget*>{FormAbout->Ok, FormAbout->Memo1}));
        QVERIFY(!FormAbout->isVisible());
    }

    void spinBoxStepsWithinItsRangeAndTakesTwoCharacters()
    {
        Program program;
        program.start();
        Pcb2->SpinEdit1->setValue(98);
        QCOMPARE(Conversion.width, LineWidth{98});
        QTest::keyClick(Pcb2->SpinEdit1->editor(), Qt::Key_Up);
        QTest::keyClick(Pcb2->SpinEdit1->editor(), Qt::Key_Up);
        QCOMPARE(Pcb2->SpinEdit1->text(), QString("99"));
        TypeIntoSpinEdit("123");
        QCOMPARE(Pcb2->SpinEdit1->text(), QString("12"));
        TypeIntoSpinEdit("x");
        QCOMPARE(Conversion.width, LineWidth{1});
        Pcb2->SpinEdit1->setValue(1);
        QTest::keyClick(Pcb2->SpinEdit1->editor(), Qt::Key_Down);
        QCOMPARE(Pcb2->SpinEdit1->text(), QString("1"));
    }

    void closeBoxKeepsEveryChange()
    {
        Program program;
        program.start();
        program.dialogs.whileModal = [](TForm& form) {
            QTest::mouseClick(Pcb2->radioButton("RadioButton3"), Qt::LeftButton);
            TypeIntoSpinEdit("25");
            form.close();
        };
        Pcb1->SpeedButton3Click();
        QCOMPARE(Conversion, (ConversionSettings{7, 25}));
        QCOMPARE(Pcb1->Label2->caption(), QString("Top OverLayer,25"));
        QCOMPARE(Pcb1->layerColour(), clYellow);
        Pcb1->close();
        QVERIFY(program.settingsText().contains("Layer = 7\r\nThick = 25\r\n"));
    }

    void unknownLayerTouchesNoButton()
    {
        Program program;
        program.start();
        program.dialogs.whileModal = [](TForm&) { QTest::mouseClick(Pcb2->radioButton("RadioButton2"), Qt::LeftButton); };
        Pcb1->SpeedButton3Click();
        Conversion.layer = 13;
        program.dialogs.whileModal = nullptr;
        Pcb1->SpeedButton3Click();
        QVERIFY(Pcb2->radioButton("RadioButton2")->isChecked());
        QCOMPARE(Conversion.layer, LayerCode{13});
        QCOMPARE(Pcb1->Label2->caption(), QString("Bottom Layer,1,1"));
    }

    void preselectingAnUncheckedButtonRunsItsHandler()
    {
        Program program;
        program.storeSettings(SettingsWithWidth(3, 9));
        program.start();
        Pcb1->SpeedButton3Click();
        QVERIFY(Pcb2->radioButton("RadioButton6")->isChecked());
        QCOMPARE(Conversion.layer, LayerCode{9});
    }

    void aboutShowsTheStatistics()
    {
        Program program;
        program.start();
        program.dialogs.fileAnswers = {program.picture("white.bmp", 20, 10), program.path("white.Pcb")};
        QStringList shown;
        program.dialogs.whileModal = [&](TForm&) {
            shown << FormAbout->Label10->caption() << FormAbout->Label8->caption() << FormAbout->Label9->caption();
        };
        Pcb1->SpeedButton4Click();
        QCOMPARE(shown, (QStringList{"1", "0", "0b"}));
        Pcb1->SpeedButton1Click();
        Pcb1->SpeedButton2Click();
        shown.clear();
        Pcb1->SpeedButton4Click();
        QCOMPARE(shown, (QStringList{"1", "1", QString::number(QFile(program.path("white.Pcb")).size()) + "b"}));
        QCOMPARE(shown.last(), QString("99b"));  // the nine-line file of a picture 10 pixels high
    }

    void productColourStepsEveryTick()
    {
        Program program;
        program.start();
        QCOMPARE(FormAbout->Product->fontColour(), TColor::fromRgb(0, 0, 179));
        FormAbout->Timer1Timer();
        QCOMPARE(FormAbout->Product->fontColour(), TColor::fromRgb(5, 10, 197));
        FormAbout->Timer1Timer();
        QCOMPARE(FormAbout->Product->fontColour(), TColor::fromRgb(10, 20, 215));
        QVERIFY(FormAbout->Timer1->isActive());
        QCOMPARE(FormAbout->Timer1->interval(), 1000);
    }

    void instructionsScrollWhileHiddenAndStopAtTheEnd()
    {
        Program program;
        program.start();
        QCOMPARE(FormAbout->Memo1->lineCount(), 54);
        for (int tick = 0; tick < 5; ++tick)
            FormAbout->Timer1Timer();
        int shownTop = -1;
        int lastTop = -1;
        program.dialogs.whileModal = [&](TForm&) {
            shownTop = FormAbout->Memo1->verticalScrollBar()->value();
            for (int tick = 0; tick < 100; ++tick)
                FormAbout->Timer1Timer();
            lastTop = FormAbout->Memo1->verticalScrollBar()->value();
        };
        Pcb1->SpeedButton4Click();
        QCOMPARE(shownTop, 5);
        QCOMPARE(lastTop, FormAbout->Memo1->verticalScrollBar()->maximum());
        QVERIFY(lastTop > 5);
    }

    void instructionsHoldTheirLines()
    {
        const QStringList lines = InstructionLines();
        QCOMPARE(lines.size(), 54);
        QCOMPARE(lines[0], QString("使用说明："));
        QCOMPARE(lines[14], QString("  小乘以线宽，单位是mil(100mil=2.54mm)"));
        QCOMPARE(lines[19], QString(56, '-'));
        QCOMPARE(lines[21], QString("后记："));
        QCOMPARE(lines[45], QString("  格式: Protel、KiCad、SVG、DXF、Gerber"));
        QCOMPARE(lines[52], QString(28, '='));
        for (int empty : {1, 18, 20, 22, 46, 51, 53})
            QVERIFY2(lines[empty].isEmpty(), qPrintable(QString::number(empty + 1)));
    }

    void homePageLinkOpensTheAddress()
    {
        Program program;
        program.start();
        QCOMPARE(FormAbout->Label3->text(), QString(kHomePage));
        QCOMPARE(FormAbout->Label3->toolTip(), QString("访问我的主页"));
        QCOMPARE(FormAbout->Label3->cursor().shape(), Qt::UpArrowCursor);
        program.dialogs.whileModal = [](TForm&) {
            QTest::mouseClick(FormAbout->Label3, Qt::LeftButton);
            QTest::mouseClick(FormAbout->Ok, Qt::LeftButton);
        };
        Pcb1->SpeedButton4Click();
        QCOMPARE(program.dialogs.openedUrls, QList<QUrl>{QUrl(kHomePage)});
        QVERIFY(!FormAbout->isVisible());
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
