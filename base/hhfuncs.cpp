/*
 * Routes help requests to HTML pages opened in the browser and keeps a debug log of the way they
 * take. A THookHelpSystem puts itself into ApplicationOnHelp while it lives; HelpHook then turns
 * help commands into callbacks or HelpContext, while callers with a topic use the HelpTopic
 * methods directly. Local requests end in ShowPage, which maps the help file name to a folder of
 * pages and returns an HH_ code that the public methods report through HHShowError. The log is a
 * single TDLogFile made at the first HHLog call; its debug mode, fixed at construction, decides
 * whether DebugOut writes anything.
 */
#include "base/hhfuncs.h"

#include "base/dzDialogHook.h"
#include "base/dzSystemInfo.h"
#include "base/dzAppTitle.h"
#include "base/dzWindowFuncs.h"
#include "rtl/SysUtils.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>
#include <QVersionNumber>

#include <memory>

namespace kl {

THelpEvent ApplicationOnHelp;

// Replaceable, like HelpCtrlDown below, so the desktop call can be swapped. An empty function
// counts as a refused start in OpenInBrowser and Show.
std::function<bool(const QUrl& Url)> HelpOpenURL = [](const QUrl& Url) {
    return QDesktopServices::openUrl(Url);
};

std::function<bool()> HelpCtrlDown = [] {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
};

namespace {

// The hook constructed last, not owned here. Its destructor clears the pointer, but only if no
// later hook has taken the place.
THookHelpSystem* FHelpSystem = nullptr;

QString HelpRes(const char* Text)
{
    return QCoreApplication::translate("hhfuncs", Text);
}

QString Quoted(const QString& S)
{
    return "\"" + S + "\"";
}

QString HelpCommandName(quint16 Command)
{
    // Names for the log only. Two names in one string share one value, which a switch can hold
    // only once.
    switch (Command) {
    case HELP_CONTEXT: return QStringLiteral("HELP_CONTEXT");
    case HELP_QUIT: return QStringLiteral("HELP_QUIT");
    case HELP_INDEX: return QStringLiteral("HELP_INDEX or HELP_CONTENTS");
    case HELP_HELPONHELP: return QStringLiteral("HELP_HELPONHELP");
    case HELP_SETINDEX: return QStringLiteral("HELP_SETINDEX or HELP_SETCONTENTS");
    case HELP_CONTEXTPOPUP: return QStringLiteral("HELP_CONTEXTPOPUP");
    case HELP_FORCEFILE: return QStringLiteral("HELP_FORCEFILE");
    case HELP_CONTEXTMENU: return QStringLiteral("HELP_CONTEXTMENU");
    case HELP_FINDER: return QStringLiteral("HELP_FINDER");
    case HELP_WM_HELP: return QStringLiteral("HELP_WM_HELP");
    case HELP_SETPOPUP_POS: return QStringLiteral("HELP_SETPOPUP_POS");
    case HELP_KEY: return QStringLiteral("HELP_KEY");
    case HELP_COMMAND: return QStringLiteral("HELP_COMMAND");
    case HELP_PARTIALKEY: return QStringLiteral("HELP_PARTIALKEY");
    case HELP_MULTIKEY: return QStringLiteral("HELP_MULTIKEY");
    case HELP_SETWINPOS: return QStringLiteral("HELP_SETWINPOS");
    default: return QStringLiteral("??");
    }
}

// "%20" stands for a blank; outer blanks go.
QString CleanPart(const QString& S)
{
    // Blanks are decoded before trimming, so an encoded blank at either end goes too: "%20a%20b"
    // becomes "a b".
    return QString(S).replace(QLatin1String("%20"), QLatin1String(" ")).trimmed();
}

// The topic as the viewer takes it: "/" separators, one "/" in front.
QString CleanTopic(const QString& Topic)
{
    QString T = CleanPart(Topic);
    // An empty topic stays empty instead of becoming "/": HHFormatURL then leaves out the "::"
    // part and ShowTopic falls back to the index page.
    if (T.isEmpty())
        return T;
    T.replace(u'\\', u'/');
    if (!T.startsWith(u'/'))
        T.prepend(u'/');
    return T;
}

bool IsOnlineAddress(const QString& Address)
{
    // Only a complete http or https address with a host counts; an empty or other FExternalDomain
    // makes HelpTopic use the local pages.
    const QUrl Url(Address, QUrl::StrictMode);
    const QString Scheme = Url.scheme().toLower();
    return Url.isValid() && (Scheme == QLatin1String("http") || Scheme == QLatin1String("https"))
           && !Url.host().isEmpty();
}

void WarningBox(const QString& Text)
{
    TTaskDialogRequest R;
    R.Instruction = ApplicationTitle();
    R.Content = Text;
    R.Icon = tiWarning;
    R.CommonButtons = cbOK;
    ExecuteTaskDialog(R);
}

void HHShowError(int Code)
{
    QString Text;
    switch (Code) {
    case HH_NOT_INSTALLED: Text = HelpRes("The help pages are not installed on this PC."); break;
    case HH_NO_KEYHH: Text = HelpRes("System file KeyHH.EXE was not found in the Windows folder."); break;
    case HH_NO_HHEXE: Text = HelpRes("System file HH.EXE was not found in the Windows folder."); break;
    default: Text = HelpRes("Unknown error returned by HHelpContext"); break;
    }
    HHLog().DebugOut(Format("HHShowError(%d), \"%s\"", Code, Text));
    WarningBox(Text);
}

// Opens Url in the browser; a refusal is reported like a failed shell start.
void OpenInBrowser(const QUrl& Url)
{
    if (HelpOpenURL && HelpOpenURL(Url))
        return;
    // ERROR_GEN_FAILURE: the desktop gives no reason.
    HHLog().ReportError(Format(HelpRes("Function ShellExecute(%s)\rReturned: %s"),
                               Url.toString() + ", ", "[Error:31] " + HelpRes("General Failure")));
}

// Shows the page of the help folder for the file; Page is the topic
// as the viewer takes it, "#" marking a place on the page.
int ShowPage(const QString& ChmFile, const QString& Page, THostType HostType)
{
    // These two host types end with their own error code before any page is looked up, so no
    // browser is started for them.
    if (HostType == htKeyHHexe)
        return HH_NO_KEYHH;
    if (HostType == htHHexe)
        return HH_NO_HHEXE;
    QString Path = Page;
    QString Fragment;
    const int Hash = Path.indexOf(u'#');
    // The place mark is split off before the file test, since no file carries it in its name:
    // "/a.htm#b" looks for "/a.htm" and sets "b" as the URL's fragment.
    if (Hash >= 0) {
        Fragment = Path.mid(Hash + 1);
        Path.truncate(Hash);
    }
    // Joined without a separator, so Page must begin with "/"; CleanTopic and the fixed index page
    // see to that.
    const QString File = QDir::cleanPath(HelpPagesFolder(ChmFile) + Path);
    if (ChmFile.isEmpty() || !QFileInfo(File).isFile())
        return HH_NOT_INSTALLED;
    QUrl Url = QUrl::fromLocalFile(File);
    if (!Fragment.isEmpty())
        Url.setFragment(Fragment);
    // A browser that will not start is reported inside this call. The result is still HH_OK, which
    // keeps the caller from showing a second message.
    OpenInBrowser(Url);
    return HH_OK;
}

int ShowTopic(const QString& ChmFile, const QString& Topic, const QString& WinDef, THostType HostType)
{
    const QString Url = HHFormatURL(ChmFile, Topic, WinDef, HostType);
    // The formatted address goes only into the log; the page itself is found from the file and
    // topic below.
    HHLog().DebugOut(Format("ShowTopic(\"%s\", %d)", Url, int(HostType)));
    QString Page = CleanTopic(Topic);
    if (Page.isEmpty())
        Page = QStringLiteral("/index.htm");
    const int Result = ShowPage(CleanPart(ChmFile), Page, HostType);
    HHLog().DebugOut(Format("  returned - %d", Result));
    return Result;
}

int ShowContext(const QString& ChmFile, int ContextId, THostType HostType)
{
    HHLog().DebugOut(Format("ShowContext(\"%s\", %d)", ChmFile, ContextId));
    // The context number is logged but does not choose the page: each id opens the index page.
    const int Result = ShowPage(CleanPart(ChmFile), QStringLiteral("/index.htm"), HostType);
    HHLog().DebugOut(Format("  returned - %d", Result));
    return Result;
}

} // namespace

bool ApplicationHelpCommand(quint16 Command, qintptr Data)
{
    if (!ApplicationOnHelp)
        return false;
    // The handler needs a variable to write to; what it leaves there is not read, and only its
    // return value goes back to the caller.
    bool CallHelp = true;
    return ApplicationOnHelp(Command, Data, CallHelp);
}

bool ApplicationHelpContext(int Context)
{
    return ApplicationHelpCommand(HELP_CONTEXT, Context);
}

QString HelpPagesFolder(const QString& ChmFile)
{
    QString F = ChmFile;
    // Trailing slashes would otherwise end up inside the name built below. The size check keeps a
    // lone "/" intact.
    while (F.endsWith(u'/') && F.size() > 1)
        F.chop(1);
    if (QFileInfo(F).isDir())
        return F;
    // Used when the name is not an existing folder: "help/app.chm" and "help/app" both give
    // "help/app.help".
    if (F.endsWith(QLatin1String(".chm"), Qt::CaseInsensitive))
        F.chop(4);
    return F + ".help";
}

QString HHFormatURL(const QString& ChmFile, const QString& Topic, const QString& WinDef, THostType HostType)
{
    const QString File = CleanPart(ChmFile);
    const QString T = CleanTopic(Topic);
    const QString Win = CleanPart(WinDef);
    QString Url;
    // Gives file::topic>window with absent parts left out: "a.chm", "b.htm" and "main" become
    // "a.chm::/b.htm>main", while without a topic it is "a.chm>main".
    if (T.isEmpty())
        Url = File;
    else
        Url = File.isEmpty() ? T : File + "::" + T;
    if (!Win.isEmpty())
        Url += ">" + Win;
    if (HostType == htHHexe)
        Url.prepend(QLatin1String("mk:@MSITStore:"));
    return Url;
}

void HHCloseAllWindows()
{
}

THookHelpSystem* HookHelpSystem()
{
    return FHelpSystem;
}

// ------------------------------------------------------------ THookHelpSystem

THookHelpSystem::THookHelpSystem(const QString& aDefChmFile, const QString& aDefWinDef, THostType aHostType)
    : FChmFile(aDefChmFile), FWinDef(aDefWinDef), FHostType(aHostType)
{
    HHLog().DebugOut(Format("THookHelpSystem.Create(\"%s\",\"%s\", %d)", aDefChmFile, aDefWinDef, int(aHostType)));
    // The previous handler is saved before it is replaced, so that HelpHook can call it and the
    // destructor can put it back. The lambda holds this object's address, so the object must not
    // be moved while hooked.
    FOldHelpEvent = ApplicationOnHelp;
    ApplicationOnHelp = [this](quint16 Command, qintptr Data, bool& CallHelp) {
        return HelpHook(Command, Data, CallHelp);
    };
    FHelpSystem = this;
}

THookHelpSystem::~THookHelpSystem()
{
    HHLog().DebugOut(QStringLiteral("THookHelpSystem.Destroy"));
    if (FHostType == htHHAPI)
        HHCloseAllWindows();
    // Puts back the handler found at construction, whatever is installed now. Nested hooks must
    // therefore be destroyed in reverse order, or a newer one is unhooked early.
    ApplicationOnHelp = FOldHelpEvent;
    if (FHelpSystem == this)
        FHelpSystem = nullptr;
}

bool THookHelpSystem::HelpHook(quint16 Command, qintptr Data, bool& CallHelp)
{
    HHLog().DebugOut(Format("THookHelpSystem.HelpHook(%s, %d)",
                            QString::number(Command) + " (" + HelpCommandName(Command) + ")", qint64(Data)));
    bool Result = true;
    // The earlier handler runs first and sets the return value, but the CallHelp it chooses is
    // overwritten below.
    if (FOKToCallOldHelpEvent && FOldHelpEvent)
        Result = FOldHelpEvent(Command, Data, CallHelp);
    // False tells the caller the command was dealt with here; the default branch sets it back to
    // true for commands this hook does not handle.
    CallHelp = false;
    switch (Command) {
    case HELP_CONTEXT:
        if (HelpCallback1)
            HelpCallback1(int(Data));
        else
            HelpContext(int(Data));
        break;
    case HELP_CONTEXTPOPUP:
        // The callback gets the position stored by the last HELP_SETPOPUP_POS, so that command has
        // to come before this one.
        if (HelpCallback2)
            HelpCallback2(int(Data), FPopupXY);
        else
            HelpContext(int(Data));
        break;
    case HELP_SETPOPUP_POS:
        // X is in the low 16 bits and Y in the next 16: 0x00640032 gives (50, 100).
        FPopupXY = QPoint(int(Data & 0xFFFF), int((Data >> 16) & 0xFFFF));
        break;
    default:
        CallHelp = true;
        break;
    }
    return Result;
}

int THookHelpSystem::HelpContext(int aContextId)
{
    HHLog().DebugOut(Format("HHelpContext(\"%s\", %d, \"%s\", %d)", FChmFile, aContextId, FWinDef, int(FHostType)));
    const int Result = ShowContext(FChmFile, aContextId, FHostType);
    if (Result != HH_OK)
        HHShowError(Result);
    return Result;
}

int THookHelpSystem::HelpTopic(const QString& aTopic)
{
    const bool Online = IsOnlineAddress(FExternalDomain);
    const QString Link = Online ? FExternalDomain + "/" + aTopic : aTopic;
    int Result = HH_OK;
    if (Online) {
        OpenInBrowser(QUrl(Link));
    } else {
        Result = HelpTopic2(FChmFile, aTopic, FWinDef);
    }
    // Holding Ctrl additionally copies the link and shows it, after the page has been requested.
    // This happens even when the topic could not be shown.
    if (HelpCtrlDown && HelpCtrlDown()) {
        if (QClipboard* C = QGuiApplication::clipboard())
            C->setText(Link);
        ForceAppForeground();
        TTaskDialogRequest R;
        R.Content = Format("Hilfethema:                          \r\n\r\nCHM-Datei: %s\r\n\r\nTopic: %s\r\n\r\n"
                           "(Link wurde in die Zwischenablage kopiert)",
                           FChmFile, Link);
        R.Icon = tiInformation;
        R.CommonButtons = cbOK;
        ExecuteTaskDialog(R);
    }
    return Result;
}

int THookHelpSystem::HelpTopic2(const QString& aChmFile, const QString& aTopic, const QString& aWinDef)
{
    HHLog().DebugOut(Format("HHDisplayTopic(\"%s\", %s, \"%s\", %d)", aChmFile, Quoted(aTopic), aWinDef,
                            int(FHostType)));
    const int Result = ShowTopic(aChmFile, aTopic, aWinDef, FHostType);
    if (Result != HH_OK)
        HHShowError(Result);
    return Result;
}

int THookHelpSystem::HelpTopic3(const QString& aChmPath)
{
    QString File = aChmPath;
    QString Topic;
    QString Win;
    const int Sep = File.indexOf(QLatin1String("::"));
    if (Sep >= 0) {
        Topic = File.mid(Sep + 2);
        File.truncate(Sep);
    }
    // The window name follows the last part present, so it is cut from the topic if there is one,
    // else from the file: "a.chm::/b.htm>main" gives "a.chm", "/b.htm" and "main", and
    // "a.chm>main" gives an empty topic.
    QString& Last = Topic.isEmpty() ? File : Topic;
    const int Gt = Last.indexOf(u'>');
    if (Gt >= 0) {
        Win = Last.mid(Gt + 1);
        Last.truncate(Gt);
    }
    return HelpTopic2(File, Topic, Win);
}

// ------------------------------------------------------------ TDLogFile

TDLogFile::TDLogFile(const QString& ProgramDir, const QStringList& Arguments)
    : FProgramDir(ProgramDir), FArguments(Arguments)
{
    // A file of this name in the program folder turns debugging on without any argument. Otherwise
    // the arguments are searched from index 1, as index 0 is the program.
    FDebugMode = QFileInfo::exists(QDir(ProgramDir).filePath(QStringLiteral("debug.debug")));
    for (int I = 1; I < Arguments.size() && !FDebugMode; ++I)
        FDebugMode = Arguments[I].compare(QLatin1String("/debug"), Qt::CaseInsensitive) == 0
                     || Arguments[I].compare(QLatin1String("-debug"), Qt::CaseInsensitive) == 0;
    // Mode and file name must both be set before Reset, which deletes the old file and may write
    // the header.
    FFilename = GetLogDir() + "HHDebug.txt";
    Reset();
}

QString TDLogFile::GetLogDir() const
{
    if (!FProgramDir.isEmpty()) {
        const QString Dir = QDir(FProgramDir).absolutePath() + "/";
        // Creating and removing a probe file shows whether the folder can really be written to; if
        // either fails, the temporary folder is used.
        QFile Probe(Dir + "$_Temp_$.$$$");
        if (Probe.open(QIODevice::WriteOnly)) {
            Probe.close();
            if (Probe.remove())
                return Dir;
        }
    }
    const QString Temp = QDir::tempPath();
    return (QDir(Temp).exists() ? Temp : QStringLiteral("/")) + (Temp.endsWith(u'/') ? "" : "/");
}

void TDLogFile::WriteLine(const QString& Line)
{
    QFile F(FFilename);
    // Has to be found out before opening, because opening creates the file; only an empty or new
    // file gets the byte order mark.
    const bool New = !F.exists() || F.size() == 0;
    if (!F.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QByteArray Bytes;
    if (New)
        Bytes.append("\xFF\xFE", 2);
    const QString Text = Line + "\r\n";
    // Writes UTF-16 with the low byte first, matching the mark: "A" becomes 41 00.
    for (QChar C : Text) {
        Bytes.append(char(C.unicode() & 0xFF));
        Bytes.append(char(C.unicode() >> 8));
    }
    F.write(Bytes);
    F.flush();
}

void TDLogFile::DebugOut(const QString& Text)
{
    if (!FDebugMode)
        return;
    // A lone "-" or "=" becomes a rule of 80 such characters, and a leading "!" is dropped and
    // suppresses the time stamp.
    if (Text == QLatin1String("-") || Text == QLatin1String("="))
        WriteLine(QString(80, Text[0]));
    else if (Text.startsWith(u'!'))
        WriteLine(Text.mid(1));
    else
        WriteLine((FTimeStamp ? TimeToStr(Now()) + "   " : QString()) + Text);
}

void TDLogFile::ReportError(const QString& Text)
{
    // The box appears whether or not debugging is on; only the log entry depends on it.
    WarningBox(Text);
    DebugOut(Text);
}

void TDLogFile::Show()
{
    if (QFileInfo(FFilename).isFile()) {
        if (!HelpOpenURL || !HelpOpenURL(QUrl::fromLocalFile(FFilename)))
            ReportError(Format(HelpRes("Function ShellExecute(%s)\rReturned: %s"), FFilename + ", ",
                               "[Error:31] " + HelpRes("General Failure")));
        return;
    }
    WarningBox("File not found\r" + FFilename + "\r" + "Debug Enabled = " + (FDebugMode ? "1" : "0"));
}

void TDLogFile::Reset()
{
    // Does not depend on debug mode: unless appending, a start without debugging also removes the
    // log of an earlier run.
    if (!FAppendMode && QFileInfo::exists(FFilename))
        QFile::remove(FFilename);
    if (FDebugMode && FHeaderDump)
        WriteHeader();
}

void TDLogFile::CopyLogTo(const QString& FileName)
{
    Q_UNUSED(FileName);
    ReportError(QStringLiteral("TDLogFile.CopyLogTo() func Not Implemented"));
}

void TDLogFile::WriteHeader()
{
    const QFileInfo ExeInfo(FArguments.isEmpty() ? QCoreApplication::applicationFilePath() : FArguments[0]);
    const QString Exe = ExeInfo.absoluteFilePath();
    const QString Version = GetFileVersionText(Exe, true);
    // Only the leading numbers of the kernel release are parsed; a suffix after them is left out
    // of the line below.
    const QVersionNumber Kernel = QVersionNumber::fromString(QSysInfo::kernelVersion());
    const QLocale System = QLocale::system();
    // Empty when the opener is not on the search path, which the browser line below then shows as
    // NO.
    const QString Browser = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    auto YesNo = [](bool B) { return B ? QStringLiteral("YES") : QStringLiteral("NO"); };

    DebugOut(QStringLiteral("="));
    DebugOut("!Log File:             \t" + FFilename);
    DebugOut("!Date:                 \t" + DateTimeToStr(Now()));
    DebugOut(Format("!Operating System:      \t%s %d.%d (Build %d) %s", QSysInfo::prettyProductName(),
                    Kernel.majorVersion(), Kernel.minorVersion(), Kernel.microVersion(), QSysInfo::kernelType()));
    DebugOut(Format("!SysLocale.DefaultLCID: \t%s (%s)", System.name(), System.bcp47Name()));
    DebugOut(Format("!SysLocale.PriLangID:   \t%s (%s)", QString::number(int(System.language())),
                    QLocale::languageToString(System.language())));
    DebugOut(Format("!SysLocale.SubLangID:   \t%s (%s)", QString::number(int(System.territory())),
                    QLocale::territoryToString(System.territory())));
    DebugOut("!DecimalSeparator:      \t" + QString(FormatSettings.DecimalSeparator));
    DebugOut("!EXE Path =          \t" + Exe);
    DebugOut("!EXE Version =       \t" + Version);
    DebugOut("!Actual CmdLine =  \t" + FArguments.join(u' '));
    DebugOut("!Cmdline Param(s) =  \t" + FArguments.mid(1).join(u' '));
    DebugOut("!_RunDir =           \t" + QDir::currentPath());
    DebugOut("!_ModuleName =       \t" + ExeInfo.fileName());
    DebugOut("!_ModuleDir =        \t" + ExeInfo.absolutePath());
    DebugOut("!_ModulePath =        \t" + ExeInfo.absoluteFilePath());
    DebugOut("!Module Version =       \t" + Version);
    // The help viewer of Windows is not here; the browser stands for it.
    DebugOut("!_hhInstalled =      \t" + YesNo(false));
    DebugOut("!_hhVerStr =         \t");
    DebugOut("!_hhFriendlyVerStr = \t");
    DebugOut("!_ieInstalled =      \t" + YesNo(!Browser.isEmpty()));
    DebugOut("!_ieVerStr =         \t" + Browser);
    DebugOut("!_ieFriendlyVerStr = \t");
}

TDLogFile& HHLog()
{
    // Built at the first call, so the application object must already exist to supply path and
    // arguments. Code run by the constructor, such as WriteHeader, must not call HHLog, since the
    // static is still being initialised then.
    static const std::unique_ptr<TDLogFile> Log =
        std::make_unique<TDLogFile>(QCoreApplication::applicationDirPath(), QCoreApplication::arguments());
    return *Log;
}

} // namespace kl
