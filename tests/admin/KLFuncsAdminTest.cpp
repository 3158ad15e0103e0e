// The texts the administration program sends to a server, the names it lets
// into them, and the one-write save of ini keys.

#include "AdminFixture.h"

#include "admin/FormAdminNewDB.h"
#include "admin/FormSQLConsole.h"
#include "admin/KLFuncsAdmin.h"
#include "core/DATAMOD.h"
#include "core/KLUserSecrets.h"
#include "controls/FormDBConnection.h"
#include "ado/ADOConnectionString.h"
#include "win/IniFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

TEST(AdminDDLNames, OnlyPlainNamesReachTheStatements)
{
    // Letters of both cases, digits and the underscore pass, and a single letter is enough.
    for (const char* Good : {"KL", "kl_2024", "A", "Zeit_Firma_1"})
        EXPECT_TRUE(IsValidDDLName(Good)) << Good;
    // Each entry carries something that could end or alter a quoted name: a bracket, blank,
    // apostrophe, backtick, hyphen, dot or backslash. The umlaut shows that letters outside ASCII
    // are refused as well, and the empty name is no name.
    for (const char* Bad : {"", "KL]; DROP LOGIN sa; --", "a b", "x'y", "kl`x", "Firma-1", "Zeit.dbo", "KLÄ",
                            "a\\b"})
        EXPECT_FALSE(IsValidDDLName(QString::fromUtf8(Bad))) << Bad;
    // The length limit is inclusive: 64 characters pass, 65 do not.
    EXPECT_TRUE(IsValidDDLName(QString(64, u'a')));
    EXPECT_FALSE(IsValidDDLName(QString(65, u'a')));

    AdminAnswers Answers;
    // The callers check the name themselves, so a bad one ends the call with false and a message
    // that speaks of the Datenbankname. No server is set up in this test.
    EXPECT_FALSE(CreateDatabaseLogin("kluser", "x", "KL]; drop database KL; --", false));
    EXPECT_TRUE(Answers.Said("Datenbankname"));
    EXPECT_FALSE(CreateSQLServerDatabase("a b", "C:\\Daten", "SRV", true, "pw", "sa"));
}

TEST(AdminStatements, SQLServerDatabaseAndLogin)
{
    // The folder lands in a string literal, so its apostrophe is doubled: D:\SQL's Daten becomes
    // D:\SQL''s Daten. The database name needs no such step in its brackets, because the name rule
    // keeps out the characters that could close them.
    EXPECT_EQ(MSSQLCreateDatabaseSQL("Zeit", "D:\\SQL's Daten"),
              "CREATE DATABASE [Zeit] ON  PRIMARY \r\n ( NAME = N'Zeit_Data', FILENAME = N'D:\\SQL''s Daten\\Zeit_Data.MDF' "
              ", SIZE = 2624KB , MAXSIZE = UNLIMITED, FILEGROWTH = 10%)\r\n LOG ON \r\n ( NAME = N'Zeit_Log', FILENAME = "
              "N'D:\\SQL''s Daten\\Zeit_Log.LDF' , SIZE = 768KB , MAXSIZE = UNLIMITED, FILEGROWTH = 10%) COLLATE "
              "Latin1_General_CI_AS");
    // The options come as a list of separate statements, in the order in which they are expected
    // here.
    EXPECT_EQ(MSSQLDatabaseOptionsSQL("Zeit"),
              QStringList({"ALTER DATABASE [Zeit] SET RECOVERY SIMPLE", "ALTER DATABASE [Zeit] SET AUTO_SHRINK ON"}));
    EXPECT_EQ(MSSQLCreateSystemTableSQL("Zeit"), "CREATE TABLE [Zeit].[dbo].[system]([Patchlevel] [int] NULL ) ON [PRIMARY] ");

    const QString W = "it's\\%;x";
    // Untouched TLoginFacts describe a server that has neither the login nor the user, which gives
    // the longest list of statements.
    TLoginFacts New;
    // Order matters here: the login is created from master, then the connection moves to the
    // database, where the user must exist before it can get roles. In the password it's\%;x only
    // the apostrophe is doubled; backslash, percent sign and semicolon have no special meaning
    // inside a T-SQL literal.
    EXPECT_EQ(MSSQLLoginStatements("kluser", W, "Zeit", New),
              QStringList({"USE [master]",
                           "CREATE LOGIN [kluser] WITH PASSWORD=N'it''s\\%;x', DEFAULT_DATABASE=[Zeit], "
                           "CHECK_EXPIRATION=OFF, CHECK_POLICY=OFF",
                           "USE [Zeit]", "CREATE USER [kluser] FOR LOGIN [kluser]",
                           "EXEC sp_addrolemember N'db_datareader', N'kluser'",
                           "EXEC sp_addrolemember N'db_datawriter', N'kluser'", "GRANT EXECUTE TO [kluser]"}));
    // An existing login is kept: no DROP, its password only after the question.
    TLoginFacts Exists;
    Exists.LoginExists = true;
    Exists.UserExists = true;
    // With login and user present both CREATE statements drop out, while roles and the execute
    // right are still given. The password passed in appears nowhere in the list.
    const QStringList Kept = MSSQLLoginStatements("kluser", W, "Zeit", Exists);
    EXPECT_EQ(Kept, QStringList({"USE [master]", "USE [Zeit]", "EXEC sp_addrolemember N'db_datareader', N'kluser'",
                                 "EXEC sp_addrolemember N'db_datawriter', N'kluser'", "GRANT EXECUTE TO [kluser]"}));
    // The flag is what turns the password argument into an ALTER LOGIN; the quoting is the same as
    // for a new login.
    Exists.ChangePassword = true;
    EXPECT_TRUE(MSSQLLoginStatements("kluser", W, "Zeit", Exists).contains("ALTER LOGIN [kluser] WITH PASSWORD=N'it''s\\%;x'"));
    TLoginFacts Old;
    // This flag switches to the stored procedures sp_addlogin and sp_grantdbaccess, and the list
    // ends without GRANT EXECUTE. The password p'w is sent as N'p''w'.
    Old.SQLServer2000 = true;
    EXPECT_EQ(MSSQLLoginStatements("kluser", "p'w", "Zeit", Old),
              QStringList({"USE [master]", "EXEC sp_addlogin N'kluser', N'p''w', N'Zeit'", "USE [Zeit]",
                           "EXEC sp_grantdbaccess N'kluser', N'kluser'",
                           "EXEC sp_addrolemember N'db_datareader', N'kluser'",
                           "EXEC sp_addrolemember N'db_datawriter', N'kluser'"}));
    // Exists still has ChangePassword set at this point, so the loop also covers the list with
    // ALTER LOGIN. The search ignores case and looks for statements that would remove something or
    // give the shared login more than reading, writing and executing.
    for (const TLoginFacts& F : {New, Exists, Old})
        for (const QString& S : MSSQLLoginStatements("kluser", W, "Zeit", F))
            for (const char* Never : {"DROP", "db_owner", "db_ddladmin", "GRANT ALTER"})
                EXPECT_FALSE(S.contains(QLatin1String(Never), Qt::CaseInsensitive)) << S.toStdString();
}

TEST(AdminStatements, MySQLLoginAndConnectionStrings)
{
    TLoginFacts New;
    // MySQL treats the backslash as an escape character by default, so it is doubled along with
    // the apostrophe: a'b\c is sent as 'a''b\\c'. The four backslashes below are two in the C++
    // literal's value.
    EXPECT_EQ(MySQLLoginStatements("kluser", "a'b\\c", "KL", New),
              QStringList({"CREATE USER 'kluser'@'%' IDENTIFIED BY 'a''b\\\\c'",
                           "GRANT DELETE, EXECUTE, INSERT, SELECT, UPDATE ON `KL`.* TO 'kluser'@'%'"}));
    TLoginFacts Exists;
    Exists.LoginExists = true;
    // For an existing login only the grant remains, and the password x is not sent at all.
    EXPECT_EQ(MySQLLoginStatements("kluser", "x", "KL", Exists),
              QStringList({"GRANT DELETE, EXECUTE, INSERT, SELECT, UPDATE ON `KL`.* TO 'kluser'@'%'"}));

    // The master connection: a password with ";" stays inside its value.
    struct Case {
        QString Password;
        // ForList turns Persist Security Info from True to false, and Always writes the Password
        // key even when its value is empty. Without Always an empty password leaves the key out.
        bool ForList;
        bool Always;
        QString Expected;
    };
    for (const Case& C : std::vector<Case>{
             {"", false, false, "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Initial Catalog=master;Data Source=SRV"},
             {"", true, false, "Provider=SQLOLEDB.1;Persist Security Info=false;User ID=sa;Initial Catalog=master;Data Source=SRV"},
             {"", false, true, "Provider=SQLOLEDB.1;Password=;Persist Security Info=True;User ID=sa;Initial Catalog=master;Data Source=SRV"},
             {"a;b", false, false,
              "Provider=SQLOLEDB.1;Password=\"a;b\";Persist Security Info=True;User ID=sa;Initial Catalog=master;Data Source=SRV"}}) {
        const QString S = MasterConnectionString("SRV", false, "sa", C.Password, C.ForList, C.Always);
        EXPECT_EQ(S, C.Expected);
        // Reading the value back closes the circle: "a;b" loses its quotes and is a;b again, and
        // both a missing and an empty Password key give an empty string.
        EXPECT_EQ(ConnectionStringValue(S, {"Password"}), C.Password);
    }
    // With integrated security the user name and password passed in are ignored, so neither sa nor
    // x shows up in the result.
    EXPECT_EQ(MasterConnectionString("SRV", true, "sa", "x"),
              "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Initial Catalog=master;Data Source=SRV");
}

TEST(AdminConsole, TheFirstKeywordDecides)
{
    // Case, leading blanks and an opening bracket before the keyword make no difference. A
    // statement that starts with "with" counts as a query too.
    for (const char* Query : {"select * from users", "SELECT 1", "  with x as (select 1) select * from x", "show tables",
                              "pragma table_info(users)", "Explain select 1", "describe users", "(select 1)"})
        EXPECT_TRUE(IsQueryStatement(Query)) << Query;
    // A select further inside does not make a query: "insert into t select * from u" is a command
    // because insert comes first. Empty text and a line that starts with a comment are commands as
    // well.
    for (const char* Command : {"insert into t select * from u", "update t set a = (select 1)", "delete from t",
                                "create table x (a int)", "", "   ", "-- select"})
        EXPECT_FALSE(IsQueryStatement(Command)) << Command;
}

TEST(AdminIniKeys, OneWriteKeepsTheRestOrNothing)
{
    QTemporaryDir Dir;
    const QString F = Dir.filePath("Kelvo.ini");
    // The same setting stands under an English and a German name in two sections, next to a
    // comment line and a key that no change mentions, so that each kind of loss would show.
    const QByteArray Before = "; Kommentar\r\n[General]\r\nDatabasetype=0\r\nDatabase=/a.db\r\n[Allgemein]\r\n"
                              "Datenbank=/b.db\r\nSingleInstance=0\r\n";
    WriteBytes(F, Before);
    QString Error;
    // The last field of a change is the delete flag: true removes the key and leaves its value
    // unused, false writes the value. Names are matched without regard to case, so
    // general/DATABASE removes Database from [General]. Databasetype is replaced in place of its
    // old value, and ConnectionStringMySQL is added.
    ASSERT_TRUE(WriteIniKeys(F,
                             {{"general", "DATABASE", "", true}, {"Allgemein", "Datenbank", "", true},
                              {"General", "Databasetype", "3", false}, {"General", "ConnectionStringMySQL", "x=1;y=2", false}},
                             Error))
        << Error.toStdString();
    TIniFile Ini(F);
    EXPECT_EQ(Ini.ReadString("General", "Databasetype", ""), "3");
    // The value holds "=" and ";" itself; it must come back whole and not be cut at either.
    EXPECT_EQ(Ini.ReadString("General", "ConnectionStringMySQL", ""), "x=1;y=2");
    EXPECT_FALSE(Ini.ValueExists("General", "Database"));
    EXPECT_FALSE(Ini.ValueExists("Allgemein", "Datenbank"));
    EXPECT_EQ(Ini.ReadString("Allgemein", "SingleInstance", ""), "0");
    // The raw bytes are compared because reading by key would not notice a lost comment or changed
    // line ends.
    EXPECT_TRUE(ReadBytes(F).startsWith("; Kommentar\r\n[General]\r\n"));
    // No temporary file may stay behind in the folder, hidden ones included.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Kelvo.ini"}));

    // A line break in a value, or a file that may not be written: nothing changes.
    const QByteArray Now = ReadBytes(F);
    // The harmless removal of Databasetype stands before the bad value on purpose: were the
    // changes applied one by one, the key would be gone by the time the line break is refused.
    EXPECT_FALSE(WriteIniKeys(F, {{"General", "Databasetype", "", true}, {"General", "X", "a\nb", false}}, Error));
    EXPECT_EQ(ReadBytes(F), Now);
    QFile::setPermissions(F, QFile::ReadOwner);
    EXPECT_FALSE(WriteIniKeys(F, {{"General", "Databasetype", "7", false}}, Error));
    EXPECT_FALSE(Error.isEmpty());
    EXPECT_EQ(ReadBytes(F), Now);
    // The write right is given back once the refusal has been checked, so the file is left as it
    // was before.
    QFile::setPermissions(F, QFile::ReadOwner | QFile::WriteOwner);

    // A new file is made.
    const QString New = Dir.filePath("neu/kelvo.ini");
    QDir().mkpath(Dir.filePath("neu"));
    ASSERT_TRUE(WriteIniKeys(New, {{"General", "Databasetype", "7", false}}, Error));
    EXPECT_TRUE(QFileInfo::exists(New));
    // The name is used exactly as given: writing neu/kelvo.ini must not create the spelling with a
    // capital K beside it.
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("neu/Kelvo.ini")));
}

// The scrambled form is no protection: a file that holds a password becomes its owner's alone.
TEST(AdminIniKeys, AFileWithAPasswordIsReadableByItsOwnerOnly)
{
    const QFile::Permissions Shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions Own = QFile::ReadOwner | QFile::WriteOwner;
    // Secret says whether the change must narrow the file to Own; otherwise the rights stay at
    // Shared.
    struct Case { const char* Name; TIniKeyChange Change; bool Secret; };
    // What counts is a password that is not empty: "Pwd=;" leaves the file shared, "Pwd=geheim;"
    // does not. A scrambled connection string has to be recognised by what it contains, and under
    // the key Password the scrambled value counts by itself.
    const Case Cases[] = {
        {"no password", {"General", "ConnectionStringMySQL", "Provider=MSDASQL;Server=db;Uid=kluser;", false}, false},
        {"empty password", {"General", "ConnectionStringMySQL", "Provider=MSDASQL;Uid=kluser;Pwd=;", false}, false},
        {"plain password", {"General", "ConnectionStringMySQL", "Provider=MSDASQL;Uid=kluser;Pwd=geheim;", false}, true},
        {"scrambled password", {"General", "ConnectionString", ScrambleConfigValue("Provider=SQLOLEDB;Password=geheim"), false}, true},
        {"password key", {"SQL-Server", "Password", ScrambleConfigValue("geheim"), false}, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        QTemporaryDir Dir;
        const QString F = Dir.filePath("Kelvo.ini");
        WriteBytes(F, "[General]\r\nDatabasetype=3\r\n");
        // The file starts out readable by everyone, so narrowed rights can only come from
        // WriteIniKeys.
        QFile::setPermissions(F, Shared);
        QString Error;
        ASSERT_TRUE(WriteIniKeys(F, {C.Change}, Error)) << Error.toStdString();
        // The mask removes the extra flags for the current user that Qt reports, which would spoil
        // a plain comparison. Group and other write bits stay in the mask, so a file opened too
        // far fails too.
        EXPECT_EQ(QFileInfo(F).permissions() & (Shared | QFile::WriteGroup | QFile::WriteOther), C.Secret ? Own : Shared);
        // A new file too.
        const QString New = Dir.filePath("neu.ini");
        // Here there are no earlier rights to carry over, yet the same result is expected as for
        // the existing file.
        ASSERT_TRUE(WriteIniKeys(New, {C.Change}, Error)) << Error.toStdString();
        EXPECT_EQ(QFileInfo(New).permissions() & (Shared | QFile::WriteGroup | QFile::WriteOther), C.Secret ? Own : Shared);
    }
}

TEST(AdminPasswords, TheSharedLoginPasswordIsAskedTwice)
{
    AdminAnswers Answers;
    // The queue below is used up in pairs: eins/zwei differ, the next two are empty, then comes
    // the default twice, and only "Gut;1%" twice is accepted. That makes four rounds and eight
    // password forms.
    QString Password;
    // Differing, empty, the connection dialog's default, then a good one.
    Answers.Passwords = {"eins", "zwei", "", "", DefaultMySQLPassword(), DefaultMySQLPassword(), "Gut;1%", "Gut;1%"};
    EXPECT_TRUE(AskNewLoginPassword(nullptr, "kluser", Password));
    EXPECT_EQ(Password, "Gut;1%");
    EXPECT_EQ(Answers.FormsShown.count("frmPassword"), 8);
    EXPECT_TRUE(Answers.Said("stimmen nicht überein"));
    EXPECT_TRUE(Answers.Said("Bitte geben Sie ein Passwort ein."));
    EXPECT_TRUE(Answers.Said("voreingestellte Passwort"));
    // None of the messages may repeat the accepted password.
    for (const Shown& S : Answers.Messages)
        EXPECT_FALSE(S.Content.contains("Gut;1%"));
    // Cancelled at the second question.
    Answers.Passwords = {"x"};
    // Just one answer is queued, so the second question finds none and the whole call has to
    // return false.
    EXPECT_FALSE(AskNewLoginPassword(nullptr, "kluser", Password));
}

TEST(AdminRights, WithoutWritableFoldersTheStartWarnsAndOnlyYesGoesOn)
{
    QTemporaryDir Temp;
    // The call takes a list of folders, and one that cannot be written is enough for false, as the
    // pair with /proc shows.
    EXPECT_TRUE(HasAdminSystemRights({Temp.path()}));
    // A folder still to be made counts by the one it would be made in.
    EXPECT_TRUE(HasAdminSystemRights({Temp.filePath(QStringLiteral("Kelvo/neu"))}));
    // Nobody writes into /proc, not even root.
    EXPECT_FALSE(HasAdminSystemRights({Temp.path(), QStringLiteral("/proc")}));
    // Without an argument the function falls back on its own choice of folders, which must be
    // writable where the tests run.
    EXPECT_TRUE(HasAdminSystemRights());

    AdminAnswers Answers;
    // With the rights present the start goes on without a single message.
    EXPECT_TRUE(ConfirmStartWithoutAdminRights(true));
    EXPECT_TRUE(Answers.Messages.empty());
    // Reply 6 goes on and 7 ends, and the question is asked exactly once in both rounds.
    for (const auto& [Reply, GoesOn] : {std::pair{6, true}, std::pair{7, false}}) {
        Answers.Messages.clear();
        // The init capture copies the value under its own name, since a structured binding cannot
        // be captured directly before C++20.
        Answers.Answer = [Reply = Reply](const Shown&) { return Reply; };
        EXPECT_EQ(ConfirmStartWithoutAdminRights(false), GoesOn) << Reply;
        ASSERT_EQ(Answers.Messages.size(), 1u);
        EXPECT_EQ(Answers.Messages[0].Instruction, QStringLiteral("Adminrechte erforderlich"));
        EXPECT_EQ(Answers.Messages[0].Content,
                  QStringLiteral("Für die meisten Funktionen des KLAdmin sind Administratorrechte erforderlich.\r\n\r\n"
                                 "Wollen Sie trotzdem fortfahren?"));
    }
}

TEST(AdminODBC, AnInstalledProgramElseTheDataSourceFileElseNothing)
{
    QTemporaryDir Bin, Home;
    const TEnvGuard Path("PATH"), Odbcini("ODBCINI");
    // PATH is reduced to one empty folder, so an ODBC program installed on the machine cannot be
    // found and change the result.
    qputenv("PATH", QFile::encodeName(Bin.path()));
    const QString Ini = Home.filePath(QStringLiteral(".odbc.ini"));
    qputenv("ODBCINI", QFile::encodeName(Ini));
    // Neither a program nor the data source file exists yet, so nothing is available, and running
    // that result must fail instead of starting something.
    EXPECT_FALSE(FindODBCAdmin().Available());
    EXPECT_FALSE(RunODBCAdmin(FindODBCAdmin()));
    {
        // The block closes the file and so flushes it before FindODBCAdmin() looks at it.
        QFile F(Ini);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("[kl]\nDriver=MariaDB\n");
    }
    TODBCAdmin Found = FindODBCAdmin();
    // With the file alone, Program stays empty and the result points to the path from ODBCINI.
    EXPECT_TRUE(Found.Program.isEmpty());
    EXPECT_EQ(Found.DataSourceFile, Ini);
    const QString Program = Bin.filePath(QStringLiteral("ODBCManageDataSourcesQ5"));
    {
        QFile F(Program);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("#!/bin/sh\n");
        F.close();
        // The execute bit is set so that the script counts as a program in PATH and not just as a
        // file of that name.
        F.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    Found = FindODBCAdmin();
    // The program is found although the data source file is still there, so the file is only the
    // second choice.
    EXPECT_EQ(Found.Program, Program);
    QStringList Started;
    // The hook takes the place of the real start and records the path, so no process is launched
    // here.
    StartODBCAdminHook = [&](const QString& P) {
        Started << P;
        return true;
    };
    EXPECT_TRUE(RunODBCAdmin(Found));
    EXPECT_EQ(Started, QStringList{Program});
    // The hook refers to the local Started by reference and must not outlive this test.
    StartODBCAdminHook = nullptr;
}
