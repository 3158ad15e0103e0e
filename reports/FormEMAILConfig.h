#pragma once
// The e-mail settings "E-Mail Einstellungen": sending through the desktop's
// mail program or directly over SMTP (server, sender, log-in, port), kept in
// the user's parameters, section "Email" (the password in the user's settings
// store), with a test message sent with the values on screen.
#include "controls/FormKLBaseDialog.h"

#include <QString>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kl {

// The mail and FTP passwords are kept in the user's settings store on this
// computer (core/KLUserSecrets.h), not in the user's parameters.
// The longest password the stored form takes (the scrambler holds 255 bytes).
constexpr int MaxStoredPasswordLength = 80;

class TfrmEmailConfig : public TfrmKLBaseDialog {
public:
    explicit TfrmEmailConfig(QWidget* Owner = nullptr);

    QGroupBox* gbVerfahren = nullptr;
    QButtonGroup* rgVerfahren = nullptr;
    QRadioButton* rbSMTP = nullptr;
    QRadioButton* rbMAPI = nullptr;
    QGroupBox* gbSMTPServer = nullptr;
    QLineEdit* edSMTPServer = nullptr;
    QPushButton* btnDefaultSMTP = nullptr;
    QLineEdit* edSender = nullptr;
    QComboBox* cbSMTPAuth = nullptr;
    QLineEdit* edSMTPPort = nullptr;
    QWidget* paSMTPAuth = nullptr;
    QWidget* paSMTPPassword = nullptr;
    QLineEdit* edUsername = nullptr;
    QLineEdit* edPassword = nullptr;
    QWidget* paSMTPPop3 = nullptr;
    QLineEdit* edPOP3Server = nullptr;
    QPushButton* btnGetPop = nullptr;
    QPushButton* btnCheckConnection = nullptr;

    // Every key of section "Email" into its control.
    void LoadSettings();
    // Every key of section "Email" from the controls.
    void SaveSettings();
    void UpdateControls();
    void btnDefaultSMTPClick();
    void btnGetPopClick();
    // "&Testen": true when the test message went out.
    bool btnCheckConnectionClick();
};

// Modal, owned by the active form; true when closed with "Ok" (the values are
// stored then, and only then).
bool ShowEmailConfig();

}  // namespace kl
