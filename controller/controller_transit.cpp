#include "controller/controller.h"

#include <QDebug>

void Controller::setApiPort(QJsonObject obj)
{
    qInfo() << "setApiPort" << obj;
}
