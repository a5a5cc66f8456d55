/*
 * Checks the temporary folder for crash.dmp and, only when it is a non-empty regular file, emits
 * isHaveCrashDmpSignal with its path; otherwise it only logs whether the file exists.
 */
#include "controller/controller.h"
#include "controller/controller_log.h"

#include "store/data_paths.h"

#include <QDebug>
#include <QFileInfo>

void Controller::checkCrashFile()
{
    const QString path = paths().tmpFile(QStringLiteral("crash.dmp"));
    const QFileInfo info(path);
    qCInfo(lcController).noquote() << "check crash file:" << path << "exists:" << info.exists();
    if (info.isFile() && info.size() > 0) {
        qCInfo(lcController).noquote() << "crash dump handed to upload:" << path;
        emit isHaveCrashDmpSignal(path);
    }
}
