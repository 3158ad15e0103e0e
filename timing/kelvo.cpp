// The program kelvo: prepares the application, hands a second start over
// to the running instance, shows the splash window and runs the hidden main
// window until the program ends.
#include "timing/FormMain.h"
#include "base/dzAppTitle.h"
#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"

#include "platform/win/SessionEvents.h"
#include "platform/win/SingleInstance.h"

#include "base/FormReconnectDB.h"
#include "base/FormSplash.h"
#include "base/dzDebugLog.h"
#include "base/dzLocalize.h"
#include "base/dzSettings.h"
#include "base/dzShell.h"
#include "controls/DZProgress.h"
#include "controls/FormDBConnection.h"
#include "controls/FormProgress.h"
#include "controls/KLFuncsWindows.h"
#include "controls/dzDialogsExt.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsREST.h"
#include "core/KLFuncsSession.h"
#include "core/KLLogbook.h"
#include "timing/KLCommandVerbs.h"
#include "timing/KLHotkeys.h"
#include "timing/KLIdlePause.h"
#include "timing/KLModalEvents.h"
#include "timing/KLStartupInstallers.h"
#include "timing/KLStartupWarmUp.h"

#include "base/dzSystemInfo.h"

#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace kl {

namespace {

// How long a second start waits for the running program to take its command line.
constexpr int RelayReplyTimeoutMs = 10000;

// The channel of the running program (kept for the whole run).
std::unique_ptr<TSingleInstance> Instance;

// True when another instance runs and has taken this command line (this
// process then ends at once).
bool HandedToRunningInstance(const QStringList& Arguments, bool SingleInstance)
{
    if (!SingleInstance)
        return false;
    Instance = std::make_unique<TSingleInstance>(QStringLiteral("Kelvo"));
    if (Instance->TryBecomePrimary())
        return false;
    if (!Instance->Refusal().isEmpty()) {
        ShowError(Instance->Refusal(), QStringLiteral("Kelvo"));
        return true;
    }
    // The running program carries the command out even when it takes long
    // (a question, a database another program holds); this start does not
    // wait for that past its own time-out.
    Instance->ReplyTimeoutMs = RelayReplyTimeoutMs;
    Instance->RelayCommandLine(TSingleInstance::ProcessCommandLine(Arguments));
    return true;
}

bool HasWord(const QStringList& Args, const char* Word)
{
    for (int I = 1; I < Args.size(); ++I) {
        QString A = Args[I];
        while (A.startsWith(u'-') || A.startsWith(u'/'))
            A.remove(0, 1);
        if (A.compare(QLatin1String(Word), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

} // namespace kl

int main(int argc, char** argv)
{
    using namespace kl;
    PinLocalTimeZone();
    TKLApplication App(argc, argv);
    ApplyQtLocale();
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList Args = QCoreApplication::arguments();

    InitKLFuncsConfig();
    GlobalConfigFileName = GetConfigFileName(QString());
    ReconnectIniFile = GlobalConfigFileName;
    InstallDialogLayer();
    if (ConfigFileUnreadable(GlobalConfigFileName)) {
        ShowError(ConfigFileUnreadableMessage(GlobalConfigFileName), QStringLiteral("Konfigurationsdatei"));
        return 1;
    }
    InstallProgressWindow();
    InstallReconnectDB();
    RegisterRESTDataAccess();
    InstallXMLImportRight();
    InstallProgramHooks();
    InstallDatabaseConnectionDialog();
    InstallDesktopAlert();
    InstallInputQuery();
    ShowProjectProgressQueryHook = [](TProject* Project) { return ShowProjectProgressQuery(static_cast<IKLProgressProject*>(Project)); };
    // Then the libraries above timing/ fill theirs.
    RegisterProgramModules();
    for (const QString& Name : RunStartupInstallers())
        DebugOutput(QStringLiteral("installed: ") + Name);

    if (HasWord(Args, "createlinkandquit")) {
        // The three links, then the end: no login, nothing recorded.
        for (const char* Folder : {"Startup", "Desktop", "Programs"}) {
            try {
                CreateShellLink(ProgramTitle, QCoreApplication::applicationFilePath(), QString(),
                                QString::fromLatin1(Folder), false);
            } catch (const Exception& E) {
                ShowError(E.Message(), QStringLiteral("Programmverknüpfung"));
            }
        }
        return 0;
    }

    const bool SingleInstance = IsU3Mode || IsPortableMode
        || ReadGlobalParam(QStringLiteral("General"), QStringLiteral("SingleInstance"),
                           ReadGlobalParam(QStringLiteral("Allgemein"), QStringLiteral("SingleInstance"), true)).toBool();
    if (HandedToRunningInstance(Args, SingleInstance))
        return 0;
    if (HasWord(Args, "q"))
        return 0;
    const TStartupWarmUp WarmUp;
    DebugMode = HasWord(Args, "debug");
    SetApplicationTitle(ProgramTitle);

    std::unique_ptr<TFrmSplash> Splash;
    if (ReadGlobalParam(QStringLiteral("General"), QStringLiteral("ShowSplash"), true).toBool()
        && ReadRegistryValue(QStringLiteral("General"), QStringLiteral("ShowSplash"), true).toBool()) {
        Splash = std::make_unique<TFrmSplash>();
        Splash->Execute(true, QStringLiteral("Lädt ..."));
    }

    TfrmMainKL Main(Args);
    Main.InstallTimerHooks();
    InstallCommandVerbs(Main);
    InstallHotkeys(Main);
    InstallIdlePause(Main);
    InstallModalEvents(Main);
    if (Instance && Instance->IsPrimary())
        Main.ConnectSingleInstance(Instance.get());
    TSessionEvents SessionEvents;
    Main.ConnectSessionEvents(&SessionEvents);
    SessionEvents.Start();
    QCoreApplication::processEvents();
    Main.ArmStartupTimer();
    const int Result = QApplication::exec();
    if (!Main.Closed)
        Main.FormClose(false);
    Instance.reset();
    return Result;
}
