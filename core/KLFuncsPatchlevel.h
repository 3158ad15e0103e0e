#pragma once
// The database schema: the patch engine that brings a database step by step
// to the program's patch level, the column type names per dialect, the
// patch log and the probe for DDL rights.

#include <QString>

#include <future>

namespace kl {

class IDZProgress;
class TStringList;

// The schema level this program needs.
constexpr int ProgramPatchLevel = 90;

// The pause in milliseconds that the engine makes where the user is meant to
// see what happens: before step 62, and after a run that changed the level,
// with the closing message shown. Tests that patch set it to 0.
extern int PatchEnginePauseMs;

// True: a new, empty SQLite database gets the objects and rows of the
// program's level at once (core/KLNewDatabase.h) instead of through every
// step. Tests that compare the two ways set it to false.
extern bool NewDatabaseFromSchema;

// Brings the main connection's database to ProgramPatchLevel. Progress may
// be nullptr (a progress window of its own is made then). True when the
// database stands at ProgramPatchLevel when the run ends.
bool UpdateDatabaseStructure(IDZProgress* Progress, bool AskFirst);

// When the database stands above ProgramPatchLevel (a newer program has
// patched it), says so: the program is older than the database. It is used
// all the same. True when it said so.
bool ShowDatabaseNewerThanProgram();

// The highest system.patchlevel; Default when there is no row or it is NULL.
// A failing query (no table system) raises.
int GetDBPatchLevel(int Default);

// True when the login may create tables (and, unless TablesOnly, change
// the columns of table system).
bool HasDDLRights(bool TablesOnly);

// Fills the column type names of dzDb for DBType (-1: CurrentDatabaseType).
void SetSQLTypeNames(int DBType);

// CREATE TABLE statement of table system; calls SetSQLTypeNames(DBType).
QString GetCreateSystemTableSQL(const QString& TablePrefix, int DBType);

// Records Level as the database's level (every system row) with a patchlog
// row from the old to the new level marked successful, so that the next
// structure update repeats every step above it. Only a level from 0 to
// ProgramPatchLevel is taken; false for any other and when the write fails.
bool SetPatchlevel(int Level);

// The step gate: true when step Level has to run. Within a run it stays
// closed after a step that failed, and after Cancel.
bool PatchStepNeeded(IDZProgress*& Progress, int Level);

// True when a successful patchlog row says that the database stood at Level
// or above before: it has been set back since, and the step of Level runs
// again on its own result and on the data written after it. Such a step
// keeps what is there; a database that never reached Level gets the step
// as it always was.
bool PatchLevelReachedBefore(int Level);

// The step bracket: records Level in table system and one patchlog row.
// Success (the AND of the statements the step requires; a statement that
// may fail harmlessly must not count) false keeps the previous level and
// shows the failure, so that the next run repeats the step; the row is
// written either way and Log is cleared.
void FinishPatchStep(int Level, bool Success, TStringList& Log);

// The steps, each behind PatchStepNeeded and closed by FinishPatchStep.
// Lstart is the level the run started at (<= 0: a new database).
void PatchLevels1To46(IDZProgress*& Progress, TStringList& Log, int Lstart);
void PatchLevels50To82(IDZProgress*& Progress, TStringList& Log);
// This project's own levels, from 83 on.
void PatchLevel83(IDZProgress*& Progress, TStringList& Log);
void PatchLevel84(IDZProgress*& Progress, TStringList& Log);
void PatchLevel85(IDZProgress*& Progress, TStringList& Log);
void PatchLevel86(IDZProgress*& Progress, TStringList& Log);
void PatchLevel87(IDZProgress*& Progress, TStringList& Log);
void PatchLevel88(IDZProgress*& Progress, TStringList& Log);
void PatchLevel89(IDZProgress*& Progress, TStringList& Log);
void PatchLevel90(IDZProgress*& Progress, TStringList& Log);

// Commits the step's transaction early, for a step whose last statements
// must run outside one; the step's bracket then has nothing to commit.
void CommitStepTransaction();

// The hash of the built-in administrator's initial password (a setting),
// made on a thread of its own: hashing takes about a tenth of a second,
// which the steps of a new database hide.
std::shared_future<QString> HashInitialAdminPassword();

// The administrator account and the inactive placeholder user, when missing.
// AdminHash, when valid, is the hash of the initial password to store.
void EnsureBuiltInUsers(const std::shared_future<QString>& AdminHash = {});

// Writes one right (an existing one keeps its key); false for an empty RightNr.
bool SetRight(const QString& RightNr, const QString& RightName, int RightsGroup);
// Writes all built-in rights; always true.
bool InsertDefaultRights();

} // namespace kl
