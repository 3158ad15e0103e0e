#pragma once
// The output dialog "Drucken": a prepared report to the printer (directly, as
// preview or with the printer dialog), as a PDF or RTF file by e-mail, to a
// file or to an FTP server. It serves ShowPrintDialog once InstallPrintDialog ran.
#include "controls/FormKLBaseDialog.h"

#include <QString>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace kl {

class TfrxReport;
class TfrxPreparedPages;
class TdzMRUComboBox;

// Whether Shift is held while the dialog is requested (tests replace it).
extern std::function<bool()> PrintDialogShiftDown;
// The user picker: the chosen user keys separated by ";", empty on cancel.
using TSelectUsersFunc = std::function<QString(QWidget* Owner, const QString& Title, const QString& Text)>;
extern TSelectUsersFunc SelectUsersHook;
// The printer used by the printer output; the system's default printer
// unless a test gives one (a PDF file printer, say).
extern std::function<QPrinter*()> PrintDialogPrinter;

class TFrmPrint : public TfrmKLBaseDialog {
public:
    explicit TFrmPrint(QWidget* Owner = nullptr);
    ~TFrmPrint() override;

    TfrxReport* Report = nullptr;
    QString printfile;
    QString printtitel;
    QString extension = QStringLiteral(".pdf");
    bool modalreport = true;

    QButtonGroup* rgOutputMode = nullptr;
    QGroupBox* gbOutputMode = nullptr;
    QGroupBox* gbPrinter = nullptr;
    QLabel* lbPrinter = nullptr;
    QPushButton* btnSetupPrinter = nullptr;
    QComboBox* cbPrintOptions = nullptr;
    QGroupBox* gbEmail = nullptr;
    TdzMRUComboBox* cbEmail = nullptr;
    QToolButton* btnAddUser2 = nullptr;
    TdzMRUComboBox* cbEmailSubject = nullptr;
    QPlainTextEdit* memEmailtext = nullptr;
    QLabel* lbEmail = nullptr;
    QPushButton* btnEmail = nullptr;
    QGroupBox* gbFile = nullptr;
    QLineEdit* edFile = nullptr;
    QGroupBox* gbFTP = nullptr;
    QLabel* lbFTP = nullptr;
    QLineEdit* edFTPpath = nullptr;
    QPushButton* btnFTP = nullptr;
    QGroupBox* gbOptionen = nullptr;
    QCheckBox* chkbxShowPDF = nullptr;
    QRadioButton* rbOutputFilePDF = nullptr;
    QRadioButton* rbOutputFileRTF = nullptr;
    QCheckBox* chkbxCloseDialog = nullptr;

    int OutputModeIndex() const;
    void SetOutputModeIndex(int Value);
    // Loads the last choices into the controls (on showing).
    void LoadChoices();
    void UpdateControls();
    void SetExtension(const QString& Value);
    void btnAddUser2Click();
    // "&Ausgeben": true when an output was made.
    bool Output();
    // Centred on the screen without an owner or for the to-do windows, else on the owner.
    void PlaceByOwner();

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    bool ExportTo(const QString& FileName, bool Rtf);
    bool ExportForSending(const QString& FileName);
    bool PrintPrepared(int Option);
    bool SendMail(const QString& FileName);
    bool Upload(const QString& FileName);
    bool CheckFileName(QString& FileName);
    void StoreDirectPrint();
    bool FLoaded = false;
};

bool FormPrintShowPrintDialog(QWidget* Owner, TfrxReport* Report, const QString& Title, const QString& FileName,
                              const QString& EmailTo, bool Modal);
// Fills ShowPrintDialogHook (start-up).
void InstallPrintDialog();

}  // namespace kl
