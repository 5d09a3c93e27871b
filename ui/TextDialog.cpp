// The 文字 dialog.
#include "ui/TextDialog.h"

#include <QFontDatabase>
#include <cmath>

#include "widgets/Application.h"
#include "ui/Pcb1.h"

namespace tessoval {

LetteringRequest LetteringRequestOf(const LetteringChoice& choice, LineWidth width)
{
    LetteringRequest request;
    request.text = QString::fromStdString(choice.text);
    request.family = QString::fromStdString(choice.font);
    request.heightNm = std::llround(choice.heightMm * 1e6);
    request.pitchNm = std::int64_t{width} * 25'400;
    return request;
}

TTextDialog::TTextDialog(TPcb1& window, const LetteringChoice& choice)
    : TForm(Border::FixedSingle, &window), window_(window)
{
    buildLayout(choice);
    connect(this, &TForm::shown, this, [this] { Memo1->setFocus(); });
}

void TTextDialog::buildLayout(const LetteringChoice& choice)
{
    setCaption(QString::fromUtf8("文字"));
    setFont(MakeFont(FontFace::System, 13, true));
    SetFontColour(this, clBlack);
    setClientSize(360, 226);
    move(64, 52);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(8, 8, 344, 140);
    Memo1->setFont(QFont(DefaultLetteringFamily().isEmpty() ? font().family() : DefaultLetteringFamily(), 16));
    Memo1->setTabChangesFocus(true);
    Memo1->setPlainText(QString::fromStdString(choice.text));

    Label1 = new TLabel(this);
    Label1->setAutoSize(false);
    Label1->setGeometry(8, 158, 39, 24);
    Label1->setFont(MakeFont(FontFace::SansSerif, 19, true));
    Label1->setCaption(QString::fromUtf8("字体"));
    Label1->setFontColour(clNavy);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setGeometry(56, 158, 296, 26);
    const QString defaultFamily = DefaultLetteringFamily();
    if (!defaultFamily.isEmpty())
        ComboBox1->addItem(defaultFamily);
    for (const QString& family : QFontDatabase::families())
        if (family != defaultFamily && !QFontDatabase::isPrivateFamily(family))
            ComboBox1->addItem(family);
    const int chosen = ComboBox1->findText(QString::fromStdString(choice.font));
    ComboBox1->setCurrentIndex(chosen >= 0 ? chosen : 0);

    Label2 = new TLabel(this);
    Label2->setAutoSize(false);
    Label2->setGeometry(8, 194, 39, 24);
    Label2->setFont(MakeFont(FontFace::SansSerif, 19, true));
    Label2->setCaption(QString::fromUtf8("字高"));
    Label2->setFontColour(clNavy);

    SpinEdit1 = new QDoubleSpinBox(this);
    SpinEdit1->setGeometry(56, 194, 96, 26);
    SpinEdit1->setRange(0.5, 500);
    SpinEdit1->setSingleStep(0.1);
    SpinEdit1->setDecimals(1);
    SpinEdit1->setSuffix(QStringLiteral(" mm"));
    SpinEdit1->setValue(choice.heightMm);

    Button1 = new TButton(this);
    Button1->setGeometry(168, 194, 88, 25);
    Button1->setCaption(QString::fromUtf8("确认"));
    connect(Button1, &TButton::clicked, this, Guarded([this] { Button1Click(); }));
    Button2 = new TButton(this);
    Button2->setGeometry(264, 194, 88, 25);
    Button2->setCaption(QString::fromUtf8("取消"));
    connect(Button2, &TButton::clicked, this, Guarded([this] { Button2Click(); }));
    setEnterButton(Button1);
    setEscapeButton(Button2);
}

LetteringChoice TTextDialog::choice() const
{
    LetteringChoice choice;
    choice.text = Memo1->toPlainText().toStdString();
    choice.font = ComboBox1->currentText().toStdString();
    choice.heightMm = SpinEdit1->value();
    return choice;
}

void TTextDialog::Button1Click()
{
    const LetteringChoice typed = choice();
    // Kept in options.conf for the next start: a text of any length would make a file too large to read back.
    if (LetteringCharacters(typed.text) > kLongestLetteringText)
        throw LetteringError("The text is longer than " + std::to_string(kLongestLetteringText) +
                             " characters: make it shorter");
    ShowLettering(window_, typed);
    close();
}

void TTextDialog::Button2Click()
{
    close();
}

}  // namespace tessoval
