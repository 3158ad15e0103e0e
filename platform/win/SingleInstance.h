#pragma once
// One running program per user: the first start holds a per-user lock and
// listens on a local socket; a later start finds the lock taken and relays
// its command line (or the updater's close request) to the running one.
//
// The lock is an flock on a file beside the socket, so the kernel drops it
// when the holder dies in any way; a socket file left by a crashed instance
// is removed by the next one that gets the lock. Both files live in
// $XDG_RUNTIME_DIR when it is the user's private folder, else in the folder
// "kelvo-<uid>" of the temp folder, made by the user with mode 0700; when
// that name is taken by another user, a link or a folder others can write
// into, the start is refused (see Refusal). Both files are open to their
// user only; each end of a connection checks the other's uid (SO_PEERCRED)
// and drops a peer of another user.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class QSocketNotifier;

namespace kl {

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // The most characters a relayed command line carries.
    static constexpr int MaxRelayChars = 256;

    explicit TSingleInstance(const QString& InstanceName, QObject* Parent = nullptr);
    ~TSingleInstance() override;

    // True when this process may run: it got the lock and listens, or the
    // lock could not be taken for another reason than a running instance
    // (then it runs without a channel). False when another instance of the
    // user holds the lock: relay to it and end; or when no private folder
    // for the lock can be had: then Refusal says why, and this start ends
    // without relaying.
    bool TryBecomePrimary();
    // Why the check could not be made (shown to the user by the caller);
    // empty unless TryBecomePrimary refused this start.
    QString Refusal() const { return FRefusal; }
    bool IsPrimary() const { return FPrimary; }
    bool IsListening() const;

    // In the second instance: hands CommandLine to the running one, cut to
    // MaxRelayChars and converted to Windows-1252 (characters outside the code
    // page become "?"), and waits until its receiver has returned. False when
    // there is no running instance to talk to, it did not answer, or the
    // start was refused.
    bool RelayCommandLine(const QString& CommandLine);
    // Asks the running instance to close (the updater's request).
    bool SendCloseRequest();

    // The whole command line of this process as the system gives it: the
    // program path first, arguments with blanks in double quotes.
    static QString ProcessCommandLine(const QStringList& Arguments);

    // The folder of the lock and socket files; empty (with Problem set) when
    // no private one can be had.
    static QString ChannelFolder(QString* Problem = nullptr);
    QString SocketPath() const;

    // The uid a peer must have: the own uid unless a test changes it.
    void SetAllowedPeerUid(uid_t Uid) { FAllowedPeerUid = Uid; }
    uid_t AllowedPeerUid() const { return FAllowedPeerUid; }

    // How long a relay waits for the running instance's answer; -1: as long
    // as its receiver needs (it may show dialogs).
    int ReplyTimeoutMs = -1;

signals:
    // On the primary, for each relayed command line, as relayed (not
    // lower-cased: that is the receiver's business).
    void CommandLineReceived(const QString& CommandLine);
    void CloseRequested();
    // A connection of another user was refused and closed.
    void PeerRefused(uint PeerUid);

private:
    bool Listen();
    void OnNewConnection();
    void OnFrame(char Kind, const QByteArray& Payload);
    bool SendFrame(char Kind, const QByteArray& Payload);
    bool PeerAllowed(int Fd, uint* PeerUid = nullptr) const;
    bool Refuse(const QString& Why);

    QString FInstanceName;
    QString FBaseName;
    // The listening socket (a plain AF_UNIX socket: the program needs no
    // network library for it) and its file.
    int FListenFd = -1;
    QByteArray FListenPath;
    QSocketNotifier* FListenNotifier = nullptr;
    int FLockFd = -1;
    bool FPrimary = false;
    QString FRefusal;
    uid_t FAllowedPeerUid;
};

} // namespace kl
