/*
 * Packs the caller's arguments into one request for the hook and returns its answer, or false
 * without a hook.
 */
#include "timing/KLTimestampDialogs.h"

namespace kl {

std::function<bool(const TNachtragRequest& Request)> ShowNachtragHook;

bool ShowNachtrag(QWidget* Owner, const QString& Client_nr, const QString& Project_nr, const QString& User_nr,
                  TDateTime Date)
{
    return ShowNachtragHook && ShowNachtragHook({Owner, Client_nr, Project_nr, User_nr, Date});
}

} // namespace kl
