#include "controller/controller.h"

#include <QJsonObject>

void Controller::clearTodayProxylist()
{
    clearObjectList(m_todayList);
}

void Controller::clearHistoryUsedlist()
{
    clearObjectList(m_historyList);
}

void Controller::dealCollectRemark(const QJsonObject &obj)
{
    Q_UNUSED(obj)
    emit qml_favorite_remark();
}

void Controller::dealBatchDeleteIps(const QJsonObject &obj)
{
    Q_UNUSED(obj)
    emit qml_batch_delete_ips();
}

void Controller::dealputTodayListApi(const QJsonObject &obj)
{
    logUnhandledReply("dealputTodayListApi", obj);
}

void Controller::dealGetTodayListApi(const QJsonObject &obj)
{
    logUnhandledReply("dealGetTodayListApi", obj);
}

void Controller::dealgetCollectList(const QJsonObject &obj)
{
    logUnhandledReply("dealgetCollectList", obj);
}

void Controller::dealgetCollectIp(const QJsonObject &obj)
{
    logUnhandledReply("dealgetCollectIp", obj);
}
