// The controls, drawn and behaving as the forms expect.
#include "widgets/Controls.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionProgressBar>
#include <QStylePainter>
#include <QTextBlock>
#include <QTime>
#include <cstring>

namespace tessoval {

namespace {

const char* const kAlignProperty = "tessovalAlign";

// The old "System" font was a raster font; heights it did not have were drawn at its smallest size.
constexpr int kSmallestSystemFont = 11;

void DrawFrame(QPainter& painter, QRect& rect, TPanel::Bevel bevel, const QPalette& palette)
{
    if (bevel == TPanel::Bevel::None)
        return;
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor topLeft = bevel == TPanel::Bevel::Raised ? light : dark;
    const QColor bottomRight = bevel == TPanel::Bevel::Raised ? dark : light;
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    rect.adjust(1, 1, -1, -1);
}

// The caption's colour alone: the indicator beside it keeps the standard colours, so it shows on any background.
void SetCaptionColour(QWidget* control, TColor colour)
{
    QPalette palette = control->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::WindowText, colour.toQColor());
    control->setPalette(palette);
}

}  // namespace

QFont MakeFont(FontFace face, int pixelHeight, bool bold)
{
    QFont font;
    switch (face) {
    case FontFace::System:
        font = QApplication::font();
        pixelHeight = std::max(pixelHeight, kSmallestSystemFont);
        break;
    case FontFace::SansSerif:
        font = QFont(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
        break;
    case FontFace::Fixedsys:
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        break;
    }
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void SetFontColour(QWidget* control, TColor colour)
{
    QPalette palette = control->palette();
    const QColor qt = colour.toQColor();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, qt);
        palette.setColor(group, QPalette::ButtonText, qt);
        palette.setColor(group, QPalette::Text, qt);
    }
    control->setPalette(palette);
}

TColor FontColour(const QWidget* control)
{
    const QColor colour = control->palette().color(QPalette::WindowText);
    return TColor::fromRgb(static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
                           static_cast<std::uint8_t>(colour.blue()));
}

void SetBackground(QWidget* control, TColor colour)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Window, colour.toQColor());
    if (qobject_cast<QAbstractScrollArea*>(control) != nullptr || qobject_cast<QLineEdit*>(control) != nullptr)
        palette.setColor(QPalette::Base, colour.toQColor());
    control->setPalette(palette);
    control->setAutoFillBackground(true);
}

QFont FittedFont(const QFont& font, const QString& text, int room)
{
    const int width = QFontMetrics(font).horizontalAdvance(text);
    if (width <= room)
        return font;
    constexpr int kNarrowest = 50;
    QFont narrowed = font;
    // Start from the proportional guess; glyphs are placed on whole pixels, so step down until it fits.
    for (int stretch = std::clamp(100 * room / std::max(width, 1), kNarrowest, 99); stretch >= kNarrowest;
         --stretch) {
        narrowed.setStretch(stretch);
        if (QFontMetrics(narrowed).horizontalAdvance(text) <= room)
            break;
    }
    return narrowed;
}

void SetAlign(QWidget* control, Align align)
{
    control->setProperty(kAlignProperty, static_cast<int>(align));
    if (control->parentWidget() != nullptr)
        AlignControls(control->parentWidget());
}

void AlignControls(QWidget* parent)
{
    // Panels lay out inside their border and bevels.
    auto* panel = qobject_cast<TPanel*>(parent);
    const int inset = panel != nullptr ? panel->edgeWidth() : 0;
    QRect free = parent->rect().adjusted(inset, inset, -inset, -inset);
    QWidget* client = nullptr;
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child == nullptr || child->isWindow())
            continue;
        const QVariant property = child->property(kAlignProperty);
        if (!property.isValid())
            continue;
        switch (static_cast<Align>(property.toInt())) {
        case Align::None: break;
        case Align::Top:
            child->setGeometry(free.left(), free.top(), free.width(), child->height());
            free.setTop(free.top() + child->height());
            break;
        case Align::Bottom:
            child->setGeometry(free.left(), free.bottom() + 1 - child->height(), free.width(), child->height());
            free.setBottom(free.bottom() - child->height());
            break;
        case Align::Left:
            child->setGeometry(free.left(), free.top(), child->width(), free.height());
            free.setLeft(free.left() + child->width());
            break;
        case Align::Right:
            child->setGeometry(free.right() + 1 - child->width(), free.top(), child->width(), free.height());
            free.setRight(free.right() - child->width());
            break;
        case Align::Client: client = child; break;
        }
    }
    if (client != nullptr)
        client->setGeometry(free.left(), free.top(), std::max(free.width(), 0), std::max(free.height(), 0));
}

TForm::TForm(Border border, QWidget* owner) : QWidget(owner), border_(border)
{
    // A window with an owner is a dialog to the window manager: only a dialog is made transient for its owner.
    Qt::WindowFlags flags = (owner != nullptr ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                            Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
    // The controls sit where the form puts them, in pixels, for captions read left to right: a language that
    // turns Qt's own dialogs right to left (Arabic, Hebrew, Persian) does not mirror what is drawn in them.
    setLayoutDirection(Qt::LeftToRight);
}

void TForm::setClientWidth(int width)
{
    setClientSize(width, height());
}

void TForm::setClientHeight(int height)
{
    setClientSize(width(), height);
}

void TForm::setClientSize(int width, int height)
{
    if (border_ == Border::FixedSingle)
        setFixedSize(width, height);
    else
        resize(width, height);
}

void TForm::setOuterHeight(int height)
{
    setClientHeight(height - (frameGeometry().height() - this->height()));
}

void TForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    AlignControls(this);
    emit resized();
}

void TForm::closeEvent(QCloseEvent* event)
{
    emit closing();
    event->accept();
    emit closed();
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        emit shown();
}

void TForm::keyPressEvent(QKeyEvent* event)
{
    QAbstractButton* button = nullptr;
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            button = enterButton_;
        else if (event->key() == Qt::Key_Escape)
            button = escapeButton_;
    }
    if (button == nullptr || !button->isEnabled() || !button->isVisible()) {
        QWidget::keyPressEvent(event);
        return;
    }
    button->setFocus(Qt::OtherFocusReason);
    button->click();
}

TPanel::TPanel(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
}

void TPanel::setBevelOuter(Bevel bevel)
{
    outer_ = bevel;
    AlignControls(this);
    update();
}

void TPanel::setBevelInner(Bevel bevel)
{
    inner_ = bevel;
    AlignControls(this);
    update();
}

void TPanel::setSingleBorder(bool single)
{
    single_ = single;
    AlignControls(this);
    update();
}

void TPanel::setCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

void TPanel::setCaptionAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

void TPanel::setColour(TColor colour)
{
    SetBackground(this, colour);
}

int TPanel::edgeWidth() const
{
    return (outer_ != Bevel::None ? 1 : 0) + (inner_ != Bevel::None ? 1 : 0) + (single_ ? 1 : 0);
}

QFont TPanel::captionFont() const
{
    return FittedFont(font(), caption_, width() - 2 * edgeWidth());
}

void TPanel::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    QRect rect = this->rect();
    // The frame's lines are walked along the whole panel even where none of them is to be painted; a paint
    // that lies inside the frame, as a control on the panel painting again, leaves them out.
    const int frame = (single_ ? 1 : 0) + (outer_ != Bevel::None ? 1 : 0) + (inner_ != Bevel::None ? 1 : 0);
    if (caption_.isEmpty() && rect.adjusted(frame, frame, -frame, -frame).contains(event->rect()))
        return;
    if (single_) {
        painter.setPen(palette().color(QPalette::Shadow));
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        rect.adjust(1, 1, -1, -1);
    }
    DrawFrame(painter, rect, outer_, palette());
    DrawFrame(painter, rect, inner_, palette());
    if (!caption_.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(captionFont());
        painter.drawText(rect, static_cast<int>(alignment_ | Qt::AlignVCenter) | Qt::TextSingleLine, caption_);
    }
}

void TPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    AlignControls(this);
}

void TPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void TPanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::TabFocus);
}

bool TSpeedButton::event(QEvent* event)
{
    if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
        if (isEnabled())
            click();
        return true;
    }
    return QToolButton::event(event);
}

TLabel::TLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void TLabel::setCaption(const QString& caption)
{
    setText(caption);
    const QFont own = ownFont_.value_or(font());
    const QFont fitted = FittedFont(own, caption, room());
    if (fitted != font()) {
        ownFont_ = own;
        setFont(fitted);
    }
    if (autoSize_)
        adjustSize();
}

int TLabel::room() const
{
    if (!autoSize_)
        return width();
    const QWidget* parent = parentWidget();
    if (parent == nullptr)
        return QWIDGETSIZE_MAX;
    const auto* panel = qobject_cast<const TPanel*>(parent);
    return parent->width() - (panel != nullptr ? panel->edgeWidth() : 0) - x();
}

void TLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

namespace {

// What a scroll box scrolls: as large as its children reach, so it follows the control's size.
class ScrollContents final : public QWidget {
protected:
    void childEvent(QChildEvent* event) override
    {
        if (event->added() && event->child()->isWidgetType())
            event->child()->installEventFilter(this);
        QWidget::childEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            const QRect reach = childrenRect();
            resize(std::max(reach.right() + 1, 0), std::max(reach.bottom() + 1, 0));
        }
        return QWidget::eventFilter(watched, event);
    }
};

}  // namespace

TScrollBox::TScrollBox(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidget(new ScrollContents);
    // The parent's background shows through.
    widget()->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::loadFromFile(const std::string& path)
{
    setPicture(Picture::load(path));
}

void TImage::setPicture(Picture picture)
{
    picture_ = std::move(picture);
    resize(picture_->image().width(), picture_->image().height());
    update();
    emit pictureChanged();
}

void TImage::paintEvent(QPaintEvent* event)
{
    if (!picture_)
        return;
    // Only the exposed part is made ready for drawing, so a large picture costs no more than the window.
    const QRect exposed = event->rect().intersected(picture_->image().rect());
    if (exposed.isEmpty())
        return;
    QPainter painter(this);
    painter.drawImage(exposed.topLeft(), picture_->shownPart(exposed));
}

void TImage::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

TBevel::TBevel(QWidget* parent) : QWidget(parent) {}

void TBevel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int middle = std::max(1, height() / 2);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, middle - 1, width(), middle - 1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, middle, width(), middle);
}

TGauge::TGauge(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    setFormat(QStringLiteral("%p%"));
}

void TGauge::setProgress(int percent)
{
    if (percent < 0 || percent > 100 || percent == value())
        return;
    // The bar is painted here, at once, events being processed or not: the whole bar, or where the whole bar is
    // on the screen already and fills from the left, only the area the change touches.
    const bool fromTheLeft = orientation() == Qt::Horizontal && !invertedAppearance() &&
                             layoutDirection() == Qt::LeftToRight;
    const QRegion changed = wholeOnScreen_ && fromTheLeft ? changedArea(value(), percent) : QRegion(rect());
    setAttribute(Qt::WA_UpdatesDisabled, true);
    setValue(percent);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    if (isVisible())
        repaint(changed);
}

QRect TGauge::labelStrip() const
{
    // The percentage is centred; the widest text is "100%".
    if (widestText_ < 0)
        widestText_ = fontMetrics().horizontalAdvance(QStringLiteral("100%"));
    const int text = widestText_ + 2 * kEdge;
    return QRect((width() - text) / 2, 0, text, height());
}

QRegion TGauge::changedArea(int from, int to) const
{
    // The filled part's end moves from one place to the other; a style draws a few pixels of edge around it.
    const int left = width() * std::min(from, to) / 100 - kEdge;
    const int right = width() * std::max(from, to) / 100 + kEdge;
    QRegion area(QRect(left, 0, right - left + 1, height()));
    area += labelStrip();
    return area & rect();
}

void TGauge::forgetParts()
{
    parts_.clear();
    labelGround_[0] = QImage();
    labelGround_[1] = QImage();
}

void TGauge::paintEvent(QPaintEvent* event)
{
    if (event->rect().contains(rect())) {
        QProgressBar::paintEvent(event);
        wholeOnScreen_ = true;
        forgetParts();
    } else if (!paintChange(event->region())) {
        QProgressBar::paintEvent(event);
    }
}

bool TGauge::paintChange(const QRegion& area)
{
    // The style draws the bar as groove, filled part and percentage, and its lines are walked along the whole
    // paint device, however little of it is to be painted: on a bar across a wide window that costs as much as
    // painting it whole. The groove and the filled part are drawn on a picture of each strip alone that shares
    // the window's pixels, giving the same pixels; the percentage is drawn on the bar. Other styles, and windows
    // not painted in memory at one device pixel a pixel, are painted as usual.
    if (style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
        return false;
    QPoint offset;
    QPaintDevice* device = redirected(&offset);
    if (!device || device->devType() != QInternal::Image)
        return false;
    QImage& window = *static_cast<QImage*>(device);
    if (window.isNull() || !window.isDetached() || window.depth() != 32 || window.devicePixelRatio() != 1.0)
        return false;

    QStyleOptionProgressBar bar;
    initStyleOption(&bar);
    QStyleOptionProgressBar part = bar;
    // Where the groove, the filled part and the percentage go depends on the bar's size, font and style, which
    // stay while the whole bar is on the screen, not on its value: they are asked once.
    if (parts_.empty()) {
        for (QStyle::SubElement element :
             {QStyle::SE_ProgressBarGroove, QStyle::SE_ProgressBarContents, QStyle::SE_ProgressBarLabel})
            parts_.push_back(style()->subElementRect(element, &bar, this));
    }
    const QRect groove = parts_[0];
    const QRect contents = parts_[1];
    uchar* const pixels = window.bits();
    // Under the percentage, away from the filled part's end, the bar looks the same whatever the value, filled or
    // not: what the style drew there once is copied.
    const int end = width() * value() / 100;
    const QRect label = labelStrip();
    for (const QRect& strip : area) {
        const QRect target = strip.translated(-offset) & window.rect();
        if (target.isEmpty())
            continue;
        QImage* ground = nullptr;
        const bool awayFromEnd = end < strip.left() - kEdge || end > strip.right() + kEdge;
        if (strip == label && target.size() == strip.size() && awayFromEnd)
            ground = &labelGround_[end > strip.right() ? 1 : 0];
        if (ground && !ground->isNull()) {
            for (int y = 0; y < target.height(); ++y)
                std::memcpy(window.scanLine(target.y() + y) + target.x() * 4, ground->constScanLine(y),
                            static_cast<std::size_t>(target.width()) * 4);
            continue;
        }
        // The picture begins at the window's top row: the style's gradients run down the bar, and computed from
        // the same rows they give the same colours to the last bit.
        QImage piece(pixels + target.x() * 4, target.width(), target.bottom() + 1, window.bytesPerLine(),
                     window.format());
        QPainter painter(&piece);
        painter.setClipRect(QRect(0, target.y(), target.width(), target.height()));
        painter.translate(-(QPoint(target.x(), 0) + offset));
        part.rect = groove;
        style()->drawControl(QStyle::CE_ProgressBarGroove, &part, &painter, this);
        part.rect = contents;
        style()->drawControl(QStyle::CE_ProgressBarContents, &part, &painter, this);
        if (ground) {
            painter.end();
            *ground = window.copy(target);
        }
    }
    if (bar.textVisible) {
        QPainter painter(this);
        part.rect = parts_[2];
        style()->drawControl(QStyle::CE_ProgressBarLabel, &part, &painter, this);
    }
    return true;
}

void TGauge::changeEvent(QEvent* event)
{
    wholeOnScreen_ = false;
    forgetParts();
    widestText_ = -1;
    QProgressBar::changeEvent(event);
}

void TGauge::resizeEvent(QResizeEvent* event)
{
    wholeOnScreen_ = false;
    forgetParts();
    QProgressBar::resizeEvent(event);
}

void TGauge::showEvent(QShowEvent* event)
{
    wholeOnScreen_ = false;
    forgetParts();
    QProgressBar::showEvent(event);
}

void TGauge::hideEvent(QHideEvent* event)
{
    wholeOnScreen_ = false;
    forgetParts();
    QProgressBar::hideEvent(event);
}

void TRadioButton::setFontColour(TColor colour) { SetCaptionColour(this, colour); }

void TRadioButton::fitCaption()
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const int indicator = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, this) +
                          style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &option, this);
    setFont(FittedFont(font(), text(), width() - indicator));
}

void TCheckBox::setFontColour(TColor colour) { SetCaptionColour(this, colour); }

void TCheckBox::fitCaption()
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this) +
                          style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
    setFont(FittedFont(font(), text(), width() - indicator));
}

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TMemo::setLines(const QStringList& lines)
{
    setPlainText(lines.join(QLatin1Char('\n')));
    lines_ = static_cast<int>(lines.size());
    topLine_ = 0;
}

int TMemo::visibleLines() const
{
    const int lineHeight = std::max(1, QFontMetrics(font()).lineSpacing());
    const int viewHeight = height() - 2 * frameWidth() - 2 * static_cast<int>(document()->documentMargin());
    return std::max(1, viewHeight / lineHeight);
}

int TMemo::topLine() const
{
    return isVisible() ? verticalScrollBar()->value() : topLine_;
}

void TMemo::scrollLineDown()
{
    // A hidden memo has no laid-out scroll bar, so the first line shown is kept here too, and its last value
    // estimated from the lines that fit.
    const int last = isVisible() ? verticalScrollBar()->maximum() : std::max(0, lines_ - visibleLines());
    topLine_ = std::min(topLine() + 1, last);
    if (isVisible()) {
        verticalScrollBar()->setValue(topLine_);
        topLine_ = verticalScrollBar()->value();
    }
}

void TMemo::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    verticalScrollBar()->setValue(topLine_);
}

TSpinEdit::TSpinEdit(QWidget* parent, int minimum, int maximum, int maxLength)
    : QWidget(parent),
      edit_(new QLineEdit(this)),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)),
      minimum_(minimum),
      maximum_(maximum)
{
    edit_->setMaxLength(maxLength);
    edit_->setText(QString::number(minimum));
    edit_->installEventFilter(this);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setFocusPolicy(Qt::NoFocus);
    down_->setFocusPolicy(Qt::NoFocus);
    up_->setAutoRepeat(true);
    down_->setAutoRepeat(true);
    setFocusProxy(edit_);
    connect(edit_, &QLineEdit::textChanged, this, [this] { emit changed(); });
    connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

int TSpinEdit::clamp(int value) const
{
    return std::clamp(value, minimum_, maximum_);
}

int TSpinEdit::value() const
{
    bool ok = false;
    const int number = edit_->text().toInt(&ok);
    return ok ? number : minimum_;
}

void TSpinEdit::setValue(int value)
{
    const QString text = QString::number(clamp(value));
    if (text != edit_->text())
        edit_->setText(text);
}

bool TSpinEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_) {
        // Only a move to another control of the window brings the value into range, not the window losing
        // the focus.
        if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                clamp(value()) != value())
                setValue(value());
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                stepBy(key == Qt::Key_Up ? 1 : -1);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TSpinEdit::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int buttonWidth = 15;
    edit_->setGeometry(0, 0, width() - buttonWidth, height());
    up_->setGeometry(width() - buttonWidth, 0, buttonWidth, height() / 2);
    down_->setGeometry(width() - buttonWidth, height() / 2, buttonWidth, height() - height() / 2);
}

TTimer::TTimer(QObject* parent) : QTimer(parent)
{
    setInterval(1000);
    start();
}

QString LongTimeText(const QTime& time)
{
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    if (!format.contains(QLatin1Char('s')))
        format = QStringLiteral("HH:mm:ss");
    return QLocale::system().toString(time, format.trimmed());
}

}  // namespace tessoval
