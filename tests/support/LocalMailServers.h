/*
 * Each server runs a blocking loop in its own thread: it listens on a free port, takes a
 * connection, hands it to the virtual Serve() of the protocol and closes it when that returns.
 * Serve() reads with ReadLine(), answers with Write() and may turn the same socket to TLS with
 * StartTls(). What a session leaves behind, such as commands, messages or files, is shared with
 * the test's thread under FMutex, and the getters return copies. The public switches are read
 * without that lock, so a test sets them before Start().
 */
#pragma once
// SMTP, POP3 and FTP servers of the tests on 127.0.0.1.
#include "support/TestCertificate.h"

#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

#include <atomic>
#include <memory>

namespace kl::test {

// Hands out QSslSocket objects instead of plain QTcpSocket ones. They carry plain text until
// startServerEncryption() is called, so one socket can serve both halves of a session. The
// downcasts of nextPendingConnection() in this header rely on this override.
class SslTcpServer : public QTcpServer {
protected:
    void incomingConnection(qintptr Descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(Descriptor);
        // Without this call nextPendingConnection() would have nothing to return, as the override
        // replaces the default that queues the socket.
        addPendingConnection(socket);
    }
};

// A server of one text protocol: one session at a time, in a thread of its
// own, with blocking socket calls; a session may switch to TLS with the
// certificate above.
class LocalLineServer : public QThread {
public:
    // A derived class must call Stop() in its own destructor too: the thread calls the virtual
    // Serve() and uses the fields of the derived class, which are gone by the time this destructor
    // runs. The second call finds the thread finished and returns at once.
    ~LocalLineServer() override { Stop(); }
    quint16 Start()
    {
        start();
        // Blocks until run() has stored the port, so the value returned is the one being listened
        // on. FReady is released once per run, so a second Start() on a running server would wait
        // forever.
        FReady.acquire();
        return FPort;
    }
    QList<QByteArray> Commands() const { QMutexLocker l(&FMutex); return FCommands; }
    // Prefix has to be in upper case, since only the recorded command is converted: "MAIL" finds
    // "mail from:<a@b>", but "mail" finds nothing.
    bool HasCommand(const QByteArray& Prefix) const
    {
        for (const QByteArray& c : Commands())
            if (c.toUpper().startsWith(Prefix))
                return true;
        return false;
    }
    bool SawTls() const { return FTls; }

protected:
    void Stop()
    {
        FStop = true;
        // The thread sees FStop between two waits, so this takes about 50 ms while idle and up to
        // one socket timeout during a session.
        wait();
    }
    virtual void Serve(QSslSocket& S) = 0;

    void run() override
    {
        // Created here and not as a field, so that the server and its sockets belong to the thread
        // that uses them.
        SslTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        // The port must be stored before the release below, which lets Start() read it.
        FPort = server.serverPort();
        FReady.release();
        while (!FStop) {
            // The short timeout is what lets the loop look at FStop again when no client comes.
            if (!server.waitForNewConnection(50))
                continue;
            auto* socket = static_cast<QSslSocket*>(server.nextPendingConnection());
            Serve(*socket);
            socket->disconnectFromHost();
            // disconnectFromHost() may have finished already, and waiting on an unconnected socket
            // is an error in Qt.
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(1000);
            delete socket;
        }
    }
    // The next line without its line end, recorded as a command.
    bool ReadLine(QSslSocket& S, QByteArray& Line, bool Record = true)
    {
        // Returns false when the server stops, the client closes or 5 seconds pass without data;
        // Serve() then ends the session. A partial line stays in the socket's buffer until the
        // rest arrives.
        while (!S.canReadLine())
            if (FStop || !S.waitForReadyRead(5000))
                return false;
        Line = S.readLine();
        // Accepts a bare line feed as well: "QUIT\r\n" loses two bytes, "QUIT\n" one.
        Line.chop(Line.endsWith("\r\n") ? 2 : 1);
        if (Record) {
            QMutexLocker l(&FMutex);
            FCommands << Line;
        }
        return true;
    }
    void Write(QSslSocket& S, const QByteArray& Text)
    {
        // Adds the last line end only; a reply of several lines brings the inner ones itself.
        S.write(Text + "\r\n");
        S.flush();
        // This thread runs no event loop, so the bytes have to be pushed out by a blocking call.
        S.waitForBytesWritten(5000);
    }
    // The plain reply that invites the client to the handshake has to be written before this call.
    // The certificate must be set before startServerEncryption(), which uses the configuration the
    // socket has at that moment.
    bool StartTls(QSslSocket& S)
    {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(QSslCertificate(SelfSignedCert));
        conf.setPrivateKey(QSslKey(SelfSignedKey, QSsl::Ec));
        S.setSslConfiguration(conf);
        S.startServerEncryption();
        if (!S.waitForEncrypted(5000))
            return false;
        // Set only after a completed handshake and never cleared, so SawTls() covers all sessions
        // so far.
        FTls = true;
        return true;
    }

    std::atomic<bool> FStop{false};
    mutable QMutex FMutex;

private:
    QSemaphore FReady;
    quint16 FPort = 0;
    std::atomic<bool> FTls{false};
    QList<QByteArray> FCommands;
};

// SMTP: keeps the commands, the login and the message it got.
class LocalSmtpServer : public LocalLineServer {
public:
    bool OfferStartTls = false;
    bool OfferAuth = false;
    QByteArray DataReply = "250 2.0.0 queued";

    ~LocalSmtpServer() override { Stop(); }
    QByteArray Data() const { QMutexLocker l(&FMutex); return FData; }
    QByteArray User() const { QMutexLocker l(&FMutex); return FUser; }
    QByteArray Pass() const { QMutexLocker l(&FMutex); return FPass; }

protected:
    void Serve(QSslSocket& S) override
    {
        // Local to the session: a new connection starts in plain text and gets STARTTLS offered
        // again.
        bool tls = false;
        Write(S, "220 test ESMTP");
        QByteArray line;
        while (ReadLine(S, line)) {
            const QByteArray cmd = line.left(4).toUpper();
            if (cmd == "EHLO") {
                QByteArray r = "250-test";
                if (OfferStartTls && !tls)
                    r += "\r\n250-STARTTLS";
                if (OfferAuth)
                    r += "\r\n250-AUTH LOGIN";
                // A hyphen after the code announces another line and a blank marks the last one.
                // As 8BITMIME always comes last, the optional lines above need no special case.
                Write(S, r + "\r\n250 8BITMIME");
            } else if (cmd == "HELO") {
                Write(S, "250 test");
            } else if (line.toUpper() == "STARTTLS" && OfferStartTls) {
                Write(S, "220 2.0.0 ready");
                if (!StartTls(S))
                    return;
                tls = true;
            } else if (line.toUpper().startsWith("AUTH LOGIN") && OfferAuth) {
                // Skips the 11 characters of "AUTH LOGIN " to find a user name sent along with the
                // command. If there is none, it is asked for in a step of its own.
                QByteArray user = line.mid(11).trimmed();
                if (user.isEmpty()) {
                    Write(S, "334 VXNlcm5hbWU6");
                    if (!ReadLine(S, user))
                        return;
                }
                Write(S, "334 UGFzc3dvcmQ6");
                QByteArray pass;
                if (!ReadLine(S, pass))
                    return;
                {
                    QMutexLocker l(&FMutex);
                    // Both arrive in Base64 and are kept decoded. No login is refused; a test
                    // compares User() and Pass() itself.
                    FUser = QByteArray::fromBase64(user);
                    FPass = QByteArray::fromBase64(pass);
                }
                Write(S, "235 2.7.0 accepted");
            } else if (cmd == "MAIL" || cmd == "RCPT" || cmd == "RSET" || cmd == "NOOP") {
                Write(S, "250 OK");
            } else if (cmd == "DATA") {
                Write(S, "354 go on");
                QByteArray data;
                // Message lines are not recorded as commands. A line of a single dot ends the
                // message; a sender doubles a leading dot to protect it, so "..x" is stored as
                // ".x".
                while (ReadLine(S, line, false) && line != ".")
                    data += (line.startsWith('.') ? line.mid(1) : line) + "\r\n";
                {
                    QMutexLocker l(&FMutex);
                    FData = data;
                }
                Write(S, DataReply);
            } else if (cmd == "QUIT") {
                Write(S, "221 bye");
                return;
            } else {
                Write(S, "502 5.5.2 unknown");
            }
        }
    }

private:
    QByteArray FData, FUser, FPass;
};

// POP3 with STLS and USER/PASS, holding two messages for "benutzer"/"geheim".
class LocalPop3Server : public LocalLineServer {
public:
    bool OfferStls = true;
    ~LocalPop3Server() override { Stop(); }

protected:
    void Serve(QSslSocket& S) override
    {
        bool tls = false, user = false, in = false;
        Write(S, "+OK test POP3");
        QByteArray line;
        while (ReadLine(S, line)) {
            const QByteArray cmd = line.left(4).toUpper();
            if (cmd == "CAPA") {
                // The line end that Write() adds completes the closing "." of the multi-line
                // reply. STLS is no longer listed once the session is encrypted.
                Write(S, QByteArray("+OK\r\n") + (OfferStls && !tls ? "STLS\r\n" : "") + "USER\r\n.");
            } else if (cmd == "STLS" && OfferStls && !tls) {
                Write(S, "+OK go");
                if (!StartTls(S))
                    return;
                tls = true;
            } else if (cmd == "USER") {
                // The reply is the same for a wrong name; it counts only when PASS is checked, so
                // both faults look alike to the client.
                user = line.mid(5) == "benutzer";
                Write(S, "+OK");
            } else if (cmd == "PASS") {
                in = user && line.mid(5) == "geheim";
                Write(S, in ? "+OK in" : "-ERR Anmeldung abgelehnt");
            } else if (cmd == "LIST" && in) {
                Write(S, "+OK 2 messages\r\n1 120\r\n2 300\r\n.");
            } else if (cmd == "QUIT") {
                Write(S, "+OK bye");
                return;
            } else {
                Write(S, "-ERR unknown");
            }
        }
    }
};

// FTP with passive data connections; with OfferTls it takes AUTH TLS (and
// PROT P for TLS data connections), else it refuses AUTH. The first FailStores uploads
// are refused; of the first CutStores only the first CutAt bytes are kept
// (a connection that broke); the files that arrive are kept by their full path.
class LocalFtpServer : public LocalLineServer {
public:
    bool OfferTls = false;
    int FailStores = 0;
    int CutStores = 0;
    qsizetype CutAt = 0;
    ~LocalFtpServer() override { Stop(); }
    QMap<QByteArray, QByteArray> Files() const { QMutexLocker l(&FMutex); return FFiles; }
    int Stores() const { return FStores; }

protected:
    void Serve(QSslSocket& S) override
    {
        QByteArray cwd = "/";
        bool protect = false;
        std::unique_ptr<SslTcpServer> data;
        // Makes a name absolute: in "/" the name "a" becomes "/a", in "/x" it becomes "/x/a", and
        // "/b/c" stays as it is. Files and folders are stored under this form.
        auto full = [&](const QByteArray& Name) {
            return Name.startsWith('/') ? Name : (cwd.endsWith('/') ? cwd : cwd + '/') + Name;
        };
        Write(S, "220 test FTP");
        QByteArray line;
        while (ReadLine(S, line)) {
            const qsizetype blank = line.indexOf(' ');
            const QByteArray cmd = line.left(blank < 0 ? line.size() : blank).toUpper();
            const QByteArray arg = blank < 0 ? QByteArray() : line.mid(blank + 1);
            if (cmd == "AUTH" && OfferTls && (arg.toUpper() == "TLS" || arg.toUpper() == "SSL")) {
                Write(S, "234 go on");
                if (!StartTls(S))
                    return;
            } else if (cmd == "PBSZ" && OfferTls) {
                Write(S, "200 PBSZ=0");
            } else if (cmd == "PROT" && OfferTls) {
                // Applies to the data connections that follow; any argument other than P returns
                // them to plain text.
                protect = arg.toUpper() == "P";
                Write(S, "200 ok");
            } else if (cmd == "USER") {
                Write(S, "331 password");
            } else if (cmd == "PASS") {
                Write(S, "230 in");
            } else if (cmd == "PWD") {
                Write(S, "257 \"" + cwd + "\"");
            } else if (cmd == "CWD") {
                const QByteArray d = arg == "/" ? arg : full(arg);
                QMutexLocker l(&FMutex);
                // The root always exists; another folder must have been made by MKD before, in
                // this or an earlier session.
                if (d == "/" || FDirs.contains(d)) {
                    cwd = d;
                    Write(S, "250 ok");
                } else {
                    Write(S, "550 no such folder");
                }
            } else if (cmd == "MKD") {
                QMutexLocker l(&FMutex);
                FDirs.insert(full(arg));
                Write(S, "257 made");
            } else if (cmd == "EPSV" || cmd == "PASV") {
                // Each transfer needs a new passive command, because STOR and APPE drop this
                // listener when they are done. Without one they fall through to the 502 reply.
                data = std::make_unique<SslTcpServer>();
                data->listen(QHostAddress::LocalHost, 0);
                const quint16 p = data->serverPort();
                if (cmd == "EPSV")
                    Write(S, "229 Entering Extended Passive Mode (|||" + QByteArray::number(p) + "|)");
                else
                    Write(S, "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(p / 256) + ',' +
                                 QByteArray::number(p % 256) + ")");
            } else if (cmd == "TYPE" || cmd == "NOOP" || cmd == "MODE") {
                Write(S, "200 ok");
            } else if ((cmd == "STOR" || cmd == "APPE") && data) {
                // Counts refused and cut uploads too. A refused one does not use up a CutStores,
                // as it leaves before that check.
                ++FStores;
                if (FailStores > 0) {
                    --FailStores;
                    data.reset();
                    Write(S, "451 Schreibfehler");
                    continue;
                }
                Write(S, "150 go on");
                QByteArray content;
                if (data->waitForNewConnection(5000)) {
                    auto* d = static_cast<QSslSocket*>(data->nextPendingConnection());
                    if (protect && !StartTls(*d)) {
                        data.reset();
                        Write(S, "425 no TLS");
                        continue;
                    }
                    // FTP marks the end of a file by closing the data connection, so reading goes
                    // on until then or until 5 seconds of silence.
                    while (d->state() == QAbstractSocket::ConnectedState && (d->bytesAvailable() || d->waitForReadyRead(5000)))
                        content += d->readAll();
                    content += d->readAll();
                }
                // Deletes the data socket as well, which is a child of this server; d must not be
                // used after it.
                data.reset();
                const bool cut = CutStores > 0;
                if (cut) {
                    --CutStores;
                    // With CutAt = 4 an upload of "abcdef" leaves "abcd" and gets 426. SIZE then
                    // answers 4, and an APPE of "ef" completes the file.
                    content.truncate(CutAt);
                }
                {
                    QMutexLocker l(&FMutex);
                    QByteArray& f = FFiles[full(arg)];
                    f = cmd == "APPE" ? f + content : content;
                }
                Write(S, cut ? "426 Verbindung abgebrochen" : "226 done");
            } else if (cmd == "SIZE") {
                QMutexLocker l(&FMutex);
                if (FFiles.contains(full(arg)))
                    Write(S, "213 " + QByteArray::number(FFiles.value(full(arg)).size()));
                else
                    Write(S, "550 no such file");
            } else if (cmd == "DELE") {
                QMutexLocker l(&FMutex);
                Write(S, FFiles.remove(full(arg)) ? "250 deleted" : "550 no such file");
            } else if (cmd == "QUIT") {
                Write(S, "221 bye");
                return;
            } else {
                Write(S, "502 not here");
            }
        }
    }

private:
    QSet<QByteArray> FDirs;
    QMap<QByteArray, QByteArray> FFiles;
    std::atomic<int> FStores{0};
};

} // namespace kl::test
