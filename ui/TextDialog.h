// The 文字 dialog: lettering typed in a font becomes the picture, as if a picture named "文字" had been opened.
#pragma once

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPlainTextEdit>

#include "widgets/Controls.h"
#include "pictures/drawn/Lettering.h"
#include "settings/Values.h"
#include "ui/OptionsFile.h"

namespace tessoval {

class TPcb1;

// The lettering of the dialog's values, drawn at the track width (one pixel a track).
LetteringRequest LetteringRequestOf(const LetteringChoice& choice, LineWidth width);

class TTextDialog final : public TForm {
    Q_OBJECT
public:
    // Shows the values in `choice`; 确认 draws them into `window`'s picture.
    TTextDialog(TPcb1& window, const LetteringChoice& choice);

    QPlainTextEdit* Memo1;     // the text, several lines
    TLabel* Label1;            // 字体
    QComboBox* ComboBox1;      // the installed families, the default font first
    TLabel* Label2;            // 字高
    QDoubleSpinBox* SpinEdit1;  // the height in mm
    TButton* Button1;          // 确认
    TButton* Button2;          // 取消

    // The values as the controls show them.
    LetteringChoice choice() const;

    // Draws the lettering (an error leaves the dialog open: a text longer than kLongestLetteringText characters
    // is one), keeps the values and makes it the picture.
    void Button1Click();
    void Button2Click();

private:
    void buildLayout(const LetteringChoice& choice);

    TPcb1& window_;
};

}  // namespace tessoval
