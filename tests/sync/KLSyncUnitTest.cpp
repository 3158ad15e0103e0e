// The synchronisation of an SQLite client database with a MariaDB server
// database (the test server), driven through TKLSync as the project
// manager's command drives it: scan, run, the messages answered on the real
// dialog layer. After a run both sides hold every row once and equal field
// by field, both sides' project totals equal their stamps, and a second run
// has nothing left to send.
#include "SyncFixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

TEST_P(SyncModeTest, NewRowsOfBothSidesCrossAndTheirTotalsFollow)
{
    // Every text arrives exactly, also beyond Latin-1 and the basic plane.
    const QString Name = QStringLiteral("Łódź € … Büro 𝄞");
    const QString P1 = AddProject(CC.get(), Name, Ago(600));
    AddStamp(CC.get(), P1, 45, Ago(500));
    AddStamp(CC.get(), P1, 30, Ago(400));
    const QString K = AddClient(CC.get(), QStringLiteral("Kunde Ä"), Ago(400));
    Exec(CC.get(), "insert into contacts (contact_nr, client_nr, name, lastchange) values (?, ?, 'Frau Öztürk', " + Lit(CC.get(), Ago(300)) + ")",
         {NewGUIDString(), K});
    const QString P2 = AddProject(SC.get(), QStringLiteral("Server-Projekt"), Ago(600));
    AddStamp(SC.get(), P2, 60, Ago(500));
    QByteArray Bytes(10 * 1024 * 1024, 0);
    for (int I = 0; I < Bytes.size(); ++I)
        Bytes[I] = char(I % 256);
    Exec(SC.get(), "insert into documents (document_nr, title, filename, filecontent, filesize, lastchange) values (?, 'Plan', 'plan.bin', ?, ?, "
                       + Lit(SC.get(), Ago(300)) + ")",
         {NewGUIDString(), Bytes, int(Bytes.size())});

    const TRun R = Sync();
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_TRUE(R.Message.startsWith(QStringLiteral("Die Synchronisation wurde durchgeführt.\r"))) << R.Message.toStdString();
    EXPECT_TRUE(R.Message.contains(QStringLiteral("\rVon Client auf Server: 5"))) << R.Message.toStdString();
    // The server's project, stamp and document.
    EXPECT_TRUE(R.Message.contains(QStringLiteral("\rVon Server auf Client: 3"))) << R.Message.toStdString();
    EXPECT_TRUE(R.Message.contains(QStringLiteral("\r\rDauer: "))) << R.Message.toStdString();
    EXPECT_TRUE(R.Message.endsWith(QStringLiteral(" Sek."))) << R.Message.toStdString();
    EXPECT_EQ(Int(SC.get(), "select minutesneeded from projects where project_nr = ?", {P1}), 75);
    EXPECT_EQ(Str(SC.get(), "select projectname from projects where project_nr = ?", {P1}), Name);
    EXPECT_EQ(Str(SC.get(), "select comment from times where project_nr = ?", {P1}), StampComment);
    EXPECT_EQ(Int(SC.get(), "select count(*) from syncruns where timeend is not null"), 1);
    EXPECT_GT(Mark(CC.get()), 0);
    EXPECT_EQ(Mark(CC.get()), Mark(SC.get()));
    ExpectConverged();
}

// A row changed on one side only reaches the other side whatever the mode.
TEST_P(SyncModeTest, AnEditOfOneSideCrossesInEveryMode)
{
    const QString P = AddProject(CC.get(), QStringLiteral("Alpha"), Ago(900));
    ASSERT_TRUE(Sync().Ok);
    int Minute = 0;
    for (const TCollisionMode M : {cmNewer, cmTakeFromClient, cmTakeFromServer, cmAsk})
        for (TADOConnection* Side : {CC.get(), SC.get()}) {
            const QString Name = QStringLiteral("Alpha %1 %2").arg(int(M)).arg(Side == CC.get() ? "client" : "server");
            // Each edit later than the one before, all after the last mark.
            Touch(Side, "projects", "project_nr", P, "projectname = ?", Ago(80 - ++Minute * 8), {Name});
            SetMode(M);
            ASSERT_TRUE(Sync(ModePrepare).Ok);
            EXPECT_EQ(Str(Side == CC.get() ? SC.get() : CC.get(), "select projectname from projects where project_nr = ?", {P}), Name)
                << "mode " << int(M);
        }
    ExpectConverged();
}

// Rows changed on both sides: the mode decides, and the winner crosses
// whole; also at the same second, unless both hold the same fields.
TEST_P(SyncModeTest, AnEditOfBothSidesGoesByTheMode)
{
    struct Case {
        TCollisionMode Mode;
        int ClientLater, ServerLater;   // seconds after the round's base time
        const char* Winner;         // "client", "server" or "same" (both sides wrote the same)
    };
    const Case Cases[] = {
        {cmNewer, 1, 0, "client"}, {cmNewer, 0, 1, "server"}, {cmNewer, 0, 0, "client"}, {cmNewer, 0, 0, "same"},
        {cmTakeFromClient, 0, 1, "client"}, {cmTakeFromClient, 0, 0, "client"},
        {cmTakeFromServer, 1, 0, "server"}, {cmTakeFromServer, 0, 0, "server"},
        {cmAsk, 1, 0, "client"},
    };
    const QString P = AddProject(CC.get(), QStringLiteral("Beta"), Ago(900));
    ASSERT_TRUE(Sync().Ok);
    int Round = 0;
    for (const Case& C : Cases) {
        const QString W = QString::fromLatin1(C.Winner);
        const QString Tag = QStringLiteral("%1/%2/%3/%4").arg(int(C.Mode)).arg(C.ClientLater).arg(C.ServerLater).arg(W);
        const bool Same = W == QLatin1String("same");
        // Each round later than the one before and than the run before it.
        const int Base = -10 * ++Round;
        Touch(CC.get(), "projects", "project_nr", P, "projectname = ?, description = ?", Ago(Base - C.ClientLater),
              {(Same ? "same " : "client ") + Tag, Same ? "x" : "c"});
        Touch(SC.get(), "projects", "project_nr", P, "projectname = ?, description = ?", Ago(Base - C.ServerLater),
              {(Same ? "same " : "server ") + Tag, Same ? "x" : "s"});
        if (Same)   // something else to send, so that the run has a list
            AddClient(CC.get(), "Kunde " + Tag, Ago(Base));
        SetMode(C.Mode);
        const TRun R = Sync(ModePrepare);
        ASSERT_TRUE(R.Ok) << Tag.toStdString();
        if (Same) {
            EXPECT_TRUE(R.Message.contains(QStringLiteral("Von Client auf Server: 1\r\r"))) << R.Message.toStdString();
            EXPECT_FALSE(R.Message.contains(QStringLiteral("Von Server auf Client"))) << R.Message.toStdString();
        }
        for (TADOConnection* Side : {CC.get(), SC.get()}) {
            EXPECT_EQ(Str(Side, "select projectname from projects where project_nr = ?", {P}), W + u' ' + Tag) << Tag.toStdString();
            if (!ComparedColumn || ComparedColumn("projects", "description")) {
                EXPECT_EQ(Str(Side, "select description from projects where project_nr = ?", {P}), Same ? "x" : W.left(1)) << Tag.toStdString();
            }
        }
    }
    Touch(CC.get(), "projects", "project_nr", P, "projectname = ?", Ago(-10 * ++Round), {QStringLiteral("final")});
    ASSERT_TRUE(Sync().Ok);
    ExpectConverged();
}

// A project and a stamp that the notebook and the office each wrote by
// hand in the same second with the same fields, every column they do not
// name left to the database's default, are one row on both sides: the run
// finds nothing to send and no collision.
TEST_P(SyncModeTest, ARowWrittenAlikeOnBothSidesInOneSecondIsNotSent)
{
    AddProject(CC.get(), QStringLiteral("Vorlauf"), Ago(900));
    ASSERT_TRUE(Sync().Ok);   // the mark: rows written after it are compared field by field
    QThread::sleep(1);
    const QString P = NewGUIDString(), T = NewGUIDString();
    const TDateTime When = Ago(0), From = EncodeDateTime(2026, 3, 2, 8, 0, 0, 0);
    for (TADOConnection* C : {CC.get(), SC.get()}) {
        Exec(C, "insert into projects (project_nr, parent_project_nr, projectname, user_nr, state, minutesneeded, lastchange) "
                "values (?, ?, 'Von Hand', ?, 1, 30, " + Lit(C, When) + ")",
             {P, P, User});
        Exec(C, "insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded, lastchange) values (?, ?, ?, "
                    + Lit(C, From) + ", " + Lit(C, From + 30 * OneMinute) + ", 30, " + Lit(C, When) + ")",
             {T, P, User});
    }
    const TRun R = Sync();
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_TRUE(R.Message.contains(QStringLiteral("Keine Datensätze übertragen."))) << R.Message.toStdString();
    EXPECT_FALSE(R.Message.contains(QStringLiteral("Kollision"))) << R.Message.toStdString();
    ExpectConverged();
}

TEST_P(SyncModeTest, ASoftDeleteCrossesAndLosesToANewerEdit)
{
    const QString P = AddProject(CC.get(), QStringLiteral("Gamma"), Ago(900));
    const QString S1 = AddStamp(CC.get(), P, 20, Ago(900));
    const QString S2 = AddStamp(CC.get(), P, 40, Ago(900));
    ASSERT_TRUE(Sync().Ok);
    // S1 cancelled on the client; S2 cancelled on the client but edited later on the server.
    Touch(CC.get(), "times", "times_nr", S1, "storniert = " + Lit(CC.get(), Ago(40)), Ago(40));
    Touch(CC.get(), "times", "times_nr", S2, "storniert = " + Lit(CC.get(), Ago(40)), Ago(40));
    Exec(CC.get(), "update projects set minutesneeded = 0 where project_nr = ?", {P});
    Touch(SC.get(), "times", "times_nr", S2, "comment = 'bleibt'", Ago(20));
    ASSERT_TRUE(Sync().Ok);
    for (TADOConnection* Side : {CC.get(), SC.get()}) {
        EXPECT_FALSE(Str(Side, "select storniert from times where times_nr = ?", {S1}).isEmpty());
        EXPECT_TRUE(Str(Side, "select storniert from times where times_nr = ?", {S2}).isEmpty());
        EXPECT_EQ(Str(Side, "select comment from times where times_nr = ?", {S2}), "bleibt");
        EXPECT_EQ(Int(Side, "select minutesneeded from projects where project_nr = ?", {P}), 40);
    }
    ExpectConverged();
}

// The scan of an SQLite database reads LastChange as whole seconds just as
// SQLite's own julianday() reckons them, in the stored form and in any other.
TEST_F(SyncTest, TheScanReadsEachFormOfLastChangeAsTheDatabaseDoes)
{
    // Every one of them lies after the scan's start (or is NULL).
    const char* const Values[] = {"'2026-03-02 08:00:00'", "'2026-03-02T08:00:01'", "'2026-03-02 08:00:02.600'",
                                  "'1899-12-30 00:00:01'", "'1900-02-28 23:59:59'", "'1900-03-01 00:00:00'",
                                  "'2000-02-29 12:34:56'", "'2100-03-01 00:00:00'", "'2026-02-30 10:00:00'",
                                  "'2026-03-02 24:00:00'", "'2026-03-02'", "NULL"};
    std::map<QString, qint64> Expected;
    for (const char* V : Values) {
        const QString Nr = NewGUIDString();
        Exec(CC.get(), QStringLiteral("insert into projects (project_nr, parent_project_nr, projectname, lastchange) values (?, ?, ?, %1)").arg(V),
             {Nr, Nr, QString::fromLatin1(V)});
        Expected[Nr] = Open(CC.get(), "select coalesce(CAST(round((julianday(lastchange) - 2415018.5) * 86400) AS INTEGER), 0) "
                                      "from projects where project_nr = ?", {Nr})->Fields(0)->AsLargeInt();
    }
    TKLSync S(AccountA);
    ASSERT_TRUE(S.FindChanges(QStringLiteral("projects"), false, false, 0));
    int Found = 0;
    for (const TSyncItem& I : S.cdsSyncItemsClient.at(QStringLiteral("projects"))) {
        const auto E = Expected.find(I.Guid_nr.toString());
        if (E == Expected.end())
            continue;
        ++Found;
        EXPECT_EQ(std::llround(I.LastChange * SecsPerDay), E->second)
            << Str(CC.get(), "select projectname from projects where project_nr = ?", {E->first}).toStdString();
    }
    EXPECT_EQ(Found, int(std::size(Values)));
}

TEST_F(SyncTest, AClockBeyondTheAllowedDifferenceIsRefused)
{
    AddProject(CC.get(), QStringLiteral("Delta"), Ago(900));
    ClockOffsetSeconds = 91;
    TRun R = Sync();
    EXPECT_FALSE(R.Ok);
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_TRUE(Dialogs.front().Content.startsWith(QStringLiteral("Fehler bei Verbindungsaufbau mit der Serverdatenbank.\r\n\r\nClientzeit (")))
        << Dialogs.front().Content.toStdString();
    EXPECT_TRUE(Dialogs.front().Content.contains(QStringLiteral("unterscheiden sich um 1 Minute oder mehr.")));
    EXPECT_EQ(Count(SC.get(), "projects where projectname = 'Delta'"), 0);
    EXPECT_EQ(Count(SC.get(), "syncruns"), 0);
    ClockOffsetSeconds = 89;
    R = Sync();
    EXPECT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_EQ(Count(SC.get(), "projects where projectname = 'Delta'"), 1);
}

// Rows changed while a run transfers are found by the next one.
TEST_P(SyncModeTest, RowsChangedDuringARunAreFoundByTheNext)
{
    const QString P = AddProject(CC.get(), QStringLiteral("Epsilon"), Ago(900));
    const QString Q = AddProject(SC.get(), QStringLiteral("Zeta"), Ago(900));
    ASSERT_TRUE(Sync().Ok);
    AddProject(CC.get(), QStringLiteral("trigger"), Ago(60));
    OnText = [&](const QString& T) {
        if (T == QLatin1String("Hole Daten vom Server")) {
            Touch(CC.get(), "projects", "project_nr", P, "projectname = 'Epsilon während'", Ago(0));
            Touch(SC.get(), "projects", "project_nr", Q, "projectname = 'Zeta während'", Ago(0));
        }
    };
    ASSERT_TRUE(Sync().Ok);
    OnText = nullptr;
    QThread::sleep(1);   // the edits lie in the past
    ASSERT_TRUE(Sync().Ok);
    for (TADOConnection* Side : {CC.get(), SC.get()}) {
        EXPECT_EQ(Str(Side, "select projectname from projects where project_nr = ?", {P}), "Epsilon während");
        EXPECT_EQ(Str(Side, "select projectname from projects where project_nr = ?", {Q}), "Zeta während");
    }
    ExpectConverged();
}

// The next run's scan reaches back before the mark and finds the rows the
// previous run wrote: unchanged since, they are neither changes nor
// collisions; changed on one side since, they are that side's change. Only
// a row changed on both sides collides, and the run's closing message
// says which side's version it kept.
TEST_P(SyncModeTest, TheNextRunListsOnlyWhatChangedSinceThePreviousRun)
{
    const QString P = AddProject(CC.get(), QStringLiteral("Eins"), Ago(30));
    const QString Q = AddProject(SC.get(), QStringLiteral("Zwei"), Ago(30));
    AddProject(CC.get(), QStringLiteral("Drei"), Ago(30));
    ASSERT_TRUE(Sync().Ok);
    QThread::sleep(2);   // the edits come after the run
    Touch(SC.get(), "projects", "project_nr", Q, "projectname = 'Zwei Büro'", Ago(0));
    Touch(CC.get(), "projects", "project_nr", P, "projectname = 'Eins Notebook'", Ago(0));
    Touch(SC.get(), "projects", "project_nr", P, "projectname = 'Eins Büro'", Ago(1));
    {
        TKLSync S(AccountA);
        S.AutoSolveCollisions = false;
        S.SyncRange = srLastSync;
        ASSERT_TRUE(S.FindAllChanges(nullptr, 0));
        std::vector<TSyncTableTotals> T;
        S.SyncItemsCalcTotals(nullptr, T, false);
        EXPECT_EQ(S.totalcollisioncount, 1);
        for (const TSyncTableTotals& R : T)
            if (R.tablename == QLatin1String("projects")) {
                EXPECT_EQ(R.clientcount, 1);
                EXPECT_EQ(R.servercount, 2);
                EXPECT_EQ(R.collisioncount, 1);
            }
    }
    const TRun R = Sync([](TKLSync& S) { S.AutoSolveCollisions = false; });
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_TRUE(R.Message.endsWith(QStringLiteral("\r\rKollisionen (auf beiden Seiten geändert):\rProjekte \u201EEins Notebook\u201C: der Datensatz vom Client wurde übernommen")))
        << R.Message.toStdString();
    for (TADOConnection* Side : {CC.get(), SC.get()}) {
        EXPECT_EQ(Str(Side, "select projectname from projects where project_nr = ?", {P}), "Eins Notebook");
        EXPECT_EQ(Str(Side, "select projectname from projects where project_nr = ?", {Q}), "Zwei Büro");
    }
    ExpectConverged();
}

// The user's row, alike on both sides after a run and written on the
// notebook since only by a login (its login state stays on each side), is
// no collision and is not moved; nor is one the previous run already saw
// on the server and the office has not changed since. A change of the
// office since then comes as the server's change; changed on both sides
// since, the row collides and the server's version stays.
TEST_P(SyncModeTest, ALoginSinceThePreviousRunMakesNoCollisionOfTheUsersRow)
{
    auto Login = [&] {
        Touch(CC.get(), "users", "user_nr", User, "isloggedin = 1, logincomputer = 'notebook', lastlogin = " + Lit(CC.get(), Ago(0)), Ago(0));
    };
    // Before the run on both sides, as the password this notebook sent up.
    for (TADOConnection* Side : {CC.get(), SC.get()})
        Touch(Side, "users", "user_nr", User, "email = 'bauer@firma.de'", Ago(20));
    ASSERT_TRUE(Sync().Ok);
    QThread::sleep(2);   // what follows comes after the run
    Login();
    AddProject(CC.get(), QStringLiteral("Nach der Anmeldung"), Ago(0));
    QThread::sleep(2);   // and before the next run
    TRun R = Sync();
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_FALSE(R.Message.contains(QStringLiteral("Kollisionen"))) << R.Message.toStdString();
    EXPECT_TRUE(R.Message.contains(QStringLiteral("\rVon Client auf Server: 1\r"))) << R.Message.toStdString();
    EXPECT_FALSE(R.Message.contains(QStringLiteral("Von Server auf Client"))) << R.Message.toStdString();
    EXPECT_EQ(Int(CC.get(), "select isloggedin from users where user_nr = ?", {User}), 1);
    EXPECT_EQ(Str(CC.get(), "select logincomputer from users where user_nr = ?", {User}), "notebook");
    EXPECT_NE(Int(SC.get(), "select coalesce(isloggedin, 0) from users where user_nr = ?", {User}), 1);

    // The office's change after this run, the notebook's login before it and after it.
    QThread::sleep(2);
    Touch(SC.get(), "users", "user_nr", User, "email = 'b.bauer@firma.de'", Ago(0));
    R = Sync();
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_FALSE(R.Message.contains(QStringLiteral("Kollisionen"))) << R.Message.toStdString();
    EXPECT_EQ(Str(CC.get(), "select email from users where user_nr = ?", {User}), "b.bauer@firma.de");
    QThread::sleep(2);
    Login();
    Touch(SC.get(), "users", "user_nr", User, "email = 'bernd.bauer@firma.de'", Ago(0));
    R = Sync();
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_TRUE(R.Message.contains(QStringLiteral("Benutzer \u201E")) && R.Message.contains(QStringLiteral("der Datensatz vom Server wurde übernommen")))
        << R.Message.toStdString();
    for (TADOConnection* Side : {CC.get(), SC.get()})
        EXPECT_EQ(Str(Side, "select email from users where user_nr = ?", {User}), "bernd.bauer@firma.de");
    EXPECT_EQ(Int(CC.get(), "select isloggedin from users where user_nr = ?", {User}), 1);
    ExpectConverged();
}

// The previous scan saw nothing written after it began, also not later in
// its first second: a row changed on both sides then, at the same second on
// both, is a collision that the mode decides, not one row held the same.
TEST_P(SyncModeTest, ARowChangedOnBothSidesInTheSecondThePreviousScanBeganInCollides)
{
    const QString P = AddProject(CC.get(), QStringLiteral("Kappa"), Ago(900));
    // The clock stands 0.6 seconds into a second while the run scans (it
    // stands until the fixture gives the real one back).
    auto Clock = std::make_shared<TDateTime>((std::floor(RealNow() * SecsPerDay) + 1.6) / SecsPerDay);
    SetNowOverride([Clock] { return *Clock; });
    ASSERT_TRUE(Sync().Ok);
    *Clock += 0.1 * OneSecond;
    Touch(CC.get(), "projects", "project_nr", P, "projectname = 'Kappa Notebook'", Ago(0));
    Touch(SC.get(), "projects", "project_nr", P, "projectname = 'Kappa Büro'", Ago(0));
    *Clock += 0.1 * OneSecond;
    const TRun R = Sync();
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    for (TADOConnection* Side : {CC.get(), SC.get()})
        EXPECT_EQ(Str(Side, "select projectname from projects where project_nr = ?", {P}), "Kappa Notebook");
    ExpectConverged();
}

// A run that finds nothing asks once for a range to scan; when that scan
// leaves nothing to transfer either, the run ends without asking again.
TEST_P(SyncModeTest, ARunThatFindsNothingAsksForARangeOnce)
{
    AgeBuiltInRows(CC.get());   // nothing changed in the last seven days
    AgeBuiltInRows(SC.get());
    ASSERT_TRUE(Sync().Ok);
    QThread::sleep(1);
    int Questions = 0;
    Answer = [&](const TSeen& S) {
        if (S.Buttons.contains(QStringLiteral("Abbruch")))
            return ++Questions == 1 ? 104 : 105;   // "Letzte 7 Tage", then "Abbruch"
        return 6;
    };
    TKLSync S(AccountA);
    S.SyncRange = srLastSync;
    Dialogs.clear();
    ASSERT_TRUE(S.FindAllChanges(nullptr, 0));
    S.cdsSyncItemsClient.clear();
    S.cdsSyncItemsServer.clear();
    EXPECT_TRUE(S.DoSync(nullptr));
    EXPECT_EQ(Questions, 1);
    EXPECT_EQ(S.SyncRange, sr7Days);
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_TRUE(Dialogs.back().Content.contains(QStringLiteral("Keine Datensätze übertragen."))) << Dialogs.back().Content.toStdString();
}

// A second client: what it sends after our mark reaches us, however old its edit.
TEST_F(SyncTest, AnOfflineEditOfAnotherClientReachesUsAfterOurMark)
{
    ASSERT_TRUE(EnsurePatchedDatabase(Client2Db, TestDbKind::SQLite));
    CC2 = Client2Db->Connect();
    Client2Nr = Str(CC2.get(), "select database_nr from system");
    Exec(CC2.get(), "update system set system_nr = ?", {Str(SC.get(), "select system_nr from system")});
    AgeBuiltInRows(CC2.get());
    for (const QString& U : {User, Other})
        Exec(CC2.get(), "insert into users (user_nr, shortcut, lastchange) values (?, ?, " + Lit(CC2.get(), Ago(3600)) + ")",
             {U, U == User ? "TESTER" : "OTHER"});
    MakeAccount(CC2.get(), AccountB, Other, Client2Nr);
    MakeAccount(SC.get(), AccountB, Other, Client2Nr);
    auto AsOther = [this](const std::function<void()>& F) {
        CurrentUserNr = Other;
        F();
        CurrentUserNr = User;
    };
    // A (this client) and B sync; A then edits a row at a time between
    // its own mark and B's, sends it, and B's next run must fetch it.
    const QString P = AddProject(CC.get(), QStringLiteral("Eta"), Ago(3000));
    ASSERT_TRUE(Sync().Ok);
    const TDateTime MarkA = Mark(CC.get());
    QThread::sleep(3);
    AsOther([&] { ASSERT_TRUE(Sync({}, CC2.get(), AccountB).Ok); });
    const TDateTime MarkB = Mark(CC2.get(), AccountB);
    ASSERT_GT(MarkB, MarkA + OneSecond);
    Touch(CC.get(), "projects", "project_nr", P, "projectname = 'Eta von A'", MarkA + OneSecond);
    ASSERT_TRUE(Sync().Ok);
    EXPECT_EQ(Str(SC.get(), "select projectname from projects where project_nr = ?", {P}), "Eta von A");
    AsOther([&] { ASSERT_TRUE(Sync({}, CC2.get(), AccountB).Ok); });
    EXPECT_EQ(Str(CC2.get(), "select projectname from projects where project_nr = ?", {P}), "Eta von A");
    ExpectConverged();
    AsOther([&] { ExpectConverged(CC2.get(), AccountB); });
}

TEST_P(SyncModeTest, RowsWithoutLastChangeCrossOnceWithTheRunsTime)
{
    const QString P = AddProject(CC.get(), QStringLiteral("Theta"), Ago(900));
    const QString Own = AddStamp(CC.get(), P, 15, 0);
    const QString Others = AddStamp(CC.get(), P, 25, 0, Other);
    Exec(CC.get(), "update projects set lastchange = NULL where project_nr = ?", {P});
    const TDateTime Before = Ago(1);
    // Only the own records: the other user's stamp stays where it is.
    const TRun R = Sync([](TKLSync& S) { S.TransferUserRecordsOnly = true; });
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_EQ(Count(SC.get(), "times"), 1);
    EXPECT_EQ(Int(SC.get(), "select count(*) from times where times_nr = ?", {Others}), 0);
    EXPECT_TRUE(Str(CC.get(), "select lastchange from times where times_nr = ?", {Others}).isEmpty()) << "a row not copied is not written";
    const TDateTime Stamped = Dt(CC.get(), "select lastchange from times where times_nr = ?", {Own});
    EXPECT_EQ(Str(CC.get(), "select lastchange from times where times_nr = ?", {Own}).toStdString(),
              Str(SC.get(), "select lastchange from times where times_nr = ?", {Own}).toStdString());
    EXPECT_GE(Stamped, Before);
    EXPECT_EQ(std::llround(Stamped * SecsPerDay), std::llround(Dt(SC.get(), "select lastchange from times where times_nr = ?", {Own}) * SecsPerDay));
    EXPECT_EQ(std::llround(Dt(CC.get(), "select lastchange from projects where project_nr = ?", {P}) * SecsPerDay),
              std::llround(Dt(SC.get(), "select lastchange from projects where project_nr = ?", {P}) * SecsPerDay));
    // All records, and the right to change the other's stamps: his crosses too, once.
    GrantOnServer(User, {QStringLiteral("{EC8B5999-0B3F-4977-A0D3-775F32B126EF}")});
    ASSERT_TRUE(Sync().Ok);
    ExpectConverged();
}

// A run holds the server while its heartbeat is fresh, whichever account
// it belongs to; a run whose heartbeat stopped holds nothing and is ended
// as failed. A row without a heartbeat (a program that writes none) holds
// it for 30 minutes after its start.
TEST_F(SyncTest, ARunWaitsForALiveRunOnlyAndNamesIt)
{
    MakeAccount(SC.get(), AccountB, Other, NewGUIDString());
    struct Case {
        const char* Start;
        const char* Heartbeat;
        bool OwnAccount, Free;
    };
    for (const Case& C : {Case{"29 MINUTE", "20 SECOND", false, false}, Case{"29 MINUTE", "2 MINUTE", false, true},
                          Case{"29 MINUTE", nullptr, false, false}, Case{"31 MINUTE", nullptr, false, true},
                          Case{"1 MINUTE", "10 SECOND", true, false}, Case{"5 MINUTE", "50 SECOND", true, true}}) {
        const std::string Name = std::string(C.Start) + " / " + (C.Heartbeat ? C.Heartbeat : "none") + (C.OwnAccount ? " own" : "");
        Exec(SC.get(), "delete from syncruns");
        const QString Blocking = NewGUIDString();
        Exec(SC.get(), QStringLiteral("insert into syncruns (syncrun_nr, syncclient_nr, timestart, heartbeat) values (?, ?, UTC_TIMESTAMP() - INTERVAL %1, %2)")
                           .arg(QLatin1String(C.Start), C.Heartbeat ? QStringLiteral("UTC_TIMESTAMP() - INTERVAL ") + QLatin1String(C.Heartbeat) : QStringLiteral("NULL")),
             {Blocking, C.OwnAccount ? AccountA : AccountB});
        TKLSync S(AccountA);
        ASSERT_TRUE(S.CheckServerConnectionDB(nullptr, true));
        TWatchedProgress P(OnText, OnSubStep);
        S.progress = &P;
        std::vector<QString> Texts;
        OnText = [&](const QString& T) { Texts.push_back(T); };
        EXPECT_EQ(S.CheckForActiveSyncs(2), C.Free) << Name;
        OnText = nullptr;
        S.progress = nullptr;
        if (C.Free) {
            if (C.Heartbeat)
                EXPECT_EQ(Int(SC.get(), "select errors from syncruns where syncrun_nr = ? and timeend is not null", {Blocking}), 1) << Name;
            continue;
        }
        EXPECT_EQ(Texts, (std::vector<QString>{"Warte auf freie Serververbindung (2s)", "Warte auf freie Serververbindung (1s)",
                                               "Warte auf freie Serververbindung (0s)"})) << Name;
        const QString First = C.OwnAccount ? QStringLiteral("Eine andere Synchronisation Ihres Kontos läuft gerade (ein zweites Programm).")
                                           : QStringLiteral("Ein anderer Mitarbeiter führt gerade eine Synchronisation durch.");
        const QString Who = C.OwnAccount ? QStringLiteral("Tea Tester") : QStringLiteral("Otto Other");
        EXPECT_TRUE(P.Text2().startsWith(First + QStringLiteral("\r\rMitarbeiter: ") + Who + QStringLiteral("\rStartzeit: "))) << Name << P.Text2().toStdString();
        EXPECT_TRUE(P.Text2().contains(QStringLiteral(" UTC\rLetztes Lebenszeichen: "))) << Name << P.Text2().toStdString();
        EXPECT_EQ(Count(SC.get(), "syncruns where timeend is null"), 1) << Name;
    }
}

// A holder whose heartbeat stands still while we wait has stopped: the
// wait lasts until its row counts as dead, also beyond the wait's length.
// A holder that goes on beating is waited for as long as asked, no longer.
TEST_F(SyncTest, AWaitOutlastsAHolderWhoseHeartbeatStoppedOnly)
{
    const int Interval = TKLSync::HeartbeatIntervalMs;
    TKLSync::HeartbeatIntervalMs = 500;
    struct TRestore {
        int V;
        ~TRestore() { TKLSync::HeartbeatIntervalMs = V; }
    } Restore{Interval};
    MakeAccount(SC.get(), AccountB, Other, NewGUIDString());
    for (const bool Beating : {false, true}) {
        Exec(SC.get(), "delete from syncruns");
        const QString Holder = NewGUIDString();
        // Dead 4 seconds from now unless it beats again.
        Exec(SC.get(), QStringLiteral("insert into syncruns (syncrun_nr, syncclient_nr, timestart, heartbeat) values (?, ?, UTC_TIMESTAMP() - INTERVAL 5 MINUTE, "
                                      "UTC_TIMESTAMP() - INTERVAL %1 SECOND)").arg(TKLSync::DeadAfterSeconds - 4),
             {Holder, AccountB});
        TKLSync S(AccountA);
        ASSERT_TRUE(S.CheckServerConnectionDB(nullptr, true));
        TWatchedProgress P(OnText, OnSubStep);
        S.progress = &P;
        OnText = [&](const QString& T) {
            if (Beating && T.startsWith(QLatin1String("Warte auf freie Serververbindung")))
                Exec(SC.get(), "update syncruns set heartbeat = UTC_TIMESTAMP() where syncrun_nr = ?", {Holder});
        };
        QElapsedTimer Took;
        Took.start();
        EXPECT_EQ(S.CheckForActiveSyncs(1), !Beating) << (Beating ? "beating" : "stopped");
        OnText = nullptr;
        S.progress = nullptr;
        EXPECT_LT(Took.elapsed(), Beating ? 5000 : 20000) << (Beating ? "beating" : "stopped");
        EXPECT_EQ(Count(SC.get(), "syncruns where syncrun_nr = '" + Holder + "' and timeend is null"), Beating ? 1 : 0);
    }
}

// A run of our own account whose heartbeat stopped (its server session
// died) holds nothing: the next run ends it as failed and goes ahead at
// once. A live run of another member holds the server; when the wait gives
// up the user is told who holds it and that nothing was synchronised.
TEST_P(SyncModeTest, ADeadRunOfOurAccountIsReplacedAndAWaitThatGivesUpSaysSo)
{
    const QString Dead = NewGUIDString();
    Exec(SC.get(), "insert into syncruns (syncrun_nr, syncclient_nr, timestart, heartbeat) values (?, ?, "
                   "UTC_TIMESTAMP() - INTERVAL 5 MINUTE, UTC_TIMESTAMP() - INTERVAL 1 MINUTE)",
         {Dead, AccountA});
    AddProject(CC.get(), QStringLiteral("Nach dem Abbruch"), Ago(60));
    QElapsedTimer Took;
    Took.start();
    TRun R = Sync();
    EXPECT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_LT(Took.elapsed(), 15000) << "no wait";
    EXPECT_EQ(Count(SC.get(), "projects where projectname = 'Nach dem Abbruch'"), 1);
    EXPECT_EQ(Int(SC.get(), "select errors from syncruns where syncrun_nr = ?", {Dead}), 1);
    EXPECT_EQ(Count(SC.get(), "syncruns where timeend is null"), 0);
    if (GetParam() == smWebserver)
        return;   // the wait and its message are the same in both modes

    MakeAccount(SC.get(), AccountB, Other, NewGUIDString());
    const QString Live = NewGUIDString();
    Exec(SC.get(), "insert into syncruns (syncrun_nr, syncclient_nr, timestart, heartbeat) values (?, ?, UTC_TIMESTAMP(), UTC_TIMESTAMP())",
         {Live, AccountB});
    AddProject(CC.get(), QStringLiteral("Wartet"), Ago(30));
    // The other run beats while ours waits.
    OnText = [&](const QString& T) {
        if (T.startsWith(QLatin1String("Warte auf freie Serververbindung")))
            Exec(SC.get(), "update syncruns set heartbeat = UTC_TIMESTAMP() where syncrun_nr = ?", {Live});
    };
    R = Sync();
    OnText = nullptr;
    EXPECT_FALSE(R.Ok);
    EXPECT_TRUE(R.Message.contains(QStringLiteral("Es wurden keine Daten synchronisiert."))) << R.Message.toStdString();
    EXPECT_TRUE(R.Message.contains(QStringLiteral("Mitarbeiter: Otto Other"))) << R.Message.toStdString();
    EXPECT_TRUE(R.Message.contains(QStringLiteral("Letztes Lebenszeichen: "))) << R.Message.toStdString();
    EXPECT_EQ(Count(SC.get(), "projects where projectname = 'Wartet'"), 0);
}

// The heartbeat is written by a timer while the run waits for anything
// (here: events alone); a run that another one took over (its heartbeat
// had stopped) writes nothing more and fails, the mark unchanged.
TEST_P(SyncModeTest, TheHeartbeatGoesOnByItselfAndARunTakenOverStops)
{
    const int Interval = TKLSync::HeartbeatIntervalMs;
    TKLSync::HeartbeatIntervalMs = 200;
    struct TRestore {
        int V;
        ~TRestore() { TKLSync::HeartbeatIntervalMs = V; }
    } Restore{Interval};
    AddProject(CC.get(), QStringLiteral("Vorher"), Ago(600));
    ASSERT_TRUE(Sync().Ok);

    AddProject(CC.get(), QStringLiteral("Herzschlag"), Ago(60));
    int Fresh = -1;
    OnText = [&](const QString& T) {
        if (T != QLatin1String("Sende Daten zum Server"))
            return;
        Exec(SC.get(), "update syncruns set heartbeat = UTC_TIMESTAMP() - INTERVAL 10 MINUTE where timeend is null");
        QElapsedTimer W;
        W.start();
        while (W.elapsed() < 700) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        Fresh = Count(SC.get(), "syncruns where timeend is null and heartbeat >= UTC_TIMESTAMP() - INTERVAL 30 SECOND");
    };
    TRun R = Sync();
    EXPECT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_EQ(Fresh, 1);

    AddProject(CC.get(), QStringLiteral("Übernommen"), Ago(60));
    const TDateTime MarkBefore = Mark(SC.get());
    bool TookOver = false;
    OnText = [&](const QString& T) {
        if (T != QLatin1String("Sende Daten zum Server") || TookOver)
            return;
        // Our run hung for minutes; the same account's second program takes the server.
        Exec(SC.get(), "update syncruns set heartbeat = UTC_TIMESTAMP() - INTERVAL 5 MINUTE where timeend is null");
        TKLSync Second(AccountA);
        Second.SyncMode = smDatabase;
        Second.DatabaseConnectionString = ServerDb->ConnectionString();
        TookOver = Second.CheckServerConnectionDB(nullptr, false) && Second.CheckForActiveSyncs(0);
    };
    R = Sync();
    OnText = nullptr;
    ASSERT_TRUE(TookOver);
    EXPECT_FALSE(R.Ok);
    EXPECT_TRUE(R.Message.contains(QStringLiteral("Eine andere Synchronisation hat die Serververbindung übernommen"))) << R.Message.toStdString();
    EXPECT_EQ(Count(SC.get(), "projects where projectname = 'Übernommen'"), 0);
    EXPECT_EQ(Mark(SC.get()), MarkBefore);
    EXPECT_EQ(Count(SC.get(), "syncruns where timeend is null"), 0);
    ASSERT_TRUE(Sync().Ok);
    EXPECT_EQ(Count(SC.get(), "projects where projectname = 'Übernommen'"), 1);
}

// Two runs that try at once, of two accounts or of one (two programs): one
// gets the server, the other waits.
TEST_F(SyncTest, OfTwoRunsThatStartAtOnceOneHoldsTheServer)
{
    MakeAccount(SC.get(), AccountB, Other, NewGUIDString());
    for (const QString& Second : {AccountB, AccountA})
        for (int I = 0; I < 10; ++I) {
            Exec(SC.get(), "delete from syncruns");
            TKLSync A(AccountA), B(AccountA);
            A.SyncClient_Nr = AccountA;
            B.SyncClient_Nr = Second;
            ASSERT_TRUE(A.CheckServerConnectionDB(nullptr, true) && B.CheckServerConnectionDB(nullptr, true));
            EXPECT_NE(A.CheckForActiveSyncs(0), B.CheckForActiveSyncs(0)) << (Second == AccountA ? "one account" : "two accounts");
        }
}

// The child of the two-process test: takes and gives back the server N times.
TEST(SyncLockChild, TakesTheServerInTurn)
{
    const QByteArray Spec = qgetenv("KL_SYNC_LOCK_CHILD");
    if (Spec.isEmpty())
        GTEST_SKIP() << "run by OfTwoProcessesOnlyOneRunsAtATime";
    const QStringList Parts = QString::fromUtf8(Spec).split(u'|');
    ASSERT_EQ(Parts.size(), 3);
    TADOConnection C;
    C.SetConnectionString(Parts[0]);
    C.Open();
    MainConnection = &C;
    CurrentDatabaseType = DatabaseTypeOfConnection(&C);
    TKLSync::InhibitBusAddress = QStringLiteral("unix:path=/nonexistent-kl-bus");
    for (int I = 0; I < Parts[2].toInt(); ++I) {
        TKLSync S(Parts[1]);
        S.DatabaseConnectionString = Parts[0];
        ASSERT_TRUE(S.CheckServerConnectionDB(nullptr, false));
        ASSERT_TRUE(S.CheckForActiveSyncs(60));
        C.Execute("update locktest set holders = holders + 1, turns = turns + 1");
        auto D = std::make_unique<TADODataSet>();
        D->SetConnection(&C);
        D->SetCommandText("select holders from locktest");
        D->Open();
        if (D->Fields(0)->AsInteger() != 1)
            C.Execute("update locktest set violations = violations + 1");
        QThread::msleep(20);
        C.Execute("update locktest set holders = holders - 1");
    }   // each object gives the server back as it goes
    MainConnection = nullptr;
}

TEST_F(SyncTest, OfTwoProcessesOnlyOneRunsAtATime)
{
    MakeAccount(SC.get(), AccountB, Other, NewGUIDString());
    Exec(SC.get(), "create table locktest (holders int, turns int, violations int)");
    Exec(SC.get(), "insert into locktest values (0, 0, 0)");
    std::vector<std::unique_ptr<QProcess>> Children;
    for (const QString& Account : {AccountA, AccountB}) {
        auto P = std::make_unique<QProcess>();
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert("KL_SYNC_LOCK_CHILD", ServerDb->ConnectionString() + u'|' + Account + QStringLiteral("|20"));
        P->setProcessEnvironment(Env);
        P->setProcessChannelMode(QProcess::MergedChannels);
        P->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SyncLockChild.*"});
        ASSERT_TRUE(P->waitForStarted());
        Children.push_back(std::move(P));
    }
    for (auto& P : Children) {
        ASSERT_TRUE(P->waitForFinished(240000));
        EXPECT_EQ(P->exitCode(), 0) << P->readAll().toStdString();
    }
    EXPECT_EQ(Int(SC.get(), "select turns from locktest"), 40);
    EXPECT_EQ(Int(SC.get(), "select violations from locktest"), 0);
    EXPECT_EQ(Int(SC.get(), "select count(*) from syncruns where timeend is null"), 0);
}

// The server's session dies after k rows: one message, the mark stays, no
// table holds part of a run, and the next run completes the work.
TEST_F(SyncTest, ALostServerSessionLeavesEveryTableAsItWasOrComplete)
{
    const QString P = AddProject(CC.get(), QStringLiteral("Iota"), Ago(900));
    ASSERT_TRUE(Sync().Ok);
    const TDateTime MarkBefore = Mark(CC.get());
    for (int I = 0; I < 6; ++I)
        AddStamp(CC.get(), P, 10 + I, Ago(30));
    AddClient(CC.get(), QStringLiteral("Kunde vorher"), Ago(30));
    int Steps = 0;
    OnSubStep = [&] {
        // Clients go first; after the third stamp of the times table the session dies.
        if (++Steps == 1 + 3 && Current) {
            const QString Id = Str(Current->adcServer.get(), "select connection_id()");
            SC->Execute("KILL " + Id);
        }
    };
    const TRun R = Sync();
    OnSubStep = nullptr;
    EXPECT_FALSE(R.Ok) << R.Message.toStdString();

    int Errors = 0;
    for (const TSeen& D : Dialogs)
        Errors += D.Content.startsWith(QStringLiteral("Es sind ")) ? 1 : 0;
    EXPECT_EQ(Errors, 1);
    EXPECT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Mark(CC.get()), MarkBefore);
    EXPECT_EQ(Mark(SC.get()), MarkBefore);
    EXPECT_EQ(Count(SC.get(), "clients where clientname = 'Kunde vorher'"), 1) << "the clients table was complete";
    EXPECT_EQ(Count(SC.get(), "times"), 0) << "the times table as it was";
    EXPECT_EQ(Int(SC.get(), "select minutesneeded from projects where project_nr = ?", {P}), 0);
    ASSERT_TRUE(Sync().Ok);
    EXPECT_EQ(Count(SC.get(), "times"), 6);
    ExpectConverged();
}

TEST_P(SyncModeTest, RightsFlowFromTheServerOnly)
{
    ASSERT_TRUE(Sync().Ok);
    Touch(CC.get(), "users", "user_nr", User, "admin = 1, securitylevel = 0", Ago(30));
    Touch(SC.get(), "users", "user_nr", Other, "lastname = 'Neu', securitylevel = 3", Ago(60));
    Exec(CC.get(), "insert into rights (right_nr, rightname, lastchange) values (?, 'Alles', " + Lit(CC.get(), Ago(30)) + ")",
         {NewGUIDString()});
    SetMode(cmTakeFromClient);
    ASSERT_TRUE(Sync(ModePrepare).Ok);
    EXPECT_EQ(Int(SC.get(), "select admin from users where user_nr = ?", {User}), 0);
    EXPECT_EQ(Int(SC.get(), "select securitylevel from users where user_nr = ?", {User}), 2);
    EXPECT_EQ(Count(SC.get(), "rights where rightname = 'Alles'"), 0);
    EXPECT_EQ(Str(CC.get(), "select lastname from users where user_nr = ?", {Other}), "Neu");
    EXPECT_EQ(Int(CC.get(), "select securitylevel from users where user_nr = ?", {Other}), 3);
    // A rights row changed on both sides: the server's.
    Touch(CC.get(), "users", "user_nr", Other, "lastname = 'Client'", Ago(5));
    Touch(SC.get(), "users", "user_nr", Other, "lastname = 'Server'", Ago(50));
    ASSERT_TRUE(Sync(ModePrepare).Ok);
    EXPECT_EQ(Str(CC.get(), "select lastname from users where user_nr = ?", {Other}), "Server");
    EXPECT_EQ(Str(SC.get(), "select lastname from users where user_nr = ?", {Other}), "Server");
}

TEST_F(SyncTest, TheServersSystemSettingsReachTheClientUnlessTheClientWins)
{
    Exec(SC.get(), "update system set settings = 'server settings', usepassword = 1, lastchange = " + Lit(SC.get(), Ago(20)));
    Exec(CC.get(), "update system set settings = 'client settings', usepassword = 0, lastchange = " + Lit(CC.get(), Ago(10)));
    SetMode(cmTakeFromClient);
    TRun R = Sync(ModePrepare);
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_EQ(Str(CC.get(), "select settings from system"), "client settings");
    EXPECT_EQ(Int(CC.get(), "select usepassword from system"), 0);
    R = Sync();
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_TRUE(R.Message.contains(QStringLiteral("Von Server auf Client: 1"))) << R.Message.toStdString();
    EXPECT_EQ(Str(CC.get(), "select settings from system"), "server settings");
    EXPECT_EQ(Int(CC.get(), "select usepassword from system"), 1);
    EXPECT_EQ(std::llround(Dt(CC.get(), "select lastchange from system") * SecsPerDay),
              std::llround(Dt(SC.get(), "select lastchange from system") * SecsPerDay));
    AddProject(CC.get(), QStringLiteral("Kappa"), Ago(5));
    ASSERT_TRUE(Sync().Ok);
    ExpectConverged();
}

// Each refusal before the scan: its text, nothing written on either side.
TEST_F(SyncTest, EachRefusalShowsItsTextAndWritesNothing)
{
    AddProject(CC.get(), QStringLiteral("Lambda"), Ago(300));
    struct Case {
        const char* Name;
        std::function<void()> Arrange, Undo;
        std::function<void(TKLSync&)> Prepare;
        QString Text;
        int Answer = 6;
    };
    const QString Conn = ServerDb->ConnectionString();
    const Case Cases[] = {
        {"no string", {}, {}, [](TKLSync& S) { S.DatabaseConnectionString.clear(); },
         "Sie haben noch keine Serverdatenbankverbindung für die Datensynchronisation angegeben."},
        {"same database", {}, {}, [this](TKLSync& S) { S.DatabaseConnectionString = ClientDb->ConnectionString(); },
         "Fehler bei Verbindungsaufbau mit der Serverdatenbank.\r\n\r\nClient und Serververbindung dürfen nicht auf die selbe Datenbank zeigen."},
        {"wrong database", {}, {}, [](TKLSync& S) { S.serverdatabase_nr = NewGUIDString(); },
         "Fehler bei Verbindungsaufbau mit der Serverdatenbank.\r\n\r\nDie Synchronisationskonfiguration wurde nicht für diese Zieldatenbank ausgestellt.\r\rBitte wenden Sie sich an Ihren Administrator."},
        {"unknown user", [this] { Exec(SC.get(), "update users set storniert = " + Lit(SC.get(), Ago(10)) + " where user_nr = ?", {User}); },
         [this] { Exec(SC.get(), "update users set storniert = NULL where user_nr = ?", {User}); }, {},
         "Sie haben keinen gültigen Mitarbeitereintrag auf der Zieldatenbank\r\n\r\nBitte wenden Sie sich an Ihren Administrator."},
        {"no account", [this] { Exec(SC.get(), "update syncclients set isactive = 0"); },
         [this] { Exec(SC.get(), "update syncclients set isactive = 1"); }, {},
         "Sie haben keinen gültigen Synchronisationseintrag auf der Zieldatenbank.\r\n\r\nBitte wenden Sie sich an Ihren Administrator."},
        {"higher server level", [this] { Exec(SC.get(), QStringLiteral("update system set patchlevel = %1").arg(ProgramPatchLevel + 1)); },
         [this] { Exec(SC.get(), QStringLiteral("update system set patchlevel = %1").arg(ProgramPatchLevel)); }, {},
         QStringLiteral("Sie benötigen auf Client und Server-Datenbank denselben Datenbank-Patchlevel um eine Synchronisation durchführen zu können.\r\rClient:\tPatchlevel %1\rServer:\tPatchlevel %2")
             .arg(ProgramPatchLevel).arg(ProgramPatchLevel + 1)},
        {"logged in, no", [this] { Exec(SC.get(), "update users set isloggedin = 1 where user_nr = ?", {User}); },
         [this] { Exec(SC.get(), "update users set isloggedin = 0 where user_nr = ?", {User}); }, {},
         "Der Benutzer \"TESTER\" ist noch auf der Serverdatenbank angemeldet.\r\n\r\nBitte melden Sie den Benutzer auf dem Server ab um eine evtl. auftretende Datenüberschneidung zu vermeiden.\r\n\r\nWollen Sie mit der Synchronisation fortfahren?",
         7},
    };
    const QString Params = Str(CC.get(), "select params from syncclients");
    for (const Case& C : Cases) {
        Exec(CC.get(), "update syncclients set params = ?", {Params});
        if (C.Arrange)
            C.Arrange();
        const int A = C.Answer;
        Answer = [A](const TSeen&) { return A; };
        // The connection string stands in the user's store: each case starts from the server's.
        const TRun R = Sync([&](TKLSync& S) {
            S.DatabaseConnectionString = Conn;
            if (C.Prepare)
                C.Prepare(S);
        });
        EXPECT_FALSE(R.Ok) << C.Name;
        ASSERT_FALSE(Dialogs.empty()) << C.Name;
        EXPECT_EQ(Dialogs.front().Content, C.Text) << C.Name;
        EXPECT_EQ(Dialogs.front().Instruction, "Synchronisation") << C.Name;
        EXPECT_EQ(Count(SC.get(), "projects where projectname = 'Lambda'"), 0) << C.Name;
        EXPECT_EQ(Count(SC.get(), "syncruns") + Count(CC.get(), "syncruns"), 0) << C.Name;
        if (C.Undo)
            C.Undo();
    }
    Answer = [](const TSeen&) { return 6; };
    Exec(CC.get(), "update syncclients set params = ?", {Params});
    EXPECT_TRUE(Sync([&](TKLSync& S) { S.DatabaseConnectionString = Conn; }).Ok);
}

// A scan that did not finish, or one that covered less than everything
// since the mark: nothing crosses, or the mark stays where it was.
TEST_P(SyncModeTest, AnIncompleteScanSendsNothingAndARestrictedOneKeepsTheMark)
{
    const QString P = AddProject(CC.get(), QStringLiteral("My"), Ago(900));
    ASSERT_TRUE(Sync().Ok);
    const TDateTime M = Mark(CC.get());
    Touch(CC.get(), "projects", "project_nr", P, "projectname = 'My neu'", Ago(5));
    // Cancelled during the scan.
    int Texts = 0;
    {
        UseClient(CC.get());
        TKLSync S(AccountA);
        OnSubStep = nullptr;
        StartProgressExHook = [&](const QString&, TProgressIcon, const QString&, const QString&, int, int, bool, QWidget*) {
            auto Pr = std::make_unique<TWatchedProgress>(OnText, OnSubStep);
            Pr->ClickCancel();
            ++Texts;
            return std::unique_ptr<IDZProgress>(std::move(Pr));
        };
        EXPECT_FALSE(S.FindAllChanges(nullptr, 0));
        EXPECT_TRUE(S.cdsSyncItemsClient.empty());
        EXPECT_TRUE(S.cdsSyncItemsServer.empty());
    }
    EXPECT_GT(Texts, 0);
    StartProgressExHook = [this](const QString&, TProgressIcon, const QString&, const QString&, int, int, bool, QWidget*) {
        return std::unique_ptr<IDZProgress>(new TWatchedProgress(OnText, OnSubStep));
    };
    // A table that fails: the scan reports false and nothing crosses.
    Exec(SC.get(), "alter table notes rename to notes_away");
    EXPECT_FALSE(Sync().Ok);
    Exec(SC.get(), "alter table notes_away rename to notes");
    EXPECT_EQ(Str(SC.get(), "select projectname from projects where project_nr = ?", {P}), "My");
    // Restricted objects and a range after the mark: the rows cross, the mark stays.
    ASSERT_TRUE(Sync([](TKLSync& S) { S.SyncObjects = SyncObjectBit(soProjects); }).Ok);
    EXPECT_EQ(Str(SC.get(), "select projectname from projects where project_nr = ?", {P}), "My neu");
    EXPECT_EQ(Mark(CC.get()), M);
    QThread::sleep(1);
    Touch(CC.get(), "projects", "project_nr", P, "projectname = 'My heute'", Ago(1));
    ScanFrom = Ago(3);
    ASSERT_TRUE(Sync([](TKLSync& S) { S.SyncRange = srLastSync; }).Ok);
    ScanFrom = 0;
    EXPECT_EQ(Str(SC.get(), "select projectname from projects where project_nr = ?", {P}), "My heute");
    EXPECT_EQ(Mark(CC.get()), M);
    EXPECT_EQ(Mark(SC.get()), M);
}

// A row the server refuses is named, the rest crosses, and it is tried again.
TEST_P(SyncModeTest, ARowTheServerRefusesIsNamedAndTriedAgain)
{
    const QString Taken = NewGUIDString(), Mine = NewGUIDString();
    Exec(SC.get(), "insert into invoices (invoice_nr, invoicenumber, total, lastchange) values (?, 'R-1', 10, " + Lit(SC.get(), Ago(900)) + ")", {Taken});
    ASSERT_TRUE(Sync().Ok);
    Exec(SC.get(), "update invoices set invoicenumber = 'R-2' where invoice_nr = ?", {Taken});
    Exec(CC.get(), "insert into invoices (invoice_nr, invoicenumber, total, lastchange) values (?, 'R-2', 20.5, " + Lit(CC.get(), Ago(30)) + ")", {Mine});
    AddProject(CC.get(), QStringLiteral("Ny"), Ago(30));
    const TDateTime M = Mark(CC.get());
    const TRun R = Sync();
    EXPECT_FALSE(R.Ok);
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_TRUE(Dialogs.back().Content.startsWith(QStringLiteral("Es sind 1 Fehler bei der Synchronisation aufgetreten.\r\n\r\nRechnungen ") + Mine))
        << Dialogs.back().Content.toStdString();
    EXPECT_EQ(Count(SC.get(), "projects where projectname = 'Ny'"), 1);
    EXPECT_EQ(Mark(CC.get()), M);
    Exec(SC.get(), "update invoices set invoicenumber = 'R-3', lastchange = " + Lit(SC.get(), Ago(20)) + " where invoice_nr = ?", {Taken});
    ASSERT_TRUE(Sync().Ok);
    EXPECT_EQ(Str(SC.get(), "select invoicenumber from invoices where invoice_nr = ?", {Mine}), "R-2");
    ExpectConverged();
}

// SQLite keeps a text of any length in a column of 80; the server's column
// holds 80 characters and, in strict mode, refuses a longer text with the
// whole row. Such a row reaches the server cut to its column, new and
// edited, in either mode; a pair of UTF-16 units is not split at the cut,
// and the run's closing message names the record and the column.
TEST_P(SyncModeTest, ATextLongerThanTheServersColumnArrivesCutToIt)
{
    const QString Long = QString(79, u'ä') + QStringLiteral("𝄞") + QString(100, u'b');
    const QString K = AddClient(CC.get(), Long, Ago(400));
    const QString Note = GetTableCaption(QStringLiteral("clients")) + u' ' + K + QStringLiteral(": clientname (%1 Zeichen, gekürzt auf 80)");
    TRun R = Sync();
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_EQ(Str(SC.get(), "select clientname from clients where client_nr = ?", {K}), QString(79, u'ä'));
    EXPECT_TRUE(R.Message.contains(Note.arg(Long.size()))) << R.Message.toStdString();
    Touch(CC.get(), QStringLiteral("clients"), QStringLiteral("client_nr"), K, QStringLiteral("clientname = ?"), Ago(1),
          {QString(100000, u'x')});
    R = Sync();
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_EQ(Str(SC.get(), "select clientname from clients where client_nr = ?", {K}), QString(80, u'x'));
    EXPECT_EQ(Count(SC.get(), "clients where client_nr = '" + K + "'"), 1);
    EXPECT_TRUE(R.Message.contains(Note.arg(100000))) << R.Message.toStdString();
    EXPECT_FALSE(R.Message.contains(Note.arg(Long.size()))) << "each run names its own cuts";
}

// More rows than one read of keys holds, rows the server has and new ones,
// and one that the server refuses in the middle of the second read: only
// that row stays behind, every other arrives, the counts are those of the
// rows, and the next run sends it once the server takes it.
TEST_F(SyncTest, ARefusedRowAmongManyLeavesOnlyItselfBehind)
{
    const int Rows = 1001, Refused = 700;
    auto Key = [](int I) { return QStringLiteral("{00000000-0000-4000-8000-%1}").arg(I, 12, 10, QLatin1Char('0')); };
    auto Number = [](int I) { return QStringLiteral("B-%1").arg(I, 4, 10, QLatin1Char('0')); };
    auto Add = [&](int I, double Total, TDateTime Changed) {
        Exec(CC.get(), "insert into invoices (invoice_nr, invoicenumber, total, lastchange) values (?, ?, ?, " + Lit(CC.get(), Changed) + ")",
             {Key(I), Number(I), Total});
    };
    const QString Taken = NewGUIDString();
    Exec(SC.get(), "insert into invoices (invoice_nr, invoicenumber, total, lastchange) values (?, 'T-0', 1, " + Lit(SC.get(), Ago(900)) + ")", {Taken});
    CC->BeginTrans();
    for (int I = 0; I < Rows; I += 3)
        Add(I, I, Ago(900));
    CC->CommitTrans();
    ASSERT_TRUE(Sync().Ok);
    const TDateTime M = Mark(CC.get());
    // The server's invoice takes the number of a row the client adds, unseen by the scan.
    Exec(SC.get(), "update invoices set invoicenumber = ? where invoice_nr = ?", {Number(Refused), Taken});
    CC->BeginTrans();
    for (int I = 0; I < Rows; ++I)
        if (I % 3 != 0)
            Add(I, I + 0.5, Ago(20));
        else
            Exec(CC.get(), "update invoices set total = ?, lastchange = " + Lit(CC.get(), Ago(20)) + " where invoice_nr = ?", {I + 0.5, Key(I)});
    CC->CommitTrans();
    for (int I = 0; I < Rows; I += 30)   // also edited on the server, earlier
        Exec(SC.get(), "update invoices set total = -1, lastchange = " + Lit(SC.get(), Ago(40)) + " where invoice_nr = ?", {Key(I)});

    UseClient(CC.get());
    Dialogs.clear();
    bool Ok = false;
    int New = 0, Edit = 0;
    QStringList Refusals;
    {
        TKLSync S(AccountA);
        S.CollisionMode = cmNewer;
        S.SyncRange = srLastSync;
        Ok = S.FindAllChanges(nullptr, 0) && S.DoSync(nullptr);
        New = S.ResolvedItemCountClientNew;
        Edit = S.ResolvedItemCountClientEdit;
        Refusals = S.RefusedRows;
    }
    EXPECT_FALSE(Ok);
    ASSERT_EQ(Refusals.size(), 1) << Refusals.join(u'\n').toStdString();
    EXPECT_TRUE(Refusals.front().startsWith(QStringLiteral("Rechnungen ") + Key(Refused) + QStringLiteral(": "))) << Refusals.front().toStdString();
    EXPECT_EQ(Edit, 34) << "the rows edited on both sides";
    EXPECT_EQ(New, Rows - 1 - 34) << "every other row but the refused one";
    std::map<QString, double> Totals;
    auto D = Open(SC.get(), "select invoice_nr, total from invoices where invoice_nr <> ?", {Taken});
    for (; !D->Eof(); D->Next())
        Totals[D->Fields(0)->AsString()] = D->Fields(1)->AsFloat();
    EXPECT_EQ(Totals.size(), size_t(Rows - 1));
    EXPECT_EQ(Totals.count(Key(Refused)), 0u);
    for (int I = 0; I < Rows; ++I)
        if (I != Refused) {
            EXPECT_EQ(Totals[Key(I)], I + 0.5) << I;
        }
    EXPECT_EQ(Mark(CC.get()), M);

    Exec(SC.get(), "update invoices set invoicenumber = 'T-1', lastchange = " + Lit(SC.get(), Ago(10)) + " where invoice_nr = ?", {Taken});
    ASSERT_TRUE(Sync().Ok);
    EXPECT_EQ(Str(SC.get(), "select invoicenumber from invoices where invoice_nr = ?", {Key(Refused)}), Number(Refused));
    ExpectConverged();
}

INSTANTIATE_TEST_SUITE_P(Modes, SyncModeTest, testing::Values(smDatabase, smWebserver), SyncModeName);

// ------------------------------------------------------------------ settings and helpers

class SyncSettingsTest : public PatchedDatabaseTest {
protected:
    const QString Account = QStringLiteral("{7C000000-0000-4000-8000-000000000001}");
    void SetUp() override
    {
        PatchedDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        TKLSync::InhibitBusAddress = QStringLiteral("unix:path=/nonexistent-kl-bus");
        Conn->Execute("delete from syncclients");
        InstallDialogLayer();
        DialogResponder = [this](TdzTaskDialog& D, const QString&) {
            Shown << D.Content;
            return D.Buttons().empty() ? 1 : D.Buttons().front().Code;
        };
    }
    void TearDown() override
    {
        DialogResponder = nullptr;
        TaskDialogHandler = nullptr;
        PatchedDatabaseTest::TearDown();
    }
    void MakeAccount(const QString& Params, const QString& UserNr = QStringLiteral("{7C000000-0000-4000-8000-0000000000AA}"), int Active = 1)
    {
        Conn->Execute("insert into syncclients (syncclient_nr, user_nr, isactive, params) values (?, ?, ?, ?)", {Account, UserNr, Active, Params});
    }
    QString Params()
    {
        auto D = OpenSQL("select params from syncclients where syncclient_nr = ?", false, Conn.get(), {Account});
        return D->Fields(0)->AsString();
    }
    QStringList Shown;
};

TEST_P(SyncSettingsTest, AnEmptyTextGivesTheDefaults)
{
    MakeAccount(QString());
    TKLSync S(Account);
    EXPECT_TRUE(S.AutoSolveCollisions);
    EXPECT_FALSE(S.TransferUserRecordsOnly);
    EXPECT_EQ(S.SyncRange, 255);
    EXPECT_EQ(S.SyncMode, smDatabase);
    EXPECT_EQ(S.CollisionMode, cmNewer);
    EXPECT_EQ(S.AfterSyncAction, asaNone);
    EXPECT_EQ(S.WebserverPort, 8090);
    EXPECT_TRUE(S.WebserverLoginActive);
    EXPECT_TRUE(S.WebserverCompress);
    EXPECT_FALSE(S.WebserverProxyActive);
    EXPECT_EQ(S.SyncObjects, AllSyncObjects);
    EXPECT_EQ(S.SyncRangeDateUTC(), LocalToUTC(Date() - 253));
    EXPECT_EQ(S.Tablenames.size(), 36);
    EXPECT_EQ(S.Tablenames.front(), "users");
    EXPECT_EQ(S.Tablenames.back(), "reportreportgroups");
}

TEST_P(SyncSettingsTest, WritingBackKeepsOtherKeysAndScramblesEverySecret)
{
    MakeAccount("[]\r\nSyncMode=1\r\nFremd=bleibt\r\n[Database]\r\nconnectionstring=Provider=MSDASQL;Password=geheim;\r\n[Andere]\r\nx=1\r\n");
    {
        TKLSync S(Account);
        EXPECT_EQ(S.DatabaseConnectionString, "Provider=MSDASQL;Password=geheim;") << "a plain older text reads unchanged";
        S.WebserverPassword = QStringLiteral("Pässwort€1");
        S.WebserverProxyPassword = QStringLiteral("proxy");
        S.SyncRange = srAll;
        S.CollisionMode = cmTakeFromServer;
    }
    const QString T = Params();
    EXPECT_TRUE(T.startsWith("[]\r\n")) << T.toStdString();
    EXPECT_TRUE(T.contains("Fremd=bleibt\r\n"));
    EXPECT_TRUE(T.contains("[Andere]\r\nx=1\r\n"));
    EXPECT_TRUE(T.contains("SyncRange=11\r\n"));
    EXPECT_TRUE(T.contains("CollisionMode=2\r\n"));
    // The secrets stand in the user's own store, not in the text every user of the database reads.
    for (const char* Secret : {"geheim", "Pässwort", "proxy", "connectionstring=", "WebserverPassword=", "ProxyPassword="})
        EXPECT_FALSE(T.contains(QString::fromUtf8(Secret))) << Secret;
    const QString Store = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Kelvo/registry.ini");
    ASSERT_TRUE(QFileInfo::exists(Store));
    EXPECT_EQ(QFileInfo(Store).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_LT(T.indexOf("[Database]"), T.indexOf("[Directory]"));
    EXPECT_LT(T.indexOf("[Directory]"), T.indexOf("[Webserver]"));
    EXPECT_TRUE(T.trimmed().endsWith("ProxyActive=0")) << T.toStdString();
    TKLSync Again(Account);
    EXPECT_EQ(Again.DatabaseConnectionString, "Provider=MSDASQL;Password=geheim;");
    EXPECT_EQ(Again.WebserverPassword, QStringLiteral("Pässwort€1"));
    EXPECT_EQ(Again.WebserverProxyPassword, "proxy");
    EXPECT_EQ(Again.SyncRange, srAll);
}

TEST_P(SyncSettingsTest, RangesCaptionsAndTheLastSyncDate)
{
    MakeAccount(QString());
    TKLSync S(Account);
    S.LastSyncDateUTC = EncodeDateTime(2026, 1, 2, 3, 4, 5, 0);
    struct Case { quint8 Range; TDateTime Expected; };
    for (const Case& C : {Case{srLastSync, S.LastSyncDateUTC}, Case{srToday, LocalToUTC(Date())}, Case{srYesterday, LocalToUTC(Date() - 1)},
                          Case{sr7Days, LocalToUTC(Date() - 7)}, Case{sr14Days, LocalToUTC(Date() - 14)}, Case{srAll, 0}}) {
        S.SyncRange = C.Range;
        EXPECT_EQ(S.SyncRangeDateUTC(), C.Expected) << int(C.Range);
    }
    S.SyncRange = srLast60Minutes;
    EXPECT_NEAR(S.SyncRangeDateUTC(), NowUTC() - OneHour, 2 * OneSecond);
    S.SyncObjects = SyncObjectBit(soTimestamps);
    S.SyncMode = smWebserver;
    S.FindAllChanges(nullptr, 0);
    EXPECT_EQ(S.Tablenames.join(","), "users,rights,workgroups,workgroupusers,usergroups,usergrouprights,userusergroups,todocategory,projecttypes,"
                                      "times,textphrases,itemcategory,itemunits,catalogitems,projectitems,reminders");
    EXPECT_EQ(GetTableKeyField("Times"), "times_nr");
    EXPECT_EQ(GetTableCaption("catalogitems"), QStringLiteral("Leistungskatalogeinträge"));
    EXPECT_EQ(S.TranslateTablename("unknown"), "unknown");
    EXPECT_EQ(GetTableKeyField("unknown"), "");
    ASSERT_FALSE(Shown.isEmpty());
    EXPECT_EQ(Shown.back().trimmed(), "Kein Primärschlüssel definiert für Tabelle: unknown");
    S.SyncMode = smFTP;
    EXPECT_EQ(S.BuildServername(), "FTP");
    EXPECT_FALSE(S.FindAllChanges(nullptr, 0)) << "no scan for other modes";

    Conn->Execute("update syncclients set LastSyncDate = " + SQLDateTime(EncodeDateTime(2026, 5, 6, 7, 8, 9, 0)));
    EXPECT_EQ(GetLastSyncDate("{7C000000-0000-4000-8000-0000000000AA}"), EncodeDateTime(2026, 5, 6, 7, 8, 9, 0));
    Conn->Execute("update syncclients set storniert = " + SQLDateTime(Now()));
    EXPECT_EQ(GetLastSyncDate("{7C000000-0000-4000-8000-0000000000AA}"), 0);
}

TEST_P(SyncSettingsTest, TheObjectKeepsTheSystemAwakeWhileItLives)
{
    kltest::TestBus Bus;
    ASSERT_FALSE(Bus.Address().isEmpty());
    kltest::FakeLogin1 Login(Bus.Address());
    ASSERT_TRUE(Login.Registered());
    MakeAccount(QString());
    TKLSync::InhibitBusAddress = Bus.Address();
    {
        TKLSync S(Account);
        EXPECT_TRUE(S.KeepsAwake());
        EXPECT_EQ(Login.HeldInhibitors(), 1);
        ASSERT_EQ(Login.InhibitCalls.size(), 1);
        EXPECT_TRUE(Login.InhibitCalls.front().startsWith("sleep:idle|"));
        EXPECT_TRUE(Login.InhibitCalls.front().endsWith("|block"));
    }
    EXPECT_EQ(Login.HeldInhibitors(), 0);
    TKLSync::InhibitBusAddress = QStringLiteral("unix:path=/nonexistent-kl-bus");
}

KL_INSTANTIATE_DB_TESTS(SyncSettingsTest);

// A table's changed rows of one side: in the order of their upper-case keys
// whatever order the scan found them in (also keys that differ only after
// their first characters, or with characters beyond Latin-1 among them),
// the row found last kept for a key found twice, and the two sides' rows
// paired across case, also when one side's keys come as UTF-8 (as a scan
// reads them). Removing rows keeps the others and their keys.
TEST(SyncTableItemsTest, OrderByUpperCaseKeyKeepTheLastOfAKeyAndPairAcrossCase)
{
    const QStringList ClientKeys{QStringLiteral("{B0000000-0000-0000-0000-000000000002}"), QStringLiteral("{a0000000-0000-0000-0000-000000000001}"),
                                 QStringLiteral("ĀZ"), QStringLiteral("Ā"), QStringLiteral("ab"), QStringLiteral("{B0000000-0000-0000-0000-000000000001}"),
                                 QStringLiteral("straße"), QStringLiteral("AB"), QStringLiteral("{A0000000-0000-0000-0000-000000000001}"),
                                 QStringLiteral("ŻA"), QStringLiteral("A"), QStringLiteral("āb")};
    const QStringList ServerKeys{QStringLiteral("{A0000000-0000-0000-0000-000000000001}"), QStringLiteral("ā"), QStringLiteral("STRASSE"),
                                 QStringLiteral("Ab"), QStringLiteral("{C0000000-0000-0000-0000-000000000001}"), QStringLiteral("ĀB")};
    auto Build = [](const QStringList& Keys, std::map<QString, int>& Expected, bool Utf8 = false) {
        TSyncTableItems Items;
        for (int I = 0; I < Keys.size(); ++I) {
            // LastChange: where the key was found
            if (Utf8)
                Items.Add(QUtf8StringView(Keys[I].toUtf8()), I);
            else
                Items.Add(Keys[I], I);
            Expected[Keys[I].toUpper()] = I;
        }
        Items.Finish();
        return Items;
    };
    auto Listed = [](const TSyncTableItems& Items) {
        std::map<QString, int> L;
        std::vector<QString> Order;
        for (const TSyncItem& I : Items) {
            Order.push_back(I.Guid_nr.toString().toUpper());
            L[Order.back()] = int(I.LastChange);
        }
        EXPECT_TRUE(std::is_sorted(Order.begin(), Order.end()));
        EXPECT_EQ(L.size(), Order.size());
        return L;
    };
    std::map<QString, int> ExpectedClient, ExpectedServer;
    TSyncTableItems Client = Build(ClientKeys, ExpectedClient);
    TSyncTableItems Server = Build(ServerKeys, ExpectedServer);
    EXPECT_EQ(Listed(Client), ExpectedClient);
    EXPECT_EQ(Listed(Server), ExpectedServer);
    EXPECT_EQ(Client[0].Guid_nr.toString(), QStringLiteral("A"));

    auto Pairs = [](const TSyncTableItems& Client, const TSyncTableItems& Server) {
        QStringList Paired;
        Client.Match(Server, [&](size_t I, size_t J) {
            if (J != TSyncTableItems::None) {
                EXPECT_EQ(Client[I].Guid_nr.toString().toUpper(), Server[J].Guid_nr.toString().toUpper());
                Paired << Client[I].Guid_nr.toString().toUpper();
            }
            return true;
        });
        return Paired;
    };
    QStringList ExpectedPairs;
    for (const auto& [K, I] : ExpectedClient)
        if (ExpectedServer.count(K))
            ExpectedPairs << K;
    EXPECT_EQ(Pairs(Client, Server), ExpectedPairs);
    EXPECT_GE(ExpectedPairs.size(), 4);
    std::map<QString, int> Unused;
    const TSyncTableItems ClientUtf8 = Build(ClientKeys, Unused, true);
    EXPECT_EQ(Listed(ClientUtf8), ExpectedClient);
    EXPECT_EQ(Pairs(ClientUtf8, Server), ExpectedPairs);
    EXPECT_EQ(Pairs(Server, Build(ClientKeys, Unused, true)), Pairs(Server, Client));

    std::vector<bool> Drop(Client.size());
    std::map<QString, int> Kept;
    for (size_t I = 0; I < Client.size(); ++I) {
        Drop[I] = I % 2 == 0;
        if (!Drop[I])
            Kept[Client[I].Guid_nr.toString().toUpper()] = int(Client[I].LastChange);
    }
    Client.Remove(Drop);
    EXPECT_EQ(Listed(Client), Kept);
}

} // namespace
