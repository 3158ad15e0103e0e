// The e-mail and FTP settings dialogs, their test buttons and the report
// e-mail window, against SMTP and FTP servers of the test on 127.0.0.1.
#include "reports/FormEMAILConfig.h"
#include "reports/FormEmailReport.h"
#include "reports/FormFTPConfig.h"
#include "reports/FormPrint.h"

#include "support/BaseFixtures.h"
#include "support/CoreFixtures.h"
#include "support/LocalMailServers.h"
#include "controls/KLFuncsFR.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzMRUComboBox.h"
#include "controls/dzTaskDialog.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsSession.h"
#include "core/KLUserSecrets.h"
#include "base/dzDialogHook.h"
#include "base/dzSettings.h"
#include "report/frxClass.h"
#include "rtl/Classes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// A window as a picture to be looked at, in the test program's folder.
void Picture(QWidget& W, const char* Name)
{
    // The folder is created on demand beside the test binary. A picture that cannot be saved is a
    // non-fatal failure, so the checks after it still run.
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    W.adjustSize();
    if (!W.grab().save(QDir(dir).filePath(QLatin1String(Name))))
        ADD_FAILURE() << "not rendered: " << Name;
}

// A header text as the mail routines encode it.
QByteArray Encoded(const char* Text)
{
    // The whole text becomes one base64 encoded word as in RFC 2047: "Kelvo" gives
    // "=?UTF-8?B?S2Vsdm8=?=".
    return "=?UTF-8?B?" + QByteArray(Text).toBase64() + "?=";
}

// A port on 127.0.0.1 where nobody listens.
quint16 ClosedPort()
{
    // Port 0 lets the system pick a free port. The socket closes when the function returns, so the
    // number is valid but a connection to it is refused.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// The attachment of a received message, decoded.
QByteArray Attachment(const QByteArray& Data)
{
    const qsizetype at = Data.indexOf("Content-Disposition: attachment");
    // Without an attachment the result is empty, so a comparison with the expected content fails
    // cleanly.
    if (at < 0) return {};
    const qsizetype body = Data.indexOf("\r\n\r\n", at) + 4;
    // The content runs from the blank line after the part's headers to the next boundary. Base64
    // has no hyphen, so "\r\n--" cannot occur inside it. The line breaks are taken out before
    // decoding.
    return QByteArray::fromBase64(Data.mid(body, Data.indexOf("\r\n--", body) - body).replace("\r\n", ""));
}

// Runs the real dialogs without a person at the screen and without touching the user's settings.
// SetUp swaps process-wide state (environment, parameter store, configuration, user name) for
// members of the fixture and installs responders for messages and modal windows. A test registers
// with On what to do in a window and then calls the program function that opens it;
// ModalFormResponder finds the answer by the window's object name. TearDown must undo all of this,
// because the globals point into the fixture.
class MailSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        // The self-signed certificate of the test servers is trusted by the
        // registry's setting, in a registry of the test.
        SavedXdg = qgetenv("XDG_CONFIG_HOME");
        // This comes before WriteRegistryValue, so that the CAFile entry lands in the test's own
        // registry under Temp and not in that of the user running the tests.
        qputenv("XDG_CONFIG_HOME", Temp.filePath(QStringLiteral("config")).toUtf8());
        const QString ca = Temp.filePath(QStringLiteral("ca.pem"));
        QFile f(ca);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SelfSignedCert);
        f.close();
        WriteRegistryValue(QStringLiteral("Internet"), QStringLiteral("CAFile"), ca);
        SavedTmp = qgetenv("TMPDIR");
        // Temporary files made through TMPDIR go into the test's folder and disappear with it.
        qputenv("TMPDIR", Temp.path().toUtf8());
        SavedParams = UserParamStore;
        // The store starts empty for each test, so the dialogs first show their defaults and a
        // search of Params.Text() sees only what the test stored.
        UserParamStore = &Params;
        SavedConfiguration = Configuration;
        Configuration = &Config;
        Config.OutputFile = Temp.filePath(QStringLiteral("Export"));
        SavedUser = CurrentUserName;
        CurrentUserName = QStringLiteral("Erika Muster");
        // A proxy set in the environment of the test run could divert the connections meant for
        // the servers on 127.0.0.1.
        for (const char* v : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            qunsetenv(v);
        // Every message reaches the recorder; a message with an icon by name
        // is recorded with the icon name "custom".
        DialogResponder = [](TdzTaskDialog& D, const QString& Key) {
            // The dialog is turned into a plain request and passed to ExecuteTaskDialog, where a
            // DialogRecorder in the test can collect it. The content is trimmed so that expected
            // texts need no surrounding white space.
            TTaskDialogRequest r;
            r.Instruction = D.Instruction;
            r.Content = D.Content.trimmed();
            r.Icon = D.Icon;
            r.IconName = D.CustomIcon.isNull() ? QString() : QStringLiteral("custom");
            r.DontShowKey = Key;
            return ExecuteTaskDialog(r);
        };
        // Takes the place of showing a window and waiting for the user. The handler runs on the
        // live form, and its return value is the modal result the program sees.
        ModalFormResponder = [this](QDialog& F) {
            auto* form = dynamic_cast<TfrmKLBase*>(&F);
            auto it = Forms.find(F.objectName());
            // A window without a registered answer is reported and cancelled, so the test goes on
            // instead of waiting for input. Such windows are not counted in Opened.
            if (!form || it == Forms.end()) {
                ADD_FAILURE() << "unexpected window " << F.objectName().toStdString();
                return int(mrCancel);
            }
            ++Opened[F.objectName()];
            return it->second(*form);
        };
    }
    void TearDown() override
    {
        // The responder captures this fixture, and the stores set in SetUp are its members. The
        // globals must let go of them before the fixture is destroyed, or the next window or
        // setting would reach dead objects.
        ModalFormResponder = nullptr;
        DialogResponder = nullptr;
        SelectUsersHook = nullptr;
        ShowPrintDialogHook = nullptr;
        CurrentUserName = SavedUser;
        Configuration = SavedConfiguration;
        UserParamStore = SavedParams;
        qputenv("TMPDIR", SavedTmp);
        qputenv("XDG_CONFIG_HOME", SavedXdg);
    }
    // Answers the window named Name: Act fills it; then the button Press (if
    // any) is clicked and the form's modal result returned.
    template <typename Form>
    void On(const QString& Name, std::function<void(Form&)> Act, const char* Press = "btnOk")
    {
        // The handler runs later, when the program opens the window, so Act and Press are captured
        // by value. A second call for the same name replaces the first answer, which lets a test
        // open the same dialog again with other steps. What Act itself captures by reference must
        // live until then.
        Forms[Name] = [Act, Press](TfrmKLBase& F) {
            // The cast to a reference throws std::bad_cast if the window has the expected name but
            // another class.
            auto& form = dynamic_cast<Form&>(F);
            Act(form);
            if (Press) {
                // An ASSERT that fails inside Act leaves only Act, so the button is still clicked
                // and the window closes. The word template is needed because the type of form
                // depends on Form.
                auto* b = form.template findChild<QPushButton*>(QLatin1String(Press));
                if (!b) {
                    ADD_FAILURE() << "no button " << Press;
                    return int(mrCancel);
                }
                b->click();
            }
            // If the click did not close the form, its result is still mrNone. That is turned into
            // a cancel, so the caller never gets a result meaning "undecided".
            return form.ModalResult() == mrNone ? int(mrCancel) : form.ModalResult();
        };
    }
    // The user's settings store on this computer, as it stands in its file.
    QByteArray StoreText() const
    {
        // Reads the raw file below the XDG_CONFIG_HOME set in SetUp. This shows what is really on
        // disk, whereas ReadUserSecret returns the readable password.
        QFile f(Temp.filePath(QStringLiteral("config/Kelvo/registry.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    }
    QString Stored(const char* Section, const char* Key) const
    {
        // Values are compared as text, so a number set in a dialog is expected as "587". A missing
        // entry gives an empty string.
        return ReadUserParam(QLatin1String(Section), QLatin1String(Key), QString()).toString();
    }

    // Declared first and so destroyed last: the folder outlives the other members.
    QTemporaryDir Temp;
    QByteArray SavedTmp, SavedXdg;
    TStringList Params;
    TStringList* SavedParams = nullptr;
    TConfiguration Config;
    TConfiguration* SavedConfiguration = nullptr;
    QString SavedUser;
    // Keyed by the object name of the window, such as "frmEmailConfig". Opened uses the same
    // names, so a test can prove that a window really appeared and its checks ran.
    std::map<QString, std::function<int(TfrmKLBase&)>> Forms;
    std::map<QString, int> Opened;
};

// Fills in a complete SMTP account for the tests that send or store. The radio button is clicked,
// not just checked, so that the dialog reacts as it does for a user. Entry 1 of the authentication
// list asks for user name and password but not for a POP3 server.
void FillSmtp(TfrmEmailConfig& D, quint16 Port)
{
    D.rbSMTP->click();
    D.edSMTPServer->setText(QStringLiteral("127.0.0.1"));
    D.edSMTPPort->setText(QString::number(Port));
    D.edSender->setText(QStringLiteral("buero@example.org"));
    D.cbSMTPAuth->setCurrentIndex(1);
    D.edUsername->setText(QStringLiteral("buero"));
    D.edPassword->setText(QStringLiteral("Geheimnis-42"));
}

}  // namespace

TEST_F(MailSettingsTest, EmailDialogShowsTheControlsOfTheChosenMethod)
{
    On<TfrmEmailConfig>(QStringLiteral("frmEmailConfig"), [](TfrmEmailConfig& D) {
        // With an empty store the dialog starts with MAPI. There the test button needs no further
        // input, while with SMTP it stays disabled until a server is entered.
        EXPECT_TRUE(D.rbMAPI->isChecked());
        EXPECT_FALSE(D.gbSMTPServer->isEnabled());
        EXPECT_FALSE(D.edSMTPServer->isEnabled());
        EXPECT_TRUE(D.btnCheckConnection->isEnabled());
        EXPECT_EQ(D.edSMTPPort->text(), QStringLiteral("25"));

        D.rbSMTP->click();
        EXPECT_TRUE(D.edSMTPServer->isEnabled());
        EXPECT_FALSE(D.btnCheckConnection->isEnabled());
        D.edSMTPServer->setText(QStringLiteral("smtp.example.org"));
        EXPECT_TRUE(D.btnCheckConnection->isEnabled());

        struct Case { int auth; bool panel, password, pop3; };
        // The panels build on each other: entry 0 shows none, entry 1 the panel with the password,
        // entry 2 the POP3 part as well.
        for (const Case c : {Case{0, false, false, false}, Case{1, true, true, false}, Case{2, true, true, true}}) {
            D.cbSMTPAuth->setCurrentIndex(c.auth);
            // isVisibleTo asks whether the panel would show if the dialog did, so the answer does
            // not depend on the dialog being on screen.
            EXPECT_EQ(D.paSMTPAuth->isVisibleTo(&D), c.panel) << c.auth;
            EXPECT_EQ(D.paSMTPPassword->isVisibleTo(&D), c.password) << c.auth;
            EXPECT_EQ(D.paSMTPPop3->isVisibleTo(&D), c.pop3) << c.auth;
        }
        Picture(D, "EmailConfig.png");
        // Back to MAPI: the authentication panel goes with the SMTP group.
        D.rbMAPI->click();
        EXPECT_FALSE(D.paSMTPAuth->isVisibleTo(&D));
        EXPECT_TRUE(D.btnCheckConnection->isEnabled());
    }, "btnCancel");
    EXPECT_FALSE(ShowEmailConfig());
    // The checks sit in the handler and would be skipped silently if the window never opened, so
    // the count is checked too.
    EXPECT_EQ(Opened[QStringLiteral("frmEmailConfig")], 1);
}

TEST_F(MailSettingsTest, EmailSettingsAreStoredScrambledReadBackAndKeptOnCancel)
{
    On<TfrmEmailConfig>(QStringLiteral("frmEmailConfig"), [](TfrmEmailConfig& D) {
        FillSmtp(D, 587);
        // Replaces the entry 1 chosen by FillSmtp, because only entry 2 brings in the POP3 server.
        D.cbSMTPAuth->setCurrentIndex(2);
        D.edPOP3Server->setText(QStringLiteral("pop.example.org"));
    });
    ASSERT_TRUE(ShowEmailConfig());
    EXPECT_TRUE(ReadUserParam(QStringLiteral("Email"), QStringLiteral("UseSMTP"), false).toBool());
    EXPECT_EQ(Stored("Email", "SMTPServer"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Stored("Email", "SMTPPort"), QStringLiteral("587"));
    EXPECT_EQ(Stored("Email", "SMTPAuth"), QStringLiteral("2"));
    EXPECT_EQ(Stored("Email", "POP3Server"), QStringLiteral("pop.example.org"));
    EXPECT_EQ(Stored("Email", "Absender"), QStringLiteral("buero@example.org"));
    // The password stays on this computer, in the user's own store.
    EXPECT_FALSE(Params.Text().contains(QStringLiteral("Password"), Qt::CaseInsensitive)) << Params.Text().toStdString();
    // The secret comes back in clear through its own function, while the file must not contain it
    // in readable form.
    EXPECT_EQ(ReadUserSecret(QStringLiteral("Email"), QStringLiteral("Password")), QStringLiteral("Geheimnis-42"));
    EXPECT_FALSE(StoreText().contains("Geheimnis"));

    // Read back into the dialog; a cancelled change stores nothing.
    const QString before = Params.Text();
    // This handler replaces the first one. It checks what the dialog loaded, then changes the
    // method, password and server, and leaves with Cancel.
    On<TfrmEmailConfig>(QStringLiteral("frmEmailConfig"), [](TfrmEmailConfig& D) {
        EXPECT_TRUE(D.rbSMTP->isChecked());
        EXPECT_EQ(D.edSMTPPort->text(), QStringLiteral("587"));
        EXPECT_EQ(D.cbSMTPAuth->currentIndex(), 2);
        EXPECT_EQ(D.edUsername->text(), QStringLiteral("buero"));
        EXPECT_EQ(D.edPassword->text(), QStringLiteral("Geheimnis-42"));
        EXPECT_EQ(D.edPassword->echoMode(), QLineEdit::Password);
        D.rbMAPI->click();
        D.edPassword->setText(QStringLiteral("anders"));
        D.edSMTPServer->setText(QStringLiteral("smtp.example.org"));
    }, "btnCancel");
    EXPECT_FALSE(ShowEmailConfig());
    EXPECT_EQ(Params.Text(), before);

    // Only the password is changed; the other fields keep what the dialog loaded. A password of
    // two characters must survive scrambling and reading back like a long one.
    On<TfrmEmailConfig>(QStringLiteral("frmEmailConfig"), [](TfrmEmailConfig& D) { D.edPassword->setText("ab"); });
    ASSERT_TRUE(ShowEmailConfig());
    EXPECT_EQ(ReadUserSecret(QStringLiteral("Email"), QStringLiteral("Password")), QStringLiteral("ab"));
}

TEST_F(MailSettingsTest, EmailTestButtonMailsTheSenderAndReportsTheResult)
{
    LocalSmtpServer server;
    // STARTTLS works here because SetUp stored the server's self-signed certificate as the CA
    // file.
    server.OfferStartTls = server.OfferAuth = true;
    const quint16 port = server.Start();
    // A second port without a listener provides the failing connection later in the same dialog.
    const quint16 closed = ClosedPort();
    On<TfrmEmailConfig>(QStringLiteral("frmEmailConfig"), [&](TfrmEmailConfig& D) {
        FillSmtp(D, port);
        {
            // The recorder lives only in this block, so exactly one message is expected for this
            // attempt and the later failure has a recorder of its own.
            DialogRecorder dialogs;
            EXPECT_TRUE(D.btnCheckConnectionClick());
            ASSERT_EQ(dialogs.Requests.size(), 1u);
            EXPECT_EQ(dialogs.Requests[0].Content, QStringLiteral("E-Mail wurde verschickt"));
            EXPECT_EQ(dialogs.Requests[0].Instruction, QStringLiteral("Testnachricht"));
            EXPECT_EQ(dialogs.Requests[0].IconName, QStringLiteral("custom"));
        }
        // The address was typed in lower case, but commands are looked up in upper case here; the
        // message data below keeps its case. Sender and recipient are the same, as the test mail
        // goes to the sender.
        EXPECT_TRUE(server.HasCommand("MAIL FROM:<BUERO@EXAMPLE.ORG>"));
        EXPECT_TRUE(server.HasCommand("RCPT TO:<BUERO@EXAMPLE.ORG>"));
        EXPECT_EQ(server.User(), QByteArray("buero"));
        EXPECT_EQ(server.Pass(), QByteArray("Geheimnis-42"));
        EXPECT_TRUE(server.Data().contains("Subject: " + Encoded("Kelvo: Testnachricht")));
        EXPECT_TRUE(server.Data().contains("From: " + Encoded("Kelvo") + " <buero@example.org>")) << server.Data().constData();

        // Nobody at the port: the error, the dialog open with its values.
        D.edSMTPPort->setText(QString::number(closed));
        DialogRecorder dialogs;
        EXPECT_FALSE(D.btnCheckConnectionClick());
        // Other messages may come before the final one on failure, so only the last is checked.
        // The ASSERT guards back(), which is undefined on an empty list.
        ASSERT_FALSE(dialogs.Requests.empty());
        EXPECT_EQ(dialogs.Requests.back().Content, QStringLiteral("E-Mail konnte nicht verschickt werden"));
        EXPECT_EQ(dialogs.Requests.back().Instruction, QStringLiteral("Testnachricht"));
        EXPECT_EQ(dialogs.Requests.back().Icon, tiError);
        EXPECT_TRUE(D.isVisible());
        EXPECT_EQ(D.edSMTPPort->text(), QString::number(closed));
    }, "btnCancel");
    EXPECT_FALSE(ShowEmailConfig());
    // The button worked with the values in the dialog's fields: after Cancel the store has no
    // Email section at all, although a mail was sent.
    EXPECT_FALSE(Params.Text().contains(QStringLiteral("[Email]"), Qt::CaseInsensitive)) << Params.Text().toStdString();
}

TEST_F(MailSettingsTest, FtpSettingsAreStoredScrambledReadBackAndKeptOnCancel)
{
    On<TfrmFTPConfig>(QStringLiteral("frmFTPConfig"), [](TfrmFTPConfig& D) {
        // The defaults for an empty store and the upper limits of the number fields.
        EXPECT_EQ(D.edFtpTimeout->value(), 30);
        EXPECT_EQ(D.edFtpRetries->value(), 3);
        EXPECT_EQ(D.edFtpRetryDelay->value(), 1);
        EXPECT_EQ(D.edFtpTimeout->maximum(), 360);
        EXPECT_EQ(D.edFtpRetries->maximum(), 9);
        D.edFTPHost->setText(QStringLiteral("ftp.example.org"));
        D.edFTPHostDir->setText(QStringLiteral("/berichte"));
        D.edFtpusername->setText(QStringLiteral("buero"));
        D.edFtpPassword->setText(QStringLiteral("Ftp-Geheimnis"));
        D.edFtpTimeout->setValue(60);
        D.edFtpRetries->setValue(2);
        D.edFtpRetryDelay->setValue(5);
        D.chkbxPassive->setChecked(true);
        D.edProxy->setText(QStringLiteral("proxy.example.org"));
        D.edProxyPort->setValue(3128);
        D.cbFirewallType->setCurrentIndex(3);
        D.edFirewallUser->setText(QStringLiteral("fw"));
        D.edFirewallPassword->setText(QStringLiteral("Wand-Geheimnis"));
        D.chkbxFirewallAuthenticate->setChecked(true);
        Picture(D, "FTPConfig.png");
    });
    ASSERT_TRUE(ShowFTPConfig());
    // Each pair is a key in the FTP section and its stored text. Numbers and the index of the
    // firewall type are compared as text as well.
    struct Case { const char* key; const char* value; };
    for (const Case c : {Case{"Host", "ftp.example.org"}, Case{"HostDir", "/berichte"}, Case{"Username", "buero"},
                         Case{"Timeout", "60"}, Case{"Retries", "2"}, Case{"RetryDelay", "5"},
                         Case{"Proxy", "proxy.example.org"}, Case{"ProxyPort", "3128"}, Case{"FWType", "3"},
                         Case{"FWUserID", "fw"}})
        EXPECT_EQ(Stored("FTP", c.key), QLatin1String(c.value)) << c.key;
    // The switches are read as bool, so the test does not depend on how the store writes them.
    EXPECT_TRUE(ReadUserParam(QStringLiteral("FTP"), QStringLiteral("Passive"), false).toBool());
    EXPECT_TRUE(ReadUserParam(QStringLiteral("FTP"), QStringLiteral("FWAuthenticate"), false).toBool());
    // The search ignores case and matches part of a name, so it covers the key FWPassword as well
    // as Password.
    EXPECT_FALSE(Params.Text().contains(QStringLiteral("Password"), Qt::CaseInsensitive)) << Params.Text().toStdString();
    EXPECT_EQ(ReadUserSecret(QStringLiteral("FTP"), QStringLiteral("Password")), QStringLiteral("Ftp-Geheimnis"));
    EXPECT_EQ(ReadUserSecret(QStringLiteral("FTP"), QStringLiteral("FWPassword")), QStringLiteral("Wand-Geheimnis"));
    // Both passwords contain this word, so a single search finds either of them in clear text.
    EXPECT_FALSE(StoreText().contains("Geheimnis"));

    const QString before = Params.Text();
    On<TfrmFTPConfig>(QStringLiteral("frmFTPConfig"), [](TfrmFTPConfig& D) {
        EXPECT_EQ(D.edFtpPassword->text(), QStringLiteral("Ftp-Geheimnis"));
        EXPECT_EQ(D.edFirewallPassword->text(), QStringLiteral("Wand-Geheimnis"));
        EXPECT_EQ(D.edFtpPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(D.edFtpRetryDelay->value(), 5);
        EXPECT_EQ(D.cbFirewallType->currentIndex(), 3);
        EXPECT_TRUE(D.chkbxPassive->isChecked());
        // These changes are dropped by Cancel, and the store must read exactly as before.
        D.edFTPHost->setText(QStringLiteral("anders.example.org"));
        D.edFtpPassword->clear();
    }, "btnCancel");
    EXPECT_FALSE(ShowFTPConfig());
    EXPECT_EQ(Params.Text(), before);
}

TEST_F(MailSettingsTest, FtpTestButtonChecksItsInputAndReportsTheResult)
{
    LocalFtpServer server;
    server.OfferTls = true;
    const quint16 port = server.Start();
    const quint16 closed = ClosedPort();
    On<TfrmFTPConfig>(QStringLiteral("frmFTPConfig"), [&](TfrmFTPConfig& D) {
        // The defaults are 3 retries with a delay of 1. Without retries and delay the refused
        // connection further down fails at once.
        D.edFtpRetries->setValue(0);
        D.edFtpRetryDelay->setValue(0);
        D.edFtpTimeout->setValue(5);
        D.chkbxPassive->setChecked(true);
        // What is missing is asked for, and nothing is tried.
        struct Case { const char* host; const char* user; const char* message; QWidget* focus; };
        // The first case has no host. The second has a host but only a blank as user name, which
        // must count as missing.
        for (const Case c : {Case{"", "buero", "Bitte geben Sie erst noch die Hostadresse Ihres FTP-Servers ein.", D.edFTPHost},
                             Case{"127.0.0.1", " ", "Bitte geben Sie erst noch einen Benutzernamen ein.", D.edFtpusername}}) {
            // The port is appended only to a host that is there, because ":port" alone would no
            // longer be an empty field. The second case therefore names the running server.
            D.edFTPHost->setText(QString::fromUtf8(c.host) + (*c.host ? QStringLiteral(":%1").arg(port) : QString()));
            D.edFtpusername->setText(QLatin1String(c.user));
            DialogRecorder dialogs;
            EXPECT_FALSE(D.btnCheckConnectionClick());
            ASSERT_EQ(dialogs.Requests.size(), 1u);
            EXPECT_EQ(dialogs.Requests[0].Content, QString::fromUtf8(c.message));
            EXPECT_EQ(dialogs.Requests[0].Instruction, QStringLiteral("Verbindungstest"));
            // The cursor has to go to the field that needs input. D.focusWidget() gives the
            // dialog's own focus and works even if the window is not active.
            EXPECT_EQ(D.focusWidget(), c.focus);
        }
        // The second case pointed at the running server, so an empty command list shows that the
        // input was checked before any login was tried.
        EXPECT_TRUE(server.Commands().isEmpty());

        D.edFtpusername->setText(QStringLiteral("buero"));
        D.edFtpPassword->setText(QStringLiteral("Ftp-Geheimnis"));
        {
            DialogRecorder dialogs;
            EXPECT_TRUE(D.btnCheckConnectionClick());
            ASSERT_EQ(dialogs.Requests.size(), 1u);
            EXPECT_EQ(dialogs.Requests[0].Content, QStringLiteral("FTP-Verbindungstest ok"));
            EXPECT_EQ(dialogs.Requests[0].IconName, QStringLiteral("custom"));
        }
        EXPECT_TRUE(server.HasCommand("USER BUERO"));
        EXPECT_TRUE(server.HasCommand("PASS FTP-GEHEIMNIS"));

        // The FTP dialog has no field for the port here; it is part of the host text.
        D.edFTPHost->setText(QStringLiteral("127.0.0.1:%1").arg(closed));
        DialogRecorder dialogs;
        EXPECT_FALSE(D.btnCheckConnectionClick());
        ASSERT_FALSE(dialogs.Requests.empty());
        EXPECT_EQ(dialogs.Requests.back().Content, QStringLiteral("FTP-Verbindungstest fehlgeschlagen"));
        EXPECT_EQ(dialogs.Requests.back().Icon, tiError);
        EXPECT_TRUE(D.isVisible());
    }, "btnCancel");
    EXPECT_FALSE(ShowFTPConfig());
}

TEST_F(MailSettingsTest, ReportMailWindowProposesTheLastRecipientsAndSendsTheAttachment)
{
    LocalSmtpServer server;
    server.OfferStartTls = server.OfferAuth = true;
    const quint16 port = server.Start();
    const QString mail = QStringLiteral("Email");
    // The account is written straight to the store under the keys the settings dialog uses, so
    // this test depends only on the report window and the sending.
    WriteUserParam(mail, QStringLiteral("UseSMTP"), true);
    WriteUserParam(mail, QStringLiteral("SMTPServer"), QStringLiteral("127.0.0.1"));
    WriteUserParam(mail, QStringLiteral("SMTPPort"), QString::number(port));
    WriteUserParam(mail, QStringLiteral("Absender"), QStringLiteral("buero@example.org"));
    WriteUserParam(mail, QStringLiteral("SMTPAuth"), 1);
    WriteUserParam(mail, QStringLiteral("Username"), QStringLiteral("buero"));
    // The password goes to the secret store and not to Params, since that is where the settings
    // dialog keeps it.
    WriteUserSecret(mail, QStringLiteral("Password"), QStringLiteral("geheim"));
    // The key must be spelled exactly like this: the window reads its last recipients from it and
    // writes them back after sending.
    WriteUserParam(QStringLiteral("EmailReport"), QStringLiteral("Recepient"), QStringLiteral("chef@example.org"));
    const QString pdf = Temp.filePath(QStringLiteral("Bericht.pdf"));
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 Stundenliste");
    }

    // Cancelled: false, nothing sent, nothing stored.
    On<TFrmEmailReport>(QStringLiteral("FrmEmailReport"), [](TFrmEmailReport& D) {
        EXPECT_EQ(D.windowTitle(), QStringLiteral("E-Mailreport senden"));
        EXPECT_EQ(D.cbEmail->currentText(), QStringLiteral("chef@example.org"));
        EXPECT_TRUE(D.paShowPDF->isVisibleTo(&D));
        EXPECT_EQ(D.btnShowPDF->toolTip(), QStringLiteral("Bericht.pdf"));
        EXPECT_TRUE(D.btnAddUser2->isVisibleTo(&D));
        // OK needs both a recipient and a subject. The recipient is proposed but no subject was
        // passed, so the button starts disabled; a subject enables it and clearing the recipient
        // disables it again.
        EXPECT_FALSE(D.btnOk->isEnabled());
        D.cbEmailSubject->setCurrentText(QStringLiteral("Monat"));
        EXPECT_TRUE(D.btnOk->isEnabled());
        D.cbEmail->setCurrentText(QString());
        EXPECT_FALSE(D.btnOk->isEnabled());
        D.cbEmail->setCurrentText(QStringLiteral("anders@example.org"));
        Picture(D, "EmailReport.png");
    }, "btnCancel");
    EXPECT_FALSE(SendReportEmail(pdf, QString(), QString(), QStringLiteral("Anbei"), false, true));
    EXPECT_TRUE(server.Commands().isEmpty());
    EXPECT_EQ(Stored("EmailReport", "Recepient"), QStringLiteral("chef@example.org"));

    On<TFrmEmailReport>(QStringLiteral("FrmEmailReport"), [](TFrmEmailReport& D) {
        // The subject "Stunden" was passed in, and the window shows it with the program name in
        // front.
        EXPECT_EQ(D.cbEmailSubject->currentText(), QStringLiteral("Kelvo: Stunden"));
        EXPECT_EQ(D.memEmailtext->toPlainText(), QStringLiteral("Anbei"));
        // Recipients are separated by a semicolon, and the blanks around it are not part of the
        // address. The server must get one RCPT command for each.
        D.cbEmail->setCurrentText(QStringLiteral("kunde@example.org ; chef@example.org"));
    });
    ASSERT_TRUE(SendReportEmailWithDialog(pdf, QStringLiteral("Stunden"), QString(), QStringLiteral("Anbei"), QString(), false));
    EXPECT_TRUE(server.HasCommand("RCPT TO:<KUNDE@EXAMPLE.ORG>"));
    EXPECT_TRUE(server.HasCommand("RCPT TO:<CHEF@EXAMPLE.ORG>"));
    EXPECT_EQ(server.Pass(), QByteArray("geheim"));
    // The display name is the current user set in SetUp, while the address is the stored sender.
    EXPECT_TRUE(server.Data().contains("From: " + Encoded("Erika Muster") + " <buero@example.org>")) << server.Data().constData();
    EXPECT_TRUE(server.Data().contains("Subject: " + Encoded("Kelvo: Stunden")));
    // Decoding the attachment and comparing all of it proves that the file arrived unchanged.
    EXPECT_EQ(Attachment(server.Data()), QByteArray("%PDF-1.4 Stundenliste"));
    // After a successful sending the list is stored as typed, separators included, and becomes the
    // next proposal.
    EXPECT_EQ(Stored("EmailReport", "Recepient"), QStringLiteral("kunde@example.org ; chef@example.org"));
}

TEST_F(MailSettingsTest, AnInvoiceAttachmentAndAMissingOneChangeTheWindow)
{
    // The call is the same in both cases apart from the path, so the wording for an invoice has to
    // come from the file name.
    const QString invoice = Temp.filePath(QStringLiteral("RECHNUNG_2012-7.pdf"));
    {
        QFile f(invoice);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF");
    }
    struct Case { QString file; bool invoice, shown; };
    // The second path names a file that was never created. The window must still open, but without
    // the panel for showing the attachment.
    for (const Case& c : {Case{invoice, true, true}, Case{Temp.filePath(QStringLiteral("fehlt.pdf")), false, false}}) {
        On<TFrmEmailReport>(QStringLiteral("FrmEmailReport"), [&](TFrmEmailReport& D) {
            EXPECT_EQ(D.windowTitle(), c.invoice ? QStringLiteral("Rechnung per E-Mail senden")
                                                 : QStringLiteral("E-Mailreport senden"));
            EXPECT_EQ(D.btnShowPDF->text(), c.invoice ? QStringLiteral("Rechnung anzeigen") : QStringLiteral("Bericht anzeigen"));
            // Picking coworkers as recipients is offered for reports but not for invoices.
            EXPECT_EQ(D.btnAddUser2->isVisibleTo(&D), !c.invoice);
            EXPECT_EQ(D.paShowPDF->isVisibleTo(&D), c.shown);
            EXPECT_EQ(D.cbEmail->currentText(), QStringLiteral("kunde@example.org"));
        }, "btnCancel");
        QString to = QStringLiteral("kunde@example.org"), subject, body;
        EXPECT_FALSE(ShowEmailReportDialog(to, subject, body, c.file));
    }
}

// The settings made through the output dialog's "Eigenschaften" buttons are
// the ones its mail and upload use.
TEST_F(MailSettingsTest, OutputDialogMailsAndUploadsWithTheSettingsOfItsDialogs)
{
    LocalSmtpServer smtp;
    smtp.OfferStartTls = smtp.OfferAuth = true;
    const quint16 smtpPort = smtp.Start();
    LocalFtpServer ftp;
    ftp.OfferTls = true;
    const quint16 ftpPort = ftp.Start();
    // Makes the print dialog available to ShowPrintDialog; TearDown clears the hook again.
    InstallPrintDialog();
    TfrxReport report;
    TfrxReportPage* page = report.AddPage(QStringLiteral("Page1"));
    // A minimal report: one page whose title band holds one line of text, so the PDF export has
    // something to draw.
    auto band = std::make_unique<TfrxBand>(btReportTitle);
    band->Name = QStringLiteral("ReportTitle1");
    band->Height = 40;
    band->Width = page->ContentWidth();
    auto* memo = band->Add<TfrxMemoView>(QStringLiteral("memTitle"));
    memo->Width = 400;
    memo->Height = 30;
    memo->Text = QStringLiteral("Stundenliste");
    // The page takes over the band, and the band its memo. The band variable is empty afterwards
    // and must not be used again.
    page->Bands.push_back(std::move(band));

    // These dialogs close with OK, so their values are stored, and the mail and upload that follow
    // must pick them up from there.
    On<TfrmEmailConfig>(QStringLiteral("frmEmailConfig"), [&](TfrmEmailConfig& D) { FillSmtp(D, smtpPort); });
    On<TfrmFTPConfig>(QStringLiteral("frmFTPConfig"), [&](TfrmFTPConfig& D) {
        D.edFTPHost->setText(QStringLiteral("127.0.0.1:%1").arg(ftpPort));
        D.edFTPHostDir->setText(QStringLiteral("/berichte"));
        D.edFtpusername->setText(QStringLiteral("buero"));
        D.edFtpPassword->setText(QStringLiteral("Ftp-Geheimnis"));
        D.edFtpRetries->setValue(0);
        D.edFtpRetryDelay->setValue(0);
        D.chkbxPassive->setChecked(true);
    });
    On<TFrmEmailReport>(QStringLiteral("FrmEmailReport"), [](TFrmEmailReport& D) {
        EXPECT_EQ(D.cbEmail->currentText(), QStringLiteral("kunde@example.org"));
        EXPECT_EQ(D.cbEmailSubject->currentText(), QStringLiteral("Stundenliste"));
        EXPECT_TRUE(D.paShowPDF->isVisibleTo(&D));
        // The export has already been written when the mail window opens, under the file name
        // given to ShowPrintDialog with the extension added.
        EXPECT_TRUE(QFileInfo(D.FileName).fileName() == QStringLiteral("Bericht.pdf"));
    });
    // The handler below captures this by reference, so one registration serves both runs: 1
    // selects the mail output and 3 the upload.
    int mode = 1;
    On<TFrmPrint>(QStringLiteral("FrmPrint"), [&](TFrmPrint& D) {
        if (mode == 1) {
            // The click opens the settings window inside this handler, and ModalFormResponder
            // answers it with the steps registered above. When click() returns, the settings are
            // stored and the label must already show the new server.
            D.btnEmail->click();
            EXPECT_EQ(D.lbEmail->text(), QStringLiteral("127.0.0.1"));
        } else {
            D.btnFTP->click();
            // The label joins host and folder with a slash, and the folder begins with one itself,
            // hence the double slash in "//berichte".
            EXPECT_EQ(D.lbFTP->text(), QStringLiteral("127.0.0.1:%1//berichte").arg(ftpPort));
        }
        D.SetOutputModeIndex(mode);
        D.UpdateControls();
    });
    // The recorder covers both runs, so the check at the end proves that neither the mail nor the
    // upload brought up a message.
    DialogRecorder dialogs;
    ASSERT_TRUE(ShowPrintDialog(nullptr, &report, QStringLiteral("Stundenliste"), QStringLiteral("Bericht"),
                                QStringLiteral("kunde@example.org")));
    // The settings window was opened once by the button and must not come up again when the mail
    // is sent.
    EXPECT_EQ(Opened[QStringLiteral("frmEmailConfig")], 1);
    EXPECT_EQ(Opened[QStringLiteral("FrmEmailReport")], 1);
    EXPECT_TRUE(smtp.HasCommand("RCPT TO:<KUNDE@EXAMPLE.ORG>"));
    EXPECT_EQ(smtp.Pass(), QByteArray("Geheimnis-42"));
    EXPECT_TRUE(Attachment(smtp.Data()).startsWith("%PDF"));

    mode = 3;
    ASSERT_TRUE(ShowPrintDialog(nullptr, &report, QStringLiteral("Stundenliste"), QStringLiteral("Bericht"), QString()));
    EXPECT_EQ(Opened[QStringLiteral("frmFTPConfig")], 1);
    EXPECT_TRUE(ftp.HasCommand("PASS FTP-GEHEIMNIS"));
    // The folder from the settings and the file name from the call make up the path. If the file
    // is not there, the failure lists what the server received.
    ASSERT_TRUE(ftp.Files().contains("/berichte/Bericht.pdf")) << ftp.Files().keys().join(',').constData();
    EXPECT_TRUE(ftp.Files().value("/berichte/Bericht.pdf").startsWith("%PDF"));
    EXPECT_TRUE(dialogs.Requests.empty());
}

namespace {

// The window's look-ups in the users table, on SQLite and MariaDB.
class ReportMailUsersTest : public PatchedDatabaseTest {
protected:
    void SetUp() override
    {
        // The store and the current user are swapped before the base class connects, and TearDown
        // restores them even if that fails.
        SavedParams = UserParamStore;
        UserParamStore = &Params;
        SavedUser = CurrentUserNr;
        CurrentUserNr = Me;
        PatchedDatabaseTest::SetUp();
        // A skip or a failed ASSERT in the base class ends only its own SetUp, so it has to be
        // asked for here. Without a database, Conn must not be used.
        if (IsSkipped() || HasFailure()) return;
        DialogResponder = [](TdzTaskDialog& D, const QString& Key) {
            TTaskDialogRequest r;
            r.Instruction = D.Instruction;
            r.Content = D.Content.trimmed();
            r.Icon = D.Icon;
            r.DontShowKey = Key;
            return ExecuteTaskDialog(r);
        };
        // A server database can outlast a test run, so rows with these fixed numbers are removed
        // first and the inserts cannot collide with them.
        Conn->Execute(QStringLiteral("delete from users where user_nr in (?, ?, ?, ?)"), {Me, A, B, C});
        const QString insert = QStringLiteral(
            "insert into users (user_nr, shortcut, firstname, lastname, active, admin, email, SendEmailReportsTo) "
            "values (?, ?, 'Vorname', 'Nachname', 1, 0, ?, ?)");
        Conn->Execute(insert, {Me, QStringLiteral("ICH"), QStringLiteral("ich@example.org"), QStringLiteral("chef@example.org")});
        // The blanks and the mixed case are deliberate: the test for adding coworkers needs an
        // address that equals a typed one only after trimming and without regard to case.
        Conn->Execute(insert, {A, QStringLiteral("KUNDE"), QStringLiteral(" Kunde@Example.org "), QVariant()});
        Conn->Execute(insert, {B, QStringLiteral("NEU"), QStringLiteral("neu@example.org"), QVariant()});
        // This user has no address and triggers the message about it.
        Conn->Execute(insert, {C, QStringLiteral("OHNE"), QVariant(), QVariant()});
        WriteUserParam(QStringLiteral("EmailReport"), QStringLiteral("Recepient"), QStringLiteral("alt@example.org"));
    }
    void TearDown() override
    {
        // The responder refers to objects of the test, so it is cleared first. The base class
        // comes last, mirroring the order in SetUp.
        ModalFormResponder = nullptr;
        DialogResponder = nullptr;
        SelectUsersHook = nullptr;
        UserParamStore = SavedParams;
        CurrentUserNr = SavedUser;
        PatchedDatabaseTest::TearDown();
    }
    // The recipients the window proposes for none given.
    QString Proposed()
    {
        // Opens the window with no recipient given, copies what its address field shows and
        // cancels, so calling it twice in a test leaves the stored recipients alone.
        QString shown;
        ModalFormResponder = [&](QDialog& F) {
            shown = dynamic_cast<TFrmEmailReport&>(F).cbEmail->currentText();
            return int(mrCancel);
        };
        QString to, subject, body;
        EXPECT_FALSE(ShowEmailReportDialog(to, subject, body, QString()));
        return shown;
    }

    const QString Me = QStringLiteral("{6D2D1C5E-0001-4C1A-9A51-1B7C2A3D4E01}");
    const QString A = QStringLiteral("{6D2D1C5E-0002-4C1A-9A51-1B7C2A3D4E01}");
    const QString B = QStringLiteral("{6D2D1C5E-0003-4C1A-9A51-1B7C2A3D4E01}");
    const QString C = QStringLiteral("{6D2D1C5E-0004-4C1A-9A51-1B7C2A3D4E01}");
    TStringList Params;
    TStringList* SavedParams = nullptr;
    QString SavedUser;
};

}  // namespace

TEST_P(ReportMailUsersTest, ProposesTheUsersReportAddressThenTheLastRecipients)
{
    EXPECT_EQ(Proposed(), QStringLiteral("chef@example.org"));
    // A date in storniert takes the user out of the look-up, so the window falls back to the last
    // recipients.
    Conn->Execute(QStringLiteral("update users set storniert = ? where user_nr = ?"), {QDateTime::currentDateTime(), Me});
    EXPECT_EQ(Proposed(), QStringLiteral("alt@example.org"));
}

TEST_P(ReportMailUsersTest, AddingCoworkersAppendsNewAddressesAndNamesThoseWithout)
{
    // Stands in for the selection window and returns the chosen user numbers separated by
    // semicolons.
    SelectUsersHook = [this](QWidget*, const QString& Title, const QString& Text) {
        EXPECT_EQ(Title, QStringLiteral("Mitarbeiter auswählen"));
        EXPECT_EQ(Text, QStringLiteral("Bitte wählen Sie den Mitarbeiter der die E-Mail erhalten soll."));
        return A + ";" + B + ";" + C;
    };
    DialogRecorder dialogs;
    QString text;
    ModalFormResponder = [&](QDialog& F) {
        auto& d = dynamic_cast<TFrmEmailReport&>(F);
        // The three picks take three paths: the first user's address is already in the field apart
        // from case and blanks and is not added again, the second is appended after " ; ", and the
        // third has none and is named in a message.
        d.cbEmail->setCurrentText(QStringLiteral("KUNDE@example.org"));
        d.btnAddUser2->click();
        text = d.cbEmail->currentText();
        return int(mrCancel);
    };
    QString to = QStringLiteral("x"), subject, body;
    EXPECT_FALSE(ShowEmailReportDialog(to, subject, body, QString()));
    EXPECT_EQ(text, QStringLiteral("KUNDE@example.org ; neu@example.org"));
    // Exactly one message is expected: the address that was already there is passed over in
    // silence.
    ASSERT_EQ(dialogs.Requests.size(), 1u);
    EXPECT_EQ(dialogs.Requests[0].Content, QStringLiteral("Mitarbeiter \"OHNE\" hat keine E-Mailadresse"));
    EXPECT_EQ(dialogs.Requests[0].Instruction, QStringLiteral("Programmhinweis"));
}

// Tests written with TEST_P run only once they are instantiated; this runs the two above for each
// database set up for the test program.
KL_INSTANTIATE_DB_TESTS(ReportMailUsersTest);
