// The parameters dialog. Every click and change takes effect at once, and is told to whoever follows it; there is
// no Cancel.
#include "ui/Pcb2.h"

#include <algorithm>

#include "widgets/Application.h"
#include "settings/LayerTable.h"
#include "ui/Pcb1.h"

namespace tessoval {

namespace {

// Button number -> (column, row) in the panel: the left column holds 1 to 6, the right 7 to 12.
QPoint RadioButtonPlace(int number)
{
    const int column = number <= 6 ? 0 : 1;
    const int row = (number - 1) % 6;
    return {column == 0 ? 18 : 170, 20 + 24 * row};
}

std::string ButtonName(int number)
{
    return "RadioButton" + std::to_string(number);
}

}  // namespace

TPcb2::TPcb2(QWidget* owner) : TForm(Border::FixedSingle, owner)
{
    buildLayout();
    // The keyboard starts on the chosen layer.
    connect(this, &TForm::shown, this, [this] {
        for (TRadioButton* button : RadioButtons)
            if (button->isChecked())
                button->setFocus();
    });
}

void TPcb2::buildLayout()
{
    setCaption(QString::fromUtf8("参数设置"));
    setFont(MakeFont(FontFace::System, 13, true));
    SetFontColour(this, clBlack);
    setClientSize(307, 256);
    move(64, 52);

    Panel1 = new TPanel(this);
    Panel1->setGeometry(8, 10, 289, 175);
    Panel1->setColour(clBlack);
    Panel1->setBevelOuter(TPanel::Bevel::None);
    Panel1->setBevelInner(TPanel::Bevel::Lowered);
    for (int number = 1; number <= 12; ++number) {
        const LayerRow* row = LayerTable::findByDialogButton(ButtonName(number));
        auto* button = new TRadioButton(Panel1);
        button->setObjectName(QString::fromStdString(ButtonName(number)));
        button->setGeometry(QRect(RadioButtonPlace(number), QSize(number == 4 ? 138 : 120, 17)));
        button->setCaption(QString::fromUtf8(row->dialogCaption.data(), static_cast<qsizetype>(row->dialogCaption.size())));
        button->setFont(MakeFont(FontFace::System, 13, true));
        button->setFontColour(TColor{row->statusColour});
        button->fitCaption();
        connect(button, &TRadioButton::toggled, this, [this, number](bool checked) {
            if (checked)
                Guarded([this, number] { RadioButtonClick(number); })();
        });
        RadioButtons[static_cast<std::size_t>(number - 1)] = button;
    }

    Label2 = new TLabel(this);
    Label2->setAutoSize(false);
    Label2->setGeometry(8, 192, 39, 24);
    Label2->setFont(MakeFont(FontFace::SansSerif, 19, true));
    Label2->setCaption(QString::fromUtf8("线宽"));
    Label2->setFontColour(clNavy);

    SpinEdit1 = new TSpinEdit(this, 1, 99, 2);
    SpinEdit1->setGeometry(56, 192, 49, 26);
    SpinEdit1->setFont(MakeFont(FontFace::System, 5, true));
    SetFontColour(SpinEdit1, clBlack);
    connect(SpinEdit1, &TSpinEdit::changed, this, Guarded([this] { SpinEdit1Change(); }));

    Button1 = new TButton(this);
    Button1->setGeometry(144, 192, 153, 25);
    Button1->setCaption(QString::fromUtf8("确          认"));
    connect(Button1, &TButton::clicked, this, Guarded([this] { Button1Click(); }));
    setEnterButton(Button1);
    setEscapeButton(Button1);

    CheckBox1 = new TCheckBox(this);
    CheckBox1->setGeometry(8, 228, 64, 22);
    CheckBox1->setCaption(QString::fromUtf8("镜像"));
    CheckBox2 = new TCheckBox(this);
    CheckBox2->setGeometry(80, 228, 64, 22);
    CheckBox2->setCaption(QString::fromUtf8("反相"));
    for (TCheckBox* box : {CheckBox1, CheckBox2}) {
        box->setFont(MakeFont(FontFace::System, 13, true));
        box->setFontColour(clBlack);
        box->fitCaption();
    }
    connect(CheckBox1, &TCheckBox::toggled, this, Guarded([this] { CheckBox1Click(); }));
    connect(CheckBox2, &TCheckBox::toggled, this, Guarded([this] { CheckBox2Click(); }));

    Label3 = new TLabel(this);
    Label3->setAutoSize(false);
    Label3->setGeometry(152, 228, 39, 22);
    Label3->setFont(MakeFont(FontFace::SansSerif, 19, true));
    Label3->setCaption(QString::fromUtf8("阈值"));
    Label3->setFontColour(clNavy);

    SpinEdit2 = new TSpinEdit(this, 0, 255, 3);
    SpinEdit2->setGeometry(200, 226, 60, 26);
    SpinEdit2->setFont(MakeFont(FontFace::System, 5, true));
    SetFontColour(SpinEdit2, clBlack);
    connect(SpinEdit2, &TSpinEdit::changed, this, Guarded([this] { SpinEdit2Change(); }));
}

TRadioButton* TPcb2::radioButton(std::string_view name) const
{
    for (TRadioButton* button : RadioButtons)
        if (button->objectName().toStdString() == name)
            return button;
    return nullptr;
}

void TPcb2::RadioButtonClick(int number)
{
    Conversion.layer = LayerTable::findByDialogButton(ButtonName(number))->code;
    emit parametersChanged();
}

void TPcb2::SpinEdit1Change()
{
    Conversion.width = static_cast<LineWidth>(SpinEdit1->value());
    emit parametersChanged();
}

void TPcb2::Button1Click()
{
    close();
}

void TPcb2::CheckBox1Click()
{
    Artwork.mirror = CheckBox1->checked();
    emit parametersChanged();
}

void TPcb2::CheckBox2Click()
{
    Artwork.negative = CheckBox2->checked();
    emit parametersChanged();
}

void TPcb2::SpinEdit2Change()
{
    // A value typed outside the range counts as the nearest end of it until the spin box brings it there.
    Artwork.threshold = static_cast<std::uint8_t>(std::clamp(SpinEdit2->value(), 0, 255));
    emit parametersChanged();
}

}  // namespace tessoval
