// The project assignment: re-assigned pairs, totals equal to the stamps,
// the message to the assigned user, and the window's check cascades over
// main and sub-projects for one and for two users.
#include "RecordsFixture.h"

#include "records/FormProjectsAssign.h"

#include "core/KLDataset.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "trees/dzKLPicker.h"

#include "rtl/Classes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QMenu>
#include <QCoreApplication>
#include <QScreen>
#include <QTreeWidget>

using namespace kl;
using namespace kl::test;

namespace {

// Tests the project assignment on a small tree of one main project with two sub-projects and one
// project standing alone, none of them assigned to anyone at the start. The tests drive
// AssignProjectsToUser directly or tick boxes in a window that Window() has filled, then read the
// userprojects and messaging tables back by SQL. Questions the window asks are answered through
// the fixture's Answer and recorded in Dialogs, so a test can check both the rows and how often
// the user was asked.
class ProjectsAssignTest : public RecordsTest {
public:
    QString Main, SubA, SubB, Solo;

    // The session belongs to Other, so that assigning to User is an assignment to somebody else;
    // the message rule depends on that difference. Answer 6 is Yes and 7 is No. When the base
    // set-up failed or skipped, nothing may touch the database, hence the early return.
    void SetUp() override
    {
        RecordsTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        CurrentUserNr = Other;   // the assigning session
        CurrentUserIsAdmin = true;
        Answer = 6;
        Main = MakeProject({.Name = QStringLiteral("Haupt"), .Assigned = false});
        SubA = MakeProject({.Name = QStringLiteral("Teil A"), .Parent = Main, .SubOrder = 1, .Assigned = false});
        SubB = MakeProject({.Name = QStringLiteral("Teil B"), .Parent = Main, .SubOrder = 2, .Assigned = false});
        Solo = MakeProject({.Name = QStringLiteral("Einzeln"), .Assigned = false});
    }
    // The administrator flag is a global and would otherwise carry over into the next test.
    void TearDown() override
    {
        CurrentUserIsAdmin = false;
        EngineTest::TearDown();
    }
    // Counts the pairs that are in force: a row with storniert set is a cancelled assignment and
    // does not count.
    int Live(const QString& U, const QString& P)
    {
        return Int(QStringLiteral("select count(*) from userprojects where user_nr = ? and project_nr = ? and storniert is null"), {U, P});
    }
    // Counts cancelled rows too. Together with Live it tells a restored row (Rows 1, Live 1) from
    // a second row inserted beside a cancelled one (Rows 2, Live 1).
    int Rows(const QString& U, const QString& P)
    {
        return Int(QStringLiteral("select count(*) from userprojects where user_nr = ? and project_nr = ?"), {U, P});
    }
    // The count covers everything in the table so far, so a test empties messaging before the step
    // it wants to measure.
    int Messages(const QString& U)
    {
        return Int(QStringLiteral("select count(*) from messaging where command = 13 and user_nr = ?"), {U});
    }
    // The order matters: users must be in the list before they can be selected, and the projects
    // are read last because their marks are worked out for the users selected at that moment. The
    // window is filled without being shown.
    std::unique_ptr<TfrmProjectsAssign> Window(const QStringList& Users)
    {
        auto F = std::make_unique<TfrmProjectsAssign>();
        F->chkbxTeam->setChecked(false);
        F->ReadUsers();
        F->SelectUsers(Users);
        F->ReadProjects();
        return F;
    }
    // Compares the whole heading and counts over the entire test, so a test that runs several
    // rounds clears Dialogs before each one.
    int Questions(const QString& Heading) const
    {
        return int(std::count_if(Dialogs.begin(), Dialogs.end(), [&](const TSeenDialog& D) { return D.Instruction == Heading; }));
    }
    // Ticks or clears a project's box as a click does.
    static void Click(TfrmProjectsAssign& F, const QString& Project, bool On)
    {
        QTreeWidgetItem* N = F.FindProject(Project);
        // A failed ASSERT leaves just this helper; the calling test goes on, and its own checks
        // then fail as well.
        ASSERT_TRUE(N);
        N->setCheckState(0, On ? Qt::Checked : Qt::Unchecked);
    }
};

// Opened for the first time the window leaves its lists room for rows.
TEST_P(ProjectsAssignTest, TheWindowOpensWithRoomForItsLists)
{
    TfrmProjectsAssign F;
    F.show();
    // Lets the pending show and layout events run first, since the sizes read below are settled by
    // them.
    QCoreApplication::processEvents();
    const QRect Work = F.screen()->availableGeometry();
    // The wanted size is capped by the screen's free area: on a work area 800 wide the window has
    // to reach 800, on a larger one 900.
    EXPECT_GE(F.width(), std::min(900, Work.width())) << F.width() << " x " << F.height();
    EXPECT_GE(F.height(), std::min(560, Work.height())) << F.width() << " x " << F.height();
    // Ten text heights stand for about ten rows, which keeps the check independent of the font in
    // use.
    EXPECT_GE(F.vtvUsers->viewport()->height(), 10 * F.vtvUsers->fontMetrics().height());
    EXPECT_GE(F.vtvProjects->viewport()->height(), 10 * F.vtvProjects->fontMetrics().height());
}

TEST_P(ProjectsAssignTest, AssigningRestoresACancelledRowWithTheTotalOfTheStamps)
{
    // A cancelled row with a stale total, and two live stamps of the user.
    Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, storniert) values (?, ?, ?, 999, 1, ")
             + SQLDateTime(Clock) + QStringLiteral(")"),
         {NewGUIDString(), Solo, User});
    // Clock counts in days, so M minutes are M / 1440: the 30 minute stamp ends about 0.0208 days
    // after it starts.
    for (int M : {30, 45})
        Exec(QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, itemdate, minutesneeded) values (?, ?, ?, ")
                 + SQLDateTime(Clock) + QStringLiteral(", ") + SQLDateTime(Clock + M / 1440.0) + QStringLiteral(", ") + SQLDateTime(DateOf(Clock))
                 + QStringLiteral(", ?)"),
             {NewGUIDString(), Solo, User, M});
    // The stamps went in by plain SQL, so the project's own total is set by hand to 30 + 45 = 75,
    // the figure the assignment must also reach in place of the stale 999.
    Exec(QStringLiteral("update projects set minutesneeded = 75 where project_nr = ?"), {Solo});
    struct Case { const char* Name; bool Notify; bool Messaging; int Messages; };
    // Two messages are expected because two pairs become live, Solo and Main; either switch being
    // off is enough to suppress both.
    const Case Cases[] = {{"notify on", true, true, 2}, {"notify off", false, true, 0}, {"messaging off", true, false, 0}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Exec(QStringLiteral("delete from messaging"));
        // Cancels what the previous round assigned. In the first round this touches just the
        // prepared Solo row, and Main gets a new row; from the second round on both pairs have a
        // cancelled row to bring back.
        Exec(QStringLiteral("update userprojects set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where user_nr = ?"), {User});
        MessagingActive = C.Messaging;
        EXPECT_EQ(AssignProjectsToUser(User, {Solo, Main}, C.Notify), 2);
        EXPECT_EQ(Rows(User, Solo), 1) << "the old row came back";
        EXPECT_EQ(Live(User, Solo), 1);
        EXPECT_EQ(Live(User, Main), 1);
        EXPECT_EQ(Int(QStringLiteral("select minutesneeded from userprojects where user_nr = ? and project_nr = ?"), {User, Solo}), 75);
        EXPECT_EQ(Messages(User), C.Messages);
        // A repeated call returns 0 because it counts changed pairs, and it sends no further
        // message.
        EXPECT_EQ(AssignProjectsToUser(User, {Solo, Main}, C.Notify), 0) << "live pairs stay as they are";
        EXPECT_EQ(Messages(User), C.Messages);
    }
    // The last case left messaging off. It has to be on for the check on Other below, which would
    // otherwise pass for the wrong reason.
    MessagingActive = true;
    ExpectTotalsMatchStamps();
    // Nothing goes to oneself.
    Exec(QStringLiteral("delete from messaging"));
    // The pair is assigned, as the 1 shows, but the receiver is the session's own user.
    EXPECT_EQ(AssignProjectsToUser(Other, {Solo}, true), 1);
    EXPECT_EQ(Messages(Other), 0);
}

TEST_P(ProjectsAssignTest, ASubProjectBringsItsMainProjectAlone)
{
    auto F = Window({User});
    // One tick creates two live pairs, since a sub-project cannot stand assigned without its main
    // project. The reverse question about the sub-projects must not appear here.
    Click(*F, SubA, true);
    EXPECT_EQ(Live(User, SubA), 1);
    EXPECT_EQ(Live(User, Main), 1);
    EXPECT_EQ(Live(User, SubB), 0) << "the other sub-project stays as it was";
    EXPECT_EQ(F->FindProject(Main)->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(Questions(QStringLiteral("Unterprojekte zuordnen")), 0);
    // Four projects come from SetUp; the two assigned ones are Teil A and the main project that
    // came with it.
    EXPECT_EQ(F->lbProjectCount->text(), QStringLiteral("Anzahl Projekte: 4 / Zugeordnete Projekte: 2"));
    // Read again, the main project's mark comes from its children alone.
    F->ReadProjects();
    EXPECT_EQ(F->FindProject(Main)->checkState(0), Qt::PartiallyChecked);
}

TEST_P(ProjectsAssignTest, TwoUsersAndTheSubProjectQuestion)
{
    // Asked is the number of questions expected for the two selected users: a Yes is asked for
    // once and serves both, a No leads to a second question. SubsOfOther is compared for both
    // users, not just for Other.
    struct Case { const char* Name; int Answer; int Asked; int SubsOfOther; };
    for (const Case& C : {Case{"Yes", 6, 1, 1}, Case{"No", 7, 2, 0}}) {
        SCOPED_TRACE(C.Name);
        // Each round starts without assignments and without recorded dialogs, and builds a new
        // window, because the marks of an old one would still show the round before.
        Exec(QStringLiteral("delete from userprojects"));
        Dialogs.clear();
        Answer = C.Answer;
        auto F = Window({User, Other});
        Click(*F, Main, true);
        EXPECT_EQ(Questions(QStringLiteral("Unterprojekte zuordnen")), C.Asked);
        for (const QString& U : {User, Other}) {
            EXPECT_EQ(Live(U, Main), 1);
            EXPECT_EQ(Live(U, SubA), C.SubsOfOther);
            EXPECT_EQ(Live(U, SubB), C.SubsOfOther);
        }
    }
}

TEST_P(ProjectsAssignTest, NoToRemovingTheSubProjectsCancelsTheUncheck)
{
    // Assigned without notification and before the window is built, so that the window reads a
    // completely assigned main project.
    AssignProjectsToUser(User, {Main, SubA, SubB}, false);
    Answer = 7;
    auto F = Window({User});
    // Full assignment gives a full tick rather than a partial one. Without that starting point,
    // clearing the box would prove nothing.
    ASSERT_EQ(F->FindProject(Main)->checkState(0), Qt::Checked);
    Click(*F, Main, false);
    EXPECT_EQ(Questions(QStringLiteral("Unterprojekte entfernen")), 1);
    EXPECT_EQ(Live(User, Main), 1);
    EXPECT_EQ(Live(User, SubA), 1);
    // The refused uncheck has to put the tick back, or the box would contradict the rows that are
    // still live.
    EXPECT_EQ(F->FindProject(Main)->checkState(0), Qt::Checked);
    // The same window is used again with Yes. The three counts cannot be negative, so a sum of 0
    // means that each pair is gone.
    Answer = 6;
    Click(*F, Main, false);
    EXPECT_EQ(Live(User, Main) + Live(User, SubA) + Live(User, SubB), 0);
}

TEST_P(ProjectsAssignTest, BulkAssignmentAndTheFilterOnlyRefresh)
{
    auto F = Window({User, Other});
    F->AssignAllShown();
    for (const QString& U : {User, Other})
        for (const QString& P : {Main, SubA, SubB, Solo})
            EXPECT_EQ(Live(U, P), 1);
    // Counts projects and not pairs: eight pairs are live for two users, yet the result is 4.
    EXPECT_EQ(F->CountAssignedProjects(), 4);
    F->RemoveAllShown();
    // The query names no user, so a row left over for either of the two would show up.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from userprojects where storniert is null and project_nr in (?, ?, ?, ?)"),
                  {Main, SubA, SubB, Solo}),
              0);

    // Without a type, name or client filter a state change does not read.
    F->miRefreshFilteredOnly->setChecked(true);
    // Puts the combo box at a known index first, so that going to 1 further down is a real change
    // and sends its signal.
    F->cbFilterStatus->setCurrentIndex(0);
    // Renamed behind the window's back: the old name in the tree shows that nothing was read, the
    // new one that it was.
    Exec(QStringLiteral("update projects set projectname = 'Umbenannt' where project_nr = ?"), {Solo});
    F->cbFilterStatus->setCurrentIndex(1);
    EXPECT_EQ(F->FindProject(Solo)->text(0), QStringLiteral("Einzeln"));
    F->miRefreshFilteredOnly->setChecked(false);
    F->RefreshProjectList();
    EXPECT_EQ(F->FindProject(Solo)->text(0), QStringLiteral("Umbenannt"));
}

// The tick stays in the box although no row is written, for there is no user it could apply to.
TEST_P(ProjectsAssignTest, WithoutASelectedUserNothingIsWritten)
{
    auto F = Window({});
    Click(*F, Solo, true);
    EXPECT_EQ(Live(User, Solo) + Live(Other, Solo), 0);
    EXPECT_EQ(F->FindProject(Solo)->checkState(0), Qt::Checked);
}

TEST_P(ProjectsAssignTest, InRESTModeNeitherDialogIsOffered)
{
    auto F = Window({User});
    // The open items with their separators, in both menus.
    const QList<QAction*> Open = {F->miOpenProject, F->miOpenProjectSep, F->miOpenUser, F->miOpenUserSep};
    EXPECT_TRUE(F->miOpenProjectSep->isSeparator());
    EXPECT_TRUE(F->miOpenUserSep->isSeparator());
    // Index 1 is the second place in the menu, so each separator is hidden or shown along with the
    // open item and no stray line remains.
    EXPECT_EQ(F->pmProjects->actions().indexOf(F->miOpenProjectSep), 1);
    EXPECT_EQ(F->pmUsers->actions().indexOf(F->miOpenUserSep), 1);
    // REST mode comes first, so the second round also proves that UpdateMenus brings hidden items
    // back.
    for (bool Rest : {true, false}) {
        SCOPED_TRACE(Rest ? "REST mode" : "database");
        RESTMode = Rest;
        F->UpdateMenus();
        // UpdateMenus is the one call that should see the flag. It is a global, so it is reset
        // before any check can fail.
        RESTMode = false;
        for (QAction* A : Open)
            EXPECT_EQ(A->isVisible(), !Rest) << A->objectName().toStdString() << A->text().toStdString();
        EXPECT_TRUE(F->miAssignAll->isVisible());
        EXPECT_TRUE(F->miUsersRemoveAll->isVisible());
    }
}

} // namespace

TEST_P(ProjectsAssignTest, ReadingReportsItsStepsTheClientFilterIsThePickerAndBothListsKeepTheirLayout)
{
    TStringList Store;
    TStringList* SavedStore = UserParamStore;
    // The window's layout goes to a store of this test's own, which keeps stored settings from
    // influencing the result and the result from reaching them. The pointer is put back at the
    // end, before Store goes out of scope.
    UserParamStore = &Store;
    {
        auto F = Window({});
        // Without a selected user only the projects are read.
        EXPECT_TRUE(F->pbProjects->format().startsWith(QStringLiteral("Lese Projekte ... "))) << F->pbProjects->format().toStdString();
        F->SelectUsers({User});
        F->ReadProjects();
        // The step's text is followed by a part that may vary. section() keeps what stands before
        // the first " ... ", so "A ... B" becomes "A", and the dots are added again for the
        // comparison.
        EXPECT_EQ(F->pbProjects->format().section(QStringLiteral(" ... "), 0, 0) + QStringLiteral(" ..."),
                  QStringLiteral("Prüfe Zuordnungen \"%1\" ...").arg(GetUserCaption(User, false)));
        // The client filter: the client picker with its title and prompt.
        EXPECT_EQ(F->cbFilterClient->Title(), QStringLiteral("Filter auf Kunde"));
        EXPECT_EQ(F->cbFilterClient->Titletext(),
                  QStringList{QStringLiteral("Bitte wählen Sie einen Kunden aus nach dem Sie filtern möchten.")});
        F->show();
        // A different column is hidden in each list, so mixing up the two lists' settings would be
        // noticed.
        F->vtvUsers->header()->setSectionHidden(2, true);
        F->vtvProjects->header()->setSectionHidden(1, true);
        F->hide();
    }
    // The default is true, so false can come only from a value that was really stored. The first
    // window has been destroyed by now.
    EXPECT_FALSE(ReadUserParam(QStringLiteral("TreeOptions_{D598274B-DF89-4D8D-A95F-D9AEFC85395D}"), QStringLiteral("ColVisible2"), true).toBool());
    EXPECT_FALSE(ReadUserParam(QStringLiteral("TreeOptions_{0A4A496A-0599-4364-ACF7-E6B0962B573B}"), QStringLiteral("ColVisible1"), true).toBool());
    // A second window, built from scratch, has to pick up the hidden columns from the store.
    auto Again = Window({User});
    EXPECT_TRUE(Again->vtvUsers->header()->isSectionHidden(2));
    EXPECT_TRUE(Again->vtvProjects->header()->isSectionHidden(1));
    EXPECT_EQ(Again->vtvProjects->header()->contextMenuPolicy(), Qt::CustomContextMenu);
    UserParamStore = SavedStore;
}

// The tests are value-parameterized and run only through an instantiation of their suite.
KL_INSTANTIATE_DB_TESTS(ProjectsAssignTest);
