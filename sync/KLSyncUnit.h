#pragma once
// The synchronisation of a notebook's client database with the firm's
// central database: one TKLSync object holds one run of one sync account
// (a row of syncclients): its settings (the INI text of the params column),
// the changes found on both sides, their collisions, the run lock on the
// server's syncruns and the transfer over a second connection.
//
// Rules the run keeps:
// - LastChange is the time of the edit and is compared at whole seconds; a
//   row changed on one side only is copied when the other side lacks it or
//   holds an older one; the collision mode decides only rows changed on both
//   (also at the same second, unless their fields agree).
// - The account's mark (syncclients.LastSyncDate) is the scan's start less
//   the allowed clock difference, set only by a run that transferred
//   without error everything changed since the previous mark.
// - The rights tables flow from the server to the clients only.
// - Each table is written to its target in one transaction; a lost
//   connection ends the run, leaving every table as it was or complete.

#include "rtl/DateUtils.h"
#include "timing/FormMain.h"   // TKLAfterSyncAction

#include <QString>
#include <QStringList>
#include <QAnyStringView>
#include <QStringView>

#include <deque>
#include <map>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class QTimer;
class QWidget;

namespace kl {

class IDZProgress;
struct TKLRESTHTTPClient;
class TADOConnection;
class TStringList;

enum TKLSyncMode : quint8 { smDirectory, smDatabase, smWebserver, smFTP, smEmail };
enum TCollisionMode : quint8 { cmNewer, cmTakeFromClient, cmTakeFromServer, cmAsk };
enum TKLSyncRange : quint8 {
    srLastSync, srLast60Minutes, srToday, srYesterday, sr2Days, sr3Days, sr4Days, sr5Days,
    sr6Days, sr7Days, sr14Days, srAll
};
enum TKLSyncObject : quint8 {
    soClients, soProjects, soClientContacts, soClientNotes, soTimestamps, soTasks, soHistory,
    soDocuments, soInvoices
};
// A set of TKLSyncObject: bit n for ordinal n.
using TKLSyncObjects = quint16;
constexpr TKLSyncObjects SyncObjectBit(TKLSyncObject O) { return TKLSyncObjects(1u << O); }
constexpr TKLSyncObjects AllSyncObjects = 0x01FF;

// True while a run transfers rows; the messaging, the to-do refresh and the
// time bar's display wait meanwhile.
extern bool SyncRunning;

// One changed row of one side.
struct TSyncItem {
    QAnyStringView Guid_nr;     // the row's key; its text is kept by the item list
    TDateTime LastChange = 0;   // UTC; 0 when the row has none
    int result = 0;             // 1 once transferred
    int collision = 0;          // 1 when the row changed on both sides
    QString project_nr;         // time stamps only
};
// The changed rows of one table of one side, in the order of their keys
// (compared in upper case). A scan adds its rows in any order and then
// calls Finish, which puts them in order; of two rows with the same key
// the one added last stays. The two sides' items are paired by one walk
// through both.
// A scan of many rows touches little memory and allocates nothing per
// row: the items lie in blocks that are never moved as the list grows,
// and the keys' texts in a few large blocks, a byte a character when the
// key is ASCII (as keys are).
class TSyncTableItems {
public:
    using iterator = std::deque<TSyncItem>::iterator;
    using const_iterator = std::deque<TSyncItem>::const_iterator;

    TSyncTableItems() = default;
    // The blocks go along, and with them what is left of the last one.
    TSyncTableItems(TSyncTableItems&& O)
        : FItems(std::move(O.FItems)), FKeys(std::move(O.FKeys)), FBlocks(std::move(O.FBlocks)),
          FFree(std::exchange(O.FFree, nullptr)), FLeft(std::exchange(O.FLeft, 0))
    {
    }
    TSyncTableItems& operator=(TSyncTableItems&& O) noexcept
    {
        FItems = std::move(O.FItems);
        FKeys = std::move(O.FKeys);
        FBlocks = std::move(O.FBlocks);
        FFree = std::exchange(O.FFree, nullptr);
        FLeft = std::exchange(O.FLeft, 0);
        return *this;
    }

    // Key as UTF-16, Latin-1 or UTF-8 text.
    void Add(QAnyStringView Key, TDateTime LastChange, const QString& Project = {});
    void Finish();

    size_t size() const { return FItems.size(); }
    bool empty() const { return FItems.empty(); }
    iterator begin() { return FItems.begin(); }
    iterator end() { return FItems.end(); }
    const_iterator begin() const { return FItems.begin(); }
    const_iterator end() const { return FItems.end(); }

    TSyncItem& operator[](size_t I) { return FItems[I]; }
    const TSyncItem& operator[](size_t I) const { return FItems[I]; }

    static constexpr size_t None = size_t(-1);
    // Visit(I, J) for each item I of this list in order, J being the item
    // of Other with the same key or None; stops when Visit returns false.
    template <class F>
    bool Match(const TSyncTableItems& Other, F&& Visit) const;
    // Removes the items whose flag is set (one flag per item).
    void Remove(const std::vector<bool>& Drop);

private:
    // A key's place in the order: its first characters packed into a
    // number, which decides most comparisons without the text, and its
    // upper-case text.
    struct TKey {
        quint64 Prefix;
        QAnyStringView Upper;
        // <0, 0 or >0 as this key comes before O, is the same or after it.
        int Compare(const TKey& O) const
        {
            if (Prefix != O.Prefix)
                return Prefix < O.Prefix ? -1 : 1;
            return QAnyStringView::compare(Upper, O.Upper);
        }
        bool operator<(const TKey& O) const { return Compare(O) < 0; }
    };
    // Text kept in the blocks; the view stays valid while the list lives.
    QLatin1StringView Keep(QLatin1StringView Text);
    QStringView Keep(QStringView Text);
    char* Room(size_t Bytes, size_t Align);

    std::deque<TSyncItem> FItems;
    std::deque<TKey> FKeys;   // FItems[i]'s key
    std::vector<std::unique_ptr<char[]>> FBlocks;
    char* FFree = nullptr;   // the unused rest of the last block
    size_t FLeft = 0;
};

template <class F>
bool TSyncTableItems::Match(const TSyncTableItems& Other, F&& Visit) const
{
    size_t J = 0;
    const size_t N = Other.FKeys.size();
    for (size_t I = 0; I < FKeys.size(); ++I) {
        const TKey& K = FKeys[I];
        int C = -1;
        while (J < N && (C = Other.FKeys[J].Compare(K)) < 0)
            ++J;
        if (!Visit(I, C == 0 ? J : None))
            return false;
    }
    return true;
}

// The changed rows of one side: table name (lower case) -> its items; a
// table without items has no entry.
using TSyncItemList = std::map<QString, TSyncTableItems>;
int SyncItemCount(const TSyncItemList& List);

// A collision that SolveCollisions decided: the row and whose version stays.
struct TSyncCollision {
    QString tablename, Guid_nr;
    QString label;   // what names the row on the client before the run
    bool ClientWon = false;
};

// One line of the summary's per-table counts.
struct TSyncTableTotals {
    QString tablename, tablenamedisplay;
    int clientcount = 0, servercount = 0, collisioncount = 0;
};

// The entity of the web server for a table of the synchronisation; nullptr
// for a table the web server does not carry (itemcategory, reminders).
class TKLObject;
std::unique_ptr<TKLObject> SyncEntityForTable(const QString& TableName);

// The key column of a table the synchronisation knows; for any other name
// an information message and "".
QString GetTableKeyField(const QString& TableName);
// Its caption; any other name unchanged.
QString GetTableCaption(const QString& TableName);
// The tables whose rows only the server hands out (users and their rights).
bool IsServerOwnedTable(const QString& TableName);
// LastSyncDate (UTC) of the active, live sync account of User_nr (empty:
// the logged-in user); 0 without one.
TDateTime GetLastSyncDate(const QString& User_nr = {});
// Lets the main window and the time bar see SyncRunning.
void InstallSyncRunningFlag();
// Notes in UserNr's accounts of this client database that he changed his
// password here, for the next run to send it; installed as the password
// dialogs' hook.
void NoteOwnPasswordChanged(const QString& UserNr);
void InstallSyncPasswordNote();

class TKLSync {
public:
    explicit TKLSync(const QString& MySyncClient_Nr);
    // Stores the settings into the account's params and lets the system sleep again.
    ~TKLSync();
    TKLSync(const TKLSync&) = delete;
    TKLSync& operator=(const TKLSync&) = delete;

    // The logind bus of the keep-awake inhibitor; empty: the system bus (tests set their own).
    static QString InhibitBusAddress;
    // How often a run that holds the server writes its heartbeat; a run
    // whose heartbeat is older than DeadAfterSeconds holds nothing.
    static int HeartbeatIntervalMs;
    static constexpr int DeadAfterSeconds = 45;
    // The keep-awake inhibitor is held.
    bool KeepsAwake() const;

    // --- fields
    QString clientdatabase_nr, serverdatabase_nr;
    std::unique_ptr<TADOConnection> adcServer;
    TKLRESTHTTPClient* idHttp = nullptr;   // the REST layer's client while the object lives
    IDZProgress* progress = nullptr;
    QWidget* parentform = nullptr;
    std::unique_ptr<TStringList> params;
    QString FParamsStored;   // params as the account's row holds them
    QStringList Tablenames;
    TKLSyncMode SyncMode = smDatabase;
    int ResolvedItemCountServerNew = 0, ResolvedItemCountServerEdit = 0;
    int ResolvedItemCountClientNew = 0, ResolvedItemCountClientEdit = 0;
    QString DatabaseConnectionString;
    QString DirectoryFolder;
    QString WebserverURL, WebserverUsername, WebserverPassword;
    int WebserverPort = 8090;
    bool WebserverLoginActive = true, WebserverCompress = true;
    QString WebserverProxyServer, WebserverProxyUsername, WebserverProxyPassword;
    int WebserverProxyPort = 0;
    bool WebserverProxyActive = false;
    TCollisionMode CollisionMode = cmNewer;
    TKLAfterSyncAction AfterSyncAction = asaNone;
    TKLAfterSyncAction DoAfterSyncAction = asaNone;
    TKLSyncObjects SyncObjects = AllSyncObjects;
    TSyncItemList cdsSyncItemsClient, cdsSyncItemsServer;
    std::set<QString> cdsSyncItemsRecalcProjectTotalsOnServer;
    QString user_nr;
    QString SyncClient_Nr;
    TDateTime LastSyncDateUTC = 0;
    quint8 SyncRange = 255;
    bool TransferUserRecordsOnly = false, AutoSolveCollisions = true;
    int errors = 0, warnings = 0;
    int totalclientcount = 0, totalservercount = 0, totalcollisioncount = 0;
    // The collisions of this scan that are decided, and the text that names
    // them (one line each, at most MaxLines, for the summary and the run's end).
    std::vector<TSyncCollision> SolvedCollisions;
    QString CollisionsText(int MaxLines) const;

    QString LastSyncDateString() const;
    TDateTime SyncRangeDateUTC() const;
    QString BuildServername() const;
    QString TranslateTablename(const QString& tablename) const { return GetTableCaption(tablename); }

    bool CheckServerConnectionDB(QWidget* Parent, bool ShowError);
    // The web server's system record and the account on its database;
    // returnmsg gets the server's information text when it answered.
    bool CheckServerConnectionWeb(QWidget* Parent, bool ShowError, QString& returnmsg);

    // The summary (true: the user started the run) and the configuration window (true: OK).
    bool ShowSummary();
    bool ShowConfig();

    // --- change scan and collisions
    bool FindAllChanges(QWidget* Parent, TDateTime LastSyncDateUTC_loc);
    bool FindAllChangesDB(QWidget* Parent, TDateTime LastSyncDateUTC_loc);
    bool FindChanges(const QString& TableName, bool Server, bool UserRecordsOnly, TDateTime LastSyncDateUTC_loc);
    bool FindAllChangesOnWebserver(QWidget* Parent, TDateTime LastSyncDateUTC_loc);
    bool FindChangesOnWebserver(const QString& TableName, bool UserRecordsOnly, TDateTime LastSyncDateUTC_loc);
    int MarkCollisions();
    bool SolveCollisions(QWidget* Parent, bool CreateProgress);
    // Takes the server's run lock (a syncruns row of this run that no
    // earlier active run blocks), waiting up to WaitSeconds.
    bool CheckForActiveSyncs(int WaitSeconds);
    bool CheckForActiveSyncsOnDB(int WaitSeconds);
    bool CheckForActiveSyncsOnWebserver(int WaitSeconds);
    void SyncItemsCalcTotals(QWidget* Parent, std::vector<TSyncTableTotals>& cs2, bool CreateProgress);
    void SyncItemsClearTotals(std::vector<TSyncTableTotals>& cs2);

    // --- the run
    bool DoSync(QWidget* Parent);
    bool DoSyncDatabase(QWidget* Parent);
    bool DoSyncWebserver(QWidget* Parent);

    // The rows that a target refused in the last run ("table key: reason").
    QStringList RefusedRows;
    // Other users' rows of the last run that this user may not change on
    // the server ("table key"): not sent, the server's stay as they are.
    QStringList KeptRows;
    // Texts of the last run that were longer than the target's column and
    // arrived cut to it ("table key: column (length, size)").
    QStringList CutTexts;

private:
    void KeepServerRow(const QString& Table, const QString& Key);
    QString KeptRowsText() const;
    void NoteCutText(const QString& Table, const QString& Key, const QString& Column);
    QString CutTextsText() const;
    struct TKeepAwake;
    struct TServerChannel;
    struct TTableTransfer;   // one table's rows over the second connection
    TServerChannel ServerChannel();
    bool WaitForServerLock(int WaitSeconds, const TServerChannel& Channel);
    bool CheckWebAccount(QWidget* Parent);
    bool SendTableToWebserver(QWidget* Parent, const QString& SyncRun_Nr, int& warnings, int& errors, const QString& TableName);
    bool FetchTableFromWebserver(QWidget* Parent, const QString& SyncRun_Nr, int& warnings, int& errors, const QString& TableName);
    void NoteWritten(int Direction, TDateTime Stamp);
    bool WebServerAlive();
    bool LocalAlive();
    void WriteWebMark();
    void ReadSettings();
    void WriteSettings();
    QString TakeAccountSecret(const QString& Section, const QString& Key);
    void PutAccountSecret(const QString& Section, const QString& Key, const QString& Plain);
    void BuildTableList();
    TCollisionMode EffectiveCollisionMode() const;
    // The start of the previous run's scan (whole seconds), 0 without a mark.
    qint64 PreviousScanStart() const;
    // Of the keys of Table whose rows both sides changed at the same second,
    // those (upper case) whose fields differ or could not be read. A pair
    // of a second before the previous scan's start is one version of the
    // row, which that run saw on both sides: its fields are not read.
    std::set<QString> DifferingRows(const QString& Table, const QStringList& Keys);
    std::set<QString> DifferingRowsOnWebserver(const QString& Table, const QStringList& Keys);
    std::set<QString> DifferingAtTheSameSecond(const QString& Table, const TSyncTableItems& Client, const TSyncTableItems& Server);
    // Of the pairs that Which picks (client item I, server item J), the keys
    // (upper case) whose rows differ, as DifferingRows tells them.
    std::set<QString> DifferingPairs(const QString& Table, const TSyncTableItems& Client, const TSyncTableItems& Server,
                                     const std::function<bool(size_t I, size_t J)>& Which);
    // Which items of one table's pairs leave the lists: a rule sets
    // Drop.Client[I] and Drop.Server[J] for the pair of client item I and
    // server item J.
    struct TPairDrops {
        std::vector<bool> Client, Server;
    };
    using TPairRule = std::function<void(size_t I, size_t J, TPairDrops& Drop)>;
    // One walk over the tables both lists hold: RuleOf gives each table's
    // rule (an empty one leaves the table as it is); the marked items
    // leave, and a table left with no items leaves its list.
    void DropPairs(const std::function<TPairRule(const QString& Table, TSyncTableItems& Client, TSyncTableItems& Server)>& RuleOf);
    // Takes the rows that are the same on both sides (same second, same
    // fields) out of both lists; the collisions left.
    int DropSameRows();
    // A pair of which one side is older than the previous scan's start and
    // the other newer: the old side came into this scan only through the
    // overlap of the two scans, only the other side changed the row since.
    // The old side leaves the lists; the collisions left. The rights
    // tables keep the server's row (ServerOwnedPairRule).
    int DropOverlapPairs();
    TPairRule ServerOwnedPairRule(const QString& Table, TSyncTableItems& Client, TSyncTableItems& Server, qint64 Since);
    bool CheckServerPeer(QWidget* Parent);
    bool CheckServerAccount(QWidget* Parent);
    TDateTime ServerScanStart(TDateTime RangeStart);
    bool TransferTable(QWidget* Parent, const QString& SyncRun_Nr, int Direction, int& warnings, int& errors,
                       const QString& TableName);
    bool TransferSystemRow();
    // The users rows are the server's, but the logged-in user changes his
    // password on the client: that hash (and the flag that asked for it)
    // goes up when he changed it here since the last run and the server's
    // was not reset after that, and only when the account is his on the
    // server.
    void SendOwnPassword();
    // After a run: the password that both sides now hold, as the base
    // against which the next run tells a reset on the server.
    void NoteSettledPassword();
    bool AccountIsUsersOnServer(const TServerChannel& Channel);
    // The session user's admin flag and rights for other users' rows, as
    // the server holds them; a row of another user's (a stamp, a history
    // entry, a task) goes up only when they allow the user to change it
    // there. UserNr and CreatorNr are the row's owner columns on one side
    // (CreatorNr counts for tasks only); an empty owner counts as the
    // user's own.
    void ReadRunRights();
    bool MaySendRowOf(const QString& Table, const QString& UserNr, const QString& CreatorNr) const;
    // The run's log row in the local database; without it the run does not
    // start (errors 1, the server's run ended).
    bool InsertRunLogRow(const QString& SyncRun_Nr);
    // Both directions over the tables, client to server first (the server's
    // own tables are not sent). Transfer moves one table; false stops the
    // run. True when the run was stopped without a lost connection.
    bool TransferAllTables(const std::function<bool(int Direction, const QString& Table)>& Transfer);
    int CollectRecalcProjects();
    void RecalcTotals(bool OnServer, const std::set<QString>& Projects);
    // Writes the heartbeat of the run that holds the server (at most once an
    // interval unless forced) and tells whether the run still holds it:
    // another run ends ours once our heartbeat is old.
    bool Heartbeat(bool Force);
    // Before the run writes: false (and the run stops as with a lost
    // connection) when another run took the server over.
    bool HoldsServer();
    void StartHeartbeatTimer();
    // The run that blocks ours, as the wait and its end tell it.
    QString LockHolderText(const QVariantList& Row, bool OwnAccount) const;
    void EndServerRun(int Errors);
    bool ServerAnswers();
    bool ConnectionsAlive();
    void LoseConnection(const QString& Why);
    void FreeProgress();

    std::unique_ptr<TKeepAwake> FKeepAwake;
    // The REST layer's client while this object lives, and what it replaced.
    std::unique_ptr<TKLRESTHTTPClient> FSavedHTTPClient;
    QString FSavedBaseURL;
    QString FLockError;               // why the server's run lock could not be asked for
    std::unique_ptr<IDZProgress> FOwnProgress;
    TDateTime FStoredMark = 0;        // the account's LastSyncDate when the scan began
    TDateTime FScanStartUTC = 0;
    TDateTime FRangeStart = 0;
    bool FScanComplete = false;       // the last scan covered every table
    QString FRunNr;                   // the server syncruns row of the lock; empty when none is held
    qint64 FLastHeartbeatMs = 0;
    bool FLockLost = false;           // another run ended ours
    bool FInHeartbeat = false;
    QString FLockHolder;              // who held the server when the wait gave up
    std::unique_ptr<QTimer> FHeartbeatTimer;
    // In database mode, the heartbeat's own connection to the server: the
    // run's one writes each table in a transaction that hides what it writes
    // until the table is complete.
    std::unique_ptr<TADOConnection> FLockConnection;
    TDateTime FRunUTC = 0;
    TDateTime FEarliestWritten = 0;   // the earliest LastChange this run wrote to the server
    TDateTime FRangeFirst[2] = {0, 0}, FRangeLast[2] = {0, 0};
    bool FConnectionLost = false;
    QString FConnectionError;
    std::set<QString> FRecalc[2];     // projects whose totals the target of a direction rebuilt
    bool FRunAdmin = false;           // the session user's rights on the server
    std::set<QString> FRunRights;
};

} // namespace kl
