/*
 * Runs queries and statements on the central database through the web server and turns the JSON
 * replies into row lists, datasets or single values. Queries go through SelectJSON, which writes
 * the bound values into the SQL text, sends it and leaves the outcome in a TKLAPIRESTResponse;
 * RESTExecSQL takes the command call instead and raises on failure. RegisterRESTDataAccess puts
 * these routines into the RESTDataAccess table, so it has to run before anything calls through
 * that table. The client accessors hand out shared long-lived objects, while the caption routines
 * build on RESTSelectRows and the phrase routine on a client of its own.
 */
#include "core/KLFuncsREST.h"

#include "base/dzDateTime.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzString.h"
#include "core/KLDataset.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "ado/DB.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <QDateTime>

#include <cmath>

namespace kl {

// Read anew by each query and statement, so a change takes effect from the next one on. It must
// fit the server's database, because bound values are written as literals in this dialect.
TADODatabaseType RESTServerDatabaseType = adtMySQL;

namespace {

// The reply of a query: errorcode 0 and the JSON value, or the failure.
bool SelectJSON(const QString& SQL, const QVariantList& Params, QJsonValue& JSON, TKLAPIRESTResponse& Response)
{
    // Clears what an earlier call left behind, since the errorcode tested below decides between
    // success and failure.
    Response.Reset();
    RESTReport(JSON, RESTSelectJSON(RESTSQLWithLiterals(SQL, Params, RESTServerDatabaseType)), Response);
    return Response.errorcode == 0;
}

QString AfterAs(const QString& FieldName)
{
    // Searched in upper case so that "as" and "AS" both count. For "count(*) as anzahl" the match
    // is at 8, and the text from 12 on is "anzahl"; a plain column name comes back unchanged.
    const int AsPos = FieldName.toUpper().indexOf(QLatin1String(" AS "));
    return AsPos >= 0 ? FieldName.mid(AsPos + 4) : FieldName;
}

// A date-time text of a row: the dialect's form or the German one.
TDateTime RowDateTime(const QVariant& V)
{
    // A JSON number is taken as a finished TDateTime: days, with the time of day as the fraction.
    if (V.metaType().id() == QMetaType::Double)
        return V.toDouble();
    const QString S = V.toString().trimmed();
    // A format has to match the whole text. "2024-03-05" fails the three forms with a time and is
    // taken by the fourth, as midnight of that day. An empty text matches none and raises below.
    for (const char* Format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "dd.MM.yyyy HH:mm:ss", "yyyy-MM-dd",
                               "dd.MM.yyyy"}) {
        const QDateTime D = QDateTime::fromString(S, QLatin1String(Format));
        if (D.isValid())
            return QDateTimeToDateTime(D);
    }
    throw EConvertError(QStringLiteral("'%1' ist kein gültiges Datum").arg(S));
}

} // namespace

bool RESTSelectRows(const QString& SQL, std::vector<TKLRow>& Rows, TKLAPIRESTResponse& Response,
                    const QVariantList& Params)
{
    // Emptied before the request, so a caller that ignores the result finds no rows of an earlier
    // query.
    Rows.clear();
    QJsonValue JSON;
    if (!SelectJSON(SQL, Params, JSON, Response))
        return false;
    Rows = JSONArrayToRowList(JSON);
    return true;
}

// The response stays local: a caller sees a failed request only as nullptr. A query without rows
// is no failure and goes on to the conversion.
std::unique_ptr<TDataSet> RESTOpenSQL(const QString& SQL, const QVariantList& Params)
{
    if (SQL.isEmpty())
        return nullptr;
    QJsonValue JSON;
    TKLAPIRESTResponse Response;
    if (!SelectJSON(SQL, Params, JSON, Response))
        return nullptr;
    return std::unique_ptr<TDataSet>(JSONArrayToDataSet(JSON, nullptr));
}

bool RESTOpenSQLInto(TDataSet* DataSet, const QString& SQL, const QVariantList& Params)
{
    if (SQL.isEmpty() || !DataSet)
        return false;
    QJsonValue JSON;
    TKLAPIRESTResponse Response;
    if (!SelectJSON(SQL, Params, JSON, Response))
        return false;
    // Reached only after a successful request, so the caller's dataset is not touched on failure.
    JSONArrayToDataSet(JSON, DataSet);
    return true;
}

void RESTExecSQL(const QString& SQL, TKLAPIRESTResponse& Response, const QVariantList& Params)
{
    // Returns before the reset, so for an empty SQL Response keeps whatever the caller passed in.
    if (SQL.isEmpty())
        return;
    Response.Reset();
    QJsonValue JSON;
    RESTReport(JSON, RESTCommandJSON(RESTSQLWithLiterals(SQL, Params, RESTServerDatabaseType)), Response);
    // Response is filled before the raise; a caller that catches the exception can still read
    // errorcode and errortext.
    if (Response.errorcode != 0)
        throw Exception(Response.errortext);
}

// Absence has two outcomes: a failed request, no row or a NULL gives Default, while a column the
// row lacks raises, since that is a mistake in the call and not in the data.
QVariant RESTOpenSQLFieldValue(const QString& SQL, const QString& FieldName, const QVariant& Default,
                               const QVariantList& Params)
{
    std::vector<TKLRow> Rows;
    TKLAPIRESTResponse Response;
    if (!RESTSelectRows(SQL, Rows, Response, Params) || Rows.empty())
        return Default;
    const QString Name = AfterAs(FieldName).trimmed().toLower();
    const TKLRow& Row = Rows.front();
    const auto It = Row.find(Name);
    if (It == Row.end())
        throw Exception(QStringLiteral("Feld \"%1\" nicht gefunden").arg(Name));
    const QVariant& V = It.value();
    if (!V.isValid() || V.isNull())
        return Default;
    const bool IsNumber = V.metaType().id() == QMetaType::Double;
    // The type of Default, not that of the value, selects the conversion, so callers must pass a
    // Default of the type they want back: 0 for an integer, an empty string for text.
    switch (VarType(Default) & varTypeMask) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varInt64:
        // JSON numbers arrive as double; rounding keeps 2.9999999 from becoming 2. A text that is
        // no integer gives 0.
        return QVariant(IsNumber ? int(std::llround(V.toDouble())) : V.toString().trimmed().toInt());
    case varDouble:
        if (IsNumber)
            return QVariant(V.toDouble());
        // TDateTime is a double too, so a text under a double Default is read as a date; one in
        // none of the known formats raises.
        return VarFromDateTime(RowDateTime(V));
    case varDate:
        return VarFromDateTime(RowDateTime(V));
    case varBoolean:
        // Text goes through toInt: "1" is true, while "0" and words such as "true" give false.
        return QVariant(IsNumber ? V.toDouble() != 0 : V.toString().trimmed().toInt() != 0);
    case varString:
    case varUString:
        // 15 significant digits print a whole number without a decimal part: 42.0 becomes "42".
        return QVariant(IsNumber ? QString::number(V.toDouble(), 'g', 15) : V.toString());
    default:
        ShowErrorDialog(QStringLiteral("Datentyp wird von Funktion OpenSQLFieldValue nicht unterstützt"),
                        QStringLiteral("Datenbankfehler"));
        return Default;
    }
}

bool RESTOpenSqlCheckCount(const QString& SQL, const QVariantList& Params)
{
    std::vector<TKLRow> Rows;
    TKLAPIRESTResponse Response;
    if (!RESTSelectRows(SQL, Rows, Response, Params) || Rows.empty())
        return false;
    const auto It = Rows.front().find(QStringLiteral("anzahl"));
    // The query has to name its count, as in "select count(*) as anzahl"; under another name the
    // result is false and nothing is raised.
    return It != Rows.front().end() && It.value().toDouble() > 0;
}

bool RESTTableExists(const QString& Table, const QString& Columns)
{
    try {
        QJsonValue JSON;
        TKLAPIRESTResponse Response;
        // The condition is never true, so the server has to resolve the table and column names but
        // sends no rows. An empty reply with errorcode 0 is therefore the success case.
        return SelectJSON("select " + Columns.toLower() + " from " + Table.toLower() + " where 1 = 0", {}, JSON,
                          Response);
    } catch (...) {
        return false;
    }
}

void RegisterRESTDataAccess()
{
    RESTDataAccess.OpenSQL = [](const QString& SQL, const QVariantList& Params) { return RESTOpenSQL(SQL, Params); };
    RESTDataAccess.OpenSQLInto = [](TDataSet* DataSet, const QString& SQL, const QVariantList& Params) {
        return RESTOpenSQLInto(DataSet, SQL, Params);
    };
    RESTDataAccess.OpenSQLFieldValue = [](const QString& SQL, const QString& FieldName, const QVariant& Default,
                                          const QVariantList& Params) {
        return RESTOpenSQLFieldValue(SQL, FieldName, Default, Params);
    };
    RESTDataAccess.OpenSqlCheckCount = [](const QString& SQL, const QVariantList& Params) {
        return RESTOpenSqlCheckCount(SQL, Params);
    };
    RESTDataAccess.ExecSQL = [](const QString& SQL, const QVariantList& Params) {
        TKLAPIRESTResponse Response;
        RESTExecSQL(SQL, Response, Params);
        // For a non-empty SQL this is 0, because RESTExecSQL raises on every other code; callers
        // must expect an exception, not an error value.
        return Response.errorcode;
    };
}

// ------------------------------------------------------------ the clients

TKLRESTClientSide<TKLObjectUser>& RESTUserClient()
{
    // Created on the first call and kept until the program ends. Every caller gets the same
    // object, so what one leaves in klobject the next one sees; the accessors below work alike.
    static TKLRESTClientSide<TKLObjectUser> C;
    return C;
}

TKLRESTClientSideProject& RESTProjectClient()
{
    static TKLRESTClientSideProject C;
    return C;
}

TKLRESTClientSide<TKLObjectTimestamp>& RESTTimestampClient()
{
    static TKLRESTClientSide<TKLObjectTimestamp> C;
    return C;
}

TKLRESTClientSide<TKLObjectUserStatus>& RESTUserStatusClient()
{
    static TKLRESTClientSide<TKLObjectUserStatus> C;
    return C;
}

TKLRESTClientSideLogin& RESTLoginClient()
{
    static TKLRESTClientSideLogin C;
    return C;
}

// ------------------------------------------------------------ twins

QString RESTGetProjectCaption(const QString& ProjectNr, bool WithClient, bool WithNumber)
{
    if (!IsGUID(ProjectNr))
        return QString();
    std::vector<TKLRow> Rows;
    TKLAPIRESTResponse Response;
    // The joins are inner ones: a row comes back only when both the client and the project named
    // by parent_project_nr exist. Otherwise the caption is empty.
    if (!RESTSelectRows(QStringLiteral("select p.projectnumber,p.projectname,c.clientname,c.clientid,"
                                       "pp.projectname as mainprojectname  from projects p, projects pp,clients c "
                                       " where p.project_nr = ? and (c.client_nr = p.client_nr) and "
                                       "(p.parent_project_nr = pp.project_nr)"),
                        Rows, Response, {ProjectNr}) ||
        Rows.empty())
        return QString();
    const TKLRow& R = Rows.front();
    const QString ClientName = WithClient ? R.value(QStringLiteral("clientname")).toString().trimmed() : QString();
    const QString MainName = R.value(QStringLiteral("mainprojectname")).toString().trimmed();
    const QString Name = R.value(QStringLiteral("projectname")).toString().trimmed();
    // A NULL or missing id turns into 0.
    const int ClientId = int(std::llround(R.value(QStringLiteral("clientid")).toDouble()));
    const QVariant Number = R.value(QStringLiteral("projectnumber"));
    // A number is written without a decimal part, 2024001.0 as "2024001"; a text number is taken
    // over as it stands.
    const QString NumberText = !WithNumber || Number.isNull() ? QString()
                               : Number.metaType().id() == QMetaType::Double
                                   ? QString::number(Number.toDouble(), 'g', 15)
                                   : Number.toString();
    QString Text;
    FormatProjectCaption(ClientName, MainName, Name, Text, ClientId, NumberText);
    return Text;
}

QString RESTGetClientCaption(const QString& ClientNr, bool WithId)
{
    if (!IsGUID(ClientNr))
        return QString();
    std::vector<TKLRow> Rows;
    TKLAPIRESTResponse Response;
    if (!RESTSelectRows(QStringLiteral("select c.clientname,c.clientid from clients c where c.client_nr = ?"), Rows,
                        Response, {ClientNr}) ||
        Rows.empty())
        return QString();
    const QString Name = Rows.front().value(QStringLiteral("clientname")).toString().trimmed();
    // Without a name there is no caption, even if the client has an id.
    if (Name.isEmpty())
        return QString();
    const int Id = int(std::llround(Rows.front().value(QStringLiteral("clientid")).toDouble()));
    // Id 12 and name "Muster" give "[12] Muster"; with id 0 or without WithId just "Muster".
    return (WithId && Id != 0 ? u'[' + QString::number(Id) + QStringLiteral("] ") : QString()) + Name;
}

QString RESTInsertTextphrase(const QString& Text, KLTextphraseGroupID GroupId)
{
    // The second trim removes blanks that stood in front of the trailing breaks.
    const QString T = TrimTrailingBreaks(Text.trimmed()).trimmed();
    if (T.isEmpty())
        return QString();
    // The key is made here and handed to the client object, which is local, so the shared clients
    // keep their state.
    TKLRESTClientSide<TKLObjectTextphrase> C(NewGUIDString());
    auto& F = C.klobject->fields;
    F.textphrase = T;
    F.groupid = int(GroupId);
    F.active = true;
    F.isglobal = false;
    F.creator_nr = CurrentUserNr;
    const TKLAPIRESTResponse R = C.add();
    // Zero and negative codes count as success here, whereas the query routines accept 0 alone.
    if (R.errorcode <= 0)
        return C.klobject->UUID();
    ShowErrorDialog(R.errortext, QStringLiteral("Fehler"));
    return QString();
}

} // namespace kl
