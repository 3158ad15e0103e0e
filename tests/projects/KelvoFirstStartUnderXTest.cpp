// The built kelvo as a new user meets it: a real process in an empty home
// on the embedded SQLite database, on an X desktop with a window manager
// and a tray host, driven from outside with xdotool. Through the first
// start's dialogs, the tray icon opens the project manager; a client, two
// main projects and three sub-projects are made in the program's dialogs;
// recording is started from the tree, switched from the tray menu and from
// the time bar's start menu, paused, resumed and stopped, and the stamps
// in the database follow; the program is ended from the tray (with the
// day's review and progress questions), and a second start shows the
// window as it was left. Screenshots go to build/screenshots.
#include "support/XvfbChild.h"
#include "timing/XDesktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

using namespace kl::test;

namespace {

// Windows of the program come and go while they are read: an error about
// one that has just gone is no failure of the trial.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The screen leaves a work area of 1024 x 600 above the tray host's strip.
constexpr int ScreenW = 1024, ScreenH = 624, WorkH = 600;

class KelvoFirstStartUnderX : public testing::Test {
protected:
    void SetUp() override
    {
        const QString Missing = XvfbChildMissing({QStringLiteral("openbox"), QStringLiteral("xdotool"), QStringLiteral("trayer")});
        if (!Missing.isEmpty())
            GTEST_SKIP() << Missing.toStdString();
        if (!QFileInfo(Program).isExecutable())
            GTEST_SKIP() << "kelvo is not built";
        ASSERT_TRUE(Home.isValid());
        // The default report folder beside the program, so that the start
        // names no missing report folder.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Program).absolutePath() + QStringLiteral("/Reports")));
        QProcessEnvironment Base = QProcessEnvironment::systemEnvironment();
        // XDG_RUNTIME_DIR too: there the single-instance channel lives.
        for (const char* V : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            Base.insert(QString::fromLatin1(V), Home.path());
        Base.remove(QStringLiteral("KLDBCONFIGPATH"));
        Base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        Base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        Base.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("disabled:"));
        PreviousXHandler = XSetErrorHandler(IgnoreXError);
        QString Failed = Desktop.Start(ScreenW, ScreenH, Base);
        ASSERT_TRUE(Failed.isEmpty()) << Failed.toStdString();
        Failed = Desktop.StartTray();
        ASSERT_TRUE(Failed.isEmpty()) << Failed.toStdString();
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<long> WA = CardinalProperty(Desktop.Dpy, Desktop.Root, "_NET_WORKAREA");
            return WA.size() >= 4 && WA[3] == WorkH;
        }, 10000)) << "the tray host reserves no strip";
    }
    void TearDown() override
    {
        if (HasFailure() && Desktop.Dpy)
            Shot(QStringLiteral("0-Failure"));
        if (Kelvo.state() != QProcess::NotRunning) {
            Kelvo.kill();
            Kelvo.waitForFinished(10000);
        }
        Desktop.Stop();
        if (PreviousXHandler)
            XSetErrorHandler(PreviousXHandler);
        QSqlDatabase::removeDatabase(QStringLiteral("kelvo-first-start"));
    }

    // ------------------------------------------------------------ the process

    void Launch()
    {
        Output.clear();
        Kelvo.setProcessEnvironment(Desktop.Env);
        Kelvo.setWorkingDirectory(Home.path());
        Kelvo.setProcessChannelMode(QProcess::MergedChannels);
        Kelvo.start(Program, {});
        ASSERT_TRUE(Kelvo.waitForStarted(10000));
    }
    void Quit()
    {
        ::kill(pid_t(Kelvo.processId()), SIGTERM);
        ASSERT_TRUE(Kelvo.waitForFinished(30000)) << Output.toStdString();
        Output += Kelvo.readAll();
        EXPECT_EQ(Kelvo.exitCode(), 0) << Output.toStdString();
    }
    // Waits for Check while the program runs, reading its output.
    bool Until(const std::function<bool()>& Check, int Ms = 20000)
    {
        QDeadlineTimer Deadline(Ms);
        while (!Check()) {
            if (Deadline.hasExpired() || Kelvo.state() != QProcess::Running)
                return false;
            Kelvo.waitForReadyRead(100);
            Output += Kelvo.readAll();
        }
        return true;
    }
    QString Trace() const { return QString::fromLocal8Bit(Output); }

    // ------------------------------------------------------------ the desktop

    bool Xdotool(const QStringList& Args, QString* Out = nullptr) { return Desktop.Xdotool(Args, Out); }
    bool Keys(const QStringList& K) { return Desktop.Keys(K); }
    bool Type(const QString& Text) { return Desktop.Type(Text); }
    bool ClickAt(QPoint P, int Button = 1, int Clicks = 1) { return Desktop.ClickAt(P, Button, Clicks); }
    // The program's windows the window manager shows, with their titles.
    QList<QPair<Window, QString>> Shown()
    {
        XSync(Desktop.Dpy, False);
        QList<QPair<Window, QString>> L;
        for (long C : CardinalProperty(Desktop.Dpy, Desktop.Root, "_NET_CLIENT_LIST")) {
            XWindowAttributes A{};
            if (Desktop.WindowPid(Window(C)) == long(Kelvo.processId()) && XGetWindowAttributes(Desktop.Dpy, Window(C), &A)
                && A.map_state == IsViewable)
                L << qMakePair(Window(C), Desktop.Title(Window(C)));
        }
        return L;
    }
    // The program's shown window whose title matches Title (0 for none).
    Window Visible(const QString& Title)
    {
        const QRegularExpression R(Title);
        Window Found = 0;
        for (const auto& [W, Name] : Shown())
            if (R.match(Name).hasMatch())
                Found = W;
        return Found;
    }
    // A question of the program over the project manager, brought to the front.
    Window Question()
    {
        Window Found = 0;
        if (!Until([&] {
                for (const auto& [W, Name] : Shown())
                    if (W != PM && Name == QStringLiteral("Kelvo"))
                        Found = W;
                return Found != 0;
            }))
            return 0;
        Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(Found)});
        QThread::msleep(400);
        return Found;
    }
    // Types the name and the sub-projects into the open wizard and saves.
    void MakeInWizard(Window Wizard, const QString& Name, const QStringList& Subs, const QString& ShotName)
    {
        const QRect WZ = Placed(Wizard);
        ASSERT_TRUE(Type(Name));
        ASSERT_TRUE(ClickAt(WZ.topLeft() + QPoint(87, 334)));  // "Schnellerfassung"
        QThread::msleep(500);
        ASSERT_TRUE(ClickAt(WZ.topLeft() + QPoint(407, 335)));  // its list
        for (int I = 0; I < Subs.size(); ++I) {
            if (I > 0)
                ASSERT_TRUE(Keys({QStringLiteral("Return")}));
            ASSERT_TRUE(Type(Subs[I]));
        }
        if (!ShotName.isEmpty())
            Shot(ShotName);
        ASSERT_TRUE(ClickAt(WZ.bottomRight() - QPoint(114, 14)));  // "Ok"
        // Without a billing rate it asks whether to make the project anyway.
        const Window Rate = Question();
        ASSERT_TRUE(Rate) << Listing().toStdString();
        ASSERT_TRUE(Keys({QStringLiteral("alt+j")}));
        ASSERT_TRUE(Gone(Wizard)) << Listing().toStdString();
        QThread::msleep(1000);
    }
    QString MainProject(const QString& Name)
    {
        return Text(QStringLiteral("select project_nr from projects where projectname = ? and project_nr = parent_project_nr and storniert is null"), {Name});
    }
    QStringList Subprojects(const QString& Main)
    {
        QStringList L;
        QSqlDatabase Db = QSqlDatabase::database(QStringLiteral("kelvo-first-start"));
        QSqlQuery Q(Db);
        Q.prepare(QStringLiteral("select projectname from projects where parent_project_nr = ? and project_nr <> parent_project_nr and storniert is null order by subprojectorder"));
        Q.addBindValue(Main);
        if (Q.exec())
            while (Q.next())
                L << Q.value(0).toString();
        return L;
    }
    // The project of the user's one open stamp ("" none, "many" more).
    QString Running()
    {
        const int N = Int(QStringLiteral("select count(*) from times where tilltime is null"));
        if (N > 1)
            return QStringLiteral("many");
        return N == 0 ? QString() : Text(QStringLiteral("select project_nr from times where tilltime is null"));
    }
    // Four minutes pass for the running stamp (a shorter one is not kept).
    void Pass()
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kelvo-first-start-write"));
        Db.setDatabaseName(DatabaseFile());
        Db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        ASSERT_TRUE(Db.open());
        QSqlQuery Q(Db);
        EXPECT_TRUE(Q.exec(QStringLiteral("update userprojects set timeactivated = datetime(timeactivated, '-4 minutes') where project_nr in (select project_nr from times where tilltime is null)")));
        EXPECT_TRUE(Q.exec(QStringLiteral("update times set fromtime = datetime(fromtime, '-4 minutes') where tilltime is null")));
        Q.clear();
        Db.close();
        Db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("kelvo-first-start-write"));
    }
    int Closed(const QString& Nr)
    {
        return Int(QStringLiteral("select count(*) from times where project_nr = ? and tilltime is not null and minutesneeded >= 4"), {Nr});
    }
    bool FindBar()
    {
        return Until([&] { return (Bar = Visible(QStringLiteral("^Zeitanzeige"))) != 0; });
    }
    // A click on the bar's buttons, 20 pixels wide from left 4 (home,
    // start, pause, stop).
    bool ClickBar(int Index)
    {
        const QRect B = Placed(Bar);
        return ClickAt(QPoint(B.x() + 4 + 20 * Index + 10, B.y() + B.height() / 2));
    }
    // "Beenden" of the tray menu, and "Ja" to its question.
    void EndFromTheTray()
    {
        ASSERT_TRUE(ClickAt(TrayIcon.center(), 3));
        ASSERT_TRUE(MenuOpen()) << "no tray menu";
        ASSERT_TRUE(Keys({QStringLiteral("Up"), QStringLiteral("Return")}));
        const Window Sure = Question();
        ASSERT_TRUE(Sure) << Listing().toStdString();
        ASSERT_TRUE(Keys({QStringLiteral("alt+j")}));
        // The day's stamps are offered for review before the end.
        const Window Review = WaitWindow(QStringLiteral("^Zeitstempelansicht"));
        ASSERT_TRUE(Review) << Listing().toStdString();
        Shot(QStringLiteral("20-Review"));
        ASSERT_TRUE(ClickAt(Placed(Review).bottomRight() - QPoint(40, 14)));  // "Beenden"
        // Then the progress of each project worked on today is asked.
        int Asked = 0;
        QDeadlineTimer Deadline(90000);
        while (Kelvo.state() == QProcess::Running && !Deadline.hasExpired()) {
            if (const Window Progress = Visible(QStringLiteral("Projektfortschrittsabfrage"))) {
                if (Asked++ == 0)
                    Shot(QStringLiteral("21-Progress"));
                Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(Progress)});
                QThread::msleep(300);
                Keys({QStringLiteral("alt+o")});
                Gone(Progress);
            }
            Kelvo.waitForFinished(300);
        }
        ASSERT_EQ(Kelvo.state(), QProcess::NotRunning) << Listing().toStdString();
        EXPECT_EQ(Asked, WorkedOn);
        Output += Kelvo.readAll();
        EXPECT_EQ(Kelvo.exitCode(), 0) << Trace().toStdString();
        EXPECT_EQ(Int(QStringLiteral("select count(*) from users where isloggedin = 1")), 0);
    }
    bool Gone(Window W)
    {
        return Until([&] {
            for (const auto& Shown : Shown())
                if (Shown.first == W)
                    return false;
            return true;
        });
    }
    QString Listing()
    {
        QString All;
        for (const auto& [W, Name] : Shown()) {
            const QRect R = Placed(W);
            All += QStringLiteral("'%1' %2,%3 %4x%5\n").arg(Name).arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height());
        }
        return All;
    }
    // Waits for the window, brings it to the front and gives it the keys.
    Window WaitWindow(const QString& Title, int Ms = 30000)
    {
        Window W = 0;
        if (!Until([&] { return (W = Visible(Title)) != 0; }, Ms))
            return 0;
        Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(W)});
        QThread::msleep(400);
        return W;
    }
    // The client area of W on the screen.
    QRect Placed(Window W) { return Desktop.Placed(W); }
    // The pop-up menus on the screen (mapped windows the manager leaves alone).
    QList<QRect> Menus() { return Desktop.Menus(); }
    // The project manager window once it is shown (its questions carry the
    // same title; the window is the large one), else 0.
    Window ProjectManagerShown()
    {
        Window PM = 0;
        for (const auto& [W, Name] : Shown())
            if (Name.startsWith(QStringLiteral("Kelvo")) && Placed(W).width() > 600)
                PM = W;
        return PM;
    }
    bool MenuOpen()
    {
        const bool Open = Until([&] { return !Menus().isEmpty(); }, 8000);
        QThread::msleep(400);
        return Open;
    }
    bool MenusClosed() { return Until([&] { return Menus().isEmpty(); }, 8000); }
    void Shot(const QString& Name, const QRect& Part = QRect())
    {
        QThread::msleep(300);
        EXPECT_TRUE(Desktop.Grab(Part).save(ScreenshotFolder() + QStringLiteral("/KelvoFirstStart-") + Name + QStringLiteral(".png")))
            << Name.toStdString();
    }

    // ------------------------------------------------------------ the database

    QString DatabaseFile() const { return Home.filePath(QStringLiteral("Kelvo/kl.db")); }
    QVariant Value(const QString& SQL, const QVariantList& Params = {})
    {
        QSqlDatabase Db = QSqlDatabase::contains(QStringLiteral("kelvo-first-start"))
            ? QSqlDatabase::database(QStringLiteral("kelvo-first-start"))
            : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kelvo-first-start"));
        if (!Db.isOpen()) {
            Db.setDatabaseName(DatabaseFile());
            Db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
            if (!QFileInfo::exists(DatabaseFile()) || !Db.open())
                return QVariant();
        }
        QSqlQuery Q(Db);
        Q.prepare(SQL);
        for (const QVariant& P : Params)
            Q.addBindValue(P);
        if (!Q.exec() || !Q.next())
            return QVariant();
        return Q.value(0);
    }
    int Int(const QString& SQL, const QVariantList& Params = {}) { return Value(SQL, Params).toInt(); }
    QString Text(const QString& SQL, const QVariantList& Params = {}) { return Value(SQL, Params).toString(); }

    const QString Program = QCoreApplication::applicationDirPath() + QStringLiteral("/../../timing/kelvo");
    QTemporaryDir Home;
    TXDesktop Desktop;
    QProcess Kelvo;
    QByteArray Output;
    QRect TrayIcon;
    Window PM = 0, Bar = 0;
    int WorkedOn = 0;  // the projects with time today, each asked for its progress
    XErrorHandler PreviousXHandler = nullptr;
};

TEST_F(KelvoFirstStartUnderX, ANewUserMakesProjectsRecordsAndFindsTheWindowAsLeft)
{
    ASSERT_NO_FATAL_FAILURE(Launch());

    // The first start: the guide, the new user, the autostart question.
    ASSERT_TRUE(WaitWindow(QStringLiteral("^Kelvo - Wegweiser$"))) << Listing().toStdString();
    Shot(QStringLiteral("1-Welcome"));
    ASSERT_TRUE(Keys({QStringLiteral("alt+w")}));
    // The schema is made first (its progress window is titled "Kelvo" too).
    ASSERT_TRUE(Until([&] { return Output.contains("Lade Systemkonfiguration"); }, 90000)) << Trace().toStdString();
    const Window NewUser = WaitWindow(QStringLiteral("^Kelvo$"), 60000);
    ASSERT_TRUE(NewUser) << "no question for the new user\n" << Trace().toStdString();
    Shot(QStringLiteral("2-NewUser"));
    ASSERT_TRUE(Keys({QStringLiteral("alt+j")}));
    ASSERT_TRUE(Gone(NewUser));
    // The first user is told of the administrator rights before the form.
    const Window Rights = WaitWindow(QStringLiteral("^Kelvo$"));
    ASSERT_TRUE(Rights) << "no note of the rights\n" << Listing().toStdString();
    Shot(QStringLiteral("3-Administrator"));
    ASSERT_TRUE(Keys({QStringLiteral("Return")}));
    ASSERT_TRUE(Gone(Rights));
    ASSERT_TRUE(WaitWindow(QStringLiteral("^Mitarbeiterdaten")));
    ASSERT_TRUE(Keys({QStringLiteral("alt+v")}));
    ASSERT_TRUE(Type(QStringLiteral("Anna")));
    ASSERT_TRUE(Keys({QStringLiteral("alt+n")}));
    ASSERT_TRUE(Type(QStringLiteral("Berger")));
    Shot(QStringLiteral("4-UserData"));
    ASSERT_TRUE(Keys({QStringLiteral("ctrl+Return")}));
    ASSERT_TRUE(Until([&] { return Visible(QStringLiteral("^Mitarbeiterdaten")) == 0; })) << "the user form stays open\n" << Listing().toStdString();
    ASSERT_TRUE(WaitWindow(QStringLiteral("^Kelvo$"))) << "no autostart question\n" << Trace().toStdString();
    Shot(QStringLiteral("5-Autostart"));
    ASSERT_TRUE(Keys({QStringLiteral("alt+n")}));
    ASSERT_TRUE(Until([&] { return Int(QStringLiteral("select count(*) from users where firstname = 'Anna' and lastname = 'Berger' and isloggedin = 1")) == 1; }, 60000))
        << "not logged in\n" << Trace().toStdString();
    // The tip of the day closes; the time bar and the tray icon stay.
    const Window Tip = WaitWindow(QStringLiteral("Tipp des Tages"));
    ASSERT_TRUE(Tip) << Listing().toStdString();
    Shot(QStringLiteral("6-Tip"));
    ASSERT_TRUE(Keys({QStringLiteral("alt+s")}));
    ASSERT_TRUE(Gone(Tip));

    // The tray icon opens the project manager: 994 x 500, centred in the
    // work area, without the logo header.
    Window Icon = 0;
    ASSERT_TRUE(Until([&] { return (Icon = Desktop.EmbeddedIcon(Desktop.Root, long(Kelvo.processId()))) != 0; }))
        << "no tray icon embedded\n" << Trace().toStdString();
    TrayIcon = Placed(Icon);
    ASSERT_TRUE(ClickAt(TrayIcon.center()));
    ASSERT_TRUE(Until([&] { return (PM = ProjectManagerShown()) != 0; })) << Listing().toStdString();
    // Without projects it offers to make one; the client comes first.
    const Window Offer = Question();
    ASSERT_TRUE(Offer) << Listing().toStdString();
    const QRect Client = Placed(PM);
    EXPECT_EQ(Client.size(), QSize(994, 500));
    EXPECT_EQ(Client.center(), QRect(0, 0, ScreenW, WorkH).center());
    Shot(QStringLiteral("7-Projectmanager"));
    ASSERT_TRUE(Keys({QStringLiteral("alt+n")}));
    ASSERT_TRUE(Gone(Offer));

    // A client, with a main project right away.
    ASSERT_TRUE(Keys({QStringLiteral("alt+b"), QStringLiteral("k")}));
    const Window ClientForm = WaitWindow(QStringLiteral("^Neuen Kunden anlegen"));
    ASSERT_TRUE(ClientForm) << Listing().toStdString();
    ASSERT_TRUE(Type(QStringLiteral("Nordwind GmbH")));
    Shot(QStringLiteral("8-Client"));
    // "Ok" stands at the form's bottom right, left of "Abbruch".
    const QRect CF = Placed(ClientForm);
    ASSERT_TRUE(ClickAt(CF.bottomRight() - QPoint(115, 15)));
    ASSERT_TRUE(Gone(ClientForm)) << Listing().toStdString();
    const Window ProjectNow = Question();
    ASSERT_TRUE(ProjectNow) << Listing().toStdString();
    ASSERT_TRUE(Keys({QStringLiteral("alt+j")}));
    ASSERT_TRUE(Gone(ProjectNow));
    const Window Wizard = WaitWindow(QStringLiteral("^Neues Projekt anlegen"));
    ASSERT_TRUE(Wizard) << Listing().toStdString();
    Shot(QStringLiteral("9-Wizard"));
    // A main project with its sub-projects typed one a line.
    MakeInWizard(Wizard, QStringLiteral("Hausbau"), {QStringLiteral("Rohbau"), QStringLiteral("Innenausbau")}, QStringLiteral("9b-Wizard"));
    ASSERT_FALSE(HasFatalFailure());
    // The second from the tool bar's "Neues Projekt".
    const QRect P = Placed(PM);
    ASSERT_TRUE(ClickAt(P.topLeft() + QPoint(621, 38)));
    const Window Wizard2 = WaitWindow(QStringLiteral("^Neues Projekt anlegen"));
    ASSERT_TRUE(Wizard2) << Listing().toStdString();
    // With a main project selected it offers a sub-project of it.
    ASSERT_TRUE(Keys({QStringLiteral("alt+h")}));  // "Neues Hauptprojekt"
    QThread::msleep(800);
    Shot(QStringLiteral("9c-Wizard"));
    ASSERT_TRUE(ClickAt(Placed(Wizard2).topLeft() + QPoint(200, 16)));  // the name
    MakeInWizard(Wizard2, QStringLiteral("Website"), {QStringLiteral("Entwurf")}, QString());
    ASSERT_FALSE(HasFatalFailure());
    const QString Customer = Text(QStringLiteral("select client_nr from clients where clientname = 'Nordwind GmbH'"));
    ASSERT_FALSE(Customer.isEmpty());
    const QString Haus = MainProject(QStringLiteral("Hausbau")), Web = MainProject(QStringLiteral("Website"));
    ASSERT_FALSE(Haus.isEmpty());
    ASSERT_FALSE(Web.isEmpty());
    EXPECT_EQ(Subprojects(Haus), (QStringList{QStringLiteral("Rohbau"), QStringLiteral("Innenausbau")}));
    EXPECT_EQ(Subprojects(Web), QStringList{QStringLiteral("Entwurf")});
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projects where client_nr = ? and storniert is null"), {Customer}), 5);
    Shot(QStringLiteral("10-Projects"));
    const QString Roh = Text(QStringLiteral("select project_nr from projects where projectname = 'Rohbau'"));
    const QString Innen = Text(QStringLiteral("select project_nr from projects where projectname = 'Innenausbau'"));
    const QString Entwurf = Text(QStringLiteral("select project_nr from projects where projectname = 'Entwurf'"));

    // Started from the tree: "Hausbau" opened, "Rohbau" below it, Ctrl+Enter.
    ASSERT_TRUE(ClickAt(P.topLeft() + QPoint(71, 205)));
    ASSERT_TRUE(Keys({QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("ctrl+Return")}));
    ASSERT_TRUE(Until([&] { return Running() == Roh; })) << "running " << Running().toStdString() << "\n" << Trace().toStdString();
    Shot(QStringLiteral("11-Started"));
    Pass();

    // Switched from the tray menu's "Projekte".
    ASSERT_TRUE(ClickAt(TrayIcon.center(), 3));
    ASSERT_TRUE(MenuOpen()) << "no tray menu";
    Shot(QStringLiteral("12-TrayMenu"));
    ASSERT_TRUE(Keys({QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Right")}));
    QThread::msleep(500);
    Shot(QStringLiteral("13-TrayProjects"));
    // The client's menu holds its main projects, each with its sub-projects
    // in a menu of its own after the main project: "Hausbau", "Rohbau",
    // "Innenausbau".
    ASSERT_TRUE(Keys({QStringLiteral("Right"), QStringLiteral("Right")}));
    QThread::msleep(500);
    Shot(QStringLiteral("13b-TrayMainProject"));
    ASSERT_TRUE(Keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(Until([&] { return Running() == Innen; })) << "running " << Running().toStdString();
    EXPECT_EQ(Closed(Roh), 1);
    Pass();

    // Switched from the time bar's start menu.
    QThread::msleep(2500);  // the bar takes its new width and place
    ASSERT_TRUE(FindBar());
    ASSERT_TRUE(ClickBar(1));
    ASSERT_TRUE(MenuOpen()) << "no start menu";
    Shot(QStringLiteral("14-StartMenu"), QRect(0, 0, ScreenW, 300));
    // The same menus: the client, its second main project "Website", and
    // in that one "Entwurf" after the main project itself.
    ASSERT_TRUE(Keys({QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Right"),
                      QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(Until([&] { return Running() == Entwurf; })) << "running " << Running().toStdString();
    EXPECT_EQ(Closed(Innen), 1);
    Pass();

    // The recent projects, from the tray menu (fourth from its end).
    ASSERT_TRUE(ClickAt(TrayIcon.center(), 3));
    ASSERT_TRUE(MenuOpen()) << "no tray menu";
    ASSERT_TRUE(Keys({QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Right")}));
    QThread::msleep(500);
    Shot(QStringLiteral("15-RecentProjects"));
    ASSERT_TRUE(Keys({QStringLiteral("Escape"), QStringLiteral("Escape")}));
    ASSERT_TRUE(MenusClosed());

    // Paused and resumed with the bar's pause button, stopped with its stop.
    QThread::msleep(2500);
    ASSERT_TRUE(ClickBar(2));
    ASSERT_TRUE(Until([&] { return Running().isEmpty(); })) << "the pause left " << Running().toStdString();
    EXPECT_EQ(Closed(Entwurf), 1);
    Shot(QStringLiteral("16-Paused"), QRect(0, 0, ScreenW, 40));
    // The pause text blinks in the bar: its frames differ.
    {
        QList<QImage> Frames;
        for (int I = 0; I < 6; ++I) {
            Frames << Desktop.Grab(Placed(Bar));
            QThread::msleep(450);
        }
        QList<QImage> Seen;
        for (const QImage& F : Frames)
            if (!Seen.contains(F))
                Seen << F;
        EXPECT_GE(Seen.size(), 2) << "the paused bar shows no text";
    }
    QThread::msleep(1000);
    ASSERT_TRUE(ClickBar(2));
    ASSERT_TRUE(Until([&] { return Running() == Entwurf; })) << "the pause was not resumed";
    Pass();
    QThread::msleep(2500);
    ASSERT_TRUE(ClickBar(3));
    ASSERT_TRUE(Until([&] { return Running().isEmpty(); })) << "the stop left " << Running().toStdString();
    // One closed stamp of each step, each with its minutes booked.
    EXPECT_EQ(Closed(Entwurf), 2);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times")), 4);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where minutesneeded <> (strftime('%s', tilltime) - strftime('%s', fromtime)) / 60")), 0);
    EXPECT_EQ(Int(QStringLiteral("select sum(minutesneeded) from userprojects")), Int(QStringLiteral("select sum(minutesneeded) from times")));
    // (the user's row follows the closed stamp)
    EXPECT_TRUE(Until([&] { return Value(QStringLiteral("select activeproject_nr from users where firstname = 'Anna'")).isNull(); }))
        << "the stopped project stays active";
    Shot(QStringLiteral("17-Stopped"));

    // The user resizes the window, widens the name column and narrows the
    // task pane; the next start shows them so.
    ASSERT_TRUE(Xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), QString::number(PM), QStringLiteral("900"),
                         QStringLiteral("470")}));
    QThread::msleep(800);
    const QPoint O = Placed(PM).topLeft();
    ASSERT_TRUE(Xdotool(XdotoolDragArgs(O + QPoint(166, 174), O + QPoint(236, 174))));  // the name column's edge
    QThread::msleep(500);
    const int Splitter = Placed(PM).width() - 1 - (1009 - 806);
    ASSERT_TRUE(Xdotool(XdotoolDragArgs(O + QPoint(Splitter, 250), O + QPoint(Splitter - 60, 250))));
    QThread::msleep(800);
    Shot(QStringLiteral("18-Arranged"));
    const QSize Size = Placed(PM).size();
    EXPECT_EQ(Size, QSize(900, 470));
    // The tree's header row with the task pane beside it.
    const auto Strip = [&] {
        const QRect R = Placed(PM);
        return Desktop.Grab(QRect(R.x(), R.y() + 166, R.width(), 16));
    };
    const QImage Before = Strip();
    WorkedOn = 3;
    // Its close box hides the window; "Beenden" of the tray menu ends the program.
    ASSERT_TRUE(Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(PM)}));
    ASSERT_TRUE(Keys({QStringLiteral("alt+F4")}));
    ASSERT_TRUE(Gone(PM)) << Listing().toStdString();
    ASSERT_NO_FATAL_FAILURE(EndFromTheTray());

    // The guide does not come again; the tip of the day does.
    Launch();
    const Window Tip2 = WaitWindow(QStringLiteral("Tipp des Tages"));
    ASSERT_TRUE(Tip2) << Listing().toStdString();
    ASSERT_TRUE(Keys({QStringLiteral("alt+s")}));
    ASSERT_TRUE(Gone(Tip2));
    ASSERT_TRUE(Until([&] { return (Icon = Desktop.EmbeddedIcon(Desktop.Root, long(Kelvo.processId()))) != 0; }));
    TrayIcon = Placed(Icon);
    ASSERT_TRUE(ClickAt(TrayIcon.center()));
    ASSERT_TRUE(Until([&] { return (PM = ProjectManagerShown()) != 0; })) << Listing().toStdString();
    QThread::msleep(1500);
    EXPECT_EQ(Placed(PM).size(), Size);
    const QImage After = Strip();
    Shot(QStringLiteral("19-SecondStart"));
    EXPECT_TRUE(After == Before) << "the columns or panes moved";
    if (After != Before) {
        Before.save(ScreenshotFolder() + QStringLiteral("/KelvoFirstStart-19a-StripBefore.png"));
        After.save(ScreenshotFolder() + QStringLiteral("/KelvoFirstStart-19b-StripAfter.png"));
    }
    ASSERT_NO_FATAL_FAILURE(EndFromTheTray());
}

} // namespace
