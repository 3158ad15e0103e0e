// The evaluation table over the seeded June 2026, cell by cell, on SQLite and MariaDB.
#include "StatistikFixture.h"

namespace kl::test {

namespace {
// Mon15 opens the Monday week that runs to 21 June, and Sun14 the Sunday week that runs to 20
// June. Both weeks share the days from the 15th to the 20th, so only their Sundays differ.
const TDateTime Mon15 = EncodeDate(2026, 6, 15);
const TDateTime Sun14 = EncodeDate(2026, 6, 14);
const TDateTime June1 = EncodeDate(2026, 6, 1);
} // namespace

// Gamma is not billable: its hours stand in angle brackets, its percent cell stays empty, its cost
// is 0 and the sum row leaves it out. The percentages therefore rest on 90 + 45 = 135 minutes: 90
// / 135 gives 66,67% and 45 / 135 gives 33,33%.
TEST_P(StatistikTest, WeekByProjectInTimeCostsAndBoth)
{
    // Mode 0 shows hours, 1 costs and 2 both. CostKind 1 takes the external price and 0 the
    // internal one. Decimals shapes the amounts only; hours keep their form.
    struct Case {
        const char* Name;
        int Mode, CostKind, Decimals;
        QStringList Expected;
    };
    const QString Eur = QStringLiteral("Summe in €");
    // The amounts show the rates: externally 1:30 of Alpha costs 135 €, or 90 an hour, and 0:45 of
    // Beta 45 €, or 60 an hour. Internally both come to 30 an hour, so Beta's 22,50 rounds to 23
    // and the sum shows 45 + 23 = 68. In mode 2 the bar between hours and amount belongs to the
    // text of the total cell and is no column border; the day cells hold the amount alone.
    const std::vector<Case> Cases{
        {"time", 0, 1, 2,
         {"Projekt | Gesamt | Prozent | Mo. | Di. | Mi. | Do. | Fr.",
          "Gamma | < 2:00 > |  |  |  | <2:00> |  | ",
          "Kunde K » Alpha | 1:30 | 66,67% | 1:30 |  |  |  | ",
          "Kunde K » Alpha » Beta | 0:45 | 33,33% |  | 0:45 |  |  | ",
          "Summe in Stunden | 2:15 | 100,00% | 1:30 | 0:45 |  |  | "}},
        {"external costs", 1, 1, 2,
         {"Projekt | Gesamt | Mo. | Di. | Mi. | Do. | Fr.",
          "Gamma |         0,00 € |  |  |  |  | ",
          "Kunde K » Alpha |       135,00 € | 135,00 € |  |  |  | ",
          "Kunde K » Alpha » Beta |        45,00 € |  | 45,00 € |  |  | ",
          Eur + " | 180,00 € | 135,00 € | 45,00 € |  |  | "}},
        {"internal costs, no decimals", 1, 0, 0,
         {"Projekt | Gesamt (Intern) | Mo. | Di. | Mi. | Do. | Fr.",
          "Gamma |            0 € |  |  |  |  | ",
          "Kunde K » Alpha |           45 € | 45 € |  |  |  | ",
          "Kunde K » Alpha » Beta |           23 € |  | 23 € |  |  | ",
          Eur + " | 68 € | 45 € | 23 € |  |  | "}},
        {"time and costs, one decimal", 2, 1, 1,
         {"Projekt | Gesamt | Mo. | Di. | Mi. | Do. | Fr.",
          "Gamma | < 2:00h >  |         0,0 € |  |  |  |  | ",
          "Kunde K » Alpha | 1:30h  |       135,0 € | 135,0 € |  |  |  | ",
          "Kunde K » Alpha » Beta | 0:45h  |        45,0 € |  | 45,0 € |  |  | ",
          Eur + " | 2:15h  |       180,0 € | 135,0 € | 45,0 € |  |  | "}},
    };
    for (const Case& c : Cases) {
        // Each case starts from a fresh state, so no setting carries over to the next one.
        TStatistikState S = Week(c.Mode);
        S.CostKind = c.CostKind;
        S.Nachkommastellen = c.Decimals;
        // The rows are compared as one joined text, which makes padding, empty cells and row order
        // part of the expectation.
        EXPECT_EQ(Lines(Run(stWeek, Mon15, S, User)), Lines(c.Expected)) << c.Name;
    }
    // Result describes the latest Run, here the last case with external costs, hence "(Kosten)" in
    // the title. Checks on Result have to come before the next Run.
    EXPECT_EQ(Result.Reporttitel, QStringLiteral("Wochenbericht KW 25 / 15.06.2026 - 21.06.2026 (Kosten)"));
    EXPECT_EQ(Result.DatumVon, Mon15);
    // DateOf drops the time of day, so only the calendar day of the range's end is checked.
    EXPECT_EQ(DateOf(Result.DatumBis), EncodeDate(2026, 6, 21));
}

TEST_P(StatistikTest, WeekendsShownAndHiddenOnMondayAndSundayWeeks)
{
    // Alpha's 3:00 in the Monday week is 1:30 on Monday, 1:00 on Saturday and 0:30 on Sunday the
    // 21st.
    TStatistikState S = Week();
    S.PercentColumn = false;
    S.ShowWeekends = true;
    // The stamp from 23:59 on the Sunday belongs to the week.
    EXPECT_EQ(Lines(Run(stWeek, Mon15, S, User)),
              Lines({"Projekt | Gesamt | Mo. | Di. | Mi. | Do. | Fr. | Sa. | So.",
                     "Gamma | < 2:00 > |  |  | <2:00> |  |  |  | ",
                     "Kunde K » Alpha | 3:00 | 1:30 |  |  |  |  | 1:00 | 0:30",
                     "Kunde K » Alpha » Beta | 0:45 |  | 0:45 |  |  |  |  | ",
                     "Summe in Stunden | 3:45 | 1:30 | 0:45 |  |  |  | 1:00 | 0:30"}));
    // Wochensumme counts the hours that are not billable too: 3:45 from the sum row plus 2:00 of
    // Gamma gives 5:45.
    EXPECT_EQ(Result.Wochensumme, QStringLiteral("5:45"));

    // Moving the week's start to the 14th swaps one Sunday for another. Alpha loses the 0:30 of
    // the 21st and falls to 2:30, while Beta gains the 0:20 of the 14th and rises to 1:05.
    S.WeekStartsWithMonday = false;
    EXPECT_EQ(Lines(Run(stWeek, Sun14, S, User)),
              Lines({"Projekt | Gesamt | So. | Mo. | Di. | Mi. | Do. | Fr. | Sa.",
                     "Gamma | < 2:00 > |  |  |  | <2:00> |  |  | ",
                     "Kunde K » Alpha | 2:30 |  | 1:30 |  |  |  |  | 1:00",
                     "Kunde K » Alpha » Beta | 1:05 | 0:20 |  | 0:45 |  |  |  | ",
                     "Summe in Stunden | 3:35 | 0:20 | 1:30 | 0:45 |  |  |  | 1:00"}));
    // 14 June itself still lies in ISO week 24; the title names week 25, to which the other six
    // days belong.
    EXPECT_EQ(Result.Reporttitel, QStringLiteral("Wochenbericht KW 25 / 14.06.2026 - 20.06.2026"));

    // Hidden weekends leave the hours and the amount alike.
    S.ShowWeekends = false;
    // With Saturday and Sunday hidden, Alpha must cost 135 € and not 225 €, which would include
    // Saturday's hour at 90 €. Beta likewise stays at 45 € without the 0:20 of the Sunday.
    S.DisplayMode = 1;
    EXPECT_EQ(Lines(Run(stWeek, Sun14, S, User)),
              Lines({"Projekt | Gesamt | Mo. | Di. | Mi. | Do. | Fr.",
                     "Gamma |         0,00 € |  |  |  |  | ",
                     "Kunde K » Alpha |       135,00 € | 135,00 € |  |  |  | ",
                     "Kunde K » Alpha » Beta |        45,00 € |  | 45,00 € |  |  | ",
                     "Summe in € | 180,00 € | 135,00 € | 45,00 € |  |  | "}));
}

TEST_P(StatistikTest, MonthAndYearPagesWithGroupings)
{
    TStatistikState S;
    S.PercentColumn = false;
    const QStringList Month = Run(stMonth, June1, S, User);
    // 22 weekdays in June 2026; the stamp from 23:59 on the 30th is in the month.
    ASSERT_EQ(Month.size(), 5);
    // 22 day columns plus the project and the total make 24 cells, and so 23 separators.
    EXPECT_EQ(Month[0].count(QStringLiteral(" | ")), 23);
    EXPECT_TRUE(Month[0].startsWith(QStringLiteral("Projekt | Gesamt | 1.Mo | 2.Di | 3.Mi | 4.Do | 5.Fr | 8.Mo")));
    // Gamma's 2:15 is 2:00 on the 17th plus 0:15 on the 30th. The total is written with spaces
    // inside the brackets, the day cell without them.
    EXPECT_TRUE(Month[1].startsWith(QStringLiteral("Gamma | < 2:15 > | "))) << Month[1].toStdString();
    EXPECT_TRUE(Month[1].endsWith(QStringLiteral(" | <0:15>")));
    EXPECT_TRUE(Month[4].startsWith(QStringLiteral("Summe in Stunden | 2:15 | ")));
    EXPECT_EQ(Result.Reporttitel, QStringLiteral("Monatsbericht Juni 2026 "));
    // Monatssumme adds the 2:15 of Gamma to the 2:15 of the sum row. Alpha's and Beta's weekend
    // hours are in neither figure while weekends are hidden.
    EXPECT_EQ(Result.Monatssumme, QStringLiteral("4:30"));
    EXPECT_EQ(DateOf(Result.DatumBis), EncodeDate(2026, 6, 30));

    // A sub-project's row names its main project, in hours and in costs.
    for (const int Mode : {0, 1}) {
        // Working on a copy keeps S at its hours view for the groupings that follow.
        TStatistikState P = S;
        P.GroupBy = 0;
        P.DisplayMode = Mode;
        const QStringList Rows = Run(stYear, Mon15, P, User);
        // The separator at the end of the search text ties the match to the full caption; exactly
        // one such row may exist.
        EXPECT_EQ(Rows.filter(QStringLiteral("Kunde K » Alpha » Beta | ")).size(), 1) << Lines(Rows).toStdString();
    }

    // Grouped by main project, Beta has no row of its own and its time goes to Alpha. June then
    // shows 3:00 + 1:05 = 4:05, and with the 10:00 of March the total is 14:05.
    S.GroupBy = 1;
    S.ShowProjectnumber = true;
    S.ShowWeekends = true;
    const QStringList Year = Run(stYear, Mon15, S, User);
    EXPECT_EQ(Lines(Year),
              Lines({"Projekt | Gesamt | Jan. | Feb. | März | April | Mai | Juni | Juli | Aug. | Sept. | Okt. | Nov. | Dez.",
                     "Gamma | < 2:15 > |  |  |  |  |  | <2:15> |  |  |  |  |  | ",
                     "[12] Kunde K » Alpha | 14:05 |  |  | 10:00 |  |  | 4:05 |  |  |  |  |  | ",
                     "Summe in Stunden | 14:05 |  |  | 10:00 |  |  | 4:05 |  |  |  |  |  | "}));
    EXPECT_EQ(Result.Reporttitel, QStringLiteral("Jahresbericht 2026 gruppiert nach Hauptprojekt"));
    EXPECT_EQ(Result.DatumVon, EncodeDate(2026, 1, 1));
    // The year's end is compared whole, without DateOf, unlike the ends of the week and the month.
    EXPECT_EQ(Result.DatumBis, EncodeDate(2026, 12, 31));

    // A project type mixes billable and other projects, so its row has no brackets and counts
    // both: 14:05 + 2:15 = 16:20, of which 6:20 fall in June.
    S.GroupBy = 2;
    S.PercentColumn = true;
    const QStringList Types = Run(stYear, Mon15, S, User);
    ASSERT_EQ(Types.size(), 3);
    EXPECT_TRUE(Types[0].startsWith(QStringLiteral("Projekttyp | Gesamt | Prozent | Jan.")));
    EXPECT_TRUE(Types[1].endsWith(QStringLiteral(" | 16:20 | 100,00% |  |  | 10:00 |  |  | 6:20 |  |  |  |  |  | "))) << Types[1].toStdString();
    EXPECT_EQ(Result.Reporttitel, QStringLiteral("Jahresbericht 2026 gruppiert nach Projekttyp"));
}

// The week, month and year lists count a stamp as the join of stamps with
// their projects and users would: not a cancelled stamp, not one of a
// cancelled or archived project or of an unknown user; a key that differs
// in case only joins on MariaDB, whose keys compare without regard to case.
TEST_P(StatistikTest, OnlyStampsThatJoinTheirProjectAndUserCount)
{
    struct Page {
        TStatistikTyp Typ;
        TDateTime Datum;
        int Mode, GroupBy;
    };
    // The pages cover the three list types, hours and costs, and the three groupings, so that a
    // stamp wrongly let in by one of these paths shows up.
    const std::vector<Page> Pages{{stWeek, Mon15, 1, 0}, {stMonth, June1, 0, 1}, {stYear, Mon15, 0, 0},
                                  {stYear, Mon15, 1, 1}, {stYear, Mon15, 1, 2}};
    // Gives one joined text per page, in the order of Pages, so that an index into the result is
    // also an index into Pages. No user is passed, so the stamps of all users count.
    auto All = [&] {
        QStringList L;
        for (const Page& P : Pages) {
            TStatistikState S;
            S.WeekNumber = 25;
            S.ShowWeekends = true;
            S.DisplayMode = P.Mode;
            S.GroupBy = P.GroupBy;
            L << Lines(Run(P.Typ, P.Datum, S));
        }
        return L;
    };
    // This has to be taken before the first insert below, since it is the yardstick for both later
    // comparisons.
    const QStringList Before = All();
    const QString Archived = MakeProject({.Name = QStringLiteral("Archiv")});
    const QString Cancelled = MakeProject({.Name = QStringLiteral("Storno")});
    Exec(QStringLiteral("update projects set archived = ") + SQLDateTime(Mon15) + QStringLiteral(" where project_nr = ?"), {Archived});
    Exec(QStringLiteral("update projects set storniert = ") + SQLDateTime(Mon15) + QStringLiteral(" where project_nr = ?"), {Cancelled});
    Stamp(Archived, User, 2026, 6, 15, 10, 0, 60);
    Stamp(Cancelled, User, 2026, 6, 15, 11, 0, 60);
    if (GetParam() == TestDbKind::SQLite) // MariaDB keeps to the stamps' reference to their user
        Stamp(Alpha, NewGUIDString(), 2026, 6, 15, 12, 0, 60);
    // The stamp is valid in project and user and is then cancelled, so its own mark is the only
    // reason to leave it out.
    const QString Gone = Stamp(Alpha, User, 2026, 6, 15, 13, 0, 60);
    Exec(QStringLiteral("update times set storniert = ") + SQLDateTime(Mon15) + QStringLiteral(" where times_nr = ?"), {Gone});
    EXPECT_EQ(All(), Before);

    // Project and user keys are both lowered here. On SQLite neither matches its row and the hour
    // is ignored; on MariaDB both match and the hour counts on Tuesday the 16th.
    Stamp(Alpha.toLower(), User.toLower(), 2026, 6, 16, 9, 0, 60);
    const QStringList After = All();
    for (size_t i = 0; i < Pages.size(); ++i) {
        if (GetParam() == TestDbKind::SQLite)
            EXPECT_EQ(After[qsizetype(i)], Before[qsizetype(i)]) << i;
        else
            EXPECT_NE(After[qsizetype(i)], Before[qsizetype(i)]) << i;
    }
    TStatistikState S = Week();
    S.PercentColumn = false;
    // The separator after Alpha keeps the Beta row out of the filter, and value(0) gives an empty
    // string instead of a crash if no row is left. The 0:30 on Thursday is another user's stamp;
    // MariaDB adds the 1:00 on Tuesday, which turns 2:00 into 3:00.
    EXPECT_EQ(Run(stWeek, Mon15, S).filter(QStringLiteral("Kunde K » Alpha | ")).value(0),
              GetParam() == TestDbKind::SQLite ? QStringLiteral("Kunde K » Alpha | 2:00 | 1:30 |  |  | 0:30 | ")
                                               : QStringLiteral("Kunde K » Alpha | 3:00 | 1:30 | 1:00 |  | 0:30 | "));
}

TEST_P(StatistikTest, FreePageViews)
{
    TStatistikState S = Free();
    // When start and end are the same day, the title names the weekday and the one date instead of
    // a range.
    EXPECT_EQ(Lines(Run(stFree, Mon15, S, User, Mon15)),
              Lines({"Projekt | Stunden | Prozent", "Kunde K » Alpha | 1:30 | 100,00%",
                     "Summe in Stunden | 1:30 | 100,00%"}));
    EXPECT_EQ(Result.Reporttitel, QStringLiteral("Auswertung Montag 15.06.2026"));

    const TDateTime Wed17 = EncodeDate(2026, 6, 17);
    S = Free(3);
    S.ShowProjectnumber = true;
    // The local variable hides the fixture's method of the same name from its own initializer on,
    // so the call needs "this->". The stamp is a late entry whose comment holds line breaks.
    const QString Stamp = this->Stamp(Beta, User, 2026, 6, 16, 15, 0, 10, true, QStringLiteral("a\r\nb\rc"));
    S.MarkLateEntries = true;
    // In the list of single times the late entry is marked with (*) and the line breaks vanish
    // from its comment, leaving "abc". The sum is 1:30 + 0:45 + 0:10 = 2:25, again without Gamma's
    // hours.
    EXPECT_EQ(Lines(Run(stFree, Mon15, S, User, Wed17)),
              Lines({"Projekt | Datum | Zeiten | Summe | Kommentar",
                     "[12] Kunde K » Alpha | Mo. 15.06.2026 | 09:00 - 10:30 | 1:30 | ",
                     "[13] Kunde K » Alpha » Beta | Di. 16.06.2026 | 10:00 - 10:45 | 0:45 | ",
                     "[13] Kunde K » Alpha » Beta | Di. 16.06.2026 | 15:00 - 15:10 | 0:10 (*) | abc",
                     "Gamma | Mi. 17.06.2026 | 08:00 - 10:00 | < 2:00 > | ",
                     "Summe in Stunden |  |  | 2:25 | "}));
    EXPECT_EQ(Result.Reporttitel, QStringLiteral("Übersicht Einzelzeiten 15.06.2026 - 17.06.2026"));

    // Without a user the views fall back to all projects.
    EXPECT_EQ(Run(stFree, Mon15, S, QString(), Wed17)[0], QStringLiteral("Projekt | Stunden | Prozent"));

    S = Free(2);
    S.ShowWeekends = true;
    S.ShowProjectnumber = true;
    // Day sums merge the two Beta stamps of the 16th into 0:55. The project number stands behind
    // the client here, while the list of single times puts it in front of the whole caption.
    EXPECT_EQ(Lines(Run(stFree, Mon15, S, User, Wed17)),
              Lines({"Projekt | Datum | Stunden", "Kunde K » [12] Alpha | 15.06.2026 | 1:30",
                     "Kunde K » [13] Alpha » Beta | 16.06.2026 | 0:55", "Gamma | 17.06.2026 | < 2:00 >",
                     "Summe in Stunden |  | 2:25"}));
    EXPECT_EQ(Result.Reporttitel, QStringLiteral("Übersicht Tagessummen 15.06.2026 - 17.06.2026"));

    S = Free(1);
    EXPECT_EQ(Lines(Run(stFree, Mon15, S, User, EncodeDate(2026, 6, 21))),
              Lines({"Projekt | Stunden | Prozent", "Kunde K » Alpha | 3:55 | 100,00%",
                     "Summe in Stunden | 3:55 | 100,00%"}));
    // With this switched off Gamma gets a row and counts in the sum: 3:55 + 2:00 is 355 minutes,
    // of which 120 are 33,80% and 235 are 66,20%.
    S.SumBillableOnly = false;
    EXPECT_EQ(Lines(Run(stFree, Mon15, S, User, EncodeDate(2026, 6, 21))),
              Lines({"Projekt | Stunden | Prozent", "Gamma | < 2:00 > | 33,80%",
                     "Kunde K » Alpha | 3:55 | 66,20%", "Summe in Stunden | 5:55 | 100,00%"}));

    S = Free(4);
    S.PercentColumn = false;
    const QStringList Types = Run(stFree, Mon15, S, User, EncodeDate(2026, 6, 21));
    ASSERT_EQ(Types.size(), 3);
    // The free page's type view sums billable time only, 3:55, unlike the year list by type, which
    // includes Gamma.
    EXPECT_TRUE(Types[1].endsWith(QStringLiteral(" | 3:55")));
}

TEST_P(StatistikTest, FreeRangeTitlesAndOpenEnds)
{
    TStatistikState S = Free();
    S.PercentColumn = false;
    // "Alles": no start and no end covers every stamp.
    EXPECT_EQ(Run(stFree, 0, S, User).last(), QStringLiteral("Summe in Stunden | 14:05"));
    EXPECT_EQ(Result.Reporttitel, QStringLiteral("Auswertung"));
    // An open end becomes a real date far in the future; the title shows no range in that case.
    EXPECT_EQ(DateOf(Result.DatumBis), EncodeDate(2126, 12, 31));
    Run(stFree, Mon15, S, User);
    EXPECT_EQ(Result.Reporttitel, QStringLiteral("Auswertung ab 15.06.2026"));
    S.DisplayMode = 1;
    S.CostKind = 0;
    Run(stFree, Mon15, S, User, EncodeDate(2026, 6, 16));
    EXPECT_EQ(Result.Reporttitel, QStringLiteral("Auswertung 15.06.2026 - 16.06.2026 (Kosten intern)"));
}

TEST_P(StatistikTest, FiltersAreBoundAndNarrowTheRows)
{
    TStatistikState S = Free();
    S.PercentColumn = false;
    const TDateTime End = EncodeDate(2026, 6, 30);
    // Runs the free page over the whole of June and keeps the caption and the hours of each row,
    // without the header, joined to one text. The sum row stays in, so a wrongly admitted stamp
    // also shows in the total.
    auto Captions = [&](const TStatistikState& St, const QString& Who, const QString& Search = {}) {
        QStringList L = Run(stFree, June1, St, Who, End, QString(), Search);
        L.removeFirst();
        for (QString& Line : L)
            Line = Line.section(QStringLiteral(" | "), 0, 1);
        return L.join(QStringLiteral("; "));
    };
    TStatistikState P = S;
    P.Project_nr = Alpha; // with its sub-projects, captions without the main project
    // Without a user Alpha has 3:30, the 3:00 of User plus 0:30 of Other.
    EXPECT_EQ(Captions(P, QString()), QStringLiteral("Kunde K » Alpha | 3:30; Kunde K » Beta | 1:05; Summe in Stunden | 4:35"));
    TStatistikState C = S;
    C.Client_nr = K;
    // Filtering by client drops the client's name from the captions, as filtering by project drops
    // the main project's.
    EXPECT_EQ(Captions(C, User), QStringLiteral("Alpha | 3:00; Alpha » Beta | 1:05; Summe in Stunden | 4:05"));
    TStatistikState L = S;
    L.LateEntriesOnly = true;
    EXPECT_EQ(Captions(L, QString()), QStringLiteral("Kunde K » Alpha | 0:30; Summe in Stunden | 0:30"));
    TStatistikState B = S;
    B.BillableOnly = true;
    EXPECT_EQ(Captions(B, User), QStringLiteral("Kunde K » Alpha | 3:00; Kunde K » Alpha » Beta | 1:05; Summe in Stunden | 4:05"));
    TStatistikState T = S;
    T.FilterTimestampStatus = 1; // also only externally billable projects
    EXPECT_EQ(Captions(T, User), QStringLiteral("Kunde K » Alpha | 3:00; Kunde K » Alpha » Beta | 1:05; Summe in Stunden | 4:05"));
    TStatistikState St = S;
    St.FilterStatus = 2; // paused projects: none
    // Two lines are the header and the sum row: an empty result still has both.
    EXPECT_EQ(Run(stFree, June1, St, User, End).size(), 2);

    // The search text matches literally: a quote, "%" and "_" are no wildcards.
    const QString Odd = MakeProject({.Name = QStringLiteral("O'Neil 50%_x")});
    // This name differs from the one above just where the search text has "%_". Were those taken
    // as wildcards, it would match as well and add 0:20.
    const QString Near = MakeProject({.Name = QStringLiteral("O'Neil 50abx")});
    Stamp(Odd, User, 2026, 6, 2, 9, 0, 10);
    Stamp(Near, User, 2026, 6, 2, 10, 0, 20);
    // Each block that adds projects and expects their rows calls Load(true) first; the ASSERT ends
    // the test if that fails.
    ASSERT_TRUE(Load(true));
    EXPECT_EQ(Captions(S, User, QStringLiteral("'Neil 50%_")), QStringLiteral("O'Neil 50%_x | 0:10; Summe in Stunden | 0:10"));
    EXPECT_EQ(Captions(S, User, QStringLiteral("Beta")), QStringLiteral("Kunde K » Alpha » Beta | 1:05; Summe in Stunden | 1:05"));
    // The search covers project numbers. Alpha has number 12; its sub-project Beta is listed too,
    // although its own number is 13. The search for "Beta" above does not bring in Alpha in
    // return.
    EXPECT_EQ(Captions(S, User, QStringLiteral("12")), QStringLiteral("Kunde K » Alpha | 3:00; Kunde K » Alpha » Beta | 1:05; Summe in Stunden | 4:05"));

    // A workgroup limits the stamps to its users.
    const QString Group = NewGUIDString();
    Exec(QStringLiteral("insert into workgroups (workgroup_nr, groupname) values (?, 'G')"), {Group});
    Exec(QStringLiteral("insert into workgroupusers (workgroupuser_nr, workgroup_nr, user_nr) values (?, ?, ?)"), {NewGUIDString(), Group, Other});
    TStatistikState G = S;
    G.Workgroup_nr = Group;
    // No user is given, so the group alone narrows Alpha's 3:30 to the 0:30 of its one member.
    EXPECT_EQ(Captions(G, QString()), QStringLiteral("Kunde K » Alpha | 0:30; Summe in Stunden | 0:30"));
}

TEST_P(StatistikTest, SumRowAddsTheShownAmounts)
{
    // 100, 15 and 15 minutes at 68,50 an hour show 114,17, 17,13 and 17,13:
    // the sum row shows their sum, not that of the unrounded amounts (148,42).
    const QString Rate = MakeProject({.Name = QStringLiteral("Rate")});
    // The price applies to 60 minutes, so 15 minutes cost 68,5 / 4 = 17,125, shown as 17,13.
    Exec(QStringLiteral("update projects set priceperbillingunit = 68.5, billingunit = 60 where project_nr = ?"), {Rate});
    Stamp(Rate, User, 2026, 6, 9, 8, 0, 100);
    Stamp(Rate, User, 2026, 6, 9, 10, 0, 15);
    Stamp(Rate, User, 2026, 6, 9, 11, 0, 15);
    ASSERT_TRUE(Load(true));
    TStatistikState R = Free(3);
    R.DisplayMode = 1;
    const TDateTime Tue9 = EncodeDate(2026, 6, 9);
    const QStringList RL = Run(stFree, Tue9, R, User, Tue9);
    // Header, three stamps and sum row: the day must hold no other stamps of this user, or the
    // fixed indexes below would miss their rows.
    ASSERT_EQ(RL.size(), 5);
    EXPECT_TRUE(RL[1].contains(QStringLiteral("114,17 €"))) << RL[1].toStdString();
    EXPECT_TRUE(RL[2].contains(QStringLiteral("17,13 €"))) << RL[2].toStdString();
    EXPECT_EQ(RL[4], QStringLiteral("Summe in € |  |  | 148,43 € | "));

    // Ten stamps of 0.40 each show "0 €" with no decimals; so does their sum.
    const QString Cent = MakeProject({.Name = QStringLiteral("Cent")});
    Exec(QStringLiteral("update projects set priceperbillingunit = 0.4, billingunit = 60 where project_nr = ?"), {Cent});
    for (int i = 0; i < 10; ++i)
        Stamp(Cent, User, 2026, 6, 10, 8 + i, 0, 60);
    ASSERT_TRUE(Load(true));
    TStatistikState S = Free(3);
    S.DisplayMode = 1;
    S.Nachkommastellen = 0;
    const TDateTime Day = EncodeDate(2026, 6, 10);
    const QStringList L = Run(stFree, Day, S, User, Day);
    ASSERT_EQ(L.size(), 12);
    EXPECT_EQ(L[1], QStringLiteral("Cent | Mi. 10.06.2026 | 08:00 - 09:00 |            0 € | "));
    // Adding the exact amounts would give ten times 0,40 and show "4 €" under ten rows of "0 €".
    EXPECT_EQ(L[11], QStringLiteral("Summe in € |  |  | 0 € | "));

    // Decimal hours sum their minutes, not rounded texts.
    TStatistikState D = Free();
    D.DecimalHours = true;
    // Three projects give three rows of one minute each. One minute is 0,0167 hours, shown as
    // 0,02; adding such texts would give 0,06, while three minutes are 0,05.
    for (int i = 0; i < 3; ++i) {
        const QString P = MakeProject({.Name = QStringLiteral("T%1").arg(i)});
        Stamp(P, User, 2026, 6, 11, 8 + i, 0, 1);
    }
    ASSERT_TRUE(Load(true));
    const TDateTime Thu11 = EncodeDate(2026, 6, 11);
    EXPECT_EQ(Run(stFree, Thu11, D, User, Thu11).last(), QStringLiteral("Summe in Stunden | 0,05 | 100,00%"));
}

TEST(FormatTotalText, Modes)
{
    struct Case { int Minutes; bool NotBillable; int Mode; qint64 Cents; int Decimals; bool Decimal; const char* Text; };
    // The amount is padded on the left to twelve characters before the euro sign. Brackets mark
    // time that is not billable, so the mode with costs alone has none. Negative time carries one
    // sign in front of the hours.
    for (const Case& c : {Case{90, false, 0, 0, 2, false, "1:30"}, Case{90, true, 0, 0, 2, false, "< 1:30 >"},
                          Case{90, false, 0, 0, 2, true, "1,50"}, Case{-90, false, 0, 0, 2, false, "-1:30"},
                          Case{90, false, 1, 123456, 2, false, "    1.234,56 €"}, Case{90, true, 1, 0, 0, false, "           0 €"},
                          Case{90, true, 2, 4050, 1, false, "< 1:30h >  |        40,5 €"}}) {
        QString T;
        // Currency's raw value has four decimal places, so cents are multiplied by 100: 123456
        // cents become 12345600, which is 1.234,56.
        FormatTotalText(c.Minutes, c.NotBillable, T, c.Mode, Currency::FromRaw(c.Cents * 100), c.Decimals, c.Decimal);
        // The expected texts are byte strings with a euro sign and must be decoded as UTF-8 to
        // compare equal.
        EXPECT_EQ(T, QString::fromUtf8(c.Text));
    }
}

// GoogleTest runs TEST_P bodies only once they are instantiated with parameters. FormatTotalText
// is a plain TEST and does not depend on this line.
KL_INSTANTIATE_DB_TESTS(StatistikTest);

} // namespace kl::test
