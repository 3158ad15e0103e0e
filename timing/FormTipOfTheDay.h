#pragma once
// The tip of the day: one short tip at a time, each opening the one after
// the tip shown last (user settings ShowTipsAtStartup and Tipnumber).
#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kl {

// The text of tip Id (1008 onward); empty past the last one. "\r" in a tip
// stands for a line break and "\t" for a tab.
QString TipOfTheDayText(int Id);

class TfrmTipOfTheDay : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTipOfTheDay(QWidget* Owner = nullptr);

    int MaxTips = 0;
    void NextTip();
    void PreviousTip();
    void ShowTip(int n);

    QLabel* lbNr;
    QPlainTextEdit* memTips;
    QCheckBox* chkbxShowTipsAtStartup;
    QPushButton* btnClose;
    QPushButton* btnNextTip;
    QPushButton* btnPrevTip;

protected:
    void showEvent(QShowEvent* Event) override;
};

// The tip window, centred on the screen when there is no owner.
void ShowTipOfTheDay(QWidget* Owner);

} // namespace kl
