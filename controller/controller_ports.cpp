#include "controller/controller.h"

#include <QJsonObject>

void Controller::onPortExpiryTick() { }

void Controller::noteBatchBindingTimeout() { }

void Controller::dealSetPortSession(const QJsonObject &obj)
{
    logUnhandledReply("dealSetPortSession", obj);
}

void Controller::dealFreeProxyPort(const QJsonObject &obj)
{
    logUnhandledReply("dealFreeProxyPort", obj);
}

void Controller::dealFreeOneProxyPort(const QJsonObject &obj)
{
    logUnhandledReply("dealFreeOneProxyPort", obj);
}

void Controller::dealSnIsExist(const QJsonObject &obj)
{
    logUnhandledReply("dealSnIsExist", obj);
}
