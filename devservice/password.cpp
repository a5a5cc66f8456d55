/*
 * Salts and hashes passwords with PBKDF2-HMAC-SHA256, 20000 rounds, a 32-byte result and a 16-byte
 * random salt, and checks a candidate by deriving it again with the stored salt.
 */
#include "devservice/password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace devservice {

namespace {

constexpr int kIterations = 20000;
constexpr int kHashBytes = 32;

QByteArray derive(const QByteArray &password, const QByteArray &salt)
{
    QByteArray out(kHashBytes, '\0');
    PKCS5_PBKDF2_HMAC(password.constData(), password.size(),
        reinterpret_cast<const unsigned char *>(salt.constData()), salt.size(), kIterations, EVP_sha256(),
        kHashBytes, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

QByteArray randomBytes(int n)
{
    QByteArray out(n, '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), n);
    return out;
}

} // namespace

PasswordHash hashPassword(const QByteArray &password)
{
    PasswordHash h;
    h.salt = randomBytes(16);
    h.hash = derive(password, h.salt);
    return h;
}

bool verifyPassword(const PasswordHash &stored, const QByteArray &password)
{
    // A record with no hash never verifies, whatever password is given.
    if (stored.hash.isEmpty())
        return false;
    const QByteArray candidate = derive(password, stored.salt);
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return CRYPTO_memcmp(candidate.constData(), stored.hash.constData(), kHashBytes) == 0;
}

QByteArray randomHex(int bytes)
{
    // Two hex characters per byte, so randomHex(16) gives 32 characters.
    return randomBytes(bytes).toHex();
}

} // namespace devservice
