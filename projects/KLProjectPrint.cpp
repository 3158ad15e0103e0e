/*
 * Builds the SQL for a project list, lays its rows out as a report and either shows the print
 * dialog or writes a PDF, which the status report commands then mail. The menu handlers turn the
 * current selection into project and client keys and call PrintProjects, which adds the keys found
 * in the tree and hands over to Print. Print gathers options, filters and columns in one
 * TProjectListPrint, and the query, the price expressions and the layout are all derived from that
 * record, so a change to one usually touches the others. An empty string returned along this path
 * means that nothing was printed or written, and the mail command stops there.
 */
#include "projects/KLProjectPrint.h"

#include "projects/projectmanager.h"
#include "projects/KLProjectRights.h"
#include "projects/KLProjectTree.h"
#include "controls/FormReportOptions.h"
#include "core/KLFuncsProduct.h"
#include "timing/KLClasses.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeHistory.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreesExt.h"
#include "controls/dzKLSQLComboBox.h"
#include <QComboBox>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include "trees/KLProjectListReport.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzFiles.h"
#include "base/dzShell.h"
#include "base/dzWindowFuncs.h"
#include "core/KLDataset.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"
#include "report/frxExportPDF.h"

#include <QFileInfo>

#include <vector>

namespace kl {

namespace {

// Ties BeginWait and EndWait to a scope, so the early returns in Print end the wait state as well.
struct Wait {
    Wait() { BeginWait(); }
    ~Wait() { EndWait(); }
};

// The comment column can be grouped by on these databases only.
bool CommentGroupable()
{
    return CurrentDatabaseType == adtAccess || CurrentDatabaseType == adtMySQL || CurrentDatabaseType == adtSQLite;
}

// Returns conditions that each begin with " and", so the caller's text must already hold a WHERE
// with at least one condition. Values are appended to Params in the order of their question marks;
// the list is not cleared first. The aliases p and up used here exist in both statements of
// ProjectListSQL.
QString Filter(const TProjectListPrint& P, QVariantList& Params)
{
    QString F;
    // Adds the condition and its value together, because the marks are matched to values by
    // position alone.
    auto Add = [&](const char* Condition, const QVariant& Value) {
        F += QLatin1String(Condition);
        Params << Value;
    };
    // A parent key alone selects a main project with all its subprojects; together with project_nr
    // it narrows to one project.
    if (!P.parent_project_nr.isEmpty())
        Add(" and p.parent_project_nr = ?", P.parent_project_nr);
    if (!P.project_nr.isEmpty())
        Add(" and p.project_nr = ?", P.project_nr);
    if (!P.FilterMainProject_nr.isEmpty())
        Add(" and p.parent_project_nr = ?", P.FilterMainProject_nr);
    if (!P.FilterClient_nr.isEmpty())
        Add(" and p.client_nr = ?", P.FilterClient_nr);
    // With a project key the client condition is left out, since the key already identifies the
    // row.
    if (!P.client_nr.isEmpty() && P.project_nr.isEmpty())
        Add(" and p.client_nr = ?", P.client_nr);
    // Items 1 to 6 are the states 0 to 5; "Offene Aufgaben" and
    // "Archivierte" name no state, the key list holds their projects.
    if (P.FilterStatusIndex > 0 && P.FilterStatusIndex <= 6)
        Add(" and p.state = ?", P.FilterStatusIndex - 1);
    if (!P.FilterProjecttype_nr.isEmpty())
        Add(" and p.projecttype_nr = ?", P.FilterProjecttype_nr);
    // Without this condition the rows of all users come through, and ProjectListSQL adds them up
    // per project.
    if (!P.AllEmployees)
        Add(" and up.user_nr = ?", P.User_nr);
    // A main project is stored as its own parent, so comparing the two keys picks out the main
    // projects.
    if (P.NurHauptProjekte)
        F += QStringLiteral(" and p.parent_project_nr = p.project_nr");
    // Main projects stay in even with no minutes; only subprojects can drop out here. The test
    // sees single userprojects rows before any summing, and a null in MinutesNeeded fails it just
    // as 0 does.
    if (!P.PrintEmpty)
        F += QStringLiteral(" and (up.MinutesNeeded > 0 or p.project_nr = p.parent_project_nr) ");
    // An empty list means no restriction, not an empty result. Three keys give "in (?,?,?)" and
    // three more values in Params.
    if (!P.FilterGUIDS.isEmpty()) {
        QStringList Marks;
        for (const QString& K : P.FilterGUIDS) {
            Marks << QStringLiteral("?");
            Params << K;
        }
        // The marks stand for the keys pushed in the loop, so no other parameter may be added
        // between the loop and this text.
        F += QStringLiteral(" and p.project_nr in (") + Marks.join(QLatin1Char(',')) + QStringLiteral(") ");
    }
    return F;
}

// Report expressions for one user's list: index 0 is the billing unit, index 1 the price. An
// accountmode other than 2 gives 0. Otherwise getpricefrom 0 takes the project's own value, 1
// takes the main project's unless getpricefromMP is 2, and the remaining cases take the user's. So
// accountmode 2, getpricefrom 1 and getpricefromMP 0 end at BillingUnitMP, while getpricefromMP 2
// ends at BillingUnitUser.
const char* const PriceOwn[2] = {
    "iif((<sqlquery.\"accountmode\"> <> 2),0,iif(<sqlquery.\"getpricefrom\"> = 0, <sqlquery.\"BillingUnit\">, "
    "iif(<sqlquery.\"getpricefrom\"> = 1,iif(<sqlquery.\"getpricefromMP\"> = 2,<sqlquery.\"BillingUnitUser\">,"
    "<sqlquery.\"BillingUnitMP\">), <sqlquery.\"BillingUnitUser\">)))",
    "iif((<sqlquery.\"accountmode\"> <> 2),0,iif(<sqlquery.\"getpricefrom\"> = 0, <sqlquery.\"PricePerBillingUnit\">, "
    "iif(<sqlquery.\"getpricefrom\"> = 1, iif(<sqlquery.\"getpricefromMP\"> = 2,<sqlquery.\"PricePerBillingUnitUser\">,"
    "<sqlquery.\"PricePerBillingUnitMP\">), <sqlquery.\"PricePerBillingUnitUser\">)))",
};
// The same decision for the list over all employees. That query joins no single user and has no
// ...User columns, so the constants 60 and -1 stand in their place. Both arrays must keep the same
// index order.
const char* const PriceAll[2] = {
    "iif((<sqlquery.\"accountmode\"> <> 2),0,iif(<sqlquery.\"getpricefrom\"> = 0, <sqlquery.\"BillingUnit\">, "
    "iif(<sqlquery.\"getpricefrom\"> = 1,iif(<sqlquery.\"getpricefromMP\"> = 2,60,<sqlquery.\"BillingUnitMP\">), 60)))",
    "iif((<sqlquery.\"accountmode\"> <> 2),0,iif(<sqlquery.\"getpricefrom\"> = 0, <sqlquery.\"PricePerBillingUnit\">, "
    "iif(<sqlquery.\"getpricefrom\"> = 1, iif(<sqlquery.\"getpricefromMP\"> = 2,-1,<sqlquery.\"PricePerBillingUnitMP\">), -1)))",
};

// Describes one optional column. Width is in centimetres, and Switch is the bit in
// TProjectListPrint::Columns that turns the column on. Header and Field are read as UTF-8 because
// they may hold umlauts; Format and Name are read as Latin-1.
struct TColumn {
    const char* Header;
    double Width;
    const char* Field;
    TfrxHAlign Align;
    const char* Format;
    bool HideZeros;
    unsigned Switch;
    const char* Name;
};

// The order here is the printed order from left to right. Columns may share a bit and then appear
// together: Start with Ende, Preis/EH with Einheit, Geschätzt with Gesamtzeit. The two time
// columns split minutes into hours and a rest and leave out a part that is zero: 135 gives "2 h"
// and "15 min", 120 only "2 h", 45 only "45 min".
const TColumn Columns[] = {
    {"Beschreibung", 7, "[sqlquery.\"comment\"]", haLeft, "", false, plcBeschreibung, "dblbDescription"},
    {"Projektnr.", 2.1, "[sqlquery.\"projectnumber\"]", haCenter, "", true, plcProjektnummer, "dblbProjectnumber"},
    {"Fortschritt", 2.1, "[<sqlquery.\"progress\">]", haCenter, "%d%%", true, plcFortschritt, "dblbFortschritt"},
    {"Status", 2.5, "[sqlquery.\"state\"]", haCenter, "", false, plcStatus, "dblbStatus"},
    {"Verantwortlicher", 4.5, "[sqlquery.\"userincharge\"]", haLeft, "", false, plcVerantwortlicher, "dblbUserInCharge"},
    {"Start", 2.1, "[sqlquery.\"StartDate\"]", haLeft, "", true, plcStartEnde, "dblbStart"},
    {"Ende", 2.1, "[sqlquery.\"EndDate\"]", haLeft, "", true, plcStartEnde, "dblbEnde"},
    {"Pauschale", 2.0, "[sqlquery.\"flatrateprice\"]", haRight, "%.2m", true, plcPauschale, "dblbFlatrate"},
    {"Preis/EH", 1.8, "[priceperbillingunit]", haRight, "%.2m", true, plcPreis, "dblbPriceperbillingunit"},
    {"Einheit", 1.8, "[billingunit]", haRight, "%d min", true, plcPreis, "dblbBillingunit"},
    {"Geschätzt", 2.1,
     "[iif((<sqlquery.\"minutesestimated\"> div 60) = 0,'',inttostr(<sqlquery.\"minutesestimated\"> div 60)+ ' h ')]"
     "[ iif( trunc(frac(<sqlquery.\"minutesestimated\"> / 60)*60) = 0,'', format('%.0f min',[frac(<sqlquery.\"minutesestimated\"> / 60)*60])) ]",
     haRight, "", true, plcGesamtzeit, "dblbMinutesEstimated"},
    {"Gesamtzeit", 2.5,
     "[iif((<sqlquery.\"MinutesNeeded\"> div 60) = 0,'',inttostr(<sqlquery.\"minutesneeded\"> div 60)+ ' h ')]"
     "[ iif( trunc(frac(<sqlquery.\"minutesneeded\"> / 60)*60) = 0,'', format('%.0f min',[frac(<sqlquery.\"minutesneeded\"> / 60)*60])) ] ",
     haRight, "", true, plcGesamtzeit, "dblbMinutesNeeded"},
};

// Finds the names printed in the report head. A main project key wins and supplies the client too;
// a client key counts only without one. A name that does not apply is left as the caller passed
// it, and for a single subproject it is still the main project that is named.
void NamesOf(const TProjectListPrint& P, QString& Client, QString& Project, QString& User)
{
    if (!P.parent_project_nr.isEmpty()) {
        Project = DataOpenSQLFieldValue(QStringLiteral("select projectname from projects where project_nr = ?"),
                                        QStringLiteral("projectname"), QString(), {P.parent_project_nr}).toString();
        Client = DataOpenSQLFieldValue(
            QStringLiteral("select clientname from clients c,projects p where p.project_nr = ? and c.client_nr = p.client_nr"),
            QStringLiteral("clientname"), QString(), {P.parent_project_nr}).toString();
    } else if (!P.client_nr.isEmpty()) {
        Client = DataOpenSQLFieldValue(QStringLiteral("select clientname from clients c where c.client_nr = ?"),
                                       QStringLiteral("clientname"), QString(), {P.client_nr}).toString();
    }
    if (!P.AllEmployees)
        User = GetUserCaption(P.User_nr, false);
}

} // namespace

// Starting values only: Print hands them on, with reportname as the key, to the stored options or
// the options dialog.
TKLReportOptions ProjectListOptions()
{
    TKLReportOptions O;
    O.reportname = QStringLiteral("projectlist");
    O.reporttitle = QStringLiteral("Projektliste");
    O.showheader = true;
    O.orientation = TKLReportOrientation::poLandscape;
    O.templatename = SysConfiguration.Printtemplate;
    return O;
}

// Produces one of two statements over the same tables. For one user there is a row per
// userprojects entry, with that user's prices; for all employees the entries are summed per
// project. The joins are inner, so a project is listed only if it has a userprojects row, a main
// project, a type, a person in charge and a client, even when PrintEmpty is set.
QString ProjectListSQL(const TProjectListPrint& P, QVariantList& Params)
{
    // uincharge is the person in charge of the project, joined through p.user_nr. It is a
    // different alias from u, the user whose time the row holds.
    const QString N = SQLConcat({QStringLiteral("uincharge.firstname"), QStringLiteral("' '"), QStringLiteral("uincharge.lastname")});
    // Called once for both branches, because each call appends to Params; F must likewise appear
    // exactly once in the finished statement.
    const QString F = Filter(P, Params);
    // The report opens a new group whenever clientname or parent_project_nr changes, so rows of
    // one group have to arrive together. The keys after the names keep clients or main projects
    // with equal names from mixing.
    const QString Order = QStringLiteral(" order by ") + SQLNameOrder("c.clientname") + QStringLiteral(", p.client_nr, ")
                          + SQLNameOrder("pp.projectname") + QStringLiteral(", p.parent_project_nr, p.subprojectorder");
    if (!P.AllEmployees)
        return QStringLiteral("select up.MinutesNeeded as MinutesNeeded, p.*, pp.projectname as mainprojectname, pt.icon, ") + N
            + QStringLiteral(" as userincharge, c.clientname, c.clientid, "
                             "u.PricePerBillingUnit as PricePerBillingUnitUser, u.BillingUnit as BillingUnitUser, "
                             "p.PricePerBillingUnit as PricePerBillingUnitP, p.BillingUnit as BillingUnitP, "
                             "pp.PricePerBillingUnit as PricePerBillingUnitMP, pp.BillingUnit as BillingUnitMP, "
                             "p.GetPriceFrom as GetPriceFromP, pp.GetPriceFrom as GetPriceFromMP "
                             "FROM projects pp, userprojects up, projects p, projecttypes pt, users uincharge, clients c, users u "
                             "WHERE p.storniert is null and up.storniert is null and p.project_nr = up.project_nr "
                             "and u.user_nr = up.user_nr and p.parent_project_nr = pp.project_nr "
                             "and p.projecttype_nr = pt.projecttype_nr and p.user_nr = uincharge.user_nr "
                             "and c.client_nr = p.client_nr")
            + F + Order;
    // Decides about p.comment in the select list and in the group by list alike; the column must
    // be in both or in neither.
    const bool Comment = CommentGroupable();
    // Everything selected besides the sum has to be repeated under group by, so a new column needs
    // an entry in both lists. Two employees with 30 and 45 minutes on one project give a single
    // row with 75.
    return QStringLiteral("SELECT sum(up.MinutesNeeded) as MinutesNeeded, ") + N
        + QStringLiteral(" as userincharge, p.client_nr, p.parent_project_nr, p.subprojectorder, p.FlatratePrice, "
                         "p.project_nr, p.projectname, p.startdate, p.enddate, p.projectnumber, "
                         "p.DateStarted, p.DateFinished, p.MinutesEstimated, p.progress, p.state, p.BillingUnit, "
                         "p.PricePerBillingUnit, p.AccountPartialBillingUnit, p.projecttype_nr, p.GetPriceFrom, p.timeaccount, p.teamproject, "
                         "p.accountmode")
        + (Comment ? QStringLiteral(", p.comment") : QString())
        + QStringLiteral(", pp.projectname as mainprojectname, pt.icon, c.clientname, c.clientid, "
                         "p.PricePerBillingUnit as PricePerBillingUnitP, p.BillingUnit as BillingUnitP, "
                         "pp.PricePerBillingUnit as PricePerBillingUnitMP, pp.BillingUnit as BillingUnitMP, "
                         "p.GetPriceFrom as GetPriceFromP, pp.GetPriceFrom as GetPriceFromMP "
                         "FROM projects pp, userprojects up, projects p, projecttypes pt, users uincharge, clients c "
                         "WHERE p.storniert is null and up.storniert is null and p.project_nr = up.project_nr "
                         "and p.parent_project_nr = pp.project_nr and p.projecttype_nr = pt.projecttype_nr "
                         "and p.user_nr = uincharge.user_nr and c.client_nr = p.client_nr")
        + F
        + QStringLiteral(" group by c.clientname, p.client_nr, pp.projectname, p.parent_project_nr, p.subprojectorder, "
                         "p.flatrateprice, p.Project_Nr, p.projectname, p.StartDate, p.EndDate, p.projectnumber, "
                         "p.DateStarted, p.DateFinished, p.MinutesEstimated, p.Progress, p.State, p.billingunit, "
                         "p.priceperbillingunit, p.accountpartialbillingunit, p.projecttype_nr, p.GetPriceFrom, "
                         "p.timeaccount, p.teamproject, p.accountmode, ")
        + (Comment ? QStringLiteral("p.comment, ") : QString())
        + QStringLiteral("pt.Icon, c.clientid, uincharge.Firstname, uincharge.Lastname, "
                         "p.PricePerBillingUnit, p.BillingUnit, pp.PricePerBillingUnit, pp.BillingUnit, pp.GetPriceFrom")
        + Order;
}

// Lays out the report from the outside in: base report, price variables, bands, then one header
// memo and one data memo per column. Data is passed on as a plain pointer and stays the caller's,
// who must keep it open until the report has been printed or exported.
std::unique_ptr<TfrxReport> CreateProjectListReport(QWidget* Owner, const TProjectListPrint& P,
                                                    const TKLReportOptions& Options, TDataSet* Data)
{
    QString Client, Project, User;
    NamesOf(P, Client, Project, User);
    auto Report = CreateBaseReport(Owner, Options.reporttitle, Options.templatename, Client, Project, User, QString(),
                                   QString(), QString(), Options.showheader, Options.orientation,
                                   Options.showsignaturefield, QString(), Data);
    // The choice must match the branch ProjectListSQL took: PriceOwn reads the ...User columns,
    // which only the query for one user selects.
    const char* const* Price = P.AllEmployees ? PriceAll : PriceOwn;
    // The price columns in Columns refer to these two variables by name, without the "sqlquery"
    // prefix that marks a field.
    Report->SetVariable(QStringLiteral("billingunit"), QString::fromLatin1(Price[0]));
    Report->SetVariable(QStringLiteral("priceperbillingunit"), QString::fromLatin1(Price[1]));

    TfrxReportPage* Page = GetReportPage(Report.get());
    TfrxBand* Head = AddColumnHeaderBand(Page, 1.05);
    // The client group encloses the main project group, in the same nesting as the sort order of
    // the query.
    TfrxGroupHeader* GhClient = AddGroupHeaderBand(Page, QStringLiteral("<sqlquery.\"clientname\">"), true, 0.9, 3);
    GhClient->Name = QStringLiteral("ghClient");
    GhClient->KeepChild = true;
    GhClient->OnBeforePrint = QStringLiteral("GroupHeaderOnBeforePrint");
    AddBandMemo(GhClient,
                QStringLiteral("[sqlquery.\"clientname\"] [IIF(<sqlquery.\"clientid\">=0,'','['+inttostr(<sqlquery.\"clientid\">)+ '] ')]"),
                haLeft, 0, 0.1, 0, baWidth, 2, {}, 1, 11, true)
        ->Height = 0.6 * ReportUnitsPerCm;
    TfrxGroupHeader* GhMain = AddGroupHeaderBand(Page, QStringLiteral("<sqlquery.\"parent_project_nr\">"), true, 0.8, 4);
    GhMain->Name = QStringLiteral("ghMainProject");
    GhMain->KeepChild = true;
    GhMain->OnBeforePrint = QStringLiteral("GroupHeaderOnBeforePrint");
    AddBandMemo(GhMain, QStringLiteral("[sqlquery.\"mainprojectname\"]"), haLeft, 0, 0.1, 0, baWidth, 2, {}, 0, 11, false)
        ->Height = 0.5 * ReportUnitsPerCm;
    // "sqlquery" is the name under which every field expression in this layout reaches the
    // dataset; renaming it here alone would break them.
    TfrxDataBand* MD = AddMasterDataBand(Report.get(), Page, QStringLiteral("sqlquery"), QString(), 5, 0.5, Data,
                                         QStringLiteral("MasterData"));
    MD->Font.Size = 9;
    // Lets a row grow when a long text wraps. Together with smMaxHeight on the memos, all cells of
    // the row reach the height of the tallest one.
    MD->Stretched = true;
    MD->OnBeforePrint = QStringLiteral("MasterDataOnBeforePrint");
    TfrxBand* Footer = AddGroupFooterBand(Page, false, 0.8, 6);

    // The description is printed only where it was queried.
    const bool Described = !P.AllEmployees || CommentGroupable();
    // Holds pointers into the static Columns table, so they remain valid for the whole function.
    // Others adds up the widths to find what remains for the project name.
    std::vector<const TColumn*> Shown;
    double Others = 0;
    for (const TColumn& C : Columns)
        if ((P.Columns & C.Switch) && (C.Switch != plcBeschreibung || Described)) {
            Shown.push_back(&C);
            Others += C.Width;
        }
    const double PageCm = Page->ContentWidth() / ReportUnitsPerCm;
    // The project name takes the rest of the page width, but at least 3 cm. With only Start, Ende,
    // Geschätzt and Gesamtzeit on, Others is 8.8, so a content width of 25 cm would leave 16.2 for
    // the name.
    const double NameWidth = qMax(3.0, PageCm - Others);
    TfrxMemoView* H = AddColumnHeaderMemo(Head, QStringLiteral("Projekt"), haLeft, NameWidth, 0, baNone, 2, ftTop | ftBottom);
    H->Style = QStringLiteral("colheaderleft");
    TfrxMemoView* Name = AddDataMemo(MD, QStringLiteral("[sqlquery.\"projectname\"]"), haLeft, NameWidth, 0, baNone, 2,
                                     {}, 0, false, 9);
    Name->Name = QStringLiteral("dblbProjectname");
    Name->OnBeforePrint = QStringLiteral("dblbProjectnameOnBeforePrint");
    Name->StretchMode = smMaxHeight;
    // The left edge of the next column in centimetres; after the loop it is the right edge of the
    // last one.
    double Left = NameWidth;
    TfrxMemoView* Needed = nullptr;
    for (const TColumn* C : Shown) {
        // The header helper is given its left edge in report units, the data helper in
        // centimetres. Mixing the two up would pull headings and values apart.
        TfrxMemoView* HM = AddColumnHeaderMemo(Head, QString::fromUtf8(C->Header), C->Align, C->Width,
                                               Left * ReportUnitsPerCm, baNone, 2, ftTop | ftBottom);
        TfrxMemoView* DM = AddDataMemo(MD, QString::fromUtf8(C->Field), C->Align, C->Width, Left, baNone, 2,
                                       QString::fromLatin1(C->Format), 0, false, 9);
        DM->Name = QLatin1String(C->Name);
        DM->HideZeros = C->HideZeros;
        DM->StretchMode = smMaxHeight;
        // Status has a handler of its own, while the other optional columns share one.
        DM->OnBeforePrint = C->Switch == plcStatus ? QStringLiteral("dblbStatusOnBeforePrint") : QStringLiteral("MemoOnBeforePrint");
        // Remembers the total time memo if that column is on; the footer below exists for its
        // subtotal only.
        if (DM->Name == QLatin1String("dblbMinutesNeeded")) {
            HM->Style = QStringLiteral("colheaderright");
            Needed = DM;
        }
        Left += C->Width;
    }
    TfrxMemoView* Dummy = AddColumnHeaderMemo(Head, QString(), haLeft, 1, 0, baNone, 2, {});
    Dummy->Name = QStringLiteral("memoDummy");
    Dummy->Visible = false;
    // Without the total time column there is nothing to add up, so the footer band is hidden.
    Footer->Visible = Needed != nullptr;
    if (Needed) {
        // Its right edge meets the right edge of "Gesamtzeit".
        const double W = 4;
        // Left - W works because Gesamtzeit is the last entry of Columns, so Left is its right
        // edge here. A column added after it in the table would shift the subtotal under that one.
        // The text is empty at first and is left to the handler named below.
        TfrxMemoView* Sub = AddBandMemo(Footer, QString(), haRight, W, 0.05, Left - W, baNone, 2, {}, 1, 9, false);
        Sub->Name = QStringLiteral("memoZwischensumme");
        Sub->VAlign = vaCenter;
        Sub->Frame.Typ = ftTop;
        Sub->Frame.Style = fsDouble;
        Sub->OnBeforePrint = QStringLiteral("memoZwischensummeOnBeforePrint");
    }
    // The OnBeforePrint values set above are mere names; this call supplies the handlers for them
    // and is told which query column holds the minutes.
    RegisterProjectListHandlers(*Report, QStringLiteral("minutesneeded"));
    return Report;
}

// Returns true only when the report was prepared, exported and the file is really on disk. The
// viewer is opened after that check, so it is not started for a file that was never written.
bool ExportProjectListPdf(TfrxReport& Report, const QString& FileName, bool ShowPDF)
{
    Report.ReportName = FileName;
    if (!Report.PrepareReport())
        return false;
    TfrxPDFExport Pdf;
    Pdf.FileName = FileName;
    Pdf.Subject = QFileInfo(FileName).fileName();
    if (!Pdf.Export(Report) || !QFileInfo::exists(FileName))
        return false;
    if (ShowPDF)
        OpenPDFFile(FileName);
    return true;
}

// Turns a project or client name into a single file name. A slash becomes a space, so the name
// cannot split into folders; control characters and the listed signs become underscores. If
// CleanFileName leaves "..A/B|C", the result is "A B_C.pdf".
QString ProjectReportFileName(const QString& Name)
{
    QString Clean = CleanFileName(Name);
    for (QChar& C : Clean)
        if (C == u'/')
            C = u' ';
        else if (C.unicode() < 32 || QStringLiteral("\"<>|").contains(C))
            C = u'_';
    Clean = Clean.trimmed();
    // Leading dots go, since they would make the file hidden on Unix systems. A name made of dots
    // alone ends up empty and gets the fallback below.
    while (Clean.startsWith(u'.'))
        Clean.remove(0, 1);
    if (Clean.isEmpty())
        Clean = QStringLiteral("Projekte");
    return Clean + QStringLiteral(".pdf");
}

} // namespace kl

// ===================================================================== the window

namespace kl {

namespace {

bool PrintRight(const char* R) { return HasRight(QString::fromLatin1(R)); }

// The columns of the tree that the list prints too.
unsigned PrintColumns(const TfrmProjectmanager& PM)
{
    const std::pair<QAction*, unsigned> Switches[] = {
        {PM.acSpalteBeschreibung, plcBeschreibung}, {PM.acSpalteProjektnummer, plcProjektnummer},
        {PM.acSpalteFortschritt, plcFortschritt},   {PM.acSpalteStatus, plcStatus},
        {PM.acSpalteVerantwortlicher, plcVerantwortlicher}, {PM.acSpalteStartEnde, plcStartEnde},
        {PM.acSpaltePauschalPreis, plcPauschale},   {PM.acSpaltePreis, plcPreis},
        {PM.acSpalteGesamtzeit, plcGesamtzeit},
    };
    // A column is printed only if its action is both checked and visible, so a hidden action keeps
    // its column out even when its check mark is still set.
    unsigned Columns = 0;
    for (const auto& [A, Bit] : Switches)
        if (A->isChecked() && A->isVisible())
            Columns |= Bit;
    return Columns;
}

} // namespace

QString PrintProjects(TfrmProjectmanager& PM, const QString& parentguid, const QString& guid, bool NurHauptProjekte,
                      bool PrintEmpty, const QString& client_nr, const QString& FileName, bool ShowPDF, bool AskOptions)
{
    // Passing the keys on makes the printed list follow what the tree holds, including views that
    // no SQL condition expresses. Each key is taken once, however many nodes show the project. If
    // none is found, the list stays empty and Filter adds no restriction.
    QStringList Keys;
    // A notification reports on its project whatever the tree shows now.
    if (AskOptions)
        PM.vtvProjects->ForEachNode([&](const QModelIndex& N) {
            const TProjectRecOld* R = PM.vtvProjects->Rec(N);
            if (TProjectTree::IsProjectNode(R) && !R->Project_Nr.isEmpty() && !Keys.contains(R->Project_Nr))
                Keys << R->Project_Nr;
        });
    // Print takes the client first and then the two project keys, a different order from this
    // function. All are strings, so a swap would compile unnoticed.
    return Print(PM, client_nr, parentguid, guid, Keys, NurHauptProjekte, PrintEmpty, FileName, ShowPDF, AskOptions);
}

// With a FileName it writes the PDF and returns that name, or an empty string on failure. Without
// one it opens the print dialog and returns the suggested name, whatever the user does in the
// dialog. Cancelling the options or a failed query gives an empty string as well.
QString Print(TfrmProjectmanager& PM, const QString& client_nr, const QString& parent_project_nr,
              const QString& project_nr, const QStringList& FilterGUIDS, bool NurHauptProjekte, bool PrintEmpty,
              const QString& FileName, bool ShowPDF, bool AskOptions)
{
    // The stored options are used without a question only if AskOptions is off and there is a file
    // name; without a file name the options dialog appears in either case.
    TKLReportOptions Options = ProjectListOptions();
    // A notification mail is written while the user works on: no question.
    if (!AskOptions && !FileName.isEmpty())
        ReadReportOptions(Options.reportname, Options);
    else if (!ShowReportOptions(&PM, Options.reportname, Options))
        return QString();
    // A window not shown yet (a status report from the time bar) has not
    // read the user's columns.
    if (PM.FirstShow)
        PM.LoadColumnOptions();
    TProjectListPrint P;
    P.client_nr = client_nr;
    P.parent_project_nr = parent_project_nr;
    P.project_nr = project_nr;
    P.FilterGUIDS = FilterGUIDS;
    P.NurHauptProjekte = NurHauptProjekte;
    P.PrintEmpty = PrintEmpty;
    // The window's view filters narrow a list printed by hand; the mail of
    // a state change must not lose its project to "Aktive".
    if (AskOptions) {
        P.FilterMainProject_nr = PM.cbFilterProject->project_nr();
        P.FilterClient_nr = PM.cbFilterClient->client_nr();
        P.FilterProjecttype_nr = PM.cbFilterProjektTyp->GUID_Nr();
        P.FilterStatusIndex = PM.cbFilterStatus->currentIndex();
    }
    // These settings apply with or without AskOptions, so a mailed report also follows the
    // window's employee switch. User_nr counts only while AllEmployees is off.
    P.AllEmployees = PM.miPAB->isChecked();
    P.User_nr = CurrentUserNr;
    // Has to come after LoadColumnOptions above, because it reads the check marks of the column
    // actions.
    P.Columns = PrintColumns(PM);
    QString Result = FileName;
    // Declared before Report so that it is destroyed after it; the report holds a plain pointer to
    // this dataset.
    std::unique_ptr<TDataSet> Data;
    std::unique_ptr<TfrxReport> Report;
    {
        // Covers the query, the layout and the PDF export, and ends with the block, so the wait
        // state is over before the print dialog opens.
        Wait W;
        QVariantList Params;
        Data = DataOpenSQL(ProjectListSQL(P, Params), Params);
        if (!Data)
            return QString();
        Report = CreateProjectListReport(&PM, P, Options, Data.get());
        if (!FileName.isEmpty())
            return ExportProjectListPdf(*Report, FileName, ShowPDF) ? FileName : QString();
    }
    const QString Who = GlobalProjectList ? GlobalProjectList->UsernameFull() : CurrentUserName;
    // ProjectReportFileName appends ".pdf" and completeBaseName takes off just that last suffix.
    // From "Projekte_A. B.pdf" it keeps "Projekte_A. B", where baseName would stop at the first
    // dot.
    Result = QFileInfo(ProjectReportFileName(QStringLiteral("Projekte_") + Who)).completeBaseName();
    ShowPrintDialog(&PM, Report.get(), QString(), Result, QString(), true);
    return Result;
}

// ------------------------------------------------------------ the commands

void TfrmProjectmanager::CreatePrintCommands()
{
    // The menus pmPrint, pmUser, pmClients and miReports, and actions such as miPrintEmpty and
    // acProjektPrint, are used here but not created, so they must exist before this runs.
    miPrintAlle = MakeAction("miPrintAlle", QStringLiteral("Alle Projekte drucken"));
    miPrintMain = MakeAction("miPrintMain", QStringLiteral("Nur Hauptprojekte drucken"));
    miPrintProjekt = MakeAction("miPrintProjekt", QStringLiteral("Ausgewähltes Projekt drucken"));
    miPrintClient = MakeAction("miPrintClient", QStringLiteral("Ausgewählten Kunden drucken"));
    miTimesPrint = MakeAction("miTimesPrint", QStringLiteral("Zeitstempel drucken"));
    miHistoryPrint = MakeAction("miHistoryPrint", QStringLiteral("Tätigkeitshistorie drucken"));
    miProjektDrucken = MakeAction("miProjektDrucken", QStringLiteral("&Drucken"));
    miClientDrucken = MakeAction("miClientDrucken", QStringLiteral("&Drucken"));
    miPrintEmpty->setText(QStringLiteral("Auch Projekte ohne erfasste Zeiten drucken"));
    acProjektPrint->setToolTip(QStringLiteral("Projektliste drucken"));
    // Ctrl+P prints what is selected: a project, else the client.
    miProjektDrucken->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    miProjektDrucken->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // An action's shortcut works only once the action belongs to a widget. Adding it to the window
    // makes Ctrl+P reach it from the child widgets too.
    for (QAction* A : {miPrintAlle, miPrintMain, miPrintProjekt, miPrintClient, miTimesPrint, miHistoryPrint,
                       miProjektDrucken, miClientDrucken})
        addAction(A);

    // Inserting each action before the old first entry keeps the order of the list. In an empty
    // menu value(0) is null, and Qt then appends instead.
    QAction* First = pmPrint->actions().value(0);
    for (QAction* A : {miPrintAlle, miPrintMain, miPrintProjekt, miPrintClient})
        pmPrint->insertAction(First, A);
    pmPrint->insertSeparator(First);
    pmPrint->addSeparator();
    pmPrint->addAction(miTimesPrint);
    pmPrint->addAction(miHistoryPrint);

    // These helpers look at the selection each time they are called, so handlers and conditions
    // see the current state and not that of start-up.
    const auto LoggedIn = [] { return GlobalProjectList && !CurrentUserNr.isEmpty(); };
    const auto Selected = [] { return GlobalProjectList ? GlobalProjectList->SelectedProject : nullptr; };
    const auto SelectedClientKey = [] {
        TClient* C = GlobalProjectList ? GlobalProjectList->SelectedClient() : nullptr;
        return C ? C->client_nr : QString();
    };
    Handle(acProjektPrint, [this] { btnPrintClick(); }, LoggedIn);
    Handle(miPrintAlle, [this] {
        kl::PrintProjects(*this, QString(), QString(), false, miPrintEmpty->isChecked(), QString(), QString(), true);
    }, LoggedIn);
    Handle(miPrintMain, [this] {
        kl::PrintProjects(*this, QString(), QString(), true, miPrintEmpty->isChecked(), QString(), QString(), true);
    }, LoggedIn);
    // A selected project goes before a client. For a main project M only the parent key is passed,
    // which prints M with its subprojects; for a subproject S both keys are passed, which prints S
    // alone. miPrintEmpty is read at the moment of the click.
    const auto PrintSelected = [this, Selected, SelectedClientKey] {
        if (TProject* P = Selected())
            kl::PrintProjects(*this, P->Parent_Project_Nr, P->IsMainproject() ? QString() : P->Project_Nr, false,
                          miPrintEmpty->isChecked(), QString(), QString(), true);
        else if (const QString C = SelectedClientKey(); !C.isEmpty())
            kl::PrintProjects(*this, QString(), QString(), false, miPrintEmpty->isChecked(), C, QString(), true);
    };
    Handle(miPrintProjekt, PrintSelected, [LoggedIn, Selected] { return LoggedIn() && Selected(); });
    Handle(miProjektDrucken, PrintSelected,
           [LoggedIn, Selected, SelectedClientKey] { return LoggedIn() && (Selected() || !SelectedClientKey().isEmpty()); });
    const auto PrintClient = [this, SelectedClientKey] {
        kl::PrintProjects(*this, QString(), QString(), false, miPrintEmpty->isChecked(), SelectedClientKey(), QString(), true);
    };
    const auto HasClient = [LoggedIn, SelectedClientKey] { return LoggedIn() && !SelectedClientKey().isEmpty(); };
    Handle(miPrintClient, PrintClient, HasClient);
    Handle(miClientDrucken, PrintClient, HasClient);
    SepKLReport = new QAction(this);
    SepKLReport->setObjectName(QStringLiteral("SepKLReport"));
    SepKLReport->setSeparator(true);
    miReports->insertAction(miKLReport, SepKLReport);
    Handle(miKLReport, [this] { miKLReportClick(); });
    Handle(miTimesPrint, [this] { vtvTimes->ExecuteActionPrint(QString()); }, LoggedIn);
    Handle(miHistoryPrint, [this] { vtvHistory->ExecuteActionPrint(QString()); }, LoggedIn);

    // The status reports.
    miStatusReportperEmail = new QMenu(QStringLiteral("Statusreport per E-Mail"), this);
    miStatusReportperEmail->setObjectName(QStringLiteral("miStatusReportperEmail"));
    // All status report entries lead to one click handler, which recognises them by comparing
    // pointers. The returned action must therefore be stored in its member.
    const auto Item = [this](QMenu* Menu, const char* Name, const QString& Caption) {
        auto* A = Menu->addAction(Caption);
        A->setObjectName(QString::fromLatin1(Name));
        connect(A, &QAction::triggered, this, [this, A] { miStatusReportperEmailClick(A); });
        return A;
    };
    miEmailReportKunde = Item(miStatusReportperEmail, "miEmailReportKunde", QStringLiteral("Alle Projekte des Kunden"));
    miEmailReportKundeHaupt = Item(miStatusReportperEmail, "miEmailReportKundeHaupt", QStringLiteral("Alle Hauptprojekte des Kunden"));
    miStatusReportperEmail->addSeparator()->setObjectName(QStringLiteral("miEmailReportSplitterKunde"));
    miEmailReportHauptprojekt = Item(miStatusReportperEmail, "miEmailReportHauptprojekt", QStringLiteral("Ganzes Hauptprojekt"));
    miEmailReportHauptprojektOnly = Item(miStatusReportperEmail, "miEmailReportHauptprojektOnly", QStringLiteral("Nur Hauptprojekt"));
    miEmailReportNurTeilprojekt = Item(miStatusReportperEmail, "miEmailReportNurTeilprojekt", QStringLiteral("Nur Unterprojekt"));
    // Offers the two client reports again as separate actions, so the click handler can tell a
    // selected client from the client of a selected project.
    miClientStatusReportperEmail = new QMenu(QStringLiteral("Statusreport per E-Mail"), this);
    miClientStatusReportperEmail->setObjectName(QStringLiteral("miClientStatusReportperEmail"));
    miClientAlleProjektedesKunden = Item(miClientStatusReportperEmail, "miClientAlleProjektedesKunden", QStringLiteral("Alle Projekte des Kunden"));
    miClientAlleHauptprojektedesKunden = Item(miClientStatusReportperEmail, "miClientAlleHauptprojektedesKunden", QStringLiteral("Alle Hauptprojekte des Kunden"));

    pmUser->addSeparator()->setObjectName(QStringLiteral("sepProjektDrucken"));
    pmUser->addAction(miProjektDrucken);
    pmUser->addMenu(miStatusReportperEmail);
    pmClients->addSeparator()->setObjectName(QStringLiteral("sepClientDrucken"));
    pmClients->addAction(miClientDrucken);
    pmClients->addMenu(miClientStatusReportperEmail);

    // The time bar's status reports print through the window.
    TProjectManagerIntf::PrintProjects = [this](const TPrintProjectsRequest& R) {
        // Without a project the request covers the client's projects, or all projects if the
        // client is empty too.
        if (R.Project_nr.isEmpty())
            return kl::PrintProjects(*this, QString(), QString(), R.MainOnly, false, R.Client_nr, R.FileName, false, R.AskOptions);
        // MainOnly is dropped once a subproject is named: the main project condition and the key
        // of a subproject together would match no row.
        return kl::PrintProjects(*this, R.Project_nr, R.Subproject_nr, R.MainOnly && R.Subproject_nr.isEmpty(), false,
                                 QString(), R.FileName, false, R.AskOptions);
    };
}

void TfrmProjectmanager::btnPrintClick()
{
    // The button may be missing from the toolbar or hidden, for instance when the command comes
    // from elsewhere; the menu then opens at the mouse pointer.
    QWidget* Button = ToolBar->widgetForAction(ToolButtons.value(QStringLiteral("btnPrint")));
    if (Button && Button->isVisible())
        pmPrint->popup(Button->mapToGlobal(QPoint(0, Button->height())));
    else
        pmPrint->popup(QCursor::pos());
}

// Derives visibility and enabled state of the print and mail commands from the current selection,
// the rights and the filters. It keeps no state of its own, so it has to run again whenever one of
// these changes.
void TfrmProjectmanager::DisplayStatusPrint()
{
    TProjectList* PL = GlobalProjectList;
    TProject* P = PL ? PL->SelectedProject : nullptr;
    TClient* C = PL ? PL->SelectedClient() : nullptr;
    const bool Clients = SysConfiguration.ModuleActiveClients;
    const bool Button = acProjektPrint->isVisible();
    const bool ClientOnly = C && !P && Clients;
    SetEnabled(miPrintClient, ClientOnly);
    SetEnabled(miClientDrucken, ClientOnly);
    miClientDrucken->setVisible(Button);
    miPrintClient->setVisible(Button && ClientOnly);
    // Reads the visibility set just before, so the order matters. While the print command is
    // visible, exactly one of the client and project entries shows; the project entry stays as a
    // disabled one when nothing is selected.
    miPrintProjekt->setVisible(Button && !miPrintClient->isVisible());
    SetEnabled(miPrintProjekt, P != nullptr);
    miProjektDrucken->setVisible(Button);
    SetEnabled(miProjektDrucken, P != nullptr);
    // Printing everything needs a list that holds projects and no main project chosen in the
    // window's filter.
    const bool Whole = PL && PL->Count() > 0 && cbFilterProject->project_nr().isEmpty();
    SetEnabled(miPrintAlle, Whole);
    SetEnabled(miPrintMain, Whole);
    SepKLReport->setVisible(miKLReport->isVisible());
    const bool Mail = PrintRight(rights::ProjektreportsPerEmail);
    miStatusReportperEmail->menuAction()->setVisible(P && Mail);
    miClientStatusReportperEmail->menuAction()->setVisible(C && !P && Mail);
    // Without a mail hook there is nobody to hand the report to, so the entries are disabled but
    // remain in the menu.
    const bool Send = bool(SendReportEmailHook);
    for (QAction* A : miClientStatusReportperEmail->actions())
        A->setEnabled(Send);
    // The remaining lines need a project. Leaving the entries as they are has no visible effect,
    // because their menu was hidden above.
    if (!P)
        return;
    // The client key NumberedGUID(1) is treated here like no client at all.
    const bool HasClient = !P->Client_Nr().isEmpty() && P->Client_Nr() != NumberedGUID(1);
    miEmailReportKunde->setVisible(Clients && HasClient);
    miEmailReportKundeHaupt->setVisible(Clients && HasClient);
    for (QAction* A : miStatusReportperEmail->actions())
        A->setEnabled(Send);
    // Must follow the loop, which has just set every entry to Send and would undo the exception
    // for main projects.
    miEmailReportNurTeilprojekt->setEnabled(Send && !P->IsMainproject());
}

// Writes one report into a temporary folder and hands it to the mail code. The clicked action
// decides three things: whose name the file carries, which projects are printed and who supplies
// the recipients.
void TfrmProjectmanager::miStatusReportperEmailClick(QAction* Item)
{
    TProjectList* PL = GlobalProjectList;
    if (!PL)
        return;
    // Cleared first, so that it names a file only if this run has written one.
    LastStatusReportFile.clear();
    TProject* P = PL->SelectedProject;
    TClient* SelClient = PL->SelectedClient();
    const bool ClientMenu = Item == miClientAlleProjektedesKunden || Item == miClientAlleHauptprojektedesKunden;
    const bool ToClient = ClientMenu || Item == miEmailReportKunde || Item == miEmailReportKundeHaupt;
    // The client menu needs a selected client. All other entries start from the selected project,
    // even those that report on the whole client.
    if (ClientMenu ? !SelClient : !P)
        return;
    // M is the main project of the selection. If it cannot be found in the list, the selected
    // project takes its place, so M is valid whenever P is.
    TProject* M = P ? PL->FindByNr(P->Parent_Project_Nr) : nullptr;
    if (P && !M)
        M = P;
    QString Name;
    if (ToClient)
        Name = ClientMenu ? SelClient->clientname : P->Clientname;
    else
        // "Nur Unterprojekt" names, prints and addresses the one project.
        Name = Item == miEmailReportNurTeilprojekt ? P->FullProjectname() : M->FullProjectname();
    // A fresh folder of its own, gone once the mail is sent.
    QTemporaryDir Dir(GetTempDir() + QStringLiteral("kelvo-report-XXXXXX"));
    if (!Dir.isValid())
        return;
    const QString File = Dir.filePath(ProjectReportFileName(Name));
    QString Written;
    if (ToClient) {
        const QString Client = ClientMenu ? SelClient->client_nr : P->Client_Nr();
        const bool MainOnly = Item == miEmailReportKundeHaupt || Item == miClientAlleHauptprojektedesKunden;
        // Only the client key is passed, so the report spans all of that client's projects or,
        // with MainOnly, just the main ones.
        Written = kl::PrintProjects(*this, QString(), QString(), MainOnly, false, Client, File, false);
    } else if (Item == miEmailReportNurTeilprojekt) {
        Written = kl::PrintProjects(*this, P->Parent_Project_Nr, P->Project_Nr, false, false, QString(), File, false);
    } else {
        // With the main-only flag the query asks for parent M and for rows that are their own
        // parent, which leaves the single row of M.
        Written = kl::PrintProjects(*this, M->Project_Nr, QString(), Item == miEmailReportHauptprojektOnly, false,
                                    QString(), File, false);
    }
    // Covers a cancelled dialog, a failed query and a failed export alike; no mail is started
    // then.
    if (Written.isEmpty() || !QFileInfo::exists(File))
        return;
    // Only the path is kept. The folder goes when Dir leaves scope, so the file can no longer be
    // read after this method returns.
    LastStatusReportFile = File;
    if (ToClient) {
        if (SendReportEmailHook)
            SendReportEmailHook(File, QString(), QStringLiteral("Kelvo: ") + Name, QString(), true);
        return;
    }
    // The notification recipients and text come from the subproject only if that alone was
    // reported, otherwise from the main project. The mail itself is sent through the selected
    // project in both cases.
    const TProject* Source = Item == miEmailReportNurTeilprojekt ? P : M;
    P->SendStatusEmail(File, Source->NotifyOnQuickReportRecepients, Source->NotifyOnQuickReportText, QString(), true);
}

} // namespace kl
