#pragma once
// The built programs as their users meet them: real processes in an empty
// home, on a private X desktop with openbox and a tray host, driven from
// outside with xdotool; windows are found by their titles, results are read
// from the databases. A trial runs as a list of steps: a step that fails is
// reported with its name, the windows it left open are closed, and the next
// step goes on where it can.
#include "support/XvfbChild.h"
#include "timing/XDesktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <memory>

namespace kl::test {

// Windows of the programs come and go while they are read: an error about
// one that has just gone is no failure of the trial.
inline int IgnoreProgramXError(Display*, XErrorEvent*)
{
    return 0;
}

// One of the programs as a process of its own.
struct TProgramRun {
    QProcess Process;
    QByteArray Output;
    long Pid() const { return long(Process.processId()); }
    bool Running() const { return Process.state() == QProcess::Running; }
    // Takes what the process wrote (QProcess reads its pipe only while waiting).
    void Read()
    {
        if (Running())
            Process.waitForReadyRead(20);
        Output += Process.readAll();
    }
};

class ProgramsUnderX : public testing::Test {
protected:
    // The screen leaves a work area of 1024 x 744 above the tray host's strip.
    static constexpr int ScreenW = 1024, ScreenH = 768, WorkH = 744;

    void SetUp() override
    {
        const QString Missing = XvfbChildMissing({QStringLiteral("openbox"), QStringLiteral("xdotool"), QStringLiteral("trayer")});
        if (!Missing.isEmpty())
            GTEST_SKIP() << Missing.toStdString();
        for (const char* P : {"kelvo", "KLAdmin", "KLReport"})
            if (!QFileInfo(Program(QString::fromLatin1(P))).isExecutable())
                GTEST_SKIP() << P << " is not built";
        ASSERT_TRUE(Home.isValid());
        PreviousXHandler = XSetErrorHandler(IgnoreProgramXError);
        QString Failed = Desktop.Start(ScreenW, ScreenH, QProcessEnvironment::systemEnvironment());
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
        for (auto& R : Runs)
            if (R->Running()) {
                R->Process.kill();
                R->Process.waitForFinished(10000);
            }
        Desktop.Stop();
        if (PreviousXHandler)
            XSetErrorHandler(PreviousXHandler);
        for (const QString& C : QSqlDatabase::connectionNames())
            if (C.startsWith(QStringLiteral("trial-")))
                QSqlDatabase::removeDatabase(C);
        std::string Summary;
        for (const auto& [Name, Ok] : Results)
            Summary += (Ok ? "  passed: " : "  FAILED: ") + Name.toStdString() + "\n";
        if (!Results.isEmpty())
            std::cout << Prefix.toStdString() << " steps:\n" << Summary;
    }

    // ------------------------------------------------------------ steps

    // Runs one step; a failed step leaves the windows Recover can close.
    bool Step(const QString& Name, const std::function<void()>& Body)
    {
        const int Before = FailureCount();
        {
            testing::ScopedTrace Trace(__FILE__, __LINE__, Name.toStdString());
            Body();
        }
        const bool Ok = FailureCount() == Before;
        Results << qMakePair(Name, Ok);
        if (!Ok) {
            Shot(QStringLiteral("F-") + QString(Name).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_")));
            Recover();
        }
        return Ok;
    }
    // gtest keeps the failures (not the passed checks) as the test's parts.
    static int FailureCount()
    {
        return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    }
    // Every window but the main ones is closed: Escape, "Nein" to a
    // question that asks to save, at last the window manager's close.
    void Recover()
    {
        const QStringList Ways = {QStringLiteral("Escape"), QStringLiteral("alt+n"), QStringLiteral("Escape"),
                                  QStringLiteral("alt+n"), QStringLiteral("alt+F4"), QStringLiteral("alt+n")};
        for (int Round = 0; Round < 12; ++Round) {
            const QString& Key = Ways[Round % Ways.size()];
            bool Any = false;
            for (auto& R : Runs)
                for (const auto& [W, Name] : Shown(*R))
                    if (!Keep.contains(W)) {
                        Any = true;
                        Activate(W);
                        Keys({Key});
                        QThread::msleep(300);
                        break;
                    }
            if (!Any)
                break;
        }
        for (int I = 0; I < 3 && !Menus().isEmpty(); ++I)
            Keys({QStringLiteral("Escape")});
    }

    // ------------------------------------------------------------ processes

    static QString Program(const QString& Name)
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/../../timing/") + Name;
    }
    // The environment of a user whose home is Dir.
    QProcessEnvironment HomeEnv(const QString& Dir) const
    {
        QProcessEnvironment E = Desktop.Env;
        QDir().mkpath(Dir);
        // The user's own folder: else the programs of two homes would meet
        // on one single-instance channel outside it.
        QFile::setPermissions(Dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // XDG_RUNTIME_DIR too: there the single-instance channel lives.
        for (const char* V : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            E.insert(QString::fromLatin1(V), Dir);
        E.remove(QStringLiteral("KLDBCONFIGPATH"));
        E.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        E.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        E.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("disabled:"));
        return E;
    }
    TProgramRun* Launch(const QString& Name, const QStringList& Args, const QProcessEnvironment& Env)
    {
        Runs.push_back(std::make_unique<TProgramRun>());
        TProgramRun* R = Runs.back().get();
        R->Process.setProcessEnvironment(Env);
        R->Process.setWorkingDirectory(Env.value(QStringLiteral("HOME")));
        R->Process.setProcessChannelMode(QProcess::MergedChannels);
        R->Process.start(Program(Name), Args);
        EXPECT_TRUE(R->Process.waitForStarted(10000)) << Name.toStdString();
        return R;
    }
    // Ends R with SIGTERM; true when it ended with 0.
    bool Terminate(TProgramRun& R)
    {
        if (!R.Running())
            return R.Process.exitCode() == 0;
        ::kill(pid_t(R.Pid()), SIGTERM);
        const bool Ended = R.Process.waitForFinished(30000);
        R.Read();
        return Ended && R.Process.exitCode() == 0;
    }
    // Waits for Check while the programs run, reading their output.
    bool Until(const std::function<bool()>& Check, int Ms = 20000)
    {
        QDeadlineTimer Deadline(Ms);
        while (!Check()) {
            if (Deadline.hasExpired())
                return false;
            QThread::msleep(50);
            for (auto& R : Runs)
                R->Read();
        }
        return true;
    }
    static QString Trace(const TProgramRun& R) { return QString::fromLocal8Bit(R.Output.right(6000)); }

    // ------------------------------------------------------------ the desktop

    bool Xdotool(const QStringList& Args, QString* Out = nullptr) { return Desktop.Xdotool(Args, Out); }
    bool Keys(const QStringList& K) { return Desktop.Keys(K); }
    bool Type(const QString& Text) { return Desktop.Type(Text); }
    bool ClickAt(QPoint P, int Button = 1, int Clicks = 1) { return Desktop.ClickAt(P, Button, Clicks); }
    // Into the late-entry window placed at L: the day before ("<" beside the
    // date), then From and Till typed over the time fields' text.
    bool FillLateEntry(const QRect& L, QPoint DayBack, QPoint FromField, QPoint TillField,
                       const QString& From, const QString& Till)
    {
        return ClickAt(L.topLeft() + DayBack)
            && ClickAt(L.topLeft() + FromField, 1, 2) && Keys({QStringLiteral("ctrl+a")}) && Type(From)
            && ClickAt(L.topLeft() + TillField, 1, 2) && Keys({QStringLiteral("ctrl+a")}) && Type(Till);
    }
    // The windows of R that the window manager shows, with their titles.
    QList<QPair<Window, QString>> Shown(const TProgramRun& R)
    {
        XSync(Desktop.Dpy, False);
        QList<QPair<Window, QString>> L;
        for (long C : CardinalProperty(Desktop.Dpy, Desktop.Root, "_NET_CLIENT_LIST")) {
            XWindowAttributes A{};
            if (Desktop.WindowPid(Window(C)) == R.Pid() && XGetWindowAttributes(Desktop.Dpy, Window(C), &A)
                && A.map_state == IsViewable)
                L << qMakePair(Window(C), Desktop.Title(Window(C)));
        }
        return L;
    }
    // The shown window of R whose title matches Title and that is not in
    // Except (0 for none).
    Window Visible(const TProgramRun& R, const QString& Title, const QList<Window>& Except = {})
    {
        const QRegularExpression X(Title);
        Window Found = 0;
        for (const auto& [W, Name] : Shown(R))
            if (X.match(Name).hasMatch() && !Except.contains(W))
                Found = W;
        return Found;
    }
    // Waits for the window, brings it to the front and gives it the keys.
    Window WaitWindow(const TProgramRun& R, const QString& Title, int Ms = 30000, const QList<Window>& Except = {})
    {
        Window W = 0;
        if (!Until([&] { return (W = Visible(R, Title, Except)) != 0; }, Ms))
            return 0;
        Activate(W);
        return W;
    }
    void Activate(Window W)
    {
        Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(W)});
        QThread::msleep(400);
    }
    bool Gone(const TProgramRun& R, Window W, int Ms = 20000)
    {
        return Until([&] {
            for (const auto& S : Shown(R))
                if (S.first == W)
                    return false;
            return true;
        }, Ms);
    }
    QString Listing()
    {
        QString All;
        for (auto& Run : Runs)
            for (const auto& [W, Name] : Shown(*Run)) {
                const QRect R = Placed(W);
                All += QStringLiteral("%1: '%2' %3,%4 %5x%6\n").arg(Run->Pid()).arg(Name).arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height());
            }
        return All;
    }
    // What a program put on the clipboard, as a paste elsewhere gets it
    // (empty when nobody holds it or it does not answer in time).
    QString ClipboardText(int Ms = 5000)
    {
        Display* D = Desktop.Dpy;
        const Window Own = XCreateSimpleWindow(D, Desktop.Root, 0, 0, 1, 1, 0, 0, 0);
        const Atom Into = XInternAtom(D, "KL_TRIAL_PASTE", False);
        XConvertSelection(D, XInternAtom(D, "CLIPBOARD", False), XInternAtom(D, "UTF8_STRING", False), Into, Own, CurrentTime);
        XFlush(D);
        XEvent E{};
        QString Text;
        if (Until([&] { return XCheckTypedWindowEvent(D, Own, SelectionNotify, &E) == True; }, Ms) && E.xselection.property != None) {
            Atom Type = None;
            int Format = 0;
            unsigned long Count = 0, After = 0;
            unsigned char* Data = nullptr;
            if (XGetWindowProperty(D, Own, Into, 0, 1 << 20, True, AnyPropertyType, &Type, &Format, &Count, &After, &Data) == Success && Data) {
                Text = QString::fromUtf8(reinterpret_cast<const char*>(Data), int(Count));
                XFree(Data);
            }
        }
        XDestroyWindow(D, Own);
        XFlush(D);
        return Text;
    }
    QRect Placed(Window W) { return Desktop.Placed(W); }
    QList<QRect> Menus() { return Desktop.Menus(); }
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
        EXPECT_TRUE(Desktop.Grab(Part).save(ScreenshotFolder() + u'/' + Prefix + u'-' + Name + QStringLiteral(".png")))
            << Name.toStdString();
    }

    // ------------------------------------------------------------ databases

    // A connection of the trial's own to an SQLite file (read-only) or a
    // database on the MariaDB test server.
    QSqlDatabase SQLite(const QString& Connection, const QString& File)
    {
        const QString Name = QStringLiteral("trial-") + Connection;
        QSqlDatabase Db = QSqlDatabase::contains(Name) ? QSqlDatabase::database(Name, false)
                                                      : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        if (!Db.isOpen() && QFileInfo::exists(File)) {
            Db.setDatabaseName(File);
            Db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
            Db.open();
        }
        return Db;
    }
    static QVariant Value(QSqlDatabase Db, const QString& SQL, const QVariantList& Params = {})
    {
        if (!Db.isOpen())
            return QVariant();
        QSqlQuery Q(Db);
        Q.prepare(SQL);
        for (const QVariant& P : Params)
            Q.addBindValue(P);
        if (!Q.exec() || !Q.next())
            return QVariant();
        return Q.value(0);
    }
    static int Int(QSqlDatabase Db, const QString& SQL, const QVariantList& Params = {}) { return Value(Db, SQL, Params).toInt(); }
    static QString Text(QSqlDatabase Db, const QString& SQL, const QVariantList& Params = {})
    {
        return Value(Db, SQL, Params).toString();
    }
    static bool Exec(QSqlDatabase Db, const QString& SQL, const QVariantList& Params = {})
    {
        QSqlQuery Q(Db);
        Q.prepare(SQL);
        for (const QVariant& P : Params)
            Q.addBindValue(P);
        const bool Ok = Q.exec();
        EXPECT_TRUE(Ok) << SQL.toStdString() << ": " << Q.lastError().text().toStdString();
        return Ok;
    }
    // A writing connection to an SQLite file for one statement block.
    static void WriteSQLite(const QString& File, const std::function<void(QSqlDatabase)>& Body)
    {
        {
            QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("trial-write"));
            Db.setDatabaseName(File);
            Db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            EXPECT_TRUE(Db.open());
            Body(Db);
            Db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("trial-write"));
    }

    QString Prefix;
    QTemporaryDir Home;
    TXDesktop Desktop;
    std::vector<std::unique_ptr<TProgramRun>> Runs;
    QList<Window> Keep;  // the main windows Recover leaves open
    QList<QPair<QString, bool>> Results;
    XErrorHandler PreviousXHandler = nullptr;
};

} // namespace kl::test
