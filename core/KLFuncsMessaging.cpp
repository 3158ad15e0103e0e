/*
 * Sends commands to users through table messaging and collects the ones waiting for a user.
 * PostMessagingCommand turns its target into a list of users and inserts one row with a fresh key
 * for each; PendingCommands reads the open, unexpired rows, and CompleteMessagingCommand closes a
 * row by setting date_done. An addressed row comes back from PendingCommands until it is closed or
 * expires, so whoever carries it out has to complete it. MessagingActive and
 * MessagingCurrentUserNr must be set before posting; the inbox consults neither.
 */
#include "core/KLFuncsMessaging.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "core/KLDataset.h"
#include "rtl/SysUtils.h"

#include <QVariantList>

namespace kl {

bool MessagingActive = false;

std::function<QString()> MessagingCurrentUserNr;

namespace {

QString CurrentUser()
{
    // Calling an empty std::function would throw, so an unregistered session counts as nobody
    // logged in.
    return MessagingCurrentUserNr ? MessagingCurrentUserNr() : QString();
}

// "?" with Value appended to Params, or the word null for an empty text.
QString BindOrNull(const QString& Value, QVariantList& Params)
{
    if (Value.isEmpty())
        return QStringLiteral("null");
    Params.append(Value);
    return QStringLiteral("?");
}

QStringList ActiveUserNrs()
{
    QStringList Result;
    // A user whose active column is null counts as active.
    const std::unique_ptr<TDataSet> Users = DataOpenSQL(QStringLiteral(
        "select user_nr from users where storniert is null and coalesce(active, 1) = 1"));
    if (!Users)
        return Result;
    const TField* Key = Users->FieldByName(QStringLiteral("user_nr"));
    for (Users->First(); !Users->Eof(); Users->Next())
        Result.append(Key->AsString());
    return Result;
}

bool InsertCommand(quint8 Command, const QString& UserNr, const QString& ObjectNr,
                   const QString& Parameter, TDateTime ValidTill, const QString& Key)
{
    QVariantList Params{Key};
    QString SQL = QStringLiteral(
        "insert into messaging (messaging_nr,messagetype,command,notificationobject_nr,parameter,"
        "user_nr,creator_nr,date_valid_till,date_created) values(?, 0, %1, ").arg(Command);
    // Params must grow in the order of the question marks, hence one BindOrNull per statement.
    // With command 7, no object, parameter "5", user "A" and no sender, the values are (?, 0, 7,
    // null, ?, ?, null, ...) and Params holds Key, "5", "A".
    SQL += BindOrNull(ObjectNr, Params) + QStringLiteral(", ");
    SQL += BindOrNull(Parameter, Params) + QStringLiteral(", ");
    SQL += BindOrNull(UserNr, Params) + QStringLiteral(", ");
    SQL += BindOrNull(CurrentUser(), Params) + QStringLiteral(", ");
    SQL += (ValidTill == 0 ? QStringLiteral("null") : SQLDateTime(ValidTill)) + QStringLiteral(", :date)");
    return DataExecSQL(SQL, true, nullptr, nullptr, Params);
}

} // namespace

void PostMessagingCommand(quint8 Command, const QString& TargetUserNr, const QString& ObjectNr,
                          const QString& Parameter, TDateTime ValidTill, QString& MessagingNr,
                          QStringList* AllMessagingNrs)
{
    // Cleared before any return, so the caller can take an empty MessagingNr to mean that nothing
    // was posted.
    MessagingNr.clear();
    if (AllMessagingNrs)
        AllMessagingNrs->clear();
    // A command addressed to oneself is dropped; the list for everybody still includes the sender
    // if active.
    if (!MessagingActive || (!TargetUserNr.isEmpty() && TargetUserNr == CurrentUser()))
        return;

    // A row for nobody would be seen by every program and completed by none,
    // so a command for everybody becomes one row per active user.
    const QStringList Targets = TargetUserNr.isEmpty() ? ActiveUserNrs() : QStringList{TargetUserNr};
    if (Targets.isEmpty())
        return;

    TADOConnection* Connection = RESTMode ? nullptr : MainConnection;
    // Several rows are to appear together or not at all; a single insert needs no transaction, and
    // in REST mode there is no connection here to begin one on.
    const bool Transaction = Connection && Targets.size() > 1;
    QStringList Keys;
    bool Ok = true;
    try {
        if (Transaction)
            Connection->BeginTrans();
        for (const QString& Target : Targets) {
            const QString Key = NewGUIDString();
            if (!InsertCommand(Command, Target, ObjectNr, Parameter, ValidTill, Key)) {
                // If the second of three inserts reports failure, the loop stops and the rollback
                // below also removes the first row.
                Ok = false;
                break;
            }
            Keys.append(Key);
        }
        if (Transaction) {
            if (Ok)
                Connection->CommitTrans();
            else
                Connection->RollbackTrans();
        }
    } catch (...) {
        // The exception may come from BeginTrans or CommitTrans themselves, when no transaction
        // need be open, so that is asked before rolling back.
        if (Transaction && Connection->InTransaction())
            Connection->RollbackTrans();
        throw;
    }
    if (!Ok)
        return;
    // Keys are handed out only after the commit. Targets was not empty and each insert succeeded,
    // so there is a first key.
    MessagingNr = Keys.first();
    if (AllMessagingNrs)
        *AllMessagingNrs = Keys;
}

bool CompleteMessagingCommand(const QString& MessagingNr, int Result)
{
    if (!MessagingActive || MessagingNr.isEmpty())
        return false;
    // The test on date_done keeps the first result: a second call for the same key matches no row.
    return DataExecSQL(QStringLiteral("update messaging set date_done = :now, result = %1 "
                                      "where messaging_nr = ? and date_done is null").arg(Result),
                       true, nullptr, nullptr, {MessagingNr});
}

QList<TKLMessagingCommand> TKLMessagingInbox::PendingCommands(const QString& UserNr,
                                                              TADOConnection* Connection)
{
    QList<TKLMessagingCommand> Result;
    const std::unique_ptr<TADODataSet> Rows = OpenSQL(
        QStringLiteral("select * from messaging where date_done is null "
                       "and ((user_nr is null) or (user_nr = ?)) "
                       "and ((date_valid_till is null) or (date_valid_till >= :now))"),
        true, Connection, {UserNr});
    if (!Rows || !Rows->Active())
        return Result;
    for (Rows->First(); !Rows->Eof(); Rows->Next()) {
        TKLMessagingCommand C;
        C.MessagingNr = Rows->FieldByName(QStringLiteral("messaging_nr"))->AsString();
        C.Command = Rows->FieldByName(QStringLiteral("command"))->AsInteger();
        C.ObjectNr = Rows->FieldByName(QStringLiteral("notificationobject_nr"))->AsString();
        C.Parameter = Rows->FieldByName(QStringLiteral("parameter"))->AsString();
        C.UserNr = Rows->FieldByName(QStringLiteral("user_nr"))->AsString();
        C.ValidTill = Rows->FieldByName(QStringLiteral("date_valid_till"))->AsDateTime();
        // No single user closes a row without an owner, so the inbox remembers its key: the first
        // call returns it, the second skips it. The memory lasts only as long as this object, and
        // a new inbox hands the row out again while it is open.
        if (C.UserNr.isEmpty()) {
            if (FBroadcastsHandedOut.contains(C.MessagingNr))
                continue;
            FBroadcastsHandedOut.insert(C.MessagingNr);
        }
        Result.append(C);
    }
    return Result;
}

} // namespace kl
