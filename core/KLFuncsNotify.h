#pragma once
// Three small shared services: the item-changed notification that tells the
// open windows that data changed, the invoice numbers counted in table
// system, and the scrambled form of service passwords kept in settings.

#include <QString>

#include <functional>

class QObject;

namespace kl {

class TADOConnection;


// What changed. The order is fixed.
enum TKLItemType {
    klitStatus, klitCommand, klitHistory, klitTimestamp, klitProject, klitTodo, klitClient,
    klitPrintProjects, klitShowHint, klitStartProject, klitStopProject, klitProjectStarted,
    klitProjectStopped
};

// How it changed. The order is fixed.
enum TKLItemChangedState {
    klicsNone, klicsNew, klicsDelete, klicsUpdate, klicsRereadItem, klicsRereadList,
    klicsUpdateAndSelect, klicsUpdateAndClearSelection
};

// Guid_Nr: the key of the changed row, or empty; Data: free text for the receiver.
using TKLItemChangedEvent = std::function<void(QObject* Sender, TKLItemType ItemType,
                                               TKLItemChangedState ItemState,
                                               const QString& Guid_Nr, const QString& Data)>;

// The one receiver (the project manager window registers itself); empty at start.
extern TKLItemChangedEvent ItemChangedHandler;

// Calls ItemChangedHandler synchronously with Sender nullptr; nothing without a handler.
void NotifyItemChanged(TKLItemType ItemType, TKLItemChangedState ItemState,
                       const QString& Guid_Nr = QString(), const QString& Data = QString());

// Counts the changes of time stamps and projects this program made: every
// klitTimestamp and klitProject notification and every StampsChanged call.
// A sum of stamps read at one count still holds while the count stands.
quint64 StampsChangeCount();
void StampsChanged();

// --- invoice numbers ---------------------------------------------------------
// An invoice number is Prefix followed by the counter with leading zeros up to
// LeadingZeros digits (both from the system configuration). A number is in use
// while a live invoice (storniert null) has it.

// The proposal: the first number from the counter on that no live invoice
// uses. Does not change the counter, so two users may see the same proposal;
// a new invoice takes its number with TakeNextInvoiceNumber.
QString GetNextInvoiceNumber(const QString& Prefix, int LeadingZeros);

// The counter of table system (0 when there is none).
int ReadInvoiceNextNumber();

// True when a live invoice other than InvoiceNr has InvoiceNumber (trimmed).
bool InvoiceNumberExists(const QString& InvoiceNumber, const QString& InvoiceNr);

// Raise the counter by one, or set it; errors are shown. True on success.
bool IncInvoiceNextNumber();
bool SetInvoiceNextNumber(int Value);

// Takes the next free number for a new invoice in one transaction: the
// counter row is locked, the first number no live invoice uses is chosen and
// the counter set past it, so no other user is given the same number. The
// counter and the invoices are read as last committed (with locking reads on
// MariaDB), never from an older snapshot of the caller's transaction. Called
// inside the caller's open transaction (nested), the number is taken together
// with the invoice's insert and returns to the pool when that is rolled back.
// Empty when it failed (errors shown). Connection nullptr: MainConnection.
QString TakeNextInvoiceNumber(const QString& Prefix, int LeadingZeros,
                              TADOConnection* Connection = nullptr);

// Makes the database refuse a second live invoice with the same number
// (an empty or NULL number is not counted): a partial unique index on SQLite,
// a unique index on a virtual column on MariaDB. Does nothing when it exists;
// false when it could not be made, e.g. while live duplicates exist: that is
// shown (with the duplicate numbers) and written to the logbook.
// TakeNextInvoiceNumber makes it before its transaction (and tells a failure
// once per program run); inside an open transaction a missing index is not
// made (DDL would commit it on MariaDB).
bool EnsureInvoiceNumberIndex(TADOConnection* Connection = nullptr);

// --- stored passwords ----------------------------------------------------------

// The string scrambler with the text key (TextKey of dzCrypt), as printable
// Text64; Decode reverses it. Characters above code 255 do not survive.
QString EncodeStoredPassword(const QString& Text);
QString DecodeStoredPassword(const QString& Text);

} // namespace kl
