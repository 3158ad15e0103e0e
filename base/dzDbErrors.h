#pragma once
// How the SQL layer puts an error of the database before the user: a full,
// read-only, locked or damaged database by its German sentence alone (see
// ado/ADOErrors.h), the driver's words and the statement going to the log;
// other errors with the statement, as "FEHLER" and "KOMMANDO". A database
// locked by another program first lets the user try again.

#include "ado/ADOErrors.h"

#include <QString>

#include <exception>

namespace kl {

class TADOConnection;

// Outside a transaction (inside one the whole transaction has to be given
// up) and while a routine that shows its errors runs (TAskOnLock), a locked
// database asks the user "Wiederholen" or "Abbrechen": true for
// "Wiederholen"; "Abbrechen" raises the error marked as told. False for any
// other error, and where errors are not shown.
bool AskRetryLocked(const std::exception& E, const TADOConnection* Connection);

// Whether the database takes writes within WaitMs: false only while another
// program holds a write lock, on SQLite on the file, on MariaDB/MySQL on a
// row of Table (without a Table not tried there). Other databases, and a
// connection inside a transaction, are not tried.
bool DatabaseTakesWrites(TADOConnection* Connection, int WaitMs, const QString& Table = QString());
// Asks "Wiederholen" or "Abbrechen" for as long as another program holds
// the database: false when the user gives up.
bool WaitWhileDatabaseLocked(TADOConnection* Connection, int WaitMs, const QString& Table = QString());

// For its lifetime, whether a locked database may ask (a routine that shows
// its errors); the setting before comes back at the end.
class TAskOnLock {
public:
    explicit TAskOnLock(bool Ask);
    ~TAskOnLock();
    TAskOnLock(const TAskOnLock&) = delete;
    TAskOnLock& operator=(const TAskOnLock&) = delete;
private:
    bool FBefore;
};
// True for an error the user has been told of already.
bool AlreadyReported(const std::exception& E);

// The driver's words and the statement of a failed one: to the debug log
// and the program's error output.
void LogDatabaseError(const std::exception& E, const QString& SQL);
// What the user reads of a failed statement.
QString DatabaseErrorContent(const std::exception& E, const QString& SQL);

} // namespace kl
