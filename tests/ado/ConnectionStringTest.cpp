// ADO connection strings and the Qt drivers they are mapped to.
#include "ado/ADOConnectionString.h"
#include "ado/ADODB.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kl;

namespace {

// Feeds literal connection strings to the parser and to MapConnectionString, and compares the
// driver, database, host, port, login and options that come out. The mapper takes the text, a
// provider for texts that name none, a password and two timeouts, and either returns a
// TADOConnectionTarget or throws EADOError. Two tests also put refused texts on a TADOConnection,
// to see that Open throws the same error type and leaves it disconnected. No database server is
// needed.
TEST(ConnectionString, KeysAreCaseInsensitiveAndValuesMayBeQuoted)
{
    // Braces shield a semicolon, and a doubled closing sign stands for one: {a;b}}c} is read as
    // a;b}c, and ""y"" inside quotes as "y".
    const QString s = R"(Provider=MSDASQL.1; user id = anna ;PWD={a;b}}c};Extended Properties="x ""y"" z";Empty=;Bare)";
    EXPECT_EQ(ConnectionStringValue(s, {"User ID"}), "anna");
    EXPECT_EQ(ConnectionStringValue(s, {"pwd"}), "a;b}c");
    EXPECT_EQ(ConnectionStringValue(s, {"extended properties"}), R"(x "y" z)");
    // The names are alternatives: an absent one is passed over, so the value comes from PROVIDER.
    EXPECT_EQ(ConnectionStringValue(s, {"Nope", "PROVIDER"}), "MSDASQL.1");
    EXPECT_EQ(ConnectionStringValue(s, {"Empty"}), "");
    // Empty= counts as a pair. Bare has no equals sign and is dropped here, whereas
    // MapConnectionString refuses a text with such a part.
    EXPECT_EQ(ParseConnectionString(s).size(), 5);
}

TEST(ConnectionString, MapsEachKindToItsDriver)
{
    struct Case {
        const char* text;
        // An empty one leaves the text's own password in force; otherwise it wins, as "neu" does
        // over "alt".
        const char* password;   // SetPassword
        const char* driver;
        const char* database;
        const char* host;
        // MySQL gets 3306 when the text names no port. For SQL Server "srv,1433" is split and the
        // port goes into the database text, so this stays -1 there.
        int port;
        const char* user;
        const char* pass;
    };
    // For QODBC the database field carries the remaining settings, with user and password taken
    // out. Qt's driver passes on a text holding DRIVER= or SERVER= as it stands, so the case with
    // Server=db must keep its DSN= in front, while the others give only the bare name.
    const Case cases[] = {
        {"Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;Database=/data/kl.db;", "", "QSQLITE", "/data/kl.db", "", -1, "", ""},
        {"Provider=MSDASQL;Driver={SQLite3 ODBC Driver};Data Source=\"/data/mit blank.db\"", "", "QSQLITE",
         "/data/mit blank.db", "", -1, "", ""},
        {"Provider=MSDASQL.1;Driver={MySQL ODBC 5.1 Driver};Server=db.local;Port=3307;Database=KL;User=kl;Password=geheim;Option=3;",
         "", "QMYSQL", "KL", "db.local", 3307, "kl", "geheim"},
        {"provider=msdasql;SERVER=db;DATABASE=KL;UID=u;PWD=p", "", "QMYSQL", "KL", "db", 3306, "u", "p"},
        {"Provider=MSDASQL;Server=db;Database=KL;User ID=u;Pwd=alt", "neu", "QMYSQL", "KL", "db", 3306, "u", "neu"},
        {"Provider=OleMySql.MySqlSource.1;Data Source=db;Initial Catalog=KL;User ID=u;Password=p", "", "QMYSQL", "KL", "db",
         3306, "u", "p"},
        // ODBC data sources; Qt's driver puts "DSN=" in front of a bare name itself.
        {"DSN=KLMySQL;UID=u;PWD=p", "", "QODBC", "KLMySQL", "", -1, "u", "p"},
        {"DSN=KLMySQL;Database=KL;Option=3", "", "QODBC", "KLMySQL;Database=KL;Option=3", "", -1, "", ""},
        {"DSN=KL;Server=db", "", "QODBC", "DSN=KL;Server=db", "", -1, "", ""},
        {"Provider=MSDASQL.1;Persist Security Info=False;User ID=u;Password=p;OPTION=3;Data Source=MySQLKL", "", "QODBC",
         "MySQLKL;OPTION=3", "", -1, "u", "p"},
        // SQL Server through FreeTDS.
        {"Provider=SQLOLEDB.1;Password=p;Persist Security Info=True;User ID=sa;Initial Catalog=KL;Data Source=srv,1433", "",
         "QODBC", "DRIVER={FreeTDS};SERVER=srv;PORT=1433;DATABASE=KL;ClientCharset=UTF-8", "", -1, "sa", "p"},
    };
    for (const Case& c : cases) {
        // The Jet provider passed here must not win: texts with a Provider keep theirs, and a DSN=
        // text without one still maps to QODBC instead of failing as Access.
        const TADOConnectionTarget t = MapConnectionString(c.text, "Microsoft.Jet.OLEDB.4.0", c.password, 10, 20);
        EXPECT_EQ(t.Driver, c.driver) << c.text;
        EXPECT_EQ(t.DatabaseName, c.database) << c.text;
        EXPECT_EQ(t.HostName, c.host) << c.text;
        EXPECT_EQ(t.Port, c.port) << c.text;
        EXPECT_EQ(t.UserName, c.user) << c.text;
        EXPECT_EQ(t.Password, c.pass) << c.text;
        // Every string contains the empty string, so cases without a password have to be left out.
        // The search is case-sensitive, so the password "p" is not found in "PORT".
        if (*c.pass) {
            EXPECT_FALSE(t.DatabaseName.contains(QString::fromUtf8(c.pass))) << "a password is a setting: " << c.text;
        }
    }
}

TEST(ConnectionString, TimeoutsBecomeDriverOptions)
{
    // The first number limits connecting, the second reading and writing. CLIENT_FOUND_ROWS makes
    // MySQL report the rows an update matched, even those whose values did not change.
    const auto my = MapConnectionString("Provider=MSDASQL;Server=db;Database=KL", "", "", 10, 20);
    EXPECT_EQ(my.ConnectOptions,
              "CLIENT_FOUND_ROWS;MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=20;MYSQL_OPT_WRITE_TIMEOUT=20");
    // Zero means no limit is passed on: the option is left out, not written as 0.
    EXPECT_EQ(MapConnectionString("Provider=MSDASQL;Server=db", "", "", 0, 0).ConnectOptions, "CLIENT_FOUND_ROWS");
    // SQLite takes milliseconds, so 20 seconds become 20000; the connect timeout has no
    // counterpart in its options.
    EXPECT_EQ(MapConnectionString("Provider=MSDASQL;Driver=SQLite3;Database=a.db", "", "", 10, 20).ConnectOptions,
              "QSQLITE_BUSY_TIMEOUT=20000");
    // ODBC gets the login timeout alone; the 20 does not appear.
    EXPECT_EQ(MapConnectionString("DSN=x", "", "", 5, 20).ConnectOptions, "SQL_ATTR_LOGIN_TIMEOUT=5");
}

TEST(ConnectionString, KindsNotAvailableHereGiveAClearError)
{
    // The words are a fragment of the message that tells the kinds apart, so the rest of the
    // wording may change freely.
    struct Case { const char* text; const char* provider; const char* words; };
    const Case cases[] = {
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\kl.mdb;", "", "Access"},
        {"Data Source=C:\\kl.mdb;", "Microsoft.Jet.OLEDB.4.0", "Access"},   // the Provider property
        {"Provider=OraOLEDB.Oracle.1;Persist Security Info=true;User ID=system;Data Source=XE", "", "Oracle"},
        {"Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=KL;Integrated Security=SSPI;", "",
         "Windows-Authentifizierung"},
        {"Provider=MSDASQL;Driver=SQLite3 ODBC Driver;", "", "SQLite-Datenbankdatei"},
        {"Provider=Firebird.Provider;Data Source=x", "", "Firebird.Provider"},
    };
    for (const Case& c : cases) {
        try {
            MapConnectionString(c.text, c.provider, "", 10, 10);
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EADOError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.words))) << e.Message().toStdString();
        }
    }
    // Open reports it the same way, without touching any driver.
    TADOConnection conn;
    conn.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=kl.mdb");
    try {
        conn.Open();
        ADD_FAILURE();
    } catch (const EADOError& e) {
        EXPECT_EQ(e.Message(), "Microsoft-Access-Datenbanken (Jet) sind auf diesem System nicht verfügbar. "
                               "Bitte verwenden Sie eine SQLite-, MySQL- oder MariaDB-Datenbank.");
    }
    EXPECT_FALSE(conn.Connected());
}

// ADO refuses a text that is no list of "key=value"; taken leniently, such a
// text would reach MySQL on this computer, and a NUL would cut a file name.
TEST(ConnectionString, MalformedTextsAreRefused)
{
    QTemporaryDir dir;
    // The NUL is added as a QChar because a C string would end at it. Cut there, the path would
    // name a file "a" in the temporary folder.
    const QString withNul = "Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;Database=" + dir.filePath("a") + QChar(0)
                          + "b.db";
    // QString rather than const char*, so that withNul keeps its full length. The cases cover
    // texts without a pair, a part without "=", an empty key, text after a closing quote, and a
    // quote or brace left open, which would swallow the settings behind it.
    const QString cases[] = {
        "garbage",
        ";;;=;=",
        ";;;",
        withNul,
        "Provider=MSDASQL;Server=db;Database=KL;Bare",
        "=x;Provider=MSDASQL;Server=db",
        "Provider=MSDASQL;Server=db;Password=\"offen",
        "Provider=MSDASQL;Server=db;Password=\"a\"b;Database=KL",
        "Provider=MSDASQL;Server=db;Password={a;Database=KL",
    };
    for (const QString& c : cases) {
        try {
            MapConnectionString(c, "", "", 10, 10);
            ADD_FAILURE() << "no error for " << c.toStdString();
        } catch (const EADOError& e) {
            EXPECT_TRUE(e.Message().startsWith("Die Verbindungszeichenfolge ist fehlerhaft")) << e.Message().toStdString();
        }
    }
    TADOConnection conn;
    conn.SetConnectionString(withNul);
    EXPECT_THROW(conn.Open(), EADOError);
    EXPECT_FALSE(conn.Connected());
    // SQLite creates a missing database file when it opens and first uses it, so an empty folder
    // shows that the shortened name was not used either.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // Blanks, empty parts and a closing ";" are no fault.
    const auto t = MapConnectionString(" Provider = MSDASQL ;; Driver=SQLite3 ; Database = " + dir.filePath("k.db") + " ; ",
                                       "", "", 10, 10);
    // Blanks around keys and values are trimmed; otherwise neither the driver nor the path below
    // would match.
    EXPECT_EQ(t.Driver, "QSQLITE");
    EXPECT_EQ(t.DatabaseName, dir.filePath("k.db"));
}

} // namespace
