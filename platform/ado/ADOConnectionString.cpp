#include "ado/ADOConnectionString.h"

#include "ado/ADODB.h"

#include <algorithm>

namespace kl {

namespace {

// The parts of S; WellFormed (when given) tells whether every part was a
// "key=value" with a key and a value quoted properly, as ADO requires.
QList<QPair<QString, QString>> ParseParts(const QString& S, bool* WellFormed)
{
    QList<QPair<QString, QString>> r;
    bool ok = true;
    qsizetype i = 0;
    const qsizetype n = S.size();
    while (i < n) {
        const qsizetype eq = S.indexOf(u'=', i);
        const qsizetype semi = S.indexOf(u';', i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // A part without "=": skipped.
            if (!QStringView(S).mid(i, semi < 0 ? -1 : semi - i).trimmed().isEmpty())
                ok = false;
            if (semi < 0)
                break;
            i = semi + 1;
            continue;
        }
        const QString key = S.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && S[i].isSpace())
            ++i;
        QString value;
        const QChar open = i < n ? S[i] : QChar();
        if (open == u'"' || open == u'{') {
            const QChar close = open == u'"' ? u'"' : u'}';
            ++i;
            bool closed = false;
            while (i < n) {
                if (S[i] == close) {
                    if (i + 1 < n && S[i + 1] == close) {
                        value += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += S[i++];
            }
            const qsizetype end = S.indexOf(u';', i);
            if (!closed || !QStringView(S).mid(i, end < 0 ? -1 : end - i).trimmed().isEmpty())
                ok = false;
            i = end < 0 ? n : end + 1;
        } else {
            const qsizetype end = S.indexOf(u';', i);
            value = S.mid(i, end < 0 ? -1 : end - i).trimmed();
            i = end < 0 ? n : end + 1;
        }
        if (key.isEmpty())
            ok = false;
        else
            r.append({key, value});
    }
    if (WellFormed)
        *WellFormed = ok && !r.isEmpty();
    return r;
}

} // namespace

QList<QPair<QString, QString>> ParseConnectionString(const QString& S)
{
    return ParseParts(S, nullptr);
}

QString ConnectionStringValue(const QString& S, const QStringList& Keys)
{
    const auto parts = ParseConnectionString(S);
    for (const QString& k : Keys)
        for (const auto& p : parts)
            if (p.first.compare(k, Qt::CaseInsensitive) == 0)
                return p.second;
    return QString();
}

namespace {

class TParts {
public:
    explicit TParts(const QString& S) : FParts(ParseConnectionString(S)) {}
    bool Has(const QStringList& Keys) const
    {
        for (const auto& p : FParts)
            if (Keys.contains(p.first, Qt::CaseInsensitive))
                return true;
        return false;
    }
    QString Value(const QStringList& Keys) const
    {
        for (const QString& k : Keys)
            for (const auto& p : FParts)
                if (p.first.compare(k, Qt::CaseInsensitive) == 0)
                    return p.second;
        return QString();
    }
    const QList<QPair<QString, QString>>& All() const { return FParts; }

private:
    QList<QPair<QString, QString>> FParts;
};

const QStringList KeyProvider{"Provider"};
const QStringList KeyUser{"User", "Uid", "User ID", "UserName", "User Name"};
const QStringList KeyPassword{"Password", "Pwd"};
const QStringList KeyDatabase{"Database", "Initial Catalog", "DB"};

// An ODBC attribute value, in braces where it needs them.
QString OdbcValue(const QString& V)
{
    if (V.contains(u';') || V.contains(u'{') || V.contains(u'}') || V != V.trimmed())
        return u'{' + QString(V).replace(QStringLiteral("}"), QStringLiteral("}}")) + u'}';
    return V;
}

QString PasswordOf(const TParts& Parts, const QString& Password)
{
    return !Password.isEmpty() ? Password : Parts.Value(KeyPassword);
}

// ODBC through a data source name, or a complete ODBC string (Driver=...).
TADOConnectionTarget OdbcTarget(const TParts& Parts, const QString& Dsn, const QString& Password,
                                int ConnectionTimeout)
{
    TADOConnectionTarget t;
    t.Driver = "QODBC";
    QStringList attrs;
    if (!Dsn.isEmpty())
        attrs << "DSN=" + OdbcValue(Dsn);
    static const QStringList skip = QStringList{"Provider", "DSN", "Data Source", "Persist Security Info"}
                                    + KeyUser + KeyPassword;
    for (const auto& p : Parts.All())
        if (!skip.contains(p.first, Qt::CaseInsensitive))
            attrs << p.first + u'=' + OdbcValue(p.second);
    QString text = attrs.join(u';');
    // Qt's ODBC driver puts "DSN=" before a text that names neither a
    // driver nor a server; the text then starts with the bare name.
    if (!Dsn.isEmpty() && !text.contains("DRIVER=", Qt::CaseInsensitive)
        && !text.contains("SERVER=", Qt::CaseInsensitive))
        text = text.mid(4);
    t.DatabaseName = text;
    t.UserName = Parts.Value(KeyUser);
    t.Password = PasswordOf(Parts, Password);
    if (ConnectionTimeout > 0)
        t.ConnectOptions = QString("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(ConnectionTimeout);
    return t;
}

[[noreturn]] void NotAvailable(const QString& Text)
{
    throw EADOError(Text);
}

// How long a statement waits for another's lock before it fails as locked.
int LockWaitOf(int CommandTimeout)
{
    return CommandTimeout > 0 ? CommandTimeout : 30;
}

} // namespace

TADOConnectionTarget MapConnectionString(const QString& ConnectionString, const QString& Provider,
                                         const QString& Password, int ConnectionTimeout,
                                         int CommandTimeout)
{
    if (ConnectionString.trimmed().isEmpty())
        NotAvailable(QStringLiteral("Es ist keine Datenbankverbindung (Verbindungszeichenfolge) angegeben."));
    // A text that is no list of "key=value" (or hides a NUL that the
    // drivers would cut a file or server name at) is refused rather than
    // taken for a server on this computer.
    bool wellFormed = false;
    ParseParts(ConnectionString, &wellFormed);
    if (!wellFormed || ConnectionString.contains(QChar(0)))
        NotAvailable(QStringLiteral("Die Verbindungszeichenfolge ist fehlerhaft: sie muss aus Angaben der Form "
                                    "\"Name=Wert\" bestehen, die durch \";\" getrennt sind."));
    const TParts parts(ConnectionString);
    // A string without provider that names an ODBC data source or driver is
    // ODBC (ADO's default provider), whatever the Provider property says;
    // otherwise the property stands in for the missing key.
    QString provider = parts.Value(KeyProvider);
    if (provider.isEmpty())
        provider = parts.Has({"DSN", "Driver"}) ? QString() : Provider;
    auto providerIs = [&](const char* Name) { return provider.contains(QLatin1String(Name), Qt::CaseInsensitive); };

    if (providerIs("Jet.OLEDB") || providerIs("ACE.OLEDB"))
        NotAvailable(QStringLiteral("Microsoft-Access-Datenbanken (Jet) sind auf diesem System nicht verfügbar. "
                                    "Bitte verwenden Sie eine SQLite-, MySQL- oder MariaDB-Datenbank."));
    if (providerIs("OraOLEDB"))
        NotAvailable(QStringLiteral("Oracle-Datenbanken sind auf diesem System nicht verfügbar. "
                                    "Bitte verwenden Sie eine SQLite-, MySQL- oder MariaDB-Datenbank."));

    if (providerIs("SQLOLEDB")) {
        if (parts.Value({"Integrated Security"}).compare("SSPI", Qt::CaseInsensitive) == 0
            || parts.Value({"Trusted_Connection"}).compare("yes", Qt::CaseInsensitive) == 0)
            NotAvailable(QStringLiteral("Die Windows-Authentifizierung (Integrated Security=SSPI) ist auf diesem "
                                        "System nicht verfügbar. Bitte melden Sie sich mit Benutzername und "
                                        "Passwort am SQL Server an."));
        QString server = parts.Value({"Data Source", "Server", "Address", "Addr"});
        QString port;
        const qsizetype comma = server.indexOf(u',');
        if (comma >= 0) {
            port = server.mid(comma + 1).trimmed();
            server = server.left(comma).trimmed();
        }
        TADOConnectionTarget t;
        t.Driver = "QODBC";
        QStringList attrs{"DRIVER={FreeTDS}", "SERVER=" + OdbcValue(server)};
        if (!port.isEmpty())
            attrs << "PORT=" + OdbcValue(port);
        const QString db = parts.Value(KeyDatabase);
        if (!db.isEmpty())
            attrs << "DATABASE=" + OdbcValue(db);
        attrs << "ClientCharset=UTF-8";
        t.DatabaseName = attrs.join(u';');
        t.UserName = parts.Value(KeyUser);
        t.Password = PasswordOf(parts, Password);
        if (ConnectionTimeout > 0)
            t.ConnectOptions = QString("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(ConnectionTimeout);
        return t;
    }

    const bool msdasql = providerIs("MSDASQL");
    const bool oleMySql = providerIs("OleMySql.MySqlSource");
    if (!msdasql && !oleMySql && !provider.isEmpty())
        NotAvailable(QStringLiteral("Der Datenbank-Provider \"%1\" ist auf diesem System nicht verfügbar.").arg(provider));

    // ODBC's provider (also ADO's default): a data source name, SQLite, MySQL.
    if (!oleMySql && parts.Has({"DSN"}))
        return OdbcTarget(parts, parts.Value({"DSN"}), Password, ConnectionTimeout);

    const QString driver = parts.Value({"Driver"});
    if (!oleMySql && (driver.contains("SQLite", Qt::CaseInsensitive)
                      || (msdasql && ConnectionString.contains("SQLite", Qt::CaseInsensitive)))) {
        TADOConnectionTarget t;
        t.Driver = "QSQLITE";
        t.DatabaseName = parts.Value({"Database", "Data Source"});
        if (t.DatabaseName.isEmpty())
            NotAvailable(QStringLiteral("In der Verbindungszeichenfolge fehlt die SQLite-Datenbankdatei (Database=)."));
        t.ConnectOptions = QString("QSQLITE_BUSY_TIMEOUT=%1").arg(LockWaitOf(CommandTimeout) * 1000);
        return t;
    }

    if (provider.isEmpty() && !driver.isEmpty() && !driver.contains("MySQL", Qt::CaseInsensitive)
        && !driver.contains("MariaDB", Qt::CaseInsensitive))
        return OdbcTarget(parts, QString(), Password, ConnectionTimeout);   // some other ODBC driver

    QString server = parts.Value({"Server", "Host"});
    if (server.isEmpty() && msdasql && parts.Has({"Data Source"}))
        return OdbcTarget(parts, parts.Value({"Data Source"}), Password, ConnectionTimeout);   // a MySQL data source
    if (server.isEmpty() && oleMySql)
        server = parts.Value({"Data Source", "Location"});

    TADOConnectionTarget t;
    t.Driver = "QMYSQL";
    t.HostName = server.isEmpty() ? QStringLiteral("localhost") : server;
    bool ok = false;
    const int port = parts.Value({"Port"}).toInt(&ok);
    t.Port = ok && port > 0 ? port : 3306;
    t.DatabaseName = parts.Value(KeyDatabase);
    t.UserName = parts.Value(KeyUser);
    t.Password = PasswordOf(parts, Password);
    // Found rather than changed rows, as MyODBC's Option=3 reports them, so
    // that an UPDATE that leaves a row as it was still counts it.
    QStringList options{"CLIENT_FOUND_ROWS"};
    if (ConnectionTimeout > 0)
        options << QString("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(ConnectionTimeout);
    if (CommandTimeout > 0)
        options << QString("MYSQL_OPT_READ_TIMEOUT=%1").arg(CommandTimeout)
                << QString("MYSQL_OPT_WRITE_TIMEOUT=%1").arg(CommandTimeout);
    t.ConnectOptions = options.join(u';');
    // Just under the client's wait for an answer, so that the server's "lock
    // wait time-out" arrives before the client gives the connection up.
    t.LockWaitSeconds = CommandTimeout > 0 ? std::max(1, CommandTimeout - 1) : LockWaitOf(CommandTimeout);
    return t;
}

} // namespace kl
