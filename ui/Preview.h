// The preview window: the board as the engine will write it, with its size and what board makers can make of it.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFutureWatcher>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <atomic>
#include <memory>

#include "engine/BoardRules.h"
#include "pictures/Picture.h"
#include "shapes/LayeredInk.h"
#include "ui/BoardAsMade.h"
#include "ui/HalftoneDrawing.h"
#include "ui/OptionsFile.h"
#include "ui/PreviewDrawing.h"

class QHBoxLayout;

namespace tessoval {

// What the preview shows: a picture (sharing its pixels with the picture area) and what to make of it.
struct PreviewScene {
    Picture picture;
    BoardRequest request;
    BoardBox board;  // what fitting shows
    // For outlines: where they lie. Tracks lie where the Protel board puts them, crop or not.
    OutlinePlacement outlines;
    std::string fab;               // the board maker whose rules are checked; empty: none
    std::vector<PlaceBox> places;  // for outlines: where they break, in the pixels converted, outlined in red
    // An artwork of several layers instead of the picture: its planes as followed; null for a picture.
    // (Initialised, so that a brace list of the members above stays complete.)
    std::shared_ptr<const LayeredInk> layers = {};
    // And as the board maker leaves them (masks joined with copper, silkscreen cut), bottom up, once counted.
    std::shared_ptr<const LayeredInk> made = {};
    // A half-tone's screen as it is written; null for any other board.
    std::shared_ptr<const HalftoneShapes> halftone = {};
    // Whether it is drawn as made: stacked in the board maker's colours.
    bool asMade() const { return layers && DrawnAsMade(*layers); }
    // The size of a picture pixel on the board in mil: the width for tracks, the pitch for outlines.
    double pixelMil() const
    {
        return request.shapes == ShapeKind::Outlines ? outlines.pitchMil : double(request.settings.width);
    }
};

// The drawing: black, the tracks or the filled outlines in the layer's colour (gold under a mask opening), or a
// board of several layers as made, front or back. The wheel zooms about the cursor, a drag pans, a double
// click or the Home key fits the whole board. Drawings are made away from the window's thread; until one is
// ready the last one is shown moved and scaled to the present view.
class PreviewCanvas final : public QWidget {
    Q_OBJECT
public:
    explicit PreviewCanvas(QWidget* parent);
    ~PreviewCanvas() override;

    // Shows another scene; `fit` fits it, otherwise the view stays.
    void setScene(std::shared_ptr<const PreviewScene> scene, bool fit);
    const std::shared_ptr<const PreviewScene>& scene() const { return scene_; }

    const BoardView& view() const { return view_; }
    void setView(const BoardView& view);
    // The side of a board drawn as made that is shown; from the back it is seen mirrored.
    BoardSide side() const { return side_; }
    void setSide(BoardSide side);
    // The view that shows the whole board, kept while the window is resized until the view is moved.
    void fit();
    // Zooms by `factor` keeping the board point under `pixel` where it is.
    void zoomAbout(QPointF pixel, double factor);

    // The last drawing made and whether it is of the present scene, view and size.
    const QImage& drawing() const { return drawing_; }
    bool drawingIsCurrent() const;

signals:
    // A drawing has been made and shown.
    void drawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Drawing {
        QImage image;
        std::shared_ptr<const PreviewScene> scene;
        BoardView view;
        BoardSide side = BoardSide::Front;
    };
    void viewChanged();
    void startDrawing();
    void drawingDone();

    std::shared_ptr<const PreviewScene> scene_;
    BoardView view_;
    BoardSide side_ = BoardSide::Front;
    bool fitted_ = true;
    QImage drawing_;
    std::shared_ptr<const PreviewScene> drawingScene_;
    BoardView drawingView_;
    BoardSide drawingSide_ = BoardSide::Front;
    QFutureWatcher<Drawing> watcher_;
    std::shared_ptr<std::atomic<bool>> stopDrawing_;  // ends the drawing under way when its scene is replaced
    bool dragging_ = false;
    QPointF dragFrom_;
};

class TPreview final : public QWidget {
    Q_OBJECT
public:
    // A window of its own beside `owner`, closed and destroyed with it.
    explicit TPreview(QWidget* owner);

    // Shows the board of `picture` for `request`; nothing happens when neither has changed. The warnings follow
    // at once; the facts, which take a conversion, are worked out away from the window's thread and then shown
    // with the drawing. A new picture, or a board that lies elsewhere or has another size, is fitted; otherwise
    // (another layer) the view stays. `maskChosen`: 阻焊开窗 is checked, which a format without a mask layer
    // cannot write.
    void follow(const Picture& picture, const BoardRequest& request, bool maskChosen = false);
    // Shows the board of an artwork of several layers in register for `request` (its format, shapes, size, crop,
    // mirror, mask and silkscreen clearance; the planes are the ink as drawn), as follow() does: fitted when the
    // artwork is another. A board of more than one layer, or of holes, is drawn as made, in the board maker's
    // colours, front or back as 板面 says; one layer is drawn as a picture of that layer is. The facts have a line
    // a layer. The planes are not changed: the board maker's work is done on a copy.
    void followLayers(std::shared_ptr<const LayeredInk> layers, const BoardRequest& request);
    // Whether the facts and drawing are of what was last followed.
    bool isUpToDate() const;

    // The bar's choices; setting them shows them without telling anyone.
    BoardChoices choices() const;
    void setChoices(const BoardChoices& choices);
    // Lettering is drawn at the pitch, its size given by its height: 尺寸 is then disabled and shows the board's
    // width. (An SVG picture is drawn to 尺寸's width.)
    void setPictureDrawnAtPitch(bool atPitch);

    PreviewCanvas* Canvas;
    QLabel* Facts;    // track or outline counts, board size, the file's size; or why there is no board or no ink
    QLabel* Warning;  // what board makers cannot make, in red; hidden when nothing
    // The bar under the drawing.
    QComboBox* FormatBox;     // 格式: the five formats, Protel first
    QComboBox* ShapesBox;     // 形状: 轮廓 (outlines), 轨迹 (tracks); for the formats that hold both, else it shows
                              // the one the format holds
    QDoubleSpinBox* SizeBox;  // 尺寸: the picture's width in mm; 0 reads 线宽, one width a pixel; disabled it shows
                              // 线宽 for tracks, the board's width for lettering
    QLabel* SizeHeight;       // the height that follows, "× 6.25 mm"
    QCheckBox* MaskBox;       // 阻焊开窗: on layers 1 and 6
    QCheckBox* CropBox;       // 裁边
    QComboBox* FabBox;        // 板厂: 无 (none), then each board maker whose rules are checked
    QDoubleSpinBox* MarginBox;  // 外扩: the mask opening beyond the copper in mm; its least value reads 默认, the
                                // maker's expansion; with 阻焊开窗 and outlines
    QCheckBox* PadsBox;       // 焊盘: KiCad's copper regions as pads, on layers 1 and 6, of outlines
    QLineEdit* PadNumber;     // the pads' number, beside it
    QLineEdit* NetEdit;       // 网络: a KiCad board's net of the pads; empty: none
    QCheckBox* HalftoneBox;   // 半色调: the picture's greys as a half-tone, where the format holds outlines
    QDoubleSpinBox* CellBox;  // the half-tone's cell in mm; its least value reads 默认, the screen's own; with 半色调
    QComboBox* SideBox;       // 板面: 正面 (front), 反面 (back) of a board drawn as made; else disabled

signals:
    // The user changed a choice of the bar.
    void choicesChanged();

private:
    struct Counted {
        std::shared_ptr<const PreviewScene> scene;
        QString facts;
        QStringList warnings;
        std::optional<Nanometres> width;   // of the outlines, in nm
        std::optional<Nanometres> height;
    };
    void startCounting();
    // The facts and the scene of an artwork of several layers, the board maker's work done.
    static Counted countLayers(const std::shared_ptr<const PreviewScene>& followed,
                               const std::shared_ptr<std::atomic<bool>>& stop);
    // The facts and the scene of a half-tone: its screen, as written.
    static Counted countHalftone(const std::shared_ptr<const PreviewScene>& followed);
    void countingDone();
    void barChanged();
    void enableBar();
    // The window's parts, made by the constructor in this order.
    void makeCanvasAndLabels();
    void makeBarBoxes();
    void makeFabBoxes();
    void makePadBoxes();
    void makeHalftoneBoxes();
    QHBoxLayout* barRow();
    QHBoxLayout* fabRow();
    QHBoxLayout* padsRow();
    void connectBar();

    bool drawnAtPitch_ = false;
    // The choices of the boxes that a format or a picture can disable, kept while they show the board instead.
    ShapeKind shapesChosen_ = ShapeKind::Outlines;
    bool curvesChosen_ = false;
    int sizeChosen_ = 0;
    std::optional<Nanometres> boardWidthNm_;  // the outlines' width as last counted
    bool showingChoices_ = false;  // the bar is being set, not changed by the user
    QStringList warningsAtOnce_;  // the warnings known from the request alone
    QStringList counted_;         // and those of the last count

    std::shared_ptr<const PreviewScene> followed_;  // the last picture and request followed (its box not yet known)
    std::shared_ptr<const PreviewScene> scene_;     // what is shown
    QFutureWatcher<Counted> counting_;
    std::shared_ptr<std::atomic<bool>> stopCounting_;  // ends the count under way when something else is followed
};

}  // namespace tessoval
