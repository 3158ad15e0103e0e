#pragma once
// FTP over libcurl: one connection per call, TLS (AUTH TLS) with the
// certificate verified. A login with a password needs TLS: a server that
// offers none is refused before the password is sent. Without a password
// (anonymous) TLS is used when the server offers it.

#include "net/NetTransfer.h"

#include <QString>

namespace kl {

struct TFtpServer {
    QString Host;
    quint16 Port = 21;
    bool Passive = true;
    TNetOptions Options;  // UserName and Password: the FTP login ("anonymous" when empty)
};

// Stores LocalFile under RemotePath ("/folder/name"), creating missing
// folders. With Resume the server is asked how much of the file it already
// holds (SIZE) and only the rest is appended; a file it does not know is
// stored whole. OnProgress gets the bytes of the file sent so far and its size.
TNetResult FtpUpload(const TFtpServer& Server, const QString& LocalFile, const QString& RemotePath,
                     bool Resume = false, const TNetCallbacks& Callbacks = {});
TNetResult FtpDelete(const TFtpServer& Server, const QString& RemotePath, const TNetCallbacks& Callbacks = {});
// Logs in and out.
TNetResult FtpCheck(const TFtpServer& Server, const TNetCallbacks& Callbacks = {});

} // namespace kl
