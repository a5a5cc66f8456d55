#pragma once

#include <QByteArray>

namespace devservice {

// Salted PBKDF2 hashes: the service keeps no account password in the clear.
struct PasswordHash
{
    QByteArray salt;
    QByteArray hash;
};

PasswordHash hashPassword(const QByteArray &password);
bool verifyPassword(const PasswordHash &stored, const QByteArray &password);
QByteArray randomHex(int bytes);

} // namespace devservice
