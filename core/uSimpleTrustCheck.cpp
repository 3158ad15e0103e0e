/*
 * Decides whether an update package may be used and, if not, gives the reason as a TPackageCheck.
 * CheckUpdatePackage works from the outside in: key, archive, signature over the manifest's bytes,
 * manifest content, then the archive's entries against the manifest, and last the content hashes.
 * Each stage relies on the ones before it, so their order must stay, and the first failure ends
 * the check. The signature covers only the manifest; the files are bound to it through the sizes
 * and SHA-256 values listed there.
 */
#include "core/uSimpleTrustCheck.h"

#include "core/KLFuncsConfig.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <zip.h>

#include <sys/stat.h>

#include <memory>

namespace kl {

namespace {

using TPKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using TMdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// The key as the ini file holds it: a PEM text, its lines possibly joined
// into one or written with "\n"; the base64 of the key alone also serves.
TPKey ReadPublicKey(const QByteArray& Pem)
{
    QByteArray Text = Pem;
    // Must come before the base64 step: the backslash of a written "\n" is no base64 character,
    // and would make the whole key fail.
    Text.replace("\\n", "\n");
    Text.replace("-----BEGIN PUBLIC KEY-----", "");
    Text.replace("-----END PUBLIC KEY-----", "");
    QByteArray B64;
    for (char C : Text)
        if (!QChar::isSpace(uchar(C)))
            B64 += C;
    // Strict decoding turns a stray character into a null key instead of skipping it and reading
    // other bytes.
    const auto Decoded = QByteArray::fromBase64Encoding(B64, QByteArray::AbortOnBase64DecodingErrors);
    if (!Decoded || Decoded.decoded.isEmpty())
        return TPKey(nullptr, &EVP_PKEY_free);
    // d2i_PUBKEY moves the pointer it is given, hence a separate variable.
    const unsigned char* P = reinterpret_cast<const unsigned char*>(Decoded.decoded.constData());
    TPKey Key(d2i_PUBKEY(nullptr, &P, long(Decoded.decoded.size())), &EVP_PKEY_free);
    // A well-formed key of another kind, such as RSA, is dropped here, so callers have just the
    // null case to test.
    if (Key && EVP_PKEY_id(Key.get()) != EVP_PKEY_ED25519)
        Key.reset();
    return Key;
}

using TZip = std::unique_ptr<zip_t, decltype(&zip_discard)>;
using TZipFile = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

// The whole content of one entry, at most Limit bytes; false beyond it.
bool ReadEntry(zip_t* Zip, zip_uint64_t Index, qint64 Limit, QByteArray& Data)
{
    TZipFile F(zip_fopen_index(Zip, Index, 0), &zip_fclose);
    if (!F)
        return false;
    Data.clear();
    char Buf[4096];
    for (;;) {
        const zip_int64_t N = zip_fread(F.get(), Buf, sizeof Buf);
        if (N < 0)
            return false;
        if (N == 0)
            return true;
        Data.append(Buf, qsizetype(N));
        // Counts unpacked bytes, whatever size the archive declares. Exactly Limit bytes are
        // accepted; on false, Data may hold part of the content.
        if (Data.size() > Limit)
            return false;
    }
}

// Folders, links, devices and other non-files, where the archive says so.
bool IsPlainFileEntry(zip_t* Zip, zip_uint64_t Index, const QString& Name)
{
    if (Name.endsWith(u'/'))
        return false;
    zip_uint8_t OpSys = 0;
    zip_uint32_t Attributes = 0;
    if (zip_file_get_external_attributes(Zip, Index, 0, &OpSys, &Attributes) < 0)
        return false;
    if (OpSys == ZIP_OPSYS_UNIX) {
        // Unix archives keep the file mode in the upper 16 bits: 0x81A40000 gives octal 100644, a
        // regular file, while a link has 120000 and is refused. Mode 0 means none was recorded, so
        // only the folder bit below decides.
        const mode_t Mode = mode_t(Attributes >> 16);
        if (Mode != 0 && !S_ISREG(Mode))
            return false;
    }
    // The MS-DOS folder bit.
    return (Attributes & 0x10) == 0;
}

// Streams the entry through SHA-256; WrongSize when it is not Size bytes long.
TPackageCheck HashEntry(zip_t* Zip, zip_uint64_t Index, const TUpdateManifestFile& File)
{
    TZipFile F(zip_fopen_index(Zip, Index, 0), &zip_fclose);
    TMdCtx Ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!F || !Ctx || EVP_DigestInit_ex(Ctx.get(), EVP_sha256(), nullptr) != 1)
        return TPackageCheck::NotReadable;
    // 256 KiB, allocated once per thread and kept for later entries.
    static thread_local QByteArray Buf(1 << 18, Qt::Uninitialized);
    qint64 Total = 0;
    for (;;) {
        const zip_int64_t N = zip_fread(F.get(), Buf.data(), zip_uint64_t(Buf.size()));
        if (N < 0)
            return TPackageCheck::NotReadable;
        if (N == 0)
            break;
        Total += N;
        // Stops as soon as the content exceeds the listed size, so an entry that unpacks to far
        // more is not read to its end. Content that is too short shows only after the loop.
        if (Total > File.Size)
            return TPackageCheck::WrongSize;
        EVP_DigestUpdate(Ctx.get(), Buf.constData(), size_t(N));
    }
    if (Total != File.Size)
        return TPackageCheck::WrongSize;
    unsigned char Md[EVP_MAX_MD_SIZE];
    unsigned int Len = 0;
    EVP_DigestFinal_ex(Ctx.get(), Md, &Len);
    // Both sides are the 32 raw bytes; ParseUpdateManifest has already turned the manifest's hex
    // text into that form.
    return QByteArray(reinterpret_cast<const char*>(Md), int(Len)) == File.Sha256 ? TPackageCheck::Valid
                                                                                  : TPackageCheck::WrongHash;
}

// The comparison is exact, including case.
bool InPackageLists(const QString& Name)
{
    return ClientPackageFiles().contains(Name) || ServerPackageFiles().contains(Name);
}

} // namespace

// A program file added to the packages must be entered here or in ServerPackageFiles, or
// CheckUpdatePackage refuses the package as UnlistedEntry, even if its manifest names the file.
const QStringList& ClientPackageFiles()
{
    static const QStringList L{QStringLiteral("kelvo"), QStringLiteral("kelvo.en"), QStringLiteral("KLReport"),
                               QStringLiteral("KLReport.en"), QStringLiteral("History.txt")};
    return L;
}

const QStringList& ServerPackageFiles()
{
    static const QStringList L{QStringLiteral("KLAdmin"), QStringLiteral("KLAdmin.en")};
    return L;
}

// An empty result leads to NoKey in CheckUpdatePackage.
QByteArray UpdatePublicKey()
{
    return ReadGlobalParam(QStringLiteral("Security"), QStringLiteral("UpdatePublicKey"), QString())
        .toString()
        .trimmed()
        .toUtf8();
}

QString NoUpdateKeyText()
{
    return QStringLiteral("Kein Schlüssel zur Prüfung der Updatepakete eingestellt.");
}

QString PackageCheckText(TPackageCheck Check)
{
    // There is no default branch, so a compiler can warn when a new TPackageCheck value has no
    // text. Valid gives an empty string.
    switch (Check) {
    case TPackageCheck::Valid: return QString();
    case TPackageCheck::NoKey: return NoUpdateKeyText();
    case TPackageCheck::BadKey: return QStringLiteral("Der eingestellte Schlüssel zur Prüfung der Updatepakete ist ungültig.");
    case TPackageCheck::NotReadable: return QStringLiteral("Das Updatepaket kann nicht gelesen werden.");
    case TPackageCheck::NoManifest: return QStringLiteral("Das Updatepaket enthält kein Verzeichnis seiner Dateien.");
    case TPackageCheck::NoSignature: return QStringLiteral("Das Updatepaket ist nicht signiert.");
    case TPackageCheck::BadSignature: return QStringLiteral("Die Signatur des Updatepakets ist ungültig.");
    case TPackageCheck::BadManifest: return QStringLiteral("Das Verzeichnis der Dateien des Updatepakets ist ungültig.");
    case TPackageCheck::UnsafeEntry: return QStringLiteral("Das Updatepaket enthält einen unzulässigen Eintrag.");
    case TPackageCheck::UnlistedEntry: return QStringLiteral("Das Updatepaket enthält eine nicht aufgeführte Datei.");
    case TPackageCheck::MissingEntry: return QStringLiteral("Im Updatepaket fehlt eine aufgeführte Datei.");
    case TPackageCheck::WrongSize: return QStringLiteral("Eine Datei des Updatepakets hat nicht die angegebene Größe.");
    case TPackageCheck::WrongHash: return QStringLiteral("Eine Datei des Updatepakets wurde verändert.");
    }
    return QString();
}

bool IsSafeEntryName(const QString& Name)
{
    // A name must stay a single path component, so that joined to a folder it can't lead out of
    // it. ".." is refused anywhere, so "a..b" fails as well, while "kelvo.en" passes.
    return !Name.isEmpty() && !Name.contains(u'/') && !Name.contains(u'\\') && !Name.contains(QChar(0))
           && !Name.contains(QStringLiteral("..")) && Name != QStringLiteral(".");
}

// Builds the result in M and assigns it only at the end, so a false return leaves Manifest as it
// was. Names are checked here only for duplicates; CheckUpdatePackage tests what they may be.
bool ParseUpdateManifest(const QByteArray& Raw, TUpdateManifest& Manifest)
{
    QJsonParseError Err;
    const QJsonDocument Doc = QJsonDocument::fromJson(Raw, &Err);
    if (Err.error != QJsonParseError::NoError || !Doc.isObject())
        return false;
    const QJsonObject O = Doc.object();
    static const QRegularExpression VersionRx(QStringLiteral("^\\d+(\\.\\d+){0,3}$"));
    TUpdateManifest M;
    M.Raw = Raw;
    M.Program = O.value(QStringLiteral("program")).toString();
    M.Version = O.value(QStringLiteral("version")).toString();
    // A missing or non-numeric value becomes -1 and is refused below, while 0 is valid.
    M.Patchlevel = O.value(QStringLiteral("patchlevel")).toInt(-1);
    if (M.Program != QStringLiteral("kelvo") || !VersionRx.match(M.Version).hasMatch() || M.Patchlevel < 0)
        return false;
    QSet<QString> Names;
    // A missing "files" gives an empty array, refused after the loop. An element that is no object
    // gives size -1 and is refused inside it.
    for (const QJsonValue& V : O.value(QStringLiteral("files")).toArray()) {
        const QJsonObject F = V.toObject();
        TUpdateManifestFile File;
        File.Name = F.value(QStringLiteral("name")).toString();
        File.Size = qint64(F.value(QStringLiteral("size")).toDouble(-1));
        File.Sha256 = QByteArray::fromHex(F.value(QStringLiteral("sha256")).toString().toLatin1());
        File.Program = F.value(QStringLiteral("program")).toBool();
        // 64 hex digits give the 32 bytes required. Unique names matter to CheckUpdatePackage,
        // which finds missing files by comparing counts.
        if (File.Size < 0 || File.Sha256.size() != 32 || Names.contains(File.Name))
            return false;
        Names.insert(File.Name);
        M.Files << File;
    }
    if (M.Files.isEmpty())
        return false;
    Manifest = M;
    return true;
}

bool VerifyEd25519(const QByteArray& Data, const QByteArray& Signature, const QByteArray& PublicKeyPem)
{
    TPKey Key = ReadPublicKey(PublicKeyPem);
    TMdCtx Ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!Key || !Ctx || Signature.size() != 64)
        return false;
    // Ed25519 does its own hashing, so OpenSSL wants no digest here and takes the data in a single
    // EVP_DigestVerify call, not in pieces.
    if (EVP_DigestVerifyInit(Ctx.get(), nullptr, nullptr, nullptr, Key.get()) != 1)
        return false;
    // Only 1 means a match; 0 is a wrong signature and negative values are errors, so both give
    // false.
    return EVP_DigestVerify(Ctx.get(), reinterpret_cast<const unsigned char*>(Signature.constData()),
                            size_t(Signature.size()), reinterpret_cast<const unsigned char*>(Data.constData()),
                            size_t(Data.size()))
           == 1;
}

TPackageCheck CheckUpdatePackage(const QString& FileName, const QByteArray& PublicKeyPem, TUpdateManifest* Manifest,
                                 bool HashContents)
{
    if (PublicKeyPem.trimmed().isEmpty())
        return TPackageCheck::NoKey;
    // The key is read here just to tell BadKey from BadSignature; VerifyEd25519 reads it again for
    // itself.
    if (!ReadPublicKey(PublicKeyPem))
        return TPackageCheck::BadKey;
    int Err = 0;
    // ZIP_CHECKCONS adds libzip's stricter consistency checks on opening. zip_discard closes the
    // archive without writing, on every return path.
    TZip Zip(zip_open(QFile::encodeName(FileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &Err), &zip_discard);
    if (!Zip)
        return TPackageCheck::NotReadable;

    const zip_int64_t ManifestIndex = zip_name_locate(Zip.get(), UpdateManifestName, 0);
    const zip_int64_t SigIndex = zip_name_locate(Zip.get(), UpdateSignatureName, 0);
    if (ManifestIndex < 0)
        return TPackageCheck::NoManifest;
    if (SigIndex < 0)
        return TPackageCheck::NoSignature;
    QByteArray Raw, Sig;
    // The limits are 1 MiB for the manifest and 1024 bytes for the signature. A signature within
    // the limit but not 64 bytes long ends as BadSignature.
    if (!ReadEntry(Zip.get(), zip_uint64_t(ManifestIndex), 1 << 20, Raw)
        || !ReadEntry(Zip.get(), zip_uint64_t(SigIndex), 1024, Sig))
        return TPackageCheck::NotReadable;
    // Verified before parsing, so the JSON is interpreted only once its exact bytes are confirmed.
    // Even a changed blank in the manifest breaks the signature.
    if (!VerifyEd25519(Raw, Sig, PublicKeyPem))
        return TPackageCheck::BadSignature;
    TUpdateManifest M;
    if (!ParseUpdateManifest(Raw, M))
        return TPackageCheck::BadManifest;
    M.Signature = Sig;
    for (const TUpdateManifestFile& F : M.Files) {
        if (!IsSafeEntryName(F.Name))
            return TPackageCheck::UnsafeEntry;
        if (!InPackageLists(F.Name))
            return TPackageCheck::UnlistedEntry;
    }

    // Every entry once, plain, safe and listed; hashed in a second round so
    // that a malformed archive is refused before any content is read.
    const zip_int64_t Count = zip_get_num_entries(Zip.get(), 0);
    QSet<QString> Seen;
    // Holds pointers into M.Files, so M.Files must not change until the hashing loop is done.
    QList<QPair<zip_uint64_t, const TUpdateManifestFile*>> ToHash;
    for (zip_int64_t I = 0; I < Count; ++I) {
        const char* RawName = zip_get_name(Zip.get(), zip_uint64_t(I), ZIP_FL_ENC_RAW);
        if (!RawName)
            return TPackageCheck::NotReadable;
        zip_stat_t St;
        zip_stat_init(&St);
        if (zip_stat_index(Zip.get(), zip_uint64_t(I), 0, &St) != 0)
            return TPackageCheck::NotReadable;
        // Files are written under the manifest's names, never the archive's.
        const QString Name = QString::fromUtf8(RawName);
        if (!IsSafeEntryName(Name))
            return TPackageCheck::UnsafeEntry;
        if (!IsPlainFileEntry(Zip.get(), zip_uint64_t(I), Name))
            return TPackageCheck::UnsafeEntry;
        // Comes before the manifest and signature are skipped, so a second "manifest.json" is
        // refused too.
        if (Seen.contains(Name))
            return TPackageCheck::UnlistedEntry;
        Seen.insert(Name);
        if (I == ManifestIndex || I == SigIndex)
            continue;
        const TUpdateManifestFile* Listed = nullptr;
        for (const TUpdateManifestFile& F : M.Files)
            if (F.Name == Name)
                Listed = &F;
        if (!Listed)
            return TPackageCheck::UnlistedEntry;
        // An early test on the size the archive declares; HashEntry later counts the real bytes.
        // Without HashContents this is the only size check made.
        if ((St.valid & ZIP_STAT_SIZE) && qint64(St.size) != Listed->Size)
            return TPackageCheck::WrongSize;
        ToHash.append({zip_uint64_t(I), Listed});
    }
    // The entries collected are distinct and each is listed, so equal counts mean that no listed
    // file is missing: five listed and four found gives MissingEntry.
    if (ToHash.size() != M.Files.size())
        return TPackageCheck::MissingEntry;
    // Without HashContents the loop runs over an empty list, and the caller must compare the
    // hashes itself.
    for (const auto& [Index, File] : HashContents ? ToHash : decltype(ToHash)()) {
        const TPackageCheck C = HashEntry(Zip.get(), Index, *File);
        if (C != TPackageCheck::Valid)
            return C;
    }
    // Written only on success, so after a failure the caller's manifest is unchanged.
    if (Manifest)
        *Manifest = M;
    return TPackageCheck::Valid;
}

// Reads the key setting and hashes the full content on each call, so the time grows with the
// package. The reason for a refusal is lost; call CheckUpdatePackage where it is to be shown.
bool IsFileSigned(const QString& FileName)
{
    return CheckUpdatePackage(FileName, UpdatePublicKey()) == TPackageCheck::Valid;
}

} // namespace kl
