// The memo and the spin edit: the controls that hold text the user reads or types.
#include "widgets/Controls.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

namespace tessoval {

// Two text controls, each keeping its state where Qt can't supply it or where the text itself is
// the state. The memo is read-only and unwrapped, so one scroll step is one line; its first shown
// line comes from the scroll bar while visible and from topLine_ while hidden, and showEvent
// carries the latter over to the bar. The spin edit stores no number: value() parses the line edit
// each time, and buttons, arrow keys and typing all end in that text, whose changes emit
// changed().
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
    // The count feeds the estimate of the last scroll position while the memo is hidden.
    lines_ = static_cast<int>(lines.size());
    topLine_ = 0;
}

int TMemo::visibleLines() const
{
    const int lineHeight = std::max(1, QFontMetrics(font()).lineSpacing());
    // The frame and the document margin take space on both sides: a height of 100 with frame 1 and
    // margin 4 leaves 90, or 6 lines of 15.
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
    // With 20 lines of which 6 fit, a hidden memo stops at 14: from there min(15, 14) stays 14.
    topLine_ = std::min(topLine() + 1, last);
    if (isVisible()) {
        verticalScrollBar()->setValue(topLine_);
        // Read back, since the bar limits the value to its own range.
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
    // Set before textChanged is connected, so construction emits no changed().
    edit_->setText(QString::number(minimum));
    edit_->installEventFilter(this);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    // Clicking an arrow leaves the focus in the line edit, so it does not set off the range
    // correction in eventFilter.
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
    // Empty text, or text that is no int, counts as the minimum; a typed number outside the range
    // is returned as typed.
    return ok ? number : minimum_;
}

void TSpinEdit::setValue(int value)
{
    const QString text = QString::number(clamp(value));
    // Setting the same text again would move the cursor and drop the selection.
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
            // With a range of 1 to 50, a typed 80 differs from its clamped 50, and setValue then
            // writes "50".
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                clamp(value()) != value())
                setValue(value());
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                stepBy(key == Qt::Key_Up ? 1 : -1);
                // The key is used up here and does not reach the line edit.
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
    // The lower button takes the odd pixel: a height of 21 splits into 10 and 11.
    down_->setGeometry(width() - buttonWidth, height() / 2, buttonWidth, height() - height() / 2);
}

}  // namespace tessoval
