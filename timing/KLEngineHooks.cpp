/*
 * Links the recording engine to dialogs and a document store through global hooks, and keeps the
 * check-out state of documents in the database. Most of the wrappers only test their hook and
 * forward to it, with false as the answer when it is empty. OpenDocument has a way of its own for
 * links when no hook is set, while CheckOutDocument and CheckInDocument write the documents table
 * directly, the latter between two optional hooks.
 */
#include "timing/KLEngineHooks.h"

#include "timing/KLEngineSQL.h" // DateParam

#include "base/dzDateTime.h"
#include "base/dzShell.h"
#include "core/KLDataset.h"
#include "core/KLFuncsSession.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace kl {

std::function<bool(const THistoryEditRequest& Request)> ShowHistoryEditHook;
std::function<bool(QWidget* Owner, QString& Todo_nr, const QString& Project_nr, const QString& User_nr,
                   const QString& Client_nr, const QString& Category_nr, TKLPriority Priority)>
    ShowTodoEditHook;
std::function<bool(const TEditTimeRequest& Request)> ShowEditTimeHook;
std::function<bool(TProject* Project)> ShowProjectProgressQueryHook;
std::function<bool(QWidget* Owner, const QString& User_Nr)> ShowChangePasswordHook;
std::function<QString(QWidget* Owner)> PickProjectHook;
std::function<bool(QWidget* Owner, const QString& User_nr, const QString& Shortcut)> ShowUserEditHook;
std::function<bool(TAddDocumentRequest& Request)> AddDocumentToProjectHook;
std::function<bool(const QString& DocumentProject_nr, bool Ask)> RemoveDocumentFromProjectHook;
std::function<bool(const QString& Document_nr, bool Edit, bool OpenWith)> OpenDocumentHook;
std::function<bool(const QString& Document_nr, const QString& FileName)> SaveDocumentToFileHook;
std::function<bool(const QString& Document_nrs)> SendDocumentsByEmailHook;
std::function<bool(const QString& DocumentProject_nr)> ShowDocumentEditByLinkHook;
std::function<bool(TStoreFileRequest& Request)> StoreFileAsDocumentHook;
std::function<bool(const QString& Document_nr)> BeforeCheckInDocumentHook;
std::function<void(const QString& Document_nr)> AfterCheckInDocumentHook;

bool ShowHistoryEdit(const QString& History_Nr, const QString& Project_Nr, TKLAutoCommentPos CommentPos,
                     bool ProjectSelectable, const QString& Times_Nr, const QString& Text)
{
    // The braces fill THistoryEditRequest by position, so this order must follow the order of its
    // fields. ProjectSelectable is a bool between strings and enum; a field inserted in the struct
    // has to be inserted here too.
    return ShowHistoryEditHook
        && ShowHistoryEditHook({History_Nr, Project_Nr, CommentPos, ProjectSelectable, Times_Nr, Text});
}

bool ShowEditTime(QWidget* Owner, const QString& Times_Nr, const QString& Text, TKLAutoCommentPos CommentPos,
                  bool ProjectSelectable)
{
    // Filled by position as well, in the field order of TEditTimeRequest.
    return ShowEditTimeHook && ShowEditTimeHook({Owner, Times_Nr, Text, CommentPos, ProjectSelectable});
}

bool ShowProjectProgressQuery(TProject* Project)
{
    return ShowProjectProgressQueryHook && ShowProjectProgressQueryHook(Project);
}

bool ShowChangePassword(QWidget* Owner, const QString& User_Nr)
{
    return ShowChangePasswordHook && ShowChangePasswordHook(Owner, User_Nr);
}

bool ShowUserEdit(QWidget* Owner, const QString& User_nr, const QString& Shortcut)
{
    return ShowUserEditHook && ShowUserEditHook(Owner, User_nr, Shortcut);
}

// Request is passed on by reference, so whatever the hook writes into it, such as a new
// Document_nr, reaches the caller.
bool AddDocumentToProject(TAddDocumentRequest& Request)
{
    return AddDocumentToProjectHook && AddDocumentToProjectHook(Request);
}

bool RemoveDocumentFromProject(const QString& DocumentProject_nr, bool Ask)
{
    return RemoveDocumentFromProjectHook && RemoveDocumentFromProjectHook(DocumentProject_nr, Ask);
}

// A hook that is set decides alone: its false is returned and the link path below is not tried.
// Edit and OpenWith have no effect on that path.
bool OpenDocument(const QString& Document_nr, bool Edit, bool OpenWith)
{
    if (OpenDocumentHook)
        return OpenDocumentHook(Document_nr, Edit, OpenWith);
    std::unique_ptr<TDataSet> Q = DataOpenSQL(
        QStringLiteral("select type, filename from documents where document_nr = ? and storniert is null"), {Document_nr});
    // Stops on a failed query, on a missing or cancelled document and on a type other than a link,
    // since only a link's filename is used as a target here.
    if (!Q || !Q->Active() || Q->Eof() || Q->FieldByName(QStringLiteral("type"))->AsInteger() != int(TDocumentType::dtLink))
        return false;
    const QString File = Q->FieldByName(QStringLiteral("filename"))->AsString();
    const QFileInfo Info(File);
    // A folder goes to the desktop as a file URL, which needs the absolute path; anything else, an
    // empty name included, is left to ShellOpen and its result.
    if (!File.isEmpty() && Info.isDir())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(Info.absoluteFilePath()));
    return ShellOpen(File);
}

bool SaveDocumentToFile(const QString& Document_nr, const QString& FileName)
{
    return SaveDocumentToFileHook && SaveDocumentToFileHook(Document_nr, FileName);
}

bool SendDocumentsByEmail(const QString& Document_nrs)
{
    return SendDocumentsByEmailHook && SendDocumentsByEmailHook(Document_nrs);
}

bool ShowDocumentEditByLink(const QString& DocumentProject_nr)
{
    return ShowDocumentEditByLinkHook && ShowDocumentEditByLinkHook(DocumentProject_nr);
}

bool StoreFileAsDocument(TStoreFileRequest& Request)
{
    return StoreFileAsDocumentHook && StoreFileAsDocumentHook(Request);
}

// The test and the change are one statement, so of two users checking out the same document only
// one gets a changed row; the other gets 0 rows and false. The "state is null" part is needed
// because in SQL a NULL state fails "state <> ?". dsCheckedOut is bound twice, first as the new
// state and last as the one excluded.
bool CheckOutDocument(const QString& Document_nr)
{
    int Rows = 0;
    return DataExecSQLRows(QStringLiteral("update documents set state = ?, CheckedOutBy_Nr = ?, checkedoutdate = ?, "
                                          "lastchange = ?, lastchangeby_nr = ? where document_nr = ? and storniert is null "
                                          "and (state is null or state <> ?)"),
                           Rows, nullptr,
                           {int(dsCheckedOut), CurrentUserNr, engine::DateParam(Now()), engine::DateParam(NowUTC()),
                            CurrentUserNr, Document_nr, int(dsCheckedOut)})
        && Rows > 0;
}

bool CheckInDocument(const QString& Document_nr)
{
    // Runs ahead of the update, so a refusal leaves the row untouched and the document checked
    // out.
    if (BeforeCheckInDocumentHook && !BeforeCheckInDocumentHook(Document_nr))
        return false;
    int Rows = 0;
    // The row must still be checked out by the current user. If it is not, Rows stays 0 and the
    // result is false.
    const bool Done = DataExecSQLRows(QStringLiteral("update documents set state = ?, CheckedOutBy_Nr = NULL, checkedoutdate = NULL, "
                                          "lastchange = ?, lastchangeby_nr = ? where document_nr = ? and storniert is null "
                                          "and state = ? and CheckedOutBy_Nr = ?"),
                           Rows, nullptr,
                           {int(dsCheckedIn), engine::DateParam(NowUTC()), CurrentUserNr, Document_nr, int(dsCheckedOut),
                            CurrentUserNr})
        && Rows > 0;
    // Only after the row has changed: the working copy must not be removed while the document
    // still counts as checked out.
    if (Done && AfterCheckInDocumentHook)
        AfterCheckInDocumentHook(Document_nr);
    return Done;
}

} // namespace kl
