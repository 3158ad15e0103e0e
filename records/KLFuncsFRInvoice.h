#pragma once
// Printing an invoice through its stored template: preview, print through
// the output dialog, mail as PDF, and filing the PDF in the document store.
// The template ("KL_INVOICE.fr3" unless the invoice or the caller names
// another) is read from the report folder, else from the program folder;
// only its file name counts, never a folder a stored name would give.

#include <QString>

class QWidget;

namespace kl {

class TfrxReport;

// The report object of invoices.
TfrxReport& frxInvoice();

// The template's file for TemplateName (empty: the invoice's, else
// KL_INVOICE); ".fr3" is added; empty when there is none.
QString FindInvoiceTemplate(const QString& Invoice_nr, const QString& TemplateName);

// Loads the template into Report with the invoice key and the quantity and
// price expressions, and prepares it. False when the template is missing or
// cannot be read or laid out (ErrorText tells, empty for a missing one).
bool PrepareInvoiceReport(TfrxReport& Report, const QString& Invoice_nr, const QString& TemplateName,
                          QString& ErrorText);

// One mode, in this order: Design (the template opens in the preview, as
// there is no designer), Preview, SendByMail, print. After a print or mail
// that worked, with OfferToStore, the user may file the invoice as a PDF
// document. True when the output was made (and, when filed, stored).
bool PrintInvoice(QWidget* Owner, const QString& Invoice_nr, bool Preview, bool Design, bool OfferToStore,
                  const QString& TemplateName, bool SendByMail);

} // namespace kl
