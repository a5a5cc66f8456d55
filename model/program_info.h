#pragma once

#include <QObject>
#include <QString>

// One entry of a program-proxy list: a program the user picked, or a domain (the name then holds the
// domain). Position 0 with the name "Click to add program" is the "add" tile of the screens.
class ProgramInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString qExeName READ exeName WRITE setExeName NOTIFY exeNameChanged)
    Q_PROPERTY(QString qLinkName READ linkName WRITE setLinkName NOTIFY linkNameChanged)
    Q_PROPERTY(QString qIconPath READ iconPath WRITE setIconPath NOTIFY iconPathChanged)
    Q_PROPERTY(bool qUsed READ used WRITE setUsed NOTIFY usedChanged)
    Q_PROPERTY(int qId READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(QString qExePath READ exePath WRITE setExePath NOTIFY exePathChanged)

public:
    static const QString kPlaceholder; // "Click to add program"

    explicit ProgramInfo(QObject *parent = nullptr);

    QString exeName() const { return m_exeName; }
    QString linkName() const { return m_linkName; }
    QString iconPath() const { return m_iconPath; }
    bool used() const { return m_used; }
    int id() const { return m_id; }
    QString exePath() const { return m_exePath; }

    void setExeName(const QString &value);
    void setLinkName(const QString &value);
    void setIconPath(const QString &value);
    void setUsed(bool value);
    void setId(int value);
    void setExePath(const QString &value);

    bool isPlaceholder() const { return m_exeName == kPlaceholder || m_exeName.isEmpty(); }

signals:
    void exeNameChanged();
    void linkNameChanged();
    void iconPathChanged();
    void usedChanged();
    void idChanged();
    void exePathChanged();

private:
    QString m_exeName;
    QString m_linkName;
    QString m_iconPath;
    bool m_used = false;
    int m_id = 0;
    QString m_exePath;
};
