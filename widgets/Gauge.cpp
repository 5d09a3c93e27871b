// The gauge: a progress bar that repaints only the part a change of its percentage touches.
#include "widgets/Controls.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QStylePainter>

namespace tessoval {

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

}  // namespace tessoval
