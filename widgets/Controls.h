// The controls the forms are built from, on Qt Widgets, with the behaviour the program relies on: positions and
// sizes in pixels, colours as 0x00BBGGRR, captions, hints, bevels, alignment to the parent's edges.
#pragma once

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "widgets/Colours.h"
#include "pictures/drawn/Images.h"

namespace tessoval {

// The old platform's fonts: "System" (the default interface font), "MS Sans Serif" (the default sans font),
// "Fixedsys" (the fixed-pitch system font).
enum class FontFace { System, SansSerif, Fixedsys };
QFont MakeFont(FontFace face, int pixelHeight, bool bold = false);

// The colour text is drawn in, whatever kind of control it is.
void SetFontColour(QWidget* control, TColor colour);
TColor FontColour(const QWidget* control);
// Fills the control's background with the colour; for a text box (edit, memo) the colour of its text area too.
// Other controls keep the standard colours of the parts they draw themselves, such as a radio button's circle.
void SetBackground(QWidget* control, TColor colour);

// The font narrowed, never below half its width, until the text is at most `room` pixels wide: today's fonts run
// wider than the old System font the sizes were designed for. The font itself when the text fits.
QFont FittedFont(const QFont& font, const QString& text, int room);

// Which edge of its parent a control sticks to; aligned controls are laid out again whenever the parent resizes.
enum class Align { None, Top, Bottom, Left, Right, Client };
void SetAlign(QWidget* control, Align align);
// Lays out the aligned children of `parent` in creation order (a panel's inside its border and bevels).
void AlignControls(QWidget* parent);

// A top-level window whose size is its client area; Left and Top are the outer frame's position.
// A dialog's owner is the window it belongs to: the window manager keeps it above its owner and out of the task
// bar (it is still placed where the form puts it).
class TForm : public QWidget {
    Q_OBJECT
public:
    enum class Border { Sizeable, FixedSingle };
    explicit TForm(Border border, QWidget* owner = nullptr);

    void setCaption(const QString& caption) { setWindowTitle(caption); }
    int clientWidth() const { return width(); }
    int clientHeight() const { return height(); }
    void setClientWidth(int width);
    void setClientHeight(int height);
    void setClientSize(int width, int height);
    // Outer height: the client area and the frame around it.
    void setOuterHeight(int height);
    // The buttons Enter and Esc press: each key acts exactly as a click on its button, the focus moving to the
    // button first (which brings a spin box's typed value into range).
    void setEnterButton(QAbstractButton* button) { enterButton_ = button; }
    void setEscapeButton(QAbstractButton* button) { escapeButton_ = button; }

    int left() const { return frameGeometry().x(); }
    int top() const { return frameGeometry().y(); }
    void setLeft(int left) { move(left, top()); }
    void setTop(int top) { move(left(), top); }

signals:
    void resized();
    void closing();
    void closed();
    void shown();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Border border_;
    QAbstractButton* enterButton_ = nullptr;
    QAbstractButton* escapeButton_ = nullptr;
};

class TPanel : public QWidget {
    Q_OBJECT
public:
    enum class Bevel { None, Lowered, Raised };
    explicit TPanel(QWidget* parent);

    void setBevelOuter(Bevel bevel);
    Bevel bevelOuter() const { return outer_; }
    void setBevelInner(Bevel bevel);
    void setSingleBorder(bool single);
    void setCaption(const QString& caption);
    QString caption() const { return caption_; }
    void setCaptionAlignment(Qt::Alignment alignment);
    void setColour(TColor colour);
    // Pixels taken by the border and bevels on each side.
    int edgeWidth() const;
    // The font the caption is drawn in: the panel's, narrowed where the caption is wider than the inside.
    QFont captionFont() const;

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Bevel outer_ = Bevel::Raised;
    Bevel inner_ = Bevel::None;
    bool single_ = false;
    QString caption_;
    Qt::Alignment alignment_ = Qt::AlignCenter;
};

// A toolbar button. It takes the focus from the keyboard (Tab) but not from the mouse; Space clicks it. A
// shortcut (setShortcut) clicks it at once, as the mouse would, and only while it is enabled.
class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent);
    void setCaption(const QString& caption) { setText(caption); }
    void setHint(const QString& hint) { setToolTip(hint); }
    TColor fontColour() const { return FontColour(this); }
    void setFontColour(TColor colour) { SetFontColour(this, colour); }

protected:
    bool event(QEvent* event) override;
};

// A label that sizes itself to its caption (or keeps a fixed size). A caption wider than the room the label has,
// up to its parent's inner right edge (or its own width when fixed), is drawn in a narrowed font, never cut;
// a caption that fits is drawn in the label's own font.
class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent);
    void setCaption(const QString& caption);
    void setAutoSize(bool autoSize) { autoSize_ = autoSize; }
    bool autoSize() const { return autoSize_; }
    // Pixels the caption may take.
    int room() const;
    QString caption() const { return text(); }
    TColor fontColour() const { return FontColour(this); }
    void setFontColour(TColor colour) { SetFontColour(this, colour); }
    void setColour(TColor colour) { SetBackground(this, colour); }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool autoSize_ = true;
    std::optional<QFont> ownFont_;  // the font before any narrowing
};

// A frameless scrolling area for one control at a fixed place: the control keeps that place while it fits, and
// scroll bars appear only in the direction it does not. Clicks on the empty part go to the area's parent.
class TScrollBox : public QScrollArea {
public:
    explicit TScrollBox(QWidget* parent);
    // The parent to give the control that scrolls.
    QWidget* contents() const { return widget(); }
};

// Shows a picture at its natural size and takes the picture's size as its own.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);
    // Loads by the file's extension; on failure throws and keeps the picture it had.
    void loadFromFile(const std::string& path);
    void setPicture(Picture picture);
    const std::optional<Picture>& picture() const { return picture_; }

signals:
    void doubleClicked();
    // Another picture is shown.
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::optional<Picture> picture_;
};

// A sunken line across its width.
class TBevel : public QWidget {
public:
    explicit TBevel(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A progress bar 0..100 that shows the percentage and repaints at once, once, when its value changes.
class TGauge : public QProgressBar {
public:
    explicit TGauge(QWidget* parent);
    // Values outside 0..100 are ignored. Where the whole bar is on the screen already and fills from the left,
    // only what the change touches is painted again: the ends of the bar's filled part and the percentage text.
    void setProgress(int percent);
    int progress() const { return value(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A style draws a few pixels of edge around the filled part's end.
    static constexpr int kEdge = 6;
    // Where the percentage is drawn, with room for its edges: the same for every value.
    QRect labelStrip() const;
    QRegion changedArea(int from, int to) const;
    void forgetParts();
    // Paints a part of the bar that is on the screen already; false where it has to be painted as usual.
    bool paintChange(const QRegion& area);

    bool wholeOnScreen_ = false;  // painted whole since it was last shown, resized or restyled
    mutable int widestText_ = -1;  // the width of "100%" in the bar's font, once measured
    std::vector<QRect> parts_;    // groove, filled part and percentage, while the whole bar is on the screen
    QImage labelGround_[2];       // the bar under the percentage without it, not filled and filled, once drawn
};

class TRadioButton : public QRadioButton {
public:
    explicit TRadioButton(QWidget* parent) : QRadioButton(parent) {}
    void setCaption(const QString& caption) { setText(caption); }
    // The caption's colour; the circle keeps the standard colours, so it and its dot show on any background.
    void setFontColour(TColor colour);
    // Narrows the font until the caption fits the button's width beside the circle.
    void fitCaption();
};

class TCheckBox : public QCheckBox {
public:
    explicit TCheckBox(QWidget* parent) : QCheckBox(parent) {}
    void setCaption(const QString& caption) { setText(caption); }
    bool checked() const { return isChecked(); }
    // The caption's colour; the box keeps the standard colours.
    void setFontColour(TColor colour);
    // Narrows the font until the caption fits the control's width beside the box.
    void fitCaption();
};

class TButton : public QPushButton {
public:
    explicit TButton(QWidget* parent) : QPushButton(parent) {}
    void setCaption(const QString& caption) { setText(caption); }
};

// Read-only multi-line text with a vertical scroll bar.
class TMemo : public QPlainTextEdit {
public:
    explicit TMemo(QWidget* parent);
    void setLines(const QStringList& lines);
    int lineCount() const { return lines_; }
    // The first line shown; scrolling stops once the last line is in view.
    int topLine() const;
    void scrollLineDown();
    // Lines that fit in the view.
    int visibleLines() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int lines_ = 0;
    int topLine_ = 0;
};

// A spin box: arrows and up/down buttons step the value within its range; at most MaxLength characters; text
// that is not a number reads as the minimum; a typed value outside the range stays until the focus leaves the
// box, which brings it into range. changed() runs whenever the text changes.
class TSpinEdit : public QWidget {
    Q_OBJECT
public:
    TSpinEdit(QWidget* parent, int minimum, int maximum, int maxLength);
    int value() const;
    // Shows the value brought into range; the text is replaced (and changed() sent) only when it differs.
    void setValue(int value);
    QString text() const { return edit_->text(); }
    QLineEdit* editor() const { return edit_; }
    void stepBy(int steps) { setValue(value() + steps); }

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int clamp(int value) const;

    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
    int minimum_;
    int maximum_;
};

// A 1000 ms timer running from its creation on.
class TTimer : public QTimer {
public:
    explicit TTimer(QObject* parent);
};

// The time of day in the system's long time format, with seconds and without a time zone.
QString LongTimeText(const QTime& time);

}  // namespace tessoval
