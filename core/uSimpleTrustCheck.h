#pragma once
// The trust check of update packages. A package is a zip archive of program
// files with "manifest.json" (program name, version, database patch level,
// and per file its name, size, SHA-256 and whether it is a program) and
// "manifest.sig", the Ed25519 signature of the manifest's bytes. It counts
// only under the firm's public key, [Security] "UpdatePublicKey" of the
// shared configuration file (PEM); there is no built-in key, so without the
// setting nothing verifies.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kl {

inline constexpr const char* UpdateManifestName = "manifest.json";
inline constexpr const char* UpdateSignatureName = "manifest.sig";

struct TUpdateManifestFile {
    QString Name;
    qint64 Size = 0;
    QByteArray Sha256;  // 32 bytes
    bool Program = false;
};

struct TUpdateManifest {
    QString Program;  // "kelvo"
    QString Version;  // dotted numbers
    int Patchlevel = 0;
    QList<TUpdateManifestFile> Files;
    QByteArray Raw;        // the signed bytes
    QByteArray Signature;  // as found beside them
};

// The files a package may carry: the client's (kelvo, KLReport, their
// language files, History.txt) and the server's (KLAdmin and its language file).
const QStringList& ClientPackageFiles();
const QStringList& ServerPackageFiles();

// [Security] "UpdatePublicKey" of the shared configuration file; empty when none is set.
QByteArray UpdatePublicKey();
// The text shown when no key is set.
QString NoUpdateKeyText();

enum class TPackageCheck {
    Valid,
    NoKey,         // no public key given
    BadKey,        // the key is no Ed25519 public key
    NotReadable,   // missing, or not a zip archive
    NoManifest,
    NoSignature,
    BadSignature,  // the signature does not hold for the manifest under the key
    BadManifest,   // not the manifest format, another program, no files
    UnsafeEntry,   // absolute, "..", "\", NUL, a link, a device or a folder
    UnlistedEntry, // an entry the manifest does not list, or one outside the file lists, or twice
    MissingEntry,  // a listed file the archive lacks
    WrongSize,
    WrongHash
};
QString PackageCheckText(TPackageCheck Check);

// True for a flat file name of the package lists: not empty, no "/", "\",
// "..", NUL.
bool IsSafeEntryName(const QString& Name);

// Reads the manifest's JSON; false when it is not the manifest format.
bool ParseUpdateManifest(const QByteArray& Raw, TUpdateManifest& Manifest);
// True when Signature is the Ed25519 signature of Data under the PEM key.
bool VerifyEd25519(const QByteArray& Data, const QByteArray& Signature, const QByteArray& PublicKeyPem);

// The whole check of a package: the signature first, then every entry
// against the manifest (names, kinds, sizes and SHA-256 of the content).
// Nothing is written. Manifest is filled when the result is Valid.
// Without HashContents everything but the content hashes is checked (for
// a caller that hashes the content as it unpacks it, before it is used).
TPackageCheck CheckUpdatePackage(const QString& FileName, const QByteArray& PublicKeyPem,
                                 TUpdateManifest* Manifest = nullptr, bool HashContents = true);

// True when the package verifies under the configured key.
bool IsFileSigned(const QString& FileName);

} // namespace kl
