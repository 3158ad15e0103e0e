#include "timing/KLEngineHooks.h"

namespace kl {

std::function<bool(const THistoryEditRequest& Request)> ShowHistoryEditHook;
std::function<bool(const TEditTimeRequest& Request)> ShowEditTimeHook;
std::function<bool(TProject* Project)> ShowProjectProgressQueryHook;
std::function<bool(QWidget* Owner, const QString& User_Nr)> ShowChangePasswordHook;
std::function<bool(TAddDocumentRequest& Request)> AddDocumentToProjectHook;
std::function<bool(const QString& DocumentProject_nr, bool Ask)> RemoveDocumentFromProjectHook;

bool ShowHistoryEdit(const QString& History_Nr, const QString& Project_Nr, TKLAutoCommentPos CommentPos,
                     bool ProjectSelectable, const QString& Times_Nr, const QString& Text)
{
    return ShowHistoryEditHook
        && ShowHistoryEditHook({History_Nr, Project_Nr, CommentPos, ProjectSelectable, Times_Nr, Text});
}

bool ShowEditTime(QWidget* Owner, const QString& Times_Nr, const QString& Text, TKLAutoCommentPos CommentPos,
                  bool ProjectSelectable)
{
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

bool AddDocumentToProject(TAddDocumentRequest& Request)
{
    return AddDocumentToProjectHook && AddDocumentToProjectHook(Request);
}

bool RemoveDocumentFromProject(const QString& DocumentProject_nr, bool Ask)
{
    return RemoveDocumentFromProjectHook && RemoveDocumentFromProjectHook(DocumentProject_nr, Ask);
}

} // namespace kl
