// The lists in the project manager's panes carry their own commands where
// they stand: a right click on a stamp opens its menu (edit, late entry,
// cancel, split, print), the pane's tool bar holds its buttons, and the
// list's keys reach it inside the window; the task pane's check box marks a
// task done.
#include "timing/StartupFixture.h"

#include "projects/KLProjectTree.h"

#include "trees/dzKLTreesExt.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeTodoExt.h"
#include "controls/dzKLHeaderPanel.h"
#include "core/KLFuncs.h"
#include "support/PaintedCheckBox.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

using namespace kl;
using namespace kl::test;

namespace {

class PaneListsTest : public StartupTest {
public:
    TfrmProjectmanager* PM = nullptr;
    QString Project;
    void TearDown() override
    {
        KLInputQueryHook = nullptr;
        StartupTest::TearDown();
    }
    void StartWithAProject()
    {
        MakeUser({}, true, true);
        Project = MakeProject(QStringLiteral("Alpha"));
        ASSERT_TRUE(Start());
        PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
        ASSERT_TRUE(PM);
        PM->CheckRights();
        PM->resize(1179, 749);
        PM->show();
        PM->TimerShowTimer();
        QApplication::processEvents();
        const QModelIndex N = PM->FindProjectNode(QModelIndex(), Project);
        ASSERT_TRUE(N.isValid());
        PM->vtvProjects->SetFocusedNode(N);
        PM->DisplayStatus();
    }
    QString Stamp(int FromHour, int TillHour)
    {
        const QString Nr = NewGUIDString();
        const TDateTime Day = DateOf(Clock);
        Exec(QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, itemdate, minutesneeded, manualentry, state) values (?, ?, ?, ")
                 + SQLDateTime(Day + FromHour / 24.0) + QStringLiteral(", ") + SQLDateTime(Day + TillHour / 24.0) + QStringLiteral(", ")
                 + SQLDateTime(Day) + QStringLiteral(", ?, 0, 0)"),
             {Nr, Project, User, (TillHour - FromHour) * 60});
        return Nr;
    }
    int Live(const QString& Table, const QString& Where, const QVariantList& Params = {})
    {
        return Int(QStringLiteral("select count(*) from ") + Table + QStringLiteral(" where storniert is null and ") + Where, Params);
    }
    // Clicks Stamp's row and opens the list's context menu over it, as the
    // right mouse button does; Pick runs while the menu is open.
    void RightClick(TdzKLCustomTree* Tree, const QModelIndex& Row, const std::function<void(QMenu*)>& Pick)
    {
        Tree->scrollTo(Row);
        const QPoint At = Tree->visualRect(Row).center();
        QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, At);
        bool Seen = false;
        QTimer::singleShot(0, [&] {
            auto* M = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            Seen = M != nullptr;
            if (M) {
                Pick(M);
                M->close();
            }
        });
        QContextMenuEvent E(QContextMenuEvent::Mouse, At, Tree->viewport()->mapToGlobal(At));
        QApplication::sendEvent(Tree->viewport(), &E);
        QApplication::processEvents();
        EXPECT_TRUE(Seen) << "no context menu";
    }
    static QAction* Item(QMenu* M, const QString& Caption)
    {
        for (QAction* A : M->actions())
            if (A->text() == Caption)
                return A;
        return nullptr;
    }
};

} // namespace

TEST_P(PaneListsTest, TheStampPaneSplitsCancelsAndPrintsFromItsMenuToolBarAndKeys)
{
    ASSERT_NO_FATAL_FAILURE(StartWithAProject());
    const QString Nr = Stamp(8, 10);
    PM->RefreshTimestamps();
    TdzKLTreeTimestampsExt* T = PM->vtvTimes;
    ASSERT_TRUE(T->FindNode(Nr).isValid());

    // The tool bar above the list holds the list's own buttons.
    ASSERT_TRUE(PM->tbTimes);
    QStringList Buttons;
    for (QAction* A : PM->tbTimes->actions())
        if (auto* B = qobject_cast<QToolButton*>(PM->tbTimes->widgetForAction(A)); A->isVisible() && B)
            Buttons << B->text();
    for (const char* B : {"Nachtrag", "Bearbeiten", "Löschen", "Drucken", "Datumsfilter", "Gruppierung"})
        EXPECT_TRUE(Buttons.contains(QString::fromUtf8(B))) << B << " missing in " << Buttons.join(u',').toStdString();

    // "Aufteilen" from the context menu splits the stamp at 09:00.
    KLInputQueryHook = [](const QString&, const QString&, QString& Value, int) {
        Value = Value.left(11) + QStringLiteral("09:00");
        return true;
    };
    RightClick(T, T->FindNode(Nr), [&](QMenu* M) {
        for (const char* C : {"&Bearbeiten", "&Nachtrag", "&Löschen", "Aufteilen", "Liste &drucken"})
            EXPECT_TRUE(Item(M, QString::fromUtf8(C))) << C;
        QAction* Split = Item(M, QStringLiteral("Aufteilen"));
        ASSERT_TRUE(Split && Split->isEnabled());
        Split->trigger();
    });
    EXPECT_EQ(Live(QStringLiteral("times"), QStringLiteral("project_nr = ?"), {Project}), 2);
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from times where times_nr = ?"), {Nr}), 60);

    // Delete on the focused stamp cancels it: the key reaches the list.
    T->Read(Nr);
    T->setFocus();
    T->SetFocusedNode(T->FindNode(Nr));
    QTest::keyClick(T, Qt::Key_Delete);
    EXPECT_FALSE(Value(QStringLiteral("select storniert from times where times_nr = ?"), {Nr}).isNull());
    EXPECT_TRUE(Find(QStringLiteral("Zeitstempel löschen")));
}

TEST_P(PaneListsTest, TheTaskPanesCheckBoxMarksTheTaskDone)
{
    ASSERT_NO_FATAL_FAILURE(StartWithAProject());
    const QString Todo = NewGUIDString();
    Exec(QStringLiteral("insert into todo (todo_nr, todonumber, text, creator_nr, user_nr, project_nr, priority, taskstate, todocategory_nr, date_created) values (?, 1, 'Angebot', ?, ?, ?, 3, 0, ?, ")
             + SQLDateTime(DateOf(Clock)) + QStringLiteral(")"),
         {Todo, User, User, Project, Value(QStringLiteral("select min(todocategory_nr) from todocategory")).toString()});
    PM->RefreshTodos();
    TdzKLTreeTodoExt* T = PM->vtvTodos;
    const QModelIndex N = T->FindNode(Todo);
    ASSERT_TRUE(N.isValid());
    // "Aufgabe erledigt am": today, confirmed.
    FormAnswer = [](QDialog& F) { return F.objectName() == QLatin1String("frmInputDateQuery") ? int(QDialog::Accepted) : int(QDialog::Rejected); };
    // The click goes where the box is painted: its task's category has a
    // coloured square before it.
    const QModelIndex Box = N.siblingAtColumn(T->MainColumn());
    T->scrollTo(Box);
    const QRect Row = T->visualRect(Box);
    const QRect Check = PaintedCheckBox(T->viewport()->grab(Row).toImage()).translated(Row.topLeft());
    ASSERT_TRUE(Check.isValid()) << "no check box painted";
    QTest::mouseClick(T->viewport(), Qt::LeftButton, {}, Check.center());
    EXPECT_FALSE(Value(QStringLiteral("select donedate from todo where todo_nr = ?"), {Todo}).isNull())
        << "the box is " << T->Model()->data(Box, Qt::CheckStateRole).toInt();
}

KL_INSTANTIATE_DB_TESTS(PaneListsTest);
