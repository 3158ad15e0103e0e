/*
 * Gives the user, client, history and project trees their printed reports and connects their new
 * and edit commands to dialogs. The print methods share one path: check the tree's dataset, ask
 * for the report options, open the data and build the report inside a wait scope, then hand the
 * report to the print dialog. Users, clients and projects can be narrowed to the selected rows
 * before that; the history always prints its whole filtered list. Several dialogs are reached only
 * through global hooks, so a command that depends on one does nothing until its hook is installed.
 * Values that need logic are worked out during printing by handlers, which are tied to the report
 * objects by name.
 */
#include "trees/dzKLTreesExt.h"

#include "trees/KLProjectListReport.h"

#include "timing/KLTimestampDialogs.h"

#include "timing/KLEngineHooks.h"
#include "trees/FormHistoryEdit.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "core/KLFuncsProduct.h"
#include "base/dzWindowFuncs.h"
#include "controls/FormReportOptions.h"
#include "controls/KLFuncsFR.h"
#include "core/KLConfiguration.h"
#include "core/KLDataset.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsREST.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"
#include "report/frxExpression.h"
#include "rtl/Classes.h"

#include "ado/ADODB.h"

#include <QItemSelectionModel>

namespace kl {

namespace {

// Ties the wait state to a scope. The print methods return early from inside that scope when a
// query fails, and the destructor ends the wait on those paths too. The scope closes before the
// print dialog opens, so the user does not face a dialog in the wait state.
struct TreesExtWait {
    TreesExtWait() { BeginWait(); }
    ~TreesExtWait() { EndWait(); }
};

// SQL narrowed to Keys ("(<column> = ?) OR …" in front, its values first).
void NarrowTo(QString& SQL, QVariantList& Params, const QString& Column, const QStringList& Keys)
{
    // The keys stay bound values; only the column name, which the callers pass as a fixed text,
    // goes into the statement. Two keys on u.user_nr give " (u.user_nr = ?)  OR  (u.user_nr = ?)
    // ".
    QStringList Parts;
    for (int i = 0; i < Keys.size(); ++i)
        Parts << QStringLiteral(" (") + Column + QStringLiteral(" = ?) ");
    SQL = AddWhereCondition(SQL, Parts.join(QStringLiteral(" OR ")));
    // Placeholders are filled by position. The new condition stands in front of the existing ones,
    // so its values must lead the list: keys K1 and K2 with a present parameter P1 become K1, K2,
    // P1. Appending them instead would bind every value to the wrong placeholder.
    QVariantList Values;
    for (const QString& K : Keys)
        Values << K;
    Params = Values + Params;
}

// A text of nothing but spaces counts as blank, just like null.
bool IsBlank(const TfrxValue& V) { return V.IsNull() || V.ToString().trimmed().isEmpty(); }

// The web server sends date-times as texts; a report that computes with
// the moment of Column gets a copy of the rows with it as a date-time field.
std::unique_ptr<TDataSet> WithDateTimeColumn(std::unique_ptr<TDataSet> Rows, const QString& Column)
{
    // Takes ownership of the rows and hands back either the same object or a converted copy. Null,
    // a closed dataset, an unknown column and a column that already is a date-time all pass
    // through unchanged, so the caller need not test for them first.
    const TField* C = Rows && Rows->Active() ? Rows->FindField(Column) : nullptr;
    if (!C || C->DataType() == ftDateTime)
        return Rows;
    const int Index = C->Index();
    auto Copy = std::make_unique<TDataSet>();
    // The copy keeps the order of the fields, so index i means the same field in both datasets in
    // the loop below. Only the definition at Index changes its type.
    for (int i = 0; i < Rows->FieldCount(); ++i)
        Copy->AddFieldDef(Rows->Fields(i)->FieldName(), i == Index ? ftDateTime : Rows->Fields(i)->DataType());
    Copy->Open();
    // Nulls are cleared explicitly and not converted, so a missing moment stays null and does not
    // turn into a date. The column at Index goes through AsDateTime; the others are copied as they
    // are.
    for (Rows->First(); !Rows->Eof(); Rows->Next()) {
        Copy->Append();
        for (int i = 0; i < Rows->FieldCount(); ++i) {
            const TField* F = Rows->Fields(i);
            if (F->IsNull())
                Copy->Fields(i)->Clear();
            else if (i == Index)
                Copy->Fields(i)->SetAsDateTime(F->AsDateTime());
            else
                Copy->Fields(i)->SetValue(F->Value());
        }
        Copy->Post();
    }
    // The loop leaves the copy on its last row, so it is put back on the first for the report.
    Copy->First();
    return Copy;
}

// Builds the suggested file name from the title and the date range in its file name form. The
// underscore belongs to the title: "Kundenliste" gives "Kundenliste_" followed by the range, while
// an empty title gives the range alone.
QString FileNameProposal(const QString& Title, TDateTime From, TDateTime Till)
{
    QString Range;
    GetDateRangeText(true, drdmStandard, Range, From, Till);
    return (Title.isEmpty() ? QString() : Title + QStringLiteral("_")) + Range;
}

} // namespace

// ---------------------------------------------------------------- users

TShowClientEditFunc ShowClientEditHook;

namespace {

const char* const TreesExtRightNewClient = "{A894C07D-2741-4709-9FBE-A256DFC8F11E}";
// Two rights in one text, separated by a semicolon. The second is the same key as
// TreesExtRightNewClient, so a change to that key has to be made here as well.
const char* const TreesExtRightEditClient = "{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7};{A894C07D-2741-4709-9FBE-A256DFC8F11E}";

} // namespace

TdzKLTreeUsersExt::TdzKLTreeUsersExt(QWidget* Parent) : TdzKLTreeUsers(Parent)
{
    // The handlers report through their reference parameters: reread says whether the dialog
    // changed anything, and the cleared guid_nr means that no key of a new user is handed back.
    OnActionNewClicked = [this](QObject*, QString& guid_nr, bool& reread) {
        reread = ShowUserEdit(window(), QString(), QString());
        guid_nr.clear();
    };
    // The conditions are tested from left to right, so the dialog opens only with a key and
    // outside REST mode. Otherwise reread becomes false.
    OnActionEditClicked = [this](QObject*, QString& guid_nr, bool& reread) {
        reread = !guid_nr.isEmpty() && !RESTMode && ShowUserEdit(window(), guid_nr, QString());
    };
}

// Describes the active filters in words for the head of the printed list. Only filters that are
// set add a part, and of the states only "inactive" is mentioned. FilterText "Mei" together with
// the inactive state gives "Name = Mei  |  nur inaktive"; with none of these filters the result is
// empty.
QString TdzKLTreeUsersExt::FilterLine() const
{
    QStringList Parts;
    if (!FilterText.isEmpty())
        Parts << QStringLiteral("Name") + QStringLiteral(" = %1").arg(FilterText);
    if (FilterState == klfsuInactive)
        Parts << QStringLiteral("nur inaktive");
    // The filter holds only the key, so the name is looked up for display. A group marked as
    // storniert is not found, and the part then ends after the equals sign because the default
    // value is an empty text.
    if (!FilterWorkgroup_Nr.isEmpty())
        Parts << QStringLiteral("Arbeitsgruppe") + QStringLiteral(" = ")
                     + DataOpenSQLFieldValue(QStringLiteral("select groupname from workgroups where workgroup_nr = ? and "
                                                            "storniert is null"),
                                             QStringLiteral("groupname"), QString(), {FilterWorkgroup_Nr})
                           .toString();
    if (!FilterUsergroup_Nr.isEmpty())
        Parts << QStringLiteral("Rechtegruppe") + QStringLiteral(" = ")
                     + DataOpenSQLFieldValue(QStringLiteral("select groupname from usergroups where usergroup_nr = ? and "
                                                            "storniert is null"),
                                             QStringLiteral("groupname"), QString(), {FilterUsergroup_Nr})
                           .toString();
    if (!FilterProject_Nr.isEmpty())
        Parts << QStringLiteral("Projekt") + QStringLiteral(" = ") + GetProjectCaption(FilterProject_Nr, true, true);
    return Parts.join(QStringLiteral("  |  "));
}

// Both parameters are ignored: what prints depends on the tree's filters and selection, not on a
// key passed in. The result is false when the dataset check fails, the options are cancelled or
// the query cannot be opened; otherwise it is the result of the print dialog.
bool TdzKLTreeUsersExt::Print(const QString& guid_nr, bool Preview)
{
    Q_UNUSED(guid_nr);
    Q_UNUSED(Preview);
    if (!CheckReportDataset(SQL_data))
        return false;
    // The statement is built anew, so filters changed since the last read already apply to the
    // printout.
    QString SQL;
    QVariantList Params;
    BuildSQL(SQL, Params);
    // Narrowing starts at two selected users. A single selected row is usually just the focused
    // one, so it still prints the whole list. Group rows and rows without a key are left out of
    // the keys.
    if (SelectedUsersCount() > 1) {
        QStringList Keys;
        for (const QModelIndex& I : selectionModel()->selectedRows())
            if (const TUserRec* R = Rec(I); R && R->nodetype == ntuUser && !R->user_nr.isEmpty())
                Keys << R->user_nr;
        NarrowTo(SQL, Params, QStringLiteral("u.user_nr"), Keys);
    }
    TKLReportOptions Options;
    Options.reporttitle = QStringLiteral("Mitarbeiterliste");
    Options.showheader = true;
    Options.orientation = TKLReportOrientation::poPortrait;
    Options.templatename = SysConfiguration.Printtemplate;
    if (!ShowReportOptions(window(), QStringLiteral("users"), Options))
        return false;

    // Report and data are declared outside the wait scope because the print dialog still needs
    // both after that scope has ended.
    std::unique_ptr<TfrxReport> Report;
    std::unique_ptr<TDataSet> Data;
    {
        TreesExtWait W;
        Data = DataOpenSQL(SQL, Params);
        if (!Data)
            return false;
        const QString Filter = FilterLine();
        Report = CreateBaseReport(window(), Options.reporttitle, Options.templatename, {}, {}, {}, {}, {}, Filter,
                                  Options.showheader, Options.orientation, Options.showsignaturefield, {}, Data.get());
        TfrxReportPage* Page = GetReportPage(Report.get());
        TfrxDataBand* MD = AddMasterDataBand(Report.get(), Page, QStringLiteral("sqlquery"), QString(), 5, 2.3,
                                             Data.get(), QStringLiteral("MasterData"));
        MD->Font.Size = 9;
        MD->Stretched = true;
        TfrxMemoView* Name = AddBandMemo(MD, QStringLiteral("[Line#]. [sqlquery.\"lastname\"], [sqlquery.\"firstname\"]"),
                                         haLeft, 0, 0.1, 0, baWidth, 2, {}, 1, 11, true);
        // The text in OnBeforePrint must match the name given to RegisterHandler further down, as
        // nothing but this text connects the memo with its code.
        Name->Name = QStringLiteral("memName");
        Name->OnBeforePrint = QStringLiteral("memNameOnBeforePrint");
        // Places a label and its value side by side: the label is 3.2 wide and the value starts
        // where it ends. With Left 9 the label covers 9 to 12.2 and the value 12.2 to 17.2. Names
        // are passed only for pairs that may be hidden; pairs without them get no handler.
        auto Pair = [&](const QString& Label, const QString& Field, double Top, double Left, const char* LabelName,
                        const char* ValueName, bool HideZeros) {
            TfrxMemoView* L = AddBandMemo(MD, Label, haLeft, 3.2, Top, Left, baNone, 2, {}, 0, 9, false);
            TfrxMemoView* V = AddBandMemo(MD, QStringLiteral("[sqlquery.\"") + Field + QStringLiteral("\"]"), haLeft,
                                          5, Top, Left + 3.2, baNone, 2, {}, 0, 9, false);
            V->HideZeros = HideZeros;
            if (LabelName) {
                L->Name = QLatin1String(LabelName);
                V->Name = QLatin1String(ValueName);
                // Label and value share one handler, so they appear and disappear together and no
                // label is left without its value.
                L->OnBeforePrint = V->OnBeforePrint = QStringLiteral("memCostCenterOnBeforePrint");
            }
        };
        Pair(QStringLiteral("Personalnr.:"), QStringLiteral("persnr"), 0.8, 0, "memLabelPersNr", "memPersNr", true);
        Pair(QStringLiteral("Letzter Login:"), QStringLiteral("lastlogin"), 0.8, 9, nullptr, nullptr, true);
        Pair(QStringLiteral("Benutzerkennung:"), QStringLiteral("shortcut"), 1.3, 0, nullptr, nullptr, false);
        Pair(QStringLiteral("Sicherheitsstufe:"), QStringLiteral("securitylevel"), 1.3, 9, nullptr, nullptr, false);
        Pair(QStringLiteral("Kostenstelle:"), QStringLiteral("costcenter"), 1.8, 0, "memLabelCostCenter",
             "memCostCenter", false);
        Report->RegisterHandler(QStringLiteral("memNameOnBeforePrint"), [](TfrxReport& R, TfrxComponent& Sender) {
            auto& M = static_cast<TfrxMemoView&>(Sender);
            if (!R.Calc(QStringLiteral("<sqlquery.\"active\">")).ToBool())
                M.Text += QStringLiteral(" ") + QStringLiteral("(inaktiv)");
        });
        // One handler serves four memos and tells them apart by name. Names containing
        // "CostCenter" depend on the cost center, the others on the personnel number, where 0
        // means there is none to show. Renaming a cost center memo without that word would make it
        // follow the personnel number.
        Report->RegisterHandler(QStringLiteral("memCostCenterOnBeforePrint"), [](TfrxReport& R, TfrxComponent& Sender) {
            if (Sender.Name.contains(QLatin1String("CostCenter")))
                Sender.Visible = !IsBlank(R.Calc(QStringLiteral("<sqlquery.\"costcenter\">")));
            else
                Sender.Visible = R.Calc(QStringLiteral("<sqlquery.\"persnr\">")).ToInt() != 0;
        });
    }
    return ShowPrintDialog(window(), Report.get(), Options.reporttitle,
                           FileNameProposal(Options.reporttitle, FilterDateFrom, FilterDateTill));
}

// ---------------------------------------------------------------- clients

TdzKLTreeClientsExt::TdzKLTreeClientsExt(QWidget* Parent) : TdzKLTreeClients(Parent)
{
    // An empty hook leaves reread false, so the tree is not read again. The key is cleared first
    // so that the dialog does not start with the key of an existing client.
    OnActionNewClicked = [this](QObject*, QString& guid_nr, bool& reread) {
        guid_nr.clear();
        reread = ShowClientEditHook && ShowClientEditHook(window(), guid_nr, false);
    };
    OnActionEditClicked = [this](QObject*, QString& guid_nr, bool& reread) {
        reread = !guid_nr.isEmpty() && !RESTMode && ShowClientEditHook && ShowClientEditHook(window(), guid_nr, false);
    };
}

// The right is tested first, so the base class and the handler set in the constructor are not
// reached without it.
bool TdzKLTreeClientsExt::ExecuteActionNew(QString& guid_nr)
{
    return HasRight(QString::fromLatin1(TreesExtRightNewClient)) && TdzKLTreeClients::ExecuteActionNew(guid_nr);
}

bool TdzKLTreeClientsExt::ExecuteActionEdit(const QString& guid_nr)
{
    return HasRight(QString::fromLatin1(TreesExtRightEditClient)) && TdzKLTreeClients::ExecuteActionEdit(guid_nr);
}

// Only the new and edit commands need the client dialog; the others are available regardless. The
// hook is looked at on each call, so one installed later takes effect from then on.
bool TdzKLTreeClientsExt::DialogAvailable(int pmcmd) const
{
    return (pmcmd != pmcclNew && pmcmd != pmcclEdit) || ShowClientEditHook;
}

bool TdzKLTreeClientsExt::CheckEnabled(int pmcmd, const QString& guid_nr) const
{
    return DialogAvailable(pmcmd) && TdzKLTreeClients::CheckEnabled(pmcmd, guid_nr);
}

void TdzKLTreeClientsExt::PopupmenuPopup()
{
    // The base class must run first because it decides which entries are enabled. This pass only
    // switches entries off, so anything the base class disabled stays disabled.
    TdzKLTreeClients::PopupmenuPopup();
    if (FPopupMenu)
        for (QAction* A : FPopupMenu->actions())
            if (!DialogAvailable(TreeTag(A)))
                A->setEnabled(false);
}

void TdzKLTreeClientsExt::CreateToolbar()
{
    TdzKLTreeClients::CreateToolbar();
    // The buttons take their state from the hook as it is while the toolbar is being built.
    // Actions with a negative tag carry no command and are left alone.
    if (FToolbar)
        for (QAction* A : FToolbar->actions())
            if (TreeTag(A) >= 0)
                A->setEnabled(DialogAvailable(TreeTag(A)));
}

bool TdzKLTreeClientsExt::Print(const QString& guid_nr, bool Preview)
{
    Q_UNUSED(guid_nr);
    Q_UNUSED(Preview);
    // Passes the work to the overload with one argument, which prints an empty filter line.
    return Print(QString());
}

bool TdzKLTreeClientsExt::Print(const QString& filtername)
{
    if (!CheckReportDataset(SQL_data))
        return false;
    QString SQL;
    QVariantList Params;
    BuildSQL(SQL, Params);
    // As with the users, one selected row still prints the whole list. Group rows are skipped,
    // since only rows of type ntClient are clients.
    if (SelectedClientsCount() > 1) {
        QStringList Keys;
        for (const QModelIndex& I : selectionModel()->selectedRows())
            if (const TClientRec* R = Rec(I); R && R->Nodetype == ntClient)
                Keys << R->client_nr;
        NarrowTo(SQL, Params, QStringLiteral("c.client_nr"), Keys);
    }
    TKLReportOptions Options;
    Options.reporttitle = QStringLiteral("Kundenliste");
    Options.showheader = true;
    Options.orientation = TKLReportOrientation::poLandscape;
    Options.templatename = SysConfiguration.Printtemplate;
    if (!ShowReportOptions(window(), QStringLiteral("Clients"), Options))
        return false;

    std::unique_ptr<TfrxReport> Report;
    std::unique_ptr<TDataSet> Clients, Contacts;
    {
        TreesExtWait W;
        Clients = DataOpenSQL(SQL, Params);
        // The contacts of all listed clients, read once and linked by client_nr.
        Contacts = DataOpenSQL(QStringLiteral("select * from contacts where storniert is null order by client_nr, "
                                              "contacttype"));
        if (!Clients || !Contacts)
            return false;
        Report = CreateBaseReport(window(), Options.reporttitle, Options.templatename, {}, {}, {}, {}, {}, filtername,
                                  Options.showheader, Options.orientation, Options.showsignaturefield, {}, Clients.get());
        TfrxReportPage* Page = GetReportPage(Report.get());
        if (GroupBy() != klgbNone) {
            // A group header prints when the value of its condition changes between rows, so the
            // rows have to arrive sorted by the same value. The alphabet grouping compares the
            // upper-case first letter, which puts "meier" and "Müller" together under "M".
            QString Condition;
            switch (GroupBy()) {
            case klgbAlphabet: Condition = QStringLiteral("UpperCase(Copy(<sqlclients.\"clientname\">, 1, 1))"); break;
            case klgbCategory: Condition = QStringLiteral("<sqlclients.\"categoryname\">"); break;
            default: Condition = QStringLiteral("<sqlclients.\"relationstate\">"); break;
            }
            TfrxGroupHeader* GH = AddGroupHeaderBand(Page, Condition, true, 0.7, 4);
            TfrxMemoView* M = AddBandMemo(GH, QStringLiteral("[") + Condition + QStringLiteral("]"), haLeft, 0, 0.1, 0,
                                          baWidth, 2, {}, 1, 10, false);
            M->Name = QStringLiteral("memGroupHeader");
            // The relation state is stored as a number, so the header text is replaced before it
            // prints. Values 0 to 6 have a text; a value outside that range, such as 9, prints as
            // the plain number.
            if (GroupBy() == klgbRelationState) {
                M->OnBeforePrint = QStringLiteral("memGroupHeaderOnBeforePrint");
                Report->RegisterHandler(QStringLiteral("memGroupHeaderOnBeforePrint"),
                                        [](TfrxReport& R, TfrxComponent& Sender) {
                                            const int State = int(R.Calc(QStringLiteral("<sqlclients.\"relationstate\">")).ToInt());
                                            static_cast<TfrxMemoView&>(Sender).Text =
                                                State >= 0 && State <= 6 ? GetRelationStateText(State) : QString::number(State);
                                        });
            }
            AddGroupFooterBand(Page, true, 0.3, 8);
        }
        TfrxBand* Head = AddColumnHeaderBand(Page, 0.6);
        // Shared by the header loop and the data loop so that captions and cells line up. The
        // widths, the captions and the cells further down each need six entries in the same order.
        // The left edges run 0, 3.5, 8.5, 14, 18.5 and 22, and the columns end at 27.5.
        const double Widths[] = {3.5, 5, 5.5, 4.5, 3.5, 5.5};
        const QStringList Captions = {QStringLiteral("Adressart"), QStringLiteral("Kontakt"), QStringLiteral("Adresse"),
                                      QStringLiteral("Telefonnummer"), QStringLiteral("Faxnummer"), QStringLiteral("E-Mail")};
        double Left = 0;
        for (int i = 0; i < 6; ++i) {
            // The header memo takes its left edge in report units, so the centimetres are
            // converted here. The data memos below receive the same Left unconverted.
            TfrxMemoView* M = AddColumnHeaderMemo(Head, Captions[i], haLeft, Widths[i], Left * ReportUnitsPerCm, baNone, 2,
                                                  ftTop | ftBottom);
            M->Style = i == 0 ? QStringLiteral("colheaderleft") : i == 5 ? QStringLiteral("colheaderright") : QString();
            Left += Widths[i];
        }
        TfrxDataBand* MD = AddMasterDataBand(Report.get(), Page, QStringLiteral("sqlclients"), QString(), 6, 0.6,
                                             Clients.get(), QStringLiteral("MasterData"));
        MD->Font.Size = 9;
        TfrxMemoView* Name = AddBandMemo(MD, QStringLiteral("[sqlclients.\"clientname\"] (#[sqlclients.\"clientid\"])"),
                                         haLeft, 0, 0.05, 0, baWidth, 2, {}, 1, 9, false);
        Name->Name = QStringLiteral("memClientname");
        Name->OnBeforePrint = QStringLiteral("memClientnameOnBeforePrint");
        // Adds the client's info text behind the name only when there is one. Client "Muster" with
        // id 12 and info "VIP" prints as "Muster (#12) (Info: VIP)"; an info of only spaces adds
        // nothing.
        Report->RegisterHandler(QStringLiteral("memClientnameOnBeforePrint"), [](TfrxReport& R, TfrxComponent& Sender) {
            const QString Info = R.Calc(QStringLiteral("<sqlclients.\"info\">")).ToString().trimmed();
            if (!Info.isEmpty())
                static_cast<TfrxMemoView&>(Sender).Text += QStringLiteral(" (") + QStringLiteral("Info:")
                                                           + QStringLiteral(" ") + Info + QStringLiteral(")");
        });

        TfrxDataBand* DD = AddDetailDataBand(Report.get(), Page, QStringLiteral("sqlclients"), QStringLiteral("client_nr"),
                                             QStringLiteral("sqlcontacts"), QString(), 7, 0.5, Contacts.get(),
                                             QStringLiteral("DetailData"));
        DD->Font.Size = 8;
        DD->Stretched = true;
        DD->Master = MD;
        DD->OnBeforePrint = QStringLiteral("DetailDataOnBeforePrint");
        // Only the contacts of the master row print.
        Report->RegisterHandler(QStringLiteral("DetailDataOnBeforePrint"), [](TfrxReport& R, TfrxComponent& Sender) {
            Sender.Visible = R.Calc(QStringLiteral("<sqlcontacts.\"client_nr\">")).ToString()
                             == R.Calc(QStringLiteral("<sqlclients.\"client_nr\">")).ToString();
        });
        // The state column does not exist in every database, so it is checked once before any
        // expression names it. The result is captured by value in the address handler, which still
        // runs after this block has ended.
        const bool HasState = TableHasField(QStringLiteral("contacts"), QStringLiteral("state"));
        auto F = [](const char* Field) { return QStringLiteral("[sqlcontacts.\"") + QLatin1String(Field) + QStringLiteral("\"]"); };
        // The order has to follow Captions and Widths. The address text at index 2 is replaced for
        // each row by the memAddress handler, so a change to the address layout has to be made
        // there.
        const QStringList Cells = {
            F("contacttype"),
            QStringLiteral("[sqlcontacts.\"description\"] / [sqlcontacts.\"name\"]"),
            F("address1") + QStringLiteral("\n") + F("address2") + QStringLiteral("\n") + F("zip") + QStringLiteral(" ")
                + F("city") + (HasState ? QStringLiteral("\n") + F("state") : QString()) + QStringLiteral("\n") + F("country"),
            F("phone1") + QStringLiteral("\n") + F("phone2") + QStringLiteral("\n<u>Mobilnummer:</u>\n") + F("mobile"),
            F("fax"),
            F("email1") + QStringLiteral("\n") + F("email2") + QStringLiteral("\n<u>Webseite:</u>\n") + F("website"),
        };
        Left = 0;
        for (int i = 0; i < 6; ++i) {
            TfrxMemoView* M = AddDataMemo(DD, Cells[i], haLeft, Widths[i], Left, baNone, 2, {}, 0, false, 8);
            // Needed for the underlined captions inside the phone and e-mail cells, which would
            // otherwise print their tags as text.
            M->AllowHTMLTags = true;
            M->StretchMode = smActualHeight;
            if (i == 0) {
                M->Name = QStringLiteral("field_contacttype");
                M->OnBeforePrint = QStringLiteral("field_contacttypeOnBeforePrint");
            } else if (i == 2) {
                M->Name = QStringLiteral("memAddress");
                M->OnBeforePrint = QStringLiteral("memAddressOnBeforePrint");
            }
            Left += Widths[i];
        }
        Report->RegisterHandler(QStringLiteral("field_contacttypeOnBeforePrint"), [](TfrxReport& R, TfrxComponent& Sender) {
            // The type is an index into ContactTypeNames, so the range is tested before the
            // access. A type outside 0 to 6 keeps the number the cell already shows.
            const int Type = int(R.Calc(QStringLiteral("<sqlcontacts.\"contacttype\">")).ToInt());
            if (Type >= 0 && Type <= 6)
                static_cast<TfrxMemoView&>(Sender).Text = ContactTypeNames[Type] + QStringLiteral(":");
        });
        // Empty address lines leave no gap.
        Report->RegisterHandler(QStringLiteral("memAddressOnBeforePrint"), [HasState](TfrxReport& R, TfrxComponent& Sender) {
            auto V = [&R](const char* Field) {
                return R.Calc(QStringLiteral("<sqlcontacts.\"") + QLatin1String(Field) + QStringLiteral("\">")).ToString().trimmed();
            };
            // Zip and city form one line and are trimmed together, so a missing zip leaves just
            // "Bonn" without a leading space. With both missing the line is empty and is dropped
            // like the others.
            QStringList Lines;
            for (const QString& L : {V("address1"), V("address2"), (V("zip") + QStringLiteral(" ") + V("city")).trimmed(),
                                     HasState ? V("state") : QString(), V("country")})
                if (!L.isEmpty())
                    Lines << L;
            auto& M = static_cast<TfrxMemoView&>(Sender);
            // The text is now finished data. With expressions left on, square brackets in an
            // address would be evaluated as a report expression.
            M.AllowExpressions = false;
            M.Text = Lines.join(QLatin1Char('\n'));
        });
    }
    // The client list has no date filter, so both dates are passed as 0.
    return ShowPrintDialog(window(), Report.get(), Options.reporttitle, FileNameProposal(Options.reporttitle, 0, 0));
}

// ---------------------------------------------------------------- history

TdzKLTreeHistoryExt::TdzKLTreeHistoryExt(QWidget* Parent) : TdzKLTreeHistory(Parent) {}

bool TdzKLTreeHistoryExt::ExecuteActionEdit(const QString& guid_nr)
{
    // CheckEnabled gets the key as the caller gave it; only afterwards is an empty key replaced by
    // the selected entry. A handler set by the program takes precedence over the built-in dialog,
    // which needs a key and does not open in REST mode.
    if (!CheckEnabled(pmchEdit, guid_nr))
        return false;
    const QString Key = guid_nr.isEmpty() ? SelectedHistory_Nr() : guid_nr;
    if (OnActionEditClicked)
        return TdzKLTreeHistory::ExecuteActionEdit(Key);
    if (Key.isEmpty() || RESTMode)
        return false;
    QString Text;
    if (!ShowHistoryEdit(window(), Key, QString(), acpNone, true, QString(), Text, Date()))
        return false;
    // The dialog may have moved the entry to another day or project.
    Read(Key);
    return true;
}

bool TdzKLTreeHistoryExt::ExecuteActionNew(QString& guid_nr)
{
    if (!CheckEnabled(pmchNew, QString()))
        return false;
    guid_nr.clear();
    if (OnActionNewClicked)
        return TdzKLTreeHistory::ExecuteActionNew(guid_nr);
    // A new entry starts from the focused one and takes over its project and its moment. Without a
    // focused entry it takes the project the tree is bound to and the current time.
    const THistoryRec* R = SelectedData();
    const QString Project = R ? R->Project_Nr : MasterProject_Nr();
    const TDateTime When = R ? R->itemdate : Now();
    QString Text;
    if (!ShowHistoryEdit(window(), QString(), Project, acpNone, true, QString(), Text, When))
        return false;
    Read(guid_nr);
    return true;
}

// Picks the form of the date range that suits the chosen filter, for example month and year for
// "last month". The result is only the preset in the options dialog, where the user may change it.
// Filters without a case here use the standard form.
TKLFRDateRangeDisplayMode TdzKLTreeHistoryExt::DateRangeDisplayMode() const
{
    switch (FilterDate()) {
    case klfdDateThisWeek:
    case klfdDateLastWeek: return drdmCalenderWeek;
    case klfdDateThisMonth:
    case klfdDateLastMonth: return drdmMonthYear;
    case klfdDateThisYear:
    case klfdDateLastYear: return drdmYear;
    case klfdDateToday:
    case klfdDateYesterday: return drdmDayOfWeek;
    default: return drdmStandard;
    }
}

// Prints the filtered history grouped by day. The captions are resolved first because they are
// used twice, in the head of the report and in the proposed file name.
bool TdzKLTreeHistoryExt::Print(const QString& guid_nr, bool Preview)
{
    Q_UNUSED(guid_nr);
    Q_UNUSED(Preview);
    if (!CheckReportDataset(SQL_data))
        return false;
    TKLReportOptions Options;
    Options.reporttitle = QStringLiteral("Tätigkeitshistorie");
    Options.templatename = SysConfiguration.Printtemplate;
    Options.showheader = true;
    Options.orientation = TKLReportOrientation::poPortrait;
    Options.daterangedisplaymode = DateRangeDisplayMode();
    Options.daterangedisplaymodecanchange = true;
    if (!ShowReportOptions(window(), QStringLiteral("History"), Options))
        return false;

    std::unique_ptr<TfrxReport> Report;
    std::unique_ptr<TDataSet> Data;
    QString ClientName, ProjectCaption, ProjectNumber, UserCaption, Range, RangeForFile;
    {
        TreesExtWait W;
        const QString Client = MasterClient_Nr(), Project = MasterProject_Nr();
        if (!Client.isEmpty())
            ClientName = SelectSingleValue(QStringLiteral("select clientname from clients where client_nr = ?"),
                                           QStringLiteral("clientname"), QString(), {Client})
                             .toString();
        // A bound project takes precedence over a bound client: the client name is then looked up
        // through the project and replaces the one read above. In REST mode the captions come from
        // the web server's own functions.
        if (!Project.isEmpty()) {
            const QString ProjectClient =
                SelectSingleValue(QStringLiteral("select c.client_nr from clients c,projects p where p.project_nr = ? and "
                                                 "c.client_nr = p.client_nr"),
                                  QStringLiteral("client_nr"), QString(), {Project})
                    .toString();
            ProjectNumber = SelectSingleValue(QStringLiteral("select p.projectnumber from projects p where p.project_nr = ? "),
                                              QStringLiteral("projectnumber"), QString(), {Project})
                                .toString();
            if (RESTMode) {
                ProjectCaption = RESTGetProjectCaption(Project, false, false);
                ClientName = RESTGetClientCaption(ProjectClient, false);
            } else {
                ProjectCaption = GetProjectCaption(Project, false, false);
                ClientName = GetClientCaption(ProjectClient, false);
            }
        }
        if (!FilterUser_Nr.isEmpty())
            UserCaption = GetUserCaption(FilterUser_Nr, false);
        // The same range is needed in two forms: the first call gives the text for the report
        // head, the second, with true, the one for the file name.
        GetDateRangeText(false, Options.daterangedisplaymode, Range, FilterDateFrom, FilterDateTill);
        GetDateRangeText(true, Options.daterangedisplaymode, RangeForFile, FilterDateFrom, FilterDateTill);
        // The statement of the last read, with the filters as they are now.
        QVariantList Params;
        const QString SQL = BuildSQL(QString(), Params);
        Data = DataOpenSQL(SQL, Params);
        if (!Data)
            return false;
        // The days are grouped by the entry's moment.
        if (RESTMode)
            Data = WithDateTimeColumn(std::move(Data), QStringLiteral("itemdate"));
        // Data has to be in its final form by now. The report and its bands receive a plain
        // pointer to the dataset, so replacing it with the converted copy after this call would
        // leave them pointing at a deleted object.
        Report = CreateBaseReport(window(), Options.reporttitle, Options.templatename, ClientName, ProjectCaption,
                                  UserCaption, {}, Range, {}, Options.showheader, Options.orientation,
                                  Options.showsignaturefield, ProjectNumber, Data.get());
        TfrxReportPage* Page = GetReportPage(Report.get());
        // The whole part of a date-time is the day and the fraction is the time. Cutting off the
        // fraction puts 45000.25 and 45000.75 into the same group, 45000.
        TfrxGroupHeader* GH = AddGroupHeaderBand(Page, QStringLiteral("Trunc(<sqlquery.\"itemdate\">)"), true, 0.7, 4);
        GH->DrillDown = true;
        GH->ExpandDrillDown = true;
        GH->OutlineText = QStringLiteral("<sqlquery.\"itemdate\">");
        TfrxMemoView* Day = AddBandMemo(GH, QStringLiteral("[sqlquery.\"itemdate\"]"), haLeft, 0, 0.1, 0, baWidth, 2,
                                        FormatSettings.LongDateFormat, 1, 10, true);
        Day->Name = QStringLiteral("memDay");
        Day->DisplayFormat.Kind = fkDateTime;
        Day->DisplayFormat.FormatStr = FormatSettings.LongDateFormat;
        TfrxDataBand* MD = AddMasterDataBand(Report.get(), Page, QStringLiteral("sqlquery"), QString(), 6, 1.8, Data.get(),
                                             QStringLiteral("MasterData"));
        MD->Font.Size = 9;
        MD->Stretched = true;
        // With HistoryShowTime each entry starts with its time instead of a bullet. A fraction of
        // 0 means that no time was recorded, so that entry keeps the bullet: 45000.5 prints noon,
        // 45000.0 prints "•". The bullet is also used when there is no configuration object.
        const QString Bullet = Configuration && Configuration->HistoryShowTime
            ? QStringLiteral("[iif(frac(<sqlquery.\"itemdate\">)=0,'•', FormatDateTime(") + ReportStringLiteral(ShortTimeFormatText)
                  + QStringLiteral(", <sqlquery.\"itemdate\">))]")
            : QStringLiteral("•");
        TfrxMemoView* B = AddBandMemo(MD, Bullet, haLeft, 2, 0.1, 0, baNone, 2, {}, 0, 9, false);
        B->Name = QStringLiteral("memBullet");
        TfrxMemoView* Line = AddBandMemo(MD, QString(), haLeft, 15.9, 0.1, 2.1, baNone, 2, {}, 1, 9, false);
        Line->Name = QStringLiteral("memProject");
        Line->OnBeforePrint = QStringLiteral("memProjectOnBeforePrint");
        // A copy for the handler, which compares each entry's client with the one in the report
        // head after the scope has ended.
        const QString ReportClient = ClientName;
        Report->RegisterHandler(QStringLiteral("memProjectOnBeforePrint"), [ReportClient](TfrxReport& R, TfrxComponent& Sender) {
            auto V = [&R](const char* Field) {
                return R.Calc(QStringLiteral("<sqlquery.\"") + QLatin1String(Field) + QStringLiteral("\">")).ToString();
            };
            // Leaves out what the reader already knows. The client appears only when it differs
            // from the one in the head, and the project name only when it differs from the main
            // project. An entry of another client in a subproject reads "Client » Main » Sub"; an
            // entry directly on the main project of the same client reads just "Main".
            const QString Client = V("clientname"), Main = V("mainprojectname"), Name = V("projectname");
            QString Text;
            if (!Client.isEmpty() && Client != ReportClient)
                Text = Client + QStringLiteral(" » ");
            Text += Main;
            if (!Name.isEmpty() && Name != Main)
                Text += QStringLiteral(" » ") + Name;
            auto& M = static_cast<TfrxMemoView&>(Sender);
            // Keeps square brackets in client and project names from being evaluated as report
            // expressions.
            M.AllowExpressions = false;
            M.Text = Text;
        });
        TfrxMemoView* Body = AddBandMemo(MD, QStringLiteral("[sqlquery.\"text\"]"), haLeft, 15.9, 0.6, 2.1, baNone, 2, {},
                                         0, 8, false);
        Body->Name = QStringLiteral("memText");
        Body->StretchMode = smActualHeight;
        Body->Clipped = false;
        // With a user filter all entries belong to the person named in the report head, so the
        // name per entry is printed only without one.
        if (FilterUser_Nr.isEmpty()) {
            TfrxMemoView* U = AddBandMemo(MD, QStringLiteral("([<sqlquery.\"username\">])"), haLeft, 10, 1.1, 2.1, baNone,
                                          2, {}, 0, 7, false);
            U->Name = QStringLiteral("memUser");
        }
    }
    // Each part that is present brings its own underscore, so missing ones leave no gap: a client
    // and a user without a project give "Client_User_" followed by the range.
    QString FileName;
    for (const QString& Part : {ClientName, ProjectCaption, UserCaption})
        if (!Part.isEmpty())
            FileName += Part + QStringLiteral("_");
    FileName += RangeForFile;
    return ShowPrintDialog(window(), Report.get(), QString(), FileName);
}

} // namespace kl

// ---------------------------------------------------------------- projects

namespace kl {

// Empty until the dialogs are installed from elsewhere. Calling an empty function object throws,
// so every use has to be preceded by a test, as in the methods below.
TShowNewProjectFunc ShowNewProjectHook;
TShowProjectInfoFunc ShowProjectInfoHook;
TShowProjectItemEditFunc ShowProjectItemEditHook;
TShowInvoiceEditFunc ShowInvoiceEditHook;

namespace {

const char* const TreesExtRightNewProject = "{B77A54E9-9DA5-48BD-B264-9E20497FEEBA}";
// The second key repeats TreesExtRightNewProject, so both constants have to be changed together.
const char* const TreesExtRightEditProject = "{529C4168-02E3-416A-A780-1DFD32E205EF};{B77A54E9-9DA5-48BD-B264-9E20497FEEBA}";
const char* const TreesExtRightProjectItem = "{8EE421EE-4802-4445-A4BF-BA4AD059E068}";

} // namespace

TdzKLTreeProjectsExt::TdzKLTreeProjectsExt(QWidget* Parent) : TdzKLTreeProjects(Parent) {}

// Right, tree option and command state must all allow the action before anything opens. A handler
// set by the program then replaces the built-in path completely, and a handler run that yields no
// result counts as false.
bool TdzKLTreeProjectsExt::ExecuteActionNew(QString& guid_nr)
{
    if (!HasRight(QString::fromLatin1(TreesExtRightNewProject)) || HasOption(klOpActionDisabledNew)
        || !CheckEnabled(pmcprNew, QString()))
        return false;
    guid_nr.clear();
    if (OnActionNewClicked)
        return RunActionHandler(OnActionNewClicked, guid_nr).value_or(false);
    // The new project becomes a sibling of the focused one, since it gets the same parent. Without
    // a focused row it goes under the parent project the tree is bound to.
    const TProjectRec* R = SelectedData();
    const QString Parent = R ? R->parent_project_nr : MasterParentProject_Nr();
    if (!ShowNewProjectHook || !ShowNewProjectHook(window(), MasterClient_Nr(), Parent, false, guid_nr))
        return false;
    Read(guid_nr);
    return true;
}

bool TdzKLTreeProjectsExt::ExecuteActionEdit(const QString& guid_nr)
{
    if (!HasRight(QString::fromLatin1(TreesExtRightEditProject)) || HasOption(klOpActionDisabledEdit)
        || !CheckEnabled(pmcprEdit, guid_nr))
        return false;
    // An empty key stands for the selected project. The tests that follow run from left to right,
    // so the hook is called only with a key, outside REST mode and when it is installed.
    const QString Key = guid_nr.isEmpty() ? SelectedProject_Nr() : guid_nr;
    if (OnActionEditClicked)
        return RunActionHandler(OnActionEditClicked, Key).value_or(false);
    if (Key.isEmpty() || RESTMode || !ShowProjectInfoHook || !ShowProjectInfoHook(window(), Key, false, -1))
        return false;
    Read(Key);
    return true;
}

bool TdzKLTreeProjectsExt::ExecuteActionNewProjectitem(QString& guid_nr)
{
    if (!HasRight(QString::fromLatin1(TreesExtRightProjectItem)))
        return false;
    guid_nr.clear();
    // The item is added to the selected project, so that project's key, not one for the item, is
    // used for the reread. guid_nr stays empty.
    const QString Project = SelectedProject_Nr();
    if (!ShowProjectItemEditHook || !ShowProjectItemEditHook(window(), QString(), Project, QString(), QString(), 0, 0, 0, false))
        return false;
    Read(Project);
    return true;
}

bool TdzKLTreeProjectsExt::CheckEnabled(int pmcmd, const QString& guid_nr) const
{
    // Adds one condition to the base class: editing the client also needs the client dialog.
    // ExecuteActionEditClient relies on it and calls the hook without a test of its own.
    return (pmcmd != pmcprEditClient || ShowClientEditHook) && TdzKLTreeProjects::CheckEnabled(pmcmd, guid_nr);
}

bool TdzKLTreeProjectsExt::ExecuteActionEditClient(const QString& client_nr)
{
    if (!CheckEnabled(pmcprEditClient, QString()))
        return false;
    QString Key = client_nr.isEmpty() ? SelectedClient_Nr() : client_nr;
    if (Key.isEmpty() || RESTMode || !ShowClientEditHook(window(), Key, false))
        return false;
    Read(QString());
    return true;
}

QString TdzKLTreeProjectsExt::ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr)
{
    // The base class handles the command first; the two commands below are then added on top. The
    // result is always an empty text, whatever the base class returns.
    TdzKLTreeProjects::ExecutePopupmenuCommand(pmcmd, guid_nr);
    const QString Key = guid_nr.isEmpty() ? SelectedProject_Nr() : guid_nr;
    if (pmcmd == pmcprNachtrag) {
        if (ShowNachtrag(window(), MasterClient_Nr(), Key, CurrentUserNr, Date()))
            Read(Key);
    } else if (pmcmd == pmcprInvoiceProject) {
        // The invoice needs both client and project, so it takes them from the focused row and not
        // from guid_nr. Without a focused row nothing opens.
        const TProjectRec* R = SelectedData();
        QString Invoice;
        if (ShowInvoiceEditHook && R)
            ShowInvoiceEditHook(window(), Invoice, R->client_nr, R->project_nr, false, false);
    }
    return QString();
}

bool TdzKLTreeProjectsExt::Print(const QString& guid_nr, bool Preview)
{
    Q_UNUSED(guid_nr);
    Q_UNUSED(Preview);
    if (!CheckReportDataset(SQL_data))
        return false;
    // Statement and values both come from the last read and belong together: the number and order
    // of the values must fit the placeholders. Copies are used so that narrowing does not alter
    // what the tree itself works with.
    QString SQL = SQL_data;
    QVariantList Params = SQL_params;
    if (SelectedProjectsCount() > 1) {
        // Main projects and subprojects are both printable rows; other node types, such as group
        // rows, bring no project key.
        QStringList Keys;
        for (const QModelIndex& I : selectionModel()->selectedRows())
            if (const TProjectRec* R = Rec(I); R && (R->Nodetype == ntProjekt || R->Nodetype == ntTeilprojekt))
                Keys << R->project_nr;
        NarrowTo(SQL, Params, QStringLiteral("p.project_nr"), Keys);
    }
    TKLReportOptions Options;
    Options.reporttitle = QStringLiteral("Projektliste");
    Options.showheader = true;
    Options.orientation = TKLReportOrientation::poLandscape;
    Options.templatename = SysConfiguration.Printtemplate;
    if (!ShowReportOptions(window(), QStringLiteral("Projects"), Options))
        return false;

    std::unique_ptr<TfrxReport> Report;
    std::unique_ptr<TDataSet> Data;
    QString ClientCaption, ProjectName, ProjectNumber, UserCaption;
    {
        TreesExtWait W;
        // A bound parent project supplies project name, number and client for the report head. A
        // bound client is used only when there is no parent project, and a tree bound to neither
        // leaves these captions empty.
        if (IsGUID(MasterParentProject_Nr())) {
            const QString P = MasterParentProject_Nr();
            ProjectName = DataOpenSQLFieldValue(QStringLiteral("select projectname from projects where project_nr = ?"),
                                                QStringLiteral("projectname"), QString(), {P}).toString();
            const QString Client = DataOpenSQLFieldValue(
                QStringLiteral("select c.client_nr from clients c,projects p where p.project_nr = ? and c.client_nr = "
                               "p.client_nr"),
                QStringLiteral("client_nr"), QString(), {P}).toString();
            ClientCaption = GetClientCaption(Client, true);
            ProjectNumber = DataOpenSQLFieldValue(
                QStringLiteral("select p.projectnumber from projects p where p.project_nr = ? "),
                QStringLiteral("projectnumber"), QString(), {P}).toString();
        } else if (IsGUID(MasterClient_Nr())) {
            ClientCaption = GetClientCaption(MasterClient_Nr(), true);
        }
        if (IsGUID(User_Nr()))
            UserCaption = GetUserCaption(User_Nr(), false);
        Data = DataOpenSQL(SQL, Params);
        if (!Data)
            return false;
        Report = CreateBaseReport(window(), Options.reporttitle, Options.templatename, ClientCaption, ProjectName,
                                  UserCaption, {}, {}, {}, Options.showheader, Options.orientation,
                                  Options.showsignaturefield, ProjectNumber, Data.get());
        TfrxReportPage* Page = GetReportPage(Report.get());
        TfrxBand* Head = AddColumnHeaderBand(Page, 1.05);
        TfrxGroupHeader* GhClient = AddGroupHeaderBand(Page, QStringLiteral("<sqlquery.\"clientname\">"), true, 0.8, 3);
        GhClient->Name = QStringLiteral("ghClient");
        GhClient->KeepChild = true;
        GhClient->OnBeforePrint = QStringLiteral("GroupHeaderOnBeforePrint");
        TfrxMemoView* ClientMemo = AddBandMemo(
            GhClient,
            QStringLiteral("[sqlquery.\"clientname\"] [IIF(<sqlquery.\"clientid\">=0,'','['+inttostr(<sqlquery.\"clientid\">)+ '] ')]"),
            haLeft, 0, 0.1, 0, baWidth, 2, {}, 1, 11, true);
        ClientMemo->Name = QStringLiteral("memClient");
        TfrxGroupHeader* GhMain = AddGroupHeaderBand(Page, QStringLiteral("<sqlquery.\"parent_project_nr\">"), true, 0.8, 4);
        GhMain->Name = QStringLiteral("ghMainProject");
        GhMain->OnBeforePrint = QStringLiteral("GroupHeaderOnBeforePrint");
        AddBandMemo(GhMain, QStringLiteral("[sqlquery.\"mainprojectname\"]"), haLeft, 0, 0.1, 0, baWidth, 2, {}, 1, 11,
                    true);
        TfrxDataBand* MD = AddMasterDataBand(Report.get(), Page, QStringLiteral("sqlquery"), QString(), 5, 0.5,
                                             Data.get(), QStringLiteral("MasterData"));
        MD->Font.Size = 9;
        MD->Stretched = true;
        MD->OnBeforePrint = QStringLiteral("MasterDataOnBeforePrint");
        TfrxBand* Footer = AddGroupFooterBand(Page, false, 0.6, 6);

        // Describes one optional report column. TreeColumn is the number of the matching column in
        // the tree and decides whether it prints at all; it is also used below to pick formats and
        // handlers, so it must follow the tree's numbering.
        struct TCol {
            const char* Header;
            QString Data;
            double Width;
            const char* Name;
            int TreeColumn;
            TfrxHAlign Align;
        };
        // The two minutes columns have no data expression, because their text is set while
        // printing. The name column is not listed here since it is always shown and takes the
        // remaining width.
        const std::vector<TCol> All = {
            {"Projektnr.", QStringLiteral("[sqlquery.\"projectnumber\"]"), 2.1, "dblbProjectnumber", 2, haCenter},
            {"Fortschritt", QStringLiteral("[<sqlquery.\"progress\">]"), 2.1, "dblbFortschritt", 7, haLeft},
            {"Status", QStringLiteral("[sqlquery.\"state\"]"), 2.5, "dblbStatus", 3, haLeft},
            {"Start", QStringLiteral("[sqlquery.\"StartDate\"]"), 2.1, "dblbStart", 5, haLeft},
            {"Ende", QStringLiteral("[sqlquery.\"EndDate\"]"), 2.1, "dblbEnde", 6, haLeft},
            {"Geschätzt", QString(), 2.1, "dblbMinutesEstimated", 10, haRight},
            {"Zeit benötigt", QString(), 2.5, "dblbMinutesNeeded", 9, haRight},
        };
        // Holds pointers into All, which is constant and therefore never moves its elements. The
        // order of All is the order on the page.
        std::vector<const TCol*> Shown;
        double Others = 0;
        for (const TCol& C : All)
            if (Header()->ColumnVisible(C.TreeColumn)) {
                Shown.push_back(&C);
                Others += C.Width;
            }
        const double PageCm = Page->ContentWidth() / ReportUnitsPerCm;
        // The project name gets what the other columns leave, but at least 3. With all seven
        // columns shown they take 15.5, so a content width of 27.7 leaves 12.2 for the name; a
        // content width of 17 would leave 1.5, and 3 is used instead.
        const double NameWidth = qMax(3.0, PageCm - Others);
        TfrxMemoView* H = AddColumnHeaderMemo(Head, QStringLiteral("Projektname"), haLeft, NameWidth, 0, baNone, 2,
                                              ftTop | ftBottom);
        H->Style = QStringLiteral("colheaderleft");
        TfrxMemoView* Name = AddDataMemo(MD, QStringLiteral("[sqlquery.\"projectname\"]"), haLeft, NameWidth, 0, baNone,
                                         2, {}, 0, false, 9);
        Name->Name = QStringLiteral("dblbProjectname");
        Name->OnBeforePrint = QStringLiteral("dblbProjectnameOnBeforePrint");
        Name->StretchMode = smMaxHeight;
        double Left = NameWidth;
        bool NeededShown = false;
        double NeededLeft = 0;
        for (const TCol* C : Shown) {
            TfrxMemoView* HM = AddColumnHeaderMemo(Head, QString::fromUtf8(C->Header), C->Align, C->Width,
                                                   Left * ReportUnitsPerCm, baNone, 2, ftTop | ftBottom);
            // Column 7 is the progress, and its format turns 40 into "40%".
            TfrxMemoView* DM = AddDataMemo(MD, C->Data, C->Align, C->Width, Left, baNone, 2,
                                           C->TreeColumn == 7 ? QStringLiteral("%d%%") : QString(), 0, false, 9);
            DM->Name = QLatin1String(C->Name);
            // Zeros stay visible for the status, where 0 is a value of its own, and for the two
            // minutes columns. The other columns print nothing for 0.
            DM->HideZeros = C->TreeColumn != 3 && C->TreeColumn != 9 && C->TreeColumn != 10;
            DM->StretchMode = smMaxHeight;
            DM->OnBeforePrint = C->TreeColumn == 3 ? QStringLiteral("dblbStatusOnBeforePrint")
                                                   : QStringLiteral("MemoOnBeforePrint");
            // Remembers where the minutes column starts, because the subtotal in the group footer
            // is aligned to it. It is the last entry of All, which is why it gets the style for
            // the right end of the header.
            if (C->TreeColumn == 9) {
                HM->Style = QStringLiteral("colheaderright");
                NeededShown = true;
                NeededLeft = Left;
            }
            Left += C->Width;
        }
        TfrxMemoView* Dummy = AddColumnHeaderMemo(Head, QString(), haLeft, 1, 0, baNone, 2, {});
        Dummy->Name = QStringLiteral("memoDummy");
        Dummy->Visible = false;
        TfrxMemoView* Sub = nullptr;
        if (NeededShown) {
            // Right-aligned under the minutes column, up to its right edge.
            const double W = qMin(6.0, NeededLeft + 2.5);
            Sub = AddBandMemo(Footer, QString(), haRight, W, 0.05, NeededLeft + 2.5 - W, baNone, 2, {}, 1, 9, false);
            Sub->Name = QStringLiteral("memoZwischensumme");
            Sub->VAlign = vaCenter;
            Sub->Frame.Typ = ftTop;
            Sub->Frame.Style = fsDouble;
            Sub->OnBeforePrint = QStringLiteral("memoZwischensummeOnBeforePrint");
        }

        // The tree can show either the minutes of the whole project or those per user, and the
        // printed times have to come from the same field that the tree option selects.
        RegisterProjectListHandlers(*Report, HasOptionExt(klpoShowUsers) ? QStringLiteral("minutesneededuser")
                                                                         : QStringLiteral("minutesneeded"));
    }
    QStringList Name;
    if (!ClientCaption.isEmpty()) Name << ClientCaption;
    if (!ProjectName.isEmpty()) Name << ProjectName;
    if (!UserCaption.isEmpty()) Name << UserCaption;
    // The project list has no date range, so the proposal consists only of the captions that are
    // present, joined by underscores and ending with one. With no caption at all it stays empty.
    return ShowPrintDialog(window(), Report.get(), QString(), Name.isEmpty() ? QString() : Name.join(QLatin1Char('_')) + QLatin1Char('_'));
}

} // namespace kl
