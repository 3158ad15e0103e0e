#pragma once
// The database maintenance of KLAdmin that works on the main connection
// without a window: the final removal of soft-deleted rows, the table
// status counts, the structure log and the server address.

#include "rtl/DateUtils.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kl {

// The built-in project type that the clean-up always keeps.
extern const char* const BuiltInProjectTypeNr;

// The statements of the clean-up, in the order they run. Rows of the
// built-in G1 client, project and user never count as the deleted parent
// of another row.
QStringList CleanupStatements();

// The instant before which a soft-deleted row may be removed: while live
// synchronisation accounts exist, a client that has not synchronised since
// a deletion would never learn of it. Mark 0 with true: no account, every
// deleted row may go. False: an account has never synchronised, so no row
// that carries a change time may go.
bool CleanupSyncMark(TDateTime& Mark);

// Removes the soft-deleted rows in one transaction. A failing statement
// rolls everything back; Error then names it and its database error. Rows:
// the rows removed.
bool CleanupDeletedRecords(int& Rows, QString& Error);

// One row of the page "Datenbankstatus"; Counted false when the counts
// could not be read (the numbers are then empty).
struct TDatabaseStatusRow {
    QString Caption;
    QString Live;
    QString Deleted;
    bool Counted = false;
};
// The table rows of the status page. Counting stops at the first table
// that cannot be read; that row comes without numbers. A failed count of
// the first seven rows shows its database error, a later one nothing.
std::vector<TDatabaseStatusRow> DatabaseStatus();

// The text of the structure log, from table patchlog.
QString StructureLogText();

// A whole number from 0 to ProgramPatchLevel in Text; -1 for anything else.
int PatchlevelFromText(const QString& Text);

// Stores the server address for the availability check (trimmed; empty
// stores null). False when the write failed.
bool StoreServerIP(const QString& Address);

// The program block of a planned update sent to the running programs: the
// parameter "%d-%d;%d-%d" (hour and minute of start and end) and the end
// instant, on the next day when the end lies before the start. False when a
// text is no time.
struct TUpdateBlock {
    QString Parameter;
    TDateTime ValidTill = 0;
};
bool UpdateBlockFor(const QString& StartText, const QString& EndText, TDateTime Today, TUpdateBlock& Block);

} // namespace kl
