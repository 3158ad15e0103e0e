/*
 * Sorts a database driver's error into a few kinds and turns the known ones into an exception that
 * carries a German sentence for the user. ThrowADOError classifies by native code first and by
 * driver text second, then throws EADOKnownError for a known kind and plain EADOError for the
 * rest. Code that catches either can ask ErrorKindOf and DriverTextOf, which look at the runtime
 * type of the exception.
 */
#include "ado/ADOErrors.h"

namespace kl {

TDatabaseErrorKind DatabaseErrorKind(const QString& NativeCode, const QString& DriverText)
{
    bool Numeric = false;
    const int Code = NativeCode.trimmed().toInt(&Numeric);
    // Codes 1 to 999 are read as SQLite's; other numbers go to the server table below. The mask
    // folds an extended code onto its primary one: 517 is 2 * 256 + 5, so 517 & 0xFF is 5 and the
    // kind is Locked.
    if (Numeric && Code > 0 && Code < 1000) {
        // SQLite: the primary result code is the low byte of an extended one.
        switch (Code & 0xFF) {
        case 13: return TDatabaseErrorKind::Full;        // SQLITE_FULL
        case 8: return TDatabaseErrorKind::ReadOnly;     // SQLITE_READONLY
        case 5:                                          // SQLITE_BUSY
        case 6: return TDatabaseErrorKind::Locked;       // SQLITE_LOCKED
        case 11:                                         // SQLITE_CORRUPT
        case 26: return TDatabaseErrorKind::Malformed;   // SQLITE_NOTADB
        default: break;
        }
    } else if (Numeric) {
        switch (Code) {   // MariaDB and MySQL
        case 1021: case 1114: return TDatabaseErrorKind::Full;                 // disk full, table full
        case 1036: case 1290: case 1792: return TDatabaseErrorKind::ReadOnly;  // read-only table, server, transaction
        case 1205: case 1213: return TDatabaseErrorKind::Locked;               // lock wait time-out, deadlock
        case 1034: case 1194: case 1195: return TDatabaseErrorKind::Malformed; // damaged key file or table
        default: break;
        }
    }
    // Reached when the code is empty, not a number or not listed above. The text is lowered first,
    // so the phrases searched for must be written in lower case.
    const QString T = DriverText.toLower();
    if (T.contains(QLatin1String("disk is full")) || T.contains(QLatin1String("no space left")))
        return TDatabaseErrorKind::Full;
    if (T.contains(QLatin1String("readonly database")))
        return TDatabaseErrorKind::ReadOnly;
    if (T.contains(QLatin1String("database is locked")))
        return TDatabaseErrorKind::Locked;
    if (T.contains(QLatin1String("malformed")) || T.contains(QLatin1String("file is not a database")))
        return TDatabaseErrorKind::Malformed;
    return TDatabaseErrorKind::Other;
}

QString DatabaseErrorKindText(TDatabaseErrorKind Kind)
{
    switch (Kind) {
    case TDatabaseErrorKind::Full:
        return QStringLiteral("Die Datenbank konnte nicht schreiben: auf dem Datenträger ist kein Platz mehr frei.");
    case TDatabaseErrorKind::ReadOnly:
        return QStringLiteral("Die Datenbank kann nicht geändert werden: sie ist schreibgeschützt, "
                              "oder ihre Datei oder deren Ordner ist nicht mehr vorhanden.");
    case TDatabaseErrorKind::Locked:
        return QStringLiteral("Die Datenbank wird gerade von einem anderen Programm gesperrt.");
    case TDatabaseErrorKind::Malformed:
        return QStringLiteral("Die Datenbankdatei ist beschädigt.");
    case TDatabaseErrorKind::Other:
        break;
    }
    return {};
}

// The base class receives the German sentence as its message, so the driver's own words are kept
// separately in FDriverText.
EADOKnownError::EADOKnownError(TDatabaseErrorKind Kind, const QString& DriverText, const QString& NativeCode)
    : EADOError(DatabaseErrorKindText(Kind), NativeCode), FKind(Kind), FDriverText(DriverText)
{
}

void ThrowADOError(const QString& DriverText, const QString& NativeCode)
{
    const TDatabaseErrorKind Kind = DatabaseErrorKind(NativeCode, DriverText);
    if (Kind != TDatabaseErrorKind::Other)
        throw EADOKnownError(Kind, DriverText, NativeCode);
    throw EADOError(DriverText, NativeCode);
}

TDatabaseErrorKind ErrorKindOf(const std::exception& E)
{
    // The pointer form of dynamic_cast gives null for another type instead of throwing, so any
    // std::exception may be asked.
    const auto* K = dynamic_cast<const EADOKnownError*>(&E);
    return K ? K->Kind() : TDatabaseErrorKind::Other;
}

QString DriverTextOf(const std::exception& E)
{
    if (const auto* K = dynamic_cast<const EADOKnownError*>(&E))
        return K->DriverText();
    return QString::fromUtf8(E.what());
}

} // namespace kl
