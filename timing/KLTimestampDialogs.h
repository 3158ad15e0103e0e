#pragma once
// The late-entry dialog ("Nachtrag") as the engine's windows open it. The
// dialog holds a project picker and a time-stamp list, so it is built above
// this folder, which fills ShowNachtragHook at start-up; an empty hook opens
// nothing (false).
#include "rtl/DateUtils.h"

#include <QString>
#include <functional>

class QWidget;

namespace kl {

struct TNachtragRequest {
    QWidget* Owner = nullptr;
    QString Client_nr;
    QString Project_nr;
    QString User_nr;          // empty: the logged-in user
    TDateTime Date = 0;       // 0: today
};
extern std::function<bool(const TNachtragRequest& Request)> ShowNachtragHook;

// False when the user lacks the right or a pre-check refuses, true after
// the dialog ran.
bool ShowNachtrag(QWidget* Owner, const QString& Client_nr, const QString& Project_nr, const QString& User_nr,
                  TDateTime Date);

} // namespace kl
