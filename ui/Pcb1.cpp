// The main window.
#include "ui/Pcb1.h"

#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTime>
#include <algorithm>
#include <thread>

#include "formats/Formats.h"
#include "ui/RunConversion.h"
#include "widgets/Application.h"
#include "settings/LayerTable.h"
#include "ui/OptionsFile.h"
#include "ui/About.h"
#include "ui/Pcb2.h"
#include "ui/LayeredConversion.h"
#include "ui/LayersRow.h"
#include "ui/Preview.h"
#include "ui/TextDialog.h"

namespace tessoval {

ConversionSettings Conversion;
ArtworkOptions Artwork;
LetteringChoice TypedLettering;
BoardChoices Choices;
// As options.conf held them at start-up: the file gets a group of keys only once its values have changed, and
// none at all when it could not be read.
OptionsFileRead OptionsAtStartUp;
UsageStatistics Statistics;
ColourSteps Steps;
TPcb1* Pcb1 = nullptr;
// SpeedButton3Click uses Pcb2 and SpeedButton4Click uses FormAbout without a null check, so both
// dialogs must exist before the toolbar can be used.
TPcb2* Pcb2 = nullptr;
TFormAbout* FormAbout = nullptr;

namespace {

// The smallest client area, which is also the starting size. FormResize and FitWindowAround hold
// to the same two values.
constexpr int kMinClientWidth = 400;
constexpr int kMinClientHeight = 250;

TSpeedButton* MakeSpeedButton(QWidget* parent, QRect place, const char* caption, const char* hint, TColor colour)
{
    auto* button = new TSpeedButton(parent);
    button->setGeometry(place);
    button->setCaption(QString::fromUtf8(caption));
    button->setHint(QString::fromUtf8(hint));
    button->setFont(MakeFont(FontFace::System, 16, true));
    button->setFontColour(colour);
    return button;
}

// The width matters for panes held to the left or right. A Client pane takes the room that is
// left, which is why Panel6 can pass 0.
TPanel* MakePane(QWidget* parent, Align align, int width, TPanel::Bevel outer)
{
    auto* pane = new TPanel(parent);
    pane->resize(width, pane->height());
    pane->setBevelOuter(outer);
    SetAlign(pane, align);
    return pane;
}

TLabel* MakeLabel(QWidget* parent, QPoint place, const char* caption)
{
    auto* label = new TLabel(parent);
    label->move(place);
    label->setCaption(QString::fromUtf8(caption));
    return label;
}

// Keeps a button enabled exactly when another one is.
class EnabledWith final : public QObject {
public:
    // Being a child of the follower, the object is deleted with it, so follower_ stays valid for
    // as long as the filter exists.
    EnabledWith(QWidget* follower, QWidget* leader) : QObject(follower), follower_(follower)
    {
        // The event filter only hears of later changes, so the present state is copied once at the
        // start.
        follower->setEnabled(leader->isEnabled());
        leader->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends EnabledChange after the state has changed, so isEnabled() already gives the new
        // value. The filter is installed on the leader alone, which is a QWidget, so the cast
        // holds.
        if (event->type() == QEvent::EnabledChange)
            follower_->setEnabled(static_cast<QWidget*>(watched)->isEnabled());
        // False lets the leader go on to handle the event itself.
        return false;
    }

private:
    QWidget* follower_;
};

// Keeps a control hidden exactly while another one is shown in its place.
class HiddenWhileShown final : public QObject {
public:
    HiddenWhileShown(QWidget* follower, QWidget* leader) : QObject(follower), follower_(follower)
    {
        follower->setVisible(leader->isHidden());
        leader->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            follower_->setVisible(static_cast<QWidget*>(watched)->isHidden());
        return false;
    }

private:
    QWidget* follower_;
};

}  // namespace

void LabelStatus::setLayerColour(Colour colour)
{
    SetBackground(swatch_, TColor{colour});
}

TPcb1::TPcb1() : TForm(Border::Sizeable), layerStatus_(nullptr, nullptr)
{
    buildLayout();
    layerStatus_ = LabelStatus(Label2, LayerSwatch);
    connectHandlers();
    Guarded([this] { FormCreate(); })();
}

void TPcb1::buildLayout()
{
    setCaption(QStringLiteral("Tessoval v2.0"));
    setFont(MakeFont(FontFace::System, 13));
    setClientSize(kMinClientWidth, kMinClientHeight);
    setMinimumSize(kMinClientWidth, kMinClientHeight);
    move(200, 99);

    Panel1 = new TPanel(this);
    Panel1->resize(kMinClientWidth, 28);
    SetAlign(Panel1, Align::Top);
    SpeedButton1 = MakeSpeedButton(Panel1, {1, 1, 40, 25}, "文件", "打开BMP图形文件", clBlue);
    SpeedButton2 = MakeSpeedButton(Panel1, {58, 1, 55, 25}, "转  换", "转换PCB文件", TColor::fromRgb(128, 0, 255));
    SpeedButton2->setEnabled(false);
    SpeedButton3 = MakeSpeedButton(Panel1, {131, 1, 38, 25}, "参数", "数字参数", clNavy);
    SpeedButton4 = MakeSpeedButton(Panel1, {188, 1, 37, 25}, "关于", "关于本软件", clGreen);
    SpeedButton6 = MakeSpeedButton(Panel1, {243, 1, 37, 25}, "预览", "预览转换结果", clTeal);
    new EnabledWith(SpeedButton6, SpeedButton2);
    SpeedButton7 = MakeSpeedButton(Panel1, {283, 1, 37, 25}, "文字", "输入文字", clMaroon);
    SpeedButton5 = MakeSpeedButton(Panel1, {352, 1, 41, 25}, "退出", "退出软件", clBlue);
    SpeedButton1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    SpeedButton2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    SpeedButton3->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    SpeedButton4->setShortcut(QKeySequence(Qt::Key_F1));
    SpeedButton5->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    SpeedButton6->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    SpeedButton7->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));

    Panel3 = new TPanel(this);
    Panel3->resize(kMinClientWidth, 20);
    Panel3->setBevelOuter(TPanel::Bevel::Lowered);
    SetAlign(Panel3, Align::Bottom);
    Bevel1 = new TBevel(this);
    Bevel1->resize(kMinClientWidth, 3);
    SetAlign(Bevel1, Align::Bottom);

    Panel2 = new TPanel(this);
    Panel2->setSingleBorder(true);
    Panel2->setBevelInner(TPanel::Bevel::Lowered);
    SetAlign(Panel2, Align::Client);
    ScrollBox1 = new TScrollBox(Panel2);
    SetAlign(ScrollBox1, Align::Client);
    Image1 = new TImage(ScrollBox1->contents());
    // (4, 4) in Panel2, whose border and bevels come first.
    Image1->setGeometry(4 - Panel2->edgeWidth(), 4 - Panel2->edgeWidth(), 389, 189);
    Image1->setCursor(Qt::CrossCursor);

    Panel4 = MakePane(Panel3, Align::Left, 80, TPanel::Bevel::Lowered);
    Label1 = MakeLabel(Panel4, {0, 1}, "打开图形");
    Label1->setFontColour(clBlue);
    Panel5 = MakePane(Panel3, Align::Left, 136, TPanel::Bevel::Lowered);
    // The layer's name in the bar's text colour, which every layer's colour is not: the colour is the swatch's.
    auto* swatch = new QFrame(Panel5);
    swatch->setFrameStyle(QFrame::Box | QFrame::Plain);
    swatch->setGeometry(4, 5, 10, 10);
    LayerSwatch = swatch;
    Label2 = MakeLabel(Panel5, {17, 1}, "");
    Panel7 = MakePane(Panel3, Align::Right, 60, TPanel::Bevel::Raised);
    Panel7->setCaption(QString::fromUtf8("   开始"));
    Panel7->setCaptionAlignment(Qt::AlignLeft);
    Panel6 = MakePane(Panel3, Align::Client, 0, TPanel::Bevel::Lowered);
    Label3 = MakeLabel(Panel6, {2, 1}, "");
    Gauge1 = new TGauge(Panel6);
    SetAlign(Gauge1, Align::Client);
    Gauge1->hide();
    // The artwork options are shown where the gauge runs, when it does not.
    new HiddenWhileShown(Label3, Gauge1);

    OpenDialog1.mode = TFileDialog::Mode::Open;
    OpenDialog1.filter = QString::fromUtf8("BMP 图形|*.BMP|全部图形|*.bmp *.dib *.png *.gif *.pbm *.pgm *.ppm *.ico *.cur *.jpg *.jpeg *.svg");
    OpenDialog1.defaultExtension = QStringLiteral("bmp");
    // Opened on every kind of picture, so PNG, JPEG and SVG logos show.
    OpenDialog1.filterIndex = 2;
    OpenDialog1.initialDir = DocumentsFolder();
    SaveDialog1.mode = TFileDialog::Mode::Save;
    SaveDialog1.filter = BoardFileFilters();
    SaveDialog1.defaultExtension = QStringLiteral("Pcb");

    Timer1 = new TTimer(this);
    setAcceptDrops(true);
    AlignControls(this);
}

void TPcb1::connectHandlers()
{
    connect(SpeedButton1, &TSpeedButton::clicked, this, Guarded([this] { SpeedButton1Click(); }));
    connect(SpeedButton2, &TSpeedButton::clicked, this, Guarded([this] { SpeedButton2Click(); }));
    connect(SpeedButton3, &TSpeedButton::clicked, this, Guarded([this] { SpeedButton3Click(); }));
    connect(SpeedButton4, &TSpeedButton::clicked, this, Guarded([this] { SpeedButton4Click(); }));
    connect(SpeedButton5, &TSpeedButton::clicked, this, Guarded([this] { SpeedButton5Click(); }));
    connect(SpeedButton6, &TSpeedButton::clicked, this, Guarded([this] { SpeedButton6Click(); }));
    connect(SpeedButton7, &TSpeedButton::clicked, this, Guarded([this] { SpeedButton7Click(); }));
    connect(Image1, &TImage::pictureChanged, this, Guarded([this] { followPreview(); }));
    connect(this, &TForm::closed, this, [this] {
        if (TPreview* preview = this->preview())
            preview->close();
    });
    connect(Image1, &TImage::doubleClicked, this, Guarded([this] { Image1DblClick(); }));
    connect(Panel2, &TPanel::doubleClicked, this, Guarded([this] { Panel2DblClick(); }));
    connect(Panel7, &TPanel::clicked, this, Guarded([this] { Panel7Click(); }));
    connect(Timer1, &QTimer::timeout, this, Guarded([this] { Timer1Timer(); }));
    connect(this, &TForm::resized, this, Guarded([this] { FormResize(); }));
    connect(this, &TForm::closing, this, Guarded([this] { FormClose(); }));
}

namespace {

// A restored position off every screen (one since unplugged) is brought onto the nearest screen.
void KeepOnAScreen(TForm& window)
{
    std::vector<ScreenRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        screens.push_back({area.x(), area.y(), area.width(), area.height()});
    }
    const QRect frame = window.frameGeometry();
    const ScreenRect placed = PositionOnScreens({window.left(), window.top(), frame.width(), frame.height()}, screens);
    // The window is moved only if PositionOnScreens gave another place, so a position that is
    // already fine stays untouched.
    if (placed.left != window.left() || placed.top != window.top())
        window.move(placed.left, placed.top);
}

}  // namespace

void TPcb1::FormCreate()
{
    settingsPath_ = SettingsFilePath();
    OptionsAtStartUp = ReadOptionsFile(OptionsFilePath(settingsPath_));
    Artwork = OptionsAtStartUp.values.artwork;
    showArtworkOptions();
    TypedLettering = OptionsAtStartUp.values.lettering;
    Choices = OptionsAtStartUp.values.board;
    Layers = OptionsAtStartUp.values.layers;
    if (OptionsAtStartUp.warning)
        DialogSeam::current().showError(TApplication::instance().title(), FromPath(*OptionsAtStartUp.warning));
    try {
        StartUpSettings(settingsPath_, *this, Conversion, Statistics, Steps, layerStatus_, statisticsAtStartUp_);
    } catch (...) {
        KeepOnAScreen(*this);
        throw;
    }
    KeepOnAScreen(*this);
}

void TPcb1::SpeedButton1Click()
{
    LoadPicture(*this);
}

void TPcb1::SpeedButton2Click()
{
    RunConversion(*this);
}

void TPcb1::SpeedButton3Click()
{
    if (const LayerRow* row = LayerTable::find(Conversion.layer)) {
        // Checking a button runs its click handler; one already checked is left alone.
        TRadioButton* button = Pcb2->radioButton(row->dialogButton);
        if (!button->isChecked())
            button->setChecked(true);
    }
    Pcb2->SpinEdit1->setValue(Conversion.width);
    Pcb2->CheckBox1->setChecked(Artwork.mirror);
    Pcb2->CheckBox2->setChecked(Artwork.negative);
    Pcb2->SpinEdit2->setValue(Artwork.threshold);
    DialogSeam::current().showModal(*Pcb2);
    ShowLayerStatus(layerStatus_, Conversion);
    showArtworkOptions();
    // Lettering is drawn at the track width: a new width draws it again, at the same height.
    if (letteringWidth && *letteringWidth != Conversion.width)
        ShowLettering(*this, TypedLettering);
    followPreview();
    // The dialog closed over the main window: the preview comes up again.
    if (TPreview* preview = this->preview())
        preview->raise();
}

void TPcb1::SpeedButton4Click()
{
    DialogSeam::current().showModal(*FormAbout);
}

void TPcb1::SpeedButton5Click()
{
    close();
}

void TPcb1::SpeedButton6Click()
{
    if (!preview_) {
        auto* preview = new TPreview(this);
        preview_ = preview;
        preview_->setAttribute(Qt::WA_DeleteOnClose);
        preview->setChoices(Choices);
        connect(preview, &TPreview::choicesChanged, this, Guarded([this, preview] {
            Choices = preview->choices();
            followPreview();
        }));
        // Beside the main window, its frame taken to be as wide as the main window's.
        const QRect frame = frameGeometry();
        const QSize edges = frame.size() - size();
        const QRect available = screen() != nullptr ? screen()->availableGeometry() : frame;
        preview_->move(PlaceBeside(frame, preview_->size() + edges, available));
        // The toolbar's keys work in the preview too, where a picture is tuned: each presses its button here, so
        // a command that is off (Convert without a picture) stays off.
        for (TSpeedButton* button : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5,
                                     SpeedButton7}) {
            auto* shortcut = new QShortcut(button->shortcut(), preview);
            connect(shortcut, &QShortcut::activated, button, &TSpeedButton::click);
        }
        // 图层, a row of the bar's own above the facts.
        auto* layers = new TLayersRow(preview);
        layers->setObjectName(QStringLiteral("LayersRow"));
        if (auto* column = qobject_cast<QBoxLayout*>(preview->layout()))
            column->insertWidget(column->indexOf(preview->Facts), layers);
        layers->setChoice(Layers);
        connect(layers, &TLayersRow::changed, this, Guarded([this, layers] {
            Layers = layers->choice();
            showArtworkOptions();
            followPreview();
        }));
    }
    followPreview();
    preview_->show();
    preview_->raise();
    preview_->activateWindow();
}

void TPcb1::SpeedButton7Click()
{
    TTextDialog dialog(*this, TypedLettering);
    DialogSeam::current().showModal(dialog);
}

TPreview* TPcb1::preview() const
{
    // The header only forward-declares TPreview, so the pointer is kept as a QWidget and cast
    // here. This relies on SpeedButton6Click storing nothing but a TPreview in it.
    return static_cast<TPreview*>(preview_.data());
}

void TPcb1::followPreview()
{
    // An SVG picture is drawn again to the width 尺寸 gives; lettering keeps the height it was typed at.
    if (DrawSvgToSize(*this))
        return;  // the new picture has been followed already
    TPreview* preview = this->preview();
    if (!preview)
        return;
    // What the Convert command would convert, its facts found with as many threads.
    BoardRequest request = ConversionRequest(*this);
    request.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    preview->setPictureDrawnAtPitch(letteringWidth.has_value());
    followLayers();
    // An artwork of several layers (or copper and its mask as a Gerber set) is shown as Convert writes it.
    const Picture picture = PictureToConvert(*this);
    if (std::optional<PreviewedLayers> layers = LayersToPreview(*this, picture, request)) {
        preview->followLayers(std::move(layers->ink), layers->request);
        return;
    }
    preview->follow(picture, request, Choices.mask);
}

TLayersRow* TPcb1::layersRow() const
{
    TPreview* preview = this->preview();
    return preview ? preview->findChild<TLayersRow*>(QStringLiteral("LayersRow")) : nullptr;
}

void TPcb1::followLayers()
{
    TLayersRow* row = layersRow();
    if (row == nullptr)
        return;
    // The colour table is the picture's: worked out again where the picture has other colours.
    if (Layers.way == LayerWay::Colours && Image1->picture()) {
        // Counted once a picture: a change of any other choice finds them again at once.
        if (coloursOf_ == 0 || coloursOf_ != Image1->picture()->image().key()) {
            colours_ = CommonColours(*Image1->picture());
            coloursOf_ = Image1->picture()->image().key();
        }
        const std::vector<ColourItem> table = ColourTableFor(colours_, Layers.colours, Conversion.layer);
        if (table != Layers.colours) {
            Layers.colours = table;
            row->setChoice(Layers);
        }
    }
    if (Layers.way == LayerWay::SvgLayers)
        row->setSvgLabels(svgDrawn ? SvgLabelsOf(OpenDialog1.fileName) : std::nullopt);
}

void TPcb1::showArtworkOptions()
{
    saved_.clear();
    showThirdPane();
}

void TPcb1::showSaved(const QString& fileName, std::uint64_t bytes)
{
    saved_ = fileName;
    // Thousands set apart by a space: "40 414".
    QString digits = QString::number(bytes);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    savedBytes_ = digits;
    showThirdPane();
}

void TPcb1::showThirdPane()
{
    const QString line = QString::fromUtf8("已保存 %1, %2 字节");
    if (saved_.isEmpty()) {
        // 图层 other than one layer is said too: Convert writes it whether the preview is open or not.
        QString options = ArtworkOptionsText(Artwork);
        if (Layers.way != LayerWay::Single) {
            static const char* const kWays[] = {"单层", "按颜色", "SVG图层", "按文件"};
            options += (options.isEmpty() ? QString() : QStringLiteral(" ")) +
                       QString::fromUtf8(kWays[static_cast<int>(Layers.way)]);
        }
        Label3->setCaption(options);
        Label3->setToolTip(QString());
        return;
    }
    // Where the pane is too narrow for the whole line the label narrows its font, down to this much; past that
    // the file's name gives way in its middle.
    constexpr int kNarrowest = 75;
    const int room = Panel6->width() - 2 * Panel6->edgeWidth() - Label3->x();
    QFont narrowest = Panel6->font();
    narrowest.setStretch(kNarrowest);
    const QFontMetrics metrics(narrowest);
    const int rest = metrics.horizontalAdvance(line.arg(QString(), savedBytes_));
    const QString name = metrics.elidedText(saved_, Qt::ElideMiddle, std::max(room - rest, 0));
    // A name cut to less than a few letters says nothing: then the line gives the bytes alone (the tip has all).
    const bool named = name == saved_ || name.size() >= 5;
    Label3->setCaption(named ? line.arg(name, savedBytes_) : QString::fromUtf8("已保存 %1 字节").arg(savedBytes_));
    Label3->setToolTip(line.arg(saved_, savedBytes_));
}

TColor TPcb1::layerColour() const
{
    const QColor colour = LayerSwatch->palette().color(QPalette::Window);
    return TColor::fromRgb(static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
                           static_cast<std::uint8_t>(colour.blue()));
}

void TPcb1::followParameters()
{
    showArtworkOptions();
    // A width of 0 is one being typed ("05"): the preview keeps the last board until the width is whole again.
    if (Conversion.width != 0)
        followPreview();
}

void TPcb1::Image1DblClick()
{
    LoadPicture(*this);
}

void TPcb1::Panel2DblClick()
{
    LoadPicture(*this);
}

void TPcb1::FormResize()
{
    if (clientHeight() < kMinClientHeight)
        setClientHeight(kMinClientHeight);
    if (clientWidth() < kMinClientWidth)
        setClientWidth(kMinClientWidth);
    SpeedButton5->move(clientWidth() - SpeedButton5->width() - 3, SpeedButton5->y());
    if (!saved_.isEmpty())
        showThirdPane();
}

void TPcb1::Timer1Timer()
{
    // Each channel moves by its own step and wraps at 256, since the cast keeps the low byte: 250
    // with a step of 10 gives 260, stored as 4.
    const TColor colour = SpeedButton4->fontColour();
    SpeedButton4->setFontColour(TColor::fromRgb(static_cast<std::uint8_t>(colour.red() + Steps.red),
                                                static_cast<std::uint8_t>(colour.green() + Steps.green),
                                                static_cast<std::uint8_t>(colour.blue() + Steps.blue)));
    // The clock replaces the caption that buildLayout gave the panel.
    Panel7->setCaption(LongTimeText(QTime::currentTime()));
}

void TPcb1::Panel7Click()
{
    // The bevel itself is the state being toggled. It starts raised, so the first click lowers it.
    Panel7->setBevelOuter(Panel7->bevelOuter() == TPanel::Bevel::Raised ? TPanel::Bevel::Lowered
                                                                          : TPanel::Bevel::Raised);
}

namespace {

// The one local file a drag carries, or nothing.
std::optional<QString> DroppedFile(const QMimeData* data)
{
    // The tests run from left to right, so first() is reached only when the list holds exactly one
    // URL. Two files, or a web address, give nothing.
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 || !data->urls().first().isLocalFile())
        return std::nullopt;
    return data->urls().first().toLocalFile();
}

}  // namespace

void TPcb1::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag that is not accepted here brings no dropEvent, so the pointer already shows that the
    // data is refused.
    if (DroppedFile(event->mimeData()))
        event->acceptProposedAction();
}

void TPcb1::dropEvent(QDropEvent* event)
{
    // The path is copied out of the event now, because the event's data cannot be relied on when
    // the queued call runs.
    const std::optional<QString> file = DroppedFile(event->mimeData());
    if (!file)
        return;
    event->acceptProposedAction();
    // Opened once the drop is over, so an error box does not hold up the program the file came from.
    QTimer::singleShot(0, this, Guarded([this, name = *file] { OpenPicture(*this, name); }));
}

void TPcb1::FormClose()
{
    // The options first: a settings file that cannot be written stops what follows.
    if (!OptionsAtStartUp.warning)
        WriteChangedOptions(OptionsFilePath(settingsPath_), OptionsAtStartUp.values,
                            {Artwork, TypedLettering, Choices, Layers});
    WriteSettingsAtClose(settingsPath_, *this, Conversion, Statistics, statisticsAtStartUp_);
}

QString ArtworkOptionsText(const ArtworkOptions& artwork)
{
    QStringList options;
    if (artwork.mirror)
        options << QString::fromUtf8("镜像");
    if (artwork.negative)
        options << QString::fromUtf8("反相");
    if (artwork.threshold != 0)
        options << QString::fromUtf8("阈值 %1").arg(artwork.threshold);
    return options.join(QLatin1Char(' '));
}

QPoint PlaceBeside(const QRect& ownerFrame, const QSize& frame, const QRect& available)
{
    // Moved into the area along one axis where it fits there; where it does not, its top or left edge shows.
    const auto within = [](int place, int size, int first, int last) {
        return std::max(first, std::min(place, last + 1 - size));
    };
    const int right = ownerFrame.right() + 1;
    const QPoint place = right + frame.width() <= available.right() + 1 ? QPoint(right, ownerFrame.top())
                                                                        : ownerFrame.topLeft();
    return {within(place.x(), frame.width(), available.left(), available.right()),
            within(place.y(), frame.height(), available.top(), available.bottom())};
}

void LoadPicture(TPcb1& window)
{
    // Cancelling the dialog leaves the current picture and window as they are.
    if (!DialogSeam::current().execute(window.OpenDialog1, &window))
        return;
    OpenPicture(window, window.OpenDialog1.fileName);
}

namespace {

// The window around a picture of that size: its margins, never below the minimum; but no larger than the
// available area of the window's screen, onto which it is moved back where it would reach past it.
void FitWindowAround(TPcb1& window, int width, int height)
{
    // The margins are 8 across and 58 down, and the limits 392 and 192 are where they reach the
    // minimum of 400 x 250. A picture of 500 x 300 asks for 508 x 358, one of 100 x 100 for 400 x
    // 250.
    QSize client(width > 392 ? width + 8 : kMinClientWidth, height > 192 ? height + 58 : kMinClientHeight);
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        window.setClientSize(client.width(), client.height());
        return;
    }
    const QRect available = screen->availableGeometry();
    // The frame's own thickness is taken off, so room is the largest client area that fits on the
    // screen.
    const QSize room = available.size() - (window.frameGeometry().size() - window.size());
    // A scroll bar across takes height from the picture area, one down takes width: the window grows by it
    // where the screen has room, so a picture cut only one way scrolls only that way.
    const int bar = window.ScrollBox1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window.ScrollBox1);
    QSize wanted = client;
    // With room for 1000 x 700 and a bar of 16, a picture of 1200 x 300 wants 1208 x 358. It is
    // too wide, so the height becomes 300 + 58 + 16 = 374 and the window ends up 1000 x 374. Both
    // sums start from the picture's size, so the second pass cannot add a bar twice.
    for (int pass = 0; pass < 2; ++pass) {
        if (wanted.width() > room.width())
            wanted.setHeight(std::max(wanted.height(), height + 58 + bar));
        if (wanted.height() > room.height())
            wanted.setWidth(std::max(wanted.width(), width + 8 + bar));
    }
    // The minimum is applied last, so it wins even on a screen with less room than that.
    client = wanted.boundedTo(room).expandedTo(window.minimumSize());
    window.setClientSize(client.width(), client.height());
    // Where the window was cut to the screen, or now reaches past its far edge, it is moved onto it.
    const QRect outer = window.frameGeometry();
    QPoint place = outer.topLeft();
    // right() is the last pixel inside, hence the + 1. With an available area from 0 to 1919, a
    // frame 600 wide at x 1500 moves to 1920 - 600 = 1320. The outer max wins when the frame is
    // wider than the area, which keeps its left edge visible.
    if (client.width() < wanted.width() || outer.right() > available.right())
        place.setX(std::max(available.left(), std::min(outer.left(), available.right() + 1 - outer.width())));
    // The same rule for the height; here the max keeps the top of the frame, with its title bar,
    // in view.
    if (client.height() < wanted.height() || outer.bottom() > available.bottom())
        place.setY(std::max(available.top(), std::min(outer.top(), available.bottom() + 1 - outer.height())));
    // Placed by its client area, which leaves no doubt whether the frame is counted.
    if (place != outer.topLeft())
        window.setGeometry(QRect(place + (window.geometry().topLeft() - outer.topLeft()), window.size()));
}

// The picture just shown, with its size in the status bar and, for a picture opened, the window fitted around it.
void ShowPictureSize(TPcb1& window, bool fitWindow)
{
    const int width = window.Image1->width();
    const int height = window.Image1->height();
    if (fitWindow)
        FitWindowAround(window, width, height);
    // A very large picture is shown reduced; its size and the factor are said.
    const std::optional<Picture>& picture = window.Image1->picture();
    const int reduction = picture ? picture->reduction() : 1;
    QString size = QStringLiteral("%1 x %2").arg(picture ? picture->width() : width).arg(picture ? picture->height() : height);
    if (reduction > 1)
        size += QStringLiteral(" /%1").arg(reduction);
    window.Label1->setCaption(size);
}

bool IsSvgName(const QString& fileName)
{
    return fileName.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
}

// The size an SVG picture is to be drawn at for the preview bar's choices: the width of 尺寸 where the format's
// board is outlines (at the pitch of the track width), else its own size at the width it was drawn at.
SvgDrawing SvgDrawingWanted(const std::optional<SvgDrawing>& drawn)
{
    const FormatShapes held = InfoOf(Choices.format).shapes;
    const bool outlines = !held.tracks || (held.outlines && Choices.shapes == ShapeKind::Outlines);
    const int hundredths = outlines ? Choices.sizeHundredths : 0;
    if (hundredths <= 0 && drawn)
        return {0, drawn->width};
    return {std::max(hundredths, 0), Conversion.width};
}

Picture LoadDrawn(const QString& fileName, const SvgDrawing& drawing)
{
    // Drawn one pixel a track width, as the converter draws it without a pitch.
    PictureLoad how;
    how.pitchNm = std::max<std::int64_t>(1, drawing.width) * 25400;
    if (drawing.hundredths > 0)
        how.widthNm = std::int64_t{drawing.hundredths} * 10'000;
    return Picture::load(ToPath(fileName), how);
}

}  // namespace

void OpenPicture(TPcb1& window, const QString& fileName)
{
    window.OpenDialog1.fileName = fileName;
    window.SpeedButton2->setEnabled(true);
    const bool svg = IsSvgName(fileName);
    const SvgDrawing drawing = SvgDrawingWanted(std::nullopt);
    Picture picture = LoadDrawn(fileName, svg ? drawing : SvgDrawing{0, Conversion.width});
    window.letteringWidth.reset();
    window.svgDrawn = svg ? std::optional<SvgDrawing>(drawing) : std::nullopt;
    window.Image1->setPicture(std::move(picture));
    window.showArtworkOptions();  // what was saved was of another picture
    ShowPictureSize(window, true);
}

bool DrawSvgToSize(TPcb1& window)
{
    if (!window.svgDrawn || !window.Image1->picture())
        return false;
    const SvgDrawing wanted = SvgDrawingWanted(window.svgDrawn);
    if (wanted == *window.svgDrawn)
        return false;
    // Tried once for these choices: a size the picture cannot be drawn at is said once, not at every change.
    window.svgDrawn = wanted;
    window.Image1->setPicture(LoadDrawn(window.OpenDialog1.fileName, wanted));
    ShowPictureSize(window, false);
    return true;
}

void ShowLettering(TPcb1& window, const LetteringChoice& choice)
{
    Picture lettering = PictureFromImage(DrawLettering(LetteringRequestOf(choice, Conversion.width)));
    TypedLettering = choice;
    window.OpenDialog1.fileName = DocumentsFolder() + QString::fromUtf8("/文字");
    window.SpeedButton2->setEnabled(true);
    window.letteringWidth = Conversion.width;
    window.svgDrawn.reset();
    window.Image1->setPicture(std::move(lettering));
    window.showArtworkOptions();
    // The window keeps its size: lettering wider than it scrolls, and the preview beside it stays in view.
    ShowPictureSize(window, false);
}

}  // namespace tessoval
