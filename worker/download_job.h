#pragma once

#include <QString>

// The worker job that writes a downloaded file, chosen by where the file is saved: the reference files'
// download targets, language files, side-bar icons and flag pictures. 0 when the path is none of them.
int downloadJobForPath(const QString &savePath, const QString &dataFolder);
