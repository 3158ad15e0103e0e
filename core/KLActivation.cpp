/*
 * Signs and checks activation files, encrypts the secrets in them and remembers which files were
 * applied. Signatures are HMAC-SHA256 under the configured key, while secrets use AES-256-GCM
 * under a second key derived from it, so both sides need the same configured key. The sign and
 * verify routines must agree on the exact signed bytes, and the encrypt and decrypt routines on
 * the order nonce, cipher text, tag. An empty key makes each of these routines refuse.
 */
#include "core/KLActivation.h"

#include "core/KLFuncsConfig.h"

#include "base/dzSettings.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace kl {

namespace {

// Both sizes are part of the stored format, so changing one makes existing secrets unreadable. 12
// bytes is also OpenSSL's default nonce length for GCM, which is why no length is set on the
// context.
constexpr int NonceSize = 12;
constexpr int TagSize = 16;

// Gives 32 raw bytes, or an empty array when OpenSSL fails.
QByteArray Hmac(const QByteArray& Key, const QByteArray& Data)
{
    unsigned char Out[EVP_MAX_MD_SIZE];
    unsigned int Len = 0;
    if (!HMAC(EVP_sha256(), Key.constData(), int(Key.size()), reinterpret_cast<const unsigned char*>(Data.constData()),
              size_t(Data.size()), Out, &Len))
        return {};
    return QByteArray(reinterpret_cast<const char*>(Out), int(Len));
}

// The encryption key: apart from the signing key, derived from it.
QByteArray SecretKey(const QByteArray& Key) { return Hmac(Key, QByteArrayLiteral("kelvo activation secrets")); }

using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

} // namespace

QByteArray ActivationKey()
{
    // The key is the text itself as UTF-8, not decoded from hex: 64 digits make a key of 64 bytes.
    return ReadGlobalParam(QStringLiteral("Security"), QStringLiteral("ActivationKey"), QString()).toString().toUtf8();
}

QString NewActivationKey()
{
    QByteArray Bytes(32, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(Bytes.data()), int(Bytes.size())) != 1)
        return {};
    return QString::fromLatin1(Bytes.toHex());
}

QString SignActivationContent(const QByteArray& Content, const QByteArray& Key)
{
    if (Key.isEmpty())
        return {};
    return QString::fromLatin1(Hmac(Key, Content).toHex());
}

bool VerifyActivationSignature(const QByteArray& Content, const QString& Signature, const QByteArray& Key)
{
    if (Key.isEmpty())
        return false;
    // Decoding the hex makes upper and lower case equal. The sizes must match before CRYPTO_memcmp
    // reads that many bytes from both, and an empty Expected, from a failed HMAC, must not match
    // an empty signature.
    const QByteArray Expected = Hmac(Key, Content);
    const QByteArray Given = QByteArray::fromHex(Signature.trimmed().toLatin1());
    return !Expected.isEmpty() && Given.size() == Expected.size()
        && CRYPTO_memcmp(Given.constData(), Expected.constData(), size_t(Expected.size())) == 0;
}

QString EncryptActivationSecret(const QString& Plain, const QByteArray& Key)
{
    if (Key.isEmpty())
        return {};
    const QByteArray K = SecretKey(Key);
    const QByteArray In = Plain.toUtf8();
    QByteArray Nonce(NonceSize, '\0');
    // GCM must not see the same nonce twice under one key, so each call draws a new one; the same
    // text therefore encrypts differently every time.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(Nonce.data()), NonceSize) != 1)
        return {};
    TCipherCtx Ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray Out(In.size() + 16, '\0');
    int Len = 0, Total = 0;
    QByteArray Tag(TagSize, '\0');
    const auto U = [](const QByteArray& B) { return reinterpret_cast<const unsigned char*>(B.constData()); };
    if (!Ctx || EVP_EncryptInit_ex(Ctx.get(), EVP_aes_256_gcm(), nullptr, U(K), U(Nonce)) != 1
        || EVP_EncryptUpdate(Ctx.get(), reinterpret_cast<unsigned char*>(Out.data()), &Len, U(In), int(In.size())) != 1)
        return {};
    // The final call overwrites Len, so the count so far is saved first.
    Total = Len;
    // The tag is complete only after the final call, so the two cannot be swapped.
    if (EVP_EncryptFinal_ex(Ctx.get(), reinterpret_cast<unsigned char*>(Out.data()) + Total, &Len) != 1
        || EVP_CIPHER_CTX_ctrl(Ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, Tag.data()) != 1)
        return {};
    Total += Len;
    Out.truncate(Total);
    // For "abc" this is 12 + 3 + 16 = 31 bytes, or 44 base64 characters.
    return QString::fromLatin1((Nonce + Out + Tag).toBase64());
}

bool DecryptActivationSecret(const QString& Stored, const QByteArray& Key, QString& Plain)
{
    // Cleared first, so every failure below leaves it empty.
    Plain.clear();
    if (Key.isEmpty())
        return false;
    const auto Decoded = QByteArray::fromBase64Encoding(Stored.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Less than 28 bytes cannot hold nonce and tag; exactly 28 is an encrypted empty text.
    if (!Decoded || Decoded.decoded.size() < NonceSize + TagSize)
        return false;
    const QByteArray& All = Decoded.decoded;
    const QByteArray Nonce = All.left(NonceSize);
    const QByteArray Cipher = All.mid(NonceSize, All.size() - NonceSize - TagSize);
    QByteArray Tag = All.right(TagSize);
    const QByteArray K = SecretKey(Key);
    const auto U = [](const QByteArray& B) { return reinterpret_cast<const unsigned char*>(B.constData()); };
    TCipherCtx Ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    QByteArray Out(Cipher.size() + 16, '\0');
    int Len = 0, Total = 0;
    if (!Ctx || EVP_DecryptInit_ex(Ctx.get(), EVP_aes_256_gcm(), nullptr, U(K), U(Nonce)) != 1
        || EVP_DecryptUpdate(Ctx.get(), reinterpret_cast<unsigned char*>(Out.data()), &Len, U(Cipher), int(Cipher.size())) != 1)
        return false;
    Total = Len;
    // The tag has to be set before the final call, which compares it. Until that succeeds the
    // decrypted bytes are unverified, so Plain is assigned only afterwards.
    if (EVP_CIPHER_CTX_ctrl(Ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, Tag.data()) != 1
        || EVP_DecryptFinal_ex(Ctx.get(), reinterpret_cast<unsigned char*>(Out.data()) + Total, &Len) != 1)
        return false;
    Total += Len;
    Plain = QString::fromUtf8(Out.left(Total));
    return true;
}

namespace {
const QByteArray SignatureSection = QByteArrayLiteral("[Signature]");
} // namespace

QByteArray SignActivationFile(const QByteArray& Body, const QByteArray& Key)
{
    if (Key.isEmpty())
        return {};
    QByteArray B = Body;
    // The section must start on a line of its own to be found again. The added line break belongs
    // to the signed bytes: a body ending in "x=1" is signed as "x=1" plus CR LF.
    if (!B.isEmpty() && !B.endsWith('\n'))
        B += "\r\n";
    return B + SignatureSection + "\r\nHMAC=" + SignActivationContent(B, Key).toLatin1() + "\r\n";
}

TActivationFileCheck VerifyActivationFile(const QByteArray& File, const QByteArray& Key, QByteArray& Body)
{
    Body.clear();
    // The signature section: at the start of the file or of a line.
    qsizetype At = File.lastIndexOf(SignatureSection);
    // Searches backwards past matches in the middle of a line. At > 0 also keeps the next start
    // position from becoming -1, which would mean the end of the file.
    while (At > 0 && File[At - 1] != '\n')
        At = File.lastIndexOf(SignatureSection, At - 1);
    if (At < 0)
        return TActivationFileCheck::Unsigned;
    // Tested after the search, so a file without a signature is Unsigned even when no key is
    // configured.
    if (Key.isEmpty())
        return TActivationFileCheck::NoKey;
    // Trimming allows for the closing line break; a line break still inside means that more lines
    // follow.
    const QByteArray Rest = File.mid(At + SignatureSection.size()).trimmed();
    if (!Rest.startsWith("HMAC=") || Rest.contains('\n'))
        return TActivationFileCheck::Changed;
    // The same bytes that SignActivationFile signed, including the line break before the section.
    const QByteArray Signed = File.left(At);
    if (!VerifyActivationSignature(Signed, QString::fromLatin1(Rest.mid(5)), Key))
        return TActivationFileCheck::Changed;
    Body = Signed;
    return TActivationFileCheck::Valid;
}

namespace {

const QString AppliedSection = QStringLiteral("Synchronisation");
const QString AppliedName = QStringLiteral("AppliedActivationFiles");
constexpr int KeptApplied = 100;

QStringList AppliedSignatures()
{
    // Skipping empty parts makes an unset value an empty list, not a list with one empty
    // signature.
    return ReadRegistryValue(AppliedSection, AppliedName, QString()).toString().split(u';', Qt::SkipEmptyParts);
}

} // namespace

bool ActivationFileApplied(const QString& Signature)
{
    // The list is kept in lower case, so the letter case of the given signature does not matter.
    return !Signature.isEmpty() && AppliedSignatures().contains(Signature.toLower());
}

void RecordActivationFileApplied(const QString& Signature)
{
    if (Signature.isEmpty() || ActivationFileApplied(Signature))
        return;
    QStringList List = AppliedSignatures();
    List << Signature.toLower();
    // New entries go to the end, so the oldest leaves first: the 101st signature pushes out the
    // first.
    while (List.size() > KeptApplied)
        List.removeFirst();
    WriteRegistryValue(AppliedSection, AppliedName, List.join(u';'));
}

} // namespace kl
