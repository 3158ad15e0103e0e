// Moving entries of the time-stamp list to another project: the refusals
// entry by entry, the progress window from 11 entries on and its cancel,
// and the drop of entries onto a project group.
#include "TimestampsFixture.h"

#include "base/dzProgressHook.h"

using namespace kl;
using namespace kl::test;

namespace {

class TimestampsMoveTest : public TimestampsTest {
public:
    void TearDown() override
    {
        // The hook is global and the progress test's lambda refers to that test's local variables,
        // so it is cleared before anything else runs.
        StartProgressExHook = nullptr;
        // A message nobody expected ends the test with the recorder's error
        // alone; name the messages shown so such a failure says which one.
        if (HasFailure())
            for (const TSeenDialog& D : Dialogs)
                ADD_FAILURE() << "shown: [" << D.Instruction.toStdString() << "] " << D.Content.toStdString()
                              << " (" << D.Buttons.join(QStringLiteral(", ")).toStdString() << ")";
        TimestampsTest::TearDown();
    }
};

// Cancels as soon as the walk reports the given position.
class CancellingProgress : public TDZValueProgress {
public:
    // Keeps a reference to the caller's list, so the list has to outlive the progress object.
    CancellingProgress(int At, QStringList& Texts) : FAt(At), FTexts(Texts) {}
    // Calls the base class first and then records the text, so the test can check the texts in the
    // order they were shown.
    void SetText(const QString& Value) override
    {
        TDZValueProgress::SetText(Value);
        FTexts << Value;
    }
    // Position counts handled entries. With At = 3 the cancel is clicked when 3 is reported, after
    // three entries have moved; with At = 99 and 11 entries it is never clicked.
    void SetPosition(qint64 Value) override
    {
        TDZValueProgress::SetPosition(Value);
        if (Value >= FAt)
            ClickCancel();
    }

private:
    int FAt;
    QStringList& FTexts;
};

} // namespace

TEST_P(TimestampsMoveTest, RunningAndUnassignedEntriesAreSkippedTheOthersMoved)
{
    // Created after the fixture's own projects and without an assignment for Other, which gives
    // the second refusal its cause.
    const QString Delta = MakeProject({.Name = QStringLiteral("Delta")}); // Other is not assigned
    const QString Own = AddStamp(Alpha, User, 15, 6, 0, 60);
    const QString OthersStamp = AddStamp(Alpha, Other, 15, 6, 0, 30);
    // Sets the clock after the end of both entries, before the state is loaded and a running entry
    // is opened.
    At(7, 30);
    ASSERT_TRUE(Load());
    SetActiveProject(Alpha); // a running entry of the user
    auto T = Tree();
    ASSERT_TRUE(T->Read(QString()));
    // The two inserted entries and the running one.
    ASSERT_EQ(T->Count(), 3);
    T->selectAll();
    Dialogs.clear();
    Answer = mrOk;
    // Refused entries do not make the call fail: it returns true although only one of the three
    // was moved.
    EXPECT_TRUE(T->MoveSelectedNodesToAnotherProject(Delta, prmAllUsers));
    QStringList Seen;
    for (const auto& D : Dialogs)
        Seen << D.Content;
    // Checked with contains, so neither the order of the refusals nor a further message matters.
    EXPECT_TRUE(Seen.contains(QStringLiteral("Der laufende Zeitstempel kann nicht verschoben werden."))) << Seen.join('|').toStdString();
    EXPECT_TRUE(Seen.contains(QStringLiteral("Ein oder mehrere Mitarbeiter sind nicht dem Zielprojekt zugeordnet."))) << Seen.join('|').toStdString();
    EXPECT_EQ(Value(QStringLiteral("select project_nr from times where times_nr = ?"), {Own}).toString(), Delta);
    EXPECT_EQ(Value(QStringLiteral("select project_nr from times where times_nr = ?"), {OthersStamp}).toString(), Alpha);
    EXPECT_EQ(Stamps(Delta), 1);
    // The totals follow the entry: its 60 minutes now count for Delta, while the refused 30 stay
    // with Alpha.
    EXPECT_EQ(ProjectTotal(Delta), 60);
    EXPECT_EQ(ProjectTotal(Alpha), 30);
    // Without a target project the move is turned down as a whole.
    EXPECT_FALSE(T->MoveSelectedNodesToAnotherProject(QString(), prmAllUsers));
    ExpectTotalsSettled();
}

TEST_P(TimestampsMoveTest, ElevenEntriesShowProgressAndCancelKeepsWhatMoved)
{
    // CancelAt is the position at which the progress object cancels, Moved the number of entries
    // expected in the target project afterwards.
    struct Case { const char* Name; int Entries; int CancelAt; int Moved; bool Window; };
    // Ten entries open no window, so the cancel at 3 cannot take effect and all ten move. Twelve
    // stop after three. Eleven is the smallest number with a window, and 99 is never reached.
    const Case Cases[] = {
        {"ten: no window", 10, 3, 10, false},
        {"twelve, cancelled after three", 12, 3, 3, true},
        {"eleven, never cancelled", 11, 99, 11, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each case starts with no entries and with both kinds of totals at zero, otherwise the
        // counts would include the case before.
        Exec(QStringLiteral("delete from times"));
        Exec(QStringLiteral("update projects set minutesneeded = 0"));
        Exec(QStringLiteral("update userprojects set minutesneeded = 0"));
        // Alternates between two users, one day apart, with a different number of minutes each, so
        // a mix-up shows in the totals per user.
        for (int i = 0; i < C.Entries; ++i)
            AddStamp(Alpha, i % 2 ? Other : User, 1 + i, 9, 0, 10 + i);
        QStringList Texts;
        int Windows = 0, Max = 0;
        // Called only when a progress window is wanted, so Windows counts how often that happens.
        // M is the maximum the window is given.
        StartProgressExHook = [&](const QString& Title, TProgressIcon, const QString&, const QString&, int M, int, bool, QWidget*) {
            EXPECT_EQ(Title, QStringLiteral("Fortschritt"));
            ++Windows;
            Max = M;
            return std::unique_ptr<IDZProgress>(new CancellingProgress(C.CancelAt, Texts));
        };
        auto T = Tree();
        ASSERT_TRUE(T->Read(QString()));
        T->selectAll();
        // A cancelled move also returns true.
        EXPECT_TRUE(T->MoveSelectedNodesToAnotherProject(Gamma, prmAllUsers));
        EXPECT_EQ(Windows, C.Window ? 1 : 0);
        if (C.Window) {
            EXPECT_EQ(Max, C.Entries);
            ASSERT_FALSE(Texts.isEmpty());
            // The first text is set before an entry has moved, so it starts at 0, for example "0 /
            // 12".
            EXPECT_EQ(Texts.first(), QStringLiteral("Verschiebe Zeitstempel 0 / %1 ...").arg(C.Entries));
        }
        // Cancelling undoes nothing: of twelve entries, three are in Gamma and nine are still in
        // Alpha.
        EXPECT_EQ(Stamps(Gamma), C.Moved);
        EXPECT_EQ(Stamps(Alpha), C.Entries - C.Moved);
        EXPECT_EQ(T->Count(), C.Entries); // read again: every entry still listed
        ExpectTotalsSettled();
    }
}

TEST_P(TimestampsMoveTest, DropOntoAProjectGroupMovesTheSelectedEntries)
{
    const QString A = AddStamp(Alpha, User, 10, 8, 0, 60);
    const QString B = AddStamp(Alpha, User, 10, 9, 0, 30);
    AddStamp(Beta, User, 11, 9, 0, 45);
    auto T = Tree(klgbtsProject);
    ASSERT_TRUE(T->Read(QString()));
    T->expandAll();
    const QModelIndex BetaGroup = GroupOf(*T, Beta);
    ASSERT_TRUE(BetaGroup.isValid());
    const QModelIndex Entry = T->FindNode(A);
    ASSERT_TRUE(Entry.isValid());
    // A tree of another class, used as a drag source that has to be turned down.
    TdzKLTreeClients NotStamps;
    struct Case { const char* Name; QObject* Source; QModelIndex Target; bool OnItem; int GroupBy; bool Accepted; };
    // A drop is accepted only when it lands on the item, the item is a project group, the list is
    // grouped by project or main project, and the source is a time-stamp list. Each refused case
    // breaks one of these conditions.
    const Case Cases[] = {
        {"project group", T.get(), BetaGroup, true, klgbtsProject, true},
        {"main project group", T.get(), BetaGroup, true, klgbtsParentProject, true},
        {"above the group", T.get(), BetaGroup, false, klgbtsProject, false},
        {"onto an entry", T.get(), Entry, true, klgbtsProject, false},
        {"grouped by day", T.get(), BetaGroup, true, klgbtsDate, false},
        {"from another kind of tree", &NotStamps, BetaGroup, true, klgbtsProject, false},
        {"no source", nullptr, BetaGroup, true, klgbtsProject, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Only the setting changes between the cases. The tree is not read again, so the indexes
        // taken above stay in use.
        T->SetGroupBy(C.GroupBy);
        EXPECT_EQ(T->CanDrop(C.Source, C.Target, C.OnItem), C.Accepted);
    }
    T->SetGroupBy(klgbtsProject);
    // One entry dragged from a second list onto this list's Beta group: it
    // moves, and the source list shows it under Beta, still focused.
    auto Source = Tree(klgbtsProject);
    ASSERT_TRUE(Source->Read(QString()));
    Source->expandAll();
    Source->SetSelectedTimes_Nr(B);
    ASSERT_EQ(Source->SelectedTimestampsCount(), 1);
    T->DoDrop(Source.get(), BetaGroup);
    EXPECT_EQ(Value(QStringLiteral("select project_nr from times where times_nr = ?"), {B}).toString(), Beta);
    // A is in the same source list but not selected, so it must stay where it is.
    EXPECT_EQ(Value(QStringLiteral("select project_nr from times where times_nr = ?"), {A}).toString(), Alpha);
    EXPECT_EQ(Source->SelectedTimes_Nr(), B);
    // The parent is looked up anew in the source list, as its rows have changed with the move.
    const TTimestampRec* Parent = Source->Rec(Source->FindNode(B).parent());
    ASSERT_NE(Parent, nullptr);
    EXPECT_EQ(Parent->project_nr, Beta);
    EXPECT_EQ(Source->Count(), 3);
    ExpectTotalsSettled();
}

KL_INSTANTIATE_DB_TESTS(TimestampsMoveTest);
