/*
 * Handles database errors around a statement: asks the user to try again, probes for a lock
 * beforehand, and builds the texts for log and user. AskRetryLocked reacts after a failure, while
 * WaitWhileDatabaseLocked probes first through DatabaseTakesWrites. Both put the same question,
 * but only AskRetryLocked obeys the AskOnLock flag, which TAskOnLock objects set for a scope. A
 * refusal there is thrown as an error marked Reported, which AlreadyReported recognises.
 */
#include "base/dzDbErrors.h"

#include "base/dzDb.h"
#include "base/dzDebugLog.h"
#include "base/dzDialogHook.h"
#include "rtl/SysUtils.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace kl {

namespace {

const QString sLockedInstruction = QStringLiteral("Datenbank gesperrt");
const QString sLockedQuestion = QStringLiteral(
    "Ein anderes Programm hält die Datenbank gesperrt, der Vorgang kann gerade nicht ausgeführt werden.\r\n\r\n"
    "Wählen Sie \"Wiederholen\", sobald das andere Programm die Datenbank freigegeben hat, "
    "oder \"Abbrechen\", um den Vorgang aufzugeben.");

bool AskOnLock = false;

// The question itself: true for "Wiederholen".
bool AskLocked()
{
    TTaskDialogRequest R;
    R.Instruction = sLockedInstruction;
    R.Content = sLockedQuestion;
    R.Icon = tiWarning;
    R.CommonButtons = cbRetry | cbCancel;
    return ExecuteTaskDialog(R) == 4;
}

} // namespace

// Scopes nest: each object keeps the value it found, so an inner TAskOnLock(false) silences the
// question until it ends and the outer setting returns.
TAskOnLock::TAskOnLock(bool Ask) : FBefore(AskOnLock)
{
    AskOnLock = Ask;
}

TAskOnLock::~TAskOnLock()
{
    AskOnLock = FBefore;
}

bool AskRetryLocked(const std::exception& E, const TADOConnection* Connection)
{
    const auto* K = dynamic_cast<const EADOKnownError*>(&E);
    if (!AskOnLock || !K || K->Kind() != TDatabaseErrorKind::Locked || K->Reported
        || (Connection && Connection->InTransaction()))
        return false;
    if (AskLocked())
        return true;
    // E is const, so the mark goes on a copy, and the copy is thrown.
    EADOKnownError Told(*K);
    Told.Reported = true;
    throw Told;
}

namespace {

// Whether the rows of Table can be locked within WaitMs (whole seconds, at
// least one) on a MariaDB/MySQL connection.
bool RowsTakeWrites(TADOConnection* Connection, int WaitMs, const QString& Table)
{
    QSqlQuery Q(Connection->Database());
    // The session's own wait comes back after the try.
    const int Before = Q.exec(QStringLiteral("select @@session.innodb_lock_wait_timeout")) && Q.next() ? Q.value(0).toInt() : 0;
    // The server setting counts whole seconds, so WaitMs is rounded up: 2500 becomes 3, and 0
    // becomes 1.
    Q.exec(QStringLiteral("set session innodb_lock_wait_timeout = %1").arg(std::max(1, (WaitMs + 999) / 1000)));
    bool Free = Q.exec(QStringLiteral("start transaction"));
    if (Free) {
        Free = Q.exec(QStringLiteral("select * from ") + Table + QStringLiteral(" for update"));
        // An error other than a lock, such as an unknown table, counts as free: trying again would
        // not cure it.
        if (!Free)
            Free = DatabaseErrorKind(Q.lastError().nativeErrorCode(), Q.lastError().databaseText()) != TDatabaseErrorKind::Locked;
        Q.exec(QStringLiteral("rollback"));
    }
    if (Before > 0)
        Q.exec(QStringLiteral("set session innodb_lock_wait_timeout = %1").arg(Before));
    return Free;
}

} // namespace

bool DatabaseTakesWrites(TADOConnection* Connection, int WaitMs, const QString& Table)
{
    // Inside a transaction the try would do harm: on MySQL "start transaction" commits the one
    // already open.
    if (!Connection || !Connection->Connected() || Connection->InTransaction())
        return true;
    if (Connection->DriverName() == QLatin1String("QMYSQL"))
        return Table.isEmpty() || RowsTakeWrites(Connection, WaitMs, Table);
    if (Connection->DriverName() != QLatin1String("QSQLITE"))
        return true;
    QSqlQuery Q(Connection->Database());
    // The connection's own wait comes back after the try.
    const int Before = Q.exec(QStringLiteral("pragma busy_timeout")) && Q.next() ? Q.value(0).toInt() : 0;
    Q.exec(QStringLiteral("pragma busy_timeout = %1").arg(WaitMs));
    // "immediate" takes the write lock at once, where a plain begin would put it off until the
    // first write; nothing is changed before the rollback.
    bool Free = Q.exec(QStringLiteral("begin immediate"));
    if (Free)
        Q.exec(QStringLiteral("rollback"));
    else
        Free = DatabaseErrorKind(Q.lastError().nativeErrorCode(), Q.lastError().databaseText()) != TDatabaseErrorKind::Locked;
    Q.exec(QStringLiteral("pragma busy_timeout = %1").arg(Before));
    return Free;
}

bool WaitWhileDatabaseLocked(TADOConnection* Connection, int WaitMs, const QString& Table)
{
    // Each try waits up to WaitMs by itself while the lock lasts. No lock is kept afterwards, so
    // the caller's own statement can still meet a new one.
    while (!DatabaseTakesWrites(Connection, WaitMs, Table))
        if (!AskLocked())
            return false;
    return true;
}

bool AlreadyReported(const std::exception& E)
{
    const auto* K = dynamic_cast<const EADOKnownError*>(&E);
    return K && K->Reported;
}

void LogDatabaseError(const std::exception& E, const QString& SQL)
{
    const QString Text = QStringLiteral("Datenbankfehler: ") + DriverTextOf(E) + QStringLiteral(" | KOMMANDO: ")
        + FormatSQL(SQL, false);
    qWarning().noquote() << Text;
    WriteLogEntry(Text);
}

QString DatabaseErrorContent(const std::exception& E, const QString& SQL)
{
    if (ErrorKindOf(E) != TDatabaseErrorKind::Other)
        return ExceptionText(E);
    return QStringLiteral("FEHLER: ") + ExceptionText(E) + QStringLiteral("\r\n\r\nKOMMANDO: ") + FormatSQL(SQL, true);
}

} // namespace kl
