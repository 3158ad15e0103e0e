/*
 * Finds the help file for the running installation and decides whether the manual's address takes
 * over. CurrentHelpPlace gathers the session's mode flags, and HelpSourceOf hands such a place to
 * HelpFileOf for the path before checking that the pages exist. These two work from their
 * arguments and the disk alone, so a place filled by hand serves as well.
 */
#include "projects/projectmanagerHelp.h"

#include "base/dzFiles.h"
#include "base/dzLocalize.h"
#include "base/hhfuncs.h"
#include "core/KLFuncsConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kl {

namespace {

bool HelpPagesExist(const QString& ChmFile)
{
    return QFileInfo(HelpPagesFolder(ChmFile)).isDir();
}

} // namespace

QString HelpFileOf(const THelpPlace& Place)
{
    const QFileInfo Program(Place.ProgramFile);
    const QString Name = Program.completeBaseName() + QStringLiteral(".chm");
    // U3 mode is tested first and wins if both flags are set.
    if (Place.U3Mode)
        return QDir(Place.U3DeviceExecPath).filePath(Name);
    if (Place.PortableMode)
        return QDir(Program.absolutePath()).filePath(QStringLiteral("Other/Help/") + Name);
    const QString Stem = QDir(Program.absolutePath()).filePath(Program.completeBaseName());
    if (Place.GermanSystem && HelpPagesExist(Stem + QStringLiteral("_de.chm")))
        return Stem + QStringLiteral("_de.chm");
    return Stem + QStringLiteral(".chm");
}

THelpSource HelpSourceOf(const THelpPlace& Place, const QString& ManualURL,
                         const std::function<bool(const QString& Path)>& OnNetworkDrive)
{
    THelpSource S;
    S.ChmFile = HelpFileOf(Place);
    S.PagesThere = HelpPagesExist(S.ChmFile);
    // The drive is asked about only when the pages exist, and an empty callback counts as not on a
    // network.
    if (!S.PagesThere || (OnNetworkDrive && OnNetworkDrive(S.ChmFile)))
        S.ExternalDomain = ManualURL;
    return S;
}

THelpPlace CurrentHelpPlace()
{
    THelpPlace P;
    P.ProgramFile = QCoreApplication::applicationFilePath();
    P.GermanSystem = IsGermanSystem();
    P.U3Mode = IsU3Mode;
    P.PortableMode = IsPortableMode;
    P.U3DeviceExecPath = U3DeviceExecPath;
    return P;
}

} // namespace kl
