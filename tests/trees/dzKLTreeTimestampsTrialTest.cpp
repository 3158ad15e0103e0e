// Time stamps tried as a new user would, in real windows on an X display
// driven with the mouse and keyboard (xdotool): two late entries in a row,
// the edit dialog, the list grouped with its tool bar and a comment edited
// in place. Pictures of each step go to build/screenshots.
#include "TimestampsFixture.h"
#include "support/XvfbChild.h"

#include "trees/FormEditTime.h"
#include "trees/FormNachtrag.h"
#include "trees/dzKLTreeTimestampsExt.h"

#include "timing/KLEngineHooks.h"
#include "timing/KLTimestampDialogs.h"

#include "controls/dzDateTimeEdit.h"
#include "controls/KLFuncsWindows.h"
#include "controls/dzKLMemo.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

using namespace kl;
using namespace kl::test;

namespace {

// Drives real windows from inside the process that owns them: xdotool runs as a separate process,
// its clicks and keys come back through the X server, and the event loop has to keep turning for
// the widgets to receive them. Modal dialogs are operated from ModalFormResponder lambdas, and
// results are checked against the database through Rows as well as on the widgets.
class TimestampsTrialTest : public TimestampsTest {
public:
    QString Xdotool;
    QStringList Shots;

    void SetUp() override
    {
        TimestampsTest::SetUp();
        // A fatal assertion or skip in the base SetUp only returns from that function, so it has
        // to be asked for here before Load relies on the fixture.
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(Load());
        // Borrowed pointer: PL keeps ownership, so TearDown clears the global before the base
        // fixture is taken down.
        GlobalProjectList = PL.get();
        InstallNachtragDialog();
        InstallEditTimeDialog();
    }
    void TearDown() override
    {
        ShowNachtragHook = nullptr;
        GlobalProjectList = nullptr;
        TimestampsTest::TearDown();
    }
    // Runs xdotool with Args while the program goes on taking events.
    void X(const QStringList& Args)
    {
        QProcess P;
        P.start(Xdotool, Args);
        // ASSERT macros need a void function and leave only that function. After a failure here
        // the caller carries on with its next step.
        ASSERT_TRUE(P.waitForStarted(5000));
        // Waits by processing events. A blocking waitForFinished would leave the windows unable to
        // react while xdotool is sending input.
        ASSERT_TRUE(QTest::qWaitFor([&] { return P.state() == QProcess::NotRunning; }, 15000));
        // The end of xdotool only means the input was sent, so the windows get a little longer to
        // handle it.
        QTest::qWait(150);
    }
    void Click(QWidget* W)
    {
        // xdotool's mousemove takes screen coordinates, hence the mapping from the widget's own.
        // Move and click go in one call, so the button is pressed at that point.
        const QPoint C = W->mapToGlobal(W->rect().center());
        X({QStringLiteral("mousemove"), QString::number(C.x()), QString::number(C.y()), QStringLiteral("click"),
           QStringLiteral("1")});
    }
    // Clicks into the field, replaces its text by typing (a time field takes
    // the digits and puts the colon in itself).
    void TypeInto(QWidget* W, const QString& Text)
    {
        Click(W);
        // Selecting everything first makes the typed text replace the old content instead of
        // adding to it.
        X({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        X({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), Text});
    }
    void Shot(QWidget* W, const QString& Name)
    {
        const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
        QDir().mkpath(Dir);
        const QString File = QDir(Dir).absoluteFilePath(Name + QStringLiteral(".png"));
        QTest::qWait(200);
        // grab renders the widget itself rather than copying the screen, so windows lying over it
        // don't appear in the picture.
        EXPECT_TRUE(W->grab().save(File)) << File.toStdString();
        Shots << File;
    }
    struct TRow { TDateTime From, Till; int Minutes; QString Comment; };
    // Reads the stored rows, not what a list displays. Cancelled stamps are left out, and the
    // order by start time lets the test address 08:00 as row 0 and 09:30 as row 1.
    std::vector<TRow> Rows(const QString& Project)
    {
        std::vector<TRow> R;
        auto D = OpenSQL(QStringLiteral("select fromtime, tilltime, minutesneeded, comment from times where project_nr = ? "
                                        "and storniert is null order by fromtime"),
                         false, Conn.get(), {Project});
        for (; !D->Eof(); D->Next())
            R.push_back({D->Fields(0)->AsDateTime(), D->Fields(1)->AsDateTime(), D->Fields(2)->AsInteger(),
                         D->Fields(3)->AsString()});
        return R;
    }
};

} // namespace

// Run only as the child of TimestampsUnderX.
TEST_P(TimestampsTrialTest, AsANewUserChild)
{
    // Both conditions are needed: on an ordinary X desktop without the variable, the test would
    // otherwise take over the user's mouse and keyboard.
    if (QGuiApplication::platformName() != QStringLiteral("xcb") || !qEnvironmentVariableIsSet("KL_TIMESTAMPS_TRIAL_CHILD"))
        GTEST_SKIP() << "runs as the child of TimestampsUnderX.AsANewUser";
    Xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(Xdotool.isEmpty());
    // This stamp belongs to another project and user. With the two Beta entries made below it
    // gives the three stamps expected in the grouped list.
    AddStamp(Gamma, Other, 15, 7, 0, 30, QStringLiteral("Abstimmung"));

    // 1. Two late entries in a row for Beta on 15 June: 08:00-09:30, then
    // from where that ended to 11:00.
    QString FromAfterFirst, FromAfterSecond;
    // Starts at a value no count can have, so the later check fails if the responder never ran.
    int Listed = -1;
    // Captures locals by reference, so it must not stay installed beyond this test body. The
    // object name is checked before the static_cast; other dialogs are cancelled.
    ModalFormResponder = [&](QDialog& D) {
        if (D.objectName() != QStringLiteral("frmNachtrag"))
            return int(mrCancel);
        auto& F = static_cast<TfrmNachtrag&>(D);
        F.move(0, 0);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&F, 30000));
        QTest::qWait(300);
        TypeInto(F.edTimeFrom, QStringLiteral("0800"));
        TypeInto(F.edTimeTill, QStringLiteral("0930"));
        TypeInto(F.memMultiComment, QStringLiteral("Konzept"));
        Shot(&F, QStringLiteral("TimestampsTrial1-FirstLateEntry"));
        Click(F.btnSave);
        // Saving leaves the dialog open and moves the start to the previous end. That is why the
        // second entry types only its end: 09:30 to 11:00, again 90 minutes.
        FromAfterFirst = F.edTimeFrom->text();
        TypeInto(F.edTimeTill, QStringLiteral("1100"));
        TypeInto(F.memMultiComment, QStringLiteral("Umsetzung"));
        Click(F.btnSave);
        FromAfterSecond = F.edTimeFrom->text();
        Listed = F.vtvTimes->Count();
        Shot(&F, QStringLiteral("TimestampsTrial2-SecondLateEntry"));
        X({QStringLiteral("key"), QStringLiteral("Escape")});
        QTest::qWaitFor([&] { return !F.isVisible(); }, 3000);
        // Fallback if Escape didn't close the dialog within three seconds, so that it is closed
        // before its result is returned.
        if (F.isVisible())
            F.reject();
        return F.result();
    };
    ShowNachtrag(nullptr, {}, Beta, {}, EncodeDate(2026, 6, 15));
    EXPECT_EQ(FromAfterFirst, QStringLiteral("09:30")) << "the second entry starts where the first ended";
    EXPECT_EQ(FromAfterSecond, QStringLiteral("11:00"));
    EXPECT_EQ(Listed, 2);
    std::vector<TRow> R = Rows(Beta);
    ASSERT_EQ(R.size(), 2u);
    EXPECT_EQ(R[0].From, EncodeDateTime(2026, 6, 15, 8, 0, 0, 0));
    EXPECT_EQ(R[0].Minutes, 90);
    EXPECT_EQ(R[0].Comment, QStringLiteral("Konzept"));
    EXPECT_EQ(R[1].From, EncodeDateTime(2026, 6, 15, 9, 30, 0, 0));
    EXPECT_EQ(R[1].Till, EncodeDateTime(2026, 6, 15, 11, 0, 0, 0));
    EXPECT_EQ(R[1].Minutes, 90);
    EXPECT_EQ(ProjectTotal(Beta), 180);
    EXPECT_EQ(UserTotal(Beta), 180);

    // 2. The list as the time-stamp window shows it: grouped by project and
    // user, with its tool bar.
    QWidget Window;
    Window.setWindowTitle(QStringLiteral("Zeitstempel"));
    auto* Layout = new QVBoxLayout(&Window);
    auto* Bar = new QToolBar(&Window);
    auto* List = new TdzKLTreeTimestampsExt(&Window);
    Layout->addWidget(Bar);
    Layout->addWidget(List);
    List->SetToolbar(Bar);
    List->SetDisplayDataWithoutMaster(true);
    List->SetColumnsAvailable((1u << kltsFrom) | (1u << kltsMinutes) | (1u << kltsUsername) | (1u << kltsComment)
                              | (1u << kltsTimestampState));
    List->GroupByUser = true;
    List->SetGroupBy(klgbtsProject);
    List->SetFilterDate(klfdDateAll);
    List->CreateHeader();
    List->CreatePopupmenu();
    List->CreateToolbar();
    Window.resize(1100, 450);
    Window.move(0, 0);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window, 30000));
    ASSERT_TRUE(List->Read(QString()));
    // Rows under a collapsed group have no visual rectangle, and step 4 needs one to click on.
    List->expandAll();
    ASSERT_EQ(List->Count(), 3);
    QString SecondNr;
    // Finds the stamp by its comment and keeps its key, as a key stays usable when the list is
    // read again and a QModelIndex may not.
    List->ForEachNode([&](const QModelIndex& I) {
        const TTimestampRec* T = List->Rec(I);
        if (T->nodetype == nttsTimestamp && T->nodecomment == QStringLiteral("Umsetzung"))
            SecondNr = T->times_nr;
    });
    ASSERT_FALSE(SecondNr.isEmpty());
    Shot(&Window, QStringLiteral("TimestampsTrial3-ListGrouped"));

    // 3. The edit dialog for the second entry, from the tool bar: the
    // comment is changed there.
    bool EditShown = false;
    // The click on the tool button is handled while Click is still waiting, so this responder can
    // run nested inside that wait, with its own xdotool calls within it.
    ModalFormResponder = [&](QDialog& D) {
        if (D.objectName() != QStringLiteral("frmEditTime"))
            return int(mrCancel);
        EditShown = true;
        auto& F = static_cast<TfrmEditTime&>(D);
        F.move(0, 0);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&F, 30000));
        QTest::qWait(300);
        TypeInto(F.memComment, QStringLiteral("Umsetzung und Test"));
        Shot(&F, QStringLiteral("TimestampsTrial4-EditDialog"));
        Click(F.btnOk);
        QTest::qWaitFor([&] { return !F.isVisible(); }, 3000);
        return F.result();
    };
    List->SetSelectedTimes_Nr(SecondNr);
    TToolButton* Edit = FindToolbarButton(Bar, pmctsEdit);
    ASSERT_TRUE(Edit && Edit->isEnabled());
    Click(Edit);
    ASSERT_TRUE(QTest::qWaitFor([&] { return EditShown; }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(Rows(Beta).at(1).Comment, QStringLiteral("Umsetzung und Test"));
    ModalFormResponder = nullptr;

    // 4. The first entry's comment edited in place: its row, F2, typing, Enter.
    QString FirstNr;
    List->ForEachNode([&](const QModelIndex& I) {
        const TTimestampRec* T = List->Rec(I);
        if (T->nodetype == nttsTimestamp && T->nodecomment == QStringLiteral("Konzept"))
            FirstNr = T->times_nr;
    });
    ASSERT_FALSE(FirstNr.isEmpty());
    const QModelIndex Node = List->FindNode(FirstNr);
    // visualRect is relative to the viewport, so the viewport does the mapping; the list widget's
    // own origin would be off by the header.
    const QRect Cell = List->visualRect(Node.siblingAtColumn(1));
    const QPoint At = List->viewport()->mapToGlobal(Cell.center());
    X({QStringLiteral("mousemove"), QString::number(At.x()), QString::number(At.y()), QStringLiteral("click"),
       QStringLiteral("1")});
    // Confirms that the click hit the intended row before F2 starts editing.
    EXPECT_EQ(List->SelectedTimes_Nr(), FirstNr);
    X({QStringLiteral("key"), QStringLiteral("F2")});
    X({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    X({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("Konzept neu gefasst")});
    Shot(&Window, QStringLiteral("TimestampsTrial5-CommentInPlace"));
    X({QStringLiteral("key"), QStringLiteral("Return")});
    QTest::qWait(300);
    EXPECT_EQ(Rows(Beta).at(0).Comment, QStringLiteral("Konzept neu gefasst"));
    List->Read(FirstNr);
    List->expandAll();
    Shot(&Window, QStringLiteral("TimestampsTrial6-ListAfterwards"));
    // Changing comments must leave the times alone: still 90 + 90 minutes.
    EXPECT_EQ(ProjectTotal(Beta), 180);
    ExpectTotalsSettled();
    // Any message dialog the fixture recorded along the way counts as a failure, reported with its
    // text.
    for (const auto& D : Dialogs)
        ADD_FAILURE() << D.Instruction.toStdString() << ": " << D.Content.toStdString();
    // The parent test looks for this "screenshots:" marker in the child's output, so both must
    // keep the same wording.
    std::printf("screenshots: %s\n", Shots.join(QStringLiteral(" ")).toUtf8().constData());
}

KL_INSTANTIATE_DB_TESTS(TimestampsTrialTest);

namespace {

TEST(TimestampsUnderX, AsANewUser)
{
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    if (const QString Why = kl::test::XvfbChildMissing({QStringLiteral("xdotool")}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    // The test name, including its SQLite instance, and the variable must match the child test
    // above.
    const kl::test::TXvfbChildRun R = kl::test::RunTestOnXvfb(QStringLiteral("Db/TimestampsTrialTest.AsANewUserChild/SQLite"), "KL_TIMESTAMPS_TRIAL_CHILD", 180000);
    kl::test::ExpectXvfbChildPassed(R);
    // Takes what follows the marker up to the line end: "screenshots: a.png b.png" gives " a.png
    // b.png". Without the marker it prints an empty line.
    std::printf("%s\n", R.Output.section(QStringLiteral("screenshots:"), 1, 1).section(u'\n', 0, 0).toUtf8().constData());
}

} // namespace
