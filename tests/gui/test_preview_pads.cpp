// The preview's 焊盘 and 网络: enabled where KiCad takes pads (a footprint or a board, top or bottom copper,
// outlines) and the net (a board), the facts counting pads, the board saved with them, and both kept in
// options.conf (empty: off), a number or a name the converter would refuse read as off.
#include <QFile>
#include <QTest>
#include <fstream>

#include "engine/Engine.h"
#include "pictures/PictureBoard.h"
#include "tests/gui/PreviewFixture.h"
#include "tests/gui/ProgramFixture.h"
#include "tests/support/BmpEncoder.h"
#include "ui/OptionsFile.h"
#include "ui/Preview.h"
#include "ui/PreviewDrawing.h"
#include "ui/RunConversion.h"

using namespace tessoval;
using tessoval::testing::FileAnswer;
using tessoval::testing::OpenPreview;
using tessoval::testing::Program;
using tessoval::testing::WaitUntilUpToDate;
using tessoval::testing::WriteBmp;

namespace {

// Three regions: a ring, a bar and a speck.
const std::vector<std::string> kIslands = {
    "........",
    ".###..#.",
    ".#.#....",
    ".###.##.",
    "........",
};


using testing::ReadAll;



void Type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    // Typed as a paste is: the validator takes or leaves it whole.
    edit->clear();
    edit->insert(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace

class TestPreviewPads : public QObject {
    Q_OBJECT

private slots:
    void padsAreOfferedWhereKiCadTakesThem_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("layer");
        QTest::addColumn<bool>("tracks");
        QTest::addColumn<bool>("pads");
        QTest::addColumn<bool>("net");
        QTest::newRow("footprint, top copper") << int(OutputFormat::KiCad) << 1 << false << true << false;
        QTest::newRow("board, bottom copper") << int(OutputFormat::KiCadBoard) << 6 << false << true << true;
        QTest::newRow("board, silkscreen") << int(OutputFormat::KiCadBoard) << 7 << false << false << false;
        QTest::newRow("footprint, inner copper") << int(OutputFormat::KiCad) << 2 << false << false << false;
        QTest::newRow("footprint of tracks") << int(OutputFormat::KiCad) << 1 << true << false << false;
        QTest::newRow("svg") << int(OutputFormat::Svg) << 1 << false << false << false;
        QTest::newRow("protel") << int(OutputFormat::Protel) << 1 << false << false << false;
        QTest::newRow("gerber") << int(OutputFormat::Gerber) << 1 << false << false << false;
    }
    void padsAreOfferedWhereKiCadTakesThem()
    {
        QFETCH(int, format);
        QFETCH(int, layer);
        QFETCH(bool, tracks);
        QFETCH(bool, pads);
        QFETCH(bool, net);
        Program program;
        program.start();
        TPreview* preview = OpenPreview(program, WriteBmp(program, "islands.bmp", kIslands));
        QCOMPARE(preview->PadsBox->text(), QString::fromUtf8("焊盘"));
        QVERIFY(!preview->PadsBox->isChecked());
        QCOMPARE(preview->PadNumber->text(), QStringLiteral("1"));
        preview->FormatBox->setCurrentIndex(format);
        if (preview->ShapesBox->isEnabled())
            preview->ShapesBox->setCurrentIndex(tracks ? 1 : 0);
        Conversion.layer = layer;
        Pcb1->followPreview();
        QCOMPARE(preview->PadsBox->isEnabled(), pads);
        preview->PadsBox->setChecked(true);
        QCOMPARE(preview->PadNumber->isEnabled(), pads);
        QCOMPARE(preview->NetEdit->isEnabled(), net);
        Type(preview->NetEdit, QStringLiteral("GND"));
        // The board is made with what is enabled, and nothing else.
        const BoardRequest request = ConversionRequest(*Pcb1);
        QCOMPARE(request.pads.has_value(), pads);
        QCOMPARE(request.net == std::optional<std::string>("GND"), net);
        WaitUntilUpToDate(preview);
        QCOMPARE(preview->Facts->text().startsWith(QStringLiteral("3 pads, 1 holes")), pads);
        QCOMPARE(preview->Facts->text().contains(QStringLiteral(
                     "3 copper islands: KiCad lists them as unconnected until copper joins them")),
                 pads);
    }

    void theBoardIsSavedWithPadsOnTheNetAndDrawnAsItsCopper()
    {
        Program program;
        program.start();
        TPreview* preview = OpenPreview(program, WriteBmp(program, "islands.bmp", kIslands));
        preview->FormatBox->setCurrentIndex(int(OutputFormat::KiCadBoard));
        preview->PadsBox->setChecked(true);
        Type(preview->PadNumber, QStringLiteral("L1"));
        Type(preview->NetEdit, QString::fromUtf8("地线"));
        WaitUntilUpToDate(preview);
        // Pads are drawn as the copper they are: as the same regions as polygons, in the layer's colour.
        const PreviewScene& scene = *preview->Canvas->scene();
        QCOMPARE(scene.request.pads, std::optional<std::string>("L1"));
        BoardRequest polygons = scene.request;
        polygons.pads.reset();
        polygons.net.reset();
        const PictureInk ink(scene.picture, InkRule(polygons.artwork));
        const QImage drawing = preview->Canvas->drawing();
        QCOMPARE(drawing, DrawOutlines(ink, polygons, scene.outlines, preview->Canvas->view(), drawing.size()));
        QImage black(drawing.size(), drawing.format());
        black.fill(Qt::black);
        QVERIFY(drawing != black);
        program.dialogs.fileAnswers = {FileAnswer(program.path("islands.kicad_pcb"), 0)};
        Pcb1->SpeedButton2Click();
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join("\n")));
        const QByteArray board = ReadAll(program.path("islands.kicad_pcb"));
        QCOMPARE(board.count("(pad \"L1\" smd custom"), 3);
        QCOMPARE(board.count(QString::fromUtf8("(net 1 \"地线\")").toUtf8()), 4);
        QVERIFY(board.startsWith("(kicad_pcb (version 20221018)"));
    }

    void padsAndNetAreKeptInOptionsConf()
    {
        {
            Program program;
            program.start();
            TPreview* preview = OpenPreview(program, WriteBmp(program, "islands.bmp", kIslands));
            preview->FormatBox->setCurrentIndex(int(OutputFormat::KiCadBoard));
            preview->PadsBox->setChecked(true);
            Type(preview->PadNumber, QStringLiteral("GND.1"));
            Type(preview->NetEdit, QString::fromUtf8("地线 \\1"));
            Pcb1->close();
            const QByteArray written = ReadAll(program.optionsFile());
            QVERIFY2(written.contains("pads=GND.1\n"), written.constData());
            QVERIFY2(written.contains(QString::fromUtf8("net=地线 \\\\1\n").toUtf8()), written.constData());
            DestroyProgramWindows();
            program.start();
            QCOMPARE(Choices.pads, std::string("GND.1"));
            QCOMPARE(Choices.net, std::string("地线 \\1"));
            TPreview* again = OpenPreview(program, program.path("islands.bmp"));
            QVERIFY(again->PadsBox->isChecked());
            QCOMPARE(again->PadNumber->text(), QStringLiteral("GND.1"));
            // Off again: the keys are written empty.
            Type(again->NetEdit, QString());
            again->PadsBox->setChecked(false);
            Pcb1->close();
            const QByteArray off = ReadAll(program.optionsFile());
            QVERIFY2(off.contains("pads=\n") && off.contains("net=\n"), off.constData());
            DestroyProgramWindows();
        }
        // What the converter would refuse is read as off.
        for (const QByteArray& text : {QByteArray("pads=A 1\nnet=GND\n"), QByteArray("pads=0123456789abcdefg\n"),
                                       QByteArray("pads=1\nnet=\"a\\\"b\"\n")}) {
            Program program;
            program.storeOptions("[General]\n" + text);
            const BoardChoices read = ReadBoardChoices(program.optionsFile().toStdString());
            QVERIFY2(read.pads.empty() || read.net.empty(), text.constData());
            if (text.startsWith("pads=1\n"))
                QCOMPARE(read.pads, std::string("1"));
            else
                QCOMPARE(read.pads, std::string());
        }
    }
};

QTEST_MAIN(TestPreviewPads)
#include "test_preview_pads.moc"
