#pragma once
// "Rechnung": one invoice with its header and items. Items are typed in the
// grid, taken over from open project items, or bill the time stamps of a
// period (the date-range dialog). The amounts follow the money rules of
// KLFuncsInvoice; saving is one transaction, and closing without saving puts
// back whatever was written for the invoice since it was last saved.

#include "controls/FormKLBaseDialog.h"
#include "records/KLFuncsInvoice.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kl {

class TKLPickClient;
class TKLPickDate;
class TKLPickProject;
class TdzMRUComboBox;

class TfrmInvoiceEdit : public TfrmKLBaseDialog {
public:
    explicit TfrmInvoiceEdit(QWidget* Owner = nullptr);
    ~TfrmInvoiceEdit() override;

    TKLInvoice Invoice;

    TKLPickClient* cbClient = nullptr;
    TKLPickProject* cbProject = nullptr;
    QLineEdit* edInvoicename = nullptr;
    QLineEdit* edInvoiceNumber = nullptr;
    QComboBox* cbRecepient = nullptr;
    // "Kundenadresse bearbeiten": the chosen recipient in the contact dialog.
    QPushButton* btnEditContact = nullptr;
    TKLPickDate* edInvoiceDate = nullptr;
    TKLPickDate* edDueDate = nullptr;
    TKLPickDate* edPrintdate = nullptr;
    TKLPickDate* edDatePayed = nullptr;
    TdzMRUComboBox* cbPaymentTerms = nullptr;
    QCheckBox* chkbxHasVAT = nullptr;
    QComboBox* cbTemplates = nullptr;
    QPushButton* btnEditTemplate = nullptr;
    QPlainTextEdit* memInvoiceComment = nullptr;
    QTreeWidget* vtvInvoiceItems = nullptr;
    QToolButton* btnInvoiceAdd = nullptr;
    QToolButton* btnInvoiceDelete = nullptr;
    QToolButton* btnUp = nullptr;
    QToolButton* btnDown = nullptr;
    QToolButton* btnPreview = nullptr;
    QToolButton* btnEmail = nullptr;
    QToolButton* btnPrint = nullptr;
    QToolButton* btnPrintTimestamps = nullptr;
    QLabel* lbMessage = nullptr;
    QPushButton* btnSave = nullptr;
    QCheckBox* chkbxPrintOnClose = nullptr;
    QMenu* pmInvoiceItemsAdd = nullptr;
    QMenu* pmInvoiceItems = nullptr;
    QAction* miProjectItemAdd = nullptr;
    QAction* miAddOpenProjectItems = nullptr;
    QAction* miAbrechnungszeitraum = nullptr;
    QAction* miEditDateRange = nullptr;
    QAction* miOpenProjectItem = nullptr;
    QAction* miHideHours = nullptr;
    QAction* miComment = nullptr;
    QAction* miSubjectFromItem = nullptr;
    QTimer* TimerAddProjectItems = nullptr;
    int TimerTag = 0;

    // Existing invoice: false when it is not there.
    bool LoadInvoice(const QString& Invoice_nr);
    void NewInvoice(const QString& Client_nr, const QString& Project_nr, const QString& Contact_nr);

    // The grid's rows from the invoice, the sums, the controls' states.
    void ReadGrid();
    void UpdateControls();
    void btnEditContactClick();
    bool IsModified() const;
    void SetModified();

    // The commands.
    void AddFreeItem();
    void AddOpenProjectItems();
    void AddDateRangeItem();
    void EditDateRangeItem();
    void DeleteFocusedItem();
    void MoveFocusedItem(int Delta);
    void EditComment();
    void SubjectFromFocusedItem();
    // Applies a typed cell text; false (lbMessage tells why) when refused.
    bool SetCellText(int Row, int Column, const QString& Text);
    // Saves (btnSave); with Close the window closes with OK afterwards.
    bool SaveInvoice(bool Close);
    // "Vorschau", "Per E-Mail", "Drucken".
    void OutputClick(QToolButton* Sender);
    void PaymentTermsChanged();
    void ClientChanged();
    int FocusedIndex() const;
    void FocusItem(int Index, int Column);

    // Set while the window sets its controls by code.
    bool NoEvents = false;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    // "Abbruch", Esc and the close box: the close question while modified;
    // discarding puts back what was written since the last save.
    void reject() override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void CreateControls();
    void HeaderToControls();
    void ControlsToHeader();
    void FillRecipients(const QString& Select);
    void CellChanged(QTreeWidgetItem* Item, int Column);
    QString CellText(const TInvoiceItemRec& Item, int Column) const;
    // Widens the amount columns to what they show, the sum captions included.
    void FitAmountColumns();
    void FinishClose();
    bool FShown = false;
    bool FClosing = false;
    bool FSaved = false;
};

// The contact dialog for a new contact (Contact_nr empty: its key comes
// back) of Client_nr; filled by the contact dialog's unit. True on OK.
extern std::function<bool(QWidget* Owner, QString& Contact_nr, const QString& Client_nr)> ShowContactEditHook;

// Opens the editor for Invoice_nr (empty: a new invoice of Client_nr and
// Project_nr, whose key comes back). For a new invoice NewFromProjectItems
// opens the open project items and NewFromDateRange the date-range dialog
// once the window shows. True when closed with "&Speichern && Schließen".
bool ShowInvoiceEdit(QWidget* Owner, QString& Invoice_nr, const QString& Client_nr, const QString& Project_nr,
                     bool NewFromProjectItems, bool NewFromDateRange);

// Fills the trees' ShowInvoiceEditHook with the editor.
void InstallInvoiceEdit();

} // namespace kl
