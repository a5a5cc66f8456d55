#pragma once

// Looking at a QML window as a user and an assistive tool do: items found by object name, in reading order,
// clicks at their centre once the frame is drawn, screenshots, and the controls that lack a name.

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace screen_probe {

inline void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &out)
{
    if (root->objectName() == name)
        out << root;
    for (QQuickItem *child : root->childItems())
        collect(child, name, out);
}

// Loaded items and pop-ups hang in the item tree, not always in the object tree.
inline QQuickItem *find(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (root)
        collect(root, name, found);
    return found.value(0);
}

// Visible items of that name as a user reads them: top to bottom, left to right.
inline QList<QQuickItem *> visibleItems(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    collect(root, name, found);
    QList<QQuickItem *> shown;
    for (QQuickItem *item : found) {
        if (item->isVisible())
            shown << item;
    }
    std::stable_sort(shown.begin(), shown.end(), [](QQuickItem *a, QQuickItem *b) {
        const QPointF pa = a->mapToScene(QPointF()), pb = b->mapToScene(QPointF());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return shown;
}

// Waits until what changed is laid out and drawn, so positions are those the user sees.
inline bool settle(QQuickWindow *window)
{
    QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
    window->update();
    return drawn.wait(2000);
}

inline void click(QQuickWindow *window, QQuickItem *target)
{
    QVERIFY(settle(window));
    QVERIFY(target);
    QVERIFY(target->isVisible());
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Written only when KAVOLI_SCREENSHOT_DIR names a folder (scripts/screenshots sets it).
inline void screenshot(QQuickWindow *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("KAVOLI_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QVERIFY(settle(window));
    QVERIFY(window->grabWindow().save(dir + "/" + name));
}

inline QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Operated items shown under root without an accessible name (on them or their parent); `checked` counts
// the operated items seen, so a test can tell an empty walk from a clean one.
inline QStringList unnamedControls(QQuickItem *root, int *checked = nullptr)
{
    QStringList unnamed;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible())
            return;
        if (item->inherits("QQuickMouseArea") || item->inherits("QQuickAbstractButton")
            || item->activeFocusOnTab()) {
            if (checked)
                ++*checked;
            if (accessibleName(item).isEmpty() && accessibleName(item->parentItem()).isEmpty())
                unnamed << QStringLiteral("%1 \"%2\"")
                               .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName());
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    return unnamed;
}

} // namespace screen_probe
