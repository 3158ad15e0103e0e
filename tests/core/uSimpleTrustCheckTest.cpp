// The signature check of update packages: the forms the key takes in
// Kelvo.ini, and keys that are no Ed25519 public key.
#include "core/uSimpleTrustCheck.h"

#include "support/UpdatePackages.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/rsa.h>

using namespace kl;
using namespace kl::test;

TEST(UpdateSignature, TheKeyIsReadInEachFormTheIniFileCanHold)
{
    const TestUpdateKey Key;
    const QByteArray Data = "{\"program\":\"kelvo\"}";
    const QByteArray Sig = Key.Sign(Data);
    const QByteArray OneLine = Key.PublicPem();
    QByteArray Body = OneLine;
    Body.replace("-----BEGIN PUBLIC KEY-----", "").replace("-----END PUBLIC KEY-----", "");
    for (const QByteArray& Pem : {OneLine, QByteArray(OneLine).replace("KEY-----", "KEY-----\\n"), Body,
                                  QByteArray(OneLine).replace("-----M", "-----\nM")})
        EXPECT_TRUE(VerifyEd25519(Data, Sig, Pem)) << Pem.constData();

    QByteArray Changed = Data;
    Changed[3] = 'X';
    EXPECT_FALSE(VerifyEd25519(Changed, Sig, OneLine));
    EXPECT_FALSE(VerifyEd25519(Data, Sig.left(63), OneLine));
    EXPECT_FALSE(VerifyEd25519(Data, Sig, TestUpdateKey().PublicPem()));
    for (const QByteArray& Bad : {QByteArray(), QByteArray("kein Schlüssel"), QByteArray("AAAA")})
        EXPECT_FALSE(VerifyEd25519(Data, Sig, Bad)) << Bad.constData();

    // An RSA key is no key for these packages.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> Ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr),
                                                                     &EVP_PKEY_CTX_free);
    EVP_PKEY_keygen_init(Ctx.get());
    EVP_PKEY_CTX_set_rsa_keygen_bits(Ctx.get(), 1024);
    EVP_PKEY* Rsa = nullptr;
    EVP_PKEY_keygen(Ctx.get(), &Rsa);
    std::unique_ptr<BIO, decltype(&BIO_free)> Bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_PUBKEY(Bio.get(), Rsa);
    EVP_PKEY_free(Rsa);
    char* P = nullptr;
    const long N = BIO_get_mem_data(Bio.get(), &P);
    const QByteArray RsaPem(P, int(N));
    QTemporaryDir Dir;
    TestPackage Package;
    ASSERT_TRUE(Package.Write(Dir.filePath("p.zip"), Key));
    EXPECT_EQ(CheckUpdatePackage(Dir.filePath("p.zip"), RsaPem), TPackageCheck::BadKey);
    EXPECT_EQ(CheckUpdatePackage(Dir.filePath("p.zip"), OneLine), TPackageCheck::Valid);
    EXPECT_EQ(CheckUpdatePackage(Dir.filePath("fehlt.zip"), OneLine), TPackageCheck::NotReadable);
}

TEST(UpdateSignature, EntryNamesMustStayFlat)
{
    for (const char* Name : {"kelvo", "History.txt", "KLReport.en"})
        EXPECT_TRUE(IsSafeEntryName(QString::fromUtf8(Name))) << Name;
    for (const QString& Name : {QString(), QStringLiteral("../x"), QStringLiteral("/tmp/x"), QStringLiteral("a\\b"),
                                QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral("."),
                                QStringLiteral("kel") + QChar(0) + QStringLiteral("vo")})
        EXPECT_FALSE(IsSafeEntryName(Name)) << Name.toStdString();
}
