/*
 * Answers questions about the system, the user, the program's version and its command line, and
 * carries out power and session actions, all on a Linux desktop behind a Windows-style interface.
 * Where Windows notions such as its version, SIDs or privileges have no counterpart, fixed answers
 * are given. The version texts go through ReadFileVersion, which knows only the running program
 * and takes its numbers from the Qt application object, so that version must be set beforehand.
 * Power actions run systemctl or loginctl and wait for them. User messages pass through
 * ShowPlainMessage, which a handler can take over.
 */
#include "base/dzSystemInfo.h"

#include "base/dzShell.h"

#include "base/dzFuncs.h"
#include "base/dzNumbers.h"
#include "rtl/SysUtils.h"
#include "win/Registry.h"
#include "win/UserSession.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>

#include <cerrno>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

namespace kl {

namespace {

QString SystemProgramName()
{
    return ChangeFileExt(ExtractFileName(QCoreApplication::applicationFilePath()), QString());
}

// Canonical paths resolve symbolic links, so the program is recognised under another name too.
// They are empty for missing files, and the isEmpty test keeps two empty paths from counting as
// equal.
bool IsRunningProgram(const QString& FileName)
{
    const QString Program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return !Program.isEmpty() && QFileInfo(FileName).canonicalFilePath() == Program;
}

// Build decides first, so a Build above 0 shows Release even when it is 0; without Build and
// Release only "2.5" remains. Prefix becomes part of the format string and must therefore contain
// no percent sign.
QString VersionText(quint16 Major, quint16 Minor, quint16 Release, quint16 Build, bool BuildWord,
                    const QString& Prefix)
{
    if (Build > 0)
        return Format(Prefix + (BuildWord ? QStringLiteral("%d.%d.%d Build %s") : QStringLiteral("%d.%d.%d.%s")),
                      int(Major), int(Minor), int(Release), IntToStrZero(Build, 3));
    if (Release > 0)
        return Format(Prefix + QStringLiteral("%d.%d.%d"), int(Major), int(Minor), int(Release));
    return Format(Prefix + QStringLiteral("%d.%d"), int(Major), int(Minor));
}

// Runs a system tool with an argument list; true when it ran and said yes.
bool RunTool(const QString& Program, const QStringList& Arguments)
{
    const QString Path = QStandardPaths::findExecutable(Program);
    // Blocks until the tool ends. A tool that crashes or cannot be started gives a negative code,
    // which also counts as a failure.
    return !Path.isEmpty() && QProcess::execute(Path, Arguments) == 0;
}

QString FirstLineOf(const QString& FileName)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    // trimmed removes the line feed that readLine keeps, so callers can compare the text exactly.
    return QString::fromUtf8(File.readLine()).trimmed();
}

bool IsSwitchSign(QChar C)
{
    return C == u'-' || C == u'/' || C == u'\\';
}

QString Unquoted(const QString& Text)
{
    // The length test keeps a lone double quote from being taken for a pair.
    if (Text.size() >= 2 && Text.startsWith(u'"') && Text.endsWith(u'"'))
        return Text.mid(1, Text.size() - 2);
    return Text;
}

} // namespace

// ------------------------------------------------------------ system version

bool IsWinNT() { return false; }
bool IsWin2000() { return false; }
bool IsWinXPOrLater() { return false; }
bool IsVistaOrLater() { return false; }
bool IsWin7() { return false; }
bool IsWow64() { return false; }
int WindowsVersionNumber() { return 0; }

// ------------------------------------------------------------ names

QString GetWindowsUserName()
{
    const QString Name = win::LoginUserName();
    if (Name.isEmpty()) {
        // errno is saved before anything else runs, because the formatting calls below could
        // overwrite it.
        const int Code = errno;
        throw EOSError(Format(QStringLiteral("Systemfehler. Code: %d.\r\n%s"), Code,
                              QString::fromLocal8Bit(std::strerror(Code))));
    }
    return Name;
}

QString GetComputer()
{
    const QString Name = QSysInfo::machineHostName().left(255);
    // An empty name is reported to the user but still returned, so callers must cope with it.
    if (Name.isEmpty())
        ShowPlainMessage(QStringLiteral("Error in function \"GetComputer\": Can not get Local Name !"));
    return Name;
}

QString GetWorkgroupName()
{
    return {};
}

QString GetSystemLanguageName()
{
    const QLocale System = QLocale::system();
    // The C locale names no real language, so the result stays empty.
    if (System.language() == QLocale::C)
        return {};
    const QString Language = System.nativeLanguageName();
    const QString Territory = System.nativeTerritoryName();
    return Territory.isEmpty() ? Language : Language + QStringLiteral(" (") + Territory + u')';
}

QString GetEnvVar(const QString& Name)
{
    return qEnvironmentVariable(Name.toLocal8Bit().constData());
}

// The names come from the program's own Configuration key as a list separated by ";", compared
// without regard to case. The user name is read outside the try block, so its EOSError reaches the
// caller.
bool IsDeveloperMachine(bool CheckWorkgroup)
{
    QString Names;
    try {
        TRegistry Registry;
        if (Registry.OpenKeyReadOnly(QStringLiteral("Software\\") + SystemProgramName() + QStringLiteral("\\Configuration")))
            Names = Registry.ReadString(QStringLiteral("DeveloperUserNames"));
    } catch (const Exception&) {
        return false;  // a value of another type
    }
    const QString User = GetWindowsUserName().toUpper();
    bool Found = false;
    const int Count = TokenCount(Names, u';');
    // An empty list has no tokens and skips the loop. An empty entry cannot match either, since
    // GetWindowsUserName raises an error rather than return an empty name.
    for (int I = 1; I <= Count && !Found; ++I)
        Found = Trim(ExtractToken(I, Names, u';')).toUpper() == User;
    if (!Found)
        return false;
    // GetWorkgroupName is always empty here, so the answer is false whenever CheckWorkgroup is
    // set.
    return !CheckWorkgroup || GetWorkgroupName().toUpper() == QStringLiteral("ARBEITSGRUPPE");
}

// ------------------------------------------------------------ versions

bool ReadFileVersion(const QString& FileName, quint16& Major, quint16& Minor, quint16& Release,
                     quint16& Build)
{
    // Cleared before any check, so callers that ignore the result still get defined numbers.
    Major = Minor = Release = Build = 0;
    if (!IsRunningProgram(FileName))
        return false;
    const QStringList Parts = QCoreApplication::applicationVersion().split(u'.');
    if (Parts.size() > 4)
        return false;
    // Parsed into a local array first, so that a bad part such as the "x" in "1.2.x" leaves the
    // results at 0 instead of half filled. Missing parts stay 0: "3.1" gives 3, 1, 0, 0. An empty
    // version has one empty part and fails.
    quint16 Numbers[4] = {0, 0, 0, 0};
    for (int I = 0; I < Parts.size(); ++I) {
        bool Ok = false;
        // toUShort rejects negative numbers and those above 65535, so nothing wraps around.
        Numbers[I] = Parts[I].trimmed().toUShort(&Ok);
        if (!Ok)
            return false;
    }
    Major = Numbers[0];
    Minor = Numbers[1];
    Release = Numbers[2];
    Build = Numbers[3];
    return true;
}

QString GetFileVersionText(const QString& FileName, bool BuildWord)
{
    if (!QFileInfo(FileName).isFile())
        return {};
    quint16 Major, Minor, Release, Build;
    // The result is ignored on purpose of the zeros: an existing file other than the running
    // program gives "0.0", a missing one the empty text above.
    ReadFileVersion(FileName, Major, Minor, Release, Build);
    return VersionText(Major, Minor, Release, Build, BuildWord, QString());
}

QString GetProgramVersionText(bool BuildWord)
{
    quint16 Major, Minor, Release, Build;
    ReadFileVersion(QCoreApplication::applicationFilePath(), Major, Minor, Release, Build);
    return VersionText(Major, Minor, Release, Build, BuildWord, QStringLiteral("Version "));
}

QString GetFileVersionNumbers(const QString& FileName)
{
    if (!QFileInfo(FileName).isFile())
        return {};
    quint16 Major, Minor, Release, Build;
    ReadFileVersion(FileName, Major, Minor, Release, Build);
    return Format(QStringLiteral("%d.%d.%d.%d"), int(Major), int(Minor), int(Release), int(Build));
}

bool IsLibraryModule()
{
    Dl_info Info{};
    // dladdr names the module that holds this function's own address, which is the shared library
    // when the code is linked into one, else the program.
    if (!dladdr(reinterpret_cast<void*>(&IsLibraryModule), &Info) || !Info.dli_fname)
        return false;
    const QString Module = QFileInfo(QFile::decodeName(Info.dli_fname)).fileName();
    // The second test catches names with a version behind the extension, such as "libx.so.1".
    return Module.endsWith(QStringLiteral(".so")) || Module.contains(QStringLiteral(".so."));
}

// ------------------------------------------------------------ rights and power

QByteArray CreateAdminsSid()
{
    return {};
}

int GetElevationState()
{
    return 0;
}

int GetAccountSID(const QString& SystemName, const QString& AccountName, QByteArray& Sid)
{
    Q_UNUSED(SystemName);
    Q_UNUSED(AccountName);
    // Cleared so that a caller ignoring the error code does not go on with an old Sid.
    Sid.clear();
    return 50;  // ERROR_NOT_SUPPORTED
}

bool SetProcessPrivilege(const QString& Name, bool Enable)
{
    Q_UNUSED(Name);
    Q_UNUSED(Enable);
    return false;
}

bool EnableShutdownPrivilege()
{
    // IsWinNT is false here, so the privilege call is never reached and the result is always
    // false.
    return IsWinNT() && SetProcessPrivilege(QStringLiteral("SeShutdownPrivilege"), true);
}

bool ShutdownWindows(unsigned Flags)
{
    const bool Force = Flags & (EWX_FORCE | EWX_FORCEIFHUNG);
    // Restart is tested before power-off and wins when both flags are set. With neither, the
    // session is ended, and there Force changes nothing.
    if (Flags & EWX_REBOOT)
        return RunTool(QStringLiteral("systemctl"), Force ? QStringList{QStringLiteral("reboot"), QStringLiteral("--ignore-inhibitors")}
                                                          : QStringList{QStringLiteral("reboot")});
    // Shutdown and power-off are treated alike; both switch the machine off.
    if (Flags & (EWX_SHUTDOWN | EWX_POWEROFF))
        return RunTool(QStringLiteral("systemctl"), Force ? QStringList{QStringLiteral("poweroff"), QStringLiteral("--ignore-inhibitors")}
                                                          : QStringList{QStringLiteral("poweroff")});
    const QString Session = qEnvironmentVariable("XDG_SESSION_ID");
    // Without a session id there is nothing to end, and the result is false.
    return !Session.isEmpty() && RunTool(QStringLiteral("loginctl"), {QStringLiteral("terminate-session"), Session});
}

bool SuspendSystem(int Mode)
{
    // Only Mode 1 hibernates; any other value suspends.
    return RunTool(QStringLiteral("systemctl"), {Mode == 1 ? QStringLiteral("hibernate") : QStringLiteral("suspend")});
}

// _exit ends the process at once, without destructors, atexit handlers or flushing of stdio
// buffers, so unsaved data is lost. It never returns, hence no return value.
bool TerminateOwnProcess()
{
    ::_exit(0);
}

void LockComputer()
{
    // Looks the tool up itself instead of using RunTool, because a missing tool and a failing one
    // show different messages.
    const QString Tool = QStandardPaths::findExecutable(QStringLiteral("loginctl"));
    if (Tool.isEmpty()) {
        ShowPlainMessage(QStringLiteral("DLL nicht gefunden !"));
        return;
    }
    if (QProcess::execute(Tool, {QStringLiteral("lock-session")}) != 0)
        ShowPlainMessage(QStringLiteral("Funktion nicht gefunden !"));
}

// ------------------------------------------------------------ sessions and input

bool IsRemoteSession()
{
    if (qEnvironmentVariableIsSet("XRDP_SESSION"))
        return true;
    // "host:0" is a display reached over the network; ":0" and "unix:0" are local.
    const QString Display = qEnvironmentVariable("DISPLAY");
    // The last colon separates host and display number: "host:10.0" gives "host". In ":0" the
    // colon is at index 0, so the host stays empty and the display counts as local.
    const int Colon = Display.lastIndexOf(u':');
    const QString Host = Colon > 0 ? Display.left(Colon) : QString();
    // A name starting with "/" is a socket path on this machine, not a host.
    return !Host.isEmpty() && Host != QStringLiteral("unix") && !Host.startsWith(u'/');
}

bool IsRemoteControlled()
{
    return false;
}

bool IsInVirtualPC()
{
    // An unreadable file gives an empty line, which matches neither name, so the answer is then
    // false.
    return FirstLineOf(QStringLiteral("/sys/class/dmi/id/sys_vendor")) == QStringLiteral("Microsoft Corporation")
           && FirstLineOf(QStringLiteral("/sys/class/dmi/id/product_name")) == QStringLiteral("Virtual Machine");
}

qint64 GetIdleSeconds()
{
    // Integer division drops the fraction: 1999 milliseconds give 1.
    return win::IdleMilliseconds() / 1000;
}

bool IsExcelInstalled()
{
    // A spreadsheet program the desktop opens .xlsx files with.
    return HasProgramForMimeType(QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
}

// ------------------------------------------------------------ command line

QString GetParamValue(const QString& Name, const QStringList& Arguments)
{
    // Starts at 1 because argument 0 is the program itself.
    for (int I = 1; I < Arguments.size(); ++I) {
        const QString Param = Unquoted(Arguments[I]);
        // The length test comes first, so Param[0] and the Name.size() characters behind it exist
        // even for an empty argument.
        if (Param.size() <= Name.size() || !IsSwitchSign(Param[0])
            || QStringView(Param).mid(1, Name.size()).compare(Name, Qt::CaseInsensitive) != 0)
            continue;
        if (Param.size() == Name.size() + 1)
            return QStringLiteral("TRUE");
        // For Name "log", "/LOG=a" and "-log:a" both give "a", while a bare "-log" has already
        // returned "TRUE" above.
        const QChar After = Param[Name.size() + 1];
        // Quotes may enclose the whole argument or just the value, so the value is unquoted once
        // more.
        if (After == u'=' || After == u':')
            return Unquoted(Param.mid(Name.size() + 2).left(255));
        return {};
    }
    return {};
}

QString GetParamValue(const QString& Name)
{
    return GetParamValue(Name, QCoreApplication::arguments());
}

bool HasParam(const QString& Name)
{
    // A switch given with an empty value, such as "-log=", counts as not present.
    return !GetParamValue(Name).isEmpty();
}

QString GetParamValueFrom(const QString& Name, const QString& CommandLine)
{
    QString Text = CommandLine;
    const QString Program = QCoreApplication::applicationFilePath();
    if (!Program.isEmpty() && Text.contains(Program, Qt::CaseInsensitive))
        Text = Text.mid(Program.size());
    const int Count = TokenCount(Text, u' ');
    for (int I = 1; I <= Count; ++I) {
        const QString Word = ExtractField(I, Text, u' ', u'"');
        // The empty test must come first, as Word[0] needs at least one character.
        if (Word.isEmpty() || !IsSwitchSign(Word[0]))
            continue;
        const QString Rest = Word.mid(1);
        int Split = Rest.indexOf(u'=');
        QString Key = Split < 0 ? Rest : Rest.left(Split);
        QString Value = Split < 0 ? QString() : Rest.mid(Split + 1);
        // ":" is tried only when "=" gave no value: "/out:x" has no "=", so the second split
        // yields Key "out" and Value "x".
        if (Value.isEmpty()) {
            Split = Rest.indexOf(u':');
            Key = Split < 0 ? Rest : Rest.left(Split);
            Value = Split < 0 ? QString() : Rest.mid(Split + 1);
        }
        if (Key.compare(Name, Qt::CaseInsensitive) == 0)
            return Value.isEmpty() ? QStringLiteral("TRUE") : Unquoted(Value);
    }
    return {};
}

bool HasParamIn(const QString& Name, const QString& CommandLine)
{
    return !GetParamValueFrom(Name, CommandLine).isEmpty();
}

// ------------------------------------------------------------ output

void DebugOutput(const QString& Text)
{
    // noquote keeps qDebug from putting the text in double quotes and escaping its special
    // characters.
    qDebug().noquote() << ExtractFileName(QCoreApplication::applicationFilePath()) + QStringLiteral(": ") + Text;
}

// Empty by default. Once set, it receives the messages of ShowPlainMessage in place of the message
// box.
TPlainMessageHandler PlainMessageHandler;

void ShowPlainMessage(const QString& Text)
{
    if (PlainMessageHandler) {
        PlainMessageHandler(Text);
        return;
    }
    // The box is modal, so the caller waits here until the user closes it, and it needs a running
    // QApplication.
    QMessageBox::information(nullptr, QCoreApplication::applicationName(), Text);
}

} // namespace kl
