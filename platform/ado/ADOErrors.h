#pragma once
// What an error of the database means for its user. The ADO layer throws
// the driver's errors of a known kind (a full, read-only, locked or damaged
// database) as EADOKnownError, whose message is the German sentence of its
// kind; the driver's own words stay in DriverText for the log.

#include "ado/ADODB.h"     // EADOError

#include <QString>

#include <exception>

namespace kl {

enum class TDatabaseErrorKind { Other, Full, ReadOnly, Locked, Malformed };

// The kind from the driver's native code (SQLite's result codes, MariaDB's
// error numbers) and, failing that, from its text.
TDatabaseErrorKind DatabaseErrorKind(const QString& NativeCode, const QString& DriverText);
// The German sentence of a known kind; empty for Other.
QString DatabaseErrorKindText(TDatabaseErrorKind Kind);

class EADOKnownError : public EADOError {
public:
    EADOKnownError(TDatabaseErrorKind Kind, const QString& DriverText, const QString& NativeCode);
    TDatabaseErrorKind Kind() const { return FKind; }
    const QString& DriverText() const { return FDriverText; }
    // True once the user has been told of it (a question answered
    // "Abbrechen"): the routines that show errors show it no more.
    bool Reported = false;
private:
    TDatabaseErrorKind FKind;
    QString FDriverText;
};

// The driver's error as thrown: EADOKnownError for a known kind, else EADOError.
[[noreturn]] void ThrowADOError(const QString& DriverText, const QString& NativeCode);

// The kind of any error (Other for all but EADOKnownError).
TDatabaseErrorKind ErrorKindOf(const std::exception& E);
// The driver's words of E (its message where it has no other).
QString DriverTextOf(const std::exception& E);

} // namespace kl
