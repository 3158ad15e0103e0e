/*
 * Lets the user choose between MAPI and SMTP for outgoing mail and edit the SMTP account. The
 * constructor builds the controls, connects them and ends with LoadSettings, which fills them from
 * the user's parameters; UpdateControls then derives from the chosen method and authentication
 * what is enabled or visible. Values travel back to the parameters through SaveSettings when Ok is
 * clicked. The test button sends with what is on screen, so settings can be tried before they are
 * stored.
 */
#include "reports/FormEMAILConfig.h"

#include "controls/dzDialogPanel.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzWizardHeader.h"
#include "core/KLFuncsSession.h"
#include "core/KLUserSecrets.h"
#include "base/DZInternet.h"
#include "base/dzDialogHook.h"
#include "base/dzFuncs.h"
#include "base/dzNetUtils.h"
#include "rtl/Classes.h"
#include "rtl/Controls.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kl {

namespace {

// The section name is part of the stored data: SendReportEmail reads its settings from a section
// of the same name.
const QString Email = QStringLiteral("Email");
const QString TestInstruction = QStringLiteral("Testnachricht");

// A missing key yields an empty string, which shows as an empty field.
QString EmailText(const char* Key)
{
    return ReadUserParam(Email, QLatin1String(Key), QString()).toString();
}

QLineEdit* Edit(QWidget* Parent, const char* Name, const QString& Hint)
{
    auto* e = new QLineEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setToolTip(Hint);
    return e;
}

QLineEdit* PasswordEdit(QWidget* Parent, const char* Name, const QString& Hint)
{
    QLineEdit* e = Edit(Parent, Name, Hint);
    e->setEchoMode(QLineEdit::Password);
    // The limit applies to text set by the program as well as to typing, so a longer stored
    // password would be cut when it is loaded.
    e->setMaxLength(MaxStoredPasswordLength);
    return e;
}

}  // namespace

TfrmEmailConfig::TfrmEmailConfig(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("frmEmailConfig"));
    setWindowTitle(QStringLiteral("E-Mail Einstellungen"));
    dzdp->hide();
    dialogheader->SetTitel(QStringLiteral("E-Mail-Einstellungen"));
    dialogheader->SetText(TStringList());
    btnOk->setText(QStringLiteral("Ok"));
    btnCancel->setText(QStringLiteral("Abbruch"));

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);

    gbVerfahren = new QGroupBox(QStringLiteral("&Verfahren"), body);
    gbVerfahren->setObjectName(QStringLiteral("gbVerfahren"));
    auto* vl = new QHBoxLayout(gbVerfahren);
    rgVerfahren = new QButtonGroup(gbVerfahren);
    rbSMTP = new QRadioButton(QStringLiteral("&SMTP"), gbVerfahren);
    rbSMTP->setObjectName(QStringLiteral("rbSMTP"));
    rbMAPI = new QRadioButton(QStringLiteral("&MAPI"), gbVerfahren);
    rbMAPI->setObjectName(QStringLiteral("rbMAPI"));
    // A starting choice only; LoadSettings sets both buttons from the stored value.
    rbMAPI->setChecked(true);
    rgVerfahren->addButton(rbSMTP);
    rgVerfahren->addButton(rbMAPI);
    vl->addWidget(rbSMTP);
    vl->addWidget(rbMAPI);
    layout->addWidget(gbVerfahren);

    gbSMTPServer = new QGroupBox(QStringLiteral("SMTP-Server"), body);
    gbSMTPServer->setObjectName(QStringLiteral("gbSMTPServer"));
    auto* sl = new QGridLayout(gbSMTPServer);
    edSMTPServer = Edit(gbSMTPServer, "edSMTPServer", QStringLiteral("Provider des SMTP-Server, z.B. smtp.example.com"));
    btnDefaultSMTP = new QPushButton(QStringLiteral("Standard verw."), gbSMTPServer);
    btnDefaultSMTP->setObjectName(QStringLiteral("btnDefaultSMTP"));
    btnDefaultSMTP->setToolTip(QStringLiteral("Standardkonto verwenden"));
    edSender = Edit(gbSMTPServer, "edSender",
                    QStringLiteral("E-Mailadresse des Absenders, z.B. max.mustermann@example.com"));
    cbSMTPAuth = new QComboBox(gbSMTPServer);
    cbSMTPAuth->setObjectName(QStringLiteral("cbSMTPAuth"));
    // The position of an entry is its stored value: 0 for none, 1 for SMTPAuth, 2 for
    // POPBeforeSMTP. SaveSettings writes the index, UpdateControls compares with it and the
    // senders cast it to TSmtpAuthType, so the order must not change.
    cbSMTPAuth->addItems({QStringLiteral("Keine"), QStringLiteral("SMTPAuth"), QStringLiteral("POPBeforeSMTP")});
    cbSMTPAuth->setToolTip(QStringLiteral("Bei manchen E-Mailservern kann es notwendig sein sich erst anzumelden "
                                          "bevor eine E-Mail verschickt werden kann"));
    edSMTPPort = Edit(gbSMTPServer, "edSMTPPort", QStringLiteral("Der Port des SMTP-Server. z.B. 25"));
    sl->addWidget(new QLabel(QStringLiteral("SMTP-Server:"), gbSMTPServer), 0, 0);
    sl->addWidget(edSMTPServer, 0, 1);
    sl->addWidget(btnDefaultSMTP, 0, 2);
    sl->addWidget(new QLabel(QStringLiteral("Absender:"), gbSMTPServer), 1, 0);
    sl->addWidget(edSender, 1, 1, 1, 2);
    sl->addWidget(new QLabel(QStringLiteral("Authentifizierung:"), gbSMTPServer), 2, 0);
    sl->addWidget(cbSMTPAuth, 2, 1);
    sl->addWidget(new QLabel(QStringLiteral("Port:"), gbSMTPServer), 3, 0);
    sl->addWidget(edSMTPPort, 3, 1);

    // One panel holds the POP3 row and the user and password rows, so that hiding it removes both
    // parts together.
    paSMTPAuth = new QWidget(gbSMTPServer);
    paSMTPAuth->setObjectName(QStringLiteral("paSMTPAuth"));
    auto* al = new QVBoxLayout(paSMTPAuth);
    al->setContentsMargins(0, 0, 0, 0);
    // The POP3 part sits at the top of the panel.
    paSMTPPop3 = new QWidget(paSMTPAuth);
    paSMTPPop3->setObjectName(QStringLiteral("paSMTPPop3"));
    auto* popl = new QGridLayout(paSMTPPop3);
    popl->setContentsMargins(0, 0, 0, 0);
    edPOP3Server = Edit(paSMTPPop3, "edPOP3Server", QString());
    btnGetPop = new QPushButton(QStringLiteral("Standard verw."), paSMTPPop3);
    btnGetPop->setObjectName(QStringLiteral("btnGetPop"));
    btnGetPop->setToolTip(QStringLiteral("Standardkonto verwenden"));
    popl->addWidget(new QLabel(QStringLiteral("POP3-Server:"), paSMTPPop3), 0, 0);
    popl->addWidget(edPOP3Server, 0, 1);
    popl->addWidget(btnGetPop, 0, 2);
    // Separate from the POP3 row because plain SMTP authentication needs user and password but no
    // POP3 server.
    paSMTPPassword = new QWidget(paSMTPAuth);
    paSMTPPassword->setObjectName(QStringLiteral("paSMTPPassword"));
    auto* pwl = new QGridLayout(paSMTPPassword);
    pwl->setContentsMargins(0, 0, 0, 0);
    edUsername = Edit(paSMTPPassword, "edUsername",
                      QStringLiteral("Der Benutzername für die Authentifizierung. z.B. max.mustermann"));
    edPassword = PasswordEdit(paSMTPPassword, "edPassword", QStringLiteral("Das Passwort für die Authentifizierung"));
    pwl->addWidget(new QLabel(QStringLiteral("User:"), paSMTPPassword), 0, 0);
    pwl->addWidget(edUsername, 0, 1);
    pwl->addWidget(new QLabel(QStringLiteral("Passwort:"), paSMTPPassword), 1, 0);
    pwl->addWidget(edPassword, 1, 1);
    al->addWidget(paSMTPPop3);
    al->addWidget(paSMTPPassword);
    sl->addWidget(paSMTPAuth, 4, 0, 1, 3);
    layout->addWidget(gbSMTPServer);
    // The frame keeps the designed size: the groups need their full height.
    body->setMinimumSize(body->sizeHint());
    InsertIntoMain(body);

    btnCheckConnection = new QPushButton(QStringLiteral("&Testen"), paButtons);
    btnCheckConnection->setObjectName(QStringLiteral("btnCheckConnection"));
    btnCheckConnection->setToolTip(QStringLiteral("Testemail verschicken"));
    // Position 0 puts the test button ahead of the buttons already there. The cast relies on
    // paButtons having a QHBoxLayout.
    static_cast<QHBoxLayout*>(paButtons->layout())->insertWidget(0, btnCheckConnection);

    // clicked comes from the user's action and not from setChecked, so code that sets these
    // buttons has to call UpdateControls itself, as LoadSettings does.
    QObject::connect(rbSMTP, &QRadioButton::clicked, this, [this] { UpdateControls(); });
    QObject::connect(rbMAPI, &QRadioButton::clicked, this, [this] { UpdateControls(); });
    // Unlike clicked, this signal and textChanged below also fire when the program changes the
    // value. UpdateControls may thus run several times during loading; it works from the current
    // state of the controls, so the last run decides.
    QObject::connect(cbSMTPAuth, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    QObject::connect(edSMTPServer, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    QObject::connect(btnDefaultSMTP, &QPushButton::clicked, this, [this] { btnDefaultSMTPClick(); });
    QObject::connect(btnGetPop, &QPushButton::clicked, this, [this] { btnGetPopClick(); });
    QObject::connect(btnCheckConnection, &QPushButton::clicked, this, [this] { btnCheckConnectionClick(); });
    // Saving hangs on Ok alone, so the edits are dropped when the dialog is closed by "Abbruch".
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] { SaveSettings(); });

    // Comes last because it needs the finished controls, and because its UpdateControls may hide
    // the authentication rows. The minimum size above was taken while they still counted, so there
    // is room when they appear.
    LoadSettings();
}

void TfrmEmailConfig::LoadSettings()
{
    const bool smtp = ReadUserParam(Email, QStringLiteral("UseSMTP"), false).toBool();
    rbSMTP->setChecked(smtp);
    // Both buttons are set on purpose. Qt refuses to uncheck the checked button of an exclusive
    // group, so a change from SMTP to MAPI takes effect through this line, not through the one
    // above.
    rbMAPI->setChecked(!smtp);
    edSMTPServer->setText(EmailText("SMTPServer"));
    edSender->setText(EmailText("Absender"));
    // The bounds 0 and 2 match the three entries of the box, whose index this value becomes.
    cbSMTPAuth->setCurrentIndex(ReadUserParamInRange(UserParamStore, Email, QStringLiteral("SMTPAuth"), 0, 0, 2));
    edPOP3Server->setText(EmailText("POP3Server"));
    edUsername->setText(EmailText("Username"));
    // The password has its own store and must be read and written with the secret functions, not
    // with ReadUserParam.
    edPassword->setText(ReadUserSecret(Email, QStringLiteral("Password")));
    edSMTPPort->setText(ReadUserParam(Email, QStringLiteral("SMTPPort"), QStringLiteral("25")).toString());
    // Needed even if no stored value differs from what the controls show, since then none of the
    // connected signals has fired.
    UpdateControls();
}

// Writes the SMTP values even when MAPI is chosen, so they are still there when the user switches
// back. Texts are stored as typed; the test trims server, sender and port when it uses them.
void TfrmEmailConfig::SaveSettings()
{
    WriteUserParam(Email, QStringLiteral("UseSMTP"), rbSMTP->isChecked());
    WriteUserParam(Email, QStringLiteral("SMTPServer"), edSMTPServer->text());
    WriteUserParam(Email, QStringLiteral("Absender"), edSender->text());
    WriteUserParam(Email, QStringLiteral("SMTPAuth"), cbSMTPAuth->currentIndex());
    WriteUserParam(Email, QStringLiteral("POP3Server"), edPOP3Server->text());
    WriteUserParam(Email, QStringLiteral("Username"), edUsername->text());
    WriteUserSecret(Email, QStringLiteral("Password"), edPassword->text());
    WriteUserParam(Email, QStringLiteral("SMTPPort"), edSMTPPort->text());
}

// With SMTP, authentication 0 hides the whole panel, 1 shows user and password, and 2 adds the
// POP3 server. With MAPI the server group is disabled and the panel hidden, whatever the index.
void TfrmEmailConfig::UpdateControls()
{
    const bool smtp = rbSMTP->isChecked();
    const int auth = cbSMTPAuth->currentIndex();
    gbSMTPServer->setEnabled(smtp);
    // MAPI needs no entry here, so its test stays available. For SMTP a server name of blanks
    // counts as missing.
    btnCheckConnection->setEnabled(!smtp || !edSMTPServer->text().trimmed().isEmpty());
    paSMTPAuth->setVisible(smtp && auth > 0);
    // Does not ask for SMTP because the enclosing panel is already hidden for MAPI, and a child
    // cannot show without its parent.
    paSMTPPassword->setVisible(auth > 0);
    paSMTPPop3->setVisible(smtp && auth == 2);
}

void TfrmEmailConfig::btnDefaultSMTPClick()
{
    // Starts from the current texts, so a value the lookup leaves alone goes back into its field
    // unchanged. On failure neither field is touched.
    QString server = edSMTPServer->text(), address = edSender->text();
    if (GetDefaultSMTPAccount(server, address)) {
        edSMTPServer->setText(server);
        edSender->setText(address);
    } else {
        ShowInfoOwner(this, QStringLiteral("Es konnte kein Standard-SMTP-Server gefunden werden"),
                      QStringLiteral("Programmhinweis"), QString(), QString());
    }
}

void TfrmEmailConfig::btnGetPopClick()
{
    // The user name starts from its field, but the server starts empty, so after a successful
    // lookup the old server text is replaced in any case.
    QString server, user = edUsername->text();
    if (GetDefaultPOP3Account(server, user)) {
        edPOP3Server->setText(server);
        edUsername->setText(user);
    } else {
        ShowInfoOwner(this, QStringLiteral("Es konnte kein Standard-POP3-Server gefunden werden"),
                      QStringLiteral("Programmhinweis"), QString(), QString());
    }
}

bool TfrmEmailConfig::btnCheckConnectionClick()
{
    const QString subject = QStringLiteral("Kelvo: Testnachricht");
    // Serves as sender and as recipient: the SMTP test message goes to the user's own address.
    const QString sender = edSender->text().trimmed();
    bool sent;
    if (rbSMTP->isChecked()) {
        // The clamp turns index -1, which a combo box without a selection reports, into 0. An
        // empty port text becomes 0 through toInt.
        sent = SendMailSMTP(QString(), sender, sender, QStringLiteral("Kelvo"), edSMTPServer->text().trimmed(),
                            subject, QString(), edPOP3Server->text().trimmed(), edUsername->text(),
                            edPassword->text(), TSmtpAuthType(std::clamp(cbSMTPAuth->currentIndex(), 0, 2)),
                            edSMTPPort->text().trimmed().toInt());
    } else {
        // No recipient is handed over, since the sender field belongs to the SMTP group, which is
        // disabled for MAPI.
        sent = SendMailMAPI(QString(), sender, QString(), subject, QString());
    }
    if (sent)
        ShowInfoIcon(QStringLiteral("E-Mail wurde verschickt"), TestInstruction, QString(), QStringLiteral("icoOK"),
                     this);
    else
        ShowErrorOwner(this, QStringLiteral("E-Mail konnte nicht verschickt werden"), TestInstruction);
    // Tells a caller the outcome that the user has just seen in the message.
    return sent;
}

bool ShowEmailConfig()
{
    // Without an active window the owner is null and the dialog stands on its own. It lives on the
    // stack and is gone when the function returns.
    TfrmEmailConfig dlg(QApplication::activeWindow());
    return ShowModalForm(dlg) == mrOk;
}

}  // namespace kl
