// The clients tree on a real database, and through it the base tree's read
// protocol, layout persistence, menus and keys.
#include "TreesFixture.h"

#include "base/KLMenuItemExtended.h"
#include "core/KLConfiguration.h"

#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolBar>
#include <QSet>
#include <QtTest/QTest>

using namespace kl;
using namespace kl::test;

namespace {

// The layout test gives this identity to two trees in turn, so the second one finds what the first
// stored under the section "TreeOptions_" plus this key.
const QString Guid = QStringLiteral("{7C1D2E3F-0000-4000-8000-00000000C1C1}");

class ClientsTreeTest : public TreesTest {
public:
    // Many clients in a few statements.
    void AddManyClients(int Count)
    {
        // Fifty rows go into each statement, and with three bound values per row a statement
        // carries at most 150 parameters. A Count of 250 makes five statements; a Count of 0 makes
        // none.
        for (int From = 0; From < Count; From += 50) {
            QString SQL = QStringLiteral("insert into clients (client_nr, clientname, clientid, active) values ");
            QVariantList P;
            for (int i = From; i < qMin(Count, From + 50); ++i) {
                SQL += (i > From ? QStringLiteral(", ") : QString()) + QStringLiteral("(?, ?, ?, 1)");
                // The number is padded to four digits so that name order equals creation order:
                // row 123 becomes "Kunde 0123" with clientid 1123. The tests rely on this for the
                // first name and for looking a client up by its number.
                P << NewGUIDString() << QStringLiteral("Kunde %1").arg(i, 4, 10, QLatin1Char('0')) << 1000 + i;
            }
            Exec(SQL, P);
        }
    }
};

// One tree is read several times with different handlers and Escape checks. The order matters,
// because each read starts from the selection and the handlers that the earlier steps left behind.
TEST_P(ClientsTreeTest, ReadEventsReselectionAndEscapeEveryHundredRows)
{
    AddManyClients(250);
    TdzKLTreeClients T;
    T.Initialize();
    QStringList Events;
    int Selections = 0;
    int Progress = 0;
    // The counter goes back to 0 before each read, since the progress handler below expects
    // positions that start again at 1.
    T.OnBeforeRead = [&](QObject*) { Events << "before"; Progress = 0; };
    T.OnAfterRead = [&](QObject*) { Events << "after"; };
    T.OnSelectionChanged = [&](QObject*) { ++Selections; };
    // Progress must come once per row without gaps, so the position has to equal the number of
    // calls so far. Start and finish go into Events instead, which also fixes their place between
    // "before" and "after".
    T.OnReadProgress = [&](QObject*, int Pos, int Max, bool&, TdzKLReadProgress State) {
        if (State == rpProgress) {
            ++Progress;
            EXPECT_EQ(Pos, Progress);
        } else {
            Events << (State == rpStart ? QStringLiteral("start %1/%2") : QStringLiteral("finished %1/%2")).arg(Pos).arg(Max);
        }
    };
    std::vector<int> Looks;  // rows in the tree at each look at Escape
    // The check belongs to the class and not to T, so it applies to whichever tree reads next.
    // This lambda refers to the local Looks and therefore has to be replaced before that variable
    // goes away.
    TdzKLCustomTree::ReadEscapeCheck() = [&] {
        Looks.push_back(T.Count());
        return false;
    };
    ASSERT_TRUE(T.Read(QString()));
    // At the start no total is reported yet, hence 0/0; at the end position and total both equal
    // the 250 rows.
    EXPECT_EQ(Events, QStringList({"before", "start 0/0", "finished 250/250", "after"}));
    // With 250 rows the check is asked before the first row and then after every hundredth, which
    // gives 0, 100 and 200. The end of the read brings no further look.
    EXPECT_EQ(Looks, std::vector<int>({0, 100, 200}));
    EXPECT_EQ(T.Count(), 250);
    EXPECT_EQ(Names(T).first(), QStringLiteral("Kunde 0000"));
    EXPECT_FALSE(T.SQL_data.isEmpty());

    // The entry asked for is selected; an empty key keeps the selection.
    const TClientRec* R = T.FindByNr(Value("select client_nr from clients where clientid = 1123").toString());
    ASSERT_NE(R, nullptr);
    const QString Key = R->client_nr;
    // Counting starts afresh so that the next read shows its own events: selecting the requested
    // entry must be announced exactly once, without an extra event for clearing the tree.
    Selections = 0;
    T.Read(Key);
    EXPECT_EQ(T.SelectedClient_Nr(), Key);
    EXPECT_EQ(Selections, 1);
    T.Read(QString());
    EXPECT_EQ(T.SelectedClient_Nr(), Key);

    // Escape seen at the second look: the rows read before it stay.
    Looks.clear();
    // The first look finds 0 rows and lets the read go on; the second finds 100 and answers true,
    // so exactly 100 rows are left in the tree.
    TdzKLCustomTree::ReadEscapeCheck() = [&] {
        Looks.push_back(T.Count());
        return Looks.size() == 2;
    };
    bool AbortSeen = false;
    // This handler replaces the one that logged start and finish, which is why Events holds just
    // "before" and "after" further down. A cancelled read still reports rpFinished, with Abort
    // already set, and still fires OnAfterRead.
    T.OnReadProgress = [&](QObject*, int, int, bool& Abort, TdzKLReadProgress State) {
        if (State == rpFinished)
            AbortSeen = Abort;
    };
    Events.clear();
    T.Read(QString());
    EXPECT_EQ(T.Count(), 100);
    EXPECT_TRUE(AbortSeen);
    EXPECT_EQ(Events, QStringList({"before", "after"}));

    // The progress handler cancels as well.
    TdzKLCustomTree::ReadEscapeCheck() = [] { return false; };
    // Abort is an in-out argument that the tree looks at after the call. Setting it at position 8
    // leaves 7 rows: the row being reported is not kept.
    T.OnReadProgress = [&](QObject*, int Pos, int, bool& Abort, TdzKLReadProgress State) {
        if (State == rpProgress && Pos == 8)
            Abort = true;
    };
    T.Read(QString());
    EXPECT_EQ(T.Count(), 7);
}

// The Escape that closed a dialog, pressed before the read and perhaps still
// held while the closing re-reads the list, cancels nothing; one pressed
// while the list is read does.
TEST_P(ClientsTreeTest, OnlyAnEscapePressedDuringTheReadCancelsIt)
{
    AddManyClients(250);
    TdzKLTreeClients T;
    T.Initialize();
    // Here the program's own key check is put in, so the test depends on real key events instead
    // of a prepared answer.
    TdzKLCustomTree::ReadEscapeCheck() = &TdzKLCustomTree::EscapePressedSinceLastCheck;
    QWidget Dialog;
    Dialog.show();
    EscapePressed();  // the program watches the keys from its start
    // A press without a release leaves the key down during the whole first read. The release and
    // the complete click further down then give the second case, a key pressed and let go before
    // the read starts.
    QTest::keyPress(&Dialog, Qt::Key_Escape);
    ASSERT_TRUE(T.Read(QString()));
    EXPECT_EQ(T.Count(), 250) << "a key still held from before";
    QTest::keyRelease(&Dialog, Qt::Key_Escape);
    QTest::keyClick(&Dialog, Qt::Key_Escape);
    T.Read(QString());
    EXPECT_EQ(T.Count(), 250) << "a press from before";
    // Row 150 lies between two looks, so the press has to be remembered until the next one. A
    // check of the key's momentary state would miss it, because keyClick has released the key by
    // then.
    T.OnReadProgress = [&](QObject*, int Pos, int, bool&, TdzKLReadProgress State) {
        if (State == rpProgress && Pos == 150)
            QTest::keyClick(&Dialog, Qt::Key_Escape);
    };
    T.Read(QString());
    EXPECT_EQ(T.Count(), 200) << "pressed after row 150, seen at the look at row 200";
}

TEST_P(ClientsTreeTest, LayoutKeysSurviveANewLogin)
{
    AddClient({"Alpha", 1});
    {
        // The inner block limits the tree's life, since the layout is written when the tree is
        // destroyed. The identity is set before Initialize because that is where the stored layout
        // is loaded.
        TdzKLTreeClients T;
        T.SetTreeGUID(Guid);
        T.Initialize();
        EXPECT_EQ(T.Header()->ColumnWidth(1), 185);  // nothing stored yet: the built-in layout
        EXPECT_EQ(T.Header()->SortColumn(), 1);
        T.Header()->SetColumnWidth(1, 240);
        T.Header()->SetColumnVisible(2, false);
        // Column 2 is hidden and also moved to the front, so visibility and position have to be
        // stored independently of each other.
        T.Header()->SetColumnPosition(2, 0);
        T.SetGroupBy(klgbAlphabet);
        // A click on the sort column's header reverses the order and reads again.
        T.Read(QString());
        // Emitting the signal takes the place of a mouse click on the header. Column 1 is already
        // the sort column, so the direction turns from 0 to 1.
        emit T.Header()->sectionClicked(1);
        EXPECT_EQ(T.Header()->SortDirection(), 1);
        emit T.Header()->sectionClicked(0);  // another column: the direction stays
        EXPECT_EQ(T.Header()->SortColumn(), 0);
        EXPECT_EQ(T.Header()->SortDirection(), 1);
    }  // the tree writes its layout when it goes
    // Each default given here differs from the expected value (0 against 240, true against false,
    // -1 against 0). A key that was not written therefore fails the test instead of passing by its
    // default.
    EXPECT_EQ(ReadUserParam("TreeOptions_" + Guid, "ColWidth1", 0).toInt(), 240);
    EXPECT_FALSE(ReadUserParam("TreeOptions_" + Guid, "ColVisible2", true).toBool());
    EXPECT_EQ(ReadUserParam("TreeOptions_" + Guid, "ColPos2", -1).toInt(), 0);
    EXPECT_EQ(ReadUserParam("TreeOptions_" + Guid, "SortColumn", -1).toInt(), 0);

    // The order counts: the logout writes the settings first, and then the copy in memory is
    // emptied. The values seen after the new login must therefore have been loaded again and
    // cannot be left over from before.
    PL->SetUsername(QString());  // logout writes the user's settings
    Configuration->userparams.Clear();
    PL->SetUsername(QStringLiteral("TESTER"));
    ASSERT_EQ(PL->User_Nr(), User);

    TdzKLTreeClients T;
    T.SetTreeGUID(Guid);
    T.Initialize();
    EXPECT_EQ(T.Header()->ColumnWidth(1), 240);
    EXPECT_FALSE(T.Header()->ColumnVisible(2));
    EXPECT_EQ(T.Header()->ColumnPosition(2), 0);
    EXPECT_EQ(T.Header()->SortColumn(), 0);
    EXPECT_EQ(T.Header()->SortDirection(), 1);
    EXPECT_EQ(T.GroupBy(), klgbAlphabet);
    EXPECT_EQ(T.Header()->ColumnWidth(0), 100) << "a column without stored width keeps its own";

    // Another tree identity starts from the built-in layout.
    TdzKLTreeClients Other;
    // A single blank asks for a newly made identity. Each such call gives another one, so nothing
    // stored can belong to it and the built-in layout applies.
    Other.SetTreeGUID(" ");
    EXPECT_TRUE(IsGUID(Other.TreeGUID()));
    const QString First = Other.TreeGUID();
    Other.SetTreeGUID(" ");
    EXPECT_NE(Other.TreeGUID(), First);
    Other.Initialize();
    EXPECT_EQ(Other.Header()->ColumnWidth(1), 185);
    EXPECT_TRUE(Other.Header()->ColumnVisible(2));
}

TEST_P(ClientsTreeTest, MenusRebuiltTwiceHoldTheSameItems)
{
    const QString A = AddClient({"Alpha", 1});
    TdzKLTreeClients T;
    QMenu HostMenu;
    HostMenu.addAction(QStringLiteral("Vom Formular"));
    // The tree adds its commands to a menu that belongs to the form. The form's own entry has to
    // stay in place and at the top through every rebuild.
    T.SetPopupMenu(&HostMenu);
    T.Initialize();
    T.Read(A);
    auto Items = [&] {
        QStringList L;
        // Each entry becomes text, tag, enabled and visible in one string. Entries with tag -1 are
        // the form's action and the separators; the tree's commands have tags from 0 up.
        for (QAction* I : HostMenu.actions())
            L << QStringLiteral("%1|%2|%3|%4").arg(I->isSeparator() ? "-" : I->text()).arg(TreeTag(I))
                     .arg(I->isEnabled()).arg(I->isVisible());
        return L;
    };
    // The tree rebuilds its part of the menu on aboutToShow, so emitting the signal is enough and
    // no menu has to open. The second time, the items of the first must be taken out again or the
    // list would grow.
    emit HostMenu.aboutToShow();
    const QStringList First = Items();
    emit HostMenu.aboutToShow();
    EXPECT_EQ(Items(), First);
    // The e-mail list is shown but disabled (5|0|1), because no client is checked yet.
    EXPECT_EQ(First, QStringList({"Vom Formular|-1|1|1", "-|-1|1|1", "&Bearbeiten|1|1|1", "-|-1|1|1",
                                  "&Neuer Kunde|0|1|1", "&Löschen|2|1|1", "-|-1|1|1", "Liste &drucken|3|1|1",
                                  "-|-1|1|1", "E-Mail-Verteiler erstellen|5|0|1"}));

    // Checking a client enables the e-mail list; read-only hides the changing commands.
    T.Model()->setData(T.FindNode(A), Qt::Checked, Qt::CheckStateRole);
    T.SetReadOnly(true);
    emit HostMenu.aboutToShow();
    QStringList Visible;
    for (QAction* I : HostMenu.actions())
        if (I->isVisible() && !I->isSeparator())
            Visible << I->text() + (I->isEnabled() ? "" : " (aus)");
    EXPECT_EQ(Visible, QStringList({"Vom Formular", "Liste &drucken", "E-Mail-Verteiler erstellen"}));

    // A tool bar: the tree's buttons go, the form's (negative Tag) stay.
    QToolBar Bar;
    // The form's button is in the bar before the tree adds its own, yet it is expected last: the
    // tree puts its buttons in front of it.
    QAction* Own = Bar.addAction(QStringLiteral("Eigener"));
    SetTreeTag(Own, -1);
    T.SetReadOnly(false);
    T.SetToolbar(&Bar);
    // Called twice on purpose: the second call has to remove the buttons of the first, otherwise
    // each would appear twice.
    T.CreateToolbar();
    T.CreateToolbar();
    QStringList Buttons;
    for (QAction* B : Bar.actions())
        Buttons << B->text();
    EXPECT_EQ(Buttons, QStringList({"&Neu", "&Löschen", "&Bearbeiten", "Liste &drucken", "Eigener"}));
}

TEST_P(ClientsTreeTest, KeysAndActionHandlers)
{
    const QString A = AddClient({"Alpha", 1});
    AddClient({"Beta", 2});
    TdzKLTreeClients T;
    T.Initialize();
    T.Read(A);
    int Reads = 0, Edits = 0, News = 0;
    T.OnBeforeRead = [&](QObject*) { ++Reads; };
    // Key comes in as the selected client's key. Reread goes back to the tree, and false means
    // that the list is not read again after editing.
    T.OnActionEditClicked = [&](QObject*, QString& Key, bool& Reread) {
        ++Edits;
        EXPECT_EQ(Key, A);
        Reread = false;
    };
    // For a new entry Key comes in empty, as there is no client yet. The handler puts in the key
    // of the entry to select and asks for a new read.
    T.OnActionNewClicked = [&](QObject*, QString& Key, bool& Reread) {
        ++News;
        EXPECT_TRUE(Key.isEmpty());
        Key = A;
        Reread = true;
    };
    QTest::keyClick(&T, Qt::Key_Return);
    EXPECT_EQ(Edits, 1);
    // A release alone is enough for F5 and Insert, while Return is sent as a full click. The count
    // of 1 after F5 also proves that the edit before it caused no read.
    QTest::keyRelease(&T, Qt::Key_F5);
    EXPECT_EQ(Reads, 1);
    QTest::keyRelease(&T, Qt::Key_Insert);
    EXPECT_EQ(News, 1);
    EXPECT_EQ(Reads, 2) << "the handler asked for a new read";

    // The bits are added to the options already set, so the others stay. The counters are not
    // reset: unchanged totals show that all three keys now do nothing.
    T.SetOptions(T.Options() | TreeOptionBit(klOpDisableRefreshWithF5) | TreeOptionBit(klOpActionDisabledNew)
                 | TreeOptionBit(klOpActionDisabledEdit));
    QTest::keyRelease(&T, Qt::Key_F5);
    QTest::keyRelease(&T, Qt::Key_Insert);
    QTest::keyClick(&T, Qt::Key_Return);
    EXPECT_EQ(Reads, 2);
    EXPECT_EQ(News, 1);
    EXPECT_EQ(Edits, 1);
}

TEST_P(ClientsTreeTest, ClientNumberOrReferenceFoundWhateverTheOtherFilters)
{
    // Both clients match 4711, one by its number and the other by its reference. The first is
    // inactive and the second begins with Z, so the other filters set below would shut out each of
    // them.
    AddClient({"Inaktiv GmbH", 4711, "REF-9", false});
    AddClient({"Zebra AG", 12, "4711"});
    AddClient({"Alpha KG", 13});
    TdzKLTreeClients T;
    T.Initialize();
    T.FilterState = klfsActive;
    T.FilterAlphabet = 1;  // A
    T.FilterText = QStringLiteral("Alpha");
    // This key belongs to no client, yet the first read still lists "Alpha KG". A set of checked
    // keys alone does not narrow the list.
    TStringList Sel;
    Sel.Add(NewGUIDString());
    T.SetFilterGUIDS(Sel);
    T.Read(QString());
    EXPECT_EQ(Names(T), QStringList({"Alpha KG"}));
    T.FilterClientId = QStringLiteral("4711");
    T.Read(QString());
    EXPECT_EQ(Names(T), QStringList({"Inaktiv GmbH", "Zebra AG"}));
    T.FilterClientId = QStringLiteral("REF-9");
    T.Read(QString());
    EXPECT_EQ(Names(T), QStringList({"Inaktiv GmbH"}));
    // The input has to be compared as plain text. Were it pasted into the statement, its quote
    // would end the literal and the condition would hold for every client.
    T.FilterClientId = QStringLiteral("x' or '1'='1");
    T.Read(QString());
    EXPECT_TRUE(Names(T).isEmpty());
}

TEST_P(ClientsTreeTest, EverySearchFieldMatchesQuotePercentAndUnderscoreAsTyped)
{
    // Per field: the client that matches, and a decoy that a pattern with
    // unescaped wildcards (or the wrong kind of match) would find too.
    const QString Text = QStringLiteral("O'B%_x");
    const QString Decoy = QStringLiteral("O'Bzzx");  // what % and _ would match
    const QString Hit = AddClient({"Treffer", 1});
    const QString Miss = AddClient({"Niete", 2});
    // The two categories are created once and stay for all cases; the loop clears just their links
    // to the clients.
    Exec("insert into clientcategory (clientcategory_nr, categoryname, active) values (?, ?, 1), (?, ?, 1)",
         {NewGUIDString(), Text + "kat", NewGUIDString(), Decoy + "kat"});
    // Give stores a value for a client wherever the field in question is kept, so that one loop
    // can serve fields from quite different tables.
    struct Case {
        TdzKLTreeClientsSearchfield Field;
        std::function<void(const QString& Client, const QString& Value)> Give;
        QString HitValue;   // stored for the client that must be found
        QString MissValue;  // stored for the decoy
    };
    // The returned function outlives this call, so it holds its own copy of the column name and
    // not a reference to the argument.
    auto ContactField = [this](const QString& Column) {
        return [this, Column](const QString& C, const QString& V) { AddContact(C, {{Column, V}}); };
    };
    auto ClientField = [this](const QString& Column) {
        return [this, Column](const QString& C, const QString& V) {
            Exec("update clients set " + Column + " = ? where client_nr = ?", {V, C});
        };
    };
    const std::vector<Case> Cases = {
        {klsfClientname, ClientField("clientname"), "Firma " + Text, "Firma " + Decoy},
        {klsfContactname, ContactField("name"), "Herr " + Text, "Herr " + Decoy},
        {klsfStreet, ContactField("address2"), Text + " Weg 1", Decoy + " Weg 1"},
        {klsfCity, ContactField("city"), Text + "burg", "Vor" + Text},  // begins with
        {klsfZip, ContactField("zip"), Text + "9", Decoy + "9"},
        {klsfCountry, ContactField("country"), Text, Decoy},
        {klsfPhone, ContactField("mobile"), "+49 " + Text, "+49 " + Decoy},
        {klsfEmail, ContactField("email2"), Text + "@x.de", Decoy + "@x.de"},
        {klsfKeyword, ClientField("keywords"), "a " + Text, "a " + Decoy},
        {klsfCategory,
         [this](const QString& C, const QString& V) {
             // The category is looked up by its exact name. A name without a matching row would
             // insert nothing, and the client would then simply not be found.
             Exec("insert into clientclientcategory (clientclientcategory_nr, client_nr, clientcategory_nr) "
                  "select ?, ?, clientcategory_nr from clientcategory where categoryname = ?",
                  {NewGUIDString(), C, V});
         },
         Text + "kat", Decoy + "kat"},
        {klsfUserdef, ClientField("userdefined7"), "u " + Text, "u " + Decoy},
        {klsfNote,
         [this](const QString& C, const QString& V) {
             Exec("insert into notes (note_nr, client_nr, subject, text) values (?, ?, 'Notiz', ?)", {NewGUIDString(), C, V});
         },
         "siehe " + Text, "siehe " + Decoy},
        {klsfInvoicenumber,
         [this](const QString& C, const QString& V) {
             Exec("insert into invoices (invoice_nr, client_nr, invoicenumber) values (?, ?, ?)", {NewGUIDString(), C, V});
         },
         "R-" + Text, "R-" + Decoy},
        {klsfDocumentname,
         [this](const QString& C, const QString& V) {
             // A document has no client of its own here; the link runs through documentprojects.
             // The key is kept in D because both rows need the same one.
             const QString D = NewGUIDString();
             Exec("insert into documents (document_nr, title) values (?, ?)", {D, V});
             Exec("insert into documentprojects (documentproject_nr, document_nr, client_nr) values (?, ?, ?)",
                  {NewGUIDString(), D, C});
         },
         "Vertrag " + Text, "Vertrag " + Decoy},
        {klsfState, ContactField("state"), Text + " Land", Decoy + " Land"},
    };
    TdzKLTreeClients T;
    T.Initialize();
    for (const Case& C : Cases) {
        // All cases share the same expectations, so the field's number is added to a failure
        // message to tell which one broke.
        SCOPED_TRACE(int(C.Field));
        // Each case starts from clean rows.
        for (const char* Table : {"contacts", "notes", "invoices", "documentprojects", "documents", "clientclientcategory"})
            Exec(QStringLiteral("delete from ") + Table);
        // The first case overwrites both client names, and others fill keywords and userdefined7.
        // Without this reset, a value left over from an earlier case could match in a later one.
        Exec("update clients set clientname = 'Treffer', keywords = null, userdefined7 = null where client_nr = ?", {Hit});
        Exec("update clients set clientname = 'Niete', keywords = null, userdefined7 = null where client_nr = ?", {Miss});
        C.Give(Hit, C.HitValue);
        C.Give(Miss, C.MissValue);
        T.FilterSearchField = C.Field;
        T.FilterText = Text;
        T.Read(QString());
        QStringList Found;
        // Keys are collected instead of names, because the case for the client name changes the
        // names themselves.
        T.ForEachNode([&](const QModelIndex& I) { Found << T.NodeKey(I); });
        EXPECT_EQ(Found, QStringList({Hit}));
    }
    // A cancelled contact does not count.
    for (const char* Table : {"contacts"})
        Exec(QStringLiteral("delete from ") + Table);
    // The last argument marks the contact as cancelled. Its city would match otherwise, since
    // FilterText still holds the same text from the loop.
    AddContact(Hit, {{"city", Text}}, true);
    T.FilterSearchField = klsfCity;
    T.Read(QString());
    EXPECT_EQ(T.Count(), 0);
}

TEST_P(ClientsTreeTest, GroupingByLetterCategoryAndRelationState)
{
    // The final 4 is what sets this client apart from the other two under grouping by relation
    // state. The lower-case name checks that it still lands under "A".
    const QString A = AddClient({"anton", 1, {}, true, {}, {}, {}, 4});
    const QString B = AddClient({"Berta", 2, {}, true, "Zeile 1\r\nZeile 2"});
    AddClient({"Bruno", 3});
    const QString K1 = NewGUIDString(), K2 = NewGUIDString();
    Exec("insert into clientcategory (clientcategory_nr, categoryname, active) values (?, 'Handel', 1), (?, 'Handwerk', 1)", {K1, K2});
    // The first client gets one category and Berta gets both, while Bruno gets none. Berta can
    // therefore show whether a category search hides the groups that do not match.
    Exec("insert into clientclientcategory (clientclientcategory_nr, client_nr, clientcategory_nr) values (?, ?, ?), (?, ?, ?), (?, ?, ?)",
         {NewGUIDString(), A, K1, NewGUIDString(), B, K1, NewGUIDString(), B, K2});
    TdzKLTreeClients T;
    T.Initialize();
    // Each top-level row becomes one string of its caption, a colon and the names of the clients
    // below it, so order and membership are compared together.
    auto Groups = [&] {
        QStringList L;
        for (int i = 0; i < T.Model()->rowCount(); ++i) {
            const QModelIndex G = T.Model()->index(i, 0);
            QString S = T.Model()->data(G, Qt::DisplayRole).toString() + ":";
            for (int j = 0; j < T.Model()->rowCount(G); ++j)
                S += " " + T.Rec(T.Model()->index(j, 0, G))->clientname;
            L << S;
        }
        return L;
    };
    T.SetGroupBy(klgbAlphabet);
    T.Read(QString());
    EXPECT_EQ(Groups(), QStringList({"A: anton", "B: Berta Bruno"}));
    T.SetGroupBy(klgbRelationState);
    T.Read(QString());
    EXPECT_EQ(Groups().size(), 2);
    EXPECT_TRUE(Groups()[0].endsWith(": anton"));
    // Searching by category under category grouping: only the categories whose name contains the text.
    T.SetGroupBy(klgbCategory);
    T.FilterSearchField = klsfCategory;
    T.FilterText = QStringLiteral("Handw");
    T.Read(QString());
    // Berta is in "Handel" as well, but that name does not contain "Handw", so she appears once
    // and the other group is missing altogether.
    EXPECT_EQ(Groups(), QStringList({"Handwerk: Berta"}));
    // An unknown grouping value falls back to no grouping.
    T.SetGroupBy(99);
    EXPECT_EQ(T.GroupBy(), klgbNone);
    T.FilterText.clear();
    T.Read(B);
    // The note was stored with a line break; in the list the break has to become a single blank so
    // that the row stays on one line.
    EXPECT_EQ(T.Model()->data(T.FindNode(B).siblingAtColumn(2), Qt::DisplayRole).toString(), QStringLiteral("Zeile 1 Zeile 2"));
}

// The list in German order, sorted by the database or by a click on the
// name column; a letter's group holds its names even where a name with an
// umlaut comes between them.
TEST_P(ClientsTreeTest, NamesInGermanOrderWithUmlautsAmongTheirLetters)
{
    // All five get the same number, so a sort by number cannot produce the expected order by
    // chance.
    for (const char* Name : {"Verlag", "Umzug", "Übersetzungsbüro", "tischlerei", "Ubahn"})
        AddClient({QString::fromUtf8(Name), 1});
    // Ü is sorted like U, which places "Übersetzungsbüro" between "Ubahn" and "Umzug". Case does
    // not count either: lower-case "tischlerei" comes first because t precedes u.
    const QStringList Order{QStringLiteral("tischlerei"), QStringLiteral("Ubahn"), QString::fromUtf8("Übersetzungsbüro"),
                            QStringLiteral("Umzug"), QStringLiteral("Verlag")};
    TdzKLTreeClients T;
    T.Initialize();
    T.Read(QString());
    EXPECT_EQ(Names(T), Order);
    // The first check used the order delivered by the read; this one sorts the rows within the
    // tree. Both have to agree.
    T.Header()->SetSortColumn(1);
    T.Sort();
    EXPECT_EQ(Names(T), Order);

    T.SetGroupBy(klgbAlphabet);
    T.Read(QString());
    QStringList Groups;
    for (int i = 0; i < T.Model()->rowCount(); ++i)
        Groups << T.Model()->data(T.Model()->index(i, 0), Qt::DisplayRole).toString();
    // For grouping, Ü is a letter of its own, although it is sorted among the names with U.
    EXPECT_EQ(Groups, QStringList({"T", "U", QString::fromUtf8("Ü"), "V"}));
    // "Umzug" now comes before "Übersetzungsbüro", the reverse of the plain list, because the
    // group U is completed before Ü follows. Opening a new group at each change of letter would
    // have split U in two.
    EXPECT_EQ(Names(T), QStringList({Order[0], Order[1], Order[3], Order[2], Order[4]}));
}

TEST_P(ClientsTreeTest, SavedSelectionLoadedAndOverwrittenByName)
{
    const QString A = AddClient({"Alpha", 1});
    const QString B = AddClient({"Beta", 2});
    const QString C = AddClient({"Gamma", 3});
    TdzKLTreeClients T;
    T.Initialize();
    T.Read(QString());
    EXPECT_EQ(T.ClientSelectionname(), QStringLiteral("Neue Auswahl"));
    T.Model()->setData(T.FindNode(A), Qt::Checked, Qt::CheckStateRole);
    T.Model()->setData(T.FindNode(C), Qt::Checked, Qt::CheckStateRole);
    T.Model()->setData(T.FindNode(C), Qt::Checked, Qt::CheckStateRole);  // once
    EXPECT_EQ(T.FilterGUIDS().Count(), 2);
    // The answer has to be prepared before saving, as the call asks for the name. The quotes in it
    // check that the name is stored and found again unchanged.
    AnswerInput(QStringLiteral("Kunden mit 'Rabatt'"));
    const QString Nr = T.ClientSelectionSave();
    ASSERT_TRUE(IsGUID(Nr));
    EXPECT_EQ(T.ClientSelectionname(), QStringLiteral("Kunden mit 'Rabatt'"));
    EXPECT_EQ(Int("select selectioncount from clientselection where clientselection_nr = ?", {Nr}), 2);

    TdzKLTreeClients L;
    L.Initialize();
    // Setting the selection's key reads the list at once; no call of Read is needed.
    L.SetClientSelection_Nr(Nr);
    EXPECT_EQ(Names(L), QStringList({"Alpha", "Gamma"}));
    EXPECT_EQ(L.ClientSelectionname(), QStringLiteral("Kunden mit 'Rabatt'"));
    // Both selected clients come back checked.
    EXPECT_EQ(L.Model()->data(L.FindNode(A), Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // Saved again under the same name: the same row with the new keys.
    L.Model()->setData(L.FindNode(A), Qt::Unchecked, Qt::CheckStateRole);
    TStringList Keys;
    Keys.Add(B);
    Keys.Add(C);
    L.SetFilterGUIDS(Keys);
    // The date is moved back so that the check below can tell a rewritten row from an untouched
    // one.
    Exec("update clientselection set date_created = " + SQLDateTime(EncodeDateTime(2020, 1, 1, 0, 0, 0, 0)));
    AnswerInput(QStringLiteral("Kunden mit 'Rabatt'"));
    EXPECT_EQ(L.ClientSelectionSave(), Nr);
    EXPECT_EQ(Int("select count(*) from clientselection"), 1);
    EXPECT_GT(Dt("select date_created from clientselection"), EncodeDateTime(2021, 1, 1, 0, 0, 0, 0));
    // The same key is set a second time and must still load the stored keys anew, now Beta and
    // Gamma.
    L.SetClientSelection_Nr(Nr);
    EXPECT_EQ(Names(L), QStringList({"Beta", "Gamma"}));

    // Cancel keeps everything; an empty selection key lists all clients.
    ModalFormResponder = [](QDialog& F) { F.reject(); return int(mrCancel); };
    EXPECT_TRUE(L.ClientSelectionSave().isEmpty());
    // An empty key drops the saved selection and the checked keys with it, so all three clients
    // are listed.
    L.SetClientSelection_Nr(QString());
    EXPECT_EQ(L.Count(), 3);
    EXPECT_EQ(L.FilterGUIDS().Count(), 0);
}

// A selection's name takes what its column holds (80) and no more.
TEST_P(ClientsTreeTest, ASelectionsNameTakesAtMostItsColumnsSize)
{
    const QString A = AddClient({"Alpha", 1});
    TdzKLTreeClients T;
    T.Initialize();
    T.Read(QString());
    T.Model()->setData(T.FindNode(A), Qt::Checked, Qt::CheckStateRole);
    // The letter takes two bytes in UTF-8, so the 80 that are kept must be counted in characters
    // and not in bytes.
    AnswerInput(QString(300, u'ä'));
    const QString Nr = T.ClientSelectionSave();
    ASSERT_TRUE(IsGUID(Nr));
    EXPECT_EQ(Value("select selectionname from clientselection where clientselection_nr = ?", {Nr}).toString(), QString(80, u'ä'));
}

TEST_P(ClientsTreeTest, ExportedRowsAreExactlyTheListedClients)
{
    const QString A = AddClient({"Alpha", 1});
    const QString B = AddClient({"Beta", 2});
    AddClient({"Gamma", 3, {}, false});
    AddContact(A, {{"name", "Anna"}});
    AddContact(A, {{"name", "Arne"}});
    AddContact(B, {{"name", "Alt"}}, true);  // only a cancelled contact
    TdzKLTreeClients T;
    T.Initialize();
    QString Seen;
    // The hook stands in for writing the file: it keeps the statement, which is run further down
    // to see what would have been exported.
    ExportSQLToCSVHook = [&](QWidget*, const QString& Table, const QString& SQL, bool, bool, bool Header,
                             const QString& Delimiter, QString&) {
        EXPECT_EQ(Table, QStringLiteral("clients"));
        EXPECT_TRUE(Header);
        EXPECT_EQ(Delimiter, QStringLiteral(","));
        Seen = SQL;
        return true;
    };
    QString File;
    EXPECT_FALSE(T.ExportToFile(exCSV, File)) << "not read yet";
    T.FilterState = klfsActive;
    T.Read(QString());
    ASSERT_TRUE(T.ExportToFile(exCSV, File));
    ASSERT_FALSE(Dialogs.empty());
    // The question counts clients and not rows: two are listed, though the export yields three
    // rows because Alpha has two contacts.
    EXPECT_EQ(Dialogs.back().Content, QStringLiteral("Wollen Sie wirklich die 2 angezeigten Kunden nach CSV exportieren?"));
    auto Q = OpenSQL(Seen, false, Conn.get());
    ASSERT_TRUE(Q);
    QStringList Rows;
    QSet<QString> Clients;
    for (; !Q->Eof(); Q->Next()) {
        Rows << Q->FieldByName("CLIENTNAME")->AsString() + "/" + Q->FieldByName("NAME")->AsString();
        Clients << Q->FieldByName("CLIENT_NR")->AsString();
    }
    // The rows are sorted before comparing, so the test does not depend on the order the statement
    // delivers.
    Rows.sort();
    // Beta stays in the export with an empty contact name. Its cancelled contact is left out, but
    // the client must not vanish with it.
    EXPECT_EQ(Rows, QStringList({"Alpha/Anna", "Alpha/Arne", "Beta/"}));
    EXPECT_EQ(Clients, QSet<QString>({A, B}));
    Answer = mrNo;
    EXPECT_FALSE(T.ExportToFile(exCSV, File));
}

TEST_P(ClientsTreeTest, EmailListOfTheCheckedClientsAndMapScript)
{
    const QString A = AddClient({"Alpha", 1});
    const QString B = AddClient({"Beta", 2});
    // Quotes, a backslash and a line break are the characters that would end or damage a string
    // literal in the script if they went in as they are.
    AddContact(A, {{"email1", "a@x.de"}, {"address1", "Weg \"7\" \\ 2"}, {"city", "Köln\nDom"}});
    AddContact(B, {{"email1", "b@x.de"}, {"city", "Bonn"}});
    // This address has no @, so it must not get into the list although its client is checked.
    AddContact(B, {{"email1", "kein-at"}});
    TdzKLTreeClients T;
    T.Initialize();
    T.Read(QString());
    T.Model()->setData(T.FindNode(B), Qt::Checked, Qt::CheckStateRole);
    Dialogs.clear();
    Answer = mrOk;
    T.ExecutePopupmenuCommand(pmcclEmailVerteiler, QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("b@x.de"));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("E-Mail-Verteiler erzeugt"));
    EXPECT_EQ(Dialogs[0].DontShowKey, QStringLiteral("{89868D0D-E97E-442B-8A52-AA6A42AD6032}"));

    T.Model()->setData(T.FindNode(B), Qt::Unchecked, Qt::CheckStateRole);
    // With no client checked, the script covers all listed clients. The second contact of Beta has
    // no address and adds no line, which leaves two head lines and two markers.
    const QStringList Lines = T.GenerateGoogleMapsMarkerFromSelection().split("\r\n");
    ASSERT_EQ(Lines.size(), 4);
    EXPECT_EQ(Lines[0], QStringLiteral(" latlngbounds = new google.maps.LatLngBounds();"));
    EXPECT_TRUE(Lines[1].isEmpty());
    // Each address is one string literal that reads back as the address.
    for (const QString& L : {Lines[2], Lines[3]}) {
        ASSERT_TRUE(L.startsWith("showAddress(") && L.endsWith(", false);")) << L.toStdString();
        // "showAddress(" has 12 characters and ", false);" has 9, so what remains is the literal
        // including its quotes.
        const QString Literal = L.mid(12, L.size() - 12 - 9);
        // The brackets are needed because QJsonDocument accepts an array or an object at the top
        // level but no bare string.
        const QJsonDocument D = QJsonDocument::fromJson(("[" + Literal + "]").toUtf8());
        ASSERT_TRUE(D.isArray()) << Literal.toStdString();
        EXPECT_FALSE(Literal.contains('\n'));
    }
    const QString First = QJsonDocument::fromJson(("[" + Lines[2].mid(12, Lines[2].size() - 21) + "]").toUtf8()).array()[0].toString();
    EXPECT_TRUE(First.contains("Weg \"7\" \\ 2")) << First.toStdString();
    // As soon as one client is checked, the script is limited to the checked ones.
    T.Model()->setData(T.FindNode(A), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(T.GenerateGoogleMapsMarkerFromSelection().count("showAddress("), 1);
}

TEST_P(ClientsTreeTest, DeleteCancelsTheClientAfterTheQuestions)
{
    const QString A = AddClient({"Alpha", 1});
    const QString B = AddClient({"Beta", 2});
    TProjectSpec S;
    S.Name = "Projekt";
    const QString P = MakeProject(S);
    // The project is tied to Alpha so that deleting this client raises the second question.
    Exec("update projects set client_nr = ? where project_nr = ?", {A, P});
    TdzKLTreeClients T;
    T.Initialize();
    T.Read(A);
    Dialogs.clear();
    Answer = mrNo;
    QTest::keyRelease(&T, Qt::Key_Delete);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Wollen Sie den Kunden\r\n\r\n\"Alpha\"\r\n\r\nwirklich löschen?"));
    EXPECT_EQ(T.Count(), 2);
    // Without asking, the question about the projects still comes.
    Dialogs.clear();
    // False leaves out the first question only. The answer is still mrNo, so the question about
    // the projects stops the deletion and Alpha remains for the next step.
    T.DeleteByNr(A, false);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_TRUE(Dialogs[0].Content.startsWith("Es sind derzeit 1 Projekt mit dem Kunden verknüpft."));
    Answer = mrYes;
    T.DeleteByNr(A, true);
    EXPECT_EQ(Names(T), QStringList({"Beta"}));
    // The deleted client was the selected one, so the selection has to move on to the client that
    // is left.
    EXPECT_EQ(T.SelectedClient_Nr(), B);
    // Deleting does not remove the row: the client is marked in storniert, and its project is
    // marked along with it.
    EXPECT_EQ(Int("select count(*) from clients where client_nr = ? and storniert is not null", {A}), 1);
    EXPECT_EQ(Int("select count(*) from projects where project_nr = ? and storniert is not null", {P}), 1);
}

TEST_P(ClientsTreeTest, SecondCopyInAModalWindow)
{
    const QString A = AddClient({"Alpha", 1});
    AddClient({"Beta", 2});
    TdzKLTreeClients T;
    T.setObjectName("tvClients");
    T.SetDisplayDataWithoutMaster(true);
    int Reads = 0;
    // T itself is not read in this test. The handler set here must be passed on to the copy, which
    // then reports itself as the sender.
    T.OnBeforeRead = [&](QObject* Sender) {
        ++Reads;
        EXPECT_NE(Sender, &T) << "the copy reads with the host's handler";
    };
    const QString Copy = QStringLiteral("{7C1D2E3F-0000-4000-8000-00000000C2C2}");
    bool Seen = false;
    ModalFormResponder = [&](QDialog& F) {
        Seen = true;
        EXPECT_EQ(F.objectName(), QStringLiteral("tvClientsWindow"));
        EXPECT_EQ(F.windowTitle(), QStringLiteral("Kunden"));
        EXPECT_EQ(F.size(), QSize(800, 600));
        // The lambda returns an int, and the ASSERT macros need a function returning void. Hence
        // EXPECT followed by an if before the pointer is used.
        auto* Tv = F.findChild<TdzKLTreeClients*>();
        EXPECT_TRUE(Tv && Tv->IsInitialized && Tv->DisplayDataWithoutMaster());
        if (Tv) {
            EXPECT_EQ(Tv->TreeGUID(), Copy);
            EXPECT_EQ(Tv->Count(), 2);
            EXPECT_EQ(Tv->SelectedClient_Nr(), A);
            EXPECT_EQ(Tv->Toolbar(), F.findChild<QToolBar*>());
            // The changed width serves the last check: it must be stored under the copy's own
            // identity when the window is gone.
            Tv->Header()->SetColumnWidth(1, 222);
        }
        if (auto* B = F.findChild<QPushButton*>("btnClose")) {
            EXPECT_EQ(B->text(), QStringLiteral("Schließen"));
            B->click();
        }
        return F.result();
    };
    // The new tree is handed over and not deleted here. It is gone by the time the call returns,
    // because its layout can be read right afterwards.
    T.OpenInWindow(nullptr, QStringLiteral("Kunden"), new TdzKLTreeClients, A, Copy);
    EXPECT_TRUE(Seen);
    EXPECT_EQ(Reads, 1);
    EXPECT_EQ(ReadUserParam("TreeOptions_" + Copy, "ColWidth1", 0).toInt(), 222) << "the copy wrote its layout when it went";
}

// TEST_P only describes the tests. They run once for each parameter supplied at this point, and
// without it none of them would run.
KL_INSTANTIATE_DB_TESTS(ClientsTreeTest);

} // namespace
