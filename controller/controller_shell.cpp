#include "controller/controller.h"

#include "store/data_paths.h"

#include <QDebug>
#include <QFileInfo>

void Controller::checkCrashFile()
{
    const QString path = paths().tmpFile(QStringLiteral("crash.dmp"));
    const QFileInfo info(path);
    qInfo().noquote() << "check crash file:" << path << "exists:" << info.exists();
    if (info.isFile() && info.size() > 0) {
        qInfo().noquote() << "crash dump handed to upload:" << path;
        emit isHaveCrashDmpSignal(path);
    }
}
