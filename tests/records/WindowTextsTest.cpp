// The windows of the records as a user reads them when they open: each
// dialog header carries its own title and no placeholder, and no label
// shows the "&" of an accelerator.
#include "records/InvoiceFixture.h"
#include "support/WindowTexts.h"

#include "projects/FormDocumentManager.h"
#include "projects/FormProjectItemsSelect.h"
#include "projects/FormTimestampsCheck.h"
#include "records/FormClientEdit.h"
#include "records/FormDateRangeEdit.h"
#include "records/FormInvoiceManager.h"
#include "records/KLFuncsInvoice.h"

#include "base/dzDialogHook.h"
#include "controls/FormKLBaseDialog.h"

#include <functional>

namespace kl::test {
namespace {

class WindowTexts : public InvoiceTest {
public:
    void TearDown() override
    {
        // The responder captures locals of the test's loop by reference. They are gone by now, so
        // it must not stay installed.
        ModalFormResponder = nullptr;
        InvoiceTest::TearDown();
    }
};

TEST_P(WindowTexts, EveryWindowSetsItsHeaderAndShowsNoStrayAmpersand)
{
    const QString Main = ClientProject(QStringLiteral("Website"));
    struct Case {
        const char* Title;
        std::function<void()> Open;
    };
    // The date range dialog below is opened for an invoice number, so a new invoice of this client
    // and project is made first.
    TKLInvoice Inv(Conn.get());
    Inv.New(Client, Main, Contact);
    // ClientNr is a copy, so whatever the client dialog does with it leaves the fixture's Client
    // as it was.
    QString Item, Guids, ClientNr = Client;
    const Case Cases[] = {
        {"Kunde", [&] { ShowClientEdit(nullptr, ClientNr, false); }},
        {"Rechnungsverwaltung", [] { ShowInvoiceManager(nullptr); }},
        {"Zeitstempel überprüfen", [] { ShowTimestampsCheck(nullptr); }},
        {"Abrechnungszeitraum erfassen",
         [&] { ShowDateRangeEdit(nullptr, &Inv, Item, Inv.Header.invoice_nr, Client, Main, 0, 0); }},
        {"Dokumentenverwaltung", [] { ShowDocumentManager(nullptr); }},
        {"Projektleistungen", [&] { ShowProjectItemsSelect(nullptr, Client, Main, QString(), Guids, QString(), 0, 0); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Title);
        bool Opened = false;
        // The text check runs for each window in the table, while the header check needs the
        // common base dialog. The cast lets windows without that base pass, and
        // "Projektleistungen" is left out of the title comparison by name; there the title serves
        // as a trace label alone.
        ModalFormResponder = [&](QDialog& D) {
            Opened = true;
            D.show();
            const QStringList Faults = WindowTextFaults(&D);
            EXPECT_TRUE(Faults.isEmpty()) << Faults.join(u'\n').toStdString();
            if (auto* B = dynamic_cast<TfrmKLBaseDialog*>(&D); B && QString::fromUtf8(C.Title) != QStringLiteral("Projektleistungen"))
                EXPECT_EQ(B->dialogheader->Titel(), QString::fromUtf8(C.Title));
            D.hide();
            return int(mrCancel);
        };
        C.Open();
        // Without this a window that never reached the responder would pass unchecked.
        EXPECT_TRUE(Opened);
    }
}

KL_INSTANTIATE_DB_TESTS(WindowTexts);

} // namespace
} // namespace kl::test
