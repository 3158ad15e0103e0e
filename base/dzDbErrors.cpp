#include "base/dzDbErrors.h"

#include "base/dzDb.h"
#include "base/dzDebugLog.h"
#include "base/dzDialogHook.h"
#include "rtl/SysUtils.h"

#include <QDebug>

namespace kl {

namespace {

const QString sLockedInstruction = QStringLiteral("Datenbank gesperrt");
const QString sLockedQuestion = QStringLiteral(
    "Ein anderes Programm hält die Datenbank gesperrt, der Vorgang kann gerade nicht ausgeführt werden.\r\n\r\n"
    "Wählen Sie \"Wiederholen\", sobald das andere Programm die Datenbank freigegeben hat, "
    "oder \"Abbrechen\", um den Vorgang aufzugeben.");

bool AskOnLock = false;

} // namespace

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
    TTaskDialogRequest R;
    R.Instruction = sLockedInstruction;
    R.Content = sLockedQuestion;
    R.Icon = tiWarning;
    R.CommonButtons = cbRetry | cbCancel;
    if (ExecuteTaskDialog(R) == 4)
        return true;
    EADOKnownError Told(*K);
    Told.Reported = true;
    throw Told;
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
