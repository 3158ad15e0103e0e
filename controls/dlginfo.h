#pragma once
// The about box that the administration program and the report generator
// share: product and version, the support contact, the program's change
// history (History.txt in the program folder; without it the page is left
// out) and a system report for support. The contact addresses are the
// settings [General] SupportURL and SupportEMail of the shared configuration
// file (no built-in values: a missing one hides its link).

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace kl {

class TfrmInfoDlg : public QDialog {
public:
    explicit TfrmInfoDlg(QWidget* Owner = nullptr);

    QPushButton* btnOK;
    QTabWidget* PageControl;
    QWidget* tsInfo;
    QWidget* tsContact;
    QWidget* tsHistory;
    QWidget* tsSystem;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* lbVersion;
    QLabel* imgbanner;
    QLabel* lbEMail;
    QLabel* lbWebsite;
    QLabel* lbUrlInfo;
    QPlainTextEdit* memHistory;
    QPlainTextEdit* memInfo;

    // Makes page Index (0 Info, 1 Kontakt, 2 Historie, 3 Systeminfo) the
    // active one; a page that is not shown leaves the choice as it is.
    void SetActivePage(int Index);
    // The program's window icon on the picture field (the about boxes).
    void ShowProgramIcon();

    void FormShow();
    void tsSystemShow();
    // The system report's lines.
    static QStringList SystemInfoLines();
    // Where a dialog of Size goes: centred over Owner (when given) or the
    // screen, then held inside Screen.
    static QPoint DialogPosition(const QRect& Screen, const QRect* Owner, const QSize& Size);

protected:
    void showEvent(QShowEvent* Event) override;
};

} // namespace kl
