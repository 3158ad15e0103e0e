// The engine list: items, finders, counts, orders, the client list and the
// recording (start, switch, pause, resume, stop and the closing of a stamp).
#include "timing/KLClasses.h"

#include "timing/KLEngineHooks.h"
#include "timing/KLEngineSQL.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDbErrors.h"
#include "base/dzNumbers.h"
#include "base/dzSystemInfo.h"
#include "controls/dzDialogsExt.h"
#include "core/KLConfiguration.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLLogbook.h"

#include "rtl/SysUtils.h"

#include <QHash>

#include <algorithm>

namespace kl {

// Holds the projects and clients in memory and turns start, switch, pause and stop into rows of
// the tables times, userprojects, projects and users. SetActiveProject is the hub: pausing,
// stepping through the list and starting a task all lead there, and it closes the running stamp
// through FinishActiveProject, FinishProjectX and CloseStamp before it opens another. Those steps
// share the active, held and last project with their tasks, and FProjectMode, which decides
// whether closing also asks its questions. A close that fails returns false up this chain, so that
// memory still names the project whose stamp the database keeps open.
TProjectList* GlobalProjectList = nullptr;

namespace {

const QString sCRLF = QStringLiteral("\r\n");

// False as long as no configuration is loaded, so the callers need no null check of their own.
bool BalloonHints()
{
    return Configuration && Configuration->UseBalloonHint;
}

// The program's own Exception carries its text as a QString and is asked for it directly; the text
// of other exceptions is read as UTF-8.
QString ExceptionMessage(const std::exception& E)
{
    if (auto* K = dynamic_cast<const Exception*>(&E))
        return K->Message();
    return QString::fromUtf8(E.what());
}

} // namespace

TDateTime NowToMinute()
{
    // The clock is read once, so that date and time belong to the same instant even at midnight.
    // Seconds are cut, not rounded: 14:07:59 becomes 14:07:00.
    const TDateTime N = Now();
    return DateOf(N) + EncodeTime(HourOf(N), MinuteOf(N), 0, 0);
}

namespace {

// Does for a given value what NowToMinute does for the clock. Stamps are compared and counted in
// whole minutes, so both ends have to pass through here first.
TDateTime CutToMinute(TDateTime V)
{
    return DateOf(V) + EncodeTime(HourOf(V), MinuteOf(V), 0, 0);
}

} // namespace

// Counts elapsed time, not the difference of the clock faces: both ends go to UTC first. Where the
// clock jumps from 02:00 to 03:00, 01:30 to 03:30 gives 60 minutes, not 120. The result is
// negative when End lies before Start.
int LocalMinutesBetween(TDateTime Start, TDateTime End)
{
    const TTimeZone& Z = TTimeZone::Local();
    // Cutting comes before subtracting, so 10:00:59 to 10:01:00 counts as one minute although a
    // second has passed.
    const qint64 A = DateTimeToMilliseconds(Z.ToUniversalTime(CutToMinute(Start)));
    const qint64 B = DateTimeToMilliseconds(Z.ToUniversalTime(CutToMinute(End)));
    const qint64 M = (B - A) / 60000;
    // The clamp keeps an absurd pair of dates within the range of int; without it the conversion
    // could turn a huge span into an arbitrary number.
    return int(std::clamp<qint64>(M, -2000000000, 2000000000));
}

// Counterpart of LocalMinutesBetween: the minutes are added in UTC and the sum is brought back to
// local time. On a night that skips 02:00 to 03:00, 01:30 plus 60 minutes gives 03:30. Negative
// minutes go backwards.
TDateTime LocalAddMinutes(TDateTime Start, int Minutes)
{
    const TTimeZone& Z = TTimeZone::Local();
    const qint64 A = DateTimeToMilliseconds(Z.ToUniversalTime(CutToMinute(Start)));
    return CutToMinute(Z.ToLocalTime(MillisecondsToDateTime(A + qint64(Minutes) * 60000)));
}

bool LocalTimeExists(TDateTime Value)
{
    // Both sides are compared as whole milliseconds, because a TDateTime that went through two
    // conversions can differ in its last bits. With a jump from 02:00 to 03:00, 02:30 comes back
    // as 03:30 and the result is false.
    const TTimeZone& Z = TTimeZone::Local();
    const TDateTime Minute = CutToMinute(Value);
    // A skipped time comes back from the round trip an hour later.
    return DateTimeToMilliseconds(CutToMinute(Z.ToLocalTime(Z.ToUniversalTime(Minute)))) == DateTimeToMilliseconds(Minute);
}

const QString sSkippedTimeCaption = QStringLiteral("Zeitumstellung");

QString SkippedTimeMessage(TDateTime Value)
{
    return Format(QStringLiteral("Die Uhrzeit %s gibt es am %s nicht (Umstellung auf Sommerzeit).\r\n\r\nBitte geben Sie eine gültige Zeit ein."),
                  FormatDateTime(QStringLiteral("hh:nn"), Value), DateToStr(Value));
}

// ------------------------------------------------------------------ TClient(List)

void TClient::Assign(const TClient* p)
{
    // Field by field copy; p is read without a check and must not be null.
    clientname = p->clientname;
    client_nr = p->client_nr;
    info = p->info;
    Active = p->Active;
    clientnumber = p->clientnumber;
}

// The list owns the client. The returned pointer stays good while the list grows, because the
// vector moves its unique_ptrs and not the clients; it ends when the client is deleted.
TClient* TClientList::AddClient(const QString& pname)
{
    auto C = std::make_unique<TClient>();
    C->clientname = pname;
    FItems.push_back(std::move(C));
    return FItems.back().get();
}

bool TClientList::DeleteClient(int t)
{
    // An index out of range changes nothing and still returns true, so the result does not tell
    // whether a client was removed.
    if (t >= 0 && t < Count())
        FItems.erase(FItems.begin() + t);
    return true;
}

// Ignores case and returns the first hit in list order. The second parameter has no influence.
TClient* TClientList::FindByName(const QString& pname, const QString&) const
{
    for (const auto& C : FItems)
        if (C->clientname.compare(pname, Qt::CaseInsensitive) == 0)
            return C.get();
    return nullptr;
}

// Unlike the search by name this one compares exactly, so nr must have the same case as the number
// read from the database.
TClient* TClientList::FindByNr(const QString& nr) const
{
    for (const auto& C : FItems)
        if (C->client_nr == nr)
            return C.get();
    return nullptr;
}

bool TClientList::ReadClients(bool)
{
    // Emptying first keeps a second read from adding the clients twice.
    Clear();
    // Cancelled clients (storniert set) are left out. The order of the list comes from this
    // statement, as AddClient appends.
    auto D = engine::Open(QStringLiteral(
        "select client_nr,clientname,active,info,Clientid from clients where storniert is null order by ")
        + SQLNameOrder("clientname"));
    // The fields are looked up once, before the loop, instead of by name for each row.
    TField* FNr = D->FieldByName(QStringLiteral("client_nr"));
    TField* FName = D->FieldByName(QStringLiteral("clientname"));
    TField* FActive = D->FieldByName(QStringLiteral("active"));
    TField* FInfo = D->FieldByName(QStringLiteral("info"));
    TField* FId = D->FieldByName(QStringLiteral("Clientid"));
    for (D->First(); !D->Eof(); D->Next()) {
        TClient* C = AddClient(FName->AsString());
        C->client_nr = FNr->AsString();
        C->Active = FActive->AsInteger() != 0;
        C->info = FInfo->AsString();
        C->clientnumber = FId->AsInteger();
    }
    return true;
}

// ------------------------------------------------------------------ TProjectList: items

TProjectList::TProjectList() : cl(new TClientList)
{
}

TProjectList::~TProjectList()
{
    // An exception that left a destructor would end the program, so a failing stop or save is
    // swallowed here and the clean-up below still runs.
    try {
        // Has to come before Clear, which deletes the active project and its reference; after that
        // there would be nothing left to close.
        if (FinishProject)
            FinishActiveProject(Now());
        if (Configuration && !FUser_Nr.isEmpty())
            Configuration->WriteConfig(FUser_Nr);
    } catch (...) {
    }
    Clear();
    delete cl;
    // Compared first, since another list may have become the global one in the meantime.
    if (GlobalProjectList == this)
        GlobalProjectList = nullptr;
}

void TProjectList::Clear()
{
    // From the back: taking the first each time moves the whole rest.
    while (!FItems.empty())
        DeleteProject(Count() - 1);
    // DeleteProject has dropped the references to its items already, but it does not know the
    // selected client, nor the flag that mutes the dialogs of a stop.
    SelectedProject = nullptr;
    FActiveProject = nullptr;
    FSelectedClient = nullptr;
    DontDoFinishThings = false;
}

// Compares addresses, not numbers. Null or a project of another list gives -1.
int TProjectList::IndexOf(const TProject* p) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == p)
            return i;
    return -1;
}

// Appends without looking for a project of the same name. The pointer remains valid when the list
// grows or is sorted, as just the owning unique_ptrs move.
TProject* TProjectList::AddProject(const QString& pname)
{
    auto P = std::make_unique<TProject>(this);
    P->ProjectList = this;
    P->FProjectName = pname;
    FItems.push_back(std::move(P));
    return FItems.back().get();
}

void TProjectList::ForgetItem(const TProject* p)
{
    // No reference of the list outlives its item.
    if (FActiveProject == p)
        FActiveProject = nullptr;
    // Goes through the setter so that the held task number goes along with its project.
    if (FActiveProjectOnHold == p)
        SetActiveProjectOnHold(nullptr);
    if (LastActiveProject == p)
        LastActiveProject = nullptr;
}

// An index out of range is no error. The selection moves to the item that takes the freed place:
// of three items, deleting a selected index 1 selects the former index 2, while deleting a
// selected index 2 falls back to index 1.
bool TProjectList::DeleteProject(int t)
{
    if (t < 0 || t >= Count())
        return true;
    TProject* Removed = FItems[size_t(t)].get();
    // Done before the erase, which destroys the project; the references would otherwise point to
    // freed memory.
    ForgetItem(Removed);
    const bool WasSelected = SelectedProject == Removed;
    FItems.erase(FItems.begin() + t);
    if (FItems.empty())
        SelectedProject = nullptr;
    else if (WasSelected)
        SelectedProject = t < Count() ? FItems[size_t(t)].get() : FItems.back().get();
    return true;
}

bool TProjectList::DeleteByName(const QString& pname, const QString& user_Nr)
{
    // Searched from the back and compared exactly: of several equal entries the last one goes, and
    // a single call removes no more than one.
    for (int i = Count() - 1; i >= 0; --i) {
        const TProject* P = Items(i);
        if (P->FProjectName == pname && P->User_Nr == user_Nr)
            return DeleteProject(i);
    }
    return false;
}

TProject* TProjectList::FindByName(const QString& pname, const QString& user_Nr) const
{
    // The user number is raised to upper case and compared exactly, so an item is found when its
    // User_Nr is held in upper case. The name may differ in case.
    const QString U = user_Nr.toUpper();
    for (const auto& P : FItems)
        if (P->FProjectName.compare(pname, Qt::CaseInsensitive) == 0 && P->User_Nr == U)
            return P.get();
    return nullptr;
}

TProject* TProjectList::FindByNr(const QString& nr) const
{
    // Without this an empty number would match the first item whose own number is not set.
    if (nr.isEmpty())
        return nullptr;
    const QString N = nr.toUpper();
    for (const auto& P : FItems)
        if (P->Project_Nr == N)
            return P.get();
    return nullptr;
}

// Project numbers are optional, so a blank search text finds nothing instead of the first project
// without a number.
TProject* TProjectList::FindByProjectNumber(const QString& nr) const
{
    const QString N = nr.trimmed();
    if (N.isEmpty())
        return nullptr;
    for (const auto& P : FItems)
        if (P->Projectnumber == N && !P->Projectnumber.trimmed().isEmpty())
            return P.get();
    return nullptr;
}

TProject* TProjectList::FindByShortcut(int shortcut) const
{
    // The same shortcut may be set on projects that are not running or belong to another user;
    // these are passed over, and the first match in list order wins.
    for (const auto& P : FItems)
        if (P->FState == psRunning && P->FShortcut == shortcut && P->User_Nr == FUser_Nr)
            return P.get();
    return nullptr;
}

// True means that the project was found, not that it runs: SetActiveProject can still refuse it
// with a message of its own.
bool TProjectList::ActivateByAuftragnummer(const QString& nr)
{
    TProject* P = FindByProjectNumber(nr);
    if (!P)
        return false;
    SetActiveProject(P);
    return true;
}

// Steps from the active project through the current order of the list, so the last sort decides
// what comes next. Items outside the menu or without a time account are skipped. There is no wrap
// at the end, and without an active project nothing happens.
void TProjectList::Selectnext()
{
    if (!FActiveProject)
        return;
    for (int i = IndexOf(FActiveProject) + 1; i < Count(); ++i)
        if (Items(i)->FMenuItem && Items(i)->Timeaccount) {
            SetActiveProject(Items(i));
            return;
        }
}

// Mirror of Selectnext towards the front; at the first suitable project it stays where it is.
void TProjectList::SelectPrevious()
{
    if (!FActiveProject)
        return;
    for (int i = IndexOf(FActiveProject) - 1; i >= 0; --i)
        if (Items(i)->FMenuItem && Items(i)->Timeaccount) {
            SetActiveProject(Items(i));
            return;
        }
}

int TProjectList::MainProjectCount() const
{
    // A main project is its own parent; that equality is the mark used throughout the list.
    return int(std::count_if(FItems.begin(), FItems.end(),
                             [](const auto& P) { return P->Parent_Project_Nr == P->Project_Nr; }));
}

int TProjectList::SubProjectCount(const QString& parent_project_nr) const
{
    // The second condition leaves out the main project itself, which carries its own number as
    // parent. A main project with two subprojects gives 2, not 3.
    return int(std::count_if(FItems.begin(), FItems.end(), [&](const auto& P) {
        return P->Parent_Project_Nr == parent_project_nr && P->Parent_Project_Nr != P->Project_Nr;
    }));
}

bool TProjectList::HasSubProjects(const QString& parent_project_nr) const
{
    // Same rule as SubProjectCount, but it stops at the first hit.
    return std::any_of(FItems.begin(), FItems.end(), [&](const auto& P) {
        return P->Parent_Project_Nr == parent_project_nr && P->Parent_Project_Nr != P->Project_Nr;
    });
}

int TProjectList::MenuItemsCount() const
{
    // NumberedGUID(1) is the client number of projects without a client. Those count whatever
    // ClientActive says, while the others need an active client.
    const QString NoClient = NumberedGUID(1);
    return int(std::count_if(FItems.begin(), FItems.end(), [&](const auto& P) {
        return P->FMenuItem && P->User_Nr == CurrentUserNr && P->FState == psRunning
            && (P->FClient_Nr == NoClient || P->ClientActive);
    }));
}

int TProjectList::MaxTeilProjekt(const QString& hauptprojekt_nr, const QString& user_nr) const
{
    // Starts at -1, so "no such project" can be told from a highest order of 0. The main project
    // takes part, since it is its own parent: orders 0, 1 and 2 give 2.
    int Max = -1;
    for (const auto& P : FItems)
        if (P->Parent_Project_Nr == hauptprojekt_nr && P->User_Nr == user_nr)
            Max = std::max(Max, P->SubprojectOrder);
    return Max;
}

// ------------------------------------------------------------------ orders

namespace {

// Equal items keep their previous order, so a sort can refine an earlier one. It moves the owning
// pointers and not the projects: addresses stay valid, indexes do not. L has to be a strict
// "less"; answering true for equal items breaks the sort.
template <typename Less>
void StableSort(std::vector<std::unique_ptr<TProject>>& Items, Less L)
{
    std::stable_sort(Items.begin(), Items.end(),
                     [&](const std::unique_ptr<TProject>& A, const std::unique_ptr<TProject>& B) {
                         return L(*A, *B);
                     });
}

// A plain comparison by character code for numbers that merely have to be grouped; names that the
// user reads go through CompareNames.
int Ordinal(const QString& A, const QString& B)
{
    return A.compare(B, Qt::CaseSensitive);
}

} // namespace

void TProjectList::SortByProjectname()
{
    // The name a project sorts under: its main project's (looked up before
    // sorting, since the items move while they are sorted).
    QHash<const TProject*, QString> MainName;
    for (const auto& P : FItems) {
        // A subproject whose main project is not in the list sorts under its own name.
        const TProject* M = P->IsMainproject() ? P.get() : FindByNr(P->Parent_Project_Nr);
        MainName.insert(P.get(), M ? M->FProjectName : P->FProjectName);
    }
    StableSort(FItems, [&](const TProject& A, const TProject& B) {
        // Two main projects can have the same name. The parent number as second key keeps each
        // family together then, and SubprojectOrder arranges it inside.
        if (const int c = CompareNames(MainName.value(&A), MainName.value(&B)))
            return c < 0;
        if (const int c = Ordinal(A.Parent_Project_Nr, B.Parent_Project_Nr))
            return c < 0;
        return A.SubprojectOrder < B.SubprojectOrder;
    });
}

void TProjectList::SortByAuftragnr()
{
    // Groups the families by parent number; inside a family the order of the subprojects counts.
    StableSort(FItems, [](const TProject& A, const TProject& B) {
        if (const int c = Ordinal(A.Parent_Project_Nr, B.Parent_Project_Nr))
            return c < 0;
        return A.SubprojectOrder < B.SubprojectOrder;
    });
}

void TProjectList::SortByUserNr()
{
    StableSort(FItems, [](const TProject& A, const TProject& B) {
        if (const int c = Ordinal(A.User_Nr, B.User_Nr))
            return c < 0;
        if (const int c = Ordinal(A.Parent_Project_Nr, B.Parent_Project_Nr))
            return c < 0;
        return A.SubprojectOrder < B.SubprojectOrder;
    });
}

void TProjectList::SortByPriority()
{
    // Within a user the highest priority comes first. Projects of equal priority stay in the order
    // they had before.
    StableSort(FItems, [](const TProject& A, const TProject& B) {
        if (const int c = Ordinal(A.User_Nr, B.User_Nr))
            return c < 0;
        return A.Priority > B.Priority;
    });
}

void TProjectList::SortByStartDate()
{
    // Within a user the latest start date comes first.
    StableSort(FItems, [](const TProject& A, const TProject& B) {
        if (const int c = Ordinal(A.User_Nr, B.User_Nr))
            return c < 0;
        return A.StartDate > B.StartDate;
    });
}

void TProjectList::SortByTeilprojekt()
{
    // Descending over the whole list, without regard to user or family.
    StableSort(FItems, [](const TProject& A, const TProject& B) { return A.SubprojectOrder > B.SubprojectOrder; });
}

void TProjectList::ItemChanged(TKLItemType itemtype, TKLItemChangedState itemstate, const QString& guid_nr,
                               const QString& Data)
{
    NotifyItemChanged(itemtype, itemstate, guid_nr, Data);
}

// ------------------------------------------------------------------ recording

QString TProjectList::TaskLine() const
{
    if (FActiveTodo_Nr.isEmpty())
        return {};
    return QStringLiteral("Aufgabe: ") + ActiveTodoSubject;
}

void TProjectList::SetActiveProjectOnHold(TProject* Value)
{
    // Letting go of the held project also drops its task. Setting a new one leaves the task number
    // alone, so the caller has to provide it.
    if (Value == FActiveProjectOnHold)
        return;
    FActiveProjectOnHold = Value;
    if (!Value)
        FActiveTodo_NrOnHold.clear();
}

void TProjectList::Pause(bool aDontDoFinishThings)
{
    if (!FActiveProject)
        return;
    // DoFinishThings reads this flag to leave out its dialogs. It is lowered again after the call
    // so that a later stop asks as usual.
    DontDoFinishThings = aDontDoFinishThings;
    SetProjectMode(TProjectMode::pmPause);
    DontDoFinishThings = false;
}

void TProjectList::SetProjectMode(TProjectMode Value)
{
    if (Value == FProjectMode)
        return;
    // Set before the stamp is closed: CloseStamp reads the mode and leaves DoFinishThings out
    // while pausing. FinishProjectX makes up for it if the pause ends in a stop.
    FProjectMode = Value;
    switch (Value) {
    case TProjectMode::pmPause:
    case TProjectMode::pmPauseIdle:
        // Saved before SetActiveProject(nullptr), because a successful close clears both the
        // active project and the active task.
        FActiveTodo_NrOnHold = FActiveTodo_Nr;
        FActiveProjectOnHold = FActiveProject;
        if (!FActiveProjectOnHold)
            FActiveTodo_NrOnHold.clear();
        SetActiveProject(nullptr);
        if (FActiveProject && FActiveProject == FActiveProjectOnHold) {
            // The stamp stayed open: the project goes on, nothing is paused.
            FProjectMode = TProjectMode::pmProject;
            FActiveProjectOnHold = nullptr;
            FActiveTodo_NrOnHold.clear();
            NotifyItemChanged(klitStatus, klicsNone);
            break;
        }
        // Comes last, after the stamp has been dealt with, and applies to pmPause but not to
        // pmPauseIdle.
        if (Value == TProjectMode::pmPause && LockWorkStationOnPause)
            LockComputer();
        break;
    case TProjectMode::pmProject: {
        // A copy is needed: SetActiveTodo_Nr takes a reference, and starting the held project
        // clears FActiveTodo_NrOnHold on the way. The member itself would turn empty in the middle
        // of the call.
        const QString Todo = FActiveTodo_NrOnHold;
        // A held task starts its project by itself, so SetActiveProject is called directly just
        // when there was no task.
        if (!Todo.isEmpty())
            SetActiveTodo_Nr(Todo);
        else
            SetActiveProject(FActiveProjectOnHold);
        SetActiveProjectOnHold(nullptr);
        FActiveTodo_NrOnHold.clear();
        break;
    }
    }
}

// Starts Value, or stops when it is null. The order is: check the project, close what runs or is
// held, write the new stamp, then take over the new state, and after that texts, notices and
// dialogs. It can call itself again through SetActiveTodo_Nr.
void TProjectList::SetActiveProject(TProject* Value)
{
    // Without a connection nothing can be recorded, so the running state stays as it is.
    if (ConnectionLost || !MainConnection || !MainConnection->Connected())
        return;
    try {
        // The running project chosen again: back to the one before, else a refresh.
        if (Value && Value == FActiveProject) {
            if (LastActiveProject && LastActiveProject != FActiveProject) {
                if (!LastActiveTodo_Nr.isEmpty())
                    SetActiveTodo_Nr(LastActiveTodo_Nr);
                else
                    SetActiveProject(LastActiveProject);
            } else {
                Value->Refresh(false, true, true);
            }
            NotifyItemChanged(klitStatus, klicsNone);
            return;
        }

        // The checks stand before anything is closed: a refused project leaves the running one
        // untouched.
        if (Value) {
            const QString Name = Value->FullProjectname();
            if (!Value->Timeaccount) {
                ShowInfoMessage(Format(QStringLiteral("Das Projekt \"%s\" wurde nicht als Zeitkonto freigeschalten"), Name),
                                QStringLiteral("Kein Zeitkonto"),
                                QStringLiteral("{A1674B3A-324F-4C71-942A-18A1FF501FA0}"));
                return;
            }
            if (Value->FArchived != 0) {
                ShowInfoMessage(Format(QStringLiteral("Das Projekt \"%s\" wurde bereits archiviert und kann nicht mehr gestartet werden."), Name),
                                QStringLiteral("Projekt archiviert"));
                return;
            }
            // Asked of the database and not of the list, so an assignment withdrawn in the
            // meantime counts. Cancelled assignments do not match.
            if (!engine::CheckCount(QStringLiteral("select count(*) as anzahl from userprojects where user_nr = ? and project_nr = ? and storniert is null"),
                                    {FUser_Nr, Value->Project_Nr})) {
                ShowInfoMessage(QStringLiteral("Sie können für dieses Projekt keine Zeiten erfassen, da es Ihnen nicht zugewiesen wurde."),
                                QStringLiteral("Projekt nicht zugewiesen"));
                return;
            }
            if (Value->FState != psRunning && Value->FState != psPaused) {
                ShowInfoMessage(QStringLiteral("Sie können nur Projekte aktivieren die sich im Status \"Läuft\" oder \"Pause\" befinden."),
                                QStringLiteral("Falscher Projektstatus"));
                NotifyItemChanged(klitStatus, klicsNone);
                return;
            }
        }

        // Leave what runs. A stamp the database keeps open keeps its project
        // running: the switch or stop goes no further.
        NoteClock();
        TDateTime End = NowToMinute();
        // StampEnd can set an earlier end than now. With StampEnd 12:00 and the clock at 12:25 the
        // stamp ends at 12:00; a StampEnd in the future has no effect.
        if (StampEnd > 0 && CutToMinute(StampEnd) < End)
            End = CutToMinute(StampEnd);
        if (FActiveProject) {
            // Closing clears the active project and task, so they are noted as the last ones
            // beforehand. The old values are kept aside, because a stamp that stays open means
            // that no switch took place.
            TProject* const LastBefore = LastActiveProject;
            const QString LastTodoBefore = LastActiveTodo_Nr;
            LastActiveProject = FActiveProject;
            if (!FActiveTodo_Nr.isEmpty())
                LastActiveTodo_Nr = FActiveTodo_Nr;
            if (!FinishActiveProject(End)) {
                LastActiveProject = LastBefore;
                LastActiveTodo_Nr = LastTodoBefore;
                NotifyItemChanged(klitStatus, klicsNone);
                return;
            }
        } else if (FActiveProjectOnHold && FActiveProjectOnHold != Value) {
            // Another start or a stop during a pause ends the held project for good. If Value is
            // the held project itself, this is a resume and there is nothing to finish.
            if (!FinishProjectX(FActiveProjectOnHold, End))
                return;
            SetActiveProjectOnHold(nullptr);
            if (!Value)
                FProjectMode = TProjectMode::pmProject;  // a stop during the pause: idle
        }

        QString Key;
        TDateTime ContinuedSince = 0;   // the start of an open stamp that goes on
        if (Value) {
            if (Configuration && Configuration->ActionAutoPauseActive && !AutoPauseActive) {
                const TDateTime T = TimeOf(Now());
                // TimeOf drops the dates, so the configured limits act as times of day, both
                // included. From 12:00 till 12:30, a start at 12:10 notes the moment in
                // AutoPauseActiveDisabled.
                if (T >= TimeOf(Configuration->ActionAutoPauseFrom) && T <= TimeOf(Configuration->ActionAutoPauseTill))
                    AutoPauseActiveDisabled = Now();
            }
            Value->TimeActivated = NowToMinute();
            // Number of the stamp about to be written. It is replaced below if an open stamp of
            // the same project goes on.
            Key = NewGUIDString();

            // The user's open stamp: one of another project is closed first on
            // its own project; one of this project goes on.
            QString OpenNr, OpenProject;
            TDateTime OpenFrom = 0;
            {
                // Memory may not know of an open stamp, for instance after the program ended
                // without stopping, so the database is asked before a second one could be written
                // for the user.
                auto D = engine::Open(QStringLiteral("select times_nr, project_nr, fromtime from times where user_nr = ? and tilltime is null and storniert is null"),
                                      {FUser_Nr});
                if (!D->Eof()) {
                    OpenNr = D->FieldByName(QStringLiteral("times_nr"))->AsString();
                    OpenProject = D->FieldByName(QStringLiteral("project_nr"))->AsString();
                    OpenFrom = D->FieldByName(QStringLiteral("fromtime"))->AsDateTime();
                }
            }
            if (!OpenNr.isEmpty() && OpenProject.compare(Value->Project_Nr, Qt::CaseInsensitive) != 0) {
                TProject* Other = FindByNr(OpenProject);
                std::unique_ptr<TProject> Loaded;
                // The open stamp can belong to a project outside this list. CloseStamp needs a
                // TProject for the name and the rounding settings, so a temporary one is loaded.
                // Loaded owns it until the end of this block; no member may keep its address.
                if (!Other) {
                    Loaded = std::make_unique<TProject>(nullptr);
                    Loaded->Project_Nr = OpenProject.toUpper();
                    Loaded->Parent_Project_Nr = Loaded->Project_Nr;
                    Loaded->User_Nr = FUser_Nr;
                    Loaded->Refresh(false, false, false);
                    Other = Loaded.get();
                }
                // If that stamp cannot be closed the start ends here, before the user would have
                // two open stamps.
                if (!CloseStamp(Other, OpenNr, OpenFrom, End)) {
                    NotifyItemChanged(klitStatus, klicsNone);
                    return;
                }
                // An empty number sends the code below into the branch that writes a new stamp.
                OpenNr.clear();
            }

            const QString TodoSQL = FActiveTodo_Nr.isEmpty() ? QString() : FActiveTodo_Nr;
            QString UsersSQL = FActiveTodo_Nr.isEmpty()
                ? QStringLiteral("activeproject_nr = ?,activetodo_nr = NULL")
                : QStringLiteral("activeproject_nr = ?,activetodo_nr = ?");
            // The parameters are collected in step with the question marks in UsersSQL: active
            // project, active task, last project, last task, and the user for the where clause at
            // the very end. A column added to the text needs its parameter at the same place.
            QVariantList UsersParams{Value->Project_Nr};
            if (!FActiveTodo_Nr.isEmpty())
                UsersParams << FActiveTodo_Nr;
            if (LastActiveProject && !LastActiveProject->Project_Nr.isEmpty()) {
                UsersParams << LastActiveProject->Project_Nr;
                if (!LastActiveTodo_Nr.isEmpty()) {
                    UsersSQL += QStringLiteral(",lastactiveproject_nr = ?,lastactivetodo_nr = ?");
                    UsersParams << LastActiveTodo_Nr;
                } else {
                    UsersSQL += QStringLiteral(",lastactiveproject_nr = ?,lastactivetodo_nr = NULL");
                }
            } else {
                UsersSQL += QStringLiteral(",lastactiveproject_nr = NULL, lastactivetodo_nr = NULL");
            }
            UsersParams << FUser_Nr;
            const QString UpdateUsers = QStringLiteral("update users set ") + UsersSQL + QStringLiteral(" where user_nr = ?");

            if (OpenNr.isEmpty()) {
                // The new stamp is there in full or not at all; without it
                // nothing runs, as the database then holds.
                const QVariant From = engine::DateParam(Value->TimeActivated);
                // The insert and both updates share one transaction. WriteRecording may run the
                // block again after a lock, so each attempt opens its own transaction, while Key
                // and the start time stay the same. The null at the end makes a failure say that
                // no time is being recorded.
                const bool Started = WriteRecording([&](engine::TWriteFailure& F) {
                    engine::Transaction T;
                    // No tilltime and 0 minutes mark the stamp as open. A project with klamNone
                    // gets a stamp that is not accounted.
                    bool Ok = engine::Write(QStringLiteral("insert into times (fromtime,minutesneeded,project_nr,user_nr,times_nr,itemdate,lastchange,manualentry,state,todo_nr,creator_nr) values (?,0,?,?,?,?,:utcnow,0,?,?,?)"),
                                            {From, Value->Project_Nr, FUser_Nr, Key, engine::DateParam(Date()),
                                             Value->Accountmode == klamNone ? int(kltssDontAccount) : int(kltssAccountNormal),
                                             TodoSQL.isEmpty() ? QVariant() : QVariant(TodoSQL), FUser_Nr}, F) >= 0;
                    Ok = Ok && engine::Write(QStringLiteral("update userprojects set LastStarted = ?,timeactivated = ?,lastchange = :utcnow where project_nr = ? and user_nr = ?"),
                                             {From, From, Value->Project_Nr, FUser_Nr}, F) >= 0;
                    Ok = Ok && engine::Write(UpdateUsers, UsersParams, F) >= 0;
                    return Ok && T.Commit(F);
                }, Format(QStringLiteral("Das Projekt \"%s\" konnte nicht gestartet werden."), Value->FullProjectname()), nullptr);
                if (!Started) {
                    // The failure has been shown already. This clears the user's row as far as
                    // possible, and a further failure is deliberately ignored.
                    engine::TWriteFailure Ignored;
                    engine::Write(QStringLiteral("update users set activeproject_nr = NULL,activetodo_nr = NULL where user_nr = ?"),
                                  {FUser_Nr}, Ignored);
                    Value->TimeActivated = 0;
                    FActiveTodo_Nr.clear();
                    ActiveTodoSubject.clear();
                    NotifyItemChanged(klitProjectStopped, klicsNone);
                    NotifyItemChanged(klitStatus, klicsNone);
                    return;
                }
                // Remembers the stamp together with the current change count. CloseStamp compares
                // both and can then tell whether any stamp was changed in between.
                FOwnOpenStamp = {Key, Value->Project_Nr, Value->TimeActivated, StampsChangeCount()};
            } else {
                // The stamp goes on; its start stays recorded for the closing.
                engine::Exec(QStringLiteral("update userprojects set timeactivated = ?,lastchange = :utcnow where project_nr = ? and user_nr = ? and storniert is null and timeactivated is null"),
                             {engine::DateParam(OpenFrom), Value->Project_Nr, FUser_Nr});
                engine::Exec(UpdateUsers, UsersParams);
                // From here on texts, notices and dialogs refer to the stamp that goes on instead
                // of a new one.
                Key = OpenNr;
                ContinuedSince = OpenFrom;
            }
            Value->Refresh(false, true, false);
            FProjectMode = TProjectMode::pmProject;
            // The project on hold runs again: nothing is held any more.
            if (FActiveProjectOnHold == Value)
                SetActiveProjectOnHold(nullptr);
        } else {
            // A stop takes the project and the task off the user's row, which a start fills
            // through UpdateUsers.
            engine::Exec(QStringLiteral("update users set activeproject_nr = NULL,activetodo_nr = NULL where user_nr = ?"),
                         {FUser_Nr});
            FActiveTodo_Nr.clear();
        }

        // Taken over after the writes, so an exception in one of them does not leave a project
        // marked as active.
        FActiveProject = Value;
        FClockSeen = Value ? TClockSeen{Key, Now()} : TClockSeen();
        if (!Value)
            NotifyItemChanged(klitProjectStopped, klicsNone);

        if (Value) {
            if (Value->AddHistoryModeActual() == hmTextOnStart) {
                // The project's own text comes first and the subject of the task second; if both
                // are empty no entry is made.
                const QString Text = Value->FAddHistoryText.isEmpty() ? ActiveTodoSubject : Value->FAddHistoryText;
                if (!Text.isEmpty())
                    AddHistoryEntry(Value->Project_Nr, Text, Now(), false, Key, FUser_Nr);
            }
            // The project's text goes before the task's subject. A project that writes its text at
            // another time, or has none, still gets the subject as the comment of the stamp.
            if (!Value->FAddTimestampText.isEmpty() && Value->AddTimestampModeActual() == hmTextOnStart) {
                ++EngineStatementCount;
                UpdateFieldValue(QStringLiteral("times"), QStringLiteral("comment"), QStringLiteral("times_nr = ?"),
                                 Value->FAddTimestampText, false, {Key});
            } else if (!FActiveTodo_Nr.isEmpty() && !ActiveTodoSubject.isEmpty()) {
                ++EngineStatementCount;
                UpdateFieldValue(QStringLiteral("times"), QStringLiteral("comment"), QStringLiteral("times_nr = ?"),
                                 ActiveTodoSubject, false, {Key});
            }
        }
        {
            // The open stamp has 0 minutes: the notice changes no sum.
            const quint64 BeforeNotice = StampsChangeCount();
            NotifyItemChanged(klitTimestamp, klicsNew, Key);
            KeepDaySumsOverNotice(BeforeNotice);
            // The notice itself is expected to raise the change count by one. From 41 to 42 the
            // own stamp moves along and still counts as untouched; at 43 something else has
            // changed too, the record stays at 41 and CloseStamp will not rely on it.
            if (FOwnOpenStamp.Times_Nr == Key && FOwnOpenStamp.Changes == BeforeNotice
                && StampsChangeCount() == BeforeNotice + 1)
                FOwnOpenStamp.Changes = BeforeNotice + 1;
        }

        if (BalloonHints() && FActiveProject) {
            // An open stamp left behind (the program ended without stopping) goes on.
            QString Text = ContinuedSince > 0
                ? Format(QStringLiteral("Zeitstempel fortgesetzt \"%s\"\r\rDer offene Zeitstempel seit %s läuft weiter."),
                         FActiveProject->FullProjectname(), FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), ContinuedSince))
                : Format(QStringLiteral("Projekt gestartet \"%s\""), FActiveProject->FullProjectname());
            if (!FActiveTodo_Nr.isEmpty())
                Text += QStringLiteral("\r\r") + TaskLine();
            ShowDesktopAlert(Text, true, 14);
        }

        // Dialogs come after the writes, so the stamp they edit exists by then. While
        // AutoPauseActive is set they stay closed; the flag is lowered just below, hence this
        // order.
        if (!AutoPauseActive && Value) {
            const TProjectHistorieMode H = Value->AddHistoryModeActual();
            if (H == hmDialogOnStart || H == hmDialogOnStartStop)
                ShowHistoryEdit(QString(), Value->Project_Nr, acpStart, false, Key, Value->FAddHistoryText);
            const TProjectHistorieMode M = Value->AddTimestampModeActual();
            if (M == hmDialogOnStart || M == hmDialogOnStartStop) {
                ShowEditTime(nullptr, Key, Value->FAddTimestampText, acpStart, false);
                NotifyItemChanged(klitTimestamp, klicsUpdate, Key);
            }
        }
        if (AutoPauseActive && FActiveProject) {
            AutoPauseActiveDisabled = Now();
            AutoPauseActive = false;
        }
        if (Value)
            NotifyItemChanged(klitProjectStarted, klicsNone, Value->Project_Nr);
        NotifyItemChanged(klitStatus, klicsNone);
    } catch (const std::exception& E) {
        // Errors that have been shown once are not shown a second time.
        if (!AlreadyReported(E))
            ShowError(QStringLiteral("Exception - SetActiveProject\r\r") + ExceptionMessage(E));
    }
}

// The task is cleared after the close because the message about the stop still names it. On
// failure nothing is cleared, and project and task go on running.
bool TProjectList::FinishActiveProject(TDateTime EndZeit)
{
    if (!FinishProjectX(FActiveProject, EndZeit))
        return false;
    FActiveProject = nullptr;
    FActiveTodo_Nr.clear();
    ActiveTodoSubject.clear();
    return true;
}

bool TProjectList::FinishProjectX(TProject* project, TDateTime EndZeit)
{
    // Nothing to finish counts as success; false is kept for a stamp that is still open.
    if (!project || FUser_Nr.isEmpty())
        return true;
    try {
        // Stands for "no start recorded": FieldDateTime gets it as its default, and the comparison
        // below recognises it.
        const TDateTime NoStart = Date() - 1;
        const TDateTime Start = engine::FieldDateTime(
            QStringLiteral("select TimeActivated from userprojects where project_nr = ? and user_nr = ? and storniert is null"),
            QStringLiteral("TimeActivated"), {project->Project_Nr, FUser_Nr}, NoStart);
        if (SameDateTime(Start, NoStart)) {
            // A pause closed the stamp: the stop completes what it left undone.
            if (project == FActiveProjectOnHold) {
                // Takes the user's newest stamp that ended after midnight today as the one the
                // pause closed. If the pause began yesterday there is none, and the finishing
                // steps are left out.
                const QString Key = engine::FieldText(
                    QStringLiteral("select times_nr from times where User_Nr = ? and TillTime > ? and storniert is null order by TillTime desc"),
                    QStringLiteral("times_nr"), {FUser_Nr, engine::DateParam(Date())});
                if (!Key.isEmpty()) {
                    DoFinishThings(project, Key);
                    if (BalloonHints()) {
                        QString Text = Format(QStringLiteral("Projekt gestoppt \"%s\""), project->FullProjectname());
                        if (!FActiveTodo_Nr.isEmpty())
                            Text += QStringLiteral("\r\r") + TaskLine();
                        ShowDesktopAlert(Text, true, 59);
                    }
                }
            }
            project->Refresh(false, false, true);
            NotifyItemChanged(klitStatus, klicsNone);
            return true;
        }
        // The user's open stamps (one, as a rule) found by user and end, the
        // project checked on the row: the server then has nothing to combine
        // with the project's index, which holds all the project's stamps.
        QString Key;
        {
            auto D = engine::Open(QStringLiteral("select times_nr, project_nr from times where User_Nr = ? and TillTime is null and storniert is null"),
                                  {FUser_Nr});
            for (; !D->Eof() && Key.isEmpty(); D->Next())
                if (D->FieldByName(QStringLiteral("project_nr"))->AsString().compare(project->Project_Nr, Qt::CaseInsensitive) == 0)
                    Key = D->FieldByName(QStringLiteral("times_nr"))->AsString();
        }
        // Key can be empty when a start is recorded without an open stamp. For a positive duration
        // BookStamp then changes no row of times, adds 0 minutes and still resets TimeActivated.
        return CloseStamp(project, Key, Start, EndZeit);
    } catch (const std::exception& E) {
        // The stamp was not read, so nothing of it was closed.
        if (!AlreadyReported(E))
            ShowError(QStringLiteral("Exception - FinishActiveProject\r\rError: ") + ExceptionMessage(E));
        // False keeps the project active, in line with a stamp that may still be open.
        return false;
    }
}

bool TProjectList::CloseStamp(TProject* project, const QString& Key, TDateTime StartTime, TDateTime EndZeit)
{
    // Whether the stamp is still as this program began it and today's kept
    // sums hold: then the booking is added to them instead of a new read.
    const quint64 Seen = StampsChangeCount();
    // The change count was taken before the first write here. If it still equals the one noted at
    // the start, nobody has touched a stamp since, and the times known in memory hold.
    const bool OwnStamp = !Key.isEmpty() && FOwnOpenStamp.Changes == Seen && FOwnOpenStamp.Times_Nr == Key
        && FOwnOpenStamp.Project_Nr == project->Project_Nr;
    const TDateTime OwnFrom = FOwnOpenStamp.From;
    const bool SumsHeld = DaySumsHoldAt(Seen);
    // The record is used up however the closing ends. From was copied before, as it is needed for
    // the day sums further down.
    FOwnOpenStamp = TOwnOpenStamp();
    const TDateTime Start = CutToMinute(StartTime);
    TDateTime End = CutToMinute(EndZeit);
    int Minutes = LocalMinutesBetween(Start, End);
    // 10080 minutes are seven days (7 x 1440). A longer stamp is reported but still booked, with
    // at most 64000 minutes; at that limit the rounding below is skipped.
    if (Minutes > 10080) {
        ShowInfoMessage(Format(QStringLiteral("Debugmeldung: Voraussichtlicher Fehler in Zeitberechnung\r\nZeit=%s\r\nStartZeit: %s EndZeit: %s\r\nMinuten: %d"),
                               QString::number(double(End - Start), 'f', 6), DateTimeToStr(Start), DateTimeToStr(End),
                               Minutes));
        Minutes = std::min(Minutes, 64000);
    }
    WriteUserParam(QStringLiteral("General"), QStringLiteral("LastClosed"), FormatDateTime(QStringLiteral("hh:nn"), End));

    const QString Head = Format(QStringLiteral("Projekt gestoppt \"%s\""), project->FullProjectname()) + sCRLF + sCRLF
        + (FActiveTodo_Nr.isEmpty() ? QString() : TaskLine() + sCRLF + sCRLF);

    const QString NotClosed = Format(QStringLiteral("Der Zeitstempel des Projekts \"%s\" konnte nicht abgeschlossen werden."),
                                     project->FullProjectname());
    // The clock was set back: an end before the start is no short stamp.
    if (EndZeit < Start && Now() < Start)
        return CloseStampClockBack(project, Key, Start, End, NotClosed);

    // Start 10:05 and end 10:05 give 0 minutes, and the stamp is removed. An open stamp has not
    // been added to any sum, so no sum needs correcting.
    if (Minutes <= 0) {
        const bool Deleted = WriteRecording([&](engine::TWriteFailure& F) {
            engine::Transaction T;
            // The row and the recorded start go together. A start left behind without its stamp
            // would make the next stop look for one that no longer exists.
            bool Ok = engine::Write(QStringLiteral("delete from times where User_Nr = ? and project_nr = ? and TillTime is null and storniert is null"),
                                    {FUser_Nr, project->Project_Nr}, F) >= 0;
            Ok = Ok && engine::Write(QStringLiteral("update userprojects set TimeActivated = NULL, lastchange = :utcnow where Project_Nr = ? and User_Nr = ? and storniert is null"),
                                     {project->Project_Nr, FUser_Nr}, F) >= 0;
            return Ok && T.Commit(F);
        }, NotClosed, project);
        if (!Deleted)
            return false;
        NotifyItemChanged(klitTimestamp, klicsDelete, Key);
        ShowDesktopAlert(Head
                             + Format(QStringLiteral("%s - %s = %d Minuten."), FormatDateTime(QStringLiteral("hh:nn"), Start),
                                      FormatDateTime(QStringLiteral("hh:nn"), End), Minutes)
                             + sCRLF + sCRLF + QStringLiteral("Der Zeitstempel beträgt weniger als 1 Minute und wird gelöscht."),
                         true, 59);
        project->Refresh(false, false, true);
        NotifyItemChanged(klitStatus, klicsNone);
        return true;
    }

    const TDateTime EndBeforeRounding = End;
    // Projects with a flat rate keep their exact minutes; rounding needs a rounding mode and a
    // flat rate of zero.
    const bool Rounded = project->Fulltimestampmode != rmmOff && project->FlatratePrice == Currency();
    if (Rounded && Minutes < 64000) {
        // The end moves with the minutes so that both agree. If RoundMinutes makes 15 of the 7
        // minutes from 09:00 to 09:07, the end becomes 09:15. Adding in UTC keeps this right
        // across a clock change.
        Minutes = RoundMinutes(Minutes, project->Fulltimestampmode, project->BillingUnit,
                               project->FulltimestampThreshold);
        const TTimeZone& Z = TTimeZone::Local();
        End = Z.ToLocalTime(AddMinutes(Minutes, Z.ToUniversalTime(Start)));
    }

    int Rows = 0;
    // Nothing in memory has been raised yet, so a failed booking leaves the project as it was.
    if (!BookStamp(project, End, Minutes, Rows, NotClosed))
        return false;
    // No row means that there was no open stamp left to close, for example because another program
    // closed it. Its minutes must not be added here then.
    const bool Booked = Rows > 0;
    if (Booked) {
        project->MinutesNeeded += Minutes;
        // Runs after the commit and finds the row by its number, since it is no longer open. It
        // keeps the rounding mode and the real end beside the rounded one.
        engine::Exec(QStringLiteral("update times set Fulltimestampmode = ?, TillTimeBeforeRounding = ?, lastchange = :utcnow where times_nr = ?"),
                     {int(project->Fulltimestampmode), engine::DateParam(EndBeforeRounding), Key}, false);
        // Only the statements above ran since Seen: the one row went from 0 to Minutes.
        if (SumsHeld && OwnStamp && Rows == 1) {
            // With several rows each would have received the minutes, and adding them once would
            // be wrong; hence the condition of exactly one row. Setting the change count
            // afterwards declares the sums current.
            BookIntoDaySums(project, OwnFrom, Minutes);
            FDaySums.Changes = StampsChangeCount();
        }
    }

    // Taken right before the notice, so that KeepDaySumsOverNotice can tell the notice's own
    // change from the earlier ones.
    const quint64 BeforeNotice = StampsChangeCount();
    NotifyItemChanged(klitTimestamp, klicsUpdate, Key);
    KeepDaySumsOverNotice(BeforeNotice);
    if (BalloonHints()) {
        QString Text = Head + Format(QStringLiteral("%s - %s = %d Minuten."), FormatDateTime(QStringLiteral("hh:nn"), Start),
                                     FormatDateTime(QStringLiteral("hh:nn"), End), Minutes);
        if (Rounded)
            Text += QStringLiteral(" (automatisch gerundet)");
        ShowDesktopAlert(Text, true, 59);
    }
    // In a pause the mode has already changed, so the questions wait until the project is really
    // stopped.
    if (FProjectMode == TProjectMode::pmProject)
        DoFinishThings(project, Key);
    project->Refresh(false, false, true);
    NotifyItemChanged(klitStatus, klicsNone);
    return true;
}

// Closes the open row and raises the sums of project and user in one transaction: 45 minutes
// appear in all three tables or in none. Rows returns how many stamps were closed and is
// meaningful when the result is true.
bool TProjectList::BookStamp(TProject* project, TDateTime End, int Minutes, int& Rows, const QString& NotClosed)
{
    return WriteRecording([&](engine::TWriteFailure& F) {
        engine::Transaction T;
        // Searches by user, project and missing end, not by number, so a stamp already closed
        // elsewhere is not overwritten. The value is set anew with each attempt; below zero means
        // that the statement failed.
        Rows = engine::Write(
            QStringLiteral("update times set TillTime = ?,MinutesNeeded = ?, lastchange = :utcnow where User_Nr = ? and project_nr = ? and TillTime is null and storniert is null"),
            {engine::DateParam(End), Minutes, FUser_Nr, project->Project_Nr}, F);
        bool Ok = Rows >= 0;
        if (Ok && Rows > 0)
            Ok = engine::Write(QStringLiteral("update projects set MinutesNeeded = MinutesNeeded + ?, lastchange = :utcnow where Project_Nr = ?"),
                               {Minutes, project->Project_Nr}, F) >= 0;
        // The recorded start is reset even if no stamp was found, with 0 minutes added. Otherwise
        // the project would go on looking as if it ran.
        Ok = Ok && engine::Write(QStringLiteral("update userprojects set TimeActivated = NULL, MinutesNeeded = MinutesNeeded + ?, lastchange = :utcnow where Project_Nr = ? and User_Nr = ? and storniert is null"),
                                 {Rows > 0 ? Minutes : 0, project->Project_Nr, FUser_Nr}, F) >= 0;
        return Ok && T.Commit(F);
    }, NotClosed, project);
}

bool TProjectList::CloseStampClockBack(TProject* project, const QString& Key, TDateTime Start, TDateTime End,
                                       const QString& NotClosed)
{
    // The minutes up to the clock's change are known when this program saw
    // the clock run on from the start of this very stamp.
    const bool Seen = FClockSeen.Times_Nr == Key && FClockSeen.Latest > Start;
    // Started at 10:00, last seen at 10:40, then the clock set back to 09:30: 40 minutes are
    // booked. If the clock was not observed for this stamp, the result is 0.
    const int Minutes = Seen ? std::clamp(LocalMinutesBetween(Start, CutToMinute(FClockSeen.Latest)), 0, 64000) : 0;
    FClockSeen = TClockSeen();
    int Rows = 0;
    // The stamp ends at its own start, as the present time lies before it and would give a
    // negative span. The minutes are therefore not the difference of the two times here.
    if (!BookStamp(project, Start, Minutes, Rows, NotClosed))
        return false;
    if (Rows > 0)
        project->MinutesNeeded += Minutes;
    const QString Text = Format(QStringLiteral("Die Uhr des Computers wurde zurückgestellt: das Ende des Zeitstempels (%s) liegt vor seinem Beginn (%s)."),
                                DateTimeToStr(End), DateTimeToStr(Start))
        + sCRLF + sCRLF
        + Format(QStringLiteral("Der Zeitstempel des Projekts \"%s\" wird nicht gelöscht, sondern zu seinem Beginn mit %d Minuten abgeschlossen, "
                                "der Zeit bis zur Umstellung der Uhr. Bitte prüfen Sie ihn."),
                 project->FullProjectname(), Minutes);
    // The entry keeps the case on record after the warning has been closed.
    if (Logbook)
        Logbook->AddEntry(Text, etSystem);
    ShowWarning(Text, QStringLiteral("Uhr zurückgestellt"));
    NotifyItemChanged(klitTimestamp, klicsUpdate, Key);
    if (FProjectMode == TProjectMode::pmProject)
        DoFinishThings(project, Key);
    project->Refresh(false, false, true);
    NotifyItemChanged(klitStatus, klicsNone);
    return true;
}

// Repeats Attempt until it succeeds, fails for a reason other than a lock, or the user gives up. A
// failed attempt must leave nothing behind, since the next one starts from the beginning.
// StillOpen names the project that goes on running; null stands for "nothing is recorded".
bool TProjectList::WriteRecording(const std::function<bool(engine::TWriteFailure&)>& Attempt, const QString& What,
                                  const TProject* StillOpen) const
{
    for (;;) {
        // Fresh for each round, so the text and the lock mark of an earlier attempt are not
        // carried over.
        engine::TWriteFailure F;
        if (Attempt(F))
            return true;
        QString Text = What + sCRLF + sCRLF + F.Text + sCRLF + sCRLF
            + (StillOpen ? Format(QStringLiteral("Die Zeiterfassung läuft für das Projekt \"%s\" weiter."), StillOpen->FullProjectname())
                         : QStringLiteral("Es wird zurzeit keine Zeit erfasst."));
        // Waiting helps against a lock alone; any other failure would most likely come back and is
        // reported at once.
        if (!F.Locked) {
            ShowError(Text, QStringLiteral("Zeiterfassung nicht gespeichert"));
            return false;
        }
        Text += sCRLF + sCRLF + QStringLiteral("Wählen Sie \"Wiederholen\", sobald das andere Programm die Datenbank freigegeben hat.");
        if (ShowTaskMessage(Text, QStringLiteral("Zeiterfassung nicht gespeichert"), tiWarning, cbRetry | cbCancel) != 4)
            return false;
    }
}

void TProjectList::NoteClock()
{
    // The maximum keeps the latest time when the clock is set back. CloseStampClockBack works out
    // the minutes up to the change from it.
    if (FActiveProject && !FClockSeen.Times_Nr.isEmpty())
        FClockSeen.Latest = std::max(FClockSeen.Latest, Now());
}

void TProjectList::DoFinishThings(TProject* project, const QString& times_nr)
{
    // DontDoFinishThings suppresses the dialogs, while fixed texts are written all the same, as
    // they ask the user nothing.
    const TProjectHistorieMode H = project->AddHistoryModeActual();
    if ((H == hmDialogOnStop || H == hmDialogOnStartStop) && !DontDoFinishThings)
        ShowHistoryEdit(QString(), project->Project_Nr, acpStop, false, times_nr, project->FAddHistoryText);
    else if (H == hmTextOnStop && !project->FAddHistoryText.isEmpty())
        AddHistoryEntry(project->Project_Nr, project->FAddHistoryText, Now(), false, times_nr, FUser_Nr);

    const TProjectHistorieMode M = project->AddTimestampModeActual();
    if (M != hmNone) {
        bool Changed = false;
        if (M == hmTextOnStop && !project->FAddTimestampText.isEmpty()) {
            ++EngineStatementCount;
            UpdateFieldValue(QStringLiteral("times"), QStringLiteral("comment"), QStringLiteral("times_nr = ?"),
                             project->FAddTimestampText, false, {times_nr});
            Changed = true;
        } else if ((M == hmDialogOnStop || M == hmDialogOnStartStop) && !DontDoFinishThings) {
            ShowEditTime(nullptr, times_nr, project->FAddTimestampText, acpStop, false);
            Changed = true;
        }
        // One notice for both ways, sent after the comment is written or the dialog has returned,
        // so listeners read the new state.
        if (Changed)
            NotifyItemChanged(klitTimestamp, klicsUpdate, times_nr);
    }
    if (Configuration && Configuration->ProgressReminder && project->FProgressMode == TProgressMode::pmChangeProject
        && !DontDoFinishThings)
        ShowProjectProgressQuery(project);
}

// Starts a task together with its project; an empty value stops. The same task again, or no user,
// changes nothing.
void TProjectList::SetActiveTodo_Nr(const QString& Value)
{
    if (FUser_Nr.isEmpty() || Value == FActiveTodo_Nr)
        return;
    try {
        if (!Value.isEmpty()) {
            // Resuming a held task skips the stop: nothing is running then, and a stop would
            // finish the held project instead of continuing it.
            if (Value != FActiveTodo_NrOnHold) {
                SetActiveProject(nullptr);
                if (FActiveProject)
                    return;   // its stamp could not be closed and goes on
            }
            auto D = engine::Open(QStringLiteral("select text,donedate,project_nr,taskstate,creator_nr from todo where todo_nr = ?"),
                                  {Value});
            if (!D->Eof()) {
                if (!D->FieldByName(QStringLiteral("donedate"))->IsNull()) {
                    ShowInfoMessage(QStringLiteral("Diese Aufgabe ist bereits abgeschlossen und kann nicht gestartet werden."),
                                    QStringLiteral("Aufgabe bereits erledigt"),
                                    QStringLiteral("{32B008F0-ADD9-41A3-B9E2-AC25D32A2346}"));
                } else {
                    // Set before the project starts, because SetActiveProject writes the task into
                    // the new stamp and the user's row.
                    FActiveTodo_Nr = Value;
                    ActiveTodoSubject = D->FieldByName(QStringLiteral("text"))->AsString();
                    const QString TaskProject = D->FieldByName(QStringLiteral("project_nr"))->AsString();
                    TProject* P = FindByNr(TaskProject);
                    if (!TaskProject.isEmpty() && TaskProject.compare(NumberedGUID(1), Qt::CaseInsensitive) != 0 && P)
                        SetActiveProject(P);
                    // Shows whether the start went through, since SetActiveProject returns
                    // nothing. A refused project takes the task number back. For a task whose
                    // project is not in the list both sides are null, and the task is active
                    // without a running project.
                    if (FActiveProject == P) {
                        // The mask drops the bits above the lower seven before the comparison:
                        // 0x82 is compared as 2.
                        const int State = D->FieldByName(QStringLiteral("taskstate"))->AsInteger() & 0x7F;
                        if (State == kltdstNotStarted || State == kltdstChecking || State == kltdstPaused
                            || State == kltdstWaiting) {
                            // Just the four states tested above move to "in progress"; a task in
                            // another state keeps it, and no message goes to its creator.
                            engine::Exec(QStringLiteral("update todo set taskstate = ?,LastChange = :utcnow where todo_nr = ?"),
                                         {int(kltdstInProgress), Value});
                            QString MessagingNr;
                            PostMessagingCommand(10, D->FieldByName(QStringLiteral("creator_nr"))->AsString(), Value,
                                                 QString(), 0, MessagingNr);
                        }
                        NotifyItemChanged(klitTodo, klicsUpdateAndSelect, Value);
                    } else {
                        FActiveTodo_Nr.clear();
                    }
                }
            }
        } else {
            Stop();
            engine::Exec(QStringLiteral("update users set activetodo_nr = NULL where user_nr = ?"), {FUser_Nr});
        }
    } catch (const std::exception& E) {
        ShowError(QStringLiteral("Exception - SetActiveTodo_Nr\r\r") + ExceptionMessage(E));
    }
    // Keeps number and subject in step: without an active task no old subject may end up in a
    // later stamp.
    if (FActiveTodo_Nr.isEmpty())
        ActiveTodoSubject.clear();
}

void TProject::SetProgress(int v)
{
    // The right is checked before the value, so the message appears even if the progress would
    // stay the same.
    if (!HasRight(QStringLiteral("{B3190A36-63C7-4138-82E4-71CA5A22DB75}"))) {
        ShowInfoIcon(QStringLiteral("Sie haben nicht die Berechtigung den Projektfortschritt zu ändern"),
                     QStringLiteral("Rechtesystem"), QString(), QStringLiteral("icoShield"));
        return;
    }
    // An unchanged value writes no row into projectprogress and sends no mail.
    if (v == FProgress)
        return;
    FProgress = v;
    engine::Exec(QStringLiteral("update projects set progress = ?, lastchange = :utcnow where project_nr = ?"), {v, Project_Nr});
    // projects holds the current value and this table the course of it, with the user and the
    // project's state at that time.
    engine::Exec(QStringLiteral("insert into projectprogress (projectprogress_nr, itemdate, user_nr, project_nr, state, progress, lastchange) "
                                "values(?,:now,?,?,?,?,:utcnow)"),
                 {NewGUIDString(), CurrentUserNr, Project_Nr, int(FState), v});
    if (Configuration && Configuration->SystemHistory)
        AppendToHistory(Format(QStringLiteral("Projektfortschritt: %d%%"), v), Date(), true, QString(), QString());
    if (NotifyOnProgress && !NotifyOnProgressRecepients.isEmpty() && FState != psFinished)
        MailStatusReport(NotifyOnProgressRecepients, NotifyOnProgressText, QString());
}

void TProject::SetProgressMode(TProgressMode v)
{
    if (v == FProgressMode)
        return;
    FProgressMode = v;
    engine::Exec(QStringLiteral("update projects set progressmode = ?, lastchange = :utcnow where project_nr = ?"),
                 {int(v), Project_Nr});
    // Order 0 marks the main project. Subprojects have a higher order and do not ask, so the calls
    // in the loop below bring no further question.
    if (SubprojectOrder == 0 && SubProjectCount() > 0
        && AskYesNo(QStringLiteral("Wollen Sie die Unterprojekte ebenfalls ändern?"), QStringLiteral("Unterprojekte setzen"))) {
        engine::Exec(QStringLiteral("update projects set progressmode = ?, lastchange = :utcnow where parent_project_nr = ?"),
                     {int(v), Project_Nr});
        // The statement above changed the database; this brings the items in memory into line. The
        // own item is left out, and cancelled ones and those of other users are passed over.
        for (int i = 0; ProjectList && i < ProjectList->Count(); ++i) {
            TProject* P = ProjectList->Items(i);
            if (P != this && P->Parent_Project_Nr == Project_Nr && P->User_Nr == User_Nr && P->FState != psCancled)
                P->SetProgressMode(v);
        }
    }
}

} // namespace kl
