// The preview bar's 平滑: outlines fitted with curves, kept in options.conf as shapes=curves, drawn as curves in the
// preview, counted in the facts, and written so by the conversion the bar chooses.
#include <QFile>
#include <QTest>

#include <fstream>

#include "engine/Engine.h"
#include "tests/gui/ProgramFixture.h"
#include "tests/support/BmpEncoder.h"
#include "tests/support/GridPicture.h"
#include "ui/OptionsFile.h"
#include "ui/Preview.h"
#include "ui/PreviewDrawing.h"
#include "ui/RunConversion.h"

using namespace tessoval;
using tessoval::testing::GridInk;
using tessoval::testing::Program;

namespace {

// A disc and a ring, round enough to be fitted with a few curves.
std::vector<std::string> RoundArt()
{
    std::vector<std::string> rows(40, std::string(80, '.'));
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 80; ++c) {
            const auto d = [&](double cx, double cy) { return (c + 0.5 - cx) * (c + 0.5 - cx) + (r + 0.5 - cy) * (r + 0.5 - cy); };
            if (d(20, 20) <= 16 * 16 || (d(60, 20) <= 17 * 17 && d(60, 20) >= 8 * 8))
                rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = '#';
        }
    return rows;
}

using testing::ReadAll;

TPreview* OpenPreview(Program& program, const QString& path)
{
    program.dialogs.fileAnswers.push_back(path);
    Pcb1->SpeedButton1Click();
    Pcb1->show();
    QTest::mouseClick(Pcb1->SpeedButton6, Qt::LeftButton);
    TPreview* preview = Pcb1->preview();
    if (preview && !QTest::qWaitFor([preview] { return preview->isUpToDate() && preview->Canvas->drawingIsCurrent(); },
                                    10000))
        return nullptr;
    return preview;
}

}  // namespace

class TestPreviewCurves : public QObject {
    Q_OBJECT

private slots:
    void smoothIsChosenKeptAndCounted()
    {
        {
            Program program;
            program.start();
            const QString path = program.path("round.bmp");
            std::ofstream(path.toStdString(), std::ios::binary)
                << testing::EncodeBmp(RoundArt(), testing::BmpEncoding::OneBit);
            TPreview* preview = OpenPreview(program, path);
            QVERIFY(preview != nullptr);
            preview->FormatBox->setCurrentIndex(static_cast<int>(OutputFormat::Svg));
            QCOMPARE(preview->ShapesBox->count(), 3);
            QCOMPARE(preview->ShapesBox->itemText(2), QString::fromUtf8("平滑"));
            preview->ShapesBox->setCurrentIndex(2);
            QVERIFY(preview->choices().curves);
            QCOMPARE(preview->choices().shapes, ShapeKind::Outlines);
            QVERIFY(QTest::qWaitFor([preview] { return preview->isUpToDate(); }, 10000));
            QVERIFY2(preview->Facts->text().contains(QStringLiteral(" curves, ")), qPrintable(preview->Facts->text()));
            // The conversion the bar chooses fits curves; a format without outlines has none.
            QVERIFY(WithChoices(BoardRequest{}, preview->choices(), false).curves.art);
            BoardChoices protel = preview->choices();
            protel.format = OutputFormat::Protel;
            QVERIFY(!WithChoices(BoardRequest{}, protel, false).curves.art);
            // Pads are exact outlines: a footprint of pads is written without curves.
            BoardChoices pads = preview->choices();
            pads.format = OutputFormat::KiCad;
            pads.pads = "1";
            BoardRequest copper;
            copper.settings.layer = 1;
            QVERIFY(!WithChoices(copper, pads, false).curves.art);
            QCOMPARE(WithChoices(copper, pads, false).pads, std::optional<std::string>("1"));
            // Curves' mask is the copper's curves: the maker's expansion is not grown there, a chosen margin is
            // kept for the converter to refuse.
            BoardChoices masked = preview->choices();
            masked.mask = true;
            masked.fab = "jlcpcb";
            masked.maskMarginMicrons = -1;
            QVERIFY(WithChoices(copper, masked, false).curves.art);
            QCOMPARE(WithChoices(copper, masked, false).maskMargin, std::int64_t{0});
            masked.curves = false;
            QCOMPARE(WithChoices(copper, masked, false).maskMargin, std::int64_t{50000});
            masked.curves = true;
            masked.maskMarginMicrons = 200;
            QCOMPARE(WithChoices(copper, masked, false).maskMargin, std::int64_t{200000});
            Pcb1->close();
            QVERIFY(ReadAll(program.optionsFile()).contains("shapes=curves\n"));
            DestroyProgramWindows();
            program.start();
            QVERIFY(Choices.curves);
            QCOMPARE(OpenPreview(program, path)->ShapesBox->currentIndex(), 2);
        }
    }

    void previewDrawsTheCurves()
    {
        const GridInk picture(RoundArt());
        BoardRequest request({1, 10}, OutputFormat::Svg);
        request.shapes = ShapeKind::Outlines;
        const OutlinePlacement placement{0, 0, 80, 40, 10};
        const BoardView view{0.4, 0, 400};  // four screen pixels a pixel of 10 mil, the whole picture
        const QImage exact = DrawOutlines(picture, request, placement, view, QSize(320, 160));
        request.curves.art = true;
        const QImage curves = DrawCurves(picture, request, placement, view, QSize(320, 160));
        QVERIFY(!curves.isNull());
        const QColor ink = LayerDrawingColour(1);
        QCOMPARE(curves.pixelColor(80, 80), ink);                 // inside the disc
        QCOMPARE(curves.pixelColor(240, 80), QColor(Qt::black));  // the ring's hole
        QCOMPARE(curves.pixelColor(240, 20), ink);                // the ring
        // The curves smooth the steps: somewhere along the edges the two drawings differ.
        int differ = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 320; ++x)
                differ += exact.pixel(x, y) != curves.pixel(x, y);
        QVERIFY(differ > 0);
    }
};

QTEST_MAIN(TestPreviewCurves)
#include "test_preview_curves.moc"
