#pragma once
// A small HTTP server on 127.0.0.1 for the tests of downloads and requests.
// It runs in a thread of its own, answers one connection at a time with the
// bytes given for the request's path (404 for any other path) and closes the
// connection afterwards.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

namespace kl::test {

struct THttpRoute {
    QByteArray Response;  // sent as it is: status line, headers, body
    bool Stall = false;   // then keep the connection open until the client closes it
    int TrickleBytesPerSecond = 0;  // then send "x" at this rate until the client closes
};

class LocalHttpServer {
public:
    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    void Route(const QByteArray& Path, const THttpRoute& Route);
    QString Url(const QString& Path) const;

    struct Request {
        QByteArray Method, Path, Headers, Body;
    };
    Request LastRequest() const;
    int RequestCount() const { return FCount; }

    // A complete answer with Content-Length and "Connection: close".
    static QByteArray Answer(int Status, const QByteArray& Body, const QByteArray& ExtraHeaders = {});
    // True when the request headers hold the line as it is.
    static bool HasHeader(const QByteArray& Headers, const QByteArray& Line);
    // A port on 127.0.0.1 where nothing listens.
    static quint16 UnusedPort();

private:
    void Run();
    void Serve(int Socket);

    int FListen = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<int> FCount{0};
    mutable std::mutex FMutex;
    QMap<QByteArray, THttpRoute> FRoutes;
    Request FLast;
    std::thread FThread;
};

} // namespace kl::test
