// The task list on a real database: every filter of its statement (bound,
// LIKE-escaped, the task number, long key lists, rights, the display
// filters on the fake clock), the groupings with the category level,
// nesting of sub-project groups and the counts at every level, single-task
// updates, stored settings, and the texts, colours and fonts of the cells.
#include "TreesFixture.h"
#include "support/XvfbChild.h"

#include "trees/dzKLTreeHistory.h"
#include "trees/dzKLTreeTodo.h"

#include "base/dzDateTime.h"
#include "core/KLFuncsConfig.h"
#include "rtl/DateUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QMouseEvent>
#include <QTextEdit>

using namespace kl;
using namespace kl::test;

namespace {

// Describes one task for AddTodo. Empty strings and the markers -1000 and -100 ask for a default,
// so a test must not use these two numbers as real day offsets in the fields that treat them so.
struct TTodoSpec {
    QString Subject;
    QString Project{};          // empty: Alpha
    QString User{};             // empty: the session user
    QString Creator{};          // empty: the session user
    QString Category{};         // empty: no category
    int Priority = klpriNormal;
    int State = kltdstNotStarted;
    int Number = 0;
    QString Comment{};
    int Created = -100;         // days from today; -100: ten days ago
    int Start = -1000;          // -1000: none
    int Due = -1000;
    int Done = -1000;
    // False leaves readdate NULL, by which the list knows an unread task.
    bool Read = true;
    int Progress = 0;
};

// Sets up a small project tree and two categories, and offers ways to add tasks and to boil a tree
// down to plain strings. A test adds tasks, sets filters or grouping on a tree, calls Read and
// compares the strings.
class TodoTreeTest : public TreesTest {
public:
    QString Alpha, Beta, Gamma, Delta, Zeta, Epsilon, Archived;
    QString CatA, CatB;
    TDateTime Today0 = 0;

    void SetUp() override
    {
        TreesTest::SetUp();
        // The base SetUp may have failed or skipped without stopping this one; nothing below works
        // without its database.
        if (HasFatalFailure() || IsSkipped())
            return;
        CurrentUserNr = User;
        // A whole day without time. It stays as it is when a test moves the clock later.
        Today0 = DateOf(Clock);
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        // Alpha is the main project of Beta and Gamma, and Zeta that of Epsilon; Delta stands
        // alone. The nesting of the project groups is tested with this shape.
        Beta = MakeProject({.Name = QStringLiteral("Beta"), .Parent = Alpha});
        Gamma = MakeProject({.Name = QStringLiteral("Gamma"), .Parent = Alpha, .SubOrder = 2});
        Delta = MakeProject({.Name = QStringLiteral("Delta")});
        Zeta = MakeProject({.Name = QStringLiteral("Zeta")});
        Epsilon = MakeProject({.Name = QStringLiteral("Epsilon"), .Parent = Zeta});
        Archived = MakeProject({.Name = QStringLiteral("Archiv")});
        // Archived is a date and not a flag, so the project is archived by giving it one.
        Exec(QStringLiteral("update projects set archived = ") + SQLDateTime(Clock) + QStringLiteral(" where project_nr = ?"), {Archived});
        CatA = NewGUIDString();
        CatB = NewGUIDString();
        // The colour 255 is pure red, which the painting test looks for in the category square.
        Exec(QStringLiteral("insert into todocategory (todocategory_nr, categoryname, color, active) values (?, 'Kat A', 255, 1)"), {CatA});
        Exec(QStringLiteral("insert into todocategory (todocategory_nr, categoryname, color, active) values (?, 'Kat B', 65280, 1)"), {CatB});
    }

    // Writes the row directly and returns its key. Trees already read do not notice it until Read
    // or AddTodoEntry.
    QString AddTodo(const TTodoSpec& S)
    {
        const QString Nr = NewGUIDString();
        // An SQL literal for the day or NULL for the marker; 1 is tomorrow, -1 yesterday, 0 today
        // at midnight.
        auto D = [&](int Days) { return Days == -1000 ? QStringLiteral("NULL") : SQLDateTime(Today0 + Days); };
        // The default is ten days back, outside the "last 7 days" and "this week" filters, so only
        // tasks with an own creation day can hit those.
        const int Created = S.Created == -100 ? -10 : S.Created;
        // Eleven bound values, then created, start, due, done and read as literals. The order of
        // the pieces below must match the column list.
        Exec(QStringLiteral("insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, comment, priority, taskstate, todonumber, progress, date_created, tobedonefrom, tobedonetill, donedate, readdate) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ")
                 + D(Created) + QStringLiteral(", ") + D(S.Start) + QStringLiteral(", ") + D(S.Due) + QStringLiteral(", ")
                 + D(S.Done) + QStringLiteral(", ") + (S.Read ? D(-20) : QStringLiteral("NULL")) + QStringLiteral(")"),
             {Nr, S.Project.isEmpty() ? Alpha : S.Project, S.User.isEmpty() ? User : S.User,
              S.Creator.isEmpty() ? User : S.Creator, S.Category.isEmpty() ? NumberedGUID(1) : S.Category, S.Subject,
              S.Comment.isEmpty() ? QVariant() : QVariant(S.Comment), S.Priority, S.State, S.Number, S.Progress});
        return Nr;
    }
    // Without the call to SetDisplayDataWithoutMaster a tree that has no master project reads
    // nothing and Read returns false.
    std::unique_ptr<TdzKLTreeTodo> Tree()
    {
        auto T = std::make_unique<TdzKLTreeTodo>();
        T->SetDisplayDataWithoutMaster(true);
        // Reads the member at each call, so a test can make a task the running one by setting
        // Running, without a new Read.
        T->RunningTodo_Nr = [this] { return Running; };
        return T;
    }
    // The subjects of the tasks in the list, sorted, so filter tests do not depend on the order of
    // rows.
    static QStringList Subjects(const TdzKLTreeTodo& T)
    {
        QStringList L;
        // The walk visits group nodes as well; these carry no subject of a task and are passed
        // over.
        T.ForEachNode([&](const QModelIndex& I) {
            if (const TTodoRec* R = T.Rec(I); R->Nodetype == nttdTodo)
                L << R->subject;
        });
        L.sort();
        return L;
    }
    // "client » Zeta » Epsilon" -> "Epsilon"
    static QString LastPart(const QString& S)
    {
        // The separator is three characters long. A caption without it is returned whole.
        const int Cut = S.lastIndexOf(QStringLiteral(" » "));
        return Cut >= 0 ? S.mid(Cut + 3) : S;
    }
    // "depth caption /total" per group node, "depth -subject" per task, in tree order.
    static QStringList Shape(const TdzKLTreeTodo& T)
    {
        QStringList L;
        T.ForEachNode([&](const QModelIndex& I) {
            const TTodoRec* R = T.Rec(I);
            int D = 0;
            // The depth is the number of valid parents: 0 at the top, 1 for a task directly under
            // a top group.
            for (QModelIndex P = I.parent(); P.isValid(); P = P.parent())
                ++D;
            // The caption is taken from the first visible column, where group nodes show their
            // text; the count comes from the record.
            L << (R->Nodetype == nttdTodo ? QStringLiteral("%1 -%2").arg(D).arg(R->subject)
                                          : QStringLiteral("%1 %2 /%3").arg(D).arg(LastPart(T.NodeText(I, T.FirstVisibleColumn()).toString())).arg(R->totalcount));
        });
        return L;
    }
    QModelIndex NodeOf(const TdzKLTreeTodo& T, const QString& Nr) { return T.FindNode(Nr); }

    // Key of the running task, or empty for none.
    QString Running;
};

// The filter fixture: one task per filter to hit, the others to miss.
struct TFilterTasks {
    QString Number42, Quote, Done, Unread, StartTomorrow, CreatedToday, Archived, Pool, Theirs, Bang, Beta;
};

} // namespace

// One fixed set of tasks is read again and again with a different filter. A case gives the tasks
// it must find, so a filter that does nothing fails as well as one that hides too much.
TEST_P(TodoTreeTest, EveryFilterOfTheStatementFindsItsTasks)
{
    TFilterTasks F;
    // The usual hit: number 42, Kat A, high priority, due yesterday and open.
    F.Number42 = AddTodo({.Subject = QStringLiteral("Bericht"), .Category = CatA, .Priority = klpriHigh, .Number = 42, .Due = -1});
    // The comment holds "0", "%", "_" and "!", which do not occur together elsewhere, so a hit
    // here also proves that the text search covers the comment.
    F.Quote = AddTodo({.Subject = QStringLiteral("O'Reilly anrufen"), .Category = CatB, .Number = 7, .Comment = QStringLiteral("Rabatt 100%_! klären"), .Due = 3});
    F.Done = AddTodo({.Subject = QStringLiteral("Erledigt"), .Number = 3, .Done = -1});
    // The only task without a read date.
    F.Unread = AddTodo({.Subject = QStringLiteral("Ungelesen"), .Number = 4, .Read = false});
    F.StartTomorrow = AddTodo({.Subject = QStringLiteral("Ab morgen"), .Number = 5, .Start = 1});
    F.CreatedToday = AddTodo({.Subject = QStringLiteral("Neu"), .Number = 6, .Created = 0});
    F.Archived = AddTodo({.Subject = QStringLiteral("Archiviert"), .Project = Archived, .Number = 8});
    // As assignee, the key that also means "no category" puts the task into the pool.
    F.Pool = AddTodo({.Subject = QStringLiteral("Pool"), .User = NumberedGUID(1), .Number = 9});
    F.Theirs = AddTodo({.Subject = QStringLiteral("Fremd"), .User = Other, .Number = 10});
    // Guards the escaping: if "%" and "_" worked as wildcards, a search for "%_!" would find this
    // subject too.
    F.Bang = AddTodo({.Subject = QStringLiteral("Achtung!"), .Number = 11});
    // The only task of a sub-project and the only one whose start already lies in the past.
    F.Beta = AddTodo({.Subject = QStringLiteral("Teil"), .Project = Beta, .Number = 12, .Start = -2});
    TStringList ManyKeys;
    // 300 keys that match no project, to make the key list long.
    for (int i = 0; i < 300; ++i)
        ManyKeys.Add(NewGUIDString());
    // Not a GUID and with a quote in it. As a bound value it is only compared and matches no
    // project, so the list must still find one task.
    ManyKeys.Add(QStringLiteral("x') or 1=1 --"));
    // The one key with a task behind it, the last of 302.
    ManyKeys.Add(Beta);
    // The expected open tasks: all eleven but the done one and the one in the archived project.
    const QStringList Open = {QStringLiteral("Ab morgen"), QStringLiteral("Achtung!"), QStringLiteral("Bericht"), QStringLiteral("Fremd"),
                              QStringLiteral("Neu"), QStringLiteral("O'Reilly anrufen"), QStringLiteral("Pool"), QStringLiteral("Teil"),
                              QStringLiteral("Ungelesen")};
    // Set changes a fresh tree before it is read; Expected may be in any order, as it is sorted
    // before the comparison.
    struct Case { const char* Name; std::function<void(TdzKLTreeTodo&)> Set; QStringList Expected; };
    // The due filters look at everything up to their last day: "Fällig Morgen" finds the task due
    // yesterday but not the one due in three days. The filters for work to be done treat the start
    // date likewise and pass over tasks without one.
    const Case Cases[] = {
        {"open, the default", [](auto&) {}, Open},
        {"all", [](auto& T) { T.FilterState = klfstdAll; }, Open + QStringList{QStringLiteral("Erledigt")}},
        {"the task number ignores every other filter",
         [&](auto& T) { T.FilterText = QStringLiteral("42"); T.FilterState = klfstdDone; T.FilterCategory_Nr = CatB;
                        // Each of the other filters would drop "Bericht" by itself: it is open, in
                        // Kat A, of high priority and due yesterday. Only the number lets it
                        // through.
                        T.FilterPriority = 1u << klpriLowest; T.FilterDateDueFrom = Today0 + 30; },
         {QStringLiteral("Bericht")}},
        {"0 is a search text", [](auto& T) { T.FilterText = QStringLiteral("0"); }, {QStringLiteral("O'Reilly anrufen")}},
        {"-3 is a search text", [](auto& T) { T.FilterText = QStringLiteral("-3"); }, {}},
        {"a quote", [](auto& T) { T.FilterText = QStringLiteral("O'Rei"); }, {QStringLiteral("O'Reilly anrufen")}},
        {"%, _ and ! as typed", [](auto& T) { T.FilterText = QStringLiteral("%_!"); }, {QStringLiteral("O'Reilly anrufen")}},
        {"a valid category and a word", [&](auto& T) { T.FilterCategory_Nr = CatA + QStringLiteral(";Wort"); }, {QStringLiteral("Bericht")}},
        {"only invalid categories filter nothing", [](auto& T) { T.FilterCategory_Nr = QStringLiteral("Wort;x' or '1'='1"); }, Open},
        {"text set: category and priority ignored",
         [&](auto& T) { T.FilterText = QStringLiteral("Beri"); T.FilterCategory_Nr = CatB; T.FilterPriority = 1u << klpriLower; },
         {QStringLiteral("Bericht")}},
        {"text set, category not ignored",
         [&](auto& T) { T.FilterText = QStringLiteral("Beri"); T.FilterCategory_Nr = CatB; T.FilterIgnore = 1u << kligfPriority; }, {}},
        {"priorities", [](auto& T) { T.FilterPriority = (1u << klpriHigh) | (1u << klpriASAP); }, {QStringLiteral("Bericht")}},
        {"due range", [&](auto& T) { T.FilterDateDueFrom = Today0; T.FilterDateDueTill = Today0 + 3; }, {QStringLiteral("O'Reilly anrufen")}},
        {"due till yesterday", [&](auto& T) { T.FilterDateDueTill = Today0 - 1; }, {QStringLiteral("Bericht")}},
        {"created from today", [&](auto& T) { T.FilterDateCreatedFrom = Today0; }, {QStringLiteral("Neu")}},
        {"created till the day before", [&](auto& T) { T.FilterDateCreatedTill = Today0 - 1; }, QStringList(Open).filter(QRegularExpression(QStringLiteral("^(?!Neu$)")))},
        {"start range", [&](auto& T) { T.FilterDateStartFrom = Today0 + 1; T.FilterDateStartTill = Today0 + 1; }, {QStringLiteral("Ab morgen")}},
        {"done yesterday", [&](auto& T) { T.FilterState = klfstdAll; T.FilterDateDoneFrom = Today0 - 1; T.FilterDateDoneTill = Today0 - 1; }, {QStringLiteral("Erledigt")}},
        {"Erledigte", [](auto& T) { T.FilterState = klfstdDone; }, {QStringLiteral("Erledigt")}},
        {"Fällige includes the overdue", [](auto& T) { T.FilterState = klfstdDueToday; }, {QStringLiteral("Bericht")}},
        {"Fällig diese Woche", [](auto& T) { T.FilterState = klfstdDueThisWeek; }, {QStringLiteral("Bericht"), QStringLiteral("O'Reilly anrufen")}},
        {"Fällig Morgen", [](auto& T) { T.FilterState = klfstdDueTomorow; }, {QStringLiteral("Bericht")}},
        {"Fällig nächste 7 Tage", [](auto& T) { T.FilterState = klfstdDue7Days; }, {QStringLiteral("Bericht"), QStringLiteral("O'Reilly anrufen")}},
        {"Ungelesene", [](auto& T) { T.FilterState = klfstdUnread; }, {QStringLiteral("Ungelesen")}},
        {"Zu erledigen Heute", [](auto& T) { T.FilterState = klfstdToBeDoneToday; }, {QStringLiteral("Teil")}},
        {"Zu erledigen Morgen", [](auto& T) { T.FilterState = klfstdToBeDoneTomorow; }, {QStringLiteral("Ab morgen"), QStringLiteral("Teil")}},
        {"Erstellt Heute", [](auto& T) { T.FilterState = klfstdCreatedToday; }, {QStringLiteral("Neu")}},
        {"Erstellt letzte 7 Tage", [](auto& T) { T.FilterState = klfstdCreatedLast7Days; }, {QStringLiteral("Neu")}},
        {"archived projects only", [](auto& T) { T.OptionsExt = 1u << kloeShowArchivedProjectsOnly; }, {QStringLiteral("Archiviert")}},
        {"master project with its sub-projects", [&](auto& T) { T.SetMasterProject_Nr(Alpha); },
         QStringList(Open).filter(QRegularExpression(QStringLiteral("^(?!Archiviert$)")))},
        {"master project, a sub-project", [&](auto& T) { T.SetMasterProject_Nr(Beta); }, {QStringLiteral("Teil")}},
        {"302 project keys, bound", [&](auto& T) { T.SetFilterProjectGUIDS(ManyKeys); }, {QStringLiteral("Teil")}},
        {"an assignee", [&](auto& T) { T.FilterUser_Nr = Other; }, {QStringLiteral("Fremd"), QStringLiteral("Pool")}},
        {"the task pool only", [](auto& T) { T.FilterTaskPoolOnly = true; }, {QStringLiteral("Pool")}},
    };
    // A new tree per case, so filters do not add up from one case to the next.
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto T = Tree();
        C.Set(*T);
        ASSERT_TRUE(T->Read(QString()));
        QStringList Want = C.Expected;
        // Subjects returns a sorted list, so the expected one needs the same order.
        Want.sort();
        EXPECT_EQ(Subjects(*T), Want);
    }
    // On a Wednesday "this week" (till Sunday) and "7 days" part.
    AddTodo({.Subject = QStringLiteral("Montag darauf"), .Start = 7});
    // Created three days before Today0, a Monday, and thus in the week before.
    AddTodo({.Subject = QStringLiteral("Letzter Freitag"), .Created = -3});
    // The clock moves on two days while Today0 stays. The task starting at Today0 + 7 is now five
    // days away: within seven days, but past the Sunday at Today0 + 6. The one created at Today0 -
    // 3 is five days old but not of this week.
    At(2026, 6, 17, 8, 0);
    // These lists are compared as they stand and so have to be written in sorted order.
    const std::pair<TdzKLTreeTodoFilterState, QStringList> Week[] = {
        {klfstdToBeDoneThisWeek, {QStringLiteral("Ab morgen"), QStringLiteral("Teil")}},
        {klfstdToBeDone7Days, {QStringLiteral("Ab morgen"), QStringLiteral("Montag darauf"), QStringLiteral("Teil")}},
        {klfstdCreatedThisWeek, {QStringLiteral("Neu")}},
        {klfstdCreatedLast7Days, {QStringLiteral("Letzter Freitag"), QStringLiteral("Neu")}},
    };
    for (const auto& [State, Want] : Week) {
        SCOPED_TRACE(int(State));
        auto W = Tree();
        W->FilterState = State;
        ASSERT_TRUE(W->Read(QString()));
        EXPECT_EQ(Subjects(*W), Want);
    }
    // Without "Aufgaben anderer Mitarbeiter sehen": own tasks, and the pool with its right.
    CurrentUserIsAdmin = false;
    UserRights.Clear();
    auto T = Tree();
    // The filter asks for another user's tasks; without the right the tree has to fall back to the
    // session user's own.
    T->FilterUser_Nr = Other;
    ASSERT_TRUE(T->Read(QString()));
    EXPECT_EQ(T->FindByNr(F.Theirs), nullptr);
    EXPECT_EQ(T->FindByNr(F.Pool), nullptr);
    // An own task is listed although the filter names somebody else.
    EXPECT_NE(T->FindByNr(F.Quote), nullptr);
    // The entry opens the pool and nothing more: the task of the other user stays hidden after the
    // next Read.
    UserRights.Add(QStringLiteral("{052B2DB3-1DF5-46E9-B0A4-433D40F6A1A9}"));
    ASSERT_TRUE(T->Read(QString()));
    EXPECT_NE(T->FindByNr(F.Pool), nullptr);
    EXPECT_EQ(T->FindByNr(F.Theirs), nullptr);
    // No master and no display without one: nothing is read.
    auto M = std::make_unique<TdzKLTreeTodo>();
    EXPECT_FALSE(M->Read(QString()));
    EXPECT_EQ(M->Count(), 0);
}

// Seven tasks are grouped in six ways with the category level on, and the lines of the groups are
// compared with their depth, order and counts.
TEST_P(TodoTreeTest, GroupingsNestSubProjectsAndCountEveryTaskBelowAGroup)
{
    // Together the tasks differ in project, assignee, creator, category, state, priority and due
    // date. Two have no category, and three are due today or earlier.
    AddTodo({.Subject = QStringLiteral("a1"), .Project = Alpha, .Category = CatA, .Priority = klpriHigh, .Due = -2});
    AddTodo({.Subject = QStringLiteral("a2"), .Project = Alpha});
    AddTodo({.Subject = QStringLiteral("b1"), .Project = Beta, .Category = CatA, .State = kltdstInProgress, .Due = -1});
    AddTodo({.Subject = QStringLiteral("b2"), .Project = Beta, .User = Other, .Category = CatB});
    AddTodo({.Subject = QStringLiteral("g1"), .Project = Gamma, .Creator = Other, .Category = CatB, .Due = 0});
    AddTodo({.Subject = QStringLiteral("d1"), .Project = Delta, .Priority = klpriLower, .State = kltdstWaiting, .Due = 5});
    // Zeta has no task of its own, so Epsilon has no main-project group to sit under and stands at
    // the top.
    AddTodo({.Subject = QStringLiteral("e1"), .Project = Epsilon, .Category = CatA});
    struct Case { const char* Name; TdzKLTreeTodoGroupBy GroupBy; QStringList Groups; };
    // Group lines only ("depth caption /total"); captions end in the project name.
    const Case Cases[] = {
        {"project", klgbtdProject,
         {"0 Alpha /5", "1 Kat A /1", "1 Beta /2", "2 Kat B /1", "2 Kat A /1", "1 Gamma /1", "2 Kat B /1",
          "0 Delta /1", "0 Epsilon /1", "1 Kat A /1"}},
        {"assignee", klgbtdUser, {"0 Otto Other /1", "1 Kat B /1", "0 Tea Tester /6", "1 Kat A /3", "1 Kat B /1"}},
        {"creator", klgbtdCreator, {"0 Otto Other /1", "1 Kat B /1", "0 Tea Tester /6", "1 Kat A /3", "1 Kat B /1"}},
        {"state", klgbtdTaskstate,
         {"0 Nicht begonnen /5", "1 Kat A /2", "1 Kat B /2", "0 In Bearbeitung /1", "1 Kat A /1", "0 Warte auf Rückmeldung /1"}},
        {"priority", klgbtdPriority, {"0 Hoch /1", "1 Kat A /1", "0 Normal /5", "1 Kat A /2", "1 Kat B /2", "0 Niedrig /1"}},
        {"category only", klgbtdCategory, {"0 Kat A /3", "0 Kat B /2"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Grouping is set before Read, because the group nodes are built while reading.
        auto T = Tree();
        T->GroupBy = C.GroupBy;
        T->GroupByCategory = true;
        T->Header()->SetSortColumn(tdcolSubject);
        ASSERT_TRUE(T->Read(QString()));
        // Task lines contain " -" and are left out. A caption with " -" in it would be lost as
        // well, so such groupings are not in this table.
        QStringList Groups;
        for (const QString& L : Shape(*T))
            if (!L.contains(QLatin1String(" -")))
                Groups << L;
        // Name is a plain character pointer, so it is turned into a string to compare the text and
        // not the address.
        if (std::string(C.Name) == "priority") {
            // Priority captions come from the shared texts; compare their order and counts.
            QStringList Want;
            // Keeps the first and the last word: "0 Hoch /1" becomes "0 /1".
            for (const QString& W : C.Groups)
                Want << W.section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ') + W.section(QLatin1Char(' '), -1);
            QStringList Got;
            for (const QString& G : Groups)
                Got << G.section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ') + G.section(QLatin1Char(' '), -1);
            EXPECT_EQ(Got, Want);
        } else {
            EXPECT_EQ(Groups, C.Groups);
        }
        // Count gives the number of tasks; group nodes are not in it, so it is the same for all
        // groupings.
        EXPECT_EQ(T->Count(), 7);
    }
    // The details of the project grouping: tasks without category sit
    // directly under their group, the sub-project without a main-project
    // group names its main project, overdue tasks count at every level.
    auto T = Tree();
    T->GroupBy = klgbtdProject;
    T->GroupByCategory = true;
    T->Header()->SetSortColumn(tdcolSubject);
    ASSERT_TRUE(T->Read(QString()));
    const QStringList S = Shape(*T);
    // Depth 1 under Alpha, without a category node in between.
    EXPECT_TRUE(S.contains(QStringLiteral("1 -a2"))) << S.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(S.contains(QStringLiteral("1 -d1")));
    QString EpsilonCaption;
    // Start at -1, so a missing project group cannot pass for one with no overdue task.
    int AlphaDue = -1, BetaDue = -1;
    T->ForEachNode([&](const QModelIndex& I) {
        const TTodoRec* R = T->Rec(I);
        // Both checks are needed: project_nr alone does not tell a project group from a task of
        // that project.
        if (R->Nodetype == nttdProjekt && R->project_nr == Epsilon)
            EpsilonCaption = R->fullprojectname;
        if (R->Nodetype == nttdProjekt && R->project_nr == Alpha)
            AlphaDue = R->duecount;
        if (R->Nodetype == nttdProjekt && R->project_nr == Beta)
            BetaDue = R->duecount;
    });
    EXPECT_TRUE(EpsilonCaption.endsWith(QStringLiteral("Zeta » Epsilon"))) << EpsilonCaption.toStdString();
    EXPECT_EQ(AlphaDue, 3); // a1, b1 and g1 (due today) three levels down included
    // Only b1 is due; b2 has no due date and does not count.
    EXPECT_EQ(BetaDue, 1);
    // A sub-project group under its main project's group does not repeat the main project.
    T->ForEachNode([&](const QModelIndex& I) {
        if (const TTodoRec* R = T->Rec(I); R->Nodetype == nttdProjekt && R->project_nr == Gamma)
            EXPECT_FALSE(R->fullprojectname.contains(QStringLiteral("Alpha")));
    });

    // Date groups by due date with their captions, tasks without a due date last.
    auto D = Tree();
    // The four due dates -2, -1, 0 and 5 days make four groups, and the tasks without one share a
    // fifth.
    D->GroupBy = klgbtdDateDue;
    D->Header()->SetSortColumn(tdcolDueDate);
    ASSERT_TRUE(D->Read(QString()));
    QStringList Captions;
    D->ForEachNode([&](const QModelIndex& I) {
        // The first three words are enough: "- kein Endtermin -" becomes "- kein Endtermin" and
        // anything behind "in 5 Tagen" is cut off.
        if (const TTodoRec* R = D->Rec(I); R->Nodetype == nttdDate)
            Captions << R->groupbytext.section(QLatin1Char(' '), 0, 2);
    });
    ASSERT_EQ(Captions.size(), 5);
    EXPECT_TRUE(Captions.contains(QStringLiteral("- kein Endtermin")));
    EXPECT_TRUE(Captions.contains(QStringLiteral("Heute")));
    EXPECT_TRUE(Captions.contains(QStringLiteral("in 5 Tagen")));
}

// Changes rows behind the tree's back and has AddTodoEntry bring just that one task up to date.
// The groups around it must then look as after a full Read.
TEST_P(TodoTreeTest, OneTaskMovesBetweenGroupsAndLeavesNoEmptyGroup)
{
    const QString A = AddTodo({.Subject = QStringLiteral("a"), .Project = Alpha});
    const QString D = AddTodo({.Subject = QStringLiteral("d"), .Project = Delta});
    auto T = Tree();
    T->GroupBy = klgbtdProject;
    ASSERT_TRUE(T->Read(QString()));
    // One group each for Alpha and Delta; the numbers below build on it.
    ASSERT_EQ(T->Model()->rowCount(), 2);
    // Moved to Delta: the Alpha group goes.
    Exec(QStringLiteral("update todo set project_nr = ? where todo_nr = ?"), {Delta, A});
    // Reads the task again, finds that its group has changed and moves it. The index returned is
    // the one at the new place.
    const QModelIndex N = T->AddTodoEntry(A, true, false);
    ASSERT_TRUE(N.isValid());
    EXPECT_EQ(T->Model()->rowCount(), 1);
    EXPECT_EQ(T->Rec(N.parent())->project_nr, Delta);
    // The count of the receiving group has to go up with the move: d and now a.
    EXPECT_EQ(T->Rec(N.parent())->totalcount, 2);
    // The moved task is the selected one afterwards, though its node changed place.
    EXPECT_EQ(T->SelectedTodo_Nr(), A);
    // Moved to a new sub-project of Delta's: a new group under Delta's.
    const QString Sub = MakeProject({.Name = QStringLiteral("Delta-Teil"), .Parent = Delta});
    Exec(QStringLiteral("update todo set project_nr = ? where todo_nr = ?"), {Sub, A});
    // The sub-project has no group yet, so the update has to build one and hang it under the group
    // of its main project.
    const QModelIndex M = T->AddTodoEntry(A, true, false);
    ASSERT_TRUE(M.isValid());
    EXPECT_EQ(T->Rec(M.parent())->project_nr, Sub);
    EXPECT_EQ(T->Rec(M.parent().parent())->project_nr, Delta);
    // Still 2: a sits one level deeper now but counts for the groups above it too.
    EXPECT_EQ(T->Rec(M.parent().parent())->totalcount, 2);
    // Done: gone from the open list, and its empty group with it.
    Exec(QStringLiteral("update todo set donedate = ") + SQLDateTime(Clock) + QStringLiteral(" where todo_nr = ?"), {A});
    // The task no longer passes the filter for open tasks. It is taken out of the tree, and the
    // invalid index tells the caller so.
    EXPECT_FALSE(T->AddTodoEntry(A, true, true).isValid());
    EXPECT_EQ(T->FindByNr(A), nullptr);
    // Delta is back to 1 and the sub-project's group is gone, as no task is left in it.
    EXPECT_EQ(Shape(*T), (QStringList{QStringLiteral("0 Delta /1"), QStringLiteral("1 -d")}))
        << Shape(*T).join(QLatin1Char('|')).toStdString();
    EXPECT_NE(T->FindByNr(D), nullptr);
    // Grouped by category too (sorted by the category column, so the task
    // without one comes first): a new category moves the task to that
    // category's node of its group and the emptied one goes.
    const QString B = AddTodo({.Subject = QStringLiteral("b"), .Project = Delta, .Category = CatB});
    const QString C = AddTodo({.Subject = QStringLiteral("c"), .Project = Delta, .Category = CatA});
    T->GroupByCategory = true;
    ASSERT_TRUE(T->Read(QString()));
    EXPECT_EQ(Shape(*T), (QStringList{"0 Delta /3", "1 -d", "1 Kat A /1", "2 -c", "1 Kat B /1", "2 -b"}))
        << Shape(*T).join(QLatin1Char('|')).toStdString();
    // The only task of Kat A goes over to Kat B.
    Exec(QStringLiteral("update todo set todocategory_nr = ? where todo_nr = ?"), {CatB, C});
    ASSERT_TRUE(T->AddTodoEntry(C, true, false).isValid());
    // Kat A is gone, Kat B counts 2, and Delta keeps its 3, because the task did not leave the
    // project.
    EXPECT_EQ(Shape(*T), (QStringList{"0 Delta /3", "1 -d", "1 Kat B /2", "2 -b", "2 -c"}))
        << Shape(*T).join(QLatin1Char('|')).toStdString();
    // The check box: kept only when the handler set the task done.
    const QModelIndex Box = T->FindNode(D);
    // The tree asks this handler when a box is clicked. False means that the task was not set
    // done.
    T->OnTodoCheckedChange = [](const QString&, bool) { return false; };
    // True only says that the click was dealt with; the state of the box is checked apart from it.
    EXPECT_TRUE(T->Model()->setData(Box, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(T->Model()->data(Box, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QStringList Calls;
    // Notes the key with "+" for done and "-" for undone, so the number of calls and their
    // direction show in one list.
    T->OnTodoCheckedChange = [&](const QString& Nr, bool Done) { Calls << Nr + (Done ? QStringLiteral("+") : QStringLiteral("-")); return true; };
    EXPECT_TRUE(T->Model()->setData(Box, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(T->Model()->data(Box, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // One call for one click: setting the box after the handler agreed must not call it again.
    EXPECT_EQ(Calls, QStringList{D + QStringLiteral("+")});
}

// Reading builds the nodes anew, so the tree has to remember by itself which groups were open.
TEST_P(TodoTreeTest, ReadingKeepsCollapsedGroupsExpandsSmallTreesAndStopsOnEscape)
{
    AddTodo({.Subject = QStringLiteral("a"), .Project = Alpha});
    AddTodo({.Subject = QStringLiteral("d"), .Project = Delta});
    auto T = Tree();
    T->GroupBy = klgbtdProject;
    ASSERT_TRUE(T->Read(QString()));
    // Two top-level groups: everything open.
    EXPECT_TRUE(T->isExpanded(T->Model()->index(0, 0)));
    EXPECT_TRUE(T->isExpanded(T->Model()->index(1, 0)));
    AddTodo({.Subject = QStringLiteral("z"), .Project = Zeta});
    // The third group takes the tree over the size at which everything is opened.
    ASSERT_TRUE(T->Read(QString()));
    ASSERT_EQ(T->Model()->rowCount(), 3);
    // Three groups: the ones open before stay open, a new one stays closed.
    QStringList Open;
    // Compares project keys and not row numbers, so a new group in between would not disturb the
    // check.
    for (int i = 0; i < 3; ++i)
        if (T->isExpanded(T->Model()->index(i, 0)))
            Open << T->Rec(T->Model()->index(i, 0))->project_nr;
    EXPECT_EQ(Open, (QStringList{Alpha, Delta}));
    // A group closed by the user has to stay closed after the next Read, and its neighbour open.
    T->collapse(T->Model()->index(0, 0));
    ASSERT_TRUE(T->Read(QString()));
    EXPECT_FALSE(T->isExpanded(T->Model()->index(0, 0)));
    EXPECT_TRUE(T->isExpanded(T->Model()->index(1, 0)));
    // The number column: fixed and right aligned, 110 wide when first with a grouping.
    T->Header()->SetColumnPosition(tdcolNumber, 0);
    // Moving the column does not settle its width here; DisplayStatus is called to fit the columns
    // to position and grouping.
    T->DisplayStatus();
    EXPECT_EQ(T->Header()->ColumnWidth(tdcolNumber), 110);
    EXPECT_TRUE(T->rootIsDecorated());
    // Without a grouping there are no nodes to open, so the number column shrinks to 60 and the
    // branch marks go.
    T->GroupBy = klgbtdNone;
    T->DisplayStatus();
    EXPECT_EQ(T->Header()->ColumnWidth(tdcolNumber), 60);
    EXPECT_FALSE(T->rootIsDecorated());
    // An Escape seen at the start of the read was pressed before it (the
    // one that closed a dialog): everything is listed, progress ends.
    const int All = T->Count();
    ASSERT_GT(All, 0);
    std::vector<TdzKLReadProgress> States;
    // Keeps each reported state, so the first and the last can be checked however many come
    // between.
    T->OnReadProgress = [&](QObject*, int, int, bool&, TdzKLReadProgress S) { States.push_back(S); };
    // Reports Escape as pressed from the first question on, so the tree must take it as an old key
    // press and not as a wish to stop.
    TdzKLCustomTree::ReadEscapeCheck() = [] { return true; };
    EXPECT_TRUE(T->Read(QString()));
    EXPECT_EQ(T->Count(), All);
    ASSERT_FALSE(States.empty());
    EXPECT_EQ(States.front(), rpStart);
    // The end must be reported as well, or a progress display would stay open.
    EXPECT_EQ(States.back(), rpFinished);
}

// Writes the settings of one tree, reads them into another with the same GUID, and checks that a
// different GUID gets the defaults.
TEST_P(TodoTreeTest, SettingsAreKeptPerTreeAndUser)
{
    // The dummy entry is needed: an empty store means that nobody is logged in, and reading would
    // be refused.
    TStringList Store;
    Store.Add(QStringLiteral("x=y"));
    // The global pointer will point to a local list and is put back at the end. The checks in
    // between do not leave the function early, so that last line is reached.
    TStringList* Saved = UserParamStore;
    UserParamStore = &Store;
    {
        auto T = Tree();
        // The GUID is the key the settings are kept under; without it there is no place to write
        // to.
        EXPECT_FALSE(T->WriteUserparams(QString())); // no TreeGUID
        T->SetTreeGUID(QStringLiteral("{7A1F0000-0000-4000-8000-000000000021}"));
        T->GroupBy = klgbtdPriority;
        T->FilterState = klfstdDue7Days;
        T->FilterCategory_Nr = CatA;
        T->GroupByCategory = true;
        T->SetShowPreviewHint(false);
        // Two priorities with others between them, so the whole mask has to survive and not just
        // one value.
        T->FilterPriority = (1u << klpriASAP) | (1u << klpriLowest);
        EXPECT_TRUE(T->WriteUserparams(QString()));
    }
    // A second tree, made after the first is gone, so its values can only come from the store.
    auto T = Tree();
    T->SetTreeGUID(QStringLiteral("{7A1F0000-0000-4000-8000-000000000021}"));
    EXPECT_TRUE(T->ReadUserparams(QString()));
    EXPECT_EQ(T->GroupBy, klgbtdPriority);
    EXPECT_EQ(T->FilterState, klfstdDue7Days);
    EXPECT_EQ(T->FilterCategory_Nr, CatA);
    EXPECT_TRUE(T->GroupByCategory);
    EXPECT_FALSE(T->ShowPreviewHint());
    EXPECT_EQ(T->FilterPriority, (1u << klpriASAP) | (1u << klpriLowest));
    // A fresh tree: the preview hint is on once the settings were read.
    auto F = Tree();
    F->SetTreeGUID(QStringLiteral("{7A1F0000-0000-4000-8000-000000000022}"));
    // Off before reading; the default of "on" arrives with ReadUserparams although nothing is
    // stored for this GUID.
    EXPECT_FALSE(F->ShowPreviewHint());
    EXPECT_TRUE(F->ReadUserparams(QString()));
    EXPECT_TRUE(F->ShowPreviewHint());
    Store.Clear();
    EXPECT_FALSE(F->ReadUserparams(QString())); // nobody logged in
    // Has to come before Store goes out of scope, or the global pointer would be left without its
    // list.
    UserParamStore = Saved;
}

// First the order clause as text, then the order in which the nodes really appear.
TEST_P(TodoTreeTest, SortOrderOfTheStatementAndOfTheNodes)
{
    auto T = Tree();
    T->GroupBy = klgbtdUser;
    T->GroupByCategory = true;
    T->Header()->SetSortColumn(tdcolCategory);
    // Direction 1 is descending and 0 ascending.
    T->Header()->SetSortDirection(1);
    // Names in the order of names of the database in use.
    const auto N = [](const char* Column) { return SQLNameOrder(QLatin1String(Column)); };
    // The columns that put groups by assignee in order. The key at the end keeps two people of the
    // same name apart.
    const QString User = N("u2.lastname") + ", " + N("u2.firstname") + ", u2.user_nr";
    // The category is the level below the group and the sort column at once: it appears once only,
    // with the direction on it.
    EXPECT_EQ(T->GetSQLSortOrder(), User + "," + N("tdc.categoryname") + " desc");
    T->Header()->SetSortColumn(tdcolSubject);
    T->Header()->SetSortDirection(0);
    // Group, then category, then the clicked column; the direction goes to the last one only.
    EXPECT_EQ(T->GetSQLSortOrder(), User + "," + N("tdc.categoryname") + "," + N("t.text") + " asc ");
    T->GroupByCategory = false;
    T->Header()->SetSortColumn(tdcolUser);
    // The sort column is the grouping itself, so nothing is added behind it.
    EXPECT_EQ(T->GetSQLSortOrder(), User);
    T->GroupBy = klgbtdNone;
    // Without a grouping the same columns are an ordinary sort order and get a direction.
    EXPECT_EQ(T->GetSQLSortOrder(), User + " asc ");

    // By state: not started last in both directions; ties by priority.
    AddTodo({.Subject = QStringLiteral("n"), .State = kltdstNotStarted});
    AddTodo({.Subject = QStringLiteral("w"), .State = kltdstWaiting});
    AddTodo({.Subject = QStringLiteral("c"), .Priority = klpriLower, .State = kltdstChecking});
    // Same state as "c" but another priority, to show how ties are settled.
    AddTodo({.Subject = QStringLiteral("c2"), .Priority = klpriASAP, .State = kltdstChecking});
    // Descending turns the states and the tie on priority around, but "n" stays at the end: it is
    // not part of the reversal.
    for (int Dir : {0, 1}) {
        SCOPED_TRACE(Dir);
        auto S = Tree();
        S->Header()->SetSortColumn(tdcolState);
        S->Header()->SetSortDirection(Dir);
        ASSERT_TRUE(S->Read(QString()));
        QStringList Order;
        // There is no grouping here, so each node is a task and has a subject.
        S->ForEachNode([&](const QModelIndex& I) { Order << S->Rec(I)->subject; });
        EXPECT_EQ(Order, Dir == 0 ? QStringList({"c2", "c", "w", "n"}) : QStringList({"w", "c", "c2", "n"}));
    }
}

// The wording functions are tested alone first, then the cells of a tree with one full and one
// nearly empty task.
TEST_P(TodoTreeTest, CellTextsAndDateWording)
{
    // Days counts from Today0; Due is what the due date column shows and Day what the other date
    // columns show.
    struct Case { int Days; bool Narrow; bool Weekday; QString Due; QString Day; };
    // Today0 is a Monday, so Today0 + 20 falls on a Sunday and Today0 - 2 on a Saturday. Between
    // 10 and 20 days the due text changes from a count of days to the date.
    const Case Cases[] = {
        {0, false, false, QStringLiteral("Heute"), QStringLiteral("Heute")},
        {1, false, false, QStringLiteral("Morgen"), QStringLiteral("Morgen")},
        {-1, false, false, QStringLiteral("Gestern"), QStringLiteral("Gestern")},
        {10, false, false, QStringLiteral("in 10 Tagen"), DateToStr(Today0 + 10)},
        {20, false, true, DateToStr(Today0 + 20) + QStringLiteral(" Sonntag"), DateToStr(Today0 + 20) + QStringLiteral(" Sonntag")},
        {-3, false, false, QStringLiteral("seit ") + DateToStr(Today0 - 3), DateToStr(Today0 - 3)},
        {3, true, false, QStringLiteral("3T"), FormatDateTime(QStringLiteral("dd.mm."), Today0 + 3)},
        {-2, true, true, QStringLiteral("-2T"), FormatDateTime(QStringLiteral("dd.mm."), Today0 - 2) + QStringLiteral(" Sa")},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Days);
        // Half a day is added to show that the time of day does not change the wording: noon
        // tomorrow is still "Morgen".
        EXPECT_EQ(FormatDueDateText(C.Weekday, C.Narrow, Today0 + C.Days + 0.5), C.Due);
        EXPECT_EQ(FormatDayText(C.Weekday, C.Narrow, Today0 + C.Days), C.Day);
    }
    // State 0 has a name but gives an empty text unless the second argument asks for it.
    EXPECT_EQ(GetTaskstateText(0, false), QString());
    EXPECT_EQ(GetTaskstateText(0, true), QStringLiteral("Nicht begonnen"));
    // Adding 128 does not change the text: the state is still read as 4.
    EXPECT_EQ(GetTaskstateText(128 + 4, false), QStringLiteral("Warte auf Rückmeldung"));
    // Beyond the known states there is neither a text nor, below, an image.
    EXPECT_EQ(GetTaskstateText(9, true), QString());
    EXPECT_EQ(GetTaskstateImageIndex(7), 14);
    EXPECT_EQ(GetTaskstateImageIndex(9), -1);

    // The tab and the empty lines at the end of the comment are there to see how the cell cleans
    // them up.
    const QString A = AddTodo({.Subject = QStringLiteral("Alles"), .Category = CatA, .Priority = klpriASAP,
                               .State = kltdstPaused, .Number = 17, .Comment = QStringLiteral("Zeile\teins\r\n\r\n"),
                               .Done = -1000, .Progress = 40});
    const QString Z = AddTodo({.Subject = QStringLiteral("Leer"), .State = kltdstChecking});
    auto T = Tree();
    T->FilterState = klfstdAll;
    // Adds to the columns already available; replacing them would take away the others that are
    // checked here.
    T->SetColumnsAvailable(T->ColumnsAvailable() | (1u << kltcText) | (1u << kltcMinutesEstimated));
    ASSERT_TRUE(T->Read(QString()));
    const QModelIndex N = T->FindNode(A), E = T->FindNode(Z);
    // FindNode gives an index for the row, so the one for the wanted column is built from its row
    // and parent.
    auto Text = [&](const QModelIndex& I, int C) { return T->NodeText(T->Model()->index(I.row(), C, I.parent()), C).toString(); };
    EXPECT_EQ(Text(N, tdcolCategory), QStringLiteral("Kat A"));
    // Empty cells hold one blank and not an empty string.
    EXPECT_EQ(Text(E, tdcolCategory), QStringLiteral(" "));
    EXPECT_EQ(Text(N, tdcolNumber), QStringLiteral("17"));
    EXPECT_EQ(Text(E, tdcolNumber), QStringLiteral(" "));
    EXPECT_EQ(Text(N, tdcolProgress), QStringLiteral("40 %"));
    EXPECT_EQ(Text(E, tdcolProgress), QStringLiteral(" "));
    // The tab became a blank and the trailing line breaks are gone.
    EXPECT_EQ(Text(N, tdcolText), QStringLiteral("Zeile eins"));
    // The state is shown as an image, so the text stays blank even for a paused task.
    EXPECT_EQ(Text(N, tdcolState), QStringLiteral(" "));
    EXPECT_EQ(Text(N, tdcolCreated), DateToStr(Today0 - 10));
    EXPECT_TRUE(Text(N, tdcolProject).endsWith(QStringLiteral("Alpha")));
    // Narrow dates in the first visible column at width 100 (100 < 40 + 70), short dates elsewhere.
    T->Header()->SetColumnWidth(tdcolCreated, 100);
    // The column is 100 wide already but not yet the first, so the date keeps its normal form.
    EXPECT_EQ(Text(N, tdcolCreated), DateToStr(Today0 - 10));
    T->Header()->SetColumnPosition(tdcolCreated, 0);
    T->DisplayStatus();
    // The narrow form depends on this column being first, so the next check makes sense only if
    // the move worked.
    ASSERT_EQ(T->FirstVisibleColumn(), tdcolCreated);
    EXPECT_EQ(Text(N, tdcolCreated), FormatDateTime(QStringLiteral("dd.mm."), Today0 - 10));
    // Images: priority, state, none for not started.
    EXPECT_EQ(T->NodeImage(T->Model()->index(N.row(), tdcolPriority, N.parent()), tdcolPriority).Index, 93);
    EXPECT_EQ(T->NodeImage(T->Model()->index(N.row(), tdcolState, N.parent()), tdcolState).Index, 97);
    // Takes effect at once, as the tree asks for the running task whenever it needs it.
    Running = A;
    // The running image takes the place of the one for "paused"; it is the same as for state 7.
    EXPECT_EQ(T->NodeImage(T->Model()->index(N.row(), tdcolState, N.parent()), tdcolState).Index, 14);
    // The "!" behind a subject of high priority only while the priority column is hidden.
    EXPECT_EQ(T->NodeStaticText(N, tdcolSubject), QString());
    T->Header()->SetColumnVisible(tdcolPriority, false);
    // With the column hidden the mark is the only sign of the priority left in the row.
    EXPECT_EQ(T->NodeStaticText(N, tdcolSubject), QStringLiteral("!"));
    EXPECT_EQ(T->NodeStaticText(E, tdcolSubject), QString());
    // Multi-line rows grow with the description.
    Exec(QStringLiteral("update todo set comment = ? where todo_nr = ?"), {QStringLiteral("eins\r\nzwei\r\ndrei\r\nvier"), A});
    // Only this row is read again, so the new comment reaches the tree without a full Read.
    T->AddTodoEntry(A, false, false);
    // Looked up anew, since the update may have replaced the node.
    const QModelIndex NA = T->FindNode(A);
    QStyleOptionViewItem O;
    O.font = T->font();
    const QSize Tall = T->itemDelegate()->sizeHint(O, T->Model()->index(NA.row(), tdcolText, NA.parent()));
    const QSize Short = T->itemDelegate()->sizeHint(O, T->Model()->index(T->FindNode(Z).row(), tdcolText, T->FindNode(Z).parent()));
    // Four lines of description need at least four times the height of the font.
    EXPECT_GE(Tall.height(), 4 * QFontMetrics(T->font()).height());
    // The row without a description must stay below two lines, with 4 pixels allowed for margins.
    EXPECT_LT(Short.height(), 2 * QFontMetrics(T->font()).height() + 4);
}

// One task per mark is put into one project, so that the group node above them can be checked too.
TEST_P(TodoTreeTest, ColoursAndFontsMarkOverdueUnreadDoneAndRunningTasks)
{
    const QString Late = AddTodo({.Subject = QStringLiteral("spät"), .Category = CatA, .Due = -3});
    const QString Yesterday = AddTodo({.Subject = QStringLiteral("gestern"), .Due = -1});
    // Unread, from somebody else, and with a start that is still two days ahead.
    const QString Unread = AddTodo({.Subject = QStringLiteral("neu"), .Creator = Other, .Start = 2, .Read = false});
    // Done and assigned to another user, so it is listed only with the filter for all tasks.
    const QString Done = AddTodo({.Subject = QStringLiteral("fertig"), .User = Other, .State = kltdstDone, .Done = -1});
    const QColor Red(255, 0, 0), Navy(0, 0, 128), Grey(128, 128, 128), Silver(192, 192, 192), Green(0, 128, 0);
    auto T = Tree();
    T->FilterState = klfstdAll;
    T->GroupBy = klgbtdProject;
    ASSERT_TRUE(T->Read(QString()));
    // Colours and fonts are asked for per cell, so a key and a column are turned into the index of
    // that cell.
    auto Cell = [&](const QString& Nr, int C) { const QModelIndex I = T->FindNode(Nr); return T->Model()->index(I.row(), C, I.parent()); };
    auto Fg = [&](const QString& Nr, int C) { return T->NodeForeground(Cell(Nr, C), C).value<QColor>(); };
    auto Font = [&](const QString& Nr, int C) { return T->NodeFont(Cell(Nr, C), C).value<QFont>(); };
    // Overdue: red everywhere but the category column; due yesterday: bold (not red) in the due column.
    EXPECT_EQ(Fg(Late, tdcolSubject), Red);
    EXPECT_EQ(Fg(Late, tdcolDueDate), Red);
    EXPECT_NE(Fg(Late, tdcolCategory), Red);
    // Three days late is shown by the red alone; bold in this column is for the task due
    // yesterday.
    EXPECT_FALSE(Font(Late, tdcolDueDate).bold());
    EXPECT_EQ(Fg(Yesterday, tdcolSubject), Red);
    EXPECT_NE(Fg(Yesterday, tdcolDueDate), Red);
    EXPECT_TRUE(Font(Yesterday, tdcolDueDate).bold());
    // The due cell of yesterday's task has a background of its own, so its text needs no red.
    EXPECT_TRUE(T->NodeBackground(Cell(Yesterday, tdcolDueDate), tdcolDueDate).value<QColor>().isValid());
    // The project group with overdue tasks: red; bold.
    const QModelIndex G = T->FindNode(Late).parent();
    EXPECT_EQ(T->NodeForeground(G, 0).value<QColor>(), Red);
    EXPECT_TRUE(T->NodeFont(G, 0).value<QFont>().bold());
    // The number behind the caption of a group: all its tasks, the done one included.
    EXPECT_EQ(T->NodeStaticText(G, T->FirstVisibleColumn()), QStringLiteral("/ 4"));
    // Unread: bold; not yet to be started: not green; own assignee cell silver.
    EXPECT_TRUE(Font(Unread, tdcolSubject).bold());
    EXPECT_FALSE(Font(Late, tdcolSubject).bold());
    EXPECT_NE(Fg(Unread, tdcolStartDate), Green);
    // This task has no start date, so nothing holds it back and the cell is green.
    EXPECT_EQ(Fg(Late, tdcolStartDate), Green);
    EXPECT_EQ(Fg(Late, tdcolUser), Silver);
    // Done: grey and struck out under "Alle Anzeigen".
    EXPECT_EQ(Fg(Done, tdcolSubject), Grey);
    EXPECT_TRUE(Font(Done, tdcolSubject).strikeOut());
    // Running: bold on the running green.
    Running = Done;
    // Another column than the subject, to show that bold covers more than that cell.
    EXPECT_TRUE(Font(Done, tdcolProject).bold());
    EXPECT_EQ(T->NodeBackground(Cell(Done, tdcolProject), tdcolProject).value<QColor>(), TdzKLTreeTodo::RunningColor());
    // Under "Fällige" neither the overdue tasks nor their group are red.
    auto F = Tree();
    // This filter lists overdue tasks on purpose; red on nearly each row would say nothing.
    F->FilterState = klfstdDueToday;
    F->GroupBy = klgbtdProject;
    ASSERT_TRUE(F->Read(QString()));
    const QModelIndex FL = F->FindNode(Late);
    EXPECT_NE(F->NodeForeground(F->Model()->index(FL.row(), tdcolSubject, FL.parent()), tdcolSubject).value<QColor>(), Red);
    // Navy is the normal colour of a project group, to which it returns when red is not used.
    EXPECT_EQ(F->NodeForeground(FL.parent(), 0).value<QColor>(), Navy);
    // Colour arithmetic: the running green is the base lightened by 50 of 240.
    EXPECT_GT(QColor(TdzKLTreeTodo::RunningColor()).lightness(), TColorToQColor(TColor(0x41CE9D)).lightness());
}

// Checks the text by itself, then the window that follows the mouse, then the control that can
// take its place.
TEST_P(TodoTreeTest, PreviewHintTextAndPreviewControl)
{
    // Created by someone else but assigned to the session user: the hint has to name the creator
    // and leave out the assignee.
    const QString A = AddTodo({.Subject = QStringLiteral("Angebot"), .Creator = Other, .Priority = klpriHigh,
                               .State = kltdstWaiting, .Comment = QStringLiteral("  Details\tfolgen  "), .Due = 2, .Progress = 30});
    // The spec has no field for the comment on the state, so it is added afterwards but before
    // Read.
    Exec(QStringLiteral("update todo set taskstatecomment = 'Kunde', minutesestimated = 90 where todo_nr = ?"), {A});
    auto T = Tree();
    T->SetShowPreviewHint(true);
    ASSERT_TRUE(T->Read(QString()));
    const QString H = T->PreviewHintText(T->FindNode(A));
    // The hint text carries its own marks: \\hs opens the heading and \\he ends it, right before
    // the first line of details.
    EXPECT_TRUE(H.startsWith(QStringLiteral("\\hs"))) << H.toStdString();
    EXPECT_TRUE(H.contains(QStringLiteral("\\heStatus: Warte auf Rückmeldung (Kunde)\r\n")));
    EXPECT_TRUE(H.contains(QStringLiteral("Priorität: ")));
    EXPECT_TRUE(H.contains(QStringLiteral("Fortschritt: 30 %\r\n")));
    EXPECT_TRUE(H.contains(QStringLiteral("Ersteller: Otto Other\r\n")));
    EXPECT_FALSE(H.contains(QStringLiteral("Bearbeiter")));
    EXPECT_TRUE(H.contains(QStringLiteral("Fällig am: ") + DateToStr(Today0 + 2) + QStringLiteral("\r\n")));
    EXPECT_TRUE(H.endsWith(QString(42, QLatin1Char('-')) + QStringLiteral("\r\nAngebot\r\n") + QString(42, QLatin1Char('-'))
                           + QStringLiteral("\r\nDetails folgen\r\n"))) << H.toStdString();
    // No node under the mouse gives an empty text.
    EXPECT_EQ(T->PreviewHintText(QModelIndex()), QString());
    // The hint follows the mouse over the tasks and goes when it leaves.
    T->resize(900, 300);
    // The position of a cell can be asked for only once the tree has a size and is laid out.
    T->show();
    const QModelIndex NA = T->FindNode(A);
    const QPoint Over = T->visualRect(T->Model()->index(NA.row(), tdcolSubject, NA.parent())).center();
    QString Shown;
    // Called just before the hint shows and given its text, so the test need not read it from the
    // window.
    T->OnBeforePreviewHintShow = [&](QObject*, QPoint&, QString& Txt) { Shown = Txt; };
    // Made by hand and sent to the viewport, so the test does not depend on a real mouse.
    QMouseEvent Move(QEvent::MouseMove, QPointF(Over), T->viewport()->mapToGlobal(QPointF(Over)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(T->viewport(), &Move);
    EXPECT_EQ(Shown, H);
    EXPECT_NE(T->PreviewHintWindow(), nullptr);
    QEvent Leave(QEvent::Leave);
    // Sent to the tree and not to the viewport, unlike the move.
    QApplication::sendEvent(T.get(), &Leave);
    EXPECT_EQ(T->PreviewHintWindow(), nullptr);
    EXPECT_TRUE(T->viewport()->hasMouseTracking());
    // With the hint preview and no preview control the description is read.
    EXPECT_TRUE(T->SQL_data.contains(QStringLiteral("t.comment, ")));
    // A preview control shows the focused task's description instead.
    QTextEdit Preview;
    // From here on the description has a fixed place to be shown in.
    T->SetPreviewControl(&Preview);
    Preview.show();
    // The control is filled for the task that becomes the focused one.
    T->SetSelectedTodo_Nr(A);
    EXPECT_TRUE(Preview.toPlainText().contains(QStringLiteral("Details"))) << Preview.toPlainText().toStdString();
    ASSERT_TRUE(T->Read(QString()));
    // With the control in place the list does not load the descriptions of all tasks.
    EXPECT_FALSE(T->SQL_data.contains(QStringLiteral("t.comment, ")));
    // Turning the preview off also hides the control, which was shown above.
    T->SetShowPreviewHint(false);
    EXPECT_FALSE(Preview.isVisible());
}

// Takes a picture of the tree and looks at single pixels in it. The same test runs again in a real
// window from the last test of this file.
TEST_P(TodoTreeTest, PaintedProgressBarsCategorySquaresAndAScreenshotOfAGroupedTree)
{
    // Progress 100, 50 and 0 for the three bars, in a sub-project to have the groups nested in the
    // picture.
    const QString Full = AddTodo({.Subject = QStringLiteral("Fertig gebaut"), .Project = Beta, .Category = CatA,
                                  .State = kltdstInProgress, .Due = 0, .Progress = 100});
    const QString Half = AddTodo({.Subject = QStringLiteral("Halb"), .Project = Beta, .Category = CatB,
                                  .State = kltdstInProgress, .Progress = 50});
    const QString Zero = AddTodo({.Subject = QStringLiteral("Nichts"), .Project = Alpha, .Priority = klpriASAP, .Due = -4, .Read = false});
    // Gets the running background over the full row.
    const QString Run = AddTodo({.Subject = QStringLiteral("Läuft gerade"), .Project = Delta, .Category = CatB, .State = kltdstCurrentlyRunning, .Due = 1});
    AddTodo({.Subject = QStringLiteral("Von Otto"), .Project = Epsilon, .Creator = Other, .Priority = klpriLowest, .State = kltdstWaiting, .Start = 3});
    Running = Run;
    auto T = Tree();
    T->GroupBy = klgbtdProject;
    T->GroupByCategory = true;
    T->resize(1250, 420);
    T->Header()->SetColumnWidth(tdcolCategory, 190);
    ASSERT_TRUE(T->Read(QString()));
    // The rectangle of a cell in a closed group is empty, so all groups are opened before any is
    // asked for.
    T->expandAll();
    T->show();
    // Lets the tree lay itself out and paint before its picture is taken.
    QCoreApplication::processEvents();
    // Taken from the viewport because visualRect counts from its corner; with the header in the
    // picture all pixels would be shifted down.
    const QImage Shot = T->viewport()->grab().toImage();
    const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    QDir().mkpath(Dir);
    // The name holds the platform, so the run under Xvfb does not overwrite the picture of the
    // normal run. The saved picture is of the whole tree with its header.
    EXPECT_TRUE(T->grab().save(QDir(Dir).filePath(QStringLiteral("todotree-grouped-") + QGuiApplication::platformName() + QStringLiteral(".png"))));
    auto CellRect = [&](const QString& Nr, int C) {
        const QModelIndex I = T->FindNode(Nr);
        return T->visualRect(T->Model()->index(I.row(), C, I.parent()));
    };
    // Green has to exceed red by more than 20 and also be above blue, which leaves room for shades
    // but excludes white and grey.
    auto IsGreen = [](QColor C) { return C.green() > C.red() + 20 && C.green() > C.blue(); };
    // Progress 100 fills the bar to its right end, 50 to about its middle, 0 draws no bar.
    const QRect F = CellRect(Full, tdcolProgress), H = CellRect(Half, tdcolProgress), Z = CellRect(Zero, tdcolProgress);
    // An empty rectangle means that the cell is not visible, and the pixels below would mean
    // nothing.
    ASSERT_FALSE(F.isEmpty());
    // Sampled four pixels below the top edge, at both ends of the bar.
    EXPECT_TRUE(IsGreen(Shot.pixelColor(F.left() + 3, F.top() + 4)));
    EXPECT_TRUE(IsGreen(Shot.pixelColor(F.right() - 4, F.top() + 4)));
    EXPECT_TRUE(IsGreen(Shot.pixelColor(H.left() + H.width() / 2 - 5, H.top() + 4)));
    // Together with the check before it this brackets the end of the bar: in a cell 100 wide,
    // pixel 45 is filled and pixel 94 is not.
    EXPECT_FALSE(IsGreen(Shot.pixelColor(H.right() - 5, H.top() + 4)));
    EXPECT_FALSE(IsGreen(Shot.pixelColor(Z.left() + 3, Z.top() + 4)));
    // The running task stands on the running green across its row.
    const QRect R = CellRect(Run, tdcolCreator);
    // Near the right edge of the cell, at half its height.
    EXPECT_TRUE(IsGreen(Shot.pixelColor(R.right() - 3, R.center().y())));
    // Category squares in the category colour (Kat A: red).
    const QRect C = CellRect(Full, tdcolCategory);
    // Seven pixels from the left edge, inside the square that stands before the name.
    const QColor Square = Shot.pixelColor(C.left() + 7, C.center().y());
    // Limits and not exact values, so that smoothing or a border does not matter.
    EXPECT_GT(Square.red(), 150);
    EXPECT_LT(Square.green(), 100);
}

// A drag of tasks onto the history tree: the selected tasks with what the
// history entry needs of them; another source is no task tree.
TEST_P(TodoTreeTest, DraggedTasksHandTheHistoryTheirSelection)
{
    const QString A = AddTodo({QStringLiteral("Angebot schreiben")});
    // Not selected, so it must not be in the result.
    AddTodo({QStringLiteral("Rechnung prüfen")});
    auto T = Tree();
    ASSERT_TRUE(T->Read(QString()));
    // The hook hands over the selection, so one task has to be chosen first.
    T->SetSelectedTodo_Nr(A);
    std::vector<THistoryDropTask> Tasks;
    // Called as the history tree would call it when something is dropped; it fills the list and
    // returns true for a task tree.
    ASSERT_TRUE(HistoryTaskDragSourceHook(T.get(), Tasks));
    ASSERT_EQ(Tasks.size(), 1u);
    EXPECT_EQ(Tasks[0].todo_nr, A);
    EXPECT_EQ(Tasks[0].subject, QStringLiteral("Angebot schreiben"));
    EXPECT_EQ(Tasks[0].project_nr, Alpha);
    EXPECT_EQ(Tasks[0].user_nr, User);
    // Only that a date was passed on matters here, not which one.
    EXPECT_NE(Tasks[0].date_created, 0);
    // A bare object stands for a drag from somewhere else. Inside this test it hides the fixture's
    // member of the same name.
    QObject Other;
    EXPECT_FALSE(HistoryTaskDragSourceHook(&Other, Tasks));
}

KL_INSTANTIATE_DB_TESTS(TodoTreeTest);

namespace {

// The painting test once more as a child program in a real window under Xvfb.
TEST(TodoTreeUnderX, GroupedTreeScreenshot)
{
    // The child started below runs on xcb. This stops it from starting another child in turn.
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    // The function names what the machine lacks for the run; an empty string means that it can
    // start.
    if (const QString Why = kl::test::XvfbChildMissing({}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    // The test is named by a string with its prefix, suite, name and the SQLite parameter.
    // Renaming the painting test needs the same change here, which the compiler cannot point out.
    kl::test::ExpectXvfbChildPassed(kl::test::RunTestOnXvfb(QStringLiteral("Db/TodoTreeTest.PaintedProgressBarsCategorySquaresAndAScreenshotOfAGroupedTree/SQLite"), "KL_TODOTREE_X_CHILD"));
}

} // namespace
