// The time-stamp edit dialog: edits of closed stamps with the totals
// checked against a rebuild, what each right leaves editable, the running
// stamp's start, and the list's edit command that opens the dialog.
#include "TreesFixture.h"

#include "trees/FormEditTime.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeTimestampsExt.h"

#include "timing/KLEngineHooks.h"
#include "timing/KLTimestampOps.h"

#include "base/dzDateTime.h"
#include "controls/dzDateTimeEdit.h"
#include "controls/dzKLMemo.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

using namespace kl;
using namespace kl::test;

namespace {

// Drives the edit dialog without a user: each test writes or starts a stamp, sets
// ModalFormResponder to a function that fills the form and presses Ok, then calls ShowEditTime or
// the list command and reads the result back from the database. Minutes are kept three times, in
// the stamp, in the project and in the user's row of the project, so the tests compare all of them
// and end with a rebuild that must change nothing. Rights, system settings and the responder are
// shared state, to be set before the dialog opens.
const char* const FormEditTimeRightEdit = "{C0065FAC-336C-4BC3-B332-0142E7CA2825}";
const char* const FormEditTimeRightCommentOnly = "{B2494F86-DA10-4332-8075-4BDAE0FB89C0}";
const char* const FormEditTimeRightChangeOthers = "{EC8B5999-0B3F-4977-A0D3-775F32B126EF}";

// Two projects, Alpha and Beta, in which both User and Other can record, with helpers that write
// stamps and read the totals. The dialog hook and the project list pointer are global, so SetUp
// and TearDown have to stay in step.
class EditTimeTest : public TreesTest {
public:
    QString Alpha, Beta;

    void SetUp() override
    {
        TreesTest::SetUp();
        // A fatal failure or a skip in the base class only leaves the base SetUp; without this
        // check the lines below would run on a fixture that is not ready.
        if (HasFatalFailure() || IsSkipped())
            return;
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        Beta = MakeProject({.Name = QStringLiteral("Beta")});
        // AddStamp raises the per-user total with an update, and an update only reaches rows that
        // exist. These rows give Other's minutes a place in both projects.
        for (const QString& P : {Alpha, Beta})
            Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) values (?, ?, ?, 0, 1, 0)"),
                 {NewGUIDString(), P, Other});
        ASSERT_TRUE(Load());
        GlobalProjectList = PL.get();
        InstallEditTimeDialog();
        Answer = mrOk;
    }
    void TearDown() override
    {
        // GlobalProjectList is a plain pointer into PL, so it is cleared before the base class
        // takes its own state down. The late-entry range is reset here as well, because a test
        // that stops halfway would otherwise hand it on to the next one.
        ShowEditTimeHook = nullptr;
        GlobalProjectList = nullptr;
        UserRights.Clear();
        SysConfiguration.ManualEntryRangeActive = false;
        SysConfiguration.ManualEntryRange = 0;
        TreesTest::TearDown();
    }
    // Writes a closed stamp straight into the tables and raises both stored totals by the same
    // minutes, so they agree before the dialog starts. From 08:00 with 30 minutes gives an end of
    // 08:30 and adds 30 to the project and to the user's row. The dates stand in the SQL text and
    // the other values are bound, so the list of values must follow the order of the question
    // marks. Mode 4 serves as a marker: tests look whether a save turned it to 0 or left it.
    QString AddStamp(const QString& Project, const QString& Who, TDateTime From, int Minutes)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, minutesneeded, itemdate, state, manualentry, fulltimestampmode) values (?, ?, ?, ")
                 + SQLDateTime(From) + QStringLiteral(", ") + SQLDateTime(AddMinutes(Minutes, From)) + QStringLiteral(", ?, ")
                 + SQLDateTime(DateOf(From)) + QStringLiteral(", 0, 0, 4)"),
             {Nr, Who, Project, Minutes});
        Exec(QStringLiteral("update projects set minutesneeded = minutesneeded + ? where project_nr = ?"), {Minutes, Project});
        Exec(QStringLiteral("update userprojects set minutesneeded = minutesneeded + ? where project_nr = ? and user_nr = ?"), {Minutes, Project, Who});
        return Nr;
    }
    // Without a user this is the project's total, with one the total of that user's row in the
    // project.
    int Total(const QString& Project, const QString& Who = {})
    {
        return Who.isEmpty() ? ProjectTotal(Project)
                             : Int(QStringLiteral("select minutesneeded from userprojects where project_nr = ? and user_nr = ?"), {Project, Who});
    }
    QVariant Col(const QString& Nr, const char* Column)
    {
        // A column name cannot be bound as a parameter, so it is put into the statement; callers
        // pass fixed names.
        return Value(QStringLiteral("select %1 from times where times_nr = ?").arg(QLatin1String(Column)), {Nr});
    }
    // Replaces the rights instead of adding to them, so the cases of one loop do not inherit from
    // each other. The administrator flag goes too, since administrator cases run earlier in the
    // same loop.
    void Grant(std::initializer_list<const char*> Rights)
    {
        CurrentUserIsAdmin = false;
        UserRights.Clear();
        for (const char* R : Rights)
            UserRights.Add(QLatin1String(R) + QLatin1Char('='));
    }
    // Both totals equal the stamps and a rebuild changes nothing.
    void ExpectRebuildAgrees()
    {
        ExpectTotalsMatchStamps();
        for (const QString& P : {Alpha, Beta}) {
            // Taken before the rebuild. A total the dialog had booked wrongly would be put right
            // by RecalcProjectMinutes and show up as a difference below.
            const int Before = Total(P), BeforeUser = Total(P, User), BeforeOther = Total(P, Other);
            EXPECT_TRUE(RecalcProjectMinutes(P));
            EXPECT_EQ(Total(P), Before);
            EXPECT_EQ(Total(P, User), BeforeUser);
            EXPECT_EQ(Total(P, Other), BeforeOther);
        }
    }
    // Changed is called by hand after the time is set, so the form has taken in the new value
    // before a test reads the sum or the Ok button. A start time set just before is covered by the
    // same call.
    static void SetTill(TfrmEditTime& F, int h, int n)
    {
        F.edZeitBis->SetTime(EncodeTime(h, n, 0, 0));
        F.Changed();
    }
};

} // namespace

TEST_P(EditTimeTest, EditsOfClosedStampsKeepTheTotals)
{
    struct Case {
        const char* Name;
        QString Who;
        std::function<void()> Rights;
        std::function<void(TfrmEditTime&)> Edit;
        // Expected both as the answer of ShowEditTime and as the state of the Ok button before the
        // click.
        bool Saved;
        int Minutes;             // the stamp's minutes afterwards
        QString Project;         // its project afterwards
        // Counted from the totals after AddStamp, not from zero. "Moved and lengthened" takes the
        // old 30 minutes off Alpha (-30) and gives Beta the new 45 (+45).
        int AlphaDelta, BetaDelta;
    };
    const auto Admin = [this] { CurrentUserIsAdmin = true; UserRights.Clear(); };
    const Case Cases[] = {
        {"30 to 45 minutes", User, Admin, [](TfrmEditTime& F) { SetTill(F, 8, 45); }, true, 45, Alpha, 15, 0},
        {"moved to another project", User, Admin, [this](TfrmEditTime& F) { F.cbProject->Setproject_nr(Beta); }, true, 30, Beta, -30, 30},
        {"moved and lengthened", User, Admin,
         [this](TfrmEditTime& F) { F.cbProject->Setproject_nr(Beta); SetTill(F, 8, 45); }, true, 45, Beta, -30, 45},
        {"another employee's stamp with the right", Other, [this] { Grant({FormEditTimeRightEdit, FormEditTimeRightChangeOthers}); },
         [](TfrmEditTime& F) { SetTill(F, 9, 0); }, true, 60, Alpha, 30, 0},
        {"another employee's stamp without the right", Other, [this] { Grant({FormEditTimeRightEdit}); },
         [](TfrmEditTime& F) { SetTill(F, 9, 0); }, false, 30, Alpha, 0, 0},
        {"end before start", User, Admin, [](TfrmEditTime& F) { SetTill(F, 7, 0); }, false, 30, Alpha, 0, 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        C.Rights();
        // A fresh stamp from 08:00 to 08:30 for each case. The stamps of earlier cases stay in the
        // tables, so the totals are read again here and only differences are compared.
        const QString Nr = AddStamp(Alpha, C.Who, EncodeDateTime(2026, 6, 12, 8, 0, 0, 0), 30);
        const int A = Total(Alpha), B = Total(Beta);
        bool OkEnabled = false;
        ModalFormResponder = [&](QDialog& D) {
            auto& F = static_cast<TfrmEditTime&>(D);
            C.Edit(F);
            // Read before the click, because a successful click closes the form.
            OkEnabled = F.btnOk->isEnabled();
            F.btnOk->click();
            // Clicking a disabled button does nothing in Qt, so a refused edit leaves the form
            // open. It is then answered with mrCancel, as if the user had given up.
            return F.isVisible() ? int(mrCancel) : F.result();
        };
        EXPECT_EQ(ShowEditTime(nullptr, Nr, {}, acpNone, true), C.Saved);
        EXPECT_EQ(OkEnabled, C.Saved);
        EXPECT_EQ(Col(Nr, "minutesneeded").toInt(), C.Minutes);
        EXPECT_EQ(Col(Nr, "project_nr").toString(), C.Project);
        EXPECT_EQ(Total(Alpha) - A, C.AlphaDelta);
        EXPECT_EQ(Total(Beta) - B, C.BetaDelta);
        // A changed duration has to mark the stamp as a manual entry and take mode 4 back to 0.
        // The case that only moves the project keeps its 30 minutes and is left out of this check.
        if (C.Saved && C.Minutes != 30) {
            EXPECT_EQ(Col(Nr, "manualentry").toInt(), 1);
            EXPECT_EQ(Col(Nr, "fulltimestampmode").toInt(), 0);
        }
        ExpectRebuildAgrees();
    }
}

TEST_P(EditTimeTest, TheCommentAloneWhereTheTimesAreNotOpen)
{
    struct Case { const char* Name; std::function<void()> Rights; int DaysBack; };
    const Case Cases[] = {
        {"the comment-only right", [this] { Grant({FormEditTimeRightCommentOnly}); }, 3},
        {"the edit right, older than the late-entry range", [this] {
             Grant({FormEditTimeRightEdit});
             SysConfiguration.ManualEntryRangeActive = true;
             SysConfiguration.ManualEntryRange = 7;
         }, 10},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        C.Rights();
        // A TDateTime counts in days, so whole days can be subtracted. Ten days back lies outside
        // the range of 7 set by the second case; the first case sets no range and is limited by
        // its right alone.
        const QString Nr = AddStamp(Alpha, User, DateOf(Clock) - C.DaysBack + EncodeTime(8, 0, 0, 0), 30);
        // Each flag starts with the opposite of what is expected, so the test also fails if the
        // responder is never called.
        bool TimesOpen = true, ProjectOpen = true, MemoOpen = false;
        ModalFormResponder = [&](QDialog& D) {
            auto& F = static_cast<TfrmEditTime&>(D);
            // One open field among the three is enough to make this true, so the check below
            // demands that all of them are locked.
            TimesOpen = F.edZeitBis->isEnabled() || F.edZeitVon->isEnabled() || F.edDatumVon->isEnabled();
            ProjectOpen = F.cbProject->isEnabled();
            MemoOpen = F.memComment->isEnabled();
            F.memComment->setPlainText(QStringLiteral("Nur der Kommentar\r\n"));
            F.btnOk->click();
            return F.result();
        };
        EXPECT_TRUE(ShowEditTime(nullptr, Nr, {}, acpNone, true));
        EXPECT_FALSE(TimesOpen);
        EXPECT_FALSE(ProjectOpen);
        EXPECT_TRUE(MemoOpen);
        // The line break typed at the end is gone from the stored comment.
        EXPECT_EQ(Col(Nr, "comment").toString(), QStringLiteral("Nur der Kommentar"));
        EXPECT_EQ(Col(Nr, "minutesneeded").toInt(), 30);
        EXPECT_EQ(Col(Nr, "fulltimestampmode").toInt(), 4) << "untouched";
        SysConfiguration.ManualEntryRangeActive = false;
    }
    ExpectRebuildAgrees();
}

TEST_P(EditTimeTest, MovingTheStartOfTheRunningStampMovesTheRecording)
{
    CurrentUserIsAdmin = true;
    SetActiveProject(Alpha);
    QString Nr;
    GetOpenTimesNr(Nr);
    ASSERT_FALSE(Nr.isEmpty());
    // The stamp was opened before this; 09:00 is the time at which the recording is stopped
    // further down.
    At(9, 0);
    bool EndOpen = true, StartOpen = false;
    QString Typed;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TfrmEditTime&>(D);
        EndOpen = F.edZeitBis->isEnabled() || F.edDatumBis->isEnabled();
        StartOpen = F.edZeitVon->isEnabled();
        // As the user does: into the field, all of it replaced by the keys.
        F.edZeitVon->setFocus();
        F.edZeitVon->selectAll();
        QTest::keyClicks(F.edZeitVon, QStringLiteral("07:30"));
        Typed = F.edZeitVon->text();
        F.btnOk->click();
        return F.result();
    };
    // The text passed in is the proposed comment. The responder does not touch it, so it has to
    // arrive in the stamp as it is.
    ASSERT_TRUE(ShowEditTime(nullptr, Nr, QStringLiteral("Start"), acpStart, false));
    EXPECT_TRUE(StartOpen);
    EXPECT_EQ(Typed, QStringLiteral("07:30"));
    EXPECT_FALSE(EndOpen);
    EXPECT_TRUE(Col(Nr, "tilltime").isNull());
    EXPECT_EQ(Col(Nr, "comment").toString(), QStringLiteral("Start"));
    // A running stamp has not booked anything yet, so moving its start must not change the total.
    EXPECT_EQ(Total(Alpha), 0);
    // The start is kept twice, in the stamp and as timeactivated in the user's row, and the dialog
    // has to move both.
    EXPECT_EQ(Dt(QStringLiteral("select timeactivated from userprojects where project_nr = ? and user_nr = ?"), {Alpha, User}),
              EncodeDateTime(2026, 6, 15, 7, 30, 0, 0));
    // The stop books from the new start.
    PL->Stop();
    // 07:30 to 09:00 is 90 minutes.
    EXPECT_EQ(Col(Nr, "minutesneeded").toInt(), 90);
    EXPECT_EQ(Total(Alpha), 90);
    ExpectRebuildAgrees();
}

TEST_P(EditTimeTest, AnAdministratorMovingAnothersRunningStartMovesTheirRecording)
{
    // Otto runs Alpha since 09:00.
    At(9, 0);
    // AddStamp is no use here, since it writes an end and books minutes. An open stamp has no
    // tilltime and 0 minutes.
    const QString Nr = NewGUIDString();
    Exec(QStringLiteral("insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, minutesneeded, itemdate, state, manualentry) values (?, ?, ?, ")
             + SQLDateTime(Clock) + QStringLiteral(", NULL, 0, ") + SQLDateTime(DateOf(Clock)) + QStringLiteral(", 0, 0)"),
         {Nr, Other, Alpha});
    // A recording is more than its open stamp: the start also stands in the user's row of the
    // project, and the user's record names the active project. All three are written, so that
    // Otto's list finds a complete recording later on.
    Exec(QStringLiteral("update userprojects set timeactivated = ") + SQLDateTime(Clock) + QStringLiteral(" where project_nr = ? and user_nr = ?"),
         {Alpha, Other});
    Exec(QStringLiteral("update users set activeproject_nr = ? where user_nr = ?"), {Alpha, Other});
    CurrentUserIsAdmin = true;
    At(10, 0);
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TfrmEditTime&>(D);
        F.edZeitVon->SetTime(EncodeTime(9, 30, 0, 0));
        F.Changed();
        F.btnOk->click();
        return F.result();
    };
    ASSERT_TRUE(ShowEditTime(nullptr, Nr, {}, acpNone, false));
    EXPECT_EQ(Dt(QStringLiteral("select fromtime from times where times_nr = ?"), {Nr}), EncodeDateTime(2026, 6, 15, 9, 30, 0, 0));
    EXPECT_EQ(Dt(QStringLiteral("select timeactivated from userprojects where project_nr = ? and user_nr = ?"), {Alpha, Other}),
              EncodeDateTime(2026, 6, 15, 9, 30, 0, 0));
    EXPECT_EQ(Dt(QStringLiteral("select timeactivated from userprojects where project_nr = ? and user_nr = ?"), {Alpha, User}), 0)
        << "the administrator's own row is left alone";

    // Otto's program stops at 10:30 and books the hour the stamp shows.
    At(10, 30);
    // A second list under the other user name plays Otto's program. It is read only now, after the
    // administrator's change, so it starts from what the dialog has stored.
    TProjectList Theirs;
    Theirs.FinishProject = false;
    Theirs.SetUsername(QStringLiteral("OTHER"));
    ASSERT_EQ(Theirs.User_Nr(), Other);
    ASSERT_TRUE(Theirs.ReadProjects(false, {}, false));
    ASSERT_NE(Theirs.FindByNr(Alpha), nullptr);
    // With the start moved to 09:30 the stop at 10:30 books 60 minutes; from the old start at
    // 09:00 it would be 90.
    Theirs.FinishProjectX(Theirs.FindByNr(Alpha), Now());
    EXPECT_EQ(Col(Nr, "minutesneeded").toInt(), 60);
    EXPECT_EQ(Dt(QStringLiteral("select tilltime from times where times_nr = ?"), {Nr}), EncodeDateTime(2026, 6, 15, 10, 30, 0, 0));
    EXPECT_EQ(Total(Alpha, Other), 60);
    ExpectRebuildAgrees();
}

TEST_P(EditTimeTest, TimesThatBookNoMinutesAreRefused)
{
    // On this day the clocks in Central Europe go from 02:00 straight to 03:00, so 02:15 and 02:30
    // do not exist. The cases depend on the process running in such a time zone.
    const QString Nr = AddStamp(Alpha, User, EncodeDateTime(2024, 3, 31, 1, 0, 0, 0), 60);
    Grant({FormEditTimeRightEdit});
    // h1 and n1 are the hour and minute of the start, h2 and n2 those of the end; the last two are
    // the expected message.
    struct Case { const char* Name; int h1, n1, h2, n2; const char* Instruction; const char* Content; };
    const Case Cases[] = {
        {"a start in the skipped hour", 2, 30, 3, 0, "Zeitumstellung",
         "Die Uhrzeit 02:30 gibt es am 31.03.2024 nicht (Umstellung auf Sommerzeit).\r\n\r\nBitte geben Sie eine gültige Zeit ein."},
        {"an end in the skipped hour", 1, 0, 2, 15, "Zeitumstellung",
         "Die Uhrzeit 02:15 gibt es am 31.03.2024 nicht (Umstellung auf Sommerzeit).\r\n\r\nBitte geben Sie eine gültige Zeit ein."},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The messages pile up over the loop; once cleared, the single entry checked below belongs
        // to this case.
        Dialogs.clear();
        bool Saved = true;
        ModalFormResponder = [&](QDialog& D) {
            auto& F = static_cast<TfrmEditTime&>(D);
            F.edZeitVon->SetTime(EncodeTime(C.h1, C.n1, 0, 0));
            SetTill(F, C.h2, C.n2);
            // Save is called directly instead of through the button, so its answer can be checked.
            // The dialog is then left with mrCancel.
            Saved = F.Save();
            return int(mrCancel);
        };
        ShowEditTime(nullptr, Nr, {}, acpNone, true);
        EXPECT_FALSE(Saved);
        ASSERT_EQ(Dialogs.size(), 1u);
        EXPECT_EQ(Dialogs[0].Instruction, QString::fromUtf8(C.Instruction));
        EXPECT_EQ(Dialogs[0].Content, QString::fromUtf8(C.Content));
        // A refused save must leave the stored stamp as it was, minutes and start alike.
        EXPECT_EQ(Col(Nr, "minutesneeded").toInt(), 60);
        EXPECT_EQ(Dt(QStringLiteral("select fromtime from times where times_nr = ?"), {Nr}), EncodeDateTime(2024, 3, 31, 1, 0, 0, 0));
    }
    // Across the gap the real time is booked: 01:30 to 03:30 is one hour.
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TfrmEditTime&>(D);
        // The clock faces are two hours apart, but 02:00 to 03:00 is missing: 30 minutes before
        // the gap and 30 after it make 60.
        F.edZeitVon->SetTime(EncodeTime(1, 30, 0, 0));
        SetTill(F, 3, 30);
        F.btnOk->click();
        return F.result();
    };
    ASSERT_TRUE(ShowEditTime(nullptr, Nr, {}, acpNone, true));
    EXPECT_EQ(Col(Nr, "minutesneeded").toInt(), 60);
    EXPECT_EQ(Total(Alpha), 60);
    ExpectRebuildAgrees();
}

TEST_P(EditTimeTest, TheListsEditCommandOpensTheDialog)
{
    const QString Nr = AddStamp(Alpha, User, EncodeDateTime(2026, 6, 12, 8, 0, 0, 0), 30);
    TdzKLTreeTimestampsExt T;
    // The list is read without a master project and for all dates, so the stamp of 12 June is in
    // it although the test's clock stands at a later day.
    T.SetDisplayDataWithoutMaster(true);
    T.SetFilterDate(klfdDateAll);
    ASSERT_TRUE(T.Read(QString()));
    T.SetSelectedTimes_Nr(Nr);
    ASSERT_TRUE(T.CheckEnabled(pmctsEdit, Nr));
    QString Screenshot;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TfrmEditTime&>(D);
        SetTill(F, 9, 15);
        // 08:00 to 09:15 is 75 minutes; the sum field has to show them before anything is saved.
        EXPECT_EQ(F.edSumme->text(), FormatMinutes(75));
        const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
        QDir().mkpath(Dir);
        // The platform name in the file name keeps the pictures of different Qt platforms apart.
        Screenshot = QDir(Dir).filePath(QStringLiteral("edittime-") + QGuiApplication::platformName() + QStringLiteral(".png"));
        F.grab().save(Screenshot);
        F.btnOk->click();
        return F.result();
    };
    T.ExecutePopupmenuCommand(pmctsEdit, Nr);
    ASSERT_NE(T.FindByNr(Nr), nullptr);
    // There is no second Read here: the list itself has to take over the new minutes once the
    // dialog has closed.
    EXPECT_EQ(T.FindByNr(Nr)->MinutesNeeded, 75);
    EXPECT_EQ(T.TotalMinutesNeeded(), 75);
    EXPECT_TRUE(QFile::exists(Screenshot));
    ExpectRebuildAgrees();
}

// TEST_P only describes the tests; they do not run until the suite is instantiated.
KL_INSTANTIATE_DB_TESTS(EditTimeTest);
