/*
 * Fills TProjectCostFigures in two independent passes, each writing its own fields, so a caller
 * that wants every figure runs both. CalcSollIstFigures prices two minute totals through the
 * global project list. CalcAufwandErtrag instead reads the joined time stamps and adds them up one
 * by one with AddRoundedShare, in raw ten-thousandths, turning the sums into Currency at the end.
 * Both take the edited project's rate from TProjectRateEdit, not from its stored row.
 */
#include "projects/KLProjectCosts.h"

#include "timing/KLClasses.h"

#include "base/dzDb.h"
#include "ado/ADODB.h"

namespace kl {

void CalcSollIstFigures(TProjectCostFigures& F, const TProjectRateEdit& Rate, int GesamtMinuten,
                        int MinutesEstimated, const QString& Parent_Project_Nr)
{
    F.Summe = Currency();
    F.Geschaetzt = Currency();
    // Without a project list or with a unit of 0, both costs stay 0; the lines below still run, so
    // the flat-price profit is then the whole flat price.
    if (const TProjectList* PL = GlobalProjectList; PL && Rate.BillingUnit > 0) {
        const auto Cost = [&](int Minutes) {
            return PL->BerechneKosten(Minutes, Rate.BillingUnit, Rate.PricePerBillingUnit, false, Rate.GetPriceFrom,
                                      PL->UserPricePerBillingUnit, PL->UserBillingUnit, 100, Parent_Project_Nr, rmmOff);
        };
        F.Summe = Cost(GesamtMinuten);
        F.Geschaetzt = Cost(MinutesEstimated);
    }
    F.Pauschal = Rate.FlatratePrice;
    F.PauschalGewinn = Rate.FlatratePrice - F.Summe;
    F.SollIst = F.Geschaetzt - F.Summe;
}

// The running total is part of the rounding, so shares must be added in sequence and not summed
// first. Example: Total 5, 1 minute, unit 2, price 1 gives 11 / 2, a tie with odd quotient 5, so
// 6; Total 4 gives 9 / 2, a tie with even quotient 4, so 4.
qint64 AddRoundedShare(qint64 Total, qint64 Minutes, qint64 Unit, qint64 Price)
{
    if (Unit <= 0)
        return Total;
    // (Total × Unit + Minutes × Price) / Unit, exactly, to the nearest whole
    // number with halves to the even neighbour.
    const __int128 Num = __int128(Total) * Unit + __int128(Minutes) * Price;
    __int128 Q = Num / Unit;
    __int128 R = Num % Unit;
    // C++ division truncates towards zero, but the tie test needs a remainder from 0 up to Unit.
    // For -3 / 2 this turns Q -1, R -1 into Q -2, R 1.
    if (R < 0) {
        R += Unit;
        Q -= 1;
    }
    if (2 * R > Unit || (2 * R == Unit && (Q % 2) != 0))
        Q += 1;
    return qint64(Q);
}

namespace {

const char* const StampsSQL =
    "SELECT t.MinutesNeeded, t.Project_nr, p.Parent_Project_nr, t.state, t.User_nr,  "
    "u.PricePerBillingUnitInternal as PricePerBillingUnitInternalUser, u.PricePerBillingUnit as PricePerBillingUnitUser, "
    "u.BillingUnit as BillingUnitUser,  p.PricePerBillingUnit as PricePerBillingUnit, p.BillingUnit as BillingUnit, "
    "p.AccountPartialBillingUnit,  p.RoundMode, pp.RoundMode as RoundModeMP,  pp.PricePerBillingUnit as PricePerBillingUnitMP, "
    "pp.BillingUnit as BillingUnitMP, pp.AccountPartialBillingUnit as AccountPartialBillingUnitMP,  p.accountmode, "
    "p.GetPriceFrom, pp.GetPriceFrom as GetPriceFromMP  FROM times t, users u, projects p, projects pp  "
    "WHERE t.user_nr = u.user_nr and p.accountmode > 0  AND t.project_nr = p.project_nr and "
    "p.parent_project_nr = pp.project_nr and t.storniert is null  ORDER BY p.project_nr";

struct TRate {
    qint64 Unit = 60;
    qint64 Price = 0;
};

} // namespace

void CalcAufwandErtrag(TProjectCostFigures& F, const TProjectRateEdit& Rate, const QString& Project_nr,
                       bool WithSubprojects)
{
    const QString SQL = AddWhereCondition(QString::fromLatin1(StampsSQL),
                                          WithSubprojects ? QStringLiteral("p.parent_project_nr = ? ")
                                                          : QStringLiteral("p.project_nr = ? "));
    qint64 Aufwand = 0, Ertrag = 0;
    if (auto D = OpenSQL(SQL, true, nullptr, {Project_nr})) {
        const auto I = [&](const char* N) { return D->FieldByName(QString::fromLatin1(N))->AsInteger(); };
        const auto C = [&](const char* N) { return D->FieldByName(QString::fromLatin1(N))->AsCurrency().Raw(); };
        for (; !D->Eof(); D->Next()) {
            const QString Nr = D->FieldByName(QStringLiteral("Project_nr"))->AsString();
            const QString Parent = D->FieldByName(QStringLiteral("Parent_Project_nr"))->AsString();
            const TRate User{I("BillingUnitUser"), C("PricePerBillingUnitUser")};
            TRate Own{I("BillingUnit"), C("PricePerBillingUnit")};
            TRate Main{I("BillingUnitMP"), C("PricePerBillingUnitMP")};
            int From = I("GetPriceFrom");
            int FromMain = I("GetPriceFromMP");
            // The edited project counts with the rate in the dialog, also
            // as the main project of its sub-projects.
            const TRate Edited{Rate.BillingUnit, Rate.PricePerBillingUnit.Raw()};
            if (Nr.compare(Project_nr, Qt::CaseInsensitive) == 0) {
                Own = Edited;
                From = Rate.GetPriceFrom;
            }
            // Checked apart from the test above, because a row can match either key or both.
            if (Parent.compare(Project_nr, Qt::CaseInsensitive) == 0) {
                Main = Edited;
                FromMain = Rate.GetPriceFrom;
            }
            TRate R;
            switch (From) {
            case gpmProject: R = Own; break;
            // A main project that itself bills by user passes the choice on to the stamp's user.
            case gpmMainProject: R = FromMain == gpmUser ? User : Main; break;
            case gpmUser: R = User; break;
            default: R = TRate{60, 0}; break;
            }
            const qint64 Minutes = I("MinutesNeeded");
            const int Accountmode = I("accountmode");
            // Cost ignores the stamp's state; only the revenue below leaves out stamps marked
            // kltssDontAccount.
            if (Accountmode == klamInternalOnly || Accountmode == klamInternalAndExternal)
                Aufwand = AddRoundedShare(Aufwand, Minutes, User.Unit, C("PricePerBillingUnitInternalUser"));
            if (I("state") != kltssDontAccount && Accountmode == klamInternalAndExternal)
                Ertrag = AddRoundedShare(Ertrag, Minutes, R.Unit, R.Price);
        }
    }
    // A flat price replaces the summed revenue, while the cost still comes from the stamps.
    F.Ertrag = Rate.Flatrate ? Rate.FlatratePrice : Currency::FromRaw(Ertrag);
    F.Aufwand = Currency::FromRaw(Aufwand);
    F.GewinnVerlust = F.Ertrag - F.Aufwand;
}

} // namespace kl
