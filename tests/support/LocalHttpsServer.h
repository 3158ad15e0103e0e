/*
 * Serves prepared HTTPS answers to a client under test and records the paths asked for. The
 * constructor returns once the server thread has tried to listen and stored its port, so Url() can
 * be used at once. Routes and requests are shared between the test's thread and the server's under
 * one mutex, which allows routes to be added while the server runs.
 */
#pragma once
// An HTTPS stand-in on 127.0.0.1 for the update tests: a thread of its own
// with a QSslServer under the test certificate (tests/support/TestCertificate.h),
// answering each GET with what was routed for its path (404 otherwise).
// CAFile() writes the certificate where a client's CA setting can name it.

#include "support/TestCertificate.h"

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStringList>
#include <QThread>

namespace kl::test {

class LocalHttpsServer : public QThread {
public:
    LocalHttpsServer()
    {
        start();
        // Without this wait, Port() could still read 0. FPort needs no lock because it is written
        // before the release and not changed later.
        FReady.acquire();
    }
    ~LocalHttpsServer() override
    {
        quit();
        // run() uses the members, so the thread must have ended before they are destroyed.
        wait();
    }

    quint16 Port() const { return FPort; }
    QString Url(const QString& Path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(FPort).arg(Path); }

    // Stores the whole answer as bytes; a second call for the same path replaces the first. Each
    // line in Headers must end with \r\n, since the blank line before the body is added directly
    // after it.
    void Route(const QByteArray& Path, int Status, const QByteArray& Body, const QByteArray& Headers = {})
    {
        QMutexLocker L(&FMutex);
        FRoutes[Path] = "HTTP/1.1 " + QByteArray::number(Status) + " Status\r\nContent-Length: "
                        + QByteArray::number(Body.size()) + "\r\nConnection: close\r\n" + Headers + "\r\n" + Body;
    }
    void Redirect(const QByteArray& Path, const QString& To)
    {
        Route(Path, 302, QByteArray(), "Location: " + To.toUtf8() + "\r\n");
    }
    QStringList Requests() const
    {
        QMutexLocker L(&FMutex);
        return FRequests;
    }
    bool WriteCAFile(const QString& FileName) const
    {
        QFile F(FileName);
        return F.open(QIODevice::WriteOnly) && F.write(SelfSignedCert) > 0;
    }

protected:
    void run() override
    {
        // Created inside run() so that the server and its sockets belong to this thread and are
        // served by its event loop.
        QSslServer Server;
        QSslConfiguration Conf = QSslConfiguration::defaultConfiguration();
        Conf.setLocalCertificate(QSslCertificate(SelfSignedCert));
        Conf.setPrivateKey(QSslKey(SelfSignedKey, QSsl::Ec));
        Server.setSslConfiguration(Conf);
        QObject::connect(&Server, &QSslServer::pendingConnectionAvailable, &Server, [&] {
            while (QTcpSocket* S = Server.nextPendingConnection()) {
                // A request may arrive in several pieces. The buffer is shared with the handler
                // below, which keeps it alive between calls.
                auto Buffer = std::make_shared<QByteArray>();
                QObject::connect(S, &QTcpSocket::readyRead, S, [this, S, Buffer] {
                    Buffer->append(S->readAll());
                    if (!Buffer->contains("\r\n\r\n"))
                        return;
                    // "GET /a HTTP/1.1" splits into three parts, and part 1 is "/a". A query
                    // string stays part of the path and must be in the route too.
                    const QByteArray Path = Buffer->left(Buffer->indexOf("\r\n")).split(' ').value(1);
                    QByteArray Answer;
                    {
                        QMutexLocker L(&FMutex);
                        FRequests << QString::fromUtf8(Path);
                        Answer = FRoutes.value(Path, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    }
                    S->write(Answer);
                    S->flush();
                    // Closes only after the waiting bytes are written, in line with the
                    // "Connection: close" in the answer.
                    S->disconnectFromHost();
                });
                QObject::connect(S, &QTcpSocket::disconnected, S, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system choose a free one, so test programs can run side by side.
        Server.listen(QHostAddress::LocalHost, 0);
        FPort = Server.serverPort();
        FReady.release();
        exec();
    }

private:
    QSemaphore FReady;
    quint16 FPort = 0;
    mutable QMutex FMutex;
    QMap<QByteArray, QByteArray> FRoutes;
    QStringList FRequests;
};

} // namespace kl::test
