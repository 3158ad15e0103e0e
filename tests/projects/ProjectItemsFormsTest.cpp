// The project items tree (grouping, status filter, totals, deleting), the
// catalogue list and the item dialog, through the real dialog layer.
#include "ItemsFixture.h"

#include "projects/FormCatalogItemEdit.h"
#include "projects/FormCatalogItems.h"
#include "projects/FormProjectItemEdit.h"
#include "projects/dzKLTreeProjectItems.h"

#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreesExt.h"

#include "base/dzDialogHook.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace kl;
using namespace kl::test;

namespace {

// Runs the item tree, the catalogue and the item and template dialogs against a real database and
// compares what they show with what the tables hold. ModalFormResponder stands in for the user:
// each test sets it before the call that opens a dialog, and its return value becomes the modal
// result. Answer holds the reply to message boxes, and Dialogs collects the boxes seen. Amounts
// are compared as raw Currency values with four decimals, so 0,35 is Raw(3500).
class ProjectItemsFormsTest : public ItemsTest {
public:
    // The hooks are globals and the lambdas put into them capture locals of a test by reference.
    // They are cleared here so that no later test can call into a finished one.
    void TearDown() override
    {
        ShowProjectItemEditHook = nullptr;
        ShowPrintDialogHook = nullptr;
        ModalFormResponder = nullptr;
        ItemsTest::TearDown();
    }
    // "caption" per node in tree order, indented by depth, with the totals of groups.
    static QStringList Outline(const TdzKLTreeProjectItems& T)
    {
        QStringList L;
        // Depth is the number of valid parents, so a root row gets no indent and an item in a
        // nested group gets four spaces. Columns 7 and 8 hold the purchase and the sale total,
        // which are appended for rows that are not items.
        T.ForEachNode([&](const QModelIndex& I) {
            const TProjectItemRec* R = T.Rec(I);
            int Depth = 0;
            for (QModelIndex P = I.parent(); P.isValid(); P = P.parent())
                ++Depth;
            QString S = QString(Depth * 2, QLatin1Char(' ')) + T.NodeText(I, 0).toString();
            if (R->Nodetype != ntProjectItem)
                S += QStringLiteral(" [") + T.NodeText(I, 7).toString() + QStringLiteral(" | ")
                    + T.NodeText(I, 8).toString() + QStringLiteral("]");
            L << S;
        });
        return L;
    }
    // Where is appended to an open "and" and may use the aliases pi and p. The result is scaled by
    // 10000 to the raw Currency unit and rounded, which removes the noise of the trip through
    // double: 155.00 becomes 1550000.
    Currency SqlSum(const QString& Where, const QVariantList& Params = {})
    {
        return Currency::FromRaw(qRound64(Value(QStringLiteral("select sum(pi.price_payable * pi.quantity) from projectitems pi, projects p "
                                                                "where pi.project_nr = p.project_nr and pi.storniert is null and ")
                                                     + Where, Params).toDouble() * 10000));
    }
};

} // namespace

TEST_P(ProjectItemsFormsTest, TreeGroupsInReadOrderFiltersAndTotals)
{
    const QString Early = MakeProject({.Name = QStringLiteral("Anlage"), .Parent = Main});
    // Setting storniert cancels the fixture's own item, so that the totals below come from the
    // items added here alone.
    Exec(QStringLiteral("update projectitems set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where projectitem_nr = ?"),
         {LiveItem});
    // The numbers are quantity, sale price and purchase price. Kabel gives 3 * 5 = 15,00 purchase
    // and 3 * 12 = 36,00 sale.
    AddItem(Early, QStringLiteral("Kabel"), true, 3, 12, 5, EncodeDate(2026, 3, 2));
    AddItem(Main, QStringLiteral("Beratung"), true, 2, 80, 40, EncodeDate(2026, 3, 3));
    // Not accountable: its purchase price of 20 counts, its sale price of 50 does not. With
    // Beratung the group has 2 * 40 + 20 = 100,00 purchase and 2 * 80 = 160,00 sale.
    AddItem(Main, QStringLiteral("Kulanz"), false, 1, 50, 20, EncodeDate(2026, 3, 4));
    const QString Billed = AddItem(Sub, QStringLiteral("Montage"), true, 4, 25, 10, EncodeDate(2026, 3, 5));
    // The invoice item is what makes Montage count as invoiced, and its itemdate is expected back
    // as date_accounted.
    Exec(QStringLiteral("insert into invoiceitems (invoiceitem_nr, invoice_nr, projectitem_nr, itemdate) values (?, ?, ?, ")
             + SQLDateTime(EncodeDate(2026, 4, 1)) + QStringLiteral(")"), {NewGUIDString(), NewGUIDString(), Billed});
    AddItem(Foreign, QStringLiteral("Fremd"), true, 1, 10, 10);

    TdzKLTreeProjectItems T;
    T.SetMasterProject_Nr(Main);
    ASSERT_TRUE(T.Read(QString()));
    // "Anlage" is read before the main project's rows and stands at the root;
    // "Teil" is read after them and nests under the main project.
    EXPECT_EQ(Outline(T), (QStringList{"Haupt » Anlage [15,00 € | 36,00 €]", "  Kabel", "Haupt [100,00 € | 160,00 €]",
                                       "  Beratung", "  Kulanz", "  Haupt » Teil [40,00 € | 100,00 €]", "    Montage",
                                       "Gesamtsumme: [155,00 € | 296,00 €]"}));
    // Count covers the four items and leaves out the group rows and the total row.
    EXPECT_EQ(T.Count(), 4);
    EXPECT_EQ(T.Rec(T.FindNode(Billed))->date_accounted, EncodeDate(2026, 4, 1));
    // The grand purchase total is the SQL sum of the listed rows.
    const TProjectItemRec* Sum = T.Rec(T.Model()->index(T.Model()->rowCount() - 1, 0));
    EXPECT_EQ(Sum->PricePayable, SqlSum(QStringLiteral("(p.parent_project_nr = ? or p.project_nr = ?)"), {Main, Main}));

    // Each case reads the tree again, because the filter takes effect in Read. Kulanz is found
    // under neither open nor invoiced, only under its own status and under all. The last case is
    // klpisAll, which leaves the filter open for the reads that follow.
    struct C { TdzKLTreeProjectItemsFilterStatus S; QStringList Items; };
    for (const C& c : {C{klpisOpen, {"Kabel", "Beratung"}}, C{klpisInvoiced, {"Montage"}},
                       C{klpisNotAccountable, {"Kulanz"}}, C{klpisAll, {"Kabel", "Beratung", "Kulanz", "Montage"}}}) {
        T.FilterStatus = c.S;
        ASSERT_TRUE(T.Read(QString()));
        QStringList Items;
        T.ForEachNode([&](const QModelIndex& I) {
            // Group rows and the total row have no key, so a non-empty NodeKey picks out the
            // items.
            if (!T.NodeKey(I).isEmpty())
                Items << T.Rec(I)->projectitemname;
        });
        EXPECT_EQ(Items, c.Items) << int(c.S);
    }

    // The client master lists the foreign project too.
    T.SetMasterProject_Nr(QString());
    // The project master is emptied first so that the client alone selects the rows: the four
    // items from before plus "Fremd" make five.
    T.SetMasterClient_Nr(NumberedGUID(1));
    ASSERT_TRUE(T.Read(QString()));
    EXPECT_EQ(T.Count(), 5);

    // Deleting the only item of a group removes the group; the last item clears the tree.
    T.SetMasterClient_Nr(QString());
    T.SetMasterProject_Nr(Sub);
    ASSERT_TRUE(T.Read(QString()));
    EXPECT_EQ(T.Count(), 1);
    Answer = mrYes;
    EXPECT_TRUE(T.DeleteByNr(Billed, true));
    EXPECT_EQ(T.Model()->rowCount(), 0);
    // Counts rows that are not cancelled, so the check holds whether deleting removes the row or
    // marks it as cancelled.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projectitems where projectitem_nr = ? and storniert is null"), {Billed}), 0);
    T.SetMasterProject_Nr(Early);
    ASSERT_TRUE(T.Read(QString()));
    T.SetMasterProject_Nr(Main);
    ASSERT_TRUE(T.Read(QString()));
    // The first child of the first root row. With Main as master that root is the "Anlage" group,
    // whose one item is Kabel; once it is deleted the group goes too and "Haupt" moves up to the
    // first row with its own totals unchanged.
    const QString Kabel = T.NodeKey(T.Model()->index(0, 0, T.Model()->index(0, 0)));
    ASSERT_FALSE(Kabel.isEmpty());
    EXPECT_TRUE(T.DeleteByNr(Kabel, false));
    EXPECT_EQ(Outline(T).first(), QStringLiteral("Haupt [100,00 € | 160,00 €]"));
}

TEST_P(ProjectItemsFormsTest, CatalogueKeepsChecksInOrderAndMatchesLiterally)
{
    // Inserts an active template directly into the table and returns its key. The names are chosen
    // in pairs that differ only where an SQL LIKE pattern would have a wildcard.
    auto AddTemplate = [&](const QString& Name, int Number) {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into catalogitems (catalogitem_nr, itemname, itemnumber, itemunit_nr, accountable, active, "
                            "price_payable, price_accountable, quantity) values (?, ?, ?, ?, 1, 1, 0, 0, 1)"),
             {Nr, Name, Number, NumberedGUID(1)});
        return Nr;
    };
    const QString Percent = AddTemplate(QStringLiteral("Rabatt 50%"), 501);
    const QString Plain = AddTemplate(QStringLiteral("Rabatt 500"), 502);
    const QString Under = AddTemplate(QStringLiteral("a_b Zuschlag"), 77);
    const QString Near = AddTemplate(QStringLiteral("axb Zuschlag"), 78);
    auto Listed = [](const TfrmCatalogItems& F) {
        QStringList L;
        for (int i = 0; i < F.vtvCatalogitems->topLevelItemCount(); ++i)
            L << F.vtvCatalogitems->topLevelItem(i)->text(0);
        return L;
    };
    // Both modes, selecting and editing, have to leave out the two reserved templates and still
    // list an ordinary one.
    for (bool Select : {true, false}) {
        TfrmCatalogItems F(nullptr, Select);
        F.ReadItems(QString());
        EXPECT_FALSE(Listed(F).contains(QStringLiteral("ABRECHNUNGSZEITRAUM")));
        EXPECT_FALSE(Listed(F).contains(QStringLiteral("PROJEKTPAUSCHALPREIS")));
        EXPECT_TRUE(Listed(F).contains(QStringLiteral("Fahrtkosten")));
    }
    TfrmCatalogItems F(nullptr, true);
    struct S { const char* Text; QStringList Names; };
    // Taken as a LIKE pattern, "50%" would also find "Rabatt 500", and "a_b" would also find "axb
    // Zuschlag", because % stands for any run of characters and _ for any single one. "78" occurs
    // in no name here and has to match the item number.
    for (const S& s : {S{"50%", {"Rabatt 50%"}}, S{"a_b", {"a_b Zuschlag"}}, S{"78", {"axb Zuschlag"}}}) {
        F.edSearch->setText(QString::fromUtf8(s.Text));
        F.ReadItems(QString());
        EXPECT_EQ(Listed(F), s.Names) << s.Text;
    }
    // Checked across searches, returned in the order of checking.
    F.edSearch->setText(QStringLiteral("Zuschlag"));
    F.ReadItems(QString());
    // The rows are checked against their list order on purpose: row 1 of the Rabatt list before
    // row 0. A result collected from the list at the end would give Percent before Plain and would
    // lose Near, which is no longer listed.
    F.vtvCatalogitems->topLevelItem(1)->setCheckState(0, Qt::Checked); // axb
    F.edSearch->setText(QStringLiteral("Rabatt"));
    F.ReadItems(QString());
    F.vtvCatalogitems->topLevelItem(1)->setCheckState(0, Qt::Checked); // 500
    F.vtvCatalogitems->topLevelItem(0)->setCheckState(0, Qt::Checked); // 50%
    EXPECT_EQ(F.slGUIDS, (QStringList{Near, Plain, Percent}));
    // Two is the number of rows checked in the list now shown, while slGUIDS holds three keys
    // including the one from the earlier search.
    EXPECT_EQ(F.lbCount->text(), QStringLiteral("Gewählte Leistungen: 2"));
    // ReadItems builds the rows anew, so the check mark of axb can only come back from the keys
    // kept in slGUIDS.
    F.edSearch->setText(QStringLiteral("Zuschlag"));
    F.ReadItems(QString());
    EXPECT_EQ(F.vtvCatalogitems->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(F.vtvCatalogitems->topLevelItem(0)->checkState(0), Qt::Unchecked);
    Q_UNUSED(Under);

    // Through the dialog layer: OK hands back the checked keys.
    ModalFormResponder = [&](QDialog& D) {
        auto& C = static_cast<TfrmCatalogItems&>(D);
        C.vtvCatalogitems->topLevelItem(0)->setCheckState(0, Qt::Checked);
        C.btnOk->click();
        return C.result();
    };
    QString Keys;
    // The search text "50%" is handed to the dialog and leaves one row, which is why the responder
    // can check row 0 without looking at it. A single checked key comes back without a separator.
    ASSERT_TRUE(ShowCatalogItems(nullptr, Keys, QStringLiteral("50%"), true));
    EXPECT_EQ(Keys, Percent);
    // Edit mode never answers true.
    ModalFormResponder = [](QDialog&) { return int(mrCancel); };
    EXPECT_FALSE(ShowCatalogItems(nullptr, Keys, QString(), false));
}

TEST_P(ProjectItemsFormsTest, DialogFillsFromTheFlatPriceTemplateAndKeepsAnOverwrittenTemplatesKey)
{
    // The flat price belongs to the project and not to the template, so it has to be stored before
    // the dialog opens. Main gets one here, Sub does not, and the second half of the test relies
    // on that.
    Exec(QStringLiteral("update projects set flatrateprice = ? where project_nr = ?"), {Money(1500), Main});
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TFrmProjectItemEdit&>(D);
        F.cbCatalogItem->SetGUID_Nr(QString::fromLatin1(projectitems::FlatPriceTemplate));
        // The test calls TemplateChosen itself after setting the key; this is the step that fills
        // the price field read in the next line.
        F.TemplateChosen();
        EXPECT_EQ(F.edEinzelpreisVK->text(), QStringLiteral("1500,00"));
        F.btnOk->click();
        return F.result();
    };
    ASSERT_TRUE(ShowProjectItemEdit(nullptr, QString(), Main));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projectitems where project_nr = ? and price_accountable = 1500 "
                                 "and catalogitem_nr = ? and user_nr = ?"),
                  {Main, QString::fromLatin1(projectitems::FlatPriceTemplate), NumberedGUID(1)}), 1);

    // Without a flat price the sale price is 0, and OK asks for one.
    Dialogs.clear();
    Answer = mrOk;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TFrmProjectItemEdit&>(D);
        F.cbCatalogItem->SetGUID_Nr(QString::fromLatin1(projectitems::FlatPriceTemplate));
        F.TemplateChosen();
        F.btnOk->click();
        // A refused OK leaves the dialog open, and its result then says nothing about the click.
        // Still being visible is therefore answered with cancel.
        return F.isVisible() ? int(mrCancel) : F.result();
    };
    EXPECT_FALSE(ShowProjectItemEdit(nullptr, QString(), Sub));
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_EQ(Dialogs.back().Instruction, QStringLiteral("Eingabeprüfung"));

    // Saved as a template of an existing name: that template keeps its key.
    const QString Fahrt = Value(QStringLiteral("select catalogitem_nr from catalogitems where itemname = 'Fahrtkosten'")).toString();
    // Yes is the reply to the question raised when a template of the same name is already there.
    Answer = mrYes;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TFrmProjectItemEdit&>(D);
        F.cbCatalogItem->SetGUID_Nr(Fahrt);
        F.TemplateChosen();
        // The price and quantity are changed after TemplateChosen, since choosing a template fills
        // the fields. The template must then hold the new price, 0,35 or raw 3500, under its old
        // key, and the new item must point to that same key.
        F.edEinzelpreisVK->setText(QStringLiteral("0,35"));
        F.edMenge->setValue(120);
        F.chkbxAddToCatalog->setChecked(true);
        F.btnOk->click();
        return F.result();
    };
    ASSERT_TRUE(ShowProjectItemEdit(nullptr, QString(), Main));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from catalogitems where itemname = 'Fahrtkosten'")), 1);
    EXPECT_EQ(MoneyOf(QStringLiteral("select price_accountable from catalogitems where catalogitem_nr = ?"), {Fahrt}),
              Raw(3500));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projectitems where catalogitem_nr = ? and quantity = 120"), {Fahrt}), 1);

    // Saved as a template of a new name: the next number, not the 0 of "Freie Leistung".
    const int Next = Int(QStringLiteral("select max(itemnumber) from catalogitems where storniert is null")) + 1;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TFrmProjectItemEdit&>(D);
        F.cbCatalogItem->SetGUID_Nr(Fahrt);
        F.TemplateChosen();
        // Only the name differs from the chosen template. The new name is what leads to a new
        // template with a number of its own instead of an overwritten "Fahrtkosten".
        F.edItemname->setText(QStringLiteral("Fahrtkosten Ausland"));
        F.chkbxAddToCatalog->setChecked(true);
        F.btnOk->click();
        return F.result();
    };
    ASSERT_TRUE(ShowProjectItemEdit(nullptr, QString(), Main));
    EXPECT_EQ(Int(QStringLiteral("select itemnumber from catalogitems where itemname = 'Fahrtkosten Ausland'")), Next);
    EXPECT_GT(Next, 0);
}

// The time-stamp list's billing command opens the dialog for its period,
// user and client; the saved item binds exactly the stamps it listed.
TEST_P(ProjectItemsFormsTest, BillingFromTheTimestampListBindsTheListedStamps)
{
    // Puts the real item dialog behind the billing command; TearDown takes the hook away again.
    InstallProjectItemEdit();
    SysConfiguration.ModuleActiveProjectItems = true;
    TdzKLTreeTimestampsExt Times;
    Times.SetDisplayDataWithoutMaster(true);
    Times.SetMasterParent_Project_Nr(Main);
    Times.FilterUser_Nr = User;
    Times.FilterDateFrom = EncodeDate(2026, 3, 1);
    Times.FilterDateTill = EncodeDate(2026, 3, 31);
    // The date filter is a value derived from the two bounds, so it is computed after both are set
    // and before Read.
    Times.SetFilterDate(TdzKLTreeTimestamps::CalcFilterDate(Times.FilterDateFrom, Times.FilterDateTill));
    Times.FilterStatus = klfstsNotAccounted;
    ASSERT_TRUE(Times.Read(QString()));
    QStringList Listed;
    // Translates the listed keys back into the letters of the fixture's Stamp map. Rows of other
    // node types are skipped, and the letters are sorted so that they can be compared with what
    // Linked returns.
    Times.ForEachNode([&](const QModelIndex& I) {
        if (const TTimestampRec* R = Times.Rec(I); R && R->nodetype == nttsTimestamp)
            for (const auto& [Name, Nr] : Stamp)
                if (Nr == R->times_nr)
                    Listed << Name;
    });
    Listed.sort();
    QString Seen;
    Answer = mrYes; // mark them billed
    // Seen keeps what the dialog was opened with, so the comparison can wait until the command has
    // returned. The price of 286,67 must already be there before anything is clicked.
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TFrmProjectItemEdit&>(D);
        Seen = F.cbProject->project_nr() + QLatin1Char('|') + F.cbUser->user_nr() + QLatin1Char('|')
            + DateToStr(F.edDaterange_start->Date()) + QLatin1Char('|') + DateToStr(F.edDaterange_end->Date());
        EXPECT_TRUE(F.paDaterange->isVisible());
        EXPECT_EQ(F.edEinzelpreisVK->text(), QStringLiteral("286,67"));
        F.btnOk->click();
        return F.result();
    };
    // Only stamp A is selected, yet the command bills the whole listed period: four stamps with
    // 190 minutes together.
    Times.SetSelectedTimes_Nr(Stamp["A"]);
    Times.ExecutePopupmenuCommand(pmctsInvoice, QString(), QString());
    EXPECT_EQ(Seen, Main + QStringLiteral("|") + User + QStringLiteral("|01.03.2026|31.03.2026"));
    const QString Item = Value(QStringLiteral("select projectitem_nr from projectitems where catalogitem_nr = ? and storniert is null"),
                               {QString::fromLatin1(projectitems::TimestampTemplate)}).toString();
    ASSERT_FALSE(Item.isEmpty());
    EXPECT_EQ(Linked(Item), Listed);
    EXPECT_EQ(Names(Listed), QStringLiteral("A,B,D,H"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where projectitem_nr = ? and state = 2"), {Item}), 4);
    EXPECT_EQ(Int(QStringLiteral("select daterange_minutesneeded from projectitems where projectitem_nr = ?"), {Item}), 190);
    SysConfiguration.ModuleActiveProjectItems = false;
}

// Multiple entry: the checked templates become items of the master
// project (whole quantities, no user); the printed list shows names,
// quantities, the date-range hours and the totals the tree shows.
TEST_P(ProjectItemsFormsTest, MultipleEntryAndThePrintedList)
{
    // Cancelling the fixture's item does two things: the tree of Main starts empty, so that Count
    // is 2 after the entry, and the stamp bound to that item becomes free for the date-range item
    // further down.
    Exec(QStringLiteral("update projectitems set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where projectitem_nr = ?"),
         {LiveItem});
    const QString Fahrt = Value(QStringLiteral("select catalogitem_nr from catalogitems where itemname = 'Fahrtkosten'")).toString();
    const QString Tag = QStringLiteral("{DEF3E035-482C-4034-96F0-DE760BCCAC6D}");
    // The quantity of 2.6 is there to show the rounding: the new item must have 3. The prices are
    // set so that the totals do not depend on what the templates held before.
    Exec(QStringLiteral("update catalogitems set quantity = 2.6, price_accountable = ?, price_payable = ? where catalogitem_nr = ?"),
         {Money(30), Money(12), Fahrt});
    Exec(QStringLiteral("update catalogitems set price_accountable = ?, price_payable = ? where catalogitem_nr = ?"),
         {Money(640), Money(300), Tag});
    TdzKLTreeProjectItems T;
    T.SetMasterProject_Nr(Main);
    ASSERT_TRUE(T.Read(QString()));
    int OptionsShown = 0;
    // One responder serves two kinds of dialog. The report options are recognised by their object
    // name and accepted, the catalogue by its type; a dynamic_cast is used because the type is not
    // known beforehand, and anything else is cancelled.
    ModalFormResponder = [&](QDialog& D) {
        if (D.objectName() == QStringLiteral("frmReportOptions")) {
            ++OptionsShown;
            return int(mrOk);
        }
        auto* C = dynamic_cast<TfrmCatalogItems*>(&D);
        if (!C)
            return int(mrCancel);
        for (int i = 0; i < C->vtvCatalogitems->topLevelItemCount(); ++i) {
            QTreeWidgetItem* I = C->vtvCatalogitems->topLevelItem(i);
            if (I->text(0) == QStringLiteral("Tagessatz") || I->text(0) == QStringLiteral("Fahrtkosten"))
                I->setCheckState(0, Qt::Checked);
        }
        C->btnOk->click();
        return C->result();
    };
    QString Key;
    ASSERT_TRUE(T.ExecuteActionNewFromCatalog(Key));
    EXPECT_EQ(T.Count(), 2);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projectitems where project_nr = ? and catalogitem_nr = ? and quantity = 3 "
                                 "and user_nr = ?"), {Main, Fahrt, NumberedGUID(1)}), 1);

    // A date-range item of March beside them (G is free: its item was cancelled).
    TDateRangeStamps S;
    S.Project_nr = Main;
    S.DateFrom = EncodeDate(2026, 3, 1);
    S.DateTill = EncodeDate(2026, 3, 31);
    TDateRangePrices P;
    // The figures are calculated for the same project and period that S passes to SaveProjectItem
    // below, so the row and the stamps it links agree.
    ASSERT_TRUE(CalcDateRangePrices(S, P));
    TProjectItemRow R;
    R.projectitem_nr = NewGUIDString();
    R.project_nr = Main;
    R.catalogitem_nr = QString::fromLatin1(projectitems::TimestampTemplate);
    R.itemunit_nr = QString::fromLatin1(projectitems::HoursUnit);
    R.itemdate = DateOf(Clock);
    R.projectitemname = DateRangeItemName(S.DateFrom, S.DateTill, QStringLiteral("Haupt"));
    R.price_accountable = P.SaleTotal;
    R.price_payable = P.PurchaseTotal;
    R.daterange_minutesneeded = P.SaleMinutes;
    ASSERT_TRUE(SaveProjectItem(R, true, &S, false));
    // The item was saved past the tree, which has to read again before it can print it.
    ASSERT_TRUE(T.Read(QString()));

    const QString PdfToText = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Skipping ends the test at once, so it stands after the database checks, which need no
    // external tool.
    if (PdfToText.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils, scripts/deps) is not installed";
    QTemporaryDir Dir;
    QString Text;
    // Takes the place of the print dialog: the finished report is written to a PDF in the
    // temporary directory and turned back into text. The directory and Text have to outlive the
    // print call below.
    ShowPrintDialogHook = [&](QWidget*, TfrxReport* Report, const QString&, const QString&, const QString&, bool) {
        return ReportToPdfText(*Report, Dir.filePath(QStringLiteral("items.pdf")), PdfToText, Text);
    };
    ASSERT_TRUE(T.CheckEnabled(pmcpiPrint, QString()));
    ASSERT_TRUE(T.ExecuteActionPrint(QString()));
    EXPECT_EQ(OptionsShown, 1);
    const TProjectItemRec* Sum = T.Rec(T.Model()->index(T.Model()->rowCount() - 1, 0));
    ASSERT_NE(Sum, nullptr);
    // "5,17 Std." is 310 minutes, since 310 / 60 = 5.1667. "3,00" is the rounded quantity of
    // Fahrtkosten. The last two texts are read from the tree's total row and not written out, so
    // the printout is held to whatever the tree shows.
    for (const QString& Want : {QStringLiteral("Projektleistungen"), QStringLiteral("Fahrtkosten"), QStringLiteral("Tagessatz"),
                                QStringLiteral("01.03.2026 - 31.03.2026 | Haupt"), QStringLiteral("5,17 Std."),
                                QStringLiteral("3,00"), T.NodeText(T.Model()->index(T.Model()->rowCount() - 1, 0), 7).toString(),
                                T.NodeText(T.Model()->index(T.Model()->rowCount() - 1, 0), 8).toString()})
        EXPECT_TRUE(Text.contains(Want)) << Want.toStdString() << "\n" << Text.toStdString();
}

TEST_P(ProjectItemsFormsTest, TemplateDialogSavesExactAmountsAndACancelledNewOneKeepsItsKey)
{
    // Even when cancelled, the dialog hands back the key it made for the new template, but no row
    // with that key may exist.
    ModalFormResponder = [](QDialog&) { return int(mrCancel); };
    QString Key;
    EXPECT_FALSE(ShowCatalogItemEdit(Key));
    EXPECT_TRUE(IsGUID(Key));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from catalogitems where catalogitem_nr = ?"), {Key}), 0);

    // Not the number 0 of "Freie Leistung": the next one.
    const int Next = Int(QStringLiteral("select max(itemnumber) from catalogitems where storniert is null")) + 1;
    ModalFormResponder = [Next](QDialog& D) {
        auto& F = static_cast<TFrmCatalogItemEdit&>(D);
        EXPECT_EQ(F.edItemname->text(), QStringLiteral("Neue Leistungsvorlage"));
        EXPECT_EQ(F.edItemnumber->value(), Next);
        EXPECT_GT(F.edItemnumber->value(), 0);
        // The blanks around the name must be gone in the stored row.
        F.edItemname->setText(QStringLiteral("  Wartung  "));
        // German notation with a point for thousands and a comma for decimals. All four decimals
        // must survive: 33,3333 is stored as raw 333333 and 1.234,565 as raw 12345650, neither
        // rounded to cents.
        F.edEinzelpreisEK->setText(QStringLiteral("33,3333"));
        F.edEinzelpreisVK->setText(QStringLiteral("1.234,565"));
        F.btnOk->click();
        return F.result();
    };
    Key.clear();
    ASSERT_TRUE(ShowCatalogItemEdit(Key));
    EXPECT_EQ(Value(QStringLiteral("select itemname from catalogitems where catalogitem_nr = ?"), {Key}).toString(),
              QStringLiteral("Wartung"));
    EXPECT_EQ(MoneyOf(QStringLiteral("select price_payable from catalogitems where catalogitem_nr = ?"), {Key}), Raw(333333));
    EXPECT_EQ(MoneyOf(QStringLiteral("select price_accountable from catalogitems where catalogitem_nr = ?"), {Key}),
              Raw(12345650));
    // Without a right the dialog does not open.
    CurrentUserIsAdmin = false;
    UserRights.Clear();
    bool Opened = false;
    ModalFormResponder = [&](QDialog&) { Opened = true; return int(mrOk); };
    EXPECT_FALSE(ShowCatalogItemEdit(Key));
    EXPECT_FALSE(Opened);
    CurrentUserIsAdmin = true;
}

// A price, quantity or sum beyond what the money columns hold is refused
// with its reason in the catalogue and in the item dialog.
TEST_P(ProjectItemsFormsTest, AmountsBeyondTheMoneyLimitAreRefusedByBothDialogs)
{
    Answer = mrOk;
    const int Templates = Int(QStringLiteral("select count(*) from catalogitems"));
    const int Items = Int(QStringLiteral("select count(*) from projectitems"));
    struct Case { const char* EK; const char* VK; double Quantity; };
    // Each case goes too far in a different field: the first pairs a quantity of 1e9 with prices
    // that are modest by themselves, giving a sum of 999,999,990,000,000; the second has a huge
    // purchase price, the third a huge sale price.
    const Case Cases[] = {{"1", "999999,99", 1e9}, {"100000000000", "1", 1}, {"1", "123456789012", 1}};
    // Searches all boxes seen since the last clear. Dialogs is emptied before each attempt, as
    // otherwise the message of one case would satisfy the next.
    auto Refused = [this](const char* Why) {
        EXPECT_TRUE(std::any_of(Dialogs.begin(), Dialogs.end(),
                                [](const TSeenDialog& S) { return S.Content == MoneyOutOfRangeText; })) << Why;
    };
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TFrmCatalogItemEdit&>(D);
        F.edItemname->setText(QStringLiteral("Riesig"));
        for (const Case& C : Cases) {
            F.edEinzelpreisEK->setText(QString::fromLatin1(C.EK));
            F.edEinzelpreisVK->setText(QString::fromLatin1(C.VK));
            F.edMenge->setValue(C.Quantity);
            Dialogs.clear();
            // Calls the handler directly instead of clicking, because its return value tells
            // whether the input was accepted. The dialog stays usable after a refusal, so one
            // opening serves all cases.
            EXPECT_FALSE(F.btnOkClick()) << C.VK;
            Refused(C.VK);
        }
        return int(mrCancel);
    };
    QString Key;
    EXPECT_FALSE(ShowCatalogItemEdit(Key));
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TFrmProjectItemEdit&>(D);
        F.edItemname->setText(QStringLiteral("Riesig"));
        for (const Case& C : Cases) {
            F.edEinzelpreisEK->setText(QString::fromLatin1(C.EK));
            F.edEinzelpreisVK->setText(QString::fromLatin1(C.VK));
            F.edMenge->setValue(C.Quantity);
            // The item dialog gets an extra UpdateControls, so its sums follow the fields just set
            // from code.
            F.UpdateControls();
            Dialogs.clear();
            EXPECT_FALSE(F.btnOkClick()) << C.VK;
            Refused(C.VK);
        }
        return int(mrCancel);
    };
    EXPECT_FALSE(ShowProjectItemEdit(nullptr, QString(), Main, QString(), QString(), 0, 0, 0, false));
    // The counts taken at the start must be unchanged, which shows that no refused attempt left a
    // row behind.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from catalogitems")), Templates);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projectitems")), Items);
}

TEST_P(ProjectItemsFormsTest, APeriodFromTheMenuChangesTheListButNotThePrices)
{
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TFrmProjectItemEdit&>(D);
        const QString Before = F.edEinzelpreisVK->text();
        // Opened without dates, the dialog counts March and April alike: 286,67 for A, B, D and H
        // plus 75,00 for C make 361,67.
        EXPECT_EQ(Before, QStringLiteral("361,67")); // every open stamp of the family
        F.ApplyPeriodMenu(6);                        // "Letzter Monat": May 2026
        EXPECT_EQ(F.edDaterange_start->Date(), EncodeDate(2026, 5, 1));
        EXPECT_EQ(F.edDaterange_end->Date(), EncodeDate(2026, 5, 31));
        EXPECT_EQ(F.edEinzelpreisVK->text(), Before);
        // Only this step recalculates. No open stamp of the family lies in May, so the price falls
        // to 0,00.
        F.btnDaterange_calcClick();
        EXPECT_EQ(F.edEinzelpreisVK->text(), QStringLiteral("0,00"));
        return int(mrCancel);
    };
    EXPECT_FALSE(ShowProjectItemEdit(nullptr, QString(), Main, QString(), QString(), 0, 0, 0, true));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projectitems where catalogitem_nr = ?"),
                  {QString::fromLatin1(projectitems::TimestampTemplate)}), 0);
}

TEST_P(ProjectItemsFormsTest, TheCatalogueKeepsItsColumnsUnderItsTreeKeyAndItsHeaderHidesThem)
{
    {
        TfrmCatalogItems F(nullptr, true);
        F.ReadItems(QString());
        F.show();
        QHeaderView* H = F.vtvCatalogitems->header();
        EXPECT_EQ(H->contextMenuPolicy(), Qt::CustomContextMenu);
        // Emits the signal in place of a right click. The handler makes the menu as a child of the
        // header, which is how the next line finds it.
        emit H->customContextMenuRequested(QPoint(4, 4));
        auto* Menu = H->findChild<QMenu*>(QStringLiteral("HeaderPopupMenu"));
        ASSERT_TRUE(Menu);
        ASSERT_EQ(Menu->actions().size(), 6);
        EXPECT_EQ(Menu->actions().last()->text(), QStringLiteral("Kommentar"));
        // "Kommentar" is the last of the six entries and belongs to section 6. Clearing its check
        // mark is what hides the column.
        Menu->actions().last()->setChecked(false);
        Menu->close();
        EXPECT_TRUE(H->isSectionHidden(6));
        F.hide();
    }
    // The default passed here is true, so false proves that a value was really written under this
    // key.
    EXPECT_FALSE(ReadUserParam(QStringLiteral("TreeOptions_{40531E05-18F9-4AD3-A52E-3EE586B3495E}"),
                               QStringLiteral("ColVisible6"), true).toBool());
    // Opened in the other mode, which shows that selecting and editing share one column layout.
    // Section 5 is checked as well, so that hiding everything would not pass.
    TfrmCatalogItems Again(nullptr, false);
    EXPECT_TRUE(Again.vtvCatalogitems->header()->isSectionHidden(6));
    EXPECT_FALSE(Again.vtvCatalogitems->header()->isSectionHidden(5));
}

// Another user bills a stamp of the period between "Berechnen" and OK: the
// item is not stored with the old figures; the dialog counts again, and the
// item saved then bills exactly the stamps it links.
TEST_P(ProjectItemsFormsTest, ADateRangeItemStoresTheFiguresOfExactlyTheStampsItLinks)
{
    // Yes to marking the stamps billed, OK to the message.
    const auto Recorder = DialogResponder;
    DialogResponder = [&](TdzTaskDialog& D, const QString& Key) {
        Answer = D.Content.contains(QStringLiteral("markiert werden")) ? int(mrYes) : int(mrOk);
        return Recorder(D, Key);
    };
    int Oks = 0;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TFrmProjectItemEdit&>(D);
        EXPECT_EQ(F.edSummeVK->text(), QStringLiteral("286,67")); // A, B, D and H: 190 minutes
        // Runs while the dialog is open and has already counted D. Binding D to another item makes
        // the figures on screen stale.
        Exec(QStringLiteral("update times set projectitem_nr = ? where times_nr = ?"), {LiveItem, Stamp["D"]});
        Dialogs.clear();
        // The first OK must store nothing and show the message; the dialog counts again within the
        // same call.
        EXPECT_FALSE(F.btnOkClick());
        ++Oks;
        EXPECT_TRUE(std::any_of(Dialogs.begin(), Dialogs.end(),
                                [](const TSeenDialog& S) { return S.Content == DateRangeStampsChangedText; }));
        EXPECT_EQ(Int(QStringLiteral("select count(*) from projectitems where catalogitem_nr = ?"),
                      {QString::fromLatin1(projectitems::TimestampTemplate)}), 0);
        // The update above gives D an item but no new state, and the refused OK must not have
        // marked A, B or H either.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from times where state = 2")), 1);
        // D accounted for 90 minutes and 120,00: 190 - 90 = 100 minutes and 286,67 - 120,00 =
        // 166,67.
        EXPECT_EQ(F.edSummeVK->text(), QStringLiteral("166,67")); // A, B and H: 100 minutes
        EXPECT_EQ(F.SummeMinuten_vk, 100);
        // The second OK finds figures and stamps in agreement and may save. Since the handler is
        // called directly, the lambda itself returns the modal result.
        if (!F.btnOkClick())
            return int(mrCancel);
        ++Oks;
        return int(mrOk);
    };
    EXPECT_TRUE(ShowProjectItemEdit(nullptr, QString(), Main, QString(), QString(), 0, EncodeDate(2026, 3, 1),
                                    EncodeDate(2026, 3, 31), true));
    EXPECT_EQ(Oks, 2);
    const QString Item = Value(QStringLiteral("select projectitem_nr from projectitems where catalogitem_nr = ? and storniert is null"),
                               {QString::fromLatin1(projectitems::TimestampTemplate)}).toString();
    EXPECT_EQ(Names(Linked(Item)), QStringLiteral("A,B,H"));
    EXPECT_EQ(Int(QStringLiteral("select daterange_minutesneeded from projectitems where projectitem_nr = ?"), {Item}), 100);
    EXPECT_EQ(MoneyOf(QStringLiteral("select price_accountable from projectitems where projectitem_nr = ?"), {Item}),
              Raw(1666700));
    EXPECT_EQ(Linked(LiveItem), (QStringList{QStringLiteral("D"), QStringLiteral("G")}));
    // The wrapper refers to locals of this test, so the old responder must be back before the test
    // ends. The checks above are EXPECTs, which do not return early; an ASSERT that failed there
    // would skip this line.
    DialogResponder = Recorder;

    // Saved without a dialog, the row takes the figures of the stamps it links.
    TDateRangeStamps S;
    S.Project_nr = Main;
    S.DateFrom = EncodeDate(2026, 4, 1);
    TProjectItemRow R;
    R.projectitem_nr = NewGUIDString();
    R.project_nr = Main;
    R.catalogitem_nr = QString::fromLatin1(projectitems::TimestampTemplate);
    R.itemdate = DateOf(Clock);
    // The 999s are deliberately wrong. SaveProjectItem has to replace them with the figures of C,
    // 45 minutes and 75,00, or raw 750000.
    R.daterange_minutesneeded = 999;
    R.price_accountable = Currency(999);
    ASSERT_TRUE(SaveProjectItem(R, true, &S, false));
    EXPECT_EQ(Names(Linked(R.projectitem_nr)), QStringLiteral("C"));
    EXPECT_EQ(Int(QStringLiteral("select daterange_minutesneeded from projectitems where projectitem_nr = ?"),
                  {R.projectitem_nr}), 45);
    EXPECT_EQ(MoneyOf(QStringLiteral("select price_accountable from projectitems where projectitem_nr = ?"),
                      {R.projectitem_nr}), Raw(750000));
}

// The TEST_P bodies above run only through this instantiation, which supplies their parameter.
KL_INSTANTIATE_DB_TESTS(ProjectItemsFormsTest);
