/*
 * Builds a read-only list of time stamps for one invoice and fills it. The constructor lays out a
 * filter box, a toolbar and the list, and turns the OK button into a print button.
 * ShowInvoiceTimestamps then calls Prepare, which finds the client and period for the filter box,
 * sets the list's own filters and reads the rows before the window runs modally. The filter box
 * informs the user and takes no input.
 */
#include "records/FormTimestamps.h"

#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeTimestampsExt.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "controls/dzWizardHeader.h"
#include "core/KLDataset.h"

#include "rtl/Classes.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace kl {

TfrmTimestamps::TfrmTimestamps(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    setObjectName(QStringLiteral("frmTimestamps"));
    setWindowTitle(QStringLiteral("Zeitstempel"));
    dialogheader->SetTitel(QStringLiteral("Zeitstempelliste"));
    resize(760, 520);
    auto* Body = new QWidget(this);
    auto* V = new QVBoxLayout(Body);
    auto* Filter = new QGroupBox(QStringLiteral("Filter"), Body);
    auto* G = new QGridLayout(Filter);
    edFrom = new TKLPickDate(Filter);
    edFrom->setObjectName(QStringLiteral("edFrom"));
    edTill = new TKLPickDate(Filter);
    edTill->setObjectName(QStringLiteral("edTill"));
    cbClient = new TKLPickClient(Filter);
    cbClient->setObjectName(QStringLiteral("cbClient"));
    // The pickers stay disabled because they report what Prepare found; changing them would not
    // filter the list again.
    for (QWidget* W : std::initializer_list<QWidget*>{edFrom, edTill, cbClient})
        W->setEnabled(false);
    G->addWidget(new QLabel(QStringLiteral("Von"), Filter), 0, 0);
    G->addWidget(edFrom, 0, 1);
    G->addWidget(new QLabel(QStringLiteral("Bis"), Filter), 0, 2);
    G->addWidget(edTill, 0, 3);
    G->addWidget(new QLabel(QStringLiteral("Kunde"), Filter), 1, 0);
    G->addWidget(cbClient, 1, 1, 1, 3);
    V->addWidget(Filter);
    auto* Tools = new QToolBar(Body);
    Tools->setObjectName(QStringLiteral("tbTimes"));
    V->addWidget(Tools);
    vtvTimes = new TdzKLTreeTimestampsExt(Body);
    vtvTimes->setObjectName(QStringLiteral("vtvTimes"));
    vtvTimes->SetTreeGUID(QStringLiteral("{7F8004C2-03B8-473C-9EF2-23BA9448CC04}"));
    vtvTimes->SetReadOnly(true);
    vtvTimes->SetDisplayDataWithoutMaster(true);
    vtvTimes->SetToolbar(Tools);
    vtvTimes->SetOptions(TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klopCreatePopupmenu)
                         | TreeOptionBit(klopCreateToolbar) | TreeOptionBit(klopUseContextPopupmenu)
                         | TreeOptionBit(klOpActionDisabledNew) | TreeOptionBit(klOpActionDisabledEdit)
                         | TreeOptionBit(klOpActionDisabledDelete) | TreeOptionBit(klOpAlternatingColors));
    // The enum values are bit positions, so each has to be shifted before it goes into a mask; the
    // column set below is built the same way.
    vtvTimes->OptionsExt = 1u << kltsShowFooter;
    vtvTimes->SetGroupBy(klgbtsProject);
    vtvTimes->SetColumnsAvailable((1u << kltsFrom) | (1u << kltsMinutes) | (1u << kltsComment) | (1u << kltsNachtrag)
                                  | (1u << kltsPriceExtern));
    vtvTimes->Initialize();
    V->addWidget(vtvTimes, 1);
    InsertIntoMain(Body, 1);
    btnOk->setText(QStringLiteral("&Drucken"));
    btnCancel->setText(QStringLiteral("Schließen"));
    // Drops every connection made from btnOk so far, so a click prints and no longer runs an
    // earlier handler. It must come before the connect below, or it would remove the print handler
    // too.
    disconnect(btnOk, nullptr, nullptr, nullptr);
    connect(btnOk, &QPushButton::clicked, this, [this] { vtvTimes->ExecuteActionPrint(QString()); });
}

// Without an invoice both dates stay today and the client is the one passed in.
void TfrmTimestamps::Prepare(const QString& Invoice_nr, const QString& Client_nr)
{
    TDateTime From = Date(), Till = Date();
    QString Client = Client_nr;
    if (!Invoice_nr.isEmpty()) {
        // Runs a query for one date of the invoice. min and max over no rows give null, so an
        // invoice without live items yields 0 here instead of today. DS has to outlive F, which
        // points into it.
        auto D = [&](const QString& SQL, const QString& Field) {
            const auto DS = OpenSQL(SQL, false, nullptr, {Invoice_nr});
            const TField* F = DS->Active() && !DS->Eof() ? DS->FieldByName(Field) : nullptr;
            return F && !F->IsNull() ? F->AsDateTime() : TDateTime(0);
        };
        From = D(QStringLiteral("select min(daterange_from) as mindate from invoiceitems where invoice_nr = ? and "
                                "storniert is null "),
                 QStringLiteral("mindate"));
        Till = D(QStringLiteral("select max(daterange_till) as maxdate from invoiceitems where invoice_nr = ? and "
                                "storniert is null "),
                 QStringLiteral("maxdate"));
        // The invoice's own client is looked up just when the caller gave none, so a passed client
        // wins.
        if (Client.isEmpty())
            Client = OpenSQLFieldValue(QStringLiteral("select client_nr from invoices where invoice_nr = ? "),
                                       QStringLiteral("client_nr"), QString(), false, nullptr, {Invoice_nr})
                         .toString();
    }
    cbClient->Setclient_nr(Client);
    edFrom->SetDate(From);
    edTill->SetDate(Till);
    vtvTimes->SetFilterDate(klfdDateAll);
    vtvTimes->FilterStatus = klfstsAll;
    // The invoice's key alone, not its period, picks the stamps.
    vtvTimes->FilterInvoice_Nr = Invoice_nr.isEmpty() ? NumberedGUID(0) : Invoice_nr;
    vtvTimes->SetMasterClient_Nr(Client);
    // Reads last, once the filters above are in place.
    vtvTimes->Read(QString());
}

bool ShowInvoiceTimestamps(QWidget* Owner, const QString& Invoice_nr, const QString& Client_nr)
{
    TfrmTimestamps Form(Owner);
    Form.Prepare(Invoice_nr, Client_nr);
    return ShowModalForm(Form) == mrOk;
}

} // namespace kl
