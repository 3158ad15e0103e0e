#include "win/SingleInstance.h"

#include "rtl/CodePage1252.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kl {

namespace {

// A frame: "KL", the kind, the payload length (two bytes, high first), the
// payload. The receiver answers with one byte once its handler returned.
constexpr char KindCommandLine = 'C';
constexpr char KindClose = 'X';
constexpr char Ack = 'A';
constexpr int HeaderSize = 5;
constexpr int ConnectTimeoutMs = 2000;
constexpr int IdleConnectionMs = 5000;

// Only letters, digits, "-" and "_" reach the file name.
QString SafeFileNamePart(const QString& S)
{
    QString Result;
    for (const QChar C : S)
        Result += (C.isLetterOrNumber() && C.unicode() < 128) || C == u'-' || C == u'_' ? C : QChar(u'_');
    return Result;
}

// The address of the socket file; false when the path does not fit.
bool SocketAddress(const QByteArray& Path, sockaddr_un& Addr)
{
    Addr = {};
    Addr.sun_family = AF_UNIX;
    if (Path.isEmpty() || size_t(Path.size()) >= sizeof(Addr.sun_path))
        return false;
    std::memcpy(Addr.sun_path, Path.constData(), size_t(Path.size()));
    return true;
}

// One accepted connection of the running instance: its bytes are gathered
// until a whole frame is there; then the frame's handler runs and the
// answer goes back. A malformed frame closes it at once, a silent peer
// after a while.
class TRelayConnection : public QObject {
public:
    using TFrameHandler = std::function<void(char Kind, const QByteArray& Payload)>;

    TRelayConnection(int Fd, TFrameHandler OnFrame, QObject* Parent)
        : QObject(Parent), FFd(Fd), FNotifier(Fd, QSocketNotifier::Read), FOnFrame(std::move(OnFrame))
    {
        connect(&FNotifier, &QSocketNotifier::activated, this, [this] { ReadAvailable(); });
        QTimer::singleShot(IdleConnectionMs, this, [this] {
            if (!FBusy)
                Close();
        });
    }
    ~TRelayConnection() override { ::close(FFd); }

    void ReadAvailable()
    {
        char Chunk[512];
        for (;;) {
            const ssize_t N = ::recv(FFd, Chunk, sizeof(Chunk), MSG_DONTWAIT);
            if (N > 0) {
                FBuffer.append(Chunk, int(N));
                continue;
            }
            if (N < 0 && errno == EINTR)
                continue;
            if (N == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                // The peer is gone (or the socket failed) before a whole frame.
                if (!FBusy)
                    Close();
                return;
            }
            break;
        }
        HandleFrame();
    }

private:
    void HandleFrame()
    {
        if (FBusy || FBuffer.size() < HeaderSize)
            return;
        const char Kind = FBuffer[2];
        const int Len = (uchar(FBuffer[3]) << 8) | uchar(FBuffer[4]);
        if (FBuffer[0] != 'K' || FBuffer[1] != 'L' || (Kind != KindCommandLine && Kind != KindClose)
            || Len > TSingleInstance::MaxRelayChars || (Kind == KindClose && Len != 0)) {
            Close();
            return;
        }
        if (FBuffer.size() < HeaderSize + Len)
            return;
        const QByteArray Payload = FBuffer.mid(HeaderSize, Len);
        FBusy = true;
        FNotifier.setEnabled(false);
        // The sender waits until the handler has returned; the connection may
        // go away meanwhile (the handler may run an event loop).
        QPointer<TRelayConnection> Guard(this);
        FOnFrame(Kind, Payload);
        if (!Guard)
            return;
        ::send(FFd, &Ack, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        Close();
    }
    void Close()
    {
        FNotifier.setEnabled(false);
        ::shutdown(FFd, SHUT_RDWR);
        deleteLater();
    }

    int FFd;
    QSocketNotifier FNotifier;
    TFrameHandler FOnFrame;
    QByteArray FBuffer;
    bool FBusy = false;
};

} // namespace

TSingleInstance::TSingleInstance(const QString& InstanceName, QObject* Parent)
    : QObject(Parent), FInstanceName(InstanceName), FAllowedPeerUid(getuid())
{
    FBaseName = QStringLiteral("kelvo-%1-%2").arg(getuid()).arg(SafeFileNamePart(InstanceName));
}

TSingleInstance::~TSingleInstance()
{
    if (FListenFd >= 0) {
        delete FListenNotifier;
        ::close(FListenFd);
        ::unlink(FListenPath.constData());
    }
    if (FLockFd >= 0)
        ::close(FLockFd);
}

QString TSingleInstance::ChannelFolder(QString* Problem)
{
    // $XDG_RUNTIME_DIR is the user's own folder (mode 0700); use it only when
    // it really is.
    const QByteArray Runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!Runtime.isEmpty()) {
        struct stat St {};
        if (::stat(Runtime.constData(), &St) == 0 && S_ISDIR(St.st_mode) && St.st_uid == getuid()
            && (St.st_mode & 0077) == 0)
            return QString::fromLocal8Bit(Runtime);
    }
    // Else a folder of our own in the shared temporary folder. Anybody may
    // have made that name first: it counts only when it is a real folder
    // (no link) of ours that nobody else can write into.
    const QString Folder = QDir::tempPath() + QStringLiteral("/kelvo-%1").arg(getuid());
    const QByteArray Name = QFile::encodeName(Folder);
    if (::mkdir(Name.constData(), 0700) != 0 && errno != EEXIST) {
        if (Problem)
            *Problem = QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.").arg(Folder);
        return {};
    }
    struct stat St {};
    const bool Ours = ::lstat(Name.constData(), &St) == 0 && S_ISDIR(St.st_mode) && St.st_uid == getuid();
    if (!Ours || (St.st_mode & 0022) != 0) {
        if (Problem)
            *Problem = QStringLiteral("Der Ordner \"%1\" gehört nicht Ihnen, ist ein Link oder ist für andere Benutzer "
                                      "beschreibbar. Bitte entfernen Sie ihn.")
                           .arg(Folder);
        return {};
    }
    // Ours and closed to others' writes: only its reading is tightened.
    if ((St.st_mode & 0077) != 0 && ::chmod(Name.constData(), 0700) != 0) {
        if (Problem)
            *Problem = QStringLiteral("Der Ordner \"%1\" kann nicht geschützt werden.").arg(Folder);
        return {};
    }
    return Folder;
}

QString TSingleInstance::SocketPath() const
{
    return ChannelFolder() + u'/' + FBaseName + QStringLiteral(".sock");
}

bool TSingleInstance::Refuse(const QString& Why)
{
    FRefusal = QStringLiteral("Kelvo kann nicht prüfen, ob es bereits läuft, und startet deshalb nicht.\n") + Why;
    qWarning("%s", qPrintable(FRefusal));
    return false;
}

bool TSingleInstance::IsListening() const
{
    return FListenFd >= 0;
}

bool TSingleInstance::TryBecomePrimary()
{
    if (FPrimary)
        return true;
    if (!FRefusal.isEmpty())
        return false;
    // A check that another user can switch off or listen in on is none: then
    // this start is refused, with the reason.
    QString Problem;
    const QString Folder = ChannelFolder(&Problem);
    if (Folder.isEmpty())
        return Refuse(Problem);
    const QString LockPath = Folder + u'/' + FBaseName + QStringLiteral(".lock");
    const QByteArray LockFile = QFile::encodeName(LockPath);
    FLockFd = ::open(LockFile.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (FLockFd < 0)
        return Refuse(QStringLiteral("Die Sperrdatei \"%1\" kann nicht geöffnet werden.").arg(LockPath));
    struct stat St {};
    if (::fstat(FLockFd, &St) != 0 || St.st_uid != getuid()) {
        ::close(FLockFd);
        FLockFd = -1;
        return Refuse(QStringLiteral("Die Sperrdatei \"%1\" gehört nicht Ihnen.").arg(LockPath));
    }
    if (::flock(FLockFd, LOCK_EX | LOCK_NB) != 0) {
        const int Error = errno;
        ::close(FLockFd);
        FLockFd = -1;
        if (Error == EWOULDBLOCK)
            return false; // another instance of this user runs
        FPrimary = true;
        return true;
    }

    FPrimary = true;
    Listen();
    return true;
}

bool TSingleInstance::Listen()
{
    const QByteArray Path = QFile::encodeName(SocketPath());
    sockaddr_un Addr;
    if (!SocketAddress(Path, Addr))
        return false;
    // We hold the lock, so a socket file there is a crashed instance's.
    ::unlink(Path.constData());
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (Fd < 0)
        return false;
    if (::bind(Fd, reinterpret_cast<const sockaddr*>(&Addr), sizeof(Addr)) != 0 || ::chmod(Path.constData(), 0600) != 0
        || ::listen(Fd, 50) != 0) {
        ::close(Fd);
        ::unlink(Path.constData());
        return false;
    }
    FListenFd = Fd;
    FListenPath = Path;
    FListenNotifier = new QSocketNotifier(Fd, QSocketNotifier::Read, this);
    connect(FListenNotifier, &QSocketNotifier::activated, this, &TSingleInstance::OnNewConnection);
    return true;
}

bool TSingleInstance::PeerAllowed(int Fd, uint* PeerUid) const
{
    struct ucred Cred {};
    socklen_t Len = sizeof(Cred);
    if (Fd < 0 || ::getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &Cred, &Len) != 0 || Len != sizeof(Cred))
        return false;
    if (PeerUid)
        *PeerUid = Cred.uid;
    return Cred.uid == FAllowedPeerUid;
}

void TSingleInstance::OnNewConnection()
{
    for (;;) {
        const int Fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (Fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        uint PeerUid = uint(-1);
        if (!PeerAllowed(Fd, &PeerUid)) {
            ::close(Fd);
            emit PeerRefused(PeerUid);
            continue;
        }
        auto* C = new TRelayConnection(Fd, [this](char Kind, const QByteArray& Payload) { OnFrame(Kind, Payload); }, this);
        C->ReadAvailable();
    }
}

void TSingleInstance::OnFrame(char Kind, const QByteArray& Payload)
{
    if (Kind == KindCommandLine)
        emit CommandLineReceived(Cp1252ToString(Payload));
    else
        emit CloseRequested();
}

bool TSingleInstance::SendFrame(char Kind, const QByteArray& Payload)
{
    if (!FRefusal.isEmpty())
        return false;
    sockaddr_un Addr;
    if (!SocketAddress(QFile::encodeName(SocketPath()), Addr))
        return false;
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Fd < 0)
        return false;
    // Connecting and sending wait at most ConnectTimeoutMs each.
    const timeval Timeout{ConnectTimeoutMs / 1000, (ConnectTimeoutMs % 1000) * 1000};
    ::setsockopt(Fd, SOL_SOCKET, SO_SNDTIMEO, &Timeout, sizeof(Timeout));
    QByteArray Frame("KL");
    Frame += Kind;
    Frame += char((Payload.size() >> 8) & 0xFF);
    Frame += char(Payload.size() & 0xFF);
    Frame += Payload;
    bool Ok = ::connect(Fd, reinterpret_cast<const sockaddr*>(&Addr), sizeof(Addr)) == 0
        // Talk only to an instance of our own user.
        && PeerAllowed(Fd);
    for (qsizetype Sent = 0; Ok && Sent < Frame.size();) {
        const ssize_t N = ::send(Fd, Frame.constData() + Sent, size_t(Frame.size() - Sent), MSG_NOSIGNAL);
        if (N < 0 && errno == EINTR)
            continue;
        Ok = N > 0;
        Sent += N > 0 ? N : 0;
    }
    char Answer = 0;
    if (Ok) {
        pollfd P{Fd, POLLIN, 0};
        int Ready = 0;
        while ((Ready = ::poll(&P, 1, ReplyTimeoutMs)) < 0 && errno == EINTR) {
        }
        Ok = Ready > 0 && ::recv(Fd, &Answer, 1, 0) == 1 && Answer == Ack;
    }
    ::close(Fd);
    return Ok;
}

bool TSingleInstance::RelayCommandLine(const QString& CommandLine)
{
    return SendFrame(KindCommandLine, StringToCp1252(CommandLine.left(MaxRelayChars)));
}

bool TSingleInstance::SendCloseRequest()
{
    return SendFrame(KindClose, {});
}

QString TSingleInstance::ProcessCommandLine(const QStringList& Arguments)
{
    QStringList Parts;
    for (const QString& A : Arguments)
        Parts.append(A.contains(u' ') || A.contains(u'\t') ? u'"' + A + u'"' : A);
    return Parts.join(u' ');
}

} // namespace kl
