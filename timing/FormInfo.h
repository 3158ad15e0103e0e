#pragma once
// The about box: version, program history, system information for support
// and the support contact. The support web address and e-mail address are the
// settings [General] "SupportURL" and "SupportEMail" of the shared
// configuration file (no built-in values: a missing one hides its link).
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace kl {

class TdzKLLogoHeader;

QString SupportURL();
QString SupportEMail();

// The tables of the support copy of the database.
extern const char* const SupportDatabaseTables;

// Writes the support copy of the database, zipped, to FileName: the tables
// above with cancelled rows, every password column and the synchronisation
// parameters (syncclients.params) left empty. False when it failed.
bool ExportSupportDatabase(QString& FileName);

class TfrmInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInfo(QWidget* Owner = nullptr);

    QTabWidget* PageControl;
    QWidget* tsInfo;
    QWidget* tsContact;
    QWidget* tsHistory;
    QWidget* tsSystem;
    TdzKLLogoHeader* LogoHeader;
    QLabel* lbVersion;
    QLabel* lbProductName;
    QLabel* imgIcon;
    QLabel* lbWebsite;
    QLabel* lbUrlInfo;
    QLabel* lbEMail;
    QPlainTextEdit* memHistory;
    QPlainTextEdit* memInfo;
    QPushButton* btnSendMail;
    QPushButton* btnCopyClipboard;
    QPushButton* btnOK;

    void SendMailToSupport();

protected:
    void showEvent(QShowEvent* Event) override;
};

// The about box, owned by the active form.
void ShowInfo();

} // namespace kl
