#pragma once
// ADO connection strings: reading their keys, and the Qt driver settings
// that TADOConnection makes of one.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace kl {

// "Key=Value;..." with keys compared case-insensitively; a value may be
// quoted with double quotes ("" inside) or braces (}} inside). Keys and
// unquoted values are trimmed.
QList<QPair<QString, QString>> ParseConnectionString(const QString& S);
// The value of the first of Keys that the string has; empty when none.
QString ConnectionStringValue(const QString& S, const QStringList& Keys);

// What a QSqlDatabase is set up with.
struct TADOConnectionTarget {
    QString Driver;          // "QSQLITE", "QMYSQL" or "QODBC"
    QString DatabaseName;    // file, database, or the ODBC connection text
    QString HostName;
    int Port = -1;
    QString UserName;
    QString Password;        // handed to the driver as a setting
    QString ConnectOptions;
    // MariaDB/MySQL: how long a statement waits for another connection's
    // row lock (the session's innodb_lock_wait_timeout), about as long as
    // SQLite waits for another program's lock on its file; 0 leaves the
    // server's.
    int LockWaitSeconds = 0;
};

// Maps an ADO connection string (Provider from the string, else the given
// one). Password, when not empty, wins over the string's. Throws EADOError
// with a German text for kinds of database that are not available here
// (Jet, Oracle, SQL Server with Windows authentication), and for a text that
// is no list of "key=value" or holds a NUL.
TADOConnectionTarget MapConnectionString(const QString& ConnectionString, const QString& Provider,
                                         const QString& Password, int ConnectionTimeout,
                                         int CommandTimeout);

} // namespace kl
