// The activation of a synchronisation client from the user dialog, with
// real files: the keys and their order in both modes, the reader of the
// client's start accepting the file, a changed byte refused, a reused
// pairing row keeping its Sync-ID, the mobile path writing no file, no key
// no activation, deactivation keeping the row, and the mail with the file.
#include "timing/EngineFixture.h"
#include "support/LocalMailServers.h"

#include "records/FormUserEdit.h"

#include "timing/KLSyncActivation.h"

#include "base/dzDateTime.h"
#include "base/dzShell.h"
#include "core/KLActivation.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace kl;
using namespace kl::test;

namespace {

// Each database test here ticks the synchronisation checkbox of the user form and then compares
// what the click left behind: the row in syncclients, the file in a temporary folder, the dialogs
// shown and the mail sent. The fixture answers the form's dialogs itself: Choice picks the kind of
// device, SendMail answers the mail question, and FileDialogHandler supplies the folder. These
// members and the global settings are read while the click runs, so a test sets them first. A
// written file is read back through ReadSyncActivationFile and compared with the users and
// syncclients rows.
const QByteArray UserSyncActivationKey = QByteArrayLiteral("der-schluessel-der-firma");

class UserSyncActivationTest : public EngineTest {
public:
    // As a member it is new and empty for each test, so an empty file list after a click means
    // that the click wrote nothing.
    QTemporaryDir Folder;
    int Choice = 0;            // 0 PC, 1 mobile, 2 Abbruch
    bool SendMail = false;
    // Dialogs in the order they appeared, filled by the responder; Seen.back() is therefore the
    // last message the form gave.
    std::vector<TSeenDialog> Seen;

    void SetUp() override
    {
        EngineTest::SetUp();
        // A failed ASSERT or a skip in the base SetUp leaves only that function, so without this
        // check the lines below would go on with a half-built fixture.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The person at the program is the administrator Other, while the dialog activates User;
        // the two must not be mixed up in the queries.
        CurrentUserNr = Other;
        CurrentUserIsAdmin = true;
        SysConfiguration.ModuleActiveSync = true;
        // An empty address selects the direct database connection (SyncMode 1, key Connection).
        // Tests of the web server mode set the address themselves before the click.
        SysConfiguration.WebserverUrl.clear();
        WriteGlobalParam(QStringLiteral("Security"), QStringLiteral("ActivationKey"), QString::fromLatin1(UserSyncActivationKey));
        // The file carries this hash, and the mail tests expect this address as recipient.
        Exec(QStringLiteral("update users set password = ?, email = 'tea@example.org' where user_nr = ?"),
             {HashUserPassword(QStringLiteral("teegeheim")), User});
        FileDialogHandler = [this](const TFileDialogRequest&, QStringList& Selected) {
            Selected = {Folder.path()};
            return true;
        };
        DialogResponder = [this](TdzTaskDialog& D, const QString& K) {
            QString Content = D.Content;
            // The form's texts may end in line breaks. Each pass drops one CRLF pair, so
            // "text\r\n\r\n" takes two passes, and the tests can compare whole messages exactly.
            while (Content.endsWith(QStringLiteral("\r\n")))
                Content.chop(2);
            TSeenDialog S{D.Instruction, Content, K, {}};
            QList<int> Codes;
            for (const auto& B : D.Buttons()) {
                S.Buttons << B.Caption;
                Codes << B.Code;
            }
            Seen.push_back(S);
            // Gives 100 for the PC, 101 for the mobile device and 102 for Abbruch, following the
            // order of the custom buttons.
            if (D.CustomButtons.contains(QStringLiteral("PC/Notebook (Windows)")))
                return 100 + Choice;
            // Has to stand before the general answer below, which prefers 6 and would thus agree
            // to the mail even when SendMail is false.
            if (D.Content.contains(QLatin1String("per E-Mail")))
                return SendMail ? 6 : 7;
            // Other dialogs are agreed to: 6 if it is offered or if no button is listed, otherwise
            // the first button, so a message with the single code 1 gets 1.
            return Codes.contains(6) || Codes.isEmpty() ? 6 : Codes.front();
        };
    }
    // The handler captures this and the settings are global, so both would outlive the fixture
    // object and reach into the next test if they were not reset here.
    void TearDown() override
    {
        FileDialogHandler = nullptr;
        SysConfiguration.ModuleActiveSync = false;
        SysConfiguration.WebserverUrl.clear();
        CurrentUserIsAdmin = false;
        EngineTest::TearDown();
    }
    // Loads the row first and then fills the controls from it. EXPECT is used because a function
    // with a return value cannot contain ASSERT.
    std::unique_ptr<TFrmUserEdit> Open()
    {
        auto F = std::make_unique<TFrmUserEdit>();
        EXPECT_TRUE(F->OpenUser(User, QString()));
        F->FillForm();
        return F;
    }
    // Takes the text before the first '=' of each line, so "Login=TESTER" gives "Login" and
    // further '=' characters in a value do no harm. Lines without '=' or with an empty key are
    // skipped. Order and duplicates are kept, which lets one list comparison check both.
    static QStringList Keys(const QByteArray& File)
    {
        QStringList L;
        for (const QByteArray& Line : File.split('\n'))
            if (const qsizetype Eq = Line.indexOf('='); Eq > 0)
                L << QString::fromUtf8(Line.left(Eq));
        return L;
    }
    QByteArray Read(const QString& Name)
    {
        QFile F(Name);
        EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << Name.toStdString();
        return F.readAll();
    }
    // Expects the user to have a single pairing row, since the query sets no order. The number
    // comes with its braces; tests that look for the displayed Sync-ID strip them.
    QString Pairing() { return Value(QStringLiteral("select syncclient_nr from syncclients where user_nr = ?"), {User}).toString(); }
};

TEST_P(UserSyncActivationTest, APcActivationWritesASignedFileTheClientAccepts)
{
    auto F = Open();
    // click() toggles the box and runs the connected slots before it returns, so the whole
    // activation, dialogs included, is over on the next line.
    F->chkbxSyncAktiv->click();
    ASSERT_FALSE(F->ActivationFileName.isEmpty());
    const QString Name = F->ActivationFileName;
    EXPECT_EQ(QFileInfo(Name).fileName(), QStringLiteral("KLSyncActivate_TESTER.kla"));
    EXPECT_EQ(QFileInfo(Name).absolutePath(), QDir(Folder.path()).absolutePath());
    struct stat St {};
    ASSERT_EQ(::stat(QFile::encodeName(Name).constData(), &St), 0);
    // The mask removes the file type bits that stat also delivers: a regular file with mode
    // 0100600 becomes 0600.
    EXPECT_EQ(St.st_mode & 0777, 0600u) << "readable only by its user";

    const QByteArray Bytes = Read(Name);
    // Compares the complete list, so an added, lost or moved key fails here. In this mode SyncMode
    // stands before Connection, and HMAC comes last.
    EXPECT_EQ(Keys(Bytes), (QStringList{"Login", "Firstname", "Lastname", "password", "ChangePWOnLogin", "LastChange", "ServerDatabase_nr",
                                        "ClientDatabase_nr", "system_nr", "UsePassword", "user_nr", "SyncClient_nr", "Date",
                                        "SyncMode", "Connection", "HMAC"}))
        << "no Admin key for a user who is no administrator";
    EXPECT_FALSE(Bytes.contains("teegeheim"));
    EXPECT_FALSE(Bytes.contains(Value(QStringLiteral("select password from users where user_nr = ?"), {User}).toString().toUtf8()))
        << "the stored hash is encrypted";
    EXPECT_FALSE(Bytes.contains(Conn->ConnectionString().toUtf8()));

    TSyncActivationFile File;
    // The reader returns its error text; an empty string means that the file was accepted.
    ASSERT_EQ(ReadSyncActivationFile(Name, File), QString());
    EXPECT_EQ(File.Value(QStringLiteral("Login")), QStringLiteral("TESTER"));
    EXPECT_EQ(File.Value(QStringLiteral("user_nr")), User);
    EXPECT_EQ(File.Value(QStringLiteral("SyncClient_nr")), Pairing());
    EXPECT_EQ(File.Value(QStringLiteral("ServerDatabase_nr")), Value(QStringLiteral("select database_nr from system")).toString());
    // The value read back is the hash and not the password, hence the check through
    // VerifyUserPassword.
    EXPECT_TRUE(VerifyUserPassword(QStringLiteral("teegeheim"), File.Value(QStringLiteral("password"))));
    EXPECT_EQ(File.Value(QStringLiteral("Connection")), Conn->ConnectionString());
    EXPECT_EQ(File.IntValue(QStringLiteral("SyncMode"), 0), 1);
    EXPECT_FALSE(File.Expired());
    // The whole part of a TDateTime is the day. The comparison uses the UTC day, so the local time
    // zone cannot shift the result.
    EXPECT_EQ(int(File.Created()), int(DateOf(NowUTC())));
    EXPECT_TRUE(F->memSyncInfo->toPlainText().contains(QStringLiteral("Sync-ID: ") + QString(Pairing()).remove(u'{').remove(u'}')));
    EXPECT_TRUE(F->memSyncInfo->toPlainText().contains(QStringLiteral("noch nicht durchgeführt")));
    // The column is not present in every database the test may run on, so the five-digit code is
    // checked only where it exists.
    if (ColumnExists(QStringLiteral("syncclients"), QStringLiteral("activationcode"))) {
        const QString Code = Value(QStringLiteral("select activationcode from syncclients where user_nr = ?"), {User}).toString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{5}$")).match(Code).hasMatch()) << Code.toStdString();
    }

    // One changed byte and the file no longer counts.
    QByteArray Changed = Bytes;
    // "Firstname=" has 10 characters, so At is the first byte of the value. Choosing between X and
    // Y makes sure that the byte really changes, while the length of the file stays the same.
    const qsizetype At = Changed.indexOf("Firstname=") + 10;
    Changed[At] = Changed[At] == 'X' ? 'Y' : 'X';
    {
        // The inner block closes the file and flushes the bytes before the reader opens it again.
        QFile W(Name);
        ASSERT_TRUE(W.open(QIODevice::WriteOnly | QIODevice::Truncate));
        W.write(Changed);
    }
    EXPECT_EQ(ReadSyncActivationFile(Name, File), QStringLiteral("Die Datei wurde nach dem Signieren verändert."));
}

TEST_P(UserSyncActivationTest, WebServerModeAndAnAdministratorsFile)
{
    SysConfiguration.WebserverUrl = QStringLiteral("https://sync.example.org");
    SysConfiguration.WebserverPort = 8443;
    SysConfiguration.WebserverPassword = QStringLiteral("webgeheim");
    SysConfiguration.ProxyPassword = QStringLiteral("proxygeheim");
    // Must precede Open(), which loads the user's row into the form; the flag is what brings the
    // Admin key into the file.
    Exec(QStringLiteral("update users set admin = 1 where user_nr = ?"), {User});
    auto F = Open();
    F->chkbxSyncAktiv->click();
    const QByteArray Bytes = Read(F->ActivationFileName);
    // Against the direct mode, Admin appears after ChangePWOnLogin, and eleven Webserver keys
    // replace Connection. SyncMode now follows these keys instead of preceding the connection
    // data.
    EXPECT_EQ(Keys(Bytes), (QStringList{"Login", "Firstname", "Lastname", "password", "ChangePWOnLogin", "Admin", "LastChange", "ServerDatabase_nr",
                                        "ClientDatabase_nr", "system_nr", "UsePassword", "user_nr", "SyncClient_nr", "Date",
                                        "WebserverUrl", "WebserverPort", "WebserverUsername", "WebserverPassword",
                                        "WebserverLoginActive", "WebserverCompress", "WebserverProxyserver", "WebserverProxyPort",
                                        "WebserverProxyUsername", "WebserverProxyPassword", "WebserverProxyActive", "SyncMode",
                                        "HMAC"}));
    EXPECT_FALSE(Bytes.contains("webgeheim"));
    EXPECT_FALSE(Bytes.contains("proxygeheim"));
    TSyncActivationFile File;
    ASSERT_EQ(ReadSyncActivationFile(F->ActivationFileName, File), QString());
    EXPECT_EQ(File.Value(QStringLiteral("WebserverPassword")), QStringLiteral("webgeheim"));
    EXPECT_EQ(File.IntValue(QStringLiteral("SyncMode"), 0), 2);
    EXPECT_TRUE(File.SyncParams().contains(QStringLiteral("WebserverUrl=https://sync.example.org")));
}

TEST_P(UserSyncActivationTest, AReusedPairingKeepsItsSyncIdAndDeactivationKeepsTheRow)
{
    const QString Old = QStringLiteral("{0C0C0C0C-1111-4222-8333-444444444444}");
    // An inactive pairing with a cancellation time. The date is written into the SQL text as a
    // literal, while the numbers are bound in the order of the question marks.
    Exec(QStringLiteral("insert into syncclients (syncclient_nr, serverdatabase_nr, clientdatabase_nr, user_nr, isactive, storniert) values (?, ?, ?, ?, 0, ")
             + SQLDateTime(Clock) + QStringLiteral(")"),
         {Old, NewGUIDString(), NewGUIDString(), User});
    auto F = Open();
    F->chkbxSyncAktiv->click();
    // A count of 1 together with the old number in the file shows that the row was taken over and
    // no second one was inserted.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from syncclients where user_nr = ?"), {User}), 1);
    EXPECT_EQ(Int(QStringLiteral("select isactive from syncclients where syncclient_nr = ?"), {Old}), 1);
    TSyncActivationFile File;
    ASSERT_EQ(ReadSyncActivationFile(F->ActivationFileName, File), QString());
    EXPECT_EQ(File.Value(QStringLiteral("SyncClient_nr")), Old);

    Exec(QStringLiteral("update syncclients set storniert = null where syncclient_nr = ?"), {Old});
    F->chkbxSyncAktiv->click();   // cleared
    EXPECT_EQ(Int(QStringLiteral("select isactive from syncclients where syncclient_nr = ?"), {Old}), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from syncclients where user_nr = ?"), {User}), 1) << "the row stays";
    EXPECT_EQ(Seen.back().Content, QStringLiteral("Die Datensynchronisation für Mitarbeiter \"Tea Tester\" wurde deaktiviert"));
}

// Ticked before the first save: the dialog's edits go into the row and
// the file; without a login name there is no file.
TEST_P(UserSyncActivationTest, ANewUsersEditsAreWrittenFirstAndWithoutALoginThereIsNoFile)
{
    // An empty user number opens a new record. The form assigns User_nr at once, so the test can
    // look for rows under this number before and after the first save.
    auto F = std::make_unique<TFrmUserEdit>();
    ASSERT_TRUE(F->OpenUser(QString(), QString()));
    F->FillForm();
    const QString New = F->User_nr;
    F->dbedFirstname->setText(QStringLiteral("Nora"));
    F->dbedLastname->setText(QStringLiteral("Neumann"));
    F->chkbxSyncAktiv->click();
    EXPECT_FALSE(F->chkbxSyncAktiv->isChecked());
    EXPECT_TRUE(F->ActivationFileName.isEmpty());
    EXPECT_TRUE(QDir(Folder.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from syncclients where user_nr = ?"), {New}), 0);
    EXPECT_EQ(Seen.back().Content, QStringLiteral("Bitte geben Sie einen Benutzernamen ein."));

    F->dbedShortcut->setText(QStringLiteral("nora"));
    F->dbedPW1->setText(QStringLiteral("anfang1"));
    F->dbedPW2->setText(QStringLiteral("anfang1"));
    F->dbchkbxChangePW->setChecked(true);
    // The same form is clicked again, so the refused attempt before must have left both the box
    // and the edits usable.
    F->chkbxSyncAktiv->click();
    ASSERT_FALSE(F->ActivationFileName.isEmpty());
    EXPECT_EQ(QFileInfo(F->ActivationFileName).fileName(), QStringLiteral("KLSyncActivate_NORA.kla"));
    TSyncActivationFile File;
    ASSERT_EQ(ReadSyncActivationFile(F->ActivationFileName, File), QString());
    // The login typed as "nora" has to arrive in capitals in three places: the file name, the
    // Login key and the shortcut column.
    EXPECT_EQ(File.Value(QStringLiteral("Login")), QStringLiteral("NORA"));
    EXPECT_EQ(File.Value(QStringLiteral("Firstname")), QStringLiteral("Nora"));
    EXPECT_EQ(File.Value(QStringLiteral("Lastname")), QStringLiteral("Neumann"));
    EXPECT_TRUE(VerifyUserPassword(QStringLiteral("anfang1"), File.Value(QStringLiteral("password"))));
    EXPECT_EQ(File.IntValue(QStringLiteral("ChangePWOnLogin"), 0), 1);
    EXPECT_EQ(Value(QStringLiteral("select shortcut from users where user_nr = ?"), {New}).toString(), QStringLiteral("NORA"));
    EXPECT_EQ(Value(QStringLiteral("select lastname from users where user_nr = ?"), {New}).toString(), QStringLiteral("Neumann"));
    EXPECT_EQ(Int(QStringLiteral("select changepwonlogin from users where user_nr = ?"), {New}), 1);
}

TEST_P(UserSyncActivationTest, AMobileDeviceGetsItsSyncIdAndNoFile)
{
    Choice = 1;
    SysConfiguration.WebserverUrl = QStringLiteral("https://sync.example.org");
    auto F = Open();
    F->chkbxSyncAktiv->click();
    EXPECT_TRUE(F->ActivationFileName.isEmpty());
    EXPECT_TRUE(QDir(Folder.path()).entryList(QDir::Files).isEmpty());
    const QString ID = QString(Pairing()).remove(u'{').remove(u'}');
    ASSERT_FALSE(ID.isEmpty());
    bool Reported = false;
    // Searches the whole list because the report need not be the last dialog; the mail question
    // may come after it.
    for (const TSeenDialog& S : Seen)
        Reported |= S.Content.startsWith(QStringLiteral("Die Datensynchronisation für Mitarbeiter \"Tea Tester\" wurde aktiviert.\r\n\r\nSync-ID: ") + ID);
    EXPECT_TRUE(Reported);
}

TEST_P(UserSyncActivationTest, RefusedOrWithoutAKeyNothingIsActivated)
{
    struct Case { const char* Name; int Choice; bool NoKey; };
    // The case without a key has to be last: it empties the parameter in the database, and nothing
    // in the loop restores it. Its Choice of 0 would otherwise lead to a PC file, so only the
    // missing key can stop it.
    for (const Case& C : {Case{"Abbruch", 2, false}, Case{"no activation key", 0, true}}) {
        SCOPED_TRACE(C.Name);
        Choice = C.Choice;
        if (C.NoKey)
            WriteGlobalParam(QStringLiteral("Security"), QStringLiteral("ActivationKey"), QString());
        auto F = Open();
        F->chkbxSyncAktiv->click();
        EXPECT_FALSE(F->chkbxSyncAktiv->isChecked());
        EXPECT_EQ(Int(QStringLiteral("select count(*) from syncclients where user_nr = ?"), {User}), 0);
        EXPECT_TRUE(QDir(Folder.path()).entryList(QDir::Files).isEmpty());
        if (C.NoKey) {
            EXPECT_TRUE(Seen.back().Content.startsWith(QStringLiteral("Es ist kein Aktivierungsschlüssel eingerichtet")));
        }
    }
}

TEST_P(UserSyncActivationTest, TheFileGoesToTheMailProgram)
{
    QTemporaryDir Bin;
    const QString Log = Bin.filePath(QStringLiteral("args"));
    {
        // Stands in for the desktop's mail program and logs each argument followed by a line "--".
        // Arguments a and b give "a\n--\nb\n--\n", which the split below turns back into two
        // entries, even if an argument contains line breaks.
        QFile Script(Bin.filePath(QStringLiteral("xdg-email")));
        ASSERT_TRUE(Script.open(QIODevice::WriteOnly));
        Script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > \"" + Log.toUtf8() + "\"\n");
        // Without the execute bit the script could not be started. The end of the block also
        // closes it, since Linux refuses to run a file that is still open for writing.
        Script.setPermissions(Script.permissions() | QFileDevice::ExeOwner);
    }
    const QByteArray SavedPath = qgetenv("PATH");
    // Replaces the path instead of extending it, so an installed xdg-email cannot be found first.
    // The script itself needs only shell built-ins.
    qputenv("PATH", Bin.path().toUtf8());
    SendMail = true;
    auto F = Open();
    F->chkbxSyncAktiv->click();
    // Restored before the first ASSERT, which could leave the test early and keep the changed path
    // for the tests after it.
    qputenv("PATH", SavedPath);
    QFile L(Log);
    ASSERT_TRUE(L.open(QIODevice::ReadOnly));
    const QStringList Args = QString::fromUtf8(L.readAll()).split(QStringLiteral("\n--\n"), Qt::SkipEmptyParts);
    EXPECT_TRUE(Args.contains(QStringLiteral("Kelvo Aktivierungsdatei für Synchronisation")));
    EXPECT_TRUE(Args.contains(F->ActivationFileName));
    EXPECT_TRUE(Args.contains(QStringLiteral("tea@example.org")));
}

TEST_P(UserSyncActivationTest, WithSmtpSetUpTheMailReachesTheServer)
{
    LocalSmtpServer Smtp;
    const quint16 Port = Smtp.Start();
    const QString Mail = QStringLiteral("Email");
    WriteUserParam(Mail, QStringLiteral("UseSMTP"), true);
    WriteUserParam(Mail, QStringLiteral("SMTPServer"), QStringLiteral("127.0.0.1"));
    WriteUserParam(Mail, QStringLiteral("SMTPPort"), QString::number(Port));
    WriteUserParam(Mail, QStringLiteral("Absender"), QStringLiteral("buero@example.org"));
    SendMail = true;

    // A notebook: the signed file itself is attached.
    auto F = Open();
    F->chkbxSyncAktiv->click();
    ASSERT_FALSE(F->ActivationFileName.isEmpty());
    // The addresses were set in lower case; the recorded commands are matched in upper case.
    EXPECT_TRUE(Smtp.HasCommand("MAIL FROM:<BUERO@EXAMPLE.ORG>"));
    EXPECT_TRUE(Smtp.HasCommand("RCPT TO:<TEA@EXAMPLE.ORG>"));
    QByteArray Data = Smtp.Data();
    const qsizetype At = Data.indexOf("Content-Disposition: attachment");
    ASSERT_GE(At, 0) << Data.toStdString();
    // The blank line after the part's header is four bytes long, and the content starts behind it.
    // It ends at the line break before the next "--" boundary; the breaks inside are removed
    // before decoding.
    const qsizetype Body = Data.indexOf("\r\n\r\n", At) + 4;
    const QByteArray Attached = QByteArray::fromBase64(Data.mid(Body, Data.indexOf("\r\n--", Body) - Body).replace("\r\n", ""));
    EXPECT_EQ(Attached, Read(F->ActivationFileName));

    // A mobile device: the text with its Sync-ID, no attachment.
    F->chkbxSyncAktiv->click();   // deactivated
    // The responder reads Choice at the moment of the dialog, so changing it here affects the next
    // click of the form that is already open.
    Choice = 1;
    SysConfiguration.WebserverUrl = QStringLiteral("https://sync.example.org");
    F->chkbxSyncAktiv->click();
    // Must hold the second mail alone, because the attachment header of the first would fail the
    // check below.
    Data = Smtp.Data();
    const QString ID = QString(Pairing()).remove(u'{').remove(u'}');
    ASSERT_FALSE(ID.isEmpty());
    EXPECT_FALSE(Data.contains("Content-Disposition: attachment"));
    // This mail has no parts: everything after the first blank line is the base64 text.
    const qsizetype Text = Data.indexOf("\r\n\r\n") + 4;
    const QString Decoded = QString::fromUtf8(QByteArray::fromBase64(Data.mid(Text).replace("\r\n", "")));
    EXPECT_TRUE(Decoded.contains(QStringLiteral("Sync-ID: ") + ID)) << Decoded.toStdString();
    EXPECT_TRUE(Decoded.contains(QStringLiteral("Webserveradresse: https://sync.example.org"))) << Decoded.toStdString();
}

TEST(RandomDigits, FiveDecimalDigits)
{
    // Repeated because the digits are random. A number printed without leading zeros, such as 42
    // instead of 00042, would fail the length check sooner or later.
    for (int I = 0; I < 50; ++I) {
        const QString D = RandomDigits(5);
        ASSERT_EQ(D.size(), 5);
        for (const QChar C : D)
            EXPECT_TRUE(C.isDigit());
    }
}

} // namespace

// The TEST_P bodies run only for the databases instantiated here; the plain TEST above does not
// depend on it.
KL_INSTANTIATE_DB_TESTS(UserSyncActivationTest);
