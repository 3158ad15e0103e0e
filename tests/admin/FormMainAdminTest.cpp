// The main window as an administrator meets it: the panel of the active
// connection, the saved connection keys as the programs read them back, the
// command-line verbs and the administrator login in front of every read.

#include "AdminFixture.h"

#include "win/IniFiles.h"

#include "admin/FormSQLConsole.h"
#include "base/dzFiles.h"
#include "core/DATAMOD.h"
#include "core/KLActivation.h"
#include "core/KLFuncsPatchlevel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QToolButton>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kl;
using namespace kl::test;

namespace {

// Checks the administrator's main window in two settings: AdminDatabaseTest works on a patched
// database of each kind, AdminWindowTest on hand-written ini files with no prepared database. The
// ini file must be in place before StartWindow, because the window takes its connection from there
// while starting. Answers replies to logins, messages and dialogs, so a test sets the reply before
// the step that asks and reads the recorded messages after it. Saved settings are checked in the
// file or through ConnectionRead, not just in the window. The constant makes AdminHome() run
// during static initialisation.
const bool FormMainAdminHomeSet = (AdminHome(), true);

QString Panel(TfrmMainAdmin& W)
{
    return W.memDBInfo->toPlainText();
}

class AdminDatabaseTest : public PatchedDatabaseTest {
protected:
    void SetUp() override
    {
        PatchedDatabaseTest::SetUp();
        // A base set-up that was skipped or failed leaves no database for the ini file to name.
        if (IsSkipped() || HasFailure())
            return;
        WriteIniFor(Db());
    }
    void TearDown() override
    {
        // The window is destroyed before the base class takes away the database it is connected
        // to.
        Window.reset();
        PatchedDatabaseTest::TearDown();
    }
    AdminAnswers Answers;
    std::unique_ptr<TfrmMainAdmin> Window;
};

} // namespace

TEST_P(AdminDatabaseTest, PanelShowsKindAndLevel)
{
    Window = StartWindow();
    const QString P = Panel(*Window);
    EXPECT_TRUE(P.startsWith("Konfigurationsdatei: " + IniPath() + "\n  \n")) << P.toStdString();
    // The two kinds describe themselves differently: SQLite by its file and size, MySQL by the
    // server's version on the same line as the database.
    if (GetParam() == TestDbKind::SQLite) {
        EXPECT_TRUE(P.contains("Datenbanktyp: SQLite\nDatenbank: " + Db().Name())) << P.toStdString();
        EXPECT_TRUE(P.contains("Datenbankgröße: "));
        EXPECT_FALSE(Window->gbAccess->isHidden());
    } else {
        EXPECT_TRUE(P.contains("Datenbanktyp: MySQL-Server (V")) << P.toStdString();
        EXPECT_TRUE(P.contains("| Datenbank: " + Db().Name()));
        EXPECT_FALSE(Window->MySQLPage.Group->isHidden());
    }
    EXPECT_TRUE(P.contains(QString("Patchlevel-Programm: \t%1\n").arg(ProgramPatchLevel)));
    EXPECT_TRUE(P.contains(QString("Patchlevel-Datenbank: \t%1\n").arg(ProgramPatchLevel))) << P.toStdString();
    EXPECT_FALSE(P.contains("(nicht aktuell)"));
    EXPECT_TRUE(P.contains("Updateberechtigung für Datenbank:  vorhanden"));
    // The rights KLAdmin asks for at its start: its folders are writable here.
    EXPECT_TRUE(P.contains("Benutzerrechte: Administrator (uneingeschränkt)")) << P.toStdString();
    EXPECT_TRUE(Window->gbWelcome->isVisibleTo(Window.get()));
    // Reading the panel needs no login.
    EXPECT_EQ(Answers.Logins, 0);

    // The level is lowered by one behind the window's back. Only UpdateControls reads it again, so
    // the panel must then add "(nicht aktuell)".
    Conn->Execute(QString("update system set patchlevel = %1").arg(ProgramPatchLevel - 1));
    Window->UpdateControls(true);
    EXPECT_TRUE(Panel(*Window).contains(QString("Patchlevel-Datenbank: \t%1 (nicht aktuell)").arg(ProgramPatchLevel - 1)));
    // Puts the level back, so the database leaves the test as it came.
    Conn->Execute(QString("update system set patchlevel = %1").arg(ProgramPatchLevel));
}

// Goes through the login's outcomes in turn: cancelled, wrong password, valid user without the
// right, administrator. The order matters because a successful administrator login lasts until the
// connection changes and would let the later attempts through without a question.
TEST_P(AdminDatabaseTest, EveryReadWaitsForAnAdministrator)
{
    Window = StartWindow();
    auto ConsoleShown = [&] { return Answers.FormsShown.count("frmSQLConsole"); };

    // Cancelled, a wrong password, a user without administrator rights: nothing runs.
    Window->btnSQLCommandClick(TAdminDBKind::ConnectionString);
    EXPECT_EQ(Answers.Logins, 1);
    EXPECT_FALSE(Answers.FormsShown.contains("frmInputQuery"));
    // A cancelled login ends without the message about missing rights, unlike the login of an
    // ordinary user below.
    EXPECT_FALSE(Answers.Said(QString::fromUtf8(sAdminRightsNeeded)));

    Answers.LoginUser = "KLADMIN";
    Answers.LoginPassword = "falsch";
    ShowSQLConsole(Window.get(), "select * from users");
    EXPECT_EQ(ConsoleShown(), 0);
    EXPECT_TRUE(Answers.Said("Dies ist kein gültiger Benutzer/Kennwort"));
    EXPECT_FALSE(AdminLoggedIn());

    const QString UserNr = NewGUIDString();
    // The user is active and has a valid password, but admin is 0. The login itself therefore
    // succeeds, and only the missing right can stop the console.
    Conn->Execute("insert into users (user_nr, shortcut, lastname, password, admin, active, lastchange) "
                  "values (?, 'MUSTER', 'Muster', ?, 0, 1, ?)",
                  {UserNr, HashUserPassword("geheim"), QDateTime::currentDateTimeUtc()});
    Answers.LoginUser = "MUSTER";
    Answers.LoginPassword = "geheim";
    // Cleared so that the last message below belongs to this attempt and not to the wrong password
    // before it.
    Answers.Messages.clear();
    ShowSQLConsole(Window.get(), QString());
    EXPECT_EQ(ConsoleShown(), 0);
    ASSERT_FALSE(Answers.Messages.empty());
    EXPECT_EQ(Answers.Messages.back().Content, QString::fromUtf8(sAdminRightsNeeded));
    EXPECT_EQ(Answers.Messages.back().Instruction, "Rechtesystem");
    EXPECT_FALSE(AdminLoggedIn());

    // The administrator: once, until the connection changes.
    LogInAsAdministrator(Answers);
    // Earlier attempts have already been counted, so the test compares with this number.
    // LogInAsAdministrator only prepares the answers: the first console asks for the login, the
    // second does not, which makes one more login for two consoles.
    const int Before = Answers.Logins;
    ShowSQLConsole(Window.get(), QString());
    ShowSQLConsole(Window.get(), QString());
    EXPECT_EQ(ConsoleShown(), 2);
    EXPECT_EQ(Answers.Logins, Before + 1);
    EXPECT_TRUE(OpenSqlCheckCount("select count(*) as anzahl from logbook where logtext like '%KLADMIN%angemeldet%'", false,
                                  Conn.get()));
    // The administrator login is written to the logbook, but it must not mark the user as logged
    // in to the program.
    EXPECT_EQ(OpenSQLFieldValue("select isloggedin from users where shortcut = 'KLADMIN'", "isloggedin", 0, false,
                                Conn.get()).toInt(),
              0);
    // The memo gets the string of the very database that is already open. Connecting anew still
    // ends the administrator's login, even though the database is the same.
    Window->MySQLPage.Memo->setPlainText(Db().ConnectionString());
    Window->ConnectMemo(Window->MySQLPage, false);
    EXPECT_FALSE(AdminLoggedIn());
    Conn->Execute("delete from users where user_nr = ?", {UserNr});
}

// The login mode is the whole system's, whatever kind of database holds it.
TEST_P(AdminDatabaseTest, TheLoginModeIsSetOnTheConnectedDatabase)
{
    Window = StartWindow();
    // On MariaDB the Access page shows no file (an earlier test's file would enable its save).
    if (GetParam() != TestDbKind::SQLite)
        Window->edAccessFile->clear();
    ASSERT_TRUE(Window->btnToolbarLoginMode->isEnabled());
    LogInAsAdministrator(Answers);
    Window->btnToolbarLoginMode->click();
    ASSERT_FALSE(Window->gbLoginMode->isHidden());
    // The default of -1 keeps a missing value apart from the two valid ones, 0 and 1.
    auto Stored = [&] { return OpenSQLFieldValue("select UsePassword from system", "UsePassword", -1, false, Conn.get()).toInt(); };
    // Both modes are chosen in turn, 1 and then 0. Whichever value the database began with, at
    // least one of the clicks has to change it.
    Window->rbLoginDialog->click();
    EXPECT_EQ(Stored(), 1);
    EXPECT_TRUE(Window->rbLoginDialog->isChecked());
    Window->rbLoginWindows->click();
    EXPECT_EQ(Stored(), 0);
}

KL_INSTANTIATE_DB_TESTS(AdminDatabaseTest);

// ------------------------------------------------------------ without a database

namespace {

class AdminWindowTest : public testing::Test {
protected:
    void TearDown() override
    {
        Window.reset();
        // One test makes the ini file read-only. Write access is given back here, because the next
        // test begins by writing that file.
        QFile::setPermissions(IniPath(), QFile::ReadOwner | QFile::WriteOwner);
        // These two are global and outlive the fixture; reset, they keep the next test from
        // starting with this one's connection.
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
    }
    AdminAnswers Answers;
    std::unique_ptr<TfrmMainAdmin> Window;
    // Holds the database files of one test and removes them with the fixture. Members are
    // destroyed in reverse order, so this folder goes before Window; TearDown has already emptied
    // Window by then.
    QTemporaryDir Files;
};

// Returns the connection string that ConnectDatabase takes from the ini file. The tests thus
// compare what a program would use, whichever keys it is stored under.
QString ConnectionRead()
{
    QString CS;
    ConnectDatabase(IniPath(), false, false, false, true, true, false, CS);
    return CS;
}

} // namespace

TEST_F(AdminWindowTest, NoConnectionShowsOnlyTheConfigurationFile)
{
    // The type is set but no connection string goes with it, so the window starts without a
    // database and shows the page for connection strings.
    WriteBytes(IniPath(), "[General]\nDatabasetype=2\n");
    Window = StartWindow();
    EXPECT_EQ(Panel(*Window), "Konfigurationsdatei: " + IniPath() + "\n  \nKeine Datenbankverbindung aktiv");
    EXPECT_FALSE(Window->ConnectionStringPage.Group->isHidden());
    EXPECT_FALSE(Window->btnSetPatchlevel->isEnabled());
}

// The local database file is an SQLite file, and the connection page says so.
TEST_F(AdminWindowTest, TheLocalFileIsNamedAnSQLiteFile)
{
    WriteBytes(IniPath(), "[General]\nDatabasetype=2\n");
    Window = StartWindow();
    EXPECT_EQ(Window->rbAccess->text(), QStringLiteral("SQLite-Datei"));
    QStringList Texts;
    for (QLabel* L : Window->gbAccess->findChildren<QLabel*>())
        Texts << L->text();
    // The group's title joins the label texts, so the loop below checks both for the words
    // "Access" and "MDB".
    Texts << Window->gbAccess->title();
    EXPECT_TRUE(Texts.contains(QStringLiteral("Dateiname der SQLite-Datenbankdatei (.db)"))) << Texts.join(u'|').toStdString();
    for (const QString& T : Texts)
        EXPECT_FALSE(T.contains(QStringLiteral("Access")) || T.contains(QStringLiteral("MDB"))) << T.toStdString();
}

TEST_F(AdminWindowTest, TheBackupFolderIsTheStoredOneElseInTheDocumentsFolder)
{
    WriteBytes(IniPath(), "[General]\nDatabasetype=2\n");
    Window = StartWindow();
    EXPECT_EQ(Window->edBackupPath->text(), GetMyDocumentsDir() + "/Backup Kelvo");
    // The file changes while the window is open, so LoadBackupFolder has to be called for the
    // stored path to replace the default in the documents folder.
    WriteBytes(IniPath(), "[General]\nDatabasetype=2\n[Backup]\nPath=/srv/backup\n");
    Window->LoadBackupFolder();
    EXPECT_EQ(Window->edBackupPath->text(), "/srv/backup");
}

TEST_F(AdminWindowTest, TheODBCAdminButtonsFollowWhatTheSystemOffersAndTheCleanUpNeedsTheRights)
{
    WriteBytes(IniPath(), "[General]\nDatabasetype=2\n");
    QTemporaryDir Bin;
    // Both variables belong to the whole process, so the guards are taken before either is
    // changed.
    const TEnvGuard Path("PATH"), Odbcini("ODBCINI");
    // The search path is an empty folder and ODBCINI names a file that does not exist yet. Neither
    // a program nor a data source file can be found, so the button stays hidden and the hint takes
    // its place.
    qputenv("PATH", QFile::encodeName(Bin.path()));
    const QString Ini = Files.filePath(QStringLiteral("odbc.ini"));
    qputenv("ODBCINI", QFile::encodeName(Ini));
    Window = StartWindow();
    for (TAdminMemoPage* P : {&Window->MySQLPage, &Window->SQLitePage}) {
        // The check must be fatal, since the lines below use the pointer. The page for connection
        // strings has no such button, and its pointer is null.
        ASSERT_TRUE(P->btnODBCAdmin);
        EXPECT_EQ(P->btnODBCAdmin->text(), QStringLiteral("ODBC-Admin"));
        EXPECT_TRUE(P->btnODBCAdmin->isHidden());
        EXPECT_FALSE(P->lbODBCAdminHint->isHidden());
        // The hint names the file that was looked for.
        EXPECT_TRUE(P->lbODBCAdminHint->text().contains(QStringLiteral(" keine Datei ") + Ini + QStringLiteral(" vorhanden")))
            << P->lbODBCAdminHint->text().toStdString();
    }
    EXPECT_FALSE(Window->ConnectionStringPage.btnODBCAdmin);
    // The program's and the configuration's folders are writable here.
    EXPECT_FALSE(Window->btnCleanup->isHidden());
    // The window decides about the button while it is built, so the test needs a new one once the
    // file exists. The search path is still empty; the file alone brings the button back.
    Window.reset();
    WriteBytes(Ini, "[kl]\nDriver=MariaDB\n");
    Window = StartWindow();
    EXPECT_FALSE(Window->MySQLPage.btnODBCAdmin->isHidden());
    EXPECT_TRUE(Window->MySQLPage.lbODBCAdminHint->isHidden());
}

// A user who may not write into the program folder: the clean-up is not
// offered. Run as root, the test runs itself again as the user "nobody".
TEST_F(AdminWindowTest, WithoutTheRightsTheCleanUpIsHidden)
{
    // Root may write into any folder regardless of its mode, so the case cannot be shown under
    // that user.
    if (geteuid() == 0) {
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            GTEST_SKIP() << "no setpriv to run as another user";
        QProcess Child;
        // Merged channels put errors and results into the one output that is printed on failure.
        Child.setProcessChannelMode(QProcess::MergedChannels);
        // Group and supplementary groups are changed along with the user, as any of them could
        // still give write access. The filter repeats this test's full name and has to change with
        // it, or the child finds nothing to run.
        Child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                     QCoreApplication::applicationFilePath(),
                     QStringLiteral("--gtest_filter=AdminWindowTest.WithoutTheRightsTheCleanUpIsHidden")});
        ASSERT_TRUE(Child.waitForFinished(120000));
        const QByteArray Output = Child.readAll();
        EXPECT_EQ(Child.exitCode(), 0) << Output.toStdString();
        // The exit code is 0 as well when the filter matches nothing or the child skips the test.
        // Only this line in the output proves that the one test ran and passed.
        EXPECT_TRUE(Output.contains("[  PASSED  ] 1 test")) << Output.toStdString();
        return;
    }
    // The test depends on a program folder that this user cannot write to; if it is writable, the
    // test stops here and names the folder.
    ASSERT_FALSE(HasAdminSystemRights()) << "this user may write into " << QCoreApplication::applicationDirPath().toStdString();
    WriteBytes(IniPath(), "[General]\nDatabasetype=2\n");
    Window = StartWindow();
    EXPECT_TRUE(Window->btnCleanup->isHidden());
    EXPECT_FALSE(Window->btnCleanup->isVisibleTo(Window.get()));
}

// The key of the activation files goes into Kelvo.ini, is never shown,
// and is replaced only when the administrator confirms.
TEST_F(AdminWindowTest, TheActivationKeyIsWrittenToKelvoIniAndReplacedOnlyWhenConfirmed)
{
    WriteBytes(IniPath(), "[General]\nDatabasetype=2\n");
    Window = StartWindow();
    QAction* Create = Window->findChild<QAction*>(QStringLiteral("miActivationKey"));
    ASSERT_NE(Create, nullptr);
    Create->trigger();
    // Kept to compare with the keys after the later triggers: equal after a refusal, different
    // after a confirmation.
    const QByteArray First = ActivationKey();
    EXPECT_EQ(First.size(), 64);
    EXPECT_TRUE(ReadBytes(IniPath()).contains("[Security]"));
    EXPECT_TRUE(ReadBytes(IniPath()).contains("ActivationKey=" + First));
    EXPECT_TRUE(Answers.Said(QStringLiteral("jedes Notebooks")));
    EXPECT_FALSE(Answers.Said(QString::fromLatin1(First))) << "the key itself is never shown";

    // The answer 7 declines the question about the key that already exists; other messages get 0.
    Answers.Answer = [](const Shown& S) { return S.Content.contains(QStringLiteral("bereits")) ? 7 : 0; };
    Create->trigger();
    EXPECT_EQ(ActivationKey(), First);
    // Without a callback the question is no longer declined, so the same action now replaces the
    // key.
    Answers.Answer = nullptr;
    Create->trigger();
    EXPECT_NE(ActivationKey(), First);
    EXPECT_EQ(ActivationKey().size(), 64);
}

// The key makes Kelvo.ini its owner's alone: a new file (made under its one
// name) and one that others could read before.
TEST_F(AdminWindowTest, TheActivationKeyLeavesKelvoIniReadableByItsOwnerAlone)
{
    WriteBytes(IniPath(), "[General]\nDatabasetype=2\n");
    Window = StartWindow();
    QAction* Create = Window->findChild<QAction*>(QStringLiteral("miActivationKey"));
    ASSERT_NE(Create, nullptr);
    const QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const auto Mode = [](const QString& File) {
        // On Unix QFile::permissions reports the current user's rights beside the owner's. Mode
        // 600 comes back with ReadUser and WriteUser set as well, so these bits are removed before
        // the comparison with OwnerOnly.
        return QFile::permissions(File) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };
    // On a file system that tells upper from lower case, this would be a second file beside
    // Kelvo.ini. It must not appear when the key creates the file.
    const QString Lower = QFileInfo(IniPath()).absolutePath() + "/kelvo.ini";
    for (const bool Existing : {true, false}) {
        SCOPED_TRACE(Existing ? "an existing file of mode 644" : "no file yet");
        // Each round starts without either spelling, so the file found afterwards comes from this
        // round.
        QFile::remove(IniPath());
        QFile::remove(Lower);
        if (Existing) {
            WriteBytes(IniPath(), "[General]\nDatabasetype=2\n");
            // The file starts out readable by group and others. The test then shows that writing
            // the key narrows the mode, and not merely that a narrow mode is kept.
            ASSERT_TRUE(QFile::setPermissions(IniPath(), OwnerOnly | QFile::ReadGroup | QFile::ReadOther));
        }
        Create->trigger();
        ASSERT_TRUE(QFileInfo::exists(IniPath()));
        EXPECT_FALSE(QFileInfo::exists(Lower));
        EXPECT_TRUE(ReadBytes(IniPath()).contains("ActivationKey="));
        EXPECT_EQ(Mode(IniPath()), OwnerOnly);
    }
}

TEST_F(AdminWindowTest, EachKindSavesTheKeysTheProgramsReadBack)
{
    // The five pages save in turn, each from the same old file, and are judged by the connection
    // read back and by the keys left in the file. Whatever a save does not own, such as the
    // leading comment and the backup folder, must survive it. Keys of the old layout must go.
    const QString File = Files.filePath("firma.db");
    WriteBytes(File, "");
    const QString Old = Files.filePath("alt.db");
    WriteBytes(Old, "");
    // An old file: the Access page shows the Allgemein file; every save removes it.
    const QByteArray Start = ("; Verbindung der Firma\n[Allgemein]\nDatenbank=" + Old + "\nConnectionString=alt\n"
                              "[General]\nConnectionString=alt\nDatabase=" + Old + "\n[Backup]\nPath=/srv/backup\n")
                                 .toUtf8();
    WriteBytes(IniPath(), "[General]\nDatabasetype=2\n");
    Window = StartWindow();
    // The window is already open, so the old-style file is put in place afterwards and loaded by
    // hand. The path under "Allgemein" has to turn up on the Access page.
    WriteBytes(IniPath(), "[Allgemein]\nDatenbank=" + Old.toUtf8() + "\n");
    Window->LoadConnectionSettings();
    EXPECT_EQ(Window->edAccessFile->text(), Old);

    // The password holds a semicolon and is quoted, so a reader that splits at every semicolon
    // would cut it in two.
    const QString MySQL = "Provider=MSDASQL.1;Persist Security Info=False;User ID=root;Password=\"a;b\";OPTION=3;"
                          "Server=db1;Port=3306;Database=KL;Data Source=MySQLKL";
    // Save fills a page and saves it, Expected is the connection read back, and Type is the value
    // of Databasetype. The functions capture the test's variables by reference and must run inside
    // this test.
    struct Case {
        const char* Name;
        std::function<bool()> Save;
        QString Expected;
        QString Type;
    };
    const std::vector<Case> Cases{
        {"Access",
         [&] {
             Window->edAccessFile->setText(File);
             return Window->SaveAccess(false);
         },
         "Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;Database=" + File + ";", "0"},
        {"SQL Server",
         [&] {
             // The server is typed with a slash but expected with a backslash: "SRV1/SQLEXPRESS"
             // is saved as "SRV1\SQLEXPRESS".
             Window->cbServer->setEditText("SRV1/SQLEXPRESS");
             Window->cbDatabase->setEditText("Zeit");
             Window->rbSecuritySQL->setChecked(true);
             Window->edMSSQLUser->setText("kl");
             Window->edMSSQLPassword->setText("p;w");
             return Window->SaveSQLServer(false);
         },
         BuildSQLServerConnectionString("SRV1\\SQLEXPRESS", "Zeit", "kl", "p;w", true), "1"},
        {"Connectionstring",
         [&] {
             // The text has a line break in front of "Database". The expected string has none, so
             // saving must join the lines.
             Window->ConnectionStringPage.Memo->setPlainText("Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;\nDatabase="
                                                             + File + ";");
             return Window->SaveMemo(Window->ConnectionStringPage, false);
         },
         "Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;Database=" + File + ";", "2"},
        {"MySQL",
         [&] {
             Window->MySQLPage.Memo->setPlainText(MySQL);
             return Window->SaveMemo(Window->MySQLPage, false);
         },
         MySQL, "3"},
        {"SQLite",
         [&] {
             // This clears the box of the MySQL page while the SQLite page is saved.
             // ConnectionStringEncryptSQLite must still be 1, which shows that each page follows
             // its own box.
             Window->MySQLPage.chkEncrypt->setChecked(false);
             Window->SQLitePage.Memo->setPlainText("Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;Database=" + File + ";");
             return Window->SaveMemo(Window->SQLitePage, false);
         },
         "Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;Database=" + File + ";", "7"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each case starts from the same old file, so a key left by the case before cannot make
        // this one pass.
        WriteBytes(IniPath(), Start);
        ASSERT_TRUE(C.Save());
        const QByteArray Saved = ReadBytes(IniPath());
        EXPECT_EQ(ConnectionRead(), C.Expected);
        TIniFile Ini(IniPath());
        EXPECT_EQ(Ini.ReadString("General", "Databasetype", ""), C.Type);
        EXPECT_FALSE(Ini.ValueExists("Allgemein", "Datenbank"));
        EXPECT_FALSE(Ini.ValueExists("Allgemein", "ConnectionString"));
        // Type 2 keeps its own string under this key. For the others the key is a leftover with
        // the value "alt" and has to go.
        if (C.Type != "2") {
            EXPECT_FALSE(Ini.ValueExists("General", "ConnectionString"));
        }
        EXPECT_TRUE(Saved.startsWith("; Verbindung der Firma\n"));
        EXPECT_EQ(Ini.ReadString("Backup", "Path", ""), "/srv/backup");
        EXPECT_FALSE(Saved.contains("p;w")) << "a password in the clear";
        if (C.Type == "3") {
            EXPECT_EQ(Ini.ReadString("General", "ConnectionStringEncryptMySQL", ""), "1");
            // The flag alone would not prove much, so the raw bytes are searched for the password
            // as well.
            EXPECT_FALSE(Saved.contains("a;b"));
        }
        if (C.Type == "7") {
            EXPECT_EQ(Ini.ReadString("General", "ConnectionStringEncryptSQLite", ""), "1");
            // The SQLite page stores the file's path under its own key in addition to the whole
            // connection string.
            EXPECT_EQ(Ini.ReadString("General", "Database", ""), File);
        }
    }

    // A file that may not be written stays as it is, byte for byte.
    WriteBytes(IniPath(), Start);
    // The content is written first and write access taken away after it. TearDown gives the access
    // back.
    QFile::setPermissions(IniPath(), QFile::ReadOwner);
    Answers.Messages.clear();
    EXPECT_FALSE(Window->SaveMemo(Window->MySQLPage, false));
    EXPECT_EQ(ReadBytes(IniPath()), Start);
    EXPECT_TRUE(Answers.Said("konnten nicht gespeichert werden"));
}

// The connection field shows its passwords masked, in the memo and in the
// edit of "Assistent"; what is saved is the whole string, and a password
// typed anew is masked once the field is left.
TEST_F(AdminWindowTest, TheConnectionFieldMasksItsPasswordsAndSavesThemWhole)
{
    // Two passwords under two names: one quoted with a semicolon inside, one plain. A mask that
    // stopped at the semicolon would leave "heim" to be seen.
    const QString CS = "Provider=MSDASQL.1;User ID=kl;Password=\"ge;heim\";Server=127.0.0.1;Port=1;Database=KL;Pwd=zwei";
    // The stored value is scrambled and its flag set to 1, the form in which the window must be
    // able to read it.
    WriteBytes(IniPath(), ("[General]\nDatabasetype=2\nConnectionStringEncryptMySQL=1\nConnectionStringMySQL="
                           + ScrambleConfigValue(CS) + "\n").toUtf8());
    Window = StartWindow();
    TAdminMemoPage& Page = Window->MySQLPage;
    const QString Shown = Page.Memo->toPlainText();
    EXPECT_EQ(Shown, MaskConnectionPassword(CS));
    EXPECT_FALSE(Shown.contains("heim") || Shown.contains("zwei")) << Shown.toStdString();

    // Reads the key itself and unscrambles it, while ConnectionRead goes through the program's own
    // way of reading. Together they cover the stored value and its use.
    auto Saved = [&] {
        TIniFile Ini(IniPath());
        return UnscrambleConfigValue(Ini.ReadString("General", "ConnectionStringMySQL", ""));
    };
    // The memo holds only masks at this point, so the full string in the file shows that the page
    // keeps the real passwords behind them.
    ASSERT_TRUE(Window->SaveMemo(Page, false));
    EXPECT_EQ(Saved(), CS);
    EXPECT_EQ(ConnectionRead(), CS);

    // A password typed anew is taken as typed and masked on leaving; the other keeps its value.
    QString Typed = Shown;
    // Only one mask is replaced. The saved string must then carry "neu4" for Pwd and still the old
    // quoted password, of which the memo shows no more than the mask.
    Typed.replace("Pwd=****", "Pwd=neu4");
    Page.Memo->setPlainText(Typed);
    // The event is sent directly, so the memo needs no real keyboard focus in the test.
    QFocusEvent Leave(QEvent::FocusOut);
    QCoreApplication::sendEvent(Page.Memo, &Leave);
    EXPECT_EQ(Page.Memo->toPlainText(), Shown);
    ASSERT_TRUE(Window->SaveMemo(Page, false));
    const QString Changed = QString(CS).replace("Pwd=zwei", "Pwd=neu4");
    EXPECT_EQ(Saved(), Changed);

    // "Assistent" edits the masked text and keeps the passwords behind it.
    QString InWizard;
    Answers.Form = [&](QDialog& F) {
        if (auto* M = F.findChild<QPlainTextEdit*>("meValue")) {
            InWizard = M->toPlainText();
            // replace() changes InWizard itself and returns it. The variable therefore holds the
            // edited text afterwards, which is what the two comparisons below expect.
            M->setPlainText(InWizard.replace("Database=KL", "Database=KL2"));
            return int(mrOk);
        }
        return int(mrCancel);
    };
    Window->btnWizardClick(Page);
    EXPECT_EQ(InWizard, QString(Shown).replace("Database=KL", "Database=KL2"));
    EXPECT_EQ(Page.Memo->toPlainText(), InWizard);
    ASSERT_TRUE(Window->SaveMemo(Page, false));
    // Carries both edits: the password typed in the memo and the database name changed in the
    // wizard.
    EXPECT_EQ(Saved(), QString(Changed).replace("Database=KL", "Database=KL2"));
}

TEST_F(AdminWindowTest, VerbsFillThePagesAndTakeNoPassword)
{
    WriteBytes(IniPath(), "[General]\nDatabasetype=2\n");
    QStringList Wizard;
    // Notes what the wizard was filled with and then cancels it, so no database is created.
    Answers.Form = [&](QDialog& F) {
        if (F.objectName() == "frmAdminNewDB") {
            Wizard << F.findChild<QComboBox*>("cbSQLServer")->currentText()
                   << F.findChild<QComboBox*>("cbSQLDB")->currentText()
                   << F.findChild<QLineEdit*>("edUsername")->text() << F.findChild<QLineEdit*>("edPasswort")->text();
        }
        return int(mrCancel);
    };
    Window = StartWindow({"KLAdmin", "/CREATEMSSQL", "-server=SRV1", "-db=Zeit", "-user=kl", "-password=geheim",
                          "-securitysql=1"});
    // The password was given on the command line but must not reach its field: the fourth entry is
    // empty. The verb in capitals works like the one in lower case used below.
    EXPECT_EQ(Wizard, QStringList({"SRV1", "Zeit", "kl", ""}));
    EXPECT_TRUE(Window->rbSecuritySQL->isChecked());
    EXPECT_FALSE(Window->gbDatabase->isHidden());
    Window.reset();

    // Neither a switch set to 0 nor a user name alone chooses the SQL Server login; both leave
    // Windows security selected.
    for (const char* Security : {"-securitysql=0", "-user=kl"}) {
        Window = StartWindow({"KLAdmin", "/createmssql", "-server=SRV1", Security});
        EXPECT_TRUE(Window->rbSecurityWindows->isChecked()) << Security;
        Window.reset();
    }

    // /sqlconnect on a stored local database: the SQL Server page is filled,
    // without database nothing connects and the local database stays open.
    const QString File = Files.filePath("lokal.db");
    {
        // The block ends this connection before the window opens the same file.
        TADOConnection Local;
        Local.SetConnectionString("Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;Database=" + File + ";");
        Local.Execute("create table eigene (a int)");
    }
    WriteBytes(IniPath(), ("[General]\nDatabasetype=0\nDatabase=" + File + "\n").toUtf8());
    // The quotes keep "SRV;1" together as the server's name. The parts after it are user, password
    // and J for Windows security; the password is dropped.
    Window = StartWindow({"KLAdmin", "/sqlconnect=\"SRV;1\";sa;geheim;J"});
    EXPECT_EQ(Window->cbServer->currentText(), "SRV;1");
    EXPECT_EQ(Window->edMSSQLUser->text(), "sa");
    EXPECT_TRUE(Window->edMSSQLPassword->text().isEmpty());
    EXPECT_TRUE(Window->rbSecurityWindows->isChecked());
    EXPECT_TRUE(Window->rbMSSQL->isChecked());
    // The SQL Server page is filled in, yet the open connection is still the local SQLite file.
    EXPECT_TRUE(MainConnection->Connected());
    EXPECT_EQ(DatabaseTypeOfConnection(MainConnection), adtSQLite);
    EXPECT_TRUE(Window->btnMSSQLCreateUser->isHidden());
    Window.reset();
    // The same verb with N selects the SQL Server login, and with it the button for creating a
    // user appears.
    Window = StartWindow({"KLAdmin", "/sqlconnect=SRV2;kl;geheim;N"});
    EXPECT_TRUE(Window->rbSecuritySQL->isChecked());
    EXPECT_FALSE(Window->btnMSSQLCreateUser->isHidden());

    // The server list names this computer's server.
    Window->cbServer->showPopup();
    // Opening the list fills it, with this computer first. The server entered before must still be
    // in the field after the list has closed.
    EXPECT_EQ(Window->cbServer->findText("localhost"), 0);
    Window->cbServer->hidePopup();
    EXPECT_EQ(Window->cbServer->currentText(), "SRV2");

    // "Test" reaches the server as SRV1\SQLEXPRESS; there is none here.
    Window->cbServer->setEditText("SRV1/SQLEXPRESS");
    // Cleared so that the last message below comes from the connection test.
    Answers.Messages.clear();
    Window->btnMSSQLTestClick();
    EXPECT_EQ(Window->cbServer->currentText(), "SRV1\\SQLEXPRESS");
    // The value 1 goes with the failed connection, as the message checked below confirms.
    EXPECT_EQ(Window->Light(), 1);
    ASSERT_FALSE(Answers.Messages.empty());
    EXPECT_EQ(Answers.Messages.back().Instruction, "Verbindung nicht hergestellt");
}

TEST_F(AdminWindowTest, AnEmptyDatabaseIsOfferedTheStructureUpdate)
{
    PatchEnginePausesOff NoPauses;
    // No connection is stored at the start, so the one read back at the end can only come from the
    // update's own saving.
    WriteBytes(IniPath(), "[General]\nDatabasetype=2\n");
    Window = StartWindow();
    const QString File = Files.filePath("neu.db");
    // SQLite takes a file of length zero as a valid database without tables. It therefore
    // connects, and its patch level is 0.
    WriteBytes(File, "");
    Window->ConnectionStringPage.Memo->setPlainText("Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;Database=" + File + ";");
    Answers.Messages.clear();
    Window->ConnectMemo(Window->ConnectionStringPage, true);
    // Checked as a fatal condition because front() on an empty list is undefined.
    ASSERT_FALSE(Answers.Messages.empty());
    EXPECT_EQ(Answers.Messages.front().Instruction, "Datenbankstruktur aktualisieren");
    EXPECT_TRUE(Answers.Messages.front().Content.startsWith(
        "Verbindung zu Datenbank (SQLite) erfolgreich.\r\n\r\nDatenbank ist auf Patchlevel 0. "))
        << Answers.Messages.front().Content.toStdString();
    // The level has gone from 0 to the program's own, so the offered update was carried out in
    // full and not just announced.
    EXPECT_EQ(GetDBPatchLevel(0), ProgramPatchLevel);
    // Updated, the connection is saved without a further question.
    EXPECT_EQ(ConnectionRead(), "Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;Database=" + File + ";");
    EXPECT_TRUE(Panel(*Window).contains(QString("Patchlevel-Datenbank: \t%1\n").arg(ProgramPatchLevel)));
}
