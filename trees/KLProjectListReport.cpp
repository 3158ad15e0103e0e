/*
 * Gives each printed row of the project list its texts and colours through handlers that the
 * report calls by name just before it prints a band or memo. The handlers read the current row by
 * evaluating sqlquery expressions and share two counters, one for the zebra stripe and one for the
 * group's minutes. Group headers reset them, the data band advances them, and the memos and the
 * subtotal read them, so a band's handler has to run before those of its memos.
 */
#include "trees/KLProjectListReport.h"

#include "core/KLFuncsProduct.h"
#include "report/frxClass.h"
#include "rtl/SysUtils.h"

#include <QStringList>

#include <memory>

namespace kl {

namespace {

// A null field counts as 0, so a row without a state is treated like state 0.
int IntField(TfrxReport& R, const QString& Field)
{
    const TfrxValue V = R.Calc(QStringLiteral("<sqlquery.\"") + Field + QStringLiteral("\">"));
    return V.IsNull() ? 0 : int(V.ToInt());
}

// True only for days before today: a null or zero date is never past, nor is a date of today.
bool Past(TfrxReport& R, const char* Field)
{
    const TfrxValue V = R.Calc(QStringLiteral("<sqlquery.\"") + QLatin1String(Field) + QStringLiteral("\">"));
    const TDateTime D = V.IsNull() ? 0 : V.ToFloat();
    return D > 0 && D < Date();
}

} // namespace

// Works on quotient and remainder: 200 gives "3 h 20 min", 120 gives "2 h", 45 gives "45 min".
QString ProjectListHoursMinutes(int Minutes)
{
    QStringList Parts;
    if (Minutes / 60 != 0)
        Parts << QString::number(Minutes / 60) + QStringLiteral(" h");
    if (Minutes % 60 != 0)
        Parts << QString::number(Minutes % 60) + QStringLiteral(" min");
    return Parts.join(QLatin1Char(' '));
}

void RegisterProjectListHandlers(TfrxReport& Report, const QString& SumField)
{
    // The script's state: the zebra row and the group's minutes.
    auto Zebra = std::make_shared<int>(0);
    // Shared pointers, because the handlers run after this function has returned and must see the
    // same counters.
    auto GroupSum = std::make_shared<int>(0);
    Report.RegisterHandler(QStringLiteral("GroupHeaderOnBeforePrint"), [Zebra, GroupSum](TfrxReport& R, TfrxComponent& S) {
        *Zebra = 0;
        // The ghClient header hides itself when the client name is empty and leaves the subtotal
        // alone; other group headers restart it.
        if (S.Name == QLatin1String("ghClient"))
            S.Visible = !R.Calc(QStringLiteral("<sqlquery.\"clientname\">")).ToString().isEmpty();
        else
            *GroupSum = 0;
    });
    Report.RegisterHandler(QStringLiteral("MasterDataOnBeforePrint"), [Zebra, GroupSum, SumField](TfrxReport& R, TfrxComponent&) {
        // The first row after a header counts as 1, which is odd and so white; the second gets the
        // grey.
        ++*Zebra;
        *GroupSum += IntField(R, SumField);
    });
    auto Common = [Zebra](TfrxReport& R, TfrxMemoView& M) {
        // The base colour is set first on each call, so a mark from an earlier row cannot linger;
        // the checks below may override it.
        M.Color = (*Zebra % 2 == 1) ? frxclWhite : TColor(0xF4F4F4);
        const int State = IntField(R, QStringLiteral("state")), Progress = IntField(R, QStringLiteral("progress"));
        const int Needed = IntField(R, QStringLiteral("minutesneeded"));
        const int Estimated = IntField(R, QStringLiteral("minutesestimated"));
        const bool Open = State <= 1;
        // Without an estimate nothing is marked; 90 needed against 60 estimated marks both cells,
        // 60 against 60 neither.
        if ((M.Name == QLatin1String("dblbMinutesNeeded") || M.Name == QLatin1String("dblbMinutesEstimated"))
            && Estimated > 0 && Needed > Estimated)
            M.Color = 0xA7DDF9;
        if (M.Name == QLatin1String("dblbEnde") && Open && Progress < 100 && Past(R, "EndDate"))
            M.Color = 0xA7DDF9;
        if (M.Name == QLatin1String("dblbStart") && Open && Progress == 0 && Past(R, "StartDate"))
            M.Color = 0xA7DDF9;
        if (M.Name == QLatin1String("dblbFortschritt") && Progress == 100)
            M.Color = 0x82E0C0;
        if (M.Name == QLatin1String("dblbStatus")) {
            if (State == 3) M.Color = 0x82E0C0;
            else if (State == 1) M.Color = 0xA7DDF9;
            else if (State == 2) M.Color = 0x0000FF;
            else if (State == 5) M.Color = 0xD8C17F;
        }
        if (M.Name == QLatin1String("dblbMinutesNeeded")) {
            M.AllowExpressions = false;
            M.Text = ProjectListHoursMinutes(Needed);
        } else if (M.Name == QLatin1String("dblbMinutesEstimated")) {
            M.AllowExpressions = false;
            M.Text = ProjectListHoursMinutes(Estimated);
        }
    };
    Report.RegisterHandler(QStringLiteral("MemoOnBeforePrint"), [Common](TfrxReport& R, TfrxComponent& S) {
        Common(R, static_cast<TfrxMemoView&>(S));
    });
    Report.RegisterHandler(QStringLiteral("dblbProjectnameOnBeforePrint"), [Common](TfrxReport& R, TfrxComponent& S) {
        auto& M = static_cast<TfrxMemoView&>(S);
        // A project that is its own parent is a main project; others get the plain font and the
        // wider gap.
        const bool Main = R.Calc(QStringLiteral("<sqlquery.\"project_nr\">")).ToString()
            == R.Calc(QStringLiteral("<sqlquery.\"parent_project_nr\">")).ToString();
        TfrxFont F;
        F.Size = 9;
        F.Color = Main ? TColor(0x800000) : frxclBlack;
        F.Style = Main ? 1 : 0;
        M.SetFont(F);
        M.GapX = Main ? 5 : 15;
        Common(R, M);
    });
    Report.RegisterHandler(QStringLiteral("dblbStatusOnBeforePrint"), [Common](TfrxReport& R, TfrxComponent& S) {
        auto& M = static_cast<TfrxMemoView&>(S);
        const TfrxValue V = R.Calc(QStringLiteral("<sqlquery.\"state\">"));
        const int State = V.IsNull() ? 0 : int(V.ToInt());
        M.AllowExpressions = false;
        // The range check comes before the cast to the enum; states outside 0 to 5 print empty.
        M.Text = State == 0 ? GetProjectStateText(psRunning, true)
            : (State >= 1 && State <= 5) ? GetProjectStateText(TProjectState(State), false)
                                         : QString();
        Common(R, M);
    });
    Report.RegisterHandler(QStringLiteral("memoZwischensummeOnBeforePrint"), [GroupSum](TfrxReport&, TfrxComponent& S) {
        auto& M = static_cast<TfrxMemoView&>(S);
        M.AllowExpressions = false;
        M.Text = QStringLiteral("Summe:") + QStringLiteral(" ") + ProjectListHoursMinutes(*GroupSum);
        // A group whose minutes add up to 0 shows no subtotal.
        M.Visible = *GroupSum > 0;
    });
}

} // namespace kl
