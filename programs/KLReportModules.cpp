// The libraries that the program KLReport links besides reportgen/, each
// with the routine that fills the lower folders' hooks for it.
#include "reportgen/KLReportModules.h"

#include "trees/FormDZKLPickerProject.h"
#include "trees/FormDZKLPickerUser.h"

namespace kl {

void RegisterReportModules()
{
    // The pickers of the filter panels open their dialogs through these.
    InstallUserPicker();
    InstallProjectPicker();
}

} // namespace kl
