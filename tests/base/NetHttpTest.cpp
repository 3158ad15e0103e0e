// The HTTP client of platform/net against servers of the test on 127.0.0.1.
#include "support/TestCertificate.h"
#include "net/HttpClient.h"

#include "LocalHttpServer.h"
#include "ShellTestSupport.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSemaphore>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QThread>
#include <gtest/gtest.h>

using namespace kl;
using kl::test::LocalHttpServer;
using kl::test::ScopedEnv;

namespace {

using kl::test::SelfSignedCert;
using kl::test::SelfSignedKey;

// No proxy of the environment gets between the tests and their servers.
class Http : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The empty value removes each variable for the length of one test. A test may set one
        // again through Env, as ProxyModes does, and the old value still comes back at the end.
        for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            Env.Set(v, {});
    }
    // Runs a GET to its end before returning. Failures come back in the response's Error.
    THttpResponse Get(const QString& Url, const TNetOptions& Options = {})
    {
        THttpRequest r;
        r.Url = Url;
        r.Options = Options;
        return HttpExecute(r);
    }
    ScopedEnv Env;
    LocalHttpServer Server;
};

} // namespace

// Sets no content type of its own, so the form type checked below has to come from the client.
TEST_F(Http, PostSendsBodyTypeAndLogin)
{
    Server.Route("/echo", {LocalHttpServer::Answer(200, "ok"), false});
    THttpRequest r;
    r.Method = THttpMethod::Post;
    r.Url = Server.Url("/echo");
    r.Body = "a=1&b=%C3%A4";
    r.Options.UserAgent = "kl_base_tests";
    r.Options.UserName = "anna";
    r.Options.Password = "geheim";
    const THttpResponse resp = HttpExecute(r);
    EXPECT_TRUE(resp.Ok()) << resp.ErrorText.toStdString();
    EXPECT_EQ(resp.StatusCode, 200);
    EXPECT_EQ(resp.ContentLength, 2);
    EXPECT_EQ(resp.Body, "ok");

    const LocalHttpServer::Request got = Server.LastRequest();
    EXPECT_EQ(got.Method, "POST");
    // The percent escapes arrive as they were given: the client neither decodes them nor encodes
    // them a second time.
    EXPECT_EQ(got.Body, "a=1&b=%C3%A4");
    EXPECT_TRUE(LocalHttpServer::HasHeader(got.Headers, "Content-Type: application/x-www-form-urlencoded"));
    EXPECT_TRUE(LocalHttpServer::HasHeader(got.Headers, "User-Agent: kl_base_tests"));
    // Basic login is the Base64 form of user name, colon and password. It must come with the first
    // request, because this server does not ask for it with a 401.
    EXPECT_TRUE(LocalHttpServer::HasHeader(got.Headers, "Authorization: Basic YW5uYTpnZWhlaW0="));
}

TEST_F(Http, ErrorStatusIsAnAnswerNotATransportError)
{
    THttpRequest r;
    r.Url = Server.Url("/missing");
    r.NoCache = true;
    const THttpResponse resp = HttpExecute(r);
    // Ok() speaks for the transport alone. A caller that needs a successful answer must look at
    // StatusCode as well, and the body of an error page is delivered like any other.
    EXPECT_TRUE(resp.Ok());
    EXPECT_EQ(resp.StatusCode, 404);
    EXPECT_EQ(resp.Body, "not found");
    EXPECT_EQ(Server.LastRequest().Method, "GET");
    EXPECT_TRUE(LocalHttpServer::HasHeader(Server.LastRequest().Headers, "Cache-Control: no-cache"));
}

TEST_F(Http, TransportFailures)
{
    // An empty response with Stall set: the server reads the request, sends nothing and keeps the
    // connection open, so only the client's read timeout can end the wait.
    Server.Route("/silent", {QByteArray(), true});
    TNetOptions quick;
    quick.ReadTimeoutMs = 1000;
    QElapsedTimer t;
    t.start();
    const THttpResponse silent = Get(Server.Url("/silent"), quick);
    EXPECT_EQ(silent.Error, TNetError::Failed);
    // Far above the timeout of 1000 ms to allow for a slow machine, yet low enough to show that
    // the wait was cut short.
    EXPECT_LT(t.elapsed(), 8000);

    const THttpResponse refused =
        Get(QStringLiteral("http://127.0.0.1:%1/").arg(LocalHttpServer::UnusedPort()));
    EXPECT_EQ(refused.Error, TNetError::Failed);
    EXPECT_FALSE(refused.ErrorText.isEmpty());
    // Stays 0 because the connection was refused before any answer could arrive.
    EXPECT_EQ(refused.StatusCode, 0);
}

TEST_F(Http, OnlyHttpAndHttpsAlsoAfterRedirects)
{
    // This address passes a check of the first scheme, so the client has to apply the same rule to
    // the redirect target. Otherwise a web request could end in reading a local file.
    Server.Route("/tofile", {LocalHttpServer::Answer(302, "", "Location: file:///etc/hostname\r\n"), false});
    Server.Route("/file", {LocalHttpServer::Answer(200, "data"), false});
    Server.Route("/moved", {LocalHttpServer::Answer(301, "", "Location: /file\r\n"), false});
    for (const QString& url : {QStringLiteral("file:///etc/hostname"), QStringLiteral("ftp://127.0.0.1:1/x"),
                               Server.Url("/tofile")})
        EXPECT_EQ(Get(url).Error, TNetError::Failed) << url.toStdString();
    // The Location here is a bare path, which the client must resolve against the address of the
    // request.
    const THttpResponse moved = Get(Server.Url("/moved"));
    EXPECT_EQ(moved.StatusCode, 200);
    EXPECT_EQ(moved.Body, "data");
}

TEST_F(Http, CallbacksSeeDataAndCanStop)
{
    Server.Route("/file", {LocalHttpServer::Answer(200, QByteArray(3000, 'x')), false});
    // Announces 100000 bytes, sends 100 and then stalls. The transfer cannot complete, so it ends
    // by the callback or by a timeout, and the two give different errors.
    Server.Route("/slow", {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + QByteArray(100, 'x'), true});
    THttpRequest r;
    r.Url = Server.Url("/file");
    QByteArray got;
    int status = 0;
    THttpCallbacks cb;
    cb.OnResponse = [&](int S, qint64) { status = S; return true; };
    cb.OnData = [&](const char* D, qint64 N) { got.append(D, N); return true; };
    const THttpResponse resp = HttpExecute(r, cb);
    EXPECT_TRUE(resp.Ok());
    EXPECT_EQ(status, 200);
    EXPECT_EQ(got, QByteArray(3000, 'x'));
    // With OnData set the bytes go to the callback and are not collected in Body.
    EXPECT_TRUE(resp.Body.isEmpty());

    r.Url = Server.Url("/slow");
    THttpCallbacks stop;
    qint64 seen = 0, total = 0;
    stop.OnProgress = [&](qint64 Received, qint64 Total) {
        seen = Received;
        total = Total;
        // Returning false stops the transfer. Calls with fewer than 100 bytes let it go on; at 100
        // the comparison fails, which is why seen ends at exactly 100.
        return Received < 100;
    };
    EXPECT_EQ(HttpExecute(r, stop).Error, TNetError::Cancelled);
    EXPECT_EQ(seen, 100);
    EXPECT_EQ(total, 100000);

    THttpCallbacks refuse;
    // Refusing at the response counts as Cancelled too, so callers can tell their own stop from a
    // failed connection.
    refuse.OnResponse = [](int, qint64) { return false; };
    r.Url = Server.Url("/file");
    EXPECT_EQ(HttpExecute(r, refuse).Error, TNetError::Cancelled);
}

TEST_F(Http, ProxyModes)
{
    // The test server plays the proxy: it receives the whole address as path.
    Server.Route("http://kelvo.invalid/x", {LocalHttpServer::Answer(200, "via proxy"), false});
    // Names under .invalid are reserved and do not resolve, so an answer can only have come
    // through the proxy.
    const QString target = "http://kelvo.invalid/x";

    TNetOptions options;
    options.Proxy.Mode = TNetProxyMode::Explicit;
    options.Proxy.Host = "127.0.0.1";
    options.Proxy.Port = quint16(QUrl(Server.Url("/")).port());
    options.Proxy.UserName = "p";
    options.Proxy.Password = "q";
    THttpResponse resp = Get(target, options);
    EXPECT_EQ(resp.Body, "via proxy");
    // The proxy login has a header of its own, again Base64 of user name, colon and password.
    EXPECT_TRUE(LocalHttpServer::HasHeader(Server.LastRequest().Headers, "Proxy-Authorization: Basic cDpx"));

    Env.Set("http_proxy", Server.Url("/").toUtf8());
    // The default options follow http_proxy from the environment.
    resp = Get(target);
    EXPECT_EQ(resp.Body, "via proxy");

    const int before = Server.RequestCount();
    TNetOptions direct;
    // http_proxy still points to the test server at this stage. If Direct followed it, the server
    // would answer 404, the error would not be Failed and the request count would rise.
    direct.Proxy.Mode = TNetProxyMode::Direct;
    direct.ConnectTimeoutMs = 2000;
    EXPECT_EQ(Get(QStringLiteral("http://127.0.0.1:%1/").arg(LocalHttpServer::UnusedPort()), direct).Error,
              TNetError::Failed);
    EXPECT_EQ(Server.RequestCount(), before);
}

namespace {

// A TLS server with that certificate, in a thread with its own event loop.
class TlsServer : public QThread {
public:
    ~TlsServer() override
    {
        quit();
        wait();
    }
    // Returns once the thread has announced its port, or 0 if it could not listen.
    quint16 Start()
    {
        start();
        FReady.acquire();
        return FPort;
    }

protected:
    void run() override
    {
        // Built in the thread that runs the event loop, as the handshake needs that loop. No
        // connection is ever answered, since the client is expected to break off during the
        // handshake.
        QSslServer server;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(QSslCertificate(SelfSignedCert));
        conf.setPrivateKey(QSslKey(SelfSignedKey, QSsl::Ec));
        server.setSslConfiguration(conf);
        server.listen(QHostAddress::LocalHost, 0);
        FPort = server.serverPort();
        FReady.release();
        exec();
    }

private:
    QSemaphore FReady;
    quint16 FPort = 0;
};

} // namespace

TEST_F(Http, CertificatesAreVerified)
{
    TlsServer tls;
    const quint16 port = tls.Start();
    ASSERT_NE(port, 0);
    const THttpResponse resp = Get(QStringLiteral("https://127.0.0.1:%1/").arg(port));
    EXPECT_EQ(resp.Error, TNetError::Failed);
    // Checking the text keeps some other failure, such as a refused connection, from passing as a
    // rejected certificate.
    EXPECT_TRUE(resp.ErrorText.contains("certificate", Qt::CaseInsensitive)) << resp.ErrorText.toStdString();
}
