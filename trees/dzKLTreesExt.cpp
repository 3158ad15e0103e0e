#include "trees/dzKLTreesExt.h"

#include "timing/FormUserEdit.h"
#include "trees/FormHistoryEdit.h"

#include "base/dzDb.h"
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

struct Wait {
    Wait() { BeginWait(); }
    ~Wait() { EndWait(); }
};

// SQL narrowed to Keys ("(<column> = ?) OR …" in front, its values first).
void NarrowTo(QString& SQL, QVariantList& Params, const QString& Column, const QStringList& Keys)
{
    QStringList Parts;
    for (int i = 0; i < Keys.size(); ++i)
        Parts << QStringLiteral(" (") + Column + QStringLiteral(" = ?) ");
    SQL = AddWhereCondition(SQL, Parts.join(QStringLiteral(" OR ")));
    QVariantList Values;
    for (const QString& K : Keys)
        Values << K;
    Params = Values + Params;
}

bool IsBlank(const TfrxValue& V) { return V.IsNull() || V.ToString().trimmed().isEmpty(); }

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

const char* const RightNewClient = "{A894C07D-2741-4709-9FBE-A256DFC8F11E}";
const char* const RightEditClient = "{5FF26B89-8EB9-4C30-BB62-4F83A2D18EB7};{A894C07D-2741-4709-9FBE-A256DFC8F11E}";

} // namespace

TdzKLTreeUsersExt::TdzKLTreeUsersExt(QWidget* Parent) : TdzKLTreeUsers(Parent)
{
    OnActionNewClicked = [this](QObject*, QString& guid_nr, bool& reread) {
        reread = ShowUserEdit(window(), QString(), QString());
        guid_nr.clear();
    };
    OnActionEditClicked = [this](QObject*, QString& guid_nr, bool& reread) {
        reread = !guid_nr.isEmpty() && !RESTMode && ShowUserEdit(window(), guid_nr, QString());
    };
}

QString TdzKLTreeUsersExt::FilterLine() const
{
    QStringList Parts;
    if (!FilterText.isEmpty())
        Parts << QStringLiteral("Name") + QStringLiteral(" = %1").arg(FilterText);
    if (FilterState == klfsuInactive)
        Parts << QStringLiteral("nur inaktive");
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

bool TdzKLTreeUsersExt::Print(const QString& guid_nr, bool Preview)
{
    Q_UNUSED(guid_nr);
    Q_UNUSED(Preview);
    if (!CheckReportDataset(SQL_data))
        return false;
    QString SQL;
    QVariantList Params;
    BuildSQL(SQL, Params);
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

    std::unique_ptr<TfrxReport> Report;
    std::unique_ptr<TDataSet> Data;
    {
        Wait W;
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
        Name->Name = QStringLiteral("memName");
        Name->OnBeforePrint = QStringLiteral("memNameOnBeforePrint");
        auto Pair = [&](const QString& Label, const QString& Field, double Top, double Left, const char* LabelName,
                        const char* ValueName, bool HideZeros) {
            TfrxMemoView* L = AddBandMemo(MD, Label, haLeft, 3.2, Top, Left, baNone, 2, {}, 0, 9, false);
            TfrxMemoView* V = AddBandMemo(MD, QStringLiteral("[sqlquery.\"") + Field + QStringLiteral("\"]"), haLeft,
                                          5, Top, Left + 3.2, baNone, 2, {}, 0, 9, false);
            V->HideZeros = HideZeros;
            if (LabelName) {
                L->Name = QLatin1String(LabelName);
                V->Name = QLatin1String(ValueName);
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
    OnActionNewClicked = [this](QObject*, QString& guid_nr, bool& reread) {
        guid_nr.clear();
        reread = ShowClientEditHook && ShowClientEditHook(window(), guid_nr, false);
    };
    OnActionEditClicked = [this](QObject*, QString& guid_nr, bool& reread) {
        reread = !guid_nr.isEmpty() && !RESTMode && ShowClientEditHook && ShowClientEditHook(window(), guid_nr, false);
    };
}

bool TdzKLTreeClientsExt::ExecuteActionNew(QString& guid_nr)
{
    return HasRight(QString::fromLatin1(RightNewClient)) && TdzKLTreeClients::ExecuteActionNew(guid_nr);
}

bool TdzKLTreeClientsExt::ExecuteActionEdit(const QString& guid_nr)
{
    return HasRight(QString::fromLatin1(RightEditClient)) && TdzKLTreeClients::ExecuteActionEdit(guid_nr);
}

bool TdzKLTreeClientsExt::Print(const QString& guid_nr, bool Preview)
{
    Q_UNUSED(guid_nr);
    Q_UNUSED(Preview);
    return Print(QString());
}

bool TdzKLTreeClientsExt::Print(const QString& filtername)
{
    if (!CheckReportDataset(SQL_data))
        return false;
    QString SQL;
    QVariantList Params;
    BuildSQL(SQL, Params);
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
        Wait W;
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
        const double Widths[] = {3.5, 5, 5.5, 4.5, 3.5, 5.5};
        const QStringList Captions = {QStringLiteral("Adressart"), QStringLiteral("Kontakt"), QStringLiteral("Adresse"),
                                      QStringLiteral("Telefonnummer"), QStringLiteral("Faxnummer"), QStringLiteral("E-Mail")};
        double Left = 0;
        for (int i = 0; i < 6; ++i) {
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
        const bool HasState = TableHasField(QStringLiteral("contacts"), QStringLiteral("state"));
        auto F = [](const char* Field) { return QStringLiteral("[sqlcontacts.\"") + QLatin1String(Field) + QStringLiteral("\"]"); };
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
            const int Type = int(R.Calc(QStringLiteral("<sqlcontacts.\"contacttype\">")).ToInt());
            if (Type >= 0 && Type <= 6)
                static_cast<TfrxMemoView&>(Sender).Text = ContactTypeNames[Type] + QStringLiteral(":");
        });
        // Empty address lines leave no gap.
        Report->RegisterHandler(QStringLiteral("memAddressOnBeforePrint"), [HasState](TfrxReport& R, TfrxComponent& Sender) {
            auto V = [&R](const char* Field) {
                return R.Calc(QStringLiteral("<sqlcontacts.\"") + QLatin1String(Field) + QStringLiteral("\">")).ToString().trimmed();
            };
            QStringList Lines;
            for (const QString& L : {V("address1"), V("address2"), (V("zip") + QStringLiteral(" ") + V("city")).trimmed(),
                                     HasState ? V("state") : QString(), V("country")})
                if (!L.isEmpty())
                    Lines << L;
            auto& M = static_cast<TfrxMemoView&>(Sender);
            M.AllowExpressions = false;
            M.Text = Lines.join(QLatin1Char('\n'));
        });
    }
    return ShowPrintDialog(window(), Report.get(), Options.reporttitle, FileNameProposal(Options.reporttitle, 0, 0));
}

// ---------------------------------------------------------------- history

TdzKLTreeHistoryExt::TdzKLTreeHistoryExt(QWidget* Parent) : TdzKLTreeHistory(Parent) {}

bool TdzKLTreeHistoryExt::ExecuteActionEdit(const QString& guid_nr)
{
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
    const THistoryRec* R = SelectedData();
    const QString Project = R ? R->Project_Nr : MasterProject_Nr();
    const TDateTime When = R ? R->itemdate : Now();
    QString Text;
    if (!ShowHistoryEdit(window(), QString(), Project, acpNone, true, QString(), Text, When))
        return false;
    Read(guid_nr);
    return true;
}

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
        Wait W;
        const QString Client = MasterClient_Nr(), Project = MasterProject_Nr();
        if (!Client.isEmpty())
            ClientName = SelectSingleValue(QStringLiteral("select clientname from clients where client_nr = ?"),
                                           QStringLiteral("clientname"), QString(), {Client})
                             .toString();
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
        GetDateRangeText(false, Options.daterangedisplaymode, Range, FilterDateFrom, FilterDateTill);
        GetDateRangeText(true, Options.daterangedisplaymode, RangeForFile, FilterDateFrom, FilterDateTill);
        // The statement of the last read, with the filters as they are now.
        QVariantList Params;
        const QString SQL = BuildSQL(QString(), Params);
        Data = DataOpenSQL(SQL, Params);
        if (!Data)
            return false;
        Report = CreateBaseReport(window(), Options.reporttitle, Options.templatename, ClientName, ProjectCaption,
                                  UserCaption, {}, Range, {}, Options.showheader, Options.orientation,
                                  Options.showsignaturefield, ProjectNumber, Data.get());
        TfrxReportPage* Page = GetReportPage(Report.get());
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
        const QString Bullet = Configuration && Configuration->HistoryShowTime
            ? QStringLiteral("[iif(frac(<sqlquery.\"itemdate\">)=0,'•', FormatDateTime(") + ReportStringLiteral(ShortTimeFormatText)
                  + QStringLiteral(", <sqlquery.\"itemdate\">))]")
            : QStringLiteral("•");
        TfrxMemoView* B = AddBandMemo(MD, Bullet, haLeft, 2, 0.1, 0, baNone, 2, {}, 0, 9, false);
        B->Name = QStringLiteral("memBullet");
        TfrxMemoView* Line = AddBandMemo(MD, QString(), haLeft, 15.9, 0.1, 2.1, baNone, 2, {}, 1, 9, false);
        Line->Name = QStringLiteral("memProject");
        Line->OnBeforePrint = QStringLiteral("memProjectOnBeforePrint");
        const QString ReportClient = ClientName;
        Report->RegisterHandler(QStringLiteral("memProjectOnBeforePrint"), [ReportClient](TfrxReport& R, TfrxComponent& Sender) {
            auto V = [&R](const char* Field) {
                return R.Calc(QStringLiteral("<sqlquery.\"") + QLatin1String(Field) + QStringLiteral("\">")).ToString();
            };
            const QString Client = V("clientname"), Main = V("mainprojectname"), Name = V("projectname");
            QString Text;
            if (!Client.isEmpty() && Client != ReportClient)
                Text = Client + QStringLiteral(" » ");
            Text += Main;
            if (!Name.isEmpty() && Name != Main)
                Text += QStringLiteral(" » ") + Name;
            auto& M = static_cast<TfrxMemoView&>(Sender);
            M.AllowExpressions = false;
            M.Text = Text;
        });
        TfrxMemoView* Body = AddBandMemo(MD, QStringLiteral("[sqlquery.\"text\"]"), haLeft, 15.9, 0.6, 2.1, baNone, 2, {},
                                         0, 8, false);
        Body->Name = QStringLiteral("memText");
        Body->StretchMode = smActualHeight;
        Body->Clipped = false;
        if (FilterUser_Nr.isEmpty()) {
            TfrxMemoView* U = AddBandMemo(MD, QStringLiteral("([<sqlquery.\"username\">])"), haLeft, 10, 1.1, 2.1, baNone,
                                          2, {}, 0, 7, false);
            U->Name = QStringLiteral("memUser");
        }
    }
    QString FileName;
    for (const QString& Part : {ClientName, ProjectCaption, UserCaption})
        if (!Part.isEmpty())
            FileName += Part + QStringLiteral("_");
    FileName += RangeForFile;
    return ShowPrintDialog(window(), Report.get(), QString(), FileName);
}

} // namespace kl
