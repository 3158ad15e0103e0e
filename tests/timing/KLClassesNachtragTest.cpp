// Late entry on a real database: what the stamp holds, both totals raised
// with it, and the refusals that write nothing.
#include "EngineFixture.h"

#include "timing/KLTimestampOps.h"

#include "core/KLSysConfiguration.h"

using namespace kl;
using namespace kl::test;

namespace {

// The first right permits late entries at all. The second is needed on top of it to enter time for
// another employee.
const char* const RightLateEntry = "{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}";
const char* const RightChangeOthers = "{EC8B5999-0B3F-4977-A0D3-775F32B126EF}";

// Gives each test one assigned project, "Alpha", the late-entry right and no limit on how far back
// an entry may lie. Rights, configuration and the admin flag are globals, so they are set before
// and reset after each test.
class NachtragTest : public EngineTest {
public:
    QString Prj;
    TSysConfiguration SavedSys;

    void SetUp() override
    {
        EngineTest::SetUp();
        // A failed assertion or a skip in the base class only leaves the base SetUp. Without this
        // check the lines below would work on a database that was not set up.
        if (HasFatalFailure() || IsSkipped())
            return;
        Prj = MakeProject({.Name = QStringLiteral("Alpha")});
        // MakeProject writes to the database; Load brings the project into the engine, where
        // Project() looks for it.
        ASSERT_TRUE(Load());
        Grant({RightLateEntry});
        // The range is stored but switched off, so a test has only to set the flag to get the
        // limit of seven days.
        SysConfiguration.ManualEntryRangeActive = false;
        SysConfiguration.ManualEntryRange = 7;
        // An administrator is exempt from the day range, which would hide that refusal.
        CurrentUserIsAdmin = false;
    }
    void TearDown() override
    {
        UserRights.Clear();
        CurrentUserIsAdmin = false;
        SysConfiguration.ManualEntryRangeActive = false;
        SysConfiguration.ManualEntryRange = 0;
        EngineTest::TearDown();
    }
    // Replaces all rights instead of adding to them: Grant({}) takes everything away. Each right
    // is held as a line "key=".
    void Grant(std::initializer_list<const char*> Rights)
    {
        UserRights.Clear();
        for (const char* R : Rights)
            UserRights.Add(QLatin1String(R) + QLatin1Char('='));
    }
    // Time can only be entered for employees assigned to the project. The assignment starts at 0
    // minutes, so OtherTotal shows exactly what the test booked.
    void AssignOther()
    {
        Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) values (?, ?, ?, 0, 1, 0)"),
             {NewGUIDString(), Prj, Other});
    }
    // Looked up anew on each call instead of being kept, because some tests load the list again.
    TProject* Project() { return P(Prj); }
    // Day is a day in June 2026, and an empty Who means the logged-in user. A till time earlier
    // than the from time ends on the next day. The entry is billable, and its comment does not go
    // into the history.
    bool Entry(int Day, int h1, int n1, int h2, int n2, const QString& Who = {}, const QString& Comment = {})
    {
        return Project()->Nachtrag(EncodeDate(2026, 6, Day), EncodeTime(h1, n1, 0, 0), EncodeTime(h2, n2, 0, 0), Comment,
                                   Who.isEmpty() ? User : Who, false, kltssAccountNormal);
    }
    // Picks the stamp with the latest start, not the one written last. A test that calls this
    // after several entries has to make them in ascending order of time.
    QString LastKey()
    {
        return Value(QStringLiteral("select times_nr from times where project_nr = ? order by fromtime desc"), {Prj}).toString();
    }
    QVariant Col(const QString& Nr, const char* Column)
    {
        // A column name cannot be bound as a parameter, so it goes into the text, while the key is
        // bound.
        return Value(QStringLiteral("select %1 from times where times_nr = ?").arg(QLatin1String(Column)), {Nr});
    }
    TDateTime DtCol(const QString& Nr, const char* Column)
    {
        return Dt(QStringLiteral("select %1 from times where times_nr = ?").arg(QLatin1String(Column)), {Nr});
    }
    int OtherTotal()
    {
        return Int(QStringLiteral("select minutesneeded from userprojects where project_nr = ? and user_nr = ?"), {Prj, Other});
    }
    // Late entries raise the totals step by step. This compares them with the stamps and then has
    // the project total computed afresh, which must change nothing. The old value is read first
    // because the recalculation writes the total.
    void ExpectConsistent()
    {
        ExpectTotalsMatchStamps();
        const int Before = ProjectTotal(Prj);
        EXPECT_TRUE(RecalcProjectMinutes(Prj));
        EXPECT_EQ(ProjectTotal(Prj), Before);
    }
};

} // namespace

TEST_P(NachtragTest, WritesTheStampAndBothTotals)
{
    // Clock: 15.06.2026 08:00; a past day, 08:00 to 10:00.
    ASSERT_TRUE(Entry(10, 8, 0, 10, 0, {}, QStringLiteral("Kunde's Wunsch\r\n \r\n")));
    const QString Nr = LastKey();
    EXPECT_EQ(DtCol(Nr, "fromtime"), EncodeDateTime(2026, 6, 10, 8, 0, 0, 0));
    EXPECT_EQ(DtCol(Nr, "tilltime"), EncodeDateTime(2026, 6, 10, 10, 0, 0, 0));
    EXPECT_EQ(DtCol(Nr, "itemdate"), EncodeDate(2026, 6, 10));
    EXPECT_EQ(Col(Nr, "minutesneeded").toInt(), 120);
    EXPECT_EQ(Col(Nr, "manualentry").toInt(), 1);
    EXPECT_EQ(Col(Nr, "fulltimestampmode").toInt(), 0);
    EXPECT_EQ(Col(Nr, "state").toInt(), int(kltssAccountNormal));
    EXPECT_EQ(Col(Nr, "creator_nr").toString(), User);
    EXPECT_EQ(Col(Nr, "lastchangeby_nr").toString(), User);
    // Trailing breaks go, an apostrophe is stored as a double quote.
    EXPECT_EQ(Col(Nr, "comment").toString(), QStringLiteral("Kunde\"s Wunsch"));
    EXPECT_EQ(ProjectTotal(Prj), 120);
    EXPECT_EQ(UserTotal(Prj), 120);
    // The loaded project is raised together with the database, without another Load.
    EXPECT_EQ(Project()->MinutesNeeded, 120);
    EXPECT_TRUE(Dialogs.empty());
    // One entry sends exactly one notice about a timestamp.
    EXPECT_EQ(CountNotices(klitTimestamp), 1);

    // Past midnight: 22:00 till 01:30 on day X ends on X+1, booked on X.
    ASSERT_TRUE(Entry(11, 22, 0, 1, 30));
    const QString Night = LastKey();
    EXPECT_EQ(DtCol(Night, "fromtime"), EncodeDateTime(2026, 6, 11, 22, 0, 0, 0));
    EXPECT_EQ(DtCol(Night, "tilltime"), EncodeDateTime(2026, 6, 12, 1, 30, 0, 0));
    EXPECT_EQ(DtCol(Night, "itemdate"), EncodeDate(2026, 6, 11));
    // From 22:00 to midnight are 120 minutes, from there to 01:30 another 90, together 210.
    EXPECT_EQ(Col(Night, "minutesneeded").toInt(), 210);
    // An empty comment is stored as NULL, not as an empty text.
    EXPECT_TRUE(Col(Night, "comment").isNull());

    // By duration, not billed, with the comment in the history.
    ASSERT_TRUE(Project()->Nachtrag(2, 25, EncodeDate(2026, 6, 12), nullptr, QStringLiteral("Nacharbeit"), 0,
                                    EncodeTime(9, 15, 42, 0), User, true, kltssDontAccount));
    const QString Dur = LastKey();
    // The start was given as 09:15:42. Its seconds are cut, and 2 hours 25 minutes, or 145
    // minutes, lead to 11:40 sharp.
    EXPECT_EQ(DtCol(Dur, "fromtime"), EncodeDateTime(2026, 6, 12, 9, 15, 0, 0));
    EXPECT_EQ(DtCol(Dur, "tilltime"), EncodeDateTime(2026, 6, 12, 11, 40, 0, 0));
    EXPECT_EQ(Col(Dur, "minutesneeded").toInt(), 145);
    EXPECT_EQ(Col(Dur, "state").toInt(), int(kltssDontAccount));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from history where times_nr = ? and project_nr = ?"), {Dur, Prj}), 1);
    // Time that is not billed counts in the total like any other: 120 + 210 + 145 = 475.
    EXPECT_EQ(ProjectTotal(Prj), 120 + 210 + 145);
    ExpectConsistent();
}

TEST_P(NachtragTest, RefusalsWriteNothing)
{
    const QString NoAccount = MakeProject({.Name = QStringLiteral("Beta"), .Timeaccount = false});
    const QString NotMine = MakeProject({.Name = QStringLiteral("Gamma"), .Assigned = false});
    ASSERT_TRUE(Entry(10, 8, 0, 10, 0));   // the duplicate's original
    // The list was loaded in SetUp, before "Beta" existed, and P(NoAccount) needs it there.
    ASSERT_TRUE(Load());
    // Prepare brings about the one condition that should lead to the refusal; Run makes the entry
    // and returns its result.
    struct Case {
        const char* Name;
        std::function<void()> Prepare;
        std::function<bool()> Run;
        const char* Content;               // empty: refused without a message
    };
    // Each case breaks one rule only, so its message shows which check refused it. For the day
    // range, the clock stands at 15 June: 7 June is eight days back and just outside a range of
    // seven.
    const Case Cases[] = {
        {"without the late-entry right", [this] { Grant({}); }, [this] { return Entry(9, 8, 0, 9, 0); },
         "Sie haben keine Rechte um Zeitstempel nachzutragen."},
        {"another employee without the right", [this] { AssignOther(); }, [this] { return Entry(9, 8, 0, 9, 0, Other); },
         "Sie haben keine Rechte um Zeitstempel anderer Mitarbeiter zu ändern."},
        {"a project not assigned", [] {},
         [&] {
             // A project object made by hand, carrying only the key of the unassigned project.
             // Timeaccount is set so that the check for a time account does not refuse the entry
             // first.
             TProject Tmp(PL.get());
             Tmp.Project_Nr = NotMine;
             Tmp.Timeaccount = true;
             return Tmp.Nachtrag(EncodeDate(2026, 6, 9), EncodeTime(8, 0, 0, 0), EncodeTime(9, 0, 0, 0), {}, User, false, kltssAccountNormal);
         },
         "Sie können nur Zeiten für Projekte erfassen die dem Mitarbeiter \"Tea Tester\" auch zugeordnet wurden."},
        {"no time account", [] {},
         [&] { return P(NoAccount)->Nachtrag(EncodeDate(2026, 6, 9), EncodeTime(8, 0, 0, 0), EncodeTime(9, 0, 0, 0), {}, User, false, kltssAccountNormal); },
         "Dieses Projekt wurde nicht als Zeitkonto freigeschalten"},
        {"eight days back with a range of seven", [] { SysConfiguration.ManualEntryRangeActive = true; },
         [this] { return Entry(7, 8, 0, 9, 0); }, "Nachträge sind nur bis zu 7 Tage rückwirkend erlaubt."},
        {"the same entry twice", [] {}, [this] { return Entry(10, 8, 0, 10, 0); }, "Sie haben diesen Zeitstempel bereits erfasst."},
        {"equal from and till", [] {}, [this] { return Entry(9, 8, 0, 8, 0); }, ""},
        {"no employee", [] {}, [this] { return Project()->Nachtrag(EncodeDate(2026, 6, 9), EncodeTime(8, 0, 0, 0), EncodeTime(9, 0, 0, 0), {}, QString(), false, kltssAccountNormal); }, ""},
    };
    // Counted after the original entry, so the number must stay the same through all cases.
    const int Rows = Int(QStringLiteral("select count(*) from times"));
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Earlier cases take the right away or switch the range on. Everything is put back before
        // Prepare, which then changes just what its case needs.
        Grant({RightLateEntry});
        SysConfiguration.ManualEntryRangeActive = false;
        Dialogs.clear();
        C.Prepare();
        EXPECT_FALSE(C.Run());
        EXPECT_EQ(Int(QStringLiteral("select count(*) from times")), Rows);
        // An empty text stands for a refusal without a dialog, so for those cases a message would
        // be an error.
        if (*C.Content) {
            ASSERT_EQ(Dialogs.size(), 1u);
            EXPECT_EQ(Dialogs[0].Content, QString::fromUtf8(C.Content));
        } else {
            EXPECT_TRUE(Dialogs.empty());
        }
    }
    // Only the original entry from 08:00 to 10:00 counts.
    EXPECT_EQ(ProjectTotal(Prj), 120);
    ExpectConsistent();
}

TEST_P(NachtragTest, DayRangeSparesTheAdministrator)
{
    SysConfiguration.ManualEntryRangeActive = true;
    EXPECT_TRUE(Entry(8, 8, 0, 9, 0));   // seven days back: inside
    CurrentUserIsAdmin = true;
    EXPECT_TRUE(Entry(1, 8, 0, 9, 0));   // fourteen days back
    EXPECT_TRUE(Dialogs.empty());
    // Two entries of one hour each.
    EXPECT_EQ(ProjectTotal(Prj), 120);
    ExpectConsistent();
}

TEST_P(NachtragTest, TwentyFourHoursPassOneMinuteMoreAsks)
{
    // From midnight, 20 hours reach to 20:00; the next entry adds the four hours that are left of
    // the day.
    ASSERT_TRUE(Project()->Nachtrag(20, 0, EncodeDate(2026, 6, 10), nullptr, {}, 0, EncodeTime(0, 0, 0, 0), User, false, kltssAccountNormal));
    ASSERT_TRUE(Entry(10, 20, 0, 0, 0));   // exactly 24 hours that day
    EXPECT_TRUE(Dialogs.empty());
    // The extra minute would make 1441 for the day. With "No" nothing is written and the total
    // stays at 1440.
    Answer = mrNo;
    EXPECT_FALSE(Entry(10, 21, 0, 21, 1));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Sicherheitsabfrage"));
    EXPECT_EQ(Dialogs[0].DontShowKey, QStringLiteral("{56C5A836-8525-4E09-A393-992AA8482B72}"));
    EXPECT_EQ(ProjectTotal(Prj), 1440);
    // The same entry again, now confirmed: the limit is a question, not a ban.
    Answer = mrYes;
    EXPECT_TRUE(Entry(10, 21, 0, 21, 1));
    EXPECT_EQ(ProjectTotal(Prj), 1441);
    ExpectConsistent();
}

TEST_P(NachtragTest, AnotherEmployeeWithTheRight)
{
    AssignOther();
    Grant({RightLateEntry, RightChangeOthers});
    ASSERT_TRUE(Entry(10, 8, 0, 10, 0, Other));
    const QString Nr = LastKey();
    // user_nr names the employee the time belongs to, creator_nr the one who entered it. Only here
    // do the two differ.
    EXPECT_EQ(Col(Nr, "user_nr").toString(), Other);
    EXPECT_EQ(Col(Nr, "creator_nr").toString(), User);
    EXPECT_EQ(OtherTotal(), 120);
    // The time counts for the project and for the other employee's assignment, but not for the
    // user's own.
    EXPECT_EQ(UserTotal(Prj), 0);
    EXPECT_EQ(ProjectTotal(Prj), 120);
    EXPECT_EQ(Project()->MinutesNeeded, 0);   // the loaded row is the user's own
    ExpectConsistent();
}

TEST_P(NachtragTest, TransferBooksTheNegativeOnTheTarget)
{
    const QString Target = MakeProject({.Name = QStringLiteral("Ziel")});
    // The target has to be in the loaded list as well, because it is passed as a project object.
    ASSERT_TRUE(Load());
    // The negative duration takes 1 hour 30 minutes off this project and books them on the target,
    // there on the second date, 11 June, from 08:00 to 09:30. This project had no time yet, so its
    // total goes down to -90.
    ASSERT_TRUE(Project()->Nachtrag(-1, -30, EncodeDate(2026, 6, 10), P(Target), QStringLiteral("Umbuchung"), EncodeDate(2026, 6, 11),
                                    EncodeTime(8, 0, 0, 0), User, false, kltssAccountNormal));
    EXPECT_EQ(ProjectTotal(Prj), -90);
    EXPECT_EQ(ProjectTotal(Target), 90);
    EXPECT_EQ(Dt(QStringLiteral("select tilltime from times where project_nr = ?"), {Target}), EncodeDateTime(2026, 6, 11, 9, 30, 0, 0));
    ExpectConsistent();
}

TEST_P(NachtragTest, ChangesOfTheClockCountRealTime)
{
    struct Case {
        const char* Name;
        TDateTime Day;
        int h1, n1, h2, n2;       // from and till; h2 < 0: by the duration n2
        TDateTime Till;
        int Minutes;
    };
    // In spring, 01:00 to 04:00 shows three hours on the clock, but one is skipped: 120 minutes.
    // In autumn, 01:36 to 05:19 shows 223 minutes and the repeated hour makes it 283. By duration
    // it works the other way: 223 minutes from 01:36 end at 04:19, not 05:19, and 90 minutes from
    // 01:30 in spring end at 04:00, not 03:00.
    const Case Cases[] = {
        {"spring, from and till", EncodeDate(2025, 3, 30), 1, 0, 4, 0, EncodeDateTime(2025, 3, 30, 4, 0, 0, 0), 120},
        {"autumn, from and till", EncodeDate(2025, 10, 26), 1, 36, 5, 19, EncodeDateTime(2025, 10, 26, 5, 19, 0, 0), 283},
        {"autumn, by duration", EncodeDate(2025, 10, 26), 1, 36, -1, 223, EncodeDateTime(2025, 10, 26, 4, 19, 0, 0), 223},
        {"spring, by duration", EncodeDate(2025, 3, 30), 1, 30, -1, 90, EncodeDateTime(2025, 3, 30, 4, 0, 0, 0), 90},
    };
    int Sum = 0;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A negative h2 selects the overload that takes a duration, split into hours and minutes:
        // 223 becomes 3 and 43.
        const bool Ok = C.h2 < 0 ? Project()->Nachtrag(C.n2 / 60, C.n2 % 60, C.Day, nullptr, {}, 0, EncodeTime(C.h1, C.n1, 0, 0), User,
                                                     false, kltssAccountNormal)
                                 : Project()->Nachtrag(C.Day, EncodeTime(C.h1, C.n1, 0, 0), EncodeTime(C.h2, C.n2, 0, 0), {}, User,
                                                     false, kltssAccountNormal);
        ASSERT_TRUE(Ok);
        // Found by its start, which also confirms that the from time was stored unchanged.
        const QString Nr = Value(QStringLiteral("select times_nr from times where project_nr = ? and fromtime = ")
                                     + SQLDateTime(C.Day + EncodeTime(C.h1, C.n1, 0, 0)),
                                 {Prj})
                               .toString();
        ASSERT_FALSE(Nr.isEmpty());
        EXPECT_EQ(DtCol(Nr, "tilltime"), C.Till);
        EXPECT_EQ(Col(Nr, "minutesneeded").toInt(), C.Minutes);
        // The stored times alone must lead back to the same minutes, or a later calculation from
        // them would disagree with the stamp.
        EXPECT_EQ(LocalMinutesBetween(DtCol(Nr, "fromtime"), DtCol(Nr, "tilltime")), C.Minutes);
        Sum += C.Minutes;
        // Both autumn cases start at 01:36 on the same day, so a stamp left behind could be
        // mistaken for the next one.
        Exec(QStringLiteral("delete from times where times_nr = ?"), {Nr});
        // Deleting the row directly leaves the totals as they were. They have to be computed again
        // before the next case adds to them.
        ASSERT_TRUE(RecalcProjectMinutes(Prj));
    }
    EXPECT_TRUE(Dialogs.empty());
    ExpectConsistent();
}

TEST_P(NachtragTest, TheSkippedSpringHourIsRefused)
{
    // A day this far back is accepted because the day range is switched off in SetUp.
    const TDateTime Day = EncodeDate(2024, 3, 31);
    const QString Message = QStringLiteral("Die Uhrzeit 02:30 gibt es am 31.03.2024 nicht (Umstellung auf Sommerzeit).\r\n\r\nBitte geben Sie eine gültige Zeit ein.");
    // The missing time can come in three ways: as the start, as the end, or as the start of a
    // duration. The message is the same for each.
    const std::function<bool()> Runs[] = {
        [&] { return Project()->Nachtrag(Day, EncodeTime(2, 30, 0, 0), EncodeTime(3, 0, 0, 0), {}, User, false, kltssAccountNormal); },
        [&] { return Project()->Nachtrag(Day, EncodeTime(1, 0, 0, 0), EncodeTime(2, 30, 0, 0), {}, User, false, kltssAccountNormal); },
        [&] { return Project()->Nachtrag(0, 30, Day, nullptr, {}, 0, EncodeTime(2, 30, 0, 0), User, false, kltssAccountNormal); },
    };
    for (const auto& Run : Runs) {
        Dialogs.clear();
        EXPECT_FALSE(Run());
        ASSERT_EQ(Dialogs.size(), 1u);
        EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Zeitumstellung"));
        EXPECT_EQ(Dialogs[0].Content, Message);
    }
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times")), 0);
    // Just before and just after the gap are valid times.
    EXPECT_TRUE(Project()->Nachtrag(Day, EncodeTime(1, 59, 0, 0), EncodeTime(3, 0, 0, 0), {}, User, false, kltssAccountNormal));
    // At 01:59 the clock is one minute away from 03:00, so this entry is worth 1 minute and not
    // 61.
    EXPECT_EQ(ProjectTotal(Prj), 1);
    ExpectConsistent();
}

KL_INSTANTIATE_DB_TESTS(NachtragTest);
