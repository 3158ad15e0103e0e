#include "win/SingleInstance.h"

#include "rtl/CodePage1252.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

} // namespace

TSingleInstance::TSingleInstance(const QString& InstanceName, QObject* Parent)
    : QObject(Parent), FInstanceName(InstanceName), FAllowedPeerUid(getuid())
{
    FBaseName = QStringLiteral("kelvo-%1-%2").arg(getuid()).arg(SafeFileNamePart(InstanceName));
}

TSingleInstance::~TSingleInstance()
{
    if (FServer)
        FServer->close(); // removes the socket file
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
    return FServer && FServer->isListening();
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
    // We hold the lock, so a socket file there is a crashed instance's.
    QLocalServer::removeServer(SocketPath());
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::OnNewConnection);
    if (!FServer->listen(SocketPath())) {
        delete FServer;
        FServer = nullptr;
    }
    return true;
}

bool TSingleInstance::PeerAllowed(QLocalSocket* Socket, uint* PeerUid) const
{
    struct ucred Cred {};
    socklen_t Len = sizeof(Cred);
    const int Fd = int(Socket->socketDescriptor());
    if (Fd < 0 || ::getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &Cred, &Len) != 0 || Len != sizeof(Cred))
        return false;
    if (PeerUid)
        *PeerUid = Cred.uid;
    return Cred.uid == FAllowedPeerUid;
}

void TSingleInstance::OnNewConnection()
{
    while (QLocalSocket* Socket = FServer->nextPendingConnection()) {
        uint PeerUid = uint(-1);
        if (!PeerAllowed(Socket, &PeerUid)) {
            Socket->abort();
            Socket->deleteLater();
            emit PeerRefused(PeerUid);
            continue;
        }
        // A peer that says nothing is dropped after a while.
        QTimer::singleShot(IdleConnectionMs, Socket, [Socket] {
            if (!Socket->property("klBusy").toBool())
                Socket->abort();
        });
        connect(Socket, &QLocalSocket::disconnected, Socket, &QObject::deleteLater);
        connect(Socket, &QLocalSocket::readyRead, this, [this, Socket] { OnReadyRead(Socket); });
        if (Socket->bytesAvailable() > 0)
            OnReadyRead(Socket);
    }
}

void TSingleInstance::OnReadyRead(QLocalSocket* Socket)
{
    if (Socket->property("klBusy").toBool() || Socket->bytesAvailable() < HeaderSize)
        return;
    const QByteArray Header = Socket->peek(HeaderSize);
    const char Kind = Header[2];
    const int Len = (uchar(Header[3]) << 8) | uchar(Header[4]);
    if (Header[0] != 'K' || Header[1] != 'L' || (Kind != KindCommandLine && Kind != KindClose)
        || Len > MaxRelayChars || (Kind == KindClose && Len != 0)) {
        Socket->abort();
        return;
    }
    if (Socket->bytesAvailable() < HeaderSize + Len)
        return;
    Socket->read(HeaderSize);
    const QByteArray Payload = Socket->read(Len);
    Socket->setProperty("klBusy", true);

    // The sender waits until the receiver has returned; the socket may go
    // away meanwhile (the handler may run an event loop).
    QPointer<QLocalSocket> Guard(Socket);
    if (Kind == KindCommandLine)
        emit CommandLineReceived(Cp1252ToString(Payload));
    else
        emit CloseRequested();
    if (Guard) {
        Guard->write(&Ack, 1);
        Guard->flush();
        Guard->disconnectFromServer();
    }
}

bool TSingleInstance::SendFrame(char Kind, const QByteArray& Payload)
{
    if (!FRefusal.isEmpty())
        return false;
    QLocalSocket Socket;
    Socket.connectToServer(SocketPath());
    if (!Socket.waitForConnected(ConnectTimeoutMs))
        return false;
    // Talk only to an instance of our own user.
    if (!PeerAllowed(&Socket)) {
        Socket.abort();
        return false;
    }
    QByteArray Frame("KL");
    Frame += Kind;
    Frame += char((Payload.size() >> 8) & 0xFF);
    Frame += char(Payload.size() & 0xFF);
    Frame += Payload;
    Socket.write(Frame);
    if (!Socket.waitForBytesWritten(ConnectTimeoutMs))
        return false;
    while (Socket.bytesAvailable() < 1) {
        if (!Socket.waitForReadyRead(ReplyTimeoutMs))
            return Socket.bytesAvailable() > 0 && Socket.read(1) == QByteArray(1, Ack);
    }
    return Socket.read(1) == QByteArray(1, Ack);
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
