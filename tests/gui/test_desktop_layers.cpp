// The desktop's 图层 row: each way in, kept in options.conf and read back; Convert writing an artwork of several
// layers (one file, or a Gerber set asked about once, listing the files it would replace) byte for byte as the
// converter writes the same artwork.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <filesystem>
#include <map>

#include "pictures/Artwork.h"
#include "pictures/drawn/Images.h"
#include "tests/gui/PreviewFixture.h"
#include "tests/gui/ProgramFixture.h"
#include "tests/support/ConverterRun.h"
#include "ui/LayeredConversion.h"
#include "ui/LayersRow.h"
#include "ui/Pcb1.h"
#include "ui/Preview.h"

using namespace tessoval;
using tessoval::testing::FileAnswer;
using tessoval::testing::Program;
using tessoval::testing::ReadAll;

namespace {

constexpr int kGerberFilter = 6;

// A 24 x 12 picture of three colours: black copper on the left, a red square of silkscreen inside it, white
// board round them; one pixel of near-black (within the merging distance) in the copper.
QString ThreeColours(const Program& program, const QString& name = "art.png")
{
    QImage image(24, 12, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    for (int y = 2; y < 10; ++y)
        for (int x = 2; x < 14; ++x)
            image.setPixel(x, y, qRgb(0, 0, 0));
    for (int y = 4; y < 8; ++y)
        for (int x = 16; x < 22; ++x)
            image.setPixel(x, y, qRgb(200, 0, 0));
    image.setPixel(3, 3, qRgb(20, 20, 20));
    const QString path = program.path(name);
    image.save(path, "PNG");
    return path;
}

TLayersRow* OpenLayers(Program& program, const QString& picture)
{
    TPreview* preview = testing::OpenPreview(program, picture);
    return preview != nullptr ? Pcb1->layersRow() : nullptr;
}

void ChooseLayers(QComboBox* box, const QString& layers)
{
    QVERIFY(box != nullptr);
    const int index = box->findText(layers);
    QVERIFY2(index >= 0, qPrintable(layers));
    box->setCurrentIndex(index);
}

// The row of a colour in the table.
int RowOf(const TLayersRow* row, QRgb colour)
{
    for (int r = 0; r < row->ColourTable->rowCount(); ++r)
        if (row->ColourTable->item(r, 0)->text() == QColor(colour).name())
            return r;
    return -1;
}

void ConvertInto(Program& program, const QString& name, int filter)
{
    program.dialogs.fileAnswers.push_back(FileAnswer(name, filter));
    // As the button runs it: what goes wrong is the error box's.
    Pcb1->SpeedButton2->click();
}

std::vector<std::string> Files(const Program& program)
{
    return testing::FileNamesIn(program.work.path().toStdString());
}

// The set's files as the converter writes them for these arguments into a folder of its own.
std::map<std::string, QByteArray> ConverterSet(const Program& program, const std::string& arguments)
{
    const std::filesystem::path folder = std::filesystem::path(program.work.path().toStdString()) / "converter";
    std::filesystem::create_directory(folder);
    const testing::ConverterRun run = testing::RunConverter(folder, arguments, "SOURCE_DATE_EPOCH=1700000000");
    std::map<std::string, QByteArray> files;
    if (run.exitCode != 0) {
        qWarning("%s", run.err.c_str());
        return files;
    }
    for (const std::string& name : testing::FileNamesIn(folder))
        files[name] = ReadAll(QString::fromStdString((folder / name).string()));
    std::filesystem::remove_all(folder);
    return files;
}

}  // namespace

class TestDesktopLayers : public QObject {
    Q_OBJECT

private slots:
    void init() { qputenv("SOURCE_DATE_EPOCH", "1700000000"); }
    void cleanup() { qunsetenv("SOURCE_DATE_EPOCH"); }

    void colourTableHoldsTheCommonColoursMerged()
    {
        Program program;
        program.start();
        TLayersRow* row = OpenLayers(program, ThreeColours(program));
        QVERIFY(row != nullptr);
        QVERIFY(!row->ColourTable->isVisible());
        row->WayBox->setCurrentIndex(int(LayerWay::Colours));
        QVERIFY(row->ColourTable->isVisible());
        // White, black and red; the near-black pixel is black's.
        QCOMPARE(row->ColourTable->rowCount(), 3);
        QCOMPARE(row->ColourTable->item(0, 0)->text(), QString("#ffffff"));
        QCOMPARE(row->ColourTable->item(1, 0)->text(), QString("#000000"));
        QCOMPARE(row->ColourTable->item(2, 0)->text(), QString("#c80000"));
        // The darkest colour is the picture's ink on the parameters' layer until another is chosen.
        QCOMPARE(row->colourLayers(0)->currentText(), QString("none"));
        QCOMPARE(row->colourLayers(1)->currentText(), QString("F.Cu"));
        QCOMPARE(row->colourLayers(2)->currentText(), QString("none"));
    }

    void thePreviewShowsTheLayersConvertWrites()
    {
        Program program;
        program.start();
        TLayersRow* row = OpenLayers(program, ThreeColours(program));
        QVERIFY(row != nullptr);
        TPreview* preview = Pcb1->preview();
        row->WayBox->setCurrentIndex(int(LayerWay::Colours));
        ChooseLayers(row->colourLayers(RowOf(row, qRgb(200, 0, 0))), "F.SilkS");
        testing::WaitUntilUpToDate(preview);
        const std::shared_ptr<const PreviewScene> scene = preview->Canvas->scene();
        QVERIFY(scene && scene->layers && scene->asMade());
        std::vector<LayerCode> shown;
        for (const LayeredInk::Plane& plane : scene->layers->planes())
            shown.push_back(plane.layer);
        QCOMPARE(shown, (std::vector<LayerCode>{1, 7}));
        QVERIFY2(preview->Facts->text().contains("F.SilkS"), qPrintable(preview->Facts->text()));
        // Another choice of the bar keeps the planes read: the same ones are shown.
        const LayeredInk* planes = scene->layers.get();
        preview->CropBox->setChecked(true);
        testing::WaitUntilUpToDate(preview);
        QCOMPARE(preview->Canvas->scene()->layers.get(), planes);
        // One layer again: the picture.
        row->WayBox->setCurrentIndex(int(LayerWay::Single));
        testing::WaitUntilUpToDate(preview);
        QVERIFY(!preview->Canvas->scene()->layers);
    }

    void colourTableKeepsEightColoursAtMost()
    {
        // Twelve colours far apart, the commoner to the left: the eight commonest are kept, most common first.
        QImage image(78, 1, QImage::Format_RGB32);
        std::vector<QRgb> colours;
        for (int i = 0; i < 12; ++i)
            colours.push_back(qRgb((i * 97) % 256, (i * 53 + 40) % 256, i < 6 ? 0 : 255));
        int x = 0;
        for (int i = 0; i < 12; ++i)
            for (int n = 0; n < 12 - i; ++n)
                image.setPixel(x++, 0, colours[std::size_t(i)]);
        const Picture picture = PictureFromImage(image);
        const std::vector<std::uint32_t> table = CommonColours(picture);
        QCOMPARE(table.size(), std::size_t(8));
        for (std::size_t i = 0; i < 8; ++i)
            QCOMPARE(table[i], std::uint32_t(colours[i] & 0xFFFFFF));
    }

    void eachWayIsKeptInOptionsConfAndReadBack_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QByteArray>("lines");
        QTest::newRow("single") << int(LayerWay::Single) << QByteArray("layers=single\n");
        QTest::newRow("colours") << int(LayerWay::Colours)
                                 << QByteArray("layers=colours\nlayer_colours=\"#ffffff=none,#000000=F.Cu+F.Mask,"
                                               "#c80000=F.SilkS\"\n");
        QTest::newRow("svg layers") << int(LayerWay::SvgLayers) << QByteArray("layers=svg\n");
        QTest::newRow("files") << int(LayerWay::Files) << QByteArray("layers=files\n");
    }
    void eachWayIsKeptInOptionsConfAndReadBack()
    {
        QFETCH(int, way);
        QFETCH(QByteArray, lines);
        Program program;
        program.storeOptions("[General]\nmirror=true\n\n[Other]\nkept=1\n");
        program.start();
        const QString picture = ThreeColours(program);
        TLayersRow* row = OpenLayers(program, picture);
        QVERIFY(row != nullptr);
        // Something to keep in every table, whichever way is left chosen.
        row->WayBox->setCurrentIndex(int(LayerWay::Colours));
        ChooseLayers(row->colourLayers(RowOf(row, qRgb(0, 0, 0))), "F.Cu+F.Mask");
        ChooseLayers(row->colourLayers(RowOf(row, qRgb(200, 0, 0))), "F.SilkS");
        row->filePath(1)->setText(picture);
        emit row->filePath(1)->editingFinished();
        row->WayBox->setCurrentIndex(way);
        const LayerChoice chosen = Layers;
        QCOMPARE(chosen.way, LayerWay(way));
        // The status bar says a way other than one layer.
        const QString ways[] = {"", QString::fromUtf8("按颜色"), QString::fromUtf8("SVG图层"),
                                QString::fromUtf8("按文件")};
        QCOMPARE(Pcb1->Label3->caption(), (QString::fromUtf8("镜像 ") + ways[way]).trimmed());
        Pcb1->close();
        const QByteArray written = ReadAll(program.optionsFile());
        for (const QByteArray& line : lines.split('\n'))
            QVERIFY2(written.contains(line + "\n"), written.constData());
        QVERIFY2(written.contains("layer_files=F.Cu=" + picture.toUtf8() + "\n"), written.constData());
        QVERIFY2(written.contains("mirror=true\n") && written.contains("[Other]\nkept=1\n"), written.constData());
        DestroyProgramWindows();
        program.start();
        QCOMPARE(Layers, chosen);
        TLayersRow* again = OpenLayers(program, picture);
        QVERIFY(again != nullptr);
        QCOMPARE(again->choice(), chosen);
        QCOMPARE(again->filePath(1)->text(), picture);
    }

    void anOldOrDamagedOptionsFileReadsAsOneLayer_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("old") << QByteArray("[General]\nmirror=false\nformat=gerber\n");
        QTest::newRow("unknown way") << QByteArray("[General]\nlayers=many\n");
        QTest::newRow("bad key") << QByteArray("[General]\nlayers=single\nlayer_colours=\"#12=F.Cu\"\n"
                                               "layer_files=Q.Cu=a.png\n");
    }
    void anOldOrDamagedOptionsFileReadsAsOneLayer()
    {
        QFETCH(QByteArray, text);
        Program program;
        program.storeOptions(text);
        program.start();
        QCOMPARE(Layers, LayerChoice{});
        Pcb1->close();
        // Nothing chosen: the file is as it was.
        QCOMPARE(ReadAll(program.optionsFile()), text);
    }

    void aSetAsksOnceListingTheFilesItWouldReplace()
    {
        Program program;
        program.start();
        Conversion = {1, 10};
        const QString picture = ThreeColours(program);
        TLayersRow* row = OpenLayers(program, picture);
        QVERIFY(row != nullptr);
        row->WayBox->setCurrentIndex(int(LayerWay::Colours));
        ChooseLayers(row->colourLayers(RowOf(row, qRgb(200, 0, 0))), "F.SilkS");
        {
            QFile older(program.path("art-F_Cu.gbr"));
            QVERIFY(older.open(QIODevice::WriteOnly));
            older.write("older copper");
            QFile job(program.path("art-job.gbrjob"));
            QVERIFY(job.open(QIODevice::WriteOnly));
            job.write("older job");
        }
        const std::vector<std::string> before = Files(program);

        // No: nothing of the set is written.
        program.dialogs.questionAnswers = {ModalResult::No};
        ConvertInto(program, program.path("art.gbr"), kGerberFilter);
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join("\n")));
        QCOMPARE(program.dialogs.questions.size(), 1);
        QCOMPARE(program.dialogs.questions.at(0),
                 QString::fromUtf8("以下文件已经存在，覆盖吗?\nart-F_Cu.gbr\nart-job.gbrjob"));
        QCOMPARE(Files(program), before);
        QCOMPARE(ReadAll(program.path("art-F_Cu.gbr")), QByteArray("older copper"));

        // Yes: the whole set, as the converter writes it.
        program.dialogs.questionAnswers = {ModalResult::Yes};
        ConvertInto(program, program.path("art.gbr"), kGerberFilter);
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join("\n")));
        QCOMPARE(program.dialogs.questions.size(), 2);
        const std::map<std::string, QByteArray> expected = ConverterSet(
            program, "--format gerber --shapes outlines --width 10 --colours '#ffffff=none,#000000=F.Cu,"
                     "#c80000=F.SilkS' -o art.gbr '" + picture.toStdString() + "'");
        QCOMPARE(expected.size(), std::size_t(3));
        for (const auto& [name, bytes] : expected)
            QVERIFY2(ReadAll(program.path(QString::fromStdString(name))) == bytes, name.c_str());
        QCOMPARE(Statistics.files, 3);
        QVERIFY(Pcb1->Label3->toolTip().contains("art-job.gbrjob"));
    }

    void aSetWithANameTakenByAFolderWritesNothing()
    {
        Program program;
        program.start();
        const QString picture = ThreeColours(program);
        TLayersRow* row = OpenLayers(program, picture);
        QVERIFY(row != nullptr);
        row->WayBox->setCurrentIndex(int(LayerWay::Colours));
        ChooseLayers(row->colourLayers(RowOf(row, qRgb(200, 0, 0))), "F.SilkS");
        QVERIFY(QDir(program.work.path()).mkdir("art-job.gbrjob"));
        const std::vector<std::string> before = Files(program);
        ConvertInto(program, program.path("art.gbr"), kGerberFilter);
        QCOMPARE(program.dialogs.errors.size(), 1);
        QVERIFY(program.dialogs.questions.isEmpty());
        QCOMPARE(Files(program), before);
    }

    void filesAndSvgLayersWriteWhatTheConverterWrites_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<int>("files");
        QTest::newRow("files, one kicad board") << int(LayerWay::Files) << 3 << "art.kicad_pcb"
                                                << "--format kicad-board --shapes outlines --width 10 "
                                                   "--art F.Cu=$WORK/cu.bmp --art F.SilkS=$WORK/silk.bmp"
                                                << 1;
        QTest::newRow("files, a gerber set") << int(LayerWay::Files) << kGerberFilter << "art.gbr"
                                             << "--format gerber --shapes outlines --width 10 "
                                                "--art F.Cu=$WORK/cu.bmp --art F.SilkS=$WORK/silk.bmp"
                                             << 3;
        QTest::newRow("svg layers, a gerber set") << int(LayerWay::SvgLayers) << kGerberFilter << "art.gbr"
                                                  << "--format gerber --shapes outlines --width 10 --svg-layers "
                                                     "$WORK/art.svg"
                                                  << 3;
        QTest::newRow("svg layers, svg") << int(LayerWay::SvgLayers) << 4 << "art-board.svg"
                                         << "--format svg --shapes outlines --width 10 --svg-layers $WORK/art.svg"
                                         << 1;
    }
    void filesAndSvgLayersWriteWhatTheConverterWrites()
    {
        QFETCH(int, way);
        QFETCH(int, filter);
        QFETCH(QString, output);
        QFETCH(QString, arguments);
        QFETCH(int, files);
        Program program;
        program.start();
        Conversion = {1, 10};
        testing::WriteBmp(program, "cu.bmp", {"XXXX....", "XXXX....", "........", "..XX..XX"});
        testing::WriteBmp(program, "silk.bmp", {"........", ".X......", ".....XXX", "........"});
        {
            QFile svg(program.path("art.svg"));
            QVERIFY(svg.open(QIODevice::WriteOnly));
            svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                      "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" width=\"2mm\" height=\"1mm\" "
                      "viewBox=\"0 0 8 4\">"
                      "<g inkscape:groupmode=\"layer\" inkscape:label=\"F.Cu\"><rect x=\"0\" y=\"0\" width=\"4\" "
                      "height=\"2\"/></g>"
                      "<g inkscape:groupmode=\"layer\" inkscape:label=\"Notes\"><rect x=\"4\" y=\"0\" width=\"4\" "
                      "height=\"4\"/></g>"
                      "<g inkscape:groupmode=\"layer\" inkscape:label=\"F.SilkS\"><rect x=\"5\" y=\"2\" width=\"3\" "
                      "height=\"1\" fill=\"#fff\"/></g></svg>");
        }
        const bool svg = way == int(LayerWay::SvgLayers);
        TLayersRow* row = OpenLayers(program, program.path(svg ? "art.svg" : "cu.bmp"));
        QVERIFY(row != nullptr);
        row->WayBox->setCurrentIndex(way);
        if (svg) {
            QVERIFY(row->SvgLayers->isVisible());
            QCOMPARE(row->SvgLayers->text(), QString::fromUtf8("F.Cu, F.SilkS; 不用: Notes"));
        } else {
            // Chosen through the layer's button, as the user picks a file.
            program.dialogs.fileAnswers = {program.path("cu.bmp"), program.path("silk.bmp")};
            for (const LayerCode layer : {LayerCode{1}, LayerCode{7}}) {
                const int r = [&] {
                    for (int i = 0; i < row->FileTable->rowCount(); ++i)
                        if (row->FileTable->item(i, 0)->data(Qt::UserRole).toInt() == layer)
                            return i;
                    return -1;
                }();
                qobject_cast<QAbstractButton*>(row->FileTable->cellWidget(r, 1))->click();
            }
            QCOMPARE(Layers.files.size(), std::size_t(2));
        }
        const std::vector<std::string> before = Files(program);
        ConvertInto(program, program.path(output), filter);
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join("\n")));
        QVERIFY(program.dialogs.questions.isEmpty());
        arguments.replace("$WORK", program.work.path());
        const std::map<std::string, QByteArray> expected =
            ConverterSet(program, arguments.toStdString() + " -o " + output.toStdString());
        QCOMPARE(int(expected.size()), files);
        QCOMPARE(Files(program).size(), before.size() + expected.size());
        for (const auto& [name, bytes] : expected) {
            const QByteArray ours = ReadAll(program.path(QString::fromStdString(name)));
            QVERIFY2(ours == bytes, qPrintable(QString::fromStdString(name) + ":\n" + ours + "\n---\n" + bytes));
        }
    }
};

QTEST_MAIN(TestDesktopLayers)
#include "test_desktop_layers.moc"
