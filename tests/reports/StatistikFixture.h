/*
 * Gives the statistics tests a small database of known stamps and one way to compute a statistic
 * and compare it as text. SetUp writes clients, projects, prices and stamps through Price and
 * Stamp and calls Load last, once the rows are in the tables. A test then builds a state with Week
 * or Free and hands it to Run, which fills a fresh list through BerechneStatistik and returns what
 * Dump reads from it. The figures beside the list go to the shared member Result, which each Run
 * passes on again, so a test reads Result before its next Run.
 */
#pragma once
// A seeded June 2026 (and one March stamp) for the statistics window: the
// client K with the main project Alpha (number 12) and its sub-project Beta
// (13), the unbillable main project Gamma without client, and stamps of two
// users, one of them late. The fake clock stands on Monday 15 June 2026.
#include "timing/EngineFixture.h"

#include "reports/FormStatistikCalc.h"

#include "base/dzDateTime.h"
#include "controls/dzListView.h"

namespace kl::test {

class StatistikTest : public EngineTest {
public:
    const QString K = QStringLiteral("{AAAAAAAA-0000-4000-8000-00000000000A}");
    // Set by SetUp from MakeProject; Beta needs the finished Alpha as its parent, so the order of
    // creation matters.
    QString Alpha, Beta, Gamma;
    TStatistikResult Result;

    void SetUp() override
    {
        EngineTest::SetUp();
        // A fatal failure or a skip in the base SetUp only leaves that function, so it is asked
        // for here before anything touches the database.
        if (HasFatalFailure() || IsSkipped())
            return;
        Exec(QStringLiteral("insert into clients (client_nr, clientname, clientid, active) values (?, 'Kunde K', 7, 1)"), {K});
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        Beta = MakeProject({.Name = QStringLiteral("Beta"), .Parent = Alpha});
        Gamma = MakeProject({.Name = QStringLiteral("Gamma"), .Accountmode = klamNone});
        Price(Alpha, K, QStringLiteral("12"), 90);
        Price(Beta, K, QStringLiteral("13"), 60);
        // Without a where clause the rates go to all users: 30 internally and 0 externally per
        // unit of 60 minutes.
        Exec(QStringLiteral("update users set priceperbillingunitinternal = 30, priceperbillingunit = 0, billingunit = 60"));
        Stamp(Alpha, User, 2026, 6, 15, 9, 0, 90);
        Stamp(Beta, User, 2026, 6, 16, 10, 0, 45);
        Stamp(Gamma, User, 2026, 6, 17, 8, 0, 120);
        Stamp(Alpha, Other, 2026, 6, 18, 14, 0, 30, true);
        Stamp(Alpha, User, 2026, 6, 20, 11, 0, 60);
        // Begins one minute before midnight on the Sunday and ends on 22 June at 00:29, while
        // itemdate stays 21 June. The stamp of 30 June does the same at the end of the month.
        Stamp(Alpha, User, 2026, 6, 21, 23, 59, 30);
        Stamp(Beta, User, 2026, 6, 14, 12, 0, 20);
        Stamp(Gamma, User, 2026, 6, 30, 23, 59, 15);
        Stamp(Alpha, User, 2026, 3, 3, 9, 0, 600);
        ASSERT_TRUE(Load(true));
    }
    // The unit is fixed at 60 minutes, so PerHour is the price of one unit: 90 for Alpha means 45
    // for half an hour.
    void Price(const QString& Project, const QString& Client, const QString& Number, int PerHour)
    {
        Exec(QStringLiteral("update projects set client_nr = ?, projectnumber = ?, priceperbillingunit = ?, billingunit = 60 where project_nr = ?"),
             {Client, Number, PerHour, Project});
    }
    // The end is the start plus Minutes, and itemdate is the start's day without its time. The
    // three times are written into the SQL text by SQLDateTime and the other values are bound, so
    // the bound list must keep the order of the six question marks. Late goes to manualentry.
    QString Stamp(const QString& Project, const QString& Who, int y, int m, int d, int h, int n, int Minutes,
                  bool Late = false, const QString& Comment = {})
    {
        const QString Nr = NewGUIDString();
        const TDateTime From = EncodeDateTime(y, m, d, h, n, 0, 0);
        Exec(QStringLiteral("insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, minutesneeded, itemdate, state, manualentry, comment) values (?, ?, ?, ")
                 + SQLDateTime(From) + QStringLiteral(", ") + SQLDateTime(AddMinutes(Minutes, From)) + QStringLiteral(", ?, ")
                 + SQLDateTime(DateOf(From)) + QStringLiteral(", 0, ?, ?)"),
             {Nr, Who, Project, Minutes, int(Late), Comment});
        return Nr;
    }

    // The list as text: the column captions, then each row's caption and cells, joined by " | ".
    static QStringList Dump(const TdzListView& lv)
    {
        QStringList Lines, Header;
        for (int c = 0; c < lv.columnCount(); ++c)
            Header << lv.ColumnCaption(c);
        Lines << Header.join(QStringLiteral(" | "));
        for (int i = 0; i < lv.ItemCount(); ++i) {
            QStringList Cells{lv.Item(i)->Caption()};
            Cells << lv.Item(i)->SubItems();
            Lines << Cells.join(QStringLiteral(" | "));
        }
        return Lines;
    }
    QStringList Run(TStatistikTyp Typ, TDateTime Datum, const TStatistikState& S, const QString& Who = {},
                    TDateTime Bis = 0, const QString& Type = {}, const QString& Search = {})
    {
        TdzListView lv;
        BerechneStatistik(&lv, Datum, Typ, Type, Who, Search, Bis, S, PL.get(), Result);
        return Dump(lv);
    }
    // Week 25 of 2026 runs from Monday 15 to Sunday 21 June, so the stamp of 14 June lies just
    // outside it.
    static TStatistikState Week(int Mode = 0)
    {
        TStatistikState S;
        S.WeekNumber = 25;
        S.DisplayMode = Mode;
        return S;
    }
    static TStatistikState Free(int View = 0)
    {
        TStatistikState S;
        S.FreeList = true;
        S.Summierung = View;
        return S;
    }
    static QString Lines(const QStringList& L) { return L.join(QLatin1Char('\n')); }
};

} // namespace kl::test
