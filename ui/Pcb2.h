// The parameters dialog: the layer of the next conversion (twelve radio buttons), its line width, and the
// artwork options (mirror, negative, threshold) in a row under them.
#pragma once

#include <array>
#include <string_view>

#include "widgets/Controls.h"

namespace tessoval {

class TPcb2 final : public TForm {
    Q_OBJECT
public:
    explicit TPcb2(QWidget* owner = nullptr);

    TPanel* Panel1;
    // RadioButton1 .. RadioButton12 at [0] .. [11].
    std::array<TRadioButton*, 12> RadioButtons;
    TLabel* Label2;
    TSpinEdit* SpinEdit1;
    TButton* Button1;
    TCheckBox* CheckBox1;  // mirror
    TCheckBox* CheckBox2;  // negative
    TLabel* Label3;
    TSpinEdit* SpinEdit2;  // threshold

    // The radio button of that name ("RadioButton11").
    TRadioButton* radioButton(std::string_view name) const;

    // RadioButton<number>Click: stores the layer the table gives the button.
    void RadioButtonClick(int number);
    void SpinEdit1Change();
    void Button1Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void SpinEdit2Change();

signals:
    // A control has changed the layer, the width or an artwork option.
    void parametersChanged();

private:
    void buildLayout();
};

}  // namespace tessoval
