#pragma once
// The time-recording engine: the logged-in user's projects (TProjectList of
// TProject), the clients (TClientList), who is logged in, and what is being
// recorded. Every start, switch, pause, resume and stop of the program ends
// in the writers of ActiveProject, ProjectMode and ActiveTodo_Nr.
//
// Stamps: each user has at most one open times row (tilltime and storniert
// NULL). Closing it books the minutes between its start and end, each cut to
// the minute and taken as instants of the local zone; a stamp of 0 or fewer
// minutes is deleted. The stamp, projects.minutesneeded and
// userprojects.minutesneeded change in one transaction, so both totals stay
// the sums of the live stamps of the project (and user).
#include "base/KLIncludes.h"
#include "controls/FormProgress.h"
#include "core/KLConfiguration.h" // TToDoMode
#include "core/KLFuncsNotify.h"

#include "rtl/Currency.h"
#include "rtl/DateUtils.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kl {

class TADOConnection;
class TStringList;
class TProjectList;
namespace engine { struct TWriteFailure; }

// One node of a history display: its record and the index of its parent
// node in the same list (-1: a root node). Parents come before children.
struct THistoryTreeNode {
    int Parent = -1;
    THistoryRec Rec;
};
using THistoryTreeNodes = std::vector<THistoryTreeNode>;

enum class TProjectMode { pmProject, pmPause, pmPauseIdle };
enum TSummentyp { stTag, stWoche, stMonat, stJahr };

class TClient {
public:
    QString client_nr;
    QString clientname;
    int clientnumber = 0;
    QString info;
    bool Active = false;

    void Assign(const TClient* p);
};

class TClientList {
public:
    TClientList() = default;
    ~TClientList() { Clear(); }
    TClientList(const TClientList&) = delete;
    TClientList& operator=(const TClientList&) = delete;

    int Count() const { return int(FItems.size()); }
    TClient* Items(int i) const { return FItems[size_t(i)].get(); }
    void Clear() { FItems.clear(); }
    TClient* AddClient(const QString& pname);
    bool DeleteClient(int t);
    // Ignores letter case; user_Nr is not used.
    TClient* FindByName(const QString& pname, const QString& user_Nr) const;
    TClient* FindByNr(const QString& nr) const;
    // Every live client, inactive ones with Active false; the argument does not
    // change the query. Database errors are shown and passed on.
    bool ReadClients(bool all);

private:
    std::vector<std::unique_ptr<TClient>> FItems;
};

class TProject : public IKLProgressProject {
public:
    explicit TProject(TProjectList* pl);

    void Clear();
    void Assign(const TProject*) {}
    bool IsMainproject() const { return Parent_Project_Nr == Project_Nr; }
    // Sub-projects of this project in the engine list (without itself).
    int SubProjectCount() const;
    void ItemChanged(TKLItemType itemtype, TKLItemChangedState itemstate, const QString& guid_nr,
                     const QString& Data);

    // Properties.
    TKLItemChangedEvent OnItemChanged;
    int MinutesEstimated() const { return FMinutesEstimated; }
    void SetMinutesEstimated(int v) { FMinutesEstimated = v; }
    QString MinutesString() const { return FMinutesString; }
    void SetMinutesString(const QString& v) { FMinutesString = v; }
    bool MenuItem() const { return FMenuItem; }
    void SetMenuItem(bool v);
    QString Client_Nr() const { return FClient_Nr; }
    void SetClient_Nr(const QString& v) { FClient_Nr = v; }
    QString Projectname() const { return FProjectName; }
    void SetProjectname(const QString& s);
    TProgressMode ProgressMode() const override { return FProgressMode; }
    // Stores the mode (and, after a question, that of the sub-projects).
    void SetProgressMode(TProgressMode v) override;
    void SetProgressModeField(TProgressMode v) { FProgressMode = v; }
    TProjectHistorieMode AddHistoryModeActual() const;
    TProjectHistorieMode AddHistoryMode() const { return FAddHistoryMode; }
    void SetAddHistoryMode(TProjectHistorieMode v) { FAddHistoryMode = v; }
    QString AddHistoryText() const { return FAddHistoryText; }
    void SetAddHistoryText(const QString& v) { FAddHistoryText = v; }
    TProjectHistorieMode AddTimestampModeActual() const;
    TProjectHistorieMode AddTimestampMode() const { return FAddTimestampMode; }
    void SetAddTimestampMode(TProjectHistorieMode v) { FAddTimestampMode = v; }
    QString AddTimestampText() const { return FAddTimestampText; }
    void SetAddTimestampText(const QString& v) { FAddTimestampText = v; }
    QString MainProjectname() const;
    QString FullProjectname() const override;
    int Progress() const override { return FProgress; }
    // Checks the right, stores the value, logs it and adds its history entry.
    void SetProgress(int v) override;
    void SetProgressField(int v) { FProgress = v; }
    int Shortcut() const { return FShortcut; }
    void SetShortcut(int n);
    TProjectState State() const { return FState; }
    void SetStateField(TProjectState v) { FState = v; }
    TDateTime Archived() const { return FArchived; }
    void SetArchived(TDateTime x);
    QString Projecttype_nr() const { return FProjecttype_Nr; }
    void SetProjecttype_nr(const QString& t);

    // Re-reads the project: alone (all, or no user) or with its user's row.
    void Refresh(bool all, bool RefreshTodosAndDocuments, bool RefreshParentProject);
    int CalcOpenToDos();
    void DocumentCountReread(const QString& Filter);
    void DocumentCountMainReread(const QString& Filter);
    void DocumentCountClientReread(const QString& Filter);
    // Type is the kind the document dialog offers first (the user may change
    // it): a dropped desktop link is offered as a link to its target.
    bool AddDocument(const QString& fname, const QString& parameter, bool IsDrop,
                     TDocumentType Type = TDocumentType::dtDatabase);
    bool DeleteDocument(const QString& documentproject_nr, bool ask);
    bool AppendToHistory(const QString& s, TDateTime datum, bool System, const QString& times_nr,
                         const QString& auser_nr);
    void CalcStartEndDate(TDateTime& start, TDateTime& ende) const;
    Currency CalcFlatratePrice() const;

    // Late entry ("Nachtrag", KLClassesNachtrag.cpp): a closed manual stamp
    // of auser_nr on day Datum, from StartZeit to EndeZeit (past midnight
    // when EndeZeit is earlier), or of a duration from StartZeit. The stamp
    // and both totals are written in one transaction. True when written.
    bool Nachtrag(TDateTime Datum, TDateTime StartZeit, TDateTime EndeZeit, const QString& comment,
                  const QString& auser_nr, bool CommentToHistory, TKLTimeStampState timestampstate);
    bool Nachtrag(int stunden, int minuten, TDateTime Datum, TProject* transfer, const QString& comment,
                  TDateTime TransferDatum, TDateTime StartZeit, const QString& auser_nr, bool CommentToHistory,
                  TKLTimeStampState timestampstate);
    // --- state and progress workflow ---
    // Right test, stop of the running recording, reason to history, alert,
    // log row, open tasks, sub-projects, notification mail.
    void SetState(TProjectState v);
    // Mails the project's state and progress with fname attached.
    bool SendStatusEmail(const QString& fname, const QString& Recepients, const QString& emailtext,
                         const QString& comment, bool Dialog);
    // The project's report printed into a new temporary folder and mailed
    // with SendStatusEmail; the folder is removed afterwards.
    bool MailStatusReport(const QString& Recepients, const QString& emailtext, const QString& comment);

    // The list's history display with this project's user, main project and
    // project.
    void DisplayHistoryTree(THistoryTreeNodes& vtv, TToDoMode tm, TDateTime DatumVon, TDateTime DAtumBis,
                            bool SortOrderDESC, const QString& searchtext, const QString& aclient_nr) const;

    TProjectList* ProjectList = nullptr;
    QString Parent_Project_Nr;
    QString Clientname;
    int Clientnumber = 0;
    bool ClientActive = true;
    QString Project_Nr;
    QString User_Nr;
    QString Verantwortlicher_Nr;
    QString Creator_Nr;
    QString Description;
    QString ToDo;
    int MinutesNeeded = 0;
    int MinutesNeededAllUsers = 0;
    int Priority = 0;
    TDateTime StartDate = 0, EndDate = 0;
    TDateTime DateStarted = 0, DateFinished = 0;
    QString Verantwortlicher;
    Currency PricePerBillingUnit;
    Currency FlatratePrice;
    int BillingUnit = 0;
    TKLGetPriceFromMode GetPriceFrom = gpmProject;
    bool Blinking = false;
    bool NoIdlePause = false;
    bool Timeaccount = false;
    bool Teamproject = false;
    TKLAccountMode Accountmode = klamInternalAndExternal;
    TKLRoundMinutesMode Fulltimestampmode = rmmOff;
    int FulltimestampThreshold = 0;
    int Icon = 0;
    bool Submenu = false;
    TDateTime TimeActivated = 0;
    int SubprojectOrder = 0;
    int MinutesDay = 0;
    bool NeedsRefresh = false;
    int TodosOpen = 0;
    int DocumentCount = 0;
    int DocumentCountMain = 0;
    int DocumentCountClient = 0;
    bool NotifyOnProgress = false, NotifyOnStateChange = false, NotifyOnQuickreport = false;
    QString NotifyOnProgressRecepients, NotifyOnQuickReportRecepients, NotifyOnStateChangeRecepients;
    QString NotifyOnProgressText, NotifyOnStateChangeText, NotifyOnQuickReportText;
    QString Projectnumber;

protected:
    int FShortcut = 0;
    TProgressMode FProgressMode = TProgressMode::pmNone;
    QString FAddHistoryText;
    TProjectHistorieMode FAddHistoryMode = hmNone;
    bool FMenuItem = false;
    QString FProjectName;
    int FProgress = 0;
    TProjectState FState = psRunning;
    QString FProjecttype_Nr;
    QString FAddTimestampText;
    TProjectHistorieMode FAddTimestampMode = hmNone;
    QString FClient_Nr;
    int FMinutesEstimated = 0;
    QString FMinutesString;
    TDateTime FArchived = 0;

    friend class TProjectList;
};

// One entry of a project picker list (the extended combo box form).
struct TProjectListEntry {
    QString Caption;
    int ImageIndex = -1;
    int Indent = 0;
    TProject* Project = nullptr;
};

class TProjectList {
public:
    TProjectList();
    // Finishes the running project when FinishProject is set, stores the
    // user's settings, then frees the items and the clients.
    ~TProjectList();
    TProjectList(const TProjectList&) = delete;
    TProjectList& operator=(const TProjectList&) = delete;

    // Frees every item; touches neither the database nor the recording.
    void Clear();
    int Count() const { return int(FItems.size()); }
    TProject* Items(int i) const { return FItems[size_t(i)].get(); }
    int IndexOf(const TProject* p) const;

    TProject* AddProject(const QString& pname);
    bool DeleteProject(int t);
    bool DeleteByName(const QString& pname, const QString& user_Nr);
    TProject* FindByName(const QString& pname, const QString& user_Nr) const;
    TProject* FindByNr(const QString& nr) const;
    TProject* FindByProjectNumber(const QString& nr) const;
    TProject* FindByShortcut(int shortcut) const;
    bool ActivateByAuftragnummer(const QString& nr);
    void Selectnext();
    void SelectPrevious();

    int MainProjectCount() const;
    int SubProjectCount(const QString& parent_project_nr) const;
    // Whether parent_project_nr has a sub-project in the list; stops at the first.
    bool HasSubProjects(const QString& parent_project_nr) const;
    int MenuItemsCount() const;
    int MaxTeilProjekt(const QString& hauptprojekt_nr, const QString& user_nr) const;

    // Stable sorts. SortByProjectname: main projects by name, each
    // sub-project right after its main project by SubprojectOrder.
    void SortByProjectname();
    void SortByAuftragnr();
    void SortByUserNr();
    void SortByPriority();
    void SortByStartDate();
    void SortByTeilprojekt();

    void ItemChanged(TKLItemType itemtype, TKLItemChangedState itemstate, const QString& guid_nr,
                     const QString& Data);

    // --- recording ---------------------------------------------------------------
    TProjectMode ProjectMode() const { return FProjectMode; }
    void SetProjectMode(TProjectMode Value);
    TProject* ActiveProject() const { return FActiveProject; }
    // A project: start it (switching is one write); nullptr: stop.
    void SetActiveProject(TProject* Value);
    void Stop() { SetActiveProject(nullptr); }
    void Pause(bool aDontDoFinishThings);
    QString ActiveTodo_Nr() const { return FActiveTodo_Nr; }
    void SetActiveTodo_Nr(const QString& Value);
    // Gives up the active task while its project keeps recording (a task
    // marked done); defined with the task routines (KLTodoFuncs).
    void ClearActiveTodo();
    TProject* ActiveProjectOnHold() const { return FActiveProjectOnHold; }
    void SetActiveProjectOnHold(TProject* Value);
    QString ActiveTodo_NrOnHold() const { return FActiveTodo_NrOnHold; }
    void SetActiveTodo_NrOnHold(const QString& Value) { FActiveTodo_NrOnHold = Value; }
    // Notes the clock while a stamp runs (the time bar's beat): when the
    // clock is set back later, the minutes up to that change stay known.
    void NoteClock();
    // Both give false when the stamp could not be closed in the database: it
    // then stays open there, and the project stays the running one.
    bool FinishActiveProject(TDateTime EndZeit);
    bool FinishProjectX(TProject* project, TDateTime EndZeit);

    // --- login ---------------------------------------------------------------------
    QString Username() const { return FUsername; }
    // A login name or personnel number logs that user in; a name that
    // matches nobody (normally "") logs the current user out.
    void SetUsername(const QString& Value);
    // While set, a login writes its mark in the user's row (the login's
    // time and computer, logged in) only at WriteLoginMark, so that the
    // start shows its first window before the write waits for the disk. A
    // logout writes a mark that still waits first.
    bool DeferLoginMark = false;
    void WriteLoginMark();
    QString User_Nr() const { return FUser_Nr; }
    QString UsernameFull() const { return FUsernameFull; }
    void SetUsernameFull(const QString& v) { FUsernameFull = v; }
    bool UserIsAdmin() const { return FUserIsAdmin; }
    void SetUserIsAdmin(bool v) { FUserIsAdmin = v; }
    TADOConnection* ADOConnection() const { return FADOConnection; }
    void SetADOConnection(TADOConnection* c) { FADOConnection = c; }
    TClient* SelectedClient() const { return FSelectedClient; }
    void SetSelectedClient(TClient* c) { FSelectedClient = c; }
    TKLItemChangedEvent OnItemChanged;
    bool ShowProjectsOfAllUser() const { return FShowProjectsOfAllUser; }
    void SetShowProjectsOfAllUser(bool v) { FShowProjectsOfAllUser = v; }

    // --- loading and sums -----------------------------------------------------------
    // Reloads the list and restores the recording state; false when a query failed.
    bool ReadProjects(bool all, const QString& FilterUser_Nr, bool ArchivedOnly);
    int ProjektSumme(const QString& hauptprojekt_nr, bool inklParent) const;
    int ProjektSummeEstimated(const QString& hauptprojekt_nr) const;
    // Today's sums are read once and kept until this program changes a
    // stamp or a project (StampsChangeCount), the day or the user changes,
    // or the list is read again.
    int ProjektSummeTag(const QString& project_nr, const QString& user_nr) const;
    int GesamtSummeTag() const;
    int GesamtSumme(TSummentyp modus) const;
    Currency BerechneKosten(int minuten, int Abrechnungseinheit, Currency PreisProEinheit,
                            bool AngefangeneEinheit, TKLGetPriceFromMode GetPriceFrom,
                            Currency PricePerBillingUnitBenutzer, int BillingUnitBenutzer,
                            int AbrechnungsfaktorBenutzer, const QString& Parent_Project_Nr,
                            TKLRoundMinutesMode Roundmode) const;
    void GetProjectlist(TStringList* sl, const QString& client_nr, bool NurAktive) const;
    void GetProjectlist(std::vector<TProjectListEntry>& Items, bool none, const QString& client_nr,
                        bool NurAktive) const;

    // --- project maintenance ---
    // Soft-deletes a project; false when it was not in the list or when
    // another user records on it or on a sub-project (refused, named).
    bool DeleteByNr(const QString& nr);
    // Soft-deletes the main project's sub-projects (user_Nr's, or all with the
    // right) and the main project; true when a sub-project left the list.
    bool DeleteByHauptprojektNr(const QString& Hauptprojekt_Nr, const QString& user_Nr);
    bool MoveProject(const QString& Projekt_Nr, const QString& ToParentProjekt_Nr, const QString& client_nr);
    // The key of the copy (with its sub-projects), empty when cancelled or failed.
    QString CopyProject(const QString& project_nr, const QString& ToParentProjekt_Nr, const QString& ToClient_nr,
                        const QString& sProjectname);
    bool AssignTeamprojectFromParent(const QString& parent_project_nr, const QString& project_nr);
    // Rebuilds every live total from the live stamps, in one transaction.
    bool ProjektZeitenAbgleichen(bool ask, const QString& myuser_nr);
    void CheckProgress(const QString& aUser_nr, TProgressMode Mode);
    // The history of a user, project, main project or client from DatumVon
    // to before DatumBis (0: open) as nodes: grouped by day and project, or
    // for tmProject by day and user. vtv is emptied first; a trees/ adapter
    // puts the nodes into a tree.
    void DisplayHistoryTree(THistoryTreeNodes& vtv, TToDoMode tm, TDateTime DatumVon, TDateTime DatumBis,
                            const QString& aUser_Nr, const QString& Parent_Project_Nr, const QString& Project_Nr,
                            bool SortOrderDESC, const QString& searchtext, const QString& aclient_nr) const;

    TClientList* cl;
    TProject* SelectedProject = nullptr;
    TProject* LastActiveProject = nullptr;
    QString LastActiveTodo_Nr;
    QString ActiveTodoSubject;
    bool FinishProject = true;
    bool LockWorkStationOnPause = false;
    int UserAbrechnungsfaktor = 100;
    int UserHoursPerDay = 0;
    Currency UserPricePerBillingUnit;
    Currency UserPriceperBillingUnitInternal;
    int UserBillingUnit = 0;
    int MinutesDayGesamt = 0;
    int UserSecuritylevel = 0;
    bool DontDoFinishThings = false;
    bool UserDoubleLoginError = false;
    QString documentfilter;
    bool AutoPauseActive = false;
    TDateTime AutoPauseActiveDisabled = 0;
    // When set, the next leave of the running stamp ends it at this moment
    // (cut to the minute) instead of now, if it lies before now: the idle
    // pause ends the stamp at the last input.
    TDateTime StampEnd = 0;

private:
    void DoFinishThings(TProject* project, const QString& times_nr);
    // Closes the open stamp Times_Nr of project p that began at Start; false
    // when the database kept it open (the user has been told).
    bool CloseStamp(TProject* p, const QString& Times_Nr, TDateTime Start, TDateTime EndZeit);
    // Writes the end and the minutes of the user's open stamp of p and adds
    // the minutes to the totals, in one transaction; Rows: the stamps closed.
    bool BookStamp(TProject* p, TDateTime End, int Minutes, int& Rows, const QString& NotClosed);
    // The open stamp ends before its start because the clock was set back:
    // it is closed at its start with the minutes up to the clock's change
    // (0 when they are not known), and the user and the logbook are told.
    bool CloseStampClockBack(TProject* p, const QString& Times_Nr, TDateTime Start, TDateTime End,
                             const QString& NotClosed);
    // Runs Attempt (one transaction of the recording) until it succeeds;
    // after a failure the user is told once what could not be done (What)
    // and which project's stamp stays open (StillOpen, nullptr: none), and
    // while another program holds the database he may try again. False when
    // it failed.
    bool WriteRecording(const std::function<bool(engine::TWriteFailure&)>& Attempt, const QString& What,
                        const TProject* StillOpen) const;
    QString TaskLine() const;
    void Logout();
    QString FLoginMarkUser_Nr;                // the login whose mark waits (DeferLoginMark)
    TDateTime FLoginMarkTime = 0;             // the login's time
    bool FLoginMarkComputer = false;          // the row has the login computer's column
    // Drops the references to an item that is about to be freed.
    void ForgetItem(const TProject* p);

    // Today's sums as last read (see ProjektSummeTag).
    struct TDaySums {
        TDateTime Day = -1;
        quint64 Changes = 0;
        QString User_Nr;
        std::optional<int> Total;
        QHash<QString, int> ByProject;        // project_nr + "/" + user_nr
    };
    // The kept sums, emptied first when they no longer hold.
    TDaySums& CurrentDaySums() const;
    mutable TDaySums FDaySums;
    // Whether the kept sums hold at the change count Changes (today, this user).
    bool DaySumsHoldAt(quint64 Changes) const;
    // The kept sums hold on over a notice of a change they already include
    // (read the count before it): when they held before and the notice alone
    // moved the count.
    void KeepDaySumsOverNotice(quint64 Before);
    // The open stamp this program began (0 minutes, From as written), known
    // while the change count stays at Changes.
    struct TOwnOpenStamp {
        QString Times_Nr;
        QString Project_Nr;
        TDateTime From = 0;
        quint64 Changes = 0;
    };
    TOwnOpenStamp FOwnOpenStamp;
    // The latest clock reading while the stamp Times_Nr runs.
    struct TClockSeen {
        QString Times_Nr;
        TDateTime Latest = 0;
    };
    TClockSeen FClockSeen;
    // The kept sums after this program booked Minutes on its own open stamp
    // of p that began at From (today's sums count a stamp by its start).
    void BookIntoDaySums(const TProject* p, TDateTime From, int Minutes);

    std::vector<std::unique_ptr<TProject>> FItems;
    TProjectMode FProjectMode = TProjectMode::pmProject;
    TProject* FActiveProject = nullptr;
    QString FUsername;
    TADOConnection* FADOConnection = nullptr;
    QString FUser_Nr;
    QString FUsernameFull;
    bool FUserIsAdmin = false;
    TClient* FSelectedClient = nullptr;
    QString FActiveTodo_Nr;
    QString FActiveTodo_NrOnHold;
    bool FShowProjectsOfAllUser = false;
    TProject* FActiveProjectOnHold = nullptr;
};

// The one engine of the program (created by the hidden main window); nil
// before. Projects without a list of their own reach the engine through it.
extern TProjectList* GlobalProjectList;

// --- creating projects and assigning users -------------------------------------
// The default project type and the system user (never assigned to a project).
extern const char* const DefaultProjecttype_Nr;
extern const char* const SystemUser_Nr;

// Inserts a project with the key Project_Nr (User_Nr is the person in
// charge; an empty parent makes a main project, its own parent; only a
// project given as its own parent gets a sub-menu) and assigns
// the person in charge, all in one transaction. True when both were written;
// nothing stays written otherwise.
bool InsertProject(const QString& Client_Nr, const QString& User_Nr, const QString& Project_Nr,
                   const QString& ProjectName, const QString& Comment, int MinutesEstimated,
                   int SubprojectOrder, const QString& Projecttype_Nr, const QString& ParentProject_Nr,
                   TDateTime StartDate, TDateTime EndDate, int BillingUnit, Currency PricePerBillingUnit,
                   bool AccountPartialBillingUnit, bool Timeaccount, bool Teamproject,
                   TProjectHistorieMode AddHistoryMode, const QString& AddHistoryText,
                   TProjectHistorieMode AddTimestampMode, const QString& AddTimestampText,
                   TProgressMode ProgressMode, TKLAccountMode Accountmode, Currency FlatratePrice,
                   const QString& Projectnumber, TKLGetPriceFromMode GetPriceFrom,
                   TKLRoundMinutesMode FulltimestampMode, int FulltimestampThreshold);

// Assigns (Assign) or unassigns an employee; a given parent different from
// the project follows. An old cancelled row is restored (its minutes stay).
// With Notify the employee gets messaging command 13. False when a key is
// empty, the user is the system user, or a statement failed.
bool AssignUserToProject(const QString& User_Nr, const QString& Project_Nr, const QString& ParentProject_Nr,
                         bool Assign, bool Notify);

// Copies one projects row (a new key in NewProject_Nr, empty when nothing was
// written) and assigns the source's person in charge to the copy.
void CopyProjectRow(const QString& SourceProject_Nr, const QString& Client_Nr, const QString& ParentProject_Nr,
                    const QString& ProjectName, bool CopyProjectNumber, QString& NewProject_Nr);
// Soft-deletes the rows that belong to a project (not the projects row).
bool CancelProjectData(const QString& Project_Nr);
void GetUserDisplayName(const QString& User_Nr, QString& Name);
// Proposes an end date for the estimate; true when the user takes it.
bool EstimateProjectEnd(int MinutesEstimated, TDateTime& EndDate, TDateTime StartDate);
// The state and progress workflow for a project given by its key.
bool ChangeProjectState(const QString& Project_Nr, TProjectState OldState, TProjectState NewState);
bool ChangeProjectProgress(const QString& Project_Nr, int Progress);
bool SendProjectStatusEmail(const QString& Project_Nr, const QString& FileName, const QString& Recepients,
                            const QString& EmailText, const QString& Comment, bool Dialog);
// The user picker of the end estimate and the report mail, filled by the
// program; empty: cancelled / not sent.
extern std::function<bool(const QString& Title, const QString& Text, QString& User_Nr)> EstimateUserPickerHook;
extern std::function<bool(const QString& Attachment, const QString& Recipients, const QString& Subject,
                          const QString& Body, bool ShowDialog)> SendReportEmailHook;

// Appends a history row (the one writer of automatic history entries).
// An empty text or project writes nothing and gives true.
bool AddHistoryEntry(const QString& Project_Nr, const QString& Text, TDateTime Date, bool System,
                     const QString& Times_Nr, const QString& User_Nr);

// Whole minutes between two local wall-clock times, each cut to the minute
// and taken as instants of the local zone: negative when End lies before Start.
int LocalMinutesBetween(TDateTime Start, TDateTime End);

// The local wall-clock time Minutes of real time after Start (cut to the
// minute): across a change of the clock the wall-clock difference is not
// Minutes.
TDateTime LocalAddMinutes(TDateTime Start, int Minutes);

// False for a local time that the spring change of the clock skips (02:30
// on the last Sunday of March in Central Europe); the minute counts.
bool LocalTimeExists(TDateTime Value);

// The message that refuses such a time: "Die Uhrzeit 02:30 gibt es am
// 30.03.2025 nicht (Umstellung auf Sommerzeit)."
QString SkippedTimeMessage(TDateTime Value);
extern const QString sSkippedTimeCaption;

// Now cut to the minute.
TDateTime NowToMinute();

// Statements the engine has sent (for the benchmark).
extern qint64 EngineStatementCount;

} // namespace kl
