/*
 * Edits an invoice item that bills the time stamps of a period. The project, the dates and the
 * check box form a filter; ReadList passes it to the tree, and Recalc walks the loaded rows to get
 * the total, the minutes, the item text and the keys to bind. btnOkClick writes the item in a
 * transaction and afterwards binds the stamps collected by the last Recalc. NoEvents mutes the
 * filter handlers while code sets several controls, so the list is read once with the complete
 * filter.
 */
#include "records/FormDateRangeEdit.h"

#include "records/KLFuncsInvoice.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeTimestampsExt.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzWizardHeader.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "rtl/Variants.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kl {

namespace {

// The date value 0 means no date and becomes NULL in the database.
QVariant DateOrNull(TDateTime D) { return D > 0 ? VarFromDateTime(D) : QVariant(); }

} // namespace

// Builds the widgets and connects them, but reads nothing: ShowDateRangeEdit first sets the public
// fields and then calls Prepare, which does the first read.
TFrmDateRangeEdit::TFrmDateRangeEdit(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("FrmDateRangeEdit"));
    setWindowTitle(QStringLiteral("Abrechnungszeitraum"));
    SetHelpTopic(QStringLiteral("invoiceitems_daterange.htm"));
    setMinimumSize(750, 400);
    resize(820, 560);

    auto* Body = new QWidget(this);
    auto* V = new QVBoxLayout(Body);
    auto* Filter = new QGroupBox(QStringLiteral("Filter"), Body);
    auto* G = new QGridLayout(Filter);
    cbProject = new TKLPickProject(Filter);
    cbProject->setObjectName(QStringLiteral("cbProject"));
    cbProject->SetEmptyText(QStringLiteral("Suchen"));
    edDaterange_start = new TKLPickDate(Filter);
    edDaterange_start->setObjectName(QStringLiteral("edDaterange_start"));
    edDaterange_start->setToolTip(QStringLiteral("Abrechnungsbeginn"));
    edDaterange_end = new TKLPickDate(Filter);
    edDaterange_end->setObjectName(QStringLiteral("edDaterange_end"));
    edDaterange_end->setToolTip(QStringLiteral("Abrechnungsende"));
    btnFilterHistoryPopup = new QToolButton(Filter);
    btnFilterHistoryPopup->setObjectName(QStringLiteral("btnFilterHistoryPopup"));
    btnFilterHistoryPopup->setToolTip(QStringLiteral("Datumsbereich auswählen"));
    btnFilterHistoryPopup->setText(QStringLiteral("..."));
    pmTimesFilter = new QMenu(this);
    pmTimesFilter->setObjectName(QStringLiteral("pmTimesFilter"));
    const QStringList Periods{QStringLiteral("Alles"), QString(), QStringLiteral("Heute"), QStringLiteral("Aktuelle Woche"),
                              QStringLiteral("Aktueller Monat"), QString(), QStringLiteral("Gestern"),
                              QStringLiteral("Letzte Woche"), QStringLiteral("Letzter Monat")};
    // The separators count as positions, so the numbers given to SetPeriod have gaps: Heute is 2,
    // Gestern is 6, while 1 and 5 have no action. Inserting or moving an entry means changing the
    // cases in SetPeriod too.
    for (int i = 0; i < Periods.size(); ++i) {
        if (Periods[i].isEmpty())
            pmTimesFilter->addSeparator();
        else
            pmTimesFilter->addAction(Periods[i], this, [this, i] { SetPeriod(i); });
    }
    btnFilterHistoryPopup->setMenu(pmTimesFilter);
    btnFilterHistoryPopup->setPopupMode(QToolButton::InstantPopup);
    G->addWidget(new QLabel(QStringLiteral("Projekt"), Filter), 0, 0);
    G->addWidget(cbProject, 0, 1, 1, 4);
    G->addWidget(new QLabel(QStringLiteral("Von"), Filter), 1, 0);
    G->addWidget(edDaterange_start, 1, 1);
    G->addWidget(new QLabel(QStringLiteral("Bis"), Filter), 1, 2);
    G->addWidget(edDaterange_end, 1, 3);
    G->addWidget(btnFilterHistoryPopup, 1, 4);
    V->addWidget(Filter);

    auto* Row = new QHBoxLayout();
    edItemname = new QLineEdit(Body);
    edItemname->setObjectName(QStringLiteral("edItemname"));
    edItemname->setMaxLength(80);
    // Not editable by the user: Recalc writes the text that ItemText derives from the filter.
    edItemname->setEnabled(false);
    edTotal = new QDoubleSpinBox(Body);
    edTotal->setObjectName(QStringLiteral("edTotal"));
    edTotal->setDecimals(2);
    // The spin box would otherwise stop at its default maximum of 99.99 and cut larger sums.
    edTotal->setRange(-1e12, 1e12);
    lbMinutenVK = new QLabel(Body);
    lbMinutenVK->setObjectName(QStringLiteral("lbMinutenVK"));
    btnDaterange_calc = new QPushButton(QStringLiteral("Berechnen"), Body);
    btnDaterange_calc->setObjectName(QStringLiteral("btnDaterange_calc"));
    btnDaterange_calc->setToolTip(QStringLiteral("Zeitstempelsumme berechnen"));
    Row->addWidget(new QLabel(QStringLiteral("&Bezeichnung"), Body));
    Row->addWidget(edItemname, 1);
    Row->addWidget(edTotal);
    Row->addWidget(lbMinutenVK);
    Row->addWidget(btnDaterange_calc);
    V->addLayout(Row);
    chkbxNurOffeneZeitstempel =
        new QCheckBox(QStringLiteral("Nur \"noch zu verrechnende\" Zeitstempel summieren / anzeigen"), Body);
    chkbxNurOffeneZeitstempel->setObjectName(QStringLiteral("chkbxNurOffeneZeitstempel"));
    chkbxNurOffeneZeitstempel->setToolTip(
        QStringLiteral("Nur Zeitstempel berücksichtigen die bisher noch nicht als abgerechnet markiert wurden"));
    chkbxNurOffeneZeitstempel->setChecked(true);
    V->addWidget(chkbxNurOffeneZeitstempel);

    auto* List = new QGroupBox(QStringLiteral("Zeitstempel im Abrechnungszeitraum"), Body);
    auto* LL = new QVBoxLayout(List);
    vtvTimes = new TdzKLTreeTimestampsExt(List);
    vtvTimes->setObjectName(QStringLiteral("vtvTimes"));
    vtvTimes->SetTreeGUID(QStringLiteral("{B3CEB8FE-54DF-40A3-8739-0B6328481EFC}"));
    vtvTimes->SetDisplayDataWithoutMaster(true);
    // Each column is one bit of the mask, so the constants used here have to stay below 32.
    vtvTimes->SetColumnsAvailable((1u << kltsMinutes) | (1u << kltsFrom) | (1u << kltsComment) | (1u << kltsNachtrag)
                                  | (1u << kltsPriceExtern));
    vtvTimes->OptionsExt = (1u << kltsShowFooter) | (1u << kltsShowDateFilterUserdefined);
    vtvTimes->SetGroupBy(klgbtsProject);
    vtvTimes->SetFilterDate(klfdDateAll);
    LL->addWidget(vtvTimes);
    V->addWidget(List, 1);
    InsertIntoMain(Body, 1);
    btnOk->setText(QStringLiteral("&Ok"));
    btnCancel->setText(QStringLiteral("Abbruch"));

    // Removes the handlers connected to btnOk so far, so that the click cannot close the dialog
    // before the save has succeeded. It has to stand before the connect below, or it would remove
    // that one as well.
    disconnect(btnOk, nullptr, nullptr, nullptr);
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (btnOk->isEnabled() && btnOkClick())
            done(mrOk);
    });
    // Ignores NoEvents on purpose of the click itself: the button recalculates even when no filter
    // value has changed, which replaces an amount typed by hand with the sum of the stamps.
    connect(btnDaterange_calc, &QPushButton::clicked, this, [this] { ReadList(); });
    cbProject->OnSelectionChanged = [this](QObject*) {
        if (!NoEvents)
            ReadList();
    };
    // Reacts when the input is finished, not at each keystroke, so that a half-typed date does not
    // start a read.
    for (TKLPickDate* D : {edDaterange_start, edDaterange_end})
        connect(D, &QDateEdit::editingFinished, this, [this] {
            if (!NoEvents)
                ReadList();
        });
    // The signal clicked comes from the user alone; setChecked in Prepare or in the tree handler
    // below does not raise it.
    connect(chkbxNurOffeneZeitstempel, &QCheckBox::clicked, this, [this] {
        if (!NoEvents)
            ReadList();
    });
    // The amount can be typed over, and Ok depends on it. The signal also comes from setValue in
    // code.
    connect(edTotal, &QDoubleSpinBox::valueChanged, this, [this] { UpdateControls(); });
    // The tree has changed its own filter here, and the check box is brought in line with it.
    // Recalc follows instead of ReadList, because ReadList would set the status filter from the
    // box again: after a choice of accounted stamps the box is off, and ReadList would show all
    // stamps.
    vtvTimes->OnAfterExecuteCommand = [this](QObject*, int Command, const QString&) {
        NoEvents = true;
        if (Command == pmctsFilterShowAll || Command == pmctsFilterAccounted || Command == pmctsFilterNotToBeAccounted)
            chkbxNurOffeneZeitstempel->setChecked(false);
        else if (Command == pmctsFilterNotAccounted)
            chkbxNurOffeneZeitstempel->setChecked(true);
        NoEvents = false;
        Recalc();
    };
}

// Expects Client_nr, IsNewItem and InvoiceItem_nr to be set. The controls are filled with NoEvents
// on, then one ReadList runs with the finished filter.
void TFrmDateRangeEdit::Prepare(const QString& Project_nr, TDateTime DateFrom, TDateTime DateTill)
{
    NoEvents = true;
    dialogheader->SetText(TStringList());
    cbProject->Setclient_nr(Client_nr);
    vtvTimes->SetMasterClient_Nr(Client_nr);
    if (IsNewItem) {
        dialogheader->SetTitel(QStringLiteral("Abrechnungszeitraum erfassen"));
        cbProject->Setproject_nr(Project_nr);
        edDaterange_start->SetDate(DateFrom);
        edDaterange_end->SetDate(DateTill);
        chkbxNurOffeneZeitstempel->setChecked(true);
    } else {
        dialogheader->SetTitel(QStringLiteral("Abrechnungszeitraum bearbeiten"));
        const auto DS = OpenSQL(QStringLiteral("select * from invoiceitems where invoiceitem_nr = ? "), true, nullptr,
                                {InvoiceItem_nr});
        if (DS->Active() && !DS->Eof()) {
            cbProject->Setproject_nr(DS->FieldByName(QStringLiteral("daterange_project_nr"))->AsString());
            // Turns a NULL date into 0, the value for no date in the pickers.
            auto Dt = [&](const char* F) {
                const TField* X = DS->FieldByName(QString::fromLatin1(F));
                return X->IsNull() ? TDateTime(0) : X->AsDateTime();
            };
            FExistingFrom = Dt("daterange_from");
            FExistingTill = Dt("daterange_till");
            // The stored limits can carry a time of day, since btnOkClick falls back to the start
            // times of stamps when a picker is empty. The picker gets the bare day.
            edDaterange_start->SetDate(DateOf(FExistingFrom));
            edDaterange_end->SetDate(DateOf(FExistingTill));
            edItemname->setText(DS->FieldByName(QStringLiteral("itemtext"))->AsString().trimmed());
            edTotal->setValue(DS->FieldByName(QStringLiteral("total"))->AsCurrency().ToDouble());
            SummeMinuten_vk = DS->FieldByName(QStringLiteral("daterange_minutesneeded"))->AsInteger();
        }
        // The stamps of an existing item may already be marked as accounted by an earlier Ok; with
        // the box ticked the filter would leave them out.
        chkbxNurOffeneZeitstempel->setChecked(false);
    }
    NoEvents = false;
    ReadList();
    // An existing item keeps its stored amount until the user recalculates.
    if (!IsNewItem) {
        // Read a second time because ReadList ends in Recalc, which has just replaced the amount
        // with the sum of the listed stamps.
        const auto DS = OpenSQL(QStringLiteral("select total from invoiceitems where invoiceitem_nr = ? "), true, nullptr,
                                {InvoiceItem_nr});
        if (DS->Active() && !DS->Eof())
            edTotal->setValue(DS->Fields(0)->AsCurrency().ToDouble());
    }
    UpdateControls();
}

// Copies the filter controls to the tree, loads it and recalculates. The work is repeated in full
// at each call, so no state of an earlier filter has to be tracked.
void TFrmDateRangeEdit::ReadList()
{
    const QString Project = cbProject->project_nr();
    // Both project filters are cleared first, since just one of them is set below and the other
    // could still hold the previous choice.
    vtvTimes->SetMasterProject_Nr(QString());
    vtvTimes->SetMasterParent_Project_Nr(QString());
    if (!Project.isEmpty()) {
        // A project with a different parent is a sub-project and is filtered by its own key. One
        // without a parent, or that is its own parent, is used as the parent key instead.
        if (cbProject->parent_project_nr() != Project && !cbProject->parent_project_nr().isEmpty())
            vtvTimes->SetMasterProject_Nr(Project);
        else
            vtvTimes->SetMasterParent_Project_Nr(Project);
    }
    vtvTimes->SetMasterClient_Nr(Client_nr);
    vtvTimes->FilterUser_Nr.clear();
    vtvTimes->FilterDateFrom = edDaterange_start->Date();
    vtvTimes->FilterDateTill = edDaterange_end->Date();
    vtvTimes->SetFilterDate(TdzKLTreeTimestamps::CalcFilterDate(vtvTimes->FilterDateFrom, vtvTimes->FilterDateTill));
    // Assigned again after SetFilterDate, so that the dates of the pickers are in force at Read
    // whatever that call does to them.
    vtvTimes->FilterDateFrom = edDaterange_start->Date();
    vtvTimes->FilterDateTill = edDaterange_end->Date();
    vtvTimes->FilterStatus = chkbxNurOffeneZeitstempel->isChecked() ? klfstsNotAccounted : klfstsAll;
    vtvTimes->Read(QString());
    Recalc();
}

// Sums the rows now in the tree, without loading them again. Rows that do not bill are hidden, so
// what the user sees matches the sum. Its results feed btnOkClick: BindKeys, the minutes and the
// range of start times.
void TFrmDateRangeEdit::Recalc()
{
    // Stamps that another live invoice item bills stay where they are.
    QSet<QString> Taken;
    // The item being edited is excluded, so its own stamps still count. A new item has a fresh key
    // that matches no row, so the stamps of other items that are not cancelled count as taken.
    // Cancelled items release theirs.
    const auto DS = OpenSQL(QStringLiteral("select t.times_nr from times t join invoiceitems ii on ii.invoiceitem_nr = "
                                           "t.invoiceitem_nr where ii.storniert is null and t.storniert is null and "
                                           "ii.invoiceitem_nr <> ?"),
                            true, nullptr, {InvoiceItem_nr});
    for (; DS->Active() && !DS->Eof(); DS->Next())
        Taken.insert(DS->Fields(0)->AsString().toUpper());
    BindKeys.clear();
    int Minutes = 0;
    Currency Price;
    TDateTime First = 0, Last = 0;
    vtvTimes->ForEachNode([&](const QModelIndex& I) {
        const TTimestampRec* R = vtvTimes->Rec(I);
        // Nodes without a time stamp, such as group headings, add nothing and stay visible.
        if (!R || R->times_nr.isEmpty())
            return;
        // Set in both directions below, so a row hidden by an earlier pass appears again once it
        // bills.
        const bool Bills = R->state != kltssDontAccount && !Taken.contains(R->times_nr.toUpper());
        if (!I.parent().isValid())
            vtvTimes->setRowHidden(I.row(), QModelIndex(), !Bills);
        else
            vtvTimes->setRowHidden(I.row(), I.parent(), !Bills);
        if (!Bills)
            return;
        BindKeys << R->times_nr;
        Minutes += R->MinutesNeeded;
        Price += R->PriceExtern;
        // 0 means no stamp seen yet. Starts on 3, 1 and 5 March give First on the 1st and Last on
        // the 5th, whatever the order of the rows. Last is the start of the latest stamp, not its
        // end.
        if (First == 0 || R->FromTime < First)
            First = R->FromTime;
        if (R->FromTime > Last)
            Last = R->FromTime;
    });
    // These three are set before the controls: setValue can run UpdateControls, which shows the
    // minutes, and ItemText falls back to the two dates.
    SummeMinuten_vk = Minutes;
    FExistingFrom = First;
    FExistingTill = Last;
    edTotal->setValue(Price.ToDouble());
    edItemname->setText(ItemText());
    // Called explicitly because setValue sends no signal when the amount is unchanged, while the
    // minutes may still differ.
    UpdateControls();
}

// The filter comes first, then the range of the listed stamps, then a fixed text. The dates 1 and
// 31 March with project Web under Relaunch give both dates joined by a dash, then | Relaunch »
// Web. Equal dates appear once.
QString TFrmDateRangeEdit::ItemText() const
{
    const TDateTime From = edDaterange_start->Date(), Till = edDaterange_end->Date();
    const QString Project = cbProject->project_nr();
    if (!Project.isEmpty() || From != 0 || Till != 0) {
        QString S;
        if (From != 0)
            S = DateToStr(From);
        if (Till != 0 && Till != From)
            S += QStringLiteral(" - ") + DateToStr(Till);
        if (!Project.isEmpty()) {
            const QString Parent = cbProject->parent_projectname();
            const QString Name = cbProject->projectnameonly();
            // The parent is left out when it is missing or has the same name, so a main project
            // does not appear twice.
            const QString Display = Parent.isEmpty() || Parent == Name ? Name : Parent + QStringLiteral(" » ") + Name;
            // The bar separates dates from project and is dropped when there is no date.
            S += (From != 0 || Till != 0 ? QStringLiteral(" | ") : QString()) + Display;
        }
        return S.trimmed();
    }
    if (FExistingFrom != 0 && FExistingTill != 0)
        return QStringLiteral("%1 - %2").arg(DateToStr(FExistingFrom), DateToStr(FExistingTill));
    return QStringLiteral("Abrechnungszeitraum");
}

void TFrmDateRangeEdit::UpdateControls()
{
    lbMinutenVK->setText(QStringLiteral("(") + FormatMinutes(SummeMinuten_vk) + QStringLiteral(" Std.)"));
    // Without client and project the stamps of every client would be billed.
    const bool Target = !Client_nr.isEmpty() || !cbProject->project_nr().isEmpty();
    // The spin box accepts zero and negative amounts, but such an item cannot be confirmed.
    btnOk->setEnabled(edTotal->value() > 0 && Target);
}

// Index is the position in the menu, separators included. Position 0 leaves both dates at 0, which
// clears the pickers and so lifts the date limit.
void TFrmDateRangeEdit::SetPeriod(int Index)
{
    const TDateTime Today = Date();
    TDateTime From = 0, Till = 0;
    int Y, M, D;
    switch (Index) {
    case 0: break;
    case 2: From = Till = Today; break;
    // Six days after Monday is Sunday, so both limits belong to the week.
    case 3: From = MondayOfWeek(Today); Till = From + 6; break;
    case 4:
        DecodeDate(Today, Y, M, D);
        From = EncodeDate(Y, M, 1);
        Till = EncodeDate(Y, M, DaysOfMonth(Y, M));
        break;
    case 6: From = Till = Today - 1; break;
    case 7: From = MondayOfWeek(Today - 7); Till = From + 6; break;
    case 8:
        // Goes back by a calendar month, not by 30 days: from 31 March IncMonth lands on the last
        // day of February, whereas 30 days would still be in March.
        DecodeDate(IncMonth(Today, -1), Y, M, D);
        From = EncodeDate(Y, M, 1);
        Till = EncodeDate(Y, M, DaysOfMonth(Y, M));
        break;
    }
    // Both dates change before the one read below; otherwise a read could start with the new
    // beginning and the old end.
    NoEvents = true;
    edDaterange_start->SetDate(From);
    edDaterange_end->SetDate(Till);
    NoEvents = false;
    ReadList();
}

// Asks about the marking, saves the item, then binds its stamps. A false result keeps the dialog
// open, because the click handler calls done only after true.
bool TFrmDateRangeEdit::btnOkClick()
{
    const Currency Total = RoundCurrency(Currency::FromDouble(edTotal->value()), 2);
    const double Rate = SysConfiguration.invoice_default_vat.ToDouble();
    // A limit set in the picker wins; an empty one is replaced by the first or last start time
    // found by Recalc. With no stamps either, the value is 0 and is stored as NULL.
    const TDateTime From = edDaterange_start->Date() > 0 ? edDaterange_start->Date() : FExistingFrom;
    const TDateTime Till = edDaterange_end->Date() > 0 ? edDaterange_end->Date() : FExistingTill;
    const QString Project = cbProject->project_nr();
    // Asked before the transaction begins, so that no transaction stays open while the question
    // waits for an answer.
    const bool MarkBilled = AskYesNoOwner(
        this,
        QStringLiteral("Sollen die im Rechnungsposten enthaltenen Zeitstempel als\r\n\r\n\"abgerechnet\" (=Grün)\r\n\r\n"
                       "markiert werden?"),
        QStringLiteral("Zeitstempel markieren"), QStringLiteral("{A1212DD6-E4B5-4C4E-A6EC-392EE596624F}"), 0, QString());
    // Stands ahead of the write, while the row still has its previous values.
    if (Invoice)
        Invoice->JournalItemRow(InvoiceItem_nr);
    TADOConnection* C = MainConnection;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Tells the handler whether there is a transaction to roll back: it is still false when
    // BeginTrans itself fails, and false again once the commit has been started.
    bool Began = false;
    try {
        C->BeginTrans();
        Began = true;
        // The order has to match the placeholders of both statements. The key stands last because
        // the update needs it in its where clause; the insert takes these 13 values first and adds
        // six more for its 19 columns. Price and total are equal because the insert sets the
        // quantity to 1.
        const QVariantList V{edItemname->text().trimmed().left(200), QVariant::fromValue(Total), QVariant::fromValue(Total),
                             QVariant::fromValue(InvoiceItemVAT(Total, Rate, true)), Rate, TimestampCatalogItem_Nr,
                             HoursItemUnit_Nr, Project.isEmpty() ? QVariant() : QVariant(Project), DateOrNull(From),
                             DateOrNull(Till), SummeMinuten_vk, VarFromDateTime(NowUTC()), InvoiceItem_nr};
        if (IsNewItem) {
            QVariantList Ins = V;
            Ins << Invoice_nr << CurrentUserNr << VarFromDateTime(Now()) << VarFromDateTime(Date()) << 1 << 1.0;
            C->Execute(QStringLiteral("insert into invoiceitems (itemtext, price, total, vat, vatpercentage, catalogitem_nr, "
                                      "itemunit_nr, daterange_project_nr, daterange_from, daterange_till, "
                                      "daterange_minutesneeded, lastchange, invoiceitem_nr, invoice_nr, creator_nr, "
                                      "date_created, itemdate, orderpos, quantity) values "
                                      "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                       Ins);
        } else {
            C->Execute(QStringLiteral("update invoiceitems set itemtext = ?, price = ?, total = ?, vat = ?, vatpercentage = ?, "
                                      "catalogitem_nr = ?, itemunit_nr = ?, daterange_project_nr = ?, daterange_from = ?, "
                                      "daterange_till = ?, daterange_minutesneeded = ?, lastchange = ? where "
                                      "invoiceitem_nr = ?"),
                       V);
        }
        Began = false;
        C->CommitTrans();
    } catch (const Exception& E) {
        if (Began)
            C->RollbackTrans();
        QApplication::restoreOverrideCursor();
        ShowErrorDialog(E.Message(), QStringLiteral("Abrechnungszeitraum"));
        return false;
    }
    TKLInvoice Local;
    // Without an invoice from the caller a local object does the binding.
    TKLInvoice& J = Invoice ? *Invoice : Local;
    // BindKeys holds the stamps that the last Recalc counted, so the bound stamps are the ones
    // listed. A No to the question passes -1 in place of a state, and a negative result counts as
    // failure.
    const int Bound = J.BindStamps(BindKeys, InvoiceItem_nr, MarkBilled ? kltssIsAccounted : -1);
    QApplication::restoreOverrideCursor();
    return Bound >= 0;
}

void TFrmDateRangeEdit::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    if (!FShown) {
        FShown = true;
        btnDaterange_calc->setFocus();
    }
}

// Sets the form's fields before Prepare, which depends on them. The caller's key is changed only
// after Ok, so a cancelled new item leaves it empty.
bool ShowDateRangeEdit(QWidget* Owner, TKLInvoice* Invoice, QString& InvoiceItem_nr, const QString& Invoice_nr,
                       const QString& Client_nr, const QString& Project_nr, TDateTime DateFrom, TDateTime DateTill)
{
    QString Project = Project_nr;
    // These two reserved keys are treated as no project, so the form opens without a project
    // filter.
    if (Project == NumberedGUID(0) || Project == NumberedGUID(1))
        Project.clear();
    TFrmDateRangeEdit Form(Owner ? Owner : QApplication::activeWindow());
    Form.Invoice = Invoice;
    Form.Invoice_nr = Invoice_nr;
    // A missing client is looked up from the invoice, since the list is filtered by client and Ok
    // needs a client or a project.
    Form.Client_nr = Client_nr.isEmpty()
        ? OpenSQLFieldValue(QStringLiteral("select client_nr from invoices where invoice_nr = ? "),
                            QStringLiteral("client_nr"), QString(), false, nullptr, {Invoice_nr})
              .toString()
        : Client_nr;
    // Has to be decided before the next line, where a new item gets a key and can no longer be
    // told by an empty one.
    Form.IsNewItem = InvoiceItem_nr.isEmpty();
    Form.InvoiceItem_nr = Form.IsNewItem ? NewGUIDString() : InvoiceItem_nr;
    Form.Prepare(Project, DateFrom, DateTill);
    if (ShowModalForm(Form) != mrOk)
        return false;
    InvoiceItem_nr = Form.InvoiceItem_nr;
    return true;
}

} // namespace kl
