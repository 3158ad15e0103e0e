// Tried as a new user would, in real windows under Xvfb: an invoice with a
// free item, an open project item and last month's time stamps is saved,
// printed to PDF and marked paid in the invoice manager; the end-of-day
// review is shown. Screenshots go to build/screenshots.
#include "records/InvoiceFixture.h"
#include "support/XvfbChild.h"

#include "projects/FormProjectItemsSelect.h"
#include "projects/FormTimestampsCheck.h"
#include "records/FormDateRangeEdit.h"
#include "records/FormInvoiceEdit.h"
#include "records/FormInvoiceManager.h"
#include "records/dzKLTreeInvoices.h"
#include "trees/dzKLPicker.h"

#include "base/dzDialogHook.h"
#include "controls/KLFuncsFR.h"
#include "core/KLFuncsProduct.h"

#include "report/frxClass.h"
#include "report/frxExportPDF.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

namespace kl::test {
namespace {

// Runs one long user session on an Xvfb display in a child process, which
// InvoiceUnderX.RealWindows starts from the ordinary test run. Inside the child a single responder
// serves all dialogs, telling them apart by type, because the editor and the manager open further
// dialogs while their own are still being answered. The invoice key filled by the editor is shared
// with the later manager step, and the database and the text of the PDF are compared at the end.
class InvoiceTrial : public InvoiceTest {};

TEST_P(InvoiceTrial, AnInvoiceFromItemsAndStampsIsSavedPrintedAndPaid)
{
    // The ordinary run also reaches this test and must pass over it; the variable is set for the
    // child alone by the last test in this group.
    if (!IsXvfbChild("KL_INVOICE_X_CHILD"))
        GTEST_SKIP() << "runs in real windows, started by InvoiceUnderX.RealWindows";
    const QString Shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    QDir().mkpath(Shots);
    QTemporaryDir Reports;
    // The template is copied into a temporary directory, and ReportPath is then pointed there.
    ASSERT_TRUE(QFile::copy(QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral("../../timing/Reports/KL_INVOICE.fr3")),
                            Reports.filePath(QStringLiteral("KL_INVOICE.fr3"))));
    // ReportPath is global and the replacement captures the local directory, so the old function
    // is put back at the end.
    const auto SavedPath = KLFuncsSession.ReportPath;
    KLFuncsSession.ReportPath = [&] { return Reports.path(); };
    SysConfiguration.ModuleActiveProjectItems = true;

    const QString Project = ClientProject(QStringLiteral("Website"));
    // Both stamps lie in May 2026, the month that the period "Letzter Monat" has to yield, and
    // both start as open (state 0). Dates outside that month would leave the date-range item
    // without them.
    const QString Stamp1 = AddStamp(Project, EncodeDateTime(2026, 5, 4, 9, 0, 0, 0), 90, 0);
    const QString Stamp2 = AddStamp(Project, EncodeDateTime(2026, 5, 20, 14, 0, 0, 0), 30, 0);
    Exec(QStringLiteral("insert into projectitems (projectitem_nr, project_nr, user_nr, itemdate, projectitemname, "
                        "accountable, quantity, price_accountable, price_payable, itemunit_nr, catalogitem_nr) "
                        "values (?, ?, ?, ?, 'Hosting Juni', 1, 1, 49.9, 20, ?, ?)"),
         {NewGUIDString(), Project, User, VarFromDateTime(EncodeDate(2026, 6, 1)), NumberedGUID(1), NumberedGUID(1)});

    const QString Pdf = QDir(Shots).filePath(QStringLiteral("invoice-trial.pdf"));
    // Takes the place of the output dialog. The export's own result is returned as the user's, so
    // a failed PDF is not reported as printed.
    ShowPrintDialogHook = [&](QWidget*, TfrxReport* Report, const QString&, const QString&, const QString&, bool) {
        TfrxPDFExport Export;
        Export.FileName = Pdf;
        return Export.Export(*Report);
    };
    // Empty means a new invoice. ShowInvoiceEdit fills it in, and the responder, holding it by
    // reference, uses it later in the manager.
    QString Key;
    ModalFormResponder = [&](QDialog& D) -> int {
        QCoreApplication::processEvents();
        // Reached from within the editor's branch below, through AddOpenProjectItems; the
        // date-range dialog comes the same way through AddDateRangeItem.
        if (auto* F = dynamic_cast<TfrmProjectItemsSelect*>(&D)) {
            F->grab().save(QDir(Shots).filePath(QStringLiteral("invoice-projectitems.png")));
            F->btnOk->click();
            return D.result();
        }
        if (auto* F = dynamic_cast<TFrmDateRangeEdit*>(&D)) {
            F->SetPeriod(8);  // "Letzter Monat"
            QCoreApplication::processEvents();
            F->grab().save(QDir(Shots).filePath(QStringLiteral("invoice-daterange.png")));
            F->btnOk->click();
            return D.result();
        }
        if (auto* F = dynamic_cast<TfrmInvoiceEdit*>(&D)) {
            // A real window appears some time after it is requested, and grabbing it too early
            // would give an incomplete picture.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(F, 30000));
            // Row 0 is the free item: column 2 takes the text, column 3 the quantity and column 4
            // the price, here 2 at 95, which makes 190 net.
            F->AddFreeItem();
            F->SetCellText(0, 2, QStringLiteral("Beratung vor Ort"));
            F->SetCellText(0, 3, QStringLiteral("2"));
            F->SetCellText(0, 4, QStringLiteral("95"));
            F->AddOpenProjectItems();
            F->AddDateRangeItem();
            F->ReadGrid();
            QCoreApplication::processEvents();
            F->grab().save(QDir(Shots).filePath(QStringLiteral("invoice-editor.png")));
            F->chkbxPrintOnClose->setChecked(true);
            // Must not move up: AddDateRangeItem has just needed the mrYes set before the editor
            // was opened, while the question that follows printing is to get a no.
            Answer = mrNo;   // not filed in the document store
            F->btnOk->click();
            return D.result();
        }
        if (auto* F = dynamic_cast<TfrmInvoiceManager*>(&D)) {
            F->vtvInvoices->SetSelectedInvoice_Nr(Key);
            // Opens the prompt for the payment date, which comes back to this responder and falls
            // through to the last return.
            F->vtvInvoices->ExecutePopupmenuCommand(pmciMarkPayed, Key);
            QCoreApplication::processEvents();
            F->grab().save(QDir(Shots).filePath(QStringLiteral("invoice-manager.png")));
            return int(mrCancel);
        }
        if (auto* F = dynamic_cast<TfrmTimestampsCheck*>(&D)) {
            QCoreApplication::processEvents();
            F->grab().save(QDir(Shots).filePath(QStringLiteral("timestamps-check.png")));
            return int(mrCancel);
        }
        return int(mrOk);   // the date of payment: today
    };
    Answer = mrYes;   // the stamps are marked billed
    ASSERT_TRUE(ShowInvoiceEdit(nullptr, Key, Client, Project, false, false));
    // Free item, project item and date range make three: the two stamps share one item.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from invoiceitems where invoice_nr = ? and storniert is null"), {Key}), 3);
    // 2 is the billed state; the stamp was created with 0.
    EXPECT_EQ(StampState(Stamp1), 2);
    EXPECT_FALSE(StampItem(Stamp2).isEmpty());
    EXPECT_FALSE(Value(QStringLiteral("select date_printed from invoices where invoice_nr = ?"), {Key}).isNull());

    QProcess P;
    // "-layout" keeps the columns side by side, and the final "-" sends the text to standard
    // output.
    P.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
    ASSERT_TRUE(P.waitForFinished(30000));
    const QString Text = QString::fromUtf8(P.readAllStandardOutput());
    // The sums are read from the database and not worked out here, so the printed document is held
    // against what was stored.
    const Currency Net = Money(QStringLiteral("select total from invoices where invoice_nr = ?"), {Key});
    const Currency VAT = Money(QStringLiteral("select vat from invoices where invoice_nr = ?"), {Key});
    auto Shown = [](Currency V) { return Format(QStringLiteral("%2.2n"), {V.ToDouble()}); };
    const QString Number = Value(QStringLiteral("select invoicenumber from invoices where invoice_nr = ?"), {Key}).toString();
    for (const QString& Expected : {Number, QStringLiteral("Erika Muster"), QStringLiteral("Beratung vor Ort"),
                                    QStringLiteral("Hosting Juni"), Shown(Net), Shown(VAT),
                                    Shown(InvoiceGrandTotal(Net, VAT))})
        EXPECT_TRUE(Text.contains(Expected)) << Expected.toStdString() << "\n" << Text.toStdString();

    ShowInvoiceManager(nullptr);
    EXPECT_FALSE(Value(QStringLiteral("select date_payed from invoices where invoice_nr = ?"), {Key}).isNull());
    ShowTimestampsCheck(nullptr);
    EXPECT_TRUE(QFile::exists(QDir(Shots).filePath(QStringLiteral("timestamps-check.png"))));
    // The hooks capture locals of this body and are cleared before it ends.
    ModalFormResponder = nullptr;
    ShowPrintDialogHook = nullptr;
    KLFuncsSession.ReportPath = SavedPath;
}

// Together with its parameter this forms the full test name that the parent below asks for, with
// "Db/" in front and "/SQLite" behind.
KL_INSTANTIATE_DB_TESTS(InvoiceTrial);

TEST(InvoiceUnderX, RealWindows)
{
    // The child has the xcb platform. Without this check it could start a further child if it came
    // to this test.
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    if (const QString Why = XvfbChildMissing({QStringLiteral("pdftotext")}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    // The name has to match prefix, fixture, test and parameter exactly, and the variable has to
    // be the one IsXvfbChild looks for. Whoever renames one of them must change it here too.
    ExpectXvfbChildPassed(RunTestOnXvfb(
        QStringLiteral("Db/InvoiceTrial.AnInvoiceFromItemsAndStampsIsSavedPrintedAndPaid/SQLite"), "KL_INVOICE_X_CHILD"));
}

} // namespace
} // namespace kl::test
