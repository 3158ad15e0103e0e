// The protocol texts of the web-server client: the base address, the SQL
// with its values written in as literals, the SQL objects and the response.

#include "core/KLClassesREST.h"

#include "rtl/Currency.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

using namespace kl;

// The port is written out even when it is the scheme's usual one, as with 443, and the result ends
// in exactly one slash whether or not the input had one. The scheme is recognised in any letter
// case, and a trailing blank is dropped.
TEST(RESTBaseURL, SchemesPortAndSlash)
{
    struct Case { const char* Url; int Port; const char* Want; };
    const Case Cases[] = {
        // Without a scheme: encrypted. An explicit http:// stays as written.
        {"server.example", 8090, "https://server.example:8090/"},
        {"http://server.example/ ", 8090, "http://server.example:8090/"},
        {"HTTP://server.example", 8090, "HTTP://server.example:8090/"},
        {"https://secure.example/", 443, "https://secure.example:443/"},
        {"http://", 8090, "http://:8090/"},
        {"127.0.0.1", 1, "https://127.0.0.1:1/"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(BuildRESTBaseURL(C.Url, C.Port).toStdString(), C.Want) << C.Url;
}

TEST(RESTSQLWithLiterals, EveryKindOfValueBecomesALiteralAndQuotedQuestionMarksStay)
{
    // Eight question marks stand outside quotes and match the eight values; the quoted one after g
    // takes none, so h still gets the date.
    const QString SQL = "select * from t where a = ? and b = ? and c = ? and d = ? and e = ? and f = ? "
                        "and g = '?' and h = ? and i = ?";
    const QString Got = RESTSQLWithLiterals(
        SQL, {QString("O'Brien"), 42, 7.5, true, QVariant(), QVariant::fromValue(Currency::FromRaw(123456)),
              QDateTime(QDate(2026, 3, 1), QTime(8, 5, 9)), QString("a\\'; drop table t; --")},
        adtMySQL);
    // Raw 123456 becomes 12.3456. In the last value the backslash is doubled as well as the quote,
    // since MySQL reads a backslash as an escape and a single one would change how the quote after
    // it is read.
    EXPECT_EQ(Got.toStdString(),
              "select * from t where a = 'O''Brien' and b = 42 and c = 7.5 and d = 1 and e = NULL and f = 12.3456 "
              "and g = '?' and h = '2026-03-01 08:05:09' and i = 'a\\\\''; drop table t; --'");
    // SQLite keeps backslashes as they are.
    EXPECT_EQ(RESTSQLWithLiterals("x = ?", {QString("a\\b")}, adtSQLite), "x = 'a\\b'");
    // Too few and too many values both throw, so no statement goes out with an open question mark
    // or a dropped value.
    EXPECT_THROW(RESTSQLWithLiterals("x = ? and y = ?", {1}, adtSQLite), std::exception);
    EXPECT_THROW(RESTSQLWithLiterals("x = ?", {1, 2}, adtSQLite), std::exception);
}

TEST(RESTSQLJSON, QuotesInTheSQLGiveValidJSON)
{
    const QString SQL = "select 'a' as \"x\", \"b\\c\" from t";
    // The text is parsed back instead of compared, so any valid way of escaping the quotes and the
    // backslash passes.
    const QJsonDocument Select = QJsonDocument::fromJson(RESTSelectJSON(SQL).toUtf8());
    ASSERT_TRUE(Select.isObject());
    EXPECT_EQ(Select.object().value("sqlselect").toString(), SQL);
    const QJsonDocument Command = QJsonDocument::fromJson(RESTCommandJSON(SQL).toUtf8());
    EXPECT_EQ(Command.object().value("sqlcommand").toString(), SQL);
    EXPECT_FALSE(RESTSelectJSON(SQL).contains(' ' + QString("\"sqlselect\"")));
}

TEST(RESTResponse, FilledFromTheReplyOrFiveForNonJSON)
{
    TKLAPIRESTResponse R;
    ParseRESTResponse(R"({"errorcode":0,"errortext":"","statuscode":200,"statustext":"OK","return":"7"})", R);
    EXPECT_EQ(R.errorcode, 0);
    EXPECT_EQ(R.statuscode, 200);
    EXPECT_EQ(R.statustext, "OK");
    EXPECT_EQ(R.return_, "7");
    // R still holds the good reply from above, so the parser has to overwrite the old error code.
    // The whole body becomes the error text.
    ParseRESTResponse("<html>Fehler</html>", R);
    EXPECT_EQ(R.errorcode, 5);
    EXPECT_EQ(R.errortext, "<html>Fehler</html>");
    R.Reset();
    EXPECT_EQ(R.statuscode, 0);
    EXPECT_TRUE(R.return_.isEmpty());
}
