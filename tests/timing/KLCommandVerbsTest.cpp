// The command-line verbs against the engine on a real database, with the
// lines lower-cased as the single-instance channel relays them.
#include "EngineFixture.h"

#include "timing/KLCommandVerbs.h"

using namespace kl;
using namespace kl::test;

namespace {

// Feeds command lines to KommandozeileAuswerten and checks what they set off. Verbs for the
// program's own actions end in callbacks, which the fixture replaces with recorders that write to
// Ran; verbs that start, stop or pause a project act on the engine and are checked through its
// state and stamps. The callbacks and the project list are globals, so SetUp fills them before a
// line is run and TearDown clears them.
class CommandVerbsTest : public EngineTest {
public:
    QStringList Ran;
    QString A, B;

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GlobalProjectList = PL.get();
        // The returned closure keeps only the pointer to the name, which is fine for string
        // literals as they live as long as the program.
        auto Note = [this](const char* Name) { return [this, Name] { Ran << QLatin1String(Name); }; };
        CommandVerbActions = {};
        CommandVerbActions.Pause = Note("pause");
        CommandVerbActions.Quit = Note("quit");
        CommandVerbActions.Statistics = Note("statistic");
        CommandVerbActions.CreateLinks = [this](bool AndQuit) { Ran << (AndQuit ? "links+quit" : "links"); };
        CommandVerbActions.Backup = Note("backup");
        CommandVerbActions.Synchronise = Note("sync");
        CommandVerbActions.LateEntry = Note("late");
        CommandVerbActions.NewProject = Note("project");
        CommandVerbActions.NewHistory = Note("history");
        CommandVerbActions.NewTask = Note("task");
        A = MakeProject({.Name = "Alpha"});
        B = MakeProject({.Name = "Beta"});
        // Written before Load(), so the engine has the number when a line names the project by it.
        Exec(QStringLiteral("update projects set projectnumber = '4711' where project_nr = ?"), {A});
        ASSERT_TRUE(Load());
    }
    void TearDown() override
    {
        // The recorders hold a pointer to this fixture and GlobalProjectList points into PL, so
        // both are cleared before the base class tears down.
        CommandVerbActions = {};
        GlobalProjectList = nullptr;
        EngineTest::TearDown();
    }
    // Lower-cases the values too, so project names and keys reach the parser in another case than
    // the database may hold them.
    void Verb(const QString& Line) { KommandozeileAuswerten(QStringLiteral("/usr/bin/kelvo ") + Line.toLower()); }
};

TEST_P(CommandVerbsTest, ActionVerbsRunTheFirstMatchOnly)
{
    struct Case { const char* Line; const char* Ran; };
    // Several verbs begin like others: "-statistic" and "-sync" like "-s", "-createlinkandquit"
    // like "-createlink". The list compared has one entry, so a second action would fail the case.
    // The first match goes by the order of the verbs, not of the line: "-backup -statistic" runs
    // the statistic.
    for (const Case& C : {Case{"-p", "pause"}, Case{"-q", "quit"}, Case{"/quit", "quit"}, Case{"-s", "statistic"},
                          Case{"-statistic", "statistic"}, Case{"-createlink", "links"},
                          Case{"-createlinkandquit", "links+quit"}, Case{"-backup", "backup"},
                          Case{"-sync", "sync"}, Case{"-timestamp_new", "late"}, Case{"-project_new", "project"},
                          Case{"-history_new", "history"}, Case{"-task_new", "task"},
                          Case{"-p -q -backup", "pause"}, Case{"-backup -statistic", "statistic"}}) {
        Ran.clear();
        Verb(QString::fromLatin1(C.Line));
        EXPECT_EQ(Ran, QStringList{QString::fromLatin1(C.Ran)}) << C.Line;
    }
    Ran.clear();
    Verb(QStringLiteral("-u3halt"));
    Verb(QStringLiteral("-nothing"));
    EXPECT_TRUE(Ran.isEmpty());
    EXPECT_EQ(PL->ActiveProject(), nullptr);
}

TEST_P(CommandVerbsTest, StartStopAndPauseByProject)
{
    Verb(QStringLiteral("-cmd=0 -projectnumber=4711"));
    EXPECT_EQ(PL->ActiveProject(), P(A));
    EXPECT_EQ(OpenStampProject(), A);

    // Another project named: nothing happens.
    Verb(QStringLiteral("-stop -projectname=Beta"));
    EXPECT_EQ(PL->ActiveProject(), P(A));
    // An unknown project: nothing either.
    Verb(QStringLiteral("-start -projectname=Gamma"));
    Verb(QStringLiteral("-cmd=1 -project_nr={00000000-0000-4000-8000-00000000abcd}"));
    EXPECT_EQ(PL->ActiveProject(), P(A));

    // By name (lower-cased), by key; "start" wins over "cmd=1".
    At(8, 10);
    Verb(QStringLiteral("-cmd=1 -start -projectname=BETA"));
    EXPECT_EQ(PL->ActiveProject(), P(B));
    At(8, 20);
    Verb(QStringLiteral("-start -project_nr=") + A);
    EXPECT_EQ(PL->ActiveProject(), P(A));

    // Pause naming the running project, then stop without any project.
    At(8, 30);
    // A pause that names a project goes to the engine; the Pause callback is not used, as the
    // empty Ran at the end shows.
    Verb(QStringLiteral("-cmd=2 -project_nr=") + A);
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmPause);
    EXPECT_EQ(OpenStamps(), 0);
    SetActiveProject(B);
    At(8, 40);
    Verb(QStringLiteral("-stop"));
    EXPECT_EQ(PL->ActiveProject(), nullptr);
    EXPECT_EQ(OpenStamps(), 0);
    // A ran from 08:00 to 08:10 and from 08:20 to 08:30, B from 08:10 to 08:20 and from 08:30 to
    // 08:40, which gives 20 minutes each.
    EXPECT_EQ(StampMinutes(A), 20);
    EXPECT_EQ(StampMinutes(B), 20);
    ExpectTotalsMatchStamps();
    EXPECT_TRUE(Ran.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Db, CommandVerbsTest, testing::Values(TestDbKind::SQLite, TestDbKind::MySQL), DbKindName);

} // namespace
