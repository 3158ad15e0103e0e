#pragma once
// "Rechnungsverwaltung": every invoice in the invoice list with filters by
// client, state, text or number and date; export of the listed invoices and
// the invoice template.

#include "controls/FormKLBaseDialog.h"

class QComboBox;
class QToolBar;
class QToolButton;

namespace kl {

class TdzKLTreeInvoices;
class TKLPickClient;
class TKLPickDate;
class TKLSearchEdit;

class TfrmInvoiceManager : public TfrmKLBaseDialog {
public:
    explicit TfrmInvoiceManager(QWidget* Owner = nullptr);

    QToolBar* tbInvoices = nullptr;
    QToolButton* btnExport = nullptr;
    QAction* miExportCSV = nullptr;
    QAction* miExportXML = nullptr;
    QAction* miExportExcel = nullptr;
    QAction* sepEditTemplate = nullptr;
    QAction* btnEditTemplate = nullptr;
    TKLPickClient* cbClient = nullptr;
    QComboBox* cbFilterInvoiceState = nullptr;
    TKLSearchEdit* edFilterInvoicename = nullptr;
    TKLPickDate* edFilterInvoiceDatumVon = nullptr;
    TKLPickDate* edFilterInvoiceDatumBis = nullptr;
    TdzKLTreeInvoices* vtvInvoices = nullptr;

    void ReadInvoices();
    // The listed invoices into a file of the kind; opened when written.
    bool Export(int Mode);
    void EditTemplate();

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void UpdateTemplateButton();
    bool FShown = false;
};

extern TfrmInvoiceManager* frmInvoiceManager;

// Modal; never true (the window has no OK).
bool ShowInvoiceManager(QWidget* Owner);

} // namespace kl
