// A project's state and progress on a real database, on the loaded project
// and by key: rights, the stopped recording, reason and history, log rows,
// open tasks, the sub-project cascade and the status mail with its report.
#include "EngineFixture.h"

#include "core/KLFuncs.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kl;
using namespace kl::test;

namespace {

// Asked for by both ways of changing a state, SetState on the loaded project and
// ChangeProjectState by key.
const char* const RightState = "{DA884D14-7A3B-4BDA-8B00-7C6476CCD6A4}";
// Asked for by SetProgress and ChangeProjectProgress, apart from the right to change the state.
const char* const KLProjectStateRightProgress = "{B3190A36-63C7-4138-82E4-71CA5A22DB75}";

// FileThere is taken at the moment of sending. The report's folder is removed right after, so a
// test could not find this out later.
struct TMail {
    QString Attachment, Recipients, Subject, Body;
    bool FileThere = false;
};

// The comparison lets the tests check a whole list of log rows at once, with their order.
struct TLogRow {
    QString Project;
    int State, Progress;
    bool operator==(const TLogRow& O) const { return Project == O.Project && State == O.State && Progress == O.Progress; }
};

// Runs state and progress changes both ways, on the loaded project and by key, and records what
// leaves the engine: the question for a reason, the report to be printed and the mail. For a
// status mail, the print handler writes a small file to the path it is given and the mail hook
// then notes whether that file is there. Both rights are granted at the start, so only the test
// about rights has to take them away.
class ProjectStateTest : public EngineTest {
public:
    QString Reason;            // the reason typed in; empty: the question is cancelled
    std::vector<QString> ReasonCaptions;
    bool PrintWrites = true;   // the report handler produces the file
    // The paths the engine asked to have printed. They are noted before PrintWrites is looked at,
    // so a report that was never written is listed too.
    std::vector<QString> Printed;
    std::vector<TMail> Mails;

    void SetUp() override
    {
        EngineTest::SetUp();
        // The base may have failed or skipped, and that only ends its own SetUp. Going on would
        // use an engine that may not exist.
        if (HasFatalFailure() || IsSkipped())
            return;
        GlobalProjectList = PL.get();
        KLInputQueryHook = [this](const QString& Caption, const QString& Prompt, QString& Value, int) {
            ReasonCaptions.push_back(Caption + QLatin1Char('|') + Prompt);
            // The value is set even when it is empty, and the result is then false, which the
            // engine sees as a cancelled question.
            Value = Reason;
            return !Reason.isEmpty();
        };
        // Takes over the handler for changed items and so has to keep Notices itself. For a print
        // request Data is the path of the report; the file is written before the handler returns,
        // because the engine needs it for the mail.
        ItemChangedHandler = [this](QObject*, TKLItemType T, TKLItemChangedState S, const QString& K, const QString& Data) {
            Notices.push_back({T, S, K});
            if (T != klitPrintProjects)
                return;
            Printed.push_back(Data);
            if (PrintWrites) {
                // A few bytes are enough: the tests ask whether the file exists and what it is
                // called, not what is in it.
                QFile F(Data);
                if (F.open(QIODevice::WriteOnly))
                    F.write("%PDF-1.4\n");
            }
        };
        SendReportEmailHook = [this](const QString& A, const QString& R, const QString& S, const QString& B, bool) {
            Mails.push_back({A, R, S, B, QFileInfo::exists(A)});
            return true;
        };
        // A message with only OK (an error, a note) is answered with OK.
        DialogResponder = [this](TdzTaskDialog& D, const QString& Key) {
            QString Content = D.Content;
            while (Content.endsWith(QStringLiteral("\r\n")))
                Content.chop(2);
            Dialogs.push_back({D.Instruction, Content, Key, {}});
            return D.FindButton(Answer) || D.Buttons().empty() ? Answer : D.Buttons().front().Code;
        };
        UserRights.Clear();
        UserRights.Add(QLatin1String(RightState) + QLatin1Char('='));
        UserRights.Add(QLatin1String(KLProjectStateRightProgress) + QLatin1Char('='));
        // Off, so that pausing or cancelling a project asks for no reason. Tests that leave Reason
        // empty depend on this, since the hook would cancel the change; the tests of history and
        // reason switch it on.
        Configuration->SystemHistory = false;
        Configuration->OutputEmailtext.clear();
        // Every reading of the clock moves it on a second, so rows keep their order.
        SetNowOverride([this] { return Clock += 1.0 / 86400; });
    }
    void TearDown() override
    {
        // The hooks capture this and have to go before the fixture does.
        KLInputQueryHook = nullptr;
        SendReportEmailHook = nullptr;
        UserRights.Clear();
        GlobalProjectList = nullptr;
        EngineTest::TearDown();
    }

    // Reads the whole table, for all projects, which is why tests that run in rounds empty it
    // first. The order is reliable only because each reading of the clock in SetUp moves it on a
    // second; rows with the same time could come back in any order.
    std::vector<TLogRow> LogRows()
    {
        std::vector<TLogRow> Rows;
        auto D = OpenSQL(QStringLiteral("select project_nr, state, progress from projectprogress order by itemdate"), false, Conn.get());
        for (; !D->Eof(); D->Next())
            Rows.push_back({D->Fields(0)->AsString(), D->Fields(1)->AsInteger(), D->Fields(2)->AsInteger()});
        return Rows;
    }
    int DbState(const QString& Nr) { return Int(QStringLiteral("select state from projects where project_nr = ?"), {Nr}); }
    // Sorted by the time of the change, so like LogRows it needs the clock that moves on with
    // every reading.
    QStringList HistoryTexts(const QString& Nr)
    {
        QStringList L;
        auto D = OpenSQL(QStringLiteral("select text from history where project_nr = ? order by lastchange"), false, Conn.get(), {Nr});
        for (; !D->Eof(); D->Next())
            L << D->Fields(0)->AsString();
        return L;
    }
    // Columns goes into the statement as it stands, so the caller writes complete assignments with
    // their quotes.
    void SetNotify(const QString& Nr, const char* Columns)
    {
        Exec(QStringLiteral("update projects set %1 where project_nr = ?").arg(QLatin1String(Columns)), {Nr});
    }
};

TEST_P(ProjectStateTest, FinishingRaisesAStartedProgressTo100AndLogsItFirst)
{
    Configuration->SystemHistory = true;
    struct Case { int Progress; std::vector<int> LoggedProgress; int After; };
    // A progress of 0 stays 0 and gives one row. A progress of 30 goes to 100 and gives two rows,
    // one for the progress and one for the state. Both already show the finished state and 100.
    for (const Case& C : {Case{0, {0}, 0}, Case{30, {100, 100}, 100}}) {
        SCOPED_TRACE(C.Progress);
        const QString Nr = MakeProject({.Name = QStringLiteral("Fertig%1").arg(C.Progress)});
        Exec(QStringLiteral("update projects set progress = ? where project_nr = ?"), {C.Progress, Nr});
        // The project of the first round stays in the database, so its log rows have to go before
        // the second is counted.
        Exec(QStringLiteral("delete from projectprogress"));
        ASSERT_TRUE(Load());
        // Starts a recording, so that the test can see the change of state ending it.
        SetActiveProject(Nr);
        ASSERT_EQ(OpenStamps(), 1);
        Clock += 0.5 / 24;
        Alerts.clear();
        P(Nr)->SetState(psFinished);

        EXPECT_EQ(PL->ActiveProject(), nullptr) << "the recording stops";
        EXPECT_EQ(OpenStamps(), 0);
        EXPECT_EQ(DbState(Nr), psFinished);
        EXPECT_EQ(P(Nr)->Progress(), C.After);
        EXPECT_EQ(Int(QStringLiteral("select progress from projects where project_nr = ?"), {Nr}), C.After);
        const auto Rows = LogRows();
        ASSERT_EQ(Rows.size(), C.LoggedProgress.size());
        for (size_t i = 0; i < Rows.size(); ++i)
            EXPECT_EQ(Rows[i], (TLogRow{Nr, psFinished, C.LoggedProgress[i]}));
        QStringList History{QStringLiteral("Projekt abgeschlossen")};
        // The progress entry stands before the one for the state, since the progress is raised
        // first. At progress 0 there is no such entry.
        if (C.Progress > 0)
            History.prepend(QStringLiteral("Projektfortschritt: 100%"));
        EXPECT_EQ(HistoryTexts(Nr), History);
        // The history is switched on here, which makes pausing ask for a reason; finishing still
        // must not ask.
        EXPECT_TRUE(ReasonCaptions.empty()) << "no reason for finishing";
        ASSERT_FALSE(Alerts.empty());
        EXPECT_EQ(Alerts.back().Text, QStringLiteral("Projekt \"%1\" abgeschlossen").arg(P(Nr)->FullProjectname()));
    }
}

// Pausing a main project with three sub-projects, one cancelled; cancelling it.
TEST_P(ProjectStateTest, TheMainProjectsStateGoesToItsLiveSubprojects)
{
    struct Case { const char* Name; bool ByKey; TProjectState To; int MainRows, SubRows; };
    const Case Cases[] = {{"pause, loaded", false, psPaused, 2, 1}, {"pause, by key", true, psPaused, 2, 1},
                          // Loaded sub-projects change from running in memory and log it; by key the
                          // query after the update finds none that is not cancelled.
                          {"cancel, loaded", false, psCancled, 1, 1}, {"cancel, by key", true, psCancled, 1, 0}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Exec(QStringLiteral("delete from projectprogress"));
        const QString Main = MakeProject({.Name = QStringLiteral("Haupt")});
        std::vector<QString> Subs;
        // The third sub-project is cancelled from the start. It must keep that state and get no
        // log row, also when the main project is only paused.
        for (int i = 0; i < 3; ++i)
            Subs.push_back(MakeProject({.Name = QStringLiteral("Unter%1").arg(i), .State = i == 2 ? psCancled : psRunning,
                                        .Parent = Main, .SubOrder = i + 1}));
        ASSERT_TRUE(Load());
        if (C.ByKey)
            EXPECT_TRUE(ChangeProjectState(Main, psRunning, C.To));
        else
            P(Main)->SetState(C.To);

        EXPECT_EQ(DbState(Main), C.To);
        EXPECT_EQ(DbState(Subs[0]), C.To);
        EXPECT_EQ(DbState(Subs[1]), C.To);
        EXPECT_EQ(DbState(Subs[2]), psCancled);
        const auto Rows = LogRows();
        auto Count = [&](const QString& Nr) { return int(std::count_if(Rows.begin(), Rows.end(), [&](const TLogRow& R) { return R.Project == Nr; })); };
        EXPECT_EQ(Count(Main), C.MainRows);
        EXPECT_EQ(Count(Subs[0]), C.SubRows);
        EXPECT_EQ(Count(Subs[1]), C.SubRows);
        EXPECT_EQ(Count(Subs[2]), 0);
        // The sum rules out rows for other projects: pausing gives 2 + 2 * 1 = 4, cancelling the
        // loaded project 1 + 2 * 1 = 3, cancelling by key 1 + 0 = 1.
        EXPECT_EQ(int(Rows.size()), C.MainRows + 2 * C.SubRows);
        for (const TLogRow& R : Rows)
            EXPECT_EQ(R.State, C.To);
        // Only the change on the loaded project is followed into memory; for the change by key the
        // database alone is checked.
        if (!C.ByKey) {
            EXPECT_EQ(P(Subs[0])->State(), C.To);
            EXPECT_EQ(P(Subs[2])->State(), psCancled);
        }
    }
}

// The next update of the state of project Nr fails once (a trigger that
// disarms itself; its flag table keeps the change on both databases).
void FailNextStateUpdate(ProjectStateTest& T, const QString& Nr)
{
    // The key is written into the trigger's text in both branches, because a trigger takes no
    // bound parameters.
    if (T.GetParam() == TestDbKind::SQLite) {
        T.Exec(QStringLiteral("create table failonce (n integer)"));
        T.Exec(QStringLiteral("insert into failonce values (1)"));
        // raise(fail) ends the statement with an error but keeps what it has changed so far. So
        // the row in failonce stays deleted and the next update gets through; with abort the
        // delete would be undone and the trigger would fail for ever.
        T.Exec(QStringLiteral("create trigger failstate before update of state on projects when new.project_nr = '%1' and (select count(*) from failonce) > 0 "
                              "begin delete from failonce; select raise(fail, 'kaputt'); end").arg(Nr));
    } else {
        // MyISAM knows no transactions, so the delete from this table stays when the failed update
        // is rolled back.
        T.Exec(QStringLiteral("create table failonce (n int) engine=MyISAM"));
        T.Exec(QStringLiteral("insert into failonce values (1)"));
        // There is no trigger for a single column here, so the condition compares the old and new
        // state. Other updates of the project then do not use up the one failure.
        T.Exec(QStringLiteral("create trigger failstate before update on projects for each row begin "
                              "if new.project_nr = '%1' and new.state <> old.state and (select count(*) from failonce) > 0 then "
                              "delete from failonce; signal sqlstate '45000' set message_text = 'kaputt'; end if; end").arg(Nr));
    }
}

// A state that was not written is not passed on to the sub-projects.
TEST_P(ProjectStateTest, AFailedStateUpdateLeavesTheSubprojectsAlone)
{
    for (bool ByKey : {false, true}) {
        SCOPED_TRACE(ByKey);
        // Table and trigger are left over from the first round and would stop the second from
        // making them again.
        Exec(QStringLiteral("drop table if exists failonce"));
        Exec(QStringLiteral("drop trigger if exists failstate"));
        const QString Main = MakeProject({.Name = QStringLiteral("Haupt")});
        const QString Sub = MakeProject({.Name = QStringLiteral("Unter"), .Parent = Main});
        ASSERT_TRUE(Load());
        // Armed only after the projects are made and loaded, right before the change, so that
        // nothing else can set it off.
        FailNextStateUpdate(*this, Main);
        Dialogs.clear();
        if (ByKey)
            EXPECT_FALSE(ChangeProjectState(Main, psRunning, psPaused));
        else
            P(Main)->SetState(psPaused);
        EXPECT_FALSE(Dialogs.empty()) << "the failure is shown";
        // Without this check the test would also pass if the update had never been tried, since
        // the state would be running in that case too.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from failonce")), 0) << "the update was tried and failed";
        EXPECT_EQ(DbState(Main), psRunning);
        EXPECT_EQ(DbState(Sub), psRunning);
        EXPECT_EQ(P(Sub)->State(), psRunning);
        // A change that was not written may not be logged either, so the log row has to come after
        // the update.
        EXPECT_TRUE(LogRows().empty());
    }
}

TEST_P(ProjectStateTest, TheReasonGoesToTheHistoryAndCancellingItChangesNothing)
{
    Configuration->SystemHistory = true;
    const QString Nr = MakeProject({.Name = QStringLiteral("Grund")});
    ASSERT_TRUE(Load());
    for (bool ByKey : {false, true}) {
        SCOPED_TRACE(ByKey);
        // Each round starts a new recording. It is stopped before the reason is asked for, so
        // cancelling the question brings back the state but not the recording.
        SetActiveProject(Nr);
        Clock += 0.5 / 24;
        Reason.clear();
        ReasonCaptions.clear();
        if (ByKey)
            EXPECT_FALSE(ChangeProjectState(Nr, psRunning, psPaused));
        else
            P(Nr)->SetState(psPaused);
        ASSERT_EQ(ReasonCaptions.size(), 1u);
        EXPECT_EQ(ReasonCaptions[0], QStringLiteral("Projekt pausiert|Grund"));
        // The loaded project has to be put back as well; otherwise it would show paused while the
        // database says running.
        EXPECT_EQ(P(Nr)->State(), psRunning) << "the old state is back";
        EXPECT_EQ(DbState(Nr), psRunning);
        EXPECT_TRUE(LogRows().empty());
        EXPECT_TRUE(HistoryTexts(Nr).isEmpty());
        EXPECT_EQ(OpenStamps(), 0) << "the recording stays stopped";
    }
    Reason = QStringLiteral("Urlaub");
    P(Nr)->SetState(psPaused);
    EXPECT_EQ(DbState(Nr), psPaused);
    EXPECT_EQ(HistoryTexts(Nr), QStringList{QStringLiteral("Projekt pausiert\r\nGrund: Urlaub")});
    // The reason is still "Urlaub". The change by key builds the same kind of text as the loaded
    // project, with the reason on a second line.
    EXPECT_TRUE(ChangeProjectState(Nr, psPaused, psCancled));
    EXPECT_EQ(HistoryTexts(Nr).size(), 2);
    EXPECT_EQ(HistoryTexts(Nr).back(), QStringLiteral("Projekt abgebrochen\r\nGrund: Urlaub"));
    // The old and the new state passed in are equal, so the call gives false.
    EXPECT_FALSE(ChangeProjectState(Nr, psCancled, psCancled)) << "no change";
}

TEST_P(ProjectStateTest, WithoutTheRightNothingChanges)
{
    const QString Nr = MakeProject({.Name = QStringLiteral("Recht")});
    ASSERT_TRUE(Load());
    UserRights.Clear();
    P(Nr)->SetState(psPaused);
    EXPECT_FALSE(ChangeProjectState(Nr, psRunning, psPaused));
    P(Nr)->SetProgress(0);   // unchanged: the right is tested first
    EXPECT_FALSE(ChangeProjectProgress(Nr, 50));
    ASSERT_EQ(Dialogs.size(), 4u);
    // The calls above ran in this order, state twice and then progress twice, so the first two
    // messages are about the state and the others about the progress.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Dialogs[i].Instruction, QStringLiteral("Rechtesystem"));
        EXPECT_EQ(Dialogs[i].Content, i < 2 ? QStringLiteral("Sie haben nicht die Berechtigung den Projektstatus zu ändern")
                                            : QStringLiteral("Sie haben nicht die Berechtigung den Projektfortschritt zu ändern"));
    }
    EXPECT_EQ(DbState(Nr), psRunning);
    EXPECT_EQ(Int(QStringLiteral("select progress from projects where project_nr = ?"), {Nr}), 0);
    EXPECT_TRUE(LogRows().empty());
}

TEST_P(ProjectStateTest, OpenTasksAreClosedOrCancelledWithTheProject)
{
    const QString Done = MakeProject({.Name = QStringLiteral("Erledigt")});
    const QString Dropped = MakeProject({.Name = QStringLiteral("Verworfen")});
    // Two open tasks and one that is done. The done one must neither be counted in the question
    // nor be changed.
    for (const QString& Nr : {Done, Dropped}) {
        MakeTodo(Nr, 0, false, User, QStringLiteral("a"));
        MakeTodo(Nr, 0, false, User, QStringLiteral("b"));
        MakeTodo(Nr, 0, true, User, QStringLiteral("alt"));
    }
    ASSERT_TRUE(Load());
    Answer = tdrYes;
    P(Done)->SetState(psFinished);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Offene Aufgaben abschließen"));
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Sie haben noch 2 offene Aufgaben für das Projekt\r\n\r\n\"Erledigt\"\r\n\r\nWollen Sie diese ebenfalls auf erledigt setzen?"));
    // Finishing gives the open tasks a done date, whereas cancelling the project further down
    // cancels the tasks themselves.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from todo where project_nr = ? and donedate is null"), {Done}), 0);

    Dialogs.clear();
    EXPECT_TRUE(ChangeProjectState(Dropped, psRunning, psCancled));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_TRUE(Dialogs[0].Content.endsWith(QStringLiteral("\"Verworfen\"\r\n\r\nWollen Sie diese löschen?")));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from todo where project_nr = ? and storniert is not null"), {Dropped}), 2);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from todo where project_nr = ? and storniert is null"), {Dropped}), 1) << "a done task stays";
}

TEST_P(ProjectStateTest, ChangeProjectProgressLogsEveryCallAndSetsLastchange)
{
    Configuration->SystemHistory = true;
    // Paused, so that the log rows prove the project's real state is written next to the progress.
    const QString Nr = MakeProject({.Name = QStringLiteral("Fortschritt"), .State = psPaused});
    const TDateTime Old = EncodeDateTime(2020, 1, 1, 0, 0, 0, 0);
    // Set far back, so that any new date in lastchange is later.
    Exec(QStringLiteral("update projects set lastchange = ") + SQLDateTime(Old) + QStringLiteral(" where project_nr = ?"), {Nr});
    EXPECT_TRUE(ChangeProjectProgress(Nr, 40));
    // The same value once more is still written to the log and the history, unlike a state that
    // does not change, which is turned down.
    EXPECT_TRUE(ChangeProjectProgress(Nr, 40));
    EXPECT_FALSE(ChangeProjectProgress(QString(), 40));
    EXPECT_EQ(Int(QStringLiteral("select progress from projects where project_nr = ?"), {Nr}), 40);
    EXPECT_GT(Dt(QStringLiteral("select lastchange from projects where project_nr = ?"), {Nr}), Old);
    EXPECT_EQ(LogRows(), (std::vector<TLogRow>{{Nr, psPaused, 40}, {Nr, psPaused, 40}}));
    EXPECT_EQ(HistoryTexts(Nr), (QStringList{QStringLiteral("Projektfortschritt: 40%"), QStringLiteral("Projektfortschritt: 40%")}));
}

TEST_P(ProjectStateTest, TheStatusMailCarriesAReportFromATemporaryFolderThatIsRemoved)
{
    // The slash cannot stand in a file name and the dot looks like the start of an extension. The
    // last dot is the one in "2.0", so everything from there on is dropped and "Angebot 2"
    // remains.
    const QString Nr = MakeProject({.Name = QStringLiteral("Angebot 2.0/final")});
    // The two kinds of mail have different recipients, so the address shows which one was sent.
    SetNotify(Nr, "notifyonstatechange = 1, notifyonstatechangerecepients = 'chef@example.org', notifyonprogress = 1, notifyonprogressrecepients = 'team@example.org'");
    ASSERT_TRUE(Load());
    TProject* Pr = P(Nr);
    ASSERT_TRUE(Pr->NotifyOnStateChange);
    const QString N = Pr->FullProjectname();

    Reason = QStringLiteral("Urlaub");
    Configuration->SystemHistory = true;
    Pr->SetState(psPaused);
    ASSERT_EQ(Mails.size(), 1u);
    const TMail& M = Mails[0];
    EXPECT_TRUE(M.FileThere);
    const QFileInfo File(M.Attachment);
    EXPECT_EQ(File.fileName(), QStringLiteral("Angebot 2.pdf")) << "a valid name, cut at its last dot";
    EXPECT_TRUE(File.dir().dirName().startsWith(QStringLiteral("kelvo-report-")));
    // The folder no longer exists at this point. cleanPath works on the text alone, so it can
    // still take out the last part and leave the temporary folder.
    EXPECT_EQ(QDir::cleanPath(File.dir().absolutePath() + QStringLiteral("/..")), QDir::cleanPath(QDir::tempPath()));
    EXPECT_FALSE(File.dir().exists()) << "the folder is removed after sending";
    EXPECT_EQ(M.Recipients, QStringLiteral("chef@example.org"));
    // The space at the end belongs to the subject. With a progress above 0, "bei 40% " follows
    // there, as in the mails below.
    const QString Subject = QStringLiteral("Kelvo: Projekt \"%1\" pausiert ").arg(N);
    EXPECT_EQ(M.Subject, Subject) << "no \"bei\" at progress 0";
    EXPECT_EQ(M.Body, Subject + QStringLiteral("\r\n\r\nMitarbeiter: ") + PL->UsernameFull() + QStringLiteral("\r\nGrund: \tUrlaub\r\n"));
    ASSERT_EQ(Printed.size(), 1u);
    EXPECT_EQ(Printed[0], M.Attachment);

    // The progress mail, by key: the subject with "bei", the logged-in user named.
    Mails.clear();
    // With a text of its own, the mail replaces the placeholder with the details and does not
    // begin with the subject. The placeholder works in small letters here and in capitals in the
    // next test.
    Exec(QStringLiteral("update projects set notifyonprogresstext = 'Stand: %text%' where project_nr = ?"), {Nr});
    EXPECT_TRUE(ChangeProjectProgress(Nr, 40));
    ASSERT_EQ(Mails.size(), 1u);
    EXPECT_EQ(Mails[0].Recipients, QStringLiteral("team@example.org"));
    EXPECT_EQ(Mails[0].Subject, QStringLiteral("Kelvo: Projekt \"%1\" pausiert bei 40% ").arg(GetProjectCaption(Nr, true, true)));
    EXPECT_EQ(Mails[0].Body, QStringLiteral("Stand: Mitarbeiter: ") + CurrentUserName + QStringLiteral("\r\n"));

    // The loaded project's progress mail.
    Mails.clear();
    Pr->SetProgress(70);
    ASSERT_EQ(Mails.size(), 1u);
    EXPECT_EQ(Mails[0].Recipients, QStringLiteral("team@example.org"));
    EXPECT_EQ(Mails[0].Subject, QStringLiteral("Kelvo: Projekt \"%1\" pausiert bei 70% ").arg(N));
    EXPECT_TRUE(Mails[0].FileThere);
    EXPECT_FALSE(QFileInfo::exists(Mails[0].Attachment));

    // No report file, no mail; a finished project sends no progress mail.
    Mails.clear();
    PrintWrites = false;
    // The progress is still written and the call succeeds; a missing report holds back only the
    // mail.
    EXPECT_TRUE(ChangeProjectProgress(Nr, 50));
    EXPECT_TRUE(Mails.empty());
    PrintWrites = true;
    // Written by SQL, so that no change of state runs that could send a mail of its own.
    Exec(QStringLiteral("update projects set state = 3 where project_nr = ?"), {Nr});
    EXPECT_TRUE(ChangeProjectProgress(Nr, 60));
    EXPECT_TRUE(Mails.empty());
}

TEST_P(ProjectStateTest, ASubprojectsMailFallsBackToItsMainProjectsQuickReport)
{
    const QString Main = MakeProject({.Name = QStringLiteral("Haupt")});
    const QString Sub = MakeProject({.Name = QStringLiteral("Unter"), .Parent = Main});
    // Only the main project gets recipients and a text; the sub-project has neither and has to
    // look there.
    SetNotify(Main, "notifyonquickreportrecepients = 'haupt@example.org', notifyonquickreporttext = 'Kurz: %TEXT%'");
    ASSERT_TRUE(Load());
    // The path is made up and the mail goes out all the same: sending does not test for the file,
    // so that check has to come earlier, where the report is printed.
    ASSERT_TRUE(P(Sub)->SendStatusEmail(QStringLiteral("/nicht/da.pdf"), QString(), QString(), QString(), true));
    ASSERT_EQ(Mails.size(), 1u);
    EXPECT_EQ(Mails[0].Recipients, QStringLiteral("haupt@example.org"));
    EXPECT_TRUE(Mails[0].Body.startsWith(QStringLiteral("Kurz: Mitarbeiter: ")));
    // By key both fall back only together.
    ASSERT_TRUE(SendProjectStatusEmail(Sub, QStringLiteral("/nicht/da.pdf"), QString(), QStringLiteral("Eigen %TEXT%"), QString(), true));
    // The recipients were missing and are taken from the main project, while the text that was
    // passed in is kept.
    EXPECT_EQ(Mails[1].Recipients, QStringLiteral("haupt@example.org"));
    EXPECT_TRUE(Mails[1].Body.startsWith(QStringLiteral("Eigen Mitarbeiter: ")));
    ASSERT_TRUE(SendProjectStatusEmail(Sub, QStringLiteral("/nicht/da.pdf"), QStringLiteral("x@example.org"), QString(), QString(), true));
    // With recipients given, the main project is not asked for its text either: the body starts
    // with the subject and not with "Kurz:".
    EXPECT_EQ(Mails[2].Recipients, QStringLiteral("x@example.org"));
    EXPECT_TRUE(Mails[2].Body.startsWith(Mails[2].Subject + QStringLiteral("\r\n\r\nMitarbeiter: ")));
}

KL_INSTANTIATE_DB_TESTS(ProjectStateTest);

} // namespace
