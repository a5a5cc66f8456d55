/*
 * Lets QML give a QAction its icon as a URL.
 */
#include "ui/my_action.h"

QString iconPathForUrl(const QUrl &url)
{
    QString path = url.toLocalFile();
    if (path.isEmpty())
        path = url.toString();
    // "qrc:/x" has no local file, so its text loses "qrc" and becomes the resource path ":/x".
    if (path.startsWith(QLatin1String("qrc")))
        path = path.mid(3);
    return path;
}

MyAction::MyAction(QObject *parent)
    : QAction(parent)
{
    setObjectName(QStringLiteral("MyAction"));
}

void MyAction::setIcon(const QUrl &url)
{
    if (url == m_iconUrl)
        return;
    QAction::setIcon(QIcon(iconPathForUrl(url)));
    m_iconUrl = url;
    emit iconChanged();
}
