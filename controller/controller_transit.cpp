#include "controller/controller.h"

#include <QDebug>
#include <QJsonObject>

void Controller::setApiPort(QJsonObject obj)
{
    qInfo() << "setApiPort" << obj;
}

void Controller::startProxy()
{
    qInfo() << "startProxy: the transit service cannot be started yet";
}

void Controller::dealGetServerStatus(const QJsonObject &obj)
{
    logUnhandledReply("dealGetServerStatus", obj);
}

void Controller::dealS5Domain(const QJsonObject &obj)
{
    logUnhandledReply("dealS5Domain", obj);
}
