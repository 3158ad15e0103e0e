/*
 * Finds the shared Kelvo.ini and derives the program-wide values that depend on it or on the
 * program folder. InitKLFuncsConfig settles the portable mode first, because GetConfigFileName
 * decides by it where to search, and then takes the scrambler keys and the manual's address from
 * the file. It leaves GlobalConfigFileName alone; ReadGlobalParam and WriteGlobalParam fill that
 * on first use and then keep to the one path. Both must therefore run after the initialisation, or
 * a portable program would fix a path outside its data folder.
 */
#include "core/KLFuncsConfig.h"

#include "base/FormSplash.h"
#include "base/dzCrypt.h"
#include "base/dzFiles.h"
#include "base/dzSettings.h"
#include "base/dzString.h"
#include "base/dzSystemInfo.h"
#include "core/KLFuncsPatchlevel.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace kl {

TStringList UserRights;

QString U3AppDataPath;
QString U3HostExecPath;
QString U3DeviceExecPath;
QString U3DeviceDocumentPath;
QString U3DeviceSerial;

bool IsU3Mode = false;
bool IsPortableMode = false;
QString PortableDataPath;
QString HelpFolder;
bool SmallScreen = false;
QString ProgramTitle = QStringLiteral("Kelvo");
QString ManualURL;
QString ProgramVersionText;
QString GlobalConfigFileName;

namespace {

// Trailing blanks and separators removed, then one "/".
QString WithSeparator(const QString& Folder)
{
    // "/opt/kelvo" and "/opt/kelvo/" both give "/opt/kelvo/", so callers can append a name
    // directly.
    return CutTrailingSeparators(Folder) + u'/';
}

QString FuncsConfigProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

// The file has one name, Kelvo.ini, under which the programs make it; a
// file that older versions made under the lower-cased name counts too, and
// the result is the one on disk.
QString ExistingOrEmpty(const QString& FileName)
{
    if (QFileInfo(FileName).isFile())
        return FileName;
    // Reached only when the exact name is absent, so that name wins if both exist. Only the file
    // name is lowered, not its folder: /srv/Data/Kelvo.ini is retried as /srv/Data/kelvo.ini.
    const QString Lower = ExtractFilePath(FileName) + ExtractFileName(FileName).toLower();
    return QFileInfo(Lower).isFile() ? Lower : QString();
}

bool ScreenIsSmall()
{
    // Without a QGuiApplication, as in a console program, there is no screen to ask.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QScreen* Screen = QGuiApplication::primaryScreen();
    // The work area leaves out panels: a screen 640 pixels high with a 50 pixel panel has 590 left
    // and counts as small.
    return Screen && Screen->availableGeometry().height() <= 600;
}

// Resolves the path once, so later reads and writes stay with the same file even if another
// Kelvo.ini appears earlier in the search order. A path that is already set is kept.
void FixGlobalConfigFileName()
{
    if (GlobalConfigFileName.isEmpty())
        GlobalConfigFileName = GetConfigFileName(QString());
}

} // namespace

QString UserFilesFolder()
{
    return IsPortableMode ? PortableDataPath : GetMyDocumentsDir();
}

bool IsPortableProgramFolder(const QString& Folder)
{
    const QString Base = WithSeparator(Folder);
    return QFileInfo(Base + QStringLiteral("App")).isDir() && QFileInfo(Base + QStringLiteral("Data")).isDir();
}

void InitKLFuncsConfig()
{
    UserRights.Clear();
    U3AppDataPath = GetEnvVar(QStringLiteral("U3_APP_DATA_PATH"));
    U3HostExecPath = GetEnvVar(QStringLiteral("U3_HOST_EXEC_PATH"));
    U3DeviceExecPath = GetEnvVar(QStringLiteral("U3_DEVICE_EXEC_PATH"));
    U3DeviceDocumentPath = GetEnvVar(QStringLiteral("U3_DEVICE_DOCUMENT_PATH"));
    U3DeviceSerial = GetEnvVar(QStringLiteral("U3_DEVICE_SERIAL"));
    IsU3Mode = false;  // no U3 smart drives on this system
    const QString Folder = FuncsConfigProgramFolder();
    // The mode and PortableDataPath have to be set before GetConfigFileName is called below, since
    // it branches on the one and searches in the other.
    IsPortableMode = IsPortableProgramFolder(Folder);
    PortableDataPath = WithSeparator(Folder) + QStringLiteral("Data");
    HelpFolder = WithSeparator(Folder) + QStringLiteral("Other/Help");
    // The splash gets functions, not copies, so it sees the flags as they stand when it asks.
    SplashIsU3Mode = [] { return IsU3Mode; };
    SplashIsPortableMode = [] { return IsPortableMode; };
    SplashPatchLevel = ProgramPatchLevel;
    SmallScreen = ScreenIsSmall();
    ProgramTitle = QStringLiteral("Kelvo");
    if (IsU3Mode)
        ProgramTitle += QStringLiteral(" U3");
    if (IsPortableMode)
        ProgramTitle += QStringLiteral(" PA");
    // arg applies to the literal alone, so a percent sign in the version text stays untouched.
    ProgramVersionText = GetProgramVersionText(false) + QStringLiteral(" (PL%1)").arg(ProgramPatchLevel);
    // The scrambler keys and the manual's address are settings of the installation.
    const QString ConfigFile = GetConfigFileName(QString());
    LoadScramblerKeys(ConfigFile);
    const QString Manual =
        ReadIniValue(ConfigFile, QStringLiteral("General"), QStringLiteral("ManualURL"), QString()).toString();
    ManualURL = Manual.isEmpty() ? QString() : Manual + QStringLiteral("/pro2");
}

QString GetConfigFileName(const QString& Folder)
{
    const QString Name = QString::fromLatin1(KLConfigFileName);
    if (IsPortableMode) {
        const QString Portable = WithSeparator(PortableDataPath) + Name;
        const QString Existing = ExistingOrEmpty(Portable);
        return Existing.isEmpty() ? Portable : Existing;
    }

    // With an empty Folder and the program in /opt/kelvo, this tries /opt/kelvo/Kelvo.ini and then
    // /opt/kelvo/kelvo.ini before the search moves on.
    QString Found = ExistingOrEmpty(WithSeparator(Folder.isEmpty() ? FuncsConfigProgramFolder() : Folder) + Name);
    if (!Found.isEmpty())
        return Found;

    // An unset variable stands for the root folder.
    Found = ExistingOrEmpty(WithSeparator(GetEnvVar(QStringLiteral("KLDBCONFIGPATH"))) + Name);
    if (!Found.isEmpty())
        return Found;

    Found = ExistingOrEmpty(WithSeparator(QDir::homePath()) + Name);
    if (!Found.isEmpty())
        return Found;

    const QString Local = WithSeparator(GetLocalAppDataDir()) + QStringLiteral("Kelvo");
    // A hit in one of the earlier places returns before this, and then neither product folder is
    // created.
    ForceDirectories(Local);
    Found = ExistingOrEmpty(Local + u'/' + Name);
    if (!Found.isEmpty())
        return Found;

    const QString Roaming = WithSeparator(GetAppDataDir()) + QStringLiteral("Kelvo");
    ForceDirectories(Roaming);
    Found = ExistingOrEmpty(Roaming + u'/' + Name);
    // The path is returned even when no file is there, so callers get a place to write to and not
    // an empty name.
    return Found.isEmpty() ? Roaming + u'/' + Name : Found;
}

bool ConfigFileUnreadable(const QString& File)
{
    if (File.isEmpty() || !QFileInfo::exists(File))
        return false;
    QFile F(File);
    // A folder of that name counts as unreadable too. Opening the file lets the system decide,
    // which also covers access rules that permission bits do not show.
    return !QFileInfo(File).isFile() || !F.open(QIODevice::ReadOnly);
}

QString ConfigFileUnreadableMessage(const QString& File)
{
    return QStringLiteral("Die Konfigurationsdatei\r\n\r\n\"") + QDir::toNativeSeparators(File)
           + QStringLiteral("\"\r\n\r\nwurde gefunden, kann aber nicht gelesen werden. Bitte prüfen Sie die "
                            "Zugriffsrechte der Datei oder wenden Sie sich an Ihren Administrator.\r\n\r\n"
                            "Das Programm wird nun beendet.");
}

QVariant ReadGlobalParam(const QString& Section, const QString& Key, const QVariant& Default)
{
    FixGlobalConfigFileName();
    return ReadIniValue(GlobalConfigFileName, Section, Key, Default);
}

void WriteGlobalParam(const QString& Section, const QString& Key, const QVariant& Value)
{
    FixGlobalConfigFileName();
    WriteIniValueKeepingName(GlobalConfigFileName, Section, Key, Value);
}

} // namespace kl
