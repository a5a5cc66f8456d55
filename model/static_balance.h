/*
 * QObject holding a package name and its balance as text, exposed as Qt properties so bound views
 * read them and refresh on the matching change signal; both start empty.
 */
#pragma once

#include <QObject>
#include <QString>

// The IPs left in one static-line package.
class StaticBalance : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString qPakName READ qPakName WRITE setQPakName NOTIFY pakNameChanged)
    Q_PROPERTY(QString qBalance READ qBalance WRITE setQBalance NOTIFY balanceChanged)
public:
    explicit StaticBalance(QObject *parent = nullptr)
        : QObject(parent)
    { }
    QString qPakName() const { return m_pakName; }
    QString qBalance() const { return m_balance; }
    void setQPakName(const QString &value);
    void setQBalance(const QString &value);

signals:
    void pakNameChanged();
    void balanceChanged();

private:
    QString m_pakName;
    QString m_balance;
};
