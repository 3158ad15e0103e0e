// What a client may send: other users' stamps, history and tasks only with
// the right to change them on the server; report security levels never; a
// run only on its user's own account; and through the web server a row
// with a key that is no GUID is refused alone.
#include "SyncFixture.h"

#include "core/KLClassesREST.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsREST.h"

namespace {

// Seeds a client database (CC) and a server database (SC), runs Sync() between them and then reads
// both sides to see which rows crossed. The rights cases loop over Tables, which ties each table
// to one of these three right keys. A key counts only when GrantOnServer gives it on the server;
// the same keys put into UserRights on the client must change nothing. Most cases begin with a
// first successful run, so that both sides know the rows before they are edited.
const char* const RightStampsOfOthers = "{EC8B5999-0B3F-4977-A0D3-775F32B126EF}";
const char* const RightHistoryOfOthers = "{BF5EF980-405D-4E80-82E0-ADA560CF4588}";
const char* const RightTasksOfOthers = "{F6A37531-4358-47B8-A39D-5016D23046C8}";

class SyncRightsTest : public SyncServerModeTest {
public:
    // UserRights and CurrentUserIsAdmin are globals that outlive the fixture. Without this reset
    // the administrator state set by one case would still hold in the next.
    void TearDown() override
    {
        UserRights.Clear();
        CurrentUserIsAdmin = false;
        SyncServerModeTest::TearDown();
    }

    struct TTable {
        const char* Name;
        const char* Key;
        const char* Column;   // the column the cases change
        const char* Right;
    };
    // The order matters: the cases read Tables[0] as the times table when they check minutes, and
    // pass the rights by index to GrantOnServer.
    static constexpr TTable Tables[] = {{"times", "times_nr", "minutesneeded", RightStampsOfOthers},
                                        {"history", "history_nr", "text", RightHistoryOfOthers},
                                        {"todo", "todo_nr", "text", RightTasksOfOthers}};

    // A row of Owner in Table: a stamp of 60 minutes, a history entry, a task he made.
    QString AddOwned(TADOConnection* C, const TTable& T, const QString& Owner, const QString& Project, TDateTime LastChange)
    {
        // Owner goes into both user_nr and creator_nr of a history entry or task, so neither
        // column points to a different user. The new key is returned for later lookups.
        const QString Table = QLatin1String(T.Name);
        if (Table == QLatin1String("times"))
            return AddStamp(C, Project, 60, LastChange, Owner);
        const QString Nr = NewGUIDString();
        if (Table == QLatin1String("history"))
            Exec(C, "insert into history (history_nr, project_nr, user_nr, creator_nr, itemdate, text, lastchange) values (?, ?, ?, ?, "
                        + Lit(C, LastChange) + ", 'Eintrag', " + Lit(C, LastChange) + ")",
                 {Nr, Project, Owner, Owner});
        else
            Exec(C, "insert into todo (todo_nr, project_nr, user_nr, creator_nr, text, priority, taskstate, lastchange) values (?, ?, ?, ?, "
                    "'Aufgabe', 1, 0, " + Lit(C, LastChange) + ")",
                 {Nr, Project, Owner, Owner});
        return Nr;
    }
    QString Value(TADOConnection* C, const TTable& T, const QString& Nr)
    {
        return Str(C, QStringLiteral("select %1 from %2 where %3 = ?").arg(QLatin1String(T.Column), QLatin1String(T.Name), QLatin1String(T.Key)), {Nr});
    }
    int Rows(TADOConnection* C, const TTable& T, const QString& Nr)
    {
        return Int(C, QStringLiteral("select count(*) from %1 where %2 = ?").arg(QLatin1String(T.Name), QLatin1String(T.Key)), {Nr});
    }
    // Writes 999 into minutesneeded, or 'Geändert' into a text column. Both differ from what
    // AddOwned stores (60, 'Eintrag', 'Aufgabe'), so a changed row can be told from an untouched
    // one.
    void Change(const TTable& T, const QString& Nr, TDateTime LastChange)
    {
        // The comparison with a QLatin1String goes by the characters, not by the pointer held in
        // T.Column.
        Touch(CC.get(), T.Name, T.Key, Nr, QStringLiteral("%1 = %2").arg(QLatin1String(T.Column),
                                                                         T.Column == QLatin1String("text") ? QStringLiteral("'Geändert'") : QStringLiteral("999")),
              LastChange);
    }
};

TEST_P(SyncRightsTest, AnotherUsersRowsGoUpOnlyWithTheRightToChangeThem)
{
    const QString P = AddProject(SC.get(), QStringLiteral("Rechte"), Ago(900));
    std::map<QString, QString> Theirs, Before;
    for (const TTable& T : Tables)
        Theirs[T.Name] = AddOwned(SC.get(), T, Other, P, Ago(600));
    // A stamp of his that the client makes its own user's.
    const QString Taken = AddStamp(SC.get(), P, 60, Ago(600), Other);
    // This run brings the other user's rows down to the client. The edits below are updates in CC
    // and would find no row without it.
    ASSERT_TRUE(Sync().Ok);
    std::map<QString, QString> New, Own;
    for (const TTable& T : Tables) {
        Before[T.Name] = Value(SC.get(), T, Theirs[T.Name]);
        Change(T, Theirs[T.Name], Ago(30));
        // New is a row of the other user that the server has never seen, so the insert is tested
        // as well as the update. Own is the counterpart that must cross in the same run.
        New[T.Name] = AddOwned(CC.get(), T, Other, P, Ago(30));
        Own[T.Name] = AddOwned(CC.get(), T, User, P, Ago(30));
    }
    // On the client this stamp now looks like the user's own. The server still holds Other as its
    // owner, and that is what has to decide: the checks below expect Other and 60 minutes there.
    Touch(CC.get(), "times", "times_nr", Taken, "user_nr = ?, minutesneeded = 1", Ago(30), {User});

    // The notebook's own file makes the user an administrator with every
    // right; on the server he has none: the server keeps the other's rows.
    Exec(CC.get(), "update users set admin = 1 where user_nr = ?", {User});
    CurrentUserIsAdmin = true;
    for (const TTable& T : Tables)
        UserRights.Add(QLatin1String(T.Right) + u'=');
    TRun R = Sync();
    // Rows held back for lack of rights are warnings, not errors, so the run still counts as
    // successful.
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_TRUE(R.Message.contains(QStringLiteral("Nicht übertragen (Datensätze anderer Mitarbeiter, die Sie nicht ändern dürfen):")))
        << R.Message.toStdString();
    for (const TTable& T : Tables) {
        SCOPED_TRACE(T.Name);
        EXPECT_EQ(Value(SC.get(), T, Theirs[T.Name]), Before[T.Name]);
        EXPECT_EQ(Rows(SC.get(), T, New[T.Name]), 0);
        EXPECT_EQ(Rows(SC.get(), T, Own[T.Name]), 1);
        EXPECT_TRUE(R.Message.contains(GetTableCaption(QLatin1String(T.Name)) + u' ' + Theirs[T.Name])) << R.Message.toStdString();
        EXPECT_TRUE(R.Message.contains(GetTableCaption(QLatin1String(T.Name)) + u' ' + New[T.Name])) << R.Message.toStdString();
    }
    EXPECT_EQ(Value(SC.get(), Tables[0], Theirs["times"]), "60");
    EXPECT_EQ(Str(SC.get(), "select user_nr from times where times_nr = ?", {Taken}), Other);
    EXPECT_EQ(Int(SC.get(), "select minutesneeded from times where times_nr = ?", {Taken}), 60);
    // Seven is one edited and one new row of the other user in each of three tables, 3 * 2 = 6,
    // plus the taken stamp. The first run has a row in syncruns too, hence the max.
    EXPECT_EQ(Int(SC.get(), "select max(warnings) from syncruns"), 7);

    // With each table's right on the server, as the windows grant it, they go.
    GrantOnServer(User, {QLatin1String(Tables[0].Right), QLatin1String(Tables[1].Right), QLatin1String(Tables[2].Right)});
    // The previous run succeeded although it held rows back, so a scan from the last mark might
    // pass them over. The seven-day range takes in their change times of 30 seconds ago whatever
    // the mark says.
    R = Sync([](TKLSync& S) { S.SyncRange = sr7Days; });
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_FALSE(R.Message.contains(QStringLiteral("Nicht übertragen"))) << R.Message.toStdString();
    for (const TTable& T : Tables) {
        SCOPED_TRACE(T.Name);
        // Before still holds the value from ahead of the first refusal, so for times this compares
        // 999 with 60.
        EXPECT_NE(Value(SC.get(), T, Theirs[T.Name]), Before[T.Name]);
        EXPECT_EQ(Value(SC.get(), T, Theirs[T.Name]), Value(CC.get(), T, Theirs[T.Name]));
        EXPECT_EQ(Rows(SC.get(), T, New[T.Name]), 1);
    }
    EXPECT_EQ(Str(SC.get(), "select user_nr from times where times_nr = ?", {Taken}), User);

    // An administrator on the server needs none of them.
    Exec(SC.get(), "delete from usergrouprights");
    Touch(SC.get(), "users", "user_nr", User, "admin = 1", Ago(60));
    // Setting a column to itself leaves the value and moves only LastChange, which makes the row a
    // change to send. The stamp then gets 480 minutes, which differs from the 999 already on the
    // server and so proves that this run wrote it.
    for (const TTable& T : Tables)
        Touch(CC.get(), T.Name, T.Key, Theirs[T.Name], QStringLiteral("%1 = %1").arg(QLatin1String(T.Column)), Ago(5));
    Touch(CC.get(), "times", "times_nr", Theirs["times"], "minutesneeded = 480", Ago(5));
    R = Sync();
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_EQ(Value(SC.get(), Tables[0], Theirs["times"]), "480");
    EXPECT_FALSE(R.Message.contains(QStringLiteral("Nicht übertragen"))) << R.Message.toStdString();
}

// A notebook whose own account row carries the key of another user's
// account: the run is refused before it touches that account's run or mark.
TEST_P(SyncRightsTest, ARunTakesOnlyTheAccountOfItsUserOnTheServer)
{
    // One account key with two owners: on the server AccountB belongs to Other, while the client's
    // row further down gives it to User.
    MakeAccount(SC.get(), AccountB, Other, NewGUIDString());
    const TDateTime TheirMark = Ago(7200);
    Exec(SC.get(), "update syncclients set lastsyncdate = " + Lit(SC.get(), TheirMark) + " where syncclient_nr = ?", {AccountB});
    // An open run with a heartbeat one second old, so it counts as alive. The refused run must
    // neither end it nor add a row of its own, which is why syncruns is expected to hold exactly
    // one row, still open.
    const QString Live = NewGUIDString();
    Exec(SC.get(), "insert into syncruns (syncrun_nr, syncclient_nr, timestart, heartbeat) values (?, ?, " + Lit(SC.get(), Ago(5)) + ", "
                       + Lit(SC.get(), Ago(1)) + ")",
         {Live, AccountB});
    MakeAccount(CC.get(), AccountB, User, ClientNr);
    // In web server mode the connection settings belong to the account, so the newly made one
    // needs them before it can run.
    if (Mode() == smWebserver)
        UseWebServer(CC.get(), AccountB);
    AddProject(CC.get(), QStringLiteral("Fremdes Konto"), Ago(60));

    const TRun R = Sync({}, CC.get(), AccountB);
    EXPECT_FALSE(R.Ok);
    EXPECT_TRUE(R.Message.contains(QStringLiteral("Sie haben keinen gültigen Synchronisationseintrag auf der Zieldatenbank."))) << R.Message.toStdString();
    EXPECT_EQ(Count(SC.get(), "syncruns"), 1);
    EXPECT_EQ(Count(SC.get(), "syncruns where timeend is null"), 1);
    // A TDateTime counts days; multiplied by SecsPerDay and rounded, the marks compare as whole
    // seconds, free of rounding in the stored fraction.
    EXPECT_EQ(std::llround(Mark(SC.get(), AccountB) * SecsPerDay), std::llround(TheirMark * SecsPerDay));
    EXPECT_EQ(Count(SC.get(), "projects where projectname = 'Fremdes Konto'"), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, SyncRightsTest, AllServersAndModes(), ServerAndModeName);

TEST_F(SyncTest, AReportsSecurityLevelComesOnlyFromTheServer)
{
    const QString Report = NewGUIDString();
    Exec(SC.get(), "insert into reports (report_nr, reportname, filename, securitylevel, lastchange) values (?, 'Umsatz', 'umsatz.fr3', 3, "
                       + Lit(SC.get(), Ago(600)) + ")",
         {Report});
    ASSERT_TRUE(Sync().Ok);
    ASSERT_EQ(Int(CC.get(), "select securitylevel from reports where report_nr = ?", {Report}), 3);
    // With cmNewer only the client has changed the report. With cmTakeFromClient both sides have,
    // and the client's edit is the later one (20 against 40 seconds ago), so time and mode both
    // favour the client. The server's level must stay 3 all the same.
    for (TCollisionMode M : {cmNewer, cmTakeFromClient}) {
        SCOPED_TRACE(int(M));
        Touch(CC.get(), "reports", "report_nr", Report, "securitylevel = 0", Ago(20));
        if (M == cmTakeFromClient)   // changed on both sides
            Touch(SC.get(), "reports", "report_nr", Report, "reportname = 'Umsatz'", Ago(40));
        const TRun R = Sync([M](TKLSync& S) { S.CollisionMode = M; });
        ASSERT_TRUE(R.Ok) << R.Message.toStdString();
        EXPECT_EQ(Int(SC.get(), "select securitylevel from reports where report_nr = ?", {Report}), 3);
    }
    // A report made on the client stays there.
    const QString Local = NewGUIDString();
    Exec(CC.get(), "insert into reports (report_nr, reportname, securitylevel, lastchange) values (?, 'Lokal', 0, " + Lit(CC.get(), Ago(10)) + ")", {Local});
    // The server's level reaches the client.
    Touch(SC.get(), "reports", "report_nr", Report, "securitylevel = 1", Ago(5));
    // The server's edit is 5 seconds old and the client's last one 20, so level 1 comes down while
    // the local report stays off the server.
    ASSERT_TRUE(Sync().Ok);
    EXPECT_EQ(Int(CC.get(), "select securitylevel from reports where report_nr = ?", {Report}), 1);
    EXPECT_EQ(Int(SC.get(), "select count(*) from reports where report_nr = ?", {Local}), 0);
}

TEST_F(SyncTest, ThroughTheWebServerARowWhoseKeyIsNoGuidIsRefusedAlone)
{
    StartWebServer();
    ASSERT_TRUE(Sync().Ok);
    QStringList Good;
    for (int I = 0; I < 6; ++I)
        Good << AddProject(CC.get(), QStringLiteral("Gut %1").arg(I), Ago(60));
    // The key has no GUID form and also contains a colon word, like the values in the update
    // further down. It serves as its own parent, so the row depends on no other project.
    const QString Bad = QStringLiteral("kein-schluessel:now");
    Exec(CC.get(), "insert into projects (project_nr, parent_project_nr, projectname, user_nr, state, lastchange) values (?, ?, 'Schlecht', ?, 1, "
                       + Lit(CC.get(), Ago(60)) + ")",
         {Bad, Bad, User});
    const TRun R = Sync();
    // Unlike a missing right, a refused key is an error: the run fails, yet the six good projects
    // must have arrived.
    EXPECT_FALSE(R.Ok);
    EXPECT_TRUE(R.Message.contains(QStringLiteral("Es sind 1 Fehler bei der Synchronisation aufgetreten.\r\n\r\nProjekte ") + Bad))
        << R.Message.toStdString();
    for (const QString& G : Good)
        EXPECT_EQ(Int(SC.get(), "select count(*) from projects where project_nr = ?", {G}), 1) << G.toStdString();
    EXPECT_EQ(Int(SC.get(), "select count(*) from projects where project_nr = ?", {Bad}), 0);

    // The server leaves a quoted value as it is.
    TKLSync S(AccountA);
    QString Info;
    // The connection has to be set up first, since the RESTExecSQL call below is given no server
    // address.
    ASSERT_TRUE(S.CheckServerConnectionWeb(nullptr, false, Info));
    TKLAPIRESTResponse Rsp;
    // The colon words are part of a parameter's value. If the server replaced them as it might in
    // statement text, the stored name would differ from the one sent.
    RESTExecSQL(QStringLiteral("update projects set projectname = ? where project_nr = ?"), Rsp, {QStringLiteral("Termin :utcnow, :now, :date"), Good[0]});
    EXPECT_EQ(Rsp.errorcode, 0) << Rsp.errortext.toStdString();
    EXPECT_EQ(Str(SC.get(), "select projectname from projects where project_nr = ?", {Good[0]}), "Termin :utcnow, :now, :date");
}

// 0.0.0.0 reaches this computer's stand-in, yet is no loopback address.
TEST_F(SyncTest, ALoginGoesOverPlainHttpOnlyToThisComputer)
{
    StartWebServer();
    Web->RequireBasicAuth(QStringLiteral("anna"), QStringLiteral("geheim!"));
    struct Case { const char* Url; bool Ok; };
    for (const Case& C : {Case{"http://0.0.0.0", false}, Case{"http://127.0.0.1", true}}) {
        SCOPED_TRACE(C.Url);
        // Dialogs and seen requests are cleared for each address, so the checks below count only
        // what this case caused.
        Dialogs.clear();
        Web->ClearSeen();
        TKLSync S(AccountA);
        S.WebserverURL = QLatin1String(C.Url);
        S.WebserverLoginActive = true;
        S.WebserverUsername = QStringLiteral("anna");
        S.WebserverPassword = QStringLiteral("geheim!");
        QString Info;
        EXPECT_EQ(S.CheckServerConnectionWeb(nullptr, true, Info), C.Ok);
        // The refused address must get no request at all, not merely a failed one, because a
        // request could already carry the login. The allowed address must get at least one.
        EXPECT_EQ(Web->Requests() == 0, !C.Ok);
        // The allowed case may show no dialog, and back() on an empty container is undefined.
        const QString Shown = Dialogs.empty() ? QString() : Dialogs.back().Content;
        EXPECT_EQ(Shown.contains(QStringLiteral("Anmeldedaten werden nur über eine verschlüsselte Verbindung (https://) gesendet.")), !C.Ok)
            << Shown.toStdString();
    }
}

} // namespace
