#include "core/KLUserSecrets.h"

#include "core/KLFuncsSession.h"

#include "base/dzCrypt.h"
#include "base/dzFuncs.h"
#include "base/dzSettings.h"
#include "rtl/Classes.h"

#include <QSysInfo>

namespace kl {

const TUserSecretName UserSecretNames[3] = {{"Email", "Password"}, {"FTP", "Password"}, {"FTP", "FWPassword"}};

namespace {

// A name as one part of a key path.
QString KeyPart(const QString& S, const char* Empty)
{
    QString r = S.trimmed();
    r.replace(u'\\', u'_');
    return r.isEmpty() ? QString::fromLatin1(Empty) : r;
}

QString SecretPath(const QString& UserNr, const QString& Section, const QString& Key)
{
    return QStringLiteral("Software\\Kelvo\\Passwords\\") + KeyPart(QSysInfo::machineHostName(), "localhost") + u'\\'
           + KeyPart(UserNr, "-") + u'\\' + KeyPart(Section, "-") + u'_' + KeyPart(Key, "-");
}

QString Unscramble(const QString& Stored)
{
    if (Stored.isEmpty())
        return {};
    try {
        return DecryptPassword(HexToString(Stored), PasswordKey);
    } catch (const std::exception&) {
        return {};
    }
}

QString Scramble(const QString& Password)
{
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
        const qsizetype Eq = Line.indexOf(u'=');
        const QString Name = Eq < 0 ? Line : Line.left(Eq);
        if (Eq >= 0 && Name.trimmed().compare(Key, Qt::CaseInsensitive) == 0)
            Found = true;
        else if (Eq >= 0)
            Kept.append({Name, Line.mid(Eq + 1)});
    }
    if (!Found)
        return false;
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
        if (!Stored.isEmpty() && ReadStored(UserNr, Section, Key).isEmpty()) {
            // Kept only when it reads as a password; never lost on the way.
            const QString Password = Unscramble(Stored);
            if (!Password.isEmpty() && !WriteStored(UserNr, Section, Key, Scramble(Password)))
                continue;
        }
        Changed = RemoveParam(Params, Section, Key) || Changed;
    }
    return Changed;
}

} // namespace kl
