/*
 * Wraps QApplication around a QtLocalPeer: a copy started while another runs sees isClient and
 * hands that copy a string. The running copy re-emits the string as messageReceived. With
 * followMessages set, setMainWindow ties that signal to raising the stored window and to keeping
 * the string.
 */
#include "app/qt_single_application.h"
#include "app/app_log.h"

#include "app/qt_local_peer.h"

#include <QDebug>

QtSingleApplication::QtSingleApplication(int &argc, char **argv, const QString &appId)
    : QApplication(argc, argv)
    , m_peer(new QtLocalPeer(this, appId))
{
    connect(m_peer, &QtLocalPeer::messageReceived, this, &QtSingleApplication::messageReceived);
}

bool QtSingleApplication::anotherCopyRunning()
{
    return m_peer->isClient();
}

QString QtSingleApplication::id() const
{
    return m_peer->applicationId();
}

bool QtSingleApplication::sendMessage(const QString &message, int timeout)
{
    return m_peer->sendMessage(message, timeout);
}

void QtSingleApplication::setMainWindow(QWindow *window, bool followMessages)
{
    m_window = window;
    if (followMessages) {
        // UniqueConnection keeps repeated calls from connecting twice, so one message raises the
        // window only once.
        connect(this, &QtSingleApplication::messageReceived, this, &QtSingleApplication::activateWindow,
            Qt::UniqueConnection);
        connect(this, &QtSingleApplication::messageReceived, this, &QtSingleApplication::dealMessageReceived,
            Qt::UniqueConnection);
    } else {
        disconnect(this, &QtSingleApplication::messageReceived, this, &QtSingleApplication::activateWindow);
    }
}

void QtSingleApplication::activateWindow()
{
    // m_window is a QPointer, so once the window is destroyed this reads null and only the signal
    // goes out.
    if (m_window) {
        // Clearing only the minimized bit keeps a maximized state.
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
        m_window->raise();
        m_window->requestActivate();
        m_window->show();
    }
    qCDebug(lcApp) << "showAPP";
    emit windowActivated();
}

void QtSingleApplication::dealMessageReceived(const QString &message)
{
    m_lastMessage = message;
}
