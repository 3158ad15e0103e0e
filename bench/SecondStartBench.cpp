// The second start of kelvo up to its time bar, against a bare Qt program
// that shows one window. Both run as processes of their own on a private X
// desktop (Xvfb with openbox); each is timed from the start of its process
// until its window is mapped. kelvo starts on the SQLite database of a
// prepared home: the database made at the program's level, with the login
// user (no password, no questions) and one project, and a first start done
// beforehand. Prints each round with its ratio and the machine's load, the
// medians and their ratio, with the splash window and without it; without
// it the target 2 holds for the medians and for every round.
//
//   kl_secondstart_bench [rounds]

#include "core/KLFuncsPatchlevel.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzSystemInfo.h"

#include "BenchTimer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

// Xlib's macros clash with Qt's names: after every Qt header.
#include "timing/XDesktop.h"

using namespace kl;
using kl::bench::Clock;
using kl::test::TXDesktop;

namespace {

const QString UserNr = QStringLiteral("{6B0C1D2E-0000-4000-8000-000000000001}");
const QString ProjectNr = QStringLiteral("{6B0C1D2E-0000-4000-8000-000000000002}");

// The first number of /proc/loadavg.
QString Load()
{
    QFile F(QStringLiteral("/proc/loadavg"));
    return F.open(QIODevice::ReadOnly) ? QString::fromLatin1(F.readLine()).section(u' ', 0, 0) : QStringLiteral("?");
}

// kl.db at the program's level in Folder, with the login user and a
// project of his; false (and why on stderr) when it could not be made.
bool PrepareDatabase(const QString& File)
{
    TADOConnection Conn;
    try {
        Conn.SetConnectionString("Provider=MSDASQL.1;Driver=SQLite3 ODBC Driver;Database=" + File + ";");
        Conn.Open();
        MainConnection = &Conn;
        CurrentDatabaseType = DatabaseTypeOfConnection(&Conn);
        PatchEnginePauseMs = 0;
        const bool Ok = UpdateDatabaseStructure(nullptr, false);
        if (Ok) {
            Conn.Execute(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin, "
                                        "securitylevel, settings) values (?, ?, 'Tea', 'Tester', 1, 0, 2, ?)"),
                         {UserNr, GetWindowsUserName().toUpper(), QStringLiteral("[Config]\r\nShowTipsAtStartup=0\r\n")});
            Conn.Execute(QStringLiteral(
                             "insert into projects (project_nr, parent_project_nr, subprojectorder, projectname, user_nr, "
                             "creator_nr, projecttype_nr, client_nr, state, timeaccount, accountmode, fulltimestampmode, "
                             "fulltimestampthreshold, billingunit, getpricefrom, flatrateprice, priceperbillingunit, "
                             "addhistorymode, addtimestampmode, teamproject, menuitem, minutesneeded, minutesestimated, "
                             "progressmode) values (?, ?, 0, 'Website Relaunch', ?, ?, "
                             "'{2B242451-160F-4B8A-820D-FFA0D418A570}', ?, 0, 1, 2, 0, 0, 60, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0)"),
                         {ProjectNr, ProjectNr, UserNr, UserNr, NumberedGUID(1)});
            Conn.Execute(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, "
                                        "menuitem, shortcut) values (?, ?, ?, 0, 1, 0)"),
                         {NewGUIDString(), ProjectNr, UserNr});
        }
        MainConnection = nullptr;
        return Ok;
    } catch (const std::exception& E) {
        MainConnection = nullptr;
        std::fprintf(stderr, "the database could not be made: %s\n", E.what());
        return false;
    }
}

// True when a viewable window below W belongs to process Pid and its title
// begins with Title.
bool HasMappedWindow(const TXDesktop& Desktop, Window W, long Pid, const QString& Title)
{
    Window RootOut = 0, ParentOut = 0, *Children = nullptr;
    unsigned Count = 0;
    if (!XQueryTree(Desktop.Dpy, W, &RootOut, &ParentOut, &Children, &Count))
        return false;
    bool Found = false;
    for (unsigned I = 0; I < Count && !Found; ++I) {
        XWindowAttributes A{};
        if (!XGetWindowAttributes(Desktop.Dpy, Children[I], &A) || A.map_state != IsViewable)
            continue;
        Found = (Desktop.WindowPid(Children[I]) == Pid && Desktop.Title(Children[I]).startsWith(Title))
                || HasMappedWindow(Desktop, Children[I], Pid, Title);
    }
    if (Children)
        XFree(Children);
    return Found;
}

// One program on the desktop: started, timed to its window, ended.
class TTrial {
public:
    TTrial(const TXDesktop& Desktop, const QString& Program, const QString& Title, const QString& Log)
        : FDesktop(Desktop), FProgram(Program), FTitle(Title)
    {
        FProcess.setProcessEnvironment(Desktop.Env);
        FProcess.setWorkingDirectory(Desktop.Env.value(QStringLiteral("HOME")));
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.setStandardOutputFile(Log, QIODevice::Append);
    }
    ~TTrial() { End(); }

    // Seconds from the start until the window is mapped; negative when it
    // did not come within a minute.
    double StartToWindow()
    {
        const auto Start = Clock::now();
        FProcess.start(FProgram, {});
        if (!FProcess.waitForStarted(10000))
            return -1;
        const long Pid = long(FProcess.processId());
        while (!HasMappedWindow(FDesktop, FDesktop.Root, Pid, FTitle)) {
            if (FProcess.state() != QProcess::Running || kl::bench::Seconds(Start) > 60)
                return -1;
            QThread::usleep(2000);
        }
        return kl::bench::Seconds(Start);
    }
    // SIGTERM, as a session end sends it; killed when it is not gone in 30 s.
    void End()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(FProcess.processId()), SIGTERM);
        if (!FProcess.waitForFinished(30000)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }

private:
    const TXDesktop& FDesktop;
    QString FProgram, FTitle;
    QProcess FProcess;
};

// Windows come and go while the tree is read: a window gone in between is
// no error of the bench.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    const size_t N = V.size();
    return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const int Rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // Nobody answers: messages are counted as closed.
    TaskDialogHandler = [](const TTaskDialogRequest& R) { return R.IsChoice ? R.DefaultButton : 1; };
    const QString Kelvo = QStringLiteral(KL_KELVO_PROGRAM);
    const QString Bare = QStringLiteral(KL_BARE_WINDOW_PROGRAM);

    // The home of both programs: the database in its default place, no
    // welcome window.
    QTemporaryDir Home;
    const QString Data = Home.filePath(QStringLiteral(".local/share"));
    if (!Home.isValid() || !QDir().mkpath(Data + "/Kelvo") || !QDir().mkpath(Home.filePath(QStringLiteral(".config")))) {
        std::fprintf(stderr, "no home folder\n");
        return 1;
    }
    {
        QFile Ini(Data + "/Kelvo/Kelvo.ini");
        if (!Ini.open(QIODevice::WriteOnly) || Ini.write("[General]\r\nShowWelcome=0\r\n") < 0)
            return 1;
    }
    if (!PrepareDatabase(Data + "/Kelvo/kl.db"))
        return 1;

    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("HOME"), Home.path());
    Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home.filePath(QStringLiteral(".config")));
    Env.insert(QStringLiteral("XDG_DATA_HOME"), Data);
    // The single-instance channel lives in the runtime folder: a kelvo
    // running elsewhere on this computer is not taken for ours.
    for (const char* V : {"XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        Env.insert(QString::fromLatin1(V), Home.path());
    Env.remove(QStringLiteral("KLDBCONFIGPATH"));
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    Env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("disabled:"));
    TXDesktop Desktop;
    const QString Failed = Desktop.Start(1280, 800, Env);
    if (!Failed.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(Failed));
        return 1;
    }
    XSetErrorHandler(IgnoreXError);
    const QString Log = Home.filePath(QStringLiteral("programs.log"));
    const auto ShowLog = [&Log] {
        QFile F(Log);
        if (F.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "%s\n", F.readAll().right(4000).constData());
    };

    std::printf("load %s at the start\n", qPrintable(Load()));
    {
        // The first start, which the measured ones follow: left to settle.
        TTrial First(Desktop, Kelvo, QStringLiteral("Zeitanzeige"), Log);
        if (First.StartToWindow() < 0) {
            std::fprintf(stderr, "the first start showed no time bar\n");
            ShowLog();
            return 1;
        }
        QThread::sleep(3);
    }

    // With the splash window as it is set up, then without it ([General]
    // ShowSplash=0): its fade-in alone waits 26 times 10 ms.
    for (const bool Splash : {true, false}) {
        if (!Splash) {
            QFile Ini(Data + "/Kelvo/Kelvo.ini");
            if (!Ini.open(QIODevice::WriteOnly) || Ini.write("[General]\r\nShowWelcome=0\r\nShowSplash=0\r\n") < 0)
                return 1;
        }
        const char* Case = Splash ? "with the splash window" : "without the splash window";
        std::vector<double> KelvoTimes, BareTimes;
        for (int R = 1; R <= Rounds; ++R) {
            double B = 0, K = 0;
            {
                TTrial T(Desktop, Bare, QStringLiteral("Bare window"), Log);
                B = T.StartToWindow();
            }
            {
                TTrial T(Desktop, Kelvo, QStringLiteral("Zeitanzeige"), Log);
                K = T.StartToWindow();
                // The rest of the start runs out before the program ends.
                QThread::msleep(500);
            }
            if (B < 0 || K < 0) {
                std::fprintf(stderr, "round %d: %s showed no window\n", R, B < 0 ? "the bare program" : "kelvo");
                ShowLog();
                return 1;
            }
            std::printf("%s, round %d: kelvo to the time bar %.3f s, bare Qt window %.3f s, ratio %.2f%s, load %s\n", Case, R,
                        K, B, K / B, Splash ? "" : " (target <= 2)", qPrintable(Load()));
            KelvoTimes.push_back(K);
            BareTimes.push_back(B);
        }
        const double MK = Median(KelvoTimes), MB = Median(BareTimes);
        int Over = 0;
        for (size_t I = 0; I < KelvoTimes.size(); ++I)
            Over += KelvoTimes[I] > 2 * BareTimes[I] ? 1 : 0;
        std::printf("second start to the time bar %s: median %.3f s, bare Qt window: median %.3f s, "
                    "ratio %.2f (target <= 2%s), load %s\n",
                    Case, MK, MB, MK / MB,
                    Splash ? "" : qPrintable(QStringLiteral(", and in every round: %1 of %2 above").arg(Over).arg(KelvoTimes.size())),
                    qPrintable(Load()));
    }
    return 0;
}
