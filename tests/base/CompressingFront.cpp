/*
 * Stands between a client that speaks zlib and a plain server, as a proxy on the loopback
 * interface. The constructor opens the listening socket and starts a thread for Run, which takes
 * one client after the other and connects it to the back server. For each connection Up inflates
 * the client's bytes on a thread of its own while Down deflates the replies on Run's thread.
 * Whichever direction ends first shuts its sockets down, which also wakes the other. FMutex guards
 * the recorded client bytes, which a test may read meanwhile.
 */
#include "CompressingFront.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace kl::test {

namespace {

int ConnectLoopback(quint16 Port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(Port);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// Repeats because send may take only part of the data. MSG_NOSIGNAL makes a closed peer an error
// return instead of a SIGPIPE that would end the process.
bool SendAll(int S, const char* Data, qsizetype Size)
{
    for (qsizetype sent = 0; sent < Size;) {
        const ssize_t n = ::send(S, Data + sent, size_t(Size - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

} // namespace

CompressingFront::CompressingFront(quint16 BackPort) : FBackPort(BackPort)
{
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
    // The address was bound with port 0, so the system chose a free one, read back here. Port and
    // Url are valid once the constructor returns.
    FPort = ntohs(a.sin_port);
    ::listen(FListen, 8);
    FThread = std::thread([this] { Run(); });
}

CompressingFront::~CompressingFront()
{
    // Run looks at the flag only between connections, so the join also waits until a current
    // connection has ended.
    FStop = true;
    FThread.join();
    ::close(FListen);
}

QString CompressingFront::Url(const QString& Scheme, const QString& Path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(Scheme).arg(FPort).arg(Path);
}

QByteArray CompressingFront::Raw() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FRaw;
}

void CompressingFront::Run()
{
    while (!FStop) {
        pollfd p{FListen, POLLIN, 0};
        // The 50 ms limit lets the loop notice FStop when no client comes.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int c = ::accept(FListen, nullptr, nullptr);
        if (c < 0)
            continue;
        ++FConnections;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FRaw.clear();
        }
        const int b = ConnectLoopback(FBackPort);
        if (b >= 0) {
            std::thread up([&] { Up(c, b); });
            Down(b, c);
            up.join();
            ::close(b);
        }
        ::close(c);
    }
}

void CompressingFront::Up(int From, int To)
{
    z_stream z{};
    inflateInit(&z);
    char in[4096], out[65536];
    ssize_t n;
    bool ok = true;
    while (ok && (n = ::recv(From, in, sizeof in, 0)) > 0) {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FRaw.append(in, n);
        }
        z.next_in = reinterpret_cast<Bytef*>(in);
        z.avail_in = uInt(n);
        // A full output buffer may mean that more is waiting inside zlib, so the loop goes on even
        // without input. That extra round can find nothing to do, which gives Z_BUF_ERROR and is
        // no failure.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            const int r = inflate(&z, Z_SYNC_FLUSH);
            // No zlib stream: the connection ends.
            ok = (r == Z_OK || r == Z_BUF_ERROR) && SendAll(To, out, qsizetype(sizeof out - z.avail_out));
        } while (ok && (z.avail_in > 0 || z.avail_out == 0));
    }
    inflateEnd(&z);
    ::shutdown(To, SHUT_WR);
    ::shutdown(From, SHUT_RDWR);
}

void CompressingFront::Down(int From, int To)
{
    z_stream z{};
    deflateInit(&z, 9);
    char in[4096], out[65536];
    ssize_t n;
    while ((n = ::recv(From, in, sizeof in, 0)) > 0) {
        z.next_in = reinterpret_cast<Bytef*>(in);
        z.avail_in = uInt(n);
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, Z_SYNC_FLUSH);
            SendAll(To, out, qsizetype(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    ::shutdown(To, SHUT_WR);
    ::shutdown(From, SHUT_RDWR);
}

} // namespace kl::test
