// Datasets and statements on SQLite and MariaDB.
#include "ado/ADODB.h"
#include "rtl/DateUtils.h"
#include "rtl/Variants.h"
#include "support/TestDatabases.h"

#include <QDateTime>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>
#include <tuple>

using namespace kl;
using kl::test::DatabaseTest;
using kl::test::TestDbKind;

namespace {

// Both keys are 38 characters long with their braces and so just fill the varchar(38) key columns.
// As text Guid1 sorts before Guid2, which the tests that read "order by times_nr" rely on.
const QString Guid1 = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
const QString Guid2 = "{7A1C0B4E-2D3F-4E5A-9B6C-1D2E3F4A5B6C}";
// Holds characters of two, three and four bytes in UTF-8. The last one also needs two UTF-16 units
// in a QString, so a conversion that handles only shorter characters would show up in the
// comparisons.
const QString Umlauts = QString::fromUtf8("Grüße aus Köln – ÄÖÜß 😀");

// A fixture whose parameter says which kind of database a test runs on, so that one test body
// covers both dialects. Its helpers go through the shared connection Conn, so they also see the
// uncommitted changes of a transaction that a test has open there.
class ADODataSet : public DatabaseTest {
protected:
    bool MySQL() const { return GetParam() == TestDbKind::MySQL; }

    // The product's column classes on each kind of database.
    void CreateTimes()
    {
        // Both variants keep the same column names in the same order, because the test of
        // GetFieldNames compares one list for both. The declared types differ on purpose: factor
        // must read as ftFloat from DOUBLE as well as from DECIMAL(19,4), while price reads as
        // ftBCD on the MySQL side and as ftCurrency on SQLite.
        if (MySQL())
            Conn->Execute("create table times (times_nr varchar(38) primary key, comment varchar(80), minutes INT(10), "
                          "factor DOUBLE, starttime DATETIME, active TINYINT(1), price DECIMAL(19,4), note LONGTEXT, "
                          "picture BLOB)");
        else
            Conn->Execute("create table times (times_nr varchar(38) primary key, comment varchar(80), minutes INTEGER, "
                          "factor DECIMAL(19,4), starttime DATETIME, active BIT, price MONEY, note LONGTEXT, "
                          "picture IMAGE)");
    }
    // Fills three columns only; factor, starttime, active, price, note and picture stay NULL.
    // Tests build on that, for example when they expect the start time of such a row to read as 0.
    void InsertTime(const QString& Key, const QString& Comment, int Minutes)
    {
        Conn->Execute("insert into times (times_nr, comment, minutes) values (?, ?, ?)", {Key, Comment, Minutes});
    }
    // Runs the text in a dataset of its own and gives the first field of the first row, so a check
    // reads the database and not the rows that the dataset under test holds. No row gives an
    // invalid QVariant, whose toInt() is 0: a check that expects 0 should therefore select
    // count(*), which always brings a row.
    QVariant Scalar(const QString& SQL, const QVariantList& Params = {})
    {
        TADODataSet ds;
        ds.SetConnection(Conn.get());
        ds.SetCommandText(SQL);
        ds.Parameters().AddValues(Params);
        ds.Open();
        return ds.IsEmpty() ? QVariant() : ds.Fields(0)->Value();
    }
    // The caller owns the dataset, which works on the fixture's connection. If Open throws, the
    // exception passes through and the half-prepared dataset is destroyed with it, so EXPECT_THROW
    // can wrap the whole call.
    std::unique_ptr<TADODataSet> OpenSQL(const QString& SQL)
    {
        auto ds = std::make_unique<TADODataSet>();
        ds->SetConnection(Conn.get());
        ds->SetCommandText(SQL);
        ds->Open();
        return ds;
    }
};

// Writes one row through Append and Post, reads it back with fresh datasets and finally compares
// it by SQL literals. The last step is needed because an error made alike in writing and reading
// would cancel out in a mere round trip.
TEST_P(ADODataSet, RoundTripsEveryFieldType)
{
    CreateTimes();
    const TDateTime start = EncodeDateTime(2012, 1, 2, 13, 5, 9, 0);
    // The length must be given: the data starts with a zero byte, and without the 4 the
    // constructor would stop there and give an empty array.
    const QByteArray bytes("\x00\x01\xFF\x7F", 4);
    {
        auto ds = OpenSQL("select * from times");
        EXPECT_TRUE(ds->IsEmpty());
        ds->Append();
        ds->FieldByName("times_nr")->SetAsString(Guid1);
        ds->FieldByName("comment")->SetAsString(Umlauts);
        ds->FieldByName("minutes")->SetAsInteger(90);
        ds->FieldByName("factor")->SetAsFloat(1.25);
        ds->FieldByName("starttime")->SetAsDateTime(start);
        ds->FieldByName("active")->SetAsBoolean(true);
        ds->FieldByName("price")->SetAsCurrency(Currency::FromDouble(12.34));
        ds->FieldByName("note")->SetAsString(Umlauts + "\r\nZeile 2");
        ds->FieldByName("picture")->SetAsBytes(bytes);
        ds->Post();
        // The dataset counts the posted row at once, without being opened again.
        EXPECT_EQ(ds->RecordCount(), 1);
    }

    // Read as a plain query and as a prepared one (MariaDB sends those in its binary protocol).
    for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared" : "plain");
        TADODataSet ds;
        ds.SetConnection(Conn.get());
        ds.SetCommandText(prepared ? "select * from times where times_nr = ?" : "select * from times");
        if (prepared)
            ds.Parameters().AddValues({Guid1});
        ds.Open();
        ASSERT_EQ(ds.RecordCount(), 1);
        // For the two varchar columns size is the declared length, 38 and 80; the other columns,
        // memo and blob included, report 0.
        struct Expected { const char* name; TFieldType type; int size; };
        const Expected fields[] = {
            {"times_nr", ftWideString, 38}, {"comment", ftWideString, 80}, {"minutes", ftInteger, 0},
            {"factor", ftFloat, 0}, {"starttime", ftDateTime, 0}, {"active", ftBoolean, 0},
            {"price", MySQL() ? ftBCD : ftCurrency, 0}, {"note", ftWideMemo, 0}, {"picture", ftBlob, 0},
        };
        for (const Expected& e : fields) {
            TField* f = ds.FieldByName(e.name);
            EXPECT_EQ(f->DataType(), e.type) << e.name;
            EXPECT_EQ(f->Size(), e.size) << e.name;
        }
        EXPECT_EQ(ds.FieldByName("times_nr")->AsString(), Guid1);
        EXPECT_EQ(ds.FieldByName("comment")->AsString(), Umlauts);
        EXPECT_EQ(ds.FieldByName("minutes")->AsInteger(), 90);
        // 1.25 has an exact binary form, so plain equality holds both for the floating-point
        // column and for the decimal one.
        EXPECT_EQ(ds.FieldByName("factor")->AsFloat(), 1.25);
        // Compared with a tolerance of a few units in the last place: 13:05:09 is 47109 of 86400
        // seconds, a fraction of a day that has no exact binary form.
        EXPECT_DOUBLE_EQ(ds.FieldByName("starttime")->AsDateTime(), start);
        // The variant must carry the date type itself; a bare number or a text would pass the
        // AsDateTime check above but not this one.
        EXPECT_EQ(VarType(ds.FieldByName("starttime")->Value()), varDate);
        EXPECT_TRUE(ds.FieldByName("active")->AsBoolean());
        EXPECT_EQ(ds.FieldByName("price")->AsCurrency(), Currency::FromDouble(12.34));
        EXPECT_EQ(ds.FieldByName("note")->AsString(), Umlauts + "\r\nZeile 2");
        EXPECT_EQ(ds.FieldByName("picture")->AsBytes(), bytes);
    }

    // Stored as the SQL literals of the dialect expect them.
    EXPECT_EQ(Scalar("select count(*) as anzahl from times where starttime = '2012-01-02 13:05:09' and active = 1 "
                     "and price = 12.34 and minutes = 90")
                  .toInt(),
              1);
    // SQLite has no date-time storage class, and typeof tells how the value really lies in the
    // table. It has to be text with a blank between date and time and no fraction, since SQLite
    // compares texts character by character and a literal in another form would not match.
    if (!MySQL()) {
        EXPECT_EQ(Scalar("select typeof(starttime) || '|' || starttime from times").toString(),
                  "text|2012-01-02 13:05:09");
    }
}

// Wall-clock date-times pass unchanged in a zone with summer time, also the
// hour that the change to summer time skips.
TEST_P(ADODataSet, DateTimesKeepTheirWallClockTimeInAZoneWithSummerTime)
{
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing. The restore at the end needs this difference to put back exactly what was there.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library keeps the zone it has read; tzset makes it read TZ again. The same call is
    // needed after the old value is put back.
    tzset();
    CreateTimes();
    // On this day the clocks in Berlin go from 02:00 straight to 03:00, so 02:30 does not exist as
    // a local time. Any conversion through local time would have to move it, typically by an hour.
    const TDateTime skipped = EncodeDateTime(2024, 3, 31, 2, 30, 0, 0);
    const TDateTime summer = EncodeDateTime(2024, 7, 1, 12, 0, 0, 0);
    InsertTime(Guid1, "a", 1);
    // The two values take different ways into the table: this one is bound as a QDateTime to a
    // statement, the skipped hour is set in a field and posted.
    Conn->Execute("update times set starttime = ? where times_nr = ?", {DateTimeToQDateTime(summer), Guid1});
    {
        auto ds = OpenSQL("select * from times");
        ds->Append();
        ds->FieldByName("times_nr")->SetAsString(Guid2);
        ds->FieldByName("starttime")->SetAsDateTime(skipped);
        ds->Post();
    }
    // Guid1 comes first in this order, so the first row holds the summer value and the second the
    // skipped hour.
    auto ds = OpenSQL("select times_nr, starttime from times order by times_nr");
    EXPECT_DOUBLE_EQ(ds->FieldByName("starttime")->AsDateTime(), summer);
    ds->Next();
    EXPECT_DOUBLE_EQ(ds->FieldByName("starttime")->AsDateTime(), skipped);
    // Counting by literal looks at what is stored. A shift on writing that reading undoes again
    // would pass the comparisons above and fail here.
    EXPECT_EQ(Scalar("select count(*) from times where starttime = '2024-03-31 02:30:00'").toInt(), 1);
    EXPECT_EQ(Scalar("select count(*) from times where starttime = '2024-07-01 12:00:00'").toInt(), 1);
    // The environment belongs to the whole process, so a zone left behind would reach the tests
    // that run later.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

TEST_P(ADODataSet, EditWritesOnlyTheChangedColumnsAndDeleteRemovesTheRow)
{
    CreateTimes();
    InsertTime(Guid1, "eins", 10);
    InsertTime(Guid2, "zwei", 20);
    auto ds = OpenSQL("select times_nr, comment, minutes from times order by minutes");
    // Makes the row of Guid1 the current one; Edit, Post and Delete below act on the current row.
    ASSERT_TRUE(ds->Locate("times_nr", {Guid1}));

    // A change behind the dataset's back in another column survives the Post.
    EXPECT_EQ(Conn->Execute("update times set comment = 'extern' where times_nr = ?", {Guid1}), 1);
    // The dataset still holds "eins" as the comment. Writing all three columns would put that back
    // over "extern", and looking for the row by all its old values would find nothing, so Post has
    // to go by the key and send minutes alone.
    ds->Edit();
    ds->FieldByName("minutes")->SetAsInteger(15);
    ds->Post();
    EXPECT_EQ(Scalar("select comment from times where times_nr = ?", {Guid1}).toString(), "extern");
    EXPECT_EQ(Scalar("select minutes from times where times_nr = ?", {Guid1}).toInt(), 15);
    EXPECT_EQ(Scalar("select minutes from times where times_nr = ?", {Guid2}).toInt(), 20);

    // After the delete the dataset stands on the remaining row without a call to Next or a new
    // Open, and its own count agrees with that of the table.
    ds->Delete();
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->FieldByName("times_nr")->AsString(), Guid2);
    EXPECT_EQ(Scalar("select count(*) from times").toInt(), 1);
    EXPECT_EQ(Scalar("select count(*) from times where times_nr = ?", {Guid2}).toInt(), 1);
}

// Both rows share the same user_nr, and in the first row user_nr and project_nr are even equal.
// Taking the first column that ends in _nr as the key would rename both projects; only project_nr,
// the singular of the table name, tells them apart.
TEST_P(ADODataSet, FindsRowsByTheirSingularKeyColumnNotByAnotherKey)
{
    Conn->Execute("create table projects (user_nr varchar(38), project_nr varchar(38) primary key, name varchar(40))");
    Conn->Execute("insert into projects values (?, ?, 'a'), (?, ?, 'b')", {Guid1, Guid1, Guid1, Guid2});
    auto ds = OpenSQL("select user_nr, project_nr, name from projects order by name");
    ds->Edit();
    ds->FieldByName("name")->SetAsString("a2");
    ds->Post();
    EXPECT_EQ(Scalar("select name from projects where project_nr = ?", {Guid2}).toString(), "b");
    EXPECT_EQ(Scalar("select name from projects where project_nr = ?", {Guid1}).toString(), "a2");
}

TEST_P(ADODataSet, RowsWithoutKeyAreFoundByAllTheirValuesNullsIncluded)
{
    Conn->Execute("create table protocol (what varchar(20), amount integer)");
    Conn->Execute("insert into protocol values ('x', NULL), ('x', 2), ('y', NULL)");
    const QString quoted = MySQL() ? "`protocol`" : "\"protocol\"";   // quoted names are read too
    // Both databases sort NULL first in ascending order, so the current row after opening is the
    // one with x and NULL.
    auto ds = OpenSQL("SELECT * FROM " + quoted + " WHERE what = 'x' ORDER BY amount");
    ASSERT_EQ(ds->RecordCount(), 2);
    ASSERT_TRUE(ds->FieldByName("amount")->IsNull());
    // In SQL "amount = NULL" is never true, so the condition that finds this row must treat NULL
    // in its own way. The row with y keeps its NULL, which is why the count of NULLs goes from 2
    // to 1.
    ds->Edit();
    ds->FieldByName("amount")->SetAsInteger(1);
    ds->Post();
    EXPECT_EQ(Scalar("select count(*) from protocol where amount is null").toInt(), 1);
    EXPECT_EQ(Scalar("select count(*) from protocol where what = 'x' and amount = 1").toInt(), 1);
    // Moves to the row with x and 2. Deleting it leaves the edited row with x and 1 and the row
    // with y.
    ds->Last();
    ds->Delete();
    EXPECT_EQ(Scalar("select count(*) from protocol").toInt(), 2);
    EXPECT_EQ(Scalar("select count(*) from protocol where amount = 2").toInt(), 0);
}

// Small tables for writing rows back: a key by the singular of the table
// name, a key named like the table, a composite primary key, and no key.
class ADODataSetWriteBack : public ADODataSet {
protected:
    // Can be called again and again in one test, since it drops the four tables first; each case
    // of the table-driven test starts from the same rows this way.
    void CreateTables()
    {
        for (const char* t : {"users", "todo", "pairs", "protocol"})
            Conn->Execute(QString("drop table if exists %1").arg(t));
        // No constraint guards user_nr, so a test can add a second U1. U1 and U2 share the setting
        // "s", so an update by that visible value would hit two rows.
        Conn->Execute("create table users (user_nr varchar(38), name varchar(20), settings varchar(40))");
        Conn->Execute("insert into users values ('U1', 'a', 's'), ('U2', 'b', 's'), ('U3', 'c', 't')");
        Conn->Execute("create table todo (todo_nr varchar(38), todocategory_nr varchar(38), text varchar(40))");
        Conn->Execute("insert into todo values ('T1', 'C1', 'eins'), ('T2', 'C1', 'zwei')");
        Conn->Execute("create table pairs (a varchar(10) not null, b integer not null, note varchar(20), "
                      "primary key (a, b))");
        // Neither half of the key is enough: a = 'x' fits two rows and so does b = 1. Only the
        // pair names a single row.
        Conn->Execute("insert into pairs values ('x', 1, 'n'), ('x', 2, 'n'), ('y', 1, 'n')");
        Conn->Execute("create table protocol (what varchar(20), amount integer)");
        // The first two rows are equal in every column, so nothing can tell them apart; the third
        // is the counterpart that its values do identify.
        Conn->Execute("insert into protocol values ('x', 1), ('x', 1), ('y', 2)");
    }
    int Count(const QString& SQL) { return Scalar(SQL).toInt(); }
};

// Runs one update or delete for each shape of query and then counts in the table. A write either
// reaches exactly the current row or is refused with nothing changed, and the count is taken in
// both cases.
TEST_P(ADODataSetWriteBack, WritesGoByTheTablesKeyAndHitExactlyOneRow)
{
    enum Op { Update, Delete };
    struct Case {
        const char* shape;
        const char* sql;
        QVariantList params;
        Op op;
        const char* field;   // set to "neu" (Update)
        // True where no condition can single out the row. Post or Delete must then throw, and the
        // count must be that of the untouched table.
        bool refused;
        const char* check;   // a count afterwards ...
        int expected;        // ... and its value
    };
    // Where several rows come, the first is the one written. In "half selected" the rows are (x,
    // 1) and (y, 1), and an update by b alone would change two notes instead of 1. In "singular
    // key, delete" U1 goes and two users stay. The distinct query shows a single row with "s", but
    // two users lie behind it, so the update is refused and the count stays 2.
    const Case cases[] = {
        {"singular key, not selected", "select settings from users where user_nr = ?", {"U1"}, Update, "settings",
         false, "select count(*) from users where settings = 'neu' and user_nr = 'U1'", 1},
        {"singular key, not selected, others alike", "select settings from users where user_nr = ?", {"U1"}, Update,
         "settings", false, "select count(*) from users where settings = 's'", 1},
        {"singular key, selected", "select user_nr, settings from users where settings = 's' order by name", {},
         Update, "settings", false, "select count(*) from users where settings = 'neu' and user_nr = 'U1'", 1},
        {"through an alias", "select u.settings from users u where u.user_nr = ?", {"U2"}, Update, "settings", false,
         "select count(*) from users where settings = 'neu' and user_nr = 'U2'", 1},
        {"singular key, delete", "select settings from users where settings = 's' order by name", {}, Delete, "",
         false, "select count(*) from users where user_nr <> 'U1'", 2},
        {"another _nr selected", "select text, todocategory_Nr from todo where todo_nr = ?", {"T1"}, Update, "text",
         false, "select count(*) from todo where text = 'neu' and todo_nr = 'T1'", 1},
        {"another _nr selected, others untouched", "select text, todocategory_Nr from todo where todo_nr = ?", {"T1"},
         Update, "text", false, "select count(*) from todo where text = 'zwei'", 1},
        {"another _nr selected, delete", "select todocategory_nr from todo where todo_nr = ?", {"T1"}, Delete, "",
         false, "select count(*) from todo where todo_nr = 'T2'", 1},
        {"composite primary key", "select note from pairs where a = 'x' order by b", {}, Update, "note", false,
         "select count(*) from pairs where note = 'neu' and a = 'x' and b = 1", 1},
        {"composite primary key, half selected", "select b, note from pairs where b = 1 order by a", {}, Update,
         "note", false, "select count(*) from pairs where note = 'neu'", 1},
        {"composite primary key, delete", "select note from pairs where a = 'x' order by b", {}, Delete, "", false,
         "select count(*) from pairs where not (a = 'x' and b = 1)", 2},
        {"no key, unequal rows", "select what, amount from protocol where what = 'y'", {}, Update, "what", false,
         "select count(*) from protocol where what = 'neu'", 1},
        {"no key, unequal rows, delete", "select what, amount from protocol where what = 'y'", {}, Delete, "", false,
         "select count(*) from protocol", 2},
        {"no key, equal rows", "select what, amount from protocol where what = 'x'", {}, Update, "what", true,
         "select count(*) from protocol where what = 'x'", 2},
        {"no key, equal rows, delete", "select * from protocol where what = 'x'", {}, Delete, "", true,
         "select count(*) from protocol", 3},
        {"distinct rows, found by their values", "select distinct settings from users where settings = 's'", {},
         Update, "settings", true, "select count(*) from users where settings = 's'", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        CreateTables();
        TADODataSet ds;
        ds.SetConnection(Conn.get());
        ds.SetCommandText(c.sql);
        ds.Parameters().AddValues(c.params);
        ds.Open();
        // Guards against a case that tests nothing, as there would be no row to write. An ASSERT
        // ends the whole test and not just this case.
        ASSERT_FALSE(ds.IsEmpty());
        const QStringList fields = ds.FieldNames();
        // The key may be missing from the select list and still serve to find the row. Whatever is
        // read in addition for this must not appear among the fields a caller sees.
        EXPECT_FALSE(fields.join(',').contains("kl_", Qt::CaseInsensitive)) << "no hidden column shows";
        try {
            if (c.op == Update) {
                ds.Edit();
                ds.FieldByName(c.field)->SetAsString("neu");
                ds.Post();
            } else {
                ds.Delete();
            }
            // Reached only when nothing was thrown, so it fails the cases that had to be refused;
            // the handler below does the reverse for the others.
            EXPECT_FALSE(c.refused) << "written although the row is not unique";
        } catch (const EDatabaseError& e) {
            // The wording is checked along with the refusal: the message has to tell the user that
            // nothing was changed.
            EXPECT_TRUE(c.refused) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("Es wurde nichts geändert")) << e.Message().toStdString();
            // A failed Post leaves the dataset in its edit state, so the edit has to be given up
            // here.
            ds.Cancel();
        }
        EXPECT_EQ(Count(c.check), c.expected);
    }
}

// A key that more than one row has (no constraint keeps it unique) writes nothing.
TEST_P(ADODataSetWriteBack, AKeyThatHitsSeveralRowsChangesNothing)
{
    CreateTables();
    // The query below shows only the row named "a", yet its key U1 now fits this second row too.
    // Uniqueness therefore has to be judged in the table and not by the rows the dataset holds.
    Conn->Execute("insert into users values ('U1', 'zweiter', 's')");
    auto ds = OpenSQL("select name from users where name = 'a'");
    ds->Edit();
    ds->Fields(0)->SetAsString("neu");
    EXPECT_THROW(ds->Post(), EDatabaseError);
    ds->Cancel();
    // A delete meets the same check as an update, here after the edit was cancelled. The final
    // count of 2 shows both rows still there with their old names.
    EXPECT_THROW(ds->Delete(), EDatabaseError);
    EXPECT_EQ(Count("select count(*) from users where user_nr = 'U1' and name in ('a', 'zweiter')"), 2);
}

// Inside the caller's transaction a refused write undoes only itself.
TEST_P(ADODataSetWriteBack, ARefusedWriteKeepsTheCallersTransaction)
{
    CreateTables();
    // Selects one of two equal rows in a table without a key, which makes the Post below certain
    // to be refused.
    auto ds = OpenSQL("select what from protocol where what = 'x'");
    Conn->BeginTrans();
    // This row is the witness: if the refused write rolled back the whole transaction, it would be
    // missing from the count after the commit.
    Conn->Execute("insert into protocol values ('z', 9)");
    ds->Edit();
    ds->Fields(0)->SetAsString("neu");
    EXPECT_THROW(ds->Post(), EDatabaseError);
    ds->Cancel();
    EXPECT_TRUE(Conn->InTransaction());
    // The transaction has to stay usable and not just open, so a write that can be done follows
    // the refused one and is committed together with the witness row.
    auto one = OpenSQL("select amount from protocol where what = 'y'");
    one->Edit();
    one->Fields(0)->SetAsInteger(5);
    one->Post();
    Conn->CommitTrans();
    EXPECT_EQ(Count("select count(*) from protocol where what = 'z'"), 1);
    EXPECT_EQ(Count("select count(*) from protocol where what = 'x'"), 2);
    // Reads the amount itself, not a number of rows: the row with y went from 2 to 5.
    EXPECT_EQ(Count("select amount from protocol where what = 'y'"), 5);
}

// Rows added through the dataset: an auto-increment key comes back into the
// row, also when the query does not select it; without it the row is found
// by its values.
TEST_P(ADODataSetWriteBack, InsertedRowsAreFoundAgain)
{
    CreateTables();
    // MySQL hands out numbers only for an auto_increment column. In SQLite an integer primary key
    // is the row id and is filled in by itself when the insert leaves it out.
    Conn->Execute(MySQL() ? "create table items (item_nr integer auto_increment primary key, text varchar(20))"
                          : "create table items (item_nr integer primary key, text varchar(20))");
    auto items = OpenSQL("select text from items");
    // Both rows get the same text, so only the number given by the database, which the query does
    // not even select, can tell them apart.
    for (int i = 0; i < 2; ++i) {
        items->Append();
        items->Fields(0)->SetAsString("gleich");
        items->Post();
    }
    // The current row is the one posted last. Its edit must leave the other "gleich" alone, hence
    // the count of 1, and the delete that follows must take the edited row only.
    items->Edit();
    items->Fields(0)->SetAsString("anders");
    items->Post();
    EXPECT_EQ(Count("select count(*) from items where text = 'gleich'"), 1);
    items->Delete();
    EXPECT_EQ(Count("select count(*) from items"), 1);

    // The new user gets no user_nr, for the query does not select it and the table does not fill
    // it. The values "neu" and "s" together fit just this row, so they can find it again.
    auto users = OpenSQL("select name, settings from users where user_nr = 'U1'");
    users->Append();
    users->FieldByName("name")->SetAsString("neu");
    users->FieldByName("settings")->SetAsString("s");
    users->Post();
    users->Edit();
    users->FieldByName("settings")->SetAsString("x");
    users->Post();
    EXPECT_EQ(Count("select count(*) from users where name = 'neu' and settings = 'x'"), 1);
    // U1 and U2 still have "s": the second Post went by all the values of the new row and not by
    // its setting alone.
    EXPECT_EQ(Count("select count(*) from users where settings = 's'"), 2);
}

// A TEST_P test runs only if its suite is instantiated, and gtest goes by the name of the suite.
// Deriving from ADODataSet passes on the helpers, not its tests or its instantiation, so this
// suite needs a line of its own.
KL_INSTANTIATE_DB_TESTS(ADODataSetWriteBack);

TEST_P(ADODataSet, PostingARowThatIsGoneFailsInsteadOfReportingSuccess)
{
    CreateTimes();
    InsertTime(Guid1, "eins", 10);
    auto ds = OpenSQL("select * from times");
    // Empties the table while the dataset still holds the row, so the update and the delete below
    // both hit no row at all.
    Conn->Execute("delete from times");
    ds->Edit();
    ds->FieldByName("minutes")->SetAsInteger(11);
    EXPECT_THROW(ds->Post(), EDatabaseError);
    // The failed Post keeps the edit open, so the entered value is still there and the caller
    // decides whether to try again or cancel.
    EXPECT_EQ(ds->State(), dsEdit);
    ds->Cancel();
    EXPECT_THROW(ds->Delete(), EDatabaseError);
    // The failed delete leaves the row in the dataset, although the table no longer has it.
    EXPECT_EQ(ds->RecordCount(), 1);
}

TEST_P(ADODataSet, QueriesOfSeveralTablesCanBeReadButNotWritten)
{
    CreateTimes();
    InsertTime(Guid1, "eins", 10);
    Conn->Execute("create table users (user_nr varchar(38), name varchar(20))");
    // The users table is empty; the left join still gives the row of times, with NULL as the name.
    auto ds = OpenSQL("select t.minutes, u.name from times t left join users u on u.user_nr = t.times_nr");
    EXPECT_EQ(ds->RecordCount(), 1);
    // Edit and setting a field go through; the refusal comes with Post, when a table to write to
    // is needed.
    ds->Edit();
    ds->Fields(0)->SetAsInteger(5);
    EXPECT_THROW(ds->Post(), EDatabaseError);
    ds->Cancel();

    // Unless the caller names the table.
    auto one = OpenSQL("select times_nr, minutes from times");
    one->SetUpdateTable("times");
    one->Edit();
    one->FieldByName("minutes")->SetAsInteger(6);
    one->Post();
    EXPECT_EQ(Scalar("select minutes from times").toInt(), 6);
}

TEST_P(ADODataSet, ParametersAreBoundPositionallyOrByName)
{
    CreateTimes();
    // The value closes a quote, ends a statement and opens a comment. As a bound parameter it is
    // nothing but text: it is stored as it stands, and the query below finds the row by the very
    // same value.
    const QString hostile = "O'Brien'); delete from times; --";
    const QDateTime when = DateTimeToQDateTime(EncodeDateTime(2012, 1, 2, 13, 5, 9, 0));
    EXPECT_EQ(Conn->Execute("insert into times (times_nr, comment, starttime, active, price) values (?, ?, ?, ?, ?)",
                            {Guid1, hostile, when, true, QVariant::fromValue(Currency::FromRaw(123456))}),
              1);
    InsertTime(Guid2, "zwei", 20);

    // Named values are held in a TParameters of their own and handed over with the statement,
    // while the list form above fills the question marks in order.
    TParameters named;
    named.AddParameter("c", "neu");
    named.AddParameter("id", Guid2);
    EXPECT_EQ(Conn->Execute("update times set comment = :c where times_nr = :id", named), 1);
    // Found rows count, also when the values stay as they were.
    EXPECT_EQ(Conn->Execute("update times set minutes = 20 where times_nr = ?", {Guid2}), 1);
    // Without a condition both rows count, whatever factor held before.
    EXPECT_EQ(Conn->Execute("update times set factor = 0"), 2);

    TADOQuery q;
    q.SetConnection(Conn.get());
    q.SetCommandText("select times_nr, price from times where comment = :c and starttime = :t and active = :a");
    q.Parameters().AddParameter("c", hostile);
    q.Parameters().AddParameter("t", when);
    q.Parameters().AddParameter("a", true);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    // Comparing the raw integer shows that no digit was lost; a comparison of floating-point
    // values could hide a rounding.
    EXPECT_EQ(q.FieldByName("price")->AsCurrency().Raw(), 123456);
    // The parameter was added as "c", so names are found without regard to case. An unknown name
    // throws and does not create a parameter.
    EXPECT_EQ(q.Parameters().ParamByName("C").Value.toString(), hostile);
    EXPECT_THROW(q.Parameters().ParamByName("x"), EDatabaseError);

    q.Close();
    q.SetCommandText("delete from times where times_nr = ?");
    // Takes out the three named parameters, so that the one question mark of the new text meets
    // exactly one value.
    q.Parameters().Clear();
    q.Parameters().AddValues({Guid2});
    // The number of rows hit is both the result of the call and readable afterwards from
    // RowsAffected.
    EXPECT_EQ(q.ExecSQL(), 1);
    EXPECT_EQ(q.RowsAffected(), 1);
    EXPECT_EQ(Scalar("select count(*) from times").toInt(), 1);
}

// A value pasted into a text can never add a statement: one text is one statement.
TEST_P(ADODataSet, OneTextNeverRunsSeveralStatements)
{
    Conn->Execute("create table victim (victim_nr varchar(38))");
    Conn->Execute("insert into victim values ('x')");
    // The first part alone would be a valid update. The whole text has to be refused before any of
    // it runs, which the value "x" read further below proves.
    EXPECT_THROW(Conn->Execute("update victim set victim_nr='a' where victim_nr = 'x'; drop table victim; -- '"),
                 EDatabaseError);
    EXPECT_THROW(OpenSQL("select 1 as a; drop table victim"), EDatabaseError);
    // Statements run through a query object take another path than Conn->Execute and the opening
    // of a dataset, so the rule is checked there as well.
    TADOQuery q;
    q.SetConnection(Conn.get());
    q.SetCommandText("delete from victim; drop table victim");
    EXPECT_THROW(q.ExecSQL(), EDatabaseError);
    EXPECT_EQ(Scalar("select victim_nr from victim").toString(), "x");

    // Also on a connection of its own, and after a reconnect.
    TADODataSet own;
    // Given a connection string, the dataset opens a connection itself and does not use Conn. The
    // rule must come with each connection and not from a setting made once on the shared one.
    own.SetConnectionString(Db->ConnectionString());
    own.SetCommandText("select 1 as a; drop table victim");
    EXPECT_THROW(own.Open(), EDatabaseError);
    Conn->Close();
    Conn->Open();
    EXPECT_THROW(Conn->Execute("select 1; drop table victim"), EDatabaseError);
    // The count would throw if the table had been dropped on any of these ways.
    EXPECT_EQ(Scalar("select count(*) from victim").toInt(), 1);
}

// A dataset opened again binds the parameters of its new text, and only those.
TEST_P(ADODataSet, AReusedDataSetBindsExactlyTheParametersOfItsText)
{
    CreateTimes();
    InsertTime(Guid1, "eins", 10);
    InsertTime(Guid2, "zwei", 20);
    TADODataSet ds;
    ds.SetConnection(Conn.get());
    ds.SetCommandText("select minutes from times where times_nr = ?");
    ds.Parameters().AddValues({Guid1});
    ds.Open();
    EXPECT_EQ(ds.Fields(0)->AsInteger(), 10);
    ds.Close();
    ds.Open();   // the same text keeps its parameters
    EXPECT_EQ(ds.Fields(0)->AsInteger(), 10);

    ds.Close();
    // The new text has no placeholder, so the value left from the old one must be gone; bound
    // along with it, it would be one value too many.
    ds.SetCommandText("select count(*) from times");
    ds.Open();
    EXPECT_EQ(ds.Fields(0)->AsInteger(), 2);

    ds.Close();
    ds.SetCommandText("select minutes from times where minutes > ?");
    // Added to an empty list, since setting the new text dropped the old values. Were Guid1 still
    // in front, it would take the only placeholder and 15 would have none.
    ds.Parameters().AddValues({15});
    ds.Open();
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.Fields(0)->AsInteger(), 20);

    // A placeholder without a value is an error, not NULL.
    ds.Close();
    ds.SetCommandText("select minutes from times where times_nr = ?");
    // Setting the text has dropped the 15 and nothing was added since. Bound as NULL instead, the
    // condition would fit no row, and the mistake would look like an empty result or, for the
    // delete below, like a success.
    EXPECT_THROW(ds.Open(), EDatabaseError);
    EXPECT_THROW(Conn->Execute("delete from times where times_nr = ?"), EDatabaseError);
    EXPECT_EQ(Scalar("select count(*) from times").toInt(), 2);
}

TEST_P(ADODataSet, OnlyTheOutermostTransactionCommitsAndAnInnerRollbackIsNotLost)
{
    CreateTimes();
    // A commit without an open transaction is an error and not silently ignored.
    EXPECT_THROW(Conn->CommitTrans(), EDatabaseError);

    // BeginTrans returns the depth of nesting, 1 for the outermost call and 2 for the one inside
    // it.
    EXPECT_EQ(Conn->BeginTrans(), 1);
    EXPECT_EQ(Conn->BeginTrans(), 2);
    InsertTime(Guid1, "eins", 1);
    // An inner commit only goes back one level. The transaction stays open, and the rollback after
    // it still removes the row that was "committed" here.
    Conn->CommitTrans();
    EXPECT_TRUE(Conn->InTransaction());
    Conn->RollbackTrans();
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Scalar("select count(*) from times").toInt(), 0);

    Conn->BeginTrans();
    InsertTime(Guid1, "eins", 1);
    Conn->CommitTrans();
    EXPECT_EQ(Scalar("select count(*) from times").toInt(), 1);

    Conn->BeginTrans();
    Conn->BeginTrans();
    InsertTime(Guid2, "zwei", 2);
    // The inner rollback cannot be undone by the outer level: the commit that follows throws, ends
    // the transaction and stores nothing. The count stays 1, the row of Guid1 from the block
    // before.
    Conn->RollbackTrans();
    EXPECT_THROW(Conn->CommitTrans(), EDatabaseError);
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Scalar("select count(*) from times").toInt(), 1);
}

TEST_P(ADODataSet, DriverErrorsCarryTheDriversTextAndCode)
{
    try {
        Conn->Execute("select * from nosuchtable");
        // Reached only if the statement threw nothing.
        FAIL();
    } catch (const EADOError& e) {
        EXPECT_TRUE(e.Message().contains("nosuchtable")) << e.Message().toStdString();
        EXPECT_FALSE(e.NativeCode().isEmpty());
        if (MySQL()) {
            // 1146 is the server's own number for a table that does not exist, so the code comes
            // through unchanged.
            EXPECT_EQ(e.NativeCode(), "1146");
        }
    }
    TADODataSet ds;
    ds.SetConnection(Conn.get());
    ds.SetCommandText("selec 1");
    EXPECT_THROW(ds.Open(), EADOError);
    // A failed Open leaves the dataset closed, so the same object can take the next text and try
    // again.
    EXPECT_FALSE(ds.Active());
    CreateTimes();
    ds.SetCommandText("delete from times");
    EXPECT_THROW(ds.Open(), EDatabaseError);   // no rows to show
    ds.SetCommandText("");
    EXPECT_THROW(ds.Open(), EDatabaseError);
    // Has neither a connection nor a connection string; opening it must throw an error of the
    // usual kind.
    TADODataSet unbound;
    unbound.SetCommandText("select 1");
    EXPECT_THROW(unbound.Open(), EDatabaseError);
}

// A reading dataset checks its text before anything runs: a text that changes
// data is refused even when it would give rows, and nothing of it happens.
TEST_P(ADODataSet, ATextThatDoesNotReadIsRefusedBeforeItRuns)
{
    Conn->Execute("create table victim (victim_nr varchar(38), n int)");
    // The single row with n = 0 is what the loop watches. An update would change the first count,
    // an insert the second and a delete both.
    Conn->Execute("insert into victim values ('x', 0)");
    QTemporaryDir dir;
    // The directory is new and empty, so a file found there later can only come from one of the
    // texts below.
    const QString outfile = dir.filePath("out.txt");
    // The texts differ in how the change is hidden from a look at the first word: behind comments,
    // in brackets, in a comment that MySQL executes, or in a select that writes to a file or a
    // variable. The ones with "returning" would even bring rows, so the presence of a result does
    // not make a text a read.
    QStringList texts = {
        "update victim set n = 1",
        "delete from victim returning victim_nr",
        "update victim set n = 2 returning n",
        "/*!update victim set n = 3*/",
        " -- a comment\n insert into victim values ('y', 5)",
        "# a comment\ndelete from victim",
        "(delete from victim)",
        "select n into outfile '" + outfile + "' from victim",
        "select 1 into @a",
    };
    if (MySQL())   // a comment elsewhere, a statement there
        texts << "/*M!update victim set n = 4*/ select 1";
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_THROW(OpenSQL(text), EDatabaseError);
        EXPECT_EQ(Scalar("select count(*) from victim where n = 0").toInt(), 1);
        EXPECT_EQ(Scalar("select count(*) from victim").toInt(), 1);
    }
    // An export to a file changes no row, so the two counts could not notice it.
    EXPECT_FALSE(QFile::exists(outfile));
    // With bound values, and once its text was run as a statement.
    TADODataSet bound;
    bound.SetConnection(Conn.get());
    bound.SetCommandText("delete from victim where n = ? returning victim_nr");
    // The value 0 fits the existing row, so the delete would really remove it if it ran.
    bound.Parameters().AddValues({0});
    EXPECT_THROW(bound.Open(), EDatabaseError);
    EXPECT_EQ(Scalar("select count(*) from victim").toInt(), 1);

    // Reads behind comments (and on MariaDB in brackets) still read.
    QStringList reads = {"/* c */ select n from victim", "-- c\nselect n from victim"};
    if (MySQL())
        reads << "(select n from victim) union (select 7)";
    for (const QString& text : reads) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(OpenSQL(text)->FieldByName("n")->AsInteger(), 0);
    }
}

// Texts from outside read in a transaction that cannot write: a function that
// writes fails there, and the connection is as it was afterwards.
TEST_P(ADODataSet, AReadOnlyReadWritesNothingAndLeavesTheConnectionAsItWas)
{
    Conn->Execute("create table victim (victim_nr varchar(38))");
    // Each call uses a new dataset that is gone when the call returns or throws. What the later
    // statements find is therefore the state of the connection alone.
    auto readOnly = [&](const QString& SQL) {
        TADODataSet ds;
        ds.SetConnection(Conn.get());
        ds.ReadOnlyTransaction = true;
        ds.SetCommandText(SQL);
        ds.Open();
        return ds.RecordCount();
    };
    EXPECT_EQ(readOnly("select * from victim"), 0);
    if (MySQL()) {
        // A select that calls this function writes, though its text looks like a pure read; only
        // the read-only transaction can stop it. The semicolons inside begin and end belong to the
        // one statement and do not count as several.
        Conn->Execute("create function kl_write() returns int modifies sql data "
                      "begin insert into victim values ('w'); return 1; end");
        EXPECT_THROW(readOnly("select kl_write() as x"), EDatabaseError);
        EXPECT_EQ(Scalar("select count(*) from victim").toInt(), 0);
        // The same text in an ordinary dataset does insert its row, which shows that the failure
        // before came from the read-only mode and not from the function.
        EXPECT_EQ(Scalar("select kl_write() as x").toInt(), 1) << "an ordinary read is not held back";
        EXPECT_EQ(Scalar("select count(*) from victim").toInt(), 1);
        // A read-only read cannot be part of a transaction that may write.
        Conn->BeginTrans();
        EXPECT_THROW(readOnly("select * from victim"), EDatabaseError);
        Conn->RollbackTrans();
    } else {
        QSqlQuery q(Conn->Database());
        ASSERT_TRUE(q.exec("pragma query_only") && q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
    }
    // A real write is the final proof that nothing of the read-only mode is left; the check after
    // it makes sure no transaction was left open either.
    Conn->Execute("insert into victim values ('after')");
    EXPECT_EQ(Scalar("select count(*) from victim where victim_nr = 'after'").toInt(), 1);
    EXPECT_FALSE(Conn->InTransaction());
}

TEST_P(ADODataSet, ListsTablesAndFieldsAndReopensWithTheSameFields)
{
    CreateTimes();
    EXPECT_TRUE(Conn->GetTableNames().contains("times"));
    EXPECT_EQ(Conn->GetFieldNames("times"), (QStringList{"times_nr", "comment", "minutes", "factor", "starttime",
                                                         "active", "price", "note", "picture"}));
    // An unknown table gives an empty list and no exception.
    EXPECT_TRUE(Conn->GetFieldNames("nosuch").isEmpty());

    InsertTime(Guid1, "eins", 10);
    auto ds = OpenSQL("select minutes from times");
    // The pointer is kept across Close and Open: reopening with the same text must reuse the field
    // objects and only fill them with new values, so that code holding a TField stays valid.
    TField* minutes = ds->FieldByName("minutes");
    ds->Close();
    Conn->Execute("update times set minutes = 11");
    ds->Open();
    EXPECT_EQ(ds->FieldByName("minutes"), minutes);
    EXPECT_EQ(minutes->AsInteger(), 11);
}

TEST_P(ADODataSet, ADataSetMayOpenItsOwnConnection)
{
    CreateTimes();
    InsertTime(Guid1, Umlauts, 10);
    TADODataSet ds;
    ds.SetConnectionString(Db->ConnectionString());
    EXPECT_EQ(ds.ConnectionString(), Db->ConnectionString());
    ds.SetCommandText("select * from times");
    ds.Open();
    EXPECT_EQ(ds.FieldByName("comment")->AsString(), Umlauts);
    ds.Edit();
    ds.FieldByName("minutes")->SetAsInteger(12);
    ds.Post();
    // Scalar reads through Conn, a connection other than the dataset's own, so the new value must
    // have been committed and not just held by the writer.
    EXPECT_EQ(Scalar("select minutes from times").toInt(), 12);
}

TEST_P(ADODataSet, CloseAndOpenReconnect)
{
    CreateTimes();
    int connects = 0, disconnects = 0;
    // The handlers are set while the connection is already open, so they count only the Close and
    // the Open that follow, one each.
    Conn->AfterConnect = [&](TADOConnection*) { ++connects; };
    Conn->AfterDisconnect = [&](TADOConnection*) { ++disconnects; };
    Conn->Close();
    EXPECT_FALSE(Conn->Connected());
    EXPECT_EQ(Conn->DriverName(), "");
    Conn->Open();
    EXPECT_EQ(Conn->DriverName(), MySQL() ? "QMYSQL" : "QSQLITE");
    // The table is still there after the reconnect, so the test database outlives a single
    // connection.
    EXPECT_EQ(Scalar("select count(*) from times").toInt(), 0);
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(disconnects, 1);
}

// Each row is handed over on its own, with the same typed fields, a
// column typed by its values (an expression on SQLite) by the first row's,
// and none is kept.
TEST_P(ADODataSet, EachRowHandsOverEveryRowWithoutKeepingThem)
{
    CreateTimes();
    InsertTime(Guid1, "erste", 5);
    InsertTime(Guid2, Umlauts, 7);
    Conn->Execute("update times set starttime = ? where times_nr = ?",
                  {QDateTime(QDate(2024, 3, 1), QTime(8, 30)), Guid2});
    TADODataSet ds;
    ds.SetConnection(Conn.get());
    // The starttime of the first row is NULL, and "twice" is an expression without a declared
    // column type. Ordering by minutes puts the row with 5 before the one with 7.
    ds.SetCommandText("select comment, minutes, starttime, minutes * 2 as twice from times order by minutes");
    // Takes copies of all values, because the row is no longer to be had once the callback
    // returns.
    struct TSeen {
        QString Comment;
        int Minutes;
        TDateTime Start;
        TFieldType TwiceType;
        int Twice;
        int Count;
    };
    std::vector<TSeen> Seen;
    const TField* First = nullptr;
    ds.EachRow = [&](TDataSet* D) {
        if (!First)
            First = D->FieldByName("comment");
        // The field objects stay the same from row to row and only their contents change, so a
        // reader can look them up once.
        EXPECT_EQ(D->FieldByName("comment"), First);
        Seen.push_back({D->FieldByName("comment")->AsString(), D->FieldByName("minutes")->AsInteger(),
                        D->FieldByName("starttime")->AsDateTime(), D->FieldByName("twice")->DataType(),
                        D->FieldByName("twice")->AsInteger(), D->RecordCount()});
    };
    ds.Open();
    // The callback runs inside Open, so both rows have been seen by now. The ASSERT also keeps the
    // indexing below within bounds.
    ASSERT_EQ(Seen.size(), 2u);
    EXPECT_EQ(Seen[0].Comment, "erste");
    EXPECT_EQ(Seen[0].Minutes, 5);
    EXPECT_EQ(Seen[0].Start, 0);
    EXPECT_EQ(Seen[1].Comment, Umlauts);
    EXPECT_EQ(Seen[1].Minutes, 7);
    EXPECT_EQ(Seen[1].Start, EncodeDateTime(2024, 3, 1, 8, 30, 0, 0));
    EXPECT_EQ(Seen[1].Twice, 14);
    // Only sameness is checked, since the type of the expression may differ between the databases.
    // The first row fixes it for the second.
    EXPECT_EQ(Seen[1].TwiceType, Seen[0].TwiceType);
    // During a callback the dataset counts just the row at hand, not the size of the result.
    EXPECT_EQ(Seen[0].Count, 1);
    // Afterwards the dataset is open but holds no row: reading it in a loop as well would give
    // nothing.
    EXPECT_TRUE(ds.Active());
    EXPECT_TRUE(ds.IsEmpty());
}

// A row handed to EachRow reads as the same row of a dataset that keeps
// its rows: each field's type, nullness and value, for every kind of
// column, NULLs and limits among them, also when the rows are streamed.
// On MariaDB the first table has only columns that a long list reads from
// the server's text; the second adds others, which the driver reads for
// the whole statement (a streamed result is given up for it first).
TEST_P(ADODataSet, EachRowReadsEveryColumnAsAKeptRead)
{
    // Each Insert has exactly one question mark, filled with Umlauts below, and Rows says how many
    // rows it brings.
    struct TTable {
        const char* Create;
        const char* Insert;
        size_t Rows;
    };
    // Every table has a row full of NULLs, and the first MySQL one also a row of empty texts and
    // zeros, so that an empty value cannot pass for NULL. The numbers go to the edge of their
    // types, such as 4294967295 for INT UNSIGNED and 18446744073709551615 for BIGINT UNSIGNED.
    const std::vector<TTable> Tables = MySQL()
        ? std::vector<TTable>{
              {"create table t (k varchar(38), i INT, u INT UNSIGNED, b BIGINT, s SMALLINT, y YEAR, flag TINYINT(1), "
               "tiny TINYINT(4), d DOUBLE, f FLOAT, c CHAR(3), note LONGTEXT, dt DATETIME, day DATE, ts TIMESTAMP NULL)",
               "insert into t values ('a', -2147483648, 4294967295, -9223372036854775807, -5, 2024, 1, -7, 1.5e300, "
               "0.25, 'xyz', ?, '2024-03-31 02:30:00', '1899-12-30', '2024-01-02 13:05:09'), "
               "(null, null, null, null, null, null, null, null, null, null, null, null, null, null, null), "
               "('', 0, 0, 0, 0, 1901, 0, 0, -0.5, 0, '', '', '2024-03-01 08:30:15.5', '9999-12-31', null)", 3},
              {"create table t2 (k varchar(38), price DECIMAL(19,4), big DECIMAL(30,10), ub BIGINT UNSIGNED, bits BIT(1), "
               "at TIME, data BLOB, raw VARBINARY(8))",
               "insert into t2 values (?, 12.3456, 123456789.0123456789, 18446744073709551615, b'1', '08:30:00', 'bytes', "
               "'ab'), (null, null, null, null, null, null, null, null)", 2}}
        : std::vector<TTable>{
              {"create table t (k varchar(38), i INTEGER, b BIGINT, flag BOOLEAN, d DOUBLE, price MONEY, note LONGTEXT, "
               "dt DATETIME, data BLOB)",
               "insert into t values ('a', -2147483648, -9223372036854775807, 1, 1.5e300, 12.3456, ?, "
               "'2024-01-02 13:05:09', x'0102'), (null, null, null, null, null, null, null, null, null)", 2}};
    for (const TTable& T : Tables) {
        SCOPED_TRACE(T.Create);
        Conn->Execute(T.Create);
        Conn->Execute(T.Insert, {Umlauts});
        // The third word of the create statement is the table's name: "create table t2 (k ..."
        // gives "t2".
        const QString Select = QStringLiteral("select * from ") + QString::fromLatin1(T.Create).section(' ', 2, 2);
        std::vector<std::vector<std::tuple<TFieldType, bool, QVariant>>> Kept, Each;
        auto Row = [](TDataSet* D) {
            std::vector<std::tuple<TFieldType, bool, QVariant>> R;
            for (int i = 0; i < D->FieldCount(); ++i)
                R.emplace_back(D->Fields(i)->DataType(), D->Fields(i)->IsNull(), D->Fields(i)->Value());
            return R;
        };
        // The kept read is the yardstick. This dataset stays open during the comparison, because
        // the messages take the column names from its fields.
        auto ds = OpenSQL(Select);
        for (; !ds->Eof(); ds->Next())
            Kept.push_back(Row(ds.get()));
        ASSERT_EQ(Kept.size(), T.Rows);
        for (const bool Stream : {false, true}) {
            SCOPED_TRACE(Stream ? "streamed" : "fetched first");
            // Without this the streamed pass would add its rows to those of the pass before.
            Each.clear();
            TADODataSet each;
            each.SetConnection(Conn.get());
            each.SetCommandText(Select);
            each.StreamEachRow = Stream;
            each.EachRow = [&](TDataSet* D) { Each.push_back(Row(D)); };
            each.Open();
            // Must stop the test on a difference, as the loops below index both lists by the rows
            // and columns of the kept one.
            ASSERT_EQ(Each.size(), Kept.size());
            for (size_t r = 0; r < Kept.size(); ++r)
                for (size_t c = 0; c < Kept[r].size(); ++c) {
                    SCOPED_TRACE(testing::Message() << "row " << r << ", column " << ds->Fields(int(c))->FieldName().toStdString());
                    EXPECT_EQ(std::get<0>(Each[r][c]), std::get<0>(Kept[r][c]));
                    EXPECT_EQ(std::get<1>(Each[r][c]), std::get<1>(Kept[r][c]));
                    EXPECT_EQ(std::get<2>(Each[r][c]), std::get<2>(Kept[r][c]))
                        << std::get<2>(Each[r][c]).toString().toStdString() << " / "
                        << std::get<2>(Kept[r][c]).toString().toStdString();
                }
        }
    }
}

// A streamed read that its reader leaves at the first row leaves the
// connection free for the next statement, and a second read streams all
// the rows again.
TEST_P(ADODataSet, AStreamedReadLeftEarlyLeavesTheConnectionFree)
{
    CreateTimes();
    // Enough rows that many are still unread when the first callback throws.
    for (int I = 0; I < 300; ++I)
        InsertTime(QStringLiteral("K%1").arg(I), QStringLiteral("Zeile %1").arg(I), I);
    auto Read = [&](const std::function<void(TDataSet*)>& Row) {
        TADODataSet D;
        D.SetConnection(Conn.get());
        D.SetCommandText("select times_nr, comment, minutes from times order by minutes");
        D.StreamEachRow = true;
        D.EachRow = Row;
        D.Open();
    };
    // An exception from the callback comes out of Open to the caller. The dataset is destroyed on
    // the way, and with it the unread rest of the result must be given up, or the count in the
    // next line could not run.
    EXPECT_THROW(Read([](TDataSet*) { throw EDatabaseError(QStringLiteral("genug")); }), EDatabaseError);
    EXPECT_EQ(Scalar("select count(*) from times").toInt(), 300);
    int Rows = 0, Sum = 0;
    Read([&](TDataSet* D) {
        ++Rows;
        Sum += D->Fields(2)->AsInteger();
    });
    EXPECT_EQ(Rows, 300);
    // The minutes run from 0 to 299 and add up to 44850, so no row is missing or handed over
    // twice.
    EXPECT_EQ(Sum, 299 * 300 / 2);
}

KL_INSTANTIATE_DB_TESTS(ADODataSet);

TEST(ADODataSetSQLite, ColumnsWithoutDeclaredTypeTakeTheTypeOfTheirValues)
{
    // Declared before the connection and so destroyed after it.
    kl::test::TestDatabase db(TestDbKind::SQLite);
    auto conn = db.Connect();
    conn->Execute("create table t (t_nr varchar(38), d DATETIME, f DECIMAL(19,4), big BIGINT, flag BOOLEAN)");
    conn->Execute("insert into t values ('a', '2012-01-02 13:05:09', 1.5, 5000000000, 1), "
                  "('b', '2013-02-03T08:00:00.250', 2, 1, 0)");
    TADODataSet ds;
    ds.SetConnection(conn.get());
    // Only d and flag are plain columns with a declared type; for the expressions the value
    // decides. The aggregates make a single row of the two, and d and flag are checked for their
    // type only, since SQLite may take their values from either row.
    ds.SetCommandText("select count(*) as anzahl, max(d) as latest, sum(f) as total, max(big) as big, "
                      "'x' || t_nr as label, null as nix, d, flag from t");
    ds.Open();
    struct Expected { const char* name; TFieldType type; };
    // The count of 2 reads as ftInteger, while 5000000000 is beyond the 32-bit limit of 2147483647
    // and becomes ftLargeint. A NULL gives no hint of a type and falls back to ftWideString.
    for (const Expected& e : {Expected{"anzahl", ftInteger}, Expected{"latest", ftDateTime}, Expected{"total", ftFloat},
                              Expected{"big", ftLargeint}, Expected{"label", ftWideString},
                              Expected{"nix", ftWideString}, Expected{"d", ftDateTime}, Expected{"flag", ftBoolean}})
        EXPECT_EQ(ds.FieldByName(e.name)->DataType(), e.type) << e.name;
    EXPECT_EQ(ds.FieldByName("anzahl")->AsInteger(), 2);
    // The later value is written with a T and milliseconds, so this form too must be recognised as
    // a date-time, with its 250 ms kept.
    EXPECT_DOUBLE_EQ(ds.FieldByName("latest")->AsDateTime(), EncodeDateTime(2013, 2, 3, 8, 0, 0, 250));
    EXPECT_EQ(ds.FieldByName("total")->AsFloat(), 3.5);
    EXPECT_EQ(ds.FieldByName("big")->AsLargeInt(), 5000000000LL);
    EXPECT_TRUE(ds.FieldByName("nix")->IsNull());

    // A text that is no date-time in a DATETIME column reads as NULL, and the row still comes.
    conn->Execute("insert into t (t_nr, d) values ('c', 'kein Datum')");
    ds.SetCommandText("select d from t where t_nr = 'c'");
    ds.Close();
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_TRUE(ds.Fields(0)->IsNull());
}

// Every opening of a connection brings the names' collation, for reads and
// statements alike.
TEST(ADODataSetSQLite, TheConnectionOrdersNamesTheGermanWay)
{
    kl::test::TestDatabase db(TestDbKind::SQLite);
    auto conn = db.Connect();
    conn->Execute("create table t (name varchar(80))");
    conn->Execute("insert into t values ('Verlag'), (?), ('tischlerei'), (null)",
                  {QString::fromUtf8("Übersetzungsbüro")});
    const QString order = QStringLiteral(" order by name collate ") + QLatin1String(SQLiteNameCollation);
    // SQLite knows a collation only on the connection that registered it. The second round runs
    // after Close and Open and fails if it is not registered again.
    for (int round = 0; round < 2; ++round) {
        TADODataSet ds;
        ds.SetConnection(conn.get());
        ds.SetCommandText("select name from t" + order);
        ds.Open();
        QStringList names;
        for (; !ds.Eof(); ds.Next())
            names << ds.Fields(0)->AsString();
        // The NULL sorts first and reads as an empty text. By bytes "Verlag" would come before
        // "tischlerei" and the Ü last of all; here case does not matter and Ü stands with U,
        // between t and V.
        EXPECT_EQ(names, QStringList({"", "tischlerei", QString::fromUtf8("Übersetzungsbüro"), "Verlag"}));
        // Uses the collation in a statement that is run and not read. The round is part of the
        // name, because the table of the first round is still there in the second.
        conn->Execute("create table c" + QString::number(round) + " as select name from t" + order);
        conn->Close();
        conn->Open();
    }
}

TEST(ADODataSetSQLite, AFileThatCannotBeOpenedGivesTheDriversError)
{
    TADOConnection conn;
    // SQLite creates a missing file but not a missing directory, so this path cannot be opened.
    conn.SetConnectionString("Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;Database=/nonexistent-dir/x/kl.db");
    try {
        conn.Open();
        FAIL();
    } catch (const EADOError& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    EXPECT_FALSE(conn.Connected());
}

// The table to write to is worked out from the text alone, as no dataset here has a connection. An
// empty name stands for several tables, a derived table, a union or no reading query at all, and
// with it there is no table to guess at.
TEST(UpdateTable, IsTheOneTableTheQueryReads)
{
    struct Case { const char* sql; const char* table; };
    // The word "from" must not mislead when it stands in a string, a comment or a subselect of the
    // select list. Quotes of all three styles are taken off the name, while a prefix as in
    // kl.times stays on.
    const Case cases[] = {
        {"select * from times", "times"},
        {"SELECT t.* FROM times t WHERE t.user_nr = '{x}' ORDER BY 1", "times"},
        {"select a, (select max(b) from other) as m from projects as p where a = 1", "projects"},
        {"select * from `users` where name = 'from x join y'", "users"},
        {"select * from \"system\";", "system"},
        {"select * from [documents] -- from z", "documents"},
        {"select * from kl.times", "kl.times"},
        {"select * from times t, users u", ""},
        {"select * from times join users on 1 = 1", ""},
        {"select * from times t left outer join users u on u.user_nr = t.user_nr", ""},
        {"select * from (select * from times) x", ""},
        {"select a from times union select a from users", ""},
        {"update times set a = 1", ""},
        {"select 1", ""},
    };
    for (const Case& c : cases) {
        TADODataSet ds;
        ds.SetCommandText(c.sql);
        EXPECT_EQ(ds.UpdateTable(), c.table) << c.sql;
    }
    TADODataSet ds;
    ds.SetCommandText("select * from a join b");
    // A name set by the caller wins over the text, which by itself would give an empty name
    // because of the join.
    ds.SetUpdateTable("a");
    EXPECT_EQ(ds.UpdateTable(), "a");
}

} // namespace
