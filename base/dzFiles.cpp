/*
 * Wraps file system work in plain functions: a block copy, file facts, special folders, temporary
 * files, drive questions and a mask search. Free space and network type are asked of a path's
 * nearest existing folder, so the path itself may still be missing. Failures come back mostly as
 * codes, false, 0 or empty text; exceptions are left for overlong copy paths, a temporary file
 * that cannot be made and a bad drive letter. The copy's retry waits through one replaceable hook
 * and the search asks another for Escape. The search and the default wait run the message loop, so
 * other program code may be entered meanwhile.
 */
#include "base/dzFiles.h"

#include "base/dzDialogHook.h"
#include "base/dzFuncs.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "win/FileAccess.h"
#include "win/Registry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QThread>

#include <cstdio>
#include <filesystem>

namespace kl {

// Sleeps in slices and handles pending events after each, so windows stay alive: 250 ms become
// about 100, 100 and 50. The lower bound of 1 ms keeps the loop from spinning when less than a
// millisecond remains.
std::function<bool(int Ms)> WaitMillisecondsHook = [](int Ms) {
    const QDeadlineTimer Deadline(Ms);
    while (!Deadline.hasExpired()) {
        QThread::msleep(ulong(qBound(qint64(1), Deadline.remainingTime(), qint64(100))));
        QCoreApplication::processEvents();
    }
    return true;
};

std::function<bool()> EscapePressedHook = [] { return false; };

namespace {

QString ExpandFileName(const QString& FileName)
{
    return QDir::cleanPath(QFileInfo(FileName).absoluteFilePath());
}

// "X:" at the start: a Windows drive part, which no path here has.
bool HasDrivePart(const QString& Path)
{
    return Path.size() >= 2 && Path[1] == u':' && Path[0] != u'/' && Path[0] != u'\\';
}

// The nearest folder of Path that exists.
QString ExistingFolderOf(const QString& Path)
{
    // Climbs from the full path to its parents until a folder is found: with only "/data" present,
    // "/data/new/sub" gives "/data". The root is its own parent, which ends the loop even if
    // nothing was found.
    QString Folder = ExpandFileName(Path.isEmpty() ? QDir::currentPath() : Path);
    while (!QFileInfo(Folder).isDir()) {
        const QString Parent = QFileInfo(Folder).path();
        if (Parent == Folder)
            break;
        Folder = Parent;
    }
    return Folder;
}

QString ProgramBaseName()
{
    return ChangeFileExt(ExtractFileName(QCoreApplication::applicationFilePath()), QString());
}

bool SameFile(const QString& A, const QString& B)
{
    // Compares the files themselves, not their names, so a symbolic or hard link to the source
    // counts as the same file. A missing destination sets Ec and gives false.
    std::error_code Ec;
    return std::filesystem::equivalent(QFile::encodeName(A).toStdString(),
                                       QFile::encodeName(B).toStdString(), Ec)
           && !Ec;
}

} // namespace

// ------------------------------------------------------------ copying

void CopyFileProgress(const QString& Source, const QString& Dest, bool DenyWrite,
                      TFileError& FileError, const TCopyProgressEvent& OnProgress)
{
    const QString FullDest = ExpandFileName(Dest);
    FileError.Source = Source;
    FileError.Dest = FullDest;
    FileError.Error = 0;

    for (const QString& Path : {Source, FullDest}) {
        if (Path.size() > MaxCopyPathLength)
            throw EInOutError(QStringLiteral("   ") + QStringLiteral("FEHLER:") + u' '
                              + Format(QStringLiteral("Dateipfad ist länger als %d Zeichen (\"%s\")"),
                                       MaxCopyPathLength, Path));
    }

    const QFileInfo SourceInfo(Source);
    if (!SourceInfo.isFile()) {
        FileError.Error = 2;
        return;
    }
    // Size, permissions and times are taken before the source is opened, because reading may
    // change its access time. The free space check and the progress callback use this size too.
    const qint64 Size = SourceInfo.size();
    const QFile::Permissions Attributes = SourceInfo.permissions();
    const QDateTime AccessTime = SourceInfo.lastRead();
    const QDateTime WriteTime = SourceInfo.lastModified();

    // Deny-write has no counterpart here: the source is not taken while some
    // process holds it open for writing.
    QFile In(Source);
    QElapsedTimer Since;
    Since.start();
    // The test for writers comes first, so with DenyWrite the source is not opened while it is
    // being written. Both causes share the 10 seconds, measured as real time, and both end in
    // error 102.
    while ((DenyWrite && win::IsFileOpenForWriting(Source)) || !In.open(QIODevice::ReadOnly)) {
        if (Since.elapsed() >= 10000) {
            FileError.Error = 102;
            return;
        }
        WaitMillisecondsHook(1000);
    }

    // Truncating the source as its own destination would lose it.
    if (SameFile(Source, FullDest)) {
        FileError.Error = 5;
        return;
    }
    QDir().mkpath(QFileInfo(FullDest).absolutePath());
    // A read-only destination would refuse the open below, so the owner gets write permission
    // first. The source's own permissions follow at the end of a successful copy.
    if (QFileInfo::exists(FullDest))
        QFile::setPermissions(FullDest, Attributes | QFile::WriteOwner);
    QFile Out(FullDest);
    // Truncating comes before the free space check, so the room the old content took can count as
    // free. Unbuffered writing makes a write error show at the block that caused it.
    if (!Out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        // An existing destination that could not be opened keeps its content.
        FileError.Error = 5;
        return;
    }

    qint64 Total = 0;
    qint64 Free = 0;
    // An unknown free space counts as 0, so then an empty source still passes and anything larger
    // ends with error 20.
    if (!DiskFreeSpace(QFileInfo(FullDest).absolutePath(), Total, Free))
        Free = 0;
    if (Free < Size) {
        FileError.Error = 20;
    } else {
        QByteArray Block(CopyBlockSize, Qt::Uninitialized);
        qint64 Read = 0;
        // A block shorter than CopyBlockSize ends the loop: 40000 bytes are read as 16385, 16385
        // and 7230. A size that is an exact multiple, such as 32770, needs one more read of 0
        // bytes, and the callback is then called with 0. An empty source also gets one such call.
        do {
            Read = In.read(Block.data(), CopyBlockSize);
            if (Read < 0) {
                FileError.Error = 100;
                break;
            }
            if (Read > 0 && Out.write(Block.constData(), Read) != Read) {
                FileError.Error = 101;
                break;
            }
            // The callback runs after the block is written, and its false counts even on the last
            // block: the finished copy is then removed as stopped.
            if (OnProgress && !OnProgress(Source, FullDest, Size, Read)) {
                FileError.Error = 1;
                break;
            }
        } while (Read == CopyBlockSize);
    }

    // The creation time cannot be set here; access and write times can.
    Out.setFileTime(AccessTime, QFileDevice::FileAccessTime);
    // The times are set after the last write, which would otherwise replace them, and before the
    // close, because setFileTime needs an open file.
    Out.setFileTime(WriteTime, QFileDevice::FileModificationTime);
    Out.close();
    // Closing can still report a failure of its own. It counts when nothing went wrong before, so
    // an earlier code is not overwritten.
    if (FileError.Error == 0 && Out.error() != QFileDevice::NoError)
        FileError.Error = 101;

    // These codes arise after the destination was truncated, so what is left is a fragment and
    // goes away. Codes 2, 5 and 102 have returned earlier, which leaves success for the default
    // branch.
    switch (FileError.Error) {
    case 1:
    case 20:
    case 100:
    case 101:
        Out.remove();
        break;
    default:
        QFile::setPermissions(FullDest, Attributes);
        break;
    }
}

// ------------------------------------------------------------ file facts

qint64 FileSize64(const QString& FileName)
{
    const QFileInfo Info(ExpandFileName(FileName));
    return Info.isFile() ? Info.size() : -1;
}

TDateTime FileDateTime(const QString& FileName)
{
    const QFileInfo Info(FileName);
    if (!Info.exists())
        return 0;
    const QDateTime Written = Info.lastModified();
    // The file exists but its time cannot be read. The user is told, and the caller gets the same
    // 0 as for a missing file.
    if (!Written.isValid()) {
        ShowErrorDialog(Format(QStringLiteral("Exception in FileDateTime(\"%s\")"), FileName), QString());
        return 0;
    }
    return QDateTimeToDateTime(Written);
}

bool SetFileReadOnly(const QString& FileName, bool ReadOnly)
{
    constexpr QFile::Permissions WriteBits =
        QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
    const QFile::Permissions Now = QFile::permissions(FileName);
    QFile::setPermissions(FileName, ReadOnly ? Now & ~WriteBits : Now | QFile::WriteOwner);
    return true;
}

QString ShortPathName(const QString& Path)
{
    return Path;
}

bool DiskFreeSpace(const QString& DriveOrPath, qint64& Total, qint64& FreeForCaller)
{
    // Total and FreeForCaller keep their old values on this path and when the storage is not
    // ready, so callers must look at the result first.
    if (HasDrivePart(DriveOrPath))
        return false;
    const QStorageInfo Storage(ExistingFolderOf(DriveOrPath));
    if (!Storage.isValid() || !Storage.isReady())
        return false;
    Total = Storage.bytesTotal();
    FreeForCaller = Storage.bytesAvailable();
    return Total >= 0 && FreeForCaller >= 0;
}

// ------------------------------------------------------------ folders

bool CreateFolderPath(const QString& Folder)
{
    if (Folder.isEmpty())
        return false;
    QDir().mkpath(Folder);
    // The answer comes from the folder's presence, not from mkpath, so a folder that was already
    // there gives true and a file of that name gives false.
    return QFileInfo(Folder).isDir();
}

bool IsDirWriteProtected(const QString& Folder)
{
    // A fresh file of a unique name, created exclusively: a file or a
    // symbolic link that stands in the folder under the test name is never
    // opened, so nothing is written through it.
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
        return true;
    QTemporaryFile Test(IncludeTrailingPathDelimiter(Folder) + QStringLiteral("checkwriteaccess-XXXXXX.txt"));
    Test.setAutoRemove(true);
    if (!Test.open())
        return true;
    // The write may only fill a buffer; flush hands the 5 bytes to the system, so that a full disk
    // is noticed here as well.
    const bool Written = Test.write("Test\n") == 5 && Test.flush() && Test.error() == QFileDevice::NoError
                         && QFileInfo::exists(Test.fileName());
    Test.close();
    return !Written;
}

QString GetMyDocumentsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString GetDesktopDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString GetAppDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString GetLocalAppDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString GetTempDir()
{
    return IncludeTrailingPathDelimiter(QDir::tempPath());
}

QString GetWindowsDir()
{
    return {};
}

QString GetSystemDir()
{
    return {};
}

QString GetProgramFilesDir()
{
    TRegistry Registry(HKEY_LOCAL_MACHINE);
    if (!Registry.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion")))
        return {};
    return Registry.ReadString(QStringLiteral("ProgramFilesDir"));
}

QString GetAppDocumentsDir()
{
    const QString Documents = GetMyDocumentsDir();
    // Without this test an empty documents folder would lead to "/" and the program name, a folder
    // at the root of the file system.
    if (Documents.isEmpty())
        return {};
    const QString Folder = Documents + u'/' + ProgramBaseName();
    CreateFolderPath(Folder);
    return Folder;
}

// ------------------------------------------------------------ temporary files

namespace {

// Deleted when the program ends, through the destructor of this list.
class TTempFileList {
public:
    ~TTempFileList()
    {
        // Names were encoded when added, so at program end plain std::remove is enough. A file
        // that is already gone makes it fail without effect.
        for (const QByteArray& Name : FNames)
            std::remove(Name.constData());
    }
    void Add(const QString& Name) { FNames.append(QFile::encodeName(Name)); }

private:
    QList<QByteArray> FNames;
};

TTempFileList& TempFiles()
{
    // Built at the first call and destroyed at normal program exit, which is when the files are
    // deleted. An aborted program leaves them behind.
    static TTempFileList List;
    return List;
}

} // namespace

QString CreateTempFile(const QString& Ext, bool DeleteAtExit)
{
    TTempFileList& List = TempFiles();
    // The name is made unique with the extension already on, so that no
    // rename can meet another file.
    QTemporaryFile File(QDir::tempPath() + QStringLiteral("/TMPXXXXXX") + Ext);
    // The object goes out of scope at the end of this function and would take the file with it.
    File.setAutoRemove(false);
    if (!File.open())
        throw EInOutError(File.errorString());
    const QString Name = File.fileName();
    File.close();
    if (DeleteAtExit)
        List.Add(Name);
    return Name;
}

// ------------------------------------------------------------ drives

bool DriveAvailable(const QString& Path)
{
    // Network style paths and paths without a drive part are asked as folders. For the rest the
    // letter decides: "c:/x" gives false, "1:/x" raises.
    if (Path.startsWith(u'\\') || Path.startsWith(QStringLiteral("//")) || !HasDrivePart(Path))
        return QFileInfo(Path).isDir();
    const QChar Letter = Path[0].toUpper();
    if (Letter < u'A' || Letter > u'Z')
        throw EConvertError(QStringLiteral("Kein Laufwerksbuchstabe"));
    return false;
}

QString DriveVolumeLabel(QChar Letter)
{
    Q_UNUSED(Letter);
    return QStringLiteral("[]");
}

QString NetworkDriveTarget(QChar Letter)
{
    return DriveVolumeLabel(Letter);
}

bool IsNetworkDrive(const QString& Path)
{
    // An empty path has to be caught here, since ExistingFolderOf would answer for the current
    // folder instead.
    if (Path.isEmpty() || HasDrivePart(Path))
        return false;
    const QStorageInfo Storage(ExistingFolderOf(Path));
    if (!Storage.isValid())
        return false;
    const QByteArray Type = Storage.fileSystemType().toLower();
    static const QByteArrayList NetworkTypes = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p", "ceph",
        "glusterfs", "lustre", "davfs", "fuse.sshfs", "fuse.davfs2", "fuse.rclone",
        "fuse.glusterfs", "fuse.cephfs"};
    return NetworkTypes.contains(Type);
}

void GetDriveList(TStringList& List, TDriveTypes Types)
{
    Q_UNUSED(Types);
    List.Clear();
}

// ------------------------------------------------------------ searching

namespace {

QStringList SplitMasks(const QString& Masks)
{
    QStringList Result;
    const int Count = TokenCount(Masks, u';');
    for (int I = 1; I <= Count; ++I) {
        // Fields count from 1. The quote keeps a ";" inside a quoted mask from splitting it, and
        // blank fields are dropped.
        const QString Mask = Trim(ExtractField(I, Masks, u';', u'"'));
        if (!Mask.isEmpty())
            Result.append(Mask);
    }
    return Result;
}

// One object serves the whole recursion: the visited folders, the total, the list and the stop
// flag are shared by all levels of Run.
struct TSearch {
    QStringList MaskList;
    QString Masks;
    QString ExcludeMasks;
    bool Recursive = false;
    TDateTime MinDate = 0;
    TStringList* List = nullptr;
    QSet<QString> Visited;  // canonical folders, against links that loop
    qint64 Total = 0;
    bool Stopped = false;

    bool Excluded(const QString& Name) const
    {
        return !ExcludeMasks.isEmpty() && MatchesMaskList(Name, ExcludeMasks);
    }

    void Run(const QString& Dir)
    {
        // The canonical path resolves links, so a link back to a parent folder is met as already
        // visited and ends there. It is empty for a missing folder, which adds nothing.
        const QString Canonical = QFileInfo(Dir).canonicalFilePath();
        if (Canonical.isEmpty() || Visited.contains(Canonical))
            return;
        Visited.insert(Canonical);

        const QDir Folder(Dir);
        const QString Prefix = ExcludeTrailingPathDelimiter(Dir) + u'/';
        const QFileInfoList Files = Folder.entryInfoList(
            QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
        QSet<QString> Listed;
        // Masks form the outer loop, so files are ordered by mask first and by name within it:
        // "*.txt;a*" on a.doc, a.txt and b.txt lists a.txt, b.txt, a.doc. Listed keeps a.txt from
        // coming twice, and it holds names of this folder alone.
        for (const QString& Mask : MaskList) {
            for (const QFileInfo& File : Files) {
                const QString Name = File.fileName();
                if (Listed.contains(Name) || !MatchWildcard(Name, Mask))
                    continue;
                // The loop matched the name as it stands; MatchesMaskList strips blanks and
                // control characters at both ends first. A file has to pass both forms.
                if (MatchesMaskList(Name, Masks) && !Excluded(Name)
                    && (MinDate == 0 || QDateTimeToDateTime(File.lastModified()) >= MinDate)) {
                    Listed.insert(Name);
                    List->Add(Prefix + Name);
                    Total += File.size();
                }
                QCoreApplication::processEvents();
                if (EscapePressedHook()) {
                    Stopped = true;
                    return;
                }
            }
        }
        if (!Recursive)
            return;
        const QFileInfoList Subfolders = Folder.entryInfoList(
            QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& Sub : Subfolders) {
            // Exclude masks hold for folder names too: "*.bak" skips a folder "old.bak" with all
            // it contains. Masks is not asked about folders, so "*.txt" still searches a folder
            // "docs".
            if (Excluded(Sub.fileName()))
                continue;
            Run(Prefix + Sub.fileName());
            // Leaves the remaining subfolders at each level, so one Escape ends the whole
            // recursion.
            if (Stopped)
                return;
        }
    }
};

} // namespace

qint64 FindFiles(const QString& Dir, const QString& Masks, const QString& ExcludeMasks,
                 bool Recursive, TDateTime MinDate, TStringList& List)
{
    List.Clear();
    if (Dir.isEmpty() || Masks.isEmpty())
        return 0;
    TSearch Search;
    Search.MaskList = SplitMasks(Masks);
    Search.Masks = Masks;
    Search.ExcludeMasks = ExcludeMasks;
    Search.Recursive = Recursive;
    Search.MinDate = MinDate;
    Search.List = &List;
    Search.Run(Dir);
    // A partial list could pass for a complete one, so it is dropped. The beep belongs to
    // QApplication, which a console program lacks.
    if (Search.Stopped) {
        List.Clear();
        Search.Total = 0;
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            QApplication::beep();
    }
    // Waits until Escape is released, so that the same key press does not also reach the code that
    // runs next. The hook must therefore report the key's present state; one that kept answering
    // true would hold the program here.
    while (EscapePressedHook()) {
        QThread::msleep(10);
        QCoreApplication::processEvents();
    }
    return Search.Total;
}

} // namespace kl
