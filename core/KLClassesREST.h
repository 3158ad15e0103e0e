#pragma once
// The web server's protocol, client side: the response record, the base
// address of every request, and the texts the requests carry (the SQL with
// its bound values written in as literals, the "sqlselect"/"sqlcommand"
// objects and the commands, all written by a JSON writer so that quotes in
// the values stay valid JSON).

#include "base/KLIncludes.h"   // TKLPriority, TdzKLTreeTodoTaskState
#include "base/dzDb.h"         // TADODatabaseType
#include "core/KLClassesNEW.h"
#include "net/NetTransfer.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariantList>

#include <map>
#include <memory>

namespace kl {

class TStringList;

struct TKLAPIRESTResponse {
    int errorcode = 0;
    QString errortext;
    int statuscode = 0;        // also the HTTP status of a refused request
    QString statustext;
    QString return_;   // the server's "return" member
    void Reset() { *this = TKLAPIRESTResponse(); }
};

// Fills the record from a JSON object with the members errorcode,
// errortext, statuscode, statustext and return; errorcode 5 for text that
// is not a JSON object.
void ParseRESTResponse(const QString& Text, TKLAPIRESTResponse& Response);

// "<address>:<port>/". An address without scheme gets "https://"; one that
// names http or https keeps it; "http://" alone is taken as it is.
QString BuildRESTBaseURL(const QString& ServerUrl, int Port);

// The SQL text with each "?" outside quoted text replaced by the literal of
// its value in the server's dialect: NULL, 1/0 for Booleans, numbers with
// ".", texts in single quotes with quotes (and on MySQL backslashes)
// doubled, date-times (QDateTime) as the dialect's date-time literal. A
// count of "?" that differs from the count of values raises EDatabaseError.
QString RESTSQLWithLiterals(const QString& SQL, const QVariantList& Params, TADODatabaseType Dialect);

// {"sqlselect":"<SQL>"} and {"sqlcommand":"<SQL>"}, compact.
QString RESTSelectJSON(const QString& SQL);
QString RESTCommandJSON(const QString& SQL);

// ------------------------------------------------------------ the HTTP client

// The connection every request uses: proxy, basic authentication, the
// trusted certificates. Replies may come compressed (gzip, deflate).
// A reply may be at most MaxReceiveBytes long (also after decoding) and
// must keep coming: fewer than MinBytesPerSecond over ReadTimeoutMs ends it.
struct TKLRESTHTTPClient {
    static constexpr int DefaultReplyMaxSizeMB = 512;
    static constexpr int DefaultReplyStallSeconds = 60;
    static constexpr int ReplyMinBytesPerSecond = 128;
    TKLRESTHTTPClient();
    TNetOptions Options;
    bool Compress = false;
    // 1..9: every connection is one zlib stream per direction at this level
    // (below TLS); the server must speak the same. 0: plain.
    int CompressionLevel = 0;
};

// The one client of the requests below; while it is empty every request
// raises "BaseIdHTTP is nil".
extern std::unique_ptr<TKLRESTHTTPClient> RESTHTTPClient;
// "<address>:<port>/", the start of every request URL.
extern QString RESTBaseURL;

// A new client with the connection settings of IniFileName applied.
std::unique_ptr<TKLRESTHTTPClient> CreateRESTHTTPClient(bool Compress, const QString& IniFileName);
// Section "Connection" of the ini file: server address and port (the
// Intranet or the Internet pair, giving RESTBaseURL), basic authentication
// when "LoginActive" and a user name are set, the proxy when "ProxyActive",
// and "CAFile", a PEM file of certificates trusted beside the system's
// store; "ReplyMaxSize" (MB) and "ReplyStallTimeout" (seconds) limit the
// replies (a value outside 1..65536 and 1..3600 gives the default).
// Passwords are stored scrambled. False when the file does not exist.
bool ApplyRESTConnectionSettings(TKLRESTHTTPClient* HTTP, const QString& IniFileName, bool Intranet);

// ------------------------------------------------------------ the requests
// Resource is an entity's Objectname, Key a GUID in any of its forms (sent
// as 32 hex digits). Each request first resets the response, except
// RESTReport. Transport errors, HTTP error replies and replies that are not
// JSON give errorcode 5 with the message; RESTPostUpdate instead reports an
// HTTP error reply by status code and body and raises on other errors.

void RESTDelete(const QString& Resource, const QString& Key, TKLAPIRESTResponse& Response);
void RESTPostUpdate(const QString& Resource, const QString& Key, const TStringList& Params,
                    TKLAPIRESTResponse& Response);
void RESTPostAdd(const QString& Resource, const QString& Key, const TStringList& Params,
                 TKLAPIRESTResponse& Response);
void RESTGet(const QString& Resource, const QString& Key, QString& Text, TKLAPIRESTResponse& Response);
// JSON is Undefined unless the reply parsed.
void RESTList(const QString& Resource, QJsonValue& JSON, const QString& Filter, TKLAPIRESTResponse& Response);
void RESTReport(QJsonValue& JSON, const QString& Text, TKLAPIRESTResponse& Response);
void RESTCommand(QJsonValue& JSON, const QString& Text, TKLAPIRESTResponse& Response);
void RESTLogin(QJsonValue& JSON, const QString& Text, TKLAPIRESTResponse& Response);

// The command and login texts: a JSON object {"<Outer>":{"commandtype":N,
// "<name>":"<Text64 of value>",…}} in the order given, compact.
QString RESTCommandText(const char* Outer, int CommandType, const QList<QPair<QString, QString>>& Members);

// ------------------------------------------------------------ entity clients

// The generic operations on an entity, for TKLRESTClientSide.
TKLAPIRESTResponse RESTClientGet(TKLObject& Object, bool& IsReading, const QString& auuid);
TKLAPIRESTResponse RESTClientUpdate(TKLObject& Object, const QString& auuid);
TKLAPIRESTResponse RESTClientDelete(TKLObject& Object, const QString& auuid);
TKLAPIRESTResponse RESTClientAdd(TKLObject& Object);
// The list reply of the entity's resource: per element its key (the
// Text64-decoded member named by the primary key) and the element. Raises
// with errortext when the request failed, and when the reply is not an
// array or an element has no key. False when no JSON came.
bool RESTClientListElements(const TKLObject& Object, const QString& filter,
                            std::vector<std::pair<QString, QJsonObject>>& Elements);

// What one entity transfer of the synchronisation did: written, left
// alone by the date comparison, or failed (ErrorText says why).
enum class TKLSyncResult { Written, Skipped, Failed };
struct TKLSyncOutcome {
    TKLSyncResult Result = TKLSyncResult::Failed;
    QString ErrorText;
};
// The current row of ds into Object and to the server. The row is sent only
// after the server's entity was read or the server answered that the key
// does not exist (HTTP 404): any other failed read fails the transfer, so
// that a newer row of the server is never overwritten unseen. With
// CheckLastChange a row not changed after the server's entity is skipped (a
// row without lastchange always counts as later).
TKLSyncOutcome RESTSyncFromDataset(TKLObject& Object, TDataSet* ds, const QString& guid_nr, bool CheckLastChange);
// The server's entity into the current row of ds (appended when ds is
// empty); with CheckLastChange only over a row changed before it (a server
// entity without lastchange always writes).
TKLSyncOutcome RESTSyncToDataset(TKLObject& Object, TDataSet* ds, const QString& guid_nr, bool CheckLastChange);

template <class C>
using TKLRESTClientList = std::map<QString, std::unique_ptr<C>>;

// The client of one entity of type T on the web server.
template <class T>
class TKLRESTClientSide {
public:
    TKLRESTClientSide() : klobject(std::make_unique<T>()) {}
    explicit TKLRESTClientSide(const QString& Auuid) : TKLRESTClientSide() { klobject->SetUUID(Auuid); }
    virtual ~TKLRESTClientSide() = default;
    TKLRESTClientSide(const TKLRESTClientSide&) = delete;
    TKLRESTClientSide& operator=(const TKLRESTClientSide&) = delete;

    // Create(Auuid, AParent): a new client kept by AParent under Auuid.
    static TKLRESTClientSide* Create(const QString& Auuid, TKLRESTClientList<TKLRESTClientSide>& AParent)
    {
        auto& Slot = AParent[Auuid];
        Slot = std::make_unique<TKLRESTClientSide>(Auuid);
        return Slot.get();
    }

    void clear() { klobject->Clear(); }
    TKLAPIRESTResponse get(const QString& auuid = QString()) { return RESTClientGet(*klobject, IsReading, auuid); }
    TKLAPIRESTResponse update(const QString& auuid = QString()) { return RESTClientUpdate(*klobject, auuid); }
    TKLAPIRESTResponse delete_(const QString& auuid = QString()) { return RESTClientDelete(*klobject, auuid); }
    TKLAPIRESTResponse add() { return RESTClientAdd(*klobject); }

    // The caller owns the dictionary; nullptr when no JSON came.
    std::unique_ptr<TKLRESTClientList<TKLRESTClientSide>> List(const QString& filter = QString())
    {
        std::vector<std::pair<QString, QJsonObject>> Elements;
        if (!RESTClientListElements(*klobject, filter, Elements))
            return nullptr;
        auto Result = std::make_unique<TKLRESTClientList<TKLRESTClientSide>>();
        for (const auto& [Key, Element] : Elements) {
            TKLRESTClientSide* C = Create(Key, *Result);
            ReadListFieldsFromJSON(Element, *C->klobject->DataTypeInfo, C->klobject->DataFields);
        }
        return Result;
    }

    // The current row of ds to the server: the entity is read from the
    // server (a missing one starts from its key alone), takes the row (with
    // CheckLastChange only a row changed after the server's entity) and is
    // written back; true when the server took it.
    static bool SyncFromDataset(TDataSet* ds, const QString& guid_nr, bool CheckLastChange)
    {
        T Object;
        return RESTSyncFromDataset(Object, ds, guid_nr, CheckLastChange).Result == TKLSyncResult::Written;
    }
    // The server's entity into the current row of ds (a new row when ds is
    // empty); with CheckLastChange only over a row changed before it.
    static bool SyncToDataset(TDataSet* ds, const QString& guid_nr, bool CheckLastChange)
    {
        T Object;
        return RESTSyncToDataset(Object, ds, guid_nr, CheckLastChange).Result == TKLSyncResult::Written;
    }

    std::unique_ptr<T> klobject;
    bool IsReading = false;
};

class TKLRESTClientSideTask : public TKLRESTClientSide<TKLObjectTask> {
public:
    using TKLRESTClientSide::TKLRESTClientSide;
    static TKLAPIRESTResponse SetTaskstate(const QString& auuid, TdzKLTreeTodoTaskState taskstate,
                                           const QString& taskstatecomment, TDateTime adatedone);
    static TKLAPIRESTResponse SetPriority(const QString& auuid, TKLPriority priority);
    static TKLAPIRESTResponse SetProgress(const QString& auuid, int progress);
    static TKLAPIRESTResponse SetCategory(const QString& auuid, const QString& category_nr);
    static TKLAPIRESTResponse SetUser(const QString& auuid, const QString& user_nr);
};

class TKLRESTClientSideDocument : public TKLRESTClientSide<TKLObjectDocument> {
public:
    using TKLRESTClientSide::TKLRESTClientSide;
    // A document-project link to the project and client, created by the
    // logged-in user; true when the server took it.
    bool AddLink(const QString& client_nr, const QString& project_nr);
    // Writes the content into a new folder of its own in the temporary
    // folder, under `filename`, and opens it with the desktop (documents
    // only, no programs); what ShellOpen gives. A `filename` that is not a
    // plain file name (a folder part, "/" or "\", "." or "..") writes nothing
    // and gives false.
    bool OpenFile();
    // The decoded content must have exactly the stored `filesize`: more is
    // not written at all (decompression stops there), and either way the
    // call raises and leaves no file.
    bool WriteFileContentToFile(const QString& fname);
    bool ReadFileContentFromFile(const QString& fname);
};

class TKLRESTClientSideProject : public TKLRESTClientSide<TKLObjectProject> {
public:
    using TKLRESTClientSide::TKLRESTClientSide;
    static TKLAPIRESTResponse RecalcTotals(const QString& project_nr);
    static TKLAPIRESTResponse StartProject(const QString& project_nr, const QString& user_nr, const QString& comment);
    static TKLAPIRESTResponse StopCurrentProject(const QString& user_nr, const QString& comment);
    static TKLAPIRESTResponse PauseCurrentProject(const QString& user_nr, const QString& comment);
};

class TKLRESTClientSideLogin : public TKLRESTClientSide<TKLObjectLogin> {
public:
    using TKLRESTClientSide::TKLRESTClientSide;
    TKLAPIRESTResponse GetToken(const QString& username, const QString& password, const QString& chk);
    static TKLAPIRESTResponse CheckToken(const QString& logintoken_nr);
    static TKLAPIRESTResponse RemoveToken(const QString& logintoken_nr);
};

class TKLRESTClientSideSystem : public TKLRESTClientSide<TKLObjectSystem> {
public:
    using TKLRESTClientSide::TKLRESTClientSide;
    QString BuildReturnMessage() const;
};

} // namespace kl
