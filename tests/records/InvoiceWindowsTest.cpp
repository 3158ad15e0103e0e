// The invoice list, invoice printing with the shipped template, the
// date-range item and the editor, through the real dialog layer.
#include "records/InvoiceFixture.h"
#include "trees/TreesFixture.h"

#include "records/FormDateRangeEdit.h"
#include "records/FormInvoiceEdit.h"
#include "records/KLFuncsFRInvoice.h"
#include "projects/KLProjectItems.h"
#include "records/dzKLTreeInvoices.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeClients.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreesExt.h"

#include "base/dzDialogHook.h"
#include "controls/KLFuncsFR.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "base/dzSettings.h"
#include "controls/dzMRUComboBox.h"

#include "report/frxClass.h"
#include "report/frxEngine.h"
#include "report/frxExportPDF.h"

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontMetrics>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace kl::test {
namespace {

// Covers invoices from entry to paper: printing, the list with its export, the date-range item and
// the editor. Tests below the dialog layer work on TKLInvoice, the list or the form object
// directly; the others call a Show function and act inside ModalFormResponder. Questions are
// answered through the shared Answer, which must be set before the step that asks, and the dialogs
// seen are collected in Dialogs. Results are mostly read back from the tables, so what counts is
// what was stored. Amounts are written as text with a decimal point and converted by this helper.
Currency C(const char* Text)
{
    return Currency::FromDouble(QString::fromLatin1(Text).toDouble());
}

// Gives the invoice tests a report directory of their own with the shipped template in it, and
// takes back the global hooks that the tests install.
class InvoiceWindows : public InvoiceTest {
public:
    std::function<QString()> SavedReportPath;
    // Holds the template copy, the variants written by tests and the PDFs; the directory is
    // removed with the fixture.
    QTemporaryDir Reports;

    void SetUp() override
    {
        InvoiceTest::SetUp();
        // A fatal failure or a skip in the base only leaves the base's own function, so it has to
        // be asked for here before going on.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The template the build ships beside the programs.
        const QString Shipped = QDir(QCoreApplication::applicationDirPath())
                                    .filePath(QStringLiteral("../../timing/Reports/KL_INVOICE.fr3"));
        ASSERT_TRUE(QFile::copy(Shipped, Reports.filePath(QStringLiteral("KL_INVOICE.fr3")))) << Shipped.toStdString();
        SavedReportPath = KLFuncsSession.ReportPath;
        // Captures this, so the old function must be back before the fixture is destroyed;
        // TearDown sees to it.
        KLFuncsSession.ReportPath = [this] { return Reports.path(); };
    }
    void TearDown() override
    {
        KLFuncsSession.ReportPath = SavedReportPath;
        // These hooks usually hold references to locals of the finished test and are emptied
        // before the base teardown.
        ShowPrintDialogHook = nullptr;
        ShowInvoiceEditHook = nullptr;
        ExportSQLToCSVHook = nullptr;
        ModalFormResponder = nullptr;
        InvoiceTest::TearDown();
    }
    // Returns the key of the item at a position of the invoice. Positions start at 1, and the
    // result is empty when there is no such item.
    QString Item(const QString& Invoice, int Pos)
    {
        return Value(QStringLiteral("select invoiceitem_nr from invoiceitems where invoice_nr = ? and orderpos = ?"),
                     {Invoice, Pos})
            .toString();
    }
};

// ------------------------------------------------------------------- printing

TEST_P(InvoiceWindows, ShippedTemplateShowsHoursQuantitiesAndTotals)
{
    const QString Nr = SaveNew({{C("120"), 2, 19}});
    TKLInvoice Inv(Conn.get());
    ASSERT_TRUE(Inv.Open(Nr));
    // Two items of 90 minutes that differ in one flag: "Zeit 1" hides its hours, "Zeit 0" shows
    // them as 90 / 60 = 1,50.
    for (int Hide : {1, 0}) {
        TInvoiceItemRec& I = Inv.AddItem(QString(), QStringLiteral("Zeit %1").arg(Hide), 0, C("90"), 1, 19);
        I.catalogitem_nr = TimestampCatalogItem_Nr;
        I.itemunit_nr = HoursItemUnit_Nr;
        I.daterange_minutesneeded = 90;
        I.daterange_hidehours = Hide == 1;
    }
    ASSERT_EQ(Inv.Save(), TKLInvoice::srSaved);
    // The printed unit comes from this row, so the text expected below is "1,50 Std.".
    Exec(QStringLiteral("update itemunits set shortcut = 'Std.' where itemunit_nr = ?"), {HoursItemUnit_Nr});
    TfrxReport Report;
    QString Error;
    ASSERT_TRUE(PrepareInvoiceReport(Report, Nr, QString(), Error)) << Error.toStdString();
    // Joined with a bar, so that a check can cover neighbouring fields: "Zeit 1|-|-|" means that
    // dashes are printed in the two fields after the text.
    const QString Text = Report.PreparedPages()->PageTexts(0).join(u'|');
    EXPECT_TRUE(Text.contains(Inv.Header.invoicenumber)) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("Erika Muster")));
    EXPECT_TRUE(Text.contains(QStringLiteral("|2,00 |")) || Text.contains(QStringLiteral("2,00")));
    EXPECT_TRUE(Text.contains(QStringLiteral("1,50 Std."))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("Zeit 1|-|-|"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("420,00"))) << "net 240 + 90 + 90";
    // 19 % of 420,00 is 79,80, which makes the total of 499,80 in the next check.
    EXPECT_TRUE(Text.contains(QStringLiteral("79,80")));
    EXPECT_TRUE(Text.contains(QStringLiteral("499,80")));
}

// The PDF a client receives: number, recipient, items and the stored sums.
TEST_P(InvoiceWindows, PdfShowsTheStoredNumbers)
{
    // Two tax rates with amounts that need rounding: 3 x 333.33 = 999.99 carries 189.9981 VAT and
    // 0.25 carries 0.0175. The net sum is 1000.24.
    const QString Nr = SaveNew({{C("333.33"), 3, 19}, {C("0.25"), 1, 7}});
    const QString Number = Value(QStringLiteral("select invoicenumber from invoices where invoice_nr = ?"), {Nr}).toString();
    // Stored sums are the yardstick. Working them out again here could hide a difference between
    // the invoice record and the paper.
    const Currency Net = Money(QStringLiteral("select total from invoices where invoice_nr = ?"), {Nr});
    const Currency VAT = Money(QStringLiteral("select vat from invoices where invoice_nr = ?"), {Nr});
    TfrxReport Report;
    QString Error;
    ASSERT_TRUE(PrepareInvoiceReport(Report, Nr, QString(), Error)) << Error.toStdString();
    const QString Pdf = Reports.filePath(QStringLiteral("Rechnung.pdf"));
    TfrxPDFExport Export;
    Export.FileName = Pdf;
    ASSERT_TRUE(Export.Export(Report));
    QProcess P;
    P.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
    ASSERT_TRUE(P.waitForFinished(30000));
    const QString Text = QString::fromUtf8(P.readAllStandardOutput());
    // Formats with two decimals, as the amounts are expected on the page.
    auto Shown = [](Currency V) { return Format(QStringLiteral("%2.2n"), {V.ToDouble()}); };
    for (const QString& Expected : {Number, QStringLiteral("Muster GmbH"), QStringLiteral("Erika Muster"), Shown(Net),
                                    Shown(VAT), Shown(InvoiceGrandTotal(Net, VAT)), QStringLiteral("Posten")})
        EXPECT_TRUE(Text.contains(Expected)) << Expected.toStdString() << "\n" << Text.toStdString();
}

// A template stored with the items' field aliases of an older query: its own
// alias prints the item text, and the quantity and price expressions reach the
// fields the query has now (itemunit, catalogitem_nr ... have no line in it).
TEST_P(InvoiceWindows, ATemplatesFieldAliasesAreKeptAndCompletedBeforePrinting)
{
    const QString Nr = SaveNew({{C("120"), 2, 19}});
    TKLInvoice Inv(Conn.get());
    ASSERT_TRUE(Inv.Open(Nr));
    Inv.AddItem(QString(), QStringLiteral("Beratung vor Ort"), 0, C("50"), 3, 19);
    ASSERT_EQ(Inv.Save(), TKLInvoice::srSaved);

    QFile Shipped(Reports.filePath(QStringLiteral("KL_INVOICE.fr3")));
    ASSERT_TRUE(Shipped.open(QIODevice::ReadOnly));
    const QString Template = QString::fromUtf8(Shipped.readAll());
    // Each entry reads field=alias. Only itemtext has an alias that differs from its field, and
    // storniert names a field the present query does not deliver.
    const QStringList Old{"orderpos=orderpos", "itemtext=Bezeichnung", "quantity=quantity", "price=price",
                          "vatpercentage=vatpercentage", "total=total", "storniert=storniert"};
    // Derives a template from the shipped one by replacing text in its XML. The alias list goes
    // into one attribute, with &#13;&#10; as its line break, and the expression that prints the
    // item text is changed to the new alias. Each call starts from an unchanged copy.
    auto Write = [&](const QString& Name, const QString& ExtraVariable) {
        QString T = Template;
        T.replace(QStringLiteral("UserName=\"sqlInvoiceItems\""),
                  QStringLiteral("UserName=\"sqlInvoiceItems\" FieldAliases.Text=\"%1\"").arg(Old.join(QStringLiteral("&#13;&#10;"))));
        T.replace(QStringLiteral("[sqlInvoiceItems.&#34;itemtext&#34;]"), QStringLiteral("[sqlInvoiceItems.&#34;Bezeichnung&#34;]"));
        T.replace(QStringLiteral("<Variables>"), QStringLiteral("<Variables>") + ExtraVariable);
        QFile F(Reports.filePath(Name + QStringLiteral(".fr3")));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(T.toUtf8());
    };
    Write(QStringLiteral("ALIAS_INVOICE"), QString());
    // The variable hidequantity is the one difference between the two templates, and it is what
    // marks this one as having its own expressions.
    Write(QStringLiteral("OWN_INVOICE"), QStringLiteral("<item Name=\"hidequantity\" Value=\"false\"/>"));

    TfrxReport Report;
    QString Error;
    ASSERT_TRUE(PrepareInvoiceReport(Report, Nr, QStringLiteral("ALIAS_INVOICE"), Error)) << Error.toStdString();
    QString Text = Report.PreparedPages()->PageTexts(0).join(u'|');
    // "3,00 " is the formatted quantity: the print expressions were replaced by ones that use the
    // completed fields.
    EXPECT_TRUE(Text.contains(QStringLiteral("|Beratung vor Ort|3,00 |50|"))) << Text.toStdString();
    const QStringList Aliases = Report.FindDataSet(QStringLiteral("sqlInvoiceItems"))->FieldAliases;
    // The list is rebuilt in the order of the query. The template's own alias for itemtext
    // survives, and catalogitem_nr, which had no line, gets its own name as alias.
    EXPECT_EQ(Aliases.mid(0, 3), QStringList({"orderpos=orderpos", "itemtext=Bezeichnung", "catalogitem_nr=catalogitem_nr"}));
    EXPECT_TRUE(Aliases.contains(QStringLiteral("daterange_hidehours=daterange_hidehours")));
    // An alias whose field is not in the query is dropped.
    EXPECT_FALSE(Aliases.contains(QStringLiteral("storniert=storniert")));

    // A template with its own expressions keeps its aliases as they are.
    ASSERT_TRUE(PrepareInvoiceReport(Report, Nr, QStringLiteral("OWN_INVOICE"), Error)) << Error.toStdString();
    // The same report object is used again, so this also shows that nothing is left over from the
    // first template.
    EXPECT_EQ(Report.FindDataSet(QStringLiteral("sqlInvoiceItems"))->FieldAliases, Old);
    Text = Report.PreparedPages()->PageTexts(0).join(u'|');
    // Here the quantity is the bare 3: the template's expressions were left as they are.
    EXPECT_TRUE(Text.contains(QStringLiteral("|Beratung vor Ort|3|50|"))) << Text.toStdString();
}

TEST_P(InvoiceWindows, TemplateWithoutInvoiceAndNamesWithoutExtension)
{
    TfrxReport Report;
    QString Error;
    // The template is named without its .fr3 extension, and no invoice is given.
    ASSERT_TRUE(PrepareInvoiceReport(Report, QString(), QStringLiteral("KL_INVOICE"), Error)) << Error.toStdString();
    // An empty key becomes the zero GUID inside quotes, so the variable still holds a complete
    // string expression.
    EXPECT_EQ(Report.FindVariable(QStringLiteral("invoice_nr"))->Value,
              QStringLiteral("'{00000000-0000-0000-0000-000000000000}'"));
    EXPECT_FALSE(PrepareInvoiceReport(Report, QString(), QStringLiteral("../KL_INVOICE"), Error)
                 && FindInvoiceTemplate(QString(), QStringLiteral("../KL_INVOICE")).contains(QStringLiteral("..")));
    // An unknown name gives an empty path, and printing with it returns false.
    EXPECT_TRUE(FindInvoiceTemplate(QString(), QStringLiteral("Fehlt")).isEmpty());
    EXPECT_FALSE(PrintInvoice(nullptr, QString(), false, false, false, QStringLiteral("Fehlt"), false));
}

TEST_P(InvoiceWindows, PrintGoesThroughTheOutputDialogAndOffersFiling)
{
    const QString Nr = SaveNew({{C("10"), 1, 19}});
    QString Title, FileName, Mail;
    // Records what would have been offered to the user; true reports that the output was made,
    // after which the question about filing follows.
    ShowPrintDialogHook = [&](QWidget*, TfrxReport*, const QString& T, const QString& F, const QString& E, bool) {
        Title = T;
        FileName = F;
        Mail = E;
        return true;
    };
    // Set before printing, because the question comes up within PrintInvoice.
    Answer = mrNo;
    EXPECT_TRUE(PrintInvoice(nullptr, Nr, false, false, true, QString(), false));
    const QString Number = Value(QStringLiteral("select invoicenumber from invoices where invoice_nr = ?"), {Nr}).toString();
    EXPECT_EQ(Title, QStringLiteral("Rechnung ") + Number);
    EXPECT_EQ(FileName, QStringLiteral("Rechnung_") + Number);
    EXPECT_EQ(Mail, QStringLiteral("erika@example.org"));
    ASSERT_FALSE(Dialogs.empty());
    // The question about filing is the last dialog, after the output.
    EXPECT_EQ(Dialogs.back().Instruction, QStringLiteral("Rechnung in Dokumentenverwaltung"));
}

// ---------------------------------------------------------------------- list

TEST_P(InvoiceWindows, ListFiltersMarksPaidAndDeletesWithItsStamps)
{
    const QString Open = SaveNew({{C("10"), 1, 19}});
    const QString Paid = SaveNew({{C("20"), 1, 19}});
    // One update makes this invoice both paid and printed, while the other stays neither. Each
    // state other than isAll is therefore expected to leave exactly one row.
    Exec(QStringLiteral("update invoices set date_payed = ?, date_printed = ? where invoice_nr = ?"),
         {VarFromDateTime(Clock), VarFromDateTime(Clock), Paid});
    TdzKLTreeInvoices Tree;
    Tree.SetMasterClient_Nr(Client);
    struct Case { TKLInvoiceState State; int Count; };
    for (const Case& c : {Case{isAll, 2}, Case{isUnpayed, 1}, Case{isPayed, 1}, Case{isUnprinted, 1},
                          Case{isPrinted, 1}, Case{isDue, 1}}) {
        Tree.FilterInvoiceState = c.State;
        ASSERT_TRUE(Tree.Read(QString()));
        EXPECT_EQ(Tree.Count(), c.Count) << int(c.State);
    }
    Tree.FilterInvoiceState = isAll;
    // The quote and the condition must be searched for as plain text, which matches neither
    // invoice. If they became part of the statement, the list would not be empty.
    Tree.FilterText = QStringLiteral("x' or 1=1 --");
    Tree.Read(QString());
    EXPECT_EQ(Tree.Count(), 0);
    Tree.FilterText.clear();
    Tree.Read(QString());
    // Both invoices are listed again, so the sum is 10 + 20. It adds the net totals, without VAT.
    EXPECT_EQ(Tree.TotalSum(), C("30"));

    ASSERT_TRUE(Tree.MarkPayed(Open, Clock));
    EXPECT_FALSE(Value(QStringLiteral("select date_payed from invoices where invoice_nr = ?"), {Open}).isNull());

    // Deleting releases the items' stamps and keeps their state.
    const QString P = ClientProject(QStringLiteral("Web"));
    // The stamp is billed (2) and bound to the first item of the invoice that is deleted next, so
    // both parts of the rule can be checked.
    const QString S = AddStamp(P, EncodeDateTime(2026, 5, 4, 9, 0, 0, 0), 30, 2, Item(Open, 1));
    Tree.Read(Open);
    // DeleteByNr is to ask first, and yes lets it go on.
    Answer = mrYes;
    ASSERT_TRUE(Tree.DeleteByNr(Open, true));
    // The rows stay in the table: invoice and items are marked through storniert, which is why the
    // count below asks for items where it is still null.
    EXPECT_FALSE(Value(QStringLiteral("select storniert from invoices where invoice_nr = ?"), {Open}).isNull());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from invoiceitems where invoice_nr = ? and storniert is null"), {Open}), 0);
    EXPECT_EQ(StampItem(S), QString());
    // The state remains 2 although the binding is gone, so the stamp does not turn into an open
    // one by itself.
    EXPECT_EQ(StampState(S), 2);
    // The list has dropped the invoice without a further Read by the test.
    EXPECT_EQ(Tree.Count(), 1);
}

TEST_P(InvoiceWindows, ThePrintedListShowsEachInvoiceOnOneLineOfThePage)
{
    const QString A = SaveNew({{C("10"), 1, 19}});
    const QString Number = Value(QStringLiteral("select invoicenumber from invoices where invoice_nr = ?"), {A}).toString();
    TdzKLTreeInvoices Tree;
    Tree.SetMasterClient_Nr(Client);
    Tree.FilterInvoiceState = isAll;
    ASSERT_TRUE(Tree.Read(QString()));
    // Printing first asks for the report options. That dialog is confirmed, and any other is
    // cancelled.
    ModalFormResponder = [](QDialog& F) {
        return F.objectName() == QStringLiteral("frmReportOptions") ? int(mrOk) : int(mrCancel);
    };
    const QString PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Without the tool nothing below could be checked, so its absence is a failure and not a skip.
    ASSERT_FALSE(PdfToText.isEmpty()) << "pdftotext (poppler-utils, scripts/deps) is not installed";
    QString Text;
    // Turns the report into a PDF and that into text. Its success is returned as the result of the
    // output dialog, so Print fails when the conversion does.
    ShowPrintDialogHook = [&](QWidget*, TfrxReport* Report, const QString&, const QString&, const QString&, bool) {
        return ReportToPdfText(*Report, Reports.filePath(QStringLiteral("Rechnungen.pdf")), PdfToText, Text);
    };
    ASSERT_TRUE(Tree.Print(QString(), true));
    // The lambda refers to locals of this test and is not needed beyond this point.
    ShowPrintDialogHook = nullptr;
    ModalFormResponder = nullptr;
    // Date, number and name stand on one line: the columns lie side by side on the page.
    const QString Day = Value(QStringLiteral("select invoicedate from invoices where invoice_nr = ?"), {A}).toDateTime()
                            .toString(QStringLiteral("dd.MM.yyyy"));
    const QStringList Lines = Text.split(u'\n');
    // All three values must be found in the same line of text; each of them somewhere on the page
    // would not be enough.
    EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(), [&](const QString& L) {
        return L.contains(Day) && L.contains(Number) && L.contains(QStringLiteral("Posten"));
    })) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("Rech.Nr.")));
}

TEST_P(InvoiceWindows, ExportHandsExactlyTheListedInvoicesToTheWriter)
{
    const QString A = SaveNew({{C("10"), 1, 19}});
    const QString B = SaveNew({{C("20"), 1, 19}});
    // Paying the second invoice takes it out of the unpaid list, so the export has a row that it
    // must leave out.
    Exec(QStringLiteral("update invoices set date_payed = ? where invoice_nr = ?"), {VarFromDateTime(Clock), B});
    QString Exported;
    // Keeps the statement instead of writing a file, so that the test can run it itself and see
    // which rows the writer would get.
    ExportSQLToCSVHook = [&](QWidget*, const QString&, const QString& SQL, bool, bool, bool, const QString&, QString&) {
        Exported = SQL;
        return true;
    };
    TdzKLTreeInvoices Tree;
    Tree.SetMasterClient_Nr(Client);
    Tree.FilterInvoiceState = isUnpayed;
    Tree.Read(QString());
    // Answers the question that comes up during the export.
    Answer = mrYes;
    QString File;
    ASSERT_TRUE(Tree.ExportToFile(exCSV, File));
    // Runs on the test's own connection, where the invoices were created.
    const auto DS = OpenSQL(Exported, false, Conn.get());
    ASSERT_TRUE(DS->Active());
    int Rows = 0;
    for (; !DS->Eof(); DS->Next())
        ++Rows;
    EXPECT_EQ(Rows, 1);
    // The listed invoice's key is part of the statement, so the export is tied to the rows on
    // display.
    EXPECT_TRUE(Exported.contains(A));
    EXPECT_FALSE(Exported.contains(B));
}

// ----------------------------------------------------------------- date range

TEST_P(InvoiceWindows, DateRangeBindsExactlyTheListedStamps)
{
    const QString Main = ClientProject(QStringLiteral("Website"));
    const QString Sub = ClientProject(QStringLiteral("Relaunch"), Main);
    // The stamps sit on the edges of the range. This one starts at 23:00 on the last day and
    // belongs to it; the next starts at midnight on April 1 and does not. It also lies on the
    // sub-project, which a range over Main has to include.
    const QString In = AddStamp(Sub, EncodeDateTime(2026, 3, 31, 23, 0, 0, 0), 59, 0);
    const QString Out = AddStamp(Sub, EncodeDateTime(2026, 4, 1, 0, 0, 0, 0), 60, 0);
    // State 1 means not to be billed, state 2 billed. With only open stamps wanted, both are left
    // out.
    const QString NotToBill = AddStamp(Main, EncodeDateTime(2026, 3, 10, 9, 0, 0, 0), 60, 1);
    const QString Billed = AddStamp(Main, EncodeDateTime(2026, 3, 11, 9, 0, 0, 0), 60, 2);
    TKLInvoice Inv(Conn.get());
    Inv.New(Client, Main, Contact);

    TFrmDateRangeEdit Form;
    Form.Invoice = &Inv;
    Form.Invoice_nr = Inv.Header.invoice_nr;
    Form.Client_nr = Client;
    Form.InvoiceItem_nr = NewGUIDString();
    // The end is a date without a time, yet the whole of March 31 counts.
    Form.Prepare(Main, EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31));
    EXPECT_EQ(Form.BindKeys, QStringList{In});
    EXPECT_EQ(Form.edItemname->text(), QStringLiteral("01.03.2026 - 31.03.2026 | Website"));
    // Unticked: billed stamps too, never those not to be billed.
    Form.chkbxNurOffeneZeitstempel->setChecked(false);
    Form.ReadList();
    QStringList Keys = Form.BindKeys;
    // Both lists are sorted, since the order of the keys is not part of the check.
    Keys.sort();
    QStringList Expected{In, Billed};
    Expected.sort();
    EXPECT_EQ(Keys, Expected);
    EXPECT_FALSE(Keys.contains(NotToBill));
    EXPECT_FALSE(Keys.contains(Out));
    // Declines to mark the stamps as billed. The stamp is then bound to the item but keeps state
    // 0: binding and state are separate.
    Answer = mrNo;
    ASSERT_TRUE(Form.btnOkClick());
    EXPECT_EQ(StampItem(In), Form.InvoiceItem_nr);
    EXPECT_EQ(StampState(In), 0);
    EXPECT_EQ(StampItem(Out), QString());
    // The stored sum is the one shown in the dialog, rounded to two places.
    EXPECT_EQ(Money(QStringLiteral("select total from invoiceitems where invoiceitem_nr = ?"), {Form.InvoiceItem_nr}),
              RoundCurrency(Currency::FromDouble(Form.edTotal->value()), 2));
    // Discarding the invoice takes the item and the binding back.
    ASSERT_TRUE(Inv.Discard());
    EXPECT_EQ(StampItem(In), QString());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from invoiceitems where invoiceitem_nr = ?"), {Form.InvoiceItem_nr}), 0);
}

// A listed stamp billed by another invoice between the listing and OK: no
// item is stored with minutes and a sum of stamps it does not bind.
TEST_P(InvoiceWindows, DateRangeStoresNothingWhenAListedStampWasBilledMeanwhile)
{
    const QString Main = ClientProject(QStringLiteral("Website"));
    const QString Taken = AddStamp(Main, EncodeDateTime(2026, 3, 5, 9, 0, 0, 0), 60, 0);
    const QString Free = AddStamp(Main, EncodeDateTime(2026, 3, 6, 9, 0, 0, 0), 30, 0);
    TKLInvoice Inv(Conn.get());
    Inv.New(Client, Main, Contact);
    TFrmDateRangeEdit Form;
    Form.Invoice = &Inv;
    Form.Invoice_nr = Inv.Header.invoice_nr;
    Form.Client_nr = Client;
    Form.IsNewItem = true;
    Form.InvoiceItem_nr = NewGUIDString();
    Form.Prepare(Main, EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31));
    ASSERT_EQ(Form.BindKeys.size(), 2);
    // 60 + 30 minutes. The figure must not be stored once one of the two stamps is lost.
    ASSERT_EQ(Form.SummeMinuten_vk, 90);
    const QString OtherItem = NewGUIDString();
    Exec(QStringLiteral("insert into invoiceitems (invoiceitem_nr, invoice_nr, itemdate) values (?, ?, ")
             + SQLDateTime(Clock) + QStringLiteral(")"), {OtherItem, NewGUIDString()});
    // Binds one stamp to an item of another invoice after the form has listed it, as a second user
    // might do while the dialog is open.
    Exec(QStringLiteral("update times set invoiceitem_nr = ? where times_nr = ?"), {OtherItem, Taken});
    // Yes to marking the stamps billed, OK to the message.
    const auto Recorder = DialogResponder;
    DialogResponder = [&](TdzTaskDialog& D, const QString& Key) {
        Answer = D.Content.contains(QStringLiteral("markiert werden")) ? int(mrYes) : int(mrOk);
        return Recorder(D, Key);
    };
    Dialogs.clear();
    EXPECT_FALSE(Form.btnOkClick());
    EXPECT_TRUE(std::any_of(Dialogs.begin(), Dialogs.end(),
                            [](const TSeenDialog& S) { return S.Content == DateRangeStampsChangedText; }));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from invoiceitems where invoiceitem_nr = ?"), {Form.InvoiceItem_nr}), 0);
    EXPECT_EQ(StampItem(Taken), OtherItem);
    // The stamp that was still available is not bound either, in spite of the yes to marking: the
    // list is taken as a whole or not at all.
    EXPECT_EQ(StampItem(Free), QString());
    EXPECT_EQ(StampState(Free), 0);
    // A sum beyond the money limit is refused before anything is bound.
    const double Listed = Form.edTotal->value();
    // One dialog and no more: the refusal comes before the question about marking the stamps, and
    // the old sum is put back afterwards.
    Form.edTotal->setValue(1e11);
    Dialogs.clear();
    EXPECT_FALSE(Form.btnOkClick());
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, MoneyOutOfRangeText);
    EXPECT_EQ(StampItem(Free), QString());
    Form.edTotal->setValue(Listed);
    // Listed again, OK stores the stamp that is left, with its minutes.
    EXPECT_EQ(Form.BindKeys, QStringList{Free});
    EXPECT_EQ(Form.SummeMinuten_vk, 30);
    ASSERT_TRUE(Form.btnOkClick());
    EXPECT_EQ(StampItem(Free), Form.InvoiceItem_nr);
    // Minutes belong to the stamp that is bound now, 30 instead of the 90 first shown.
    EXPECT_EQ(Int(QStringLiteral("select daterange_minutesneeded from invoiceitems where invoiceitem_nr = ?"),
                  {Form.InvoiceItem_nr}), 30);
    DialogResponder = Recorder;
}

TEST_P(InvoiceWindows, DateRangeItemSavedWithTheInvoice)
{
    const QString Main = ClientProject(QStringLiteral("Website"));
    const QString S = AddStamp(Main, EncodeDateTime(2026, 3, 5, 9, 0, 0, 0), 90, 0);
    TKLInvoice Inv(Conn.get());
    Inv.New(Client, Main, Contact);
    QString Item;
    // Yes to marking the stamps as billed, which is why the stamp has state 2 at the end.
    Answer = mrYes;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TFrmDateRangeEdit&>(D);
        // Replaces the calculated sum; the stored item and the invoice total have to follow the
        // typed amount.
        F.edTotal->setValue(150);
        F.btnOk->click();
        return D.result();
    };
    ASSERT_TRUE(ShowDateRangeEdit(nullptr, &Inv, Item, Inv.Header.invoice_nr, Client, Main, EncodeDate(2026, 3, 1),
                                  EncodeDate(2026, 3, 31)));
    // ShowDateRangeEdit has stored the item and returned its key. It must be loaded into the
    // invoice before Save, so that the totals include it.
    ASSERT_TRUE(Inv.LoadItem(Item));
    EXPECT_EQ(Inv.Items.back().daterange_minutesneeded, 90);
    ASSERT_EQ(Inv.Save(), TKLInvoice::srSaved);
    EXPECT_EQ(StampItem(S), Item);
    EXPECT_EQ(StampState(S), 2);
    EXPECT_EQ(Money(QStringLiteral("select total from invoices where invoice_nr = ?"), {Inv.Header.invoice_nr}), C("150"));
    // 19 % of 150.
    EXPECT_EQ(Money(QStringLiteral("select vat from invoiceitems where invoiceitem_nr = ?"), {Item}), C("28.50"));
    // Save takes the loaded item for the existing row and does not insert a second one.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from invoiceitems where invoice_nr = ?"), {Inv.Header.invoice_nr}), 1);
}

TEST_P(InvoiceWindows, DateRangeWithASubProjectAloneAndWithoutTarget)
{
    const QString Main = ClientProject(QStringLiteral("Website"));
    const QString Sub = ClientProject(QStringLiteral("Relaunch"), Main);
    const QString OnMain = AddStamp(Main, EncodeDateTime(2026, 3, 5, 9, 0, 0, 0), 60, 0);
    const QString OnSub = AddStamp(Sub, EncodeDateTime(2026, 3, 6, 9, 0, 0, 0), 60, 0);
    TFrmDateRangeEdit Form;
    Form.Client_nr = Client;
    Form.InvoiceItem_nr = NewGUIDString();
    // The sub-project alone takes in its own stamps and not those of its parent, while the item
    // name gives the path from the main project down.
    Form.Prepare(Sub, EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31));
    EXPECT_EQ(Form.BindKeys, QStringList{OnSub});
    EXPECT_EQ(Form.edItemname->text(), QStringLiteral("01.03.2026 - 31.03.2026 | Website » Relaunch"));
    // The parent covers both levels, so the list grows to two stamps.
    Form.cbProject->Setproject_nr(Main);
    Form.ReadList();
    EXPECT_EQ(Form.BindKeys.size(), 2);
    EXPECT_TRUE(Form.BindKeys.contains(OnMain));
    // Neither client nor project: OK is refused.
    Form.Client_nr.clear();
    Form.cbProject->Setproject_nr(QString());
    Form.UpdateControls();
    EXPECT_FALSE(Form.btnOk->isEnabled());
}

// --------------------------------------------------------------------- editor

TEST_P(InvoiceWindows, EditorSavesAFreeItemThroughTheDialogLayer)
{
    QString Key;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TfrmInvoiceEdit&>(D);
        F.AddFreeItem();
        EXPECT_TRUE(F.SetCellText(0, 2, QStringLiteral("Beratung")));
        // The decimal comma is accepted, and the half cent is there for the rounding.
        EXPECT_TRUE(F.SetCellText(0, 4, QStringLiteral("10,005")));
        // SetCellText tells by its result whether the input was taken and gives the reason in
        // lbMessage. The quantity stays at 1, as the sums below show.
        EXPECT_FALSE(F.SetCellText(0, 3, QStringLiteral("zwei")));
        EXPECT_EQ(F.lbMessage->text(), QStringLiteral("\"zwei\" ist keine gültige Zahl."));
        // Beyond the money limit: refused with the reason, the item unchanged.
        EXPECT_FALSE(F.SetCellText(0, 3, QStringLiteral("1000000000000")));
        EXPECT_EQ(F.lbMessage->text(), MoneyOutOfRangeText);
        EXPECT_FALSE(F.SetCellText(0, 4, QStringLiteral("100000000000")));
        EXPECT_EQ(F.lbMessage->text(), MoneyOutOfRangeText);
        EXPECT_FALSE(F.SetCellText(0, 5, QStringLiteral("1e300")));
        EXPECT_EQ(F.lbMessage->text(), MoneyOutOfRangeText);
        F.ReadGrid();
        // Row 2 holds the grand total when there is one item. 10,005 rounds to 10,01, its 19 % is
        // 1,9019 and rounds to 1,90, and both together are 11,91.
        EXPECT_EQ(F.vtvInvoiceItems->topLevelItem(2)->text(7), QStringLiteral("11,91"));
        F.chkbxPrintOnClose->setChecked(false);
        F.btnOk->click();
        return D.result();
    };
    ASSERT_TRUE(ShowInvoiceEdit(nullptr, Key, Client, QString(), false, false));
    EXPECT_EQ(Money(QStringLiteral("select total from invoices where invoice_nr = ?"), {Key}), C("10.01"));
    EXPECT_EQ(Money(QStringLiteral("select vat from invoices where invoice_nr = ?"), {Key}), C("1.90"));
    // The test enters no name for the invoice; it comes from the item's text.
    EXPECT_EQ(Value(QStringLiteral("select invoicename from invoices where invoice_nr = ?"), {Key}).toString(),
              QStringLiteral("Beratung"));
}

TEST_P(InvoiceWindows, EditorClosedWithoutSavingLeavesNoRow)
{
    const QString P = ClientProject(QStringLiteral("Web"));
    const QString S = AddStamp(P, EncodeDateTime(2026, 5, 4, 9, 0, 0, 0), 30, 0);
    QString Key;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TfrmInvoiceEdit&>(D);
        F.AddFreeItem();
        // Binds the stamp and sets it to billed while the invoice is still unsaved, so that
        // discarding has something to take back.
        F.Invoice.BindStamps({S}, F.Invoice.Items[0].invoiceitem_nr, 2);
        // "Änderungen verwerfen und schließen".
        Answer = 102;
        // Closing brings up the question, so the answer has to be set just before.
        D.close();
        return D.result();
    };
    EXPECT_FALSE(ShowInvoiceEdit(nullptr, Key, Client, QString(), false, false));
    // Counts all invoices, which works because the test has saved none.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from invoices")), 0);
    EXPECT_EQ(StampItem(S), QString());
    // Not only the binding but also the state is restored, from 2 back to 0.
    EXPECT_EQ(StampState(S), 0);
}

TEST_P(InvoiceWindows, SaveAndCloseInTheCloseQuestionReturnsTrue)
{
    QString Key;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TfrmInvoiceEdit&>(D);
        F.AddFreeItem();
        F.SetCellText(0, 4, QStringLiteral("12"));
        F.chkbxPrintOnClose->setChecked(false);
        Answer = 100;   // "&Speichern und schließen"
        // Cancel leads to the question, and saving from there must count as success. The result is
        // taken from the dialog and not set by the test.
        F.btnCancel->click();
        return D.result();
    };
    EXPECT_TRUE(ShowInvoiceEdit(nullptr, Key, Client, QString(), false, false));
    EXPECT_EQ(Money(QStringLiteral("select total from invoices where invoice_nr = ?"), {Key}), C("12"));
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_EQ(Dialogs.back().Instruction, QStringLiteral("Rechnung speichern"));
}

TEST_P(InvoiceWindows, TheRecipientsButtonEditsTheChosenAddressAndReadsTheListAgain)
{
    QString Key, EditedContact, EditedClient;
    auto Saved = ShowContactEditHook;
    // Emptied before the editor opens, so that it starts without a contact dialog.
    ShowContactEditHook = nullptr;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TfrmInvoiceEdit&>(D);
        EXPECT_EQ(F.btnEditContact->toolTip(), QStringLiteral("Kundenadresse bearbeiten"));
        // Without the contact dialog the button stays disabled.
        F.UpdateControls();
        EXPECT_FALSE(F.btnEditContact->isEnabled());
        // Plays the contact dialog: it notes what it was given, changes the name in the table and
        // reports that something was saved.
        ShowContactEditHook = [&](QWidget*, QString& Contact_nr, const QString& Client_nr) {
            EditedContact = Contact_nr;
            EditedClient = Client_nr;
            Exec(QStringLiteral("update contacts set name = 'Neue Anschrift' where contact_nr = ?"), {Contact_nr});
            return true;
        };
        // Called again because the button's state depends on the hook, which was installed while
        // the form was open.
        F.UpdateControls();
        EXPECT_TRUE(F.btnEditContact->isEnabled());
        // Read before the click, since the list is filled anew and the same address must be
        // selected afterwards.
        const QString Chosen = F.cbRecepient->currentData().toString();
        F.btnEditContact->click();
        EXPECT_EQ(EditedContact, Chosen);
        EXPECT_EQ(EditedClient, Client);
        EXPECT_EQ(F.cbRecepient->currentData().toString(), Chosen);
        EXPECT_TRUE(F.cbRecepient->currentText().endsWith(QStringLiteral("Neue Anschrift")));
        return int(mrCancel);
    };
    ShowInvoiceEdit(nullptr, Key, Client, QString(), false, false);
    // The replacement captures locals of this test, so the earlier hook is put back.
    ShowContactEditHook = Saved;
    // Shows that the responder ran; otherwise its checks would have been skipped unnoticed.
    EXPECT_FALSE(EditedContact.isEmpty());
}

TEST_P(InvoiceWindows, ClientWithoutAddressIsAskedAndNoEndsTheEditor)
{
    // Has no contact, so there is no address to write the invoice to.
    const QString Bare = AddClient(QStringLiteral("Ohne Adresse"), 1);
    QString Key;
    bool Shown = false;
    // Must stay uncalled: the editor may not open after the no.
    ModalFormResponder = [&](QDialog&) { Shown = true; return int(mrCancel); };
    // No to the question, OK to the message that follows it.
    const auto Recorder = DialogResponder;
    // Two dialogs follow each other and need different answers, so the answer is chosen by the
    // instruction before the fixture's responder records the dialog.
    DialogResponder = [&](TdzTaskDialog& D, const QString& DialogKey) {
        Answer = D.Instruction == QStringLiteral("Keine Kundenanschrift") ? int(mrNo) : int(mrOk);
        return Recorder(D, DialogKey);
    };
    EXPECT_FALSE(ShowInvoiceEdit(nullptr, Key, Bare, QString(), false, false));
    DialogResponder = Recorder;
    EXPECT_FALSE(Shown);
    // Secures the index size() - 2 below, which is unsigned and would wrap round with fewer than
    // two entries.
    ASSERT_GE(Dialogs.size(), 2u);
    EXPECT_EQ(Dialogs[Dialogs.size() - 2].Instruction, QStringLiteral("Keine Kundenanschrift"));
    // It says what came of the answer.
    EXPECT_EQ(Dialogs.back().Instruction, QStringLiteral("Keine Rechnung erstellt"));
}

TEST_P(InvoiceWindows, EditorShowsItsCaptionsWholeAndOffersRecentPaymentTerms)
{
    TStringList Store;
    TStringList Recent;
    Recent.Add(QStringLiteral("Zahlbar innerhalb 20 Tagen"));
    Recent.Add(QStringLiteral("Zahlbar innerhalb 45 Tagen"));
    WriteUserParamList(Store, QStringLiteral("MRUPaymentTerms"), Recent);
    TStringList* SavedStore = UserParamStore;
    // Directs the user parameters to a local list, so the terms offered are exactly the two above.
    // The old pointer must be back before Store is destroyed.
    UserParamStore = &Store;
    QString Key;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TfrmInvoiceEdit&>(D);
        F.resize(860, 640);
        F.AddFreeItem();
        // The new item's text is edited at once, and takes what its column holds.
        if (auto* Text = F.vtvInvoiceItems->viewport()->findChild<QLineEdit*>())
            EXPECT_EQ(Text->maxLength(), 200);
        else
            ADD_FAILURE() << "no editor on the new item's text";
        F.SetCellText(0, 2, QStringLiteral("Beratung"));
        // A price with 10 pieces gives a wide amount: 1.234.567,80 net and, with 19 % VAT,
        // 1.469.135,68 as the grand total whose width is measured below.
        F.SetCellText(0, 4, QStringLiteral("123456,78"));
        F.SetCellText(0, 3, QStringLiteral("10"));
        F.ReadGrid();
        QCoreApplication::processEvents();
        F.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("invoice-editor-layout.png")));
        // Below its size hint the button would cut off its caption.
        EXPECT_GE(F.btnOk->width(), F.btnOk->sizeHint().width());
        // The sum rows' captions and the largest amount fit their columns.
        const QTreeWidgetItem* Grand = F.vtvInvoiceItems->topLevelItem(2);
        // A plain check with a return, because ASSERT macros return nothing and cannot be used in
        // a lambda that returns an int.
        if (!Grand) {
            ADD_FAILURE() << "no grand-total row";
            return int(mrCancel);
        }
        EXPECT_EQ(Grand->text(4), QStringLiteral("Gesamtsumme:"));
        for (int Col : {4, 7}) {
            // Measures in the cell's own font, since a bold sum row would need more room than the
            // default font suggests.
            const int Needed = QFontMetrics(Grand->font(Col)).horizontalAdvance(Grand->text(Col));
            EXPECT_LT(Needed, F.vtvInvoiceItems->columnWidth(Col)) << Col;
        }

        // The kept terms are offered; a new one typed in comes first and sets the due date.
        QStringList Offered;
        for (int i = 0; i < F.cbPaymentTerms->count(); ++i)
            Offered << F.cbPaymentTerms->itemText(i);
        EXPECT_EQ(Offered, (QStringList{"Zahlbar innerhalb 20 Tagen", "Zahlbar innerhalb 45 Tagen"}));
        // 100 characters go in and 50 remain: the limit also holds for text that is set and not
        // typed.
        F.cbPaymentTerms->setEditText(QString(100, u'z'));
        EXPECT_EQ(F.cbPaymentTerms->currentText(), QString(50, u'z')) << "the column holds 50";
        F.cbPaymentTerms->lineEdit()->setFocus();
        F.cbPaymentTerms->setEditText(QStringLiteral("Zahlbar innerhalb 14 Tagen"));
        // Return takes over the text. The number of days in it moves the due date, counted from
        // the invoice date, and the entry goes to the top of the list.
        QTest::keyClick(F.cbPaymentTerms->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(F.edDueDate->Date(), F.edInvoiceDate->Date() + 14);
        EXPECT_EQ(F.cbPaymentTerms->itemText(0), QStringLiteral("Zahlbar innerhalb 14 Tagen"));
        F.chkbxPrintOnClose->setChecked(false);
        F.btnOk->click();
        return D.result();
    };
    EXPECT_TRUE(ShowInvoiceEdit(nullptr, Key, Client, QString(), false, false));
    // Set back as soon as the editor has stored its list; from here on Store is read directly.
    UserParamStore = SavedStore;
    TStringList Kept;
    ReadUserParamList(Store, QStringLiteral("MRUPaymentTerms"), Kept);
    // The two earlier terms and the new one. The check also guards the access to the first entry.
    ASSERT_GE(Kept.Count(), 3);
    EXPECT_EQ(Kept[0], QStringLiteral("Zahlbar innerhalb 14 Tagen"));
    EXPECT_EQ(Value(QStringLiteral("select paymentterms from invoices where invoice_nr = ?"), {Key}).toString(),
              QStringLiteral("Zahlbar innerhalb 14 Tagen"));
}

// Runs the tests of this fixture with the database parameters.
KL_INSTANTIATE_DB_TESTS(InvoiceWindows);

} // namespace
} // namespace kl::test
