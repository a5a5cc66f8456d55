#include "controller/controller.h"
#include "controller/controller_log.h"

#include <QDebug>
#include <QJsonObject>

QList<QObject *> Controller::getCountryInfo(QString value)
{
    Q_UNUSED(value)
    return {};
}

void Controller::byteDownloadFinish(bool success, int index, QString downLoadPath)
{
    qCInfo(lcController) << "byteDownloadFinish" << success << index << downLoadPath;
}

void Controller::dealCountryFlag(const QJsonObject &obj)
{
    logUnhandledReply("dealCountryFlag", obj);
}

void Controller::dealAreaList(const QJsonObject &obj)
{
    logUnhandledReply("dealAreaList", obj);
}

void Controller::dealLimitCountry(const QJsonObject &obj)
{
    logUnhandledReply("dealLimitCountry", obj);
}
