// Time stamps dragged with the real mouse (xdotool on a private Xvfb
// display) from the time-stamp list onto a project of the projects tree:
// two entries picked with a click and a Ctrl+click, dragged onto another
// sub-project; both move in the database with the totals, the third stays.
#include "TimestampsFixture.h"
#include "support/XvfbChild.h"

#include "trees/dzKLTreeProjects.h"

#include <QDir>
#include <QHBoxLayout>
#include <QProcess>

using namespace kl;
using namespace kl::test;

namespace {

// Adds no members; the class exists for its suite name, by which the parent test picks the case
// Db/StampsOntoProjectTest.RealDragChild/SQLite.
class StampsOntoProjectTest : public TimestampsTest {};

// Run only as the child of StampsOntoProjectUnderX.RealDrag.
TEST_P(StampsOntoProjectTest, RealDragChild)
{
    // In an ordinary run there is no private display for xdotool to click on, so the body runs
    // only when the parent has set this variable.
    if (!IsXvfbChild("KL_STAMPS_DRAG_CHILD"))
        GTEST_SKIP() << "runs as the child of StampsOntoProjectUnderX.RealDrag";
    // All three stamps start on Beta, and AddStamp raises the totals as well, so Beta begins with
    // 60 + 45 + 30 = 135 minutes and Gamma with 0.
    const QString S1 = AddStamp(Beta, User, 10, 8, 0, 60, QStringLiteral("Entwurf"));
    const QString S2 = AddStamp(Beta, User, 10, 10, 0, 45, QStringLiteral("Abstimmung"));
    const QString S3 = AddStamp(Beta, User, 11, 9, 0, 30, QStringLiteral("bleibt"));

    QWidget Window;
    Window.setWindowTitle(QStringLiteral("Zeitstempel und Projekte"));
    auto* Layout = new QHBoxLayout(&Window);
    auto* Stamps = new TdzKLTreeTimestamps(&Window);
    Stamps->SetDisplayDataWithoutMaster(true);
    Stamps->GroupByUser = false;
    Stamps->SetGroupBy(klgbtsProject);
    auto* Projects = new TdzKLTreeProjects(&Window);
    Projects->SetDisplayDataWithoutMaster(true);
    Layout->addWidget(Stamps, 3);
    Layout->addWidget(Projects, 2);
    Window.resize(1100, 420);
    Window.move(0, 0);
    Window.show();
    // Screen coordinates mean nothing until the window is exposed, hence the wait before any
    // position is computed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window, 30000));
    ASSERT_TRUE(Stamps->Read(QString()));
    // A row under a collapsed parent has an empty visualRect, so the tree must be expanded before
    // the positions are taken.
    Stamps->expandAll();
    Projects->Initialize();
    Projects->Read(QString());
    Projects->expandAll();
    QTest::qWait(300);

    // visualRect is in viewport coordinates, while xdotool mousemove takes absolute screen
    // coordinates, so the centre of the row is mapped to global.
    const auto At = [](QTreeView* T, const QModelIndex& I) {
        return T->viewport()->mapToGlobal(T->visualRect(I).center());
    };
    const QModelIndex N1 = Stamps->FindNode(S1), N2 = Stamps->FindNode(S2);
    const QModelIndex Target = Projects->NodeOf(Projects->FindByNr(Gamma));
    ASSERT_TRUE(N1.isValid() && N2.isValid() && Target.isValid());
    // An empty rectangle would still yield a centre point, and the mouse would click beside the
    // rows; stopping here names the real cause.
    ASSERT_FALSE(Stamps->visualRect(N1).isEmpty() || Stamps->visualRect(N2).isEmpty() || Projects->visualRect(Target).isEmpty());
    const QPoint A1 = At(Stamps, N1), A2 = At(Stamps, N2), B = At(Projects, Target);

    const QString Xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QProcess Pick;
    // One xdotool call runs the whole chain: click A1, pause, press Ctrl, click A2, release Ctrl.
    // Ctrl must be up again before the drag, as a held Ctrl asks Qt for a copy instead of a move.
    Pick.start(Xdotool, {QStringLiteral("mousemove"), QString::number(A1.x()), QString::number(A1.y()), QStringLiteral("click"),
                         QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("keydown"),
                         QStringLiteral("ctrl"), QStringLiteral("mousemove"), QString::number(A2.x()), QString::number(A2.y()),
                         QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("keyup"), QStringLiteral("ctrl")});
    // The clicks are delivered to this very process, so the wait has to keep its event loop
    // running; a blocking waitForFinished would not. A failed start also ends in NotRunning and
    // then shows up in the selection check below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Pick.state() == QProcess::NotRunning; }, 10000));
    // xdotool may exit before its last click has been handled here, so the selection is polled.
    // The keys come as one string separated by semicolons.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Stamps->SelectedListTimes_Nr().split(QLatin1Char(';'), Qt::SkipEmptyParts).size() == 2; }, 3000))
        << "click and Ctrl+click select two entries: " << Stamps->SelectedListTimes_Nr().toStdString();

    QProcess Mouse;
    // The drag takes hold of A2, a row of the selection, so that S1 has to travel along with it.
    Mouse.start(Xdotool, XdotoolDragArgs(A2, B));
    // The stored project of S2 is the sign that the drop was handled. The lambda in the message
    // runs only on failure and lists the dialogs recorded up to then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Value(QStringLiteral("select project_nr from times where times_nr = ?"), {S2}).toString() == Gamma; },
                                15000))
        << "no drop arrived; messages: " << [&] {
               QStringList L;
               for (const TSeenDialog& D : Dialogs)
                   L << D.Instruction + QStringLiteral(": ") + D.Content;
               return L.join(QStringLiteral(" | ")).toStdString();
           }();
    // The database can show the move while xdotool is still finishing, so it gets time to end
    // before the results are compared.
    Mouse.waitForFinished(5000);
    QTest::qWait(200);

    EXPECT_EQ(Value(QStringLiteral("select project_nr from times where times_nr = ?"), {S1}).toString(), Gamma);
    EXPECT_EQ(Value(QStringLiteral("select project_nr from times where times_nr = ?"), {S3}).toString(), Beta);
    // 60 + 45 = 105 minutes have moved to Gamma, and 135 - 105 = 30 stay on Beta.
    EXPECT_EQ(ProjectTotal(Gamma), 105);
    EXPECT_EQ(ProjectTotal(Beta), 30);
    ExpectTotalsMatchStamps();
    EXPECT_TRUE(Dialogs.empty()) << Dialogs.front().Content.toStdString();

    // The picture: the list read again shows the two under Gamma.
    Stamps->Read(S1);
    Stamps->expandAll();
    Projects->Read(Gamma);
    Projects->expandAll();
    QTest::qWait(200);
    const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    QDir().mkpath(Dir);
    EXPECT_TRUE(Window.grab().save(Dir + QStringLiteral("/StampsDraggedOntoProject.png")));
}

KL_INSTANTIATE_DB_TESTS(StampsOntoProjectTest);

TEST(StampsOntoProjectUnderX, RealDrag)
{
    // On the xcb platform this test would start a copy of itself again, so it stops here.
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    if (const QString Why = XvfbChildMissing({QStringLiteral("xdotool")}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    ExpectXvfbChildPassed(RunTestOnXvfb(QStringLiteral("Db/StampsOntoProjectTest.RealDragChild/SQLite"), "KL_STAMPS_DRAG_CHILD"));
}

} // namespace
