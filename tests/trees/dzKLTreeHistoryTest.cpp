// The history list on a real database: days and projects as the rows come
// (A, B, A gives three project nodes), the texts, the filters (bound,
// LIKE-escaped, long key lists, rights), the single-entry refresh, the
// stored settings, deleting, moving 9, 10 and 11 entries, moving to a day,
// and dropped time stamps and tasks becoming entries.
#include "TreesFixture.h"

#include "trees/dzKLTreeHistory.h"

#include "base/dzDateTime.h"
#include "base/dzProgressHook.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsProduct.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QToolBar>

using namespace kl;
using namespace kl::test;

namespace {

const QString KLTreeHistoryOthersRight = QStringLiteral("{BF5EF980-405D-4E80-82E0-ADA560CF4588}");
const QString SeeAllRight = QStringLiteral("{43AAED9C-AAC5-4468-868A-4B2A6059D1B7}");

// Puts three projects under one client and writes history rows straight into the table, so that a
// test can compare what the tree makes of them (Lines) or what it wrote back (SQL). The rights,
// the hooks and HistoryShowTime outlive a test, so TearDown has to put them back before the base
// class clears up.
class HistoryTreeTest : public TreesTest {
public:
    QString Alpha, Beta, Gamma;
    // Taken when the test object is built, not in SetUp, so TearDown has the right hook to restore
    // even when SetUp returned early.
    TTaskTreeDragSourceFunc SavedTaskSource = HistoryTaskDragSourceHook;
    void SetUp() override
    {
        TreesTest::SetUp();
        // A failed assertion or a skip in the base SetUp merely leaves that function, so without
        // this check the projects would be created on a database that may not be there.
        if (HasFatalFailure() || IsSkipped())
            return;
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        // Beta lies below Alpha: its caption becomes "Kunde » Alpha » Beta", and a master project
        // filter on Alpha must find Beta's entries too.
        Beta = MakeProject({.Name = QStringLiteral("Beta"), .Parent = Alpha});
        Gamma = MakeProject({.Name = QStringLiteral("Gamma")});
        // The client's name leads each project caption, so it is set to a known text here.
        Exec(QStringLiteral("update clients set clientname = 'Kunde' where client_nr = ?"), {NumberedGUID(1)});
        Configuration->HistoryShowTime = false;
    }
    void TearDown() override
    {
        UserRights.Clear();
        StartProgressExHook = nullptr;
        HistoryTaskDragSourceHook = SavedTaskSource;
        // googletest calls TearDown after a SetUp that stopped early as well, hence the check for
        // a null Configuration.
        if (Configuration)
            Configuration->HistoryShowTime = false;
        TreesTest::TearDown();
    }
    // Inserts an entry in June 2026 without going through a tree, so a tree that is already loaded
    // doesn't show it until it is refreshed. An empty Who stands for User; the same key goes in as
    // user and as creator. Returns the new history_nr.
    QString AddEntry(const QString& Project, int d, int h, int n, const QString& Text, const QString& Who = {})
    {
        const QString Nr = NewGUIDString();
        const QString W = Who.isEmpty() ? User : Who;
        // SQLDateTime puts the moment into the statement as text, so it takes no placeholder: five
        // question marks remain for Nr, Project, W, W and Text.
        Exec(QStringLiteral("insert into history (history_nr, project_nr, user_nr, creator_nr, itemdate, text, system) values (?, ?, ?, ?, ")
                 + SQLDateTime(EncodeDateTime(2026, 6, d, h, n, 0, 0)) + QStringLiteral(", ?, 0)"),
             {Nr, Project, W, W, Text});
        return Nr;
    }
    // A tree without a master refuses to read unless this switch is on, so tests that don't set a
    // master get their trees from here.
    std::unique_ptr<TdzKLTreeHistory> Tree()
    {
        auto T = std::make_unique<TdzKLTreeHistory>();
        T->SetDisplayDataWithoutMaster(true);
        return T;
    }
    // "depth:text" of every node in tree order.
    static QStringList Lines(const TdzKLTreeHistory& T)
    {
        QStringList L;
        T.ForEachNode([&](const QModelIndex& I) {
            int D = 0;
            // Counts the steps up to the top: a day has no valid parent and gets 0, a project node
            // 1, an entry 2.
            for (QModelIndex P = I.parent(); P.isValid(); P = P.parent())
                ++D;
            L << QString::number(D) + QLatin1Char(':') + T.Rec(I)->Text;
        });
        return L;
    }
    // Builds the expected caption of a day node, date and weekday, with the program's own
    // formatting functions, so the expectation follows their format settings instead of a fixed
    // text.
    static QString Day(int d) { const TDateTime T = EncodeDate(2026, 6, d); return DateToStr(T) + QLatin1Char(' ') + FormatDateTime(QStringLiteral("dddd"), T); }
    // Replaces the selection by the rows of the given keys. It goes through the selection model
    // alone, which leaves the current node as it was; code that works on the focused node needs
    // SetFocusedNode.
    void Select(TdzKLTreeHistory& T, const QStringList& Keys)
    {
        T.clearSelection();
        for (const QString& K : Keys)
            T.selectionModel()->select(T.FindNode(K), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

} // namespace

// The rows are inserted in time order because grouping compares neighbours: Alpha at 8:00, Beta at
// 9:00 and Alpha again at 10:00 open a new project node each time, although two of them are the
// same project.
TEST_P(HistoryTreeTest, DaysThenProjectsAsTheRowsComeWithTheirTexts)
{
    AddEntry(Alpha, 10, 8, 0, QStringLiteral("A1"));
    AddEntry(Beta, 10, 9, 0, QStringLiteral("B1"));
    // The breaks and blanks at the end must be gone in the caption, which is expected as "A2 (Tea
    // Tester)".
    AddEntry(Alpha, 10, 10, 0, QStringLiteral("A2\r\n\r\n  "));
    // Midnight stands for an entry without a time. Further down, with HistoryShowTime on, this one
    // gets no time in front while the 8:00 entry gets "08:00 - ".
    AddEntry(Gamma, 11, 0, 0, QStringLiteral("G ohne Zeit"));
    AddEntry(Gamma, 11, 7, 30, QStringLiteral("G mit Zeit"), Other);
    AddEntry(Gamma, 12, 9, 0, QStringLiteral(" \r\n \r\n"));
    auto T = Tree();
    ASSERT_TRUE(T->Read(QString()));
    const QString A = QStringLiteral("Kunde » Alpha"), B = QStringLiteral("Kunde » Alpha » Beta"), G = QStringLiteral("Kunde » Gamma");
    const QStringList Want{
        "0:" + Day(10), "1:" + A, "2:A1 (Tea Tester)", "1:" + B, "2:B1 (Tea Tester)", "1:" + A, "2:A2 (Tea Tester)",
        "0:" + Day(11), "1:" + G, "2:G ohne Zeit (Tea Tester)", "2:G mit Zeit (Otto Other)",
        // A blank text makes no entry; its group nodes stay.
        "0:" + Day(12), "1:" + G};
    EXPECT_EQ(Lines(*T), Want);
    // Count takes in the group nodes: 3 days, 5 project nodes and 5 entries make 13. The sixth
    // row, the blank one, adds only its day and project.
    EXPECT_EQ(T->Count(), 13);

    // The time in front only with the setting and only for entries with a time;
    // no user behind with a user filter.
    Configuration->HistoryShowTime = true;
    T->FilterUser_Nr = Other;
    ASSERT_TRUE(T->Read(QString()));
    // The 10th and the 12th disappear with their groups, because all rows of those days belong to
    // User.
    EXPECT_EQ(Lines(*T), (QStringList{"0:" + Day(11), "1:" + G, "2:07:30 - G mit Zeit"}));
    T->FilterUser_Nr = User;
    ASSERT_TRUE(T->Read(QString()));
    EXPECT_TRUE(Lines(*T).contains(QStringLiteral("2:G ohne Zeit")));
    EXPECT_TRUE(Lines(*T).contains(QStringLiteral("2:08:00 - A1")));

    // Descending: the newest day first.
    T->FilterUser_Nr.clear();
    // The new direction shows after the next Read, which builds the nodes in the order of the
    // rows.
    T->SetSortDirection(1);
    ASSERT_TRUE(T->Read(QString()));
    EXPECT_EQ(Lines(*T).first(), "0:" + Day(12));
    // Three days give the top rows 0 to 2, so the oldest day is now at row 2.
    EXPECT_EQ(T->Rec(T->Model()->index(2, 0))->Text, Day(10));

    // Ctrl+C on a day node copies the date text.
    T->SetFocusedNode(T->Model()->index(0, 0));
    QKeyEvent Copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    QApplication::sendEvent(T.get(), &Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), Day(12));
}

// Each case sets one filter on a tree of its own and compares the keys of the entries found, so
// neither the grouping nor a filter left from the case before can influence the result.
TEST_P(HistoryTreeTest, FiltersAreBoundAndMatchAsTyped)
{
    const QString Quote = AddEntry(Alpha, 10, 8, 0, QStringLiteral("O'Neil angerufen"));
    const QString Pct = AddEntry(Alpha, 10, 9, 0, QStringLiteral("Rabatt 50% gewährt"));
    const QString Under = AddEntry(Gamma, 11, 9, 0, QStringLiteral("datei_name geprüft"));
    // Would match if the wildcards of LIKE got through: "50%" as a pattern finds "50 Euro", and
    // "i_n" finds the "iXn" in "dateiXname". With the characters escaped, the two cases find just
    // Pct and Under.
    const QString Decoy = AddEntry(Gamma, 11, 10, 0, QStringLiteral("Rabatt 50 Euro, dateiXname"));
    const QString Theirs = AddEntry(Beta, 12, 10, 0, QStringLiteral("fremd"), Other);
    const QString Old = AddEntry(Gamma, 1, 10, 0, QStringLiteral("Juni Anfang"));
    // AddEntry can write dates in June only, so this entry is moved to 20 May afterwards. It is
    // the one row for "last month", and the one that "this month" must leave out.
    Exec(QStringLiteral("update history set itemdate = ") + SQLDateTime(EncodeDateTime(2026, 5, 20, 10, 0, 0, 0)) + QStringLiteral(" where history_nr = ?"), {Old});
    // 300 unknown keys, Gamma's key in lower case and one text that is no key make 302. The list
    // has to be accepted at this length, Gamma must be found in spite of the letter case, and the
    // last text must not bring in rows of other projects.
    TStringList Many;
    for (int i = 0; i < 300; ++i)
        Many.Add(NewGUIDString());
    Many.Add(Gamma.toLower());
    Many.Add(QStringLiteral("') or 1=1 --"));
    // A list that holds something but no valid key must find nothing. Treating it like an empty
    // filter would show the whole history.
    TStringList OnlyJunk;
    OnlyJunk.Add(QStringLiteral("' or ''='"));
    // Set receives the fresh tree before its first Read; Expected lists the history keys in no
    // particular order.
    struct Case {
        const char* Name;
        std::function<void(TdzKLTreeHistory&)> Set;
        QStringList Expected;
    };
    const std::vector<Case> Cases = {
        {"quote", [](TdzKLTreeHistory& T) { T.FilterText = QStringLiteral("O'Neil"); }, {Quote}},
        {"percent", [](TdzKLTreeHistory& T) { T.FilterText = QStringLiteral("50%"); }, {Pct}},
        {"underscore", [](TdzKLTreeHistory& T) { T.FilterText = QStringLiteral("i_n"); }, {Under}},
        {"master project with its sub-projects", [this](TdzKLTreeHistory& T) { T.SetMasterProject_Nr(Alpha); }, {Quote, Pct, Theirs}},
        {"master client", [](TdzKLTreeHistory& T) { T.SetMasterClient_Nr(NumberedGUID(1)); }, {Quote, Pct, Under, Decoy, Theirs, Old}},
        {"302 keys with an injection", [&](TdzKLTreeHistory& T) { T.SetFilterProjectGUIDS(Many); }, {Under, Decoy, Old}},
        {"no valid key", [&](TdzKLTreeHistory& T) { T.SetFilterProjectGUIDS(OnlyJunk); }, {}},
        {"user", [this](TdzKLTreeHistory& T) { T.FilterUser_Nr = Other; }, {Theirs}},
        {"this month", [](TdzKLTreeHistory& T) { T.SetFilterDate(klfdDateThisMonth); }, {Quote, Pct, Under, Decoy, Theirs}},
        {"last month", [](TdzKLTreeHistory& T) { T.SetFilterDate(klfdDateLastMonth); }, {Old}},
        {"user-defined range", [](TdzKLTreeHistory& T) {
             T.SetFilterDate(klfdDateUserdefined);
             // From is later in the day than Till, yet the entries of 9:00 and 10:00 are expected:
             // the range works with whole days, and the last day belongs to it.
             T.FilterDateFrom = EncodeDateTime(2026, 6, 11, 15, 0, 0, 0);
             T.FilterDateTill = EncodeDateTime(2026, 6, 11, 1, 0, 0, 0);
         }, {Under, Decoy}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto T = Tree();
        C.Set(*T);
        ASSERT_TRUE(T->Read(QString()));
        QStringList Got;
        T->ForEachNode([&](const QModelIndex& I) {
            // Day and project nodes are passed over, as they stand for no row in the history
            // table.
            if (const THistoryRec* R = T->Rec(I); R->nodetype == nthHistory)
                Got << R->History_Nr;
        });
        QStringList Want = C.Expected;
        // The keys are newly made GUIDs without a useful order, so both lists are sorted before
        // they are compared.
        Got.sort();
        Want.sort();
        EXPECT_EQ(Got, Want);
    }
    // Without "see everybody's history" only the own entries, whatever the user filter says.
    CurrentUserIsAdmin = false;
    auto T = Tree();
    T->FilterUser_Nr = Other;
    ASSERT_TRUE(T->Read(QString()));
    EXPECT_EQ(T->FindByNr(Theirs), nullptr);
    EXPECT_NE(T->FindByNr(Quote), nullptr);
    // The same tree is read again with nothing else changed. Now the user filter counts, so the
    // other user's entry appears and the own one goes.
    UserRights.Add(SeeAllRight);
    ASSERT_TRUE(T->Read(QString()));
    EXPECT_NE(T->FindByNr(Theirs), nullptr);
    EXPECT_EQ(T->FindByNr(Quote), nullptr);
    // Archived projects only with the option.
    Exec(QStringLiteral("update projects set archived = ") + SQLDateTime(Clock) + QStringLiteral(" where project_nr = ?"), {Gamma});
    auto A = Tree();
    // The option's enum value is a bit position, hence the shift. The tree is a new one because
    // the filter on Other in T would hide Under, which belongs to User.
    A->OptionsExt = 1u << klhtShowArchivedProjectsOnly;
    ASSERT_TRUE(A->Read(QString()));
    EXPECT_NE(A->FindByNr(Under), nullptr);
    EXPECT_EQ(A->FindByNr(Quote), nullptr);
    // Without a master (and without showing data without one) nothing is read.
    TdzKLTreeHistory NoMaster;
    EXPECT_FALSE(NoMaster.Read(QString()));
}

// The rows are changed behind the tree's back, then AddHistoryEntry brings a single key up to
// date: it replaces the node, inserts a new one or takes it away. It returns null when the row no
// longer belongs in the list, and a full Read isn't called in between.
TEST_P(HistoryTreeTest, AChangedEntryReplacesItsNodeUnderItsDay)
{
    const QString A1 = AddEntry(Alpha, 10, 8, 0, QStringLiteral("A1"));
    AddEntry(Gamma, 10, 9, 0, QStringLiteral("G1"));
    const QString G2 = AddEntry(Gamma, 11, 9, 0, QStringLiteral("G2"));
    auto T = Tree();
    ASSERT_TRUE(T->Read(QString()));
    Exec(QStringLiteral("update history set text = 'A1 neu' where history_nr = ?"), {A1});
    ASSERT_NE(T->AddHistoryEntry(A1, true, false), nullptr);
    // The replaced entry is back at its old place, with Alpha still ahead of Gamma, and the nodes
    // of the 11th are untouched.
    EXPECT_EQ(Lines(*T), (QStringList{"0:" + Day(10), "1:Kunde » Alpha", "2:A1 neu (Tea Tester)", "1:Kunde » Gamma",
                                      "2:G1 (Tea Tester)", "0:" + Day(11), "1:Kunde » Gamma", "2:G2 (Tea Tester)"}));
    EXPECT_EQ(T->SelectedHistory_Nr(), A1);
    // A new entry of an existing day goes under that day and project.
    const QString G3 = AddEntry(Gamma, 10, 12, 0, QStringLiteral("G3"));
    ASSERT_NE(T->AddHistoryEntry(G3, true, false), nullptr);
    // Still two days: the new entry has found the existing node of the 10th instead of opening a
    // second one.
    EXPECT_EQ(T->Model()->rowCount(), 2);
    EXPECT_EQ(T->Rec(T->FindNode(G3).parent())->Text, QStringLiteral("Kunde » Gamma"));
    EXPECT_EQ(T->Rec(T->FindNode(G3).parent().parent())->Text, Day(10));
    // A gone entry takes its empty group nodes with it.
    Exec(QStringLiteral("update history set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where history_nr = ?"), {G2});
    EXPECT_EQ(T->AddHistoryEntry(G2, true, false), nullptr);
    EXPECT_EQ(T->Model()->rowCount(), 1);
}

// The first tree stores its settings and is destroyed at the end of the block; the second one
// shares nothing with it but the tree GUID, so what it knows must come from the database. Each
// tool bar is declared before its tree and therefore outlives it.
TEST_P(HistoryTreeTest, TheDateFilterIsStoredAndShownAfterARestart)
{
    AddEntry(Alpha, 10, 8, 0, QStringLiteral("A1"));
    const QString Guid = NewGUIDString();
    {
        QToolBar Bar;
        auto T = Tree();
        // GUID and tool bar are set before Initialize, since by the time it returns the buttons
        // must exist and the stored settings of this GUID must be in force.
        T->SetTreeGUID(Guid);
        T->SetToolbar(&Bar);
        T->Initialize();
        QStringList Captions;
        for (QAction* A : Bar.actions())
            if (!A->isSeparator())
                Captions << A->text();
        EXPECT_EQ(Captions, (QStringList{"Neu", "Löschen", "Bearbeiten", "Liste drucken", "Datumsfilter"}));
        T->ExecutePopupmenuCommand(pmchFilterDateLastWeek, QString());
        // Assigned directly, without a command. WriteUserparams then has to store it together with
        // the filter chosen above, before the tree is gone.
        T->GroupBy = klgbhProject;
        T->WriteUserparams(QString());
        // The drop-down lists the choices with the current one checked.
        QMenu* M = T->FilterDateMenu();
        ASSERT_NE(M, nullptr);
        // No menu is opened in this test, so the entries are built by hand before the check marks
        // can be read.
        T->BuildFilterDateMenu(M);
        QStringList Checked;
        for (QAction* A : M->actions())
            if (A->isChecked())
                Checked << A->text();
        EXPECT_EQ(Checked, QStringList{QStringLiteral("Letzte Woche")});
    }
    QToolBar Bar;
    auto T = Tree();
    T->SetTreeGUID(Guid);
    T->SetToolbar(&Bar);
    T->Initialize();
    EXPECT_EQ(T->FilterDate(), klfdDateLastWeek);
    EXPECT_EQ(T->GroupBy, klgbhProject);
    // The button is looked up by its command tag, not by its place or caption. If it is missing,
    // Image stays -1 and the comparison below fails.
    int Image = -1;
    for (QAction* A : Bar.actions())
        if (TreeTag(A) == pmchFilterDateOpenPopupmenu)
            Image = A->property("klImageIndex").toInt();
    EXPECT_EQ(Image, 123);
    // "Alle anzeigen" shows everything again, not the last range.
    T->ExecutePopupmenuCommand(pmchFilterDateAll, QString());
    // The start date of last week must be back at 0. The count of 3 is the entry with its two
    // group nodes.
    EXPECT_EQ(T->FilterDateFrom, 0);
    EXPECT_EQ(T->Count(), 3);
}

TEST_P(HistoryTreeTest, DeleteAsksAndRemovesEmptyGroups)
{
    const QString A1 = AddEntry(Alpha, 10, 8, 0, QStringLiteral("A1"));
    const QString G1 = AddEntry(Gamma, 10, 9, 0, QStringLiteral("G1"));
    const QString G2 = AddEntry(Gamma, 10, 10, 0, QStringLiteral("G2"));
    const QString Theirs = AddEntry(Gamma, 11, 10, 0, QStringLiteral("fremd"), Other);
    auto T = Tree();
    ASSERT_TRUE(T->Read(QString()));
    Answer = mrNo;
    EXPECT_FALSE(T->DeleteByNr(A1, true));
    ASSERT_FALSE(Dialogs.empty());
    // The question quotes the caption of the node, with the user's name behind it, and not the
    // bare text from the table.
    EXPECT_EQ(Dialogs.back().Content, QStringLiteral("Wollen Sie den Eintrag\r\n\r\n\"A1 (Tea Tester)\"\r\n\r\nwirklich löschen?"));
    EXPECT_EQ(Dialogs.back().Instruction, QStringLiteral("Historieneintrag löschen"));
    EXPECT_TRUE(Value(QStringLiteral("select storniert from history where history_nr = ?"), {A1}).isNull());
    Answer = mrYes;
    // The only entry of its project: the project node goes, the day stays.
    ASSERT_TRUE(T->DeleteByNr(A1, true));
    // Deleting fills storniert and leaves the row in place, so the row can still be queried here.
    EXPECT_FALSE(Value(QStringLiteral("select storniert from history where history_nr = ?"), {A1}).isNull());
    EXPECT_EQ(Lines(*T), (QStringList{"0:" + Day(10), "1:Kunde » Gamma", "2:G1 (Tea Tester)", "2:G2 (Tea Tester)",
                                      "0:" + Day(11), "1:Kunde » Gamma", "2:fremd (Otto Other)"}));
    // One of two: only the entry goes, its next sibling takes the focus.
    ASSERT_TRUE(T->DeleteByNr(G1, false));
    EXPECT_EQ(T->SelectedHistory_Nr(), G2);
    // The last of a day: the day goes.
    ASSERT_TRUE(T->DeleteByNr(G2, false));
    EXPECT_EQ(T->Model()->rowCount(), 1);
    // Another user's entry only with the right.
    CurrentUserIsAdmin = false;
    // These two rights let the user see the entry but not delete it. The right added after the
    // refused call is the one difference to the call that succeeds.
    UserRights.Add(QStringLiteral("{01BCA05A-2B01-4998-BF96-44F617B6FE07}"));
    UserRights.Add(SeeAllRight);
    Answer = mrOk;
    EXPECT_FALSE(T->DeleteByNr(Theirs, false));
    EXPECT_TRUE(Value(QStringLiteral("select storniert from history where history_nr = ?"), {Theirs}).isNull());
    UserRights.Add(KLTreeHistoryOthersRight);
    EXPECT_TRUE(T->DeleteByNr(Theirs, false));
    // The four entries have been deleted one after the other, so no row without storniert may be
    // left.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from history where storniert is null")), 0);
}

TEST_P(HistoryTreeTest, MovingNineTenAndElevenEntriesToAnotherProject)
{
    // N selected entries, one of them another user's that is skipped (not
    // assigned to the target): refreshed one by one, or read again.
    struct Case { int N; int AfterReads; bool Progress; };
    const Case Cases[] = {{9, 8, false}, {10, 1, false}, {11, 1, true}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.N);
        // The rows are really removed, not marked as deleted, because the counts per project below
        // don't look at storniert.
        Exec(QStringLiteral("delete from history"));
        QStringList Keys;
        for (int i = 0; i < C.N - 1; ++i)
            Keys << AddEntry(Alpha, 10, 8, i, QStringLiteral("E%1").arg(i));
        // Not assigned to the target: skipped.
        const QString Theirs = AddEntry(Alpha, 10, 9, 0, QStringLiteral("fremd"), Other);
        auto T = Tree();
        ASSERT_TRUE(T->Read(QString()));
        Select(*T, Keys + QStringList{Theirs});
        int Reads = 0, Progresses = 0;
        // Connected after the first Read, so only the reads caused by the move are counted.
        T->OnAfterRead = [&](QObject*) { ++Reads; };
        StartProgressExHook = [&](const QString& Title, TProgressIcon, const QString&, const QString&, int Max, int, bool, QWidget*) {
            ++Progresses;
            EXPECT_EQ(Title, QStringLiteral("Fortschritt"));
            // The maximum is the whole selection, including the entry that will be skipped.
            EXPECT_EQ(Max, C.N);
            return std::unique_ptr<IDZProgress>(new TDZValueProgress);
        };
        ASSERT_TRUE(T->MoveSelectedNodesToAnotherProject(Gamma));
        EXPECT_EQ(Reads, C.AfterReads);
        EXPECT_EQ(Progresses, C.Progress ? 1 : 0);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from history where project_nr = ?"), {Gamma}), C.N - 1);
        EXPECT_EQ(Value(QStringLiteral("select project_nr from history where history_nr = ?"), {Theirs}).toString(), Alpha);
        // One project node per day: the moved entries sit under Gamma, the skipped one under Alpha.
        EXPECT_EQ(T->Rec(T->FindNode(Keys.first()).parent())->Project_Nr, Gamma);
        EXPECT_EQ(T->Rec(T->FindNode(Theirs).parent())->Project_Nr, Alpha);
        EXPECT_EQ(T->SelectedHistory_Nr(), Keys.last());
        int Entries = 0;
        // The comparison adds 1 for an entry and 0 for a group node. A total of N shows that no
        // entry was lost and none appears twice.
        T->ForEachNode([&](const QModelIndex& I) { Entries += T->Rec(I)->nodetype == nthHistory; });
        EXPECT_EQ(Entries, C.N);
    }
    // Cancel in the progress window stops the walk; what moved stays moved.
    Exec(QStringLiteral("delete from history"));
    QStringList Keys;
    for (int i = 0; i < 12; ++i)
        Keys << AddEntry(Alpha, 10, 8, i, QStringLiteral("E%1").arg(i));
    struct TCancelAt : TDZValueProgress {
        // The base class takes the position first, then Cancel is clicked at 5. The walk stops
        // before the fifth entry is moved, so of 12 entries 4 are in Gamma and 8 still in Alpha.
        void SetPosition(qint64 V) override { TDZValueProgress::SetPosition(V); if (V == 5) ClickCancel(); }
    };
    StartProgressExHook = [](const QString&, TProgressIcon, const QString&, const QString&, int, int, bool, QWidget*) {
        return std::unique_ptr<IDZProgress>(new TCancelAt);
    };
    auto T = Tree();
    ASSERT_TRUE(T->Read(QString()));
    Select(*T, Keys);
    // A cancelled walk still returns true, since entries have moved.
    ASSERT_TRUE(T->MoveSelectedNodesToAnotherProject(Gamma));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from history where project_nr = ?"), {Gamma}), 4);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from history where project_nr = ?"), {Alpha}), 8);
    // An empty key moves nothing.
    EXPECT_FALSE(T->MoveSelectedNodesToAnotherProject(QString()));
}

TEST_P(HistoryTreeTest, DroppedOnADayEntriesTakeItsFirstEntrysMoment)
{
    AddEntry(Gamma, 11, 7, 45, QStringLiteral("erster des Tages"));
    AddEntry(Gamma, 11, 9, 0, QStringLiteral("zweiter"));
    const QString Moved = AddEntry(Alpha, 10, 8, 0, QStringLiteral("wandert"));
    const QString Theirs = AddEntry(Alpha, 10, 9, 0, QStringLiteral("fremd"), Other);
    auto T = Tree();
    ASSERT_TRUE(T->Read(QString()));
    QModelIndex Day11;
    // Days are the top rows, so it is enough to go through these and compare the captions.
    for (int i = 0; i < T->Model()->rowCount(); ++i)
        if (T->Rec(T->Model()->index(i, 0))->Text == Day(11))
            Day11 = T->Model()->index(i, 0);
    ASSERT_TRUE(Day11.isValid());
    Select(*T, {Moved, Theirs});
    // The rights are taken away after reading and selecting, so the other user's entry is part of
    // the drag. SeeAllRight lets the user see it, but does not let him move it.
    CurrentUserIsAdmin = false;
    UserRights.Add(SeeAllRight);
    ASSERT_TRUE(T->DropFrom(T.get(), Day11));
    // The moments are compared as text, to the second, so a tiny rounding difference from the way
    // through the database doesn't matter.
    EXPECT_EQ(DateTimeToStr(Dt(QStringLiteral("select itemdate from history where history_nr = ?"), {Moved})),
              DateTimeToStr(EncodeDateTime(2026, 6, 11, 7, 45, 0, 0)));
    // Another user's entry stays without the right.
    EXPECT_EQ(DateTimeToStr(Dt(QStringLiteral("select itemdate from history where history_nr = ?"), {Theirs})),
              DateTimeToStr(EncodeDateTime(2026, 6, 10, 9, 0, 0, 0)));
    // On a project node they move to that project; on an entry node nothing is accepted.
    ASSERT_TRUE(T->Read(QString()));
    Select(*T, {Moved});
    EXPECT_FALSE(T->DropFrom(T.get(), T->FindNode(Moved)));
    QModelIndex GammaNode;
    // The walk doesn't stop at the first match. If Gamma has several nodes, the last one stays,
    // which serves equally well because the drop needs the node's project.
    T->ForEachNode([&](const QModelIndex& I) {
        if (const THistoryRec* R = T->Rec(I); R->nodetype == nthProjekt && R->Project_Nr == Gamma)
            GammaNode = I;
    });
    ASSERT_TRUE(T->DropFrom(T.get(), GammaNode));
    EXPECT_EQ(Value(QStringLiteral("select project_nr from history where history_nr = ?"), {Moved}).toString(), Gamma);
    EXPECT_EQ(T->MoveSelectedNodesToAnotherDate(0), false);
}

TEST_P(HistoryTreeTest, DroppedStampsAndTasksBecomeEntries)
{
    const QString Commented = NewGUIDString(), Blank = NewGUIDString();
    // Two stamps that differ in nothing but the comment, so the blank comment is the reason when
    // only one of them becomes an entry.
    for (const auto& [Nr, Comment] : {std::pair{Commented, QStringLiteral("Server eingerichtet")}, std::pair{Blank, QStringLiteral("  ")}})
        Exec(QStringLiteral("insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, minutesneeded, itemdate, state, manualentry, comment) values (?, ?, ?, ")
                 + SQLDateTime(EncodeDateTime(2026, 6, 12, 13, 15, 0, 0)) + QStringLiteral(", ") + SQLDateTime(EncodeDateTime(2026, 6, 12, 14, 0, 0, 0))
                 + QStringLiteral(", 45, ") + SQLDateTime(EncodeDate(2026, 6, 12)) + QStringLiteral(", 0, 0, ?)"),
             {Nr, User, Beta, Comment});
    TdzKLTreeTimestamps Stamps;
    Stamps.SetDisplayDataWithoutMaster(true);
    // Without a limit on the date both stamps are listed, wherever the current date lies.
    Stamps.SetFilterDate(klfdDateAll);
    ASSERT_TRUE(Stamps.Read(QString()));
    Stamps.ForEachNode([&](const QModelIndex& I) {
        if (Stamps.Rec(I)->nodetype == nttsTimestamp)
            Stamps.selectionModel()->select(I, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    });
    // Makes sure that both stamps are really dragged. Otherwise the single entry below could come
    // from a selection that was too small.
    ASSERT_EQ(Stamps.SelectedTimestampsCount(), 2);
    auto T = Tree();
    ASSERT_TRUE(T->Read(QString()));
    ASSERT_TRUE(T->DropFrom(&Stamps, QModelIndex()));
    ASSERT_EQ(Int(QStringLiteral("select count(*) from history")), 1);
    EXPECT_EQ(Value(QStringLiteral("select text from history")).toString(), QStringLiteral("Server eingerichtet"));
    EXPECT_EQ(Value(QStringLiteral("select times_nr from history")).toString(), Commented);
    EXPECT_EQ(Value(QStringLiteral("select project_nr from history")).toString(), Beta);
    EXPECT_EQ(DateTimeToStr(Dt(QStringLiteral("select itemdate from history"))), DateTimeToStr(EncodeDateTime(2026, 6, 12, 13, 15, 0, 0)));
    // Day, project and entry: the tree shows the new entry without the test reading it again.
    EXPECT_EQ(T->Count(), 3);

    // Tasks come through the task tree's hook: done date, else created.
    QObject TaskTree;
    HistoryTaskDragSourceHook = [&](QObject* Source, std::vector<THistoryDropTask>& Tasks) {
        if (Source != &TaskTree)
            return false;
        Tasks = {{NewGUIDString(), User, Alpha, QStringLiteral("Erledigt"), EncodeDateTime(2026, 6, 13, 16, 0, 0, 0), EncodeDate(2026, 6, 1)},
                 {NewGUIDString(), User, Alpha, QStringLiteral("Offen"), 0, EncodeDateTime(2026, 6, 2, 10, 0, 0, 0)},
                 {NewGUIDString(), User, Alpha, QStringLiteral(" "), 0, EncodeDate(2026, 6, 3)}};
        return true;
    };
    ASSERT_TRUE(T->DropFrom(&TaskTree, QModelIndex()));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from history where todo_nr is not null")), 2);
    EXPECT_EQ(DateTimeToStr(Dt(QStringLiteral("select itemdate from history where text = 'Erledigt'"))),
              DateTimeToStr(EncodeDateTime(2026, 6, 13, 16, 0, 0, 0)));
    EXPECT_EQ(DateTimeToStr(Dt(QStringLiteral("select itemdate from history where text = 'Offen'"))),
              DateTimeToStr(EncodeDateTime(2026, 6, 2, 10, 0, 0, 0)));
    EXPECT_EQ(Value(QStringLiteral("select creator_nr from history where text = 'Offen'")).toString(), User);

    // Without the right for new entries nothing is accepted.
    CurrentUserIsAdmin = false;
    EXPECT_FALSE(T->DropFrom(&Stamps, QModelIndex()));
    EXPECT_FALSE(T->DropFrom(&TaskTree, QModelIndex()));
    // One entry from the stamps and two from the tasks. The hook is still set and the stamps are
    // still selected, so the missing right is what stops both drops.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from history")), 3);
}

KL_INSTANTIATE_DB_TESTS(HistoryTreeTest);
