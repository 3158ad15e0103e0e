/*
 * Starts the database session of the report program and leaves its results in namespace-level
 * variables that the rest of the program reads. OpenDatabase obtains a connection string, puts it
 * on ReportConnection and hands over to LoginAndLoadSettings, which opens that connection, reads
 * the settings and then identifies the user. ReportConnection must therefore be set before the
 * start, and the string must be on it before LoginAndLoadSettings runs. Template texts and the
 * report folder come from one settings text in table system, while the user comes from a row of
 * table users.
 */
#include "reportgen/KLFuncsReport.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzFuncs.h"
#include "base/dzSettings.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzHint.h"
#include "core/DATAMOD.h"
#include "core/FormLogin.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <exception>

namespace kl {

QString TemplateAddressLine = QString::fromUtf8(DefaultTemplateAddressline);
QString TemplateAddressBlock;
QString TemplateFooterText;
QString ReportFolder;
QString CurrentUserShortcut;
int CurrentUserSecurityLevel = 0;
TADOConnection* ReportConnection = nullptr;

// Asks for the keys as they are now. keyboardModifiers() would give the state as of the last event
// received, and during the start no key event may have arrived yet.
std::function<Qt::KeyboardModifiers()> ReportKeyboardModifiers = [] {
    return QGuiApplication::queryKeyboardModifiers();
};
std::function<QString()> ReportLoginName = [] { return GetWindowsUserName(); };

namespace {

// Ends the start: the message loop is asked to quit.
bool EndProgram()
{
    // Without a hook nothing is asked to quit, and the false below is the whole effect.
    if (TerminateApplicationHook)
        TerminateApplicationHook();
    // The constant false lets a caller write "return EndProgram();" and fail in one step.
    return false;
}

QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

// Shift held at this moment.
bool ShiftDown()
{
    return ReportKeyboardModifiers && ReportKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void ReadTemplateSettings()
{
    // The column holds a whole INI text. When there is none, the empty default makes the reads
    // below fall back to their own defaults.
    const QString Ini = OpenSQLFieldValue(QStringLiteral("select settings from system"), QStringLiteral("settings"),
                                          QString())
                            .toString();
    TStringList Params;
    Params.SetText(Ini);
    const QString Config = QStringLiteral("Config");
    // Address line and address block are stored as hex digits. The default is encoded first
    // because the result is decoded whether it was stored or not.
    TemplateAddressLine = HexToString(
        ReadUserParams(&Params, Config, QStringLiteral("Template_Addressline"),
                       StringToHex(QString::fromUtf8(DefaultTemplateAddressline)))
            .toString());
    TemplateAddressBlock =
        HexToString(ReadUserParams(&Params, Config, QStringLiteral("Template_AddressBlock"), QString()).toString());
    // The footer is stored as plain text, unlike the two values above, so it must not go through
    // HexToString.
    TemplateFooterText = ReadUserParams(&Params, Config, QStringLiteral("Template_Footertext"), QString()).toString();

    // In portable mode a stored ReportPath is ignored, and the folder follows the data path.
    if (IsPortableMode)
        ReportFolder = WithTrailingSlash(PortableDataPath) + QStringLiteral("Reports/");
    else
        ReportFolder = ReportFolderFromSetting(
            ReadUserParams(&Params, Config, QStringLiteral("ReportPath"), QString()).toString(), ProgramFolder());
}

void ClearUser()
{
    CurrentUserNr.clear();
    CurrentUserIsAdmin = false;
    CurrentUserName.clear();
    CurrentUserSecurityLevel = 0;
}

// Finds the live user by key (after the login dialog) or by login name.
void LookUpUser(const QString& Column, const QString& Value)
{
    // Cleared first, so that a failed lookup leaves CurrentUserNr empty. LoginAndLoadSettings
    // takes that as "user not found".
    ClearUser();
    // Column becomes part of the SQL text and must be a fixed name from the code; Value is bound
    // as a parameter.
    const QString Condition = Column == QLatin1String("shortcut") ? SQLLoginNameIs() : Column + QStringLiteral(" = ?");
    auto DS = OpenSQL(QStringLiteral("select user_nr, admin, firstname, lastname, securitylevel from users "
                                     "where storniert is null and ") + Condition,
                      true, nullptr, {Value});
    if (!DS || DS->IsEmpty())
        return;
    CurrentUserNr = DS->FieldByName(QStringLiteral("user_nr"))->AsString();
    CurrentUserIsAdmin = DS->FieldByName(QStringLiteral("admin"))->AsInteger() != 0;
    // With both names empty this gives a single blank, which is why ReportUserStatusText trims
    // before testing.
    CurrentUserName = DS->FieldByName(QStringLiteral("firstname"))->AsString() + QStringLiteral(" ") +
                      DS->FieldByName(QStringLiteral("lastname"))->AsString();
    // Forced into 0 to 5: a stored 7 becomes 5, a stored -1 becomes 0.
    CurrentUserSecurityLevel = qBound(0, DS->FieldByName(QStringLiteral("securitylevel"))->AsInteger(), 5);
}

} // namespace

QString WithTrailingSlash(const QString& Folder)
{
    QString S = Folder;
    while (!S.isEmpty() && (S.back() == u' ' || S.back() == u'/' || S.back() == u'\\'))
        S.chop(1);
    return S + u'/';
}

QString ReportFolderFromSetting(const QString& Setting, const QString& ProgramFolder)
{
    const QString Default = WithTrailingSlash(ProgramFolder) + QStringLiteral("Reports/");
    const QString Folder = WithTrailingSlash(Setting);
    // "/" is what WithTrailingSlash makes of an empty setting. Without this test the root folder,
    // which exists, could be taken as the report folder.
    if (Folder == QStringLiteral("/") || !QFileInfo(Folder).isDir())
        return Default;
    return Folder;
}

bool OpenDatabase(const QString& IniFileName, bool ShowProgress, bool Silent, bool DoLogin,
                  bool SkipConnectionDialog, bool ReadSysConfig)
{
    if (!ReportConnection)
        return EndProgram();
    // Declared outside the try block so that the handler can show the connection data reached so
    // far.
    QString CS;
    try {
        ReportConnection->Close();
        const bool Ctrl = ReportKeyboardModifiers && ReportKeyboardModifiers().testFlag(Qt::ControlModifier);
        ConnectDatabase(IniFileName.isEmpty() ? GetConfigFileName(QString()) : IniFileName, false, false, false,
                        Silent, SkipConnectionDialog, Ctrl, CS);
        ReportConnection->SetConnectionString(CS);
        if (CS.isEmpty())
            return false;
        return LoginAndLoadSettings(ShowProgress, Silent, DoLogin, ReadSysConfig);
    } catch (const std::exception& E) {
        // The string may contain the password, so it is masked before it is shown. Silent
        // suppresses the message but not the end of the program.
        if (!Silent)
            ShowInfoIcon(Format(QStringLiteral("Kelvo\r\n\r\nFehler beim Laden der Datenbank: Meldung \"%s\"\r\n\r\n"
                                               "Verbindungsdaten:\r\n\"%s\""),
                                QString::fromUtf8(E.what()), MaskConnectionPassword(CS)),
                         QStringLiteral("Datenbankverbindung"), QString(), QStringLiteral("icoDBConnect"), nullptr);
        return EndProgram();
    }
}

bool LoginAndLoadSettings(bool ShowProgress, bool Silent, bool DoLogin, bool ReadSysConfig)
{
    TdzHintwindow* Hint = nullptr;
    if (ShowProgress)
        Hint = ShowHintPopup(QStringLiteral("\\hs") + ProgramTitle + QStringLiteral("\\he\r") +
                                 QStringLiteral("Verbinde mit Datenbank ...        "),
                             10000, hsLightBulb, -1, nullptr, nullptr, -1, true);
    // Refers to the variable Hint itself, not to a copy of the pointer. The hint thus goes on each
    // way out, including an exception from Open, and is left alone once Hint has been set to null.
    struct HintGuard {
        TdzHintwindow*& H;
        ~HintGuard()
        {
            if (H)
                FreeHintPopup(H, false);
        }
    } Guard{Hint};

    ReportConnection->Close();
    ReportConnection->Open();
    if (!ReportConnection->Connected())
        return false;
    CurrentDatabaseType = DatabaseTypeOfConnection(ReportConnection);
    // Must come before ReadTemplateSettings: the SQL helpers are given no connection and work on
    // the main one.
    MainConnection = ReportConnection;

    ReadTemplateSettings();
    if (ReadSysConfig)
        SysConfiguration.ReadConfig();
    if (!DoLogin)
        return true;

    // Connected: the hint goes, so that it does not cover the login dialog.
    if (Hint) {
        FreeHintPopup(Hint, false);
        Hint = nullptr;
    }
    CurrentUserShortcut = ReportLoginName ? ReportLoginName() : QString();
    const int UsePassword =
        OpenSQLFieldValue(QStringLiteral("select usepassword from system"), QStringLiteral("UsePassword"), 0).toInt();
    // The login dialog appears when the system demands a password or when Shift is held at this
    // point. Otherwise the account name alone selects the user.
    if (UsePassword != 0 || ShiftDown()) {
        QString Name = CurrentUserShortcut, UserNr;
        bool Cancelled = false;
        if (!ShowLogin(Name, UserNr, Cancelled, false) || UserNr.isEmpty())
            return EndProgram();
        CurrentUserShortcut = Name;
        LookUpUser(QStringLiteral("user_nr"), UserNr);
    } else {
        LookUpUser(QStringLiteral("shortcut"), CurrentUserShortcut);
    }
    if (!CurrentUserNr.isEmpty()) {
        LoadUserRights(CurrentUserNr);
        return true;
    }
    // Reached when the lookup found no row, which includes a user whose storniert is set.
    if (!Silent)
        ShowInfoIcon(Format(QStringLiteral("Benutzer \"%s\" nicht in Datenbank gefunden."), CurrentUserShortcut),
                     QStringLiteral("Fehler bei der Benutzeranmeldung"), QString(), QStringLiteral("icoShield"));
    return EndProgram();
}

QString ReportUserStatusText()
{
    QString Name = CurrentUserShortcut;
    // Anna Berg with login "ab" and admin rights gives " Anna Berg (ab) *"; in portable or U3 mode
    // the login is left out. Without a name the login stands alone.
    if (!CurrentUserName.trimmed().isEmpty())
        Name = IsPortableMode || IsU3Mode ? CurrentUserName
                                          : CurrentUserName + QStringLiteral(" (") + CurrentUserShortcut +
                                                QStringLiteral(")");
    return QStringLiteral(" ") + Name + (CurrentUserIsAdmin ? QStringLiteral(" *") : QString());
}

} // namespace kl
