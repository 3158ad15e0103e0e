// Project rows on a real database: copying and cancelling their data, the
// end estimate, deleting, moving, copying with sub-projects, team
// assignment, the reconciliation of the totals and the progress question.
#include "EngineFixture.h"

#include "timing/KLTimestampOps.h"

#include "core/KLFuncs.h"
#include "core/KLFuncsConfig.h"
#include "controls/KLFuncsWindows.h"

#include <QDialog>
#include <QLineEdit>

using namespace kl;
using namespace kl::test;

namespace {

// Grant adds this key to UserRights. With it, DeleteByHauptprojektNr also cancels sub-projects
// that another user is responsible for; without it those rows and their stamps have to stay live.
const char* const RightDeleteOthersSub = "{27B5CB3F-DB12-49BF-AFF2-F3DE003D4582}";
// CheckProgress asks nothing until this key is granted, even when there are projects that are due.
const char* const KLProjectMaintenanceRightProgress = "{B3190A36-63C7-4138-82E4-71CA5A22DB75}";

// Puts scripted answers in place of the input box, the user picker and the task dialogs. A test
// sets Input, PickedUser or Answer, calls the engine, and then compares what was recorded with the
// rows in the database. Since the input and picker hooks capture this, TearDown has to take them
// out again before the fixture is gone. Test data is written by SQL past the engine, so a project
// has to exist before Load is called if the test wants to find it in PL.
class ProjectMaintenanceTest : public EngineTest {
public:
    // Left empty, the hook accepts the proposed value unchanged, as if the user had just pressed
    // OK. CopyProject then takes its own "Kopie von Haupt" as the name.
    QString Input;             // what the input dialog answers
    bool InputCancels = false;
    // One entry per question, "caption|prompt|proposed value", noted before the answer is chosen.
    // A cancelled question therefore shows up here too.
    std::vector<QString> InputCaptions;
    std::vector<QString> PickerTitles;
    QString PickedUser;        // empty: the picker is cancelled

    void SetUp() override
    {
        EngineTest::SetUp();
        // A fatal failure or a skip in the base only leaves the base's SetUp. Without this test
        // the lines below would go on with an engine that may not have been built.
        if (HasFatalFailure() || IsSkipped())
            return;
        // A borrowed pointer: PL keeps the ownership, so TearDown sets the global back to null
        // before the base takes the engine down.
        GlobalProjectList = PL.get();
        KLInputQueryHook = [this](const QString& Caption, const QString& Prompt, QString& Value, int) {
            InputCaptions.push_back(Caption + QLatin1Char('|') + Prompt + QLatin1Char('|') + Value);
            if (InputCancels)
                return false;
            // The value is replaced only when a test supplied one. Otherwise the caller gets its
            // own proposal back together with true.
            if (!Input.isEmpty())
                Value = Input;
            return true;
        };
        EstimateUserPickerHook = [this](const QString& Title, const QString& Text, QString& U) {
            PickerTitles.push_back(Title + QLatin1Char('|') + Text);
            // The user is written even when empty, and the result is false in that case. A
            // cancelled picker thus gives both an empty key and a refusal.
            U = PickedUser;
            return !U.isEmpty();
        };
        // A message with only OK (an error, a note) is answered with OK.
        DialogResponder = [this](TdzTaskDialog& D, const QString& Key) {
            QString Content = D.Content;
            // Takes off one line end per round, so a message ending in two of them is compared
            // without either. The expected texts then need not know how many the dialog appends.
            while (Content.endsWith(QStringLiteral("\r\n")))
                Content.chop(2);
            Dialogs.push_back({D.Instruction, Content, Key, {}});
            // Answer is used if the dialog offers that button. With Answer at tdrNo, a plain
            // message gets the code of its first button instead. A dialog without a button list
            // gets Answer as it is, because front() on an empty list is undefined.
            return D.FindButton(Answer) || D.Buttons().empty() ? Answer : D.Buttons().front().Code;
        };
        // Tests start without rights, so a test that needs one has to call Grant, and the cases
        // "without the right" need no preparation.
        UserRights.Clear();
    }
    void TearDown() override
    {
        // The hooks go first, while the fixture they point to is still whole; the base's TearDown
        // comes last because the global list points into what it takes down.
        KLInputQueryHook = nullptr;
        EstimateUserPickerHook = nullptr;
        UserRights.Clear();
        GlobalProjectList = nullptr;
        EngineTest::TearDown();
    }
    // Rights are stored as "key=value" entries. The trailing equals sign makes this one with an
    // empty value.
    void Grant(const char* Right) { UserRights.Add(QLatin1String(Right) + QLatin1Char('=')); }

    // Writes a stamp that ends at Clock and began Minutes earlier; a day counts as 1.0, so 30
    // minutes are 30 / 1440 = 0.0208. The row bypasses the engine, so the totals in projects and
    // userprojects stay as they were, which is what the reconciliation test builds on. An open
    // stamp has no end and 0 minutes, whatever Minutes says.
    QString AddStamp(const QString& Project, const QString& Who, int Minutes, bool Open = false)
    {
        const QString Nr = NewGUIDString();
        const TDateTime From = Clock - Minutes / 1440.0;
        // The dates are put into the text by SQLDateTime, while keys and minutes are bound in the
        // order of the question marks. itemdate is the day the stamp began, so one that runs over
        // midnight belongs to the earlier day.
        Exec(QStringLiteral("insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, minutesneeded, itemdate, state, manualentry) values (?, ?, ?, ")
                 + SQLDateTime(From) + QStringLiteral(", ") + (Open ? QStringLiteral("NULL") : SQLDateTime(Clock))
                 + QStringLiteral(", ?, ") + SQLDateTime(DateOf(From)) + QStringLiteral(", 0, 0)"),
             {Nr, Who, Project, Open ? 0 : Minutes});
        return Nr;
    }
    // A row counts as cancelled as soon as storniert holds a date; nothing is removed from the
    // table. Table and key column are pasted into the text because a bound parameter cannot stand
    // for a name.
    bool Cancelled(const char* Table, const char* Key, const QString& Nr)
    {
        return !Value(QStringLiteral("select storniert from %1 where %2 = ?").arg(QLatin1String(Table), QLatin1String(Key)), {Nr}).isNull();
    }
    // Gives the copy and move tests a client other than NumberedGUID(1), which MakeProject's rows
    // carry, so that a change of client can be seen.
    QString MakeClient()
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into clients (client_nr, clientname) values (?, 'Kunde')"), {Nr});
        return Nr;
    }
    // Counts over the whole table, not over the list in PL. The expected numbers hold only where
    // the test made all the projects itself.
    int LiveProjects() { return Int(QStringLiteral("select count(*) from projects where storniert is null")); }
};

// ------------------------------------------------------------ rows and estimate

TEST_P(ProjectMaintenanceTest, CopyProjectRowCopiesTheSettingsButNotTheMinutes)
{
    // The source gets recognisable values in the columns a copy takes over, and 120 minutes that
    // it must not take over. A column forgotten in the copy would fail its comparison below.
    const QString Src = MakeProject({.Name = QStringLiteral("Quelle"), .BillingUnit = 15, .MinutesNeeded = 120});
    Exec(QStringLiteral("update projects set comment = 'K', projectnumber = 'P-7', notifyonprogressrecepients = 'a@b.de', fulltimestampthreshold = 9, priceperbillingunit = 12.5, startdate = ")
             + SQLDateTime(EncodeDate(2026, 1, 5)) + QStringLiteral(" where project_nr = ?"),
         {Src});
    const QString Client = MakeClient();
    // The first round passes no client and leaves the number out: the copy has NumberedGUID(1) as
    // client and NULL as projectnumber. The second round passes a client and keeps the number.
    for (bool WithNumber : {false, true}) {
        QString Nr;
        CopyProjectRow(Src, WithNumber ? Client : QString(), QString(), QStringLiteral("Kopie"), WithNumber, Nr);
        ASSERT_TRUE(IsGUID(Nr));
        auto D = OpenSQL(QStringLiteral("select * from projects where project_nr = ?"), false, Conn.get(), {Nr});
        ASSERT_FALSE(D->Eof());
        EXPECT_EQ(D->FieldByName(QStringLiteral("parent_project_nr"))->AsString(), Nr) << "a copied main project is its own parent";
        EXPECT_EQ(D->FieldByName(QStringLiteral("projectname"))->AsString(), QStringLiteral("Kopie"));
        EXPECT_EQ(D->FieldByName(QStringLiteral("minutesneeded"))->AsInteger(), 0);
        EXPECT_EQ(D->FieldByName(QStringLiteral("client_nr"))->AsString(), WithNumber ? Client : NumberedGUID(1));
        EXPECT_EQ(D->FieldByName(QStringLiteral("projectnumber"))->IsNull(), !WithNumber);
        EXPECT_EQ(D->FieldByName(QStringLiteral("comment"))->AsString(), QStringLiteral("K"));
        EXPECT_EQ(D->FieldByName(QStringLiteral("billingunit"))->AsInteger(), 15);
        EXPECT_EQ(D->FieldByName(QStringLiteral("priceperbillingunit"))->AsCurrency(), Currency::FromDouble(12.5));
        EXPECT_EQ(D->FieldByName(QStringLiteral("notifyonprogressrecepients"))->AsString(), QStringLiteral("a@b.de"));
        EXPECT_EQ(D->FieldByName(QStringLiteral("fulltimestampthreshold"))->AsInteger(), 9);
        EXPECT_EQ(D->FieldByName(QStringLiteral("startdate"))->AsDateTime(), EncodeDate(2026, 1, 5));
        // The copy also needs its own assignment to the current user, starting at zero minutes.
        // Load passes over a project without one, as "Fremd" shows in the test of DeleteByNr.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from userprojects where project_nr = ? and user_nr = ? and minutesneeded = 0 and storniert is null"), {Nr, User}), 1);
    }
    // Starts with a value so that the check proves CopyProjectRow empties the result itself when
    // the source does not exist, rather than leaving what was there.
    QString None = QStringLiteral("x");
    CopyProjectRow(NewGUIDString(), {}, {}, QStringLiteral("Nichts"), false, None);
    EXPECT_TRUE(None.isEmpty()) << "a missing source writes nothing";
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projects where projectname = 'Nichts'")), 0);
}

TEST_P(ProjectMaintenanceTest, CancelProjectDataCancelsTheSevenKindsOfRowsOfThatProjectOnly)
{
    const QString A = MakeProject({.Name = QStringLiteral("A")});
    const QString B = MakeProject({.Name = QStringLiteral("B")});
    // Lies well apart from the date of the cancel under test, so an overwritten storniert would be
    // noticed.
    const TDateTime Earlier = EncodeDateTime(2026, 1, 1, 9, 0, 0, 0);
    struct Row { const char* Table; const char* Key; };
    // These six tables are filled by hand. The seventh kind, userprojects, already has a row from
    // MakeProject and is checked further down by counting.
    const Row Rows[] = {{"projectprogress", "projectprogress_nr"}, {"times", "times_nr"}, {"projectitems", "projectitem_nr"},
                        {"invoices", "invoice_nr"}, {"todo", "todo_nr"}, {"history", "history_nr"}};
    std::map<QString, QString> OfA, OfB, OldA;
    for (const Row& R : Rows) {
        // Each table gets three rows: a live one of A, a live one of B that must survive, and one
        // of A that was cancelled before. The maps are keyed by table name.
        for (auto* Keys : {&OfA, &OfB, &OldA}) {
            const QString Nr = NewGUIDString();
            // The address of the map decides the project: only OfB belongs to B. The earlier
            // cancelled rows belong to A, so the call does come across them.
            const QString P = Keys == &OfB ? B : A;
            Exec(QStringLiteral("insert into %1 (%2, project_nr, storniert) values (?, ?, %3)")
                     .arg(QLatin1String(R.Table), QLatin1String(R.Key), Keys == &OldA ? SQLDateTime(Earlier) : QStringLiteral("NULL")),
                 {Nr, P});
            (*Keys)[QLatin1String(R.Table)] = Nr;
        }
    }
    ASSERT_TRUE(CancelProjectData(A));
    for (const Row& R : Rows) {
        EXPECT_TRUE(Cancelled(R.Table, R.Key, OfA[QLatin1String(R.Table)])) << R.Table;
        EXPECT_FALSE(Cancelled(R.Table, R.Key, OfB[QLatin1String(R.Table)])) << R.Table;
        EXPECT_EQ(Dt(QStringLiteral("select storniert from %1 where %2 = ?").arg(QLatin1String(R.Table), QLatin1String(R.Key)),
                     {OldA[QLatin1String(R.Table)]}),
                  Earlier)
            << R.Table << ": an earlier cancel keeps its date";
    }
    EXPECT_EQ(Int(QStringLiteral("select count(*) from userprojects where project_nr = ? and storniert is null"), {A}), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from userprojects where project_nr = ? and storniert is null"), {B}), 1);
    EXPECT_FALSE(CancelProjectData(QString()));

    // Without the table one of the statements has to fail. B was untouched until now, so its
    // history row can only have been cancelled by the call below, after the failure.
    Exec(QStringLiteral("drop table invoices"));
    Dialogs.clear();
    EXPECT_FALSE(CancelProjectData(B)) << "a failed statement";
    EXPECT_TRUE(Cancelled("history", "history_nr", OfB[QStringLiteral("history")])) << "the later statements still run";
    EXPECT_FALSE(Dialogs.empty()) << "the failure is shown";
}

TEST_P(ProjectMaintenanceTest, UserDisplayNameFallsBackToTheCapitalisedShortcut)
{
    // Has a shortcut but no first or last name, which forces the fallback. "anna MARIA" becomes
    // "Anna Maria": the first letter of each word is raised and the rest lowered.
    const QString Bare = NewGUIDString();
    Exec(QStringLiteral("insert into users (user_nr, shortcut, active) values (?, 'anna MARIA', 1)"), {Bare});
    struct Case { QString Nr; QString Expected; };
    // The last two cases differ on purpose: an unknown key leaves the name that was passed in,
    // while an empty key clears it.
    for (const Case& C : {Case{User, QStringLiteral("Tea Tester")}, Case{Bare, QStringLiteral("Anna Maria")},
                          Case{NewGUIDString(), QStringLiteral("vorher")}, Case{QString(), QString()}}) {
        QString Name = QStringLiteral("vorher");
        GetUserDisplayName(C.Nr, Name);
        EXPECT_EQ(Name, C.Expected) << C.Nr.toStdString();
    }
}

TEST_P(ProjectMaintenanceTest, EstimateProjectEnd)
{
    const TDateTime Monday = EncodeDate(2026, 6, 15);
    // Days are numbered from Monday = 1. The expected ends below are offsets from a Monday, so a
    // wrong start date should stop the test here and not look like a wrong estimate.
    ASSERT_EQ(DayOfTheWeek(Monday), 1);
    // Each of the two lacks just one value, hours or days, so each error message can be traced to
    // its own cause.
    const QString NoDays = NewGUIDString(), ZeroHours = NewGUIDString();
    Exec(QStringLiteral("update users set hoursdayplan = 8, daysweek = 5 where user_nr = ?"), {User});
    Exec(QStringLiteral("insert into users (user_nr, shortcut, active, hoursdayplan, daysweek) values (?, 'ND', 1, 8, NULL)"), {NoDays});
    Exec(QStringLiteral("insert into users (user_nr, shortcut, active, hoursdayplan, daysweek) values (?, 'ZH', 1, 0, 5)"), {ZeroHours});
    // An empty Picked cancels the picker. When Result is false and Message is null, no dialog at
    // all is expected.
    struct Case { const char* Name; QString Picked; int WeekendsAnswer; bool Result; TDateTime End; const char* Message; };
    // 2460 minutes are 41 hours. At 8 hours a day, Monday the 15th to Friday the 19th hold 40, so
    // one hour is left for a sixth day. That is Saturday the 20th (Monday + 5) if weekends count,
    // or Monday the 22nd (Monday + 7) if they are skipped.
    const Case Cases[] = {
        {"weekends counted: the Saturday", User, tdrYes, true, Monday + 5, nullptr},
        {"weekends skipped: the Monday after", User, tdrNo, true, Monday + 7, nullptr},
        {"picker cancelled", QString(), tdrYes, false, 0, nullptr},
        {"no working days", NoDays, tdrYes, false, 0, "Sie haben für den Mitarbeiter noch keine Wochenarbeitstage eingegeben"},
        {"zero hours a day", ZeroHours, tdrYes, false, 0, "Sie haben für den Mitarbeiter noch keine Planstunden eingegeben"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        PickedUser = C.Picked;
        Dialogs.clear();
        // Counts the yes/no questions of this round: the first is the one about weekends and gets
        // the answer of the case, later ones get yes.
        int Call = 0;
        // Takes the place of the responder from SetUp, because the two questions of one estimate
        // need different answers. It holds references to C and Call, so it has to be set anew in
        // every round.
        DialogResponder = [&](TdzTaskDialog& D, const QString& Key) {
            QString Content = D.Content;
            while (Content.endsWith(QStringLiteral("\r\n")))
                Content.chop(2);
            Dialogs.push_back({D.Instruction, Content, Key, {}});
            // A message without a Yes button is answered before Call is raised, so it does not use
            // up the answer meant for the weekends.
            if (!D.FindButton(tdrYes))
                return D.Buttons().front().Code;
            return Call++ == 0 ? C.WeekendsAnswer : tdrYes;
        };
        TDateTime End = 0;
        EXPECT_EQ(EstimateProjectEnd(2460, End, Monday), C.Result);
        if (C.Result) {
            EXPECT_EQ(End, C.End);
            // The order is fixed: first the weekends question, which has a key for not showing it
            // again, then the estimate, which is confirmed with yes.
            ASSERT_EQ(Dialogs.size(), 2u);
            EXPECT_EQ(Dialogs[0].DontShowKey, QStringLiteral("{62020E80-A0A2-41C4-822F-8167FBE3D8B6}"));
            EXPECT_EQ(Dialogs[1].Instruction, QStringLiteral("Projektendeschätzung"));
            EXPECT_TRUE(Dialogs[1].Content.startsWith(QStringLiteral("Das geschätzte Projektende ist der ") + DateToStr(C.End)));
            EXPECT_TRUE(Dialogs[1].Content.contains(QStringLiteral("Aufwand: 41 Stunden\r\nBenutzer: Tea Tester\r\nArbeitstage pro Woche: 5\r\nVerplanbare Arbeitsstunden pro Tag: 8")));
        } else if (C.Message) {
            ASSERT_EQ(Dialogs.size(), 1u);
            EXPECT_EQ(Dialogs[0].Content, QString::fromUtf8(C.Message));
        } else {
            EXPECT_TRUE(Dialogs.empty());
        }
    }
    // The titles are not cleared between the rounds, so the first entry comes from the first case.
    ASSERT_FALSE(PickerTitles.empty());
    EXPECT_EQ(PickerTitles[0], QStringLiteral("Mitarbeiter auswählen|Bitte wählen Sie den Mitarbeiter für den Sie die Berechnung durchführen wollen."));
}

// ------------------------------------------------------------ delete

TEST_P(ProjectMaintenanceTest, DeleteByNrCancelsTheProjectAndItsData)
{
    const QString Loaded = MakeProject({.Name = QStringLiteral("Geladen")});
    // Without an assignment Load leaves this project out, so it exists in the database but not in
    // PL. The two asserts after Load make sure of that difference.
    const QString Foreign = MakeProject({.Name = QStringLiteral("Fremd"), .Assigned = false});
    const QString Stamp = AddStamp(Loaded, User, 30);
    ASSERT_TRUE(Load());
    ASSERT_NE(P(Loaded), nullptr);
    ASSERT_EQ(P(Foreign), nullptr);

    EXPECT_TRUE(PL->DeleteByNr(Loaded));
    EXPECT_EQ(P(Loaded), nullptr);
    EXPECT_TRUE(Cancelled("projects", "project_nr", Loaded));
    EXPECT_EQ(Value(QStringLiteral("select storniertvon_nr from projects where project_nr = ?"), {Loaded}).toString(), User);
    EXPECT_TRUE(Cancelled("times", "times_nr", Stamp));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from userprojects where project_nr = ? and storniert is null"), {Loaded}), 0);

    // The result tells whether a project was removed from the list, not whether the database
    // changed. False also comes back when the delete is refused, as the next test shows, so it
    // cannot be read as "nothing happened".
    EXPECT_FALSE(PL->DeleteByNr(Foreign)) << "not in the list";
    EXPECT_TRUE(Cancelled("projects", "project_nr", Foreign)) << "still deleted in the database";
}

TEST_P(ProjectMaintenanceTest, DeletingStopsTheOwnRecordingAndRefusesWhileAnotherUserRecords)
{
    const QString Main = MakeProject({.Name = QStringLiteral("Haupt")});
    const QString Sub = MakeProject({.Name = QStringLiteral("Unter"), .Parent = Main});
    ASSERT_TRUE(Load());
    // Another user's running stamp on the sub-project: refused, named, nothing touched.
    const QString Running = AddStamp(Sub, Other, 0, true);
    struct Case { const char* Name; std::function<bool()> Delete; };
    // The right is granted before the second delete so that the refusal can only come from the
    // running stamp and not from a missing right. It stays granted for the rest of the test.
    const Case Cases[] = {{"one project", [&] { return PL->DeleteByNr(Main); }},
                          {"main and sub-projects", [&] { Grant(RightDeleteOthersSub); return PL->DeleteByHauptprojektNr(Main, User); }}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Dialogs.clear();
        EXPECT_FALSE(C.Delete());
        ASSERT_EQ(Dialogs.size(), 1u);
        EXPECT_TRUE(Dialogs[0].Content.contains(QStringLiteral("Otto Other"))) << Dialogs[0].Content.toStdString();
        EXPECT_EQ(LiveProjects(), 2);
        EXPECT_NE(P(Main), nullptr);
        // The foreign stamp must still be open and live. The refusal therefore has to come before
        // any recording is stopped or any row cancelled.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from times where times_nr = ? and storniert is null and tilltime is null"), {Running}), 1);
    }
    // Removed outright, not cancelled, so that nothing of the foreign recording is left to stand
    // in the way of the delete below.
    Exec(QStringLiteral("delete from times where times_nr = ?"), {Running});

    // The own recording on the sub-project is stopped and booked, then deleted with it.
    At(9, 0);
    SetActiveProject(Sub);
    // The clock moves 40 minutes on while the sub-project records; that is where the 40 booked
    // minutes in the query below come from.
    At(9, 40);
    EXPECT_TRUE(PL->DeleteByHauptprojektNr(Main, User));
    EXPECT_EQ(PL->ActiveProject(), nullptr);
    // The whole order is in the condition: the stamp has an end and its 40 minutes, so it was
    // stopped and booked, and it carries a cancel date, so it was cancelled with its project.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where project_nr = ? and tilltime is not null and minutesneeded = 40 and storniert is not null"), {Sub}), 1)
        << "the own stamp was booked before the delete";
    EXPECT_EQ(LiveProjects(), 0);
    EXPECT_EQ(PL->Count(), 0);
}

TEST_P(ProjectMaintenanceTest, DeletingSubprojectsWithoutTheRightKeepsOtherUsersOnes)
{
    const QString Main = MakeProject({.Name = QStringLiteral("Haupt")});
    const QString Mine = MakeProject({.Name = QStringLiteral("Meins"), .Parent = Main});
    // The responsible user makes this somebody else's sub-project. It is still in the current
    // user's list, so being loaded is not enough for it to be deleted.
    const QString Theirs = MakeProject({.Name = QStringLiteral("Seins"), .Parent = Main, .Responsible = Other});
    const QString TheirStamp = AddStamp(Theirs, Other, 25);
    ASSERT_TRUE(Load());
    ASSERT_NE(P(Theirs), nullptr);
    // Succeeds although a sub-project is left out: the main project is cancelled, and "Seins"
    // stays live beneath it with its stamp and its place in the list.
    EXPECT_TRUE(PL->DeleteByHauptprojektNr(Main, User));
    EXPECT_TRUE(Cancelled("projects", "project_nr", Mine));
    EXPECT_TRUE(Cancelled("projects", "project_nr", Main));
    EXPECT_FALSE(Cancelled("projects", "project_nr", Theirs));
    EXPECT_FALSE(Cancelled("times", "times_nr", TheirStamp));
    EXPECT_NE(P(Theirs), nullptr);
    EXPECT_EQ(P(Mine), nullptr);

    // With the right, a sub-project not in the list loses its data too.
    PL->Clear();
    Grant(RightDeleteOthersSub);
    // The list is empty now, so the sub-project can only be found through the database. As in
    // DeleteByNr, the result is false although rows are cancelled.
    EXPECT_FALSE(PL->DeleteByHauptprojektNr(Main, User)) << "nothing left in the list";
    EXPECT_TRUE(Cancelled("projects", "project_nr", Theirs));
    EXPECT_TRUE(Cancelled("times", "times_nr", TheirStamp));
}

// ------------------------------------------------------------ move and copy

TEST_P(ProjectMaintenanceTest, MovingUnderAMainProjectThatRecordsTimeAsksFirst)
{
    // A main project that records time itself gives this up when it gets a sub-project:
    // timeaccount goes from 1 to 0, but only after a yes.
    const QString Target = MakeProject({.Name = QStringLiteral("Ziel"), .Timeaccount = true});
    const QString Moved = MakeProject({.Name = QStringLiteral("Wandert")});
    const QString Client = MakeClient();
    const char* const Key = "{D38174B8-4D25-4132-9F9B-4398998FA977}";
    // A no must leave both sides as they were: the moved project keeps its parent and client, and
    // the target keeps its timeaccount.
    Answer = tdrNo;
    EXPECT_FALSE(PL->MoveProject(Moved, Target, Client));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Hauptprojekt anpassen"));
    EXPECT_EQ(Dialogs[0].DontShowKey, QLatin1String(Key));
    // A main project is recognised by having its own key as parent. This is therefore the check
    // that the project is still a main project.
    EXPECT_EQ(Value(QStringLiteral("select parent_project_nr from projects where project_nr = ?"), {Moved}).toString(), Moved);
    EXPECT_EQ(Value(QStringLiteral("select client_nr from projects where project_nr = ?"), {Moved}).toString(), NumberedGUID(1));
    EXPECT_EQ(Int(QStringLiteral("select timeaccount from projects where project_nr = ?"), {Target}), 1);

    Answer = tdrYes;
    EXPECT_TRUE(PL->MoveProject(Moved, Target, Client));
    EXPECT_EQ(Int(QStringLiteral("select timeaccount from projects where project_nr = ?"), {Target}), 0);
    auto D = OpenSQL(QStringLiteral("select parent_project_nr, subprojectorder, client_nr from projects where project_nr = ?"), false, Conn.get(), {Moved});
    EXPECT_EQ(D->FieldByName(QStringLiteral("parent_project_nr"))->AsString(), Target);
    // Moving under a main project sets the order to 99, and moving out again sets it back to 0, as
    // the end of the test shows.
    EXPECT_EQ(D->FieldByName(QStringLiteral("subprojectorder"))->AsInteger(), 99);
    EXPECT_EQ(D->FieldByName(QStringLiteral("client_nr"))->AsString(), Client);

    // Back to a main project of its own.
    EXPECT_TRUE(PL->MoveProject(Moved, QString(), Client));
    // An empty target does not empty the parent column; the project becomes its own parent again.
    EXPECT_EQ(Value(QStringLiteral("select parent_project_nr from projects where project_nr = ?"), {Moved}).toString(), Moved);
    EXPECT_EQ(Int(QStringLiteral("select subprojectorder from projects where project_nr = ?"), {Moved}), 0);
}

TEST_P(ProjectMaintenanceTest, MovingNeverMakesThreeLevels)
{
    // With timeaccount off, the question from the test above cannot come up. The one dialog
    // counted below is then the refusal.
    const QString Target = MakeProject({.Name = QStringLiteral("Ziel"), .Timeaccount = false});
    const QString Main = MakeProject({.Name = QStringLiteral("Haupt")});
    const QString Sub = MakeProject({.Name = QStringLiteral("Unter"), .Parent = Main});
    const QString Loose = MakeProject({.Name = QStringLiteral("Lose")});
    struct Case { const char* Name; QString Project, To; };
    // The first case would give Ziel > Haupt > Unter, the second Haupt > Unter > Lose. So both
    // ends have to be tested: whether the project has sub-projects, and whether the target is one.
    for (const Case& C : {Case{"a main project with sub-projects", Main, Target}, Case{"under a sub-project", Loose, Sub}}) {
        SCOPED_TRACE(C.Name);
        Dialogs.clear();
        EXPECT_FALSE(PL->MoveProject(C.Project, C.To, QString()));
        EXPECT_EQ(Dialogs.size(), 1u);
        // Both projects were main projects, so after the refusal the parent must still be their
        // own key.
        EXPECT_EQ(Value(QStringLiteral("select parent_project_nr from projects where project_nr = ?"), {C.Project}).toString(), C.Project);
    }
}

TEST_P(ProjectMaintenanceTest, CopyingAMainProjectCopiesItsLiveSubprojects)
{
    const QString Main = MakeProject({.Name = QStringLiteral("Haupt"), .MinutesNeeded = 50});
    // The minutes are there so that the zero in the copies means something.
    for (const char* N : {"Eins", "Zwei", "Drei"})
        MakeProject({.Name = QString::fromLatin1(N), .Parent = Main, .MinutesNeeded = 10});
    const QString Gone = MakeProject({.Name = QStringLiteral("Weg"), .Parent = Main});
    Exec(QStringLiteral("update projects set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where project_nr = ?"), {Gone});
    // Counts cancelled rows as well, so a copy of "Weg" would show up in the sums below.
    const int Before = Int(QStringLiteral("select count(*) from projects"));

    InputCancels = true;
    // The question comes before the first insert, so cancelling it gives an empty key and leaves
    // no half-made copy.
    EXPECT_TRUE(PL->CopyProject(Main, QString(), QString(), QString()).isEmpty());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projects")), Before) << "cancelling the name creates nothing";
    ASSERT_EQ(InputCaptions.size(), 1u);
    EXPECT_EQ(InputCaptions[0], QStringLiteral("Projekt kopieren|Neuer Name|Kopie von Haupt"));

    InputCancels = false;
    // Input is still empty, so the proposal is accepted and becomes the name of the copy.
    const QString Copy = PL->CopyProject(Main, QString(), QString(), QString());
    ASSERT_TRUE(IsGUID(Copy));
    // Four new rows: the main project and its three live sub-projects. The cancelled one is not
    // copied.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projects")), Before + 4);
    EXPECT_EQ(Value(QStringLiteral("select projectname from projects where project_nr = ?"), {Copy}).toString(), QStringLiteral("Kopie von Haupt"));
    // A main project is its own parent and would be found by its own key, so the second condition
    // takes it out.
    auto D = OpenSQL(QStringLiteral("select projectname, minutesneeded from projects where parent_project_nr = ? and project_nr <> parent_project_nr order by projectname"),
                     false, Conn.get(), {Copy});
    QStringList Names;
    for (; !D->Eof(); D->Next()) {
        Names << D->FieldByName(QStringLiteral("projectname"))->AsString();
        EXPECT_EQ(D->FieldByName(QStringLiteral("minutesneeded"))->AsInteger(), 0);
    }
    EXPECT_EQ(Names, (QStringList{QStringLiteral("Drei"), QStringLiteral("Eins"), QStringLiteral("Zwei")}));

    // A named copy of a sub-project under another main project: one row, no question.
    InputCaptions.clear();
    // Since the copy above, two projects are called "Eins". The parent picks out the original.
    const QString Eins = Value(QStringLiteral("select project_nr from projects where projectname = 'Eins' and parent_project_nr = ?"), {Main}).toString();
    // Passing a name leaves out the question, and passing a main project puts the copy beneath
    // that one instead of the source's own.
    const QString One = PL->CopyProject(Eins, Copy, QString(), QStringLiteral("Vier"));
    EXPECT_EQ(Value(QStringLiteral("select parent_project_nr from projects where project_nr = ?"), {One}).toString(), Copy);
    EXPECT_TRUE(InputCaptions.empty());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projects")), Before + 5);
}

// Through the real input box: the copy's name takes at most what a project's
// name holds, also when the proposal "Kopie von ..." is longer.
TEST_P(ProjectMaintenanceTest, ACopysNameTakesAtMostItsColumnsSize)
{
    // The name has 75 + 4 = 79 characters. With the 10 of "Kopie von " in front, the proposal
    // would have 89 and is cut to 80: the prefix and 70 times "p", without "Ende".
    const QString Long = QString(75, u'p') + QStringLiteral("Ende");
    const QString Main = MakeProject({.Name = Long});
    // Puts the real box in place of the hook from SetUp, because the limit on the length can only
    // be seen in the real edit field.
    InstallInputQuery();
    QString Proposed;
    // Plays the user in the open dialog. If the field is not found the dialog is cancelled, so the
    // test fails on the missing key of the copy and does not run into a null pointer.
    ModalFormResponder = [&Proposed](QDialog& F) {
        auto* E = F.findChild<QLineEdit*>(QStringLiteral("edValue"));
        if (!E)
            return int(mrCancel);
        Proposed = E->text();
        // Moves the cursor to the end without selecting. The insert then adds to the proposal the
        // way typing does, within the length the field allows; with 80 characters already there,
        // nothing may be added.
        E->end(false);
        E->insert(QStringLiteral(" und mehr"));  // as typed or pasted
        return int(mrOk);
    };
    const QString Copy = PL->CopyProject(Main, QString(), QString(), QString());
    // The responder holds a reference to the local Proposed and must be gone before the test
    // function ends.
    ModalFormResponder = nullptr;
    ASSERT_TRUE(IsGUID(Copy));
    EXPECT_EQ(Proposed, (QStringLiteral("Kopie von ") + Long).left(80));
    EXPECT_EQ(Value(QStringLiteral("select projectname from projects where project_nr = ?"), {Copy}).toString(), Proposed);
}

TEST_P(ProjectMaintenanceTest, ATeamSubprojectGoesToEveryoneOnTheMainProject)
{
    const QString Main = MakeProject({.Name = QStringLiteral("Team"), .Teamproject = true});
    const QString Sub = MakeProject({.Name = QStringLiteral("Neu"), .Parent = Main});
    const QString Third = NewGUIDString();
    Exec(QStringLiteral("insert into users (user_nr, shortcut, active) values (?, 'DRITTER', 1)"), {Third});
    // Makes a second live member of the main project, next to the current user. The row after it
    // is a member whose assignment was cancelled and who must not be passed on.
    Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded) values (?, ?, ?, 0)"), {NewGUIDString(), Main, Other});
    Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, storniert) values (?, ?, ?, 0, ") + SQLDateTime(Clock) + QStringLiteral(")"),
         {NewGUIDString(), Main, Third});
    // Other had the sub-project once: the row comes back with its minutes.
    Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, storniert) values (?, ?, ?, 33, ") + SQLDateTime(Clock) + QStringLiteral(")"),
         {NewGUIDString(), Sub, Other});

    // After a no the sub-project keeps only the live assignment it got when it was made.
    Answer = tdrNo;
    EXPECT_FALSE(PL->AssignTeamprojectFromParent(Main, Sub));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Teamprojekt zuordnen"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from userprojects where project_nr = ? and storniert is null"), {Sub}), 1);

    Answer = tdrYes;
    EXPECT_TRUE(PL->AssignTeamprojectFromParent(Main, Sub));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from userprojects where project_nr = ? and storniert is null"), {Sub}), 2);
    // Two live rows and two rows in all: the cancelled row of Other was brought back, and no
    // second one was put next to it. That is also how its 33 minutes survive.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from userprojects where project_nr = ?"), {Sub}), 2);
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from userprojects where project_nr = ? and user_nr = ?"), {Sub, Other}), 33);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from userprojects where project_nr = ? and user_nr = ?"), {Sub, Third}), 0)
        << "only live members of the main project";

    // The question depends on the main project being a team project. For any other one the call
    // gives false without a dialog.
    const QString Plain = MakeProject({.Name = QStringLiteral("Allein")});
    Dialogs.clear();
    EXPECT_FALSE(PL->AssignTeamprojectFromParent(Plain, Sub));
    EXPECT_TRUE(Dialogs.empty()) << "no team project, no question";
}

// ------------------------------------------------------------ reconciliation

TEST_P(ProjectMaintenanceTest, ReconcilingSetsEveryTotalToItsOwnStamps)
{
    // The stored 500 is wrong on purpose. The live stamps give 300 + 120 = 420; the cancelled 80
    // do not count, and the 45 of the sub-project belong to the sub-project.
    const QString Crashed = MakeProject({.Name = QStringLiteral("Absturz"), .MinutesNeeded = 500});
    const QString Sub = MakeProject({.Name = QStringLiteral("Unter"), .Parent = Crashed, .MinutesNeeded = 0});
    // The counterexample: its total already agrees with its one stamp, so the run should leave its
    // rows alone.
    const QString Right = MakeProject({.Name = QStringLiteral("Stimmt"), .MinutesNeeded = 60});
    Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded) values (?, ?, ?, 7)"), {NewGUIDString(), Crashed, Other});
    AddStamp(Crashed, User, 300);
    AddStamp(Crashed, Other, 120);
    const QString Gone = AddStamp(Crashed, User, 80);
    Exec(QStringLiteral("update times set storniert = ") + SQLDateTime(Clock) + QStringLiteral(" where times_nr = ?"), {Gone});
    AddStamp(Sub, User, 45);
    AddStamp(Right, User, 60);
    // Starts at zero, so that today's date in it after the run proves the run has set it.
    Configuration->LetzterAbgleich = 0;

    Answer = tdrNo;
    EXPECT_FALSE(PL->ProjektZeitenAbgleichen(true, User));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].DontShowKey, QStringLiteral("{6C3801FD-A4F0-44D1-A168-FDF1DE054357}"));
    EXPECT_EQ(ProjectTotal(Crashed), 500);

    // Every row the run writes is logged.
    Exec(QStringLiteral("create table updlog (tablename varchar(20), project_nr varchar(38))"));
    // An update trigger fires for each row that an update hits, even when the value stays the
    // same. Rewriting a correct total would therefore be logged as well.
    for (const char* Table : {"projects", "userprojects"}) {
        const QString T = QLatin1String(Table);
        // The two databases want a different form of trigger: SQLite needs a body in begin and
        // end, the other takes a single statement after "for each row".
        Exec(GetParam() == TestDbKind::SQLite
                 ? QStringLiteral("create trigger log_%1 after update on %1 begin insert into updlog values ('%1', new.project_nr); end").arg(T)
                 : QStringLiteral("create trigger log_%1 after update on %1 for each row insert into updlog values ('%1', new.project_nr)").arg(T));
    }
    Answer = tdrYes;
    EXPECT_TRUE(PL->ProjektZeitenAbgleichen(true, User));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from updlog where project_nr = ?"), {Right}), 0) << "right totals are not rewritten";
    EXPECT_EQ(Int(QStringLiteral("select count(*) from updlog where tablename = 'projects'")), 2) << "the crashed project and its sub-project";
    // These are the rows of the current user and of Other on the crashed project, and the current
    // user's row on its sub-project.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from updlog where tablename = 'userprojects'")), 3);
    EXPECT_EQ(ProjectTotal(Crashed), 420);
    EXPECT_EQ(UserTotal(Crashed), 300);
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from userprojects where project_nr = ? and user_nr = ?"), {Crashed, Other}), 120);
    EXPECT_EQ(ProjectTotal(Sub), 45) << "a main project keeps only its own stamps";
    EXPECT_EQ(ProjectTotal(Right), 60);
    EXPECT_EQ(Configuration->LetzterAbgleich, Date());
    ExpectTotalsMatchStamps();
    // The rebuild of one project agrees with the whole run.
    for (const QString& Nr : {Crashed, Sub, Right}) {
        // One project can also be rebuilt by itself. The result has to agree both with its stamps
        // and with what the full run left.
        ASSERT_TRUE(RecalcProjectMinutes(Nr));
        EXPECT_EQ(ProjectTotal(Nr), StampMinutes(Nr));
    }
    // The fixed number is checked once more because the loop only compares two calculated values,
    // which could both be wrong in the same way.
    EXPECT_EQ(ProjectTotal(Crashed), 420);
}

// ------------------------------------------------------------ progress question

TEST_P(ProjectMaintenanceTest, CheckProgressAsksForRunningProjectsWorkedOnToday)
{
    // progressmode is written by SQL after the project is made, so Load has to come later for the
    // list to have it.
    auto Make = [&](const char* Name, int State) {
        const QString Nr = MakeProject({.Name = QString::fromLatin1(Name), .State = State});
        Exec(QStringLiteral("update projects set progressmode = ? where project_nr = ?"), {int(TProgressMode::pmChangeProject), Nr});
        return Nr;
    };
    // Only the first two are due: work was done on them today and they are running or paused. The
    // others each miss one condition: the stamp is from yesterday, the project is finished, or
    // there is no stamp at all.
    const QString Today1 = Make("Heute1", psRunning), Today2 = Make("Heute2", psPaused), Yesterday = Make("Gestern", psRunning),
                  Finished = Make("Fertig", psFinished), Untouched = Make("Nie", psRunning);
    At(10, 0);
    for (const QString& Nr : {Today1, Today2, Finished})
        AddStamp(Nr, User, 30);
    // The clock goes back a day for just this stamp, which gives it yesterday's date, and is then
    // put right before loading.
    Clock -= 1;
    AddStamp(Yesterday, User, 30);
    Clock += 1;
    ASSERT_TRUE(Load());
    // Used only by being absent: its key must not turn up among the questions.
    Q_UNUSED(Untouched);

    PL->CheckProgress(User, TProgressMode::pmChangeProject);
    EXPECT_TRUE(ProgressQueries.empty()) << "without the right";

    Grant(KLProjectMaintenanceRightProgress);
    Configuration->ProgressReminder = true;
    // The mode passed in has to be the one stored with the project. These have pmChangeProject, so
    // a shutdown asks nothing.
    PL->CheckProgress(User, TProgressMode::pmShutdown);
    EXPECT_TRUE(ProgressQueries.empty()) << "another mode";
    PL->CheckProgress(User, TProgressMode::pmChangeProject);
    // The keys are random, so both sides are sorted; the order of the questions is not part of
    // what is tested.
    std::sort(ProgressQueries.begin(), ProgressQueries.end());
    std::vector<QString> Expected{Today1, Today2};
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(ProgressQueries, Expected);
    EXPECT_FALSE(Hints.empty());

    // The reminder switched off in the dialog ends the round.
    ProgressQueries.clear();
    // Replaces the hook that only records. Two projects are due, yet a single question is
    // expected, so the setting has to be read again between one question and the next.
    ShowProjectProgressQueryHook = [this](TProject* P) {
        ProgressQueries.push_back(P->Project_Nr);
        Configuration->ProgressReminder = false;
        return true;
    };
    PL->CheckProgress(User, TProgressMode::pmChangeProject);
    EXPECT_EQ(ProgressQueries.size(), 1u);
    Configuration->ProgressReminder = true;
}

KL_INSTANTIATE_DB_TESTS(ProjectMaintenanceTest);

} // namespace
