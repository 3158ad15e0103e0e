/*
 * Builds a modal window around the invoice tree, with the search controls above it and the tree's
 * own buttons sharing its toolbar. The controls only hold the criteria: the tree's OnBeforeRead
 * handler copies them into the tree at the start of a read, so a handler that wants a new list
 * just calls ReadInvoices. The first read waits for showEvent, which restores the saved state
 * filter beforehand; closeEvent saves it again. Export and template editing depend on the user's
 * rights, and the export kinds also on the installed writers.
 */
#include "records/FormInvoiceManager.h"

#include "records/KLFuncsFRInvoice.h"
#include "records/dzKLTreeInvoices.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeClients.h" // the export hooks

#include "base/KLIncludes.h"
#include "base/dzDialogHook.h"
#include "base/dzShell.h"
#include "controls/dzWizardHeader.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"

#include "rtl/Classes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kl {

// Points at a form on the stack of ShowInvoiceManager, so it is valid only while that modal call
// runs and null otherwise.
TfrmInvoiceManager* frmInvoiceManager = nullptr;

namespace {
// Shared by showEvent and closeEvent; both must use the same section and key, or the saved state
// filter is not found again.
const QString InvoiceParamSection = QStringLiteral("frmInvoiceManager");
const char* const RightExport = "{5C12D380-E4BA-4354-8DB3-C527E5FD8308}";
const char* const RightTemplates = "{606FFA9D-525A-4CDD-BC11-E5B954DD1629}";
} // namespace

TfrmInvoiceManager::TfrmInvoiceManager(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("frmInvoiceManager"));
    setWindowTitle(QStringLiteral("Rechnungsverwaltung"));
    dialogheader->SetTitel(QStringLiteral("Rechnungsverwaltung"));
    dialogheader->SetText(TStringList());
    SetHelpTopic(QStringLiteral("invoicemanager.htm"));
    resize(960, 620);
    auto* Body = new QWidget(this);
    auto* V = new QVBoxLayout(Body);
    tbInvoices = new QToolBar(Body);
    tbInvoices->setObjectName(QStringLiteral("tbInvoices"));
    btnExport = new QToolButton(tbInvoices);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setText(QStringLiteral("Exportieren"));
    // A click opens the menu at once; the button has no action of its own.
    btnExport->setPopupMode(QToolButton::InstantPopup);
    auto* ExportMenu = new QMenu(btnExport);
    ExportMenu->setObjectName(QStringLiteral("pmExport"));
    miExportCSV = ExportMenu->addAction(QStringLiteral("Textdatei (.csv)"), this, [this] { Export(exCSV); });
    miExportXML = ExportMenu->addAction(QStringLiteral("XML-Datei (.xml)"), this, [this] { Export(exXML); });
    miExportExcel = ExportMenu->addAction(QStringLiteral("Excel (.xls)"), this, [this] { Export(exExcel); });
    // An export whose writer is not installed stays disabled.
    auto UpdateExports = [this] {
        miExportCSV->setEnabled(bool(ExportSQLToCSVHook));
        miExportXML->setEnabled(bool(ExportSQLToXMLHook));
        miExportExcel->setEnabled(bool(ExportSQLToExcelHook));
    };
    UpdateExports();
    // The hooks are tested again at each opening, so a writer installed after the window was built
    // still becomes available.
    connect(ExportMenu, &QMenu::aboutToShow, this, UpdateExports);
    btnExport->setMenu(ExportMenu);
    QAction* ExportAction = tbInvoices->addWidget(btnExport);
    // A widget in a toolbar is shown and hidden through the action that addWidget returns, so the
    // right is applied to that action and not to btnExport.
    ExportAction->setVisible(HasRight(QString::fromLatin1(RightExport)));
    sepEditTemplate = tbInvoices->addSeparator();
    btnEditTemplate = tbInvoices->addAction(QStringLiteral("Vorlage bearbeiten"), this, [this] { EditTemplate(); });
    btnEditTemplate->setObjectName(QStringLiteral("btnEditTemplate"));
    btnEditTemplate->setToolTip(QStringLiteral("Rechnungsvorlage bearbeiten"));
    V->addWidget(tbInvoices);

    auto* Search = new QGroupBox(QStringLiteral("Suche"), Body);
    auto* G = new QGridLayout(Search);
    cbClient = new TKLPickClient(Search);
    cbClient->setObjectName(QStringLiteral("cbClient"));
    cbClient->SetEmptyText(QStringLiteral("Suchen"));
    cbFilterInvoiceState = new QComboBox(Search);
    cbFilterInvoiceState->setObjectName(QStringLiteral("cbFilterInvoiceState"));
    // The position of an entry is its TKLInvoiceState value, since OnBeforeRead casts the index:
    // "Fällige" at index 2 becomes TKLInvoiceState(2). A new or moved entry needs the enum to
    // match, and showEvent's upper limit of 5 must follow the last index.
    cbFilterInvoiceState->addItems({QStringLiteral("< Alle >"), QStringLiteral("Offene"), QStringLiteral("Fällige"),
                                    QStringLiteral("Bezahlte"), QStringLiteral("Nicht gedruckt"), QStringLiteral("Gedruckt")});
    edFilterInvoicename = new TKLSearchEdit(Search);
    edFilterInvoicename->setObjectName(QStringLiteral("edFilterInvoicename"));
    edFilterInvoiceDatumVon = new TKLPickDate(Search);
    edFilterInvoiceDatumVon->setObjectName(QStringLiteral("edFilterInvoiceDatumVon"));
    edFilterInvoiceDatumBis = new TKLPickDate(Search);
    edFilterInvoiceDatumBis->setObjectName(QStringLiteral("edFilterInvoiceDatumBis"));
    G->addWidget(new QLabel(QStringLiteral("&Kunde"), Search), 0, 0);
    G->addWidget(cbClient, 0, 1);
    G->addWidget(new QLabel(QStringLiteral("&Status"), Search), 0, 2);
    G->addWidget(cbFilterInvoiceState, 0, 3);
    G->addWidget(new QLabel(QStringLiteral("&Text / Nr."), Search), 1, 0);
    G->addWidget(edFilterInvoicename, 1, 1);
    G->addWidget(new QLabel(QStringLiteral("&Datum"), Search), 1, 2);
    auto* Dates = new QHBoxLayout();
    Dates->addWidget(edFilterInvoiceDatumVon);
    Dates->addWidget(edFilterInvoiceDatumBis);
    G->addLayout(Dates, 1, 3);
    V->addWidget(Search);

    vtvInvoices = new TdzKLTreeInvoices(Body);
    vtvInvoices->setObjectName(QStringLiteral("vtvInvoices"));
    vtvInvoices->SetTreeGUID(QStringLiteral("{3D777DAF-AC7A-4729-BB56-F28BD4B61D0D}"));
    // OnBeforeRead assigns the master client in the middle of a read, so that change must not
    // start another read. The list is also wanted while no client is picked, hence the next
    // setting.
    vtvInvoices->SetRereadOnMasterChanged(false);
    vtvInvoices->SetDisplayDataWithoutMaster(true);
    vtvInvoices->SetOptions(TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klopCreatePopupmenu)
                            | TreeOptionBit(klopUseContextPopupmenu) | TreeOptionBit(klOpAlternatingColors));
    vtvInvoices->SetColumnsAvailable(0x1FF);
    // The tree's own buttons (new, edit, delete, paid, view, state filter)
    // go in front of the window's export and template buttons.
    vtvInvoices->SetToolbar(tbInvoices);
    vtvInvoices->Initialize();
    // Where the bar is too narrow its last commands give way, never "Neu".
    for (QAction* A : {ExportAction, sepEditTemplate, btnEditTemplate}) {
        // addAction appends, so removing and adding the three in this order puts them behind the
        // tree's buttons and keeps their sequence. removeAction does not delete the action.
        tbInvoices->removeAction(A);
        tbInvoices->addAction(A);
    }
    V->addWidget(vtvInvoices, 1);
    InsertIntoMain(Body, 1);
    // Without an OK button the window offers closing only, which is why ShowInvoiceManager does
    // not report true.
    btnOk->hide();
    btnCancel->setText(QStringLiteral("Schließen"));

    // Runs at the start of a read, whether the window or the tree itself asked for it, so the list
    // matches the controls. A combo box without a selection has index -1, which std::max turns
    // into 0, the entry "< Alle >".
    vtvInvoices->OnBeforeRead = [this](QObject*) {
        vtvInvoices->FilterText = edFilterInvoicename->Searchtext().trimmed();
        vtvInvoices->FilterDateFrom = edFilterInvoiceDatumVon->Date();
        vtvInvoices->FilterDateTill = edFilterInvoiceDatumBis->Date();
        vtvInvoices->FilterInvoiceState = TKLInvoiceState(std::max(0, cbFilterInvoiceState->currentIndex()));
        vtvInvoices->SetMasterClient_Nr(cbClient->client_nr());
    };
    vtvInvoices->OnAfterRead = [this](QObject*) { UpdateTemplateButton(); };
    vtvInvoices->OnSelectionChanged = [this](QObject*) { UpdateTemplateButton(); };
    // The tree's toolbar button can change the state filter as well; this brings the combo box in
    // line with it.
    vtvInvoices->OnFilterStatusChanged = [this](QObject*) {
        cbFilterInvoiceState->setCurrentIndex(int(vtvInvoices->FilterInvoiceState));
    };
    cbClient->OnSelectionChanged = [this](QObject*) { ReadInvoices(); };
    // activated is emitted for a choice by the user and not for setCurrentIndex, so neither the
    // handler above nor showEvent sets off a second read.
    connect(cbFilterInvoiceState, qOverload<int>(&QComboBox::activated), this, [this] { ReadInvoices(); });
    edFilterInvoicename->OnButtonClick = [this](QObject*) { ReadInvoices(); };
    // editingFinished comes with Enter or on leaving the field, so a half-typed date does not
    // query the database.
    for (TKLPickDate* D : {edFilterInvoiceDatumVon, edFilterInvoiceDatumBis})
        connect(D, &QDateEdit::editingFinished, this, [this] { ReadInvoices(); });
}

// Depends on the right alone, not on the selected invoice. The separator goes with the button so
// that no stray line stays behind.
void TfrmInvoiceManager::UpdateTemplateButton()
{
    const bool May = HasRight(QString::fromLatin1(RightTemplates));
    btnEditTemplate->setVisible(May);
    sepEditTemplate->setVisible(May);
}

void TfrmInvoiceManager::ReadInvoices()
{
    vtvInvoices->Read(QString());
}

// False means that ExportToFile did not succeed. True with an empty FileName is possible; then
// there is nothing to open. The result of ShellOpen does not count.
bool TfrmInvoiceManager::Export(int Mode)
{
    QString FileName;
    if (!vtvInvoices->ExportToFile(TKLExportmode(Mode), FileName))
        return false;
    if (!FileName.isEmpty())
        ShellOpen(FileName);
    return true;
}

void TfrmInvoiceManager::EditTemplate()
{
    // Disabled for the length of the call, so a further click cannot start the editor twice.
    btnEditTemplate->setEnabled(false);
    // The invoice key is empty because the template comes from SysConfiguration and not from the
    // selected invoice.
    PrintInvoice(this, QString(), false, true, false, SysConfiguration.invoice_template, false);
    btnEditTemplate->setEnabled(true);
}

// FShown limits the set-up to the first showing; a later show event keeps the filters and the list
// as they are.
void TfrmInvoiceManager::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    // The clamp keeps a stored value inside the list: 9 becomes 5, -1 becomes 0, and text that is
    // no number reads as 0. Setting the index starts no read, so ReadInvoices has to follow.
    cbFilterInvoiceState->setCurrentIndex(
        std::clamp(ReadUserParam(InvoiceParamSection, QStringLiteral("cbFilterInvoiceState"), 0).toInt(), 0, 5));
    ReadInvoices();
}

void TfrmInvoiceManager::closeEvent(QCloseEvent* Event)
{
    WriteUserParam(InvoiceParamSection, QStringLiteral("cbFilterInvoiceState"), cbFilterInvoiceState->currentIndex());
    TfrmKLBaseDialog::closeEvent(Event);
}

bool ShowInvoiceManager(QWidget* Owner)
{
    TfrmInvoiceManager Form(Owner ? Owner : QApplication::activeWindow());
    // Set only around the modal loop and cleared before Form is destroyed at the end of this
    // function.
    frmInvoiceManager = &Form;
    const int Result = ShowModalForm(Form);
    frmInvoiceManager = nullptr;
    return Result == mrOk;
}

} // namespace kl
