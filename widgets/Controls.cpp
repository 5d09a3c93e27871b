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
    const QRect exposed = event->rect().intersected(QRect(0, 0, picture_->image().width(), picture_->image().height()));
    if (exposed.isEmpty())
        return;
    QPainter painter(this);
    painter.drawImage(exposed.topLeft(), ShownPart(*picture_, exposed));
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
