#include "ado/ADODB.h"
#include "ado/ADOErrors.h"

#include "ado/ADOConnectionString.h"
#include "ado/DBValues.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <QAtomicInt>
#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <QUuid>

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <mysql.h>

#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

namespace kl {

using dbvalues::IsNullValue;
using dbvalues::KindOf;
using dbvalues::TValueKind;

namespace {

const QString DriverSQLite = QStringLiteral("QSQLITE");
const QString DriverMySQL = QStringLiteral("QMYSQL");

sqlite3* SQLiteHandle(const QSqlDatabase& Db);

int CompareNamesUtf16(void*, int LengthA, const void* A, int LengthB, const void* B)
{
    return CompareNames(QStringView(static_cast<const char16_t*>(A), LengthA / 2),
                        QStringView(static_cast<const char16_t*>(B), LengthB / 2));
}

bool AddNameCollation(const QSqlDatabase& Db)
{
    sqlite3* h = SQLiteHandle(Db);
    return h && sqlite3_create_collation_v2(h, SQLiteNameCollation, SQLITE_UTF16_ALIGNED, nullptr,
                                            CompareNamesUtf16, nullptr) == SQLITE_OK;
}

QString ErrorText(const QSqlError& E)
{
    QString s = E.databaseText().trimmed();
    if (s.isEmpty())
        s = E.driverText().trimmed();
    if (s.isEmpty())
        s = E.text().trimmed();
    return s;
}

[[noreturn]] void ThrowDriverError(const QSqlError& E)
{
    ThrowADOError(ErrorText(E), E.nativeErrorCode());
}

// A TDateTime as the driver takes it: text on SQLite (so that comparisons
// with date-time literals hold), else the wall-clock parts in a QDateTime
// (UTC spec only so that no time-zone rule can move them).
QVariant BindDateTime(const QString& Driver, TDateTime Value)
{
    if (Driver == DriverSQLite)
        return dbvalues::FormatSqlDateTime(Value);
    int y, m, d, h, n, s, ms;
    DecodeDateTime(Value, y, m, d, h, n, s, ms);
    return QDateTime(QDate(y, m, d), QTime(h, n, s), Qt::UTC);
}

QVariant BindMoney(const QString& Driver, Currency Value)
{
    if (Driver == DriverSQLite)
        return Value.ToDouble();
    return dbvalues::FormatDecimal(Value);
}

// A caller's parameter value in the driver's form. Utf8Text: texts go as
// UTF-8 bytes (Qt's ODBC driver hands MySQL/MariaDB a QString with a
// trailing NUL character that ends up in the column).
QVariant BindValue(const QString& Driver, bool Utf8Text, const QVariant& V)
{
    if (IsNullValue(V))
        return QVariant();
    switch (V.metaType().id()) {
    case QMetaType::QString:
        return Utf8Text ? QVariant(V.toString().toUtf8()) : V;
    case QMetaType::Bool:
        return V.toBool() ? 1 : 0;
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return V.toInt();
    case QMetaType::QDateTime: case QMetaType::QDate: case QMetaType::QTime: {
        const QVariant d = dbvalues::ToStorage(ftDateTime, V, QString());
        return IsNullValue(d) ? QVariant() : BindDateTime(Driver, d.toDouble());
    }
    case QMetaType::QUuid:
        return V.toUuid().toString(QUuid::WithBraces).toUpper();
    default:
        if (V.metaType().id() == qMetaTypeId<Currency>())
            return BindMoney(Driver, V.value<Currency>());
        return V;
    }
}

// A stored field value in the driver's form.
QVariant BindStored(const QString& Driver, bool Utf8Text, TFieldType Type, const QVariant& V)
{
    if (IsNullValue(V))
        return QVariant();
    switch (KindOf(Type)) {
    case TValueKind::Text:
        return Utf8Text ? QVariant(V.toString().toUtf8()) : V;
    case TValueKind::Date:
        return BindDateTime(Driver, V.toDouble());
    case TValueKind::Bool:
        return V.toBool() ? 1 : 0;
    case TValueKind::Money:
        return BindMoney(Driver, V.value<Currency>());
    default:
        return V;
    }
}

QString PlaceholderName(const QString& Name)
{
    return Name.startsWith(u':') || Name.startsWith(u'@') ? Name : u':' + Name;
}

QString QuoteName(const QSqlDatabase& Db, const QString& Name, QSqlDriver::IdentifierType Type)
{
    QStringList parts = Type == QSqlDriver::TableName ? Name.split(u'.') : QStringList{Name};
    for (QString& p : parts)
        p = Db.driver()->escapeIdentifier(p, Type);
    return parts.join(u'.');
}

QAtomicInt ConnectionCounter;

// Whether an ODBC connection reaches MySQL or MariaDB (SQL_DBMS_NAME).
bool OdbcServesMySQL(const QSqlDatabase& Db)
{
    const QVariant h = Db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "void*") != 0)
        return false;
    SQLHANDLE dbc = *static_cast<SQLHANDLE const*>(h.constData());
    SQLCHAR name[128] = {0};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length)))
        return false;
    const QString dbms = QString::fromLatin1(reinterpret_cast<const char*>(name));
    return dbms.contains(QLatin1String("MySQL"), Qt::CaseInsensitive)
        || dbms.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive);
}

// Qt's MySQL driver connects with CLIENT_MULTI_STATEMENTS and has no option
// to leave it out, so that one text may carry several statements. The
// session is switched to single statements through the client library the
// driver uses (COM_SET_OPTION); the library is already loaded with the
// driver, it is only looked up here.
bool TurnOffMultiStatements(const QSqlDatabase& Db)
{
    const QVariant h = Db.driver() ? Db.driver()->handle() : QVariant();
    if (!h.isValid() || (qstrcmp(h.typeName(), "MYSQL*") != 0 && qstrcmp(h.typeName(), "st_mysql*") != 0))
        return false;
    void* mysql = *static_cast<void* const*>(h.constData());
    if (!mysql)
        return false;
    using TSetServerOption = int (*)(void*, int);
    static const TSetServerOption setOption = [] {
        for (const char* lib : {"libmariadb.so.3", "libmysqlclient.so.21", "libmysqlclient.so.18"}) {
            if (void* handle = dlopen(lib, RTLD_NOW | RTLD_NOLOAD)) {
                void* f = dlsym(handle, "mysql_set_server_option");
                dlclose(handle);
                if (f)
                    return reinterpret_cast<TSetServerOption>(f);
            }
        }
        return reinterpret_cast<TSetServerOption>(dlsym(RTLD_DEFAULT, "mysql_set_server_option"));
    }();
    const int MultiStatementsOff = 1;   // MYSQL_OPTION_MULTI_STATEMENTS_OFF
    return setOption && setOption(mysql, MultiStatementsOff) == 0;
}

} // namespace

// ----------------------------------------------------------- TParameters

TParameter* TParameters::FindParam(const QString& Name)
{
    for (TParameter& p : FItems)
        if (p.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

TParameter& TParameters::ParamByName(const QString& Name)
{
    TParameter* p = FindParam(Name);
    if (!p)
        throw EDatabaseError(QStringLiteral("Parameter '%1' nicht gefunden").arg(Name));
    return *p;
}

TParameter& TParameters::AddParameter(const QString& Name, const QVariant& Value)
{
    FItems.push_back({Name, Value});
    return FItems.back();
}

void TParameters::AddValues(const QVariantList& Values)
{
    for (const QVariant& v : Values)
        FItems.push_back({QString(), v});
}

// -------------------------------------------------------- TADOConnection

TADOConnection::TADOConnection()
    : FQtName(QStringLiteral("kl_ado_%1").arg(ConnectionCounter.fetchAndAddRelaxed(1) + 1))
{
}

TADOConnection::~TADOConnection()
{
    // No hooks from a destructor: what they reach may be gone already.
    AfterConnect = nullptr;
    AfterDisconnect = nullptr;
    Close();
    if (QSqlDatabase::contains(FQtName))
        QSqlDatabase::removeDatabase(FQtName);
}

void TADOConnection::SetConnectionString(const QString& Value)
{
    if (Value == FConnectionString)
        return;
    Close();
    FConnectionString = Value;
}

void TADOConnection::Open()
{
    if (Connected())
        return;
    const TADOConnectionTarget t =
        MapConnectionString(FConnectionString, FProvider, FPassword, ConnectionTimeout, CommandTimeout);
    if (QSqlDatabase::contains(FQtName) && QSqlDatabase::database(FQtName, false).driverName() != t.Driver)
        QSqlDatabase::removeDatabase(FQtName);
    DropKeptStatements();
    {
        QSqlDatabase db = QSqlDatabase::contains(FQtName) ? QSqlDatabase::database(FQtName, false)
                                                          : QSqlDatabase::addDatabase(t.Driver, FQtName);
        if (!db.isValid())
            throw EADOError(QStringLiteral("Der Datenbanktreiber %1 ist auf diesem System nicht installiert.").arg(t.Driver));
        db.setDatabaseName(t.DatabaseName);
        db.setHostName(t.HostName);
        db.setPort(t.Port);
        db.setUserName(t.UserName);
        db.setPassword(t.Password);
        db.setConnectOptions(t.ConnectOptions);
        if (!db.open())
            ThrowDriverError(db.lastError());
        if (t.Driver == DriverMySQL && !TurnOffMultiStatements(db)) {
            db.close();
            throw EADOError(QStringLiteral("Die Verbindung zum MySQL-Server kann nicht auf einzelne SQL-Anweisungen "
                                           "beschränkt werden."));
        }
        FUtf8Text = t.Driver == QLatin1String("QODBC") && OdbcServesMySQL(db);
        if (t.Driver == DriverMySQL) {
            // No intersection of two indexes' row sets: the server counts rows
            // a write has just moved out of a range until its purge has run,
            // and then reads a whole range of the second index to intersect
            // what the first one finds in a row or two (the user's open stamp
            // by user and end, intersected with all the project's stamps).
            // A server without the switch plans as before.
            QSqlQuery(db).exec(QStringLiteral("SET SESSION optimizer_switch = 'index_merge_intersection=off'"));
            // Another connection's row lock fails a statement as locked after
            // about the wait SQLite has, rather than as a lost connection once
            // the client has waited its time for an answer.
            if (t.LockWaitSeconds > 0)
                QSqlQuery(db).exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1").arg(t.LockWaitSeconds));
        }
        if (t.Driver == DriverSQLite) {
            QSqlQuery q(db);
            // SQLite's own page cache (2 MiB) is kept: a larger one made the
            // longest read, the time-stamp list's single pass over its stamps,
            // slower and larger (its pages are fresh memory on every
            // connection, and the background reader opens one for each read).
            if (!q.exec(QStringLiteral("PRAGMA foreign_keys = OFF"))) {
                const QSqlError e = q.lastError();
                db.close();
                ThrowDriverError(e);
            }
            if (!AddNameCollation(db)) {
                db.close();
                throw EADOError(QStringLiteral("Die Sortierfolge %1 kann der SQLite-Verbindung nicht hinzugefügt werden.")
                                    .arg(QLatin1String(SQLiteNameCollation)));
            }
        }
    }
    FDriver = t.Driver;
    FTransactionLevel = 0;
    FRollbackOnly = false;
    FTableKeys.clear();
    if (AfterConnect)
        AfterConnect(this);
}

void TADOConnection::Close()
{
    // Kept statements belong to the session: they go before it ends.
    DropKeptStatements();
    if (!QSqlDatabase::contains(FQtName))
        return;
    bool wasOpen = false;
    {
        QSqlDatabase db = QSqlDatabase::database(FQtName, false);
        wasOpen = db.isOpen();
        if (wasOpen) {
            if (FTransactionLevel > 0)
                db.rollback();
            db.close();
        }
    }
    FTransactionLevel = 0;
    FRollbackOnly = false;
    FDriver.clear();
    FUtf8Text = false;
    FTableKeys.clear();
    if (wasOpen && AfterDisconnect)
        AfterDisconnect(this);
}

bool TADOConnection::Connected() const
{
    return QSqlDatabase::contains(FQtName) && QSqlDatabase::database(FQtName, false).isOpen();
}

void TADOConnection::SetConnected(bool Value)
{
    if (Value)
        Open();
    else
        Close();
}

// ------------------------------------------------------ kept statements

struct TKeptStatement {
    QString SQL;
    QSqlQuery Query;
    bool InCache = false;                     // one of the connection's kept statements
    bool Busy = false;                        // handed out; its TExecutedQuery is alive
};

TExecutedQuery::TExecutedQuery(std::shared_ptr<TKeptStatement> Statement) : FStatement(std::move(Statement)) {}

TExecutedQuery::~TExecutedQuery()
{
    if (!FStatement)
        return;
    if (FStatement->Busy) {
        // Its rows and locks go now (SQLite would keep a read lock, MySQL
        // the result), not at the statement's next run.
        FStatement->Query.finish();
        FStatement->Busy = false;
    }
}

QSqlQuery& TExecutedQuery::Query()
{
    return FStatement->Query;
}

bool TExecutedQuery::Kept() const
{
    return FStatement && FStatement->InCache;
}

void TADOConnection::DropKeptStatements()
{
    for (const auto& k : FKept)
        k->InCache = false;                   // one still in use lives on with its result
    FKept.clear();
    FKeptReads.clear();                       // finalized before their connection ends
    FReadingTexts.clear();
}

// The server prepares the text without running it and tells whether it gives
// rows ("select ... into outfile" gives none). Known answers are kept per text.
bool TADOConnection::ReturnsRows(const QString& SQL)
{
    if (FReadingTexts.contains(SQL))
        return true;
    if (!Connected())
        Open();
    QSqlQuery probe(Database());
    if (!probe.prepare(SQL))
        ThrowDriverError(probe.lastError());
    if (!probe.isSelect())
        return false;
    if (FReadingTexts.size() >= MaxKeptStatements * 4)
        FReadingTexts.clear();
    FReadingTexts.insert(SQL);
    return true;
}

namespace {

// The first word of a statement, lower case.
QString StatementVerb(const QString& SQL)
{
    const QStringView t = QStringView(SQL).trimmed();
    qsizetype n = 0;
    while (n < t.size() && t[n].isLetter())
        ++n;
    return t.left(n).toString().toLower();
}

bool ChangesSchema(const QString& Verb)
{
    return Verb == u"create" || Verb == u"alter" || Verb == u"drop" || Verb == u"rename";
}

const QString NoDataSetText = QStringLiteral("Der SQL-Befehl liefert keine Datenmenge");

// The first word of a statement that reads, after blanks, comments and opening
// brackets ("(select ...) union ..."); empty when the text starts otherwise.
// MySQL runs the text of "/*! ... */" and "/*M! ... */" as a statement, so such
// a comment ends the search with an empty word.
QString ReadingVerb(const QString& SQL)
{
    const qsizetype n = SQL.size();
    qsizetype i = 0;
    for (;;) {
        while (i < n && (SQL[i].isSpace() || SQL[i] == u'('))
            ++i;
        if (i + 1 < n && SQL[i] == u'/' && SQL[i + 1] == u'*') {
            if (i + 2 < n && (SQL[i + 2] == u'!' || (SQL[i + 2] == u'M' && i + 3 < n && SQL[i + 3] == u'!')))
                return {};
            const qsizetype end = SQL.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return {};
            i = end + 2;
        } else if ((i + 1 < n && SQL[i] == u'-' && SQL[i + 1] == u'-'
                    && (i + 2 == n || SQL[i + 2].isSpace())) || (i < n && SQL[i] == u'#')) {
            while (i < n && SQL[i] != u'\n')
                ++i;
        } else {
            break;
        }
    }
    qsizetype j = i;
    while (j < n && SQL[j].isLetter())
        ++j;
    return SQL.mid(i, j - i).toLower();
}

// Only these verbs read; "delete ... returning" and the like give rows too
// but change data, and are refused before anything runs.
bool IsReadingText(const QString& SQL)
{
    const QString v = ReadingVerb(SQL);
    return v == u"select" || v == u"with" || v == u"values" || v == u"show" || v == u"describe" || v == u"desc";
}

} // namespace

TExecutedQuery TADOConnection::ExecQuery(const QString& SQL, const QVariantList& BoundValues, const QStringList& Names)
{
    if (!Connected())
        Open();
    const bool schema = ChangesSchema(StatementVerb(SQL));
    if (schema)
        DropKeptStatements();   // their column lists may no longer hold
    const bool keep = !BoundValues.isEmpty() && !schema && (FDriver == DriverSQLite || FDriver == DriverMySQL);

    std::shared_ptr<TKeptStatement> st;
    if (keep) {
        for (auto it = FKept.begin(); it != FKept.end(); ++it) {
            if ((*it)->SQL != SQL)
                continue;
            if (!(*it)->Busy && !(*it)->Query.isActive()) {
                st = *it;
                FKept.erase(it);
                FKept.push_back(st);          // most recently used last
            }
            break;                            // in use: this run gets a fresh query
        }
    }
    const bool reused = bool(st);
    bool keepNew = false;
    if (!reused) {
        keepNew = keep && std::none_of(FKept.begin(), FKept.end(), [&](const auto& k) { return k->SQL == SQL; });
        st = std::make_shared<TKeptStatement>();
        st->SQL = SQL;
        st->Query = QSqlQuery(Database());
        st->Query.setForwardOnly(true);
    }
    QSqlQuery& q = st->Query;
    bool ok;
    if (BoundValues.isEmpty()) {
        ok = q.exec(SQL);
    } else {
        if (!reused) {
            if (!q.prepare(SQL))
                ThrowDriverError(q.lastError());
            if (keepNew)
                ++FKeptPrepares;
        }
        // Every value is bound again, so nothing of the last run stays.
        int position = 0;
        for (qsizetype i = 0; i < BoundValues.size(); ++i) {
            const QString name = Names.value(i);
            if (name.isEmpty())
                q.bindValue(position++, BoundValues[i]);
            else
                q.bindValue(PlaceholderName(name), BoundValues[i]);
        }
        ok = q.exec();
    }
    if (!ok) {
        const QSqlError e = q.lastError();
        if (reused) {
            // Not run again as it stands: the next run prepares it afresh.
            st->InCache = false;
            FKept.erase(std::find(FKept.begin(), FKept.end(), st));
        }
        q.finish();
        ThrowDriverError(e);
    }
    if (keepNew) {
        st->InCache = true;
        FKept.push_back(st);
        if (int(FKept.size()) > MaxKeptStatements) {
            const auto old = std::find_if(FKept.begin(), FKept.end(), [](const auto& k) { return !k->Busy; });
            if (old != FKept.end()) {
                (*old)->InCache = false;
                FKept.erase(old);
            }
        }
    }
    st->Busy = true;
    if (schema)
        FTableKeys.clear();           // a schema change may change the keys
    return TExecutedQuery(std::move(st));
}

int TADOConnection::Execute(const QString& SQL, const QVariantList& Params, TExecuteOptions)
{
    if (!Connected())
        Open();
    QVariantList bound;
    bound.reserve(Params.size());
    for (const QVariant& v : Params)
        bound << BindValue(FDriver, FUtf8Text, v);
    return ExecQuery(SQL, bound)->numRowsAffected();
}

int TADOConnection::Execute(const QString& SQL, const TParameters& Params, TExecuteOptions)
{
    if (!Connected())
        Open();
    QVariantList bound;
    QStringList names;
    for (int i = 0; i < Params.Count(); ++i) {
        bound << BindValue(FDriver, FUtf8Text, Params[i].Value);
        names << Params[i].Name;
    }
    return ExecQuery(SQL, bound, names)->numRowsAffected();
}

int TADOConnection::BeginTrans()
{
    if (!Connected())
        Open();
    if (FTransactionLevel == 0) {
        QSqlDatabase db = Database();
        if (!db.transaction())
            ThrowDriverError(db.lastError());
        FRollbackOnly = false;
    }
    return ++FTransactionLevel;
}

void TADOConnection::CommitTrans()
{
    EndTransaction(true);
}

void TADOConnection::RollbackTrans()
{
    EndTransaction(false);
}

void TADOConnection::EndTransaction(bool Commit)
{
    if (FTransactionLevel == 0)
        throw EDatabaseError(QStringLiteral("Keine Transaktion aktiv"));
    if (FTransactionLevel > 1) {
        --FTransactionLevel;
        if (!Commit)
            FRollbackOnly = true;
        return;
    }
    FTransactionLevel = 0;
    const bool rollbackOnly = FRollbackOnly;
    FRollbackOnly = false;
    QSqlDatabase db = Database();
    if (Commit && !rollbackOnly) {
        if (!db.commit()) {
            const QSqlError e = db.lastError();
            db.rollback();
            ThrowDriverError(e);
        }
        return;
    }
    if (!db.rollback())
        ThrowDriverError(db.lastError());
    if (Commit)
        throw EDatabaseError(QStringLiteral("Die Transaktion wurde zurückgenommen, weil eine innere "
                                            "Transaktion zurückgenommen wurde"));
}

QStringList TADOConnection::GetTableNames() const
{
    if (!Connected())
        throw EDatabaseError(QStringLiteral("Die Datenbankverbindung ist nicht geöffnet"));
    QStringList r;
    for (const QString& t : Database().tables(QSql::Tables))
        if (!t.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            r << t;
    return r;
}

QStringList TADOConnection::GetFieldNames(const QString& Table) const
{
    if (!Connected())
        throw EDatabaseError(QStringLiteral("Die Datenbankverbindung ist nicht geöffnet"));
    const QSqlRecord rec = Database().record(Table);
    QStringList r;
    for (int i = 0; i < rec.count(); ++i)
        r << rec.fieldName(i);
    return r;
}

QStringList TADOConnection::TableKey(const QString& Table)
{
    const auto cached = FTableKeys.find(Table);
    if (cached != FTableKeys.end())
        return cached->second;
    const QSqlDatabase db = Database();
    const QSqlRecord rec = db.record(Table);
    if (rec.isEmpty())
        return {};   // no such table (yet): not kept
    auto column = [&](const QString& Name) {
        for (int i = 0; i < rec.count(); ++i)
            if (rec.fieldName(i).compare(Name, Qt::CaseInsensitive) == 0)
                return rec.fieldName(i);
        return QString();
    };
    const QString base = Table.section(u'.', -1);
    QStringList names{base + "_nr"};
    // "users" is keyed by "user_nr", "categories" by "category_nr", "addresses" by "address_nr".
    if (base.endsWith(QLatin1String("ies"), Qt::CaseInsensitive))
        names << base.chopped(3) + "y_nr";
    if (base.endsWith(QLatin1String("es"), Qt::CaseInsensitive))
        names << base.chopped(2) + "_nr";
    if (base.endsWith(u's', Qt::CaseInsensitive))
        names << base.chopped(1) + "_nr";
    QStringList key;
    for (const QString& n : names) {
        const QString c = column(n);
        if (!c.isEmpty()) {
            key << c;
            break;
        }
    }
    if (key.isEmpty()) {
        const QSqlIndex pk = db.primaryIndex(Table);
        for (int i = 0; i < pk.count(); ++i)
            key << pk.fieldName(i);
    }
    FTableKeys[Table] = key;
    return key;
}

QSqlDatabase TADOConnection::Database() const
{
    return QSqlDatabase::contains(FQtName) ? QSqlDatabase::database(FQtName, false) : QSqlDatabase();
}

QString TADOConnection::DriverName() const
{
    return Connected() ? FDriver : QString();
}

// ------------------------------------------------------ column types

namespace {

int SizeInParentheses(const QString& Decl)
{
    const qsizetype open = Decl.indexOf(u'(');
    if (open < 0)
        return 0;
    const qsizetype close = Decl.indexOf(u')', open);
    bool ok = false;
    const int n = Decl.mid(open + 1, close < 0 ? -1 : close - open - 1).section(u',', 0, 0).trimmed().toInt(&ok);
    return ok ? n : 0;
}

// The field type of a declared SQLite column type; false when the declared
// type says nothing (the values decide then).
bool SQLiteFieldType(const char* DeclType, TFieldType& Type, int& Size)
{
    if (!DeclType || !*DeclType)
        return false;
    const QString d = QString::fromUtf8(DeclType).toUpper();
    Size = 0;
    auto has = [&](const char* s) { return d.contains(QLatin1String(s)); };
    if (has("DATE") || has("TIME"))
        Type = ftDateTime;
    else if (d.startsWith(QLatin1String("BIT")) || has("BOOL"))
        Type = ftBoolean;
    else if (has("MONEY") || has("CURRENCY"))
        Type = ftCurrency;
    else if (has("INT"))
        Type = has("BIGINT") || has("INT8") ? ftLargeint : ftInteger;
    else if (has("TEXT") || has("MEMO") || has("CLOB"))
        Type = ftWideMemo;
    else if (has("CHAR") || has("GUID") || has("UNIQUEIDENTIFIER")) {
        Type = ftWideString;
        Size = has("CHAR") ? SizeInParentheses(d) : 38;
    } else if (has("BLOB") || has("IMAGE") || has("BINARY"))
        Type = ftBlob;
    else if (has("REAL") || has("FLOA") || has("DOUB") || has("DECIMAL") || has("NUMERIC"))
        Type = ftFloat;
    else
        return false;
    return true;
}

// MySQL column types as the client library reports them (enum_field_types),
// with their length, decimals, and whether the driver hands their values
// over as bytes or as unsigned numbers.
TFieldType MySQLColumnType(int TypeId, qsizetype Length, int Precision, bool binary, bool isUnsigned, int& Size)
{
    Size = 0;
    switch (TypeId) {
    case 1:  // TINY
        return Length == 1 ? ftBoolean : ftSmallint;
    case 2: case 13:  // SHORT, YEAR
        return ftSmallint;
    case 3: case 9:  // LONG, INT24
        return isUnsigned ? ftLargeint : ftInteger;
    case 8:  // LONGLONG
        return ftLargeint;
    case 4: case 5:  // FLOAT, DOUBLE
        return ftFloat;
    case 0: case 246:  // DECIMAL, NEWDECIMAL
        return Precision <= 4 && Length <= 21 ? ftBCD : ftFloat;   // up to DECIMAL(19,4)
    case 7: case 12:  // TIMESTAMP, DATETIME
        return ftDateTime;
    case 10: case 14:  // DATE, NEWDATE
        return ftDate;
    case 11:  // TIME
        return ftTime;
    case 16:  // BIT
        return Length == 1 ? ftBoolean : ftLargeint;
    case 245:  // JSON
        return ftWideMemo;
    case 249: case 250: case 251: case 252:  // TINY_BLOB .. BLOB (also the TEXT types)
        return binary ? ftBlob : ftWideMemo;
    case 15: case 253: case 254:  // VARCHAR, VAR_STRING, STRING
        if (binary)
            return TypeId == 254 ? ftBytes : ftVarBytes;
        Size = Length > 0 ? int(Length / 4) : 0;   // bytes of utf8mb4
        return ftWideString;
    case 255:  // GEOMETRY
        return ftBlob;
    default:
        break;
    }
    return binary ? ftBlob : ftWideString;
}

TFieldType MySQLFieldType(const QSqlField& F, int& Size)
{
    const int id = F.metaType().id();
    return MySQLColumnType(F.typeID(), F.length(), F.precision(), id == QMetaType::QByteArray,
                           id == QMetaType::UInt || id == QMetaType::ULongLong, Size);
}

TFieldType FieldTypeOfMetaType(const QSqlField& F, int& Size)
{
    Size = 0;
    switch (F.metaType().id()) {
    case QMetaType::Bool: return ftBoolean;
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar:
    case QMetaType::UChar: return ftSmallint;
    case QMetaType::Int: return ftInteger;
    case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong: return ftLargeint;
    case QMetaType::Double: case QMetaType::Float: return ftFloat;
    case QMetaType::QDateTime: return ftDateTime;
    case QMetaType::QDate: return ftDate;
    case QMetaType::QTime: return ftTime;
    case QMetaType::QByteArray: return ftBlob;
    default:
        if (F.length() > 0 && F.length() < 8000) {
            Size = F.length();
            return ftWideString;
        }
        return ftWideMemo;
    }
}

// BIT columns come from the MySQL driver as the raw bytes in a string.
QVariant BitValue(const QVariant& V)
{
    if (IsNullValue(V) || V.metaType().id() != QMetaType::QString)
        return V;
    quint64 r = 0;
    for (QChar c : V.toString())
        r = (r << 8) | (c.unicode() & 0xFF);
    return qulonglong(r);
}

// The single table a "select ... from <table> ..." reads, "" when there is
// none (a join, several tables, a sub-query, a union).
class TSqlTokens {
public:
    explicit TSqlTokens(const QString& S) : FS(S) {}

    // The next token at any depth: a word, a quoted name (without its
    // quotes; Quoted set), a string literal ('' returned as "'"), or one
    // other character. Empty at the end.
    QString Next(bool* Quoted = nullptr)
    {
        if (Quoted)
            *Quoted = false;
        SkipSpace();
        FStart = FPos;
        if (FPos >= FS.size())
            return QString();
        const QChar c = FS[FPos];
        if (c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? u']' : c;
            QString r;
            ++FPos;
            while (FPos < FS.size()) {
                if (FS[FPos] == close) {
                    if (close != u']' && FPos + 1 < FS.size() && FS[FPos + 1] == close) {
                        r += close;
                        FPos += 2;
                        continue;
                    }
                    ++FPos;
                    break;
                }
                r += FS[FPos++];
            }
            if (Quoted)
                *Quoted = true;
            return r;
        }
        if (c == u'\'') {
            ++FPos;
            while (FPos < FS.size()) {
                if (FS[FPos] == u'\'') {
                    if (FPos + 1 < FS.size() && FS[FPos + 1] == u'\'') {
                        FPos += 2;
                        continue;
                    }
                    ++FPos;
                    break;
                }
                ++FPos;
            }
            return QStringLiteral("'");
        }
        if (c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#') {
            const qsizetype start = FPos;
            while (FPos < FS.size() && (FS[FPos].isLetterOrNumber() || FS[FPos] == u'_' || FS[FPos] == u'$' || FS[FPos] == u'#'))
                ++FPos;
            return FS.mid(start, FPos - start);
        }
        ++FPos;
        return QString(c);
    }

private:
    void SkipSpace()
    {
        while (FPos < FS.size()) {
            if (FS[FPos].isSpace()) {
                ++FPos;
            } else if (FS.mid(FPos, 2) == QLatin1String("--")) {
                while (FPos < FS.size() && FS[FPos] != u'\n')
                    ++FPos;
            } else if (FS.mid(FPos, 2) == QLatin1String("/*")) {
                const qsizetype end = FS.indexOf(QLatin1String("*/"), FPos + 2);
                FPos = end < 0 ? FS.size() : end + 2;
            } else {
                break;
            }
        }
    }

    QString FS;
    qsizetype FPos = 0;
    qsizetype FStart = 0;

public:
    qsizetype Start() const { return FStart; }   // where the last token began
};

bool IsWord(const QString& Token, const char* Word)
{
    return Token.compare(QLatin1String(Word), Qt::CaseInsensitive) == 0;
}

// What a "select ... from <table> ..." looks like: the single table it reads
// ("" for a join, several tables, a sub-query, a union), where its top-level
// FROM starts, and whether columns may be added to its select list without
// changing its rows (no DISTINCT, GROUP BY, HAVING or aggregate).
struct TSelectShape {
    QString Table;
    QString Alias;             // as written after the table, else empty
    qsizetype FromPos = -1;
    bool Plain = false;
    bool AllColumns = false;   // "*" or "<name>.*" in the select list
    QStringList Columns;       // the select list's plain column names (no alias)
};

bool IsAggregate(const QString& Word)
{
    static const char* const names[] = {"count", "sum", "avg", "min", "max", "total", "group_concat", "string_agg",
                                        "json_group_array", "json_group_object", "json_arrayagg", "json_objectagg",
                                        "std", "stddev", "stddev_pop", "stddev_samp", "variance", "var_pop",
                                        "var_samp", "bit_and", "bit_or", "bit_xor"};
    for (const char* n : names)
        if (IsWord(Word, n))
            return true;
    return false;
}

TSelectShape AnalyseSelect(const QString& SQL)
{
    TSelectShape r;
    TSqlTokens t(SQL);
    bool quoted = false;
    if (!IsWord(t.Next(), "select"))
        return r;
    bool plain = true;
    // The select list, item by item, up to the top-level FROM.
    std::vector<bool> subquery;   // per open parenthesis: a sub-query
    std::vector<std::pair<QString, bool>> item;
    QString prev;
    bool prevQuoted = false, first = true;
    auto endItem = [&] {
        const auto n = item.size();
        auto isName = [&](size_t i) { return item[i].second || (!item[i].first.isEmpty() && (item[i].first[0].isLetter() || item[i].first[0] == u'_')); };
        if (n == 1 && !item[0].second && item[0].first == u"*")
            r.AllColumns = true;
        else if (n == 3 && item[1].first == u"." && !item[1].second && item[2].first == u"*" && !item[2].second)
            r.AllColumns = true;
        else if (n == 1 && isName(0))
            r.Columns << item[0].first;
        else if (n == 3 && item[1].first == u"." && !item[1].second && isName(2))
            r.Columns << item[2].first;
        item.clear();
    };
    QString tok;
    for (;;) {
        tok = t.Next(&quoted);
        if (tok.isEmpty())
            return r;
        if (first && !quoted && (IsWord(tok, "distinct") || IsWord(tok, "distinctrow")))
            plain = false;
        first = false;
        const bool top = subquery.empty();
        if (!quoted && tok == u"(") {
            // An aggregate of this query (not of a sub-query in it).
            if (!prevQuoted && IsAggregate(prev) && std::find(subquery.begin(), subquery.end(), true) == subquery.end())
                plain = false;
            subquery.push_back(false);
            if (top)
                item.emplace_back(tok, false);   // an expression, no plain column
        } else if (!quoted && tok == u")") {
            if (!subquery.empty())
                subquery.pop_back();
        } else if (top && !quoted && IsWord(tok, "from")) {
            r.FromPos = t.Start();
            break;
        } else if (!top && !quoted && IsWord(tok, "select") && prev == u"(" && !prevQuoted) {
            subquery.back() = true;
        } else if (top && !quoted && tok == u",") {
            endItem();
        } else if (top) {
            item.emplace_back(tok, quoted);
        }
        prev = tok;
        prevQuoted = quoted;
    }
    endItem();

    QString table = t.Next(&quoted);
    if (table.isEmpty() || (!quoted && !(table[0].isLetter() || table[0] == u'_')))
        return r;
    tok = t.Next(&quoted);
    while (!quoted && tok == u".") {   // schema.table
        const QString part = t.Next(&quoted);
        if (part.isEmpty())
            return r;
        table += u'.' + part;
        tok = t.Next(&quoted);
    }
    static const char* const ends[] = {"where", "order", "group", "having", "limit", "for", "offset", "window", "lock"};
    auto isEnd = [&](const QString& Tok) {
        if (Tok.isEmpty() || Tok == u";")
            return true;
        for (const char* e : ends)
            if (IsWord(Tok, e))
                return true;
        return false;
    };
    QString alias;
    if (!quoted && !isEnd(tok)) {   // an alias, with or without AS
        static const char* const notAlias[] = {"join", "inner", "left", "right", "full", "cross", "natural",
                                               "outer", "straight_join", "union", "intersect", "except", "minus"};
        for (const char* w : notAlias)
            if (IsWord(tok, w))
                return r;
        if (IsWord(tok, "as"))
            tok = t.Next(&quoted);
        if (tok.isEmpty() || (!quoted && !(tok[0].isLetter() || tok[0] == u'_')))
            return r;
        alias = tok;
        tok = t.Next(&quoted);
    }
    if (quoted || !isEnd(tok))
        return r;
    // Nothing after it may bring in a second query.
    int depth = 0;
    while (!tok.isEmpty()) {
        if (!quoted) {
            if (tok == u"(")
                ++depth;
            else if (tok == u")")
                --depth;
            else if (depth == 0 && (IsWord(tok, "union") || IsWord(tok, "intersect") || IsWord(tok, "except")))
                return r;
            else if (depth == 0 && (IsWord(tok, "group") || IsWord(tok, "having")))
                plain = false;
        }
        tok = t.Next(&quoted);
    }
    r.Table = table;
    r.Alias = alias;
    r.Plain = plain;
    return r;
}

QString SingleTableOf(const QString& SQL)
{
    return AnalyseSelect(SQL).Table;
}

} // namespace

// ----------------------------------------------------- TCustomADODataSet

TCustomADODataSet::~TCustomADODataSet() = default;

QString TCustomADODataSet::ConnectionString() const
{
    return FConnection ? FConnection->ConnectionString() : FOwnConnectionString;
}

void TCustomADODataSet::SetCommandText(const QString& Value)
{
    if (Value == FCommandText)
        return;
    FCommandText = Value;
    FParameters.Clear();
}

QString TCustomADODataSet::UpdateTable() const
{
    return !FUpdateTable.isEmpty() ? FUpdateTable : SingleTableOf(FCommandText);
}

TADOConnection* TCustomADODataSet::ActiveConnection()
{
    if (FConnection)
        return FConnection;
    if (FOwnConnectionString.isEmpty())
        throw EDatabaseError(QStringLiteral("Die Datenmenge hat weder eine Verbindung noch eine Verbindungszeichenfolge"));
    if (!FOwnConnection || FOwnConnection->ConnectionString() != FOwnConnectionString) {
        FOwnConnection = std::make_unique<TADOConnection>();
        FOwnConnection->SetConnectionString(FOwnConnectionString);
    }
    return FOwnConnection.get();
}

void TCustomADODataSet::BindParameters(const TADOConnection* Conn, QVariantList& Values, QStringList& Names) const
{
    Values.clear();
    Names.clear();
    for (int i = 0; i < FParameters.Count(); ++i) {
        Values << BindValue(Conn->FDriver, Conn->FUtf8Text, FParameters[i].Value);
        Names << FParameters[i].Name;
    }
}

namespace {

// A value that does not fit its column's type (SQLite keeps whatever it
// was given) reads as NULL rather than failing the whole query.
QVariant Lenient(TFieldType Type, const QVariant& V, const QString& Name)
{
    try {
        return dbvalues::ToStorage(Type, V, Name);
    } catch (const EConvertError&) {
        return QVariant();
    }
}

// An integer of an integer column; one beyond int stays a qint64 (AsLargeInt
// reads it, AsInteger reports the overflow) rather than being lost.
QVariant IntValue(qint64 X)
{
    if (X >= std::numeric_limits<int>::min() && X <= std::numeric_limits<int>::max())
        return int(X);
    return qlonglong(X);
}

sqlite3* SQLiteHandle(const QSqlDatabase& Db)
{
    const QVariant h = Db.driver() ? Db.driver()->handle() : QVariant();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(h.constData());
    return nullptr;
}

[[noreturn]] void ThrowSQLiteError(sqlite3* Db)
{
    ThrowADOError(QString::fromUtf8(sqlite3_errmsg(Db)), QString::number(sqlite3_errcode(Db)));
}

struct TStatement {
    sqlite3_stmt* Handle = nullptr;
    TStatement() = default;
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    ~TStatement() { sqlite3_finalize(Handle); }
};

} // namespace

// A dataset's SQLite read kept by its connection: prepared once per text
// and connection handle, reset and bound again for each read.
struct TKeptSQLiteRead {
    QString SQL;
    sqlite3* Db = nullptr;
    TStatement St;
};

namespace {

// Ends the read of a kept statement: its read lock goes now.
struct TResetOnExit {
    sqlite3_stmt* Handle;
    ~TResetOnExit()
    {
        sqlite3_reset(Handle);
        sqlite3_clear_bindings(Handle);
    }
};

void BindSQLite(sqlite3* Db, sqlite3_stmt* St, const QVariantList& Values, const QStringList& Names)
{
    // Placeholders left without a value would silently be NULL.
    if (Names.join(QString()).isEmpty() && Values.size() < sqlite3_bind_parameter_count(St))
        throw EADOError(QStringLiteral("Der SQL-Befehl erwartet %1 Parameter, es wurden %2 übergeben")
                            .arg(sqlite3_bind_parameter_count(St)).arg(Values.size()));
    int positional = 0;
    for (qsizetype i = 0; i < Values.size(); ++i) {
        const QString name = Names.value(i);
        const int index = name.isEmpty() ? ++positional
                                         : sqlite3_bind_parameter_index(St, PlaceholderName(name).toUtf8().constData());
        if (index <= 0 || index > sqlite3_bind_parameter_count(St))
            throw EADOError(QStringLiteral("Der Parameter %1 kommt im SQL-Befehl nicht vor")
                                .arg(name.isEmpty() ? QString::number(positional) : name));
        const QVariant& v = Values[i];
        int rc;
        if (IsNullValue(v)) {
            rc = sqlite3_bind_null(St, index);
        } else {
            switch (v.metaType().id()) {
            case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
            case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long:
            case QMetaType::ULong:
                rc = sqlite3_bind_int64(St, index, v.toLongLong());
                break;
            case QMetaType::Double: case QMetaType::Float:
                rc = sqlite3_bind_double(St, index, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(St, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QString t = v.toString();
                rc = sqlite3_bind_text16(St, index, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            ThrowSQLiteError(Db);
    }
}

// Column I of the current row in the stored form of its field.
QVariant SQLiteValue(sqlite3_stmt* St, int I, TFieldType Type, TValueKind Kind, bool ByValue, const QString& Name)
{
    const int t = sqlite3_column_type(St, I);
    if (t == SQLITE_NULL)
        return QVariant();
    auto text = [&] {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(St, I));
        return QByteArrayView(p, sqlite3_column_bytes(St, I));
    };
    if (!ByValue) {
        switch (Kind) {
        case TValueKind::Text: {
            const QByteArrayView s = text();
            return QString::fromUtf8(s.data(), s.size());
        }
        case TValueKind::Blob: {
            const char* p = static_cast<const char*>(sqlite3_column_blob(St, I));
            return QByteArray(p, sqlite3_column_bytes(St, I));
        }
        case TValueKind::Date:
            if (t == SQLITE_TEXT) {
                TDateTime d = 0;
                const QByteArrayView s = text();
                if (dbvalues::ParseSqlDateTime(s, d))
                    return d;
                return Lenient(Type, QString::fromUtf8(s.data(), s.size()), Name);
            }
            return Lenient(Type, sqlite3_column_double(St, I), Name);
        case TValueKind::Int:
            if (t == SQLITE_INTEGER)
                return IntValue(sqlite3_column_int64(St, I));
            break;
        case TValueKind::Int64:
            if (t == SQLITE_INTEGER)
                return qlonglong(sqlite3_column_int64(St, I));
            break;
        case TValueKind::Float:
            if (t == SQLITE_INTEGER || t == SQLITE_FLOAT)
                return sqlite3_column_double(St, I);
            break;
        case TValueKind::Bool:
            if (t == SQLITE_INTEGER)
                return sqlite3_column_int64(St, I) != 0;
            if (t == SQLITE_FLOAT)
                return sqlite3_column_double(St, I) != 0;
            break;
        case TValueKind::Money:
            if (t == SQLITE_INTEGER)
                return Lenient(Type, qlonglong(sqlite3_column_int64(St, I)), Name);
            if (t == SQLITE_FLOAT)
                return Lenient(Type, sqlite3_column_double(St, I), Name);
            break;
        }
    }
    QVariant v;
    switch (t) {
    case SQLITE_INTEGER:
        v = qlonglong(sqlite3_column_int64(St, I));
        break;
    case SQLITE_FLOAT:
        v = sqlite3_column_double(St, I);
        break;
    case SQLITE_BLOB:
        v = QByteArray(static_cast<const char*>(sqlite3_column_blob(St, I)), sqlite3_column_bytes(St, I));
        break;
    default: {
        const QByteArrayView s = text();
        v = QString::fromUtf8(s.data(), s.size());
        break;
    }
    }
    return ByValue ? v : Lenient(Type, v, Name);
}

} // namespace

namespace {

const QString HiddenKeyName = QStringLiteral("kl_hidden_key_%1");

} // namespace

void TCustomADODataSet::InternalOpen()
{
    TADOConnection* conn = ActiveConnection();
    if (FCommandText.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Die Datenmenge hat keinen SQL-Befehl (CommandText)"));
    if (!conn->Connected())
        conn->Open();
    QVariantList values;
    QStringList names;
    BindParameters(conn, values, names);

    // The key of the table the rows are written to; key columns that the
    // query does not select are selected along, as hidden columns.
    FKeyFields.clear();
    const QString table = UpdateTable();
    const QStringList key = table.isEmpty() ? QStringList() : conn->TableKey(table);
    QStringList hiddenKey;
    QString sql = FCommandText;
    if (!key.isEmpty()) {
        const TSelectShape shape = AnalyseSelect(FCommandText);
        if (shape.Plain && !shape.AllColumns && shape.FromPos > 0 && shape.Table.compare(table, Qt::CaseInsensitive) == 0) {
            const QSqlDatabase db = conn->Database();
            const QString qualifier = shape.Alias.isEmpty() ? QuoteName(db, table, QSqlDriver::TableName)
                                                            : QuoteName(db, shape.Alias, QSqlDriver::TableName);
            QString added;
            for (const QString& k : key) {
                if (shape.Columns.contains(k, Qt::CaseInsensitive))
                    continue;
                added += QStringLiteral(", %1.%2 AS %3 ")
                             .arg(qualifier, QuoteName(db, k, QSqlDriver::FieldName),
                                  HiddenKeyName.arg(hiddenKey.size() + 1));
                hiddenKey << k;
            }
            if (!added.isEmpty())
                sql.insert(shape.FromPos, added);
        }
    }
    std::vector<FieldDef> defs;
    std::vector<bool> byValue;
    FPassedRows = false;
    if (hiddenKey.isEmpty()) {
        Read(conn, sql, 0, values, names, defs, byValue);
    } else {
        try {
            Read(conn, sql, int(hiddenKey.size()), values, names, defs, byValue);
        } catch (const EADOError&) {
            // A query that does not take the added columns is read as it stands.
            hiddenKey.clear();
            Read(conn, FCommandText, 0, values, names, defs, byValue);
        }
    }
    const int visible = int(defs.size()) - int(hiddenKey.size());
    for (const QString& k : key) {
        int at = -1;
        for (int i = 0; i < visible && at < 0; ++i)
            if (FInTable[size_t(i)] && FOrigin[size_t(i)].compare(k, Qt::CaseInsensitive) == 0
                && defs[size_t(i)].Name.compare(k, Qt::CaseInsensitive) == 0)
                at = i;
        if (at < 0 && hiddenKey.contains(k))
            at = visible + int(hiddenKey.indexOf(k));
        if (at < 0) {
            FKeyFields.clear();
            break;
        }
        FKeyFields.push_back(at);
    }

    // Columns without a declared type (expressions on SQLite) take the type
    // of their values; rows handed to EachRow were typed by the first one.
    if (!EachRow || !FPassedRows)
        TypeByValue(defs, byValue);
    FTypes.clear();
    for (const FieldDef& d : defs)
        FTypes.push_back(d.Type);
    SetFieldDefs(defs);
}

// Integers, floats, blobs, date-time texts, else text.
void TCustomADODataSet::TypeByValue(std::vector<FieldDef>& Defs, const std::vector<bool>& ByValue)
{
    dbvalues::TRowStore& store = Store();
    for (size_t c = 0; c < Defs.size(); ++c) {
        if (!ByValue[c])
            continue;
        const int i = int(c);
        bool anyValue = false, allInt = true, allInt32 = true, allNumber = true, allBlob = true, allDate = true;
        for (size_t r = 0; r < store.Count(); ++r) {
            const QVariant v = store.Value(r, i);
            if (IsNullValue(v))
                continue;
            anyValue = true;
            const int id = v.metaType().id();
            if (id == QMetaType::LongLong) {
                const qlonglong x = v.toLongLong();
                allInt32 = allInt32 && x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max();
            } else {
                allInt = false;
            }
            allNumber = allNumber && (id == QMetaType::LongLong || id == QMetaType::Double);
            allBlob = allBlob && id == QMetaType::QByteArray;
            TDateTime dummy = 0;
            allDate = allDate && id == QMetaType::QString && v.toString().size() >= 16
                   && dbvalues::ParseSqlDateTime(v.toString(), dummy);
        }
        FieldDef& d = Defs[c];
        d.Size = 0;
        if (!anyValue)
            d.Type = ftWideString;
        else if (allInt)
            d.Type = allInt32 ? ftInteger : ftLargeint;
        else if (allNumber)
            d.Type = ftFloat;
        else if (allBlob)
            d.Type = ftBlob;
        else if (allDate)
            d.Type = ftDateTime;
        else
            d.Type = ftWideString;
        for (size_t r = 0; r < store.Count(); ++r)
            store.SetValue(r, i, Lenient(d.Type, store.Value(r, i), d.Name));
    }
}

void TCustomADODataSet::PassRow(std::vector<FieldDef>& Defs, const std::vector<bool>& ByValue, bool& Typed)
{
    dbvalues::TRowStore& store = Store();
    if (!Typed) {
        FPassedRows = true;
        TypeByValue(Defs, ByValue);
        FTypes.clear();
        for (const FieldDef& d : Defs)
            FTypes.push_back(d.Type);
        SetFieldDefs(Defs);
        Typed = true;
    } else {
        for (size_t c = 0; c < Defs.size(); ++c)
            if (ByValue[c])
                store.SetValue(0, int(c), Lenient(Defs[c].Type, store.Value(0, int(c)), Defs[c].Name));
    }
    BrowseOnlyRow([this] { EachRow(this); });
    store.Reset(store.Width());
}

namespace {

// A read in a transaction that cannot write, for as long as it lives.
class TReadOnlyRun {
public:
    TReadOnlyRun(TADOConnection* Conn, bool SQLite, bool MySQL) : FConn(Conn)
    {
        if (SQLite) {
            FSQLite = SQLiteHandle(Conn->Database());
            if (!FSQLite || QueryOnly())
                FSQLite = nullptr;            // already so: left as it is
            else
                Exec("PRAGMA query_only = 1");
        } else if (MySQL) {
            if (Conn->InTransaction())
                throw EDatabaseError(QStringLiteral("Die Abfrage kann nicht schreibgeschützt gelesen werden, "
                                                    "solange eine Transaktion läuft"));
            QSqlQuery q(Conn->Database());
            if (!q.exec(QStringLiteral("START TRANSACTION READ ONLY")))
                ThrowDriverError(q.lastError());
            FMySQL = true;
        }
    }
    ~TReadOnlyRun()
    {
        if (FSQLite)
            sqlite3_exec(FSQLite, "PRAGMA query_only = 0", nullptr, nullptr, nullptr);
        if (FMySQL && FConn->Connected())
            QSqlQuery(FConn->Database()).exec(QStringLiteral("ROLLBACK"));   // it wrote nothing
    }
    TReadOnlyRun(const TReadOnlyRun&) = delete;
    TReadOnlyRun& operator=(const TReadOnlyRun&) = delete;

private:
    bool QueryOnly() const
    {
        sqlite3_stmt* st = nullptr;
        bool on = false;
        if (sqlite3_prepare_v2(FSQLite, "PRAGMA query_only", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            on = sqlite3_column_int(st, 0) != 0;
        sqlite3_finalize(st);
        return on;
    }
    void Exec(const char* SQL)
    {
        if (sqlite3_exec(FSQLite, SQL, nullptr, nullptr, nullptr) != SQLITE_OK)
            ThrowSQLiteError(FSQLite);
    }

    TADOConnection* FConn;
    sqlite3* FSQLite = nullptr;
    bool FMySQL = false;
};

} // namespace

void TCustomADODataSet::Read(TADOConnection* Conn, const QString& SQL, int Hidden, const QVariantList& Values,
                             const QStringList& Names, std::vector<FieldDef>& Defs, std::vector<bool>& ByValue)
{
    // Checked before it runs: a text that gives no rows, or gives rows but
    // changes data ("delete ... returning"), is never executed. MySQL prepares
    // it first, so that a mistyped text gets the server's own error. (SQLite
    // checks the statement it prepares.)
    if (Conn->DriverName() != DriverSQLite
        && ((Conn->DriverName() == DriverMySQL && !Conn->ReturnsRows(SQL)) || !IsReadingText(SQL)))
        throw EDatabaseError(NoDataSetText);
    std::optional<TReadOnlyRun> readOnly;
    if (ReadOnlyTransaction)
        readOnly.emplace(Conn, Conn->DriverName() == DriverSQLite, Conn->DriverName() == DriverMySQL || Conn->FUtf8Text);
    if (Conn->DriverName() == DriverSQLite)
        ReadSQLite(Conn, SQL, Values, Names, Defs, ByValue);
    else if (!(Conn->DriverName() == DriverMySQL && EachRow && Values.isEmpty() && ReadMySQLText(Conn, SQL, Defs, ByValue)))
        ReadQt(Conn, SQL, Values, Names, Defs, ByValue);
    for (size_t i = Defs.size() - size_t(std::min<size_t>(Defs.size(), size_t(Hidden))); i < Defs.size(); ++i)
        Defs[i].Hidden = true;
}

namespace {

// One text is one reading statement, refused otherwise.
void PrepareSQLiteRead(sqlite3* Db, const QString& SQL, TStatement& St)
{
    const QByteArray sql = SQL.toUtf8();
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(Db, sql.constData(), int(sql.size()), &St.Handle, &tail) != SQLITE_OK)
        ThrowSQLiteError(Db);
    // A second statement is refused, not left out.
    if (tail && tail < sql.constData() + sql.size()) {
        TStatement next;
        const int rc = sqlite3_prepare_v2(Db, tail, int(sql.constData() + sql.size() - tail), &next.Handle, nullptr);
        if (rc != SQLITE_OK || next.Handle)
            throw EADOError(QStringLiteral("Der SQL-Befehl enthält mehr als eine Anweisung"));
    }
    // Not run: it would change data instead of reading it ("update ... returning"
    // has columns too).
    if (!St.Handle || sqlite3_column_count(St.Handle) == 0 || !sqlite3_stmt_readonly(St.Handle))
        throw EDatabaseError(NoDataSetText);
}

} // namespace

void TCustomADODataSet::ResetColumns(int n, std::vector<FieldDef>& Defs, std::vector<bool>& ByValue)
{
    Defs.assign(size_t(n), FieldDef());
    ByValue.assign(size_t(n), false);
    FInTable.assign(size_t(n), false);
    FOrigin.assign(size_t(n), QString());
}

// SQLite straight through the connection's handle: the declared column
// types come with the statement, and values go into their stored form
// without a detour through the driver's own variants (date-times are read
// from the UTF-8 text as SQLite keeps it).
void TCustomADODataSet::ReadSQLite(TADOConnection* Conn, const QString& SQL, const QVariantList& Values,
                                   const QStringList& Names, std::vector<FieldDef>& Defs, std::vector<bool>& ByValue)
{
    sqlite3* db = SQLiteHandle(Conn->Database());
    if (!db)
        throw EADOError(QStringLiteral("Die SQLite-Verbindung ist nicht geöffnet"));
    auto& kept = Conn->FKeptReads;
    std::shared_ptr<TKeptSQLiteRead> read;
    if (!Values.isEmpty()) {
        const auto it = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k->SQL == SQL; });
        if (it != kept.end()) {
            read = *it;
            kept.erase(it);
            if (read->Db != db)
                read.reset();                 // of a connection handle that is gone
        }
    }
    if (!read) {
        read = std::make_shared<TKeptSQLiteRead>();
        read->SQL = SQL;
        read->Db = db;
        PrepareSQLiteRead(db, SQL, read->St);
    }
    const bool keep = !Values.isEmpty();
    if (keep) {
        kept.push_back(read);                 // most recently used last
        if (kept.size() > size_t(TADOConnection::MaxKeptStatements))
            kept.erase(kept.begin());
    }
    TStatement& st = read->St;
    const TResetOnExit reset{st.Handle};
    try {
        BindSQLite(db, st.Handle, Values, Names);
    } catch (...) {
        if (keep)
            kept.pop_back();
        throw;
    }
    // The columns are read after the first step: a kept statement that
    // SQLite prepared again after a change of the schema describes its new ones.
    int rc = sqlite3_step(st.Handle);
    const int n = sqlite3_column_count(st.Handle);

    ResetColumns(n, Defs, ByValue);
    std::vector<TValueKind> kinds(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const size_t c = size_t(i);
        Defs[c].Name = QString::fromUtf8(sqlite3_column_name(st.Handle, i));
        const char* table = sqlite3_column_table_name(st.Handle, i);
        FInTable[c] = table && *table;
        FOrigin[c] = QString::fromUtf8(sqlite3_column_origin_name(st.Handle, i));
        ByValue[c] = !SQLiteFieldType(sqlite3_column_decltype(st.Handle, i), Defs[c].Type, Defs[c].Size);
        kinds[c] = KindOf(Defs[c].Type);
    }
    // Texts, date-times and numbers go straight into the row store; each
    // cell's value is taken once and read through the value calls, which go
    // without the statement's checks of the column calls.
    std::vector<char> straight(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        straight[size_t(i)] = !ByValue[size_t(i)];
    dbvalues::TRowStore& store = Store();
    store.Reset(n);
    bool typed = false;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(st.Handle)) {
        if (EachRow && store.Count() > 0)
            PassRow(Defs, ByValue, typed);
        store.AddRow();
        for (int i = 0; i < n; ++i) {
            const size_t c = size_t(i);
            sqlite3_value* v = sqlite3_column_value(st.Handle, i);
            const int t = sqlite3_value_type(v);
            if (t == SQLITE_NULL)
                continue;
            if (straight[c]) {
                const TValueKind k = kinds[c];
                if (k == TValueKind::Text || (k == TValueKind::Date && t == SQLITE_TEXT)) {
                    const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
                    const int length = sqlite3_value_bytes(v);
                    if (k == TValueKind::Text) {
                        store.PutUtf8(i, p, length);
                        continue;
                    }
                    TDateTime d = 0;
                    if (dbvalues::ParseSqlDateTime(QByteArrayView(p, length), d)) {
                        store.PutDouble(i, d);
                        continue;
                    }
                } else if (t == SQLITE_INTEGER && (k == TValueKind::Int || k == TValueKind::Int64)) {
                    const qint64 x = sqlite3_value_int64(v);
                    if (k == TValueKind::Int)
                        store.PutInt(i, x);
                    else
                        store.PutInt64(i, x);
                    continue;
                } else if (k == TValueKind::Float && (t == SQLITE_INTEGER || t == SQLITE_FLOAT)) {
                    store.PutDouble(i, sqlite3_value_double(v));
                    continue;
                }
            }
            store.Put(i, SQLiteValue(st.Handle, i, Defs[c].Type, kinds[c], ByValue[c], Defs[c].Name));
        }
    }
    if (rc == SQLITE_DONE && EachRow && store.Count() > 0)
        PassRow(Defs, ByValue, typed);
    if (rc != SQLITE_DONE) {
        // Not kept as it stands: the next read prepares it afresh.
        kept.erase(std::remove(kept.begin(), kept.end(), read), kept.end());
        ThrowSQLiteError(db);
    }
}

// The other drivers through QSqlQuery, with the column types from the
// driver's field metadata.
void TCustomADODataSet::ReadQt(TADOConnection* Conn, const QString& SQL, const QVariantList& Values,
                               const QStringList& Names, std::vector<FieldDef>& Defs, std::vector<bool>& ByValue)
{
    const bool mysql = Conn->DriverName() == DriverMySQL;
    TExecutedQuery run = Conn->ExecQuery(SQL, Values, Names);
    QSqlQuery& q = run.Query();
    if (!q.isSelect())
        throw EDatabaseError(NoDataSetText);
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    ResetColumns(n, Defs, ByValue);
    std::vector<bool> bits(static_cast<size_t>(n), false);
    std::vector<TValueKind> kinds(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const size_t c = size_t(i);
        const QSqlField f = rec.field(i);
        Defs[c].Name = f.name();
        FInTable[c] = !f.tableName().isEmpty();
        FOrigin[c] = f.name();   // the drivers do not tell a column's own name from its alias
        Defs[c].Type = mysql ? MySQLFieldType(f, Defs[c].Size) : FieldTypeOfMetaType(f, Defs[c].Size);
        bits[c] = mysql && f.typeID() == 16;
        kinds[c] = KindOf(Defs[c].Type);
    }
    dbvalues::TRowStore& store = Store();
    store.Reset(n);
    bool typed = false;
    while (q.next()) {
        if (EachRow && store.Count() > 0)
            PassRow(Defs, ByValue, typed);
        store.AddRow();
        for (int i = 0; i < n; ++i) {
            const size_t c = size_t(i);
            QVariant v = q.value(i);
            if (IsNullValue(v))
                continue;
            const int id = v.metaType().id();
            const TValueKind k = kinds[c];
            if ((k == TValueKind::Text && id == QMetaType::QString) || (k == TValueKind::Float && id == QMetaType::Double)
                || (k == TValueKind::Int64 && id == QMetaType::LongLong) || (k == TValueKind::Int && id == QMetaType::Int)
                || (k == TValueKind::Blob && id == QMetaType::QByteArray)) {
                store.Put(i, std::move(v));
                continue;
            }
            if (k == TValueKind::Int && (id == QMetaType::LongLong || id == QMetaType::UInt)) {
                store.Put(i, IntValue(v.toLongLong()));
                continue;
            }
            store.Put(i, Lenient(Defs[c].Type, bits[c] ? BitValue(v) : v, Defs[c].Name));
        }
    }
    if (q.lastError().isValid())
        ThrowDriverError(q.lastError());
    if (EachRow && store.Count() > 0)
        PassRow(Defs, ByValue, typed);
}

namespace {

MYSQL* MySQLHandle(const QSqlDatabase& Db)
{
    const QVariant h = Db.driver() ? Db.driver()->handle() : QVariant();
    if (h.isValid() && (qstrcmp(h.typeName(), "st_mysql*") == 0 || qstrcmp(h.typeName(), "MYSQL*") == 0))
        return *static_cast<MYSQL* const*>(h.constData());
    return nullptr;
}

struct TMySQLResultFree {
    void operator()(MYSQL_RES* R) const { mysql_free_result(R); }
};

// How the rows of a MariaDB column are read as the server sends them.
enum class TMySQLText { Text, Int, Bool, Float, Date, Other };

// The columns read here are those whose values the driver makes from their
// text alike: numbers, texts that are no bytes, dates and date-times.
TMySQLText MySQLTextOf(const MYSQL_FIELD& F)
{
    const bool isUnsigned = (F.flags & UNSIGNED_FLAG) != 0;
    switch (F.type) {
    case MYSQL_TYPE_TINY:
        return F.length == 1 ? TMySQLText::Bool : TMySQLText::Int;
    case MYSQL_TYPE_SHORT: case MYSQL_TYPE_LONG: case MYSQL_TYPE_INT24: case MYSQL_TYPE_YEAR:
        return TMySQLText::Int;
    case MYSQL_TYPE_LONGLONG:
        return isUnsigned ? TMySQLText::Other : TMySQLText::Int;
    case MYSQL_TYPE_FLOAT: case MYSQL_TYPE_DOUBLE:
        return TMySQLText::Float;
    case MYSQL_TYPE_DATE: case MYSQL_TYPE_NEWDATE: case MYSQL_TYPE_DATETIME: case MYSQL_TYPE_TIMESTAMP:
        return TMySQLText::Date;
    case MYSQL_TYPE_VARCHAR: case MYSQL_TYPE_VAR_STRING: case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_TINY_BLOB: case MYSQL_TYPE_MEDIUM_BLOB: case MYSQL_TYPE_LONG_BLOB: case MYSQL_TYPE_BLOB:
        return (F.flags & BINARY_FLAG) != 0 ? TMySQLText::Other : TMySQLText::Text;
    default:
        return TMySQLText::Other;
    }
}

} // namespace

// A text of no bound values whose rows go to EachRow one by one (a long
// list) is run on the driver's own connection, and the values are taken
// from the server's text straight into the row store: the driver would make
// a QVariant and a QString of each, which the store then turns back into
// bytes. The columns are typed as ReadQt types them. False, with nothing
// handed on, when it cannot be read so (a column of another type, a failed
// run): then ReadQt runs it, with the driver's own errors. With
// StreamEachRow the rows are read as they come; a row that cannot be read
// then ends the read with the server's error.
bool TCustomADODataSet::ReadMySQLText(TADOConnection* Conn, const QString& SQL, std::vector<FieldDef>& Defs,
                                      std::vector<bool>& ByValue)
{
    if (!Conn->Connected())
        Conn->Open();
    MYSQL* db = MySQLHandle(Conn->Database());
    if (!db)
        return false;
    const QByteArray sql = SQL.toUtf8();
    if (mysql_real_query(db, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        return false;
    // A streamed result left early is read to its end when it is freed.
    const std::unique_ptr<MYSQL_RES, TMySQLResultFree> result(StreamEachRow ? mysql_use_result(db) : mysql_store_result(db));
    if (!result) {
        if (mysql_field_count(db) == 0)
            throw EDatabaseError(NoDataSetText);
        return false;
    }
    const int n = int(mysql_num_fields(result.get()));
    const MYSQL_FIELD* fields = mysql_fetch_fields(result.get());
    std::vector<TMySQLText> how(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        if ((how[size_t(i)] = MySQLTextOf(fields[i])) == TMySQLText::Other)
            return false;
    ResetColumns(n, Defs, ByValue);
    for (int i = 0; i < n; ++i) {
        const size_t c = size_t(i);
        const MYSQL_FIELD& f = fields[i];
        Defs[c].Name = QString::fromUtf8(f.name, f.name_length);
        FInTable[c] = f.table && *f.table;
        FOrigin[c] = Defs[c].Name;
        Defs[c].Type = MySQLColumnType(int(f.type), qsizetype(f.length), int(f.decimals), false,
                                       (f.flags & UNSIGNED_FLAG) != 0, Defs[c].Size);
    }
    dbvalues::TRowStore& store = Store();
    store.Reset(n);
    bool typed = false;
    while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(result.get());
        if (store.Count() > 0)
            PassRow(Defs, ByValue, typed);
        store.AddRow();
        for (int i = 0; i < n; ++i) {
            const size_t c = size_t(i);
            const char* p = row[i];
            if (!p)
                continue;
            const qsizetype length = qsizetype(lengths[i]);
            switch (how[c]) {
            case TMySQLText::Text:
                store.PutUtf8(i, p, length);
                continue;
            case TMySQLText::Int:
            case TMySQLText::Bool: {
                qint64 x = 0;
                if (const auto r = std::from_chars(p, p + length, x); r.ec == std::errc() && r.ptr == p + length) {
                    if (how[c] == TMySQLText::Int)
                        store.PutInt(i, x);
                    else
                        store.Put(i, Lenient(Defs[c].Type, QVariant(int(x)), Defs[c].Name));
                    continue;
                }
                break;
            }
            case TMySQLText::Float: {
                double x = 0;
                if (const auto r = std::from_chars(p, p + length, x); r.ec == std::errc() && r.ptr == p + length) {
                    store.PutDouble(i, x);
                    continue;
                }
                break;
            }
            case TMySQLText::Date: {
                TDateTime d = 0;
                if (dbvalues::ParseSqlDateTime(QByteArrayView(p, length), d)) {
                    store.PutDouble(i, d);
                    continue;
                }
                // A zero date and the like: as the driver makes it.
                const QString text = QString::fromUtf8(p, length);
                const QVariant v = Defs[c].Type == ftDate ? QVariant(QDate::fromString(text, Qt::ISODate))
                                                         : QVariant(QDateTime::fromString(text, Qt::ISODate));
                store.Put(i, Lenient(Defs[c].Type, v, Defs[c].Name));
                continue;
            }
            case TMySQLText::Other:
                break;
            }
            store.Put(i, Lenient(Defs[c].Type, QVariant(QString::fromUtf8(p, length)), Defs[c].Name));
        }
    }
    if (mysql_errno(db) != 0)
        ThrowDriverError(QSqlError(QStringLiteral("Unable to fetch row"), QString::fromUtf8(mysql_error(db)),
                                   QSqlError::StatementError, QString::number(mysql_errno(db))));
    if (store.Count() > 0)
        PassRow(Defs, ByValue, typed);
    return true;
}

int TCustomADODataSet::ExecSQL()
{
    TADOConnection* conn = ActiveConnection();
    if (!conn->Connected())
        conn->Open();
    QVariantList values;
    QStringList names;
    BindParameters(conn, values, names);
    FRowsAffected = conn->ExecQuery(FCommandText, values, names)->numRowsAffected();
    return FRowsAffected;
}

namespace {

// One row's UPDATE or DELETE runs in a transaction of its own, or at a
// savepoint inside the caller's transaction, so that it can be undone
// without touching what the caller did before.
class TRowWrite {
public:
    TRowWrite(TADOConnection* Conn, bool OnSqlServer)
        : FConn(Conn), FSavepoint(Conn->InTransaction()), FSqlServer(OnSqlServer)
    {
        if (FSavepoint)
            Run(SqlServer() ? "SAVE TRANSACTION kl_row" : "SAVEPOINT kl_row");
        else
            FConn->BeginTrans();
    }
    ~TRowWrite()
    {
        if (FDone)
            return;
        try {
            if (!FSavepoint) {
                FConn->RollbackTrans();
            } else if (SqlServer()) {
                Run("ROLLBACK TRANSACTION kl_row");
            } else {
                Run("ROLLBACK TO SAVEPOINT kl_row");
                Run("RELEASE SAVEPOINT kl_row");
            }
        } catch (const Exception&) {
            // The write's own error is the one reported.
        }
    }
    void Commit()
    {
        if (!FSavepoint)
            FConn->CommitTrans();
        else if (!SqlServer())
            Run("RELEASE SAVEPOINT kl_row");
        FDone = true;
    }

private:
    bool SqlServer() const { return FSqlServer; }
    void Run(const char* SQL) { FConn->ExecQuery(QString::fromLatin1(SQL), {}); }

    TADOConnection* FConn;
    bool FSavepoint;
    bool FSqlServer;   // ODBC to SQL Server: its own savepoint statements
    bool FDone = false;
};

} // namespace

QString TCustomADODataSet::WhereClause(TADOConnection* Conn, const QVariantList& OldValues, QVariantList& Binds,
                                       bool& ByKey) const
{
    const QSqlDatabase db = Conn->Database();
    const QString driver = Conn->DriverName();
    auto typeAt = [&](int I) { return FTypes[size_t(I)]; };   // hidden key columns too
    QStringList terms;
    ByKey = !FKeyFields.empty();
    for (int i : FKeyFields)
        ByKey = ByKey && !IsNullValue(OldValues.value(i));
    if (ByKey) {
        const QStringList key = Conn->TableKey(UpdateTable());
        for (size_t k = 0; k < FKeyFields.size(); ++k) {
            const int i = FKeyFields[k];
            terms << QuoteName(db, key.value(qsizetype(k)), QSqlDriver::FieldName) + " = ?";
            Binds << BindStored(driver, Conn->FUtf8Text, typeAt(i), OldValues[i]);
        }
        if (int(terms.size()) == int(FKeyFields.size()) && !key.isEmpty())
            return terms.join(QLatin1String(" AND "));
        terms.clear();
        Binds.clear();
        ByKey = false;
    }
    for (int i = 0; i < FieldCount(); ++i) {
        if (!FInTable[size_t(i)])
            continue;
        const QString col = QuoteName(db, Fields(i)->FieldName(), QSqlDriver::FieldName);
        if (IsNullValue(OldValues[i])) {
            terms << col + " IS NULL";
        } else {
            terms << col + " = ?";
            Binds << BindStored(driver, Conn->FUtf8Text, Fields(i)->DataType(), OldValues[i]);
        }
    }
    if (terms.isEmpty())
        throw EDatabaseError(QStringLiteral("Die Zeile kann nicht bestimmt werden: die Datenmenge hat keine Tabellenspalten"));
    return terms.join(QLatin1String(" AND "));
}

void TCustomADODataSet::WriteOneRow(TADOConnection* Conn, const QString& SQL, const QVariantList& Binds, bool ByKey,
                                    bool Deleting)
{
    TRowWrite write(Conn, Conn->DriverName() != DriverSQLite && Conn->DriverName() != DriverMySQL && !Conn->FUtf8Text);
    const int n = Conn->ExecQuery(SQL, Binds)->numRowsAffected();
    if (n == 1) {
        write.Commit();
        return;
    }
    const QString what = Deleting ? QStringLiteral("gelöscht") : QStringLiteral("gespeichert");
    if (n == 0)
        throw EDatabaseError(QStringLiteral("Die Zeile konnte nicht %1 werden, weil sie nicht mehr gefunden "
                                            "wurde. Sie wurde inzwischen geändert oder gelöscht.").arg(what));
    if (ByKey)
        throw EDatabaseError(QStringLiteral("Die Zeile konnte nicht %1 werden: ihr Schlüssel trifft %2 Zeilen der "
                                            "Tabelle %3. Es wurde nichts geändert.").arg(what).arg(n).arg(UpdateTable()));
    throw EDatabaseError(QStringLiteral("Die Zeile konnte nicht %1 werden: die Tabelle %2 hat keinen Schlüssel, und "
                                        "%3 Zeilen haben dieselben Werte. Es wurde nichts geändert.")
                             .arg(what, UpdateTable()).arg(n));
}

void TCustomADODataSet::InternalPost(bool Inserting, const QVariantList& OldValues, QVariantList& NewValues)
{
    const QString table = UpdateTable();
    if (table.isEmpty())
        throw EDatabaseError(QStringLiteral("Die Datenmenge kann nicht gespeichert werden: "
                                            "ihr SQL-Befehl liest nicht aus genau einer Tabelle"));
    TADOConnection* conn = ActiveConnection();
    if (!conn->Connected())
        conn->Open();
    const QSqlDatabase db = conn->Database();
    const QString driver = conn->DriverName();
    const QString quotedTable = QuoteName(db, table, QSqlDriver::TableName);

    if (Inserting) {
        QStringList cols, marks;
        QVariantList binds;
        for (int i = 0; i < FieldCount(); ++i) {
            if (!FInTable[size_t(i)] || IsNullValue(NewValues[i]))
                continue;
            cols << QuoteName(db, Fields(i)->FieldName(), QSqlDriver::FieldName);
            marks << QStringLiteral("?");
            binds << BindStored(driver, conn->FUtf8Text, Fields(i)->DataType(), NewValues[i]);
        }
        QString sql;
        if (cols.isEmpty())
            sql = driver == DriverMySQL ? "INSERT INTO " + quotedTable + " () VALUES ()"
                                        : "INSERT INTO " + quotedTable + " DEFAULT VALUES";
        else
            sql = "INSERT INTO " + quotedTable + " (" + cols.join(QLatin1String(", ")) + ") VALUES ("
                + marks.join(QLatin1String(", ")) + ")";
        TExecutedQuery q = conn->ExecQuery(sql, binds);
        // An auto-increment key that the insert left empty (the product's
        // own keys are GUID texts set by the caller).
        if (FKeyFields.size() == 1 && IsNullValue(NewValues[FKeyFields[0]])) {
            const int key = FKeyFields[0];
            const QVariant id = q->lastInsertId();
            const TFieldType type = FTypes[size_t(key)];
            if (!IsNullValue(id) && (KindOf(type) == TValueKind::Int || KindOf(type) == TValueKind::Int64))
                NewValues[key] = Lenient(type, id, QString());
        }
        return;
    }

    QStringList sets;
    QVariantList binds;
    for (int i = 0; i < FieldCount(); ++i) {
        if (!FInTable[size_t(i)] || dbvalues::SameValue(OldValues[i], NewValues[i]))
            continue;
        sets << QuoteName(db, Fields(i)->FieldName(), QSqlDriver::FieldName) + " = ?";
        binds << BindStored(driver, conn->FUtf8Text, Fields(i)->DataType(), NewValues[i]);
    }
    if (sets.isEmpty())
        return;
    bool byKey = false;
    const QString where = WhereClause(conn, OldValues, binds, byKey);
    WriteOneRow(conn, "UPDATE " + quotedTable + " SET " + sets.join(QLatin1String(", ")) + " WHERE " + where, binds,
                byKey, false);
}

void TCustomADODataSet::InternalDelete(const QVariantList& Values)
{
    const QString table = UpdateTable();
    if (table.isEmpty())
        throw EDatabaseError(QStringLiteral("Die Zeile kann nicht gelöscht werden: "
                                            "der SQL-Befehl der Datenmenge liest nicht aus genau einer Tabelle"));
    TADOConnection* conn = ActiveConnection();
    if (!conn->Connected())
        conn->Open();
    QVariantList binds;
    bool byKey = false;
    const QString where = WhereClause(conn, Values, binds, byKey);
    WriteOneRow(conn, "DELETE FROM " + QuoteName(conn->Database(), table, QSqlDriver::TableName) + " WHERE " + where,
                binds, byKey, true);
}

} // namespace kl
