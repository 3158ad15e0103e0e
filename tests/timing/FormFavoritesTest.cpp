// The favourites bar: which favourites show and in what order, starting a
// project from its button, the list changes and the menus; under X with a
// real mouse, the drag of one button onto another, the menu's move and the
// tool window's title.
#include "EngineFixture.h"
#include "XChild.h"

#include "timing/FormFavorites.h"

#include "controls/dzLabel.h"
#include "core/KLFuncsTexts.h"

#include "core/KLFuncsSession.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QWindow>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QMenu>
#include <QMimeData>

#include <X11/Xlib.h>

#include <algorithm>
#include <functional>

using namespace kl;
using namespace kl::test;

namespace {

// Three loaded projects are the favourites, held in Configuration as project keys joined by
// semicolons. A test changes that list or a display option and calls DisplayFavorites, or shows
// the window, before it looks at the buttons; none is there right after SetUp.
class FavoritesTest : public EngineTest {
public:
    std::unique_ptr<TfrmFavorites> W;
    QString A, B, C;

    void SetUp() override
    {
        EngineTest::SetUp();
        // A skip or failure in the base SetUp returns here as usual; going on would use a
        // connection that may not exist.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The names sort against the list order: the bar keeps the list's.
        A = MakeProject({QStringLiteral("Zeta")});
        B = MakeProject({QStringLiteral("Mu")});
        C = MakeProject({QStringLiteral("Alpha")});
        ASSERT_TRUE(Load());
        // A plain pointer; PL stays the owner. TearDown clears it before the base class destroys
        // the list.
        GlobalProjectList = PL.get();
        Configuration->QuickAccessProjects = A + ';' + B + ';' + C;
        W = std::make_unique<TfrmFavorites>();
        // Fixed rectangles make placement independent of the real screen; the empty one stands for
        // a time panel that takes no room.
        W->WorkArea = [] { return QRect(0, 0, 800, 600); };
        W->TimepanelRect = [] { return QRect(); };
    }
    void TearDown() override
    {
        // The window goes while the project list still exists. It may already be gone, as one test
        // resets it itself, and Configuration may be null when SetUp did not get that far.
        W.reset();
        GlobalProjectList = nullptr;
        if (Configuration)
            Configuration->QuickAccessProjects.clear();
        EngineTest::TearDown();
    }
    // Reads the project name each button carries rather than its caption, which is empty with
    // icons only and may have a mark appended.
    QStringList Shown() const
    {
        QStringList R;
        for (int i = 0; i < W->ButtonCount(); ++i)
            R << W->Button(i)->FullProjectName;
        return R;
    }
    QString List() const { return Configuration->QuickAccessProjects; }
    QString Join(const QStringList& L) const { return L.join(';'); }
    // Leaves out separators but not the title of the favourites menu, so there index 0 is the
    // title and index 1 the first favourite.
    static QStringList ItemTexts(QMenu* M)
    {
        QStringList R;
        for (QAction* Act : M->actions())
            if (!Act->isSeparator())
                R << Act->text();
        return R;
    }
};

// Five entries, two buttons: one is no key, one is archived and one has no row for the user. What
// is left keeps the order of the list, Zeta before Alpha.
TEST_P(FavoritesTest, OnlyLiveAssignedFavouritesShowInListOrder)
{
    const QString Unassigned = MakeProject({QStringLiteral("Fremd"), true, psRunning, klamInternalAndExternal,
                                            rmmOff, 0, 60, gpmProject, 0, {}, 0, false});
    // Written to the database after the list was loaded and without loading again, so the bar
    // cannot go by what was in memory after SetUp.
    Exec(QStringLiteral("update projects set archived = ") + SQLDateTime(Clock) + QStringLiteral(" where project_nr = ?"), {B});
    Configuration->QuickAccessProjects = A + QStringLiteral(";kein-guid;") + B + ';' + Unassigned + ';' + C;
    W->DisplayFavorites(true);
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("Zeta"), QStringLiteral("Alpha")}));
    // The window is never shown in this test, so isVisible would be false for every child;
    // isHidden tells whether the child itself was hidden.
    EXPECT_FALSE(W->tbProjects->isHidden());
    EXPECT_TRUE(W->lbMessage->isHidden());
    // The menu numbers what it shows; its title comes first.
    ASSERT_TRUE(W->pmFavoritesPopup());
    EXPECT_EQ(ItemTexts(W->pmFavorites),
              (QStringList{QStringLiteral("Favoriten"), QStringLiteral("&1. Zeta"), QStringLiteral("&2. Alpha")}));
    // Opening again rebuilds instead of adding.
    ASSERT_TRUE(W->pmFavoritesPopup());
    // The title and two favourites. Had the second call added to the first, there would be six.
    EXPECT_EQ(ItemTexts(W->pmFavorites).size(), 3);
    // The entries that are not shown stay in the list.
    EXPECT_TRUE(List().contains(B));

    // The list is not empty here but yields no button, and that is what brings up the message in
    // place of the tool bar.
    Configuration->QuickAccessProjects = QStringLiteral("kein-guid");
    W->DisplayFavorites(true);
    EXPECT_EQ(W->ButtonCount(), 0);
    EXPECT_TRUE(W->tbProjects->isHidden());
    EXPECT_FALSE(W->lbMessage->isHidden());
    EXPECT_EQ(W->lbMessage->text(), QStringLiteral("Hinzufügen von Projekten durch Drag&Drop über den Projektmanager."));
}

TEST_P(FavoritesTest, ACaptionMarksAMainProjectWithoutTimeAccount)
{
    const QString Main = MakeProject({QStringLiteral("Haupt"), false});
    // The tenth value is the parent, which makes this a sub-project. It keeps its time account, so
    // only the main project may carry the mark.
    const QString Sub = MakeProject({QStringLiteral("Teil"), true, psRunning, klamInternalAndExternal, rmmOff, 0, 60,
                                     gpmProject, 0, Main});
    ASSERT_TRUE(Load());
    Configuration->QuickAccessProjects = Main + ';' + Sub;
    W->miShowIconOnly->setChecked(false);
    W->miShowMainprojectname->setChecked(true);
    W->DisplayFavorites(true);
    ASSERT_EQ(W->ButtonCount(), 2);
    // The mark belongs to the caption only; FullProjectName stays without it, so the two can be
    // compared like this.
    EXPECT_EQ(W->Button(0)->text(), W->Button(0)->FullProjectName + QStringLiteral(" ¬"));
    EXPECT_EQ(W->Button(1)->text(), W->Button(1)->FullProjectName);
    EXPECT_TRUE(W->Button(1)->FullProjectName.contains(QStringLiteral("Haupt")));
    ASSERT_TRUE(W->pmFavoritesPopup());
    EXPECT_TRUE(ItemTexts(W->pmFavorites).at(1).endsWith(QStringLiteral(" ¬")));
}

TEST_P(FavoritesTest, AClickStartsTheProjectAndAClickOnTheRunningOneKeepsIt)
{
    W->DisplayFavorites(true);
    ASSERT_EQ(W->ButtonCount(), 3);
    W->Button(2)->click();
    ASSERT_EQ(PL->ActiveProject(), P(C));
    EXPECT_EQ(OpenStampProject(), C);
    EXPECT_TRUE(W->Button(2)->isChecked());
    EXPECT_FALSE(W->Button(0)->isChecked());
    // The argument is the button the menu is meant for. The call sets the state of the items and
    // also the project that a later trigger acts on.
    W->pmToolwindowPopup(W->Button(2));
    EXPECT_FALSE(W->miStartProject->isEnabled());
    EXPECT_TRUE(W->miStopProject->isEnabled());

    // A plain checkable button would flip off at a second click. It has to stay pressed, and the
    // single stamp shows that the recording went on instead of starting anew.
    W->Button(2)->click();
    EXPECT_EQ(PL->ActiveProject(), P(C));
    EXPECT_TRUE(W->Button(2)->isChecked());
    EXPECT_EQ(Stamps(C), 1);

    W->pmToolwindowPopup(W->Button(0));
    ASSERT_TRUE(W->miStartProject->isEnabled());
    W->miStartProject->trigger();
    EXPECT_EQ(PL->ActiveProject(), P(A));
    EXPECT_TRUE(W->Button(0)->isChecked());
    EXPECT_FALSE(W->Button(2)->isChecked());
    // No popup call comes in between: the items were last prepared over Zeta while Alpha was
    // running, and stopping must still end the recording of Zeta.
    W->miStopProject->trigger();
    EXPECT_EQ(PL->ActiveProject(), nullptr);
    EXPECT_EQ(OpenStamps(), 0);
    ExpectTotalsMatchStamps();
}

// One context menu: the bar's items first, then the tool window's own.
TEST_P(FavoritesTest, TheMenuHoldsTheBarsItemsBeforeTheToolWindowsOwn)
{
    // indexOf gives -1 for an action that is not in the menu, so the chain of comparisons below
    // proves the presence of all three as well as their order.
    const QList<QAction*> Items = W->pmToolwindow->actions();
    const qsizetype Start = Items.indexOf(W->miStartProject), Move = Items.indexOf(W->miMoveDown),
                    Own = Items.indexOf(W->miImmerimVordergrund);
    ASSERT_EQ(Start, 0);
    ASSERT_GT(Move, Start);
    ASSERT_GT(Own, Move);
    EXPECT_TRUE(Items.at(Own - 1)->isSeparator());
    // Guards against a second menu of the same name beside the shared one, which would split the
    // items again.
    EXPECT_EQ(W->findChildren<QMenu*>(QStringLiteral("pmToolwindow")).size(), 1);
}

TEST_P(FavoritesTest, TheButtonFollowsARecordingStartedOrStoppedElsewhere)
{
    // The window has to be visible first: a hidden one does not follow the notices, as the end of
    // this test checks.
    W->show();
    W->DisplayFavorites(true);
    ASSERT_EQ(W->ButtonCount(), 3);
    auto Pressed = [this] {
        QStringList R;
        for (int i = 0; i < W->ButtonCount(); ++i)
            if (W->Button(i)->isChecked())
                R << W->Button(i)->FullProjectName;
        return R;
    };
    PL->SetActiveProject(P(B));
    EXPECT_EQ(Pressed(), QStringList{QStringLiteral("Mu")});
    PL->SetActiveProject(P(C));
    EXPECT_EQ(Pressed(), QStringList{QStringLiteral("Alpha")});
    PL->SetActiveProject(nullptr);
    EXPECT_TRUE(Pressed().isEmpty());
    // The program's own handler still hears every notice.
    EXPECT_EQ(CountNotices(klitProjectStarted), 2);
    // Mu and Alpha both ended, yet there is one stop notice for the two, so a listener cannot
    // count on a stop for each project that ends.
    EXPECT_EQ(CountNotices(klitProjectStopped), 1);
    // A hidden window is left alone; gone, it no longer listens.
    W->hide();
    PL->SetActiveProject(P(A));
    EXPECT_TRUE(Pressed().isEmpty());
    // The window must take itself out of the chain of handlers when it goes. The count of four
    // (Mu, Alpha, Zeta, Mu) shows that the recorder is still reached afterwards.
    W.reset();
    PL->SetActiveProject(P(B));
    EXPECT_EQ(CountNotices(klitProjectStarted), 4);
}

TEST_P(FavoritesTest, AMainProjectWithoutTimeAccountOffersItsSubProjects)
{
    const QString Main = MakeProject({QStringLiteral("Haupt"), false});
    ASSERT_TRUE(Load());
    Configuration->QuickAccessProjects = Main;
    W->DisplayFavorites(true);
    ASSERT_EQ(W->ButtonCount(), 1);
    EXPECT_FALSE(W->Button(0)->isEnabled());  // no sub-project menu yet
    QString Offered;
    W->PopupSubprojectMenu = [&Offered](TProject* P) { Offered = P->Project_Nr; };
    // Whether the button is enabled is decided while the buttons are built, so the new callback
    // counts only after another display.
    W->DisplayFavorites(false);
    ASSERT_TRUE(W->Button(0)->isEnabled());
    W->Button(0)->click();
    EXPECT_EQ(Offered, Main);
    EXPECT_EQ(PL->ActiveProject(), nullptr);
    EXPECT_FALSE(W->Button(0)->isChecked());
}

// Two moves inside the list and two at its ends. Moving the first up or the last down leaves the
// order as it is; nothing wraps round.
TEST_P(FavoritesTest, MovesChangeTheListOrder)
{
    struct Case { int Index; bool Up; QStringList Keys; };
    W->DisplayFavorites(true);
    const QStringList Start{A, B, C};
    for (const Case& K : {Case{2, true, {A, C, B}}, Case{0, false, {B, A, C}},
                          Case{0, true, Start}, Case{2, false, Start}}) {
        // Each move rewrites the list, so every case starts again from A, B, C and takes its
        // button from a fresh display.
        Configuration->QuickAccessProjects = Join(Start);
        W->DisplayFavorites(false);
        W->MoveProject(W->Button(K.Index), K.Up);
        EXPECT_EQ(List(), Join(K.Keys)) << K.Index << K.Up;
        // The test does not display again here: MoveProject itself has to bring the buttons in
        // line with the list.
        EXPECT_EQ(W->Button(0)->project_nr, K.Keys.first());
    }
    Configuration->QuickAccessProjects = Join(Start);
    W->DisplayFavorites(false);
    W->pmToolwindowPopup(W->Button(0));
    EXPECT_FALSE(W->miMoveUp->isEnabled());
    EXPECT_TRUE(W->miMoveDown->isEnabled());
    W->pmToolwindowPopup(W->Button(2));
    EXPECT_TRUE(W->miMoveUp->isEnabled());
    EXPECT_FALSE(W->miMoveDown->isEnabled());
    // Off the buttons there is nothing to move or remove.
    W->pmToolwindowPopup(nullptr);
    EXPECT_FALSE(W->miMoveUp->isVisible());
    EXPECT_FALSE(W->sepMove->isVisible());
    EXPECT_FALSE(W->miRemoveProject->isEnabled());
    EXPECT_FALSE(W->miStartProject->isEnabled());
    // Without its dialog the add item is not offered.
    EXPECT_FALSE(W->miAddProject->isEnabled());
}

// The dragged favourite stays and the one dropped upon goes to just before it: with C dropped on
// A, A leaves its place and A, B, C becomes B, A, C. Moving the dragged one instead would give C,
// A, B.
TEST_P(FavoritesTest, DroppingOneFavouriteOnAnotherMovesTheTarget)
{
    W->show();  // builds the buttons
    QMimeData Data;
    // The drag carries the project key as UTF-8 under a private type, and this type alone decides
    // whether a button accepts it.
    Data.setData(QStringLiteral("application/x-kelvo-favorite"), C.toUtf8());
    QMimeData Files;
    Files.setText(QStringLiteral("x"));
    QDragEnterEvent Other(QPoint(5, 5), Qt::MoveAction, &Files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(W->Button(0), &Other);
    EXPECT_FALSE(Other.isAccepted());  // only favourites are taken
    QDragEnterEvent Enter(QPoint(5, 5), Qt::MoveAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(W->Button(0), &Enter);
    ASSERT_TRUE(Enter.isAccepted());
    QDropEvent Drop(QPointF(5, 5), Qt::MoveAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(W->Button(0), &Drop);
    EXPECT_EQ(List(), Join({B, A, C}));
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("Mu"), QStringLiteral("Zeta"), QStringLiteral("Alpha")}));
}

// The list starts with an empty and an invalid entry on purpose. Adding a known project must leave
// even these untouched and send no notice, while a removal cleans them out.
TEST_P(FavoritesTest, AddAndRemoveAnnounceTheirChange)
{
    const QString D = MakeProject({QStringLiteral("Delta")});
    ASSERT_TRUE(Load());
    Configuration->QuickAccessProjects = A + QStringLiteral(";;kein-guid;") + B + ';' + C;
    W->DisplayFavorites(true);
    W->ShowProjectPicker = [&] { return B; };
    W->pmToolwindowPopup(nullptr);
    ASSERT_TRUE(W->miAddProject->isEnabled());
    W->miAddProject->trigger();
    EXPECT_EQ(List(), A + QStringLiteral(";;kein-guid;") + B + ';' + C);
    EXPECT_EQ(CountNotices(klitStatus), 0);

    // The callback is asked at every trigger, so replacing it is enough. The new key goes to the
    // end of the list and the bar shows it at once.
    W->ShowProjectPicker = [&] { return D; };
    W->miAddProject->trigger();
    EXPECT_TRUE(List().endsWith(';' + D));
    EXPECT_EQ(CountNotices(klitStatus), 1);
    EXPECT_EQ(W->ButtonCount(), 4);

    // Removing asks; No keeps the list, Yes removes the key and cleans it.
    Answer = mrNo;
    W->RemoveProject(W->Button(1));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Projektfavorit entfernen"));
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Wollen Sie wirklich das Projekt\r\r\"Mu\"\r\raus der Favoritenliste entfernen?"));
    EXPECT_EQ(Dialogs[0].DontShowKey, QStringLiteral("{E5D4C9FB-BB74-4DE3-A744-733DFDDC855F}"));
    EXPECT_TRUE(List().contains(B));
    Answer = mrYes;
    // Invalid entries have no button, so index 1 is Mu. After the answer No the count of notices
    // stays at one, which makes it two only after this Yes.
    W->RemoveProject(W->Button(1));
    EXPECT_EQ(List(), Join({A, C, D}));
    EXPECT_EQ(CountNotices(klitStatus), 2);
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("Zeta"), QStringLiteral("Alpha"), QStringLiteral("Delta")}));
}

// Equal minimum and maximum width are what stops the user from resizing the narrow bar; the second
// half checks that this is undone when captions return.
TEST_P(FavoritesTest, IconsOnlyGivesSquareButtonsAndANarrowWindow)
{
    W->miShowIconOnly->setChecked(true);
    W->DisplayFavorites(true);
    ASSERT_EQ(W->ButtonCount(), 3);
    EXPECT_EQ(W->Button(0)->width(), W->Button(0)->height());
    EXPECT_EQ(W->width(), 42 + W->btnResize->width());
    EXPECT_EQ(W->minimumWidth(), W->maximumWidth());  // no sizing
    EXPECT_TRUE(W->Button(0)->text().isEmpty());
    EXPECT_TRUE(W->lbTitle->Caption().isEmpty());      // too narrow for the title
    EXPECT_FALSE(W->miShowClientname->isEnabled());
    EXPECT_TRUE(W->btnResize->isChecked());

    // Back to captions: the stored width, resizable again.
    W->miShowIconOnly->setChecked(false);
    W->DisplayFavorites(true);
    // The narrow width must not replace the user's own, or it would come back here instead of 200.
    EXPECT_EQ(W->width(), 200);
    EXPECT_EQ(W->Button(0)->text(), QStringLiteral("Zeta"));
    EXPECT_EQ(W->lbTitle->Caption(), QStringLiteral("Favoriten"));
    EXPECT_TRUE(W->miShowClientname->isEnabled());
}

TEST_P(FavoritesTest, DisplayOptionsAndTheListAreStoredForTheUser)
{
    W->miShowIconOnly->setChecked(true);
    W->miShowClientname->setChecked(true);
    W->WriteSettings();
    Configuration->QuickAccessProjects = Join({C, A});
    ASSERT_TRUE(Configuration->WriteConfig(User));
    // Cleared so that the comparison below can only succeed with what ReadConfig brings back.
    Configuration->QuickAccessProjects.clear();
    ASSERT_TRUE(Configuration->ReadConfig(User));
    EXPECT_EQ(List(), Join({C, A}));
    // Only the constructor runs on this second window, so it has to read the stored options by
    // itself. The third option was never set and must not come back as checked.
    TfrmFavorites Again;
    EXPECT_TRUE(Again.miShowIconOnly->isChecked());
    EXPECT_TRUE(Again.miShowClientname->isChecked());
    EXPECT_FALSE(Again.miShowMainprojectname->isChecked());
}

// A source counts as the project list by its object name alone, and the key is taken from the user
// role of its current item. A null source, as Qt reports for a drag from another program, gives an
// empty key.
TEST_P(FavoritesTest, AProjectDraggedFromTheProjectListIsTaken)
{
    QListWidget Tree;
    auto* Item = new QListWidgetItem(QStringLiteral("Delta"), &Tree);
    Item->setData(Qt::UserRole, B);
    Tree.setCurrentItem(Item);
    EXPECT_TRUE(TfrmFavorites::DraggedProjectKey(&Tree).isEmpty());  // not the project list
    Tree.setObjectName(QStringLiteral("vtvProjects"));
    EXPECT_EQ(TfrmFavorites::DraggedProjectKey(&Tree), B);
    EXPECT_TRUE(TfrmFavorites::DraggedProjectKey(nullptr).isEmpty());
}

TEST_P(FavoritesTest, AButtonsHintNamesTheProjectItsCommentAndItsHotKey)
{
    Exec(QStringLiteral("update projects set comment = 'Nur vormittags', projectnumber = '4711' where project_nr = ?"), {A});
    // The other favourites keep the 0 that MakeProject stores, so their hint has no line for a
    // key.
    Exec(QStringLiteral("update userprojects set shortcut = 2 where project_nr = ?"), {A});
    W->DisplayFavorites(true);
    ASSERT_EQ(W->ButtonCount(), 3);
    const QString Hint = W->Button(0)->toolTip();
    EXPECT_TRUE(Hint.contains(QStringLiteral("4711"))) << Hint.toStdString();
    EXPECT_TRUE(Hint.contains(QStringLiteral("\r\n\r\nNur vormittags\r\n\r\nTastaturkürzel: ") + GetFavoriteHotkeyText(2)))
        << Hint.toStdString();
    EXPECT_FALSE(W->Button(1)->toolTip().contains(QStringLiteral("Tastaturkürzel")));
}

TEST_P(FavoritesTest, TheMenuOpensBelowAToolButtonOrAtTheScreenCorner)
{
    QToolButton Button;
    // The button is 10 pixels high, so its point (0, 10) lies directly below its left edge, where
    // the menu should open.
    Button.setGeometry(40, 30, 20, 10);
    Button.show();
    EXPECT_EQ(W->FavoritesMenuPoint(&Button), Button.mapToGlobal(QPoint(0, 10)));
    EXPECT_EQ(W->FavoritesMenuPoint(nullptr), QGuiApplication::primaryScreen()->geometry().topLeft());
}

// The top-level X windows from the bottom up (no window manager: the
// windows are the root's own children).
std::vector<unsigned long> Stacking()
{
    std::vector<unsigned long> R;
    // A connection of its own beside Qt's: requests that Qt has not sent yet do not show here, so
    // callers poll instead of asking once. Without a display the list stays empty.
    Display* D = XOpenDisplay(nullptr);
    if (!D)
        return R;
    Window Root = 0, Parent = 0, *Children = nullptr;
    unsigned N = 0;
    if (XQueryTree(D, DefaultRootWindow(D), &Root, &Parent, &Children, &N)) {
        R.assign(Children, Children + N);
        XFree(Children);
    }
    XCloseDisplay(D);
    return R;
}

// A larger index means nearer to the front. -1 means not found among the root's children and would
// pass for the very bottom, so a caller has to rule it out.
int StackIndex(const QWidget* W)
{
    const std::vector<unsigned long> S = Stacking();
    const auto It = std::find(S.begin(), S.end(), static_cast<unsigned long>(W->winId()));
    return It == S.end() ? -1 : int(It - S.begin());
}

// Run only as the child of FavoritesUnderX: the favourites bar in real
// windows, with the mouse and keys of xdotool.
TEST_P(FavoritesTest, RealMouseChild)
{
    if (!IsXChild("KL_FAVORITES_X_CHILD"))
        GTEST_SKIP() << "runs as the child of FavoritesUnderX.RealMouse";
    // A, B, C, D with B archived: the buttons Zeta, Alpha, Delta.
    const QString D = MakeProject({QStringLiteral("Delta")});
    ASSERT_TRUE(Load());
    Exec(QStringLiteral("update projects set archived = ") + SQLDateTime(Clock) + QStringLiteral(" where project_nr = ?"), {B});
    Configuration->QuickAccessProjects = Join({A, B, C, D});
    // Replaces the smaller area from SetUp; the double click near the end is checked against the
    // right edge of this one.
    W->WorkArea = [] { return QRect(0, 0, 1280, 1024); };
    // Written before show so the window can find them when it opens: a place with room for the
    // drag by (-150, 120), and no staying on top, since another window has to be able to cover the
    // bar.
    WriteUserParam(W->objectName(), QStringLiteral("StayOnTop"), false);
    WriteUserParam(W->objectName(), QStringLiteral("Left"), 400);
    WriteUserParam(W->objectName(), QStringLiteral("Top"), 300);
    W->show();
    // windowHandle is null until the native window exists, and the real mouse can only hit a
    // window that is on the screen.
    ASSERT_TRUE(PumpUntil([&] { return W->windowHandle() && W->windowHandle()->isExposed(); }));
    Pump(300);
    ASSERT_EQ(Shown(), (QStringList{QStringLiteral("Zeta"), QStringLiteral("Alpha"), QStringLiteral("Delta")}));

    // Delta dragged onto Zeta: Zeta moves to just before Delta; the archived
    // entry keeps its place in the list.
    ASSERT_TRUE(Xdotool(DragArgs(Middle(W->Button(2)), Middle(W->Button(0)))));
    // Waits for any change, then compares, so a wrong order is reported as such and not as a drop
    // that never came.
    ASSERT_TRUE(PumpUntil([&] { return List() != Join({A, B, C, D}); })) << "no drop arrived";
    EXPECT_EQ(List(), Join({B, C, A, D}));
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Zeta"), QStringLiteral("Delta")}));
    EXPECT_FALSE(GlobalProjectList->ActiveProject()) << "a drag is no click";

    // The context menu of the last button: "Nach Oben schieben".
    Pump(300);
    // Taken only now because the drop changed the order of the buttons; the last one is still
    // Delta.
    const QPoint Last = Middle(W->Button(2));
    ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(Last.x()), QString::number(Last.y()),
                         QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("3")}));
    ASSERT_TRUE(PumpUntil([&] { return W->pmToolwindow->isVisible(); })) << "no context menu";
    EXPECT_TRUE(W->miMoveUp->isEnabled());
    EXPECT_FALSE(W->miMoveDown->isEnabled());
    const QPoint Item = W->pmToolwindow->mapToGlobal(W->pmToolwindow->actionGeometry(W->miMoveUp).center());
    ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(Item.x()), QString::number(Item.y()),
                         QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(PumpUntil([&] { return List() != Join({B, C, A, D}); })) << "the menu item did nothing";
    EXPECT_EQ(List(), Join({B, C, D, A}));
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Delta"), QStringLiteral("Zeta")}));
    Pump(300);
    EXPECT_TRUE(W->grab().save(ScreenshotPath(QStringLiteral("Favorites_xcb.png"))));

    // The title: a normal window over the bar; the pointer entering the
    // title lifts the bar above it without taking the focus.
    ASSERT_FALSE(W->IsStayOnTop);
    QWidget Other;
    Other.setWindowTitle(QStringLiteral("Anderes Fenster"));
    // Covers the bar but leaves its left 60 pixels free, so the pointer can still get to the start
    // of the title.
    Other.setGeometry(W->x() + 60, W->y() + 20, 400, 300);
    Other.show();
    Other.activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return StackIndex(&Other) > StackIndex(W.get()) && StackIndex(W.get()) >= 0; }));
    PumpUntil([&] { return QApplication::activeWindow() == &Other; }, 3000);
    // The wait before may run out without harm: whichever window is active now, even none, must
    // still be the active one after the bar was lifted.
    QWidget* Active = QApplication::activeWindow();
    const QPoint Title = W->lbTitle->mapToGlobal(QPoint(10, W->lbTitle->height() / 2));
    // Goes to a point up and left of the title first, so the second move really enters it wherever
    // the pointer was before.
    ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(Title.x() - 40), QString::number(Title.y() - 40),
                         QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousemove"),
                         QString::number(Title.x()), QString::number(Title.y())}));
    EXPECT_TRUE(PumpUntil([&] { return StackIndex(W.get()) > StackIndex(&Other); }, 3000)) << "not lifted";
    EXPECT_EQ(QApplication::activeWindow(), Active);
    Other.hide();

    // Dragging the title moves the window (no window manager here: the
    // window follows the pointer); a double click sends it to the right edge.
    const QPoint Before = W->pos();
    // The other window is hidden by now and cannot catch the press. Title is still right, as
    // lifting the bar did not move it.
    ASSERT_TRUE(Xdotool(DragArgs(Title, Title + QPoint(-150, 120))));
    EXPECT_TRUE(PumpUntil([&] { return W->pos() == Before + QPoint(-150, 120); }, 3000))
        << W->x() << "," << W->y() << " from " << Before.x() << "," << Before.y();
    // The bar has moved, so the old point no longer lies on the title. The two clicks 80 ms apart
    // count as one double click.
    const QPoint Moved = W->lbTitle->mapToGlobal(QPoint(10, W->lbTitle->height() / 2));
    ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(Moved.x()), QString::number(Moved.y()),
                         QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"),
                         QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"),
                         QStringLiteral("1")}));
    // The target is the top right corner of the work area: a bar 200 pixels wide ends up at x =
    // 1080, y = 0.
    EXPECT_TRUE(PumpUntil([&] { return W->pos() == QPoint(1280 - W->width(), 0); }, 3000))
        << W->x() << "," << W->y();

    // Esc hides it.
    W->activateWindow();
    // A key press goes to the window with the focus, hence the activation. The result is not
    // checked here; a bar without focus shows up in the last check.
    PumpUntil([&] { return QApplication::activeWindow() == W.get(); }, 3000);
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(PumpUntil([&] { return W->isHidden(); }, 3000)) << "Esc did not hide the bar";
}

KL_INSTANTIATE_DB_TESTS(FavoritesTest);

} // namespace

namespace {

TEST(FavoritesUnderX, RealMouse)
{
    // The full test name: instance prefix, suite, test and database. Renaming the child test means
    // changing it here as well, and the flag has to be the one RealMouseChild asks for, or the
    // child skips itself.
    RunAsXChild(QStringLiteral("Db/FavoritesTest.RealMouseChild/SQLite"), "KL_FAVORITES_X_CHILD");
}

} // namespace
