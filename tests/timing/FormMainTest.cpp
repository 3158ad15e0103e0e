// The start-up of kelvo on SQLite and MariaDB: connection, system rows,
// planned update, login paths, recovery of an open stamp, autostart, and the
// closing with its question.
#include "StartupFixture.h"

#include "timing/FormFavorites.h"
#include "timing/FormMainMessaging.h"
#include "timing/FormTimepanel.h"
#include "timing/FormChangePassword.h"
#include "timing/KLEngineHooks.h"

#include "base/dzSettings.h"
#include "base/dzShell.h"
#include "core/KLSysConfiguration.h"

#include <QLineEdit>

using namespace kl;
using namespace kl::test;

namespace {

// An input dialog answered with Text (empty: cancelled).
std::function<int(QDialog&)> TypeInto(std::vector<QString> Texts)
{
    // The answers sit behind a shared pointer because std::function copies its callable: every
    // copy then takes from the same queue, and the const call operator can still remove entries.
    auto Queue = std::make_shared<std::vector<QString>>(std::move(Texts));
    return [Queue](QDialog& F) {
        // An answer list that has run out cancels the dialog, so one question more than planned
        // ends as a refusal instead of reading the front of an empty vector.
        if (Queue->empty())
            return int(QDialog::Rejected);
        const QString T = Queue->front();
        Queue->erase(Queue->begin());
        // The empty text was already taken from the queue, so a cancel uses up one answer like a
        // typed text does. {"13:00", ""} therefore serves two dialogs: the first is accepted, the
        // second cancelled.
        if (T.isEmpty())
            return int(QDialog::Rejected);
        auto* E = F.findChild<QLineEdit*>();
        if (!E)
            return int(QDialog::Rejected);
        E->setText(T);
        return int(QDialog::Accepted);
    };
}

// Buttons and Codes run in parallel, so the position of the caption picks the code to return. A
// caption that is not shown gives index -1, for which value() falls back to -1 instead of reading
// out of range.
int Choice(const QString& Caption, const TShown& S) { return S.Codes.value(int(S.Buttons.indexOf(Caption)), -1); }

} // namespace

// Damages the system row and removes both placeholder rows first, then expects one silent start to
// repair all of it.
TEST_P(StartupTest, AKnownUserStartsWithFixedSystemRowsAndPlaceholders)
{
    MakeUser();
    // The start must replace this particular key. The checks below accept any other well-formed
    // GUID, since the new one can't be known beforehand.
    Exec(QStringLiteral("update system set database_nr = '{FA3DC768-554A-41DD-980D-F60BC5A1806A}'"));
    // A server keeps system_nr as the key (never NULL); SQLite lets it be empty.
    ExecSQL(QStringLiteral("update system set system_nr = NULL"), false, nullptr, Conn.get());
    // Foreign keys may keep the placeholders on a server; where they go, the start makes them again.
    ExecSQL(QStringLiteral("delete from clients where client_nr = ?"), false, nullptr, Conn.get(), {NumberedGUID(1)});
    ExecSQL(QStringLiteral("delete from users where user_nr = ?"), false, nullptr, Conn.get(), {NumberedGUID(1)});
    // An ASSERT, because the checks below dereference Main and GlobalProjectList, which need a
    // start that went through.
    ASSERT_TRUE(Start());
    EXPECT_EQ(Terminated, 0);
    EXPECT_EQ(CurrentUserNr, User);
    EXPECT_EQ(GlobalProjectList->User_Nr(), User);
    EXPECT_FALSE(Main->FirstStart);
    EXPECT_FALSE(Main->StartupInProgress);
    const QString Key = Value(QStringLiteral("select database_nr from system")).toString();
    EXPECT_TRUE(IsGUID(Key));
    EXPECT_NE(Key, QStringLiteral("{FA3DC768-554A-41DD-980D-F60BC5A1806A}"));
    EXPECT_TRUE(IsGUID(Value(QStringLiteral("select system_nr from system")).toString()));
    // Counting with active = 0 and storniert set in the condition checks two things at once: the
    // placeholder exists exactly once, and it can't pass for an active client. The users row below
    // follows the same rule.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from clients where client_nr = ? and active = 0 and storniert is not null"), {NumberedGUID(1)}), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from users where user_nr = ? and active = 0 and storniert is not null"), {NumberedGUID(1)}), 1);
    // The streamed text is evaluated only when the check fails, so front() isn't called on an
    // empty list.
    EXPECT_TRUE(Shown.empty()) << Shown.front().Content.toStdString();
}

// The rounds share one database and their order matters: the first leaves both system rows, the
// second reduces them to one, and the third has to add a row again before the question can come
// up.
TEST_P(StartupTest, TwoSystemRowsOfferTheThreeWayChoice)
{
    MakeUser();
    Exec(QStringLiteral("insert into system (system_nr, patchlevel) values (?, 1)"), {NewGUIDString()});
    struct Case { const char* Link; bool Goes; int RowsAfter; };
    for (const Case& C : {Case{"Fortfahren", true, 2}, Case{"Systemtabelle korrigieren", true, 1}, Case{"Abbrechen", false, 2}}) {
        SCOPED_TRACE(C.Link);
        Shown.clear();
        // Reset for each round, as the check below expects the count of a single start: 0 when it
        // goes on, 1 when it is cancelled.
        Terminated = 0;
        Answer = [&](const TShown& S) {
            return S.Instruction == QStringLiteral("Doppelter Systemdatensatz") ? Choice(QString::fromUtf8(C.Link), S) : 0;
        };
        // The correction in the round before left one row. This insert brings the table back to
        // two, which is also the number expected after the cancel.
        if (C.Link == std::string("Abbrechen"))
            Exec(QStringLiteral("insert into system (system_nr, patchlevel) values (?, 1)"), {NewGUIDString()});
        EXPECT_EQ(Start(), C.Goes);
        const TShown* S = Find(QStringLiteral("Doppelter Systemdatensatz"));
        ASSERT_TRUE(S);
        EXPECT_EQ(S->Buttons, (QStringList{QStringLiteral("Fortfahren"), QStringLiteral("Systemtabelle korrigieren"), QStringLiteral("Abbrechen")}));
        EXPECT_EQ(Terminated, C.Goes ? 0 : 1);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from system")), C.RowsAfter);
        // The added rows carry patchlevel 1, and max looks past them to the highest one. After the
        // correction it is the value of the single row left, so that row must end up with
        // ProgramPatchLevel.
        EXPECT_EQ(Int(QStringLiteral("select max(patchlevel) from system")), ProgramPatchLevel);
        // The main form goes before the next round, so each Start builds its own and reads the
        // system table as the round before left it.
        Main.reset();
    }
}

TEST_P(StartupTest, APlannedUpdateEndsTheStartWithItsMessage)
{
    MakeUser();
    // A TDateTime counts in days, so 1.0 / 24 is one hour: the planned time runs from an hour
    // before Clock to an hour after it, and the start falls in the middle.
    Exec(QStringLiteral("insert into updatelog (updatelog_nr, username, date_start, date_end, active, nologin) values (?, 'Admin', ")
             + SQLDateTime(Clock - 1.0 / 24) + QStringLiteral(", ") + SQLDateTime(Clock + 1.0 / 24) + QStringLiteral(", 1, 1)"),
         {NewGUIDString()});
    EXPECT_FALSE(Start());
    EXPECT_EQ(Terminated, 1);
    const TShown* S = Find(QStringLiteral("Programmupdate läuft"));
    ASSERT_TRUE(S);
    EXPECT_TRUE(S->Content.startsWith(QStringLiteral("Der Benutzer \"Admin\" hat ein Kelvo Softwareupdate eingeplant.")));
    EXPECT_EQ(S->TimeoutSecs, 30u);
    // The list exists but has no user: the start ended before anybody was logged in.
    EXPECT_TRUE(GlobalProjectList->User_Nr().isEmpty());
}

// The row differs from the login in case and is inactive as well. If the lookup missed it because
// of the case, the start would take the login for unknown and offer to create a second user.
TEST_P(StartupTest, AnInactiveLoginIsRefusedWithoutOfferingANewUser)
{
    // Stored in small letters by another program: the same login.
    MakeUser({}, false);
    Exec(QStringLiteral("update users set shortcut = ? where user_nr = ?"), {Login.toLower(), User});
    // Taken before the start, so the comparison at the end doesn't depend on how many users the
    // fixture brings along.
    const int Users = Int(QStringLiteral("select count(*) from users"));
    EXPECT_FALSE(Start());
    EXPECT_EQ(Terminated, 1);
    // Exactly one message: the refusal itself, with no question about a new user before or after
    // it.
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Instruction, QStringLiteral("Rechtesystem"));
    // The message names the login as it was given, not in the small letters stored in the row.
    EXPECT_EQ(Shown[0].Content, Format(QStringLiteral("Benutzeranmeldung für Benutzer \"%s\" fehlgeschlagen"), Login));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from users")), Users) << "no user added";
}

// The counterpart to the inactive login: the same small letters in the row, but an active user, so
// the start must go through with the existing user_nr.
TEST_P(StartupTest, TheLoginNameIsFoundWhateverItsCase)
{
    MakeUser();
    Exec(QStringLiteral("update users set shortcut = ? where user_nr = ?"), {Login.toLower(), User});
    ASSERT_TRUE(Start());
    EXPECT_EQ(Terminated, 0);
    EXPECT_EQ(GlobalProjectList->User_Nr(), User);
    EXPECT_EQ(Find(QStringLiteral("Benutzer anlegen")), nullptr);
}

TEST_P(StartupTest, ShiftAndTheSwitchBringTheLoginDialog)
{
    MakeUser();
    struct Case { bool Shift; QStringList Switches; };
    // Each case sets just one of the two triggers, so each has to bring up the dialog by itself.
    for (const Case& C : {Case{true, {}}, Case{false, {QStringLiteral("-logindialog")}}}) {
        LoginShown = 0;
        Terminated = 0;
        ShiftKeyDown = [&] { return C.Shift; };
        EXPECT_FALSE(Start(C.Switches));  // the dialog is cancelled
        EXPECT_EQ(LoginShown, 1);
        EXPECT_EQ(Terminated, 1);
        Main.reset();
    }
}

TEST_P(StartupTest, TheBuiltInAdministratorLogsInAndMustChangeThePassword)
{
    LoginAnswer = [](TfrmLogin& F) {
        F.edBenutzer->setText(QStringLiteral("KLADMIN"));
        F.edPasswort->setText(QStringLiteral("brundel"));
        F.btnOk->click();
    };
    // Receives the dialogs that are not the login. Any type other than the password dialog is
    // rejected, so an unexpected form can't be accepted unnoticed.
    FormAnswer = [](QDialog& F) {
        auto* D = dynamic_cast<TfrmChangePassword*>(&F);
        if (!D)
            return int(QDialog::Rejected);
        D->edPWOld->setText(QStringLiteral("brundel"));
        D->edPW1->setText(QStringLiteral("geheim-2026"));
        D->edPW2->setText(QStringLiteral("geheim-2026"));
        // Clicks the button instead of calling accept(), so the dialog's own handling decides, and
        // the result it arrived at is passed on.
        D->btnOk->click();
        return D->result();
    };
    ASSERT_TRUE(Start({QStringLiteral("-logindialog")}));
    EXPECT_EQ(LoginShown, 1);
    // Comparing the whole list also rules out a second form or a repeated password dialog.
    EXPECT_EQ(Forms, QStringList{QStringLiteral("frmChangePassword")});
    EXPECT_EQ(GlobalProjectList->Username().toUpper(), QStringLiteral("KLADMIN"));
    const QString Stored = Value(QStringLiteral("select password from users where shortcut = 'KLADMIN'")).toString();
    // Two separate points: the new password matches what is stored, and what is stored is a hash,
    // not the typed text.
    EXPECT_TRUE(VerifyUserPassword(QStringLiteral("geheim-2026"), Stored));
    EXPECT_TRUE(IsHashedUserPassword(Stored));
    // The change must clear the flag, or the next login would demand a new password again.
    EXPECT_EQ(Int(QStringLiteral("select changepwonlogin from users where shortcut = 'KLADMIN'")), 0);
    EXPECT_TRUE(Find(QStringLiteral("Rechtesystem")));  // "Das Passwort wurde erfolgreich geändert"
}

TEST_P(StartupTest, TheDefaultAdministratorPasswordIsNamedAlsoInItsHashedForm)
{
    MakeUser({}, true, true);
    Exec(QStringLiteral("update system set usepassword = 1"));
    Exec(QStringLiteral("update users set password = ? where user_nr = ?"), {HashUserPassword(QStringLiteral("meins")), User});
    // The column holds a hash here, so comparing it with the plain text finds nothing; the start
    // has to verify the default password against the hash. changepwonlogin = 0 keeps the forced
    // change out of this test.
    Exec(QStringLiteral("update users set password = ?, changepwonlogin = 0 where shortcut = 'KLADMIN'"), {HashUserPassword(QStringLiteral("brundel"))});
    LoginAnswer = [this](TfrmLogin& F) {
        F.edBenutzer->setText(Login);
        F.edPasswort->setText(QStringLiteral("meins"));
        F.btnOk->click();
    };
    ASSERT_TRUE(Start());
    const TShown* S = Find(QStringLiteral("Rechtesystem"));
    ASSERT_TRUE(S);
    // Other messages use the instruction "Rechtesystem" too, such as the refused login and the
    // changed password. The key tells this one apart.
    EXPECT_EQ(S->DontShowKey, QStringLiteral("{BFABEE58-B657-4C5A-B35D-199BECBDF185}"));
    EXPECT_TRUE(S->Content.contains(QStringLiteral("KLADMIN")));
    // The warning names the account but must not give its password away.
    EXPECT_FALSE(S->Content.contains(QStringLiteral("brundel")));
}

TEST_P(StartupTest, AnUnknownLoginIsAddedThroughTheUserDialog)
{
    Exec(QStringLiteral("delete from users where shortcut <> 'KLADMIN'"));
    // The user dialog is built above timing/: a stand-in that saves the new
    // user the way the dialog does at the first start.
    QStringList Opened;
    ShowUserEditHook = [this, &Opened](QWidget*, const QString& User_nr, const QString& Shortcut) {
        // Records both arguments in one text. A new user comes with an empty User_nr, so the entry
        // is "|" followed by the login; an existing number would show up before the bar.
        Opened << User_nr + u'|' + Shortcut;
        Exec(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin) values (?, ?, 'Anna', 'Muster', 1, 1)"),
             {NewGUIDString(), Shortcut});
        // Set here as the dialog would do it; the last check of the test makes sure that the rest
        // of the start doesn't take it back.
        CurrentUserIsAdmin = true;
        return true;
    };
    ASSERT_TRUE(Start());
    // The hook holds a reference to the local Opened and must be gone before the test returns.
    ShowUserEditHook = nullptr;
    EXPECT_EQ(Opened, QStringList{u'|' + Login}) << "a new user named by the login";
    const TShown* Ask = Find(QStringLiteral("Benutzer anlegen"));
    ASSERT_TRUE(Ask);
    EXPECT_EQ(Ask->Content, Format(QStringLiteral("Der Mitarbeiter\r\r\"%s\"\r\rwurde noch nicht in der Kelvo-Datenbank gefunden.\r\rWollen Sie ihn jetzt hinzufügen?"), Login));
    // The autostart question (answered Yes) makes the start-up link.
    ASSERT_TRUE(Find(QStringLiteral("Automatischer Start")));
    EXPECT_EQ(Find(QStringLiteral("Automatischer Start"))->Content,
              QStringLiteral("Kelvo in Zukunft automatisch mit der Desktop-Sitzung starten?"));
    EXPECT_TRUE(ShellLinkExists(QStringLiteral("Kelvo"), QStringLiteral("Startup"), false));
    // Login is in capitals, which is why the name is raised before comparing, and why toLower() in
    // other tests really gives a different spelling.
    EXPECT_EQ(GlobalProjectList->Username().toUpper(), Login);
    EXPECT_TRUE(CurrentUserIsAdmin);
}

// With no hook there is nobody to save the new user, so the start has to give up and must not add
// a row by itself.
TEST_P(StartupTest, WithoutTheUserDialogAnUnknownLoginEndsTheStart)
{
    Exec(QStringLiteral("delete from users where shortcut <> 'KLADMIN'"));
    ShowUserEditHook = nullptr;
    EXPECT_FALSE(Start());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from users where shortcut = ?"), {Login}), 0);
}

TEST_P(StartupTest, RefusingTheNewUserEndsTheStart)
{
    // 7 is No. There is no MakeUser here, so the login is unknown and the question comes up.
    Answer = [](const TShown& S) { return S.Instruction == QStringLiteral("Benutzer anlegen") ? 7 : 0; };
    EXPECT_FALSE(Start());
    EXPECT_EQ(Terminated, 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from users where shortcut = ?"), {Login}), 0);
}

TEST_P(StartupTest, TheAutostartProjectAsksWithItsTimeOut)
{
    MakeUser();
    const QString Nr = MakeProject(QStringLiteral("Automatisch"));
    // The timeout in the settings is in minutes, the one of the message in seconds: 2 becomes the
    // 120 checked below.
    Exec(QStringLiteral("update users set settings = ? where user_nr = ?"),
         {QStringLiteral("[Actions]\r\nStartProjectOnProgramStart=%1\r\nStartProjectOnProgramStartAsk=1\r\nStartProjectOnProgramStartTimeout=2\r\n").arg(Nr), User});
    // Returning the message's own TimeoutButton acts out the expiry without waiting. That button
    // is 6, Yes, so a user who doesn't react gets the project started.
    Answer = [](const TShown& S) { return S.TimeoutButton; };  // the time runs out
    ASSERT_TRUE(Start());
    const TShown* S = Find(QStringLiteral("Automatischer Projektstart"));
    ASSERT_TRUE(S);
    EXPECT_EQ(S->TimeoutSecs, 120u);
    EXPECT_EQ(S->TimeoutButton, 6);
    ASSERT_TRUE(GlobalProjectList->ActiveProject());
    EXPECT_EQ(GlobalProjectList->ActiveProject()->Project_Nr, Nr);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where project_nr = ? and tilltime is null"), {Nr}), 1);
}

// Each recovery case: the settings, when the open stamp began, the answers,
// and what is left afterwards.
struct TRecoveryCase {
    const char* Name;
    bool UseLastProject;
    int FromDay;          // 0 today, -1 yesterday
    int FromHour;
    int AnswerLast;       // "Letztes Projekt starten": 6 / 7 (0: not asked)
    int AnswerForgotten;  // "Zeitstempel nicht beendet": 6 / 7 (0: not asked)
    // Typed into the time dialogs in this order; an empty text cancels.
    std::vector<QString> Times;
    bool ErrorShown;
    // Whether a project is active after the start, be it on the old stamp or on a new one.
    bool Running;
    int ClosedMinutes;    // minutes of the first stamp once closed (-1: still open)
};

// A suite of its own under another name, with the fixture unchanged. It therefore needs its own
// instantiation further down.
class StartupRecoveryTest : public StartupTest {};

TEST_P(StartupRecoveryTest, EveryCaseOfAnOpenStamp)
{
    // The minutes follow from the times: a stamp from 8:00 closed with 60 minutes puts the clock
    // at 9:00. Yesterday's stamp from 14:00 gives 210 minutes up to 17:30 and 240 up to 18:00. An
    // entry of 13:00 lies before the start and is turned down; after the cancel that follows, the
    // stamp stays open and the project runs on.
    const TRecoveryCase Cases[] = {
        {"last project off, today, go on", false, 0, 8, 6, 0, {}, false, true, 60},
        {"last project off, today, no", false, 0, 8, 7, 0, {}, false, false, 60},
        {"last project on, today: continues", true, 0, 8, 0, 0, {}, false, true, -1},
        {"last project on, yesterday, end entered", true, -1, 14, 0, 6, {QStringLiteral("17:30")}, false, true, 210},
        {"last project on, yesterday, end before the start, then cancelled", true, -1, 14, 0, 6, {QStringLiteral("13:00"), QString()}, true, true, -1},
        {"last project on, yesterday, unreadable, then 18:00", true, -1, 14, 0, 6, {QStringLiteral("abc"), QStringLiteral("18:00")}, true, true, 240},
        {"last project on, yesterday, not entered", true, -1, 14, 0, 7, {}, false, true, -1},
        {"last project off, yesterday: the end is asked too", false, -1, 14, 7, 6, {QStringLiteral("17:30")}, false, false, 210},
    };
    int Round = 0;
    for (const TRecoveryCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The first round uses the database that gtest has just set up. Each later one tears it
        // down and builds a new one, because a stamp or user left over would falsify the counts;
        // the last round is cleaned up by gtest.
        if (Round++) {
            TearDown();
            Db.reset();
            SetUp();
        }
        MakeUser(QStringLiteral("[Config]\r\nUseLastProject=%1\r\n").arg(int(C.UseLastProject)));
        const QString P = MakeProject(QStringLiteral("Offen"));
        // FromDay is added to the day of the month: 15 - 1 = 14 for yesterday.
        const TDateTime From = EncodeDateTime(2026, 6, 15 + C.FromDay, C.FromHour, 0, 0, 0);
        const QString Stamp = OpenStamp(P, From);
        Answer = [&](const TShown& S) {
            if (S.Instruction == QStringLiteral("Letztes Projekt starten"))
                return C.AnswerLast;
            if (S.Instruction == QStringLiteral("Zeitstempel nicht beendet"))
                return C.AnswerForgotten;
            return 0;
        };
        FormAnswer = TypeInto(C.Times);
        ASSERT_TRUE(Start());
        // The answer doubles as the expectation: 0 means the question must not appear, 6 or 7 that
        // it must.
        EXPECT_EQ(Find(QStringLiteral("Letztes Projekt starten")) != nullptr, C.AnswerLast != 0);
        EXPECT_EQ(Find(QStringLiteral("Zeitstempel nicht beendet")) != nullptr, C.AnswerForgotten != 0);
        const TShown* Error = Find(QStringLiteral("Programmhinweis"));
        EXPECT_EQ(Error != nullptr, C.ErrorShown);
        if (Error) {
            EXPECT_EQ(Error->Content, QStringLiteral("Sie haben keine gültige Zeit eingegeben!"));
        }
        TProjectList* PL = GlobalProjectList;
        EXPECT_EQ(PL->ActiveProject() != nullptr, C.Running);
        EXPECT_FALSE(PL->ActiveProjectOnHold());
        EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmProject);
        const QVariant Till = Value(QStringLiteral("select tilltime from times where times_nr = ?"), {Stamp});
        // An open stamp has NULL in tilltime, which arrives here as an invalid QVariant.
        if (C.ClosedMinutes < 0) {
            EXPECT_FALSE(Till.isValid());
        } else {
            EXPECT_EQ(Int(QStringLiteral("select minutesneeded from times where times_nr = ?"), {Stamp}), C.ClosedMinutes);
        }
        // Holds for every case, running or not: going on may close the old stamp and open a new
        // one, but two open stamps of one user must not remain.
        EXPECT_LE(Int(QStringLiteral("select count(*) from times where user_nr = ? and tilltime is null and storniert is null"), {User}), 1);
        // The project keeps its own total of minutes. However the stamp was closed, it must agree
        // with the sum over the project's stamps.
        EXPECT_EQ(Int(QStringLiteral("select minutesneeded from projects where project_nr = ?"), {P}),
                  Int(QStringLiteral("select coalesce(sum(minutesneeded),0) from times where project_nr = ? and storniert is null"), {P}));
    }
}

TEST_P(StartupTest, QuittingAsksAndClosesTheStampNoKeepsItRunning)
{
    MakeUser();
    const QString P = MakeProject(QStringLiteral("Läuft"));
    ASSERT_TRUE(Start());
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(P));
    // A day has 1440 minutes, so this moves the clock on by 25 while the stamp is open.
    Clock += 25.0 / 1440;
    Answer = [](const TShown& S) { return S.Instruction == QStringLiteral("Programm beenden") ? 7 : 0; };
    auto* PMNo = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
    PMNo->acBeenden->trigger();
    EXPECT_FALSE(Main->Closed);
    // After a No the flag must be down again, with the form, the list and the active project as
    // they were.
    EXPECT_FALSE(PMNo->ReallyClose);
    ASSERT_TRUE(Find(QStringLiteral("Programm beenden")));
    EXPECT_EQ(Find(QStringLiteral("Programm beenden"))->Content, QStringLiteral("Wollen Sie den Kelvo wirklich beenden?"));
    ASSERT_TRUE(GlobalProjectList);
    EXPECT_TRUE(GlobalProjectList->ActiveProject());

    // Clears the first question, so that only the second attempt counts from here on.
    Shown.clear();
    Answer = [](const TShown& S) { return S.Instruction == QStringLiteral("Programm beenden") ? 6 : 0; };
    auto* PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
    ASSERT_TRUE(PM);
    PM->acBeenden->trigger();
    EXPECT_TRUE(Main->Closed);
    EXPECT_FALSE(GlobalProjectList);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where tilltime is null")), 0);
    // The clock didn't move between the two attempts, so the stamp ends with the full 25 minutes:
    // the refused quit neither closed nor shortened it.
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from times where project_nr = ?"), {P}), 25);
    EXPECT_EQ(Int(QStringLiteral("select isloggedin from users where user_nr = ?"), {User}), 0);
}

TEST_P(StartupTest, QuitAndContinueLeavesTheStampOpenWithoutAsking)
{
    MakeUser();
    const QString P = MakeProject(QStringLiteral("Weiter"));
    ASSERT_TRUE(Start());
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(P));
    Clock += 10.0 / 1440;
    auto* PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
    PM->acBeendenUndWeiter->trigger();
    EXPECT_TRUE(Main->Closed);
    // Compare with the plain quit above: the same running project, but no question and a stamp
    // that keeps its NULL in tilltime.
    EXPECT_FALSE(Find(QStringLiteral("Programm beenden")));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where project_nr = ? and tilltime is null"), {P}), 1);
}

TEST_P(StartupTest, ACloseRequestFromOutsideLeavesTheStampForTheNextStart)
{
    MakeUser();
    const QString P = MakeProject(QStringLiteral("Offen"));
    ASSERT_TRUE(Start());
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(P));
    Clock += 10.0 / 1440;
    // The project manager stays shown: nobody logs out.
    QWidget* PM = Main->Projectmanager()->Window();
    PM->show();
    // Lets the pending show events run, so the window is really up when the close request arrives.
    QCoreApplication::processEvents();
    // Takes the place of the request from outside: with the flag set, FormClose must agree at once
    // and ask nothing.
    Main->Messaging->ForcedClose = true;
    Shown.clear();
    EXPECT_TRUE(Main->FormClose());
    EXPECT_TRUE(Shown.empty()) << Shown.front().Instruction.toStdString();
    // Its tree pointed into the project list, which is gone now.
    EXPECT_FALSE(PM->isVisible());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where project_nr = ? and tilltime is null"), {P}), 1);
    // The user is logged out although the stamp stays open; the two are independent.
    EXPECT_EQ(Int(QStringLiteral("select isloggedin from users where user_nr = ?"), {User}), 0);

    // The next start goes on with it.
    Main.reset();
    Clock += 5.0 / 1440;
    ASSERT_TRUE(Start());
    ASSERT_TRUE(GlobalProjectList->ActiveProject());
    EXPECT_EQ(GlobalProjectList->ActiveProject()->Project_Nr, P);
    // Still one row after the restart: the start took up the open stamp and didn't add a second
    // one beside it.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where project_nr = ?"), {P}), 1);
}

// gtest combines an instantiation with the tests of its suite when the program runs, so the
// StartupTest cases further down are covered as well. A suite without such a line would not run at
// all.
KL_INSTANTIATE_DB_TESTS(StartupTest);
KL_INSTANTIATE_DB_TESTS(StartupRecoveryTest);

TEST_P(StartupTest, AStartFromANetworkDriveOffersTheLinksOnceAndAMissingReportFolderIsNamedOnce)
{
    MakeUser();
    MakeProject(QStringLiteral("Vorhanden"));
    NetworkStartHook = [](const QString&) { return true; };
    ASSERT_TRUE(Start());
    // What the start itself has shown is dropped; the messages checked below come from the timer
    // call.
    Shown.clear();
    Main->StartupTimerTimer();
    NetworkStartHook = nullptr;
    const TShown* Offer = Find(QStringLiteral("Programmaufruf im Netzwerk"));
    ASSERT_TRUE(Offer);
    EXPECT_EQ(Offer->Buttons, (QStringList{QStringLiteral("Ja"), QStringLiteral("Nein")}));
    for (const char* Folder : {"Startup", "Desktop", "Programs"})
        EXPECT_TRUE(ShellLinkExists(ProgramTitle, QString::fromLatin1(Folder), false)) << Folder;
    // Written along with the links. It is this stored flag that the last part of the test relies
    // on.
    EXPECT_TRUE(ReadRegistryValue(QStringLiteral("General"), QStringLiteral("DesktoplinkCreated"), false).toBool());

    // The default report folder beside the test program does not exist.
    const TShown* Missing = Find(QStringLiteral("Reportpfad nicht gefunden"));
    ASSERT_TRUE(Missing);
    EXPECT_TRUE(Missing->Content.startsWith(QStringLiteral("Reportpfad\r\r\"") + SysConfiguration.ReportPath + u'"'));
    EXPECT_EQ(Missing->DontShowKey, QStringLiteral("{DF06A133-E22A-47FD-A3E8-6F4337A1AC1A}"));
    EXPECT_TRUE(SysConfiguration.ReportPathNotFound);
    Shown.clear();
    // The path is still missing, yet the second check stays silent because ReportPathNotFound is
    // already set.
    Main->CheckReportPath();
    EXPECT_TRUE(Shown.empty()) << "named once per run";
    // An existing folder must clear the flag again, without a message.
    SysConfiguration.ReportPath = Home.path();
    Main->CheckReportPath();
    EXPECT_TRUE(Shown.empty());
    EXPECT_FALSE(SysConfiguration.ReportPathNotFound);

    // The flag stops the offer for good, whatever the drive.
    NetworkStartHook = [](const QString&) { return true; };
    Main->OfferLinksForANetworkStart();
    NetworkStartHook = nullptr;
    EXPECT_FALSE(Find(QStringLiteral("Programmaufruf im Netzwerk")));
}

namespace {

// Runs Seen when Watched is shown.
class TShowWatch : public QObject {
public:
    // The watch needs no removal by hand: Qt drops an event filter when the filter object is
    // destroyed.
    TShowWatch(QObject* Watched, std::function<void()> Seen) : FSeen(std::move(Seen)) { Watched->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* E) override
    {
        if (E->type() == QEvent::Show)
            FSeen();
        // False lets the event go on to the watched widget, which shows as it would without the
        // watch.
        return false;
    }

private:
    std::function<void()> FSeen;
};

} // namespace

// The time bar comes before the login's write to the user's row and its
// wait for the disk; the row has the login once the start has run.
TEST_P(StartupTest, TheLoginIsWrittenToTheUsersRowRightAfterTheTimeBarShows)
{
    MakeUser();
    MakeProject(QStringLiteral("Vorhanden"));
    // Built directly instead of through Start(), because the watch has to be installed between the
    // constructor, which makes the time bar, and the timer call, which logs the user in.
    Main = std::make_unique<TfrmMainKL>(QStringList{QStringLiteral("kelvo")});
    ASSERT_TRUE(frmTimePanel);
    // -1 stands for "not shown yet". Only the first show is recorded, so a later one can't
    // overwrite it with the state after the login.
    int LoggedInAtShow = -1;
    const TShowWatch Watch(frmTimePanel, [&] {
        if (LoggedInAtShow < 0)
            LoggedInAtShow = Int(QStringLiteral("select isloggedin from users where user_nr = ?"), {User});
    });
    Main->StartupTimerTimer();
    // 0 proves both halves: the bar was shown, or it would still be -1, and the row had no login
    // at that moment, or it would be 1.
    EXPECT_EQ(LoggedInAtShow, 0);
    EXPECT_EQ(GlobalProjectList->User_Nr(), User);
    EXPECT_EQ(Int(QStringLiteral("select isloggedin from users where user_nr = ?"), {User}), 1);
    EXPECT_EQ(Value(QStringLiteral("select logincomputer from users where user_nr = ?"), {User}).toString(), GetComputer());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from users where user_nr = ? and lastlogin = ") + SQLDateTime(Clock), {User}), 1);
}

// The start makes the favourites bar once and shows it exactly when the
// user's configuration asks for it.
TEST_P(StartupTest, TheFavouritesBarShowsWhenTheConfigurationSaysSo)
{
    MakeUser();
    MakeProject(QStringLiteral("Vorhanden"));
    for (const bool Visible : {true, false}) {
        ASSERT_TRUE(Start());
        Configuration->ShowQuickAccess = Visible;
        // Written to the database too, so the value survives if the timer call reads the
        // configuration again.
        ASSERT_TRUE(Configuration->WriteConfig(User));
        Main->StartupTimerTimer();
        ASSERT_TRUE(Main->frmFavorites);
        EXPECT_EQ(Main->frmFavorites->isVisible(), Visible);
        EXPECT_EQ(Configuration->ShowQuickAccess, Visible) << "kept while it shows";
        // Remembers the pointer to show that another CreateFavorites keeps the existing bar
        // instead of replacing it.
        TfrmFavorites* const Made = Main->frmFavorites;
        Main->CreateFavorites();
        EXPECT_EQ(Main->frmFavorites, Made) << "made once";
        // Without this the second round would find the bar of the first one, already visible.
        Main.reset();
    }
}

TEST_P(StartupTest, TheFavouritesBarAddsThroughTheProjectPickerOnlyWhenThereIsOne)
{
    MakeUser();
    ASSERT_TRUE(Start());
    Main->CreateFavorites();
    // With no hook the callback stays empty, which tells the bar that there is no picker to offer.
    EXPECT_FALSE(Main->frmFavorites->ShowProjectPicker);
    // The hook is set only after this, so the bar has to be made anew by another start to pick it
    // up.
    Main.reset();

    QWidget* Owner = nullptr;
    PickProjectHook = [&Owner](QWidget* O) {
        Owner = O;
        return QStringLiteral("{0F0F0F0F-0000-4000-8000-000000000009}");
    };
    ASSERT_TRUE(Start());
    Main->CreateFavorites();
    ASSERT_TRUE(Main->frmFavorites->ShowProjectPicker);
    EXPECT_EQ(Main->frmFavorites->ShowProjectPicker(), QStringLiteral("{0F0F0F0F-0000-4000-8000-000000000009}"));
    // The picker gets the bar itself as its owner, not the main form.
    EXPECT_EQ(Owner, Main->frmFavorites);
    // The hook writes to the local Owner, so it has to go before the test ends.
    PickProjectHook = nullptr;
}
