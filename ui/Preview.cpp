// The preview window.
#include "ui/Preview.h"

#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include "shapes/Crop.h"
#include "formats/Formats.h"
#include "formats/KiCadNames.h"
#include "widgets/Colours.h"
#include "io/OutputSink.h"
#include "pictures/PictureBoard.h"
#include "engine/HalftoneBoard.h"
#include "engine/LayeredBoard.h"
#include "pictures/PictureDarkness.h"
#include "shapes/Drills.h"
#include "formats/LayerNames.h"

namespace tessoval {
namespace {

// Zoom limits: from a quarter of the fitted size to 256 pixels per picture pixel.
constexpr double kZoomOutBelowFit = 4;
constexpr double kMostPixelsPerPicturePixel = 256;
constexpr double kWheelStep = 1.25;  // per notch

bool SameRequest(const BoardRequest& a, const BoardRequest& b)
{
    return a.settings == b.settings && a.artwork == b.artwork && a.format == b.format && a.shapes == b.shapes &&
           a.size == b.size && a.crop == b.crop && a.mask == b.mask && a.name == b.name &&
           a.maskMargin == b.maskMargin && a.pads == b.pads && a.net == b.net && a.curves == b.curves &&
           a.halftone == b.halftone;
}

QString ShownName(OutputFormat format)
{
    const std::string_view shown = InfoOf(format).shown;
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

// A label of the bar for `buddy`, whose shortcut it gives.
QLabel* Caption(QWidget* parent, const char* text, QWidget* buddy)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setBuddy(buddy);
    return label;
}

bool SamePicture(const Picture& a, const Picture& b)
{
    return a.image().key() == b.image().key() && a.kind() == b.kind();
}

// Whether two scenes are of one picture, or of one artwork of several layers.
bool SameArt(const PreviewScene& a, const PreviewScene& b)
{
    return a.layers == b.layers && SamePicture(a.picture, b.picture);
}

// A picture of no pixels, where a scene shows an artwork of several layers.
Picture NoPicture()
{
    return Picture::fromPixels(PixelBuffer());
}

// Thrown from the percentage listener to end a count that is no longer wanted.
struct CountStopped {};

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

// The facts line of a board maker's rules: how many places break them, and the width at which every stroke and
// gap of a picture `width` pixels wide meets them: "JLCPCB: 3 places break the rules; every stroke and gap meets
// them at 41.3 mm wide or more".
QString RulesFacts(const RuleReport& report, const FabPreset& preset, std::int32_t width, bool outlines)
{
    const QString maker = preset.name == "generic" ? QString::fromUtf8("通用") : Text(std::string(preset.title));
    if (!report.broken)
        return maker + QStringLiteral(": the rules are met");
    QString facts = maker + QStringLiteral(": %1 %2 the rules").arg(report.places)
                                .arg(report.places == 1 ? QStringLiteral("place breaks") : QStringLiteral("places break"));
    if (report.pitchNeeded && width > 0 && outlines) {
        // To the hundredth of a mm, rounded up, as 尺寸 takes it.
        const Nanometres size = (Nanometres{width} * *report.pitchNeeded + 9'999) / 10'000 * 10'000;
        facts += QStringLiteral("; every stroke and gap meets them at %1 mm wide or more").arg(Text(MillimetreText(size)));
    } else if (report.fix) {
        facts += QStringLiteral("; ") + Text(*report.fix);
    }
    return facts;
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
    const double pictureMil = scene_->pixelMil();
    const double most = kMostPixelsPerPicturePixel / (pictureMil > 0 ? pictureMil : 1);
    const double scale = std::clamp(view_.scale * factor, std::min(fitted / kZoomOutBelowFit, most), most);
    const double x = view_.left + pixel.x() / view_.scale;
    const double y = view_.top - pixel.y() / view_.scale;
    setView({scale, x - pixel.x() / scale, y + pixel.y() / scale});
}

void PreviewCanvas::setSide(BoardSide side)
{
    side_ = side;
    viewChanged();
}

bool PreviewCanvas::drawingIsCurrent() const
{
    return !drawing_.isNull() && drawingScene_ == scene_ && drawingView_ == view_ && drawing_.size() == size() &&
           drawingSide_ == side_;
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
    const BoardSide side = side_;
    const QSize size = this->size();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stopDrawing_ = stop;
    watcher_.setFuture(QtConcurrent::run([scene, view, side, size, stop]() {
        Drawing drawing{QImage(), scene, view, side};
        try {
            if (scene->asMade()) {
                drawing.image = DrawAsMade(*scene->made, scene->request.artwork.mirror, scene->outlines, side,
                                           view, size, stop.get());
                return drawing;
            }
            if (scene->halftone) {
                drawing.image =
                    DrawHalftone(*scene->halftone, DrawingColour(scene->request), view, size, stop.get());
                return drawing;
            }
            if (scene->layers) {
                if (!scene->made || scene->made->planes().empty())
                    return drawing;  // nothing counted: the facts say why
                // One layer: drawn as a picture of that layer's ink is.
                const LayeredInk::Plane& plane = scene->made->planes().front();
                BoardRequest one = scene->request;
                one.settings.layer = plane.layer;
                one.artwork.negative = false;
                const PlanePicture ink(*scene->made, plane);
                drawing.image = one.shapes == ShapeKind::Tracks ? DrawBoard(ink, one, view, size, stop.get())
                                : one.curves.art ? DrawCurves(ink, one, scene->outlines, view, size, stop.get())
                                                 : DrawOutlines(ink, one, scene->outlines, view, size, stop.get());
                return drawing;
            }
            const PictureInk ink(scene->picture, InkRule(scene->request.artwork));
            drawing.image = scene->request.shapes == ShapeKind::Tracks
                                ? DrawBoard(ink, scene->request, view, size, stop.get())
                            : scene->request.curves.art
                                ? DrawCurves(ink, scene->request, scene->outlines, view, size, stop.get())
                                : DrawOutlines(ink, scene->request, scene->outlines, view, size, stop.get());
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
        drawingSide_ = done.side;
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
    if (drawing_.isNull() || drawingScene_ != scene_ || drawingSide_ != side_)
        return;
    // The last drawing where the present view puts it, until the drawing of this view is ready.
    const double factor = view_.scale / drawingView_.scale;
    const QRectF target((drawingView_.left - view_.left) * view_.scale, (view_.top - drawingView_.top) * view_.scale,
                        drawing_.width() * factor, drawing_.height() * factor);
    painter.drawImage(target, drawing_);
    // Where the board maker's rules are broken, outlined in red, at least a few screen pixels large.
    if (scene_->places.empty() || scene_->request.shapes != ShapeKind::Outlines)
        return;
    const OutlinePlacement& at = scene_->outlines;
    painter.setPen(QPen(clRed.toQColor(), 1));
    painter.setBrush(Qt::NoBrush);
    for (const PlaceBox& box : scene_->places) {
        const double x1 = (box.left * at.pitchMil - view_.left) * view_.scale;
        const double x2 = ((box.right + 1) * at.pitchMil - view_.left) * view_.scale;
        const double y1 = (view_.top - (at.height - box.top) * at.pitchMil) * view_.scale;
        const double y2 = (view_.top - (at.height - box.bottom - 1) * at.pitchMil) * view_.scale;
        QRectF place(QPointF(x1, y1), QPointF(x2, y2));
        if (place.width() < 5)
            place.adjust(-(5 - place.width()) / 2, 0, (5 - place.width()) / 2, 0);
        if (place.height() < 5)
            place.adjust(0, -(5 - place.height()) / 2, 0, (5 - place.height()) / 2);
        painter.drawRect(place.adjusted(-0.5, -0.5, 0.5, 0.5));
    }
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
    makeCanvasAndLabels();
    // The boxes are made in the order Tab visits them: the pads' boxes come before 半色调's.
    makeBarBoxes();
    makeFabBoxes();
    makePadBoxes();
    makeHalftoneBoxes();
    layout->addWidget(Canvas, 1);
    layout->addLayout(barRow());
    layout->addLayout(fabRow());
    layout->addLayout(padsRow());
    layout->addWidget(Facts);
    layout->addWidget(Warning);
    connectBar();
    enableBar();
}

// The drawing, the facts under it and the warning in red, hidden until there is one.
void TPreview::makeCanvasAndLabels()
{
    Canvas = new PreviewCanvas(this);
    Facts = new QLabel(this);
    Facts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long line of outline facts wraps rather than widening the window past the screen.
    Facts->setWordWrap(true);
    Facts->setContentsMargins(6, 0, 6, 0);
    Warning = new QLabel(this);
    Warning->setWordWrap(true);
    Warning->setContentsMargins(6, 0, 6, 0);
    QPalette palette = Warning->palette();
    palette.setColor(QPalette::WindowText, clRed.toQColor());
    Warning->setPalette(palette);
    Warning->hide();
}

// 格式, 形状, 尺寸 and the height beside it, 阻焊开窗 and 裁边.
void TPreview::makeBarBoxes()
{
    FormatBox = new QComboBox(this);
    for (const FormatInfo& row : kFormats)
        FormatBox->addItem(ShownName(row.format), static_cast<int>(row.format));
    FormatBox->setToolTip(QString::fromUtf8("预览和保存的格式"));
    ShapesBox = new QComboBox(this);
    ShapesBox->addItem(QString::fromUtf8("轮廓"));
    ShapesBox->addItem(QString::fromUtf8("轨迹"));
    ShapesBox->addItem(QString::fromUtf8("平滑"));
    SizeBox = new QDoubleSpinBox(this);
    SizeBox->setRange(0, 1000);
    SizeBox->setDecimals(2);
    SizeBox->setSingleStep(0.01);
    SizeBox->setSuffix(QStringLiteral(" mm"));
    SizeBox->setSpecialValueText(QString::fromUtf8("线宽"));
    SizeBox->setToolTip(QString::fromUtf8("图形的宽度；线宽: 每个像素一个线宽"));
    SizeHeight = new QLabel(this);
    MaskBox = new QCheckBox(QString::fromUtf8("阻焊开窗"), this);
    CropBox = new QCheckBox(QString::fromUtf8("裁边"), this);
}

// 板厂 and 外扩.
void TPreview::makeFabBoxes()
{
    FabBox = new QComboBox(this);
    FabBox->addItem(QString::fromUtf8("无"));
    for (const FabPreset& preset : FabPresets())
        FabBox->addItem(preset.name == "generic" ? QString::fromUtf8("通用") : QString::fromUtf8(preset.title.data(), int(preset.title.size())));
    FabBox->setToolTip(QString::fromUtf8("按板厂的规则检查线宽和间距；不合规处以红框标出"));
    MarginBox = new QDoubleSpinBox(this);
    MarginBox->setRange(-0.001, 1);
    MarginBox->setDecimals(3);
    MarginBox->setSingleStep(0.01);
    MarginBox->setSuffix(QStringLiteral(" mm"));
    MarginBox->setSpecialValueText(QString::fromUtf8("默认"));
    MarginBox->setValue(-0.001);
    MarginBox->setToolTip(QString::fromUtf8("阻焊开窗超出铜的距离；默认: 板厂的外扩"));
}

// 焊盘, the pads' number and 网络.
void TPreview::makePadBoxes()
{
    PadsBox = new QCheckBox(QString::fromUtf8("焊盘"), this);
    PadsBox->setToolTip(QString::fromUtf8("KiCad: 每个铜区域一个焊盘，网络可以连接"));
    PadNumber = new QLineEdit(QStringLiteral("1"), this);
    PadNumber->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9_.\\-]{1,16}")), PadNumber));
    PadNumber->setMaximumWidth(PadNumber->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    PadNumber->setToolTip(QString::fromUtf8("焊盘编号"));
    NetEdit = new QLineEdit(this);
    NetEdit->setMaxLength(64);
    NetEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[^\"\\x{0}-\\x{1f}\\x{7f}-\\x{9f}]{0,64}")), NetEdit));
    NetEdit->setPlaceholderText(QStringLiteral("GND"));
    NetEdit->setMaximumWidth(NetEdit->fontMetrics().horizontalAdvance(QStringLiteral("00000000000")));
    NetEdit->setToolTip(QString::fromUtf8("KiCad 电路板: 焊盘的网络；空: 无"));
}

// 半色调, its cell and 板面.
void TPreview::makeHalftoneBoxes()
{
    HalftoneBox = new QCheckBox(QString::fromUtf8("半色调"), this);
    HalftoneBox->setToolTip(QString::fromUtf8("灰度图片印成网点: 每个网点和间距都合板厂的规则"));
    CellBox = new QDoubleSpinBox(this);
    CellBox->setRange(0, 100);
    CellBox->setDecimals(2);
    CellBox->setSingleStep(0.05);
    CellBox->setSuffix(QStringLiteral(" mm"));
    CellBox->setSpecialValueText(QString::fromUtf8("默认"));
    CellBox->setToolTip(QString::fromUtf8("网点的间距；默认: 最小线宽和间距中较大者的 5 倍"));
    SideBox = new QComboBox(this);
    SideBox->addItem(QString::fromUtf8("正面"));
    SideBox->addItem(QString::fromUtf8("反面"));
    SideBox->setToolTip(QString::fromUtf8("多层图形: 电路板的正面，或从背面看的反面（镜像）"));
}

// The bar's first row: 格式, 形状, 尺寸, 阻焊开窗, 裁边.
QHBoxLayout* TPreview::barRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(4);
    row->addWidget(Caption(this, "格式", FormatBox));
    row->addWidget(FormatBox);
    row->addSpacing(6);
    row->addWidget(Caption(this, "形状", ShapesBox));
    row->addWidget(ShapesBox);
    row->addSpacing(6);
    row->addWidget(Caption(this, "尺寸", SizeBox));
    row->addWidget(SizeBox);
    row->addWidget(SizeHeight);
    row->addSpacing(6);
    row->addWidget(MaskBox);
    row->addWidget(CropBox);
    row->addStretch(1);
    return row;
}

// The 板厂 row under it: the board maker whose rules are checked, and the mask opening's margin.
QHBoxLayout* TPreview::fabRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(4);
    row->addWidget(Caption(this, "板厂", FabBox));
    row->addWidget(FabBox);
    row->addSpacing(6);
    row->addWidget(Caption(this, "外扩", MarginBox));
    row->addWidget(MarginBox);
    row->addSpacing(6);
    row->addWidget(HalftoneBox);
    row->addWidget(Caption(this, "网格", CellBox));
    row->addWidget(CellBox);
    row->addSpacing(6);
    row->addWidget(Caption(this, "板面", SideBox));
    row->addWidget(SideBox);
    row->addStretch(1);
    return row;
}

// KiCad's pads on a row of the bar's own, so that the window stays as narrow as before.
QHBoxLayout* TPreview::padsRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(4);
    row->addWidget(PadsBox);
    row->addWidget(PadNumber);
    row->addSpacing(6);
    row->addWidget(Caption(this, "网络", NetEdit));
    row->addWidget(NetEdit);
    row->addStretch(1);
    return row;
}

// Every box of the bar tells barChanged(); 板面 only turns the drawing over.
void TPreview::connectBar()
{
    connect(&counting_, &QFutureWatcher<Counted>::finished, this, &TPreview::countingDone);
    connect(FormatBox, &QComboBox::currentIndexChanged, this, &TPreview::barChanged);
    connect(ShapesBox, &QComboBox::currentIndexChanged, this, &TPreview::barChanged);
    connect(SizeBox, &QDoubleSpinBox::valueChanged, this, &TPreview::barChanged);
    connect(MaskBox, &QCheckBox::toggled, this, &TPreview::barChanged);
    connect(CropBox, &QCheckBox::toggled, this, &TPreview::barChanged);
    connect(FabBox, &QComboBox::currentIndexChanged, this, &TPreview::barChanged);
    connect(MarginBox, &QDoubleSpinBox::valueChanged, this, &TPreview::barChanged);
    connect(PadsBox, &QCheckBox::toggled, this, &TPreview::barChanged);
    connect(HalftoneBox, &QCheckBox::toggled, this, &TPreview::barChanged);
    connect(CellBox, &QDoubleSpinBox::valueChanged, this, &TPreview::barChanged);
    connect(PadNumber, &QLineEdit::editingFinished, this, &TPreview::barChanged);
    connect(NetEdit, &QLineEdit::editingFinished, this, &TPreview::barChanged);
    // The side shown is no choice of the board's: the drawing turns over, the facts stay.
    connect(SideBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        Canvas->setSide(index == 1 ? BoardSide::Back : BoardSide::Front);
    });
}

BoardChoices TPreview::choices() const
{
    BoardChoices choices;
    choices.format = FormatBox->currentIndex() >= 0
                         ? static_cast<OutputFormat>(FormatBox->currentData().toInt())
                         : kFormats[0].format;
    // A disabled box shows what the board is, not what was chosen: the choice is kept for the formats it applies to.
    choices.shapes = shapesChosen_;
    choices.curves = curvesChosen_;
    choices.sizeHundredths = sizeChosen_;
    choices.mask = MaskBox->isChecked();
    choices.crop = CropBox->isChecked();
    const std::span<const FabPreset> presets = FabPresets();
    const int fab = FabBox->currentIndex();
    if (fab >= 1 && fab <= int(presets.size()))
        choices.fab = std::string(presets[static_cast<std::size_t>(fab - 1)].name);
    choices.maskMarginMicrons = MarginBox->value() < 0 ? -1 : static_cast<int>(std::lround(MarginBox->value() * 1000));
    // A number or a net being typed that KiCad cannot take is no choice yet.
    const std::string number = PadNumber->text().toStdString();
    if (PadsBox->isChecked() && !PadNumberFault(number))
        choices.pads = number;
    const std::string net = NetEdit->text().toStdString();
    if (!net.empty() && !NetNameFault(net))
        choices.net = net;
    choices.halftone = HalftoneBox->isChecked();
    choices.cellMicrons = static_cast<int>(std::lround(CellBox->value() * 100)) * 10;
    return choices;
}

void TPreview::setChoices(const BoardChoices& choices)
{
    showingChoices_ = true;
    FormatBox->setCurrentIndex(FormatBox->findData(static_cast<int>(choices.format)));
    ShapesBox->setCurrentIndex(choices.shapes == ShapeKind::Tracks ? 1 : choices.curves ? 2 : 0);
    SizeBox->setValue(choices.sizeHundredths / 100.0);
    MaskBox->setChecked(choices.mask);
    CropBox->setChecked(choices.crop);
    int fab = 0;
    const std::span<const FabPreset> presets = FabPresets();
    for (std::size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == choices.fab)
            fab = static_cast<int>(i) + 1;
    FabBox->setCurrentIndex(fab);
    MarginBox->setValue(choices.maskMarginMicrons < 0 ? MarginBox->minimum() : choices.maskMarginMicrons / 1000.0);
    PadsBox->setChecked(!choices.pads.empty());
    PadNumber->setText(choices.pads.empty() ? QStringLiteral("1") : QString::fromStdString(choices.pads));
    NetEdit->setText(QString::fromStdString(choices.net));
    HalftoneBox->setChecked(choices.halftone);
    CellBox->setValue(choices.cellMicrons / 1000.0);
    shapesChosen_ = choices.shapes;
    curvesChosen_ = choices.curves;
    sizeChosen_ = choices.sizeHundredths;
    showingChoices_ = false;
    enableBar();
}

void TPreview::setPictureDrawnAtPitch(bool atPitch)
{
    drawnAtPitch_ = atPitch;
    enableBar();
}

void TPreview::barChanged()
{
    if (showingChoices_)
        return;  // setChoices takes the choices as a whole and shows them
    // Only a box the user can change holds a choice; a disabled one shows the board.
    if (ShapesBox->isEnabled()) {
        shapesChosen_ = ShapesBox->currentIndex() == 1 ? ShapeKind::Tracks : ShapeKind::Outlines;
        curvesChosen_ = ShapesBox->currentIndex() == 2;
    }
    if (SizeBox->isEnabled())
        sizeChosen_ = static_cast<int>(std::lround(SizeBox->value() * 100));
    enableBar();
    emit choicesChanged();
}

void TPreview::enableBar()
{
    const FormatShapes held = InfoOf(choices().format).shapes;
    const bool both = held.tracks && held.outlines;
    // A half-tone is of one picture, in a format of outlines: its own shapes, never cropped, masked or pads.
    HalftoneBox->setEnabled(held.outlines && !(followed_ && followed_->layers));
    const bool halftone = HalftoneBox->isEnabled() && HalftoneBox->isChecked();
    CellBox->setEnabled(halftone);
    ShapesBox->setEnabled(both && !halftone);
    const bool outlines = halftone || !held.tracks || (held.outlines && shapesChosen_ == ShapeKind::Outlines);
    SizeBox->setEnabled(outlines && !drawnAtPitch_);
    SizeHeight->setVisible(outlines);
    {
        // What the boxes show where they cannot be changed: the shape the format holds; 线宽 for tracks, the
        // board's own width for lettering. Showing it is no choice of the user's.
        const QSignalBlocker shapes(ShapesBox);
        const QSignalBlocker size(SizeBox);
        ShapesBox->setCurrentIndex(!outlines ? 1 : curvesChosen_ && both && !halftone ? 2 : 0);
        if (SizeBox->isEnabled() || !outlines)
            SizeBox->setValue(SizeBox->isEnabled() ? sizeChosen_ / 100.0 : 0.0);
        else if (boardWidthNm_)
            SizeBox->setValue(std::clamp(double(*boardWidthNm_) / kNanometresPerMm, 0.01, SizeBox->maximum()));
    }
    const LayerCode layer = followed_ ? followed_->request.settings.layer : LayerCode{1};
    MaskBox->setEnabled((layer == 1 || layer == 6) && !halftone);
    CropBox->setEnabled(!halftone);
    MarginBox->setEnabled(MaskBox->isEnabled() && MaskBox->isChecked() && outlines);
    PadsBox->setEnabled(held.pads && (layer == 1 || layer == 6) && outlines && !halftone);
    PadNumber->setEnabled(PadsBox->isEnabled() && PadsBox->isChecked());
    NetEdit->setEnabled(PadNumber->isEnabled() && held.net);
    SideBox->setEnabled(followed_ && followed_->asMade());
}

void TPreview::follow(const Picture& picture, const BoardRequest& request, bool maskChosen)
{
    QStringList warnings;
    const bool tracks = request.shapes == ShapeKind::Tracks;
    if (tracks) {
        if (std::optional<std::string> warning = WidthWarning(request.settings, request.format))
            warnings << Text(*warning);
        if (InfoOf(request.format).edgeCutsInKiCad)
            if (std::optional<std::string> warning = EdgeCutsWarning(request.settings.layer))
                warnings << QStringLiteral("As a KiCad footprint: ") + Text(*warning);
    }
    // Gerber writes the mask as a file of the set.
    if (maskChosen && InfoOf(request.format).mask == HeldIn::Nowhere &&
        (request.settings.layer == 1 || request.settings.layer == 6))
        warnings << QStringLiteral("No mask in this format");
    warningsAtOnce_ = warnings;
    const std::string fab = choices().fab;
    if (followed_ && !followed_->layers && SamePicture(followed_->picture, picture) &&
        SameRequest(followed_->request, request) && followed_->fab == fab) {
        if (!counting_.isRunning() && scene_ && SameRequest(scene_->request, request)) {
            Warning->setText((warningsAtOnce_ + counted_).join('\n'));
            Warning->setVisible(!Warning->text().isEmpty());
        }
        return;
    }
    if (followed_ && (followed_->layers || !SamePicture(followed_->picture, picture))) {
        // The old picture is let go at once rather than when the new one has been counted.
        scene_.reset();
        Canvas->setScene(nullptr, true);
    }
    followed_ = std::make_shared<PreviewScene>(PreviewScene{picture, request, {}, {}, fab, {}, {}, {}});
    if (stopCounting_)
        stopCounting_->store(true);
    enableBar();
    Warning->setText(warnings.join('\n'));
    Warning->setVisible(!warnings.isEmpty());
    startCounting();
}

void TPreview::followLayers(std::shared_ptr<const LayeredInk> layers, const BoardRequest& request)
{
    warningsAtOnce_.clear();
    const std::string fab = choices().fab;
    if (followed_ && followed_->layers == layers && SameRequest(followed_->request, request) && followed_->fab == fab)
        return;
    if (followed_ && followed_->layers != layers) {
        // The old artwork is let go at once rather than when the new one has been counted.
        scene_.reset();
        Canvas->setScene(nullptr, true);
    }
    PreviewScene followed{NoPicture(), request, {}, {}, fab, {}, std::move(layers), {}};
    followed_ = std::make_shared<PreviewScene>(std::move(followed));
    if (stopCounting_)
        stopCounting_->store(true);
    enableBar();
    Warning->clear();
    Warning->hide();
    startCounting();
}

bool TPreview::isUpToDate() const
{
    return scene_ && followed_ && SameArt(*scene_, *followed_) &&
           SameRequest(scene_->request, followed_->request) && scene_->fab == followed_->fab && !counting_.isRunning();
}

void TPreview::startCounting()
{
    if (counting_.isRunning())
        return;  // counted again when this count is done
    std::shared_ptr<const PreviewScene> followed = followed_;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stopCounting_ = stop;
    const bool drawnAtPitch = drawnAtPitch_;
    counting_.setFuture(QtConcurrent::run([followed, stop, drawnAtPitch]() {
        if (followed->layers)
            return countLayers(followed, stop);
        if (followed->request.halftone)
            return countHalftone(followed);
        // The facts come from the board itself, written to nowhere: its shapes, their extent and its bytes.
        const Picture& picture = followed->picture;
        const BoardRequest& request = followed->request;
        const bool outlines = request.shapes == ShapeKind::Outlines;
        BoardSummary summary;
        Counted counted;
        std::vector<PlaceBox> places;
        InkBox crop{0, 0, picture.width(), picture.height()};
        try {
            DiscardingSink sink(1 << 20);
            const BoardGeometry geometry = GeometryOf(picture, request);
            summary = WriteBoard(picture, request, geometry, sink, [&stop](int) {
                if (stop->load(std::memory_order_relaxed))
                    throw CountStopped{};
            });
            // Where the board's pixels lie in the picture, for the drawing.
            crop = {geometry.part.left, geometry.part.top, geometry.part.width, geometry.part.height};
            const std::uint64_t shapes = outlines ? summary.outlines.regions : summary.tracks;
            const QString file = QStringLiteral("%1 file %2 bytes").arg(ShownName(request.format)).arg(summary.bytes);
            if (const std::optional<std::string> noInk = NoInkWarning(shapes, request.artwork)) {
                counted.facts = (outlines ? QStringLiteral("0 regions\n") : QStringLiteral("0 tracks\n")) + Text(*noInk);
            } else if (outlines) {
                const OutlineFacts& facts = summary.outlines;
                QString counts = Text(OutlineCountText(facts.regions, facts.holes, facts.corners));
                // Pads are the regions, as KiCad lists them.
                if (request.pads)
                    counts.replace(0, counts.indexOf(QLatin1Char(',')), QStringLiteral("%1 pads").arg(facts.regions));
                if (request.curves.art)
                    counts += QStringLiteral(", %1 curves").arg(facts.curves);
                counted.facts =
                    QStringLiteral("%1, %2, strokes %3 mm, %4")
                        .arg(counts)
                        .arg(Text(OutlineSizeText(summary.width, summary.height, summary.pitch)))
                        .arg(Text(MillimetreText(Nanometres{facts.strokeWidth} * summary.pitch)))
                        .arg(file);
                // With a board maker's rules, their report says what the one stroke warning said.
                if (std::optional<std::string> warning =
                        StrokeWarning(facts.strokeWidth, summary.pitch, request.settings.layer, request.format);
                    warning && followed->fab.empty())
                    counted.warnings << Text(*warning);
                if (request.pads)
                    if (const std::optional<std::string> note = IslandsNote(facts.regions))
                        counted.facts += QLatin1Char('\n') + Text(*note);
            } else {
                const BoardSize size = SizeOfBoard(summary.extent, request.settings.width);
                counted.facts = QStringLiteral("%1 tracks, %2, %3").arg(summary.tracks).arg(Text(BoardSizeText(size))).arg(file);
            }
            if (outlines) {
                counted.width = Nanometres{summary.width} * summary.pitch;
                counted.height = Nanometres{summary.height} * summary.pitch;
            }
            // A board without ink breaks no rule: its facts say why it is empty.
            if (const FabPreset* preset = FabPresetNamed(followed->fab); preset && shapes != 0) {
                RuleCheck check;
                check.preset = preset;
                check.drawnAtPitch = drawnAtPitch;
                const RuleReport report = CheckBoardRules(PictureInk(picture, InkRule(request.artwork)), request, check);
                counted.facts += QChar('\n') + RulesFacts(report, *preset, summary.width, outlines);
                // Each message's first line, without the list of places the drawing outlines.
                for (const std::string& message : report.messages) {
                    std::string first = message.substr(0, message.find('\n'));
                    if (first.ends_with(':'))
                        first.pop_back();
                    counted.warnings << Text(first);
                }
                if (report.note)
                    counted.warnings << Text(*report.note);
                places = report.convertedBoxes;
            }
        } catch (const CountStopped&) {
            return counted;  // no scene: something else is being followed
        } catch (const std::exception& error) {
            counted.facts = QString::fromUtf8(error.what());
            summary = {};
            crop = {0, 0, picture.width(), picture.height()};
        }
        PreviewScene scene{picture, request, {}, {}, followed->fab, std::move(places), {}, {}};
        if (outlines) {
            const double pitchMil = summary.pitch > 0 ? double(summary.pitch) / kNanometresPerMil
                                                      : double(std::max<LineWidth>(request.settings.width, 1));
            scene.outlines = {crop.left, crop.top, summary.width, summary.height, pitchMil};
            if (summary.width == 0)  // no board: the picture's area, black
                scene.outlines = {0, 0, 0, 0, pitchMil};
            scene.board = summary.width > 0 ? BoxOfOutlines(scene.outlines)
                                            : BoxOfOutlines({0, 0, picture.width(), picture.height(), pitchMil});
        } else {
            // The tracks are drawn as the whole picture gives them; a crop only moves the board.
            TrackExtent extent = summary.extent;
            if (request.crop && !extent.empty()) {
                extent.left += crop.left;
                extent.right += crop.left;
                extent.top += crop.top;
                extent.bottom += crop.top;
            }
            scene.board = BoxOfBoard(extent, picture.width(), picture.height(), request.settings.width);
        }
        counted.scene = std::make_shared<PreviewScene>(std::move(scene));
        return counted;
    }));
}

void TPreview::countingDone()
{
    Counted counted = counting_.result();
    if (!counted.scene || !SameArt(*counted.scene, *followed_) ||
        !SameRequest(counted.scene->request, followed_->request)) {
        startCounting();  // followed something else meanwhile
        return;
    }
    const PreviewScene& counts = *counted.scene;
    Facts->setText(counted.facts);
    counted_ = counted.warnings;
    Warning->setText((warningsAtOnce_ + counted_).join('\n'));
    Warning->setVisible(!Warning->text().isEmpty());
    SizeHeight->setText(counted.height ? QString::fromUtf8("× %1 mm").arg(Text(MillimetreText(*counted.height)))
                                       : QString());
    boardWidthNm_ = counted.width;
    enableBar();
    if (counted.scene->fab != followed_->fab) {
        startCounting();  // another board maker chosen meanwhile
        return;
    }
    const bool fit = !scene_ || !SameArt(*scene_, counts) || scene_->board != counts.board;
    scene_ = counted.scene;
    Canvas->setScene(scene_, fit);
}

TPreview::Counted TPreview::countHalftone(const std::shared_ptr<const PreviewScene>& followed)
{
    const Picture& picture = followed->picture;
    const BoardRequest& request = followed->request;
    Counted counted;
    PreviewScene scene{picture, request, {}, {}, followed->fab, {}, {}, {}};
    BoardSummary summary;
    try {
        const PictureDarkness darkness(picture, request.artwork.negative);
        const BoardLayout layout = HalftoneLayout(picture.width(), picture.height(), request);
        DiscardingSink sink(1 << 20);
        summary = WriteHalftoneBoard(darkness, request, sink);
        scene.halftone = std::make_shared<HalftoneShapes>(ShapesOfHalftone(
            darkness, layout.width, layout.height, layout.pitch, *request.halftone, request.artwork.mirror));
        counted.facts = QStringLiteral("%1, %2, %3 file %4 bytes")
                            .arg(Text(HalftoneText(summary.halftone, request)))
                            .arg(Text(OutlineSizeText(summary.width, summary.height, summary.pitch)))
                            .arg(ShownName(request.format))
                            .arg(summary.bytes);
        // The rules hold by construction: the checker has nothing to find in circles it did not draw from pixels.
        if (const FabPreset* preset = FabPresetNamed(followed->fab))
            counted.facts += QStringLiteral("\n%1 is a half-tone, not checked: its dots, gaps, holes and webs meet "
                                            "%2's rules by construction")
                                 .arg(Text(std::string(ArtLayerName(request.settings.layer))))
                                 .arg(Text(std::string(preset->title)));
        if (summary.halftone.dots == 0 && summary.halftone.solids == 0)
            counted.warnings << QStringLiteral("No grey in the picture darker than the smallest dot");
        counted.width = Nanometres{summary.width} * summary.pitch;
        counted.height = Nanometres{summary.height} * summary.pitch;
    } catch (const std::exception& error) {
        counted.facts = QString::fromUtf8(error.what());
        summary = {};
    }
    const double pitchMil = summary.pitch > 0 ? double(summary.pitch) / kNanometresPerMil
                                              : double(std::max<LineWidth>(request.settings.width, 1));
    scene.outlines = {0, 0, summary.width, summary.height, pitchMil};
    scene.board = BoxOfOutlines({0, 0, summary.width > 0 ? summary.width : picture.width(),
                                 summary.width > 0 ? summary.height : picture.height(), pitchMil});
    counted.scene = std::make_shared<PreviewScene>(std::move(scene));
    return counted;
}

TPreview::Counted TPreview::countLayers(const std::shared_ptr<const PreviewScene>& followed,
                                        const std::shared_ptr<std::atomic<bool>>& stop)
{
    const BoardRequest& request = followed->request;
    const LayeredInk& art = *followed->layers;
    Counted counted;
    // The board maker's work on a copy of the planes, then the board as the format gets it.
    auto made = std::make_shared<LayeredInk>(art);
    // As the engine does it (the openings grown by the margin, silkscreen kept the maker's clearance from them);
    // where it refuses the request, which its write below reports, as drawn.
    std::uint64_t silkscreenCut = 0;
    try {
        silkscreenCut = MakeAsTheBoardMakerDoes(*made, request);
    } catch (const std::exception&) {
        silkscreenCut = MakeAsTheBoardMakerDoes(*made, request.mask, 0);
    }
    made->sortBottomUp();
    const InkBox box = request.crop ? UnionOfInk(*made, request.artwork.mirror)
                                    : InkBox{0, 0, made->width(), made->height()};
    std::int64_t pitch = std::int64_t{std::max<LineWidth>(request.settings.width, 1)} * kNanometresPerMil;
    if (request.shapes == ShapeKind::Outlines && !made->planes().empty()) {
        BoardRequest plain = request;
        plain.mask = false;
        plain.settings.layer = made->planes().front().layer == kDrills ? LayerCode{1} : made->planes().front().layer;
        try {
            pitch = LayoutOf(std::max(box.width, 1), std::max(box.height, 1), plain).pitch;
        } catch (const std::exception&) {
            // The engine's write below says what is wrong.
        }
    }
    QStringList facts;
    const PercentListener stopper = [&stop](int) {
        if (stop->load(std::memory_order_relaxed))
            throw CountStopped{};
    };
    try {
        LayeredInk written = art;
        QString file;
        BoardSummary summary;
        if (InfoOf(request.format).layers == HeldIn::Set) {
            const LayeredSet set = PrepareLayeredSet(written, request);
            std::vector<std::unique_ptr<DiscardingSink>> sinks;
            for (std::size_t i = 0; i < set.layers.size(); ++i)
                sinks.push_back(std::make_unique<DiscardingSink>(1 << 20));
            const std::vector<BoardSummary> each = WriteLayeredSet(
                written, request, [&sinks](std::size_t i) -> OutputSink& { return *sinks[i]; }, stopper);
            for (const BoardSummary& one : each)
                summary.bytes += one.bytes;
            summary.layers = each.size();
            // The set's files as Convert writes them: a file a layer, the drill file for holes, the job file.
            const std::size_t files = each.size() + (set.drilled ? 1 : 0) + 1;
            file = QStringLiteral("Gerber set of %1 files, its layers %2 bytes").arg(files).arg(summary.bytes);
        } else {
            DiscardingSink sink(1 << 20);
            summary = WriteLayeredBoard(written, request, sink, stopper);
            file = QStringLiteral("%1 file %2 bytes").arg(ShownName(request.format)).arg(summary.bytes);
        }
        facts << QStringLiteral("%1 %2, %3, %4")
                     .arg(made->planes().size())
                     .arg(made->planes().size() == 1 ? QStringLiteral("layer") : QStringLiteral("layers"))
                     .arg(Text(OutlineSizeText(box.width, box.height, pitch)))
                     .arg(file);
    } catch (const CountStopped&) {
        return {};
    } catch (const std::exception& error) {
        facts << QString::fromUtf8(error.what());
    }
    const std::optional<QStringList> layers = LayerFacts(*made, pitch, stop.get());
    if (!layers)
        return {};
    facts << *layers;
    if (silkscreenCut > 0)
        facts << QStringLiteral("%1 silkscreen pixels cut where the mask is open").arg(silkscreenCut);
    if (const LayeredInk::Plane* board = made->find(kBoardOutline);
        board && EnclosedBackground(board->words, made->wordsPerRow(), made->width(), made->height()) >
                     made->inkPixels(*board))
        counted.warnings << QStringLiteral("Edge.Cuts is drawn as a line: fill the board");
    counted.facts = facts.join(QLatin1Char('\n'));
    if (request.shapes == ShapeKind::Outlines && box.width > 0) {
        counted.width = Nanometres{box.width} * pitch;
        counted.height = Nanometres{box.height} * pitch;
    }

    PreviewScene scene{followed->picture, request, {}, {}, followed->fab, {}, followed->layers, made};
    const double pitchMil = double(pitch) / kNanometresPerMil;
    scene.outlines = {box.left, box.top, box.width, box.height, pitchMil};
    const OutlinePlacement whole{0, 0, made->width(), made->height(), pitchMil};
    if (request.shapes == ShapeKind::Tracks && !DrawnAsMade(*made))
        scene.board = BoxOfBoard({}, made->width(), made->height(), request.settings.width);
    else
        scene.board = BoxOfOutlines(box.width > 0 ? scene.outlines : whole);
    counted.scene = std::make_shared<PreviewScene>(std::move(scene));
    return counted;
}

}  // namespace tessoval
