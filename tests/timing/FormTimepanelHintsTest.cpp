// The time bar's information windows: opened by the pointer entering a
// value, read from the database, placed below the value, closed on leave.
#include "StartupFixture.h"
#include "XChild.h"

#include "timing/FormTimepanel.h"

#include "controls/dzHint.h"
#include "controls/dzLabel.h"
#include "controls/dzPanel.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"
#include "timing/KLClasses.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

using namespace kl;
using namespace kl::test;

namespace {

// Starts the program over a test database, shows its time bar and checks what the bar's
// information windows say, where they stand and when they close. The projects and rows go in
// first, StartBar then shows the bar, Run makes a project active, and Enter and Leave send the
// events that set and clear the bar's window pointers. Time moves only where a test changes Clock,
// so the expected minutes are exact. Some tests check which values the bar shows at all, and the
// last pair repeats the windows with a real pointer in a child process.
class TimepanelHintsTest : public StartupTest {
public:
    TfrmTimePanel* Bar = nullptr;
    const QString Client = QStringLiteral("{7C0D1E2F-0000-4000-8000-000000000001}");

    void SetUp() override
    {
        StartupTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it must be
        // asked for here before a user is created.
        if (!IsSkipped() && !HasFatalFailure())
            MakeUser({}, true, true);
    }
    void TearDown() override
    {
        // The bar goes before the base fixture is taken down, the reverse of the order in which
        // they were set up.
        HideTimePanel(false, true);
        StartupTest::TearDown();
    }
    // Must follow the inserts of a test: projects changed by SQL afterwards are not seen in the
    // loaded project list, which is why a later change of the account mode also sets the loaded
    // object. It returns void because the ASSERT macros need that.
    void StartBar()
    {
        ASSERT_TRUE(Start());
        Bar = CreateTimebar(Main.get());
        ASSERT_TRUE(Bar);
        // Puts the free bar at the top of the screen, where its windows have room below it.
        Bar->move(100, 0);
        Bar->show();
        Bar->RenderTimepanelData();
    }
    TProject* Project(const QString& Nr) { return GlobalProjectList->FindByNr(Nr); }
    // Starts the running stamp at the present Clock, so a test sets Clock before calling it and
    // moves Clock afterwards to make minutes pass. The check catches a project that was not
    // accepted as the active one.
    void Run(const QString& Nr)
    {
        GlobalProjectList->SetActiveProject(Project(Nr));
        ASSERT_EQ(GlobalProjectList->ActiveProject(), Project(Nr));
    }
    // Makes an ordinary project first and then hangs it below Parent with an update of its row;
    // called before StartBar so that the loaded list knows the relation.
    QString SubProject(const QString& Name, const QString& Parent)
    {
        const QString Nr = MakeProject(Name);
        Exec(QStringLiteral("update projects set parent_project_nr = ?, subprojectorder = 1 where project_nr = ?"), {Parent, Nr});
        return Nr;
    }
    // Sends the event straight to the widget, without a pointer. sendEvent returns after the
    // handler has run, so the window can be checked on the next line, and it also reaches a label
    // that is hidden at the moment.
    void Enter(QWidget* W)
    {
        QEnterEvent E(QPointF(2, 2), QPointF(2, 2), W->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(W, &E);
    }
    void Leave(QWidget* W)
    {
        QEvent E(QEvent::Leave);
        QCoreApplication::sendEvent(W, &E);
    }
    // The window's header and body as one text.
    static QString Shown(const TdzHintwindow* W) { return W ? W->Header() + QStringLiteral("|") + W->Caption() : QStringLiteral("<closed>"); }
    // Takes x from the label but y from the bar's lower edge, not the label's. With the bar at
    // (100, 0), 30 high, and a label 50 from its left, the result is (150, 30).
    QPoint Below(const QWidget* Label) const
    {
        return QPoint(Label->mapToGlobal(QPoint(0, 0)).x(), Bar->mapToGlobal(QPoint(0, Bar->height())).y());
    }
    // Where a window of W's width opened at Y below Label stands: the
    // window keeps inside the desktop.
    static QPoint Placed(const TdzHintwindow* W, QPoint At)
    {
        const QRect Desk = QGuiApplication::primaryScreen()->virtualGeometry();
        // On a desktop 1280 wide starting at 0, a window 300 wide wanted at x 1100 stands at 980,
        // while one wanted at 150 stays there. The window must be open already, since its width
        // decides; y is left alone.
        At.setX(std::max(Desk.left(), std::min(At.x(), Desk.width() - W->width())));
        return At;
    }
    // Due is ready SQL text from SQLDateTime and is put into the statement as it is; empty means
    // no due date. An empty UserNr gives the task to the test's own user, who is the creator in
    // either case. Done and Cancelled store the present Clock in their columns.
    void Todo(const QString& ProjectNr, const QString& Text, int Priority, const QString& Due,
              const QString& UserNr = {}, bool Done = false, bool Cancelled = false)
    {
        Exec(QStringLiteral("insert into todo (todo_nr, project_nr, user_nr, creator_nr, text, taskstate, priority, itemdate, donedate, storniert) values (?, ?, ?, ?, ?, 0, ?, ")
                 + (Due.isEmpty() ? QStringLiteral("NULL") : Due) + QStringLiteral(", ")
                 + (Done ? SQLDateTime(Clock) : QStringLiteral("NULL")) + QStringLiteral(", ")
                 + (Cancelled ? SQLDateTime(Clock) : QStringLiteral("NULL")) + QStringLiteral(")"),
             {NewGUIDString(), ProjectNr, UserNr.isEmpty() ? User : UserNr, User, Text, Priority});
    }
    // The defaults describe a document that is shown in its project's window, so each test entry
    // names only what differs. The entries are filled by position: {"Geheim", 3} sets Level, and a
    // new field in the middle would shift the later values.
    struct TDoc {
        const char* Title;
        int Level = 1;
        int InBar = 1;
        int Global = 0;
        bool Cancelled = false;
        bool LinkCancelled = false;
    };
    // A document linked to a project (of Parent) or, with an empty project,
    // to the client.
    void Document(const TDoc& D, const QString& ProjectNr, const QString& Parent, const QString& ClientNr = {})
    {
        // One number ties the document row to its link row. The two can be cancelled separately,
        // and either one hides the document.
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into documents (document_nr, title, securitylevel, showintimepanel, projectglobal, storniert) values (?, ?, ?, ?, ?, ")
                 + (D.Cancelled ? SQLDateTime(Clock) : QStringLiteral("NULL")) + QStringLiteral(")"),
             {Nr, QString::fromUtf8(D.Title), D.Level, D.InBar, D.Global});
        Exec(QStringLiteral("insert into documentprojects (documentproject_nr, project_nr, document_nr, parent_project_nr, client_nr, storniert) values (?, ?, ?, ?, ?, ")
                 + (D.LinkCancelled ? SQLDateTime(Clock) : QStringLiteral("NULL")) + QStringLiteral(")"),
             {NewGUIDString(), ProjectNr.isEmpty() ? QVariant() : QVariant(ProjectNr), Nr,
              Parent.isEmpty() ? QVariant() : QVariant(Parent), ClientNr.isEmpty() ? QVariant() : QVariant(ClientNr)});
    }
    // TDateTime counts days, so the end is From plus Minutes / 1440: 60 minutes add 1/24 of a day.
    // Only the stamp is written; the summed minutesneeded of projects and userprojects must be set
    // by the test to match.
    void Stamp(TDateTime From, int Minutes, const QString& ProjectNr)
    {
        Exec(QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded, manualentry, state) values (?, ?, ?, ")
                 + SQLDateTime(From) + QStringLiteral(", ") + SQLDateTime(From + Minutes / 1440.0) + QStringLiteral(", ?, 0, 0)"),
             {NewGUIDString(), ProjectNr, User, Minutes});
    }
};

} // namespace

// Covers both task windows: the running task at the project label and the list of open tasks. Of
// the six tasks made here three may appear in the list; the finished, the cancelled and the other
// user's one must not.
TEST_P(TimepanelHintsTest, RunningTaskAndOpenTasksOpenOnEnterAndCloseOnLeave)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    // At 86 characters the text is longer than the 60 allowed on a line, so it has to be wrapped.
    const QString Long = QStringLiteral("Angebot für die Firma Muster schreiben und an den Vertrieb schicken, danach nachfassen");
    Todo(A, Long, 0, {});
    Todo(A, QStringLiteral("Rechnung prüfen"), 1, SQLDateTime(EncodeDate(2026, 6, 20)));
    // Due two days before the task above but with the lower priority, so the order expected below
    // shows that priority goes before date.
    Todo(A, QStringLiteral("Später"), 2, SQLDateTime(EncodeDate(2026, 6, 18)));
    Todo(A, QStringLiteral("erledigt"), 0, {}, {}, true);
    Todo(A, QStringLiteral("storniert"), 0, {}, {}, false, true);
    // The second user exists only to own an open task of the same project, which must stay out of
    // the list.
    Exec(QStringLiteral("insert into users (user_nr, shortcut, active, admin, securitylevel) values ('{6B0C1D2E-0000-4000-8000-000000000009}', 'OTTO', 1, 0, 1)"));
    Todo(A, QStringLiteral("von Otto"), 0, {}, QStringLiteral("{6B0C1D2E-0000-4000-8000-000000000009}"));
    StartBar();

    // Without a running project neither window opens.
    Enter(Bar->lbActiveProject);
    Enter(Bar->lbTasks);
    EXPECT_FALSE(Bar->hwActiveTodo);
    EXPECT_FALSE(Bar->hwTodo);
    Leave(Bar->lbActiveProject);
    Leave(Bar->lbTasks);

    // A running project without a task: no running-task window.
    Run(A);
    Enter(Bar->lbActiveProject);
    EXPECT_FALSE(Bar->hwActiveTodo);
    Leave(Bar->lbActiveProject);

    const QString Task = Value(QStringLiteral("select todo_nr from todo where text = ?"), {QStringLiteral("Rechnung prüfen")}).toString();
    // Choosing the running task must leave the running project as it is, which the next check
    // makes sure of before the window is opened.
    GlobalProjectList->SetActiveTodo_Nr(Task);
    ASSERT_EQ(GlobalProjectList->ActiveProject(), Project(A));
    Bar->RenderTimepanelData();
    Enter(Bar->lbActiveProject);
    ASSERT_TRUE(Bar->hwActiveTodo);
    EXPECT_EQ(Shown(Bar->hwActiveTodo), QStringLiteral("Laufende Aufgabe|Rechnung prüfen"));
    EXPECT_TRUE(Bar->hwActiveTodo->isVisible());
    EXPECT_EQ(Bar->hwActiveTodo->pos(), Placed(Bar->hwActiveTodo, Below(Bar->lbActiveProject)));
    EXPECT_EQ(Bar->hwActiveTodo->HintStyle, hsAbout);
    // Entering a panel only raises: the running-task window belongs to the label.
    TdzHintwindow* First = Bar->hwActiveTodo;
    Enter(Bar->paSubprojects);
    EXPECT_EQ(Bar->hwActiveTodo, First);
    Leave(Bar->lbActiveProject);
    EXPECT_FALSE(Bar->hwActiveTodo);

    Enter(Bar->lbTasks);
    ASSERT_TRUE(Bar->hwTodo);
    EXPECT_EQ(Bar->hwTodo->Header(), QStringLiteral("Offene Aufgaben für aktives Projekt"));
    EXPECT_EQ(Bar->hwTodo->pos(), Placed(Bar->hwTodo, Below(Bar->lbTasks)));
    const QStringList Lines = Bar->hwTodo->Caption().split(QLatin1Char('\n'));
    // The urgent task first, wrapped at 60 characters with its later lines
    // indented past the date, and marked; then the others by priority.
    ASSERT_GE(Lines.size(), 4);
    // A task without a due date has nothing before the colon, so its first line begins with these
    // three characters.
    const QString Prefix = QStringLiteral(" : ");
    EXPECT_TRUE(Lines[0].startsWith(Prefix + QStringLiteral("Angebot"))) << Lines[0].toStdString();
    EXPECT_LE(Lines[0].size() - Prefix.size(), 60);
    // Gives 3 + 8 = 11 blanks before each continued line.
    const int Indent = int(Prefix.size()) + 8;
    int Row = 1;
    QString Joined = Lines[0].mid(Prefix.size());
    // Takes lines as long as they carry the full indent, and leaves Row at the first line of the
    // next task. A further blank after the indent would mean that it is too wide.
    for (; Row < Lines.size() && Lines[Row].startsWith(QString(Indent, QLatin1Char(' '))); ++Row) {
        EXPECT_NE(Lines[Row][Indent], QLatin1Char(' ')) << Lines[Row].toStdString();
        // The wrap replaces a blank by the line break, so joining with one blank must give back
        // the whole text; a lost or doubled word would show here.
        Joined += QLatin1Char(' ') + Lines[Row].mid(Indent);
    }
    EXPECT_GT(Row, 1) << "the long text is not wrapped";
    EXPECT_EQ(Joined, Long + QStringLiteral(" (!)"));
    // Row lines of the long task plus one for each of the two others. If the long text takes two
    // lines, the list has exactly four, which leaves no room for the three excluded tasks.
    ASSERT_EQ(Lines.size(), Row + 2);
    EXPECT_EQ(Lines[Row], DateToStr(EncodeDate(2026, 6, 20)) + QStringLiteral(" : Rechnung prüfen"));
    EXPECT_EQ(Lines[Row + 1], DateToStr(EncodeDate(2026, 6, 18)) + QStringLiteral(" : Später"));
    // A second enter keeps the open window.
    TdzHintwindow* Open = Bar->hwTodo;
    Enter(Bar->lbTasks);
    EXPECT_EQ(Bar->hwTodo, Open);
    Leave(Bar->lbTasks);
    EXPECT_FALSE(Bar->hwTodo);

    // Finishes all tasks behind the bar's back. The next enter must read them again and still open
    // the window, with the text for an empty list.
    Exec(QStringLiteral("update todo set donedate = ") + SQLDateTime(Clock));
    Enter(Bar->lbTasks);
    EXPECT_EQ(Shown(Bar->hwTodo), QStringLiteral("Offene Aufgaben für aktives Projekt|< keine >"));
    Leave(Bar->lbTasks);
}

// Follows the user's window through opening, a refresh while open and a render after closing, and
// then checks that internal work is left out of the sums.
TEST_P(TimepanelHintsTest, WorkingTimesSumDayWeekAndMonthWithTheRunningStampAndFollowTheRender)
{
    const QString A = MakeProject(QStringLiteral("Alpha")), Internal = MakeProject(QStringLiteral("Intern"));
    Exec(QStringLiteral("update projects set accountmode = ? where project_nr = ?"), {int(klamNone), Internal});
    // Wednesday 17 June: today, Monday, the 2nd of the month, May.
    Stamp(EncodeDateTime(2026, 6, 17, 7, 0, 0, 0), 60, A);
    Stamp(EncodeDateTime(2026, 6, 15, 8, 0, 0, 0), 120, A);
    Stamp(EncodeDateTime(2026, 6, 2, 8, 0, 0, 0), 30, A);
    Stamp(EncodeDateTime(2026, 5, 31, 8, 0, 0, 0), 15, A);
    // The stored total has to agree with the stamps written by hand: 60 + 120 + 30 + 15 = 225.
    Exec(QStringLiteral("update projects set minutesneeded = 225 where project_nr = ?"), {A});
    Exec(QStringLiteral("update userprojects set minutesneeded = 225 where project_nr = ?"), {A});
    // Set before the start so that today is the Wednesday; the running stamp then begins at 9:35.
    Clock = EncodeDateTime(2026, 6, 17, 9, 35, 0, 0);
    StartBar();
    Run(A);
    Clock = EncodeDateTime(2026, 6, 17, 10, 0, 0, 0);
    Bar->RenderTimepanelData();
    auto Expected = [](int Day, int Week, int Month) {
        return QStringLiteral("Arbeitszeiten|Heute         \t:   ") + FormatMinutes(Day) + QStringLiteral("\nAktuelle Woche\t:   ")
             + FormatMinutes(Week) + QStringLiteral("\nAktueller Monat\t:   ") + FormatMinutes(Month);
    };
    Enter(Bar->lbBenutzername);
    ASSERT_TRUE(Bar->hwUser);
    // The stamp runs 25 minutes, from 9:35 to 10:00. Day: 60 + 25 = 85; week: 120 more from
    // Monday, 205; month: 30 more from the 2nd, 235. The 15 minutes of 31 May count in none of
    // them.
    EXPECT_EQ(Shown(Bar->hwUser), Expected(85, 205, 235));
    EXPECT_EQ(Bar->hwUser->festeBreite, 180);
    const QPoint At = Bar->hwUser->pos();
    EXPECT_EQ(At, Placed(Bar->hwUser, Below(Bar->lbBenutzername)));

    // The render refreshes the open window in place.
    Clock += 2.0 / 1440;
    Bar->RenderTimepanelData();
    ASSERT_TRUE(Bar->hwUser);
    // Two more minutes of the running stamp raise all three sums by two, while the position and
    // the fixed width stay as they were at opening.
    EXPECT_EQ(Shown(Bar->hwUser), Expected(87, 207, 237));
    EXPECT_EQ(Bar->hwUser->pos(), At);
    EXPECT_EQ(Bar->hwUser->festeBreite, 180);
    Leave(Bar->lbBenutzername);
    EXPECT_FALSE(Bar->hwUser);
    // A closed window is not opened by the render.
    Clock += 1.0 / 1440;
    Bar->RenderTimepanelData();
    EXPECT_FALSE(Bar->hwUser);

    // The sums hold billable time only: a running internal stamp adds nothing,
    // as in the bar's day total.
    Run(Internal);
    // Read after the change of project, so Alpha's ended stamp is already in it. The following 20
    // minutes belong to the internal project and must leave it unchanged.
    const int Before = GlobalProjectList->GesamtSumme(stTag);
    Clock += 20.0 / 1440;
    Bar->RenderTimepanelData();
    Enter(Bar->lbBenutzername);
    // Compares the day's line only; the line break at the end keeps a longer number from passing.
    EXPECT_TRUE(Shown(Bar->hwUser).startsWith(QStringLiteral("Arbeitszeiten|Heute         \t:   ") + FormatMinutes(Before) + QStringLiteral("\n")))
        << Shown(Bar->hwUser).toStdString();
    EXPECT_EQ(Bar->lbTimeTotal->Caption(), FormatMinutes(Before));
    Leave(Bar->lbBenutzername);
}

// Walks through the combinations of project, general and client documents. A general document
// belongs to a sister project but is marked as valid for the whole main project.
TEST_P(TimepanelHintsTest, DocumentWindowsOfProjectMainProjectAndClientStandBelowEachOther)
{
    const QString M = MakeProject(QStringLiteral("Haupt"));
    const QString S1 = SubProject(QStringLiteral("Eins"), M), S2 = SubProject(QStringLiteral("Zwei"), M),
                  S3 = SubProject(QStringLiteral("Drei"), M), Other = MakeProject(QStringLiteral("Fremd")),
                  Empty = MakeProject(QStringLiteral("Leer"));
    Exec(QStringLiteral("insert into clients (client_nr, clientname, active) values (?, 'Kunde', 1)"), {Client});
    // Only this subproject gets the client, so the client's window must stay closed for the other
    // projects.
    Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ?"), {Client, S1});
    // The user has security level 2.
    Document({"Zeta"}, S1, M);
    Document({"Alpha"}, S1, M);
    Document({"Geheim", 3}, S1, M);
    Document({"Nicht in der Leiste", 1, 0}, S1, M);
    Document({"Storniert", 1, 1, 0, true}, S1, M);
    Document({"Link storniert", 1, 1, 0, false, true}, S1, M);
    Document({"Richtlinie", 1, 1, 1}, S2, M);
    Document({"Nur Zwei", 1, 1, 0}, S2, M);
    // General too, but under another main project, so it must not turn up in the window for Haupt.
    // A main project is entered as its own parent.
    Document({"Fremd allgemein", 1, 1, 1}, Other, Other);
    Document({"Vertrag"}, {}, {}, Client);
    StartBar();
    QWidget* L = Bar->lbDocuments;

    // All three: the client's below the general ones below the project's.
    Run(S1);
    Enter(L);
    // Has to stop the test on a missing window, since the positions below read all three.
    ASSERT_TRUE(Bar->hwDocuments && Bar->hwDocumentsMain && Bar->hwDocumentsClient);
    EXPECT_EQ(Shown(Bar->hwDocuments), QStringLiteral("Dokumente|1. Alpha\n2. Zeta"));
    EXPECT_EQ(Shown(Bar->hwDocumentsMain), QStringLiteral("Allgemeine Projektdokumente|1. Richtlinie"));
    EXPECT_EQ(Shown(Bar->hwDocumentsClient), QStringLiteral("Kundendokumente|1. Vertrag"));
    EXPECT_EQ(Bar->hwDocuments->pos(), Placed(Bar->hwDocuments, Below(L)));
    // Each window starts at the lower edge of the one before it and keeps the label's x: if the
    // first stands at y 30 and is 50 high, the second stands at 80.
    EXPECT_EQ(Bar->hwDocumentsMain->pos(), Placed(Bar->hwDocumentsMain, QPoint(Below(L).x(), Bar->hwDocuments->y() + Bar->hwDocuments->height())));
    EXPECT_EQ(Bar->hwDocumentsClient->pos(), Placed(Bar->hwDocumentsClient, QPoint(Below(L).x(), Bar->hwDocumentsMain->y() + Bar->hwDocumentsMain->height())));
    Leave(L);
    EXPECT_FALSE(Bar->hwDocuments || Bar->hwDocumentsMain || Bar->hwDocumentsClient);

    // Without own documents but with general ones: only the general window, at the value.
    Run(S3);
    Enter(L);
    // The empty project window is left out here because the general window has something to show;
    // with nothing in any of them, as in the next part, it opens to say so.
    EXPECT_FALSE(Bar->hwDocuments);
    ASSERT_TRUE(Bar->hwDocumentsMain);
    EXPECT_EQ(Shown(Bar->hwDocumentsMain), QStringLiteral("Allgemeine Projektdokumente|1. Richtlinie"));
    EXPECT_EQ(Bar->hwDocumentsMain->pos(), Placed(Bar->hwDocumentsMain, Below(L)));
    EXPECT_FALSE(Bar->hwDocumentsClient);
    Leave(L);

    // Nothing at all: the project window with "< keine >".
    Run(Empty);
    Enter(L);
    EXPECT_EQ(Shown(Bar->hwDocuments), QStringLiteral("Dokumente|< keine >"));
    EXPECT_FALSE(Bar->hwDocumentsMain || Bar->hwDocumentsClient);
    Leave(L);
    EXPECT_FALSE(Bar->hwDocuments);
}

// Checks the window shared by the time, money and day total labels. Its header and body depend on
// the label entered, on whether the project is a main project or a subproject, and for money also
// on the display mode.
TEST_P(TimepanelHintsTest, TimeAndCostSumsOfTheRunningProject)
{
    const QString M = MakeProject(QStringLiteral("Haupt")), S = SubProject(QStringLiteral("Teil"), M);
    // 120 for 60 minutes, so each minute costs 2.
    Exec(QStringLiteral("update projects set priceperbillingunit = 120, billingunit = 60 where project_nr = ?"), {M});
    Stamp(EncodeDateTime(2026, 6, 15, 7, 0, 0, 0), 40, M);
    Stamp(EncodeDateTime(2026, 6, 12, 7, 0, 0, 0), 100, M);
    Stamp(EncodeDateTime(2026, 6, 15, 8, 0, 0, 0), 10, S);
    Stamp(EncodeDateTime(2026, 6, 10, 8, 0, 0, 0), 5, S);
    // The totals match the stamps: 40 + 100 = 140 for the main project and 10 + 5 = 15 for the
    // subproject.
    Exec(QStringLiteral("update projects set minutesneeded = 140 where project_nr = ?"), {M});
    Exec(QStringLiteral("update userprojects set minutesneeded = 140 where project_nr = ?"), {M});
    Exec(QStringLiteral("update projects set minutesneeded = 15 where project_nr = ?"), {S});
    Exec(QStringLiteral("update userprojects set minutesneeded = 15 where project_nr = ?"), {S});
    StartBar();
    // Enters, reads the text, checks the place and leaves again, so each call starts with the
    // shared window closed. Without a window it returns "<closed>" and there is no position to
    // check.
    auto Sums = [&](QWidget* Sender) {
        Enter(Sender);
        const QString Text = Shown(Bar->hwTimes);
        if (Bar->hwTimes) {
            EXPECT_EQ(Bar->hwTimes->pos(), Placed(Bar->hwTimes, Below(Sender))) << Text.toStdString();
        }
        Leave(Sender);
        EXPECT_FALSE(Bar->hwTimes);
        return Text;
    };
    const QString Tab = QStringLiteral("\t");
    // Without a running project only the day total has a window.
    EXPECT_EQ(Sums(Bar->lbTime), QStringLiteral("<closed>"));
    EXPECT_EQ(Sums(Bar->lbMoney), QStringLiteral("<closed>"));
    // Only the two stamps of 15 June count: 40 + 10 = 50.
    EXPECT_EQ(Sums(Bar->lbTimeTotal), QStringLiteral("Arbeitszeit      |Heute:\t") + FormatMinutes(50));

    // The first minute of a stamp: a start time and no end time.
    Clock = EncodeDateTime(2026, 6, 15, 9, 0, 0, 0);
    Run(S);
    Clock += 30.0 / 86400;
    const QString Sub = Sums(Bar->lbTime);
    // After 30 seconds the session still has 0 minutes and no end time. The day sum is the
    // subproject's own 10, its total 15, and the main project's line adds both projects: 140 + 15
    // = 155.
    EXPECT_EQ(Sub, QStringLiteral("Projektsummen für aktuelles Projekt|Aktuelle Sitzung:\t") + FormatMinutes(0)
                       + QStringLiteral(" (09:00 - )\nTagessumme:            \t") + FormatMinutes(10)
                       + QStringLiteral("\nUnterprojekt:          \t") + FormatMinutes(15)
                       + QStringLiteral("\nHauptprojekt:          \t") + FormatMinutes(155));
    Clock = EncodeDateTime(2026, 6, 15, 9, 25, 0, 0);
    EXPECT_EQ(Sums(Bar->lbTime).section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Projektsummen für aktuelles Projekt|Aktuelle Sitzung:\t") + FormatMinutes(25) + QStringLiteral(" (09:00 - 09:25)"));
    EXPECT_EQ(Sums(Bar->lbTimeTotal), QStringLiteral("Arbeitszeit      |Heute:\t") + FormatMinutes(75));

    // A main project: its own total; lbMoney of a billed project shows the
    // costs of the minutes the display mode names.
    Run(M);
    Clock = EncodeDateTime(2026, 6, 15, 9, 55, 0, 0);
    // Session 30, day 40 + 30 = 70, project 140 + 30 = 170. A main project has one total line in
    // place of the two of a subproject.
    EXPECT_EQ(Sums(Bar->lbTime), QStringLiteral("Projektsummen für aktuelles Projekt|Aktuelle Sitzung:\t") + FormatMinutes(30)
                                     + QStringLiteral(" (09:25 - 09:55)\nTagessumme:            \t") + FormatMinutes(70)
                                     + QStringLiteral("\nProjekt:               \t") + FormatMinutes(170));
    struct Case { TDisplayMode Mode; QString Body; };
    // At 2 a minute the 30, 70 and 170 minutes give 60, 140 and 340. In the last mode the window
    // shows the session's 60 without a label in front.
    const Case Cases[] = {
        {dmSession, QStringLiteral("Aktuelle Sitzung:") + Format(QStringLiteral("\t%.0m"), 60.0)},
        {dmProjektTagesSumme, QStringLiteral("Tagessumme:            ") + Format(QStringLiteral("\t%.0m"), 140.0)},
        {dmProjektsumme, QStringLiteral("Projekt:               ") + Format(QStringLiteral("\t%.0m"), 340.0)},
        {dmGesamtTagessumme, Format(QStringLiteral("\t%.0m"), 60.0)},
    };
    for (const Case& C : Cases) {
        Configuration->DisplayMode = C.Mode;
        const QString Money = Sums(Bar->lbMoney);
        EXPECT_EQ(Money, QStringLiteral("Verrechenbare Kosten für aktuelles Projekt|") + C.Body) << int(C.Mode);
    }
    // A project billed internally only: lbMoney shows the time sums.
    Exec(QStringLiteral("update projects set accountmode = ? where project_nr = ?"), {int(klamInternalOnly), M});
    // The row alone would not reach the project already loaded, so the object is changed with it.
    Project(M)->Accountmode = klamInternalOnly;
    EXPECT_TRUE(Sums(Bar->lbMoney).startsWith(QStringLiteral("Projektsummen für aktuelles Projekt|Aktuelle Sitzung:\t")));
}

// MaxY is the line a window may not cross downwards. With an area 1000 high and a bar of 30, it is
// 970, the bar's upper edge; for a bar at the top it is -1 and the window stands below as usual.
TEST_P(TimepanelHintsTest, AFreeBarAtTheBottomKeepsItsWindowsAboveIt)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    StartBar();
    Run(A);
    const QRect Area = Bar->screen()->availableGeometry();
    Bar->move(100, Area.height() - Bar->height());
    Enter(Bar->lbTimeTotal);
    ASSERT_TRUE(Bar->hwTimes);
    EXPECT_EQ(Bar->hwTimes->MaxY, Area.height() - Bar->height());
    EXPECT_LE(Bar->hwTimes->y() + Bar->hwTimes->height(), Area.height() - Bar->height());
    Leave(Bar->lbTimeTotal);
    // The limit is worked out when a window opens, so the label is left and entered again around
    // the move.
    Bar->move(100, 0);
    Enter(Bar->lbTimeTotal);
    ASSERT_TRUE(Bar->hwTimes);
    EXPECT_EQ(Bar->hwTimes->MaxY, -1);
    EXPECT_EQ(Bar->hwTimes->pos(), Placed(Bar->hwTimes, Below(Bar->lbTimeTotal)));
    Leave(Bar->lbTimeTotal);
}

// GoogleTest ties the parameters to the suite and not to the place in the file, so the tests
// further down run with them as well.
KL_INSTANTIATE_DB_TESTS(TimepanelHintsTest);

// Looks at the money label in the bar itself rather than at its window, and takes away one
// condition at a time to see it disappear.
TEST_P(TimepanelHintsTest, TheCostsOfABilledProjectShowByDisplayModeItemAndRight)
{
    const QString M = MakeProject(QStringLiteral("Haupt"));
    Exec(QStringLiteral("update projects set priceperbillingunit = 120, billingunit = 60, minutesneeded = 140 where project_nr = ?"), {M});
    Exec(QStringLiteral("update userprojects set minutesneeded = 140 where project_nr = ?"), {M});
    Stamp(EncodeDateTime(2026, 6, 15, 7, 0, 0, 0), 40, M);
    StartBar();
    Clock = EncodeDateTime(2026, 6, 15, 9, 25, 0, 0);
    Run(M);
    const int Items = Configuration->TimepanelItems;
    const TDisplayMode Mode = Configuration->DisplayMode;
    // Renders first, so every call reflects the settings just changed. isVisibleTo asks whether
    // the label would show within the bar, whatever the state of the bar's own window.
    auto Money = [&] {
        Bar->RenderTimepanelData();
        return Bar->lbMoney->isVisibleTo(Bar) ? Bar->lbMoney->Caption() : QStringLiteral("<hidden>");
    };
    // The first minute costs nothing yet.
    Configuration->DisplayMode = dmSession;
    EXPECT_EQ(Money(), QStringLiteral("<hidden>"));
    EXPECT_TRUE(Bar->lbMoney->Caption().isEmpty());
    Clock = EncodeDateTime(2026, 6, 15, 9, 55, 0, 0);  // 30 minutes at 2 a minute
    struct Case { TDisplayMode Mode; double Amount; };
    // An Amount of 0 stands for a hidden label. The first three are 30, 40 + 30 and 140 + 30
    // minutes at 2 each; the other two modes show no costs in the bar.
    for (const Case& C : {Case{dmSession, 60}, Case{dmProjektTagesSumme, 140}, Case{dmProjektsumme, 340},
                          Case{dmTeilprojekt, 0}, Case{dmGesamtTagessumme, 0}}) {
        Configuration->DisplayMode = C.Mode;
        EXPECT_EQ(Money(), C.Amount ? Format(QStringLiteral("%.0m"), C.Amount) : QStringLiteral("<hidden>")) << int(C.Mode);
    }
    // The hint window is reachable now.
    Configuration->DisplayMode = dmSession;
    // The label must be visible with its amount before the window is opened from it.
    ASSERT_EQ(Money(), Format(QStringLiteral("%.0m"), 60.0));
    Enter(Bar->lbMoney);
    EXPECT_EQ(Shown(Bar->hwTimes), QStringLiteral("Verrechenbare Kosten für aktuelles Projekt|Aktuelle Sitzung:")
                                       + Format(QStringLiteral("\t%.0m"), 60.0));
    Leave(Bar->lbMoney);
    // Without the costs item, without the right, or billed internally only: no costs.
    Configuration->TimepanelItems = Items & ~(1 << 4);
    EXPECT_EQ(Money(), QStringLiteral("<hidden>"));
    Configuration->TimepanelItems = Items;
    CurrentUserIsAdmin = false;
    EXPECT_EQ(Money(), QStringLiteral("<hidden>"));
    CurrentUserIsAdmin = true;
    Project(M)->Accountmode = klamInternalOnly;
    EXPECT_EQ(Money(), QStringLiteral("<hidden>"));
    EXPECT_TRUE(Bar->lbMoney->Caption().isEmpty());
    Configuration->DisplayMode = Mode;
}

// The open tasks show by the task module, the tasks item and one of the
// three task rights, whatever their number.
TEST_P(TimepanelHintsTest, TheOpenTasksShowByTaskModuleItemAndRight)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    const QString B = MakeProject(QStringLiteral("Beta"));
    Todo(A, QStringLiteral("eins"), 0, {});
    Todo(A, QStringLiteral("zwei"), 0, {});
    StartBar();
    const int Items = Configuration->TimepanelItems;
    const bool Module = SysConfiguration.ModuleActiveTodo;
    const QString View = QStringLiteral("{A4567FFD-A97F-45D0-BECC-D43F41DA884F}");
    const QString Create = QStringLiteral("{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}");
    const QString Third = QStringLiteral("{E5573A42-083E-4E4E-9ACA-2C1F97982384}");
    // An empty Right means the user has none, and a null Shown means the label must be hidden.
    struct Case { bool Module; bool Item; bool Admin; QString Right; const char* Shown; };
    // Sets all conditions afresh for each case, so the result does not depend on the order of the
    // cases. The rights are cleared first, or the one from the case before would still count.
    auto Check = [&](const Case& C) {
        SysConfiguration.ModuleActiveTodo = C.Module;
        Configuration->TimepanelItems = C.Item ? Items | (1 << 7) : Items & ~(1 << 7);
        CurrentUserIsAdmin = C.Admin;
        UserRights.Clear();
        if (!C.Right.isEmpty())
            UserRights.Add(C.Right);
        Bar->RenderTimepanelData();
        EXPECT_EQ(Bar->lbTasks->isVisibleTo(Bar), C.Shown != nullptr) << C.Module << C.Item << C.Admin << C.Right.toStdString();
        if (C.Shown)
            EXPECT_EQ(Bar->lbTasks->Caption(), QLatin1String(C.Shown));
    };
    Run(A);
    // The administrator needs no right, and each of the three rights is enough alone. The last
    // three cases drop the module, the item and the right in turn, with the rest in place.
    for (const Case& C : {Case{true, true, true, {}, " 2 "}, Case{true, true, false, View, " 2 "},
                          Case{true, true, false, Create, " 2 "}, Case{true, true, false, Third, " 2 "},
                          Case{false, true, true, {}, nullptr}, Case{true, false, true, {}, nullptr},
                          Case{true, true, false, {}, nullptr}})
        Check(C);
    // A project without open tasks still shows its count.
    Run(B);
    Check(Case{true, true, true, {}, " 0 "});
    UserRights.Clear();
    CurrentUserIsAdmin = true;
    // The values saved at the start go back, so the last case's settings do not reach beyond the
    // test.
    SysConfiguration.ModuleActiveTodo = Module;
    Configuration->TimepanelItems = Items;
}

// The documents show by the document module, the documents item and one of
// the three document rights, also when the counts were read before.
TEST_P(TimepanelHintsTest, TheDocumentsShowByDocumentModuleItemAndRight)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    Document({"Eins"}, A, A);
    Document({"Zwei"}, A, A);
    const int Items = Configuration->TimepanelItems;
    const bool Module = SysConfiguration.ModuleActiveDMS;
    // Everything is on when the bar starts and the project is made active, so the counts can be
    // read; the cases then switch the conditions around them.
    SysConfiguration.ModuleActiveDMS = true;
    CurrentUserIsAdmin = true;
    StartBar();
    Run(A);
    struct Case { bool Module; bool Item; bool Admin; const char* Right; bool Shown; };
    for (const Case& C : {Case{true, true, true, nullptr, true},
                          Case{true, true, false, "{79DD45DE-D874-42AB-A79B-6DBAC60FBFCA}", true},
                          Case{true, true, false, "{D40E1CB3-EF39-447C-AC39-C57903E91F0C}", true},
                          Case{true, true, false, "{A9629BF8-3AEA-477A-A5A3-9D155CEA5080}", true},
                          Case{false, true, true, nullptr, false}, Case{true, false, true, nullptr, false},
                          Case{true, true, false, nullptr, false}}) {
        SysConfiguration.ModuleActiveDMS = C.Module;
        // Sets or clears the documents bit on the saved items, not on those of the case before.
        Configuration->TimepanelItems = C.Item ? Items | (1 << 8) : Items & ~(1 << 8);
        CurrentUserIsAdmin = C.Admin;
        UserRights.Clear();
        if (C.Right)
            UserRights.Add(QLatin1String(C.Right));
        Bar->RenderTimepanelData();
        EXPECT_EQ(Bar->lbDocuments->isVisibleTo(Bar), C.Shown) << C.Module << C.Item << C.Admin << (C.Right ? C.Right : "");
        if (C.Shown)
            EXPECT_EQ(Bar->lbDocuments->Caption(), QStringLiteral(" 2 "));
    }
    UserRights.Clear();
    CurrentUserIsAdmin = true;
    SysConfiguration.ModuleActiveDMS = Module;
    Configuration->TimepanelItems = Items;
}

// Run only as the child of TimebarHintsUnderX: the bar and its windows in
// real X windows, opened by the pointer (xdotool); each one photographed.
TEST_P(TimepanelHintsTest, RealPointerChild)
{
    // In an ordinary run there is no X display set up for it, so the test skips itself unless its
    // parent has set this variable.
    if (!IsXChild("KL_TIMEBAR_HINTS_X_CHILD"))
        GTEST_SKIP() << "runs as the child of TimebarHintsUnderX.Pictures";
    const QString M = MakeProject(QStringLiteral("Haupt")), S = SubProject(QStringLiteral("Teil"), M);
    Exec(QStringLiteral("insert into clients (client_nr, clientname, active) values (?, 'Kunde', 1)"), {Client});
    Exec(QStringLiteral("update projects set client_nr = ?, priceperbillingunit = 120, billingunit = 60 where project_nr = ?"), {Client, S});
    Todo(S, QStringLiteral("Angebot für die Firma Muster schreiben"), 0, {});
    Todo(S, QStringLiteral("Rechnung prüfen"), 1, SQLDateTime(EncodeDate(2026, 6, 20)));
    Document({"Pflichtenheft"}, S, M);
    Document({"Kundenvertrag"}, {}, {}, Client);
    Stamp(EncodeDateTime(2026, 6, 15, 7, 0, 0, 0), 40, S);
    SysConfiguration.ModuleActiveTodo = SysConfiguration.ModuleActiveDMS = true;
    Clock = EncodeDateTime(2026, 6, 15, 9, 3, 0, 0);
    StartBar();
    // With the session mode and 30 minutes from 9:03 to 9:33 at 2 each, the money label has an
    // amount to show; it would be hidden otherwise and could not be pointed at.
    Configuration->DisplayMode = dmSession;
    Run(S);
    Clock = EncodeDateTime(2026, 6, 15, 9, 33, 0, 0);
    Bar->RenderTimepanelData();
    // A window not yet exposed has nothing on the screen to photograph.
    ASSERT_TRUE(PumpUntil([&] { return Bar->windowHandle() && Bar->windowHandle()->isExposed(); }));
    Pump(300);
    QScreen* Screen = QGuiApplication::primaryScreen();
    // Reaches from the screen's corner to 200 beyond the bar's right edge, at most 1280: a bar at
    // 100 with a width of 700 gives 1000.
    const QRect Area(0, 0, std::min(1280, Bar->x() + Bar->width() + 200), 360);
    EXPECT_TRUE(Screen->grabWindow(0, Bar->x(), Bar->y(), Bar->width(), Bar->height())
                    .save(ScreenshotPath(QStringLiteral("Timebar_free_xcb.png"))));
    // The pointer to member picks the window that belongs to the label; it is read again at each
    // use, because the bar sets and clears it while events are handled.
    struct Case { TdzLabel* Label; TdzHintwindow* TfrmTimePanel::*Window; const char* Header; const char* Picture; };
    const Case Cases[] = {
        {Bar->lbBenutzername, &TfrmTimePanel::hwUser, "", "TimebarHint_user.png"},
        {Bar->lbTasks, &TfrmTimePanel::hwTodo, "", "TimebarHint_tasks.png"},
        {Bar->lbDocuments, &TfrmTimePanel::hwDocuments, "Dokumente", "TimebarHint_documents.png"},
        {Bar->lbTime, &TfrmTimePanel::hwTimes, "Projektsummen für aktuelles Projekt", "TimebarHint_time.png"},
        {Bar->lbMoney, &TfrmTimePanel::hwTimes, "Verrechenbare Kosten für aktuelles Projekt", "TimebarHint_costs.png"},
        {Bar->lbTimeTotal, &TfrmTimePanel::hwTimes, "Arbeitszeit", "TimebarHint_daytotal.png"},
    };
    for (const Case& C : Cases) {
        ASSERT_TRUE(C.Label->isVisible()) << C.Picture;
        ASSERT_TRUE(PointerTo(Middle(C.Label)));
        // The pointer's move arrives through the X server and not as a direct call, so the test
        // has to handle events until the window appears, for up to three seconds.
        EXPECT_TRUE(PumpUntil([&] { return Bar->*C.Window && (Bar->*C.Window)->isVisible(); }, 3000)) << C.Picture;
        if (TdzHintwindow* W = Bar->*C.Window) {
            EXPECT_TRUE(W->Header().startsWith(QString::fromUtf8(C.Header))) << W->Header().toStdString();
            // Below the value, under the bar.
            EXPECT_GE(W->y(), Bar->y() + Bar->height()) << C.Picture;
            // Gives the window time to be painted before its picture is taken.
            Pump(300);
            EXPECT_TRUE(Screen->grabWindow(0, Area.x(), Area.y(), Area.width(), Area.height())
                            .save(ScreenshotPath(QString::fromLatin1(C.Picture))));
        }
        // Moves well away from the bar and waits for the close. Three labels share hwTimes, so a
        // window left open would satisfy the wait of the next case at once.
        ASSERT_TRUE(PointerTo(QPoint(640, 900)));
        EXPECT_TRUE(PumpUntil([&] { return !(Bar->*C.Window); }, 3000)) << "leaving did not close " << C.Picture;
    }
}

TEST(TimebarHintsUnderX, Pictures)
{
    // The name must match the registered test exactly, with its prefix and its database, and the
    // variable must be the one the child asks for; otherwise the child finds no test or skips it.
    RunAsXChild(QStringLiteral("Db/TimepanelHintsTest.RealPointerChild/SQLite"), "KL_TIMEBAR_HINTS_X_CHILD");
}
