/*
 * Runs SQL for several database dialects and evens out their differences in date literals,
 * identifier quotes, concatenation and time macros. Reads pass through OpenSQL, OpenDataSetSQL and
 * OpenDataSetSQLWith, statements through ExecSQL, ExecSQLPlain, ExecSQLRows and ExecSQLRowsWith;
 * the last step of each chain holds the retry after a lock and the recovery from a lost
 * connection. The global MainConnection stands in for a null connection, and CurrentDatabaseType
 * picks the dialect of most helpers, so both must be set first and describe the same database.
 * OpenSQL raises on errors, while ExecSQL and OpenSqlCheckCount turn them into false.
 */
#include "base/dzDb.h"
#include "base/dzDbErrors.h"
#include "base/dzSQLMacros.h"

#include "base/dzDateTime.h"
#include "base/dzDialogHook.h"
#include "rtl/Classes.h"
#include "rtl/Currency.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlIndex>

#include <algorithm>

namespace kl {

TADODatabaseType CurrentDatabaseType = adtAccess;
bool ConnectionLost = false;
// May be null: ExecSQLRowsWith then raises EDatabaseError, and ColumnSize answers 0.
TADOConnection* MainConnection = nullptr;

QString SQLTypeGUID;
QString SQLTypeDateTime;
QString SQLTypeInteger;
QString SQLTypeFloat;
QString SQLTypeBoolean;
QString SQLTypeVarchar;
QString SQLTypeMoney;
QString SQLTypeMemo;
QString SQLTypeBlob;
QString SQLAddKeyword;
QString SQLAlterColumnKeyword;

TShowReconnectDBFunc ShowReconnectDBHook;

namespace {

const QString sDatabaseError = QStringLiteral("Datenbankfehler");
const QString sConnectionBroken = QStringLiteral("Datenbankverbindung unterbrochen");
const QString sError = QStringLiteral("FEHLER");
const QString sCommand = QStringLiteral("KOMMANDO");

// The result is still null when neither connection exists, so the caller has to check it or pass
// it to something that does.
TADOConnection* ConnectionOrMain(TADOConnection* Connection)
{
    return Connection ? Connection : MainConnection;
}

struct TDateTimeParts {
    int Year, Month, Day, Hour, Min, Sec, MSec;
};

TDateTimeParts Decode(TDateTime Value)
{
    TDateTimeParts P{};
    DecodeDateTime(Value, P.Year, P.Month, P.Day, P.Hour, P.Min, P.Sec, P.MSec);
    return P;
}

// Milliseconds are left out; ODBCDateTimeLiteral appends them itself, while the MySQL and SQLite
// literals are cut to whole seconds.
QString IsoDateTimeText(const TDateTimeParts& P)
{
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", P.Year, P.Month, P.Day, P.Hour, P.Min, P.Sec);
}

} // namespace

QString ReplaceSQLMacros(const QString& SQL, TADODatabaseType T)
{
    // Macros start with a colon, so a text without one is spared the building of three literals.
    // For a type without a date literal, such as adtConnectionString, the macros are given empty
    // texts.
    if (!SQL.contains(u':'))
        return SQL;
    return ReplaceSQLMacroLiterals(SQL, SQLDateTimeLiteral(T, Now()), SQLDateTimeLiteral(T, Date()),
                                   SQLDateTimeLiteral(T, NowUTC()), T == adtMySQL);
}

// Texts by which the drivers report a broken connection (compared case-sensitively).
bool IsNetworkError(const QString& Msg)
{
    // libmariadb words the last one "Server has gone away" (MySQL's client
    // library "MySQL server has gone away"); both mean the same lost link.
    static const char* const Texts[] = {"Netzwerkfehler", "Network", "Fehler beim Verbinden",
                                        "connect", "server has gone away", "Server has gone away"};
    // The texts match anywhere in the message, so "Lost connection to server" counts through
    // "connect". Any message that matches can lead to the reconnect dialog.
    for (const char* T : Texts)
        if (Msg.contains(QLatin1String(T), Qt::CaseSensitive))
            return true;
    return false;
}

bool ShowReconnectDB(const QString& Msg, const QString& Title, const QString& Comment,
                     TADOConnection* Connection, const QString& ServerAddress, QObject* Owner,
                     bool Reconnect)
{
    // Without a hook the answer is "not reconnected", and the caller's original error stands.
    if (!ShowReconnectDBHook)
        return false;
    return ShowReconnectDBHook(Msg, Title, Comment, Connection, ServerAddress, Owner, Reconnect);
}

// ------------------------------------------------------------------ dialect

TADODatabaseType DatabaseTypeFromConnectionString(const QString& S)
{
    auto Has = [&S](const char* T) { return S.contains(QLatin1String(T), Qt::CaseSensitive); };
    if (Has("Jet.OLEDB"))
        return adtAccess;
    // Must come before the plain MSDASQL test: both databases are reached through that ODBC
    // provider, and "Provider=MSDASQL;Driver=SQLite3 ODBC Driver" would otherwise be taken for
    // MySQL.
    if (Has("MSDASQL") && Has("SQLite"))
        return adtSQLite;
    if (Has("MSDASQL") || Has("OleMySql.MySqlSource"))
        return adtMySQL;
    if (Has("OraOLEDB"))
        return adtOracle;
    if (Has("SQLOLEDB"))
        return adtMSSQL;
    return adtConnectionString;
}

TADODatabaseType DatabaseTypeOfConnection(const TADOConnection* Connection)
{
    // A null connection gives an empty text, which matches no provider and ends as
    // adtConnectionString. It does not fall back to MainConnection.
    return DatabaseTypeFromConnectionString(Connection ? Connection->ConnectionString() : QString());
}

TADODatabaseType DatabaseTypeOfDataSet(const TCustomADODataSet* DataSet)
{
    return DatabaseTypeFromConnectionString(DataSet ? DataSet->ConnectionString() : QString());
}

QString DatabaseTypeName(TADODatabaseType T)
{
    switch (T) {
    case adtAccess: return QStringLiteral("MS-Access");
    case adtMSSQL: return QStringLiteral("MS-SQL");
    case adtMySQL: return QStringLiteral("MySQL");
    case adtOracle: return QStringLiteral("Oracle");
    case adtSQLite: return QStringLiteral("SQLite");
    default: return QStringLiteral("unkown");
    }
}

QString FloatToStrSep(QChar Separator, double Value)
{
    // A copy of the settings: the global separator is never touched, so it
    // is the same afterwards whether or not formatting fails.
    TFormatSettings Settings = FormatSettings;
    Settings.DecimalSeparator = Separator;
    return FloatToStr(Value, Settings);
}

// The decimal point is fixed whatever the user's locale: with a German separator 1.5 would become
// "1,5", which SQL reads as two values.
QString FloatToSQLText(double Value)
{
    return FloatToStrSep(u'.', Value);
}

// 5 March 2024, 07:08:09 and 45 ms becomes { ts'2024-03-05 07:08:09.045' }. The ODBC escape form
// does not depend on the server's language or date order.
QString ODBCDateTimeLiteral(TDateTime Value)
{
    const TDateTimeParts P = Decode(Value);
    // Three digits: 45 ms must not read as .45 (450 ms).
    return "{ ts" + QuotedStr(IsoDateTimeText(P) + QString::asprintf(".%03d", P.MSec)) + " }";
}

QString MySQLDateTimeLiteral(TDateTime Value)
{
    return QuotedStr(IsoDateTimeText(Decode(Value)));
}

QString SQLiteDateTimeLiteral(TDateTime Value)
{
    return QuotedStr(IsoDateTimeText(Decode(Value)));
}

QString OracleDateTimeLiteral(TDateTime Value)
{
    const TDateTimeParts P = Decode(Value);
    // The layout has to agree with the mask in the to_date call below, including the colon between
    // day and hour: 2024/03/05:07:08:09.
    const QString Text = QString::asprintf("%04d/%02d/%02d:%02d:%02d:%02d", P.Year, P.Month, P.Day,
                                           P.Hour, P.Min, P.Sec);
    return " to_date(" + QuotedStr(Text) + " , 'yyyy/mm/dd:hh24:mi:ss')";
}

QString SQLDateTimeLiteral(TADODatabaseType T, TDateTime Value)
{
    switch (T) {
    // Access counts days from 30 December 1899 just as TDateTime does, so the bare number is the
    // literal: 2.25 is 1 January 1900, 06:00.
    case adtAccess: return FloatToSQLText(Value);
    case adtMSSQL:
    case adtMSSQLCS: return ODBCDateTimeLiteral(Value);
    case adtMySQL: return MySQLDateTimeLiteral(Value);
    case adtSQLite: return SQLiteDateTimeLiteral(Value);
    case adtOracle: return OracleDateTimeLiteral(Value);
    // An unknown type yields an empty text, which leaves a gap in the statement it is put into.
    default: return QString();
    }
}

QString SQLDateTime(TDateTime Value)
{
    return SQLDateTimeLiteral(CurrentDatabaseType, Value);
}

// Goes by the connection's own provider, not by CurrentDatabaseType, and so suits a second
// database of another kind. Connection must not be null here, or the literal is empty.
QString SQLDateTimeFor(const TADOConnection* Connection, TDateTime Value)
{
    return SQLDateTimeLiteral(DatabaseTypeOfConnection(Connection), Value);
}

QString QuoteIdentifier(const QString& Name)
{
    switch (CurrentDatabaseType) {
    case adtAccess:
    case adtMSSQL:
    case adtMSSQLCS: return "[" + Name + "]";
    case adtMySQL: return "`" + Name + "`";
    case adtOracle: return "\"" + Name + "\"";
    // SQLite and unknown types get the bare name, so there it must be a valid identifier without
    // quotes.
    default: return Name;
    }
}

// Parts are finished SQL expressions; text constants must already be quoted. The parts a, ' ' and
// b give CONCAT(a,' ',b) for MySQL, where || means OR by default, and a || ' ' || b for SQLite and
// Oracle. An unknown type gives an empty text.
QString SQLConcat(const QStringList& Parts)
{
    switch (CurrentDatabaseType) {
    case adtAccess:
    case adtMSSQL:
    case adtMSSQLCS: return Parts.join(QStringLiteral(" + "));
    case adtMySQL: return "CONCAT(" + Parts.join(u',') + ")";
    case adtOracle:
    case adtSQLite: return Parts.join(QStringLiteral(" || "));
    default: return QString();
    }
}

QString SQLNameOrder(const QString& Expr)
{
    if (CurrentDatabaseType != adtSQLite)
        return Expr;
    // The collation is named in the query itself, so the SQLite connection must have it
    // registered, or the query fails.
    return Expr + QStringLiteral(" collate ") + QLatin1String(SQLiteNameCollation);
}

// ------------------------------------------------------ queries and statements

const QString sTransactionLost = QStringLiteral(
    "Die Verbindung zur Datenbank wurde während einer Transaktion unterbrochen. Der Vorgang wurde "
    "abgebrochen; nichts davon wurde gespeichert.");

// The handler that OpenDataSetSQL and ExecSQLRows pass down. ConnectionLost is set in either case;
// with Reconnect false that is all that happens, as when a transaction broke. Otherwise the broken
// connection is closed before the dialog opens, and the result tells whether the dialog restored
// it.
bool MainConnectionLost(const QString& Msg, TADOConnection* Broken, bool Reconnect)
{
    ConnectionLost = true;
    if (!Reconnect)
        return false;
    if (Broken)
        Broken->Close();
    return ShowReconnectDB(Msg, sConnectionBroken, QString(), MainConnection, QString(), nullptr, false);
}

namespace {

// What follows a network error E of Connection: true when the connection was
// rebuilt (a query may run again); false when E stands (not a network error,
// or no reconnect). Inside a transaction it raises: the transaction is gone
// with the session, and running on would commit part of it.
bool RecoverFromNetworkError(const Exception& E, TADOConnection* Connection, const TConnectionLostHandler& OnLost)
{
    if (!IsNetworkError(E.Message()))
        return false;
    if (Connection && Connection->InTransaction()) {
        // The handler is only informed here; its answer is ignored because the exception follows
        // regardless.
        if (OnLost)
            OnLost(E.Message(), Connection, false);
        throw EDatabaseError(sTransactionLost + QStringLiteral("\r\n\r\n") + E.Message());
    }
    // A missing handler counts as "not reconnected", so the caller rethrows the original error.
    return OnLost && OnLost(E.Message(), Connection, true);
}

} // namespace

// Prepares the data set anew and opens it, with any number of retries after a lock but one
// reopening after a reconnect. The data set needs its connection beforehand, since the macros are
// expanded by the type found in its connection string, whereas Options.Dialect steers the cursor
// and the # marks.
bool OpenDataSetSQLWith(TCustomADODataSet* DataSet, const QString& SQL, const QVariantList& Params,
                        const TOpenSQLOptions& Options, const TConnectionLostHandler& OnLost)
{
    DataSet->Close();
    DataSet->CursorLocation = Options.Dialect == adtAccess ? clUseServer : clUseClient;
    DataSet->ExecuteOptions = 0;
    DataSet->CacheSize = 150;

    QString S = SQL;
    // Turns Access date marks into quotes, #2024-03-05# into '2024-03-05'. The swap covers the
    // whole text, string constants included, so a value that contains # belongs in Params, which
    // stay as they are.
    if (Options.Dialect == adtMSSQL)
        S.replace(u'#', u'\'');
    if (Options.ReplaceMacros)
        S = ReplaceSQLMacros(S, DatabaseTypeOfDataSet(DataSet));

    // Only this exact query is reported, apart from case and outer blanks; with an ORDER BY behind
    // it there is no message. The query is run in any case.
    if (Options.WarnUnfilteredTimes && Options.Dialect == adtMySQL &&
        Trim(S).toLower() == QLatin1String("select * from times"))
        ShowErrorDialog("Nachricht für Entwickler:\r\rWarnung: Datenbankabfrage ohne WHERE\r\r" + S,
                        QStringLiteral("Fehler"), QStringLiteral("{BE9074BA-6D6A-447E-BB37-83409521825C}"));

    DataSet->SetCommandText(S);
    // Clearing first keeps values from an earlier use of the same data set from standing ahead of
    // the new ones.
    DataSet->Parameters().Clear();
    DataSet->Parameters().AddValues(Params);

    bool Retry = false;
    // Success leaves the loop through the break, a lock that is to be retried starts it again, and
    // a rebuilt connection leaves it with Retry set. Any other error is rethrown.
    for (;;) {
        try {
            DataSet->Open();
        } catch (const Exception& E) {
            if (AskRetryLocked(E, DataSet->Connection()))
                continue;
            if (!RecoverFromNetworkError(E, DataSet->Connection(), OnLost))
                throw;
            Retry = true;
        }
        break;
    }
    // Stands outside the try block on purpose of order: if the reopening fails too, the error goes
    // straight to the caller instead of asking for another reconnect.
    if (Retry)
        DataSet->Open();
    return DataSet->Active();
}

// There are three outcomes: true when the statement ran, false when the connection was rebuilt but
// the statement was not run, and an exception for the rest. RowsAffected is written only on
// success, so after false it still holds the caller's value.
bool ExecSQLRowsWith(const QString& SQL, int& RowsAffected, TADOConnection* Connection,
                     const QVariantList& Params, const TConnectionLostHandler& OnLost)
{
    TADOConnection* C = ConnectionOrMain(Connection);
    if (!C)
        throw EDatabaseError(QStringLiteral("Keine Datenbankverbindung"));
    // Expanded once before the loop, so a retry after a lock writes the same time as the first
    // attempt.
    const QString S = ReplaceSQLMacros(SQL, DatabaseTypeOfConnection(C));
    for (;;) {
        try {
            RowsAffected = C->Execute(S, Params, eoExecuteNoRecords);
        } catch (const Exception& E) {
            // A locked database ran nothing of the statement: it may run again.
            if (AskRetryLocked(E, C))
                continue;
            if (!RecoverFromNetworkError(E, C, OnLost))
                throw;
            // Reconnected: the statement is not run again, so it was not executed.
            return false;
        }
        return true;
    }
}

bool OpenDataSetSQL(TCustomADODataSet* DataSet, const QString& SQL, const QVariantList& Params)
{
    TOpenSQLOptions Options;
    Options.Dialect = CurrentDatabaseType;
    return OpenDataSetSQLWith(DataSet, SQL, Params, Options, MainConnectionLost);
}

// Returns an open data set or raises, so callers need no null check. ShowErrors decides about the
// log entry and the dialog, not about the exception, which reaches the caller either way.
std::unique_ptr<TADODataSet> OpenSQL(const QString& SQL, bool ShowErrors, TADOConnection* Connection,
                                     const QVariantList& Params)
{
    auto DataSet = std::make_unique<TADODataSet>();
    DataSet->SetConnection(ConnectionOrMain(Connection));
    try {
        TAskOnLock Ask(ShowErrors);
        OpenDataSetSQL(DataSet.get(), SQL, Params);
    } catch (const Exception& E) {
        // Releases the data set before the dialog, which may stay open for a long time.
        DataSet.reset();
        if (ShowErrors && !AlreadyReported(E)) {
            LogDatabaseError(E, SQL);
            ShowErrorDialog(E.Message(), sDatabaseError);
        }
        throw;
    }
    return DataSet;
}

bool ExecSQLRows(const QString& SQL, int& RowsAffected, TADOConnection* Connection, const QVariantList& Params)
{
    return ExecSQLRowsWith(SQL, RowsAffected, Connection, Params, MainConnectionLost);
}

bool ExecSQLPlain(const QString& SQL, TADOConnection* Connection, const QVariantList& Params)
{
    int Rows = 0;
    return ExecSQLRows(SQL, Rows, Connection, Params);
}

// Errors end here as false. False without a new entry in Log means that ExecSQLRowsWith rebuilt
// the connection and did not run the statement; the caller may then issue it again.
bool ExecSQL(const QString& SQL, bool ShowErrors, TStringList* Log, TADOConnection* Connection,
             const QVariantList& Params)
{
    try {
        TAskOnLock Ask(ShowErrors);
        return ExecSQLPlain(SQL, Connection, Params);
    } catch (const std::exception& E) {
        const QString Msg = ExceptionText(E);
        // The log is filled whatever ShowErrors says, so a batch can run without dialogs and still
        // report its failures.
        if (Log) {
            Log->Add(sError + ": " + Msg);
            Log->Add(sCommand + ": " + FormatSQL(SQL, true));
            Log->Add(QStringLiteral(" "));
            Log->Add(QString(40, u'='));
            Log->Add(QStringLiteral(" "));
        }
        if (ShowErrors && !AlreadyReported(E)) {
            LogDatabaseError(E, SQL);
            ShowErrorDialog(DatabaseErrorContent(E, SQL), sDatabaseError);
        }
        return false;
    }
}

// The query must deliver a column "anzahl", as in "select count(*) as anzahl from users". False
// means a count of 0, no row or an error alike, so it is no proof that nothing exists.
bool OpenSqlCheckCount(const QString& SQL, bool ShowErrors, TADOConnection* Connection,
                       const QVariantList& Params)
{
    TADODataSet DataSet;
    DataSet.SetConnection(ConnectionOrMain(Connection));
    try {
        TAskOnLock Ask(ShowErrors);
        OpenDataSetSQL(&DataSet, SQL, Params);
        TField* Count = DataSet.FindField(QStringLiteral("anzahl"));
        // A missing column is a mistake in the calling code and is shown even when ShowErrors is
        // false.
        if (!Count) {
            ShowErrorDialog("OpenSqlCheckCount: Es wurde kein Feld \"anzahl\" gefunden.\r\n\r\n" + SQL,
                            QStringLiteral("Fehler"));
            return false;
        }
        return !DataSet.IsEmpty() && Count->AsInteger() > 0;
    } catch (const std::exception& E) {
        if (ShowErrors && !AlreadyReported(E)) {
            LogDatabaseError(E, SQL);
            ShowErrorDialog(ExceptionText(E), sDatabaseError);
        }
        return false;
    }
}

// The type of Default decides how the field is read and which type comes back. Default itself is
// returned for an empty result or a null field; a failing query raises through OpenSQL instead.
QVariant OpenSQLFieldValue(const QString& SQL, const QString& FieldName, const QVariant& Default,
                           bool ShowErrors, TADOConnection* Connection, const QVariantList& Params)
{
    QVariant Result = Default;
    const std::unique_ptr<TADODataSet> DataSet = OpenSQL(SQL, ShowErrors, Connection, Params);

    QString Name = FieldName;
    // The result column bears the alias, not the expression: in "count(*) as Anzahl" the match is
    // at 8, and the text from 12 on is "Anzahl".
    const int AsPos = Name.toUpper().indexOf(QLatin1String(" AS "));
    if (AsPos >= 0)
        Name = Name.mid(AsPos + 4, 255);

    if (DataSet->IsEmpty())
        return Result;
    const TField* Field = DataSet->FieldByName(Name);
    if (Field->IsNull())
        return Result;

    switch (VarType(Default) & varTypeMask) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varInt64:
        Result = QVariant(Field->AsInteger());
        break;
    case varSingle:
        Result = QVariant(Field->AsFloat());
        break;
    // TDateTime is a double, so a Default of type double is read as a date as well; AsFloat is
    // used for varSingle alone.
    case varDouble:
    case varDate:
        Result = VarFromDateTime(Field->AsDateTime());
        break;
    case varCurrency:
        Result = QVariant::fromValue(Field->AsCurrency());
        break;
    case varBoolean:
        Result = QVariant(Field->AsInteger() != 0);
        break;
    case varString:
    case varUString:
        Result = QVariant(Field->AsString());
        break;
    // The dialog appears regardless of ShowErrors, and the caller gets Default although the field
    // has a value.
    default:
        ShowErrorDialog(QStringLiteral("Datentyp wird von Funktion OpenSQLFieldValue nicht unterstützt"),
                        sDatabaseError);
        break;
    }
    return Result;
}

QVariant SelectFieldValue(const QString& Table, const QString& Field, const QString& Where,
                          const QVariant& Default, const QVariantList& Params)
{
    QString Name = Field;
    const QString Lower = Field.toLower();
    // A bare count has no column name that all databases agree on; the alias lets
    // OpenSQLFieldValue find it.
    if (Lower == QLatin1String("count(*)") || Lower == QLatin1String("count"))
        Name = QStringLiteral("count(*) as Anzahl");
    QString SQL = "select " + Name + " from " + Table;
    if (!Where.isEmpty())
        SQL += " where " + Where;
    return OpenSQLFieldValue(SQL, Name, Default, false, nullptr, Params);
}

namespace {

// The key columns of Table among Names: "<table>_nr", its singular form
// ("users" -> "user_nr", "categories" -> "category_nr"), else the declared
// primary key. Empty when the table has none of them.
QStringList KeyColumnsOfTable(const QString& Table, const QStringList& Names, TADOConnection* Connection)
{
    // Drops a schema prefix and the case: "dbo.Users" is compared as "users".
    const QString Base = Table.section(u'.', -1).toLower();
    for (const QString& Name : Names)
        if (Name.toLower() == Base + "_nr")
            return {Name};
    for (const QString& Name : Names) {
        const QString Lower = Name.toLower();
        if (!Lower.endsWith(QLatin1String("_nr")))
            continue;
        const QString Stem = Lower.chopped(3);
        if (Base == Stem + "s" || Base == Stem + "es" || (Stem.endsWith(u'y') && Base == Stem.chopped(1) + "ies"))
            return {Name};
    }
    // Asked last, and only on an open connection. An empty list makes UpdateFieldValue read all
    // columns.
    QStringList Primary;
    if (Connection && Connection->Connected()) {
        const QSqlIndex Index = Connection->Database().primaryIndex(Table);
        for (int i = 0; i < Index.count(); ++i)
            Primary << Index.fieldName(i);
    }
    return Primary;
}

} // namespace

// Where is required and should select a single row, because only the first row found is changed.
// False means that no row matched; errors raise. Value is passed through the field and not through
// the SQL text, so quotes and colons in it need no treatment.
bool UpdateFieldValue(const QString& Table, const QString& Field, const QString& Where,
                      const QString& Value, bool SelectAll, const QVariantList& Params)
{
    // The row is written back by the table's own key; without it in the
    // query the row would be found by the field's old value alone, and every
    // row with the same value would be changed. A table without a key is read
    // whole, so that the row is found by all its values.
    QString Columns = QStringLiteral("*");
    if (!SelectAll) {
        // The condition 1 = 0 fetches no rows but still delivers the column names.
        const std::unique_ptr<TADODataSet> Shape = OpenSQL("select * from " + Table + " where 1 = 0", true);
        QStringList Names;
        for (int i = 0; i < Shape->FieldCount(); ++i)
            Names << Shape->Fields(i)->FieldName();
        const QStringList Keys = KeyColumnsOfTable(Table, Names, Shape->Connection() ? Shape->Connection() : MainConnection);
        if (!Keys.isEmpty()) {
            QStringList Selected{Field};
            // A key that is itself the field to change must not be selected twice.
            for (const QString& Key : Keys)
                if (Key.compare(Field, Qt::CaseInsensitive) != 0)
                    Selected << Key;
            Columns = Selected.join(QLatin1String(", "));
        }
    }
    const std::unique_ptr<TADODataSet> DataSet =
        OpenSQL("select " + Columns + " from " + Table + " where " + Where, true, nullptr, Params);
    if (DataSet->IsEmpty())
        return false;
    DataSet->Edit();
    DataSet->FieldByName(Field)->SetText(Value);
    DataSet->Post();
    return true;
}

// Only a missing column gives false; a missing table raises from OpenSQL after a dialog.
bool TableHasField(const QString& Table, const QString& Field)
{
    const std::unique_ptr<TADODataSet> DataSet = OpenSQL("select * from " + Table + " where 1 = 0", true);
    return DataSet->FindField(Field) != nullptr;
}

// Fills List with lines such as "7;Smith", or with the key alone when ValueField is empty, and
// returns their number. The list is cleared before the query, so it is empty if the query fails.
int SQLToStringList(const QString& KeyField, const QString& ValueField, const QString& SQL,
                    TStringList* List, const QVariantList& Params)
{
    List->Clear();
    const std::unique_ptr<TADODataSet> DataSet = OpenSQL(SQL, false, nullptr, Params);
    const TField* Key = DataSet->FieldByName(KeyField);
    const TField* Val = ValueField.isEmpty() ? nullptr : DataSet->FieldByName(ValueField);
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
        QString Line = Key->AsString();
        if (Val) {
            QString V = Val->AsString();
            // The pair has to go first; replacing single carriage returns earlier would leave the
            // line feed behind and break the entry. The substitute is a slash and an n, two
            // ordinary characters.
            V.replace(QLatin1String("\r\n"), QLatin1String("/n"));
            V.replace(QLatin1String("\r"), QLatin1String("/n"));
            Line += ";" + V;
        }
        List->Add(Line);
    }
    return List->Count();
}

// An empty Value stores null rather than an empty text. Longer texts are cut to the column, "abcd"
// to "abc" for a size of 3; a size of 0 means no limit.
void SetFieldText(TField* Field, const QString& Value)
{
    if (!Field || Field->Text() == Value)
        return;
    if (Value.isEmpty())
        Field->Clear();
    else
        Field->SetText(Field->Size() > 0 ? Value.left(Field->Size()) : Value);
}

namespace {

// The sized text columns of a table, read once per connection.
struct TColumnSizes {
    // Serves only to recognise a change of connection. Tables maps the lower-case table name to
    // lower-case column names and their sizes.
    const TADOConnection* Connection = nullptr;
    QHash<QString, QHash<QString, int>> Tables;
};

TColumnSizes& Sizes()
{
    static TColumnSizes S;
    // The sizes are dropped when MainConnection points to another object. A column altered on the
    // same connection keeps its old size here until then.
    if (S.Connection != MainConnection) {
        S.Connection = MainConnection;
        S.Tables.clear();
    }
    return S;
}

QHash<QString, int> ReadColumnSizes(const QString& Table)
{
    QHash<QString, int> Result;
    // An error leaves the result empty, and ColumnSize stores that as well, so the failing query
    // is not repeated for each column.
    try {
        auto D = OpenSQL(QStringLiteral("select * from ") + Table + QStringLiteral(" where 1 = 0"), false);
        for (int I = 0; D && I < D->FieldCount(); ++I)
            if (D->Fields(I)->Size() > 0)
                Result.insert(D->Fields(I)->FieldName().toLower(), D->Fields(I)->Size());
    } catch (const std::exception&) {
    }
    return Result;
}

} // namespace

// 0 stands for "no known limit": no connection, an unreadable table, an unknown column or a type
// without a size. SetFieldText treats a size of 0 the same way.
int ColumnSize(const QString& Table, const QString& Column)
{
    if (!MainConnection)
        return 0;
    TColumnSizes& S = Sizes();
    const QString Key = Table.toLower();
    auto It = S.Tables.find(Key);
    if (It == S.Tables.end())
        It = S.Tables.insert(Key, ReadColumnSizes(Table));
    return It->value(Column.toLower(), 0);
}

// ---------------------------------------------------------- SQL text helpers

QString AddWhereCondition(const QString& SQL, const QString& Condition)
{
    if (Condition.isEmpty())
        return SQL;
    const QString Upper = SQL.toUpper();
    QString Result = SQL;
    const int WherePos = Upper.indexOf(QLatin1String("WHERE"));
    if (WherePos >= 0) {
        // The new condition goes in front, so the end of the old one need not be found: "where
        // a=1" with b=2 becomes "where (b=2) AND  a=1".
        Result.insert(WherePos + 5, " (" + Condition + ") AND ");
        return Result;
    }
    const int GroupPos = Upper.indexOf(QLatin1String("GROUP BY"));
    const int OrderPos = Upper.indexOf(QLatin1String("ORDER BY"));
    int KeywordPos = -1;
    // The clause belongs before whichever keyword comes first. If one is missing its position is
    // -1, so the maximum picks the other, or stays -1 when both are missing.
    if (GroupPos >= 0 && OrderPos >= 0)
        KeywordPos = std::min(GroupPos, OrderPos);
    else
        KeywordPos = std::max(GroupPos, OrderPos);
    const QString Clause = " WHERE (" + Condition + ")";
    // Inserting one place before the keyword reuses the blank there as separator: "select a from t
    // order by a" has the keyword at 16, the clause goes in at 15, and the result is "select a
    // from t WHERE (b=1) order by a".
    if (KeywordPos < 0)
        Result += Clause;
    else
        Result.insert(std::max(KeywordPos - 1, 0), Clause);
    return Result;
}

// OrderBy is the column list without the keywords. Everything from the old ORDER BY to the end is
// dropped, including a LIMIT behind it.
QString ReplaceOrderBy(const QString& SQL, const QString& OrderBy)
{
    if (OrderBy.isEmpty())
        return SQL;
    const int OrderPos = SQL.toUpper().indexOf(QLatin1String("ORDER BY"));
    const QString Head = OrderPos >= 0 ? SQL.left(OrderPos) : SQL;
    return Head + " order by " + OrderBy + " ";
}

// Meant for reading, as in the log of ExecSQL: the replacements also reach into string constants,
// so the result must not be executed in place of SQL.
QString FormatSQL(const QString& SQL, bool MultiLine)
{
    // The blanks belong to the patterns: " or " leaves a name like "color" alone.
    static const char* const Keywords[][2] = {
        {"alter ", "ALTER "},       {"delete ", "DELETE "},     {"insert ", "INSERT "},
        {"update ", "UPDATE "},     {"create ", "CREATE "},     {" index ", " INDEX "},
        {"join ", "JOIN "},         {" ON ", " ON "},           {"set ", "SET "},
        {"values(", "VALUES("},     {"values ", "VALUES "},     {"check exists", "CHECK EXISTS"},
        {"select ", "SELECT "},     {"distinct ", "DISTINCT "}, {"from ", "FROM "},
        {"where ", "WHERE "},       {" and ", " AND "},         {" or ", " OR "},
        {" as ", " AS "},           {" is ", " IS "},           {" add ", " ADD "},
        {" drop ", " DROP "},       {" table ", " TABLE "},     {"between ", "BETWEEN "},
        {"order by", "ORDER BY"},   {"group by", "GROUP BY"},
    };
    // Each pattern swaps its leading blank for the line break, so a keyword at the very start of
    // the text gets no empty line before it.
    static const char* const Breaks[][2] = {
        {" FROM ", "\r\nFROM "},
        {" WHERE ", "\r\nWHERE "},
        {" ORDER BY ", "\r\nORDER BY "},
        {" GROUP BY ", "\r\nGROUP BY "},
    };
    const TReplaceFlags NoCase = rfReplaceAll | rfIgnoreCase;
    QString S = SQL;
    for (const auto& K : Keywords)
        S = StringReplace(S, QLatin1String(K[0]), QLatin1String(K[1]), NoCase);
    if (MultiLine)
        for (const auto& B : Breaks)
            S = StringReplace(S, QLatin1String(B[0]), QLatin1String(B[1]), NoCase);
    S = StringReplace(S, QStringLiteral("  "), QStringLiteral(" "), rfReplaceAll);
    // Removing the blank first and adding it to every comma afterwards gives the same spacing
    // throughout: "a,b, c" becomes "a,b,c" and then "a, b, c".
    S = StringReplace(S, QStringLiteral(", "), QStringLiteral(","), rfReplaceAll);
    S = StringReplace(S, QStringLiteral(","), QStringLiteral(", "), rfReplaceAll);
    return S;
}

} // namespace kl
