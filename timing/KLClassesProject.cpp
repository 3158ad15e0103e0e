// TProject: the writers, Refresh, the counts of tasks and documents, the
// history append and the name, date and price helpers; AddHistoryEntry.
#include "timing/KLClasses.h"

#include "timing/KLEngineHooks.h"
#include "timing/KLEngineSQL.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "core/KLConfiguration.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "rtl/SysUtils.h"

namespace kl {

// Keeps one project's fields in memory in step with its rows in projects and userprojects. The
// setters return at once when the value is unchanged and otherwise write it to the database;
// Refresh goes the other way, reads the row and then works out minutes, counts and captions. A
// main project and its subprojects are tied by Parent_Project_Nr, and what concerns the whole
// family goes through ProjectList. That pointer may be null, and the code then falls back to the
// project's own values. AddHistoryEntry stands apart and needs no TProject, just a project key.
TProject::TProject(TProjectList*)
{
    Clear();
}

// Empties just these four texts. Keys, dates, minutes and modes keep their values, so this does
// not turn a used object back into a new one.
void TProject::Clear()
{
    FProjectName.clear();
    Description.clear();
    ToDo.clear();
    FMinutesString.clear();
}

int TProject::SubProjectCount() const
{
    return ProjectList ? ProjectList->SubProjectCount(Project_Nr) : 0;
}

void TProject::ItemChanged(TKLItemType itemtype, TKLItemChangedState itemstate, const QString& guid_nr,
                           const QString& Data)
{
    // The project's own handler takes precedence and the list's is then not called. With neither
    // handler set the change goes unreported.
    if (OnItemChanged)
        OnItemChanged(nullptr, itemtype, itemstate, guid_nr, Data);
    else if (ProjectList && ProjectList->OnItemChanged)
        ProjectList->ItemChanged(itemtype, itemstate, guid_nr, Data);
}

TProjectHistorieMode TProject::AddHistoryModeActual() const
{
    // hmUser is a reference to the user's setting, not a mode to act on, so callers ask here
    // instead of reading FAddHistoryMode. Without a Configuration it resolves to hmNone.
    if (FAddHistoryMode == hmUser)
        return Configuration ? TProjectHistorieMode(Configuration->AddHistoryMode) : hmNone;
    return FAddHistoryMode;
}

TProjectHistorieMode TProject::AddTimestampModeActual() const
{
    // Same resolution as for the history mode, but from its own setting, so a project can follow
    // the user for one and not for the other.
    if (FAddTimestampMode == hmUser)
        return Configuration ? TProjectHistorieMode(Configuration->AddTimestampMode) : hmNone;
    return FAddTimestampMode;
}

QString TProject::MainProjectname() const
{
    if (IsMainproject())
        return FProjectName;
    // A subproject finds its main project through the list. If there is no list or the main
    // project is not loaded, the name is empty, and PickerCaption then leaves that part out.
    const TProject* M = ProjectList ? ProjectList->FindByNr(Parent_Project_Nr) : nullptr;
    return M ? M->FProjectName : QString();
}

QString TProject::FullProjectname() const
{
    QString Text;
    FormatProjectCaption(Clientname, MainProjectname(), FProjectName, Text, 0, Projectnumber);
    return Text;
}

// ------------------------------------------------------------------ writers

void TProject::SetArchived(TDateTime x)
{
    if (SameDateTime(x, FArchived) || Project_Nr.isEmpty())
        return;
    // The condition takes in the project and the subprojects below it, so a main project is
    // archived together with its family. A date of 0 is written as NULL, because the queries
    // recognise an unarchived project by "archived is null". FArchived follows only when the
    // statement succeeded; the subprojects' objects in memory are not touched here.
    if (engine::Exec(QStringLiteral("update projects set archived = ?, lastchange = :utcnow where (parent_project_nr = ? or project_nr = ?) and storniert is null"),
                     {x == 0 ? QVariant() : engine::DateParam(x), Project_Nr, Project_Nr}))
        FArchived = x;
}

void TProject::SetMenuItem(bool v)
{
    if (v == FMenuItem)
        return;
    FMenuItem = v;
    const QString UserNr = ProjectList ? ProjectList->User_Nr() : User_Nr;
    // Max is 0 without a list, which leads into the first branch below. The other branch can
    // therefore use ProjectList without testing it.
    const int Max = ProjectList ? ProjectList->MaxTeilProjekt(Project_Nr, UserNr) : 0;
    const QString SQL = QStringLiteral("update userprojects set menuitem = ?, lastchange = :utcnow where project_nr = ? and user_nr = ? and storniert is null");
    // A subproject, or a main project with nothing below it, just writes its own userprojects row
    // and asks nothing.
    if (!IsMainproject() || SubprojectOrder > 0 || Max == 0) {
        engine::Exec(SQL, {int(v), Project_Nr, UserNr});
    } else if (Max > 0) {
        // Stays false unless the user agrees to switch the subprojects too, so afterwards it tells
        // whether other projects were changed along with this one.
        NeedsRefresh = false;
        if (AskYesNo(QStringLiteral("Wollen Sie auch alle Unterprojekte umschalten?"),
                     QStringLiteral("Unterprojekte umschalten"),
                     QStringLiteral("{30DFB992-4D7F-490F-8767-126A33ADD83C}"))) {
            BeginWait();
            for (int i = 0; i < ProjectList->Count(); ++i) {
                TProject* P = ProjectList->Items(i);
                // The recursive call on a subproject ends in the first branch above, so the
                // question is not repeated for each of them.
                if (P != this && P->Parent_Project_Nr == Project_Nr)
                    P->SetMenuItem(v);
            }
            EndWait();
            NeedsRefresh = true;
        }
        // The main project's own row is written whatever the answer was; the question concerns the
        // subprojects alone.
        engine::Exec(SQL, {int(v), Project_Nr, UserNr});
    }
}

void TProject::SetShortcut(int n)
{
    if (n == FShortcut)
        return;
    // A shortcut belongs to one loaded project at a time, while 0 means none and may be shared. If
    // A holds 3 and B is given 3, A is first set to 0, in memory and in its row, and then B takes
    // 3. The inner call passes 0 and skips this loop, so the recursion stops after one level.
    if (ProjectList && n != 0)
        for (int i = 0; i < ProjectList->Count(); ++i) {
            TProject* P = ProjectList->Items(i);
            if (P != this && P->FShortcut == n)
                P->SetShortcut(0);
        }
    FShortcut = n;
    engine::Exec(QStringLiteral("update userprojects set shortcut = ?, lastchange = :utcnow where project_nr = ? and user_nr = ? and storniert is null"),
                 {n, Project_Nr, User_Nr});
}

void TProject::SetProjectname(const QString& s)
{
    if (s == FProjectName)
        return;
    // The field changes before the statement runs and does not depend on its result, unlike
    // FArchived in SetArchived.
    FProjectName = s;
    engine::Exec(QStringLiteral("update projects set projectname = ?, lastchange = :utcnow where project_nr = ?"),
                 {s, Project_Nr});
}

void TProject::SetProjecttype_nr(const QString& t)
{
    if (t == FProjecttype_Nr)
        return;
    FProjecttype_Nr = t;
    engine::Exec(QStringLiteral("update projects set projecttype_nr = ?, LastChange = :utcnow where project_nr = ?"),
                 {t, Project_Nr});
    // SubProjectCount is 0 without a list, so a positive count also proves that ProjectList can be
    // used in the loop.
    if (SubprojectOrder == 0 && SubProjectCount() > 0
        && AskYesNo(QStringLiteral("Wollen Sie die Unterprojekte ebenfalls auf diesen Projekttyp setzen?"),
                    QStringLiteral("Unterprojekte setzen"))) {
        BeginWait();
        for (int i = 0; i < ProjectList->Count(); ++i) {
            TProject* P = ProjectList->Items(i);
            // SubprojectOrder > 0 matters for the recursion too: the call on such a project fails
            // the test for 0 above, so it writes its own type and asks no further question.
            if (P != this && P->Parent_Project_Nr == Project_Nr && P->User_Nr == User_Nr && P->SubprojectOrder > 0)
                P->SetProjecttype_nr(t);
        }
        EndWait();
    }
}

// ------------------------------------------------------------------ Refresh

void TProject::Refresh(bool all, bool RefreshTodosAndDocuments, bool RefreshParentProject)
{
    // With all set, or without a user, the row comes from projects alone and must not be archived;
    // otherwise the user's userprojects row is joined in. Its columns are listed before p.*, which
    // has menuitem, minutesneeded and shortcut as well. Keep that order, as the fields are read by
    // name below.
    std::unique_ptr<TADODataSet> D;
    if (all || User_Nr.isEmpty())
        D = engine::Open(QStringLiteral("SELECT p.*,pp.projectname as mainprojectname, pp.billingunit as billingunitMP, pt.icon , pp.fulltimestampmode as fulltimestampmodeMP, pp.fulltimestampthreshold as fulltimestampthresholdMP  FROM projects p, projects pp, projecttypes pt  WHERE p.storniert is null  and p.archived is null  AND p.parent_project_nr = pp.Project_Nr  AND p.projecttype_nr = pt.projecttype_nr  and p.project_nr = ?"),
                         {Project_Nr});
    else
        D = engine::Open(QStringLiteral("select up.menuItem as menuitem, up.timeactivated as timeactivated,up.minutesneeded as minutesneeded,up.shortcut as shortcut, p.*,pp.projectname as mainprojectname, pp.billingunit as billingunitMP , pp.fulltimestampmode as fulltimestampmodeMP, pp.fulltimestampthreshold as fulltimestampthresholdMP  from projects p, projects pp, userprojects up where p.storniert is null and up.storniert is null  and p.project_nr = up.project_nr  and p.parent_project_nr = pp.project_nr  and up.project_nr = ?  and up.user_nr = ?"),
                         {Project_Nr, User_Nr});
    // No row, for instance because the project was cancelled, leaves the object exactly as it was.
    if (D->Eof())
        return;
    // These helpers read through D, so none of them may be called after D.reset() further down.
    auto S = [&](const char* N) { return D->FieldByName(QString::fromLatin1(N))->AsString(); };
    auto I = [&](const char* N) { return D->FieldByName(QString::fromLatin1(N))->AsInteger(); };
    auto T = [&](const char* N) { return D->FieldByName(QString::fromLatin1(N))->AsDateTime(); };
    auto B = [&](const char* N) { return I(N) != 0; };
    FProjecttype_Nr = S("projecttype_nr");
    // The row's user_nr names the person responsible. User_Nr, which selects the userprojects row,
    // is left alone.
    Verantwortlicher_Nr = S("user_nr");
    Projectnumber = S("projectnumber");
    Description = S("comment");
    Priority = I("priority");
    StartDate = T("startdate");
    EndDate = T("enddate");
    DateStarted = T("datestarted");
    DateFinished = T("datefinished");
    TimeActivated = T("timeactivated");
    MinutesNeeded = I("minutesneeded");
    FMinutesEstimated = I("minutesestimated");
    FProgress = I("progress");
    FArchived = T("archived");
    // FindField gives null where the table lacks this column, and that counts as switched off.
    TField* Idle = D->FindField(QStringLiteral("NoIdlePause"));
    NoIdlePause = Idle && Idle->AsInteger() != 0;
    Blinking = B("blinking");
    Submenu = B("submenu");
    Timeaccount = B("timeaccount");
    Teamproject = B("teamproject");
    Accountmode = TKLAccountMode(I("accountmode"));
    const QString Client = S("client_Nr");
    // NumberedGUID(1) is the key stored for "no client", as CopyProjectRow writes it, so it is not
    // taken over as a real client.
    if (!Client.isEmpty() && Client.compare(NumberedGUID(1), Qt::CaseInsensitive) != 0)
        FClient_Nr = Client;
    FState = TProjectState(I("state"));
    FShortcut = I("shortcut");
    // A finished project stays out of the menu even if its row still has the flag set.
    FMenuItem = FState == psFinished ? false : B("menuitem");
    FProgressMode = TProgressMode(I("progressmode"));
    FAddHistoryMode = TProjectHistorieMode(I("addhistorymode"));
    FAddHistoryText = S("addhistorytext");
    GetPriceFrom = TKLGetPriceFromMode(I("getpricefrom"));
    BillingUnit = I("billingunit");
    PricePerBillingUnit = D->FieldByName(QStringLiteral("priceperbillingunit"))->AsCurrency();
    FlatratePrice = D->FieldByName(QStringLiteral("flatrateprice"))->AsCurrency();
    FAddTimestampMode = TProjectHistorieMode(I("addtimestampmode"));
    FAddTimestampText = S("addtimestamptext");
    if (D->FindField(QStringLiteral("Fulltimestampmode"))) {
        // A project priced through its main project also takes over that project's billing unit
        // and rounding, replacing the unit read above. With an own unit of 15 and 60 at the main
        // project, BillingUnit ends as 60. PricePerBillingUnit keeps the project's own value.
        if (GetPriceFrom == gpmMainProject) {
            BillingUnit = I("BillingUnitMP");
            Fulltimestampmode = TKLRoundMinutesMode(I("FulltimestampmodeMP"));
            FulltimestampThreshold = I("FulltimestampThresholdMP");
        } else {
            Fulltimestampmode = TKLRoundMinutesMode(I("Fulltimestampmode"));
            FulltimestampThreshold = I("FulltimestampThreshold");
        }
    }
    SubprojectOrder = I("subprojectorder");
    NotifyOnProgress = B("notifyonprogress");
    NotifyOnStateChange = B("notifyonstatechange");
    NotifyOnQuickreport = B("notifyonquickreport");
    NotifyOnProgressRecepients = S("notifyonprogressrecepients");
    NotifyOnStateChangeRecepients = S("notifyonstatechangerecepients");
    NotifyOnQuickReportRecepients = S("notifyonquickreportrecepients");
    NotifyOnProgressText = S("notifyonprogresstext");
    NotifyOnStateChangeText = S("notifyonstatechangetext");
    NotifyOnQuickReportText = S("notifyonquickreporttext");

    if (ProjectList) {
        // The sum is built in a local variable, so MinutesNeeded keeps the value of the row and
        // just the displayed text shows family totals and running time.
        int m = MinutesNeeded;
        QString TodoSQL;
        QVariantList TodoParams{Project_Nr};
        if (!IsMainproject() || !ProjectList->HasSubProjects(Project_Nr)) {
            TodoSQL = QStringLiteral("select count(*) as anzahl from todo where storniert is null and project_nr = ? and donedate is null");
            if (!ProjectList->ShowProjectsOfAllUser()) {
                TodoSQL += QStringLiteral(" and user_nr = ?");
                TodoParams << ProjectList->User_Nr();
            }
        } else {
            // A main project that is a time account keeps its own minutes and estimate. Otherwise
            // the family is added up: 30 minutes on the main project and 60 and 45 below it give
            // 135.
            if (!Timeaccount) {
                m = ProjectList->ProjektSumme(Parent_Project_Nr, true);
                FMinutesEstimated = ProjectList->ProjektSummeEstimated(Parent_Project_Nr);
            }
            TodoSQL = QStringLiteral("select count(*) as anzahl from todo,projects p where todo.project_nr = p.project_nr and todo.storniert is null and p.parent_project_nr = ? and donedate is null");
            if (!ProjectList->ShowProjectsOfAllUser()) {
                TodoSQL += QStringLiteral(" and todo.user_nr = ?");
                TodoParams << CurrentUserNr;
            }
        }
        if (RefreshTodosAndDocuments) {
            TodosOpen = 0;
            if (SysConfiguration.ModuleActiveTodo
                && HasRight(QStringLiteral("{A4567FFD-A97F-45D0-BECC-D43F41DA884F};{60A5D410-F7BA-45B9-92F8-344FCA6B6F11};{E5573A42-083E-4E4E-9ACA-2C1F97982384}")))
                TodosOpen = engine::FieldInt(TodoSQL, QStringLiteral("anzahl"), TodoParams);
            if (SysConfiguration.ModuleActiveDMS
                && HasRight(QStringLiteral("{D40E1CB3-EF39-447C-AC39-C57903E91F0C};{79DD45DE-D874-42AB-A79B-6DBAC60FBFCA};{A9629BF8-3AEA-477A-A5A3-9D155CEA5080}"))) {
                DocumentCountReread(ProjectList->documentfilter);
                DocumentCountMainReread(ProjectList->documentfilter);
                DocumentCountClientReread(ProjectList->documentfilter);
            }
        }
        // The recording still running is not in the stored minutes, so its whole minutes are
        // added: 150 seconds count as 2. The comparison with Now() keeps a start time in the
        // future from being counted.
        if (ProjectList->ActiveProject() == this && TimeActivated != 0 && Now() >= TimeActivated)
            m += int(SecondsBetween(Now(), TimeActivated) / 60);
        FMinutesString = FormatMinutes(m);
        MinutesDay = ProjectList->ProjektSummeTag(Project_Nr, ProjectList->User_Nr());
    }
    const QString Responsible = S("user_nr");
    Verantwortlicher = Responsible == CurrentUserNr && !CurrentUserNr.isEmpty() ? CurrentUserName
                                                                                 : GetUserCaption(Responsible, false);
    // Closes this query before the day total and the main project's Refresh run their own.
    D.reset();
    if (ProjectList) {
        ProjectList->MinutesDayGesamt = ProjectList->GesamtSummeTag();
        // Carries the change up to the main project. The chain ends there, because a main project
        // does not pass this test itself.
        if (RefreshParentProject && !IsMainproject())
            if (TProject* M = ProjectList->FindByNr(Parent_Project_Nr))
                M->Refresh(all, RefreshTodosAndDocuments, true);
    }
}

int TProject::CalcOpenToDos()
{
    TodosOpen = engine::FieldInt(QStringLiteral("select count(*) as anzahl from todo where storniert is null and donedate is null and user_nr = ? and project_nr = ?"),
                                 QStringLiteral("anzahl"), {User_Nr, Project_Nr});
    return TodosOpen;
}

// ------------------------------------------------------------------ documents

namespace {

// "title or keywords contains w and " for every word of Filter, bound.
QString WordConditions(const QString& Filter, QVariantList& Params)
{
    QString SQL;
    // Repeated blanks give no empty words, and an empty filter adds neither SQL nor values. Two
    // words give two conditions and four values, as each word is bound once for the title and once
    // for the keywords.
    for (const QString& W : Filter.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        SQL += QStringLiteral("(title like ? escape '!' or keywords like ? escape '!') and ");
        const QString P = engine::ContainsPattern(W);
        Params << P << P;
    }
    // The text is empty or ends in "and", so the caller has to go on with a condition. Its
    // placeholders come first, so the caller's own values go behind those in Params.
    return SQL;
}

int SecurityLevel()
{
    return CurrentUserSecuritylevel;
}

} // namespace

void TProject::DocumentCountReread(const QString& Filter)
{
    QVariantList P;
    const QString W = WordConditions(Filter, P);
    P << SecurityLevel() << Project_Nr;
    DocumentCount = engine::FieldInt(QStringLiteral("select count(*) as anzahl from documents where ") + W
                                         + QStringLiteral(" securitylevel <= ? and storniert is null and document_nr in (select document_nr from documentprojects where (project_nr = ?) and storniert is null)"),
                                     QStringLiteral("anzahl"), P);
}

void TProject::DocumentCountMainReread(const QString& Filter)
{
    QVariantList P;
    const QString W = WordConditions(Filter, P);
    P << SecurityLevel() << Parent_Project_Nr << Project_Nr;
    // Counts documents marked ProjectGlobal that hang on another project of the same family. For a
    // main project, whose parent key is its own, these are the documents of its subprojects.
    DocumentCountMain = engine::FieldInt(QStringLiteral("select count(*) as anzahl from documents where ") + W
                                             + QStringLiteral(" securitylevel <= ? and storniert is null and ProjectGlobal <> 0 and document_nr in (select document_nr from documentprojects where (parent_project_nr = ?) and (project_nr <> ?) and storniert is null)"),
                                         QStringLiteral("anzahl"), P);
}

void TProject::DocumentCountClientReread(const QString& Filter)
{
    // Set before the early return, so a project without a client ends with 0 and not with the
    // count of an earlier client.
    DocumentCountClient = 0;
    if (FClient_Nr.isEmpty())
        return;
    QVariantList P;
    const QString W = WordConditions(Filter, P);
    P << (ProjectList ? ProjectList->UserSecuritylevel : SecurityLevel()) << FClient_Nr;
    // "project_nr is null" picks the documents filed with the client itself rather than with one
    // of the client's projects.
    DocumentCountClient = engine::FieldInt(QStringLiteral("select count(*) as anzahl from documents where ") + W
                                               + QStringLiteral(" securitylevel <= ? and storniert is null and document_nr in (select document_nr from documentprojects where client_nr = ? and project_nr is null and storniert is null)"),
                                           QStringLiteral("anzahl"), P);
}

bool TProject::AddDocument(const QString& fname, const QString& parameter, bool IsDrop, TDocumentType Type)
{
    if (Configuration) {
        const bool Hint = ReadUserParams(&Configuration->userparams, QStringLiteral("ShowHints"),
                                         QStringLiteral("AddDocument"), true).toBool();
        // The tip is switched off in the user parameters before it is shown, so it appears once.
        // Dropping a file neither shows it nor uses it up.
        if (Hint && !IsDrop) {
            WriteUserParams(Configuration->userparams, QStringLiteral("ShowHints"), QStringLiteral("AddDocument"), false);
            ShowInfoMessage(QStringLiteral("TIPP: Der einfachste Weg um ein Dokument zu einem Projekt hinzuzufügen ist durch Drag&Drop über den Windows-Explorer. Sie können die Dateien entweder direkt auf die Zeitleiste ziehen oder auch im Projektmanager über einem Projekt fallen lassen."),
                            QStringLiteral("Bedienungshinweis"));
        }
    }
    TAddDocumentRequest R;
    R.FileName = fname;
    R.Document_nr = NewGUIDString();
    R.Project_nr = Project_Nr;
    R.Client_nr = FClient_Nr;
    R.DocumentType = Type;
    R.TypeLocked = false;
    R.Parameter = parameter;
    const bool Ok = AddDocumentToProject(R);
    // The count is moved by one instead of being read again, and without regard to the document
    // filter; DocumentCountReread gives the filtered number.
    if (Ok)
        ++DocumentCount;
    return Ok;
}

bool TProject::DeleteDocument(const QString& documentproject_nr, bool ask)
{
    const bool Ok = RemoveDocumentFromProject(documentproject_nr, ask);
    if (Ok)
        --DocumentCount;
    return Ok;
}

bool TProject::AppendToHistory(const QString& s, TDateTime datum, bool System, const QString& times_nr,
                               const QString& auser_nr)
{
    return AddHistoryEntry(Project_Nr, s, datum, System, times_nr, auser_nr);
}

void TProject::CalcStartEndDate(TDateTime& start, TDateTime& ende) const
{
    start = StartDate;
    ende = EndDate;
    // Subprojects and time accounts answer with their own dates. Any other main project spans its
    // family.
    if (!IsMainproject() || Timeaccount || !ProjectList)
        return;
    for (int i = 0; i < ProjectList->Count(); ++i) {
        const TProject* P = ProjectList->Items(i);
        if (P->Parent_Project_Nr != Project_Nr)
            continue;
        // A date of 0 means not set. Without an own start, subprojects starting on the 10th and
        // the 5th first give the 10th, then the 5th. The end works the other way round and keeps
        // the latest date.
        if (start == 0 || (P->StartDate > 0 && P->StartDate < start))
            start = P->StartDate;
        if (P->EndDate > 0 && P->EndDate >= ende)
            ende = P->EndDate;
    }
}

Currency TProject::CalcFlatratePrice() const
{
    if (!IsMainproject() || !ProjectList)
        return FlatratePrice;
    Currency Sum;
    // A main project's parent key is its own, so its own flat rate is part of the sum: 100 on it
    // and 50 on each of two subprojects give 200.
    for (int i = 0; i < ProjectList->Count(); ++i)
        if (ProjectList->Items(i)->Parent_Project_Nr == Project_Nr)
            Sum += ProjectList->Items(i)->FlatratePrice;
    return Sum;
}

// ------------------------------------------------------------------ AddHistoryEntry

bool AddHistoryEntry(const QString& Project_Nr, const QString& Text, TDateTime Date, bool System,
                     const QString& Times_Nr, const QString& User_Nr)
{
    QString T = Text;
    // Trims just the end; leading blanks and inner line breaks are stored as written.
    while (!T.isEmpty() && (T.back() == QLatin1Char('\r') || T.back() == QLatin1Char('\n') || T.back() == QLatin1Char(' ')))
        T.chop(1);
    // Nothing to write counts as success, so callers can pass on an empty text without seeing an
    // error.
    if (T.trimmed().isEmpty() || Project_Nr.isEmpty())
        return true;
    const QString UserNr = User_Nr.isEmpty() ? CurrentUserNr : User_Nr;
    const QString HistoryNr = NewGUIDString();
    QString TimesNr = Times_Nr;
    const bool HasTimes = ColumnExists(QStringLiteral("history"), QStringLiteral("times_nr"));
    // Without a given time stamp the entry is tied to the current user's running one, recognised
    // by its empty tilltime.
    if (HasTimes && TimesNr.isEmpty())
        TimesNr = engine::FieldText(QStringLiteral("select times_nr from times where user_nr = ? and tilltime is null"),
                                    QStringLiteral("times_nr"), {CurrentUserNr});
    QString Columns = QStringLiteral("user_nr,project_nr,history_nr,itemdate,lastchange,text,system,creator_nr,date_created");
    QString Values = QStringLiteral("?,?,?,?,:utcnow,?,?,?,?");
    // The values follow the order of the question marks: nine columns but eight values, as :utcnow
    // takes none. kl::Date() is qualified because the parameter Date hides the function.
    QVariantList P{UserNr, Project_Nr, HistoryNr, engine::DateParam(Date == 0 ? Now() : Date), T, System ? 1 : 0,
                   CurrentUserNr, engine::DateParam(kl::Date())};
    // Column, placeholder and value are each added at the end, so the positions of the others do
    // not shift.
    if (HasTimes && !TimesNr.isEmpty()) {
        Columns += QStringLiteral(",times_nr");
        Values += QStringLiteral(",?");
        P << TimesNr;
    }
    if (!engine::Exec(QStringLiteral("insert into history (") + Columns + QStringLiteral(") values (") + Values
                          + QStringLiteral(")"),
                      P))
        return false;
    // Reported after the insert has succeeded, so listeners that read the entry by its key can
    // find it.
    NotifyItemChanged(klitHistory, klicsNew, HistoryNr);
    return true;
}

} // namespace kl
