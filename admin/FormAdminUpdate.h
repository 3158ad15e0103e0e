#pragma once
// "Updatevorgang bearbeiten": one row of updatelog for the planned-updates
// page. On showing, the updater checks the update server and the dialog
// shows the installed and the offered version; OK stores the row, Cancel
// and closing store nothing. KLAdmin runs the update itself (DoUpdate), so
// no update assistant is needed or downloaded.
#include <QDialog>

class QCheckBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace kl {

class TDataSet;
class TKLUpdater;

class TfrmAdminUpdate : public QDialog {
public:
    TfrmAdminUpdate(QWidget* Owner, TDataSet* DataSet);
    ~TfrmAdminUpdate() override;

    TKLUpdater* klupd = nullptr;
    bool noevents = false;

    QLineEdit* edSourcePath = nullptr;
    QRadioButton* rbUpdatemodeCentral = nullptr;
    QRadioButton* rbUpdatemodeLocal = nullptr;
    QLineEdit* edDestPath = nullptr;
    QGroupBox* gbCommands = nullptr;
    QCheckBox* chkbxCmdDBUpdate = nullptr;
    QCheckBox* chkbxCmdClient = nullptr;
    QCheckBox* chkbxCmdServer = nullptr;
    QDateTimeEdit* dbedDateStart = nullptr;
    QDateTimeEdit* dbedDateEnd = nullptr;
    QCheckBox* dbchkbxNoLogin = nullptr;
    QCheckBox* dbchkbxActive = nullptr;
    QLabel *lboldVersion = nullptr, *lbnewversion = nullptr, *lbOldDate = nullptr, *lbNewDate = nullptr,
           *lboldpl = nullptr, *lbnewpl = nullptr;
    QPushButton* btnCheckVersion = nullptr;
    QLabel* lbUpdateStatus = nullptr;
    QLabel *imgOk = nullptr, *imgNok = nullptr, *imgError = nullptr;
    QLabel* lbReleasenotes = nullptr;
    QLabel* lbWhatsNew = nullptr;
    QLabel* lbDBHinweis = nullptr;
    QLabel* paProgress = nullptr;
    QPushButton* btnDownloadKLUpdater = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* TimerStartup = nullptr;

    void FormShow();
    void TimerStartupTimer();
    void btnCheckVersionClick();
    void ShowUpdateState();
    void chkbxCmdDBUpdateClick();
    void edSourcePathExit();
    void edDestPathExit();
    void btnOkClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void reject() override;

private:
    bool Editing() const;
    void BindDataControls();
    TDataSet* FDataSet;
    bool FShown = false;
};

// Shows the dialog on DataSet's current row (new or existing); true when it
// closed with OK and the row was stored.
bool ShowPlannedUpdateDialog(QWidget* Owner, TDataSet* DataSet);

} // namespace kl
