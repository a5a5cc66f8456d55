/*
 * Both functions build a fresh Encryptor for each call and hand the bytes to its encrypt or
 * decrypt.
 */
#include "devservice/scramble.h"

#include "store/encryptor.h"

namespace devservice {

QByteArray scramble(const QByteArray &plain)
{
    return Encryptor().encrypt(plain);
}

QByteArray unscramble(const QByteArray &text)
{
    return Encryptor().decrypt(text);
}

} // namespace devservice
