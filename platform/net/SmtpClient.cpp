#include "net/SmtpClient.h"

#include "net/CurlTransfer.h"

#include <cstring>

namespace kl {

namespace {

struct TUpload {
    const QByteArray* Data = nullptr;
    qint64 Sent = 0;
};

size_t ReadCallback(char* Buffer, size_t Size, size_t Count, void* Self)
{
    auto* u = static_cast<TUpload*>(Self);
    const qint64 left = u->Data->size() - u->Sent;
    const qint64 n = qMin<qint64>(left, qint64(Size * Count));
    if (n > 0) {
        std::memcpy(Buffer, u->Data->constData() + u->Sent, size_t(n));
        u->Sent += n;
    }
    return size_t(n);
}

QByteArray AngleAddress(const QString& Address)
{
    return '<' + Address.trimmed().toUtf8() + '>';
}

} // namespace

TNetResult SmtpSend(const TSmtpRequest& Request, const TNetCallbacks& Callbacks)
{
    TCurlTransfer transfer;
    CURL* curl = transfer.Handle();
    const bool implicitTls = Request.Port == 465;
    const QString url = (implicitTls ? QStringLiteral("smtps://") : QStringLiteral("smtp://")) + Request.Host +
                        QLatin1Char(':') + QString::number(Request.Port);
    transfer.ApplyOptions(Request.Options, implicitTls ? "smtps" : "smtp");
    curl_easy_setopt(curl, CURLOPT_URL, url.toUtf8().constData());
    const bool login = !Request.Options.UserName.isEmpty();
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(login ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (login)
        curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");

    const QByteArray from = AngleAddress(Request.From);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_slist* recipients = nullptr;
    for (const QString& r : Request.Recipients)
        recipients = curl_slist_append(recipients, AngleAddress(r).constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);

    TUpload upload;
    upload.Data = &Request.Message;
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadCallback);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(Request.Message.size()));

    TNetCallbacks callbacks;
    if (Callbacks.OnProgress)
        callbacks.OnProgress = [&](qint64, qint64) {
            return Callbacks.OnProgress(upload.Sent, Request.Message.size());
        };
    const TNetResult result = transfer.Perform(callbacks);
    curl_slist_free_all(recipients);
    return result;
}

} // namespace kl
