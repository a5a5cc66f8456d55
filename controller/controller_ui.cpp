#include "controller/controller.h"

#include <QJsonObject>

void Controller::dealLanguageList(const QJsonObject &obj)
{
    logUnhandledReply("dealLanguageList", obj);
}
