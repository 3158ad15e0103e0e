#pragma once
// The server end of a compressed connection, for the tests on 127.0.0.1:
// it inflates what the client sends and passes it to a back server on
// another loopback port, and deflates (level 9, a sync flush per block) what
// comes back. One connection at a time.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

namespace kl::test {

class CompressingFront {
public:
    explicit CompressingFront(quint16 BackPort);
    ~CompressingFront();
    CompressingFront(const CompressingFront&) = delete;
    CompressingFront& operator=(const CompressingFront&) = delete;

    quint16 Port() const { return FPort; }
    // "<Scheme>://127.0.0.1:<port><Path>"
    QString Url(const QString& Scheme, const QString& Path) const;
    // The bytes the client sent on the last connection, as they came.
    QByteArray Raw() const;
    int Connections() const { return FConnections; }

private:
    void Run();
    void Up(int From, int To);
    void Down(int From, int To);

    quint16 FBackPort;
    int FListen = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<int> FConnections{0};
    mutable std::mutex FMutex;
    QByteArray FRaw;
    std::thread FThread;
};

} // namespace kl::test
