// The database file before the programs write into it: a file of another
// program, a file that is no database and a cut-off file are refused with
// their messages and stay as they were; a database of a newer program is
// used and said to be newer.
#include "core/KLDatabaseFile.h"
#include "core/KLFuncsPatchlevel.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "support/BaseFixtures.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace kl;
using kl::test::DialogRecorder;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

// Hashes the whole content, so that a change of a single byte shows. A file that cannot be opened
// gives an empty array.
QByteArray Digest(const QString& File)
{
    QFile F(File);
    if (!F.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(F.readAll(), QCryptographicHash::Sha256);
}

// Statements on a file of its own connection, as another program makes it.
void MakeSQLite(const QString& File, const QStringList& Statements)
{
    {
        // The connection has a name of its own and so does not replace Qt's default connection.
        // The block around it matters: Db and Q must be gone before removeDatabase is called, as
        // Qt requires that nothing still uses the connection.
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbfile-test"));
        Db.setDatabaseName(File);
        ASSERT_TRUE(Db.open());
        QSqlQuery Q(Db);
        for (const QString& S : Statements)
            ASSERT_TRUE(Q.exec(S)) << S.toStdString();
        Db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("dbfile-test"));
}

// Each test puts its file into Dir and makes it the main database with Use. That sets
// MainConnection and CurrentDatabaseType for the whole process, and TearDown takes both back.
class DatabaseFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    void TearDown() override
    {
        // The connection is closed before the database object it came from, and MainConnection is
        // cleared because it would otherwise point at a deleted object.
        Conn.reset();
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        Db.reset();
    }
    // The main connection on File.
    void Use(const QString& File)
    {
        // Attaches to a file that is already there, whatever it contains, so the code under test
        // meets the file as the test made it.
        Db = TestDatabase::Attach(TestDbKind::SQLite, File);
        Conn = Db->Connect();
        MainConnection = Conn.get();
        // Derived from the connection, so that the SQL written afterwards matches the database
        // actually in use.
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    }
    // A Kelvo database at the program's level, copied into the folder.
    QString KelvoDatabase(const QString& Name)
    {
        // The template is copied and not used directly, so a test may change or cut its copy
        // without harming the others.
        const auto Template = TestDatabase::TemplateOf(TestDbKind::SQLite, kl::test::PatchedDatabaseRecipe());
        const QString File = Dir.filePath(Name);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a QString.
        EXPECT_TRUE(QFile::copy(Template->Name(), File));
        // The copy takes over the template's permissions, so write access is set explicitly for
        // the tests that alter the file.
        QFile::setPermissions(File, QFile::ReadOwner | QFile::WriteOwner);
        return File;
    }

    // Declared first and so destroyed last, after the connection to a file in this folder is gone.
    QTemporaryDir Dir;
    std::unique_ptr<TestDatabase> Db;
    std::unique_ptr<TADOConnection> Conn;
    kl::test::PatchEnginePausesOff NoPauses;
};

} // namespace

TEST_F(DatabaseFileTest, AFileOfAnotherProgramOrNoDatabaseAtAllIsRefusedUntouched)
{
    // The makers cover three ways of being foreign: a users table alone does not identify a Kelvo
    // database, nor does a system table without a patch level, and 8192 bytes of x are no SQLite
    // file at all.
    struct Case { const char* Name; std::function<void(const QString&)> Make; };
    const Case Cases[] = {
        {"another program's tables, one named users",
         [](const QString& F) {
             MakeSQLite(F, {QStringLiteral("create table users (id integer primary key, login text)"),
                            QStringLiteral("insert into users (login) values ('anna')"),
                            QStringLiteral("create table orders (id integer primary key, total real)")});
         }},
        {"a table named system without a patch level",
         [](const QString& F) { MakeSQLite(F, {QStringLiteral("create table system (name text, value text)")}); }},
        {"no SQLite file",
         [](const QString& F) {
             QFile Out(F);
             ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
             Out.write(QByteArray(8192, 'x'));
         }},
    };
    int N = 0;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new name for each case, foreign1.db to foreign3.db, so no case meets the file of the
        // one before.
        const QString File = Dir.filePath(QStringLiteral("foreign%1.db").arg(++N));
        C.Make(File);
        // Taken before Use, so that a change made merely by connecting would be found as well.
        const QByteArray Before = Digest(File);
        Use(File);
        DialogRecorder Dialogs;
        EXPECT_FALSE(UpdateDatabaseStructure(nullptr, true));
        ASSERT_EQ(Dialogs.Requests.size(), 1u);
        EXPECT_EQ(Dialogs.Requests[0].Icon, tiError);
        EXPECT_TRUE(Dialogs.Requests[0].Content.startsWith(QStringLiteral("Die Datei \"") + QDir::toNativeSeparators(File)
                                                           + QStringLiteral("\" ist keine Kelvo-Datenbank.")))
            << Dialogs.Requests[0].Content.toStdString();
        // Closes the connection before the file is hashed, so that nothing is still open on it.
        Conn.reset();
        MainConnection = nullptr;
        EXPECT_EQ(Digest(File), Before) << "the file was changed";
        // SQLite keeps a rollback journal under this name during a write transaction; one left
        // behind would point to an attempt to write.
        EXPECT_FALSE(QFile::exists(File + QStringLiteral("-journal")));
    }
}

TEST_F(DatabaseFileTest, AnEmptyFileAndAKelvoDatabaseAreTaken)
{
    // A file of zero bytes is a valid empty database for SQLite, so it has to pass, unlike the
    // foreign files above.
    const QString Empty = Dir.filePath(QStringLiteral("empty.db"));
    { QFile F(Empty); ASSERT_TRUE(F.open(QIODevice::WriteOnly)); }
    Use(Empty);
    EXPECT_EQ(CheckMainDatabaseFile(), TDatabaseFileState::dfsUsable);
    Use(KelvoDatabase(QStringLiteral("kl.db")));
    DialogRecorder Dialogs;
    // The copy is already at the program's patch level, so the update has to succeed without a
    // dialog.
    EXPECT_TRUE(UpdateDatabaseStructure(nullptr, true));
    EXPECT_TRUE(Dialogs.Requests.empty());
}

// The first 300,000 bytes of a good database: refused before a word is
// written, with the file and the newest backup beside the documents.
TEST_F(DatabaseFileTest, ACutOffDatabaseIsNamedWithItsNewestBackup)
{
    // The filler adds 2000 rows of 500 digits each, about 1,000,000 bytes, which puts the file
    // well above the 300,000 bytes kept.
    const QString Good = KelvoDatabase(QStringLiteral("good.db"));
    // Rows enough that the file is well above the cut.
    MakeSQLite(Good, {QStringLiteral("create table filler (t text)"),
                      QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                                     "insert into filler select printf('%0500d', i) from n")});
    const QString File = Dir.filePath(QStringLiteral("kl.db"));
    {
        QFile In(Good), Out(File);
        ASSERT_TRUE(In.open(QIODevice::ReadOnly) && Out.open(QIODevice::WriteOnly));
        // Guards the premise of the test: a smaller file would be copied whole and not be cut off.
        ASSERT_GT(In.size(), 300000);
        Out.write(In.read(300000));
    }
    EXPECT_TRUE(SQLiteFileTruncated(File));
    EXPECT_FALSE(SQLiteFileTruncated(Good));

    // The documents folder of a home of the test's own.
    const QByteArray OldHome = qgetenv("HOME"), OldConfig = qgetenv("XDG_CONFIG_HOME");
    // HOME and XDG_CONFIG_HOME are both changed, since on Linux Qt may take the documents folder
    // from a user-dirs.dirs file in the configuration folder.
    qputenv("HOME", QFile::encodeName(Dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.path()));
    // Its destructor puts both variables back even if an ASSERT ends the test early.
    struct TRestore {
        QByteArray Home, Config;
        ~TRestore()
        {
            qputenv("HOME", Home);
            qputenv("XDG_CONFIG_HOME", Config);
        }
    } Restore{OldHome, OldConfig};
    const QString Backups = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("Backup Kelvo"));
    // Stops before any folder is made or file removed if the documents path still lies outside the
    // temporary folder.
    ASSERT_TRUE(Backups.startsWith(Dir.path())) << Backups.toStdString();
    ASSERT_TRUE(QDir().mkpath(Backups));
    // Both names begin with kl, the base name of the damaged file, followed by a date and a time.
    const QString Older = QDir(Backups).filePath(QStringLiteral("kl_20260101_080000.db"));
    const QString Newest = QDir(Backups).filePath(QStringLiteral("kl_20260301_080000.db"));
    for (const QString& B : {Older, Newest}) {
        QFile::remove(B);
        ASSERT_TRUE(QFile::copy(Good, B));
        QThread::msleep(20);
        QFile F(B);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        // Sets the times explicitly, because two fresh copies would be almost equally old. The
        // older one is put back 60 days, in agreement with the dates in the names.
        F.setFileTime(B == Newest ? QDateTime::currentDateTime() : QDateTime::currentDateTime().addDays(-60),
                      QFileDevice::FileModificationTime);
    }
    EXPECT_EQ(NewestBackupOf(File), QFileInfo(Newest).absoluteFilePath());

    const QByteArray Before = Digest(File);
    Use(File);
    {
        DialogRecorder Dialogs;
        EXPECT_FALSE(UpdateDatabaseStructure(nullptr, false));
        ASSERT_EQ(Dialogs.Requests.size(), 1u);
        EXPECT_EQ(Dialogs.Requests[0].Instruction, QStringLiteral("Datenbank beschädigt"));
        const QString Text = Dialogs.Requests[0].Content;
        EXPECT_TRUE(Text.contains(QDir::toNativeSeparators(File))) << Text.toStdString();
        EXPECT_TRUE(Text.contains(QStringLiteral("ist beschädigt"))) << Text.toStdString();
        // The message has to name the newest backup, so that the user knows which file to go back
        // to.
        EXPECT_TRUE(Text.contains(QDir::toNativeSeparators(Newest))) << Text.toStdString();
    }
    Conn.reset();
    MainConnection = nullptr;
    EXPECT_EQ(Digest(File), Before);
    // Only after the checks above, as the last one needs a folder without backups: the message
    // must then say that there is none.
    QFile::remove(Older);
    QFile::remove(Newest);
    EXPECT_TRUE(DamagedDatabaseMessage(File).contains(QStringLiteral("keine Datensicherung")));
}

// SQLite's error of a damaged page is told from other failures.
TEST(DatabaseFileErrors, DamageIsToldByItsCode)
{
    // The code numbers mean this only under SQLite, so the dialect is set for the checks that
    // follow.
    kl::test::DialectScope SQLite(adtSQLite);
    EXPECT_TRUE(IsDamagedDatabaseError(EADOError(QStringLiteral("database disk image is malformed"), QStringLiteral("11"))));
    // An extended SQLite code carries its primary code in the low byte: 267 is 256 + 11, and 11 is
    // the code for a damaged database.
    EXPECT_TRUE(IsDamagedDatabaseError(EADOError(QStringLiteral("Datenbankfehler"), QStringLiteral("267"))));  // SQLITE_CORRUPT_VTAB
    EXPECT_TRUE(IsDamagedDatabaseError(EADOError(QStringLiteral("file is not a database"), QStringLiteral("26"))));
    EXPECT_FALSE(IsDamagedDatabaseError(EADOError(QStringLiteral("no such table: x"), QStringLiteral("1"))));
    EXPECT_FALSE(IsDamagedDatabaseError(EADOError(QStringLiteral("database is locked"), QStringLiteral("5"))));
    // An exception that is no EADOError brings no code and so must not count as damage.
    EXPECT_FALSE(IsDamagedDatabaseError(std::runtime_error("timeout")));
    // MariaDB's numbers are no SQLite codes (1050 is a table that exists).
    kl::test::DialectScope MySQL(adtMySQL);
    // The low byte of 1050 is 26, as 1050 is 4 * 256 + 26, and 26 is SQLite's code for a file that
    // is no database. Without regard to the dialect, this harmless error would be reported as
    // damage.
    EXPECT_FALSE(IsDamagedDatabaseError(EADOError(QStringLiteral("Table 'x' already exists"), QStringLiteral("1050"))));
}

TEST_F(DatabaseFileTest, ANewerDatabaseIsUsedAndSaidToBeNewerOnce)
{
    const QString File = KelvoDatabase(QStringLiteral("kl.db"));
    Use(File);
    // Raises the stored level three above the program's own, as if a newer program had used the
    // file.
    ASSERT_TRUE(ExecSQL(QStringLiteral("update system set patchlevel = ?"), false, nullptr, nullptr, {ProgramPatchLevel + 3}));
    // One recorder serves the whole test, so the counts below add up over all calls.
    DialogRecorder Dialogs;
    EXPECT_TRUE(UpdateDatabaseStructure(nullptr, true)) << "it is used";
    EXPECT_TRUE(Dialogs.Requests.empty()) << "the update itself says nothing";
    EXPECT_TRUE(ShowDatabaseNewerThanProgram());
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Icon, tiWarning);
    EXPECT_TRUE(Dialogs.Requests[0].Content.contains(QStringLiteral("Patchlevel %1").arg(ProgramPatchLevel + 3)));
    EXPECT_TRUE(Dialogs.Requests[0].Content.contains(QStringLiteral("das Programm ist älter als die Datenbank")));
    // The update must not lower the stored level to the program's own, or the newer program would
    // take the database for an older one.
    EXPECT_EQ(GetDBPatchLevel(0), ProgramPatchLevel + 3) << "the level stays";

    // At an equal level there is nothing to warn about: the call returns false and the count stays
    // at the one dialog from before.
    ASSERT_TRUE(ExecSQL(QStringLiteral("update system set patchlevel = ?"), false, nullptr, nullptr, {ProgramPatchLevel}));
    EXPECT_FALSE(ShowDatabaseNewerThanProgram());
    EXPECT_EQ(Dialogs.Requests.size(), 1u);
}
