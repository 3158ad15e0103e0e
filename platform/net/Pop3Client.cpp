/*
 * Logs in to a POP3 server through the shared libcurl transfer, fetches the message listing in the
 * calling thread and counts its lines.
 */
#include "net/Pop3Client.h"

#include "net/CurlTransfer.h"

#include <QList>

namespace kl {

TPop3Result Pop3CountMessages(const QString& Host, quint16 Port, const TNetOptions& Options,
                              const TNetCallbacks& Callbacks)
{
    TCurlTransfer transfer;
    CURL* curl = transfer.Handle();
    const bool implicitTls = Port == 995;
    const QString url = (implicitTls ? QStringLiteral("pop3s://") : QStringLiteral("pop3://")) + Host +
                        QLatin1Char(':') + QString::number(Port) + QLatin1Char('/');
    transfer.ApplyOptions(Options, implicitTls ? "pop3s" : "pop3");
    LibCurl().easy_setopt(curl, CURLOPT_URL, url.toUtf8().constData());
    LibCurl().easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));

    // Only OnProgress is passed on: with an OnData set, the listing would go there and not be
    // collected for the count below.
    TNetCallbacks callbacks;
    callbacks.OnProgress = Callbacks.OnProgress;
    TPop3Result result;
    static_cast<TNetResult&>(result) = transfer.Perform(callbacks);
    // A failed or cancelled transfer leaves the count at 0, so Ok() tells that apart from an empty
    // mailbox. "1 320\r\n2 1500\r\n" splits into three pieces, the last one empty, and counts 2.
    if (result.Ok()) {
        // The LIST answer: one line "number size" per message.
        for (const QByteArray& line : transfer.Received().split('\n'))
            if (!line.trimmed().isEmpty())
                ++result.MessageCount;
    }
    return result;
}

} // namespace kl
