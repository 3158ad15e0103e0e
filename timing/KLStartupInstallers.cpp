/*
 * Keeps named install functions in one shared list, in the order of their first registration, and
 * runs those still pending. A name occurs once in it.
 */
#include "timing/KLStartupInstallers.h"

#include <utility>
#include <vector>

namespace kl {

namespace {

struct TInstaller {
    QString Name;
    std::function<void()> Install;
    bool Done = false;
};

std::vector<TInstaller>& Installers()
{
    // Built on first use, so a registration during static initialisation already finds it.
    static std::vector<TInstaller> List;
    return List;
}

} // namespace

void RegisterStartupInstaller(const QString& Name, std::function<void()> Install)
{
    for (TInstaller& I : Installers())
        if (I.Name == Name) {
            I.Install = std::move(Install);
            // The replacement keeps the old place and is due again, even after a run.
            I.Done = false;
            return;
        }
    Installers().push_back({Name, std::move(Install), false});
}

QStringList RunStartupInstallers()
{
    QStringList Run;
    for (TInstaller& I : Installers()) {
        if (I.Done || !I.Install)
            continue;
        // Set before the call, so an installer that throws is not started again.
        I.Done = true;
        I.Install();
        Run << I.Name;
    }
    return Run;
}

QStringList StartupInstallerNames()
{
    QStringList Names;
    for (const TInstaller& I : Installers())
        Names << I.Name;
    return Names;
}

} // namespace kl
