#pragma once
// The mail and FTP passwords of a user. users.settings is read by every
// database user, so they are not kept there: they stand in the settings
// store of the system user on this computer (the registry store, a file only
// its owner can read), under the computer's name and the user's user_nr.
// A password therefore does not follow the user to another computer.
// Stored scrambled, as the settings stored them (hex text of the password
// scrambler with PasswordKey).

#include <QString>

#include <functional>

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

// A secret of the session user that a settings text (the sync account's
// params, system.settings) used to hold, kept in the store as StoreSection /
// StoreKey (any text, kept as UTF-8). TakeSecret: when Params still holds
// Section/Key, its value (Decode gives the plain text) is moved into the
// store and removed from Params; else the stored secret. Nothing is lost:
// a value the store does not take stays in Params. PutSecret stores Plain
// and removes Section/Key from Params; false when the store cannot be
// written (Params is left as it was).
QString TakeSecret(TStringList& Params, const QString& Section, const QString& Key,
                   const std::function<QString(const QString& Stored)>& Decode, const QString& StoreSection,
                   const QString& StoreKey);
bool PutSecret(TStringList& Params, const QString& Section, const QString& Key, const QString& Plain,
               const QString& StoreSection, const QString& StoreKey);

// The store section of a sync account's secrets: Database/connectionstring,
// Webserver/WebserverPassword and Webserver/ProxyPassword of its params,
// each under its key.
QString SyncAccountSecretSection(const QString& SyncClientNr);
// Those of Params (in plain text, as an activation file gives them) into
// UserNr's store, and out of Params; a value the store does not take stays.
void MoveSyncAccountSecrets(TStringList& Params, const QString& SyncClientNr, const QString& UserNr);

// The scrambled form of the configuration file (Kelvo.ini) only hides a
// value from a glance; every user could undo it. A configuration file that
// holds a password (a key ending in "password", or a connection string with
// a password part, scrambled or not) or the activation key ("ActivationKey")
// is therefore kept readable by its owner alone: every ini file written
// takes the rule (TIniFile's secret rule), and ProtectConfigFile makes such
// a file 0600 and leaves others alone.
bool ConfigTextHoldsSecret(const QString& Text);
bool ConfigFileHoldsSecret(const QString& FileName);
void ProtectConfigFile(const QString& FileName);

} // namespace kl
