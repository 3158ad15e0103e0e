#pragma once
// A new SQLite database made at once at the program's patch level: the
// objects and the built-in rows that the patch steps leave in an empty
// database, kept as the resource file core/KLNewDatabase.sql. Making them
// from the file takes a fraction of the time the steps take, because SQLite
// parses its whole schema again for every ALTER TABLE of the steps.
//
// The file holds, one per line:
//   "-- level N"            the patch level the steps reached
//   "-- steps A B ..."      the level of each patch-log row, in order
//   "-- text CONTEXT|TEXT"  each text of a row that the steps translate
//   other "--" lines        comments
//   any other line          one statement: the CREATE statements in the
//                           order of sqlite_master, then the rows as INSERT
//                           statements; a "?guid" outside a quoted text
//                           stands for a new key, "?now" for the local and
//                           "?utc" for the universal time of the creation.
// Tables system, patchlog and users hold no rows there: the run keeps the
// system row it made, writes the patch log and adds the built-in users.

#include <QList>
#include <QString>
#include <QStringList>

namespace kl {

struct TNewDatabaseSchema {
    int Level = 0;
    QList<int> Steps;
    QStringList Texts;       // "context|text"
    QStringList Statements;
};

// Reads the file's text; a line that it cannot read gives Level 0.
TNewDatabaseSchema ParseNewDatabaseSchema(const QString& Text);

// The resource file, read once.
const TNewDatabaseSchema& NewDatabaseSchema();
QString NewDatabaseSchemaText();

// True when the main connection holds a new SQLite database: nothing but
// table system with one row at level 0 and an empty table patchlog, as the
// start of a structure update leaves an empty file.
bool IsEmptySQLiteDatabase();

// True when no text of the schema is translated: the steps would write the
// built-in rows as the file holds them.
bool SchemaTextsUntranslated(const TNewDatabaseSchema& Schema);

// Within the caller's transaction: replaces tables system (keeping its row)
// and patchlog by the schema's objects, in its order, and writes its rows.
// Raises on the first statement that fails.
void CreateNewDatabaseObjects(const TNewDatabaseSchema& Schema);

} // namespace kl
