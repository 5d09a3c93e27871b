// The About dialog.
#include "ui/About.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "widgets/Application.h"
#include "widgets/Dialogs.h"
#include "ui/Pcb1.h"

namespace tessoval {

namespace {

TLabel* MakeLabel(QWidget* parent, QPoint place, const char* caption, std::optional<TColor> colour)
{
    auto* label = new TLabel(parent);
    label->move(place);
    label->setFont(MakeFont(FontFace::System, 13, true));
    label->setCaption(QString::fromUtf8(caption));
    if (colour)
        label->setFontColour(*colour);
    return label;
}

constexpr TColor kWindowFontColour = TColor::fromRgb(0, 0, 179);

}  // namespace

QStringList InstructionLines()
{
    const char* const lines[] = {
        "使用说明：",
        "",
        "1.这个软件可以将一幅BMP图形转换为",
        "  PCB格式。",
        "2.首先制作一幅BMP图形，把你需要的汉",
        "  字或记号包含在内。然后运行本软件，",
        "  按下“文件”，调入图形。在“参数”",
        "  中设置“层”与“线宽”，最后，按下",
        "  “转换”就可以了。",
        "3.BMP图形最好是单色的。其实，程序只",
        "  识别黑色，对其它颜色均不做处理。如",
        "  果还要一些特殊效果，请用其它软件完",
        "  成。",
        "4.制作出来的PCB板大小是BMP图形的大",
        "  小乘以线宽，单位是mil(100mil=2.54mm)",
        "5.BMP图形的大小不要太大，以免产生的",
        "  PCB文件过大。一般来说，在200x200以",
        "  内比较合适。",
        "",
        "--------------------------------------------------------",
        "",
        "后记：",
        "",
        "  画电路板的人常常想在板上写几个汉",
        "  字，或者放一个标志，可是PCB程序自",
        "  己写不出汉字。本软件就是为此而作",
        "  的。",
        "  它把图形中每一行连续的黑点变成一",
        "  条直线，竖直方向连续三点以上的黑",
        "  点再加一条竖线，全部线条组成一个",
        "  名为BMP1的元件。调入PCB以后，把",
        "  这个元件放到板上合适的位置即可。",
        "  线宽就是一个像素在板上的大小：线",
        "  宽越大，字也越大。图形越大，线条",
        "  越多，文件也越大，所以图形不宜太",
        "  大，200x200以内为好。",
        "  字放在丝印层上最常见，也可以放在",
        "  顶层或底层，做成铜箔字。",
        "  灰色和彩色的点都不会被转换，只有",
        "  纯黑色才算数。画图时请用纯黑色，",
        "  存成单色BMP图形最稳妥。",
        "  生成的文件是DOS 3.x版PCB程序的",
        "  文本板文件(第一行为PCB FILE 4)，",
        "  这个程序的各个版本都能调入使",
        "  用。",
        "  格式: Protel、KiCad、SVG、DXF、Gerber",
        "",
        "                    Tessoval 开发组",
        "                           1999.11",
        "  主页: https://tessoval.example.org",
        "  欢迎到主页留言，提出意见和建议。",
        "",
        "============================",
        "",
    };
    QStringList list;
    for (const char* line : lines)
        list << QString::fromUtf8(line);
    return list;
}

QImage LogoPicture()
{
    QImage image(128, 80, QImage::Format_RGB32);
    image.fill(QColor(0, 96, 48));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(214, 170, 60), 3));
    painter.drawLine(10, 64, 40, 64);
    painter.drawLine(40, 64, 56, 48);
    painter.drawLine(56, 48, 118, 48);
    painter.drawLine(10, 16, 118, 16);
    painter.setBrush(QColor(214, 170, 60));
    painter.drawEllipse(QPoint(10, 64), 4, 4);
    painter.drawEllipse(QPoint(118, 48), 4, 4);
    painter.setPen(Qt::white);
    painter.setFont(MakeFont(FontFace::SansSerif, 22, true));
    painter.drawText(QRect(0, 18, 128, 30), Qt::AlignCenter, QStringLiteral("Tessoval"));
    return image;
}

QImage ProgramIcon()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor(0, 96, 48));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(214, 170, 60), 3));
    painter.drawLine(4, 8, 28, 8);
    painter.drawLine(16, 8, 16, 26);
    painter.drawLine(6, 26, 26, 26);
    return image;
}

TFormAbout::TFormAbout(QWidget* owner) : TForm(Border::FixedSingle, owner)
{
    buildLayout();
    connect(Timer1, &QTimer::timeout, this, Guarded([this] { Timer1Timer(); }));
    connect(Label3, &TLabel::clicked, this, Guarded([this] { Label3Click(); }));
    connect(Ok, &TButton::clicked, this, Guarded([this] { OkClick(); }));
    connect(this, &TForm::shown, this, Guarded([this] { FormShow(); }));
}

void TFormAbout::buildLayout()
{
    setCaption(QString::fromUtf8("关于本软件                 Tessoval V2.0"));
    setFont(MakeFont(FontFace::System, 13, true));
    SetFontColour(this, kWindowFontColour);
    setClientSize(330, 384);

    Image1 = new TImage(this);
    Image1->move(8, 8);
    Image1->setPicture(PictureFromImage(LogoPicture()));
    Label5 = MakeLabel(this, {144, 8}, "使用次数", clBlack);
    Label5->setColour(clSilver);
    Label10 = MakeLabel(this, {216, 8}, "Label10", std::nullopt);
    Label6 = MakeLabel(this, {144, 32}, "转换文件", clBlack);
    Label8 = MakeLabel(this, {216, 32}, "Label8", std::nullopt);
    Label7 = new TLabel(this);
    Label7->move(144, 56);
    Label7->setFont(MakeFont(FontFace::System, 11, true));
    Label7->setCaption(QString::fromUtf8("转换字节:"));
    Label7->setFontColour(clBlack);
    Label9 = MakeLabel(this, {160, 75}, "Label9", std::nullopt);
    Product = MakeLabel(this, {8, 96}, "Tessoval v2.0 Beta1", kWindowFontColour);
    Label1 = MakeLabel(this, {184, 96}, "制作:开发组", clBlack);
    Label1->setColour(clSilver);
    Label2 = MakeLabel(this, {272, 96}, "1999.11", clBlack);
    Label2->setColour(clSilver);
    // The date keeps inside the right border, the maker's label before it, in today's wider fonts.
    Label2->move(std::min(Label2->x(), 330 - 8 - Label2->width()), Label2->y());
    Label1->move(std::min(Label1->x(), Label2->x() - 4 - Label1->width()), Label1->y());
    Label4 = MakeLabel(this, {8, 120}, "我的主页:", clBlack);

    Label3 = new TLabel(this);
    Label3->setAutoSize(false);
    Label3->setGeometry(88, 120, 229, 16);
    QFont link = MakeFont(FontFace::System, 13, true);
    link.setUnderline(true);
    Label3->setFont(link);
    Label3->setCaption(QString::fromUtf8(kHomePage));
    Label3->setFontColour(clBlue);
    Label3->setCursor(Qt::UpArrowCursor);
    Label3->setToolTip(QString::fromUtf8("访问我的主页"));

    Panel1 = new TPanel(this);
    Panel1->setGeometry(8, 144, 313, 201);
    Panel1->setBevelOuter(TPanel::Bevel::Lowered);
    Memo1 = new TMemo(Panel1);
    SetAlign(Memo1, Align::Client);
    SetBackground(Memo1, TColor::fromRgb(251, 238, 255));
    Memo1->setFont(MakeFont(FontFace::System, 12, true));
    SetFontColour(Memo1, TColor::fromRgb(0, 0, 206));
    Memo1->setLines(InstructionLines());

    Ok = new TButton(this);
    Ok->setGeometry(8, 352, 313, 25);
    Ok->setCaption(QString::fromUtf8("确    认"));
    Ok->setFont(MakeFont(FontFace::Fixedsys, 19, true));
    SetFontColour(Ok, clTeal);
    setEnterButton(Ok);
    setEscapeButton(Ok);

    Timer1 = new TTimer(this);
}

void TFormAbout::FormShow()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
    Label10->setCaption(QString::number(Statistics.uses));
    Label8->setCaption(QString::number(Statistics.files));
    Label9->setCaption(QString::number(Statistics.bytes) + QLatin1Char('b'));
}

void TFormAbout::Timer1Timer()
{
    const TColor colour = Product->fontColour();
    Product->setFontColour(TColor::fromRgb(static_cast<std::uint8_t>(colour.red() + 5),
                                           static_cast<std::uint8_t>(colour.green() + 10),
                                           static_cast<std::uint8_t>(colour.blue() + 18)));
    Memo1->scrollLineDown();
}

void TFormAbout::Label3Click()
{
    DialogSeam::current().openUrl(QUrl(QString::fromUtf8(kHomePage)), this);
}

void TFormAbout::OkClick()
{
    close();
}

}  // namespace tessoval
