// The desktop program's formats and artwork options: the Save dialog's filters pick the format and its
// extension, the parameters dialog's row of options, the status bar's pane that shows them, and options.conf beside
// the settings file.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include "engine/Engine.h"
#include "formats/KiCadWriter.h"
#include "pictures/PictureBoard.h"
#include "ui/OptionsFile.h"
#include "tests/gui/ProgramFixture.h"
#include "tests/support/BmpEncoder.h"
#include "tests/support/Lettering.h"

using namespace tessoval;
using tessoval::testing::FileAnswer;
using tessoval::testing::Program;

namespace {

using testing::ReadAll;

// The lettering picture, as a file in the work folder.
QString Lettering(const Program& program)
{
    const QString path = program.path("logo.bmp");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        const std::string bytes = testing::EncodeBmp(testing::LetteringRows(), testing::BmpEncoding::OneBit);
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    return path;
}

// What the engine writes for the picture file with these settings: outlines one width a pixel where the format
// holds them, as the preview's bar chooses by default.
QByteArray EngineBoard(const QString& picture, OutputFormat format, const std::string& name,
                       ConversionSettings settings = {1, 1}, ArtworkOptions artwork = {})
{
    BoardRequest request(settings, format, name, artwork);
    if (format != OutputFormat::Protel)
        request.shapes = ShapeKind::Outlines;
    StringSink sink;
    WriteBoard(Picture::load(ToPath(picture)), request, sink);
    return QByteArray::fromStdString(sink.str());
}

void TypeIntoThreshold(const QString& text)
{
    QLineEdit* editor = Pcb2->SpinEdit2->editor();
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, text);
}

}  // namespace

class TestDesktopFormats : public QObject {
    Q_OBJECT

private slots:
    void saveDialogOffersTheFiveFormatsProtelFirst()
    {
        Program program;
        program.start();
        program.dialogs.fileAnswers = {Lettering(program), program.path("logo.Pcb")};
        Pcb1->SpeedButton1Click();
        Pcb1->SpeedButton2Click();
        const TFileDialog& asked = program.dialogs.fileDialogs.at(1);
        QCOMPARE(asked.filter, QString("Protel for Dos|*.Pcb|KiCad 封装|*.kicad_mod|KiCad 电路板|*.kicad_pcb|SVG 图形|*.svg|DXF 图形|*.dxf|Gerber 光绘|*.gbr"));
        QCOMPARE(asked.filterIndex, 1);
        QCOMPARE(asked.fileName, program.path("logo.Pcb"));
        QCOMPARE(QtNameFilters(asked.filter).size(), 6);
    }

    void theChosenFilterPicksTheFormatAndItsExtension_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("format");
        QTest::newRow("protel as shown") << "board.txt" << 0 << "board.Pcb" << int(OutputFormat::Protel);
        QTest::newRow("kicad") << "board.PCB" << 2 << "board.kicad_mod" << int(OutputFormat::KiCad);
        QTest::newRow("kicad without extension") << "Logo 2" << 2 << "Logo 2.kicad_mod" << int(OutputFormat::KiCad);
        QTest::newRow("kicad board") << "board" << 3 << "board.kicad_pcb" << int(OutputFormat::KiCadBoard);
        QTest::newRow("svg") << "board" << 4 << "board.svg" << int(OutputFormat::Svg);
        QTest::newRow("svg over a typed kicad name") << "art.kicad_mod" << 4 << "art.svg" << int(OutputFormat::Svg);
        QTest::newRow("protel over a typed svg name") << "art.svg" << 1 << "art.Pcb" << int(OutputFormat::Protel);
    }
    void theChosenFilterPicksTheFormatAndItsExtension()
    {
        QFETCH(QString, typed);
        QFETCH(int, filter);
        QFETCH(QString, written);
        QFETCH(int, format);
        Program program;
        program.start();
        const QString picture = Lettering(program);
        program.dialogs.fileAnswers = {picture, FileAnswer(program.path(typed), filter)};
        Pcb1->SpeedButton1Click();
        Pcb1->SpeedButton2Click();
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join("\n")));
        const QByteArray expected =
            EngineBoard(picture, OutputFormat(format), written.toStdString());
        QCOMPARE(ReadAll(program.path(written)), expected);
        QCOMPARE(Pcb1->SaveDialog1.fileName, program.path(written));
        QVERIFY(!QFile::exists(program.path(typed)) || typed == written);
        QCOMPARE(Statistics.files, 1);
        QCOMPARE(Statistics.bytes, static_cast<int>(expected.size()));
    }

    void theChosenFilterIsShownFirstNextTimeAndEveryFileCounts()
    {
        Program program;
        program.start();
        const QString picture = Lettering(program);
        program.dialogs.fileAnswers = {picture, FileAnswer(program.path("logo.svg"), 4), program.path("logo.svg")};
        Pcb1->SpeedButton1Click();
        Pcb1->SpeedButton2Click();
        QFile::remove(program.path("logo.svg"));
        Pcb1->SpeedButton2Click();
        const TFileDialog& second = program.dialogs.fileDialogs.at(2);
        QCOMPARE(second.filterIndex, 4);
        QCOMPARE(second.fileName, program.path("logo.svg"));
        QCOMPARE(Statistics.files, 2);
        QCOMPARE(Statistics.bytes, 2 * static_cast<int>(ReadAll(program.path("logo.svg")).size()));
    }

    void aBoardItsFormatCannotHoldIsRefusedBeforeTheOldFileIsTouched_data()
    {
        QTest::addColumn<int>("layer");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("options");  // options.conf
        const QByteArray tracks = "[General]\nshapes=tracks\n";
        const QString pitch = "Pitch must be between 0.001 mm and 25.4 mm";
        QTest::newRow("kicad tracks width 0") << 1 << 0 << 2 << "Width 0 cannot be drawn" << tracks;
        QTest::newRow("svg tracks width 0") << 7 << 0 << 3 << "Width 0 cannot be drawn" << tracks;
        QTest::newRow("kicad outlines width 0") << 1 << 0 << 2 << pitch << QByteArray();
        QTest::newRow("kicad layer 15") << 15 << 5 << 2 << "Layer 15 has no KiCad layer" << QByteArray();
        // 0.01 mm over the picture's 70 pixels is a pitch below 1 µm.
        QTest::newRow("svg size too small") << 7 << 5 << 3 << pitch << QByteArray("[General]\nsize_mm=0.01\n");
        // Cropped, the size is of the ink's box, which is known only once the ink is read: still before the file.
        QTest::newRow("kicad cropped size too small")
            << 1 << 5 << 2 << pitch << QByteArray("[General]\ncrop=true\nsize_mm=0.01\n");
    }
    void aBoardItsFormatCannotHoldIsRefusedBeforeTheOldFileIsTouched()
    {
        QFETCH(int, layer);
        QFETCH(int, width);
        QFETCH(int, filter);
        QFETCH(QString, message);
        QFETCH(QByteArray, options);
        Program program;
        if (!options.isEmpty())
            program.storeOptions(options);
        program.storeSettings(QStringLiteral("[Tessoval v2.0]\r\nPosition = 200   99\r\n\r\n[Value]\r\nLayer = %1\r\n"
                                             "Thick = %2\r\n\r\n[sum]\r\nfiles = 0\r\nsizes = 0\r\nnum = 0\r\n")
                                  .arg(layer)
                                  .arg(width)
                                  .toLatin1());
        program.start();
        QCOMPARE(Conversion, (ConversionSettings{LayerCode(layer), LineWidth(width)}));
        const QString board = program.path(filter == 2 ? "logo.kicad_mod" : "logo.svg");
        {
            QFile old(board);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old drawing");
        }
        program.dialogs.fileAnswers = {Lettering(program), FileAnswer(board, filter)};
        program.dialogs.questionAnswers = {ModalResult::Yes};
        Pcb1->SpeedButton1Click();
        QTest::mouseClick(Pcb1->SpeedButton2, Qt::LeftButton);
        QCOMPARE(program.dialogs.errors, QStringList{"Tessoval v2.0: " + message});
        QVERIFY(program.dialogs.questions.isEmpty());
        QCOMPARE(ReadAll(board), QByteArray("old drawing"));
        QCOMPARE(Statistics.files, 0);

        // The old board file writes what it is given, as it always has.
        program.dialogs.fileAnswers = {FileAnswer(program.path("logo.Pcb"), 1)};
        QTest::mouseClick(Pcb1->SpeedButton2, Qt::LeftButton);
        QVERIFY(ReadAll(program.path("logo.Pcb")).startsWith("PCB FILE 4\r\n"));
        QCOMPARE(Statistics.files, 1);
    }

    void optionsRowStandsWhereTheDesignPutsItBelowTheOldControls()
    {
        Program program;
        program.start();
        QCOMPARE(Pcb2->clientWidth(), 307);
        QCOMPARE(Pcb2->clientHeight(), 256);
        // The old controls, where they always were.
        QCOMPARE(Pcb2->Panel1->geometry(), QRect(8, 10, 289, 175));
        QCOMPARE(Pcb2->Label2->geometry(), QRect(8, 192, 39, 24));
        QCOMPARE(Pcb2->SpinEdit1->geometry(), QRect(56, 192, 49, 26));
        QCOMPARE(Pcb2->Button1->geometry(), QRect(144, 192, 153, 25));

        QCOMPARE(Pcb2->CheckBox1->geometry(), QRect(8, 228, 64, 22));
        QCOMPARE(Pcb2->CheckBox2->geometry(), QRect(80, 228, 64, 22));
        QCOMPARE(Pcb2->Label3->geometry(), QRect(152, 228, 39, 22));
        QCOMPARE(Pcb2->SpinEdit2->geometry(), QRect(200, 226, 60, 26));
        QCOMPARE(Pcb2->CheckBox1->text(), QString("镜像"));
        QCOMPARE(Pcb2->CheckBox2->text(), QString("反相"));
        QCOMPARE(Pcb2->Label3->caption(), QString("阈值"));
        for (TCheckBox* box : {Pcb2->CheckBox1, Pcb2->CheckBox2}) {
            QVERIFY(box->font().bold());
            QCOMPARE(FontColour(box), clBlack);
            QVERIFY(!box->isChecked());
        }
        QCOMPARE(Pcb2->Label3->font(), MakeFont(FontFace::SansSerif, 19, true));
        QCOMPARE(Pcb2->Label3->fontColour(), clNavy);
        QCOMPARE(Pcb2->SpinEdit2->text(), QString("0"));
        QCOMPARE(Pcb2->SpinEdit2->editor()->maxLength(), 3);
        // Every new control lies inside the dialog, below the old ones.
        for (QWidget* control : std::initializer_list<QWidget*>{Pcb2->CheckBox1, Pcb2->CheckBox2, Pcb2->Label3,
                                                                 Pcb2->SpinEdit2}) {
            QVERIFY(QRect(0, 0, 307, 256).contains(control->geometry()));
            QVERIFY(control->geometry().top() >= 192 + 26);
        }
    }

    void optionsTakeEffectAtOnceAndReachTheBoard()
    {
        Program program;
        program.start();
        ArtworkOptions whileOpen;
        program.dialogs.whileModal = [&](TForm&) {
            QTest::mouseClick(Pcb2->CheckBox1, Qt::LeftButton);
            QCOMPARE(Artwork, (ArtworkOptions{0, false, true}));
            QTest::mouseClick(Pcb2->CheckBox2, Qt::LeftButton);
            TypeIntoThreshold("128");
            whileOpen = Artwork;
        };
        Pcb1->SpeedButton3Click();
        QCOMPARE(whileOpen, (ArtworkOptions{128, true, true}));
        QCOMPARE(Artwork, (ArtworkOptions{128, true, true}));

        const QString picture = Lettering(program);
        program.dialogs.fileAnswers = {picture, FileAnswer(program.path("logo.kicad_mod"), 2)};
        Pcb1->SpeedButton1Click();
        Pcb1->SpeedButton2Click();
        QCOMPARE(ReadAll(program.path("logo.kicad_mod")),
                 EngineBoard(picture, OutputFormat::KiCad, "logo", {1, 1}, {128, true, true}));

        // Opened again, the dialog shows the options as they are.
        program.dialogs.whileModal = [](TForm&) {};
        Pcb1->SpeedButton3Click();
        QVERIFY(Pcb2->CheckBox1->isChecked());
        QVERIFY(Pcb2->CheckBox2->isChecked());
        QCOMPARE(Pcb2->SpinEdit2->text(), QString("128"));
    }

    void thresholdBoxReadsTextAsZeroAndBringsValuesIntoRange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("whileTyped");
        QTest::addColumn<QString>("afterwards");
        QTest::newRow("in range") << "200" << 200 << "200";
        QTest::newRow("above the range") << "999" << 255 << "255";
        QTest::newRow("not a number, left as typed") << "ab" << 0 << "ab";
        QTest::newRow("negative") << "-7" << 0 << "0";
        QTest::newRow("four digits cut to three") << "1234" << 123 << "123";
    }
    void thresholdBoxReadsTextAsZeroAndBringsValuesIntoRange()
    {
        QFETCH(QString, typed);
        QFETCH(int, whileTyped);
        QFETCH(QString, afterwards);
        Program program;
        program.start();
        int stored = -1;
        program.dialogs.whileModal = [&](TForm&) {
            TypeIntoThreshold(typed);
            stored = Artwork.threshold;
            QTest::mouseClick(Pcb2->Button1, Qt::LeftButton);
        };
        Pcb1->SpeedButton3Click();
        QCOMPARE(stored, whileTyped);
        QCOMPARE(Pcb2->SpinEdit2->text(), afterwards);
        QCOMPARE(int(Artwork.threshold), afterwards.toInt());
    }

    void enterInTheThresholdBoxBringsItIntoRangeAndCloses()
    {
        Program program;
        program.start();
        program.dialogs.whileModal = [](TForm&) {
            TypeIntoThreshold("999");
            QTest::keyClick(Pcb2->SpinEdit2->editor(), Qt::Key_Return);
        };
        Pcb1->SpeedButton3Click();
        QVERIFY(!Pcb2->isVisible());
        QCOMPARE(Pcb2->SpinEdit2->text(), QString("255"));
        QCOMPARE(int(Artwork.threshold), 255);
    }

    void thresholdBoxStepsWithinItsRange()
    {
        Program program;
        program.start();
        Pcb2->SpinEdit2->setValue(254);
        QTest::keyClick(Pcb2->SpinEdit2->editor(), Qt::Key_Up);
        QTest::keyClick(Pcb2->SpinEdit2->editor(), Qt::Key_Up);
        QCOMPARE(Pcb2->SpinEdit2->text(), QString("255"));
        QCOMPARE(int(Artwork.threshold), 255);
        Pcb2->SpinEdit2->setValue(0);
        QTest::keyClick(Pcb2->SpinEdit2->editor(), Qt::Key_Down);
        QCOMPARE(Pcb2->SpinEdit2->text(), QString("0"));
        QCOMPARE(int(Artwork.threshold), 0);
    }

    void optionsAreKeptInTheirOwnFileAndTheSettingsFileStaysAsItWas()
    {
        // The same session twice, without options and with them: the settings files match byte for byte.
        QByteArray settingsWithout;
        {
            Program program;
            program.start();
            Pcb1->show();
            Pcb1->close();
            settingsWithout = program.settingsText().toLatin1();
        }
        Program program;
        program.start();
        program.dialogs.whileModal = [](TForm&) {
            QTest::mouseClick(Pcb2->CheckBox2, Qt::LeftButton);
            TypeIntoThreshold("42");
        };
        Pcb1->SpeedButton3Click();
        Pcb1->show();
        Pcb1->close();
        QCOMPARE(program.settingsText().toLatin1(), settingsWithout);
        const QString options = program.config.path() + "/tessoval/options.conf";
        QSettings written(options, QSettings::IniFormat);
        QCOMPARE(written.value("mirror").toString(), QString("false"));
        QCOMPARE(written.value("negative").toString(), QString("true"));
        QCOMPARE(written.value("threshold").toString(), QString("42"));

        // The next start-up reads them back.
        DestroyProgramWindows();
        program.start();
        QCOMPARE(Artwork, (ArtworkOptions{42, true, false}));
    }

    // What Qt's settings class wrote over the same file with the same options is the oracle: old files keep
    // their form, their other keys and sections.
    void optionsFileIsWrittenAsQtsSettingsClassWroteIt_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("no file yet") << QByteArray();
        QTest::newRow("as written before") << QByteArray("[General]\nmirror=true\nnegative=false\nthreshold=9\n");
        QTest::newRow("other keys and sections")
            << QByteArray("[General]\nzeta=1\nalpha=2\nthreshold=3\n\n[Window]\nsize=4\n\n[Another]\nk=v\n");
        QTest::newRow("keys before any section, comments, blanks")
            << QByteArray("threshold = 7\n; a note\nzeta = 1\n[Other]\nk=v\n\n[general]\nalpha=2\n");
        QTest::newRow("a key given twice") << QByteArray("[General]\nmirror=true\nmirror=false\nkeep=1\n");
        QTest::newRow("windows line ends") << QByteArray("[General]\r\nmirror=true\r\nx=y\r\n");
        QTest::newRow("lines that are neither") << QByteArray("[General]\nnot a key line\nkeep=1\n[open\n");
    }
    void optionsFileIsWrittenAsQtsSettingsClassWroteIt()
    {
        QFETCH(QByteArray, before);
        Program program;
        const QString options = program.config.path() + "/tessoval/options.conf";
        const QString oracle = program.work.path() + "/oracle.conf";
        QDir().mkpath(program.config.path() + "/tessoval");
        if (!before.isEmpty()) {
            for (const QString& path : {options, oracle}) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(before);
            }
        }
        program.start();
        Artwork = ArtworkOptions{42, true, false};
        Pcb1->show();
        Pcb1->close();
        {
            QSettings written(oracle, QSettings::IniFormat);
            written.setValue("mirror", "false");
            written.setValue("negative", "true");
            written.setValue("threshold", QString::number(42));
        }
        QCOMPARE(ReadAll(options), ReadAll(oracle));
        DestroyProgramWindows();
        program.start();
        QCOMPARE(Artwork, (ArtworkOptions{42, true, false}));
    }

    void optionsPaneNamesTheOptionsThatAreSet_data()
    {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<bool>("mirror");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << 0 << false << false << "";
        QTest::newRow("mirror") << 0 << false << true << "镜像";
        QTest::newRow("negative") << 0 << true << false << "反相";
        QTest::newRow("threshold") << 128 << false << false << "阈值 128";
        QTest::newRow("all") << 128 << true << true << "镜像 反相 阈值 128";
        QTest::newRow("mirror and the largest threshold") << 255 << false << true << "镜像 阈值 255";
    }
    void optionsPaneNamesTheOptionsThatAreSet()
    {
        QFETCH(int, threshold);
        QFETCH(bool, negative);
        QFETCH(bool, mirror);
        QFETCH(QString, shown);
        const ArtworkOptions options{std::uint8_t(threshold), negative, mirror};
        QCOMPARE(ArtworkOptionsText(options), shown);
        // Kept from the last run, they are in sight from the start.
        Program program;
        QDir().mkpath(program.config.path() + "/tessoval");
        {
            QFile file(program.config.path() + "/tessoval/options.conf");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("[General]\nmirror=%1\nnegative=%2\nthreshold=%3\n")
                           .arg(mirror ? "true" : "false", negative ? "true" : "false")
                           .arg(threshold)
                           .toLatin1());
        }
        program.start();
        Pcb1->show();
        QCOMPARE(Artwork, options);
        QCOMPARE(Pcb1->Label3->caption(), shown);
        QVERIFY(Pcb1->Label3->isVisible());
        QCOMPARE(Pcb1->Label3->parentWidget(), Pcb1->Panel6);
        QCOMPARE(Pcb1->Label3->pos(), QPoint(2, 1));
    }

    void optionsPaneFollowsTheDialogAtOnceAndGivesWayToTheGauge()
    {
        Program program;
        program.start();
        Pcb1->show();
        QStringList whileOpen;
        program.dialogs.whileModal = [&](TForm&) {
            QTest::mouseClick(Pcb2->CheckBox1, Qt::LeftButton);
            whileOpen << Pcb1->Label3->caption();
            TypeIntoThreshold("64");
            whileOpen << Pcb1->Label3->caption();
            QTest::mouseClick(Pcb2->CheckBox1, Qt::LeftButton);
            whileOpen << Pcb1->Label3->caption();
            QTest::mouseClick(Pcb2->CheckBox2, Qt::LeftButton);
            whileOpen << Pcb1->Label3->caption();
        };
        Pcb1->SpeedButton3Click();
        QCOMPARE(whileOpen, (QStringList{"镜像", "镜像 阈值 64", "阈值 64", "反相 阈值 64"}));
        QCOMPARE(Pcb1->Label3->caption(), QString("反相 阈值 64"));

        // While a conversion runs the gauge has the pane; afterwards it says what was written, until the options
        // change again.
        const QString picture = Lettering(program);
        program.dialogs.fileAnswers = {picture, program.path("logo.Pcb")};
        Pcb1->SpeedButton1Click();
        QList<bool> labelShown;
        connect(Pcb1->Gauge1, &QProgressBar::valueChanged, this,
                [&] { labelShown << (Pcb1->Label3->isVisible() || !Pcb1->Gauge1->isVisible()); });
        Pcb1->SpeedButton2Click();
        QVERIFY(!labelShown.isEmpty());
        QVERIFY(!labelShown.contains(true));
        QVERIFY(Pcb1->Gauge1->isHidden());
        QVERIFY(Pcb1->Label3->isVisible());
        QVERIFY2(Pcb1->Label3->caption().startsWith(QString::fromUtf8("已保存 ")), qPrintable(Pcb1->Label3->caption()));
        program.dialogs.whileModal = [](TForm&) {};
        Pcb1->SpeedButton3Click();
        QCOMPARE(Pcb1->Label3->caption(), QString("反相 阈值 64"));

        // All cleared, the pane is empty as it always was.
        program.dialogs.whileModal = [](TForm&) {
            QTest::mouseClick(Pcb2->CheckBox2, Qt::LeftButton);
            TypeIntoThreshold("0");
        };
        Pcb1->SpeedButton3Click();
        QCOMPARE(Pcb1->Label3->caption(), QString());
    }

    void aMissingOrBadOptionMeansItsDefault_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<bool>("mirror");
        QTest::newRow("all good") << QByteArray("[General]\nmirror=true\nnegative=true\nthreshold=255\n") << 255 << true
                                  << true;
        QTest::newRow("missing keys") << QByteArray("[General]\nnegative=true\n") << 0 << true << false;
        QTest::newRow("threshold too large") << QByteArray("[General]\nthreshold=256\nmirror=true\n") << 0 << false
                                             << true;
        QTest::newRow("threshold signed") << QByteArray("[General]\nthreshold=+7\n") << 0 << false << false;
        QTest::newRow("threshold not a number") << QByteArray("[General]\nthreshold=dark\n") << 0 << false << false;
        QTest::newRow("flags not true or false") << QByteArray("[General]\nmirror=yes\nnegative=1\nthreshold=9\n") << 9
                                                 << false << false;
        QTest::newRow("not an ini file") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10) << 0 << false << false;
        QTest::newRow("quoted, blanks and a comment") << QByteArray("[General]\nthreshold = \"12\"\nmirror=true ; on\n")
                                                      << 12 << false << true;
        QTest::newRow("keys before any section") << QByteArray("negative=true\n[Other]\nmirror=true\n") << 0 << true
                                                 << false;
        QTest::newRow("the later of two") << QByteArray("[General]\nthreshold=1\nthreshold=2\n") << 2 << false
                                          << false;
        QTest::newRow("keys in their letter case") << QByteArray("[General]\nMirror=true\nNEGATIVE=true\n") << 0
                                                   << false << false;
        QTest::newRow("a list is no flag") << QByteArray("[General]\nnegative=true,false\n") << 0 << false << false;
        QTest::newRow("windows line ends") << QByteArray("[General]\r\nmirror=true\r\nthreshold=5\r\n") << 5
                                           << false << true;
    }
    void aMissingOrBadOptionMeansItsDefault()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, threshold);
        QFETCH(bool, negative);
        QFETCH(bool, mirror);
        Program program;
        QDir().mkpath(program.config.path() + "/tessoval");
        {
            QFile file(program.config.path() + "/tessoval/options.conf");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        program.start();
        QCOMPARE(Artwork, (ArtworkOptions{std::uint8_t(threshold), negative, mirror}));
        QVERIFY(program.dialogs.errors.isEmpty());
    }
};

QTEST_MAIN(TestDesktopFormats)
#include "test_desktop_formats.moc"
