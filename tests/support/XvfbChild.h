#pragma once
// Tests that need real windows and real mouse input: the test program runs
// one of its own tests again as a child on a private Xvfb display (platform
// xcb), the child marked by an environment variable, and xdotool moves the
// mouse there.
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace kl::test {

// Empty when Xvfb and each of Tools are installed; else why the test skips.
inline QString XvfbChildMissing(const QStringList& Tools)
{
    for (const QString& T : QStringList{QStringLiteral("Xvfb")} + Tools)
        if (QStandardPaths::findExecutable(T).isEmpty())
            return QStringLiteral("no %1 on this computer").arg(T);
    return {};
}

// True inside the child that RunTestOnXvfb started with Flag set. The flag
// holds the process id of the test program that started the child, so a
// child's test never runs in any other process, whatever ran there before.
inline bool IsXvfbChild(const char* Flag)
{
    return QGuiApplication::platformName() == QStringLiteral("xcb")
        && qEnvironmentVariable(Flag) == QString::number(qint64(getppid()));
}

struct TXvfbChildRun {
    bool Finished = false;
    int ExitCode = -1;
    QString Output;
};

// Runs this program with --gtest_filter=Filter and the variable Flag set on
// the display that Env names, and waits for it. The child has a runtime
// folder of its own: the programs' single-instance locks of other test
// programs running beside it are not its own.
inline TXvfbChildRun RunTestOnDisplay(const QString& Filter, const char* Flag, QProcessEnvironment Env,
                                      int TimeoutMs = 120000)
{
    TXvfbChildRun R;
    QProcess Child;
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Env.insert(QString::fromLatin1(Flag), QString::number(QCoreApplication::applicationPid()));
    QTemporaryDir Runtime;
    Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime.path());
    Child.setProcessEnvironment(Env);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    Child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + Filter});
    R.Finished = Child.waitForFinished(TimeoutMs);
    if (!R.Finished) {
        Child.kill();
        Child.waitForFinished(5000);
    }
    R.Output = QString::fromLocal8Bit(Child.readAll());
    R.ExitCode = Child.exitCode();
    return R;
}

// Starts Xvfb on a free display, runs the test there as RunTestOnDisplay
// does and stops the server.
inline TXvfbChildRun RunTestOnXvfb(const QString& Filter, const char* Flag, int TimeoutMs = 120000)
{
    TXvfbChildRun R;
    int Display = 600 + int((QCoreApplication::applicationPid() + 250) % 500);
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(Display))
           || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(Display)))
        ++Display;
    QProcess Server;
    Server.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
                 {QStringLiteral(":%1").arg(Display), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!Server.waitForStarted(5000)) {
        R.Output = QStringLiteral("Xvfb did not start");
        return R;
    }
    if (!QTest::qWaitFor([&] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(Display)); }, 10000)) {
        Server.terminate();
        Server.waitForFinished(5000);
        R.Output = QStringLiteral("Xvfb opened no display");
        return R;
    }
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(Display));
    R = RunTestOnDisplay(Filter, Flag, Env, TimeoutMs);
    Server.terminate();
    Server.waitForFinished(5000);
    return R;
}

// The child ran its one test and it passed.
inline void ExpectXvfbChildPassed(const TXvfbChildRun& R)
{
    ASSERT_TRUE(R.Finished) << R.Output.toStdString();
    EXPECT_EQ(R.ExitCode, 0) << R.Output.toStdString();
    EXPECT_TRUE(R.Output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << R.Output.toStdString();
}

// Starts openbox on this program's display and waits until it manages new
// windows: a window mapped while openbox still starts is never managed, so a
// probe window is shown again until openbox has framed it.
inline bool StartWindowManager(QProcess& Wm)
{
    Wm.start(QStringLiteral("openbox"), {});
    if (!Wm.waitForStarted(5000))
        return false;
    QWindow Probe;
    Probe.setGeometry(0, 0, 10, 10);
    for (int Try = 0; Try < 30; ++Try) {
        Probe.show();
        if (QTest::qWaitFor([&] { return Probe.isExposed() && !Probe.frameMargins().isNull(); }, 1000))
            return true;
        Probe.hide();
    }
    return false;
}

// xdotool arguments of a left-button drag from A to B in ten steps.
inline QStringList XdotoolDragArgs(QPoint A, QPoint B)
{
    QStringList Args = {QStringLiteral("mousemove"), QString::number(A.x()), QString::number(A.y()),
                        QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int i = 1; i <= 10; ++i)
        Args << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
             << QString::number(A.x() + (B.x() - A.x()) * i / 10) << QString::number(A.y() + (B.y() - A.y()) * i / 10);
    Args << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1");
    return Args;
}

} // namespace kl::test
