/*
 * Adds the late entry, edit and print commands to the time-stamp list and builds its printed
 * report in code. Commands come in through ExecutePopupmenuCommand, which passes new, edit and
 * print to their own methods and hands the rest to the base class first. Those methods let an
 * assigned handler answer in place of the built-in dialog; new and edit read the list again once
 * their dialog reports success. Print takes the list's SQL, filters, grouping and column order,
 * asks for options, lays out the bands and registers the functions and handlers that the report
 * calls by name.
 */
#include "trees/dzKLTreeTimestampsExt.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzFuncs.h"
#include "base/dzString.h"
#include "base/dzWindowFuncs.h"
#include "controls/FormReportOptions.h"
#include "controls/KLFuncsFR.h"
#include "core/KLConfiguration.h"
#include "core/KLDataset.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "timing/KLEngineHooks.h"
#include "timing/KLTimestampDialogs.h"
#include "trees/dzKLTreesExt.h"
#include "core/KLSysConfiguration.h"

#include "ado/DB.h"
#include "report/frxClass.h"
#include "rtl/SysUtils.h"

#include <QItemSelectionModel>
#include <QKeyEvent>

#include <memory>

namespace kl {

namespace {

// CheckEnabled asks for this right before a late entry. dzKLTreeTimestampsMenus.cpp holds the same
// id to show the menu item and the button, so a change has to reach both.
const char* const RightLateEntry = "{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}";

// The list's columns as the header holds them.
enum { colDate, colMinutes, colPriceIntern, colPriceExtern, colState, colUser, colProject, colPricePerUnit,
       colBillingUnit, colComment };

// Ties EndWait to the end of a scope, so the early return in Print when the query gives no dataset
// still ends the wait state.
struct Wait {
    Wait() { BeginWait(); }
    ~Wait() { EndWait(); }
};

// The report's price and unit variables of one row.
void DefineVariables(TfrxReport& R, bool Rounded)
{
    // F turns a field name into a report expression: state becomes <sqlquery."state">. The prefix
    // is the dataset name that Print gives to the master data band, and the two must agree.
    const QString Q = QStringLiteral("<sqlquery.\"%1\">");
    auto F = [&Q](const char* Field) { return Q.arg(QLatin1String(Field)); };
    // By GetPriceFrom: 0 the project, 1 the main project (or the user when
    // the main project takes it from the user), else the user.
    auto Choice = [&](const QString& P, const QString& MP, const QString& U) {
        // One arg call fills all five places. With GetPriceFrom 1 and GetPriceFromMP 2 the report
        // takes U, with 1 and 0 it takes MP, and with 0 it takes P.
        return QStringLiteral("iif(%1 = 0,%2,iif(%1 = 1,iif(%3 = 2,%5,%4),%5))")
            .arg(F("GetPriceFrom"), P, F("GetPriceFromMP"), MP, U);
    };
    // Minutes times price per unit, divided by the unit's length; a unit of 0 counts as 60
    // minutes. So 90 minutes at 20 per 15 minutes give 120, and 90 minutes at 80 with unit 0 also
    // give 120. It uses the MinutesNeeded variable, which may be rounded, and gives 0 for state 1.
    auto Price = [&](const char* PerUnit, const char* BUnit) {
        return QStringLiteral("iif(%1 = 1,0,<MinutesNeeded> * %2 / iif(%3 = 0,60,%3))").arg(F("state"), F(PerUnit), F(BUnit));
    };
    // A value of 0 stands for no billing unit: MinutesNeeded then stays unrounded and the
    // Abr.einheit column prints an empty cell.
    R.SetVariable(QStringLiteral("Billingunit"),
                  QStringLiteral("iif(%1 <> 2,0,%2)").arg(F("accountmode"), Choice(F("BillingUnit"), F("BillingUnitMP"), F("BillingUnitUser"))));
    // Rounds up to whole billing units. With a unit of 15, 37 minutes give 2 whole units plus one
    // for the remainder, so 45; exactly 45 minutes stay 45. The unit is tested for 0 first because
    // the formula divides by it.
    R.SetVariable(QStringLiteral("MinutesNeeded"),
                  Rounded ? QStringLiteral("iif((<sqlquery.\"accountmode\"> <> 2) or (<Billingunit> = 0),<sqlquery.\"MinutesNeeded\">,((<sqlquery.\"MinutesNeeded\"> div <Billingunit>)+iif(frac(<sqlquery.\"MinutesNeeded\">/<Billingunit>)>0,1,0))*<Billingunit>)")
                          : F("MinutesNeeded"));
    R.SetVariable(QStringLiteral("PriceExternP"), Price("PricePerBillingUnit", "BillingUnit"));
    R.SetVariable(QStringLiteral("PriceExternMP"), Price("PricePerBillingUnitMP", "BillingUnitMP"));
    R.SetVariable(QStringLiteral("PriceExternUser"), Price("PricePerBillingUnitUser", "BillingUnitUser"));
    // Works on the MinutesNeeded field and not on the variable of that name, so rounding does not
    // change the internal price. Unlike the external prices it does not look at the state.
    R.SetVariable(QStringLiteral("PriceIntern"),
                  QStringLiteral("iif(%1 = 0,0,%2 * %3 / iif(%4 = 0,60,%4))")
                      .arg(F("accountmode"), F("MinutesNeeded"), F("PricePerBillingUnitInternalUser"), F("BillingUnitUser")));
    // Flat-rate entries stay out of the external prices, as in the list.
    const QString Flat = Choice(F("Flatrateprice"), F("FlatratepriceMP"), F("Flatrateprice"));
    // The zero cases come first: state 1, an accountmode other than 2, or a flat rate. Otherwise
    // the same choice that picked the billing unit picks one of the three prices defined above, so
    // unit and price come from the same source.
    R.SetVariable(QStringLiteral("PriceExtern"),
                  QStringLiteral("iif((%1 = 1) or (%2 <> 2) or (%3 <> 0),0,%4)")
                      .arg(F("state"), F("accountmode"), Flat,
                           Choice(QStringLiteral("<PriceExternP>"), QStringLiteral("<PriceExternMP>"), QStringLiteral("<PriceExternUser>"))));
    R.SetVariable(QStringLiteral("PricePerUnitExtern"),
                  QStringLiteral("iif(%1 <> 2,0,%2)")
                      .arg(F("accountmode"), Choice(F("PricePerBillingUnit"), F("PricePerBillingUnitMP"), F("PricePerBillingUnitUser"))));
    R.SetVariable(QStringLiteral("BillingunitIntern"), F("BillingUnitUser"));
    R.SetVariable(QStringLiteral("PricePerUnitIntern"), F("PricePerBillingUnitInternalUser"));
}

// Gives one duration in four forms. Without Decimal, 95 minutes are "1 h 35 min" in a row and
// "1:35 h" in a sum. With Decimal both are hours as a fraction, with three places in a row and two
// in a sum.
QString MinutesText(qint64 Minutes, bool Decimal, bool Sum)
{
    if (Decimal)
        return Sum ? FormatFloat(QStringLiteral("0.00"), Minutes / 60.0) + QStringLiteral(" h")
                   : FormatFloat(QStringLiteral("0.000"), Minutes / 60.0) + QStringLiteral(" h");
    if (Sum)
        return QStringLiteral("%1:%2 h").arg(Minutes / 60).arg(qAbs(Minutes % 60), 2, 10, QLatin1Char('0'));
    // A part that is zero is left out: 120 minutes give "2 h", 40 give "40 min" and 0 gives an
    // empty text. The trim removes the blank left after the hours when no minutes follow.
    QString S;
    if (Minutes / 60 != 0)
        S += QString::number(Minutes / 60) + QStringLiteral(" h ");
    if (Minutes % 60 != 0)
        S += QString::number(Minutes % 60) + QStringLiteral(" min");
    return S.trimmed();
}

} // namespace

TdzKLTreeTimestampsExt::TdzKLTreeTimestampsExt(QWidget* Parent) : TdzKLTreeTimestamps(Parent) {}

// Replaces the base class's rule for the new command alone; every other command keeps the rule of
// the base class.
bool TdzKLTreeTimestampsExt::CheckEnabled(int pmcmd, const QString& guid_nr) const
{
    if (pmcmd != pmctsNew)
        return TdzKLTreeTimestamps::CheckEnabled(pmcmd, guid_nr);
    if (IsReading || !isEnabled())
        return false;
    const TTimestampRec* R = SelectedData();
    // A late entry needs something to belong to: a master client, a master project or the selected
    // entry's project, unless the list may show data without a master. SelectedData can be null,
    // hence the test of R.
    return HasRight(QLatin1String(RightLateEntry)) && !HasOption(klOpActionDisabledNew) && !ReadOnly()
           && SelectedTimestampsCount() <= 1
           && (DisplayDataWithoutMaster() || !MasterClient_Nr().isEmpty() || !MasterParent_Project_Nr().isEmpty()
               || !MasterProject_Nr().isEmpty() || (R && !R->project_nr.isEmpty()));
}

bool TdzKLTreeTimestampsExt::ExecuteActionNew(QString& guid_nr)
{
    // When a handler has dealt with the command, its result is returned as it is, and neither the
    // dialog nor the Read below runs.
    if (const auto Handled = RunActionHandler(OnActionNewClicked, guid_nr))
        return *Handled;
    // The logged-in user is the default and also stays in place when the selected entry has a
    // project but no user.
    QString User = CurrentUserNr, Project;
    if (const TTimestampRec* R = SelectedData(); R && !R->project_nr.isEmpty()) {
        Project = R->project_nr;
        if (!R->user_nr.isEmpty())
            User = R->user_nr;
    } else {
        // The master project wins over the parent project here, while Print prefers the parent
        // project. Both can be empty, for instance when just a client is the master; the dialog
        // then gets an empty project.
        Project = !MasterProject_Nr().isEmpty() ? MasterProject_Nr() : MasterParent_Project_Nr();
    }
    if (!ShowNachtrag(window(), MasterClient_Nr(), Project, User, Date()))
        return false;
    Read(guid_nr);
    return true;
}

bool TdzKLTreeTimestampsExt::ExecuteActionEdit(const QString& guid_nr)
{
    const QString Key = guid_nr.isEmpty() ? SelectedTimes_Nr() : guid_nr;
    // The check sits here because ExecutePopupmenuCommand calls this method without one.
    if (!CheckEnabled(pmctsEdit, Key))
        return false;
    // The handler is asked before the tests for an empty key and REST mode, so it can serve both
    // cases, which the built-in dialog does not.
    if (const auto Handled = RunActionHandler(OnActionEditClicked, Key))
        return *Handled;
    if (Key.isEmpty() || RESTMode || !ShowEditTime(window(), Key, QString(), acpNone, true))
        return false;
    Read(Key);
    return true;
}

void TdzKLTreeTimestampsExt::keyPressEvent(QKeyEvent* Event)
{
    // The editor's delegate commits and closes after the key has passed here.
    if (state() == QAbstractItemView::EditingState && (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter)) {
        // Accepting the event also keeps the key from travelling on to the parent widget, and the
        // return keeps it from the base class.
        Event->accept();
        return;
    }
    TdzKLTreeTimestamps::keyPressEvent(Event);
}

bool TdzKLTreeTimestampsExt::ExecuteActionPrint(const QString& guid_nr)
{
    if (const auto Handled = RunActionHandler(OnActionPrintClicked, guid_nr))
        return *Handled;
    return Print(guid_nr, true);
}

// New, edit and print are finished here and do not reach the base class. The rest goes there
// first, and after that invoice and edit project go on to open their dialogs. Every path returns
// an empty string; the base class's own result is dropped.
QString TdzKLTreeTimestampsExt::ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr, const QString& data)
{
    QString Key = guid_nr;
    if (pmcmd == pmctsNew) {
        // ExecuteActionNew and ExecuteActionPrint do not check for themselves, so the command has
        // to be checked before each of them is called.
        if (CheckEnabled(pmcmd, Key))
            ExecuteActionNew(Key);
        return {};
    }
    if (pmcmd == pmctsEdit) {
        if (!IsReading) {
            ExecuteActionEdit(Key);
            // The parameters are written and OnAfterExecuteCommand is called whatever
            // ExecuteActionEdit returned, so a listener must not take the call as proof of a
            // change.
            WriteUserparams(QString());
            if (OnAfterExecuteCommand)
                OnAfterExecuteCommand(this, pmcmd, Key.isEmpty() ? SelectedTimes_Nr() : Key);
        }
        return {};
    }
    if (pmcmd == pmctsPrint) {
        if (CheckEnabled(pmcmd, Key))
            ExecuteActionPrint(Key);
        return {};
    }
    TdzKLTreeTimestamps::ExecutePopupmenuCommand(pmcmd, guid_nr, data);
    if (pmcmd != pmctsInvoice && pmcmd != pmctsEditProject)
        return {};
    // Checked after the base class's part, so the test sees the state which that call has left
    // behind.
    if (IsReading || !CheckEnabled(pmcmd, Key))
        return {};
    if (Key.isEmpty())
        Key = SelectedTimes_Nr();
    // The focused node's project, else the master project.
    QString Project;
    // The project number is copied out of the record, so it does not depend on the record while a
    // dialog is open or the list is read again.
    if (const TTimestampRec* R = Rec(FocusedNode()))
        Project = R->project_nr;
    else
        Project = !MasterProject_Nr().isEmpty() ? MasterProject_Nr() : MasterParent_Project_Nr();
    if (Project.isEmpty())
        return {};
    // The dialogs are reached through hooks. An unset hook counts as not done: nothing opens and
    // the list is not read again. The invoice dialog also gets the list's user filter and date
    // range.
    const bool Done = pmcmd == pmctsInvoice
        ? ShowProjectItemEditHook
              && ShowProjectItemEditHook(window(), QString(), Project, FilterUser_Nr, MasterClient_Nr(), Date(),
                                         FilterDateFrom, FilterDateTill, true)
        : ShowProjectInfoHook && ShowProjectInfoHook(window(), Project, false, -1);
    if (Done)
        Read(Key);
    return {};
}

// Works in stages: the SQL with its parameters, the options dialog, the report built under the
// wait state, then the print dialog. A refused dataset check, a cancelled options dialog or a
// query without a dataset ends it with false.
bool TdzKLTreeTimestampsExt::Print(const QString& guid_nr, bool Preview)
{
    Q_UNUSED(guid_nr);
    Q_UNUSED(Preview);
    if (!CheckReportDataset(SQL_data))
        return false;
    QVariantList Params;
    // BuildSQL fills Params in the order of its placeholders. The order of the rows is then
    // replaced by the list's current sort order.
    QString SQL = ReplaceOrderBy(BuildSQL(QString(), Params), GetSQLSortOrder());
    // A single selected entry does not narrow the print, since that is merely where the user
    // stands in the list.
    if (SelectedTimestampsCount() > 1) {
        QStringList Parts, Keys;
        ForEachNode([&](const QModelIndex& I) {
            const TTimestampRec* R = Rec(I);
            // Group nodes can be selected too; the node type keeps them out, as they carry no
            // entry to print.
            if (R && R->nodetype == nttsTimestamp && selectionModel()->isSelected(I))
                Keys << R->times_nr;
        });
        for (int i = 0; i < Keys.size(); ++i)
            Parts << QStringLiteral(" (t.times_nr = ?) ");
        // One placeholder per selected entry, so three entries give three conditions joined by OR.
        // The brackets around the whole keep the ORs from loosening the other conditions.
        SQL = AddWhereCondition(SQL, QStringLiteral("(") + Parts.join(QStringLiteral(" OR ")) + QStringLiteral(")"));
        QVariantList Values;
        for (const QString& K : Keys)
            Values << K;
        // Parameters bind by position. The selection's values go in front, so its condition has to
        // stand ahead of the placeholders that BuildSQL wrote.
        Params = Values + Params;
    }

    auto Visible = [this](int C) { return Header()->ColumnVisible(C); };
    TKLReportOptions Options;
    Options.reporttitle = QStringLiteral("Erfasste Zeiten");
    Options.templatename = SysConfiguration.Printtemplate;
    Options.showheader = true;
    // Landscape is proposed when comment and project both show: the project column takes 9 cm by
    // itself and the comment lives on what the others leave.
    Options.orientation = Visible(colComment) && Visible(colProject) ? TKLReportOrientation::poLandscape
                                                                     : TKLReportOrientation::poPortrait;
    // The date range is worded to fit the filter, such as a calendar week for this or last week.
    // Filters without a case of their own get the standard form.
    switch (FilterDate()) {
    case klfdDateToday:
    case klfdDateYesterday: Options.daterangedisplaymode = drdmDayOfWeek; break;
    case klfdDateThisWeek:
    case klfdDateLastWeek: Options.daterangedisplaymode = drdmCalenderWeek; break;
    case klfdDateThisMonth:
    case klfdDateLastMonth: Options.daterangedisplaymode = drdmMonthYear; break;
    case klfdDateThisYear:
    case klfdDateLastYear: Options.daterangedisplaymode = drdmYear; break;
    default: Options.daterangedisplaymode = drdmStandard; break;
    }
    Options.daterangedisplaymodecanchange = true;
    if (!ShowReportOptions(window(), QStringLiteral("times"), Options))
        return false;

    // Both are declared outside the block because the print dialog at the end still needs the
    // report, and the report reads its rows from Data. The wait state has to end before that
    // dialog opens, hence the inner block.
    std::unique_ptr<TfrxReport> Report;
    std::unique_ptr<TDataSet> Data;
    QString ClientCaption, ProjectCaption, ProjectNumber, UserName, DateRange, ClientName;
    {
        Wait W;
        const QString Master = !MasterParent_Project_Nr().isEmpty() ? MasterParent_Project_Nr() : MasterProject_Nr();
        if (!Master.isEmpty()) {
            ProjectCaption = GetProjectCaption(Master, false, false);
            const QString Client = DataOpenSQLFieldValue(
                QStringLiteral("select c.client_nr from clients c,projects p where p.project_nr = ? and c.client_nr = p.client_nr"),
                QStringLiteral("client_nr"), QString(), {Master}).toString();
            ClientCaption = GetClientCaption(Client, true);
            // ClientName is not meant for the heading. ProjectExpr compares each row's clientname
            // with it and leaves out a match, so the client is not repeated in every row.
            if (!ClientCaption.isEmpty())
                ClientName = GetClientCaption(Client, false);
            ProjectNumber = DataOpenSQLFieldValue(QStringLiteral("select p.projectnumber from projects p where p.project_nr = ? "),
                                                  QStringLiteral("projectnumber"), QString(), {Master}).toString();
        } else if (!MasterClient_Nr().isEmpty()) {
            ClientCaption = GetClientCaption(MasterClient_Nr(), true);
            ClientName = GetClientCaption(MasterClient_Nr(), false);
        }
        if (!FilterUser_Nr.isEmpty())
            UserName = GetUserCaption(FilterUser_Nr, false);
        GetDateRangeText(false, Options.daterangedisplaymode, DateRange, FilterDateFrom, FilterDateTill);

        Data = DataOpenSQL(SQL, Params);
        if (!Data)
            return false;
        Report = CreateBaseReport(window(), Options.reporttitle, Options.templatename, ClientCaption, ProjectCaption, UserName,
                                  QString(), DateRange, FilterStatusText(), Options.showheader, Options.orientation,
                                  Options.showsignaturefield, ProjectNumber, Data.get());
        TfrxReport& R = *Report;
        const bool Decimal = Configuration && Configuration->TimesDecimal;
        DefineVariables(R, RoundMode == rtsmTimestamp);
        // Expressions below call these functions by name. They run later, in the print dialog,
        // when this block's variables are gone, so Decimal is captured by value.
        R.RegisterFunction(QStringLiteral("KLMinutesText"), [Decimal](const std::vector<TfrxValue>& A) {
            return TfrxValue::Str(A.empty() ? QString() : MinutesText(A[0].ToInt(), Decimal, false));
        });
        R.RegisterFunction(QStringLiteral("KLMinutesSum"), [Decimal](const std::vector<TfrxValue>& A) {
            return TfrxValue::Str(A.empty() ? QString() : MinutesText(A[0].ToInt(), Decimal, true));
        });
        R.RegisterFunction(QStringLiteral("DateToWeek"), [](const std::vector<TfrxValue>& A) {
            return TfrxValue::Int(A.empty() || A[0].IsNull() ? 0 : WeekNumber(A[0].ToFloat()));
        });
        // A date or time of a row; empty for none (a running stamp's end).
        R.RegisterFunction(QStringLiteral("KLFormat"), [](const std::vector<TfrxValue>& A) {
            return TfrxValue::Str(A.size() < 2 || A[1].IsNull() ? QString() : FormatDateTime(A[0].ToString(), A[1].ToFloat()));
        });

        TfrxReportPage* Page = GetReportPage(Report.get());
        // From here on, positions and widths are kept in centimetres and converted where a call
        // wants report units.
        const double PageWidth = Page->ContentWidth() / frxUnitsPerCm;
        TfrxBand* ColumnHeader = AddColumnHeaderBand(Page, 1.05);
        // The two names are used in text elsewhere: "sqlquery" in the field expressions and
        // "MasterData" in the sums. Renaming one here breaks those expressions.
        TfrxDataBand* MD = AddMasterDataBand(Report.get(), Page, QStringLiteral("sqlquery"), QString(), 5, 0.55, Data.get(),
                                             QStringLiteral("MasterData"));
        MD->Font.Size = 8;
        MD->Stretched = true;
        MD->OnBeforePrint = QStringLiteral("MasterDataOnBeforePrint");

        const bool ByUser = CanGroupByUser();
        const bool Grouped = GroupBy() != klgbtsNone;
        const bool AnySum = Visible(colMinutes) || Visible(colPriceIntern) || Visible(colPriceExtern);
        QString ProjectExpr;
        {
            // Both names end up inside quoted strings of a report expression, so a single quote
            // has to be doubled, or a name with an apostrophe would end the string early.
            const QString CN = ReplaceTextAll(ClientName, QStringLiteral("'"), QStringLiteral("''"));
            const QString PC = ReplaceTextAll(ProjectCaption, QStringLiteral("'"), QStringLiteral("''"));
            // Joins client, main project and project. A subproject reads "A » Web » [12] Test" and
            // a main project "A » [7] Web"; a project is its own main project when project_nr
            // equals parent_project_nr. Parts already in the report's heading are left out.
            ProjectExpr = QStringLiteral(
                "[iif((<sqlquery.\"clientname\"> = '') or (<sqlquery.\"clientname\"> = '%1'),'',<sqlquery.\"clientname\"> + ' » ')]"
                "[iif(<sqlquery.\"mainprojectname\"> = '%2','',iif(<sqlquery.\"project_nr\"> = <sqlquery.\"parent_project_nr\">,"
                "iif(<sqlquery.\"mainprojectnumber\"> = '','','[' + <sqlquery.\"mainprojectnumber\"> + '] '),'') + <sqlquery.\"mainprojectname\">"
                " + iif(<sqlquery.\"project_nr\"> = <sqlquery.\"parent_project_nr\">,'',' » '))]"
                "[iif(<sqlquery.\"project_nr\"> = <sqlquery.\"parent_project_nr\">,'',iif(<sqlquery.\"projectnumber\"> = '','','[' + <sqlquery.\"projectnumber\"> + '] ') + <sqlquery.\"projectname\">)]")
                              .arg(CN, PC);
        }
        if (ByUser) {
            TfrxGroupHeader* GU = AddGroupHeaderBand(Page, QStringLiteral("<sqlquery.\"user_nr\">"), true, 0.8, 0);
            GU->KeepChild = true;
            // The user level folds just when there is an inner group. It starts expanded, and its
            // sum footer stays in view when it is folded.
            GU->DrillDown = Grouped;
            GU->ExpandDrillDown = true;
            GU->ShowFooterIfDrillDown = true;
            GU->OutlineText = QStringLiteral("<sqlquery.\"firstname\">+' '+<sqlquery.\"lastname\">");
            GU->OnBeforePrint = QStringLiteral("GroupHeaderOnBeforePrint");
            TfrxMemoView* M = AddBandMemo(GU, QStringLiteral("[format('%s %s',[<sqlquery.\"firstname\">,<sqlquery.\"lastname\">])]"), haLeft,
                                          0, 0.1, 0, baWidth, 2, {}, 1, 11, true);
            M->Name = QStringLiteral("memGroupUser");
            // TColor keeps blue in the high byte, so this is dark blue and not dark red.
            M->Font.Color = 0x800000;   // navy
            M->Style = QStringLiteral("headergroup");
        }
        if (Grouped) {
            QString Condition, Heading;
            // A group breaks where its condition changes from one row to the next, so the rows
            // must arrive in a matching order. The condition decides the break, while the heading
            // is just the text shown.
            switch (GroupBy()) {
            case klgbtsProject: Condition = QStringLiteral("<sqlquery.\"project_nr\">"); Heading = ProjectExpr; break;
            case klgbtsParentProject:
                Condition = QStringLiteral("<sqlquery.\"parent_project_nr\">");
                Heading = QStringLiteral("[sqlquery.\"mainprojectname\"]");
                break;
            case klgbtsWeek:
                Condition = QStringLiteral("DateToWeek(<sqlquery.\"itemdate\">)");
                Heading = QStringLiteral("KW [format(' %d / %d',[DateToWeek(<sqlquery.\"itemdate\">),YearOf(<sqlquery.\"itemdate\">)])]");
                break;
            case klgbtsMonth:
                Condition = QStringLiteral("MonthOf(<sqlquery.\"itemdate\">)");
                Heading = QStringLiteral("[formatdatetime('mmmm yyyy',<sqlquery.\"itemdate\">)]");
                break;
            case klgbtsYear:
                Condition = QStringLiteral("YearOf(<sqlquery.\"itemdate\">)");
                Heading = QStringLiteral("[formatdatetime('yyyy',<sqlquery.\"itemdate\">)]");
                break;
            default:
                // Day grouping lands here. Trunc cuts off the time of day, so the entries of one
                // day share a value.
                Condition = QStringLiteral("Trunc(<sqlquery.\"itemdate\">)");
                Heading = QStringLiteral("[formatdatetime('dddd, d. mmmm yyyy',<sqlquery.\"itemdate\">)]");
                break;
            }
            TfrxGroupHeader* G = AddGroupHeaderBand(Page, Condition, true, 0.8, 0);
            G->DrillDown = true;
            G->ExpandDrillDown = true;
            G->OutlineText = Condition;
            G->OnBeforePrint = QStringLiteral("GroupHeaderOnBeforePrint");
            // Under a user heading this one is indented by 10 report units, given here in
            // centimetres.
            TfrxMemoView* M = AddBandMemo(G, Heading, haLeft, 0, 0.1, ByUser ? 10 / frxUnitsPerCm : 0, baWidth, 2, {}, 1, 10, true);
            M->Name = QStringLiteral("memGroup");
            M->Style = QStringLiteral("headergroup");
        }

        // The columns in the list's display order; column 0 gives date, from and till.
        struct TCol { QString Header, Data; double Width; TfrxHAlign Align; int SumKind; bool Number; };
        // SumKind selects the total in SumText: 0 none, 1 minutes, 2 internal price, 3 external
        // price. Before and After take the columns on either side of the comment.
        std::vector<TCol> Before, After;
        bool CommentSeen = false;
        int DateWidthCount = 0;
        const bool H12 = !FormatSettings.TimeAMString.isEmpty() && FormatSettings.ShortTimeFormat.contains(QLatin1String("am"), Qt::CaseInsensitive);
        const bool Rounded = RoundMode == rtsmTimestamp;
        std::vector<int> Order;
        // The loop relies on colComment being the last value of the enum; a column added behind it
        // would not be printed.
        for (int C = 0; C <= colComment; ++C)
            if (Visible(C))
                Order.push_back(C);
        std::sort(Order.begin(), Order.end(), [this](int a, int b) { return Header()->ColumnPosition(a) < Header()->ColumnPosition(b); });
        TCol Comment{};
        for (int C : Order) {
            std::vector<TCol>& L = CommentSeen ? After : Before;
            switch (C) {
            case colDate:
                // Under day grouping the heading already carries the date, so just the times
                // remain.
                if (GroupBy() != klgbtsDate) {
                    L.push_back({QStringLiteral("Datum"), QStringLiteral("[KLFormat('dd.mm.yyyy',<sqlquery.\"FromTime\">)]"), 2.2, haLeft, 0, false});
                    ++DateWidthCount;
                }
                L.push_back({QStringLiteral("Von"), QStringLiteral("[KLFormat('hh:nn',<sqlquery.\"FromTime\">)]") + (Rounded ? QString() : QStringLiteral("   -")),
                             H12 ? 2.2 : 1.8, haLeft, 0, false});
                ++DateWidthCount;
                // With rounding there is no end time and no dash after the start, as a rounded
                // duration would no longer fit the span between the two.
                if (!Rounded) {
                    L.push_back({QStringLiteral("Bis"), QStringLiteral("[KLFormat('hh:nn',<sqlquery.\"TillTime\">)]"),
                                 H12 ? 1.3 : 1.0, haLeft, 0, false});
                    ++DateWidthCount;
                }
                break;
            case colMinutes:
                L.push_back({QStringLiteral("Stunden"), QStringLiteral("[KLMinutesText(<MinutesNeeded>)]"), Visible(colDate) ? 1.8 : 2.5, haRight, 1, true});
                break;
            case colPriceIntern:
                L.push_back({QStringLiteral("Intern"), QStringLiteral("[iif(<PriceIntern> = 0,'',format('%.2m',[<PriceIntern>]))]"), 2.2, haRight, 2, true});
                break;
            case colPriceExtern:
                L.push_back({QStringLiteral("Preis"), QStringLiteral("[iif(<PriceExtern> = 0,'',format('%.2m',[<PriceExtern>]))]"), 2.2, haRight, 3, true});
                break;
            case colPricePerUnit:
                L.push_back({QStringLiteral("Pr./Einheit"), QStringLiteral("[iif(<PricePerUnitExtern> = 0,'',format('%.2m',[<PricePerUnitExtern>]))]"), 2.1, haRight, 0, false});
                break;
            case colBillingUnit:
                L.push_back({QStringLiteral("Abr.einheit"), QStringLiteral("[iif(<Billingunit> = 0,'',IntToStr(<Billingunit>) + 'min')]"), 2.1, haRight, 0, false});
                break;
            case colState:
                L.push_back({QStringLiteral("Status"),
                             QStringLiteral("[iif(<sqlquery.\"state\"> = 1,'Nicht verrechnen',iif(<sqlquery.\"state\"> = 2,'Bereits verrechnet','Verrechnen'))]"), 3, haLeft, 0, false});
                break;
            case colUser:
                // The name is left out where it would be the same throughout: under a user heading
                // or with a filter on one user. The project column below follows the same idea.
                if (!ByUser && FilterUser_Nr.isEmpty())
                    L.push_back({QStringLiteral("Mitarbeiter"), QStringLiteral("[sqlquery.\"firstname\"] [sqlquery.\"lastname\"]"), 4, haLeft, 0, false});
                break;
            case colProject:
                if (GroupBy() != klgbtsProject && GroupBy() != klgbtsParentProject && ProjectCaption.isEmpty())
                    L.push_back({QStringLiteral("Projekt"), ProjectExpr, 9, haLeft, 0, false});
                break;
            case colComment:
                CommentSeen = true;
                // The width of 0 is a placeholder; the comment gets its width once the other
                // columns have their places.
                Comment = {QStringLiteral("Kommentar"), QStringLiteral("[sqlquery.\"comment\"]"), 0, haLeft, 0, false};
                break;
            }
        }
        // Places: before the comment from the left, after it from the right, the comment between.
        struct TPlaced { TCol C; double Left, Width; };
        std::vector<TPlaced> Placed;
        double X = 0;
        for (const TCol& C : Before) {
            Placed.push_back({C, X, C.Width});
            X += C.Width;
        }
        double RightX = PageWidth;
        std::vector<TPlaced> Tail;
        // Walks backwards from the right edge and inserts at the front, so Tail ends up from left
        // to right again.
        for (auto It = After.rbegin(); It != After.rend(); ++It) {
            RightX -= It->Width;
            Tail.insert(Tail.begin(), {*It, RightX, It->Width});
        }
        // On an 18 cm page with 5 cm before it and 1.8 cm after it, the comment starts at 5 and
        // gets 16.2 - 5 = 11.2 cm. It gets at least 1 cm.
        if (CommentSeen)
            Placed.push_back({Comment, X, qMax(1.0, RightX - X)});
        Placed.insert(Placed.end(), Tail.begin(), Tail.end());
        // Without a comment to fill the page, a last column of text is widened to the right edge;
        // a column of figures marked as Number keeps its width.
        if (!Placed.empty() && !CommentSeen && !Placed.back().C.Number)
            Placed.back().Width = qMax(Placed.back().Width, PageWidth - Placed.back().Left);

        for (size_t i = 0; i < Placed.size(); ++i) {
            const TPlaced& P = Placed[i];
            // This call takes the left edge in report units, while AddDataMemo below takes the
            // same value in centimetres.
            TfrxMemoView* H = AddColumnHeaderMemo(ColumnHeader, P.C.Header, P.C.Align, P.Width, P.Left * frxUnitsPerCm, baNone, 2, 0);
            if (i == 0)
                H->Style = QStringLiteral("colheaderleft");
            else if (i + 1 == Placed.size())
                H->Style = QStringLiteral("colheaderright");
            TfrxMemoView* D = AddDataMemo(MD, P.C.Data, P.C.Align, P.Width, P.Left, baNone, 2, {}, 0,
                                          P.C.Header == QStringLiteral("Datum"), 8);
            D->OnBeforePrint = QStringLiteral("MemoOnBeforePrint");
            // Captions serve as keys here and in Sums, so a changed column title has to be changed
            // in these comparisons as well.
            if (P.C.Header == QStringLiteral("Kommentar"))
                D->Clipped = false;
        }

        // Sums: a group's, the user's (navy) and the grand total.
        auto SumText = [](int Kind, const QString& Band) {
            // The last argument 1 makes SUM count hidden rows too, so a folded group still shows
            // its full total.
            switch (Kind) {
            case 1: return QStringLiteral("[KLMinutesSum(SUM(<MinutesNeeded>,%1,1))]").arg(Band);
            case 2: return QStringLiteral("[format('%.2m',[SUM(<PriceIntern>,%1,1)])]").arg(Band);
            default: return QStringLiteral("[format('%.2m',[SUM(<PriceExtern>,%1,1)])]").arg(Band);
            }
        };
        // Puts each total under its column by reusing that column's left edge and width. The label
        // needs the date column; without it just the figures are printed.
        auto Sums = [&](TfrxBand* Band, const QString& Label, TColor Color) {
            const double DateWidth = [&] {
                double W = 0;
                for (const TPlaced& P : Placed)
                    if (P.C.Header == QStringLiteral("Datum") || P.C.Header == QStringLiteral("Von") || P.C.Header == QStringLiteral("Bis"))
                        W += P.Width;
                return W;
            }();
            if (Visible(colDate) && DateWidthCount > 0) {
                // The label has at least 2.2 cm: with day grouping and rounding just Von is left
                // with 1.8 cm, too narrow for the minimum.
                TfrxMemoView* L = AddBandMemo(Band, Label, haLeft, qMax(2.2, DateWidth), 0.1, 0, baNone, 2, {}, 1, 10, false);
                L->Font.Color = Color;
            }
            for (const TPlaced& P : Placed)
                if (P.C.SumKind > 0) {
                    TfrxMemoView* M = AddBandMemo(Band, SumText(P.C.SumKind, QStringLiteral("MasterData")), haRight, P.Width, 0.1, P.Left,
                                                  baNone, 2, {}, 1, 10, false);
                    M->Font.Color = Color;
                    M->Style = QStringLiteral("footergroup");
                }
        };
        // The footers go in from the inside out, the group's before the user's, the reverse of the
        // order in which the headers were added.
        if (Grouped && AnySum)
            Sums(AddGroupFooterBand(Page, false, 0.8, 0), QStringLiteral("Summe:"), frxclBlack);
        if (ByUser && AnySum)
            Sums(AddGroupFooterBand(Page, false, 0.8, 0), QStringLiteral("Summe:"), 0x800000);
        if (AnySum) {
            TfrxBand* S = AddReportSummaryBand(Page, 1.2);
            Sums(S, QStringLiteral("Gesamt:"), frxclBlack);
        }

        // Alternating rows: the parity restarts with every group.
        auto Parity = std::make_shared<int>(0);
        TColor Alternate = 0xF4F4F4;
        // A style of this name in the report takes the place of the light grey default.
        if (const TfrxStyle* St = R.FindStyle(QStringLiteral("alternaterowcolor")))
            Alternate = St->Color;
        // A group header sets the parity to 0 and each row flips it before its memos are coloured.
        // The first row of a group therefore has 1 and is white, the second has 0 and gets the
        // alternate colour. The shared pointer keeps the counter alive until the report is gone.
        R.RegisterHandler(QStringLiteral("GroupHeaderOnBeforePrint"), [Parity](TfrxReport&, TfrxComponent&) { *Parity = 0; });
        R.RegisterHandler(QStringLiteral("MasterDataOnBeforePrint"), [Parity](TfrxReport&, TfrxComponent&) { *Parity = 1 - *Parity; });
        R.RegisterHandler(QStringLiteral("MemoOnBeforePrint"), [Parity, Alternate](TfrxReport&, TfrxComponent& Sender) {
            // The cast holds because this handler name is set on data memos alone.
            static_cast<TfrxMemoView&>(Sender).Color = *Parity == 0 ? Alternate : frxclWhite;
        });
    }

    QString FileName;
    // Empty parts are skipped without leaving an underscore: client A and user B without a project
    // give "A_B_" followed by the date range.
    for (const QString& S : {ClientCaption, ProjectCaption, UserName})
        if (!S.isEmpty())
            FileName += S + QStringLiteral("_");
    QString Range;
    GetDateRangeText(true, Options.daterangedisplaymode, Range, FilterDateFrom, FilterDateTill);
    return ShowPrintDialog(window(), Report.get(), QString(), FileName + Range);
}

} // namespace kl
