#pragma once
// A D-Bus bus of the test's own (a private dbus-daemon, stopped by its
// process id) and an object on it that plays logind's manager: Inhibit hands
// out one end of a pipe per call, so the test sees when the caller lets the
// inhibitor go; the test sends PrepareForSleep and PrepareForShutdown.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

namespace kltest {

class TestBus {
public:
    TestBus()
    {
        FDaemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                       QStringLiteral("--print-address=1")});
        if (!FDaemon.waitForStarted(5000))
            return;
        while (!FDaemon.canReadLine() && FDaemon.waitForReadyRead(10000)) {
        }
        FAddress = QString::fromUtf8(FDaemon.readLine().trimmed());
    }
    ~TestBus()
    {
        if (FDaemon.state() != QProcess::NotRunning) {
            FDaemon.terminate();
            if (!FDaemon.waitForFinished(5000))
                FDaemon.kill();
            FDaemon.waitForFinished(2000);
        }
    }
    QString Address() const { return FAddress; }

private:
    QProcess FDaemon;
    QString FAddress;
};

class FakeLogin1 : public QDBusVirtualObject {
public:
    explicit FakeLogin1(const QString& BusAddress)
        : FBus(QDBusConnection::connectToBus(BusAddress, QStringLiteral("kltest-fake-login1")))
    {
        FRegistered = FBus.isConnected() && FBus.registerService(QStringLiteral("org.freedesktop.login1"))
                      && FBus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), this);
    }
    ~FakeLogin1() override
    {
        for (const int Fd : FReadEnds)
            ::close(Fd);
        FBus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("kltest-fake-login1"));
    }
    bool Registered() const { return FRegistered; }

    void SendPrepareForSleep(bool Start) { Send(QStringLiteral("PrepareForSleep"), Start); }
    void SendPrepareForShutdown(bool Start) { Send(QStringLiteral("PrepareForShutdown"), Start); }

    // Inhibitors handed out whose last copy the caller has not closed yet.
    int HeldInhibitors() const
    {
        int Held = 0;
        for (const int Fd : FReadEnds) {
            pollfd P{Fd, POLLIN, 0};
            if (::poll(&P, 1, 0) == 0)
                ++Held; // nothing to read and no hang-up: the write end lives
        }
        return Held;
    }
    // The arguments of every Inhibit call ("what|who|why|mode").
    QStringList InhibitCalls;

    bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override
    {
        if (Message.member() != QLatin1String("Inhibit") || Message.arguments().size() != 4)
            return false;
        QStringList Args;
        for (const QVariant& A : Message.arguments())
            Args.append(A.toString());
        InhibitCalls.append(Args.join(u'|'));
        int Fds[2];
        if (::pipe2(Fds, O_CLOEXEC) != 0)
            return false;
        FReadEnds.push_back(Fds[0]);
        // The descriptor object keeps its own copy; ours closes here.
        const QDBusUnixFileDescriptor WriteEnd(Fds[1]);
        ::close(Fds[1]);
        Connection.send(Message.createReply(QVariant::fromValue(WriteEnd)));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

private:
    void Send(const QString& Name, bool Start)
    {
        QDBusMessage Signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"), Name);
        Signal << Start;
        FBus.send(Signal);
    }

    QDBusConnection FBus;
    bool FRegistered = false;
    std::vector<int> FReadEnds;
};

} // namespace kltest
