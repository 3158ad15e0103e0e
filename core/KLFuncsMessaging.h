#pragma once
// Commands between running programs: rows of table messaging, addressed to a
// user, which that user's main program carries out and marks done.

#include "rtl/DateUtils.h" // TDateTime

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace kl {

class TADOConnection;

enum TKLMessagingCommandType : quint8 {
    klmcTerminate = 1,
    klmcLogout = 3,
    klmcInstallUpdate = 6,
    klmcNewTask = 7,
    klmcTaskStateChanged = 10,
    klmcTaskDone = 11,
    klmcTaskRejected = 12,
    klmcProjectAssigned = 13,
};

// Set from Messaging/enabled of the shared configuration file at start-up;
// both routines below do nothing while it is false.
extern bool MessagingActive;

// The key of the logged-in user (sender and own address); empty while
// nobody is logged in. The session registers its user here.
extern std::function<QString()> MessagingCurrentUserNr;

// Writes a command for TargetUserNr; an empty TargetUserNr writes one row per
// active user. MessagingNr receives the (first) new key, empty when nothing
// was written; AllMessagingNrs, when given, receives every new key.
// ValidTill 0: valid without end.
void PostMessagingCommand(quint8 Command, const QString& TargetUserNr, const QString& ObjectNr,
                          const QString& Parameter, TDateTime ValidTill, QString& MessagingNr,
                          QStringList* AllMessagingNrs = nullptr);

// Marks an open command done with Result; a done row stays as it is.
// True when the statement succeeded.
bool CompleteMessagingCommand(const QString& MessagingNr, int Result);

struct TKLMessagingCommand {
    QString MessagingNr;
    int Command = 0;
    QString ObjectNr;     // notificationobject_nr
    QString Parameter;
    QString UserNr;       // empty: addressed to nobody
    TDateTime ValidTill = 0;
};

// The receiving side of one running program. A row addressed to nobody has
// no owner who completes it; it is handed out once per inbox, so a program
// holding one inbox carries it out at most once.
class TKLMessagingInbox {
public:
    // The open rows for UserNr that are to be carried out now: addressed to
    // UserNr or to nobody (those not handed out before), not past
    // date_valid_till. Connection nullptr means the main connection.
    QList<TKLMessagingCommand> PendingCommands(const QString& UserNr,
                                               TADOConnection* Connection = nullptr);

private:
    QSet<QString> FBroadcastsHandedOut;
};

} // namespace kl
