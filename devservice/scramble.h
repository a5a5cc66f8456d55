#pragma once

#include <QByteArray>

// The scrambled text format shared with the client (file key). Every scrambled field and file of the
// local service goes through these two functions.
namespace devservice {

extern const char kFileKey[];

QByteArray scramble(const QByteArray &plain);
QByteArray unscramble(const QByteArray &text);

} // namespace devservice
