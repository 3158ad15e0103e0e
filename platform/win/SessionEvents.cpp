/*
 * Turns logind's D-Bus signals, SIGTERM, the session manager's commit request and clock changes
 * into Qt signals of one object. Start wires up the sources; the file descriptors are watched by
 * socket notifiers, so their handling runs in the event loop. The three ways a session can end
 * meet in EndSession, which reports once. The sleep inhibitor cycles between TakeInhibitor and
 * ReleaseInhibitor, driven by Start and the sleep signal. The SIGTERM pipe and the saved signal
 * action are process-wide, so one object at a time can own them.
 */
#include "win/SessionEvents.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace kl {

namespace {

const QString Login1Service = QStringLiteral("org.freedesktop.login1");
const QString Login1Path = QStringLiteral("/org/freedesktop/login1");
const QString Login1Manager = QStringLiteral("org.freedesktop.login1.Manager");

// SIGTERM through a pipe: the handler only writes one byte.
int TermPipe[2] = {-1, -1};
struct sigaction PreviousTermAction {};

// Runs in the middle of arbitrary code, so it calls just the async-signal-safe write and restores
// errno. The pipe is non-blocking: when it is full the byte is dropped, but the unread ones
// already wake the notifier.
extern "C" void TermHandler(int)
{
    const int Saved = errno;
    const char Byte = 'T';
    [[maybe_unused]] const ssize_t N = ::write(TermPipe[1], &Byte, 1);
    errno = Saved;
}

std::atomic<int> ConnectionCounter{0};

} // namespace

TSessionEvents::TSessionEvents(QObject* Parent) : QObject(Parent) {}

TSessionEvents::~TSessionEvents()
{
    // The old action goes back first, so no handler writes into a closed pipe. Each notifier is
    // deleted before its descriptor is closed; left to QObject's child cleanup it would outlive
    // it.
    if (FWatchingTerm) {
        ::sigaction(SIGTERM, &PreviousTermAction, nullptr);
        delete FTermNotifier;
        ::close(TermPipe[0]);
        ::close(TermPipe[1]);
        TermPipe[0] = TermPipe[1] = -1;
    }
    if (FClockFd >= 0) {
        delete FClockNotifier;
        ::close(FClockFd);
    }
    ReleaseInhibitor();
    if (!FConnectionName.isEmpty())
        QDBusConnection::disconnectFromBus(FConnectionName);
}

bool TSessionEvents::Start(const QString& BusAddress, bool WatchTerminateSignal)
{
    // A pipe already in use by another object, or a failed pipe2, skips SIGTERM watching without
    // failing Start.
    if (WatchTerminateSignal && !FWatchingTerm && TermPipe[0] < 0
        && ::pipe2(TermPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction Action {};
        Action.sa_handler = TermHandler;
        sigemptyset(&Action.sa_mask);
        Action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &Action, &PreviousTermAction);
        FTermNotifier = new QSocketNotifier(TermPipe[0], QSocketNotifier::Read, this);
        connect(FTermNotifier, &QSocketNotifier::activated, this, &TSessionEvents::OnTerminateSignal);
        FWatchingTerm = true;
    }
    auto* App = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (App && !FWatchingCommit) {
        connect(App, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { EndSession(); });
        FWatchingCommit = true;
    }

    WatchClock();
    if (!FConnectionName.isEmpty())
        return FConnected; // started before
    // The counter keeps names distinct, since connectToBus hands back an existing connection for a
    // known name. The name stays set after a failure, so a later Start returns false without a new
    // attempt.
    FConnectionName = QStringLiteral("kl-session-events-%1").arg(++ConnectionCounter);
    QDBusConnection Bus = BusAddress.isEmpty()
                              ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, FConnectionName)
                              : QDBusConnection::connectToBus(BusAddress, FConnectionName);
    FConnected = Bus.isConnected();
    if (!FConnected)
        return false;
    Bus.connect(Login1Service, Login1Path, Login1Manager, QStringLiteral("PrepareForSleep"), this,
                SLOT(OnPrepareForSleep(bool)));
    Bus.connect(Login1Service, Login1Path, Login1Manager, QStringLiteral("PrepareForShutdown"), this,
                SLOT(OnPrepareForShutdown(bool)));
    TakeInhibitor();
    return true;
}

void TSessionEvents::TakeInhibitor()
{
    if (!FConnected || FInhibitor.isValid() || FPendingInhibit)
        return;
    QDBusMessage Call = QDBusMessage::createMethodCall(Login1Service, Login1Path, Login1Manager,
                                                       QStringLiteral("Inhibit"));
    Call << QStringLiteral("sleep") << QCoreApplication::applicationName()
         << QStringLiteral("Die laufende Zeiterfassung wird vor dem Ruhezustand angehalten.")
         << QStringLiteral("delay");
    // Asynchronous: logind may be slow, and a test may play it in this thread.
    FPendingInhibit = new QDBusPendingCallWatcher(QDBusConnection(FConnectionName).asyncCall(Call), this);
    // The pending pointer is cleared before the error check, so a refused request does not block
    // the one after the next resume.
    connect(FPendingInhibit, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* W) {
        QDBusPendingReply<QDBusUnixFileDescriptor> Reply = *W;
        W->deleteLater();
        FPendingInhibit = nullptr;
        if (Reply.isError() || !Reply.value().isValid())
            return;
        FInhibitor = Reply.value();
        emit InhibitorChanged(true);
    });
}

void TSessionEvents::ReleaseInhibitor()
{
    if (!FInhibitor.isValid())
        return;
    // The descriptor is shared; the last copy closes it.
    FInhibitor = QDBusUnixFileDescriptor();
    emit InhibitorChanged(false);
}

void TSessionEvents::OnPrepareForSleep(bool Start)
{
    // Directly connected handlers finish inside the emit; a queued one would run after the
    // release.
    if (Start) {
        emit SuspendRequested();
        ReleaseInhibitor();
    } else {
        TakeInhibitor();
        emit Resumed();
    }
}

void TSessionEvents::OnPrepareForShutdown(bool Start)
{
    if (Start)
        EndSession();
}

void TSessionEvents::OnTerminateSignal()
{
    char Buffer[16];
    // Empties the non-blocking pipe until read fails: 20 waiting bytes take reads of 16 and 4.
    // Leftovers would trigger the notifier again.
    while (::read(TermPipe[0], Buffer, sizeof(Buffer)) > 0) {
    }
    EndSession();
}

void TSessionEvents::WatchClock()
{
    if (FClockFd < 0) {
        FClockFd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (FClockFd < 0)
            return;
        FClockNotifier = new QSocketNotifier(FClockFd, QSocketNotifier::Read, this);
        connect(FClockNotifier, &QSocketNotifier::activated, this, &TSessionEvents::OnClockSet);
    }
    // Armed far ahead; setting the clock cancels it.
    itimerspec Spec {};
    Spec.it_value.tv_sec = 4102444800; // 2100-01-01
    ::timerfd_settime(FClockFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &Spec, nullptr);
}

void TSessionEvents::OnClockSet()
{
    quint64 Expirations = 0;
    const ssize_t N = ::read(FClockFd, &Expirations, sizeof(Expirations));
    // errno is judged before WatchClock, whose system calls may overwrite it. Rearming before the
    // emit also catches a change made while handlers run.
    const bool Set = N < 0 && errno == ECANCELED;
    WatchClock();
    if (Set)
        emit ClockChanged();
}

void TSessionEvents::EndSession()
{
    if (FSessionEnded)
        return;
    // Set before the emit, so a SIGTERM handled in a nested event loop, or following
    // PrepareForShutdown, emits nothing more.
    FSessionEnded = true;
    emit SessionEnding();
}

} // namespace kl
