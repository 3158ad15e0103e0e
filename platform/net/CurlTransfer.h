#pragma once
// One libcurl transfer with the options, the wait loop and the result that
// every protocol client of platform/net shares. Only the clients' sources
// include this header; the rest of the system sees NetTransfer.h.

#include "net/NetTransfer.h"

#include <QByteArray>

#include <curl/curl.h>

#include <functional>

namespace kl {

class TCurlTransfer {
public:
    TCurlTransfer();
    ~TCurlTransfer();
    TCurlTransfer(const TCurlTransfer&) = delete;
    TCurlTransfer& operator=(const TCurlTransfer&) = delete;

    CURL* Handle() const { return FCurl; }

    // Proxy, time-outs, login, certificate checks, and the protocols allowed
    // for the URL and for redirects (libcurl's list form, e.g. "http,https").
    void ApplyOptions(const TNetOptions& Options, const char* Protocols);
    void AddHeader(const QByteArray& Line);

    // Called once before the first block of data; false stops the transfer.
    std::function<bool()> OnFirstData;

    // Runs the transfer. Without OnData the data ends up in Received().
    TNetResult Perform(const TNetCallbacks& Callbacks);

    bool DataStarted() const { return FDataStarted; }
    const QByteArray& Received() const { return FReceived; }
    qint64 ReceivedCount() const { return FReceivedCount; }
    qint64 AnnouncedSize() const;

private:
    static size_t WriteCallback(char* Data, size_t Size, size_t Count, void* Self);

    CURL* FCurl = nullptr;
    curl_slist* FHeaders = nullptr;
    const TNetCallbacks* FCallbacks = nullptr;
    QByteArray FReceived;
    qint64 FReceivedCount = 0;
    bool FDataStarted = false;
    bool FStopped = false;
    char FErrorBuffer[CURL_ERROR_SIZE];
};

} // namespace kl
