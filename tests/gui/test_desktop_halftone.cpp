// The desktop's half-tones: 半色调 and the cell on the preview's 板厂 row, offered where the format holds outlines;
// the preview drawing the screen as it is written and its facts giving the cell, the dots' range and their count;
// Convert writing the file the converter writes for the same choices; both kept in options.conf, an old file
// reading as off.
#include <QFile>
#include <QImage>
#include <QTest>
#include <filesystem>

#include "tests/gui/PreviewFixture.h"
#include "tests/gui/ProgramFixture.h"
#include "tests/support/ConverterRun.h"
#include "ui/HalftoneDrawing.h"
#include "ui/OptionsFile.h"
#include "ui/Preview.h"
#include "ui/RunConversion.h"

using namespace tessoval;
using tessoval::testing::FileAnswer;
using tessoval::testing::OpenPreview;
using tessoval::testing::Program;
using tessoval::testing::ReadAll;
using tessoval::testing::RunConverter;
using tessoval::testing::WaitUntilUpToDate;

namespace {

// A grey ramp, white at the left to black at the right, 160 x 40 pixels.
QString WriteRamp(const Program& program)
{
    QImage ramp(160, 40, QImage::Format_RGB32);
    for (int y = 0; y < ramp.height(); ++y)
        for (int x = 0; x < ramp.width(); ++x) {
            const int grey = 255 - x * 255 / (ramp.width() - 1);
            ramp.setPixel(x, y, qRgb(grey, grey, grey));
        }
    const QString path = program.path("ramp.png");
    ramp.save(path, "PNG");
    return path;
}

// The preview of the ramp on the front silkscreen, 4 mil a pixel.
TPreview* OpenRamp(Program& program)
{
    program.start();
    Conversion.layer = 7;
    Conversion.width = 4;
    return OpenPreview(program, WriteRamp(program));
}

}  // namespace

class TestDesktopHalftone : public QObject {
    Q_OBJECT

private slots:
    void halftoneIsOfferedWhereTheFormatHoldsOutlines_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("offered");
        QTest::newRow("protel") << int(OutputFormat::Protel) << false;
        QTest::newRow("kicad") << int(OutputFormat::KiCad) << true;
        QTest::newRow("kicad board") << int(OutputFormat::KiCadBoard) << true;
        QTest::newRow("svg") << int(OutputFormat::Svg) << true;
        QTest::newRow("dxf") << int(OutputFormat::Dxf) << true;
        QTest::newRow("gerber") << int(OutputFormat::Gerber) << true;
    }
    void halftoneIsOfferedWhereTheFormatHoldsOutlines()
    {
        QFETCH(int, format);
        QFETCH(bool, offered);
        Program program;
        TPreview* preview = OpenRamp(program);
        QCOMPARE(preview->HalftoneBox->text(), QString::fromUtf8("半色调"));
        QVERIFY(!preview->HalftoneBox->isChecked());
        QVERIFY(!preview->CellBox->isEnabled());
        QCOMPARE(preview->CellBox->text(), QString::fromUtf8("默认"));
        preview->FormatBox->setCurrentIndex(preview->FormatBox->findData(format));
        preview->CropBox->setChecked(true);
        preview->HalftoneBox->setChecked(true);
        QCOMPARE(preview->HalftoneBox->isEnabled(), offered);
        QCOMPARE(preview->CellBox->isEnabled(), offered);
        // A half-tone is its own shapes: what it cannot be is not offered beside it, and not made.
        QCOMPARE(preview->CropBox->isEnabled(), !offered);
        QCOMPARE(preview->MaskBox->isEnabled(), false);
        const BoardRequest request = ConversionRequest(*Pcb1);
        QCOMPARE(request.halftone.has_value(), offered);
        QCOMPARE(request.crop, !offered);
        if (offered)
            QCOMPARE(request.shapes, ShapeKind::Outlines);
        WaitUntilUpToDate(preview);
        QCOMPARE(preview->Facts->text().startsWith(QStringLiteral("half-tone of ")), offered);
    }

    void thePreviewDrawsTheScreenAsWrittenWithItsFacts()
    {
        Program program;
        TPreview* preview = OpenRamp(program);
        preview->FormatBox->setCurrentIndex(preview->FormatBox->findData(int(OutputFormat::KiCad)));
        preview->HalftoneBox->setChecked(true);
        WaitUntilUpToDate(preview);
        // Generic silkscreen: a stroke and gap of 0.1524 mm at most, so the cell is 0.762 mm.
        const QString facts = preview->Facts->text();
        QVERIFY2(facts.contains(QRegularExpression(
                     QStringLiteral("^half-tone of \\d+ dots and \\d+ holes? of 0\\.\\d\\d to 0\\.\\d\\d mm, \\d+ "
                                    "pieces? of solid ink, cell 0\\.762 mm, "))),
                 qPrintable(facts));
        QVERIFY2(facts.contains(QStringLiteral("KiCad")), qPrintable(facts));
        const PreviewScene& scene = *preview->Canvas->scene();
        QVERIFY(scene.halftone != nullptr);
        QVERIFY(!scene.halftone->dots.empty());
        QVERIFY(!scene.halftone->solids.empty());
        const QImage drawing = preview->Canvas->drawing();
        QCOMPARE(drawing, DrawHalftone(*scene.halftone, DrawingColour(scene.request), preview->Canvas->view(),
                                       drawing.size()));
        // The light left has no ink, the dark right is mostly ink: the ramp is followed.
        const auto inked = [&](int left, int right) {
            int count = 0;
            for (int y = 0; y < drawing.height(); ++y)
                for (int x = left; x < right; ++x)
                    count += drawing.pixel(x, y) != qRgb(0, 0, 0);
            return count;
        };
        const int third = drawing.width() / 3;
        QVERIFY(inked(0, third) < inked(third, 2 * third));
        QVERIFY(inked(third, 2 * third) < inked(2 * third, drawing.width()));
        // A cell of its own is given in the facts; one the rules cannot hold says why.
        preview->CellBox->setValue(0.6);
        WaitUntilUpToDate(preview);
        QVERIFY2(preview->Facts->text().contains(QStringLiteral("cell 0.6 mm")), qPrintable(preview->Facts->text()));
        preview->CellBox->setValue(0.2);
        WaitUntilUpToDate(preview);
        QVERIFY2(preview->Facts->text().startsWith(QStringLiteral("The half-tone's cell must be at least")),
                 qPrintable(preview->Facts->text()));
    }

    void convertWritesTheConvertersFile_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("cellMicrons");
        QTest::addColumn<int>("sizeHundredths");
        QTest::addColumn<QString>("arguments");
        QTest::newRow("kicad, the default cell") << int(OutputFormat::KiCad) << "kicad_mod" << 0 << 0
                                                 << "--format kicad";
        QTest::newRow("kicad board, a cell") << int(OutputFormat::KiCadBoard) << "kicad_pcb" << 600 << 0
                                             << "--format kicad-board --cell 0.6mm";
        QTest::newRow("svg at a size") << int(OutputFormat::Svg) << "svg" << 0 << 2400 << "--format svg --size 24mm";
        QTest::newRow("dxf") << int(OutputFormat::Dxf) << "dxf" << 1000 << 0 << "--format dxf --cell 1mm";
        QTest::newRow("gerber") << int(OutputFormat::Gerber) << "gbr" << 0 << 0 << "--format gerber";
    }
    void convertWritesTheConvertersFile()
    {
        QFETCH(int, format);
        QFETCH(QString, extension);
        QFETCH(int, cellMicrons);
        QFETCH(int, sizeHundredths);
        QFETCH(QString, arguments);
        Program program;
        TPreview* preview = OpenRamp(program);
        BoardChoices choices = preview->choices();
        choices.format = static_cast<OutputFormat>(format);
        choices.halftone = true;
        choices.cellMicrons = cellMicrons;
        choices.sizeHundredths = sizeHundredths;
        preview->setChoices(choices);
        emit preview->choicesChanged();
        Choices = preview->choices();
        const QString name = program.path("desk." + extension);
        program.dialogs.fileAnswers = {FileAnswer(name, FilterOfFormat(choices.format))};
        Pcb1->SpeedButton2Click();
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join("\n")));
        const std::filesystem::path folder = program.path(QString()).toStdString();
        // The same name in a folder of its own: a footprint is named by its file.
        std::filesystem::create_directory(folder / "cli");
        const std::string output = "cli/desk." + extension.toStdString();
        const testing::ConverterRun run = RunConverter(
            folder, "--halftone --layer 7 --width 4 " + arguments.toStdString() + " -o " + output + " ramp.png");
        QVERIFY2(run.exitCode == 0, run.err.c_str());
        const QByteArray desk = ReadAll(name);
        QVERIFY(!desk.isEmpty());
        const QByteArray converter = ReadAll(QString::fromStdString((folder / output).string()));
        QCOMPARE(desk, converter);
    }

    void halftoneAndCellAreKeptInOptionsConf()
    {
        {
            Program program;
            TPreview* preview = OpenRamp(program);
            preview->FormatBox->setCurrentIndex(preview->FormatBox->findData(int(OutputFormat::Svg)));
            preview->HalftoneBox->setChecked(true);
            preview->CellBox->setValue(0.85);
            Pcb1->close();
            const QByteArray written = ReadAll(program.optionsFile());
            QVERIFY2(written.contains("halftone=true\n") && written.contains("cell_mm=0.85\n"), written.constData());
            DestroyProgramWindows();
            program.start();
            QVERIFY(Choices.halftone);
            QCOMPARE(Choices.cellMicrons, 850);
            TPreview* again = OpenPreview(program, program.path("ramp.png"));
            QVERIFY(again->HalftoneBox->isChecked());
            QCOMPARE(again->CellBox->value(), 0.85);
            // Off again, and the screen's own cell: written so.
            again->HalftoneBox->setChecked(false);
            again->CellBox->setValue(0);
            Pcb1->close();
            const QByteArray off = ReadAll(program.optionsFile());
            QVERIFY2(off.contains("halftone=false\n") && off.contains("cell_mm=\n"), off.constData());
            DestroyProgramWindows();
        }
        // An old file reads as off, and another choice changed writes no half-tone keys into it; what it holds
        // is kept.
        {
            Program program;
            program.storeOptions("[General]\nformat=svg\nshapes=outlines\nsize_mm=0.00\nmask=false\ncrop=false\n"
                                 "pads=\nnet=\nsomeone_elses=kept\n");
            TPreview* preview = OpenRamp(program);
            QVERIFY(!Choices.halftone);
            QVERIFY(!preview->HalftoneBox->isChecked());
            preview->CropBox->setChecked(true);
            Pcb1->close();
            const QByteArray written = ReadAll(program.optionsFile());
            QVERIFY2(written.contains("crop=true\n") && written.contains("someone_elses=kept\n"),
                     written.constData());
            QVERIFY2(!written.contains("halftone") && !written.contains("cell_mm"), written.constData());
            DestroyProgramWindows();
        }
        // A cell the box cannot show, or a flag the file does not write, reads as the default.
        for (const QByteArray& text : {QByteArray("halftone=yes\ncell_mm=0.5\n"), QByteArray("halftone=true\ncell_mm=200\n"),
                                       QByteArray("halftone=true\ncell_mm=-1\n"), QByteArray("halftone=true\ncell_mm=x\n")}) {
            Program program;
            program.storeOptions("[General]\n" + text);
            const BoardChoices read = ReadBoardChoices(program.optionsFile().toStdString());
            QCOMPARE(read.halftone, text.startsWith("halftone=true"));
            QCOMPARE(read.cellMicrons, text.contains("0.5") ? 500 : 0);
        }
    }
};

QTEST_MAIN(TestDesktopHalftone)
#include "test_desktop_halftone.moc"
