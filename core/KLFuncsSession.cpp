/*
 * Holds the state of the logged-in user and answers questions about it: rights, personal settings
 * and window positions; it also creates and checks stored passwords. LoadUserRights fills
 * UserRights and the administrator flag, which HasRight then reads, so it has to run after login
 * and before rights are asked for. Settings pass through UserParamStore, and the form routines
 * keep size, position and state there under one section per form. The password routines use none
 * of this state: the stored text itself carries all that a check of the hashed form needs.
 */
#include "core/KLFuncsSession.h"

#include "core/KLDataset.h"
#include "core/KLFuncsConfig.h"

#include "base/dzCrypt.h"
#include "base/dzDb.h"
#include "base/dzFuncs.h"
#include "base/dzNumbers.h"
#include "base/dzSettings.h"
#include "base/dzString.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "base/dzXML.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <climits>

namespace kl {

QString CurrentUserNr;
bool CurrentUserIsAdmin = false;
QString CurrentUserName;
// Set from outside; nothing here creates or frees it, and the read, write and delete routines test
// it for nullptr on each call.
TStringList* UserParamStore = nullptr;

namespace {

// Granted to everybody, whatever the groups say.
const char* const AlwaysGrantedRights[] = {
    "{3421DEE2-2E66-4490-8FB3-F7D9C25BF93B}", // Kundenverwaltung öffnen
    "{BF123BC3-AC28-4293-BCDD-01412E5FA8E4}", // Dokumentenverwaltung öffnen
    "{C13751EA-F835-4DDF-ACCD-C829346A0FC0}", // Rechnungsverwaltung öffnen
};

// LoadUserRights stores entries as "GUID=", so the name part is compared first; the second
// comparison finds entries without "=". Letter case does not count, and -1 means not found.
int IndexOfGuid(const TStringList& List, const QString& Guid)
{
    const QString G = Guid.trimmed();
    for (int i = 0; i < List.Count(); ++i)
        if (List.Names(i).compare(G, Qt::CaseInsensitive) == 0 ||
            List[i].compare(G, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

void LoadUserRights(const QString& UserNr)
{
    if (!MainConnection)
        return;
    const QString Nr = UserNr.isEmpty() ? CurrentUserNr : UserNr;

    // Cleared before the query runs, so if that raises, the list is empty and does not hold the
    // rights of the previous user.
    UserRights.Clear();
    {
        auto DS = OpenSQL(QStringLiteral(
                              "select right_nr, storniert from usergrouprights where storniert is null and "
                              "usergroup_nr in (select usergroup_nr from userusergroups "
                              "where storniert is null and user_nr = ?)"),
                          true, nullptr, {Nr});
        for (DS->First(); !DS->Eof(); DS->Next()) {
            const QString RightNr = DS->FieldByName(QStringLiteral("right_nr"))->AsString();
            // The "=" makes the GUID the name part that IndexOfGuid looks for. A right granted by
            // two groups may be listed twice, which does not matter as the search stops at the
            // first hit.
            if (IsGUID(RightNr) && !(DS->FieldByName(QStringLiteral("storniert"))->AsDateTime() > 0))
                UserRights.Add(RightNr + QLatin1Char('='));
        }
    }

    auto DS = OpenSQL(QStringLiteral("select admin, firstname, lastname from users "
                                     "where storniert is null and user_nr = ?"),
                      true, nullptr, {Nr});
    // No row means an unknown or cancelled user: the administrator flag is taken away, and the
    // name is a single blank, just as empty first and last names would give.
    if (DS->IsEmpty()) {
        CurrentUserIsAdmin = false;
        CurrentUserName = QStringLiteral(" ");
    } else {
        CurrentUserIsAdmin = DS->FieldByName(QStringLiteral("admin"))->AsInteger() != 0;
        CurrentUserName = DS->FieldByName(QStringLiteral("firstname"))->AsString() + QLatin1Char(' ') +
                          DS->FieldByName(QStringLiteral("lastname"))->AsString();
    }
}

QString SQLLoginNameIs(const QString& Column)
{
    // The column name becomes part of the SQL text, the login name stays a bound parameter:
    // "upper(shortcut) = upper(?)".
    return QStringLiteral("upper(%1) = upper(?)").arg(Column);
}

bool HasRight(const QString& RightGuids)
{
    // In REST mode there need be no main connection. The test comes before the administrator flag,
    // so without either not even an administrator has a right.
    if (!MainConnection && !RESTMode)
        return false;
    bool Result = CurrentUserIsAdmin;
    if (!Result) {
        // Tokens count from 1. For two GUIDs separated by ";" N is 2, and the loop ends as soon as
        // one of them is found.
        const int N = CountTokens(RightGuids, QLatin1Char(';'));
        for (int i = 1; i <= N && !Result; ++i)
            Result = IndexOfGuid(UserRights, TokenAt(RightGuids, i, QLatin1Char(';'))) >= 0;
    }
    for (const char* G : AlwaysGrantedRights)
        if (RightGuids.compare(QLatin1String(G), Qt::CaseInsensitive) == 0)
            Result = true;
    return Result;
}

QVariant ReadUserParam(const QString& Section, const QString& Key, const QVariant& Default)
{
    // Without a store (before the configuration exists or after it is gone)
    // every key reads as missing: callers take the value as their type, and
    // an empty value would give a width of 0 or a switch turned off.
    if (!UserParamStore)
        return Default;
    return ReadUserParams(UserParamStore, Section, Key, Default);
}

int ReadUserParamInRange(const TStringList* Params, const QString& Section, const QString& Key, int Default,
                         int Min, int Max)
{
    // Read as a wide number: a value beyond int must not wrap into the range.
    const qint64 V = ReadUserParams(Params, Section, Key, QVariant(qint64(Default))).toLongLong();
    // Default is returned as given, without a check against Min and Max. With the range 1..INT_MAX
    // a stored 4294967297, which would wrap to 1 as an int, gives Default.
    return V >= Min && V <= Max ? int(V) : Default;
}

void WriteUserParam(const QString& Section, const QString& Key, const QVariant& Value)
{
    // Without a store the value is dropped silently; callers need no test of their own.
    if (UserParamStore)
        WriteUserParams(*UserParamStore, Section, Key, Value);
}

void DeleteUserParamSection(const QString& Section)
{
    if (UserParamStore)
        EraseUserParamSection(*UserParamStore, Section);
}

namespace {

bool IsSizeable(const QWidget* Form)
{
    // A form of fixed size has equal minimum and maximum sizes, as setFixedSize sets them.
    return Form->minimumSize() != Form->maximumSize();
}

QString PositionSection(const QWidget* Form, const QString& Key)
{
    // With an empty Key each computer has its own layout: form "Main" on computer "PC1" uses
    // section "MainPC1". A given Key is shared by all computers of the user. Saving and restoring
    // must pass the same Key.
    return Key.isEmpty() ? Form->objectName() + GetComputer() : Key;
}

} // namespace

void RestoreFormPosition(QWidget* Form, const QString& Key, bool FitToActiveForm, bool RestoreLeftTop)
{
    if (!Form)
        return;
    const QString S = PositionSection(Form, Key);
    if (IsSizeable(Form)) {
        const QScreen* Screen = Form->screen() ? Form->screen() : QGuiApplication::primaryScreen();
        // The available geometry leaves out taskbars and docks. Without a screen the form's
        // present size is the limit, so the form can shrink but not grow.
        const QRect Work = Screen ? Screen->availableGeometry() : QRect(0, 0, Form->width(), Form->height());
        // A size of no pixels or fewer keeps the form's own.
        const int W = ReadUserParamInRange(UserParamStore, S, QStringLiteral("width"), Form->width(), 1, INT_MAX);
        const int H = ReadUserParamInRange(UserParamStore, S, QStringLiteral("height"), Form->height(), 1, INT_MAX);
        // A width of 2560 saved on a large screen becomes 1920 on a work area that wide.
        Form->resize(qMin(W, Work.width()), qMin(H, Work.height()));
    }
    if (RestoreLeftTop)
        Form->move(ReadUserParam(S, QStringLiteral("left"), Form->x()).toInt(),
                   ReadUserParam(S, QStringLiteral("top"), Form->y()).toInt());
    // 0 normal, 1 minimised, 2 maximised.
    switch (ReadUserParam(S, QStringLiteral("WindowState"), 0).toInt()) {
    case 1: Form->setWindowState(Qt::WindowMinimized); break;
    case 2: Form->setWindowState(Qt::WindowMaximized); break;
    default: Form->setWindowState(Qt::WindowNoState); break;
    }
    // Comes last because it needs the final size and position; a stored position may lie on a
    // screen that is no longer there.
    if (FitToActiveForm)
        FitFormToWorkArea(Form, QApplication::activeWindow());
}

void SaveFormPosition(QWidget* Form, const QString& Key, bool SaveLeftTop)
{
    if (!Form || !IsSizeable(Form))
        return;
    const QString S = PositionSection(Form, Key);
    const Qt::WindowStates State = Form->windowState();
    // A maximised form keeps the stored normal size and position as they are. Writing its present
    // size would lose the one the user returns to when leaving the maximised state.
    if (!(State & Qt::WindowMaximized)) {
        WriteUserParam(S, QStringLiteral("width"), Form->width());
        WriteUserParam(S, QStringLiteral("height"), Form->height());
        if (SaveLeftTop) {
            WriteUserParam(S, QStringLiteral("left"), Form->x());
            WriteUserParam(S, QStringLiteral("top"), Form->y());
        }
    }
    // Maximised wins when both flags are set, so a form minimised from the maximised state comes
    // back maximised.
    WriteUserParam(S, QStringLiteral("WindowState"),
                   (State & Qt::WindowMaximized) ? 2 : (State & Qt::WindowMinimized) ? 1 : 0);
}

// ------------------------------------------------------------ stored passwords

namespace {

const char HashPrefix[] = "pbkdf2$";
// Each stored value carries its own count, so a new number applies to new hashes while old ones
// still verify. The length is tight: 7 for the prefix, 6 digits, "$", 22 for the salt, "$" and 43
// for the hash make 80, the width of users.password; a seventh digit would not fit.
constexpr int HashIterations = 100000;
constexpr int SaltBytes = 16;
// Fixed for all stored values: VerifyUserPassword rejects a hash of another length, so a change
// here would lock out existing passwords.
constexpr int HashBytes = 32;

constexpr auto B64 = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;

QByteArray Pbkdf2(const QString& Password, const QByteArray& Salt, int Iterations)
{
    // UTF-8 gives the same bytes on every platform, so a password with umlauts verifies wherever
    // it was set.
    const QByteArray P = Password.toUtf8();
    QByteArray Out(HashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(P.constData(), int(P.size()), reinterpret_cast<const unsigned char*>(Salt.constData()),
                          int(Salt.size()), Iterations, EVP_sha256(), HashBytes,
                          reinterpret_cast<unsigned char*>(Out.data())) != 1)
        throw Exception(QStringLiteral("PBKDF2 failed"));
    return Out;
}

} // namespace

QString HashUserPassword(const QString& Password)
{
    // A fresh salt for each call: the same password gives a different text every time, so stored
    // values can be checked only with VerifyUserPassword and not by comparing two hashes.
    QByteArray Salt(SaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(Salt.data()), SaltBytes) != 1)
        throw Exception(QStringLiteral("No random bytes for the password salt"));
    return QLatin1String(HashPrefix) + QString::number(HashIterations) + QLatin1Char('$') +
           QString::fromLatin1(Salt.toBase64(B64)) + QLatin1Char('$') +
           QString::fromLatin1(Pbkdf2(Password, Salt, HashIterations).toBase64(B64));
}

bool IsHashedUserPassword(const QString& Stored)
{
    return Stored.startsWith(QLatin1String(HashPrefix));
}

bool VerifyUserPassword(const QString& Password, const QString& Stored, bool* NeedsRehash)
{
    if (NeedsRehash)
        *NeedsRehash = false;
    if (IsHashedUserPassword(Stored)) {
        const QStringList Parts = Stored.split(QLatin1Char('$'));
        bool Ok = false;
        // The split gives the prefix, count, salt and hash. With any other number of parts Ok
        // stays false and the value is no match.
        const int Iterations = Parts.size() == 4 ? Parts[1].toInt(&Ok) : 0;
        if (!Ok || Iterations <= 0)
            return false;
        const QByteArray Salt = QByteArray::fromBase64(Parts[2].toLatin1(), B64);
        const QByteArray Expected = QByteArray::fromBase64(Parts[3].toLatin1(), B64);
        // The length must be checked before the comparison, which reads HashBytes bytes from both
        // buffers.
        if (Salt.isEmpty() || Expected.size() != HashBytes)
            return false;
        const QByteArray Actual = Pbkdf2(Password, Salt, Iterations);
        // CRYPTO_memcmp takes the same time wherever the first difference lies, unlike memcmp.
        return CRYPTO_memcmp(Actual.constData(), Expected.constData(), HashBytes) == 0;
    }
    // A value too long for the scrambler (the hex text of a long password,
    // taken without the hex step) is no match.
    auto Unscrambles = [&Password](const QString& Scrambled) {
        try {
            return DecryptPassword(Scrambled, PasswordKey) == Password;
        } catch (const ERangeError&) {
            return false;
        }
    };
    // The older form may be stored as hex text or directly; the second reading is tried only when
    // the first does not match.
    const bool Match = Unscrambles(HexToString(Stored)) || Unscrambles(Stored);
    // Set only after a match in the older form, when the caller holds the right password and can
    // store HashUserPassword of it.
    if (Match && NeedsRehash)
        *NeedsRehash = true;
    return Match;
}

// The extern declaration in the header gives this constant external linkage; a const pointer would
// otherwise be local to this source.
const char* const RightImportData = "{A02E7A1D-7590-4A87-9337-46B4EB130E87}";

void InstallXMLImportRight()
{
    // The hooks ask at the time of the import and store no result, so they can be registered
    // before login and follow a later change of user or rights.
    XMLImportRightHook = [] { return HasRight(QLatin1String(RightImportData)); };
    XMLImportAdminHook = [] { return CurrentUserIsAdmin; };
}

} // namespace kl
