#pragma once
// Signing and secret encryption of activation files. A file counts only when
// its content carries a valid HMAC-SHA256 under the key [Security]
// "ActivationKey" of the shared configuration file (there is no built-in
// key); its secrets are stored AES-256-GCM encrypted under a key derived from
// that key. The writer and the reader of such files use these routines.
#include <QByteArray>
#include <QString>

namespace kl {

// [Security] "ActivationKey" of the shared configuration file; empty when
// none is set (then no activation file counts).
QByteArray ActivationKey();

// A new random key for [Security] "ActivationKey" (64 hexadecimal digits);
// empty when the system gives no random bytes.
QString NewActivationKey();

// The signature (lower-case hex) of Content under Key; empty for an empty Key.
QString SignActivationContent(const QByteArray& Content, const QByteArray& Key);
// True when Signature is Content's signature under a non-empty Key
// (compared in constant time).
bool VerifyActivationSignature(const QByteArray& Content, const QString& Signature, const QByteArray& Key);

// A secret encrypted for an activation file (base64 of nonce, cipher text and
// tag); empty for an empty Key.
QString EncryptActivationSecret(const QString& Plain, const QByteArray& Key);
// False when Stored is not a secret encrypted under Key (or was changed).
bool DecryptActivationSecret(const QString& Stored, const QByteArray& Key, QString& Plain);

// An activation file is its ini body followed by a last section
// "[Signature]" with the one entry "HMAC=<signature of every byte before that
// section>". Only the body is read, so nothing added after the signature
// counts.
QByteArray SignActivationFile(const QByteArray& Body, const QByteArray& Key);

enum class TActivationFileCheck { Valid, Unsigned, Changed, NoKey };
// Body is set only when the result is Valid. Unsigned: no signature section
// at the end; NoKey: none configured, so no file counts; Changed: the
// signature does not hold for the body (or something follows it).
TActivationFileCheck VerifyActivationFile(const QByteArray& File, const QByteArray& Key, QByteArray& Body);

// A file is applied once: the signatures of applied files are kept in the
// user's settings store (section "Synchronisation", the last 100 of them).
bool ActivationFileApplied(const QString& Signature);
void RecordActivationFileApplied(const QString& Signature);

} // namespace kl
