#pragma once
// The evaluation table of the statistics window: columns, period, title, the
// rows read from the stamps, the sum row and the percentages. The window
// hands over its filters and options as one state record, so that the same
// computation runs without a window (tests, benchmark).
#include "rtl/Currency.h"
#include "rtl/DateUtils.h"

#include <QString>

namespace kl {

class TdzListView;
class TProjectList;

enum TStatistikTyp { stDay, stWeek, stMonth, stYear, stFree, stEinzel };

// The window's filters and options that a computation reads.
struct TStatistikState {
    int Summierung = 0;          // view of the free page: 0 all, 1 main projects, 2 day sums, 3 single times, 4 project type
    int GroupBy = 0;             // grouping of the week, month and year page: 0 project, 1 main project, 2 project type
    QString Client_nr;           // client filter
    QString Project_nr;          // project filter (brings its sub-projects)
    QString Workgroup_nr;        // workgroup filter
    int FilterStatus = 0;        // project state combo index (n > 0: state n - 1)
    int FilterTimestampStatus = 0; // stamp state combo index (n > 0: state n - 1)
    bool SumBillableOnly = true; // "Nur verrechenbare Projekte aufsummieren"
    bool BillableOnly = false;   // "Nur verrechenbare Projekte anzeigen"
    bool LateEntriesOnly = false; // "Nur Nachträge anzeigen"
    bool PercentColumn = true;   // "Prozentspalte anzeigen"
    bool ShowWeekends = false;   // "Wochenenden anzeigen"
    bool ShowProjectnumber = false; // "Projektnummer anzeigen"
    bool MarkLateEntries = false; // "Nachtrag mit (*) markieren"
    bool DecimalHours = false;   // "Zeiten im Dezimalformat  anzeigen"
    int DisplayMode = 0;         // 0 time, 1 costs, 2 time and costs
    int CostKind = 1;            // 0 internal, 1 external, 2 both (no amount)
    int Nachkommastellen = 2;    // decimals of amounts: 0, 1, 2
    int ColWidth = 250;          // width of the first column
    bool WeekStartsWithMonday = true;
    int WeekNumber = 0;          // the week field, for the week title
    bool FreeList = false;       // the list is the free page's list
};

// What a computation leaves in the window.
struct TStatistikResult {
    TDateTime DatumVon = 0;
    TDateTime DatumBis = 0;      // the last day of the period (its last second on week, month and free pages)
    QString Reporttitel;
    QString Wochensumme;
    QString Monatssumme;
};

// The money text of an amount with Decimals decimals in the locale's currency format.
QString StatistikMoneyText(Currency Amount, int Decimals);

// The text of a total cell (see the window's display modes).
void FormatTotalText(int Minutes, bool NotBillable, QString& Text, int DisplayMode, Currency Cost,
                     int Nachkommastellen, bool DecimalHours);

// Refills lv for the period and kind; database errors raise. PL gives the
// cost calculation and the client list (the client prefix).
void BerechneStatistik(TdzListView* lv, TDateTime datum, TStatistikTyp typ, const QString& ProjektTyp,
                       const QString& User_Nr, const QString& Projektname, TDateTime aDatumBis,
                       const TStatistikState& State, const TProjectList* PL, TStatistikResult& Result);

} // namespace kl
