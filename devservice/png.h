#pragma once

#include <QByteArray>
#include <QString>

namespace devservice {

// A small picture for any name: horizontal stripes in colours derived from the name, as PNG bytes.
// Flags, icons, pop-ups and banners all come from here, so no binary pictures live in the repository.
QByteArray namedPng(const QString &name, int width, int height);

} // namespace devservice
