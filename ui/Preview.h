// The preview window: the board as the engine will write it, with its size and what board makers can make of it.
#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <atomic>
#include <memory>

#include "platform/picture/Picture.h"
#include "ui/PreviewDrawing.h"

namespace tessoval {

// What the preview shows: a picture (sharing its pixels with the picture area) and what to make of it.
struct PreviewScene {
    Picture picture;
    BoardRequest request;
    BoardBox board;  // what fitting shows
};

// The drawing: black, the tracks in the layer's colour. The wheel zooms about the cursor, a drag pans, a double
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
    };
    void viewChanged();
    void startDrawing();
    void drawingDone();

    std::shared_ptr<const PreviewScene> scene_;
    BoardView view_;
    bool fitted_ = true;
    QImage drawing_;
    std::shared_ptr<const PreviewScene> drawingScene_;
    BoardView drawingView_;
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
    // (another layer) the view stays.
    void follow(const Picture& picture, const BoardRequest& request);
    // Whether the facts and drawing are of what was last followed.
    bool isUpToDate() const;

    PreviewCanvas* Canvas;
    QLabel* Facts;    // track count, board size, the Protel file's size; or why there is no board or no ink
    QLabel* Warning;  // what board makers cannot make, in red; hidden when nothing

private:
    struct Counted {
        std::shared_ptr<const PreviewScene> scene;
        QString facts;
    };
    void startCounting();
    void countingDone();

    std::shared_ptr<const PreviewScene> followed_;  // the last picture and request followed (its box not yet known)
    std::shared_ptr<const PreviewScene> scene_;     // what is shown
    QFutureWatcher<Counted> counting_;
    std::shared_ptr<std::atomic<bool>> stopCounting_;  // ends the count under way when something else is followed
};

}  // namespace tessoval
