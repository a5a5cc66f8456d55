#pragma once

#include <QByteArray>
#include <QString>

namespace devservice {

class State;

struct FileReply
{
    bool found = false;
    QByteArray body;
    QByteArray contentType;
};

// Downloads the service hands out: catalogue files, pictures, language files, the update and web pages.
FileReply serveFile(const QString &path, const State &state);
// The language file the service hands out for a listed code (the shipped ones, then the service-only ones);
// empty for an unlisted code or a missing file.
QByteArray languageFileBytes(const QString &code, const State &state);

} // namespace devservice
