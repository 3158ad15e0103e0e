#pragma once
// The one installer of update packages, used by kelvo's update check and by
// KLAdmin's planned update. A run takes one or more packages for one
// installation folder:
//  1. every package is verified under the configured key (nothing is
//     written before), and must be newer than the installed version;
//  2. the files are unpacked into a fresh folder inside the destination (so
//     on its file system), hashed as they are written: as unnamed files that
//     get their names only once every file matched its hash (where the file
//     system has no unnamed files, after a whole hashing pass and hashed
//     again as they are written);
//  3. each old file is moved to {name}_ and the new one renamed in (0755
//     for programs); any failure puts every moved file back;
//  4. at the end the _ files go, and the manifest stays in the destination
//     as the record of the installed version.
#include "core/uSimpleTrustCheck.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kl {

// False: always the hashing pass first, then the unpacking (tests).
extern bool UpdateUnpackUnnamed;

// Dotted versions compared part by part as whole numbers, a missing part
// counting 0 (so 5.2.1 is newer than 5.2); true when A is newer than B.
bool PackageVersionNewer(const QString& A, const QString& B);

// The installed version of Folder: that of the manifest left there by an
// installation, else the running program's own when Folder is its folder,
// else empty.
QString InstalledVersion(const QString& Folder);

struct TUpdateInstallOptions {
    // Refuse a package that is not newer than InstalledVersion(DestPath).
    bool RequireNewer = true;
    // Before each file is put in place (its name, 1-based index, count);
    // false stops the run, which then restores everything.
    std::function<bool(const QString& File, int Index, int Count)> OnFile;
};

enum class TUpdateInstallError { None, NotVerified, NotNewer, DestPathNotFound, UnpackError, CopyError, Aborted };

struct TUpdateInstallResult {
    TUpdateInstallError Error = TUpdateInstallError::None;
    QString ErrorText;
    QStringList InstalledFiles;  // the files put in place, in order
    QStringList LeftBehind;      // replaced entries ("name_") that could not be removed
    TUpdateManifest Manifest;    // the record left in the destination
    bool Ok() const { return Error == TUpdateInstallError::None; }
};

// Checks every package (key, signature, entries, version) without writing;
// Manifests gets the packages' manifests on success.
TUpdateInstallResult VerifyUpdatePackages(const QStringList& Packages, const QString& DestPath,
                                          const TUpdateInstallOptions& Options,
                                          QList<TUpdateManifest>* Manifests = nullptr, bool HashContents = true);

TUpdateInstallResult InstallUpdatePackages(const QStringList& Packages, const QString& DestPath,
                                           const TUpdateInstallOptions& Options = {});

} // namespace kl
