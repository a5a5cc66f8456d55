/*
 * Declares the QML item that holds a QMenu through a unique pointer, so the menu lives as long as
 * the item. menu() hands that QMenu to parent menus and to the tray icon.
 */
#pragma once

#include <QQuickItem>

#include <memory>

class MyAction;
class QMenu;

// A native menu built from its QML children: MyAction, MySeparator and MyMenu (as a sub-menu), in order.
class MyMenu : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(int width READ menuWidth WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(int height READ menuHeight WRITE setHeight NOTIFY heightChanged)
public:
    explicit MyMenu(QQuickItem *parent = nullptr);
    // Defined in the source file, where QMenu is a complete type that unique_ptr can delete.
    ~MyMenu() override;

    QMenu *menu() const { return m_menu.get(); }
    int menuWidth() const { return m_width; }
    int menuHeight() const { return m_height; }

signals:
    void widthChanged();
    void heightChanged();

public slots:
    void setWidth(int width);
    void setHeight(int height);
    void addSeparator();
    void addAction(MyAction *action);
    void addMenu(MyMenu *menu);

protected:
    void componentComplete() override;

private:
    std::unique_ptr<QMenu> m_menu;
    int m_width = 0;
    int m_height = 0;
};
