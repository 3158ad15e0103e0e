#pragma once
// Handing work to the desktop: opening documents and addresses, starting
// programs, shell links, the file-type icons, and the file and folder
// choosers.
//
// The desktop here is a freedesktop one. Documents and addresses open
// through its URL handler (QDesktopServices); only http, https, mailto and
// tel addresses and existing files that are no programs are opened that
// way. Programs are started with an argument list (QProcess), never through
// a shell. Shell links are desktop entries (".desktop" files) in the
// folders the desktop reads: the autostart folder, the applications folder
// of the menu, the desktop folder.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QIcon;
class QWidget;

namespace kl {

class TStringList;

// ------------------------------------------------------- opening and starting

// Opens an http, https, mailto or tel address, or an existing file that is
// no program, with the program the user chose for it; true when the desktop
// took it. A text that is neither an address nor an existing file shows
// "Datei nicht gefunden "<Text>"" and gives false; other refusals are silent.
bool ShellOpen(const QString& Text);

// The result ShellExecuteElevated gives: raised rights are not available here.
constexpr int SE_ERR_ACCESSDENIED = 5;
// Starting a program with raised rights; always SE_ERR_ACCESSDENIED here
// (success would be above 32).
int ShellExecuteElevated(const QString& FileName, const QString& Params, const QString& Dir,
                         int ShowCmd);

// The code ExecuteAndWait gives for a program that is still running.
constexpr int STILL_ACTIVE = 259;
// Starts the program of CommandLine (program and arguments split as a shell
// would split words, with double quotes, but nothing else of a shell), waits
// up to TimeoutMs milliseconds (a negative value: until it ends) without
// letting events run, and gives its exit code, STILL_ACTIVE when it is still
// running (it goes on running), or -1 when it could not be started.
// ShowCmd has no meaning here.
int ExecuteAndWait(const QString& CommandLine, int ShowCmd, int TimeoutMs);

// The German text of a shell start error code.
QString ShellErrorText(int Code);

// Asks the file manager (org.freedesktop.FileManager1) for its properties
// window of the file.
void ShowFileProperties(const QString& FileName);

// True when FileName exists and the desktop names a program for its type
// (or for a type it is derived from).
bool HasAssociatedProgram(const QString& FileName);
// The same for a MIME type named as the desktop names them.
bool HasProgramForMimeType(const QString& MimeName);

// ShellOpen of the file when a program is associated; otherwise the error
// "Kein PDF-Reader installiert" and false.
bool OpenPDFFile(const QString& FileName);

// File attributes GetSystemIconIndex reads.
constexpr quint32 FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr quint32 FILE_ATTRIBUTE_NORMAL = 0x80;

// The index of the icon for the type of FileName in the program's list of
// file-type icons (which stands for the system's image list), worked out
// from the name alone; a folder when Attributes has FILE_ATTRIBUTE_DIRECTORY.
int GetSystemIconIndex(const QString& FileName, quint32 Attributes);
// The icon behind an index of GetSystemIconIndex, from the desktop's icon
// theme; a null icon for an unknown index.
QIcon SystemIcon(int Index);

// -------------------------------------------------------------- shell links

// The file name extension of shell links here.
inline const QString ShellLinkExtension = QStringLiteral(".desktop");

// The folder of a shell folder name: "Desktop", "Startup" (autostart) or
// "Programs" (the applications menu); with AllUsers the system-wide folder
// (also for the names with "Common " in front), empty when there is none.
// Case is ignored.
QString ShellFolderPath(const QString& ShellFolder, bool AllUsers);

// Creates LinkName + ShellLinkExtension in the shell folder (created when
// missing): a program entry that starts Target with Arguments in the folder
// of Target, or, for a folder or a document, a link entry that opens it.
// True; raises EOSError when the link cannot be written.
bool CreateShellLink(const QString& LinkName, const QString& Target, const QString& Arguments,
                     const QString& ShellFolder, bool AllUsers);
bool DeleteShellLink(const QString& LinkName, const QString& ShellFolder, bool AllUsers);
bool ShellLinkExists(const QString& LinkName, const QString& ShellFolder, bool AllUsers);

// Reads a desktop entry: the program or the linked file or folder (Path),
// the working folder, the arguments (blank-separated, double quotes around
// those with blanks) and the comment. True; raises EOSError when the file is
// no desktop entry or cannot be read.
bool ReadShellLink(const QString& LinkFile, QString& Path, QString& WorkDir, QString& Arguments,
                   QString& Description);

// ----------------------------------------------------------------- choosers

enum class TFileDialogKind { Open, Save, OpenFiles, Folder };

// Everything a chooser is opened with.
struct TFileDialogRequest {
    TFileDialogKind Kind = TFileDialogKind::Open;
    QString Title;
    QStringList NameFilters;  // as QFileDialog takes them: "Text (*.a *.b)"
    QString Directory;        // where the chooser starts
    QString FileName;         // the name filled in
    QWidget* Owner = nullptr;
};

// When set, it takes the place of the chooser window (tests): it gives true
// with the chosen paths in Selected, or false for a cancelled chooser.
using TFileDialogHandler = std::function<bool(const TFileDialogRequest& Request, QStringList& Selected)>;
extern TFileDialogHandler FileDialogHandler;

// Filter in the form "Text|*.a;*.b|Text|*.*". Without Owner the active
// window is the owner when it is visible.
//
// The save chooser when Save, else the open chooser. A FileName that is an
// existing folder starts the chooser there with no name; otherwise it starts
// in the folder of FileName with FileName filled in. Afterwards FileName is
// the chosen file, or when cancelled the name that was filled in. True when
// the user confirmed.
bool SelectFileDialog(const QString& Title, const QString& Filter, QString& FileName, QWidget* Owner,
                      bool Save);
// The open chooser for several files, starting in InitialDir with the first
// entry of Files filled in; when confirmed Files receives the chosen paths.
bool SelectFilesDialog(const QString& Title, const QString& Filter, const QString& InitialDir,
                       QWidget* Owner, TStringList& Files);
// The folder chooser; the chosen folder, or empty when cancelled or when the
// choice is no existing folder. With an InitialDir it opens there, in the
// middle of the screen.
QString BrowseForFolder(const QString& Title, const QString& InitialDir, QWidget* Owner);
// BrowseForFolder starting at Folder; true with Folder set when one was chosen.
bool SelectFolder(const QString& Title, QString& Folder, QWidget* Owner);

} // namespace kl
