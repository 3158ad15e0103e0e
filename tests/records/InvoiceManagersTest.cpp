// The invoice manager, the end-of-day review and the project item selection.
#include "records/InvoiceFixture.h"

#include "projects/FormProjectItemsSelect.h"
#include "projects/FormTimestampsCheck.h"
#include "records/FormInvoiceManager.h"
#include "records/dzKLTreeInvoices.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeClients.h"
#include "trees/dzKLTreeTimestampsExt.h"

#include "base/dzDialogHook.h"
#include "base/hhfuncs.h"
#include "controls/dzWizardHeader.h"
#include "core/KLFuncsSession.h"
#include "core/KLConfiguration.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QHeaderView>
#include <QTreeWidget>
#include <QUrl>

namespace kl::test {
namespace {

// Puts the invoice manager, the time stamp review and the project item selection through their own
// Show functions and judges them by results. The usual path is the same: a test fills the
// database, installs ModalFormResponder, calls the Show function, and the responder receives the
// open dialog, inspects or clicks it and returns the modal result. Afterwards the return value,
// the output strings, the configuration and the tables are compared. The responder and the export
// and help hooks are globals, so they must be in place before the form needs them and must not
// outlive the locals they capture.
class InvoiceManagers : public InvoiceTest {
public:
    void TearDown() override
    {
        // Responders capture locals of the test body by reference, and those are gone once the
        // body has returned. Clearing comes before the base teardown so that nothing run there can
        // call into them.
        ModalFormResponder = nullptr;
        InvoiceTest::TearDown();
    }
    // Inserts one project item and returns its new key. Quantity 2, price_accountable 50 and
    // price_payable 30 are fixed; a test that needs other numbers updates the row by this key.
    // Accountable 0 makes an item that the selection must leave out.
    QString AddProjectItem(const QString& Project, const QString& Name, TDateTime Date, int Accountable = 1)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into projectitems (projectitem_nr, project_nr, user_nr, itemdate, projectitemname, "
                            "accountable, quantity, price_accountable, price_payable, itemunit_nr, catalogitem_nr) "
                            "values (?, ?, ?, ?, ?, ?, 2, 50, 30, ?, ?)"),
             {Nr, Project, User, VarFromDateTime(Date), Name, Accountable, NumberedGUID(1), NumberedGUID(1)});
        return Nr;
    }
};

TEST_P(InvoiceManagers, ManagerListsAllClientsAndKeepsItsStateFilter)
{
    // The two invoices differ in client and in payment: this one is unpaid and belongs to the
    // fixture's client, the next is paid and belongs to another. Without a filter the manager must
    // therefore count 2.
    SaveNew({{Currency(10), 1, 19}});
    const QString Other = AddClient(QStringLiteral("Andere AG"), 1);
    Exec(QStringLiteral("insert into invoices (invoice_nr, client_nr, invoicenumber, total, vat, date_payed) values (?, ?, 'X-1', 5, 0, ?)"),
         {NewGUIDString(), Other, VarFromDateTime(Clock)});
    // Starts at -1, so a responder that was never called fails the comparison below instead of
    // looking like an empty list.
    int Listed = -1;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TfrmInvoiceManager&>(D);
        Listed = F.vtvInvoices->Count();
        F.cbFilterInvoiceState->setCurrentIndex(3);
        // Read explicitly after the index is set, so the count belongs to the new filter. One of
        // the two invoices remains.
        F.ReadInvoices();
        EXPECT_EQ(F.vtvInvoices->Count(), 1);
        D.close();
        return int(mrCancel);
    };
    EXPECT_FALSE(ShowInvoiceManager(nullptr));
    EXPECT_EQ(Listed, 2);
    int Reopened = -1;
    // A second manager is a new form object, so finding index 3 again means that the choice was
    // kept outside the first form.
    ModalFormResponder = [&](QDialog& D) {
        Reopened = dynamic_cast<TfrmInvoiceManager&>(D).cbFilterInvoiceState->currentIndex();
        return int(mrCancel);
    };
    ShowInvoiceManager(nullptr);
    EXPECT_EQ(Reopened, 3);
}

// An export whose writer is not installed is disabled, not asked and then dropped.
TEST_P(InvoiceManagers, ManagerExportsAreEnabledOnlyWithTheirWriter)
{
    // The hooks are globals shared with other tests. All three are emptied before the form is
    // built, because the checks right after construction expect the actions to be disabled from
    // the start. The XML hook is put back at the end.
    const auto SavedXML = ExportSQLToXMLHook;
    ExportSQLToCSVHook = nullptr;
    ExportSQLToExcelHook = nullptr;
    ExportSQLToXMLHook = nullptr;
    {
        // The inner block destroys the form before the hooks are set back.
        TfrmInvoiceManager F;
        EXPECT_FALSE(F.miExportCSV->isEnabled());
        EXPECT_FALSE(F.miExportXML->isEnabled());
        EXPECT_FALSE(F.miExportExcel->isEnabled());
        // Its presence is what counts here: the test triggers no export, so the body does not run.
        ExportSQLToCSVHook = [](QWidget*, const QString&, const QString&, bool, bool, bool, const QString&, QString&) {
            return true;
        };
        // Sends by hand the signal a menu emits before it opens. The writer was installed after
        // the form was built, so the enabled state has to be worked out again at this moment.
        emit F.btnExport->menu()->aboutToShow();
        EXPECT_TRUE(F.miExportCSV->isEnabled());
        // The Excel hook is still null: each action follows its own writer, not the fact that some
        // writer exists.
        EXPECT_FALSE(F.miExportExcel->isEnabled());
    }
    ExportSQLToCSVHook = nullptr;
    ExportSQLToXMLHook = SavedXML;
}

TEST_P(InvoiceManagers, EndOfDayReviewShowsTodayAndSwitchesItselfOff)
{
    Configuration->ShowStatistikOnShutdown = true;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TfrmTimestampsCheck&>(D);
        EXPECT_EQ(F.vtvTimes->FilterUser_Nr, CurrentUserNr);
        EXPECT_EQ(F.edFilterTimesDatumVon->Date(), Date());
        // The check box is the reverse of the option: ShowStatistikOnShutdown is true, so "don't
        // show" comes up unticked.
        EXPECT_FALSE(F.chkbxDontShow->isChecked());
        F.chkbxDontShow->setChecked(true);
        // The dialog is left with mrCancel and the tick is stored all the same; the option does
        // not depend on an OK.
        return int(mrCancel);
    };
    EXPECT_FALSE(ShowTimestampsCheck(nullptr));
    EXPECT_FALSE(Configuration->ShowStatistikOnShutdown);
    // The option is off by now, yet a direct call still opens the review. If it did not, this
    // responder could not run and the option could not come back on.
    ModalFormResponder = [&](QDialog& D) {
        dynamic_cast<TfrmTimestampsCheck&>(D).chkbxDontShow->setChecked(false);
        return int(mrCancel);
    };
    ShowTimestampsCheck(nullptr);
    EXPECT_TRUE(Configuration->ShowStatistikOnShutdown);
}

TEST_P(InvoiceManagers, ProjectItemSelectionOffersOnlyOpenBillableItems)
{
    const QString Main = ClientProject(QStringLiteral("Website"));
    const QString Sub = ClientProject(QStringLiteral("Relaunch"), Main);
    const QString Elsewhere = ClientProject(QStringLiteral("Anderes"));
    // Inserted before A but dated a day later, so the expected result A;B cannot come from the
    // order of insertion.
    const QString B = AddProjectItem(Sub, QStringLiteral("Bilder"), EncodeDate(2026, 3, 2));
    const QString A = AddProjectItem(Main, QStringLiteral("Analyse"), EncodeDate(2026, 3, 1));
    // This item and the next two must be missing, each for one reason: not accountable, in a
    // project outside Main's tree, and already on an invoice item.
    AddProjectItem(Main, QStringLiteral("Kulanz"), EncodeDate(2026, 3, 1), 0);
    AddProjectItem(Elsewhere, QStringLiteral("Fremd"), EncodeDate(2026, 3, 1));
    const QString Billed = AddProjectItem(Main, QStringLiteral("Schon berechnet"), EncodeDate(2026, 3, 1));
    // The invoice key is a fresh GUID without a row in invoices. The link from an invoice item is
    // enough to count the project item as billed.
    Exec(QStringLiteral("insert into invoiceitems (invoiceitem_nr, invoice_nr, projectitem_nr, price, total, quantity) "
                        "values (?, ?, ?, 1, 1, 1)"),
         {NewGUIDString(), NewGUIDString(), Billed});
    // Filled beforehand to show that OK replaces the string instead of appending to it.
    QString Guids = QStringLiteral("unchanged");
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TfrmProjectItemsSelect&>(D);
        EXPECT_EQ(F.CountProjectItems, 2);
        // OK is clicked without choosing anything, and both offered items come back, so the dialog
        // starts with all of them taken.
        F.btnOk->click();
        // Returns what the click set, so an OK that the dialog refused would not pass for success.
        return D.result();
    };
    ASSERT_TRUE(ShowProjectItemsSelect(nullptr, Client, Main, QString(), Guids, QString(), 0, 0));
    EXPECT_EQ(Guids, A + u';' + B);
    // Cancelled: the keys stay.
    ModalFormResponder = [](QDialog&) { return int(mrCancel); };
    EXPECT_FALSE(ShowProjectItemsSelect(nullptr, Client, Main, QString(), Guids, QString(), 0, 0));
    EXPECT_EQ(Guids, A + u';' + B);
}

TEST_P(InvoiceManagers, ProjectItemSelectionHasItsHeaderStripAndHelpAndKeepsItsSizeAndColumns)
{
    const QString Main = ClientProject(QStringLiteral("Website"));
    AddProjectItem(Main, QStringLiteral("Analyse"), EncodeDate(2026, 3, 1));
    QList<QUrl> Opened;
    HelpOpenURL = [&](const QUrl& U) {
        Opened << U;
        return true;
    };
    QString Guids;
    // Without a help system the button is there, disabled.
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TfrmProjectItemsSelect&>(D);
        EXPECT_TRUE(F.btnHelp->isVisibleTo(&F));
        EXPECT_FALSE(F.btnHelp->isEnabled());
        return int(mrCancel);
    };
    ASSERT_EQ(HookHelpSystem(), nullptr);
    EXPECT_FALSE(ShowProjectItemsSelect(nullptr, Client, Main, QString(), Guids, QString(), 0, 0));
    // From here on a help system exists, which is what enables the button. The object is a local
    // and has to live through the dialogs that follow.
    THookHelpSystem Help(QStringLiteral("none.chm"), QString(), htHHAPI);
    Help.FExternalDomain = QStringLiteral("https://handbuch.example");
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TfrmProjectItemsSelect&>(D);
        EXPECT_EQ(F.dialogheader->Titel(), QStringLiteral("Offene Leistungsposten hinzufügen"));
        EXPECT_TRUE(F.btnHelp->isVisibleTo(&F));
        EXPECT_TRUE(F.btnHelp->isEnabled());
        F.btnHelp->click();
        F.show();
        // This size and the hidden column 5 are what the next dialog object must come up with;
        // column 4 stays visible as the counter-check.
        F.resize(705, 455);
        F.vtvProjectitems->header()->setSectionHidden(5, true);
        F.hide();
        return int(mrCancel);
    };
    EXPECT_FALSE(ShowProjectItemsSelect(nullptr, Client, Main, QString(), Guids, QString(), 0, 0));
    ASSERT_EQ(Opened.size(), 1);
    // The address is the external domain joined with the dialog's own help page.
    EXPECT_EQ(Opened[0], QUrl(QStringLiteral("https://handbuch.example/projectitem_select.htm")));
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TfrmProjectItemsSelect&>(D);
        F.show();
        EXPECT_EQ(F.size(), QSize(705, 455));
        EXPECT_TRUE(F.vtvProjectitems->header()->isSectionHidden(5));
        EXPECT_FALSE(F.vtvProjectitems->header()->isSectionHidden(4));
        F.hide();
        return int(mrCancel);
    };
    EXPECT_FALSE(ShowProjectItemsSelect(nullptr, Client, Main, QString(), Guids, QString(), 0, 0));
    // The default passed is true, so false can only come from a stored value.
    EXPECT_FALSE(ReadUserParam(QStringLiteral("TreeOptions_{7B854482-142F-4D37-9F55-24ED9D299DC6}"),
                               QStringLiteral("ColVisible5"), true).toBool());
    // The lambda writes into the local Opened and must be gone before that is.
    HelpOpenURL = nullptr;
}

TEST_P(InvoiceManagers, ManagerOffersTheListsCommandsOnItsToolBarAndContextMenu)
{
    const QString Invoice = SaveNew({{Currency(10), 1, 19}});
    QStringList Buttons, Items;
    bool Payed = false;
    ModalFormResponder = [&](QDialog& D) {
        // Marking an invoice paid opens this prompt while the manager's responder is still
        // running, so the responder is entered a second time. The prompt must be sorted out before
        // the cast below, which throws for any other dialog.
        if (D.objectName() == QLatin1String("frmInputDateQuery"))
            return int(mrOk);  // "Bezahlt am": today
        auto& F = dynamic_cast<TfrmInvoiceManager&>(D);
        F.show();
        // The window needs its layout before visualRect gives a usable position for the click.
        QApplication::processEvents();
        for (QAction* A : F.tbInvoices->actions())
            if (auto* B = qobject_cast<QToolButton*>(F.tbInvoices->widgetForAction(A)); A->isVisible() && B)
                Buttons << B->text();
            else if (A->isVisible() && !A->isSeparator())
                Buttons << A->text();
        TdzKLTreeInvoices* T = F.vtvInvoices;
        const QModelIndex Row = T->FindNode(Invoice);
        EXPECT_TRUE(Row.isValid());
        const QPoint At = T->visualRect(Row).center();
        // Selects the row, since the commands work on the selected invoice.
        QTest::mouseClick(T->viewport(), Qt::LeftButton, {}, At);
        // Queued before the menu is opened. A menu that runs its own event loop blocks sendEvent,
        // so the timer has to fire inside that loop, note the entries and close the menu, or the
        // test would hang.
        QTimer::singleShot(0, [&] {
            if (auto* M = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* A : M->actions())
                    if (A->isVisible() && !A->isSeparator())
                        Items << A->text();
                M->close();
            }
        });
        QContextMenuEvent E(QContextMenuEvent::Mouse, At, T->viewport()->mapToGlobal(At));
        QApplication::sendEvent(T->viewport(), &E);
        // Gives the timer its turn if opening the menu did not block. It captures locals by
        // reference and must have fired before the responder returns.
        QApplication::processEvents();
        // "Als Bezahlt markieren" on the tool bar.
        for (QAction* A : F.tbInvoices->actions())
            if (auto* B = qobject_cast<QToolButton*>(F.tbInvoices->widgetForAction(A)); B && B->text() == QLatin1String("Als Bezahlt markieren")) {
                // A click on a disabled button does nothing, so this tells a missing selection
                // from a command that failed.
                EXPECT_TRUE(B->isEnabled());
                QTest::mouseClick(B, Qt::LeftButton);
                Payed = true;
            }
        D.close();
        return int(mrCancel);
    };
    ShowInvoiceManager(nullptr);
    // Whole texts are compared, including the "&" of the menu entries. Further commands are
    // allowed.
    for (const char* B : {"Neue Rechnung", "Bearbeiten", "Löschen", "Als Bezahlt markieren", "Anzeigen", "Filter nach Status",
                          "Exportieren", "Vorlage bearbeiten"})
        EXPECT_TRUE(Buttons.contains(QString::fromUtf8(B))) << B << " not in " << Buttons.join(u',').toStdString();
    for (const char* I : {"&Bearbeiten", "&Anzeigen", "&Neue Rechnung", "&Löschen", "Als Bezahlt markieren", "Liste &drucken"})
        EXPECT_TRUE(Items.contains(QString::fromUtf8(I))) << I << " not in " << Items.join(u',').toStdString();
    EXPECT_TRUE(Payed);
    EXPECT_FALSE(Value(QStringLiteral("select date_payed from invoices where invoice_nr = ?"), {Invoice}).isNull());
}

// A header click sorts dates by day and numbers by value, not by their text.
TEST_P(InvoiceManagers, ItemSelectionSortsDatesAndNumbersByValue)
{
    const QString Main = ClientProject(QStringLiteral("Sortiert"));
    struct Item { const char* Name; int Y, M, D; int Quantity; int Price; };
    // Chosen so that text and value order differ. The quantities 9, 10, 2, 100 sort as 2, 9, 10,
    // 100 by value but as 10, 100, 2, 9 by text. Written day first, the dates would sort by text
    // in exactly the reverse of their true order.
    for (const Item& I : {Item{"Januar", 2026, 1, 10, 9, 9}, Item{"Februar", 2026, 2, 5, 10, 100},
                          Item{"Maerz", 2026, 3, 1, 2, 20}, Item{"Vorjahr", 2025, 12, 20, 100, 5}}) {
        const QString Nr = AddProjectItem(Main, QString::fromLatin1(I.Name), EncodeDate(I.Y, I.M, I.D));
        // Overwrites the helper's fixed quantity and prices. Both prices get the same number, so
        // columns 3 and 4 expect the same ascending order: 5, 9, 20, 100.
        Exec(QStringLiteral("update projectitems set quantity = ?, price_accountable = ?, price_payable = ? where projectitem_nr = ?"),
             {I.Quantity, QVariant::fromValue(Currency(I.Price)), QVariant::fromValue(Currency(I.Price)), Nr});
    }
    QString Guids;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = dynamic_cast<TfrmProjectItemsSelect&>(D);
        auto Names = [&F] {
            QStringList L;
            for (int i = 0; i < F.vtvProjectitems->topLevelItemCount(); ++i)
                L << F.vtvProjectitems->topLevelItem(i)->text(1);
            return L.join(u',');
        };
        // Before any click the list is ordered by date.
        EXPECT_EQ(Names(), QStringLiteral("Vorjahr,Januar,Februar,Maerz"));
        struct Sort { int Column; const char* Order; };
        // The entries build on each other: a click on another column sorts it ascending, a second
        // click on the same column turns it round. Moving an entry changes what the next one must
        // expect.
        for (const Sort& S : {Sort{1, "Februar,Januar,Maerz,Vorjahr"}, Sort{0, "Vorjahr,Januar,Februar,Maerz"},
                              Sort{0, "Maerz,Februar,Januar,Vorjahr"}, Sort{2, "Maerz,Januar,Februar,Vorjahr"},
                              Sort{3, "Vorjahr,Januar,Maerz,Februar"}, Sort{4, "Vorjahr,Januar,Maerz,Februar"},
                              Sort{4, "Februar,Maerz,Januar,Vorjahr"}}) {
            F.vtvProjectitems->header()->sectionClicked(S.Column);
            EXPECT_EQ(Names(), QString::fromLatin1(S.Order)) << S.Column;
        }
        return int(mrCancel);
    };
    EXPECT_FALSE(ShowProjectItemsSelect(nullptr, Client, Main, QString(), Guids, QString(), 0, 0));
}

// TEST_P bodies are only patterns; this supplies the database parameters they run with.
KL_INSTANTIATE_DB_TESTS(InvoiceManagers);

} // namespace
} // namespace kl::test
