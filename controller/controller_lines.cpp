#include "controller/controller.h"

#include <QJsonObject>

void Controller::dealProxyServerInfo(const QJsonObject &obj)
{
    logUnhandledReply("dealProxyServerInfo", obj);
}
