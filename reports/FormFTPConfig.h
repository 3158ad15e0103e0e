#pragma once
// The FTP settings "FTP Einstellungen": server, folder, log-in, transfer,
// proxy and firewall values for the uploads, kept in the user's parameters,
// section "FTP", with a connection test on the values on screen.
#include "controls/FormKLBaseDialog.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kl {

// "host:port" names another port than Port; Host keeps the name alone.
void SplitFTPHostPort(QString& Host, int& Port);

class TfrmFTPConfig : public TfrmKLBaseDialog {
public:
    explicit TfrmFTPConfig(QWidget* Owner = nullptr);

    QLineEdit* edFTPHost = nullptr;
    QLineEdit* edFTPHostDir = nullptr;
    QLineEdit* edFtpusername = nullptr;
    QLineEdit* edFtpPassword = nullptr;
    QSpinBox* edFtpTimeout = nullptr;
    QSpinBox* edFtpRetries = nullptr;
    QSpinBox* edFtpRetryDelay = nullptr;
    QCheckBox* chkbxPassive = nullptr;
    QLineEdit* edProxy = nullptr;
    QSpinBox* edProxyPort = nullptr;
    QComboBox* cbFirewallType = nullptr;
    QLineEdit* edFirewallUser = nullptr;
    QLineEdit* edFirewallPassword = nullptr;
    QCheckBox* chkbxFirewallAuthenticate = nullptr;
    QPushButton* btnCheckConnection = nullptr;

    // Every key of section "FTP" into its control.
    void LoadSettings();
    // Every key of section "FTP" from the controls.
    void SaveSettings();
    // "Testen": true when the server took the log-in.
    bool btnCheckConnectionClick();
};

// Modal, owned by the active form; true when closed with "Ok" (the values are
// stored then, and only then).
bool ShowFTPConfig();

}  // namespace kl
