// The preview's bar: format, shapes, size, mask opening and crop; what they do to the drawing and the facts, the
// Save dialog's filter they choose and are chosen by, and the keys they keep in options.conf. And the drawing of
// outlines: the ink of the picture, filled, holes open, at every zoom.
#include <QFile>
#include <QTest>
#include <fstream>

#include "engine/Engine.h"
#include "formats/Formats.h"
#include "pictures/PictureBoard.h"
#include "tests/gui/PreviewFixture.h"
#include "tests/gui/ProgramFixture.h"
#include "tests/support/BmpEncoder.h"
#include "tests/support/GridPicture.h"
#include "tests/support/Lettering.h"
#include "ui/OptionsFile.h"
#include "ui/Preview.h"
#include "ui/PreviewDrawing.h"
#include "ui/RunConversion.h"

using namespace tessoval;
using tessoval::testing::FileAnswer;
using tessoval::testing::GridInk;
using tessoval::testing::OpenPreview;
using tessoval::testing::Program;
using tessoval::testing::WaitUntilUpToDate;
using tessoval::testing::WriteBmp;

namespace {

// A ring (a region with a hole), a pinch point where two pixels meet at a corner, a lone pixel, and a bar reaching
// past the first 64 columns.
const std::vector<std::string> kShapes = {
    "......................................................................",
    ".#####.......#...........................................#............",
    ".#...#........#..................................#####################",
    ".#.#.#.......##...........#...........................................",
    ".#...#................................................................",
    ".#####...............................................................#",
};


using testing::ReadAll;



int IndexOf(OutputFormat format)
{
    return static_cast<int>(format);
}

// What the engine says of the board, written to nowhere.
BoardSummary EngineSummary(const QString& path, const BoardRequest& request)
{
    DiscardingSink sink(1 << 20);
    return WriteBoard(Picture::load(path.toStdString()), request, sink);
}

// Whether each picture pixel's centre is drawn in `colour` where it is ink and black elsewhere, the picture's
// top-left corner at the drawing's origin, `zoom` screen pixels a picture pixel.
int Mismatches(const QImage& drawing, const GridInk& ink, double zoom, const QColor& colour)
{
    int mismatches = 0;
    for (int r = 0; r < ink.height(); ++r)
        for (int c = 0; c < ink.width(); ++c) {
            const QColor drawn = drawing.pixelColor(static_cast<int>((c + 0.5) * zoom), static_cast<int>((r + 0.5) * zoom));
            const QColor expected = ink.ink(c, r) ? colour : QColor(Qt::black);
            if (drawn != expected && ++mismatches < 5)
                qWarning("column %d row %d: %s", c, r, qPrintable(drawn.name()));
        }
    return mismatches;
}

}  // namespace

class TestPreviewBar : public QObject {
    Q_OBJECT

private slots:
    void barOffersTheFormatsAndEnablesWhatEachHolds_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("shapesEnabled");
        QTest::addColumn<bool>("sizeEnabled");  // with 轮廓 chosen
        QTest::newRow("protel: tracks at the width") << IndexOf(OutputFormat::Protel) << false << false;
        QTest::newRow("kicad") << IndexOf(OutputFormat::KiCad) << true << true;
        QTest::newRow("svg") << IndexOf(OutputFormat::Svg) << true << true;
        QTest::newRow("dxf: outlines only") << IndexOf(OutputFormat::Dxf) << false << true;
        QTest::newRow("gerber") << IndexOf(OutputFormat::Gerber) << true << true;
    }
    void barOffersTheFormatsAndEnablesWhatEachHolds()
    {
        QFETCH(int, format);
        QFETCH(bool, shapesEnabled);
        QFETCH(bool, sizeEnabled);
        Program program;
        program.start();
        TPreview* preview = OpenPreview(program, WriteBmp(program, "shapes.bmp", kShapes));
        QCOMPARE(preview->FormatBox->count(), 6);
        QCOMPARE(preview->FormatBox->currentIndex(), 0);  // Protel, as the Save dialog opened before
        QCOMPARE(preview->FormatBox->itemText(0), QStringLiteral("Protel"));
        // Each item is a row of the table of formats: its shown name, carrying its format.
        for (int i = 0; i < preview->FormatBox->count(); ++i) {
            const FormatInfo& row = kFormats[i];
            QCOMPARE(preview->FormatBox->itemText(i), QString::fromUtf8(row.shown.data(), qsizetype(row.shown.size())));
            QCOMPARE(preview->FormatBox->itemData(i).toInt(), static_cast<int>(row.format));
        }
        QCOMPARE(preview->SizeBox->specialValueText(), QString::fromUtf8("线宽"));
        QCOMPARE(preview->SizeBox->minimum(), 0.0);
        QCOMPARE(preview->SizeBox->maximum(), 1000.0);
        QCOMPARE(preview->SizeBox->singleStep(), 0.01);
        preview->FormatBox->setCurrentIndex(format);
        QCOMPARE(Choices.format, OutputFormat(format));
        QCOMPARE(preview->ShapesBox->isEnabled(), shapesEnabled);
        QCOMPARE(preview->SizeBox->isEnabled(), sizeEnabled);
        // The mask opening goes with top and bottom copper alone.
        QVERIFY(preview->MaskBox->isEnabled());
        Conversion.layer = 7;
        Pcb1->followPreview();
        QVERIFY(!preview->MaskBox->isEnabled());
        Conversion.layer = 6;
        Pcb1->followPreview();
        QVERIFY(preview->MaskBox->isEnabled());
        // Tracks take no size.
        if (shapesEnabled) {
            preview->ShapesBox->setCurrentIndex(1);
            QVERIFY(!preview->SizeBox->isEnabled());
        }
    }

    void factsFollowTheBarAsTheEngineCountsTheBoard()
    {
        Program program;
        program.start();
        Conversion = {1, 10};
        const QString path = WriteBmp(program, "shapes.bmp", kShapes);
        TPreview* preview = OpenPreview(program, path);
        const BoardSummary protel = EngineSummary(path, BoardRequest{{1, 10}});
        QVERIFY(preview->Facts->text().endsWith(QStringLiteral(", Protel file %1 bytes").arg(protel.bytes)));

        // KiCad, outlines one width a pixel.
        preview->FormatBox->setCurrentIndex(IndexOf(OutputFormat::KiCad));
        WaitUntilUpToDate(preview);
        // The footprint is named after the file Convert proposes, as it will be written.
        BoardRequest kicad({1, 10}, OutputFormat::KiCad, program.path("shapes.kicad_mod").toStdString());
        kicad.shapes = ShapeKind::Outlines;
        const BoardSummary outlines = EngineSummary(path, kicad);
        QCOMPARE(outlines.outlines.regions, 7u);
        QCOMPARE(outlines.outlines.holes, 1u);
        QCOMPARE(preview->Facts->text(),
                 QStringLiteral("%1, %2, strokes 0.254 mm, KiCad file %3 bytes")
                     .arg(QString::fromStdString(OutlineCountText(7, 1, outlines.outlines.corners)))
                     .arg(QString::fromStdString(OutlineSizeText(70, 6, 254000)))
                     .arg(outlines.bytes));
        QCOMPARE(preview->SizeHeight->text(), QString::fromUtf8("× 1.524 mm"));

        // A size in mm: the pitch is the size over the picture's pixels, and the height follows.
        preview->SizeBox->setValue(35);
        WaitUntilUpToDate(preview);
        QVERIFY2(preview->Facts->text().contains(QStringLiteral("35 x 3 mm at a pitch of 0.5 mm")),
                 qPrintable(preview->Facts->text()));
        QCOMPARE(preview->SizeHeight->text(), QString::fromUtf8("× 3 mm"));

        // Cropped to the ink: 69 x 5 pixels at the same size.
        preview->CropBox->setChecked(true);
        WaitUntilUpToDate(preview);
        QVERIFY2(preview->Facts->text().contains(QString::fromStdString(OutlineSizeText(69, 5, 507246))),
                 qPrintable(preview->Facts->text()));
        preview->CropBox->setChecked(false);

        // Tracks in KiCad: the track count and the KiCad file's size.
        preview->ShapesBox->setCurrentIndex(1);
        WaitUntilUpToDate(preview);
        BoardRequest kicadTracks({1, 10}, OutputFormat::KiCad, program.path("shapes.kicad_mod").toStdString());
        const BoardSummary tracks = EngineSummary(path, kicadTracks);
        QVERIFY2(preview->Facts->text().startsWith(QStringLiteral("%1 tracks, ").arg(tracks.tracks)),
                 qPrintable(preview->Facts->text()));
        QVERIFY(preview->Facts->text().endsWith(QStringLiteral("KiCad file %1 bytes").arg(tracks.bytes)));

        // A stroke narrower than board makers make, at a size that makes a pixel 0.05 mm.
        preview->ShapesBox->setCurrentIndex(0);
        preview->SizeBox->setValue(3.5);
        WaitUntilUpToDate(preview);
        QVERIFY(preview->Warning->isVisible());
        QVERIFY2(preview->Warning->text().startsWith(QStringLiteral("Strokes are 0.05 mm")),
                 qPrintable(preview->Warning->text()));
    }

    void maskOpeningDrawsGoldAndFormatsWithoutOneSaySo()
    {
        Program program;
        program.start();
        Conversion = {1, 10};
        const std::vector<std::string> block = {"....", ".##.", ".##.", "...."};
        TPreview* preview = OpenPreview(program, WriteBmp(program, "block.bmp", block));
        const auto middleColour = [preview] {
            const QImage& drawing = preview->Canvas->drawing();
            // Inside the block, clear of the seams between tracks.
            return drawing.pixelColor(drawing.width() * 9 / 20, drawing.height() * 9 / 20);
        };
        preview->FormatBox->setCurrentIndex(IndexOf(OutputFormat::KiCad));
        WaitUntilUpToDate(preview);
        QCOMPARE(middleColour(), LayerDrawingColour(1));
        preview->MaskBox->setChecked(true);
        WaitUntilUpToDate(preview);
        QCOMPARE(middleColour(), QColor(212, 175, 55));
        QVERIFY(!preview->Warning->isVisible());

        preview->FormatBox->setCurrentIndex(IndexOf(OutputFormat::Protel));
        WaitUntilUpToDate(preview);
        QCOMPARE(middleColour(), LayerDrawingColour(1));
        QVERIFY(preview->Warning->isVisible());
        QVERIFY(preview->Warning->text().contains(QStringLiteral("No mask in this format")));
        // Gerber writes the mask as a file of its own: copper, mask and the job file.
        preview->FormatBox->setCurrentIndex(IndexOf(OutputFormat::Gerber));
        WaitUntilUpToDate(preview);
        QVERIFY(!preview->Warning->text().contains(QStringLiteral("No mask in this format")));
        program.dialogs.fileAnswers = {FileAnswer(program.path("block.gbr"), 0)};
        Pcb1->SpeedButton2Click();
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join("\n")));
        QVERIFY(!QFile::exists(program.path("block.gbr")));
        QVERIFY(ReadAll(program.path("block-F_Cu.gbr")).contains("%TF.FileFunction,Copper,L1,Top*%"));
        QVERIFY(ReadAll(program.path("block-F_Mask.gbr")).contains("%TF.FileFunction,Soldermask,Top*%"));
        QVERIFY(QFile::exists(program.path("block-job.gbrjob")));
    }

    void saveDialogOpensOnTheChosenFormatAndAChosenFilterChoosesIt()
    {
        Program program;
        program.start();
        Conversion = {1, 10};
        const QString path = WriteBmp(program, "shapes.bmp", kShapes);
        TPreview* preview = OpenPreview(program, path);
        preview->FormatBox->setCurrentIndex(IndexOf(OutputFormat::Svg));
        preview->SizeBox->setValue(7);
        program.dialogs.fileAnswers = {FileAnswer(program.path("shapes.svg"), 0)};
        Pcb1->SpeedButton2Click();
        const TFileDialog& first = program.dialogs.fileDialogs.back();
        QCOMPARE(first.filterIndex, 4);
        QCOMPARE(first.fileName, program.path("shapes.svg"));
        // Written as the bar says: outlines 7 mm wide.
        BoardRequest svg({1, 10}, OutputFormat::Svg, ToPath(program.path("shapes.svg")));
        svg.shapes = ShapeKind::Outlines;
        svg.size = {SizeChoice::Kind::Size, 7 * kNanometresPerMm, 0};
        StringSink expected;
        WriteBoard(Picture::load(path.toStdString()), svg, expected);
        QCOMPARE(ReadAll(program.path("shapes.svg")), QByteArray::fromStdString(expected.str()));

        // DXF chosen in the dialog: the bar follows, and the drawing is DXF's outlines.
        program.dialogs.fileAnswers = {FileAnswer(program.path("shapes"), FilterOfFormat(OutputFormat::Dxf))};
        Pcb1->SpeedButton2Click();
        QCOMPARE(Choices.format, OutputFormat::Dxf);
        QCOMPARE(preview->FormatBox->currentIndex(), IndexOf(OutputFormat::Dxf));
        QVERIFY(ReadAll(program.path("shapes.dxf")).contains("AC1009"));
        WaitUntilUpToDate(preview);
        QVERIFY(preview->Facts->text().contains(QStringLiteral("DXF file")));
        program.dialogs.fileAnswers = {std::nullopt};
        Pcb1->SpeedButton2Click();
        QCOMPARE(program.dialogs.fileDialogs.back().filterIndex, FilterOfFormat(OutputFormat::Dxf));
    }

    // Filled outlines, holes open, are the picture's ink at any zoom; smaller than a screen pixel, ink is merged,
    // never dropped.
    void drawingOfOutlinesIsTheInk_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("mirror");
        QTest::addColumn<bool>("crop");
        QTest::newRow("one to one") << 1.0 << false << false;
        QTest::newRow("three pixels") << 3.0 << false << false;
        QTest::newRow("eight pixels, mirrored") << 8.0 << true << false;
        QTest::newRow("two pixels, cropped") << 2.0 << false << true;
        QTest::newRow("five pixels, mirrored and cropped") << 5.0 << true << true;
    }
    void drawingOfOutlinesIsTheInk()
    {
        QFETCH(double, zoom);
        QFETCH(bool, mirror);
        QFETCH(bool, crop);
        std::vector<std::string> rows = kShapes;
        const GridInk picture(rows);
        // The picture as the options make it, then cut to its ink's box (rows 1..5, columns 1..69 or 0..68).
        if (mirror)
            for (std::string& row : rows)
                std::reverse(row.begin(), row.end());
        OutlinePlacement placement{0, 0, picture.width(), picture.height(), 2.5};
        if (crop) {
            placement = {mirror ? 0 : 1, 1, 69, 5, 2.5};
            rows.erase(rows.begin());
            for (std::string& row : rows)
                row = row.substr(static_cast<std::size_t>(placement.left), 69);
        }
        const GridInk seen(rows);
        const int w = seen.width();
        const int h = seen.height();
        BoardRequest request({1, 10}, OutputFormat::KiCad);
        request.shapes = ShapeKind::Outlines;
        request.artwork.mirror = mirror;
        request.crop = crop;
        const BoardView view{zoom / placement.pitchMil, 0, h * placement.pitchMil};
        const QSize size(static_cast<int>(w * zoom), static_cast<int>(h * zoom));
        const QImage drawing = DrawOutlines(picture, request, placement, view, size);
        QCOMPARE(drawing.size(), size);
        QCOMPARE(Mismatches(drawing, seen, zoom, LayerDrawingColour(1)), 0);
    }

    void outlinesSmallerThanAPixelAreMergedNeverDropped()
    {
        // One ink pixel in 16 x 16 alone: at a quarter of a screen pixel it still shows; a full block is bright.
        std::vector<std::string> rows(16, std::string(32, '.'));
        rows[5][3] = '#';
        for (int r = 8; r < 16; ++r)
            for (int c = 16; c < 32; ++c)
                rows[r][c] = '#';
        const GridInk picture(rows);
        BoardRequest request({1, 10}, OutputFormat::Gerber);
        request.shapes = ShapeKind::Outlines;
        const OutlinePlacement placement{0, 0, 32, 16, 1};
        const QImage drawing = DrawOutlines(picture, request, placement, {0.25, 0, 16}, QSize(8, 4));
        const QColor colour = LayerDrawingColour(1);
        QVERIFY(drawing.pixelColor(0, 1) != QColor(Qt::black));    // the lone pixel
        QCOMPARE(drawing.pixelColor(5, 3), colour);                  // wholly ink
        QCOMPARE(drawing.pixelColor(2, 0), QColor(Qt::black));       // no ink
        QVERIFY(drawing.pixelColor(0, 1).red() < colour.red() || drawing.pixelColor(0, 1).green() < colour.green());
    }

    void choicesAreKeptInOptionsConfOnceChanged()
    {
        {
            Program program;
            program.storeOptions("[General]\nmirror=true\n");
            program.start();
            QCOMPARE(Choices, BoardChoices{});
            Pcb1->close();
            // Not changed: the file keeps its keys and gets none of the bar's.
            const QByteArray kept = ReadAll(program.optionsFile());
            QVERIFY2(!kept.contains("format=") && !kept.contains("size_mm="), kept.constData());
        }
        Program program;
        program.start();
        TPreview* preview = OpenPreview(program, WriteBmp(program, "shapes.bmp", kShapes));
        preview->FormatBox->setCurrentIndex(IndexOf(OutputFormat::Gerber));
        preview->SizeBox->setValue(12.34);  // for outlines, before tracks disable it
        preview->ShapesBox->setCurrentIndex(1);
        preview->MaskBox->setChecked(true);
        preview->CropBox->setChecked(true);
        Pcb1->close();
        const QByteArray written = ReadAll(program.optionsFile());
        for (const char* line : {"format=gerber\n", "shapes=tracks\n", "size_mm=12.34\n", "mask=true\n", "crop=true\n"})
            QVERIFY2(written.contains(line), written.constData());
        DestroyProgramWindows();
        program.start();
        const BoardChoices expected{OutputFormat::Gerber, ShapeKind::Tracks, 1234, true, true};
        QCOMPARE(Choices, expected);
        QCOMPARE(OpenPreview(program, program.path("shapes.bmp"))->choices(), expected);
    }

    void optionsFileReadsOnlyTheValuesItWrites_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("tracks");
        QTest::addColumn<int>("size");
        QTest::newRow("every format name") << QByteArray("format=dxf\nshapes=outlines\nsize_mm=0.05\n")
                                           << IndexOf(OutputFormat::Dxf) << false << 5;
        QTest::newRow("unknown format, shapes and sizes") << QByteArray("format=eagle\nshapes=lines\nsize_mm=-3\n")
                                                          << IndexOf(OutputFormat::Protel) << false << 0;
        QTest::newRow("beyond 1000 mm") << QByteArray("format=svg\nshapes=tracks\nsize_mm=1000.01\n")
                                        << IndexOf(OutputFormat::Svg) << true << 0;
        QTest::newRow("the largest") << QByteArray("format=kicad\nsize_mm=1000\n") << IndexOf(OutputFormat::KiCad)
                                     << false << 100000;
        QTest::newRow("not a number") << QByteArray("size_mm=12,5\n") << 0 << false << 0;
    }
    void optionsFileReadsOnlyTheValuesItWrites()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, format);
        QFETCH(bool, tracks);
        QFETCH(int, size);
        Program program;
        program.storeOptions("[General]\n" + text);
        const BoardChoices read = ReadBoardChoices(program.optionsFile().toStdString());
        QCOMPARE(int(read.format), format);
        QCOMPARE(read.shapes == ShapeKind::Tracks, tracks);
        QCOMPARE(read.sizeHundredths, size);
        // What is written reads back the same, other keys kept.
        QVERIFY(WriteBoardChoices(program.optionsFile().toStdString(), read));
        QCOMPARE(ReadBoardChoices(program.optionsFile().toStdString()), read);
        QVERIFY(ReadAll(program.optionsFile()).contains("[General]"));
    }
};

QTEST_MAIN(TestPreviewBar)
#include "test_preview_bar.moc"
