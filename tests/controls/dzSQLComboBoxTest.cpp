/*
 * Tests combo boxes that fill themselves from an SQL query, a box that remembers entered texts,
 * and the letter keys of TdzComboBoxEx. The SQL tests run against each instantiated database kind:
 * the fixture connects, publishes the connection in globals and withdraws it afterwards, and Units
 * reads the rows the box is compared with. The MRU tests need no database; they keep their lists
 * in a TStringList of parameters, send real focus and key events through MRUWindow and read the
 * outcome back with Stored.
 */
#include "controls/dzKLSQLComboBox.h"
#include "controls/dzMRUComboBox.h"
#include "controls/dzSQLComboBox.h"

#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "controls/FormKLIcons.h"
#include "controls/dzDialogsExt.h"
#include "support/CoreFixtures.h"

#include "ado/ADODB.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

using namespace kl;
using namespace kl::test;

namespace {

// One patched database per kind for the suite.
class SQLComboBoxTest : public testing::TestWithParam<TestDbKind> {
protected:
    // Static because gtest creates a new fixture object for each test, while a patched database is
    // to be used again by the next one.
    static std::map<TestDbKind, std::unique_ptr<TestDatabase>> Patched;
    std::unique_ptr<TADOConnection> Conn;
    DialogRecorder Dialogs;

    // Releases the databases at the end of the suite instead of at program exit, when static
    // objects are destroyed.
    static void TearDownTestSuite() { Patched.clear(); }
    void SetUp() override
    {
        KL_REQUIRE_DB(GetParam());
        // operator[] creates an empty pointer the first time a kind is asked for. The reference
        // lets EnsurePatchedDatabase put the database straight into the map.
        auto& Db = Patched[GetParam()];
        ASSERT_TRUE(EnsurePatchedDatabase(Db, GetParam()));
        Conn = Db->Connect();
        // The tests hand no connection to OpenSQL or to the boxes; these globals say which one is
        // in use. MainConnection does not own it, Conn does.
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    }
    void TearDown() override
    {
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(Dialogs.Requests.empty()) << Dialogs.Requests.front().Content.toStdString();
        // Cleared before Conn is released, so that the global does not point to a destroyed
        // connection.
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        Conn.reset();
    }
    // The item units in name order: key and name.
    std::vector<std::pair<QString, QString>> Units()
    {
        // Same SQL as in Prepare, so entry i here belongs to data row i of a box filled there. An
        // empty row at the top of the box shifts its items by one.
        std::vector<std::pair<QString, QString>> R;
        auto D = OpenSQL(QStringLiteral("select itemunit_nr, itemunitname from itemunits order by itemunitname"), true);
        for (D->First(); !D->Eof(); D->Next())
            R.emplace_back(D->FieldByName("itemunit_nr")->AsString(), D->FieldByName("itemunitname")->AsString());
        return R;
    }
    // Sets the query and the two column names but does not open the box, so a test can set further
    // properties first.
    static void Prepare(TdzKLSQLComboBox& C)
    {
        C.SetSQLText(QStringLiteral("select itemunit_nr, itemunitname from itemunits order by itemunitname"));
        C.DisplayFieldname = QStringLiteral("itemunitname");
        C.Keyfieldname = QStringLiteral("itemunit_nr");
    }
};
std::map<TestDbKind, std::unique_ptr<TestDatabase>> SQLComboBoxTest::Patched;

} // namespace

TEST_P(SQLComboBoxTest, FilledFromTheItemUnits)
{
    const auto U = Units();
    // The test selects U[2] below, so fewer than three units would read past the end.
    ASSERT_GE(U.size(), 3u);
    TdzKLSQLComboBox C;
    Prepare(C);
    EXPECT_FALSE(C.Active());
    C.Open();
    EXPECT_TRUE(C.Active());
    ASSERT_EQ(C.count(), int(U.size()));
    for (int i = 0; i < C.count(); ++i) {
        EXPECT_EQ(C.itemText(i), U[size_t(i)].second);
        ASSERT_NE(C.ItemRecord(i), nullptr);
        EXPECT_EQ(C.ItemRecord(i)->GUID_NR, U[size_t(i)].first);
        // The query has no icon column, hence no image.
        EXPECT_EQ(C.ItemImageIndex(i), -1);
    }
    // Without an EmptyText, opening selects nothing and the key is empty.
    EXPECT_EQ(C.currentIndex(), -1);
    EXPECT_EQ(C.GUID_Nr(), QString());

    C.SetGUID_Nr(U[2].first);
    EXPECT_EQ(C.currentIndex(), 2);
    EXPECT_EQ(C.GUID_Nr(), U[2].first);
    // A key that no row has keeps the selection.
    C.SetGUID_Nr(NewGUIDString());
    EXPECT_EQ(C.currentIndex(), 2);

    // The user's choice sets the key.
    int Changes = 0;
    C.OnChange = [&Changes](TdzKLSQLComboBox*) { ++Changes; };
    QTest::keyClick(&C, Qt::Key_Down);
    // Down moves from 2 to 3. With exactly three units the expected index is 3 % 3 = 0, a wrap to
    // the first row.
    EXPECT_EQ(C.currentIndex(), 3 % C.count());
    EXPECT_EQ(C.GUID_Nr(), U[size_t(C.currentIndex())].first);
    EXPECT_EQ(Changes, 1);

    // Closing drops the rows and the key together, so a caller must fetch the key before it.
    C.Close();
    EXPECT_EQ(C.count(), 0);
    EXPECT_EQ(C.GUID_Nr(), QString());
    EXPECT_FALSE(C.Active());
}

TEST_P(SQLComboBoxTest, EmptyTextStandsForNoKey)
{
    const auto U = Units();
    TdzKLSQLComboBox C;
    Prepare(C);
    C.EmptyText = QStringLiteral("< Alle >");
    C.EmptyIconIndex = 4;
    // Setting a key opens the list.
    C.SetGUID_Nr(U[1].first);
    EXPECT_TRUE(C.Active());
    // The empty row occupies index 0 and shifts the units by one: U[1] stands at 2.
    EXPECT_EQ(C.currentIndex(), 2);
    // The empty row has no record behind it, so code that walks the items has to expect a null
    // pointer there.
    EXPECT_EQ(C.ItemRecord(0), nullptr);
    EXPECT_EQ(C.ItemImageIndex(0), 4);
    QTest::keyClick(&C, Qt::Key_Home);
    EXPECT_EQ(C.currentText(), QStringLiteral("< Alle >"));
    EXPECT_EQ(C.GUID_Nr(), QString());

    TdzKLSQLComboBox D;
    Prepare(D);
    D.EmptyText = QStringLiteral("< Alle >");
    D.Open();
    // With an EmptyText the opened box starts on the empty row, not at -1.
    EXPECT_EQ(D.currentIndex(), 0);
    EXPECT_EQ(D.currentText(), QStringLiteral("< Alle >"));
    D.SetGUID_Nr(U[0].first);
    EXPECT_EQ(D.currentIndex(), 1);
    // An empty key selects the empty row, unlike an unknown key, which leaves the selection alone.
    D.SetGUID_Nr(QString());
    EXPECT_EQ(D.currentIndex(), 0);
}

TEST_P(SQLComboBoxTest, RereadKeepsTheChoice)
{
    TdzKLSQLComboBox C;
    Prepare(C);
    C.Open();
    const int Before = C.count();
    // Chooses row 1, so that a row sorted in above it must move the choice to 2 if the box follows
    // the key rather than the index.
    C.SetGUID_Nr(C.ItemRecord(1)->GUID_NR);
    const QString Chosen = C.GUID_Nr();
    const QString Added = NewGUIDString();
    // A unit that sorts first moves the chosen row down by one.
    Conn->Execute(QStringLiteral("insert into itemunits (itemunit_nr, itemunitname, shortcut, active) values (?, ?, ?, 1)"),
                  {Added, QStringLiteral("!Aaa"), QStringLiteral("a")});
    C.Reread();
    EXPECT_EQ(C.count(), Before + 1);
    EXPECT_EQ(C.GUID_Nr(), Chosen);
    EXPECT_EQ(C.currentIndex(), 2);
    EXPECT_EQ(C.ItemRecord(0)->GUID_NR, Added);
    // Open with other SQL reuses the kept dataset.
    TDataSet* Kept = C.DataSet();
    C.Open(QStringLiteral("select itemunit_nr, itemunitname from itemunits where itemunit_nr = '") + Added + "'");
    // The pointer got before Open stays valid, as the same dataset serves the new query.
    EXPECT_EQ(C.DataSet(), Kept);
    EXPECT_EQ(C.count(), 1);
    // The database is shared by the suite, so the extra unit must go again. The checks above are
    // EXPECTs, which let the test run on to this line even after a failure.
    Conn->Execute(QStringLiteral("delete from itemunits where itemunit_nr = ?"), {Added});
}

TEST_P(SQLComboBoxTest, ImagesFromTheIconColumnOrCounted)
{
    TdzKLSQLComboBox C;
    C.SetImages(KLIcons()->ilButtons);
    C.DisplayFieldname = QStringLiteral("itemunitname");
    C.Keyfieldname = QStringLiteral("itemunit_nr");
    // The image index is computed per row, so that a mixed-up row would show: a shortcut of two
    // characters gives 2 + 2 = 4. The box is not told the column name; the alias icon is enough.
    C.Open(QStringLiteral("select itemunit_nr, itemunitname, length(shortcut) + 2 as icon, shortcut "
                          "from itemunits order by itemunitname"));
    ASSERT_GT(C.count(), 2);
    for (int i = 0; i < C.count(); ++i) {
        // Record numbers start at 1, item indexes at 0.
        C.DataSet()->SetRecNo(i + 1);
        EXPECT_EQ(C.ItemImageIndex(i), C.DataSet()->FieldByName("shortcut")->AsString().length() + 2);
        EXPECT_FALSE(C.itemIcon(i).isNull());
    }
    // Now the images are counted instead of read. The empty row takes no part in the count, so row
    // 1 gets image 0 and row 2 image 1.
    C.RenumberImageindex = true;
    C.EmptyText = QStringLiteral("< keine >");
    C.Open(QStringLiteral("select itemunit_nr, itemunitname from itemunits order by itemunitname"));
    EXPECT_EQ(C.ItemImageIndex(0), -1);
    for (int i = 1; i < C.count(); ++i)
        EXPECT_EQ(C.ItemImageIndex(i), i - 1);
}

TEST_P(SQLComboBoxTest, DisplayTextEventAndTheDirectKind)
{
    TdzSQLComboBox C;
    Prepare(C);
    // Text is passed by reference, and what the handler leaves in it is what the row shows. The
    // keys begin with a brace, which the check below looks for.
    C.OnGetDisplaytext = [](TdzKLSQLComboBox*, TDataSet* D, QString& Text) {
        Text = D->FieldByName("itemunit_nr")->AsString().left(3) + Text;
    };
    C.Open();
    ASSERT_GT(C.count(), 0);
    EXPECT_TRUE(C.itemText(0).startsWith(QStringLiteral("{")));
    // Query errors come from the SQL layer; the list stays empty.
    DialogRecorder Errors;
    C.Open(QStringLiteral("select nothing from nowhere"));
    EXPECT_EQ(C.count(), 0);
    EXPECT_FALSE(Errors.Requests.empty());
}

// The TEST_P bodies above run only through such an instantiation.
KL_INSTANTIATE_DB_TESTS(SQLComboBoxTest);

// ============================================================ MRU

namespace {

// Box and Other are children of Form and are deleted with it. The second field is there to take
// the focus, since leaving the box is one of the ways to enter a text.
struct MRUWindow {
    QWidget Form;
    TdzMRUComboBox* Box;
    QLineEdit* Other;
    MRUWindow()
    {
        auto* L = new QHBoxLayout(&Form);
        Box = new TdzMRUComboBox(&Form);
        Other = new QLineEdit(&Form);
        L->addWidget(Box);
        L->addWidget(Other);
        Form.show();
        Form.activateWindow();
        // Focus events need an active window, so typing has to wait for it. EXPECT is used because
        // the ASSERT macros contain a return and do not compile in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Form));
    }
    void Type(const QString& Text)
    {
        Box->setFocus(Qt::TabFocusReason);
        // The box still shows the text entered last; without clearing, the keys would be added to
        // it.
        Box->lineEdit()->clear();
        QTest::keyClicks(Box, Text);
        // Moving the focus away makes the box take over the text.
        Other->setFocus(Qt::TabFocusReason);
    }
};

// Reads the section afresh from Params, so the tests see what was really stored and not just what
// the box displays.
QStringList Stored(const TStringList& Params, const QString& Section)
{
    TStringList L;
    ReadUserParamList(Params, Section, L);
    QStringList R;
    for (int i = 0; i < L.Count(); ++i)
        R << L[i];
    return R;
}

} // namespace

TEST(TdzMRUComboBox, DefaultsWhileAtMostOneTextIsStored)
{
    const QStringList Countries = {"Deutschland", "Österreich", "Schweiz", "Luxemburg", "Frankreich", "Italien",
                                   "Spanien", "Dänemark", "Niederlande", "Schweden", "Belgien", "Norwegen",
                                   "Griechenland"};
    TStringList Params;
    // One stored text is not enough to replace the defaults: the box shows the 13 countries, and
    // "Polen" is not added as a 14th.
    WriteUserParamList(Params, QStringLiteral("MRUCountries"), TStringList(QStringList{"Polen"}));
    TdzMRUComboBox C;
    C.Section = QStringLiteral("MRUCountries");
    C.SetDefaultItemStrings(TStringList(Countries));
    ASSERT_TRUE(C.Open(&Params));
    ASSERT_EQ(C.count(), 13);
    EXPECT_EQ(C.itemText(1), QStringLiteral("Österreich"));
    EXPECT_EQ(C.itemText(12), QStringLiteral("Griechenland"));

    WriteUserParamList(Params, QStringLiteral("MRUCountries"), TStringList(QStringList{"Polen", "Ungarn"}));
    ASSERT_TRUE(C.Open(&Params));
    // From two stored texts on, the defaults are left out altogether.
    EXPECT_EQ(C.count(), 2);
    EXPECT_EQ(C.itemText(0), QStringLiteral("Polen"));
    // With true as second argument Open returns false and leaves the box empty, although two texts
    // are stored.
    EXPECT_FALSE(C.Open(&Params, true));
    EXPECT_EQ(C.count(), 0);
}

TEST(TdzMRUComboBox, EnteredTextsGoToTheTopOfTheStoredList)
{
    TStringList Params;
    MRUWindow W;
    W.Box->Section = QStringLiteral("MRUCities");
    // This number limits the stored list as well as the visible rows.
    W.Box->SetDropDownCount(20);
    ASSERT_TRUE(W.Box->Open(&Params));
    W.Type(QStringLiteral("Bonn"));
    W.Type(QStringLiteral("Essen"));
    EXPECT_EQ(Stored(Params, QStringLiteral("MRUCities")), (QStringList{"Essen", "Bonn"}));
    EXPECT_EQ(W.Box->count(), 2);
    EXPECT_EQ(W.Box->currentText(), QStringLiteral("Essen"));
    // An existing text in other case adds nothing and keeps its place.
    W.Type(QStringLiteral("BONN"));
    EXPECT_EQ(Stored(Params, QStringLiteral("MRUCities")), (QStringList{"Essen", "Bonn"}));
    // Enter counts as well; blanks alone add nothing.
    W.Box->setFocus(Qt::TabFocusReason);
    W.Box->lineEdit()->clear();
    QTest::keyClicks(W.Box, QStringLiteral("  "));
    QTest::keyClick(W.Box, Qt::Key_Return);
    // The line is not cleared after the blanks, yet the stored text has to be "Ulm" without them.
    QTest::keyClicks(W.Box, QStringLiteral("Ulm"));
    QTest::keyClick(W.Box, Qt::Key_Return);
    EXPECT_EQ(Stored(Params, QStringLiteral("MRUCities")), (QStringList{"Ulm", "Essen", "Bonn"}));

    // At most the drop-down count: the 21st new text pushes the oldest out.
    for (int i = 4; i <= 21; ++i)
        W.Type(QStringLiteral("Stadt %1").arg(i));
    // Three texts were stored and the loop entered 18 more, 4 to 21. That makes 21 for 20 places,
    // so Bonn, the oldest, is gone and Essen is last.
    const QStringList S = Stored(Params, QStringLiteral("MRUCities"));
    ASSERT_EQ(S.size(), 20);
    EXPECT_EQ(S.front(), QStringLiteral("Stadt 21"));
    EXPECT_EQ(S.back(), QStringLiteral("Essen"));

    // Close writes the list; a new box reads it.
    W.Box->Close();
    EXPECT_EQ(W.Box->count(), 0);
    TdzMRUComboBox Again;
    Again.Section = QStringLiteral("MRUCities");
    Again.Open(&Params);
    EXPECT_EQ(Again.count(), 20);
    EXPECT_EQ(Again.itemText(0), QStringLiteral("Stadt 21"));
}

TEST(TdzMRUComboBox, NoParameterListIsAnError)
{
    DialogRecorder Rec;
    std::vector<QString> Shown;
    // The responder is global, so the present one is kept for putting it back.
    TDialogResponder Previous = DialogResponder;
    DialogResponder = [&Shown](TdzTaskDialog& D, const QString&) {
        Shown.push_back(D.Content.trimmed());
        return 1;
    };
    TdzMRUComboBox C;
    C.Section = QStringLiteral("MRUEmail");
    EXPECT_FALSE(C.Open(nullptr));
    // Restored before the ASSERT below, which may leave the test at once. The lambda refers to the
    // local Shown and must not outlive it.
    DialogResponder = Previous;
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0], QStringLiteral("ERROR: Userparams are empty"));
}

TEST(TdzComboBoxEx, LetterJumpsToTheNextItem)
{
    TdzComboBoxEx C;
    C.addItems({"Gut", "Kritisch", "Angespannt"});
    C.setCurrentIndex(0);
    QTest::keyClick(&C, Qt::Key_K);
    EXPECT_EQ(C.currentText(), QStringLiteral("Kritisch"));
    QTest::keyClick(&C, Qt::Key_K);
    // No further item begins with K, so the selection is cleared instead of staying on "Kritisch".
    // A letter typed from there still finds its item.
    EXPECT_EQ(C.currentIndex(), -1);
    QTest::keyClick(&C, Qt::Key_A);
    EXPECT_EQ(C.currentText(), QStringLiteral("Angespannt"));
}
