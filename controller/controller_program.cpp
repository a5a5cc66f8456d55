#include "controller/controller.h"
#include "controller/controller_log.h"

#include <QDebug>

void Controller::boolfinishthread(bool success, int threadid)
{
    qCInfo(lcController) << "boolfinishthread" << success << threadid;
}

void Controller::readPendingDatagrams() { }

void Controller::onProgramStart(bool status)
{
    Q_UNUSED(status)
}

void Controller::onAddProgramAppStart() { }

void Controller::onDeleteProgramAppStart(QString status)
{
    Q_UNUSED(status)
}

void Controller::onExitProgramAppStart() { }

void Controller::killProgramExeSuccess(bool status)
{
    Q_UNUSED(status)
}

void Controller::startProgramExeSuccess(bool status)
{
    Q_UNUSED(status)
}

void Controller::onChangeDriverModer(bool status)
{
    Q_UNUSED(status)
}
