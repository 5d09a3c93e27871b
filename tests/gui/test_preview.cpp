// The preview: its button and key, the facts and warnings it shows, how it follows the main window, and the
// drawing of the tracks.
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <atomic>
#include <fstream>
#include <random>

#include "engine/Engine.h"
#include "pictures/PictureBoard.h"
#include "tests/gui/ProgramFixture.h"
#include "tests/support/BmpEncoder.h"
#include "tests/support/GridPicture.h"
#include "tests/support/Lettering.h"
#include "ui/Preview.h"
#include "ui/PreviewDrawing.h"

using namespace tessoval;
using tessoval::testing::GridInk;
using tessoval::testing::Program;

namespace {

// Rows are text, one character per picture pixel, with '#' for ink and '.' for paper. They become
// a one-bit BMP at the program's path for `name`, and that path is what the caller loads.
QString WriteBmp(const Program& program, const QString& name, const std::vector<std::string>& rows)
{
    const QString path = program.path(name);
    // The stream is a temporary, destroyed at the end of this statement, so the picture is flushed
    // and closed before the path is returned and loaded.
    std::ofstream(path.toStdString(), std::ios::binary) << testing::EncodeBmp(rows, testing::BmpEncoding::OneBit);
    return path;
}

// The facts line as the engine's own Protel board gives them.
QString ExpectedFacts(const QString& path, ConversionSettings settings, const char* size)
{
    // The board is written to memory, so its length is the byte count in the facts. The artwork
    // options stay at their defaults, so this serves only previews whose ink needs no threshold,
    // mirror or negative. The size text comes from the caller, which checks it against a figure
    // worked out by hand.
    StringSink sink;
    const BoardSummary summary = WriteBoard(Picture::load(path.toStdString()), BoardRequest{settings}, sink);
    return QStringLiteral("%1 tracks, %2, Protel file %3 bytes")
        .arg(summary.tracks)
        .arg(QString::fromUtf8(size))
        .arg(sink.str().size());
}

// Waits for the facts and the drawing of what the preview last followed.
void WaitUntilUpToDate(TPreview* preview)
{
    // Facts and drawing become ready separately, so both are waited for, with the event loop
    // running for up to ten seconds. A null preview is passed over. Running out of time only logs
    // a warning, and the caller's own checks then decide.
    if (preview && !QTest::qWaitFor([preview] { return preview->isUpToDate() && preview->Canvas->drawingIsCurrent(); },
                                    10000))
        qWarning("the preview is not up to date");
}

// Loads a picture through the Open command and opens the preview with its button.
TPreview* OpenPreview(Program& program, const QString& path)
{
    // The answer must be queued before the click, which asks for a file as soon as it runs.
    program.dialogs.fileAnswers.push_back(path);
    Pcb1->SpeedButton1Click();
    Pcb1->show();
    QTest::mouseClick(Pcb1->SpeedButton6, Qt::LeftButton);
    WaitUntilUpToDate(Pcb1->preview());
    // The pointer may be null if nothing opened. The main window keeps the preview among its
    // children, so callers must not delete it.
    return Pcb1->preview();
}

// Runs the parameters dialog, doing `change` while it is open.
void ChangeParameters(Program& program, std::function<void()> change)
{
    // The hook runs while the dialog is open, and the click below returns once the dialog has
    // closed, so `change` is over before the wait starts.
    program.dialogs.whileModal = [change](TForm&) { change(); };
    Pcb1->SpeedButton3Click();
    // The hook holds `change` by reference, and that is a parameter of this function, so the hook
    // has to be dropped before returning.
    program.dialogs.whileModal = nullptr;
    WaitUntilUpToDate(Pcb1->preview());
}

// Where the centre of picture pixel (column, row) lies in a drawing.
QPoint PixelCentre(const BoardView& view, int height, int t, int column, int row)
{
    // The board's y axis points up, so row 0 has the greatest y. In a picture 1000 pixels high at
    // 4 mil, column 5 of row 3 has its centre at x = 5 * 4 + 1000 = 1020 and y = 997 * 4 + 100 =
    // 4088.
    const double x = column * t + 1000;
    const double y = (height - row) * t + 100;
    // Rounding down, not towards zero, keeps a point just left of or above the drawing at -1
    // instead of moving it into pixel 0. With scale 0.025, left 990.7 and top 4105.1, the point
    // (1020, 4088) gives 0.7325 and 0.4275, which is pixel (0, 0).
    return QPoint(static_cast<int>(std::floor((x - view.left) * view.scale)),
                  static_cast<int>(std::floor((view.top - y) * view.scale)));
}


}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table, and the
// slot of the same name without the ending runs once for each row. Tests that depend on particular
// settings put them in Conversion before the preview opens, since the main window's preview takes
// them from there.
class TestPreview : public QObject {
    Q_OBJECT

private slots:
    void buttonStandsBesideTheOldOnesAndIsEnabledWithConvert()
    {
        Program program;
        program.start();
        TSpeedButton* button = Pcb1->SpeedButton6;
        QCOMPARE(button->geometry(), QRect(243, 1, 37, 25));
        QCOMPARE(button->text(), QString::fromUtf8("预览"));
        QCOMPARE(button->toolTip(), QString::fromUtf8("预览转换结果"));
        QCOMPARE(Pcb1->SpeedButton4->geometry(), QRect(188, 1, 37, 25));
        QVERIFY(!button->isEnabled());
        // With no picture loaded, the key must be as dead as the disabled button.
        QTest::keyClick(Pcb1, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(Pcb1->preview() == nullptr);

        program.dialogs.fileAnswers.push_back(program.picture("p.bmp", 40, 20));
        Pcb1->SpeedButton1Click();
        // Loading a picture enables the convert button and the preview button together.
        QVERIFY(Pcb1->SpeedButton2->isEnabled());
        QVERIFY(button->isEnabled());
        QCOMPARE(button->fontColour(), clTeal);
    }

    void opensFittedAndNotModalWithTheFactsOfThePicture()
    {
        Program program;
        program.start();
        // Layer 1 with tracks 10 mil wide. One picture pixel is one track width, so 700 x 230 mil
        // stands for 70 x 23 pixels of ink.
        Conversion = {1, 10};
        const QString path = WriteBmp(program, "logo.bmp", testing::LetteringRows());
        TPreview* preview = OpenPreview(program, path);
        QVERIFY(preview != nullptr);
        QVERIFY(preview->isVisible());
        QVERIFY(preview->isWindow());
        QCOMPARE(preview->windowModality(), Qt::NonModal);
        // The millimetres are mil times 0.0254, rounded to two places: 700 gives 17.78 and 230
        // gives 5.842, shown as 5.84.
        QTRY_COMPARE(preview->Facts->text(), ExpectedFacts(path, {1, 10}, "700 x 230 mil (17.78 x 5.84 mm)"));
        QVERIFY(!preview->Warning->isVisible());

        // Fitted: the whole board, 700 x 230 mil, inside the drawing and filling it one way.
        PreviewCanvas* canvas = preview->Canvas;
        QTRY_VERIFY(canvas->drawingIsCurrent());
        const BoardView view = canvas->view();
        // The view's scale is in screen pixels per mil, so board size times scale is the size on
        // screen.
        const double boardWidth = 700 * view.scale;
        const double boardHeight = 230 * view.scale;
        QVERIFY(boardWidth <= canvas->width() && boardHeight <= canvas->height());
        // The board and the canvas seldom have the same proportions, so only the tighter direction
        // has to be filled. The missing tenth leaves room for a margin.
        QVERIFY(boardWidth > 0.9 * canvas->width() || boardHeight > 0.9 * canvas->height());
        QCOMPARE(canvas->drawing().size(), canvas->size());
    }

    void ctrlROpensItAndASecondRequestRaisesTheSameWindow()
    {
        Program program;
        program.start();
        program.dialogs.fileAnswers.push_back(program.picture("p.bmp", 40, 20, true));
        Pcb1->SpeedButton1Click();
        Pcb1->show();
        // The key press goes to a window that is already on the screen, so the shortcut is tried
        // as a user would meet it.
        QVERIFY(QTest::qWaitForWindowExposed(Pcb1));
        QTest::keyClick(Pcb1, Qt::Key_R, Qt::ControlModifier);
        // A QPointer turns null when its object is deleted, so the test can see the window go
        // without touching a dangling pointer.
        QPointer<TPreview> first = Pcb1->preview();
        QVERIFY(first && first->isVisible());
        QTest::mouseClick(Pcb1->SpeedButton6, Qt::LeftButton);
        QTest::keyClick(Pcb1, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(Pcb1->preview(), first.data());
        // Counting the children catches a second window that `preview()` would not reveal.
        QCOMPARE(Pcb1->findChildren<TPreview*>().size(), 1);

        // Closed, it goes; the next request opens a new one.
        first->close();
        // The deletion may come only when the event loop next runs, hence a check that is retried
        // for a while.
        QTRY_VERIFY(first.isNull());
        QVERIFY(Pcb1->preview() == nullptr);
        QTest::mouseClick(Pcb1->SpeedButton6, Qt::LeftButton);
        QVERIFY(Pcb1->preview() != nullptr && Pcb1->preview()->isVisible());
    }

    void closesWithTheMainWindow()
    {
        Program program;
        program.start();
        QPointer<TPreview> preview = OpenPreview(program, program.picture("p.bmp", 40, 20, true));
        QVERIFY(preview && preview->isVisible());
        Pcb1->close();
        // Deleted or merely hidden, either will do: what counts is that no preview stays on the
        // screen after its main window.
        QTRY_VERIFY(preview.isNull() || !preview->isVisible());
    }

    void followsTheParametersDialogAndANewPicture()
    {
        Program program;
        program.start();
        Conversion = {7, 10};
        const QString path = WriteBmp(program, "logo.bmp", testing::LetteringRows());
        TPreview* preview = OpenPreview(program, path);
        QTRY_COMPARE(preview->Facts->text(), ExpectedFacts(path, {7, 10}, "700 x 230 mil (17.78 x 5.84 mm)"));

        // One step up in the dialog: 11 mil.
        ChangeParameters(program, [] { QTest::keyClick(Pcb2->SpinEdit1->editor(), Qt::Key_Up); });
        // The ink is 70 x 23 pixels, so one mil more of width gives 770 x 253 mil: the board grows
        // with the track width and is not redrawn at the old size.
        QCOMPARE(Conversion.width, LineWidth{11});
        QTRY_COMPARE(preview->Facts->text(), ExpectedFacts(path, {7, 11}, "770 x 253 mil (19.56 x 6.43 mm)"));
        QTRY_VERIFY(preview->Canvas->drawingIsCurrent());
        QCOMPARE(preview->Canvas->scene()->request.settings, (ConversionSettings{7, 11}));

        // Another layer: the drawing takes its colour.
        ChangeParameters(program, [] { QTest::mouseClick(Pcb2->radioButton("RadioButton2"), Qt::LeftButton); });
        QCOMPARE(Conversion.layer, LayerCode{6});
        QTRY_VERIFY(preview->Canvas->drawingIsCurrent());
        // A single pixel of exactly the layer's colour is enough, so the scan stops at the first
        // one. Blended pixels at the edges of tracks do not count.
        bool blue = false;
        const QImage drawing = preview->Canvas->drawing();
        for (int y = 0; y < drawing.height() && !blue; ++y)
            for (int x = 0; x < drawing.width() && !blue; ++x)
                blue = drawing.pixelColor(x, y) == LayerDrawingColour(6);
        QVERIFY(blue);

        // A new picture: its own facts, fitted again; nothing holds the old one's pixels any more.
        PixelBuffer old = Pcb1->Image1->picture()->image();
        QVERIFY(!old.isDetached());
        const QString bar = WriteBmp(program, "bar.bmp", {"..........", ".########.", ".........."});
        program.dialogs.fileAnswers.push_back(bar);
        Pcb1->SpeedButton1Click();
        WaitUntilUpToDate(preview);
        QVERIFY(old.isDetached());
        // The size is that of the ink, not of the picture: 8 x 1 pixels at 11 mil make 88 x 11
        // mil, though the picture is 10 x 3 pixels, as the scene's width of 10 confirms.
        QTRY_COMPARE(preview->Facts->text(), ExpectedFacts(bar, {6, 11}, "88 x 11 mil (2.24 x 0.28 mm)"));
        QCOMPARE(preview->Canvas->scene()->picture.width(), 10);
        QTRY_VERIFY(preview->Canvas->drawingIsCurrent());
    }

    // While the dialog is open every control reaches the preview at once; a width of 0 on the way to another keeps
    // the last board; Esc closes the dialog as 确认 does, keeping everything.
    void followsTheDialogsControlsWhileItIsOpen()
    {
        Program program;
        program.start();
        Conversion = {7, 10};
        // The lettering in grey: no pure black, as in most logos.
        const std::vector<std::string> rows = testing::LetteringRows();
        // Ink is a grey of 90. It is not black, so at first there are no tracks, but it lies below
        // the threshold of 128 set later and then counts as ink.
        QImage grey(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), QImage::Format_RGB32);
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x)
                grey.setPixelColor(x, y, rows[y][x] == '#' ? QColor(90, 90, 90) : QColor(Qt::white));
        const QString path = program.path("grey.png");
        QVERIFY(grey.save(path, "PNG"));
        // The same lettering in pure black serves as the yardstick: the grey picture at threshold
        // 128 must give the facts that this one gives with default options.
        const QString black = WriteBmp(program, "black.bmp", rows);
        TPreview* preview = OpenPreview(program, path);
        QTRY_COMPARE(preview->Facts->text(), QString("0 tracks\nNo ink: no pixel is black; try --threshold 128"));

        // Gives the request behind the board now on the canvas, once it has caught up. With no
        // scene yet it gives layer 0 and width 0, so the comparison fails instead of a null
        // pointer being followed.
        const auto shown = [preview]() -> BoardRequest {
            WaitUntilUpToDate(preview);
            return preview->Canvas->scene() ? preview->Canvas->scene()->request : BoardRequest{{0, 0}};
        };
        // Selecting all first makes the typed text replace the old value. Keys go in one at a
        // time, so "128" passes through 1 and 12 on its way, and the preview has to end at the
        // last.
        const auto type = [](TSpinEdit* box, const QString& text) {
            box->editor()->setFocus();
            box->editor()->selectAll();
            QTest::keyClicks(box->editor(), text);
        };
        bool openThroughout = true;
        ConversionSettings whileZero{};
        QString factsWhileZero;
        QString factsBeforeZero;
        // A QCOMPARE that fails in here leaves only this function, not the test. What was seen at
        // width 0 is therefore kept in variables outside and compared after the dialog has closed.
        program.dialogs.whileModal = [&](TForm& dialog) {
            type(Pcb2->SpinEdit2, "128");
            QCOMPARE(shown().artwork.threshold, std::uint8_t{128});
            // The grey at threshold 128 is the lettering in black.
            QTRY_COMPARE(preview->Facts->text(), ExpectedFacts(black, {7, 10}, "700 x 230 mil (17.78 x 5.84 mm)"));
            QTest::mouseClick(Pcb2->CheckBox1, Qt::LeftButton);
            QVERIFY(shown().artwork.mirror);
            // The box is ticked and then unticked, so the preview is seen to follow both ways and
            // negative ends up off.
            QTest::mouseClick(Pcb2->CheckBox2, Qt::LeftButton);
            QVERIFY(shown().artwork.negative);
            QTest::mouseClick(Pcb2->CheckBox2, Qt::LeftButton);
            QVERIFY(!shown().artwork.negative);
            QTest::mouseClick(Pcb2->radioButton("RadioButton2"), Qt::LeftButton);
            QCOMPARE(shown().settings, (ConversionSettings{6, 10}));
            QTest::keyClick(Pcb2->SpinEdit1->editor(), Qt::Key_Up);
            QCOMPARE(shown().settings, (ConversionSettings{6, 11}));
            factsBeforeZero = preview->Facts->text();
            // "05" typed over the width: 0 first, then 5.
            type(Pcb2->SpinEdit1, "0");
            // Nothing is expected to change here, so there is no event to wait for. The pause
            // gives a wrong update time to show itself.
            QTest::qWait(50);
            whileZero = shown().settings;
            factsWhileZero = preview->Facts->text();
            // Typed without selecting first, so the 5 joins the 0 already there and the box reads
            // "05", a width of 5. The `type` helper would have replaced the 0.
            QTest::keyClicks(Pcb2->SpinEdit1->editor(), "5");
            QCOMPARE(shown().settings, (ConversionSettings{6, 5}));
            openThroughout = openThroughout && dialog.isVisible();
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QVERIFY(!dialog.isVisible());
        };
        Pcb1->SpeedButton3Click();
        QVERIFY(openThroughout);
        // The width was 11 before the 0 was typed, and 11 is what the preview must still have
        // shown.
        QCOMPARE(whileZero, (ConversionSettings{6, 11}));
        QCOMPARE(factsWhileZero, factsBeforeZero);
        // Kept as they were when the dialog closed, and shown so.
        QCOMPARE(Conversion, (ConversionSettings{6, 5}));
        // The threshold is 128, negative is off after its two clicks, and mirror is on after its
        // one.
        QCOMPARE(Artwork, (ArtworkOptions{128, false, true}));
        QCOMPARE(shown().settings, Conversion);
        QCOMPARE(shown().artwork, Artwork);
        // The exact text cannot be compared with ExpectedFacts, which leaves the artwork options
        // at their defaults, so it is enough that there are tracks.
        QVERIFY(preview->Facts->text().contains(" tracks, "));
    }

    void warnsBelowWhatBoardMakersMakeAndNotAtIt_data()
    {
        QTest::addColumn<int>("layer");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("warning");
        // Copper layers warn below 4 mil and overlays below 6. Rows exactly at the limit have an
        // empty text, which stands for no warning at all.
        QTest::newRow("copper below 4") << 1 << 3 << "Tracks of 3 mil are narrower than the 4 mil that board makers "
                                                   "commonly make on copper (Top Layer)";
        QTest::newRow("copper at 4") << 6 << 4 << "";
        QTest::newRow("ground plane below 4") << 9 << 1 << "Tracks of 1 mil are narrower than the 4 mil that board "
                                                           "makers commonly make on copper (Ground Plane)";
        QTest::newRow("overlay below 6") << 7 << 3 << "Tracks of 3 mil are narrower than the 6 mil that board makers "
                                                      "commonly make on an overlay (Top OverLayer)";
        QTest::newRow("overlay at 6") << 8 << 6 << "";
        // A 1 mil track draws no remark about its width on this layer or on keep out. What shows
        // here is the other kind of warning, about the outline.
        QTest::newRow("board layer") << 11 << 1 << "As a KiCad footprint: Tracks on Edge.Cuts form no closed "
                                                   "outline: KiCad cannot take them as the board's edge";
        QTest::newRow("keep out") << 12 << 1 << "";
    }

    // One row of the table: the preview opens at that layer and width, and the label must be
    // visible exactly when the row has a text.
    void warnsBelowWhatBoardMakersMakeAndNotAtIt()
    {
        QFETCH(int, layer);
        QFETCH(int, width);
        QFETCH(QString, warning);
        Program program;
        program.start();
        Conversion = {static_cast<LayerCode>(layer), static_cast<LineWidth>(width)};
        TPreview* preview = OpenPreview(program, program.picture("p.bmp", 40, 20, true));
        QCOMPARE(preview->Warning->isVisible(), !warning.isEmpty());
        if (!warning.isEmpty()) {
            QCOMPARE(preview->Warning->text(), warning);
            QCOMPARE(preview->Warning->palette().color(QPalette::WindowText), clRed.toQColor());
        }
    }

    void warningComesAndGoesWithTheDialog()
    {
        Program program;
        program.start();
        // An overlay exactly at its 6 mil limit. One step down gives 5 and brings the warning, one
        // step up gives 6 again and takes it away.
        Conversion = {7, 6};
        TPreview* preview = OpenPreview(program, program.picture("p.bmp", 40, 20, true));
        QVERIFY(!preview->Warning->isVisible());
        ChangeParameters(program, [] { QTest::keyClick(Pcb2->SpinEdit1->editor(), Qt::Key_Down); });
        QVERIFY(preview->Warning->isVisible());
        QVERIFY(preview->Warning->text().startsWith("Tracks of 5 mil are narrower than the 6 mil"));
        ChangeParameters(program, [] { QTest::keyClick(Pcb2->SpinEdit1->editor(), Qt::Key_Up); });
        QVERIFY(!preview->Warning->isVisible());
    }

    void anIconShowsWhyItCannotBeConvertedAndNoInkShowsNoTracks()
    {
        Program program;
        program.start();
        const QString icon = program.path("mark.ico");
        std::ofstream(icon.toStdString(), std::ios::binary) << testing::EncodeIcon(16, 16);
        TPreview* preview = OpenPreview(program, icon);
        // A picture that cannot be converted does not keep the preview from opening; the facts
        // line gives the reason instead of the figures.
        QTRY_COMPARE(preview->Facts->text(), QString(Picture::kNotABitmap));

        program.dialogs.fileAnswers.push_back(program.picture("white.bmp", 30, 30));
        Pcb1->SpeedButton1Click();
        WaitUntilUpToDate(preview);
        QTRY_COMPARE(preview->Facts->text(), QString("0 tracks\nNo ink: no pixel is black; try --threshold 128"));
        QTRY_VERIFY(preview->Canvas->drawingIsCurrent());
        const QImage drawing = preview->Canvas->drawing();
        bool black = true;
        // Every third pixel in both directions is looked at, enough to find ink or leftovers of an
        // earlier drawing without visiting them all.
        for (int y = 0; y < drawing.height(); y += 3)
            for (int x = 0; x < drawing.width(); x += 3)
                black = black && drawing.pixelColor(x, y) == QColor(Qt::black);
        QVERIFY(black);
    }

    // The artwork options reach the facts and the drawing alike: a grey that only a threshold makes ink, drawn
    // on the right when mirrored.
    void followsTheArtworkOptions()
    {
        Program program;
        program.start();
        // The grey block fills columns 1 to 7 and rows 2 to 17, which is 7 x 16 pixels, or 70 x
        // 160 mil at the 10 mil used below.
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int y = 2; y < 18; ++y)
            for (int x = 1; x < 8; ++x)
                image.setPixelColor(x, y, QColor(100, 100, 100));
        const Picture picture = PictureFromImage(image);
        // This preview has no main window. The test hands it picture and request through `follow`,
        // so each change is made here and not in the dialog.
        TPreview preview(nullptr);
        preview.resize(400, 300);
        preview.show();
        BoardRequest request{{1, 10}};
        preview.follow(picture, request);
        WaitUntilUpToDate(&preview);
        QTRY_COMPARE(preview.Facts->text(), QString("0 tracks\nNo ink: no pixel is black; try --threshold 128"));
        // A threshold below the grey: still no ink, and the line says so.
        request.artwork.threshold = 99;
        preview.follow(picture, request);
        WaitUntilUpToDate(&preview);
        QTRY_COMPARE(preview.Facts->text(), QString("0 tracks\nNo ink: no pixel is dark enough at threshold 99"));

        // Finds the leftmost and rightmost columns holding the pure layer colour. A timeout gives
        // {0, -1} and a drawing without ink gives {width, -1}. In both, last is less than first,
        // which is what the callers check for.
        const auto inkColumns = [&preview]() -> std::pair<int, int> {
            if (!QTest::qWaitFor([&preview] { return preview.Canvas->drawingIsCurrent(); }, 10000))
                return {0, -1};
            const QImage drawing = preview.Canvas->drawing();
            int first = drawing.width();
            int last = -1;
            for (int y = 0; y < drawing.height(); ++y)
                for (int x = 0; x < drawing.width(); ++x)
                    if (drawing.pixelColor(x, y) == LayerDrawingColour(1)) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
            return std::pair{first, last};
        };
        request.artwork.threshold = 200;
        preview.follow(picture, request);
        WaitUntilUpToDate(&preview);
        StringSink sink;
        const BoardSummary summary = WriteBoard(picture, request, sink);
        QVERIFY(summary.tracks > 0);
        QTRY_VERIFY(preview.Facts->text().startsWith(QString::number(summary.tracks) + " tracks, 70 x 160 mil"));
        const auto [plainFirst, plainLast] = inkColumns();
        QVERIFY(plainLast >= plainFirst);

        // Mirrored: the same board at the picture's other edge, fitted as before.
        request.artwork.mirror = true;
        preview.follow(picture, request);
        WaitUntilUpToDate(&preview);
        const auto [mirroredFirst, mirroredLast] = inkColumns();
        QVERIFY(mirroredLast >= mirroredFirst);
        QTRY_VERIFY(preview.Facts->text().startsWith(QString::number(summary.tracks) + " tracks, 70 x 160 mil"));
        // Mirroring moves the block from columns 1 to 7 to columns 32 to 38 of the 40. The view is
        // fitted to the board and not to the whole picture, so the ink starts at the same screen
        // column.
        QCOMPARE(mirroredFirst, plainFirst);
        QCOMPARE(preview.Canvas->scene()->request.artwork, request.artwork);
    }

    void wheelZoomsAboutTheCursorDragPansAndDoubleClickFits()
    {
        Program program;
        program.start();
        Conversion = {1, 10};
        TPreview* preview = OpenPreview(program, WriteBmp(program, "logo.bmp", testing::LetteringRows()));
        PreviewCanvas* canvas = preview->Canvas;
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        const BoardView fitted = canvas->view();
        // Off centre on purpose: zooming about the middle of the canvas would then move the board
        // under the cursor and be caught.
        const QPointF cursor(canvas->width() / 3.0, canvas->height() / 4.0);
        // Turns a canvas pixel into a point on the board. The vertical term is subtracted because
        // y grows downwards on the screen and upwards on the board.
        const auto boardAt = [canvas](QPointF pixel) {
            const BoardView& view = canvas->view();
            return QPointF(view.left + pixel.x() / view.scale, view.top - pixel.y() / view.scale);
        };
        const QPointF under = boardAt(cursor);

        // A wheel notch is 120 units, so 240 is two notches. At 1.25 a notch the scale grows by
        // 1.25 * 1.25 = 1.5625.
        QWheelEvent wheel(cursor, canvas->mapToGlobal(cursor), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &wheel);
        QVERIFY(std::abs(canvas->view().scale - fitted.scale * 1.5625) < 1e-9);
        QVERIFY(std::abs(boardAt(cursor).x() - under.x()) < 1e-6);
        QVERIFY(std::abs(boardAt(cursor).y() - under.y()) < 1e-6);

        const BoardView zoomed = canvas->view();
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QTest::mouseMove(canvas, QPoint(130, 80));
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(130, 80));
        // The board sticks to the cursor. A drag of 30 pixels right and 20 up lowers both the left
        // and the top edge of the view by that distance over the scale; at scale 0.5 that would be
        // 60 and 40 mil.
        QVERIFY(std::abs(canvas->view().left - (zoomed.left - 30 / zoomed.scale)) < 1e-6);
        QVERIFY(std::abs(canvas->view().top - (zoomed.top - 20 / zoomed.scale)) < 1e-6);
        QTRY_VERIFY(canvas->drawingIsCurrent());

        QTest::mouseDClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        QCOMPARE(canvas->view(), fitted);
        // The double click has already restored the fitted view, so it is moved away again to give
        // the Home key something to undo.
        canvas->setView(zoomed);
        QTest::keyClick(canvas, Qt::Key_Home);
        QCOMPARE(canvas->view(), fitted);
    }

    // At one screen pixel per picture pixel, aligned, the drawing is the picture's ink exactly; zoomed in, where
    // the painter draws round ends, every pixel centre is inked exactly where the picture has ink.
    void drawingHasInkWhereTheTracksAre_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("pixelsPerPicturePixel");
        QTest::newRow("one to one, 1 mil") << 1 << 1.0;
        QTest::newRow("one to one, 10 mil") << 10 << 1.0;
        QTest::newRow("two pixels, 6 mil") << 6 << 2.0;
        QTest::newRow("five pixels, 10 mil") << 10 << 5.0;
        QTest::newRow("twelve pixels, 3 mil") << 3 << 12.0;
    }

    void drawingHasInkWhereTheTracksAre()
    {
        QFETCH(int, width);
        QFETCH(double, pixelsPerPicturePixel);
        const std::vector<std::string> rows = testing::LetteringRows();
        const GridInk picture(rows);
        const int w = picture.width();
        const int h = picture.height();
        const int t = width;
        // The top left corner of the picture's top left pixel at the drawing's origin.
        const BoardView view{pixelsPerPicturePixel / t, 1000 - t / 2.0, (h * t + 100) + t / 2.0};
        const QSize size(static_cast<int>(w * pixelsPerPicturePixel), static_cast<int>(h * pixelsPerPicturePixel));
        const QImage drawing = DrawBoard(picture, BoardRequest{{7, static_cast<LineWidth>(t)}}, view, size);
        QCOMPARE(drawing.size(), size);
        const QColor colour = LayerDrawingColour(7);
        // The offset of the middle screen pixel within a picture pixel: 0, 1, 2 and 6 for the
        // sizes 1, 2, 5 and 12.
        const int half = static_cast<int>(pixelsPerPicturePixel / 2);
        int mismatches = 0;
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < w; ++c) {
                const QPoint centre(static_cast<int>(c * pixelsPerPicturePixel) + half,
                                    static_cast<int>(r * pixelsPerPicturePixel) + half);
                const QColor drawn = drawing.pixelColor(centre);
                const QColor expected = picture.ink(c, r) ? colour : QColor(Qt::black);
                // The count goes up only on a real mismatch, as && skips it otherwise. The first
                // four are logged and the rest only counted, so a wholly wrong drawing does not
                // flood the log.
                if (drawn != expected && ++mismatches < 5)
                    qWarning("column %d row %d: %s", c, r, qPrintable(drawn.name()));
            }
        }
        QCOMPARE(mismatches, 0);
    }

    // A view that cuts the picture on every side: every drawn pixel is the ink of the picture pixel under it.
    void drawingOfAPartOfThePictureIsThatPart_data()
    {
        QTest::addColumn<int>("pixelsPerPicturePixel");
        QTest::addColumn<int>("firstColumn");
        QTest::addColumn<int>("firstRow");
        QTest::newRow("one to one, inside") << 1 << 7 << 3;
        QTest::newRow("one to one, hanging out left and top") << 1 << -9 << -4;
        // The drawing shows 30 columns and 12 rows from the given start, so from column 50 it runs
        // to column 79, beyond the lettering's edge.
        QTest::newRow("one to one, hanging out right and bottom") << 1 << 50 << 12;
        QTest::newRow("two pixels, hanging out left") << 2 << -3 << 5;
        QTest::newRow("six pixels, across the word boundary") << 6 << 60 << 8;
        QTest::newRow("six pixels, hanging out top") << 6 << 20 << -2;
    }

    void drawingOfAPartOfThePictureIsThatPart()
    {
        QFETCH(int, pixelsPerPicturePixel);
        QFETCH(int, firstColumn);
        QFETCH(int, firstRow);
        const GridInk picture(testing::LetteringRows());
        const int h = picture.height();
        const int t = 4;
        const int p = pixelsPerPicturePixel;
        // The view starts at the left edge of `firstColumn`, which may be negative. With -9, t = 4
        // and p = 1, left is 1000 - 38 = 962, and the centre of column 0 falls at 38 / 4 = 9.5, in
        // screen column 9, as the loop below expects.
        const BoardView view{double(p) / t, 1000 + (firstColumn - 0.5) * t, ((h - firstRow) * t + 100) + t / 2.0};
        const QSize size(30 * p, 12 * p);
        const QImage drawing = DrawBoard(picture, BoardRequest{{2, t}}, view, size);
        const QColor colour = LayerDrawingColour(2);
        int mismatches = 0;
        for (int y = p / 2; y < size.height(); y += p) {
            for (int x = p / 2; x < size.width(); x += p) {
                const int c = firstColumn + x / p;
                const int r = firstRow + y / p;
                // The bounds come first, so `ink` is never asked about a pixel outside the
                // picture. Whatever lies outside must be black.
                const bool ink = c >= 0 && r >= 0 && c < picture.width() && r < h && picture.ink(c, r);
                if (drawing.pixelColor(x, y) != (ink ? colour : QColor(Qt::black)) && ++mismatches < 5)
                    qWarning("column %d row %d", c, r);
            }
        }
        QCOMPARE(mismatches, 0);
    }

    void aDrawingNoLongerWantedEndsEarly()
    {
        const GridInk picture(testing::LetteringRows());
        // The flag is already set when the drawing starts, so the result must be a null image. It
        // is tried at one and at ten screen pixels per picture pixel.
        const std::atomic<bool> stop{true};
        const BoardView view{1, 990, 200};
        QVERIFY(DrawBoard(picture, BoardRequest{{1, 1}}, view, QSize(100, 50), &stop).isNull());
        QVERIFY(DrawBoard(picture, BoardRequest{{1, 10}}, view, QSize(100, 50), &stop).isNull());
        const std::atomic<bool> go{false};
        // The same call with a flag that stays false gives a picture, so it is the flag that ended
        // the others.
        QVERIFY(!DrawBoard(picture, BoardRequest{{1, 1}}, view, QSize(100, 50), &go).isNull());
    }

    // Pictures and settings that follow each other faster than a large picture is counted and drawn: what is
    // shown in the end is the last of them.
    void theLastOfQuickChangesIsShown()
    {
        Program program;
        program.start();
        QImage noise(2048, 2048, QImage::Format_Mono);
        noise.setColor(0, qRgb(255, 255, 255));
        noise.setColor(1, qRgb(0, 0, 0));
        // The fixed seed gives the same noise on each run. About half of the 4,194,304 pixels are
        // ink, scattered so that counting and drawing take a while.
        std::mt19937 random(5);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, random() & 1);
        const Picture large = PictureFromImage(noise);
        const Picture dot = Picture::load(program.picture("dot.bmp", 8, 8, true).toStdString());
        TPreview preview(nullptr);
        preview.resize(400, 300);
        preview.show();
        // Counted on four threads, as the main window has them counted.
        const auto request = [](ConversionSettings settings) {
            BoardRequest request(settings);
            request.jobs = 4;
            return request;
        };
        for (int i = 0; i < 3; ++i) {
            preview.follow(large, request({1, 5}));
            // One millisecond lets the first request get under way before the next overtakes it,
            // so work already begun has to be given up as well as work still waiting.
            QTest::qWait(1);
            preview.follow(large, request({7, static_cast<LineWidth>(6 + i)}));
        }
        // The last request for the large picture also had layer 7 and width 8. Only the picture
        // differs, so a late result for the old one cannot pass as right by its settings.
        preview.follow(dot, BoardRequest{{7, 8}});
        WaitUntilUpToDate(&preview);
        QVERIFY(preview.isUpToDate());
        // 8 x 8 pixels at 8 mil make 64 x 64 mil, and 64 * 0.0254 = 1.6256 is shown as 1.63.
        QCOMPARE(preview.Facts->text(), ExpectedFacts(program.path("dot.bmp"), {7, 8}, "64 x 64 mil (1.63 x 1.63 mm)"));
        QCOMPARE(preview.Canvas->scene()->picture.width(), 8);
    }

    // Far zoomed out, a track smaller than a pixel still lights the pixel it falls in.
    void tracksSmallerThanAPixelAreMergedNeverDropped()
    {
        const int side = 1000;
        std::vector<std::string> rows(side, std::string(side, '.'));
        std::vector<QPoint> dots;
        for (int r = 3; r < side; r += 37)
            for (int c = 5; c < side; c += 41) {
                rows[r][c] = '#';
                dots.emplace_back(c, r);
            }
        const GridInk picture(rows);
        const int t = 4;
        // One screen pixel takes in ten picture pixels each way. The odd shifts of 7.3 and 3.1 mil
        // keep the dots from lining up with the screen's pixels, so some straddle two or four of
        // them.
        const BoardView view{0.1 / t, 1000 - t / 2.0 - 7.3, (side * t + 100) + t / 2.0 + 3.1};
        const QImage drawing = DrawBoard(picture, BoardRequest{{1, static_cast<LineWidth>(t)}}, view, QSize(110, 110));
        int lit = 0;
        for (int y = 0; y < drawing.height(); ++y)
            for (int x = 0; x < drawing.width(); ++x)
                lit += drawing.pixelColor(x, y) != QColor(Qt::black);
        // A dot covers a hundredth of a pixel, or less than one of the four it straddles: a glimmer still.
        for (const QPoint& dot : dots)
            QVERIFY(drawing.pixelColor(PixelCentre(view, side, t, dot.x(), dot.y())).red() >= 0.3 * 255);
        // Dots lie 41 columns and 37 rows apart, about four screen pixels, so no two share one.
        // Each lights between one and four pixels: for the 27 x 25 = 675 dots, between 675 and
        // 2700.
        QVERIFY(lit >= static_cast<int>(dots.size()));
        QVERIFY(lit <= 4 * static_cast<int>(dots.size()));
    }

    // Merged, a pixel is as bright as the share of it that the tracks cover: a solid block at full colour, a
    // chequerboard between a glimmer and full, empty picture black.
    void mergedPixelsAreAsBrightAsTheInkInThem()
    {
        // Three blocks side by side, each 64 pixels square: solid ink, a chequerboard and nothing.
        // At a quarter of the size each becomes 16 x 16 screen pixels.
        std::vector<std::string> rows(64, std::string(192, '.'));
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c) {
                rows[r][c] = '#';
                rows[r][64 + c] = (r + c) % 2 ? '#' : '.';
            }
        const GridInk picture(rows);
        const int t = 2;
        // Four picture pixels to a drawn one, lined up with the picture.
        const BoardView view{0.25 / t, 1000 - t / 2.0, (64 * t + 100) + t / 2.0};
        const QImage drawing = DrawBoard(picture, BoardRequest{{1, static_cast<LineWidth>(t)}}, view, QSize(48, 16));
        const QColor full = LayerDrawingColour(1);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                QCOMPARE(drawing.pixelColor(x, y), full);
                const QColor half = drawing.pixelColor(16 + x, y);
                // Each screen pixel here covers 16 picture pixels, 8 of them ink. The bounds allow
                // for how the brightness is worked out but keep clear of both ends: for a full red
                // of 255 they are 99.25 and 245.
                QVERIFY(half.red() > 0.35 * full.red() + 10 && half.red() < full.red() - 10);
                QCOMPARE(drawing.pixelColor(32 + x, y), QColor(Qt::black));
            }
        }
    }
};

// Supplies `main`, which creates the application and runs the slots. The moc output is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestPreview)
#include "test_preview.moc"
