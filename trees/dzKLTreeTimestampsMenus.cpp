// The time-stamp list's tool bar, pop-up menu, drop-down menus and export.
#include "trees/dzKLTreeTimestamps.h"

#include "trees/dzKLTreeClients.h" // the export writers

#include "base/KLMenuItemExtended.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzString.h"
#include "base/dzSystemInfo.h"
#include "controls/KLFuncsWindows.h"
#include "controls/dzDialogsExt.h"
#include "core/KLConfiguration.h"
#include "core/KLDataset.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"

#include "ado/DB.h"

#include <QCoreApplication>
#include <QMenu>
#include <QToolBar>

#include <memory>

namespace kl {

namespace {

// Each id is the key that HasRight looks up. The late entry's id also stands in
// dzKLTreeTimestampsExt.cpp, and the one for editing is repeated as text in PopupmenuPopup, so
// they must be kept the same.
const char* const RightLateEntry = "{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}";
const char* const RightView = "{D05DD8A7-E73B-45F4-AE0D-598EB8E72A5E}";
const char* const RightEdit = "{C0065FAC-336C-4BC3-B332-0142E7CA2825}";
const char* const RightDelete = "{68EBCEC7-E92B-4BAF-9730-D43FBB64E437}";
const char* const RightExport = "{5C12D380-E4BA-4354-8DB3-C527E5FD8308}";
const char* const RightNewProjectItem = "{8EE421EE-4802-4445-A4BF-BA4AD059E068}";
const char* const RightNewInvoice = "{F56D2CEC-E276-4D82-9220-5E126BED9863}";
const char* const RightEditProject = "{529C4168-02E3-416A-A780-1DFD32E205EF}";
const char* const RightNewProjectGeneral = "{B77A54E9-9DA5-48BD-B264-9E20497FEEBA}";

// These numbers index the header's columns in the pop-up menu and the export, and
// dzKLTreeTimestampsExt.cpp repeats the list. The order has to match in all three.
enum { colDate, colMinutes, colPriceIntern, colPriceExtern, colState, colUser, colProject, colPricePerUnit,
       colBillingUnit, colComment };

bool Right(const char* G) { return HasRight(QLatin1String(G)); }

// The rights decide only once they are loaded.
bool RightOrNoneLoaded(const char* G) { return UserRights.Count() == 0 || Right(G); }

// A submenu of Menu, under Parent or Menu itself; it goes with its item when
// the menu is built again.
TMenuItemExtended* AddSubmenuItem(QMenu* Menu, QMenu* Parent, const QString& Caption, int ImageIndex)
{
    // The item carries no click handler and the command -1, as it does nothing but open its
    // submenu.
    auto* Item = AddTreeMenuItem(Menu, Parent, Caption, nullptr, -1, ImageIndex, true, true, false, 0, false);
    // The submenu is made a child of Menu even when Parent is given, because RemoveSubmenus
    // searches Menu's direct children by the object name set here. The action does not own the
    // menu it shows, so without that search old submenus would pile up.
    auto* Sub = new QMenu(Caption, Menu);
    Sub->setObjectName(QStringLiteral("klSubmenu"));
    Item->setMenu(Sub);
    return Item;
}

// For callers that need just the menu. Where the item itself has to be changed, as for the billing
// state, AddSubmenuItem is used directly.
QMenu* AddSubmenu(QMenu* Menu, QMenu* Parent, const QString& Caption, int ImageIndex)
{
    return AddSubmenuItem(Menu, Parent, Caption, ImageIndex)->menu();
}

// The submenus of the last build and the items in them (owned by the menu,
// not among its own items).
void RemoveSubmenus(QMenu* Menu)
{
    // Items in this list are shown directly in the menu and must survive. What else is found among
    // the children belongs to submenus of the last build, since those items have Menu as their
    // parent as well.
    const QList<QAction*> Own = Menu->actions();
    for (TMenuItemExtended* I : Menu->findChildren<TMenuItemExtended*>(QString(), Qt::FindDirectChildrenOnly))
        if (!Own.contains(I))
            delete I;
    // The search returns a list of its own, so deleting children while walking it does no harm.
    for (QMenu* M : Menu->findChildren<QMenu*>(QStringLiteral("klSubmenu"), Qt::FindDirectChildrenOnly))
        delete M;
}

} // namespace

// ------------------------------------------------------------ menu item lists

TMenuItemExtended* TdzKLTreeTimestamps::AddCommandMenuItem(QMenu* Menu, QMenu* Parent, const QString& Caption,
                                                           int Command, bool Checked, int Group)
{
    // Builds an item that runs Command on a click and is enabled by what CheckEnabled says for an
    // empty key, that is, without naming an entry. Group 0 means a check item by itself; other
    // numbers form a radio group.
    TMenuItemExtended* I = AddTreeMenuItem(Menu, Parent, Caption, [this](QAction* A) { PopupmenuItemClick(A); },
                                           Command, -1, CheckEnabled(Command, QString()), true, Checked, Group, Checked);
    // The item can be null, and that null is passed on to the caller.
    if (I && Group == 0) {
        // A check item outside a radio group still shows its state.
        I->setCheckable(true);
        I->setChecked(Checked);
    }
    return I;
}

void TdzKLTreeTimestamps::AddGroupByMenuItems(QMenu* Menu, QMenu* Parent)
{
    // The radio groups have numbers of their own: 2 for the grouping, 1 for the billing filter, 3
    // for the date filter and 4 for the billing state. Sharing a number would let one choice clear
    // another.
    auto Radio = [&](const char* Caption, int Command, TdzKLTreeTimestampsGroupBy G) {
        AddCommandMenuItem(Menu, Parent, QString::fromUtf8(Caption), Command, FGroupBy == G, 2);
    };
    Radio("&Keine", pmctsGroupByNone, klgbtsNone);
    AddTreeMenuSeparator(Menu, Parent);
    Radio("Tag", pmctsGroupByDate, klgbtsDate);
    Radio("Woche", pmctsGroupByWeek, klgbtsWeek);
    Radio("Monat", pmctsGroupByMonth, klgbtsMonth);
    Radio("Jahr", pmctsGroupByYear, klgbtsYear);
    Radio("&Projekt", pmctsGroupByProject, klgbtsProject);
    AddTreeMenuSeparator(Menu, Parent);
    // Grouping by user combines with each of the choices above, so it is a check item outside
    // their group. The command is the opposite of the present state: when grouping is on, a click
    // sends the off command.
    AddCommandMenuItem(Menu, Parent, QStringLiteral("&Mitarbeiter"), GroupByUser ? pmctsGroupByUserOff : pmctsGroupByUserOn,
                       GroupByUser, 0);
}

void TdzKLTreeTimestamps::AddFilterStatusMenuItems(QMenu* Menu, QMenu* Parent)
{
    // FilterStatus holds one value, so exactly the item with that value is marked.
    auto Radio = [&](const char* Caption, int Command, TdzKLTreeTimestampsFilterStatus F) {
        AddCommandMenuItem(Menu, Parent, QString::fromUtf8(Caption), Command, FilterStatus == F, 1);
    };
    Radio("Alle anzeigen", pmctsFilterShowAll, klfstsAll);
    AddTreeMenuSeparator(Menu, Parent);
    Radio("Nur \"nicht zu verrechnende\"", pmctsFilterNotToBeAccounted, klfstsNotAccountable);
    Radio("Nur \"noch nicht verrechnete\"", pmctsFilterNotAccounted, klfstsNotAccounted);
    Radio("Nur \"bereits verrechnete\"", pmctsFilterAccounted, klfstsAccounted);
}

void TdzKLTreeTimestamps::AddFilterDateMenuItems(QMenu* Menu, QMenu* Parent)
{
    auto Radio = [&](const char* Caption, int Command) {
        // The mark is found by arithmetic: a command's distance from pmctsFilterDateAll must equal
        // the number of its filter value. Commands and filter values therefore have to run in the
        // same order without gaps, and a new range must go into both at the same place.
        AddCommandMenuItem(Menu, Parent, QString::fromUtf8(Caption), Command,
                           int(FFilterDate) == Command - pmctsFilterDateAll, 3);
    };
    Radio("Alle anzeigen", pmctsFilterDateAll);
    AddTreeMenuSeparator(Menu, Parent);
    Radio("Heute", pmctsFilterDateToday);
    Radio("Gestern", pmctsFilterDateYesterday);
    Radio("Diese Woche", pmctsFilterDateThisWeek);
    Radio("Letzte Woche", pmctsFilterDateLastWeek);
    Radio("Dieser Monat", pmctsFilterDateThisMonth);
    Radio("Letzter Monat", pmctsFilterDateLastMonth);
    AddTreeMenuSeparator(Menu, Parent);
    Radio("Dieses Jahr", pmctsFilterDateThisYear);
    Radio("Letztes Jahr", pmctsFilterDateLastYear);
    // Free entry of a range is offered just to lists that have this option set.
    if (HasOptionExt(kltsShowDateFilterUserdefined)) {
        AddTreeMenuSeparator(Menu, Parent);
        Radio("Freie Eingabe", pmctsFilterDateUserDefined);
    }
}

// ------------------------------------------------------------ pop-up menu

void TdzKLTreeTimestamps::PopupmenuPopup()
{
    // The menu is built anew each time it opens. The record under the focus decides which items
    // fit, and a click on the comment column of an entry can bring up a different menu.
    if (!FPopupMenu)
        return;
    const TTimestampRec* Focused = Rec(FocusedNode());
    // The comment's own menu needs an entry that may be changed: the list is not read-only,
    // editing is not switched off and the user's rights allow it. It returns before the normal
    // build, so none of the items below are added.
    if (PopupmenuColumn == colComment && Focused && Focused->nodetype == nttsTimestamp && !FReadOnly
        && !HasOption(klOpActionDisabledEdit)
        && HasRight(QStringLiteral("{C0065FAC-336C-4BC3-B332-0142E7CA2825};{B2494F86-DA10-4332-8075-4BDAE0FB89C0}"))) {
        BuildCommentPopupmenu();
        return;
    }
    // The base class goes first, then the leftovers of the last build are removed. Both must
    // happen before the first AddSubmenu, as RemoveSubmenus deletes every submenu with that name,
    // new ones included.
    TdzKLCustomTree::PopupmenuPopup();
    QMenu* M = FPopupMenu;
    RemoveSubmenus(M);
    const auto Click = [this](QAction* A) { PopupmenuItemClick(A); };
    // Visible and enabled are decided apart: the caller passes the visibility, from rights,
    // options and focus, while CheckEnabled decides whether the item can be clicked.
    auto Item = [&](QMenu* Parent, const char* Caption, int Command, int Image, bool Visible, bool Default = false) {
        return AddTreeMenuItem(M, Parent, QString::fromUtf8(Caption), Click, Command, Image, CheckEnabled(Command, QString()),
                               Visible, Default, 0, false);
    };
    const bool RO = FReadOnly;
    const int Selected = SelectedTimestampsCount();
    // This item needs an entry under the focus and the next one a project node, so at most one of
    // the two shows, and both can be marked as the default.
    Item(nullptr, "&Bearbeiten", pmctsEdit, 2,
         Right(RightEdit) && !HasOption(klOpActionDisabledEdit) && Focused && Focused->nodetype == nttsTimestamp && !RO, true);
    Item(nullptr, "Projekt bearbeiten", pmctsEditProject, 2,
         (Right(RightEditProject) || Right(RightNewProjectGeneral)) && !HasOption(klOpActionDisabledEdit) && !RO && Focused
             && Focused->nodetype == nttsProjekt,
         true);
    AddTreeMenuSeparator(M, nullptr);
    Item(nullptr, "&Nachtrag", pmctsNew, 0, Right(RightLateEntry) && !HasOption(klOpActionDisabledNew) && !RO);
    Item(nullptr, "&Löschen", pmctsDelete, 1, Right(RightDelete) && !HasOption(klOpActionDisabledDelete) && !RO);
    if (FGroupBy != klgbtsNone || CanGroupByUser()) {
        AddTreeMenuSeparator(M, nullptr);
        Item(nullptr, "Alles zuklappen", pmctsCollapseAll, 66, FGroupBy != klgbtsNone);
        Item(nullptr, "Alles aufklappen", pmctsExpandAll, 67, FGroupBy != klgbtsNone);
    }
    if (Right(RightEdit) && !RO) {
        AddTreeMenuSeparator(M, nullptr);
        // Splitting needs exactly one selected entry and joining needs two or more, so the two do
        // not show together.
        Item(nullptr, "Aufteilen", pmctsTimestampSplit, 117, Selected == 1);
        Item(nullptr, "Zusammenfassen", pmctsTimestampJoin, 118, Selected > 1);
        AddTreeMenuSeparator(M, nullptr);
        TMenuItemExtended* StateItem0 = AddSubmenuItem(M, nullptr, QStringLiteral("&Abrechnungsstatus setzen"), 60);
        QMenu* State = StateItem0->menu();
        // The submenu can be opened as soon as one of its three commands is possible; with none it
        // is greyed out as a whole.
        StateItem0->setEnabled(CheckEnabled(pmctsSetStateAccountNormal, QString())
                                        || CheckEnabled(pmctsSetStateDontAccount, QString())
                                        || CheckEnabled(pmctsSetStateIsAccounted, QString()));
        // The mark shows the state of the focused entry, even when several are selected. With a
        // group node under the focus no state is marked.
        const bool EntryFocused = Focused && Focused->nodetype == nttsTimestamp;
        auto StateItem = [&](const char* Caption, int Command, TKLTimeStampState S) {
            const bool On = EntryFocused && Focused->state == S;
            AddTreeMenuItem(M, State, QString::fromUtf8(Caption), Click, Command, -1, CheckEnabled(Command, QString()),
                            Right(RightEdit), On, 4, On);
        };
        StateItem("Nicht &verrechnen", pmctsSetStateDontAccount, kltssDontAccount);
        StateItem("&Verrechnen", pmctsSetStateAccountNormal, kltssAccountNormal);
        StateItem("&Bereits verrechnet", pmctsSetStateIsAccounted, kltssIsAccounted);
    }
    // With a tool bar these three choices are offered by its drop-down buttons, so the menu
    // carries them just when there is none.
    if (!FToolbar) {
        AddTreeMenuSeparator(M, nullptr);
        AddGroupByMenuItems(M, AddSubmenu(M, nullptr, QStringLiteral("&Gruppierung"), 65));
        AddFilterStatusMenuItems(M, AddSubmenu(M, nullptr, QStringLiteral("&Abrechnungsfilter"), 35));
        AddFilterDateMenuItems(M, AddSubmenu(M, nullptr, QStringLiteral("Datumsfilter"), 16));
    }
    AddTreeMenuSeparator(M, nullptr);
    QMenu* View = AddSubmenu(M, nullptr, QStringLiteral("Ansicht"), 20);
    // Like the grouping by user, the two view items send the command that reverses the present
    // state, and their mark shows that state.
    AddCommandMenuItem(M, View, QStringLiteral("Überschneidungsmarker maximieren"),
                       FMarkFullEntry ? pmctsMarkFullEntryOff : pmctsMarkFullEntryOn, FMarkFullEntry, 0);
    AddCommandMenuItem(M, View, QStringLiteral("Jeden Zeitstempel bei Anzeige auf volle Abrechnungseinheit aufrunden"),
                       RoundMode == rtsmTimestamp ? pmctsRoundModeNone : pmctsRoundModeTimestamp,
                       RoundMode == rtsmTimestamp, 0);
    // The hook is tested too, so a program that did not set an Excel writer does not offer the
    // export.
    const bool Excel = Right(RightExport) && !HasOption(klOpActionDisabledExport) && Configuration && Configuration->UseExcel
        && ExportSQLToExcelHook;
    if (Excel)
        AddTreeMenuSeparator(M, nullptr);
    Item(nullptr, "Export nach Excel", pmctsExportToExcel, 70, Excel);
    // The separator depends on the same condition as its item, so no line is left over when
    // printing is switched off.
    const bool Print = !HasOption(klOpActionDisabledPrint);
    if (Print)
        AddTreeMenuSeparator(M, nullptr);
    Item(nullptr, "Liste &drucken", pmctsPrint, 3, Print);
}

// ------------------------------------------------------------ tool bar

void TdzKLTreeTimestamps::CreateToolbar()
{
    if (!FToolbar)
        return;
    TdzKLCustomTree::CreateToolbar();
    // A button sends its tag as the command, with an empty key, through the same method as the
    // menu. Buttons and menu items therefore follow the same path from there on.
    const auto Click = [this](QObject* Sender) {
        if (auto* B = dynamic_cast<TToolButton*>(Sender))
            ExecutePopupmenuCommand(B->Tag, QString());
    };
    const auto Popup = [this](QObject* Sender) { ToolbuttonDropdownPopup(qobject_cast<QMenu*>(Sender)); };
    // The base part removes what carries a tag: so does every button here,
    // and a separator's tag (1000) finds no command.
    auto Button = [&](const char* Caption, int Command, int Image, const char* Hint, bool Visible,
                      TToolButtonStyle Style = tbsButton) {
        // Drop-down buttons alone get the Popup handler, which fills their menu at the moment it
        // opens.
        TToolButton* B = AddToolbarButton(FToolbar, QString::fromUtf8(Caption), Command, Image, QString::fromUtf8(Hint),
                                          Visible, Click, Style, Style == tbsDropDown ? TNotifyEvent(Popup) : nullptr);
        SetTreeTag(B->Action(), Command);
        return B;
    };
    auto Separator = [&](const char* Name = nullptr) {
        TToolButton* B = AddToolbarButton(FToolbar, QStringLiteral("-"), 0, -1, QString(), true, nullptr);
        // The tag -1 makes DisplayToolbarStatus pass over the separator, since it enables just
        // buttons with a tag of 0 or more.
        B->Tag = -1;
        if (Name)
            B->setObjectName(QLatin1String(Name));
        SetTreeTag(B->Action(), 1000);
    };
    // REST mode has no invoice button. Its separator has a name so that DisplayToolbarStatus can
    // show and hide the two together.
    if (!RESTMode) {
        Button("Abbrechnen", pmctsInvoice, 38, "Offene Zeiten abrechnen", Right(RightNewInvoice) && !FReadOnly);
        Separator("sepInvoice");
    }
    // The tags of these three drop-down buttons return in ToolbuttonDropdownPopup, where they
    // choose the items to add.
    Button("Datumsfilter", pmctsFilterDateOpenPopupmenu, 16, "Filter auf Datumsbereich", true, tbsDropDown);
    Button("&Abrechnungsfilter", pmctsFilterStatusOpenPopupmenu, 35, "Abrechnungsstatusfilter ändern", true, tbsDropDown);
    Button("&Gruppierung", pmctsGroupByOpenPopupmenu, 65, "Gruppierung ändern", true, tbsDropDown);
    Separator();
    Button("Runden", pmctsRoundModeToggle, 77, "Jeden Zeitstempel bei Anzeige auf volle Abrechnungseinheit aufrunden",
           true, tbsCheck);
    Separator();
    Button("&Drucken", pmctsPrint, 3, "Zeitstempelliste drucken", !HasOption(klOpActionDisabledPrint));
    // While no rights are loaded yet, edit and late entry are still shown; deleting needs its
    // right from the start.
    Button("&Bearbeiten", pmctsEdit, 2, "Zeitstempel bearbeiten",
           RightOrNoneLoaded(RightEdit) && !HasOption(klOpActionDisabledEdit) && !FReadOnly);
    Button("&Löschen", pmctsDelete, 1, "Zeitstempel löschen",
           Right(RightDelete) && !HasOption(klOpActionDisabledDelete) && !FReadOnly);
    Button("&Nachtrag", pmctsNew, 0, "Zeitstempel nachtragen",
           RightOrNoneLoaded(RightLateEntry) && !HasOption(klOpActionDisabledNew) && !FReadOnly);
    DisplayStatus();
}

void TdzKLTreeTimestamps::DisplayToolbarStatus()
{
    if (!FToolbar)
        return;
    // Separators are all shown first, and the leading one is hidden at the end. The calls in
    // between change which buttons are visible, and that decides which separator stands first.
    ShowAllSeparators(FToolbar);
    // The toolbar's actions lead to their widgets. An action without a widget, or with another
    // kind of widget, gives null in the cast and is skipped.
    for (QAction* A : FToolbar->actions())
        if (auto* B = dynamic_cast<TToolButton*>(FToolbar->widgetForAction(A)); B && B->Tag >= 0 && B->Style != tbsSeparator)
            B->setEnabled(CheckEnabled(B->Tag, QString()));
    SetToolbarButtonImage(FToolbar, pmctsGroupByOpenPopupmenu, FGroupBy != klgbtsNone ? 106 : 65);
    // The picture tells the filter at a glance: one for no filter, one for entries not yet billed
    // and one shared by the two remaining filters.
    SetToolbarButtonImage(FToolbar, pmctsFilterStatusOpenPopupmenu,
                          FilterStatus == klfstsAll ? 35 : FilterStatus == klfstsNotAccounted ? 110 : 124);
    // True for ranges that include today. Yesterday, the past week, month or year and a free range
    // get the third picture, and no date filter gets the first.
    const bool Open = FFilterDate == klfdDateToday || FFilterDate == klfdDateThisWeek || FFilterDate == klfdDateThisMonth
        || FFilterDate == klfdDateThisYear;
    SetToolbarButtonImage(FToolbar, pmctsFilterDateOpenPopupmenu, FFilterDate == klfdDateAll ? 16 : Open ? 109 : 123);
    if (TToolButton* Round = FindToolbarButton(FToolbar, pmctsRoundModeToggle))
        Round->setChecked(RoundMode == rtsmTimestamp);
    const TTimestampRec* Focused = Rec(FocusedNode());
    // An invoice needs a project, from either master or from the focused entry. The pop-up command
    // needs one as well and stops without it, so the button shows under conditions in which there
    // is something to bill.
    const bool Invoice = Right(RightNewProjectItem) && !FReadOnly
        && (!FMasterProject_Nr.isEmpty() || !FMasterParent_Project_Nr.isEmpty() || (Focused && !Focused->project_nr.isEmpty()))
        && HasOptionExt(kltsShowInvoice) && SysConfiguration.ModuleActiveProjectItems;
    SetToolbarButtonVisible(FToolbar, pmctsInvoice, Invoice);
    SetToolbarControlVisible(FToolbar, QStringLiteral("sepInvoice"), Invoice);
    // From here the rights are required as such, without the allowance for rights not loaded yet
    // that CreateToolbar makes.
    SetToolbarButtonVisible(FToolbar, pmctsNew, Right(RightLateEntry) && !HasOption(klOpActionDisabledNew) && !FReadOnly);
    SetToolbarButtonVisible(FToolbar, pmctsEdit, Right(RightEdit) && !HasOption(klOpActionDisabledEdit) && !FReadOnly);
    SetToolbarButtonVisible(FToolbar, pmctsDelete, Right(RightDelete) && !HasOption(klOpActionDisabledDelete) && !FReadOnly);
    SetToolbarButtonVisible(FToolbar, pmctsPrint, Right(RightView) && !HasOption(klOpActionDisabledPrint));
    HideLeadingSeparator(FToolbar);
}

void TdzKLTreeTimestamps::ToolbuttonDropdownPopup(QMenu* Sender)
{
    // The base class goes first, and the items are added to what it leaves. While the list is
    // being read nothing is added.
    TdzKLCustomTree::ToolbuttonDropdownPopup(Sender);
    const auto* M = dynamic_cast<TToolButtonMenu*>(Sender);
    if (!M || IsReading)
        return;
    switch (M->Tag) {
    // The null parent puts the items straight into the button's menu, whereas the pop-up menu
    // passes a submenu to the same methods.
    case pmctsGroupByOpenPopupmenu: AddGroupByMenuItems(Sender, nullptr); break;
    case pmctsFilterStatusOpenPopupmenu: AddFilterStatusMenuItems(Sender, nullptr); break;
    case pmctsFilterDateOpenPopupmenu: AddFilterDateMenuItems(Sender, nullptr); break;
    default: break;
    }
}

// ------------------------------------------------------------ export

bool TdzKLTreeTimestamps::ExportToFile(TKLExportmode exportmode, QString& filename, bool ExportGUIDS, bool Silent)
{
    // Exports the entries the list shows in two queries: the first finds their keys, the second,
    // built here as plain text, fetches the columns for the writer. False means no data, a refused
    // question, an unknown format, an unset hook or a writer that failed.
    if (SQL_data.isEmpty() || IsReading)
        return false;
    const QString Kind = exportmode == exCSV ? QStringLiteral("CSV")
        : exportmode == exXML                ? QStringLiteral("XML")
                                             : QStringLiteral("Excel");
    // The rows the list read; the writers take SQL text, so each key goes in
    // as a literal only when it is a key as the database makes them.
    QVariantList Params;
    const QString SQL = BuildSQL(QString(), Params);
    QStringList Ors;
    int Rows = 0;
    // A query that gives no dataset leaves Rows at 0 and ends in the return below.
    if (std::unique_ptr<TDataSet> Q = DataOpenSQL(SQL, Params))
        for (; !Q->Eof(); Q->Next()) {
            // Rows counts every row read and is the number shown in the question, while Ors grows
            // just for keys in the form of a GUID.
            ++Rows;
            const QString K = Q->FieldByName(QStringLiteral("times_nr"))->AsString();
            if (IsGUID(K))
                Ors << QStringLiteral(" (t.times_nr = '%1') ").arg(K);
        }
    // Without this test an empty list of keys would put a pair of empty brackets into the
    // condition, which is not valid SQL.
    if (Rows == 0 || Ors.isEmpty())
        return false;
    // Silent skips the question altogether, so a silent export starts without asking.
    if (!Silent
        && !AskYesNoOwner(window(),
                          Format(QStringLiteral("Wollen Sie wirklich die %d angezeigten Zeitstempel nach %s exportieren?"), Rows,
                                 Kind),
                          QStringLiteral("Zeitstempelexport"), QStringLiteral("{D79398D9-38E0-4883-B166-E14F32726ADB}"), 0, {}))
        return false;
    auto Visible = [this](int C) { return Header()->ColumnVisible(C); };
    QString Cols;
    // Each visible column adds its fields, and the pieces end with a comma so that they can be
    // strung together in any combination. State, manual entry and the key are exported even when
    // their columns are hidden.
    if (Visible(colDate))
        Cols += QStringLiteral("t.itemdate, t.FromTime, t.TillTime, ");
    if (Visible(colMinutes))
        Cols += QStringLiteral("t.MinutesNeeded, ");
    Cols += QStringLiteral("t.manualentry, t.state, ");
    if (Visible(colComment))
        Cols += QStringLiteral("t.comment, ");
    if (Visible(colProject)) {
        // The client's name is left out when the clients module is not active, though its number
        // is still exported with the project.
        if (SysConfiguration.ModuleActiveClients)
            Cols += QStringLiteral("c.clientname as CLIENTNAME, ");
        Cols += QStringLiteral(" pp.ProjectName as MAINPROJECTNAME, p.PROJECTNAME, t.Project_nr, p.Parent_Project_nr, "
                               "c.client_nr,  p.projectnumber, pp.projectnumber as mainprojectnumber, ");
    }
    Cols += QStringLiteral("t.times_nr, ");
    if (Visible(colUser))
        Cols += SQLConcat({QStringLiteral("u.firstname"), QStringLiteral("' '"), QStringLiteral("u.lastname")})
            + QStringLiteral(" as username, t.User_nr,");
    // Exports what the prices are worked out from, for user, project and main project, and not the
    // finished amounts. One visible price column is enough to bring in the whole set.
    if (Visible(colPriceIntern) || Visible(colPriceExtern))
        Cols += QStringLiteral(" u.PricePerBillingUnitInternal as PricePerBillingUnitInternalUser, u.PricePerBillingUnit as "
                               "PricePerBillingUnitUser, u.BillingUnit as BillingUnitUser,    p.PricePerBillingUnit as "
                               "PricePerBillingUnit, p.BillingUnit as BillingUnit,  pp.PricePerBillingUnit as "
                               "PricePerBillingUnitMP, pp.BillingUnit as BillingUnitMP,   p.accountmode, p.GetPriceFrom, "
                               "pp.GetPriceFrom as GetPriceFromMP ");
    Cols = Cols.trimmed();
    // Which piece comes last depends on the visible columns, so the closing comma is cut here:
    // "t.times_nr," becomes "t.times_nr". Left in place it would break the select.
    while (Cols.endsWith(QLatin1Char(',')))
        Cols = Cols.chopped(1).trimmed();
    // The tables are joined strictly, so an entry without a matching user, project, main project
    // or client drops out. projects appears twice, as p for the project and pp for its main
    // project. Rows with storniert set, in the entry or the project, are left out.
    QString ExportSQL = QStringLiteral("select ") + Cols
        + QStringLiteral(" FROM times t, users u, projects p, projects pp, clients c  WHERE t.user_nr = u.user_nr  AND "
                         "p.client_nr = c.client_nr  AND t.project_nr = p.project_nr and p.parent_project_nr = "
                         "pp.project_nr and t.storniert is null and p.storniert is null");
    // Every key adds a condition of its own, so the length of the statement grows with the number
    // of entries shown.
    ExportSQL = AddWhereCondition(ExportSQL, QStringLiteral("(") + Ors.join(QStringLiteral(" OR ")) + QStringLiteral(")"));
    // The writers are hooks, and an unset one gives false. The XML writer receives neither Silent
    // nor ExportGUIDS, so those two have no effect on its output.
    switch (exportmode) {
    case exCSV:
        return ExportSQLToCSVHook
            && ExportSQLToCSVHook(window(), QStringLiteral("times"), ExportSQL, Silent, ExportGUIDS, true,
                                  QStringLiteral(";"), filename);
    case exXML:
        return ExportSQLToXMLHook && ExportSQLToXMLHook(window(), QStringLiteral("times"), ExportSQL, filename);
    case exExcel:
        // The Excel writer is given a template file from the program's own directory.
        return ExportSQLToExcelHook
            && ExportSQLToExcelHook(window(), QStringLiteral("times"), ExportSQL, Silent, ExportGUIDS,
                                    QCoreApplication::applicationDirPath() + QStringLiteral("/kltemplate.xlt"), filename);
    default:
        return false;
    }
}

} // namespace kl
