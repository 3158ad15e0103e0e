// The HTTP client with the whole connection compressed: one zlib stream per
// direction below the HTTP text, against a compressing front of the test on
// 127.0.0.1 that passes the inflated bytes to a plain or a TLS server.
#include "support/TestCertificate.h"
#include "net/HttpClient.h"

#include "CompressingFront.h"
#include "LocalHttpServer.h"
#include "ShellTestSupport.h"

#include <QFile>
#include <QHostAddress>
#include <QSemaphore>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <zlib.h>

using namespace kl;
using kl::test::CompressingFront;
using kl::test::LocalHttpServer;
using kl::test::ScopedEnv;

namespace {

// An HTTPS server that answers every request with "200, tls ok".
class TlsAnswerServer : public QThread {
public:
    ~TlsAnswerServer() override
    {
        // A QThread must not be destroyed while it runs, so the event loop is told to end and the
        // thread is awaited.
        quit();
        wait();
    }
    // Blocks until run() has stored the port and released the semaphore, so the value is ready
    // when read. It is 0 if listening failed.
    quint16 Start()
    {
        start();
        FReady.acquire();
        return FPort;
    }

protected:
    void run() override
    {
        // Created inside run() so that the server and its sockets belong to this thread and are
        // served by its event loop.
        QSslServer server;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(QSslCertificate(kl::test::SelfSignedCert));
        conf.setPrivateKey(QSslKey(kl::test::SelfSignedKey, QSsl::Ec));
        server.setSslConfiguration(conf);
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&server] {
            // Several connections may be waiting behind one signal, so the queue is emptied each
            // time.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QIODevice::readyRead, s, [s] {
                    // A request may arrive in pieces. They are gathered in a property of the
                    // socket, so each connection has its own buffer that goes away with it.
                    s->setProperty("got", s->property("got").toByteArray() + s->readAll());
                    if (s->property("got").toByteArray().contains("\r\n\r\n")) {
                        s->write(LocalHttpServer::Answer(200, "tls ok"));
                        // Qt closes the connection only after the pending answer has been written.
                        s->disconnectFromHost();
                    }
                });
                // Deletion is deferred because the signal comes from the socket itself, which must
                // survive until its handler returns.
                QObject::connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        server.listen(QHostAddress::LocalHost, 0);
        FPort = server.serverPort();
        FReady.release();
        exec();
    }

private:
    QSemaphore FReady;
    quint16 FPort = 0;
};

class CompressedHttp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty value makes ScopedEnv remove the variable, and its destructor restores it after
        // the test.
        for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            Env.Set(v, {});
    }
    // Level 0 leaves the connection uncompressed. The limits of 5 seconds keep a test from hanging
    // when the two ends do not understand each other.
    static THttpRequest Request(const QString& Url, int Level)
    {
        THttpRequest r;
        r.Url = Url;
        r.StreamCompressionLevel = Level;
        r.Options.ConnectTimeoutMs = 5000;
        r.Options.ReadTimeoutMs = 5000;
        return r;
    }
    ScopedEnv Env;
    LocalHttpServer Server;
};

// Every third byte comes from a generator with a fixed start value, the others cycle through a to
// g, for example b at index 1 and c at index 2. The data is the same in each run and compresses
// only in part. The multiplication wraps at 32 bits, which is well defined for unsigned values.
QByteArray MixedBytes(int Size)
{
    QByteArray b;
    quint32 x = 12345;
    for (int i = 0; i < Size; ++i) {
        x = x * 1103515245u + 12345u;
        b += (i % 3 == 0) ? char(x >> 24) : char('a' + i % 7);
    }
    return b;
}

// compressBound gives the worst case for the buffer. compress2 takes len as the capacity and
// returns the real size in it, to which the array is then cut. The result has the zlib wrapper,
// which is what the content coding "deflate" stands for in HTTP.
QByteArray Deflated(const QByteArray& Data)
{
    QByteArray out(int(compressBound(uLong(Data.size()))), 0);
    uLongf len = uLongf(out.size());
    compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(Data.constData()),
              uLong(Data.size()), 9);
    out.resize(qsizetype(len));
    return out;
}

} // namespace

TEST_F(CompressedHttp, RequestsAndRepliesTravelAsOneZlibStreamAtLevel9)
{
    const QByteArray big = MixedBytes(300000);
    const QByteArray text = "Zeiterfassung " + QByteArray(2000, 'x');
    Server.Route("/big", {LocalHttpServer::Answer(200, big), false});
    // A compressed body inside the compressed stream is decoded as well.
    Server.Route("/deflated", {LocalHttpServer::Answer(200, Deflated(text), "Content-Encoding: deflate\r\n"), false});
    CompressingFront front(quint16(QUrl(Server.Url("/")).port()));

    THttpRequest post = Request(front.Url("http", "/big"), 9);
    post.Method = THttpMethod::Post;
    post.Body = "name=O%27Brien&memo=" + QByteArray(5000, 'z');
    const THttpResponse resp = HttpExecute(post);
    ASSERT_TRUE(resp.Ok()) << resp.ErrorText.toStdString();
    EXPECT_EQ(resp.StatusCode, 200);
    EXPECT_EQ(resp.Body.size(), big.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print 300000 bytes.
    EXPECT_TRUE(resp.Body == big);
    EXPECT_EQ(Server.LastRequest().Method, "POST");
    // The server behind the front speaks plain HTTP, so an equal body shows that the front could
    // inflate what the client sent.
    EXPECT_EQ(Server.LastRequest().Body, post.Body);

    const QByteArray raw = front.Raw();
    ASSERT_GE(raw.size(), 2);
    // 0x78 stands for deflate with a 32 KB window, and 0xDA carries the highest of zlib's four
    // level marks. Together they must divide by 31: 0x78DA is 30938, which is 31 times 998.
    EXPECT_EQ(uchar(raw[0]), 0x78);
    EXPECT_EQ(uchar(raw[1]), 0xDA) << "zlib header of level 9";
    EXPECT_FALSE(raw.contains("POST")) << "no plain HTTP text on the connection";
    // The body alone has 5020 bytes, nearly all of them the same letter, so the whole request
    // including its headers must come out smaller.
    EXPECT_LT(raw.size(), post.Body.size()) << "the request went compressed";

    THttpRequest get = Request(front.Url("http", "/deflated"), 9);
    // Two layers are undone here: the connection's stream first, then the body's own coding. The
    // route sends the coded body whatever the request asks for.
    get.AcceptCompressed = true;
    const THttpResponse decoded = HttpExecute(get);
    ASSERT_TRUE(decoded.Ok()) << decoded.ErrorText.toStdString();
    EXPECT_EQ(decoded.Body, text);
    // Each answer closes its connection, so two requests make two connections.
    EXPECT_EQ(front.Connections(), 2);
}

TEST_F(CompressedHttp, BothEndsMustSpeakTheSame)
{
    Server.Route("/x", {LocalHttpServer::Answer(200, "plain"), false});
    CompressingFront front(quint16(QUrl(Server.Url("/")).port()));
    struct Case { const char* Why; QString Url; int Level; bool Works; };
    // A request succeeds just where both ends agree on compression. The last case uses level 1 to
    // show that the receiving end need not know the sender's level.
    for (const Case& c : {Case{"plain server, intercept off", Server.Url("/x"), 0, true},
                          Case{"plain server, intercept on", Server.Url("/x"), 9, false},
                          Case{"compressing server, intercept off", front.Url("http", "/x"), 0, false},
                          Case{"compressing server, intercept at level 1", front.Url("http", "/x"), 1, true}}) {
        THttpRequest r = Request(c.Url, c.Level);
        r.Options.ReadTimeoutMs = 1500;  // a plain server waits for the end of a request it cannot read
        const THttpResponse resp = HttpExecute(r);
        // The body is compared too, so that bytes misread as some other answer do not count as
        // success.
        EXPECT_EQ(resp.Ok() && resp.Body == "plain", c.Works) << c.Why << " " << resp.ErrorText.toStdString();
        if (!c.Works) {
            EXPECT_EQ(resp.Error, TNetError::Failed) << c.Why;
        }
    }
    const THttpResponse refused =
        HttpExecute(Request(QStringLiteral("http://127.0.0.1:%1/").arg(LocalHttpServer::UnusedPort()), 9));
    EXPECT_EQ(refused.Error, TNetError::Failed);
    EXPECT_FALSE(refused.ErrorText.isEmpty());
    // No answer arrived, so there is no status to report.
    EXPECT_EQ(refused.StatusCode, 0);
}

TEST_F(CompressedHttp, TlsRunsAboveTheCompressedStream)
{
    // Declared before the front that connects to it, so it is destroyed after the front.
    TlsAnswerServer tls;
    const quint16 tlsPort = tls.Start();
    ASSERT_NE(tlsPort, 0);
    CompressingFront front(tlsPort);
    QTemporaryDir dir;
    const QString ca = dir.filePath("ca.pem");
    QFile f(ca);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kl::test::SelfSignedCert);
    // Closed here so that the buffered certificate is in the file before the client reads it.
    f.close();

    THttpRequest r = Request(front.Url("https", "/secure"), 9);
    // No CA file is given yet, so the self-signed certificate must be rejected. That the error
    // names the certificate shows that the handshake got through the compressed connection.
    const THttpResponse untrusted = HttpExecute(r);
    EXPECT_EQ(untrusted.Error, TNetError::Failed);
    EXPECT_TRUE(untrusted.ErrorText.contains("certificate", Qt::CaseInsensitive)) << untrusted.ErrorText.toStdString();

    // A self-signed certificate is its own issuer, so the same file serves as the CA.
    r.Options.CAFile = ca;
    const THttpResponse resp = HttpExecute(r);
    ASSERT_TRUE(resp.Ok()) << resp.ErrorText.toStdString();
    EXPECT_EQ(resp.StatusCode, 200);
    EXPECT_EQ(resp.Body, "tls ok");
    const QByteArray raw = front.Raw();
    ASSERT_GE(raw.size(), 2);
    // The connection begins with the zlib header and not with a TLS record, which proves the order
    // of the layers: TLS runs inside the compressed stream.
    EXPECT_EQ(uchar(raw[0]), 0x78);
    EXPECT_EQ(uchar(raw[1]), 0xDA);
}
