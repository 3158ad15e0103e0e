// The libraries above timing/ that the program kelvo links, each with the
// routine that fills the lower folders' hooks for it. A library that gets
// such a routine adds one line here (and its target to CMakeLists.txt).
#include "timing/KLStartupInstallers.h"

#include "reports/FormPrint.h"

namespace kl {

void RegisterProgramModules()
{
    RegisterStartupInstaller(QStringLiteral("reports: print dialog"), InstallPrintDialog);
}

} // namespace kl
