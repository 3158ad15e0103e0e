/*
 * Keeps passwords in the system user's registry store instead of in settings texts that others can
 * read, and moves those that such texts still hold. Values pass through Scramble on the way in and
 * Unscramble on the way out, under a path built from computer, user, section and key. The Take,
 * Put and Move functions change the caller's Params in memory only; the caller has to write the
 * text back. A second part recognises configuration texts that hold a secret and restricts the
 * file's permissions, with the test registered for ini files at program start.
 */
#include "core/KLUserSecrets.h"

#include "core/DATAMOD.h"
#include "core/KLFuncsSession.h"

#include "base/dzCrypt.h"
#include "base/dzFuncs.h"
#include "base/dzSettings.h"
#include "rtl/Classes.h"
#include "win/IniFiles.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

namespace kl {

// Each pair names both the entry in the settings text and the place in the store, so changing one
// cuts off values already stored under it.
const TUserSecretName UserSecretNames[3] = {{"Email", "Password"}, {"FTP", "Password"}, {"FTP", "FWPassword"}};

namespace {

// A name as one part of a key path.
QString KeyPart(const QString& S, const char* Empty)
{
    // A backslash would open another level of the path, so "a\b" becomes "a_b"; a blank name gets
    // the substitute, which keeps the number of levels fixed.
    QString r = S.trimmed();
    r.replace(u'\\', u'_');
    return r.isEmpty() ? QString::fromLatin1(Empty) : r;
}

QString SecretPath(const QString& UserNr, const QString& Section, const QString& Key)
{
    // For host "pc1", user "7" and Email/Password the path ends in "pc1\7\Email_Password". Reading
    // and writing both come through here; after a change of the computer's name the old entries
    // are no longer found.
    return QStringLiteral("Software\\Kelvo\\Passwords\\") + KeyPart(QSysInfo::machineHostName(), "localhost") + u'\\'
           + KeyPart(UserNr, "-") + u'\\' + KeyPart(Section, "-") + u'_' + KeyPart(Key, "-");
}

QString Unscramble(const QString& Stored)
{
    if (Stored.isEmpty())
        return {};
    // A value that cannot be decoded counts as no password, so callers need not handle an
    // exception.
    try {
        return DecryptPassword(HexToString(Stored), PasswordKey);
    } catch (const std::exception&) {
        return {};
    }
}

QString Scramble(const QString& Password)
{
    // Empty stays empty rather than becoming the scrambled form of nothing; WriteUserSecret relies
    // on this to clear an entry.
    return Password.isEmpty() ? QString() : StringToHex(EncryptPassword(Password, PasswordKey));
}

QString ReadStored(const QString& UserNr, const QString& Section, const QString& Key)
{
    return ReadRegValue(HKEY_CURRENT_USER, SecretPath(UserNr, Section, Key), QString()).toString();
}

bool WriteStored(const QString& UserNr, const QString& Section, const QString& Key, const QString& Stored)
{
    return WriteRegValue(HKEY_CURRENT_USER, SecretPath(UserNr, Section, Key), Stored);
}

// Removes every entry Key of Section from Params; true when there was one.
bool RemoveParam(TStringList& Params, const QString& Section, const QString& Key)
{
    TStringList Lines;
    ReadUserParamSection(Params, Section, Lines);
    QList<QPair<QString, QString>> Kept;
    bool Found = false;
    for (int I = 0; I < Lines.Count(); ++I) {
        const QString Line = Lines[I];
        // Only the first equals sign separates: "Password=ab=c" has the value "ab=c". A line
        // without one is neither matched nor kept.
        const qsizetype Eq = Line.indexOf(u'=');
        const QString Name = Eq < 0 ? Line : Line.left(Eq);
        if (Eq >= 0 && Name.trimmed().compare(Key, Qt::CaseInsensitive) == 0)
            Found = true;
        else if (Eq >= 0)
            Kept.append({Name, Line.mid(Eq + 1)});
    }
    if (!Found)
        return false;
    // The section is erased and rebuilt from the kept pairs, which also removes duplicates of Key.
    // Without a match the function has returned before this and Params is untouched.
    EraseUserParamSection(Params, Section);
    for (const auto& [Name, Value] : Kept)
        WriteUserParams(Params, Section, Name, Value);
    return true;
}

} // namespace

QString ReadUserSecret(const QString& Section, const QString& Key)
{
    return Unscramble(ReadStored(CurrentUserNr, Section, Key));
}

bool WriteUserSecret(const QString& Section, const QString& Key, const QString& Value)
{
    return WriteStored(CurrentUserNr, Section, Key, Scramble(Value));
}

bool MoveUserSecretsOutOfParams(TStringList& Params, const QString& UserNr)
{
    bool Changed = false;
    for (const TUserSecretName& N : UserSecretNames) {
        const QString Section = QLatin1String(N.Section), Key = QLatin1String(N.Key);
        const QString Stored = ReadUserParams(&Params, Section, Key, QString()).toString();
        // A password already in the store wins and the text's copy is just dropped. TakeSecret
        // decides the other way: there the text's value replaces the stored one.
        if (!Stored.isEmpty() && ReadStored(UserNr, Section, Key).isEmpty()) {
            // Kept only when it reads as a password; never lost on the way.
            const QString Password = Unscramble(Stored);
            if (!Password.isEmpty() && !WriteStored(UserNr, Section, Key, Scramble(Password)))
                continue;
        }
        // RemoveParam stands on the left of the "or" so that it runs even when Changed is already
        // true; the other way round, later passwords would stay in the text.
        Changed = RemoveParam(Params, Section, Key) || Changed;
    }
    return Changed;
}

namespace {

QString ReadTextSecret(const QString& Section, const QString& Key)
{
    // Reverses WriteTextSecret: each 8-bit character becomes a byte again and the bytes are read
    // as UTF-8. An "ü" is stored as two characters and comes back as one.
    return QString::fromUtf8(ReadUserSecret(Section, Key).toLatin1());
}

// The scrambler works on 8-bit characters: the UTF-8 bytes go through it.
bool WriteTextSecret(const QString& Section, const QString& Key, const QString& Plain)
{
    return WriteUserSecret(Section, Key, QString::fromLatin1(Plain.toUtf8()));
}

} // namespace

QString TakeSecret(TStringList& Params, const QString& Section, const QString& Key,
                   const std::function<QString(const QString& Stored)>& Decode, const QString& StoreSection,
                   const QString& StoreKey)
{
    const QString Stored = ReadUserParams(&Params, Section, Key, QString()).toString();
    // An empty entry carries no secret, so it is removed and the stored value is returned.
    if (Stored.isEmpty()) {
        RemoveParam(Params, Section, Key);
        return ReadTextSecret(StoreSection, StoreKey);
    }
    const QString Plain = Decode(Stored);
    // The entry goes only after the store has accepted the value. The caller gets the password in
    // both cases.
    if (WriteTextSecret(StoreSection, StoreKey, Plain))
        RemoveParam(Params, Section, Key);
    return Plain;
}

bool PutSecret(TStringList& Params, const QString& Section, const QString& Key, const QString& Plain,
               const QString& StoreSection, const QString& StoreKey)
{
    // A store that holds the value already is not written again (each write saves its file).
    if (ReadTextSecret(StoreSection, StoreKey) != Plain && !WriteTextSecret(StoreSection, StoreKey, Plain))
        return false;
    RemoveParam(Params, Section, Key);
    return true;
}

QString SyncAccountSecretSection(const QString& SyncClientNr)
{
    return QStringLiteral("Sync") + SyncClientNr;
}

void MoveSyncAccountSecrets(TStringList& Params, const QString& SyncClientNr, const QString& UserNr)
{
    const QString W = QStringLiteral("Webserver");
    for (const auto& [Section, Key] : {std::pair{QStringLiteral("Database"), QStringLiteral("connectionstring")},
                                       std::pair{W, QStringLiteral("WebserverPassword")}, std::pair{W, QStringLiteral("ProxyPassword")}}) {
        // These values are plain text, so they take the same UTF-8 step as in WriteTextSecret, but
        // go to UserNr's entries, who need not be the session user. An empty value only loses its
        // entry; the store is not touched.
        const QString Plain = ReadUserParams(&Params, Section, Key, QString()).toString();
        if (Plain.isEmpty() || WriteStored(UserNr, SyncAccountSecretSection(SyncClientNr), Key, Scramble(QString::fromLatin1(Plain.toUtf8()))))
            RemoveParam(Params, Section, Key);
    }
}

bool ConfigTextHoldsSecret(const QString& Text)
{
    // Accepts whole pairs of hex digits only: "4B6F" matches, "4B6" does not.
    static const QRegularExpression Hex(QStringLiteral("^([0-9A-Fa-f]{2})+$"));
    for (const QString& Raw : Text.split(u'\n')) {
        const QString Line = Raw.trimmed();
        const qsizetype Eq = Line.indexOf(u'=');
        // Skips comments, section headings and lines without a name before the equals sign.
        if (Eq <= 0 || Line.startsWith(u';') || Line.startsWith(u'['))
            continue;
        const QString Name = Line.left(Eq).trimmed().toLower();
        const QString Value = Line.mid(Eq + 1).trimmed();
        if (Value.isEmpty())
            continue;
        // The name is in lower case here, so "ProxyPassword=x" counts, while an empty
        // "ProxyPassword=" was skipped above.
        if (Name.endsWith(QLatin1String("password")) || Name == QLatin1String("activationkey"))
            return true;
        if (Name.startsWith(QLatin1String("connectionstring")) && !Name.contains(QLatin1String("encrypt"))) {
            // Masking changes a connection string only where it has a password part, so a
            // difference from the original is the test.
            if (MaskConnectionPassword(Value) != Value)
                return true;
            if (Hex.match(Value).hasMatch()) {
                // A value made of hex digits may be the scrambled form, so it is unscrambled and
                // put to the same test.
                const QString Plain = UnscrambleConfigValue(Value);
                if (MaskConnectionPassword(Plain) != Plain)
                    return true;
            }
        }
    }
    return false;
}

bool ConfigFileHoldsSecret(const QString& FileName)
{
    QFile F(FileName);
    // A file that cannot be opened counts as holding no secret, so ProtectConfigFile leaves it
    // alone.
    return F.open(QIODevice::ReadOnly) && ConfigTextHoldsSecret(QString::fromUtf8(F.readAll()));
}

namespace {

// Every ini file the programs write follows the rule, whatever writes it.
const bool SecretRuleSet = [] {
    // The constant exists only to run this registration during static initialisation. The rule's
    // regular expression is a local static, built at first use, so the order of initialisation
    // does not matter to it.
    TIniFile::SetSecretRule(ConfigTextHoldsSecret);
    return true;
}();

} // namespace

void ProtectConfigFile(const QString& FileName)
{
    if (ConfigFileHoldsSecret(FileName))
        QFile::setPermissions(FileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace kl
