// The late-entry dialog: entries one after another, the hours mode, the
// day steps by week, and the checks before it opens.
#include "TreesFixture.h"

#include "trees/FormNachtrag.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeTimestampsExt.h"

#include "timing/KLTimestampDialogs.h"

#include "base/dzDateTime.h"
#include "controls/dzDateTimeEdit.h"
#include "controls/dzKLMemo.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

using namespace kl;
using namespace kl::test;

namespace {

// Key of the right that ChecksBeforeTheDialogOpens grants by hand. UserRights takes it as a "key="
// entry, so the equals sign is appended there and is not part of this constant.
const char* const RightLateEntry = "{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}";

class NachtragDialogTest : public TreesTest {
public:
    QString Prj;

    // Loads the list after the project exists, then publishes it and installs the dialog hook.
    // Tests start with Answer at mrOk and change it before a step that needs another reply.
    void SetUp() override
    {
        TreesTest::SetUp();
        // A fatal failure or a skip in the base SetUp returns from that function only, so without
        // this check the lines below would run on a half-built fixture.
        if (HasFatalFailure() || IsSkipped())
            return;
        Prj = MakeProject({.Name = QStringLiteral("Alpha")});
        ASSERT_TRUE(Load());
        // A plain pointer into the list that PL owns. TearDown has to clear it before the base
        // class takes the fixture down, or it could outlive the list.
        GlobalProjectList = PL.get();
        InstallNachtragDialog();
        Answer = mrOk;
    }
    void TearDown() override
    {
        ShowNachtragHook = nullptr;
        GlobalProjectList = nullptr;
        TreesTest::TearDown();
    }
    static QString ScreenshotPath(const QString& Name)
    {
        // The platform name is part of the file name, so an offscreen run and an xcb run keep
        // separate pictures instead of overwriting each other.
        const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
        QDir().mkpath(Dir);
        return QDir(Dir).filePath(Name + QStringLiteral("-") + QGuiApplication::platformName() + QStringLiteral(".png"));
    }
    // Both times go in first and UpdateControls runs once afterwards, so the button states a test
    // reads next belong to the complete pair and not to a half-changed one.
    static void SetTimes(TfrmNachtrag& F, int h1, int n1, int h2, int n2)
    {
        F.edTimeFrom->SetTime(EncodeTime(h1, n1, 0, 0));
        F.edTimeTill->SetTime(EncodeTime(h2, n2, 0, 0));
        F.UpdateControls();
    }
    struct TStampRow { TDateTime From, Till; int Minutes; };
    // Reads the stamps straight from the table, past the dialog and the project list, for
    // whichever user they belong to. Till time is the second sort key: of two stamps that start at
    // 08:00, the one ending at 10:00 comes before the one ending at 10:25.
    std::vector<TStampRow> StampRows()
    {
        std::vector<TStampRow> R;
        auto D = OpenSQL(QStringLiteral("select fromtime, tilltime, minutesneeded from times where project_nr = ? order by fromtime, tilltime"),
                         false, Conn.get(), {Prj});
        for (; !D->Eof(); D->Next())
            R.push_back({D->Fields(0)->AsDateTime(), D->Fields(1)->AsDateTime(), D->Fields(2)->AsInteger()});
        return R;
    }
};

} // namespace

TEST_P(NachtragDialogTest, EntriesOneAfterAnotherStartWhereTheLastEnded)
{
    QString Screenshot;
    bool StayedOpen = false, Closed = false;
    int Listed = -1;
    QString Duration, HoursTill;
    // The responder plays the user while ShowNachtrag runs, and its return value serves as the
    // dialog's result. It returns a value, so the ASSERT macros, which need a void function,
    // cannot be used in it; results go into the locals above and are asserted after the call.
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TfrmNachtrag&>(D);
        EXPECT_EQ(F.cbProject->project_nr(), Prj);
        EXPECT_EQ(F.cbUser->user_nr(), User);
        EXPECT_EQ(F.ItemDate(), EncodeDate(2026, 6, 10));
        EXPECT_FALSE(F.btnSave->isEnabled()) << "no till time yet";

        SetTimes(F, 8, 0, 10, 0);
        // 08:00 to 10:00 must read "2h"; the text is kept here because the save below starts a new
        // entry.
        Duration = F.edMultiHours->text();
        EXPECT_TRUE(F.btnSave->isEnabled());
        F.btnSave->click();
        // The next entry starts where this one ended.
        EXPECT_EQ(F.edTimeFrom->text(), QStringLiteral("10:00"));
        EXPECT_TRUE(F.edTimeTill->text().isEmpty());
        F.edTimeTill->SetTime(EncodeTime(11, 30, 0, 0));
        F.UpdateControls();
        F.btnSave->click();
        // Two saves so far, 08:00-10:00 and 10:00-11:30, so the list must show 2.
        Listed = F.vtvTimes->Count();

        // Equal times: nothing saved, no message, the dialog stays open.
        SetTimes(F, 12, 0, 12, 0);
        F.btnSaveAndClose->click();
        StayedOpen = F.isVisible();

        // Hours mode from 08:00: "2:25".
        F.findChild<QRadioButton*>(QStringLiteral("rgArt1"))->click();
        // Switching to hours mode drops the 12:00 typed before and starts at 08:00. The till time
        // then follows from the duration: 2:25 is 145 minutes, which gives 10:25. Setting the text
        // is enough, no UpdateControls call is needed.
        EXPECT_EQ(F.edTimeFrom->text(), QStringLiteral("08:00"));
        F.edMultiStunden->setText(QStringLiteral("2:25"));
        HoursTill = F.edTimeTill->text();
        F.memMultiComment->setPlainText(QStringLiteral("Nacharbeit"));
        Screenshot = ScreenshotPath(QStringLiteral("nachtrag"));
        F.grab().save(Screenshot);
        // Closing with a complete entry asks; Yes saves it.
        EXPECT_TRUE(Dialogs.empty());
        // Set just before the close, because the question appears inside reject() and is answered
        // from this value.
        Answer = mrYes;
        F.reject();
        Closed = !F.isVisible();
        return F.result();
    };
    ASSERT_TRUE(ShowNachtrag(nullptr, {}, Prj, {}, EncodeDate(2026, 6, 10)));
    EXPECT_TRUE(Closed);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Wollen Sie den aktuellen Nachtrag noch speichern?"));
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Änderungen speichern"));
    Dialogs.clear();
    EXPECT_EQ(Duration, QStringLiteral("2h"));
    EXPECT_EQ(Listed, 2);
    EXPECT_TRUE(StayedOpen);
    EXPECT_EQ(HoursTill, QStringLiteral("10:25"));
    for (const auto& D : Dialogs)
        ADD_FAILURE() << D.Instruction.toStdString() << ": " << D.Content.toStdString();
    const auto Rows = StampRows();
    // Three rows for four attempts: the entry from 12:00 to 12:00 left nothing behind.
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Rows[0].From, EncodeDateTime(2026, 6, 10, 8, 0, 0, 0));
    EXPECT_EQ(Rows[0].Minutes, 120);
    // The entry saved last sits in the middle, since it shares its 08:00 start with the first one
    // and ends later.
    EXPECT_EQ(Rows[1].Till, EncodeDateTime(2026, 6, 10, 10, 25, 0, 0));
    EXPECT_EQ(Rows[1].Minutes, 145);
    EXPECT_EQ(Rows[2].From, EncodeDateTime(2026, 6, 10, 10, 0, 0, 0));
    EXPECT_EQ(Rows[2].Minutes, 90);
    // The stamps overlap between 08:00 and 10:25, yet each counts in full: 120 + 90 + 145 = 355
    // minutes for the project and for the user.
    EXPECT_EQ(ProjectTotal(Prj), 120 + 90 + 145);
    EXPECT_EQ(UserTotal(Prj), 120 + 90 + 145);
    ExpectTotalsMatchStamps();
    EXPECT_FALSE(Screenshot.isEmpty());
}

TEST_P(NachtragDialogTest, OpenedWithTheRunningProjectItListsItsStampsAtOnce)
{
    // Today 06:00-07:00 on Alpha, and Alpha runs since 07:30.
    ASSERT_TRUE(P(Prj)->Nachtrag(DateOf(Clock), EncodeTime(6, 0, 0, 0), EncodeTime(7, 0, 0, 0), {}, User, false, kltssAccountNormal));
    // The clock is moved in two steps, 07:30 for the start and 08:00 for opening the dialog.
    // DateOf drops the old time each time, so the second step gives 08:00 and not 15:30.
    Clock = DateOf(Clock) + EncodeTime(7, 30, 0, 0);
    SetActiveProject(Prj);
    Clock = DateOf(Clock) + EncodeTime(8, 0, 0, 0);
    // With -1 a responder that never ran can be told from a list that was read and found empty.
    int AtOnce = -1, AfterTakeOver = -1;
    QString Project;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TfrmNachtrag&>(D);
        Project = F.cbProject->project_nr();
        AtOnce = F.vtvTimes->Count();
        // The running project is already the chosen one, so taking it over must neither empty the
        // list nor add to it.
        F.btnUseRunningProject->click();
        AfterTakeOver = F.vtvTimes->Count();
        return int(mrCancel);
    };
    // As the main window's late-entry command opens it: the running project, its client, the user.
    ASSERT_TRUE(ShowNachtrag(nullptr, P(Prj)->Client_Nr(), Prj, User, 0));
    EXPECT_EQ(Project, Prj);
    // A lower bound, because the 06:00 stamp must be there while the test leaves open whether the
    // running one is listed too.
    EXPECT_GE(AtOnce, 1);
    EXPECT_EQ(AfterTakeOver, AtOnce);
}

TEST_P(NachtragDialogTest, WeekModeStepsOverWeeksAndYears)
{
    struct Case { const char* Name; TDateTime Day; int Delta; TDateTime Expected; };
    // 13 June 2026 is a Saturday, so the first three rows walk over one weekend in both
    // directions. 3 January 2027 is the Sunday that ends ISO week 53 of 2026, and the next day
    // opens week 1 of 2027; counting weeks within one year would go wrong there.
    const Case Cases[] = {
        {"Saturday to Sunday", EncodeDate(2026, 6, 13), 1, EncodeDate(2026, 6, 14)},
        {"Sunday to Monday of the next week", EncodeDate(2026, 6, 14), 1, EncodeDate(2026, 6, 15)},
        {"Monday back to Sunday", EncodeDate(2026, 6, 15), -1, EncodeDate(2026, 6, 14)},
        {"after the last week of the year", EncodeDate(2027, 1, 3), 1, EncodeDate(2027, 1, 4)},
    };
    std::vector<TDateTime> Got;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TfrmNachtrag&>(D);
        F.findChild<QRadioButton*>(QStringLiteral("rgErfassung1"))->click();
        EXPECT_TRUE(F.paMultiKW->isVisible());
        EXPECT_FALSE(F.paMultiDatum->isVisible());
        for (const Case& C : Cases) {
            // The day is set afresh for each row, so a wrong step in one case does not shift the
            // ones after it.
            F.SetItemDate(C.Day);
            (C.Delta > 0 ? F.btnKWTagWeiter : F.btnKWTagZurueck)->click();
            Got.push_back(F.ItemDate());
        }
        return int(mrOk);
    };
    ASSERT_TRUE(ShowNachtrag(nullptr, {}, Prj, {}, EncodeDate(2026, 6, 10)));
    // Stops here if a step is missing, since the loop below reads both arrays with the same index.
    ASSERT_EQ(Got.size(), std::size(Cases));
    for (size_t i = 0; i < Got.size(); ++i)
        EXPECT_EQ(Got[i], Cases[i].Expected) << Cases[i].Name;
}

// A day that does not exist is refused where it is typed: the previous
// day that comes back is marked and not taken, nothing is saved until a
// real day is typed, and that day is booked.
TEST_P(NachtragDialogTest, ADayThatDoesNotExistIsRefusedAndNothingIsBooked)
{
    // The start values are the failing outcomes, so the test cannot pass if the responder is not
    // run.
    bool EnabledWithBadDay = true, SavedWithBadDay = true, Refused = false;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TfrmNachtrag&>(D);
        // Typed keys and focus changes need an active window. Both waits end as soon as the
        // condition holds, with 3000 ms as the limit.
        auto Focus = [&F](QWidget* W) {
            F.activateWindow();
            QTest::qWaitForWindowActive(&F, 3000);
            W->setFocus(Qt::MouseFocusReason);
            QTest::qWaitFor([W] { return W->hasFocus(); }, 3000);
        };
        // Replaces the whole text as a user would and then moves to the from time, so the field is
        // left each time. With Enter false, leaving the field is the only thing that makes the
        // dialog take the day.
        auto TypeDay = [&](const QString& Day, bool Enter) {
            Focus(F.edItemDate);
            F.edItemDate->selectAll();
            QTest::keyClick(F.edItemDate, Qt::Key_Delete);
            QTest::keyClicks(F.edItemDate, Day);
            if (Enter)
                QTest::keyClick(F.edItemDate, Qt::Key_Return);
            Focus(F.edTimeFrom);
        };
        // A valid pair of 90 minutes, so the day is the one thing that can block saving below.
        SetTimes(F, 8, 0, 9, 30);
        EXPECT_TRUE(F.btnSave->isEnabled());
        TypeDay(QStringLiteral("31.02.2026"), true);
        Refused = F.edItemDate->HasUnreadableText();
        EnabledWithBadDay = F.btnSave->isEnabled() || F.btnSaveAndClose->isEnabled();
        // Calls Save directly, past the disabled buttons. It must refuse by itself, and this call
        // is the source of the single message checked at the end.
        SavedWithBadDay = F.Save();
        TypeDay(QStringLiteral("27.02.2026"), false);
        EXPECT_TRUE(F.btnSave->isEnabled());
        F.btnSaveAndClose->click();
        return F.result();
    };
    ASSERT_TRUE(ShowNachtrag(nullptr, {}, Prj, {}, EncodeDate(2026, 6, 10)));
    EXPECT_TRUE(Refused);
    EXPECT_FALSE(EnabledWithBadDay);
    EXPECT_FALSE(SavedWithBadDay);
    ASSERT_EQ(Dialogs.size(), 1u) << "the attempt to save says why";
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Sie haben kein gültiges Datum eingegeben!"));
    const auto Rows = StampRows();
    ASSERT_EQ(Rows.size(), 1u);
    // The booked day is the one typed last, neither the refused one nor 10 June, with which the
    // dialog was opened.
    EXPECT_EQ(Rows[0].From, EncodeDateTime(2026, 2, 27, 8, 0, 0, 0));
    EXPECT_EQ(Rows[0].Minutes, 90);
    ExpectTotalsMatchStamps();
}

TEST_P(NachtragDialogTest, ChecksBeforeTheDialogOpens)
{
    const QString NotMine = MakeProject({.Name = QStringLiteral("Fremd"), .Assigned = false});
    const QString Done = MakeProject({.Name = QStringLiteral("Fertig"), .State = psFinished});
    int Opened = 0;
    ModalFormResponder = [&](QDialog&) {
        ++Opened;
        return int(mrOk);
    };
    // Starts without admin status and without a single right, so the right added below is the only
    // thing that changes between the first two calls.
    CurrentUserIsAdmin = false;
    UserRights.Clear();
    EXPECT_FALSE(ShowNachtrag(nullptr, {}, Prj, User, 0)) << "without the right";
    UserRights.Add(QLatin1String(RightLateEntry) + QLatin1Char('='));
    EXPECT_FALSE(ShowNachtrag(nullptr, {}, NotMine, User, 0));
    // One message after two refusals: the missing right is refused silently, the project that is
    // not assigned is refused with a notice.
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Nachtrag"));
    Answer = mrNo;
    EXPECT_FALSE(ShowNachtrag(nullptr, {}, Done, User, 0));
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_EQ(Dialogs[1].DontShowKey, QStringLiteral("{81EEC8BA-7C2E-462B-A51B-4D77604C9997}"));
    EXPECT_EQ(Opened, 0);
    // The same call as before with the other answer. It opens the dialog, so a finished project is
    // a question and not a ban.
    Answer = mrYes;
    EXPECT_TRUE(ShowNachtrag(nullptr, {}, Done, User, 0));
    EXPECT_EQ(Opened, 1);
}

TEST_P(NachtragDialogTest, TheListsNewCommandEntersForTheFocusedEntry)
{
    // The rows are written by SQL, so the sums have to be kept by hand: 60 minutes in the stamp,
    // in the user's project row and in the project. If one were left out, the comparison of totals
    // at the end would fail from the start.
    Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) values (?, ?, ?, 60, 1, 0)"),
         {NewGUIDString(), Prj, Other});
    const QString Theirs = NewGUIDString();
    Exec(QStringLiteral("insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, minutesneeded, itemdate, state, manualentry) values (?, ?, ?, ")
             + SQLDateTime(EncodeDateTime(2026, 6, 12, 8, 0, 0, 0)) + QStringLiteral(", ") + SQLDateTime(EncodeDateTime(2026, 6, 12, 9, 0, 0, 0))
             + QStringLiteral(", 60, ") + SQLDateTime(EncodeDate(2026, 6, 12)) + QStringLiteral(", 0, 0)"),
         {Theirs, Other, Prj});
    Exec(QStringLiteral("update projects set minutesneeded = 60 where project_nr = ?"), {Prj});
    TdzKLTreeTimestampsExt T;
    T.SetDisplayDataWithoutMaster(true);
    // The stamp lies on a fixed day in June 2026, so the list has to read without a date limit to
    // find it.
    T.SetFilterDate(klfdDateAll);
    ASSERT_TRUE(T.Read(QString()));
    T.SetSelectedTimes_Nr(Theirs);
    ASSERT_TRUE(T.CheckEnabled(pmctsNew, QString()));
    QString ProjectShown, UserShown;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TfrmNachtrag&>(D);
        ProjectShown = F.cbProject->project_nr();
        UserShown = F.cbUser->user_nr();
        SetTimes(F, 10, 0, 10, 30);
        F.btnSaveAndClose->click();
        return F.result();
    };
    T.ExecutePopupmenuCommand(pmctsNew, QString());
    EXPECT_EQ(ProjectShown, Prj);
    EXPECT_EQ(UserShown, Other);
    EXPECT_EQ(T.Count(), 2) << "read again after the entry";
    // 60 minutes from before plus the new half hour from 10:00 to 10:30. The entry went to the
    // user of the focused stamp.
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from userprojects where project_nr = ? and user_nr = ?"), {Prj, Other}), 90);
    ExpectTotalsMatchStamps();
}

// The TEST_P bodies above run only through this instantiation.
KL_INSTANTIATE_DB_TESTS(NachtragDialogTest);
