#pragma once
// The product's wording of its enumerations, the captions of users, projects
// and clients, duration texts, and small helpers of the session: the read
// progress in the status bar, the hint of a new task, clean file names,
// membership in a ";" list and the hint frames of the active window.
//
// The masking of passwords in connection strings is MaskConnectionPassword
// of core/DATAMOD.h.

#include "base/KLIncludes.h" // TKLPriority, TDocumentType, TKLRoundMinutesMode

#include <QString>

#include <functional>

class QObject;
class QStatusBar;
class QWidget;

namespace kl {

enum TdzKLReadProgress { rpStart, rpProgress, rpFinished };

// Raised by the list trees while they read.
using TOnReadProgressEvent = std::function<void(QObject* Sender, int Position, int MaxCount,
                                                bool& AbortReading, TdzKLReadProgress State)>;

// The key of the built-in administrator.
inline constexpr char KLAdminUserNr[] = "{A689D2EC-0CAE-4FA9-8975-FF5AE16184F3}";

// Priority and document type use the low seven bits of the value.
QString GetPriorityText(TKLPriority Priority);
QString GetPriorityTextByIndex(int Priority);
int GetPriorityImageIndex(TKLPriority Priority);
QString GetSecurityLevelText(int Level);        // empty beyond 0..5
QString GetDocumentTypeText(TDocumentType DocumentType);
QString GetRelationStateText(int State);        // empty beyond 0..6

// The rounding of a time stamp in words, with the original times when it
// was rounded; empty when nothing was rounded.
void GetRoundingText(TKLRoundMinutesMode Mode, QString& Text, TDateTime FromTime, TDateTime TillTime,
                     TDateTime TillTimeBeforeRounding);

// "First Last [PersNr]" of a user; "KLADMIN" for the administrator; empty
// unless UserNr is a GUID.
QString GetUserCaption(const QString& UserNr, bool WithPersNr);
QString FormatUserName(const QString& FirstName, const QString& LastName, int PersNr);

// "[id] Client » Main project » [number] Project"; empty unless ProjectNr is
// a GUID.
QString GetProjectCaption(const QString& ProjectNr, bool WithClient, bool WithNumber);
void FormatProjectCaption(const QString& ClientName, const QString& MainProjectName,
                          const QString& ProjectName, QString& Text, int ClientId,
                          const QString& ProjectNumber);
// "[id] Client"; empty unless ClientNr is a GUID.
QString GetClientCaption(const QString& ClientNr, bool WithId);

// The modifier text of the user's hot keys, "+" and the digit Index - 1.
QString GetFavoriteHotkeyText(int Index);

// The read progress of a list in Text and, when StatusBar is given, in its
// panel PanelIndex (the PanelIndex-th label of the bar, else its message).
// A Step below 1 counts every position.
void ShowReadProgress(const QString& Caption, int Position, int MaxCount, QString& Text, int Step,
                      int PanelIndex, QStatusBar* StatusBar, TdzKLReadProgress State);

// The hint of a new task: project, user, category and priority.
void GetNewTodoInfoText(const QString& ProjectNr, const QString& UserNr, const QString& CategoryNr,
                        QString& Text, TKLPriority Priority);

// Whole days * 1440 + hours * 60 + minutes; ERangeError beyond int.
int DateTimeToMinutes(TDateTime Value);
// "1:30", or "1,50" when the user wants decimal hours.
QString FormatMinutes(int Minutes);
// "45 Minuten" / "45 min." under an hour, else "1,50 Stunden" / "2 h".
QString FormatDurationWithUnit(int Minutes, bool Short);

// Every user may see every object: always true, no message.
bool CheckSecurityLevel(const QString& Guid, int ObjectKind, bool ShowMessage);

// ":", "\", "*" and "?" as blanks, trimmed.
QString CleanFileName(const QString& Text);
// Value equals one of the ";" entries of List, case ignored.
bool TextInList(const QString& List, const QString& Value);

// Shows or hides the info frames of the active window (through
// ShowInfoFramesHook) and ticks its check box "chkbxUseHinweise".
void ShowHintFrames(bool Visible);
// Set by the controls layer: shows or hides every info frame of Form that has
// a popup menu. Unset, only the check box follows.
extern std::function<void(QWidget* Form, bool Visible)> ShowInfoFramesHook;

} // namespace kl
