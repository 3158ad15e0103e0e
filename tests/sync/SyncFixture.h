/*
 * Each case runs in a fixture that builds a fresh client and server database, points the program's
 * globals and hooks at itself, and gives both sides the same users and account. A case then adds
 * or changes rows by plain SQL, calls Sync, which scans for changes and transfers them, and reads
 * the outcome from the returned TRun and from Dialogs. ExpectConverged closes a case: it compares
 * both databases and then syncs once more to see that nothing is left to transfer. SetUp must come
 * first, since the row helpers use the connections, keys and user it fills in; TearDown clears the
 * globals before the connections go. The derived fixtures only vary the kind of server database
 * and switch the account to the web server after the common SetUp.
 */
#pragma once
// The fixture of the synchronisation tests: an SQLite client database and a
// MariaDB server database (the test server), driven through TKLSync as the
// project manager's command drives it, the messages answered on the real
// dialog layer, with the checks that follow every case.
#include "sync/KLSyncUnit.h"

#include "support/CoreFixtures.h"
#include "support/FakeLogin1.h"
#include "support/RESTStandIn.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsPatchlevel.h"
#include "core/KLClassesNEW.h"
#include "core/KLFuncsSession.h"

#include "ado/ADODB.h"
#include "rtl/Classes.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <functional>
#include <map>
#include <tuple>


using namespace kl;
using namespace kl::test;

// One copy per test source: the fixture and its helpers stay local to it.
namespace {


// What a dialog showed when it came up. Answer chooses its button code from this, and a case can
// read it afterwards from Dialogs.
struct TSeen {
    QString Instruction, Content;
    QStringList Buttons;
};

// A progress without a window that tells the test what the run is doing.
class TWatchedProgress : public TDZValueProgress {
public:
    // Both callbacks are held by reference to the fixture's members, so a case may set or change
    // them after the progress object exists. The object must therefore not outlive the fixture.
    std::function<void(const QString&)>& OnText;
    std::function<void()>& OnSubStep;
    TWatchedProgress(std::function<void(const QString&)>& T, std::function<void()>& S) : OnText(T), OnSubStep(S) {}
    void SetText(const QString& V) override
    {
        TDZValueProgress::SetText(V);
        // An empty std::function throws when called, so a case that sets no callback depends on
        // this test.
        if (OnText)
            OnText(V);
    }
    void NextStepSub() override
    {
        TDZValueProgress::NextStepSub();
        if (OnSubStep)
            OnSubStep();
    }
};

// Local time with milliseconds, taken from Qt and not from the program's own clock: the override
// that SetUp installs calls this, and would otherwise end up asking itself.
TDateTime RealNow()
{
    const QDateTime N = QDateTime::currentDateTime();
    const QDate D = N.date();
    const QTime T = N.time();
    return EncodeDateTime(D.year(), D.month(), D.day(), T.hour(), T.minute(), T.second(), T.msec());
}

// Turns a field into text that is equal on both sides when the value is equal, though SQLite and
// the server may report different types for the same column. Rows stores these texts and
// ExpectSameRows compares them.
QString Norm(const TField* F)
{
    // NULL gets a text of its own, so that it differs from 0 and from an empty string;
    // ExpectSameRows looks for exactly this text when NullAsZero is set.
    if (F->IsNull())
        return QStringLiteral("<null>");
    switch (F->DataType()) {
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
        // A TDateTime counts days, so this gives whole seconds: 0.5 becomes 43200. Rounding
        // absorbs the small errors of the floating-point value and drops differences of
        // milliseconds.
        return QString::number(std::llround(F->AsDateTime() * SecsPerDay));
    case ftBlob: case ftGraphic: case ftBytes: case ftVarBytes: case ftTypedBinary:
        // Size and hash stand for the content, which keeps the message of a failed comparison
        // short.
        return QStringLiteral("bytes:") + QString::number(F->AsBytes().size()) + u':'
               + QString::fromLatin1(QCryptographicHash::hash(F->AsBytes(), QCryptographicHash::Sha1).toHex());
    // Floats are treated like the exact decimal types, so 12.3456 gives the same text from a float
    // column on one side and a decimal column on the other.
    case ftCurrency: case ftBCD: case ftFMTBcd: case ftFloat:
        // Money and fractions to the ten-thousandth, whichever type a side reports.
        return QString::number(F->AsCurrency().Raw());
    case ftBoolean:
        // The same texts as an integer column gives for 1 and 0, so a flag may be a boolean on one
        // side and a small integer on the other.
        return F->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc:
        return QString::number(F->AsLargeInt());
    default:
        return F->AsString();
    }
}

// The tables the cases write, with their keys.
const std::vector<std::pair<QString, QString>> CheckedTables{
    {"projects", "project_nr"}, {"times", "times_nr"}, {"clients", "client_nr"}, {"contacts", "contact_nr"},
    {"documents", "document_nr"}, {"history", "history_nr"}, {"invoices", "invoice_nr"}, {"todo", "todo_nr"}};

// The state shared by a case, its callbacks and the checks. The hooks set in SetUp capture this
// object, so a case can change the members below at any time, even from a callback in the middle
// of a run.
class SyncTest : public testing::Test {
public:
    // Declared before the connections: members are destroyed in reverse order, so a connection
    // goes before the database it is open on. Client2Db and CC2 stay empty unless a case fills
    // them.
    std::unique_ptr<TestDatabase> ClientDb, ServerDb, Client2Db;
    std::unique_ptr<TADOConnection> CC, SC, CC2;
    QTemporaryDir Dir;
    // Sync empties this at its start, so after a run it holds the dialogs of that run alone, in
    // the order they appeared.
    std::vector<TSeen> Dialogs;
    // Answers a dialog; the default says yes, takes the first choice of a
    // range question once and then "Abbruch".
    std::function<int(const TSeen&)> Answer;
    // Counted by the default Answer and set back to 0 by each Sync, so every run gets its first
    // range question answered afresh.
    int RangeQuestions = 0;
    std::function<void(const QString&)> OnText;
    // The columns that the checks compare (all that both sides have when empty).
    std::function<bool(const QString& Table, const QString& Column)> ComparedColumn;
    // When set, ExpectSameRows takes a NULL on one side and a 0 on the other as equal.
    bool NullAsZero = false;
    // The text of the stamps the cases add.
    QString StampComment = QStringLiteral("Größe äöü ß € Łódź 𝄞");
    std::function<void()> OnSubStep;
    // The TKLSync of the run in progress, for callbacks that want to act on it. It points to a
    // local object of Sync and is null again once the run has returned.
    TKLSync* Current = nullptr;
    // Added to the real time at each reading of the clock, so a change takes effect at once: 3600
    // puts the program one hour ahead, a negative value puts it behind.
    double ClockOffsetSeconds = 0;
    // The server database's kind; the client is always SQLite.
    TestDbKind ServerKind = TestDbKind::MySQL;

    const QString User = QStringLiteral("{7A000000-0000-4000-8000-000000000001}");
    const QString Other = QStringLiteral("{7A000000-0000-4000-8000-000000000002}");
    const QString AccountA = QStringLiteral("{7B000000-0000-4000-8000-00000000000A}");
    const QString AccountB = QStringLiteral("{7B000000-0000-4000-8000-00000000000B}");
    // The database keys read from the system tables in SetUp. MakeAccount writes ServerNr into the
    // account, so it must not be called before they are read.
    QString ServerNr, ClientNr, Client2Nr;

    void SetUp() override
    {
        KL_REQUIRE_DB(ServerKind);
        // An ASSERT that fails leaves only the function it stands in. That is why the derived
        // fixtures look at HasFatalFailure after calling this SetUp.
        ASSERT_TRUE(EnsurePatchedDatabase(ClientDb, TestDbKind::SQLite));
        ASSERT_TRUE(EnsurePatchedDatabase(ServerDb, ServerKind));
        CC = ClientDb->Connect();
        SC = ServerDb->Connect();
        UseClient(CC.get());
        // The configuration goes to the temporary directory, so a case neither reads nor changes
        // the settings of the person running the tests.
        GlobalConfigFileName = Dir.filePath(QStringLiteral("Kelvo.ini"));
        qputenv("XDG_CONFIG_HOME", Dir.path().toUtf8());
        // No bus listens under this path, so a run does not reach the machine's own bus through
        // this address.
        TKLSync::InhibitBusAddress = QStringLiteral("unix:path=/nonexistent-kl-bus");
        // The lambda reads ClockOffsetSeconds on each call and holds a pointer to the fixture, so
        // TearDown has to take it out again.
        SetNowOverride([this] { return RealNow() + ClockOffsetSeconds * OneSecond; });
        InstallDialogLayer();
        LeftShiftDown = [] { return false; };
        Answer = [this](const TSeen& S) {
            // A dialog with an "Abbruch" button counts as a range question. The first one raises
            // the counter to 1 and gets 100, the second makes it 2 and gets 105, as does each
            // later one until the next Sync.
            if (S.Buttons.contains(QStringLiteral("Abbruch")))
                return ++RangeQuestions == 1 ? 100 : 105;
            return 6;
        };
        DialogResponder = [this](TdzTaskDialog& D, const QString&) {
            QString Content = D.Content;
            // Line ends at the close of the text are cut, so cases can compare a message without
            // them: "Fertig" followed by two line ends is kept as "Fertig".
            while (Content.endsWith(QStringLiteral("\r\n")))
                Content.chop(2);
            TSeen S{D.Instruction, Content, {}};
            for (const auto& B : D.Buttons())
                S.Buttons << B.Caption;
            // Recorded before Answer is asked, so an Answer set by a case already finds this
            // dialog as the last entry of Dialogs.
            Dialogs.push_back(S);
            // A message without the wanted button is answered with its first.
            const int Code = Answer(S);
            // The condition groups as found or no buttons: then Code goes back as it is. A message
            // with only an OK button has no 6, so the default answer falls back to the code of OK.
            return D.FindButton(Code) || D.Buttons().empty() ? Code : D.Buttons().front().Code;
        };
        // Replaces the progress window by one without a window. The caller owns the object; it
        // refers to OnText and OnSubStep of this fixture.
        StartProgressExHook = [this](const QString&, TProgressIcon, const QString&, const QString&, int, int, bool, QWidget*) {
            return std::unique_ptr<IDZProgress>(new TWatchedProgress(OnText, OnSubStep));
        };
        ServerNr = Str(SC.get(), "select database_nr from system");
        ClientNr = Str(CC.get(), "select database_nr from system");
        // The activation gives the client the server's system row key.
        Exec(CC.get(), "update system set system_nr = ?", {Str(SC.get(), "select system_nr from system")});
        // Done before the users are added, so that only the rows from the template are set back
        // and the users keep their time of one hour ago.
        AgeBuiltInRows(CC.get());
        // The users get the same keys on both sides, so the rows of either database can refer to
        // them.
        for (TADOConnection* C : {CC.get(), SC.get()}) {
            Exec(C, "insert into users (user_nr, shortcut, firstname, lastname, active, admin, lastchange) values (?, 'TESTER', 'Tea', 'Tester', 1, 0, " + Lit(C, Ago(3600)) + ")", {User});
            Exec(C, "insert into users (user_nr, shortcut, firstname, lastname, active, admin, lastchange) values (?, 'OTHER', 'Otto', 'Other', 1, 0, " + Lit(C, Ago(3600)) + ")", {Other});
        }
        CurrentUserNr = User;
        CurrentUserName = QStringLiteral("TESTER");
        // The account exists under one key in both databases, with the client's database key in
        // each.
        MakeAccount(CC.get(), AccountA, User, ClientNr);
        MakeAccount(SC.get(), AccountA, User, ClientNr);
        // The built-in rows of the two templates can differ in content: one
        // first run takes the server's, as a new client would get them; then
        // the account starts as never synchronised.
        ASSERT_TRUE(Sync([](TKLSync& S) { S.CollisionMode = cmTakeFromServer; }).Ok);
        // The run above left its mark and its log on both sides. Without this a case would start
        // from that mark and not from an account that has never run.
        for (TADOConnection* C : {CC.get(), SC.get()}) {
            Exec(C, "update syncclients set LastSyncDate = NULL");
            Exec(C, "delete from syncruns");
        }
        // The dialogs of the preparing run are dropped, so a case that opens dialogs without Sync
        // starts from an empty list.
        Dialogs.clear();
    }

    // The two templates may be made within one second, and rows of the
    // same second count as the same row: a client's built-in rows are set
    // back so that they never match the server's.
    static void AgeBuiltInRows(TADOConnection* C)
    {
        const QString Old = Lit(C, EncodeDateTime(2000, 1, 1, 0, 0, 0, 0));
        // The tables are taken from the schema, so a new table with a lastchange column is covered
        // without a change here. Rows whose lastchange is NULL keep it.
        for (const QString& T : C->GetTableNames())
            if (C->GetFieldNames(T).contains(QStringLiteral("lastchange"), Qt::CaseInsensitive))
                Exec(C, "update " + T + " set lastchange = " + Old + " where lastchange is not null");
    }

    // The order matters: first the web server, which works on the server database, then the hooks
    // that point into this fixture, then the globals, and the connections last.
    void TearDown() override
    {
        Web.reset();
        StartProgressExHook = nullptr;
        DialogResponder = nullptr;
        TaskDialogHandler = nullptr;
        SetNowOverride(nullptr);
        CurrentUserNr.clear();
        CurrentUserName.clear();
        // MainConnection does not own the connection that CC holds, so it is cleared before CC is
        // destroyed and never points to a dead object.
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        CC.reset();
        SC.reset();
        CC2.reset();
    }

    // --- the web server
    std::unique_ptr<RESTStandIn> Web;
    // The stand-in over the server database, and the account in web-server
    // mode; the checks then compare the columns that the web server's
    // entities carry.
    void StartWebServer(RESTStandIn::Options O = {})
    {
        // Needs the server database and the account on the client, so it can only be called after
        // SyncTest::SetUp.
        Web = std::make_unique<RESTStandIn>(ServerDb->ConnectionString(), O);
        UseWebServer(CC.get(), AccountA);
        NullAsZero = true;
        // Decides by the field list of the table's entity. For a table without an entity no column
        // is compared, but ExpectSameRows still checks the number of rows and their keys.
        ComparedColumn = [](const QString& Table, const QString& Column) {
            const auto Entity = SyncEntityForTable(Table);
            if (!Entity)
                return false;
            for (const TKLFieldInfo& F : Entity->DataTypeInfo->Fields)
                if (FieldColumnName(F).compare(Column, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
    }
    // Replaces the account's whole parameter text, so the connection string that MakeAccount wrote
    // is gone and SyncMode changes from 1 to 2. Extra is appended within the Webserver section,
    // one setting to a line.
    void UseWebServer(TADOConnection* C, const QString& Account, const QString& Extra = {})
    {
        const QString Params = QStringLiteral("[]\r\nSyncMode=2\r\nSyncRange=0\r\n[Webserver]\r\nWebserverUrl=%1\r\nWebserverPort=%2\r\n"
                                              "WebserverCompress=0\r\n%3")
                                   .arg(Web->Address()).arg(Web->Port()).arg(Extra);
        Exec(C, "update syncclients set params = ? where syncclient_nr = ?", {Params, Account});
    }

    // Connection and database type are set together, as SQL built for the type of another
    // connection could be in the wrong dialect. Sync calls this to switch to a second client and
    // back.
    void UseClient(TADOConnection* C)
    {
        MainConnection = C;
        CurrentDatabaseType = DatabaseTypeOfConnection(C);
    }

    // --- SQL helpers
    static void Exec(TADOConnection* C, const QString& SQL, const QVariantList& P = {}) { C->Execute(SQL, P); }
    // Runs a query with its parameters in the order of the question marks. The caller owns the
    // dataset, which uses C and so must be gone before the connection is.
    static std::unique_ptr<TADODataSet> Open(TADOConnection* C, const QString& SQL, const QVariantList& P = {})
    {
        auto D = std::make_unique<TADODataSet>();
        D->SetConnection(C);
        D->SetCommandText(SQL);
        if (!P.isEmpty())
            D->Parameters().AddValues(P);
        D->Open();
        return D;
    }
    // The first field of the first row, or an empty string without a row; a missing row and an
    // empty value look the same to the caller.
    static QString Str(TADOConnection* C, const QString& SQL, const QVariantList& P = {})
    {
        auto D = Open(C, SQL, P);
        return D->Eof() ? QString() : D->Fields(0)->AsString();
    }
    // Gives 0 when there is no row, which cannot be told from a stored 0.
    static int Int(TADOConnection* C, const QString& SQL, const QVariantList& P = {})
    {
        auto D = Open(C, SQL, P);
        return D->Eof() ? 0 : D->Fields(0)->AsInteger();
    }
    static TDateTime Dt(TADOConnection* C, const QString& SQL, const QVariantList& P = {})
    {
        auto D = Open(C, SQL, P);
        return D->Eof() ? 0 : D->Fields(0)->AsDateTime();
    }
    // Times go into the SQL text as literals in the dialect of the connection, not as parameters.
    // The helpers below splice them in, so the same statement serves both kinds of database.
    static QString Lit(TADOConnection* C, TDateTime V) { return SQLDateTimeLiteral(DatabaseTypeOfConnection(C), V); }
    // UTC Seconds ago, at whole seconds.
    static TDateTime Ago(int Seconds) { return std::floor((NowUTC() - Seconds * OneSecond) * SecsPerDay) / SecsPerDay; }

    // Extra stands before the Database section, so its lines belong to the same section as
    // SyncMode and SyncRange unless they open one of their own.
    void MakeAccount(TADOConnection* C, const QString& Account, const QString& UserNr, const QString& ClientDatabaseNr,
                     const QString& Extra = {})
    {
        // As the activation writes it: the connection string in plain text.
        const QString Params = QStringLiteral("[]\r\nSyncMode=1\r\nSyncRange=0\r\n") + Extra
                               + QStringLiteral("[Database]\r\nconnectionstring=") + ServerDb->ConnectionString() + QStringLiteral("\r\n");
        Exec(C, "insert into syncclients (syncclient_nr, serverdatabase_nr, clientdatabase_nr, user_nr, isactive, params) values (?, ?, ?, ?, 1, ?)",
             {Account, ServerNr, ClientDatabaseNr, UserNr, Params});
    }

    // --- rows
    QString AddProject(TADOConnection* C, const QString& Name, TDateTime LastChange)
    {
        // The key is written twice below, as project_nr and as parent_project_nr: a project at the
        // top is its own parent. The total starts at 0, which agrees with having no stamps.
        const QString Nr = NewGUIDString();
        Exec(C, "insert into projects (project_nr, parent_project_nr, projectname, user_nr, state, minutesneeded, priceperbillingunit, lastchange) "
                "values (?, ?, ?, ?, 1, 0, 12.3456, " + Lit(C, LastChange) + ")",
             {Nr, Nr, Name, User});
        return Nr;
    }
    QString AddStamp(TADOConnection* C, const QString& Project, int Minutes, TDateTime LastChange, const QString& UserNr = {})
    {
        const QString Nr = NewGUIDString();
        // Each stamp starts at the same fixed moment, and its end follows from the minutes: 30
        // gives 08:00 to 08:30. A LastChange of 0 or less is stored as NULL.
        const TDateTime From = EncodeDateTime(2026, 3, 2, 8, 0, 0, 0);
        Exec(C, "insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded, comment, lastchange) values (?, ?, ?, "
                    + Lit(C, From) + ", " + Lit(C, From + Minutes * OneMinute) + ", ?, ?, "
                    + (LastChange > 0 ? Lit(C, LastChange) : QStringLiteral("NULL")) + ")",
             {Nr, Project, UserNr.isEmpty() ? User : UserNr, Minutes, StampComment});
        // Keeps the rule that ExpectTotals checks: a project's minutes equal the sum of its
        // stamps. The project's lastchange stays as it was, so only the stamp is marked as new.
        Exec(C, "update projects set minutesneeded = minutesneeded + ? where project_nr = ?", {Minutes, Project});
        return Nr;
    }
    QString AddClient(TADOConnection* C, const QString& Name, TDateTime LastChange)
    {
        // The info text carries umlauts, an ampersand and a line break, and the price uses four
        // decimals, so a loss in transfer shows up in the comparison.
        const QString Nr = NewGUIDString();
        Exec(C, "insert into clients (client_nr, clientname, info, priceperbillingunit, lastchange) values (?, ?, ?, 99.9901, " + Lit(C, LastChange) + ")",
             {Nr, Name, QStringLiteral("Müller & Söhne\r\nZeile 2")});
        return Nr;
    }
    // A rights group on the server that gives UserNr the Rights.
    void GrantOnServer(const QString& UserNr, const QStringList& Rights)
    {
        const QString Group = NewGUIDString();
        // One time for the group, the membership and the rights. The rows are written to the
        // server alone, so the client does not have them until they are synchronised.
        const QString When = Lit(SC.get(), Ago(1));
        Exec(SC.get(), "insert into usergroups (usergroup_nr, groupname, lastchange) values (?, 'Team', " + When + ")", {Group});
        Exec(SC.get(), "insert into userusergroups (userusergroup_nr, usergroup_nr, user_nr, lastchange) values (?, ?, ?, " + When + ")",
             {NewGUIDString(), Group, UserNr});
        for (const QString& Right : Rights)
            Exec(SC.get(), "insert into usergrouprights (usergroupright_nr, right_nr, usergroup_nr, lastchange) values (?, ?, ?, " + When + ")",
                 {NewGUIDString(), Right, Group});
    }
    // Changes one row and sets its lastchange. Table, KeyCol and Set are put into the SQL as text;
    // only P and Key are bound.
    void Touch(TADOConnection* C, const QString& Table, const QString& KeyCol, const QString& Key, const QString& Set,
               TDateTime LastChange, const QVariantList& P = {})
    {
        QVariantList All = P;
        // The key comes last because its question mark stands in the where clause, after those
        // that Set may contain.
        All << Key;
        // The four texts are filled in by a single arg call, so a percent sign with a digit inside
        // Set is not taken for a placeholder.
        Exec(C, QStringLiteral("update %1 set %2, lastchange = %3 where %4 = ?").arg(Table, Set, Lit(C, LastChange), KeyCol), All);
    }

    // --- runs
    struct TRun {
        // True only when both the scan and the transfer reported success.
        bool Ok = false;
        QString Message;   // the run's closing message
    };
    // Runs one synchronisation from a known start. Prepare is called after the defaults are set
    // and so can override each of them. Client and Account fall back to CC and AccountA; for a
    // second client both have to be given.
    TRun Sync(const std::function<void(TKLSync&)>& Prepare = {}, TADOConnection* Client = nullptr, const QString& Account = {})
    {
        UseClient(Client ? Client : CC.get());
        Dialogs.clear();
        RangeQuestions = 0;
        TRun R;
        {
            TKLSync S(Account.isEmpty() ? AccountA : Account);
            Current = &S;
            // The settings a case changes are stored with the account: each run starts from these.
            S.CollisionMode = cmNewer;
            S.TransferUserRecordsOnly = false;
            S.AutoSolveCollisions = true;
            S.SyncRange = srLastSync;
            if (Prepare)
                Prepare(S);
            // The transfer is not started when the scan fails. ScanFrom is passed on as it stands.
            R.Ok = S.FindAllChanges(nullptr, ScanFrom) && S.DoSync(nullptr);
            Current = nullptr;
        }
        // The closing message is known by its title and by having at most one button, which leaves
        // out the questions. If several dialogs match, the last one wins.
        for (const TSeen& D : Dialogs)
            if (D.Instruction == QLatin1String("Synchronisation") && D.Buttons.size() <= 1)
                R.Message = D.Content;
        if (!R.Ok)   // every dialog, for the failure's text
            for (const TSeen& D : Dialogs)
                R.Message += QStringLiteral("\n[") + D.Instruction + QStringLiteral("] ") + D.Content;
        // Set back to the first client whichever one ran, so code after a run on a second client
        // does not go on working with that one.
        UseClient(CC.get());
        return R;
    }
    // Only stores the setting in ModePrepare. Sync does not look there by itself; it takes effect
    // when a case passes ModePrepare as Prepare.
    void SetMode(TCollisionMode M)
    {
        ModePrepare = [M](TKLSync& S) { S.CollisionMode = M; };
    }
    std::function<void(TKLSync&)> ModePrepare;
    // Stays in force for each later Sync, including the one in ExpectConverged, until it is set to
    // 0 again.
    TDateTime ScanFrom = 0;   // the scan's start when not 0 (else the account's mark)

    // --- the checks after every case
    using TRows = std::map<QString, std::map<QString, QString>>;
    // Reads a table into key, column and normalised text. The map makes the order in which a
    // database returns its rows irrelevant.
    TRows Rows(TADOConnection* C, const QString& Table, const QString& Key, const QStringList& Columns)
    {
        TRows R;
        auto D = Open(C, QStringLiteral("select * from %1").arg(Table));
        for (; !D->Eof(); D->Next()) {
            // Creates the entry even when Columns is empty, so the keys can still be compared
            // then.
            auto& Row = R[D->FieldByName(Key)->AsString()];
            for (const QString& Col : Columns)
                Row[Col] = Norm(D->FieldByName(Col));
        }
        return R;
    }
    // Collects differences as non-fatal failures, so one call reports all of them and not just the
    // first.
    void ExpectSameRows(TADOConnection* A, TADOConnection* B)
    {
        for (const auto& [Table, Key] : CheckedTables) {
            QStringList Cols;
            // Only columns found on both sides are compared, whatever the case of their names; the
            // spelling of A is used to read both.
            const QStringList BCols = B->GetFieldNames(Table);
            for (const QString& F : A->GetFieldNames(Table))
                for (const QString& G : BCols)
                    if (F.compare(G, Qt::CaseInsensitive) == 0 && (!ComparedColumn || ComparedColumn(Table, F)))
                        Cols << F;
            const TRows RA = Rows(A, Table, Key, Cols), RB = Rows(B, Table, Key, Cols);
            EXPECT_EQ(RA.size(), RB.size()) << Table.toStdString();
            for (const auto& [K, Row] : RA) {
                // Looking up the keys of A is enough: if both sides have the same number of rows
                // and each key of A exists in B, then B has no further ones.
                auto It = RB.find(K);
                if (It == RB.end()) {
                    ADD_FAILURE() << Table.toStdString() << " " << K.toStdString() << " missing on one side";
                    continue;
                }
                for (const auto& [Col, V] : Row) {
                    const QString& W = It->second.at(Col);
                    // The web server's entities carry no NULL for numbers: an empty number arrives as 0.
                    const bool NullIsZero = NullAsZero && ((V == QLatin1String("<null>") && W == QLatin1String("0"))
                                                           || (W == QLatin1String("<null>") && V == QLatin1String("0")));
                    if (!NullIsZero) {
                        EXPECT_EQ(V, W) << Table.toStdString() << "." << Col.toStdString() << " of " << K.toStdString();
                    }
                }
            }
        }
    }
    // Checks each project that is not cancelled against its stamps that are not cancelled: stamps
    // of 30 and 45 minutes require 75. The coalesce makes a project without stamps count as 0 and
    // not as NULL.
    void ExpectTotals(TADOConnection* C)
    {
        auto D = Open(C, "select p.project_nr, p.minutesneeded, (select coalesce(sum(t.minutesneeded), 0) from times t "
                         "where t.project_nr = p.project_nr and t.storniert is null) as stamps from projects p where p.storniert is null");
        for (; !D->Eof(); D->Next())
            EXPECT_EQ(D->FieldByName("minutesneeded")->AsInteger(), D->FieldByName("stamps")->AsInteger())
                << "project " << D->FieldByName("project_nr")->AsString().toStdString();
    }
    // The comparison comes before the second run, which could otherwise transfer the missing rows
    // and hide the difference. That run goes through Sync and so replaces the contents of Dialogs.
    void ExpectConverged(TADOConnection* Client = nullptr, const QString& Account = {})
    {
        TADOConnection* C = Client ? Client : CC.get();
        ExpectSameRows(C, SC.get());
        ExpectTotals(C);
        ExpectTotals(SC.get());
        // Over the last seven days, so that every row of the case is compared again.
        const TRun Again = Sync([](TKLSync& S) {
            S.AutoSolveCollisions = false;
            S.SyncRange = sr7Days;
        }, C, Account);
        EXPECT_TRUE(Again.Ok) << Again.Message.toStdString();
        // Success alone would not do, since a run that still moves rows succeeds as well; the
        // closing message has to say that none were transferred.
        EXPECT_TRUE(Again.Message.contains(QStringLiteral("Keine Datensätze übertragen."))) << Again.Message.toStdString();
    }
    TDateTime Mark(TADOConnection* C, const QString& Account = {})
    {
        return Dt(C, "select LastSyncDate from syncclients where syncclient_nr = ?", {Account.isEmpty() ? AccountA : Account});
    }
    int Count(TADOConnection* C, const QString& Table) { return Int(C, "select count(*) from " + Table); }
};

// The same cases through the web server: the client's account in web-server
// mode against the stand-in over the server database.
class SyncModeTest : public SyncTest, public testing::WithParamInterface<TKLSyncMode> {
public:
    void SetUp() override
    {
        SyncTest::SetUp();
        // SyncTest::SetUp may have returned early, and a return there does not stop this function.
        // Without the test the web server would be started on databases that do not exist.
        if (IsSkipped() || HasFatalFailure() || GetParam() != smWebserver)
            return;
        StartWebServer();
    }
};

// Becomes part of the test's name, where only letters and digits are sure to be accepted. Marked
// as maybe unused since a source that includes this header need not have parameterised tests.
[[maybe_unused]] std::string SyncModeName(const testing::TestParamInfo<TKLSyncMode>& Info)
{
    return Info.param == smWebserver ? "Webserver" : "Database";
}

// Both modes against a server database of either kind.
using TServerAndMode = std::tuple<TestDbKind, TKLSyncMode>;
class SyncServerModeTest : public SyncTest, public testing::WithParamInterface<TServerAndMode> {
public:
    void SetUp() override
    {
        // Must be set before the common SetUp, which creates the server database of this kind.
        ServerKind = std::get<0>(GetParam());
        SyncTest::SetUp();
        if (IsSkipped() || HasFatalFailure() || std::get<1>(GetParam()) != smWebserver)
            return;
        StartWebServer();
    }
    TKLSyncMode Mode() const { return std::get<1>(GetParam()); }
};

// Joins the two parts into one name for each pair, such as SQLiteWebserver or MySQLDatabase, so
// the four cases stay distinct.
[[maybe_unused]] std::string ServerAndModeName(const testing::TestParamInfo<TServerAndMode>& Info)
{
    return (std::get<0>(Info.param) == TestDbKind::SQLite ? std::string("SQLite") : std::string("MySQL"))
           + (std::get<1>(Info.param) == smWebserver ? "Webserver" : "Database");
}

[[maybe_unused]] auto AllServersAndModes()
{
    // Two kinds of server times two modes: each test runs four times.
    return testing::Combine(testing::Values(TestDbKind::SQLite, TestDbKind::MySQL), testing::Values(smDatabase, smWebserver));
}

} // namespace
