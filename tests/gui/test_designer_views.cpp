// What a designer sees of a board before and after saving it: the preview's facts give the file Convert writes
// under the name it proposes; boxes a format or picture disables show the board as it is; 尺寸 draws an SVG
// picture to its width; the Save dialog never proposes the picture itself; the status bar names the layer
// readably beside a swatch of its colour and says what Save wrote.
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <fstream>

#include "formats/Formats.h"
#include "settings/LayerStatus.h"
#include "settings/LayerTable.h"
#include "tests/gui/ProgramFixture.h"
#include "tests/support/BmpEncoder.h"
#include "ui/Preview.h"
#include "ui/RunConversion.h"

using namespace tessoval;
using tessoval::testing::FileAnswer;
using tessoval::testing::Program;

namespace {

// A ring and a bar: outlines with a hole, and tracks of several lengths.
const std::vector<std::string> kLogo = {
    "..........................",
    ".#####......##########....",
    ".#...#......##########....",
    ".#.#.#....................",
    ".#...#.......######.......",
    ".#####....................",
};

// An SVG drawing 10 mm x 5 mm, wholly ink.
constexpr const char* kDrawing = "<svg xmlns='http://www.w3.org/2000/svg' width='10mm' height='5mm' "
                                 "viewBox='0 0 10 5'><rect width='10' height='5'/></svg>";

QString Write(const Program& program, const QString& name, const std::string& bytes)
{
    const QString path = program.path(name);
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
    return path;
}

QString WriteLogo(const Program& program, const QString& name)
{
    return Write(program, name, testing::EncodeBmp(kLogo, testing::BmpEncoding::OneBit));
}

void WaitUntilUpToDate(TPreview* preview)
{
    QVERIFY(preview != nullptr);
    QVERIFY(QTest::qWaitFor([preview] { return preview->isUpToDate() && preview->Canvas->drawingIsCurrent(); },
                            10000));
}

TPreview* OpenPreview(Program& program, const QString& path)
{
    program.dialogs.fileAnswers.push_back(path);
    Pcb1->SpeedButton1Click();
    Pcb1->show();
    QTest::mouseClick(Pcb1->SpeedButton6, Qt::LeftButton);
    TPreview* preview = Pcb1->preview();
    WaitUntilUpToDate(preview);
    return preview;
}

// The file's size the facts line gives: "... KiCad file 1529 bytes".
qint64 FactsBytes(const TPreview* preview)
{
    static const QRegularExpression bytes(QStringLiteral(" file (\\d+) bytes"));
    const QRegularExpressionMatch match = bytes.match(preview->Facts->text());
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// WCAG's relative luminance and contrast ratio.
double Luminance(const QColor& colour)
{
    const auto channel = [](double value) {
        value /= 255;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

class TestDesignerViews : public QObject {
    Q_OBJECT

private slots:
    // The footprint (and every format's board) is named after its file: the facts count the bytes of the file
    // written under the name Convert proposes, in every format and shape.
    void factsGiveTheSizeOfTheFileConvertWrites_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("shapes");  // the 形状 index: 0 outlines, 1 tracks
        for (const FormatInfo& row : kFormats)
            for (int shapes : {0, 1})
                if (shapes == 0 || (row.shapes.tracks && row.shapes.outlines))
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QString::fromUtf8(row.name.data(),
                                                                                          row.name.size()))
                                                 .arg(shapes == 0 ? "as held" : "tracks")))
                        << static_cast<int>(row.format) << shapes;
    }
    void factsGiveTheSizeOfTheFileConvertWrites()
    {
        QFETCH(int, format);
        QFETCH(int, shapes);
        Program program;
        program.start();
        Conversion = {1, 10};
        TPreview* preview = OpenPreview(program, WriteLogo(program, "标志 logo.bmp"));
        preview->FormatBox->setCurrentIndex(format);
        preview->ShapesBox->setCurrentIndex(shapes);
        WaitUntilUpToDate(preview);
        const qint64 shown = FactsBytes(preview);
        QVERIFY2(shown > 0, qPrintable(preview->Facts->text()));

        const QString proposed = QString::fromStdString(ProposedBoardName(*Pcb1, static_cast<OutputFormat>(format)));
        program.dialogs.fileAnswers = {FileAnswer(proposed)};
        Pcb1->SpeedButton2Click();
        QCOMPARE(program.dialogs.fileDialogs.back().fileName, proposed);
        QVERIFY(program.dialogs.errors.isEmpty());
        QCOMPARE(QFileInfo(proposed).size(), shown);
    }

    // 形状 disabled shows the one shape the format holds; the choice for the formats that hold both is kept.
    void disabledShapesShowWhatTheFormatHolds()
    {
        Program program;
        program.start();
        TPreview* preview = OpenPreview(program, WriteLogo(program, "logo.bmp"));
        const auto shown = [preview] { return preview->ShapesBox->currentText(); };
        QCOMPARE(preview->FormatBox->currentIndex(), static_cast<int>(OutputFormat::Protel));
        QVERIFY(!preview->ShapesBox->isEnabled());
        QCOMPARE(shown(), QString("轨迹"));
        QCOMPARE(preview->choices().shapes, ShapeKind::Outlines);  // as options.conf held it

        preview->FormatBox->setCurrentIndex(static_cast<int>(OutputFormat::KiCad));
        QVERIFY(preview->ShapesBox->isEnabled());
        QCOMPARE(shown(), QString("轮廓"));
        preview->ShapesBox->setCurrentIndex(1);
        preview->FormatBox->setCurrentIndex(static_cast<int>(OutputFormat::Dxf));
        QVERIFY(!preview->ShapesBox->isEnabled());
        QCOMPARE(shown(), QString("轮廓"));
        QCOMPARE(Choices.shapes, ShapeKind::Tracks);
        preview->FormatBox->setCurrentIndex(static_cast<int>(OutputFormat::Gerber));
        QCOMPARE(shown(), QString("轨迹"));
        QCOMPARE(Choices, (BoardChoices{OutputFormat::Gerber, ShapeKind::Tracks, 0, false, false}));
    }

    // 尺寸 disabled shows 线宽 for tracks and the board's own width for lettering; the size chosen is kept.
    void disabledSizeShowsTheBoardsWidth()
    {
        Program program;
        program.start();
        Conversion = {1, 10};
        TPreview* preview = OpenPreview(program, WriteLogo(program, "logo.bmp"));
        preview->FormatBox->setCurrentIndex(static_cast<int>(OutputFormat::KiCad));
        preview->SizeBox->setValue(25);
        WaitUntilUpToDate(preview);
        preview->ShapesBox->setCurrentIndex(1);
        WaitUntilUpToDate(preview);
        QVERIFY(!preview->SizeBox->isEnabled());
        QCOMPARE(preview->SizeBox->text(), QString("线宽"));
        QCOMPARE(Choices.sizeHundredths, 2500);
        preview->ShapesBox->setCurrentIndex(0);
        QVERIFY(preview->SizeBox->isEnabled());
        QCOMPARE(preview->SizeBox->value(), 25.0);

        // Lettering at 10 mil a pixel: the box gives the board's width, as the facts do.
        LetteringChoice choice;
        choice.text = "AB";
        choice.heightMm = 5;
        ShowLettering(*Pcb1, choice);
        WaitUntilUpToDate(preview);
        QVERIFY(!preview->SizeBox->isEnabled());
        const double width = Pcb1->Image1->picture()->width() * 0.254;
        QCOMPARE(preview->SizeBox->value(), std::round(width * 100) / 100);
        QVERIFY2(preview->Facts->text().contains(QString::number(width) + " x "), qPrintable(preview->Facts->text()));
        QCOMPARE(Choices.sizeHundredths, 2500);
    }

    // 尺寸 draws an SVG picture to that width at one pixel a track width, as --size does; 线宽 draws it at its
    // own size again.
    void sizeDrawsAnSvgPictureToItsWidth()
    {
        Program program;
        program.start();
        Conversion = {1, 1};
        TPreview* preview = OpenPreview(program, Write(program, "drawn.svg", kDrawing));
        QCOMPARE(Pcb1->Label1->caption(), QString("394 x 197"));
        preview->FormatBox->setCurrentIndex(static_cast<int>(OutputFormat::KiCad));
        QVERIFY(preview->SizeBox->isEnabled());
        preview->SizeBox->setValue(25);
        WaitUntilUpToDate(preview);
        QCOMPARE(Pcb1->Label1->caption(), QString("984 x 492"));
        QVERIFY2(preview->Facts->text().contains("24.9936 x 12.4968 mm at a pitch of 0.0254 mm"),
                 qPrintable(preview->Facts->text()));
        QVERIFY(program.dialogs.errors.isEmpty());

        // A new width draws it again at that pitch, to the same size.
        Conversion.width = 10;
        Pcb1->followPreview();
        WaitUntilUpToDate(preview);
        QCOMPARE(Pcb1->Label1->caption(), QString("98 x 49"));

        // Tracks take no size: the drawing's own size again.
        preview->ShapesBox->setCurrentIndex(1);
        WaitUntilUpToDate(preview);
        QCOMPARE(Pcb1->Label1->caption(), QString("39 x 20"));
    }

    // An SVG picture converted to SVG is not proposed as its own board, which would be refused.
    void svgToSvgProposesAnotherName()
    {
        Program program;
        program.start();
        const QString drawing = Write(program, "logo.svg", kDrawing);
        Choices.format = OutputFormat::Svg;
        program.dialogs.fileAnswers = {drawing};
        Pcb1->SpeedButton1Click();
        program.dialogs.fileAnswers = {FileAnswer(program.path("logo-board.svg"))};
        Pcb1->SpeedButton2Click();
        QCOMPARE(program.dialogs.fileDialogs.back().fileName, program.path("logo-board.svg"));
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join('\n')));
        QVERIFY(QFileInfo(program.path("logo-board.svg")).size() > 0);
        QCOMPARE(QFile(drawing).size(), qint64(std::string(kDrawing).size()));
        // Other formats keep the picture's name.
        QCOMPARE(ProposedBoardName(*Pcb1, OutputFormat::KiCad), program.path("logo.kicad_mod").toStdString());
    }

    // Every layer's name is readable in the bar's own text colour; its colour is the swatch's beside it.
    void layerNameIsReadableBesideASwatchOfItsColour()
    {
        Program program;
        program.start();
        Pcb1->show();
        for (const LayerRow& row : LayerTable::rows()) {
            ShowLayerStatus(Pcb1->layerStatus(), ConversionSettings{row.code, 10});
            const QColor text = Pcb1->Label2->palette().color(QPalette::WindowText);
            const QColor ground = Pcb1->Panel5->palette().color(QPalette::Window);
            QVERIFY2(Contrast(text, ground) >= 4.5, row.statusName.data());
            QCOMPARE(Pcb1->layerColour(), TColor{row.statusColour});
            QVERIFY(Pcb1->LayerSwatch->isVisible());
            QVERIFY(Pcb1->LayerSwatch->geometry().right() < Pcb1->Label2->x());
        }
    }

    // Save says in the status bar what it wrote, the bytes in groups of three; a narrow pane shortens the name in
    // its middle, and the tip gives the whole line.
    void saveSaysWhatItWrote()
    {
        Program program;
        program.start();
        Pcb1->show();
        Choices.format = OutputFormat::KiCad;
        program.dialogs.fileAnswers = {WriteLogo(program, "logo.bmp")};
        Pcb1->SpeedButton1Click();
        Pcb1->setClientWidth(700);
        const QString board = program.path("logo.kicad_mod");
        program.dialogs.fileAnswers = {FileAnswer(board)};
        Pcb1->SpeedButton2Click();
        QString bytes = QString::number(QFileInfo(board).size());
        for (qsizetype at = bytes.size() - 3; at > 0; at -= 3)
            bytes.insert(at, ' ');
        QVERIFY(bytes.contains(' '));
        const QString line = QString::fromUtf8("已保存 logo.kicad_mod, %1 字节").arg(bytes);
        QCOMPARE(Pcb1->Label3->caption(), line);

        // Narrower: the name gives way in its middle, then to the bytes alone; the line always fits.
        for (int width : {560, 500, 450, 400}) {
            Pcb1->setClientWidth(width);
            const QString narrow = Pcb1->Label3->caption();
            QVERIFY2(narrow.startsWith(QString::fromUtf8("已保存 ")) && narrow.endsWith(bytes + QString::fromUtf8(" 字节")),
                     qPrintable(narrow));
            QVERIFY2(narrow == line || narrow.contains(QString::fromUtf8("…")) ||
                         narrow == QString::fromUtf8("已保存 %1 字节").arg(bytes),
                     qPrintable(narrow));
            QVERIFY(width > 400 || narrow != line);
            QVERIFY(QFontMetrics(Pcb1->Label3->font()).horizontalAdvance(narrow) <=
                    Pcb1->Panel6->width() - Pcb1->Label3->x());
            QCOMPARE(Pcb1->Label3->toolTip(), line);
        }

        // Another picture: the pane shows the options again (none).
        program.dialogs.fileAnswers = {WriteLogo(program, "other.bmp")};
        Pcb1->SpeedButton1Click();
        QCOMPARE(Pcb1->Label3->caption(), QString());
    }
};

QTEST_MAIN(TestDesignerViews)
#include "test_designer_views.moc"
