/*
 * Uploads, deletes and checks over FTP, each call with its own TCurlTransfer and so its own login.
 * Prepare sets the options, the URL and the demand for TLS; the calling function adds what its
 * action needs, and Run performs it and puts a clearer text in place when TLS was not to be had.
 * An upload draws on the local file through ReadFile and SeekFile, which share a TFileUpload with
 * the progress callback. The caller's OnData is not passed on.
 */
#include "net/FtpClient.h"

#include "net/CurlTransfer.h"

#include <QFile>
#include <QUrl>

namespace kl {

namespace {

QByteArray FtpUrl(const TFtpServer& Server, const QString& Path)
{
    QString p = Path;
    if (!p.startsWith(u'/'))
        p.prepend(u'/');
    // Each path part percent-encoded, so that no name changes the URL.
    QStringList parts = p.split(u'/');
    // "/a b/c#1.txt" becomes "/a%20b/c%231.txt"; unencoded, the "#" would cut the name off as a
    // fragment. The slashes are put back by the join.
    for (QString& part : parts)
        part = QString::fromLatin1(QUrl::toPercentEncoding(part));
    return "ftp://" + Server.Host.toUtf8() + ':' + QByteArray::number(Server.Port) + parts.join(u'/').toUtf8();
}

void Prepare(TCurlTransfer& T, const TFtpServer& Server, const QByteArray& Url)
{
    CURL* curl = T.Handle();
    T.ApplyOptions(Server.Options, "ftp");
    LibCurl().easy_setopt(curl, CURLOPT_URL, Url.constData());
    // A password never crosses the network in the clear: with one, the
    // server must speak TLS (AUTH TLS); without one TLS is used when offered.
    const bool secret = !Server.Options.Password.isEmpty();
    // With CURLUSESSL_ALL a server without TLS ends the transfer with CURLE_USE_SSL_FAILED, the
    // code Run looks for.
    LibCurl().easy_setopt(curl, CURLOPT_USE_SSL, long(secret ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    // The control connection stays encrypted after the login too.
    LibCurl().easy_setopt(curl, CURLOPT_FTP_SSL_CCC, long(CURLFTPSSL_CCC_NONE));
    // Active mode: "-" lets libcurl tell the server this machine's own address.
    if (!Server.Passive)
        LibCurl().easy_setopt(curl, CURLOPT_FTPPORT, "-");
}

struct TFileUpload {
    QFile* File = nullptr;
    qint64 Sent = 0;
};

size_t ReadFile(char* Buffer, size_t Size, size_t Count, void* Self)
{
    auto* u = static_cast<TFileUpload*>(Self);
    const qint64 n = u->File->read(Buffer, qint64(Size * Count));
    // Cast to size_t, a negative count would be a huge number. A count of 0 tells libcurl that the
    // file has ended.
    if (n < 0)
        return CURL_READFUNC_ABORT;
    u->Sent += n;
    return size_t(n);
}

// libcurl skips what the server already holds by seeking the source.
int SeekFile(void* Self, curl_off_t Offset, int Origin)
{
    auto* u = static_cast<TFileUpload*>(Self);
    if (Origin != SEEK_SET || !u->File->seek(qint64(Offset)))
        return CURL_SEEKFUNC_CANTSEEK;
    // Progress goes on from the skipped part: when the server holds 700 of 1000 bytes, the next
    // report starts at 700, not at 0.
    u->Sent = qint64(Offset);
    return CURL_SEEKFUNC_OK;
}

TNetResult Run(TCurlTransfer& T, const TNetCallbacks& Callbacks)
{
    TNetResult result = T.Perform(Callbacks);
    if (result.Error == TNetError::Failed && T.LastCode() == CURLE_USE_SSL_FAILED)
        result.ErrorText = QStringLiteral("Der FTP-Server bietet keine verschlüsselte Verbindung (TLS) an. Ohne sie "
                                          "wird das Passwort nicht gesendet.");
    return result;
}

} // namespace

TNetResult FtpUpload(const TFtpServer& Server, const QString& LocalFile, const QString& RemotePath, bool Resume,
                     const TNetCallbacks& Callbacks)
{
    QFile file(LocalFile);
    if (!file.open(QIODevice::ReadOnly))
        return {TNetError::Failed, file.errorString()};
    TCurlTransfer transfer;
    Prepare(transfer, Server, FtpUrl(Server, RemotePath));
    CURL* curl = transfer.Handle();
    TFileUpload upload{&file, 0};
    const qint64 size = file.size();
    LibCurl().easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    LibCurl().easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR));
    LibCurl().easy_setopt(curl, CURLOPT_READFUNCTION, &ReadFile);
    LibCurl().easy_setopt(curl, CURLOPT_READDATA, &upload);
    LibCurl().easy_setopt(curl, CURLOPT_SEEKFUNCTION, &SeekFile);
    LibCurl().easy_setopt(curl, CURLOPT_SEEKDATA, &upload);
    LibCurl().easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    // What a broken transfer read from the file is not what the server
    // stored: only the server's own size is a safe place to go on from.
    if (Resume)
        LibCurl().easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, curl_off_t(-1));
    TNetCallbacks callbacks;
    // Perform reports received bytes, which say nothing about an upload, so they are dropped for
    // the file's own figures. The lambda refers to locals and must not outlive this call.
    if (Callbacks.OnProgress)
        callbacks.OnProgress = [&](qint64, qint64) { return Callbacks.OnProgress(upload.Sent, size); };
    return Run(transfer, callbacks);
}

TNetResult FtpDelete(const TFtpServer& Server, const QString& RemotePath, const TNetCallbacks& Callbacks)
{
    TCurlTransfer transfer;
    // The URL names just the root, and NOBODY below keeps libcurl from listing it; the deletion
    // itself is the QUOTE command, sent after the login.
    Prepare(transfer, Server, FtpUrl(Server, QStringLiteral("/")));
    CURL* curl = transfer.Handle();
    QString path = RemotePath;
    // A line break would end the command, and the server would read the rest of the name as
    // another one.
    path.remove(u'\r').remove(u'\n');
    curl_slist* quote = LibCurl().slist_append(nullptr, ("DELE " + path).toUtf8().constData());
    LibCurl().easy_setopt(curl, CURLOPT_QUOTE, quote);
    LibCurl().easy_setopt(curl, CURLOPT_NOBODY, 1L);
    TNetCallbacks callbacks;
    callbacks.OnProgress = Callbacks.OnProgress;
    const TNetResult result = Run(transfer, callbacks);
    // libcurl uses the list without copying it, so it is freed after the transfer.
    LibCurl().slist_free_all(quote);
    return result;
}

TNetResult FtpCheck(const TFtpServer& Server, const TNetCallbacks& Callbacks)
{
    TCurlTransfer transfer;
    Prepare(transfer, Server, FtpUrl(Server, QStringLiteral("/")));
    // No listing is fetched; a refused login still makes the result an error.
    LibCurl().easy_setopt(transfer.Handle(), CURLOPT_NOBODY, 1L);
    TNetCallbacks callbacks;
    callbacks.OnProgress = Callbacks.OnProgress;
    return Run(transfer, callbacks);
}

} // namespace kl
