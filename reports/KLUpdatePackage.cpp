/*
 * Checks signed zip packages against a public key and swaps their files into a destination folder
 * so that a failed run can be undone. Verification yields one manifest per package, in package
 * order, and those manifests rather than the archive listing decide which entries are unpacked,
 * how long they may be and what they must hash to. The unpacked files wait in a staging folder and
 * are then renamed into place one at a time. A list of placed files doubles as the undo log: it is
 * replayed backwards on failure and used to delete the old files on success.
 */
#include "reports/KLUpdatePackage.h"

#include "base/dzSystemInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace kl {

bool UpdateUnpackUnnamed = true;

namespace {

constexpr QFileDevice::Permissions ProgramMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                 | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                 | QFileDevice::ExeOther;
constexpr QFileDevice::Permissions DataMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// A part that is not a number becomes 0, so "5.x.1" gives 5, 0, 1, and an empty string gives a
// single 0.
QList<int> VersionParts(const QString& V)
{
    QList<int> Parts;
    for (const QString& P : V.split(u'.'))
        Parts << P.trimmed().toInt();
    return Parts;
}

QString SamePath(const QString& Folder)
{
    // The canonical path resolves links, so two spellings of one folder compare equal. It is empty
    // when the folder does not exist, hence the fallback to the cleaned absolute path.
    const QString C = QFileInfo(Folder).canonicalFilePath();
    return C.isEmpty() ? QDir::cleanPath(QFileInfo(Folder).absoluteFilePath()) : C;
}

TUpdateInstallResult Fail(TUpdateInstallError Error, const QString& Text)
{
    TUpdateInstallResult R;
    R.Error = Error;
    R.ErrorText = Text;
    return R;
}

// Unpacks File of the archive into the open file Fd, hashing what is
// written; false when it is not exactly the verified content.
bool UnpackVerified(zip_t* Zip, const TUpdateManifestFile& File, int Fd)
{
    const zip_int64_t Index = zip_name_locate(Zip, File.Name.toUtf8().constData(), 0);
    // Fd is tested here so that the caller can pass on the result of a failed open without a check
    // of its own.
    if (Index < 0 || Fd < 0)
        return false;
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> In(zip_fopen_index(Zip, zip_uint64_t(Index), 0), &zip_fclose);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!In || !Ctx || EVP_DigestInit_ex(Ctx.get(), EVP_sha256(), nullptr) != 1)
        return false;
    // One buffer of 262144 bytes per thread, reused for each file; its old content does not matter
    // because only the N bytes just read are used.
    static thread_local QByteArray Buf(1 << 18, Qt::Uninitialized);
    qint64 Total = 0;
    for (;;) {
        const zip_int64_t N = zip_fread(In.get(), Buf.data(), zip_uint64_t(Buf.size()));
        if (N < 0)
            return false;
        if (N == 0)
            break;
        Total += N;
        // Tested before the write, so an entry that expands beyond its manifest size stops before
        // the excess reaches the disk. With a Size of 300000, a first block of 262144 is written,
        // and a second of 50000 (312144 in all) is refused.
        if (Total > File.Size)
            return false;
        EVP_DigestUpdate(Ctx.get(), Buf.constData(), size_t(N));
        // write may take fewer bytes than it was given, so the loop goes on from where it stopped.
        for (qint64 Done = 0; Done < N;) {
            const ssize_t W = ::write(Fd, Buf.constData() + Done, size_t(N - Done));
            if (W <= 0)
                return false;
            Done += W;
        }
    }
    unsigned char Md[EVP_MAX_MD_SIZE];
    unsigned int Len = 0;
    EVP_DigestFinal_ex(Ctx.get(), Md, &Len);
    // Sha256 is compared as raw digest bytes, not as hex text. The size test catches entries that
    // are too short. fchmod runs only after both match and, unlike the mode given to open, is not
    // reduced by the umask.
    return Total == File.Size && QByteArray(reinterpret_cast<const char*>(Md), int(Len)) == File.Sha256
           && ::fchmod(Fd, File.Program ? 0755 : 0644) == 0;
}

// An unnamed file in Folder (O_TMPFILE): it appears only when it is linked.
int OpenUnnamed(const QString& Folder)
{
    return ::open(QFile::encodeName(Folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

bool LinkUnnamed(int Fd, const QString& Target)
{
    // Linking through /proc/self/fd works without special privileges, but AT_SYMLINK_FOLLOW is
    // needed, or the link itself would be the source. Fd must still be open, and linkat fails if
    // Target already exists.
    const QByteArray Proc = "/proc/self/fd/" + QByteArray::number(Fd);
    return ::linkat(AT_FDCWD, Proc.constData(), AT_FDCWD, QFile::encodeName(Target).constData(), AT_SYMLINK_FOLLOW) == 0;
}

bool UnnamedFilesWork(const QString& Folder)
{
    // The probe file has no name, so closing it is enough to make it vanish. /proc is tested as
    // well because LinkUnnamed goes through it.
    const int Fd = OpenUnnamed(Folder);
    if (Fd < 0)
        return false;
    ::close(Fd);
    return QFileInfo::exists(QStringLiteral("/proc/self/fd"));
}

// Closes the collected descriptors on each way out of the installer. An unnamed file that was not
// linked by then disappears with its descriptor. Keep it a single local object, since a copy would
// close the same numbers again.
struct TFds {
    QList<int> List;
    ~TFds()
    {
        for (int Fd : List)
            ::close(Fd);
    }
};

bool WriteFile(const QString& Name, const QByteArray& Data)
{
    QFile F(Name);
    return F.open(QIODevice::WriteOnly | QIODevice::NewOnly) && F.write(Data) == Data.size()
           && QFile::setPermissions(Name, DataMode);
}

// Undo record for one file: HadOld means the old entry now sits at Target plus "_", NewIn means
// the new file sits at Target.
struct TPlaced {
    QString Target;
    bool HadOld = false;
    bool NewIn = false;
};

// Removes what a placed file replaced: a file or link, or a folder that
// stood where the program file belongs, with its contents.
bool RemoveMovedAside(const QString& Path)
{
    const QFileInfo Old(Path);
    // A link to a folder is removed as a link; without the isSymLink test the contents of the
    // folder it points to would be deleted.
    if (Old.isDir() && !Old.isSymLink())
        return QDir(Path).removeRecursively();
    return QFile::remove(Path) || !QFileInfo::exists(Path);
}

// Puts everything back as it was before the run.
void Restore(const QList<TPlaced>& Placed)
{
    // The new file has to go first, because QFile::rename does not overwrite an existing target.
    for (auto It = Placed.crbegin(); It != Placed.crend(); ++It) {
        if (It->NewIn)
            QFile::remove(It->Target);
        if (It->HadOld)
            QFile::rename(It->Target + u'_', It->Target);
    }
}

} // namespace

bool PackageVersionNewer(const QString& A, const QString& B)
{
    const QList<int> PA = VersionParts(A.isEmpty() ? QStringLiteral("0") : A);
    const QList<int> PB = VersionParts(B.isEmpty() ? QStringLiteral("0") : B);
    // value(I) gives 0 beyond the end of the shorter list. "5.10" against "5.9" is decided at the
    // second part as 10 > 9, where a text comparison would say the opposite; equal versions return
    // false.
    for (int I = 0; I < std::max(PA.size(), PB.size()); ++I) {
        const int X = PA.value(I), Y = PB.value(I);
        if (X != Y)
            return X > Y;
    }
    return false;
}

QString InstalledVersion(const QString& Folder)
{
    QFile F(QDir(Folder).filePath(QString::fromLatin1(UpdateManifestName)));
    TUpdateManifest M;
    // At most 1 MiB (1048576 bytes) is read. A manifest that is absent or does not parse falls
    // through to the program's own version.
    if (F.open(QIODevice::ReadOnly) && ParseUpdateManifest(F.read(1 << 20), M))
        return M.Version;
    if (SamePath(Folder) == SamePath(QCoreApplication::applicationDirPath()))
        return GetFileVersionNumbers(QCoreApplication::applicationFilePath());
    return QString();
}

TUpdateInstallResult VerifyUpdatePackages(const QStringList& Packages, const QString& DestPath,
                                          const TUpdateInstallOptions& Options, QList<TUpdateManifest>* Manifests,
                                          bool HashContents)
{
    const QByteArray Key = UpdatePublicKey();
    if (Key.isEmpty())
        return Fail(TUpdateInstallError::NotVerified, NoUpdateKeyText());
    if (DestPath.isEmpty() || !QFileInfo(DestPath).isDir())
        return Fail(TUpdateInstallError::DestPathNotFound, QStringLiteral("Zielverzeichnis nicht gefunden."));
    const QString Installed = InstalledVersion(DestPath);
    QList<TUpdateManifest> List;
    // The first package that fails ends the run, and the caller's Manifests list is then left as
    // it was. Each package is compared with the installed version, not with the other packages.
    for (const QString& P : Packages) {
        TUpdateManifest M;
        const TPackageCheck C = CheckUpdatePackage(P, Key, &M, HashContents);
        if (C != TPackageCheck::Valid)
            return Fail(TUpdateInstallError::NotVerified, QStringLiteral("%1\r\r%2").arg(PackageCheckText(C), P));
        // With no known installed version the comparison is skipped. An equal version is refused,
        // for example 5.2 over 5.2.
        if (Options.RequireNewer && !Installed.isEmpty() && !PackageVersionNewer(M.Version, Installed))
            return Fail(TUpdateInstallError::NotNewer,
                        QStringLiteral("Das Updatepaket enthält keine neuere Version (vorhanden: %1, im Paket: %2).")
                            .arg(Installed, M.Version));
        List << M;
    }
    if (Manifests)
        *Manifests = List;
    return TUpdateInstallResult();
}

TUpdateInstallResult InstallUpdatePackages(const QStringList& Packages, const QString& DestPath,
                                           const TUpdateInstallOptions& Options)
{
    // With unnamed files the content is hashed once, as it is unpacked;
    // nothing of it has a name before every file matched.
    const bool Unnamed = UpdateUnpackUnnamed && QFileInfo(DestPath).isDir() && UnnamedFilesWork(DestPath);
    QList<TUpdateManifest> Manifests;
    TUpdateInstallResult R = VerifyUpdatePackages(Packages, DestPath, Options, &Manifests, !Unnamed);
    if (!R.Ok())
        return R;
    // An empty package list passes the verification, but Manifests.first() below needs an element.
    if (Manifests.isEmpty())
        return Fail(TUpdateInstallError::UnpackError, QStringLiteral("Kein Updatepaket angegeben."));

    const QDir Dest(DestPath);
    // QTemporaryDir deletes its folder when it goes out of scope, so the early returns below need
    // no cleanup of the staged files.
    QTemporaryDir Staging(Dest.filePath(QStringLiteral(".klupdate-XXXXXX")));
    if (!Staging.isValid())
        return Fail(TUpdateInstallError::UnpackError,
                    QStringLiteral("Im Zielverzeichnis \"%1\" kann nicht geschrieben werden.").arg(DestPath));

    // name -> staged file; a later package's file replaces an earlier one's.
    QStringList Order;
    QMap<QString, QString> Staged;
    TFds Fds;
    QStringList Named;  // per file: the name an unnamed file gets once all matched
    // Points into Manifests, which must therefore not change from here on. It ends up at the
    // newest version; among equal ones the earliest package stays.
    const TUpdateManifest* Record = &Manifests.first();
    for (int P = 0; P < Packages.size(); ++P) {
        int Err = 0;
        std::unique_ptr<zip_t, decltype(&zip_discard)> Zip(
            zip_open(QFile::encodeName(Packages[P]).constData(), ZIP_RDONLY, &Err), &zip_discard);
        // Each package unpacks into its own subfolder "0", "1" and so on, so the same file name in
        // two packages does not clash under O_EXCL.
        QDir Sub(Staging.path());
        Sub.mkdir(QString::number(P));
        Sub.cd(QString::number(P));
        for (const TUpdateManifestFile& F : Manifests[P].Files) {
            const QString Target = Sub.filePath(F.Name);
            const int Fd = Unnamed ? OpenUnnamed(Sub.path())
                                   : ::open(QFile::encodeName(Target).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (Fd >= 0)
                Fds.List << Fd;
            if (!Zip || !UnpackVerified(Zip.get(), F, Fd))
                return Unnamed ? Fail(TUpdateInstallError::NotVerified,
                                      QStringLiteral("%1\r\r%2").arg(PackageCheckText(TPackageCheck::WrongHash), Packages[P]))
                               : Fail(TUpdateInstallError::UnpackError,
                                      QStringLiteral("Fehler beim Entpacken von \"%1\" aus \"%2\".").arg(F.Name, Packages[P]));
            // Fds.List and Named grow in step, because a failed open has already returned above;
            // the linking loop relies on equal indexes.
            Named << (Unnamed ? Target : QString());
            // If package 0 holds a and b and package 1 holds b and c, Order is a, b, c and
            // Staged[b] points to 1/b.
            if (!Staged.contains(F.Name))
                Order << F.Name;
            Staged[F.Name] = Target;
        }
        if (PackageVersionNewer(Manifests[P].Version, Record->Version))
            Record = &Manifests[P];
    }
    for (int I = 0; I < Named.size(); ++I)
        if (!Named[I].isEmpty() && !LinkUnnamed(Fds.List[I], Named[I]))
            return Fail(TUpdateInstallError::UnpackError,
                        QStringLiteral("Fehler beim Entpacken von \"%1\".").arg(QFileInfo(Named[I]).fileName()));
    // The manifest and its signature go to the end of Order, so a run that stops earlier has not
    // yet touched the old version record. Both come from the same Record and so belong together.
    for (const char* Name : {UpdateManifestName, UpdateSignatureName}) {
        const QString N = QString::fromLatin1(Name);
        const QString Target = QDir(Staging.path()).filePath(N);
        if (!WriteFile(Target, N == QLatin1String(UpdateManifestName) ? Record->Raw : Record->Signature))
            return Fail(TUpdateInstallError::UnpackError, QStringLiteral("Fehler beim Entpacken von \"%1\".").arg(N));
        Order << N;
        Staged[N] = Target;
    }

    QList<TPlaced> Placed;
    for (int I = 0; I < Order.size(); ++I) {
        const QString& Name = Order[I];
        TPlaced P;
        P.Target = Dest.filePath(Name);
        // Asked before this file is touched, so only earlier files need restoring. The count
        // includes manifest and signature: three program files are reported as 1 to 5 of 5.
        if (Options.OnFile && !Options.OnFile(Name, I + 1, int(Order.size()))) {
            Restore(Placed);
            return Fail(TUpdateInstallError::Aborted, QStringLiteral("Abbruch durch Benutzer."));
        }
        bool Ok = true;
        // exists() follows links and is false for a dangling one, so links are tested separately.
        // A "_" file left by an earlier run is removed first, because it would block the rename.
        if (QFileInfo(P.Target).exists() || QFileInfo(P.Target).isSymLink()) {
            QFile::remove(P.Target + u'_');
            Ok = QFile::rename(P.Target, P.Target + u'_');
            P.HadOld = Ok;
        }
        if (Ok) {
            Ok = QFile::rename(Staged[Name], P.Target);
            P.NewIn = Ok;
        }
        // Recorded even when a step failed: if the old file was moved but the new one did not
        // arrive, Restore still has to move the old one back.
        Placed << P;
        if (!Ok) {
            Restore(Placed);
            return Fail(TUpdateInstallError::CopyError,
                        QStringLiteral("Fehler beim Kopieren der Datei \"%1\" nach \"%2\".").arg(Name, DestPath));
        }
    }
    // The new files are all in place by now, so an old one that cannot be deleted is only listed
    // and the run still counts as a success.
    for (const TPlaced& P : Placed)
        if (P.HadOld && !RemoveMovedAside(P.Target + u'_'))
            R.LeftBehind << QFileInfo(P.Target).fileName() + u'_';
    R.Manifest = *Record;
    for (const QString& Name : Order)
        if (Name != QLatin1String(UpdateManifestName) && Name != QLatin1String(UpdateSignatureName))
            R.InstalledFiles << Name;
    return R;
}

} // namespace kl
