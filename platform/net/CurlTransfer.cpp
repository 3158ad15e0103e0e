/*
 * Drives one libcurl easy handle through a multi handle, so that the caller's callbacks and the
 * stall check run even while the network is idle. The constructor sets what holds for every
 * transfer, ApplyOptions adds the caller's options and limits, and Perform then runs the loop.
 * Meanwhile libcurl calls WriteCallback and HeaderCallback with the object as context; they store
 * data and reply lines and note in flags why a transfer was ended. Perform turns those flags and
 * libcurl's code into one result.
 */
#include "net/CurlTransfer.h"

#include <QElapsedTimer>

#include <mutex>

namespace kl {

namespace {

// How long one wait for the network may take before the callbacks run again.
constexpr int WaitStepMs = 50;

void GlobalInit()
{
    // If LibCurl() throws, call_once leaves the flag unset, so the next TCurlTransfer tries again.
    static std::once_flag once;
    std::call_once(once, [] { LibCurl().global_init(CURL_GLOBAL_DEFAULT); });
}

void SetText(CURL* Curl, CURLoption Option, const QString& Value)
{
    // libcurl copies the text.
    LibCurl().easy_setopt(Curl, Option, Value.toUtf8().constData());
}

// A byte count as the messages show it.
QString SizeText(qint64 Bytes)
{
    // A unit is used when it divides the count evenly, so no rounded figure appears: 1048576 gives
    // "1 MB", 1572864 gives "1536 KB" and 1500 gives "1500 Bytes".
    constexpr qint64 KB = 1024, MB = 1024 * 1024;
    if (Bytes >= MB && Bytes % MB == 0)
        return QStringLiteral("%1 MB").arg(Bytes / MB);
    if (Bytes >= KB && Bytes % KB == 0)
        return QStringLiteral("%1 KB").arg(Bytes / KB);
    return QStringLiteral("%1 Bytes").arg(Bytes);
}

} // namespace

TCurlTransfer::TCurlTransfer()
{
    GlobalInit();
    FCurl = LibCurl().easy_init();
    FErrorBuffer[0] = 0;
    // Keeps libcurl from using signals, which act on the whole process and do not go together with
    // transfers in several threads.
    LibCurl().easy_setopt(FCurl, CURLOPT_NOSIGNAL, 1L);
    // libcurl keeps the address of the buffer and, below, of the object itself, so the object must
    // not move while the handle lives.
    LibCurl().easy_setopt(FCurl, CURLOPT_ERRORBUFFER, FErrorBuffer);
    LibCurl().easy_setopt(FCurl, CURLOPT_WRITEFUNCTION, &TCurlTransfer::WriteCallback);
    LibCurl().easy_setopt(FCurl, CURLOPT_WRITEDATA, this);
    LibCurl().easy_setopt(FCurl, CURLOPT_HEADERFUNCTION, &TCurlTransfer::HeaderCallback);
    LibCurl().easy_setopt(FCurl, CURLOPT_HEADERDATA, this);
    LibCurl().easy_setopt(FCurl, CURLOPT_SSL_VERIFYPEER, 1L);
    LibCurl().easy_setopt(FCurl, CURLOPT_SSL_VERIFYHOST, 2L);
    LibCurl().easy_setopt(FCurl, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    LibCurl().easy_setopt(FCurl, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
}

TCurlTransfer::~TCurlTransfer()
{
    // The handle still refers to the header list, so it goes first.
    LibCurl().easy_cleanup(FCurl);
    LibCurl().slist_free_all(FHeaders);
}

void TCurlTransfer::ApplyOptions(const TNetOptions& Options, const char* Protocols)
{
    LibCurl().easy_setopt(FCurl, CURLOPT_PROTOCOLS_STR, Protocols);
    LibCurl().easy_setopt(FCurl, CURLOPT_REDIR_PROTOCOLS_STR, Protocols);

    switch (Options.Proxy.Mode) {
    case TNetProxyMode::System:
        break;  // libcurl reads the proxy variables of the environment
    case TNetProxyMode::Direct:
        // An empty string switches the proxy off even when the environment names one; with the
        // option unset libcurl would use the variables.
        LibCurl().easy_setopt(FCurl, CURLOPT_PROXY, "");
        break;
    case TNetProxyMode::Explicit:
        SetText(FCurl, CURLOPT_PROXY, Options.Proxy.Host);
        // Port 0 leaves the choice to a port within Host or to libcurl's default.
        if (Options.Proxy.Port != 0)
            LibCurl().easy_setopt(FCurl, CURLOPT_PROXYPORT, long(Options.Proxy.Port));
        if (!Options.Proxy.UserName.isEmpty()) {
            SetText(FCurl, CURLOPT_PROXYUSERNAME, Options.Proxy.UserName);
            SetText(FCurl, CURLOPT_PROXYPASSWORD, Options.Proxy.Password);
        }
        break;
    }

    if (Options.ConnectTimeoutMs > 0)
        LibCurl().easy_setopt(FCurl, CURLOPT_CONNECTTIMEOUT_MS, long(Options.ConnectTimeoutMs));
    // The stall check is our own (Perform), so that it ends with our text.
    FStallSeconds = Options.ReadTimeoutMs > 0 ? (Options.ReadTimeoutMs + 999) / 1000 : 0;
    // At least 1: with 0 a silent connection would not count as stalled. The time above is rounded
    // up, 1500 ms to 2 s, because 0 seconds switches the check off.
    FMinSpeed = qMax(1, Options.MinBytesPerSecond);
    FMaxReceive = qMax<qint64>(0, Options.MaxReceiveBytes);
    // Lets libcurl refuse an answer by its announced size; WriteCallback counts the bytes that
    // arrive, for answers that announce none.
    if (FMaxReceive > 0)
        LibCurl().easy_setopt(FCurl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(FMaxReceive));
    if (!Options.CAFile.isEmpty())
        SetText(FCurl, CURLOPT_CAINFO, Options.CAFile);
    if (!Options.UserAgent.isEmpty())
        SetText(FCurl, CURLOPT_USERAGENT, Options.UserAgent);
    if (!Options.UserName.isEmpty()) {
        SetText(FCurl, CURLOPT_USERNAME, Options.UserName);
        SetText(FCurl, CURLOPT_PASSWORD, Options.Password);
    }
}

void TCurlTransfer::AddHeader(const QByteArray& Line)
{
    // slist_append copies the line, but the handle keeps a mere pointer to the list, which
    // therefore has to live until the destructor.
    FHeaders = LibCurl().slist_append(FHeaders, Line.constData());
    LibCurl().easy_setopt(FCurl, CURLOPT_HTTPHEADER, FHeaders);
}

qint64 TCurlTransfer::MovedBytes() const
{
    // Both directions count, so that an upload, which receives next to nothing, is not taken for a
    // stall.
    curl_off_t down = 0, up = 0;
    LibCurl().easy_getinfo(FCurl, CURLINFO_SIZE_DOWNLOAD_T, &down);
    LibCurl().easy_getinfo(FCurl, CURLINFO_SIZE_UPLOAD_T, &up);
    return qint64(down) + qint64(up);
}

qint64 TCurlTransfer::AnnouncedSize() const
{
    curl_off_t size = -1;
    if (LibCurl().easy_getinfo(FCurl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK)
        return -1;
    return qint64(size);
}

int TCurlTransfer::LastServerReplyCode() const
{
    if (FReply.isEmpty())
        return 0;
    const QByteArray& line = FReply.first();
    bool ok = false;
    // "250-SIZE" gives 250; "+OK" is no number and gives 0. The range drops what toInt accepts
    // with a sign or fewer digits, such as "+12".
    const int code = line.left(3).toInt(&ok);
    return ok && line.size() >= 3 && code >= 100 && code <= 999 ? code : 0;
}

// The line protocols hand every reply line of the server to this callback
// (HTTP its header lines). A reply ends with a line "NNN text" (not
// "NNN-text"); the next line starts a new one. Only a few lines are kept.
size_t TCurlTransfer::HeaderCallback(char* Data, size_t Size, size_t Count, void* Self)
{
    constexpr int MaxLines = 8;
    constexpr int MaxLineLength = 512;
    auto* t = static_cast<TCurlTransfer*>(Self);
    const size_t n = Size * Count;
    QByteArray line(Data, qsizetype(qMin<size_t>(n, MaxLineLength)));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // A finished reply is cleared when the next line arrives, not at its own end, so the last one
    // can still be read after the transfer.
    if (t->FReplyEnded)
        t->FReply.clear();
    if (t->FReply.size() < MaxLines)
        t->FReply.append(line);
    // After "250-SIZE" the reply goes on, after "250 HELP" it has ended. Lines that were not kept
    // are examined too, so a reply longer than MaxLines still finds its end.
    t->FReplyEnded = !(line.size() >= 4 && line[3] == '-');
    // The full count, even when the line was shortened: a different one makes libcurl abort.
    return n;
}

size_t TCurlTransfer::WriteCallback(char* Data, size_t Size, size_t Count, void* Self)
{
    auto* t = static_cast<TCurlTransfer*>(Self);
    const size_t n = Size * Count;
    if (!t->FDataStarted) {
        // Set before the call, so that OnFirstData runs once per Perform.
        t->FDataStarted = true;
        if (t->OnFirstData && !t->OnFirstData()) {
            t->FStopped = true;
            return 0;  // any count other than n ends the transfer
        }
    }
    // Checked before the block is counted or handed on: with a limit of 1000 and 900 received, 100
    // more bytes pass and 101 end the transfer.
    if (t->OverLimit(qint64(n))) {
        t->FTooLarge = true;
        return 0;
    }
    t->FReceivedCount += qint64(n);
    if (t->FCallbacks && t->FCallbacks->OnData) {
        if (!t->FCallbacks->OnData(Data, qint64(n))) {
            t->FStopped = true;
            return 0;
        }
    } else {
        t->FReceived.append(Data, qsizetype(n));
    }
    return n;
}

TNetResult TCurlTransfer::Perform(const TNetCallbacks& Callbacks)
{
    FCallbacks = &Callbacks;
    FReceived.clear();
    FReceivedCount = 0;
    FDataStarted = false;
    FStopped = false;
    FTooLarge = false;
    FCode = CURLE_OK;
    FReply.clear();
    FReplyEnded = true;
    FErrorBuffer[0] = 0;

    TNetResult result;
    CURLM* multi = LibCurl().multi_init();
    LibCurl().multi_add_handle(multi, FCurl);
    CURLcode code = CURLE_OK;
    bool finished = false;
    bool stalled = false;
    QElapsedTimer span;
    span.start();
    qint64 movedAtSpanStart = 0;
    for (;;) {
        int running = 0;
        const CURLMcode mc = LibCurl().multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            result.Error = TNetError::Failed;
            result.ErrorText = QString::fromUtf8(LibCurl().multi_strerror(mc));
            break;
        }
        if (running == 0) {
            int queued = 0;
            // The message belongs to libcurl, so its result is copied at once.
            while (CURLMsg* msg = LibCurl().multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) {
                    code = msg->data.result;
                    finished = true;
                }
            }
            break;
        }
        if (Callbacks.OnProgress) {
            const qint64 before = span.elapsed();
            if (!Callbacks.OnProgress(FReceivedCount, AnnouncedSize())) {
                FStopped = true;
                break;
            }
            // Time the caller kept for itself (a pause) is no stall.
            if (span.elapsed() - before > 1000) {
                span.restart();
                movedAtSpanStart = MovedBytes();
            }
        }
        // A peer that trickles its data would hold the caller for ever.
        if (FStallSeconds > 0 && span.elapsed() >= qint64(FStallSeconds) * 1000) {
            // Each span is judged on its own: with 30 s and 100 bytes per second, fewer than 3000
            // bytes since its start end the transfer. The time spent connecting counts as well.
            const qint64 moved = MovedBytes();
            if (moved - movedAtSpanStart < qint64(FMinSpeed) * FStallSeconds) {
                stalled = true;
                break;
            }
            span.restart();
            movedAtSpanStart = moved;
        }
        // Wakes early when a socket is ready, so the step length does not slow the data down.
        LibCurl().multi_poll(multi, nullptr, 0, WaitStepMs, nullptr);
    }
    // The easy handle has to leave before the multi handle is destroyed. Its status and sizes stay
    // readable afterwards; HttpExecute relies on that.
    LibCurl().multi_remove_handle(multi, FCurl);
    LibCurl().multi_cleanup(multi);
    FCallbacks = nullptr;
    FCode = code;

    // The order matters: a WriteCallback that returned 0 also leaves libcurl with a write error,
    // so our own reasons are tested before its code. The last branch leaves a text set from
    // multi_strerror untouched.
    if (FTooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.Error = TNetError::Failed;
        result.ErrorText = QStringLiteral("Die Antwort des Servers ist größer als %1 und wurde abgebrochen.")
                               .arg(SizeText(FMaxReceive));
    } else if (stalled) {
        result.Error = TNetError::Failed;
        result.ErrorText = QStringLiteral("Die Übertragung stockt (weniger als %1 Bytes je Sekunde während %2 s) "
                                          "und wurde abgebrochen.")
                               .arg(FMinSpeed)
                               .arg(FStallSeconds);
    } else if (FStopped) {
        result.Error = TNetError::Cancelled;
        result.ErrorText.clear();
    } else if (result.Error == TNetError::None && (!finished || code != CURLE_OK)) {
        result.Error = TNetError::Failed;
        result.ErrorText = FErrorBuffer[0] ? QString::fromUtf8(FErrorBuffer)
                                           : QString::fromUtf8(LibCurl().easy_strerror(code));
    }
    return result;
}

} // namespace kl
