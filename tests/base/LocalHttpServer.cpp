/*
 * Accepts loopback connections on one background thread, reads each request by hand, records it
 * and sends the bytes registered for its path. The constructor binds before it starts the thread,
 * so the port is known as soon as the object exists. Routes and the last request are shared with
 * the test's thread under FMutex, while the stop flag and the counter are atomic. Each wait polls
 * the stop flag, which lets the destructor end the thread even in the middle of a connection.
 */
#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace kl::test {

namespace {

// Port 0 lets the system pick a free port, and getsockname reads the choice back. The caller owns
// the returned socket and must close it.
int ListeningSocket(quint16& Port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("cannot bind a test socket");
    Port = ntohs(a.sin_port);
    return s;
}

// Waits in slices of 50 ms so that a stop is noticed soon. True can also mean that the peer has
// closed; the following recv then tells. False means a stop or a failed poll.
bool WaitReadable(int Socket, const std::atomic<bool>& Stop)
{
    while (!Stop) {
        pollfd p{Socket, POLLIN, 0};
        const int r = ::poll(&p, 1, 50);
        if (r > 0)
            return true;
        if (r < 0)
            return false;
    }
    return false;
}

} // namespace

LocalHttpServer::LocalHttpServer()
{
    FListen = ListeningSocket(FPort);
    ::listen(FListen, 8);
    FThread = std::thread([this] { Run(); });
}

LocalHttpServer::~LocalHttpServer()
{
    FStop = true;
    // The thread must have ended before the listening socket is closed, or it could poll a
    // descriptor that is already gone or reused.
    FThread.join();
    ::close(FListen);
}

void LocalHttpServer::Route(const QByteArray& Path, const THttpRoute& Route)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FRoutes[Path] = Route;
}

QString LocalHttpServer::Url(const QString& Path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(Path);
}

LocalHttpServer::Request LocalHttpServer::LastRequest() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FLast;
}

QByteArray LocalHttpServer::Answer(int Status, const QByteArray& Body, const QByteArray& ExtraHeaders)
{
    // ExtraHeaders must end each of its lines with CRLF itself, as in "Location: /file\r\n",
    // because the blank line follows directly.
    return "HTTP/1.1 " + QByteArray::number(Status) + " Status\r\nContent-Length: " +
           QByteArray::number(Body.size()) + "\r\nConnection: close\r\n" + ExtraHeaders + "\r\n" + Body;
}

bool LocalHttpServer::HasHeader(const QByteArray& Headers, const QByteArray& Line)
{
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    // The comparison respects case.
    for (const QByteArray& l : Headers.split('\n'))
        if (l.trimmed() == Line)
            return true;
    return false;
}

quint16 LocalHttpServer::UnusedPort()
{
    quint16 port = 0;
    ::close(ListeningSocket(port));  // bound but never listening, then released
    return port;
}

void LocalHttpServer::Run()
{
    while (WaitReadable(FListen, FStop)) {
        const int c = ::accept(FListen, nullptr, nullptr);
        if (c < 0)
            continue;
        Serve(c);
        ::close(c);
    }
}

void LocalHttpServer::Serve(int Socket)
{
    QByteArray data;
    char buf[4096];
    qsizetype headerEnd = -1;
    qsizetype bodySize = 0;
    while (WaitReadable(Socket, FStop)) {
        const ssize_t n = ::recv(Socket, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        data.append(buf, n);
        // Searches all the data so far, so a blank line split between two reads is still found.
        // Once found, the headers are not parsed again.
        if (headerEnd < 0 && (headerEnd = data.indexOf("\r\n\r\n")) >= 0) {
            for (const QByteArray& line : data.left(headerEnd).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    bodySize = line.mid(15).trimmed().toLongLong();
        }
        // The 4 is the length of the blank line's CRLF CRLF. With headerEnd at 80 and a body of 12
        // bytes, the request is complete at 96. Without a Content-Length the body counts as empty.
        if (headerEnd >= 0 && data.size() >= headerEnd + 4 + bodySize)
            break;
    }
    if (headerEnd < 0)
        return;

    Request r;
    const QList<QByteArray> first = data.left(data.indexOf("\r\n")).split(' ');
    r.Method = first.value(0);
    r.Path = first.value(1);
    r.Headers = data.left(headerEnd);
    r.Body = data.mid(headerEnd + 4, bodySize);
    THttpRoute route;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FLast = r;
        // The route is copied, so the slow sending below runs without the lock. The request is
        // stored and counted before the answer goes out, so a client that has its reply finds both
        // up to date.
        route = FRoutes.value(r.Path, THttpRoute{Answer(404, "not found"), false});
    }
    ++FCount;
    // One send may take only part of the bytes. MSG_NOSIGNAL turns a connection closed by the
    // client into an error return instead of a signal that would end the test program.
    for (qsizetype sent = 0; sent < route.Response.size();) {
        const ssize_t n = ::send(Socket, route.Response.constData() + sent, size_t(route.Response.size() - sent),
                                 MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += n;
    }
    // A rate of 20 gives a pause of 50 ms per byte. The division is integral, so rates above 1000
    // give no pause.
    while (route.TrickleBytesPerSecond > 0 && !FStop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / route.TrickleBytesPerSecond));
        if (::send(Socket, "x", 1, MSG_NOSIGNAL) != 1)
            return;
    }
    // Discards whatever still arrives until the client closes. Together with an empty Response
    // this makes a server that accepts a request and stays silent.
    if (route.Stall)
        while (WaitReadable(Socket, FStop) && ::recv(Socket, buf, sizeof buf, 0) > 0) {
        }
}

} // namespace kl::test
