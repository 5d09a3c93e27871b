// The parameters dialog: the layer of the next conversion (twelve radio buttons) and its line width.
#pragma once

#include <array>
#include <string_view>

#include "platform/gui/Controls.h"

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

    // The radio button of that name ("RadioButton11").
    TRadioButton* radioButton(std::string_view name) const;

    // RadioButton<number>Click: stores the layer the table gives the button.
    void RadioButtonClick(int number);
    void SpinEdit1Change();
    void Button1Click();

private:
    void buildLayout();
};

}  // namespace tessoval
