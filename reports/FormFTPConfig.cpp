/*
 * Builds a settings dialog in code, fills it from the user parameters of section "FTP" and writes
 * them back when Ok is clicked. The constructor creates the controls first and then calls
 * LoadSettings, which needs them and their ranges. The connection test works on the values on
 * screen, so new settings can be tried before they are stored. A host text may carry its own port,
 * which SplitFTPHostPort takes apart just before the test. ShowFTPConfig runs the dialog modally
 * and reports whether it was closed with Ok.
 */
#include "reports/FormFTPConfig.h"

#include "reports/FormEMAILConfig.h"

#include "controls/dzDialogPanel.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzWizardHeader.h"
#include "core/KLFuncsSession.h"
#include "core/KLUserSecrets.h"
#include "base/DZInternet.h"
#include "base/dzDialogHook.h"
#include "rtl/Classes.h"
#include "rtl/Controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kl {

namespace {

// Section name shared by LoadSettings and SaveSettings. TFrmPrint::Upload reads the same section,
// so a changed name or key has to be changed there too.
const QString Ftp = QStringLiteral("FTP");
const QString FtpTestInstruction = QStringLiteral("Verbindungstest");

// The object name is set from the same text as the member, which lets a control be found by name.
// The edit is owned by Parent through Qt's parent-child rule and needs no delete.
QLineEdit* FtpEdit(QWidget* Parent, const char* Name, bool Password = false)
{
    auto* e = new QLineEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    if (Password) {
        e->setEchoMode(QLineEdit::Password);
        // Limits the input to the length the secret store accepts, so a longer password cannot be
        // typed here and then be lost or cut on saving.
        e->setMaxLength(MaxStoredPasswordLength);
    }
    return e;
}

// The lower bound is 0 for each of these boxes. Max is not only a limit for typing: LoadSettings
// asks the box for its maximum() and uses it as the upper bound for the stored value.
QSpinBox* FtpSpin(QWidget* Parent, const char* Name, int Max, const QString& Suffix, const QString& Hint)
{
    auto* s = new QSpinBox(Parent);
    s->setObjectName(QLatin1String(Name));
    s->setRange(0, Max);
    // The blank separates number and unit, so 30 with "Sek." shows as "30 Sek.". Without a unit no
    // suffix is set, which avoids a trailing blank.
    if (!Suffix.isEmpty()) s->setSuffix(QLatin1Char(' ') + Suffix);
    s->setToolTip(Hint);
    return s;
}

QGroupBox* Group(QWidget* Parent, const char* Name, const QString& Caption)
{
    auto* g = new QGroupBox(Caption, Parent);
    g->setObjectName(QLatin1String(Name));
    return g;
}

// Puts label and control into columns 0 and 1 of grid row R. The buddy link makes the "&" in a
// label work: the shortcut of "FTP Time-&out:" moves the focus to edFtpTimeout.
void Row(QGridLayout* L, int R, const QString& Label, QWidget* W, QWidget* Parent)
{
    auto* l = new QLabel(Label, Parent);
    l->setBuddy(W);
    L->addWidget(l, R, 0);
    L->addWidget(W, R, 1);
}

}  // namespace

// Works in place and changes both values or neither. "host:2121" gives Host "host" and Port 2121;
// "host", "host:abc" and "host:70000" leave Host and Port as they were, so the caller sets its
// default port beforehand.
void SplitFTPHostPort(QString& Host, int& Port)
{
    const qsizetype colon = Host.lastIndexOf(QLatin1Char(':'));
    // Also covers a colon in first place: ":21" has no host name before it and stays whole.
    if (colon <= 0) return;
    bool ok = false;
    const int port = Host.mid(colon + 1).toInt(&ok);
    if (!ok || port <= 0 || port > 65535) return;
    Port = port;
    // Cut only after the port was accepted, since an earlier cut would lose text when the number
    // turns out to be invalid.
    Host.truncate(colon);
}

TfrmFTPConfig::TfrmFTPConfig(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("frmFTPConfig"));
    setWindowTitle(QStringLiteral("FTP Einstellungen"));
    dzdp->hide();
    dialogheader->SetTitel(QStringLiteral("FTP-Server-Einstellungen"));
    dialogheader->SetText(TStringList());
    btnOk->setText(QStringLiteral("Ok"));
    btnCancel->setText(QStringLiteral("Abbruch"));

    auto* body = new QWidget(this);
    // Server and transfer on the left, proxy and firewall on the right.
    auto* columns = new QHBoxLayout(body);
    auto* layout = new QVBoxLayout();
    auto* right = new QVBoxLayout();
    columns->addLayout(layout);
    columns->addLayout(right);

    QGroupBox* server = Group(body, "gbFTPServer", QStringLiteral("FTP-Server"));
    auto* sl = new QGridLayout(server);
    edFTPHost = FtpEdit(server, "edFTPHost");
    edFTPHostDir = FtpEdit(server, "edFTPHostDir");
    edFtpusername = FtpEdit(server, "edFtpusername");
    edFtpPassword = FtpEdit(server, "edFtpPassword", true);
    Row(sl, 0, QStringLiteral("Host:"), edFTPHost, server);
    Row(sl, 1, QStringLiteral("Verzeichnis"), edFTPHostDir, server);
    Row(sl, 2, QStringLiteral("User:"), edFtpusername, server);
    Row(sl, 3, QStringLiteral("Passwort:"), edFtpPassword, server);
    layout->addWidget(server);

    QGroupBox* transfer = Group(body, "gbTransfer", QStringLiteral("&Transfer"));
    auto* tl = new QGridLayout(transfer);
    edFtpTimeout = FtpSpin(transfer, "edFtpTimeout", 360, QStringLiteral("Sek."), QStringLiteral("Time out for ftp transfer"));
    edFtpRetries = FtpSpin(transfer, "edFtpRetries", 9, QString(), QStringLiteral("Retries of ftp transfer before error message"));
    edFtpRetryDelay = FtpSpin(transfer, "edFtpRetryDelay", 999, QStringLiteral("min."), QStringLiteral("Delay between retries"));
    chkbxPassive = new QCheckBox(QStringLiteral("Passiv"), transfer);
    chkbxPassive->setObjectName(QStringLiteral("chkbxPassive"));
    Row(tl, 0, QStringLiteral("FTP Time-&out:"), edFtpTimeout, transfer);
    Row(tl, 1, QStringLiteral("FTP &Wiederh.:"), edFtpRetries, transfer);
    Row(tl, 2, QStringLiteral("Verzögerung:"), edFtpRetryDelay, transfer);
    tl->addWidget(chkbxPassive, 3, 1);
    layout->addWidget(transfer);
    layout->addStretch(1);

    QGroupBox* proxy = Group(body, "gbProxy", QStringLiteral("&Proxy"));
    auto* pl = new QGridLayout(proxy);
    edProxy = FtpEdit(proxy, "edProxy");
    edProxyPort = FtpSpin(proxy, "edProxyPort", 65535, QString(), QString());
    Row(pl, 0, QStringLiteral("Proxy:"), edProxy, proxy);
    Row(pl, 1, QStringLiteral("Port:"), edProxyPort, proxy);
    right->addWidget(proxy);

    QGroupBox* firewall = Group(body, "gbFirewall", QStringLiteral("&Firewall"));
    auto* fl = new QGridLayout(firewall);
    cbFirewallType = new QComboBox(firewall);
    cbFirewallType->setObjectName(QStringLiteral("cbFirewallType"));
    // The index of the entry is what gets stored as "FWType" and handed to the connection test, so
    // the order is part of the stored data. "Site" is saved as 2; a new entry in front of it would
    // change the meaning of saved settings.
    cbFirewallType->addItems({QStringLiteral("Off"), QStringLiteral("Open"), QStringLiteral("Site"), QStringLiteral("User")});
    edFirewallUser = FtpEdit(firewall, "edFirewallUser");
    edFirewallPassword = FtpEdit(firewall, "edFirewallPassword", true);
    chkbxFirewallAuthenticate = new QCheckBox(QStringLiteral("Authenticate"), firewall);
    chkbxFirewallAuthenticate->setObjectName(QStringLiteral("chkbxFirewallAuthenticate"));
    Row(fl, 0, QStringLiteral("Type:"), cbFirewallType, firewall);
    Row(fl, 1, QStringLiteral("User:"), edFirewallUser, firewall);
    Row(fl, 2, QStringLiteral("Passwort:"), edFirewallPassword, firewall);
    fl->addWidget(chkbxFirewallAuthenticate, 3, 1);
    right->addWidget(firewall);
    right->addStretch(1);
    // The frame keeps the designed size: the groups need their full height.
    body->setMinimumSize(body->sizeHint());
    InsertIntoMain(body);

    btnCheckConnection = new QPushButton(QStringLiteral("Testen"), paButtons);
    btnCheckConnection->setObjectName(QStringLiteral("btnCheckConnection"));
    btnCheckConnection->setToolTip(QStringLiteral("Verbindung testen"));
    // Position 0 puts the test button in front of the buttons already in the row. The static_cast
    // is unchecked and relies on the button panel having a QHBoxLayout.
    static_cast<QHBoxLayout*>(paButtons->layout())->insertWidget(0, btnCheckConnection);

    QObject::connect(btnCheckConnection, &QPushButton::clicked, this, [this] { btnCheckConnectionClick(); });
    // The one place that stores the input. Closing with "Abbruch" does not pass here, and so the
    // old parameters remain.
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] { SaveSettings(); });

    // Has to come after the controls are built: LoadSettings writes to them and reads the maximum
    // of the spin boxes.
    LoadSettings();
}

// The three helpers differ in what a missing key gives: empty text, the given default number, or
// false. A user without stored settings therefore starts with 30 seconds, 3 retries, a delay of 1
// minute and the firewall type "Off".
void TfrmFTPConfig::LoadSettings()
{
    auto text = [](const char* Key) { return ReadUserParam(Ftp, QLatin1String(Key), QString()).toString(); };
    auto number = [](const char* Key, int Default, int Max) {
        return ReadUserParamInRange(UserParamStore, Ftp, QLatin1String(Key), Default, 0, Max);
    };
    auto flag = [](const char* Key) { return ReadUserParam(Ftp, QLatin1String(Key), false).toBool(); };
    edFTPHost->setText(text("Host"));
    edFTPHostDir->setText(text("HostDir"));
    edFtpusername->setText(text("Username"));
    // Passwords go through the secret functions, not through the plain parameters. Reading and
    // writing must use the same pair, here and in the upload of the print dialog.
    edFtpPassword->setText(ReadUserSecret(Ftp, QStringLiteral("Password")));
    edFtpTimeout->setValue(number("Timeout", 30, edFtpTimeout->maximum()));
    edFtpRetries->setValue(number("Retries", 3, edFtpRetries->maximum()));
    edFtpRetryDelay->setValue(number("RetryDelay", 1, edFtpRetryDelay->maximum()));
    edProxy->setText(text("Proxy"));
    edProxyPort->setValue(number("ProxyPort", 0, edProxyPort->maximum()));
    chkbxPassive->setChecked(flag("Passive"));
    // 3 is the index of the last firewall type; it must grow when an entry is added to the box.
    cbFirewallType->setCurrentIndex(number("FWType", 0, 3));
    edFirewallUser->setText(text("FWUserID"));
    edFirewallPassword->setText(ReadUserSecret(Ftp, QStringLiteral("FWPassword")));
    chkbxFirewallAuthenticate->setChecked(flag("FWAuthenticate"));
}

// Mirror of LoadSettings, key by key. A new setting needs a line in both, with the same key and
// the same kind of value.
void TfrmFTPConfig::SaveSettings()
{
    WriteUserParam(Ftp, QStringLiteral("Host"), edFTPHost->text());
    WriteUserParam(Ftp, QStringLiteral("HostDir"), edFTPHostDir->text());
    WriteUserParam(Ftp, QStringLiteral("Username"), edFtpusername->text());
    WriteUserSecret(Ftp, QStringLiteral("Password"), edFtpPassword->text());
    WriteUserParam(Ftp, QStringLiteral("Timeout"), edFtpTimeout->value());
    WriteUserParam(Ftp, QStringLiteral("Retries"), edFtpRetries->value());
    WriteUserParam(Ftp, QStringLiteral("RetryDelay"), edFtpRetryDelay->value());
    WriteUserParam(Ftp, QStringLiteral("Proxy"), edProxy->text());
    WriteUserParam(Ftp, QStringLiteral("ProxyPort"), edProxyPort->value());
    WriteUserParam(Ftp, QStringLiteral("Passive"), chkbxPassive->isChecked());
    WriteUserParam(Ftp, QStringLiteral("FWType"), cbFirewallType->currentIndex());
    WriteUserParam(Ftp, QStringLiteral("FWUserID"), edFirewallUser->text());
    WriteUserSecret(Ftp, QStringLiteral("FWPassword"), edFirewallPassword->text());
    WriteUserParam(Ftp, QStringLiteral("FWAuthenticate"), chkbxFirewallAuthenticate->isChecked());
}

// Checks the two required inputs first, then tries a log-in with what the controls hold now.
// Nothing is stored, whatever the result.
bool TfrmFTPConfig::btnCheckConnectionClick()
{
    if (edFTPHost->text().trimmed().isEmpty()) {
        // The focus is set before the message opens, so the cursor stands in the missing field
        // once the message is closed.
        edFTPHost->setFocus();
        ShowInfoOwner(this, QStringLiteral("Bitte geben Sie erst noch die Hostadresse Ihres FTP-Servers ein."),
                      FtpTestInstruction, QString(), QString());
        return false;
    }
    if (edFtpusername->text().trimmed().isEmpty()) {
        edFtpusername->setFocus();
        ShowInfoOwner(this, QStringLiteral("Bitte geben Sie erst noch einen Benutzernamen ein."), FtpTestInstruction,
                      QString(), QString());
        return false;
    }
    QString host = edFTPHost->text().trimmed();
    // 21 is the standard FTP control port and stays in force unless the host text names another
    // one.
    int port = 21;
    SplitFTPHostPort(host, port);
    const bool ok = TestFTPConnection(host, edFtpusername->text(), edFtpPassword->text(), port, edFtpTimeout->value(),
                                      edFtpRetries->value(), edFtpRetryDelay->value(), edProxy->text(),
                                      edProxyPort->value(), cbFirewallType->currentIndex(), edFirewallUser->text(),
                                      edFirewallPassword->text(), chkbxFirewallAuthenticate->isChecked(),
                                      chkbxPassive->isChecked());
    if (ok)
        ShowInfoIcon(QStringLiteral("FTP-Verbindungstest ok"), FtpTestInstruction, QString(), QStringLiteral("icoOK"), this);
    else
        ShowErrorOwner(this, QStringLiteral("FTP-Verbindungstest fehlgeschlagen"), FtpTestInstruction);
    return ok;
}

bool ShowFTPConfig()
{
    // The dialog lives on the stack, so it and its controls are gone after the return; the stored
    // parameters are what remains of the input.
    TfrmFTPConfig dlg(QApplication::activeWindow());
    return ShowModalForm(dlg) == mrOk;
}

}  // namespace kl
