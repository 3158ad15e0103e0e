#pragma once
// The time-stamp list: the live rows of times read with master, date,
// billing-state, user, workgroup, project-type, invoice, text and key
// filters, grouped by project, date, week, month or year and optionally by
// user, with sums of minutes, internal cost and external price at every
// group level and in a totals row. Its commands bill, split, join, delete,
// move and comment entries; the writers of timing/KLTimestampOps keep the
// project totals equal to the stamps.
//
// Every filter value is bound; the comment filter matches %, _ and ! as
// typed; the project-key list goes in as bound keys however long it is.
// The background reader reads on a connection of its own; the nodes are
// built on the user-interface thread.

#include "trees/KLFuncsTree.h"

#include "base/dzDb.h"   // TADODatabaseType
#include "rtl/Classes.h" // TStringList

#include <QPointer>

#include <memory>
#include <vector>

class QThread;

namespace kl {

class TADOConnection;

enum TdzKLTreeTimestampsGroupBy {
    klgbtsNone, klgbtsProject, klgbtsParentProject, klgbtsDate, klgbtsWeek, klgbtsMonth, klgbtsYear
};
enum TdzKLTreeTimestampsFilterStatus { klfstsAll, klfstsNotAccountable, klfstsNotAccounted, klfstsAccounted };
enum TdzKLTreeTimestampsFilterDate {
    klfdDateAll, klfdDateToday, klfdDateYesterday, klfdDateThisWeek, klfdDateLastWeek, klfdDateThisMonth,
    klfdDateLastMonth, klfdDateThisYear, klfdDateLastYear, klfdDateUserdefined
};
enum TdzKLTreeTimestampsColumn {
    kltsUsername, kltsFrom, kltsMinutes, kltsNachtrag, kltsComment, kltsProjectname, kltsPriceIntern,
    kltsPriceExtern, kltsDate, kltsTimestampState, kltsPricePerUnitExtern, kltsBillingUnit
};
using TdzKLTreeTimestampsColumns = unsigned; // bit (1 << TdzKLTreeTimestampsColumn) per member
enum TdzKLTreeTimestampsOptionExt {
    kltsShowFooter, kltsShowInvoice, kltsShowArchivedProjectsOnly, kltsShowDateFilterUserdefined
};
using TdzKLTreeTimestampsOptionsExt = unsigned;

enum TdzKLTreeTimestampsPopupmenuCommand {
    pmctsNew, pmctsEdit, pmctsDelete, pmctsPrint, pmctsGroupByNone, pmctsGroupByProject, pmctsGroupByDate,
    pmctsGroupByUser, pmctsGroupByWeek, pmctsGroupByMonth, pmctsGroupByYear, pmctsSetStateAccountNormal,
    pmctsSetStateDontAccount, pmctsSetStateIsAccounted, pmctsFilterShowAll, pmctsFilterNotAccounted,
    pmctsFilterAccounted, pmctsFilterNotToBeAccounted, pmctsFilterDateAll, pmctsFilterDateToday,
    pmctsFilterDateYesterday, pmctsFilterDateThisWeek, pmctsFilterDateLastWeek, pmctsFilterDateThisMonth,
    pmctsFilterDateLastMonth, pmctsFilterDateThisYear, pmctsFilterDateLastYear, pmctsFilterDateUserDefined,
    pmctsTimestampSplit, pmctsTimestampJoin, pmctsCollapseAll, pmctsExpandAll, pmctsMarkFullEntryOn,
    pmctsMarkFullEntryOff, pmctsGroupByOpenPopupmenu, pmctsFilterStatusOpenPopupmenu,
    pmctsFilterDateOpenPopupmenu, pmctsRoundModeNone, pmctsRoundModeTimestamp, pmctsRoundModeToggle,
    pmctsExportToExcel, pmctsInvoice, pmctsGroupByUserOn, pmctsGroupByUserOff, pmctsEditProject
};

// "Verrechnen", "Nicht verrechnen", "Bereits verrechnet"; empty otherwise.
QString GetTimestampStateText(TKLTimeStampState state);

// One row of the list's statement, read into plain values (so a worker
// thread can read it and the user-interface thread build the node); the
// texts that repeat from row to row are shared.
struct TTimestampRow {
    TDateTime FromTime = 0, TillTime = 0, itemdate = 0, TillTimeBeforeRounding = 0, LastChange = 0, storniert = 0;
    int MinutesNeeded = 0;
    bool manualentry = false;
    TSharedString project_nr, parent_project_nr, user_nr, lastchangeby_nr;
    QString times_nr, comment;
    int state = 0, fulltimestampmode = 0, icon = 0;
    TSharedString projectname, mainprojectname, firstname, lastname, projectnumber, clientname, client_nr;
    Currency PricePerBillingUnitInternalUser, PricePerBillingUnitUser, PricePerBillingUnit, PricePerBillingUnitMP;
    int BillingUnitUser = 0, BillingUnit = 0, BillingUnitMP = 0;
    int accountmode = 0, GetPriceFrom = 0, GetPriceFromMP = 0;
    Currency Flatrateprice, FlatratepriceMP;
};

class TdzKLTreeTimestamps : public TdzKLCustomTree {
    Q_OBJECT
public:
    explicit TdzKLTreeTimestamps(QWidget* Parent = nullptr);
    ~TdzKLTreeTimestamps() override;

    // ---- properties
    TdzKLTreeTimestampsGroupBy GroupBy() const { return FGroupBy; }
    void SetGroupBy(int Value);
    TdzKLTreeTimestampsColumns ColumnsAvailable() const { return FColumnsAvailable; }
    void SetColumnsAvailable(TdzKLTreeTimestampsColumns Value);
    TdzKLTreeTimestampsOptionsExt OptionsExt = 1u << kltsShowFooter;
    bool HasOptionExt(TdzKLTreeTimestampsOptionExt O) const { return (OptionsExt & (1u << O)) != 0; }
    TKLNotifyEvent OnFilterDateChanged;
    TKLNotifyEvent OnOnAfterRecalcGroupSum;

    QString MasterClient_Nr() const { return FMasterClient_Nr; }
    void SetMasterClient_Nr(const QString& Value);
    QString MasterParent_Project_Nr() const { return FMasterParent_Project_Nr; }
    void SetMasterParent_Project_Nr(const QString& Value);
    QString MasterProject_Nr() const { return FMasterProject_Nr; }
    void SetMasterProject_Nr(const QString& Value);

    QString FilterText;
    TdzKLTreeTimestampsFilterDate FilterDate() const { return FFilterDate; }
    // Sets the range from the predefined one; klfdDateUserdefined keeps it.
    void SetFilterDate(TdzKLTreeTimestampsFilterDate Value);
    TDateTime FilterDateFrom = 0, FilterDateTill = 0;
    TdzKLTreeTimestampsFilterStatus FilterStatus = klfstsAll;
    QString FilterUser_Nr, FilterWorkgroup_Nr, FilterProjecttype_Nr, FilterInvoice_Nr;
    const TStringList& FilterProjectGUIDS() const { return FFilterProjectGUIDS; }
    void SetFilterProjectGUIDS(const TStringList& Value) { FFilterProjectGUIDS.Assign(Value); }
    QString FilterStatusText() const;
    QString FilterDateText() const;
    bool GroupByUser = true;
    bool CanGroupByUser() const { return GroupByUser && FilterUser_Nr.isEmpty(); }
    bool MarkFullEntry() const { return FMarkFullEntry; }
    void SetMarkFullEntry(bool Value);
    TKLRoundTimestampMode RoundMode = rtsmNone;

    QString SelectedTimes_Nr() const;
    void SetSelectedTimes_Nr(const QString& Value);
    QString SelectedListTimes_Nr() const;
    TTimestampRec* SelectedData() const;
    int Count() const;
    TDateTime MinTimestamp() const { return FMinTimestamp; }
    TDateTime MaxTimestamp() const { return FMaxTimestamp; }
    int TotalMinutesNeeded() const { return FTotalMinutesNeeded; }
    Currency TotalPriceIntern() const { return FTotalPriceIntern; }
    Currency TotalPriceExtern() const { return FTotalPriceExtern; }

    // A read runs in the background reader: the tree answers as if empty.
    bool IsReading = false;

    // ---- reading
    bool Read(const QString& times_nr) override;
    // Starts the background reader and returns at once; the read selects
    // the entry focused when it starts.
    bool ReadThread(const QString& times_nr);
    // The statement for the current filters and its bound values.
    QString BuildSQL(const QString& times_nr, QVariantList& Params);
    QString GetSQLSortOrder() const;
    TTimestampRec* AddTimeStamp(const QString& times_nr, bool ReSort, bool ClearSel);
    TTimestampRec* FindByNr(const QString& times_nr) const;
    void RecalcGroupSum();
    int SelectedTimestampsCount() const;
    static TdzKLTreeTimestampsFilterDate CalcFilterDate(TDateTime DateFrom, TDateTime DateTill);
    bool ReadUserparams(const QString& settingsname) override;
    bool WriteUserparams(const QString& settingsname) override;

    // ---- commands
    virtual QString ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr, const QString& data = {});
    virtual bool CheckEnabled(int pmcmd, const QString& guid_nr) const;
    virtual bool DeleteByNr(const QString& times_nr, bool ask);
    bool DeleteSelected(bool ask);
    // One entry in the database (the stamp's own minutes, project and user
    // are read there: those of the node may be out of date).
    virtual bool DeleteTimestampInDB(const QString& times_nr, const QString& project_nr, int minutes,
                                     const QString& user_nr);
    // Moves the selected finished entries the user may move to project_nr
    // (a progress window from 11 entries on; cancelling it keeps what moved).
    bool MoveSelectedNodesToAnotherProject(const QString& project_nr, TKLProjectRefreshMode RefreshProjects);
    // A drop of Source's entries onto Target: only from a time-stamp list,
    // on a group node while grouped by project or main project.
    bool CanDrop(QObject* Source, const QModelIndex& Target, bool OnItem) const;
    void DoDrop(QObject* Source, const QModelIndex& Target);
    bool JoinSelectedTimestamps(const QString& times_nr);
    void SetSelectedState(TKLTimeStampState State);
    // The comment of every selected entry the user may change; with ask a
    // question first unless exactly one entry is selected.
    void SetSelectedComments(const QString& text, bool ask);
    // The pop-up menu over the comment column: free text, the clipboard,
    // text phrases and, for several entries, their distinct comments.
    void BuildCommentPopupmenu();
    void ApplyCommentMenuItemClick(QAction* Sender);
    // The listed entries with the visible columns to a file (exCSV, exXML,
    // exExcel) through the export writers; unless Silent asks first. False
    // when nothing was read or listed.
    bool ExportToFile(TKLExportmode exportmode, QString& filename, bool ExportGUIDS, bool Silent);
    // The item lists of the grouping, billing-filter and date-filter menus,
    // into Parent (a submenu of Menu) or Menu itself.
    void AddGroupByMenuItems(QMenu* Menu, QMenu* Parent);
    void AddFilterStatusMenuItems(QMenu* Menu, QMenu* Parent);
    void AddFilterDateMenuItems(QMenu* Menu, QMenu* Parent);

    bool DeleteByNrInDB(const QString& guid_nr) override;
    bool ExecuteActionDelete(const QString& guid_nr) override;
    void CreateHeader() override;
    void CreatePopupmenu() override;
    void PopupmenuPopup() override;
    void PopupmenuItemClick(QAction* Sender) override;
    void ToolbuttonClick(QAction* Sender) override;
    void ToolbuttonDropdownPopup(QMenu* Sender) override;
    void CreateToolbar() override;
    void DisplayStatus() override;
    void HeaderPopupAddItem(int Column, bool& Cmd) override;

    // ---- nodes
    TTimestampRec* Rec(const QModelIndex& Index) const;
    // Rec with its node set to Index.
    TTimestampRec* RecWithNode(const QModelIndex& Index) const;
    QString NodeKey(const QModelIndex& Index) const override;
    QVariant NodeText(const QModelIndex& Index, int Column) const override;
    // The small grey text behind a cell's text (marks and group sums).
    QString NodeStaticText(const QModelIndex& Index, int Column) const;
    QVariant NodeHint(const QModelIndex& Index, int Column) const override;
    QVariant NodeForeground(const QModelIndex& Index, int Column) const override;
    QVariant NodeFont(const QModelIndex& Index, int Column) const override;
    QVariant NodeBackground(const QModelIndex& Index, int Column) const override;
    bool NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const override;
    bool NodeEditable(const QModelIndex& Index) const override;
    bool NodeSetText(const QModelIndex& Index, const QString& Text) override;

protected:
    void FocusChanged(const QModelIndex& Current) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void startDrag(Qt::DropActions SupportedActions) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    // Grouping state carried from row to row of one read.
    struct TGroupState {
        TSharedString GroupBy;
        QString GroupByUser;
        QPersistentModelIndex UserNode, GroupNode, ParentRoot;
        // The entry texts of the last project and user, for the rows after it.
        QString NameProject_nr, NameUser_nr;
        TSharedString EntryProjectname, EntryUsername;
        // A read with a totals row: the running sums are those RecalcGroupSum
        // would make (no flat-rate entry in the external sums), and the
        // totals of all entries are taken along, so no second walk is needed.
        bool SumsAsTotals = false;
        int TotalMinutes = 0;
        Currency TotalIntern, TotalExtern;
    };
    // The end of every recalculation of the group sums.
    void GroupSumsRecalculated();
    // The statement's fields, found once per dataset.
    struct TRowFields;
    // The rows of one read of the list (see ReadRows).
    struct TReadRows;
    // The filters of a statement of BuildSQL apart: those on the stamp (t)
    // and those on its project (p), each list in the statement's order.
    struct TFilters {
        QStringList Stamp, Project;
        QVariantList StampValues, ProjectValues;
    };
    QString BuildSQL(const QString& times_nr, QVariantList& Params, TFilters* Filters);
    // How a read takes and orders its rows.
    struct TReadOrder {
        bool InMemory = false;                // the statement's order taken here, not by the database
        bool ExactKeys = false;               // SQLite: keys compare as they are, else regardless of case
        bool ByUser = false;
        TdzKLTreeTimestampsGroupBy GroupBy = klgbtsNone;
        bool Descending = false;
        // The statement reads the stamps alone (InMemory on SQLite and
        // MariaDB): a stamp is listed when its user is known and its project
        // passes ProjectFilters (with ProjectValues), as the joins would have it.
        bool StampsAlone = false;
        bool DatesAsText = false;             // MariaDB: the stamps' date-times read as their text
        QStringList ProjectFilters;
        QVariantList ProjectValues;
    };
    static TTimestampRow ReadRow(TDataSet* Q);
    static TTimestampRow ReadRow(TRowFields& F);
    // The statement of a list read: the stamps' own columns with the filters
    // of SQL (a statement of BuildSQL with its Params and Filters); Values
    // gets its bound values.
    static QString StampSQL(const QString& SQL, const QVariantList& Params, const TFilters& Filters,
                            const TReadOrder& Order, QVariantList& Values);
    // The stamps of the statement SQL (as StampSQL makes it) on Connection
    // (nullptr: the program's data access), each with its project's and
    // user's columns, in the statement's order.
    static std::unique_ptr<TReadRows> ReadRows(TADOConnection* Connection, const QString& SQL,
                                               const QVariantList& Params, const TReadOrder& Order);
    TReadOrder ReadOrder(bool InMemory, TADODatabaseType DatabaseType, const TFilters& Filters) const;
    // The group of an entry E whose times are not yet cut to the minute.
    QString GroupKey(const TTimestampRec& E) const;
    QModelIndex AddItem(const TTimestampRow& R, TGroupState& S, bool SingleItem, bool ClearSel);
    // An entry with the stamp's own columns as read (StampOf), completed
    // with the columns of its project P and user U.
    static TTimestampRec StampOf(const TTimestampRow& R);
    QModelIndex AddEntry(TTimestampRec E, const TTimestampRow& P, const TTimestampRow& U, TGroupState& S,
                         bool SingleItem, bool ClearSel);
    // Builds the nodes of a finished read; with Progress the read's progress
    // calls go out and Escape cancels (the rows added so far stay).
    void BuildNodes(TReadRows* Rows, const QString& Key, bool Progress);
    void AddMenuItem(QMenu* Menu, const QString& Caption, int Command, bool Checked = false, int Group = 0);
    TMenuItemExtended* AddCommandMenuItem(QMenu* Menu, QMenu* Parent, const QString& Caption, int Command, bool Checked,
                                          int Group);
    // The tool bar's part of DisplayStatus.
    void DisplayToolbarStatus();
    int FirstVisibleColumn() const;
    bool IsOwn(const TTimestampRec* R) const;

    TdzKLTreeTimestampsGroupBy FGroupBy = klgbtsNone;
    TdzKLTreeTimestampsColumns FColumnsAvailable = 0;
    QString FMasterClient_Nr, FMasterParent_Project_Nr, FMasterProject_Nr;
    TdzKLTreeTimestampsFilterDate FFilterDate = klfdDateThisMonth;
    TStringList FFilterProjectGUIDS;
    bool FMarkFullEntry = false;
    TDateTime FMinTimestamp = 0, FMaxTimestamp = 0;
    int FTotalMinutesNeeded = 0;
    Currency FTotalPriceIntern, FTotalPriceExtern;
    QPointer<QThread> FReader;
};

} // namespace kl
