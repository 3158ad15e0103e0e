/*
 * Synchronises the local database with a server database in both directions, judging rows by their
 * LastChange. A scan gathers the changed keys of both sides into sorted lists, pairs them, drops
 * pairs that are no conflict and settles the rest by the collision mode. A run then enters a lock
 * row in the server's syncruns, keeps it alive with a heartbeat and moves the lists table by
 * table, each in one transaction of the target. The account's mark moves on after a whole run
 * without errors, so DoSync transfers nothing of an unfinished scan.
 */
#include "sync/KLSyncUnit.h"

#include "base/dzString.h"
#include "sync/KLSyncUnitDetail.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "base/dzSettings.h"
#include "base/dzSystemInfo.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzHint.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsPatchlevel.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsREST.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLUserSecrets.h"
#include "timing/FormChangePassword.h"
#include "timing/FormMain.h"
#include "timing/KLTimestampOps.h"

#include "ado/ADODB.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace kl {

// Set for the length of DoSync by its TRunningFlag, also when that leaves early or by an
// exception; the main window reads it through the hook that InstallSyncRunningFlag fills.
bool SyncRunning = false;
QString TKLSync::InhibitBusAddress;
// Serves twice: as the period of the heartbeat timer and as the least gap between two unforced
// heartbeats. It has to stay well below DeadAfterSeconds, or other programs would take a live
// run's row for dead and end it.
int TKLSync::HeartbeatIntervalMs = 10 * 1000;

namespace syncdetail {

const QString sTitle = QStringLiteral("Synchronisation");
const QString sAdmin = QStringLiteral("Bitte wenden Sie sich an Ihren Administrator.");
const QString sConnectFailed = QStringLiteral("Fehler bei Verbindungsaufbau mit der Serverdatenbank.");
const QString sSameDatabase = QStringLiteral("Client und Serververbindung dürfen nicht auf die selbe Datenbank zeigen.");
const QString sOwnAccountSQL = QStringLiteral("select count(*) as anzahl from syncclients where SyncClient_Nr = ? and user_nr = ? "
                                               "and storniert is null and IsActive <> 0");
// Stored secrets carry this mark before their scrambled form; a text
// without it is an older plain one.
const QString sScrambledMark = QStringLiteral("enc:");
// Applies to syncruns rows without a heartbeat only; a row that has one is judged by
// DeadAfterSeconds instead.
constexpr int LockMinutes = 30;

// A loop over many rows shows its figures and lets events in a few times a
// second, not for every row: the first and the last row always.
class TProgressPace {
public:
    static constexpr qint64 IntervalMs = 50;
    // Call it once for each row with Pos counted from 1; true means that this row's figures are to
    // be shown now. The clock starts with the first call, so an object made early loses nothing.
    bool Due(qint64 Pos, qint64 Total);

private:
    QElapsedTimer FClock;
    qint64 FLast = 0;
};

// The SQLite handle behind a connection (opened when closed); nullptr for
// any other database.
sqlite3* SQLiteHandle(TADOConnection* C);

// The UTF-8 text T of N bytes, in Text (which the view shows).
QStringView Utf8Text(const char* T, qsizetype N, QString& Text);

// A read straight through sqlite3, its texts bound in order; errors throw.
class TSQLiteRead {
public:
    TSQLiteRead(sqlite3* Db, const QString& SQL, const QVariantList& Params);
    ~TSQLiteRead();
    TSQLiteRead(const TSQLiteRead&) = delete;
    TSQLiteRead& operator=(const TSQLiteRead&) = delete;
    bool Next();
    // A column of the current row; the text is valid until the next row.
    QStringView Text(int Column) const;
    // The same as SQLite keeps it (UTF-8), with no text made of it.
    QUtf8StringView Utf8(int Column) const;
    qint64 Int(int Column) const;
    // A date-time column as whole seconds since 1899-12-30, as SQLite's
    // julianday() reckons them (rounded); 0 when it is NULL.
    qint64 Seconds(int Column);

private:
    [[noreturn]] void Fail() const;
    sqlite3* FDb;
    sqlite3_stmt* FStatement = nullptr;
    // A buffer for each column, so that the views of two columns of one row can be held side by
    // side. It is mutable because Text() is const and still has to widen the bytes somewhere.
    mutable std::vector<QString> FTexts;   // each column's text of the current row
    sqlite3_stmt* FJulian = nullptr;        // julianday() of a value not in the stored form
};

struct TTableInfo {
    const char* Name;
    const char* Key;
    const char* Caption;
};

// The tables a sync knows. FindTable lower-cases what it looks up, so names here must be
// lower-case. Name and key go unquoted into the SQL of the scan and the transfer, which is why
// both take them from this list; a table that is not in it is neither scanned nor moved.
const TTableInfo Tables[] = {
    {"projects", "project_nr", "Projekte"}, {"todo", "todo_nr", "Aufgaben"}, {"system", "system_nr", "System"},
    {"times", "times_nr", "Zeitstempel"}, {"users", "user_nr", "Benutzer"}, {"clients", "client_nr", "Kunden"},
    {"contacts", "contact_nr", "Kontakte"}, {"notes", "note_nr", "Kundennotizen"},
    {"projectprogress", "projectprogress_nr", "Projektfortschritt"}, {"projecttypes", "projecttype_nr", "Projekttypen"},
    {"history", "history_nr", "Historie"}, {"userprojects", "userproject_nr", "Projektzuordnungen"},
    {"workgroups", "workgroup_nr", "Arbeitsgruppen"}, {"workgroupusers", "workgroupuser_nr", "Arbeitsgruppenzuordnungen"},
    {"usergroups", "usergroup_nr", "Rechtegruppen"}, {"usergrouprights", "usergroupright_nr", "Rechtezuweisungen"},
    {"userusergroups", "userusergroup_nr", "Rechtegruppenzuordnungen"}, {"templates", "template_nr", "Vorlagen"},
    {"templategroups", "templategroup_nr", "Vorlagengruppen"}, {"textphrases", "textphrase_nr", "Textbausteine"},
    {"itemcategory", "itemcategory_nr", "Leistungskategorien"}, {"itemunits", "itemunit_nr", "Einheiten"},
    {"catalogitems", "catalogitem_nr", "Leistungskatalogeinträge"}, {"projectitems", "projectitem_nr", "Projektleistungen"},
    {"invoiceitems", "invoiceitem_nr", "Rechnungsposten"}, {"invoices", "invoice_nr", "Rechnungen"},
    {"reminders", "reminder_nr", "Erinnerungen"}, {"clientselection", "clientselection_nr", "Kundenauswahlen"},
    {"documentfolders", "documentfolder_nr", "Dokumentordner"}, {"documents", "document_nr", "Dokumente"},
    {"documentprojects", "documentproject_nr", "Dokumentzuordnungen"},
    {"clientcategory", "clientcategory_nr", "Kundenkategorien"},
    {"clientclientcategory", "clientclientcategory_nr", "Kundenkategoriezuordnungen"}, {"reports", "report_nr", "Berichte"},
    {"reportreportgroups", "reportreportgroup_nr", "Berichtsgruppenzuordnungen"},
    {"reportgroups", "reportgroup_nr", "Berichtsgruppen"}, {"reportworkgroups", "reportworkgroup_nr", "reportworkgroups"},
    {"todocategory", "todocategory_nr", "Aufgabenkategorien"}, {"messaging", "messaging_nr", "Interne Nachrichten"},
    {"rights", "right_nr", "Rechte"},
};

const TTableInfo* FindTable(const QString& TableName)
{
    const QString Lower = TableName.toLower();
    for (const TTableInfo& T : Tables)
        if (Lower == QLatin1String(T.Name))
            return &T;
    return nullptr;
}

// Times are compared as whole seconds because a fraction of a day is rarely exact in binary and
// databases keep different precisions. Rounding to the nearest second makes 1.5 days 129600, and a
// value a hair below still gives the same. Zero and negative dates become 0, the value for no
// date.
qint64 Seconds(TDateTime D)
{
    return D <= 0 ? 0 : qint64(std::llround(D * double(SecsPerDay)));
}

// The inverse of Seconds for whole seconds: 129600 gives 1.5. A time sent through both has lost
// its milliseconds, so the same stamp reads alike on both databases.
TDateTime FromSeconds(qint64 S)
{
    return double(S) / double(SecsPerDay);
}

// The LastSyncDate that a run leaves behind: the scan's start less the allowed clock difference,
// rounded down to a second. With 90 seconds allowed, a scan begun at 12:00:00.7 leaves 11:58:30,
// so a row stamped by a clock that runs up to 90 seconds late is still found next time.
// PreviousScanStart adds the same margin back.
TDateTime ScanMark(TDateTime ScanStart)
{
    const TDateTime Mark = ScanStart - qMax(0, AllowedClockDifference()) * OneSecond;
    return Mark <= 0 ? 0 : FromSeconds(qint64(std::floor(Mark * double(SecsPerDay))));
}

// A date-time column as UTC; a text form (SQLite expressions) is parsed.
TDateTime FieldDateTime(const TField* F)
{
    if (!F || F->IsNull())
        return 0;
    switch (F->DataType()) {
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        return F->AsDateTime();
    default:
        break;
    }
    const QString T = F->AsString().trimmed();
    // The first 19 characters hold the date and time to the second; a fraction or zone behind them
    // would make the parse fail and is cut off.
    QDateTime Q = QDateTime::fromString(T.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!Q.isValid())
        Q = QDateTime::fromString(T.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!Q.isValid())
        return 0;
    const QDate D = Q.date();
    const QTime Tm = Q.time();
    return EncodeDateTime(D.year(), D.month(), D.day(), Tm.hour(), Tm.minute(), Tm.second(), 0);
}

// The current UTC time and a time LockMinutes back, by the database's own clock.
QString ServerNowSQL(TADODatabaseType T)
{
    switch (T) {
    case adtMySQL: return QStringLiteral("UTC_TIMESTAMP()");
    case adtSQLite: return QStringLiteral("datetime('now')");
    case adtMSSQL: case adtMSSQLCS: return QStringLiteral("GETUTCDATE()");
    default: return QStringLiteral("CURRENT_TIMESTAMP");
    }
}

QString ServerLockCutoffSQL(TADODatabaseType T)
{
    switch (T) {
    case adtMySQL: return QStringLiteral("(UTC_TIMESTAMP() - INTERVAL %1 MINUTE)").arg(LockMinutes);
    case adtSQLite: return QStringLiteral("datetime('now', '-%1 minutes')").arg(LockMinutes);
    case adtMSSQL: case adtMSSQLCS: return QStringLiteral("DATEADD(minute, -%1, GETUTCDATE())").arg(LockMinutes);
    default: return QStringLiteral("CURRENT_TIMESTAMP");
    }
}

QString ServerSecondsAgoSQL(TADODatabaseType T, int Seconds)
{
    switch (T) {
    case adtMySQL: return QStringLiteral("(UTC_TIMESTAMP() - INTERVAL %1 SECOND)").arg(Seconds);
    case adtSQLite: return QStringLiteral("datetime('now', '-%1 seconds')").arg(Seconds);
    case adtMSSQL: case adtMSSQLCS: return QStringLiteral("DATEADD(second, -%1, GETUTCDATE())").arg(Seconds);
    default: return QStringLiteral("CURRENT_TIMESTAMP");
    }
}

// A syncruns row (Alias with its dot, or empty) of a run that holds the
// server: unfinished and with a fresh heartbeat. A row without one comes
// from a program that writes none: it holds the server for the lock's
// 30 minutes after its start.
QString LiveRunSQL(TADODatabaseType T, const QString& Alias)
{
    // The three texts are put in by one call of arg, in a single pass. Chained calls would search
    // the text already put in for further place marks.
    return QStringLiteral("(%1timeend is null and (%1heartbeat >= %2 or (%1heartbeat is null and %1timestart >= %3)))")
        .arg(Alias, ServerSecondsAgoSQL(T, TKLSync::DeadAfterSeconds), ServerLockCutoffSQL(T));
}

// Opens a dataset whose parameters are bound by position. A statement that fails throws, so
// callers stand in a try block or let the error travel up to one. The caller owns the dataset and
// must let go of it before the connection goes.
std::unique_ptr<TADODataSet> Query(TADOConnection* C, const QString& SQL, const QVariantList& Params)
{
    auto D = std::make_unique<TADODataSet>();
    D->SetConnection(C);
    D->SetCommandText(SQL);
    if (!Params.isEmpty())
        D->Parameters().AddValues(Params);
    D->Open();
    return D;
}

// No row, no column and NULL all come back as an invalid QVariant, which reads as 0 or as an empty
// text. The checks of the server rely on it: a count that cannot be found is treated like a count
// of 0 and refuses.
QVariant FirstValue(TADOConnection* C, const QString& SQL, const QVariantList& Params)
{
    auto D = Query(C, SQL, Params);
    if (D->Eof() || D->FieldCount() == 0 || D->Fields(0)->IsNull())
        return {};
    return D->Fields(0)->Value();
}

TDateTime ServerTimeUTC(TADOConnection* C)
{
    auto D = Query(C, QStringLiteral("select ") + ServerNowSQL(DatabaseTypeOfConnection(C)) + QStringLiteral(" as t"));
    return D->Eof() ? 0 : FieldDateTime(D->Fields(0));
}

QString Literal(TADOConnection* C, TDateTime V)
{
    return SQLDateTimeLiteral(DatabaseTypeOfConnection(C), V);
}

// What a connection string names: the file of an SQLite database, else
// server, port and database.
QString DatabaseIdentity(TADOConnection* C)
{
    if (!C || !C->Connected())
        return {};
    const QSqlDatabase D = C->Database();
    if (C->DriverName() == QLatin1String("QSQLITE")) {
        const QFileInfo F(D.databaseName());
        // The canonical path resolves links, so a file reached by two paths is recognised as one.
        // It is empty for a file that does not exist, hence the absolute path in that case.
        return QStringLiteral("file:") + (F.exists() ? F.canonicalFilePath() : F.absoluteFilePath());
    }
    // Host and database are lower-cased, so spelling does not matter: driver QMYSQL, host Srv,
    // port 3306 and database Data give "QMYSQL:srv:3306/data". Two names of one host still differ
    // here; CheckServerPeer compares database_nr as well for that.
    return QStringLiteral("%1:%2:%3/%4").arg(C->DriverName(), D.hostName().toLower()).arg(D.port()).arg(D.databaseName().toLower());
}

QString ReadSecret(const TStringList* P, const QString& Section, const QString& Name)
{
    const QString Stored = ReadUserParams(P, Section, Name, QString()).toString();
    if (!Stored.startsWith(sScrambledMark))
        return Stored;   // written in plain text by an older settings text
    // Undoes StoredSecret in reverse order: the mark is cut off, the rest unscrambled, and the
    // characters, one for each byte, are read as UTF-8 again. An "ü" was stored as two such
    // characters and becomes one here.
    return QString::fromUtf8(DecodeStoredPassword(Stored.mid(sScrambledMark.size())).toLatin1());
}

QString StoredSecret(const QString& Plain)
{
    if (Plain.isEmpty())
        return {};
    // The scrambler works on 8-bit characters: the UTF-8 bytes go through it.
    return sScrambledMark + EncodeStoredPassword(QString::fromLatin1(Plain.toUtf8()));
}

// Runs whatever events are waiting, which includes the heartbeat timer and clicks on the progress
// window. Code that calls it must expect Heartbeat to have run in between and the cancel state to
// have changed.
void ProcessMessages()
{
    QCoreApplication::processEvents();
}

// Seconds that the clocks of client and server may differ (Kelvo.ini).
int AllowedClockDifference()
{
    return ReadGlobalParam(QStringLiteral("Synchronization"), QStringLiteral("AllowedTimeDifferenceToServer"), 90).toInt();
}

} // namespace syncdetail

using namespace syncdetail;

// ------------------------------------------------------------------ keep awake

// A logind "sleep:idle" block inhibitor, held while the object lives.
struct TKLSync::TKeepAwake {
    // logind keeps the block for as long as this descriptor is open, so destroying the object is
    // what lets the computer sleep again. It stays invalid when no lock was granted, and the sync
    // runs all the same.
    QDBusUnixFileDescriptor Fd;
    explicit TKeepAwake(const QString& BusAddress)
    {
        // Connections of Qt are found by name, so each private one needs a name of its own; a
        // second object would otherwise be handed the first one's connection.
        static int Connections = 0;
        const QString Name = QStringLiteral("kl-sync-inhibit-%1").arg(++Connections);
        QDBusConnection Bus = BusAddress.isEmpty() ? QDBusConnection::systemBus()
                                                   : QDBusConnection::connectToBus(BusAddress, Name);
        // Closes the private connection however the constructor is left. For the shared system bus
        // the name is empty and nothing is disconnected, since other code may be using it.
        struct TDisconnect {
            QString Name;
            ~TDisconnect()
            {
                if (!Name.isEmpty())
                    QDBusConnection::disconnectFromBus(Name);
            }
        } Disconnect{BusAddress.isEmpty() ? QString() : Name};
        if (!Bus.isConnected())
            return;   // no logind: the system may sleep
        QDBusMessage Call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        Call << QStringLiteral("sleep:idle") << QCoreApplication::applicationName()
             << QStringLiteral("Datensynchronisation") << QStringLiteral("block");
        // Waited for with the event loop running: logind may be played in this thread.
        QDBusPendingReply<QDBusUnixFileDescriptor> Reply = Bus.asyncCall(Call, 3000);
        QElapsedTimer Waited;
        Waited.start();
        // Waits at most three seconds, in steps that let events run. A late or refused answer
        // leaves Fd invalid instead of holding up the sync.
        while (!Reply.isFinished() && Waited.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(1);
        }
        if (Reply.isFinished() && !Reply.isError())
            Fd = Reply.value();
    }
};

bool TKLSync::KeepsAwake() const
{
    return FKeepAwake && FKeepAwake->Fd.isValid();
}

// ------------------------------------------------------------------ free routines

char* TSyncTableItems::Room(size_t Bytes, size_t Align)
{
    // The bytes to skip to the next aligned address: for alignment 2 at an odd address (2 - 1) % 2
    // = 1, at an even one (2 - 0) % 2 = 0. The outer remainder turns the second case into 0
    // instead of 2.
    const size_t Pad = (Align - reinterpret_cast<quintptr>(FFree) % Align) % Align;
    if (Bytes + Pad > FLeft) {
        // A text longer than 32768 bytes gets a block of just its size, so the request always fits
        // the block made for it.
        const size_t Size = std::max<size_t>(Bytes, 32768);
        FBlocks.push_back(std::make_unique_for_overwrite<char[]>(Size));
        FFree = FBlocks.back().get();
        FLeft = Size;
    } else {
        FFree += Pad;
        FLeft -= Pad;
    }
    char* At = FFree;
    FFree += Bytes;
    FLeft -= Bytes;
    return At;
}

// Copies the text into the list's own blocks. The views given to Add point into a database row or
// a reused buffer and are overwritten by the next row, so storing them as they are would leave
// dangling keys.
QLatin1StringView TSyncTableItems::Keep(QLatin1StringView Text)
{
    char* At = Room(size_t(Text.size()), 1);
    std::copy(Text.begin(), Text.end(), At);
    return QLatin1StringView(At, Text.size());
}

QStringView TSyncTableItems::Keep(QStringView Text)
{
    auto* At = reinterpret_cast<char16_t*>(Room(size_t(Text.size()) * sizeof(char16_t), alignof(char16_t)));
    std::copy(Text.utf16(), Text.utf16() + Text.size(), At);
    return QStringView(At, Text.size());
}

namespace {

// The key's characters as ASCII bytes, or false when one is not.
bool AsciiKey(QAnyStringView Key, QByteArray& Bytes)
{
    return Key.visit([&Bytes](auto V) {
        using T = decltype(V);
        if constexpr (std::is_same_v<T, QStringView>) {
            if (!std::all_of(V.begin(), V.end(), [](QChar C) { return C.unicode() < 128; }))
                return false;
            Bytes.resize(V.size());
            std::transform(V.begin(), V.end(), Bytes.begin(), [](QChar C) { return char(C.unicode()); });
        } else {
            if (!std::all_of(V.begin(), V.end(), [](auto C) { return uchar(C) < 128; }))
                return false;
            Bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(V.data()), V.size());
        }
        return true;
    });
}

} // namespace

// Appends a row in the order it is read; the lists are put in order by Finish, which FindChanges
// calls after the last Add. Guid_nr keeps the key's own spelling for statements and messages,
// while Upper and Prefix serve comparison, so keys that differ in case alone count as one row.
void TSyncTableItems::Add(QAnyStringView Key, TDateTime LastChange, const QString& Project)
{
    TSyncItem Item;
    Item.LastChange = LastChange;
    Item.project_nr = Project;
    TKey K{0, {}};
    QByteArray Ascii;   // no copy of a key read as bytes
    if (AsciiKey(Key, Ascii)) {
        const QLatin1StringView Kept = Keep(QLatin1StringView(Ascii));
        Item.Guid_nr = Kept;
        // Keys are mostly upper-case already: only others get an upper-case copy.
        if (std::any_of(Kept.begin(), Kept.end(), [](char C) { return C >= 'a' && C <= 'z'; }))
            K.Upper = Keep(QLatin1StringView(QByteArray(Ascii).toUpper()));
        else
            K.Upper = Kept;
    } else {
        const QString Text = Key.toString();
        Item.Guid_nr = Keep(QStringView(Text));
        K.Upper = Keep(QStringView(Text.toUpper()));
    }
    // Eight characters of a byte each, up to and with the first one that
    // needs more (as 255): whenever one key's text comes before another's,
    // so does its prefix or both are equal.
    int I = 0;
    // Packs the start of the key into one number that compares in a single step: "AB" becomes 4142
    // hex followed by six zero bytes. Packing stops at the first wide character because all of
    // those share 255: character 300 before "B" sorts below 301 before "A", yet the prefixes FF42
    // and FF41 would say the opposite. Equal prefixes leave the decision to Upper.
    K.Upper.visit([&](auto V) {
        for (; I < 8 && I < V.size(); ++I) {
            char16_t C;
            if constexpr (std::is_same_v<decltype(V), QStringView>)
                C = V[I].unicode();
            else
                C = uchar(V.data()[I]);
            K.Prefix = K.Prefix << 8 | (C < 255 ? C : 255);
            if (C >= 255) {
                ++I;
                break;
            }
        }
    });
    // Moves a short key's bytes to the top, so that "A" sorts before "AB". The shift is at most 56
    // bits because a key has at least one character here; FindChanges passes empty keys over.
    K.Prefix <<= 8 * (8 - I);
    FKeys.push_back(K);
    FItems.push_back(std::move(Item));
}

// Brings the rows into key order with each key once, which pairing the lists of two sides builds
// on. Rows that already arrive in strictly rising order are left alone, so a list read in key
// order costs a single pass.
void TSyncTableItems::Finish()
{
    const size_t N = FKeys.size();
    bool Ordered = true;
    // Strictly less, so two equal neighbours also count as unordered: duplicates then take the
    // path below that removes them.
    for (size_t I = 1; I < N && Ordered; ++I)
        Ordered = FKeys[I - 1] < FKeys[I];
    if (Ordered)
        return;
    std::vector<quint32> Order(N);
    for (size_t I = 0; I < N; ++I)
        Order[I] = quint32(I);
    // Sorts positions instead of rows. It has to be stable: equal keys stay in the order they were
    // read, and the loop below relies on that to keep the last one. Rows b, a, B give the order 1,
    // 0, 2; row 0 is passed over because row 2 has the same key, leaving a and B.
    std::stable_sort(Order.begin(), Order.end(), [this](quint32 A, quint32 B) { return FKeys[A] < FKeys[B]; });
    std::deque<TSyncItem> Items;
    std::deque<TKey> Keys;
    for (size_t I = 0; I < N; ++I) {
        const quint32 From = Order[I];
        if (I + 1 < N && FKeys[Order[I + 1]].Compare(FKeys[From]) == 0)
            continue;   // a later row of the same key follows
        Items.push_back(std::move(FItems[From]));
        Keys.push_back(std::move(FKeys[From]));
    }
    FItems = std::move(Items);
    FKeys = std::move(Keys);
}

// Drop needs one entry for each item, at the item's own position. The rows kept move up without
// changing their order, so the list is still sorted and needs no new Finish; positions taken
// before the call no longer fit afterwards.
void TSyncTableItems::Remove(const std::vector<bool>& Drop)
{
    size_t To = 0;
    for (size_t I = 0; I < FItems.size(); ++I) {
        if (Drop[I])
            continue;
        if (To != I) {
            FItems[To] = std::move(FItems[I]);
            FKeys[To] = std::move(FKeys[I]);
        }
        ++To;
    }
    FItems.resize(To);
    FKeys.resize(To);
}

int SyncItemCount(const TSyncItemList& List)
{
    int N = 0;
    for (const auto& [Table, Items] : List)
        N += int(Items.size());
    return N;
}

// An unknown table shows a message and gives an empty text. FindChanges calls it for that message
// alone.
QString GetTableKeyField(const QString& TableName)
{
    if (const TTableInfo* T = FindTable(TableName))
        return QString::fromLatin1(T->Key);
    ShowInfoMessage(QStringLiteral("Kein Primärschlüssel definiert für Tabelle: ") + TableName);
    return {};
}

QString GetTableCaption(const QString& TableName)
{
    if (const TTableInfo* T = FindTable(TableName))
        return QString::fromUtf8(T->Caption);
    return TableName;
}

namespace syncdetail {

// Names are compared as they stand, so the table must be given in lower-case. These are the tables
// where sending a row of somebody else needs a right; ReadRunRights loads the rights for just
// these three.
bool IsPerUserTable(const QString& Table)
{
    return Table == QLatin1String("times") || Table == QLatin1String("history") || Table == QLatin1String("todo");
}

// "Zeitstempel anderer Mitarbeiter ändern", "Historie anderer Mitarbeiter
// bearbeiten", "Aufgaben anderer Mitarbeiter bearbeiten".
QString RightForOthersRows(const QString& Table)
{
    return QLatin1String(Table == QLatin1String("times")     ? "{EC8B5999-0B3F-4977-A0D3-775F32B126EF}"
                         : Table == QLatin1String("history") ? "{BF5EF980-405D-4E80-82E0-ADA560CF4588}"
                                                             : "{F6A37531-4358-47B8-A39D-5016D23046C8}");
}

} // namespace syncdetail

QString TKLSync::KeptRowsText() const
{
    if (KeptRows.isEmpty())
        return {};
    return QStringLiteral("\r\r") + QStringLiteral("Nicht übertragen (Datensätze anderer Mitarbeiter, die Sie nicht ändern dürfen):")
           + u'\r' + KeptRows.join(u'\r');
}

// Reads what this user may do from the server's tables, not from the local copy, and through the
// run's channel. It must run before the first table is sent, since MaySendRowOf answers from what
// is stored here; an error is passed on and ends the run before a row has moved.
void TKLSync::ReadRunRights()
{
    FRunAdmin = false;
    FRunRights.clear();
    const TServerChannel Ch = ServerChannel();
    const QVariantList Admin = Ch.Row(QStringLiteral("select admin from users where user_nr = ? and storniert is null"), {CurrentUserNr},
                                      {QStringLiteral("admin")});
    FRunAdmin = !Admin.isEmpty() && Admin.front().toInt() != 0;
    for (const char* Table : {"times", "history", "todo"}) {
        const QString Right = RightForOthersRows(QLatin1String(Table));
        const QVariantList Held = Ch.Row(QStringLiteral("select count(*) as anzahl from usergrouprights where storniert is null and upper(right_nr) = ? "
                                                        "and usergroup_nr in (select usergroup_nr from userusergroups where storniert is null and user_nr = ?)"),
                                         {Right, CurrentUserNr}, {QStringLiteral("anzahl")});
        if (!Held.isEmpty() && Held.front().toInt() > 0)
            FRunRights.insert(Right);
    }
}

// A row without a user or of the current user may go, and so may a task that the user created for
// somebody else. Other rows need the admin flag or the table's right. TTableTransfer::Row asks
// twice for an existing row, with the owners on each side.
bool TKLSync::MaySendRowOf(const QString& Table, const QString& UserNr, const QString& CreatorNr) const
{
    if (!IsPerUserTable(Table))
        return true;
    auto Own = [](const QString& Nr) { return Nr.trimmed().isEmpty() || Nr.compare(CurrentUserNr, Qt::CaseInsensitive) == 0; };
    // The creator counts only when one is named. Own() takes an empty number as the user's own, so
    // without this test a task of someone else with no creator would pass.
    if (Own(UserNr) || (Table == QLatin1String("todo") && !CreatorNr.trimmed().isEmpty() && Own(CreatorNr)))
        return true;
    return FRunAdmin || FRunRights.count(RightForOthersRows(Table)) > 0;
}

// Counts a warning and not an error: the run still ends as a success, and the mark may move past
// the row. The list is what tells the user that the row stayed behind.
void TKLSync::KeepServerRow(const QString& Table, const QString& Key)
{
    ++warnings;
    KeptRows << Format(QStringLiteral("%s %s"), GetTableCaption(Table), Key);
}

// Called after the row was written, once for each column that was cut. As a warning it does not
// keep the mark from moving.
void TKLSync::NoteCutText(const QString& Table, const QString& Key, const QString& Column)
{
    ++warnings;
    CutTexts << Format(QStringLiteral("%s %s: %s"), GetTableCaption(Table), Key, Column);
}

QString TKLSync::CutTextsText() const
{
    if (CutTexts.isEmpty())
        return {};
    return QStringLiteral("\r\r") + QStringLiteral("Gekürzt auf die Spaltengröße der Zieldatenbank:") + u'\r' + CutTexts.join(u'\r');
}

// The server decides over these tables: TransferAllTables does not send them, and in a collision
// the server's row wins whatever the mode says.
bool IsServerOwnedTable(const QString& TableName)
{
    static const QStringList Owned{QStringLiteral("users"), QStringLiteral("rights"), QStringLiteral("workgroups"),
                                   QStringLiteral("workgroupusers"), QStringLiteral("usergroups"),
                                   QStringLiteral("usergrouprights"), QStringLiteral("userusergroups"),
                                   // a report's security level is set on the server
                                   QStringLiteral("reports")};
    return Owned.contains(TableName.toLower());
}

// An empty user means the one logged in. No active account, an empty date and a failed query all
// give 0, which reads as not synchronised yet.
TDateTime GetLastSyncDate(const QString& User_nr)
{
    const QString User = User_nr.isEmpty() ? CurrentUserNr : User_nr;
    try {
        auto D = OpenSQL(QStringLiteral("select LastSyncDate from syncclients where user_nr = ? and IsActive <> 0 and Storniert is null"),
                         true, nullptr, {User});
        return D->Eof() ? 0 : FieldDateTime(D->FieldByName(QStringLiteral("LastSyncDate")));
    } catch (const std::exception&) {
        return 0;   // shown by the SQL layer
    }
}

void InstallSyncRunningFlag()
{
    MainWindowHooks.SyncRunning = [] { return SyncRunning; };
}

// ------------------------------------------------------------------ object

TKLSync::TKLSync(const QString& MySyncClient_Nr)
    : adcServer(std::make_unique<TADOConnection>()), params(std::make_unique<TStringList>()),
      SyncClient_Nr(MySyncClient_Nr)
{
    FKeepAwake = std::make_unique<TKeepAwake>(InhibitBusAddress);
    adcServer->LoginPrompt = false;
    // Our HTTP client serves the REST layer while we live; the one it had
    // (the program's own in web-server mode) comes back afterwards.
    FSavedHTTPClient = std::move(RESTHTTPClient);
    FSavedBaseURL = RESTBaseURL;
    RESTHTTPClient = CreateRESTHTTPClient(true, QString());
    // A plain pointer into the global owner; the destructor clears it after giving the former
    // client back.
    idHttp = RESTHTTPClient.get();
    try {
        auto D = OpenSQL(QStringLiteral("select * from syncclients where SyncClient_Nr = ?"), true, nullptr, {SyncClient_Nr});
        if (!D->Eof()) {
            user_nr = D->FieldByName(QStringLiteral("user_nr"))->AsString();
            clientdatabase_nr = D->FieldByName(QStringLiteral("ClientDatabase_Nr"))->AsString();
            serverdatabase_nr = D->FieldByName(QStringLiteral("ServerDatabase_Nr"))->AsString();
            params->SetText(D->FieldByName(QStringLiteral("params"))->AsString());
            // Kept as it was read, before ReadSettings can move a secret out of the text. The
            // destructor compares with it and writes the row only when something differs.
            FParamsStored = params->Text();
        }
    } catch (const std::exception&) {
        // shown by the SQL layer; the object keeps the defaults
    }
    SyncObjects = AllSyncObjects;
    ReadSettings();
    BuildTableList();
}

// The order of the steps is needed: a run still open is ended while its server connection and HTTP
// client exist, the settings go into params before these are compared and stored, and the former
// REST client returns last. Errors are swallowed, as a destructor must not throw.
TKLSync::~TKLSync()
{
    if (!FRunNr.isEmpty())
        EndServerRun(errors);
    FreeProgress();
    WriteSettings();
    try {
        if (params->Text() != FParamsStored)
            ExecSQL(QStringLiteral("update syncclients set params = ? where SyncClient_Nr = ?"), true, nullptr, nullptr,
                    {params->Text(), SyncClient_Nr});
    } catch (const std::exception&) {
    }
    adcServer.reset();
    RESTHTTPClient = std::move(FSavedHTTPClient);
    RESTBaseURL = FSavedBaseURL;
    idHttp = nullptr;
    FKeepAwake.reset();
}

// The account's passwords and connection string stand in the session
// user's secret store of this computer, not in params: every user of the
// database can read params. A value an older text still holds (scrambled,
// or in plain text as the activation wrote it) is moved there.
QString TKLSync::TakeAccountSecret(const QString& Section, const QString& Key)
{
    return TakeSecret(*params, Section, Key, [&](const QString&) { return ReadSecret(params.get(), Section, Key); },
                      SyncAccountSecretSection(SyncClient_Nr), Key);
}

void TKLSync::PutAccountSecret(const QString& Section, const QString& Key, const QString& Plain)
{
    if (!PutSecret(*params, Section, Key, Plain, SyncAccountSecretSection(SyncClient_Nr), Key))
        WriteUserParams(*params, Section, Key, StoredSecret(Plain));   // no store: kept as before
}

// Takes each setting from params with its default, so a new account without any text starts with
// automatic collision solving, the newer row winning and compression on. Numbers are cast to their
// enums without a range check; a mode that no branch knows makes FindAllChanges give false.
void TKLSync::ReadSettings()
{
    const TStringList* P = params.get();
    const QString E;
    auto Int = [P](const QString& S, const QString& K, int D) { return ReadUserParams(P, S, K, D).toInt(); };
    AutoSolveCollisions = Int(E, QStringLiteral("AutoSolveCollisions"), 1) != 0;
    TransferUserRecordsOnly = Int(E, QStringLiteral("TransferUserRecordsOnly"), 0) != 0;
    SyncRange = quint8(Int(E, QStringLiteral("SyncRange"), 255));
    SyncMode = TKLSyncMode(quint8(Int(E, QStringLiteral("SyncMode"), smDatabase)));
    CollisionMode = TCollisionMode(quint8(Int(E, QStringLiteral("CollisionMode"), cmNewer)));
    AfterSyncAction = TKLAfterSyncAction(quint8(Int(E, QStringLiteral("AfterSyncAction"), asaNone)));
    DatabaseConnectionString = TakeAccountSecret(QStringLiteral("Database"), QStringLiteral("connectionstring"));
    DirectoryFolder = ReadUserParams(P, QStringLiteral("Directory"), QStringLiteral("Folder"), QString()).toString();
    const QString W = QStringLiteral("Webserver");
    WebserverURL = ReadUserParams(P, W, QStringLiteral("WebserverUrl"), QString()).toString();
    WebserverPort = Int(W, QStringLiteral("WebserverPort"), 8090);
    WebserverUsername = ReadUserParams(P, W, QStringLiteral("WebserverUsername"), QString()).toString();
    WebserverPassword = TakeAccountSecret(W, QStringLiteral("WebserverPassword"));
    WebserverLoginActive = Int(W, QStringLiteral("WebserverLoginActive"), 1) != 0;
    WebserverCompress = Int(W, QStringLiteral("WebserverCompress"), 1) != 0;
    WebserverProxyActive = Int(W, QStringLiteral("ProxyActive"), 0) != 0;
    WebserverProxyServer = ReadUserParams(P, W, QStringLiteral("ProxyServer"), QString()).toString();
    WebserverProxyPort = Int(W, QStringLiteral("ProxyPort"), 0);
    WebserverProxyUsername = ReadUserParams(P, W, QStringLiteral("ProxyUsername"), QString()).toString();
    WebserverProxyPassword = TakeAccountSecret(W, QStringLiteral("ProxyPassword"));
}

// The counterpart of ReadSettings; section and name of an entry must match there. Flags are
// written as 0 or 1. This changes the params object alone, and the destructor carries it into the
// database.
void TKLSync::WriteSettings()
{
    TStringList& P = *params;
    const QString E;
    WriteUserParams(P, E, QStringLiteral("AutoSolveCollisions"), int(AutoSolveCollisions));
    WriteUserParams(P, E, QStringLiteral("TransferUserRecordsOnly"), int(TransferUserRecordsOnly));
    WriteUserParams(P, E, QStringLiteral("SyncRange"), int(SyncRange));
    WriteUserParams(P, E, QStringLiteral("SyncMode"), int(SyncMode));
    WriteUserParams(P, E, QStringLiteral("CollisionMode"), int(CollisionMode));
    WriteUserParams(P, E, QStringLiteral("AfterSyncAction"), int(AfterSyncAction));
    PutAccountSecret(QStringLiteral("Database"), QStringLiteral("connectionstring"), DatabaseConnectionString);
    WriteUserParams(P, QStringLiteral("Directory"), QStringLiteral("Folder"), DirectoryFolder);
    const QString W = QStringLiteral("Webserver");
    WriteUserParams(P, W, QStringLiteral("WebserverUrl"), WebserverURL);
    WriteUserParams(P, W, QStringLiteral("WebserverPort"), WebserverPort);
    WriteUserParams(P, W, QStringLiteral("WebserverUsername"), WebserverUsername);
    PutAccountSecret(W, QStringLiteral("WebserverPassword"), WebserverPassword);
    WriteUserParams(P, W, QStringLiteral("WebserverLoginActive"), int(WebserverLoginActive));
    WriteUserParams(P, W, QStringLiteral("WebserverCompress"), int(WebserverCompress));
    WriteUserParams(P, W, QStringLiteral("ProxyServer"), WebserverProxyServer);
    WriteUserParams(P, W, QStringLiteral("ProxyPort"), WebserverProxyPort);
    WriteUserParams(P, W, QStringLiteral("ProxyUsername"), WebserverProxyUsername);
    PutAccountSecret(W, QStringLiteral("ProxyPassword"), WebserverProxyPassword);
    WriteUserParams(P, W, QStringLiteral("ProxyActive"), int(WebserverProxyActive));
}

// Sets which tables a run handles and in what order: scan and transfer both walk this list. Users,
// clients and projects stand ahead of the time stamps that refer to them. It is built again at the
// start of each scan, as SyncObjects and SyncMode may have changed since.
void TKLSync::BuildTableList()
{
    Tablenames.clear();
    auto Add = [this](std::initializer_list<const char*> Names, bool When) {
        if (When)
            for (const char* N : Names)
                Tablenames << QString::fromLatin1(N);
    };
    auto Has = [this](TKLSyncObject O) { return (SyncObjects & SyncObjectBit(O)) != 0; };
    Add({"users", "rights", "workgroups", "workgroupusers", "usergroups", "usergrouprights", "userusergroups",
         "todocategory", "projecttypes"}, true);
    Add({"clients"}, Has(soClients));
    Add({"projects"}, Has(soProjects));
    Add({"times"}, Has(soTimestamps));
    Add({"todo"}, Has(soTasks));
    Add({"history"}, Has(soHistory));
    Add({"projectprogress", "userprojects"}, Has(soProjects));
    Add({"contacts"}, Has(soClientContacts));
    Add({"notes"}, Has(soClientNotes));
    Add({"textphrases", "itemcategory", "itemunits", "catalogitems", "projectitems"}, true);
    Add({"invoiceitems", "invoices"}, Has(soInvoices));
    Add({"reminders"}, true);
    Add({"clientselection", "clientcategory", "clientclientcategory"}, Has(soClients));
    Add({"documentfolders", "documents", "documentprojects"}, Has(soDocuments));
    // Reports travel between two databases only; in the other modes the four tables stay out of
    // the list.
    Add({"reportgroups", "reports", "reportworkgroups", "reportreportgroups"}, SyncMode == smDatabase);
}

TCollisionMode TKLSync::EffectiveCollisionMode() const
{
    // A hand-edited mode 3 ("Abfragedialog") has no dialog: it counts as the newer row wins.
    return CollisionMode > cmTakeFromServer ? cmNewer : CollisionMode;
}

QString TKLSync::LastSyncDateString() const
{
    return FormatSyncAge(UTCToLocal(LastSyncDateUTC));
}

// The start of the range as UTC, 0 for everything. Ranges in days begin at local midnight and are
// then converted, so "today" means the user's day. A value N that reaches the default case goes
// back N - 2 days: 5 gives midnight three days ago.
TDateTime TKLSync::SyncRangeDateUTC() const
{
    TDateTime R = 0;
    switch (SyncRange) {
    case srLastSync: R = LastSyncDateUTC; break;
    case srLast60Minutes: R = NowUTC() - OneHour; break;
    case sr14Days: R = LocalToUTC(Date() - 14); break;
    case srAll: R = 0; break;
    default: R = LocalToUTC(Date() - (int(SyncRange) - 2)); break;
    }
    return R < 0 ? 0 : R;
}

QString TKLSync::BuildServername() const
{
    switch (SyncMode) {
    case smDirectory: return QStringLiteral("Verzeichnis");
    case smDatabase: return QStringLiteral("Datenbank");
    case smWebserver: return QStringLiteral("Webserver") + QChar(13) + WebserverURL + u':' + QString::number(WebserverPort);
    case smFTP: return QStringLiteral("FTP");
    case smEmail: return QStringLiteral("E-mail");
    }
    return {};
}

// Safe to call twice. progress points into FOwnProgress, so it is cleared along with it; the other
// methods test it for null before they show anything.
void TKLSync::FreeProgress()
{
    if (FOwnProgress)
        FOwnProgress->Close(0);
    FOwnProgress.reset();
    progress = nullptr;
}

// ------------------------------------------------------------------ connection checks

bool TKLSync::CheckServerConnectionDB(QWidget* Parent, bool ShowError)
{
    // The second scan of a run (the range asked for) keeps a connection that still answers.
    if (adcServer->Connected() && !DatabaseConnectionString.isEmpty()
        && adcServer->ConnectionString() == DatabaseConnectionString && ServerAnswers())
        return true;
    // Closed before the text is looked at, so a connection opened with former settings does not
    // stay in use when the new text is empty or wrong.
    adcServer->Close();
    if (DatabaseConnectionString.isEmpty()) {
        if (ShowError)
            ShowErrorOwner(Parent, QStringLiteral("Sie haben noch keine Serverdatenbankverbindung für die Datensynchronisation angegeben."), sTitle);
        return false;
    }
    // The hint vanishes with this pointer. On an error it is reset by hand first, so that it does
    // not stand beside the error box until that is answered.
    std::unique_ptr<THintWindow> Hint(ShowHintMessage(QStringLiteral("Stelle Datenbankverbindung her ...\r") + QChar(13)
                                                          + BuildServername() + QChar(13),
                                                      Parent));
    try {
        adcServer->SetConnectionString(DatabaseConnectionString);
        adcServer->Open();
        return true;
    } catch (const std::exception& E) {
        Hint.reset();
        if (ShowError)
            ShowErrorOwner(Parent, sConnectFailed + QStringLiteral("\r\n\r\n") + ExceptionText(E), sTitle);
        return false;
    }
}

// The server must be the database the account was issued for, not the
// client itself, and its clock must agree with ours.
bool TKLSync::CheckServerPeer(QWidget* Parent)
{
    QString Reason;
    try {
        const QString ServerNr = FirstValue(adcServer.get(), QStringLiteral("select database_nr from system")).toString();
        const QString OwnNr = FirstValue(MainConnection, QStringLiteral("select database_nr from system")).toString();
        const QString ServerId = DatabaseIdentity(adcServer.get());
        // Two tests for the same thing: the identity finds one database under two connections, and
        // database_nr finds a copy or a server reached by another host name.
        if (ServerId == DatabaseIdentity(MainConnection) || (!OwnNr.isEmpty() && ServerNr.compare(OwnNr, Qt::CaseInsensitive) == 0))
            Reason = sSameDatabase;
        else if (ServerNr.isEmpty() || ServerNr.compare(serverdatabase_nr, Qt::CaseInsensitive) != 0)
            Reason = QStringLiteral("Die Synchronisationskonfiguration wurde nicht für diese Zieldatenbank ausgestellt.\r\r") + sAdmin;
        else {
            const int Allowed = AllowedClockDifference();
            const TDateTime Client = NowUTC();
            const TDateTime Server = ServerTimeUTC(adcServer.get());
            // With 90 seconds allowed a difference of 90 passes and 91 is refused. A server time
            // that could not be read (0) and a negative allowance skip the test. LastChange stamps
            // of both sides are compared directly, so clocks far apart would let the wrong row
            // win.
            if (Allowed >= 0 && Server > 0 && std::llabs(Seconds(Client) - Seconds(Server)) > Allowed)
                Reason = Format(QStringLiteral("Clientzeit (%s UTC)\rund\rServerzeit (%s UTC)\runterscheiden sich um 1 Minute oder mehr.\r\r"
                                               "Bitte sorgen Sie dafür das alle Rechner im Synchronisationsverbund dieselbe Uhrzeit haben."),
                                DateTimeToStr(Client), DateTimeToStr(Server));
        }
    } catch (const std::exception& E) {
        Reason = ExceptionText(E);
    }
    if (Reason.isEmpty())
        return true;
    ShowErrorOwner(Parent, sConnectFailed + QStringLiteral("\r\n\r\n") + Reason, sTitle);
    return false;
}

// Checks user, account, login state and patch level in that order and stops at the first failure.
// Being logged in on the server is a question and no refusal: a yes goes on, a no ends the check.
bool TKLSync::CheckServerAccount(QWidget* Parent)
{
    try {
        if (FirstValue(adcServer.get(), QStringLiteral("select count(*) as anzahl from users where user_nr = ? and storniert is null"),
                       {CurrentUserNr}).toInt() <= 0) {
            ShowErrorOwner(Parent, QStringLiteral("Sie haben keinen gültigen Mitarbeitereintrag auf der Zieldatenbank\r\n\r\n") + sAdmin, sTitle);
            return false;
        }
        // The account must be this user's on the server, whatever the
        // notebook's own row of it says.
        if (FirstValue(adcServer.get(), sOwnAccountSQL, {SyncClient_Nr, CurrentUserNr}).toInt() <= 0) {
            ShowErrorOwner(Parent, QStringLiteral("Sie haben keinen gültigen Synchronisationseintrag auf der Zieldatenbank.\r\n\r\n") + sAdmin, sTitle);
            return false;
        }
        if (FirstValue(adcServer.get(), QStringLiteral("select count(*) as anzahl from users where IsLoggedIn = 1 and user_nr = ? and storniert is null"),
                       {CurrentUserNr}).toInt() > 0
            && !AskYesNoIcon(Format(QStringLiteral("Der Benutzer \"%s\" ist noch auf der Serverdatenbank angemeldet.\r\n\r\n"
                                                   "Bitte melden Sie den Benutzer auf dem Server ab um eine evtl. auftretende Datenüberschneidung zu vermeiden.\r\n\r\n"
                                                   "Wollen Sie mit der Synchronisation fortfahren?"),
                                    CurrentUserName),
                             sTitle, QStringLiteral("{58EFCE95-B620-434C-A498-9D9E83D7C960}"), 1, QStringLiteral("icoUser"), Parent))
            return false;
        const int ClientLevel = FirstValue(MainConnection, QStringLiteral("select max(patchlevel) from system")).toInt();
        const int ServerLevel = FirstValue(adcServer.get(), QStringLiteral("select max(patchlevel) from system")).toInt();
        // Only a newer server stops the run: client 120 against server 121 is refused, while 120
        // against 119 goes on.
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

// ------------------------------------------------------------------ change scan

bool TKLSync::FindAllChanges(QWidget* Parent, TDateTime LastSyncDateUTC_loc)
{
    cdsSyncItemsClient.clear();
    cdsSyncItemsServer.clear();
    cdsSyncItemsRecalcProjectTotalsOnServer.clear();
    SolvedCollisions.clear();
    FScanComplete = false;
    BuildTableList();
    if (SyncMode == smDatabase)
        return FindAllChangesDB(Parent, LastSyncDateUTC_loc);
    if (SyncMode == smWebserver)
        return FindAllChangesOnWebserver(Parent, LastSyncDateUTC_loc);
    return false;
}

TDateTime TKLSync::ServerScanStart(TDateTime RangeStart)
{
    if (RangeStart <= 0)
        return 0;
    // Rows that other accounts sent to the server after our mark may carry
    // an older LastChange (edited offline): start no later than the earliest.
    const TServerChannel Ch = ServerChannel();
    // Takes in runs that were still active after our mark, using the last sign of life when a run
    // has no end yet. Our own runs are left out, since what they sent came from here.
    const QVariantList Row = Ch.Row(QStringLiteral("select min(earliestwritten) as m from syncruns where syncclient_nr <> ? and earliestwritten is not null "
                                                   "and coalesce(timeend, heartbeat, timestart) >= ") + SQLDateTimeLiteral(Ch.Dialect, FStoredMark),
                                    {SyncClient_Nr}, {QStringLiteral("m")});
    const TDateTime Earliest = Row.isEmpty() ? 0 : Row.front().toDouble();
    // One second earlier because the scan asks for LastChange greater than the start: with an
    // earliest row at 10:00:00 the scan starts from 09:59:59, and that row is found.
    if (Earliest > 0 && Earliest - OneSecond < RangeStart)
        return Earliest - OneSecond;
    return RangeStart;
}

// Reads the mark, checks the server, scans both sides for each table and sorts out the collisions.
// Any failure or a cancel clears both lists, because half a scan would look like a complete set of
// changes.
bool TKLSync::FindAllChangesDB(QWidget* Parent, TDateTime LastSyncDateUTC_loc)
{
    try {
        auto D = Query(MainConnection, QStringLiteral("select lastsyncdate from syncclients where SyncClient_nr = ?"), {SyncClient_Nr});
        // The account's mark as stored, independent of the range asked for. Overlap tests and the
        // decision whether the mark may move compare with it, while LastSyncDateUTC may be set by
        // the caller.
        FStoredMark = D->Eof() ? 0 : FieldDateTime(D->Fields(0));
    } catch (const std::exception& E) {
        ShowErrorOwner(Parent, ExceptionText(E), sTitle);
        return false;
    }
    LastSyncDateUTC = LastSyncDateUTC_loc != 0 ? LastSyncDateUTC_loc : FStoredMark;
    const TDateTime RangeStart = SyncRangeDateUTC();
    // Taken before the first row is read. The next mark is worked out from it, so a row changed
    // while the scan runs lies after the mark and is found by the next run.
    FScanStartUTC = NowUTC();

    if (!CheckServerConnectionDB(Parent, true) || !CheckServerPeer(Parent) || !CheckServerAccount(Parent))
        return false;

    FOwnProgress = StartProgressExBase(sTitle, piDB, QString(), QString(), Tablenames.size(), 400, true, Parent);
    progress = FOwnProgress.get();
    // With a delay the window would stay open after the scan and hold back the summary.
    progress->SetDelayBeforeClose(0);
    progress->SetCancelButton(true);
    progress->Show();

    progress->SetText(QStringLiteral("Suche Änderungen")
                      + (RangeStart != 0 ? QStringLiteral(" ") + Format(QStringLiteral("seit %s"), DateTimeToStr(RangeStart)) : QString()));
    progress->SetText2(QStringLiteral(" "));
    progress->SetMax(Tablenames.size());
    progress->SetProgressIcon(piLookup);

    bool Ok = true;
    TDateTime ServerStart = RangeStart;
    try {
        ServerStart = ServerScanStart(RangeStart);
    } catch (const std::exception& E) {
        ShowErrorOwner(Parent, ExceptionText(E), sTitle);
        Ok = false;
    }
    // Kept for DoSyncDatabase, which moves the mark only when the scan began no later than the
    // mark.
    FRangeStart = RangeStart;
    // The system table is scanned on the server side alone; its rows travel one way, from the
    // server to the client.
    Ok = Ok && FindChanges(QStringLiteral("system"), true, false, ServerStart);
    int Done = 0;
    for (const QString& T : std::as_const(Tablenames)) {
        if (!Ok)
            break;
        progress->SetText2(QStringLiteral("Tabelle:") + u' ' + GetTableCaption(T));
        // The server may be read from an earlier time than the client, see ServerScanStart. Rows
        // that are found twice through this are sorted out by DropSameRows and DropOverlapPairs.
        Ok = FindChanges(T, false, TransferUserRecordsOnly, RangeStart)
             && FindChanges(T, true, TransferUserRecordsOnly, ServerStart);
        progress->SetPosition(++Done);
        ProcessMessages();
        if (progress->Cancel())
            Ok = false;
    }
    // Each step returns the collisions still open, and the chain ends as soon as none is left. The
    // order counts: marking sets the flags and the count that both drop steps lower, and same rows
    // must be gone before the mode is applied. Without AutoSolveCollisions the open pairs stay in
    // the lists until DoSync.
    if (Ok && MarkCollisions() > 0 && DropSameRows() > 0 && DropOverlapPairs() > 0 && AutoSolveCollisions)
        Ok = SolveCollisions(Parent, false);
    FreeProgress();
    if (!Ok) {
        // Nothing of a scan that did not finish is transferred.
        cdsSyncItemsClient.clear();
        cdsSyncItemsServer.clear();
        return false;
    }
    FScanComplete = true;
    return true;
}

namespace syncdetail {

// The LastChange column as whole seconds since the TDateTime epoch
// (1899-12-30), worked out by the database, so that a scan builds no
// date-time per row; empty for a dialect without such an expression (and
// for SQLite, whose scan turns the stored text into seconds itself).
QString LastChangeSecondsSQL(TADODatabaseType T)
{
    switch (T) {
    case adtMySQL: return QStringLiteral("TIMESTAMPDIFF(SECOND, '1899-12-30 00:00:00', LastChange)");
    default: return {};
    }
}

// Opens a closed connection, as the driver has no handle before that. A nullptr sends FindChanges
// to its dataset route, which gives the same rows more slowly.
sqlite3* SQLiteHandle(TADOConnection* C)
{
    if (DatabaseTypeOfConnection(C) != adtSQLite)
        return nullptr;
    if (!C->Connected())
        C->Open();
    const QVariant H = C->Database().driver()->handle();
    // The handle comes as a QVariant that holds a pointer, and the cast below is right for that
    // one type only, so the type name is compared first.
    if (!H.isValid() || qstrcmp(H.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(H.constData());
}

// Prepares the statement and binds the parameters as texts. sqlite3 counts them from 1 and wants
// the length in bytes, hence I + 1 and size * 2. SQLITE_TRANSIENT makes it take a copy, which is
// needed since V is gone after each turn of the loop.
TSQLiteRead::TSQLiteRead(sqlite3* Db, const QString& SQL, const QVariantList& Params) : FDb(Db)
{
    const QByteArray Text = SQL.toUtf8();
    if (sqlite3_prepare_v2(Db, Text.constData(), int(Text.size()), &FStatement, nullptr) != SQLITE_OK)
        Fail();
    for (int I = 0; I < Params.size(); ++I) {
        const QString V = Params[I].toString();
        if (sqlite3_bind_text16(FStatement, I + 1, V.utf16(), int(V.size() * 2), SQLITE_TRANSIENT) != SQLITE_OK)
            Fail();
    }
}

// FJulian is made on first need and may be null here; finalizing a null statement does nothing.
TSQLiteRead::~TSQLiteRead()
{
    sqlite3_finalize(FStatement);
    sqlite3_finalize(FJulian);
}

// Moves to the next row, and the first call moves to the first. Columns may be read only after it
// gave true; false is the regular end, and any other result throws, so an interrupted read is not
// taken for a short table.
bool TSQLiteRead::Next()
{
    const int Rc = sqlite3_step(FStatement);
    if (Rc == SQLITE_ROW)
        return true;
    if (Rc != SQLITE_DONE)
        Fail();
    return false;
}

QStringView Utf8Text(const char* T, qsizetype N, QString& Text)
{
    // Keys and the like are ASCII: widened in place, which is cheaper than
    // a conversion (and than sqlite3's own UTF-16).
    if (!std::all_of(T, T + N, [](char C) { return uchar(C) < 0x80; })) {
        Text = QString::fromUtf8(T, N);
        return Text;
    }
    // The view returned points into Text and lasts until Text is changed, that is until the next
    // call with the same buffer.
    Text.resize(N);
    std::copy(T, T + N, reinterpret_cast<char16_t*>(Text.data()));
    return Text;
}

QStringView TSQLiteRead::Text(int Column) const
{
    const auto* T = reinterpret_cast<const char*>(sqlite3_column_text(FStatement, Column));
    if (!T)
        return {};
    if (size_t(Column) >= FTexts.size())
        FTexts.resize(size_t(Column) + 1);
    // The byte count is asked for after the text: sqlite3_column_text may convert the value, and
    // the count then refers to the converted form.
    return Utf8Text(T, sqlite3_column_bytes(FStatement, Column), FTexts[size_t(Column)]);
}

QUtf8StringView TSQLiteRead::Utf8(int Column) const
{
    const auto* T = reinterpret_cast<const char*>(sqlite3_column_text(FStatement, Column));
    return T ? QUtf8StringView(T, sqlite3_column_bytes(FStatement, Column)) : QUtf8StringView();
}

qint64 TSQLiteRead::Int(int Column) const
{
    return sqlite3_column_int64(FStatement, Column);
}

namespace {

// Seconds since 1899-12-30 of the stored form "yyyy-mm-dd hh:nn:ss" (or
// with "T"); false for any other text.
bool StoredFormSeconds(const char* T, int N, qint64& Secs)
{
    if (N != 19 || T[4] != '-' || T[7] != '-' || (T[10] != ' ' && T[10] != 'T') || T[13] != ':' || T[16] != ':')
        return false;
    auto Number = [T](int From, int Digits, int& V) {
        V = 0;
        for (int I = From; I < From + Digits; ++I) {
            if (T[I] < '0' || T[I] > '9')
                return false;
            V = V * 10 + (T[I] - '0');
        }
        return true;
    };
    int Y, M, D, H, Mi, S;
    if (!Number(0, 4, Y) || Y < 1 || !Number(5, 2, M) || !Number(8, 2, D) || !Number(11, 2, H) || !Number(14, 2, Mi)
        || !Number(17, 2, S) || M < 1 || M > 12 || D < 1 || D > 31 || H > 23 || Mi > 59 || S > 59)
        return false;
    // Days of the proleptic Gregorian calendar, as julianday() counts them.
    const int Yr = M <= 2 ? Y - 1 : Y;
    const int Era = Yr / 400;
    const int YoE = Yr - Era * 400;
    const int DoY = (153 * (M > 2 ? M - 3 : M + 9) + 2) / 5 + D - 1;
    const qint64 DoE = qint64(YoE) * 365 + YoE / 4 - YoE / 100 + DoY;
    const qint64 Days = qint64(Era) * 146097 + DoE - 719468 + 25569;   // 1970-01-01 is day 25569
    Secs = Days * 86400 + H * 3600 + Mi * 60 + S;
    return true;
}

} // namespace

qint64 TSQLiteRead::Seconds(int Column)
{
    if (sqlite3_column_type(FStatement, Column) == SQLITE_NULL)
        return 0;
    qint64 Secs = 0;
    if (sqlite3_column_type(FStatement, Column) == SQLITE_TEXT
        && StoredFormSeconds(reinterpret_cast<const char*>(sqlite3_column_text(FStatement, Column)),
                             sqlite3_column_bytes(FStatement, Column), Secs))
        return Secs;
    // Any other form: as the database itself reads it.
    if (!FJulian) {
        // 2415018.5 is the Julian day of 1899-12-30 00:00, so the difference is in the same scale
        // as TDateTime. Rounding removes the noise of the day fraction. A text that SQLite cannot
        // read gives NULL, which comes out as 0.
        static const char SQL[] = "select CAST(round((julianday(?) - 2415018.5) * 86400) AS INTEGER)";
        if (sqlite3_prepare_v2(FDb, SQL, int(sizeof SQL - 1), &FJulian, nullptr) != SQLITE_OK)
            Fail();
    }
    // The statement is used again for each such value, and sqlite3 refuses to bind to one that was
    // stepped and not reset.
    sqlite3_reset(FJulian);
    if (sqlite3_bind_value(FJulian, 1, sqlite3_column_value(FStatement, Column)) != SQLITE_OK)
        Fail();
    if (sqlite3_step(FJulian) != SQLITE_ROW)
        Fail();
    return sqlite3_column_int64(FJulian, 0);
}

// The message belongs to the latest call on the connection, so this must come directly after the
// one that failed, before anything else uses FDb.
void TSQLiteRead::Fail() const
{
    throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(FDb)));
}

bool TProgressPace::Due(qint64 Pos, qint64 Total)
{
    if (!FClock.isValid())
        FClock.start();
    const qint64 Now = FClock.elapsed();
    // The first and the last row pass whatever the clock says. Between them, with a last showing
    // at 0 ms, rows at 10 and 40 ms are held back and one at 60 ms is shown.
    if (Pos > 1 && Pos < Total && Now - FLast < IntervalMs)
        return false;
    FLast = Now;
    return true;
}

} // namespace syncdetail

// Fills one table's list on one side with the rows changed after the given time. A row without
// LastChange is taken in each scan until a transfer gives it a stamp. False means an error or a
// cancel, and the list is then unsorted and must be thrown away, as FindAllChangesDB does.
bool TKLSync::FindChanges(const QString& TableName, bool Server, bool UserRecordsOnly, TDateTime LastSyncDateUTC_loc)
{
    TSyncItemList& List = Server ? cdsSyncItemsServer : cdsSyncItemsClient;
    const QString Table = TableName.toLower();
    List.erase(Table);
    const TTableInfo* Info = FindTable(Table);
    if (!Info) {
        GetTableKeyField(TableName);
        return true;
    }
    TADOConnection* C = Server ? adcServer.get() : MainConnection;
    const bool Times = Table == QLatin1String("times");
    // The project is carried along for the client's time stamps alone; for other tables the third
    // column is not selected, so it must not be read either.
    const bool Projects = Times && !Server;
    const QString Key = QString::fromLatin1(Info->Key);
    const QString SecondsSQL = LastChangeSecondsSQL(DatabaseTypeOfConnection(C));
    QString SQL = QStringLiteral("select %1,%2%3 from %4 where (LastChange > %5 or LastChange is null)")
                      .arg(Key, SecondsSQL.isEmpty() ? QStringLiteral("LastChange") : SecondsSQL,
                           Projects ? QStringLiteral(",project_nr") : QString(), Table, Literal(C, LastSyncDateUTC_loc));
    QVariantList Params;
    static const QStringList UserTables{QStringLiteral("times"), QStringLiteral("history"), QStringLiteral("messaging"),
                                        QStringLiteral("todo")};
    // messaging is filtered as well when it is scanned. Tables outside this list come whole, as
    // their rows belong to nobody in particular.
    if (UserRecordsOnly && UserTables.contains(Table)) {
        // Only the user's own rows, also those without LastChange.
        SQL += QStringLiteral(" and (user_nr = ? or user_nr is null)");
        Params << CurrentUserNr;
    }
    try {
        auto& Items = List[Table];
        // Many stamps share few projects: one text for each, found without
        // making a text of the row's value.
        struct THash {
            using is_transparent = void;
            size_t operator()(QStringView V) const { return qHash(V); }
        };
        struct TEqual {
            using is_transparent = void;
            bool operator()(QStringView A, QStringView B) const { return A == B; }
        };
        // Lookup works on a view, so a text is made only for a project seen for the first time.
        // The items then hold copies of one QString, and these share its data.
        std::unordered_set<QString, THash, TEqual> ProjectTexts;
        auto Add = [&](QAnyStringView K, qint64 Secs, QStringView Project) {
            QString P;
            if (!Project.isEmpty()) {
                auto Found = ProjectTexts.find(Project);
                if (Found == ProjectTexts.end())
                    Found = ProjectTexts.insert(Project.toString()).first;
                P = *Found;
            }
            // A date before 1899-12-30 would be negative and is kept as 0, like a missing one.
            Items.Add(K, FromSeconds(Secs > 0 ? Secs : 0), P);
            return !(progress && progress->Cancel());
        };
        bool Stopped = false;
        if (sqlite3* Db = SQLiteHandle(C)) {
            // Straight through sqlite3: the keys go from its row into the
            // list, with no value or text made for them on the way, and
            // LastChange is read as it is stored.
            TSQLiteRead R(Db, SQL, Params);
            while (R.Next()) {
                const QUtf8StringView K = R.Utf8(0);
                if (!K.isEmpty() && !Add(K, R.Seconds(1), Projects ? R.Text(2) : QStringView()))
                    return false;
            }
        } else if (SecondsSQL.isEmpty()) {
            // The general route, for a dialect without a seconds expression: the date is read as a
            // value and turned into seconds here.
            auto D = Query(C, SQL, Params);
            TField* KeyF = D->Fields(0);
            TField* LcF = D->Fields(1);
            TField* PrF = Projects ? D->Fields(2) : nullptr;
            for (; !D->Eof(); D->Next()) {
                const QString K = KeyF->AsString();
                if (!K.isEmpty() && !Add(K, Seconds(FieldDateTime(LcF)), PrF ? PrF->AsString() : QString()))
                    return false;
            }
        } else {
            // Each row as it comes, its key and project read as the server's
            // text (on MariaDB) with no value made of them; none is kept.
            TADODataSet D;
            D.SetConnection(C);
            D.SetCommandText(SQL);
            if (!Params.isEmpty())
                D.Parameters().AddValues(Params);
            QString KeyText, ProjectText;
            auto Text = [](const TField* F, QString& Buffer) {
                QByteArrayView B;
                if (F->AsUtf8(B))
                    return Utf8Text(B.data(), B.size(), Buffer);
                Buffer = F->AsString();
                return QStringView(Buffer);
            };
            // For a key read as UTF-8 the view points into the current row, and otherwise into
            // KeyText. Either is good until the next row; Items.Add copies it at once.
            auto KeyOf = [&KeyText](const TField* F) -> QAnyStringView {
                QByteArrayView B;
                if (F->AsUtf8(B))
                    return QUtf8StringView(B.data(), B.size());
                KeyText = F->AsString();
                return KeyText;
            };
            // Rows as the server sends them: the list takes them and runs no statement meanwhile.
            D.StreamEachRow = true;
            D.EachRow = [&](TDataSet* Q) {
                // The callback has no way to end the reading, so after a cancel the remaining rows
                // are let through unused and the flag is tested once Open returns.
                if (Stopped)
                    return;
                const QAnyStringView K = KeyOf(Q->Fields(0));
                Stopped = !K.isEmpty() && !Add(K, Q->Fields(1)->AsLargeInt(), Projects ? Text(Q->Fields(2), ProjectText) : QStringView());
            };
            D.Open();
            if (Stopped)
                return false;
        }
        Items.Finish();
        // An empty list is taken out again, because the rest of the code reads the presence of a
        // table, and of any table at all, as changes to move.
        if (Items.empty())
            List.erase(Table);
        return true;
    } catch (const std::exception& E) {
        ShowErrorOwner(parentform, ExceptionText(E), sTitle);
        return false;
    }
}

// Two rows with the same key, changed on both sides within the range, are a pair. Match calls back
// for each client row, with None when the server has no partner, and goes on while it gets true.
// The flags are what SolveCollisions and the transfer read; the return value is the number of
// pairs.
int TKLSync::MarkCollisions()
{
    totalcollisioncount = 0;
    if (cdsSyncItemsClient.empty())
        return 0;
    if (progress)
        progress->SetText2(QStringLiteral("Finde Kollisionen"));
    for (auto& [Table, Items] : cdsSyncItemsClient) {
        auto S = cdsSyncItemsServer.find(Table);
        if (S == cdsSyncItemsServer.end())
            continue;
        TSyncTableItems& Server = S->second;
        Items.Match(Server, [&](size_t I, size_t J) {
            if (J != TSyncTableItems::None) {
                Items[I].collision = 1;
                Server[J].collision = 1;
                ++totalcollisioncount;
            }
            return true;
        });
    }
    return totalcollisioncount;
}

// Collects the keys of the pairs that Which picks and compares their contents in one go, in place
// of one query for each pair. With no key it reads nothing. The keys returned are upper-case, so
// lookups must use upper-case too.
std::set<QString> TKLSync::DifferingPairs(const QString& Table, const TSyncTableItems& Client, const TSyncTableItems& Server,
                                          const std::function<bool(size_t I, size_t J)>& Which)
{
    QStringList Keys;
    Client.Match(Server, [&](size_t I, size_t J) {
        if (J != TSyncTableItems::None && Which(I, J))
            Keys << Client[I].Guid_nr.toString();
        return true;
    });
    return Keys.isEmpty() ? std::set<QString>() : DifferingRows(Table, Keys);
}

// Equal seconds alone do not prove equal rows when both sides were edited since the previous scan,
// so those pairs are compared by content. Older pairs of one second are not read; being absent
// from the set, they are dropped as the same.
std::set<QString> TKLSync::DifferingAtTheSameSecond(const QString& Table, const TSyncTableItems& Client, const TSyncTableItems& Server)
{
    const qint64 Since = PreviousScanStart();
    return DifferingPairs(Table, Client, Server, [&](size_t I, size_t J) {
        return Seconds(Client[I].LastChange) == Seconds(Server[J].LastChange) && Seconds(Client[I].LastChange) >= Since;
    });
}

// A scan begun at 12:00:00 with 90 seconds allowed left the mark 11:58:30, and adding 90 gives
// 12:00:00 back. Rows between the two were already seen by the previous run. 0 stands for an
// account that was never synchronised.
qint64 TKLSync::PreviousScanStart() const
{
    // The mark is the previous scan's start less the allowed clock difference.
    return FStoredMark > 0 ? Seconds(FStoredMark) + AllowedClockDifference() : 0;
}

// The frame that both drop steps share. RuleOf prepares a rule for a table that has rows on both
// sides, or gives none to leave it alone; the rule is called for each pair and marks what goes.
// Removal waits until Match is through, because the positions it hands out would shift otherwise.
void TKLSync::DropPairs(const std::function<TPairRule(const QString&, TSyncTableItems&, TSyncTableItems&)>& RuleOf)
{
    for (auto CT = cdsSyncItemsClient.begin(); CT != cdsSyncItemsClient.end();) {
        auto ST = cdsSyncItemsServer.find(CT->first);
        TSyncTableItems& Client = CT->second;
        const TPairRule Rule = ST == cdsSyncItemsServer.end() ? TPairRule() : RuleOf(CT->first, Client, ST->second);
        if (!Rule) {
            ++CT;
            continue;
        }
        TSyncTableItems& Server = ST->second;
        TPairDrops Drop{std::vector<bool>(Client.size()), std::vector<bool>(Server.size())};
        Client.Match(Server, [&](size_t I, size_t J) {
            if (J != TSyncTableItems::None)
                Rule(I, J, Drop);
            return true;
        });
        Client.Remove(Drop.Client);
        Server.Remove(Drop.Server);
        if (Server.empty())
            cdsSyncItemsServer.erase(ST);
        // erase already returns the next table, so the iterator advances by one or the other.
        // Tables that became empty leave the map on both sides.
        CT = Client.empty() ? cdsSyncItemsClient.erase(CT) : std::next(CT);
    }
}

// A pair of one second with equal contents needs no transfer in either direction, so both rows
// leave the lists. This is the usual fate of rows that the previous run moved and the overlap
// finds again.
int TKLSync::DropSameRows()
{
    DropPairs([this](const QString& Table, TSyncTableItems& Client, TSyncTableItems& Server) -> TPairRule {
        return [this, &Client, &Server, Differ = DifferingAtTheSameSecond(Table, Client, Server)](size_t I, size_t J, TPairDrops& Drop) {
            // An empty set settles the question without making an upper-case text of each key.
            if (Seconds(Client[I].LastChange) == Seconds(Server[J].LastChange)
                && (Differ.empty() || !Differ.count(Client[I].Guid_nr.toString().toUpper()))) {
                Drop.Client[I] = Drop.Server[J] = true;
                --totalcollisioncount;
            }
        };
    });
    return totalcollisioncount;
}

namespace syncdetail {

// What names a row to its user: the first of these columns that the table
// has and that is not empty, else its key.
QString RowLabel(TADOConnection* C, const QString& Table, const QString& Key)
{
    static const char* const Names[] = {"projectname", "clientname", "lastname", "subject", "comment", "filename", "name", "description"};
    const TTableInfo* Info = FindTable(Table);
    if (!Info)
        return Key;
    try {
        auto D = Query(C, QStringLiteral("select * from %1 where %2 = ?").arg(Table, QString::fromLatin1(Info->Key)), {Key});
        if (!D->Eof())
            for (const char* N : Names)
                if (const TField* F = D->FindField(QLatin1String(N)); F && !F->AsString().trimmed().isEmpty())
                    return F->AsString().trimmed().left(60);
    } catch (const std::exception&) {
    }
    return Key;
}

} // namespace syncdetail

// Settles pairs where one side was changed after the previous scan and the other before it. The
// older version was known to that run, so only one side really changed and its row goes. On a
// first sync there is nothing to compare with, and all pairs stay.
int TKLSync::DropOverlapPairs()
{
    if (FStoredMark <= 0)
        return totalcollisioncount;
    const qint64 Since = PreviousScanStart();
    DropPairs([this, Since](const QString& Table, TSyncTableItems& Client, TSyncTableItems& Server) -> TPairRule {
        if (IsServerOwnedTable(Table))
            return ServerOwnedPairRule(Table, Client, Server, Since);
        return [this, Since, &Client, &Server](size_t I, size_t J, TPairDrops& Drop) {
            const qint64 C = Seconds(Client[I].LastChange), S = Seconds(Server[J].LastChange);
            // With the previous scan at 12:00:00, a client row of 11:59:10 and a server row of
            // 12:05:00, the client's entry is dropped and the server's row comes. A pair with both
            // sides before 12:00:00 stays for SolveCollisions.
            if (qMin(C, S) < Since && qMax(C, S) >= Since) {
                (C > S ? Drop.Server[J] : Drop.Client[I]) = true;
                // The flag must be cleared: the transfer writes a flagged row even over a newer
                // one, while an unflagged row has to win by its time.
                Client[I].collision = Server[J].collision = 0;
                --totalcollisioncount;
            }
        };
    });
    return totalcollisioncount;
}

// The rights tables' rows are the server's whatever their times: a pair
// is no collision, though, when the row is alike on both sides in every
// column that travels (a login here writes only its own), and then nothing
// moves; nor when the previous run already saw one side's version, and then
// the server's row comes. Only a pair changed on both sides since, and
// different, collides (SolveCollisions keeps the server's row).
TKLSync::TPairRule TKLSync::ServerOwnedPairRule(const QString& Table, TSyncTableItems& Client, TSyncTableItems& Server, qint64 Since)
{
    // Compares every pair of the table by content, since Which accepts all, and not just those of
    // one second. The set is worked out once, when the rule is made, and kept inside it.
    return [this, Since, &Client, &Server, Differ = DifferingPairs(Table, Client, Server, [](size_t, size_t) { return true; })](
               size_t I, size_t J, TPairDrops& Drop) {
        const bool Alike = !Differ.count(Client[I].Guid_nr.toString().toUpper());
        if (!Alike && qMin(Seconds(Client[I].LastChange), Seconds(Server[J].LastChange)) >= Since)
            return;
        // The client's entry goes in either case, as these tables are not sent. Alike is true only
        // for equal contents, so the server's entry stays whenever there is something to fetch.
        Drop.Client[I] = true;
        Drop.Server[J] = Alike;
        // A server's row that comes is still written over the newer one here.
        Client[I].collision = 0;
        --totalcollisioncount;
    };
}

// Picks a winner for each open pair and removes the loser's entry; the winner keeps its flag, so
// the transfer writes it whatever the times. Run a second time, as DoSync does after an automatic
// scan, it finds flagged rows without partners and only moves the progress on. False means
// cancelled, and callers then transfer nothing.
bool TKLSync::SolveCollisions(QWidget* Parent, bool CreateProgress)
{
    std::unique_ptr<IDZProgress> Own;
    IDZProgress* P = progress;
    if (CreateProgress || !P) {
        Own = StartProgressExBase(sTitle, piTransform, QString(), QString(), 0, 400, true, Parent);
        P = Own.get();
    }
    static const char* const ModeTexts[] = {"Immer aktuelleren Datensatz nehmen", "Immer Datensatz vom Client nehmen",
                                            "Immer Datensatz vom Server nehmen", "Abfragedialog"};
    P->SetTitle(sTitle + Format(QStringLiteral(" (%s)"), QString::fromUtf8(ModeTexts[qMin<int>(CollisionMode, 3)])));
    const TCollisionMode Mode = EffectiveCollisionMode();
    // A pair whose sides both lie before the previous scan's start (the
    // overlap of the two scans) goes to the newer side, whatever the mode.
    const qint64 Since = PreviousScanStart();
    int Total = 0;
    // Counted on the client side alone; each pair has one row there, so the sum is the number of
    // pairs.
    for (const auto& [T, Items] : cdsSyncItemsClient)
        for (const TSyncItem& I : Items)
            Total += I.collision;
    if (Total > 0) {
        P->SetProgressIcon(piTransform);
        P->SetPosition(1);
        P->SetSubVisible(false);
        P->SetMax(Total);
    }
    int Pos = 0;
    TProgressPace Pace;
    bool Cancelled = false;
    for (auto CT = cdsSyncItemsClient.begin(); CT != cdsSyncItemsClient.end() && !Cancelled;) {
        auto ST = cdsSyncItemsServer.find(CT->first);
        if (ST == cdsSyncItemsServer.end()) {
            ++CT;
            continue;
        }
        TSyncTableItems& Client = CT->second;
        TSyncTableItems& Server = ST->second;
        // The rights tables are the server's: its row always wins.
        const bool ServerOwned = IsServerOwnedTable(CT->first);
        const QString Caption = QStringLiteral("Tabelle:") + u' ' + GetTableCaption(CT->first);
        // The losers are removed once the table is done (or the pass cancelled).
        // Rows of one second that are the same on both sides left the lists
        // with the scan (DropSameRows): a pair of one second here differs.
        std::vector<bool> DropClient(Client.size()), DropServer(Server.size());
        Client.Match(Server, [&](size_t I, size_t J) {
            const TSyncItem& CI = Client[I];
            if (!CI.collision)
                return true;
            const bool Shown = Pace.Due(++Pos, Total);
            if (Shown) {
                P->SetText(Format(QStringLiteral("Kollisionen werden behandelt %d/%d ..."), Pos, Total));
                P->SetText2(Caption);
            }
            if (J != TSyncTableItems::None) {
                const qint64 C = Seconds(CI.LastChange), S = Seconds(Server[J].LastChange);
                // These are references into the vector of flags and not copies; declared as bool,
                // the assignments below would be lost.
                auto DC = DropClient[I];
                auto DS = DropServer[J];
                // The tests run from strongest to weakest: server-owned table, overlap, then the
                // mode. Ties differ on purpose of the operators: at the same second the overlap
                // branch keeps the server's row, while the newer-wins branch (C >= S) keeps the
                // client's. Two rows of 12:05:10 after the previous scan therefore drop the
                // server's entry.
                if (ServerOwned)
                    DC = true;
                else if (qMin(C, S) < Since)
                    (C > S ? DS : DC) = true;
                else if (Mode == cmNewer)
                    (C >= S ? DS : DC) = true;
                else if (Mode == cmTakeFromClient)
                    DS = true;
                else
                    DC = true;
                const QString Nr = CI.Guid_nr.toString();
                // Named in the texts are the first few only.
                SolvedCollisions.push_back({CT->first, Nr, SolvedCollisions.size() < 20 ? RowLabel(MainConnection, CT->first, Nr) : Nr, bool(DS)});
            }
            P->NextStep();
            if (Shown)
                ProcessMessages();
            Cancelled = P->Cancel();
            return !Cancelled;
        });
        Client.Remove(DropClient);
        Server.Remove(DropServer);
        if (Server.empty())
            cdsSyncItemsServer.erase(ST);
        CT = Client.empty() ? cdsSyncItemsClient.erase(CT) : std::next(CT);
    }
    return !Cancelled;
}


// With 25 collisions and MaxLines 20 it gives 20 lines and "... und 5 weitere". Empty when nothing
// collided, so callers can append it without a heading left over.
QString TKLSync::CollisionsText(int MaxLines) const
{
    QStringList Lines;
    for (const TSyncCollision& C : SolvedCollisions) {
        if (Lines.size() == MaxLines) {
            Lines << Format(QStringLiteral("... und %d weitere"), int(SolvedCollisions.size()) - MaxLines);
            break;
        }
        Lines << GetTableCaption(C.tablename) + QStringLiteral(" \u201E") + C.label + QStringLiteral("\u201C: ")
                     + (C.ClientWon ? QStringLiteral("der Datensatz vom Client wurde übernommen") : QStringLiteral("der Datensatz vom Server wurde übernommen"));
    }
    return Lines.isEmpty() ? QString() : QStringLiteral("Kollisionen (auf beiden Seiten geändert):\r") + Lines.join(u'\r');
}

void TKLSync::SyncItemsClearTotals(std::vector<TSyncTableTotals>& cs2)
{
    totalclientcount = totalservercount = totalcollisioncount = 0;
    cs2.clear();
}

// Counts for the summary, by table. Collisions are the pairs still open in the lists plus those
// already solved, because a solved pair has lost one entry and can no longer be found by matching.
void TKLSync::SyncItemsCalcTotals(QWidget*, std::vector<TSyncTableTotals>& cs2, bool)
{
    SyncItemsClearTotals(cs2);
    std::map<QString, TSyncTableTotals> Rows;
    // Makes a table's row on first use. References into a std::map stay valid while other rows are
    // added.
    auto Row = [&Rows](const QString& T) -> TSyncTableTotals& {
        TSyncTableTotals& R = Rows[T];
        if (R.tablename.isEmpty()) {
            R.tablename = T;
            R.tablenamedisplay = GetTableCaption(T);
        }
        return R;
    };
    for (const auto& [T, Items] : cdsSyncItemsClient) {
        Row(T).clientcount += int(Items.size());
        totalclientcount += int(Items.size());
    }
    for (const auto& [T, Items] : cdsSyncItemsServer) {
        Row(T).servercount += int(Items.size());
        totalservercount += int(Items.size());
    }
    for (const auto& [T, Items] : cdsSyncItemsClient) {
        auto S = cdsSyncItemsServer.find(T);
        if (S == cdsSyncItemsServer.end())
            continue;
        int Pairs = 0;
        Items.Match(S->second, [&Pairs](size_t, size_t J) {
            Pairs += J != TSyncTableItems::None;
            return true;
        });
        if (Pairs > 0) {
            Row(T).collisioncount += Pairs;
            totalcollisioncount += Pairs;
        }
    }
    for (const TSyncCollision& C : SolvedCollisions) {
        ++Row(C.tablename).collisioncount;
        ++totalcollisioncount;
    }
    for (auto& [T, R] : Rows)
        cs2.push_back(R);
    std::sort(cs2.begin(), cs2.end(), [](const TSyncTableTotals& A, const TSyncTableTotals& B) {
        return A.tablenamedisplay.compare(B.tablenamedisplay, Qt::CaseInsensitive) < 0;
    });
}

// ------------------------------------------------------------------ run lock

bool TKLSync::CheckForActiveSyncs(int WaitSeconds)
{
    if (SyncMode == smDatabase)
        return CheckForActiveSyncsOnDB(WaitSeconds);
    if (SyncMode == smWebserver)
        return CheckForActiveSyncsOnWebserver(WaitSeconds);
    return false;
}

bool TKLSync::CheckForActiveSyncsOnDB(int WaitSeconds)
{
    if (!adcServer->Connected())
        return false;
    return WaitForServerLock(WaitSeconds, ServerChannel());
}

// One way to talk to the server for lock, heartbeat, rights and password, over the web server or a
// connection. Row gives the first row's values in the order of Columns, and an empty list when
// there is no row; both functions throw on errors. The channel keeps a plain pointer to its
// connection, so it is made anew for each use.
TKLSync::TServerChannel TKLSync::ServerChannel()
{
    TServerChannel Ch;
    if (SyncMode == smWebserver) {
        Ch.Dialect = RESTServerDatabaseType;
        Ch.Exec = [](const QString& SQL, const QVariantList& P) {
            TKLAPIRESTResponse R;
            RESTExecSQL(SQL, R, P);
        };
        Ch.Row = [](const QString& SQL, const QVariantList& P, const QStringList& Columns) {
            std::vector<TKLRow> Rows;
            TKLAPIRESTResponse R;
            // Turned into an exception so that both kinds of channel fail in the same way and
            // callers need one catch.
            if (!RESTSelectRows(SQL, Rows, R, P))
                throw Exception(R.errortext.isEmpty() ? QStringLiteral("Der Webserver hat die Abfrage nicht beantwortet.") : R.errortext);
            QVariantList Values;
            if (!Rows.empty())
                for (const QString& C : Columns)
                    Values << Rows.front().value(C.toLower());
            return Values;
        };
        return Ch;
    }
    TADOConnection* S = adcServer.get();
    Ch.Dialect = DatabaseTypeOfConnection(S);
    // An SQLite file takes one writer at a time: there the run's own
    // connection writes the heartbeat.
    if (Ch.Dialect != adtSQLite) {
        try {
            if (!FLockConnection) {
                FLockConnection = std::make_unique<TADOConnection>();
                FLockConnection->LoginPrompt = false;
            }
            if (!FLockConnection->Connected()) {
                FLockConnection->SetConnectionString(S->ConnectionString());
                FLockConnection->Open();
            }
            S = FLockConnection.get();
        } catch (const std::exception&) {
            // The run's connection serves; its next statement tells whether the server is there.
        }
    }
    Ch.Exec = [S](const QString& SQL, const QVariantList& P) { S->Execute(SQL, P); };
    Ch.Row = [S](const QString& SQL, const QVariantList& P, const QStringList& Columns) {
        auto D = Query(S, SQL, P);
        QVariantList Values;
        if (!D->Eof())
            for (const QString& C : Columns) {
                const TField* F = D->FieldByName(C);
                switch (F->DataType()) {
                case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
                    // Dates travel as a number of days with 0 for NULL, so callers test for
                    // greater than 0. ChannelDate reads both this and the web server's form.
                    Values << QVariant(F->IsNull() ? 0.0 : double(FieldDateTime(F)));
                    break;
                default:
                    Values << (F->IsNull() ? QVariant() : F->Value());
                }
            }
        return Values;
    };
    return Ch;
}

bool TKLSync::CheckForActiveSyncsOnWebserver(int WaitSeconds)
{
    return WaitForServerLock(WaitSeconds, ServerChannel());
}

// Expects the five values in the order WaitForServerLock selects them: first name, last name,
// start, heartbeat, account. A run without a heartbeat shows its start as the last sign of life.
QString TKLSync::LockHolderText(const QVariantList& Row, bool OwnAccount) const
{
    const TDateTime Beat = Row[3].toDouble() > 0 ? Row[3].toDouble() : Row[2].toDouble();
    return (OwnAccount ? QStringLiteral("Eine andere Synchronisation Ihres Kontos läuft gerade (ein zweites Programm).\r\r")
                       : QStringLiteral("Ein anderer Mitarbeiter führt gerade eine Synchronisation durch.\r\r"))
           + QStringLiteral("Mitarbeiter:") + u' ' + Row[0].toString() + u' ' + Row[1].toString() + u'\r' + QStringLiteral("Startzeit:") + u' '
           + DateTimeToStr(Row[2].toDouble()) + QStringLiteral(" UTC") + u'\r' + QStringLiteral("Letztes Lebenszeichen:") + u' '
           + DateTimeToStr(Beat) + QStringLiteral(" UTC");
}

// A run holds the server while its syncruns row is unfinished and its
// heartbeat fresh, whichever account it belongs to: two programs on one
// account wait for each other like two members of staff. A row whose
// heartbeat stopped is a run that broke off: it holds nothing, and the
// next run ends it as failed. A holder whose heartbeat stands still while
// we wait has stopped: the wait then lasts until its row counts as dead,
// also beyond WaitSeconds, so that a run that broke off just before never
// turns the next one away.
bool TKLSync::WaitForServerLock(int WaitSeconds, const TServerChannel& Ch)
{
    FLockError.clear();
    FLockHolder.clear();
    // A run that already holds the server renews its heartbeat and is done. If that fails, the
    // former row is forgotten and a new one is tried for.
    if (!FRunNr.isEmpty()) {
        try {
            if (Heartbeat(true))
                return true;
        } catch (const std::exception&) {
        }
    }
    FRunNr.clear();
    FLockLost = false;
    const TADODatabaseType T = Ch.Dialect;
    const QString Now = ServerNowSQL(T), Live = LiveRunSQL(T, QString());
    const QString RunNr = NewGUIDString();
    const QString AppName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // Our row goes in only when no live run holds the server: one
    // statement, so two runs that start at once cannot both get in.
    const QString Insert =
        QStringLiteral("insert into syncruns (syncrun_nr, syncclient_nr, serverdatabase_nr, timestart, heartbeat, patchlevel, appname, appversion, syncmode) "
                       "select ?, ?, ?, %1, %1, ?, ?, ?, ?%2 where not exists (select 1 from syncruns where %3)")
            .arg(Now, T == adtMySQL ? QStringLiteral(" from dual") : QString(), Live);
    const QVariantList Values{RunNr, SyncClient_Nr, serverdatabase_nr, ProgramPatchLevel, AppName,
                              GetFileVersionNumbers(QCoreApplication::applicationFilePath()), int(SyncMode)};
    // Leaves rows without a heartbeat alone, because NULL < x is not true in SQL; those age by
    // their start time in LiveRunSQL.
    const QString EndDead = QStringLiteral("update syncruns set timeend = %1, errors = 1 where timeend is null and heartbeat < %2")
                                .arg(Now, ServerSecondsAgoSQL(T, DeadAfterSeconds));
    if (progress) {
        progress->SetPosition(0);
        progress->SetSubVisible(false);
    }
    QVariant HolderBeat;   // the holder's account and heartbeat as last seen
    QElapsedTimer BeatStill;
    int StillSince = 0, Limit = WaitSeconds;
    // One turn a second, each with a new attempt. With WaitSeconds 0 there is exactly one attempt.
    for (int Waited = 0;; ++Waited) {
        try {
            // Ended before our insert: a run that comes back to life after
            // it finds its row ended and stops.
            Ch.Exec(EndDead, {});
            Ch.Exec(Insert, Values);
        } catch (const std::exception& E) {
            // Over a second connection: a deadlock between two such
            // statements, the other one got in. The web server answers
            // each statement on its own: its error is the server's refusal.
            if (SyncMode == smWebserver) {
                FLockError = ExceptionText(E);
                return false;
            }
        }
        try {
            // Looks for our row instead of trusting the insert's result: the insert may have added
            // nothing because of a live run, or may have failed with the error swallowed above.
            const QVariantList Own = Ch.Row(QStringLiteral("select count(*) as anzahl from syncruns where syncrun_nr = ?"), {RunNr}, {QStringLiteral("anzahl")});
            if (!Own.isEmpty() && Own.front().toInt() > 0) {
                FRunNr = RunNr;
                FLastHeartbeatMs = 0;
                // Proves the fresh row once more before anything is moved, and sets the time from
                // which unforced heartbeats are spaced.
                Heartbeat(true);
                StartHeartbeatTimer();
                return true;
            }
            const QVariantList D = Ch.Row(QStringLiteral("select u.firstname as firstname,u.lastname as lastname, sr.TimeStart as timestart, sr.heartbeat as heartbeat, "
                                                         "sr.syncclient_nr as syncclient_nr from syncruns sr left join syncclients sc on sc.SyncClient_Nr = sr.SyncClient_Nr "
                                                         "left join users u on u.user_nr = sc.user_nr where ")
                                              + LiveRunSQL(T, QStringLiteral("sr.")) + QStringLiteral(" order by sr.timestart"),
                                          {}, {QStringLiteral("firstname"), QStringLiteral("lastname"), QStringLiteral("timestart"),
                                               QStringLiteral("heartbeat"), QStringLiteral("syncclient_nr")});
            // No row means that the holder finished between the two statements; the next turn then
            // tries again.
            if (D.size() == 5) {
                FLockHolder = LockHolderText(D, D[4].toString().compare(SyncClient_Nr, Qt::CaseInsensitive) == 0);
                // Account and heartbeat together, so that a new holder with the same time is also
                // noticed and the standstill is measured afresh.
                const QVariant Beat = QVariantList{D[4], D[3]};
                if (Beat != HolderBeat || !BeatStill.isValid()) {
                    HolderBeat = Beat;
                    BeatStill.start();
                    StillSince = Waited;
                }
                // Still for two intervals: the beat we saw first was its
                // last, and its row is dead DeadAfterSeconds after it.
                const bool HasBeat = !D[3].isNull() && !D[3].toString().isEmpty() && D[3].toString() != QLatin1String("0");
                if (HasBeat && BeatStill.elapsed() >= 2LL * HeartbeatIntervalMs)
                    Limit = qMax(WaitSeconds, StillSince + DeadAfterSeconds + 2);
            }
            if (progress) {
                progress->SetMax(Limit);
                progress->SetText(Format(QStringLiteral("Warte auf freie Serververbindung (%ds)"), Limit - Waited));
                if (!FLockHolder.isEmpty())
                    progress->SetText2(FLockHolder + QStringLiteral("\r\r") + QStringLiteral("Bitte warten ..."));
            }
        } catch (const std::exception& E) {
            FLockError = ExceptionText(E);
            return false;
        }
        if (Waited >= Limit || (progress && progress->Cancel()))
            return false;
        QElapsedTimer Second;
        Second.start();
        // Fills the second with short sleeps and event handling, so the window repaints and takes
        // a cancel.
        while (Second.elapsed() < 1000) {
            ProcessMessages();
            QThread::msleep(20);
        }
        if (progress)
            progress->SetPosition(Waited + 1);
        if (progress && progress->Cancel())
            return false;
    }
}

// A timer fires only while events are handled, so it covers waits, pauses and dialogs. Between
// rows the transfer calls Heartbeat itself. The exception is caught here because one must not
// leave a Qt slot.
void TKLSync::StartHeartbeatTimer()
{
    if (!FHeartbeatTimer) {
        FHeartbeatTimer = std::make_unique<QTimer>();
        QObject::connect(FHeartbeatTimer.get(), &QTimer::timeout, [this] {
            try {
                Heartbeat(true);
            } catch (const std::exception&) {
                // A lost server shows at the run's next statement.
            }
        });
    }
    FHeartbeatTimer->start(HeartbeatIntervalMs);
}

// Refreshes our syncruns row and reports whether it is still ours: false for no run or a lost one,
// true also when it was too early to write. It throws when the server cannot be reached, so
// callers handle both outcomes; HoldsServer does that for them.
bool TKLSync::Heartbeat(bool Force)
{
    static QElapsedTimer Clock;
    if (!Clock.isValid())
        Clock.start();
    if (FRunNr.isEmpty() || FLockLost)
        return false;
    // A statement may let events in and so fire the timer while a heartbeat is under way; that
    // inner call returns at once, as the outer one is doing the work.
    if (FInHeartbeat || (!Force && Clock.elapsed() - FLastHeartbeatMs < HeartbeatIntervalMs))
        return true;
    FInHeartbeat = true;
    struct TDone {
        bool& F;
        ~TDone() { F = false; }
    } Done{FInHeartbeat};
    FLastHeartbeatMs = Clock.elapsed();
    const TServerChannel Ch = ServerChannel();
    // Restricted to an unfinished row: when another program has ended ours as dead, this changes
    // nothing and the count below finds 0. Updating regardless would revive a lock that someone
    // else may hold by now.
    Ch.Exec(QStringLiteral("update syncruns set heartbeat = ") + ServerNowSQL(Ch.Dialect) + QStringLiteral(" where syncrun_nr = ? and timeend is null"),
            {FRunNr});
    const QVariantList Held = Ch.Row(QStringLiteral("select count(*) as anzahl from syncruns where syncrun_nr = ? and timeend is null"), {FRunNr},
                                     {QStringLiteral("anzahl")});
    // An empty answer is not taken as a loss; only a clear 0 is. From then on FLockLost makes each
    // call give false.
    if (!Held.isEmpty() && Held.front().toInt() == 0)
        FLockLost = true;
    return !FLockLost;
}

// The strict form, asked before each table and before each commit. A lost lock and an unreachable
// server are both recorded as a lost connection, which ends the run without writing further.
bool TKLSync::HoldsServer()
{
    bool Held = false;
    QString Why = QStringLiteral("Eine andere Synchronisation hat die Serververbindung übernommen, weil von dieser zu lange kein Lebenszeichen kam.");
    try {
        Held = Heartbeat(true);
    } catch (const std::exception& E) {
        Why = ExceptionText(E);
    }
    if (!Held)
        LoseConnection(Why);
    return Held;
}

// Stops the timer before the row is closed, so that no heartbeat follows the end. When the lock
// was lost the row already carries the other program's end and is left as it is.
void TKLSync::EndServerRun(int Errors)
{
    if (FHeartbeatTimer)
        FHeartbeatTimer->stop();
    if (!FLockLost) {
        const QString End = QStringLiteral("update syncruns set timeend = %1, errors = ?, warnings = ? where syncrun_nr = ?");
        // One more try on a fresh connection when the server lost ours; the
        // row stops blocking anyway once its heartbeat is old.
        for (int Try = 0; Try < 2; ++Try) {
            try {
                const TServerChannel Ch = ServerChannel();
                Ch.Exec(End.arg(ServerNowSQL(Ch.Dialect)), {Errors, warnings, FRunNr});
                break;
            } catch (const std::exception&) {
                // Closing the second connection makes ServerChannel open it anew for the next try.
                if (FLockConnection)
                    FLockConnection->Close();
            }
        }
    }
    // Cleared whatever came of it, so the destructor does not end the run again. Code that needs
    // the number afterwards must have copied it, as DoSyncDatabase does.
    FRunNr.clear();
}

// ------------------------------------------------------------------ the run

bool TKLSync::DoSync(QWidget* Parent)
{
    ResolvedItemCountClientNew = ResolvedItemCountClientEdit = 0;
    ResolvedItemCountServerNew = ResolvedItemCountServerEdit = 0;
    // The range is asked for once: a scan of it that leaves nothing to
    // transfer (its rows are the same on both sides) is a run that moves nothing.
    for (bool Asked = false; !Asked && cdsSyncItemsClient.empty() && cdsSyncItemsServer.empty(); Asked = true) {
        const QString First = QStringLiteral("Seit letzter Synchronisation") + u' '
                              + (LastSyncDateUTC == 0 ? QStringLiteral("< nicht Synchronisiert>") : DateTimeToStr(LastSyncDateUTC));
        const int Choice = ShowTaskChoiceIcon(
            QStringLiteral("Derzeit stehen keine Datensätze zur Synchronisation an.\r\rWollen Sie jetzt auf geänderte Datensätze prüfen?"),
            sTitle, QStringLiteral("icoSync"),
            {First, QStringLiteral("Letzte 60 Minuten"), QStringLiteral("Heute"), QStringLiteral("Gestern"),
             QStringLiteral("Letzte 7 Tage"), QStringLiteral("Abbruch")},
            0, QString(), 3, true,
            QStringLiteral("Die Synchronisation gleicht die Clientdatenbank mit der Serverdatenbank ab. Bitte geben Sie einen Zeitraum ein innerhalb dessen nach Änderungen gesucht werden soll."),
            Parent, tfiInformation);
        // In the order of the choices offered above; the sixth, to abort, has the index 5 and
        // falls to the test below, as does a closed dialog.
        static const quint8 Ranges[] = {srLastSync, srLast60Minutes, srToday, srYesterday, sr7Days};
        if (Choice < 0 || Choice > 4)
            return false;
        SyncRange = Ranges[Choice];
        if (!FindAllChanges(Parent, 0))
            return false;
    }
    if (!FScanComplete)
        return false;

    struct TRunningFlag {
        TRunningFlag() { SyncRunning = true; }
        ~TRunningFlag() { SyncRunning = false; }
    } Running;

    FOwnProgress = StartProgressExBase(QStringLiteral("Synchronisiere Daten"), piDB, QString(), QString(), 100, 400, true, Parent);
    progress = FOwnProgress.get();
    progress->SetPauseButton(true);
    progress->SetMinimizeButton(true);
    progress->SetCancelButton(false);
    progress->SetDelayBeforeClose(0);
    progress->SetSubVisible(true);
    progress->Show();

    // Waits up to 30 seconds, longer for a holder that has stopped. FLockError means that the
    // server refused the log row; otherwise another run stayed in the way and is named.
    if (!CheckForActiveSyncs(30)) {
        FreeProgress();
        if (!FLockError.isEmpty())   // the server refused the run's log row
            ShowErrorOwner(Parent, Format(QStringLiteral("Es sind %d Fehler bei der Synchronisation aufgetreten."), 1)
                                       + QStringLiteral("\r\n\r\n") + FLockError, sTitle);
        else
            ShowWarningOwner(Parent, QStringLiteral("Die Serververbindung ist nicht frei geworden.\r\r")
                                         + (FLockHolder.isEmpty() ? QString() : FLockHolder + QStringLiteral("\r\r"))
                                         + QStringLiteral("Es wurden keine Daten synchronisiert. Bitte versuchen Sie es später noch einmal."),
                             sTitle);
        return false;
    }
    // Taken after the wait for the lock, so the duration shown is that of the work.
    const TDateTime StartLocal = Now();
    if (!SolveCollisions(Parent, false)) {
        // Nothing was transferred, so the server's row is closed without errors; left open it
        // would block others until its heartbeat is old.
        EndServerRun(0);
        FreeProgress();
        return false;
    }
    progress->SetTitle(QStringLiteral("Synchronisiere Daten"));
    progress->SetProgressIcon(piDB);
    progress->SetSubVisible(true);
    const bool Ok = SyncMode == smWebserver ? DoSyncWebserver(Parent) : DoSyncDatabase(Parent);
    FreeProgress();
    const TDateTime Duration = Now() - StartLocal;

    if (Ok) {
        // Set after a success only. With an action to follow, the closing message is left out so
        // that it does not hold the action up.
        DoAfterSyncAction = AfterSyncAction;
        if (AfterSyncAction == asaNone) {
            QString Text = QStringLiteral("Die Synchronisation wurde durchgeführt.") + u'\r';
            const int Up = ResolvedItemCountClientNew + ResolvedItemCountClientEdit;
            const int Down = ResolvedItemCountServerNew + ResolvedItemCountServerEdit;
            if (Up > 0)
                Text += u'\r' + Format(QStringLiteral("Von Client auf Server: %d"), Up);
            if (Down > 0)
                Text += u'\r' + Format(QStringLiteral("Von Server auf Client: %d"), Down);
            if (Up == 0 && Down == 0)
                Text += u'\r' + QStringLiteral("Keine Datensätze übertragen.");
            const int Minutes = DateTimeToMinutes(Duration);
            // Below a minute the duration is shown in seconds, since it would read as 0 minutes.
            const QString Dauer = Minutes < 1 ? QString::number(int(Duration * SecsPerDay)) + u' ' + QStringLiteral("Sek.")
                                              : FormatDurationWithUnit(Minutes, true);
            Text += QStringLiteral("\r\r") + Format(QStringLiteral("Dauer: %s"), Dauer) + KeptRowsText() + CutTextsText();
            if (!SolvedCollisions.empty())
                Text += QStringLiteral("\r\r") + CollisionsText(20);
            ShowInfoIcon(Text, sTitle, QStringLiteral("{6CF62A24-D314-43D0-8526-75C283C9692A}"), QStringLiteral("icoOK"), Parent);
        }
    } else {
        QString Text = Format(QStringLiteral("Es sind %d Fehler bei der Synchronisation aufgetreten."), errors);
        // A lost connection explains the failure by itself; the refused rows are listed when the
        // connection held.
        if (FConnectionLost)
            Text += QStringLiteral("\r\n\r\n") + FConnectionError;
        else if (!RefusedRows.isEmpty())
            Text += QStringLiteral("\r\n\r\n") + RefusedRows.join(QStringLiteral("\r\n"));
        ShowErrorOwner(Parent, Text + KeptRowsText() + CutTextsText(), sTitle);
        if (MainConnection) {
            try {
                MainConnection->Close();
                MainConnection->Open();
            } catch (const std::exception&) {
            }
        }
    }
    return Ok;
}

bool TKLSync::ServerAnswers()
{
    try {
        FirstValue(adcServer.get(), QStringLiteral("select 1"));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Asked after an exception to tell the two kinds apart: true means that a statement was refused
// and the run can go on, false that a side is gone. In the second case the loss is already
// recorded, so the caller counts no error of its own.
bool TKLSync::ConnectionsAlive()
{
    try {
        FirstValue(adcServer.get(), QStringLiteral("select 1"));
        FirstValue(MainConnection, QStringLiteral("select 1"));
        return true;
    } catch (const std::exception& E) {
        LoseConnection(ExceptionText(E));
        return false;
    }
}

// Keeps the first reason and counts one error however often it is called, as later failures mostly
// follow from the first.
void TKLSync::LoseConnection(const QString& Why)
{
    if (!FConnectionLost) {
        FConnectionLost = true;
        FConnectionError = Why;
        ++errors;
    }
}

// Logs the run in the client's own syncruns under the number of the server's row. If that fails
// the run has not moved anything, and the server's row is closed so that it blocks nobody.
bool TKLSync::InsertRunLogRow(const QString& SyncRun_Nr)
{
    try {
        MainConnection->Execute(ReplaceSQLMacros(QStringLiteral("insert into syncruns (SyncRun_Nr,SyncClient_Nr,TimeStart,Patchlevel,AppName,AppVersion, SyncMode)  values(?,?,:utcnow,?,?,?,?)"),
                                                 DatabaseTypeOfConnection(MainConnection)),
                                {SyncRun_Nr, SyncClient_Nr, ProgramPatchLevel,
                                 QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                                 GetFileVersionNumbers(QCoreApplication::applicationFilePath()), int(SyncMode)});
        return true;
    } catch (const std::exception& E) {
        errors = 1;
        FConnectionLost = true;
        FConnectionError = ExceptionText(E);
        EndServerRun(1);
        return false;
    }
}

// Sends first and fetches second, both in the order of Tablenames. True means that the user
// cancelled; an end by a lost connection or lock gives false, and FConnectionLost tells it from a
// regular end.
bool TKLSync::TransferAllTables(const std::function<bool(int Direction, const QString& Table)>& Transfer)
{
    for (int Direction = 0; Direction < 2 && !FConnectionLost; ++Direction) {
        if (progress) {
            progress->SetProgressIcon(Direction == 0 ? piClientToServer : piServerToClient);
            progress->SetText(Direction == 0 ? QStringLiteral("Sende Daten zum Server") : QStringLiteral("Hole Daten vom Server"));
            progress->SetMax(Tablenames.size());
            progress->SetPosition(0);
        }
        for (const QString& T : std::as_const(Tablenames)) {
            if (progress)
                progress->NextStep();
            if (Direction == 0 && IsServerOwnedTable(T))
                continue;
            const TSyncItemList& Items = Direction == 0 ? cdsSyncItemsClient : cdsSyncItemsServer;
            const auto Found = Items.find(T.toLower());
            if (Found == Items.end() || Found->second.empty())
                continue;
            // The lock is proved anew before each table. HoldsServer records a loss, so the value
            // returned tells a loss from a cancel.
            if (FConnectionLost || !HoldsServer() || !Transfer(Direction, T))
                return !FConnectionLost;
        }
    }
    return false;
}

// The transfer between two databases, from resetting the counters to moving the mark. The lists
// are emptied at its end, so a following DoSync asks for a new scan. Errors in single rows do not
// stop it; they only keep the mark where it is.
bool TKLSync::DoSyncDatabase(QWidget* Parent)
{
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
    if (DatabaseIdentity(MainConnection) == DatabaseIdentity(adcServer.get())) {
        ShowErrorOwner(Parent, sSameDatabase, sTitle);
        return false;
    }
    // Usually DoSync holds the lock already; otherwise a single attempt is made here without
    // waiting.
    if (FRunNr.isEmpty() && !CheckForActiveSyncsOnDB(0))
        return false;
    const QString SyncRun_Nr = FRunNr;
    // Whole seconds, because this stamp is written to both sides for rows without LastChange and
    // must read the same on each.
    FRunUTC = FromSeconds(Seconds(NowUTC()));
    if (!InsertRunLogRow(SyncRun_Nr))
        return false;

    bool Cancelled = false;
    try {
        ReadRunRights();
        // Before the tables: users rows come only from the server, so a password changed here
        // would be overwritten by the fetched row if it had not been sent first.
        if (HoldsServer())
            SendOwnPassword();
        Cancelled = TransferAllTables([&](int Direction, const QString& T) {
            return TransferTable(Parent, SyncRun_Nr, Direction, warnings, errors, T);
        });
        if (!FConnectionLost)
            TransferSystemRow();
        if (!FConnectionLost) {
            // Ranges of the run's items per side.
            for (int Side = 0; Side < 2; ++Side) {
                TADOConnection* C = Side == 0 ? MainConnection : adcServer.get();
                for (const auto& [Col, Value] : {std::pair{QStringLiteral("syncrangestart"), FRangeFirst[Side]},
                                                 std::pair{QStringLiteral("syncrangeend"), FRangeLast[Side]}})
                    if (Value > 0 && ColumnExists(QStringLiteral("syncruns"), Col, C))
                        C->Execute(QStringLiteral("update syncruns set %1 = %2 where SyncRun_Nr = ?").arg(Col, Literal(C, Value)), {SyncRun_Nr});
            }
            MainConnection->Execute(ReplaceSQLMacros(QStringLiteral("update syncruns set TimeEnd = :utcnow, Errors = ?, Warnings = ? where SyncRun_Nr = ?"),
                                                     DatabaseTypeOfConnection(MainConnection)),
                                    {errors, warnings, SyncRun_Nr});
        }
    } catch (const std::exception& E) {
        if (!ConnectionsAlive())
            ;   // counted as the lost connection
        else {
            ++errors;
            RefusedRows << ExceptionText(E);
        }
    }
    const bool Ok = errors == 0;
    // The mark moves only when everything since the previous one was scanned and sent.
    const bool Whole = Ok && !Cancelled && FScanComplete && SyncObjects == AllSyncObjects && FRangeStart <= FStoredMark;
    if (!FConnectionLost) {
        try {
            if (Whole && HoldsServer()) {
                // From the start of the scan and not from now: a row edited during the transfer
                // would otherwise lie before the mark and be missed.
                const TDateTime Mark = ScanMark(FScanStartUTC);
                // Written on both sides, as the account's row exists on each; the next scan reads
                // the client's.
                for (TADOConnection* C : {MainConnection, adcServer.get()})
                    C->Execute(QStringLiteral("update syncclients set LastSyncDate = %1 where SyncClient_Nr = ?").arg(Literal(C, Mark)),
                               {SyncClient_Nr});
                LastSyncDateUTC = Mark;
            }
        } catch (const std::exception& E) {
            LoseConnection(ExceptionText(E));
        }
        if (!FConnectionLost)
            NoteSettledPassword();
        EndServerRun(errors);
    } else {
        // One try to give the server back at once; otherwise the row stops
        // blocking when its heartbeat is old.
        try {
            adcServer->Close();
            adcServer->Open();
        } catch (const std::exception&) {
        }
        EndServerRun(errors);
    }
    cdsSyncItemsClient.clear();
    cdsSyncItemsServer.clear();
    return errors == 0;
}

// ------------------------------------------------------------------ table transfer

namespace syncdetail {

// Keys read per statement; rows and bound values per INSERT (within the
// limits of SQLite and MariaDB). SQLite gets one row per INSERT: its
// statement is kept prepared, and Qt's SQLite driver asks SQLite for the
// name of every bound value, which costs more the more values a statement
// has, so that many rows in one statement are slower there than one.
constexpr int ChunkKeys = 500;
// Together these bound a statement's size; Flush takes whichever limit is reached first.
constexpr int MaxRowsPerInsert = 500;
constexpr int MaxBoundValues = 30000;

bool IsBinaryField(TFieldType T)
{
    switch (T) {
    case ftBlob: case ftGraphic: case ftBytes: case ftVarBytes: case ftTypedBinary: case ftOraBlob:
        return true;
    default:
        return false;
    }
}

bool IsDateTimeField(TFieldType T)
{
    switch (T) {
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        return true;
    default:
        return false;
    }
}

// "yyyy-mm-dd hh:nn:ss", the date and time parted by Separator.
QString DateTimeText(TDateTime V, char Separator)
{
    int Y, M, D, H, N, S, Ms;
    DecodeDateTime(V, Y, M, D, H, N, S, Ms);
    char B[19];
    // Writes from the last digit to the first and pads with zeros: Put(5, 7, 2) places "07" at
    // positions 5 and 6. Milliseconds are not written.
    auto Put = [&B](int At, int Value, int Digits) {
        for (int I = Digits - 1; I >= 0; --I, Value /= 10)
            B[At + I] = char('0' + Value % 10);
    };
    Put(0, Y, 4);
    B[4] = '-';
    Put(5, M, 2);
    B[7] = '-';
    Put(8, D, 2);
    B[10] = Separator;
    Put(11, H, 2);
    B[13] = ':';
    Put(14, N, 2);
    B[16] = ':';
    Put(17, S, 2);
    return QString::fromLatin1(B, 19);
}

// A field's value as an INSERT binds it. Date-times go as the text the
// dataset writes: a QDateTime would be moved by the local time zone.
QVariant InsertValue(const TField* F, bool SQLite)
{
    if (F->IsNull())
        return {};
    if (IsDateTimeField(F->DataType()))
        return DateTimeText(F->AsDateTime(), SQLite ? ' ' : 'T');
    return F->Value();
}

// A Size of 0 or less means that the column has no known limit. Each cut adds a line with the old
// and the new length to Cut, which later becomes a warning.
QString CutToColumn(const QString& Text, int Size, const QString& Column, QStringList& Cut)
{
    if (Size <= 0 || Text.size() <= Size)
        return Text;
    Cut << Format(QStringLiteral("%s (%d Zeichen, gekürzt auf %d)"), Column, int(Text.size()), Size);
    return CutToSize(Text, Size);
}

// A text cut to the target's column, so that a row never carries more than
// that column holds (a strict server would refuse the whole row).
QVariant FitToColumn(const TField* Target, const QVariant& Value, QStringList& Cut)
{
    if (Target->Size() <= 0 || Value.typeId() != QMetaType::QString)
        return Value;
    return CutToColumn(Value.toString(), Target->Size(), Target->FieldName(), Cut);
}

// Three give "(?,?,?)", used both for the key list of a select and for one row of an INSERT.
QString Placeholders(int N)
{
    QString P;
    P.reserve(N * 2 + 2);
    P += u'(';
    for (int I = 0; I < N; ++I)
        P += I == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    P += u')';
    return P;
}

// Row number (1-based) of each key of an open dataset, by its upper-case form.
QHash<QString, int> RowsByKey(TADODataSet& D, const QString& Key)
{
    QHash<QString, int> Rows;
    TField* K = D.FieldByName(Key);
    int Rec = 0;
    for (D.First(); !D.Eof(); D.Next())
        Rows.insert(K->AsString().toUpper(), ++Rec);
    return Rows;
}

// A field's value in a form that reads the same on every database: dates
// at whole seconds, numbers (money has four places) and flags as numbers.
QString ComparableValue(const TField* F)
{
    if (F->IsNull())
        return QStringLiteral("\x01null");
    const TFieldType T = F->DataType();
    if (IsDateTimeField(T))
        return QString::number(Seconds(F->AsDateTime()));
    switch (T) {
    case ftBoolean:   // a flag is a number on another database
        return F->AsBoolean() ? QStringLiteral("10000") : QStringLiteral("0");
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc:
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
        return QString::number(std::llround(F->AsFloat() * 10000.0));
    default:
        break;
    }
    if (IsBinaryField(T))
        return QString::fromLatin1(F->AsBytes().toHex());
    return F->AsString();
}

// Columns that may differ without the rows being different. They are left out of the comparison,
// and the transfer does not copy them either, except for LastChange, which it sets itself. Expects
// the table in lower-case.
bool OwnColumnOfEachSide(const QString& Table, const QString& Column)
{
    static const QStringList KeptUserFields{QStringLiteral("settings"), QStringLiteral("isloggedin"), QStringLiteral("logincomputer"),
                                            QStringLiteral("lastlogin"), QStringLiteral("lastlogout")};
    const QString C = Column.toLower();
    return C == QLatin1String("lastchange") || C == QLatin1String("invoicenumber_live")
        || (Table == QLatin1String("users") && KeptUserFields.contains(C));
}

} // namespace syncdetail

// Compares the contents of the given keys on both sides, 500 at a time, in the columns that both
// have. A row missing on either side counts as differing, and so does a chunk that could not be
// read. A wrong "same" would lose a change, a wrong "differs" costs no more than a decision by the
// mode.
std::set<QString> TKLSync::DifferingRows(const QString& Table, const QStringList& Keys)
{
    if (SyncMode == smWebserver)
        return DifferingRowsOnWebserver(Table, Keys);
    std::set<QString> Differ;
    const TTableInfo* Info = FindTable(Table);
    if (!Info)
        return Differ;
    const QString Key = QString::fromLatin1(Info->Key);
    for (qsizetype Start = 0; Start < Keys.size(); Start += ChunkKeys) {
        const QStringList Part = Keys.mid(Start, ChunkKeys);
        try {
            const QString Select = QStringLiteral("select * from %1 where %2 in %3").arg(Table, Key, Placeholders(int(Part.size())));
            const QVariantList Values(Part.cbegin(), Part.cend());
            auto Local = Query(MainConnection, Select, Values);
            auto Remote = Query(adcServer.get(), Select, Values);
            const QHash<QString, int> RemoteRows = RowsByKey(*Remote, Key);
            std::vector<std::pair<TField*, TField*>> Pairs;
            for (int I = 0; I < Local->FieldCount(); ++I)
                if (TField* R = Remote->FindField(Local->Fields(I)->FieldName()); R && !OwnColumnOfEachSide(Table, R->FieldName()))
                    Pairs.emplace_back(Local->Fields(I), R);
            std::set<QString> Seen;
            for (Local->First(); !Local->Eof(); Local->Next()) {
                const QString K = Local->FieldByName(Key)->AsString().toUpper();
                Seen.insert(K);
                const int Rec = RemoteRows.value(K);
                if (Rec == 0) {
                    Differ.insert(K);
                    continue;
                }
                // Puts the server's dataset on the partner row; the field pointers in Pairs then
                // read from it.
                Remote->SetRecNo(Rec);
                for (const auto& [L, R] : Pairs)
                    if (ComparableValue(L) != ComparableValue(R)) {
                        Differ.insert(K);
                        break;
                    }
            }
            for (const QString& K : Part)
                if (!Seen.count(K.toUpper()))
                    Differ.insert(K.toUpper());
        } catch (const std::exception&) {
            // Unread rows are not taken as the same: the mode decides them.
            for (const QString& K : Part)
                Differ.insert(K.toUpper());
        }
    }
    return Differ;
}

// One table's changed rows from one side to the other, in one transaction
// of the target. Both sides' rows are read a chunk of keys at a time and
// each row is decided on its own; an existing target row is updated at
// once, new rows are gathered and written with INSERTs of many rows. An
// INSERT of many rows that the target refuses is written again row by row,
// so that only the refused row stays behind and is named.
struct TKLSync::TTableTransfer {
    TKLSync& S;
    const int Direction;
    const QString Table, Key;
    TADOConnection* const Source;
    TADOConnection* const Target;
    int& Errors;
    const bool ProjectRows, TargetSQLite;
    // Projects whose totals are rebuilt before the table is committed.
    std::set<QString> Touched;
    // Starts with the run's value so far, so Finish writes to the server only when this table
    // holds an older stamp.
    TDateTime Earliest;
    int Transferred = 0, Pos = 0, Total = 0;
    bool Cancelled = false;
    TProgressPace Pace;

    // A new row waiting for its INSERT: the target fields it sets and their values.
    struct TNewRow {
        // Points into the table's list, which therefore must not be changed until the row was
        // flushed.
        TSyncItem* Item;
        std::vector<int> Columns;
        QVariantList Values;
        TDateTime Stamp;
        bool StampSource;
        QString Project;
        QStringList Cut;   // the columns whose texts were cut
    };
    std::vector<TNewRow> Pending;
    QStringList TargetColumns;   // the target's column names, quoted, by field number

    // How a target field gets its value from the source row. Date-times
    // go as they are: through a QDateTime they would pass the local zone.
    enum TCopy { cpStamp, cpBytes, cpDateTime, cpValue };
    struct TColumn {
        int Target;
        TField* Source;
        TCopy How;
    };

    TTableTransfer(TKLSync& Sync, int Dir, const QString& T, const QString& K, int& E)
        : S(Sync), Direction(Dir), Table(T), Key(K), Source(Dir == 0 ? MainConnection : Sync.adcServer.get()),
          Target(Dir == 0 ? Sync.adcServer.get() : MainConnection), Errors(E),
          ProjectRows(T == QLatin1String("times") || T == QLatin1String("userprojects")),
          TargetSQLite(DatabaseTypeOfConnection(Target) == adtSQLite), Earliest(Sync.FEarliestWritten)
    {
    }

    bool Run(TSyncTableItems& Items);
    int ChunkSize();
    bool Chunk(const std::vector<TSyncItem*>& Order, size_t Start, size_t End);
    bool Step();
    std::vector<TColumn> Columns(const TADODataSet& Src, const TADODataSet& Tgt) const;
    void Row(TSyncItem& Item, TADODataSet& Src, int SrcRec, TADODataSet& Tgt, int TgtRec, const std::vector<TColumn>& Cols);
    void CopyFields(const std::vector<TColumn>& Cols, TADODataSet& Tgt, TDateTime Stamp, TNewRow* New, QStringList& Cut) const;
    bool Flush();
    bool Insert(const std::vector<int>& Cols, const std::vector<TNewRow*>& Rows, size_t Start, size_t End);
    void Written(TSyncItem& Item, TDateTime Stamp, bool StampSource, const QString& Project, const QString& OldProject);
    bool WrittenOrRefused(const TNewRow& R);
    void Refuse(const TSyncItem& Item, const QString& Why);
    bool Finish();
};

// True when there is nothing to do or the table went through, false when the connection was lost
// or the user cancelled; TransferAllTables stops in the latter cases.
bool TKLSync::TransferTable(QWidget*, const QString&, int Direction, int&, int& Errors, const QString& TableName)
{
    const QString Table = TableName.toLower();
    const TTableInfo* Info = FindTable(Table);
    TSyncItemList& List = Direction == 0 ? cdsSyncItemsClient : cdsSyncItemsServer;
    auto Found = List.find(Table);
    if (!Info || Found == List.end() || Found->second.empty())
        return true;
    TTableTransfer Transfer(*this, Direction, Table, QString::fromLatin1(Info->Key), Errors);
    return Transfer.Run(Found->second);
}

// Opens the target's transaction, works through the items chunk by chunk and leaves the end to
// Finish. After a cancel the rows written so far are still committed, as each is complete in
// itself.
bool TKLSync::TTableTransfer::Run(TSyncTableItems& Items)
{
    Total = int(Items.size());
    if (S.progress) {
        S.progress->SetText2(QStringLiteral("Tabelle:") + u' ' + GetTableCaption(Table));
        S.progress->SetSubMax(Total);
        S.progress->SetSubPosition(1);
    }
    ProcessMessages();
    int Size = 1;
    try {
        // Asked before the transaction is opened, so an unreadable source table leaves none
        // behind.
        Size = ChunkSize();
        Target->BeginTrans();
    } catch (const std::exception& E) {
        S.LoseConnection(ExceptionText(E));
        return false;
    }
    std::vector<TSyncItem*> Order;
    Order.reserve(Items.size());
    for (TSyncItem& Item : Items)
        Order.push_back(&Item);
    for (size_t Start = 0; Start < Order.size() && !Cancelled; Start += size_t(Size))
        if (!Chunk(Order, Start, std::min(Order.size(), Start + size_t(Size))))
            break;
    return Finish();
}

// Rows with contents (documents) are read one at a time: a chunk of them
// would hold all their bytes at once.
int TKLSync::TTableTransfer::ChunkSize()
{
    auto Probe = Query(Source, QStringLiteral("select * from %1 where 1 = 0").arg(Table));
    for (int I = 0; I < Probe->FieldCount(); ++I)
        if (IsBinaryField(Probe->Fields(I)->DataType()))
            return 1;
    return ChunkKeys;
}

// The items Order[Start, End): false when the connection is lost.
bool TKLSync::TTableTransfer::Chunk(const std::vector<TSyncItem*>& Order, size_t Start, size_t End)
{
    std::unique_ptr<TADODataSet> Src, Tgt;
    QString ReadError;
    try {
        // Writes only when the interval has passed and otherwise costs nothing. After a false,
        // HoldsServer is called to record the loss with its reason.
        if (!S.Heartbeat(false)) {
            S.HoldsServer();
            return false;
        }
        QVariantList Keys;
        for (size_t I = Start; I < End; ++I)
            Keys << Order[I]->Guid_nr.toString();
        const QString Select = QStringLiteral("select * from %1 where %2 in %3").arg(Table, Key, Placeholders(int(End - Start)));
        Src = Query(Source, Select, Keys);
        Tgt = Query(Target, Select, Keys);
    } catch (const std::exception& E) {
        if (!S.ConnectionsAlive())
            return false;
        // One unreadable row fails the select for all. The chunk is repeated with one key at a
        // time, and at that size the failing row ends up in ReadError and is refused by itself.
        if (End - Start > 1) {   // row by row: only the row that fails counts
            for (size_t I = Start; I < End && !Cancelled; ++I)
                if (!Chunk(Order, I, I + 1))
                    return false;
            return true;
        }
        ReadError = ExceptionText(E);
    }
    QHash<QString, int> SrcRows, TgtRows;
    std::vector<TColumn> Cols;
    if (ReadError.isEmpty()) {
        SrcRows = RowsByKey(*Src, Key);
        TgtRows = RowsByKey(*Tgt, Key);
        // Worked out anew for each chunk, since the columns hold pointers to fields of that
        // chunk's dataset.
        Cols = Columns(*Src, *Tgt);
    }
    for (size_t I = Start; I < End; ++I) {
        if (!Step()) {
            Cancelled = true;
            break;
        }
        TSyncItem& Item = *Order[I];
        if (!ReadError.isEmpty()) {
            Refuse(Item, ReadError);
            continue;
        }
        try {
            if (!S.Heartbeat(false)) {
                S.HoldsServer();
                return false;
            }
            const QString K = Item.Guid_nr.toString().toUpper();
            Row(Item, *Src, SrcRows.value(K), *Tgt, TgtRows.value(K), Cols);
        } catch (const std::exception& E) {
            // A refused row leaves the dataset in edit or insert state; without Cancel the next
            // row would find the half-written values.
            if (Tgt->State() != dsBrowse)
                Tgt->Cancel();
            if (!S.ConnectionsAlive())
                return false;
            // The target refused the row (a taken invoice number, say): it
            // stays where it is and is tried again next run.
            Refuse(Item, ExceptionText(E));
        }
    }
    // New rows are written at the end of the chunk that read them, which bounds what is held in
    // memory.
    return Flush();
}

// The progress of one row (its text a few times a second), the pause and
// the cancel question; false: cancelled.
bool TKLSync::TTableTransfer::Step()
{
    IDZProgress* P = S.progress;
    const bool Due = Pace.Due(++Pos, Total);
    if (!P) {
        if (Due)
            ProcessMessages();
        return true;
    }
    // Includes rows that are gathered and not yet written, or the figure would stand still within
    // a chunk.
    const int Shown = Transferred + int(Pending.size());
    if (Due) {
        P->SetSubText(QStringLiteral("Vergleiche Datensatz") + Format(QStringLiteral(" %d / %d"), Pos, Total)
                      + (Shown > 0 ? QStringLiteral(" [") + QStringLiteral("Neu/Geändert") + Format(QStringLiteral(" = %d]"), Shown) : QString()));
        ProcessMessages();
    }
    P->NextStepSub();
    // Events keep running during a pause, and with them the heartbeat timer, so a long pause does
    // not cost the lock.
    while (P->IsPausing())
        ProcessMessages();
    return !(P->Cancel() && AskYesNoIcon(QStringLiteral("Wollen Sie die Synchronisation wirklich abbrechen?"), sTitle, QString(), 0, QString()));
}

// The target's fields that the source also has, and how each is copied;
// the users' own settings and login state stay, the live invoice number is
// the target's to compute.
std::vector<TKLSync::TTableTransfer::TColumn> TKLSync::TTableTransfer::Columns(const TADODataSet& Src, const TADODataSet& Tgt) const
{
    std::vector<TColumn> Cols;
    for (int I = 0; I < Tgt.FieldCount(); ++I) {
        TField* F = Tgt.Fields(I);
        TField* From = Src.FindField(F->FieldName());
        const QString Name = F->FieldName().toLower();
        if (!From || (Name != QLatin1String("lastchange") && OwnColumnOfEachSide(Table, Name)))
            continue;
        // LastChange is tested first, since it is a date as well and takes the run's stamp, not a
        // copy. Contents of files are moved as bytes; read as a text they could be changed by a
        // conversion.
        const TCopy How = Name == QLatin1String("lastchange")                                      ? cpStamp
                          : Name == QLatin1String("filecontent") || From->DataType() == ftBlob        ? cpBytes
                          : IsDateTimeField(From->DataType()) && IsDateTimeField(F->DataType()) ? cpDateTime
                                                                                                 : cpValue;
        Cols.push_back({I, From, How});
    }
    return Cols;
}

// Decides one item and either updates the target at once or queues an INSERT. Leaving without
// writing is no error: the row is gone at the source, the target is as new, or the user may not
// change it.
void TKLSync::TTableTransfer::Row(TSyncItem& Item, TADODataSet& Src, int SrcRec, TADODataSet& Tgt, int TgtRec,
                                  const std::vector<TColumn>& Cols)
{
    if (SrcRec == 0)
        return;   // gone since the scan
    Src.SetRecNo(SrcRec);
    const bool Exists = TgtRec > 0;
    if (Exists)
        Tgt.SetRecNo(TgtRec);
    const qint64 SrcSec = Seconds(FieldDateTime(Src.FindField(QStringLiteral("LastChange"))));
    // The collision mode has decided the rows changed on both sides; a row
    // changed on one side only goes where it is missing or older.
    const bool Copy = !Exists || Item.collision == 1 || Seconds(FieldDateTime(Tgt.FindField(QStringLiteral("LastChange")))) < SrcSec;
    if (!Copy)
        return;
    if (Direction == 0 && IsPerUserTable(Table)) {
        auto Owner = [](TADODataSet& D, const char* Column) {
            const TField* F = D.FindField(QLatin1String(Column));
            return F ? F->AsString() : QString();
        };
        // Both owners are asked: the row as it would arrive and the row it would replace. Testing
        // the first alone would let a user take over a colleague's row by putting his own number
        // into it.
        if (!S.MaySendRowOf(Table, Owner(Src, "user_nr"), Owner(Src, "creator_nr"))
            || (Exists && !S.MaySendRowOf(Table, Owner(Tgt, "user_nr"), Owner(Tgt, "creator_nr")))) {
            S.KeepServerRow(Table, Item.Guid_nr.toString());
            return;
        }
    }
    // A row without LastChange gets the run's time, and Written then sets it at the source too.
    const TDateTime Stamp = SrcSec > 0 ? FromSeconds(SrcSec) : S.FRunUTC;
    const QString Project = ProjectRows ? Src.FieldByName(QStringLiteral("project_nr"))->AsString() : QString();
    if (Exists) {
        // Read before Edit overwrites it. When a stamp moves from one project to another, the
        // totals of both change.
        const QString OldProject = ProjectRows ? Tgt.FieldByName(QStringLiteral("project_nr"))->AsString() : QString();
        QStringList Cut;
        Tgt.Edit();
        CopyFields(Cols, Tgt, Stamp, nullptr, Cut);
        Tgt.Post();
        Written(Item, Stamp, SrcSec == 0, Project, OldProject);
        for (const QString& C : Cut)
            S.NoteCutText(Table, Item.Guid_nr.toString(), C);
        return;
    }
    TNewRow New{&Item, {}, {}, Stamp, SrcSec == 0, Project, {}};
    // The new record serves as a place to convert the values to the target's types and is
    // cancelled again; the row itself is written by Flush. Items are counted in Written, so a row
    // that waits here is not yet reported as moved.
    Tgt.Append();
    CopyFields(Cols, Tgt, Stamp, &New, New.Cut);
    Tgt.Cancel();
    Pending.push_back(std::move(New));
}

// The source row's values into the target's edit buffer; for a new row
// also the columns and values of its INSERT. A column whose value became
// empty on the way (a text in a number column) is left to its default, as
// a single row's INSERT leaves it.
void TKLSync::TTableTransfer::CopyFields(const std::vector<TColumn>& Cols, TADODataSet& Tgt, TDateTime Stamp, TNewRow* New,
                                        QStringList& Cut) const
{
    for (const TColumn& C : Cols) {
        TField* F = Tgt.Fields(C.Target);
        const bool Null = C.Source->IsNull();
        // Before the test for NULL, so that a row without LastChange receives Stamp and is not
        // written empty.
        if (C.How == cpStamp)
            F->SetAsDateTime(Stamp);
        else if (Null)
            F->Clear();
        else if (C.How == cpBytes)
            F->SetAsBytes(C.Source->AsBytes());
        else if (C.How == cpDateTime)
            F->SetAsDateTime(C.Source->AsDateTime());
        else
            F->SetValue(FitToColumn(F, C.Source->Value(), Cut));
        if (New && (C.How == cpStamp || Null || !F->IsNull())) {
            New->Columns.push_back(C.Target);
            New->Values << InsertValue(F, TargetSQLite);
        }
    }
}

// The gathered new rows, grouped by the columns they set.
bool TKLSync::TTableTransfer::Flush()
{
    if (Pending.empty())
        return true;
    if (TargetColumns.isEmpty()) {
        auto Probe = Query(Target, QStringLiteral("select * from %1 where 1 = 0").arg(Table));
        const QSqlDriver* Driver = Target->Database().driver();
        for (int I = 0; I < Probe->FieldCount(); ++I)
            TargetColumns << Driver->escapeIdentifier(Probe->Fields(I)->FieldName(), QSqlDriver::FieldName);
    }
    std::map<std::vector<int>, std::vector<TNewRow*>> Groups;
    for (TNewRow& R : Pending)
        Groups[R.Columns].push_back(&R);
    bool Alive = true;
    for (const auto& [Cols, Rows] : Groups) {
        // 40 columns allow 750 rows by the bound values and are held to 500; 100 columns give 300.
        // At least one row goes into a statement however many columns there are.
        const size_t Per = TargetSQLite ? 1 : size_t(std::clamp(MaxBoundValues / std::max<int>(1, int(Cols.size())), 1, MaxRowsPerInsert));
        for (size_t Start = 0; Alive && Start < Rows.size(); Start += Per)
            Alive = Insert(Cols, Rows, Start, std::min(Rows.size(), Start + Per));
        if (!Alive)
            break;
    }
    Pending.clear();
    return Alive;
}

// Rows[Start, End) with one INSERT, else one by one; false when the connection is lost.
bool TKLSync::TTableTransfer::Insert(const std::vector<int>& Cols, const std::vector<TNewRow*>& Rows, size_t Start, size_t End)
{
    QStringList Names;
    for (int C : Cols)
        Names << TargetColumns.value(C);
    const QString One = Placeholders(int(Cols.size()));
    QStringList Tuples;
    QVariantList Values;
    Values.reserve(qsizetype(Cols.size() * (End - Start)));
    for (size_t I = Start; I < End; ++I) {
        Tuples << One;
        Values << Rows[I]->Values;
    }
    try {
        Target->Execute(QStringLiteral("insert into %1 (%2) values %3").arg(Table, Names.join(u','), Tuples.join(u',')), Values);
    } catch (const std::exception& E) {
        if (!S.ConnectionsAlive())
            return false;
        if (End - Start == 1) {
            Refuse(*Rows[Start]->Item, ExceptionText(E));
            return true;
        }
        for (size_t I = Start; I < End; ++I)
            if (!Insert(Cols, Rows, I, I + 1))
                return false;
        return true;
    }
    for (size_t I = Start; I < End; ++I)
        if (!WrittenOrRefused(*Rows[I]))
            return false;
    return true;
}

// The row is on the target already, but the steps after it, such as stamping the source, can still
// fail; then it counts as refused and the others go on.
bool TKLSync::TTableTransfer::WrittenOrRefused(const TNewRow& R)
{
    try {
        Written(*R.Item, R.Stamp, R.StampSource, R.Project, QString());
        for (const QString& C : R.Cut)
            S.NoteCutText(Table, R.Item->Guid_nr.toString(), C);
    } catch (const std::exception& E) {
        if (!S.ConnectionsAlive())
            return false;
        Refuse(*R.Item, ExceptionText(E));
    }
    return true;
}

// A row now on the target: its projects, the stamps of the run and the counters.
void TKLSync::TTableTransfer::Written(TSyncItem& Item, TDateTime Stamp, bool StampSource, const QString& Project,
                                     const QString& OldProject)
{
    if (StampSource)   // both sides get the run's time
        Source->Execute(QStringLiteral("update %1 set LastChange = %2 where %3 = ?").arg(Table, Literal(Source, Stamp), Key), {Item.Guid_nr.toString()});
    if (Table == QLatin1String("projects"))
        Touched.insert(Item.Guid_nr.toString());
    else if (ProjectRows) {
        Touched.insert(Project);
        if (!OldProject.isEmpty())
            Touched.insert(OldProject);
    }
    // The oldest stamp sent to the server in this run. Other accounts start their scan from it in
    // ServerScanStart, because a row edited offline arrives with a time that may lie before their
    // mark.
    if (Direction == 0 && (Earliest == 0 || Stamp < Earliest))
        Earliest = Stamp;
    TDateTime& First = S.FRangeFirst[Direction == 0 ? 0 : 1];
    TDateTime& Last = S.FRangeLast[Direction == 0 ? 0 : 1];
    if (First == 0 || Stamp < First)
        First = Stamp;
    if (Stamp > Last)
        Last = Stamp;
    Item.result = 1;
    ++Transferred;
    // A row that had collided counts as edited, any other as new; DoSync adds the two for its
    // message.
    int& Counter = Direction == 0 ? (Item.collision == 1 ? S.ResolvedItemCountClientEdit : S.ResolvedItemCountClientNew)
                                  : (Item.collision == 1 ? S.ResolvedItemCountServerEdit : S.ResolvedItemCountServerNew);
    ++Counter;
}

// An error, not a warning: it makes the run a failure and thereby keeps the mark in place, so the
// next scan finds the row again.
void TKLSync::TTableTransfer::Refuse(const TSyncItem& Item, const QString& Why)
{
    ++Errors;
    S.RefusedRows << Format(QStringLiteral("%s %s: %s"), GetTableCaption(Table), Item.Guid_nr.toString(), Why);
}

// Commits the table with its totals and where the run's rows begin, or
// rolls it back when the connection was lost.
bool TKLSync::TTableTransfer::Finish()
{
    // What another run took over is not committed.
    if (S.FConnectionLost || !S.HoldsServer()) {
        try {
            Target->RollbackTrans();
        } catch (const std::exception&) {
        }
        return false;
    }
    try {
        for (const QString& P : Touched)
            S.FRecalc[Direction].insert(P);
        // Within the transaction, so the rows and the totals made from them appear together; a
        // failure in the totals takes the table's rows back too.
        if (ProjectRows || Table == QLatin1String("projects"))
            S.RecalcTotals(Direction == 0, Touched);
        if (Direction == 0 && Earliest != S.FEarliestWritten) {
            // In the table's transaction: whoever sees these rows also sees where they begin.
            Target->Execute(QStringLiteral("update syncruns set earliestwritten = %1 where syncrun_nr = ?").arg(Literal(Target, Earliest)), {S.FRunNr});
            S.FEarliestWritten = Earliest;
        }
        Target->CommitTrans();
    } catch (const std::exception& E) {
        try {
            Target->RollbackTrans();
        } catch (const std::exception&) {
        }
        S.LoseConnection(ExceptionText(E));
        return false;
    }
    return !Cancelled;
}

namespace syncdetail {

// What the account's settings keep of the logged-in user's password: when
// he changed it on this computer (UTC seconds; 0 once a run has dealt with
// it), and a digest of the password that both sides held after a run.
const QString sPasswordSection = QStringLiteral("Password");
const QString sPasswordChanged = QStringLiteral("ChangedUTC");
const QString sPasswordSettled = QStringLiteral("Settled");

// The digest is made of the stored password value, not of the password, and tells only whether
// that value has changed since.
QString PasswordDigest(const QString& Hash)
{
    return QString::fromLatin1(QCryptographicHash::hash(Hash.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A date-time of the server channel's row: a number of days (a second
// connection) or the web server's value.
TDateTime ChannelDate(const QVariant& V)
{
    return V.metaType().id() == QMetaType::Double ? V.toDouble() : RowDate(V);
}

} // namespace syncdetail

// Called through PasswordChangedHook after the user set a new password here. It writes the time
// into the params of his accounts, and the next run's SendOwnPassword acts on it.
void NoteOwnPasswordChanged(const QString& UserNr)
{
    if (UserNr.isEmpty() || !MainConnection)
        return;
    try {
        // The accounts of this client database only: on the central
        // database the user's password is the server's anyway.
        auto D = Query(MainConnection, QStringLiteral("select syncclients.syncclient_nr, syncclients.params from syncclients, system "
                                                      "where syncclients.storniert is null and syncclients.user_nr = ? "
                                                      "and syncclients.clientdatabase_nr = system.database_nr"),
                       {UserNr});
        std::vector<std::pair<QString, QString>> Accounts;
        for (; !D->Eof(); D->Next())
            Accounts.emplace_back(D->Fields(0)->AsString(), D->Fields(1)->AsString());
        // The read is closed before the updates begin, as they use the same connection; the
        // accounts were copied into the list for this.
        D.reset();
        for (const auto& [Account, Text] : Accounts) {
            TStringList P;
            P.SetText(Text);
            WriteUserParams(P, sPasswordSection, sPasswordChanged, Seconds(NowUTC()));
            MainConnection->Execute(QStringLiteral("update syncclients set params = ? where syncclient_nr = ?"), {P.Text(), Account});
        }
    } catch (const std::exception&) {
        // Without the note the change stays on this computer.
    }
}

void InstallSyncPasswordNote()
{
    PasswordChangedHook = NoteOwnPasswordChanged;
}

bool TKLSync::AccountIsUsersOnServer(const TServerChannel& Ch)
{
    const QVariantList N = Ch.Row(sOwnAccountSQL, {SyncClient_Nr, CurrentUserNr}, {QStringLiteral("anzahl")});
    return !N.isEmpty() && N.front().toInt() > 0;
}

// Sends a password changed on this computer, since users rows otherwise travel only from the
// server. Without a note, or when the account is not this user's on the server, nothing happens
// and a note stays for a later run.
void TKLSync::SendOwnPassword()
{
    const qint64 Changed = ReadUserParams(params.get(), sPasswordSection, sPasswordChanged, QVariant(qint64(0))).toLongLong();
    if (Changed <= 0 || CurrentUserNr.isEmpty())
        return;
    const TServerChannel Ch = ServerChannel();
    if (!AccountIsUsersOnServer(Ch))
        return;
    auto Own = Query(MainConnection, QStringLiteral("select password, changepwonlogin from users where user_nr = ?"), {CurrentUserNr});
    const QVariantList Server = Ch.Row(QStringLiteral("select password, changepwonlogin, lastchange from users where user_nr = ? and storniert is null"),
                                       {CurrentUserNr}, {QStringLiteral("password"), QStringLiteral("changepwonlogin"), QStringLiteral("lastchange")});
    if (Own->Eof() || Server.size() != 3)
        return;
    const QString Hash = Own->FieldByName(QStringLiteral("password"))->AsString();
    const QString ServerHash = Server[0].toString();
    const qint64 ServerChanged = Seconds(ChannelDate(Server[2]));
    // A password set on the server after the change here (a reset at the
    // office) wins; a later write of other columns of the row does not.
    const QString Settled = ReadUserParams(params.get(), sPasswordSection, sPasswordSettled, QString()).toString();
    // Compares the server's password with the one both sides held last. Without such a base it is
    // taken as set on the server, and the times below decide.
    const bool SetOnServer = Settled.isEmpty() || PasswordDigest(ServerHash) != Settled;
    // Changed here at 10:00, with the server's row written at 11:00: if its password is still the
    // settled one, ours goes out with the stamp 11:00:01; if it differs from the settled one, the
    // server's stays.
    if (!Hash.isEmpty() && Hash != ServerHash && !(SetOnServer && ServerChanged > Changed)) {
        // Later than the server's row, so that every other client fetches it.
        const TDateTime Stamp = FromSeconds(qMax(Changed, ServerChanged + 1));
        Ch.Exec(QStringLiteral("update users set password = ?, changepwonlogin = ?, lastchange = %1 where user_nr = ?").arg(SQLDateTimeLiteral(Ch.Dialect, Stamp)),
                {Hash, Own->FieldByName(QStringLiteral("changepwonlogin"))->AsInteger(), CurrentUserNr});
        ++ResolvedItemCountClientEdit;
    }
    // Cleared whichever side won, because the question is settled; otherwise the next run would
    // send an old password again.
    WriteUserParams(*params, sPasswordSection, sPasswordChanged, QVariant(qint64(0)));
}

void TKLSync::NoteSettledPassword()
{
    if (CurrentUserNr.isEmpty())
        return;
    try {
        const TServerChannel Ch = ServerChannel();
        const QVariantList Server = Ch.Row(QStringLiteral("select password from users where user_nr = ?"), {CurrentUserNr}, {QStringLiteral("password")});
        const QString Own = FirstValue(MainConnection, QStringLiteral("select password from users where user_nr = ?"), {CurrentUserNr}).toString();
        // The base is renewed only when both sides agree. If they differ the former digest stays,
        // so the next run can still tell which side moved.
        if (Server.size() == 1 && Server[0].toString() == Own)
            WriteUserParams(*params, sPasswordSection, sPasswordSettled, PasswordDigest(Own));
    } catch (const std::exception&) {
        // The next run compares with the base it had.
    }
}

// The server's system-wide settings reach the client's system row with the
// same key, unless the client's rows win every collision.
bool TKLSync::TransferSystemRow()
{
    if (EffectiveCollisionMode() == cmTakeFromClient)
        return true;
    try {
        auto Src = Query(adcServer.get(), QStringLiteral("select system_nr, LastChange, settings, UsePassword from system where patchlevel > 0"));
        for (; !Src->Eof(); Src->Next()) {
            const QString Nr = Src->FieldByName(QStringLiteral("system_nr"))->AsString();
            if (Nr.isEmpty())
                continue;
            auto Tgt = Query(MainConnection, QStringLiteral("select system_nr, LastChange, settings, UsePassword from system where system_nr = ? and patchlevel > 0"), {Nr});
            const bool Exists = !Tgt->Eof();
            // Compares the two settings and not LastChange, so a row that differs in its time
            // alone is not written.
            if (Exists && Tgt->FieldByName(QStringLiteral("settings"))->AsString() == Src->FieldByName(QStringLiteral("settings"))->AsString()
                && Tgt->FieldByName(QStringLiteral("UsePassword"))->AsInteger() == Src->FieldByName(QStringLiteral("UsePassword"))->AsInteger())
                continue;   // already the same
            if (Exists)
                Tgt->Edit();
            else
                Tgt->Append();
            for (const char* Col : {"system_nr", "LastChange", "settings", "UsePassword"}) {
                TField* S = Src->FieldByName(QString::fromLatin1(Col));
                TField* T = Tgt->FieldByName(QString::fromLatin1(Col));
                if (S->IsNull())
                    T->Clear();
                else if (T->FieldName().compare(QLatin1String("LastChange"), Qt::CaseInsensitive) == 0)
                    T->SetAsDateTime(FieldDateTime(S));
                else
                    T->SetValue(S->Value());
            }
            // The row needs a stamp to count as known; the run's own serves when the server has
            // none.
            if (Tgt->FieldByName(QStringLiteral("LastChange"))->IsNull())
                Tgt->FieldByName(QStringLiteral("LastChange"))->SetAsDateTime(FRunUTC);
            Tgt->Post();
            ++ResolvedItemCountServerNew;
        }
    } catch (const std::exception& E) {
        if (ConnectionsAlive()) {
            ++errors;
            RefusedRows << Format(QStringLiteral("%s: %s"), GetTableCaption(QStringLiteral("system")), ExceptionText(E));
        }
        return false;
    }
    return true;
}

int TKLSync::CollectRecalcProjects()
{
    cdsSyncItemsRecalcProjectTotalsOnServer.clear();
    for (const QString& P : FRecalc[1])
        if (!P.isEmpty())
            cdsSyncItemsRecalcProjectTotalsOnServer.insert(P);
    return int(cdsSyncItemsRecalcProjectTotalsOnServer.size());
}

// Rebuilds the totals of Projects from the stamps of the database that
// received them, inside that database's open transaction.
void TKLSync::RecalcTotals(bool OnServer, const std::set<QString>& Projects)
{
    if (Projects.empty())
        return;
    TADOConnection* SavedMain = MainConnection;
    const TADODatabaseType SavedType = CurrentDatabaseType;
    TADOConnection* C = OnServer ? adcServer.get() : MainConnection;
    MainConnection = C;
    CurrentDatabaseType = DatabaseTypeOfConnection(C);
    // Puts both globals back on each way out, also when a project throws. Left switched, the rest
    // of the program would work on the server's database.
    struct TRestore {
        TADOConnection* M;
        TADODatabaseType T;
        ~TRestore()
        {
            MainConnection = M;
            CurrentDatabaseType = T;
        }
    } Restore{SavedMain, SavedType};
    if (progress) {
        progress->SetText2(QStringLiteral("Aktualisiere Projektsummen ..."));
        progress->SetProgressIcon(piGears);
    }
    for (const QString& P : Projects) {
        if (P.isEmpty())
            continue;
        // A project with a proper key whose totals fail throws, and Finish then rolls the table
        // back. A failure for a key that is not a GUID is passed over.
        if (!RecalcProjectMinutes(P) && IsGUID(P, false))
            throw EDatabaseError(QStringLiteral("Projektsummen: ") + P);
    }
}

} // namespace kl
