#pragma once
// Files, folders and drives: copying with retries, free-space check and
// progress, file facts, folder creation and the write test, the user's
// special folders, temporary files that vanish at program end, drives, and a
// file search over mask lists. Paths use "/".
//
// Here, on Linux: there are no drive letters, so a drive part ("C:") is
// never available and the drive list stays empty; the free space, the
// network test and DriveAvailable ask the file system that holds a path.

#include "rtl/DateUtils.h"

#include <QString>
#include <QtGlobal>

#include <functional>

namespace kl {

class TStringList;

// ------------------------------------------------------------ copying

// Filled by CopyFileProgress; the caller owns it. Error: 0 success; 1 stopped
// by the progress callback; 2 source missing; 5 destination cannot be
// created; 20 not enough free space at the destination; 100 read error; 101
// write error; 102 source not openable within 10 seconds.
struct TFileError {
    QString Source;  // as given
    QString Dest;    // expanded to a full path
    int Error = 0;
    QString ErrorMessage;  // the caller's; not set by the copy
    bool ErrorHandled = false;
    QString User;
};

// Called after each block with the total size of the source and the number
// of bytes just read; false stops the copy.
using TCopyProgressEvent =
    std::function<bool(const QString& Source, const QString& Dest, qint64 Total, qint64 Block)>;

constexpr int CopyBlockSize = 16385;
constexpr int MaxCopyPathLength = 260;

// Copies one file block by block. With DenyWrite the source is not taken
// while any process holds it open for writing; opening is retried every
// second for 10 seconds. The destination's folders are created, a read-only
// destination is overwritten, and the copy gets the source's permissions
// and times; a copy that failed half-way is removed. A source or
// destination path longer than MaxCopyPathLength raises EInOutError; every
// other outcome is in FileError.
void CopyFileProgress(const QString& Source, const QString& Dest, bool DenyWrite,
                      TFileError& FileError, const TCopyProgressEvent& OnProgress = {});

// ------------------------------------------------------------ file facts

// Size of the (expanded) file, -1 when there is no such file.
qint64 FileSize64(const QString& FileName);
// Last-write time (local), 0 when the file is missing.
TDateTime FileDateTime(const QString& FileName);
// Read-only takes every write permission away; clearing it gives the owner
// write permission. Other permissions stay. Always true.
bool SetFileReadOnly(const QString& FileName, bool ReadOnly);
// There are no 8.3 names here: the path itself.
QString ShortPathName(const QString& Path);
// Total size and space free for the caller of the file system that holds
// DriveOrPath (its nearest existing folder; the current folder for an empty
// text). False for a drive part and when the system cannot tell.
bool DiskFreeSpace(const QString& DriveOrPath, qint64& Total, qint64& FreeForCaller);

// ------------------------------------------------------------ folders

// Creates Folder with all missing parents; true when it exists afterwards.
bool CreateFolderPath(const QString& Folder);
// Creates a new file of a unique name ("checkwriteaccess-XXXXXX.txt") in
// Folder, writes to it and removes it again; true when that failed in any way.
bool IsDirWriteProtected(const QString& Folder);

// Special folders without a trailing "/", empty when the system has none.
QString GetMyDocumentsDir();   // documents
QString GetDesktopDir();
QString GetAppDataDir();       // roaming application data: $XDG_CONFIG_HOME
QString GetLocalAppDataDir();  // local application data: $XDG_DATA_HOME
QString GetTempDir();          // with a trailing "/"
QString GetWindowsDir();       // none here
QString GetSystemDir();        // none here
QString GetProgramFilesDir();  // "ProgramFilesDir" of the machine's registry
// The documents folder, "/" and the running program's name without
// extension; created when missing.
QString GetAppDocumentsDir();

// ------------------------------------------------------------ temporary files

// A new empty file "TMP…" + Ext in the temporary folder (Ext as given, e.g.
// ".pdf"); with DeleteAtExit it is deleted when the program ends. Raises
// EInOutError when no file can be created.
QString CreateTempFile(const QString& Ext, bool DeleteAtExit);

// ------------------------------------------------------------ drives

// A path with a drive part: raises EConvertError "Kein Laufwerksbuchstabe"
// when the part is not a letter A to Z, else false (no drive letters here).
// Any other path: true when that folder exists.
bool DriveAvailable(const QString& Path);
// "[" + label + "]"; "[]" when the label cannot be read (always, here).
QString DriveVolumeLabel(QChar Letter);
// The remote name a mapped drive letter points to, else DriveVolumeLabel.
QString NetworkDriveTarget(QChar Letter);
// True when Path lies on a network file system (NFS, SMB, sshfs, ...).
bool IsNetworkDrive(const QString& Path);

// The system drive type numbers; a set of them is a bit mask.
enum class TDriveType { Unknown = 0, NoRootDir = 1, Removable = 2, Fixed = 3, Remote = 4, CDRom = 5, RamDisk = 6 };
using TDriveTypes = unsigned;
constexpr TDriveTypes DriveTypeBit(TDriveType Type) { return 1u << unsigned(Type); }

// List is cleared and gets one line per present drive of the given types;
// with no drive letters here it stays empty.
void GetDriveList(TStringList& List, TDriveTypes Types);

// ------------------------------------------------------------ searching

// Fills List with Dir + "/" + name of the files of Dir that match one of
// Masks and none of ExcludeMasks (";"-separated, double-quote quoting) and
// were last written at or after MinDate (0: any time); with Recursive also
// of its subfolders (those ExcludeMasks names are skipped). Each file is
// listed once. Returns their total size. Escape stops the search with an
// empty List, 0 and a beep.
qint64 FindFiles(const QString& Dir, const QString& Masks, const QString& ExcludeMasks,
                 bool Recursive, TDateTime MinDate, TStringList& List);

// ------------------------------------------------------------ waiting
// The window helpers register WaitMilliseconds and EscapePressed here; until
// then the wait lets the message loop run in steps of 100 ms, and Escape is
// never seen as pressed.

extern std::function<bool(int Ms)> WaitMillisecondsHook;
extern std::function<bool()> EscapePressedHook;

} // namespace kl
