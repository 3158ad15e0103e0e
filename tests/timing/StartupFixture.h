/*
 * Runs the main form's start-up against a real database with nobody at the screen. SetUp creates
 * the database and the ini file, points the environment at the temporary home, freezes the clock
 * and puts lambdas into the global hooks. Those lambdas record what the program shows and take the
 * reply from the test's Answer, FormAnswer or LoginAnswer, or a default. A test first inserts its
 * rows, then calls Start, then checks the records and the database. TearDown undoes the global
 * state, since the hooks outlive the fixture while their lambdas point into it.
 */
#pragma once
// The program's start-up on a real database: Kelvo.ini in a temporary home
// names the test database, the dialogs and modal forms are answered by the
// test, the clock is fake (Europe/Berlin).
#include "timing/FormMain.h"
#include "projects/projectmanager.h"
#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"
#include "timing/KLHotkeys.h"

#include "support/CoreFixtures.h"

#include "projects/KLProjectsInstall.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzSystemInfo.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzHintPopup.h"
#include "core/DATAMOD.h"
#include "core/FormLogin.h"
#include "core/KLConfiguration.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsProduct.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kl::test {

// One recorded dialog. Buttons and Codes run in parallel: the caption at index i returns the code
// at index i. TimeoutSecs stays 0 for a dialog without an active timeout.
struct TShown {
    QString Instruction, Content, DontShowKey;
    QStringList Buttons;
    QList<int> Codes;
    unsigned TimeoutSecs = 0;
    int TimeoutButton = 0;
};

class StartupTest : public testing::TestWithParam<TestDbKind> {
public:
    // Declared in this order so that implicit destruction takes Main first, then Conn, then Db, as
    // TearDown does.
    std::unique_ptr<TestDatabase> Db;
    std::unique_ptr<TADOConnection> Conn;
    std::unique_ptr<TfrmMainKL> Main;
    QTemporaryDir Home;
    // Copied when the fixture is constructed, before a start can change the global; TearDown
    // writes it back.
    TFormatSettings SavedFormats = FormatSettings;
    // The clock hook reads this field at each call, so a test moves time on by assigning to it.
    TDateTime Clock = 0;
    int Terminated = 0;
    QString Login;                       // the login name of this process, upper case
    const QString User = QStringLiteral("{6B0C1D2E-0000-4000-8000-000000000001}");

    static constexpr const char* EnvNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "KLDBCONFIGPATH"};
    // Set is kept apart from Value because qgetenv gives an empty array both for an unset variable
    // and for an empty one.
    struct TSavedEnv { const char* Name; bool Set; QByteArray Value; };
    std::vector<TSavedEnv> SavedEnv;

    std::vector<TShown> Shown;
    // The answer to each dialog (default: Yes, OK or the first link).
    std::function<int(const TShown&)> Answer;
    // The answer to each modal form (default: cancelled).
    std::function<int(QDialog&)> FormAnswer;
    QStringList Forms;                   // object names of the modal forms shown
    std::function<void(TfrmLogin&)> LoginAnswer;
    int LoginShown = 0;

    // An ASSERT here returns from this function only, so a derived SetUp must check for a skip or
    // a fatal failure before it goes on.
    void SetUp() override
    {
        KL_REQUIRE_DB(GetParam());
        Shown.clear();
        Forms.clear();
        Terminated = 0;
        LoginShown = 0;
        // A program run names a missing report folder once; each test is a run.
        SysConfiguration.ReportPathNotFound = false;
        ASSERT_TRUE(EnsurePatchedDatabase(Db, GetParam()));
        Conn = Db->Connect();
        ASSERT_TRUE(Home.isValid());
        for (const char* V : EnvNames) {
            SavedEnv.push_back({V, qEnvironmentVariableIsSet(V), qgetenv(V)});
            qputenv(V, Home.path().toUtf8());
        }
        QFile Ini(Home.filePath(QStringLiteral("Kelvo.ini")));
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        // ShowWelcome=0 keeps the welcome window out of the way; a test about that window must
        // switch it on before the start.
        Ini.write("[General]\r\nConnectionString=" + Db->ConnectionString().toUtf8() + "\r\nShowWelcome=0\r\n");
        Ini.close();
        GlobalConfigFileName = Home.filePath(QStringLiteral("Kelvo.ini"));
        TTimeZone::SetLocalZoneId("Europe/Berlin");
        Clock = EncodeDateTime(2026, 6, 15, 9, 0, 0, 0);
        SetNowOverride([this] { return Clock; });
        Login = GetWindowsUserName().toUpper();

        InstallDialogLayer();
        DialogResponder = [this](TdzTaskDialog& D, const QString& Key) {
            QString Content = D.Content;
            // Drops all trailing line breaks, so tests can compare the text exactly: "a\r\n\r\n"
            // is recorded as "a".
            while (Content.endsWith(QStringLiteral("\r\n")))
                Content.chop(2);
            TShown S{D.Instruction, Content, Key, {}, {}, 0, 0};
            for (const auto& B : D.Buttons()) {
                S.Buttons << QString(B.Caption).remove(u'&');
                S.Codes << B.Code;
            }
            if (D.TimeOutActive) {
                // A TDateTime counts days, so a timeout 30 seconds ahead is a difference of
                // 30/86400, and rounding brings back exactly 30.
                S.TimeoutSecs = unsigned(std::lround((D.TimeOut - Now()) * 86400.0));
                S.TimeoutButton = int(D.TimeOutButton);
            }
            // Recorded before Answer runs, so the callback already finds this dialog in Shown. An
            // answer of 0 means "no opinion" and falls through to DefaultAnswer.
            Shown.push_back(S);
            const int Code = Answer ? Answer(S) : 0;
            return Code ? Code : DefaultAnswer(S);
        };
        ModalFormResponder = [this](QDialog& F) {
            Forms.push_back(F.objectName());
            return FormAnswer ? FormAnswer(F) : int(QDialog::Rejected);
        };
        // Without a LoginAnswer the form is rejected, so a start that unexpectedly asks for a
        // login ends instead of waiting for input.
        LoginShowModal = [this](TfrmLogin& F) {
            ++LoginShown;
            if (LoginAnswer)
                LoginAnswer(F);
            else
                F.reject();
        };
        LoginFailureWait = [](int) {};
        // Fixed to "not pressed", so the real keyboard has no influence on a test.
        LeftShiftDown = [] { return false; };
        ShiftKeyDown = [] { return false; };
        ShowHintPopupWaitHook = [](const THintPopupRequest&) {};
        ShowDesktopAlertHook = [](const TDesktopAlertRequest&) {};
        TerminateApplicationHook = [this] { ++Terminated; };
        InstallProgramHooks();
        // The program's project manager window (its library fills the hook).
        InstallProjectManager();
    }

    // Yes where there is one, else the first button.
    static int DefaultAnswer(const TShown& S)
    {
        if (S.Codes.contains(6))
            return 6;
        // A dialog without buttons gets 1, because front() must not be called on an empty list.
        return S.Codes.isEmpty() ? 1 : S.Codes.front();
    }

    // Also runs when SetUp was skipped or failed half-way. Resetting empty pointers is harmless,
    // and only variables already in SavedEnv are restored.
    void TearDown() override
    {
        // The form goes first, while its hooks, clock and connection still exist.
        Main.reset();
        DialogResponder = nullptr;
        TaskDialogHandler = nullptr;
        ModalFormResponder = nullptr;
        LoginShowModal = nullptr;
        ShowHintPopupWaitHook = nullptr;
        ShowDesktopAlertHook = nullptr;
        ShowChangePasswordHook = nullptr;
        ShowUserEditHook = nullptr;
        DialogUserParams = nullptr;
        KLFuncsSession = TKLFuncsSession{};
        MessagingCurrentUserNr = nullptr;
        MainWindowHooks = TMainWindowHooks{};
        CreateProjectManagerHook = nullptr;
        // Every start begins before the hot keys are set up.
        HotkeysInitialised = false;
        HotkeyResults.clear();
        NetworkStartHook = nullptr;
        TerminateApplicationHook = [] { QCoreApplication::exit(0); };
        SetNowOverride(nullptr);
        TTimeZone::SetLocalZoneId(QByteArray());
        FormatSettings = SavedFormats;
        CurrentUserNr.clear();
        MainConnection = nullptr;
        Conn.reset();
        Db.reset();
        for (const TSavedEnv& E : SavedEnv) {
            if (E.Set)
                qputenv(E.Name, E.Value);
            else
                qunsetenv(E.Name);
        }
        SavedEnv.clear();
        GlobalConfigFileName.clear();
    }

    // The ASSERT ends only this helper; the calling test carries on with the failure recorded.
    void Exec(const QString& SQL, const QVariantList& Params = {})
    {
        ASSERT_TRUE(ExecSQL(SQL, false, nullptr, Conn.get(), Params)) << SQL.toStdString();
    }
    // Reads the first column of the first row. No dataset, no row and NULL all give an invalid
    // QVariant, which Int turns into 0 and toString into an empty text.
    QVariant Value(const QString& SQL, const QVariantList& Params = {})
    {
        auto D = OpenSQL(SQL, false, Conn.get(), Params);
        if (!D || D->Eof() || D->FieldCount() == 0)
            return QVariant();
        TField* F = D->Fields(0);
        return F->IsNull() ? QVariant() : F->Value();
    }
    int Int(const QString& SQL, const QVariantList& Params = {}) { return Value(SQL, Params).toInt(); }

    // The login user of this process, active, with the given settings text.
    void MakeUser(const QString& Settings = {}, bool Active = true, bool Admin = false)
    {
        Exec(QStringLiteral("insert into users (user_nr, shortcut, firstname, lastname, active, admin, securitylevel, settings) values (?, ?, 'Tea', 'Tester', ?, ?, 2, ?)"),
             {User, Login, Active ? 1 : 0, Admin ? 1 : 0, Settings});
    }
    QString MakeProject(const QString& Name)
    {
        // The project is entered as its own parent and gets a userprojects row for User, which
        // OpenStamp later updates.
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into projects (project_nr, parent_project_nr, subprojectorder, projectname, user_nr, creator_nr, projecttype_nr, client_nr, state, timeaccount, accountmode, fulltimestampmode, fulltimestampthreshold, billingunit, getpricefrom, flatrateprice, priceperbillingunit, addhistorymode, addtimestampmode, teamproject, menuitem, minutesneeded, minutesestimated, progressmode) "
                            "values (?, ?, 0, ?, ?, ?, '{2B242451-160F-4B8A-820D-FFA0D418A570}', ?, 0, 1, 2, 0, 0, 60, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0)"),
             {Nr, Nr, Name, User, User, NumberedGUID(1)});
        Exec(QStringLiteral("insert into userprojects (userproject_nr, project_nr, user_nr, minutesneeded, menuitem, shortcut) values (?, ?, ?, 0, 1, 0)"),
             {NewGUIDString(), Nr, User});
        return Nr;
    }
    // An open stamp of the previous run, begun at From.
    QString OpenStamp(const QString& ProjectNr, TDateTime From)
    {
        // The open stamp is spread over three tables: a times row without an end, the activation
        // time in userprojects and the active project of the user. MakeUser and MakeProject must
        // have run before, or the two updates match no row.
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, minutesneeded, manualentry, state) values (?, ?, ?, ") + SQLDateTime(From) + QStringLiteral(", 0, 0, 0)"),
             {Nr, ProjectNr, User});
        Exec(QStringLiteral("update userprojects set timeactivated = ") + SQLDateTime(From) + QStringLiteral(" where project_nr = ?"), {ProjectNr});
        Exec(QStringLiteral("update users set activeproject_nr = ? where user_nr = ?"), {ProjectNr, User});
        return Nr;
    }

    bool Start(const QStringList& Switches = {})
    {
        // The new form is built before the old one is released, so a test that starts twice must
        // reset Main in between.
        Main = std::make_unique<TfrmMainKL>(QStringList{QStringLiteral("kelvo")} + Switches);
        return Main->Initialisieren();
    }
    // The first dialog with exactly this instruction, or null. The pointer leads into Shown and is
    // invalid once another dialog is recorded or the list is cleared.
    const TShown* Find(const QString& Instruction) const
    {
        for (const TShown& S : Shown)
            if (S.Instruction == Instruction)
                return &S;
        return nullptr;
    }
};

} // namespace kl::test
