#pragma once
// A POP3 login over libcurl that counts the waiting messages. A password is
// only sent over TLS: port 995 speaks it from the start (pop3s), any other
// port requires STARTTLS (STLS).

#include "net/NetTransfer.h"

#include <QString>

namespace kl {

struct TPop3Result : TNetResult {
    int MessageCount = 0;
};

// Options.UserName and Options.Password are the login.
TPop3Result Pop3CountMessages(const QString& Host, quint16 Port, const TNetOptions& Options,
                              const TNetCallbacks& Callbacks = {});

} // namespace kl
