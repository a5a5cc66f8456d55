#pragma once

#include <QQuickItem>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

class MyMenu;

// The client's icon in the system tray, declared in QML. It shows while the item is visible; a click or
// double click emits triggered(), a right click opens the menu. x and y are the icon's place on the screen;
// the tray says nothing when it moves the icon, so the place is looked at again while the icon shows.
class SystemTrayIcon : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(int x READ trayX NOTIFY trayGeometryChanged)
    Q_PROPERTY(int y READ trayY NOTIFY trayGeometryChanged)
    Q_PROPERTY(QUrl icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(QString toolTip READ toolTip WRITE setToolTip NOTIFY toolTipChanged)
    Q_PROPERTY(MyMenu *menu READ menu WRITE setMenu NOTIFY menuChanged)
public:
    explicit SystemTrayIcon(QQuickItem *parent = nullptr);
    ~SystemTrayIcon() override;

    int trayX() const { return m_tray->geometry().x(); }
    int trayY() const { return m_tray->geometry().y(); }
    QUrl icon() const { return m_icon; }
    QString toolTip() const { return m_toolTip; }
    MyMenu *menu() const { return m_menu; }
    QSystemTrayIcon *trayIcon() const { return m_tray; }

signals:
    void triggered();
    void trayGeometryChanged();
    void iconChanged();
    void toolTipChanged();
    void menuChanged();

public slots:
    void setIcon(const QUrl &icon);
    void setToolTip(const QString &toolTip);
    void setMenu(MyMenu *menu);
    void onVisibleChanged();
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void onExit();

private:
    void checkTrayGeometry();

    QSystemTrayIcon *m_tray;
    QTimer *m_geometryPoll;
    QPoint m_trayPlace;
    QUrl m_icon;
    QString m_toolTip;
    MyMenu *m_menu = nullptr;
};
