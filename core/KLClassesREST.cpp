/*
 * Talks to a REST server over HTTP and offers the objects of the program get, update, delete, add,
 * list and sync operations on top of it. A request path is built from an object name and key, or
 * from a text64 segment, and goes through Send, which adds RESTBaseURL and the options held by the
 * global RESTHTTPClient. That client must be created before the first request;
 * ApplyRESTConnectionSettings fills its options and RESTBaseURL from an ini file. HTTP and
 * transport errors travel as ERESTHttpError inside, and the request functions turn them into a
 * TKLAPIRESTResponse, except where RESTPostUpdate raises. The task, document, project and login
 * helpers at the end build on these functions.
 */
#include "core/KLClassesREST.h"

#include "core/KLDataset.h"   // DataSQLDateTimeLiteral
#include "core/KLFuncsNotify.h"  // DecodeStoredPassword

#include "base/dzCrypt.h"
#include "base/dzDateTime.h"
#include "base/dzFiles.h"
#include "base/dzNumbers.h"
#include "base/dzShell.h"
#include "base/dzWindowFuncs.h"
#include "core/KLFuncsSession.h"  // CurrentUserNr
#include "net/HttpClient.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "win/IniFiles.h"

#include "ado/DB.h"
#include "rtl/Currency.h"
#include "rtl/DateUtils.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <zlib.h>

#include <cmath>

namespace kl {

// Fills Response from the members of a JSON object. A reply that is no object, such as plain error
// text or an array, gives errorcode 5 with the whole text as errortext, and the other fields stay
// as the caller left them.
void ParseRESTResponse(const QString& Text, TKLAPIRESTResponse& Response)
{
    const QJsonDocument Doc = QJsonDocument::fromJson(Text.toUtf8());
    if (!Doc.isObject()) {
        Response.errorcode = 5;
        Response.errortext = Text;
        return;
    }
    const QJsonObject O = Doc.object();
    // Takes a number either bare or quoted, so 404 and "404" both give 404. A missing member or
    // text that is no number gives 0, which for errorcode reads as success.
    auto Int = [&](const char* Name) {
        const QJsonValue V = O.value(QLatin1String(Name));
        return V.isString() ? V.toString().toInt() : V.toInt();
    };
    auto Str = [&](const char* Name) {
        const QJsonValue V = O.value(QLatin1String(Name));
        // The 15 digits keep a number such as 1234567 as written; the default precision of six
        // would turn it into 1.23457e+06. A missing member gives an empty string.
        return V.isDouble() ? QString::number(V.toDouble(), 'g', 15) : V.toString();
    };
    Response.errorcode = Int("errorcode");
    Response.errortext = Str("errortext");
    Response.statuscode = Int("statuscode");
    Response.statustext = Str("statustext");
    Response.return_ = Str("return");
}

QString BuildRESTBaseURL(const QString& ServerUrl, int Port)
{
    QString Url = ServerUrl;
    if (Url != QLatin1String("http://")) {
        while (!Url.isEmpty() && (Url.endsWith(u' ') || Url.endsWith(u'/')))
            Url.chop(1);
        Url = Url.trimmed();
        // Without a scheme the connection is encrypted; plain HTTP only
        // where the address asks for it.
        if (!Url.contains(QLatin1String("http://")) && !Url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
            && !Url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            Url = QStringLiteral("https://") + Url;
    }
    QString Result = QStringLiteral("%1:%2/").arg(Url).arg(Port);
    if (!Result.endsWith(u'/'))
        Result += u'/';
    return Result;
}

namespace {

// Writes one parameter value as SQL text for the given database. The type decides the form:
// numbers stay bare, dates use the notation of the dialect, and whatever has no case of its own is
// quoted as a string.
QString Literal(const QVariant& V, TADODatabaseType Dialect)
{
    if (!V.isValid() || V.isNull())
        return QStringLiteral("NULL");
    switch (V.metaType().id()) {
    case QMetaType::Bool:
        return V.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        return QString::number(V.toLongLong());
    case QMetaType::Double: case QMetaType::Float:
        // 17 significant digits are enough for a double to be read back as exactly the same value.
        return QString::number(V.toDouble(), 'g', 17);
    case QMetaType::QDateTime: case QMetaType::QDate:
        return DataSQLDateTimeLiteral(Dialect, QDateTimeToDateTime(V.toDateTime()));
    default:
        break;
    }
    // Currency is no built-in Qt type, so its type id is not a constant and cannot be a case label
    // above. It is written with four fixed decimals: 12.5 becomes 12.5000.
    if (V.metaType() == QMetaType::fromType<Currency>())
        return QString::number(V.value<Currency>().ToDouble(), 'f', 4);
    QString S = V.toString();
    // Doubling the quote keeps it inside the literal: O'Neil becomes 'O''Neil'. MySQL also reads a
    // backslash as an escape character, so there it is doubled too; for other dialects doubling
    // would change the value.
    S.replace(u'\'', QStringLiteral("''"));
    if (Dialect == adtMySQL)
        S.replace(u'\\', QStringLiteral("\\\\"));
    return u'\'' + S + u'\'';
}

} // namespace

// Replaces the question marks in SQL, in order, with the literals of Params. With the single value
// 5, "a = ? AND b = '?'" becomes "a = 5 AND b = '?'". The number of placeholders must match the
// number of values, otherwise EDatabaseError is raised.
QString RESTSQLWithLiterals(const QString& SQL, const QVariantList& Params, TADODatabaseType Dialect)
{
    QString Out;
    Out.reserve(SQL.size() + Params.size() * 16);
    int Next = 0;
    // Holds the quote character of the quoted section the scan is in, or null outside of one. Only
    // the same character ends the section, so an apostrophe inside double quotes does not. A
    // doubled quote closes and reopens the section at once, which leaves the state right.
    QChar Quote;
    for (QChar C : SQL) {
        if (!Quote.isNull()) {
            if (C == Quote)
                Quote = QChar();
            Out += C;
        } else if (C == u'\'' || C == u'"' || C == u'`') {
            Quote = C;
            Out += C;
        } else if (C == u'?') {
            if (Next >= Params.size())
                throw EDatabaseError(QStringLiteral("Zu wenige Parameterwerte für die SQL-Abfrage"));
            // The literal goes to Out while the loop runs over SQL, so a question mark inside a
            // value is never taken for a placeholder.
            Out += Literal(Params.at(Next++), Dialect);
        } else {
            Out += C;
        }
    }
    if (Next != Params.size())
        throw EDatabaseError(QStringLiteral("Zu viele Parameterwerte für die SQL-Abfrage"));
    return Out;
}

namespace {
// Letting QJsonDocument write the object takes care of escaping quotes, backslashes and line
// breaks in the SQL text.
QString OneMember(const char* Name, const QString& Value)
{
    QJsonObject O;
    O.insert(QLatin1String(Name), Value);
    return QString::fromUtf8(QJsonDocument(O).toJson(QJsonDocument::Compact));
}
} // namespace

QString RESTSelectJSON(const QString& SQL)
{
    return OneMember("sqlselect", SQL);
}

QString RESTCommandJSON(const QString& SQL)
{
    return OneMember("sqlcommand", SQL);
}

// ------------------------------------------------------------ the HTTP client

std::unique_ptr<TKLRESTHTTPClient> RESTHTTPClient;
// Shared by the requests and replaced by ApplyRESTConnectionSettings. Send appends paths directly,
// so the value must end with a slash.
QString RESTBaseURL = QStringLiteral("http://127.0.0.1:8090/");

TKLRESTHTTPClient::TKLRESTHTTPClient()
{
    // Widened to 64 bits before multiplying, because a size in megabytes times 1024 * 1024 leaves
    // the int range from 2048 MB on.
    Options.MaxReceiveBytes = qint64(DefaultReplyMaxSizeMB) * 1024 * 1024;
    Options.ReadTimeoutMs = DefaultReplyStallSeconds * 1000;
    Options.MinBytesPerSecond = ReplyMinBytesPerSecond;
}

// Returns a client that the caller owns; it takes part in requests only once it is stored in
// RESTHTTPClient. The level set here holds when there is no ini file; otherwise the
// CompressionLevel of the file replaces it. RESTBaseURL changes along the way if the file exists.
std::unique_ptr<TKLRESTHTTPClient> CreateRESTHTTPClient(bool Compress, const QString& IniFileName)
{
    auto HTTP = std::make_unique<TKLRESTHTTPClient>();
    HTTP->Compress = Compress;
    HTTP->CompressionLevel = Compress ? 9 : 0;
    ApplyRESTConnectionSettings(HTTP.get(), IniFileName, true);
    return HTTP;
}

// Loads the connection settings into HTTP and RESTBaseURL. Without an existing ini file it returns
// false and changes neither. Intranet selects between two sets of server address and port; login,
// proxy and limits are common to both.
bool ApplyRESTConnectionSettings(TKLRESTHTTPClient* HTTP, const QString& IniFileName, bool Intranet)
{
    if (IniFileName.isEmpty() || !QFileInfo(IniFileName).isFile())
        return false;
    const TIniFile Ini(IniFileName);
    const QString S = QStringLiteral("Connection");
    const QString Suffix = Intranet ? QStringLiteral("Intranet") : QStringLiteral("Internet");
    const QString Server = Ini.ReadString(S, "ServerUrl" + Suffix, QStringLiteral("http://127.0.0.1/"));
    const int Port = Ini.ReadInteger(S, "Port" + Suffix, 8090);
    RESTBaseURL = BuildRESTBaseURL(Server, Port);

    TNetOptions& O = HTTP->Options;
    const QString User = Ini.ReadString(S, QStringLiteral("LoginUsername"), QString());
    const QString Password = DecodeStoredPassword(Ini.ReadString(S, QStringLiteral("Loginpassword"), QString()));
    // A login that is switched off or has no user name clears both values, so that credentials
    // from earlier settings do not stay in use. CheckLoginTransport relies on this: with both
    // empty it lets plain HTTP pass.
    if (Ini.ReadBool(S, QStringLiteral("LoginActive"), true) && !User.isEmpty()) {
        O.UserName = User;
        O.Password = Password;
    } else {
        O.UserName.clear();
        O.Password.clear();
    }
    HTTP->CompressionLevel = Ini.ReadInteger(S, QStringLiteral("CompressionLevel"), 0);
    O.CAFile = Ini.ReadString(S, QStringLiteral("CAFile"), QString());
    // A value outside 1 to Max is replaced by the default, not moved to the nearest limit. A
    // ReplyStallTimeout of 5000, with a limit of 3600, therefore gives DefaultReplyStallSeconds.
    auto InRange = [&Ini, &S](const QString& Key, int Default, int Max) {
        const int V = Ini.ReadInteger(S, Key, Default);
        return V >= 1 && V <= Max ? V : Default;
    };
    O.MaxReceiveBytes = qint64(InRange(QStringLiteral("ReplyMaxSize"), TKLRESTHTTPClient::DefaultReplyMaxSizeMB, 65536))
                        * 1024 * 1024;
    O.ReadTimeoutMs = InRange(QStringLiteral("ReplyStallTimeout"), TKLRESTHTTPClient::DefaultReplyStallSeconds, 3600)
                      * 1000;
    O.MinBytesPerSecond = TKLRESTHTTPClient::ReplyMinBytesPerSecond;

    if (!Ini.ReadBool(S, QStringLiteral("ProxyActive"), false)) {
        // Starting from a fresh TNetProxy drops the host and login of a proxy that was active
        // before.
        O.Proxy = TNetProxy();
        O.Proxy.Mode = TNetProxyMode::Direct;
    } else {
        O.Proxy.Mode = TNetProxyMode::Explicit;
        O.Proxy.Host = Ini.ReadString(S, QStringLiteral("ProxyServer"), QString());
        O.Proxy.Port = quint16(Ini.ReadInteger(S, QStringLiteral("ProxyPort"), 0));
        O.Proxy.UserName = Ini.ReadString(S, QStringLiteral("ProxyUsername"), QString());
        O.Proxy.Password = DecodeStoredPassword(Ini.ReadString(S, QStringLiteral("ProxyPassword"), QString()));
    }
    return true;
}

// ------------------------------------------------------------ the requests

namespace {

// An HTTP error reply or a failed transfer, as the requests report it.
class ERESTHttpError : public Exception {
public:
    // Status 0 marks a request that got no HTTP reply, including one refused before sending.
    // RESTPostUpdate depends on that value to tell the two kinds of failure apart.
    ERESTHttpError(const QString& Msg, int Status, const QByteArray& Body)
        : Exception(Msg), StatusCode(Status), ReplyBody(Body)
    {
    }
    int StatusCode;   // 0 for a transport error
    QByteArray ReplyBody;
};

// Brings a key into the uppercase form used in request paths, so the same key gives the same path
// whatever its letter case.
QString KeyPath(const QString& Key)
{
    return GuidToPlainText(Key).toUpper();
}

// Free text goes into the path as text64. Empty text adds no segment, not even the slash, so a
// list without a filter asks for the resource alone.
QString AppendSegment(const QString& Url, const QString& Text)
{
    return Text.isEmpty() ? Url : Url + u'/' + StrToText64(Text);
}

// A login goes unencrypted only to this computer: plain http to any other
// host is refused before anything is sent.
void CheckLoginTransport(const QString& Url, const TNetOptions& O)
{
    // Without credentials there is nothing to protect, so plain HTTP is allowed to any host.
    if (O.UserName.isEmpty() && O.Password.isEmpty())
        return;
    const QUrl U(Url);
    if (U.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return;
    const QString Host = U.host().toLower();
    static const QRegularExpression Loop4(QStringLiteral("^127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    if (Host == QLatin1String("localhost") || Host == QLatin1String("::1") || Loop4.match(Host).hasMatch())
        return;
    throw ERESTHttpError(QStringLiteral("Die Verbindung zum Webserver wurde abgelehnt: Anmeldedaten werden nur über "
                                        "eine verschlüsselte Verbindung (https://) gesendet."),
                         0, {});
}

// Runs the request; raises ERESTHttpError on a transport error or an HTTP
// error reply. The message never holds the URL or a login.
QByteArray Send(THttpMethod Method, const QString& Path, const QByteArray& Body = {})
{
    // This is a plain Exception, not an ERESTHttpError, so the request functions do not catch it
    // and it reaches their callers instead of becoming an errorcode.
    if (!RESTHTTPClient)
        throw Exception(QStringLiteral("BaseIdHTTP is nil"));
    THttpRequest Request;
    Request.Method = Method;
    Request.Url = RESTBaseURL + Path;
    // Must run before HttpExecute, since the options carry the login.
    CheckLoginTransport(Request.Url, RESTHTTPClient->Options);
    Request.Body = Body;
    Request.Options = RESTHTTPClient->Options;
    Request.AcceptCompressed = true;
    Request.StreamCompressionLevel = RESTHTTPClient->CompressionLevel;
    const THttpResponse R = HttpExecute(Request);
    if (!R.Ok())
        throw ERESTHttpError(R.ErrorText.isEmpty() ? QStringLiteral("Verbindungsfehler") : R.ErrorText, 0, {});
    // The message takes at most 500 bytes of the body to stay readable, while ReplyBody keeps it
    // whole for RESTPostUpdate. Status codes below 400 count as success.
    if (R.StatusCode >= 400)
        throw ERESTHttpError(QStringLiteral("HTTP/1.1 %1 %2").arg(R.StatusCode).arg(QString::fromUtf8(R.Body.left(500))).trimmed(),
                             R.StatusCode, R.Body);
    return R.Body;
}

// Encodes the name=value pairs as a form body. Names and values are percent-encoded, so a value
// such as "a&b" becomes "a%26b" and cannot be read as two parameters.
QByteArray FormBody(const TStringList& Params)
{
    QByteArray B;
    for (int I = 0; I < Params.Count(); ++I) {
        if (I > 0)
            B += '&';
        B += QUrl::toPercentEncoding(Params.Names(I)) + '=' + QUrl::toPercentEncoding(Params.ValueFromIndex(I));
    }
    return B;
}

// Any JSON value, also a bare number, string or literal.
bool ParseAnyJSON(const QByteArray& Body, QJsonValue& JSON)
{
    QJsonParseError E;
    // QJsonDocument parses only an object or array at the top level, so the body is wrapped in an
    // array: 5 becomes [5]. The size check then rejects an empty body, which gives [], and a body
    // such as 1,2, which gives two elements.
    const QJsonDocument D = QJsonDocument::fromJson("[" + Body + "]", &E);
    if (E.error != QJsonParseError::NoError || !D.isArray() || D.array().size() != 1)
        return false;
    JSON = D.array().at(0);
    return true;
}

// Fetches Path and parses the reply. Errorcode 0 means only that the request succeeded and the
// body was valid JSON; what the JSON says is left to the caller. On failure JSON stays undefined,
// and a body that cannot be parsed becomes the errortext.
void SendJSON(const QString& Path, QJsonValue& JSON, TKLAPIRESTResponse& Response)
{
    JSON = QJsonValue(QJsonValue::Undefined);
    try {
        const QByteArray Body = Send(THttpMethod::Get, Path);
        Response.errorcode = ParseAnyJSON(Body, JSON) ? 0 : 5;
        if (Response.errorcode != 0)
            Response.errortext = QString::fromUtf8(Body);
    } catch (const ERESTHttpError& E) {
        Response.errorcode = 5;
        Response.errortext = E.Message();
    }
}

QString JSONStringLiteral(const QString& S)
{
    // QJsonDocument cannot write a lone string, so it is written as a one-element array and the
    // two brackets are cut off, leaving the quoted and escaped string.
    const QByteArray A = QJsonDocument(QJsonArray{S}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(A.mid(1, A.size() - 2));
}

} // namespace

// Success is judged by the HTTP status alone, as the reply body is not read. Failures become
// errorcode 5.
void RESTDelete(const QString& Resource, const QString& Key, TKLAPIRESTResponse& Response)
{
    Response.Reset();
    try {
        Send(THttpMethod::Delete, Resource + u'/' + KeyPath(Key));
    } catch (const ERESTHttpError& E) {
        Response.errorcode = 5;
        Response.errortext = E.Message();
    }
}

// Posts the parameters to an existing key and takes the result from the JSON reply. An HTTP error
// gives its status as errorcode, for example 404, and the reply body as errortext. A transport
// error is raised as an Exception instead, so callers must expect both ways of failing.
void RESTPostUpdate(const QString& Resource, const QString& Key, const TStringList& Params,
                    TKLAPIRESTResponse& Response)
{
    Response.Reset();
    QByteArray Body;
    try {
        Body = Send(THttpMethod::Post, Resource + u'/' + KeyPath(Key), FormBody(Params));
    } catch (const ERESTHttpError& E) {
        if (E.StatusCode == 0)
            throw Exception(E.Message());
        Response.errorcode = E.StatusCode;
        Response.errortext = QString::fromUtf8(E.ReplyBody);
        return;
    }
    ParseRESTResponse(QString::fromUtf8(Body), Response);
}

// Unlike RESTPostUpdate it reports transport and HTTP errors alike as errorcode 5 and raises
// neither.
void RESTPostAdd(const QString& Resource, const QString& Key, const TStringList& Params,
                 TKLAPIRESTResponse& Response)
{
    Response.Reset();
    try {
        const QByteArray Body = Send(THttpMethod::Post, Resource + u'/' + KeyPath(Key), FormBody(Params));
        ParseRESTResponse(QString::fromUtf8(Body), Response);
    } catch (const ERESTHttpError& E) {
        Response.errorcode = 5;
        Response.errortext = E.Message();
    }
}

// Returns the reply body unparsed in Text, which is empty after a failure. The HTTP status is kept
// in statuscode because RESTSyncFromDataset has to tell a missing record, 404, from other errors.
void RESTGet(const QString& Resource, const QString& Key, QString& Text, TKLAPIRESTResponse& Response)
{
    Response.Reset();
    Text.clear();
    try {
        Text = QString::fromUtf8(Send(THttpMethod::Get, Resource + u'/' + KeyPath(Key)));
    } catch (const ERESTHttpError& E) {
        Response.errorcode = 5;
        Response.errortext = E.Message();
        Response.statuscode = E.StatusCode;
    }
}

void RESTList(const QString& Resource, QJsonValue& JSON, const QString& Filter, TKLAPIRESTResponse& Response)
{
    Response.Reset();
    SendJSON(AppendSegment(Resource + QStringLiteral("/*"), Filter), JSON, Response);
}

void RESTReport(QJsonValue& JSON, const QString& Text, TKLAPIRESTResponse& Response)
{
    SendJSON(AppendSegment(QStringLiteral("report"), Text), JSON, Response);
}

void RESTCommand(QJsonValue& JSON, const QString& Text, TKLAPIRESTResponse& Response)
{
    Response.Reset();
    SendJSON(AppendSegment(QStringLiteral("command"), Text), JSON, Response);
}

void RESTLogin(QJsonValue& JSON, const QString& Text, TKLAPIRESTResponse& Response)
{
    Response.Reset();
    SendJSON(AppendSegment(QStringLiteral("login"), Text), JSON, Response);
}

// Builds the JSON text of a command. Type 4 with one member project_nr gives
// {"command":{"commandtype":4,"project_nr":"..."}}, where the value is in text64 and the name is
// not. Members are appended after the arg calls, so a percent sign in a name is not taken for a
// placeholder.
QString RESTCommandText(const char* Outer, int CommandType, const QList<QPair<QString, QString>>& Members)
{
    QString S = QStringLiteral("{\"%1\":{\"commandtype\":%2").arg(QLatin1String(Outer)).arg(CommandType);
    for (const auto& M : Members)
        S += u',' + JSONStringLiteral(M.first) + u':' + JSONStringLiteral(StrToText64(M.second));
    return S + QStringLiteral("}}");
}

// ------------------------------------------------------------ entity clients

TKLAPIRESTResponse RESTClientGet(TKLObject& Object, bool& IsReading, const QString& auuid)
{
    TKLAPIRESTResponse R;
    // A nested call on the same object is turned away with errorcode 5. This must come before
    // Guard is created, or leaving the nested call would clear the flag of the outer one.
    if (IsReading) {
        R.errorcode = 5;
        return R;
    }
    IsReading = true;
    struct Guard {
        bool& Flag;
        // Clears the flag on return and also when an exception leaves the function; otherwise
        // later reads would be refused.
        ~Guard() { Flag = false; }
    } G{IsReading};
    // Stays in place when the key is no GUID, in which case no request is sent.
    R.errorcode = 5;
    const QString Key = auuid.isEmpty() ? Object.UUID() : auuid;
    if (IsGUID(Key, true)) {
        R.errorcode = 0;
        QString Text;
        RESTGet(Object.Objectname(), Key, Text, R);
        // An empty text covers both a failed request and an empty reply. The errortext and
        // statuscode set by RESTGet are kept; only the errorcode is forced to 5.
        if (!Text.isEmpty()) {
            R.errorcode = Object.FromJSONString(Text);
            if (R.errorcode != 0)
                R.errortext = Text;
        } else {
            R.errorcode = 5;
        }
    }
    return R;
}

// An explicit auuid takes precedence over the key of the object and decides which record is
// written. With an invalid key nothing is sent and errorcode 5 comes back without a text.
TKLAPIRESTResponse RESTClientUpdate(TKLObject& Object, const QString& auuid)
{
    TKLAPIRESTResponse R;
    R.errorcode = 5;
    const QString Key = auuid.isEmpty() ? Object.UUID() : auuid;
    if (IsGUID(Key, true)) {
        TStringList Params;
        Object.ToHTTPParameters(Params);
        RESTPostUpdate(Object.Objectname(), Key, Params, R);
    }
    return R;
}

TKLAPIRESTResponse RESTClientDelete(TKLObject& Object, const QString& auuid)
{
    TKLAPIRESTResponse R;
    R.errorcode = 5;
    const QString Key = auuid.isEmpty() ? Object.UUID() : auuid;
    if (IsGUID(Key, true))
        RESTDelete(Object.Objectname(), Key, R);
    return R;
}

TKLAPIRESTResponse RESTClientAdd(TKLObject& Object)
{
    TKLAPIRESTResponse R;
    // The new key is set before the parameters are collected and stays on the object, so the
    // caller can read it afterwards, also when the request failed.
    if (Object.UUID().isEmpty())
        Object.SetUUID(NewGUIDString());
    TStringList Params;
    Object.ToHTTPParameters(Params);
    RESTPostAdd(Object.Objectname(), Object.UUID(), Params, R);
    return R;
}

namespace {

// Turns a time in days into seconds, so 0.5 gives 43200. Comparing whole seconds keeps fractions
// lost in storage from making equal times look different. Zero and negative values give 0, which
// the sync functions read as no time known.
qint64 WholeSeconds(TDateTime D)
{
    return D <= 0 ? 0 : qint64(std::llround(D * double(SecsPerDay)));
}

// Gives 0 when there is no open dataset, no row, no lastchange field or a NULL in it, so the
// caller needs no separate checks.
TDateTime RowLastChange(TDataSet* ds)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return 0;
    const TField* F = ds->FindField(QStringLiteral("lastchange"));
    return F && !F->IsNull() ? F->AsDateTime() : 0;
}

} // namespace

// Carries a local row to the server. The server's object is read first, to compare the times and
// to serve as the base into which the row is read. A record answered with 404 is not an error
// here; other read failures end the sync before anything is written.
TKLSyncOutcome RESTSyncFromDataset(TKLObject& Object, TDataSet* ds, const QString& guid_nr, bool CheckLastChange)
{
    bool Reading = false;
    Object.SetUUID(guid_nr);
    TKLAPIRESTResponse R = RESTClientGet(Object, Reading, guid_nr);
    if (R.errorcode != 0) {
        if (R.statuscode != 404)
            return {TKLSyncResult::Failed, R.errortext.isEmpty() ? QStringLiteral("Der Datensatz konnte nicht vom Server gelesen werden.") : R.errortext};
        Object.Clear();   // not on the server: starts from its key alone
        Object.SetUUID(guid_nr);
    }
    const qint64 Local = WholeSeconds(RowLastChange(ds));
    // Equal times count as up to date. A row without lastchange gives 0 and is written regardless
    // of the server's time.
    if (CheckLastChange && Local != 0 && Local <= WholeSeconds(Object.LastChange()))
        return {TKLSyncResult::Skipped, {}};
    if (Object.ReadFromDataset(ds, 0, false) != 0)
        return {TKLSyncResult::Failed, QStringLiteral("Der Datensatz konnte nicht gelesen werden.")};
    R = RESTClientUpdate(Object, guid_nr);
    if (R.errorcode != 0)
        return {TKLSyncResult::Failed, R.errortext.isEmpty() ? QStringLiteral("Fehler %1").arg(R.errorcode) : R.errortext};
    return {TKLSyncResult::Written, {}};
}

// The opposite direction: the server's object goes into the local row. A record missing on the
// server is a failure here, because there is nothing to write.
TKLSyncOutcome RESTSyncToDataset(TKLObject& Object, TDataSet* ds, const QString& guid_nr, bool CheckLastChange)
{
    bool Reading = false;
    const TKLAPIRESTResponse R = RESTClientGet(Object, Reading, guid_nr);
    if (R.errorcode != 0)
        return {TKLSyncResult::Failed, R.errortext.isEmpty() ? QStringLiteral("Der Datensatz konnte nicht vom Server gelesen werden.") : R.errortext};
    const qint64 Server = WholeSeconds(Object.LastChange());
    // Skips when the row is as new as the server's object or newer. A row without a time counts as
    // 0 and is therefore overwritten, and so is a row whose server object has no time.
    if (CheckLastChange && Server != 0 && WholeSeconds(RowLastChange(ds)) >= Server)
        return {TKLSyncResult::Skipped, {}};
    if (Object.WriteToDataset(ds, 0, false) != 0)
        return {TKLSyncResult::Failed, QStringLiteral("Der Datensatz konnte nicht geschrieben werden.")};
    return {TKLSyncResult::Written, {}};
}

// Fetches the list of a resource as pairs of decoded key and JSON object. Request errors and
// malformed lists raise an Exception, and after one raised inside the loop Elements may already
// hold the entries before the bad one.
bool RESTClientListElements(const TKLObject& Object, const QString& filter,
                            std::vector<std::pair<QString, QJsonObject>>& Elements)
{
    Elements.clear();
    TKLAPIRESTResponse R;
    QJsonValue JSON;
    RESTList(Object.Objectname(), JSON, filter, R);
    if (R.errorcode != 0)
        throw Exception(R.errortext);
    if (JSON.isUndefined())
        return false;
    if (!JSON.isArray())
        throw Exception(QStringLiteral("Die Liste \"%1\" ist kein JSON-Array").arg(Object.Objectname()));
    const QString KeyName = Object.PrimaryKey();
    for (const QJsonValue& E : JSON.toArray()) {
        const QJsonObject O = E.toObject();
        const QJsonValue K = O.value(KeyName);
        // One entry without a usable key rejects the list, instead of being left out unnoticed.
        if (!E.isObject() || !K.isString() || K.toString().isEmpty())
            throw Exception(QStringLiteral("Ein Eintrag der Liste \"%1\" hat keinen Schlüssel \"%2\"")
                                .arg(Object.Objectname(), KeyName));
        Elements.emplace_back(Text64ToStr(K.toString()), O);
    }
    return true;
}

// ---- tasks

namespace {

// Reads the task; when that worked and Change says the value differs, it
// sets the value and lastchange and writes the task back.
TKLAPIRESTResponse ChangeTask(const QString& auuid, const std::function<bool(TKLTaskData&)>& Change)
{
    TKLRESTClientSideTask C(auuid);
    TKLAPIRESTResponse R = C.get();
    // Change both compares and sets the value. When it returns false nothing is sent, and the
    // caller receives the successful response of the read.
    if (R.errorcode == 0 && Change(C.klobject->fields)) {
        C.klobject->fields.lastchange = NowUTC();
        R = C.update();
    }
    return R;
}

} // namespace

// Comment and date are applied only together with a new state; if the task already has taskstate,
// they are ignored. An empty comment or a date of 0 leaves the stored value alone.
TKLAPIRESTResponse TKLRESTClientSideTask::SetTaskstate(const QString& auuid, TdzKLTreeTodoTaskState taskstate,
                                                       const QString& taskstatecomment, TDateTime adatedone)
{
    return ChangeTask(auuid, [&](TKLTaskData& F) {
        if (F.taskstate == int(taskstate))
            return false;
        F.taskstate = int(taskstate);
        if (!taskstatecomment.isEmpty())
            F.taskstatecomment = taskstatecomment;
        if (adatedone != 0)
            F.datedone = adatedone;
        return true;
    });
}

TKLAPIRESTResponse TKLRESTClientSideTask::SetPriority(const QString& auuid, TKLPriority priority)
{
    return ChangeTask(auuid, [&](TKLTaskData& F) {
        if (F.priority == int(priority))
            return false;
        F.priority = int(priority);
        return true;
    });
}

TKLAPIRESTResponse TKLRESTClientSideTask::SetProgress(const QString& auuid, int progress)
{
    return ChangeTask(auuid, [&](TKLTaskData& F) {
        if (F.progress == progress)
            return false;
        F.progress = progress;
        return true;
    });
}

TKLAPIRESTResponse TKLRESTClientSideTask::SetCategory(const QString& auuid, const QString& category_nr)
{
    return ChangeTask(auuid, [&](TKLTaskData& F) {
        // Compared as text, so a key that differs only in letter case counts as a change and is
        // written.
        if (F.todocategory_nr == category_nr)
            return false;
        F.todocategory_nr = category_nr;
        return true;
    });
}

TKLAPIRESTResponse TKLRESTClientSideTask::SetUser(const QString& auuid, const QString& user_nr)
{
    return ChangeTask(auuid, [&](TKLTaskData& F) {
        if (F.user_nr == user_nr)
            return false;
        F.user_nr = user_nr;
        return true;
    });
}

// ---- documents

bool TKLRESTClientSideDocument::AddLink(const QString& client_nr, const QString& project_nr)
{
    // The link is a record of its own that joins this document with a client and a project; add
    // gives it a key if it has none.
    TKLRESTClientSide<TKLObjectDocumentProject> Link;
    auto& F = Link.klobject->fields;
    F.document_nr = klobject->UUID();
    F.client_nr = client_nr;
    F.project_nr = project_nr;
    F.creator_nr = CurrentUserNr;
    return Link.add().errorcode == 0;
}

namespace {

// A name that stays inside the folder it is put in.
bool IsPlainFileName(const QString& Name)
{
    return !Name.isEmpty() && Name != QLatin1String(".") && Name != QLatin1String("..") &&
           !Name.contains(u'/') && !Name.contains(u'\\') && !Name.contains(QChar(0)) &&
           !QDir::isAbsolutePath(Name);
}

} // namespace

bool TKLRESTClientSideDocument::OpenFile()
{
    // The name comes from the document record and is about to become part of a path, so it is
    // checked first.
    const QString Name = klobject->fields.filename;
    if (!IsPlainFileName(Name))
        return false;
    // A folder of its own, so that no file of that name already there is
    // overwritten or opened; it stays for the program that opens the file.
    QTemporaryDir Folder(GetTempDir() + QStringLiteral("kelvo-XXXXXX"));
    if (!Folder.isValid())
        return false;
    const QString FileName = Folder.path() + u'/' + Name;
    // When either step fails or an exception is raised, Folder removes itself together with what
    // was written. Only after a successful start is that switched off below.
    if (!WriteFileContentToFile(FileName) || !ShellOpen(FileName))
        return false;
    Folder.setAutoRemove(false);
    return true;
}

namespace {

// Inflates the zlib stream Compressed into File; false as soon as more than
// Expected bytes come out or the stream is damaged or ends early.
bool InflateAtMost(const QByteArray& Compressed, QFile& File, qint64 Expected, qint64& Written)
{
    z_stream Z{};
    if (inflateInit(&Z) != Z_OK)
        return false;
    // Created only after inflateInit succeeded, so inflateEnd runs once on each way out from here
    // on.
    struct End {
        z_stream& Z;
        ~End() { inflateEnd(&Z); }
    } E{Z};
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Compressed.constData()));
    Z.avail_in = uInt(Compressed.size());
    // Output passes through this block piece by piece, so memory use does not grow with the size
    // of the file.
    QByteArray Block(64 * 1024, Qt::Uninitialized);
    Written = 0;
    for (;;) {
        Z.next_out = reinterpret_cast<Bytef*>(Block.data());
        Z.avail_out = uInt(Block.size());
        const int Rc = inflate(&Z, Z_NO_FLUSH);
        if (Rc != Z_OK && Rc != Z_STREAM_END)
            return false;
        const qint64 Size = Block.size() - qint64(Z.avail_out);
        Written += Size;
        // The total is checked before the block is written, so the file never receives more than
        // Expected bytes.
        if (Written > Expected || File.write(Block.constData(), Size) != Size)
            return false;
        if (Rc == Z_STREAM_END)
            return true;
        if (Size == 0 && Z.avail_in == 0)
            return false;  // the stream ends before its end mark
    }
}

} // namespace

// Unpacks the stored content into fname and sets its file date. Content that cannot be unpacked or
// has the wrong size raises an Exception. An existing file of that name is deleted first and is
// not restored on failure.
bool TKLRESTClientSideDocument::WriteFileContentToFile(const QString& fname)
{
    BeginWait();
    struct Wait {
        // EndWait also has to run when one of the exceptions below is raised.
        ~Wait() { EndWait(); }
    } W;
    if (QFile::exists(fname))
        QFile::remove(fname);
    // The content comes from the server: it must be what was stored, not a
    // small stream that unpacks to fill the disk.
    const qint64 Expected = klobject->fields.filesize;
    const QByteArray Bytes = Text64ToBytes(klobject->fields.filecontent);
    {
        QFile Out(fname);
        if (!Out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception(QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden: %2").arg(fname, Out.errorString()));
        qint64 Written = 0;
        // InflateAtMost stops content that is too long; the comparison at the end catches content
        // that is too short. With a stored size of 1000, 1001 bytes fail in the first and 999 in
        // the second.
        const bool Ok = Expected >= 0 && InflateAtMost(Bytes, Out, Expected, Written) && Written == Expected;
        // Closed before the removal below, because Windows does not delete a file that is still
        // open.
        Out.close();
        if (!Ok) {
            QFile::remove(fname);
            throw Exception(QStringLiteral("Der Inhalt des Dokuments \"%1\" passt nicht zu seiner gespeicherten "
                                           "Größe von %2 Bytes; die Datei wurde nicht geschrieben.")
                                .arg(klobject->fields.filename)
                                .arg(Expected));
        }
    }
    // The time is set through a second handle after writing has finished, since a later write
    // would move it to the present. It is best effort: if the file cannot be opened again, the
    // date stays and the result is still true.
    QFile File(fname);
    if (File.open(QIODevice::ReadWrite))
        File.setFileTime(DateTimeToQDateTime(klobject->fields.filedate), QFileDevice::FileModificationTime);
    return true;
}

// The counterpart of WriteFileContentToFile: compresses the file into memory and stores it as
// text64 in the object. Nothing is sent; the caller still has to add or update the document.
bool TKLRESTClientSideDocument::ReadFileContentFromFile(const QString& fname)
{
    BeginWait();
    struct Wait {
        ~Wait() { EndWait(); }
    } W;
    QBuffer Buffer;
    Buffer.open(QIODevice::ReadWrite);
    CompressFileToStream(fname, Buffer, TCompressionLevel::clFastest);
    auto& F = klobject->fields;
    F.filecontent = BytesToText64(Buffer.data());
    // Only the name without its folder is stored, as OpenFile refuses names that contain a path.
    F.filename = QFileInfo(fname).fileName();
    F.filedate = FileDateTime(fname);
    // This is the size before compression, the one WriteFileContentToFile expects after unpacking.
    F.filesize = int(FileSize64(fname));
    return true;
}

// ---- projects

namespace {

// Project commands share this path: the members become a JSON text, which RESTCommand sends as a
// single text64 segment. Member values are thus encoded twice, once on their own and once within
// the whole text.
TKLAPIRESTResponse SendCommand(int CommandType, const QList<QPair<QString, QString>>& Members)
{
    TKLAPIRESTResponse R;
    QJsonValue JSON;
    RESTCommand(JSON, RESTCommandText("command", CommandType, Members), R);
    return R;
}

// Same as SendCommand, but with "login" both as the outer member and as the resource.
TKLAPIRESTResponse SendLogin(int CommandType, const QList<QPair<QString, QString>>& Members)
{
    TKLAPIRESTResponse R;
    QJsonValue JSON;
    RESTLogin(JSON, RESTCommandText("login", CommandType, Members), R);
    return R;
}

} // namespace

TKLAPIRESTResponse TKLRESTClientSideProject::RecalcTotals(const QString& project_nr)
{
    return SendCommand(4, {{QStringLiteral("project_nr"), project_nr}});
}

TKLAPIRESTResponse TKLRESTClientSideProject::StartProject(const QString& project_nr, const QString& user_nr,
                                                          const QString& comment)
{
    return SendCommand(1, {{QStringLiteral("project_nr"), project_nr},
                           {QStringLiteral("user_nr"), user_nr},
                           {QStringLiteral("comment"), comment}});
}

// No project is passed, only the user; which project is the current one is left to the server.
TKLAPIRESTResponse TKLRESTClientSideProject::StopCurrentProject(const QString& user_nr, const QString& comment)
{
    return SendCommand(2, {{QStringLiteral("user_nr"), user_nr}, {QStringLiteral("comment"), comment}});
}

TKLAPIRESTResponse TKLRESTClientSideProject::PauseCurrentProject(const QString& user_nr, const QString& comment)
{
    return SendCommand(3, {{QStringLiteral("user_nr"), user_nr}, {QStringLiteral("comment"), comment}});
}

// ---- logins

TKLAPIRESTResponse TKLRESTClientSideLogin::GetToken(const QString& username, const QString& password,
                                                    const QString& chk)
{
    return SendLogin(40, {{QStringLiteral("username"), username},
                          {QStringLiteral("password"), password},
                          {QStringLiteral("chk"), chk}});
}

TKLAPIRESTResponse TKLRESTClientSideLogin::CheckToken(const QString& logintoken_nr)
{
    return SendLogin(41, {{QStringLiteral("logintoken_nr"), logintoken_nr}});
}

TKLAPIRESTResponse TKLRESTClientSideLogin::RemoveToken(const QString& logintoken_nr)
{
    return SendLogin(42, {{QStringLiteral("logintoken_nr"), logintoken_nr}});
}

// ---- system

QString TKLRESTClientSideSystem::BuildReturnMessage() const
{
    const auto& F = klobject->fields;
    QString S;
    if (!F.databasename.isEmpty())
        S = QStringLiteral("Datenbank: %1").arg(F.databasename) + QStringLiteral("\r\n");
    S += QStringList{QStringLiteral("Webserverversion: %1").arg(F.version),
                     QStringLiteral("Patchlevel: %1").arg(F.patchleveldb),
                     QStringLiteral("RESTAPI-Level: %1").arg(F.RESTAPILevel),
                     QStringLiteral("Zeitzone: %1").arg(F.timezonename),
                     QStringLiteral("Datenbank: %1").arg(DatabaseTypeName(TADODatabaseType(F.databasetype)))}
             .join(QStringLiteral("\r\n"));
    return S;
}

} // namespace kl
