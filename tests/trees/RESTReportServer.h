/*
 * Lets a test run REST reads against a real database without an outside server. The constructor
 * opens the listening socket and starts a worker thread, which accepts a connection, picks the
 * answer by the first path segment, replies and closes. The test thread and the worker share the
 * recorded statements and the user status, both guarded by one mutex, and an atomic stop flag. The
 * port and connection string are set before the thread starts and stay unchanged. The destructor
 * has to end the worker before the socket goes.
 */
#pragma once
// A web server of the test on 127.0.0.1 for the trees' reads in REST mode:
// it answers the "report" requests ({"sqlselect":"…"} in the Text64 path
// segment) by running the statement on a database of its own connection
// and sending the rows as the product's server does (numbers as numbers,
// texts Text64-encoded, date-times as "yyyy-mm-dd hh:nn:ss"). It keeps the
// statements it was sent. A "userstatus" request of a user gets UserStatus
// (404 while it is empty). One connection at a time, closed after the reply.
#include "base/dzCrypt.h" // Text64ToStr, StrToText64

#include "ado/ADODB.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace kl::test {

class RESTReportServer {
public:
    explicit RESTReportServer(const QString& ConnectionString) : FConnectionString(ConnectionString)
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        // sin_port stays 0, so the system picks a free port; getsockname reads it back for
        // BaseURL.
        sockaddr_in A{};
        A.sin_family = AF_INET;
        A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t Len = sizeof A;
        ::bind(FListen, reinterpret_cast<sockaddr*>(&A), sizeof A);
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&A), &Len);
        FPort = ntohs(A.sin_port);
        ::listen(FListen, 8);
        // Started last, when the socket is already listening: a client that connects before the
        // worker accepts waits in the backlog.
        FThread = std::thread([this] { Run(); });
    }
    ~RESTReportServer()
    {
        // The order matters: set the flag, wait for the worker, then close. Closing first would
        // leave the worker polling a descriptor that is closed or already reused.
        FStop = true;
        FThread.join();
        ::close(FListen);
    }
    RESTReportServer(const RESTReportServer&) = delete;
    RESTReportServer& operator=(const RESTReportServer&) = delete;

    QString BaseURL() const { return QStringLiteral("http://127.0.0.1:%1/").arg(FPort); }
    // The statements of the report requests, in order.
    QStringList Statements() const
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        return FStatements;
    }
    void SetUserStatus(const QByteArray& JSON)
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        FUserStatus = JSON;
    }
    void ClearStatements()
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        FStatements.clear();
    }

private:
    // Waits in slices of 50 ms so that a stop is noticed soon even when nothing arrives. A hang-up
    // also counts as readable; the following recv then reports it. False means stop or a failed
    // poll, and ends the loop in Run.
    bool Readable(int S) const
    {
        while (!FStop) {
            pollfd P{S, POLLIN, 0};
            const int R = ::poll(&P, 1, 50);
            if (R > 0)
                return true;
            if (R < 0)
                return false;
        }
        return false;
    }
    void Run()
    {
        // A Qt SQL connection belongs to the thread that opened it.
        auto Conn = std::make_unique<TADOConnection>();
        Conn->SetConnectionString(FConnectionString);
        Conn->Open();
        while (Readable(FListen)) {
            const int C = ::accept(FListen, nullptr, nullptr);
            if (C < 0)
                continue;
            Serve(C, *Conn);
            ::close(C);
        }
    }
    void Serve(int S, TADOConnection& Conn)
    {
        QByteArray Data;
        char Buf[8192];
        // Reads up to the blank line that ends the headers. Only the request line is used
        // afterwards.
        while (!Data.contains("\r\n\r\n") && Readable(S)) {
            const ssize_t N = ::recv(S, Buf, sizeof Buf, 0);
            if (N <= 0)
                return;
            Data.append(Buf, N);
        }
        // "GET /report/abc HTTP/1.1" gives the path "/report/abc", which splits into "", "report"
        // and "abc". Hence index 1 is the resource and index 2 the segment; value() yields an
        // empty array where a part is missing.
        const QList<QByteArray> First = Data.left(Data.indexOf("\r\n")).split(' ');
        const QList<QByteArray> Parts = First.value(1).split('/');
        int Status = 200;
        QByteArray Body;
        try {
            if (Parts.value(1) == "userstatus") {
                std::lock_guard<std::mutex> Lock(FMutex);
                Body = FUserStatus.isEmpty() ? QByteArray("Eintrag nicht gefunden") : FUserStatus;
                Status = FUserStatus.isEmpty() ? 404 : 200;
            } else if (Parts.value(1) == "report") {
                Body = Report(QString::fromUtf8(Parts.value(2)), Conn);
            } else {
                Status = 404;
                Body = "unbekannte Ressource";
            }
        } catch (const Exception& E) {
            Status = 500;
            Body = E.Message().toUtf8();
        }
        const QByteArray Out = "HTTP/1.1 " + QByteArray::number(Status) + " X\r\nContent-Length: "
                               + QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body;
        // send may take only part of the data, so it is repeated from where it stopped.
        // MSG_NOSIGNAL turns a client that has gone into an error return instead of a SIGPIPE that
        // would end the test process.
        for (qsizetype Sent = 0; Sent < Out.size();) {
            const ssize_t N = ::send(S, Out.constData() + Sent, size_t(Out.size() - Sent), MSG_NOSIGNAL);
            if (N <= 0)
                return;
            Sent += N;
        }
    }
    // The rows of the statement in the Text64 segment.
    QByteArray Report(const QString& Segment, TADOConnection& Conn)
    {
        const QString Text = Text64ToStr(Segment);
        const QString SQL = QJsonDocument::fromJson(Text.toUtf8()).object().value(QStringLiteral("sqlselect")).toString();
        {
            // Recorded before it runs, so a statement that fails is listed too. The lock covers
            // just the append, leaving Statements() free to answer during the query.
            std::lock_guard<std::mutex> Lock(FMutex);
            FStatements << SQL;
        }
        TADODataSet DS;
        DS.SetConnection(&Conn);
        DS.SetCommandText(SQL);
        DS.Open();
        QJsonArray Rows;
        for (DS.First(); !DS.Eof(); DS.Next())
            Rows.append(Row(DS));
        return QJsonDocument(Rows).toJson(QJsonDocument::Compact);
    }
    // A null field is sent as JSON null under its name, so each row has the same keys. Booleans go
    // through AsInteger like the whole numbers and arrive as numbers, not as true or false.
    static QJsonObject Row(TDataSet& DS)
    {
        QJsonObject O;
        for (int I = 0; I < DS.FieldCount(); ++I) {
            TField* F = DS.Fields(I);
            switch (F->DataType()) {
            case ftSmallint: case ftInteger: case ftWord: case ftBoolean: case ftAutoInc: case ftLargeint:
                O.insert(F->FieldName(), F->IsNull() ? QJsonValue() : QJsonValue(double(F->AsInteger())));
                break;
            case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd:
                O.insert(F->FieldName(), F->IsNull() ? QJsonValue() : QJsonValue(F->AsFloat()));
                break;
            case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
                O.insert(F->FieldName(), F->IsNull() ? QJsonValue()
                                                     : QJsonValue(StrToText64(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), F->AsDateTime()))));
                break;
            default:
                O.insert(F->FieldName(), F->IsNull() ? QJsonValue() : QJsonValue(StrToText64(F->AsString())));
            }
        }
        return O;
    }

    QString FConnectionString;
    int FListen = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    mutable std::mutex FMutex;
    QStringList FStatements;
    QByteArray FUserStatus;
    std::thread FThread;
};

} // namespace kl::test
