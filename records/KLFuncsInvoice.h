#pragma once
// An invoice as the invoice editor holds it: the header row, the items in
// the order of the grid, and the money rules every item and sum follows.
//
// Money: an item's net amount is its unit price (four decimals) times its
// quantity, and its VAT the net amount times the rate, each rounded to two
// decimals, halves away from zero; the sums add the rounded amounts of the
// live items, and the grand total is the net sum plus the VAT sum.
//
// Writing: Save writes the header, the items, the cancelled items and the
// release of their time stamps in one transaction; a new invoice takes its
// number there. Whatever was written for the invoice before it is saved (an
// item row stored by the date-range dialog, time stamps bound to an item) is
// journalled first, so that Discard puts the database back as it was at the
// last save, or when the invoice was opened.

#include "base/KLIncludes.h"
#include "rtl/Currency.h"
#include "rtl/DateUtils.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <vector>

namespace kl {

class TADOConnection;

// The built-in time-stamp catalogue item that marks a date-range item, and
// the hours unit it is billed in.
extern const QString TimestampCatalogItem_Nr;
extern const QString HoursItemUnit_Nr;

// --- money rules -------------------------------------------------------------------

// Price × Quantity rounded to two decimals.
Currency InvoiceItemTotal(Currency Price, double Quantity);
// Total × Rate / 100 rounded to two decimals; 0 when the invoice is not VAT liable.
Currency InvoiceItemVAT(Currency Total, double Rate, bool HasVAT);
// Net + VAT rounded to two decimals.
Currency InvoiceGrandTotal(Currency Net, Currency VAT);
// The days of a payment-terms text: its first part that is a number (at
// most 365); 0 without one.
int PaymentTermsDays(const QString& Terms);

// An item text as the grid shows it (each carriage return as the two
// characters "\r") and back.
QString ItemTextToNode(const QString& Text);
QString NodeTextToItem(const QString& Text);

// The time-stamp item: its catalogue item or its unit is the time stamps'.
bool IsTimestampItem(const TInvoiceItemRec& Item);

// --- the invoice ---------------------------------------------------------------------

struct TKLInvoiceHeader {
    QString invoice_nr;
    QString client_nr;
    QString project_nr;        // empty: none
    QString contact_nr;
    QString invoicenumber;
    QString invoicename;
    QString paymentterms;
    QString templatename;
    QString invoicecomment;
    QString creator_nr;
    TDateTime invoicedate = 0;
    TDateTime date_due = 0;
    TDateTime date_printed = 0;
    TDateTime date_payed = 0;
    bool hasvat = true;
};

class TKLInvoice {
public:
    enum TSaveResult { srSaved, srDuplicateNumber, srFailed };

    explicit TKLInvoice(TADOConnection* Connection = nullptr);

    // Reads the live invoice Invoice_nr with its live items; false when
    // there is none.
    bool Open(const QString& Invoice_nr);
    // A new invoice (not stored yet) with a new key, today as invoice and
    // due date, the proposed number, the client's VAT liability and the
    // template setting.
    void New(const QString& Client_nr, const QString& Project_nr, const QString& Contact_nr);
    bool IsNew() const { return FIsNew; }

    TKLInvoiceHeader Header;
    // Item rows in grid order; items marked deleted stay until the next save.
    std::vector<TInvoiceItemRec> Items;
    // The number proposed when the invoice was made (new invoices).
    QString ProposedNumber;
    bool Modified = false;

    // --- items
    // A free item in front of the sums: Key empty makes a new key; Rate
    // above -1 is taken, else the default rate; ItemDate 0 means today.
    TInvoiceItemRec& AddItem(const QString& Key, const QString& Text, TDateTime ItemDate, Currency Price,
                             double Quantity, double VATPercentage);
    // The stored live row InvoiceItem_nr as an item (appended, or into
    // Items[Index] when Index >= 0); false when there is none.
    bool LoadItem(const QString& InvoiceItem_nr, int Index = -1);
    // The live items get the positions 1..n in order; deleted ones keep theirs.
    int Renumber();
    int CountLiveItems() const;
    bool HasTimestampItems() const;
    int IndexOf(const QString& InvoiceItem_nr) const;
    void MoveItem(int From, int To);
    void MarkDeleted(int Index);

    // The rate an item shows and is saved with.
    double EffectiveRate(const TInvoiceItemRec& Item) const;
    // Sets total and vat of Item by the money rules.
    void Compute(TInvoiceItemRec& Item) const;
    Currency NetSum() const;
    Currency VATSum() const;
    Currency GrandTotal() const { return InvoiceGrandTotal(NetSum(), VATSum()); }

    // Every live item's price, quantity, net amount and VAT and the
    // invoice's sums stay below the money limit (the item Replace counted as
    // With, when given).
    bool AmountsInRange(const TInvoiceItemRec* Replace = nullptr, const TInvoiceItemRec* With = nullptr) const;

    // The subject from the first live item's text when it is empty.
    void FillSubjectFromFirstItem();

    // --- writes before the save (journalled)
    // Records the row InvoiceItem_nr as it stands now (or that it does not
    // exist yet) before another window writes it.
    void JournalItemRow(const QString& InvoiceItem_nr);
    // Binds the live time stamps Times_nr to the item: invoiceitem_nr set
    // and, with NewState >= 0, state. Stamps bound to another live invoice
    // item are left alone. Their former values are journalled. The number
    // of stamps bound, -1 on a database error (shown). With AllFree given,
    // one stamp that is not free (bound to another live item meanwhile, or
    // cancelled) binds none: *AllFree is false and the result 0.
    int BindStamps(const QStringList& Times_nr, const QString& InvoiceItem_nr, int NewState, bool* AllFree = nullptr);
    // The live time stamps of project item ProjectItem_nr bound to the item.
    int BindProjectItemStamps(const QString& ProjectItem_nr, const QString& InvoiceItem_nr);

    // One transaction: number (new invoices), header, items, cancellations
    // and the release of the cancelled items' stamps. srDuplicateNumber
    // (shown) when another live invoice has the number, srFailed (shown)
    // when an amount is beyond the money limit; nothing is written then.
    TSaveResult Save();
    // Puts back what was journalled since the last save (or the opening);
    // one transaction. True when that worked.
    bool Discard();
    bool HasJournal() const { return !FStamps.isEmpty() || !FRows.isEmpty(); }

private:
    TADOConnection* Conn() const;
    void ReadItemRow(TInvoiceItemRec& Item, class TDataSet& DS) const;
    void SaveHeader();
    void SaveItems(QStringList& Released);
    QVariantList ItemValues(const TInvoiceItemRec& Item) const;

    struct TStampState {
        QVariant invoiceitem_nr;
        int state = 0;
    };
    TADOConnection* FConnection = nullptr;
    bool FIsNew = false;
    bool FHasHideHours = true;
    // Upper-case keys of the stored live item rows.
    QSet<QString> FStoredKeys;
    // Journal: former state of each stamp bound since the last save, and the
    // former row of each item row written (empty map: did not exist).
    QMap<QString, TStampState> FStamps;
    QMap<QString, QVariantMap> FRows;
};

} // namespace kl
