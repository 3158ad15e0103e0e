// The synchronisation through the web server: the connection check, the
// server's half of the change scan, and the run that moves rows as entities
// of the REST protocol. The server's run log, lock, heartbeat, mark and
// project totals go through its command channel; the rules of the run are
// those of the run over a second connection (KLSyncUnit.h).
#include "sync/KLSyncUnit.h"
#include "sync/KLSyncUnitDetail.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzHint.h"
#include "core/KLClassesREST.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsPatchlevel.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsREST.h"
#include "core/KLFuncsSession.h"
#include "timing/KLTimestampOps.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>

#include <atomic>
#include <cmath>
#include <future>
#include <thread>

namespace kl {

using namespace syncdetail;

namespace syncdetail {

// A date-time value of a REST row: a number of days, or a text.
TDateTime RowDate(const QVariant& V)
{
    // An absent or NULL value yields 0, the same value that the scan and the send check use for a
    // row without LastChange.
    if (!V.isValid() || V.isNull())
        return 0;
    // Only a value held as a double is taken as a count of days; everything else is read through
    // its text form below.
    if (V.metaType().id() == QMetaType::Double)
        return V.toDouble();
    const QString T = V.toString().trimmed();
    if (T.isEmpty())
        return 0;
    // All three formats are 19 characters long, so cutting the text to 19 drops fractions of a
    // second and a zone suffix: "2024-03-05T14:07:09.250Z" is parsed as "2024-03-05T14:07:09" by
    // the second format. A date without a time matches none of them.
    for (const char* F : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "dd.MM.yyyy HH:mm:ss"}) {
        const QDateTime Q = QDateTime::fromString(T.left(19), QLatin1String(F));
        if (Q.isValid())
            return QDateTimeToDateTime(Q);
    }
    // A text in no known form is no error here; the caller sees it as a row without a date.
    return 0;
}

} // namespace syncdetail

namespace {

const QString sNoServer = QStringLiteral("Sie haben noch keine Serverdatenbankverbindung für die Datensynchronisation angegeben.");

// The key of a table's entity: an all-column select of the local row.
QString LocalRowSQL(const QString& Table, const QString& Key)
{
    // Table and key column are names and have to be put into the text; the key's value stays a
    // bound parameter.
    return QStringLiteral("select * from %1 where %2 = ?").arg(Table, Key);
}

// The local rows of up to ChunkSize items at once, and where each key is in them.
constexpr int ChunkSize = 250;

// A block of local rows and the way to find one by key. The record numbers mean something only for
// the dataset beside them, so both are replaced together when the next chunk is read.
struct TLocalRows {
    std::unique_ptr<TADODataSet> Rows;
    std::map<QString, int> RecNo;   // upper-case key -> row
};

// "?,?,…" and the keys of up to Count items from From on. A key that is
// no GUID stays out: the row is refused alone (its text could change what
// the server makes of the statement).
QString KeyMarks(const std::vector<TSyncItem*>& Items, size_t From, size_t Count, QVariantList& Keys)
{
    // Marks and Keys grow together, so the number of question marks always equals the number of
    // values added. With 250 items, From 200 and Count 100 the loop takes items 200 to 249.
    QStringList Marks;
    for (size_t I = From; I < Items.size() && I < From + Count; ++I) {
        if (!IsGUID(Items[I]->Guid_nr.toString(), false))
            continue;
        Marks << QStringLiteral("?");
        Keys << Items[I]->Guid_nr.toString();
    }
    // A chunk in which no key is a GUID still needs a valid statement: "in ()" is a syntax error
    // in most databases, while "in (null)" is accepted and matches no row.
    return Marks.isEmpty() ? QStringLiteral("null") : Marks.join(u',');
}

// Reads a chunk's rows with one select and indexes them by upper-case key, because the two
// databases may write the same GUID in different case. A key without an entry has no local row:
// the sender passes over it, the fetcher appends a new row for it.
TLocalRows LocalRows(const QString& Table, const QString& Key, const std::vector<TSyncItem*>& Items, size_t From, size_t Count = ChunkSize)
{
    QVariantList Keys;
    const QString Marks = KeyMarks(Items, From, Count, Keys);
    TLocalRows R;
    R.Rows = Query(MainConnection, QStringLiteral("select * from %1 where %2 in (%3)").arg(Table, Key, Marks), Keys);
    R.Rows->SetUpdateTable(Table);   // known: a fetched row is posted without reading the select again
    TField* K = R.Rows->FieldByName(Key);
    // The walk leaves the dataset at its end, so a caller must set the record number before it
    // reads a field.
    for (R.Rows->First(); !R.Rows->Eof(); R.Rows->Next())
        R.RecNo[K->AsString().toUpper()] = R.Rows->RecNo();
    return R;
}

// The server's rows of the items to be sent, read just before they go:
// which keys it has and their LastChange (0 when it has none). The keys go
// into the request's address, so that a chunk stays well below the length
// web servers accept.
constexpr int SendChunkSize = 100;

// What the server holds of one chunk. Read tells two cases apart that look alike in the maps: when
// it is true, a key missing from LastChange means that the server lacks the row; when it is false,
// nothing is known about any row of the chunk and none may be sent.
struct TServerTimes {
    bool Read = false;
    QString ErrorText;
    std::map<QString, TDateTime> LastChange;   // upper-case key -> LastChange
    // Of the rows of a user's own (stamps, history, tasks): upper-case key -> user_nr and creator_nr.
    std::map<QString, std::pair<QString, QString>> Owner;
};

// Asks for key, LastChange and, where rows belong to users, their owners with a single select per
// chunk, so that the decision to send a row needs no request of its own. A failed read is returned
// with its text instead of being thrown, and the caller then refuses each row of the chunk.
TServerTimes ServerTimes(const QString& Table, const QString& Key, const std::vector<TSyncItem*>& Items, size_t From)
{
    QVariantList Keys;
    const QString Marks = KeyMarks(Items, From, SendChunkSize, Keys);
    TServerTimes T;
    std::vector<TKLRow> Rows;
    TKLAPIRESTResponse R;
    const bool Owned = IsPerUserTable(Table);
    // Only tasks have a creator to ask for. For stamps and history the column is not selected, and
    // the lookup below gives an empty creator.
    const QString Owners = !Owned ? QString()
                           : Table == QLatin1String("todo") ? QStringLiteral(", user_nr, creator_nr")
                                                            : QStringLiteral(", user_nr");
    // The alias k gives the key column one name whatever the table calls it, so the loop below
    // needs no table knowledge.
    T.Read = RESTSelectRows(QStringLiteral("select %1 as k, LastChange%4 from %2 where %1 in (%3)").arg(Key, Table, Marks, Owners), Rows, R, Keys);
    if (!T.Read) {
        T.ErrorText = R.errortext.isEmpty() ? QStringLiteral("Der Datensatz konnte nicht vom Server gelesen werden.") : R.errortext;
        return T;
    }
    for (const TKLRow& Row : Rows) {
        const QString K = Row.value(QStringLiteral("k")).toString().toUpper();
        // The time is brought to whole seconds, as on the client's side. A server row without
        // LastChange still gets an entry, with 0, and so differs from a row that the server does
        // not have.
        T.LastChange[K] = FromSeconds(Seconds(RowDate(Row.value(QStringLiteral("lastchange")))));
        if (Owned)
            T.Owner[K] = {Row.value(QStringLiteral("user_nr")).toString(), Row.value(QStringLiteral("creator_nr")).toString()};
    }
    return T;
}

// The current row of Row to the server as its entity. With CheckLastChange
// a row not changed after the server's is left alone (a row without
// LastChange always counts as later). The row goes whole: what the server
// held of it before does not enter the entity.
// The entity's texts cut to their columns. The server's database has the
// client's patch level (checked before the run), so its columns have the
// sizes that the client's schema declares.
void CutTextsToColumns(TKLObject& Entity, TDataSet* Row, QStringList& Cut)
{
    // Walks the entity's text fields and compares each with the size of the column of the same
    // name in the local dataset. A text of 60 characters for a column of 50 is shortened to 50 and
    // leaves a note in Cut; the local row itself is not changed.
    for (const TKLFieldInfo& F : Entity.DataTypeInfo->Fields) {
        if (F.Kind != TKLFieldKind::Text && F.Kind != TKLFieldKind::AnsiText)
            continue;
        const TField* Column = Row->FindField(FieldColumnName(F));
        // A field without a column in this dataset, or a column without a declared size, gives no
        // limit to cut to.
        if (!Column || Column->Size() <= 0)
            continue;
        const QString Text = GetRecordFieldValue(F, Entity.DataFields).toString();
        if (Text.size() > Column->Size())
            SetRecordFieldValue(F, Entity.DataFields, CutToColumn(Text, Column->Size(), Column->FieldName(), Cut));
    }
}

// Decides by the times read with the chunk, then fills the entity from the row and sends it.
// Skipped means that the server's row is at least as new and is no error; Failed carries the text
// for the list of refused rows. The same entity object serves all rows of a table, one after
// another.
TKLSyncOutcome SendRow(TKLObject& Entity, TDataSet* Row, const QString& Guid, bool CheckLastChange, const TServerTimes& Server,
                       QStringList& Cut)
{
    const auto On = Server.LastChange.find(Guid.toUpper());
    const qint64 Local = Seconds(FieldDateTime(Row->FindField(QStringLiteral("LastChange"))));
    // Equal seconds count as not newer: a local 10:00:05 against the server's 10:00:05 stays here,
    // 10:00:06 goes. A key unknown to the server passes the test, and so does a row for which the
    // caller switched the check off because its collision is already decided.
    if (CheckLastChange && On != Server.LastChange.end() && Local != 0 && Local <= Seconds(On->second))
        return {TKLSyncResult::Skipped, {}};
    // The entity still holds the previous row. It is emptied before the new key and fields are
    // read, so that no value of that row can travel along.
    Entity.Clear();
    Entity.SetUUID(Guid);
    if (Entity.ReadFromDataset(Row, 0, false) != 0)
        return {TKLSyncResult::Failed, QStringLiteral("Der Datensatz konnte nicht gelesen werden.")};
    // Cutting has to come after the fields are read and before the request. Notes may be added
    // here although the request then fails; the caller logs them only for rows that were written.
    CutTextsToColumns(Entity, Row, Cut);
    const TKLAPIRESTResponse R = RESTClientUpdate(Entity, Guid);
    if (R.errorcode != 0)
        return {TKLSyncResult::Failed, R.errortext.isEmpty() ? QStringLiteral("Fehler %1").arg(R.errorcode) : R.errortext};
    return {TKLSyncResult::Written, {}};
}

// The server's entities of a chunk of fetched items, read a few requests at
// a time while the chunk before is written: a row waits on the web server
// far longer than it takes to write. No request starts once Stop is set.
constexpr int FetchConnections = 4;

// One fetched row: its content is usable only when Entity is set and Response.errorcode is 0. A
// null Entity means that no request for it was made.
struct TFetchedEntity {
    std::unique_ptr<TKLObject> Entity;
    TKLAPIRESTResponse Response;
};

std::vector<TFetchedEntity> FetchEntities(const QString& Table, const QStringList& Keys, const std::atomic<bool>& Stop)
{
    std::vector<TFetchedEntity> Out(size_t(Keys.size()));
    std::atomic<size_t> Next{0};
    auto Work = [&] {
        // The shared counter hands out each index once, so no two workers write the same element,
        // and Out is never resized while they run. Once Stop is set, a worker finishes its current
        // request and takes no further index; the remaining elements stay without an entity.
        for (size_t I = Next++; I < Out.size() && !Stop; I = Next++) {
            TFetchedEntity& F = Out[I];
            F.Entity = SyncEntityForTable(Table);
            // An exception that left a thread's function would end the whole program. It is turned
            // into an error of this one row, and the worker goes on with the next.
            try {
                bool Reading = false;
                F.Response = RESTClientGet(*F.Entity, Reading, Keys[qsizetype(I)]);
            } catch (const std::exception& E) {
                F.Response.errorcode = 5;
                F.Response.errortext = ExceptionText(E);
            }
        }
    };
    std::vector<std::thread> Threads;
    // Counting starts at 1 because the calling thread works as well: three threads are started and
    // the caller is the fourth connection.
    for (int T = 1; T < FetchConnections; ++T)
        Threads.emplace_back(Work);
    Work();
    // The workers use Out, Next and Keys by reference, so all of them must have ended before this
    // function returns.
    for (std::thread& T : Threads)
        T.join();
    return Out;
}

// An entity field's value in a form that reads the same from every side:
// dates at whole seconds, fractions to four places.
QString ComparableEntityValue(const TKLFieldInfo& F, const void* Record)
{
    // The form is made for comparing, not for display. Fractions become whole ten-thousandths, so
    // 1.5 and 1.50004 both give 15000 and count as equal, while 1.5001 gives 15001. Currency uses
    // its exact internal number, and byte texts are compared as hex, so no character conversion
    // can make two of them look alike.
    const QVariant V = GetRecordFieldValue(F, Record);
    switch (F.Kind) {
    case TKLFieldKind::DateTime: return QString::number(Seconds(V.toDouble()));
    case TKLFieldKind::Extended: return QString::number(std::llround(V.toDouble() * 10000.0));
    case TKLFieldKind::Currency: return QString::number(V.value<Currency>().Raw());
    case TKLFieldKind::AnsiText: return QString::fromLatin1(V.toByteArray().toHex());
    default: return V.toString();
    }
}

} // namespace

// Fetches the server's rows of all keys first and then compares each with its local row, field by
// field. A key leaves the result only when both rows were read and agree; an unreadable or missing
// row on either side counts as different, so that a doubtful pair stays a collision instead of
// being dropped.
std::set<QString> TKLSync::DifferingRowsOnWebserver(const QString& Table, const QStringList& Keys)
{
    std::set<QString> Differ;
    const QString Key = GetTableKeyField(Table);
    if (Key.isEmpty() || !SyncEntityForTable(Table))
        return Differ;   // a table the web server does not carry is not transferred
    // Nobody sets this flag, so this fetch runs through all keys before the comparison starts.
    const std::atomic<bool> Stop{false};
    const std::vector<TFetchedEntity> Server = FetchEntities(Table, Keys, Stop);
    for (qsizetype I = 0; I < Keys.size(); ++I) {
        const QString K = Keys[I].toUpper();
        const TFetchedEntity& F = Server[size_t(I)];
        bool Same = false;
        try {
            auto Row = Query(MainConnection, QStringLiteral("select * from %1 where %2 = ?").arg(Table, Key), {Keys[I]});
            auto Local = SyncEntityForTable(Table);
            // The local row is read into an entity of the same class, so both sides have passed
            // through the same fields and types before they are compared.
            if (F.Entity && F.Response.errorcode == 0 && !Row->Eof() && Local->ReadFromDataset(Row.get(), 0, false) == 0) {
                Same = true;
                // Fields with "_" live only in the record (when it was read or written).
                for (const TKLFieldInfo& Field : Local->DataTypeInfo->Fields)
                    if (Field.Name[0] != '_' && !OwnColumnOfEachSide(Table, FieldColumnName(Field))
                        && ComparableEntityValue(Field, Local->DataFields) != ComparableEntityValue(Field, F.Entity->DataFields)) {
                        Same = false;
                        break;
                    }
            }
        } catch (const std::exception&) {
            Same = false;
        }
        if (!Same)
            Differ.insert(K);
    }
    return Differ;
}

namespace {

// The fetched entity into the current row of Row. With CheckLastChange a
// local row changed at the same time or later stays (a server row without
// LastChange always counts as later). The columns that each side keeps for
// itself (a user's settings and login state) stay as a local row has them.
TKLSyncOutcome WriteFetchedRow(TFetchedEntity& F, TDataSet* Row, bool CheckLastChange, const QString& Table)
{
    // This also catches an element without an entity, which stands for a row of a chunk that could
    // not be fetched.
    if (!F.Entity || F.Response.errorcode != 0)
        return {TKLSyncResult::Failed, F.Response.errortext.isEmpty() ? QStringLiteral("Der Datensatz konnte nicht vom Server gelesen werden.")
                                                                       : F.Response.errortext};
    const qint64 Server = Seconds(F.Entity->LastChange());
    // A row that was just appended has no LastChange yet and gives 0, so it is older than any
    // dated row of the server.
    const TField* L = Row->Active() && !Row->IsEmpty() ? Row->FindField(QStringLiteral("lastchange")) : nullptr;
    const qint64 Local = Seconds(L && !L->IsNull() ? L->AsDateTime() : 0);
    // This mirrors the test in SendRow: with equal seconds neither direction copies the row. A
    // local 09:00:00 is replaced by the server's 09:00:01 but stays against 09:00:00.
    if (CheckLastChange && Server != 0 && Local >= Server)
        return {TKLSyncResult::Skipped, {}};
    // The client's own values have to be remembered now, because writing the entity below replaces
    // them. LastChange is left out on purpose: the row must take over the server's time, or the
    // two sides would disagree about its age. A new row has no values of its own to keep.
    std::vector<std::pair<TField*, QVariant>> Own;
    if (Row->State() != dsInsert)
        for (int I = 0; I < Row->FieldCount(); ++I)
            if (TField* C = Row->Fields(I); C->FieldName().compare(QLatin1String("lastchange"), Qt::CaseInsensitive) != 0
                                            && OwnColumnOfEachSide(Table, C->FieldName()))
                Own.emplace_back(C, C->Value());
    if (F.Entity->WriteToDataset(Row, 0, false) != 0)
        return {TKLSyncResult::Failed, QStringLiteral("Der Datensatz konnte nicht geschrieben werden.")};
    // The entity has overwritten the row by now, so the remembered values are put back with a
    // second edit of the same row.
    if (!Own.empty()) {
        Row->Edit();
        for (const auto& [C, V] : Own)
            C->SetValue(V);
        Row->Post();
    }
    return {TKLSyncResult::Written, {}};
}

void ExecOnServer(const QString& SQL, const QVariantList& Params = {})
{
    TKLAPIRESTResponse R;
    RESTExecSQL(SQL, R, Params);
}

// The tables whose rows count towards a project's totals. After a transfer the projects concerned
// are rebuilt: for a row of projects that is its own key, for the other two tables its project_nr.
bool IsProjectTable(const QString& Table)
{
    return Table == QLatin1String("times") || Table == QLatin1String("userprojects") || Table == QLatin1String("projects");
}

} // namespace

// Looks up a small factory by lower-case table name and returns a new entity that the caller owns.
// The map is built once and only read afterwards, which matters because the fetching threads call
// this at the same time. Callers take nullptr as "not carried" and leave the table out without an
// error.
std::unique_ptr<TKLObject> SyncEntityForTable(const QString& TableName)
{
    // The web server's entities by table, as the synchronisation moves them
    // (tasks, projects and documents are those of their clients' subclasses).
    static const std::map<QString, std::unique_ptr<TKLObject> (*)()> Makers{
        {QStringLiteral("times"), [] { return std::unique_ptr<TKLObject>(new TKLObjectTimestamp); }},
        {QStringLiteral("projects"), [] { return std::unique_ptr<TKLObject>(new TKLObjectProject); }},
        {QStringLiteral("userprojects"), [] { return std::unique_ptr<TKLObject>(new TKLObjectUserProject); }},
        {QStringLiteral("clients"), [] { return std::unique_ptr<TKLObject>(new TKLObjectClient); }},
        {QStringLiteral("contacts"), [] { return std::unique_ptr<TKLObject>(new TKLObjectContact); }},
        {QStringLiteral("notes"), [] { return std::unique_ptr<TKLObject>(new TKLObjectNote); }},
        {QStringLiteral("projectitems"), [] { return std::unique_ptr<TKLObject>(new TKLObjectProjectItem); }},
        {QStringLiteral("todo"), [] { return std::unique_ptr<TKLObject>(new TKLObjectTask); }},
        {QStringLiteral("history"), [] { return std::unique_ptr<TKLObject>(new TKLObjectHistory); }},
        {QStringLiteral("users"), [] { return std::unique_ptr<TKLObject>(new TKLObjectUser); }},
        {QStringLiteral("projecttypes"), [] { return std::unique_ptr<TKLObject>(new TKLObjectProjecttype); }},
        {QStringLiteral("todocategory"), [] { return std::unique_ptr<TKLObject>(new TKLObjectTodoCategory); }},
        {QStringLiteral("textphrases"), [] { return std::unique_ptr<TKLObject>(new TKLObjectTextphrase); }},
        {QStringLiteral("clientselection"), [] { return std::unique_ptr<TKLObject>(new TKLObjectClientSelection); }},
        {QStringLiteral("clientcategory"), [] { return std::unique_ptr<TKLObject>(new TKLObjectClientCategory); }},
        {QStringLiteral("clientclientcategory"), [] { return std::unique_ptr<TKLObject>(new TKLObjectClientClientCategory); }},
        {QStringLiteral("workgroups"), [] { return std::unique_ptr<TKLObject>(new TKLObjectWorkgroup); }},
        {QStringLiteral("usergroups"), [] { return std::unique_ptr<TKLObject>(new TKLObjectUsergroup); }},
        {QStringLiteral("rights"), [] { return std::unique_ptr<TKLObject>(new TKLObjectRight); }},
        {QStringLiteral("workgroupusers"), [] { return std::unique_ptr<TKLObject>(new TKLObjectWorkgroupUser); }},
        {QStringLiteral("userusergroups"), [] { return std::unique_ptr<TKLObject>(new TKLObjectUserUsergroup); }},
        {QStringLiteral("usergrouprights"), [] { return std::unique_ptr<TKLObject>(new TKLObjectUsergroupRight); }},
        {QStringLiteral("invoices"), [] { return std::unique_ptr<TKLObject>(new TKLObjectInvoice); }},
        {QStringLiteral("invoiceitems"), [] { return std::unique_ptr<TKLObject>(new TKLObjectInvoiceitem); }},
        {QStringLiteral("itemunits"), [] { return std::unique_ptr<TKLObject>(new TKLObjectItemunit); }},
        {QStringLiteral("catalogitems"), [] { return std::unique_ptr<TKLObject>(new TKLObjectCatalogitem); }},
        {QStringLiteral("documentfolders"), [] { return std::unique_ptr<TKLObject>(new TKLObjectDocumentfolder); }},
        {QStringLiteral("documentprojects"), [] { return std::unique_ptr<TKLObject>(new TKLObjectDocumentProject); }},
        {QStringLiteral("documents"), [] { return std::unique_ptr<TKLObject>(new TKLObjectDocument); }},
        {QStringLiteral("projectprogress"), [] { return std::unique_ptr<TKLObject>(new TKLObjectProjectProgress); }},
    };
    const auto It = Makers.find(TableName.toLower());
    return It == Makers.end() ? nullptr : It->second();
}

// ------------------------------------------------------------------ the connection check

bool TKLSync::CheckServerConnectionWeb(QWidget* Parent, bool ShowError, QString& returnmsg)
{
    if (WebserverURL.isEmpty()) {
        if (ShowError)
            ShowErrorOwner(Parent, sNoServer, sTitle);
        return false;
    }
    // Address, login, compression and proxy are set on the REST layer's shared client and stay
    // there. The requests of the scan and the run that follow rely on them, so this check has to
    // come before any other request.
    RESTBaseURL = BuildRESTBaseURL(WebserverURL, WebserverPort);
    TNetOptions& O = idHttp->Options;
    idHttp->CompressionLevel = WebserverCompress ? 9 : 0;
    if (WebserverLoginActive && !WebserverUsername.isEmpty()) {
        O.UserName = WebserverUsername;
        O.Password = WebserverPassword;
    } else {
        // The client object outlives this call, so a login from earlier settings has to be removed
        // explicitly.
        O.UserName.clear();
        O.Password.clear();
    }
    // The configured connect timeout is meant for this check only; the previous value is put back
    // after the attempts. With the default of 3000 ms, a server that does not respond is given up
    // after three tries of about three seconds each.
    const int PreviousTimeout = O.ConnectTimeoutMs;
    O.ConnectTimeoutMs = ReadGlobalParam(QStringLiteral("Synchronization"), QStringLiteral("ConnectTimeout"), 3000).toInt();
    if (WebserverProxyActive) {
        O.Proxy.Mode = TNetProxyMode::Explicit;
        O.Proxy.Host = WebserverProxyServer;
        O.Proxy.Port = quint16(WebserverProxyPort);
        O.Proxy.UserName = WebserverProxyUsername;
        O.Proxy.Password = WebserverProxyPassword;
    } else {
        // Assigning a fresh proxy object also drops a host and login set earlier; the mode then
        // states that no proxy is to be used.
        O.Proxy = TNetProxy();
        O.Proxy.Mode = TNetProxyMode::Direct;
    }
    const QString Target = BuildServername();
    const QString Connecting = QStringLiteral("Stelle Verbindung zum Webserver her ...\r") + QChar(13) + Target + QChar(13);
    std::unique_ptr<THintWindow> Hint(ShowHintMessage(Connecting, Parent));
    const int Allowed = AllowedClockDifference();

    QString Reason;
    bool Passed = false;
    TKLRESTClientSideSystem System;
    // Only a failed request is tried again. As soon as the system record has arrived, the checks
    // below decide and the loop ends, whatever their result, because a wrong database or patch
    // level would not change with another attempt.
    for (int Attempt = 1; Attempt <= 3; ++Attempt) {
        const TKLAPIRESTResponse R = System.get(NumberedGUID(0));
        if (R.errorcode != 0) {
            Reason = R.errortext;
            ShowHintMessage(Connecting + QChar(13) + R.errortext + QChar(13) + QChar(13)
                                + Format(QStringLiteral("Versuch #%d"), Attempt) + QChar(13),
                            Parent, Hint.get());
            continue;
        }
        returnmsg = System.BuildReturnMessage();
        const auto& F = System.klobject->fields;
        // The server's database type must be known before a date literal is written for it; the
        // scan, the time stamps and the mark build their statements with it.
        RESTServerDatabaseType = TADODatabaseType(F.databasetype);
        try {
            // The client's time is taken right after the server's answer, so the two moments
            // compared below lie as close together as the request allows.
            const TDateTime ClientNow = NowUTC();
            // The conditions form one chain, and the first that fails gives the message. The patch
            // level must be equal because rows move between tables of the same shape. The clock
            // test is left out when the server sent no time or the allowed difference is negative;
            // with 30 allowed, 30 seconds pass and 31 do not.
            if (F.patchleveldb != ProgramPatchLevel)
                Reason = Format(QStringLiteral("Der Datenbankpatchlevel der Serverdatenbank(PL:%d) stimmt nicht mit dem Patchlevel der Clientdatenbank(PL:%d) überein."),
                                F.patchleveldb, ProgramPatchLevel);
            else if (F.database_nr.isEmpty() || F.database_nr.compare(serverdatabase_nr, Qt::CaseInsensitive) != 0)
                Reason = QStringLiteral("Die Synchronisationskonfiguration wurde nicht für diese Zieldatenbank ausgestellt.") + QChar(13) + QChar(13) + sAdmin;
            else if (!RESTOpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from users where user_nr = ? and storniert is null "), {CurrentUserNr}))
                Reason = QStringLiteral("Sie haben keinen gültigen Mitarbeitereintrag auf der Zieldatenbank\r\n\r\n") + sAdmin;
            else if (!RESTOpenSqlCheckCount(sOwnAccountSQL, {SyncClient_Nr, CurrentUserNr}))
                Reason = QStringLiteral("Sie haben keinen gültigen Synchronisationseintrag auf der Zieldatenbank.\r\n\r\n") + sAdmin;
            else if (F.RESTAPILevel <= 1)
                Reason = Format(QStringLiteral("Webserver \"%s\" hat den falschen REST-API-Level.\r\rVorhanden V%d, benötigt V%d.\r\r"
                                               "Bitte installieren Sie die aktuelle Version des Kelvo-Webservers auf Ihrem Serversystem."),
                                F.databasename, F.RESTAPILevel, 2);
            else if (F.currentservertime != 0 && Allowed >= 0
                     && std::llabs(Seconds(ClientNow) - Seconds(F.currentservertime)) > Allowed)
                Reason = Format(QStringLiteral("Clientzeit (%s UTC)\rund\rServerzeit (%s UTC)\runterscheiden sich um 1 Minute oder mehr.\r\r"
                                               "Bitte sorgen Sie dafür das alle Rechner im Synchronisationsverbund dieselbe Uhrzeit haben."),
                                DateTimeToStr(ClientNow), DateTimeToStr(F.currentservertime));
            else
                Passed = true;
        } catch (const std::exception& E) {
            Reason = ExceptionText(E);
        }
        break;
    }
    O.ConnectTimeoutMs = PreviousTimeout;
    Hint.reset();
    if (!Passed && ShowError)
        ShowErrorOwner(Parent, sConnectFailed + QChar(13) + RESTBaseURL + (Reason.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + Reason), sTitle);
    return Passed;
}

// ------------------------------------------------------------------ the scan

// The account on the server's database, as the scan over a second connection checks it.
bool TKLSync::CheckWebAccount(QWidget* Parent)
{
    try {
        // Unlike the connection check, which collects one reason for its caller, each test here
        // shows its own message, and the user may decide about a session still open on the server.
        if (!RESTOpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from users where user_nr = ? and storniert is null "), {CurrentUserNr})) {
            ShowErrorOwner(Parent, QStringLiteral("Sie haben keinen gültigen Mitarbeitereintrag auf der Zieldatenbank\r\n\r\n") + sAdmin, sTitle);
            return false;
        }
        // An open session on the server is no hard stop: the scan goes on when the user agrees and
        // ends without a further message when he declines.
        if (RESTOpenSqlCheckCount(QStringLiteral("select count(*) as anzahl from users where IsLoggedIn = 1 and user_nr = ? and storniert is null "), {CurrentUserNr})
            && !AskYesNoIcon(Format(QStringLiteral("Der Benutzer \"%s\" ist noch auf der Serverdatenbank angemeldet.\r\n\r\n"
                                                   "Bitte melden Sie den Benutzer auf dem Server ab um eine evtl. auftretende Datenüberschneidung zu vermeiden.\r\n\r\n"
                                                   "Wollen Sie mit der Synchronisation fortfahren?"),
                                    CurrentUserName),
                             sTitle, QStringLiteral("{58EFCE95-B620-434C-A498-9D9E83D7C960}"), 1, QStringLiteral("icoUser"), Parent))
            return false;
        if (!RESTOpenSqlCheckCount(sOwnAccountSQL, {SyncClient_Nr, CurrentUserNr})) {
            ShowErrorOwner(Parent, QStringLiteral("Sie haben keinen gültigen Synchronisationseintrag auf der Zieldatenbank.\r\n\r\n") + sAdmin, sTitle);
            return false;
        }
        const QString ServerNr = RESTOpenSQLFieldValue(QStringLiteral("select database_nr from system"), QStringLiteral("database_nr"), QString()).toString();
        const QString OwnNr = FirstValue(MainConnection, QStringLiteral("select database_nr from system")).toString();
        // Two databases with the same number are one database or copies of it, so there is nothing
        // to exchange. Without a number of its own the client cannot be compared, and the test is
        // skipped.
        if (!OwnNr.isEmpty() && ServerNr.compare(OwnNr, Qt::CaseInsensitive) == 0) {
            ShowErrorOwner(Parent, sSameDatabase, sTitle);
            return false;
        }
        const int ClientLevel = FirstValue(MainConnection, QStringLiteral("select max(patchlevel) from system")).toInt();
        const int ServerLevel = RESTOpenSQLFieldValue(QStringLiteral("select max(patchlevel) as patchlevel from system"), QStringLiteral("patchlevel"), 0).toInt();
        // Only a server level above the client's stops here; the connection check has already
        // compared the server's level with the program's own.
        if (ServerLevel > ClientLevel) {
            ShowWarningOwner(Parent, Format(QStringLiteral("Sie benötigen auf Client und Server-Datenbank denselben Datenbank-Patchlevel um eine Synchronisation durchführen zu können.\r\r"
                                                           "Client:\tPatchlevel %d\rServer:\tPatchlevel %d"),
                                            ClientLevel, ServerLevel),
                             sTitle);
            return false;
        }
    } catch (const std::exception& E) {
        ShowErrorOwner(Parent, ExceptionText(E), sTitle);
        return false;
    }
    return true;
}

// Fixes the times first, then connects, reads both sides table by table and finally reduces the
// collisions. It fills the two item lists and FScanComplete, which the run uses. When any step
// fails or the user cancels, both lists are emptied, so that a later run cannot work with half a
// scan.
bool TKLSync::FindAllChangesOnWebserver(QWidget* Parent, TDateTime LastSyncDateUTC_loc)
{
    try {
        // The stored mark is kept apart from the range actually scanned: the run later compares
        // the two to tell whether the scan reached back far enough to move the mark.
        FStoredMark = FieldDateTime(Query(MainConnection, QStringLiteral("select lastsyncdate from syncclients where SyncClient_nr = ?"), {SyncClient_Nr})
                                        ->FieldByName(QStringLiteral("lastsyncdate")));
    } catch (const std::exception& E) {
        ShowErrorOwner(Parent, ExceptionText(E), sTitle);
        return false;
    }
    LastSyncDateUTC = LastSyncDateUTC_loc != 0 ? LastSyncDateUTC_loc : FStoredMark;
    const TDateTime RangeStart = SyncRangeDateUTC();
    // The start is noted before the first row is read on either side. With 30 seconds of allowed
    // difference, a scan begun at 12:00:00 leads to the mark 11:59:30, so a row edited at 12:00:05
    // while the scan runs is found by the next one.
    FScanStartUTC = NowUTC();

    QString Info;
    if (!CheckServerConnectionWeb(Parent, true, Info) || !CheckWebAccount(Parent))
        return false;

    FOwnProgress = StartProgressExBase(sTitle, piDB, QString(), QString(), Tablenames.size(), 400, true, Parent);
    progress = FOwnProgress.get();
    progress->SetDelayBeforeClose(0);
    progress->SetCancelButton(true);
    progress->Show();
    progress->SetText(QStringLiteral("Suche Änderungen")
                      + (RangeStart != 0 ? QStringLiteral(" ") + Format(QStringLiteral("seit %s"), DateTimeToStr(RangeStart)) : QString()));
    progress->SetText2(QStringLiteral(" "));
    progress->SetMax(Tablenames.size());
    progress->SetProgressIcon(piLookup);
    ProcessMessages();

    bool Ok = true;
    TDateTime ServerStart = RangeStart;
    try {
        // The server's rows are read from a start of their own, which may differ from the
        // client's. If it cannot be determined, the scan must not go on with a guess.
        ServerStart = ServerScanStart(RangeStart);
    } catch (const std::exception& E) {
        ShowErrorOwner(Parent, ExceptionText(E), sTitle);
        Ok = false;
    }
    FRangeStart = RangeStart;
    // The system table is read on the server only; no client half is scanned for it here.
    Ok = Ok && FindChangesOnWebserver(QStringLiteral("system"), false, ServerStart);
    int Done = 0;
    for (const QString& T : std::as_const(Tablenames)) {
        if (!Ok)
            break;
        progress->SetText2(QStringLiteral("Tabelle:") + u' ' + GetTableCaption(T));
        // The client's half comes first, and the server is not asked when that fails. Both halves
        // of a table are read before the next table starts, and a cancel takes effect between
        // tables as well as inside the server's half.
        Ok = FindChanges(T, false, TransferUserRecordsOnly, RangeStart) && FindChangesOnWebserver(T, TransferUserRecordsOnly, ServerStart);
        progress->SetPosition(++Done);
        ProcessMessages();
        if (progress->Cancel())
            Ok = false;
    }
    // Each step returns the collisions still left, so the next runs only while there are any. Of 5
    // collisions, 3 equal rows leave 2; if both are overlap pairs, nothing is left and
    // SolveCollisions is not called. Without AutoSolveCollisions the rest stays marked in the
    // lists.
    if (Ok && MarkCollisions() > 0 && DropSameRows() > 0 && DropOverlapPairs() > 0 && AutoSolveCollisions)
        Ok = SolveCollisions(Parent, false);
    FreeProgress();
    if (!Ok) {
        // Nothing of a scan that did not finish is transferred.
        cdsSyncItemsClient.clear();
        cdsSyncItemsServer.clear();
        return false;
    }
    // Set only after every table was read on both sides; without it the run never moves the
    // account's mark.
    FScanComplete = true;
    return true;
}

bool TKLSync::FindChangesOnWebserver(const QString& TableName, bool UserRecordsOnly, TDateTime LastSyncDateUTC_loc)
{
    const QString Table = TableName.toLower();
    // Items of an earlier scan are dropped first, so a repeated scan does not mix old rows with
    // new ones. A table without a key column has nothing to pair and counts as done.
    cdsSyncItemsServer.erase(Table);
    const QString Key = GetTableKeyField(Table);
    if (Key.isEmpty())
        return true;
    // The comparison is strict: a row changed exactly at the start is not found. Rows without
    // LastChange are found by every scan until a transfer gives them a time.
    QString SQL = QStringLiteral("select %1,LastChange from %2 where (LastChange > %3 or LastChange is null)")
                      .arg(Key, Table, SQLDateTimeLiteral(RESTServerDatabaseType, LastSyncDateUTC_loc));
    QVariantList Params;
    static const QStringList UserTables{QStringLiteral("times"), QStringLiteral("history"), QStringLiteral("messaging"),
                                        QStringLiteral("todo")};
    // A restriction to the user's own rows concerns only these tables and still includes rows
    // without an owner. The other tables are scanned in full.
    if (UserRecordsOnly && UserTables.contains(Table)) {
        SQL += QStringLiteral(" and (user_nr = ? or user_nr is null)");
        Params << CurrentUserNr;
    }
    try {
        std::vector<TKLRow> Rows;
        TKLAPIRESTResponse R;
        if (!RESTSelectRows(SQL, Rows, R, Params))
            throw Exception(Format(QStringLiteral("Die Änderungen der Tabelle \"%s\" konnten nicht vom Webserver gelesen werden.\r\n\r\n%s"),
                                   GetTableCaption(Table), R.errortext));
        auto& Items = cdsSyncItemsServer[Table];
        const QString KeyName = Key.toLower();
        for (const TKLRow& Row : Rows) {
            const QString K = Row.value(KeyName).toString();
            // A row without a key could be neither paired with the other side nor addressed in an
            // update.
            if (K.isEmpty())
                continue;
            Items.Add(K, FromSeconds(Seconds(RowDate(Row.value(QStringLiteral("lastchange"))))));
            // Leaving here skips Finish, so the list is still unordered. That does no harm because
            // the caller empties both lists when this function returns false.
            if (progress && progress->Cancel())
                return false;
        }
        // The pairing of the two sides walks through both lists in key order, so this must happen
        // after the last Add and before any collision is looked for.
        Items.Finish();
        if (Items.empty())
            cdsSyncItemsServer.erase(Table);
        return true;
    } catch (const std::exception& E) {
        ShowErrorOwner(parentform, ExceptionText(E), sTitle);
        return false;
    }
}

// ------------------------------------------------------------------ the run

bool TKLSync::LocalAlive()
{
    // Called after a row failed, to tell a bad row from a dead database. A simple select that
    // still works means the error was the row's own; otherwise the run is marked as having lost
    // its connection, and the calling loop ends.
    try {
        FirstValue(MainConnection, QStringLiteral("select 1"));
        return true;
    } catch (const std::exception& E) {
        LoseConnection(ExceptionText(E));
        return false;
    }
}

bool TKLSync::WebServerAlive()
{
    // The same question for the web server, asked after a failed request. A failure comes back as
    // false with its text, not as an exception, and the text becomes the reason of the lost
    // connection.
    std::vector<TKLRow> Rows;
    TKLAPIRESTResponse R;
    if (RESTSelectRows(QStringLiteral("select count(*) as anzahl from system"), Rows, R))
        return true;
    LoseConnection(R.errortext);
    return false;
}

void TKLSync::NoteWritten(int Direction, TDateTime Stamp)
{
    // Direction 0 is client to server, 1 the way back; a time of 0 means nothing noted yet. Stamps
    // 10:05, 09:50 and 10:20 of one direction leave the range 09:50 to 10:20. Only rows sent to
    // the server count for the earliest written time.
    if (Direction == 0 && (FEarliestWritten == 0 || Stamp < FEarliestWritten))
        FEarliestWritten = Stamp;
    TDateTime& First = FRangeFirst[Direction];
    TDateTime& Last = FRangeLast[Direction];
    if (First == 0 || Stamp < First)
        First = Stamp;
    if (Stamp > Last)
        Last = Stamp;
}

// Sends the client's changed rows one request at a time, after reading local rows and server times
// in chunks. A refused row is counted in Errors and the loop goes on; false is returned only for a
// lost connection or a cancel, which ends the transfer of further tables. There is no transaction
// on the server, so rows already sent stay there.
bool TKLSync::SendTableToWebserver(QWidget*, const QString&, int&, int& Errors, const QString& TableName)
{
    const QString Table = TableName.toLower();
    auto Found = cdsSyncItemsClient.find(Table);
    if (Found == cdsSyncItemsClient.end() || Found->second.empty())
        return true;
    const QString Key = GetTableKeyField(Table);
    auto Entity = SyncEntityForTable(Table);
    if (Key.isEmpty() || !Entity)
        return true;   // the web server does not carry this table
    auto& Items = Found->second;
    if (progress) {
        progress->SetText2(QStringLiteral("Tabelle:") + u' ' + GetTableCaption(Table));
        progress->SetSubMax(int(Items.size()));
        progress->SetSubPosition(1);
    }
    ProcessMessages();
    std::set<QString> Touched;
    int Transferred = 0, Pos = 0;
    bool Cancelled = false;
    QElapsedTimer Shown;
    Shown.start();
    // Remembered so that the server's run row is updated after the table only when this table
    // moved the earliest time.
    const TDateTime EarliestBefore = FEarliestWritten;
    // Pointers allow access by index and chunk. They stay valid because no item is added to or
    // removed from the list while the table is sent.
    std::vector<TSyncItem*> Order;
    for (TSyncItem& Item : Items)
        Order.push_back(&Item);
    TLocalRows Chunk;
    TServerTimes Server;
    for (size_t Index = 0; Index < Order.size(); ++Index) {
        TSyncItem& Item = *Order[Index];
        const QString Nr = Item.Guid_nr.toString();
        ++Pos;
        if (progress) {
            // The window follows every row, redrawn at most every 50 ms.
            if (Shown.elapsed() >= 50 || Pos == 1 || Pos == int(Items.size())) {
                progress->SetSubText(QStringLiteral("Vergleiche Datensatz") + Format(QStringLiteral(" %d / %d"), Pos, int(Items.size()))
                                     + (Transferred > 0 ? QStringLiteral(" [") + QStringLiteral("Neu/Geändert") + Format(QStringLiteral(" = %d]"), Transferred) : QString()));
                progress->SetSubPosition(Pos);
                ProcessMessages();
                Shown.restart();
            }
            while (progress->IsPausing())
                ProcessMessages();
            if (progress->Cancel()
                && AskYesNoIcon(QStringLiteral("Wollen Sie die Synchronisation wirklich abbrechen?"), sTitle, QString(), 0, QString())) {
                Cancelled = true;
                break;
            }
        }
        Item.result = 0;
        try {
            // A false result means that another run has taken the server over. HoldsServer then
            // marks this run as stopped, and the test after the loop turns that into the return
            // value.
            if (!Heartbeat(false)) {
                HoldsServer();
                break;
            }
            // Both sides are read again just before a chunk goes, not taken from the scan, so
            // edits made since then are respected. 250 items lead to three reads, at index 0, 100
            // and 200.
            if (Index % SendChunkSize == 0) {
                Chunk = LocalRows(Table, Key, Order, Index, SendChunkSize);
                Server = ServerTimes(Table, Key, Order, Index);
            }
            // Tested after the chunk is loaded: a bad key at the first place of a chunk must not
            // keep the other rows from being read.
            if (!IsGUID(Nr, false)) {
                ++Errors;
                RefusedRows << Format(QStringLiteral("%s %s: %s"), GetTableCaption(Table), Nr, QStringLiteral("Der Schlüssel ist keine GUID."));
                continue;
            }
            const auto At = Chunk.RecNo.find(Nr.toUpper());
            if (At == Chunk.RecNo.end())
                continue;   // gone since the scan
            // Unread, the server's row may be newer than ours: nothing goes over it.
            if (!Server.Read) {
                ++Errors;
                RefusedRows << Format(QStringLiteral("%s %s: %s"), GetTableCaption(Table), Nr, Server.ErrorText);
                if (!WebServerAlive())
                    break;
                continue;
            }
            TADODataSet* Row = Chunk.Rows.get();
            Row->SetRecNo(At->second);
            std::unique_ptr<TADODataSet> Single;
            TDateTime Stamp = FromSeconds(Seconds(FieldDateTime(Row->FindField(QStringLiteral("LastChange")))));
            if (Stamp == 0) {
                // Both sides get the run's time, so that the row is not found again.
                Stamp = FRunUTC;
                // The local row gets its time before it is sent. The chunk still holds the row
                // without it, so the row is read anew; sending the old copy would give the server
                // a row without LastChange.
                MainConnection->Execute(QStringLiteral("update %1 set LastChange = %2 where %3 = ?").arg(Table, Literal(MainConnection, Stamp), Key),
                                        {Nr});
                Single = Query(MainConnection, LocalRowSQL(Table, Key), {Nr});
                Row = Single.get();
            }
            // A row that SendRow leaves alone (not newer than the server's) is no refusal.
            const auto Known = Server.LastChange.find(Nr.toUpper());
            const qint64 Ours = Seconds(FieldDateTime(Row->FindField(QStringLiteral("LastChange"))));
            // The same test as in SendRow, made ahead of the rights check: a row that would be
            // left alone anyway should not be reported as one that the user was not allowed to
            // send.
            const bool NotNewer = Item.collision != 1 && Known != Server.LastChange.end() && Ours != 0 && Ours <= Seconds(Known->second);
            if (IsPerUserTable(Table) && !NotNewer) {
                auto Owner = [Row](const char* Column) {
                    const TField* F = Row->FindField(QLatin1String(Column));
                    return F ? F->AsString() : QString();
                };
                const auto There = Server.Owner.find(Nr.toUpper());
                // Both owners count, the one in the local row and the one the server has now. A
                // stamp that was assigned to the user on the client but still belongs to a
                // colleague on the server is a change of the colleague's row and needs the right
                // for it.
                if (!MaySendRowOf(Table, Owner("user_nr"), Owner("creator_nr"))
                    || (There != Server.Owner.end() && !MaySendRowOf(Table, There->second.first, There->second.second))) {
                    KeepServerRow(Table, Nr);
                    continue;
                }
            }
            // A row changed on one side only goes where it is missing or older;
            // the collision mode has decided the rows changed on both.
            QStringList Cut;
            const TKLSyncOutcome Out = SendRow(*Entity, Row, Nr, Item.collision != 1, Server, Cut);
            if (Out.Result == TKLSyncResult::Skipped)
                continue;
            if (Out.Result == TKLSyncResult::Failed) {
                ++Errors;
                RefusedRows << Format(QStringLiteral("%s %s: %s"), GetTableCaption(Table), Nr, Out.ErrorText);
                // A refusal by a server that still answers concerns this row only. If it no longer
                // answers, the remaining rows are not tried.
                if (!WebServerAlive())
                    break;
                continue;
            }
            // The projects are collected in a set, so a project with a hundred sent stamps is
            // rebuilt once, after all its rows have arrived.
            if (Table == QLatin1String("projects"))
                Touched.insert(Nr);
            else if (IsProjectTable(Table))
                Touched.insert(Row->FieldByName(QStringLiteral("project_nr"))->AsString());
            NoteWritten(0, Stamp);
            for (const QString& C : Cut)
                NoteCutText(Table, Nr, C);
            // Marked and counted only after the server accepted the row. Rows from a decided
            // collision count as edited, all others as new, whether or not the server had them
            // before.
            Item.result = 1;
            ++Transferred;
            ++(Item.collision == 1 ? ResolvedItemCountClientEdit : ResolvedItemCountClientNew);
        } catch (const std::exception& E) {
            ++Errors;
            RefusedRows << Format(QStringLiteral("%s %s: %s"), GetTableCaption(Table), Nr, ExceptionText(E));
            if (!WebServerAlive())
                break;
        }
    }
    if (FConnectionLost)
        return false;
    try {
        // The server rebuilds the totals of the projects whose rows it got.
        for (const QString& P : Touched) {
            if (P.isEmpty())
                continue;
            // A failed rebuild is an error of the run, so the mark stays where it is, but the
            // other projects are still rebuilt.
            const TKLAPIRESTResponse R = TKLRESTClientSideProject::RecalcTotals(P);
            if (R.errorcode != 0) {
                ++Errors;
                RefusedRows << Format(QStringLiteral("Projektsummen %s: %s"), P, R.errortext);
            }
        }
        if (FEarliestWritten != EarliestBefore)
            ExecOnServer(QStringLiteral("update syncruns set earliestwritten = %1 where syncrun_nr = ?").arg(SQLDateTimeLiteral(RESTServerDatabaseType, FEarliestWritten)),
                         {FRunNr});
    } catch (const std::exception& E) {
        LoseConnection(ExceptionText(E));
        return false;
    }
    return !Cancelled;
}

// Writes the server's changed rows into the client within one local transaction. While one chunk
// is written, a background thread already reads the next. Refused rows are counted and passed
// over. A lost connection rolls the table back and returns false; a cancel also returns false but
// commits the rows written so far.
bool TKLSync::FetchTableFromWebserver(QWidget*, const QString&, int&, int& Errors, const QString& TableName)
{
    const QString Table = TableName.toLower();
    auto Found = cdsSyncItemsServer.find(Table);
    if (Found == cdsSyncItemsServer.end() || Found->second.empty())
        return true;
    const QString Key = GetTableKeyField(Table);
    auto Entity = SyncEntityForTable(Table);
    if (Key.isEmpty() || !Entity)
        return true;
    auto& Items = Found->second;
    if (progress) {
        progress->SetText2(QStringLiteral("Tabelle:") + u' ' + GetTableCaption(Table));
        progress->SetSubMax(int(Items.size()));
        progress->SetSubPosition(1);
    }
    ProcessMessages();
    try {
        MainConnection->BeginTrans();
    } catch (const std::exception& E) {
        LoseConnection(ExceptionText(E));
        return false;
    }
    std::set<QString> Touched;
    int Transferred = 0, Pos = 0;
    bool Cancelled = false;
    QElapsedTimer Shown;
    Shown.start();
    std::vector<TSyncItem*> Order;
    for (TSyncItem& Item : Items)
        Order.push_back(&Item);
    TLocalRows Chunk;
    std::vector<TFetchedEntity> Fetched;
    TFetchedEntity Unread;   // in place of a chunk whose reading failed
    // Shared with the background fetch. It must be declared before the future and the guard below,
    // so that it still exists while a fetch is running.
    std::atomic<bool> StopFetching{false};
    std::future<std::vector<TFetchedEntity>> NextFetch;
    // Starts reading the chunk at From in a thread of its own. With 600 items it starts at 0, 250
    // and 500; the call for 750 finds no keys and starts nothing. The table name and keys are
    // copied into the task, while the stop flag has to be passed as a reference to be the same
    // flag.
    auto FetchFrom = [&](size_t From) {
        QStringList Keys;
        for (size_t I = From; I < Order.size() && I < From + ChunkSize; ++I)
            Keys << Order[I]->Guid_nr.toString();
        if (!Keys.isEmpty())
            NextFetch = std::async(std::launch::async, FetchEntities, Table, Keys, std::cref(StopFetching));
    };
    // Ends the background fetch on every way out of the function. It is declared after the flag
    // and the future and therefore destroyed before them; setting the flag first limits the wait
    // to the requests already under way.
    struct TEndFetching {
        std::atomic<bool>& Stop;
        std::future<std::vector<TFetchedEntity>>& Next;
        ~TEndFetching()
        {
            Stop = true;
            if (Next.valid())
                Next.wait();
        }
    } EndFetching{StopFetching, NextFetch};
    FetchFrom(0);
    for (size_t Index = 0; Index < Order.size(); ++Index) {
        TSyncItem& Item = *Order[Index];
        const QString Nr = Item.Guid_nr.toString();
        ++Pos;
        if (progress) {
            // The window follows every row, redrawn at most every 50 ms.
            if (Shown.elapsed() >= 50 || Pos == 1 || Pos == int(Items.size())) {
                progress->SetSubText(QStringLiteral("Vergleiche Datensatz") + Format(QStringLiteral(" %d / %d"), Pos, int(Items.size()))
                                     + (Transferred > 0 ? QStringLiteral(" [") + QStringLiteral("Neu/Geändert") + Format(QStringLiteral(" = %d]"), Transferred) : QString()));
                progress->SetSubPosition(Pos);
                ProcessMessages();
                Shown.restart();
            }
            while (progress->IsPausing())
                ProcessMessages();
            if (progress->Cancel()
                && AskYesNoIcon(QStringLiteral("Wollen Sie die Synchronisation wirklich abbrechen?"), sTitle, QString(), 0, QString())) {
                Cancelled = true;
                break;
            }
        }
        Item.result = 0;
        try {
            if (!Heartbeat(false)) {
                HoldsServer();
                break;
            }
            // The old chunk is cleared before the next is taken: if that read throws, its rows
            // meet an empty list and are counted as unread, and are not written with entities of
            // the chunk before. The following fetch starts at once, so it runs while these rows
            // are written.
            if (Index % ChunkSize == 0) {
                Fetched.clear();
                Fetched = NextFetch.get();
                FetchFrom(Index + ChunkSize);
                Chunk = LocalRows(Table, Key, Order, Index);
            }
            TADODataSet* Row = Chunk.Rows.get();
            const auto At = Chunk.RecNo.find(Nr.toUpper());
            QString OldProject;
            // The project of an existing row is noted before the server's version overwrites it,
            // since the row may have moved to another project.
            if (At != Chunk.RecNo.end()) {
                Row->SetRecNo(At->second);
                if (IsProjectTable(Table) && Table != QLatin1String("projects"))
                    OldProject = Row->FieldByName(QStringLiteral("project_nr"))->AsString();
            } else {
                Row->Append();   // not here yet: a new row
            }
            // Position in the current chunk: item 260 is element 10 of the second one. Beyond the
            // end of what was fetched, the empty element takes its place and makes the row fail.
            const size_t InChunk = Index % ChunkSize;
            TFetchedEntity& F = InChunk < Fetched.size() ? Fetched[InChunk] : Unread;
            const TKLSyncOutcome Out = WriteFetchedRow(F, Row, Item.collision != 1, Table);
            // A skipped or failed row can leave the dataset in the middle of an insert or edit.
            // That has to be discarded before the loop moves to another record, or a half-filled
            // row could be left behind.
            if (Out.Result != TKLSyncResult::Written && (Row->State() == dsInsert || Row->State() == dsEdit))
                Row->Cancel();
            if (Out.Result == TKLSyncResult::Skipped)
                continue;
            if (Out.Result == TKLSyncResult::Failed) {
                ++Errors;
                RefusedRows << Format(QStringLiteral("%s %s: %s"), GetTableCaption(Table), Nr, Out.ErrorText);
                if (!WebServerAlive())
                    break;
                continue;
            }
            TDateTime Stamp = FromSeconds(Seconds(F.Entity->LastChange()));
            // The run's time is set on both sides for such a row, otherwise every further scan
            // would find it again.
            if (Stamp == 0) {
                Stamp = FRunUTC;
                const QString Set = QStringLiteral("update %1 set LastChange = %2 where %3 = ?");
                MainConnection->Execute(Set.arg(Table, Literal(MainConnection, Stamp), Key), {Nr});
                ExecOnServer(Set.arg(Table, SQLDateTimeLiteral(RESTServerDatabaseType, Stamp), Key), {Nr});
            }
            if (Table == QLatin1String("projects"))
                Touched.insert(Nr);
            else if (IsProjectTable(Table)) {
                // A stamp that the server moved from project A to project B changes the totals of
                // both, so the new and the former project are rebuilt.
                Touched.insert(Row->FieldByName(QStringLiteral("project_nr"))->AsString());
                if (!OldProject.isEmpty())
                    Touched.insert(OldProject);
            }
            NoteWritten(1, Stamp);
            Item.result = 1;
            ++Transferred;
            ++(Item.collision == 1 ? ResolvedItemCountServerEdit : ResolvedItemCountServerNew);
        } catch (const std::exception& E) {
            // The pending edit is discarded as above. An error in doing so is swallowed, because
            // the one that led here is the one to report.
            try {
                if (Chunk.Rows && (Chunk.Rows->State() == dsInsert || Chunk.Rows->State() == dsEdit))
                    Chunk.Rows->Cancel();
            } catch (const std::exception&) {
            }
            ++Errors;
            RefusedRows << Format(QStringLiteral("%s %s: %s"), GetTableCaption(Table), Nr, ExceptionText(E));
            // The failure may come from either side, so both are probed; the loop goes on only
            // when both still answer.
            if (!LocalAlive() || !WebServerAlive())
                break;
        }
    }
    // Rolling back undoes every row of this table, so the client never keeps a table that was cut
    // off in the middle. An error of the rollback itself adds nothing, as the connection is
    // already known to be lost.
    if (FConnectionLost) {
        try {
            MainConnection->RollbackTrans();
        } catch (const std::exception&) {
        }
        return false;
    }
    try {
        for (const QString& P : Touched)
            FRecalc[1].insert(P);
        // The totals are rebuilt before the commit, so the rows and the sums that depend on them
        // become visible together or not at all.
        if (IsProjectTable(Table))
            RecalcTotals(false, Touched);
        MainConnection->CommitTrans();
    } catch (const std::exception& E) {
        try {
            MainConnection->RollbackTrans();
        } catch (const std::exception&) {
        }
        LoseConnection(ExceptionText(E));
        return false;
    }
    return !Cancelled;
}

// Runs one transfer with the lists of the last scan: lock, log row, rights, tables in both
// directions, log entries, mark, end of the server's run. The order matters: nothing is written
// before the lock is held, and the mark comes last of the data because it declares everything
// before it as transferred.
bool TKLSync::DoSyncWebserver(QWidget* Parent)
{
    BeginWait();
    // The wait state ends with this object, on the early returns as well as at the end.
    struct TWait {
        ~TWait() { EndWait(); }
    } Wait;
    // The object can run more than once, so everything that the last run counted or noted is reset
    // before the first step that may fail.
    errors = 0;
    warnings = 0;
    RefusedRows.clear();
    KeptRows.clear();
    CutTexts.clear();
    FConnectionLost = false;
    FConnectionError.clear();
    FEarliestWritten = 0;
    FRecalc[0].clear();
    FRecalc[1].clear();
    for (int I = 0; I < 2; ++I)
        FRangeFirst[I] = FRangeLast[I] = 0;
    // Normally the lock is already held from before. If not, it is asked for once, without
    // waiting; failing that, the run ends like one with a lost connection and gives the lock's
    // error as its reason.
    if (FRunNr.isEmpty() && !CheckForActiveSyncsOnWebserver(0)) {
        errors = 1;
        FConnectionLost = true;
        FConnectionError = FLockError;
        return false;
    }
    const QString SyncRun_Nr = FRunNr;
    // One time for the whole run, at whole seconds, for rows without LastChange, so that both
    // sides get exactly the same value.
    FRunUTC = FromSeconds(Seconds(NowUTC()));
    if (!InsertRunLogRow(SyncRun_Nr))
        return false;

    bool Cancelled = false;
    try {
        // The rights must be known before the first table is sent, because each row of another
        // user is checked against them.
        ReadRunRights();
        if (HoldsServer())
            SendOwnPassword();
        Cancelled = TransferAllTables([&](int Direction, const QString& T) {
            return Direction == 0 ? SendTableToWebserver(Parent, SyncRun_Nr, warnings, errors, T)
                                  : FetchTableFromWebserver(Parent, SyncRun_Nr, warnings, errors, T);
        });
        // The client's log row gets the time range of the rows sent, the server's that of the rows
        // fetched. A range of 0 means that nothing moved in that direction, and a database without
        // these columns is left as it is.
        if (!FConnectionLost) {
            for (const auto& [Col, Value] : {std::pair{QStringLiteral("syncrangestart"), FRangeFirst[0]},
                                             std::pair{QStringLiteral("syncrangeend"), FRangeLast[0]}})
                if (Value > 0 && ColumnExists(QStringLiteral("syncruns"), Col, MainConnection))
                    MainConnection->Execute(QStringLiteral("update syncruns set %1 = %2 where SyncRun_Nr = ?").arg(Col, Literal(MainConnection, Value)), {SyncRun_Nr});
            for (const auto& [Col, Value] : {std::pair{QStringLiteral("syncrangestart"), FRangeFirst[1]},
                                             std::pair{QStringLiteral("syncrangeend"), FRangeLast[1]}})
                if (Value > 0 && RESTTableExists(QStringLiteral("syncruns"), Col))
                    ExecOnServer(QStringLiteral("update syncruns set %1 = %2 where SyncRun_Nr = ?").arg(Col, SQLDateTimeLiteral(RESTServerDatabaseType, Value)),
                                 {SyncRun_Nr});
            MainConnection->Execute(ReplaceSQLMacros(QStringLiteral("update syncruns set TimeEnd = :utcnow, Errors = ?, Warnings = ? where SyncRun_Nr = ?"),
                                                     DatabaseTypeOfConnection(MainConnection)),
                                    {errors, warnings, SyncRun_Nr});
        }
    } catch (const std::exception& E) {
        if (!FConnectionLost) {
            ++errors;
            RefusedRows << ExceptionText(E);
        }
    }
    // The mark may move only when nothing can have been missed: no error, no cancel, a complete
    // scan over all objects, and a range that begins no later than the old mark. With the mark at
    // Monday 08:00, a run over changes since Tuesday would leave Monday's edits out, so the mark
    // stays.
    const bool Whole = errors == 0 && !Cancelled && !FConnectionLost && FScanComplete && SyncObjects == AllSyncObjects
                       && FRangeStart <= FStoredMark;
    // The hold on the server is checked once more directly before the mark, since another run may
    // have taken over since the last table.
    if (Whole && HoldsServer())
        WriteWebMark();
    // Tested anew because writing the mark may itself have lost the connection.
    if (!FConnectionLost)
        NoteSettledPassword();
    // Reached after a lost connection too, so the end of the server's run is tried in every case
    // that got past the log row. The lists are used up after that; another run needs a new scan.
    EndServerRun(errors);
    cdsSyncItemsClient.clear();
    cdsSyncItemsServer.clear();
    return errors == 0;
}

// The account's mark in both databases: the scan's start less the allowed
// clock difference. A server that refuses it fails the run.
void TKLSync::WriteWebMark()
{
    // The server's mark is written first. If that throws, the client keeps its older mark and the
    // next run scans the same period again, which costs time but misses no row. LastSyncDateUTC
    // changes only after both are written.
    const TDateTime Mark = ScanMark(FScanStartUTC);
    try {
        ExecOnServer(QStringLiteral("update syncclients set LastSyncDate = %1 where SyncClient_Nr = ?").arg(SQLDateTimeLiteral(RESTServerDatabaseType, Mark)),
                     {SyncClient_Nr});
        MainConnection->Execute(QStringLiteral("update syncclients set LastSyncDate = %1 where SyncClient_Nr = ?").arg(Literal(MainConnection, Mark)),
                                {SyncClient_Nr});
        LastSyncDateUTC = Mark;
    } catch (const std::exception& E) {
        LoseConnection(ExceptionText(E));
    }
}

} // namespace kl
