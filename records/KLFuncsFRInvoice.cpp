/*
 * Turns an invoice into a printed report, a preview, a mailed PDF or a stored document.
 * PrintInvoice drives the work: PrepareInvoiceReport finds and loads the template, sets the
 * variables and runs the report, and the prepared result then goes to one of the outputs. Nothing
 * can be shown or exported before that preparation has succeeded. The report object is shared by
 * all calls of PrintInvoice, so each call replaces what the previous one prepared.
 */
#include "records/KLFuncsFRInvoice.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzDialogHook.h"
#include "controls/KLFuncsFR.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncsProduct.h"
#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"

#include "report/frxClass.h"
#include "report/frxExportPDF.h"
#include "report/frxPreview.h"
#include "report/frxXMLSerializer.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace kl {

namespace {

const QString InvoiceFolder_nr = QStringLiteral("{26FAD0CB-B65C-440F-906B-284DD9F62208}");

const QString HideQuantityExpr = QStringLiteral(
    "IIF( (<sqlInvoiceItems.\"catalogitem_nr\"> = '{ED4165EA-F4D2-45C3-AA70-1CEB89EB6B47}') ,true, false)");
// For a line with hidden quantity the time counts instead: 90 in daterange_minutesneeded gives
// 90/60 = 1.5 hours, with two decimals and the unit, or "-" when daterange_hidehours is 1. Other
// lines show their own quantity.
const QString QuantityExpr = QStringLiteral(
    "iif(<hidequantity>, iif(<sqlInvoiceItems.\"daterange_hidehours\"> = 1,'-', "
    "format('%1.2f',[<sqlInvoiceItems.\"daterange_minutesneeded\">/60])+ ' '+<sqlInvoiceItems.\"itemunit\">),"
    "format('%1.2f',[<sqlInvoiceItems.\"quantity\">]) + ' '+<sqlInvoiceItems.\"itemunit\">)");
const QString PriceExpr = QStringLiteral("iif(<hidequantity>, '-',VarToStr(<sqlInvoiceItems.\"price\">) )");

// Column goes into the SQL text itself, so pass only fixed column names; the invoice number is
// bound as a parameter. An empty number gives an empty string without a query.
QString InvoiceValue(const QString& Column, const QString& Invoice_nr)
{
    if (Invoice_nr.isEmpty())
        return QString();
    return OpenSQLFieldValue(QStringLiteral("select %1 from invoices where invoice_nr = ? ").arg(Column), Column,
                             QString(), true, nullptr, {Invoice_nr})
        .toString();
}

// An invoice number as part of a file name: letters, digits, "-", "_" and "." only.
QString FileNamePart(const QString& Text)
{
    QString S = Text;
    S.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    // Leading dots go after the replacement, so "../7" becomes ".._7" and then "_7".
    while (S.startsWith(u'.'))
        S.remove(0, 1);
    return S;
}

void ShowReport(QWidget* Owner, TfrxReport& Report, const QString& Title)
{
    QDialog Dialog(Owner);
    Dialog.setObjectName(QStringLiteral("frmInvoicePreview"));
    Dialog.setWindowTitle(Title);
    auto* Layout = new QVBoxLayout(&Dialog);
    auto* Preview = new TfrxPreview(&Dialog);
    Preview->setObjectName(QStringLiteral("frxPreview"));
    Preview->SetPages(Report.PreparedPages());
    Layout->addWidget(Preview);
    Dialog.resize(900, 700);
    ShowModalForm(Dialog);
}

// Success needs both the exporter's own result and a file that is really on disk, because callers
// pass the path on.
bool ExportPdf(TfrxReport& Report, const QString& FileName)
{
    TfrxPDFExport Pdf;
    Pdf.FileName = FileName;
    return Pdf.Export(Report) && QFileInfo::exists(FileName);
}

} // namespace

TfrxReport& frxInvoice()
{
    static TfrxReport Report;
    return Report;
}

// The caller's name wins, then the one stored with the invoice, then KL_INVOICE. Directories are
// cut off and the extension is added if absent: "sub/Special" becomes "Special.fr3". An empty
// result means that no usable file was found.
QString FindInvoiceTemplate(const QString& Invoice_nr, const QString& TemplateName)
{
    QString Name = TemplateName.trimmed();
    if (Name.isEmpty())
        Name = InvoiceValue(QStringLiteral("templatename"), Invoice_nr).trimmed();
    if (Name.isEmpty())
        Name = QStringLiteral("KL_INVOICE");
    // A stored name is only a file name of the report folder.
    Name = QFileInfo(Name).fileName();
    if (Name.isEmpty() || Name.startsWith(u'.'))
        return QString();
    if (!Name.endsWith(QStringLiteral(".fr3"), Qt::CaseInsensitive))
        Name += QStringLiteral(".fr3");
    // The report folder is searched before the program folder, so a template there overrides one
    // of the same name beside the program. The plain concatenation relies on GetReportPath ending
    // with a separator.
    const QString InReports = GetReportPath() + Name;
    if (QFileInfo(InReports).isFile())
        return InReports;
    const QString InProgram = QDir(QCoreApplication::applicationDirPath()).filePath(Name);
    return QFileInfo(InProgram).isFile() ? InProgram : QString();
}

// False with an empty ErrorText means that no template was found; PrintInvoice then shows no
// message.
bool PrepareInvoiceReport(TfrxReport& Report, const QString& Invoice_nr, const QString& TemplateName,
                          QString& ErrorText)
{
    ErrorText.clear();
    const QString File = FindInvoiceTemplate(Invoice_nr, TemplateName);
    if (File.isEmpty())
        return false;
    LoadReportLanguage();
    if (!frxLoadReportFromFile(Report, File, ErrorText))
        return false;
    // Must be set before PrepareReport, which needs the factory to open the template's queries.
    Report.QueryFactory = [](TfrxADOQuery& Query) { return CreateReportSQLSource(Query.SQL); };
    // Variables hold expressions, so the number is passed as a quoted literal. Without an invoice,
    // NumberedGUID(0) takes its place.
    if (Report.FindVariable(QStringLiteral("invoice_nr")))
        Report.SetVariable(QStringLiteral("invoice_nr"),
                           ReportStringLiteral(Invoice_nr.isEmpty() ? NumberedGUID(0) : Invoice_nr));
    // A template that defines hidequantity itself keeps its own variables and memos; only the
    // others get the three expressions.
    if (!Report.FindVariable(QStringLiteral("hidequantity"))) {
        // A template stored with an older list of item fields sees those the query has now.
        try {
            RefreshFieldAliases(Report.FindDataSet(QStringLiteral("sqlInvoiceItems")));
        } catch (const std::exception& E) {
            ErrorText = ExceptionText(E);
            return false;
        }
        Report.SetVariable(QStringLiteral("hidequantity"), HideQuantityExpr);
        Report.SetVariable(QStringLiteral("quantity"), QuantityExpr);
        Report.SetVariable(QStringLiteral("price"), PriceExpr);
        // A template without this memo is left as it is, since the cast then gives null. Clearing
        // OnBeforePrint keeps a template handler from changing the new text.
        if (auto* M = dynamic_cast<TfrxMemoView*>(Report.FindObject(QStringLiteral("memQuantity")))) {
            M->Text = QStringLiteral("[quantity]");
            M->OnBeforePrint.clear();
        }
        if (auto* M = dynamic_cast<TfrxMemoView*>(Report.FindObject(QStringLiteral("memPrice"))))
            M->Text = QStringLiteral("[price]");
    }
    if (!Report.PrepareReport()) {
        ErrorText = Report.Errors.join(u'\n');
        return false;
    }
    return true;
}

// False can also mean that printing or mailing worked but the storing afterwards failed.
bool PrintInvoice(QWidget* Owner, const QString& Invoice_nr, bool Preview, bool Design, bool OfferToStore,
                  const QString& TemplateName, bool SendByMail)
{
    TfrxReport& Report = frxInvoice();
    QString Error;
    if (!PrepareInvoiceReport(Report, Invoice_nr, TemplateName, Error)) {
        if (!Error.isEmpty())
            ShowErrorOwner(Owner, Error, QStringLiteral("Rechnungsdruck"));
        return false;
    }
    const QString Number = InvoiceValue(QStringLiteral("invoicenumber"), Invoice_nr);
    const QString Contact = InvoiceValue(QStringLiteral("contact_nr"), Invoice_nr);
    const QString EMail = Contact.isEmpty()
        ? QString()
        : OpenSQLFieldValue(QStringLiteral("select email1 from contacts where contact_nr = ? "), QStringLiteral("email1"),
                            QString(), true, nullptr, {Contact})
              .toString();
    const QString Title = QStringLiteral("Rechnung") + u' ' + Number;
    const QString FileName = QStringLiteral("Rechnung_") + FileNamePart(Number);

    // Both flags lead to the same preview, which ends the call: mailing and the offer to store do
    // not apply here.
    if (Design || Preview) {
        ShowReport(Owner, Report, Title);
        return true;
    }
    // The folder and its PDF vanish when this function returns, so the mail hook and the document
    // store must have finished with the file by then.
    QTemporaryDir Temp;
    bool Result = false;
    if (SendByMail) {
        const QString Pdf = Temp.filePath(FileName + QStringLiteral(".pdf"));
        Result = true;
        if (Temp.isValid() && ExportPdf(Report, Pdf))
            Result = SendReportEmailHook && SendReportEmailHook(Pdf, EMail, Title, QString(), true);
    } else {
        Result = ShowPrintDialog(Owner, &Report, Title, FileName, EMail);
    }
    if (!Result || !OfferToStore)
        return Result;
    // Declining is no failure: the result of the printing or mailing is returned.
    if (!AskYesNoOwner(Owner,
                       QStringLiteral("Wollen Sie die Rechnung als PDF-Dokument\r\n\r\n\"%1\"\r\n\r\nin der "
                                      "Dokumentenverwaltung ablegen?")
                           .arg(Title),
                       QStringLiteral("Rechnung in Dokumentenverwaltung"),
                       QStringLiteral("{97832A30-910E-45D4-B091-0D9E9CF37C8E}"), 0, QStringLiteral("icoQuestion")))
        return Result;
    // Exported here in either case, as the print branch leaves no PDF in this folder; after
    // mailing, the same path is written again.
    const QString Pdf = Temp.filePath(FileName + QStringLiteral(".pdf"));
    if (!Temp.isValid() || !ExportPdf(Report, Pdf))
        return false;
    TStoreFileRequest Request;
    Request.FileName = Pdf;
    Request.Title = Title;
    Request.Client_nr = InvoiceValue(QStringLiteral("client_nr"), Invoice_nr);
    Request.Project_nr = InvoiceValue(QStringLiteral("project_nr"), Invoice_nr);
    Request.Folder_nr = InvoiceFolder_nr;
    // Storing counts as done only when the request has also received a document number.
    return StoreFileAsDocument(Request) && !Request.Document_nr.isEmpty();
}

} // namespace kl
