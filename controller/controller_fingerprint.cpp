#include "controller/controller.h"
#include "controller/controller_log.h"

#include <QDebug>
#include <QJsonObject>

void Controller::getAdsbrowserList()
{
    qCInfo(lcController) << "getAdsbrowserList: the second fingerprint browser is not reachable yet";
}

void Controller::dealBrowserSettingUpdated(const QJsonObject &obj)
{
    Q_UNUSED(obj)
    emit qml_update_bitsetting_finished();
}

void Controller::dealBrowserCacheCleared(const QJsonObject &obj)
{
    Q_UNUSED(obj)
    qCInfo(lcController) << "Bit Cache Clear";
}

void Controller::dealBrowserWindowClosed(const QJsonObject &obj)
{
    Q_UNUSED(obj)
    emit qml_close_window_success();
}

void Controller::dealBitBrowserList(const QJsonObject &obj)
{
    logUnhandledReply("dealBitBrowserList", obj);
}

void Controller::dealAdsBrowserList(const QJsonObject &obj)
{
    logUnhandledReply("dealAdsBrowserList", obj);
}

void Controller::dealBrowserWindowOpened(const QJsonObject &obj)
{
    logUnhandledReply("dealBrowserWindowOpened", obj);
}
