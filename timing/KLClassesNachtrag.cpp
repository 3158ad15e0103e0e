// Late entry of a project: a closed manual stamp written afterwards, by a
// from and till time or by a duration, with the checks of assignment, time
// account, day range, rights, duplicates and the 24-hour day.
#include "timing/KLClasses.h"
#include "timing/KLEngineSQL.h"

#include "base/dzDb.h"
#include "base/dzNumbers.h"
#include "base/dzString.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <cmath>
#include <cstdlib>

namespace kl {

namespace {

// Required for any late entry, also for one's own time.
const char* const RightLateEntry = "{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}";
// Required in addition when the stamp belongs to someone other than the current user.
const char* const RightChangeOthers = "{EC8B5999-0B3F-4977-A0D3-775F32B126EF}";

// Whole minutes of a day fraction (a time span), seconds cut off.
int SpanMinutes(TDateTime Span)
{
    // A day has 1440 minutes. The small addend catches fractions that come out just below a whole
    // minute: 08:05 may give 484.9999999999 and must become 485, while 08:05:59 gives about 485.98
    // and is still cut to 485.
    return int(std::floor(Span * 1440.0 + 1e-7));
}

} // namespace

// Entry by from and till time: turns the two into a duration and hands over to the other overload,
// which does the checks of rights and the writing.
bool TProject::Nachtrag(TDateTime Datum, TDateTime StartZeit, TDateTime EndeZeit, const QString& comment,
                        const QString& auser_nr, bool CommentToHistory, TKLTimeStampState timestampstate)
{
    // An end before the start means the next day: 22:00 to 06:00 becomes 22:00 to 30:00, that is
    // 480 minutes. Equal times are not moved and end below with a total of 0.
    if (StartZeit > EndeZeit)
        EndeZeit += 1;
    const TDateTime Day = DateOf(Datum);
    // Both moments must exist on the local clock; a time inside the hour skipped when the clocks
    // go forward has no real moment to calculate with.
    for (const TDateTime Moment : {Day + StartZeit, Day + EndeZeit}) {
        if (!LocalTimeExists(Moment)) {
            ShowInfoMessage(SkippedTimeMessage(Moment), sSkippedTimeCaption);
            return false;
        }
    }
    // The real time: across a change of the clock it differs from the wall clock.
    const int Total = LocalMinutesBetween(Day + StartZeit, Day + EndeZeit);
    if (Total <= 0)
        return false;
    // Split only to fit the other overload, which joins it again: 505 minutes go over as 8 and 25.
    return Nachtrag(Total / 60, Total % 60, Datum, nullptr, comment, 0, StartZeit, auser_nr, CommentToHistory,
                    timestampstate);
}

// Does every check before the first write, then stores the stamp and both totals in one
// transaction, and only after that touches the object, the history and the listeners. Negative
// hours or minutes together with a transfer project take time away here and book it there.
bool TProject::Nachtrag(int stunden, int minuten, TDateTime Datum, TProject* transfer, const QString& comment,
                        TDateTime TransferDatum, TDateTime StartZeit, const QString& auser_nr, bool CommentToHistory,
                        TKLTimeStampState timestampstate)
{
    if (auser_nr.isEmpty() || Project_Nr.isEmpty())
        return false;
    // The seconds of the start are cut off.
    StartZeit = std::floor(StartZeit) + SpanMinutes(StartZeit - std::floor(StartZeit)) / 1440.0;
    Datum = DateOf(Datum);

    // Rights: entering afterwards, and for another employee changing his stamps.
    if (!HasRight(QLatin1String(RightLateEntry))) {
        ShowInfoIcon(QStringLiteral("Sie haben keine Rechte um Zeitstempel nachzutragen."), QStringLiteral("Rechtesystem"), {},
                     QStringLiteral("icoShield"));
        return false;
    }
    // User numbers are compared without case, so a different spelling of the same number does not
    // count as another employee.
    if (auser_nr.compare(CurrentUserNr, Qt::CaseInsensitive) != 0 && !HasRight(QLatin1String(RightChangeOthers))) {
        ShowInfoIcon(QStringLiteral("Sie haben keine Rechte um Zeitstempel anderer Mitarbeiter zu ändern."),
                     QStringLiteral("Rechtesystem"), {}, QStringLiteral("icoShield"));
        return false;
    }
    if (!engine::CheckCount(QStringLiteral("select count(*) as anzahl from userprojects where project_nr = ? and user_nr = ? and storniert is null"),
                            {Project_Nr, auser_nr})) {
        ShowInfoIcon(Format(QStringLiteral("Sie können nur Zeiten für Projekte erfassen die dem Mitarbeiter \"%s\" auch zugeordnet wurden."),
                            GetUserCaption(auser_nr, false)),
                     QStringLiteral("Rechtesystem"), {}, QStringLiteral("icoShield"));
        return false;
    }
    if (!Timeaccount) {
        ShowInfoMessage(QStringLiteral("Dieses Projekt wurde nicht als Zeitkonto freigeschalten"), QStringLiteral("Kein Zeitkonto"));
        return false;
    }
    // The target is checked before anything is stored because it is booked last, after the source
    // has been committed; refusing it only then would leave the time deducted without its
    // counterpart.
    if (transfer && !transfer->Timeaccount) {
        ShowInfoMessage(QStringLiteral("Das Zielprojekt des Transfers muss als Zeitkonto freigeschalten sein"),
                        QStringLiteral("Kein Zeitkonto"));
        return false;
    }
    // The limit day itself is still allowed: with a range of 7 on the 20th, the 13th passes and
    // the 12th is refused. Administrators are exempt.
    if (SysConfiguration.ManualEntryRangeActive && !CurrentUserIsAdmin
        && Date() - SysConfiguration.ManualEntryRange > Datum) {
        ShowInfoIcon(Format(QStringLiteral("Nachträge sind nur bis zu %d Tage rückwirkend erlaubt."), SysConfiguration.ManualEntryRange),
                     QStringLiteral("Nachtrag nicht möglich"), {}, QStringLiteral("icoShield"));
        return false;
    }
    if (stunden == 0 && minuten == 0)
        return false;
    // Repeated here because this overload is also called with a duration alone, as the transfer at
    // the end does.
    if (!LocalTimeExists(Datum + StartZeit)) {
        ShowInfoMessage(SkippedTimeMessage(Datum + StartZeit), sSkippedTimeCaption);
        return false;
    }

    QString Comment = TrimTrailingBreaks(comment);
    // Both parts carry the sign, so a deduction of an hour and a half comes as -1 and -30 and
    // gives -90.
    const int m = stunden * 60 + minuten;
    const TDateTime From = Datum + StartZeit;
    // A negative duration (the source of a transfer) starts and ends at one moment.
    const TDateTime Till = (stunden >= 0 && minuten >= 0) ? LocalAddMinutes(From, m) : From;
    // Only an entry with the same project, employee, start and end counts as a duplicate.
    // Deductions are left out: they have no length, so two separate ones from the same start would
    // look alike.
    if (stunden >= 0 && minuten >= 0
        && engine::CheckCount(QStringLiteral("select count(*) as anzahl from times where project_nr = ? and user_nr = ? and storniert is null and fromtime = ")
                                  + SQLDateTime(From) + QStringLiteral(" and tilltime = ") + SQLDateTime(Till),
                              {Project_Nr, auser_nr})) {
        ShowInfoMessage(QStringLiteral("Sie haben diesen Zeitstempel bereits erfasst."), QStringLiteral("Programmhinweis"));
        return false;
    }

    // Sums by itemdate, the day a stamp is booked on, so a stamp past midnight counts fully for
    // the day it began. A day without stamps gives 0.
    const int DaySum = engine::FieldInt(QStringLiteral("select sum(minutesneeded) as summe from times where user_nr = ? and itemdate = ")
                                            + SQLDateTime(Datum) + QStringLiteral(" and storniert is null"),
                                        QStringLiteral("summe"), {auser_nr}, 0);
    // Exactly 24 hours pass: 1380 + 60 is 1440 and raises no question, 1400 + 60 does. The source
    // of a transfer is not asked about, since it takes time away.
    if (DaySum + m > 1440 && !transfer
        && !AskYesNo(QStringLiteral("Mit diesem Nachtrag würde die Tagesgesamtzeit für diesen Mitarbeiter über 24 Stunden liegen.\r\n\r\nWollen Sie die Zeit trotzdem Nachtragen?"),
                     QStringLiteral("Sicherheitsabfrage"), QStringLiteral("{56C5A836-8525-4E09-A393-992AA8482B72}")))
        return false;

    Comment.replace(QLatin1Char('\''), QLatin1Char('"'));
    // Created here and not by the database, because the history entry and the notification below
    // need the stamp's key.
    const QString Key = NewGUIDString();
    bool Done = false;
    {
        // The stamp first, then both totals; all or nothing.
        engine::Transaction T;
        // The three dates are written into the text, so the values cover only the remaining
        // placeholders, in column order. An insert that writes no row counts as failed, and an
        // empty comment is stored as null.
        bool Ok = engine::ExecRows(
                      QStringLiteral("insert into times (times_nr, user_nr, fromtime, tilltime, minutesneeded, project_nr, manualentry, FulltimestampMode, itemdate, lastchange, state, lastchangeby_nr, creator_nr, comment) values (?, ?, ")
                          + SQLDateTime(From) + QStringLiteral(", ") + SQLDateTime(Till) + QStringLiteral(", ?, ?, 1, 0, ")
                          + SQLDateTime(Datum) + QStringLiteral(", :utcnow, ?, ?, ?, ?)"),
                      {Key, auser_nr, m, Project_Nr, int(timestampstate), CurrentUserNr, CurrentUserNr,
                       Comment.isEmpty() ? QVariant() : QVariant(Comment)})
                  > 0;
        // Adds to the stored total instead of writing the one in memory, so minutes booked by
        // others in the meantime are not overwritten.
        Ok = Ok
             && engine::ExecRows(QStringLiteral("update projects set minutesneeded = minutesneeded + ?, lastchange = :utcnow where project_nr = ?"),
                                 {m, Project_Nr})
                    > 0;
        Ok = Ok
             && engine::Exec(QStringLiteral("update userprojects set minutesneeded = minutesneeded + ?, lastchange = :utcnow where project_nr = ? and user_nr = ? and storniert is null"),
                             {m, Project_Nr, auser_nr});
        if (Ok) {
            T.Commit();
            Done = true;
        }
    }
    if (!Done)
        return false;
    // The total in memory follows only when the stamp belongs to the project's own User_Nr, and
    // only after the commit, so it does not show minutes that were not stored.
    if (User_Nr.compare(auser_nr, Qt::CaseInsensitive) == 0)
        MinutesNeeded += m;

    if (CommentToHistory && !Comment.isEmpty())
        AppendToHistory(Comment, From, false, Key, auser_nr);
    // Sent after the commit, so a listener that reads the stamp or the project again finds the new
    // values.
    NotifyItemChanged(klitTimestamp, klicsNew, Key);
    NotifyItemChanged(klitProject, klicsRereadItem, Project_Nr);

    // Second half of a transfer: -1 and -30 here become 90 minutes on the target, at the same
    // start time on TransferDatum. The null transfer ends the recursion after one step. The
    // deduction is already stored, so on the same day a sum of 1430 falls to 1340 and returns to
    // 1430 without the 24-hour question.
    if (transfer && (stunden < 0 || minuten < 0))
        transfer->Nachtrag(std::abs(stunden), std::abs(minuten), TransferDatum, nullptr, Comment, 0, StartZeit, auser_nr, false,
                           kltssAccountNormal);
    return true;
}

} // namespace kl
