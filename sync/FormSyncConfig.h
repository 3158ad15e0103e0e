#pragma once
// "Synchronisations-Konfiguration": how the client reaches the server,
// directly with a connection string (database mode) or through the web
// server with address, port, login, compression and proxy; both connections
// can be tested. The window edits the TKLSync object it is given; "Abbruch"
// leaves the object's settings as they were when the window opened.
#include "controls/FormKLBaseDialog.h"

#include "sync/KLSyncUnit.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace kl {

class TfrmSyncConfig : public TfrmKLBaseDialog {
public:
    explicit TfrmSyncConfig(QWidget* Owner = nullptr);
    ~TfrmSyncConfig() override;

    TKLSync* xts = nullptr;
    bool noevents = false;

    QGroupBox* gbExchange = nullptr;
    QRadioButton* rbDirectory = nullptr;
    QRadioButton* rbDatabase = nullptr;
    QRadioButton* rbWebserver = nullptr;
    QRadioButton* rbFTP = nullptr;
    QRadioButton* rbEmail = nullptr;
    QWidget* paDirectory = nullptr;
    QWidget* paDatabase = nullptr;
    QWidget* paWebserver = nullptr;
    QWidget* paFTP = nullptr;
    QWidget* paEmail = nullptr;
    QPlainTextEdit* memCS = nullptr;
    QPlainTextEdit* memCSNoPassword = nullptr;
    QPushButton* btnCSWizard = nullptr;
    QPushButton* btnCheckConnection = nullptr;
    QLineEdit* edWebServerURL = nullptr;
    QSpinBox* edWebserverPort = nullptr;
    QLineEdit* edWebServerUsername = nullptr;
    QLineEdit* edWebServerPassword = nullptr;
    QCheckBox* chkbxWebserverUseLogin = nullptr;
    QCheckBox* chkbxWebserverCompress = nullptr;
    QPushButton* btnCheckConnectionWebserver = nullptr;
    QGroupBox* gbProxy = nullptr;
    QLineEdit* edProxyServer = nullptr;
    QSpinBox* edProxyPort = nullptr;
    QLineEdit* edProxyUsername = nullptr;
    QLineEdit* edProxyPassword = nullptr;
    QCheckBox* chkbxProxyActive = nullptr;
    QPushButton* btnGetProxy = nullptr;
    QLineEdit* edDirectory = nullptr;
    QPushButton* btnDirectory = nullptr;
    QLineEdit* edFTPPath = nullptr;

    void FormShow();
    void UpdatePanels();
    void WebFieldsChanged();
    void memCSExit();
    void btnCSWizardClick();
    void btnCheckConnectionClick();
    void btnCheckConnectionWebserverClick();
    void btnGetProxyClick();
    void done(int Result) override;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // The settings of the object when the window opened.
    struct TSaved {
        TKLSyncMode SyncMode = smDatabase;
        QString DirectoryFolder, DatabaseConnectionString, WebserverURL, WebserverUsername, WebserverPassword;
        int WebserverPort = 0;
        bool WebserverLoginActive = false, WebserverCompress = false;
        QString WebserverProxyServer, WebserverProxyUsername, WebserverProxyPassword;
        int WebserverProxyPort = 0;
        bool WebserverProxyActive = false;
    } FSaved;
    bool FShown = false;
    bool FClosed = false;
};

// Cut of trailing blanks and "/" and trimmed; "http://" in front when the
// address names no scheme.
QString NormalizedWebserverURL(const QString& Url);

} // namespace kl
