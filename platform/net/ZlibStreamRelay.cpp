/*
 * Puts a thread between libcurl and its peer that deflates the outgoing bytes and inflates the
 * incoming ones. When libcurl asks for a socket, the installed callback connects to the real peer,
 * opens a loopback listener, rewrites the address to point there and starts the thread. The thread
 * accepts libcurl's connection and carries bytes until a side ends, an error occurs or the stop
 * flag is set. The destructor sets that flag and joins the threads, which use the object's
 * members, so the object must outlive the transfer it is installed on.
 */
#include "net/ZlibStreamRelay.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

namespace kl {

namespace {

// How often a waiting relay looks whether it is to end.
constexpr int StopCheckMs = 100;
constexpr int BlockSize = 16384;

void SetNonBlocking(int Fd)
{
    ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL, 0) | O_NONBLOCK);
}

// A TCP connection to Address, or -1 (errno tells why).
int Connect(const curl_sockaddr* Address, int TimeoutMs)
{
    const int s = ::socket(Address->family, Address->socktype | SOCK_CLOEXEC, Address->protocol);
    if (s < 0)
        return -1;
    // Set before connect so that poll can bound the wait. The relay loop needs it too: a blocking
    // send to one side would hold up the other.
    SetNonBlocking(s);
    if (::connect(s, &Address->addr, Address->addrlen) != 0) {
        if (errno != EINPROGRESS) {
            // close may change errno, so the cause is carried over it for the caller.
            const int e = errno;
            ::close(s);
            errno = e;
            return -1;
        }
        // The socket becomes writable when the connection stands and also when it failed; SO_ERROR
        // tells which. A poll result of 0 is the time-out, and a limit of 0 turns into -1, a wait
        // without end.
        pollfd p{s, POLLOUT, 0};
        int r;
        do
            r = ::poll(&p, 1, TimeoutMs > 0 ? TimeoutMs : -1);
        while (r < 0 && errno == EINTR);
        int error = 0;
        socklen_t len = sizeof error;
        if (r == 0)
            error = ETIMEDOUT;
        else if (r < 0 || ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
            error = errno;
        if (error != 0) {
            ::close(s);
            errno = error;
            return -1;
        }
    }
    // Small flushed blocks go out at once and do not wait for earlier data to be acknowledged.
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

// Deflates Data into Out and flushes, so the peer can read all of it now.
bool DeflateBlock(z_stream& Z, const char* Data, int Size, QByteArray& Out)
{
    char buf[BlockSize];
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data));
    Z.avail_in = uInt(Size);
    // A full buffer may mean that deflate holds more output, so it is called again until room is
    // left over. If the output ended exactly at the buffer's end, the extra call gives Z_BUF_ERROR
    // and writes nothing, which is no failure.
    do {
        Z.next_out = reinterpret_cast<Bytef*>(buf);
        Z.avail_out = sizeof buf;
        const int r = ::deflate(&Z, Z_SYNC_FLUSH);
        if (r != Z_OK && r != Z_BUF_ERROR)
            return false;
        Out.append(buf, qsizetype(sizeof buf - Z.avail_out));
    } while (Z.avail_out == 0);
    return true;
}

// Inflates Data into Out; false when the bytes are no zlib stream.
bool InflateBlock(z_stream& Z, const char* Data, int Size, QByteArray& Out, bool& Ended)
{
    char buf[BlockSize];
    Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data));
    Z.avail_in = uInt(Size);
    // A small input can inflate to many buffers, so the loop also goes on without input while the
    // last buffer came back full. Bytes that follow the end of the stream are not read.
    while (!Ended && (Z.avail_in > 0 || Z.avail_out == 0)) {
        Z.next_out = reinterpret_cast<Bytef*>(buf);
        Z.avail_out = sizeof buf;
        const int r = ::inflate(&Z, Z_SYNC_FLUSH);
        if (r == Z_STREAM_END)
            Ended = true;
        else if (r == Z_BUF_ERROR)
            ;  // nothing to do until more comes
        else if (r != Z_OK)
            return false;
        Out.append(buf, qsizetype(sizeof buf - Z.avail_out));
        if (r == Z_BUF_ERROR)
            break;
    }
    return true;
}

// Sends what the socket takes now; false on an error other than a full buffer.
bool SendSome(int Fd, QByteArray& Pending)
{
    // MSG_NOSIGNAL makes writing to a closed connection an error return; otherwise SIGPIPE would
    // by default end the program.
    const ssize_t n = ::send(Fd, Pending.constData(), size_t(Pending.size()), MSG_NOSIGNAL);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    // A partial send keeps the rest in order: if 20000 of 50000 bytes were taken, the other 30000
    // move to the front for the next round.
    Pending.remove(0, qsizetype(n));
    return true;
}

} // namespace

TZlibStreamRelays::TZlibStreamRelays(int Level, int ConnectTimeoutMs)
    : FLevel(Level), FConnectTimeoutMs(ConnectTimeoutMs)
{
}

TZlibStreamRelays::~TZlibStreamRelays()
{
    // The flag must be set before the joins, or they would wait until the connections end by
    // themselves. Waiting threads look at it every StopCheckMs. The joins cannot be left out,
    // since destroying a joinable std::thread ends the program.
    FStop = true;
    std::lock_guard<std::mutex> lock(FMutex);
    for (std::thread& t : FThreads)
        t.join();
}

void TZlibStreamRelays::Install(CURL* Curl)
{
    LibCurl().easy_setopt(Curl, CURLOPT_OPENSOCKETFUNCTION, &TZlibStreamRelays::OpenSocket);
    // libcurl keeps this bare pointer and hands it back as Self each time it opens a socket.
    LibCurl().easy_setopt(Curl, CURLOPT_OPENSOCKETDATA, this);
}

curl_socket_t TZlibStreamRelays::OpenSocket(void* Self, curlsocktype Purpose, curl_sockaddr* Address)
{
    auto* relays = static_cast<TZlibStreamRelays*>(Self);
    // Only an outgoing TCP connection has a byte stream to compress. CURL_SOCKET_BAD makes libcurl
    // treat the connection as failed.
    if (Purpose != CURLSOCKTYPE_IPCXN || Address->socktype != SOCK_STREAM)
        return CURL_SOCKET_BAD;
    const int remote = Connect(Address, relays->FConnectTimeoutMs);
    if (remote < 0)
        return CURL_SOCKET_BAD;
    // libcurl connects its socket to a listener of the relay on the loopback
    // address in place of the peer.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof local;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int own = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    // The port in local is 0, so bind picks a free one and getsockname writes it back for libcurl.
    // The listener must be listening before this function returns, because libcurl connects right
    // afterwards.
    if (listener < 0 || own < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &len) != 0 || ::listen(listener, 4) != 0) {
        for (const int fd : {listener, own, remote})
            if (fd >= 0)
                ::close(fd);
        return CURL_SOCKET_BAD;
    }
    // Family and length change along with the address: the peer may be an IPv6 host, while own is
    // an IPv4 socket.
    Address->family = AF_INET;
    Address->protocol = IPPROTO_TCP;
    Address->addrlen = sizeof local;
    std::memcpy(&Address->addr, &local, sizeof local);
    std::lock_guard<std::mutex> lock(relays->FMutex);
    // The thread takes over listener and remote and closes them. own belongs to libcurl once it is
    // returned; the thread only asks for its local address.
    relays->FThreads.emplace_back([relays, listener, own, remote] {
        const int accepted = relays->Accept(listener, own);
        ::close(listener);
        if (accepted < 0)
            ::close(remote);
        else
            relays->Relay(accepted, remote);
    });
    return own;
}

int TZlibStreamRelays::Accept(int Listener, int Own)
{
    // Only the connection from libcurl's socket is taken: another program
    // could connect to the listener first.
    QElapsedTimer waited;
    waited.start();
    while (!FStop && (FConnectTimeoutMs <= 0 || waited.elapsed() < FConnectTimeoutMs)) {
        pollfd p{Listener, POLLIN, 0};
        // The short wait lets the loop notice the stop flag and the time limit even if nobody
        // connects.
        if (::poll(&p, 1, StopCheckMs) <= 0)
            continue;
        sockaddr_in peer{}, own{};
        socklen_t peerLen = sizeof peer, ownLen = sizeof own;
        const int c = ::accept4(Listener, reinterpret_cast<sockaddr*>(&peer), &peerLen, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        // The address the connection came from must be the one own is bound to. Any other
        // connection is closed and the wait goes on.
        if (::getsockname(Own, reinterpret_cast<sockaddr*>(&own), &ownLen) == 0 && peerLen == ownLen &&
            peer.sin_port == own.sin_port && peer.sin_addr.s_addr == own.sin_addr.s_addr) {
            SetNonBlocking(c);
            const int one = 1;
            ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return c;
        }
        ::close(c);
    }
    return -1;
}

void TZlibStreamRelays::Relay(int Local, int Remote)
{
    z_stream out{};
    z_stream in{};
    // The two results are kept apart so that only an initialised stream is ended below. If either
    // one failed, the loop is skipped and both sockets are closed.
    const bool outReady = ::deflateInit(&out, FLevel) == Z_OK;
    const bool inReady = ::inflateInit(&in) == Z_OK;
    const bool ready = outReady && inReady;
    QByteArray toRemote, toLocal;
    bool remoteEnded = false;  // the peer closed or ended its stream
    bool streamEnded = false;
    char buf[BlockSize];
    while (ready && !FStop) {
        // Nothing more is read from a side while what it gave is not passed on.
        pollfd p[2] = {{Local, short((toRemote.isEmpty() ? POLLIN : 0) | (toLocal.isEmpty() ? 0 : POLLOUT)), 0},
                       {remoteEnded ? -1 : Remote, short((toLocal.isEmpty() && !remoteEnded ? POLLIN : 0) |
                                      (toRemote.isEmpty() ? 0 : POLLOUT)), 0}};
        // poll skips an entry whose descriptor is -1. Without that, a closed peer would report
        // POLLHUP each round and the loop would spin while data for libcurl is still waiting.
        const int r = ::poll(p, 2, StopCheckMs);
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0)
            continue;
        // A hang-up or error is also followed by a read, because recv then tells whether data, the
        // end or an error is next.
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(Local, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                break;  // libcurl is done with the connection
            if (n > 0 && !DeflateBlock(out, buf, int(n), toRemote))
                break;
        }
        if ((p[1].revents & (POLLIN | POLLHUP | POLLERR)) && !remoteEnded) {
            const ssize_t n = ::recv(Remote, buf, sizeof buf, 0);
            if (n == 0)
                remoteEnded = true;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
            else if (n > 0 && !InflateBlock(in, buf, int(n), toLocal, streamEnded))
                break;
            // The end of the zlib stream counts as the end of the peer even if its TCP connection
            // stays open.
            remoteEnded = remoteEnded || streamEnded;
        }
        // Sending is tried in the same round as reading, without another poll first. What the
        // socket does not take stays pending and makes the next poll ask for POLLOUT.
        if (!toLocal.isEmpty() && !SendSome(Local, toLocal))
            break;
        if (!toRemote.isEmpty() && !SendSome(Remote, toRemote))
            break;
        // The loop must not end before the last inflated bytes have gone to libcurl, or the reply
        // would be cut short.
        if (remoteEnded && toLocal.isEmpty())
            break;  // libcurl reads the end of the connection
    }
    if (outReady)
        ::deflateEnd(&out);
    if (inReady)
        ::inflateEnd(&in);
    ::close(Local);
    ::close(Remote);
}

} // namespace kl
