// The time bar: its texts, its refresh cycle, the recording commands of its
// buttons and menus, and the question at midnight.
#include "StartupFixture.h"

#include "timing/FormTimepanel.h"

#include "controls/dzImageButton.h"
#include "controls/dzLabel.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"
#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"
#include "timing/KLHotkeys.h"
#include "timing/FormMainMessaging.h"
#include "timing/KLTimestampDialogs.h"
#include "timing/KLTimestampOps.h"
#include "timing/KLEngineSQL.h"
#include "base/hhfuncs.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QMenu>
#include <QTimer>
#include <QSystemTrayIcon>

using namespace kl;
using namespace kl::test;

namespace {

// The tests drive the bar as a user would, through its buttons, menus, keys and events, and check
// the result twice: in the captions of the labels and in the rows of the times table. Time passes
// only when a test moves Clock, and a label shows the new time only after a render or a command
// that renders.
class TimepanelTest : public StartupTest {
public:
    TfrmTimePanel* Bar = nullptr;

    void SetUp() override
    {
        StartupTest::SetUp();
        if (!IsSkipped() && !HasFatalFailure())
            MakeUser({}, true, true);
    }
    void StartBar()
    {
        ASSERT_TRUE(Start());
        Bar = CreateTimebar(Main.get());
        ASSERT_TRUE(Bar);
        Bar->Initialize();
    }
    void TearDown() override
    {
        HideTimePanel(false, true);
        StartupTest::TearDown();
    }
    // Name must be the object name of a label inside the bar, since the found pointer is used
    // directly. The same holds for Click with the image buttons.
    QString Text(const char* Name) { return Bar->findChild<TdzLabel*>(QString::fromLatin1(Name))->Caption(); }
    TdzLabel* Label(const char* Name) { return Bar->findChild<TdzLabel*>(QString::fromLatin1(Name)); }
    void Click(const char* Name) { Bar->findChild<TdzImageButton*>(QString::fromLatin1(Name))->Click(); }
    // Compares the whole caption as it stands in the menu, with any leading number and doubled
    // "&". The first match wins, and nullptr means that there is none.
    QAction* Item(QMenu* M, const QString& Caption)
    {
        for (QAction* A : M->actions())
            if (A->text() == Caption)
                return A;
        return nullptr;
    }
    // Gives the first column of the first row, or 0 if the query finds no row. A check against a
    // real date therefore fails on an empty result.
    TDateTime Dt(const QString& SQL, const QVariantList& Params)
    {
        auto D = OpenSQL(SQL, false, Conn.get(), Params);
        return D->Eof() ? 0 : D->Fields(0)->AsDateTime();
    }
    // An open stamp is one of this user that has no end time and is not cancelled. At most one may
    // be open at a time, so the tests expect 0 or 1 here.
    int OpenStamps() { return Int(QStringLiteral("select count(*) from times where user_nr = ? and tilltime is null and storniert is null"), {User}); }
};

} // namespace

// Goes through a working day on one project: start from the menu, pause, resume, stop, and the end
// of work. Each step checks that the running stamp was closed or a new one opened, so the steps
// build on one another and their order matters.
TEST_P(TimepanelTest, ButtonsAndStartMenuDriveTheRecordingAndTheTexts)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    Clock = EncodeDateTime(2026, 6, 15, 9, 3, 0, 0);  // clear of the hourly reminder
    StartBar();
    Bar->RenderTimepanelData();
    EXPECT_EQ(Text("lbActiveProject"), QStringLiteral(">> kein Projekt <<"));
    EXPECT_FALSE(Label("lbTime")->isVisibleTo(Bar));

    // Start from the start menu.
    ASSERT_TRUE(Bar->pmStartPopup());
    QAction* Alpha = Item(Bar->pmStart, QStringLiteral("Alpha"));
    ASSERT_TRUE(Alpha);
    Alpha->trigger();
    ASSERT_TRUE(GlobalProjectList->ActiveProject());
    EXPECT_EQ(GlobalProjectList->ActiveProject()->Project_Nr, A);
    EXPECT_EQ(OpenStamps(), 1);

    Clock += 25.0 / 1440;
    Bar->RenderTimepanelData();
    EXPECT_EQ(Text("lbActiveProject"), GlobalProjectList->ActiveProject()->FullProjectname());
    // The tray icon's hint names the project and the time.
    auto* Tray = Main->Projectmanager()->Window()->findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon"));
    ASSERT_TRUE(Tray);
    EXPECT_EQ(Tray->toolTip(), ProgramTitle + QStringLiteral(": ") + GlobalProjectList->ActiveProject()->FullProjectname()
                                   + QStringLiteral(" - ") + FormatMinutes(25));
    EXPECT_EQ(Text("lbTime"), FormatMinutes(25));
    EXPECT_TRUE(Label("lbTime")->isVisibleTo(Bar));
    // The day total equals the project time because this is the only stamp of the day so far.
    EXPECT_EQ(Text("lbTimeTotal"), FormatMinutes(25));
    // A picture of the free bar, to be looked at.
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    EXPECT_TRUE(Bar->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/Timebar_free.png")));

    Click("btnPause");
    EXPECT_EQ(GlobalProjectList->ProjectMode(), TProjectMode::pmPause);
    // During a pause the caption still names the interrupted project in brackets, which is also
    // the one that the second click on the button resumes.
    EXPECT_EQ(Text("lbActiveProject"), QStringLiteral(">> PAUSE << [") + GlobalProjectList->FindByNr(A)->FullProjectname() + QStringLiteral("]"));
    // A pause ends the running stamp and does not merely mark it, so its 25 minutes are already
    // written to the table in the next check.
    EXPECT_EQ(OpenStamps(), 0);
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from times where project_nr = ?"), {A}), 25);

    // Resuming opens a second stamp for the same project. From here on the minutes have to be
    // summed over the rows: 25 from the first and 5 from the second give 30.
    Click("btnPause");  // resume
    EXPECT_EQ(GlobalProjectList->ProjectMode(), TProjectMode::pmProject);
    EXPECT_EQ(OpenStamps(), 1);
    Clock += 5.0 / 1440;
    Click("btnStop");
    EXPECT_FALSE(GlobalProjectList->ActiveProject());
    EXPECT_EQ(OpenStamps(), 0);
    EXPECT_EQ(Int(QStringLiteral("select sum(minutesneeded) from times where project_nr = ? and storniert is null"), {A}), 30);
    // The project row carries its own sum of minutes, which must keep step with the stamps.
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from projects where project_nr = ?"), {A}), 30);
    EXPECT_EQ(Text("lbActiveProject"), QStringLiteral(">> kein Projekt <<"));

    // "Arbeit beenden" ends the working day and with it the running stamp.
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(A));
    Clock += 10.0 / 1440;
    Click("btnGoHome");
    EXPECT_EQ(OpenStamps(), 0);
    // The 30 minutes from before and the 10 of this last stamp give 40.
    EXPECT_EQ(Int(QStringLiteral("select sum(minutesneeded) from times where project_nr = ? and storniert is null"), {A}), 40);
}

TEST_P(TimepanelTest, RemindsEveryTenMinutesWhileNothingRunsAndShowsARunningSync)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    Clock = EncodeDateTime(2026, 6, 15, 9, 3, 0, 0);  // clear of the hourly reminder
    StartBar();
    Configuration->ProjectReminder = true;
    const QString Remind = QStringLiteral(">> Bitte aktivieren sie ein Projekt <<");
    const QString None = QStringLiteral(">> kein Projekt <<");
    struct Case {
        int Minute, Second;
        bool Reminder, Running;
        bool Shown;
    };
    // In minute 10 the reminder shows up to second 4 and is gone at second 5, while in minute 50
    // it still shows at second 14. Minute 11, a switched-off setting and a running project each
    // suppress it.
    const Case Cases[] = {
        {10, 4, true, false, true},  {10, 0, true, false, true},   {50, 14, true, false, true},
        {10, 5, true, false, false}, {10, 16, true, false, false}, {11, 4, true, false, false},
        {10, 4, false, false, false}, {10, 4, true, true, false},
    };
    for (const Case& C : Cases) {
        Configuration->ProjectReminder = C.Reminder;
        // A null project means that nothing runs. The state is set before the clock is moved to
        // the case's time, and the render then decides on the new time.
        GlobalProjectList->SetActiveProject(C.Running ? GlobalProjectList->FindByNr(A) : nullptr);
        Clock = EncodeDateTime(2026, 6, 15, 9, C.Minute, C.Second, 0);
        Bar->RenderTimepanelData();
        const QString Shown = Text("lbActiveProject");
        EXPECT_EQ(Shown == Remind, C.Shown) << C.Minute << ":" << C.Second << " " << Shown.toStdString();
        // A running project shows its own name, so the idle text is expected only where neither a
        // reminder nor a project is due.
        if (!C.Shown && !C.Running)
            EXPECT_EQ(Shown, None) << C.Minute << ":" << C.Second;
    }

    // While a synchronisation runs the bar says so and does not render.
    GlobalProjectList->SetActiveProject(nullptr);
    Clock = EncodeDateTime(2026, 6, 15, 9, 3, 0, 0);
    Bar->RenderTimepanelData();
    bool Syncing = true;
    // The function refers to the local Syncing, so the test can end the synchronisation by
    // changing the variable. It must be taken out again before the test returns, as the variable
    // is gone after that.
    Main->Messaging->Window.SyncRunning = [&Syncing] { return Syncing; };
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(A));
    // A project is active by now, yet the tick must show the synchronisation text in place of its
    // name. The tick after the end of the synchronisation brings the name.
    Bar->TimerTimeTimer();
    EXPECT_EQ(Text("lbActiveProject"), QStringLiteral(">> Synchronisation läuft <<"));
    Syncing = false;
    Bar->TimerTimeTimer();
    EXPECT_EQ(Text("lbActiveProject"), GlobalProjectList->ActiveProject()->FullProjectname());
    Main->Messaging->Window.SyncRunning = nullptr;
}

TEST_P(TimepanelTest, F1OpensItsHelpTopicAndCtrlTTheLateEntry)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    StartBar();
    QList<QUrl> Opened;
    // Takes the place of the browser: it notes the address and reports success. It refers to the
    // local list and is therefore reset right after the check.
    HelpOpenURL = [&](const QUrl& U) {
        Opened << U;
        return true;
    };
    THookHelpSystem Help(QStringLiteral("none.chm"), QString(), htHHAPI);
    Help.FExternalDomain = QStringLiteral("https://handbuch.example");
    QKeyEvent F1(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(Bar, &F1);
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened[0].toString(), QStringLiteral("https://handbuch.example/timepanel.htm"));
    HelpOpenURL = nullptr;

    QStringList LateEntries;
    const auto Saved = ShowNachtragHook;
    // Notes the project for which a late entry is asked and returns false, so no dialog has to be
    // answered. The former hook is put back at the end of the test.
    ShowNachtragHook = [&](const TNachtragRequest& R) {
        LateEntries << R.Project_nr;
        return false;
    };
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(A));
    QKeyEvent T(QEvent::KeyRelease, Qt::Key_T, Qt::NoModifier);
    QCoreApplication::sendEvent(Bar, &T);  // T alone does nothing
    QKeyEvent CtrlT(QEvent::KeyRelease, Qt::Key_T, Qt::ControlModifier);
    QCoreApplication::sendEvent(Bar, &CtrlT);
    // The list must hold exactly one entry. This covers both key events: an entry from the plain T
    // would make it two.
    EXPECT_EQ(LateEntries, QStringList{A});
    ShowNachtragHook = Saved;
}

TEST_P(TimepanelTest, RefreshesFiveTimesFastThenEveryTwoSeconds)
{
    MakeProject(QStringLiteral("Alpha"));
    Clock = EncodeDateTime(2026, 6, 15, 9, 3, 0, 0);  // clear of the reminders
    StartBar();
    Bar->show();  // showing starts the cycle at 100 ms
    EXPECT_TRUE(Bar->TimerTime->isActive());
    EXPECT_EQ(Bar->TimerTime->interval(), 100);
    for (int i = 0; i < 5; ++i) {
        // The handler is called directly, so the test does not wait for the timer. Ticks one to
        // five leave the interval at 100, and the sixth, after the loop, changes it to 2000.
        Bar->TimerTimeTimer();
        EXPECT_EQ(Bar->TimerTime->interval(), 100) << i;
    }
    Bar->TimerTimeTimer();
    EXPECT_EQ(Bar->TimerTime->interval(), 2000);
    EXPECT_EQ(Text("lbActiveProject"), QStringLiteral(">> kein Projekt <<"));
}

TEST_P(TimepanelTest, DayTotalTurnsRedAndItalicOverThePlannedHours)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    StartBar();
    struct Case { int Hours; int Minutes; bool Red; };
    // Eight planned hours are 480 minutes: 481 is over the limit, 480 is exactly on it and stays
    // normal. With 0 planned hours there is no limit, so even 700 minutes do not turn red.
    for (const Case& C : {Case{8, 481, true}, Case{8, 480, false}, Case{0, 700, false}}) {
        GlobalProjectList->UserHoursPerDay = C.Hours;
        // Today's only stamp, written as another program would: the read again shows it.
        Exec(QStringLiteral("delete from times"));
        // The stamp starts at 00:01 and ends the given minutes later, for 481 at 08:02 and for 700
        // at 11:41. It therefore lies wholly within the day that is being totalled.
        Exec(QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded, itemdate, manualentry, state) values (?, ?, ?, ?, ?, ?, ?, 0, 0)"),
             {NewGUIDString(), A, User, engine::DateParam(Date() + EncodeTime(0, 1, 0, 0)), engine::DateParam(Date() + EncodeTime(0, 1, 0, 0) + C.Minutes / 1440.0),
              C.Minutes, engine::DateParam(Date())});
        // The row was written past the project list, which has to read its data again before the
        // render can show the new total.
        GlobalProjectList->ReadProjects(false, QString(), false);
        Bar->RenderTimepanelData();
        TdzLabel* L = Label("lbTimeTotal");
        EXPECT_EQ(L->Caption(), FormatMinutes(C.Minutes));
        // A TColor keeps red in its lowest byte, so 255 is pure red.
        EXPECT_EQ(L->FontColor() == 255, C.Red) << C.Minutes;
        EXPECT_EQ(L->font().italic(), C.Red) << C.Minutes;
    }
}

TEST_P(TimepanelTest, DayTotalFollowsEveryWriterOfTodaysStamps)
{
    // 33 minutes recorded, then a late entry, an edit and a cancel of today's
    // stamps: the next render shows each, without a start or stop between.
    const QString A = MakeProject(QStringLiteral("Alpha"));
    Clock = EncodeDateTime(2026, 6, 15, 9, 3, 0, 0);
    StartBar();
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(A));
    Clock += 33.0 / 1440;
    GlobalProjectList->Stop();
    Bar->RenderTimepanelData();
    EXPECT_EQ(Text("lbTimeTotal"), FormatMinutes(33));

    TProject* P = GlobalProjectList->FindByNr(A);
    // From 00:30 to 07:58 are 448 minutes, and the entry ends before the recorded stamp begins at
    // 09:03. The total becomes 33 + 448 = 481.
    ASSERT_TRUE(P->Nachtrag(EncodeDate(2026, 6, 15), EncodeTime(0, 30, 0, 0), EncodeTime(7, 58, 0, 0), QString(), User,
                            false, kltssAccountNormal));
    Bar->RenderTimepanelData();
    EXPECT_EQ(Text("lbTimeTotal"), FormatMinutes(33 + 448));

    // Only the late entry is marked as a manual one, which tells it apart from the stamp recorded
    // by the clock.
    const QString Late = Value(QStringLiteral("select times_nr from times where manualentry <> 0"), {}).toString();
    ASSERT_TRUE(CancelTimestamp(nullptr, Late, P));
    Bar->RenderTimepanelData();
    EXPECT_EQ(Text("lbTimeTotal"), FormatMinutes(33));
}

TEST_P(TimepanelTest, MidnightSplitsTheRunningStampOnceAtMidnight)
{
    // A billable project and one that is not: both are split, and the new
    // stamp keeps the old one's accounting state.
    const QString Billable = MakeProject(QStringLiteral("Alpha")), Internal = MakeProject(QStringLiteral("Intern"));
    // The account modes are written before StartBar, so that the project list reads them at the
    // start; the ASSERT in the loop confirms that it did.
    Exec(QStringLiteral("update projects set accountmode = ? where project_nr = ?"), {int(klamInternalAndExternal), Billable});
    Exec(QStringLiteral("update projects set accountmode = ? where project_nr = ?"), {int(klamNone), Internal});
    StartBar();
    // Each pass runs over midnight and so uses two days, the first from the 15th to the 16th and
    // the second from the 17th to the 18th. The stamps of the two projects thus never meet.
    int Day = 15;
    for (const TKLAccountMode Mode : {klamInternalAndExternal, klamNone}) {
        const QString A = Mode == klamNone ? Internal : Billable;
        const QString Name = GlobalProjectList->FindByNr(A)->Projectname();
        ASSERT_EQ(GlobalProjectList->FindByNr(A)->Accountmode, Mode);
        Clock = EncodeDateTime(2026, 6, Day, 23, 50, 0, 0);
        GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(A));
        // The render comes late (a modal window held it back): still asked.
        Clock = EncodeDateTime(2026, 6, Day + 1, 0, 7, 0, 0);
        // Emptied before each render, so that Find sees only the messages of that render and not
        // those of an earlier step or pass.
        Shown.clear();
        Bar->RenderTimepanelData();
        ASSERT_TRUE(Find(QStringLiteral("Der Stempel kommt um Mitternacht"))) << Name.toStdString();
        // The closed part runs from 23:50 to 00:00, which is 10 minutes, although the render came
        // only at 00:07.
        EXPECT_EQ(Int(QStringLiteral("select minutesneeded from times where project_nr = ? and tilltime is not null"), {A}), 10);
        // The new stamp must begin at midnight itself and not at the time of the render, or the 7
        // minutes between them would be lost.
        EXPECT_EQ(Dt(QStringLiteral("select fromtime from times where project_nr = ? and tilltime is null"), {A}),
                  EncodeDateTime(2026, 6, Day + 1, 0, 0, 0, 0));
        EXPECT_EQ(OpenStamps(), 1);
        // One distinct state over both rows means that the new stamp took over the state of the
        // old one.
        EXPECT_EQ(Int(QStringLiteral("select count(distinct state) from times where project_nr = ?"), {A}), 1);
        Shown.clear();
        Bar->RenderTimepanelData();
        // The running stamp now begins today, so a second render has nothing left to split and
        // must not ask again.
        EXPECT_FALSE(Find(QStringLiteral("Der Stempel kommt um Mitternacht")));
        Clock = EncodeDateTime(2026, 6, Day + 1, 0, 30, 0, 0);
        GlobalProjectList->Stop();
        // 10 minutes before midnight and 30 after it give 40: the split neither loses nor doubles
        // time.
        EXPECT_EQ(Int(QStringLiteral("select sum(minutesneeded) from times where project_nr = ? and storniert is null"), {A}), 40);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from times where project_nr = ? and storniert is null"), {A}), 2);
        Day += 2;
    }
}

TEST_P(TimepanelTest, SubprojectMenuListsTheOtherQuickMenuProjectsOfTheMainProject)
{
    const QString Main1 = MakeProject(QStringLiteral("Haupt"));
    const QString S1 = MakeProject(QStringLiteral("Eins"));
    const QString S2 = MakeProject(QStringLiteral("Zwei & Drei"));
    const QString S3 = MakeProject(QStringLiteral("Nicht im Menü"));
    for (const auto& [Nr, Order] : {std::pair{S1, 1}, std::pair{S2, 2}, std::pair{S3, 3}})
        Exec(QStringLiteral("update projects set parent_project_nr = ?, subprojectorder = ? where project_nr = ?"), {Main1, Order, Nr});
    // The third project stays a sub-project but is taken out of the quick menu, so it must be
    // missing from the list below. All these rows are changed before StartBar reads them.
    Exec(QStringLiteral("update userprojects set menuitem = 0 where project_nr = ?"), {S3});
    StartBar();
    EXPECT_FALSE(Bar->pmSubprojectsPopup());  // nothing runs
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(S1));
    ASSERT_TRUE(Bar->pmSubprojectsPopup());
    QStringList Items;
    for (QAction* X : Bar->pmSubprojects->actions())
        if (!X->isSeparator())
            Items << X->text();
    // The heading is an ordinary entry and is therefore collected too. The main project comes
    // first, the running one is left out, and "&" is doubled because a menu would otherwise take
    // it for an access key.
    EXPECT_EQ(Items, (QStringList{QStringLiteral("Unterprojekte des Hauptprojekts"), QStringLiteral("1. Haupt"),
                                   QStringLiteral("2. Zwei && Drei")}));
    QAction* Two = Item(Bar->pmSubprojects, QStringLiteral("2. Zwei && Drei"));
    ASSERT_TRUE(Two);
    Two->trigger();
    ASSERT_TRUE(GlobalProjectList->ActiveProject());
    EXPECT_EQ(GlobalProjectList->ActiveProject()->Project_Nr, S2);
    // Changing to another project closes the stamp of the first one, so exactly one is open.
    EXPECT_EQ(OpenStamps(), 1);
}

namespace {

// Files dropped on the bar, as the desktop's file manager drops them.
class TimepanelDropTest : public TimepanelTest {
public:
    // Copies of the requests that the bar passes to the hook, in the order in which they came.
    std::vector<TAddDocumentRequest> Added;
    QTemporaryDir Files;
    bool SavedModule = false;

    void SetUp() override
    {
        TimepanelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SavedModule = SysConfiguration.ModuleActiveDMS;
        SysConfiguration.ModuleActiveDMS = true;
        // Stands in for the document dialog: it keeps the request and answers true, as if the user
        // had confirmed it. As it holds a pointer to this fixture, TearDown removes it.
        AddDocumentToProjectHook = [this](TAddDocumentRequest& R) {
            Added.push_back(R);
            return true;
        };
    }
    void TearDown() override
    {
        AddDocumentToProjectHook = nullptr;
        SysConfiguration.ModuleActiveDMS = SavedModule;
        TimepanelTest::TearDown();
    }
    // Writes a small file into the temporary directory, which is deleted with the fixture. F is
    // closed when the function returns, so the content is on disk before the caller uses the path.
    QString File(const QString& Name, const QByteArray& Content = "x")
    {
        QFile F(Files.filePath(Name));
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Content);
        return F.fileName();
    }
    // A real drop event on the bar; whether the bar took it.
    bool Drop(const QList<QUrl>& Urls)
    {
        QMimeData Data;
        Data.setUrls(Urls);
        // Qt delivers a drop only to a widget that has accepted the drag before, so a refused
        // enter event ends the attempt here with false. Both events point to Data, which has to
        // live until the end of the function.
        QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Bar, &Enter);
        if (!Enter.isAccepted())
            return false;
        QDropEvent Event(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Bar, &Event);
        return Event.isAccepted();
    }
};

} // namespace

TEST_P(TimepanelDropTest, ThreeFilesOneALinkBecomeThreeDocumentsOfTheRunningProject)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    StartBar();
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(A));
    ASSERT_EQ(GlobalProjectList->ActiveProject()->Project_Nr, A);
    // The user of the fixture is an administrator; a shown bar takes drops.
    Bar->show();
    EXPECT_TRUE(Bar->acceptDrops());

    const QString Text = File(QStringLiteral("Angebot.txt"));
    const QString Pdf = File(QStringLiteral("Plan mit Leer.pdf"));
    const QString Link = File(QStringLiteral("Editor.desktop"),
                              "[Desktop Entry]\nType=Application\nName=Editor\nExec=/usr/bin/gedit --new-window \"/tmp/a b.txt\"\n");
    // Four addresses go in and three documents come out, in the order of the drop.
    ASSERT_TRUE(Drop({QUrl::fromLocalFile(Text), QUrl(QStringLiteral("https://example.org/x.txt")),
                      QUrl::fromLocalFile(Pdf), QUrl::fromLocalFile(Link)}));

    // The web address is no local file and is left out; the link counts by
    // its target with its arguments as parameter.
    ASSERT_EQ(Added.size(), 3u);
    EXPECT_EQ(Added[0].FileName, Text);
    EXPECT_EQ(Added[0].Parameter, QString());
    EXPECT_EQ(Added[1].FileName, Pdf);
    EXPECT_EQ(Added[2].FileName, QStringLiteral("/usr/bin/gedit"));
    EXPECT_EQ(Added[2].Parameter, QStringLiteral("--new-window \"/tmp/a b.txt\""));
    // The dialog offers the link as a link, the plain files for the safe.
    EXPECT_EQ(Added[0].DocumentType, TDocumentType::dtDatabase);
    EXPECT_EQ(Added[1].DocumentType, TDocumentType::dtDatabase);
    EXPECT_EQ(Added[2].DocumentType, TDocumentType::dtLink);
    for (const TAddDocumentRequest& R : Added) {
        EXPECT_EQ(R.Project_nr, A);
        EXPECT_TRUE(IsGUID(R.Document_nr));
    }
    // The count of the running project follows at once, without the project list being read again.
    EXPECT_EQ(GlobalProjectList->ActiveProject()->DocumentCount, 3);
    // A drop without any local file is not taken at all.
    EXPECT_FALSE(Drop({QUrl(QStringLiteral("https://example.org/y.txt"))}));
    EXPECT_EQ(Added.size(), 3u);
}

TEST_P(TimepanelDropTest, WithoutDocumentModuleOrRunningProjectOnlyAMessage)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    StartBar();
    Bar->show();  // takes drops; then the module is switched off or the project stopped
    const QString Text = File(QStringLiteral("Angebot.txt"));
    QStringList Messages;
    // Answers the dialog that appears and collects its texts, leaving out labels without text,
    // such as one that holds only an icon.
    FormAnswer = [&Messages](QDialog& F) {
        for (QLabel* L : F.findChildren<QLabel*>())
            if (!L->text().isEmpty())
                Messages << L->text();
        return int(QDialog::Accepted);
    };
    struct Case { bool Module; bool Running; const char* Message; };
    for (const Case& C : {Case{false, true, "Bitte aktivieren Sie erst die Dokumentenverwaltung in den Konfigurationseinstellugen."},
                          Case{true, false, "Sie müssen erst ein Projekt aktivieren"}}) {
        SysConfiguration.ModuleActiveDMS = C.Module;
        if (C.Running)
            GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(A));
        else
            GlobalProjectList->FinishActiveProject(Now());
        Messages.clear();
        // Whether the bar accepts files depends on the module alone. In the second case it says
        // yes although nothing runs, and the missing project is noticed only when the files
        // arrive.
        EXPECT_EQ(Bar->AcceptsFileDrop(), C.Module);
        Drop({QUrl::fromLocalFile(Text)});
        EXPECT_TRUE(Added.empty()) << C.Message;
        // Exactly one message is expected, so a second dialog or a further text would fail here as
        // well.
        EXPECT_EQ(Messages, QStringList{QString::fromUtf8(C.Message)});
    }
}

// The tests of this fixture that stand below this line are covered too, because GoogleTest
// combines tests and instantiations only when the program runs.
KL_INSTANTIATE_DB_TESTS(TimepanelTest);
KL_INSTANTIATE_DB_TESTS(TimepanelDropTest);

TEST_P(TimepanelTest, TheButtonHintsNameTheConfiguredHotKeyModifier)
{
    StartBar();
    // The flag is global to the program, so its value is kept and put back at the end for the
    // tests that follow.
    const bool Was = HotkeysInitialised;
    Configuration->UseHotkeys = true;
    Configuration->HotKeyModifier = 3;
    auto Hint = [&](const char* Name) { return Bar->findChild<TdzImageButton*>(QString::fromLatin1(Name))->toolTip(); };
    HotkeysInitialised = false;  // before the keys are registered the texts stay as written
    // The hints are made when the bar is shown, which is why each change of a setting below is
    // placed between a hide and a show.
    Bar->show();
    EXPECT_EQ(Hint("btnGoHome"), QStringLiteral("Arbeit beenden (Win+F5)"));
    Bar->hide();
    HotkeysInitialised = true;
    Bar->show();
    // Ctrl+Alt+F5 switches the console: it is not offered.
    EXPECT_EQ(Hint("btnGoHome"), QStringLiteral("Arbeit beenden"));
    EXPECT_EQ(Hint("btnBack"), QStringLiteral("Zurück zum letzten Projekt (Strg+Alt+Backspace)"));
    // This button has no key of its own, so its hint must stay free of brackets whatever the
    // modifier is.
    EXPECT_EQ(Hint("btnStop"), QStringLiteral("Stopp"));
    EXPECT_EQ(Hint("btnFind"), QStringLiteral("Schnellsuche (Strg+Alt+Leer)"));
    // Another modifier, shown again: the texts follow it, not the old one.
    Bar->hide();
    Configuration->HotKeyModifier = 8;
    Bar->show();
    // The show before this one had dropped the key from this hint. That it is back proves that the
    // text is built from the original wording each time and not from the last result.
    EXPECT_EQ(Hint("btnGoHome"), QStringLiteral("Arbeit beenden (Windows+F5)"));
    HotkeysInitialised = Was;
}

// A name with "&" stands in the bar as typed, not as an access key.
TEST_P(TimepanelTest, ANameWithAnAmpersandIsShownAsTyped)
{
    const QString A = MakeProject(QStringLiteral("Weiß & Söhne"));
    Clock = EncodeDateTime(2026, 6, 15, 9, 3, 0, 0);
    StartBar();
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(A));
    Bar->RenderTimepanelData();
    EXPECT_TRUE(Text("lbActiveProject").contains(QStringLiteral("Weiß & Söhne")));
    // The caption alone would not show the mistake: with access keys on, it would still contain
    // the "&", but the label would paint an underlined letter in its place. Hence the check of the
    // property on every label whose name begins with "lb".
    for (TdzLabel* L : Bar->findChildren<TdzLabel*>())
        if (L->objectName().startsWith(QStringLiteral("lb")))
            EXPECT_FALSE(L->ShowAccelChar()) << L->objectName().toStdString();
}
