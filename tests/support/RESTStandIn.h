#pragma once
// A stand-in for the product's web server, for the tests on 127.0.0.1: it
// speaks the client's protocol over a real database (the MariaDB test
// server or an SQLite file) from a thread of its own.
//   - entities: GET <resource>/<key> (404 when the key has no row), POST
//     <resource>/<key> as an upsert by key, DELETE <resource>/<key>, and the
//     list <resource>/* of every row, or <resource>/*/<Text64 of
//     "column=value"> of the rows where that column of the entity has that
//     value;
//   - report/<Text64 of {"sqlselect":…} or {"sqlcommand":…}>, the macros
//     :now, :date and :utcnow replaced by the stand-in's clock; a failing
//     statement gives HTTP 500 with the database's text;
//   - command/<Text64 of {"command":{"commandtype":4,"project_nr":…}}>: the
//     project's totals rebuilt from its live stamps;
//   - system/<all-zero key>: the server's system record (level, database
//     key, REST level, clock, dialect, holder name).
// Switches make it fail the way a real server fails.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace kl::test {

class RESTStandIn {
public:
    struct Options {
        bool Tls = false;          // https with the test certificate
        bool Compressed = false;   // the whole connection one zlib stream per direction
        bool DatesAsText = false;  // date values of report rows as Text64 of their text, not as numbers
    };
    RESTStandIn(const QString& ConnectionString, Options O);
    explicit RESTStandIn(const QString& ConnectionString) : RESTStandIn(ConnectionString, Options()) {}
    ~RESTStandIn();
    RESTStandIn(const RESTStandIn&) = delete;
    RESTStandIn& operator=(const RESTStandIn&) = delete;

    quint16 Port() const { return FPort; }
    // "http://127.0.0.1" or "https://127.0.0.1", without port.
    QString Address() const;

    // --- switches
    std::atomic<int> FailFirst{0};       // the next n requests get HTTP 500
    std::atomic<int> DropReplies{0};     // the next n entity writes are applied, their reply never sent
    std::atomic<int> ClockSkewSeconds{0};
    std::atomic<bool> NoClock{false};    // the system record carries no current time
    std::atomic<int> PatchLevel{-1};     // the system record's level; -1: the database's
    std::atomic<int> APILevel{2};
    std::atomic<bool> DeflateReplies{false};      // a reply body deflated when the request accepts it
    std::atomic<bool> RefuseMissingOnPost{false}; // a POST to a key without row: HTTP 404
    std::atomic<bool> ReportNotJSON{false};       // a report answered with an HTML page
    std::atomic<bool> DropListKey{false};         // list elements without their key member
    void SetFailKey(const QString& Key);             // every request naming this key: HTTP 500
    void SetFailStatement(const QString& Part);      // a select or command containing this text: HTTP 500
    void RequireBasicAuth(const QString& User, const QString& Password);
    void SetHolderName(const QString& Name);
    // The stand-in's clock (UTC, before the skew); the real one when empty.
    void SetClock(std::function<double()> UtcNow);

    // --- what it saw
    struct Seen {
        QByteArray Method, Path, Headers;
        QString Decoded;   // the Text64 segment of report, command and login, decoded
    };
    Seen Last() const;                // the latest request
    int Requests() const { return FRequests; }
    int Writes() const { return FWrites; }
    QStringList Commands() const;     // the decoded command texts
    QStringList Statements() const;   // the sqlselect and sqlcommand texts, macros unreplaced
    QByteArray LastAuthorization() const;
    void ClearSeen();

    class Impl;

private:
    std::unique_ptr<Impl> FImpl;
    quint16 FPort = 0;
    bool FTls = false;
    std::atomic<int> FRequests{0}, FWrites{0};
};

} // namespace kl::test
