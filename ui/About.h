// The About dialog: name and version, the usage statistics, the home page link, and the instructions that
// scroll by themselves.
#pragma once

#include "widgets/Controls.h"

namespace tessoval {

// The project's home page, shown and opened by the About dialog.
inline constexpr const char* kHomePage = "https://tessoval.example.org";

class TFormAbout final : public TForm {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* owner = nullptr);

    TImage* Image1;
    TLabel* Label5;
    TLabel* Label10;
    TLabel* Label6;
    TLabel* Label8;
    TLabel* Label7;
    TLabel* Label9;
    TLabel* Product;
    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label4;
    TLabel* Label3;
    TPanel* Panel1;
    TMemo* Memo1;
    TButton* Ok;
    TTimer* Timer1;

    void FormShow();
    void Timer1Timer();
    void Label3Click();
    void OkClick();

private:
    void buildLayout();
};

// The instructions: 53 lines.
QStringList InstructionLines();

// The program's pictures, drawn in code: the 128 x 80 logo and the 32 x 32 window icon.
QImage LogoPicture();
QImage ProgramIcon();

}  // namespace tessoval
