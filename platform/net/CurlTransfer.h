#pragma once
// One libcurl transfer with the options, the wait loop and the result that
// every protocol client of platform/net shares. Only the clients' sources
// include this header; the rest of the system sees NetTransfer.h.

#include "net/NetTransfer.h"

#include <QByteArray>
#include <QList>

#include "net/CurlLibrary.h"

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
    // libcurl's result of the last Perform (CURLE_OK when it was stopped
    // by a callback or never finished).
    CURLcode LastCode() const { return FCode; }
    // Of a line protocol (SMTP, FTP, POP3): the server's last reply, its
    // lines without line ends joined by "\n"; empty when none came.
    QByteArray LastServerReply() const { return FReply.join('\n'); }
    // Its three-digit code, 0 when there is none.
    int LastServerReplyCode() const;

private:
    static size_t WriteCallback(char* Data, size_t Size, size_t Count, void* Self);
    static size_t HeaderCallback(char* Data, size_t Size, size_t Count, void* Self);
    // Bytes sent and received so far, as they cross the network.
    qint64 MovedBytes() const;
    // The reply size limit of the options was passed.
    bool OverLimit(qint64 More) const { return FMaxReceive > 0 && FReceivedCount + More > FMaxReceive; }

    CURL* FCurl = nullptr;
    curl_slist* FHeaders = nullptr;
    const TNetCallbacks* FCallbacks = nullptr;
    QByteArray FReceived;
    qint64 FReceivedCount = 0;
    bool FDataStarted = false;
    bool FStopped = false;
    bool FTooLarge = false;
    qint64 FMaxReceive = 0;
    int FStallSeconds = 0;
    long FMinSpeed = 0;
    CURLcode FCode = CURLE_OK;
    QList<QByteArray> FReply;
    bool FReplyEnded = true;
    char FErrorBuffer[CURL_ERROR_SIZE];
};

} // namespace kl
