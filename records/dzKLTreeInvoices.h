#pragma once
// The invoice list: the live invoices of one client (or of all), optionally
// of one project, filtered by text, number, invoice date and payment or
// print state, with a sum row. It opens, creates, deletes, previews and
// prints invoices, marks them paid, exports the listed ones and prints the
// list. Every filter value is bound; deleting an invoice cancels it and its
// items and releases their time stamps in one transaction.

#include "trees/KLFuncsTree.h"

namespace kl {

enum TKLInvoiceState { isAll, isUnpayed, isDue, isPayed, isUnprinted, isPrinted };
enum TdzKLTreeInvoicesColumn {
    klicInvoicedate, klicInvoicenumber, klicInvoicename, klicTotal, klicVAT, klicPrintDate, klicDueDate,
    klicDatePayed, klicClientname
};
using TdzKLTreeInvoicesColumns = unsigned; // bit (1 << TdzKLTreeInvoicesColumn) per member
enum TdzKLTreeInvoicesOptionExt { oeivShowFilterStatus };
using TdzKLTreeInvoicesOptionsExt = unsigned;
enum TdzKLTreeInvoicePopupmenuCommand {
    pmciNew, pmciEdit, pmciDelete, pmciPreview, pmciMarkPayed, pmciReminder, pmciSendInvoiceReminder, pmciPrint,
    pmciNewOpenPopupmenu, pmciNewFromDateRange, pmciNewFromProjectItems, pmciFilterStatusOpenPopupmenu,
    pmciFilterStatusShowAll, pmciFilterStatusUnpayed, pmciFilterStatusDue, pmciFilterStatusPayed,
    pmciFilterStatusUnprinted, pmciFilterStatusPrinted
};

class TdzKLTreeInvoices : public TdzKLCustomTree {
public:
    explicit TdzKLTreeInvoices(QWidget* Parent = nullptr);
    ~TdzKLTreeInvoices() override;

    QString MasterClient_Nr() const { return FMasterClient_Nr; }
    void SetMasterClient_Nr(const QString& Value);
    QString MasterProject_Nr() const { return FMasterProject_Nr; }
    void SetMasterProject_Nr(const QString& Value);
    QString FilterText;
    QString FilterInvoicenumber;
    TDateTime FilterDateFrom = 0, FilterDateTill = 0;
    TKLInvoiceState FilterInvoiceState = isAll;
    TdzKLTreeInvoicesColumns ColumnsAvailable() const { return FColumnsAvailable; }
    void SetColumnsAvailable(TdzKLTreeInvoicesColumns Value);
    TdzKLTreeInvoicesOptionsExt OptionsExt = 1u << oeivShowFilterStatus;
    TKLNotifyEvent OnFilterStatusChanged;

    QString SelectedInvoice_Nr() const;
    void SetSelectedInvoice_Nr(const QString& Value);
    QString SelectedListInvoice_Nr() const;
    TInvoiceRec* SelectedData() const { return Rec(FocusedNode()); }
    int Count() const;
    Currency TotalSum() const { return FTotal; }
    Currency VATSum() const { return FVAT; }

    bool Read(const QString& Guid_Nr) override;
    // The statement of the current filters and its bound values.
    QString BuildSQL(QVariantList& Params) const;
    QString GetSQLSortOrder() const;
    void ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr);
    bool CheckEnabled(int pmcmd, const QString& guid_nr) const;
    TInvoiceRec* FindByNr(const QString& invoice_nr) const;
    bool DeleteByNr(const QString& invoice_nr, bool ask);
    bool DeleteSelected(bool ask);
    // Cancels the invoice and its items and releases their stamps (state
    // kept), in one transaction.
    bool DeleteByNrInDB(const QString& guid_nr) override;
    // The date paid of the invoice; false when the database refused it.
    bool MarkPayed(const QString& invoice_nr, TDateTime DatePayed);
    bool ExportToFile(TKLExportmode exportmode, QString& filename);

    bool ExecuteActionDelete(const QString& guid_nr) override;
    bool ExecuteActionEdit(const QString& guid_nr) override;
    bool ExecuteActionNew(QString& guid_nr) override;
    bool ExecuteActionPrint(const QString& guid_nr) override;
    bool Print(const QString& guid_nr, bool Preview) override;
    bool ReadUserparams(const QString& settingsname) override;
    bool WriteUserparams(const QString& settingsname) override;

    void CreateHeader() override;
    void PopupmenuPopup() override;
    void PopupmenuItemClick(QAction* Sender) override;
    void ToolbuttonClick(QAction* Sender) override;
    void ToolbuttonDropdownPopup(QMenu* Sender) override;
    void CreateToolbar() override;
    void DisplayStatus() override;

    TInvoiceRec* Rec(const QModelIndex& Index) const;
    QString NodeKey(const QModelIndex& Index) const override;
    QVariant NodeText(const QModelIndex& Index, int Column) const override;
    QVariant NodeHint(const QModelIndex& Index, int Column) const override;
    QVariant NodeFont(const QModelIndex& Index, int Column) const override;
    QVariant NodeBackground(const QModelIndex& Index, int Column) const override;
    bool NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const override;
    bool NodeFocusable(const QModelIndex& Index) const override;

protected:
    void FocusChanged(const QModelIndex& Current) override;

private:
    void FillNewMenu(QMenu* Menu);
    void FillStatusMenu(QMenu* Menu);
    // Drops down the menu of the tool button with that command.
    void DropDownToolbarMenu(int Command);

    QString FMasterClient_Nr, FMasterProject_Nr;
    TdzKLTreeInvoicesColumns FColumnsAvailable = 0xFF;  // all but the client name
    Currency FTotal, FVAT;
};

} // namespace kl
