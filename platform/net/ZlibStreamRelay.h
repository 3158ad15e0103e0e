#pragma once
// The whole byte stream of an HTTP connection as one zlib stream per
// direction (zlib format with its two-byte header, RFC 1950), below the
// HTTP text. libcurl's connection goes to a one-time listener of the relay
// on the loopback address in place of the peer; a thread of its own per
// connection carries the bytes between it and the real TCP connection,
// deflating what goes out and inflating what comes in. Every block is
// flushed (Z_SYNC_FLUSH) as soon as it was read, so no request and no reply
// is held back. The connection to the peer is made before libcurl gets its
// socket, within the connect time-out, so a refused connection fails there.
//
// For https the TLS of libcurl runs above this layer, on its own
// connection: what the peer receives is the zlib stream of the TLS records.
// With a proxy the connection to the proxy is the one compressed.
//
// Only the HTTP client's source includes this header.

#include "net/CurlLibrary.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace kl {

class TZlibStreamRelays {
public:
    // Level 1..9; ConnectTimeoutMs 0 means no limit of our own.
    TZlibStreamRelays(int Level, int ConnectTimeoutMs);
    // Ends every relay that still runs and waits for its thread.
    ~TZlibStreamRelays();
    TZlibStreamRelays(const TZlibStreamRelays&) = delete;
    TZlibStreamRelays& operator=(const TZlibStreamRelays&) = delete;

    // Every connection the transfer opens goes through a relay.
    void Install(CURL* Curl);

private:
    static curl_socket_t OpenSocket(void* Self, curlsocktype Purpose, curl_sockaddr* Address);
    int Accept(int Listener, int Own);
    void Relay(int Local, int Remote);

    int FLevel;
    int FConnectTimeoutMs;
    std::atomic<bool> FStop{false};
    std::mutex FMutex;
    std::vector<std::thread> FThreads;
};

} // namespace kl
