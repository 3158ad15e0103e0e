/*
 * Checks three kinds of activation data: a keyed signature over bytes, an encrypted secret, and a
 * whole file that carries its signature at the end. Each test makes a good value with one shared
 * key, then alters the content, the key or the stored form and expects a refusal. An empty key
 * makes signing and encrypting return nothing and makes checking fail. A failed decryption or file
 * check must also leave its output argument empty.
 */
#include "core/KLActivation.h"

#include <gtest/gtest.h>

using namespace kl;

namespace {
const QByteArray Key = QByteArrayLiteral("geheimer Aktivierungsschlüssel");
const QByteArray Content = QByteArrayLiteral("[Settings]\r\nLogin=MUSTER\r\nServerKey={1234}\r\n");
} // namespace

TEST(KLActivation, ASignatureHoldsOnlyForTheSameContentAndKey)
{
    const QString Sig = SignActivationContent(Content, Key);
    ASSERT_EQ(Sig.size(), 64);
    EXPECT_TRUE(VerifyActivationSignature(Content, Sig, Key));
    // Letter case in the signature does not matter, but its length does: the first 63 of its 64
    // characters are refused below.
    EXPECT_TRUE(VerifyActivationSignature(Content, Sig.toUpper(), Key));
    QByteArray Changed = Content;
    Changed.replace("MUSTER", "ADMIN");
    EXPECT_FALSE(VerifyActivationSignature(Changed, Sig, Key));
    EXPECT_FALSE(VerifyActivationSignature(Content, Sig, Key + "x"));
    EXPECT_FALSE(VerifyActivationSignature(Content, Sig.left(63), Key));
    EXPECT_FALSE(VerifyActivationSignature(Content, QString(), Key));
    // Without a configured key nothing is signed and nothing counts.
    EXPECT_TRUE(SignActivationContent(Content, QByteArray()).isEmpty());
    // Both the stored and the expected signature would be empty here, so a plain comparison would
    // accept them; the empty key itself has to be refused.
    EXPECT_FALSE(VerifyActivationSignature(Content, SignActivationContent(Content, QByteArray()), QByteArray()));
}

TEST(KLActivation, SecretsComeBackOnlyUnchangedAndUnderTheSameKey)
{
    const QString Secret = QStringLiteral("Pässwort;Server=db;Pwd=x");
    const QString A = EncryptActivationSecret(Secret, Key);
    const QString B = EncryptActivationSecret(Secret, Key);
    ASSERT_FALSE(A.isEmpty());
    EXPECT_NE(A, B) << "a fresh nonce each time";
    EXPECT_FALSE(A.contains(QStringLiteral("Server")));
    QString Plain;
    EXPECT_TRUE(DecryptActivationSecret(A, Key, Plain));
    EXPECT_EQ(Plain, Secret);
    // An empty secret still encrypts to something that decrypts, so the return value, not an empty
    // Plain, tells success from failure.
    EXPECT_TRUE(DecryptActivationSecret(EncryptActivationSecret(QString(), Key), Key, Plain));
    EXPECT_TRUE(Plain.isEmpty());

    QByteArray Raw = QByteArray::fromBase64(A.toLatin1());
    // One bit flips in the decoded bytes, which are then encoded again. The text stays valid
    // base64, so the refusal must come from the content.
    Raw[14] = char(Raw[14] ^ 1);
    const QString Tampered = QString::fromLatin1(Raw.toBase64());
    for (const auto& [Stored, K] : {std::pair{Tampered, Key}, std::pair{A, Key + "x"}, std::pair{A, QByteArray()},
                                    std::pair{QStringLiteral("kein base64!"), Key}, std::pair{QStringLiteral("AAAA"), Key}}) {
        // Old text goes in before each case, so an output that was merely left alone would show.
        Plain = QStringLiteral("alt");
        EXPECT_FALSE(DecryptActivationSecret(Stored, K, Plain)) << Stored.toStdString();
        EXPECT_TRUE(Plain.isEmpty());
    }
    EXPECT_TRUE(EncryptActivationSecret(Secret, QByteArray()).isEmpty());
}

TEST(KLActivation, AFileCountsOnlyWithItsSignatureAtTheEndOverTheWholeBody)
{
    const QByteArray Signed = SignActivationFile(Content, Key);
    ASSERT_TRUE(Signed.startsWith(Content));
    QByteArray Body;
    EXPECT_EQ(VerifyActivationFile(Signed, Key, Body), TActivationFileCheck::Valid);
    EXPECT_EQ(Body, Content);

    QByteArray Changed = Signed;
    Changed.replace("MUSTER", "KLADMIN");
    QByteArray SignatureInAValue = Content;
    // The marker now stands inside a line, as Login=[Signature]MUSTER, where it must not count as
    // the start of a signature.
    SignatureInAValue.replace("Login=", "Login=[Signature]");
    struct Case { const char* Name; QByteArray File; QByteArray Key; TActivationFileCheck Result; };
    for (const Case& C : {Case{"changed body", Changed, Key, TActivationFileCheck::Changed},
                          Case{"other key", Signed, Key + "x", TActivationFileCheck::Changed},
                          Case{"something after the signature", Signed + "[Settings]\r\nAdmin=1\r\n", Key, TActivationFileCheck::Changed},
                          Case{"a line before the body", "Admin=1\r\n" + Signed, Key, TActivationFileCheck::Changed},
                          Case{"no signature", Content, Key, TActivationFileCheck::Unsigned},
                          Case{"signature text inside a line", SignatureInAValue, Key, TActivationFileCheck::Unsigned},
                          Case{"no key configured", Signed, QByteArray(), TActivationFileCheck::NoKey}}) {
        Body = "alt";
        EXPECT_EQ(VerifyActivationFile(C.File, C.Key, Body), C.Result) << C.Name;
        EXPECT_TRUE(Body.isEmpty()) << C.Name;
    }
    EXPECT_TRUE(SignActivationFile(Content, QByteArray()).isEmpty());
}
