// Placeholders for the account, configuration, update and message operations until their own files land.
#include "controller/controller.h"

void Controller::sendUpDmpFile(QString path)
{
    Q_UNUSED(path)
}
void Controller::onDownloadProgress(qlonglong currentValue, qlonglong maxValue)
{
    Q_UNUSED(currentValue)
    Q_UNUSED(maxValue)
}
void Controller::onFinished() { }
