/*
 * Connects the to-do tree to the edit and project dialogs, the Outlook export and a printed report
 * that mirrors the list on screen. The constructor installs the handlers for New and Edit, while
 * the overrides check that a dialog hook is set, handle two popup commands and pass the rest to
 * the base class. Print does the bulk of the work: it rebuilds the list's query, asks for report
 * options, builds bands and cells to match the visible columns and grouping, and opens the print
 * dialog. The cells refer to functions and handlers by name, so a name in a cell and the name it
 * is registered under have to change together.
 */
#include "trees/dzKLTreeTodoExt.h"

#include "trees/FormToDoList.h"  // ShowTodoEditForProjectHook
#include "trees/dzKLTreesExt.h" // ShowProjectInfoHook
#include "timing/KLTodoFuncs.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzFuncs.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "controls/FormReportOptions.h"
#include "controls/KLFuncsFR.h"
#include "core/KLDataset.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "report/frxClass.h"
#include "rtl/SysUtils.h"

#include <QItemSelectionModel>

#include <cmath>
#include <memory>

namespace kl {

namespace {

// Ties the wait state to a scope, so that the early returns inside that scope also reach EndWait.
struct TodoExtWait {
    TodoExtWait() { BeginWait(); }
    ~TodoExtWait() { EndWait(); }
};

// TColor holds blue in the high byte and red in the low one, so 0x0000FF is pure red and 0x000080
// a dark red.
constexpr TColor TodoExtSilver = 0xC0C0C0;
constexpr TColor Maroon = 0x000080;
constexpr TColor Red = 0x0000FF;

// Builds the bare form of a field, such as <sqlquery."priority">, for use inside a larger
// expression, as a function argument or for Calc. FieldText gives the bracketed form, which a memo
// replaces with the value when it prints.
QString Field(const char* Name) { return QStringLiteral("<sqlquery.\"%1\">").arg(QLatin1String(Name)); }
QString FieldText(const char* Name) { return QStringLiteral("[sqlquery.\"%1\"]").arg(QLatin1String(Name)); }

// Dates stored as nothing, 0 or 31.12.1899 count as no date.
bool NoDate(const TfrxValue& V)
{
    // Null is settled before the conversions below look at the value.
    if (V.IsNull())
        return true;
    if (V.Kind == TfrxValue::vkString && V.S.trimmed().isEmpty())
        return true;
    // The time of day is cut off first: 0.75 becomes 0 and 1.5 becomes 1, both no date, while
    // 45000.25 becomes 45000 and is a real one.
    const double D = std::trunc(V.ToFloat());
    return D == 0 || D == 1;
}

// Null becomes 0, so callers cannot tell a missing number from a stored zero.
int IntOf(const TfrxValue& V) { return V.IsNull() ? 0 : int(V.ToInt()); }

// A memo's text that prints S as it stands.
QString Literal(const QString& S) { return S.isEmpty() ? QString() : QStringLiteral("[") + ReportStringLiteral(S) + QStringLiteral("]"); }

// A value outside 0 to klpriLowest gives an empty text instead of reaching the lookup with a bad
// index.
QString PriorityText(int P) { return P >= 0 && P <= klpriLowest ? GetPriorityTextByIndex(P) : QString(); }

// Turns minutes into hours and minutes: 125 gives "2 h 5 min" and 45 gives "45 min". For 120 the
// minutes part is left out and the result is "2 h " with its trailing space.
QString EstimateText(int m)
{
    // Zero, which IntOf also returns for null, and negative estimates print nothing.
    if (m <= 0)
        return {};
    QString S;
    if (m / 60 != 0)
        S += QString::number(m / 60) + QStringLiteral(" h ");
    // The fraction of an hour is scaled back to minutes in floating point, which can land just
    // under a whole number. Adding 1e-9 keeps the 5 of 125 minutes from being truncated to 4.
    const double Minutes = std::trunc((m / 60.0 - std::trunc(m / 60.0)) * 60 + 1e-9);
    if (Minutes != 0)
        S += QString::asprintf("%.0f min", Minutes);
    return S;
}

} // namespace

// Both handlers report through reread whether the list has to be loaded again, and that stays
// false when the hook is not set or returns false.
TdzKLTreeTodoExt::TdzKLTreeTodoExt(QWidget* Parent) : TdzKLTreeTodo(Parent)
{
    OnActionNewClicked = [this](QObject*, QString& guid_nr, bool& reread) {
        // The key is emptied so that the dialog is not handed an existing to-do. The tree's master
        // project goes along instead, with normal priority.
        guid_nr.clear();
        reread = ShowTodoEditForProjectHook && ShowTodoEditForProjectHook(window(), guid_nr, MasterProject_Nr(), klpriNormal);
    };
    OnActionEditClicked = [this](QObject*, QString& guid_nr, bool& reread) {
        // The tests run from left to right, so without a key the dialog is not opened at all.
        reread = !guid_nr.isEmpty() && ShowTodoEditForProjectHook
                 && ShowTodoEditForProjectHook(window(), guid_nr, QString(), klpriNormal);
    };
}

// Adds to the base class's rules and does not replace them: a command whose dialog hook is not set
// is refused here, and whatever passes still needs the base class's consent.
bool TdzKLTreeTodoExt::CheckEnabled(int pmcmd, const QString& guid_nr) const
{
    if ((pmcmd == pmctNew || pmcmd == pmctEdit) && !ShowTodoEditForProjectHook)
        return false;
    if (pmcmd == pmctEditProject && !ShowProjectInfoHook)
        return false;
    return TdzKLTreeTodo::CheckEnabled(pmcmd, guid_nr);
}

// An installed print handler has precedence. If RunActionHandler returns a result, even false,
// that result is final, and the built-in report runs only when it returns none.
bool TdzKLTreeTodoExt::ExecuteActionPrint(const QString& guid_nr)
{
    if (const auto Handled = RunActionHandler(OnActionPrintClicked, guid_nr))
        return *Handled;
    return Print(guid_nr, true);
}

void TdzKLTreeTodoExt::ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr, const QString& data)
{
    switch (pmcmd) {
    case pmctSendToOutlook: {
        // This key is just what the listener below is told. The export itself works on the
        // selected to-dos, whatever key was passed in.
        const QString Key = guid_nr.isEmpty() ? SelectedTodo_Nr() : guid_nr;
        ExportTodosToOutlook(window(), SelectedListTodo_Nr(), true);
        if (OnAfterExecuteCommand)
            OnAfterExecuteCommand(this, pmcmd, Key);
        return;
    }
    case pmctEditProject: {
        const TTodoRec* R = SelectedData();
        // The command needs a selected project node with a valid key. If a test fails it returns
        // without calling OnAfterExecuteCommand.
        if (!R || R->Nodetype != nttdProjekt || !IsGUID(R->project_nr) || !CheckEnabled(pmctEditProject, QString()))
            return;
        // The key is copied out of the record, so nothing after this point depends on R while the
        // dialog runs and the tree is read again.
        const QString Project = R->project_nr;
        if (ShowProjectInfoHook && ShowProjectInfoHook(window(), Project, true, -1))
            Read(QString());
        // The listener is called even if the dialog reported no change; just the rereading depends
        // on its result.
        if (OnAfterExecuteCommand)
            OnAfterExecuteCommand(this, pmcmd, QString());
        return;
    }
    default:
        TdzKLTreeTodo::ExecutePopupmenuCommand(pmcmd, guid_nr, data);
    }
}

// Supplies the filter text for the report. It is empty for the unfiltered list and for a state
// without a case here.
QString TdzKLTreeTodoExt::FilterName() const
{
    switch (FilterState) {
    case klfstdAll: return {};
    case klfstdDone: return QStringLiteral("Erledigte");
    case klfstdOpen: return QStringLiteral("Offene");
    case klfstdDueToday: return QStringLiteral("Fällige");
    case klfstdUnread: return QStringLiteral("Ungelesene");
    case klfstdDueThisWeek: return QStringLiteral("Fällig diese Woche");
    case klfstdDueTomorow: return QStringLiteral("Fällig Morgen");
    case klfstdDue7Days: return QStringLiteral("Fällig nächste 7 Tage");
    case klfstdToBeDoneToday: return QStringLiteral("Heute erledigen");
    case klfstdToBeDoneThisWeek: return QStringLiteral("Diese Woche erledigen");
    case klfstdToBeDoneTomorow: return QStringLiteral("Morgen erledigen");
    case klfstdToBeDone7Days: return QStringLiteral("Erledigen nächste 7 Tage");
    case klfstdCreatedToday: return QStringLiteral("Erstellt Heute");
    case klfstdCreatedThisWeek: return QStringLiteral("Erstellt diese Woche");
    case klfstdCreatedLast7Days: return QStringLiteral("Erstellt letzte 7 Tage");
    }
    return {};
}

// Works in three stages: build the query and collect the options, then open the data and assemble
// the report, then show the print dialog. It returns false if the dataset check fails, the options
// are cancelled, or the data or report cannot be created; otherwise it returns the dialog's
// result.
bool TdzKLTreeTodoExt::Print(const QString& guid_nr, bool Preview)
{
    Q_UNUSED(guid_nr);
    Q_UNUSED(Preview);
    if (!CheckReportDataset(SQL_data))
        return false;
    QVariantList Params;
    // BuildSQL also fills Params with the values for the placeholders, so the two have to stay in
    // step. The sort order is replaced by the list's own, so that rows print in the order shown.
    QString SQL = ReplaceOrderBy(BuildSQL(QString(), Params), GetSQLSortOrder());
    // The print is narrowed to the selection from two to-dos upwards. With one selected, the whole
    // list is printed.
    if (SelectedTodosCount() > 1) {
        QStringList Keys;
        ForEachNode([&](const QModelIndex& I) {
            const TTodoRec* R = Rec(I);
            // Project and other nodes can be selected too, but just to-do nodes have a key that
            // fits the condition below.
            if (R && R->Nodetype == nttdTodo && selectionModel()->isSelected(I))
                Keys << R->todo_nr;
        });
        QStringList Parts;
        QVariantList Values;
        for (const QString& K : Keys) {
            // One placeholder goes in for each key and its value is bound separately. Two keys
            // give two conditions joined by OR, with both values placed ahead of the existing
            // ones.
            Parts << QStringLiteral(" (t.todo_nr = ?) ");
            Values << K;
        }
        // The condition goes first, so its values do too.
        SQL = AddWhereCondition(SQL, QStringLiteral("(") + Parts.join(QStringLiteral(" OR ")) + QStringLiteral(")"));
        Params = Values + Params;
    }

    auto Visible = [this](int C) { return Header()->ColumnVisible(C); };
    TKLReportOptions Options;
    Options.reporttitle = QStringLiteral("Aufgaben");
    Options.showheader = true;
    Options.showsignaturefield = false;
    // Any one of these four columns being visible is enough to preset landscape.
    Options.orientation = Visible(tdcolUser) || Visible(tdcolCreator) || Visible(tdcolText) || Visible(tdcolProject)
                              ? TKLReportOrientation::poLandscape
                              : TKLReportOrientation::poPortrait;
    Options.templatename = SysConfiguration.Printtemplate;
    // Presets how a date range is worded: filters on single days or the next 7 days show days of
    // the week, filters on this week show the calendar week.
    switch (FilterState) {
    case klfstdDueToday:
    case klfstdDueTomorow:
    case klfstdDue7Days:
    case klfstdToBeDoneToday:
    case klfstdToBeDoneTomorow:
    case klfstdToBeDone7Days: Options.daterangedisplaymode = drdmDayOfWeek; break;
    case klfstdDueThisWeek:
    case klfstdToBeDoneThisWeek: Options.daterangedisplaymode = drdmCalenderWeek; break;
    default: Options.daterangedisplaymode = drdmStandard; break;
    }
    Options.daterangedisplaymodecanchange = false;
    // The dialog receives Options itself, so the code below reads title, template and orientation
    // from it after this call and not from the presets.
    if (!ShowReportOptions(window(), QStringLiteral("todo"), Options))
        return false;

    // Declared outside the block below because the print dialog uses the report after that block
    // has ended. The report gets a plain pointer to the dataset, and Data stays the owner, so Data
    // must live until the dialog returns.
    std::unique_ptr<TfrxReport> Report;
    std::unique_ptr<TDataSet> Data;
    QString ClientCaption, ClientName, ProjectCaption, MasterMainProject, ProjectNumber, UserCaption, DateRange;
    {
        // The wait state covers loading and assembling and ends with this block, before the print
        // dialog opens.
        TodoExtWait W;
        QString Client;
        if (!MasterProject_Nr().isEmpty()) {
            const QVariantList Key{MasterProject_Nr()};
            ProjectCaption = GetProjectCaption(MasterProject_Nr(), false, false);
            // Joins the projects table to itself to find the parent's name. A project without a
            // parent matches no row.
            MasterMainProject = SelectSingleValue(
                QStringLiteral("select pp.projectname as mainprojectname from projects p, projects pp where p.project_nr = ? and (p.parent_project_nr = pp.project_nr)"),
                QStringLiteral("mainprojectname"), QString(), Key).toString();
            Client = SelectSingleValue(
                QStringLiteral("select c.client_nr from clients c,projects p where p.project_nr = ? and c.client_nr = p.client_nr"),
                QStringLiteral("client_nr"), QString(), Key).toString();
            ProjectNumber = SelectSingleValue(QStringLiteral("select p.projectnumber from projects p where p.project_nr = ? "),
                                              QStringLiteral("projectnumber"), QString(), Key).toString();
            ClientCaption = GetClientCaption(Client, true);
        } else if (!MasterClient_Nr().isEmpty()) {
            Client = MasterClient_Nr();
            ClientCaption = GetClientCaption(Client, true);
        }
        // Reached with Client set by one of the branches above. It stays empty without a master
        // project or master client, and then the client is not looked up in this second form.
        if (!ClientCaption.isEmpty())
            ClientName = GetClientCaption(Client, false);
        if (!FilterUser_Nr.isEmpty())
            UserCaption = GetUserCaption(FilterUser_Nr, false);
        // The order decides which range is printed, because the loop stops at the first one with a
        // bound set. If both a due range and a done range are filtered, the due range appears.
        const std::pair<TDateTime, TDateTime> Ranges[] = {{FilterDateCreatedFrom, FilterDateCreatedTill},
                                                          {FilterDateDueFrom, FilterDateDueTill},
                                                          {FilterDateStartFrom, FilterDateStartTill},
                                                          {FilterDateDoneFrom, FilterDateDoneTill}};
        for (const auto& [From, Till] : Ranges)
            if (From != 0 || Till != 0) {
                GetDateRangeText(false, Options.daterangedisplaymode, DateRange, From, Till);
                break;
            }

        Data = DataOpenSQL(SQL, Params);
        if (!Data)
            return false;
        Report = CreateBaseReport(parentWidget(), Options.reporttitle, Options.templatename, ClientCaption, ProjectCaption,
                                  UserCaption, QString(), DateRange, FilterName(), Options.showheader, Options.orientation,
                                  Options.showsignaturefield, ProjectNumber, Data.get());
        if (!Report)
            return false;
        TfrxReport& R = *Report;
        TfrxReportPage* Page = GetReportPage(Report.get());

        // The project captions of the group header and of the column.
        R.RegisterFunction(QStringLiteral("KLTodoProjectGroup"), [ClientName, MasterMainProject](const std::vector<TfrxValue>& A) {
            // The report calls this for the group header's text. The five arguments arrive in the
            // order in which the group memo below writes them, so both places must agree.
            if (A.size() < 5)
                return TfrxValue::Str(QString());
            const QString Client = A[0].ToString(), MainNumber = A[1].ToString(), Main = A[2].ToString(),
                          Number = A[3].ToString(), Name = A[4].ToString();
            QString S;
            // A client equal to the one the list is limited to is left out of the caption, since
            // it would be the same in each group.
            if (!Client.isEmpty() && Client != ClientName)
                S += Client + QStringLiteral(" » ");
            // A row whose name equals the main project's is the main project itself, so the number
            // goes before the main name. Main project "M" with number 10 gives "[10] M".
            if (!MainNumber.isEmpty() && Name == Main)
                S += QStringLiteral("[") + MainNumber + QStringLiteral("] ");
            // The main name is dropped only for a subproject of the main project the list already
            // belongs to. Elsewhere, subproject "S" with number 12 under "M" gives "M » [12] S".
            if (!(Main == MasterMainProject && Name != Main))
                S += Main;
            if (!Name.isEmpty() && Name != Main)
                S += QStringLiteral(" » ") + (Number.isEmpty() ? QString() : QStringLiteral("[") + Number + QStringLiteral("] ")) + Name;
            return TfrxValue::Str(S);
        });
        R.RegisterFunction(QStringLiteral("KLTodoProjectColumn"), [ClientCaption, MasterMainProject](const std::vector<TfrxValue>& A) {
            if (A.size() < 3)
                return TfrxValue::Str(QString());
            const QString Client = A[0].ToString(), Main = A[1].ToString(), Name = A[2].ToString();
            QString S;
            if (!Client.isEmpty() && Client != ClientCaption)
                S += Client + QStringLiteral(" » ");
            // Unlike the group caption, this drops the main name whenever it matches, even if the
            // row is the main project itself. The column also goes without project numbers.
            if (Main != MasterMainProject)
                S += Main;
            if (!Name.isEmpty() && Name != Main)
                S += QStringLiteral(" » ") + Name;
            return TfrxValue::Str(S);
        });
        R.RegisterFunction(QStringLiteral("KLTodoNoDate"), [](const std::vector<TfrxValue>& A) {
            return TfrxValue::Bool(A.empty() || NoDate(A[0]));
        });
        // The day is fixed while the report is built, so that rows are judged against the same
        // date even if printing runs past midnight.
        const TDateTime Today = Date();
        R.RegisterFunction(QStringLiteral("KLTodoOverdue"), [Today](const std::vector<TfrxValue>& A) {
            // A to-do due today already counts as overdue, since its time is cut off and the test
            // is "on or after". One without a due date, or with a done date, does not.
            return TfrxValue::Bool(A.size() >= 2 && !NoDate(A[0]) && NoDate(A[1]) && Today >= std::trunc(A[0].ToFloat()));
        });
        R.RegisterFunction(QStringLiteral("KLTodoUrgent"), [](const std::vector<TfrxValue>& A) {
            // Priorities below 3 count as urgent while the to-do is open. A null priority reads as
            // 0 and so counts too.
            return TfrxValue::Bool(A.size() >= 2 && IntOf(A[0]) < 3 && NoDate(A[1]));
        });

        // Group header by the list's grouping.
        const QString LongDate = FormatSettings.LongDateFormat;
        QString GroupField, GroupLabel, GroupFormat;
        // An empty GroupField means no group header here. Project and task state get no label
        // because their text is built elsewhere, and category has its own header further down.
        switch (GroupBy) {
        case klgbtdUser: GroupField = QStringLiteral("username"); GroupLabel = QStringLiteral("Bearbeiter:"); break;
        case klgbtdProject: GroupField = QStringLiteral("project_nr"); break;
        case klgbtdDateCreated: GroupField = QStringLiteral("date_created"); GroupLabel = QStringLiteral("Erstellt am:"); GroupFormat = LongDate; break;
        case klgbtdDateStart: GroupField = QStringLiteral("ToBeDoneFrom"); GroupLabel = QStringLiteral("Erledigen ab:"); GroupFormat = LongDate; break;
        case klgbtdDateDue: GroupField = QStringLiteral("ToBeDoneTill"); GroupLabel = QStringLiteral("Fällig am:"); GroupFormat = LongDate; break;
        case klgbtdDateDone: GroupField = QStringLiteral("donedate"); GroupLabel = QStringLiteral("Erledigt am:"); GroupFormat = LongDate; break;
        case klgbtdPriority: GroupField = QStringLiteral("priority"); GroupLabel = QStringLiteral("Priorität:"); break;
        case klgbtdCreator: GroupField = QStringLiteral("creatorname"); GroupLabel = QStringLiteral("Ersteller:"); break;
        case klgbtdTaskstate: GroupField = QStringLiteral("taskstate"); break;
        case klgbtdNone:
        case klgbtdCategory: break;
        }
        // Keeps the Latin-1 bytes alive, because Field and FieldText take a plain char pointer
        // into them.
        const QByteArray GF = GroupField.toLatin1();
        const bool HasGroup = !GroupField.isEmpty();
        if (HasGroup) {
            TfrxGroupHeader* G = AddGroupHeaderBand(Page, Field(GF.constData()), true, 0.7, 6);
            G->OnBeforePrint = QStringLiteral("GroupHeaderOnBeforePrint");
            G->KeepChild = true;
            const QString Text = GroupBy == klgbtdProject
                ? QStringLiteral("[KLTodoProjectGroup(%1,%2,%3,%4,%5)]")
                      .arg(Field("clientname"), Field("mainprojectnumber"), Field("mainprojectname"), Field("projectnumber"), Field("projectname"))
                : (GroupLabel.isEmpty() ? QString() : GroupLabel + QLatin1Char(' ')) + FieldText(GF.constData());
            TfrxMemoView* M = AddBandMemo(G, Text, haLeft, 0, 0.1, 0, baWidth, 11, GroupFormat, 1, 10, true);
            M->Name = QStringLiteral("memGH");
            M->Height = 0.5 * ReportUnitsPerCm;
            M->AutoWidth = false;
            M->OnBeforePrint = QStringLiteral("memGHOnBeforePrint");
        }
        // A copy of the grouping goes into the handler, which runs later while the report prints
        // and so does not need the tree.
        const TdzKLTreeTodoGroupBy Group = GroupBy;
        R.RegisterHandler(QStringLiteral("memGHOnBeforePrint"), [Group](TfrxReport& Rp, TfrxComponent& Sender) {
            auto& M = static_cast<TfrxMemoView&>(Sender);
            // Replaces the whole header text, label included, so a group without a due date reads
            // "- kein Endtermin -" and not a label followed by a meaningless date.
            auto Dashed = [&M](const char* S) { M.Text = Literal(QStringLiteral("- ") + QString::fromUtf8(S) + QStringLiteral(" -")); };
            switch (Group) {
            case klgbtdDateDue: if (NoDate(Rp.Calc(Field("ToBeDoneTill")))) Dashed("kein Endtermin"); break;
            case klgbtdDateStart: if (NoDate(Rp.Calc(Field("ToBeDoneFrom")))) Dashed("Kein Starttermin"); break;
            case klgbtdDateDone: if (NoDate(Rp.Calc(Field("donedate")))) Dashed("Offen"); break;
            case klgbtdPriority:
                // The field holds a number, so the text is rebuilt from the current row. A number
                // out of range leaves just the label.
                M.Text = Literal(QStringLiteral("Priorität: ") + PriorityText(IntOf(Rp.Calc(Field("priority")))));
                break;
            case klgbtdTaskstate: {
                const int S = IntOf(Rp.Calc(Field("taskstate")));
                M.Text = Literal(QStringLiteral("Status: ") + (S >= 0 && S <= 6 ? GetTaskstateText(S, true) : QString()));
                break;
            }
            default: break;
            }
        });

        if (GroupByCategory) {
            // With both groupings active the category header gets 6.5, between the first header's
            // 6 and the data band's 7, which makes it the inner group.
            TfrxGroupHeader* G = AddGroupHeaderBand(Page, Field("todocategory_nr"), true, 0.7, HasGroup ? 6.5 : 6);
            G->OnBeforePrint = QStringLiteral("GroupHeaderOnBeforePrint");
            G->KeepChild = true;
            auto* S = G->Add<TfrxShapeView>(QStringLiteral("shapeCategoryGroup"));
            S->Shape = skRectangle;
            S->Align = baLeft;
            S->Width = S->Height = 0.5 * ReportUnitsPerCm;
            S->Top = 0.1 * ReportUnitsPerCm;
            S->Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
            // These colours are placeholders: ShapeCategoryGroupBeforePrint sets the category's
            // own before the square prints.
            S->Frame.Color = Maroon;
            S->Color = Red;
            S->OnBeforePrint = QStringLiteral("ShapeCategoryGroupBeforePrint");
            TfrxMemoView* M = AddBandMemo(G, FieldText("categoryname"), haLeft, 0, 0.1, 0, baWidth, 11, {}, 1, 10, true);
            M->Name = QStringLiteral("memGHCategory");
            M->Height = 0.5 * ReportUnitsPerCm;
            M->AutoWidth = false;
            // A small gap after the square: the memo's own inner gap keeps it clear.
            M->GapX = 11 + 0.05 * ReportUnitsPerCm;
        }

        TfrxBand* ColumnHeader = AddColumnHeaderBand(Page, 1.05);
        // The name sqlquery is the one Field and FieldText write into their expressions, so it
        // cannot be changed here alone.
        TfrxDataBand* MD = AddMasterDataBand(Report.get(), Page, QStringLiteral("sqlquery"), SQL, 7, 0.55, Data.get(),
                                             QStringLiteral("MasterData"));
        MD->OnBeforePrint = QStringLiteral("MasterDataOnBeforePrint");
        MD->Font.Size = 8;
        // The band grows with its tallest cell. Cells set to smMaxHeight grow along with it, so
        // their shading fills the row, while the done box keeps its size.
        MD->Stretched = true;

        constexpr TfrxFrameTypes TopBottom = ftTop | ftBottom;
        // Holds the headers in the order they are made, which differs from their order on the
        // page. The done box's header is left out, so it does not count in the index used further
        // down.
        std::vector<TfrxMemoView*> Headers;
        // The done box, always first.
        {
            TfrxMemoView* H = AddColumnHeaderMemo(ColumnHeader, QStringLiteral(" "), haLeft, 0.6, 0, baLeft, 2, TopBottom);
            H->Style = QStringLiteral("colheaderleft");
            // The first character prints while there is no done date, the second once there is
            // one. They look like boxes only in the Wingdings font set below, so font and
            // characters belong together.
            TfrxMemoView* D = AddDataMemo(MD, QStringLiteral("[iif(KLTodoNoDate(%1),'%2','%3')] ")
                                                  .arg(Field("donedate"), QString(QChar(0xA8)), QString(QChar(0xFE))),
                                          haLeft, 0.6, 0, baLeft, 2, {}, 0, false, 16);
            D->Name = QStringLiteral("memDone");
            D->Top = -0.1 * ReportUnitsPerCm;
            D->Font.Name = QStringLiteral("Wingdings");
            D->Font.Color = TodoExtSilver;
            D->StretchMode = smDontStretch;
        }

        // The list's columns in the order it shows them.
        std::vector<int> Order;
        // The subject is taken even when hidden, because it fills the space that the other columns
        // leave. The count is checked before the header is asked about a column.
        for (int C = tdcolCategory; C <= tdcolProject; ++C)
            if (C < Header()->ColumnCount() && (Visible(C) || C == tdcolSubject))
                Order.push_back(C);
        // Sorts by the position on screen, so columns the user has moved print in their new
        // places.
        std::stable_sort(Order.begin(), Order.end(),
                         [this](int a, int b) { return Header()->ColumnPosition(a) < Header()->ColumnPosition(b); });
        // A column is left out when its value already stands in the group header above the rows.
        auto Printed = [&](int C) {
            switch (C) {
            case tdcolDoneDate: return GroupBy != klgbtdDateDone;
            case tdcolDueDate: return GroupBy != klgbtdDateDue;
            case tdcolStartDate: return GroupBy != klgbtdDateStart;
            case tdcolCreated: return GroupBy != klgbtdDateCreated;
            case tdcolCreator: return GroupBy != klgbtdCreator;
            case tdcolUser: return GroupBy != klgbtdUser;
            case tdcolCategory: return !GroupByCategory;
            case tdcolState: return GroupBy != klgbtdTaskstate;
            case tdcolPriority: return GroupBy != klgbtdPriority;
            case tdcolProject: return GroupBy != klgbtdProject;
            default: return true;
            }
        };
        std::vector<int> Before, After;
        bool SubjectSeen = false;
        // Splits the columns around the subject. For category, subject, due date, user, Before
        // holds category and After holds due date, user, which the reversal below turns into user,
        // due date.
        for (int C : Order) {
            if (C == tdcolSubject) {
                SubjectSeen = true;
                continue;
            }
            if (Printed(C))
                (SubjectSeen ? After : Before).push_back(C);
        }
        // Right-anchored objects dock from the right edge in the order they
        // are made, so those after the subject are made from the last one.
        std::reverse(After.begin(), After.end());
        const int VisibleCount = VisibleColumnsCount();
        const QString ShortDate = FormatSettings.ShortDateFormat;
        // Makes one column: the header and the data cell get the same width and alignment, which
        // keeps them in line. The switch fills in what differs, and a column that names no handler
        // of its own uses MemoOnBeforePrint, which just shades.
        auto AddColumn = [&](int C, TfrxAlign A) {
            QString Caption, Text, Format, Name, Handler = QStringLiteral("MemoOnBeforePrint");
            double Width = 0;
            TfrxHAlign HA = haLeft, DA = haLeft;
            QString Highlight;
            switch (C) {
            case tdcolDoneDate:
                Caption = QStringLiteral("Erledigt am"); Width = 2.5; Text = FieldText("donedate"); Format = ShortDate;
                Name = QStringLiteral("memDonedate"); Handler = QStringLiteral("memDoneDateBeforePrint");
                break;
            case tdcolDueDate:
                Caption = QStringLiteral("Fällig am"); Width = 2.5; Text = FieldText("ToBeDoneTill"); Format = ShortDate;
                Name = QStringLiteral("memTill"); Handler = QStringLiteral("memTillBeforePrint");
                // The report evaluates this condition for the row being printed, and the cell
                // takes the highlight font when it is true.
                Highlight = QStringLiteral("KLTodoOverdue(%1,%2)").arg(Field("ToBeDoneTill"), Field("donedate"));
                break;
            case tdcolStartDate:
                Caption = QStringLiteral("Erledigen ab"); Width = 2.5; Text = FieldText("ToBeDoneFrom"); Format = ShortDate;
                Name = QStringLiteral("memFrom"); Handler = QStringLiteral("memFromBeforePrint");
                break;
            case tdcolCreated:
                Caption = QStringLiteral("Erstellt am"); Width = 2.4; Text = FieldText("date_created"); Format = ShortDate;
                break;
            case tdcolCreator: Caption = QStringLiteral("Ersteller"); Width = 3.0; Text = FieldText("creatorname"); break;
            case tdcolUser: Caption = QStringLiteral("Bearbeiter"); Width = 3.0; Text = FieldText("username"); break;
            // No text is set because the category cell consists of a square and a memo, built in a
            // separate branch below.
            case tdcolCategory: Caption = QStringLiteral("Kategorie"); Width = 3.0; break;
            case tdcolState:
                Caption = QStringLiteral("Status"); Width = 2.7; Text = FieldText("taskstate");
                Name = QStringLiteral("memTaskstate"); Handler = QStringLiteral("memTaskstateBeforePrint");
                break;
            case tdcolNumber:
                Caption = QStringLiteral("ID"); Width = 1.5; Text = FieldText("todonumber"); HA = DA = haRight;
                Name = QStringLiteral("memTodoNumber");
                break;
            case tdcolEstimate:
                Caption = QStringLiteral("Aufwand"); Width = 2.0; Text = FieldText("minutesestimated"); HA = DA = haRight;
                Name = QStringLiteral("memMinutesEstimated"); Handler = QStringLiteral("memMinutesEstimatedBeforePrint");
                break;
            case tdcolProgress:
                Caption = QStringLiteral("Fortschritt"); Width = 2.4; Text = FieldText("progress") + QStringLiteral("%"); DA = haCenter;
                Name = QStringLiteral("memProgress"); Handler = QStringLiteral("memProgressBeforePrint");
                break;
            case tdcolPriority:
                Caption = QStringLiteral("Priorität"); Width = 2.0; Text = FieldText("priority");
                Name = QStringLiteral("memPriority"); Handler = QStringLiteral("memPriorityBeforePrint");
                Highlight = QStringLiteral("KLTodoUrgent(%1,%2)").arg(Field("priority"), Field("donedate"));
                break;
            case tdcolSubject: Caption = QStringLiteral("Betreff"); Width = 8.0; Text = FieldText("text"); break;
            case tdcolText:
                // The comment text gets more room the fewer columns are visible: 16 below four, 12
                // at four, and 9 above that.
                Caption = QStringLiteral("Text"); Width = VisibleCount < 4 ? 16 : VisibleCount == 4 ? 12 : 9;
                break;
            case tdcolProject:
                Caption = QStringLiteral("Projekt"); Width = 7.0;
                Text = QStringLiteral("[KLTodoProjectColumn(%1,%2,%3)]").arg(Field("clientname"), Field("mainprojectname"), Field("projectname"));
                break;
            }
            Headers.push_back(AddColumnHeaderMemo(ColumnHeader, Caption, HA, Width, 0, A, 10, TopBottom));
            if (C == tdcolText) {
                // Formatted text needs a rich view instead of a memo. No handler is attached here,
                // so Shade is not run for this cell.
                TfrxRichView* V = AddDataRichView(MD, QStringLiteral("comment"), A, Width, 0, 10, 0, 8);
                V->StretchMode = smMaxHeight;
                return;
            }
            auto Memo = [&](const QString& T, double W, int Gap) {
                TfrxMemoView* D = AddDataMemo(MD, T, DA, W, 0, A, Gap, Format, 0, false, 8);
                D->StretchMode = smMaxHeight;
                D->OnBeforePrint = Handler;
                if (!Name.isEmpty())
                    D->Name = Name;
                if (!Highlight.isEmpty()) {
                    D->Highlight.Condition = Highlight;
                    // The cell's font is copied first, so the highlight keeps its face and size
                    // and differs in colour and style.
                    D->Highlight.Font = D->Font;
                    D->Highlight.Font.Color = Red;
                    D->Highlight.Font.Style = 1;
                }
                return D;
            };
            if (C == tdcolCategory) {
                // The square's width is taken off the memo: 0.2 and 2.8 add up to the 3.0 of the
                // column header.
                const double Square = 0.2;
                auto AddSquare = [&] {
                    auto* S = MD->Add<TfrxShapeView>(QStringLiteral("shapeCategory"));
                    S->Shape = skRectangle;
                    S->Align = A;
                    S->Width = Square * ReportUnitsPerCm;
                    S->Height = 0.3 * ReportUnitsPerCm;
                    S->Top = 0.05 * ReportUnitsPerCm;
                    S->Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
                    S->Frame.Color = Maroon;
                    S->Color = Red;
                    S->OnBeforePrint = QStringLiteral("ShapeCategoryBeforePrint");
                };
                // Memo captures Name and Handler by reference, so setting them here, before the
                // call, is enough for it to use them.
                Name = QStringLiteral("memCategory");
                Handler = QStringLiteral("memCategoryBeforePrint");
                // Docked from the right the memo comes first, so the square stays on its left.
                if (A == baLeft)
                    AddSquare();
                Memo(FieldText("categoryname"), Width - Square, 5 + int(0.05 * ReportUnitsPerCm));
                if (A != baLeft)
                    AddSquare();
                return;
            }
            Memo(Text, Width, 10);
        };
        // Columns left of the subject dock to the left edge one after another, in list order.
        for (int C : Before)
            AddColumn(C, baLeft);
        for (int C : After)
            AddColumn(C, baRight);
        // The subject must come last, as it takes the width left between both sides. With one
        // column before it and user, due date docked right, Headers holds category, user, due
        // date, subject; index 4 - 1 - 2 = 1 then picks user, the rightmost.
        AddColumn(tdcolSubject, baWidth);
        // The subject's header was made last; the list's last header is the rightmost one.
        if (After.empty())
            Headers.back()->Style = QStringLiteral("colheaderright");
        else
            Headers[Headers.size() - 1 - After.size()]->Style = QStringLiteral("colheaderright");

        // The row script: formatted cells and every second row shaded.
        auto Parity = std::make_shared<int>(0);
        // The row counter is shared through a pointer held by each handler, because the handlers
        // run after this block's local variables are gone. The cast is unchecked, so this may be
        // attached to views only.
        auto Shade = [Parity](TfrxComponent& Sender) {
            static_cast<TfrxView&>(Sender).Color = *Parity == 0 ? TColor(0xF4F4F4) : frxclWhite;
        };
        // Goes through Literal so that brackets in a text are printed and not evaluated as an
        // expression. The sender has to be a memo.
        auto SetText = [](TfrxComponent& Sender, const QString& S) { static_cast<TfrxMemoView&>(Sender).Text = Literal(S); };
        // Each group header restarts the shading. The data band flips 0 to 1 before its cells
        // print, so the first row of a group is white and the second grey.
        R.RegisterHandler(QStringLiteral("GroupHeaderOnBeforePrint"), [Parity](TfrxReport&, TfrxComponent&) { *Parity = 0; });
        R.RegisterHandler(QStringLiteral("MasterDataOnBeforePrint"), [Parity](TfrxReport&, TfrxComponent&) { *Parity = *Parity == 0 ? 1 : 0; });
        R.RegisterHandler(QStringLiteral("MemoOnBeforePrint"), [Shade](TfrxReport&, TfrxComponent& S) { Shade(S); });
        // The three date columns share one handler body. An empty date has to be cleared, since a
        // stored 0 would otherwise be formatted as a day in 1899.
        for (const auto& [Handler, F] : {std::pair{"memFromBeforePrint", "ToBeDoneFrom"}, std::pair{"memTillBeforePrint", "ToBeDoneTill"},
                                         std::pair{"memDoneDateBeforePrint", "donedate"}}) {
            const QString FieldRef = Field(F);
            R.RegisterHandler(QLatin1String(Handler), [Shade, FieldRef](TfrxReport& Rp, TfrxComponent& S) {
                if (NoDate(Rp.Calc(FieldRef)))
                    static_cast<TfrxMemoView&>(S).Text.clear();
                Shade(S);
            });
        }
        R.RegisterHandler(QStringLiteral("memPriorityBeforePrint"), [Shade, SetText](TfrxReport& Rp, TfrxComponent& S) {
            SetText(S, PriorityText(IntOf(Rp.Calc(Field("priority")))));
            Shade(S);
        });
        R.RegisterHandler(QStringLiteral("memTaskstateBeforePrint"), [Shade, SetText](TfrxReport& Rp, TfrxComponent& S) {
            const int State = IntOf(Rp.Calc(Field("taskstate")));
            // State 0, which is also what null becomes, leaves the cell blank here, whereas the
            // group header looks up a text for it.
            SetText(S, State >= 1 && State <= 6 ? GetTaskstateText(State, false) : QString());
            Shade(S);
        });
        auto CategoryColours = [](TfrxReport& Rp, TfrxComponent& S, bool InGroup) {
            auto& V = static_cast<TfrxView&>(S);
            const int Colour = IntOf(Rp.Calc(Field("categorycolor")));
            // Zero and null mean no colour, so pure black cannot be used as a category colour.
            // Without a colour the group header keeps an empty grey box, while the square in a row
            // disappears along with its frame.
            if (Colour > 0) {
                V.Color = TColor(Colour);
                V.Frame.Color = TColor(Colour);
            } else {
                V.Color = frxclNone;
                if (InGroup)
                    V.Frame.Color = TodoExtSilver;
                else
                    V.Frame.Typ = 0;
            }
        };
        R.RegisterHandler(QStringLiteral("ShapeCategoryGroupBeforePrint"),
                          [CategoryColours](TfrxReport& Rp, TfrxComponent& S) { CategoryColours(Rp, S, true); });
        R.RegisterHandler(QStringLiteral("ShapeCategoryBeforePrint"),
                          [CategoryColours](TfrxReport& Rp, TfrxComponent& S) { CategoryColours(Rp, S, false); });
        R.RegisterHandler(QStringLiteral("memProgressBeforePrint"), [Shade, SetText](TfrxReport& Rp, TfrxComponent& S) {
            const int P = IntOf(Rp.Calc(Field("progress")));
            // Replaces the cell's own text, so 45 prints as "45%" and no progress prints nothing
            // instead of "0%".
            SetText(S, P > 0 ? QString::number(P) + QStringLiteral("%") : QString());
            Shade(S);
        });
        R.RegisterHandler(QStringLiteral("memMinutesEstimatedBeforePrint"), [Shade, SetText](TfrxReport& Rp, TfrxComponent& S) {
            SetText(S, EstimateText(IntOf(Rp.Calc(Field("minutesestimated")))));
            Shade(S);
        });
        // The key is worked out once here and copied into the handler, which then compares it with
        // each row.
        const QString NoCategory = NumberedGUID(1);
        R.RegisterHandler(QStringLiteral("memCategoryBeforePrint"), [Shade, SetText, NoCategory](TfrxReport& Rp, TfrxComponent& S) {
            // A row with this category key prints without a category name but is still shaded like
            // its neighbours.
            if (Rp.Calc(Field("todocategory_nr")).ToString() == NoCategory)
                SetText(S, QString());
            Shade(S);
        });
    }

    // Suggests a file name from the captions that are set, each followed by an underscore. Client
    // "A" and user "B" give "A_B_", and the date range text is added at the end.
    QString FileName;
    for (const QString& S : {ClientCaption, ProjectCaption, UserCaption})
        if (!S.isEmpty())
            FileName += S + QStringLiteral("_");
    QString Range;
    GetDateRangeText(true, Options.daterangedisplaymode, Range, FilterDateCreatedFrom, FilterDateCreatedTill);
    return ShowPrintDialog(window(), Report.get(), QString(), FileName + Range);
}

} // namespace kl
