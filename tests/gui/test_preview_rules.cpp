// The preview's 板厂 row: a board maker's rules checked on the board shown, the places outlined in red, the facts
// line's count and the width that meets them, the mask opening's margin, and both kept in options.conf.
#include <QFile>
#include <QTest>
#include <fstream>

#include "formats/FabRules.h"
#include "tests/gui/PreviewFixture.h"
#include "tests/gui/ProgramFixture.h"
#include "tests/support/BmpEncoder.h"
#include "ui/OptionsFile.h"
#include "ui/Preview.h"
#include "ui/RunConversion.h"

using namespace tessoval;
using tessoval::testing::FileAnswer;
using tessoval::testing::OpenPreview;
using tessoval::testing::Program;
using tessoval::testing::WaitUntilUpToDate;
using tessoval::testing::WriteBmp;

namespace {

// A block, and a line of one pixel under it: 40 x 12 pixels.
const std::vector<std::string> kBlockAndLine = {
    "########################################", "########################################",
    "########################################", "########################################",
    "########################################", "########################################",
    "........................................", "........................................",
    "........................................", "..........##########....................",
    "........................................", "........................................",
};


using testing::ReadAll;



int FabIndex(std::string_view name)
{
    const std::span<const FabPreset> presets = FabPresets();
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return static_cast<int>(i) + 1;
    return 0;
}

// The canvas as shown on screen, red outlines and all.
int RedPixels(TPreview* preview)
{
    const QImage shown = preview->Canvas->grab().toImage();
    int red = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor colour = shown.pixelColor(x, y);
            red += colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
        }
    return red;
}

}  // namespace

class TestPreviewRules : public QObject {
    Q_OBJECT

private slots:
    void aMakersRulesGiveThePlacesTheirCountAndTheWidthThatMeetsThem()
    {
        Program program;
        program.start();
        Conversion = {7, 10};
        TPreview* preview = OpenPreview(program, WriteBmp(program, "art.bmp", kBlockAndLine));
        preview->FormatBox->setCurrentIndex(static_cast<int>(OutputFormat::KiCad));
        preview->SizeBox->setValue(2);  // 0.05 mm a pixel: the line is a third of JLCPCB's 0.15 mm
        WaitUntilUpToDate(preview);
        QVERIFY(!preview->Facts->text().contains(QStringLiteral("rules")));
        QCOMPARE(RedPixels(preview), 0);

        preview->FabBox->setCurrentIndex(FabIndex("jlcpcb"));
        WaitUntilUpToDate(preview);
        const QStringList lines = preview->Facts->text().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1], QStringLiteral("JLCPCB: 1 place breaks the rules; every stroke and gap meets them at 6 mm "
                                          "wide or more"));
        QVERIFY2(preview->Warning->text().startsWith(QStringLiteral(
                     "1 place is thinner than the 0.15 mm that JLCPCB makes on silkscreen (F.SilkS)")),
                 qPrintable(preview->Warning->text()));
        // The old stroke warning gives way to the maker's report.
        QVERIFY(!preview->Warning->text().contains(QStringLiteral("board makers commonly")));
        QCOMPARE(preview->Canvas->scene()->places, (std::vector<PlaceBox>{{10, 9, 19, 9}}));
        QVERIFY(RedPixels(preview) > 20);

        // At the width it names, the rules are met and nothing is outlined.
        preview->SizeBox->setValue(6);
        WaitUntilUpToDate(preview);
        QVERIFY2(preview->Facts->text().endsWith(QStringLiteral("\nJLCPCB: the rules are met")),
                 qPrintable(preview->Facts->text()));
        QCOMPARE(RedPixels(preview), 0);

        // Chosen back to none, the facts are round three's again.
        preview->FabBox->setCurrentIndex(0);
        WaitUntilUpToDate(preview);
        QVERIFY(!preview->Facts->text().contains('\n'));
    }

    void theMarginGrowsTheOpeningThatIsSaved()
    {
        Program program;
        program.start();
        Conversion = {1, 10};
        TPreview* preview = OpenPreview(program, WriteBmp(program, "pad.bmp", {"....", ".##.", ".##.", "...."}));
        preview->FormatBox->setCurrentIndex(static_cast<int>(OutputFormat::KiCad));
        preview->SizeBox->setValue(4);  // 1 mm a pixel
        QVERIFY(!preview->MarginBox->isEnabled());
        preview->MaskBox->setChecked(true);
        QVERIFY(preview->MarginBox->isEnabled());
        preview->MarginBox->setValue(0.6);
        WaitUntilUpToDate(preview);
        QCOMPARE(Choices.maskMarginMicrons, 600);
        QCOMPARE(ConversionRequest(*Pcb1).maskMargin, 600'000);
        program.dialogs.fileAnswers = {FileAnswer(program.path("pad.kicad_mod"), 0)};
        Pcb1->SpeedButton2Click();
        QVERIFY2(program.dialogs.errors.isEmpty(), qPrintable(program.dialogs.errors.join("\n")));
        // The opening one pixel larger on every side, the copper as it was.
        const QByteArray footprint = ReadAll(program.path("pad.kicad_mod"));
        QVERIFY2(footprint.contains("(xy -1 -1) (xy 1 -1) (xy 1 1) (xy -1 1)\n    ) (layer \"F.Cu\")"),
                 footprint.constData());
        QVERIFY2(footprint.contains(") (layer \"F.Mask\")") &&
                     footprint.contains("(xy -1 -2) (xy 1 -2) (xy 1 -1) (xy 2 -1) (xy 2 1) (xy 1 1)"),
                 footprint.constData());

        // 默认 takes the maker's expansion: JLCPCB's 0.05 mm is lost at 1 mm a pixel.
        preview->MarginBox->setValue(preview->MarginBox->minimum());
        QCOMPARE(preview->MarginBox->text(), QString::fromUtf8("默认"));
        preview->FabBox->setCurrentIndex(FabIndex("jlcpcb"));
        QCOMPARE(ConversionRequest(*Pcb1).maskMargin, 50'000);
    }

    void theRowIsKeptInOptionsConf()
    {
        Program program;
        program.start();
        TPreview* preview = OpenPreview(program, WriteBmp(program, "art.bmp", kBlockAndLine));
        preview->FabBox->setCurrentIndex(FabIndex("oshpark"));
        preview->MarginBox->setValue(0.075);
        Pcb1->close();
        const QByteArray written = ReadAll(program.optionsFile());
        for (const char* line : {"fab=oshpark\n", "mask_margin_mm=0.075\n"})
            QVERIFY2(written.contains(line), written.constData());
        DestroyProgramWindows();
        program.start();
        QCOMPARE(Choices.fab, std::string("oshpark"));
        QCOMPARE(Choices.maskMarginMicrons, 75);
        TPreview* again = OpenPreview(program, program.path("art.bmp"));
        QCOMPARE(again->FabBox->currentIndex(), FabIndex("oshpark"));
        QCOMPARE(again->MarginBox->value(), 0.075);

        // What the file holds that no preset or margin is reads as none and the maker's.
        for (const char* text : {"[General]\nfab=seeed\nmask_margin_mm=2\n", "[General]\nfab=\nmask_margin_mm=\n",
                                 "[General]\nmask_margin_mm=-0.01\n"}) {
            program.storeOptions(text);
            const BoardChoices read = ReadBoardChoices(program.optionsFile().toStdString());
            QCOMPARE(read.fab, std::string());
            QCOMPARE(read.maskMarginMicrons, -1);
        }
    }
};

QTEST_MAIN(TestPreviewRules)
#include "test_preview_rules.moc"
