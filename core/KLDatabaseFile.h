#pragma once
// The local database file before the programs use it: a file of another
// program and a damaged file are refused with a message before anything is
// written into them.
#include <QString>

#include <exception>

namespace kl {

enum class TDatabaseFileState { dfsUsable, dfsForeign, dfsDamaged };

// The SQLite file of the main connection; empty on other databases.
QString MainDatabaseFile();

// True for the errors of a damaged or foreign SQLite file ("database disk
// image is malformed", "file is not a database") on the SQLite main connection.
bool IsDamagedDatabaseError(const std::exception& E);

// True when the header of the SQLite file File counts more pages than the
// file holds (a file cut off by a full disk or an aborted copy).
bool SQLiteFileTruncated(const QString& File);

// The newest backup copy of File in the backup folders the programs use
// (file name <name>_<stamp>.db); empty when there is none.
QString NewestBackupOf(const QString& File);

// The state of the main connection's SQLite file: foreign when it holds
// tables but no table system with a patch level (or is no SQLite file at
// all), damaged when it is cut off or SQLite finds it malformed. Always
// usable on other databases. Reads only.
TDatabaseFileState CheckMainDatabaseFile();

// The messages of the two refusals.
QString ForeignDatabaseMessage(const QString& File);
QString DamagedDatabaseMessage(const QString& File);

// Shows the message of a damaged database file (the main connection's).
void ShowDamagedDatabase();

// Checks the main database file and shows the refusal; true when the file
// can be used.
bool AcceptMainDatabaseFile();

} // namespace kl
