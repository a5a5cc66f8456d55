#include "controller/controller.h"
#include "controller/controller_log.h"

#include <QDebug>
#include <QJsonObject>

void Controller::dealSetStatic(const QJsonObject &obj)
{
    qCInfo(lcController) << "Set_Static" << obj;
}

void Controller::dealStaticLineList(const QJsonObject &obj)
{
    logUnhandledReply("dealStaticLineList", obj);
}

void Controller::dealPutStatic(const QJsonObject &obj)
{
    logUnhandledReply("dealPutStatic", obj);
}

void Controller::dealStaticUsed(const QJsonObject &obj)
{
    logUnhandledReply("dealStaticUsed", obj);
}

void Controller::dealStaticInfo(const QJsonObject &obj)
{
    logUnhandledReply("dealStaticInfo", obj);
}

void Controller::dealSetStaticPort(const QJsonObject &obj)
{
    logUnhandledReply("dealSetStaticPort", obj);
}

void Controller::dealAllCountryList(const QJsonObject &obj)
{
    logUnhandledReply("dealAllCountryList", obj);
}

void Controller::dealDelStaticUsed(const QJsonObject &obj)
{
    logUnhandledReply("dealDelStaticUsed", obj);
}

void Controller::dealLongIP(const QJsonObject &obj)
{
    logUnhandledReply("dealLongIP", obj);
}

void Controller::dealStaticBalance(const QJsonObject &obj)
{
    logUnhandledReply("dealStaticBalance", obj);
}
