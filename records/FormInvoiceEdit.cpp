/*
 * Edits one invoice: header fields above, a grid of items below, with all working data in the
 * member Invoice. Header controls are filled by HeaderToControls and read back by ControlsToHeader
 * on saving, while grid edits go straight into Invoice.Items and ReadGrid then rebuilds the tree
 * from them. NoEvents is raised while code fills controls, so that only the user's changes reach
 * SetModified. Some commands write to the database before the invoice is saved; FinishClose
 * therefore discards on each way out whatever came after the last save. ShowInvoiceEdit finds
 * client and contact first, then runs the form.
 */
#include "records/FormInvoiceEdit.h"

#include "projects/FormProjectItemsSelect.h"
#include "records/FormDateRangeEdit.h"
#include "records/FormTimestamps.h"
#include "records/KLFuncsFRInvoice.h"
#include "projects/KLProjectItems.h" // the money limit
#include "trees/FormDZKLPickerClient.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreesExt.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "controls/KLEditLimits.h"
#include "controls/KLFuncsFR.h"
#include "controls/dzMRUComboBox.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzWizardHeader.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kl {

// Opens the contact editor. Contact_nr goes in as the contact to edit, or empty when the client
// has none yet, and is read back after a true result. While the hook is empty the edit button
// stays disabled, and no invoice opens for a client without a contact.
std::function<bool(QWidget* Owner, QString& Contact_nr, const QString& Client_nr)> ShowContactEditHook;

namespace {

const char* const RightProjectItems = "{8EE421EE-4802-4445-A4BF-BA4AD059E068}";
const QString FormSection = QStringLiteral("frmInvoiceEdit");
// The order is shared with the header labels and start widths in CreateControls. Columns from
// colQuantity on are right-aligned and widened by FitAmountColumns, so a new text column belongs
// before it and an amount column between it and colTotal.
enum { colDate, colPos, colText, colQuantity, colPrice, colRate, colVAT, colTotal, colCount };

TStringList InvoiceEditLines(const QString& Text)
{
    TStringList L;
    L.Add(Text);
    return L;
}

QString Money(Currency V)
{
    return Format(QStringLiteral("%.2f"), {V.ToDouble()});
}

// Cells the user may edit: item rows not marked deleted, never position and
// the two amounts, for time-stamp items neither quantity nor price.
class TItemDelegate : public QStyledItemDelegate {
public:
    // The form is parent as well as data source, so the delegate goes with it. It asks Invoice
    // anew for each cell and keeps no copy of the items.
    TItemDelegate(TfrmInvoiceEdit* Form) : QStyledItemDelegate(Form), FForm(Form) {}
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        // Tree row and item index are the same number. The two sum rows follow the items, so they
        // fail the range check, and a null editor tells Qt that the cell cannot be edited.
        const int Row = Index.parent().isValid() ? -1 : Index.row();
        if (Row < 0 || Row >= int(FForm->Invoice.Items.size()))
            return nullptr;
        const TInvoiceItemRec& I = FForm->Invoice.Items[size_t(Row)];
        const int C = Index.column();
        if (I.nodedeleted || C == colPos || C == colVAT || C == colTotal)
            return nullptr;
        if (IsTimestampItem(I) && (C == colQuantity || C == colPrice))
            return nullptr;
        QWidget* Editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
        if (C == colText)
            LimitEditToColumn(Editor, QStringLiteral("invoiceitems"), QStringLiteral("itemtext"));
        return Editor;
    }

private:
    TfrmInvoiceEdit* FForm;
};

// Returns the contact of the first row, so the caller's "order by" decides which one wins; empty
// when the client has no matching contact.
QString FirstContact(const QString& SQL, const QString& Client_nr)
{
    return OpenSQLFieldValue(SQL, QStringLiteral("contact_nr"), QString(), false, nullptr, {Client_nr}).toString();
}

} // namespace

TfrmInvoiceEdit::TfrmInvoiceEdit(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("frmInvoiceEdit"));
    setWindowTitle(QStringLiteral("Rechnung"));
    SetHelpTopic(QStringLiteral("invoice_edit.htm"));
    resize(860, 640);
    CreateControls();
}

TfrmInvoiceEdit::~TfrmInvoiceEdit() = default;

// Builds the widgets first and connects the change events at the end, so that setting them up
// marks nothing as modified. Sets up the layout from top to bottom; the form's later state comes
// from HeaderToControls, ReadGrid and UpdateControls.
void TfrmInvoiceEdit::CreateControls()
{
    auto* Body = new QWidget(this);
    Body->setObjectName(QStringLiteral("paInvoice"));
    auto* V = new QVBoxLayout(Body);
    auto* G = new QGridLayout();
    V->addLayout(G);
    auto Label = [Body](const QString& Caption, QWidget* Buddy) {
        auto* L = new QLabel(Caption, Body);
        L->setBuddy(Buddy);
        return L;
    };
    // Hands back the pointer with its own type, so that creating, naming and assigning a widget
    // fit in one statement.
    auto Named = [](auto* W, const char* Name) {
        W->setObjectName(QString::fromLatin1(Name));
        return W;
    };
    cbClient = Named(new TKLPickClient(Body), "cbClient");
    cbClient->SetTitletext({QStringLiteral("Bitte wählen Sie einen Kunden für den Sie die Rechnung erstellen möchten.")});
    cbProject = Named(new TKLPickProject(Body), "cbProject");
    cbProject->SetTitletext({QStringLiteral("Bitte wählen Sie ein Kundenprojekt für das Sie die Rechnung erstellen möchten.")});
    edInvoicename = Named(new QLineEdit(Body), "edInvoicename");
    edInvoicename->setMaxLength(80);
    edInvoicename->setToolTip(QStringLiteral("Betreff zum schnellen Wiederauffinden Ihrer Rechnungen in der Rechnungsliste"));
    edInvoiceNumber = Named(new QLineEdit(Body), "edInvoiceNumber");
    edInvoiceNumber->setMaxLength(20);
    edInvoiceNumber->setFont(QFont(QStringLiteral("Monospace")));
    cbRecepient = Named(new QComboBox(Body), "cbRecepient");
    cbRecepient->setPlaceholderText(QStringLiteral("< Adresse wählen >"));
    cbRecepient->setMaxVisibleItems(20);
    edInvoiceDate = Named(new TKLPickDate(Body), "edInvoiceDate");
    edDueDate = Named(new TKLPickDate(Body), "edDueDate");
    edPrintdate = Named(new TKLPickDate(Body), "edPrintdate");
    edDatePayed = Named(new TKLPickDate(Body), "edDatePayed");
    cbPaymentTerms = Named(new TdzMRUComboBox(Body), "cbPaymentTerms");
    cbPaymentTerms->Section = QStringLiteral("MRUPaymentTerms");
    TStringList Terms;
    // The terms serve twice: as entries of the list now, and as the defaults that remain when
    // showEvent loads the user's recently used terms.
    for (const char* T : {"Sofort fällig ohne Abzug", "Zahlbar innerhalb 10 Tagen ohne Abzug",
                          "Zahlbar innerhalb 30 Tagen ohne Abzug", "Zahlbar innerhalb 10 Tagen",
                          "Zahlbar innerhalb 30 Tagen", "siehe Bemerkung"}) {
        Terms.Add(QString::fromUtf8(T));
        cbPaymentTerms->addItem(QString::fromUtf8(T));
    }
    cbPaymentTerms->SetDefaultItemStrings(Terms);
    LimitEditToColumn(cbPaymentTerms, QStringLiteral("invoices"), QStringLiteral("paymentterms"));
    chkbxHasVAT = Named(new QCheckBox(QStringLiteral("&MwSt. Pflichtig"), Body), "chkbxHasVAT");
    cbTemplates = Named(new QComboBox(Body), "cbTemplates");
    btnEditTemplate = Named(new QPushButton(QStringLiteral("..."), Body), "btnEditTemplate");
    btnEditTemplate->setToolTip(QStringLiteral("Rechnungsvorlage bearbeiten"));
    memInvoiceComment = Named(new QPlainTextEdit(Body), "memInvoiceComment");
    memInvoiceComment->setMaximumHeight(60);

    G->addWidget(Label(QStringLiteral("&Kunde"), cbClient), 0, 0);
    G->addWidget(cbClient, 0, 1);
    G->addWidget(Label(QStringLiteral("&Projekt"), cbProject), 0, 2);
    G->addWidget(cbProject, 0, 3);
    G->addWidget(Label(QStringLiteral("Betreff"), edInvoicename), 1, 0);
    G->addWidget(edInvoicename, 1, 1);
    G->addWidget(Label(QStringLiteral("Rechnungsnr."), edInvoiceNumber), 1, 2);
    G->addWidget(edInvoiceNumber, 1, 3);
    btnEditContact = Named(new QPushButton(QStringLiteral("..."), Body), "btnEditContact");
    btnEditContact->setToolTip(QStringLiteral("Kundenadresse bearbeiten"));
    auto* RecepientRow = new QHBoxLayout();
    RecepientRow->addWidget(cbRecepient, 1);
    RecepientRow->addWidget(btnEditContact);
    G->addWidget(Label(QStringLiteral("Empfänger"), cbRecepient), 2, 0);
    G->addLayout(RecepientRow, 2, 1);
    G->addWidget(Label(QStringLiteral("Rechnungsdatum"), edInvoiceDate), 2, 2);
    G->addWidget(edInvoiceDate, 2, 3);
    G->addWidget(Label(QStringLiteral("Zahlungsbedingung"), cbPaymentTerms), 3, 0);
    G->addWidget(cbPaymentTerms, 3, 1);
    G->addWidget(Label(QStringLiteral("Fällig am"), edDueDate), 3, 2);
    G->addWidget(edDueDate, 3, 3);
    G->addWidget(chkbxHasVAT, 4, 1);
    G->addWidget(Label(QStringLiteral("Druckdatum"), edPrintdate), 4, 2);
    G->addWidget(edPrintdate, 4, 3);
    auto* TemplateRow = new QHBoxLayout();
    TemplateRow->addWidget(cbTemplates, 1);
    TemplateRow->addWidget(btnEditTemplate);
    G->addWidget(Label(QStringLiteral("Vorlage"), cbTemplates), 5, 0);
    G->addLayout(TemplateRow, 5, 1);
    G->addWidget(Label(QStringLiteral("Bezahlt am"), edDatePayed), 5, 2);
    G->addWidget(edDatePayed, 5, 3);
    V->addWidget(new QLabel(QStringLiteral("Zusatzbemerkung auf Rechnung"), Body));
    V->addWidget(memInvoiceComment);

    auto* Tools = new QHBoxLayout();
    auto Tool = [&](const char* Name, const QString& Caption, const QString& Hint) {
        auto* B = Named(new QToolButton(Body), Name);
        B->setText(Caption);
        B->setToolTip(Hint);
        Tools->addWidget(B);
        return B;
    };
    btnInvoiceAdd = Tool("btnInvoiceAdd", QStringLiteral("Neu"), QStringLiteral("Neuen Rechnungsposten erfassen"));
    btnInvoiceDelete = Tool("btnInvoiceDelete", QStringLiteral("Löschen"), QString());
    btnUp = Tool("btnUp", QStringLiteral("Nach Oben"), QString());
    btnDown = Tool("btnDown", QStringLiteral("Nach Unten"), QString());
    Tools->addStretch(1);
    btnPrintTimestamps = Tool("btnPrintTimestamps", QStringLiteral("Zeitstempel ansehen"),
                              QStringLiteral("In der Rechnung enthaltene Zeitstempel ansehen"));
    btnPreview = Tool("btnPreview", QStringLiteral("Vorschau"), QString());
    btnEmail = Tool("btnEmail", QStringLiteral("Per E-Mail"), QString());
    btnPrint = Tool("btnPrint", QStringLiteral("Drucken"), QString());
    V->addLayout(Tools);

    pmInvoiceItemsAdd = Named(new QMenu(this), "pmInvoiceItemsAdd");
    miProjectItemAdd = pmInvoiceItemsAdd->addAction(QStringLiteral("Freien Rechnungsposten hinzufügen"));
    miProjectItemAdd->setObjectName(QStringLiteral("miProjectItemAdd"));
    miAddOpenProjectItems = pmInvoiceItemsAdd->addAction(QStringLiteral("Offene Projektleistungen hinzufügen"));
    miAddOpenProjectItems->setObjectName(QStringLiteral("miAddOpenProjectItems"));
    miAbrechnungszeitraum = pmInvoiceItemsAdd->addAction(QStringLiteral("Abzurechnende Zeitstempel hinzufügen"));
    miAbrechnungszeitraum->setObjectName(QStringLiteral("miAbrechnungszeitraum"));
    btnInvoiceAdd->setMenu(pmInvoiceItemsAdd);
    btnInvoiceAdd->setPopupMode(QToolButton::InstantPopup);

    lbMessage = Named(new QLabel(Body), "lbMessage");
    lbMessage->setStyleSheet(QStringLiteral("color: red"));
    V->addWidget(lbMessage);

    vtvInvoiceItems = Named(new QTreeWidget(Body), "vtvInvoiceItems");
    vtvInvoiceItems->setColumnCount(colCount);
    vtvInvoiceItems->setHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Pos."), QStringLiteral("Bezeichnung"),
                                      QStringLiteral("Menge"), QStringLiteral("Preis"), QStringLiteral("MwSt.%"),
                                      QStringLiteral("MwSt."), QStringLiteral("Betrag")});
    // Start widths by column number, in the order of the column enum.
    for (auto [C, W] : {std::pair{0, 80}, {1, 40}, {2, 240}, {3, 70}, {4, 80}, {5, 60}, {6, 80}, {7, 90}})
        vtvInvoiceItems->setColumnWidth(C, W);
    vtvInvoiceItems->setRootIsDecorated(false);
    vtvInvoiceItems->setItemDelegate(new TItemDelegate(this));
    vtvInvoiceItems->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed
                                     | QAbstractItemView::EditKeyPressed);
    vtvInvoiceItems->setContextMenuPolicy(Qt::CustomContextMenu);
    V->addWidget(vtvInvoiceItems, 1);

    pmInvoiceItems = Named(new QMenu(this), "pmInvoiceItems");
    pmInvoiceItems->addAction(QStringLiteral("&Neuen Rechnungsposten erstellen"), this, [this] { AddFreeItem(); });
    pmInvoiceItems->addAction(QStringLiteral("Löschen"), this, [this] { DeleteFocusedItem(); });
    pmInvoiceItems->addSeparator();
    miComment = pmInvoiceItems->addAction(QStringLiteral("Kommentar zu Rechnungsposten hinzufügen"), this,
                                          [this] { EditComment(); });
    pmInvoiceItems->addSeparator();
    miEditDateRange = pmInvoiceItems->addAction(QStringLiteral("Abrechnungszeitraum bearbeiten"), this,
                                                [this] { EditDateRangeItem(); });
    miOpenProjectItem = pmInvoiceItems->addAction(QStringLiteral("Verknüpfte Projektleistung öffnen"), this, [this] {
        const int I = FocusedIndex();
        if (I >= 0 && ShowProjectItemEditHook)
            ShowProjectItemEditHook(this, Invoice.Items[size_t(I)].projectitem_nr, QString(), QString(), QString(), 0, 0, 0,
                                    false);
    });
    miHideHours = pmInvoiceItems->addAction(QStringLiteral("Abzurechnende Stunden ausblenden"));
    miHideHours->setCheckable(true);
    // Uses triggered, which fires when the user picks the entry but not on setChecked. The context
    // menu handler can thus show the item's state without changing the item.
    connect(miHideHours, &QAction::triggered, this, [this](bool On) {
        const int I = FocusedIndex();
        if (I < 0)
            return;
        Invoice.Items[size_t(I)].daterange_hidehours = On;
        SetModified();
        ReadGrid();
    });
    pmInvoiceItems->addSeparator();
    pmInvoiceItems->addAction(QStringLiteral("Nach Oben"), this, [this] { MoveFocusedItem(-1); });
    pmInvoiceItems->addAction(QStringLiteral("Nach Unten"), this, [this] { MoveFocusedItem(1); });
    pmInvoiceItems->addSeparator();
    miSubjectFromItem = pmInvoiceItems->addAction(QStringLiteral("Bezeichnung in Rechnungsbetreff übernehmen"), this,
                                                  [this] { SubjectFromFocusedItem(); });

    auto* Bottom = new QHBoxLayout();
    chkbxPrintOnClose = Named(new QCheckBox(QStringLiteral("Rechnung drucken beim Schließen"), Body), "chkbxPrintOnClose");
    btnSave = Named(new QPushButton(QStringLiteral("Speichern"), Body), "btnSave");
    btnSave->setToolTip(QStringLiteral("Rechnungsdaten speichern ohne den Dialog zu schließen"));
    Bottom->addWidget(chkbxPrintOnClose);
    Bottom->addStretch(1);
    Bottom->addWidget(btnSave);
    V->addLayout(Bottom);
    InsertIntoMain(Body, 1);
    btnOk->setText(QStringLiteral("&Speichern && Schließen"));
    // The base dialog's buttons have one fixed size; this caption needs more.
    btnOk->setFixedWidth(std::max(btnOk->width(), btnOk->sizeHint().width()));
    btnCancel->setText(QStringLiteral("Abbruch"));

    // Started by showEvent for a new invoice that is to begin with an item dialog. The short delay
    // lets this dialog appear before the next modal one opens on top of it. TimerTag 1 picks open
    // project items, 2 a date range, and 0 leaves the timer idle.
    TimerAddProjectItems = new QTimer(this);
    TimerAddProjectItems->setSingleShot(true);
    TimerAddProjectItems->setInterval(50);
    connect(TimerAddProjectItems, &QTimer::timeout, this, [this] {
        if (TimerTag == 1)
            AddOpenProjectItems();
        else if (TimerTag == 2)
            AddDateRangeItem();
    });

    // --- events
    auto Changed = [this] {
        if (!NoEvents)
            SetModified();
    };
    // textEdited and activated fire for user input alone, but textChanged and dateChanged below
    // also fire when code sets a value. For those the NoEvents test in Changed is what keeps a
    // freshly loaded invoice unmodified.
    connect(edInvoicename, &QLineEdit::textEdited, this, Changed);
    connect(edInvoiceNumber, &QLineEdit::textEdited, this, Changed);
    connect(cbRecepient, qOverload<int>(&QComboBox::activated), this, Changed);
    connect(cbTemplates, qOverload<int>(&QComboBox::activated), this, Changed);
    connect(memInvoiceComment, &QPlainTextEdit::textChanged, this, Changed);
    for (TKLPickDate* D : {edInvoiceDate, edDueDate, edPrintdate, edDatePayed})
        connect(D, &QDateEdit::dateChanged, this, Changed);
    cbProject->OnSelectionChanged = [this](QObject*) {
        if (!NoEvents)
            SetModified();
    };
    cbClient->OnSelectionChanged = [this](QObject*) {
        if (!NoEvents)
            ClientChanged();
    };
    cbPaymentTerms->OnClick = [this](TdzMRUComboBox*) { PaymentTermsChanged(); };
    connect(cbPaymentTerms->lineEdit(), &QLineEdit::editingFinished, this, [this] { PaymentTermsChanged(); });
    connect(chkbxHasVAT, &QCheckBox::clicked, this, [this] {
        // Goes into the header at once instead of waiting for the save, because the grid's tax
        // cells and sums are computed from Invoice.Header and not from the check box.
        Invoice.Header.hasvat = chkbxHasVAT->isChecked();
        SetModified();
        ReadGrid();
    });
    connect(miProjectItemAdd, &QAction::triggered, this, [this] { AddFreeItem(); });
    connect(miAddOpenProjectItems, &QAction::triggered, this, [this] { AddOpenProjectItems(); });
    connect(miAbrechnungszeitraum, &QAction::triggered, this, [this] { AddDateRangeItem(); });
    connect(btnInvoiceDelete, &QToolButton::clicked, this, [this] { DeleteFocusedItem(); });
    connect(btnUp, &QToolButton::clicked, this, [this] { MoveFocusedItem(-1); });
    connect(btnDown, &QToolButton::clicked, this, [this] { MoveFocusedItem(1); });
    for (QToolButton* B : {btnPreview, btnEmail, btnPrint})
        connect(B, &QToolButton::clicked, this, [this, B] { OutputClick(B); });
    connect(btnPrintTimestamps, &QToolButton::clicked, this, [this] {
        // The list is asked for by invoice key, so pending changes are offered for saving first.
        // Answers 1 and -98 stop here, and 0 saves and stops if that fails.
        if (IsModified()) {
            const int A = AskSaveChanges(
                QStringLiteral("Um die enthaltenen Zeitstempel ansehen zu können, müssen Sie erst die vorgenommenen "
                               "Änderungen übernehmen.\r\n\r\nWollen Sie die Rechnung nun speichern?"),
                QStringLiteral("Rechnung speichern"), QString(), 0, this);
            if (A == 1 || A == -98 || (A == 0 && !SaveInvoice(false)))
                return;
        }
        ShowInvoiceTimestamps(this, Invoice.Header.invoice_nr, Invoice.Header.client_nr);
    });
    connect(btnEditContact, &QPushButton::clicked, this, [this] { btnEditContactClick(); });
    connect(btnEditTemplate, &QPushButton::clicked, this, [this] {
        // Off while the call runs, so that a second click cannot start it again should the call
        // process events.
        btnEditTemplate->setEnabled(false);
        PrintInvoice(this, Invoice.Header.invoice_nr, false, true, false, cbTemplates->currentText(), false);
        btnEditTemplate->setEnabled(true);
    });
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveInvoice(false); });
    // Drops the handlers the base dialog put on the button. Otherwise Ok could close the dialog
    // even though the save failed; now SaveInvoice closes it itself after success. The disconnect
    // must stand before the connect, as it removes every handler of the button.
    disconnect(btnOk, nullptr, nullptr, nullptr);
    connect(btnOk, &QPushButton::clicked, this, [this] { SaveInvoice(true); });
    disconnect(btnCancel, nullptr, nullptr, nullptr);
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    // Also fires for each cell that ReadGrid fills; CellChanged ignores those through NoEvents.
    connect(vtvInvoiceItems, &QTreeWidget::itemChanged, this, &TfrmInvoiceEdit::CellChanged);
    connect(vtvInvoiceItems, &QTreeWidget::currentItemChanged, this, [this] {
        if (!NoEvents) {
            lbMessage->clear();
            UpdateControls();
        }
    });
    connect(vtvInvoiceItems, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        // The entries follow the row that is current when the menu opens. On a sum row
        // FocusedIndex gives -1 and the item entries disappear. The index must be tested before
        // Items is accessed, hence Stamp and the conditions below all start from Item.
        const int I = FocusedIndex();
        const bool Item = I >= 0;
        const bool Stamp = Item && IsTimestampItem(Invoice.Items[size_t(I)]);
        miComment->setVisible(Item);
        miEditDateRange->setVisible(Stamp);
        miHideHours->setVisible(Stamp);
        miHideHours->setChecked(Stamp && Invoice.Items[size_t(I)].daterange_hidehours);
        miOpenProjectItem->setVisible(Item && !Invoice.Items[size_t(I)].projectitem_nr.isEmpty()
                                      && Invoice.Items[size_t(I)].projectitem_nr != NumberedGUID(0)
                                      && bool(ShowProjectItemEditHook));
        miSubjectFromItem->setEnabled(vtvInvoiceItems->currentItem() != nullptr);
        pmInvoiceItems->popup(vtvInvoiceItems->viewport()->mapToGlobal(P));
    });
    connect(pmInvoiceItemsAdd, &QMenu::aboutToShow, this, [this] {
        // Asked at each opening, so a change of the module setting or of the user's right shows
        // without reopening the invoice.
        miAddOpenProjectItems->setVisible(SysConfiguration.ModuleActiveProjectItems && HasRight(RightProjectItems));
        SetModified();
    });
}

// ------------------------------------------------------------------- loading

bool TfrmInvoiceEdit::LoadInvoice(const QString& Invoice_nr)
{
    // A failed open leaves the controls untouched. HeaderToControls has to run before ReadGrid,
    // because ReadGrid ends in UpdateControls, which reads number, date, recipient and client from
    // the controls to enable the save buttons.
    if (!Invoice.Open(Invoice_nr))
        return false;
    dialogheader->SetTitel(QStringLiteral("Rechnung bearbeiten"));
    dialogheader->SetText(InvoiceEditLines(QStringLiteral("Hier können Sie die Erfassungsdaten einer Rechnung ändern.")));
    HeaderToControls();
    ReadGrid();
    return true;
}

void TfrmInvoiceEdit::NewInvoice(const QString& Client_nr, const QString& Project_nr, const QString& Contact_nr)
{
    // The new invoice has its key from here on, before anything is saved: ShowInvoiceEdit reads it
    // from the header right after this call, and item dialogs store rows under it.
    Invoice.New(Client_nr, Project_nr, Contact_nr);
    dialogheader->SetTitel(QStringLiteral("Neue Rechnung erstellen"));
    dialogheader->SetText(InvoiceEditLines(QStringLiteral("Bitte ergänzen Sie die Angaben im Rechnungskopf und fügen die zu "
                                               "verrechnenden Rechnungsposten hinzu.")));
    HeaderToControls();
    ReadGrid();
}

// Lists the contacts of the header's client, so Header.client_nr must be set before the call.
// Cancelled contacts are left out.
void TfrmInvoiceEdit::FillRecipients(const QString& Select)
{
    cbRecepient->clear();
    const auto DS = OpenSQL(QStringLiteral("select contacttype as icon, description, name, contact_nr, salutation, contacttype "
                                           "from contacts where client_nr = ? and storniert is null order by contacttype"),
                            false, nullptr, {Invoice.Header.client_nr});
    // Active is tested too, so a failed query leaves an empty list. A contact with the description
    // "Büro" and the name "Zentrale" shows as "Büro - Zentrale"; without a description the name
    // stands alone.
    for (; DS->Active() && !DS->Eof(); DS->Next()) {
        QString Text = DS->FieldByName(QStringLiteral("name"))->AsString();
        const QString Desc = DS->FieldByName(QStringLiteral("description"))->AsString();
        if (!Desc.isEmpty())
            Text = Desc + QStringLiteral(" - ") + Text;
        cbRecepient->addItem(Text, DS->FieldByName(QStringLiteral("contact_nr"))->AsString());
    }
    // Selects by key. A key not in the list, such as that of a cancelled contact, gives -1: the
    // placeholder shows, and the invoice cannot be saved until a recipient is chosen.
    cbRecepient->setCurrentIndex(cbRecepient->findData(Select));
}

void TfrmInvoiceEdit::btnEditContactClick()
{
    QString Contact = cbRecepient->currentData().toString();
    if (Contact.isEmpty() || !ShowContactEditHook)
        return;
    // Name or description may have changed, so the list is read again and the contact that came
    // back is selected.
    if (ShowContactEditHook(this, Contact, Invoice.Header.client_nr))
        FillRecipients(Contact);
    UpdateControls();
}

void TfrmInvoiceEdit::HeaderToControls()
{
    // Held up until the end of the method, since several setters below emit the same signals as
    // user input.
    NoEvents = true;
    const TKLInvoiceHeader& H = Invoice.Header;
    cbClient->Setclient_nr(H.client_nr);
    // The project picker learns its client before it is given the project, just as ClientChanged
    // hands it a new client.
    cbProject->Setclient_nr(H.client_nr);
    cbProject->Setproject_nr(H.project_nr);
    edInvoicename->setText(H.invoicename);
    edInvoiceNumber->setText(H.invoicenumber);
    chkbxHasVAT->setChecked(H.hasvat);
    edInvoiceDate->SetDate(H.invoicedate);
    edDueDate->SetDate(H.date_due);
    edPrintdate->SetDate(H.date_printed);
    edDatePayed->SetDate(H.date_payed);
    cbPaymentTerms->setCurrentText(H.paymentterms);
    memInvoiceComment->setPlainText(H.invoicecomment);
    FillReportComboBox(cbTemplates, SysConfiguration.invoice_template, QStringLiteral("*INVOICE*.fr3;*RECHNUNG*.fr3"));
    // MatchFixedString compares the whole name without regard to case. A template that is no
    // longer there falls back to the first in the list, and an empty list to no selection.
    const int T = cbTemplates->findText(H.templatename, Qt::MatchFixedString);
    cbTemplates->setCurrentIndex(T >= 0 ? T : (cbTemplates->count() ? 0 : -1));
    FillRecipients(H.contact_nr);
    NoEvents = false;
}

// The counterpart of HeaderToControls, run by SaveInvoice just before the save. Until then most
// header fields in Invoice keep their old values, so code that needs the current client or project
// in between asks the controls.
void TfrmInvoiceEdit::ControlsToHeader()
{
    TKLInvoiceHeader& H = Invoice.Header;
    H.client_nr = cbClient->client_nr();
    H.project_nr = cbProject->project_nr();
    H.invoicename = edInvoicename->text();
    H.invoicenumber = edInvoiceNumber->text().trimmed();
    // Shows the trimmed number at once, so that control and header agree even if the save then
    // fails.
    edInvoiceNumber->setText(H.invoicenumber);
    H.hasvat = chkbxHasVAT->isChecked();
    H.invoicedate = edInvoiceDate->Date();
    H.date_due = edDueDate->Date();
    H.date_printed = edPrintdate->Date();
    H.date_payed = edDatePayed->Date();
    H.contact_nr = cbRecepient->currentData().toString();
    H.templatename = cbTemplates->currentText();
    QString Comment = memInvoiceComment->toPlainText();
    // Strips white space at the end only: "Danke" followed by two line breaks becomes "Danke",
    // while leading blanks stay. A comment of nothing but white space ends up empty.
    while (!Comment.isEmpty() && (Comment.back().isSpace()))
        Comment.chop(1);
    H.invoicecomment = Comment;
    H.paymentterms = cbPaymentTerms->currentText().trimmed();
}

// ---------------------------------------------------------------------- grid

QString TfrmInvoiceEdit::CellText(const TInvoiceItemRec& I, int Column) const
{
    // Time-stamp items show hours in place of quantity and no unit price; the total is computed
    // from price and quantity for both kinds.
    const bool Stamp = IsTimestampItem(I);
    switch (Column) {
    case colDate: return FormatDateTime(QStringLiteral("ddddd"), I.itemdate);
    case colPos: return QString::number(I.orderpos);
    case colText: return I.nodetext;
    case colQuantity:
        // Minutes are shown as decimal hours: 90 minutes give 90 / 60.0 = 1.5, shown with two
        // decimals. The 60.0 matters, as a whole-number division would show 1. With the hours
        // hidden the cell is empty, but the item keeps its minutes.
        if (Stamp)
            return I.daterange_hidehours ? QString()
                                         : Format(QStringLiteral("%.2f"), {I.daterange_minutesneeded / 60.0});
        return Format(QStringLiteral("%.2f"), {I.quantity}) + (I.unitname.isEmpty() ? QString() : u' ' + I.unitname);
    case colPrice: return Stamp ? QString() : Format(QStringLiteral("%.2f"), {I.price.ToDouble()});
    case colRate: return Format(QStringLiteral("%.2f"), {Invoice.EffectiveRate(I)});
    // The tax is worked out from the item's total, with the header's tax flag deciding whether the
    // invoice bears any.
    case colVAT: return Money(InvoiceItemVAT(InvoiceItemTotal(I.price, I.quantity), I.vatpercentage, Invoice.Header.hasvat));
    case colTotal: return Money(InvoiceItemTotal(I.price, I.quantity));
    }
    return QString();
}

void TfrmInvoiceEdit::ReadGrid()
{
    // Rebuilds the whole tree, since one changed value can affect the sums as well. clear()
    // deletes the row objects, so position and column are noted as numbers, and no QTreeWidgetItem
    // pointer may be kept across this call.
    const int Focus = FocusedIndex();
    const int FocusColumn = vtvInvoiceItems->currentColumn();
    NoEvents = true;
    vtvInvoiceItems->clear();
    for (TInvoiceItemRec& I : Invoice.Items) {
        // Recomputed before the cells are filled, so a caller may change an item and simply call
        // ReadGrid. Exactly one row is added per item, deleted ones included, which keeps row
        // number and item index equal for FocusedIndex and the delegate.
        Invoice.Compute(I);
        auto* Row = new QTreeWidgetItem(vtvInvoiceItems);
        // The flag holds for the whole row; which cells really open an editor is decided by
        // TItemDelegate.
        Row->setFlags(Row->flags() | Qt::ItemIsEditable);
        for (int C = 0; C < colCount; ++C) {
            Row->setText(C, CellText(I, C));
            if (C >= colQuantity)
                Row->setTextAlignment(C, Qt::AlignRight | Qt::AlignVCenter);
        }
        // A deleted item stays in the list, struck out and grey, because removing its row would
        // shift the indexes of those after it.
        if (I.nodedeleted) {
            QFont F = Row->font(0);
            F.setStrikeOut(true);
            for (int C = 0; C < colCount; ++C) {
                Row->setFont(C, F);
                Row->setForeground(C, Qt::gray);
            }
        }
        Row->setToolTip(colText, I.nodecomment.trimmed().isEmpty()
                                     ? I.nodetext
                                     : I.nodetext + (I.nodetext.isEmpty() ? QString() : QStringLiteral("\n\n"))
                                           + QStringLiteral("Kommentar:\n") + I.nodecomment.trimmed());
    }
    // Sum rows come after the last item and are enabled but neither selectable nor editable. The
    // name in UserRole tells them apart from item rows.
    auto SumRow = [this](const char* Name, const QString& Caption, const QString& VAT, const QString& Total) {
        auto* Row = new QTreeWidgetItem(vtvInvoiceItems);
        Row->setData(0, Qt::UserRole, QString::fromLatin1(Name));
        Row->setText(colPrice, Caption);
        Row->setText(colVAT, VAT);
        Row->setText(colTotal, Total);
        QFont F = Row->font(0);
        F.setBold(true);
        for (int C = 0; C < colCount; ++C) {
            Row->setFont(C, F);
            Row->setTextAlignment(C, Qt::AlignRight | Qt::AlignVCenter);
        }
        Row->setFlags(Qt::ItemIsEnabled);
    };
    const Currency VAT = Invoice.VATSum();
    // Without any tax the tax cell stays empty instead of showing a zero amount.
    SumRow("invoicesum1node", QStringLiteral("Summe:"), VAT == Currency() ? QString() : Money(VAT), Money(Invoice.NetSum()));
    SumRow("invoicesum2node", QStringLiteral("Gesamtsumme:"), QString(), Money(Invoice.GrandTotal()));
    FitAmountColumns();
    NoEvents = false;
    // After items went away the focus moves to the last one: old index 4 with 3 items left gives
    // min(4, 2) = 2. With no items left this is -1, which FocusItem ignores. It runs after
    // NoEvents is lowered, so the change of row is handled like one by the user.
    if (Focus >= 0)
        FocusItem(std::min(Focus, int(Invoice.Items.size()) - 1), FocusColumn < 0 ? colText : FocusColumn);
    UpdateControls();
}

void TfrmInvoiceEdit::FitAmountColumns()
{
    // Every row counts, also those scrolled out of view; only ever wider, so
    // a column the user widened keeps its width.
    const int Margin = 2 * (vtvInvoiceItems->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, vtvInvoiceItems) + 1) + 4;
    // Starts from the present width, so the result can only grow. With a style margin of 2 the
    // Margin is 2 * (2 + 1) + 4 = 10: a text 95 wide takes a column from 80 to 105, and one 50
    // wide leaves it at 80.
    for (int C = colQuantity; C <= colTotal; ++C) {
        int W = vtvInvoiceItems->columnWidth(C);
        for (int R = 0; R < vtvInvoiceItems->topLevelItemCount(); ++R) {
            const QTreeWidgetItem* Row = vtvInvoiceItems->topLevelItem(R);
            // Measured with the row's own font, because the sum rows are bold and need more room
            // than the items.
            W = std::max(W, QFontMetrics(Row->font(C)).horizontalAdvance(Row->text(C)) + Margin);
        }
        vtvInvoiceItems->setColumnWidth(C, W);
    }
}

// The index in Invoice.Items of the current row, or -1 when there is none or a sum row is current.
// With 3 items the rows 0 to 2 are items, and rows 3 and 4 give -1. Callers must test for -1
// before they use the result as an index.
int TfrmInvoiceEdit::FocusedIndex() const
{
    const QTreeWidgetItem* Cur = vtvInvoiceItems->currentItem();
    if (!Cur)
        return -1;
    const int Row = vtvInvoiceItems->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(Cur));
    return Row < int(Invoice.Items.size()) ? Row : -1;
}

void TfrmInvoiceEdit::FocusItem(int Index, int Column)
{
    // Checked against the rows of the tree, not the items; an index out of range is ignored, so
    // callers need not check for an empty grid.
    if (Index < 0 || Index >= vtvInvoiceItems->topLevelItemCount())
        return;
    vtvInvoiceItems->setCurrentItem(vtvInvoiceItems->topLevelItem(Index), Column);
    vtvInvoiceItems->scrollToItem(vtvInvoiceItems->topLevelItem(Index));
}

void TfrmInvoiceEdit::CellChanged(QTreeWidgetItem* Item, int Column)
{
    // Without this test ReadGrid would feed its own cell texts back into the items.
    if (NoEvents)
        return;
    const int Row = vtvInvoiceItems->indexOfTopLevelItem(Item);
    const QString Text = Item->text(Column);
    if (!SetCellText(Row, Column, Text)) {
        // Put off until the event loop runs again: the signal comes while the view is still
        // closing the cell editor, and ReadGrid would delete the row under it. Row and column are
        // captured as numbers because Item is gone by then. The refused text is replaced by the
        // stored value and the cell opened again.
        QTimer::singleShot(0, this, [this, Row, Column] {
            ReadGrid();
            FocusItem(Row, Column);
            vtvInvoiceItems->editItem(vtvInvoiceItems->topLevelItem(Row), Column);
        });
        return;
    }
    QTimer::singleShot(0, this, [this] { ReadGrid(); });
}

bool TfrmInvoiceEdit::SetCellText(int Row, int Column, const QString& Typed)
{
    if (Row < 0 || Row >= int(Invoice.Items.size()))
        return false;
    // Writes one typed cell into its item and returns false when the text is refused, with the
    // item left as it was. The message label serves as the error flag: it is cleared first, the
    // checks below put their text into it, and a text found after the switch means refusal.
    TInvoiceItemRec& I = Invoice.Items[size_t(Row)];
    const QString Text = Typed.trimmed();
    lbMessage->clear();
    auto Number = [&](double& Out) {
        QString S = Text;
        // Thousand separators must go before the decimal separator is turned into a point. With
        // "." and "," as separators "1.234,50" becomes "1234,50" and then "1234.50", read as
        // 1234.5; the other way round the new point would be removed as well.
        S.remove(FormatSettings.ThousandSeparator);
        S.replace(FormatSettings.DecimalSeparator, u'.');
        bool Ok = false;
        Out = S.toDouble(&Ok);
        if (!Ok)
            lbMessage->setText(QStringLiteral("\"%1\" ist keine gültige Zahl.").arg(Text));
        return Ok;
    };
    // The item's amounts and the invoice's sums as they would become; a value
    // beyond the money limit is refused.
    auto InRange = [&](Currency Price, double Quantity, double Rate) {
        // Tried on a copy, so the item keeps its values until the whole invoice has been found to
        // stay within the limit. The original goes along to show which item the copy stands for.
        TInvoiceItemRec Would = I;
        Would.price = Price;
        Would.quantity = Quantity;
        Would.vatpercentage = Rate;
        const bool Ok = Invoice.AmountsInRange(&I, &Would);
        if (!Ok)
            lbMessage->setText(MoneyOutOfRangeText);
        return Ok;
    };
    double D = 0;
    switch (Column) {
    case colDate: {
        TDateTime Value = 0;
        if (!TryStrToDate(Text, Value)) {
            lbMessage->setText(QStringLiteral("\"%1\" ist kein gültiges Datum.").arg(Text));
            UpdateControls();
            return false;
        }
        I.itemdate = Value;
        break;
    }
    case colText: I.nodetext = Text; break;
    case colQuantity:
        if (!Number(D))
            break;
        if (InRange(I.price, D, I.vatpercentage))
            I.quantity = D;
        break;
    case colPrice:
        if (!Number(D))
            break;
        // The plain number is tested before it is converted: the && keeps FromDouble from seeing a
        // value that Currency cannot hold. The converted price then has to pass the check of the
        // item's amounts and the sums.
        if (MoneyInRange((long double)D) && InRange(Currency::FromDouble(D), I.quantity, I.vatpercentage))
            I.price = Currency::FromDouble(D);
        else
            lbMessage->setText(MoneyOutOfRangeText);
        break;
    case colRate:
        if (!Number(D))
            break;
        if (InRange(I.price, I.quantity, D))
            I.vatpercentage = D;
        break;
    // Position and the two amounts are derived values and take no text.
    default: return false;
    }
    if (!lbMessage->text().isEmpty()) {
        UpdateControls();
        return false;
    }
    Invoice.Compute(I);
    SetModified();
    return true;
}

// ------------------------------------------------------------------- state

bool TfrmInvoiceEdit::IsModified() const
{
    // A new invoice counts as modified even if nothing was typed, so it can be saved as soon as
    // its header is complete.
    return Invoice.Modified || Invoice.IsNew();
}

// Every change by the user should end here, as it brings title mark and buttons up to date as
// well. A change made with setText on a line edit does not raise textEdited and needs an explicit
// call.
void TfrmInvoiceEdit::SetModified()
{
    Invoice.Modified = true;
    UpdateControls();
}

void TfrmInvoiceEdit::UpdateControls()
{
    // Derives buttons, title and colours anew from Invoice and the controls, so it may be called
    // at any time and as often as needed. It changes no invoice data.
    const int I = FocusedIndex();
    const bool Live = I >= 0 && !Invoice.Items[size_t(I)].nodedeleted;
    btnInvoiceDelete->setEnabled(Live);
    // The first item cannot go up and the last cannot go down. With 3 items, index 0 allows only
    // down, since 0 > 0 fails, and index 2 only up, since 2 + 1 < 3 fails. Deleted items and sum
    // rows allow neither.
    btnUp->setEnabled(Live && I > 0);
    btnDown->setEnabled(Live && I + 1 < int(Invoice.Items.size()));
    cbRecepient->setToolTip(cbRecepient->currentText());
    btnEditContact->setEnabled(cbRecepient->currentIndex() >= 0 && bool(ShowContactEditHook));
    lbMessage->setVisible(!lbMessage->text().isEmpty());
    QString Title = windowTitle();
    // The mark is taken off before it is put on again, or it would pile up with each call. The 4
    // is the length of " (*)".
    if (Title.endsWith(QStringLiteral(" (*)")))
        Title.chop(4);
    setWindowTitle(IsModified() ? Title + QStringLiteral(" (*)") : Title);
    btnPrintTimestamps->setVisible(Invoice.HasTimestampItems());
    // Number, date, recipient and client are required. SaveInvoice tests btnOk for being enabled,
    // so this condition guards each save and not just the button.
    const bool Complete = !edInvoiceNumber->text().trimmed().isEmpty() && edInvoiceDate->Date() != 0
        && cbRecepient->currentIndex() >= 0 && !cbClient->client_nr().isEmpty();
    btnOk->setEnabled(Complete);
    btnPrint->setEnabled(Complete);
    btnEmail->setEnabled(Complete);
    btnSave->setEnabled(Complete && IsModified());
    const TDateTime Today = Date();
    // An empty date counts as 0. An invoice is overdue when it has been printed, is unpaid and its
    // due date has come: one due today is already red, while one without a print date never is.
    const bool Overdue = edDatePayed->Date() == 0 && edDueDate->Date() != 0 && Today >= edDueDate->Date()
        && edPrintdate->Date() != 0;
    const QString Red = Overdue ? QStringLiteral("background: red") : QString();
    edDueDate->setStyleSheet(Red);
    edDatePayed->setStyleSheet(Red);
}

// ---------------------------------------------------------------- commands

void TfrmInvoiceEdit::AddFreeItem()
{
    // The reference points into Invoice.Items and must not be used once another item is added.
    TInvoiceItemRec& I = Invoice.AddItem(QString(), QString(), 0, Currency(), 1, -1);
    I.itemunit_nr.clear();
    ReadGrid();
    // The new item is the last one. Its row exists only after ReadGrid, so the editor can be
    // opened no earlier than here.
    const int Row = int(Invoice.Items.size()) - 1;
    FocusItem(Row, colText);
    vtvInvoiceItems->editItem(vtvInvoiceItems->topLevelItem(Row), colText);
}

void TfrmInvoiceEdit::AddOpenProjectItems()
{
    QString Guids;
    if (!ShowProjectItemsSelect(this, cbClient->client_nr(), cbProject->project_nr(), QString(), Guids, QString(), 0, 0))
        return;
    // The keys come as one text, each possibly in quotes: "{A}";"{B}" is split into two entries,
    // and the quotes are then removed so that they fit the query parameter.
    QStringList Keys = Guids.split(u';', Qt::SkipEmptyParts);
    for (QString& K : Keys)
        K.remove(u'"');
    for (qsizetype k = 0; k < Keys.size(); ++k) {
        const auto DS = OpenSQL(QStringLiteral("select pi.*, iu.shortcut from projectitems pi left join itemunits iu on "
                                               "pi.itemunit_nr = iu.itemunit_nr where pi.projectitem_nr = ?"),
                                true, nullptr, {Keys[k]});
        // A project item that cannot be read is skipped and the others are still added.
        if (!DS->Active() || DS->Eof())
            continue;
        // Both helpers accept a missing column, giving an empty text or the date 0, so the item
        // stays usable when the result lacks a field.
        auto Str = [&](const char* F) { const TField* X = DS->FindField(QString::fromLatin1(F)); return X ? X->AsString() : QString(); };
        auto Dt = [&](const char* F) { const TField* X = DS->FindField(QString::fromLatin1(F)); return X && !X->IsNull() ? X->AsDateTime() : 0.0; };
        TInvoiceItemRec& I = Invoice.AddItem(QString(), Str("projectitemname"), Dt("itemdate"), Currency(), 1, -1);
        I.nodecomment = Str("comment");
        // Price and quantity replace the placeholders 0 and 1 that were passed to AddItem.
        I.price = DS->FieldByName(QStringLiteral("price_accountable"))->AsCurrency();
        I.quantity = DS->FieldByName(QStringLiteral("quantity"))->AsFloat();
        I.unitname = Str("shortcut");
        I.itemunit_nr = Str("itemunit_nr");
        I.projectitem_nr = Keys[k];
        I.catalogitem_nr = Str("catalogitem_nr");
        I.daterange_from = Dt("daterange_from");
        I.daterange_till = Dt("daterange_till");
        if (const TField* M = DS->FindField(QStringLiteral("daterange_minutesneeded")))
            I.daterange_minutesneeded = M->AsInteger();
        const QString ItemNr = I.invoiceitem_nr;
        // Asked last, when the item is filled. The stamps of the project item are bound to the new
        // invoice item by its key, so that they count as billed by this invoice.
        if (IsTimestampItem(I))
            Invoice.BindProjectItemStamps(Keys[k], ItemNr);
    }
    if (edInvoicename->text().trimmed().isEmpty()) {
        // The header's subject may be older than the control, which is copied to it only on
        // saving. It is emptied first so that header and control start out equally blank, then
        // filled from the first item and shown.
        Invoice.Header.invoicename.clear();
        Invoice.FillSubjectFromFirstItem();
        edInvoicename->setText(Invoice.Header.invoicename);
    }
    SetModified();
    ReadGrid();
}

void TfrmInvoiceEdit::AddDateRangeItem()
{
    QString Item;
    if (!ShowDateRangeEdit(this, &Invoice, Item, Invoice.Header.invoice_nr, cbClient->client_nr(),
                           cbProject->project_nr(), 0, 0))
        return;
    // The dialog has already stored the row and bound the stamps, so the item is read back by its
    // key rather than built here. Invoice was passed along to journal these writes, which lets a
    // later Discard undo them.
    Invoice.LoadItem(Item);
    // The first live item lends its text to a blank subject. The removed piece is a backslash
    // followed by the letter r, not a carriage return character.
    if (Invoice.CountLiveItems() == 1 && edInvoicename->text().trimmed().isEmpty())
        edInvoicename->setText(QString(Invoice.Items.back().nodetext).remove(QStringLiteral("\\r")));
    SetModified();
    ReadGrid();
}

void TfrmInvoiceEdit::EditDateRangeItem()
{
    const int I = FocusedIndex();
    if (I < 0)
        return;
    QString Item = Invoice.Items[size_t(I)].invoiceitem_nr;
    // The dialog edits the stored row: the grid's state of the item goes first.
    if (!ShowDateRangeEdit(this, &Invoice, Item, Invoice.Header.invoice_nr, cbClient->client_nr(), QString(), 0, 0))
        return;
    // The index makes the reloaded item take the place of the old one, so it keeps its position in
    // the grid.
    Invoice.LoadItem(Item, I);
    if (Invoice.CountLiveItems() == 1 && edInvoicename->text().trimmed().isEmpty())
        edInvoicename->setText(QString(Invoice.Items[size_t(I)].nodetext).remove(QStringLiteral("\\r")));
    SetModified();
    ReadGrid();
}

void TfrmInvoiceEdit::DeleteFocusedItem()
{
    const int I = FocusedIndex();
    if (I < 0 || Invoice.Items[size_t(I)].nodedeleted)
        return;
    const TInvoiceItemRec& R = Invoice.Items[size_t(I)];
    // An item without text is named by its position in the question, for example "Posten 3".
    const QString Name = R.nodetext.isEmpty() ? QStringLiteral("Posten %1").arg(R.orderpos) : R.nodetext;
    if (!AskYesNoOwner(this, QStringLiteral("Wollen Sie den Rechnungsposten\r\n\r\n\"%1\"\r\n\r\nwirklich löschen?").arg(Name),
                       QStringLiteral("Rechnungsposten löschen"), QString(), 0, QStringLiteral("icoDelete")))
        return;
    // Marks the item instead of erasing it, so the indexes of the others stay valid and ReadGrid
    // can show it struck out.
    Invoice.MarkDeleted(I);
    ReadGrid();
}

void TfrmInvoiceEdit::MoveFocusedItem(int Delta)
{
    const int I = FocusedIndex();
    const int To = I + Delta;
    if (I < 0 || To < 0 || To >= int(Invoice.Items.size()))
        return;
    Invoice.MoveItem(I, To);
    ReadGrid();
    // ReadGrid puts the focus back on the old index, where the neighbour now stands; this moves it
    // after the item, so that repeated clicks carry the same item on.
    FocusItem(To, colText);
}

void TfrmInvoiceEdit::EditComment()
{
    const int I = FocusedIndex();
    if (I < 0)
        return;
    // A copy is edited, so leaving the input box without confirming keeps the old comment. The
    // comment shows in the grid as part of the tooltip of the text cell.
    QString Text = Invoice.Items[size_t(I)].nodecomment;
    if (!InputQueryMemo(this, QStringLiteral("Kommentar eingeben"), QStringLiteral("Kommentar:"), Text, 400, 48))
        return;
    Invoice.Items[size_t(I)].nodecomment = Text;
    SetModified();
    ReadGrid();
}

void TfrmInvoiceEdit::SubjectFromFocusedItem()
{
    const int I = FocusedIndex();
    if (I < 0)
        return;
    edInvoicename->setText(QString(Invoice.Items[size_t(I)].nodetext).remove(QStringLiteral("\\r")));
    SetModified();
}

void TfrmInvoiceEdit::PaymentTermsChanged()
{
    if (NoEvents)
        return;
    // A date counts in days, so the term is simply added: an invoice date of 1 March and a term of
    // 10 days give 11 March. A due date typed before is replaced.
    edDueDate->SetDate(edInvoiceDate->Date() + PaymentTermsDays(cbPaymentTerms->currentText()));
    SetModified();
}

void TfrmInvoiceEdit::ClientChanged()
{
    // The header takes the new client first, because FillRecipients reads it from there. The items
    // stay; only their tax is worked out anew, as the new client may differ in that.
    Invoice.Header.client_nr = cbClient->client_nr();
    cbProject->Setclient_nr(Invoice.Header.client_nr);
    QString Contact = FirstContact(QStringLiteral("select contact_nr from contacts where client_nr = ? and name is not null "
                                                  "and storniert is null and contacttype = 1"),
                                   Invoice.Header.client_nr);
    // A contact of type 1 with a name is preferred; failing that, the named contact with the
    // lowest type is used. If there is none, the recipient stays unselected.
    if (Contact.isEmpty())
        Contact = FirstContact(QStringLiteral("select contact_nr from contacts where client_nr = ? and storniert is null "
                                              "and name is not null order by contacttype"),
                               Invoice.Header.client_nr);
    NoEvents = true;
    FillRecipients(Contact);
    // A client that is not found counts as liable to VAT, by the default 1.
    chkbxHasVAT->setChecked(OpenSQLFieldValue(QStringLiteral("select hasvat from clients where client_nr = ? "),
                                              QStringLiteral("hasvat"), 1, false, nullptr, {Invoice.Header.client_nr})
                                .toInt()
                            != 0);
    Invoice.Header.hasvat = chkbxHasVAT->isChecked();
    NoEvents = false;
    SetModified();
    ReadGrid();
}

// -------------------------------------------------------------------- saving

bool TfrmInvoiceEdit::SaveInvoice(bool Close)
{
    // Saving is refused while required header fields are missing, also for callers other than the
    // button.
    if (!btnOk->isEnabled())
        return false;
    // An open cell editor loses the focus here and hands its text over to the item before the
    // save. The focus then moves on to btnOk, which makes the header controls finish their input
    // before they are read.
    if (QWidget* Editor = vtvInvoiceItems->focusWidget(); Editor && Editor != vtvInvoiceItems)
        vtvInvoiceItems->setFocus();
    btnOk->setFocus();
    ControlsToHeader();
    btnSave->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TKLInvoice::TSaveResult R = Invoice.Save();
    // Restored before the result is looked at, so that a failed save does not leave the wait
    // cursor on.
    QApplication::restoreOverrideCursor();
    if (R != TKLInvoice::srSaved) {
        // Switches btnSave on again, which was turned off above, and leaves the dialog open with
        // the user's input.
        UpdateControls();
        return false;
    }
    FSaved = true;
    NoEvents = true;
    // The save may have changed number and subject in the header, so both are shown again.
    edInvoiceNumber->setText(Invoice.Header.invoicenumber);
    edInvoicename->setText(Invoice.Header.invoicename);
    NoEvents = false;
    ReadGrid();
    if (Close) {
        // Printing comes before FinishClose because it can set the print date and save once more.
        // That inner save runs with Close false, so it does not get back here.
        if (chkbxPrintOnClose->isChecked())
            OutputClick(btnPrint);
        FinishClose();
        done(mrOk);
    }
    return true;
}

void TfrmInvoiceEdit::OutputClick(QToolButton* Sender)
{
    // The output is made by invoice key, so pending changes have to be saved first. During the
    // print on closing the invoice has just been saved, and normally no question comes up.
    if (IsModified()) {
        const int A = AskSaveChanges(QStringLiteral("Um die Rechnungsvorschau ansehen zu können, müssen Sie erst die "
                                                    "vorgenommenen Änderungen übernehmen.\r\n\r\nWollen Sie die Rechnung "
                                                    "nun speichern?"),
                                     QStringLiteral("Rechnung speichern"), QString(), 0, this);
        if (A == 1 || A == -98)
            return;
        if (A == 0 && !SaveInvoice(false))
            return;
    }
    const bool Ok = PrintInvoice(this, Invoice.Header.invoice_nr, Sender == btnPreview, false, true,
                                 cbTemplates->currentText(), Sender == btnEmail);
    // Printing sets the print date each time, sending by e-mail only when there is none yet, and
    // the preview leaves it alone. The date is then saved at once, since the paper or the mail is
    // already out.
    if (Ok && (Sender == btnPrint || edPrintdate->Date() == 0) && Sender != btnPreview) {
        edPrintdate->SetDate(Date());
        SetModified();
        SaveInvoice(false);
    }
}

// ---------------------------------------------------------------- window

void TfrmInvoiceEdit::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    // Later shows, such as after minimizing, must not reset the check box or start the item dialog
    // a second time.
    if (FShown)
        return;
    FShown = true;
    NoEvents = true;
    // The user's last choice, on by default, but off for an invoice that already has a print date.
    chkbxPrintOnClose->setChecked(ReadUserParam(FormSection, QStringLiteral("PrintOnClose"), true).toBool()
                                  && Invoice.Header.date_printed == 0);
    // The recently used terms (the defaults while at most one is kept); the invoice's own text stays.
    if (UserParamStore) {
        const QString Terms = cbPaymentTerms->currentText();
        cbPaymentTerms->Open(UserParamStore);
        cbPaymentTerms->setEditText(Terms);
    }
    NoEvents = false;
    if (TimerTag > 0)
        TimerAddProjectItems->start();
    UpdateControls();
}

void TfrmInvoiceEdit::keyPressEvent(QKeyEvent* Event)
{
    // The keys act on items only while the grid itself has the focus. In an open cell editor the
    // focus is in the editor, and Delete there removes characters as usual.
    if (vtvInvoiceItems->hasFocus() && Event->key() == Qt::Key_Insert) {
        AddFreeItem();
        return;
    }
    if (vtvInvoiceItems->hasFocus() && Event->key() == Qt::Key_Delete) {
        DeleteFocusedItem();
        return;
    }
    TfrmKLBaseDialog::keyPressEvent(Event);
}

void TfrmInvoiceEdit::closeEvent(QCloseEvent* Event)
{
    // The close box goes the way of "Abbruch".
    Event->ignore();
    // The event was refused, so the window stays open if the user decides in reject to go on
    // editing.
    reject();
}

void TfrmInvoiceEdit::reject()
{
    // A new invoice counts as modified from the start; the second part of the condition spares the
    // question when it has no change, no journal and no items. FClosing keeps the question from
    // coming twice.
    if (!FClosing && IsModified() && (Invoice.Modified || Invoice.HasJournal() || !Invoice.Items.empty())) {
        const int A = AskSaveChangesOnClose(QString(), QStringLiteral("Rechnung speichern"), QString(), 0, this);
        if (A == 1 || A == -98)
            return;
        // Answer 0 saves and ends with mrOk, so the caller sees the same result as from the Ok
        // button. A failed save keeps the dialog open. Answers other than 0, 1 and -98 fall
        // through to discarding.
        if (A == 0) {
            if (!SaveInvoice(false))
                return;
            FinishClose();
            QDialog::done(mrOk);
            return;
        }
    }
    FinishClose();
    QDialog::reject();
}

void TfrmInvoiceEdit::FinishClose()
{
    // Set before anything else, so that a reject arriving during the clean-up asks nothing. After
    // a save the discard concerns only what was written later; after a cancel it also releases
    // stamps bound by item dialogs.
    FClosing = true;
    // Whatever was written for the invoice since its last save goes back.
    Invoice.Discard();
    WriteUserParam(FormSection, QStringLiteral("PrintOnClose"), chkbxPrintOnClose->isChecked());
}

// ------------------------------------------------------------ show routine

bool ShowInvoiceEdit(QWidget* Owner, QString& Invoice_nr, const QString& Client_nr, const QString& Project_nr,
                     bool NewFromProjectItems, bool NewFromDateRange)
{
    QString Project = Project_nr;
    // These two numbered keys stand for no particular project and are treated like an empty one.
    if (Project == NumberedGUID(0) || Project == NumberedGUID(1))
        Project.clear();
    QString Client = Client_nr;
    // The client comes from the invoice if there is one, otherwise from the project. If neither
    // yields one the user picks it, and cancelling that ends here without an invoice.
    if (Client.isEmpty() && !Invoice_nr.isEmpty())
        Client = OpenSQLFieldValue(QStringLiteral("select client_nr from invoices where invoice_nr = ? "),
                                   QStringLiteral("client_nr"), QString(), false, nullptr, {Invoice_nr})
                     .toString();
    else if (Client.isEmpty() && !Project.isEmpty())
        Client = OpenSQLFieldValue(QStringLiteral("select client_nr from projects where project_nr = ? "),
                                   QStringLiteral("client_nr"), QString(), false, nullptr, {Project})
                     .toString();
    if (Client.isEmpty()
        && !ShowClientPicker(Owner, Client, QString(), DefaultClientDisplayOptions,
                             {QStringLiteral("Bitte wählen Sie den Kunden dem Sie die Rechnung senden möchten.")},
                             QStringLiteral("Rechnungsempfänger wählen"), QString()))
        return false;
    if (!Owner)
        Owner = QApplication::activeWindow();

    TfrmInvoiceEdit Form(Owner);
    // Filled here just to find out whether a template exists; HeaderToControls fills the list
    // again and selects the invoice's own. Without any template the user is told, and the invoice
    // can still be edited.
    FillReportComboBox(Form.cbTemplates, SysConfiguration.invoice_template,
                       QStringLiteral("*INVOICE*.fr3;*RECHNUNG*.fr3"));
    if (Form.cbTemplates->count() == 0)
        ShowErrorOwner(&Form,
                       QStringLiteral("Es wurde keine Druckvorlage gefunden.\r\n\r\nBitte sorgen Sie dafür, das eine "
                                      "Druckvorlage (KL_INVOICE.fr3) im Reportpfad\r\n\r\n%1\r\n\r\nliegt.")
                           .arg(GetReportPath()),
                       QStringLiteral("Keine Druckvorlage gefunden"));
    QString Contact = FirstContact(QStringLiteral("select contact_nr from contacts where client_nr = ? and storniert is null "
                                                  "and contacttype = 1"),
                                   Client);
    // First the contact of type 1, then the one with the lowest type. Unlike in ClientChanged,
    // contacts without a name count too.
    if (Contact.isEmpty())
        Contact = FirstContact(QStringLiteral("select contact_nr from contacts where client_nr = ? and storniert is null "
                                              "order by contacttype"),
                               Client);
    if (Contact.isEmpty()) {
        if (!AskYesNoOwner(&Form,
                           QStringLiteral("Sie haben dem Kunden noch keine Anschrift hinterlegt.\r\rWollen Sie jetzt eine "
                                          "Anschrift für den Kunden eintragen?"),
                           QStringLiteral("Keine Kundenanschrift"), QString(), 0, QString())) {
            // No silent end: the user learns why no invoice opens.
            ShowInfoOwner(&Form, QStringLiteral("Ohne Anschrift des Kunden wird keine Rechnung erstellt."),
                          QStringLiteral("Keine Rechnung erstellt"), QString(), QString());
            return false;
        }
        // The editor must confirm the contact. A new invoice also needs its key to start with,
        // whereas an existing one is opened without it, as it has its own recipient stored.
        if (!ShowContactEditHook || !ShowContactEditHook(&Form, Contact, Client) || (Contact.isEmpty() && Invoice_nr.isEmpty()))
            return false;
    }
    if (Invoice_nr.isEmpty()) {
        Form.NewInvoice(Client, Project, Contact);
        // The caller gets the new key before the dialog runs, so it is set even when the user
        // cancels. If both start options are given, the date range wins. The tag must be set
        // before the form is shown, because showEvent reads it.
        Invoice_nr = Form.Invoice.Header.invoice_nr;
        Form.TimerTag = NewFromDateRange ? 2 : (NewFromProjectItems ? 1 : 0);
    } else if (!Form.LoadInvoice(Invoice_nr)) {
        return false;
    }
    return ShowModalForm(Form) == mrOk;
}

void InstallInvoiceEdit()
{
    // Lets other units open the invoice dialog through the hook without including this form. Until
    // this has run the hook does not lead here.
    ShowInvoiceEditHook = [](QWidget* Owner, QString& Invoice_nr, const QString& Client_nr, const QString& Project_nr,
                             bool NewFromProjectItems, bool NewFromDateRange) {
        return ShowInvoiceEdit(Owner, Invoice_nr, Client_nr, Project_nr, NewFromProjectItems, NewFromDateRange);
    };
}

} // namespace kl
