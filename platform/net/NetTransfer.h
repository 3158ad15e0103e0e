#pragma once
// What every transfer of platform/net shares: the connection options
// (proxy, time-outs, login), the callbacks through which the caller receives
// the data, watches the progress and stops the transfer, and the result.
//
// A transfer runs in the calling thread. It waits for the network in short
// steps and calls OnProgress after each one, so a caller in the GUI thread
// can let its event loop run there and the user can cancel.
//
// Certificates are always verified (peer and host name, against the
// system's CA store or the file the options name), for the server and for
// an HTTPS proxy.

#include <QString>
#include <QtGlobal>

#include <functional>

namespace kl {

enum class TNetProxyMode {
    System,    // the system's proxy configuration: http_proxy, https_proxy, all_proxy, no_proxy
    Direct,    // no proxy, whatever the system says
    Explicit   // the host and port below
};

struct TNetProxy {
    TNetProxyMode Mode = TNetProxyMode::System;
    QString Host;
    quint16 Port = 0;     // 0: the proxy kind's default port
    QString UserName;     // proxy login; none when empty
    QString Password;
};

struct TNetOptions {
    TNetProxy Proxy;
    int ConnectTimeoutMs = 30000;  // 0: no limit of our own
    // Ends a transfer that moved fewer than MinBytesPerSecond bytes per
    // second (in either direction) over a span this long; 0: never.
    int ReadTimeoutMs = 60000;
    int MinBytesPerSecond = 1;
    // Ends a transfer whose received data (after decoding a compressed
    // reply) would grow beyond this many bytes; 0: no limit.
    qint64 MaxReceiveBytes = 0;
    QString UserAgent;
    QString UserName;              // login at the server; none when empty
    QString Password;
    QString CAFile;                // certificates to trust in place of the system's CA store; empty: the store
};

enum class TNetError {
    None,
    Cancelled,  // a callback stopped the transfer
    Failed      // connection, protocol, certificate or time-out error; see ErrorText
};

struct TNetResult {
    TNetError Error = TNetError::None;
    QString ErrorText;
    bool Ok() const { return Error == TNetError::None; }
};

struct TNetCallbacks {
    // Each block of received data; returning false stops the transfer.
    // Without it the data is collected in the result.
    std::function<bool(const char* Data, qint64 Size)> OnData;
    // After each wait step and block: bytes received so far and the total the
    // peer announced (-1 when unknown). Returning false stops the transfer.
    std::function<bool(qint64 Received, qint64 Total)> OnProgress;
};

} // namespace kl
