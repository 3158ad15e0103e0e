// The printed list of the project items tree: the listed rows by project,
// with the visible columns, a sum per project and the grand total. The sums
// are kept in Currency as the tree keeps them.
#include "projects/dzKLTreeProjectItems.h"

#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "controls/FormReportOptions.h"
#include "controls/KLFuncsFR.h"
#include "core/KLDataset.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "ado/DB.h"
#include "report/frxClass.h"
#include "rtl/SysUtils.h"

#include <memory>

namespace kl {

using namespace projectitems;

namespace {

// Running state shared by the report handlers: the sums of the current project, the sums of the
// whole list, and the row counter behind the shading. Each handler that needs it captures the same
// shared pointer by value, because the report still uses it in ShowPrintDialog, after the block
// that created it has ended.
struct TPrintSums {
    Currency GroupEK, GroupVK, TotalEK, TotalVK;
    int Zebra = 0;
};

// Reads a money field of the current row and rounds it to whole raw units of Currency, so the
// noise of the double does not build up in the sums. A null price counts as zero.
Currency FieldMoney(TfrxReport& R, const char* Field)
{
    const TfrxValue V = R.Calc(QStringLiteral("<sqlquery.\"") + QLatin1String(Field) + QStringLiteral("\">"));
    return V.IsNull() ? Currency() : Currency::FromRaw(qRound64(V.ToFloat() * Currency::Scale));
}

// A null field comes back as 0, and the handlers rely on it: a null accountable reads as not
// chargeable, a null quantity gives a zero total and a null itemdate prints as an empty cell.
double FieldFloat(TfrxReport& R, const char* Field)
{
    const TfrxValue V = R.Calc(QStringLiteral("<sqlquery.\"") + QLatin1String(Field) + QStringLiteral("\">"));
    return V.IsNull() ? 0 : V.ToFloat();
}

QString FieldString(TfrxReport& R, const char* Field)
{
    const TfrxValue V = R.Calc(QStringLiteral("<sqlquery.\"") + QLatin1String(Field) + QStringLiteral("\">"));
    return V.IsNull() ? QString() : V.ToString();
}

// The totals are formatted here because their memos hold no field expression and get their text
// from the handlers.
QString PrintMoney2(Currency V)
{
    return Format(QStringLiteral("%.2m"), V.ToDouble());
}

} // namespace

// Prints the whole list rather than one item: it runs the tree's statement again, builds the bands
// and leaves totals and sums to handlers that work row by row. It returns false when the dataset
// check fails, the options dialog is not confirmed or the query gives no dataset, otherwise what
// the print dialog returns.
bool TdzKLTreeProjectItems::Print(const QString&, bool)
{
    if (!CheckReportDataset(SQL_data))
        return false;
    TKLReportOptions Options;
    Options.reporttitle = QStringLiteral("Projektleistungen");
    Options.showheader = true;
    Options.showsignaturefield = false;
    Options.orientation = TKLReportOrientation::poLandscape;
    Options.templatename = SysConfiguration.Printtemplate;
    if (!ShowReportOptions(window(), QStringLiteral("Projectitems"), Options))
        return false;

    // Report and dataset are declared outside the wait block, since ShowPrintDialog still needs
    // them after the block has closed.
    std::unique_ptr<TfrxReport> Report;
    std::unique_ptr<TDataSet> Data;
    QString ClientCaption, ProjectName, UserCaption, Range;
    {
        BeginWait();
        // The guard calls EndWait on every way out of the block, including the early return after
        // a failed query, so the wait is over before the print dialog opens.
        struct End { ~End() { EndWait(); } } Guard;
        // A master project goes before a master client. Its client is looked up through the
        // project, so the header can name both; with only a client set, the project name stays
        // empty.
        if (IsGUID(FMasterProject_Nr)) {
            ProjectName = DataOpenSQLFieldValue(QStringLiteral("select projectname from projects where project_nr = ?"),
                                                QStringLiteral("projectname"), QString(), {FMasterProject_Nr}).toString();
            const QString Client = DataOpenSQLFieldValue(
                QStringLiteral("select c.client_nr from clients c,projects p where p.project_nr = ? and c.client_nr = p.client_nr"),
                QStringLiteral("client_nr"), QString(), {FMasterProject_Nr}).toString();
            ClientCaption = GetClientCaption(Client, true);
        } else if (IsGUID(FMasterClient_Nr)) {
            ClientCaption = GetClientCaption(FMasterClient_Nr, true);
        }
        if (IsGUID(FilterUser_Nr))
            UserCaption = GetUserCaption(FilterUser_Nr, false);
        GetDateRangeText(false, drdmStandard, Range, FilterDateFrom, FilterDateTill);
        // The rows are read anew from the database, not taken from the nodes. SQL_data and
        // SQL_params must come from the same build, or the values no longer fit their
        // placeholders.
        Data = DataOpenSQL(SQL_data, SQL_params);
        if (!Data)
            return false;
        Report = CreateBaseReport(window(), Options.reporttitle, Options.templatename, ClientCaption, ProjectName,
                                  UserCaption, {}, Range, {}, Options.showheader, Options.orientation,
                                  Options.showsignaturefield, QString(), Data.get());
        TfrxReportPage* Page = GetReportPage(Report.get());
        TfrxBand* Head = AddColumnHeaderBand(Page, 1.05);
        // A group breaks when project_nr differs from the row before, so the statement must
        // deliver the rows of a project together. A project met in two places would print two
        // groups, each with a part of the sum.
        TfrxGroupHeader* GH = AddGroupHeaderBand(Page, QStringLiteral("<sqlquery.\"project_nr\">"), true, 0.8, 4);
        GH->Name = QStringLiteral("GroupHeader");
        GH->OnBeforePrint = QStringLiteral("GroupHeaderOnBeforePrint");
        // The main project is put in front only when its name differs: sub-project Design of
        // Website prints as "Website » Design", while Website itself prints once.
        TfrxMemoView* GroupCaption = AddBandMemo(
            GH, QStringLiteral("[iif(<sqlquery.\"projectname\"> = <sqlquery.\"mainprojectname\">, '', <sqlquery.\"mainprojectname\">+' » ')][<sqlquery.\"projectname\">]"),
            haLeft, 0, 0.1, 0, baWidth, 2, {}, 1, 10, false);
        GroupCaption->Name = QStringLiteral("memGroup");
        TfrxDataBand* MD = AddMasterDataBand(Report.get(), Page, QStringLiteral("sqlquery"), QString(), 7, 0.5,
                                             Data.get(), QStringLiteral("MasterData"));
        MD->Font.Size = 9;
        MD->Stretched = true;
        MD->OnBeforePrint = QStringLiteral("MasterDataOnBeforePrint");
        TfrxBand* Comment = AddChildBand(Page, false, 0.6, 8);
        Comment->Name = QStringLiteral("ChildComment");
        Comment->Stretched = true;
        Comment->OnBeforePrint = QStringLiteral("ChildCommentOnBeforePrint");
        // The bands are chained: each row is followed by its comment, and the comment by a narrow
        // spacer.
        MD->Child = Comment;
        TfrxBand* Spacer = AddChildBand(Page, false, 0.1, 9);
        Spacer->Name = QStringLiteral("ChildSpacer");
        Comment->Child = Spacer;

        // One table drives both the headings and the cells, and its order is the order on paper.
        // Widths are in centimetres. The handlers find a cell by Name, so a name changed here must
        // be changed there too.
        struct TCol { const char* Header; const char* Cell; double Width; const char* Name; int TreeColumn; bool Money; };
        const TCol All[] = {
            {"Datum", "[sqlquery.\"itemdate\"]", 2.2, "memItemdate", 1, false},
            {"Bezeichnung", "[sqlquery.\"projectitemname\"]", 12, "memName", 0, false},
            {"Mitarbeiter", "[sqlquery.\"username\"]", 4, "memUser", 3, false},
            {"Einkaufspreis", "[sqlquery.\"price_payable\"]", 3, "memPricePayable", 4, true},
            {"Verkaufspreis", "[sqlquery.\"price_accountable\"]", 3, "memPriceAccountable", 5, true},
            {"Menge", "[sqlquery.\"quantity\"] [sqlquery.\"itemunitname\"]", 2, "memQuantity", 6, false},
            {"Gesamt(EK)", "", 3, "memTotalPayable", 7, true},
            {"Gesamt(VK)", "", 3, "memTotalAccountable", 8, true},
        };
        // -1 marks a total column that is not printed; any value from 0 up is its left edge in
        // centimetres.
        double Left = 0, LeftEK = -1, LeftVK = -1;
        TfrxMemoView* LastHead = nullptr;
        for (const TCol& C : All) {
            // A hidden column takes no room, so the next one moves left. The user column is also
            // dropped when the list is filtered by user, where it would repeat one name in each
            // row.
            if (!Header()->ColumnVisible(C.TreeColumn) || (C.TreeColumn == 3 && !FilterUser_Nr.isEmpty()))
                continue;
            const TfrxHAlign A = C.Money || C.TreeColumn == 6 ? haRight : haLeft;
            // The heading helper takes its position in report units and the data helper below
            // takes centimetres, so only this call multiplies by ReportUnitsPerCm.
            TfrxMemoView* H = AddColumnHeaderMemo(Head, QString::fromUtf8(C.Header), A, C.Width, Left * ReportUnitsPerCm,
                                                  baNone, 2, ftTop | ftBottom);
            if (!LastHead)
                H->Style = QStringLiteral("colheaderleft");
            LastHead = H;
            TfrxMemoView* M = AddDataMemo(MD, QString::fromUtf8(C.Cell), A, C.Width, Left, baNone, 2,
                                          C.Money && C.TreeColumn < 7 ? QStringLiteral("%2.2m") : QString(), 0, false, 9);
            M->Name = QLatin1String(C.Name);
            M->OnBeforePrint = QStringLiteral("MemoOnBeforePrint");
            if (C.TreeColumn == 7)
                LeftEK = Left;
            if (C.TreeColumn == 8)
                LeftVK = Left;
            Left += C.Width;
        }
        // The right-hand style is set last, so with a single visible column it replaces the
        // left-hand one.
        if (LastHead)
            LastHead->Style = QStringLiteral("colheaderright");
        TfrxMemoView* CommentMemo = AddBandMemo(Comment, QStringLiteral("[sqlquery.\"comment\"]"), haLeft, 0, 0, 2.2,
                                                baWidth, 2, {}, 0, 8, false);
        CommentMemo->StretchMode = smMaxHeight;

        // The sums under their columns: per project in the footer, all in the summary.
        auto SumMemo = [](TfrxBand* Band, double L, const char* Name) {
            TfrxMemoView* M = AddBandMemo(Band, QString(), haRight, 3, 0.05, L, baNone, 2, {}, 1, 9, false);
            M->Name = QLatin1String(Name);
            M->OnBeforePrint = QStringLiteral("SumOnBeforePrint");
            M->Frame.Typ = ftTop;
            return M;
        };
        if (LeftEK >= 0 || LeftVK >= 0) {
            TfrxBand* Footer = AddGroupFooterBand(Page, false, 0.6, 10);
            // The label is 3 cm wide and ends where the first printed total begins. With date,
            // name, quantity and both totals visible, the purchase total starts at 16.2, so the
            // label starts at 13.2.
            const double SumLeft = (LeftEK >= 0 ? LeftEK : LeftVK) - 3;
            AddBandMemo(Footer, QStringLiteral("Summe:"), haRight, 3, 0.05, SumLeft, baNone, 2, {}, 1, 9, false);
            if (LeftEK >= 0)
                SumMemo(Footer, LeftEK, "memGroupEK");
            if (LeftVK >= 0)
                SumMemo(Footer, LeftVK, "memGroupVK");
            TfrxBand* Summary = AddReportSummaryBand(Page, 1.2);
            TfrxMemoView* G = AddBandMemo(Summary, QStringLiteral("Gesamt:"), haLeft, 0, 0.2, 0, baWidth, 2, {}, 1, 10, false);
            G->Color = TColor(0xF0F0F0);
            G->VAlign = vaCenter;
            if (LeftEK >= 0)
                SumMemo(Summary, LeftEK, "memTotalEK");
            if (LeftVK >= 0)
                SumMemo(Summary, LeftVK, "memTotalVK");
        }

        auto Sums = std::make_shared<TPrintSums>();
        // Each project starts with a fresh row count and empty group sums; the grand totals run
        // on.
        Report->RegisterHandler(QStringLiteral("GroupHeaderOnBeforePrint"), [Sums](TfrxReport&, TfrxComponent&) {
            Sums->Zebra = 0;
            Sums->GroupEK = Sums->GroupVK = Currency();
        });
        // Runs once per row and must come before the cells and the footer, which read the counter
        // and the sums. Quantity 3 at 10 purchase and 15 sale adds 30 and 45; if the item is not
        // accountable, the sale side adds 0 and the purchase side still adds 30.
        Report->RegisterHandler(QStringLiteral("MasterDataOnBeforePrint"), [Sums](TfrxReport& R, TfrxComponent&) {
            ++Sums->Zebra;
            const double Q = FieldFloat(R, "quantity");
            const Currency EK = FieldMoney(R, "price_payable") * Q;
            const Currency VK = FieldFloat(R, "accountable") != 0 ? FieldMoney(R, "price_accountable") * Q : Currency();
            Sums->GroupEK += EK;
            Sums->TotalEK += EK;
            Sums->GroupVK += VK;
            Sums->TotalVK += VK;
        });
        Report->RegisterHandler(QStringLiteral("ChildCommentOnBeforePrint"), [](TfrxReport& R, TfrxComponent& S) {
            S.Visible = !FieldString(R, "comment").trimmed().isEmpty();
        });
        Report->RegisterHandler(QStringLiteral("MemoOnBeforePrint"), [Sums](TfrxReport& R, TfrxComponent& S) {
            auto& M = static_cast<TfrxMemoView&>(S);
            // The counter is already raised for this row, so the first row of a project (1) is
            // white, the second (2) grey, the third white again.
            M.Color = Sums->Zebra % 2 == 0 ? TColor(0xF4F4F4) : frxclWhite;
            const bool DateRange = FieldString(R, "catalogitem_nr").compare(QLatin1String(TimestampTemplate),
                                                                             Qt::CaseInsensitive) == 0;
            const double Q = FieldFloat(R, "quantity");
            if (M.Name == QLatin1String("memQuantity") && DateRange) {
                // A date-range item shows the hours it bills.
                M.AllowExpressions = false;
                // 90 minutes print as 1.5 hours with two decimals, whatever the quantity field
                // holds.
                M.Text = Format(QStringLiteral("%.2f"), FieldFloat(R, "daterange_minutesneeded") / 60.0) + QStringLiteral(" Std.");
            } else if (M.Name == QLatin1String("memQuantity")) {
                // With expressions off the text is printed as it stands, so brackets in a unit
                // name are not evaluated. The trim removes the blank left by an empty unit.
                M.AllowExpressions = false;
                M.Text = (Format(QStringLiteral("%f"), Q) + QLatin1Char(' ') + FieldString(R, "itemunitname")).trimmed();
            }
            // Visible is set in both directions because the same memo serves each row; a price
            // hidden for one item would otherwise stay hidden for those after it.
            if ((M.Name == QLatin1String("memPriceAccountable") || M.Name == QLatin1String("memPricePayable")) && DateRange)
                M.Visible = false;
            else if (M.Name == QLatin1String("memPriceAccountable"))
                M.Visible = FieldFloat(R, "accountable") != 0;
            else if (M.Name == QLatin1String("memPricePayable"))
                M.Visible = true;
            if (M.Name == QLatin1String("memItemdate")) {
                M.AllowExpressions = false;
                const double D = FieldFloat(R, "itemdate");
                M.Text = D > 0 ? DateToStr(D) : QString();
            }
            if (M.Name == QLatin1String("memTotalPayable")) {
                M.AllowExpressions = false;
                // The totals use the same rounding and the same factors as the row handler, so the
                // printed column matches the sum below it.
                M.Text = PrintMoney2(FieldMoney(R, "price_payable") * Q);
            } else if (M.Name == QLatin1String("memTotalAccountable")) {
                M.AllowExpressions = false;
                M.Text = FieldFloat(R, "accountable") != 0 ? PrintMoney2(FieldMoney(R, "price_accountable") * Q) : QString();
            }
        });
        Report->RegisterHandler(QStringLiteral("SumOnBeforePrint"), [Sums](TfrxReport&, TfrxComponent& S) {
            auto& M = static_cast<TfrxMemoView&>(S);
            M.AllowExpressions = false;
            // The memo's name decides which sum it shows, and a name not tested here falls through
            // to the sale total. The group sums are right only in the footer, before the next
            // group header resets them.
            const Currency V = M.Name == QLatin1String("memGroupEK") ? Sums->GroupEK
                : M.Name == QLatin1String("memGroupVK")             ? Sums->GroupVK
                : M.Name == QLatin1String("memTotalEK")             ? Sums->TotalEK
                                                                    : Sums->TotalVK;
            M.Text = PrintMoney2(V);
        });
    }
    QString FileName;
    // Only the captions that are set go into the name: client and user without a project give
    // "Client_User_" followed by the date range.
    if (!ClientCaption.isEmpty())
        FileName += ClientCaption + QLatin1Char('_');
    if (!ProjectName.isEmpty())
        FileName += ProjectName + QLatin1Char('_');
    if (!UserCaption.isEmpty())
        FileName += UserCaption + QLatin1Char('_');
    QString RangeName;
    GetDateRangeText(true, drdmStandard, RangeName, FilterDateFrom, FilterDateTill);
    return ShowPrintDialog(window(), Report.get(), QString(), FileName + RangeName);
}

} // namespace kl
