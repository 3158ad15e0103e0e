// The login of the engine: writing Username logs a member of staff in, or
// out with a name that matches nobody.
#include "timing/KLClasses.h"
#include "base/dzAppTitle.h"

#include "timing/KLEngineHooks.h"
#include "timing/KLEngineSQL.h"

#include "base/FormSplash.h"
#include "base/dzDb.h"
#include "base/dzLocalize.h"
#include "base/dzNumbers.h"
#include "base/dzString.h"
#include "base/dzSystemInfo.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzHintPopup.h"
#include "core/DATAMOD.h"
#include "core/KLConfiguration.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"

#include "rtl/SysUtils.h"

#include <QGuiApplication>

#include <utility>

namespace kl {

namespace {

// The program's icons are not all shipped yet: a missing one must not turn
// the message into an exception, so the message then comes without it.
void InfoIcon(const QString& Content, const QString& Instruction, const QString& Key, const QString& IconName)
{
    try {
        ShowInfoIcon(Content, Instruction, Key, IconName);
    } catch (const EResNotFound&) {
        ShowInfoMessage(Content, Instruction, Key);
    }
}

// Same fallback as InfoIcon, for a question: when the icon resource is missing, the same text,
// buttons, key and remember mode go to the variant with the stock question icon, so the caller
// gets a button index either way.
int ChoiceIcon(const QString& Content, const QString& Instruction, const QString& IconName,
               const QStringList& Buttons, const QString& Key, unsigned char RememberMode)
{
    try {
        return ShowTaskChoiceIcon(Content, Instruction, IconName, Buttons, 0, Key, RememberMode);
    } catch (const EResNotFound&) {
        return ShowTaskChoice(Content, Instruction, tiQuestion, Buttons, 0, Key, RememberMode);
    }
}

// Looks up an active user who is not cancelled. A numeric input is tried as personnel number and
// as login name together: "4711" is compared with persnr as the number 4711 and with the login
// name as the text.
std::unique_ptr<TADODataSet> FindUser(const QString& Value)
{
    if (IsNumeric(Value)) {
        bool Whole = false;
        const qlonglong N = Value.trimmed().toLongLong(&Whole);
        // Whole is false for input such as "12.5" or a number too large for 64 bits; it is then
        // bound as a double so that persnr is still compared as a number.
        const QVariant Number = Whole ? QVariant(N) : QVariant(Value.trimmed().toDouble());
        // The parentheses around the "or" matter: "and" binds tighter, so without them a cancelled
        // or inactive user could still match by login name. The values follow the placeholders,
        // persnr first.
        return engine::Open(QStringLiteral("select * from users where storniert is null and active <> 0 and (persnr = ? or ")
                                + SQLLoginNameIs() + QLatin1Char(')'),
                            {Number, Value});
    }
    return engine::Open(QStringLiteral("select * from users where storniert is null and active <> 0 and ") + SQLLoginNameIs(),
                        {Value});
}

} // namespace

// Runs the whole login as a side effect of the assignment. The refusals after the lookup return
// before any of the list's user fields change, so a login already in place stays as it was; only a
// value that matches nobody logs out.
void TProjectList::SetUsername(const QString& Value)
{
    SysConfiguration.ReadConfig();
    auto D = FindUser(Value);
    // A row without user_nr or shortcut counts as no match, because the login is keyed by the one
    // and named by the other.
    const bool Found = !D->Eof() && !D->FieldByName(QStringLiteral("user_nr"))->IsNull()
        && !D->FieldByName(QStringLiteral("shortcut"))->AsString().isEmpty();
    if (!Found) {
        D.reset();
        Logout();
        return;
    }
    // S captures the variable D, not the dataset, so after D is opened again below it reads the
    // new row. It must not be called while D is reset; Shortcut and UserNr are therefore kept as
    // copies.
    auto S = [&](const char* N) { return D->FieldByName(QString::fromLatin1(N))->AsString(); };
    const QString Shortcut = S("shortcut");
    const QString UserNr = S("user_nr");

    // The check applies only where the column exists and its list is not empty. Entries are
    // separated by semicolons and compared without case or surrounding blanks: "PC1; pc2" admits
    // the computer "PC2".
    if (TField* Permitted = D->FindField(QStringLiteral("LoginComputersPermitted"))) {
        const QString List = Permitted->AsString();
        if (!List.isEmpty()) {
            bool Allowed = false;
            const QString Computer = GetComputer();
            for (int i = 1; i <= CountTokens(List, QLatin1Char(';')); ++i)
                if (TokenAt(List, i, QLatin1Char(';')).trimmed().compare(Computer, Qt::CaseInsensitive) == 0)
                    Allowed = true;
            if (!Allowed) {
                InfoIcon(Format(QStringLiteral("Sie können sich von diesem Rechner aus nicht als Benutzer \"%s\" einloggen."), Shortcut),
                         QStringLiteral("Login nicht möglich"), QString(), QStringLiteral("icoKeys"));
                // The hook may be unset or may come back, so the return is what keeps the refused
                // user from being logged in.
                if (TerminateApplicationHook)
                    TerminateApplicationHook();
                return;
            }
        }
    }

    // Gives for example "Anna Muster [17]"; the trim removes the blank left over when one of the
    // two names is empty.
    QString Display = (S("firstname") + QLatin1Char(' ') + S("lastname")).trimmed();
    if (!D->FieldByName(QStringLiteral("persnr"))->IsNull())
        Display += QStringLiteral(" [") + S("persnr") + QLatin1Char(']');
    const QString Progress = Format(QStringLiteral("Benutzer \"%s\" wird angemeldet"), Display);
    if (TFrmSplash* Splash = FrmSplash())
        Splash->DisplayMessage(Progress);
    else
        ShowHintPopupWait(HintPopupText(ApplicationTitle(), Progress), 1000, 5, 0, nullptr, 1000);

    const bool LoggedIn = D->FieldByName(QStringLiteral("isloggedin"))->AsInteger() != 0;
    UserDoubleLoginError = LoggedIn && !IsU3Mode && !IsPortableMode;
    // The question is skipped when the same user logs in again, since the flag in the row can then
    // stem from this very session. At a first login FUsername is empty, so any user marked as
    // logged in is asked about.
    if (Shortcut.compare(FUsername, Qt::CaseInsensitive) != 0 && LoggedIn) {
        const int Answer = ChoiceIcon(
            Format(QStringLiteral("Mitarbeiter \"%s\" ist bereits an Computer \"%s\" an der Datenbank angemeldet bzw. wurde nicht ordnungsgemäß abgemeldet.\r\rEine erneute Anmeldung kann zum Verlust des gerade aktiven Zeitstempels führen.\r\n\r\nWollen Sie sich trotzdem nochmals unter diesem Mitarbeiternamen anmelden?\r\n"),
                   Shortcut, S("logincomputer")),
            QStringLiteral("Mitarbeiter bereits angemeldet"), QStringLiteral("icoUserInfo"),
            {QStringLiteral("Trotzdem &anmelden"), QStringLiteral("Abbrechen")},
            QStringLiteral("{8CE4457B-E0B5-4852-ADAF-65E54A0A96A4}"), 4);
        // Button 0 is "Trotzdem anmelden"; every other answer ends here with the previous login
        // untouched and UserDoubleLoginError left as set above.
        if (Answer != 0)
            return;
    }
    UserDoubleLoginError = false;

    // The flag in the row is cleared only when the dialog reports success; otherwise it stays 1
    // and the next login asks again.
    if (D->FieldByName(QStringLiteral("changepwonlogin"))->AsInteger() == 1) {
        if (ShowChangePassword(nullptr, UserNr))
            engine::Exec(QStringLiteral("update users set changepwonlogin = 0,lastchange = :utcnow where user_nr = ?"), {UserNr});
    }
    // The row is read again because the password dialog and the update may have changed it, and by
    // user_nr because the input may have been a personnel number.
    D.reset();
    D = engine::Open(QStringLiteral("select * from users where user_nr = ?"), {UserNr});
    if (D->Eof())
        return;

    WriteLoginMark();                         // another login's that still waits
    FLoginMarkUser_Nr = UserNr;
    // The time is taken now, so a deferred mark still stores the moment of the login and not that
    // of the write. Whether the computer column exists is also noted here, while a row is open to
    // ask.
    FLoginMarkTime = Now();
    FLoginMarkComputer = D->FindField(QStringLiteral("LoginComputer")) != nullptr;
    // With DeferLoginMark the mark stays pending until the next call of WriteLoginMark, at the
    // latest the one in the next login or logout through this class.
    if (!DeferLoginMark)
        WriteLoginMark();

    FUser_Nr = UserNr;
    FUsername = S("shortcut").toUpper();
    FUsernameFull = (S("firstname") + QLatin1Char(' ') + S("lastname")).trimmed();
    // Without first and last name the shortcut stands in, so the display name used in messages is
    // not blank.
    if (FUsernameFull.isEmpty())
        FUsernameFull = CapitalizeWords(S("shortcut"));
    FUserIsAdmin = D->FieldByName(QStringLiteral("admin"))->AsInteger() != 0;
    UserPricePerBillingUnit = D->FieldByName(QStringLiteral("PricePerBillingUnit"))->AsCurrency();
    UserPriceperBillingUnitInternal = D->FieldByName(QStringLiteral("PricePerBillingUnitInternal"))->AsCurrency();
    UserBillingUnit = D->FieldByName(QStringLiteral("BillingUnit"))->AsInteger();
    UserAbrechnungsfaktor = 100;
    UserHoursPerDay = int(D->FieldByName(QStringLiteral("hoursday"))->AsFloat());
    UserSecuritylevel = D->FieldByName(QStringLiteral("securitylevel"))->AsInteger();
    D.reset();

    // True when an active sync client row that is not cancelled belongs to this user and names the
    // database number held in the system table, that is, when this database is itself such a
    // client.
    IsSyncClientDatabase = engine::CheckCount(
        QStringLiteral("select count(*) as anzahl from syncclients, system where syncclients.storniert is null and syncclients.IsActive = 1 and syncclients.user_nr = ? and syncclients.clientDatabase_Nr = system.database_nr"),
        {FUser_Nr});

    SysConfiguration.ReadConfig();
    if (Configuration)
        Configuration->ReadConfig(FUser_Nr);
    // The session-wide values follow the list's own fields, and Logout clears the same ones. Code
    // such as HasRight and the creator columns depends on them, so they must change together with
    // FUser_Nr.
    CurrentUserNr = FUser_Nr;
    LoadUserRights(FUser_Nr);
    CurrentUserIsAdmin = FUserIsAdmin;
    CurrentUserName = FUsernameFull;
    CurrentUserSecuritylevel = UserSecuritylevel;

    auto Sys = engine::Open(QStringLiteral("select * from system"));
    if (TField* Lang = Sys->FindField(QStringLiteral("DBLanguageID")); Lang && !Sys->Eof() && !Lang->IsNull()) {
        const int DbLanguage = Lang->AsInteger();
        const int Program = CurrentLanguageID(7);
        // The low ten bits of a Windows language id are the primary language. German for Germany
        // (0x0407) and for Austria (0x0C07) both give 7 and raise no message, while English
        // (0x0409) gives 9 and does.
        if ((DbLanguage & 0x3FF) != (Program & 0x3FF))
            InfoIcon(Format(QStringLiteral("Die von Ihnen verwendete Datenbank ist für die Sprache \r\n\r\n\"%s\"\r\n\r\nangelegt, das Programm läuft jedoch derzeit unter \r\n\r\n\"%s\".\r\n\r\nDadurch ist es möglich, dass verschiedene Texte im Programm in der Sprache \"%s\" dargestellt werden. Um dem abzuhelfen, verwenden Sie bitte ein Setup für die benötigte Landssprache."),
                            LanguageCaption(DbLanguage), LanguageCaption(Program), LanguageCaption(DbLanguage)),
                     QStringLiteral("Datenbanksprache unterschiedlich"),
                     QStringLiteral("{EF111C63-E13B-4B71-9844-4DCDDC4A7952}"), QStringLiteral("icoLanguage"));
    }
}

// Writes the pending login mark, if there is one. Callers need not ask first: an empty
// FLoginMarkUser_Nr means nothing is waiting.
void TProjectList::WriteLoginMark()
{
    if (FLoginMarkUser_Nr.isEmpty())
        return;
    // Emptying the field before the update makes sure one login is marked once, even if the method
    // is entered again.
    const QString UserNr = std::exchange(FLoginMarkUser_Nr, QString());
    QVariantList Values{engine::DateParam(FLoginMarkTime)};
    if (FLoginMarkComputer)
        Values << GetComputer();
    // The same flag decides on the computer's value and its placeholder below, so both must change
    // together: three values with the computer, two without, user_nr last in either case.
    Values << UserNr;
    engine::Exec(QStringLiteral("update users set LastLogin = ?")
                     + (FLoginMarkComputer ? QStringLiteral(", IsLoggedIn = 1, LoginComputer = ?") : QStringLiteral(", IsLoggedIn = 1"))
                     + QStringLiteral(", lastchange = :utcnow where user_nr = ?"),
                 Values);
}

// Ends the session of the current user; without one it only clears the fields. The database work
// comes first because it needs FUser_Nr and the message needs CurrentUserName.
void TProjectList::Logout()
{
    // A mark still waiting must go out before the update below. Written later, it would set
    // IsLoggedIn back to 1 for a user who has already left.
    WriteLoginMark();
    if (Configuration && !FUser_Nr.isEmpty())
        Configuration->WriteConfig(FUser_Nr);
    if (!FUser_Nr.isEmpty()) {
        ShowHintPopupWait(HintPopupText(ApplicationTitle(), Format(QStringLiteral("Benutzer \"%s\" wird abgemeldet"), CurrentUserName)),
                          200, 5, 0, nullptr, 200);
        engine::Exec(QStringLiteral("update users set lastlogout = :now, isloggedin = 0 where user_nr = ?"), {FUser_Nr});
    }
    FUser_Nr.clear();
    FUsername.clear();
    FUsernameFull.clear();
    CurrentUserNr.clear();
    CurrentUserName.clear();
    CurrentUserIsAdmin = false;
    CurrentUserSecuritylevel = 0;
}

} // namespace kl
