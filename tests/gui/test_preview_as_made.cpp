// The preview of a board of several layers, as made: every screen pixel the colour of the stack of layers under
// it, front and back (the back mirrored), nothing outside the board's outline, holes black through every layer;
// the facts a line a layer; one layer drawn as before.
#include <QTest>
#include <string>
#include <vector>

#include "formats/LayerNames.h"
#include "pictures/Picture.h"
#include "pictures/PictureBoard.h"
#include "shapes/LayeredInk.h"
#include "tests/gui/PreviewFixture.h"
#include "tests/support/GridPicture.h"
#include "ui/BoardAsMade.h"
#include "ui/Preview.h"
#include "ui/PreviewDrawing.h"

using namespace tessoval;
using tessoval::testing::GridInk;
using tessoval::testing::WaitUntilUpToDate;

namespace {

// A board 12 x 8 pixels, each letter the stack of one pixel of a side:
// '.' outside the outline (no Edge.Cuts ink), 'h' a hole (Drills) through copper, mask and silkscreen of both
// sides, 'm' the mask over the bare board, 'b' a mask opening, 'c' copper under the mask, 'g' copper in an
// opening, 's' silkscreen, 'S' silkscreen over copper. The outline and the holes are the front's.
const std::vector<std::string> kFront = {
    "..mmmmmmmm..",
    ".mmbbbbccmm.",
    "mmmbggbccsmm",
    "mmmbggbhcSmm",
    "mmssssmmmmmm",
    "mmmmhmmmgggm",
    ".mmmmmmmgggm",
    "..mmmmmmmm..",
};
const std::vector<std::string> kBack = {
    "..mmmmmmmm..",
    ".cccmmmmmmm.",
    "mcccmbbmsssm",
    "mcccmbbhmmmm",
    "mmmmmmmmmggm",
    "mSSmhmmmmggm",
    ".mmmmmmmmmmm",
    "..mmmmmmmm..",
};

void Set(LayeredInk& ink, LayerCode layer, int column, int row)
{
    ink.row(ink.plane(layer), row)[column >> 6] |= std::uint64_t{1} << (63 - (column & 63));
}

// The letters of one side onto its copper, mask and silkscreen.
void AddSide(LayeredInk& ink, const std::vector<std::string>& rows, BoardSide side)
{
    for (int r = 0; r < int(rows.size()); ++r) {
        for (int c = 0; c < int(rows[r].size()); ++c) {
            const char letter = rows[r][c];
            if (letter == 'c' || letter == 'g' || letter == 'S' || letter == 'h')
                Set(ink, CopperOf(side), c, r);
            if (letter == 'b' || letter == 'g' || letter == 'h')
                Set(ink, MaskLayerOf(side), c, r);
            if (letter == 's' || letter == 'S' || letter == 'h')
                Set(ink, SilkscreenOf(side), c, r);
        }
    }
}

// Every layer of both sides, the outline and the holes; the planes made even where a letter leaves them empty.
LayeredInk ArtworkOfBothSides()
{
    LayeredInk ink(12, 8);
    for (const LayerCode layer : {LayerCode{1}, kTopMask, LayerCode{7}, LayerCode{6}, kBottomMask, LayerCode{8},
                                  LayerCode{11}, kDrills})
        ink.plane(layer);
    AddSide(ink, kFront, BoardSide::Front);
    AddSide(ink, kBack, BoardSide::Back);
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 12; ++c) {
            if (kFront[r][c] != '.')
                Set(ink, 11, c, r);
            if (kFront[r][c] == 'h')
                Set(ink, kDrills, c, r);
        }
    }
    return ink;
}

// The colour the board maker's stack of a letter has, worked out apart from the drawing.
QRgb ColourOfLetter(char outline, char letter)
{
    if (outline == '.' || outline == 'h')
        return qRgb(0, 0, 0);
    switch (letter) {
    case 'm': return qRgb(0, 100, 40);
    case 'b': return qRgb(200, 180, 120);
    case 'c': return qRgb(40, 140, 60);
    case 'g': return qRgb(212, 175, 55);
    case 's':
    case 'S': return qRgb(255, 255, 255);
    }
    return qRgb(255, 0, 255);
}

// The screen pixels of a drawing at `zoom` screen pixels a board pixel, the board's top-left corner at the
// drawing's, that differ from the letters of `side` seen as drawn: from the back, and with the mirror, left and
// right change places (both: they change back).
int Mismatches(const QImage& drawing, BoardSide side, bool mirror, int zoom)
{
    const std::vector<std::string>& letters = side == BoardSide::Front ? kFront : kBack;
    const bool flipped = (side == BoardSide::Back) != mirror;
    int wrong = 0;
    for (int y = 0; y < drawing.height(); ++y) {
        for (int x = 0; x < drawing.width(); ++x) {
            const int row = y / zoom;
            int column = x / zoom;
            QRgb expected = qRgb(0, 0, 0);  // outside the board's box
            if (row < 8 && column < 12) {
                if (flipped)
                    column = 11 - column;
                expected = ColourOfLetter(kFront[row][column], letters[row][column]);
            }
            if ((drawing.pixel(x, y) & 0xFFFFFF) != (expected & 0xFFFFFF)) {
                if (++wrong <= 5)
                    qWarning("pixel %d, %d (board %d, %d): %06x, not %06x", x, y, column, row,
                             drawing.pixel(x, y) & 0xFFFFFF, expected & 0xFFFFFF);
            }
        }
    }
    return wrong;
}

constexpr double kPitchMil = 10;

BoardView ViewAt(int zoom)
{
    return {zoom / kPitchMil, 0, 8 * kPitchMil};
}

}  // namespace

class TestPreviewAsMade : public QObject {
    Q_OBJECT

private slots:
    void everyPixelHasTheColourOfItsStack_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("mirror");
        QTest::addColumn<int>("zoom");
        QTest::newRow("front, one to one") << int(BoardSide::Front) << false << 1;
        QTest::newRow("front at 7") << int(BoardSide::Front) << false << 7;
        QTest::newRow("back at 5, mirrored as seen from the back") << int(BoardSide::Back) << false << 5;
        QTest::newRow("front at 3, the artwork mirrored") << int(BoardSide::Front) << true << 3;
        QTest::newRow("back at 4, the artwork mirrored") << int(BoardSide::Back) << true << 4;
    }
    void everyPixelHasTheColourOfItsStack()
    {
        QFETCH(int, side);
        QFETCH(bool, mirror);
        QFETCH(int, zoom);
        const LayeredInk ink = ArtworkOfBothSides();
        const OutlinePlacement placement{0, 0, 12, 8, kPitchMil};
        // A drawing wider and taller than the board: what lies past it is black too.
        const QSize size(12 * zoom + 9, 8 * zoom + 5);
        const QImage drawing = DrawAsMade(ink, mirror, placement, BoardSide(side), ViewAt(zoom), size);
        QCOMPARE(drawing.size(), size);
        QCOMPARE(Mismatches(drawing, BoardSide(side), mirror, zoom), 0);
    }

    void aCroppedBoardIsDrawnFromItsBoxAndClippedToIt()
    {
        // The pixels converted are columns 2 .. 9, rows 1 .. 6: the board's corner pixels fall outside.
        const LayeredInk ink = ArtworkOfBothSides();
        const OutlinePlacement placement{2, 1, 8, 6, kPitchMil};
        const int zoom = 3;
        const QImage drawing = DrawAsMade(ink, false, placement, BoardSide::Front, {zoom / kPitchMil, 0, 6 * kPitchMil},
                                          QSize(40, 30));
        for (int y = 0; y < drawing.height(); ++y) {
            for (int x = 0; x < drawing.width(); ++x) {
                const int column = x / zoom;
                const int row = y / zoom;
                const QRgb expected = column < 8 && row < 6 ? ColourOfLetter(kFront[row + 1][column + 2],
                                                                             kFront[row + 1][column + 2])
                                                            : qRgb(0, 0, 0);
                QCOMPARE(drawing.pixel(x, y) & 0xFFFFFF, expected & 0xFFFFFF);
            }
        }
    }

    void smallerThanAScreenPixelTheStacksAreMixed()
    {
        // At a quarter of a screen pixel a board pixel, a screen pixel over the mask alone is the mask's colour; one
        // over the bare board, copper and mask together lies between their colours; none is lost to black.
        LayeredInk ink(16, 8);
        for (int r = 0; r < 8; ++r)
            for (int c = 8; c < 12; ++c)
                Set(ink, kTopMask, c, r);  // columns 8 .. 11 an opening
        Set(ink, 1, 9, 1);
        const OutlinePlacement placement{0, 0, 16, 8, kPitchMil};
        const QImage drawing = DrawAsMade(ink, false, placement, BoardSide::Front, {0.25 / kPitchMil, 0, 8 * kPitchMil},
                                          QSize(4, 2));
        QCOMPARE(drawing.pixel(0, 1) & 0xFFFFFF, kMaskColour & 0xFFFFFF);
        QCOMPARE(drawing.pixel(2, 1) & 0xFFFFFF, kBareBoardColour & 0xFFFFFF);
        const QColor mixed = drawing.pixelColor(2, 0);  // an opening with a speck of gold copper
        QVERIFY(mixed != QColor::fromRgb(kBareBoardColour));
        QVERIFY(mixed.red() >= 200 && mixed.red() <= 212);
    }

    void theWindowDrawsTheBoardAsMadeFrontAndBack()
    {
        TPreview preview(nullptr);
        preview.resize(640, 480);
        preview.show();
        QVERIFY(!preview.SideBox->isEnabled());
        BoardRequest request({1, 10}, OutputFormat::KiCadBoard);
        request.shapes = ShapeKind::Outlines;
        auto art = std::make_shared<const LayeredInk>(ArtworkOfBothSides());
        preview.followLayers(art, request);
        WaitUntilUpToDate(&preview);
        QVERIFY(preview.SideBox->isEnabled());
        QCOMPARE(preview.SideBox->currentText(), QString::fromUtf8("正面"));

        // The facts: the board's line, then a line a layer bottom up.
        const QStringList lines = preview.Facts->text().split('\n');
        QVERIFY2(lines.size() >= 9, qPrintable(preview.Facts->text()));
        QVERIFY2(lines[0].startsWith(QStringLiteral("8 layers, ")) && lines[0].contains(QStringLiteral("KiCad 电路板 file")),
                 qPrintable(lines[0]));
        const QStringList names = {"B.SilkS", "B.Mask", "B.Cu", "F.Cu", "F.Mask", "F.SilkS", "Edge.Cuts", "Drills"};
        for (int i = 0; i < names.size(); ++i)
            QVERIFY2(lines[i + 1].startsWith(names[i] + QStringLiteral(": ")), qPrintable(lines[i + 1]));
        QVERIFY2(lines[8].startsWith(QStringLiteral("Drills: 2 holes")), qPrintable(lines[8]));
        QVERIFY2(lines[7].startsWith(QStringLiteral("Edge.Cuts: 1 region")), qPrintable(lines[7]));

        // At a known zoom every pixel of the canvas is its stack's, the front and then the back turned over.
        const int zoom = 6;
        preview.Canvas->setView(ViewAt(zoom));
        WaitUntilUpToDate(&preview);
        QCOMPARE(Mismatches(preview.Canvas->drawing(), BoardSide::Front, false, zoom), 0);
        preview.SideBox->setCurrentIndex(1);
        QCOMPARE(preview.Canvas->side(), BoardSide::Back);
        WaitUntilUpToDate(&preview);
        QCOMPARE(Mismatches(preview.Canvas->drawing(), BoardSide::Back, false, zoom), 0);
        // What the planes were handed stays as it was: the board maker's work is done on a copy.
        QCOMPARE(art->planes().front().layer, LayerCode{1});

        // The artwork's mirror turns both sides.
        request.artwork.mirror = true;
        preview.followLayers(art, request);
        WaitUntilUpToDate(&preview);
        preview.Canvas->setView(ViewAt(zoom));
        WaitUntilUpToDate(&preview);
        QCOMPARE(Mismatches(preview.Canvas->drawing(), BoardSide::Back, true, zoom), 0);

        // As a Gerber set: the files Convert writes, a file a layer, the drill file and the job file.
        request.format = OutputFormat::Gerber;
        preview.followLayers(art, request);
        WaitUntilUpToDate(&preview);
        const QString first = preview.Facts->text().split('\n').front();
        QVERIFY2(first.contains(QStringLiteral("Gerber set of 9 files, its layers ")), qPrintable(first));
    }

    void theBoardMakersWorkIsSeen()
    {
        // Silkscreen over an opening is cut; with 阻焊开窗 the copper is in its opening, gold.
        LayeredInk ink(4, 1);
        Set(ink, 1, 0, 0);
        Set(ink, 7, 1, 0);
        Set(ink, 7, 2, 0);
        Set(ink, kTopMask, 2, 0);
        TPreview preview(nullptr);
        preview.resize(640, 480);
        preview.show();
        BoardRequest request({1, 10}, OutputFormat::Svg);
        request.shapes = ShapeKind::Outlines;
        request.mask = true;
        preview.followLayers(std::make_shared<const LayeredInk>(ink), request);
        WaitUntilUpToDate(&preview);
        QVERIFY2(preview.Facts->text().contains(QStringLiteral("1 silkscreen pixels cut where the mask is open")),
                 qPrintable(preview.Facts->text()));
        preview.Canvas->setView({1 / kPitchMil, 0, kPitchMil});
        WaitUntilUpToDate(&preview);
        const QImage drawing = preview.Canvas->drawing();
        QCOMPARE(drawing.pixel(0, 0) & 0xFFFFFF, kGoldColour & 0xFFFFFF);
        QCOMPARE(drawing.pixel(1, 0) & 0xFFFFFF, kSilkscreenColour & 0xFFFFFF);
        QCOMPARE(drawing.pixel(2, 0) & 0xFFFFFF, kBareBoardColour & 0xFFFFFF);  // the silkscreen cut away
        QCOMPARE(drawing.pixel(3, 0) & 0xFFFFFF, kMaskColour & 0xFFFFFF);
    }

    void whatTheFormatCannotHoldIsSaidAndTheBoardStillDrawn()
    {
        TPreview preview(nullptr);
        preview.show();
        BoardRequest request({1, 10}, OutputFormat::Protel);
        request.shapes = ShapeKind::Tracks;
        LayeredInk ink = ArtworkOfBothSides();
        ink.planes().erase(ink.planes().end() - 1);  // no drills: a Protel board has no mask layer either
        preview.followLayers(std::make_shared<const LayeredInk>(std::move(ink)), request);
        WaitUntilUpToDate(&preview);
        QVERIFY2(preview.Facts->text().startsWith(QStringLiteral("A Protel board has no ")),
                 qPrintable(preview.Facts->text()));
        QVERIFY(preview.SideBox->isEnabled());
        QVERIFY(preview.Canvas->drawing().pixelColor(preview.Canvas->width() / 2, preview.Canvas->height() / 2) !=
                QColor(Qt::black));
    }

    void oneLayerIsDrawnAsAPictureOfItIs_data()
    {
        QTest::addColumn<int>("shapes");
        QTest::newRow("outlines") << int(ShapeKind::Outlines);
        QTest::newRow("tracks") << int(ShapeKind::Tracks);
    }
    void oneLayerIsDrawnAsAPictureOfItIs()
    {
        QFETCH(int, shapes);
        const std::vector<std::string> rows = {"........", ".###..#.", ".#.#....", ".###.##.", "........"};
        LayeredInk ink(8, 5);
        ink.plane(7);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 8; ++c)
                if (rows[r][c] == '#')
                    Set(ink, 7, c, r);
        TPreview preview(nullptr);
        preview.show();
        BoardRequest request({1, 10}, OutputFormat::KiCad);
        request.shapes = ShapeKind(shapes);
        preview.followLayers(std::make_shared<const LayeredInk>(std::move(ink)), request);
        WaitUntilUpToDate(&preview);
        QVERIFY(!preview.SideBox->isEnabled());
        QVERIFY2(preview.Facts->text().contains(QStringLiteral("\nF.SilkS: 3 regions")),
                 qPrintable(preview.Facts->text()));
        // The picture's drawing of the same ink on layer 7, pixel for pixel.
        BoardRequest asPicture = request;
        asPicture.settings.layer = 7;
        const GridInk picture(rows);
        const PreviewCanvas& canvas = *preview.Canvas;
        const QImage expected =
            request.shapes == ShapeKind::Tracks
                ? DrawBoard(picture, asPicture, canvas.view(), canvas.drawing().size())
                : DrawOutlines(picture, asPicture, canvas.scene()->outlines, canvas.view(), canvas.drawing().size());
        QCOMPARE(canvas.drawing(), expected);
        QVERIFY(canvas.drawing().pixelColor(canvas.width() / 2, canvas.height() / 2) != QColor(Qt::black) ||
                canvas.drawing() != QImage());
    }

    // With TESSOVAL_SHOW_BADGE set to a folder of the badge's pictures, the window shows that board (for a look
    // at it on a real screen) until TESSOVAL_SHOW_MS have passed.
    void theBadgeShown()
    {
        const QString folder = qEnvironmentVariable("TESSOVAL_SHOW_BADGE");
        if (folder.isEmpty())
            QSKIP("shown only when asked");
        LayeredInk ink;
        const std::vector<std::pair<const char*, LayerCode>> pictures = {
            {"badge-copper.png", 1}, {"badge-silk.png", 7}, {"badge-board.png", 11}, {"badge-holes.png", kDrills}};
        for (const auto& [name, layer] : pictures) {
            const Picture picture = Picture::load((folder + '/' + QString::fromUtf8(name)).toStdString());
            if (ink.width() == 0)
                ink = LayeredInk(picture.width(), picture.height());
            const PictureInk words(picture, InkRule());
            LayeredInk::Plane& plane = ink.plane(layer);
            for (std::int32_t r = 0; r < ink.height(); ++r)
                for (int k = 0; k < ink.wordsPerRow(); ++k)
                    ink.row(plane, r)[k] = words.inkWord(r, k);
        }
        TPreview preview(nullptr);
        preview.resize(560, 420);
        // The bar as the desktop would show it for this board: a KiCad board 20 mm wide with its mask openings.
        BoardChoices choices;
        choices.format = OutputFormat::KiCadBoard;
        choices.sizeHundredths = 2000;
        choices.mask = true;
        preview.setChoices(choices);
        preview.show();
        BoardRequest request({1, 10}, OutputFormat::KiCadBoard);
        request.shapes = ShapeKind::Outlines;
        request.mask = true;
        request.size = {SizeChoice::Kind::Pitch, 100'000, 0};
        preview.followLayers(std::make_shared<const LayeredInk>(std::move(ink)), request);
        WaitUntilUpToDate(&preview);
        preview.SideBox->setCurrentIndex(qEnvironmentVariable("TESSOVAL_SHOW_SIDE") == QStringLiteral("back") ? 1 : 0);
        WaitUntilUpToDate(&preview);
        QTest::qWait(qEnvironmentVariableIntValue("TESSOVAL_SHOW_MS"));
    }
};

QTEST_MAIN(TestPreviewAsMade)
#include "test_preview_as_made.moc"
