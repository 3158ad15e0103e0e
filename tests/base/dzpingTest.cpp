#include "base/dzping.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kl;

namespace {

// Whether this system lets an ordinary process open an ICMP socket
// (net.ipv4.ping_group_range); without one PingHost connects to the database port.
bool IcmpSocketsAllowed()
{
    const int Fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (Fd < 0)
        return false;
    ::close(Fd);
    return true;
}

// A port on 127.0.0.1 that nothing listens on.
quint16 ClosedPort()
{
    QTcpServer S;
    EXPECT_TRUE(S.listen(QHostAddress::LocalHost));
    const quint16 Port = S.serverPort();
    S.close();
    return Port;
}

} // namespace

TEST(ResolveHostIPv4, NamesAndDottedAddresses)
{
    struct Case { const char* Host; std::array<quint8, 4> Address; };
    const Case Cases[] = {
        {"127.0.0.1", {127, 0, 0, 1}},
        {" 10.1.2.3 ", {10, 1, 2, 3}},
        {"localhost", {127, 0, 0, 1}},
        {"", {0, 0, 0, 0}},
    };
    for (const Case& C : Cases) {
        std::array<quint8, 4> A{9, 9, 9, 9};
        ResolveHostIPv4(C.Host, A);
        EXPECT_EQ(A, C.Address) << C.Host;
    }
}

TEST(PingHost, TcpStandInCountsOnlyAnAcceptedConnection)
{
    QTcpServer Server;
    ASSERT_TRUE(Server.listen(QHostAddress::LocalHost));
    EXPECT_TRUE(TcpPingHost("127.0.0.1", Server.serverPort(), 1, 1000));
    EXPECT_FALSE(TcpPingHost("127.0.0.1", Server.serverPort(), 0, 1000));  // nothing sent
    EXPECT_FALSE(TcpPingHost("127.0.0.1", ClosedPort(), 3, 1000));

    // A host that does not answer costs the time-out per attempt, not the
    // system's connect time-out.
    QElapsedTimer Clock;
    Clock.start();
    EXPECT_FALSE(TcpPingHost("192.0.2.1", 80, 2, 150));
    EXPECT_LT(Clock.elapsed(), 2000);
}

TEST(PingHost, LocalHostAnswersAndTheUnknownAddressNever)
{
    // Without ICMP sockets the echo is a connect to the main connection's port.
    QTcpServer Server;
    ASSERT_TRUE(Server.listen(QHostAddress::LocalHost));
    TADOConnection C;
    C.SetConnectionString(QString("Provider=MSDASQL.1;Driver={MySQL ODBC 5.1 Driver};Server=127.0.0.1;Port=%1;"
                                  "Database=x;User=u;Password=p;")
                              .arg(Server.serverPort()));
    MainConnection = &C;

    EXPECT_TRUE(PingHost("127.0.0.1", 2, 1000));
    EXPECT_TRUE(PingHost("localhost", 1, 1000));
    EXPECT_FALSE(PingHost("127.0.0.1", 0, 1000));
    // What an unresolvable name yields; Linux would answer an echo to it itself.
    EXPECT_FALSE(PingHost("0.0.0.0", 2, 200));
    EXPECT_FALSE(PingHost("", 1, 200));

    if (!IcmpSocketsAllowed()) {
        Server.close();
        EXPECT_FALSE(PingHost("127.0.0.1", 2, 200)) << "the database port is closed";
    }
    MainConnection = nullptr;
}
