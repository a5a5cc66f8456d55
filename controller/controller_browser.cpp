// Browsers: opening addresses, launch and clean-up.
#include "controller/controller.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

void Controller::jumpUrl(QString url)
{
    qInfo().noquote() << "jumpUrl =" << url;
    QDesktopServices::openUrl(QUrl::fromUserInput(url));
}
