/*
 * Answers the REST requests of a test from a real database, over HTTP or HTTPS, in a thread of its
 * own. Accept() collects a request from the socket, Serve() records it and applies the login check
 * and forced failures, and Handle() picks the handler by the first part of the path: SQL reports,
 * commands, login or the records of an entity. Database, server and sockets are created, used and
 * destroyed in run(). The test steers and observes through RESTStandIn, whose setters and getters
 * share Impl's fields under its Mutex.
 */
#include "support/RESTStandIn.h"

#include "support/TestCertificate.h"

#include "base/dzCrypt.h"
#include "base/dzDb.h"
#include "base/dzSQLMacros.h"
#include "base/dzNumbers.h"
#include "core/KLClassesNEW.h"

#include "ado/ADODB.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <zlib.h>

#include <map>

namespace kl::test {

namespace {

// Headers holds the raw header block including the request line, without the blank line that ends
// it.
struct TRequest {
    QByteArray Method, Path, Headers, Body;
};

struct TReply {
    int Status = 200;
    QByteArray Body;
    bool Drop = false;   // applied, but the connection is cut before the reply
};

// Ignores case and takes the first match; an absent header gives an empty value. Splitting at the
// line feed leaves a carriage return, which trimmed() removes together with the blank after the
// colon: "Content-Length: 12\r" gives "12".
QByteArray HeaderValue(const QByteArray& Headers, const QByteArray& Name)
{
    for (const QByteArray& L : Headers.split('\n'))
        if (L.toLower().startsWith(Name.toLower() + ':'))
            return L.mid(Name.size() + 1).trimmed();
    return {};
}

QByteArray Json(const QJsonObject& O)
{
    return QJsonDocument(O).toJson(QJsonDocument::Compact);
}

// A TDateTime counts in days, with the time as the fraction. Milliseconds are dropped.
TDateTime FromQDateTime(const QDateTime& Q)
{
    const QDate D = Q.date();
    const QTime T = Q.time();
    return EncodeDateTime(D.year(), D.month(), D.day(), T.hour(), T.minute(), T.second(), 0);
}

// One connection's bytes, inflated and deflated when the connection is compressed.
struct TConnection {
    // Plain bytes of the request so far. They outlive a single read, since a request can arrive in
    // several pieces.
    QByteArray In;
    bool Zlib = false;
    // zlib wants the allocator fields set before the init calls; zeroed ones select its default
    // allocator. Each stream keeps its state for the whole connection.
    z_stream Inflate{}, Deflate{};
    explicit TConnection(bool Compressed) : Zlib(Compressed)
    {
        if (Zlib) {
            inflateInit(&Inflate);
            deflateInit(&Deflate, 9);
        }
    }
    ~TConnection()
    {
        // The streams were only initialised for a compressed connection, so only then may they be
        // ended.
        if (Zlib) {
            inflateEnd(&Inflate);
            deflateEnd(&Deflate);
        }
    }
    void Received(const QByteArray& Raw)
    {
        if (!Zlib) {
            In += Raw;
            return;
        }
        // The cast is needed because zlib's input pointer is not const; inflate() only reads from
        // it.
        Inflate.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Raw.constData()));
        Inflate.avail_in = uInt(Raw.size());
        char Block[16384];
        // A full output block means that more may be waiting, so it goes round again: a piece that
        // inflates to 40000 bytes takes rounds of 16384, 16384 and 7232. Any result other than
        // Z_OK, such as the end of the stream, stops it.
        do {
            Inflate.next_out = reinterpret_cast<Bytef*>(Block);
            Inflate.avail_out = sizeof Block;
            const int Rc = inflate(&Inflate, Z_SYNC_FLUSH);
            In.append(Block, qsizetype(sizeof Block - Inflate.avail_out));
            if (Rc != Z_OK)
                break;
        } while (Inflate.avail_out == 0);
    }
    QByteArray Outgoing(const QByteArray& Plain)
    {
        if (!Zlib)
            return Plain;
        QByteArray Out;
        Deflate.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Plain.constData()));
        Deflate.avail_in = uInt(Plain.size());
        char Block[16384];
        do {
            Deflate.next_out = reinterpret_cast<Bytef*>(Block);
            Deflate.avail_out = sizeof Block;
            // The sync flush puts out everything given so far, so the client can decode the whole
            // reply although the stream is never finished.
            deflate(&Deflate, Z_SYNC_FLUSH);
            Out.append(Block, qsizetype(sizeof Block - Deflate.avail_out));
        } while (Deflate.avail_out == 0);
        return Out;
    }
};

} // namespace

class RESTStandIn::Impl : public QThread {
public:
    Impl(RESTStandIn& Owner, const QString& ConnectionString, Options O)
        : FOwner(Owner), FConnectionString(ConnectionString), FOptions(O)
    {
    }
    ~Impl() override
    {
        // quit() ends exec(), and wait() lets run() tear down server and database before the
        // fields they use are destroyed.
        quit();
        wait();
    }
    quint16 Start()
    {
        start();
        // Waits for run() to listen and store the port. If opening the database threw, that point
        // would not be reached.
        FReady.acquire();
        return FPort;
    }

    // Guards the fields down to Clock, which the test's thread and the server thread both use. It
    // is not recursive, so no method that locks it may be called while it is held.
    mutable std::mutex Mutex;
    QString FailKey, FailStatement, AuthUser, AuthPassword, Holder = QStringLiteral("Kelvo-Teststellvertreter");
    QStringList Commands, Statements;
    QByteArray LastAuth;
    RESTStandIn::Seen Last;
    std::function<double()> Clock;

protected:
    void run() override
    {
        FConn = std::make_unique<TADOConnection>();
        FConn->SetConnectionString(FConnectionString);
        FConn->Open();
        FDialect = DatabaseTypeOfConnection(FConn.get());
        std::unique_ptr<QTcpServer> Server;
        if (FOptions.Tls) {
            auto S = std::make_unique<QSslServer>();
            QSslConfiguration Conf = QSslConfiguration::defaultConfiguration();
            Conf.setLocalCertificate(QSslCertificate(SelfSignedCert));
            Conf.setPrivateKey(QSslKey(SelfSignedKey, QSsl::Ec));
            S->setSslConfiguration(Conf);
            Server = std::move(S);
        } else {
            Server = std::make_unique<QTcpServer>();
        }
        QTcpServer* Srv = Server.get();
        // This signal comes when a socket is really in the queue; with QSslServer that is only
        // after the handshake. Srv is the context object because it lives in this thread. The Impl
        // object belongs to the thread that created it, so handlers bound to it would run there.
        QObject::connect(Srv, &QTcpServer::pendingConnectionAvailable, Srv, [this, Srv] {
            while (QTcpSocket* S = Srv->nextPendingConnection())
                Accept(S);
        });
        Server->listen(QHostAddress::LocalHost, 0);
        FPort = Server->serverPort();
        FReady.release();
        exec();
        // The sockets are children of the server and go with it, so no handler can reach the
        // connection that is closed next.
        Server.reset();
        FConn.reset();
    }

private:
    void Accept(QTcpSocket* S)
    {
        // Compression of the raw stream applies to plain HTTP only; with TLS the option has no
        // effect. The handler below holds the shared pointer and so keeps the buffers alive as
        // long as the socket.
        auto C = std::make_shared<TConnection>(FOptions.Compressed && !FOptions.Tls);
        QObject::connect(S, &QIODevice::readyRead, S, [this, S, C] {
            C->Received(S->readAll());
            // Runs again for each piece that arrives and returns until the request is complete.
            const qsizetype HeaderEnd = C->In.indexOf("\r\n\r\n");
            if (HeaderEnd < 0)
                return;
            TRequest R;
            R.Headers = C->In.left(HeaderEnd);
            // Without the header the text is empty and converts to 0, which means no body.
            const qsizetype Size = HeaderValue(R.Headers, "content-length").toLongLong();
            // The 4 is the blank line: with 100 bytes of headers and a body of 20 the request is
            // complete at 124 bytes.
            if (C->In.size() < HeaderEnd + 4 + Size)
                return;
            // "GET /system/x HTTP/1.1" gives the method and the path; value() yields an empty text
            // where a part is absent.
            const QList<QByteArray> First = R.Headers.left(R.Headers.indexOf("\r\n")).split(' ');
            R.Method = First.value(0);
            R.Path = First.value(1);
            R.Body = C->In.mid(HeaderEnd + 4, Size);
            C->In.clear();
            const TReply Reply = Serve(R);
            if (Reply.Drop) {
                // The handler has already changed the database here, so the client sees a failure
                // for a write that took place.
                S->abort();
                return;
            }
            QByteArray Body = Reply.Body, Encoding;
            if (FOwner.DeflateReplies && HeaderValue(R.Headers, "accept-encoding").toLower().contains("deflate")) {
                Body = qCompress(Body, 9).mid(4);   // the zlib stream without Qt's length prefix
                Encoding = "Content-Encoding: deflate\r\n";
            }
            // The length is that of the body as sent, so it has to be taken after the deflate
            // step.
            const QByteArray Out = "HTTP/1.1 " + QByteArray::number(Reply.Status) + " X\r\nContent-Type: application/json\r\nContent-Length: "
                                   + QByteArray::number(Body.size()) + "\r\nConnection: close\r\n" + Encoding + "\r\n" + Body;
            S->write(C->Outgoing(Out));
            // Still sends what is waiting to be written before it closes. Each connection carries
            // one request.
            S->disconnectFromHost();
        });
        // Deletion is put off to the event loop, as abort() can raise this signal while the
        // handler of the same socket is still running.
        QObject::connect(S, &QAbstractSocket::disconnected, S, &QObject::deleteLater);
    }

    TReply Serve(const TRequest& R)
    {
        ++FOwner.FRequests;
        {
            // Recording comes before the login check, so a test can also look at a request that
            // got 401. The block ends the lock before Handle(), whose helpers take it again.
            std::lock_guard<std::mutex> L(Mutex);
            Last = {R.Method, R.Path, R.Headers, {}};
            // The path begins with a slash, so part 0 is empty: "/report/abc" has the resource in
            // part 1 and the text in part 2.
            const QList<QByteArray> Parts = R.Path.split('/');
            if (Parts.value(1) == "report" || Parts.value(1) == "command" || Parts.value(1) == "login")
                Last.Decoded = Text64ToStr(QString::fromUtf8(Parts.value(2)));
            LastAuth = HeaderValue(R.Headers, "authorization");
            // An empty user name switches the check off.
            if (!AuthUser.isEmpty()
                && LastAuth != "Basic " + (AuthUser + u':' + AuthPassword).toUtf8().toBase64())
                return {401, "Anmeldung erforderlich"};
        }
        // With FailFirst = 2 the next two requests get 500 and the third is handled. One refused
        // with 401 does not count.
        if (FOwner.FailFirst > 0) {
            --FOwner.FailFirst;
            return {500, "Interner Serverfehler (Test)"};
        }
        try {
            return Handle(R);
        } catch (const std::exception& E) {
            // An exception must not leave the handler and pass through Qt's event loop; the client
            // gets its text as a server error.
            return {500, ExceptionText(E).toUtf8()};
        }
    }

    bool Named(const QString& Text, const QString& Part) const
    {
        std::lock_guard<std::mutex> L(Mutex);
        // The test for empty is needed, since every text contains the empty one. Part refers to a
        // field under Mutex, so the lock is taken here and the caller must not hold it.
        return !Part.isEmpty() && Text.contains(Part, Qt::CaseInsensitive);
    }

    // The stand-in's UTC time.
    TDateTime ClockUTC() const
    {
        std::function<double()> C;
        {
            std::lock_guard<std::mutex> L(Mutex);
            // Copied so that the test's function runs outside the lock and may call the setters
            // itself.
            C = Clock;
        }
        const TDateTime Base = C ? C() : FromQDateTime(QDateTime::currentDateTimeUtc());
        // The skew is in seconds and the time in days: 3600 moves the clock by 1/24.
        return Base + FOwner.ClockSkewSeconds / double(SecsPerDay);
    }

    QString ServerClockLiteral(bool Utc, bool DateOnly) const
    {
        TDateTime V = ClockUTC();
        // The local offset goes in before the fraction is cut off, so the date is that of the
        // local day: 45000.98 UTC at +1 hour becomes 45001.
        if (!Utc)
            V += QDateTime::currentDateTime().offsetFromUtc() / double(SecsPerDay);
        if (DateOnly)
            V = std::floor(V);
        return SQLDateTimeLiteral(FDialect, V);
    }

    // As a server does it: a quoted value is never touched.
    QString WithMacros(const QString& SQL) const
    {
        return ReplaceSQLMacroLiterals(SQL, ServerClockLiteral(false, false), ServerClockLiteral(false, true),
                                       ServerClockLiteral(true, false), FDialect == adtMySQL);
    }

    // The values in Params are bound in the order of the question marks. The dataset is returned
    // open and belongs to the caller.
    std::unique_ptr<TADODataSet> Query(const QString& SQL, const QVariantList& Params = {})
    {
        auto D = std::make_unique<TADODataSet>();
        D->SetConnection(FConn.get());
        D->SetCommandText(SQL);
        if (!Params.isEmpty())
            D->Parameters().AddValues(Params);
        D->Open();
        return D;
    }

    QJsonObject RowObject(TDataSet& D) const
    {
        QJsonObject O;
        for (int I = 0; I < D.FieldCount(); ++I) {
            TField* F = D.Fields(I);
            const QString Name = F->FieldName().toLower();
            switch (F->DataType()) {
            case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc: case ftBoolean:
                // JSON numbers are doubles here, so integers are exact up to 2^53. Booleans go out
                // as numbers too, and null stays null.
                O.insert(Name, F->IsNull() ? QJsonValue() : QJsonValue(double(F->AsLargeInt())));
                break;
            case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
                O.insert(Name, F->IsNull() ? QJsonValue() : QJsonValue(F->AsFloat()));
                break;
            case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
                // Dates are day numbers by default; with DatesAsText they fall through and are
                // encoded like any other text.
                if (!FOptions.DatesAsText) {
                    O.insert(Name, F->IsNull() ? QJsonValue() : QJsonValue(F->AsDateTime()));
                    break;
                }
                [[fallthrough]];
            default:
                O.insert(Name, F->IsNull() ? QJsonValue() : QJsonValue(StrToText64(F->AsString())));
            }
        }
        return O;
    }

    TReply Report(const QString& Text, bool& Write)
    {
        if (FOwner.ReportNotJSON)
            return {200, "<html>Wartung</html>"};
        const QJsonObject Q = QJsonDocument::fromJson(Text.toUtf8()).object();
        if (Q.contains(QLatin1String("sqlselect"))) {
            const QString SQL = Q.value(QLatin1String("sqlselect")).toString();
            {
                std::lock_guard<std::mutex> L(Mutex);
                // Keeps the SQL as the client sent it, before macros are replaced, and also when
                // it is refused below.
                Statements << SQL;
            }
            if (Named(SQL, FailStatement))
                return {500, "Abfrage abgelehnt (Test)"};
            auto D = Query(WithMacros(SQL));
            QJsonArray A;
            for (; !D->Eof(); D->Next())
                A.append(RowObject(*D));
            return {200, QJsonDocument(A).toJson(QJsonDocument::Compact)};
        }
        const QString SQL = Q.value(QLatin1String("sqlcommand")).toString();
        {
            std::lock_guard<std::mutex> L(Mutex);
            Statements << SQL;
        }
        if (Named(SQL, FailStatement))
            return {500, "Befehl abgelehnt (Test)"};
        // Set after the refusals, so that only a statement that is really run can count as a
        // write.
        Write = true;
        const int N = FConn->Execute(WithMacros(SQL));
        return {200, Json({{"errorcode", 0}, {"return", QString::number(N)}})};
    }

    TReply Command(const QString& Text)
    {
        {
            std::lock_guard<std::mutex> L(Mutex);
            Commands << Text;
        }
        const QJsonObject C = QJsonDocument::fromJson(Text.toUtf8()).object().value(QLatin1String("command")).toObject();
        // Other command types are only recorded and confirmed. This one recalculates the project's
        // minutes from its times: rows of 30 and 45 and one of 60 with storniert set give 75, and
        // no rows give 0.
        if (C.value(QLatin1String("commandtype")).toInt() == 4) {
            const QString P = Text64ToStr(C.value(QLatin1String("project_nr")).toString());
            if (!IsGUID(P, false))
                return {500, "kein Projektschlüssel"};
            FConn->Execute(QStringLiteral("update projects set minutesneeded = (select coalesce(sum(t.minutesneeded), 0) from times t "
                                          "where t.project_nr = ? and t.storniert is null) where project_nr = ?"),
                           {P, P});
            // The same sum for each user of the project, hence the match on user_nr as well.
            FConn->Execute(QStringLiteral("update userprojects set minutesneeded = (select coalesce(sum(t.minutesneeded), 0) from times t "
                                          "where t.project_nr = userprojects.project_nr and t.user_nr = userprojects.user_nr "
                                          "and t.storniert is null) where project_nr = ?"),
                           {P});
        }
        return {200, Json({{"errorcode", 0}})};
    }

    TReply SystemRecord()
    {
        TKLObjectSystem S;
        // The row with the highest patch level comes first and is the one used.
        auto D = Query(QStringLiteral("select * from system order by patchlevel desc"));
        auto& F = S.fields;
        F.system_nr = NumberedGUID(0);
        if (!D->Eof()) {
            F.database_nr = D->FieldByName(QStringLiteral("database_nr"))->AsString();
            F.patchleveldb = D->FieldByName(QStringLiteral("patchlevel"))->AsInteger();
        }
        // A negative PatchLevel keeps the value from the database.
        if (FOwner.PatchLevel >= 0)
            F.patchleveldb = FOwner.PatchLevel;
        F.RESTAPILevel = FOwner.APILevel;
        F.databasetype = int(FDialect);
        F.version = QStringLiteral("1.0 (Test)");
        {
            std::lock_guard<std::mutex> L(Mutex);
            F.databasename = Holder;
        }
        F.currentservertime = FOwner.NoClock ? 0 : ClockUTC();
        return {200, S.ToJSONString().toUtf8()};
    }

    TReply Handle(const TRequest& R)
    {
        const QList<QByteArray> Parts = R.Path.split('/');
        const QString Resource = QString::fromUtf8(Parts.value(1));
        const QString Segment = QString::fromUtf8(Parts.value(2));
        bool Write = false;
        TReply Reply;
        if (Resource == QLatin1String("report")) {
            Reply = Report(Text64ToStr(Segment), Write);
        } else if (Resource == QLatin1String("command")) {
            Reply = Command(Text64ToStr(Segment));
            Write = true;
        } else if (Resource == QLatin1String("login")) {
            return {200, Json({{"errorcode", 0}})};
        } else {
            Reply = Entity(R, Resource, Segment, QString::fromUtf8(Parts.value(3)), Write);
        }
        // Only successful writes count. With DropReplies = 1 the first such POST is carried out
        // but its connection is cut; a repeat of it gets a normal reply.
        if (Write && Reply.Status == 200) {
            ++FOwner.FWrites;
            if (R.Method == "POST" && FOwner.DropReplies > 0) {
                --FOwner.DropReplies;
                Reply.Drop = true;
            }
        }
        return Reply;
    }

    // The list fields of Object's rows in Table, of all or of those where
    // Filter's "column=value" holds (a column of the entity's only).
    TReply List(TKLObject& Object, const QString& Table, const QString& Filter)
    {
        QString SQL = QStringLiteral("select * from %1").arg(Table);
        QVariantList Params;
        if (!Filter.isEmpty()) {
            const QString Column = Filter.section(u'=', 0, 0);
            // The column name becomes part of the SQL text, so it must be a field of the entity;
            // the value is bound as a parameter.
            if (!FindRecordField(*Object.DataTypeInfo, Column))
                return {400, "unbekannte Spalte"};
            SQL += QStringLiteral(" where %1 = ?").arg(Column);
            // Takes everything after the first "=", so "name=a=b" looks for "a=b".
            Params << Filter.section(u'=', 1);
        }
        auto D = Query(SQL, Params);
        QJsonArray A;
        for (; !D->Eof(); D->Next()) {
            // One object serves all rows; it is emptied so that nothing of the previous row
            // remains.
            Object.Clear();
            Object.ReadFromDataset(D.get(), 0, false);
            QJsonObject O = QJsonDocument::fromJson(Object.ToJSONString().toUtf8()).object();
            if (FOwner.DropListKey)
                O.remove(Object.PrimaryKey());
            A.append(O);
        }
        return {200, QJsonDocument(A).toJson(QJsonDocument::Compact)};
    }

    TReply Entity(const TRequest& R, const QString& Resource, const QString& Segment, const QString& Filter, bool& Write)
    {
        if (Resource == QLatin1String("system") && GuidToPlainText(Segment).count(u'0') == 32)
            return SystemRecord();
        std::unique_ptr<TKLObject> Object;
        QString Table;
        for (const TKLEntityClassInfo& C : KLEntityClasses()) {
            auto O = C.Make();
            // Classes without a table are passed over, so a request for one ends in 404.
            if (O->Objectname() == Resource && *C.Table) {
                Object = std::move(O);
                Table = QString::fromLatin1(C.Table);
            }
        }
        if (!Object)
            return {404, "unbekannte Ressource"};
        if (Segment == QLatin1String("*") && R.Method == "GET")
            return List(*Object, Table, Text64ToStr(Filter));
        const QString Key = NormalizeGUIDText(Segment).toUpper();
        if (!IsGUID(Key, false))
            return {400, "kein Schlüssel"};
        {
            std::lock_guard<std::mutex> L(Mutex);
            // Both keys are compared in plain form and without regard to case, so the test need
            // not write the key exactly as the client does.
            if (!FailKey.isEmpty() && GuidToPlainText(FailKey).compare(GuidToPlainText(Key), Qt::CaseInsensitive) == 0)
                return {500, "Datensatz abgelehnt (Test)"};
        }
        const QString KeyColumn = Object->PrimaryKey();
        // Read before the method is looked at: GET returns this row, and POST writes through the
        // same dataset.
        auto D = Query(QStringLiteral("select * from %1 where %2 = ?").arg(Table, KeyColumn), {Key});
        if (R.Method == "GET") {
            if (D->IsEmpty())
                return {404, "Eintrag nicht gefunden"};
            Object->ReadFromDataset(D.get(), 0, false);
            return {200, Object->ToJSONString().toUtf8()};
        }
        Write = true;
        if (R.Method == "DELETE") {
            FConn->Execute(QStringLiteral("delete from %1 where %2 = ?").arg(Table, KeyColumn), {Key});
            return {200, Json({{"errorcode", 0}})};
        }
        if (D->IsEmpty() && FOwner.RefuseMissingOnPost)
            return {404, "Eintrag nicht gefunden"};
        TStringList Params;
        // Splits first and decodes afterwards, so an encoded "&" or "=" inside a value does no
        // harm: "a=1%262" gives a the value "1&2". Parts without a name or "=" are skipped.
        for (const QByteArray& P : R.Body.split('&')) {
            const qsizetype Eq = P.indexOf('=');
            if (Eq > 0)
                Params.Add(QUrl::fromPercentEncoding(P.left(Eq)) + u'=' + QUrl::fromPercentEncoding(P.mid(Eq + 1)));
        }
        Object->FromHTTPParameters(Params);
        // Comes after the parameters, so the key in the path wins over one in the body.
        Object->SetUUID(Key);
        if (Object->WriteToDataset(D.get(), 0, false) != 0)
            return {500, "nicht geschrieben"};
        return {200, Json({{"errorcode", 0}, {"errortext", ""}, {"statuscode", 200}, {"statustext", "OK"}, {"return", Key}})};
    }

    RESTStandIn& FOwner;
    QString FConnectionString;
    Options FOptions;
    std::unique_ptr<TADOConnection> FConn;
    TADODatabaseType FDialect = adtSQLite;
    QSemaphore FReady;
    quint16 FPort = 0;
};

RESTStandIn::RESTStandIn(const QString& ConnectionString, Options O)
    : FImpl(std::make_unique<Impl>(*this, ConnectionString, O))
{
    // Returns once the server is listening, so a test can connect as soon as the object exists.
    FPort = FImpl->Start();
    FTls = O.Tls;
}

// Defined here because deleting FImpl needs the complete Impl type.
RESTStandIn::~RESTStandIn() = default;

QString RESTStandIn::Address() const
{
    return FTls ? QStringLiteral("https://127.0.0.1") : QStringLiteral("http://127.0.0.1");
}

void RESTStandIn::SetFailKey(const QString& Key)
{
    std::lock_guard<std::mutex> L(FImpl->Mutex);
    FImpl->FailKey = Key;
}

// The function returns a UTC time in days and is called in the server thread. An empty one brings
// back the system clock.
void RESTStandIn::SetClock(std::function<double()> UtcNow)
{
    std::lock_guard<std::mutex> L(FImpl->Mutex);
    FImpl->Clock = std::move(UtcNow);
}

void RESTStandIn::SetFailStatement(const QString& Part)
{
    std::lock_guard<std::mutex> L(FImpl->Mutex);
    FImpl->FailStatement = Part;
}

void RESTStandIn::RequireBasicAuth(const QString& User, const QString& Password)
{
    std::lock_guard<std::mutex> L(FImpl->Mutex);
    FImpl->AuthUser = User;
    FImpl->AuthPassword = Password;
}

void RESTStandIn::SetHolderName(const QString& Name)
{
    std::lock_guard<std::mutex> L(FImpl->Mutex);
    FImpl->Holder = Name;
}

QStringList RESTStandIn::Commands() const
{
    std::lock_guard<std::mutex> L(FImpl->Mutex);
    return FImpl->Commands;
}

QStringList RESTStandIn::Statements() const
{
    std::lock_guard<std::mutex> L(FImpl->Mutex);
    return FImpl->Statements;
}

RESTStandIn::Seen RESTStandIn::Last() const
{
    std::lock_guard<std::mutex> L(FImpl->Mutex);
    return FImpl->Last;
}

QByteArray RESTStandIn::LastAuthorization() const
{
    std::lock_guard<std::mutex> L(FImpl->Mutex);
    return FImpl->LastAuth;
}

// Resets the lists and counters only; Last(), LastAuthorization() and the failures set up by the
// test stay as they are.
void RESTStandIn::ClearSeen()
{
    std::lock_guard<std::mutex> L(FImpl->Mutex);
    FImpl->Commands.clear();
    FImpl->Statements.clear();
    FRequests = 0;
    FWrites = 0;
}

} // namespace kl::test
