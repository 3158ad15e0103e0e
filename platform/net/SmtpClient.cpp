/*
 * Sends one prepared message as a single libcurl upload in the calling thread. The envelope is
 * checked before the transfer object exists; then the URL, TLS, login, sender and recipients are
 * set, and a read callback hands out the message while the transfer performs. That callback's byte
 * counter is shared with the progress callback, which is how the caller gets to see sent bytes.
 * After a failure, a refusal from the server replaces the transfer's own error text.
 */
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
    // Each call goes on where the last one stopped, and 0 tells libcurl that the data has ended. A
    // message of 40000 bytes read through a 16384 byte buffer gives 16384, 16384, 7232 and then 0.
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

// A failure the server gave a reply for: that reply, which says what it
// refused (libcurl's own text would only say "Weird server reply").
QString ServerRefusal(const TCurlTransfer& Transfer)
{
    const int code = Transfer.LastServerReplyCode();
    // SMTP refusals start at 400 (4yz for now, 5yz for good). Below that the result is empty and
    // the caller keeps the transfer's own text.
    if (code < 400)
        return {};
    return QStringLiteral("Der E-Mailserver meldet: ") + QString::fromUtf8(Transfer.LastServerReply());
}

} // namespace

bool IsSafeEnvelopeAddress(const QString& Address)
{
    for (const QChar c : Address)
        if (c == u'\r' || c == u'\n' || c == QChar(0) || c == u'<' || c == u'>')
            return false;
    return true;
}

TNetResult SmtpSend(const TSmtpRequest& Request, const TNetCallbacks& Callbacks)
{
    // An address goes into the command line of MAIL FROM or RCPT TO as it
    // is: a line break in it would add commands of its own.
    QStringList envelope = Request.Recipients;
    // The sender has to pass the same check as the recipients.
    envelope.prepend(Request.From);
    for (const QString& a : envelope)
        if (!IsSafeEnvelopeAddress(a))
            return {TNetError::Failed, QStringLiteral("Die E-Mailadresse enthält unzulässige Zeichen "
                                                      "(Zeilenumbruch, Nullzeichen, \"<\" oder \">\").")};
    TCurlTransfer transfer;
    CURL* curl = transfer.Handle();
    const bool implicitTls = Request.Port == 465;
    const QString url = (implicitTls ? QStringLiteral("smtps://") : QStringLiteral("smtp://")) + Request.Host +
                        QLatin1Char(':') + QString::number(Request.Port);
    transfer.ApplyOptions(Request.Options, implicitTls ? "smtps" : "smtp");
    // The temporary string may go after this call, since libcurl copies string options.
    LibCurl().easy_setopt(curl, CURLOPT_URL, url.toUtf8().constData());
    const bool login = !Request.Options.UserName.isEmpty();
    LibCurl().easy_setopt(curl, CURLOPT_USE_SSL, long(login ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (login)
        LibCurl().easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");

    const QByteArray from = AngleAddress(Request.From);
    LibCurl().easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_slist* recipients = nullptr;
    for (const QString& r : Request.Recipients)
        recipients = LibCurl().slist_append(recipients, AngleAddress(r).constData());
    // libcurl copies the strings appended to the list but not the list itself, which therefore has
    // to stay until Perform has returned.
    LibCurl().easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);

    // libcurl holds only the address of upload, and upload only that of the message, so both must
    // outlive Perform.
    TUpload upload;
    upload.Data = &Request.Message;
    LibCurl().easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    LibCurl().easy_setopt(curl, CURLOPT_READFUNCTION, &ReadCallback);
    LibCurl().easy_setopt(curl, CURLOPT_READDATA, &upload);
    LibCurl().easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(Request.Message.size()));

    TNetCallbacks callbacks;
    // The transfer's own counts are of received data, so they are ignored here in favour of the
    // upload counter.
    if (Callbacks.OnProgress)
        callbacks.OnProgress = [&](qint64, qint64) {
            return Callbacks.OnProgress(upload.Sent, Request.Message.size());
        };
    TNetResult result = transfer.Perform(callbacks);
    LibCurl().slist_free_all(recipients);
    // A cancelled transfer keeps its result as it is, even if the server's last reply was a
    // refusal.
    if (result.Error == TNetError::Failed) {
        const QString refusal = ServerRefusal(transfer);
        if (!refusal.isEmpty())
            result.ErrorText = refusal;
    }
    return result;
}

} // namespace kl
