/*
 * Lets engine code run against a real database while what it would show a person lands in vectors
 * a test can read. SetUp swaps process-wide state (connection, clock, time zone, hooks), inserts
 * two users and logs the project list in as the first; TearDown takes hooks, clock and connection
 * back. Tests write projects by SQL, load them into the list, drive it, then compare the vectors
 * and the tables. A derived SetUp must check IsSkipped and HasFatalFailure after calling this one,
 * since a skip or a failed ASSERT only leaves this function.
 */
#pragma once
// A patched database with one logged-in user, a fake clock in Europe/Berlin,
// the dialog layer answered by a recorder, and the engine's hooks recorded.
#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"

#include "support/CoreFixtures.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzHintPopup.h"
#include "core/KLConfiguration.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsNotify.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace kl::test {

struct TSeenDialog {
    QString Instruction, Content, DontShowKey;
    QStringList Buttons;
};

// Tests fill this by position, so the field order is part of its interface: a new field in the
// middle would shift the values after it. The twelfth value, for instance, is Assigned.
struct TProjectSpec {
    QString Name{};
    bool Timeaccount = true;
    int State = psRunning;
    int Accountmode = klamInternalAndExternal;
    int Round = rmmOff;
    int Threshold = 0;
    int BillingUnit = 60;
    int GetPriceFrom = gpmProject;
    int FlatratePrice = 0;
    QString Parent{};          // empty: a main project
    // Counts only when Parent is set: 0 is then stored as 1, while a main project is stored with 0
    // whatever stands here.
    int SubOrder = 0;
    bool Assigned = true;
    int HistoryMode = hmNone;
    QString HistoryText{};
    QString ProjectType = QStringLiteral("{2B242451-160F-4B8A-820D-FFA0D418A570}");
    QString Responsible{};     // empty: the user
    bool Teamproject = false;
    QString Creator{};         // empty: the user
    int MenuItem = 1;
    // Stored as a total without any row in times, so a value other than 0 makes
    // ExpectTotalsMatchStamps fail unless the test adds matching stamps.
    int MinutesNeeded = 0;
    int MinutesEstimated = 0;
};

class EngineTest : public testing::TestWithParam<TestDbKind> {
public:
    std::unique_ptr<TestDatabase> Db;
    std::unique_ptr<TADOConnection> Conn;
    std::unique_ptr<TProjectList> PL;
    QTemporaryDir Dir;
    TFormatSettings SavedFormats = FormatSettings;

    // The clock override reads this member at each call, so an assignment takes effect at once.
    // The unit is days: one minute is 1.0 / 1440.
    TDateTime Clock = 0;
    int Answer = 1;            // the button the recorder presses
    std::vector<TSeenDialog> Dialogs;
    std::vector<TDesktopAlertRequest> Alerts;
    std::vector<THistoryEditRequest> HistoryDialogs;
    std::vector<TEditTimeRequest> EditTimeDialogs;
    std::vector<QString> ProgressQueries;
    std::vector<QString> Hints;
    struct TNotice { TKLItemType Type; TKLItemChangedState State; QString Key; };
    std::vector<TNotice> Notices;

    const QString User = QStringLiteral("{5A0B1C2D-0000-4000-8000-000000000001}");
    const QString Other = QStringLiteral("{5A0B1C2D-0000-4000-8000-000000000002}");

    void SetUp() override
    {
        KL_REQUIRE_DB(GetParam());
        ASSERT_TRUE(EnsurePatchedDatabase(Db, GetParam()));
        Conn = Db->Connect();
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
        // This file and the XDG configuration directory both lie in the fixture's temporary
        // directory, which keeps a test away from the settings of whoever runs it.
        GlobalConfigFileName = Dir.filePath(QStringLiteral("Kelvo.ini"));
        qputenv("XDG_CONFIG_HOME", Dir.path().toUtf8());
        TTimeZone::SetLocalZoneId("Europe/Berlin");
        Clock = EncodeDateTime(2026, 6, 15, 8, 0, 0, 0);
        SetNowOverride([this] { return Clock; });
        InstallDialogLayer();
        DialogResponder = [this](TdzTaskDialog& D, const QString& Key) {
            // The layer ends a message's text with a line break.
            QString Content = D.Content;
            // Cuts all trailing breaks, not just one: "Text\r\n\r\n" becomes "Text". Breaks inside
            // the text stay and have to appear in a test's expectation.
            while (Content.endsWith(QStringLiteral("\r\n")))
                Content.chop(2);
            TSeenDialog S{D.Instruction, Content, Key, {}};
            for (const auto& B : D.Buttons())
                S.Buttons << B.Caption;
            Dialogs.push_back(S);
            return Answer;
        };
        LeftShiftDown = [] { return false; };
        // This hook and the ones after it that record capture the fixture, so TearDown has to
        // clear them; a later call would write into destroyed vectors.
        ShowDesktopAlertHook = [this](const TDesktopAlertRequest& R) { Alerts.push_back(R); };
        ShowHistoryEditHook = [this](const THistoryEditRequest& R) { HistoryDialogs.push_back(R); return true; };
        ShowEditTimeHook = [this](const TEditTimeRequest& R) { EditTimeDialogs.push_back(R); return true; };
        ShowProjectProgressQueryHook = [this](TProject* P) { ProgressQueries.push_back(P->Project_Nr); return true; };
        ShowHintPopupWaitHook = [this](const THintPopupRequest& R) { Hints.push_back(R.Text); };
        ItemChangedHandler = [this](QObject*, TKLItemType T, TKLItemChangedState S, const QString& K, const QString&) {
            Notices.push_back({T, S, K});
        };
        MessagingActive = true;
        MessagingCurrentUserNr = [] { return CurrentUserNr; };

        // The users must exist before SetUsername below: the login finds the key by the shortcut,
        // and the ASSERT after it checks that it is this row's key.
        Exec(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin, persnr, securitylevel, storniert) values (?, 'TESTER', 'Tea', 'Tester', 1, 0, 77, 2, NULL)"), {User});
        Exec(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin) values (?, 'OTHER', 'Otto', 'Other', 1, 0)"), {Other});
        PL = std::make_unique<TProjectList>();
        PL->FinishProject = false;
        PL->SetUsername(QStringLiteral("TESTER"));
        ASSERT_EQ(PL->User_Nr(), User);
        Configuration->UseBalloonHint = false;
    }

    // Runs after a skipped or failed SetUp too, so each step must bear members that were never
    // filled. The project list goes first, while hooks, clock and connection still stand; the
    // connection goes before the database that made it.
    void TearDown() override
    {
        PL.reset();
        DialogResponder = nullptr;
        TaskDialogHandler = nullptr;
        ShowDesktopAlertHook = nullptr;
        ShowHistoryEditHook = nullptr;
        ShowEditTimeHook = nullptr;
        ShowProjectProgressQueryHook = nullptr;
        ShowHintPopupWaitHook = nullptr;
        ItemChangedHandler = nullptr;
        MessagingCurrentUserNr = nullptr;
        MessagingActive = false;
        SetNowOverride(nullptr);
        TTimeZone::SetLocalZoneId(QByteArray());
        FormatSettings = SavedFormats;
        CurrentUserNr.clear();
        MainConnection = nullptr;
        Conn.reset();
        Db.reset();
    }

    // The ASSERT leaves only this function: after a failed statement the test is marked as failed
    // but its next lines still run.
    void Exec(const QString& SQL, const QVariantList& Params = {})
    {
        ASSERT_TRUE(ExecSQL(SQL, false, nullptr, Conn.get(), Params)) << SQL.toStdString();
    }
    // First column of the first row. No row and a NULL both give an invalid QVariant, so Int turns
    // either into 0 and cannot tell them from a stored 0.
    QVariant Value(const QString& SQL, const QVariantList& Params = {})
    {
        auto D = OpenSQL(SQL, false, Conn.get(), Params);
        if (D->Eof() || D->FieldCount() == 0)
            return QVariant();
        TField* F = D->Fields(0);
        return F->IsNull() ? QVariant() : F->Value();
    }
    int Int(const QString& SQL, const QVariantList& Params = {}) { return Value(SQL, Params).toInt(); }
    TDateTime Dt(const QString& SQL, const QVariantList& Params = {})
    {
        auto D = OpenSQL(SQL, false, Conn.get(), Params);
        return D->Eof() ? 0 : D->Fields(0)->AsDateTime();
    }

    void At(int Y, int M, int D, int h, int n, int s = 0) { Clock = EncodeDateTime(Y, M, D, h, n, s, 0); }
    // Keeps the date, so an earlier time goes back within the same day: after 23:50, At(0, 10)
    // means ten past midnight of that day, not of the next.
    void At(int h, int n, int s = 0) { Clock = DateOf(Clock) + EncodeTime(h, n, s, 0); }

    // A project (and the user's row for it); returns its key.
    QString MakeProject(const TProjectSpec& S)
    {
        const QString Nr = NewGUIDString();
        // A main project is stored as its own parent, so its parent key is never NULL.
        const QString Parent = S.Parent.isEmpty() ? Nr : S.Parent;
        Exec(QStringLiteral("insert into projects (project_nr, parent_project_nr, subprojectorder, projectname, user_nr, creator_nr, projecttype_nr, client_nr, state, timeaccount, accountmode, fulltimestampmode, fulltimestampthreshold, billingunit, getpricefrom, flatrateprice, priceperbillingunit, addhistorymode, addhistorytext, addtimestampmode, teamproject, menuitem, minutesneeded, minutesestimated, progressmode) "
                            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 0, ?, ?, ?, ?, 0)"),
             {Nr, Parent, S.Parent.isEmpty() ? 0 : (S.SubOrder ? S.SubOrder : 1), S.Name,
              S.Responsible.isEmpty() ? User : S.Responsible, S.Creator.isEmpty() ? User : S.Creator, S.ProjectType,
              NumberedGUID(1), S.State, int(S.Timeaccount), S.Accountmode, S.Round, S.Threshold, S.BillingUnit,
              S.GetPriceFrom, S.FlatratePrice, S.HistoryMode, S.HistoryText, int(S.Teamproject), S.MenuItem,
              S.MinutesNeeded, S.MinutesEstimated});
        // The row always belongs to User, even when Responsible names someone else. Without it the
        // project exists but is not assigned to the user.
        if (S.Assigned)
            Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) values (?, ?, ?, ?, ?, 0)"),
                 {NewGUIDString(), Nr, User, S.MinutesNeeded, S.MenuItem});
        return Nr;
    }
    // State and Done are stored independently, so the caller has to pass a pair that fits. A done
    // entry gets the fake clock's current time.
    QString MakeTodo(const QString& ProjectNr, int State, bool Done, const QString& Creator, const QString& Text)
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into todo (todo_nr, project_nr, user_nr, creator_nr, text, taskstate, donedate) values (?, ?, ?, ?, ?, ?, ")
                 + (Done ? SQLDateTime(Clock) : QStringLiteral("NULL")) + QStringLiteral(")"),
             {Nr, ProjectNr, User, Creator, Text, State});
        return Nr;
    }
    // MakeProject writes past the list, so a test calls this before P or SetActiveProject can find
    // a new project.
    bool Load(bool All = false, const QString& Filter = {}) { return PL->ReadProjects(All, Filter, false); }
    TProject* P(const QString& Nr) { return PL->FindByNr(Nr); }
    void SetActiveProject(const QString& Nr) { PL->SetActiveProject(P(Nr)); }

    int Stamps(const QString& ProjectNr)
    {
        return Int(QStringLiteral("select count(*) from times where project_nr = ? and storniert is null"), {ProjectNr});
    }
    int StampMinutes(const QString& ProjectNr)
    {
        return Int(QStringLiteral("select coalesce(sum(minutesneeded),0) from times where project_nr = ? and storniert is null"), {ProjectNr});
    }
    int ProjectTotal(const QString& ProjectNr)
    {
        return Int(QStringLiteral("select minutesneeded from projects where project_nr = ?"), {ProjectNr});
    }
    int UserTotal(const QString& ProjectNr)
    {
        return Int(QStringLiteral("select minutesneeded from userprojects where project_nr = ? and user_nr = ?"), {ProjectNr, User});
    }
    int OpenStamps()
    {
        return Int(QStringLiteral("select count(*) from times where user_nr = ? and tilltime is null and storniert is null"), {User});
    }
    // Empty when nothing is being recorded. The query has no order, so the answer is only definite
    // while at most one stamp is open.
    QString OpenStampProject()
    {
        return Value(QStringLiteral("select project_nr from times where user_nr = ? and tilltime is null and storniert is null"), {User}).toString();
    }
    // Both totals equal the sums of the live stamps; at most one open stamp.
    void ExpectTotalsMatchStamps()
    {
        // Counts the rows that disagree, so 0 is the good result. With 30 minutes by one user and
        // 15 by another, the project must hold 45 and the two user rows 30 and 15. A NULL total
        // counts as 0.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from projects p where p.storniert is null and coalesce(p.minutesneeded,0) <> (select coalesce(sum(t.minutesneeded),0) from times t where t.project_nr = p.project_nr and t.storniert is null)")), 0)
            << "projects.minutesneeded differs from its stamps";
        EXPECT_EQ(Int(QStringLiteral("select count(*) from userprojects up where up.storniert is null and coalesce(up.minutesneeded,0) <> (select coalesce(sum(t.minutesneeded),0) from times t where t.project_nr = up.project_nr and t.user_nr = up.user_nr and t.storniert is null)")), 0)
            << "userprojects.minutesneeded differs from its stamps";
        EXPECT_LE(OpenStamps(), 1);
    }
    // Looks at the type alone and counts from SetUp on; nothing empties the vector between steps,
    // so expected counts in a test add up.
    int CountNotices(TKLItemType T) const
    {
        return int(std::count_if(Notices.begin(), Notices.end(), [T](const TNotice& N) { return N.Type == T; }));
    }
};

} // namespace kl::test
