/*
 * Provides two sides of one arrangement. The parent side starts the X server, launches this same
 * executable with a filter and an environment variable, then judges the child by its exit code and
 * output. The child side recognises itself by platform and variable, then sends real input through
 * xdotool while its own event loop keeps running, so the widgets under test can react.
 */
#pragma once
// Tests in real X windows: the parent test starts a private Xvfb and runs
// one test of this program again as its child there (QT_QPA_PLATFORM=xcb);
// the child moves the pointer and presses keys with xdotool.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace kl::test {

// Runs events until Check holds or Ms have passed.
inline bool PumpUntil(const std::function<bool()>& Check, int Ms = 10000)
{
    QDeadlineTimer Deadline(Ms);
    // The check comes before the deadline, so a condition that already holds returns at once, even
    // with Ms at 0.
    while (!Check()) {
        if (Deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

inline void Pump(int Ms) { PumpUntil([] { return false; }, Ms); }

// xdotool with Args, while the events run here.
inline bool Xdotool(const QStringList& Args)
{
    QProcess P;
    P.start(QStandardPaths::findExecutable(QStringLiteral("xdotool")), Args);
    if (!P.waitForStarted(5000))
        return false;
    // The widgets live in this process, so a blocking wait would freeze them while the pointer
    // moves; a timeout counts as failure.
    const bool Done = PumpUntil([&] { return P.state() == QProcess::NotRunning; }, 20000);
    // Events caused by the last command can still arrive after xdotool has ended.
    Pump(200);
    return Done && P.exitCode() == 0;
}

inline bool PointerTo(QPoint At)
{
    return Xdotool({QStringLiteral("mousemove"), QString::number(At.x()), QString::number(At.y())});
}

// A press at From, ten steps to To and the release there.
inline QStringList DragArgs(QPoint From, QPoint To)
{
    QStringList Args = {QStringLiteral("mousemove"), QString::number(From.x()), QString::number(From.y()),
                        QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mousedown"), QStringLiteral("1")};
    // Multiplying before dividing keeps the integer steps even and the end exact: from 100 to 205,
    // step 1 gives 110 and step 10 gives 205.
    for (int i = 1; i <= 10; ++i)
        Args << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
             << QString::number(From.x() + (To.x() - From.x()) * i / 10)
             << QString::number(From.y() + (To.y() - From.y()) * i / 10);
    return Args << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1");
}

inline QPoint Middle(const QWidget* W) { return W->mapToGlobal(W->rect().center()); }

inline bool IsXChild(const char* EnvName)
{
    // The platform alone is not enough, since a developer's own desktop may also be xcb.
    return QGuiApplication::platformName() == QStringLiteral("xcb") && qEnvironmentVariableIsSet(EnvName);
}

// Where the pictures go: build/screenshots.
inline QString ScreenshotPath(const QString& Name)
{
    const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    QDir().mkpath(Dir);
    return QDir(Dir).absoluteFilePath(Name);
}

// The parent: Filter run as the child on a private Xvfb with EnvName set.
inline void RunAsXChild(const QString& Filter, const char* EnvName)
{
    // Stops the child from starting a further child. The skip returns from this function only, so
    // the caller continues after it.
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    const QString Xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (Xvfb.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "no Xvfb or xdotool on this computer";
    // The process id spreads parallel runs over displays 100 to 599: id 1000 gives 177. The loop
    // then passes over numbers with a socket or lock file.
    int Display = 100 + int((QCoreApplication::applicationPid() + 77) % 500);
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(Display))
           || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(Display)))
        ++Display;
    QProcess Server;
    Server.start(Xvfb, {QStringLiteral(":%1").arg(Display), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(Server.waitForStarted(5000));
    // A started process is not yet listening; the socket shows that clients can connect.
    ASSERT_TRUE(PumpUntil([&] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(Display)); }));
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(Display));
    Env.insert(QString::fromLatin1(EnvName), QStringLiteral("1"));
    Child.setProcessEnvironment(Env);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    Child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + Filter});
    const bool Finished = Child.waitForFinished(120000);
    // Read before the kill, so a hung child's output so far reaches the failure message.
    const QString Output = QString::fromLocal8Bit(Child.readAll());
    if (!Finished)
        Child.kill();
    Server.terminate();
    Server.waitForFinished(5000);
    ASSERT_TRUE(Finished) << Output.toStdString();
    EXPECT_EQ(Child.exitCode(), 0) << Output.toStdString();
    // The exit code is also 0 when the filter matches nothing or the test skips itself, so one
    // passed test is required.
    EXPECT_TRUE(Output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << Output.toStdString();
}

} // namespace kl::test
