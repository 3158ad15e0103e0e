#pragma once
// The windows and services the recording engine opens but that are built
// above it or later: the history entry dialog, the time-stamp edit dialog,
// the progress query, the password change and the document store. Each is a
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

// The modal password change of a user; true when a new password was stored.
extern std::function<bool(QWidget* Owner, const QString& User_Nr)> ShowChangePasswordHook;
bool ShowChangePassword(QWidget* Owner, const QString& User_Nr);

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

} // namespace kl
