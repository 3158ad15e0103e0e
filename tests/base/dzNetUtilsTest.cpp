/*
 * Checks proxy lookup, file download, mail account lookup and phone dialling against a controlled
 * environment, a local HTTP server and a URL recorder. The download fixture clears the proxy
 * variables, installs a global hook that supplies a recording progress window, and serves a
 * payload of 5000 bytes. A test then calls DownloadFile and compares its result with the target
 * file and with what the window wrote into the shared record. The hook captures the fixture, so it
 * has to be cleared before the fixture goes away.
 */
#include "base/dzNetUtils.h"

#include "LocalHttpServer.h"
#include "ShellTestSupport.h"
#include "base/dzProgressHook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kl;
using kl::test::LocalHttpServer;
using kl::test::ScopedEnv;
using kl::test::UrlRecorder;

namespace {

// Proxy settings of the machine running the tests would change the expected lists, so these are
// cleared first. http_proxy is listed in lower case only; the others have both spellings.
const char* const ProxyVariables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "FTP_PROXY",
                                      "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"};

} // namespace

TEST(ProxyProtocolName, Numbers)
{
    const char* names[] = {"http", "https", "ftp", "gopher", "socks"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ProxyProtocolName(i), names[i]);
    // A number outside 0 to 4 gives an empty name on either side of the range.
    EXPECT_EQ(ProxyProtocolName(5), "");
    EXPECT_EQ(ProxyProtocolName(-1), "");
}

TEST(GetIEProxy, FromTheSystemsProxyList)
{
    struct Var { const char* Name; const char* Value; };
    struct Case {
        // Vars are the variables to set and List is the proxy text they must produce. Protocol
        // uses the numbering of ProxyProtocolName, and a protocol without a proxy is expected to
        // give an empty host and port 0.
        std::vector<Var> Vars;
        const char* List;
        int Protocol;
        bool Found;
        const char* Host;
        quint16 Port;
    };
    // A lone all_proxy gives a bare "proxy:8080" that serves any protocol asked for here. With a
    // specific variable beside it the entries get names, and all_proxy fills the gaps: https_proxy
    // h:99 and all_proxy x:7 become "http=x:7;https=h:99;ftp=x:7". The scheme, the login and a
    // trailing slash are dropped, and the host is lowered.
    const std::vector<Case> cases = {
        {{}, "", 0, false, "", 0},
        {{{"all_proxy", "proxy:8080"}}, "proxy:8080", 0, true, "proxy", 8080},
        {{{"ALL_PROXY", "http://proxy:8080/"}}, "proxy:8080", 2, true, "proxy", 8080},
        {{{"http_proxy", "http://a:1"}, {"ftp_proxy", "b:2"}}, "http=a:1;ftp=b:2", 0, true, "a", 1},
        {{{"http_proxy", "http://a:1"}, {"ftp_proxy", "b:2"}}, "http=a:1;ftp=b:2", 2, true, "b", 2},
        // Entries that do not name the protocol: no proxy for it.
        {{{"http_proxy", "http://a:1"}, {"ftp_proxy", "b:2"}}, "http=a:1;ftp=b:2", 1, false, "", 0},
        {{{"http_proxy", "http://nur.host"}}, "http=nur.host", 0, true, "", 0},
        {{{"HTTPS_PROXY", "Gross.Example:3128"}}, "https=gross.example:3128", 1, true, "gross.example", 3128},
        {{{"https_proxy", "user:pw@h:99"}, {"all_proxy", "x:7"}}, "http=x:7;https=h:99;ftp=x:7", 0, true, "x", 7},
        {{{"all_proxy", "socks5://s:1080"}}, "socks=s:1080", 4, true, "s", 1080},
        {{{"all_proxy", "socks5://s:1080"}}, "socks=s:1080", 0, false, "", 0},
    };
    for (const Case& c : cases) {
        ScopedEnv env;
        // Clearing comes before the case's own variables, so a value from outside the case cannot
        // add an entry.
        for (const char* v : ProxyVariables)
            env.Set(v, {});
        for (const Var& v : c.Vars)
            env.Set(v.Name, v.Value);
        EXPECT_EQ(ReadIEProxyList(), c.List);
        // Start values that no case expects show that both outputs are overwritten even when no
        // proxy is found.
        QString host = "alt";
        quint16 port = 1;
        EXPECT_EQ(GetIEProxy(c.Protocol, host, port), c.Found) << c.List << " protocol " << c.Protocol;
        EXPECT_EQ(host, c.Host) << c.List;
        EXPECT_EQ(port, c.Port) << c.List;
    }
}

namespace {

// What the download showed in its progress window.
struct ProgressSeen {
    QString Title;
    TProgressIcon Icon = piNone;
    QStringList Texts, Texts2;
    // Starts at -1 so that a reported maximum of 0, used for an unknown length, differs from no
    // report at all.
    qint64 Max = -1;
    qint64 Position = 0;
    // Pause and Minimize start as the opposite of what a download must set, so the checks pass
    // only if both setters were called.
    bool Pause = true, Minimize = false, Closed = false;
    // Points to the window while it exists and is null otherwise, so a timer can tell whether
    // there is still something to cancel.
    IDZProgress* Live = nullptr;
};

// Passes texts, maximum, position and closing on to the base class, so that it keeps working as a
// progress object, and copies them into the record, which outlives the window.
class NetUtilsRecordingProgress : public TDZValueProgress {
public:
    explicit NetUtilsRecordingProgress(ProgressSeen& Seen) : FSeen(Seen) { FSeen.Live = this; }
    ~NetUtilsRecordingProgress() override { FSeen.Live = nullptr; }
    void SetText(const QString& V) override
    {
        TDZValueProgress::SetText(V);
        FSeen.Texts << V;
    }
    void SetText2(const QString& V) override
    {
        TDZValueProgress::SetText2(V);
        FSeen.Texts2 << V;
    }
    void SetMax(qint64 V) override
    {
        TDZValueProgress::SetMax(V);
        FSeen.Max = V;
    }
    void SetPosition(qint64 V) override
    {
        TDZValueProgress::SetPosition(V);
        FSeen.Position = V;
    }
    void SetPauseButton(bool V) override { FSeen.Pause = V; }
    void SetMinimizeButton(bool V) override { FSeen.Minimize = V; }
    void Close(int D) override
    {
        TDZValueProgress::Close(D);
        FSeen.Closed = true;
    }

private:
    ProgressSeen& FSeen;
};

class Download : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* v : ProxyVariables)
            Env.Set(v, {});
        StartProgressExHook = [this](const QString& Title, TProgressIcon Icon, const QString& Text,
                                     const QString& Text2, int Max, int, bool, QWidget*) {
            // The start values go through the overriding setters, so they become the first entries
            // of the record. Ownership moves to the caller, and destroying the window resets Live.
            auto p = std::make_unique<NetUtilsRecordingProgress>(Seen);
            Seen.Title = Title;
            Seen.Icon = Icon;
            p->SetText(Text);
            p->SetText2(Text2);
            p->SetMax(Max);
            p->Show();
            return std::unique_ptr<IDZProgress>(std::move(p));
        };
        Server.Route("/file", {LocalHttpServer::Answer(200, Payload), false});
    }
    void TearDown() override { StartProgressExHook = nullptr; }

    QString Target() const { return Dir.filePath("ziel.bin"); }
    QByteArray TargetContent() const
    {
        QFile f(Target());
        // The marker keeps a missing or unreadable file apart from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    void WriteTarget(const QByteArray& Content)
    {
        QFile f(Target());
        // A failed ASSERT leaves just this helper; the calling test carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Content);
    }

    const QByteArray Payload = QByteArray(5000, 'k');
    ScopedEnv Env;
    QTemporaryDir Dir;
    LocalHttpServer Server;
    ProgressSeen Seen;
};

} // namespace

TEST_F(Download, SavesTheFileAndShowsItsProgress)
{
    EXPECT_TRUE(DownloadFile(Server.Url("/file"), Target(), ""));
    EXPECT_EQ(TargetContent(), Payload);
    // The empty third argument of DownloadFile selects this standard title; a given text replaces
    // it, as the next test shows.
    EXPECT_EQ(Seen.Title, "Dateidownload");
    EXPECT_EQ(Seen.Icon, piTransferInternet);
    EXPECT_FALSE(Seen.Pause);
    EXPECT_TRUE(Seen.Minimize);
    EXPECT_EQ(Seen.Texts.value(0), "Datei wird heruntergeladen: ziel.bin");
    EXPECT_EQ(Seen.Texts.last(), "Verbindung wird geschlossen ...");
    EXPECT_EQ(Seen.Texts2.value(0), "Stelle Verbindung her ...");
    // 5000 / 1024 is 4.88, shown with one decimal as 4,9.
    EXPECT_EQ(Seen.Texts2.last(), QString::fromUtf8("Übertrage Daten 4,9 KB / 4,9 KB"));
    EXPECT_EQ(Seen.Max, 5000);
    EXPECT_EQ(Seen.Position, 5000);
    EXPECT_TRUE(Seen.Closed);
    EXPECT_TRUE(LocalHttpServer::HasHeader(Server.LastRequest().Headers, "User-Agent: kl_base_tests"));
}

TEST_F(Download, AnswersThatAreTheFile)
{
    Server.Route("/moved", {LocalHttpServer::Answer(302, "", "Location: /file\r\n"), false});
    // Without a Content-Length the end of the body is the closing of the connection, so the size
    // is unknown beforehand and the maximum stays 0.
    Server.Route("/nolength", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + Payload, false});
    Server.Route("/empty", {LocalHttpServer::Answer(200, ""), false});
    // The route is registered in encoded form but requested with a plain space, so the space must
    // be encoded on the way to the server.
    Server.Route("/mit%20Leerzeichen", {LocalHttpServer::Answer(200, "kurz"), false});
    struct Case { const char* Path; QByteArray Content; qint64 Max; };
    for (const Case& c : {Case{"/moved", Payload, 5000}, Case{"/nolength", Payload, 0}, Case{"/empty", "", 0},
                        Case{"/mit Leerzeichen", "kurz", 4}}) {
        // Old content in the target shows that a success replaces it, even when the new file is
        // empty.
        WriteTarget("alt");
        EXPECT_TRUE(DownloadFile(Server.Url(c.Path), Target(), "Lade Update-Dateien für Client ...")) << c.Path;
        EXPECT_EQ(TargetContent(), c.Content) << c.Path;
        EXPECT_EQ(Seen.Max, c.Max) << c.Path;
        EXPECT_EQ(Seen.Title, QString::fromUtf8("Lade Update-Dateien für Client ..."));
    }
}

TEST_F(Download, FailuresLeaveTheFileAsItWas)
{
    Server.Route("/error", {LocalHttpServer::Answer(500, "kaputt"), false});
    const QString refused = QStringLiteral("http://127.0.0.1:%1/file").arg(LocalHttpServer::UnusedPort());
    // Each address is tried twice: without a target, where none may appear, and with one, whose
    // content must survive. Removing it afterwards gives the next round the same start.
    for (const QString& url : {Server.Url("/missing"), Server.Url("/error"), refused}) {
        EXPECT_FALSE(DownloadFile(url, Target(), "")) << url.toStdString();
        EXPECT_FALSE(QFile::exists(Target())) << url.toStdString();
        WriteTarget("alt");
        EXPECT_FALSE(DownloadFile(url, Target(), "")) << url.toStdString();
        EXPECT_EQ(TargetContent(), "alt") << url.toStdString();
        QFile::remove(Target());
        EXPECT_TRUE(Seen.Closed);
    }
    EXPECT_FALSE(DownloadFile(Server.Url("/file"), Dir.filePath("kein/ordner/ziel.bin"), ""));
    // The loop has removed its target, so an empty folder proves that neither a partial file nor
    // the missing subfolders were left behind.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// The transfer lets events run while it waits, so the progress window's
// Cancel works even while no data comes.
TEST_F(Download, CancelWhileWaiting)
{
    // The header promises 100000 bytes but the body has 1000, so the transfer cannot complete by
    // itself.
    Server.Route("/slow", {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + QByteArray(1000, 'x'), true});
    WriteTarget("alt");
    // The timer can fire only if DownloadFile processes events while it waits.
    QTimer::singleShot(300, [this] {
        if (Seen.Live)
            Seen.Live->ClickCancel();
    });
    EXPECT_FALSE(DownloadFile(Server.Url("/slow"), Target(), ""));
    // The first 1000 bytes had arrived before the cancel, yet they must not reach the target.
    EXPECT_EQ(Seen.Position, 1000);
    EXPECT_EQ(TargetContent(), "alt");
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList({"ziel.bin"}));
}

TEST(MailAccounts, NothingFoundKeepsTheGivenValues)
{
    QTemporaryDir dir;
    ScopedEnv env;
    // An empty configuration folder hides the mail accounts of the user running the tests.
    env.Set("XDG_CONFIG_HOME", dir.path().toUtf8());
    QString server, address;
    EXPECT_FALSE(GetDefaultSMTPAccount(server, address));
    EXPECT_EQ(server, "");
    EXPECT_EQ(address, "");
    EXPECT_FALSE(GetDefaultPOP3Account(server, address));

    server = "smtp.example.com";
    address = "anna@example.com";
    // With both values already filled the call succeeds and leaves them alone, although no account
    // exists.
    EXPECT_TRUE(GetDefaultSMTPAccount(server, address));
    EXPECT_EQ(server, "smtp.example.com");
    EXPECT_EQ(address, "anna@example.com");
    QString user;
    // One filled value is not enough: the user is empty, so the result is false, and the server
    // still keeps its text.
    EXPECT_FALSE(GetDefaultPOP3Account(server, user));
    EXPECT_EQ(server, "smtp.example.com");
}

TEST(DialPhoneNumber, TelAddressOfTheNumberAsItIs)
{
    UrlRecorder urls;
    EXPECT_TRUE(DialPhoneNumber("+49 (0)89 1234-56"));
    ASSERT_EQ(urls.Opened.size(), 1);
    EXPECT_EQ(urls.Opened[0].scheme(), "tel");
    EXPECT_EQ(urls.Opened[0].path(), "+49 (0)89 1234-56");
    // An empty number is refused before an address is opened, so the count stays at 1.
    EXPECT_FALSE(DialPhoneNumber(""));
    EXPECT_EQ(urls.Opened.size(), 1);
}
