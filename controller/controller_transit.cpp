#include "controller/controller.h"

#include "model/json_value.h"
#include "model/user_info.h"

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

void Controller::getServerStatus()
{
    sendEndpointRequest(QStringLiteral("/api/get_server_status"), {});
}

void Controller::resetProxy()
{
    const UserInfo *user = UserInfo::instance();
    sendEndpointRequest(
        QStringLiteral("/restart"), { user->getUserName(), user->getPassword(), user->getSessionId() });
}

void Controller::endProxy()
{
    sendEndpointRequest(QStringLiteral("/stop"), {});
}

void Controller::setS5domain(QString domain)
{
    sendEndpointRequest(QStringLiteral("/api_domain"), { domain });
}

void Controller::dealGetServerStatus(const QJsonObject &obj)
{
    if (json::replyCode(obj) == 0)
        qInfo() << "<--The local transit service started successfully-->";
    else
        qInfo() << "dealGetServerStatus -- FAILED";
}

void Controller::dealS5Domain(const QJsonObject &obj)
{
    logUnhandledReply("dealS5Domain", obj);
}
