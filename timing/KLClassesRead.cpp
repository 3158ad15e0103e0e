// Loading the project list, the time sums, the cost of minutes and the
// project lists of the pickers.
#include "timing/KLClasses.h"

#include "timing/KLEngineSQL.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QDateTime>
#include <QHash>

namespace kl {

namespace {

// The fields of one row of the project query, looked up once per load.
struct TProjectFields {
    // The pointers belong to the dataset and hold as long as it is open. One is null when the
    // query does not return that column, which is why they are read through the helpers below.
    TField *Name, *Verantwortlicher, *Creator, *Nr, *Parent, *Type, *ClientName, *ClientNr, *ClientActive,
        *ClientId, *Number, *Comment, *Priority, *Start, *End, *Started, *Finished, *TimeActivated, *Timeaccount,
        *Minutes, *Estimated, *Progress, *Submenu, *Team, *Blinking, *Accountmode, *Archived, *State, *NoIdle,
        *Icon, *Shortcut, *MenuItem, *ProgressMode, *HistoryMode, *HistoryText, *TimestampMode, *TimestampText,
        *PriceFrom, *BillingUnit, *BillingUnitMP, *Price, *Flatrate, *Round, *RoundMP, *Threshold, *ThresholdMP,
        *Order, *NProgress, *NState, *NQuick, *NProgressR, *NStateR, *NQuickR, *NProgressT, *NStateT, *NQuickT;

    explicit TProjectFields(const TDataSet& D)
    {
        auto F = [&](const char* N) { return D.FindField(QString::fromLatin1(N)); };
        Name = F("ProjectName"); Verantwortlicher = F("User_Nr"); Creator = F("creator_nr");
        Nr = F("Project_Nr"); Parent = F("Parent_Project_Nr"); Type = F("Projecttype_Nr");
        ClientName = F("clientname"); ClientNr = F("Client_Nr"); ClientActive = F("ClientActive");
        ClientId = F("ClientID"); Number = F("projectnumber"); Comment = F("Comment"); Priority = F("Priority");
        Start = F("Startdate"); End = F("Enddate"); Started = F("DateStarted"); Finished = F("DateFinished");
        TimeActivated = F("TimeActivated"); Timeaccount = F("timeaccount"); Minutes = F("MinutesNeeded");
        Estimated = F("MinutesEstimated"); Progress = F("Progress"); Submenu = F("Submenu");
        Team = F("Teamproject"); Blinking = F("Blinking"); Accountmode = F("Accountmode");
        Archived = F("Archived"); State = F("State"); NoIdle = F("NoIdlePause"); Icon = F("icon");
        Shortcut = F("Shortcut"); MenuItem = F("MenuItem"); ProgressMode = F("ProgressMode");
        HistoryMode = F("AddHistoryMode"); HistoryText = F("AddHistoryText");
        TimestampMode = F("AddTimestampMode"); TimestampText = F("AddTimestampText");
        // Names ending in MP are aliases for columns of the joined main project row, pp.
        PriceFrom = F("GetPriceFrom"); BillingUnit = F("BillingUnit"); BillingUnitMP = F("BillingUnitMP");
        Price = F("PricePerBillingUnit"); Flatrate = F("FlatratePrice"); Round = F("Fulltimestampmode");
        RoundMP = F("FulltimestampmodeMP"); Threshold = F("FulltimestampThreshold");
        ThresholdMP = F("FulltimestampThresholdMP"); Order = F("subprojectorder");
        NProgress = F("NotifyOnProgress"); NState = F("NotifyOnStateChange"); NQuick = F("NotifyOnQuickReport");
        NProgressR = F("NotifyOnProgressRecepients"); NStateR = F("NotifyOnStateChangeRecepients");
        NQuickR = F("NotifyOnQuickReportRecepients"); NProgressT = F("NotifyOnProgressText");
        NStateT = F("NotifyOnStateChangeText"); NQuickT = F("NotifyOnQuickReportText");
    }
};

QString Str(TField* F) { return F ? F->AsString() : QString(); }
// A column that is absent and a NULL both give 0, so the load needs no tests of its own. Dt and
// Curr follow the same rule, with 0 standing for "no date".
int Int(TField* F) { return F && !F->IsNull() ? F->AsInteger() : 0; }
bool Bool(TField* F) { return Int(F) != 0; }
TDateTime Dt(TField* F) { return F && !F->IsNull() ? F->AsDateTime() : 0; }
Currency Curr(TField* F) { return F && !F->IsNull() ? F->AsCurrency() : Currency(); }

} // namespace

bool TProjectList::ReadProjects(bool all, const QString& FilterUser_Nr, bool ArchivedOnly)
{
    try {
        // The keys are kept because Clear releases the project objects; after the load the same
        // projects are looked up again by key.
        const QString ActiveKey = FActiveProject ? FActiveProject->Project_Nr : QString();
        const QString SelectedKey = SelectedProject ? SelectedProject->Project_Nr : QString();
        // The held project is released with the items (as the end of the load does anyway).
        SetActiveProjectOnHold(nullptr);
        LastActiveProject = nullptr;
        Clear();
        // A full read also takes up what others changed.
        FDaySums = TDaySums();
        cl->ReadClients(false);

        QHash<QString, QString> UserNames;
        {
            // Reads the names once into a hash, so the loop over the projects needs no query per
            // row. The block closes this dataset before the project query opens.
            auto U = engine::Open(QStringLiteral("select user_nr,shortcut, ")
                                  + SQLConcat({QStringLiteral("firstname"), QStringLiteral("' '"), QStringLiteral("lastname")})
                                  + QStringLiteral(" as name from users"));
            TField* Nr = U->FieldByName(QStringLiteral("user_nr"));
            TField* Name = U->FieldByName(QStringLiteral("name"));
            for (U->First(); !U->Eof(); U->Next())
                UserNames.insert(Nr->AsString(), Name->AsString());
        }

        const QString NoClient = NumberedGUID(1);
        QString FilterUser = FilterUser_Nr;
        QString SQL;
        QVariantList P;
        // Projects of inactive clients are left out, while those under the "no client" key stay.
        // Despite the LEFT JOIN a project without a matching clients row falls out, since both
        // comparisons are then NULL.
        const QString ClientCond = QStringLiteral(" and (c.active <> 0 or c.client_nr = ?) ");
        // With ArchivedOnly set the condition is simply dropped, so archived and unarchived
        // projects both come.
        const QString ArchiveCond = ArchivedOnly ? QString() : QStringLiteral(" and p.archived is null ");
        if (all) {
            SQL = QStringLiteral("SELECT p.*,pp.projectname as mainprojectname, pp.billingunit as billingunitMP, pt.icon,c.clientname, c.clientid, c.active  as ClientActive , pp.fulltimestampmode as fulltimestampmodeMP, pp.fulltimestampthreshold as fulltimestampthresholdMP  FROM projects p  INNER JOIN projects pp ON p.parent_project_nr = pp.Project_Nr  INNER JOIN projecttypes pt ON p.projecttype_nr = pt.projecttype_nr  LEFT JOIN clients c ON p.client_nr = c.client_nr  WHERE p.storniert is null ")
                + ClientCond + ArchiveCond;
            P << NoClient;
            // A user who is not an administrator sees team projects and those they created.
            if (!FUserIsAdmin) {
                SQL += QStringLiteral(" and (p.teamproject <> 0 or p.creator_nr = ?) ");
                P << FUser_Nr;
            }
            if (FUserIsAdmin && !FilterUser_Nr.isEmpty()) {
                // Takes projects the chosen user is responsible for as well as those in that
                // user's own list, hence the same key twice.
                SQL += QStringLiteral(" and ((p.user_nr = ?) or (p.project_nr in (select project_nr from userprojects where user_nr = ? and storniert is null) ))");
                P << FilterUser_Nr << FilterUser_Nr;
            }
        } else {
            // The user's own list ignores the filter passed in and takes minutes, shortcut, menu
            // flag and activation time from userprojects.
            FilterUser = FUser_Nr;
            SQL = QStringLiteral("SELECT up.MenuItem as Menuitem, up.TimeActivated as TimeActivated, up.MinutesNeeded as MinutesNeeded, up.Shortcut as Shortcut,  pt.icon,  pp.projectname as mainprojectname, pp.billingunit as billingunitMP, c.clientname, c.clientid, c.active as ClientActive,  pp.fulltimestampmode as fulltimestampmodeMP, pp.fulltimestampthreshold as fulltimestampthresholdMP,  p.*  FROM projects p  INNER JOIN userprojects up ON p.Project_Nr = up.project_nr  INNER JOIN projects pp ON p.parent_project_nr = pp.Project_Nr  INNER JOIN projecttypes pt ON p.projecttype_nr = pt.projecttype_nr  LEFT JOIN clients c ON p.client_nr = c.client_nr  WHERE p.storniert is null and up.storniert is null ")
                + ClientCond + ArchiveCond;
            SQL = AddWhereCondition(SQL, QStringLiteral("up.user_nr = ? "));
            // The condition comes first after WHERE, so its value does too.
            P << FUser_Nr << NoClient;
        }
        // Groups by client and then by main project, with subprojects in their stored order. The
        // project key comes last, so equal names and orders still give the same sequence on every
        // load.
        SQL = ReplaceOrderBy(SQL, SQLNameOrder("c.clientname") + QStringLiteral(", c.client_nr, c.clientid, ")
                                  + SQLNameOrder("pp.projectname") + QStringLiteral(", p.parent_project_nr, p.subprojectorder, p.project_nr "));
        const QString ItemUser = FilterUser.isEmpty() ? FUser_Nr : FilterUser;

        auto D = engine::Open(SQL, P);
        const TProjectFields F(*D);
        // One test stands for the whole set of rounding columns. Without them the project's
        // rounding and threshold keep their initial values.
        const bool HasRounding = F.Round != nullptr;
        const QString Unknown = QStringLiteral("<unbekannter Mitarbeiter>");
        FItems.reserve(size_t(D->RecordCount()));
        for (D->First(); !D->Eof(); D->Next()) {
            TProject* Pr = AddProject(Str(F.Name));
            Pr->User_Nr = ItemUser;
            Pr->Verantwortlicher_Nr = Str(F.Verantwortlicher);
            // The test for an empty key keeps a project without a responsible person from being
            // credited to a session without a user.
            if (Pr->Verantwortlicher_Nr == FUser_Nr && !FUser_Nr.isEmpty())
                Pr->Verantwortlicher = CurrentUserName;
            else
                Pr->Verantwortlicher = UserNames.value(Pr->Verantwortlicher_Nr, Unknown);
            Pr->Creator_Nr = Str(F.Creator);
            Pr->Project_Nr = Str(F.Nr);
            Pr->Parent_Project_Nr = Str(F.Parent);
            Pr->FProjecttype_Nr = Str(F.Type);
            const QString Client = Str(F.ClientNr);
            if (!Client.isEmpty() && Client.compare(NoClient, Qt::CaseInsensitive) != 0) {
                Pr->Clientname = Str(F.ClientName);
                Pr->FClient_Nr = Client;
                Pr->ClientActive = Bool(F.ClientActive);
                Pr->Clientnumber = Int(F.ClientId);
            } else {
                Pr->Clientname.clear();
                Pr->FClient_Nr.clear();
                // A project without a client counts as belonging to an active one, so a test on
                // ClientActive does not hide it.
                Pr->ClientActive = true;
                Pr->Clientnumber = 0;
            }
            Pr->Projectnumber = Str(F.Number);
            Pr->Description = Str(F.Comment);
            Pr->Priority = Int(F.Priority);
            Pr->StartDate = Dt(F.Start);
            Pr->EndDate = Dt(F.End);
            Pr->DateStarted = Dt(F.Started);
            Pr->DateFinished = Dt(F.Finished);
            Pr->TimeActivated = Dt(F.TimeActivated);
            Pr->Timeaccount = Bool(F.Timeaccount);
            // Just time accounts carry minutes and estimates after a load; the others start at 0,
            // and a negative stored value becomes 0. ProjektSumme relies on these values when it
            // adds up a family.
            Pr->MinutesNeeded = Pr->Timeaccount ? std::max(0, Int(F.Minutes)) : 0;
            Pr->FMinutesEstimated = Pr->Timeaccount ? Int(F.Estimated) : 0;
            Pr->FProgress = Int(F.Progress);
            Pr->Submenu = Bool(F.Submenu);
            Pr->Teamproject = Bool(F.Team);
            Pr->Blinking = Bool(F.Blinking);
            Pr->Accountmode = TKLAccountMode(Int(F.Accountmode));
            Pr->FArchived = Dt(F.Archived);
            Pr->FState = TProjectState(Int(F.State));
            Pr->NoIdlePause = Bool(F.NoIdle);
            // Icon numbers start at 10: a stored 3 or a missing value becomes 10, while 14 stays
            // 14.
            Pr->Icon = std::max(10, Int(F.Icon));
            Pr->FShortcut = Int(F.Shortcut);
            // The same rule as in Refresh, so loading and refreshing show the same menu.
            Pr->FMenuItem = Pr->FState == psFinished ? false : Bool(F.MenuItem);
            Pr->FProgressMode = TProgressMode(Int(F.ProgressMode));
            Pr->FAddHistoryMode = TProjectHistorieMode(Int(F.HistoryMode));
            Pr->FAddHistoryText = Str(F.HistoryText);
            Pr->FAddTimestampMode = TProjectHistorieMode(Int(F.TimestampMode));
            Pr->FAddTimestampText = Str(F.TimestampText);
            Pr->GetPriceFrom = TKLGetPriceFromMode(Int(F.PriceFrom));
            // The main project's unit is used only together with its rounding, so without the
            // rounding columns the project keeps its own unit. Refresh decides the same way.
            const bool FromMain = Pr->GetPriceFrom == gpmMainProject && HasRounding;
            Pr->BillingUnit = FromMain ? Int(F.BillingUnitMP) : Int(F.BillingUnit);
            Pr->PricePerBillingUnit = Curr(F.Price);
            Pr->FlatratePrice = Curr(F.Flatrate);
            if (HasRounding) {
                Pr->Fulltimestampmode = TKLRoundMinutesMode(FromMain ? Int(F.RoundMP) : Int(F.Round));
                Pr->FulltimestampThreshold = FromMain ? Int(F.ThresholdMP) : Int(F.Threshold);
            }
            Pr->SubprojectOrder = Int(F.Order);
            // Makes 0 the mark of a main project: a main project stored with 2 becomes 0, a
            // subproject stored with 0 becomes 1. SetMenuItem and SetProjecttype_nr test for this
            // to tell the two apart.
            if (Pr->Project_Nr == Pr->Parent_Project_Nr)
                Pr->SubprojectOrder = 0;
            else if (Pr->SubprojectOrder == 0)
                Pr->SubprojectOrder = 1;
            Pr->NotifyOnProgress = Bool(F.NProgress);
            Pr->NotifyOnStateChange = Bool(F.NState);
            Pr->NotifyOnQuickreport = Bool(F.NQuick);
            Pr->NotifyOnProgressRecepients = Str(F.NProgressR);
            Pr->NotifyOnStateChangeRecepients = Str(F.NStateR);
            Pr->NotifyOnQuickReportRecepients = Str(F.NQuickR);
            Pr->NotifyOnProgressText = Str(F.NProgressT);
            Pr->NotifyOnStateChangeText = Str(F.NStateT);
            Pr->NotifyOnQuickReportText = Str(F.NQuickT);
        }
        // Ends the project query before the next one opens. The pointers in F are not valid from
        // here on.
        D.reset();

        // The recording state of the user's row.
        auto U = engine::Open(QStringLiteral("select ActiveProject_Nr, LastActiveProject_Nr, LastActiveTodo_Nr, ActiveTodo_Nr from users where user_Nr = ?"),
                              {FUser_Nr});
        if (!U->Eof()) {
            const QString Active = U->FieldByName(QStringLiteral("ActiveProject_Nr"))->AsString();
            const QString Last = U->FieldByName(QStringLiteral("LastActiveProject_Nr"))->AsString();
            const QString LastTodo = U->FieldByName(QStringLiteral("LastActiveTodo_Nr"))->AsString();
            const QString Todo = U->FieldByName(QStringLiteral("ActiveTodo_Nr"))->AsString();
            // The keys have been copied out, so the query can be closed before the calls below
            // work on the database themselves.
            U.reset();
            // SetActiveProject runs only if the stored key differs from the one active before the
            // load. For the same project it is enough to point to the new object, which avoids
            // switching to a project that was active already.
            if (Active.compare(ActiveKey, Qt::CaseInsensitive) != 0)
                SetActiveProject(FindByNr(Active));
            else
                FActiveProject = FindByNr(Active);
            LastActiveProject = FindByNr(Last);
            if (!Todo.isEmpty())
                SetActiveTodo_Nr(Todo);
            // Assigned after SetActiveTodo_Nr, so the stored value stands whatever that call does
            // to the field.
            LastActiveTodo_Nr = LastTodo;
        }
        SelectedProject = FindByNr(SelectedKey);
        SetActiveProjectOnHold(nullptr);
        return true;
    } catch (const std::exception&) {
        // The query has shown its error; the list stays as far as it got.
        return false;
    }
}

// ------------------------------------------------------------------ sums

int TProjectList::ProjektSumme(const QString& hauptprojekt_nr, bool inklParent) const
{
    // Adds up what is in memory, without a query, so projects left out by the load are not
    // counted. With 30 minutes on the main project and 60 and 45 below it, the result is 135 with
    // inklParent and 105 without.
    int Sum = 0;
    for (const auto& P : FItems)
        if (P->Parent_Project_Nr == hauptprojekt_nr && (inklParent || P->Project_Nr != hauptprojekt_nr))
            Sum += P->MinutesNeeded;
    return Sum;
}

// Leaves out the main project's own estimate, because Refresh stores this very sum there; counting
// it would make the total grow with each refresh.
int TProjectList::ProjektSummeEstimated(const QString& hauptprojekt_nr) const
{
    int Sum = 0;
    for (const auto& P : FItems)
        if (P->Parent_Project_Nr == hauptprojekt_nr && P->Project_Nr != hauptprojekt_nr)
            Sum += P->FMinutesEstimated;
    return Sum;
}

namespace {

// The statement must have the user as its first placeholder, followed by those for More. Its
// period runs from %from up to but not including %till.
int SumOver(const QString& SQL, const QString& Field, const QString& UserNr, TDateTime From, TDateTime Till,
            const QVariantList& More = {})
{
    QString S = SQL;
    QVariantList P{UserNr};
    P << More;
    engine::BindTokens(S, P, {{u"%from", engine::DateParam(From)}, {u"%till", engine::DateParam(Till)}});
    return engine::FieldInt(S, Field, P);
}

} // namespace

// Kept sums hold for one day, one user and one state of the time stamps. If any of these has
// changed, all are dropped together and read again when asked for; at midnight, for instance, Day
// no longer matches.
TProjectList::TDaySums& TProjectList::CurrentDaySums() const
{
    const TDateTime Today = Date();
    const quint64 Changes = StampsChangeCount();
    if (FDaySums.Day != Today || FDaySums.Changes != Changes || FDaySums.User_Nr != FUser_Nr) {
        FDaySums = TDaySums();
        FDaySums.Day = Today;
        FDaySums.Changes = Changes;
        FDaySums.User_Nr = FUser_Nr;
    }
    return FDaySums;
}

// Tests the kept sums against a given count and, unlike CurrentDaySums, does not throw them away.
bool TProjectList::DaySumsHoldAt(quint64 Changes) const
{
    return FDaySums.Changes == Changes && FDaySums.Day == Date() && FDaySums.User_Nr == FUser_Nr;
}

void TProjectList::KeepDaySumsOverNotice(quint64 Before)
{
    // Carries the sums over a single change that has already been booked into them. With Before at
    // 7 and the count now at 8 they are marked as valid for 8. At 9 something else changed too, so
    // the mark stays at 7 and CurrentDaySums discards them.
    if (DaySumsHoldAt(Before) && StampsChangeCount() == Before + 1)
        FDaySums.Changes = Before + 1;
}

void TProjectList::BookIntoDaySums(const TProject* p, TDateTime From, int Minutes)
{
    // The day as the sums' statements compare it: the bound values themselves.
    const QDateTime Start = engine::DateParam(From).toDateTime();
    // A stamp belongs to the day on which it starts; midnight at the end of the day already counts
    // as the next one.
    if (Start < engine::DateParam(FDaySums.Day).toDateTime() || Start >= engine::DateParam(FDaySums.Day + 1).toDateTime())
        return;
    const QString Key = p->Project_Nr.toUpper() + QLatin1Char('/') + FUser_Nr.toUpper();
    // Corrects only a sum that is already kept. One not yet read will include the new minutes when
    // its query runs, so creating it here would leave out the earlier ones.
    if (const auto It = FDaySums.ByProject.find(Key); It != FDaySums.ByProject.end())
        *It += Minutes;
    // Follows the condition accountmode > 0 in GesamtSummeTag, so projects that are not accounted
    // stay out of the total.
    if (FDaySums.Total && p->Accountmode > klamNone)
        *FDaySums.Total += Minutes;
}

int TProjectList::ProjektSummeTag(const QString& project_nr, const QString& user_nr) const
{
    TDaySums& Kept = CurrentDaySums();
    // Upper case makes the spelling of the keys irrelevant. BookIntoDaySums builds its key the
    // same way, and the two have to stay alike.
    const QString Key = project_nr.toUpper() + QLatin1Char('/') + user_nr.toUpper();
    if (const auto It = Kept.ByProject.constFind(Key); It != Kept.ByProject.constEnd())
        return *It;
    // Takes the day from the kept sums instead of asking for the date again, so the result is
    // filed under the day it was queried for even if midnight passes in between.
    const TDateTime Today = Kept.Day;
    const int Sum = SumOver(QStringLiteral("select sum(MinutesNeeded) as DaySum from times where storniert is null and user_nr = ? and project_nr = ? and FromTime >= %from and FromTime < %till"),
                            QStringLiteral("DaySum"), user_nr, Today, Today + 1, {project_nr});
    Kept.ByProject.insert(Key, Sum);
    return Sum;
}

int TProjectList::GesamtSummeTag() const
{
    TDaySums& Kept = CurrentDaySums();
    // Total is empty until first read, which sets a day with 0 minutes apart from one not yet
    // queried.
    if (!Kept.Total) {
        const TDateTime Today = Kept.Day;
        Kept.Total = SumOver(QStringLiteral("select sum(t.MinutesNeeded) as DaySum from times t, projects p where t.storniert is null and t.user_nr = ? and t.FromTime >= %from and t.FromTime < %till and t.project_nr = p.project_nr and p.accountmode > 0"),
                             QStringLiteral("DaySum"), FUser_Nr, Today, Today + 1);
    }
    return *Kept.Total;
}

int TProjectList::GesamtSumme(TSummentyp modus) const
{
    const TDateTime Today = Date();
    // Till is the first day after the period, so stamps from the whole last day are included.
    // Nothing is kept here: even the day total is queried afresh, unlike in GesamtSummeTag.
    TDateTime From = Today, Till = Today + 1;
    switch (modus) {
    case stTag:
        break;
    case stWoche:
        From = MondayOfWeek(Today);
        // For a Wednesday the period runs from the Monday before it up to the following Monday,
        // which is excluded.
        Till = From + 7;
        break;
    case stMonat:
        From = EncodeDate(YearOf(Today), MonthOf(Today), 1);
        // The last day plus one also works across the year's end: December runs up to 1 January.
        Till = EncodeDate(YearOf(Today), MonthOf(Today), DaysOfMonth(YearOf(Today), MonthOf(Today))) + 1;
        break;
    case stJahr:
        From = EncodeDate(YearOf(Today), 1, 1);
        Till = EncodeDate(YearOf(Today), 12, 31) + 1;
        break;
    }
    return SumOver(QStringLiteral("select sum(t.MinutesNeeded) as Summe from times t, projects p where t.storniert is null and t.user_nr = ? and t.FromTime >= %from and t.FromTime < %till and t.project_nr = p.project_nr and p.accountmode > 0"),
                   QStringLiteral("Summe"), FUser_Nr, From, Till);
}

Currency TProjectList::BerechneKosten(int minuten, int Abrechnungseinheit, Currency PreisProEinheit, bool,
                                      TKLGetPriceFromMode GetPriceFrom, Currency PricePerBillingUnitBenutzer,
                                      int BillingUnitBenutzer, int AbrechnungsfaktorBenutzer,
                                      const QString& Parent_Project_Nr, TKLRoundMinutesMode Roundmode) const
{
    // Starts from the project's own terms, which stay in force when neither the main project nor
    // the user sets the price, or when the main project's row is not found.
    int Unit = Abrechnungseinheit;
    Currency Price = PreisProEinheit;
    int Factor = AbrechnungsfaktorBenutzer;
    if (GetPriceFrom == gpmMainProject && !Parent_Project_Nr.isEmpty()) {
        auto D = engine::Open(QStringLiteral("select BillingUnit,PricePerBillingUnit,AccountPartialBillingUnit,GetPriceFrom,Roundmode  from projects where project_nr = ?"),
                              {Parent_Project_Nr});
        if (!D->Eof()) {
            // The main project may itself refer to the user's price, so the lookup goes one step
            // further. The factor is then 100, as the user's price applies in full.
            if (D->FieldByName(QStringLiteral("GetPriceFrom"))->AsInteger() == gpmUser) {
                Unit = BillingUnitBenutzer;
                Price = PricePerBillingUnitBenutzer;
                Factor = 100;
            } else {
                Unit = D->FieldByName(QStringLiteral("BillingUnit"))->AsInteger();
                Price = D->FieldByName(QStringLiteral("PricePerBillingUnit"))->AsCurrency();
                Roundmode = TKLRoundMinutesMode(D->FieldByName(QStringLiteral("Roundmode"))->AsInteger());
            }
        }
    } else if (GetPriceFrom == gpmUser) {
        Unit = BillingUnitBenutzer;
        Price = PricePerBillingUnitBenutzer;
        Roundmode = rmmOff;
        Factor = 100;
    }
    // A factor of 0 counts as not set and means the full price.
    if (Factor == 0)
        Factor = 100;
    const int Minutes = RoundMinutes(minuten, Roundmode, Unit, 0);
    // Without a unit or a price there is no cost. This also keeps Div below from being zero.
    if (Unit <= 0 || Price <= Currency())
        return Currency();
    // minutes / unit × (factor / 100 × price), exactly in ten-thousandths.
    const __int128 Raw = __int128(Minutes) * Factor * Price.Raw();
    const __int128 Div = __int128(Unit) * 100;
    __int128 Q = Raw / Div;
    const __int128 R = Raw % Div;
    // Rounds halves away from zero. One minute at 100 per 60 gives 16666 with remainder 4000;
    // twice that reaches 6000, so the cost is 1.6667. The remainder has the sign of Raw, so
    // negative amounts are rounded alike.
    if (2 * (R < 0 ? -R : R) >= Div)
        Q += Raw < 0 ? -1 : 1;
    return Currency::FromRaw(qint64(Q));
}

// ------------------------------------------------------------------ picker lists

namespace {

QString PickerCaption(const TProject* P)
{
    const QString Main = P->MainProjectname();
    // A subproject "Shop" under "Website" for client "Nord" reads "Nord » Website » Shop". The
    // main project itself, or a subproject with the same name, shows that name once.
    QString C = !Main.isEmpty() && Main != P->Projectname() ? Main + QStringLiteral(" » ") + P->Projectname()
                                                            : P->Projectname();
    if (!P->Clientname.isEmpty())
        C = P->Clientname + QStringLiteral(" » ") + C;
    return C;
}

bool Offered(const TProject* P, const QString& client_nr, bool NurAktive)
{
    // Relies on the order of the states: whatever comes after psPaused is not offered.
    if (NurAktive && P->State() > psPaused)
        return false;
    // An empty key and the "no client" key both switch the client filter off. A project without a
    // client has an empty key after loading, so it does not match a real client.
    if (!client_nr.isEmpty() && client_nr.compare(NumberedGUID(1), Qt::CaseInsensitive) != 0
        && P->Client_Nr().compare(client_nr, Qt::CaseInsensitive) != 0)
        return false;
    return true;
}

} // namespace

void TProjectList::GetProjectlist(TStringList* sl, const QString& client_nr, bool NurAktive) const
{
    sl->Clear();
    // The entries hold plain pointers to the list's own projects, so they must not be used after
    // the list is cleared or read again.
    for (const auto& P : FItems)
        if (Offered(P.get(), client_nr, NurAktive))
            sl->AddObject(PickerCaption(P.get()), QVariant::fromValue(static_cast<void*>(P.get())));
}

void TProjectList::GetProjectlist(std::vector<TProjectListEntry>& Items, bool none, const QString& client_nr,
                                  bool NurAktive) const
{
    Items.clear();
    // The entry for no choice has a null project, so callers have to test the pointer before using
    // it.
    if (none)
        Items.push_back({QStringLiteral("< kein >"), -1, 0, nullptr});
    // Keeps the order of the list. Main projects get level 0 and subprojects level 1, so a picker
    // can indent them; the pointers are bound to the list's lifetime as above.
    for (const auto& P : FItems)
        if (Offered(P.get(), client_nr, NurAktive))
            Items.push_back({PickerCaption(P.get()), P->Icon, P->IsMainproject() ? 0 : 1, P.get()});
}

} // namespace kl
