#pragma once
// The start-up installers of the libraries above timing/. A library the
// program links but timing/ may not include (trees/, reports/ …) fills the
// hooks of the lower folders in an installer; the program's module list
// (programs/KelvoModules.cpp) registers each one before the start, and
// kelvo.cpp runs them once the lower folders' own hooks are in place.
#include <QString>
#include <QStringList>

#include <functional>

namespace kl {

// Adds Install under Name (a later registration of the same name replaces
// the earlier one). Runs in registration order.
void RegisterStartupInstaller(const QString& Name, std::function<void()> Install);
// Runs every registered installer once; the names of those run, in order.
QStringList RunStartupInstallers();
// The names registered so far.
QStringList StartupInstallerNames();

// Registers the installers of every library the program links above
// timing/; defined by the program, not by this library.
void RegisterProgramModules();

} // namespace kl
