#pragma once

#include <QByteArray>

// The scrambled text format shared with the client, with the deployment's file key. Every scrambled field,
// reply and file of the local service goes through these two functions.
namespace devservice {

QByteArray scramble(const QByteArray &plain);
QByteArray unscramble(const QByteArray &text);

} // namespace devservice
