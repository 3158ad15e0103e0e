#pragma once
// Sending one prepared mail message over SMTP with libcurl. Port 465 speaks
// TLS from the start (smtps); any other port uses STARTTLS: required when a
// login is given, so that no password ever crosses the network in the clear,
// else used when the server offers it. The login is AUTH LOGIN.

#include "net/NetTransfer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kl {

struct TSmtpRequest {
    QString Host;
    quint16 Port = 25;
    QString From;            // envelope sender: the bare address
    QStringList Recipients;  // envelope recipients: bare addresses (To, Cc and Bcc)
    QByteArray Message;      // the whole message, headers and body, lines ending in CR LF
    TNetOptions Options;     // UserName and Password: the SMTP login; none when empty
};

// False for an address that holds CR, LF, NUL, "<" or ">": it cannot stand
// in the envelope.
bool IsSafeEnvelopeAddress(const QString& Address);

// OnProgress gets the bytes of the message sent so far and its size. An
// envelope address that is not safe fails before anything is sent; a
// failure the server gave a reply for carries that reply.
TNetResult SmtpSend(const TSmtpRequest& Request, const TNetCallbacks& Callbacks = {});

} // namespace kl
