#pragma once
// The windows and services the recording engine opens but that are built
// above it or later: the history entry dialog, the time-stamp edit dialog,
// the progress query, the password change, the user dialog and the
// document store. Each is a
// hook the program fills at start-up; an empty hook acts as a dialog the
// user cancelled (false) and writes nothing.
#include "base/KLIncludes.h"   // TKLAutoCommentPos, TDocumentType

#include <QString>
#include <functional>

class QWidget;

namespace kl {

class TProject;

// A new history entry of a project (HistoryNr empty) or an existing one.
struct THistoryEditRequest {
    QString History_Nr;
    QString Project_Nr;
    TKLAutoCommentPos CommentPos = acpNone;
    bool ProjectSelectable = true;
    QString Times_Nr;
    QString Text;
};
extern std::function<bool(const THistoryEditRequest& Request)> ShowHistoryEditHook;
bool ShowHistoryEdit(const QString& History_Nr, const QString& Project_Nr, TKLAutoCommentPos CommentPos,
                     bool ProjectSelectable, const QString& Times_Nr, const QString& Text);

// The edit dialog of one time stamp.
struct TEditTimeRequest {
    QWidget* Owner = nullptr;
    QString Times_Nr;
    QString Text;
    TKLAutoCommentPos CommentPos = acpNone;
    bool ProjectSelectable = true;
};
extern std::function<bool(const TEditTimeRequest& Request)> ShowEditTimeHook;
bool ShowEditTime(QWidget* Owner, const QString& Times_Nr, const QString& Text, TKLAutoCommentPos CommentPos,
                  bool ProjectSelectable);

// "Automatische Projektfortschrittsabfrage" for a project.
extern std::function<bool(TProject* Project)> ShowProjectProgressQueryHook;
bool ShowProjectProgressQuery(TProject* Project);

// The task dialog: edits the task Todo_nr, or makes a new one when it is
// empty (Todo_nr then receives its key); Project_nr, User_nr, Category_nr
// and Priority preset a new task, Client_nr restricts the project choice.
// True when the task was saved. Empty while the program has no task dialog.
extern std::function<bool(QWidget* Owner, QString& Todo_nr, const QString& Project_nr, const QString& User_nr,
                          const QString& Client_nr, const QString& Category_nr, TKLPriority Priority)>
    ShowTodoEditHook;

// The project picker for the logged-in user (client names, main-project
// names and project numbers shown); the chosen key, empty when cancelled.
extern std::function<QString(QWidget* Owner)> PickProjectHook;

// The modal password change of a user; true when a new password was stored.
extern std::function<bool(QWidget* Owner, const QString& User_Nr)> ShowChangePasswordHook;
bool ShowChangePassword(QWidget* Owner, const QString& User_Nr);

// The user dialog ("Mitarbeiterdaten"): an empty User_nr (or the zero key)
// makes a new user with Shortcut as login name. True when it was saved.
extern std::function<bool(QWidget* Owner, const QString& User_nr, const QString& Shortcut)> ShowUserEditHook;
bool ShowUserEdit(QWidget* Owner, const QString& User_nr, const QString& Shortcut);

// The document store: adds a file (asked for when FileName is empty) as a
// document linked to a project and client; removes a project's document link.
struct TAddDocumentRequest {
    QString FileName;
    QString Document_nr;
    QString Project_nr;
    QString Client_nr;
    TDocumentType DocumentType = TDocumentType::dtDatabase;
    bool TypeLocked = false;
    QString Parameter;
    QWidget* Owner = nullptr;
};
extern std::function<bool(TAddDocumentRequest& Request)> AddDocumentToProjectHook;
bool AddDocumentToProject(TAddDocumentRequest& Request);
extern std::function<bool(const QString& DocumentProject_nr, bool Ask)> RemoveDocumentFromProjectHook;
bool RemoveDocumentFromProject(const QString& DocumentProject_nr, bool Ask);

// Brings a document to a file and opens it (Edit: for changing, a stored
// document checked out first; OpenWith: the desktop's program choice).
// Without the store's hook a link opens its target on the desktop (a file
// that is no program, or a folder); its stored parameter is never handed
// to anything. True when opened.
extern std::function<bool(const QString& Document_nr, bool Edit, bool OpenWith)> OpenDocumentHook;
bool OpenDocument(const QString& Document_nr, bool Edit, bool OpenWith);
// Writes a document's content to FileName, asking for the name when empty.
extern std::function<bool(const QString& Document_nr, const QString& FileName)> SaveDocumentToFileHook;
bool SaveDocumentToFile(const QString& Document_nr, const QString& FileName);
// Hands the documents (keys separated by ";") to the mail program.
extern std::function<bool(const QString& Document_nrs)> SendDocumentsByEmailHook;
bool SendDocumentsByEmail(const QString& Document_nrs);
// The document dialog of the document behind a project link; true when saved.
extern std::function<bool(const QString& DocumentProject_nr)> ShowDocumentEditByLinkHook;
bool ShowDocumentEditByLink(const QString& DocumentProject_nr);
// Stores a file as a read-only document without dialog (invoices file their
// PDF so) and attaches it to the client and project; Document_nr receives
// the new key. False without the store, or when nothing was written.
struct TStoreFileRequest {
    QString FileName;
    QString Title;
    QString Client_nr;
    QString Project_nr;
    QString Folder_nr;
    QString Document_nr;
};
extern std::function<bool(TStoreFileRequest& Request)> StoreFileAsDocumentHook;
bool StoreFileAsDocument(TStoreFileRequest& Request);
// Around a check-in by the holder: before it, the store writes back what the
// working copy holds (false keeps the document checked out); after it, the
// store removes the working copy.
extern std::function<bool(const QString& Document_nr)> BeforeCheckInDocumentHook;
extern std::function<void(const QString& Document_nr)> AfterCheckInDocumentHook;
// Checks a live document out for the logged-in user (not when it is checked
// out already), or checks in a document the logged-in user checked out.
// True when the row changed.
bool CheckOutDocument(const QString& Document_nr);
bool CheckInDocument(const QString& Document_nr);

} // namespace kl
