// The synchronisation through the web server, against the stand-in over the
// MariaDB test server: the connection check and its cases, and the ways a
// server fails during a run (a lost reply, a refused key, a failing scan, a
// refused run log or mark); the totals the server rebuilds; the tables the
// web server does not carry.
#include "SyncFixture.h"

#include "controls/dzHint.h"
#include "core/KLClassesREST.h"
#include "core/KLFuncsREST.h"
#include "support/TestCertificate.h"

#include "base/dzCrypt.h"
#include "win/IniFiles.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The texts the hint windows show, in order.
class THintWatch : public QObject {
public:
    // A caption is stored only when it differs from the entry before it, so a window that shows A,
    // A, B, A leaves A, B, A. The size therefore counts changes of text, not events.
    QStringList Texts;
    // A filter on the application object sees the events of the objects in its thread, so a hint
    // window created deep inside the check is caught without a pointer to it.
    THintWatch() { qApp->installEventFilter(this); }
    ~THintWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* O, QEvent*) override
    {
        if (auto* H = dynamic_cast<THintWindow*>(O))
            if (H->isVisible() && (Texts.isEmpty() || Texts.back() != H->Caption()))
                Texts << H->Caption();
        // False lets the event go on to its receiver. True would swallow it, and the watched
        // windows would no longer paint or react.
        return false;
    }
};

// Adds a running web server to the sync fixture, a way to run the connection check without a whole
// run, and a writer for the global configuration. The tests set a fault on the server or change a
// row by SQL, call Check() or Sync(), and then read the databases directly to see what really
// crossed.
class SyncWebTest : public SyncTest {
public:
    void SetUp() override
    {
        SyncTest::SetUp();
        // A skip or a fatal failure in the base SetUp() only returns from that function, so it has
        // to be asked for here. Otherwise the server would be started over a fixture that is only
        // half built.
        if (IsSkipped() || HasFatalFailure())
            return;
        StartWebServer();
    }

    // The outcome of one check: Message joins the contents of the dialogs it raised, and Info is
    // the text the check hands back through its last argument.
    struct TCheck {
        bool Ok = false;
        QString Message, Info;
    };
    // The connection check alone, on a fresh object of the account.
    TCheck Check(const std::function<void(TKLSync&)>& Prepare = {})
    {
        // The dialogs pile up over the calls, and one test may check many times. Without this, a
        // case would also be judged by the messages of the case before it.
        Dialogs.clear();
        TCheck R;
        TKLSync S(AccountA);
        // Runs after the constructor and before the check, so a setting changed here holds for
        // this one object and this one check.
        if (Prepare)
            Prepare(S);
        R.Ok = S.CheckServerConnectionWeb(nullptr, true, R.Info);
        // The contents are joined without a separator, in the order they appeared, so a test with
        // startsWith() looks at the beginning of the first dialog.
        for (const TSeen& D : Dialogs)
            R.Message += D.Content;
        return R;
    }
    void SetIni(const QString& Text)
    {
        // Truncate replaces the whole file, so an empty text takes back every setting an earlier
        // call wrote. The destructor of F closes the file, which puts the text on disk before the
        // next check reads it.
        QFile F(GlobalConfigFileName);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Text.toUtf8());
    }
};

TEST_F(SyncWebTest, TheCheckGoesByTheServersClockLevelAndAccount)
{
    // A clock that stands: the differences are exact.
    const TDateTime Fixed = std::floor(NowUTC() * SecsPerDay) / SecsPerDay;
    // Both clocks name the same instant, the client's in local time and the server's in UTC. Fixed
    // was cut to whole seconds by turning days into seconds, flooring and dividing again, so the
    // distance between the clocks is just the skew a case sets.
    const TDateTime LocalFixed = UTCToLocal(Fixed);
    SetNowOverride([LocalFixed] { return LocalFixed; });
    Web->SetClock([Fixed] { return Fixed; });
    // Arrange spoils one thing, and the end of the loop puts it right again. Text stays empty in
    // the cases that pass, where it is not looked at.
    struct Case {
        const char* Name;
        std::function<void()> Arrange;
        bool Ok;
        QString Text;   // a part of the message
    };
    const QString Admin = QStringLiteral("Bitte wenden Sie sich an Ihren Administrator.");
    // The limit is tried on both of its edges: 90 seconds pass, 91 do not. The case without a
    // server time sets a skew of 3600 seconds as well, to show that without a time there is
    // nothing to compare and the check goes on.
    const Case Cases[] = {
        {"90 s", [this] { Web->ClockSkewSeconds = 90; }, true, {}},
        {"-90 s", [this] { Web->ClockSkewSeconds = -90; }, true, {}},
        {"91 s", [this] { Web->ClockSkewSeconds = 91; }, false, "unterscheiden sich um 1 Minute oder mehr."},
        {"91 s, check off", [this] {
             // The same 91 seconds that fail in the case above, so the setting alone makes the
             // difference.
             Web->ClockSkewSeconds = 91;
             SetIni("[Synchronization]\r\nAllowedTimeDifferenceToServer=-1\r\n");
         }, true, {}},
        {"no server time", [this] { Web->ClockSkewSeconds = 3600; Web->NoClock = true; }, true, {}},
        {"level 84", [this] { Web->PatchLevel = 84; }, false,
         QStringLiteral("Der Datenbankpatchlevel der Serverdatenbank(PL:84) stimmt nicht mit dem Patchlevel der Clientdatenbank(PL:%1) überein.").arg(ProgramPatchLevel)},
        {"REST level 1", [this] { Web->APILevel = 1; Web->SetHolderName(QStringLiteral("Firma Muster")); }, false,
         "Webserver \"Firma Muster\" hat den falschen REST-API-Level.\r\rVorhanden V1, benötigt V2."},
        {"other database", [this] { Exec(CC.get(), "update syncclients set serverdatabase_nr = ?", {NewGUIDString()}); }, false,
         "Die Synchronisationskonfiguration wurde nicht für diese Zieldatenbank ausgestellt.\r\r" + Admin},
        {"no user", [this] { Exec(SC.get(), "update users set storniert = " + Lit(SC.get(), Ago(10)) + " where user_nr = ?", {User}); }, false,
         "Sie haben keinen gültigen Mitarbeitereintrag auf der Zieldatenbank\r\n\r\n" + Admin},
        {"no account", [this] { Exec(SC.get(), "update syncclients set isactive = 0"); }, false,
         "Sie haben keinen gültigen Synchronisationseintrag auf der Zieldatenbank.\r\n\r\n" + Admin},
    };
    for (const Case& C : Cases) {
        // Must come before Check(), which builds its TKLSync inside: a change to the account's
        // rows has to be in the database before that object exists.
        C.Arrange();
        const TCheck R = Check();
        EXPECT_EQ(R.Ok, C.Ok) << C.Name << ": " << R.Message.toStdString();
        if (!C.Ok) {
            // The start is compared strictly because the address belongs to it. The port is asked
            // of the server, since it is not a fixed number in this test.
            EXPECT_TRUE(R.Message.startsWith(QStringLiteral("Fehler bei Verbindungsaufbau mit der Serverdatenbank.\rhttp://127.0.0.1:%1/\r\n\r\n").arg(Web->Port())))
                << C.Name << ": " << R.Message.toStdString();
            EXPECT_TRUE(R.Message.contains(C.Text)) << C.Name << ": " << R.Message.toStdString();
        } else {
            EXPECT_TRUE(R.Info.contains(QStringLiteral("Patchlevel: %1").arg(ProgramPatchLevel))) << R.Info.toStdString();
            EXPECT_EQ(RESTServerDatabaseType, adtMySQL);
        }
        // Back to a server that passes.
        Web->ClockSkewSeconds = 0;
        // These resets run after every case, whichever it was. A new case that spoils something
        // else needs its undo here too, or the cases after it fail for the wrong reason.
        Web->NoClock = false;
        Web->PatchLevel = -1;
        Web->APILevel = 2;
        SetIni(QString());
        Exec(CC.get(), "update syncclients set serverdatabase_nr = ?", {ServerNr});
        Exec(SC.get(), "update users set storniert = NULL");
        Exec(SC.get(), "update syncclients set isactive = 1");
    }
}

TEST_F(SyncWebTest, TwoFailuresAreRetriedAndAnEmptyAddressFailsAtOnce)
{
    {
        THintWatch Hints;
        // Two failures and then a success give three texts: the first without a number, then
        // "Versuch #1" and "Versuch #2" as the retries are announced.
        Web->FailFirst = 2;
        const TCheck R = Check();
        EXPECT_TRUE(R.Ok) << R.Message.toStdString();
        // An ASSERT, because the next lines read the entries 0 to 2 and a shorter list would be
        // read past its end.
        ASSERT_EQ(Hints.Texts.size(), 3) << Hints.Texts.join(" | ").toStdString();
        EXPECT_TRUE(Hints.Texts[0].startsWith(QStringLiteral("Stelle Verbindung zum Webserver her ...\r\rWebserver\r")));
        EXPECT_TRUE(Hints.Texts[1].endsWith(QStringLiteral("\r\rVersuch #1\r"))) << Hints.Texts[1].toStdString();
        EXPECT_TRUE(Hints.Texts[2].endsWith(QStringLiteral("\r\rVersuch #2\r"))) << Hints.Texts[2].toStdString();
    }
    {
        THintWatch Hints;
        // One failure more than above: the third one ends the check instead of leading to another
        // successful try.
        Web->FailFirst = 3;
        const TCheck R = Check();
        EXPECT_FALSE(R.Ok);
        EXPECT_TRUE(Hints.Texts.back().endsWith(QStringLiteral("\r\rVersuch #3\r")));
    }
    {
        THintWatch Hints;
        // An unchanged request count together with the empty hint list shows that a missing
        // address is refused before anything goes out to the network.
        const int Before = Web->Requests();
        const TCheck R = Check([](TKLSync& S) { S.WebserverURL.clear(); });
        EXPECT_FALSE(R.Ok);
        EXPECT_EQ(R.Message, "Sie haben noch keine Serverdatenbankverbindung für die Datensynchronisation angegeben.");
        EXPECT_TRUE(Hints.Texts.isEmpty());
        EXPECT_EQ(Web->Requests(), Before);
    }
}

TEST_F(SyncWebTest, TheLoginGoesOnlyWithItsSwitchAndAUserAndNeverIntoAMessage)
{
    Web->RequireBasicAuth(QStringLiteral("anna"), QStringLiteral("geheim!"));
    struct Case {
        const char* Name;
        bool Active;
        const char* User;
        bool Ok;
    };
    // The second case has the right user and password and still has to fail, because the switch
    // alone keeps them from being sent. The third has the switch on but no user.
    for (const Case& C : {Case{"login", true, "anna", true}, Case{"switched off", false, "anna", false},
                          Case{"no user", true, "", false}}) {
        const TCheck R = Check([&C](TKLSync& S) {
            S.WebserverLoginActive = C.Active;
            S.WebserverUsername = QString::fromLatin1(C.User);
            S.WebserverPassword = QStringLiteral("geheim!");
        });
        EXPECT_EQ(R.Ok, C.Ok) << C.Name << ": " << R.Message.toStdString();
        // The header must be there exactly when the switch is on and the user is not empty. For ""
        // the first character is zero, so the condition is false and the header has to be empty.
        EXPECT_EQ(Web->LastAuthorization().isEmpty(), !(C.Active && *C.User)) << C.Name;
        // Searched without the exclamation mark, so a password with that character escaped would
        // be found as well.
        EXPECT_FALSE(R.Message.contains(QStringLiteral("geheim"))) << C.Name;
    }
    // The password is stored scrambled.
    EXPECT_FALSE(Str(CC.get(), "select params from syncclients").contains(QStringLiteral("geheim")));
}

TEST_F(SyncWebTest, HttpsIsCheckedAndAnUntrustedCertificateRefused)
{
    // SetUp() has already started a plain server; this one speaks https with a self-signed
    // certificate.
    StartWebServer({true, false});
    TCheck R = Check();
    EXPECT_FALSE(R.Ok);
    EXPECT_TRUE(R.Message.startsWith(QStringLiteral("Fehler bei Verbindungsaufbau mit der Serverdatenbank.\rhttps://127.0.0.1:"))) << R.Message.toStdString();
    const QString CA = Dir.filePath(QStringLiteral("ca.pem"));
    QFile F(CA);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(SelfSignedCert);
    // F lives until the end of the test, so it is closed by hand. Otherwise the certificate could
    // still sit in the buffer when the check reads the file.
    F.close();
    // The self-signed certificate serves as its own authority. The server is the same as in the
    // refused check, so only the missing trust can have caused that refusal.
    R = Check([&CA](TKLSync& S) { S.idHttp->Options.CAFile = CA; });
    EXPECT_TRUE(R.Ok) << R.Message.toStdString();
}

TEST_F(SyncWebTest, ACompressedConnectionRuns)
{
    StartWebServer({false, true});
    UseWebServer(CC.get(), AccountA);
    const QString P = AddProject(CC.get(), QStringLiteral("Gepackt"), Ago(60));
    // Compression is switched on at both ends, at the server by its start option and at the client
    // by this field.
    const TRun R = Sync([](TKLSync& S) { S.WebserverCompress = true; });
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_EQ(Str(SC.get(), "select projectname from projects where project_nr = ?", {P}), "Gepackt");
}

// A reply that never comes: the write happened, the client cannot know.
TEST_F(SyncWebTest, ALostReplyFailsTheRunAndTheRerunLeavesTheRowOnce)
{
    ASSERT_TRUE(Sync().Ok);
    // The mark of a good run, which the failed run below must leave alone on both sides. A mark
    // moved on after a failure could hide changes that never arrived from the next run.
    const TDateTime M = Mark(CC.get());
    const QString P = AddProject(CC.get(), QStringLiteral("Verloren"), Ago(60));
    Web->DropReplies = 1;
    TRun R = Sync();
    EXPECT_FALSE(R.Ok);
    EXPECT_TRUE(R.Message.contains(QStringLiteral("Es sind 1 Fehler bei der Synchronisation aufgetreten."))) << R.Message.toStdString();
    EXPECT_EQ(Mark(CC.get()), M);
    EXPECT_EQ(Mark(SC.get()), M);
    // The flag is global and outlives the run, so the failing path has to clear it too.
    EXPECT_FALSE(SyncRunning);
    // The row is on both sides now, the same: the rerun has nothing to send.
    Sync();
    EXPECT_EQ(Int(SC.get(), "select count(*) from projects where project_nr = ?", {P}), 1);
    QThread::sleep(2);   // a mark later than the first, at whole seconds
    AddProject(CC.get(), QStringLiteral("Danach"), Ago(30));
    R = Sync();
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_GT(Mark(CC.get()), M);
    EXPECT_EQ(Int(SC.get(), "select count(*) from projects where project_nr = ?", {P}), 1);
    ExpectConverged();
}

// One refused key is one error and does not stop the other rows, in either direction. The marks
// stay where they were all the same, so the refused row is found again by a later run.
TEST_F(SyncWebTest, ARefusedKeyCountsAndTheOthersCross)
{
    ASSERT_TRUE(Sync().Ok);
    const TDateTime M = Mark(CC.get());
    const QString Refused = AddProject(CC.get(), QStringLiteral("Abgelehnt"), Ago(60));
    const QString Taken = AddProject(CC.get(), QStringLiteral("Angenommen"), Ago(60));
    const QString Fetched = AddProject(SC.get(), QStringLiteral("Vom Server"), Ago(60));
    Web->SetFailKey(Refused);
    TRun R = Sync();
    EXPECT_FALSE(R.Ok);
    EXPECT_TRUE(R.Message.contains(QStringLiteral("Es sind 1 Fehler bei der Synchronisation aufgetreten.\r\n\r\nProjekte ") + Refused))
        << R.Message.toStdString();
    EXPECT_EQ(Int(SC.get(), "select count(*) from projects where project_nr = ?", {Refused}), 0);
    EXPECT_EQ(Int(SC.get(), "select count(*) from projects where project_nr = ?", {Taken}), 1);
    EXPECT_EQ(Int(CC.get(), "select count(*) from projects where project_nr = ?", {Fetched}), 1);
    EXPECT_EQ(Mark(CC.get()), M);
    // A failed read of the server's rows before the send fails their items:
    // nothing is sent over a row that may be newer.
    Web->SetFailKey(QString());
    ASSERT_TRUE(Sync().Ok);
    // The server's text is the later one, Ago(5) against Ago(10), so sending the client's would
    // lose a newer change.
    Touch(SC.get(), "projects", "project_nr", Taken, "projectname = 'Server neuer'", Ago(5));
    Touch(CC.get(), "projects", "project_nr", Taken, "projectname = 'Client älter'", Ago(10));
    const QString Sent = AddProject(CC.get(), QStringLiteral("Mit gelesen"), Ago(10));
    // Matches the statement that reads the change dates of several projects by their keys. The new
    // project is asked for in the same read, so it fails along with the other although the server
    // has no row of it.
    Web->SetFailStatement(QStringLiteral("LastChange from projects where project_nr in"));
    // The mode names the client as the winner, so the surviving server text cannot be put down to
    // a rule that prefers the newer row.
    R = Sync([](TKLSync& S) { S.AutoSolveCollisions = false; S.CollisionMode = cmTakeFromClient; });
    EXPECT_FALSE(R.Ok);
    EXPECT_TRUE(R.Message.contains(QStringLiteral("Projekte ") + Sent)) << R.Message.toStdString();
    EXPECT_EQ(Str(SC.get(), "select projectname from projects where project_nr = ?", {Taken}), "Server neuer");
    EXPECT_EQ(Int(SC.get(), "select count(*) from projects where project_nr = ?", {Sent}), 0);
    Web->SetFailStatement(QString());
    ASSERT_TRUE(Sync().Ok);
    EXPECT_EQ(Int(SC.get(), "select count(*) from projects where project_nr = ?", {Sent}), 1);
    ExpectConverged();
}

// The server's rows are read again right before they are sent: a row the
// server changed after the scan (while the summary was open) stays.
TEST_F(SyncWebTest, ARowTheServerChangedAfterTheScanIsNotOverwritten)
{
    const QString P = AddProject(CC.get(), QStringLiteral("Beide"), Ago(900));
    ASSERT_TRUE(Sync().Ok);
    Touch(CC.get(), "projects", "project_nr", P, "projectname = 'Client'", Ago(30));
    UseClient(CC.get());
    {
        // Scan and transfer are called one by one here, to leave a gap in which the server's row
        // can change.
        TKLSync S(AccountA);
        S.CollisionMode = cmNewer;
        S.SyncRange = srLastSync;
        ASSERT_TRUE(S.FindAllChanges(nullptr, 0));
        // At the scan only the client had changed the row, so it was due to be sent. Now the
        // server's change is the later one, Ago(5) against Ago(30), and under cmNewer it has to
        // win at the moment of sending.
        Touch(SC.get(), "projects", "project_nr", P, "projectname = 'Server danach'", Ago(5));
        // Leaving the row out is not an error: the run still succeeds, and the next one brings the
        // server's text to the client.
        EXPECT_TRUE(S.DoSync(nullptr));
    }
    EXPECT_EQ(Str(SC.get(), "select projectname from projects where project_nr = ?", {P}), "Server danach");
    ASSERT_TRUE(Sync().Ok);
    EXPECT_EQ(Str(CC.get(), "select projectname from projects where project_nr = ?", {P}), "Server danach");
    ExpectConverged();
}

TEST_F(SyncWebTest, AServerFailureOfTheScanOrTheRunLogFailsTheRunCleanly)
{
    ASSERT_TRUE(Sync().Ok);
    const TDateTime M = Mark(CC.get());
    const QString P = AddProject(CC.get(), QStringLiteral("Nicht jetzt"), Ago(60));
    struct Case {
        const char* Name;
        const char* Statement;
        bool Sent;   // the rows crossed before the failure
    };
    // The order matters. The scan and the run log fail before a row has crossed and expect none on
    // the server; the mark fails after the rows, so its case leaves the project there and has to
    // come last.
    for (const Case& C : {Case{"scan", "from clients where", false}, Case{"run log", "insert into syncruns", false},
                          Case{"mark", "update syncclients set LastSyncDate", true}}) {
        Web->SetFailStatement(QString::fromLatin1(C.Statement));
        TRun R;
        EXPECT_NO_THROW(R = Sync()) << C.Name;
        EXPECT_FALSE(R.Ok) << C.Name;
        EXPECT_FALSE(SyncRunning) << C.Name;
        // The failure must reach the user as one dialog, neither as an exception nor as a second
        // message from another layer.
        int Errors = 0;
        for (const TSeen& D : Dialogs)
            Errors += D.Instruction == QLatin1String("Synchronisation") ? 1 : 0;
        EXPECT_EQ(Errors, 1) << C.Name << R.Message.toStdString();
        // Also holds in the last case, where the row has crossed: neither side may move its mark
        // when the server could not store its own.
        EXPECT_EQ(Mark(CC.get()), M) << C.Name;
        EXPECT_EQ(Mark(SC.get()), M) << C.Name;
        EXPECT_EQ(Int(SC.get(), "select count(*) from projects where project_nr = ?", {P}), C.Sent ? 1 : 0) << C.Name;
        // A run without an end time counts as still going and so acts as the lock. One left behind
        // by a failure would stand in the way of later runs.
        EXPECT_EQ(Int(SC.get(), "select count(*) from syncruns where timeend is null"), 0) << C.Name << ": the lock is given back";
    }
    Web->SetFailStatement(QString());
    QThread::sleep(2);   // a mark later than the first, at whole seconds
    AddProject(CC.get(), QStringLiteral("Jetzt"), Ago(30));
    const TRun R = Sync();
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    EXPECT_GT(Mark(CC.get()), M);
    EXPECT_EQ(Int(SC.get(), "select count(*) from projects where project_nr = ?", {P}), 1);
    ExpectConverged();
}

// More rows than one read ahead of the server's entities: each row gets its
// own entity, also past a refused one, and the rows the client has newer stay.
TEST_F(SyncWebTest, ManyFetchedRowsGetTheirOwnEntities)
{
    const QString P = AddProject(SC.get(), QStringLiteral("Viele"), Ago(900));
    ASSERT_TRUE(Sync().Ok);
    QStringList Keys;
    for (int I = 0; I < 600; ++I)
        Keys << AddStamp(SC.get(), P, 1 + I % 50, Ago(60));
    // A text of its own for each row makes it visible if a row is given the entity of another.
    for (int I = 0; I < 600; ++I)
        Exec(SC.get(), "update times set comment = ? where times_nr = ?", {QStringLiteral("Stempel %1").arg(I), Keys[I]});
    // Changed on both sides since the last run, newer on the client: the collision mode "newer" keeps the client's.
    const QStringList Newer{Keys[7], Keys[333], Keys[590]};
    // Brings all 600 stamps to the client first, so the changes below meet rows that both sides
    // already know.
    ASSERT_TRUE(Sync().Ok);
    for (const QString& K : Newer) {
        Touch(SC.get(), "times", "times_nr", K, "comment = 'Server'", Ago(20));
        Touch(CC.get(), "times", "times_nr", K, "comment = 'Client'", Ago(10));
    }
    const QString Refused = Keys[450];
    Touch(SC.get(), "times", "times_nr", Refused, "comment = 'Abgelehnt'", Ago(20));
    // Of the 300 even indexes, 590 is left out as newer on the client and 450 as refused, so 298
    // rows get a new text here. The odd ones stay unchanged and must not be disturbed.
    for (int I = 0; I < 600; I += 2)
        if (!Newer.contains(Keys[I]) && Keys[I] != Refused)
            Touch(SC.get(), "times", "times_nr", Keys[I], QStringLiteral("comment = 'Neu %1'").arg(I), Ago(20));
    // Set only after the stamps have crossed once, so the client holds an older text of the
    // refused row that it must keep.
    Web->SetFailKey(Refused);
    const TRun R = Sync([](TKLSync& S) { S.AutoSolveCollisions = true; S.CollisionMode = cmNewer; });
    Web->SetFailKey(QString());
    EXPECT_FALSE(R.Ok);
    EXPECT_TRUE(R.Message.contains(QStringLiteral("Es sind 1 Fehler bei der Synchronisation aufgetreten."))) << R.Message.toStdString();
    EXPECT_TRUE(R.Message.contains(Refused)) << R.Message.toStdString();
    for (int I = 0; I < 600; ++I) {
        // The special keys are tested before the even numbers, because 590 and 450 are even too.
        // Index 590 wants "Client", 450 its old "Stempel 450", 2 wants "Neu 2" and 9 "Stempel 9".
        const QString Want = Newer.contains(Keys[I]) ? QStringLiteral("Client")
                             : Keys[I] == Refused  ? QStringLiteral("Stempel %1").arg(I)
                             : I % 2 == 0          ? QStringLiteral("Neu %1").arg(I)
                                                   : QStringLiteral("Stempel %1").arg(I);
        EXPECT_EQ(Str(CC.get(), "select comment from times where times_nr = ?", {Keys[I]}), Want) << I;
    }
    ExpectTotals(CC.get());
}

TEST_F(SyncWebTest, AStampSentMakesTheServerRebuildItsProjectsTotals)
{
    const QString P = AddProject(CC.get(), QStringLiteral("Summen"), Ago(900));
    ASSERT_TRUE(Sync().Ok);
    // Forgets the commands of the first run, so only those caused by the two stamps are counted.
    Web->ClearSeen();
    AddStamp(CC.get(), P, 35, Ago(60));
    AddStamp(CC.get(), P, 10, Ago(50));
    ASSERT_TRUE(Sync().Ok);
    int Recalcs = 0;
    for (const QString& C : Web->Commands()) {
        // A text that is not JSON gives an empty object here, whose commandtype reads as 0, so it
        // is passed over. The project key travels encoded and is decoded before it is compared.
        const QJsonObject O = QJsonDocument::fromJson(C.toUtf8()).object().value(QLatin1String("command")).toObject();
        if (O.value(QLatin1String("commandtype")).toInt() == 4 && Text64ToStr(O.value(QLatin1String("project_nr")).toString()) == P)
            ++Recalcs;
    }
    // At least one, not exactly two: both stamps belong to the same project, so one rebuild after
    // them is enough.
    EXPECT_GE(Recalcs, 1);
    // 35 and 10 minutes make 45. This checks the result in the database, where the count above
    // only shows that the command was sent.
    EXPECT_EQ(Int(SC.get(), "select minutesneeded from projects where project_nr = ?", {P}), 45);
    ExpectTotals(SC.get());
    ExpectConverged();
}

TEST_F(SyncWebTest, TablesTheWebServerDoesNotCarryStayWhereTheyAre)
{
    ASSERT_TRUE(Sync().Ok);
    Exec(CC.get(), "insert into itemcategory (itemcategory_nr, itemcategoryname, lastchange) values (?, 'Kategorie', " + Lit(CC.get(), Ago(30)) + ")",
         {NewGUIDString()});
    Exec(CC.get(), "insert into reminders (reminder_nr, lastchange) values (?, " + Lit(CC.get(), Ago(30)) + ")", {NewGUIDString()});
    // Counted before the run and compared afterwards, so rows that the server's tables already
    // hold do not matter.
    const int Categories = Count(SC.get(), "itemcategory"), Reminders = Count(SC.get(), "reminders");
    const TRun R = Sync();
    ASSERT_TRUE(R.Ok) << R.Message.toStdString();
    // The two new rows are neither reported as sent nor counted as errors; the run succeeds as if
    // there were nothing to do.
    EXPECT_TRUE(R.Message.contains(QStringLiteral("Keine Datensätze übertragen."))) << R.Message.toStdString();
    EXPECT_EQ(Count(SC.get(), "itemcategory"), Categories);
    EXPECT_EQ(Count(SC.get(), "reminders"), Reminders);
}

} // namespace
