#pragma once
// The mail and FTP passwords of a user. users.settings is read by every
// database user, so they are not kept there: they stand in the settings
// store of the system user on this computer (the registry store, a file only
// its owner can read), under the computer's name and the user's user_nr.
// A password therefore does not follow the user to another computer.
// Stored scrambled, as the settings stored them (hex text of the password
// scrambler with PasswordKey).

#include <QString>

namespace kl {

class TStringList;

struct TUserSecretName {
    const char* Section;
    const char* Key;
};
// Email/Password (SMTP and POP3), FTP/Password, FTP/FWPassword.
extern const TUserSecretName UserSecretNames[3];

// Of the session user (CurrentUserNr); "" when none is stored.
QString ReadUserSecret(const QString& Section, const QString& Key);
// An empty Value removes the stored one. False when the store cannot be written.
bool WriteUserSecret(const QString& Section, const QString& Key, const QString& Value);

// Every password of UserSecretNames that Params (the text of UserNr's
// users.settings) still holds: read once, kept in the store unless the store
// already has one for that user, and removed from Params. True when Params
// changed (the caller writes it back).
bool MoveUserSecretsOutOfParams(TStringList& Params, const QString& UserNr);

} // namespace kl
