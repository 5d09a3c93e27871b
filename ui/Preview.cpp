// The preview window.
#include "ui/Preview.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include "platform/gui/Colours.h"
#include "platform/io/OutputSink.h"
#include "platform/picture/PictureBoard.h"

namespace tessoval {
namespace {

// Zoom limits: from a quarter of the fitted size to 256 pixels per picture pixel.
constexpr double kZoomOutBelowFit = 4;
constexpr double kMostPixelsPerPicturePixel = 256;
constexpr double kWheelStep = 1.25;  // per notch

bool SameRequest(const BoardRequest& a, const BoardRequest& b)
{
    return a.settings == b.settings && a.artwork == b.artwork && a.format == b.format;
}

bool SamePicture(const Picture& a, const Picture& b)
{
    return a.image().cacheKey() == b.image().cacheKey() && a.kind() == b.kind();
}

// Thrown from the percentage listener to end a count that is no longer wanted.
struct CountStopped {};

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

PreviewCanvas::PreviewCanvas(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    setMinimumSize(120, 80);
    setToolTip(QString::fromUtf8("滚轮缩放，拖动平移，双击或 Home 键显示全部"));
    connect(&watcher_, &QFutureWatcher<Drawing>::finished, this, &PreviewCanvas::drawingDone);
}

PreviewCanvas::~PreviewCanvas()
{
    // A drawing still being made keeps its own share of the picture; it is simply not shown.
    watcher_.disconnect(this);
}

void PreviewCanvas::setScene(std::shared_ptr<const PreviewScene> scene, bool fit)
{
    scene_ = std::move(scene);
    if (stopDrawing_)
        stopDrawing_->store(true);
    // A drawing of another scene is never shown; letting it go lets its picture go too.
    drawing_ = QImage();
    drawingScene_.reset();
    if (fit)
        this->fit();
    else
        viewChanged();
}

void PreviewCanvas::setView(const BoardView& view)
{
    view_ = view;
    fitted_ = false;
    viewChanged();
}

void PreviewCanvas::fit()
{
    if (scene_)
        view_ = FitView(scene_->board, size());
    fitted_ = true;
    viewChanged();
}

void PreviewCanvas::zoomAbout(QPointF pixel, double factor)
{
    if (!scene_)
        return;
    const double fitted = FitView(scene_->board, size()).scale;
    const double most = kMostPixelsPerPicturePixel / std::max<double>(scene_->request.settings.width, 1);
    const double scale = std::clamp(view_.scale * factor, std::min(fitted / kZoomOutBelowFit, most), most);
    const double x = view_.left + pixel.x() / view_.scale;
    const double y = view_.top - pixel.y() / view_.scale;
    setView({scale, x - pixel.x() / scale, y + pixel.y() / scale});
}

bool PreviewCanvas::drawingIsCurrent() const
{
    return !drawing_.isNull() && drawingScene_ == scene_ && drawingView_ == view_ && drawing_.size() == size();
}

void PreviewCanvas::viewChanged()
{
    update();
    if (!drawingIsCurrent())
        startDrawing();
}

void PreviewCanvas::startDrawing()
{
    if (!scene_ || watcher_.isRunning())
        return;  // a drawing under way is followed by another when it is done
    std::shared_ptr<const PreviewScene> scene = scene_;
    const BoardView view = view_;
    const QSize size = this->size();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stopDrawing_ = stop;
    watcher_.setFuture(QtConcurrent::run([scene, view, size, stop]() {
        Drawing drawing{QImage(), scene, view};
        try {
            const PictureInk ink(scene->picture, InkRule(scene->request.artwork));
            drawing.image = DrawBoard(ink, scene->request, view, size, stop.get());
        } catch (const std::exception&) {
            // A picture without pixels to read: the facts line says why; the drawing stays black.
            drawing.image = QImage(size, QImage::Format_RGB32);
            drawing.image.fill(Qt::black);
        }
        return drawing;
    }));
}

void PreviewCanvas::drawingDone()
{
    Drawing done = watcher_.result();
    if (done.scene == scene_ && !done.image.isNull()) {
        drawing_ = std::move(done.image);
        drawingScene_ = std::move(done.scene);
        drawingView_ = done.view;
        update();
    }
    if (!drawingIsCurrent())
        startDrawing();
    else
        emit drawn();
}

void PreviewCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (drawing_.isNull() || drawingScene_ != scene_)
        return;
    // The last drawing where the present view puts it, until the drawing of this view is ready.
    const double factor = view_.scale / drawingView_.scale;
    const QRectF target((drawingView_.left - view_.left) * view_.scale, (view_.top - drawingView_.top) * view_.scale,
                        drawing_.width() * factor, drawing_.height() * factor);
    painter.drawImage(target, drawing_);
}

void PreviewCanvas::resizeEvent(QResizeEvent*)
{
    if (fitted_)
        fit();
    else
        viewChanged();
}

void PreviewCanvas::wheelEvent(QWheelEvent* event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0)
        zoomAbout(event->position(), std::pow(kWheelStep, notches));
    event->accept();
}

void PreviewCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    dragFrom_ = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    const QPointF moved = event->position() - dragFrom_;
    dragFrom_ = event->position();
    setView({view_.scale, view_.left - moved.x() / view_.scale, view_.top + moved.y() / view_.scale});
}

void PreviewCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
}

void PreviewCanvas::mouseDoubleClickEvent(QMouseEvent*)
{
    fit();
}

void PreviewCanvas::keyPressEvent(QKeyEvent* event)
{
    const QPointF middle(width() / 2.0, height() / 2.0);
    switch (event->key()) {
    case Qt::Key_Home:
        fit();
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAbout(middle, kWheelStep);
        break;
    case Qt::Key_Minus:
        zoomAbout(middle, 1 / kWheelStep);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

TPreview::TPreview(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setWindowTitle(QString::fromUtf8("预览"));
    resize(640, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(2);
    Canvas = new PreviewCanvas(this);
    Facts = new QLabel(this);
    Facts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Facts->setContentsMargins(6, 0, 6, 0);
    Warning = new QLabel(this);
    Warning->setWordWrap(true);
    Warning->setContentsMargins(6, 0, 6, 0);
    QPalette palette = Warning->palette();
    palette.setColor(QPalette::WindowText, clRed.toQColor());
    Warning->setPalette(palette);
    Warning->hide();
    layout->addWidget(Canvas, 1);
    layout->addWidget(Facts);
    layout->addWidget(Warning);
    connect(&counting_, &QFutureWatcher<Counted>::finished, this, &TPreview::countingDone);
}

void TPreview::follow(const Picture& picture, const BoardRequest& request)
{
    if (followed_ && SamePicture(followed_->picture, picture) && SameRequest(followed_->request, request))
        return;
    if (followed_ && !SamePicture(followed_->picture, picture)) {
        // The old picture is let go at once rather than when the new one has been counted.
        scene_.reset();
        Canvas->setScene(nullptr, true);
    }
    followed_ = std::make_shared<PreviewScene>(PreviewScene{picture, request, {}});
    if (stopCounting_)
        stopCounting_->store(true);

    QStringList warnings;
    if (std::optional<std::string> warning = WidthWarning(request.settings))
        warnings << Text(*warning);
    if (std::optional<std::string> warning = EdgeCutsWarning(request.settings.layer))
        warnings << QStringLiteral("As a KiCad footprint: ") + Text(*warning);
    Warning->setText(warnings.join('\n'));
    Warning->setVisible(!warnings.isEmpty());
    startCounting();
}

bool TPreview::isUpToDate() const
{
    return scene_ && followed_ && SamePicture(scene_->picture, followed_->picture) &&
           SameRequest(scene_->request, followed_->request) && !counting_.isRunning();
}

void TPreview::startCounting()
{
    if (counting_.isRunning())
        return;  // counted again when this count is done
    std::shared_ptr<const PreviewScene> followed = followed_;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stopCounting_ = stop;
    counting_.setFuture(QtConcurrent::run([followed, stop]() {
        // The facts come from the Protel board itself, written to nowhere: its tracks, their extent and its bytes.
        const Picture& picture = followed->picture;
        BoardRequest protel = followed->request;
        protel.format = OutputFormat::Protel;
        BoardSummary summary;
        Counted counted;
        try {
            DiscardingSink sink(1 << 20);
            summary = WriteBoard(picture, protel, sink, [&stop](int) {
                if (stop->load(std::memory_order_relaxed))
                    throw CountStopped{};
            });
            if (const std::optional<std::string> noInk = NoInkWarning(summary.tracks, protel.artwork)) {
                counted.facts = QStringLiteral("0 tracks\n") + Text(*noInk);
            } else {
                const BoardSize size = SizeOfBoard(summary.extent, protel.settings.width);
                counted.facts = QStringLiteral("%1 tracks, %2, Protel file %3 bytes")
                                    .arg(summary.tracks)
                                    .arg(Text(BoardSizeText(size)))
                                    .arg(summary.bytes);
            }
        } catch (const CountStopped&) {
            return counted;  // no scene: something else is being followed
        } catch (const std::exception& error) {
            counted.facts = QString::fromUtf8(error.what());
            summary.extent = {};
        }
        const BoardBox board = BoxOfBoard(summary.extent, picture.width(), picture.height(), protel.settings.width);
        counted.scene = std::make_shared<PreviewScene>(PreviewScene{picture, followed->request, board});
        return counted;
    }));
}

void TPreview::countingDone()
{
    Counted counted = counting_.result();
    if (!counted.scene || !SamePicture(counted.scene->picture, followed_->picture) ||
        !SameRequest(counted.scene->request, followed_->request)) {
        startCounting();  // followed something else meanwhile
        return;
    }
    const PreviewScene& counts = *counted.scene;
    Facts->setText(counted.facts);
    const bool fit = !scene_ || !SamePicture(scene_->picture, counts.picture) || scene_->board != counts.board;
    scene_ = counted.scene;
    Canvas->setScene(scene_, fit);
}

}  // namespace tessoval
