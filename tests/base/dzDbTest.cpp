// SQL dialects and the SQL execution layer.
#include "base/dzDb.h"
#include "base/dzSQLMacros.h"

#include "base/dzDialogHook.h"
#include "rtl/Classes.h"
#include "rtl/Currency.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "support/BaseFixtures.h"
#include "support/TestDatabases.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace kl;
using kl::test::DialectScope;
using kl::test::DialogRecorder;
using kl::test::TestDbKind;

namespace {

// Chosen for its small parts: one-digit month, day, minute and second show missing zeros, and the
// 45 milliseconds show which dialects keep them and how they are padded.
const TDateTime Sample = EncodeDateTime(2012, 1, 2, 13, 5, 9, 45);

// A date-time field, or a text field holding a date-time, as yyyy-mm-dd hh:nn:ss.
QString IsoText(const TField* Field)
{
    // SQLite has no date type of its own and hands dates back as text, so AsDateTime has to accept
    // both forms for the tests to compare one result on both databases.
    return FormatDateTime("yyyy-mm-dd hh:nn:ss", Field->AsDateTime());
}

} // namespace

// ------------------------------------------------------------------ dialect

TEST(DzDbDialect, TypeFromConnectionString)
{
    struct Case { const char* S; TADODatabaseType Want; };
    // The order of the tests inside the function matters. MSDASQL with "SQLite" in its exact case
    // is SQLite, but with "sqlite3" the same provider falls through to MySQL. A text that matches
    // nothing, even an empty one, gives adtConnectionString.
    const Case Cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb", adtAccess},
        {"Provider=microsoft.jet.oledb.4.0;Data Source=x.mdb", adtConnectionString},  // case-sensitive
        {"Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;Database=x.db", adtSQLite},
        {"Provider=MSDASQL.1;Driver=sqlite3;Database=x.db", adtMySQL},
        {"Provider=MSDASQL.1;Driver={MySQL ODBC 5.1 Driver};Server=h", adtMySQL},
        {"Provider=OleMySql.MySqlSource.1;Data Source=h", adtMySQL},
        {"Provider=OraOLEDB.Oracle;Data Source=orcl", adtOracle},
        {"Provider=SQLOLEDB.1;Data Source=srv", adtMSSQL},
        {"Provider=Jet.OLEDB;Driver=MSDASQL;SQLite", adtAccess},  // the first test decides
        {"DSN=kelvo", adtConnectionString},
        {"", adtConnectionString},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(DatabaseTypeFromConnectionString(QString::fromUtf8(C.S)), C.Want) << C.S;

    TADOConnection Conn;
    Conn.SetConnectionString("Provider=SQLOLEDB.1;Data Source=srv");
    EXPECT_EQ(DatabaseTypeOfConnection(&Conn), adtMSSQL);
    TADODataSet Own;
    Own.SetConnectionString("Provider=OraOLEDB.Oracle");
    EXPECT_EQ(DatabaseTypeOfDataSet(&Own), adtOracle);
    // The data set still had a connection string of its own for Oracle; once a connection is
    // assigned, that connection decides the dialect.
    Own.SetConnection(&Conn);
    EXPECT_EQ(DatabaseTypeOfDataSet(&Own), adtMSSQL);
}

TEST(DzDbDialect, TypeNames)
{
    // Three types share one fallback text, so the name is fit for display but cannot be turned
    // back into a type.
    const std::pair<TADODatabaseType, const char*> Cases[] = {
        {adtAccess, "MS-Access"}, {adtMSSQL, "MS-SQL"},  {adtMySQL, "MySQL"},
        {adtOracle, "Oracle"},    {adtSQLite, "SQLite"}, {adtMSSQLCS, "unkown"},
        {adtFirebird, "unkown"},  {adtConnectionString, "unkown"},
    };
    for (const auto& [T, Name] : Cases)
        EXPECT_EQ(DatabaseTypeName(T), QString::fromUtf8(Name));
}

TEST(DzDbDialect, DateTimeLiteralPerDialect)
{
    struct Case { TADODatabaseType T; TDateTime Value; const char* Want; };
    // Access gets the date as a number of days: 40910 is 2 January 2012 and .5452435764 the part
    // of the day at 13:05:09.045. For SQL Server the milliseconds need three digits, 45 as 045, or
    // they would be read as 450. Dialects without a literal give an empty text.
    const Case Cases[] = {
        {adtAccess, Sample, "40910.5452435764"},
        {adtMSSQL, Sample, "{ ts'2012-01-02 13:05:09.045' }"},
        {adtMSSQLCS, Sample, "{ ts'2012-01-02 13:05:09.045' }"},
        {adtMSSQL, EncodeDateTime(2012, 1, 2, 13, 5, 9, 450), "{ ts'2012-01-02 13:05:09.450' }"},
        {adtMSSQL, EncodeDateTime(1999, 12, 31, 0, 0, 0, 7), "{ ts'1999-12-31 00:00:00.007' }"},
        {adtMySQL, Sample, "'2012-01-02 13:05:09'"},
        {adtSQLite, Sample, "'2012-01-02 13:05:09'"},
        {adtOracle, Sample, " to_date('2012/01/02:13:05:09' , 'yyyy/mm/dd:hh24:mi:ss')"},
        {adtFirebird, Sample, ""},
        {adtConnectionString, Sample, ""},
    };
    // German settings: "," decimal, "." date and ":" time separators must not leak in.
    ASSERT_EQ(FormatSettings.DecimalSeparator, u',');
    for (const Case& C : Cases)
        EXPECT_EQ(SQLDateTimeLiteral(C.T, C.Value), QString::fromUtf8(C.Want)) << DatabaseTypeName(C.T).toStdString();
    EXPECT_EQ(FormatSettings.DecimalSeparator, u',');

    const DialectScope Scope(adtFirebird);
    EXPECT_EQ(SQLDateTime(Sample), QString());
    // SQLDateTime follows the global at the moment of the call, so changing it within the scope is
    // enough to change the literal.
    CurrentDatabaseType = adtMySQL;
    EXPECT_EQ(SQLDateTime(Sample), QStringLiteral("'2012-01-02 13:05:09'"));
    TADOConnection Conn;
    Conn.SetConnectionString("Provider=SQLOLEDB.1;Data Source=srv");
    // The global still says MySQL here, but SQLDateTimeFor goes by the connection it is given and
    // writes the SQL Server form.
    EXPECT_EQ(SQLDateTimeFor(&Conn, Sample), QStringLiteral("{ ts'2012-01-02 13:05:09.045' }"));
}

TEST(DzDbDialect, FloatToStrSepLeavesSettingsAlone)
{
    EXPECT_EQ(FloatToStrSep(u'.', 1.5), QStringLiteral("1.5"));
    // The separator is passed in and may be any character. The check at the end of the test makes
    // sure that the global setting was not changed on the way.
    EXPECT_EQ(FloatToStrSep(u';', -0.25), QStringLiteral("-0;25"));
    EXPECT_EQ(FloatToSQLText(40910.0), QStringLiteral("40910"));
    EXPECT_EQ(FormatSettings.DecimalSeparator, u',');
}

TEST(DzDbDialect, QuoteIdentifierAndConcat)
{
    struct Case { TADODatabaseType T; const char* Quoted; const char* Concat; };
    const Case Cases[] = {
        {adtAccess, "[a b]", "a + b + c"},
        {adtMSSQL, "[a b]", "a + b + c"},
        {adtMSSQLCS, "[a b]", "a + b + c"},
        {adtMySQL, "`a b`", "CONCAT(a,b,c)"},
        {adtOracle, "\"a b\"", "a || b || c"},
        {adtSQLite, "a b", "a || b || c"},
        {adtFirebird, "a b", ""},
        {adtConnectionString, "a b", ""},
    };
    // Neither function takes a dialect; both read CurrentDatabaseType, so each case sets its own.
    // For the last two types SQLConcat returns an empty text, which a caller must not put into a
    // statement unchecked.
    for (const Case& C : Cases) {
        const DialectScope Scope(C.T);
        SCOPED_TRACE(DatabaseTypeName(C.T).toStdString());
        EXPECT_EQ(QuoteIdentifier("a b"), QString::fromUtf8(C.Quoted));
        EXPECT_EQ(SQLConcat({"a", "b", "c"}), QString::fromUtf8(C.Concat));
    }
}

// ---------------------------------------------------------- SQL text helpers

TEST(DzDbText, AddWhereCondition)
{
    struct Case { const char* SQL; const char* Cond; const char* Want; };
    // An empty condition leaves the statement alone. Otherwise WHERE, ORDER BY and GROUP BY are
    // found in any case, and the caller's spelling of them is kept. The last case shows that no
    // blank is added before "order by" if none was there.
    const Case Cases[] = {
        {"select * from t", "", "select * from t"},
        {"select * from t", "a = 1", "select * from t WHERE (a = 1)"},
        // Inserted right after WHERE: the blank that followed it makes two.
        {"select * from t where b = 2", "a = 1", "select * from t where (a = 1) AND  b = 2"},
        // Before the blank that precedes the first of ORDER BY / GROUP BY.
        {"select * from t order by x", "a = 1", "select * from t WHERE (a = 1) order by x"},
        {"select x from t group by x order by x", "a = 1", "select x from t WHERE (a = 1) group by x order by x"},
        {"select x from t Order By x", "a=1", "select x from t WHERE (a=1) Order By x"},
        {"order by x", "a", " WHERE (a)order by x"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(AddWhereCondition(C.SQL, C.Cond), QString::fromUtf8(C.Want)) << C.SQL;
}

TEST(DzDbText, MacrosAreReplacedOutsideQuotesOnly)
{
    struct Case { const char* SQL; bool Backslash; const char* Expected; };
    // N, D and U stand in for the three literals. With the backslash flag set, \' does not end a
    // text, so the :now after it is still quoted and stays. Without it the backslash is an
    // ordinary character, the text ends at that quote, and :date behind it is replaced. A doubled
    // quote stays inside the text in either mode.
    const Case Cases[] = {
        {"update t set a = :NOW, b = :date, c = :utcnow", false, "update t set a = N, b = D, c = U"},
        {"select ':now' as a, \":date\" as b, `:utcnow` from t where c = :now", false,
         "select ':now' as a, \":date\" as b, `:utcnow` from t where c = N"},
        {"select 'it''s :now' from t where x = :date", false, "select 'it''s :now' from t where x = D"},
        {"select 'a\\':now' from t where x = :date", true, "select 'a\\':now' from t where x = D"},
        {"select 'a\\' from t where x = :date", false, "select 'a\\' from t where x = D"},
        {"where k in ('kein:now')", false, "where k in ('kein:now')"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ReplaceSQLMacroLiterals(QString::fromUtf8(C.SQL), QStringLiteral("N"), QStringLiteral("D"), QStringLiteral("U"), C.Backslash),
                  QString::fromUtf8(C.Expected))
            << C.SQL;
}

TEST(DzDbText, ReplaceOrderBy)
{
    struct Case { const char* SQL; const char* OrderBy; const char* Want; };
    // Everything from "order by" on is cut off and " order by b " is appended. The blank in front
    // of the old clause remains, hence the two blanks. An empty new order changes nothing, so this
    // function cannot be used to remove a sort order.
    const Case Cases[] = {
        {"select * from t order by a", "", "select * from t order by a"},
        {"select * from t order by a desc", "b", "select * from t  order by b "},
        {"select * from t ORDER BY a", "b, c", "select * from t  order by b, c "},
        {"select * from t", "b", "select * from t order by b "},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ReplaceOrderBy(C.SQL, C.OrderBy), QString::fromUtf8(C.Want)) << C.SQL;
}

TEST(DzDbText, FormatSQL)
{
    struct Case { const char* SQL; bool MultiLine; const char* Want; };
    // The result is meant for reading, such as the KOMMANDO line in the log of ExecSQL. Since the
    // words are replaced without regard to quotes, 'where ' becomes 'WHERE ', and running the
    // formatted text could give another result than the original.
    const Case Cases[] = {
        {"select a,b ,  c from t where x = 1 and y is null order by a", false,
         "SELECT a, b , c FROM t WHERE x = 1 AND y IS null ORDER BY a"},
        {"select a from t where x = 1 group by a order by a", true,
         "SELECT a\r\nFROM t\r\nWHERE x = 1\r\nGROUP BY a\r\nORDER BY a"},
        {"insert into t (a,b) values(1,2)", false, "INSERT into t (a, b) VALUES(1, 2)"},
        {"update t set a = 1 where b between 1 and 2", false, "UPDATE t SET a = 1 WHERE b BETWEEN 1 AND 2"},
        {"alter table t add c int", false, "ALTER TABLE t ADD c int"},
        {"select * from a join b on a.x = b.x", false, "SELECT * FROM a JOIN b ON a.x = b.x"},
        // Keywords inside names and texts are hit as well; one pass per blank rule.
        {"select offset from t where s = 'where '", false, "SELECT offSET FROM t WHERE s = 'WHERE '"},
        {"a    b", false, "a  b"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(FormatSQL(C.SQL, C.MultiLine), QString::fromUtf8(C.Want)) << C.SQL;
}

TEST(DzDbReconnect, NoHookMeansNotReconnected)
{
    ShowReconnectDBHook = nullptr;
    EXPECT_FALSE(ShowReconnectDB("m", "t", "c", nullptr, "", nullptr, false));
    int Calls = 0;
    // The hook holds a reference to the local Calls, so it has to be cleared before the test ends;
    // a later call would write to a variable that is gone.
    ShowReconnectDBHook = [&](const QString&, const QString&, const QString&, TADOConnection*,
                              const QString&, QObject*, bool) { ++Calls; return true; };
    EXPECT_TRUE(ShowReconnectDB("m", "t", "c", nullptr, "", nullptr, false));
    EXPECT_EQ(Calls, 1);
    ShowReconnectDBHook = nullptr;
}

// ------------------------------------------------------------ on a database

namespace {

// Each test starts with one row in "items": name Abc, n 42, amount 2.5, price 12.5, and a memo
// that is NULL. Many expected values below come from this row, and all message windows are caught
// by the recorder, so a test can also prove that none was shown.
class DzDbTest : public kl::test::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Calls without a connection argument go to this one. CurrentDatabaseType is set to the
        // real dialect, and single tests change it for a while with DialectScope.
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
        ConnectionLost = false;
        Conn->Execute("create table items (items_nr varchar(38) primary key, name varchar(50), "
                      "n integer, amount float, price decimal(19,4), created datetime, memo varchar(200))");
        // The memo column is left out on purpose and so stays NULL; the tests on default values
        // need a field without a value.
        Conn->Execute("insert into items (items_nr, name, n, amount, price, created) values (?, ?, ?, ?, ?, ?)",
                      {"{00000000-0000-0000-0000-000000000001}", "Abc", 42, 2.5, 12.5,
                       QStringLiteral("2012-01-02 13:05:09")});
    }
    void TearDown() override
    {
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        ConnectionLost = false;
        // The hook of the network tests captures the fixture and the clock is a global override,
        // so both have to be gone before the next test runs.
        ShowReconnectDBHook = nullptr;
        SetNowOverride(nullptr);
        TTimeZone::SetLocalZoneId({});
        DatabaseTest::TearDown();
    }
    int CountRows(const QString& Table)
    {
        // The connection is the global one, and an error is raised as an exception without a
        // window, so a failed count cannot pass for zero rows.
        auto D = OpenSQL("select count(*) as anzahl from " + Table, false);
        return D->FieldByName("anzahl")->AsInteger();
    }
    DialogRecorder Dialogs;
};

} // namespace

TEST_P(DzDbTest, StatementsWithBoundParamsAndRowCounts)
{
    int Rows = -1;
    // A value that would break the statement if it were written into the text.
    EXPECT_TRUE(ExecSQLRows("insert into items (items_nr, name, n) values (?, ?, ?)", Rows, nullptr,
                            {"{00000000-0000-0000-0000-000000000002}", "O'Brien; drop table items", 7}));
    EXPECT_EQ(Rows, 1);
    EXPECT_TRUE(ExecSQLPlain("insert into items (items_nr, n) values (?, ?)", nullptr,
                             {"{00000000-0000-0000-0000-000000000003}", 8}));
    EXPECT_TRUE(ExecSQLRows("update items set memo = ? where n < ?", Rows, Conn.get(), {"x", 10}));
    // Of the values 42, 7 and 8 two lie below 10.
    EXPECT_EQ(Rows, 2);
    EXPECT_TRUE(ExecSQL("delete from items where n = ?", false, nullptr, nullptr, {8}));

    // The text with the quote and the "drop table" comes back unchanged as a search value, and the
    // count of two rows afterwards shows that the table is still there.
    auto D = OpenSQL("select name, n from items where name = ?", false, nullptr, {"O'Brien; drop table items"});
    ASSERT_EQ(D->RecordCount(), 1);
    EXPECT_EQ(D->FieldByName("n")->AsInteger(), 7);
    EXPECT_EQ(CountRows("items"), 2);
    EXPECT_TRUE(Dialogs.Requests.empty());
}

TEST_P(DzDbTest, OpenDataSetSQLPreparesTheCallersDataSet)
{
    TADODataSet D;
    D.SetConnection(Conn.get());
    {
        const DialectScope Scope(adtAccess);
        EXPECT_TRUE(OpenDataSetSQL(&D, "select n from items where n = ?", {42}));
        // The cursor depends on CurrentDatabaseType: on the server for Access, on the client for
        // the others tried here. It is set again at each opening, as the second call on the same
        // data set shows.
        EXPECT_EQ(D.CursorLocation, clUseServer);
    }
    EXPECT_EQ(D.CacheSize, 150);
    EXPECT_EQ(D.RecordCount(), 1);
    EXPECT_TRUE(OpenDataSetSQL(&D, "select n from items where n = ?", {41}));  // closed and opened anew
    EXPECT_EQ(D.CursorLocation, clUseClient);
    EXPECT_TRUE(D.IsEmpty());
}

TEST_P(DzDbTest, OpenSQLErrorIsShownOnlyWhenAskedAndRaised)
{
    // The second argument only decides whether a window appears; the exception comes in either
    // case, so callers of OpenSQL have to expect it.
    EXPECT_THROW(OpenSQL("select * from missing_table", false), EDatabaseError);
    EXPECT_TRUE(Dialogs.Requests.empty());
    QString Message;
    try {
        OpenSQL("select * from missing_table", true);
    } catch (const EDatabaseError& E) {
        Message = E.Message();
    }
    ASSERT_FALSE(Message.isEmpty());
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Instruction, QStringLiteral("Datenbankfehler"));
    // Window and exception carry the same text. It is compared with the caught message because the
    // driver's wording differs between the databases.
    EXPECT_EQ(Dialogs.Requests[0].Content, Message);
    // An ordinary SQL error must not mark the connection as lost, or it would be treated like a
    // network failure.
    EXPECT_FALSE(ConnectionLost);
}

TEST_P(DzDbTest, MacrosUseTheConnectionsDialectAndTheClock)
{
    // Berlin is one hour ahead of UTC in January, which is why :utcnow gives 12:05:09 for
    // 13:05:09. A summer date would give two hours.
    TTimeZone::SetLocalZoneId("Europe/Berlin");
    SetNowOverride([] { return EncodeDateTime(2012, 1, 2, 13, 5, 9, 45); });
    // The dialect for the literals comes from the connection, not from CurrentDatabaseType.
    const DialectScope Scope(adtOracle);
    // If the literals followed the global Oracle setting, to_date(...) would reach a database that
    // cannot read it in this form. :Date has the time midnight, and the 45 milliseconds are
    // dropped by the literal.
    auto D = OpenSQL("select :NOW as a, :now as b, :Date as c, :utcnow as d", false);
    EXPECT_EQ(IsoText(D->FieldByName("a")), QStringLiteral("2012-01-02 13:05:09"));
    EXPECT_EQ(IsoText(D->FieldByName("b")), QStringLiteral("2012-01-02 13:05:09"));
    EXPECT_EQ(IsoText(D->FieldByName("c")), QStringLiteral("2012-01-02 00:00:00"));
    EXPECT_EQ(IsoText(D->FieldByName("d")), QStringLiteral("2012-01-02 12:05:09"));

    int Rows = 0;
    // The same macros work in statements that change data, not just in queries; the row is read
    // back to see that the value was stored.
    ASSERT_TRUE(ExecSQLRows("insert into items (items_nr, created) values ('{00000000-0000-0000-0000-000000000009}', :now)",
                            Rows));
    auto R = OpenSQL("select created from items where items_nr = ?", false, nullptr,
                     {"{00000000-0000-0000-0000-000000000009}"});
    EXPECT_EQ(IsoText(R->FieldByName("created")), QStringLiteral("2012-01-02 13:05:09"));
}

TEST_P(DzDbTest, HashRewriteOnlyOnMSSQL)
{
    {
        const DialectScope Scope(adtMSSQL);
        // With this dialect #abc# is turned into the quoted text 'abc'. With adtMSSQLCS below the
        // signs reach the database unchanged, and it rejects the query.
        auto D = OpenSQL("select #abc# as x", false);
        EXPECT_EQ(D->FieldByName("x")->AsString(), QStringLiteral("abc"));
    }
    const DialectScope Scope(adtMSSQLCS);
    EXPECT_THROW(OpenSQL("select #abc# as x", false), EDatabaseError);
}

TEST_P(DzDbTest, DeveloperWarningForUnfilteredTimesQuery)
{
    Conn->Execute("create table times (times_nr varchar(38) primary key)");
    Conn->Execute("insert into times (times_nr) values ('a'), ('b'), ('c')");
    {
        const DialectScope Scope(adtMySQL);
        // The check looks past the blanks around the query and its upper and lower case, but the
        // message shows the text exactly as it was written.
        auto D = OpenSQL("  SELECT * FROM times ", false);
        EXPECT_EQ(D->RecordCount(), 3);  // runs all the same
        ASSERT_EQ(Dialogs.Requests.size(), 1u);
        EXPECT_EQ(Dialogs.Requests[0].Content,
                  QString::fromUtf8("Nachricht für Entwickler:\r\rWarnung: Datenbankabfrage ohne WHERE\r\r  SELECT * FROM times "));
        EXPECT_EQ(Dialogs.Requests[0].DontShowKey, QStringLiteral("{BE9074BA-6D6A-447E-BB37-83409521825C}"));
        // Even a condition that is true for each row counts as a WHERE, so this query adds no
        // second message; the count further down is still 1.
        OpenSQL("select * from times where 1 = 1", false);
    }
    const DialectScope Scope(adtSQLite);
    // The same query without a condition is accepted silently, since the warning depends on the
    // dialect set at the time.
    OpenSQL("select * from times", false);
    EXPECT_EQ(Dialogs.Requests.size(), 1u);

    // "count" on a table without a condition, and with a bound one.
    const QVariant All = SelectFieldValue("times", "count", "", 0);
    EXPECT_EQ(VarType(All), varInteger);
    EXPECT_EQ(All.toInt(), 3);
    // Three rows a, b and c without a leave 2.
    EXPECT_EQ(SelectFieldValue("times", "COUNT(*)", "times_nr <> ?", 0, {"a"}).toInt(), 2);
    EXPECT_EQ(SelectFieldValue("times", "times_nr", "times_nr = ?", "", {"b"}).toString(), QStringLiteral("b"));
}

TEST_P(DzDbTest, OpenSqlCheckCount)
{
    EXPECT_TRUE(OpenSqlCheckCount("select count(*) as Anzahl from items where n = ?", false, nullptr, {42}));
    // A count of zero is a normal answer and shows nothing, even with messages turned on.
    EXPECT_FALSE(OpenSqlCheckCount("select count(*) as anzahl from items where n = ?", true, nullptr, {41}));
    EXPECT_TRUE(Dialogs.Requests.empty());

    // A missing "anzahl" field is a mistake in the query's text, so it is reported although
    // messages are turned off.
    EXPECT_FALSE(OpenSqlCheckCount("select count(*) as total from items", false));
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Content,
              QStringLiteral("OpenSqlCheckCount: Es wurde kein Feld \"anzahl\" gefunden.\r\n\r\n"
                             "select count(*) as total from items"));

    Dialogs.Requests.clear();
    // Unlike OpenSQL this function lets no database error through. False can therefore mean "no
    // rows" or "query failed", and only the message, if asked for, tells them apart.
    EXPECT_FALSE(OpenSqlCheckCount("select count(*) as anzahl from missing_table", false));
    EXPECT_TRUE(Dialogs.Requests.empty());
    EXPECT_FALSE(OpenSqlCheckCount("select count(*) as anzahl from missing_table", true));
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Instruction, QStringLiteral("Datenbankfehler"));
}

TEST_P(DzDbTest, OpenSQLFieldValueConvertsByTheDefaultsType)
{
    const QString Row = "select * from items where items_nr = '{00000000-0000-0000-0000-000000000001}'";
    struct Case { const char* Field; QVariant Default; int WantType; QVariant Want; };
    // The default's type decides the result's type, not the column's. The small integer types all
    // end up as varInteger, a boolean default turns 42 into true, and a text default gives "42".
    const Case Cases[] = {
        {"n", VarAsType(0, varSmallint), varInteger, 42},
        {"n", VarAsType(0, varInteger), varInteger, 42},
        {"n", VarAsType(0, varShortInt), varInteger, 42},
        {"n", VarAsType(0, varByte), varInteger, 42},
        {"n", VarAsType(0, varWord), varInteger, 42},
        {"n", VarAsType(0, varInt64), varInteger, 42},
        {"amount", VarAsType(0, varSingle), varDouble, 2.5},
        {"price", QVariant::fromValue(Currency(0)), varCurrency, QVariant::fromValue(Currency::FromDouble(12.5))},
        {"n", QVariant(false), varBoolean, true},
        {"name", QString(), varUString, QStringLiteral("Abc")},
        {"n", QString(), varUString, QStringLiteral("42")},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Field) + " as " + VarTypeAsText(VarType(C.Default)).toStdString());
        const QVariant V = OpenSQLFieldValue(Row, C.Field, C.Default);
        EXPECT_EQ(VarType(V), C.WantType);
        EXPECT_EQ(V, C.Want);
    }
    // Double and date defaults give a date.
    for (const QVariant& Default : {QVariant(0.0), VarFromDateTime(0)}) {
        // A default of 0.0 asks for a date and not for a number; whoever wants a floating-point
        // value has to pass a varSingle default, as in the table above.
        const QVariant V = OpenSQLFieldValue(Row, "created", Default);
        EXPECT_EQ(VarType(V), varDate);
        EXPECT_DOUBLE_EQ(VarToDateTime(V), EncodeDateTime(2012, 1, 2, 13, 5, 9, 0));
    }
    EXPECT_TRUE(Dialogs.Requests.empty());

    // An alias names the field; NULL and no row keep Default.
    EXPECT_EQ(OpenSQLFieldValue("select max(n) as Hoechst from items", "max(n) as Hoechst", 0).toInt(), 42);
    EXPECT_EQ(OpenSQLFieldValue(Row, "memo", "leer").toString(), QStringLiteral("leer"));
    EXPECT_EQ(OpenSQLFieldValue("select n from items where 1 = 0", "n", -1).toInt(), -1);

    // An unsupported type keeps Default and says so.
    const QVariant Unsigned = VarAsType(7, varLongWord);
    EXPECT_EQ(OpenSQLFieldValue(Row, "n", Unsigned), Unsigned);
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Content, QString::fromUtf8("Datentyp wird von Funktion OpenSQLFieldValue nicht unterstützt"));
    EXPECT_EQ(Dialogs.Requests[0].Instruction, QStringLiteral("Datenbankfehler"));

    // Database errors reach the caller, after the message when asked for.
    Dialogs.Requests.clear();
    // This call shows no window and the next one does, which is why exactly one request is counted
    // after both.
    EXPECT_THROW(OpenSQLFieldValue(Row, "nosuchfield", 0), EDatabaseError);
    EXPECT_THROW(OpenSQLFieldValue("select x from missing_table", "x", 0, true), EDatabaseError);
    EXPECT_EQ(Dialogs.Requests.size(), 1u);
}

TEST_P(DzDbTest, UpdateFieldValueAndTableHasField)
{
    Conn->Execute("insert into items (items_nr, name, n) values ('{00000000-0000-0000-0000-000000000002}', 'Def', 1)");
    EXPECT_TRUE(UpdateFieldValue("items", "name", "items_nr = ?", "Neu", true, {"{00000000-0000-0000-0000-000000000002}"}));
    EXPECT_TRUE(UpdateFieldValue("items", "n", "name = ?", "5", false, {"Neu"}));
    // No matching row is answered with false and without a message; nothing is inserted in its
    // place.
    EXPECT_FALSE(UpdateFieldValue("items", "name", "items_nr = ?", "x", true, {"{nobody}"}));
    auto D = OpenSQL("select name, n from items order by items_nr", false);
    ASSERT_EQ(D->RecordCount(), 2);
    EXPECT_EQ(D->FieldByName("name")->AsString(), QStringLiteral("Abc"));  // untouched
    EXPECT_EQ(D->FieldByName("n")->AsInteger(), 42);
    D->Next();
    EXPECT_EQ(D->FieldByName("name")->AsString(), QStringLiteral("Neu"));
    EXPECT_EQ(D->FieldByName("n")->AsInteger(), 5);

    // Without the key in the query the row would be found by its old value
    // alone, and every row with that value would change.
    Conn->Execute("insert into items (items_nr, name) values ('{00000000-0000-0000-0000-000000000003}', 'Neu')");
    EXPECT_TRUE(UpdateFieldValue("items", "name", "items_nr = ?", "Anders", false, {"{00000000-0000-0000-0000-000000000003}"}));
    // Rows two and three both held 'Neu'. Exactly one must remain; zero would mean that the update
    // had hit every row with the old value.
    EXPECT_EQ(OpenSQLFieldValue("select count(*) as anzahl from items where name = 'Neu'", "anzahl", 0).toInt(), 1);

    EXPECT_TRUE(TableHasField("items", "memo"));
    EXPECT_TRUE(TableHasField("items", "MEMO"));
    EXPECT_FALSE(TableHasField("items", "nothing"));
    EXPECT_TRUE(Dialogs.Requests.empty());
    // A missing table is an error here, shown and raised, whereas ColumnExists simply answers
    // false.
    EXPECT_THROW(TableHasField("missing_table", "x"), EDatabaseError);
    EXPECT_EQ(Dialogs.Requests.size(), 1u);
}

// Only the chosen row changes, whatever the table's key is called: the
// singular "<name>_nr" of "users", a declared primary key of another name,
// a composite primary key; a table without key is read whole.
TEST_P(DzDbTest, UpdateFieldValueWritesByTheTablesOwnKey)
{
    Conn->Execute("create table users (user_nr varchar(38) primary key, name varchar(50))");
    Conn->Execute("create table links (link_id integer primary key, name varchar(50))");
    // Both rows inserted below have a = 1, so a write that used only the first key column would
    // change the two of them.
    Conn->Execute("create table pairs (a integer not null, b integer not null, name varchar(50), primary key (a, b))");
    // Without a key the row can be told apart only by its other columns; here n is the one that
    // differs.
    Conn->Execute("create table loose (name varchar(50), n integer)");
    for (const char* Nr : {"{00000000-0000-0000-0000-0000000000A1}", "{00000000-0000-0000-0000-0000000000A2}"})
        Conn->Execute("insert into users (user_nr, name) values (?, 'Gleich')", {Nr});
    Conn->Execute("insert into links (link_id, name) values (1, 'Gleich'), (2, 'Gleich')");
    Conn->Execute("insert into pairs (a, b, name) values (1, 1, 'Gleich'), (1, 2, 'Gleich')");
    Conn->Execute("insert into loose (name, n) values ('Gleich', 1), ('Gleich', 2)");

    struct Case { const char* Table; const char* Where; QVariant Key; };
    const Case Cases[] = {
        {"users", "user_nr = ?", "{00000000-0000-0000-0000-0000000000A2}"},
        {"links", "link_id = ?", 2},
        {"pairs", "a = 1 and b = ?", 2},
        {"loose", "n = ?", 2},
    };
    for (const Case& C : Cases) {
        const QString Table = QString::fromUtf8(C.Table);
        EXPECT_TRUE(UpdateFieldValue(Table, "name", QString::fromUtf8(C.Where), "Neu", false, {C.Key})) << C.Table;
        // Each table has two rows named 'Gleich'. Exactly one may be left, and the query after
        // this one makes sure that it was the chosen row that changed.
        EXPECT_EQ(OpenSQLFieldValue("select count(*) as anzahl from " + Table + " where name = 'Gleich'", "anzahl", 0).toInt(), 1)
            << C.Table;
        EXPECT_EQ(OpenSQLFieldValue("select name from " + Table + " where " + QString::fromUtf8(C.Where), "name", "",
                                    false, nullptr, {C.Key}).toString(), QStringLiteral("Neu")) << C.Table;
    }
    EXPECT_TRUE(Dialogs.Requests.empty());
}

TEST_P(DzDbTest, SetFieldText)
{
    auto D = OpenSQL("select * from items", false);
    D->Edit();
    // A null field is ignored, so callers can pass the result of a lookup that found nothing.
    SetFieldText(nullptr, "x");
    // 60 characters go into a varchar(50) column: the text is cut to 50 before the database gets
    // to see it.
    SetFieldText(D->FieldByName("name"), QString(60, u'z'));
    EXPECT_EQ(D->FieldByName("name")->AsString(), QString(50, u'z'));  // cut to the column's size
    SetFieldText(D->FieldByName("n"), "17");
    EXPECT_EQ(D->FieldByName("n")->AsInteger(), 17);
    SetFieldText(D->FieldByName("memo"), "");
    SetFieldText(D->FieldByName("name"), "");
    // An empty text clears the field to NULL and does not store an empty string.
    EXPECT_TRUE(D->FieldByName("name")->IsNull());
    D->Post();
    // A second query reads the row back, because the checks above saw only the values in the edit
    // buffer.
    auto R = OpenSQL("select name, n from items", false);
    EXPECT_TRUE(R->FieldByName("name")->IsNull());
    EXPECT_EQ(R->FieldByName("n")->AsInteger(), 17);
}

TEST_P(DzDbTest, SQLToStringList)
{
    Conn->Execute("insert into items (items_nr, name, memo) values (?, ?, ?)",
                  {"{00000000-0000-0000-0000-000000000002}", "Zwei", QStringLiteral("a\r\nb\rc\nd")});
    TStringList List;
    // The list is emptied before it is filled, so this entry must not show up in the result.
    List.Add("stale");
    EXPECT_EQ(SQLToStringList("name", "memo", "select name, memo from items order by items_nr", &List), 2);
    // The two fields are joined by a semicolon, which stays even if the second one is NULL. A
    // carriage return, alone or with its line feed, becomes "/n", while a lone line feed is kept:
    // a, CRLF, b, CR, c, LF, d gives a/nb/nc, LF, d.
    EXPECT_EQ(List.ToQStringList(), QStringList({"Abc;", "Zwei;a/nb/nc\nd"}));
    // An empty name for the second field leaves out the semicolon as well. The return value is the
    // number of rows.
    EXPECT_EQ(SQLToStringList("name", "", "select name from items where n = ?", &List, {42}), 1);
    EXPECT_EQ(List.ToQStringList(), QStringList({"Abc"}));
}

TEST_P(DzDbTest, ExecSQLFailureIsLoggedAndShownOnlyWhenAsked)
{
    const QString Bad = "insert into missing_table (a,b) values (1,2)";
    TStringList Log;
    Log.Add("earlier");
    EXPECT_FALSE(ExecSQL(Bad, false, &Log));
    EXPECT_TRUE(Dialogs.Requests.empty());
    // The existing line stays and five are appended: error, statement, blank, 40 equal signs,
    // blank.
    ASSERT_EQ(Log.Count(), 6);
    EXPECT_TRUE(Log[1].startsWith("FEHLER: ")) << Log[1].toStdString();
    // "FEHLER: " alone has eight characters, so this asks for some text from the driver behind it.
    EXPECT_GT(Log[1].size(), 8);
    EXPECT_EQ(Log[2], QStringLiteral("KOMMANDO: INSERT into missing_table (a, b) VALUES (1, 2)"));
    EXPECT_EQ(Log[3], QStringLiteral(" "));
    EXPECT_EQ(Log[4], QString(40, u'='));
    EXPECT_EQ(Log[5], QStringLiteral(" "));

    EXPECT_FALSE(ExecSQL(Bad, true));
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Instruction, QStringLiteral("Datenbankfehler"));
    // The window shows the same two lines as the log, separated by an empty line.
    EXPECT_EQ(Dialogs.Requests[0].Content, Log[1] + "\r\n\r\n" + Log[2]);
    EXPECT_FALSE(ConnectionLost);
}

// A query or statement that meets a broken connection: on MariaDB the own
// session is killed from a second connection; on SQLite the driver's text
// for a missing table named "connect..." carries one of the network texts,
// and "reconnecting" creates that table.
class DzDbNetworkTest : public DzDbTest {
protected:
    void SetUp() override
    {
        DzDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // On the server the table has to exist from the start, since there the failure comes from
        // the killed session. On SQLite its absence is the failure, so it is not created here.
        if (GetParam() == TestDbKind::MySQL)
            Conn->Execute(ProbeTable);
        // Stands in for the reconnect window and checks the state in which it is called: the loss
        // is already marked and the main connection is closed. It returns whether the connection
        // is usable again.
        ShowReconnectDBHook = [this](const QString& Msg, const QString& Title, const QString& Comment,
                                     TADOConnection* Connection, const QString& ServerAddress, QObject* Owner,
                                     bool Reconnect) {
            ++Calls;
            EXPECT_FALSE(Msg.isEmpty());
            EXPECT_EQ(Title, QStringLiteral("Datenbankverbindung unterbrochen"));
            EXPECT_TRUE(Comment.isEmpty());
            EXPECT_EQ(Connection, MainConnection);
            EXPECT_TRUE(ServerAddress.isEmpty());
            EXPECT_EQ(Owner, nullptr);
            EXPECT_FALSE(Reconnect);
            EXPECT_TRUE(ConnectionLost);
            EXPECT_FALSE(MainConnection->Connected());
            LastMessage = Msg;
            // Without repair the connection stays closed and ConnectionLost stays set, as if the
            // user had given up.
            if (!Repair)
                return false;
            MainConnection->Close();
            MainConnection->Open();
            if (GetParam() == TestDbKind::SQLite)
                MainConnection->Execute(ProbeTable);
            // Clearing the mark is the hook's task; the tests rely on it being false after a
            // successful repair.
            ConnectionLost = false;
            return true;
        };
    }
    // Makes the next use of the main connection fail with a network error.
    void BreakConnection()
    {
        if (GetParam() == TestDbKind::SQLite) {
            // "If exists" is needed because the table is missing at first but present after each
            // repair, and one test breaks the connection twice.
            Conn->Execute("drop table if exists connect_probe");
            return;
        }
        auto D = OpenSQL("select CONNECTION_ID() as id", false);
        // The number has to be asked on the main connection itself, since it names the session
        // that the second connection then kills.
        const QString Id = D->FieldByName("id")->AsString();
        auto Other = Db->Connect();
        Other->Execute("KILL " + Id);
    }
    const QString ProbeTable = "create table connect_probe (connect_probe_nr varchar(38) primary key)";
    int Calls = 0;
    bool Repair = true;
    QString LastMessage;
};

TEST_P(DzDbNetworkTest, QueryIsOpenedAgainAfterReconnect)
{
    Conn->Execute("insert into items (items_nr) values ('{00000000-0000-0000-0000-000000000002}')");
    BreakConnection();
    // The join condition is false for each pair, so the probe table adds no rows and both items
    // come back once. Its name in the query is enough to make SQLite fail until the hook has
    // created it.
    auto D = OpenSQL("select * from items left join connect_probe on 1 = 0 order by items_nr", true);
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(D->RecordCount(), 2);
    EXPECT_FALSE(ConnectionLost);
    // Messages were turned on, yet the first error is not shown, because the repeated query
    // succeeded.
    EXPECT_TRUE(Dialogs.Requests.empty());
}

// A session that died unnoticed (e.g. after an idle time-out) is reported by
// libmariadb only as "Server has gone away"; that too opens the reconnect window.
TEST_P(DzDbNetworkTest, ServerGoneAwayOnAnAlreadyBrokenSessionReconnects)
{
    if (GetParam() != TestDbKind::MySQL)
        GTEST_SKIP() << "MariaDB's client text";
    BreakConnection();
    // This call uses up the first error directly on the connection, without the reconnect logic,
    // so the query below starts on a session that is already dead.
    EXPECT_THROW(Conn->Execute("select 1"), EADOError);  // the first error, past the SQL layer
    auto D = OpenSQL("select * from items", true);
    EXPECT_EQ(Calls, 1);
    EXPECT_TRUE(LastMessage.contains("gone away", Qt::CaseInsensitive)) << LastMessage.toStdString();
    EXPECT_EQ(D->RecordCount(), 1);
}

TEST_P(DzDbNetworkTest, StatementIsDroppedAndReportedAsNotExecuted)
{
    BreakConnection();
    int Rows = -1;
    EXPECT_FALSE(ExecSQLRows("insert into connect_probe (connect_probe_nr) values ('x')", Rows));
    EXPECT_EQ(Calls, 1);
    // The hook has repaired the connection, so the insert could have been sent again; the empty
    // table shows that it was not. Queries are repeated after a reconnect, statements that change
    // data are left to the caller.
    EXPECT_EQ(CountRows("connect_probe"), 0);  // not repeated

    // The repair gave the test a working connection again, so it has to be broken a second time
    // for ExecSQL.
    BreakConnection();
    EXPECT_FALSE(ExecSQL("insert into connect_probe (connect_probe_nr) values ('x')", true));
    EXPECT_EQ(Calls, 2);
    EXPECT_TRUE(Dialogs.Requests.empty());  // a dropped statement is no error
    EXPECT_EQ(CountRows("connect_probe"), 0);
}

TEST_P(DzDbNetworkTest, WithoutReconnectTheFirstErrorIsRaised)
{
    Repair = false;
    BreakConnection();
    QString Raised;
    try {
        OpenSQL("select * from items left join connect_probe on 1 = 0", false);
    } catch (const EDatabaseError& E) {
        Raised = E.Message();
    }
    EXPECT_EQ(Calls, 1);
    // The caller gets the error that was handed to the hook, not a later one caused by the
    // connection being closed.
    EXPECT_EQ(Raised, LastMessage);
    EXPECT_TRUE(ConnectionLost);

    // The hook left the connection closed, and BreakConnection needs an open one to run its own
    // SQL.
    Conn->Open();
    BreakConnection();
    int Rows = 0;
    // The same function returned false after a successful reconnect; without one it raises, so
    // callers have to handle both outcomes.
    EXPECT_THROW(ExecSQLRows("insert into connect_probe (connect_probe_nr) values ('x')", Rows), EDatabaseError);
    EXPECT_EQ(Calls, 2);

    // ExecSQL still does not raise: it reports the error.
    Conn->Open();
    BreakConnection();
    TStringList Log;
    EXPECT_FALSE(ExecSQL("insert into connect_probe (connect_probe_nr) values ('x')", false, &Log));
    // One block of five lines, the same as for an ordinary failed statement: the lost connection
    // is logged once.
    EXPECT_EQ(Log.Count(), 5);
}

KL_INSTANTIATE_DB_TESTS(DzDbTest);
KL_INSTANTIATE_DB_TESTS(DzDbNetworkTest);
