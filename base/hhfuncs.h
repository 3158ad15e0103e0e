#pragma once
// The program's help: a folder of HTML pages, or the product's online
// manual, opened in the browser.
//
// The program names its help by the help file it would have had
// ("kelvo_de.chm"); the pages lie in the folder of that name with ".help" in
// place of ".chm" ("kelvo_de.help/"), one page per topic under the topic's
// name ("sync_run.htm"). When the online manual's address is set (an http or
// https address), topics open there instead: address + "/" + topic.
//
// A diagnostic log of the help calls ("HHDebug.txt") is kept when a file
// "debug.debug" lies in the program folder or the command line has "/debug"
// or "-debug".

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QUrl;

namespace kl {

// How the help is shown. Only htHHAPI shows anything here: the two help
// viewer programs of Windows do not exist, so they report "not found".
enum THostType { htHHAPI, htKeyHHexe, htHHexe };

// Results of the show operations.
constexpr int HH_OK = 0;              // shown
constexpr int HH_NOT_INSTALLED = 1;   // the help folder or the page is not there
constexpr int HH_NO_KEYHH = 2;        // "KeyHH.EXE" not found
constexpr int HH_NO_HHEXE = 3;        // "HH.EXE" not found

// The commands of the application's help event.
constexpr quint16 HELP_CONTEXT = 1;
constexpr quint16 HELP_QUIT = 2;
constexpr quint16 HELP_INDEX = 3;
constexpr quint16 HELP_CONTENTS = 3;
constexpr quint16 HELP_HELPONHELP = 4;
constexpr quint16 HELP_SETINDEX = 5;
constexpr quint16 HELP_SETCONTENTS = 5;
constexpr quint16 HELP_CONTEXTPOPUP = 8;
constexpr quint16 HELP_FORCEFILE = 9;
constexpr quint16 HELP_CONTEXTMENU = 10;
constexpr quint16 HELP_FINDER = 11;
constexpr quint16 HELP_WM_HELP = 12;
constexpr quint16 HELP_SETPOPUP_POS = 13;
constexpr quint16 HELP_KEY = 257;
constexpr quint16 HELP_COMMAND = 258;
constexpr quint16 HELP_PARTIALKEY = 261;
constexpr quint16 HELP_MULTIKEY = 513;
constexpr quint16 HELP_SETWINPOS = 515;

// The application's help event: it receives a help command and its data;
// CallHelp false tells the application that the help was taken care of.
// The result tells whether the command was handled.
using THelpEvent = std::function<bool(quint16 Command, qintptr Data, bool& CallHelp)>;
extern THelpEvent ApplicationOnHelp;
// The application's help request (F1 on a control with a help context):
// the help event with HELP_CONTEXT; false without an event.
bool ApplicationHelpContext(int Context);
bool ApplicationHelpCommand(quint16 Command, qintptr Data);

using THelpProcCallback1 = std::function<void(int ContextId)>;
using THelpProcCallback2 = std::function<void(int ContextId, QPoint PopupXY)>;

class THookHelpSystem {
public:
    // Stores the values and becomes the application's help event (the
    // previous one is kept) and the one help object of the program.
    THookHelpSystem(const QString& aDefChmFile, const QString& aDefWinDef, THostType aHostType);
    // Restores the previous help event.
    virtual ~THookHelpSystem();
    THookHelpSystem(const THookHelpSystem&) = delete;
    THookHelpSystem& operator=(const THookHelpSystem&) = delete;

    bool HelpHook(quint16 Command, qintptr Data, bool& CallHelp);
    // The help's start page ("index.htm" of the folder): a help folder has
    // no table of context numbers.
    int HelpContext(int aContextId);
    // The entry of all dialogs. With Ctrl held down the link is also copied
    // to the clipboard and shown.
    int HelpTopic(const QString& aTopic);
    // A topic of another help file, or a complete path "file::/topic".
    int HelpTopic2(const QString& aChmFile, const QString& aTopic, const QString& aWinDef);
    int HelpTopic3(const QString& aChmPath);

    QString FChmFile;
    QString FWinDef;
    THostType FHostType;
    THelpEvent FOldHelpEvent;
    bool FOKToCallOldHelpEvent = false;
    THelpProcCallback1 HelpCallback1;
    THelpProcCallback2 HelpCallback2;
    QPoint FPopupXY;
    // Base address of the online manual; empty (or no http/https address):
    // the help folder.
    QString FExternalDomain;
};

// The one help object; nullptr while there is none.
THookHelpSystem* HookHelpSystem();

// The folder of pages that stands for a help file: ".chm" (any case)
// replaced by ".help"; any other name with ".help" added. A folder given
// as such stays.
QString HelpPagesFolder(const QString& ChmFile);

// The help topic in the form the help viewer takes it ("file::/topic>win").
QString HHFormatURL(const QString& ChmFile, const QString& Topic, const QString& WinDef, THostType HostType);

// Closes the program's help windows; the browser's windows are not the
// program's, so there is nothing to close here.
void HHCloseAllWindows();

// Opens a page or an address in the browser; true when the desktop took it.
// Tests replace it.
extern std::function<bool(const QUrl& Url)> HelpOpenURL;
// Whether a Ctrl key is held down now. Tests replace it.
extern std::function<bool()> HelpCtrlDown;

// The diagnostic log of the help calls.
class TDLogFile {
public:
    // Debug mode and file for a program in ProgramDir started with
    // Arguments (Arguments[0] being the program); then Reset.
    TDLogFile(const QString& ProgramDir, const QStringList& Arguments);

    QString FFilename;
    bool FDebugMode = false;
    bool FTimeStamp = true;
    bool FHeaderDump = true;
    bool FAppendMode = false;

    // A line in debug mode only: time and three blanks, then Text; "-" or
    // "=" a line of 80 of them, a text beginning with "!" without time and "!".
    void DebugOut(const QString& Text);
    // A warning box with Text, logged in debug mode.
    void ReportError(const QString& Text);
    // Opens the log file, or tells that there is none.
    void Show();
    // Deletes the file (without append mode) and writes the header in debug mode.
    void Reset();
    void CopyLogTo(const QString& FileName);
    // The program folder when it is writable, else the temporary folder; with "/".
    QString GetLogDir() const;

private:
    void WriteHeader();
    void WriteLine(const QString& Line);

    QString FProgramDir;
    QStringList FArguments;
};

// The log of the running program, made at its first use.
TDLogFile& HHLog();

} // namespace kl
