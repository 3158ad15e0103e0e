#pragma once
// The administration program under test: a home, data and config folder of
// the test program's own (so that the embedded database and the registry
// store are the test's), Kelvo.ini in the folder of KLDBCONFIGPATH, the
// test's own unixODBC files, and the dialog layer answered by the test.

#include "admin/FormMainAdmin.h"
#include "admin/KLFuncsAdmin.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzShell.h"
#include "base/hhfuncs.h"
#include "ado/ADOConnectionString.h"
#include "base/dzXML.h"
#include "controls/dzDialogsExt.h"
#include "core/DATAMOD.h"
#include "core/FormLogin.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace kl::test {

// The process's folders, set once before anything reads them.
inline const QTemporaryDir& AdminHome()
{
    static QTemporaryDir Dir;
    static const bool Set = [] {
        const QString H = Dir.path();
        for (const char* Sub : {"home", "data", "config", "ini", "odbc"})
            QDir(H).mkpath(QLatin1String(Sub));
        qputenv("HOME", QFile::encodeName(H + "/home"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(H + "/data"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(H + "/config"));
        qputenv("KLDBCONFIGPATH", QFile::encodeName(H + "/ini"));
        qputenv("ODBCSYSINI", QFile::encodeName(H + "/odbc"));
        qputenv("ODBCINI", QFile::encodeName(H + "/odbc/user-odbc.ini"));
        return true;
    }();
    Q_UNUSED(Set);
    return Dir;
}

inline QString IniPath() { return AdminHome().path() + "/ini/Kelvo.ini"; }
inline QString UserOdbcIni() { return AdminHome().path() + "/odbc/user-odbc.ini"; }

inline void WriteBytes(const QString& Name, const QByteArray& Text)
{
    QFile F(Name);
    F.open(QIODevice::WriteOnly | QIODevice::Truncate);
    F.write(Text);
}

inline QByteArray ReadBytes(const QString& Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Puts an environment variable back as it was when the guard goes.
class TEnvGuard {
public:
    explicit TEnvGuard(const char* Name) : FName(Name), FWasSet(qEnvironmentVariableIsSet(Name)), FValue(qgetenv(Name)) {}
    ~TEnvGuard()
    {
        if (FWasSet)
            qputenv(FName, FValue);
        else
            qunsetenv(FName);
    }
    TEnvGuard(const TEnvGuard&) = delete;
    TEnvGuard& operator=(const TEnvGuard&) = delete;

private:
    const char* FName;
    bool FWasSet;
    QByteArray FValue;
};

struct Shown {
    QString Instruction;
    QString Content;
    QStringList Buttons;
};

// Answers the dialog layer, the modal forms and the login form.
class AdminAnswers {
public:
    AdminAnswers()
    {
        AdminHome();
        InstallDialogLayer();
        // The connect code ends a program without connection; a test goes on.
        TerminateApplicationHook = [] {};
        DialogResponder = [this](TdzTaskDialog& D, const QString&) {
            Messages.push_back({D.Instruction, D.Content.trimmed(), D.CustomButtons});
            // An answer of 0 leaves the dialog to the default below.
            if (const int A = Answer ? Answer(Messages.back()) : 0)
                return A;
            if (!D.CustomButtons.isEmpty())
                return 100;
            for (const auto& B : D.Buttons())
                if (B.Code == 6)
                    return 6;
            return D.Buttons().front().Code;
        };
        ModalFormResponder = [this](QDialog& F) {
            FormsShown << F.objectName();
            if (F.objectName() == QLatin1String("frmPassword") && !Passwords.empty()) {
                F.findChild<QLineEdit*>("edPassword")->setText(Passwords.front());
                Passwords.erase(Passwords.begin());
                return int(mrOk);
            }
            return Form ? Form(F) : int(mrCancel);
        };
        LoginShowModal = [this](TfrmLogin& F) {
            ++Logins;
            if (LoginUser.isEmpty()) {
                F.reject();
                return;
            }
            F.findChild<QLineEdit*>("edBenutzer")->setText(LoginUser);
            F.findChild<QLineEdit*>("edPasswort")->setText(LoginPassword);
            F.findChild<QAbstractButton*>("btnOk")->click();
            if (F.result() != QDialog::Accepted)
                F.reject();
        };
        LoginFailureWait = [](int) {};
        HelpOpenURL = [](const QUrl&) { return true; };
        ResetAdminLogin();
    }
    ~AdminAnswers()
    {
        DialogResponder = nullptr;
        ModalFormResponder = nullptr;
        LoginShowModal = nullptr;
        XMLFileDialogHook = nullptr;
        ResetAdminLogin();
    }
    AdminAnswers(const AdminAnswers&) = delete;
    AdminAnswers& operator=(const AdminAnswers&) = delete;

    bool Said(const QString& Part) const
    {
        for (const Shown& S : Messages)
            if (S.Content.contains(Part) || S.Instruction.contains(Part))
                return true;
        return false;
    }

    std::vector<Shown> Messages;
    // The code of the button to press; 0: Yes when offered, else the first button.
    std::function<int(const Shown&)> Answer;
    std::function<int(QDialog&)> Form;
    QStringList FormsShown;
    std::vector<QString> Passwords;
    QString LoginUser;
    QString LoginPassword;
    int Logins = 0;
};

// The built-in administrator of a new database.
inline void LogInAsAdministrator(AdminAnswers& A)
{
    A.LoginUser = QStringLiteral("KLADMIN");
    A.LoginPassword = QStringLiteral("brundel");
}

// The window on the Kelvo.ini written first, started as the program starts it.
inline std::unique_ptr<TfrmMainAdmin> StartWindow(const QStringList& Arguments = {QStringLiteral("KLAdmin")})
{
    GlobalConfigFileName = IniPath();
    auto W = std::make_unique<TfrmMainAdmin>(Arguments);
    W->show();
    W->StartupTimerTimer();
    return W;
}

// Kelvo.ini naming the test database Db as the programs would store it.
inline void WriteIniFor(const TestDatabase& Db)
{
    if (Db.Kind() == TestDbKind::SQLite)
        WriteBytes(IniPath(), ("[General]\nDatabasetype=0\nDatabase=" + Db.Name() + "\n").toUtf8());
    else
        WriteBytes(IniPath(), ("[General]\nDatabasetype=3\nConnectionStringEncryptMySQL=0\nConnectionStringMySQL="
                               + Db.ConnectionString() + "\n")
                                  .toUtf8());
}

} // namespace kl::test
