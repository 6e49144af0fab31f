/*
 * Encrypts and decrypts stored secrets with AES-256-GCM through OpenSSL, keyed by a 32-byte random
 * file in the config folder. protect gets or makes the key and encrypts the UTF-8 text with a
 * fresh 12-byte nonce. It stores prefix, nonce, ciphertext and a 16-byte tag as base64. unprotect
 * reverses this but never creates a key, and it hands back the stored text unchanged whenever a
 * step fails. The key file is written under a temporary per-process name and hard-linked into
 * place, so processes starting at the same time end up with one key.
 */
#include "platform/storage/ProtectedValue.h"

#include "platform/storage/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace protectedvalue {

namespace {

// Marks a blob as this format; decodeStored and decrypt both refuse data that does not start with
// it.
const QByteArray kPrefix("VTP\x01", 4);
// 32 bytes is the AES-256 key length, 12 is the GCM nonce length set below, and 16 is the full GCM
// tag.
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

QString keyPath() {
    return paths::join(paths::configFolder(), QStringLiteral("protect.key"));
}

std::optional<QByteArray> readKey(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads one byte more than a key, so a longer file shows up as the wrong size instead of being
    // cut short.
    const QByteArray key = file.read(kKeySize + 1);
    if (key.size() != kKeySize)
        return std::nullopt;
    // Keep it private even when someone loosened its rights.
    ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR);
    return key;
}

// The user's key; made on first use when `create` is set.
std::optional<QByteArray> userKey(bool create) {
    const QString path = keyPath();
    // At most two rounds. The second one reads a key that another process linked into place while
    // this one was making its own.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto key = readKey(path))
            return key;
        if (!create)
            return std::nullopt;
        const QByteArray target = QFile::encodeName(path);
        if (QFile::exists(path)) {
            // A key file of the wrong size cannot decrypt anything: replace it. One that could not be
            // read now (out of file handles, say) may still hold the only key to the stored secrets.
            if (QFileInfo(path).size() == kKeySize)
                return std::nullopt;
            ::unlink(target.constData());
        }
        QByteArray key(kKeySize, '\0');
        if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1)
            return std::nullopt;
        // Written under a temporary name with mode 0600 from the start, then linked into place, so
        // a racing start sees either no key or the whole key, and never replaces one in use.
        const QByteArray temporary = target + ".tmp" + QByteArray::number(::getpid());
        const int fd =
            ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0)
            return std::nullopt;
        // fsync makes the bytes durable before the name that other processes read appears.
        const bool written = ::write(fd, key.constData(), kKeySize) == kKeySize && ::fsync(fd) == 0;
        ::close(fd);
        // Unlike rename, link fails with EEXIST instead of replacing an existing target, so a key
        // already in place is never overwritten.
        const bool linked = written && ::link(temporary.constData(), target.constData()) == 0;
        // errno is saved before unlink, which can change it.
        const int linkError = errno;
        ::unlink(temporary.constData());
        if (linked)
            return key;
        if (!written || linkError != EEXIST)
            return std::nullopt;
        // Another process made it first: read theirs on the next round.
    }
    // After two rounds there is one last plain read; if there is still no key, the result is
    // nullopt.
    return readKey(path);
}

QByteArray encrypt(const QByteArray& key, const QByteArray& plain) {
    // Each call draws a new random nonce, so encrypting the same text twice gives different blobs.
    QByteArray nonce(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) != 1)
        return QByteArray();
    // In GCM the ciphertext is as long as the plaintext, and the final step adds no bytes.
    QByteArray cipher(plain.size(), '\0');
    QByteArray tag(kTagSize, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return QByteArray();
    int length = 0;
    // Initialisation is split in two: the first call picks the cipher, so the nonce length can be
    // set before the key and nonce are given.
    bool ok =
        EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) == 1 &&
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &length,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<int>(plain.size())) == 1;
    int finalLength = 0;
    ok = ok &&
         EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()) + length, &finalLength) ==
             1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) == 1;
    // The context is freed on both paths before ok is checked.
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return QByteArray();
    // Layout: 4 prefix bytes, 12 nonce bytes, N ciphertext bytes, 16 tag bytes. A 5-byte secret
    // gives 37 bytes, which is 52 base64 characters.
    return kPrefix + nonce + cipher + tag;
}

std::optional<QByteArray> decrypt(const QByteArray& key, const QByteArray& blob) {
    // The shortest accepted blob, 32 bytes, holds an empty ciphertext.
    if (blob.size() < kPrefix.size() + kNonceSize + kTagSize || !blob.startsWith(kPrefix))
        return std::nullopt;
    const QByteArray nonce = blob.mid(kPrefix.size(), kNonceSize);
    const QByteArray cipher =
        blob.mid(kPrefix.size() + kNonceSize, blob.size() - kPrefix.size() - kNonceSize - kTagSize);
    QByteArray tag = blob.right(kTagSize);
    QByteArray plain(cipher.size(), '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return std::nullopt;
    int length = 0;
    // The expected tag is set before DecryptFinal, where GCM checks it. A wrong key or any altered
    // byte makes that call fail, and no plaintext is returned.
    bool ok =
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) == 1 &&
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &length,
                          reinterpret_cast<const unsigned char*>(cipher.constData()),
                          static_cast<int>(cipher.size())) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1;
    int finalLength = 0;
    ok = ok &&
         EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + length, &finalLength) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return std::nullopt;
    return plain;
}

std::optional<QByteArray> decodeStored(const QString& stored) {
    if (stored.isEmpty())
        return std::nullopt;
    // With the Latin-1 conversion and the abort on bad characters, plain text such as an ordinary
    // password mostly fails here and counts as unprotected.
    auto result = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || !result.decoded.startsWith(kPrefix))
        return std::nullopt;
    return result.decoded;
}

} // namespace

QString protect(const QString& plain, bool* ok) {
    if (ok)
        *ok = true;
    // An empty secret needs no key and never causes one to be created.
    if (plain.isEmpty())
        return QString();
    const auto key = userKey(true);
    // Without a key, encrypt is not tried; both failures end in an empty blob.
    const QByteArray blob = key ? encrypt(*key, plain.toUtf8()) : QByteArray();
    if (blob.isEmpty()) {
        // Never fall back to the clear text.
        if (ok)
            *ok = false;
        return QString();
    }
    // Base64 keeps the stored text within Latin-1, which decodeStored expects back.
    return QString::fromLatin1(blob.toBase64());
}

QString unprotect(const QString& stored, bool* wasProtected) {
    if (wasProtected)
        *wasProtected = false;
    const auto blob = decodeStored(stored);
    if (!blob)
        return stored;
    // create is false, so reading never makes a key file; a new key could not open an existing
    // blob anyway.
    const auto key = userKey(false);
    if (!key)
        return stored;
    const auto plain = decrypt(*key, *blob);
    if (!plain)
        return stored;
    if (wasProtected)
        *wasProtected = true;
    return QString::fromUtf8(*plain);
}

bool isProtected(const QString& stored) {
    bool wasProtected = false;
    // Runs a full decryption, so only a blob that this user's key opens counts as protected.
    unprotect(stored, &wasProtected);
    return wasProtected;
}

} // namespace protectedvalue
