#include "net/CurlTransfer.h"

#include <mutex>

namespace kl {

namespace {

// How long one wait for the network may take before the callbacks run again.
constexpr int WaitStepMs = 50;

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetText(CURL* Curl, CURLoption Option, const QString& Value)
{
    // libcurl copies the text.
    curl_easy_setopt(Curl, Option, Value.toUtf8().constData());
}

} // namespace

TCurlTransfer::TCurlTransfer()
{
    GlobalInit();
    FCurl = curl_easy_init();
    FErrorBuffer[0] = 0;
    curl_easy_setopt(FCurl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(FCurl, CURLOPT_ERRORBUFFER, FErrorBuffer);
    curl_easy_setopt(FCurl, CURLOPT_WRITEFUNCTION, &TCurlTransfer::WriteCallback);
    curl_easy_setopt(FCurl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(FCurl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(FCurl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(FCurl, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(FCurl, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
}

TCurlTransfer::~TCurlTransfer()
{
    curl_easy_cleanup(FCurl);
    curl_slist_free_all(FHeaders);
}

void TCurlTransfer::ApplyOptions(const TNetOptions& Options, const char* Protocols)
{
    curl_easy_setopt(FCurl, CURLOPT_PROTOCOLS_STR, Protocols);
    curl_easy_setopt(FCurl, CURLOPT_REDIR_PROTOCOLS_STR, Protocols);

    switch (Options.Proxy.Mode) {
    case TNetProxyMode::System:
        break;  // libcurl reads the proxy variables of the environment
    case TNetProxyMode::Direct:
        curl_easy_setopt(FCurl, CURLOPT_PROXY, "");
        break;
    case TNetProxyMode::Explicit:
        SetText(FCurl, CURLOPT_PROXY, Options.Proxy.Host);
        if (Options.Proxy.Port != 0)
            curl_easy_setopt(FCurl, CURLOPT_PROXYPORT, long(Options.Proxy.Port));
        if (!Options.Proxy.UserName.isEmpty()) {
            SetText(FCurl, CURLOPT_PROXYUSERNAME, Options.Proxy.UserName);
            SetText(FCurl, CURLOPT_PROXYPASSWORD, Options.Proxy.Password);
        }
        break;
    }

    if (Options.ConnectTimeoutMs > 0)
        curl_easy_setopt(FCurl, CURLOPT_CONNECTTIMEOUT_MS, long(Options.ConnectTimeoutMs));
    if (Options.ReadTimeoutMs > 0) {
        curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_TIME, long((Options.ReadTimeoutMs + 999) / 1000));
    }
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
    FHeaders = curl_slist_append(FHeaders, Line.constData());
    curl_easy_setopt(FCurl, CURLOPT_HTTPHEADER, FHeaders);
}

qint64 TCurlTransfer::AnnouncedSize() const
{
    curl_off_t size = -1;
    if (curl_easy_getinfo(FCurl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK)
        return -1;
    return qint64(size);
}

size_t TCurlTransfer::WriteCallback(char* Data, size_t Size, size_t Count, void* Self)
{
    auto* t = static_cast<TCurlTransfer*>(Self);
    const size_t n = Size * Count;
    if (!t->FDataStarted) {
        t->FDataStarted = true;
        if (t->OnFirstData && !t->OnFirstData()) {
            t->FStopped = true;
            return 0;  // any count other than n ends the transfer
        }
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
    FErrorBuffer[0] = 0;

    TNetResult result;
    CURLM* multi = curl_multi_init();
    curl_multi_add_handle(multi, FCurl);
    CURLcode code = CURLE_OK;
    bool finished = false;
    for (;;) {
        int running = 0;
        const CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            result.Error = TNetError::Failed;
            result.ErrorText = QString::fromUtf8(curl_multi_strerror(mc));
            break;
        }
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) {
                    code = msg->data.result;
                    finished = true;
                }
            }
            break;
        }
        if (Callbacks.OnProgress && !Callbacks.OnProgress(FReceivedCount, AnnouncedSize())) {
            FStopped = true;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, WaitStepMs, nullptr);
    }
    curl_multi_remove_handle(multi, FCurl);
    curl_multi_cleanup(multi);
    FCallbacks = nullptr;

    if (FStopped) {
        result.Error = TNetError::Cancelled;
        result.ErrorText.clear();
    } else if (result.Error == TNetError::None && (!finished || code != CURLE_OK)) {
        result.Error = TNetError::Failed;
        result.ErrorText = FErrorBuffer[0] ? QString::fromUtf8(FErrorBuffer)
                                           : QString::fromUtf8(curl_easy_strerror(code));
    }
    return result;
}

} // namespace kl
