#pragma once

#include <QObject>

// Marks a separator between the actions of a MyMenu.
class MySeparator : public QObject
{
    Q_OBJECT
public:
    explicit MySeparator(QObject *parent = nullptr)
        : QObject(parent)
    {
        setObjectName(QStringLiteral("MySeparator"));
    }
};
