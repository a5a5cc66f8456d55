#include "controller/controller.h"

void Controller::clearTodayProxylist()
{
    clearObjectList(m_todayList);
}

void Controller::clearHistoryUsedlist()
{
    clearObjectList(m_historyList);
}
