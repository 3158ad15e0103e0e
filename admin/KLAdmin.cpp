// The program KLAdmin: prepares the application, hands a second start over
// to the running instance and runs the main window until it is closed.
#include "admin/FormMainAdmin.h"
#include "admin/KLAdminModules.h"
#include "admin/KLFuncsAdmin.h"

#include "base/FormReconnectDB.h"
#include "base/dzLocalize.h"
#include "base/dzXML.h"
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

#include <memory>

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

    // A second start hands its first two words to the running window and ends.
    TSingleInstance Instance(QStringLiteral("KLAdmin"));
    if (!Instance.TryBecomePrimary()) {
        QString Line = Args.value(1);
        if (Args.size() > 2)
            Line += QStringLiteral(" | ") + Args.value(2);
        Instance.RelayCommandLine(Line.left(255));
        return 0;
    }

    InstallDialogLayer();
    InstallProgressWindow();
    InstallReconnectDB();
    InstallInputQuery();
    InstallDatabaseConnectionDialog();
    // Exchange files are imported by the logged-in administrator only.
    XMLImportRightHook = [] { return AdminLoggedIn(); };
    Logbook->CurrentUserNr = [] { return AdminUserNr(); };
    RegisterAdminModules();
    InstallAdminXMLImportRights();

    // Most of the work needs the program's and the configuration's folders writable.
    if (!ConfirmStartWithoutAdminRights(HasAdminSystemRights()))
        return 0;

    TfrmMainAdmin Main(Args);
    Main.ConnectSingleInstance(&Instance);
    Main.show();
    return QApplication::exec();
}
