#pragma once
// HTTP and HTTPS requests over libcurl: GET, POST and DELETE, redirects followed
// (to http and https only), the answer's status reported as it is; an error
// status is no transport error.

#include "net/NetTransfer.h"

#include <QByteArray>
#include <QString>

namespace kl {

enum class THttpMethod { Get, Post, Delete };

struct THttpRequest {
    THttpMethod Method = THttpMethod::Get;
    QString Url;
    QByteArray Body;                                            // POST
    QByteArray ContentType = "application/x-www-form-urlencoded";  // POST
    bool NoCache = false;  // caches on the way (proxies) are asked for a fresh copy
    // Offers the encodings libcurl can decode (gzip, deflate …) and hands
    // back the decoded body.
    bool AcceptCompressed = false;
    // 1..9: every connection of the request carries one zlib stream per
    // direction at this level, below the HTTP text (and below TLS); the
    // server must speak the same. 0 (or less): plain connections.
    int StreamCompressionLevel = 0;
    // Redirects followed at most (0: none); past them the transfer fails.
    int MaxRedirects = 10;
    // Only https, for the request and every redirect.
    bool HttpsOnly = false;
    TNetOptions Options;
};

struct THttpCallbacks : TNetCallbacks {
    // Once the final answer's status is known, before its first data block
    // (for an answer without body: when the transfer has ended). Returning
    // false stops the transfer.
    std::function<bool(int StatusCode, qint64 ContentLength)> OnResponse;
};

struct THttpResponse : TNetResult {
    int StatusCode = 0;         // of the final answer; 0 when none came
    qint64 ContentLength = -1;  // as the server announced it; -1 when it did not
    QByteArray Body;            // unless OnData took the data
};

THttpResponse HttpExecute(const THttpRequest& Request, const THttpCallbacks& Callbacks = {});

} // namespace kl
