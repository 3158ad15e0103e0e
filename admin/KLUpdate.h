#pragma once
// The planned software update: the version page for network installations,
// which parts of an installation can be updated, and the run that carries
// out an updatelog row on this machine (packages verified, users logged out,
// files replaced through the one installer, schema patched).
#include "rtl/DateUtils.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace kl {

class TADODataSet;

enum TKLWaitmode { wmNone, wmStart, wmStop };

enum TKLUpdateRequirement {
    urWriteToSourcePath,
    urWriteToDestinationPath,
    urModifyDBStruct,
    urInternetConnection,
    urAdminPrivileges,
    urFullAdminPrivileges
};
// A set of requirements, one bit per value.
using TKLUpdateRequirements = unsigned;
constexpr TKLUpdateRequirements ReqBit(TKLUpdateRequirement R) { return 1u << unsigned(R); }

enum TKLUpdateAction { uaDatabase, uaClient, uaServer };
using TKLUpdateActions = unsigned;
constexpr TKLUpdateActions ActBit(TKLUpdateAction A) { return 1u << unsigned(A); }
constexpr TKLUpdateActions AllUpdateActions = 7;

enum TKLUpdateError {
    ueNone,
    ueAborted,
    ueUnknown,
    ueNoInternet,
    ueUpdateURLNotFound,
    ueInvalidUpdateInfo,
    ueDownloadError,
    ueDBUpdateError,
    ueFileCopyError,
    ueDecompressError,
    ueSourceFileNotFound,
    ueDestFileNotFound,
    ueSourcePathNotFound,
    ueDestPathNotFound,
    ueSourceFileNotSigned,
    ueNoNewerClientVersionFound,
    ueNoNewerServerVersionFound,
    uePatchlevelHasToBeAtLeastPl82,
    // No key to verify update packages with is set ([Security] UpdatePublicKey).
    ueNoUpdateKey
};

struct TKLUpdateInfo {
    QString appname;
    int oldpl = 0, newpl = 0;
    QString oldversion, newversion;
    TDateTime olddate = 0, newdate = 0;
    QString releasenoteslink, downloadlinkclient, downloadlinkserver, infolink;
    bool UpdateAvailable = false;
};

struct TKLUpdateProgressInfo {
    int taskstep = 0, taskstepmax = 0, step = 0, stepmax = 0;
    QString sTask, sTaskSub;
    bool abortallowed = false, aborted = false, abortcanceled = false;
};

class TKLUpdater;
using TKLOnUpdateProgressEvent = std::function<void(TKLUpdater* Sender, TKLUpdateProgressInfo& upi)>;
using TKLOnWaitingEvent = std::function<void(TKLUpdater* Sender, TKLWaitmode wm)>;

// The program file whose version is the installed one, and the server's.
inline constexpr const char* ClientProgramFile = "kelvo";
inline constexpr const char* ServerProgramFile = "KLAdmin";

class TKLUpdater : public QObject {
public:
    explicit TKLUpdater(QObject* AOwner = nullptr);
    ~TKLUpdater() override;

    TKLOnUpdateProgressEvent OnProgress;
    TKLOnWaitingEvent OnWaiting;

    bool Initialized() const { return finitialized; }
    bool IsRunning() const { return fisrunning; }

    TKLUpdateActions UpdateActions = 0;
    TKLUpdateActions UpdateActionsAvailable = 0;
    QString SourcePath, DestPath, ForceDestPath;
    bool AutoStart = false;
    TDateTime TimeStart = 0, TimeEnd = 0;
    bool InternetUpdate = true;
    QString applicationfilename = QString::fromLatin1(ClientProgramFile);
    TKLUpdateInfo updateinfo;
    TKLUpdateProgressInfo upi;
    QString updatelog_nr;
    QString updateinfourl;
    bool DownloadOfUpdateInfoOK = false;
    TKLUpdateRequirements RequirementsAvailable = 0;
    TKLUpdateRequirements RequirementsNeeded = 0;
    TKLUpdateError LastError = ueNone;

    bool Initialize();
    void Clear();
    void CheckUpdate();
    bool CheckRequirements();
    bool GetUpdatePossible() const;
    bool UpdatePossible() const { return GetUpdatePossible(); }
    static QString GetErrorText(TKLUpdateError Error);
    // Tries the current DestPath, the command line (Arguments, the program's
    // own when empty), the settings, the setup's entry, the program files
    // folder and at last a folder picker.
    bool FindDestPath();
    QStringList Arguments;
    bool DoUpdate();

    bool IsInstallFolder(const QString& Folder) const;
    void ParseUpdateInfo(const QString& Lines);
    bool ReportProgress(const QString& Task, const QString& SubTask);

    // The pauses of a run (tests pass a clock of their own).
    std::function<void(int Milliseconds)> Sleep;
    // Asks this user's running program of that instance name ("KLReport",
    // "Kelvo") to close; true when one was asked.
    std::function<bool(const QString& InstanceName)> CloseRunningProgram;

private:
    bool RunUpdate(QStringList& Packages);
    bool ReadUpdateRow();
    void Fail(TKLUpdateError Error, const QString& Text, const QString& Title);
    bool ExecRow(const QString& SQL, const QVariant& Value = QVariant());
    bool PreparePackage(bool Client, QStringList& Packages, QString& Version);
    bool WaitForLogout();

    bool finitialized = false;
    bool fisrunning = false;
    std::unique_ptr<TADODataSet> adsUpdate;
};

// HTTP GET of a page into Text (https only, certificate verified, at most
// three redirects). True when an answer came (the text may be empty).
bool GetURLText(const QString& URL, QString& Text);
// The message of a failed file copy (TFileError codes); Source and Dest are
// the two files, ErrorMessage the record's own text (code 18).
QString FileErrorText(int Error, const QString& Source, const QString& Dest, const QString& ErrorMessage = {});
// True when the dotted version A is newer than B (empty counts "0.0.0.0",
// a missing part 0).
bool VersionNewer(const QString& VersionA, const QString& VersionB, bool CheckRelease, bool CheckBuild);

} // namespace kl
