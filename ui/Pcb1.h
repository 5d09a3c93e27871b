// The main window: toolbar, picture area, status bar; picture loading; the program-wide records.
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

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
class TLayersRow;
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

// The status bar's layer label as the layer status sees it: the name in the bar's own text colour, the layer's
// colour in the swatch beside it.
class LabelStatus final : public StatusLabel {
public:
    LabelStatus(TLabel* label, QWidget* swatch) : label_(label), swatch_(swatch) {}
    std::string caption() const override { return label_->caption().toStdString(); }
    void setCaption(const std::string& caption) override { label_->setCaption(QString::fromStdString(caption)); }
    void setLayerColour(Colour colour) override;

private:
    TLabel* label_;
    QWidget* swatch_;
};

// How an SVG picture was drawn: to a width in hundredths of a mm (0: its own size), at one pixel a track width.
struct SvgDrawing {
    int hundredths = 0;
    LineWidth width = 1;
    bool operator==(const SvgDrawing&) const = default;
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
    QWidget* LayerSwatch;  // the layer's colour, left of its name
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
    // The preview's 图层 row while the preview is open, else null.
    TLayersRow* layersRow() const;
    // Brings the 图层 row up to date with the picture: its colour table, the SVG's layers.
    void followLayers();
    // Shows the artwork options in the status bar's third pane (in place of what Convert last wrote).
    void showArtworkOptions();
    // Says in the third pane what Convert wrote, "已保存 logo.kicad_mod, 40 414 字节", until the options or the
    // picture change.
    void showSaved(const QString& fileName, std::uint64_t bytes);
    // The colour the layer swatch shows.
    TColor layerColour() const;
    // What follows the parameters dialog's controls while it is open: the options pane and the preview (which
    // keeps its board while a width of 0 is typed).
    void followParameters();
    // Where the settings file is read and written.
    const std::string& settingsPath() const { return settingsPath_; }
    // The track width the lettering shown was drawn at; empty while the picture is not lettering.
    std::optional<LineWidth> letteringWidth;
    // How the SVG picture shown was drawn; empty while the picture is not an SVG.
    std::optional<SvgDrawing> svgDrawn;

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
    void showThirdPane();

    LabelStatus layerStatus_;
    // The common colours of the picture shown (by its pixels' key), counted once a picture.
    std::uint64_t coloursOf_ = 0;
    std::vector<std::uint32_t> colours_;
    QString saved_;       // the file the last Convert wrote, as the third pane names it; empty before
    QString savedBytes_;  // and its size, "40 414"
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
// Shows the picture (an SVG drawn to the preview bar's 尺寸) and fits the window around it, up to the available
// area of its screen (beyond it the picture area scrolls); the name is kept as the Open dialog's, so Convert
// proposes the board's name from it.
void OpenPicture(TPcb1& window, const QString& fileName);
// Draws the SVG picture shown again where the preview bar's 尺寸 (or the width, while 尺寸 is set) has changed
// since it was drawn; returns whether it did (the picture's change then followed the preview).
bool DrawSvgToSize(TPcb1& window);
// Draws the lettering at the track width and shows it as if a picture named "文字" in the documents folder had
// been opened; keeps the values in TypedLettering. The window keeps its size. A failure (LetteringError) changes
// nothing.
void ShowLettering(TPcb1& window, const LetteringChoice& choice);

}  // namespace tessoval
