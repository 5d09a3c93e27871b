// Every caption of the three windows fits its control in today's fonts and in the locale the test runs in
// (LC_ALL): a text wider than its control is narrowed, never cut. Each control is given its longest texts through
// the path the program takes; a control whose text is wider than the room inside it is listed by name.
#include <QCheckBox>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTextDocument>
#include <QTime>

#include "settings/LayerTable.h"
#include "tests/gui/ProgramFixture.h"

using namespace tessoval;
using tessoval::testing::Program;

namespace {

// Measures the text as one line in the given font, in the same pixels as the widget geometry it is
// compared with. A shortcut ampersand in a button's text counts as a character here, so such a
// text is judged slightly wider than it is drawn.
int Advance(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

// What a control's text may take, as the style lays the control out.
int Room(QWidget* control)
{
    // The edge is taken off both sides: a panel 100 wide with an edge of 2 leaves 96.
    if (auto* panel = qobject_cast<TPanel*>(control))
        return panel->width() - 2 * panel->edgeWidth();
    if (auto* radio = qobject_cast<QRadioButton*>(control)) {
        QStyleOptionButton option;
        // initFrom copies the widget's rectangle, state and direction, and the style computes the
        // contents from that rectangle. It knows nothing of the caption, so the text is set
        // separately.
        option.initFrom(radio);
        option.text = radio->text();
        return radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).width();
    }
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
    }
    if (auto* push = qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        return push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push).width();
    }
    // No style sub-element is asked for here; the frame width is taken off each side instead.
    if (auto* tool = qobject_cast<QToolButton*>(control))
        return tool->width() - 2 * tool->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tool);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        // A frameless edit must report a line width of 0, or the style would take off a border
        // that is not there. With a line of 1 and a style that removes just that line, an edit 60
        // wide leaves 58, and 54 after the margins below.
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const QRect inside = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        return inside.width() - 2 * 2;  // the editor's own margin on each side
    }
    // A fixed label offers its own width. An autosized one may grow to the inner right edge of its
    // parent, so it must have a parent. Only one edge is subtracted because x() already counts
    // from the parent's left side: a parent 200 wide with an edge of 1 and a label at 20 gives
    // 179.
    if (auto* label = qobject_cast<TLabel*>(control)) {
        if (!label->autoSize())
            return label->width();
        QWidget* parent = label->parentWidget();
        auto* pane = qobject_cast<TPanel*>(parent);
        return parent->width() - (pane != nullptr ? pane->edgeWidth() : 0) - label->x();
    }
    // Whatever matched no case above, such as a progress bar, is taken to have its full width for
    // text.
    return control->width();
}

// A panel keeps the font of its caption apart from font(), so measuring a panel with font() could
// judge a font that is not the one drawn.
QFont DrawnFont(QWidget* control)
{
    if (auto* panel = qobject_cast<TPanel*>(control))
        return panel->captionFont();
    return control->font();
}

// Collects "Control: "text" needs W pixels, has R" for every text that does not fit.
class FitCheck {
public:
    // Font and room are read at the moment of the call, so a caption that may change the font has
    // to be set first. A text exactly as wide as the room passes; one pixel more is recorded.
    // Nothing fails here: that is left to verify().
    void check(const char* name, QWidget* control, const QString& text)
    {
        const int needed = Advance(DrawnFont(control), text);
        const int room = Room(control);
        if (needed > room)
            tooWide << QStringLiteral("%1: \"%2\" needs %3 pixels, has %4").arg(name, text).arg(needed).arg(room);
    }
    // An autosized label's text ends before the control to its right on the same row starts.
    void checkBefore(const char* name, TLabel* label, QWidget* right)
    {
        // Both x() values are relative to the parent, so the two controls must share one. Touching
        // is allowed: a text ending at 80 passes when the next control starts at 80.
        const int end = label->x() + Advance(label->font(), label->text());
        if (end > right->x())
            tooWide << QStringLiteral("%1: \"%2\" reaches %3, the next control starts at %4")
                           .arg(name, label->text())
                           .arg(end)
                           .arg(right->x());
    }
    // Every control of the window with a caption, as it stands: labels, buttons of every kind, panes, edits.
    void checkEveryControl(QWidget* window)
    {
        // The search goes down through nested panes, so the line edit inside a spin box is reached
        // as well.
        for (QWidget* control : window->findChildren<QWidget*>()) {
            // Child windows are left out because they are not part of this layout. isVisibleTo()
            // asks whether the control would show if the window did, so a window that has been
            // closed can still be checked.
            if (control->window() != window || !control->isVisibleTo(window))
                continue;
            const QString name = QStringLiteral("%1 in %2").arg(control->metaObject()->className(),
                                                                 window->windowTitle().simplified());
            QString text;
            // QAbstractButton covers push, radio, check and tool buttons in one case. A control of
            // a kind not named here leaves the text empty and is passed over.
            if (auto* panel = qobject_cast<TPanel*>(control))
                text = panel->caption();
            else if (auto* button = qobject_cast<QAbstractButton*>(control))
                text = button->text();
            else if (auto* label = qobject_cast<QLabel*>(control))
                text = label->text();
            else if (auto* edit = qobject_cast<QLineEdit*>(control))
                text = edit->text();
            else if (auto* bar = qobject_cast<QProgressBar*>(control))
                text = bar->text();
            if (!text.isEmpty())
                check(qPrintable(name), control, text);
        }
    }
    // Fails listing the first texts that do not fit and how many there are.
    void verify() const
    {
        // QVERIFY2 returns only from this method, not from the test that called it, so the tests
        // call verify() last. With 25 misfits the message gives 25 as the count and lists the
        // first 20.
        QVERIFY2(tooWide.isEmpty(), qPrintable(QStringLiteral("%1 texts do not fit:\n").arg(tooWide.size()) +
                                                tooWide.mid(0, 20).join(QLatin1Char('\n'))));
    }

private:
    // Filled in the order of the checks. A control tested by name and again by checkEveryControl()
    // can appear twice, so the count is of findings, not of controls.
    QStringList tooWide;
};

// Every time of day the clock can show, with each pair of minute and second digits.
QStringList ClockTexts()
{
    QStringList texts;
    // The minute also serves as the second, as in 07:35:35, which keeps the list at 24 x 60 = 1440
    // texts instead of 86400.
    for (int hour = 0; hour < 24; ++hour)
        for (int minute = 0; minute < 60; ++minute)
            texts << LongTimeText(QTime(hour, minute, minute));
    return texts;
}

}  // namespace

class TestTextFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The locale the clock is formatted in is the one the test was started in.
        const QString asked = QString::fromLatin1(qgetenv("LC_ALL")).section(QLatin1Char('.'), 0, 0);
        // "de_DE.UTF-8" has been cut to "de_DE" by now. With LC_ALL unset or empty there is
        // nothing to compare. A mismatch fails initTestCase(), and Qt Test then runs none of the
        // tests, so no result is reported for the wrong locale.
        if (!asked.isEmpty())
            QCOMPARE(QLocale::system().name(), QLocale(asked).name());
    }

    void mainWindowTextsFit()
    {
        Program program;
        program.start();
        Pcb1->show();
        FitCheck fit;
        const std::pair<const char*, TSpeedButton*> buttons[] = {
            {"SpeedButton1", Pcb1->SpeedButton1}, {"SpeedButton2", Pcb1->SpeedButton2},
            {"SpeedButton3", Pcb1->SpeedButton3}, {"SpeedButton4", Pcb1->SpeedButton4},
            {"SpeedButton5", Pcb1->SpeedButton5}, {"SpeedButton7", Pcb1->SpeedButton7}};
        for (const auto& [name, button] : buttons)
            fit.check(name, button, button->text());

        for (const QString& text : {QStringLiteral("打开图形"), QStringLiteral("32767 x 32767"),
                                    QStringLiteral("20000 x 1")}) {
            Pcb1->Label1->setCaption(text);
            fit.check("Label1", Pcb1->Label1, text);
        }
        for (const LayerRow& row : LayerTable::rows())
            for (LineWidth width : {LineWidth{1}, LineWidth{99}, LineWidth{65535}}) {
                ShowLayerStatus(Pcb1->layerStatus(), ConversionSettings{row.code, width});
                fit.check("Label2", Pcb1->Label2, Pcb1->Label2->caption());
            }
        fit.check("Panel7", Pcb1->Panel7, Pcb1->Panel7->caption());
        for (const QString& time : ClockTexts()) {
            Pcb1->Panel7->setCaption(time);
            fit.check("Panel7", Pcb1->Panel7, time);
        }
        // The longest artwork options, at the window's smallest width.
        Artwork = {255, true, true};
        Pcb1->showArtworkOptions();
        fit.check("Label3", Pcb1->Label3, Pcb1->Label3->caption());
        Pcb1->Gauge1->show();
        Pcb1->Gauge1->setProgress(100);
        fit.check("Gauge1", Pcb1->Gauge1, Pcb1->Gauge1->text());
        ShowLayerStatus(Pcb1->layerStatus(), ConversionSettings{8, 99});
        fit.checkEveryControl(Pcb1);
        fit.verify();
    }

    void parametersDialogTextsFit()
    {
        Program program;
        program.start();
        Pcb2->show();
        FitCheck fit;
        for (TRadioButton* button : Pcb2->RadioButtons)
            fit.check(qPrintable(button->objectName()), button, button->text());
        fit.check("Label2", Pcb2->Label2, Pcb2->Label2->text());
        Pcb2->SpinEdit1->setValue(99);
        // The room is that of the editor inside the spin box, since the box's own width may
        // include more than the text area.
        fit.check("SpinEdit1", Pcb2->SpinEdit1->editor(), Pcb2->SpinEdit1->text());
        fit.check("Button1", Pcb2->Button1, Pcb2->Button1->text());
        fit.checkEveryControl(Pcb2);
        fit.verify();
    }

    void aboutDialogTextsFit()
    {
        Program program;
        program.start();
        Statistics = {2147483647, 2147483647, 2147483647};
        program.dialogs.whileModal = [](TForm&) {};
        Pcb1->SpeedButton4Click();
        FitCheck fit;
        const std::pair<const char*, TLabel*> labels[] = {
            {"Label5", FormAbout->Label5}, {"Label10", FormAbout->Label10}, {"Label6", FormAbout->Label6},
            {"Label8", FormAbout->Label8}, {"Label7", FormAbout->Label7},   {"Label9", FormAbout->Label9},
            {"Product", FormAbout->Product}, {"Label1", FormAbout->Label1}, {"Label2", FormAbout->Label2},
            {"Label4", FormAbout->Label4}, {"Label3", FormAbout->Label3}};
        for (const auto& [name, label] : labels)
            fit.check(name, label, label->text());
        QCOMPARE(FormAbout->Label9->text(), QString("2147483647b"));
        fit.checkBefore("Label5", FormAbout->Label5, FormAbout->Label10);
        fit.checkBefore("Label6", FormAbout->Label6, FormAbout->Label8);
        fit.checkBefore("Product", FormAbout->Product, FormAbout->Label1);
        fit.checkBefore("Label1", FormAbout->Label1, FormAbout->Label2);
        fit.checkBefore("Label4", FormAbout->Label4, FormAbout->Label3);
        fit.check("Ok", FormAbout->Ok, FormAbout->Ok->text());
        fit.checkEveryControl(FormAbout);
        fit.verify();
        // Every label ends inside the window's right border, and every line of the instructions inside the memo,
        // which does not wrap them.
        for (const auto& [name, label] : labels)
            QVERIFY2(label->x() + Advance(label->font(), label->text()) <= FormAbout->width() - 2, name);
        const QTextDocument* document = FormAbout->Memo1->document();
        const int lineRoom = FormAbout->Memo1->viewport()->width() - 2 * int(document->documentMargin());
        for (const QString& line : InstructionLines())
            QVERIFY2(Advance(FormAbout->Memo1->font(), line) <= lineRoom, qPrintable(line));
    }

    void statusThatFitsAgainReturnsToTheLabelsOwnFont()
    {
        Program program;
        program.start();
        const QFont own = Pcb1->Label2->font();
        ShowLayerStatus(Pcb1->layerStatus(), ConversionSettings{8, 65535});
        QCOMPARE(Pcb1->Label2->caption(), QString("Bottom OverLayer,65535"));
        QVERIFY(Advance(own, Pcb1->Label2->caption()) > Room(Pcb1->Label2));
        QVERIFY(Pcb1->Label2->font() != own);
        QCOMPARE(Pcb1->layerColour(), TColor{LayerTable::find(8)->statusColour});
        ShowLayerStatus(Pcb1->layerStatus(), ConversionSettings{1, 1});
        QCOMPARE(Pcb1->Label2->font(), own);
    }
};

QTEST_MAIN(TestTextFit)
#include "test_text_fit.moc"
