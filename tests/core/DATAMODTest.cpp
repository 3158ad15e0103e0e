/*
 * Checks how connection strings are built, masked and scrambled, and how ConnectDatabase picks,
 * opens and saves a connection. The string tests call free functions and need no set-up beyond a
 * temporary folder. The ConnectDatabase tests share a fixture that points the environment to a
 * temporary folder and replaces the dialogs, the splash hint and the program's end by hooks that
 * record their calls. A test typically writes ini keys or creates files, connects, then reads the
 * returned string, the global database type and file name, and the recorded dialogs. Because those
 * globals and hooks outlive a test, SetUp sets them and TearDown takes the hooks away again.
 */
#include "core/DATAMOD.h"

#include "ado/ADOConnectionString.h"
#include "base/FormSplash.h"
#include "base/dzCrypt.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzFuncs.h"
#include "base/dzSettings.h"
#include "core/KLFuncsConfig.h"
#include "support/TestDatabases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

// ------------------------------------------------------------------ builders

TEST(BuildConnectionString, SQLServerPerAuthentication)
{
    // The last argument selects SQL Server authentication; with it, user and password go into the
    // string and Persist Security Info becomes True.
    EXPECT_EQ(BuildSQLServerConnectionString("srv\\inst", "KL", "sa", "geheim", true),
              "Provider=SQLOLEDB.1;Password=geheim;Persist Security Info=True;User ID=sa;Initial Catalog=KL;"
              "Data Source=srv\\inst");
    // Windows authentication: neither user nor password, even when given.
    EXPECT_EQ(BuildSQLServerConnectionString("srv", "KL", "sa", "geheim", false),
              "Provider=SQLOLEDB.1;Persist Security Info=False;Integrated Security=SSPI;Initial Catalog=KL;"
              "Data Source=srv");
    // Empty user and password drop their fields, but Persist Security Info stays True because the
    // authentication kind decides it.
    EXPECT_EQ(BuildSQLServerConnectionString("srv", "KL", "", "", true),
              "Provider=SQLOLEDB.1;Persist Security Info=True;Initial Catalog=KL;Data Source=srv");
}

TEST(BuildConnectionString, OracleLeavesTheServerOut)
{
    // The host appears nowhere in the result; the database name alone becomes the Data Source.
    EXPECT_EQ(BuildOracleConnectionString("host", "XE", "system", "pw"),
              "Provider=OraOLEDB.Oracle.1;Persist Security Info=true;User ID=system;Password=pw;Data Source=XE");
    EXPECT_EQ(BuildOracleConnectionString("host", "XE", "", ""),
              "Provider=OraOLEDB.Oracle.1;Persist Security Info=true;Data Source=XE");
}

TEST(BuildConnectionString, APasswordWithSeparatorsReachesTheDriverWhole)
{
    // Unquoted, each of these would be cut or changed: a semicolon ends a value, a leading quote
    // or brace opens a quoted one, and outer blanks can be trimmed. Building the string and
    // mapping it back must give the same password.
    for (const QString& Pw : {QString("a;b"), QString("\"quoted\";x"), QString(" padded "), QString("{x}")}) {
        const QString CS = BuildSQLServerConnectionString("srv", "KL", "sa", Pw, true);
        const TADOConnectionTarget T = MapConnectionString(CS, QString(), QString(), 10, 10);
        EXPECT_EQ(T.Password, Pw) << CS.toStdString();
        EXPECT_EQ(T.UserName, "sa");
        EXPECT_TRUE(T.DatabaseName.contains("SERVER=srv")) << T.DatabaseName.toStdString();
    }
}

TEST(BuildConnectionString, LocalFileIsSQLiteAndNeedsTheFile)
{
    QTemporaryDir Dir;
    QString File = Dir.filePath("my;data/kl.mdb");
    // The file does not exist yet, so no string is built, but the argument is changed all the
    // same: the builder takes it by reference and replaces the .mdb ending.
    EXPECT_EQ(BuildJetConnectionString(File, "admin", "pw"), "");
    EXPECT_EQ(File, Dir.filePath("my;data/kl.db"));   // the .db file stands for the Access file

    QDir().mkpath(Dir.filePath("my;data"));
    // An empty file is enough for the builder; the temporary QFile closes it at the end of the
    // statement.
    QFile(File).open(QIODevice::WriteOnly);
    const QString CS = BuildJetConnectionString(File, "admin", "pw");
    EXPECT_EQ(DatabaseTypeFromConnectionString(CS), adtSQLite);
    const TADOConnectionTarget T = MapConnectionString(CS, QString(), QString(), 10, 10);
    EXPECT_EQ(T.Driver, "QSQLITE");
    // The folder name contains a semicolon, so the path has to survive quoting in the string as
    // well.
    EXPECT_EQ(T.DatabaseName, File);
}

// ------------------------------------------------------------------ masking

TEST(MaskConnectionPassword, MasksEveryPasswordValue)
{
    struct Case { const char* In; const char* Out; };
    // The number of stars is the length of the raw value, with quotes, doubled quotes and blanks
    // counted. A quoted a;b gives 5 stars, and the value with the doubled single quote gives 9
    // plus 1 for the blank before the semicolon, so 10. A semicolon inside quotes or braces does
    // not end the value.
    for (const Case& C : {
             Case{"Server=x;Password=geheim", "Server=x;Password=******"},
             Case{"PASSWORD=ab;User=u;pwd=cd;", "PASSWORD=**;User=u;pwd=**;"},
             Case{"Password=a;Jet OLEDB:Database Password=b;Password=c", "Password=*;Jet OLEDB:Database Password=*;Password=*"},
             Case{"Password=\"a;b\";Port=1", "Password=*****;Port=1"},
             Case{"Password='a;bc';Port=1", "Password=******;Port=1"},
             Case{"Pwd='it''s;x' ;Uid=u", "Pwd=**********;Uid=u"},
             Case{"Password=\"it\"\"s;x\";Uid=u", "Password=*********;Uid=u"},
             Case{"Pwd = {x;}}y};Uid=u", "Pwd =********;Uid=u"},
             // Inside a quoted value the rest up to the next ";" goes, its closing quote too.
             Case{"Extended Properties=\"DSN=d;PWD=s3\"", "Extended Properties=\"DSN=d;PWD=***"},
             Case{"Provider=SQLOLEDB.1;Integrated Security=SSPI;", "Provider=SQLOLEDB.1;Integrated Security=SSPI;"},
             Case{"Password=", "Password="},
         })
        EXPECT_EQ(MaskConnectionPassword(C.In), QString::fromUtf8(C.Out)) << C.In;
}

// ------------------------------------------------------------------ scrambling

TEST(ScrambleConfigValue, RoundTripsAnyText)
{
    const QString Long = "Provider=MSDASQL.1;Driver={MySQL ODBC 5.1 Driver};Server=db.example.org;" + QString(300, u'x');
    // The samples cover a long string and characters that do not fit into one 8-bit code page, so
    // the stored form has to carry full Unicode.
    for (const QString& T : {QString(), QString("Password=geheim;"), Long, QString("Пароль €; Müller")}) {
        const QString Stored = ScrambleConfigValue(T);
        EXPECT_FALSE(Stored.contains("geheim"));
        EXPECT_EQ(UnscrambleConfigValue(Stored), T);
    }
    // An 8-bit value stored in the old form still reads back.
    EXPECT_EQ(UnscrambleConfigValue(StringToHex(EncryptPassword("Müller", PasswordKey))), "Müller");
}

// ------------------------------------------------------------------ ConnectDatabase

// A new user (home, config and data folders of their own), a data module
// whose connection is the main one, the dialog layer answered by a list.
class ConnectTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last among the members: the folder outlives everything that
    // may hold files in it.
    QTemporaryDir Root;
    // The values before the test; nullopt means the variable was not set, which differs from being
    // set to an empty value.
    std::map<QByteArray, std::optional<QByteArray>> SavedEnv;
    std::unique_ptr<Tdm> Dm;
    std::vector<TTaskDialogRequest> Dialogs;
    // 7 declines. The tests that expect the connection to be saved set 6.
    int Answer = 7;          // the answer to questions
    int Terminated = 0;
    int DialogOffered = 0;
    // The string the dialog was opened with, before the choice replaces it.
    QString OfferedString;

    void SetEnv(const char* Name, const QString& Value)
    {
        // Keeps the first value seen, so setting a variable twice in one test still restores what
        // was there before the test.
        if (!SavedEnv.count(Name))
            SavedEnv[Name] = qEnvironmentVariableIsSet(Name) ? std::optional(qgetenv(Name)) : std::nullopt;
        qputenv(Name, Value.toUtf8());
    }
    QString Path(const QString& Sub) const { return Root.filePath(Sub); }
    static void Touch(const QString& File)
    {
        QDir().mkpath(QFileInfo(File).path());
        QFile F(File);
        // A fatal assertion leaves just this function, so after a failure here the calling test
        // goes on.
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    QString Ini() const { return Root.filePath("Kelvo.ini"); }
    void Write(const QString& Section, const QString& Key, const QVariant& Value)
    {
        WriteIniValue(Ini(), Section, Key, Value);
    }
    // The defaults ask for the string without applying it and without a dialog, which is what most
    // checks of the key handling need.
    QString Connect(bool Apply = false, bool NoDialog = true, bool Silent = false, bool Demo = false,
                    bool ShowProgress = false)
    {
        // Starts with a value that no test expects, so an empty result proves that ConnectDatabase
        // cleared the string itself.
        QString CS = "stale";
        ConnectDatabase(Ini(), Demo, Apply, ShowProgress, Silent, NoDialog, false, CS);
        return CS;
    }
    // Offers the connection dialog; Choice is what it returns (empty: cancel).
    void DialogChooses(const QString& Choice)
    {
        // Choice is captured by value because the hook is called long after this function has
        // returned. The string is read first and then overwritten, as it carries both the proposal
        // and the answer.
        SelectDatabaseConnectionHook = [this, Choice](QObject*, QString& CS, bool Apply, bool ShortChoice, const QString&) {
            ++DialogOffered;
            OfferedString = CS;
            EXPECT_TRUE(Apply);
            EXPECT_FALSE(ShortChoice);
            if (Choice.isEmpty())
                return false;
            CS = Choice;
            return true;
        };
    }

    void SetUp() override
    {
        // Just the home folder is created; the config and data folders are missing at first, as
        // for a new user.
        QDir().mkpath(Path("home"));
        SetEnv("HOME", Path("home"));
        SetEnv("XDG_CONFIG_HOME", Path("config"));
        SetEnv("XDG_DATA_HOME", Path("data"));
        // Names a folder that does not exist, so a configuration on the developer's machine cannot
        // influence the tests.
        SetEnv("KLDBCONFIGPATH", Path("nothing"));
        // These globals may still hold values from the test before, so they are reset before the
        // data module is created.
        IsPortableMode = false;
        IsU3Mode = false;
        GlobalConfigFileName.clear();
        DatabaseFileName.clear();
        CurrentDatabaseType = adtAccess;
        Dm = std::make_unique<Tdm>();
        MainConnection = &Dm->ADOConnection;
        TaskDialogHandler = [this](const TTaskDialogRequest& R) {
            Dialogs.push_back(R);
            // Requests with a Yes button get the prepared answer; plain messages get 1.
            return R.CommonButtons & cbYes ? Answer : 1;
        };
        TerminateApplicationHook = [this] { ++Terminated; };
    }
    void TearDown() override
    {
        // The data module goes first, while the folder, the environment and the hooks are still in
        // place.
        Dm.reset();
        EXPECT_EQ(MainConnection, nullptr);   // the data module takes its connection away
        TaskDialogHandler = nullptr;
        SelectDatabaseConnectionHook = nullptr;
        ShowConnectHintHook = nullptr;
        HideConnectHintHook = nullptr;
        TerminateApplicationHook = nullptr;
        IsPortableMode = false;
        PortableDataPath.clear();
        DatabaseFileName.clear();
        // Variables that were unset before are removed again and not left empty.
        for (const auto& [Name, Value] : SavedEnv) {
            if (Value)
                qputenv(Name.constData(), *Value);
            else
                qunsetenv(Name.constData());
        }
    }
};

TEST_F(ConnectTest, EmptyHomeCreatesAndOpensTheSQLiteDefault)
{
    QString CS;
    // The flags are Demo, Apply, ShowProgress, Silent and NoDialog, in that order; the one after
    // them is true here, while Connect() passes false. The empty ini name leaves it to
    // ConnectDatabase to find the configuration.
    ConnectDatabase(QString(), false, true, true, false, false, true, CS);

    const QString File = Path("data/Kelvo/kl.db");
    EXPECT_TRUE(QFileInfo(File).isFile());
    EXPECT_TRUE(Dm->ADOConnection.Connected());
    EXPECT_EQ(Dm->ADOConnection.ConnectionString(), CS);
    EXPECT_EQ(ConnectionStringValue(CS, {"Database"}), File);
    EXPECT_EQ(CurrentDatabaseType, adtSQLite);
    EXPECT_EQ(DatabaseFileName, File);
    EXPECT_TRUE(Dialogs.empty());
    // Serves as a mark: if the second start finds this table and no other, it has opened the same
    // file and not created a new one.
    Dm->ADOConnection.Execute("create table probe (n integer)");

    // The next start finds the same file again.
    Dm->ADOConnection.Close();
    ConnectDatabase(QString(), false, true, false, false, false, true, CS);
    EXPECT_EQ(Dm->ADOConnection.GetTableNames(), QStringList{"probe"});
}

TEST_F(ConnectTest, TheFileSearchTakesTheFirstExistingFile)
{
    const QString Documents = Path("home/Documents/Kelvo");
    // The files are created from the lowest priority to the highest. After each one the search
    // must switch to the newcomer, which proves the order: Documents before data before config,
    // and within Documents kl_alt.db before kl.db.
    Touch(Path("config/Kelvo/kl.db"));
    Connect();
    EXPECT_EQ(DatabaseFileName, Path("config/Kelvo/kl.db"));
    Touch(Path("data/Kelvo/kl_alt.db"));
    Connect();
    EXPECT_EQ(DatabaseFileName, Path("data/Kelvo/kl_alt.db"));
    Touch(Documents + "/kl.db");
    Connect();
    EXPECT_EQ(DatabaseFileName, Documents + "/kl.db");
    Touch(Documents + "/kl_alt.db");
    Connect();
    EXPECT_EQ(DatabaseFileName, Documents + "/kl_alt.db");
    EXPECT_FALSE(QFileInfo(Path("data/Kelvo/kl.db")).exists());   // no default when one was found
}

TEST_F(ConnectTest, ConfiguredKeysDecideTheString)
{
    // A configured file (an Access name stands for its .db file), General winning over Allgemein.
    Touch(Path("db/firma.db"));
    // The two sections contradict each other on purpose: type 1 would give an SQL Server string,
    // type 0 gives the file, so the result shows which section was read.
    Write("Allgemein", "Databasetype", 1);
    Write("General", "Databasetype", 0);
    Write("Allgemein", "Datenbank", Path("elsewhere/kl.mdb"));
    Write("General", "Database", Path("db/firma.mdb"));
    EXPECT_EQ(ConnectionStringValue(Connect(), {"Database"}), Path("db/firma.db"));
    EXPECT_EQ(DatabaseFileName, Path("db/firma.db"));

    // SQL Server from its keys; the password is stored scrambled.
    Write("General", "Databasetype", 1);
    Write("SQL-Server", "servername", "srv");
    Write("SQL-Server", "Username", "kl");
    Write("SQL-Server", "Password", ScrambleConfigValue("ge;heim"));
    // User and password are configured, yet they stay out of the string until SecuritySQL is set.
    EXPECT_EQ(Connect(), "Provider=SQLOLEDB.1;Persist Security Info=False;Integrated Security=SSPI;"
                         "Initial Catalog=KL;Data Source=srv");
    Write("SQL-Server", "SecuritySQL", true);
    // The unscrambled password contains a semicolon and is therefore quoted in the string.
    EXPECT_EQ(Connect(), "Provider=SQLOLEDB.1;Password=\"ge;heim\";Persist Security Info=True;User ID=kl;"
                         "Initial Catalog=KL;Data Source=srv");

    // A complete string wins over the kind, and the SQL Server keys are not read.
    Write("General", "ConnectionString", "Provider=MSDASQL.1;DSN=firma");
    // The type is still 1 and the server keys are still there, so this result can come only from
    // the complete string.
    EXPECT_EQ(Connect(), "Provider=MSDASQL.1;DSN=firma");
    // An empty value counts as not configured; without this line the cases below would all return
    // the string above.
    Write("General", "ConnectionString", "");

    // Oracle without a database name: XE.
    Write("General", "Databasetype", 5);
    // The user written to the SQL-Server section is not taken over; without one of its own, Oracle
    // gets system.
    EXPECT_EQ(Connect(), "Provider=OraOLEDB.Oracle.1;Persist Security Info=true;User ID=system;Data Source=XE");

    // SQLite (7) takes its file from General/Database; an unknown kind builds nothing.
    Write("General", "Databasetype", 7);
    // General/Database still names the .mdb file written at the start, and the .db file beside it
    // is used again.
    EXPECT_EQ(ConnectionStringValue(Connect(), {"Database"}), Path("db/firma.db"));
    Write("General", "Databasetype", 4);
    EXPECT_EQ(Connect(), "");
    EXPECT_TRUE(Dialogs.empty());
}

TEST_F(ConnectTest, AJetStringSetsTheDatabaseFileFromItsSecondField)
{
    Write("General", "ConnectionString", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\KL\\kl.mdb;");
    Connect();
    // The name is taken by position: the second field without its leading "Data Source=". If
    // another key stands second, as in the next case, the field is taken whole.
    EXPECT_EQ(DatabaseFileName, "C:\\KL\\kl.mdb");
    Write("General", "ConnectionString", "Provider=Microsoft.Jet.OLEDB.4.0;User ID=admin;Data Source=x.mdb");
    Connect();
    EXPECT_EQ(DatabaseFileName, "User ID=admin");
}

TEST_F(ConnectTest, NothingToConnectOffersTheDialogThenEndsTheProgram)
{
    Write("General", "Databasetype", 7);   // SQLite without a file
    DialogChooses(QString());
    // The arguments are Apply true and NoDialog false; the empty choice makes the hook return
    // false, as a cancelled dialog does.
    EXPECT_EQ(Connect(true, false), "");
    EXPECT_EQ(DialogOffered, 1);
    // With nothing configured, the dialog starts from an SQL Server string that names neither
    // server nor user.
    EXPECT_EQ(OfferedString, "Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=KL;Integrated Security=SSPI;");
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, "Sie haben noch keine Datenbankverbindung definiert.\r\n\r\nDas Programm wird nun beendet.");
    EXPECT_EQ(Dialogs[0].Instruction, "Datenbankverbindung");
    EXPECT_EQ(Dialogs[0].IconName, "icoDBConnect");
    EXPECT_EQ(Terminated, 1);

    // Silent and without dialog: no message, the program still ends.
    Dialogs.clear();
    EXPECT_EQ(Connect(true, true, true), "");
    // The counters are not reset between the two calls: the dialog count stays at 1, while the end
    // of the program is counted a second time.
    EXPECT_EQ(DialogOffered, 1);
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_EQ(Terminated, 2);
}

TEST_F(ConnectTest, PortableModeUsesOnlyItsDataFolder)
{
    IsPortableMode = true;
    PortableDataPath = Path("stick/Data");
    // The data folder holds no database yet, so there is nothing to connect to.
    EXPECT_EQ(Connect(), "");
    EXPECT_FALSE(QFileInfo(Path("data/Kelvo/kl.db")).exists());   // no default database in portable mode

    Touch(Path("stick/Data/Database/kl.db"));
    Touch(Path("stick/Data/Database/kl_demo.db"));
    EXPECT_EQ(ConnectionStringValue(Connect(), {"Database"}), Path("stick/Data/Database/kl.db"));
    // The fourth argument is Demo; with both files present, it alone decides which one is taken.
    EXPECT_EQ(ConnectionStringValue(Connect(false, true, false, true), {"Database"}),
              Path("stick/Data/Database/kl_demo.db"));
    EXPECT_EQ(DatabaseFileName, "");   // set in normal mode only
}

TEST_F(ConnectTest, TheProgressShowsOnTheSplashElseAsAHint)
{
    std::vector<QString> Hints;
    int Hidden = 0;
    ShowConnectHintHook = [&](const QString& Heading, const QString& Text, int Ms) {
        Hints.push_back(Heading + "|" + Text + "|" + QString::number(Ms));
    };
    HideConnectHintHook = [&] { ++Hidden; };
    ProgramTitle = "Kelvo";
    // Nothing is configured, so this opens the SQLite default; the last argument turns the
    // progress on.
    Connect(true, true, false, false, true);
    ASSERT_EQ(Hints.size(), 1u);
    // The trailing blanks belong to the text and are compared too.
    EXPECT_EQ(Hints[0], "Kelvo|Verbinde mit Datenbank ...        |10000");
    EXPECT_EQ(Hidden, 1);
    EXPECT_TRUE(Dm->ADOConnection.Connected());

    {
        // Replaces the wait for the fading splash by nothing, so the test does not pause.
        SplashFadeWait = [] {};
        TFrmSplash Splash;
        Connect(true, true, false, false, true);
        // While a splash form exists, the progress goes there, so the count of hints stays at 1
        // from the first call.
        EXPECT_EQ(Hints.size(), 1u);
    }
}

// The dialog's choice is opened and, when the user wants it, saved scrambled;
// the next connect reads the same string back.
class ConnectChoiceTest : public ConnectTest, public ::testing::WithParamInterface<TestDbKind> {};

TEST_P(ConnectChoiceTest, AChosenConnectionIsSavedScrambledAndReadBack)
{
    KL_REQUIRE_DB(GetParam());
    const TestDatabase Db(GetParam());
    const bool MySQL = GetParam() == TestDbKind::MySQL;
    // SQLite without a file leaves nothing to connect to, which is what brings up the dialog.
    Write("General", "Databasetype", 7);
    DialogChooses(Db.ConnectionString());
    Answer = 6;

    EXPECT_EQ(Connect(true, false), Db.ConnectionString());
    EXPECT_TRUE(Dm->ADOConnection.Connected());
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, "Wollen Sie die Verbindungsdaten speichern?");
    EXPECT_EQ(CurrentDatabaseType, MySQL ? adtMySQL : adtSQLite);

    // MySQL strings and their flag are kept under keys of their own, apart from those of the other
    // kind.
    const QString Key = MySQL ? "ConnectionStringMySQL" : "ConnectionString";
    const QString Stored = ReadIniValue(Ini(), "General", Key, QString()).toString();
    EXPECT_FALSE(Stored.isEmpty());
    // The word begins a plain connection string, so its absence shows that the value was stored
    // scrambled.
    EXPECT_FALSE(Stored.contains("Provider"));
    EXPECT_EQ(ReadIniValue(Ini(), "General", MySQL ? "ConnectionStringEncryptMySQL" : "ConnectionStringEncrypt", false),
              QVariant(true));
    // The type follows the choice: for MySQL it changes from the 7 written above to 3, for SQLite
    // it stays 7.
    EXPECT_EQ(ReadIniValue(Ini(), "General", "Databasetype", 0), QVariant(MySQL ? 3 : 7));

    // With the hook removed and the connection closed, the next call can get the string from the
    // ini file alone.
    SelectDatabaseConnectionHook = nullptr;
    Dm->ADOConnection.Close();
    EXPECT_EQ(Connect(true, true), Db.ConnectionString());
    EXPECT_TRUE(Dm->ADOConnection.Connected());
}

// Without this the parameterised test above would have no instances to run.
KL_INSTANTIATE_DB_TESTS(ConnectChoiceTest);

// A saved connection with a password leaves the very file written readable
// by its owner alone (here the lower-cased file that earlier versions made),
// and no second file beside it.
TEST_F(ConnectTest, ASavedConnectionWithAPasswordLeavesTheFileItsOwnersAlone)
{
    const TestDatabase Db(TestDbKind::SQLite);
    Write("General", "Databasetype", 7);
    // The fixture names the file with a capital letter, but the write above creates it in lower
    // case, and this is the file whose rights count.
    const QString OnDisk = Root.filePath("kelvo.ini");
    ASSERT_TRUE(QFileInfo::exists(OnDisk));
    const QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
    // The rights are widened first; otherwise the check at the end would pass even if saving left
    // them alone.
    ASSERT_TRUE(QFile::setPermissions(OnDisk, OwnerOnly | QFile::ReadGroup | QFile::ReadOther));
    QString Chosen = Db.ConnectionString();
    // Without the separator the appended password would run into the last value.
    if (!Chosen.endsWith(u';'))
        Chosen += u';';
    DialogChooses(Chosen + "Password=geheim;");
    Answer = 6;
    Connect(true, false);
    ASSERT_TRUE(Dm->ADOConnection.Connected());
    EXPECT_FALSE(ReadIniValue(OnDisk, "General", "ConnectionString", QString()).toString().isEmpty());
    // Qt may report the rights of the current user in addition to those of the owner, so the user
    // bits are taken out before comparing.
    EXPECT_EQ(QFile::permissions(OnDisk) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), OwnerOnly);
    // Distinguishes the two spellings, which needs a file system that is case-sensitive.
    EXPECT_FALSE(QFileInfo::exists(Ini()));
}

class ConnectMariaDBTest : public ConnectTest {
protected:
    void SetUp() override
    {
        // Runs first because it sets KLDBCONFIGPATH to a missing folder; the value set below would
        // otherwise be overwritten.
        ConnectTest::SetUp();
        KL_REQUIRE_DB(TestDbKind::MySQL);
        Db = std::make_unique<TestDatabase>(TestDbKind::MySQL);
        // The configuration file lies in the folder KLDBCONFIGPATH names.
        SetEnv("KLDBCONFIGPATH", Path("shared"));
        ConfigFile = Path("shared/Kelvo.ini");
        QDir().mkpath(Path("shared"));
    }
    // Writes the three keys as saving a MySQL choice does. The flag and the scrambled value belong
    // together, since the flag tells the reader to unscramble.
    void Configure(const QString& CS)
    {
        WriteIniValue(ConfigFile, "General", "Databasetype", 3);
        WriteIniValue(ConfigFile, "General", "ConnectionStringEncryptMySQL", true);
        WriteIniValue(ConfigFile, "General", "ConnectionStringMySQL", ScrambleConfigValue(CS));
    }
    // Released after TearDown has deleted the data module, so the connection is gone before the
    // test database.
    std::unique_ptr<TestDatabase> Db;
    QString ConfigFile;
};

TEST_F(ConnectMariaDBTest, KelvoIniThroughKLDBCONFIGPATHConnectsToTheServer)
{
    Configure(Db->ConnectionString());
    QString CS;
    // No ini name is passed, so the file can be found only through the environment variable.
    ConnectDatabase(QString(), false, true, true, false, false, true, CS);
    EXPECT_TRUE(Dm->ADOConnection.Connected());
    EXPECT_EQ(CS, Db->ConnectionString());
    EXPECT_EQ(CurrentDatabaseType, adtMySQL);
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_FALSE(QFileInfo(Path("data/Kelvo/kl.db")).exists());
}

TEST_F(ConnectMariaDBTest, AWrongPasswordShowsTheErrorWithThePasswordMasked)
{
    const auto Server = TestDatabase::MySQLServer();
    // The semicolon makes it necessary to quote the password and tests that the masking covers the
    // whole quoted value.
    const QString Wrong = "Wr0ng;Secret";
    QString CS = Db->ConnectionString();
    CS.replace("Password=" + Server.Password + ";", "Password=\"" + Wrong + "\";");
    // If the replacement found nothing, the string would still hold the right password and the
    // test would connect.
    ASSERT_NE(CS, Db->ConnectionString());
    Configure(CS);

    QString Result;
    ConnectDatabase(QString(), false, true, false, false, false, true, Result);
    EXPECT_FALSE(Dm->ADOConnection.Connected());
    EXPECT_EQ(CurrentDatabaseType, adtMySQL);   // still set from the string
    ASSERT_EQ(Dialogs.size(), 1u);
    const QString Content = Dialogs[0].Content;
    EXPECT_EQ(Dialogs[0].Instruction, "Datenbankverbindung");
    EXPECT_EQ(Dialogs[0].IconName, "icoDBConnect");
    // The message of the driver varies, so just the fixed beginning, the fixed end and one known
    // phrase are compared.
    EXPECT_TRUE(Content.startsWith("Kelvo\r\n\r\nFehler beim Laden der Datenbank: Meldung \"")) << Content.toStdString();
    EXPECT_TRUE(Content.contains("Access denied")) << Content.toStdString();
    EXPECT_TRUE(Content.endsWith("\"\r\n\r\nVerbindungsdaten:\r\n\"" + MaskConnectionPassword(CS) + "\""))
        << Content.toStdString();
    EXPECT_FALSE(Content.contains("Wr0ng"));
    // Both halves are checked, since a mask that stopped at the semicolon would hide the first and
    // show the second.
    EXPECT_FALSE(Content.contains("Secret"));
    // A failed connection reports the error and lets the program run on, unlike the case where no
    // connection is defined.
    EXPECT_EQ(Terminated, 0);
}

} // namespace
