// The product's data-access layer.
#include "core/KLDataset.h"

#include "base/dzDialogHook.h"
#include "rtl/Classes.h"
#include "rtl/Currency.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"
#include "support/BaseFixtures.h"
#include "support/TestDatabases.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <ostream>
#include <vector>

using namespace kl;
using kl::test::DialectScope;
using kl::test::DialogRecorder;
using kl::test::TestDbKind;

namespace {

// Formats the field to whole seconds, so a comparison does not depend on milliseconds or on how
// exactly a database stores a TDateTime. In this format "nn" means minutes, because "mm" is the
// month.
QString IsoText(const TField* Field)
{
    return FormatDateTime("yyyy-mm-dd hh:nn:ss", Field->AsDateTime());
}

// Copies the list in its order, so that a test can compare it whole with one EXPECT_EQ, or a part
// of it through mid().
QStringList Lines(const TStringList& L)
{
    QStringList R;
    for (int i = 0; i < L.Count(); ++i)
        R << L[i];
    return R;
}

} // namespace

// ---------------------------------------------------------- SQL text helpers

TEST(KLDatasetText, AddSQLCondition)
{
    struct Case { const char* SQL; const char* Cond; const char* Want; };
    // The added condition goes into brackets and in front of the old one, so an OR inside it stays
    // together. An existing "where" keeps its spelling, a new one is written in capitals, and an
    // empty condition leaves the SQL as it was.
    const Case Cases[] = {
        {"select * from t", "", "select * from t"},
        {"select * from t", "a = 1", "select * from t WHERE (a = 1)"},
        // The blank that followed WHERE stays: two blanks after AND.
        {"select * from t where b = 2", "a = 1", "select * from t where (a = 1) AND  b = 2"},
        // In front of GROUP BY when ORDER BY comes later.
        {"select x from t group by x order by x", "a = 1", "select x from t WHERE (a = 1) group by x order by x"},
        {"select x from t order by x", "a = 1", "select x from t WHERE (a = 1) order by x"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(AddSQLCondition(C.SQL, C.Cond), QString::fromUtf8(C.Want)) << C.SQL;
}

// The old clause is cut off together with its direction and the new one is appended in lower case
// with a trailing blank. An empty order means "no change", not "remove the order".
TEST(KLDatasetText, SetSQLOrderBy)
{
    struct Case { const char* SQL; const char* OrderBy; const char* Want; };
    const Case Cases[] = {
        {"select * from t order by a", "", "select * from t order by a"},
        // The blank before the old clause stays: two blanks before "order by".
        {"select * from t ORDER BY a desc", "b", "select * from t  order by b "},
        {"select * from t", "b, c", "select * from t order by b, c "},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(SetSQLOrderBy(C.SQL, C.OrderBy), QString::fromUtf8(C.Want)) << C.SQL;
}

TEST(KLDatasetText, DateTimeLiterals)
{
    // The 45 milliseconds show which dialects keep fractions of a second: Access and SQL Server
    // do, while MySQL, SQLite and Oracle cut the literal at the full second.
    const TDateTime T = EncodeDateTime(2012, 1, 2, 13, 5, 9, 45);
    struct Case { TADODatabaseType Type; TDateTime Value; const char* Want; };
    // Access gets the TDateTime as a number: 40910 days since 1899-12-30, plus 47109.045 s / 86400
    // = 0.5452435764 for 13:05:09.045. A value without a time has no decimals. Firebird yields an
    // empty text.
    const Case Cases[] = {
        {adtAccess, T, "40910.5452435764"},
        {adtAccess, EncodeDate(2012, 1, 2), "40910"},  // ":date" on Access
        {adtMSSQL, T, "{ ts'2012-01-02 13:05:09.045' }"},
        {adtMySQL, T, "'2012-01-02 13:05:09'"},
        {adtSQLite, T, "'2012-01-02 13:05:09'"},
        {adtOracle, T, " to_date('2012/01/02:13:05:09' , 'yyyy/mm/dd:hh24:mi:ss')"},
        {adtFirebird, T, ""},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(DataSQLDateTimeLiteral(C.Type, C.Value), QString::fromUtf8(C.Want)) << int(C.Type);
    // The program formats numbers with a decimal comma, yet the Access literal above has a point.
    // A comma there would split the number in two within an SQL list, so the literal must not
    // follow FormatSettings.
    EXPECT_EQ(FormatSettings.DecimalSeparator, u',');

    // SQLDateLiteral takes no database type. It follows the dialect that the scope sets, and gives
    // the same text as DataSQLDateTimeLiteral does for MySQL.
    const DialectScope Scope(adtMySQL);
    EXPECT_EQ(SQLDateLiteral(T), QStringLiteral("'2012-01-02 13:05:09'"));
}

// ------------------------------------------------------------------ REST mode

class KLDatasetREST : public testing::Test {
protected:
    void SetUp() override
    {
        RESTMode = true;
        MainConnection = nullptr;  // the database is never asked
    }
    // RESTMode and RESTDataAccess are global and outlive the test. The callbacks capture locals of
    // the test body by reference, so they have to be replaced before a later test could call them.
    void TearDown() override
    {
        RESTMode = false;
        RESTDataAccess = TRESTDataAccess();
    }
    // Collects the dialogs in Requests instead of leaving them to a user, which lets a test prove
    // that a routine stayed silent.
    DialogRecorder Dialogs;
};

// Without a REST client every routine fails as a request that cannot reach the server.
TEST_F(KLDatasetREST, WithoutClientNoRequestSucceeds)
{
    EXPECT_EQ(DataOpenSQL("select 1"), nullptr);
    TDataSet D;
    EXPECT_FALSE(DataOpenSQLInto(&D, "select 1"));
    // The caller's default comes back, just as for a query without a row, so the value alone does
    // not tell a failed request from an empty result.
    EXPECT_EQ(DataOpenSQLFieldValue("select 1 as a", "a", 7), QVariant(7));
    EXPECT_FALSE(DataOpenSqlCheckCount("select 1 as anzahl"));
    TStringList List;
    List.Add("old");
    // The list is emptied although the request fails: "old" is gone and the returned count is 0.
    EXPECT_EQ(FillListFromSQL("a", "", "select 1 as a", &List), 0);
    EXPECT_EQ(List.Count(), 0);

    QString Raised;
    try {
        // With true as second argument the failed request raises in REST mode. On a database
        // connection the same argument shows a dialog and the function returns false.
        DataExecSQL("delete from t", true);
    } catch (const Exception& E) {
        Raised = E.Message();
    }
    EXPECT_EQ(Raised, QStringLiteral("BaseIdHTTP is nil"));
}

// Each callback writes a tagged line into Sent. The one comparison at the end then proves which
// callback was used, in which order, and that the SQL arrived unchanged.
TEST_F(KLDatasetREST, RoutesEveryRoutineToTheClient)
{
    QStringList Sent;
    QVariantList SentParams;
    RESTDataAccess.OpenSQL = [&](const QString& SQL, const QVariantList& Params) {
        Sent << "open:" + SQL;
        // Overwritten by every open request, so the test has to look at it before FillListFromSQL
        // sends the next one.
        SentParams = Params;
        auto D = std::make_unique<TDataSet>();
        D->AddFieldDef("name", ftString, 50);
        D->AddFieldDef("memo", ftString, 200);
        // One CR LF pair and one lone CR: the pair must count as a single break, so the text
        // becomes "x/ny/nz" and not "x/n/ny/nz".
        D->AppendRecord({"a", "x\r\ny\rz"});
        // A NULL memo, to see that the separator is still written and the line becomes "b;".
        D->AppendRecord({"b", QVariant()});
        return D;
    };
    RESTDataAccess.OpenSQLInto = [&](TDataSet*, const QString& SQL, const QVariantList&) {
        Sent << "into:" + SQL;
        return true;
    };
    // The field argument reaches the client as the caller wrote it, "x as y" included. Taking the
    // alias out of it is left to the client.
    RESTDataAccess.OpenSQLFieldValue = [&](const QString& SQL, const QString& Field, const QVariant&,
                                           const QVariantList&) {
        Sent << "value:" + SQL + "|" + Field;
        return QVariant(42);
    };
    RESTDataAccess.OpenSqlCheckCount = [&](const QString& SQL, const QVariantList&) {
        Sent << "count:" + SQL;
        return true;
    };
    // Captured by reference, so the test can change the answer between two calls. DataExecSQL
    // turns 0 into true and 3 into false.
    int ErrorCode = 0;
    RESTDataAccess.ExecSQL = [&](const QString& SQL, const QVariantList&) {
        Sent << "exec:" + SQL;
        return ErrorCode;
    };

    auto D = DataOpenSQL("select name from t where n = ?", {3});
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(D->RecordCount(), 2);
    EXPECT_EQ(SentParams, QVariantList{3});
    TDataSet Into;
    EXPECT_TRUE(DataOpenSQLInto(&Into, "q1"));
    EXPECT_EQ(DataOpenSQLFieldValue("q2", "x as y", 0), QVariant(42));
    EXPECT_TRUE(DataOpenSqlCheckCount("q3"));
    EXPECT_TRUE(DataExecSQL("s1", false));
    ErrorCode = 3;
    EXPECT_FALSE(DataExecSQL("s2", false));

    // The list is read from the REST dataset; both kinds of line break become "/n".
    TStringList List;
    EXPECT_EQ(FillListFromSQL("name", "memo", "q4", &List), 2);
    EXPECT_EQ(Lines(List), (QStringList{"a;x/ny/nz", "b;"}));

    // FillListFromSQL has no callback of its own. It goes through OpenSQL, which is why its query
    // is recorded as "open:q4".
    EXPECT_EQ(Sent, (QStringList{"open:select name from t where n = ?", "into:q1", "value:q2|x as y", "count:q3",
                                 "exec:s1", "exec:s2", "open:q4"}));
    // Even the statement that failed with code 3 opened no dialog, since it was called with false.
    EXPECT_TRUE(Dialogs.Requests.empty());
}

// ------------------------------------------------------------------ databases

namespace {

// Gives each test a table "items" with three rows, n = 42, 7 and 1, named Abc, Def and Abc, on the
// main connection. The expected counts and orders below rest on these values, so a changed or
// added row touches many tests.
class KLDatasetTest : public kl::test::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A skip or a fatal failure in the base SetUp ends just that function. Without this check
        // the code would go on and use a connection that may not have been made.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A plain pointer to a connection that the fixture holds. TearDown has to clear it before
        // the base class cleans up, or it would point to a destroyed object.
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
        ConnectionLost = false;
        // The key has 38 characters because a GUID is stored with its braces: 36 + 2.
        Conn->Execute("create table items (items_nr varchar(38) primary key, name varchar(50), "
                      "n integer, amount float, created datetime, memo varchar(200))");
        const char* const Rows[][3] = {
            {"{00000000-0000-0000-0000-000000000001}", "Abc", "42"},
            {"{00000000-0000-0000-0000-000000000002}", "Def", "7"},
            {"{00000000-0000-0000-0000-000000000003}", "Abc", "1"},
        };
        // The column memo is left out and stays NULL. The tests for NULL values, and the one that
        // fills a single memo, depend on this.
        for (const auto& R : Rows)
            Conn->Execute("insert into items (items_nr, name, n, amount, created) values (?, ?, ?, 2.5, ?)",
                          {R[0], R[1], QString(R[2]).toInt(), QStringLiteral("2012-01-02 13:05:09")});
    }
    // Resets the globals that the tests change, among them the fixed clock and the time zone. Left
    // as they are, they would alter the results of whichever test runs next.
    void TearDown() override
    {
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        ConnectionLost = false;
        SetNowOverride(nullptr);
        TTimeZone::SetLocalZoneId({});
        DatabaseTest::TearDown();
    }
    // Returns one column as text in the order of the result. It goes through DataOpenSQL and so
    // reads from the main connection, not from one passed in.
    QStringList Column(const QString& SQL, const QString& Field)
    {
        QStringList R;
        auto D = DataOpenSQL(SQL);
        for (D->First(); !D->Eof(); D->Next())
            R << D->FieldByName(Field)->AsString();
        return R;
    }
    DialogRecorder Dialogs;
};

} // namespace

TEST_P(KLDatasetTest, DataOpenSQLOnTheMainConnection)
{
    auto D = DataOpenSQL("select name, n from items where name = ? order by n", {"Abc"});
    ASSERT_NE(D, nullptr);
    // DataOpenSQL returns the base type. The cast proves that the dataset behind it is a
    // TKLDataSet, which knows its connection and takes its dialect from there.
    auto* KL = dynamic_cast<TKLDataSet*>(D.get());
    ASSERT_NE(KL, nullptr);
    EXPECT_EQ(KL->Connection(), Conn.get());
    EXPECT_EQ(KL->DatabaseType(), CurrentDatabaseType);
    ASSERT_EQ(D->RecordCount(), 2);
    EXPECT_EQ(D->FieldByName("n")->AsInteger(), 1);
    EXPECT_TRUE(Dialogs.Requests.empty());

    // A database error is shown and raised.
    QString Raised;
    // The dialog does not replace the exception: both happen, with the same text, so a caller must
    // still expect EDatabaseError after the user has closed the window.
    try {
        DataOpenSQL("select * from missing_table");
    } catch (const EDatabaseError& E) {
        Raised = E.Message();
    }
    ASSERT_FALSE(Raised.isEmpty());
    // Must be an ASSERT, because the next lines read Requests[0], which does not exist in an empty
    // list.
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Instruction, QStringLiteral("Datenbankfehler"));
    EXPECT_EQ(Dialogs.Requests[0].Content, Raised);

    // Into a dataset of the caller's, on another connection.
    auto Other = Db->Connect();
    // Declared before the dataset that points to it, so it is destroyed after that dataset.
    TADODataSet Mine;
    Mine.SetConnection(Other.get());
    // With the parameter 5 the rows 42 and 7 remain, hence two records.
    EXPECT_TRUE(DataOpenSQLInto(&Mine, "select n from items where n > ?", {5}));
    EXPECT_EQ(Mine.RecordCount(), 2);
    TDataSet NotADO;
    // A plain TDataSet cannot run SQL on an ADO connection, so this raises. In REST mode the same
    // kind of dataset is accepted and filled by the client.
    EXPECT_THROW(DataOpenSQLInto(&NotADO, "select 1"), EDatabaseError);
}

// Cursor and "#" go by the dataset's own dialect; queries get no macros.
TEST_P(KLDatasetTest, QueriesFollowTheDataSetsDialect)
{
    {
        // The program-wide dialect is now a different one from the connection's. The "#"
        // characters and the macro name must come back as typed, which shows that neither was
        // replaced in a query.
        const DialectScope Scope(adtMSSQL);
        auto D = DataOpenSQL("select '#x#' as a, ':now' as b");
        EXPECT_EQ(D->FieldByName("a")->AsString(), QStringLiteral("#x#"));
        EXPECT_EQ(D->FieldByName("b")->AsString(), QStringLiteral(":now"));
    }
    const DialectScope Scope(adtAccess);
    TKLDataSet D;
    D.SetConnection(Conn.get());
    // The server cursor is set on purpose: opening the dataset overrides the caller's choice with
    // a client cursor and a cache of 150 rows, although the global dialect says Access.
    D.CursorLocation = clUseServer;
    EXPECT_TRUE(DataOpenDataSetSQL(&D, "select n from items"));
    EXPECT_EQ(D.CursorLocation, clUseClient);
    EXPECT_EQ(D.CacheSize, 150);
    EXPECT_EQ(D.ExecuteOptions, 0u);
}

TEST_P(KLDatasetTest, DataExecSQLReplacesMacrosByTheConnectionsDialect)
{
    // In July Berlin is two hours ahead of UTC, so the fixed 13:05:09 has to turn into 11:05:09
    // for the UTC macro.
    TTimeZone::SetLocalZoneId("Europe/Berlin");
    SetNowOverride([] { return EncodeDateTime(2012, 7, 2, 13, 5, 9, 45); });
    const DialectScope Scope(adtOracle);  // not the connection's dialect
    MainConnection = nullptr;             // the given connection is used
    // Macro names are matched in any case. The keys end in A, B and C so that ordering by items_nr
    // gives the rows back in this order.
    const char* const Rows[][2] = {
        {"{00000000-0000-0000-0000-00000000000A}", ":now"},
        {"{00000000-0000-0000-0000-00000000000B}", ":DATE"},
        {"{00000000-0000-0000-0000-00000000000C}", ":UtcNow"},
    };
    // The insert names no n, so it stays NULL. The query below finds these three rows by that,
    // since every row of the fixture has a number.
    for (const auto& R : Rows)
        EXPECT_TRUE(DataExecSQL(QString("insert into items (items_nr, created) values (?, %1)").arg(R[1]), true,
                                nullptr, Conn.get(), {R[0]}));
    // DataOpenSQL takes no connection and needs the main one again. The Oracle dialect is still
    // set and must not disturb the reading.
    MainConnection = Conn.get();
    auto D = DataOpenSQL("select created from items where n is null order by items_nr");
    ASSERT_EQ(D->RecordCount(), 3);
    EXPECT_EQ(IsoText(D->FieldByName("created")), QStringLiteral("2012-07-02 13:05:09"));
    D->Next();
    // The date macro gives the same day at midnight, without the time of the fixed clock.
    EXPECT_EQ(IsoText(D->FieldByName("created")), QStringLiteral("2012-07-02 00:00:00"));
    D->Next();
    EXPECT_EQ(IsoText(D->FieldByName("created")), QStringLiteral("2012-07-02 11:05:09"));  // summer time
    EXPECT_TRUE(Dialogs.Requests.empty());

    int Rows2 = 0;
    EXPECT_TRUE(DataExecSQLRows("update items set memo = ? where n < ?", Rows2, nullptr, {"m", 10}));
    // Just the rows with 7 and 1 count. The three added rows have a NULL in n, and NULL < 10 is
    // not true.
    EXPECT_EQ(Rows2, 2);
}

TEST_P(KLDatasetTest, DataExecSQLReportsErrorsAndNeverRaises)
{
    const QString Bad = "insert into missing_table (a) values (1)";
    TStringList Log;
    // The second argument decides on the dialog alone. With false the error goes to the log, with
    // true it is shown, and in both cases the function returns false without raising.
    EXPECT_FALSE(DataExecSQL(Bad, false, &Log));
    EXPECT_TRUE(Dialogs.Requests.empty());
    ASSERT_EQ(Log.Count(), 5);
    EXPECT_TRUE(Log[0].startsWith("Fehler: ")) << Log[0].toStdString();
    // "Fehler: " has 8 characters, so a longer line proves that the driver's own text follows.
    EXPECT_GT(Log[0].size(), 8);
    // The logged command is not the literal input: INSERT and VALUES are put in capitals, while
    // "into" stays as written.
    EXPECT_EQ(Log[1], QStringLiteral("KOMMANDO: INSERT into missing_table (a) VALUES (1)"));
    // Each error ends with a blank line, 40 equals signs and another blank line, which separates
    // several errors in one log.
    EXPECT_EQ(Lines(Log).mid(2), (QStringList{" ", QString(40, u'='), " "}));

    EXPECT_FALSE(DataExecSQL(Bad, true));
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Instruction, QStringLiteral("Datenbankfehler"));
    EXPECT_EQ(Dialogs.Requests[0].Content, Log[0] + "\r\n\r\n" + Log[1]);

    MainConnection = nullptr;
    // Without any connection the statement fails quietly with false, like a database error, and
    // does not raise.
    EXPECT_FALSE(DataExecSQL("delete from items", false));
}

// Both text helpers give SQL that both databases run as meant.
TEST_P(KLDatasetTest, AddSQLConditionAndSetSQLOrderByRun)
{
    // Has both GROUP BY and ORDER BY, so a condition must land before the first of them. Put
    // before ORDER BY, it would follow GROUP BY and the SQL could not run.
    const QString Grouped = "select name, count(*) as anzahl from items group by name order by name desc";
    struct Case { QString SQL; QString Field; QStringList Want; };
    // The second case shows why the brackets matter: "n > 5 or n < 2" without them would bind the
    // name test to n < 2 alone and also return Def with 7. With them just Abc's 1 and 42 remain.
    const Case Cases[] = {
        {AddSQLCondition("select name from items", "n > 5"), "name", {"Abc", "Def"}},
        {AddSQLCondition("select n from items where name = 'Abc' order by n", "n > 5 or n < 2"), "n", {"1", "42"}},
        {AddSQLCondition(Grouped, "n < 10"), "anzahl", {"1", "1"}},
        {AddSQLCondition(Grouped, "n > 5"), "name", {"Def", "Abc"}},
        {SetSQLOrderBy(AddSQLCondition("select n from items order by n", "n > 1"), "n desc"), "n", {"42", "7"}},
        {SetSQLOrderBy("select n from items where n > 1", "n"), "n", {"7", "42"}},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(Column(C.SQL, C.Field), C.Want) << C.SQL.toStdString();
}

TEST_P(KLDatasetTest, DataOpenSQLFieldValueConvertsByTheDefaultsType)
{
    const QString Row = "select * from items where items_nr = '{00000000-0000-0000-0000-000000000001}'";
    struct Case { const char* Field; QVariant Default; int WantType; QVariant Want; };
    // The type of the default chooses the type of the result. Small, byte and 64-bit defaults all
    // end as varInteger, a Boolean turns 42 into true, and a string default gets the number as
    // text.
    const Case Cases[] = {
        {"n", VarAsType(0, varSmallint), varInteger, 42},
        {"n", VarAsType(0, varByte), varInteger, 42},
        {"n", VarAsType(0, varInt64), varInteger, 42},
        {"n", QVariant(false), varBoolean, true},
        {"name", QString(), varUString, QStringLiteral("Abc")},
        {"n", QString(), varUString, QStringLiteral("42")},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Field) + " as " + VarTypeAsText(VarType(C.Default)).toStdString());
        const QVariant V = DataOpenSQLFieldValue(Row, C.Field, C.Default);
        EXPECT_EQ(VarType(V), C.WantType);
        EXPECT_EQ(V, C.Want);
    }
    // A floating-point default on a date column gives a varDate, the same as a date default does.
    for (const QVariant& Default : {QVariant(0.0), VarFromDateTime(0)}) {
        const QVariant V = DataOpenSQLFieldValue(Row, "created", Default);
        EXPECT_EQ(VarType(V), varDate);
        EXPECT_DOUBLE_EQ(VarToDateTime(V), EncodeDateTime(2012, 1, 2, 13, 5, 9, 0));
    }
    EXPECT_TRUE(Dialogs.Requests.empty());

    // An aliased expression is read by its alias; NULL and no row keep Default.
    EXPECT_EQ(DataOpenSQLFieldValue("select max(n) AS Hoechst from items", "max(n) AS Hoechst", 0), QVariant(42));
    EXPECT_EQ(DataOpenSQLFieldValue(Row, "memo", "leer"), QVariant("leer"));
    // No row has n = 99, so the default -1 comes back. A caller who must tell "no row" from a real
    // value has to pick a default that cannot occur in the data.
    EXPECT_EQ(DataOpenSQLFieldValue("select n from items where n = ?", "n", -1, {99}), QVariant(-1));

    // Unsigned, single and currency defaults are not supported here.
    for (const QVariant& Default : {VarAsType(7, varLongWord), VarAsType(7, varSingle),
                                    QVariant::fromValue(Currency(7))}) {
        // Emptied on each pass, so the count of 1 belongs to the current default alone.
        Dialogs.Requests.clear();
        // The default 7 comes back although the row holds 42: an unsupported type is reported in a
        // dialog but does not raise.
        EXPECT_EQ(DataOpenSQLFieldValue(Row, "n", Default), Default);
        ASSERT_EQ(Dialogs.Requests.size(), 1u);
        EXPECT_EQ(Dialogs.Requests[0].Content,
                  QString::fromUtf8("Datentyp wird von Funktion OpenSQLFieldValue nicht unterstützt"));
        EXPECT_EQ(Dialogs.Requests[0].Instruction, QStringLiteral("Datenbankfehler"));
    }

    // Errors are shown and raised.
    Dialogs.Requests.clear();
    EXPECT_THROW(DataOpenSQLFieldValue("select x from missing_table", "x", 0), EDatabaseError);
    EXPECT_EQ(Dialogs.Requests.size(), 1u);
    // A field that the result does not have raises as well, instead of falling back to the
    // default.
    EXPECT_THROW(DataOpenSQLFieldValue(Row, "nosuchfield", 0), EDatabaseError);
}

TEST_P(KLDatasetTest, DataOpenSqlCheckCount)
{
    // The alias is written with a capital here and in lower case below: the field is found in
    // either spelling.
    EXPECT_TRUE(DataOpenSqlCheckCount("select count(*) as Anzahl from items where name = ?", {"Abc"}));
    // The query does return a row, with 0 in it. The result depends on the number in the field,
    // not on whether there is a record.
    EXPECT_FALSE(DataOpenSqlCheckCount("select count(*) as anzahl from items where name = ?", {"Xyz"}));
    EXPECT_TRUE(Dialogs.Requests.empty());

    // Without the field "anzahl" the answer is false plus a dialog that quotes the SQL. This case
    // does not raise, unlike the database error further down.
    EXPECT_FALSE(DataOpenSqlCheckCount("select count(*) as total from items"));
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Content,
              QStringLiteral("OpenSqlCheckCount: Es wurde kein Feld \"anzahl\" gefunden.\r\n\r\n"
                             "select count(*) as total from items"));
    EXPECT_THROW(DataOpenSqlCheckCount("select count(*) as anzahl from missing_table"), EDatabaseError);
    // One dialog from the missing field and one from the failed query, because the recorder was
    // not emptied in between.
    EXPECT_EQ(Dialogs.Requests.size(), 2u);
}

TEST_P(KLDatasetTest, FillListFromSQL)
{
    // Sets the memo of a single row. Def keeps its NULL, which gives a line with the separator and
    // nothing after it.
    Conn->Execute("update items set memo = ? where n = 42", {QStringLiteral("a\r\nb\rc")});
    TStringList List;
    List.Add("old");
    EXPECT_EQ(FillListFromSQL("name", "memo", "select name, memo from items where n > ? order by n desc", &List, {5}),
              2);
    EXPECT_EQ(Lines(List), (QStringList{"Abc;a/nb/nc", "Def;"}));
    // The list is refilled, not extended. With an empty second field name no ";" is written, so
    // the lines are bare values.
    EXPECT_EQ(FillListFromSQL("n", "", "select n from items order by n", &List), 3);
    EXPECT_EQ(Lines(List), (QStringList{"1", "7", "42"}));
}

KL_INSTANTIATE_DB_TESTS(KLDatasetTest);

// ----------------------------------------------------------- network errors

namespace {

// A TKLADOConnection to a MariaDB port where nothing listens: every use fails
// with the driver's "Can't connect" text. "Reconnecting" points it at a
// working SQLite database.
class KLDatasetNetwork : public testing::Test {
protected:
    void SetUp() override
    {
        Good = std::make_unique<kl::test::TestDatabase>(TestDbKind::SQLite);
        // The connection is a temporary one, but the table stays in the database and is there when
        // a later connection is made. It is empty, so a query that reached it counts 0 rows.
        Good->Connect()->Execute("create table probe (probe_nr varchar(38) primary key)");
        Broken.SetConnectionString("Provider=MSDASQL.1;Driver={MySQL ODBC 5.1 Driver};Server=127.0.0.1;Port=1;"
                                   "Database=x;User=x;Password=x;");
        Broken.ReconnectServerIP = "10.1.2.3";
        Broken.ReconnectParentForm = &Form;
        // Stands in for the reconnect window: it checks what the window would be told, then
        // repairs the connection or refuses. It captures the fixture, so TearDown must remove it
        // before the fixture is gone.
        ShowReconnectDBHook = [this](const QString& Msg, const QString& Title, const QString& Comment,
                                     TADOConnection* Connection, const QString& ServerAddress, QObject* Owner,
                                     bool Reconnect) {
            ++Calls;
            EXPECT_TRUE(Msg.contains("connect")) << Msg.toStdString();
            EXPECT_EQ(Title, QStringLiteral("Datenbankverbindung unterbrochen"));
            EXPECT_TRUE(Comment.isEmpty());
            // These three expected values are members, because the test for the main connection
            // needs others than the defaults set for Broken.
            EXPECT_EQ(Connection, Seen);
            EXPECT_EQ(ServerAddress, ExpectIP);
            EXPECT_EQ(Owner, ExpectOwner);
            EXPECT_FALSE(Reconnect);
            // The connection is already closed when the window is asked for, so the hook can give
            // it another connection string.
            EXPECT_FALSE(Connection->Connected());
            LastMessage = Msg;
            // Repairing changes just the string and leaves the connection closed. The result true
            // tells the caller to go on, and the query is then opened on the new database.
            if (Repair)
                Connection->SetConnectionString(Good->ConnectionString());
            return Repair;
        };
    }
    void TearDown() override
    {
        ShowReconnectDBHook = nullptr;
        MainConnection = nullptr;
        ConnectionLost = false;
    }
    std::unique_ptr<kl::test::TestDatabase> Good;
    TKLADOConnection Broken;
    QObject Form;
    TADOConnection* Seen = &Broken;
    QString ExpectIP = "10.1.2.3";
    QObject* ExpectOwner = &Form;
    int Calls = 0;
    bool Repair = true;
    QString LastMessage;
    DialogRecorder Dialogs;
};

} // namespace

// A query changes nothing and can be repeated: the first attempt fails, the hook repairs the
// connection, and the second attempt reads 0 rows from the working database.
TEST_F(KLDatasetNetwork, QueryIsOpenedOnceMoreOnTheRepairedConnection)
{
    auto D = CreateOpenDataSet("select count(*) as anzahl from probe", true, &Broken);
    EXPECT_EQ(Calls, 1);
    // The mark stays set after the successful second attempt, so it says that the connection was
    // lost once, not that it is down now.
    EXPECT_TRUE(Broken.ADOConnectionLost);
    EXPECT_FALSE(ConnectionLost);  // not the main connection
    EXPECT_EQ(D->FieldByName("anzahl")->AsInteger(), 0);
    EXPECT_TRUE(Dialogs.Requests.empty());
}

// Unlike a query, a statement is not repeated after the reconnect, since running it twice could
// change data twice. The caller learns of it just through the result false.
TEST_F(KLDatasetNetwork, StatementIsDroppedAfterReconnect)
{
    TStringList Log;
    EXPECT_FALSE(DataExecSQL("insert into probe (probe_nr) values ('x')", true, &Log, &Broken));
    EXPECT_EQ(Calls, 1);
    EXPECT_TRUE(Broken.ADOConnectionLost);
    EXPECT_EQ(Log.Count(), 0);  // a dropped statement is no error
    EXPECT_TRUE(Dialogs.Requests.empty());
    // Execute returns the number of rows it touched. With 0 deleted, the insert cannot have
    // reached the repaired database.
    EXPECT_EQ(Good->Connect()->Execute("delete from probe"), 0);  // it was not run
}

TEST_F(KLDatasetNetwork, WithoutReconnectTheFirstErrorIsRaised)
{
    Repair = false;
    QString Raised;
    try {
        CreateOpenDataSet("select 1", false, &Broken);
    } catch (const EDatabaseError& E) {
        Raised = E.Message();
    }
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Raised, LastMessage);

    int Rows = 0;
    // The routine that counts rows raises, while DataExecSQL returns false and writes the five log
    // lines. Each call asks for a reconnect anew, so Calls rises to 2 and then 3.
    EXPECT_THROW(DataExecSQLRows("delete from probe", Rows, &Broken), EDatabaseError);
    EXPECT_EQ(Calls, 2);
    TStringList Log;
    EXPECT_FALSE(DataExecSQL("delete from probe", false, &Log, &Broken));
    EXPECT_EQ(Log.Count(), 5);
    EXPECT_EQ(Calls, 3);
}

// The main connection, a plain ADO connection: the program-wide flag is set,
// and the window gets no address and no owner.
TEST_F(KLDatasetNetwork, BrokenMainConnectionSetsConnectionLost)
{
    Repair = false;
    TADOConnection Main;
    Main.SetConnectionString(Broken.ConnectionString());
    MainConnection = &Main;
    Seen = &Main;
    // A plain TADOConnection has neither the server address nor the parent form of a
    // TKLADOConnection, so the hook must get an empty text and nullptr.
    ExpectIP.clear();
    ExpectOwner = nullptr;
    EXPECT_THROW(DataOpenSQL("select 1"), EDatabaseError);
    EXPECT_EQ(Calls, 1);
    EXPECT_TRUE(ConnectionLost);
    EXPECT_EQ(Dialogs.Requests.size(), 1u);  // shown as a database error
}

// A dataset on a connection string of its own has no connection to repair.
TEST_F(KLDatasetNetwork, OwnConnectionStringRaisesUnchanged)
{
    TKLDataSet D;
    D.SetConnectionString(Broken.ConnectionString());
    EXPECT_THROW(DataOpenDataSetSQL(&D, "select 1"), EDatabaseError);
    // The hook is not asked at all, because it would need a connection object to hand over.
    EXPECT_EQ(Calls, 0);
}

// ------------------------------------------------- the configured database

namespace {

// Kelvo.ini, found through KLDBCONFIGPATH, names one SQLite database; the
// main connection is another. Both hold table "which" with a different row.
class KLDatasetConfigured : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(IniDir.isValid());
        Main = MainDb.Connect();
        Main->Execute("create table which (n integer)");
        Main->Execute("insert into which (n) values (1)");
        // Each Connect here is a temporary connection. The table and the row are in the database
        // itself and are seen by the connections the tests open later.
        Configured.Connect()->Execute("create table which (n integer)");
        Configured.Connect()->Execute("insert into which (n) values (2)");
        IniFile = IniDir.filePath("Kelvo.ini");
        WriteIni(IniFile, "[General]\r\nConnectionString=" + Configured.ConnectionString() + "\r\n");
        qputenv("KLDBCONFIGPATH", IniDir.path().toLocal8Bit());
        MainConnection = Main.get();
        CurrentDatabaseType = adtSQLite;
    }
    void TearDown() override
    {
        qunsetenv("KLDBCONFIGPATH");
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
    }
    // A static helper that returns void, as ASSERT_TRUE demands. If the file cannot be opened,
    // just this helper ends and the calling test goes on with the failure recorded.
    static void WriteIni(const QString& Path, const QString& Text)
    {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Text.toUtf8());
    }
    // The databases are declared before the connection Main, so that connection is destroyed first
    // and its database after it.
    kl::test::TestDatabase MainDb{TestDbKind::SQLite};
    kl::test::TestDatabase Configured{TestDbKind::SQLite};
    std::unique_ptr<TADOConnection> Main;
    QTemporaryDir IniDir;
    QString IniFile;
    DialogRecorder Dialogs;
};

// Reads the record the dataset stands on, which is the first one after opening. The number tells
// the database: 1 is the main one, 2 the configured one.
int FirstN(TDataSet& D)
{
    return D.FieldByName("n")->AsInteger();
}

} // namespace

TEST_F(KLDatasetConfigured, ReadSettingsTakesTheConfiguredConnectionString)
{
    TKLADOConnection C;
    // Set to true beforehand, so the check below proves that ReadSettings switches the prompt off.
    C.LoginPrompt = true;
    EXPECT_TRUE(C.ReadSettings(IniFile));
    EXPECT_FALSE(C.LoginPrompt);
    EXPECT_EQ(C.ConnectionString(), Configured.ConnectionString());
    EXPECT_EQ(C.DatabaseType(), adtSQLite);

    // A kind of database that builds no connection string.
    QTemporaryDir Other;
    WriteIni(Other.filePath("Kelvo.ini"), "[General]\r\nDatabasetype=9\r\n");
    EXPECT_FALSE(C.ReadSettings(Other.filePath("Kelvo.ini")));
    // A failed read also drops the connection string from the successful read before it. The
    // object must not be used with the old settings after a false.
    EXPECT_TRUE(C.ConnectionString().isEmpty());

    // With false the dataset gets no connection object. ReadSettings gives it the connection
    // string instead, and it opens the database by that.
    TKLDataSet Own(false);
    EXPECT_TRUE(Own.ReadSettings(IniFile));
    EXPECT_EQ(Own.Connection(), nullptr);
    EXPECT_TRUE(DataOpenDataSetSQL(&Own, "select n from which"));
    EXPECT_EQ(FirstN(Own), 2);

    // With a connection of its own, from the shared configuration file.
    TKLDataSet WithConnection(true);
    TKLADOConnection* KL = TKLADOConnection::FromConnection(WithConnection.Connection());
    ASSERT_NE(KL, nullptr);
    EXPECT_EQ(KL->ConnectionString(), Configured.ConnectionString());
    EXPECT_TRUE(DataOpenDataSetSQL(&WithConnection, "select n from which"));
    EXPECT_EQ(FirstN(WithConnection), 2);
    // The result is nullptr for a plain ADO connection, so callers have to check it before they
    // use the extended members.
    EXPECT_EQ(TKLADOConnection::FromConnection(Main.get()), nullptr);
    EXPECT_TRUE(Dialogs.Requests.empty());
}

// Only CreateOpenDataSetByConnectionString goes to the configured database;
// the field value and count queries read the database in use.
TEST_F(KLDatasetConfigured, OnlyTheConnectionStringQueryLeavesTheMainConnection)
{
    // The row of either database would satisfy n > 0. Just the value 2 shows which database
    // answered.
    auto D = CreateOpenDataSetByConnectionString("select n from which where n > ?", true, {0});
    EXPECT_EQ(D->Connection(), nullptr);
    EXPECT_EQ(FirstN(*D), 2);
    EXPECT_EQ(DataOpenSQLFieldValue("select n from which", "n", 0), QVariant(1));
    // The configured database holds a 2, so counting n = 1 there would give 0 and false. The
    // result true can come from the main connection alone.
    EXPECT_TRUE(DataOpenSqlCheckCount("select count(*) as anzahl from which where n = ?", {1}));
    EXPECT_TRUE(Dialogs.Requests.empty());

    EXPECT_THROW(CreateOpenDataSetByConnectionString("select * from missing_table", true), EDatabaseError);
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Instruction, QStringLiteral("Datenbankfehler"));
}

// A session killed inside a transaction: this unit's routines mark their
// connection as lost and fail, with no window and nothing run again.
TEST(KLDatasetKilledSession, InsideATransactionNothingIsRunAgain)
{
    KL_REQUIRE_DB(TestDbKind::MySQL);
    kl::test::TestDatabase Db(TestDbKind::MySQL);
    TKLADOConnection C;
    C.SetConnectionString(Db.ConnectionString());
    C.Execute("create table probe (probe_nr varchar(38) primary key)");
    int Calls = 0;
    // This hook really reopens the connection and agrees. If a routine asked for it inside the
    // transaction, the work would silently go on in a new session, and Calls would show it.
    ShowReconnectDBHook = [&](const QString&, const QString&, const QString&, TADOConnection* Connection,
                              const QString&, QObject*, bool) {
        ++Calls;
        Connection->Open();
        return true;
    };
    DialogRecorder Dialogs;
    // Read on C itself, since connection_id() names the session that asks. A second connection
    // needs this number to end that session.
    const QString Id = CreateOpenDataSet("select connection_id() as id", false, &C)->FieldByName("id")->AsString();
    C.BeginTrans();
    int Rows = 0;
    ASSERT_TRUE(DataExecSQLRows("insert into probe (probe_nr) values ('a')", Rows, &C));
    Db.Connect()->Execute("KILL " + Id);
    // Repeating this insert in a new session would store "b" while "a" was lost with the old one,
    // half a transaction. It must fail instead.
    EXPECT_THROW(DataExecSQLRows("insert into probe (probe_nr) values ('b')", Rows, &C), EDatabaseError);
    // Even a mere query is not repeated here: a new session would not see the row "a" that this
    // transaction had inserted.
    EXPECT_THROW(CreateOpenDataSet("select count(*) as anzahl from probe", false, &C), EDatabaseError);
    EXPECT_TRUE(C.ADOConnectionLost);
    EXPECT_EQ(Calls, 0);
    // The commit has to raise, or the caller would believe that its rows were stored. It also ends
    // the transaction for this object, after which a reconnect is allowed again.
    EXPECT_THROW(C.CommitTrans(), EDatabaseError);

    // After the transaction: reconnected, and nothing of it was stored.
    auto D = CreateOpenDataSet("select count(*) as anzahl from probe", false, &C);
    EXPECT_EQ(Calls, 1);
    // The server rolls back an open transaction when its session ends, so neither row is there.
    EXPECT_EQ(D->FieldByName("anzahl")->AsInteger(), 0);
    EXPECT_TRUE(Dialogs.Requests.empty());
    // The hook refers to a local counter and must not outlive this function. There is no fixture
    // here that would remove it.
    ShowReconnectDBHook = nullptr;
}
