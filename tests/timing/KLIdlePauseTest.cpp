// The idle handler on a real database with the fake clock and an injected
// idle time: the idle pause and its resume, the scheduled pause with and
// without its question, and the notice of a clock set back.
#include "EngineFixture.h"

#include "timing/KLIdlePause.h"

#include "base/dzSystemInfo.h"

using namespace kl;
using namespace kl::test;

namespace {

// Each test drives the idle handler by hand: it moves the fake clock, sets IdleSeconds, calls
// Idle() for a single pass and then checks project mode, stamps and dialogs. The handler is given
// callbacks that read and change the fields here, so a test flips Suspended or SysTimeChanged and
// counts the calls in Closed. Its pause callback switches the mode of the real project list, which
// writes stamps to the test database. Questions are answered by whatever Answer holds at that
// moment, so it has to be set before the pass.
class IdlePauseTest : public EngineTest {
public:
    qint64 IdleSeconds = 0;
    bool SysTimeChanged = false;
    bool Suspended = false;
    int Closed = 0;
    int Statuses = 0;
    std::unique_ptr<TIdlePause> Handler;
    // Configuration is shared with other tests, so SetUp copies the settings changed here and
    // TearDown writes them back.
    struct {
        bool UseIdlePause = false, ActionAutoPauseActive = false, ActionAutoPauseAsk = false;
        int UseIdlePauseMinutes = 0;
        TDateTime ActionAutoPauseFrom = 0, ActionAutoPauseTill = 0;
    } Saved;

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Saved.UseIdlePause = Configuration->UseIdlePause;
        Saved.UseIdlePauseMinutes = Configuration->UseIdlePauseMinutes;
        Saved.ActionAutoPauseActive = Configuration->ActionAutoPauseActive;
        Saved.ActionAutoPauseAsk = Configuration->ActionAutoPauseAsk;
        Saved.ActionAutoPauseFrom = Configuration->ActionAutoPauseFrom;
        Saved.ActionAutoPauseTill = Configuration->ActionAutoPauseTill;
        // Both kinds of pause start switched off, so a test sees only the one it turns on,
        // whatever the loaded settings say.
        Configuration->UseIdlePause = false;
        Configuration->ActionAutoPauseActive = false;
        IdleSecondsSource = [this] { return IdleSeconds; };
        GlobalProjectList = PL.get();
        TIdlePauseWindow W;
        W.ProjectManagerExists = [] { return true; };
        // What the project manager's pause actions do.
        W.PauseAction = [this](bool Idle) {
            // This is a toggle: out of any pause it goes back to pmProject, and out of pmProject
            // it pauses, but only with an active project. Idle merely chooses between pmPauseIdle
            // and pmPause on the way in. A surplus call therefore undoes the one before it.
            if (PL->ProjectMode() != TProjectMode::pmProject)
                PL->SetProjectMode(TProjectMode::pmProject);
            else if (PL->ActiveProject())
                PL->SetProjectMode(Idle ? TProjectMode::pmPauseIdle : TProjectMode::pmPause);
        };
        W.DisplayStatus = [this] { ++Statuses; };
        W.Suspended = [this] { return Suspended; };
        W.SysTimeChanged = [this] { return SysTimeChanged; };
        W.ResetSysTimeChanged = [this] { SysTimeChanged = false; };
        W.CloseProgram = [this] { ++Closed; };
        Handler = std::make_unique<TIdlePause>(W);
    }
    void TearDown() override
    {
        // The injected source captures this fixture, so it must be replaced before the fixture is
        // destroyed.
        IdleSecondsSource = [] { return GetIdleSeconds(); };
        // This is a plain pointer to the list PL owns, so it is cleared before the base class
        // takes its state down.
        GlobalProjectList = nullptr;
        if (Configuration) {
            Configuration->UseIdlePause = Saved.UseIdlePause;
            Configuration->UseIdlePauseMinutes = Saved.UseIdlePauseMinutes;
            Configuration->ActionAutoPauseActive = Saved.ActionAutoPauseActive;
            Configuration->ActionAutoPauseAsk = Saved.ActionAutoPauseAsk;
            Configuration->ActionAutoPauseFrom = Saved.ActionAutoPauseFrom;
            Configuration->ActionAutoPauseTill = Saved.ActionAutoPauseTill;
        }
        EngineTest::TearDown();
    }
    void Idle() { Handler->ApplicationEventsIdle(); }
    // Sets a daily window from 12:00 to 13:00. Both values are times of day without a date, so the
    // same window applies on whichever day the clock shows.
    void Schedule(bool Ask)
    {
        Configuration->ActionAutoPauseActive = true;
        Configuration->ActionAutoPauseAsk = Ask;
        Configuration->ActionAutoPauseFrom = EncodeTime(12, 0, 0, 0);
        Configuration->ActionAutoPauseTill = EncodeTime(13, 0, 0, 0);
    }
    TDateTime LastTill(const QString& Nr)
    {
        return Dt(QStringLiteral("select max(tilltime) from times where project_nr = ? and storniert is null"), {Nr});
    }
};

TEST_P(IdlePauseTest, PausesAtTheLastInputAndResumesOnInput)
{
    Configuration->UseIdlePause = true;
    Configuration->UseIdlePauseMinutes = 10;
    const QString A = MakeProject({.Name = "Alpha"});
    ASSERT_TRUE(Load());
    At(8, 0);
    SetActiveProject(A);
    ASSERT_EQ(PL->ActiveProject(), P(A));

    // Exactly ten minutes is not yet idle.
    At(8, 30, 0);
    IdleSeconds = 600;
    Idle();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmProject);

    At(8, 30, 1);
    // The limit is 10 * 60 = 600 seconds and must be exceeded: 600 left the project running, 601
    // pauses it. Counting back, 8:30:01 less 601 seconds is 8:20:00, which leaves 20 minutes since
    // the start at 8:00.
    IdleSeconds = 601;
    Idle();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmPauseIdle);
    EXPECT_EQ(OpenStamps(), 0);
    // The last input came at 8:20:00: the idle minutes are not booked.
    EXPECT_EQ(StampMinutes(A), 20);
    EXPECT_EQ(FormatDateTime("hh:nn", LastTill(A)), "08:20");
    EXPECT_FALSE(Handler->NoEvents);

    // Still idle: nothing more.
    At(8, 40);
    // Since PauseAction toggles, calling it again in this pass would resume the project although
    // nobody is there.
    IdleSeconds = 1200;
    Idle();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmPauseIdle);

    At(8, 45);
    // Zero idle seconds stand for fresh input. The handler alone resumes, and the stamp reopens on
    // the project that was active before.
    IdleSeconds = 0;
    Idle();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmProject);
    EXPECT_EQ(OpenStampProject(), A);
    EXPECT_EQ(PL->ActiveProject(), P(A));
    ExpectTotalsMatchStamps();
}

TEST_P(IdlePauseTest, LastInputBeforeTheStartEndsTheStampAtItsStart)
{
    Configuration->UseIdlePause = true;
    Configuration->UseIdlePauseMinutes = 10;
    const QString A = MakeProject({.Name = "Alpha"});
    ASSERT_TRUE(Load());
    At(8, 25);
    SetActiveProject(A);
    At(8, 36);
    IdleSeconds = 3600;  // no input since 7:36, before the stamp began
    Idle();
    // Ending the stamp at the last input would put its end at 7:36, 49 minutes before its start at
    // 8:25. The end is held at the start instead, which leaves a stamp of zero length.
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmPauseIdle);
    EXPECT_EQ(OpenStamps(), 0);
    EXPECT_EQ(Stamps(A), 0);  // a stamp of no minutes is not kept
    ExpectTotalsMatchStamps();
}

TEST_P(IdlePauseTest, NeverIdlePausedWhenOffOrForANoIdleProject)
{
    const QString A = MakeProject({.Name = "Alpha"});
    const QString B = MakeProject({.Name = "Beta"});
    // The flag is written before Load(), because that is when the project objects are filled from
    // the database.
    Exec(QStringLiteral("update projects set NoIdlePause = 1 where project_nr = ?"), {B});
    ASSERT_TRUE(Load());
    ASSERT_TRUE(P(B)->NoIdlePause);
    At(8, 0);
    SetActiveProject(A);
    At(9, 0);
    // An hour is far above the ten-minute limit set below and stays in force for the whole test,
    // so in each step a different condition alone holds the pause back.
    IdleSeconds = 3600;
    Idle();  // the idle pause is off
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmProject);

    Configuration->UseIdlePause = true;
    Configuration->UseIdlePauseMinutes = 10;
    SetActiveProject(B);
    At(10, 0);
    Idle();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmProject);
    EXPECT_EQ(OpenStampProject(), B);

    // Nothing at all while suspended.
    SetActiveProject(A);
    // The idle pause is on and Alpha has no exemption, so only Suspended can stop the handler
    // here.
    Suspended = true;
    At(11, 0);
    Idle();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmProject);
    EXPECT_EQ(OpenStampProject(), A);
}

TEST_P(IdlePauseTest, ScheduledPauseWithoutQuestion)
{
    Schedule(false);
    const QString A = MakeProject({.Name = "Alpha"});
    ASSERT_TRUE(Load());
    At(11, 0);
    SetActiveProject(A);
    At(11, 59, 59);
    Idle();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmProject);

    At(12, 0);
    Idle();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmPause);
    EXPECT_TRUE(PL->AutoPauseActive);
    EXPECT_EQ(StampMinutes(A), 60);
    // No idle pause check during the scheduled one, and no resume before its end.
    Configuration->UseIdlePause = true;
    // Zero idle seconds would end an idle pause at once. The scheduled pause must not react to it
    // and lasts through 13:00:00 itself, ending one second later.
    IdleSeconds = 0;
    At(13, 0, 0);
    Idle();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmPause);

    At(13, 0, 1);
    Idle();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmProject);
    EXPECT_FALSE(PL->AutoPauseActive);
    EXPECT_EQ(PL->ActiveProject(), P(A));
    EXPECT_EQ(OpenStampProject(), A);
    EXPECT_TRUE(Dialogs.empty());
    ExpectTotalsMatchStamps();
}

TEST_P(IdlePauseTest, ScheduledPauseBeginsAtItsMinuteNotHalfASecondBefore)
{
    Configuration->ActionAutoPauseActive = true;
    Configuration->ActionAutoPauseAsk = false;
    Configuration->ActionAutoPauseFrom = EncodeTime(0, 58, 0, 0);
    Configuration->ActionAutoPauseTill = EncodeTime(1, 0, 0, 0);
    const QString A = MakeProject({.Name = "Alpha"});
    ASSERT_TRUE(Load());
    At(0, 54);
    SetActiveProject(A);
    // Rounded to the nearest second, 0:57:59.500 would become 0:58:00 and start the pause too
    // early, so the fraction has to be dropped. The clock is set directly to get the half second
    // in.
    Clock = DateOf(Clock) + EncodeTime(0, 57, 59, 500);
    Idle();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmProject);
    At(0, 58);
    Idle();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmPause);
    EXPECT_EQ(LastTill(A), DateOf(Clock) + EncodeTime(0, 58, 0, 0));
    EXPECT_EQ(StampMinutes(A), 4);
    // And it ends only after its last second.
    Clock = DateOf(Clock) + EncodeTime(1, 0, 0, 600);
    // The same holds at the end: 1:00:00.600 still counts as 1:00:00, which belongs to the pause,
    // and not as 1:00:01.
    Idle();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmPause);
    At(1, 0, 1);
    Idle();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmProject);
    ExpectTotalsMatchStamps();
}

TEST_P(IdlePauseTest, ScheduledPauseDeclinedUntilTheNextDay)
{
    Schedule(true);
    const QString A = MakeProject({.Name = "Alpha"});
    ASSERT_TRUE(Load());
    At(2026, 6, 15, 11, 0);
    SetActiveProject(A);
    Answer = tdrNo;
    At(12, 0);
    Idle();
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, "Zeitgesteuerte Pause aktivieren");
    EXPECT_EQ(Dialogs[0].Content,
              "Es ist jetzt 12:00 Uhr.\r\rWollen Sie die eingeplante zeitgesteuerte Pause (12:00 - 13:00) nun aktivieren?");
    EXPECT_EQ(Dialogs[0].DontShowKey, "{544A9105-2746-4225-B62B-02036DB73DFD}");
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmProject);
    At(12, 30);
    // 12:30 is still inside the window, yet no second dialog appears: a No to the start question
    // holds for the rest of that day.
    Idle();
    EXPECT_EQ(Dialogs.size(), 1u);

    // The next day it is offered again; Yes pauses, and the end is asked too.
    At(2026, 6, 16, 12, 0);
    Answer = tdrYes;
    Idle();
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmPause);
    At(13, 5);
    Answer = tdrNo;
    // Unlike the start, a No to the end question is not remembered. The pause goes on, and the
    // next pass asks again even though the clock has not moved, which makes the fourth dialog.
    Idle();
    ASSERT_EQ(Dialogs.size(), 3u);
    EXPECT_EQ(Dialogs[2].Instruction, "Zeitgesteuerte Pause beenden");
    EXPECT_EQ(Dialogs[2].DontShowKey, "{97FF990F-DF0E-4137-9BA9-DEC3646A5CFF}");
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmPause);
    Answer = tdrYes;
    Idle();
    EXPECT_EQ(Dialogs.size(), 4u);
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmProject);
    EXPECT_EQ(OpenStampProject(), A);
}

TEST_P(IdlePauseTest, ManualPauseIsLeftAlone)
{
    Schedule(false);
    const QString A = MakeProject({.Name = "Alpha"});
    ASSERT_TRUE(Load());
    At(11, 0);
    SetActiveProject(A);
    At(11, 50);
    // The user's own pause is already running when the window opens at 12:00. The handler must not
    // take it over, because AutoPauseActive would then let it resume the project after 13:00.
    PL->Pause(false);
    At(12, 0);
    Idle();
    At(13, 1);
    Idle();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmPause);
    EXPECT_FALSE(PL->AutoPauseActive);
    EXPECT_EQ(OpenStamps(), 0);
    EXPECT_TRUE(Dialogs.empty());
}

TEST_P(IdlePauseTest, ClockSetBackAsksOnce)
{
    SysTimeChanged = true;
    Answer = tdrNo;
    Idle();
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, "Systemzeit geändert");
    EXPECT_EQ(Closed, 0);
    // The handler clears the flag through ResetSysTimeChanged even when the answer is No.
    // Otherwise every later pass would ask again.
    EXPECT_FALSE(SysTimeChanged);
    Idle();
    EXPECT_EQ(Dialogs.size(), 1u);

    SysTimeChanged = true;
    Answer = tdrYes;
    Idle();
    // Closed was 0 after the No, so the single call to CloseProgram comes from this Yes.
    EXPECT_EQ(Closed, 1);
    EXPECT_FALSE(Handler->NoEvents);
}

INSTANTIATE_TEST_SUITE_P(Db, IdlePauseTest, testing::Values(TestDbKind::SQLite, TestDbKind::MySQL), DbKindName);

} // namespace
