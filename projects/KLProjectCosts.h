#pragma once
// The money figures of a project's billing page: the planned and recorded
// cost from the project's own rate, the profit of a flat price, and the
// revenue, cost and profit walked over the recorded time stamps with each
// stamp's own rate. Nothing is written: the edited project takes the rate
// the user has typed but not yet saved.
#include "base/KLIncludes.h" // TKLGetPriceFromMode
#include "rtl/Currency.h"

#include <QString>

namespace kl {

// The billing settings of the edited project as they stand in the dialog.
struct TProjectRateEdit {
    int BillingUnit = 60;                  // minutes per unit
    Currency PricePerBillingUnit;
    TKLGetPriceFromMode GetPriceFrom = gpmProject;
    bool Flatrate = false;                 // "Pauschalpreis" chosen
    Currency FlatratePrice;
};

struct TProjectCostFigures {
    Currency Geschaetzt;                   // "Geschätzte Kosten"
    Currency Summe;                        // "Summe Kosten" (both groups)
    Currency SollIst;                      // "Differenz Soll/Ist"
    Currency Pauschal;                     // "Pauschalpreis"
    Currency PauschalGewinn;               // flat price - "Summe Kosten"
    Currency Ertrag;                       // "Summe Ertrag"
    Currency Aufwand;                      // "Summe Aufwand"
    Currency GewinnVerlust;                // "Summe Ertrag" - "Summe Aufwand"
};

// The planned figures (Soll/Ist and flat price) from the edited rate with
// the engine's cost routine; 0 without an engine or with a unit of 0.
void CalcSollIstFigures(TProjectCostFigures& F, const TProjectRateEdit& Rate, int GesamtMinuten,
                        int MinutesEstimated, const QString& Parent_Project_Nr);
// Revenue and cost over the live stamps of Project_nr (with its
// sub-projects when WithSubprojects), rounded after every stamp to a whole
// ten-thousandth, halves to even. A rate with a unit of 0 counts 0.
void CalcAufwandErtrag(TProjectCostFigures& F, const TProjectRateEdit& Rate, const QString& Project_nr,
                       bool WithSubprojects);

// Round(Total + Minutes / Unit × Price) in ten-thousandths, halves to even;
// Total unchanged when Unit is not above 0.
qint64 AddRoundedShare(qint64 Total, qint64 Minutes, qint64 Unit, qint64 Price);

} // namespace kl
