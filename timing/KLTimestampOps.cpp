/*
 * Changes stored time stamps and keeps the project totals in step with them. Booked minutes stand
 * in three places, the times row, the projects row and the userprojects row, so a writer that
 * changes them reads the stamp first, then updates it and books the difference through BookMinutes
 * inside one transaction. Its where clause repeats conditions that held at the read; when no row
 * is hit, the stamp has changed meanwhile and the transaction is left without Commit.
 * CancelTimestamp and SplitTimestamp also ask the user and adjust loaded project objects, while
 * RecalcProjectMinutes rebuilds totals from the stamps instead of adding differences.
 */
#include "timing/KLTimestampOps.h"

#include "timing/KLClasses.h"
#include "timing/KLEngineSQL.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsSession.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

namespace kl {

namespace {

// Asked for in addition to RightDelete when the stamp belongs to another user.
const char* const RightDeleteOthers = "{C5BB8406-C60C-47AE-98AB-19E35C372FB3}";
const char* const RightDelete = "{68EBCEC7-E92B-4BAF-9730-D43FBB64E437}";

const QString sCancelCaption = QStringLiteral("Zeitstempel stornieren");
const QString sSplitCaption = QStringLiteral("Zeitstempel splitten");

// What the writers need of one stamp.
struct TStamp {
    // False when no row was read; the other fields then keep their defaults.
    bool Found = false;
    QString User_Nr, Project_Nr, Comment;
    // A Till of 0 stands for a stamp that is still running; the writers below test for it.
    TDateTime From = 0, Till = 0;
    int Minutes = 0;
    int State = 0;
    bool ManualEntry = false;
    bool Cancelled = false;
};

// Does not filter out cancelled stamps: they come back with Found and Cancelled both set, so a
// writer has to test the two. The values are those of the moment of reading, which is why the
// writers repeat some of them in their updates.
TStamp ReadStamp(const QString& Times_Nr)
{
    TStamp S;
    auto D = engine::Open(QStringLiteral("select * from times where times_nr = ?"), {Times_Nr});
    if (!D || D->Eof())
        return S;
    S.Found = true;
    S.User_Nr = D->FieldByName(QStringLiteral("user_nr"))->AsString();
    S.Project_Nr = D->FieldByName(QStringLiteral("project_nr"))->AsString();
    S.Comment = D->FieldByName(QStringLiteral("comment"))->AsString();
    S.From = D->FieldByName(QStringLiteral("fromtime"))->AsDateTime();
    S.Till = D->FieldByName(QStringLiteral("tilltime"))->AsDateTime();
    S.Minutes = D->FieldByName(QStringLiteral("minutesneeded"))->AsInteger();
    S.State = D->FieldByName(QStringLiteral("state"))->AsInteger();
    S.ManualEntry = D->FieldByName(QStringLiteral("manualentry"))->AsInteger() != 0;
    // Cancelling keeps the row and puts a time into storniert, so any value there means cancelled.
    S.Cancelled = !D->FieldByName(QStringLiteral("storniert"))->IsNull();
    return S;
}

// Adds Delta to both totals of the project (and the user's row).
bool BookMinutes(const QString& Project_Nr, const QString& User_Nr, int Delta)
{
    // Leaves both rows alone, including their lastchange, when there is nothing to add.
    if (Delta == 0)
        return true;
    // The project's row is updated only after the user's row succeeded. On false the caller must
    // not commit, or the two totals would drift apart. Minutes are taken off with a negative
    // Delta: a cancelled stamp of 90 minutes comes in as -90.
    return engine::Exec(QStringLiteral("update userprojects set MinutesNeeded = MinutesNeeded + ?, lastchange = :utcnow where project_nr = ? and user_nr = ?"),
                        {Delta, Project_Nr, User_Nr})
        && engine::Exec(QStringLiteral("update projects set MinutesNeeded = MinutesNeeded + ?, lastchange = :utcnow where project_nr = ?"),
                        {Delta, Project_Nr});
}

// A date and a time of day as the input texts show them.
QString MomentText(TDateTime V)
{
    return DateToStr(V) + QLatin1Char(' ') + FormatDateTime(QStringLiteral("hh:nn"), V);
}

} // namespace

void GetOpenTimesNr(QString& Times_Nr)
{
    // Cleared first, so that without an active project or an open stamp the caller does not go on
    // with an old key.
    Times_Nr.clear();
    if (!GlobalProjectList || !GlobalProjectList->ActiveProject())
        return;
    Times_Nr = engine::FieldText(
        QStringLiteral("select times_nr from times where project_nr = ? and tilltime is null and storniert is null and user_nr = ?"),
        QStringLiteral("times_nr"), {GlobalProjectList->ActiveProject()->Project_Nr, CurrentUserNr});
}

// Works in a fixed order: rights, question, closing a running stamp, the cancelling itself in one
// transaction, then the loaded project and the notifications. False covers a missing or already
// cancelled stamp, a missing right, a "no" and a failed write alike. Project may be null; it is
// the caller's loaded object whose total should follow.
bool CancelTimestamp(QWidget* Owner, const QString& Times_Nr, TProject* Project)
{
    TStamp S = ReadStamp(Times_Nr);
    if (!S.Found || S.Cancelled)
        return false;
    if (S.User_Nr != CurrentUserNr && !HasRight(QLatin1String(RightDeleteOthers))) {
        ShowInfoOwner(Owner, QStringLiteral("Sie können keine Zeitstempel anderer Mitarbeiter löschen."), sCancelCaption, {}, {});
        return false;
    }
    if (!HasRight(QLatin1String(RightDelete))) {
        ShowInfoOwner(Owner, QStringLiteral("Sie haben keine Rechte um Zeitstempel zu löschen."), sCancelCaption, {}, {});
        return false;
    }
    if (S.Till != 0) {
        if (!AskYesNoOwner(Owner, QStringLiteral("Wollen Sie den gewählten Zeitstempel wirklich stornieren?"), sCancelCaption,
                           {}, 0, QStringLiteral("icoDelete")))
            return false;
    } else {
        if (!AskYesNoOwner(Owner,
                           QStringLiteral("Ein laufender Zeitstempel kann nicht storniert werden.\r\n\r\nWollen Sie den Zeitstempel erst abschließen und dann stornieren?"),
                           sCancelCaption, {}, 0, {}))
            return false;
        TProject* Active = GlobalProjectList ? GlobalProjectList->ActiveProject() : nullptr;
        // Stop() works on the loaded list, so it fits only when the stamp belongs to the current
        // user's active project. Any other running stamp gets just its end written, and its
        // minutesneeded stays as stored.
        if (Active && S.User_Nr == CurrentUserNr && Active->Project_Nr == S.Project_Nr) {
            // The stop books the stamp; what it booked is taken off below.
            GlobalProjectList->Stop();
        } else {
            engine::Exec(QStringLiteral("update times set tilltime = ") + SQLDateTime(Now())
                             + QStringLiteral(", lastchange = :utcnow where times_nr = ? and tilltime is null"),
                         {Times_Nr});
        }
        // Read again because the stop may have changed the minutes or removed the row. With 0
        // minutes before the stop and 45 booked by it, the old S would take off 0 instead of 45.
        S = ReadStamp(Times_Nr);
        if (!S.Found) {
            // A stamp under a minute is deleted by the stop: nothing is left to cancel.
            NotifyItemChanged(klitTimestamp, klicsDelete, Times_Nr);
            return true;
        }
        if (S.Cancelled)
            return false;
    }

    bool Done = false;
    {
        // The inner block ends the transaction before the notifications go out, so a window that
        // reads again on them finds the committed rows.
        engine::Transaction T;
        // No row is hit when the stamp was cancelled since the read; its minutes are then not
        // taken off a second time.
        const int Rows = engine::ExecRows(
            QStringLiteral("update times set storniert = :now, lastchange = :utcnow where times_nr = ? and storniert is null"), {Times_Nr});
        bool Ok = Rows > 0;
        Ok = Ok && engine::Exec(QStringLiteral("update history set storniert = :now, lastchange = :utcnow where times_nr = ?"), {Times_Nr});
        Ok = Ok && BookMinutes(S.Project_Nr, S.User_Nr, -S.Minutes);
        if (Ok) {
            T.Commit();
            Done = true;
        }
    }
    if (!Done)
        return false;
    // Corrects the passed object only if it is the stamp's own project; the same minutes have just
    // left the stored totals.
    if (Project && Project->Project_Nr == S.Project_Nr)
        Project->MinutesNeeded -= S.Minutes;
    NotifyItemChanged(klitTimestamp, klicsDelete, Times_Nr);
    NotifyItemChanged(klitProject, klicsRereadItem, S.Project_Nr);
    return true;
}

// The old stamp becomes the first part and a new row takes the rest, from the split moment to the
// old end, or left open when the stamp is running. NewTimes_Nr is the only sign of success: it
// stays empty on each way out before the commit.
void SplitTimestamp(const QString& Times_Nr, QString& NewTimes_Nr)
{
    NewTimes_Nr.clear();
    if (Times_Nr.isEmpty())
        return;
    const TStamp S = ReadStamp(Times_Nr);
    if (!S.Found || S.Cancelled)
        return;
    if (S.User_Nr != CurrentUserNr) {
        ShowInfoIcon(QStringLiteral("Sie können nur eigene Zeitstempel splitten."), sSplitCaption, {}, QStringLiteral("icoWarning"));
        return;
    }
    const bool Running = S.Till == 0;
    // Taken once, so that the proposed moment and the upper limit of a running stamp agree,
    // however long the input stays open.
    const TDateTime NowTime = Now();

    // The proposal is now for a running stamp, midnight of the last day for one that reaches into
    // a later day, and otherwise the middle: 08:00 to 12:00 gives 08:00 plus half of 4 hours,
    // 10:00. If the clock change skips that middle, it is found by counting half of the real
    // minutes from the start.
    QString Text;
    if (Running)
        Text = MomentText(NowTime);
    else if (DateOf(S.Till) > DateOf(S.From))
        Text = DateToStr(S.Till) + QStringLiteral(" 00:00");
    else if (const TDateTime Middle = S.From + (S.Till - S.From) / 2; LocalTimeExists(Middle))
        Text = DateTimeToStr(Middle);
    else
        Text = MomentText(LocalAddMinutes(S.From, LocalMinutesBetween(S.From, S.Till) / 2));
    // Without a hook, or when the input is not confirmed, nothing is changed and no message
    // appears.
    if (!KLInputQueryHook || !KLInputQueryHook(sSplitCaption, QStringLiteral("Splitten bei"), Text, 0))
        return;
    TDateTime At = 0;
    // The user may type anything here; a text that is no date and time throws, and its message is
    // shown.
    try {
        At = StrToDateTime(Text.trimmed());
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()), sSplitCaption);
        return;
    }
    const TDateTime Upper = Running ? NowTime : S.Till;
    // Comes before the minutes are counted, since a local time that the clock change skips names
    // no instant to count to.
    if (!LocalTimeExists(At)) {
        ShowInfoIcon(SkippedTimeMessage(At), sSplitCaption, {}, QStringLiteral("icoWarning"));
        return;
    }
    // Whole days count: the minutes are the real time between the instants.
    // Each part holds at least a minute; a split inside the first (or last)
    // minute is one at the start (or the end).
    const int First = LocalMinutesBetween(S.From, At);
    // The second part of a running stamp has no end to count to. The 1 only lets it pass the test
    // below; its row is inserted with 0 minutes.
    const int Second = Running ? 1 : LocalMinutesBetween(At, S.Till);
    if (!(At > S.From) || !(At < Upper) || First <= 0 || Second <= 0) {
        ShowInfoIcon(Format(QStringLiteral("Der Trennzeitpunkt muss zwischen\r\n\r\n%s und %s\r\n\r\nliegen."),
                            DateTimeToStr(S.From), DateTimeToStr(Upper)),
                     sSplitCaption, {}, QStringLiteral("icoWarning"));
        return;
    }

    const QString NewKey = NewGUIDString();
    bool Done = false;
    {
        engine::Transaction T;
        // The condition on tilltime repeats what was read before the input opened. If the stamp
        // was stopped or cancelled in the meantime, no row is hit and no second part is inserted.
        const int Rows = engine::ExecRows(
            QStringLiteral("update times set TillTime = ") + SQLDateTime(At)
                + QStringLiteral(", MinutesNeeded = ?, LastChange = :utcnow, LastChangeBy_Nr = ? where times_nr = ? and storniert is null and ")
                + (Running ? QStringLiteral("tilltime is null") : QStringLiteral("tilltime is not null")),
            {First, CurrentUserNr, Times_Nr});
        bool Ok = Rows > 0;
        if (Ok && !Running) {
            // The second part takes over user, project, state, comment and the manual mark. Its
            // itemdate is the day of its end, and an empty comment is stored as null.
            Ok = engine::Exec(QStringLiteral("insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, minutesneeded, manualentry, itemdate, lastchange, state, lastchangeby_nr, creator_nr, comment) values (?, ?, ?, ")
                                  + SQLDateTime(At) + QStringLiteral(", ") + SQLDateTime(S.Till) + QStringLiteral(", ?, ?, ")
                                  + SQLDateTime(DateOf(S.Till)) + QStringLiteral(", :utcnow, ?, ?, ?, ?)"),
                              {NewKey, S.User_Nr, S.Project_Nr, Second, int(S.ManualEntry), S.State, CurrentUserNr,
                               CurrentUserNr, S.Comment.isEmpty() ? QVariant() : QVariant(S.Comment)});
            // Equal to zero unless the stamp held rounded minutes.
            Ok = Ok && BookMinutes(S.Project_Nr, S.User_Nr, First + Second - S.Minutes);
        } else if (Ok) {
            // The open part starts without an end and with 0 minutes, so whatever closes it later
            // has its time still to book.
            Ok = engine::Exec(QStringLiteral("insert into times (times_nr, user_nr, project_nr, fromtime, tilltime, minutesneeded, manualentry, itemdate, lastchange, state, creator_nr) values (?, ?, ?, ")
                                  + SQLDateTime(At) + QStringLiteral(", null, 0, 0, ") + SQLDateTime(DateOf(At))
                                  + QStringLiteral(", :utcnow, ?, ?)"),
                              {NewKey, S.User_Nr, S.Project_Nr, S.State, CurrentUserNr});
            // Only the first part has minutes so far: a stamp begun at 08:00 with 0 stored minutes
            // and split at 09:30 books 90 - 0 = 90.
            Ok = Ok && BookMinutes(S.Project_Nr, S.User_Nr, First - S.Minutes);
            // The recording goes on from the split moment.
            Ok = Ok && engine::Exec(QStringLiteral("update userprojects set TimeActivated = ") + SQLDateTime(At)
                                        + QStringLiteral(", lastchange = :utcnow where project_nr = ? and user_nr = ? and TimeActivated is not null"),
                                    {S.Project_Nr, S.User_Nr});
        }
        if (Ok) {
            T.Commit();
            Done = true;
        }
    }
    if (!Done)
        return;
    // Handed out only after the commit, so a key the caller receives names a stored row.
    NewTimes_Nr = NewKey;
    if (GlobalProjectList) {
        if (TProject* P = GlobalProjectList->FindByNr(S.Project_Nr); P && P->User_Nr == S.User_Nr) {
            P->MinutesNeeded += Running ? First - S.Minutes : 0;
            // The first part is in the total now, so the start moves to the split moment. Left at
            // the old one, the same time would lie both in MinutesNeeded and in the span since
            // TimeActivated.
            if (Running && P->TimeActivated != 0)
                P->TimeActivated = At;
        }
    }
}

// Sets the totals of the project and of its userprojects rows to the sum of their stamps that are
// not cancelled, then does the same for the parent, and so on upwards. Stamps of 30 and 45 minutes
// beside a stored total of 60 give 75. A parent's total counts its own stamps only, not those of
// its sub-projects.
bool RecalcProjectMinutes(const QString& Project_Nr)
{
    if (!IsGUID(Project_Nr, false))
        return false;
    QString Parent;
    {
        engine::Transaction T;
        // coalesce gives 0 to a project without stamps, where sum alone would give null. The
        // comparison in the where clause leaves rows alone whose total is already right.
        bool Ok = engine::Exec(
            QStringLiteral("update projects set minutesneeded = (select coalesce(sum(t.minutesneeded), 0) from times t where t.storniert is null and t.project_nr = projects.project_nr) "
                           "where project_nr = ? and storniert is null and (minutesneeded is null or minutesneeded <> "
                           "(select coalesce(sum(t.minutesneeded), 0) from times t where t.storniert is null and t.project_nr = projects.project_nr))"),
            {Project_Nr}, false);
        Ok = Ok && engine::Exec(
            QStringLiteral("update userprojects set minutesneeded = (select coalesce(sum(t.minutesneeded), 0) from times t where t.storniert is null and t.project_nr = userprojects.project_nr and t.user_nr = userprojects.user_nr) "
                           "where project_nr = ? and storniert is null and (minutesneeded is null or minutesneeded <> "
                           "(select coalesce(sum(t.minutesneeded), 0) from times t where t.storniert is null and t.project_nr = userprojects.project_nr and t.user_nr = userprojects.user_nr))"),
            {Project_Nr}, false);
        if (Ok)
            T.Commit();
    }
    // A failed lookup leaves Parent empty, which ends the way up without undoing what was
    // committed for this project.
    try {
        auto D = OpenSQL(QStringLiteral("select parent_project_nr from projects where project_nr = ? and storniert is null"), false,
                         nullptr, {Project_Nr});
        if (D && !D->Eof())
            Parent = D->FieldByName(QStringLiteral("parent_project_nr"))->AsString();
    } catch (const std::exception&) {
    }
    // A project entered as its own parent would otherwise call itself without end.
    if (!Parent.isEmpty() && Parent.compare(Project_Nr, Qt::CaseInsensitive) != 0)
        RecalcProjectMinutes(Parent);
    return true;
}

// ------------------------------------------------------------ list writers

int TimestampStoredMinutes(const QString& Times_Nr)
{
    // A missing stamp gives 0, the same as one without minutes; a cancelled one still gives the
    // minutes it held.
    return ReadStamp(Times_Nr).Minutes;
}

// Cancels a finished stamp and takes its minutes off the totals. Unlike CancelTimestamp it checks
// no rights, asks nothing and sends no notification, and it refuses a running stamp instead of
// stopping it.
bool DeleteTimestampInDB(const QString& Times_Nr)
{
    const TStamp S = ReadStamp(Times_Nr);
    if (!S.Found || S.Cancelled || S.Till == 0)
        return false;
    engine::Transaction T;
    // The minutes in the condition tie the booking to what is stored: if another writer has
    // changed 60 to 75 since the read, no row is hit, and 60 is not taken off by mistake.
    const int Rows = engine::ExecRows(
        QStringLiteral("update times set storniert = :now, LastChange = :utcnow where times_nr = ? and storniert is null and tilltime is not null and minutesneeded = ?"),
        {Times_Nr, S.Minutes});
    if (Rows <= 0 || !BookMinutes(S.Project_Nr, S.User_Nr, -S.Minutes))
        return false;
    T.Commit();
    return true;
}

// Moves a finished stamp with its minutes: one of 60 books -60 on the old project and +60 on the
// new one, both for the stamp's user. A stamp already in that project counts as moved, without any
// write.
bool MoveTimestampToProject(const QString& Times_Nr, const QString& Project_Nr)
{
    const TStamp S = ReadStamp(Times_Nr);
    if (!S.Found || S.Cancelled || S.Till == 0 || Project_Nr.isEmpty())
        return false;
    if (S.Project_Nr == Project_Nr)
        return true;
    engine::Transaction T;
    // The old project stands in the condition too, so a stamp that was moved elsewhere since the
    // read is not taken off the wrong total.
    const int Rows = engine::ExecRows(
        QStringLiteral("update times set project_nr = ?, LastChange = :utcnow, LastChangeBy_Nr = ? where times_nr = ? and project_nr = ? and storniert is null and tilltime is not null and minutesneeded = ?"),
        {Project_Nr, CurrentUserNr, Times_Nr, S.Project_Nr, S.Minutes});
    if (Rows <= 0 || !BookMinutes(S.Project_Nr, S.User_Nr, -S.Minutes) || !BookMinutes(Project_Nr, S.User_Nr, S.Minutes))
        return false;
    T.Commit();
    return true;
}

// Touches no minutes, so it needs neither a booking nor a transaction, and a running stamp is
// accepted as well. A missing or cancelled stamp hits no row and gives false.
bool SetTimestampState(const QString& Times_Nr, TKLTimeStampState State)
{
    return engine::ExecRows(QStringLiteral("update times set state = ?, LastChange = :utcnow, LastChangeBy_Nr = ? where times_nr = ? and storniert is null"),
                            {int(State), CurrentUserNr, Times_Nr})
        > 0;
}

bool SetTimestampComment(const QString& Times_Nr, const QString& Comment)
{
    // UpdateFieldValue is called directly and not through engine::, so its statement is added to
    // the count here.
    ++EngineStatementCount;
    if (!UpdateFieldValue(QStringLiteral("times"), QStringLiteral("comment"), QStringLiteral("times_nr = ?"), Comment, false,
                          {Times_Nr}))
        return false;
    // The change mark is written only once the text is stored.
    return engine::Exec(QStringLiteral("update times set lastchange = :utcnow, LastChangeBy_Nr = ? where times_nr = ?"),
                        {CurrentUserNr, Times_Nr});
}

// Joins finished stamps of one project and one user into Kept_Nr, which takes the given span,
// minutes and comment and is marked as a manual entry; the others are cancelled. All stamps are
// read and tested before the transaction opens, so an unfit one ends the call without a write.
bool JoinTimestampsInDB(const QStringList& Times_Nrs, const QString& Kept_Nr, TDateTime From, TDateTime Till, int Minutes,
                        const QString& Comment)
{
    // Also makes sure that the find_if below finds an entry; its result is used without a test.
    if (!Times_Nrs.contains(Kept_Nr))
        return false;
    QString Project_Nr, User_Nr;
    int Old = 0;
    std::vector<std::pair<QString, int>> Rows;
    for (const QString& K : Times_Nrs) {
        const TStamp S = ReadStamp(K);
        if (!S.Found || S.Cancelled || S.Till == 0)
            return false;
        // Both keys are empty in the first round, so the first stamp sets the project and user
        // that the others must share.
        if ((!Project_Nr.isEmpty() && S.Project_Nr != Project_Nr) || (!User_Nr.isEmpty() && S.User_Nr != User_Nr))
            return false;
        Project_Nr = S.Project_Nr;
        User_Nr = S.User_Nr;
        Old += S.Minutes;
        // The minutes as read are kept for each stamp, to be repeated in the condition of its
        // update.
        Rows.emplace_back(K, S.Minutes);
    }
    engine::Transaction T;
    // The kept entry first: the others go only once it holds their time.
    int Hit = engine::ExecRows(
        QStringLiteral("update times set fromtime = ") + SQLDateTime(From) + QStringLiteral(", tilltime = ") + SQLDateTime(Till)
            + QStringLiteral(", minutesneeded = ?, itemdate = ") + SQLDateTime(DateOf(From))
            + QStringLiteral(", LastChange = :utcnow, manualentry = 1, LastChangeBy_Nr = ?, comment = ? where times_nr = ? and storniert is null and tilltime is not null and minutesneeded = ?"),
        {Minutes, CurrentUserNr, Comment.isEmpty() ? QVariant() : QVariant(Comment), Kept_Nr,
         std::find_if(Rows.begin(), Rows.end(), [&](const auto& R) { return R.first == Kept_Nr; })->second});
    if (Hit <= 0)
        return false;
    for (const auto& [K, M] : Rows) {
        if (K == Kept_Nr)
            continue;
        Hit = engine::ExecRows(
            QStringLiteral("update times set storniert = :now, lastchange = :utcnow, LastChangeBy_Nr = ? where times_nr = ? and storniert is null and tilltime is not null and minutesneeded = ?"),
            {CurrentUserNr, K, M});
        // One stamp that changed since the read gives up the whole join: the return leaves the
        // transaction without Commit, including the update of the kept entry.
        if (Hit <= 0)
            return false;
    }
    // Only the difference is booked, as the old minutes are in the totals already: stamps of 30,
    // 45 and 20 (Old 95) joined into 100 book +5.
    if (!BookMinutes(Project_Nr, User_Nr, Minutes - Old))
        return false;
    T.Commit();
    return true;
}

} // namespace kl
