// The main window: toolbar, picture area, status bar; picture loading; the program-wide records.
#pragma once

#include <QPointer>
#include <QString>
#include <optional>

#include "widgets/Controls.h"
#include "widgets/Dialogs.h"
#include "settings/LayerStatus.h"
#include "settings/SettingsFile.h"
#include "settings/Values.h"
#include "ui/OptionsFile.h"

namespace tessoval {

class TPcb1;
class TPcb2;
class TPreview;
class TFormAbout;

// Program-wide state, alive for the whole run.
extern ConversionSettings Conversion;
extern ArtworkOptions Artwork;
extern LetteringChoice TypedLettering;  // the 文字 dialog's values
extern BoardChoices Choices;           // the preview bar's: format, shapes, size, mask, crop
extern UsageStatistics Statistics;
extern ColourSteps Steps;
extern TPcb1* Pcb1;
extern TPcb2* Pcb2;
extern TFormAbout* FormAbout;

// The status bar's layer label as the layer status sees it.
class LabelStatus final : public StatusLabel {
public:
    explicit LabelStatus(TLabel* label) : label_(label) {}
    std::string caption() const override { return label_->caption().toStdString(); }
    void setCaption(const std::string& caption) override { label_->setCaption(QString::fromStdString(caption)); }
    void setFontColour(Colour colour) override { label_->setFontColour(TColor{colour}); }

private:
    TLabel* label_;
};

class TPcb1 final : public TForm, public WindowPosition {
    Q_OBJECT
public:
    // Builds the window from its design, then runs FormCreate (a failure there is shown and creation goes on).
    TPcb1();

    TPanel* Panel1;
    // The toolbar, left to right as shown (Exit keeps to the right edge):
    TSpeedButton* SpeedButton1;  // 文件, Ctrl+O: opens a picture through the open dialog
    TSpeedButton* SpeedButton2;  // 转换, Ctrl+S: converts the picture into the file the save dialog names; off
                                 // until a picture is open
    TSpeedButton* SpeedButton3;  // 参数, Ctrl+P: the parameters window (layer, track width, mirror, negative,
                                 // threshold)
    TSpeedButton* SpeedButton4;  // 关于, F1: the About window; its caption's colour moves on with the timer
    TSpeedButton* SpeedButton5;  // 退出, Ctrl+Q: closes the window, which ends the program
    TSpeedButton* SpeedButton6;  // 预览, Ctrl+R: shows the preview of the conversion; on and off with Convert
    TSpeedButton* SpeedButton7;  // 文字, Ctrl+T: the lettering dialog; its text, drawn in a font, becomes the picture
    TPanel* Panel3;
    TBevel* Bevel1;
    TPanel* Panel2;
    TScrollBox* ScrollBox1;
    TImage* Image1;
    TPanel* Panel4;
    TLabel* Label1;
    TPanel* Panel5;
    TLabel* Label2;
    TPanel* Panel7;
    TPanel* Panel6;
    TLabel* Label3;
    TGauge* Gauge1;
    TFileDialog OpenDialog1;
    TFileDialog SaveDialog1;
    TTimer* Timer1;

    void FormCreate();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void Image1DblClick();
    void Panel2DblClick();
    void FormResize();
    void Timer1Timer();
    void Panel7Click();
    void FormClose();

    StatusLabel& layerStatus() { return layerStatus_; }
    // The preview window while it is open, else null.
    TPreview* preview() const;
    // Brings an open preview up to date with the picture and the conversion settings.
    void followPreview();
    // Shows the artwork options in the status bar's third pane.
    void showArtworkOptions();
    // What follows the parameters dialog's controls while it is open: the options pane and the preview (which
    // keeps its board while a width of 0 is typed).
    void followParameters();
    // Where the settings file is read and written.
    const std::string& settingsPath() const { return settingsPath_; }
    // The track width the lettering shown was drawn at; empty while the picture is not lettering.
    std::optional<LineWidth> letteringWidth;

    int left() const override { return TForm::left(); }
    int top() const override { return TForm::top(); }
    void setLeft(int left) override { TForm::setLeft(left); }
    void setTop(int top) override { TForm::setTop(top); }

protected:
    // A picture file dropped on the window opens as the Open command would.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildLayout();
    void connectHandlers();

    LabelStatus layerStatus_;
    std::string settingsPath_;
    QPointer<QWidget> preview_;  // a TPreview; cleared when it is gone
    // The statistics as start-up read them: what this run adds is counted from here at close.
    UsageStatistics statisticsAtStartUp_;
};

// The artwork options that are set, as the status bar shows them: "镜像 反相 阈值 128"; empty with none set.
QString ArtworkOptionsText(const ArtworkOptions& artwork);

// Where a window whose frame is `frame` opens beside its owner's frame: to its right, top edges level, where the
// available area has room; else over the owner. Kept inside the available area where it fits there.
QPoint PlaceBeside(const QRect& ownerFrame, const QSize& frame, const QRect& available);

// Lets the user choose a picture, then opens it.
void LoadPicture(TPcb1& window);
// Shows the picture and fits the window around it, up to the available area of its screen (beyond it the
// picture area scrolls); the name is kept as the Open dialog's, so Convert proposes the board's name from it.
void OpenPicture(TPcb1& window, const QString& fileName);
// Draws the lettering at the track width and shows it as if a picture named "文字" in the documents folder had
// been opened; keeps the values in TypedLettering. A failure (LetteringError) changes nothing.
void ShowLettering(TPcb1& window, const LetteringChoice& choice);

}  // namespace tessoval
