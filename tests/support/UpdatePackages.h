#pragma once
// Update packages for tests: an Ed25519 key pair made by the test, and a
// builder that writes a package (program files, manifest.json, manifest.sig)
// with the ways to spoil it that the tests try. Needs OpenSSL and libzip
// (both come with kl_core).

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <zip.h>

#include <sys/stat.h>

#include <functional>
#include <list>
#include <memory>

namespace kl::test {

class TestUpdateKey {
public:
    TestUpdateKey()
    {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> Ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                         &EVP_PKEY_CTX_free);
        EVP_PKEY_keygen_init(Ctx.get());
        EVP_PKEY* K = nullptr;
        EVP_PKEY_keygen(Ctx.get(), &K);
        FKey.reset(K);
    }
    // The PEM text as one line, the way it stands in Kelvo.ini.
    QByteArray PublicPem() const
    {
        std::unique_ptr<BIO, decltype(&BIO_free)> Bio(BIO_new(BIO_s_mem()), &BIO_free);
        PEM_write_bio_PUBKEY(Bio.get(), FKey.get());
        char* Data = nullptr;
        const long N = BIO_get_mem_data(Bio.get(), &Data);
        return QByteArray(Data, int(N)).replace('\n', "");
    }
    QByteArray Sign(const QByteArray& Data) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_DigestSignInit(Ctx.get(), nullptr, nullptr, nullptr, FKey.get());
        size_t Len = 64;
        QByteArray Sig(64, 0);
        EVP_DigestSign(Ctx.get(), reinterpret_cast<unsigned char*>(Sig.data()), &Len,
                       reinterpret_cast<const unsigned char*>(Data.constData()), size_t(Data.size()));
        return Sig.left(int(Len));
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> FKey{nullptr, &EVP_PKEY_free};
};

struct TestPackageFile {
    QString Name;
    QByteArray Content;
    bool Program = false;
};

// The client files of a version (programs and texts whose content names it).
inline QList<TestPackageFile> ClientFiles(const QString& Version)
{
    const QByteArray V = Version.toUtf8();
    return {{"kelvo", "#!/bin/sh\necho kelvo " + V + "\n", true},
            {"kelvo.en", "kelvo english " + V, false},
            {"KLReport", "#!/bin/sh\necho KLReport " + V + "\n", true},
            {"KLReport.en", "KLReport english " + V, false},
            {"History.txt", "Version " + V + "\r\n- Neu\r\n", false}};
}

inline QList<TestPackageFile> ServerFiles(const QString& Version)
{
    const QByteArray V = Version.toUtf8();
    return {{"KLAdmin", "#!/bin/sh\necho KLAdmin " + V + "\n", true}, {"KLAdmin.en", "KLAdmin english " + V, false}};
}

struct TestPackage {
    QString Program = QStringLiteral("kelvo");
    QString Version = QStringLiteral("5.3.0.1");
    int Patchlevel = 87;
    QList<TestPackageFile> Files = ClientFiles(QStringLiteral("5.3.0.1"));

    // Spoilers.
    std::function<void(QJsonObject& Manifest)> EditManifest;  // after the hashes, before signing
    QList<TestPackageFile> Unlisted;                           // archive entries the manifest does not name
    QString SymlinkEntry;                                      // an archive entry marked as a link
    bool NoSignature = false;
    int FlipByteOf = -1;  // index into Files: one content byte changed after signing

    QByteArray Manifest() const
    {
        QJsonArray List;
        for (const TestPackageFile& F : Files)
            List.append(QJsonObject{{"name", F.Name},
                                    {"size", double(F.Content.size())},
                                    {"sha256", QString::fromLatin1(
                                                   QCryptographicHash::hash(F.Content, QCryptographicHash::Sha256).toHex())},
                                    {"program", F.Program}});
        QJsonObject O{{"program", Program}, {"version", Version}, {"patchlevel", Patchlevel}, {"files", List}};
        if (EditManifest)
            EditManifest(O);
        return QJsonDocument(O).toJson();
    }

    bool Write(const QString& ZipPath, const TestUpdateKey& Key) const
    {
        QFile::remove(ZipPath);
        int Err = 0;
        zip_t* Z = zip_open(QFile::encodeName(ZipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &Err);
        if (!Z)
            return false;
        std::list<QByteArray> Keep;  // zip_source_buffer reads at zip_close
        auto Add = [&](const QString& Name, const QByteArray& Data, zip_uint32_t Mode) {
            Keep.push_back(Data);
            zip_source_t* S = zip_source_buffer(Z, Keep.back().constData(), zip_uint64_t(Keep.back().size()), 0);
            const zip_int64_t I = zip_file_add(Z, Name.toUtf8().constData(), S, ZIP_FL_ENC_UTF_8);
            if (I < 0) {
                zip_source_free(S);
                return false;
            }
            zip_file_set_external_attributes(Z, zip_uint64_t(I), 0, ZIP_OPSYS_UNIX, Mode << 16);
            return true;
        };
        const QByteArray M = Manifest();
        bool Ok = Add("manifest.json", M, S_IFREG | 0644);
        if (!NoSignature)
            Ok = Ok && Add("manifest.sig", Key.Sign(M), S_IFREG | 0644);
        for (int I = 0; I < Files.size(); ++I) {
            QByteArray C = Files[I].Content;
            if (I == FlipByteOf)
                C[C.size() / 2] = char(C[C.size() / 2] ^ 0x20);
            Ok = Ok && Add(Files[I].Name, C, S_IFREG | (Files[I].Program ? 0755 : 0644));
        }
        for (const TestPackageFile& F : Unlisted)
            Ok = Ok && Add(F.Name, F.Content, S_IFREG | 0644);
        if (!SymlinkEntry.isEmpty())
            Ok = Ok && Add(SymlinkEntry, "/etc/passwd", S_IFLNK | 0777);
        if (zip_close(Z) < 0) {
            zip_discard(Z);
            return false;
        }
        return Ok;
    }
};

// Every file below Folder (relative name -> SHA-256 and mode), to show that a
// refused package left it byte for byte as it was.
inline QMap<QString, QByteArray> FolderFingerprint(const QString& Folder)
{
    QMap<QString, QByteArray> Result;
    QDirIterator It(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (It.hasNext()) {
        const QString Path = It.next();
        const QFileInfo Info(Path);
        QByteArray Print = QByteArray::number(int(Info.permissions()), 16) + ':';
        QFile F(Path);
        if (Info.isFile() && F.open(QIODevice::ReadOnly))
            Print += QCryptographicHash::hash(F.readAll(), QCryptographicHash::Sha256).toHex();
        Result.insert(QDir(Folder).relativeFilePath(Path), Print);
    }
    return Result;
}

} // namespace kl::test
