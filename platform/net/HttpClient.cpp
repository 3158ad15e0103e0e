/*
 * Turns a THttpRequest into libcurl options, runs it through TCurlTransfer and returns status,
 * announced length and body together. OnResponse is called from within the transfer at the first
 * data block, or after it when a successful answer brought no data.
 */
#include "net/HttpClient.h"

#include "net/CurlTransfer.h"
#include "net/ZlibStreamRelay.h"

#include <QUrl>

#include <algorithm>
#include <optional>

namespace kl {

namespace {

constexpr long MaxRedirects = 10;

int ResponseCode(CURL* Curl)
{
    long code = 0;
    LibCurl().easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &code);
    return int(code);
}

} // namespace

THttpResponse HttpExecute(const THttpRequest& Request, const THttpCallbacks& Callbacks)
{
    // Declared first so that its threads end after libcurl closed its ends.
    std::optional<TZlibStreamRelays> relays;
    TCurlTransfer t;
    CURL* curl = t.Handle();
    if (Request.StreamCompressionLevel > 0) {
        relays.emplace(std::min(Request.StreamCompressionLevel, 9), Request.Options.ConnectTimeoutMs);
        relays->Install(curl);
    }
    t.ApplyOptions(Request.Options, Request.HttpsOnly ? "https" : "http,https");
    // Blanks and non-ASCII characters of the address are percent-encoded.
    LibCurl().easy_setopt(curl, CURLOPT_URL, QUrl(Request.Url, QUrl::TolerantMode).toEncoded().constData());
    LibCurl().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // 50 becomes 10 and -1 becomes 0; libcurl itself would take -1 as no limit.
    LibCurl().easy_setopt(curl, CURLOPT_MAXREDIRS, long(std::clamp(Request.MaxRedirects, 0, int(MaxRedirects))));
    if (!Request.Options.UserName.isEmpty())
        LibCurl().easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
    if (!Request.Options.Proxy.UserName.isEmpty())
        LibCurl().easy_setopt(curl, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
    if (Request.Method == THttpMethod::Post) {
        // The size has to be set before COPYPOSTFIELDS, which otherwise copies up to the first
        // zero byte.
        LibCurl().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(Request.Body.size()));
        LibCurl().easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, Request.Body.constData());
        t.AddHeader("Content-Type: " + Request.ContentType);
    }
    // A custom method is kept across redirects, so their targets get a DELETE as well.
    if (Request.Method == THttpMethod::Delete)
        LibCurl().easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
    // The empty string offers every encoding libcurl was built with. Received bytes and their
    // limit then count decoded data, while the announced length is that of the encoded body.
    if (Request.AcceptCompressed)
        LibCurl().easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (Request.NoCache) {
        t.AddHeader("Cache-Control: no-cache");
        t.AddHeader("Pragma: no-cache");
    }

    THttpResponse response;
    bool reported = false;
    auto report = [&]() {
        reported = true;
        response.StatusCode = ResponseCode(curl);
        response.ContentLength = t.AnnouncedSize();
        return !Callbacks.OnResponse || Callbacks.OnResponse(response.StatusCode, response.ContentLength);
    };
    t.OnFirstData = report;

    // Assigns the base part alone: report may already have filled in status and length during
    // Perform.
    static_cast<TNetResult&>(response) = t.Perform(Callbacks);
    if (!reported) {
        // An empty body gets its report here, and a refusal still counts as cancelled. A failed
        // transfer keeps the status without calling OnResponse.
        if (response.Ok() && !report())
            response.Error = TNetError::Cancelled;
        else if (!response.Ok())
            response.StatusCode = ResponseCode(curl);
    }
    response.Body = t.Received();
    return response;
}

} // namespace kl
