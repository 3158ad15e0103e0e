#pragma once
// Operations on single time stamps (rows of times) and the minute totals
// kept beside them: the open stamp of the running project, cancelling,
// splitting, joining, moving, billing state, comment, and recomputing a
// project's totals.
//
// The totals: projects.minutesneeded and userprojects.minutesneeded are the
// sums of the live stamps of that project (and user) alone. Every writer
// here changes the stamp and both totals in one transaction, and the totals
// only when the stamp's update hit a live row, so a stamp changed or
// cancelled meanwhile by someone else is never booked twice.
#include "base/KLIncludes.h"

#include "rtl/DateUtils.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace kl {

class TProject;

// The logged-in user's open stamp of the running project; empty when
// nothing runs.
void GetOpenTimesNr(QString& Times_Nr);

// Cancels the stamp after the rights check and the question ("Zeitstempel
// stornieren"). A running stamp is closed first: the own stamp of the
// running project by stopping the recording (and then the minutes the stop
// booked are taken off again), any other by setting its end to now. True
// when the stamp was cancelled. Project, when given, is the loaded project
// whose MinutesNeeded follows in memory.
bool CancelTimestamp(QWidget* Owner, const QString& Times_Nr, TProject* Project);

// Splits an own stamp at a moment the user enters; NewTimes_Nr is the second
// part's key, empty when nothing was split. Splitting the running stamp
// books the first part and lets the recording go on from the split moment.
void SplitTimestamp(const QString& Times_Nr, QString& NewTimes_Nr);

// Rebuilds the project's totals (and its users') from its own live stamps,
// then those of its main project. False for a key that is not a GUID.
// Never shows an error.
bool RecalcProjectMinutes(const QString& Project_Nr);

// ---- writers of the time-stamp list

// The minutes a stamp holds in the database (0 when it is missing).
int TimestampStoredMinutes(const QString& Times_Nr);

// Cancels a finished live stamp and lowers both totals by its minutes;
// false when no such row was hit (running, already cancelled, missing).
bool DeleteTimestampInDB(const QString& Times_Nr);

// Moves a finished live stamp to Project_Nr with its minutes.
bool MoveTimestampToProject(const QString& Times_Nr, const QString& Project_Nr);

// The billing state of a live stamp (LastChangeBy_Nr = the logged-in user).
bool SetTimestampState(const QString& Times_Nr, TKLTimeStampState State);

// The comment of a live stamp, then lastchange and LastChangeBy_Nr.
bool SetTimestampComment(const QString& Times_Nr, const QString& Comment);

// Joins the finished live stamps Times_Nrs into Kept_Nr (one of them):
// the kept row gets From, Till, Minutes, the day of From, the comment and
// the late-entry mark and is written first; then the others are cancelled.
// The totals change by Minutes less the minutes the rows held. All or
// nothing: false when one row was no longer live and finished.
bool JoinTimestampsInDB(const QStringList& Times_Nrs, const QString& Kept_Nr, TDateTime From, TDateTime Till,
                        int Minutes, const QString& Comment);

} // namespace kl
