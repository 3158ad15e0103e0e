// The billing page's money figures: a table of projects with their stamps,
// every figure checked in exact ten-thousandths.
#include "timing/StartupFixture.h"

#include "projects/KLProjectCosts.h"

using namespace kl;
using namespace kl::test;

namespace {

// Writes the rows the cases are built from straight into the tables by SQL, without going through
// the program's own save code. Person and Proj return the new key, which Stamp and Stamps then
// take to place minutes on a project in a person's name.
class ProjectCostsTest : public StartupTest {
public:
    QString Person(const QString& Shortcut, int Unit, const char* Price, const char* Internal)
    {
        const QString Nr = NewGUIDString();
        // Price and Internal are spliced in as unquoted SQL literals while the other values are
        // bound, so both must be plain decimals with a point, such as "0.0012". A comma would
        // split the value list.
        Exec(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin, securitylevel, billingunit, priceperbillingunit, priceperbillingunitinternal) "
                            "values (?, ?, 'P', ?, 1, 0, 2, ?, ") + QString::fromLatin1(Price) + QStringLiteral(", ")
                 + QString::fromLatin1(Internal) + QStringLiteral(")"),
             {Nr, Shortcut, Shortcut, Unit});
        return Nr;
    }
    // A project (Parent empty: a main project) with its billing settings.
    QString Proj(const QString& Parent, int Unit, const char* Price, int From, int Accountmode)
    {
        const QString Nr = NewGUIDString();
        // A main project is stored as its own parent, so an empty Parent turns into Nr itself. The
        // stored flatrateprice is 0 here, which means a flat price in a case can only come from
        // the Rate it hands over.
        Exec(QStringLiteral("insert into projects (project_nr, parent_project_nr, subprojectorder, projectname, user_nr, creator_nr, projecttype_nr, client_nr, state, timeaccount, accountmode, fulltimestampmode, fulltimestampthreshold, billingunit, getpricefrom, flatrateprice, priceperbillingunit, addhistorymode, addtimestampmode, teamproject, menuitem, minutesneeded, minutesestimated, progressmode, roundmode, accountpartialbillingunit) "
                            "values (?, ?, 1, 'P', ?, ?, '{2B242451-160F-4B8A-820D-FFA0D418A570}', ?, 0, 1, ?, 0, 0, ?, ?, 0, ")
                 + QString::fromLatin1(Price) + QStringLiteral(", 0, 0, 0, 1, 0, 0, 0, 0, 0)"),
             {Nr, Parent.isEmpty() ? Nr : Parent, User, User, NumberedGUID(1), Accountmode, Unit, From});
        return Nr;
    }
    void Stamp(const QString& Project, const QString& Person, int Minutes, int State = 0, bool Cancelled = false)
    {
        // All stamps start at the same moment and therefore overlap. That does no harm to these
        // figures, which are about minutes and rates and not about the time of day.
        const TDateTime From = EncodeDateTime(2026, 6, 1, 8, 0, 0, 0);
        // A TDateTime counts in days, so the end is the start plus Minutes / 1440: 90 minutes are
        // 0.0625. A cancelled stamp differs from a live one only by the date in storniert, which
        // is null otherwise.
        Exec(QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded, manualentry, state, storniert) values (?, ?, ?, ")
                 + SQLDateTime(From) + QStringLiteral(", ") + SQLDateTime(From + Minutes / 1440.0) + QStringLiteral(", ?, 1, ?, ")
                 + (Cancelled ? SQLDateTime(From) : QStringLiteral("null")) + QStringLiteral(")"),
             {NewGUIDString(), Project, Person, Minutes, State});
    }
    // Makes Count separate stamps of one minute instead of one long stamp, because revenue and
    // cost are rounded stamp by stamp and only many small ones bring that out.
    void Stamps(const QString& Project, const QString& Person, int Count)
    {
        for (int i = 0; i < Count; ++i)
            Stamp(Project, Person, 1);
    }
};

// One row of the table. Project is what the revenue and cost are calculated for, and Parent is its
// main project, or the project itself when it is one. Rate stands for the values in the dialog,
// which may differ from the saved ones.
struct TCostCase {
    const char* Name;
    QString Project, Parent;
    bool WithSubprojects;
    TProjectRateEdit Rate;
    // The total minutes are handed to the calculation and not read from the stamps, so they have
    // to be kept in step with the stamps of the case by hand, leaving out cancelled ones.
    int GesamtMinuten, Estimated;
    // Geschätzt, Summe, Soll/Ist, Pauschal, Pauschal-Gewinn, Ertrag, Aufwand, Gewinn/Verlust
    qint64 Expected[8];
};

// Price and Flat are in ten-thousandths: 100000 is 10.00. A negative Flat means no flat price,
// whereas 0 would switch the flat price on with an amount of nothing.
TProjectRateEdit Rate(int Unit, qint64 Price, TKLGetPriceFromMode From, qint64 Flat = -1)
{
    TProjectRateEdit R;
    R.BillingUnit = Unit;
    R.PricePerBillingUnit = Currency::FromRaw(Price);
    R.GetPriceFrom = From;
    R.Flatrate = Flat >= 0;
    R.FlatratePrice = Currency::FromRaw(Flat < 0 ? 0 : Flat);
    return R;
}

} // namespace

TEST_P(ProjectCostsTest, EveryFigureOfTheTableInTenThousandths)
{
    MakeUser({}, true, true);
    // These rates stand behind the stamps made for User: 60 minutes bring 500000 where the
    // person's rate applies and cost 300000 under any price source, as the internal price is
    // always the person's.
    Exec(QStringLiteral("update users set billingunit = 60, priceperbillingunit = 50, priceperbillingunitinternal = 30 where user_nr = ?"), {User});
    ASSERT_TRUE(Start());
    TProjectList* PL = GlobalProjectList;
    ASSERT_TRUE(PL);
    // The session user's rate (the person's panel and "Summe Kosten" under gpmUser).
    PL->UserBillingUnit = 60;
    PL->UserPricePerBillingUnit = Currency(50);

    const QString W = Person(QStringLiteral("W"), 30, "20", "10");
    const QString Y = Person(QStringLiteral("Y"), 15, "1", "1");
    const QString Z = Person(QStringLiteral("Z"), 8, "0.0012", "0.0012");
    const QString NoUnit = Person(QStringLiteral("N"), 0, "50", "30");

    // The rows of all cases are in the database before the first figure is calculated. A query
    // that reached beyond its own project would pick up the minutes of the other cases and show.
    std::vector<TCostCase> Cases;
    {   // 90 minutes at the person's 60 minutes / 50.00, internal 30.00; a cancelled stamp does not count.
        const QString P = Proj({}, 60, "0", gpmUser, 2);
        Stamp(P, User, 90);
        Stamp(P, User, 600, 0, true);
        // 90 of 60 minutes at 50.00 give 750000, and the 120 estimated minutes give 1000000, which
        // leaves 250000. The cost is 1.5 x 30.00 = 450000. Had the cancelled 600 minutes counted,
        // revenue and cost would be far higher.
        Cases.push_back({"person rate", P, P, false, Rate(60, 0, gpmUser), 90, 120,
                         {1000000, 750000, 250000, 0, -750000, 750000, 450000, 300000}});
    }
    {   // Ten one-minute stamps at 7 minutes / 10.00: each stamp rounds (14286 x 10), internal 15 / 1.00.
        const QString P = Proj({}, 7, "10", gpmProject, 2);
        Stamps(P, Y, 10);
        // Summe is rounded once over the total, 10 / 7 x 100000 = 142857, while the revenue adds
        // ten rounded stamps and comes to 142860. The two may differ by such remainders and must
        // not be derived from each other. The cost is 667 x 10.
        Cases.push_back({"units 7 and 15", P, P, false, Rate(7, 100000, gpmProject), 10, 0,
                         {0, 142857, -142857, 0, -142857, 142860, 6670, 136190}});
    }
    {   // Halves go to the even neighbour: 0.5 stays 0, 1.5 + 1.5 + 1.5 gives 2, 4, 6.
        const QString P = Proj({}, 8, "0.0004", gpmProject, 2);
        Stamps(P, Z, 3);
        // Summe is 3 / 8 x 4 = 1.5 and becomes 2, but the revenue stays 0, because each stamp adds
        // 0.5 to a total of 0 and is rounded back to 0.
        Cases.push_back({"halves to even", P, P, false, Rate(8, 4, gpmProject), 3, 0,
                         {0, 2, -2, 0, -2, 0, 6, -6}});
    }
    for (int Mode : {2, 1, 0}) {   // stamp states 0, 1 (not billed) and 2 (billed) under each account mode
        const QString P = Proj({}, 60, "60", gpmProject, Mode);
        Stamp(P, User, 60, 0);
        Stamp(P, User, 30, 1);
        Stamp(P, User, 30, 2);
        // Only mode 2 brings revenue, and the stamp in state 1 is left out of it: 60 + 30 minutes
        // at 60.00 are 900000. A stamp already billed still counts.
        const qint64 Ertrag = Mode == 2 ? 900000 : 0;
        // The cost takes in all three states, 120 minutes at 30.00, and is dropped only under mode
        // 0. Summe ignores both mode and state and stays at 1200000.
        const qint64 Aufwand = Mode > 0 ? 600000 : 0;
        Cases.push_back({"account modes", P, P, false, Rate(60, 600000, gpmProject), 120, 0,
                         {0, 1200000, -1200000, 0, -1200000, Ertrag, Aufwand, Ertrag - Aufwand}});
    }
    {   // The main project's own rate.
        const QString M = Proj({}, 60, "80", gpmProject, 2);
        const QString S = Proj(M, 60, "10", gpmMainProject, 2);
        Stamp(S, User, 60);
        // The 10.00 in the dialog is passed over for the main project's 80.00, both in Summe and
        // in the revenue.
        Cases.push_back({"main project own rate", S, M, false, Rate(60, 100000, gpmMainProject), 60, 0,
                         {0, 800000, -800000, 0, -800000, 800000, 300000, 500000}});
    }
    {   // The main project takes the person's rate: the stamp owner's own.
        const QString M = Proj({}, 60, "80", gpmUser, 2);
        const QString S = Proj(M, 60, "10", gpmMainProject, 2);
        Stamp(S, W, 45);
        // W's 30 minutes at 20.00 turn 45 minutes into 300000, and the internal 10.00 into 150000.
        // Summe knows no stamp owner and uses the session user's rate: 45 / 60 x 50.00 = 375000.
        Cases.push_back({"main project person rate", S, M, false, Rate(60, 100000, gpmMainProject), 45, 0,
                         {0, 375000, -375000, 0, -375000, 300000, 150000, 150000}});
    }
    {   // The person's rate: the stamp owner's for the revenue, the session user's for "Summe Kosten".
        const QString P = Proj({}, 60, "0", gpmUser, 2);
        Stamp(P, W, 45);
        Cases.push_back({"person rate of another", P, P, false, Rate(60, 0, gpmUser), 45, 0,
                         {0, 375000, -375000, 0, -375000, 300000, 150000, 150000}});
    }
    {   // A sub-project with a rate source out of range counts 60 minutes at 0.
        const QString M = Proj({}, 60, "60", gpmProject, 2);
        const QString S = Proj(M, 60, "60", 7, 2);
        Stamp(M, User, 60);
        Stamp(S, User, 60);
        // The revenue is the main project's 600000 alone, but the cost still covers both stamps, 2
        // x 300000, so the profit is 0.
        Cases.push_back({"rate source out of range", M, M, true, Rate(60, 600000, gpmProject), 120, 0,
                         {0, 1200000, -1200000, 0, -1200000, 600000, 600000, 0}});
    }
    {   // A unit of 0 in the dialog and a person with a unit of 0 count 0.
        const QString P = Proj({}, 0, "50", gpmProject, 2);
        Stamp(P, NoUnit, 60);
        // Both divisors are 0 here, the project's for the revenue and the person's for the cost,
        // and neither may lead to a division.
        Cases.push_back({"billing unit 0", P, P, false, Rate(0, 500000, gpmProject), 60, 60,
                         {0, 0, 0, 0, 0, 0, 0, 0}});
    }
    {   // A flat price against the hourly cost.
        const QString P = Proj({}, 60, "60", gpmProject, 2);
        Stamp(P, User, 60);
        // The flat price replaces the hourly revenue in Ertrag, while Summe keeps the hourly
        // 600000. Pauschal-Gewinn is measured against Summe (5000000 - 600000), Gewinn/Verlust
        // against the internal cost (5000000 - 300000).
        Cases.push_back({"flat price", P, P, false, Rate(60, 600000, gpmProject, 5000000), 60, 0,
                         {0, 600000, -600000, 5000000, 4400000, 5000000, 300000, 4700000}});
    }
    {   // A main project with sub-projects, its price edited to 120.00 but not saved.
        const QString M = Proj({}, 60, "100", gpmProject, 2);
        const QString A = Proj(M, 60, "0", gpmMainProject, 2);
        const QString B = Proj(M, 60, "40", gpmProject, 2);
        Stamp(M, User, 30);
        Stamp(A, User, 60);
        Stamp(B, User, 30);
        // The edited 120.00 must also reach A, which takes its price from the main project: 60.00
        // for M, 120.00 for A and 20.00 for B at its own 40.00 make 2000000. With the saved 100.00
        // it would be 1700000.
        Cases.push_back({"main project with sub-projects", M, M, true, Rate(60, 1200000, gpmProject), 120, 600,
                         {12000000, 2400000, 9600000, 0, -2400000, 2000000, 600000, 1400000}});
    }

    for (const TCostCase& C : Cases) {
        TProjectCostFigures F;
        CalcSollIstFigures(F, C.Rate, C.GesamtMinuten, C.Estimated, C.Parent);
        CalcAufwandErtrag(F, C.Rate, C.Project, C.WithSubprojects);
        const qint64 Got[8] = {F.Geschaetzt.Raw(), F.Summe.Raw(), F.SollIst.Raw(), F.Pauschal.Raw(),
                               F.PauschalGewinn.Raw(), F.Ertrag.Raw(), F.Aufwand.Raw(), F.GewinnVerlust.Raw()};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Got[i], C.Expected[i]) << C.Name << ", figure " << i;
    }
    // Nothing of it was written.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projects where priceperbillingunit = 120")), 0);
}

// The share is added to the total first and the sum is rounded, so a half depends on what is
// already there: 0 + 0.5 stays 0, but 1 + 0.5 becomes 2. A negative total follows the same rule,
// -3 + 0.5 giving -2, and a unit of 0 leaves the total as it was.
TEST(AddRoundedShare, RoundsTheRunningTotalHalvesToEven)
{
    struct Case { qint64 Total, Minutes, Unit, Price, Expected; };
    for (const Case& C : {Case{0, 1, 8, 4, 0}, Case{1, 1, 8, 4, 2}, Case{0, 1, 8, 12, 2}, Case{2, 1, 8, 12, 4},
                          Case{0, 90, 60, 500000, 750000}, Case{5, 1, 0, 100, 5}, Case{-3, 1, 2, 1, -2},
                          Case{0, 1, 3, 1, 0}, Case{0, 2, 3, 1, 1}})
        EXPECT_EQ(AddRoundedShare(C.Total, C.Minutes, C.Unit, C.Price), C.Expected)
            << C.Total << " + " << C.Minutes << "/" << C.Unit << "x" << C.Price;
}

KL_INSTANTIATE_DB_TESTS(ProjectCostsTest);
