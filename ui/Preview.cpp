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
    watcher_.setFuture(QtConcurrent::run([scene, view, size]() {
        Drawing drawing{QImage(), scene, view};
        try {
            const PictureInk ink(scene->picture, scene->request.artwork.threshold);
            drawing.image = DrawBoard(ink, scene->request, view, size);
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
    if (done.scene == scene_) {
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
}

void TPreview::follow(const Picture& picture, const BoardRequest& request)
{
    const bool samePicture = scene_ && scene_->picture.image().cacheKey() == picture.image().cacheKey() &&
                             scene_->picture.kind() == picture.kind();
    if (samePicture && SameRequest(scene_->request, request))
        return;

    // The facts come from the Protel board itself, written to nowhere: its tracks, their extent and its bytes.
    BoardRequest protel = request;
    protel.format = OutputFormat::Protel;
    BoardSummary summary;
    QString facts;
    bool failed = false;
    try {
        DiscardingSink sink;
        summary = WriteBoard(picture, protel, sink);
    } catch (const std::exception& error) {
        facts = QString::fromUtf8(error.what());
        failed = true;
    }
    if (!failed && summary.tracks == 0) {
        facts = QStringLiteral("0 tracks");
    } else if (!failed) {
        facts = QStringLiteral("%1 tracks, %2, Protel file %3 bytes")
                    .arg(summary.tracks)
                    .arg(Text(BoardSizeText(SizeOfBoard(summary.extent, request.settings.width))))
                    .arg(summary.bytes);
    }
    Facts->setText(facts);

    QStringList warnings;
    if (std::optional<std::string> warning = WidthWarning(request.settings))
        warnings << Text(*warning);
    if (std::optional<std::string> warning = EdgeCutsWarning(request.settings.layer))
        warnings << QStringLiteral("As a KiCad footprint: ") + Text(*warning);
    Warning->setText(warnings.join('\n'));
    Warning->setVisible(!warnings.isEmpty());

    const BoardBox board = BoxOfBoard(summary.extent, picture.width(), picture.height(), request.settings.width);
    const bool fit = !samePicture || board != scene_->board;
    auto scene = std::make_shared<PreviewScene>(PreviewScene{picture, request, board});
    scene_ = scene;
    Canvas->setScene(std::move(scene), fit);
}

}  // namespace tessoval
