#include "controller/controller.h"

#include <QDebug>

QList<QObject *> Controller::getCountryInfo(QString value)
{
    Q_UNUSED(value)
    return {};
}

void Controller::byteDownloadFinish(bool success, int index, QString downLoadPath)
{
    qInfo() << "byteDownloadFinish" << success << index << downLoadPath;
}
