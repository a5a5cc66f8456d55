/*
 * Wraps a QSystemTrayIcon for QML. The item's visibility shows or hides the tray icon, and
 * activations become triggered(). While the icon shows, a one-second timer compares its top-left
 * corner with the last place seen.
 */
#include "ui/system_tray_icon.h"

#include "ui/my_action.h"
#include "ui/my_menu.h"

#include <QCoreApplication>
#include <QMenu>

namespace {
constexpr int kGeometryPollMs = 1000;
} // namespace

SystemTrayIcon::SystemTrayIcon(QQuickItem *parent)
    : QQuickItem(parent)
    , m_tray(new QSystemTrayIcon(this))
    , m_geometryPoll(new QTimer(this))
{
    m_geometryPoll->setInterval(kGeometryPollMs);
    connect(m_geometryPoll, &QTimer::timeout, this, &SystemTrayIcon::checkTrayGeometry);
    connect(m_tray, &QSystemTrayIcon::activated, this, &SystemTrayIcon::onActivated);
    connect(this, &QQuickItem::visibleChanged, this, &SystemTrayIcon::onVisibleChanged);
    // Items start visible, so this change runs onVisibleChanged through the connection above; the
    // tray therefore starts hidden with the timer stopped.
    setVisible(false);
}

SystemTrayIcon::~SystemTrayIcon()
{
    m_tray->hide();
}

void SystemTrayIcon::setIcon(const QUrl &icon)
{
    if (icon == m_icon)
        return;
    m_tray->setIcon(QIcon(iconPathForUrl(icon)));
    m_icon = icon;
    emit iconChanged();
}

void SystemTrayIcon::setToolTip(const QString &toolTip)
{
    if (toolTip == m_toolTip)
        return;
    m_tray->setToolTip(toolTip);
    m_toolTip = toolTip;
    emit toolTipChanged();
}

void SystemTrayIcon::setMenu(MyMenu *menu)
{
    if (menu == m_menu)
        return;
    m_menu = menu;
    m_tray->setContextMenu(menu ? menu->menu() : nullptr);
    m_tray->installEventFilter(this);
    emit menuChanged();
}

void SystemTrayIcon::onVisibleChanged()
{
    m_tray->setVisible(isVisible());
    if (isVisible())
        m_geometryPoll->start();
    else
        m_geometryPoll->stop();
    // Checked at once, so x and y are current without waiting a full poll interval.
    checkTrayGeometry();
}

void SystemTrayIcon::checkTrayGeometry()
{
    // Only the top-left corner is compared, so a change of size alone emits nothing.
    const QPoint place = m_tray->geometry().topLeft();
    if (place == m_trayPlace)
        return;
    m_trayPlace = place;
    emit trayGeometryChanged();
}

void SystemTrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Other reasons, such as Context and MiddleClick, emit nothing.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        emit triggered();
}

void SystemTrayIcon::onExit()
{
    m_tray->hide();
    QCoreApplication::exit(0);
}
