#pragma once
// "Abrechnungszeitraum": an invoice item that bills the time stamps of one
// project (with its sub-projects) or one client over a period. The list
// shows the stamps the item will bill, and OK binds exactly those: never a
// stamp another live invoice item bills, nor one not to be billed.

#include "controls/FormKLBaseDialog.h"
#include "rtl/Currency.h"
#include "rtl/DateUtils.h"

#include <QStringList>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace kl {

class TdzKLTreeTimestampsExt;
class TKLInvoice;
class TKLPickDate;
class TKLPickProject;

class TFrmDateRangeEdit : public TfrmKLBaseDialog {
public:
    explicit TFrmDateRangeEdit(QWidget* Owner = nullptr);

    TKLPickProject* cbProject = nullptr;
    TKLPickDate* edDaterange_start = nullptr;
    TKLPickDate* edDaterange_end = nullptr;
    QToolButton* btnFilterHistoryPopup = nullptr;
    QMenu* pmTimesFilter = nullptr;
    QDoubleSpinBox* edTotal = nullptr;
    QLabel* lbMinutenVK = nullptr;
    QCheckBox* chkbxNurOffeneZeitstempel = nullptr;
    QPushButton* btnDaterange_calc = nullptr;
    QLineEdit* edItemname = nullptr;
    TdzKLTreeTimestampsExt* vtvTimes = nullptr;

    int SummeMinuten_vk = 0;
    bool NoEvents = false;
    // The stamps the item bills: listed, to be billed or billed, and not on
    // another live invoice item.
    QStringList BindKeys;

    QString InvoiceItem_nr, Invoice_nr, Client_nr;
    bool IsNewItem = true;
    TKLInvoice* Invoice = nullptr;    // journals what OK writes; may be null

    // The item row into the controls (an existing item) or the defaults.
    void Prepare(const QString& Project_nr, TDateTime DateFrom, TDateTime DateTill);
    // Reads the list with the filters and recomputes the sums and the text.
    void ReadList();
    void UpdateControls();
    QString ItemText() const;
    // Stores the row and binds the stamps; false when that failed.
    bool btnOkClick();
    void SetPeriod(int Index);

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void Recalc();
    TDateTime FExistingFrom = 0, FExistingTill = 0;
    bool FShown = false;
};

// Edits the date-range item InvoiceItem_nr of Invoice_nr (empty: a new one,
// whose key comes back). Invoice, when given, journals the row and the
// stamps so that discarding the invoice puts them back. True on OK.
bool ShowDateRangeEdit(QWidget* Owner, TKLInvoice* Invoice, QString& InvoiceItem_nr, const QString& Invoice_nr,
                       const QString& Client_nr, const QString& Project_nr, TDateTime DateFrom, TDateTime DateTill);

} // namespace kl
