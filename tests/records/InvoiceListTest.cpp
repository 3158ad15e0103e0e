// The invoice list's own tool bar with its drop-down menus, and its XML
// export read back from the written file.
#include "records/InvoiceFixture.h"

#include "records/FormInvoiceEdit.h"
#include "records/dzKLTreeInvoices.h"
#include "trees/dzKLTreeClients.h"
#include "trees/dzKLTreesExt.h"

#include "controls/KLFuncsWindows.h"

#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolBar>
#include <QXmlStreamReader>

#include <map>

namespace kl::test {
namespace {

// Lists the captions a user would see, with " [x]" after ticked ones, so a whole menu can be
// compared at once. Separators and hidden items are left out.
QStringList Items(const QMenu* M)
{
    QStringList L;
    for (const QAction* A : M->actions())
        if (!A->isSeparator() && A->isVisible())
            L << A->text() + (A->isChecked() ? QStringLiteral(" [x]") : QString());
    return L;
}

// Compares the full caption, including any "&", and also finds hidden items. A null result
// therefore means that the item does not exist, not that it is invisible.
QAction* FindItem(const QMenu* M, const QString& Caption)
{
    for (QAction* A : M->actions())
        if (A->text() == Caption)
            return A;
    return nullptr;
}

// A separator, or a button with a negative Tag, becomes "-", so the expected list also fixes the
// grouping. Widgets of other types and hidden buttons are skipped.
QStringList Buttons(QToolBar* Bar)
{
    QStringList L;
    for (QAction* A : Bar->actions())
        if (auto* B = dynamic_cast<TToolButton*>(Bar->widgetForAction(A)); B && B->IsVisible())
            L << (B->Style == tbsSeparator || B->Tag < 0 ? QStringLiteral("-") : B->text());
    return L;
}

class InvoiceList : public InvoiceTest {
public:
    bool SavedProjectItems = SysConfiguration.ModuleActiveProjectItems;
    void TearDown() override
    {
        SysConfiguration.ModuleActiveProjectItems = SavedProjectItems;
        // The hook refers to local variables of a test. Clearing it here also covers a test that
        // stopped early at an ASSERT.
        ShowInvoiceEditHook = nullptr;
        InvoiceTest::TearDown();
    }
};

TEST_P(InvoiceList, ToolbarButtonsAndTheirDropDownMenus)
{
    SysConfiguration.ModuleActiveProjectItems = true;
    const QString Open = SaveNew({{Currency(10), 1, 19}});
    const QString Paid = SaveNew({{Currency(20), 1, 19}});
    Exec(QStringLiteral("update invoices set date_payed = ? where invoice_nr = ?"), {VarFromDateTime(Clock), Paid});
    QToolBar Bar;
    Bar.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    TdzKLTreeInvoices Tree;
    Tree.SetToolbar(&Bar);
    Tree.SetOptions(TreeOptionBit(klopCreatePopupmenu));
    Tree.SetMasterClient_Nr(Client);
    Tree.Initialize();
    ASSERT_TRUE(Tree.Read(Open));
    EXPECT_EQ(Buttons(&Bar), (QStringList{"Filter nach Status", "-", "Als Bezahlt markieren", "Anzeigen", "-",
                                          "Liste drucken", "Bearbeiten", "Löschen", "Neue Rechnung"}));
    EXPECT_EQ(FindToolbarButton(&Bar, pmciMarkPayed)->toolTip(), QStringLiteral("Rechnung als \"bezahlt\" markieren"));
    // Marking paid follows the focused invoice.
    EXPECT_TRUE(FindToolbarButton(&Bar, pmciMarkPayed)->isEnabled());
    // Moving the focus to the paid invoice must disable the button at once, without a new Read.
    Tree.SetSelectedInvoice_Nr(Paid);
    EXPECT_FALSE(FindToolbarButton(&Bar, pmciMarkPayed)->isEnabled());

    // Without the editor there is no new invoice.
    EXPECT_FALSE(FindToolbarButton(&Bar, pmciNewOpenPopupmenu)->isEnabled());
    QString GotClient;
    // Both flags start as the opposite of what is expected, so a hook that is never called cannot
    // pass the checks.
    bool FromRange = false, FromItems = true;
    ShowInvoiceEditHook = [&](QWidget*, QString& Key, const QString& ClientNr, const QString&, bool Items_, bool Range) {
        GotClient = ClientNr;
        FromItems = Items_;
        FromRange = Range;
        // The hook plays the editor and hands back an existing invoice as if it had just been
        // created; the list must then select it.
        Key = Open;
        return true;
    };
    // The hook was set after the buttons were last updated, so their state is worked out again
    // before "Neue Rechnung" is used.
    Tree.DisplayStatus();
    // "Neue Rechnung" drops down its three ways to a new invoice.
    TToolButton* New = FindToolbarButton(&Bar, pmciNewOpenPopupmenu);
    New->click();
    ASSERT_TRUE(New->menu()->isVisible());
    EXPECT_EQ(Items(New->menu()), (QStringList{"&Neue Rechnung", "Neu aus offenen Projektleistungposten",
                                               "Neu aus Abrechnungszeitraum"}));
    New->click();
    // Triggering an action from code does not close its menu, so the menu is hidden by hand
    // afterwards.
    FindItem(New->menu(), QStringLiteral("Neu aus Abrechnungszeitraum"))->trigger();
    New->menu()->hide();
    EXPECT_EQ(GotClient, Client);
    EXPECT_TRUE(FromRange);
    EXPECT_FALSE(FromItems);
    EXPECT_EQ(Tree.SelectedInvoice_Nr(), Open);

    // The state filter: the current state ticked, a picked one filters and marks the button.
    int Changed = 0;
    Tree.OnFilterStatusChanged = [&](QObject*) { ++Changed; };
    TToolButton* Status = FindToolbarButton(&Bar, pmciFilterStatusOpenPopupmenu);
    Status->click();
    ASSERT_TRUE(Status->menu()->isVisible());
    EXPECT_EQ(Items(Status->menu()), (QStringList{"Alle anzeigen [x]", "Offene", "Fällige", "Bezahlte",
                                                  "Nicht gedruckte", "Gedruckte"}));
    FindItem(Status->menu(), QStringLiteral("Bezahlte"))->trigger();
    Status->menu()->hide();
    EXPECT_EQ(Tree.FilterInvoiceState, isPayed);
    EXPECT_EQ(Changed, 1);
    // Of the two invoices only the paid one passes the filter.
    EXPECT_EQ(Tree.Count(), 1);
    EXPECT_EQ(Status->ImageIndex, 110);
    // With icons only, the button shows no caption, so the menu carries it as a disabled first
    // entry.
    Bar.setToolButtonStyle(Qt::ToolButtonIconOnly);
    Status->click();
    const QList<QAction*> Acts = Status->menu()->actions();
    ASSERT_GE(Acts.size(), 3);
    EXPECT_EQ(Acts[0]->text(), QStringLiteral("Filter nach Status"));
    EXPECT_FALSE(Acts[0]->isEnabled());
    EXPECT_TRUE(FindItem(Status->menu(), QStringLiteral("Bezahlte"))->isChecked());
    Status->menu()->hide();

    // With a tool bar the context menu leaves the filter and the two new-from items to it.
    emit Tree.PopupMenu()->aboutToShow();
    EXPECT_EQ(FindItem(Tree.PopupMenu(), QStringLiteral("Filter nach Status")), nullptr);
    // The filter entry is missing altogether, while this item exists but is hidden; the two checks
    // differ for that reason.
    EXPECT_FALSE(FindItem(Tree.PopupMenu(), QStringLiteral("Neu aus Abrechnungszeitraum"))->isVisible());

    // Without the filter option its button and separator go; a read-only list has no editing buttons.
    Tree.OptionsExt = 0;
    Tree.SetReadOnly(true);
    // The bar is built anew, so that the changed options and the read-only state show in its
    // buttons.
    Tree.CreateToolbar();
    EXPECT_EQ(Buttons(&Bar), (QStringList{"Anzeigen", "-", "Liste drucken"}));
}

TEST_P(InvoiceList, XmlExportWritesExactlyTheListedInvoices)
{
    const QString A = SaveNew({{Currency(10), 1, 19}});
    const QString B = SaveNew({{Currency(20), 2, 19}});
    const QString Paid = SaveNew({{Currency(30), 1, 19}});
    Exec(QStringLiteral("update invoices set date_payed = ? where invoice_nr = ?"), {VarFromDateTime(Clock), Paid});
    TdzKLTreeInvoices Tree;
    Tree.SetMasterClient_Nr(Client);
    Tree.FilterInvoiceState = isUnpayed;
    ASSERT_TRUE(Tree.Read(QString()));
    // Keyed by invoice number, the maps compare equal whatever order the export writes the records
    // in.
    std::map<QString, double> Listed;
    for (const QString& K : {A, B})
        Listed[Tree.FindByNr(K)->invoicenumber] = Tree.FindByNr(K)->total.ToDouble();
    // Two invoices with the same number would fall together in the map and weaken the comparison
    // below.
    ASSERT_EQ(Listed.size(), 2u);

    QTemporaryDir Dir;
    QString File = Dir.filePath(QStringLiteral("rechnungen.xml"));
    Answer = mrYes;
    ASSERT_TRUE(Tree.ExportToFile(exXML, File));
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_EQ(Dialogs.back().Content, QStringLiteral("Wollen Sie wirklich die 2 angezeigten Rechnungen nach XML exportieren?"));

    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly)) << File.toStdString();
    QXmlStreamReader X(&F);
    std::map<QString, double> Written;
    QString Number, Client_, Current;
    double Total = 0;
    // The reader remembers the last opened element and assigns the text that follows to it. The
    // end of a "records" element completes one invoice, which is then put into Written.
    while (!X.atEnd()) {
        X.readNext();
        if (X.isStartElement())
            Current = X.name().toString();
        else if (X.isCharacters() && !X.isWhitespace()) {
            if (Current == QStringLiteral("INVOICENUMBER"))
                Number = X.text().toString();
            else if (Current.compare(QStringLiteral("TOTAL"), Qt::CaseInsensitive) == 0)
                Total = X.text().toString().replace(u',', u'.').toDouble();
            else if (Current == QStringLiteral("CLIENTNAME"))
                Client_ = X.text().toString();
        } else if (X.isEndElement() && X.name() == QStringLiteral("records")) {
            EXPECT_EQ(Client_, QStringLiteral("Muster GmbH"));
            Written[Number] = Total;
            // Number and total are reset, so a record lacking one of them cannot take over the
            // value of the one before.
            Number.clear();
            Total = 0;
        }
    }
    EXPECT_FALSE(X.hasError()) << X.errorString().toStdString();
    // Comparing the whole maps finds missing invoices and wrong totals, and also a paid one that
    // slipped past the filter.
    EXPECT_EQ(Written, Listed);

    // Declined, nothing is written.
    QFile::remove(File);
    // The first export's file was removed above, so a file found after the refusal could only come
    // from this second call.
    Answer = mrNo;
    EXPECT_FALSE(Tree.ExportToFile(exXML, File));
    EXPECT_FALSE(QFile::exists(File));
}

KL_INSTANTIATE_DB_TESTS(InvoiceList);

} // namespace
} // namespace kl::test
