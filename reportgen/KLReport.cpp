// The program KLReport: prepares the application, hands a second start over
// to the running instance and runs the main window until it is closed.
#include "reportgen/FormMainReport.h"
#include "reportgen/KLReportModules.h"

#include "base/FormReconnectDB.h"
#include "base/dzLocalize.h"
#include "controls/DZProgress.h"
#include "controls/FormDBConnection.h"
#include "controls/KLFuncsWindows.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncsConfig.h"
#include "core/KLLogbook.h"
#include "rtl/DateUtils.h"
#include "win/SingleInstance.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char** argv)
{
    using namespace kl;
    PinLocalTimeZone();
    TKLApplication App(argc, argv);
    ApplyQtLocale();
    const QStringList Args = QCoreApplication::arguments();

    InitKLFuncsConfig();
    SelectStartLanguage(Args);
    GlobalConfigFileName = GetConfigFileName(QString());
    ReconnectIniFile = GlobalConfigFileName;

    InstallDialogLayer();
    // A second start hands its first two words to the running window and ends.
    TSingleInstance Instance(QStringLiteral("KLReport"));
    if (!Instance.TryBecomePrimary()) {
        if (!Instance.Refusal().isEmpty()) {
            ShowError(Instance.Refusal(), QStringLiteral("KLReport"));
            return 1;
        }
        QString Line = Args.value(1);
        if (Args.size() > 2)
            Line += QStringLiteral(" | ") + Args.value(2);
        Instance.RelayCommandLine(Line.left(255));
        return 0;
    }

    InstallProgressWindow();
    InstallReconnectDB();
    InstallInputQuery();
    InstallDatabaseConnectionDialog();
    RegisterReportModules();

    TFrmMainReport Main;
    Main.ConnectSingleInstance(&Instance);
    Main.show();
    return QApplication::exec();
}
