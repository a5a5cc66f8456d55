/*
 * Builds the item's QMenu from its QML children and passes width and height on to it as fixed
 * sizes.
 */
#include "ui/my_menu.h"

#include "ui/my_action.h"

#include <QMenu>

MyMenu::MyMenu(QQuickItem *parent)
    : QQuickItem(parent)
    , m_menu(new QMenu)
{
    setObjectName(QStringLiteral("MyMenu"));
}

MyMenu::~MyMenu() = default;

void MyMenu::setWidth(int width)
{
    if (m_width == width)
        return;
    m_width = width;
    m_menu->setFixedWidth(width);
    emit widthChanged();
}

void MyMenu::setHeight(int height)
{
    if (m_height == height)
        return;
    m_height = height;
    m_menu->setFixedHeight(height);
    emit heightChanged();
}

void MyMenu::addSeparator()
{
    m_menu->addSeparator();
}

void MyMenu::addAction(MyAction *action)
{
    m_menu->addAction(action);
}

void MyMenu::addMenu(MyMenu *menu)
{
    // The sub-menu's QMenu stays owned by its own item.
    m_menu->addMenu(menu->menu());
}

void MyMenu::componentComplete()
{
    QQuickItem::componentComplete();
    // Runs after QML has created the children. Each child is matched by the objectName its
    // constructor set, and the order of the children becomes the order of the menu.
    for (QObject *child : children()) {
        const QString name = child->objectName();
        if (name == QLatin1String("MyAction"))
            addAction(qobject_cast<MyAction *>(child));
        else if (name == QLatin1String("MySeparator"))
            addSeparator();
        else if (name == QLatin1String("MyMenu"))
            addMenu(qobject_cast<MyMenu *>(child));
    }
}
