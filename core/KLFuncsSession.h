#pragma once
// The session user: rights, administrator flag and name, the user's
// parameters, and the stored form of user passwords.

#include <QString>
#include <QVariant>

#include <functional>

class QWidget;

namespace kl {

class TStringList;

// The session user's user_nr, set at login.
extern QString CurrentUserNr;
// users.admin of the session user.
extern bool CurrentUserIsAdmin;
// First name, a blank and last name of the session user.
extern QString CurrentUserName;

// The condition that finds users by the login name bound as its one
// parameter. Letter case does not count on any database: kelvo stores the
// name as typed or in capitals, the system gives it in small letters.
QString SQLLoginNameIs(const QString& Column = QStringLiteral("shortcut"));

// The parameter store of the per-user configuration (the text of
// users.settings in ini form); the configuration sets it when it reads the
// user's row. nullptr while there is none.
extern TStringList* UserParamStore;

// Fills UserRights, CurrentUserIsAdmin and CurrentUserName for UserNr
// (empty: CurrentUserNr). Without a main connection nothing changes. A
// database error is shown and raised.
void LoadUserRights(const QString& UserNr = QString());

// RightGuids: one right GUID or several separated by ";" (any one of them
// suffices). An administrator has every right; three rights everybody has.
// False without a connection.
bool HasRight(const QString& RightGuids);

// Key of Section in UserParamStore, typed like Default; Default when the key
// is missing or while there is no store.
QVariant ReadUserParam(const QString& Section, const QString& Key, const QVariant& Default);
// Key of Section in Params (text in ini form) as an integer that must lie in
// Min..Max: Default when the key is missing, is no number or lies outside.
// For settings that become an enumeration or a size.
int ReadUserParamInRange(const TStringList* Params, const QString& Section, const QString& Key, int Default,
                         int Min, int Max);
// The same for an enumeration whose ordinals run from 0 to Last.
template <typename E>
E ReadUserParamEnum(const TStringList* Params, const QString& Section, const QString& Key, E Default, E Last)
{
    return static_cast<E>(ReadUserParamInRange(Params, Section, Key, int(Default), 0, int(Last)));
}
// Nothing while there is no store.
void WriteUserParam(const QString& Section, const QString& Key, const QVariant& Value);
void DeleteUserParamSection(const QString& Section);

// A form's size, position and window state in the user's parameters: section
// Key, or for an empty Key the form's object name + the computer name; keys
// width, height, left, top, WindowState. Size only for sizeable forms, at
// most the screen's work area.
void RestoreFormPosition(QWidget* Form, const QString& Key, bool FitToActiveForm, bool RestoreLeftTop);
void SaveFormPosition(QWidget* Form, const QString& Key, bool SaveLeftTop);

// --- stored user passwords -------------------------------------------------------
// A stored password is "pbkdf2$<iterations>$<salt>$<hash>" (PBKDF2-SHA256,
// salt and hash in base 64 without padding; 80 characters, the width of
// users.password). Values of the older scrambled form (EncryptPassword with
// PasswordKey, as hex text or without it) are still recognised so that they
// can be replaced at the next login.

QString HashUserPassword(const QString& Password);
bool IsHashedUserPassword(const QString& Stored);
// True when Password matches Stored, in either form. NeedsRehash is set when
// it matched the scrambled form.
bool VerifyUserPassword(const QString& Password, const QString& Stored, bool* NeedsRehash = nullptr);

// The right "Daten importieren".
extern const char* const RightImportData;

// Registers the session user's right "Daten importieren" as the check of
// the exchange-file import (base/dzXML), and the administrator check of its
// protected tables; called at start-up.
void InstallXMLImportRight();

} // namespace kl
