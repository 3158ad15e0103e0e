/*
 * Checks the item-changed notification, the encoding of stored passwords and, for the most part,
 * the allocation of invoice numbers. A number is proposed or taken from a counter in the system
 * table, skipping numbers that live invoices already use, while a database index refuses
 * duplicates. The invoice tests share one fixture that empties the invoices and resets the
 * counter, then let several connections, threads and transactions compete for numbers. Dialogs are
 * recorded, and a test that expects one must clear the list before TearDown.
 */
#include "core/KLFuncsNotify.h"

#include "core/KLFuncsPatchlevel.h"
#include "core/KLLogbook.h"

#include "ado/ADODB.h"
#include "base/dzCrypt.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "rtl/SysUtils.h"
#include "support/BaseFixtures.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using namespace kl;
using kl::test::DialogRecorder;
using kl::test::TestDbKind;

// ------------------------------------------------------------------ notification

TEST(NotifyItemChanged, ReachesTheRegisteredHandlerWithItsValuesAndNothingWithout)
{
    // The handler is a global, so it is set to a known state first. The call below must simply
    // return and must not be kept for a later handler, which is why two calls are counted at the
    // end.
    ItemChangedHandler = nullptr;
    NotifyItemChanged(klitProject, klicsUpdate, QStringLiteral("{X}"));  // no handler: returns

    struct Call { QObject* Sender; TKLItemType Type; TKLItemChangedState State; QString Guid, Data; };
    std::vector<Call> Calls;
    ItemChangedHandler = [&](QObject* Sender, TKLItemType T, TKLItemChangedState S, const QString& G,
                             const QString& D) { Calls.push_back({Sender, T, S, G, D}); };
    NotifyItemChanged(klitTodo, klicsUpdateAndSelect, QStringLiteral("{ABC}"), QStringLiteral("info"));
    // Key and data are left to their defaults, which must arrive as empty strings.
    NotifyItemChanged(klitProjectStopped, klicsDelete);
    // The handler holds a reference to the local Calls and must be gone before the test returns.
    ItemChangedHandler = nullptr;

    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[0].Sender, nullptr);
    EXPECT_EQ(Calls[0].Type, klitTodo);
    EXPECT_EQ(Calls[0].State, klicsUpdateAndSelect);
    EXPECT_EQ(Calls[0].Guid, QStringLiteral("{ABC}"));
    EXPECT_EQ(Calls[0].Data, QStringLiteral("info"));
    EXPECT_EQ(Calls[1].Type, klitProjectStopped);
    EXPECT_EQ(Calls[1].State, klicsDelete);
    EXPECT_TRUE(Calls[1].Guid.isEmpty() && Calls[1].Data.isEmpty());
}

// ------------------------------------------------------------------ stored passwords

TEST(StoredPassword, RoundTripsPrintableTextsAsPrintableText)
{
    // The samples cover a single character, umlauts, outer spaces, a long text and characters with
    // a meaning in settings files, such as = ; [ ] and quotes.
    for (const QString& P : {QStringLiteral("a"), QStringLiteral("geheim"), QStringLiteral("P@ss w0rd!~"),
                             QStringLiteral("Äöüß§°"), QStringLiteral(" leading and trailing "),
                             QString(200, QChar('z')), QStringLiteral("=;[]\"'\\")}) {
        const QString E = EncodeStoredPassword(P);
        EXPECT_NE(E, P);
        // Allows codes 33 to 126, so a space is not allowed either: the inner and outer spaces of
        // a password must be encoded too.
        for (QChar C : E)
            EXPECT_TRUE(C.unicode() > 32 && C.unicode() < 127) << qPrintable(E);
        EXPECT_EQ(DecodeStoredPassword(E), P) << qPrintable(P);
    }
    // The form depends on the text key, so settings written by one program read in the others.
    const QString Saved = TextKey;
    const QString E = EncodeStoredPassword(QStringLiteral("geheim"));
    TextKey = QStringLiteral("55555");
    EXPECT_NE(EncodeStoredPassword(QStringLiteral("geheim")), E);
    TextKey = Saved;
    // An empty password stays empty in both directions, so no password can be told from an encoded
    // one.
    EXPECT_TRUE(EncodeStoredPassword(QString()).isEmpty());
    EXPECT_TRUE(DecodeStoredPassword(QString()).isEmpty());
}

// ------------------------------------------------------------------ invoice numbers

namespace {

// One patched database per kind for the suite; each test starts with no
// invoices and the counter at 1.
class InvoiceNumberTest : public kl::test::PatchedDatabaseTest {
protected:
    // Records the dialogs the code under test would show, so that no test waits for an answer and
    // each can check what was reported.
    DialogRecorder Dialogs;

    void SetUp() override
    {
        PatchedDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Conn->Execute("delete from invoices");
        Conn->Execute("update system set invoice_next_number = 1");
    }
    void TearDown() override
    {
        // Any dialog a test has not cleared fails it here. The text after the check is evaluated
        // only on failure, so front() is never called on an empty list.
        EXPECT_TRUE(Dialogs.Requests.empty()) << Dialogs.Requests.front().Content.toStdString();
        PatchedDatabaseTest::TearDown();
    }
    // For tests that need a further session or a connection used by one thread only; the caller
    // owns the result.
    std::unique_ptr<TADOConnection> Connect() { return Db().Connect(); }
    // Inserts an invoice (cancelled when Cancelled) and returns its key.
    QString AddInvoice(const QString& Number, bool Cancelled = false, TADOConnection* C = nullptr)
    {
        // Inserts directly, without consulting the counter or looking for duplicates, so the
        // database itself decides whether the number is accepted. Without C the fixture's
        // connection is used; a refused insert throws.
        const QString Key = NewGUIDString();
        (C ? C : Conn.get())->Execute(
            Cancelled ? "insert into invoices (invoice_nr, invoicenumber, storniert) values (?, ?, '2024-01-01 00:00:00')"
                      : "insert into invoices (invoice_nr, invoicenumber) values (?, ?)",
            {Key, Number});
        return Key;
    }
    void ExpectRefused(const QString& Number)
    {
        EXPECT_THROW(AddInvoice(Number), EDatabaseError) << Number.toStdString();
    }
};

} // namespace

TEST_P(InvoiceNumberTest, ProposalSkipsLiveNumbersOnlyAndLeavesTheCounter)
{
    // With the counter at 42 and five digits the proposal is RE-00042. The cancelled invoice does
    // not block it; once 42 and 43 are live the proposal moves to RE-00044, yet the counter still
    // reads 42.
    ASSERT_TRUE(SetInvoiceNextNumber(42));
    EXPECT_EQ(ReadInvoiceNextNumber(), 42);
    EXPECT_EQ(GetNextInvoiceNumber("RE-", 5), "RE-00042");
    AddInvoice("RE-00042", true);
    EXPECT_EQ(GetNextInvoiceNumber("RE-", 5), "RE-00042");
    AddInvoice("RE-00042");
    AddInvoice("RE-00043");
    EXPECT_EQ(GetNextInvoiceNumber("RE-", 5), "RE-00044");
    EXPECT_EQ(GetNextInvoiceNumber(QString(), 0), "42");  // another format: 42 is free
    EXPECT_EQ(ReadInvoiceNextNumber(), 42);
    // The increment adds one to the counter without looking at invoices: it becomes 43 although
    // RE-00043 is in use.
    ASSERT_TRUE(IncInvoiceNextNumber());
    EXPECT_EQ(ReadInvoiceNextNumber(), 43);
}

TEST_P(InvoiceNumberTest, ExistsIgnoresTheEditedInvoiceCancelledOnesAndBlanks)
{
    // The second argument of InvoiceNumberExists is the invoice being edited. With the key of Live
    // its own number is no duplicate; with the unused key Other it is one. The spaces around
    // 2024-7 must not hide the match.
    const QString Live = AddInvoice("2024-7");
    const QString Other = NewGUIDString();
    AddInvoice("2024-8", true);
    EXPECT_TRUE(InvoiceNumberExists(" 2024-7  ", Other));
    EXPECT_FALSE(InvoiceNumberExists("2024-7", Live));
    EXPECT_FALSE(InvoiceNumberExists("2024-8", Other));
    EXPECT_FALSE(InvoiceNumberExists("2024-9", Other));
    // The number is bound, not written into the statement.
    EXPECT_FALSE(InvoiceNumberExists("x' or '1' = '1", Other));
}

TEST_P(InvoiceNumberTest, TwoConnectionsTakingNumbersNeverShareOne)
{
    auto Conn2 = Connect();
    // Ten takes from counter 1 would end at R0010; skipping R0003 moves the last one to R0011 and
    // the counter to 12.
    AddInvoice("R0003");  // taken by hand: skipped
    QStringList Taken;
    for (int I = 0; I < 5; ++I) {
        Taken << TakeNextInvoiceNumber("R", 4, Conn.get());
        Taken << TakeNextInvoiceNumber("R", 4, Conn2.get());
    }
    EXPECT_EQ(Taken, QStringList({"R0001", "R0002", "R0004", "R0005", "R0006", "R0007", "R0008", "R0009",
                                  "R0010", "R0011"}));
    EXPECT_EQ(ReadInvoiceNextNumber(), 12);
    EXPECT_EQ(GetNextInvoiceNumber("R", 4), "R0012");
}

TEST_P(InvoiceNumberTest, ConcurrentTakersInThreadsGetDistinctNumbers)
{
    constexpr int PerThread = 15;
    QStringList Results[2];
    // Each thread opens its own connection, since one must not be shared between threads, and
    // writes only to its own list, so the lists need no lock.
    auto Taker = [this, PerThread](QStringList* Out) {
        auto C = Connect();
        for (int I = 0; I < PerThread; ++I) {
            const QString N = TakeNextInvoiceNumber("T", 3, C.get());
            Out->append(N);
            try {
                if (!N.isEmpty())
                    AddInvoice(N, false, C.get());
            } catch (const Exception&) {
                Out->append(QStringLiteral("refused ") + N);  // a number given twice
            }
        }
    };
    std::thread A(Taker, &Results[0]), B(Taker, &Results[1]);
    // The lists may be read only after both threads have ended.
    A.join();
    B.join();
    const QStringList All = Results[0] + Results[1];
    // An empty entry is a take that failed.
    EXPECT_FALSE(All.contains(QString()));
    EXPECT_EQ(QSet<QString>(All.begin(), All.end()).size(), 2 * PerThread);
    // Two threads with 15 takes each use the numbers 1 to 30, so the counter must stand at 31 with
    // no gap.
    EXPECT_EQ(ReadInvoiceNextNumber(), 2 * PerThread + 1);
}

TEST_P(InvoiceNumberTest, TakersInsideTheirOwnTransactionsSeeTheNumbersOthersCommitted)
{
    // Each round as an invoice is written: begin, read the invoices, take a
    // number, insert the invoice, commit. The caller's transaction has read
    // before the number is taken, so an old snapshot must not be what it sees.
    ASSERT_TRUE(EnsureInvoiceNumberIndex(Conn.get()));
    constexpr int Threads = 3, Rounds = 100;
    std::atomic<int> Failed{0};
    // The fixture's recorder would keep each busy message and fail the test in TearDown. The
    // replacement only answers, keeps no state and can therefore be called from several threads.
    const TTaskDialogHandler Saved = TaskDialogHandler;
    // A take that cannot get its lock (SQLite answers "busy" at once where
    // waiting would deadlock) is shown and the round is tried again.
    TaskDialogHandler = [](const TTaskDialogRequest&) { return 1; };
    QStringList Results[Threads];
    QStringList Errors[Threads];
    auto Taker = [&](int T) {
        auto C = Connect();
        for (int Round = 0; Round < Rounds; ++Round) {
            QString N;
            // Repeats only while no number was obtained. When the attempts run out, N is still
            // empty and the round counts as failed.
            for (int Attempt = 0; Attempt < 2000 && N.isEmpty(); ++Attempt) {
                try {
                    C->BeginTrans();
                    // The result is not needed; the read itself matters, because under repeatable
                    // read it fixes the snapshot of the transaction before the number is taken.
                    OpenSQL(QStringLiteral("select count(*) as anzahl from invoices"), false, C.get());
                    N = TakeNextInvoiceNumber("P", 4, C.get());
                    if (N.isEmpty()) {
                        // Ends this attempt's transaction, so that the next one begins anew with a
                        // fresh snapshot and holds no locks while it sleeps.
                        C->RollbackTrans();
                        // Busy: give the holder of the lock time to commit (a loaded machine may not run it at once).
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        continue;
                    }
                    AddInvoice(N, false, C.get());
                    C->CommitTrans();
                } catch (const Exception& E) {
                    Errors[T] << N + ": " + E.Message();  // e.g. the number was given twice
                    // The exception may have come before a transaction was open or after it was
                    // lost, so the rollback can fail itself; that must not end the thread.
                    try {
                        C->RollbackTrans();
                    } catch (const Exception&) {
                    }
                    // N may hold a number whose invoice was not written. Clearing it makes the
                    // round count as failed, and the break keeps an error from being retried like
                    // a busy lock.
                    N.clear();
                    break;
                }
            }
            if (N.isEmpty())
                ++Failed;
            else
                Results[T] << N;
        }
    };
    std::vector<std::thread> Workers;
    for (int T = 0; T < Threads; ++T)
        Workers.emplace_back(Taker, T);
    for (std::thread& W : Workers)
        W.join();
    // Restored only after all workers have ended, since they call the handler until then.
    TaskDialogHandler = Saved;

    QStringList All, AllErrors;
    for (int T = 0; T < Threads; ++T) {
        All += Results[T];
        AllErrors += Errors[T];
    }
    EXPECT_EQ(Failed, 0) << AllErrors.mid(0, 5).join(u'\n').toStdString();
    EXPECT_EQ(QSet<QString>(All.begin(), All.end()).size(), Threads * Rounds);
    EXPECT_EQ(OpenSQLFieldValue("select count(*) as anzahl from invoices", "anzahl", 0, false, Conn.get()).toInt(),
              Threads * Rounds);
    // Three threads with 100 rounds make 300 invoices. A counter of 301 shows that rolled-back
    // attempts used up no numbers.
    EXPECT_EQ(ReadInvoiceNextNumber(), Threads * Rounds + 1);
}

// The index may exist from an earlier test on the same database and would refuse the second D-7,
// so it is dropped first. MySQL's drop index has no "if exists", hence the look into
// information_schema.
TEST_P(InvoiceNumberTest, AnIndexThatCannotBeMadeIsReported)
{
    // Two live invoices with one number, stored before the index existed.
    if (GetParam() == TestDbKind::SQLite)
        Conn->Execute("drop index if exists InvoicesNumberIndex");
    else if (OpenSqlCheckCount("select count(*) as anzahl from information_schema.statistics where "
                               "table_schema = database() and table_name = 'invoices' and "
                               "index_name = 'InvoicesNumberIndex'", false, Conn.get()))
        Conn->Execute("drop index InvoicesNumberIndex on invoices");
    AddInvoice("D-7");
    AddInvoice("D-7");
    // Counted beforehand, so that the check below can show that exactly one row was added,
    // whatever earlier tests logged.
    const int LogRows =
        OpenSQLFieldValue("select count(*) as anzahl from logbook", "anzahl", 0, false, Conn.get()).toInt();
    const bool LogbookWas = Logbook->Initialized();
    if (!LogbookWas)
        Logbook->Initialize();

    // The failure must name the duplicate number in the dialog and in the logbook, so that a user
    // can find the two invoices.
    EXPECT_FALSE(EnsureInvoiceNumberIndex(Conn.get()));
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_TRUE(Dialogs.Requests[0].Content.contains("D-7")) << Dialogs.Requests[0].Content.toStdString();
    EXPECT_TRUE(Dialogs.Requests[0].Content.contains("Index der Rechnungsnummern"));
    EXPECT_EQ(OpenSQLFieldValue("select count(*) as anzahl from logbook where logtext like '%D-7%'", "anzahl", 0,
                                false, Conn.get()).toInt(),
              1);
    EXPECT_EQ(OpenSQLFieldValue("select count(*) as anzahl from logbook", "anzahl", 0, false, Conn.get()).toInt(),
              LogRows + 1);
    // Clears the expected dialog, for the last check here as well as for TearDown. With the
    // duplicates deleted the index can be made.
    Dialogs.Requests.clear();
    Conn->Execute("delete from invoices");
    EXPECT_TRUE(EnsureInvoiceNumberIndex(Conn.get()));
    EXPECT_TRUE(Dialogs.Requests.empty());
}

// Sessions are killed on the database server only.
class InvoiceNumberOnServerTest : public InvoiceNumberTest {};

TEST_P(InvoiceNumberOnServerTest, ASessionKilledWhileTakingLeavesTheCounterAsItWas)
{
    int Reconnects = 0;
    // Reopens the connection and counts how often that was asked for. It refers to the local
    // counter, so it is removed at the end of the test.
    ShowReconnectDBHook = [&](const QString&, const QString&, const QString&, TADOConnection* C, const QString&,
                              QObject*, bool) {
        ++Reconnects;
        C->Open();
        return true;
    };
    // Numbers 1 to 5 are used; a second user holds the row of number 3, so the
    // taker waits inside its loop until its session is killed. (The index is
    // made first: making it would wait for the second user as well.)
    ASSERT_TRUE(EnsureInvoiceNumberIndex(Conn.get()));
    for (int I = 1; I <= 5; ++I)
        AddInvoice(QString("K%1").arg(I));
    auto Holder = Connect();
    // Setting the number to itself changes nothing but locks the row until the transaction ends.
    Holder->BeginTrans();
    Holder->Execute("update invoices set invoicenumber = invoicenumber where invoicenumber = 'K3'");
    // Read now, because Conn is blocked inside the take when the other thread needs the number of
    // its session.
    const QString Session =
        OpenSQL("select connection_id() as id", false, Conn.get())->FieldByName("id")->AsString();
    // Waits until the server reports the session as waiting for a lock, at most 200 times 25 ms or
    // about 5 seconds, and then kills it. The wait makes the kill hit the take in its middle, not
    // before it.
    std::thread Killer([&] {
        auto K = Connect();
        for (int I = 0; I < 200; ++I) {
            if (OpenSqlCheckCount("select count(*) as anzahl from information_schema.innodb_trx "
                                  "where trx_state = 'LOCK WAIT' and trx_mysql_thread_id = ?",
                                  false, K.get(), {Session}))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        K->Execute("KILL " + Session);
    });

    // Blocks on the row held by Holder until the session is killed, and then returns an empty
    // number.
    const QString N = TakeNextInvoiceNumber("K", 0, Conn.get());
    Killer.join();
    Holder->RollbackTrans();

    EXPECT_TRUE(N.isEmpty()) << N.toStdString();
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_TRUE(Dialogs.Requests[0].Content.startsWith(sTransactionLost))
        << Dialogs.Requests[0].Content.toStdString();
    Dialogs.Requests.clear();
    // A connection lost within a transaction must not be reopened silently: the work done so far
    // is gone, and carrying on would commit only the rest.
    EXPECT_EQ(Reconnects, 0);
    // Nothing of the take was committed; the next read reconnects.
    EXPECT_EQ(OpenSQLFieldValue("select invoice_next_number from system", "invoice_next_number", 0, false,
                                Holder.get()).toInt(),
              1);
    EXPECT_EQ(ReadInvoiceNextNumber(), 1);
    EXPECT_EQ(Reconnects, 1);
    // The counter is still 1 and K1 to K5 are in use, so the new session gets K6; a width of 0
    // adds no zeros.
    EXPECT_EQ(TakeNextInvoiceNumber("K", 0, Conn.get()), "K6");
    ShowReconnectDBHook = nullptr;
}

TEST_P(InvoiceNumberTest, DatabaseRefusesASecondLiveInvoiceWithTheSameNumber)
{
    // Ensured here because the test relies on the index and cannot count on another test having
    // made it.
    ASSERT_TRUE(EnsureInvoiceNumberIndex(Conn.get()));
    ASSERT_TRUE(EnsureInvoiceNumberIndex(Conn.get()));  // a second call finds it
    const QString First = AddInvoice("R-1");
    ExpectRefused("R-1");
    AddInvoice("R-1", true);  // cancelled ones do not count
    AddInvoice("");           // neither do invoices without a number
    AddInvoice("");
    // Cancelling the live one frees its number.
    Conn->Execute("update invoices set storniert = '2024-02-01 00:00:00' where invoice_nr = ?", {First});
    // R-1 now belongs only to cancelled invoices and is accepted again; from then on this new
    // invoice blocks it.
    AddInvoice("R-1");
    ExpectRefused("R-1");
}

TEST_P(InvoiceNumberTest, TakenInsideARolledBackTransactionReturnsToThePool)
{
    Conn->BeginTrans();
    // Taken on the connection that has the open transaction, so the counter's step belongs to it
    // and is undone together with the invoice. The same number, R01, is handed out again
    // afterwards.
    const QString N = TakeNextInvoiceNumber("R", 2, Conn.get());
    EXPECT_EQ(N, "R01");
    AddInvoice(N);
    Conn->RollbackTrans();
    EXPECT_EQ(ReadInvoiceNextNumber(), 1);
    EXPECT_EQ(TakeNextInvoiceNumber("R", 2, Conn.get()), "R01");
}

TEST_P(InvoiceNumberTest, TakingFailsVisiblyWithoutACounterRow)
{
    // Keeps the system row aside, since later tests on this database need it.
    Conn->Execute("create table system_saved as select * from system");
    Conn->Execute("delete from system");
    const QString N = TakeNextInvoiceNumber("R", 2, Conn.get());
    // The count is saved before the list is cleared, and the row is put back before anything is
    // checked.
    const size_t Shown = Dialogs.Requests.size();
    Dialogs.Requests.clear();
    Conn->Execute("insert into system select * from system_saved");
    Conn->Execute("drop table system_saved");
    EXPECT_TRUE(N.isEmpty());
    EXPECT_EQ(Shown, 1u);
}

KL_INSTANTIATE_DB_TESTS(InvoiceNumberTest);
// Needs KILL and innodb_trx, so it runs on MySQL only. The tests of the base fixture are
// registered under its own name and are not repeated here.
INSTANTIATE_TEST_SUITE_P(Db, InvoiceNumberOnServerTest, testing::Values(TestDbKind::MySQL), kl::test::DbKindName);
