#pragma once

#include <QObject>

// Lets the screens put text on the system clipboard.
class Clipboard : public QObject
{
    Q_OBJECT
public:
    explicit Clipboard(QObject *parent = nullptr)
        : QObject(parent)
    { }
    Q_INVOKABLE void setText(const QString &text);
};
