// Browsers: opening addresses, launch and clean-up.
#include "controller/controller.h"
#include "controller/controller_log.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

void Controller::jumpUrl(QString url)
{
    qCInfo(lcController).noquote() << "jumpUrl =" << url;
    QDesktopServices::openUrl(QUrl::fromUserInput(url));
}
