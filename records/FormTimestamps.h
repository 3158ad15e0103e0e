#pragma once
// "Zeitstempel": the time stamps bound to the live items of one invoice, read
// only, with the list's printing.

#include "controls/FormKLBaseDialog.h"

namespace kl {

class TdzKLTreeTimestampsExt;
class TKLPickClient;
class TKLPickDate;

class TfrmTimestamps : public TfrmKLBaseDialog {
public:
    explicit TfrmTimestamps(QWidget* Owner = nullptr);

    TKLPickDate* edFrom = nullptr;
    TKLPickDate* edTill = nullptr;
    TKLPickClient* cbClient = nullptr;
    TdzKLTreeTimestampsExt* vtvTimes = nullptr;

    // The list's filters for the invoice: its client, the span of its items.
    void Prepare(const QString& Invoice_nr, const QString& Client_nr);
};

// Shows the stamps of Invoice_nr; true only for the modal result OK, which
// none of its buttons gives.
bool ShowInvoiceTimestamps(QWidget* Owner, const QString& Invoice_nr, const QString& Client_nr);

} // namespace kl
