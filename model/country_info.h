#pragma once

#include <QObject>
#include <QString>

// One country of the service's country list with its flag picture, as the static-IP screens show it.
class CountryInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString qCode READ qCode WRITE setQCode NOTIFY codeChanged)
    Q_PROPERTY(QString qName READ qName WRITE setQName NOTIFY nameChanged)
    Q_PROPERTY(QString qPath READ qPath WRITE setQPath NOTIFY pathChanged)
public:
    explicit CountryInfo(QObject *parent = nullptr);

    QString qCode() const { return m_code; }
    QString qName() const { return m_name; }
    // The flag picture: a "file:" address of the local copy, or the remote address.
    QString qPath() const { return m_path; }

    void setQCode(const QString &value);
    void setQName(const QString &value);
    void setQPath(const QString &value);

signals:
    void codeChanged();
    void nameChanged();
    void pathChanged();

private:
    QString m_code;
    QString m_name;
    QString m_path;
};
