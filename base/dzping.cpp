/*
 * Tests whether a host answers by resolving it once to an IPv4 sockaddr_in and then repeating
 * attempts until one succeeds. PingHost picks the method by trying to open an ICMP socket: with
 * one, IcmpEcho sends and matches replies by sequence number; without one, TcpPingHost runs
 * TcpConnect against DatabasePort. Either kind of attempt waits in WaitFor against a clock started
 * for that attempt, so a silent host can take about Count times TimeoutMs, name lookup not
 * included.
 */
#include "base/dzping.h"

#include "ado/ADOConnectionString.h"
#include "base/dzDb.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kl {

namespace {

constexpr int PayloadSize = 32;

// Closes the descriptor when it goes.
struct TSocket {
    int Fd = -1;
    explicit TSocket(int F) : Fd(F) {}
    ~TSocket() { if (Fd >= 0) ::close(Fd); }
    // Copying is barred because two owners would close the same descriptor, and the second close
    // could hit a number the system has since given to another file.
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
};

bool Resolve(const QString& Host, sockaddr_in& Addr)
{
    std::array<quint8, 4> A{};
    ResolveHostIPv4(Host, A);
    // 0.0.0.0 is what an unknown name gives; Linux would deliver an echo to
    // it to this machine, so it must not count as an address.
    if (A == std::array<quint8, 4>{})
        return false;
    std::memset(&Addr, 0, sizeof Addr);
    Addr.sin_family = AF_INET;
    std::memcpy(&Addr.sin_addr, A.data(), 4);
    return true;
}

// Waits for Events on Fd until the deadline; false when it passed.
bool WaitFor(int Fd, short Events, const QElapsedTimer& Clock, int TimeoutMs)
{
    // The time left is worked out anew each round, so a signal does not lengthen the wait: 1000 ms
    // interrupted after 300 polls again for 700.
    for (;;) {
        const qint64 Left = TimeoutMs - Clock.elapsed();
        if (Left <= 0)
            return false;
        pollfd P{Fd, Events, 0};
        const int R = ::poll(&P, 1, int(Left));
        // poll reports errors and hang-ups this way too, so true only means there is something to
        // look at; the callers check the outcome themselves.
        if (R > 0)
            return true;
        if (R == 0 || errno != EINTR)
            return false;
    }
}

quint16 Checksum(const unsigned char* Data, size_t Size)
{
    quint32 Sum = 0;
    for (size_t I = 0; I + 1 < Size; I += 2)
        Sum += quint32(Data[I]) << 8 | Data[I + 1];
    if (Size % 2)
        Sum += quint32(Data[Size - 1]) << 8;
    // Folds the carries back into the low 16 bits. One pass may not be enough: 0x1FFFF gives
    // 0x10000, which then gives 1.
    while (Sum >> 16)
        Sum = (Sum & 0xFFFF) + (Sum >> 16);
    return quint16(~Sum);
}

// One echo on an ICMP datagram socket: true when its reply came in time.
bool IcmpEcho(int Fd, const sockaddr_in& Addr, quint16 Sequence, int TimeoutMs)
{
    unsigned char Packet[sizeof(icmphdr) + PayloadSize] = {};
    icmphdr Header{};
    Header.type = ICMP_ECHO;
    Header.code = 0;
    Header.un.echo.sequence = htons(Sequence);
    std::memcpy(Packet, &Header, sizeof Header);
    for (int I = 0; I < PayloadSize; ++I)
        Packet[sizeof Header + size_t(I)] = static_cast<unsigned char>('a' + I % 23);
    // The kernel sets the identifier (and with it the checksum) of its own.
    const quint16 Sum = htons(Checksum(Packet, sizeof Packet));
    // The sum is taken while the checksum field is still zero from the initialisation above, and
    // only then stored in it.
    std::memcpy(Packet + offsetof(icmphdr, checksum), &Sum, sizeof Sum);

    if (::sendto(Fd, Packet, sizeof Packet, 0, reinterpret_cast<const sockaddr*>(&Addr), sizeof Addr) < 0)
        return false;

    QElapsedTimer Clock;
    Clock.start();
    while (WaitFor(Fd, POLLIN, Clock, TimeoutMs)) {
        unsigned char Reply[sizeof(icmphdr) + PayloadSize + 64];
        const ssize_t N = ::recv(Fd, Reply, sizeof Reply, 0);
        if (N < ssize_t(sizeof(icmphdr)))
            continue;
        icmphdr R;
        std::memcpy(&R, Reply, sizeof R);
        // PingHost uses one socket for its attempts, so a late reply to echo 1 can arrive while
        // echo 2 waits; the sequence number keeps it from counting.
        if (R.type == ICMP_ECHOREPLY && ntohs(R.un.echo.sequence) == Sequence)
            return true;
    }
    return false;
}

bool TcpConnect(const sockaddr_in& Addr, int TimeoutMs)
{
    TSocket S(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (S.Fd < 0)
        return false;
    QElapsedTimer Clock;
    Clock.start();
    if (::connect(S.Fd, reinterpret_cast<const sockaddr*>(&Addr), sizeof Addr) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    if (!WaitFor(S.Fd, POLLOUT, Clock, TimeoutMs))
        return false;
    int Error = 0;
    socklen_t Len = sizeof Error;
    // A failed connect makes the socket writable as well. SO_ERROR tells the two apart, so a
    // refused connection returns false.
    return ::getsockopt(S.Fd, SOL_SOCKET, SO_ERROR, &Error, &Len) == 0 && Error == 0;
}

quint16 DatabasePort()
{
    const QString S = MainConnection ? MainConnection->ConnectionString() : QString();
    bool Ok = false;
    const int Port = ConnectionStringValue(S, {QStringLiteral("Port")}).toInt(&Ok);
    // A missing or non-numeric port leaves Ok false, and 70000 fails the range; both fall through
    // to the default by database type.
    if (Ok && Port > 0 && Port < 65536)
        return quint16(Port);
    const TADODatabaseType T = DatabaseTypeFromConnectionString(S);
    return T == adtMSSQL || T == adtMSSQLCS ? 1433 : 3306;
}

} // namespace

void ResolveHostIPv4(const QString& Host, std::array<quint8, 4>& Address)
{
    Address = {};
    const QByteArray Name = Host.trimmed().toLatin1();
    if (Name.isEmpty())
        return;
    addrinfo Hints{};
    Hints.ai_family = AF_INET;
    Hints.ai_socktype = SOCK_STREAM;
    addrinfo* List = nullptr;
    if (::getaddrinfo(Name.constData(), nullptr, &Hints, &List) != 0 || !List)
        return;
    for (const addrinfo* I = List; I; I = I->ai_next) {
        if (I->ai_family == AF_INET && I->ai_addr) {
            const auto* In = reinterpret_cast<const sockaddr_in*>(I->ai_addr);
            std::memcpy(Address.data(), &In->sin_addr, 4);
            break;
        }
    }
    ::freeaddrinfo(List);
}

bool TcpPingHost(const QString& Host, quint16 Port, int Count, int TimeoutMs)
{
    if (Count <= 0)
        return false;
    sockaddr_in Addr;
    if (!Resolve(Host, Addr))
        return false;
    // Must follow Resolve, which zeroes the whole structure including the port.
    Addr.sin_port = htons(Port);
    for (int I = 0; I < Count; ++I)
        if (TcpConnect(Addr, TimeoutMs))
            return true;
    return false;
}

bool PingHost(const QString& Host, int Count, int TimeoutMs)
{
    if (Count <= 0)
        return false;
    TSocket S(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (S.Fd < 0)
        return TcpPingHost(Host, DatabasePort(), Count, TimeoutMs);
    sockaddr_in Addr;
    if (!Resolve(Host, Addr))
        return false;
    for (int I = 0; I < Count; ++I)
        if (IcmpEcho(S.Fd, Addr, quint16(I + 1), TimeoutMs))
            return true;
    return false;
}

} // namespace kl
