// Column changes and database maintenance.
#include "base/dzDb.h"

#include "base/dzDialogHook.h"
#include "rtl/Classes.h"
#include "support/BaseFixtures.h"
#include "support/TestDatabases.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace kl;
using kl::test::TestDbKind;

namespace {

using kl::test::DialogRecorder;

// A table "items" with three rows (keys 1, 2, 3; val 10, -1, 30).
class DbMaintenanceTest : public kl::test::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // gtest's skip and fatal assertions only leave the function they stand in, so the base
        // SetUp can return here without a usable Conn; going on would dereference it.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The tests pass no connection to OpenSQL or to the column functions; they reach the
        // fixture's database through this global, and the two below must match the same database.
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
        MySQL = CurrentDatabaseType == adtMySQL;
        // ChangeColumnType is later given this very text as the new type, and only that type turns
        // -1 into 1. It is a global of the SQL layer, so TearDown empties it again.
        SQLTypeInteger = MySQL ? QStringLiteral("INT(10)") : QStringLiteral("INTEGER");
        Conn->Execute("create table items (items_nr varchar(38) primary key, val varchar(20), name varchar(20))");
        // The -1 in the second row is what the type change test watches; the values are text
        // because the column starts as varchar.
        const char* const Vals[] = {"10", "-1", "30"};
        for (int I = 0; I < 3; ++I)
            Conn->Execute("insert into items (items_nr, val, name) values (?, ?, ?)",
                          {QString::number(I + 1), QString::fromLatin1(Vals[I]), QStringLiteral("n%1").arg(I + 1)});
    }
    void TearDown() override
    {
        // The globals are put back before the base class ends the test, so that no later test
        // starts with a pointer to this test's connection or with its dialect.
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        SQLTypeInteger.clear();
        DatabaseTest::TearDown();
    }

    // The values of a column in key order, "NULL" for NULL.
    QStringList Column(const QString& Name)
    {
        // The key is a varchar, so the order is that of text. That equals the number order for
        // keys 1 to 3, but a row with key 10 would come before 2.
        const auto DS = OpenSQL("select " + Name + " from items order by items_nr", false);
        QStringList R;
        for (DS->First(); !DS->Eof(); DS->Next()) {
            const TField* F = DS->Fields(0);
            R << (F->IsNull() ? QStringLiteral("NULL") : F->AsString());
        }
        return R;
    }
    TFieldType ColumnType(const QString& Name)
    {
        // A condition that matches no row still yields the column's description, so the type comes
        // from the table's definition and not from a value.
        return OpenSQL("select " + Name + " from items where 1 = 0", false)->Fields(0)->DataType();
    }
    bool HasIndex(const QString& Index)
    {
        // OpenSqlCheckCount looks for a field called "anzahl", so both queries need this alias. On
        // the server information_schema covers all databases, hence the limit to the current one.
        const QString SQL = MySQL ? QStringLiteral("select count(*) as anzahl from information_schema.statistics "
                                                   "where table_schema = database() and index_name = ?")
                                  : QStringLiteral("select count(*) as anzahl from sqlite_master "
                                                   "where type = 'index' and name = ?");
        return OpenSqlCheckCount(SQL, false, nullptr, {Index});
    }

    // Taken once in SetUp from the real connection, so it stays right in a test that sets
    // CurrentDatabaseType to another dialect.
    bool MySQL = false;
};

} // namespace

TEST_P(DbMaintenanceTest, ColumnExists)
{
    // The case of table and column name does not matter, and a missing table counts as a missing
    // column: false, no exception.
    EXPECT_TRUE(ColumnExists("ITEMS", "Val"));
    EXPECT_FALSE(ColumnExists("items", "nothing"));
    EXPECT_FALSE(ColumnExists("notable", "val"));
}

TEST_P(DbMaintenanceTest, AddColumnIfMissing)
{
    TStringList Log;
    // An existing column: nothing runs, its values stay although a default is given.
    EXPECT_TRUE(AddColumnIfMissing("items", "VAL", "varchar(20)", "'x'", false, true, &Log));
    EXPECT_EQ(Column("val"), QStringList({"10", "-1", "30"}));
    // The last flag is set here just as in the next call, which does create an index. For a column
    // that is already there even this step is left out.
    EXPECT_FALSE(HasIndex("itemsvalIndex"));

    // A new one with a default fills every row and gets its index.
    EXPECT_TRUE(AddColumnIfMissing("Items", "Amount", SQLTypeInteger, "5", true, true, &Log));
    EXPECT_EQ(Column("amount"), QStringList({"5", "5", "5"}));
    // The index name is the table, the column and "Index", with both names in lower case: Items
    // and Amount give itemsamountIndex. SQLite compares the name in HasIndex by case, so a
    // different spelling would not be found.
    EXPECT_TRUE(HasIndex("itemsamountIndex"));

    EXPECT_TRUE(AddColumnIfMissing("items", "note", "varchar(10)", QString(), false, false, &Log));
    EXPECT_EQ(Column("note"), QStringList({"NULL", "NULL", "NULL"}));
    // Successful changes write nothing, so a log that is not empty means that a statement failed.
    // The check on the log's first line further down relies on this too.
    EXPECT_EQ(Log.Count(), 0);

    // A type the database does not know: false, the failure in the log.
    EXPECT_FALSE(AddColumnIfMissing("items", "bad", "nosuchtype(", QString(), false, false, &Log));
    EXPECT_FALSE(ColumnExists("items", "bad"));
    EXPECT_TRUE(Log.Text().startsWith("FEHLER: "));
}

TEST_P(DbMaintenanceTest, ChangeColumnTypeKeepsValuesAndTurnsMinusOneIntoOne)
{
    TStringList Log;
    // The index makes the change harder: SQLite refuses to drop a column that an index still uses,
    // so the index has to go before the old column can.
    Conn->Execute("create index itemsvalIndex on items (val)");
    EXPECT_TRUE(ChangeColumnType("items", "VAL", SQLTypeInteger, "0", false, &Log)) << Log.Text().toStdString();
    // The texts "10" and "30" become the numbers 10 and 30, while "-1" becomes 1.
    EXPECT_EQ(Column("val"), QStringList({"10", "1", "30"}));
    EXPECT_EQ(ColumnType("val"), ftInteger);
    EXPECT_FALSE(ColumnExists("items", "val_"));

    // Another type than the integer type leaves -1 alone.
    Conn->Execute("update items set name = '-1'");
    EXPECT_TRUE(ChangeColumnType("items", "name", "varchar(40)", QString(), false, &Log));
    // All three rows were set to -1 just before, and varchar(40) is not the text in
    // SQLTypeInteger, so the values are copied as they are.
    EXPECT_EQ(Column("name"), QStringList({"-1", "-1", "-1"}));
}

TEST_P(DbMaintenanceTest, ChangeColumnTypeKeepsTheTemporaryColumnWhenTheColumnCannotBeMadeAgain)
{
    TStringList Log;
    DialogRecorder Dialogs;
    // SQLite cannot add a NOT NULL column without a default; MariaDB
    // refuses a text default on an integer column.
    const QString BadDefault = MySQL ? QStringLiteral("'abc'") : QString();
    // The failure comes at the worst moment: the old column is already gone and the new one cannot
    // be added. The values then exist only in "val_", which must therefore not be dropped.
    EXPECT_FALSE(ChangeColumnType("items", "val", SQLTypeInteger, BadDefault, true, &Log));
    EXPECT_FALSE(ColumnExists("items", "val"));
    ASSERT_TRUE(ColumnExists("items", "val_"));
    // The -1 is still there, so the turn into 1 belongs to the filling of the new column and not
    // to the saving of the old values.
    EXPECT_EQ(Column("val_"), QStringList({"10", "-1", "30"}));
    EXPECT_EQ(Dialogs.Requests.size(), 1u);  // the re-add runs with message
    EXPECT_FALSE(Log.Text().isEmpty());

    // The next run takes the values from the temporary column.
    EXPECT_TRUE(ChangeColumnType("items", "val", SQLTypeInteger, "0", false, &Log));
    // Only now does the second value change from -1 to 1, since it was read from "val_". The
    // temporary column goes once its values have been taken over.
    EXPECT_EQ(Column("val"), QStringList({"10", "1", "30"}));
    EXPECT_FALSE(ColumnExists("items", "val_"));
}

TEST_P(DbMaintenanceTest, RenameColumn)
{
    TStringList Log;
    // The index keeps its old name through the rename; what must follow is the column it points
    // to, which the query below looks up by the new name.
    Conn->Execute("create index itemsnameIndex on items (name)");
    EXPECT_TRUE(RenameColumn("items", "Name", "Title", "varchar(20)", QString(), false, &Log)) << Log.Text().toStdString();
    EXPECT_FALSE(ColumnExists("items", "name"));
    EXPECT_EQ(Column("title"), QStringList({"n1", "n2", "n3"}));
    // The column keeps its index.
    const QString IndexSQL = MySQL ? QStringLiteral("select count(*) as anzahl from information_schema.statistics "
                                                    "where table_schema = database() and table_name = 'items' "
                                                    "and index_name = 'itemsnameIndex' and column_name = 'title'")
                                   : QStringLiteral("select count(*) as anzahl from pragma_index_info('itemsnameIndex') "
                                                    "where name = 'title'");
    EXPECT_TRUE(OpenSqlCheckCount(IndexSQL, true));

    // The new column's type holds where it differs from the old one.
    EXPECT_TRUE(RenameColumn("items", "val", "amount", "DOUBLE", QString(), false, &Log))
        << Log.Text().toStdString();
    EXPECT_EQ(ColumnType("amount"), ftFloat);
    // The value was stored as the text "10" and must come out as a real number, so the rename also
    // converts the data when the type changes.
    EXPECT_EQ(OpenSQL("select amount from items where items_nr = '1'", false)->Fields(0)->AsFloat(), 10.0);
    EXPECT_EQ(Log.Count(), 0);
}

TEST_P(DbMaintenanceTest, RenameColumnOnOtherDialectsTouchesNothing)
{
    // The connection stays open on a working database the whole time, so a statement sent by
    // mistake could succeed and would show in the two column checks at the end.
    for (TADODatabaseType T : {adtOracle, adtMSSQLCS, adtFirebird, adtConnectionString}) {
        CurrentDatabaseType = T;
        TStringList Log;
        EXPECT_FALSE(RenameColumn("items", "name", "title", "varchar(20)", QString(), false, &Log)) << T;
        // False with an empty log tells a dialect that is not supported from a statement that
        // failed, which would leave a "FEHLER: " line.
        EXPECT_EQ(Log.Count(), 0);
    }
    CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    EXPECT_TRUE(ColumnExists("items", "name"));
    EXPECT_FALSE(ColumnExists("items", "title"));
}

TEST_P(DbMaintenanceTest, DropColumnAlsoWhenIndexed)
{
    TStringList Log;
    Conn->Execute("create index itemsnameIndex on items (name)");
    // SQLite will not drop a column while an index uses it, so the index must be removed first.
    // The check on HasIndex makes sure that it does not stay behind on either database.
    EXPECT_TRUE(DropColumn("items", "NAME", &Log)) << Log.Text().toStdString();
    EXPECT_FALSE(ColumnExists("items", "name"));
    EXPECT_FALSE(HasIndex("itemsnameIndex"));
    EXPECT_EQ(Column("val"), QStringList({"10", "-1", "30"}));

    // Dropping a column that is not there is a failure here and is logged with its statement,
    // unlike adding one that exists, which counts as success.
    EXPECT_FALSE(DropColumn("items", "name", &Log));
    EXPECT_TRUE(Log.Text().contains("KOMMANDO: "));
}

KL_INSTANTIATE_DB_TESTS(DbMaintenanceTest);

// ---------------------------------------------------------------- maintenance

TEST(DbMaintenance, CompactSQLiteFile)
{
    kl::test::TestDatabase Db(TestDbKind::SQLite);
    auto Conn = Db.Connect();
    Conn->Execute("create table blobs (blobs_nr integer primary key, data varchar(2000))");
    for (int I = 0; I < 400; ++I)
        Conn->Execute("insert into blobs (blobs_nr, data) values (?, ?)", {I, QString(1000, u'x')});
    Conn->Execute("delete from blobs where blobs_nr >= 10");
    // Measured after the delete: SQLite by default keeps freed pages in the file. Of about 400
    // rows with 1000 characters each only 10 remain, roughly 10 KB of 400 KB, so a quarter is a
    // generous limit.
    const qint64 Before = QFileInfo(Db.Name()).size();

    MainConnection = Conn.get();
    const bool Ok = CompactJetDatabase(Db.Name());
    // The result is kept in a variable so that the global is null again before the checks; the
    // query at the end is therefore given its connection explicitly.
    MainConnection = nullptr;
    EXPECT_TRUE(Ok);
    EXPECT_LT(QFileInfo(Db.Name()).size(), Before / 4);
    // No second file with an "x" after the database's name may be left beside it; the other
    // compaction tests check the same name.
    EXPECT_FALSE(QFile::exists(Db.Name() + "x"));
    // The main connection is open again, on the compacted file.
    EXPECT_TRUE(Conn->Connected());
    EXPECT_EQ(OpenSQL("select count(*) as n from blobs", false, Conn.get())->Fields(0)->AsInteger(), 10);
}

// Compactions beside a writer on its own connection (in its own thread): no
// committed row is lost and the writer can go on writing.
TEST(DbMaintenance, CompactBesideAWriterLosesNoRow)
{
    kl::test::TestDatabase Db(TestDbKind::SQLite);
    auto Conn = Db.Connect();
    Conn->Execute("create table rows_written (rows_written_nr integer primary key, data varchar(200))");
    std::atomic<bool> Stop{false};
    std::atomic<int> Committed{0};
    // Set on both ways out of the thread, so the main loop does not wait for rows from a writer
    // that has given up.
    std::atomic<bool> WriterDone{false};
    QStringList WriterErrors;  // the writer's own until it is joined
    std::thread Writer([&] {
        // The connection is created inside the thread because Qt allows a database connection to
        // be used only in the thread that made it.
        TADOConnection Own;
        Own.SetConnectionString(Db.ConnectionString());
        try {
            // An exception that left the thread's function would end the whole test program, so
            // errors are collected as text and reported after the join.
            Own.Open();
        } catch (const std::exception& E) {
            WriterErrors << QString::fromUtf8(E.what());
            WriterDone = true;
            return;
        }
        for (int I = 0; !Stop; ++I) {
            try {
                Own.Execute("insert into rows_written (rows_written_nr, data) values (?, ?)", {I, QString(150, u'w')});
                // Counted only after Execute has returned, so the number stands for rows the
                // database has accepted. At the end it must equal the row count exactly.
                ++Committed;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            } catch (const std::exception& E) {
                WriterErrors << QString::fromUtf8(E.what());
                break;
            }
        }
        Own.Close();
        WriterDone = true;
    });
    MainConnection = Conn.get();
    int Compacted = 0;
    for (int I = 0; I < 60; ++I) {
        // Each compaction after a few more rows of the writer.
        const int Seen = Committed;
        // Waits for five more rows, but for no more than 5000 rounds of a millisecond or so, and
        // not at all once the writer has ended.
        for (int Wait = 0; Committed < Seen + 5 && !WriterDone && Wait < 5000; ++Wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Adds 1 for a compaction that succeeded and 0 for one that did not. Beside a busy writer
        // some may fail, so the test asks only for at least one in 60.
        Compacted += CompactJetDatabase(Db.Name());
        // The writer's keys start at 0, so this deletes nothing; it only has to run without an
        // exception on the main connection after the compaction.
        Conn->Execute("delete from rows_written where rows_written_nr < 0");  // the main connection writes too
    }
    MainConnection = nullptr;
    Stop = true;
    // Only after the join may WriterErrors be read here and Committed be taken as final.
    Writer.join();
    EXPECT_TRUE(WriterErrors.isEmpty()) << WriterErrors.join("; ").toStdString();
    EXPECT_GT(Compacted, 0);
    EXPECT_GT(Committed.load(), 0);
    // A new connection opens the file by its name and so sees what is really stored there,
    // independent of the connection that lived through the compactions.
    auto Check = Db.Connect();
    EXPECT_EQ(OpenSQL("select count(*) as n from rows_written", false, Check.get())->Fields(0)->AsInteger(),
              Committed.load());
    EXPECT_FALSE(QFile::exists(Db.Name() + "x"));
}

TEST(DbMaintenance, CompactLeavesAFileThatIsNoDatabase)
{
    QTemporaryDir Dir;
    const QString Name = Dir.filePath("kl.db");
    {
        QFile F(Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("this is no database, just text that must stay as it is");
    }
    // The content must survive byte for byte, so the file may not be replaced before it has proved
    // to be a database.
    EXPECT_FALSE(CompactJetDatabase(Name));
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), QByteArray("this is no database, just text that must stay as it is"));
    EXPECT_FALSE(QFile::exists(Name + "x"));
    EXPECT_FALSE(CompactJetDatabase(Dir.filePath("missing.db")));
    // SQLite by default creates a file that it is told to open, so a missing database must be
    // noticed before that.
    EXPECT_FALSE(QFile::exists(Dir.filePath("missing.db")));
}

TEST(DbMaintenance, JetAndOleDbRoutinesReportTheirFailure)
{
    DialogRecorder Dialogs;
    EXPECT_TRUE(GetJetVersion().isEmpty());
    EXPECT_FALSE(CheckJetVersion());
    // One message for both calls: GetJetVersion returns an empty text silently, and only
    // CheckJetVersion tells the user.
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Icon, tiInformation);
    EXPECT_TRUE(Dialogs.Requests[0].Content.startsWith("WARNUNG\r\n\r\nUm dieses Programm ausführen zu können"));
    EXPECT_TRUE(Dialogs.Requests[0].Content.contains(" auf " + JetDriverDownloadURL + " und installieren"));

    TStringList Lines;
    TADOConnection Conn;
    EXPECT_FALSE(GetJetUserList(&Conn, Lines));
    EXPECT_EQ(Lines.Count(), 0);

    // Starts with a value to show that a failed prompt empties the caller's text. Whoever still
    // needs the old connection string has to keep a copy.
    QString S = QStringLiteral("old");
    EXPECT_FALSE(PromptConnectionString(0, QStringLiteral("Provider=SQLOLEDB.1"), S));
    EXPECT_TRUE(S.isEmpty());
    EXPECT_FALSE(GetADOVersion().isEmpty());
}

TEST(DbMaintenance, BackupMSSQLDatabaseShowsTheServerError)
{
    DialogRecorder Dialogs;
    // Port 1 of the local machine normally has no server, so the connection fails and the test
    // needs no SQL Server.
    EXPECT_FALSE(BackupMSSQLDatabase("kelvo", "/tmp/kelvo.bak",
                                     "Provider=SQLOLEDB.1;Data Source=127.0.0.1,1;Initial Catalog=kelvo;"
                                     "User ID=sa;Password=x;"));
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Icon, tiError);
    EXPECT_FALSE(Dialogs.Requests[0].Content.isEmpty());
}
