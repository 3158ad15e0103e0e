// The side panes of the project manager as a user meets them: the task
// preview under its splitter, the history dates kept in the user's
// parameters, Enter in a pane's date field, the quick history entry.
#include "timing/StartupFixture.h"

#include "projects/KLProjectTree.h"

#include "trees/dzKLPicker.h"
#include "trees/dzKLTreesExt.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeTodoExt.h"
#include "controls/dzKLHeaderPanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace kl;
using namespace kl::test;

namespace {

// The section of the user's parameters that the tests write before the window is shown and read
// back after SaveSettings.
const QString PS = QStringLiteral("ProjectManager");

// Tests call StartAdmin first, then write the user's parameters, and then call ShowWindow, so that
// the window comes up with the panes and sizes stored. StartAdmin fetches PM, which the other
// helpers of the window need.
class PanesTest : public StartupTest {
public:
    TfrmProjectmanager* PM = nullptr;
    void StartAdmin()
    {
        MakeUser({}, true, true);
        ASSERT_TRUE(Start());
        PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
        ASSERT_TRUE(PM);
        PM->CheckRights();
    }
    void ShowWindow()
    {
        // A fixed size keeps the heights and widths checked below from depending on the desktop.
        PM->resize(1179, 749);
        PM->show();
        // Called directly, so that the work of the show timer is done before the test goes on and
        // nothing has to wait for it.
        PM->TimerShowTimer();
        QApplication::processEvents();
    }
    void Focus(const QString& Project)
    {
        const QModelIndex N = PM->FindProjectNode(QModelIndex(), Project);
        ASSERT_TRUE(N.isValid());
        PM->vtvProjects->SetFocusedNode(N);
        // Setting the focus from code is followed by this call to bring the window's state in
        // line; the quick entry test then expects GlobalProjectList to hold the project as
        // selected.
        PM->DisplayStatus();
    }
    QString History(const QString& Project, TDateTime Day, const QString& Text)
    {
        const QString H = NewGUIDString();
        Exec(QStringLiteral("insert into history (history_nr, itemdate, user_nr, creator_nr, system, project_nr, text) values (?, ")
                 + SQLDateTime(Day) + QStringLiteral(", ?, ?, 0, ?, ?)"),
             {H, User, User, Project, Text});
        return H;
    }
    // Counts the reads of Tree from now on (the window's own conditions still run).
    template <class Tree> int* CountReads(Tree* T)
    {
        // The counter is shared between the hook and FCounts. The plain pointer handed out
        // therefore stays valid for the whole test, even if the tree drops its hook.
        auto Count = std::make_shared<int>(0);
        FCounts.push_back(Count);
        // The hook already set is kept and called after counting. Replacing it outright would take
        // away conditions the window sets before a read.
        auto Before = T->OnBeforeRead;
        T->OnBeforeRead = [Count, Before](QObject* S) {
            ++*Count;
            if (Before)
                Before(S);
        };
        return Count.get();
    }
    std::vector<std::shared_ptr<int>> FCounts;
};

} // namespace

TEST_P(PanesTest, TheTaskPreviewLiesUnderItsSplitterBelowTheListAndKeepsItsHeight)
{
    StartAdmin();
    WriteUserParam(PS, QStringLiteral("ShowTodos"), true);
    // Has to be stored before ShowWindow, as the height is expected to be restored when the window
    // comes up.
    WriteUserParam(PS, QStringLiteral("TodoPreviewHeight"), 150);
    ShowWindow();
    ASSERT_TRUE(PM->paTodos->isVisible());
    ASSERT_TRUE(PM->spTodoPreview);
    EXPECT_EQ(PM->spTodoPreview->widget(0), static_cast<QWidget*>(PM->vtvTodos));
    EXPECT_EQ(PM->spTodoPreview->widget(1), static_cast<QWidget*>(PM->reTodoPreview));
    // The quick entry stands above the list.
    EXPECT_LT(PM->edQuickTaskEntry->mapTo(PM, QPoint()).y(), PM->vtvTodos->mapTo(PM, QPoint()).y());
    EXPECT_EQ(PM->reTodoPreview->height(), 150);
    // The date group of the history stays hidden: nothing in the window shows it.
    PM->acProjektHistory->setChecked(true);
    // The history is switched on first, so that the hidden group isn't hidden merely because its
    // pane is.
    PM->DisplayStatus();
    EXPECT_FALSE(PM->gbSuche->isVisible());

    // Dragged higher, the height is stored; too small a stored one gives the least, 100.
    const int Total = PM->spTodoPreview->sizes().value(0) + PM->spTodoPreview->sizes().value(1);
    // The two sizes add up to what the splitter has now, so it can take them as they are. With
    // another sum it would rescale both, and the preview would not be exactly 220 high.
    PM->spTodoPreview->setSizes({Total - 220, 220});
    PM->SaveSettings();
    EXPECT_EQ(ReadUserParam(PS, QStringLiteral("TodoPreviewHeight"), 0).toInt(), 220);
    PM->SetTodoPreviewHeight(10);
    EXPECT_EQ(PM->spTodoPreview->sizes().value(1), 100);

    // Without the preview the splitter's handle goes with it.
    PM->vtvTodos->SetShowPreviewHint(false);
    // Showing and hiding the handle is checked after pending events have run, as the layout may
    // follow later.
    QApplication::processEvents();
    EXPECT_FALSE(PM->reTodoPreview->isVisible());
    EXPECT_FALSE(PM->spTodoPreview->handle(1)->isVisible());
    PM->vtvTodos->SetShowPreviewHint(true);
    QApplication::processEvents();
    EXPECT_TRUE(PM->spTodoPreview->handle(1)->isVisible());
}

// The task pane at its narrowest leaves the search field room for its hint
// beside the check box and the close button.
TEST_P(PanesTest, TheTaskSearchFieldShowsItsWholeHint)
{
    StartAdmin();
    WriteUserParam(PS, QStringLiteral("ShowTodos"), true);
    ShowWindow();
    ASSERT_TRUE(PM->paTodos->isVisible());
    // The sum is far beyond the window's width. The splitter scales it down and gives the second
    // pane no more than its minimum, which is the narrowest case.
    PM->spPanes->setSizes({4000, 1});
    QApplication::processEvents();
    TKLSearchEdit* E = PM->edFilterTodoText;
    ASSERT_EQ(E->text(), QStringLiteral("Suchen"));
    // Starts at the right edge of the field and moves to the leftmost visible button, so a field
    // without buttons counts as free over its whole width.
    int ButtonLeft = E->width();
    for (QToolButton* B : E->findChildren<QToolButton*>())
        if (B->isVisible())
            ButtonLeft = std::min(ButtonLeft, B->x());
    // The room for text runs from the left margin to the first button, less 4. With a button at 80
    // and a margin of 2 that leaves 74, and the hint must not be wider.
    EXPECT_GE(ButtonLeft - E->textMargins().left() - 4, E->fontMetrics().horizontalAdvance(E->text()))
        << "the field is " << E->width() << " wide in a pane of " << PM->paTodos->width();
    // The right edge of the close button is measured in the pane's coordinates; beyond the pane's
    // width it would be cut off.
    EXPECT_LE(PM->btnCloseTodos->mapTo(PM->paTodos, QPoint(PM->btnCloseTodos->width(), 0)).x(), PM->paTodos->width());
}

TEST_P(PanesTest, TheHistoryDatesAreStoredAsTheTextsOfTheirFields)
{
    StartAdmin();
    ShowWindow();
    struct Case {
        int Item;  // of pmTimesFilter
        QString From, Till;
    };
    // The clock stands on 15 June 2026.
    for (const Case& C : {Case{6, QStringLiteral("01.05.2026"), QStringLiteral("31.05.2026")},
                          Case{1, QStringLiteral("15.06.2026"), QStringLiteral("15.06.2026")}, Case{0, QString(), QString()}}) {
        PM->pmTimesFilter->setProperty("klOwner", PM->btnFilterHistoryPopup->objectName());
        // The menu is never opened here, so the property set above has to name the history's
        // button as its owner before the item is triggered.
        PM->pmTimesFilter->actions().at(C.Item)->trigger();
        PM->SaveSettings();
        // The default "-" tells a value never stored from one stored as empty. Item 0 must store
        // empty texts; item 6 gives the whole month before the clock's date, 01.05. to 31.05.
        EXPECT_EQ(ReadUserParam(PS, QStringLiteral("HistoryDatumVon"), QStringLiteral("-")).toString(), C.From) << C.Item;
        EXPECT_EQ(ReadUserParam(PS, QStringLiteral("HistoryDatumBis"), QStringLiteral("-")).toString(), C.Till) << C.Item;
    }
}

TEST_P(PanesTest, EnterInADateFieldSearchesThatPaneOnce)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Datumsprojekt"));
    // The entries lie on both sides of 5 June, the date typed below: the one of 1 June has to
    // vanish and the one of 10 June has to stay.
    const QString Early = History(P, EncodeDate(2026, 6, 1), QStringLiteral("Früher Termin"));
    const QString Late = History(P, EncodeDate(2026, 6, 10), QStringLiteral("Später Termin"));
    WriteUserParam(PS, QStringLiteral("ShowHistorie"), true);
    WriteUserParam(PS, QStringLiteral("ShowCompleteHistory"), true);
    WriteUserParam(PS, QStringLiteral("ShowTimestamps"), true);
    ShowWindow();
    ASSERT_TRUE(PM->paHistory->isVisible());
    ASSERT_TRUE(PM->vtvHistory->FindNode(Early).isValid());

    // History: the date is taken and the pane reads once, as by its search button,
    // which selects the search text.
    PM->edFilterHistoryText->SetSearchtext(QStringLiteral("Termin"));
    // Clears the selection, so that the selected text found after Return can come from nothing but
    // the search.
    PM->edFilterHistoryText->deselect();
    // Counting begins after the window's first reads. The count of 1 below also shows that setting
    // the date doesn't read by itself.
    int* HistoryReads = CountReads(PM->vtvHistory);
    PM->edFilterHistoryDatumVon->SetDate(EncodeDate(2026, 6, 5));
    QTest::keyClick(PM->edFilterHistoryDatumVon, Qt::Key_Return);
    EXPECT_EQ(*HistoryReads, 1);
    EXPECT_EQ(PM->edFilterHistoryText->selectedText(), QStringLiteral("Termin"));
    EXPECT_EQ(PM->vtvHistory->FilterDateFrom, EncodeDate(2026, 6, 5));
    EXPECT_FALSE(PM->vtvHistory->FindNode(Early).isValid());
    EXPECT_TRUE(PM->vtvHistory->FindNode(Late).isValid());
    // Another key is the field's own.
    QTest::keyClick(PM->edFilterHistoryDatumBis, Qt::Key_Up);
    EXPECT_EQ(*HistoryReads, 1);

    // Time stamps, with the user-defined range: the same through the stamps' search.
    PM->vtvTimes->SetFilterDate(klfdDateUserdefined);
    // The date fields of the stamps are shown and usable with the user-defined range. A disabled
    // field would not take the key, hence the two checks before typing. This read happens before
    // counting starts.
    PM->RefreshTimestamps();
    ASSERT_TRUE(PM->paTimesDateFilter->isVisible());
    ASSERT_TRUE(PM->paTimesDateFilter->isEnabled());
    int* TimesReads = CountReads(PM->vtvTimes);
    PM->edFilterTimesDatumVon->SetDate(EncodeDate(2026, 6, 2));
    PM->edFilterTimesDatumBis->SetDate(EncodeDate(2026, 6, 9));
    // Enter on the number pad is a key of its own in Qt; Return was tried in the history pane, so
    // both are covered.
    QTest::keyClick(PM->edFilterTimesDatumBis, Qt::Key_Enter);
    EXPECT_EQ(*TimesReads, 1);
    EXPECT_EQ(PM->vtvTimes->FilterDateFrom, EncodeDate(2026, 6, 2));
    EXPECT_EQ(PM->vtvTimes->FilterDateTill, EncodeDate(2026, 6, 9));
    // The stamps' search must leave the history pane alone, so its count is still the one from
    // before.
    EXPECT_EQ(*HistoryReads, 1);
}

TEST_P(PanesTest, AQuickHistoryEntryIsWrittenForTheSelectionAndShownSelected)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Schnellprojekt"));
    const QString Q = MakeProject(QStringLiteral("Anderes Projekt"));
    // Gives the other project an entry on an earlier day. Without it the pane would have no group
    // of that project to select in the last part.
    History(Q, EncodeDate(2026, 6, 10), QStringLiteral("Vorher"));
    WriteUserParam(PS, QStringLiteral("ShowHistorie"), true);
    ShowWindow();
    const auto Rows = [this](const QString& Text) {
        // Cancelled entries stay in the table with storniert filled, so they are left out of the
        // count.
        return Int(QStringLiteral("select count(*) from history where text = ? and storniert is null"), {Text});
    };
    const auto Typed = [this](const QString& Text) {
        PM->edQuickHistoryEntry->setFocus();
        PM->edQuickHistoryEntry->setText(Text);
    };

    // Nothing selected: the hint, nothing written.
    GlobalProjectList->SelectedProject = nullptr;
    // The selection can come from the project list or from the focused history node, as the last
    // part shows, so both are cleared.
    PM->vtvHistory->SetFocusedNode(QModelIndex());
    Typed(QStringLiteral("Ohne Projekt"));
    PM->edQuickHistoryEntry->ButtonClick();
    // Stops the test here if no message came, because back() on an empty list is undefined.
    ASSERT_FALSE(Shown.empty());
    EXPECT_EQ(Shown.back().Content, QStringLiteral("Bitte wählen Sie erst ein Projekt"));
    EXPECT_EQ(Rows(QStringLiteral("Ohne Projekt")), 0);

    // The selected project: now, by this user, shown and selected in the pane.
    Focus(P);
    ASSERT_EQ(GlobalProjectList->SelectedProject->Project_Nr, P);
    Typed(QStringLiteral("Telefonat mit dem Kunden"));
    QTest::keyClick(PM->edQuickHistoryEntry, Qt::Key_Return);
    ASSERT_EQ(Rows(QStringLiteral("Telefonat mit dem Kunden")), 1);
    auto D = OpenSQL(QStringLiteral("select history_nr, project_nr, user_nr, creator_nr, system, itemdate from history where text = ?"), false,
                     Conn.get(), {QStringLiteral("Telefonat mit dem Kunden")});
    ASSERT_TRUE(D && !D->Eof());
    const QString Nr = D->FieldByName(QStringLiteral("history_nr"))->AsString();
    EXPECT_EQ(D->FieldByName(QStringLiteral("project_nr"))->AsString(), P);
    EXPECT_EQ(D->FieldByName(QStringLiteral("user_nr"))->AsString(), User);
    EXPECT_EQ(D->FieldByName(QStringLiteral("creator_nr"))->AsString(), User);
    EXPECT_EQ(D->FieldByName(QStringLiteral("system"))->AsInteger(), 0);
    // Date values count in days, so 1.0 / 86400 allows one second for what the database rounds
    // off.
    EXPECT_NEAR(D->FieldByName(QStringLiteral("itemdate"))->AsDateTime(), Clock, 1.0 / 86400);
    EXPECT_EQ(PM->vtvHistory->NodeKey(PM->vtvHistory->FocusedNode()), Nr);

    // A project group under an earlier day: that project on that whole day.
    PM->chkbxAlleProjekte->setChecked(true);
    QModelIndex Group;
    PM->vtvHistory->ForEachNode([&](const QModelIndex& N) {
        // Entries carry a project number too, so the node type is checked as well; only a group
        // node of the other project will do.
        if (const THistoryRec* R = PM->vtvHistory->Rec(N); R && R->nodetype == nthProjekt && R->Project_Nr == Q)
            Group = N;
    });
    ASSERT_TRUE(Group.isValid());
    PM->vtvHistory->SetFocusedNode(Group);
    Typed(QStringLiteral("Nachgetragen"));
    PM->edQuickHistoryEntry->ButtonClick();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from history where text = 'Nachgetragen' and project_nr = ?"), {Q}), 1);
    auto N = OpenSQL(QStringLiteral("select itemdate from history where text = 'Nachgetragen'"), false, Conn.get());
    ASSERT_TRUE(N && !N->Eof());
    // Compared exactly: the entry takes the group's day, 10 June at midnight, and not the clock's
    // 15 June or its time of day.
    EXPECT_EQ(N->Fields(0)->AsDateTime(), EncodeDate(2026, 6, 10));
}

KL_INSTANTIATE_DB_TESTS(PanesTest);
