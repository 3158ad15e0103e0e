/*
 * Finds, checks and carries out an update of the Kelvo programs and their database. CheckUpdate
 * compares the version page with the installed program and works out which rights and actions are
 * available; DoUpdate then runs the numbered steps through RunUpdate and PreparePackage. Both take
 * their settings from a row of updatelog named by updatelog_nr, and DoUpdate writes its progress
 * back into that row. The steps share upi for display and abort, and LastError for the outcome.
 * Packages are verified, and logged-in users told to leave, before the first program file is
 * replaced.
 */
#include "admin/KLUpdate.h"

#include "reports/KLUpdatePackage.h"
#include "reports/WebFileInfo.h"

#include "controls/dzDialogsExt.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsPatchlevel.h"
#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzFiles.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "base/dzSettings.h"
#include "base/dzShell.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "ado/ADODB.h"
#include "win/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace kl {

namespace {

// Waits while still handling events, so windows repaint and an abort click gets through during the
// pauses of an update. Handlers can therefore run in the middle of a step, which is one reason why
// DoUpdate guards itself with fisrunning. Zero milliseconds returns without handling events.
void DefaultSleep(int Milliseconds)
{
    QDeadlineTimer Deadline(Milliseconds);
    while (!Deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The short pause keeps the loop from using a whole processor core; the wait may end a few
        // hundredths of a second late because of it.
        QThread::msleep(10);
    }
}

// Splits a version into numbers and fills it up to four, so that VersionNewer may index 0 to 3
// without a check. "7.12" gives 7, 12, 0, 0; an empty version gives four zeros and is thus older
// than any real one. A part that is no number counts as 0, and parts beyond the fourth are kept.
QList<int> VersionNumbers(const QString& V)
{
    QList<int> R;
    for (const QString& P : (V.isEmpty() ? QStringLiteral("0.0.0.0") : V).split(u'.'))
        R << P.trimmed().toInt();
    while (R.size() < 4)
        R << 0;
    return R;
}

QString FileName(const QString& Folder, const char* Name)
{
    return QDir(Folder).filePath(QString::fromLatin1(Name));
}

} // namespace

// ---------------------------------------------------------------- free routines

bool GetURLText(const QString& URL, QString& Text)
{
    // A status above 200, such as 301 or 404, counts as a failure even when a body came with it.
    // Text is emptied then, so the caller never parses an error page or an earlier content.
    const TUpdateFetch F = UpdateHttpsGet(URL);
    Text = F.Ok && F.StatusCode <= 200 ? QString::fromUtf8(F.Body) : QString();
    return F.Ok && F.StatusCode <= 200;
}

bool VersionNewer(const QString& VersionA, const QString& VersionB, bool CheckRelease, bool CheckBuild)
{
    const QList<int> A = VersionNumbers(VersionA), B = VersionNumbers(VersionB);
    if (A[0] != B[0])
        return A[0] > B[0];
    // Without CheckRelease the comparison ends here, so 2.1.5 is not newer than 2.1.3: the result
    // is 1 > 1.
    if (A[1] != B[1] || !CheckRelease)
        return A[1] > B[1];
    if (A[2] != B[2] || !CheckBuild)
        return A[2] > B[2];
    for (int I = 3; I < std::max(A.size(), B.size()); ++I)
        if (A.value(I) != B.value(I))
            return A.value(I) > B.value(I);
    return false;
}

// Turns a file error number into the text for the user; a number without a case gives an empty
// string. Only 18 passes the caller's own ErrorMessage through. The \r in the texts are line
// breaks of the message box.
QString FileErrorText(int Error, const QString& Source, const QString& Dest, const QString& ErrorMessage)
{
    // Takes everything before the second slash: "/opt/kelvo/x" gives "/opt". Only the messages 15
    // and 20 use it.
    const QString Drive = Dest.section(u'/', 0, 1);
    switch (Error) {
    case 1: return QStringLiteral("Backup von Benutzer abgebrochen.");
    case 2: return QStringLiteral("Datei\r\r%1\r\rnicht gefunden.").arg(Source);
    case 3: return QStringLiteral("Pfad \"%1\" nicht gefunden.").arg(Source);
    case 5: return QStringLiteral("Datei\r\r%1\r\rZugriff verweigert.").arg(Dest);
    case 6: return QStringLiteral("Prüffehler \"%1\".").arg(Dest);
    case 15: return QStringLiteral("Ungültiges Laufwerk \"%1\\\"").arg(Drive);
    case 16: return QStringLiteral("Verzeichnis \"%1\" kann nicht gelöscht werden.").arg(QFileInfo(Dest).path());
    case 17: return QStringLiteral("Datei \"%1\" kann nicht umbenannt werden.").arg(Dest);
    case 18: return ErrorMessage;
    case 20:
        return QStringLiteral("Nicht genug freier Speicher auf Laufwerk \"%1\\\" um Datei \"%2\" zu kopieren.").arg(Drive, Dest);
    case 100: return QStringLiteral("Datei\r\r%1\r\rLesefehler.").arg(Source);
    case 101: return QStringLiteral("Datei\r\r%1\r\rSchreibfehler.").arg(Dest);
    case 102: return QStringLiteral("Datei\r\r%1\r\rkann nicht geöffnet werden.").arg(Source);
    case 103: return QStringLiteral("Schreibfehler beim aufteilen auf mehrere Datenträger.");
    default: return QString();
    }
}

// ---------------------------------------------------------------- TKLUpdater

TKLUpdater::TKLUpdater(QObject* AOwner) : QObject(AOwner)
{
    // Starting values only: the folder of the running program is the destination and the temporary
    // folder receives the packages. ReadUpdateRow can replace both, FindDestPath the destination.
    DestPath = QCoreApplication::applicationDirPath();
    SourcePath = GetTempDir();
    // When this setting is empty, CheckUpdate makes no request and ends with ueUpdateURLNotFound.
    updateinfourl = ReadGlobalParam(QStringLiteral("Update"), QStringLiteral("NetworkVersionPage"), QString()).toString().trimmed();
    RequirementsNeeded = ReqBit(urWriteToSourcePath) | ReqBit(urWriteToDestinationPath) | ReqBit(urModifyDBStruct)
                         | ReqBit(urInternetConnection);
    // Sleep and CloseRunningProgram are replaceable members, so a caller can run the update
    // without real pauses or without closing programs. RunUpdate tests only CloseRunningProgram
    // for being empty; Sleep must stay callable.
    Sleep = DefaultSleep;
    CloseRunningProgram = [](const QString& InstanceName) {
        TSingleInstance Instance(InstanceName);
        return Instance.SendCloseRequest();
    };
}

TKLUpdater::~TKLUpdater() = default;

bool TKLUpdater::Initialize()
{
    finitialized = true;
    return true;
}

// Resets what a check finds out, so that nothing of an earlier check remains. The folders,
// ForceDestPath, updatelog_nr and the address of the version page are kept. All actions are wanted
// until ReadUpdateRow narrows them.
void TKLUpdater::Clear()
{
    updateinfo = TKLUpdateInfo();
    AutoStart = false;
    TimeStart = TimeEnd = 0;
    InternetUpdate = true;
    LastError = ueNone;
    UpdateActionsAvailable = 0;
    UpdateActions = AllUpdateActions;
}

QString TKLUpdater::GetErrorText(TKLUpdateError Error)
{
    // There is no default label, so a compiler can warn about an error value that was added
    // without a text. The return after the switch serves values outside the enumeration.
    switch (Error) {
    case ueNone: return QString();
    case ueAborted: return QStringLiteral("Abbruch durch Benutzer.");
    case ueUnknown: return QStringLiteral("Unbekannter Fehler.");
    case ueNoInternet: return QStringLiteral("Keine Internetverbindung.");
    case ueUpdateURLNotFound: return QStringLiteral("Updateinformationen nicht im Internet gefunden.");
    case ueInvalidUpdateInfo: return QStringLiteral("Ungültiger Inhalt der Updateinformationen.");
    case ueDownloadError: return QStringLiteral("Fehler beim Download der Programmdateien.");
    case ueDBUpdateError: return QStringLiteral("Fehler beim Updaten der Datenbankstruktur.");
    case ueFileCopyError: return QStringLiteral("Fehler beim kopieren der Programmdateien.");
    case ueDecompressError: return QStringLiteral("Fehler beim dekomprimieren der Downloaddateien.");
    case ueSourceFileNotFound: return QStringLiteral("Quelldatei nicht gefunden.");
    case ueDestFileNotFound: return QStringLiteral("Zieldatei nicht gefunden.");
    case ueSourcePathNotFound: return QStringLiteral("Quellverzeichnis nicht gefunden.");
    case ueDestPathNotFound: return QStringLiteral("Zielverzeichnis nicht gefunden.");
    case ueSourceFileNotSigned: return QStringLiteral("Quelldatei nicht signiert.");
    case ueNoNewerClientVersionFound:
        return QStringLiteral("Das Client-Updatearchiv enthält keine neuere Version der Programmdatei \"kelvo\"");
    case ueNoNewerServerVersionFound:
        return QStringLiteral("Das Server-Updatearchiv enthält keine neuere Version der Programmdatei \"KLAdmin\"");
    case uePatchlevelHasToBeAtLeastPl82:
        return QStringLiteral("Der vorhandene Datenbankpatchlevel für ein automatisches Update muß mindestens PL82 sein.");
    case ueNoUpdateKey: return NoUpdateKeyText();
    }
    return QString();
}

// One of the two program files is enough. The empty folder is refused first, because an empty QDir
// path means the current directory and could match by accident.
bool TKLUpdater::IsInstallFolder(const QString& Folder) const
{
    return !Folder.isEmpty()
           && (QFileInfo::exists(FileName(Folder, ClientProgramFile)) || QFileInfo::exists(FileName(Folder, ServerProgramFile)));
}

// Copies the values of the version page into updateinfo. A name that is absent from the page
// leaves its field as it was, which after Clear is the default. A new field needs both an entry in
// Names, which are the names searched for, and a line that stores it.
void TKLUpdater::ParseUpdateInfo(const QString& Lines)
{
    const QStringList Names{"kl-name", "kl-version", "kl-versiondate", "kl-patchlevel", "kl-downloadlinkclient",
                            "kl-downloadlinkserver", "kl-releasenotes", "kl-infolink"};
    const QMap<QString, QString> V = ParseVersionPage(Lines.toUtf8(), Names);
    auto Set = [&](const char* Name, QString& Field) {
        if (V.contains(QLatin1String(Name)))
            Field = V.value(QLatin1String(Name));
    };
    Set("kl-name", updateinfo.appname);
    Set("kl-version", updateinfo.newversion);
    Set("kl-downloadlinkclient", updateinfo.downloadlinkclient);
    Set("kl-downloadlinkserver", updateinfo.downloadlinkserver);
    Set("kl-releasenotes", updateinfo.releasenoteslink);
    Set("kl-infolink", updateinfo.infolink);
    if (V.contains(QStringLiteral("kl-versiondate")))
        updateinfo.newdate = ParseDateTimeDMY(V.value(QStringLiteral("kl-versiondate")));
    // Text that is no number becomes 0, which is not above an existing patch level and so asks for
    // no database update.
    if (V.contains(QStringLiteral("kl-patchlevel")))
        updateinfo.newpl = V.value(QStringLiteral("kl-patchlevel")).toInt();
}

// Loads the settings of the planned update from its updatelog row. False, with all settings
// unchanged, when the row is missing or cancelled (storniert is set); CheckUpdate then goes on
// with the values from Clear.
bool TKLUpdater::ReadUpdateRow()
{
    adsUpdate = OpenSQL(QStringLiteral("select * from updatelog where updatelog_nr = ? and storniert is null"), false,
                        nullptr, {updatelog_nr});
    if (!adsUpdate || adsUpdate->IsEmpty())
        return false;
    TADODataSet& D = *adsUpdate;
    TimeStart = D.FieldByName(QStringLiteral("date_start"))->AsDateTime();
    TimeEnd = D.FieldByName(QStringLiteral("date_end"))->AsDateTime();
    // An automatic start needs both ends of the time window and an active row; RunUpdate sets
    // active to 0 after its last step.
    AutoStart = TimeStart != 0 && TimeEnd != 0 && D.FieldByName(QStringLiteral("active"))->AsInteger() == 1;
    SourcePath = D.FieldByName(QStringLiteral("sourcepath"))->AsString();
    // The folder that FindDestPath settled on outranks the one in the row, but only while it still
    // exists as a folder.
    DestPath = !ForceDestPath.isEmpty() && QFileInfo(ForceDestPath).isDir() ? ForceDestPath
                                                                            : D.FieldByName(QStringLiteral("destpath"))->AsString();
    InternetUpdate = D.FieldByName(QStringLiteral("internetupdate"))->AsInteger() == 1;
    const int Command = D.FieldByName(QStringLiteral("command"))->AsInteger();
    // The command column is a sum of bits: 1 database, 2 client, 4 server. For example, 5 means
    // database and server without the client, and the 7 that DoUpdate inserts means all three.
    UpdateActions = ((Command & 1) ? ActBit(uaDatabase) : 0) | ((Command & 2) ? ActBit(uaClient) : 0)
                    | ((Command & 4) ? ActBit(uaServer) : 0);
    return true;
}

// Gathers everything the user needs to decide on an update and changes no program file. The order
// matters: Clear first, then the row that sets the folders and actions, then the installed version
// in that destination, then the version page, and last CheckRequirements, which needs all of them.
void TKLUpdater::CheckUpdate()
{
    BeginWait();
    if (OnWaiting)
        OnWaiting(this, wmStart);
    Clear();
    int Level = 0;
    try {
        Level = GetDBPatchLevel(0);
    } catch (const std::exception&) {
        // A patch level that cannot be read counts as 0, so the check goes on without the
        // updatelog row.
        Level = 0;
    }
    // Below patch level 82 the row is not read; DoUpdate creates one only from that level on as
    // well.
    if (updatelog_nr.isEmpty() || Level < 82)
        UpdateActions = AllUpdateActions;
    else
        ReadUpdateRow();

    updateinfo.oldpl = Level;
    const QString Program = FileName(DestPath, ClientProgramFile);
    updateinfo.oldversion = QFileInfo::exists(Program) ? InstalledVersion(DestPath) : QString();
    updateinfo.olddate = QFileInfo::exists(Program) ? QDateTimeToDateTime(QFileInfo(Program).lastModified()) : 0;

    QString Text;
    DownloadOfUpdateInfoOK = !updateinfourl.isEmpty() && GetURLText(updateinfourl, Text);
    if (DownloadOfUpdateInfoOK) {
        ParseUpdateInfo(Text);
        if (updateinfo.appname.toLower() != QStringLiteral("kelvo"))
            LastError = ueInvalidUpdateInfo;
    } else {
        LastError = ueUpdateURLNotFound;
    }
    updateinfo.UpdateAvailable = VersionNewer(updateinfo.newversion, updateinfo.oldversion, true, true);
    if (!QFileInfo(DestPath).isDir() && LastError == ueNone)
        LastError = ueDestPathNotFound;
    // Without the key no package can be verified, so nothing could be installed.
    if (UpdatePublicKey().isEmpty() && LastError == ueNone)
        LastError = ueNoUpdateKey;
    CheckRequirements();
    Sleep(500);
    if (OnWaiting)
        OnWaiting(this, wmStop);
    EndWait();
}

// Works out the rights that the wanted actions need and those that exist here, and stores both for
// GetUpdatePossible. It relies on the patch levels, folders and DownloadOfUpdateInfoOK that
// CheckUpdate has set.
bool TKLUpdater::CheckRequirements()
{
    RequirementsNeeded = ReqBit(urWriteToSourcePath) | ReqBit(urInternetConnection);
    // The right to change the database structure is needed only when the page offers a higher
    // level and the database is among the actions: from level 90 to 92 it is, from 92 to 92 it is
    // not.
    if (updateinfo.oldpl < updateinfo.newpl && (UpdateActions & ActBit(uaDatabase)))
        RequirementsNeeded |= ReqBit(urModifyDBStruct);
    if (UpdateActions & (ActBit(uaClient) | ActBit(uaServer)))
        RequirementsNeeded |= ReqBit(urWriteToDestinationPath);

    TKLUpdateRequirements Available = 0;
    if (DownloadOfUpdateInfoOK)
        Available |= ReqBit(urInternetConnection);
    const int Elevation = GetElevationState();
    if (Elevation == 2)
        Available |= ReqBit(urFullAdminPrivileges);
    if (Elevation == 1)
        Available |= ReqBit(urAdminPrivileges);
    if (!IsDirWriteProtected(SourcePath))
        Available |= ReqBit(urWriteToSourcePath);
    if (!IsDirWriteProtected(DestPath))
        Available |= ReqBit(urWriteToDestinationPath);
    // The database is asked for its rights only when they matter.
    if ((RequirementsNeeded & ReqBit(urModifyDBStruct)) && HasDDLRights(true))
        Available |= ReqBit(urModifyDBStruct);
    // Rights that are not needed are dropped, so that a plain comparison of the two sets tells
    // whether something is missing. Without the mask, an additional right such as full
    // administrator privileges would make them differ.
    RequirementsAvailable = Available & RequirementsNeeded;

    // The program files count by their version alone: their dates on this
    // system are those of the last copy.
    UpdateActionsAvailable = 0;
    if (updateinfo.UpdateAvailable) {
        if (QFileInfo::exists(FileName(DestPath, ClientProgramFile)))
            UpdateActionsAvailable |= ActBit(uaClient);
        if (QFileInfo::exists(FileName(DestPath, ServerProgramFile)))
            UpdateActionsAvailable |= ActBit(uaServer);
    }
    // Depends on the patch level alone, so the database can be listed even when the program
    // version is not newer. GetUpdatePossible still requires UpdateAvailable.
    if (updateinfo.oldpl < updateinfo.newpl)
        UpdateActionsAvailable |= ActBit(uaDatabase);
    return RequirementsAvailable == RequirementsNeeded;
}

bool TKLUpdater::GetUpdatePossible() const
{
    return updateinfo.UpdateAvailable && RequirementsNeeded == RequirementsAvailable;
}

// Tries the possible places in order until DestPath is an install folder: the present value, the
// command line, the settings, the usual program folder and finally a question to the user. The ||
// chain stops at the first success, so the folder dialog opens only when everything before it
// failed.
bool TKLUpdater::FindDestPath()
{
    // Each candidate replaces DestPath only while DestPath is no install folder.
    auto Accept = [this](const QString& Candidate) {
        if (IsInstallFolder(DestPath))
            return true;
        // A rejected candidate stays in DestPath until the next non-empty one replaces it.
        if (!Candidate.isEmpty())
            DestPath = Candidate;
        return IsInstallFolder(DestPath);
    };
    const QStringList Args = Arguments.isEmpty() ? QCoreApplication::arguments() : Arguments;
    const QString General = QStringLiteral("General");
    const QString ProgramFiles = GetProgramFilesDir();
    const bool Found =
        Accept(DestPath) || Accept(Args.value(1)) || Accept(GetParamValue(QStringLiteral("installdir"), Args))
        || Accept(ReadIniSetting(General, QStringLiteral("installdir"), QString()).toString())
        || Accept(ReadRegistryValue(General, QStringLiteral("installdir"), QString()).toString())
        || Accept(ReadRegValue(HKEY_CURRENT_USER, QStringLiteral("Software\\Kelvo\\Setup\\installpath"),
                               QCoreApplication::applicationDirPath())
                      .toString())
        || Accept(ProgramFiles.isEmpty() ? QString() : QDir(ProgramFiles).filePath(QStringLiteral("kelvo")))
        || Accept(BrowseForFolder(QStringLiteral("Kelvo Installationsverzeichnis wählen"),
                                  QCoreApplication::applicationDirPath(), nullptr));
    // Only a confirmed install folder is forced on later calls of ReadUpdateRow. The return value
    // says less: it is true for any non-empty DestPath, even when no candidate was an install
    // folder.
    if (Found)
        ForceDestPath = DestPath;
    return !DestPath.isEmpty();
}

// Shows the progress and tells whether to go on; false means the user has aborted. An empty text
// keeps the one shown before, so callers pass a single space to blank the second line.
bool TKLUpdater::ReportProgress(const QString& Task, const QString& SubTask)
{
    if (!Task.isEmpty())
        upi.sTask = Task;
    if (!SubTask.isEmpty())
        upi.sTaskSub = SubTask;
    if (OnProgress)
        OnProgress(this, upi);
    // Handles waiting events before aborted is read, so that a click made during the last step
    // already counts for this result.
    QCoreApplication::processEvents();
    return !upi.aborted;
}

// Records the error and shows it. It does not end the update; each caller returns false itself.
void TKLUpdater::Fail(TKLUpdateError Error, const QString& Text, const QString& Title)
{
    LastError = Error;
    ShowError(Text, Title.isEmpty() ? QStringLiteral("Fehler") : Title);
}

bool TKLUpdater::ExecRow(const QString& SQL, const QVariant& Value)
{
    // The parameters are bound by position: the value, if there is one, comes first and the row
    // key last, so the SQL must end with the condition on updatelog_nr. An empty string is still a
    // valid QVariant and is bound; only a missing value is left out.
    QVariantList Params;
    if (Value.isValid())
        Params << Value;
    Params << updatelog_nr;
    return ExecSQL(SQL, false, nullptr, nullptr, Params);
}

// Steps 6 to 9 for one package: downloaded when wanted, present, verified,
// and holding every file of its list.
bool TKLUpdater::PreparePackage(bool Client, QStringList& Packages, QString& Version)
{
    const QString Kind = Client ? QStringLiteral("Client") : QStringLiteral("Server");
    const QString Archive = QDir(SourcePath).filePath(Client ? QStringLiteral("klupdateclient.zip")
                                                             : QStringLiteral("klupdateserver.zip"));
    const QString Link = Client ? updateinfo.downloadlinkclient : updateinfo.downloadlinkserver;
    // Without the internet update the archive must already lie in SourcePath under its fixed name.
    if (InternetUpdate) {
        ++upi.step;
        if (!ReportProgress(QStringLiteral("Lade aktuelle Programmversion aus dem Internet"), SourcePath))
            return false;
        CreateFolderPath(SourcePath);
        QString Error;
        if (!DownloadUpdateFile(Link, Archive, QStringLiteral("Lade Update-Dateien für %1 ...").arg(Kind), &Error)
            || !QFileInfo::exists(Archive)) {
            Fail(ueDownloadError, QStringLiteral("Fehler beim Download der %1-Updatedateien von %2.").arg(Kind, Link),
                 QStringLiteral("Fehler beim Download"));
            return false;
        }
        Sleep(500);
    }
    if (!QFileInfo::exists(Archive)) {
        Fail(ueDownloadError, QStringLiteral("%1-Updatearchiv \"%2\" nicht gefunden.").arg(Kind, Archive),
             QStringLiteral("Kein Updatearchiv gefunden"));
        return false;
    }
    ++upi.step;
    if (!ReportProgress(QStringLiteral("Prüfe %1-Updatearchiv").arg(Kind), Archive))
        return false;
    TUpdateManifest M;
    // The contents of M are used only after the result is Valid, since the file list and the
    // version decide what gets installed.
    const TPackageCheck Check = CheckUpdatePackage(Archive, UpdatePublicKey(), &M);
    if (Check != TPackageCheck::Valid) {
        Fail(ueSourceFileNotSigned,
             QStringLiteral("Die Programmdatei\r\r  %1\r\renthält keine vertrauenswürdige Signatur.").arg(Archive)
                 + QStringLiteral("\r\r") + PackageCheckText(Check),
             QStringLiteral("Quelldatei nicht signiert"));
        return false;
    }
    // Every file this program needs must be in the manifest, so an incomplete package is refused
    // here and not halfway through the installation.
    for (const QString& Name : Client ? ClientPackageFiles() : ServerPackageFiles()) {
        bool Listed = false;
        for (const TUpdateManifestFile& F : M.Files)
            Listed = Listed || F.Name == Name;
        if (!Listed) {
            Fail(ueSourceFileNotFound,
                 QStringLiteral("Die Programmdatei\r\r  %1\r\rkonnte nicht im Quellverzeichnis\r\r  %2\r\rgefunden werden.")
                     .arg(Name, Archive),
                 QStringLiteral("Quelldatei nicht gefunden"));
            return false;
        }
    }
    // The archive joins the list for the installer only after all checks have passed.
    Packages << Archive;
    Version = M.Version;
    return true;
}

// Waits until no active user is marked as logged in, and asks the database again about twice a
// second. There is no time limit: the loop ends by logout, by skipping, or by cancelling. False
// means cancelled; upi.aborted then stays set, from which DoUpdate derives ueAborted.
bool TKLUpdater::WaitForLogout()
{
    const QString Count = QStringLiteral(
        "select count(*) as anzahl from users where isloggedin = 1 and storniert is null and active = 1");
    while (OpenSqlCheckCount(Count, false)) {
        QStringList Names;
        if (auto Q = OpenSQL(QStringLiteral("select user_nr,firstname,lastname from users where isloggedin = 1 and "
                                            "storniert is null and active = 1"),
                             false)) {
            for (int I = 1; !Q->Eof(); Q->Next(), ++I)
                Names << QStringLiteral("%1. %2 %3").arg(I).arg(Q->FieldByName(QStringLiteral("firstname"))->AsString(),
                                                            Q->FieldByName(QStringLiteral("lastname"))->AsString());
        }
        // Set directly because ReportProgress ignores an empty text; the call after it only shows
        // the new state, such as "1. A B ; 2. C D".
        upi.sTaskSub = Names.join(QStringLiteral(" ; "));
        ReportProgress(QString(), QString());
        Sleep(500);
        if (!upi.aborted)
            continue;
        const int Choice = ShowTaskChoiceIcon(
            QStringLiteral("Wollen Sie fortfahren ohne auf das Ausloggen aller Benutzer zu warten?"),
            QStringLiteral("Benutzerabmeldung unterbrechen"), QStringLiteral("icoQuestion"),
            {QStringLiteral("Abmeldung überspringen"), QStringLiteral("Weiter warten"), QStringLiteral("Update abbrechen")},
            0, QString(), 0, true);
        if (Choice == 0 || Choice == 1) {
            // The abort must be taken back, or the next ReportProgress would return false and end
            // the update although the user chose to go on.
            upi.aborted = false;
            upi.abortcanceled = true;
            ReportProgress(QString(), QString());
            if (Choice == 0)
                return true;
            continue;
        }
        return false;
    }
    return true;
}

// Carries out the steps between DoUpdate's preparation and its closing work. Each early return
// leaves the closing work to DoUpdate, and the reason is found in LastError or upi.aborted.
// Packages receives the verified archives.
bool TKLUpdater::RunUpdate(QStringList& Packages)
{
    const bool Client = UpdateActions & ActBit(uaClient);
    const bool Server = UpdateActions & ActBit(uaServer);

    // 4. This user's running programs are asked to close (KLAdmin itself runs the update).
    ++upi.step;
    for (const char* Name : {"KLReport", "Kelvo"}) {
        if (!ReportProgress(QStringLiteral("Laufende Programme beenden"), QString::fromLatin1(Name)))
            return false;
        if (CloseRunningProgram)
            CloseRunningProgram(QString::fromLatin1(Name));
    }
    Sleep(500);

    // 5. The destination.
    ++upi.step;
    if (!ReportProgress(QStringLiteral("Prüfe Zielverzeichnis"), DestPath))
        return false;
    // The client program must exist even when only the server is updated, because its version is
    // the one that the packages are compared with.
    if (!QFileInfo::exists(FileName(DestPath, ClientProgramFile))) {
        Fail(ueDestFileNotFound,
             QStringLiteral("Die Programmdatei\r\r  %1\r\rkonnte nicht im Zielverzeichnis\r\r  %2\r\rgefunden werden.")
                 .arg(QString::fromLatin1(ClientProgramFile), DestPath),
             QStringLiteral("Zieldatei nicht gefunden"));
        return false;
    }
    // Read before anything is replaced: it is logged as the old version and is the yardstick of
    // step 10.
    const QString Installed = InstalledVersion(DestPath);
    ExecRow(QStringLiteral("update updatelog set oldappversion = ? where updatelog_nr = ?"), Installed);
    Sleep(500);

    // 6 to 9. Packages verified before anything of them is written.
    QString ClientVersion, ServerVersion;
    if (Client && !PreparePackage(true, Packages, ClientVersion))
        return false;
    if (Server && !PreparePackage(false, Packages, ServerVersion))
        return false;

    // 10. Only a newer version is installed, whatever the dates.
    if (Client || Server) {
        if (!ReportProgress(QStringLiteral("Prüfe Programmversion"), QStringLiteral(" ")))
            return false;
        // With both packages the client's version decides here; the installer is additionally told
        // to require a newer one.
        const QString Found = Client ? ClientVersion : ServerVersion;
        if (!VersionNewer(Found, Installed, true, true)) {
            const QString File = QString::fromLatin1(Client ? ClientProgramFile : ServerProgramFile);
            Fail(Client ? ueNoNewerClientVersionFound : ueNoNewerServerVersionFound,
                 QStringLiteral("Es konnte keine neuere Programmversion von %1 im Quellverzeichnis\r\r  %2\r\rgefunden "
                                "werden.\r\rVorhanden:\t V%3\rGefunden:\t V%4")
                     .arg(File, SourcePath, Installed, Found),
                 QStringLiteral("Keine neuere Version gefunden"));
            return false;
        }
        Sleep(500);
    }

    // 11. Every logged-in user's kelvo is told to end.
    ++upi.step;
    if (auto Q = OpenSQL(QStringLiteral("select user_nr,firstname,lastname from users where isloggedin = 1 and "
                                        "storniert is null and active = 1"),
                         false);
        Q && !Q->IsEmpty()) {
        ReportProgress(QStringLiteral("Benachrichtige %1 Clients").arg(Q->RecordCount()), QString());
        // Each user gets the command before the waiting begins; otherwise step 12 would wait for
        // people whose program was never told to end.
        for (; !Q->Eof(); Q->Next()) {
            QString MessagingNr;
            PostMessagingCommand(klmcTerminate, Q->FieldByName(QStringLiteral("user_nr"))->AsString(), QString(),
                                 QString(), 0, MessagingNr);
        }
        if (upi.aborted)
            return false;
    }

    // 12. Waiting for their logout.
    ++upi.step;
    ReportProgress(QStringLiteral("Warte auf Logout der Clients"), QStringLiteral(" "));
    if (!WaitForLogout())
        return false;

    // 13 and 14. The installer: old files to {name}_, new ones renamed in, all restored on a failure.
    if (Client || Server) {
        ++upi.step;
        upi.taskstep = 0;
        TUpdateInstallOptions O;
        O.RequireNewer = true;
        // Called by the installer with its position in the file list; returning false after an
        // abort lets it stop with Aborted.
        O.OnFile = [this](const QString& File, int Index, int Count) {
            upi.taskstep = Index;
            upi.taskstepmax = Count;
            return ReportProgress(QStringLiteral("Spiele neue Programmdateien ein"), QDir(DestPath).filePath(File));
        };
        const TUpdateInstallResult R = InstallUpdatePackages(Packages, DestPath, O);
        upi.taskstep = upi.taskstepmax;
        upi.sTaskSub.clear();
        // No message here, since the user asked for the stop; DoUpdate reports it as ueAborted.
        if (R.Error == TUpdateInstallError::Aborted)
            return false;
        if (!R.Ok()) {
            Fail(ueFileCopyError, R.ErrorText, QString());
            return false;
        }
        ExecRow(QStringLiteral("update updatelog set newappversion = ? where updatelog_nr = ?"), InstalledVersion(DestPath));
    }

    // 15. The database.
    if (UpdateActions & ActBit(uaDatabase)) {
        ++upi.step;
        ReportProgress(QStringLiteral("Spiele neuen Datenbank-Patchlevel ein (PL %1)").arg(updateinfo.newpl), QString());
        Sleep(1000);
        TDZValueProgress Silent;
        // A failure does not return at once: the level actually reached is still logged and the
        // row is still closed, and the last line then gives false through LastError.
        if (!UpdateDatabaseStructure(&Silent, false))
            LastError = ueDBUpdateError;
        ExecRow(QStringLiteral("update updatelog set newpatchlevel = ? where updatelog_nr = ?"), GetDBPatchLevel(0));
    }

    // 16.
    ExecRow(QStringLiteral("update updatelog set active = 0 where updatelog_nr = ?"));
    // Reached only when no earlier step returned, so an aborted run leaves the row active.
    return LastError == ueNone;
}

// Runs the whole update and keeps the updatelog row informed. True only when every step succeeded
// without an abort or error. Apart from the two refusals at the start, all paths through
// RunUpdate, exceptions derived from std::exception included, come back to the closing work.
bool TKLUpdater::DoUpdate()
{
    // Events are handled during the update, so a second click could otherwise start another run
    // inside the first.
    if (fisrunning)
        return false;
    LastError = ueNone;
    int Level = 0;
    try {
        Level = GetDBPatchLevel(0);
    } catch (const std::exception&) {
        Level = 0;
    }
    // A run without a planned row gets its own, which stores the current folders. If the insert
    // fails, updatelog_nr stays empty and the update is refused below, because the steps need a
    // row to record their state.
    if (updatelog_nr.isEmpty() && Level >= 82) {
        const QString Key = NewGUIDString();
        if (ExecSQL(QStringLiteral("insert into updatelog (updatelog_nr,internetupdate,command,nologin,active,date_created,"
                                   "username,sourcepath,destpath) values(?,1,7,1,1,%1,?,?,?)")
                        .arg(SQLDateTime(Now())),
                    false, nullptr, nullptr, {Key, GetWindowsUserName(), SourcePath, DestPath}))
            updatelog_nr = Key;
    }
    if (updatelog_nr.isEmpty()) {
        LastError = uePatchlevelHasToBeAtLeastPl82;
        return false;
    }

    BeginWait();
    fisrunning = true;
    QStringList Packages;
    upi = TKLUpdateProgressInfo();
    upi.abortallowed = true;
    upi.stepmax = 8 + (InternetUpdate ? 1 : 0);
    ReportProgress(QString(), QString());
    ExecRow(QStringLiteral("update updatelog set isrunning = 1 where updatelog_nr = ?"));
    ExecRow(QStringLiteral("update updatelog set oldpatchlevel = ? where updatelog_nr = ?"), Level);

    bool Result = false;
    try {
        Result = RunUpdate(Packages);
    } catch (const std::exception& E) {
        Fail(ueUnknown, QString::fromUtf8(E.what()), QString());
        Result = false;
    }

    // 17. Always.
    ExecRow(QStringLiteral("update updatelog set isrunning = 0 where updatelog_nr = ?"));
    // Comes after RunUpdate so that an abort outranks any other error that was recorded.
    if (upi.aborted)
        LastError = ueAborted;
    upi.step = upi.stepmax;
    ReportProgress(QString(), QString());
    fisrunning = false;
    EndWait();
    return Result && LastError == ueNone;
}

} // namespace kl
