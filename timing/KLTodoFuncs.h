#pragma once
// The shared routines that change a task (a row of table todo) from anywhere:
// marking done, another state, cancelling, recording it as an activity in the
// project history, the export to Outlook, and the text of a task node in the
// project manager's tree. Every change is announced with NotifyItemChanged;
// the task's creator is told through the messaging commands.
#include "base/KLIncludes.h"
#include "rtl/DateUtils.h"

#include <QString>

class QWidget;

namespace kl {

// Marks the tasks of the ';'-separated list done on DoneDate. With AskDate
// the date is asked first ("Aufgabe erledigt am"); cancelling gives false.
// Every key is announced (klitTodo/klicsUpdate), with the class name of Owner
// as data when SenderClassAsData is set. True when at least one task was
// written (never in REST mode). The engine's active task, when it is one of
// them, is given up while its project keeps recording.
bool SetTodoTaskState(QWidget* Owner, const QString& TodoNrs, TDateTime& DoneDate, bool AskDate,
                      bool SenderClassAsData);

// Sets one task's state (done: as SetTodoTaskState with today); a non-empty
// comment is stored with it; the creator is told (command 10).
bool ReopenTodo(const QString& Todo_Nr, TdzKLTreeTodoTaskState TaskState, const QString& TaskStateComment,
                bool Notify);

// Cancels one task (after the question when Ask is set). A task that someone
// is recording on is not cancelled. Silent: no announcement.
bool DeleteTodo(QWidget* Owner, const QString& Todo_Nr, bool Ask, bool Silent);

// Records the task as an activity in the project history, dated Date (0: now),
// at most once per task, user and day (today and the entry's own day).
bool AddTodoToHistory(const QString& Todo_Nr, TDateTime Date);

// The tasks of the list (all when empty) to Outlook. There is no Outlook on
// this platform: after the question the export ends with its error and
// writes nothing.
void ExportTodosToOutlook(QWidget* Owner, const QString& TodoNrs, bool Ask);

// A task node of the project manager's tree: the key goes in, the texts,
// the image and the font colour come out.
struct TKLTodoNodeData {
    QString Todo_Nr;
    QString Caption;
    QString Detail;
    int ImageIndex = -1;
    TColor FontColor = 0;
};

// Fills Node from the task row; without a row nothing changes.
void GetTodoText(TKLTodoNodeData& Node);

} // namespace kl
