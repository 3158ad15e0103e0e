#pragma once
// Power and session events of the desktop: suspend and resume from logind
// (org.freedesktop.login1 on the system bus), the end of the session, which
// is logind's PrepareForShutdown, SIGTERM or the session manager's commit
// request of the GUI application, and a change of the system clock (a
// realtime timer that the kernel cancels when the clock is set).
//
// Suspend runs under a delay inhibitor ("sleep"): taken at Start, released
// once the handlers of SuspendRequested have returned (the suspend was
// prepared), taken again after resume. logind waits for the release, at most
// its InhibitDelayMaxSec.

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QDBusPendingCallWatcher;

namespace kl {

class TSessionEvents : public QObject {
    Q_OBJECT
public:
    explicit TSessionEvents(QObject* Parent = nullptr);
    ~TSessionEvents() override;

    // Connects to logind on the system bus, or on the bus at BusAddress
    // (tests), subscribes to its signals and asks for the delay inhibitor;
    // watches SIGTERM (when WatchTerminateSignal) and the GUI application's
    // commit request, and the setting of the system clock. False when the bus cannot be reached (SIGTERM and the
    // commit request are watched anyway).
    bool Start(const QString& BusAddress = {}, bool WatchTerminateSignal = true);

    // The inhibitor file descriptor is held.
    bool HasInhibitor() const { return FInhibitor.isValid(); }
    bool IsConnected() const { return FConnected; }

signals:
    // The system is about to suspend: prepare now (the handlers run before
    // the inhibitor is released). It cannot be refused.
    void SuspendRequested();
    // The system woke up again.
    void Resumed();
    // The session or the system ends (once, whichever came first).
    void SessionEnding();
    // The system clock was set (not its normal running on).
    void ClockChanged();
    // Another answer of logind to the inhibitor request (for the log).
    void InhibitorChanged(bool Held);

private slots:
    void OnPrepareForSleep(bool Start);
    void OnPrepareForShutdown(bool Start);

private:
    void OnTerminateSignal();
    void WatchClock();
    void OnClockSet();
    void TakeInhibitor();
    void ReleaseInhibitor();
    void EndSession();

    QString FConnectionName;
    bool FConnected = false;
    bool FSessionEnded = false;
    bool FWatchingTerm = false;
    bool FWatchingCommit = false;
    QDBusUnixFileDescriptor FInhibitor;
    QDBusPendingCallWatcher* FPendingInhibit = nullptr;
    QSocketNotifier* FTermNotifier = nullptr;
    int FClockFd = -1;
    QSocketNotifier* FClockNotifier = nullptr;
};

} // namespace kl
