#pragma once
// The list of project items of one client or one project: the items under
// their project (sub-projects under their main project in read order), the
// purchase and sale totals per project and for all, a status filter (all,
// open, invoiced, not to be charged), and the commands new, multiple entry
// from the catalogue, edit, delete, print and bill.

#include "trees/KLFuncsTree.h"

#include "projects/KLProjectItems.h"

namespace kl {

enum TdzKLTreeProjectItemsColumn {
    klpiProjectItemname, klpiDate, klpiPricePayable, klpiPriceAccountable, klpiQuantity, klpiTotalPayable,
    klpiTotalAccountable, klpiUsername, klpiDateAccounted
};
using TdzKLTreeProjectItemsColumns = unsigned; // bit (1 << member) per member
constexpr TdzKLTreeProjectItemsColumns DefaultProjectItemsColumns = 0x7F;
enum TdzKLTreeProjectItemsOptionExt { oepiShowFilterStatus };
using TdzKLTreeProjectItemsOptionsExt = unsigned;

enum TdzKLTreeProjectItemsPopupmenuCommand {
    pmcpiNewOpenPopupmenu, pmcpiNew, pmcpiNewFromCatalog, pmcpiEdit, pmcpiDelete, pmcpiPrint, pmcpiCollapseAll,
    pmcpiExpandAll, pmcpiInvoice, pmcpiFilterStatusOpenPopupmenu, pmcpiFilterStatusShowAll, pmcpiFilterStatusOpen,
    pmcpiFilterStatusInvoiced, pmcpiFilterStatusNotAccountable
};

class TdzKLTreeProjectItems : public TdzKLCustomTree {
    Q_OBJECT
public:
    explicit TdzKLTreeProjectItems(QWidget* Parent = nullptr);
    ~TdzKLTreeProjectItems() override;

    TKLNotifyEvent OnFilterStatusChanged;
    TdzKLTreeProjectItemsColumns ColumnsAvailable() const { return FColumnsAvailable; }
    void SetColumnsAvailable(TdzKLTreeProjectItemsColumns Value);
    TdzKLTreeProjectItemsOptionsExt OptionsExt = 1u << oepiShowFilterStatus;

    QString MasterClient_Nr() const { return FMasterClient_Nr; }
    void SetMasterClient_Nr(const QString& Value);
    QString MasterProject_Nr() const { return FMasterProject_Nr; }
    void SetMasterProject_Nr(const QString& Value);
    QString FilterText;
    TDateTime FilterDateFrom = 0, FilterDateTill = 0;
    QString FilterUser_Nr;
    TdzKLTreeProjectItemsFilterStatus FilterStatus = klpisAll;

    int Count() const;
    TProjectItemRec* SelectedData() const { return Rec(FocusedNode()); }
    QString SelectedProjectItem_Nr() const;
    void SetSelectedProjectItem_Nr(const QString& Value);
    QString SelectedListProjectItem_Nr() const;

    bool Read(const QString& ProjectItem_nr) override;
    QString ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr);
    bool CheckEnabled(int pmcmd, const QString& guid_nr) const;
    bool ExecuteActionNew(QString& guid_nr) override;
    bool ExecuteActionEdit(const QString& guid_nr) override;
    bool ExecuteActionDelete(const QString& guid_nr) override;
    bool ExecuteActionPrint(const QString& guid_nr) override;
    virtual bool ExecuteActionNewFromCatalog(QString& guid_nr);
    bool Print(const QString& guid_nr, bool Preview) override;
    TProjectItemRec* FindByNr(const QString& ProjectItem_nr) const;
    bool DeleteByNr(const QString& ProjectItem_nr, bool ask);
    bool DeleteSelected(bool ask);
    bool DeleteByNrInDB(const QString& guid_nr) override;

    void CreateHeader() override;
    void CreateToolbar() override;
    void PopupmenuPopup() override;
    void ToolbuttonDropdownPopup(QMenu* Sender) override;
    void DisplayStatus() override;
    bool ReadUserparams(const QString& settingsname) override;
    bool WriteUserparams(const QString& settingsname) override;

    QString NodeKey(const QModelIndex& Index) const override;
    QVariant NodeText(const QModelIndex& Index, int Column) const override;
    QVariant NodeHint(const QModelIndex& Index, int Column) const override;
    QVariant NodeForeground(const QModelIndex& Index, int Column) const override;
    QVariant NodeFont(const QModelIndex& Index, int Column) const override;
    QVariant NodeBackground(const QModelIndex& Index, int Column) const override;
    bool NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const override;
    bool NodeFocusable(const QModelIndex& Index) const override;

    TProjectItemRec* Rec(const QModelIndex& Index) const;
    // The statement of the list with its bound values.
    void BuildSQL(QString& SQL, QVariantList& Params) const;
    QVariantList SQL_params;

protected:
    void FocusChanged(const QModelIndex& Current) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    void FillStatusMenu(QMenu* Menu);
    void FillNewMenu(QMenu* Menu);
    // Marks the listed items that a live invoice item bills, with its date.
    void MarkAccounted(const QStringList& Keys);
    // The project a new item goes to: the master project, else the focused node's.
    QString TargetProject() const;
    TdzKLTreeProjectItemsColumns FColumnsAvailable = DefaultProjectItemsColumns;
    QString FMasterClient_Nr, FMasterProject_Nr;
};

} // namespace kl
