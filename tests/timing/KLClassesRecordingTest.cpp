// Recording on a real database: every row drives the engine through one
// situation with the fake clock and checks the stamps, the totals and what
// the user was told; after every row both totals must still equal the sums
// of the stamps, with at most one open stamp.
#include "EngineFixture.h"

#include <functional>

using namespace kl;
using namespace kl::test;

namespace {

// Adds nothing to EngineTest; the type of its own gives the table a suite name and gives the rows
// a parameter type through which they reach the fixture.
class RecordingTest : public EngineTest {};

// One situation. Name appears in the failure messages of the row, and Run gets the fixture as a
// parameter because the lambdas capture nothing.
struct TRow {
    const char* Name;
    std::function<void(RecordingTest&)> Run;
};

} // namespace

// The rows run in order on one fixture and one database, so projects, stamps and list state of
// earlier rows are still there. That is why a row makes its own projects and checks stamps and
// totals by project. The clock is not reset either; a row that depends on the time sets it first.
TEST_P(RecordingTest, TableOfSituations)
{
    auto& T = *this;
    const std::vector<TRow> Rows = {
        {"refused: no time account", [](RecordingTest& T) {
             // The refusal comes as a dialog alone. Unlike the row for a wrong state, no status
             // notice is raised, and no stamp may be left behind.
             const QString A = T.MakeProject({.Name = "Ohne Konto", .Timeaccount = false});
             ASSERT_TRUE(T.Load());
             T.SetActiveProject(A);
             EXPECT_EQ(T.PL->ActiveProject(), nullptr);
             ASSERT_EQ(T.Dialogs.size(), 1u);
             EXPECT_EQ(T.Dialogs[0].Instruction, "Kein Zeitkonto");
             EXPECT_EQ(T.Dialogs[0].Content, "Das Projekt \"Ohne Konto\" wurde nicht als Zeitkonto freigeschalten");
             EXPECT_EQ(T.Dialogs[0].DontShowKey, "{A1674B3A-324F-4C71-942A-18A1FF501FA0}");
             EXPECT_EQ(T.CountNotices(klitStatus), 0);
             EXPECT_EQ(T.Stamps(A), 0);
         }},
        {"refused: archived", [](RecordingTest& T) {
             const QString A = T.MakeProject({.Name = "Archiviert"});
             ASSERT_TRUE(T.Load());
             // Archived after the load, on the live item, so the start has to look at the item's
             // present value.
             T.P(A)->SetArchived(T.Clock);
             T.SetActiveProject(A);
             EXPECT_EQ(T.PL->ActiveProject(), nullptr);
             ASSERT_EQ(T.Dialogs.size(), 1u);
             EXPECT_EQ(T.Dialogs[0].Instruction, "Projekt archiviert");
             EXPECT_EQ(T.Dialogs[0].Content, "Das Projekt \"Archiviert\" wurde bereits archiviert und kann nicht mehr gestartet werden.");
         }},
        {"refused: not assigned", [](RecordingTest& T) {
             const QString A = T.MakeProject({.Name = "Entzogen"});
             ASSERT_TRUE(T.Load());
             // The assignment is withdrawn in the database while the loaded list still has the
             // project. The refusal therefore depends on the start asking the database again and
             // not relying on the list.
             T.Exec("update userprojects set storniert = :now where project_nr = ?", {A});
             T.SetActiveProject(A);
             EXPECT_EQ(T.PL->ActiveProject(), nullptr);
             ASSERT_EQ(T.Dialogs.size(), 1u);
             EXPECT_EQ(T.Dialogs[0].Instruction, "Projekt nicht zugewiesen");
             EXPECT_EQ(T.Dialogs[0].Content, "Sie können für dieses Projekt keine Zeiten erfassen, da es Ihnen nicht zugewiesen wurde.");
         }},
        {"refused: wrong state, with the status notice", [](RecordingTest& T) {
             const QString A = T.MakeProject({.Name = "Fertig", .State = psFinished});
             ASSERT_TRUE(T.Load());
             T.SetActiveProject(A);
             EXPECT_EQ(T.PL->ActiveProject(), nullptr);
             ASSERT_EQ(T.Dialogs.size(), 1u);
             EXPECT_EQ(T.Dialogs[0].Instruction, "Falscher Projektstatus");
             EXPECT_EQ(T.Dialogs[0].Content, "Sie können nur Projekte aktivieren die sich im Status \"Läuft\" oder \"Pause\" befinden.");
             // The wrong state is reported twice, by the dialog and by one status notice.
             EXPECT_EQ(T.CountNotices(klitStatus), 1);
         }},
        {"refused: a done task", [](RecordingTest& T) {
             const QString A = T.MakeProject({.Name = "Mit Aufgabe"});
             const QString Task = T.MakeTodo(A, 2, true, T.User, "Erledigt");
             ASSERT_TRUE(T.Load());
             // Starting a task would also start its project. The refusal comes before either, so
             // both the active task and the active project stay empty.
             T.PL->SetActiveTodo_Nr(Task);
             EXPECT_TRUE(T.PL->ActiveTodo_Nr().isEmpty());
             EXPECT_EQ(T.PL->ActiveProject(), nullptr);
             ASSERT_EQ(T.Dialogs.size(), 1u);
             EXPECT_EQ(T.Dialogs[0].Instruction, "Aufgabe bereits erledigt");
             EXPECT_EQ(T.Dialogs[0].Content, "Diese Aufgabe ist bereits abgeschlossen und kann nicht gestartet werden.");
             EXPECT_EQ(T.Dialogs[0].DontShowKey, "{32B008F0-ADD9-41A3-B9E2-AC25D32A2346}");
         }},
        {"start and stop in one minute: deleted, notice without balloon hints", [](RecordingTest& T) {
             const QString A = T.MakeProject({.Name = "Kurz"});
             ASSERT_TRUE(T.Load());
             // Both times fall into the minute 09:00. Seconds do not count, so 40 seconds make 0
             // minutes, and a stamp of 0 minutes is not kept.
             T.At(9, 0, 10);
             T.SetActiveProject(A);
             EXPECT_EQ(T.Stamps(A), 1);
             T.At(9, 0, 50);
             T.PL->Stop();
             EXPECT_EQ(T.Stamps(A), 0);
             EXPECT_EQ(T.ProjectTotal(A), 0);
             // The start marks the assignment as active in timeactivated; deleting the stamp must
             // not leave that mark behind.
             EXPECT_EQ(T.Int("select count(*) from userprojects where project_nr = ? and timeactivated is not null", {A}), 0);
             // One alert for the whole row: the start gave none, but the user has to hear that the
             // stamp was dropped.
             ASSERT_EQ(T.Alerts.size(), 1u);
             EXPECT_EQ(T.Alerts[0].ImageIndex, 59);
             EXPECT_TRUE(T.Alerts[0].Text.startsWith("Projekt gestoppt \"Kurz\"\r\n\r\n"));
             EXPECT_TRUE(T.Alerts[0].Text.endsWith("Der Zeitstempel beträgt weniger als 1 Minute und wird gelöscht."));
             EXPECT_TRUE(T.Alerts[0].Text.contains("= 0 Minuten."));
         }},
        {"09:59:50 to 10:00:05 is one minute", [](RecordingTest& T) {
             const QString A = T.MakeProject({.Name = "Eine Minute"});
             ASSERT_TRUE(T.Load());
             // Only 15 seconds pass, but a minute boundary lies between them. With the seconds cut
             // off the stamp runs from 09:59 to 10:00, which is one minute, and the end is stored
             // as 10:00:00.
             T.At(9, 59, 50);
             T.SetActiveProject(A);
             T.At(10, 0, 5);
             T.PL->Stop();
             EXPECT_EQ(T.StampMinutes(A), 1);
             EXPECT_EQ(T.ProjectTotal(A), 1);
             EXPECT_EQ(T.UserTotal(A), 1);
             // The minute has to arrive in four places: the stamp, the project total, the user's
             // total and the loaded item.
             EXPECT_EQ(T.P(A)->MinutesNeeded, 1);
             EXPECT_EQ(T.Dt("select tilltime from times where project_nr = ?", {A}), EncodeDateTime(2026, 6, 15, 10, 0, 0, 0));
         }},
        {"A to B in one write", [](RecordingTest& T) {
             const QString A = T.MakeProject({.Name = "A"});
             const QString B = T.MakeProject({.Name = "B"});
             ASSERT_TRUE(T.Load());
             T.At(10, 0);
             T.SetActiveProject(A);
             T.At(10, 30);
             // No stop in between: starting B closes A's stamp at 10:30 and opens the new one. The
             // user's row names both projects afterwards, so a later load can restore them.
             T.SetActiveProject(B);
             EXPECT_EQ(T.PL->ActiveProject(), T.P(B));
             EXPECT_EQ(T.PL->LastActiveProject, T.P(A));
             EXPECT_EQ(T.StampMinutes(A), 30);
             EXPECT_EQ(T.OpenStampProject(), B);
             EXPECT_EQ(T.Value("select activeproject_nr from users where user_nr = ?", {T.User}).toString(), B);
             EXPECT_EQ(T.Value("select lastactiveproject_nr from users where user_nr = ?", {T.User}).toString(), A);
             EXPECT_EQ(T.CountNotices(klitProjectStarted), 2);
             T.PL->Stop();
         }},
        {"the running project chosen again: back to the previous project, its task, else a refresh", [](RecordingTest& T) {
             const QString A = T.MakeProject({.Name = "Vorher"});
             const QString B = T.MakeProject({.Name = "Nachher"});
             const QString TaskB = T.MakeTodo(B, 2, false, T.User, "Teilaufgabe");
             ASSERT_TRUE(T.Load());
             // The list is shared with the earlier rows. A previous task left in it would turn the
             // first way back into a task start, which is meant to happen only further down.
             T.PL->LastActiveTodo_Nr.clear();
             T.At(11, 0);
             T.SetActiveProject(A);
             T.At(11, 10);
             T.SetActiveProject(B);
             T.At(11, 20);
             // B is already running, so choosing it again swaps the two projects: B is closed
             // after 10 minutes and A runs again.
             T.SetActiveProject(B);
             EXPECT_EQ(T.PL->ActiveProject(), T.P(A));
             EXPECT_EQ(T.PL->LastActiveProject, T.P(B));
             EXPECT_EQ(T.StampMinutes(B), 10);
             // The previous project had a task: back to the task.
             T.PL->LastActiveTodo_Nr = TaskB;
             T.At(11, 30);
             T.SetActiveProject(A);
             EXPECT_EQ(T.PL->ActiveProject(), T.P(B));
             EXPECT_EQ(T.PL->ActiveTodo_Nr(), TaskB);
             EXPECT_EQ(T.Value("select todo_nr from times where user_nr = ? and tilltime is null", {T.User}).toString(), TaskB);
             // A ran twice, from 11:00 to 11:10 and from 11:20 to 11:30, so its stamps add up to
             // 20.
             EXPECT_EQ(T.StampMinutes(A), 20);
             // Nothing before: only a refresh, the stamp goes on.
             const QString Open = T.Value("select times_nr from times where user_nr = ? and tilltime is null", {T.User}).toString();
             // With no previous project there is nothing to swap to. The key of the open stamp is
             // compared before and after, because a count of one would also fit a stamp that was
             // closed and replaced.
             T.PL->LastActiveProject = nullptr;
             T.At(11, 50);
             T.SetActiveProject(B);
             EXPECT_EQ(T.PL->ActiveProject(), T.P(B));
             EXPECT_EQ(T.OpenStamps(), 1);
             EXPECT_EQ(T.Value("select times_nr from times where user_nr = ? and tilltime is null", {T.User}).toString(), Open);
         }},
        {"pause and resume: two stamps, stop dialogs only at the stop during the pause", [](RecordingTest& T) {
             const QString A = T.MakeProject({.Name = "Pausiert", .HistoryMode = hmDialogOnStop, .HistoryText = "Notiz"});
             ASSERT_TRUE(T.Load());
             T.At(12, 0);
             T.SetActiveProject(A);
             T.At(12, 20);
             // A pause closes the stamp at 12:20 and moves the project from active to on hold. The
             // dialog for the stop is held back, since the work may go on.
             T.PL->Pause(false);
             EXPECT_EQ(T.PL->ProjectMode(), TProjectMode::pmPause);
             EXPECT_EQ(T.PL->ActiveProject(), nullptr);
             EXPECT_EQ(T.PL->ActiveProjectOnHold(), T.P(A));
             EXPECT_EQ(T.OpenStamps(), 0);
             EXPECT_TRUE(T.HistoryDialogs.empty());
             T.At(12, 30);
             // Going back to project mode starts the project on hold again with a second stamp.
             // The ten minutes of the pause belong to neither.
             T.PL->SetProjectMode(TProjectMode::pmProject);
             EXPECT_EQ(T.PL->ActiveProject(), T.P(A));
             EXPECT_EQ(T.PL->ActiveProjectOnHold(), nullptr);
             EXPECT_EQ(T.Stamps(A), 2);
             T.At(12, 45);
             T.PL->Pause(false);
             EXPECT_TRUE(T.HistoryDialogs.empty());
             // Both stamps are closed during the pause, so the latest end belongs to the one
             // closed at 12:45. The dialog must refer to that stamp, as the stop at 12:50 has no
             // open one.
             const QString Last = T.Value("select times_nr from times where project_nr = ? order by tilltime desc", {A}).toString();
             T.At(12, 50);
             T.PL->Stop();
             ASSERT_EQ(T.HistoryDialogs.size(), 1u);
             EXPECT_EQ(T.HistoryDialogs[0].CommentPos, acpStop);
             EXPECT_EQ(T.HistoryDialogs[0].Times_Nr, Last);
             EXPECT_EQ(T.HistoryDialogs[0].Text, "Notiz");
             EXPECT_EQ(T.PL->ActiveProjectOnHold(), nullptr);
             EXPECT_EQ(T.PL->ProjectMode(), TProjectMode::pmProject);
             // 12:00 to 12:20 and 12:30 to 12:45 give 20 + 15. The stop during the pause adds
             // nothing.
             EXPECT_EQ(T.StampMinutes(A), 35);
         }},
        {"rmm15min threshold 1: 16 becomes 30, 15 stays", [](RecordingTest& T) {
             const QString A = T.MakeProject({.Name = "Viertel", .Round = rmm15min, .Threshold = 1});
             ASSERT_TRUE(T.Load());
             T.At(13, 0);
             T.SetActiveProject(A);
             // The 30 seconds are cut off first, leaving 16 minutes. That is one minute past a
             // full quarter, which reaches the threshold of 1, so the next quarter is booked.
             T.At(13, 16, 30);
             T.PL->Stop();
             EXPECT_EQ(T.StampMinutes(A), 30);
             // The end moves along with the rounding, so that start and end still span the booked
             // 30 minutes. The real end, 13:16, is kept in its own column.
             EXPECT_EQ(T.Dt("select tilltime from times where project_nr = ?", {A}), EncodeDateTime(2026, 6, 15, 13, 30, 0, 0));
             EXPECT_EQ(T.Dt("select tilltimebeforerounding from times where project_nr = ?", {A}), EncodeDateTime(2026, 6, 15, 13, 16, 0, 0));
             EXPECT_EQ(T.Int("select fulltimestampmode from times where project_nr = ?", {A}), int(rmm15min));
             T.At(14, 0);
             T.SetActiveProject(A);
             T.At(14, 15);
             T.PL->Stop();
             // Exactly 15 minutes leave no remainder and are not raised: 30 + 15 = 45.
             EXPECT_EQ(T.StampMinutes(A), 45);
             EXPECT_EQ(T.P(A)->MinutesNeeded, 45);
         }},
        {"rmmBillingPeriod rounds to the billing unit", [](RecordingTest& T) {
             const QString A = T.MakeProject({.Name = "Takt", .Round = rmmBillingPeriod, .Threshold = 1, .BillingUnit = 20});
             ASSERT_TRUE(T.Load());
             T.At(15, 0);
             T.SetActiveProject(A);
             // The step is the project's own billing unit. 25 minutes are 5 past the first 20, so
             // they become 40.
             T.At(15, 25);
             T.PL->Stop();
             EXPECT_EQ(T.StampMinutes(A), 40);
         }},
        {"a sub-project is rounded by its main project under gpmMainProject", [](RecordingTest& T) {
             const QString M = T.MakeProject({.Name = "Haupt", .Round = rmm30min, .Threshold = 1});
             const QString S = T.MakeProject({.Name = "Unter", .GetPriceFrom = gpmMainProject, .Parent = M});
             ASSERT_TRUE(T.Load());
             // The sub-project is made without a rounding of its own; the load has already put the
             // main project's mode on the item.
             EXPECT_EQ(T.P(S)->Fulltimestampmode, rmm30min);
             T.At(16, 0);
             T.SetActiveProject(S);
             T.At(16, 10);
             T.PL->Stop();
             EXPECT_EQ(T.StampMinutes(S), 30);
             // Only the rule comes from the main project. The 10 minutes, rounded to 30, stay on
             // the sub-project and reach the main project just through the sum over both.
             EXPECT_EQ(T.StampMinutes(M), 0);
             EXPECT_EQ(T.PL->ProjektSumme(M, true), 30);
         }},
        {"a flat-rate project is never rounded", [](RecordingTest& T) {
             // Has the same rounding and threshold as the quarter-hour row, where 16 minutes
             // became 30. The flat-rate price alone switches the rounding off.
             const QString A = T.MakeProject({.Name = "Pauschal", .Round = rmm15min, .Threshold = 1, .FlatratePrice = 100});
             ASSERT_TRUE(T.Load());
             T.At(17, 0);
             T.SetActiveProject(A);
             T.At(17, 16);
             T.PL->Stop();
             EXPECT_EQ(T.StampMinutes(A), 16);
         }},
        {"klamNone stamps state 1", [](RecordingTest& T) {
             const QString A = T.MakeProject({.Name = "Intern", .Accountmode = klamNone});
             const QString B = T.MakeProject({.Name = "Extern"});
             ASSERT_TRUE(T.Load());
             T.At(18, 0);
             T.SetActiveProject(A);
             T.At(18, 5);
             // Switching closes one stamp and opens the other, so this also shows that each stamp
             // takes its state from its own project.
             T.SetActiveProject(B);
             T.At(18, 10);
             T.PL->Stop();
             EXPECT_EQ(T.Int("select state from times where project_nr = ?", {A}), int(kltssDontAccount));
             EXPECT_EQ(T.Int("select state from times where project_nr = ?", {B}), int(kltssAccountNormal));
         }},
        {"an open stamp of the same project goes on after a restart", [](RecordingTest& T) {
             const QString A = T.MakeProject({.Name = "Weiter"});
             const QString Nr = NewGUIDString();
             T.At(19, 0);
             // This and the next two statements leave the database as a running project would: an
             // open stamp, the assignment marked active and the project named in the user's row.
             T.Exec("insert into times (times_nr, project_nr, user_nr, fromtime, minutesneeded, manualentry, state) values (?, ?, ?, " + SQLDateTime(EncodeDateTime(2026, 6, 15, 18, 0, 0, 0)) + ", 0, 0, 0)", {Nr, A, T.User});
             T.Exec("update userprojects set timeactivated = " + SQLDateTime(EncodeDateTime(2026, 6, 15, 18, 0, 0, 0)) + " where project_nr = ?", {A});
             T.Exec("update users set activeproject_nr = ? where user_nr = ?", {A, T.User});
             T.Exec("update users set isloggedin = 0 where user_nr = ?", {T.User});
             // A new list stands for the restarted program. It knows nothing of the earlier one,
             // so what it finds running can come only from the database.
             T.PL = std::make_unique<TProjectList>();
             T.PL->FinishProject = false;
             T.PL->SetUsername("TESTER");
             // Switched on just for this load, because the alert is what the row checks, and
             // switched off again since the later rows use the same configuration.
             Configuration->UseBalloonHint = true;
             ASSERT_TRUE(T.Load());
             Configuration->UseBalloonHint = false;
             EXPECT_EQ(T.PL->ActiveProject(), T.P(A));
             // The alert says that the stamp goes on, not that a project started.
             ASSERT_EQ(T.Alerts.size(), 1u);
             EXPECT_EQ(T.Alerts[0].Text, "Zeitstempel fortgesetzt \"Weiter\"\r\rDer offene Zeitstempel seit 15.06.2026 18:00 läuft weiter.");
             EXPECT_EQ(T.Stamps(A), 1);
             // The same key shows that the old stamp was taken up. It therefore keeps its start at
             // 18:00 and has 60 minutes at the stop at 19:00.
             EXPECT_EQ(T.Value("select times_nr from times where user_nr = ? and tilltime is null", {T.User}).toString(), Nr);
             T.PL->Stop();
             EXPECT_EQ(T.StampMinutes(A), 60);
         }},
        {"an open stamp of another project is closed on its own project first", [](RecordingTest& T) {
             const QString C = T.MakeProject({.Name = "Liegengeblieben"});
             const QString D = T.MakeProject({.Name = "Neu"});
             T.Exec("insert into times (times_nr, project_nr, user_nr, fromtime, minutesneeded, manualentry, state) values (?, ?, ?, " + SQLDateTime(EncodeDateTime(2026, 6, 15, 20, 0, 0, 0)) + ", 0, 0, 0)", {NewGUIDString(), C, T.User});
             ASSERT_TRUE(T.Load());
             T.PL->SetActiveProject(nullptr);  // nothing runs in this program
             T.At(20, 45);
             // Only the database knows of C's stamp, so the start of D has to look for open stamps
             // there. C gets its 45 minutes and its total before D's stamp opens, which keeps the
             // open stamps at one.
             T.SetActiveProject(D);
             EXPECT_EQ(T.StampMinutes(C), 45);
             EXPECT_EQ(T.ProjectTotal(C), 45);
             EXPECT_EQ(T.OpenStampProject(), D);
             T.PL->Stop();
         }},
        {"a stop closes its own project's stamp while another computer keeps one of another project open", [](RecordingTest& T) {
             const QString A = T.MakeProject({.Name = "Hier"});
             const QString C = T.MakeProject({.Name = "Anderswo"});
             ASSERT_TRUE(T.Load());
             T.At(21, 0);
             T.SetActiveProject(A);
             // Its key sorts before any other, so that it comes first where the rows go by key.
             const QString Other = "{00000000-0000-0000-0000-000000000001}";
             // Written after A has started, since a start would close it. In this row Other is the
             // key of a stamp, not the second user, who is T.Other.
             T.Exec("insert into times (times_nr, project_nr, user_nr, fromtime, minutesneeded, manualentry, state) values (?, ?, ?, " + SQLDateTime(DateOf(T.Clock) + EncodeTime(21, 5, 0, 0)) + ", 0, 0, 0)", {Other, C, T.User});
             T.At(21, 20);
             // The stop has to choose the stamp by its project and not take the first open one of
             // the user. A gets its 20 minutes, while C's stamp keeps no end, no unrounded end and
             // no minutes.
             T.PL->Stop();
             EXPECT_EQ(T.StampMinutes(A), 20);
             EXPECT_EQ(T.Dt("select tilltimebeforerounding from times where project_nr = ?", {A}), DateOf(T.Clock) + EncodeTime(21, 20, 0, 0));
             EXPECT_EQ(T.OpenStampProject(), C);
             EXPECT_TRUE(T.Value("select tilltimebeforerounding from times where times_nr = ?", {Other}).isNull());
             EXPECT_EQ(T.ProjectTotal(C), 0);
             // Left open, it would be closed by the next start, as in the row before this one, and
             // would bring its own minutes and messages into that row.
             T.Exec("delete from times where times_nr = ?", {Other});   // the other computer's, not for the next rows
         }},
        {"over 10080 minutes warns, over 64000 is capped", [](RecordingTest& T) {
             const QString A = T.MakeProject({.Name = "Lang"});
             ASSERT_TRUE(T.Load());
             T.At(2026, 7, 1, 8, 0);
             T.SetActiveProject(A);
             T.At(2026, 7, 9, 8, 0);
             T.PL->Stop();
             // The warning does not change the booking: eight days are 11520 minutes, and all of
             // them are stored.
             EXPECT_EQ(T.StampMinutes(A), 8 * 1440);
             ASSERT_EQ(T.Dialogs.size(), 1u);
             EXPECT_TRUE(T.Dialogs[0].Content.startsWith("Debugmeldung: Voraussichtlicher Fehler in Zeitberechnung\r\nZeit="));
             EXPECT_TRUE(T.Dialogs[0].Content.endsWith("Minuten: 11520"));
             T.SetActiveProject(A);
             // From 9 July to 28 August are 50 days or 72000 minutes, of which 64000 are booked.
             // The stamp and the user's total must be cut alike.
             T.At(2026, 8, 28, 8, 0);  // 50 days
             T.PL->Stop();
             EXPECT_EQ(T.StampMinutes(A), 8 * 1440 + 64000);
             EXPECT_EQ(T.UserTotal(A), 8 * 1440 + 64000);
         }},
        {"an end before the start deletes the stamp", [](RecordingTest& T) {
             const QString A = T.MakeProject({.Name = "Rückwärts"});
             ASSERT_TRUE(T.Load());
             T.At(2026, 6, 16, 9, 0);
             T.SetActiveProject(A);
             // The end is passed in and lies ten minutes before the start. The stamp is removed
             // like one of 0 minutes, so no negative time reaches the totals, and the project
             // still counts as stopped.
             T.PL->FinishActiveProject(EncodeDateTime(2026, 6, 16, 8, 50, 0, 0));
             EXPECT_EQ(T.Stamps(A), 0);
             EXPECT_EQ(T.ProjectTotal(A), 0);
             EXPECT_EQ(T.PL->ActiveProject(), nullptr);
         }},
        {"stamps across both changes of daylight saving time count the real time", [](RecordingTest& T) {
             const QString A = T.MakeProject({.Name = "Sommerzeit"});
             ASSERT_TRUE(T.Load());
             T.At(2026, 3, 29, 1, 30);
             T.SetActiveProject(A);
             // The clocks jump from 02:00 to 03:00 that night, so the two hours on the clock are
             // 60 real minutes. The difference of the two local times would give 120.
             T.At(2026, 3, 29, 3, 30);
             T.PL->Stop();
             EXPECT_EQ(T.StampMinutes(A), 60);
             T.At(2026, 10, 25, 1, 30);
             T.SetActiveProject(A);
             T.At(2026, 10, 25, 3, 30);
             T.PL->Stop();
             // In October the hour from 02:00 to 03:00 comes twice, so 01:30 to 03:30 lasts 180
             // minutes. The 60 are those from March.
             EXPECT_EQ(T.StampMinutes(A), 60 + 180);
         }},
        {"task start: in progress, command 10 to the creator; project not in the list; project refusing", [](RecordingTest& T) {
             const QString A = T.MakeProject({.Name = "Aufgabenprojekt"});
             const QString Away = T.MakeProject({.Name = "Fremd", .Assigned = false});
             const QString Closed = T.MakeProject({.Name = "Gesperrt", .Timeaccount = false});
             const QString Task = T.MakeTodo(A, 0, false, T.Other, "Angebot schreiben");
             const QString TaskAway = T.MakeTodo(Away, 1, false, T.Other, "Anderswo");
             const QString TaskClosed = T.MakeTodo(Closed, 0, false, T.Other, "Gesperrt");
             ASSERT_TRUE(T.Load());
             T.At(2026, 6, 17, 9, 0);
             // Starting a task starts its project as well. The open stamp carries the task's key
             // and takes the subject as its comment, and the task moves from state 0 to 2.
             T.PL->SetActiveTodo_Nr(Task);
             EXPECT_EQ(T.PL->ActiveProject(), T.P(A));
             EXPECT_EQ(T.PL->ActiveTodoSubject, "Angebot schreiben");
             EXPECT_EQ(T.Int("select taskstate from todo where todo_nr = ?", {Task}), 2);
             EXPECT_EQ(T.Value("select todo_nr from times where user_nr = ? and tilltime is null", {T.User}).toString(), Task);
             EXPECT_EQ(T.Value("select comment from times where user_nr = ? and tilltime is null", {T.User}).toString(), "Angebot schreiben");
             EXPECT_EQ(T.Int("select count(*) from messaging where command = 10 and user_nr = ? and notificationobject_nr = ?", {T.Other, Task}), 1);
             T.At(9, 30);
             // The task's project is not in the list, so there is nothing to record on. The task
             // still becomes active and changes its state, while A's stamp is closed after 30
             // minutes.
             T.PL->SetActiveTodo_Nr(TaskAway);
             EXPECT_EQ(T.PL->ActiveTodo_Nr(), TaskAway);
             EXPECT_EQ(T.PL->ActiveProject(), nullptr);
             EXPECT_EQ(T.OpenStamps(), 0);
             EXPECT_EQ(T.Int("select taskstate from todo where todo_nr = ?", {TaskAway}), 2);
             EXPECT_EQ(T.StampMinutes(A), 30);
             // The count below is meant for the refused start alone.
             T.Dialogs.clear();
             T.PL->SetActiveTodo_Nr(TaskClosed);
             // When the project refuses, the task is given up as well. The list does not return to
             // the task that was active before, and the state stays 0 because nothing has begun.
             EXPECT_TRUE(T.PL->ActiveTodo_Nr().isEmpty());
             EXPECT_TRUE(T.PL->ActiveTodoSubject.isEmpty());
             ASSERT_EQ(T.Dialogs.size(), 1u);
             EXPECT_EQ(T.Dialogs[0].Instruction, "Kein Zeitkonto");
             EXPECT_EQ(T.Int("select taskstate from todo where todo_nr = ?", {TaskClosed}), 0);
         }},
    };
    for (const TRow& R : Rows) {
        SCOPED_TRACE(R.Name);
        // The fixture collects messages over the whole test, so they are cleared before a row
        // counts its own. This also drops what the closing stop of the row before has raised.
        Dialogs.clear();
        Alerts.clear();
        HistoryDialogs.clear();
        Notices.clear();
        R.Run(T);
        // Closes what a row has left running, so that the totals are compared on finished stamps
        // and the next row starts with nothing active. Rows that have stopped already get a second
        // stop, which must change nothing.
        PL->Stop();
        ExpectTotalsMatchStamps();
        // A failed ASSERT inside a row returns from its lambda only, not from this test. The loop
        // has to end here, since later rows would build on a half-finished situation.
        if (HasFatalFailure())
            return;
    }
}

// Runs the whole table once per database, each time with a fixture of its own.
INSTANTIATE_TEST_SUITE_P(Db, RecordingTest,
                         testing::Values(TestDbKind::SQLite, TestDbKind::MySQL), DbKindName);
