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

} // namespace devservice
